// The analytics service's dispatcher: takes finished records, reads and fetches the configuration
// document and tells its listener. This is its first stage: accepted records wait in memory and the
// configuration file is read from the service folder; the event queue, the archive and the uploads
// join it later.
#pragma once

#include <cstdint>
#include <vector>

#include "Modules/Analytics/Dispatcher/DispatchEventData.h"
#include "Runtime/Core/Containers/String.h"

class IDispatcherServiceListener
{
public:
    virtual ~IDispatcherServiceListener() = default;
    virtual void OnConfigDownloaded(const char* name, const core::string& etag, bool changed, int32_t httpStatus) = 0;
    virtual void OnConfigLoaded(const char* name, const core::string& text, bool readOk) = 0;
    virtual void OnStatsRequested() = 0;
    virtual void OnDispatchStarted() {}
    virtual void OnDispatchEnded() {}
    virtual void OnDispatchFailed() {}
};

// How the dispatcher groups and names the parts of an upload.
struct DispatchConfig
{
    int32_t format = 1;
    int32_t maxKbytesInGroup = 1;
    int32_t maxNumInGroup = 1;
    int32_t archivedSessionExpirySeconds = 2592000;
    int32_t maxContinuousRequest = 20;
    int32_t maxContinuousRequestTimeoutSeconds = 60;
    core::string headerName = core::string("header");
    core::string commonName = core::string("common");
    core::string eventsName = core::string("events");
    core::string eventsUrl;
    core::string eventsUrlNew;
    std::vector<int32_t> retryIntervals;
};

struct DispatchHeader
{
    core::string name;
    core::string value;
};

class DispatcherService
{
public:
    DispatcherService() = default;
    ~DispatcherService();
    DispatcherService(const DispatcherService&) = delete;
    DispatcherService& operator=(const DispatcherService&) = delete;

    void SetServiceType(const char* type) { m_ServiceType = type; }
    const core::string& GetServiceType() const { return m_ServiceType; }
    // storageFolder is where "config" and "values" live; empty: nothing is read or written.
    void Initialize(const core::string& appId, int32_t testInitMode, const core::string& storageFolder);
    bool IsInitialized() const { return m_Initialized; }
    void SetListener(IDispatcherServiceListener* listener) { m_Listener = listener; }
    const core::string& GetStorageFolder() const { return m_StorageFolder; }

    // Takes its own reference on an accepted record.
    bool QueueEvent(DispatchEventData* record);
    // Reads "<storage folder>/<name>" and hands the text to the listener's OnConfigLoaded.
    void ReadConfigFile(const char* name);
    // Posts the body to the URL; the answer ends in OnConfigDownloaded. Without an upload path
    // yet, the download fails with status 0 at once, as an unreachable server would.
    void PostConfig(const char* name, const core::string& url, const core::string& body,
        const std::vector<DispatchHeader>& headers);
    // Reads a file of the storage folder; false when it cannot be read.
    bool ReadFile(const char* name, core::string& out) const;
    bool WriteFile(const char* name, const core::string& text) const;

    void SetCommonHeader(const core::string& text, int32_t maxNumInQueue, int32_t maxTimeoutSeconds);
    void SetDispatchConfig(const DispatchConfig& config, const std::vector<DispatchHeader>& extraHeaders);
    void NewSession() { ++m_SessionCount; }
    void Flush() {}
    void PauseQueue() { m_QueueRunning = false; }
    void StopQueue() { m_QueueRunning = false; }
    void StopDispatcher() {}
    void Update() {}
    void Shutdown();

    // What the service handed over, in order (for the dispatch stage and tests).
    const std::vector<DispatchEventData*>& GetQueuedEvents() const { return m_Queued; }
    const core::string& GetCommonHeader() const { return m_CommonHeader; }
    const DispatchConfig& GetDispatchConfig() const { return m_Config; }
    const core::string& GetLastConfigUrl() const { return m_LastConfigUrl; }
    const core::string& GetLastConfigBody() const { return m_LastConfigBody; }
    uint32_t GetSessionCount() const { return m_SessionCount; }

private:
    void ReleaseQueued();

    bool m_Initialized = false;
    bool m_QueueRunning = false;
    IDispatcherServiceListener* m_Listener = nullptr;
    core::string m_ServiceType;
    core::string m_AppId;
    int32_t m_TestInitMode = 0;
    core::string m_StorageFolder;
    core::string m_CommonHeader;
    int32_t m_MaxNumInQueue = 300;
    int32_t m_MaxTimeoutSeconds = 300;
    DispatchConfig m_Config;
    std::vector<DispatchHeader> m_ExtraHeaders;
    core::string m_LastConfigUrl;
    core::string m_LastConfigBody;
    uint32_t m_SessionCount = 0;
    std::vector<DispatchEventData*> m_Queued;
};
