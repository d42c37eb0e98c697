// The analytics service's spine (BaseLudexAnalytics): the state machine, the configuration road
// (read, request and apply as cloud and main-thread jobs), the event records with their common
// block and hourly limits, the pending records and the persistent values.
#include "Modules/Analytics/CoreStats/LudexAnalytics.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>

#include "Modules/Analytics/CoreStats/AnalyticsSessionService.h"
#include "Modules/Analytics/CoreStats/RemoteSettingsSubscription.h"
#include "Modules/Analytics/LudexConnectSettings.h"
#include "PlatformDependent/iPhoneFiles/PlayerPrefs.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/DataPaths.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/SceneManager/BuildSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/LudexGUID.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    // Holds the persistent values as text when there is no persistent data folder for a "values"
    // file.
    const char* const kValuesPref = "ludex.analytics_values";

    bool IsDebugBuild()
    {
        BuildSettings* build = GetBuildSettings();
        return build != nullptr && build->isDebugBuild;
    }

    // Jobs reach the service through the singleton, so one that outlives it does nothing.
    void ConfigRequestJob(void*)
    {
        if (LudexAnalytics* analytics = GetLudexAnalyticsPtr())
        {
            // Comes first because RunConfigRequest takes its address from m_Config, which may name
            // a new endpoint in the section just read.
            analytics->TakeReadConfig();
            analytics->RunConfigRequest();
        }
    }

    void ApplyConfigJob(void*)
    {
        if (LudexAnalytics* analytics = GetLudexAnalyticsPtr())
        {
            analytics->TakeReadConfig();
            analytics->ApplyConfig();
        }
    }

    void ConnectSectionRead(void* service, const char* name, JSONRead& reader, bool, bool present)
    {
        // A document without the section leaves the configuration read last as it is.
        if (present)
            static_cast<BaseLudexAnalytics*>(service)->OnConnectConfig(name, reader);
    }

    // The configuration request as the cloud job posts it.
    struct ConfigRequestRecord
    {
        // Borrowed: the record does not keep the service alive, so the job has to run while the
        // service still exists.
        BaseLudexAnalytics* service;
        core::string url;
        core::string body;
    };

    void PostConfigRequestJob(void* userData)
    {
        ConfigRequestRecord* record = static_cast<ConfigRequestRecord*>(userData);
        record->service->PostConfigRequest(record->url, record->body);
        // The job owns its record and frees it here, so a scheduled record must run exactly once.
        LUDEX_DELETE(record, kMemCloudService);
    }

    // Without the job system's queue (a player without jobs, tests) the per-frame update runs them.
    // The cloud job worker schedules them too.
    typedef std::pair<void (*)(void*), void*> DeferredJob;
    std::mutex s_DeferredJobsLock;
    std::vector<DeferredJob> s_DeferredJobs;

    void ScheduleOnMainThread(void (*job)(void*), void* data = nullptr)
    {
        if (BackgroundJobQueue* queue = GetBackgroundJobQueue())
        {
            queue->ScheduleMainThreadJob(job, data);
            return;
        }
        std::lock_guard<std::mutex> lock(s_DeferredJobsLock);
        s_DeferredJobs.emplace_back(job, data);
    }

    // Runs every deferred job, including those scheduled meanwhile.
    void RunDeferredJobs()
    {
        std::vector<DeferredJob> jobs;
        for (;;)
        {
            {
                std::lock_guard<std::mutex> lock(s_DeferredJobsLock);
                // Swapping under the lock and running outside it lets a job call
                // ScheduleOnMainThread, which takes the same non-recursive mutex. Jobs added that
                // way are picked up by the next round, and the loop ends when a round finds none.
                jobs.swap(s_DeferredJobs);
            }
            if (jobs.empty())
                return;
            for (const DeferredJob& job : jobs)
                job.first(job.second);
            // The next swap makes this vector the shared list, so finished jobs left in it would
            // run again.
            jobs.clear();
        }
    }

    void PrefsUpdated(RemoteSettingsSubscription& subscription)
    {
        RemoteSettingsSubscription::RaiseUpdated(subscription.WasUpdatedFromServer());
    }

    // Shared by the request header and the session text, so both carry the same members. The
    // optional ones are left out when zero, false or empty instead of being written with that
    // value.
    void WriteCommonMembers(JSONWrite& w, const AnalyticsCommonHeader& h)
    {
        w.Transfer(h.appid, "appid");
        w.Transfer(h.userid, "userid");
        w.Transfer(h.sessionid, "sessionid");
        w.Transfer(h.platform, "platform");
        w.Transfer(h.platformid, "platformid");
        w.Transfer(h.sdkVersion, "sdk_ver");
        if (h.sessionCount != 0)
            w.Transfer(h.sessionCount, "session_count");
        if (h.debugDevice)
            w.Transfer(true, "debug_device");
        if (!h.localprojectid.empty())
            w.Transfer(h.localprojectid, "localprojectid");
        if (!h.buildGuid.empty())
            w.Transfer(h.buildGuid, "build_guid");
        if (!h.deviceid.empty())
            w.Transfer(h.deviceid, "deviceid");
        if (h.serviceDisabled)
            w.Transfer(true, "service_disabled");
    }

    uint64_t MicrosecondsSinceStart()
    {
        return uint64_t(GetAnalyticsTimeSinceStartup() * 1000000.0);
    }
}

