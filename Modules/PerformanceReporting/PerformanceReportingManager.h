// Performance reporting: frame-time statistics sent as "renderingInfo" events when scenes change or
// the target frame rate changes, scene-load timings, one start-up timeline per run, and the frame-time
// and memory collectors of the analytics service's continuous events.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

class JSONRead;
class JSONWrite;
class LudexScene;
class AwakeFromLoadQueue;
struct SceneLoadTimings;

struct FrameStatistics
{
    float drawCalls = 0.0f;
    float batches = 0.0f;
    int32_t totalFrames = 0;
    int32_t framesSinceReset = 0;
    int32_t totalLongFrames = 0;
    int32_t longFramesSinceReset = 0;
    float timeSinceReset = 0.0f;
    float mean = 0.0f;
    float min = 0.0f;
    float max = 0.0f;
    float m2 = 0.0f;
    float windowTime = 0.0f;
    float windowLength = 1.0f;
    int32_t windowFrames = 0;
    std::vector<int32_t> bucketLimits;
    std::vector<int32_t> bucketCounts;

    void Init();
    void Reset();
    // One frame of dt seconds with the last frame's draw calls and batches at the target frame rate.
    void Update(float dt, float frameDrawCalls, float frameBatches, int32_t targetFrameRate);
    void WriteParameters(JSONWrite& writer, int32_t targetFrameRate) const;
};

// The engine-time stamps of start-up, in microseconds; 0 until taken.
struct StartupTimes
{
    uint64_t gfxBeforeInit = 0;
    uint64_t gfxInitialized = 0;
    uint64_t gfxDone = 0;
    uint64_t assembliesDone = 0;
    uint64_t domainDone = 0;
    uint64_t firstScene = 0;
    uint64_t sceneInit = 0;
    uint64_t sceneDone = 0;
    uint64_t splashBegin = 0;
    uint64_t splashFadingOut = 0;
    uint64_t splashDone = 0;
};

class PerformanceReportingManager
{
public:
    struct ReportingState
    {
        bool started = false;
        // Written by the configuration's section callback on the cloud job worker.
        std::atomic<bool> sceneLoadEventEnabled{false};
        std::atomic<bool> renderingInfoEnabled{false};
        std::atomic<bool> performanceSectionEnabled{true};
        // The configuration's "performance" section is owned while started.
        bool sectionRegistered = false;
        FrameStatistics frameStats;
        int32_t lastTargetFrameRate = 0;
        double lastFrameTime = 0.0;
    };

    PerformanceReportingManager();
    ~PerformanceReportingManager();
    PerformanceReportingManager(const PerformanceReportingManager&) = delete;
    PerformanceReportingManager& operator=(const PerformanceReportingManager&) = delete;

    void RegisterCallbacks();
    void UnregisterCallbacks();

    static bool IsReportingAllowed();
    bool IsLive() const;
    void UpdateServiceEntry();
    void Start();
    void Stop();
    void FrameUpdate();
    void CheckTargetFrameRate();
    // Sends a "renderingInfo" event whose context members are in params, with the frame statistics.
    void SendRenderingInfo(JSONWrite& params);
    void SendStartupTime();
    // The owner of the configuration's "performance" section (cloud job worker, the store's lock held):
    // re-reads the two configured event types and the section's "enabled" switch when present.
    void OnPerformanceSection(const char* name, JSONRead& reader, bool present);

    void OnSessionState(int32_t state);
    void OnSceneLoadTiming(const SceneLoadTimings& timings, const char* sceneName);
    void OnFirstSceneReady();
    void OnSplashScreenState(int32_t state);
    void OnSceneUnloaded(int32_t handle);
    void OnActiveSceneChanged(LudexScene* previous, LudexScene* next);
    void OnScenesMerged(LudexScene* merged, LudexScene* target);
    void OnSceneLoadedAfterAwake(int32_t handle, int32_t mode);

    const ReportingState& GetState() const { return m_State; }
    const StartupTimes& GetStartupTimes() const { return m_Startup; }
    StartupTimes& GetStartupTimes() { return m_Startup; }
    bool IsStartupSent() const { return m_StartupSent; }

private:
    void RegisterReportingCallbacks();
    void UnregisterReportingCallbacks();

    bool m_CallbacksRegistered = false;
    bool m_StartupSent = false;
    ReportingState m_State;
    StartupTimes m_Startup;
};

void CreatePerformanceReportingManager();
void DestroyPerformanceReportingManager();
PerformanceReportingManager* GetPerformanceReportingManagerPtr();

// The engine time since start-up that reporting reads; tests replace it (null restores it).
typedef double (*PerformanceReportingClock)();
void SetPerformanceReportingClock(PerformanceReportingClock clock);
double GetPerformanceReportingTime();

// The continuous collectors.
uint64_t FrameDeltaTimeMsCollector();
uint64_t NativeMemoryUsedCollector();
uint64_t NativeMemoryReservedCollector();
int64_t ManagedHeapUsedCollector();
int64_t ManagedHeapSizeCollector();
