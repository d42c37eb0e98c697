// Light probe proxy volumes: a component that samples the scene's light probes on a grid of up to
// 32 x 32 x 32 points inside a box into 3D textures, so that a large renderer is lit by probe
// lighting that varies across it. The manager keeps the enabled volumes, resamples them before
// cameras render and builds one render record per volume for the render loops.
#pragma once

#include <cstdint>

#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class GameObject;
class Renderer;
class Texture3D;
struct GraphicsCaps;
struct LightProbeContext;
struct RenderNode;

class LightProbeProxyVolume : public Behaviour
{
    LUDEX_DECLARE_OBJECT(LightProbeProxyVolume, Behaviour)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    enum BoundingBoxMode
    {
        kBoundingBoxAutomaticLocal = 0,
        kBoundingBoxAutomaticWorld = 1,
        kBoundingBoxCustom = 2,
    };
    enum RefreshMode
    {
        kRefreshAutomatic = 0,
        kRefreshEveryFrame = 1,
        kRefreshViaScripting = 2,
    };
    static const int kMaxResolution = 32;

    LightProbeProxyVolume(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void AwakeFromLoad(int32_t awakeMode) override;
    void WillDestroy() override;
    void AttachToManagers() override;
    void DetachFromManagers() override;

    int32_t GetBoundingBoxMode() const { return m_BoundingBoxMode; }
    void SetBoundingBoxMode(int32_t mode) { m_BoundingBoxMode = mode; }
    int32_t GetResolutionMode() const { return m_ResolutionMode; }
    void SetResolutionMode(int32_t mode) { m_ResolutionMode = mode; }
    int32_t GetRefreshMode() const { return m_RefreshMode; }
    void SetRefreshMode(int32_t mode) { m_RefreshMode = mode; }
    int32_t GetQualityMode() const { return m_QualityMode; }
    void SetQualityMode(int32_t mode) { m_QualityMode = mode; }
    int32_t GetProbePositionMode() const { return m_ProbePositionMode; }
    void SetProbePositionMode(int32_t mode) { m_ProbePositionMode = mode; }
    const int32_t* GetCustomResolution() const { return m_CustomResolution; }
    void SetCustomResolution(int32_t x, int32_t y, int32_t z);
    float GetProbeDensity() const { return m_ProbeDensity; }
    void SetProbeDensity(float density) { m_ProbeDensity = density; }
    // The custom box in the game object's local space; the size starts as +infinity ("unset").
    const Vector3f& GetBoundingBoxSize() const { return m_BoundingBoxSize; }
    void SetBoundingBoxSize(const Vector3f& size) { m_BoundingBoxSize = size; }
    const Vector3f& GetBoundingBoxOrigin() const { return m_BoundingBoxOrigin; }
    void SetBoundingBoxOrigin(const Vector3f& origin) { m_BoundingBoxOrigin = origin; }

    // Run-time state of the last update.
    const AABB& GetBounds() const { return m_Bounds; }
    const int32_t* GetResolution() const { return m_Resolution; }
    // The index of the volume's render record from the last update; -1 before one and once removed.
    int16_t GetIndex() const { return m_Index; }
    void ClearIndex() { m_Index = -1; }
    bool IsDirty() const { return m_Dirty; }
    void SetDirty() { m_Dirty = true; }
    int32_t GetCurrentTexture() const { return m_CurrentTexture; }
    // 0, 1 the combined pair, 2, 3 the real-time pair; null when missing.
    Texture3D* GetTexture(int slot) const;

    // Bounds and resolution for this frame, then, when sampling is on, the resampled textures.
    void UpdateVolume(int16_t index, bool sample, const LightProbeContext& environment, bool realtimeGI);
    void UpdateBounds();
    void UpdateResolution();
    // The record the render loops read.
    LightProbeProxyVolumeRecord GetRenderRecord() const;
    // From volume space (the box's frame) to world space; the identity for world-space boxes.
    Matrix4x4f GetVolumeToWorldMatrix() const;
    bool IsLocalSpace() const { return m_BoundingBoxMode != kBoundingBoxAutomaticWorld; }

private:
    bool MayMarkDirty() const;
    bool EnsureTextures(bool realtimeGI);
    void DestroyTextures(int first, int count);
    void Sample(const LightProbeContext& environment);

    int32_t m_BoundingBoxMode;
    int32_t m_ResolutionMode;
    int32_t m_RefreshMode;
    int32_t m_QualityMode;
    int32_t m_CustomResolution[3];
    float m_ProbeDensity;
    Vector3f m_BoundingBoxSize;
    Vector3f m_BoundingBoxOrigin;
    int32_t m_ProbePositionMode;

    AABB m_Bounds;
    AABB m_PreviousBounds;
    int32_t m_Resolution[3];
    int16_t m_Index;
    bool m_Dirty;
    int32_t m_Textures[4];
    int32_t m_CurrentTexture;
};

// The box of the renderers in the volume's hierarchy that use it, in world space or in the game
// object's local space; the transform's position +-0.5 when none does.
AABB CalculateProxyVolumeRendererBounds(const GameObject& root, bool localSpace);
// The grid size of one axis for automatic resolution: size x density (density in 0.01..1) to the
// nearest power of two, at least 1. Not clamped to the maximum.
uint32_t CalculateProxyVolumeAxisResolution(float size, float density);

class LightProbeProxyVolumeManager
{
public:
    static void Initialize();
    static void Cleanup();

