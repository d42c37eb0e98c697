#include "Modules/PerformanceReporting/PerformanceReportingManager.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "Modules/Analytics/Public/AnalyticsModule.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Serialize/JSON/JSONRead.h"
#include "Runtime/Serialize/JSON/JSONWrite.h"

namespace
{
    PerformanceReportingManager* s_Manager = nullptr;
    PerformanceReportingClock s_Clock = nullptr;

    const char* const kFrameTimeEvent = "perf.framDeltaTimeMS.v1";
    const char* const kSceneLoadEvent = "perf.sceneLoadingTime.v1";
    const char* const kRenderingInfoEvent = "perf.renderingInfo.v3";

    uint64_t MicrosecondsNow()
    {
        const double us = GetPerformanceReportingTime() * 1000000.0;
        return us > 0.0 ? uint64_t(us) : 0;
    }

    uint64_t ToUnsigned(float value)
    {
        return value > 0.0f ? uint64_t(value) : 0;
    }

    const char* SceneName(LudexScene* scene)
    {
        return scene != nullptr ? scene->GetName() : "null";
    }

    const char* SceneNameOfHandle(int32_t handle)
    {
        return SceneName(GetRuntimeSceneManager().GetSceneByHandle(handle));
    }

    const char* LoadModeText(int32_t mode)
    {
        static const char* const kModes[] = {"scene_load", "scene_load_additive", "scene_load_first_scene",
            "scene_open_editor", "scene_open_editor_playmode", "scene_open_additive_editor"};
        return mode >= 0 && mode < 6 ? kModes[mode] : "";
    }

    PerformanceReportingManager& Of(void* userData)
    {
        return *static_cast<PerformanceReportingManager*>(userData);
    }

    void StampGfxBeforeInit(void* m)
    {
        Of(m).GetStartupTimes().gfxBeforeInit = MicrosecondsNow();
    }
    void StampGfxInitialized(void* m)
    {
        Of(m).GetStartupTimes().gfxInitialized = MicrosecondsNow();
    }
    void StampGfxDone(void* m)
    {
        Of(m).GetStartupTimes().gfxDone = MicrosecondsNow();
    }
    void StampFirstScene(void* m)
    {
        Of(m).GetStartupTimes().firstScene = MicrosecondsNow();
    }
    void StampSceneInit(void* m, int32_t, AwakeFromLoadQueue&, int32_t)
    {
        Of(m).GetStartupTimes().sceneInit = MicrosecondsNow();
    }
    void FirstSceneReady(void* m, int32_t, AwakeFromLoadQueue&, int32_t)
    {
        Of(m).OnFirstSceneReady();
    }
    void SplashScreenState(void* m, int32_t state)
    {
        Of(m).OnSplashScreenState(state);
    }
    void UpdateServiceEntry(void* m)
    {
        Of(m).UpdateServiceEntry();
    }
    void SessionState(void* m, int32_t state, uint64_t, uint64_t, uint64_t, int32_t)
    {
        Of(m).OnSessionState(state);
    }
    void SceneUnloaded(void* m, int32_t handle)
    {
        Of(m).OnSceneUnloaded(handle);
    }
    void ActiveSceneChanged(void* m, LudexScene* previous, LudexScene* next)
    {
        Of(m).OnActiveSceneChanged(previous, next);
    }
    void ScenesMerged(void* m, LudexScene* merged, LudexScene* target)
    {
        Of(m).OnScenesMerged(merged, target);
    }
    void SceneLoadedAfterAwake(void* m, int32_t handle, AwakeFromLoadQueue&, int32_t mode)
    {
        Of(m).OnSceneLoadedAfterAwake(handle, mode);
    }
    void SceneLoadTiming(void* m, const SceneLoadTimings& timings, const char* name)
    {
        Of(m).OnSceneLoadTiming(timings, name);
    }
    void PerformanceSection(void* m, const char* name, JSONRead& reader, bool, bool present)
    {
        Of(m).OnPerformanceSection(name, reader, present);
    }
    void PerformanceAnalyticsUpdate()
    {
        if (s_Manager != nullptr)
            s_Manager->FrameUpdate();
    }
}

void SetPerformanceReportingClock(PerformanceReportingClock clock)
{
    s_Clock = clock;
}

double GetPerformanceReportingTime()
{
    return s_Clock != nullptr ? s_Clock() : GetTimeSinceStartup();
}

uint64_t FrameDeltaTimeMsCollector()
{
    const ITimeSource& time = GetTimeSource();
    const float ms = time.IsRegistered() ? time.GetDeltaTime() * 1000.0f + 0.5f : 0.0f;
    return ms > 0.0f ? uint64_t(uint32_t(ms)) : 0;
}

