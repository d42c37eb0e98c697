// The analytics service object: the state machine driven by the session service, the application
// events of the player's life, the event records with their common block, and the hand-over of
// records to the dispatcher.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "Modules/Analytics/ContinuousEvent/Manager.h"
#include "Modules/Analytics/CoreStats/AnalyticsEvents.h"
#include "Modules/Analytics/CoreStats/ConnectConfig.h"
#include "Modules/Analytics/CoreStats/DeviceInfoEvent.h"
#include "Modules/Analytics/CoreStats/PersistentValues.h"
#include "Modules/Analytics/CoreStats/RemoteConfigStore.h"
#include "Modules/Analytics/Dispatcher/DispatcherService.h"
#include "Modules/Analytics/Public/AnalyticsModule.h"
#include "Runtime/Application/ApplicationPlatform.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Serialize/JSON/JSONWrite.h"

enum AnalyticsServiceState
{
    kAnalyticsNone = 0,
    kAnalyticsInitialized = 1,
    kAnalyticsPrepared = 2,
    kAnalyticsStarted = 3,
    kAnalyticsPaused = 4,
    kAnalyticsStopped = 5,
};

// The fields of the common block sent with every upload.
struct AnalyticsCommonHeader
{
    core::string appid;
    core::string userid;
    int64_t sessionid = 0;
    core::string platform;
    uint32_t platformid = 0;
    core::string sdkVersion;
    int64_t sessionCount = 0;
    bool debugDevice = false;
    core::string localprojectid;
    core::string buildGuid;
    core::string deviceid;
    bool serviceDisabled = false;
};

class RemoteSettingsSubscription;

// The hourly limiter's state of one event type.
struct AnalyticsRateState
{
    int32_t count = 0;
    // Events refused since the limit was reached.
    int32_t overflow = 0;
    // Engine milliseconds.
    uint64_t windowStart = 0;
};

// The result codes answered to scripts and modules.
enum AnalyticsResult
{
    kAnalyticsResultOk = 0,
    kAnalyticsResultNotEnabled = 1,
    kAnalyticsResultDisabled = 2,
    kAnalyticsResultTooManyItems = 3,
    kAnalyticsResultSizeLimitReached = 4,
    kAnalyticsResultTooManyRequests = 5,
    kAnalyticsResultInvalidData = 6,
};

