// The analytics services over the spine: the core statistics (device, install and running events,
// the session notices) and the analytics the scripts reach, with the service singleton.
#include "Modules/Analytics/CoreStats/LudexAnalytics.h"

#include "Modules/Analytics/CoreStats/AnalyticsSessionService.h"
#include "Modules/Analytics/LudexConnectSettings.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Application/ApplicationPlatform.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/SceneManager/BuildSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/LudexGUID.h"

namespace
{
    // The one service object: set by CreateLudexAnalytics, null before that and after
    // DestroyLudexAnalytics. The getters at the end hand it out as it is, so their callers must
    // handle null.
    LudexAnalytics* s_LudexAnalytics = nullptr;

    core::string ApplicationVersion()
    {
        return GetApplicationPlatform().GetApplicationVersion();
    }

    core::string DeviceUniqueIdentifier()
    {
        // A null identifier becomes the empty text.
        const char* id = GetApplicationPlatform().GetDeviceUniqueIdentifier();
        return core::string(id != nullptr ? id : "");
    }

    void AnalyticsSectionRead(void* service, const char* name, JSONRead& reader, bool, bool present)
    {
        // A section that is not present leaves the last read settings in force. The cast must name
        // LudexAnalytics, the type of the pointer given as user data at registration.
        if (present)
            static_cast<LudexAnalytics*>(service)->OnAnalyticsConfig(name, reader);
    }

    // The player loop slot holds a plain function without user data, so the object is reached
    // through the singleton.
    void AnalyticsCoreStatsUpdate()
    {
        if (s_LudexAnalytics != nullptr)
            s_LudexAnalytics->Update();
    }

    void OnSessionStateChangedCallback(void* userData, int32_t state, uint64_t sessionId, uint64_t elapsed,
        uint64_t count, int32_t reason)
    {
        // Registered from AnalyticsCoreStats with its own this pointer, so the cast goes back to
        // that class and not to LudexAnalytics.
        static_cast<AnalyticsCoreStats*>(userData)->OnSessionStateChanged(state, sessionId, elapsed, count, reason);
    }
}

AnalyticsCoreStats::AnalyticsCoreStats()
{
    // The values live in this object and the base class reaches them through the pointer; the
    // destructor clears it once the dispatcher has been shut down.
    m_PersistentValues = &m_Values;
    m_DefaultPrefix = "analytics";
    m_DefaultEventVersion = 1;
    m_DeviceStatsAllowed = true;
    // Reads m_DeviceStatsAllowed, so it has to come after that is set.
    UpdateDeviceStatsService();
}

AnalyticsCoreStats::~AnalyticsCoreStats()
{
    // The callbacks go first, so that no session notice reaches the object while it is being taken
    // down. After a LudexAnalytics destructor they are already gone and this call returns at its
    // flag.
    AnalyticsCoreStats::UnregisterGlobalCallbacks();
    AnalyticsCoreStats::Shutdown();
    m_Dispatcher.Shutdown();
    m_PersistentValues = nullptr;
}

int AnalyticsCoreStats::SendEventDefault(BaseAnalyticsEvent& event, uint32_t flags)
{
    // Two switches must be on: the service itself and the configuration's enabled flag. With
    // either off nothing reaches the base class and the answer is 0.
    if (!IsEnabled() || !m_Config.enabled)
        return 0;
    return BaseLudexAnalytics::SendEventDefault(event, flags);
}

// Takes the default priority and drops the result; call SendEventWithParams where the result
// matters.
void AnalyticsCoreStats::SendEvent(const char* eventName, JSONWrite& payload)
{
    SendEventWithParams(eventName, payload);
}

int AnalyticsCoreStats::SendEventWithParams(const char* name, JSONWrite& params, uint32_t priority)
{
    if (!IsEnabled() || !m_Config.enabled)
        return 0;
    AnalyticsEvent event(name, int32_t(priority));
    // The members are copied into the event's own parameters, so the event does not go out with
    // the caller's writer.
    CopyJSONMembers(event.params, params);
    return BaseLudexAnalytics::SendEvent(event, m_DefaultPrefix, 1, 0, false);
}

