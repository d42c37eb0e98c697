/*
 * Runs the transport's network work in a loop of passes: it waits on the host sockets, drains
 * them, ticks the worker pool, then does the broadcast and relay sends and processes removed
 * hosts. m_Work guards that work together with the clock and the period counters. The reactors
 * give it up while they sleep or select, and WorkOnCaller uses that gap to drain on a receiving
 * thread. Wake and IdleIfUnused switch the loop between passes and a sleep on the semaphore.
 */
#include "Modules/Oknet/OknetIOThread.h"

#include <algorithm>
#include <cerrno>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>

#include "Modules/Oknet/OknetNetLibraryManager.h"
#include "Modules/Oknet/OknetUtility.h"
#include "Runtime/Network/Sockets.h"

// A configured model of 3 or more falls back to 0. Pass sends model 1 to ReactorFixedRate and both
// 0 and 2 to ReactorWait.
OknetIOThread::OknetIOThread(Oknet::NetLibraryManager& library)
    : m_Library(library)
    , m_Active(false)
    , m_Passes(0)
    , m_Clock{10000, Oknet::GetTime()}
    , m_ReactorModel(library.GetConfig().m_ReactorModel >= 3 ? 0 : library.GetConfig().m_ReactorModel)
    , m_PeriodStart(m_Clock.lastTick)
    , m_PeriodReceived(0)
    , m_PeriodDropped(0)
    , m_OverflowDropRate(0)
    , m_RestartPeriod(false)
{
    m_Thread.SetName("Oknet");
}

OknetIOThread::~OknetIOThread()
{
    Stop();
}

bool OknetIOThread::Start()
{
    return m_Thread.Run(&OknetIOThread::Entry, this);
}

void OknetIOThread::Stop()
{
    if (!m_Thread.IsRunning())
        return;
    // Quit is set before the signal: a loop asleep without a time limit must find it set when it
    // wakes, or it would go back to sleep and the join would not end.
    m_Thread.SignalQuit();
    m_Semaphore.Signal();
    m_Thread.WaitForExit(false);
}

void OknetIOThread::Wake()
{
    // Stored before m_Active, so a pass that runs because it saw the active flag also sees the
    // request to restart the period.
    m_RestartPeriod.store(true, std::memory_order_release);
    m_Active.store(true, std::memory_order_release);
    m_Semaphore.Signal();
}

void OknetIOThread::IdleIfUnused()
{
    // Under the table's mutex, which host and broadcast starts hold while they wake the thread.
    Mutex::AutoLock lock(m_Library.GetHostTable().mutex);
    OknetBroadcastDiscovery* broadcast = m_Library.GetBroadcastDiscovery();
    const bool broadcasting = broadcast != nullptr &&
        broadcast->state.load(std::memory_order_acquire) != kOknetBroadcastIdle;
    // Without the lock, a host started between this test and the store would have its Wake
    // overwritten, and the thread would sleep with a live host.
    if (m_Library.GetHostTable().activeCount.load(std::memory_order_acquire) == 0 && !broadcasting)
        m_Active.store(false, std::memory_order_release);
}

void* OknetIOThread::Entry(void* self)
{
    static_cast<OknetIOThread*>(self)->Loop();
    return nullptr;
}

void OknetIOThread::Loop()
{
    Thread::SetCurrentThreadName(m_Thread);
    while (!m_Thread.IsQuitSignaled())
    {
        if (!m_Active.load(std::memory_order_acquire))
        {
            // A signal left from a Wake made during a pass can end this wait early, so the active
            // flag is read again. After a real wake the workers tick at once instead of after a
            // first socket wait.
            m_Semaphore.WaitForSignal(-1);
            if (m_Active.load(std::memory_order_acquire) && !m_Thread.IsQuitSignaled())
            {
                std::lock_guard<std::mutex> work(m_Work);
                WorkerTick();
            }
            continue;
        }
        Pass();
        m_Passes.fetch_add(1, std::memory_order_release);
    }
}

void OknetIOThread::Pass()
{
    std::unique_lock<std::mutex> work(m_Work);
    // The exchange reads and clears the request in one step, so a Wake that arrives during the
    // restart is kept for the next pass.
    if (m_RestartPeriod.exchange(false, std::memory_order_acq_rel))
        RestartStatisticsPeriod(Oknet::GetTime());
    if (m_ReactorModel == 1)
        ReactorFixedRate(work);
    else
        ReactorWait(work);
    BroadcastStep();
    RelayStep();
    // Removal comes last and under m_Work, when neither this thread nor a caller is in the middle
    // of draining a host.
    m_Library.ProcessRemovedHosts();
}

