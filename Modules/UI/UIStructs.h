// The records the canvas, its renderers and its jobs share: element slots, elements, the canvas's
// render data, draw instructions, geometry items, batches and the batch data.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

class GfxBuffer;
struct CanvasRenderData;

enum
{
    kCanvasMaxSubMeshes = 8,
    kCanvasRebuildGeometry = 2,
    kCanvasRebuildElementOrder = 4,
    // Only colours changed: the changed elements' vertices are rewritten in place.
    kCanvasRebuildColors = 8,
};

// Where a renderer's element lives: its render data, the element index, the slot-pointer index and
// the draw-order number.
struct CanvasElementSlot
{
    CanvasRenderData* renderData = nullptr;
    int32_t elementIndex = -1;
    int32_t slotIndex = -1;
    int32_t absoluteDepth = -1;

    void Reset()
    {
        renderData = nullptr;
        elementIndex = -1;
        slotIndex = -1;
        absoluteDepth = -1;
    }
};

struct CanvasElement
{
    int32_t materialIDs[kCanvasMaxSubMeshes] = {};
    SubMesh subMeshes[kCanvasMaxSubMeshes];
    int32_t subMeshCount = 0;
    int32_t textureID = 0;
    int32_t textureInstanceID = 0;
    int32_t alphaTextureID = 0;
    Vector4f texelSizeVector{0.0f, 0.0f, 0.0f, 0.0f};
    SharedMeshData* mesh = nullptr;
    Matrix4x4f matrix = Matrix4x4f::identity;
    MinMaxAABB localBounds;
    MinMaxAABB canvasBounds;
    Vector4f rectMin{0.0f, 0.0f, 0.0f, 0.0f};
    Vector4f rectMax{0.0f, 0.0f, 0.0f, 0.0f};
    Vector4f color{1.0f, 1.0f, 1.0f, 1.0f};
    float alpha = 1.0f;
    Vector4f clipRect{0.0f, 0.0f, 0.0f, 0.0f};
    bool textureSampleAdd = false;
    bool clipEnabled = false;
    bool isNestedCanvas = false;
    bool flatInZ = true;
    bool cull = false;
    bool cullTransparentMesh = false;
    // A run of the only submesh's triangles whose texels are opaque white (FindOpaqueRun): the parts before it,
    // the run and the parts after it, with disjoint vertex ranges; whether the run's vertex colours are opaque.
    SubMesh opaqueParts[3];
    bool hasOpaqueRun = false;
    bool opaqueRunColors = false;
    int32_t opaqueTextureVersion = 0;

    // Drops the mesh reference.
    void ReleaseMesh();
};

// One element per renderer instruction (and one placeholder per nested canvas), in draw order.
struct CanvasRenderData
{
    Matrix4x4f canvasMatrix = Matrix4x4f::identity;
    dynamic_array<CanvasElementSlot*> slots{kMemDynamicArray};
    dynamic_array<CanvasElement> elements{kMemDynamicArray};
    uint32_t vertexTotal = 0;
    uint32_t indexTotal = 0;
    uint16_t dirty = 0;
    // Elements whose colour alone changed since the last update.
    dynamic_array<int32_t> colorChanged{kMemDynamicArray};

    CanvasRenderData() = default;
    CanvasRenderData(const CanvasRenderData&) = delete;
    CanvasRenderData& operator=(const CanvasRenderData&) = delete;
    ~CanvasRenderData() { Release(); }

    // Appends a default element for the slot (null for a nested-canvas placeholder).
    CanvasElement& AddElement(CanvasElementSlot* slot);
    // Detaches every slot, drops the elements' meshes and empties both arrays; the caller has waited
    // for the canvas's jobs.
    void Clear();
    // Clear, and give the memory back.
    void Release();
};

// What the prepare job makes of one element submesh.
struct UIDrawInstruction
{
    int32_t materialID;
    int32_t textureID;
    int32_t alphaTextureID;
    Vector4f texelSizeVector;
    SharedMeshData* mesh;
    SubMesh subMesh;
    int32_t index;
    Matrix4x4f matrix;
    Vector4f rectMin;
    Vector4f rectMax;
    MinMaxAABB canvasBounds;
    Vector4f color;
    float alpha;
    Vector4f clipRect;
    bool textureSampleAdd;
    bool clipEnabled;
    bool isNestedCanvas;
    bool flatInZ;
    bool valid;
    // Drawn without blending: every fragment it writes is opaque.
    bool opaque;
    int32_t elementIndex;
    int32_t subMeshIndex;
};