int AnalyticsCoreStats::SendCustomEvent(const char* name, JSONWrite& params, uint32_t version, const char* prefix)
{
    if (!IsEnabled() || !m_Config.enabled)
        return 0;
    BaseAnalyticsEventWithParam event(params);
    // A null name becomes an empty one, as the member is a text. The prefix and version are the
    // caller's, where SendEventWithParams uses the default prefix and version 1.
    event.name = name != nullptr ? name : "";
    return BaseLudexAnalytics::SendEvent(event, prefix, version, 0, false);
}

bool AnalyticsCoreStats::RegisterEvent(const char* name, uint32_t maxPerHour, uint32_t maxItems, const char* vendorKey,
    uint32_t version, const char* prefix, const char*)
{
    if (!IsEnabled())
        return false;
    // RegisterEventType answers 0 for success, which becomes true here. A disabled configuration
    // answers false without registering anything.
    return m_Config.enabled && RegisterEventType(name, maxPerHour, maxItems, vendorKey, version, prefix) == 0;
}

int AnalyticsCoreStats::SendEventWithPrefix(const char* name, uint32_t priority, JSONWrite& params, const char* prefix,
    uint32_t version, bool baseFirst)
{
    AnalyticsEvent event(name, int32_t(priority));
    event.baseFirst = baseFirst;
    CopyJSONMembers(event.params, params);
    return BaseLudexAnalytics::SendEvent(event, prefix, version, 0, false);
}

bool AnalyticsCoreStats::IsConfiguredEventEnabled(const char* typeName)
{
    // The last read "connect" section: the "performance" section's owner asks on the worker, right
    // after that section of the same document was read and before the main thread takes it.
    std::lock_guard<std::mutex> lock(m_ReadConfigLock);
    // An event type without an entry counts as disabled, so true needs both an entry and its
    // enabled flag. The lock is held until the return because the found entry is read after the
    // search.
    auto found = m_ReadConfig.limits.find(std::string(typeName != nullptr ? typeName : ""));
    return found != m_ReadConfig.limits.end() && found->second.enabled;
}

bool AnalyticsCoreStats::IsPerformanceReportingEnabled()
{
    const LudexConnectSettings* settings = GetLudexConnectSettingsPtr();
    // Either setting is enough: performance reporting also counts as on when only analytics is
    // enabled. Without connect settings the answer is false.
    return settings != nullptr &&
        (settings->m_LudexAnalyticsSettings.m_Enabled || settings->m_PerformanceReportingSettings.m_Enabled);
}

void AnalyticsCoreStats::RegisterConfigSection(const char* name, AnalyticsConfigSectionHandler handler, void* userData)
{
    // Held over both the lookup of the list and its change, so that the two happen as one step.
    std::lock_guard<std::mutex> lock(m_ConfigStore->GetLock());
    m_ConfigStore->GetSectionList(name).Register(handler, userData);
}

void AnalyticsCoreStats::UnregisterConfigSection(const char* name, AnalyticsConfigSectionHandler handler,
    void* userData)
{
    // Pass the same handler and user data as at registration; a service must do this before it
    // goes away, since the list keeps its pointer.
    std::lock_guard<std::mutex> lock(m_ConfigStore->GetLock());
    m_ConfigStore->GetSectionList(name).Unregister(handler, userData);
}

// The collector's return type picks the overload. It must be exactly uint64_t or int64_t, as
// function pointers do not convert between return types.
void AnalyticsCoreStats::RegisterContinuousCollector(const char* collectorName, uint64_t (*collect)())
{
    m_ContinuousEvents.RegisterFunctionFactory(collectorName, collect);
}

void AnalyticsCoreStats::RegisterContinuousCollector(const char* collectorName, int64_t (*collect)())
{
    m_ContinuousEvents.RegisterFunctionFactory(collectorName, collect);
}