core::string AnalyticsEngineVersion()
{
    BuildSettings* build = GetBuildSettings();
    return build != nullptr ? build->GetVersion() : core::string();
}

// Reads the wall clock once and then advances it by the engine clock, so a change of the device's
// time does not make event times jump. If the first use was at engine time 2.0 s and wall time
// 1000000, a call at 3.5 s gives 1001500.
uint64_t EpochMilliseconds()
{
    static const double s_EngineAtFirstUse = GetAnalyticsTimeSinceStartup();
    static const uint64_t s_WallAtFirstUse = uint64_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
    // A test clock may run behind its first reading: never before the first wall time.
    const double elapsed = (GetAnalyticsTimeSinceStartup() - s_EngineAtFirstUse) * 1000.0;
    return s_WallAtFirstUse + (elapsed > 0.0 ? uint64_t(elapsed) : 0);
}

// Gives UTC minus local time, so zones ahead of UTC are negative: one hour ahead gives -3600000.
int32_t LocalTimeOffsetMilliseconds()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc = {};
    std::tm local = {};
    gmtime_r(&now, &utc);
    localtime_r(&now, &local);
    // Both read as local time: the UTC fields with the zone's rules deciding daylight saving.
    utc.tm_isdst = -1;
    const std::time_t utcAsLocal = std::mktime(&utc);
    const std::time_t localAsLocal = std::mktime(&local);
    return int32_t(double(utcAsLocal - localAsLocal) * 1000.0);
}

BaseLudexAnalytics::BaseLudexAnalytics()
    : m_ConfigStore(RemoteConfigStore::Create())
    , m_Prefs(RemoteSettingsSubscription::Create("prefs", &PrefsUpdated, false, [](void (*job)(void*), void* data) {
        // Sends the subscription's jobs the same way as the service's own, so they also run where
        // there is no job queue.
        ScheduleOnMainThread(job, data);
    }))
{
    m_Prefs->Attach(m_ConfigStore);
}

BaseLudexAnalytics::~BaseLudexAnalytics()
{
    // Whatever the continuous events still emit lands in the pending list, discarded with it.
    m_ContinuousEvents.Shutdown();
    DiscardPending();
    // The subscription is attached to the store, so it goes before the store is released.
    RemoteSettingsSubscription::Destroy(m_Prefs);
    {
        std::lock_guard<std::mutex> lock(m_ConfigStore->GetLock());
        // The section list holds a raw pointer to this object, which must be gone before the
        // object is.
        m_ConfigStore->GetSectionList("connect").Unregister(&ConnectSectionRead, this);
    }
    m_ConfigStore->Release();
}

// Parses into m_ReadConfig under its own lock and leaves m_Config alone until TakeReadConfig
// copies it over, so code using m_Config never sees a half-read section. The continuous events get
// their limits directly, after the lock is released.
void BaseLudexAnalytics::OnConnectConfig(const char* name, JSONRead& reader)
{
    using namespace LudexEngine::Analytics::ContinuousEvent;
    std::map<core::string, ContinuousLimitConfig, KeyOrder> continuous;
    {
        std::lock_guard<std::mutex> lock(m_ReadConfigLock);
        m_ReadConfig.Read(name, reader);
        m_ReadConfigPending = true;
        for (const auto& entry : m_ReadConfig.limits)
        {
            // Only the two flags are carried over; the hourly and size limits stay with
            // CheckEventType, which looks them up in m_Config.
            ContinuousLimitConfig& limits = continuous[core::string(entry.first.c_str(), entry.first.size())];
            limits.enabled = entry.second.enabled;
            limits.continuous = entry.second.continuous;
        }
    }
    // The events the section configures, with their collectors.
    m_ContinuousEvents.ApplyConfig(continuous);
}

// Does nothing when no section has been read since the last call. If several were read, one copy
// takes over the accumulated result. OnReadConfigTaken runs after the lock is released, so it may
// take the lock itself.
void BaseLudexAnalytics::TakeReadConfig()
{
    {
        std::lock_guard<std::mutex> lock(m_ReadConfigLock);
        if (!m_ReadConfigPending)
            return;
        m_Config = m_ReadConfig;
        m_ReadConfigPending = false;
    }
    OnReadConfigTaken();
}