void OknetIOThread::RelayStep()
{
    OknetHostTable& table = m_Library.GetHostTable();
    const uint32_t now = Oknet::GetTime();
    const uint32_t used = table.used.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < used; ++i)
        if (table.slots[i].state.load(std::memory_order_acquire) == kOknetSlotActive)
            table.slots[i].host->GetHost().RelayStep(now);
}

bool OknetIOThread::WorkOnCaller()
{
    // Set on a thread doing the work: an event callback that reads again from inside it does not start more.
    static thread_local bool s_Working = false;
    OknetWorkerPool& workers = m_Library.GetWorkerPool();
    // The cheap tests come first. s_Working also keeps a nested call away from the try_lock below,
    // which std::mutex forbids to a thread that already owns it.
    if (s_Working || !IsActive() || !workers.HasQueuedEvents())
        return false;
    std::unique_lock<std::mutex> work(m_Work, std::try_to_lock);
    if (!work.owns_lock())
        return false;
    s_Working = true;
    workers.DrainEvents();
    DrainActiveHosts();
    // The second drain hands over what the sockets just gave; the first one handled the events
    // queued before them.
    workers.DrainEvents();
    s_Working = false;
    return true;
}

void OknetIOThread::ReactorWait(std::unique_lock<std::mutex>& work)
{
    const uint32_t awake = m_Library.GetConfig().m_ThreadAwakeTimeout;
    OknetHostTable& table = m_Library.GetHostTable();
    fd_set readable;
    FD_ZERO(&readable);
    int highest = -1;
    // Indexed by slot, with -1 for a slot that is not active, so the table may have at most 256
    // used slots.
    int descriptors[256];
    int count = 0;
    const uint32_t used = table.used.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < used; ++i)
    {
        descriptors[i] = -1;
        OknetHostSlot& slot = table.slots[i];
        if (slot.state.load(std::memory_order_acquire) != kOknetSlotActive)
            continue;
        const int descriptor = slot.host->GetHost().GetDescriptor();
        descriptors[i] = descriptor;
        // An fd_set has no bit for a descriptor outside 0 to FD_SETSIZE - 1, and FD_SET on one is
        // undefined.
        if (descriptor < 0 || descriptor >= FD_SETSIZE)
            continue;
        FD_SET(descriptor, &readable);
        highest = std::max(highest, descriptor);
        ++count;
    }
    if (count == 0)
    {
        // Hosts whose socket failed to open still have queued events and timers (a connect that must time
        // out, a removal that must release its slot): the workers tick after the sleep.
        work.unlock();
        Thread::Sleep(awake / 1000.0);
        work.lock();
        WorkerTick();
        return;
    }
    // With an awake timeout of 10, the pass after a tick waits 10 ms. If data arrives after 4 ms,
    // Spend leaves 6 and the next pass waits at most 6, so steady traffic cannot put off the tick.
    const int32_t wait = m_Clock.SelectWait(awake, Oknet::GetTime());
    // Milliseconds split into seconds and microseconds: 1500 becomes 1 s and 500000 us.
    timeval timeout = {wait / 1000, (wait % 1000) * 1000};
    work.unlock();
    const int ready = select(highest + 1, &readable, nullptr, nullptr, &timeout);
    if (!work.try_lock())
    {
        // A caller is draining the hosts (WorkOnCaller), most likely what woke this select: the thread looks
        // again when the tick is due, or a millisecond on, rather than wait on the caller.
        const int32_t left = m_Clock.remainingWait - int32_t(Oknet::GetTime() - m_Clock.lastTick);
        if (left > 0)
            Thread::Sleep(std::min(left, int32_t(1)) / 1000.0);
        work.lock();
    }
    if (ready > 0)
    {
        int readyDescriptors[256];
        int readyCount = 0;
        // The lock was free during the select, so a slot's state is tested again. The descriptors
        // are those put in the set, not read anew.
        for (uint32_t i = 0; i < used; ++i)
            if (table.slots[i].state.load(std::memory_order_acquire) == kOknetSlotActive && descriptors[i] >= 0 &&
                descriptors[i] < FD_SETSIZE && FD_ISSET(descriptors[i], &readable))
                readyDescriptors[readyCount++] = int(i);
        DrainHosts(readyDescriptors, readyCount);
        // The workers take the datagrams (and the events queued meanwhile) now rather than at the tick: a
        // message is delivered and answered without waiting up to a tick, and a burst costs one wake.
        m_Library.GetWorkerPool().DrainEvents();
        if (!m_Clock.Spend(Oknet::GetTime()))
            return;
    }
    // Reached when the select timed out or failed, and after a drain that used up the remaining
    // wait.
    WorkerTick();
}

