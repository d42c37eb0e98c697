// The render data block every renderer hands to culling and the render loops: transforms and
// bounds, sorting keys, lightmap data and flags. Components and transient renderers derive from it.
#pragma once

#include <algorithm>
#include <cstdint>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"

// What a transform update reads and writes comes first; the previous matrix, written only when a
// counted frame rolls it, is last.
struct TransformInfo
{
    Matrix4x4f worldMatrix;
    AABB worldAABB;
    // Centre and extents in the renderer's local space; zero extents mean no bounds.
    AABB localAABB;
    uint32_t transformType;
    // The world matrix before the last counted frame, for motion vectors.
    Matrix4x4f prevWorldMatrix;
};

struct StaticBatchInfo
{
    uint16_t firstSubMesh;
    uint16_t subMeshCount;
};

// Renderer type codes: the low six bits of the renderer flags.
enum RendererType : uint8_t
{
    kRendererUnknown = 0,
    kRendererMesh = 1,
    kRendererSkinnedMesh = 2,
    kRendererSprite = 3,
    kRendererTilemap = 4,
    kRendererTrail = 5,
    kRendererLine = 6,
    kRendererParticleSystem = 7,
    kRendererIntermediate = 12,
    kRendererInstanced = 13,
    kRendererTypeCount = 16,
};

class Camera;
struct LightProbeContext;
struct RenderNode;
struct RenderNodeMaterial;
class RenderNodeQueue;
struct SharedMeshData;
class BaseRenderer;

// Per-renderer-type hooks that node preparation calls; one table entry per renderer type.
struct RendererTypeCallbacks
{
    typedef void (*PrepareMainThread)(void* jobRecord, int32_t position);
    typedef void (*PrepareJob)(void* jobRecord);
    typedef void* (*Begin)(void* prepareContext);
    typedef void (*End)(void* state, int32_t nodeCount);
    typedef void (*Release)(void* data);

    PrepareMainThread prepareMainThread;
    PrepareJob prepareJob;
    Begin begin;
    End end;
    Release release;
};

// Stores the hooks of one type (0-15, not checked); kinds call it once from their module's start-up.
void RegisterRendererTypeCallbacks(RendererType type, RendererTypeCallbacks::PrepareMainThread prepareMainThread,
    RendererTypeCallbacks::PrepareJob prepareJob, RendererTypeCallbacks::Begin begin, RendererTypeCallbacks::End end,
    RendererTypeCallbacks::Release release);
const RendererTypeCallbacks& GetRendererTypeCallbacks(RendererType type);

// Per renderer type, functions called after culling with the type's visible renderers.
struct CullingCallbackViewInfo;
typedef void (
    *RendererTypeCullingCallback)(BaseRenderer** renderers, int32_t count, const CullingCallbackViewInfo& view);
void AddRendererTypeCullingCallback(RendererType type, RendererTypeCullingCallback callback);
void RemoveRendererTypeCullingCallback(RendererType type, RendererTypeCullingCallback callback);
bool HasRendererTypeCullingCallbacks(RendererType type);
void InvokeRendererTypeCullingCallbacks(RendererType type, BaseRenderer** renderers, int32_t count,
    const CullingCallbackViewInfo& view);

class BaseRenderer
{
public:
    enum : uint32_t
    {
        kNoSortingGroup = 0xFFFFF,
        kNoLightmap = 0xFFFF,
        kDefaultSortingKey = 0x80008000u,

        kRendererTypeMask = 0x3F,
        kShadowCastingShift = 6,
        kShadowCastingMask = 3u << 6,
        kReceiveShadowsBit = 1u << 8,
        // Set by the renderer that keeps last frame's matrix for motion vectors.
        kHasLastPositionBit = 1u << 9,
        kMotionVectorShift = 10,
        kMotionVectorMask = 3u << 10,
        kVisibleBit = 1u << 12,
        kReflectionProbeShift = 13,
        kReflectionProbeMask = 3u << 13,
        kLightProbeShift = 15,
        kLightProbeMask = 7u << 15,
        kDynamicOccludeeBit = 1u << 18,
    };

