// The transport's I/O thread "Oknet": it waits on every host socket, drains them, runs the workers'
// ticks, sends the broadcast-discovery datagrams and releases removed hosts. It sleeps on its semaphore
// while there is neither a host nor broadcasting.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"

namespace Oknet
{
    class NetLibraryManager;
}

// Reactor model 0's time left to the next worker tick, in ms on the transport clock.
struct OknetReactorClock
{
    int32_t remainingWait = 10000;
    uint32_t lastTick = 0;

    // The select wait of a pass: the remaining wait, or the awake timeout, which restarts the tick clock.
    int32_t SelectWait(uint32_t awake, uint32_t now)
    {
        if (remainingWait < int32_t(awake))
            return remainingWait > 0 ? remainingWait : 0;
        lastTick = now;
        return int32_t(awake);
    }
    // After a drain: takes the time since the last tick off the wait; true once it is below 0 (tick now).
    bool Spend(uint32_t now)
    {
        remainingWait -= int32_t(now - lastTick);
        lastTick = now;
        return remainingWait < 0;
    }
    void Ticked(uint32_t awake, uint32_t now)
    {
        remainingWait = int32_t(awake);
        lastTick = now;
    }
};

class OknetIOThread
{
public:
    explicit OknetIOThread(Oknet::NetLibraryManager& library);
    ~OknetIOThread();
    OknetIOThread(const OknetIOThread&) = delete;
    OknetIOThread& operator=(const OknetIOThread&) = delete;

    // Starts the thread idle.
    bool Start();
    // Asks the thread to quit, wakes it and joins it.
    void Stop();
    // Active, with the statistics period restarted.
    void Wake();
    // Clears active when there is neither a host nor broadcasting.
    void IdleIfUnused();

    bool IsActive() const { return m_Active.load(std::memory_order_acquire); }
    bool IsRunning() const { return m_Thread.IsRunning(); }
    // Percentage of received datagrams dropped for want of records in the last period (sent in pings).
    uint8_t GetOverflowDropRate() const { return m_OverflowDropRate.load(std::memory_order_relaxed); }
    // Passes made while active (tests wait on it).
    uint32_t GetPassCount() const { return m_Passes.load(std::memory_order_acquire); }
    // A receiving thread that found nothing to read: while the I/O thread waits, takes the workers' queued
    // events (the sends they ask for go out now), drains every host and hands its datagrams to the workers,
    // so a burst of sends is answered on this thread rather than at the I/O thread's tick and its wake of
    // the reader. False when the thread is idle (no host), no event is queued, or the I/O thread (or another
    // caller) is at work.
    bool WorkOnCaller();

private:
    static void* Entry(void* self);
    void Loop();
    void Pass();
    void ReactorWait(std::unique_lock<std::mutex>& work);
    void ReactorFixedRate(std::unique_lock<std::mutex>& work);
    void WorkerTick();
    void BroadcastStep();
    // Every host in use: its relay registration's requests and keep-alives.
    void RelayStep();
    void DrainHosts(const int* ready, int readyCount);
    void DrainActiveHosts();
    void UpdateStatistics(uint32_t now);
    // A new statistics period from now: what was received and dropped before it does not count.
    void RestartStatisticsPeriod(uint32_t now);

    Oknet::NetLibraryManager& m_Library;
    Thread m_Thread;
    Semaphore m_Semaphore;
    std::atomic<bool> m_Active;
    std::atomic<uint32_t> m_Passes;
    OknetReactorClock m_Clock;
    uint8_t m_ReactorModel;
    uint32_t m_PeriodStart;
    uint32_t m_PeriodReceived;
    uint32_t m_PeriodDropped;
    std::atomic<uint8_t> m_OverflowDropRate;
    // Set by Wake on the caller's thread; the period is restarted by the I/O thread itself.
    std::atomic<bool> m_RestartPeriod;
    // Held by whoever drains the hosts and runs the workers: the I/O thread, except while it waits on the
    // sockets, or a caller in WorkOnCaller.
    std::mutex m_Work;
};