    void AddVolume(LightProbeProxyVolume& volume);
    void RemoveVolume(LightProbeProxyVolume& volume);
    // Every volume needs resampling, except while playing those that do not refresh automatically.
    void MarkVolumesDirty();
    // Updates each volume in order and rebuilds the render records. The environment is the scene's
    // probe data; realtimeGI whether the scene has real-time global illumination.
    void UpdateVolumes(const LightProbeContext& environment, bool realtimeGI);

    const dynamic_array<LightProbeProxyVolume*>& GetVolumes() const { return volumes; }
    const dynamic_array<LightProbeProxyVolumeRecord>& GetRecords() const { return records; }

    dynamic_array<LightProbeProxyVolume*> volumes;
    dynamic_array<LightProbeProxyVolumeRecord> records;
    bool enabled = false;

    LightProbeProxyVolumeManager();
};

// Null outside Initialize .. Cleanup.
LightProbeProxyVolumeManager* GetLightProbeProxyVolumeManager();

// Whether a device of this renderer kind with these capabilities samples proxy volumes.
bool IsLightProbeProxyVolumeSupported(const GraphicsCaps& caps, int rendererKind);
// Before each camera: enabled when the scene's light-probe data holds probes, the device supports
// volumes and the current tier enables them; the render records are emptied.
void UpdateProxyVolumeEnabled(LightProbeProxyVolumeManager& manager);
// Before rendering: the enabled flag, then every volume updated against the scene's lighting
// environment (the light-probe asset's probe data, the render settings' final ambient probe) and
// its real-time global illumination.
void UpdateLightProbeProxyVolumes(LightProbeProxyVolumeManager& manager);
// -1 unless the manager is enabled and the renderer uses a proxy volume (light probe usage 2) with
// one on its game object or on its override object; else that volume's record index from the last
// update (-1 for one added since).
int32_t GetLightProbeProxyVolumeIndex(const LightProbeProxyVolumeManager& manager, const Renderer& renderer);
// The record index of the volume with this instance ID; -1 when the manager is off or empty or the ID
// names no registered volume.
int32_t FindLightProbeProxyVolumeIndex(const LightProbeProxyVolumeManager& manager, int32_t volumeInstanceID);
// The manager's render records, for the cull results' shared data.
void CopyLightProbeProxyVolumeData(const LightProbeProxyVolumeManager& manager,
    dynamic_array<LightProbeProxyVolumeRecord>& out);

// Whether the node is lit by one of `volumeCount` proxy volumes: probe usage 2 and a volume index
// in range.
bool NodeUsesProxyVolume(const RenderNode& node, size_t volumeCount);

// What a draw binds for proxy-volume sampling: a volume's record, or the default binding every node
// without a volume draws with.
struct LightProbeProxyVolumeBinding
{
    // The default 3D texture twice, texel size 1, an empty box at the origin, the identity matrix
    // and both flags set.
    void SetDefault();
    // The node's volume when it uses one (probe usage 2, an index into `records`), else the default.
    void SetForNode(const RenderNode& node, const dynamic_array<LightProbeProxyVolumeRecord>& records);

    LightProbeProxyVolumeRecord record{};
    bool hasVolume = false;
};

// Bits of the lighting-environment snapshot's flags word.
enum
{
    kLightingEnvironmentHasProbes = 1 << 0,
    kLightingEnvironmentHasProbeExtraData = 1 << 1,
};
// The per-object SH source: 0 none (lightmapped), 1 the ambient probe, 3 real-time probes, 4 baked
// and real-time probes, 5 SH the renderer provides.
int32_t GetLightProbeSHSource(uint32_t environmentFlags, const RenderNode& node, bool realtimeProbes);