class BaseLudexAnalytics
    : public IDispatcherServiceListener,
      public LudexEngine::Analytics::ContinuousEvent::IEventSender
{
public:
    BaseLudexAnalytics();
    ~BaseLudexAnalytics() override;

    void OnConfigDownloaded(const char* name, const core::string& etag, bool changed, int32_t httpStatus) override;
    void OnConfigLoaded(const char* name, const core::string& text, bool readOk) override;
    int OnStatsRequested() override;

    virtual bool Shutdown();
    virtual bool HasCoreStats() const { return false; }
    // Writes the record and queues it; 0 when dropped, else the dispatcher's or the pending list's answer.
    virtual int SendEvent(BaseAnalyticsEvent& event, const char* prefix, uint32_t version, uint32_t flags,
        bool skipChecks);
    virtual int SendEventDefault(BaseAnalyticsEvent& event, uint32_t flags);

    int32_t GetState() const { return m_State.load(); }
    void RequestState(int32_t target);
    int32_t ResolveTransition(int32_t target) const;

    // The common block alone, as the dispatcher keeps it.
    core::string BuildCommonBlockText() const;
    // {"common": {the block, "t_since_start"}}, as the configuration request posts it.
    virtual void BuildCommonHeader(core::string& out) const;
    DispatcherService& GetDispatcher() { return m_Dispatcher; }
    const AnalyticsCommonHeader& GetCommonHeader() const { return m_CommonHeader; }
    ConnectConfig& GetConfig() { return m_Config; }
    RemoteConfigStore& GetConfigStore() { return *m_ConfigStore; }
    // The "connect" section owner, on the worker with the store's lock held.
    void OnConnectConfig(const char* name, JSONRead& reader);
    // Main thread: takes what the worker read.
    void TakeReadConfig();
    size_t GetPendingCount();
    bool IsConfigApplied() const { return m_ConfigApplied.load(); }
    uint32_t GetDefaultEventVersion() const { return m_DefaultEventVersion; }
    int32_t GetRunningInterval() const { return m_RunningInterval; }
    const core::string& GetAppId() const { return m_AppId; }
    const core::string& GetConfigRequestBody() const { return m_ConfigRequestBody; }

    // Main-thread jobs of the configuration road; the request itself is posted by a cloud job.
    void RunConfigRequest();
    void ApplyConfig();
    // The cloud job of the configuration request: posts body to url and caches the answer as "config".
    void PostConfigRequest(const core::string& url, const core::string& body);
    // The per-frame update: the dispatcher's work, the running timer and the continuous events.
    void Update();

    // The type check of prefix.name.vN: 0, or 2 disabled or unknown (unless autoRegister), 4 name too
    // long, 5 hourly limit reached.
    int CheckEventType(const core::string& fullName, bool autoRegister);
    // Registers prefix.name.vN with its limits: 0, 3, 4 or 6.
    int RegisterEventType(const char* name, uint32_t maxPerHour, uint32_t maxItems, const char* vendorKey,
        uint32_t version, const char* prefix);
    // The hourly limiter; false refuses. The first refusal of a window and the first acceptance
    // after refusals send their notifications.
    bool CheckHourlyLimit(uint32_t maxPerHour, AnalyticsRateState& rate, const core::string& name, bool isCustom);

    LudexEngine::Analytics::ContinuousEvent::Manager& GetContinuousEventManager() { return m_ContinuousEvents; }
    int CheckContinuousEventType(const core::string& typeName) override;
    void RegisterContinuousEventType(const core::string& typeName, bool enabled) override;
    void SendContinuousEvent(const char* prefix, const core::string& name, uint32_t version, bool custom,
        JSONWrite& params) override;

protected:
    // State entries, called by the state machine only.
    virtual void Initialize();
    virtual void RequestConfig();
    virtual void Start();
    virtual void Pause();
    virtual void Stop();
    virtual void SaveState();
    virtual void SendRunningEvent(AnalyticsEvent& event);
    virtual void SetDispatcherServiceType() {}
    virtual bool IsEnabled() const { return true; }
    // Main thread, after TakeReadConfig took a new "connect" section into the configuration.
    virtual void OnReadConfigTaken() {}

    void StoreState(int32_t state);
    int QueueRecord(DispatchEventData* record, uint32_t flags);
    void HandPendingToDispatcher();
    void DiscardPending();
    void LoadPersistentValues();
    void SavePersistentValues();
    bool ReadProjectSettings();

    std::atomic<int32_t> m_State{kAnalyticsNone};
    uint32_t m_DefaultEventVersion = 0;
    const char* m_DefaultPrefix = "analytics";
    core::string m_AppId;
    core::string m_LocalProjectId;
    // The configuration road's flags are written by the cloud job worker and the web request thread too.
    std::atomic<int32_t> m_LastResponseCode{-1};
    std::atomic<bool> m_HasResponse{false};
    bool m_ValuesLoaded = false;
    uint32_t m_RunningMark = 0;
    uint32_t m_RunningIntervalIndex = 0;
    double m_LastFrameTime = 0.0;
    int32_t m_RunningInterval = 3600;
    bool m_RunningTimerEnabled = false;
    bool m_SessionChanged = false;
    bool m_InitializeOnStartup = false;
    bool m_CanStore = false;
    std::atomic<bool> m_ConfigApplied{false};
    std::atomic<bool> m_ConfigLoadedOnce{false};
    bool m_EnabledByConfig = true;
    bool m_InTransition = false;
    core::string m_ConfigUrl;
    core::string m_EventUrl;
    core::string m_EventUrlNew;
    core::string m_ConfigRequestBody;
    DispatchConfig m_DispatchConfig;
    DispatcherService m_Dispatcher;
    std::mutex m_PendingLock;
    AnalyticsCommonHeader m_CommonHeader;
    int32_t m_TestInitMode = 0;
    // The cloud project identifier at the last reading of the project settings.
    core::string m_SavedProjectId;
    ConnectConfig m_Config;
    RemoteConfigStore* m_ConfigStore = nullptr;
    // The scripts' own section, "prefs", raising the remote settings events.
    RemoteSettingsSubscription* m_Prefs = nullptr;
    // The "connect" section as the cloud job worker last read it, taken by the main thread's jobs.
    std::mutex m_ReadConfigLock;
    ConnectConfig m_ReadConfig;
    bool m_ReadConfigPending = false;
    LudexEngine::Analytics::PersistentValues* m_PersistentValues = nullptr;
    // Guards the values' "config_etag", which a configuration download stores from its own thread.
    std::mutex m_ValuesLock;
    std::vector<DispatchEventData*> m_PendingEvents;
    // Registered event types by full name with their limits, and their hourly rate states; the
    // continuous events register from the cloud job worker too. Recursive: a limit notification
    // passes the type check while the refused event's check runs.
    std::recursive_mutex m_RegisteredLock;
    std::map<core::string, LudexEngine::Analytics::LimitEventConfig, LudexEngine::Analytics::ContinuousEvent::KeyOrder>
        m_RegisteredEvents;
    std::map<core::string, AnalyticsRateState, LudexEngine::Analytics::ContinuousEvent::KeyOrder> m_RateStates;
    LudexEngine::Analytics::ContinuousEvent::Manager m_ContinuousEvents{this};
};