uint64_t NativeMemoryUsedCollector()
{
    return GetMemoryManager().GetTotalAllocatedMemory();
}

uint64_t NativeMemoryReservedCollector()
{
    return GetMemoryManager().GetTotalReservedMemory();
}

int64_t ManagedHeapUsedCollector()
{
    return ScriptingApi::GCUsedSize();
}

int64_t ManagedHeapSizeCollector()
{
    return ScriptingApi::GCHeapSize();
}

void FrameStatistics::Init()
{
    totalFrames = 0;
    totalLongFrames = 0;
    windowLength = 1.0f;
    bucketLimits.clear();
    for (int32_t limit = 0; limit <= 60; limit += 5)
        bucketLimits.push_back(limit);
    for (int32_t limit = 70; limit <= 170; limit += 10)
        bucketLimits.push_back(limit);
    bucketLimits.push_back(2147483647);
    bucketCounts.assign(bucketLimits.size(), 0);
    Reset();
}

void FrameStatistics::Reset()
{
    drawCalls = 0.0f;
    batches = 0.0f;
    framesSinceReset = 0;
    longFramesSinceReset = 0;
    timeSinceReset = 0.0f;
    mean = 0.0f;
    min = 3.40282347e38f;
    max = 1.17549435e-38f;
    m2 = 0.0f;
    windowTime = 0.0f;
    windowFrames = 0;
    std::fill(bucketCounts.begin(), bucketCounts.end(), 0);
}

void FrameStatistics::Update(float dt, float frameDrawCalls, float frameBatches, int32_t targetFrameRate)
{
    timeSinceReset += dt;
    drawCalls = drawCalls * 0.9f + frameDrawCalls * 0.100000024f;
    batches = batches * 0.9f + frameBatches * 0.100000024f;
    ++totalFrames;
    ++framesSinceReset;
    if (targetFrameRate >= 1 && dt > 1.0f / float(targetFrameRate))
    {
        ++totalLongFrames;
        ++longFramesSinceReset;
    }
    const float d = dt - mean;
    mean += d / float(framesSinceReset);
    if (min > dt)
        min = dt;
    if (max < dt)
        max = dt;
    m2 += d * (dt - mean);
    const int32_t w = windowFrames;
    windowFrames = w + 1;
    windowTime += dt;
    if (windowTime >= windowLength && !bucketCounts.empty())
    {
        size_t bucket = bucketLimits.size() - 1;
        for (size_t i = 0; i < bucketLimits.size(); ++i)
        {
            if (w < bucketLimits[i])
            {
                bucket = i;
                break;
            }
        }
        ++bucketCounts[bucket];
        windowTime = std::fmod(windowTime, windowLength);
        windowFrames = 0;
    }
}

void FrameStatistics::WriteParameters(JSONWrite& writer, int32_t targetFrameRate) const
{
    writer.Transfer(uint64_t(std::max(targetFrameRate, 0)), "target_frame_rate");
    writer.Transfer(totalFrames, "total_frames");
    writer.Transfer(totalLongFrames, "total_long_frames");
    writer.Transfer(framesSinceReset, "frames_since_reset");
    writer.Transfer(longFramesSinceReset, "long_frames_since_reset");
    writer.Transfer(ToUnsigned(timeSinceReset * 1000.0f), "time_since_reset_dtms");
    writer.Transfer(ToUnsigned(mean * 1000.0f), "mean_dtms");
    writer.Transfer(framesSinceReset > 0 ? ToUnsigned(min * 1000.0f) : uint64_t(0), "min_dtms");
    writer.Transfer(framesSinceReset > 0 ? ToUnsigned(max * 1000.0f) : uint64_t(0), "max_dtms");
    const float variance = framesSinceReset >= 3 ? m2 * 1000.0f / float(framesSinceReset - 1) : m2 * 1000.0f;
    writer.Transfer(ToUnsigned(variance), "variance_dtms");
    writer.Transfer(ToUnsigned(drawCalls), "draw_calls");
    writer.Transfer(ToUnsigned(batches), "batches");
    std::map<std::string, int32_t> buckets;
    char label[16];
    for (size_t i = 0; i < bucketCounts.size(); ++i)
    {
        if (bucketCounts[i] == 0)
            continue;
        snprintf(label, sizeof(label), "%d", bucketLimits[i]);
        buckets.emplace(label, bucketCounts[i]);
    }
    writer.BeginNamedObject("frame_count_by_second");
    for (const auto& bucket : buckets)
        writer.Transfer(bucket.second, bucket.first.c_str());
    writer.EndNamedObject();
}

