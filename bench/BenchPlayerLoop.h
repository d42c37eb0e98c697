/*
 * Drives the player loop on a tick counter that, once StartLoop has installed it, moves only in
 * Frame, so frame times do not depend on how fast the machine runs. StartLoop must come first; it
 * makes the managers, registers the steps and runs one loop itself.
 */
#pragma once

// The default player loop with the player core's own steps and no scene content, on a virtual
// clock that advances 1/60 s a frame.

#include <cstdint>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GameObjects/BehaviourManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Player/PlayerCoreLoopSteps.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Utilities/PlatformTime.h"

namespace BenchPlayerLoop
{
    inline uint64_t s_Ticks = 0;
    inline uint64_t VirtualTicks()
    {
        return s_Ticks;
    }

    inline void StartLoop()
    {
        static bool started = false;
        if (started)
            return;
        started = true;
        CreateBehaviourManagers();
        // Read before the source is swapped, so the virtual clock carries on from the real one
        // instead of jumping back to 0.
        s_Ticks = GetHighPrecisionTicks();
        SetTickSource(&VirtualTicks);
        TimeManager* time = static_cast<TimeManager*>(
            Object::Produce(TypeOf<TimeManager>(), TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        time->Reset();
        time->AwakeFromLoad(0);
        time->ResetTime(true);
        SetManagerInContext(kTimeManager, time);
        RegisterPlayerCoreLoopSteps();
        PlayerLoop();
    }

    inline void Frame()
    {
        // This is 1e9 / 60 rounded up, with ticks in nanoseconds.
        s_Ticks += 16666667;
        PlayerLoop();
    }
}