class AnalyticsCoreStats : public BaseLudexAnalytics, public IAnalytics, public AdvertisingIdentifierListener
{
public:
    AnalyticsCoreStats();
    ~AnalyticsCoreStats() override;

    bool HasCoreStats() const override { return true; }
    int SendEventDefault(BaseAnalyticsEvent& event, uint32_t flags) override;
    // IAnalytics: a named event with the payload's members as its parameters.
    void SendEvent(const char* eventName, JSONWrite& payload) override;
    using BaseLudexAnalytics::SendEvent;
    int SendEventWithPrefix(const char* name, uint32_t priority, JSONWrite& params, const char* prefix,
        uint32_t version, bool baseFirst) override;
    bool IsConfiguredEventEnabled(const char* typeName) override;
    bool IsPerformanceReportingEnabled() override;
    void RegisterConfigSection(const char* name, AnalyticsConfigSectionHandler handler, void* userData) override;
    void UnregisterConfigSection(const char* name, AnalyticsConfigSectionHandler handler, void* userData) override;
    void RegisterContinuousCollector(const char* collectorName, uint64_t (*collect)()) override;
    void RegisterContinuousCollector(const char* collectorName, int64_t (*collect)()) override;
    void ConfigureContinuousEvent(const char* eventName, bool enabled, const char* collectorName,
        float period) override;
    bool SetContinuousEventThresholds(const char* eventName, size_t count, const void* values) override;
    LudexEngine::Analytics::ContinuousEvent::Manager& GetContinuousEvents() { return m_ContinuousEvents; }

    virtual uint64_t GetPreviousSessionId() const;
    bool IsEnabled() const override { return !m_EnabledServices.empty(); }
    int SendEventNow(BaseAnalyticsEvent& event) { return SendEventDefault(event, 1); }
    virtual void RegisterGlobalCallbacks();
    virtual void UnregisterGlobalCallbacks();
    int SendEventWithParams(const char* name, JSONWrite& params, uint32_t priority = 0);
    // A module's event over its own writer, after the type check; 0 while analytics is off.
    int SendCustomEvent(const char* name, JSONWrite& params, uint32_t version, const char* prefix) override;
    // True when the type was registered.
    bool RegisterEvent(const char* name, uint32_t maxPerHour, uint32_t maxItems, const char* vendorKey,
        uint32_t version, const char* prefix, const char* extra) override;
    int SendApiUsage(const char* apiName) override;