void BaseLudexAnalytics::StoreState(int32_t state)
{
    int32_t current = m_State.load();
    // A failed exchange reloads current, so the loop ends with the new state stored whatever the
    // old one was.
    while (!m_State.compare_exchange_weak(current, state))
    {
    }
}

// Maps a requested state to the one to enter now, or to -1 when the request is refused. Starting
// takes two steps: Started asked of Initialized gives Prepared, which loads the configuration, and
// ApplyConfig then asks for Started again.
int32_t BaseLudexAnalytics::ResolveTransition(int32_t target) const
{
    const int32_t current = m_State.load();
    if (current == target)
        return -1;
    switch (current)
    {
        case kAnalyticsNone:
        // A service that was never initialised or was stopped has to pass through Initialized
        // first; a request for Started is refused here.
        case kAnalyticsStopped: return target == kAnalyticsInitialized ? target : -1;
        case kAnalyticsInitialized:
            if (target == kAnalyticsStarted)
                return kAnalyticsPrepared;
            return target == kAnalyticsPaused ? -1 : target;
        case kAnalyticsPrepared:
            if (target == kAnalyticsStarted)
                return m_EnabledByConfig ? kAnalyticsStarted : kAnalyticsPaused;
            return target;
        case kAnalyticsPaused:
            // Goes straight back to Started only when the configuration has been applied and the
            // session is the same; otherwise the configuration is loaded again.
            if (target == kAnalyticsStarted)
                return (!m_ConfigApplied || m_SessionChanged) ? kAnalyticsPrepared : kAnalyticsStarted;
            return target;
        default: return target;
    }
}

void BaseLudexAnalytics::RequestState(int32_t target)
{
    // A request made from inside a transition is dropped, not queued, so the handlers below cannot
    // start another state change halfway through.
    if (m_InTransition)
        return;
    m_InTransition = true;
    switch (ResolveTransition(target))
    {
        case kAnalyticsInitialized: Initialize(); break;
        case kAnalyticsPrepared: RequestConfig(); break;
        case kAnalyticsStarted: Start(); break;
        case kAnalyticsPaused: Pause(); break;
        case kAnalyticsStopped: Stop(); break;
        default: break;
    }
    m_InTransition = false;
}

// Returns false and changes nothing when the service was never initialised, its dispatcher is not
// running, or a transition is under way.
bool BaseLudexAnalytics::Shutdown()
{
    if (m_State.load() == kAnalyticsNone || !m_Dispatcher.IsInitialized() || m_InTransition)
        return false;
    // The periods gathered so far go out before the queue stops.
    m_ContinuousEvents.Shutdown();
    RequestState(kAnalyticsStopped);
    {
        // A stopped service reads no more "connect" sections; the next initialisation registers again.
        std::lock_guard<std::mutex> lock(m_ConfigStore->GetLock());
        m_ConfigStore->GetSectionList("connect").Unregister(&ConnectSectionRead, this);
    }
    // Comes last because Stop still queues "appStop" and flushes through the dispatcher.
    m_Dispatcher.Shutdown();
    return true;
}

// Notes the outcome of the request and has the "config" file read again, even after a failure.
// Status 0 means that no response came. A callback arriving after the stop is ignored.
void BaseLudexAnalytics::OnConfigDownloaded(const char*, const core::string& etag, bool, int32_t httpStatus)
{
    if (m_State.load() == kAnalyticsStopped)
        return;
    if (!etag.empty() && m_PersistentValues != nullptr)
    {
        // The etag is only kept in memory here; the next SavePersistentValues writes it out.
        std::lock_guard<std::mutex> lock(m_ValuesLock);
        m_PersistentValues->configEtag = etag;
    }
    m_HasResponse = httpStatus != 0;
    m_LastResponseCode = httpStatus;
    m_Dispatcher.ReadFileAsync("config");
}

// Runs twice on the way to a start: the first load schedules the request, and the load after the
// download schedules ApplyConfig. Once the configuration is applied, a further load only updates
// the store.
void BaseLudexAnalytics::OnConfigLoaded(const char*, const core::string& text, bool readOk)
{
    if (m_State.load() == kAnalyticsStopped)
        return;
    // Goes before the scheduling below, so that a section read from the document is waiting when
    // the job calls TakeReadConfig.
    m_ConfigStore->UpdateDocument(text, m_HasResponse, readOk, m_LastResponseCode);
    if (!m_ValuesLoaded)
    {
        m_ValuesLoaded = true;
        LoadPersistentValues();
    }
    if (!m_ConfigLoadedOnce.exchange(true))
    {
        ScheduleOnMainThread(&ConfigRequestJob);
    }
    else if (!m_ConfigApplied)
    {
        ScheduleOnMainThread(&ApplyConfigJob);
    }
}

int BaseLudexAnalytics::OnStatsRequested()
{
    AnalyticsEvent event("dispatcherStats", 5);
    m_Dispatcher.WriteStats(event.params);
    // Flag 1 lets the record into the queue even when the service is not in the Started state.
    return SendEventDefault(event, 1);
}