void AnalyticsCoreStats::ConfigureContinuousEvent(const char* eventName, bool enabled, const char* collectorName,
    float period)
{
    LudexEngine::Analytics::ContinuousEvent::EventDataConfig config;
    // The event is tied to its collector by name, the text given to RegisterContinuousCollector.
    config.collector_name = collectorName;
    config.period = period;
    m_ContinuousEvents.ConfigureEvent(eventName, enabled, config);
}

// The event must already be known to the manager, otherwise the answer is false and nothing is
// set. The values carry no type, so the caller must pass the element type that event's data works
// with.
bool AnalyticsCoreStats::SetContinuousEventThresholds(const char* eventName, size_t count, const void* values)
{
    LudexEngine::Analytics::ContinuousEvent::EventData* data = m_ContinuousEvents.FindEventData(eventName);
    if (data == nullptr)
        return false;
    data->SetThresholds(count, values);
    return true;
}

int AnalyticsCoreStats::SendApiUsage(const char* apiName)
{
    JSONWrite params;
    // A null name is sent as an empty "api_name"; the event is not dropped.
    params.Transfer(core::string(apiName != nullptr ? apiName : ""), "api_name");
    return SendEventWithParams("apiUsage", params);
}

uint64_t AnalyticsCoreStats::GetPreviousSessionId() const
{
    AnalyticsSessionService* sessions = GetAnalyticsSessionService();
    // Zero stands for no session service, and Start then reports 0 as the previous session.
    return sessions != nullptr ? sessions->GetPreviousSessionId() : 0;
}

void AnalyticsCoreStats::SetServiceEnabled(const char* name, bool on)
{
    if (on)
        m_EnabledServices.insert(name);
    else
        m_EnabledServices.erase(name);
}

// Works out the whole condition anew, so it has to be called again after one of its inputs
// changes. Any one of them being off removes the service.
void AnalyticsCoreStats::UpdateDeviceStatsService()
{
    LudexConnectSettings* settings = GetLudexConnectSettingsPtr();
    SetServiceEnabled("deviceStats",
        m_DeviceStatsAllowed && m_Config.enabled && settings != nullptr && settings->m_Enabled);
}

void AnalyticsCoreStats::RegisterGlobalCallbacks()
{
    // A repeated call must not register the session handler a second time.
    if (m_CallbacksRegistered)
        return;
    m_CallbacksRegistered = true;
    GlobalCallbacks::Get().sessionStateChanged.Register(&OnSessionStateChangedCallback, this);
    GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kEarlyUpdateAnalyticsCoreStatsUpdate] =
        &AnalyticsCoreStatsUpdate;
}

void AnalyticsCoreStats::UnregisterGlobalCallbacks()
{
    // An object that never registered leaves here and so does not clear a slot that another one
    // filled.
    if (!m_CallbacksRegistered)
        return;
    m_CallbacksRegistered = false;
    GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kEarlyUpdateAnalyticsCoreStatsUpdate] = nullptr;
    GlobalCallbacks::Get().sessionStateChanged.Unregister(&OnSessionStateChangedCallback, this);
}

// A pause only asks for the paused state and a stop shuts down; both ignore the session numbers.
// Any other state takes the session's id and count and leads to a start.
void AnalyticsCoreStats::OnSessionStateChanged(int32_t state, uint64_t sessionId, uint64_t, uint64_t count, int32_t)
{
    if (state == kSessionPaused)
    {
        RequestState(kAnalyticsPaused);
        return;
    }
    if (state == kSessionStopped)
    {
        Shutdown();
        return;
    }
    // A new session not yet started (paused before its configuration applied) stays new, so its
    // "appStart" is not replaced by a resume.
    m_SessionChanged = m_SessionChanged || int64_t(sessionId) != m_CommonHeader.sessionid;
    // Stored after the comparison above; the other way round a new session would never be noticed.
    // With 7 on record and 9 arriving, the flag becomes true and stays so until Start clears it,
    // even if 9 is announced again.
    m_CommonHeader.sessionid = int64_t(sessionId);
    m_CommonHeader.sessionCount = int64_t(count);
    const int32_t current = m_State.load();
    // A paused service counts as running, so continuing in the same project skips reading the
    // settings again.
    const bool running = current != kAnalyticsNone && current != kAnalyticsStopped;
    PlayerSettings* player = GetPlayerSettingsPtr();
    const core::string projectId = player != nullptr ? player->cloudProjectId : core::string();
    if (!running || m_SavedProjectId != projectId)
    {
        // A changed project id needs a full restart: the running service is shut down before the
        // settings of the new project are read.
        if (running)
            Shutdown();
        // Without project settings no start is requested. The session numbers above are already
        // taken, and the changed flag waits for a later start.
        if (!ReadProjectSettings())
            return;
    }
    RequestState(kAnalyticsStarted);
}

