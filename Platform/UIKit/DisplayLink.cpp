/*
 * Delivers refreshes to a target as a source on a run loop. NextFireTime says when the link is
 * due, and Perform moves the clock or the deadline on, stamps the time, counts the frame and then
 * calls the target. Create gives the caller one reference; AddToRunLoop takes a second, which
 * Invalidate gives back.
 */
#include "Platform/UIKit/DisplayLink.h"

#include <cmath>

#include "Platform/UIKit/View.h"
#include "Platform/UIKit/VirtualClock.h"
#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
    std::atomic<uint64_t> s_FrameCount{0};
}

namespace plat
{
    DisplayLink::DisplayLink(Target target, void* userData)
        : m_Target(target)
        , m_UserData(userData)
        , m_Loop(nullptr)
        , m_References(1)
        , m_PreferredFramesPerSecond(0)
        , m_Paused(false)
        , m_Timestamp(0)
        , m_NextFire(-1.0)
    {
    }

    DisplayLink* DisplayLink::Create(Target target, void* userData)
    {
        return LUDEX_NEW(DisplayLink, kMemBootstrap)(target, userData);
    }

    void DisplayLink::Release()
    {
        // Release ordering publishes this holder's writes and acquire ordering lets the last
        // holder see them before the link is destroyed.
        if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
            LUDEX_DELETE(this, kMemBootstrap);
    }

    void DisplayLink::AddToRunLoop(RunLoop& loop)
    {
        if (m_Loop != nullptr)
            return;
        m_Loop = &loop;
        Retain();
        // The first refresh comes one whole interval after adding, about 16.7 ms at 60 frames per
        // second.
        m_NextFire = CurrentTimeSeconds() + GetDuration();
        loop.AddSource(this);
    }

    void DisplayLink::Invalidate()
    {
        if (m_Loop == nullptr)
            return;
        m_Loop->RemoveSource(this);
        // Cleared before Release, which may delete the link.
        m_Loop = nullptr;
        Release();
    }

    double DisplayLink::GetDuration() const
    {
        // A preferred rate can only slow the link: on a 60 Hz screen 30 gives 1/30 s, while 120
        // falls back to 1/60 s.
        const int screen = GetScreenMaximumFramesPerSecond();
        int fps = m_PreferredFramesPerSecond > 0 && m_PreferredFramesPerSecond < screen
            ? m_PreferredFramesPerSecond
            : screen;
        return 1.0 / double(fps > 0 ? fps : 60);
    }

    double DisplayLink::NextFireTime() const
    {
        // A time too far off to be reached, so a paused link is not due.
        if (m_Paused)
            return 1e300;
        return VirtualClock::IsInstalled() ? -1.0 : m_NextFire;
    }

    void DisplayLink::Perform(double now)
    {
        if (m_Paused || m_Loop == nullptr)
            return;
        const double interval = GetDuration();
        if (VirtualClock::IsInstalled())
        {
            // Rounded to whole nanoseconds: 1/60 s advances the clock by 16666667.
            VirtualClock::Advance(uint64_t(std::llround(interval * 1e9)));
            now = CurrentTimeSeconds();
        }
        else
        {
            if (now < m_NextFire)
                return;
            // A late refresh is not made up for.
            m_NextFire = now - m_NextFire >= interval ? now + interval : m_NextFire + interval;
        }
        m_Timestamp = now;
        s_FrameCount.fetch_add(1, std::memory_order_relaxed);
        // The target may invalidate the link; it stays alive until the call returns.
        Retain();
        m_Target(*this, m_UserData);
        Release();
    }

    uint64_t DisplayLink::GetTotalFrameCount()
    {
        return s_FrameCount.load(std::memory_order_relaxed);
    }

    void DisplayLink::SetScreenMaximumFramesPerSecond(int framesPerSecond)
    {
        SetMainScreenMaximumFramesPerSecond(framesPerSecond);
    }

    int DisplayLink::GetScreenMaximumFramesPerSecond()
    {
        return MainScreen().maximumFramesPerSecond;
    }
}
