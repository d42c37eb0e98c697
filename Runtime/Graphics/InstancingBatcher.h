// Instanced drawing of render nodes and of explicit instanced draws: the batcher knows the layout of
// a set of programs' per-instance arrays, cuts the instances into chunks that fit, has a job fill
// each chunk's constant-buffer memory and issues one instanced draw per run of one mesh.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/InstancingProps.h"
#include "Runtime/Utilities/dynamic_array.h"

class GfxBuffer;
class GpuProgramParameters;
class RenderNodeQueue;
class ShaderPropertySheet;
class VertexDeclaration;
struct RenderNode;
struct SharedMaterialData;
struct ShaderKeywordSet;

enum InstancingFlagBits : uint32_t
{
    kInstancingFlagSupported = 1,
    // Instance arrays may be sized by the constant-buffer limit.
    kInstancingFlagSizeFromBufferLimit = 2,
    // Bound instance counts are rounded up to a multiple of 32.
    kInstancingFlagRoundInstanceCount = 4,
    // Bound buffer sizes are exact, not rounded up to 2,048 bytes.
    kInstancingFlagExactBufferSize = 8,
};

// Built-in instanced property bits of a batcher's mask.
constexpr uint32_t kInstancedLODFadeBit = 1u << 1;
constexpr uint32_t kInstancedSHBits = 0x7Fu << 4;
constexpr uint32_t kInstancedOcclusionBit = 1u << 11;
constexpr uint32_t kInstancedLightmapSTBit = 1u << 12;

struct InstancingGlobals
{
    uint32_t flags = 0;
    uint32_t maxConstantBufferSize = 0;
    uint32_t defaultMaxInstances = 0xFFFFFFFFu;
};

// The globals for a device: whether it instances, its constant-buffer limit, its renderer type
// and the instance limit an OpenGL device reports.
InstancingGlobals ComputeInstancingGlobals(bool supported, int64_t maxConstantBufferSize, int rendererType,
    uint32_t glInstanceLimit);
const InstancingGlobals& GetInstancingGlobals();
void SetInstancingGlobals(const InstancingGlobals& globals);
// Recomputes the globals from the current device (run when graphics has been initialised).
void UpdateInstancingGlobalsFromDevice();
bool IsInstancingSupported();
bool IsInstancingArraySizeRounded();

// One 16-byte entry of an instance entry list: entry 0 of an instance holds the node and
// sub-mesh indices, the others hold vectors.
struct InstanceEntryIds
{
    uint32_t nodeIndex;
    uint32_t subMeshIndex;
    uint32_t reserved[2];
};
union InstanceEntry
{
    InstanceEntryIds ids;
    float value[4];
};

// Where an instance's vectors lie among its perInstance entries (0: absent).
struct InstanceEntryLayout
{
    uint32_t perInstance = 1;
    uint32_t shSlot = 0;
    uint32_t occlusionSlot = 0;
    uint32_t lightmapSlot = 0;
};

// The per-object property block a node draws a sub-mesh with: the renderer's own sheet for that
// sub-mesh's material slot (its renderer-wide sheet when it has one), else a sprite node's sheet;
// null when it has neither.
const ShaderPropertySheet* GetRenderNodePropertyBlock(const RenderNode& node, uint32_t subMeshIndex);
// Whether the node has a per-object property block for any of its sub-meshes.
bool RenderNodeHasPropertyBlock(const RenderNode& node);
// Whether the node was made by a sprite renderer.
bool IsSpriteRenderNode(const RenderNode& node);

// Writes instances [firstInstance, firstInstance + count) of the entry list into slots
// 0..count-1 of the chunk's buffers (the node writer).
void WriteInstancesFromNodes(const InstancedProperty* properties, size_t propertyCount, uint32_t groupedBuiltinMask,
    uint8_t* const* bufferData, uint32_t firstInstance, uint32_t count, const ShaderPropertySheet* defaults,
    const RenderNode* nodes, const InstanceEntry* entries, const InstanceEntryLayout& layout);

// The explicit instanced draw of DrawInstancedFromBlock: optional coefficient blocks, occlusion
// vector and LOD fade shared by every instance, the occlusion channel and the odd-negative-scale state.
struct InstancedBlockDrawDesc
{
    const Vector4f* coefficientsA = nullptr;  // SHAr, SHAg, SHAb
    const Vector4f* coefficientsB = nullptr;  // SHBr, SHBg, SHBb, SHC
    const Vector4f* occlusion = nullptr;
    // The LOD fade (x, y) shared by every instance; null: the block's arrays.
    const Vector4f* lodFade = nullptr;
    int32_t occlusionChannel = -1;
    bool oddNegativeScale = false;
};

// A prepared mesh draw: the buffers, the declaration and the sub-mesh's range.
struct InstancedMeshDraw
{
    enum
    {
        // A mesh's eight streams and the default stream.
        kMaxStreams = 9
    };
    GfxBuffer* indexBuffer = nullptr;
    GfxBuffer* vertexBuffers[kMaxStreams] = {};
    uint32_t strides[kMaxStreams] = {};
    int streamCount = 0;
    VertexDeclaration* declaration = nullptr;
    DrawBuffersRange range = {};
};