void AnalyticsCoreStats::Initialize()
{
    UpdateDeviceStatsService();
    // Under limited tracking the device identifier is not even asked for; the fixed text takes its
    // place.
    m_CommonHeader.deviceid = m_TrackingLimited ? core::string("unknown") : DeviceUniqueIdentifier();
    BuildSettings* build = GetBuildSettings();
    m_CommonHeader.buildGuid = build != nullptr ? GUIDToString(build->GetBuildGUID()) : core::string();
    // Comes last so that the common header is filled when the base class initializes.
    BaseLudexAnalytics::Initialize();
}

void AnalyticsCoreStats::OnReadConfigTaken()
{
    const bool wasLimited = m_TrackingLimited;
    m_TrackingLimited = m_Config.limitUserTracking;
    // The flag is already updated at this point. Before the dispatcher is initialized nothing more
    // is needed, because Initialize picks the device id by that same flag.
    if (m_TrackingLimited == wasLimited || !m_Dispatcher.IsInitialized())
        return;
    m_CommonHeader.deviceid = m_TrackingLimited ? core::string("unknown") : DeviceUniqueIdentifier();
    // The dispatcher was given the common block as text, so a new device id must be handed over
    // again. The text is built after the header has changed, or it would still carry the old id.
    m_Dispatcher.SetSessionId(BuildCommonBlockText());
}

void AnalyticsCoreStats::Start()
{
    LudexConnectSettings* settings = GetLudexConnectSettingsPtr();
    // Asked for only in a new interactive session with ads enabled and tracking not limited. The
    // answer arrives in OnAdvertisingIdentifier.
    if (!m_TrackingLimited && settings != nullptr && settings->m_LudexAdsSettings.m_Enabled && IsInteractiveSession() &&
        m_SessionChanged)
        GetApplicationPlatform().RequestAdvertisingIdentifier(this);
    BaseLudexAnalytics::Start();
    // Kept before the flag is set below. CheckDevice needs the state from before this start to
    // tell a first run from an update.
    const bool wasInstalled = m_Values.appInstalled;
    if (m_SessionChanged)
    {
        // A new session sends "appStart", and also "appInstall" if the stored values know of no
        // install. Starting the same session again sends only "appResume" of the three.
        AnalyticsEvent start("appStart", 1);
        start.params.Transfer(int64_t(GetPreviousSessionId()), "previous_sessionid");
        SendEventNow(start);
        if (!wasInstalled)
        {
            AnalyticsEvent install("appInstall", 1);
            install.params.Transfer(AnalyticsEngineVersion(), "ludex_ver");
            install.params.Transfer(ApplicationVersion(), "app_ver");
            SendEventDefault(install, 1);
            // Stored by SavePersistentValues below, so later runs that load these values do not
            // report the install again.
            m_Values.appInstalled = true;
        }
    }
    else
    {
        AnalyticsEvent resume("appResume", 1);
        SendEventDefault(resume, 1);
    }
    // The versions on record change only in the device check.
    CheckDevice(wasInstalled);
    // Comes after the device check, so that the new hash and versions are saved together with the
    // install flag.
    SavePersistentValues();
    m_LastFrameTime = GetAnalyticsTimeSinceStartup();
    HandPendingToDispatcher();
    // Cleared at the end because the identifier request and the choice of event above both read
    // it. The next start in this session is then a resume.
    m_SessionChanged = false;
}

