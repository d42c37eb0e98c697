// The headless player's clock: time moves only when the display link (or a test) advances it, so
// runs are fast and repeatable. Installed, it is the engine's one time base (the tick source of
// the platform clock), read by the time manager, the run loop and every timestamp.
#pragma once

#include <cstdint>

namespace plat
{
    namespace VirtualClock
    {
        // Makes the clock the tick source, starting at `startNanoseconds`.
        void Install(uint64_t startNanoseconds);
        // Gives the system clock back.
        void Uninstall();
        bool IsInstalled();
        // Callable from any thread.
        void Advance(uint64_t nanoseconds);
        uint64_t Now();
    }

    // The run loop's clock in seconds: the virtual clock when installed, else the monotonic clock.
    double CurrentTimeSeconds();
}