PerformanceReportingManager::PerformanceReportingManager()
{
    m_State.frameStats.Init();
    m_State.lastTargetFrameRate = GetTargetFrameRate();
}

PerformanceReportingManager::~PerformanceReportingManager()
{
    UnregisterCallbacks();
}

void PerformanceReportingManager::RegisterCallbacks()
{
    if (m_CallbacksRegistered)
        return;
    m_CallbacksRegistered = true;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.beforeGfxDeviceCreated.Register(&StampGfxBeforeInit, this);
    callbacks.didInitializeGraphics.Register(&StampGfxInitialized, this);
    callbacks.didLoadGameManagerAssets.Register(&StampGfxDone, this);
    callbacks.beforeFirstSceneLoad.Register(&StampFirstScene, this);
    callbacks.beforeSceneAwake.Register(&StampSceneInit, this);
    callbacks.afterSceneAwake.Register(&FirstSceneReady, this);
    callbacks.splashScreenStateChanged.Register(&SplashScreenState, this);
    RegisterReportingCallbacks();
}

void PerformanceReportingManager::RegisterReportingCallbacks()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.beforeGfxDeviceCreated.Register(&::UpdateServiceEntry, this);
    callbacks.sessionStateChanged.Register(&SessionState, this);
    callbacks.sceneUnloaded.Register(&SceneUnloaded, this);
    callbacks.activeSceneChanged.Register(&ActiveSceneChanged, this);
    callbacks.scenesMerged.Register(&ScenesMerged, this);
    callbacks.afterSceneAwake.Register(&SceneLoadedAfterAwake, this);
    GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kEarlyUpdatePerformanceAnalyticsUpdate] =
        &PerformanceAnalyticsUpdate;
}

void PerformanceReportingManager::UnregisterCallbacks()
{
    if (!m_CallbacksRegistered)
        return;
    m_CallbacksRegistered = false;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.beforeGfxDeviceCreated.Unregister(&StampGfxBeforeInit, this);
    callbacks.didInitializeGraphics.Unregister(&StampGfxInitialized, this);
    callbacks.didLoadGameManagerAssets.Unregister(&StampGfxDone, this);
    callbacks.beforeFirstSceneLoad.Unregister(&StampFirstScene, this);
    callbacks.beforeSceneAwake.Unregister(&StampSceneInit, this);
    callbacks.afterSceneAwake.Unregister(&FirstSceneReady, this);
    callbacks.splashScreenStateChanged.Unregister(&SplashScreenState, this);
    UnregisterReportingCallbacks();
}

void PerformanceReportingManager::UnregisterReportingCallbacks()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.beforeGfxDeviceCreated.Unregister(&::UpdateServiceEntry, this);
    callbacks.sessionStateChanged.Unregister(&SessionState, this);
    callbacks.sceneUnloaded.Unregister(&SceneUnloaded, this);
    callbacks.activeSceneChanged.Unregister(&ActiveSceneChanged, this);
    callbacks.scenesMerged.Unregister(&ScenesMerged, this);
    callbacks.afterSceneAwake.Unregister(&SceneLoadedAfterAwake, this);
    PlayerLoopSlot& slot = GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kEarlyUpdatePerformanceAnalyticsUpdate];
    if (slot == &PerformanceAnalyticsUpdate)
        slot = nullptr;
    Stop();
}

bool PerformanceReportingManager::IsReportingAllowed()
{
    return GetAnalyticsModule().IsPerformanceReportingEnabled();
}

bool PerformanceReportingManager::IsLive() const
{
    return m_State.started && IsReportingAllowed() && m_State.performanceSectionEnabled;
}

void PerformanceReportingManager::UpdateServiceEntry()
{
    GetAnalyticsModule().SetServiceEnabled("performance", IsReportingAllowed() && m_State.performanceSectionEnabled);
}

