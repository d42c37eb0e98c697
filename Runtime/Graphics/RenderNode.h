// What a renderer hands to the render loops for one draw: the common node (matrix, bounds, material,
// sorting key, owner) and a per-type block with the type's draw and clean-up callbacks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/dynamic_array.h"

class BaseRenderer;
struct LightProbeContext;
struct SharedPropertySheet;
struct RenderNode;
struct SharedMaterialData;
struct SharedMeshData;

class RenderNodeQueue;
struct ShaderPassContext;

typedef void (*RenderNodeCallback)(RenderNode& node);
// Runs a callback node (node kind 2) of the queue with the render loop's pass context.
typedef void (*RenderNodeQueueCallback)(const RenderNodeQueue& queue, uint32_t nodeIndex, ShaderPassContext& context);

// One entry of a batch the draw batcher hands to a node's batch callback.
struct BatchRenderEntry
{
    uint32_t nodeIndex;
    uint32_t subMeshIndex;
    uint32_t reserved[2];
};

// What a batch callback draws: consecutive compatible entries of nodes of one kind.
struct BatchRenderData
{
    void* instancingBuilder;
    bool dynamicBatching;
    bool notInstanced;
    // The RenderNodeQueue that holds the nodes, when the caller draws from one.
    const void* nodeData;
    bool lodFade;
    bool instancingReady;
    const BatchRenderEntry* entries;
    int32_t count;
};

// Draws one entry of a node: (render nodes, node index, vertex channels, sub-mesh).
typedef void (*RenderNodeDrawCallback)(const RenderNode* nodes, uint32_t nodeIndex, int32_t channels, int32_t subMesh);
// Draws a batch of entries of nodes of the same kind.
typedef void (*RenderNodeBatchCallback)(const RenderNode* nodes, const BatchRenderData& batch, int32_t channels);

// A node's material slot: the shared data (one reference held) and the material's own queue
// (-1: the shader's queue).
struct RenderNodeMaterial
{
    SharedMaterialData* sharedMaterialData;
    int32_t customRenderQueue;
};

// Where a renderer lies in the light probe mesh: four weights, the tetrahedron, and whether the
// weights interpolate (clear: the tetrahedron is one probe's index).
struct LightProbeCoords
{
    float weights[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int32_t tetrahedronIndex = -1;
    uint8_t interpolated = 0;
};

// Laid out by use: the first five cache lines (up to kRenderNodeColdFieldsOffset) hold what node preparation
// writes for every renderer and what sorting, batching, drawing and clearing read; the fields after
// them mostly keep their defaults (lightmaps, rendering layers, LOD fade, probes, geometry, callbacks
// few kinds set).
// Bit 0 of a node's `batchWordA`: the node may join a batch.
constexpr int32_t kBatchWordBatchable = 1 << 0;
// Bit 1 of a node's `batchWordA`: the node may be drawn instanced.
constexpr int32_t kBatchWordInstanceable = 1 << 1;
// Bit 2: the node draws its own instances with a pass's procedural-instancing variant.
constexpr int32_t kBatchWordProcedural = 1 << 2;

struct alignas(64) RenderNode
{
    Matrix4x4f worldMatrix;
    // What drawing and clearing read besides the matrix.
    void* customData = nullptr;  // the type's block, freed by the clean-up callback
    RenderNodeCallback cleanup = nullptr;
    RenderNodeMaterial* materials = nullptr;
    // The renderer's property sheets: one per material slot, or the renderer-wide one alone
    // (entries may be null); the node holds a reference on each.
    SharedPropertySheet** propertySheets = nullptr;
    const BaseRenderer* renderer = nullptr;
    RenderNodeDrawCallback drawCallback = nullptr;
    // Draws a run of nodes that share it, a material and a pass at once; null: the loops draw the
    // node alone through drawCallback.
    RenderNodeBatchCallback customCallback = nullptr;
    int32_t materialCount = 0;
    int32_t propertySheetCount = 0;
    Matrix4x4f prevWorldMatrix;
    AABB worldAABB;
    AABB localAABB;
    int32_t material = 0;
    int32_t instanceID = 0;
    // Bit 0 marks the node batchable, bit 1 (kBatchWordInstanceable) instanceable; the batcher
    // compares both words before merging.
    int32_t batchWordA = 0;
    int32_t batchWordB = 0;
    int32_t transformType = 0;
    // Motion vectors compare the two matrices only when this is the frame being drawn.
    int32_t transformUpdateFrame = 0;
    uint32_t sortingKey = 0;
    uint32_t sortingGroup = 0;
    // The renderer's flag word; probe usage bits may be rewritten while probes are resolved.
    uint32_t rendererFlags = 0;
    int32_t rendererPriority = 0;
    // 0 renderer node, 1 bounds taken from the start of customData, 2 projector node.
    int32_t nodeKind = 0;
    uint32_t layer = 0;
    // Opaque word of the kind, compared signed by the opaque sort.
    int32_t kindWord = 0;
    float sortingFudge = 0.0f;
    uint32_t spriteID = 0;
    // Bit 0: `geometry` is an array of per-slot entries; bits 1-31 the geometry's identifier.
    uint32_t geometryID = 0;
    uint16_t staticBatchFirstSubMesh = 0;
    uint16_t staticBatchSubMeshCount = 0;
    uint16_t lightmapIndex = 0xFFFF;
    uint16_t dynamicLightmapIndex = 0xFFFF;
    int16_t lightProbeProxyVolumeIndex = -1;
    uint16_t canvasBatchOrder = 0;
    int16_t anchorProbeIndex = -1;
    // Set by the queue when the fields from kRenderNodeColdFieldsOffset on hold their defaults (see
    // RenderNodeQueue::AddWithColdDefaults); any other writer leaves it clear.
    uint8_t coldFieldsDefault = 0;
    uint8_t lodFadeMode = 0;