    explicit BaseRenderer(RendererType type);
    virtual ~BaseRenderer();
    BaseRenderer(const BaseRenderer&) = delete;
    BaseRenderer& operator=(const BaseRenderer&) = delete;

    virtual int32_t GetLayer() const = 0;
    virtual int32_t GetMaterialCount() const = 0;
    // The material's instance ID; 0 for an empty slot.
    virtual int32_t GetMaterial(int32_t index) const = 0;
    virtual int32_t GetStaticBatchMeshID() const { return 0; }
    virtual int32_t GetSortingGroupSlotCount() const { return 1; }
    virtual uint32_t GetSortingGroupID(int32_t /*slot*/) const { return m_SortingGroupWord >> 12; }
    virtual void SetSortingGroupID(int32_t /*slot*/, uint32_t id)
    {
        MarkNodeInputsChanged();
        m_SortingGroupWord = (m_SortingGroupWord & 0xFFFu) | ((id & 0xFFFFFu) << 12);
    }
    virtual uint32_t GetSortingGroupOrder(int32_t /*slot*/) const { return m_SortingGroupWord & 0xFFFu; }
    virtual void SetSortingGroupOrder(int32_t /*slot*/, uint32_t order)
    {
        MarkNodeInputsChanged();
        m_SortingGroupWord = (m_SortingGroupWord & ~0xFFFu) | (order & 0xFFFu);
    }
    virtual uint64_t GetSortingKeys(int32_t /*slot*/) const
    {
        return (uint64_t(m_SortingKey) << 32) | m_SortingGroupWord;
    }
    virtual void SetSortingKeys(int32_t /*slot*/, uint64_t keys)
    {
        MarkNodeInputsChanged();
        m_SortingKey = uint32_t(keys >> 32);
        m_SortingGroupWord = uint32_t(keys);
    }
    // The renderer scene's notifications; they set and clear the visible flag.
    virtual void BecameVisible()
    {
        MarkNodeInputsChanged();
        m_RendererFlags |= kVisibleBit;
    }
    virtual void BecameInvisible()
    {
        MarkNodeInputsChanged();
        m_RendererFlags &= ~uint32_t(kVisibleBit);
    }
    // Sends "OnWillRenderObject" to the renderer's game object (nothing without one).
    virtual void SendWillRenderObject() {}
    // Instance ID of the object that owns the renderer; 0 for renderers that are no objects.
    virtual int32_t GetOwnerInstanceID() const { return 0; }
    // Frame of the last transform update that rolled the previous world matrix.
    virtual int32_t GetLastTransformUpdateFrame() const { return 0; }
    virtual bool IsRenderable() const { return true; }
    // 0 unless the kind keeps its own word for the opaque sort.
    virtual int32_t GetKindWord() const { return 0; }
    // Appends the renderer's node (its LOD fade is the queue's preparing fade); the node's index, or
    // -1 when the renderer has nothing to draw.
    virtual int32_t AddAsRenderNode(RenderNodeQueue& /*queue*/) { return -1; }
    // Before a node of this renderer alone is added outside node preparation (a command buffer's draw):
    // runs its type's prepare callbacks for it with the current camera; false without one.
    virtual bool PrepareSingleRenderer();
    // Calls the culling callbacks of this renderer's type for it alone, with the current camera's
    // view; nothing without a current camera.
    virtual void InvokeRendererTypeCallbacks();

    // The kind's shared geometry record (null until set); the renderer holds one reference.
    SharedMeshData* GetSharedGeometry() const { return m_SharedGeometry; }
    // Takes a reference on `geometry` and drops the one on the record held before.
    void SetSharedGeometry(SharedMeshData* geometry);
    // The geometry of material slot `slot`: the shared record unless the kind keeps one per slot.
    virtual SharedMeshData* GetMaterialSlotGeometry(int32_t /*slot*/) const { return m_SharedGeometry; }

