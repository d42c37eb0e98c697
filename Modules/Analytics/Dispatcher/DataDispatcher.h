// The data dispatcher: takes containers archived by earlier runs and those the event queue closes
// now, packs their events into upload bodies within count and byte limits, posts each with its
// bookkeeping headers, and deletes a container only after the server answered for all its events.
// Failed uploads wait and are sent again; batches of containers that are too old are dropped; long
// runs of back-to-back uploads are throttled. All its steps run on the cloud job thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "Modules/Analytics/Dispatcher/DataProducer.h"
#include "Modules/Analytics/Dispatcher/DispatchConfig.h"
#include "Modules/Analytics/Dispatcher/EventContainer.h"
#include "Modules/Analytics/Dispatcher/WebRequest/RestClient.h"

class CloudJobScheduler;
class JSONWrite;
class StringBuilder;

class IDataDispatcherListener
{
public:
    // Non-zero when a last statistics event was queued.
    virtual int OnDispatcherStopping() = 0;
    virtual void OnRequestSent(const core::string& body, const core::string& endpoint, uint32_t attempt) = 0;
    virtual void OnRequestResponse(const core::string& body, const core::string& endpoint, uint32_t attempt,
        uint32_t status) = 0;
    virtual void OnContainerQueued(const core::string& session, const std::vector<core::string>& eventTexts,
        const std::vector<uint32_t>& eventFlags) = 0;
    virtual ~IDataDispatcherListener() = default;
};

namespace LudexEngine::Analytics
{
    enum DispatchPhase : int32_t
    {
        kDispatchIdle = 0,
        kDispatchSending = 1,
        kDispatchWaiting = 2,
        kDispatchDone = 3,
        kDispatchStopped = 4,
    };

    class DataDispatcher : public IDataProducerListener, public IRestDownloaderListener
    {
    public:
        DataDispatcher();
        ~DataDispatcher() override;
        DataDispatcher(const DataDispatcher&) = delete;
        DataDispatcher& operator=(const DataDispatcher&) = delete;

        void OnContainerOpened(EventContainer& container) override;
        void OnContainerReady(EventContainer& container) override;
        void OnRestDownloaderDone(RestDownloader& downloader) override;

        bool Initialize(const core::string& archiveFolder, char* readBuffer, uint64_t readBufferSize,
            CloudJobScheduler* jobScheduler);
        void Reset();
        bool Start(const DispatchConfig* config, const std::vector<DispatchHeader>& fixedHeaders);
        bool Stop();
        bool Shutdown();
        void Update();
        void ResetRetryWait();
        void WriteStats(JSONWrite& writer) const;
        void ScheduleStep();
        void SetListener(IDataDispatcherListener* listener) { m_Listener = listener; }

        int32_t GetRunState() const { return m_RunState.load(); }
        int32_t GetPhase() const { return m_Phase.load(); }
        uint32_t GetWaitSeconds() const { return m_WaitSeconds.load(); }
        // Named statistics, as WriteStats writes them.
        uint64_t GetStat(const char* name) const;

    private:
        struct Batch
        {
            int32_t format = 0;
            core::string endpoint;
            core::string body;
            core::string lastContainerName;
            uint32_t attempt = 0;
            uint32_t eventCount = 0;
            uint32_t badEventCount = 0;
            uint32_t session = 0;
        };
        struct Appended
        {
            uint32_t events = 0;
            uint32_t bad = 0;
            uint64_t bytes = 0;
        };

        static void StepJob(void* userData);
        void DispatchStep();
        void FinishStopping();
        int32_t StartRequest(uint32_t expiredCarry);
        int32_t BuildBatch(uint32_t maxEvents, uint64_t maxBytes, StringBuilder& builder, core::string& header);
        int32_t AddContainerToBatch(uint32_t& maxEvents, uint64_t remainingBytes, StringBuilder& builder,
            core::string& header, core::string& firstPrefix, uint64_t& bytesSoFar);
        Appended AppendEvents(const EventContainer& container, uint64_t start, uint64_t maxCount, int32_t format,
            uint64_t remainingBytes, bool requestHasEvents, StringBuilder& builder);
        int32_t ParseFormatPrefix(const core::string& prefix, core::string& endpoint) const;
        void BuildBody(const core::string& header, const core::string& events);
        void PrepareRequest();
        void SendRequest();
        void CompleteRequest();
        void ArmRetryWait();
        int32_t ResumeAfterWait();
        bool IsExpired(uint32_t createdSecond) const;
        EventContainer* LoadNextContainer();
        bool NextContainerName(core::string& out);
        void PopContainerName();
        void DeleteSentContainers();
        void WaitForStop();
        void RecordResponse(uint32_t status, bool failed);

        const DispatchConfig* m_Config = nullptr;
        IDataDispatcherListener* m_Listener = nullptr;
        core::string m_ArchiveFolder;
        core::string m_FillingContainerName;
        CloudJobScheduler* m_JobScheduler = nullptr;
        std::atomic<int32_t> m_RunState{kRunStateUninitialized};
        int32_t m_ScanState = 0;
        std::atomic<int32_t> m_Phase{kDispatchIdle};
        std::atomic<int32_t> m_Outcome{0};
        Batch m_Batch;
        char* m_ReadBuffer = nullptr;
        uint64_t m_ReadBufferSize = 0;
        uint32_t m_ExpiredThisRound = 0;
        uint32_t m_BadThisRound = 0;
        uint32_t m_LastSession = 0;
        uint32_t m_LastDispatchedSession = 0;
        uint32_t m_ExpiredForRequest = 0;
        std::map<std::string, uint64_t> m_Stats;
        std::atomic<uint64_t> m_RequestStartMs{0};
        bool m_StopNotified = false;
        std::atomic<uint32_t> m_RetryIndex{0};
        std::atomic<uint32_t> m_WaitStart{0};
        std::atomic<uint32_t> m_WaitSeconds{0};
        uint32_t m_ContinuousCount = 0;
        uint32_t m_AbortIntervalSeconds = 2;
        WebRequestRestClient m_Client;
        RestDownloader m_Downloader;
        EventContainer* m_CurrentContainer = nullptr;
        EventContainer m_OwnContainer;
        ContainerNameList m_ArchiveList;
        size_t m_ArchiveCursor = 0;
        bool m_HasArchiveCursor = false;
        std::vector<core::string> m_RecentList;
        std::vector<core::string> m_SentList;
        // Per HTTP status: count, shortest and longest time; written under the response lock.
        mutable std::mutex m_ResponseLock;
        std::map<uint32_t, uint32_t> m_Responses;
        std::map<uint32_t, uint32_t> m_MinResponseMs;
        std::map<uint32_t, uint32_t> m_MaxResponseMs;
        std::atomic<uint32_t> m_LastResponse{0};
    };
}