// Turns an event into a record and passes it to QueueRecord. With prefix "p", name "appPause" and
// version 1 the text is {"type":"p.appPause.v1","msg":{...}}; with version 0 it is
// {"type":"appPause",...}, the members standing beside the type.
int BaseLudexAnalytics::SendEvent(BaseAnalyticsEvent& event, const char* prefix, uint32_t version, uint32_t flags,
    bool skipChecks)
{
    if (prefix == nullptr || *prefix == '\0')
        prefix = m_DefaultPrefix;
    if (!skipChecks && CheckEventType(FormatString("%s.%s.v%u", prefix, event.name.c_str(), version), true) != 0)
        return 1;
    DispatchEventData* record = DispatchEventData::Create();
    if (record == nullptr)
        return 0;
    // The time is taken when the event is sent and written into the text at once, so a record that
    // waits in the pending list keeps its original time.
    event.ts = EpochMilliseconds();
    event.tSinceStart = MicrosecondsSinceStart();
    JSONWrite writer;
    if (version != 0)
    {
        record->typeName = FormatString("%s.%s.v%u", prefix, event.name.c_str(), version);
        writer.Transfer(record->typeName, "type");
        writer.BeginNamedObject("msg");
    }
    else
    {
        record->typeName = event.name;
        writer.Transfer(record->typeName, "type");
    }
    event.Write(writer);
    if (version != 0)
        writer.EndNamedObject();
    writer.OutputToString(record->json, false);
    // The event's priority becomes the record's own flags, which QueueRecord tests for
    // kFlagAcceptWhileStopped. They are separate from the flags argument, whose bit 0 allows
    // queueing outside Started.
    record->flags = uint32_t(event.priority);
    record->format = version == 0 ? 0 : 2;
    return QueueRecord(record, flags);
}

int BaseLudexAnalytics::SendEventDefault(BaseAnalyticsEvent& event, uint32_t flags)
{
    return SendEvent(event, m_DefaultPrefix, m_DefaultEventVersion, flags, false);
}

// Takes over the caller's reference to the record: it is released when the service is disabled or
// the queue accepts the record, and otherwise passes to the pending list. The caller must not
// touch the record afterwards. A result of 1 means queued or pending, 0 means dropped.
int BaseLudexAnalytics::QueueRecord(DispatchEventData* record, uint32_t flags)
{
    if (!m_EnabledByConfig || !IsEnabled())
    {
        record->Release();
        return 0;
    }
    const bool dispatcherReady = m_Dispatcher.IsInitialized() ||
        (record->flags & DispatchEventData::kFlagAcceptWhileStopped) != 0;
    // A record the queue refuses (not running yet) waits in the pending list instead of being lost.
    if (dispatcherReady && ((flags & 1) != 0 || m_State.load() == kAnalyticsStarted) && m_Dispatcher.QueueEvent(record))
    {
        record->Release();
        return 1;
    }
    std::lock_guard<std::mutex> lock(m_PendingLock);
    m_PendingEvents.push_back(record);
    return 1;
}

size_t BaseLudexAnalytics::GetPendingCount()
{
    std::lock_guard<std::mutex> lock(m_PendingLock);
    return m_PendingEvents.size();
}

void BaseLudexAnalytics::HandPendingToDispatcher()
{
    std::lock_guard<std::mutex> lock(m_PendingLock);
    for (DispatchEventData* record : m_PendingEvents)
    {
        // The result is not looked at and the reference is given up either way, so the queue has
        // to be accepting records when this is called.
        m_Dispatcher.QueueEvent(record);
        record->Release();
    }
    m_PendingEvents.clear();
}

void BaseLudexAnalytics::DiscardPending()
{
    std::lock_guard<std::mutex> lock(m_PendingLock);
    for (DispatchEventData* record : m_PendingEvents)
        record->Release();
    m_PendingEvents.clear();
}

// Wraps the common members in one object named by commonName and adds the time since start, so the
// text differs from call to call.
void BaseLudexAnalytics::BuildCommonHeader(core::string& out) const
{
    JSONWrite writer;
    writer.BeginNamedObject(m_DispatchConfig.commonName.c_str());
    WriteCommonMembers(writer, m_CommonHeader);
    const uint64_t sinceStart = MicrosecondsSinceStart();
    if (sinceStart != 0)
        writer.Transfer(sinceStart, "t_since_start");
    writer.EndNamedObject();
    writer.OutputToString(out, false);
}

// Has no time in it, so the text stays the same as long as the header's values do. Start passes it
// to the queue as the session's identity.
core::string BaseLudexAnalytics::BuildCommonBlockText() const
{
    JSONWrite writer;
    WriteCommonMembers(writer, m_CommonHeader);
    core::string text;
    writer.OutputToString(text, false);
    return text;
}