// Sends the device description when its hash is new, preceded by "appUpdate" if a known version
// changed and followed by the XR description if there are VR devices.
void AnalyticsCoreStats::CheckDevice(bool wasInstalled)
{
    LudexEngine::Analytics::DeviceInfoEvent device;
    const uint32_t stored = m_Values.appInfoHash;
    const uint32_t hash = m_DeviceInfoState.Check(device, stored, HasCoreStats());
    // An equal hash sends nothing and leaves the versions on record. A different one also means
    // that Check has filled in the details, so the event below is complete.
    if (hash == stored)
        return;
    m_Values.appInfoHash = hash;
    bool engineChanged = false;
    bool appChanged = false;
    // A first run has no earlier versions to compare with, so it never reports an update.
    if (wasInstalled)
    {
        engineChanged = device.engineVersion != m_Values.engineVersion;
        appChanged = HasCoreStats() && device.appVersion != m_Values.appVersion;
        if (engineChanged || appChanged)
        {
            // Carries only what changed: engine 3.1 to 3.2 with application 1.0 unchanged gives
            // "ludex_ver" 3.2 and no "app_ver".
            AnalyticsEvent update("appUpdate", 1);
            if (engineChanged)
                update.params.Transfer(device.engineVersion, "ludex_ver");
            if (appChanged)
                update.params.Transfer(device.appVersion, "app_ver");
            SendEventDefault(update, 1);
        }
    }
    SendEventDefault(device, 1);
    // A hash that changed for another reason, such as a new system version, leaves the recorded
    // versions alone. Otherwise both are stored together, even if just one changed.
    if (engineChanged || appChanged || !wasInstalled)
    {
        m_Values.engineVersion = device.engineVersion;
        m_Values.appVersion = device.appVersion;
    }
    // The list was read by FillDetails during the check. The XR facts are gathered only when it
    // names at least one device.
    if (!device.vrDevices.empty())
    {
        LudexEngine::Analytics::XRDeviceInfoEvent xr;
        SendEventDefault(xr, 1);
    }
}

void AnalyticsCoreStats::OnAdvertisingIdentifier(const core::string& identifier, bool trackingEnabled,
    const core::string& error)
{
    // An empty identifier must stop here, because the event would otherwise be written as a full
    // description made of default values.
    if (!error.empty() || identifier.empty())
        return;
    LudexEngine::Analytics::DeviceInfoEvent event(identifier, trackingEnabled);
    SendEventDefault(event, 0);
}

void AnalyticsCoreStats::SendRunningEvent(AnalyticsEvent& event)
{
    AnalyticsSessionService* sessions = GetAnalyticsSessionService();
    const uint64_t elapsed = sessions != nullptr ? sessions->GetSessionElapsedTime() : 0;
    // Milliseconds become whole seconds with the rest cut off: 125999 gives 125. Without a session
    // service the duration is 0.
    event.params.Transfer(int64_t(elapsed / 1000), "duration");
    BaseLudexAnalytics::SendRunningEvent(event);
}

LudexAnalytics::LudexAnalytics()
{
    m_AnalyticsWanted = true;
    // Reads m_AnalyticsWanted, so it has to follow the line that sets it.
    UpdateAnalyticsService();
    SetAnalyticsModule(this);
}

LudexAnalytics::~LudexAnalytics()
{
    // The dispatcher's worker calls back into this object: it stops while the object is whole.
    LudexAnalytics::Shutdown();
    m_Dispatcher.Shutdown();
    LudexAnalytics::UnregisterGlobalCallbacks();
    // Clears the module only while it is still this object, so another one set in the meantime
    // stays in place.
    if (&GetAnalyticsModule() == this)
        SetAnalyticsModule(nullptr);
}

