#include "Modules/Analytics/Dispatcher/DataProducer.h"

#include "Modules/Analytics/CoreStats/AnalyticsSessionService.h"
#include "Modules/Analytics/Dispatcher/CloudJobScheduler.h"
#include "Modules/Analytics/Dispatcher/DispatchEventData.h"
#include "Runtime/Serialize/JSON/JSONWrite.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    uint32_t EngineSeconds()
    {
        const double now = GetAnalyticsTimeSinceStartup();
        return now > 0.0 ? uint32_t(now) : 0;
    }

    // Clears an armed value unless someone else changed it meanwhile.
    void ExchangeTimer(std::atomic<uint32_t>& timer, uint32_t value)
    {
        uint32_t seen = timer.load();
        while (!timer.compare_exchange_weak(seen, value))
        {
        }
    }

    bool IsQueueRunning(int32_t state)
    {
        return state == kRunStateRunning || state == kRunStatePaused;
    }
}

bool DataProducer::Initialize(const core::string& archiveFolder, CloudJobScheduler* jobScheduler)
{
    if (m_RunState.load() != kRunStateUninitialized)
        return false;
    m_JobScheduler = jobScheduler;
    m_Current = 2;
    for (EventContainer& container : m_Containers)
    {
        container.Reset();
        container.SetFolder(archiveFolder);
    }
    m_QueuedEvents = 0;
    m_ArchivedRecentContainers = 0;
    m_QueuedEventNames.clear();
    m_RunState.store(kRunStateReady);
    return true;
}

bool DataProducer::Start(const core::string& session, uint32_t maxEventsPerContainer, uint32_t timeoutSeconds)
{
    const int32_t state = m_RunState.load();
    if (state == kRunStateUninitialized)
        return false;
    if (state == kRunStateRunning)
        return true;
    m_MaxEventsPerContainer.store(maxEventsPerContainer);
    m_TimeoutSeconds.store(timeoutSeconds);
    {
        std::lock_guard<std::mutex> lock(m_SessionLock);
        m_Session = session;
        m_SessionChanged = true;
    }
    m_TimerSeconds.store(0);
    m_FlushRequested.store(false);
    m_RunState.store(kRunStateRunning);
    ScheduleFlushStep();
    return true;
}

bool DataProducer::Pause()
{
    int32_t expected = kRunStateRunning;
    return m_RunState.compare_exchange_strong(expected, kRunStatePaused);
}

bool DataProducer::Stop()
{
    if (!IsQueueRunning(m_RunState.load()))
        return false;
    m_RunState.store(kRunStateReady);
    ScheduleFlushStep();
    return true;
}

void DataProducer::Shutdown()
{
    if (m_RunState.load() == kRunStateUninitialized)
        return;
    m_RunState.store(kRunStateUninitialized);
    ScheduleFlushStep();
}

void DataProducer::SetSessionId(const core::string& text)
{
    std::lock_guard<std::mutex> lock(m_SessionLock);
    m_Session = text;
    m_SessionChanged = true;
}

bool DataProducer::AddEvent(DispatchEventData* event)
{
    // Without the worker the job would never run nor release the record.
    if (event == nullptr || m_JobScheduler == nullptr || !m_JobScheduler->IsInitialized())
        return false;
    if (!IsQueueRunning(m_RunState.load()) && (event->flags & DispatchEventData::kFlagAcceptWhileStopped) == 0)
        return false;
    event->owner = this;
    event->Retain();
    m_JobScheduler->ScheduleJob(&PlaceEventJob, event);
    return true;
}

void DataProducer::PlaceEventJob(void* userData)
{
    DispatchEventData* event = static_cast<DispatchEventData*>(userData);
    static_cast<DataProducer*>(event->owner)->PlaceEvent(*event);
    event->Release();
}

void DataProducer::RequestFlush()
{
    if (m_RunState.load() != kRunStateUninitialized && m_JobScheduler != nullptr)
        m_JobScheduler->ScheduleJob(&CloseContainerJob, this);
}