    uint16_t lodFade = 0;
    uint8_t lodMask = 0;
    int16_t anchorProbeImportance = -1;
    uint32_t renderingLayerMask = 1;
    float lightmapST[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    float dynamicLightmapST[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    AABB probeBounds;
    LightProbeCoords lightProbeCoords;
    // The geometry's vertex-format word (0 for none, and for an array).
    uint32_t geometryFormat = 0;
    // The geometry record (one reference held), or with bit 0 of geometryID an array of
    // materialCount RenderNodeGeometry entries (one reference each).
    void* geometry = nullptr;
    uint64_t secondarySheetHash = 0;
    // A callback node's own drawing (node kind 2), run by the forward loop at the render queue in `layer`.
    RenderNodeQueueCallback draw = nullptr;
    // Used instead of drawCallback by the motion-vector pass for nodes with flag bit 9.
    RenderNodeDrawCallback motionVectorDrawCallback = nullptr;
};

// One geometry of a node: the record (null for none) and its two identity words, the identifier
// shifted left by one and the vertex-format word.
struct RenderNodeGeometry
{
    SharedMeshData* geometry;
    uint32_t geometryID;
    uint32_t geometryFormat;
};

// The geometry a draw of `subMesh` of the node uses: the node's own, or the array entry of the
// sub-mesh (counted from the node's first static-batch sub-mesh, clamped to the entries).
inline RenderNodeGeometry GetRenderNodeGeometry(const RenderNode& node, uint32_t subMesh)
{
    if ((node.geometryID & 1u) == 0 || node.geometry == nullptr || node.materialCount < 1)
        return RenderNodeGeometry{static_cast<SharedMeshData*>(node.geometry), node.geometryID & ~1u,
            node.geometryFormat};
    const int64_t slot = int64_t(subMesh) - int64_t(node.staticBatchFirstSubMesh);
    const int64_t last = int64_t(node.materialCount) - 1;
    return static_cast<const RenderNodeGeometry*>(node.geometry)[slot < 0 ? 0 : (slot > last ? last : slot)];
}

// Where the fields that mostly keep their defaults start: five cache lines in.
constexpr size_t kRenderNodeColdFieldsOffset = 320;
static_assert(offsetof(RenderNode, lodFade) == kRenderNodeColdFieldsOffset, "the node's hot fields fill five lines");
static_assert(sizeof(RenderNode) == 448, "a node is seven cache lines");

// Starts loading the lines of [begin, end) (a hint, never a fault): walks over many nodes load the
// ones a few entries ahead while they work on the current one.
inline void PrefetchRenderNodeBytes(const void* begin, const void* end)
{
    const char* first = static_cast<const char*>(begin);
    const char* last = static_cast<const char*>(end);
    for (const char* line = first; line < last; line += 64)
    {
#if defined(__x86_64__) || defined(__i386__)
        asm volatile("prefetcht0 %0" : : "m"(*line));
#else
        __builtin_prefetch(line);
#endif
    }
    if (last > first)
    {
#if defined(__x86_64__) || defined(__i386__)
        asm volatile("prefetcht0 %0" : : "m"(last[-1]));
#else
        __builtin_prefetch(last - 1);
#endif
    }
}

inline void PrefetchRenderNode(const RenderNode& node)
{
    PrefetchRenderNodeBytes(&node, &node + 1);
}

// The nodes of one camera (or light) render: filled by node preparation, read by the render loops,
// possibly on job threads (their fences are recorded here). Clearing runs each node's clean-up and
// drops the material references the nodes hold.
class RenderNodeQueue
{
public:
    explicit RenderNodeQueue(MemLabelId label = kMemRenderer);
    ~RenderNodeQueue();
    RenderNodeQueue(const RenderNodeQueue&) = delete;
    RenderNodeQueue& operator=(const RenderNodeQueue&) = delete;

    // Appends a node after the ones written so far.
    RenderNode& Add();
    // The same for callers that write every field before kRenderNodeColdFieldsOffset: the fields
    // after it hold their defaults, left untouched when the slot kept them since it was last added
    // this way (coldFieldsDefault set). Whoever writes one of them clears the node's coldFieldsDefault.
    RenderNode& AddWithColdDefaults();
    // The next slot when it holds a node of an earlier frame (cleared nodes keep their fields but
    // the clean-up's and the released arrays'), else null.
    const RenderNode* GetNextKeptSlot() const
    {
        const size_t slot = size_t(m_NodeCount);
        return slot < m_Nodes.size() ? &m_Nodes[slot] : nullptr;
    }
    // Appends that slot as it is: for a caller that found it holds the node it would write, and
    // writes again only what points into the queue's memory (record, clean-up, materials, sheets).
    RenderNode& AddKept()
    {
        const size_t slot = size_t(m_NodeCount);
        if (m_SlotsInUse < slot + 1)
            m_SlotsInUse = slot + 1;
        ++m_NodeCount;
        return m_Nodes[slot];
    }
    // The last node added holds nothing clearing releases (no clean-up, material or sheet
    // references): clearing passes it by without reading it.
    void MarkLastNodeNothingToRelease()
    {
        const size_t index = size_t(m_NodeCount) - 1;
        if ((index >> 6) >= m_NothingToRelease.size())
            m_NothingToRelease.resize_initialized((index >> 6) + 1, true);
        m_NothingToRelease[index >> 6] |= uint64_t(1) << (index & 63);
    }
    size_t size() const { return size_t(m_NodeCount); }
    RenderNode& operator[](size_t i) { return m_Nodes[i]; }
    const RenderNode& operator[](size_t i) const { return m_Nodes[i]; }
    RenderNode* GetNodes() { return m_Nodes.data(); }
    const RenderNode* GetNodes() const { return m_Nodes.data(); }
    size_t capacity() const { return m_Nodes.capacity(); }

    void Clear() { Clear(false); }
    void Clear(bool keepMemory);

    // Memory that lives until the queue is cleared (materials arrays, kind records), carved from
    // the queue's per-node data buffer: blocks of kNodeDataBlockSize bytes (a larger record gets a
    // block of its own). Clearing with keepMemory rewinds the buffer for the next frame. Like Add,
    // not for several threads at once.
    static constexpr size_t kNodeDataBlockSize = 32768;
    void* AllocateScratch(size_t bytes, size_t alignment = 16)
    {
        // Most records fit the block being carved: no call for those.
        if (m_ScratchBlock < m_Scratch.size() && bytes != 0 && alignment <= 16)
        {
            const ScratchBlock& block = m_Scratch[m_ScratchBlock];
            const uintptr_t address = (reinterpret_cast<uintptr_t>(block.data) + m_ScratchUsed + 15) & ~uintptr_t(15);
            const size_t used = size_t(address - reinterpret_cast<uintptr_t>(block.data)) + bytes;
            if (used <= block.size)
            {
                m_ScratchUsed = used;
                return reinterpret_cast<void*>(address);
            }
        }
        return AllocateScratchSlow(bytes, alignment);
    }
    // The bytes the buffer holds for records (all blocks, used or not).
    size_t GetScratchCapacity() const;

    // Changes at every clearing and differs between queues: nodes added under one value are released
    // together.
    uint64_t GetGeneration() const { return m_Generation; }

    void AddFence(const JobFence& fence);
    void SyncFences();

    // Functions a renderer type keeps for the nodes of one preparation, called with their data
    // once the nodes are released by the next clearing; up to kCleanupCallsPerType per type.
    typedef void (*CleanupCall)(void* data);
    static constexpr int kCleanupCallsPerType = 7;
    static constexpr int kCleanupCallTypes = 16;
    // False, with an error, when the type's slots are full (or the type is out of range).
    bool AddCleanupCall(int32_t rendererType, CleanupCall function, void* data);

    // Preparation: room for `upperBound` nodes, written by index, then the final count.
    void ResizeForPreparation(size_t upperBound);
    // Node preparation's job ranges each fill a queue of their own (node slots and node data), kept
    // with this queue. JoinRangeQueue appends the nodes a range queue holds after the ones written so
    // far and leaves it empty; the nodes' data stays in its blocks until this queue is cleared.
    static constexpr int kMaxRangeQueues = 16;
    RenderNodeQueue& GetRangeQueue(int32_t range);
    void JoinRangeQueue(int32_t range);
    void SetNodeCount(int32_t count);
    int32_t GetExtraNodeCount() const { return m_ExtraNodeCount; }
    void SetExtraNodeCount(int32_t count) { m_ExtraNodeCount = count; }
    // The packed LOD fade of the renderer being prepared (0 outside preparation).
    int32_t GetPreparingLodFade() const { return m_PreparingLodFade; }
    void SetPreparingLodFade(int32_t fade) { m_PreparingLodFade = fade; }
    // The probe data nodes sample while they are prepared; null when none is loaded.
    const LightProbeContext* GetLightProbeContext() const { return m_LightProbeContext; }
    void SetLightProbeContext(const LightProbeContext* context) { m_LightProbeContext = context; }

    // One block of the node data buffer.
    struct ScratchBlock
    {
        uint8_t* data;
        size_t size;
    };

private:
    void* AllocateScratchSlow(size_t bytes, size_t alignment);
    void ReleaseNode(RenderNode& node);
    void FreeScratch(bool keepMemory);
    // A queue cleared without keeping its memory hands it to the next queue of its label that
    // starts empty (cameras make a queue every frame).
    void DonateMemory();
    void AdoptMemory();

    MemLabelId m_Label;
    // Holds the slots of earlier frames too (their nodes released); m_SlotsInUse are the ones
    // written since the last clearing.
    dynamic_array<RenderNode> m_Nodes;
    size_t m_SlotsInUse;
    // One bit per node MarkLastNodeNothingToRelease marked, cleared with the nodes.
    dynamic_array<uint64_t> m_NothingToRelease;
    // Blocks in use from the front; m_ScratchBlock is the one being carved, m_ScratchUsed its bytes
    // taken.
    dynamic_array<ScratchBlock> m_Scratch;
    size_t m_ScratchBlock;
    size_t m_ScratchUsed;
    dynamic_array<JobFence> m_Fences;
    struct CleanupCallSlot
    {
        CleanupCall function;
        void* data;
    };
    CleanupCallSlot m_CleanupCalls[kCleanupCallTypes][kCleanupCallsPerType] = {};
    int32_t m_NodeCount;
    int32_t m_ExtraNodeCount;
    int32_t m_PreparingLodFade;
    const LightProbeContext* m_LightProbeContext;
    uint64_t m_Generation;
    RenderNodeQueue* m_RangeQueues[kMaxRangeQueues] = {};
    // A range queue neither hands its memory on nor takes another queue's.
    bool m_IsRangeQueue = false;
};