// Copies what the service needs from the settings and asks for the Initialized state. Without
// settings, outside an interactive session (unless in test mode), or with either address empty, it
// returns false and leaves the members untouched.
bool BaseLudexAnalytics::ReadProjectSettings()
{
    LudexConnectSettings* settings = GetLudexConnectSettingsPtr();
    if (settings == nullptr)
        return false;
    int32_t initMode = 0;
    if (settings->m_TestMode)
        initMode = settings->m_TestInitMode;
    else if (!IsInteractiveSession())
        return false;
    if (settings->m_ConfigUrl.empty() || settings->m_EventUrl.empty())
        return false;
    m_ConfigUrl = settings->m_ConfigUrl;
    // The old address wins for m_EventUrl when it is set, while m_EventUrlNew gets the current
    // address in either case.
    m_EventUrl = settings->m_EventOldUrl.empty() ? settings->m_EventUrl : settings->m_EventOldUrl;
    m_EventUrlNew = settings->m_EventUrl;
    m_TestInitMode = (initMode >= 0 && initMode <= 2) ? initMode : 0;
    PlayerSettings* player = GetPlayerSettingsPtr();
    m_SavedProjectId = player != nullptr ? player->cloudProjectId : core::string();
    m_LocalProjectId = player != nullptr ? GUIDToString(player->productGUID) : core::string();
    // A project without a cloud id is still told apart by its product GUID, written as "local."
    // and the GUID.
    m_AppId = m_SavedProjectId.empty() ? core::string("local.") + m_LocalProjectId : m_SavedProjectId;
    // Comes after the members are filled, because Initialize copies the ids into the common
    // header.
    RequestState(kAnalyticsInitialized);
    return true;
}

void BaseLudexAnalytics::Initialize()
{
    StoreState(kAnalyticsInitialized);
    m_ConfigApplied = false;
    m_CommonHeader.appid = m_AppId;
    m_CommonHeader.sdkVersion = core::string("u") + AnalyticsEngineVersion();
    m_CommonHeader.platform = "iPhonePlayer";
    m_CommonHeader.platformid = 8;
    m_CommonHeader.localprojectid = m_LocalProjectId;
    m_CommonHeader.debugDevice = IsDebugBuild();
    if (AnalyticsSessionService* sessions = GetAnalyticsSessionService())
        m_CommonHeader.userid = sessions->GetUserId();
    m_CommonHeader.serviceDisabled = !IsEnabled();
    const core::string dataPath = GetPersistentDataPath();
    // Decides for both loading and saving whether the persistent values live in a file or in the
    // preferences.
    m_CanStore = !dataPath.empty();
    if (!m_Dispatcher.IsInitialized())
    {
        SetDispatcherServiceType();
        std::lock_guard<std::mutex> lock(m_ConfigStore->GetLock());
        RemoteConfigStore::SectionList& connect = m_ConfigStore->GetSectionList("connect");
        // Removing the callback before adding it keeps a single entry even if it was still
        // registered; two would read each section twice.
        connect.Unregister(&ConnectSectionRead, this);
        connect.Register(&ConnectSectionRead, this);
    }
    m_Dispatcher.Initialize(m_AppId, m_TestInitMode, dataPath);
    m_Dispatcher.SetListener(this);
    m_ContinuousEvents.Initialize();
}

void BaseLudexAnalytics::RequestConfig()
{
    const int32_t previous = m_State.load();
    StoreState(kAnalyticsPrepared);
    // Pausing does not cancel a configuration load, so one that is still under way is left to
    // finish and only the state goes back to Prepared.
    if (previous == kAnalyticsPaused && !m_ConfigApplied)
        return;
    m_ConfigApplied = false;
    // Makes the next OnConfigLoaded count as the first again, so a new request is sent before the
    // configuration is applied.
    m_ConfigLoadedOnce = false;
    m_HasResponse = false;
    m_LastResponseCode = -1;
    m_ConfigStore->ClearHash();
    m_Dispatcher.ReadFileAsync("config");
}

void BaseLudexAnalytics::RunConfigRequest()
{
    // With start-up initialisation off, nothing is sent until a request body exists from
    // elsewhere.
    if (!m_InitializeOnStartup && m_ConfigRequestBody.empty())
        return;
    m_ConfigStore->InvokeBeforeFetch();
    core::string body;
    BuildCommonHeader(body);
    if (!body.empty())
        body += "\n";
    m_ConfigRequestBody = body;
    // A job given to a stopped scheduler never runs: its record would be lost with it.
    if (!m_Dispatcher.IsInitialized())
        return;
    ConfigRequestRecord* record = LUDEX_NEW(ConfigRequestRecord, kMemCloudService)();
    record->service = this;
    // An address from the configuration itself replaces the one from the project settings.
    record->url = m_Config.configEndPoint.empty() ? m_ConfigUrl : m_Config.configEndPoint;
    record->body = body;
    m_Dispatcher.GetJobScheduler().ScheduleJob(&PostConfigRequestJob, record);
}