    // Node filling, in this order: transform, geometry, then probes (or their clearing), then the
    // kind's data.
    // Copies matrices, bounds, sorting, lightmap and flag data; resets the kind's words and probes.
    static void FillRenderNodeTransform(const BaseRenderer& renderer, int32_t lodFade, RenderNode& node);
    // The same in two parts: the node's hot fields (everything but the lightmap tiling, rendering
    // layers and LOD fade), then those. The second part returns false and writes nothing when the
    // values are the node defaults and `onDefaults` (the node's cold fields hold their defaults).
    static void FillRenderNodeHotTransform(const BaseRenderer& renderer, int32_t lodFade, RenderNode& node);
    static bool FillRenderNodeColdTransform(const BaseRenderer& renderer, int32_t lodFade, bool onDefaults,
        RenderNode& node);
    // The node's geometry: with count 0 or 1 the single record (or none) and its identity words; with
    // more an array of `count` entries from the queue's memory, the node's words then 1 and 0. One
    // reference is taken per non-null record.
    static void FillRenderNodeGeometry(SharedMeshData* const* geometries, int32_t count, RenderNodeQueue& arena,
        RenderNode& node);
    // The same with one record per material slot of the renderer (GetMaterialSlotGeometry), for
    // component renderers.
    static void FillRenderNodeSlotGeometry(const BaseRenderer& renderer, RenderNodeQueue& arena, RenderNode& node);
    // For kinds without probes: usage bits 0 and no proxy volume or anchor probe.
    static void ClearRenderNodeProbes(RenderNode& node);
    // Probe bounds, proxy volume and light probe coordinates by the node's light probe usage,
    // sampled at the anchor's cached position when it resolves, else at the bounds' centre. The found
    // tetrahedron is written back to `lightProbeIndex` for the next search to start from.
    static void FillRenderNodeProbes(int32_t anchorInstanceID, int32_t& lightProbeIndex, int32_t proxyVolumeIndex,
        const LightProbeContext* context, RenderNode& node);
    // One slot per material: its shared data (a reference taken) and custom queue; empty slots and
    // materials that do not resolve get the slot's data null.
    static void FillRenderNodeMaterials(const BaseRenderer& renderer, RenderNodeQueue& queue, RenderNode& node);
    // For job threads: every slot is empty or holds a material whose shared data is current.
    static bool AreMaterialsReady(const BaseRenderer& renderer);
    // The same filling without building any material's data (after AreMaterialsReady said yes).
    // The node's materials array comes from `scratch` (thread-safe memory the kind frees).
    static void FillRenderNodeMaterialsIfReady(const BaseRenderer& renderer, RenderNodeMaterial* scratch,
        RenderNode& node);

    // The scene calls it for a renderer it queued while culling, once registrations are allowed again.
    virtual void RefreshSceneState(bool /*forceGroupUpdate*/) {}