void LudexAnalytics::UpdateAnalyticsService()
{
    LudexConnectSettings* settings = GetLudexConnectSettingsPtr();
    bool eventsEnabled;
    {
        // Held just long enough to copy the flag, so the service list is not changed under this
        // lock.
        std::lock_guard<std::mutex> lock(m_EventsConfigLock);
        eventsEnabled = m_EventsConfig.enabled;
    }
    SetServiceEnabled("analytics",
        m_AnalyticsWanted && eventsEnabled && settings != nullptr && settings->m_LudexAnalyticsSettings.m_Enabled);
}

// Tells two refusals apart: "not enabled" when the connect settings are missing or have analytics
// off, "disabled" when the service is unwanted or the read configuration turns events off. It
// takes m_EventsConfigLock itself, so a caller must not already hold it.
int LudexAnalytics::CheckServiceEnabled()
{
    LudexConnectSettings* settings = GetLudexConnectSettingsPtr();
    if (settings == nullptr || !settings->m_LudexAnalyticsSettings.m_Enabled)
        return kAnalyticsResultNotEnabled;
    std::lock_guard<std::mutex> lock(m_EventsConfigLock);
    return m_AnalyticsWanted && m_EventsConfig.enabled ? kAnalyticsResultOk : kAnalyticsResultDisabled;
}

void LudexAnalytics::OnAnalyticsConfig(const char* name, JSONRead& reader)
{
    // The whole section is read under the lock that the send checks take, so none of them sees it
    // half read.
    std::lock_guard<std::mutex> lock(m_EventsConfigLock);
    m_EventsConfig.Read(name, reader);
}

int LudexAnalytics::SendTransaction(const core::string& productId, const core::string& currency,
    const core::string& receiptData, const core::string& receiptSignature, bool iapService, double amount)
{
    if (const int code = CheckServiceEnabled(); code != kAnalyticsResultOk)
        return code;
    // The receipt texts and the amount are not checked; only the product and the currency are
    // required.
    if (productId.empty() || currency.empty())
        return kAnalyticsResultInvalidData;
    TransactionEvent event;
    event.productId = productId;
    event.amount = amount;
    event.currency = currency;
    // Each call gets its own id, so two purchases of the same product remain separate
    // transactions.
    event.transactionId = NewRandomId();
    event.iapService = iapService;
    event.receiptData = receiptData;
    event.receiptSignature = receiptSignature;
    SendEvent(event, m_DefaultPrefix, m_DefaultEventVersion, 0, false);
    // Says that the transaction passed the checks; the result of the send itself is not passed on.
    return kAnalyticsResultOk;
}

int LudexAnalytics::SendCustomEventName(const core::string& name)
{
    // Refuses before the event is built. SendCustomEvent repeats the check, since it can also be
    // called directly.
    if (const int code = CheckServiceEnabled(); code != kAnalyticsResultOk)
        return code;
    UserCustomEvent event(name);
    return SendCustomEvent(&event);
}

int LudexAnalytics::SendCustomEvent(UserCustomEvent* event)
{
    // Tested before the service state, so a null event is invalid data even while analytics is
    // off.
    if (event == nullptr)
        return kAnalyticsResultInvalidData;
    if (const int code = CheckServiceEnabled(); code != kAnalyticsResultOk)
        return code;
    const int code = CheckCustomEvent(*event);
    if (code == kAnalyticsResultOk)
        SendEvent(*event, m_DefaultPrefix, m_DefaultEventVersion, 0, true);
    return code;
}