void PerformanceReportingManager::Start()
{
    if (m_State.started)
        return;
    UpdateServiceEntry();
    if (!IsReportingAllowed() || !m_State.performanceSectionEnabled)
        return;
    m_State.started = true;
    GlobalCallbacks::Get().sceneLoadTimings.Register(&SceneLoadTiming, this);
    IAnalytics& analytics = GetAnalyticsModule();
    if (!m_State.sectionRegistered)
    {
        m_State.sectionRegistered = true;
        analytics.RegisterConfigSection("performance", &PerformanceSection, this);
    }
    m_State.lastFrameTime = GetPerformanceReportingTime();
    analytics.RegisterContinuousCollector("col_framDeltaTimeMS", &FrameDeltaTimeMsCollector);
    analytics.RegisterContinuousCollector("col_native_memory_used", &NativeMemoryUsedCollector);
    analytics.RegisterContinuousCollector("col_native_memory_reserved", &NativeMemoryReservedCollector);
    analytics.RegisterContinuousCollector("col_managed_memory_used", &ManagedHeapUsedCollector);
    analytics.RegisterContinuousCollector("col_managed_memory_reserved", &ManagedHeapSizeCollector);
    analytics.ConfigureContinuousEvent(kFrameTimeEvent, false, "col_framDeltaTimeMS", 300.0f);
    // 1000 ms, then 1000 / f for 4, 7, 15, 30, 45, 60, 90 and 120 frames per second.
    const uint64_t thresholds[] = {1000, 250, 142, 66, 33, 22, 16, 11, 8};
    analytics.SetContinuousEventThresholds(kFrameTimeEvent, 9, thresholds);
}

void PerformanceReportingManager::Stop()
{
    if (!m_State.started)
        return;
    m_State.started = false;
    GlobalCallbacks::Get().sceneLoadTimings.Unregister(&SceneLoadTiming, this);
    if (m_State.sectionRegistered)
    {
        m_State.sectionRegistered = false;
        GetAnalyticsModule().UnregisterConfigSection("performance", &PerformanceSection, this);
    }
}

void PerformanceReportingManager::OnPerformanceSection(const char* name, JSONRead& reader, bool present)
{
    IAnalytics& analytics = GetAnalyticsModule();
    m_State.sceneLoadEventEnabled = analytics.IsConfiguredEventEnabled(kSceneLoadEvent);
    m_State.renderingInfoEnabled = analytics.IsConfiguredEventEnabled(kRenderingInfoEvent);
    if (!present)
        return;
    bool enabled = m_State.performanceSectionEnabled;
    reader.TransferWith(name, 0, "ConfigValue", false, [&](const JSONValue& node) {
        if (node.IsObject())
            reader.Transfer(enabled, "enabled");
    });
    m_State.performanceSectionEnabled = enabled;
}

void PerformanceReportingManager::FrameUpdate()
{
    if (!IsLive())
        return;
    CheckTargetFrameRate();
    const double now = GetPerformanceReportingTime();
    float frameDrawCalls = 0.0f;
    float frameBatches = 0.0f;
    if (!IsNullRealGfxDevice())
    {
        const FrameStats& stats = GetRealGfxDevice().GetFrameStats();
        frameDrawCalls = float(stats.drawCalls);
        frameBatches = float(stats.batches);
    }
    m_State.frameStats.Update(float(now - m_State.lastFrameTime), frameDrawCalls, frameBatches, GetTargetFrameRate());
    m_State.lastFrameTime = now;
}

void PerformanceReportingManager::CheckTargetFrameRate()
{
    const int32_t rate = GetTargetFrameRate();
    if (!m_State.renderingInfoEnabled || rate == m_State.lastTargetFrameRate)
        return;
    const int32_t previous = m_State.lastTargetFrameRate;
    m_State.lastTargetFrameRate = rate;
    JSONWrite params;
    params.Transfer(core::string("changed_target_frame_rate"), "ctx_name");
    params.Transfer(previous, "ctx_prev_frame_rate");
    SendRenderingInfo(params);
}

void PerformanceReportingManager::SendRenderingInfo(JSONWrite& params)
{
    if (!IsLive())
        return;
    CheckTargetFrameRate();
    m_State.frameStats.WriteParameters(params, GetTargetFrameRate());
    m_State.frameStats.Reset();
    GetAnalyticsModule().SendEventWithPrefix("renderingInfo", 0, params, "perf", 3, false);
}

void PerformanceReportingManager::SendStartupTime()
{
    if (!IsLive())
        return;
    const StartupTimes& t = m_Startup;
    const std::pair<const char*, uint64_t> stamps[] = {{"gfx_before_init", t.gfxBeforeInit},
        {"gfx_initialized", t.gfxInitialized}, {"gfx_done", t.gfxDone}, {"assemblies_done", t.assembliesDone},
        {"domain_done", t.domainDone}, {"first_scene", t.firstScene}, {"scene_init", t.sceneInit},
        {"scene_done", t.sceneDone}, {"splash_begin", t.splashBegin}, {"splash_fading_out", t.splashFadingOut},
        {"splash_done", t.splashDone}};
    JSONWrite params;
    for (const auto& stamp : stamps)
    {
        if (stamp.second != 0)
            params.Transfer(stamp.second, stamp.first);
    }
    GetAnalyticsModule().SendEventWithPrefix("startupTime", 1, params, "perf", 1, true);
}

