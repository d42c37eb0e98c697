// The reflection-probe manager: the enabled probes, the refresh queues that render realtime probes
// into cube maps over one or more frames, the pooled capture textures, and the published probe
// records culling copies.
#pragma once

#include <cstdint>

#include "Runtime/Camera/ReflectionProbeRecords.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/dynamic_array.h"

class Camera;
class ReflectionProbe;
class RenderTexture;
class Texture;

enum RefreshStepKind
{
    kRefreshStepRenderFaces = 0,
    kRefreshStepConvolve = 1,
    kRefreshStepFinish = 2,
    kRefreshStepFull = 3,
};

constexpr uint32_t kAllCubeFaces = 63;

struct RefreshStep
{
    ReflectionProbe* probe = nullptr;
    uint32_t faceMask = kAllCubeFaces;
    int32_t kind = kRefreshStepFull;
};

// A pooled pair of capture textures, keyed by the capture properties.
struct ReflectionProbeRenderContext
{
    uint64_t key[2] = {0, 0};
    bool free = true;
    RenderTexture* captureTexture = nullptr;
    RenderTexture* convolutionTexture = nullptr;
    bool ownsTextures = false;
};

struct DefaultReflectionRecord
{
    Vector3f center;
    Vector3f halfExtents;
    int32_t texture = 0;
    Vector4f decodeValues;
    float zero[4] = {0, 0, 0, 0};
};

// Entry i of both arrays belongs to the probe whose data index is i.
struct ReflectionProbeDataSet
{
    ReflectionProbeDataSet();
    dynamic_array<ReflectionProbeBounds> bounds;
    dynamic_array<ReflectionProbeRenderRecord> records;
    DefaultReflectionRecord defaults[2];
    mutable Mutex mutex;
};

struct ReflectionProbeContext;
// The data set's two default-reflection records as a renderer's record (under the set's mutex).
void CopyDefaultReflection(const ReflectionProbeDataSet& data, ReflectionProbeContext& out);

// Decode values of a texture for an intensity; the default values without a texture.
Vector4f GetTextureHDRDecodeValues(const Texture* texture, float intensity);

class ReflectionProbes
{
public:
    static int32_t GetMinResolution() { return 16; }
    static int32_t GetMaxResolution() { return 2048; }

    static void Initialize();
    static void Cleanup();

    ReflectionProbes();
    ~ReflectionProbes();

    void AddProbe(int32_t instanceID);
    void RemoveProbe(int32_t instanceID);
    bool IsEnabled(const ReflectionProbe& probe) const;
    const dynamic_array<ReflectionProbe*>& GetEnabledProbes() const { return m_EnabledProbes; }

    // Queues every-frame probes, rebuilds the records and runs the queued steps; whether a
    // time-sliced finish step ran.
    bool Update();
    void ScheduleEveryFrameProbes();
    void ScheduleRefreshStep(int32_t kind, ReflectionProbe& probe, uint32_t faces);
    bool ProcessRefreshQueues();
    void ExecuteRefreshStep(const RefreshStep& step);

    void RenderProbeFaces(ReflectionProbe& probe, uint32_t faces);
    void ConvolveProbe(ReflectionProbe& probe, uint32_t faces);
    void FinishProbeConvolution(ReflectionProbe& probe);
    void FinishProbeRefresh(ReflectionProbe& probe);
    ReflectionProbeRenderContext& AcquireRenderContext(ReflectionProbe& probe);
    // Deletes the free contexts, destroying their textures when asked.
    void ReleaseRenderContexts(bool destroyTextures);
    const dynamic_array<ReflectionProbeRenderContext*>& GetRenderContexts() const { return m_RenderContexts; }

    void PrepareProbeData();
    void UpdateProbeData(ReflectionProbe& probe, int64_t index);
    // Rewrites the record's texture and decode values; null or 0 is the black cube.
    void UpdateProbeTexture(ReflectionProbe& probe, int32_t textureInstanceID);
    void SetDefaultReflection(int32_t textureInstanceID, float intensity);
    int32_t GetDefaultReflection() const { return m_DefaultReflection; }
    Vector4f GetDefaultReflectionHDRDecodeValues(const Texture* texture) const;
    Camera* GetProbeCamera();

    const ReflectionProbeDataSet& GetProbeData() const { return m_ProbeData; }
    const dynamic_array<RefreshStep>& GetImmediateSteps() const { return m_ImmediateSteps; }
    const dynamic_array<RefreshStep>& GetTimeSlicedSteps() const { return m_TimeSlicedSteps; }
    bool IsUpdating() const { return !m_NotUpdating; }

private:
    void BuildDefaultReflectionRecords();
    void CaptureProbe(ReflectionProbe& probe, RenderTexture& capture, uint32_t faces);
    void FillRecord(ReflectionProbe& probe, int64_t index);

    int32_t m_DefaultReflection = 0;
    float m_DefaultReflectionIntensity = 1.0f;
    int32_t m_ProbeCamera = 0;
    dynamic_array<ReflectionProbe*> m_EnabledProbes;
    int32_t m_CachedRealtimeFlag = -1;
    bool m_NotUpdating = true;
    dynamic_array<ReflectionProbeRenderContext*> m_RenderContexts;
    dynamic_array<RefreshStep> m_ImmediateSteps;
    // First in, first out: steps are taken from the front.
    dynamic_array<RefreshStep> m_TimeSlicedSteps;
    ReflectionProbeDataSet m_ProbeData;
};

// Null outside Initialize .. Cleanup.
ReflectionProbes* GetReflectionProbesManager();
bool SupportsProbeMipmaps();
// Non-zero while a probe captures (the skybox then has no sun).
int32_t GetProbeRenderCount();
// Counts one probe capture for its lifetime.
struct ProbeRenderScope
{
    ProbeRenderScope();
    ~ProbeRenderScope();
    ProbeRenderScope(const ProbeRenderScope&) = delete;
    ProbeRenderScope& operator=(const ProbeRenderScope&) = delete;
};
// The referenced texture, or the built-in black cube with `usedDefault` set.
Texture* GetTextureOrBlackCube(int32_t textureInstanceID, bool* usedDefault);

// Called with the probe and 0 when a probe joins the manager, 1 when it leaves; set by scripting.
typedef void (*ReflectionProbeEventHook)(ReflectionProbe& probe, int32_t probeEvent);
void SetReflectionProbeEventHook(ReflectionProbeEventHook hook);
// Called with the texture (0 when none) when the default reflection changes; set by scripting.
typedef void (*DefaultReflectionSetHook)(int32_t textureInstanceID);
void SetDefaultReflectionSetHook(DefaultReflectionSetHook hook);