void DataProducer::Update()
{
    const uint32_t armed = m_TimerSeconds.load();
    if (armed == 0 || m_RunState.load() != kRunStateRunning || EngineSeconds() - m_TimerStart.load() < armed)
        return;
    ExchangeTimer(m_TimerSeconds, 0);
    m_FlushRequested.store(true);
    ScheduleFlushStep();
}

void DataProducer::ScheduleFlushStep()
{
    if (m_JobScheduler != nullptr)
        m_JobScheduler->ScheduleJob(&FlushStepJob, this);
}

void DataProducer::FlushStepJob(void* userData)
{
    static_cast<DataProducer*>(userData)->FlushStep();
}

void DataProducer::CloseContainerJob(void* userData)
{
    static_cast<DataProducer*>(userData)->CloseContainer();
}

void DataProducer::FlushStep()
{
    if (!IsQueueRunning(m_RunState.load()) || m_FlushRequested.load())
        CloseContainer();
}

bool DataProducer::AcquireContainer()
{
    for (int i = 0; i < 2; ++i)
    {
        EventContainer& container = m_Containers[i];
        if (container.inUse)
            continue;
        std::lock_guard<std::mutex> lock(m_SessionLock);
        container.inUse = true;
        container.SetSession(m_Session);
        m_SessionChanged = false;
        m_Current = i;
        return true;
    }
    m_Current = 2;
    return false;
}

bool DataProducer::PlaceEvent(DispatchEventData& event)
{
    for (;;)
    {
        if (m_Current == 2 && !AcquireContainer())
            return false;
        EventContainer& container = m_Containers[m_Current];
        const core::string currentPrefix = container.GetFormatPrefix();
        core::string newPrefix;
        if (event.format == 3)
            newPrefix = FormatString("%u|%s", 3u, event.endpoint.c_str());
        else if (event.format == 2)
            newPrefix = core::string("2");
        if (!newPrefix.empty() || !currentPrefix.empty())
        {
            if (container.GetEventCount() != 0)
            {
                if (event.format == 3 || newPrefix != currentPrefix)
                {
                    CloseContainer();
                    continue;
                }
            }
            else
            {
                container.SetFormatPrefix(newPrefix);
            }
        }
        bool sessionChanged;
        {
            std::lock_guard<std::mutex> lock(m_SessionLock);
            sessionChanged = m_SessionChanged;
        }
        if (sessionChanged)
        {
            CloseContainer();
            continue;
        }
        ++m_QueuedEvents;
        ++m_QueuedEventNames[std::string(event.typeName.c_str(), event.typeName.size())];
        container.AddEvent(event);
        if (container.GetEventCount() >= m_MaxEventsPerContainer.load() ||
            (event.flags & DispatchEventData::kFlagCloseContainer))
        {
            CloseContainer();
            return true;
        }
        if (event.flags & DispatchEventData::kFlagArchiveNow)
        {
            container.Archive();
            if (m_Listener != nullptr && container.GetEventCount() == 1)
                m_Listener->OnContainerOpened(container);
        }
        if (m_TimerSeconds.load() == 0)
        {
            m_TimerStart.store(EngineSeconds());
            ExchangeTimer(m_TimerSeconds, m_TimeoutSeconds.load());
            m_FlushRequested.store(false);
        }
        return true;
    }
}

void DataProducer::CloseContainer()
{
    ExchangeTimer(m_TimerSeconds, 0);
    m_FlushRequested.store(false);
    if (m_Current == 2)
        return;
    ++m_ArchivedRecentContainers;
    EventContainer& container = m_Containers[m_Current];
    if (container.dirty)
        container.Archive();
    if (m_Listener != nullptr)
        m_Listener->OnContainerReady(container);
    if (!container.retained)
        container.Reset();
    m_Current = 2;
}

void DataProducer::WriteStats(JSONWrite& writer) const
{
    writer.Transfer(m_ArchivedRecentContainers, "archived_recent_containers");
    writer.Transfer(m_QueuedEvents, "queued_events");
    writer.BeginNamedObject("queued_event_names");
    for (const auto& [name, count] : m_QueuedEventNames)
        writer.Transfer(count, name.c_str());
    writer.EndNamedObject();
}