void PerformanceReportingManager::OnSessionState(int32_t state)
{
    if (state == 1)
        Start();
    else if (state == 0)
        Stop();
}

void PerformanceReportingManager::OnSceneLoadTiming(const SceneLoadTimings& timings, const char* sceneName)
{
    if (!IsLive() || timings.buildIndex < 0 || !m_State.sceneLoadEventEnabled)
        return;
    // The loader reports milliseconds as doubles; the event carries microseconds. Durations are not
    // narrowed to float seconds first: that drops a microsecond on truncation (0.7 s gives 699999).
    auto micro = [](double ms) { return ms > 0.0 ? uint64_t(ms * 1000.0) : uint64_t(0); };
    JSONWrite params;
    params.Transfer(core::string(sceneName != nullptr ? sceneName : ""), "scene_name");
    params.Transfer(timings.buildIndex, "scene_index");
    params.Transfer(micro(timings.performMs), "background_time");
    params.Transfer(micro(timings.integrateMs), "integrate_time");
    params.Transfer(micro(timings.timeSlicedMs), "ts_integrate_time");
    params.Transfer(micro(timings.totalMs), "total_time");
    GetAnalyticsModule().SendEventWithPrefix("sceneLoadingTime", 0, params, "perf", 1, true);
}

void PerformanceReportingManager::OnFirstSceneReady()
{
    if (m_StartupSent)
        return;
    m_StartupSent = true;
    m_Startup.sceneDone = MicrosecondsNow();
    SendStartupTime();
}

void PerformanceReportingManager::OnSplashScreenState(int32_t state)
{
    if (state == 1)
        m_Startup.splashBegin = MicrosecondsNow();
    else if (state == 2)
        m_Startup.splashFadingOut = MicrosecondsNow();
    else if (state == 3)
        m_Startup.splashDone = MicrosecondsNow();
}

void PerformanceReportingManager::OnSceneUnloaded(int32_t handle)
{
    if (!m_State.renderingInfoEnabled)
        return;
    JSONWrite params;
    params.Transfer(core::string("unload_scene"), "ctx_name");
    params.Transfer(core::string(SceneNameOfHandle(handle)), "ctx_scene");
    SendRenderingInfo(params);
}

void PerformanceReportingManager::OnActiveSceneChanged(LudexScene* previous, LudexScene* next)
{
    if (!m_State.renderingInfoEnabled)
        return;
    JSONWrite params;
    params.Transfer(core::string("change_active_scene"), "ctx_name");
    params.Transfer(core::string(SceneName(previous)), "ctx_prev_scene");
    params.Transfer(core::string(SceneName(next)), "ctx_new_scene");
    SendRenderingInfo(params);
}

void PerformanceReportingManager::OnScenesMerged(LudexScene* merged, LudexScene* target)
{
    if (!m_State.renderingInfoEnabled)
        return;
    JSONWrite params;
    params.Transfer(core::string("merge_scenes"), "ctx_name");
    params.Transfer(core::string(SceneName(merged)), "ctx_scene1");
    params.Transfer(core::string(SceneName(target)), "ctx_scene2");
    SendRenderingInfo(params);
}

void PerformanceReportingManager::OnSceneLoadedAfterAwake(int32_t handle, int32_t mode)
{
    if (!m_State.renderingInfoEnabled)
        return;
    JSONWrite params;
    params.Transfer(core::string("scene_loaded_after_awake"), "ctx_name");
    params.Transfer(core::string(SceneNameOfHandle(handle)), "ctx_scene");
    params.Transfer(core::string(LoadModeText(mode)), "ctx_mode");
    SendRenderingInfo(params);
}

void CreatePerformanceReportingManager()
{
    if (s_Manager != nullptr)
        return;
    s_Manager = LUDEX_NEW(PerformanceReportingManager, kMemDefault)();
    s_Manager->RegisterCallbacks();
}

void DestroyPerformanceReportingManager()
{
    if (s_Manager == nullptr)
        return;
    PerformanceReportingManager* manager = s_Manager;
    s_Manager = nullptr;
    manager->UnregisterCallbacks();
    LUDEX_DELETE(manager, kMemDefault);
}

PerformanceReportingManager* GetPerformanceReportingManagerPtr()
{
    return s_Manager;
}