int LudexAnalytics::CheckCustomEvent(const UserCustomEvent& event)
{
    using LudexEngine::Analytics::LimitEventConfig;
    LimitEventConfig limits;
    AnalyticsRateState* rate = &m_DefaultCustomRate;
    bool ownLimits = false;
    {
        // The limits are copied out under the lock, so the tests below work on one consistent set
        // and the hourly check runs with the lock released.
        std::lock_guard<std::mutex> lock(m_EventsConfigLock);
        auto own = m_EventsConfig.customLimits.find(std::string(event.customName.c_str(), event.customName.size()));
        ownLimits = own != m_EventsConfig.customLimits.end();
        limits = ownLimits ? own->second : m_EventsConfig.customEvent;
    }
    // A name with limits of its own also gets its own hourly state, created on first use; all
    // other names share the default one. With own limits for "boss" alone, "jump" and "shop" use
    // up one shared allowance and "boss" another.
    if (ownLimits)
        rate = &m_CustomRateStates[event.customName];
    if (!limits.enabled)
        return kAnalyticsResultDisabled;
    if (event.customName.size() > limits.maxNameLength)
        return kAnalyticsResultSizeLimitReached;
    // Reaching a limit exactly is allowed: with maxItems 10, ten parameters pass and eleven are
    // refused. The name length and the total size work the same way.
    if (event.GetParameterCount() > limits.maxItems)
        return kAnalyticsResultTooManyItems;
    if (event.itemsSize > limits.maxItemsSize)
        return kAnalyticsResultSizeLimitReached;
    // Comes last, so an event refused for its name or size never touches the hourly state. The
    // name is passed only for a limit of its own; the shared limit passes an empty one.
    if (!CheckHourlyLimit(limits.maxPerHour, *rate, ownLimits ? event.customName : core::string(), true))
        return kAnalyticsResultTooManyRequests;
    return kAnalyticsResultOk;
}

void LudexAnalytics::RegisterGlobalCallbacks()
{
    AnalyticsCoreStats::RegisterGlobalCallbacks();
    // This class needs its own flag, because the base call above returns nothing that tells
    // whether it had already registered.
    if (m_AnalyticsSectionRegistered)
        return;
    m_AnalyticsSectionRegistered = true;
    m_RunningTimerEnabled = true;
    std::lock_guard<std::mutex> lock(m_ConfigStore->GetLock());
    m_ConfigStore->GetSectionList("analytics").Register(&AnalyticsSectionRead, this);
}

void LudexAnalytics::UnregisterGlobalCallbacks()
{
    AnalyticsCoreStats::UnregisterGlobalCallbacks();
    // Runs from DestroyLudexAnalytics and again from the destructor; the flag turns the second
    // call into a no-op.
    if (!m_AnalyticsSectionRegistered)
        return;
    m_AnalyticsSectionRegistered = false;
    std::lock_guard<std::mutex> lock(m_ConfigStore->GetLock());
    m_ConfigStore->GetSectionList("analytics").Unregister(&AnalyticsSectionRead, this);
}

void LudexAnalytics::Initialize()
{
    LudexConnectSettings* settings = GetLudexConnectSettingsPtr();
    // Set before the base class initializes; without connect settings it is false.
    m_InitializeOnStartup = settings != nullptr && settings->m_LudexAnalyticsSettings.m_InitializeOnStartup;
    UpdateAnalyticsService();
    AnalyticsCoreStats::Initialize();
}

void CreateLudexAnalytics()
{
    if (s_LudexAnalytics != nullptr)
        return;
    s_LudexAnalytics = LUDEX_NEW(LudexAnalytics, kMemDefault)();
    // Follows the assignment above, because the per-frame callback finds the object through that
    // pointer.
    s_LudexAnalytics->RegisterGlobalCallbacks();
}

void DestroyLudexAnalytics()
{
    if (s_LudexAnalytics == nullptr)
        return;
    LudexAnalytics* analytics = s_LudexAnalytics;
    // Taken off while the object is still whole, so neither the player loop nor a session notice
    // can call it during deletion.
    analytics->UnregisterGlobalCallbacks();
    LUDEX_DELETE(analytics, kMemDefault);
    // Lets a later CreateLudexAnalytics build a new instance.
    s_LudexAnalytics = nullptr;
}

LudexAnalytics* GetLudexAnalyticsPtr()
{
    return s_LudexAnalytics;
}

LudexAnalytics* GetLudexAnalyticsInstance()
{
    return s_LudexAnalytics;
}

LudexEngine::Analytics::ContinuousEvent::Manager* GetContinuousEventManager()
{
    // The manager is reached through the service, so ask for it again rather than keeping the
    // pointer past DestroyLudexAnalytics.
    return s_LudexAnalytics != nullptr ? &s_LudexAnalytics->GetContinuousEventManager() : nullptr;
}