    void SetServiceEnabled(const char* name, bool on) override;
    void UpdateDeviceStatsService();
    void OnSessionStateChanged(int32_t state, uint64_t sessionId, uint64_t elapsed, uint64_t count, int32_t reason);
    // The advertising identifier's answer: a "deviceInfo" event with it alone, when it came without error.
    void OnAdvertisingIdentifier(const core::string& identifier, bool trackingEnabled,
        const core::string& error) override;
    const LudexEngine::Analytics::PersistentValues& GetPersistentValues() const { return m_Values; }

protected:
    void Initialize() override;
    void Start() override;
    void SendRunningEvent(AnalyticsEvent& event) override;
    void SetDispatcherServiceType() override { m_Dispatcher.SetServiceType(DispatcherService::kServiceTypeAnalytics); }
    // A change of "limit_user_tracking" changes the common block's "deviceid" ("unknown" while limited).
    void OnReadConfigTaken() override;
    // Sends the device description (and "appUpdate", "xrDeviceInfo") when its hash changed.
    void CheckDevice(bool wasInstalled);

    LudexEngine::Analytics::PersistentValues m_Values;
    LudexEngine::Analytics::DeviceInfoState m_DeviceInfoState;
    bool m_CallbacksRegistered = false;
    bool m_TrackingLimited = false;
    bool m_DeviceStatsAllowed = true;
    std::unordered_set<std::string> m_EnabledServices;
};

class LudexAnalytics : public AnalyticsCoreStats
{
public:
    LudexAnalytics();
    ~LudexAnalytics() override;

    void RegisterGlobalCallbacks() override;
    void UnregisterGlobalCallbacks() override;
    // 1 when the connect settings are missing or turn analytics off, 2 when the "analytics" entry is
    // not wanted, else 0.
    int CheckServiceEnabled();
    // Updates the "analytics" service entry.
    void UpdateAnalyticsService();

    // The scripts' entry points; each answers a result code.
    int SendTransaction(const core::string& productId, const core::string& currency, const core::string& receiptData,
        const core::string& receiptSignature, bool iapService, double amount);
    int SendCustomEventName(const core::string& name);
    int SendCustomEvent(UserCustomEvent* event);
    using AnalyticsCoreStats::SendCustomEvent;
    static bool HasParameter(const UserCustomEvent& event, const char* key) { return event.HasParameter(key); }
    // The limits of custom events: 0, 2, 3, 4 or 5.
    int CheckCustomEvent(const UserCustomEvent& event);
    // The "analytics" section owner, on the worker with the store's lock held.
    void OnAnalyticsConfig(const char* name, JSONRead& reader);

protected:
    void Initialize() override;

    bool m_AnalyticsSectionRegistered = false;
    bool m_AnalyticsWanted = true;
    // Written by the section reader on the cloud job worker, read by the main thread's checks.
    std::mutex m_EventsConfigLock;
    LudexEngine::Analytics::AnalyticsEventsConfig m_EventsConfig;
    std::map<core::string, AnalyticsRateState, LudexEngine::Analytics::ContinuousEvent::KeyOrder> m_CustomRateStates;
    AnalyticsRateState m_DefaultCustomRate;
};

void CreateLudexAnalytics();
void DestroyLudexAnalytics();
LudexAnalytics* GetLudexAnalyticsPtr();
LudexAnalytics* GetLudexAnalyticsInstance();
LudexEngine::Analytics::ContinuousEvent::Manager* GetContinuousEventManager();

// Milliseconds since 1970 that follow the engine clock from its first use, so a change of the
// device clock while the application runs does not move them.
uint64_t EpochMilliseconds();
// The negated UTC offset of the local zone, in milliseconds.
int32_t LocalTimeOffsetMilliseconds();
// The engine version of the build settings; empty without them.
core::string AnalyticsEngineVersion();