void BaseLudexAnalytics::PostConfigRequest(const core::string& url, const core::string& body)
{
    // Queued jobs still run while the worker stops: once shutdown began nothing is sent.
    if (!m_Dispatcher.IsInitialized())
        return;
    const std::vector<DispatchHeader> headers = {
        {core::string("Accept"), core::string("*/*")},
        {core::string("Content-Type"), core::string("application/json")},
    };
    // Clears the last outcome, so an old response is not taken for this request's while it is on
    // its way.
    m_LastResponseCode = -1;
    m_HasResponse = false;
    m_Dispatcher.PostConfig("config", url, body, headers);
}

// Puts m_Config into effect and, if the service is waiting in Prepared, moves it on. When the
// service was paused meanwhile it stays paused, and the next request for Started can go straight
// through because m_ConfigApplied is set.
void BaseLudexAnalytics::ApplyConfig()
{
    // Set before the RequestState below, which reads it to choose between Started and Paused.
    m_EnabledByConfig = m_Config.enabled;
    if (!m_EnabledByConfig)
        DiscardPending();
    // A negative version leaves the current default in place, while 0 is valid and selects the
    // flat event form.
    if (m_Config.protocolVersion >= 0)
        m_DefaultEventVersion = uint32_t(m_Config.protocolVersion);
    m_RunningIntervalIndex = 0;
    m_RunningInterval = m_Config.appRunningTimeoutSeconds.empty() ? 3600 : m_Config.appRunningTimeoutSeconds[0];
    m_ConfigApplied = true;
    if (m_State.load() == kAnalyticsPrepared)
        RequestState(kAnalyticsStarted);
}

void BaseLudexAnalytics::Start()
{
    StoreState(kAnalyticsStarted);
    const core::string session = BuildCommonBlockText();
    if (m_SessionChanged)
    {
        m_Dispatcher.ResetRetryWait();
        // Set before StartQueue so that the queue starts under the new session.
        m_Dispatcher.SetSessionId(session);
    }
    // Negative limits become 0; cast directly, -1 would turn into 4294967295.
    m_Dispatcher.StartQueue(session, uint32_t(std::max(m_Config.maxNumInQueue, 0)),
        uint32_t(std::max(m_Config.maxTimeoutSeconds, 0)));
    m_DispatchConfig.format = 1;
    m_DispatchConfig.maxKbytesInGroup = m_Config.maxKbytesInGroup;
    m_DispatchConfig.maxNumInGroup = m_Config.maxNumInGroup;
    m_DispatchConfig.archivedSessionExpirySeconds = m_Config.archivedSessionExpirySeconds;
    m_DispatchConfig.maxContinuousRequest = m_Config.maxContinuousRequest;
    m_DispatchConfig.maxContinuousRequestTimeoutSeconds = m_Config.maxContinuousRequestTimeoutSeconds;
    // Endpoints from the configuration take precedence, and the project's addresses fill in for
    // empty ones.
    m_DispatchConfig.eventsUrl = m_Config.eventsEndPoint.empty() ? m_EventUrl : m_Config.eventsEndPoint;
    m_DispatchConfig.eventsUrlNew = m_Config.eventsNewEndPoint.empty() ? m_EventUrlNew : m_Config.eventsNewEndPoint;
    m_DispatchConfig.retryIntervals = m_Config.dispatchRetrySeconds;
    std::vector<DispatchHeader> extra;
    if (IsDebugBuild())
        extra.push_back({core::string("debug_device"), core::string("true")});
    m_Dispatcher.StartDispatcher(m_DispatchConfig, extra);
    m_ContinuousEvents.Start();
}

void BaseLudexAnalytics::SaveState()
{
    // Before a configuration is applied no "appRunning" is sent, but the values are saved all the
    // same.
    if (m_ConfigApplied)
    {
        AnalyticsEvent running("appRunning", 0);
        SendRunningEvent(running);
    }
    SavePersistentValues();
}

void BaseLudexAnalytics::SendRunningEvent(AnalyticsEvent& event)
{
    event.params.Transfer(LocalTimeOffsetMilliseconds(), "local_time_offset");
    SendEventDefault(event, 0);
}

void BaseLudexAnalytics::Pause()
{
    if (m_ConfigApplied)
    {
        AnalyticsEvent pause("appPause", 1);
        SendEventDefault(pause, 1);
    }
    m_ContinuousEvents.Pause();
    SaveState();
    // Must follow SaveState: its "appRunning" is sent with flags 0, and QueueRecord queues such
    // records only while the state is Started. Stored earlier, the event would end up in the
    // pending list.
    StoreState(kAnalyticsPaused);
    m_Dispatcher.FlushQueue();
    m_Dispatcher.PauseQueue();
}