struct UIDepthEntry
{
    int32_t index;
    int32_t depth;
    int32_t materialID;
    uint32_t textureID;
    bool opaque;
};

struct UIJobSettings
{
    bool screenSpace = false;
    float bucketNormalizedSize = 0.1f;
    int32_t rectBucketSize = 120;
    int32_t channelFlags = 0;
    // Opaque runs sample this white texture in batches of their own; a screen-overlay canvas draws those of
    // opaque colours without blending.
    bool drawsOpaque = false;
    int32_t whiteTextureID = 0;
    Vector4f whiteTexelSize{0.0f, 0.0f, 0.0f, 0.0f};
};

// Where one instruction's geometry comes from and how it is placed.
struct UIGeometryItem
{
    SharedMeshData* meshData;
    uint32_t firstVertex;
    uint32_t vertexCount;
    uint32_t firstIndexByte;
    uint32_t indexCount;
    Matrix4x4f matrix;
    Vector4f color;
    int32_t baseVertex;
    uint8_t valid;
    uint8_t opaque;
    int32_t elementIndex;
    int32_t subMeshIndex;
};

// Where an element submesh's vertices start in the canvas vertex buffer; the entries of one
// element are chained through next.
struct CanvasElementPlacement
{
    int32_t next;
    int32_t element;
    int32_t subMesh;
    uint32_t firstVertex;
    // The item's own vertices of the submesh, and whether it was drawn opaque.
    uint32_t sourceFirstVertex;
    uint32_t vertexCount;
    bool opaque;
};

// The canvas's vertex and index buffers, shared with whoever draws them later.
struct CanvasGeometryBuffers
{
    int32_t memLabel;
    int32_t refCount;
    GfxBuffer* vertexBuffer;
    GfxBuffer* indexBuffer;
    uint32_t vertexBytes;
    uint32_t indexBytes;
    uint32_t stride;

    static CanvasGeometryBuffers* Create(GfxBuffer* vertexBuffer, GfxBuffer* indexBuffer, uint32_t vertexBytes,
        uint32_t indexBytes, uint32_t stride);
    void AddRef() { ++refCount; }
    // Drops one reference; the last one deletes both device buffers.
    void Release();
};

// A property sheet shared by a sub-batch and the draws recorded from it.
struct UIPropertySheet
{
    std::atomic<int> refCount{1};
    ShaderPropertySheet sheet{kMemShader};

    static UIPropertySheet* Create();
    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
};

struct CanvasBatch
{
    uint8_t kind;  // 0 sub-batches, 1 a nested canvas draws here
    int32_t materialID;
    int32_t firstSubBatch;
    int32_t subBatchCount;
    uint8_t opaque;  // 1: drawn without blending
};

struct CanvasSubBatch
{
    UIPropertySheet* properties = nullptr;
    DrawBuffersRange range{-1, 0, 0, 0, 0, 0, 0, 0};
};

struct CanvasBatchData
{
    dynamic_array<CanvasBatch> batches{kMemDynamicArray};
    dynamic_array<CanvasSubBatch> subBatches{kMemDynamicArray};
    int32_t usedSubBatches = 0;
    Vector3f boundsMin = Vector3f::infinityVec;
    Vector3f boundsMax{-kInfinity, -kInfinity, -kInfinity};
    CanvasGeometryBuffers* geometry = nullptr;
    int32_t channelMask = 0;
    JobFence batchJobFence;
    // The geometry write of the last job chain; ended on the main thread once its fence is done.
    JobFence geometryFence;
    bool geometryMapped = false;
    uint32_t mappedVertexBytes = 0;
    uint32_t mappedIndexBytes = 0;
    // Written by the geometry job: per element the first placement (-1 none); valid when every
    // item of the chain was written.
    dynamic_array<int32_t> elementPlacements{kMemDynamicArray};
    dynamic_array<CanvasElementPlacement> placements{kMemDynamicArray};
    uint32_t placedVertexCount = 0;
    bool placementsValid = false;
    // The placed vertices as the buffer holds them: a colour change rewrites its elements' vertices here and
    // the whole range goes to the buffer in one write.
    dynamic_array<uint8_t> placedVertices{kMemDynamicArray};

    CanvasBatchData() = default;
    CanvasBatchData(const CanvasBatchData&) = delete;
    CanvasBatchData& operator=(const CanvasBatchData&) = delete;
    ~CanvasBatchData() { Clear(); }

    // Waits for the jobs, drops the sheets and the geometry and empties the arrays.
    void Clear();
    // Waits for the job chain and ends the geometry writes.
    void Sync();
};
