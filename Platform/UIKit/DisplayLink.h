// The display link: calls its target once per screen refresh from the main run loop. On the virtual
// clock every pass is a refresh and advances the clock by one frame interval without sleeping; in
// real time refreshes are paced on the monotonic clock.
#pragma once

#include <atomic>
#include <cstdint>

#include "Platform/UIKit/RunLoop.h"

namespace plat
{
    class DisplayLink : public RunLoopSource
    {
    public:
        typedef void (*Target)(DisplayLink& link, void* userData);

        // One reference, held by the caller.
        static DisplayLink* Create(Target target, void* userData);
        void Retain() { m_References.fetch_add(1, std::memory_order_relaxed); }
        void Release();

        // 0 (the default) follows the screen's maximum rate.
        void SetPreferredFramesPerSecond(int framesPerSecond) { m_PreferredFramesPerSecond = framesPerSecond; }
        int GetPreferredFramesPerSecond() const { return m_PreferredFramesPerSecond; }
        void SetPaused(bool paused) { m_Paused = paused; }
        bool IsPaused() const { return m_Paused; }
        // The loop holds a reference while the link is added.
        void AddToRunLoop(RunLoop& loop);
        // Removes the link from its loop for good.
        void Invalidate();
        bool IsValid() const { return m_Loop != nullptr; }
        // The time of the current refresh and the interval between refreshes, in seconds.
        double GetTimestamp() const { return m_Timestamp; }
        double GetDuration() const;

        // Refreshes delivered to targets by every link of the process.
        static uint64_t GetTotalFrameCount();
        // The main screen's maximum rate (its record's maximumFramesPerSecond), 60 unless set.
        static void SetScreenMaximumFramesPerSecond(int framesPerSecond);
        static int GetScreenMaximumFramesPerSecond();

        void Perform(double now) override;
        double NextFireTime() const override;

        // Through Create and Release only.
        DisplayLink(Target target, void* userData);
        ~DisplayLink() override {}

    private:
        Target m_Target;
        void* m_UserData;
        RunLoop* m_Loop;
        std::atomic<int> m_References;
        int m_PreferredFramesPerSecond;
        bool m_Paused;
        double m_Timestamp;
        double m_NextFire;
    };
}
