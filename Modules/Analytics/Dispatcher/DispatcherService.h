// The analytics service's one door to storage and network: its folders, the cloud job thread, the
// event queue, the data dispatcher, and the download of the configuration document with an entity
// tag check ("ETag" answered against "If-None-Match").
#pragma once

#include <cstdint>
#include <vector>

#include "Modules/Analytics/Dispatcher/CloudJobScheduler.h"
#include "Modules/Analytics/Dispatcher/DataDispatcher.h"
#include "Modules/Analytics/Dispatcher/DataProducer.h"
#include "Modules/Analytics/Dispatcher/DispatchConfig.h"
#include "Modules/Analytics/Dispatcher/DispatchEventData.h"
#include "Runtime/Core/Containers/String.h"

class JSONWrite;

class IDispatcherServiceListener
{
public:
    virtual ~IDispatcherServiceListener() = default;
    virtual void OnConfigDownloaded(const char* name, const core::string& etag, bool changed, int32_t httpStatus) = 0;
    virtual void OnConfigLoaded(const char* name, const core::string& text, bool readOk) = 0;
    // Non-zero when a last statistics event was queued.
    virtual int OnStatsRequested() = 0;
    virtual void OnEventsSent(const core::string&, const core::string&, uint32_t) {}
    virtual void OnEventsResponse(const core::string&, const core::string&, uint32_t, uint32_t) {}
    virtual void OnEventsQueued(const core::string&, const std::vector<core::string>&, const std::vector<uint32_t>&) {}
};

class DispatcherService : public LudexEngine::Analytics::IRestDownloaderListener, public IDataDispatcherListener
{
public:
    // clearFlags of Initialize: bit 0 removes the archived events, bit 1 the whole service folder.
    enum
    {
        kClearArchive = 1,
        kClearServiceFolder = 2,
    };
    // Index of the service type; its name is the last folder of the service folder.
    enum
    {
        kServiceTypeUnknown = 0,
        kServiceTypeAnalytics = 1,
        kServiceTypeEditor = 2,
    };
    static constexpr size_t kReadBufferSize = 2048;
    static constexpr size_t kKeptRecords = 256;

    DispatcherService() = default;
    ~DispatcherService() override;
    DispatcherService(const DispatcherService&) = delete;
    DispatcherService& operator=(const DispatcherService&) = delete;

    // An index without a name is taken as the unknown type.
    void SetServiceType(int32_t index);
    int32_t GetServiceType() const { return m_ServiceTypeIndex; }
    const core::string& GetServiceTypeName() const { return m_ServiceType; }
    // baseFolder is the data folder (the caches folder when empty); the service folder is
    // "<base>/Ludex/<appId>/<type>".
    bool Initialize(const core::string& appId, int32_t clearFlags, const core::string& baseFolder);
    bool IsInitialized() const { return m_Initialized.load(); }
    void SetListener(IDispatcherServiceListener* listener) { m_Listener = listener; }
    const core::string& GetStorageFolder() const { return m_ServiceFolder; }
    const core::string& GetArchiveFolder() const { return m_ArchiveFolder; }

    bool StartQueue(const core::string& session, uint32_t maxEventsPerContainer, uint32_t timeoutSeconds);
    bool PauseQueue() { return m_Queue.Pause(); }
    bool StopQueue() { return m_Queue.Stop(); }
    bool FlushQueue();
    // Takes its own reference on an accepted record.
    bool QueueEvent(DispatchEventData* record);
    bool StartDispatcher(const DispatchConfig& config, const std::vector<DispatchHeader>& fixedHeaders);
    bool StopDispatcher() { return m_Dispatcher.Stop(); }
    void ResetRetryWait();
    void SetSessionId(const core::string& text) { m_Queue.SetSessionId(text); }
    void Update();

    // Fetches url into "<service folder>/<fileName>": a GET without a body, else a POST. The answer
    // ends in OnConfigDownloaded. False when it could not be sent.
    bool FetchConfig(const core::string& url, const char* fileName, const std::vector<DispatchHeader>& headers,
        const core::string& body);
    // FetchConfig; when nothing could be sent the listener hears status 0 at once.
    void PostConfig(const char* name, const core::string& url, const core::string& body,
        const std::vector<DispatchHeader>& headers);
    // Reads the file on the cloud job worker and hands its text to the listener's OnConfigLoaded
    // there; a job that runs after Shutdown began calls nothing. False when not initialised.
    bool ReadFileAsync(const char* name);
    bool ReadFile(const char* name, core::string& out) const;
    bool WriteFile(const char* name, const core::string& text) const;
    void WriteStats(JSONWrite& writer) const;
    bool Shutdown();

    void OnRestDownloaderDone(LudexEngine::Analytics::RestDownloader& downloader) override;
    int OnDispatcherStopping() override;
    void OnRequestSent(const core::string& body, const core::string& endpoint, uint32_t attempt) override;
    void OnRequestResponse(const core::string& body, const core::string& endpoint, uint32_t attempt,
        uint32_t status) override;
    void OnContainerQueued(const core::string& session, const std::vector<core::string>& eventTexts,
        const std::vector<uint32_t>& eventFlags) override;

    // The last records the service accepted, oldest first, for inspection.
    const std::vector<DispatchEventData*>& GetQueuedEvents() const { return m_Queued; }
    const core::string& GetCommonHeader() const { return m_Session; }
    // The configuration last given to StartDispatcher (the dispatcher takes it at its next step).
    DispatchConfig GetDispatchConfig();
    const core::string& GetLastConfigUrl() const { return m_LastConfigUrl; }
    const core::string& GetLastConfigBody() const { return m_LastConfigBody; }
    DataProducer& GetQueue() { return m_Queue; }
    CloudJobScheduler& GetJobScheduler() { return m_JobScheduler; }
    LudexEngine::Analytics::DataDispatcher& GetDataDispatcher() { return m_Dispatcher; }
    uint32_t GetConfigResponse() const { return m_ConfigResponse.load(); }

private:
    struct ReadJob;
    static void ReadFileJob(void* userData);
    static void ApplyDispatchConfigJob(void* userData);
    void BuildStoragePaths(int32_t clearFlags, const core::string& baseFolder);
    void DropConfigDownloader();
    void ReleaseQueued();

    // Read by the worker and the web request threads.
    std::atomic<bool> m_Initialized{false};
    std::atomic<IDispatcherServiceListener*> m_Listener{nullptr};
    int32_t m_ServiceTypeIndex = kServiceTypeUnknown;
    core::string m_ServiceType{"UnknownType"};
    core::string m_AppId;
    core::string m_ServiceFolder;
    core::string m_ArchiveFolder;
    core::string m_Session;
    // The dispatcher reads m_Config on the worker, so a new copy is made there; the main thread's
    // reads and the copy hold the lock.
    DispatchConfig m_Config;
    DispatchConfig m_PendingConfig;
    std::mutex m_DispatchConfigLock;
    CloudJobScheduler m_JobScheduler;
    DataProducer m_Queue;
    LudexEngine::Analytics::DataDispatcher m_Dispatcher;
    char* m_ReadBuffer = nullptr;
    std::atomic<uint32_t> m_ConfigResponse{0};
    uint64_t m_ConfigStartMs = 0;
    std::atomic<uint64_t> m_ConfigTimeMs{0};
    std::mutex m_ConfigLock;
    LudexEngine::Analytics::WebFileDownloader* m_ConfigDownloader = nullptr;
    core::string m_LastConfigUrl;
    core::string m_LastConfigBody;
    std::mutex m_QueuedLock;
    std::vector<DispatchEventData*> m_Queued;
};