void BaseLudexAnalytics::Stop()
{
    // From Paused there is nothing to do here, because Pause has already saved the state.
    if (m_State.load() == kAnalyticsStarted)
        SaveState();
    AnalyticsEvent stop("appStop", 1);
    SendEventDefault(stop, 1);
    m_Dispatcher.FlushQueue();
    // Follows the flush so that "appStop" is queued and sent on while the queue still runs.
    StoreState(kAnalyticsStopped);
    m_Dispatcher.StopQueue();
    m_Dispatcher.StopDispatcher();
}

void BaseLudexAnalytics::LoadPersistentValues()
{
    if (m_PersistentValues == nullptr)
        return;
    core::string text;
    // Reads only the place m_CanStore selects. A missing or empty preference counts as not read,
    // which leaves the current values as they are.
    const bool read = m_CanStore
        ? m_Dispatcher.ReadFile("values", text)
        : !(text = PlayerPrefs::GetString(kValuesPref, core::string())).empty();
    if (!read)
        return;
    std::lock_guard<std::mutex> lock(m_ValuesLock);
    LudexEngine::Analytics::LoadPersistentValuesFromText(*m_PersistentValues, text);
}

void BaseLudexAnalytics::SavePersistentValues()
{
    if (m_PersistentValues == nullptr)
        return;
    core::string text;
    {
        std::lock_guard<std::mutex> lock(m_ValuesLock);
        // Only the conversion to text happens under the lock; the slower write follows outside it.
        LudexEngine::Analytics::SavePersistentValuesToText(*m_PersistentValues, text);
    }
    if (m_CanStore && m_Dispatcher.WriteFile("values", text))
        return;
    // A failed file write is not diverted to the preferences, where LoadPersistentValues would not
    // look while m_CanStore is set.
    if (!m_CanStore)
        PlayerPrefs::SetString(kValuesPref, text);
}

void BaseLudexAnalytics::Update()
{
    // Comes before the state check because a deferred job may be the very one that applies the
    // configuration and starts the service.
    RunDeferredJobs();
    m_Dispatcher.Update();
    if (!m_RunningTimerEnabled || m_State.load() != kAnalyticsStarted)
        return;
    const double now = GetAnalyticsTimeSinceStartup();
    // Zero stands for "not marked yet". The mark holds whole seconds, so it stays unset until the
    // clock reaches 1 s.
    if (m_RunningMark == 0)
    {
        m_RunningMark = uint32_t(now);
    }
    else if (uint32_t(now - double(m_RunningMark)) >= uint32_t(m_RunningInterval))
    {
        const std::vector<int32_t>& list = m_Config.appRunningTimeoutSeconds;
        // Steps through the list and then stays on its last entry: with {60, 300} the first event
        // comes after 60 s and the later ones 300 s apart. An empty list gives 3600.
        if (m_RunningIntervalIndex + 1 < list.size())
            m_RunningInterval = list[++m_RunningIntervalIndex];
        else
            m_RunningInterval = list.empty() ? 3600 : list[m_RunningIntervalIndex];
        m_RunningMark = uint32_t(now);
        AnalyticsEvent running("appRunning", 0);
        SendRunningEvent(running);
        m_ContinuousEvents.Update(float(now - m_LastFrameTime));
    }
    else
    {
        m_ContinuousEvents.Update(float(now - m_LastFrameTime));
    }
    m_LastFrameTime = now;
}

// Checks a full type name against its limits and, when it passes, counts one event against the
// hour. The mutex is recursive because CheckHourlyLimit may send a notice through SendEvent, which
// comes back here on the same thread.
int BaseLudexAnalytics::CheckEventType(const core::string& fullName, bool autoRegister)
{
    using LudexEngine::Analytics::LimitEventConfig;
    std::lock_guard<std::recursive_mutex> lock(m_RegisteredLock);
    auto entry = m_RegisteredEvents.find(fullName);
    if (entry == m_RegisteredEvents.end())
    {
        if (!autoRegister)
            return kAnalyticsResultDisabled;
        LimitEventConfig defaults;
        defaults.maxPerHour = 10000;
        defaults.maxItems = 1000;
        entry = m_RegisteredEvents.emplace(fullName, defaults).first;
    }
    auto configured = m_Config.limits.find(std::string(fullName.c_str(), fullName.size()));
    // Limits from the configuration replace the registered ones as a whole; they are not merged
    // field by field.
    const LimitEventConfig limits = configured != m_Config.limits.end() ? configured->second : entry->second;
    AnalyticsRateState& rate = m_RateStates[fullName];
    if (!limits.enabled)
        return kAnalyticsResultDisabled;
    if (fullName.size() > limits.maxNameLength)
        return kAnalyticsResultSizeLimitReached;
    if (!CheckHourlyLimit(limits.maxPerHour, rate, core::string(), false))
        return kAnalyticsResultTooManyRequests;
    return kAnalyticsResultOk;
}