    RendererType GetRendererType() const { return RendererType(m_RendererFlags & kRendererTypeMask); }
    uint32_t GetRendererFlags() const { return m_RendererFlags; }
    uint32_t GetShadowCastingMode() const { return (m_RendererFlags & kShadowCastingMask) >> kShadowCastingShift; }
    bool GetReceiveShadows() const { return (m_RendererFlags & kReceiveShadowsBit) != 0; }
    bool IsDynamicOccludee() const { return (m_RendererFlags & kDynamicOccludeeBit) != 0; }
    bool IsVisibleInScene() const { return (m_RendererFlags & kVisibleBit) != 0; }
    uint32_t GetSortingKey() const { return m_SortingKey; }
    const StaticBatchInfo& GetStaticBatchInfo() const { return m_StaticBatchInfo; }
    uint16_t GetLightmapIndex() const { return m_LightmapIndex; }
    uint16_t GetLightmapIndexDynamic() const { return m_LightmapIndexDynamic; }
    // The baked index in the low 16 bits, the realtime one in the high 16 bits.
    uint32_t GetLightmapIndexWord() const { return uint32_t(m_LightmapIndex) | uint32_t(m_LightmapIndexDynamic) << 16; }
    void SetLightmapIndexWord(uint32_t word)
    {
        m_LightmapIndex = uint16_t(word & 0xFFFFu);
        m_LightmapIndexDynamic = uint16_t(word >> 16);
    }
    const float* GetLightmapST() const { return m_LightmapTilingOffset; }
    // Scale (x, y) and offset (z, w) into the baked lightmap.
    void SetLightmapST(const float st[4]) { std::copy(st, st + 4, m_LightmapTilingOffset); }
    const float* GetLightmapSTDynamic() const { return m_LightmapTilingOffsetDynamic; }
    uint32_t GetRenderingLayerMask() const { return m_RenderingLayerMask; }
    int32_t GetRendererPriority() const { return m_RendererPriority; }

    // The index of the renderer's node in the renderer scene; -1 when it has none.
    int32_t GetSceneHandle() const { return m_SceneHandle; }
    void SetSceneHandle(int32_t handle) { m_SceneHandle = handle; }

    const TransformInfo& GetTransformInfo() const { return m_TransformInfo; }
    // Written by the renderer update jobs, one renderer per job item.
    TransformInfo& GetWritableTransformInfo()
    {
        MarkNodeInputsChanged();
        return m_TransformInfo;
    }

    // Changes whenever something a render node copies from the renderer may have changed (transform
    // data, sorting, flags, materials, the kind's own drawing values): a kind may keep the node it
    // prepared while the version stays the same. Setters of such values call MarkNodeInputsChanged.
    uint32_t GetNodeInputsVersion() const { return m_NodeInputsVersion; }
    void MarkNodeInputsChanged() { ++m_NodeInputsVersion; }
    const void* GetNodeInputsVersionAddress() const { return &m_NodeInputsVersion; }

    // Loads, for writing, the lines those jobs touch: the node inputs version, the flags, scene handle
    // and update frame, and the transform data up to the previous matrix.
    void PrefetchTransformUpdateData() const
    {
        const uintptr_t begin = reinterpret_cast<uintptr_t>(&m_NodeInputsVersion) & ~uintptr_t(63);
        const uintptr_t end = reinterpret_cast<uintptr_t>(&m_TransformInfo.prevWorldMatrix);
        for (uintptr_t line = begin; line < end; line += 64)
            __builtin_prefetch(reinterpret_cast<const void*>(line), 1);
    }

protected:
    void SetRendererFlagBits(uint32_t mask, uint32_t value)
    {
        MarkNodeInputsChanged();
        m_RendererFlags = (m_RendererFlags & ~mask) | (value & mask);
    }

    uint32_t m_SortingKey;
    uint32_t m_SortingGroupWord;
    float m_LightmapTilingOffset[4];
    float m_LightmapTilingOffsetDynamic[4];
    uint16_t m_LightmapIndex;
    uint16_t m_LightmapIndexDynamic;
    uint32_t m_RenderingLayerMask;
    int32_t m_RendererPriority;
    // Bumped by the transform update jobs too, with what follows.
    uint32_t m_NodeInputsVersion;
    // What the transform update jobs read and write, in four lines: these words, then the
    // transform data right after them.
    alignas(16) StaticBatchInfo m_StaticBatchInfo;
    uint32_t m_RendererFlags;
    int32_t m_SceneHandle;
    // Renderer's frame of the last transform update that rolled the previous world matrix.
    int32_t m_LastTransformUpdateFrame;
    TransformInfo m_TransformInfo;
    // The kind's data starts with its shared geometry record.
    SharedMeshData* m_SharedGeometry = nullptr;
};
