// The event queue: takes finished event records from any thread and, on the cloud job thread, puts
// them into one of two alternating containers. A container closes when it is full, when an event asks
// for it, when the session or the upload format changes, when its time is up, or on request; a closed
// container is archived and handed to the listener.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "Modules/Analytics/Dispatcher/EventContainer.h"

class CloudJobScheduler;
class DispatchEventData;
class JSONWrite;

class IDataProducerListener
{
public:
    virtual void OnContainerOpened(EventContainer& container) = 0;
    virtual void OnContainerReady(EventContainer& container) = 0;
    virtual ~IDataProducerListener() = default;
};

enum RunState : int32_t
{
    kRunStateUninitialized = 0,
    kRunStateRunning = 1,
    kRunStatePaused = 2,
    kRunStateReady = 3,
};

class DataProducer
{
public:
    DataProducer() = default;
    DataProducer(const DataProducer&) = delete;
    DataProducer& operator=(const DataProducer&) = delete;

    bool Initialize(const core::string& archiveFolder, CloudJobScheduler* jobScheduler);
    bool Start(const core::string& session, uint32_t maxEventsPerContainer, uint32_t timeoutSeconds);
    bool Pause();
    bool Stop();
    void Shutdown();
    void SetSessionId(const core::string& text);
    bool AddEvent(DispatchEventData* event);
    void RequestFlush();
    void Update();
    void WriteStats(JSONWrite& writer) const;
    void SetListener(IDataProducerListener* listener) { m_Listener = listener; }

    int32_t GetRunState() const { return m_RunState.load(); }
    uint64_t GetQueuedEventCount() const { return m_QueuedEvents; }
    uint64_t GetArchivedRecentContainerCount() const { return m_ArchivedRecentContainers; }
    EventContainer& GetContainer(int index) { return m_Containers[index]; }

private:
    static void FlushStepJob(void* userData);
    static void CloseContainerJob(void* userData);
    static void PlaceEventJob(void* userData);
    void ScheduleFlushStep();
    void FlushStep();
    bool AcquireContainer();
    bool PlaceEvent(DispatchEventData& event);
    void CloseContainer();
    void ClearTimer();

    std::atomic<int32_t> m_RunState{kRunStateUninitialized};
    // Set by Start on the main thread, read by the worker.
    std::atomic<uint32_t> m_MaxEventsPerContainer{0};
    std::atomic<uint32_t> m_TimeoutSeconds{0};
    bool m_SessionChanged = false;
    core::string m_Session;
    std::mutex m_SessionLock;
    CloudJobScheduler* m_JobScheduler = nullptr;
    IDataProducerListener* m_Listener = nullptr;
    EventContainer m_Containers[2];
    int32_t m_Current = 2;
    std::atomic<uint32_t> m_TimerSeconds{0};
    std::atomic<bool> m_FlushRequested{false};
    std::atomic<uint32_t> m_TimerStart{0};
    uint64_t m_QueuedEvents = 0;
    uint64_t m_ArchivedRecentContainers = 0;
    std::unordered_map<std::string, uint64_t> m_QueuedEventNames;
};