// Limits of exactly 10000 events and 1000 items are accepted, and one more is refused. Registering
// a name again overwrites its limits but not the count already used in the current hour, which is
// kept in m_RateStates.
int BaseLudexAnalytics::RegisterEventType(const char* name, uint32_t maxPerHour, uint32_t maxItems,
    const char* vendorKey, uint32_t version, const char* prefix)
{
    const char* usedPrefix = prefix != nullptr && *prefix != '\0' ? prefix : m_DefaultPrefix;
    const core::string full = FormatString("%s.%s.v%u", usedPrefix, name != nullptr ? name : "", version);
    if (maxItems == 0 || maxPerHour == 0 || vendorKey == nullptr || std::strncmp(vendorKey, "ludex.", 6) != 0)
        return kAnalyticsResultInvalidData;
    if (maxPerHour > 10000)
        return kAnalyticsResultSizeLimitReached;
    if (maxItems > 1000)
        return kAnalyticsResultTooManyItems;
    std::lock_guard<std::recursive_mutex> lock(m_RegisteredLock);
    LudexEngine::Analytics::LimitEventConfig& entry = m_RegisteredEvents[full];
    entry.maxPerHour = maxPerHour;
    entry.maxItems = maxItems;
    return kAnalyticsResultOk;
}

// Counts events in a window that opens with the first event after the last one ran out. With a
// limit of 3, the fourth event is refused and sends the "reached" notice, and the fifth is refused
// silently. The first event after the hour reports 2 dropped, is let through and sets the count to
// 1.
bool BaseLudexAnalytics::CheckHourlyLimit(uint32_t maxPerHour, AnalyticsRateState& rate, const core::string& name,
    bool isCustom)
{
    constexpr uint64_t kHourMs = 3600000;
    const uint64_t now = EngineTimeMilliseconds();
    const uint64_t elapsed = now - rate.windowStart;
    if (elapsed < kHourMs)
    {
        // The sum is made in 64 bits, since in 32 bits a count of 4294967295 plus one would wrap
        // to 0 and pass the check.
        if (uint64_t(uint32_t(rate.count)) + 1 > maxPerHour)
        {
            if (rate.overflow == 0)
            {
                LudexEngine::Analytics::EventLimitReachedEvent reached(maxPerHour, elapsed, kHourMs - elapsed, name,
                    isCustom);
                SendEvent(reached, m_DefaultPrefix, m_DefaultEventVersion, 0, false);
            }
            ++rate.overflow;
            return false;
        }
        ++rate.count;
        return true;
    }
    // No timer ends the window, so the "resumed" notice waits for the next event of this type.
    if (rate.overflow != 0)
    {
        LudexEngine::Analytics::EventLimitResumedEvent resumed(uint32_t(rate.overflow), name, isCustom);
        SendEvent(resumed, m_DefaultPrefix, m_DefaultEventVersion, 0, false);
        rate.overflow = 0;
    }
    rate.windowStart = now;
    rate.count = 1;
    return true;
}

// A type that was not registered is reported as disabled instead of being added with default
// limits. A successful check also uses up one event of the hour.
int BaseLudexAnalytics::CheckContinuousEventType(const core::string& typeName)
{
    return CheckEventType(typeName, false);
}

void BaseLudexAnalytics::RegisterContinuousEventType(const core::string& typeName, bool enabled)
{
    std::lock_guard<std::recursive_mutex> lock(m_RegisteredLock);
    LudexEngine::Analytics::LimitEventConfig& entry = m_RegisteredEvents[typeName];
    entry.enabled = enabled;
    entry.maxPerHour = 10000;
    entry.maxItems = 1000;
}

void BaseLudexAnalytics::SendContinuousEvent(const char* prefix, const core::string& name, uint32_t version,
    bool custom, JSONWrite& params)
{
    // A custom one goes out as a custom event named by the name's middle part, its statistics
    // under "custom_params".
    if (custom)
    {
        UserCustomEvent event(name);
        // Copied, so the caller's writer is left as it was and the event holds its own parameters.
        CopyJSONMembers(event.params, params);
        SendEvent(event, m_DefaultPrefix, m_DefaultEventVersion, 0, true);
        return;
    }
    AnalyticsEvent event(name.c_str(), 0);
    CopyJSONMembers(event.params, params);
    // Without a prefix the version argument is ignored too, and the defaults are used for both.
    // The checks are skipped here because CheckContinuousEventType is the place where these types
    // are checked and counted.
    if (prefix == nullptr)
        SendEvent(event, m_DefaultPrefix, m_DefaultEventVersion, 0, true);
    else
        SendEvent(event, prefix, version, 0, true);
}