// Prepares the mesh of a node's sub-mesh for drawing; false when it cannot be drawn.
typedef bool (*InstancingSetupCallback)(const RenderNode* nodes, uint32_t nodeIndex, uint32_t subMesh, void* userData,
    InstancedMeshDraw& out);

class InstancingBatcher
{
public:
    // The programs of the six stages (null entries skipped).
    enum
    {
        kStageCount = 6
    };
    // An ordinary per-instance scalar, vector or matrix, or a value read as a shared uniform.
    enum
    {
        kUsedScalar = 0,
        kUsedVector = 1,
        kUsedMatrix = 2,
        kUsedShared = 3,
    };

    InstancingBatcher();
    ~InstancingBatcher();
    InstancingBatcher(const InstancingBatcher&) = delete;
    InstancingBatcher& operator=(const InstancingBatcher&) = delete;

    void Build(const GpuProgramParameters* const* stages);
    void Reset();
    // Whether a renderer with this per-renderer block can still be drawn instanced.
    bool IsCompatible(const ShaderPropertySheet* block) const;
    // How many instances entryCount entries describe, and the entry layout.
    uint32_t GetInstanceDataLayout(uint32_t entryCount, InstanceEntryLayout* outLayout) const;

    void RenderNodes(RenderNodeQueue& queue, const InstanceEntry* entries, uint32_t entryCount,
        InstancingSetupCallback setup, void* userData);
    // Instances take their values from the block's arrays; indices (when given with a non-negative
    // count) select the object-to-world elements. A null mesh draw draws nothing.
    void DrawInstancedFromBlock(RenderNodeQueue& queue, const ShaderPropertySheet& block,
        const InstancedBlockDrawDesc& desc, const InstancedMeshDraw* mesh, const uint32_t* indices, int32_t indexCount);
    // Fills and uploads defaults for the largest chunk; false unless sized from the buffer limit.
    bool PrepareDefaults();
    // After PrepareDefaults: the buffers stay bound as for the largest chunk and the device draws with
    // that instance count; 0 binds the declared buffers again, as a draw ends.
    void BindInstanceCount(uint32_t count);
    // Mode 1 sets the instancing keyword, mode 2 the procedural one, mode 0 clears both.
    static void SetInstancingKeywordMode(ShaderKeywordSet& keywords, int mode);

    // The owner's defaults (not counted here; each job counts its own reference).
    void SetDefaults(SharedMaterialData* defaults) { m_Defaults = defaults; }
    SharedMaterialData* GetDefaults() const { return m_Defaults; }

    bool GetSizeFromBufferLimit() const { return m_SizeFromBufferLimit; }
    uint32_t GetMaxInstances() const { return m_MaxInstances; }
    uint32_t GetBuiltinMask() const { return m_BuiltinMask; }
    uint32_t GetGroupedBuiltinMask() const { return m_GroupedBuiltinMask; }
    const dynamic_array<InstancedProperty>& GetProperties() const { return m_Properties; }
    const dynamic_array<uint64_t>& GetConstantBuffers() const { return m_ConstantBuffers; }
    const dynamic_array<uint32_t>& GetLastPropertyOfBuffer() const { return m_LastPropertyOfBuffer; }
    // (name id << 32 | kind) words sorted by the signed name id; FindUsedProperty answers the kind or -1.
    const dynamic_array<uint64_t>& GetUsedProperties() const { return m_UsedProperties; }
    int FindUsedProperty(int32_t nameId) const;

    // Adds one struct member; public for the build and for tests.
    void AddProperty(int32_t nameId, int bufferIndex, int shaderType, int rows, int columns, int stride, int offset);

private:
    // Binds and allocates the buffers of a chunk of n instances; fills blocks and sizes.
    // boundKeys gets the keys as bound (the declared keys unless sized from the buffer limit).
    void PrepareChunkBuffers(uint32_t n, void** blocks, uint32_t* sizes, uint64_t* boundKeys);
    // The data sizes of a chunk of n instances and its keys as bound; answers the bound instance count.
    uint32_t ComputeChunkKeys(uint32_t n, uint32_t* sizes, uint64_t* boundKeys) const;
    void UnbindChunkBuffers(const uint64_t* boundKeys);
    void AddUsed(int32_t nameId, uint32_t kind);

    bool m_SizeFromBufferLimit;
    uint32_t m_MaxInstances;
    uint32_t m_BuiltinMask;
    uint32_t m_GroupedBuiltinMask;
    SharedMaterialData* m_Defaults;
    dynamic_array<uint64_t> m_UsedProperties;
    dynamic_array<uint64_t> m_ConstantBuffers;
    dynamic_array<uint32_t> m_LastPropertyOfBuffer;
    dynamic_array<InstancedProperty> m_Properties;
};

// The name id of ludex_BaseInstanceID.
int32_t GetBaseInstanceIDPropertyId();