void OknetIOThread::ReactorFixedRate(std::unique_lock<std::mutex>& work)
{
    const uint32_t start = Oknet::GetTime();
    DrainActiveHosts();
    WorkerTick();
    // The work counts towards the period: with a timeout of 10, 3 ms of work leaves a 7 ms sleep,
    // and 12 ms leaves -2 and no sleep.
    const int32_t rest = int32_t(m_Library.GetConfig().m_ThreadAwakeTimeout) - int32_t(Oknet::GetTime() - start);
    if (rest > 0)
    {
        work.unlock();
        Thread::Sleep(rest / 1000.0);
        work.lock();
    }
}

void OknetIOThread::DrainActiveHosts()
{
    OknetHostTable& table = m_Library.GetHostTable();
    int hosts[256];
    int count = 0;
    const uint32_t used = table.used.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < used; ++i)
        if (table.slots[i].state.load(std::memory_order_acquire) == kOknetSlotActive)
            hosts[count++] = int(i);
    DrainHosts(hosts, count);
}

void OknetIOThread::DrainHosts(const int* hosts, int count)
{
    OknetHostTable& table = m_Library.GetHostTable();
    for (int i = 0; i < count; ++i)
    {
        OknetHostSlot& slot = table.slots[hosts[i]];
        // The slot's index and generation go along with the drain. A false result marks this host
        // failed and the loop goes on with the others.
        if (!slot.host->GetHost().Drain(uint32_t(hosts[i]), slot.generation.load(std::memory_order_acquire)))
            m_Library.MarkFailed(hosts[i]);
    }
    UpdateStatistics(Oknet::GetTime());
}

void OknetIOThread::UpdateStatistics(uint32_t now)
{
    // Unsigned subtraction keeps the elapsed time right when the millisecond clock wraps.
    if (now - m_PeriodStart <= 1000)
        return;
    const uint32_t received = m_Library.m_ReceivedPacketCount.load(std::memory_order_relaxed);
    const uint32_t dropped = m_Library.m_OverflowDropCount.load(std::memory_order_relaxed);
    const uint32_t periodReceived = received - m_PeriodReceived;
    const uint32_t periodDropped = dropped - m_PeriodDropped;
    // The library's counters are running totals, so the rate comes from their differences: 200
    // received and 30 dropped give 15. A period without datagrams gives 0, which also avoids the
    // division by zero.
    m_OverflowDropRate.store(
        periodReceived ? uint8_t(std::min<uint32_t>(100, 100 * periodDropped / periodReceived)) : 0,
        std::memory_order_relaxed);
    m_PeriodReceived = received;
    m_PeriodDropped = dropped;
    m_PeriodStart = now;
}

// Moves only the baselines; the published drop rate stays until the next period ends. Otherwise
// the first period after a sleep would include the whole idle time.
void OknetIOThread::RestartStatisticsPeriod(uint32_t now)
{
    m_PeriodReceived = m_Library.m_ReceivedPacketCount.load(std::memory_order_relaxed);
    m_PeriodDropped = m_Library.m_OverflowDropCount.load(std::memory_order_relaxed);
    m_PeriodStart = now;
}

// The caller must hold m_Work. Ticked gives the clock a full awake timeout again.
void OknetIOThread::WorkerTick()
{
    const uint32_t now = Oknet::GetTime();
    m_Library.GetWorkerPool().Tick(now);
    m_Clock.Ticked(m_Library.GetConfig().m_ThreadAwakeTimeout, now);
}

void OknetIOThread::BroadcastStep()
{
    OknetBroadcastDiscovery* broadcast = m_Library.GetBroadcastDiscovery();
    if (broadcast == nullptr)
        return;
    const uint32_t state = broadcast->state.load(std::memory_order_acquire);
    if (state == kOknetBroadcastStopRequested)
    {
        // Idle is stored before IdleIfUnused, which reads this state; in the other order the
        // thread would still count as broadcasting and stay active.
        broadcast->state.store(kOknetBroadcastIdle, std::memory_order_release);
        IdleIfUnused();
        return;
    }
    const uint32_t now = Oknet::GetTime();
    if (state != kOknetBroadcastRunning || now - broadcast->lastSendTime < broadcast->interval)
        return;
    for (int32_t i = 0; i < m_Library.GetBroadcastAddressCount(); ++i)
    {
        sockaddr_in destination = {};
        destination.sin_family = AF_INET;
        // Port and address are copied unconverted, so both must already be in network byte order.
        destination.sin_port = broadcast->port;
        destination.sin_addr.s_addr = m_Library.GetBroadcastAddresses()[i];
        broadcast->socket->SendTo(broadcast->packet, broadcast->packetLength,
            reinterpret_cast<const sockaddr*>(&destination), sizeof(destination));
    }
    broadcast->lastSendTime = now;
}
