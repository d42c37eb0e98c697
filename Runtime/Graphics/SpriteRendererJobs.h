// How sprite renderers become draws: one render node per visible sprite renderer holding a reference
// to the sprite's mesh block, its tint, flips and texture properties; at draw time the geometry is
// copied into the device's dynamic buffer with transform, colour and flips applied on the CPU, small
// sprites merged into few draws.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/SpriteRenderData.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

class BaseRenderer;
class GfxBuffer;
class GfxDevice;
class RenderNodeQueue;
class Texture2D;
class VertexDeclaration;
struct BatchRenderData;
struct InstancedMeshDraw;
struct RenderNode;
struct SharedMeshData;

// A renderer's "_MainTex" sheet, shared by reference with the nodes prepared from it: the renderer
// keeps it from frame to frame while its texture stays the same, and a node keeps the sheet it was
// prepared with even when the renderer moves on to another.
struct SpriteSecondaryBinding
{
    int32_t nameID;
    uint32_t textureID;
    int32_t dimension;
    bool operator==(const SpriteSecondaryBinding& o) const
    {
        return nameID == o.nameID && textureID == o.textureID && dimension == o.dimension;
    }
};

struct SpritePropertySheet
{
    SpritePropertySheet();
    // The count is the sheet's own, so that a threaded device holding the sheet by reference keeps
    // the record alive.
    void Retain() { sheet.AddRef(); }
    // Destroys the sheet with the last reference.
    void Release() { sheet.Release(); }

    ShaderPropertySheet sheet;
    // What the sheet holds.
    uint32_t textureID;
    int32_t dimension;
    Vector4f texelSize;
    // "_MaskInteractionEnabled": 1 for a renderer drawn inside or outside sprite masks, else 0.
    float maskInteractionEnabled;
    // "_AlphaTex" (the sprite's alpha texture; ID 0 without one) and "_EnableExternalAlpha" (1 with one).
    uint32_t alphaTextureID;
    int32_t alphaDimension;
    // The sprite's secondary textures that resolve, each under its own property name.
    dynamic_array<SpriteSecondaryBinding> secondary;
};

// The sheet for the texture and mask flag, one reference taken for the caller; `cached` (the renderer's, one
// reference of its own) is reused while it holds the same values, else replaced. Null and the
// cache dropped without a texture. `shared` (may be null), another renderer's sheet, replaces
// `cached` when it holds the texture's values, so renderers of one texture share one sheet.
SpritePropertySheet* AcquireSpritePropertySheet(SpritePropertySheet*& cached, Texture2D* texture,
    Texture2D* alphaTexture, const dynamic_array<SecondarySpriteTexture>* secondary, float maskInteractionEnabled,
    SpritePropertySheet* shared = nullptr);
// The same without a reference for the caller.
SpritePropertySheet* UpdateSpritePropertySheet(SpritePropertySheet*& cached, Texture2D* texture,
    Texture2D* alphaTexture, const dynamic_array<SecondarySpriteTexture>* secondary, float maskInteractionEnabled,
    SpritePropertySheet* shared);

// The block a sprite render node carries; the clean-up drops its references.
// A node may draw with a mesh or sheet another node of its queue holds the reference for (the queue
// releases all its nodes together).
struct SpriteRenderNodeData
{
    SharedMeshData* meshData;
    // The reference that keeps `meshData` alive, dropped at clean-up; null when another node holds it.
    SharedMeshData* meshOwner;
    // Positions to draw instead of the mesh's (same stride as the position stream); null normally.
    const uint8_t* positionOverride;
    ColorRGBAf color;
    uint8_t flipX;
    uint8_t flipY;
    int32_t maskInteraction;
    // "_MainTex" and its texel size; null when the sprite has no texture.
    const ShaderPropertySheet* properties;
    // The reference that keeps `properties` alive, dropped at clean-up; null when another node holds
    // it or the sheet is not shared.
    SpritePropertySheet* propertiesOwner;
    VertexDeclaration* vertexDeclaration;
    GfxBuffer* indexBuffer;
    GfxBuffer* vertexBuffers[4];
    int32_t vertexBufferCount;
};

// The visible renderers handed to node preparation and where preparation stands.
struct SpriteNodePrepareContext
{
    BaseRenderer* const* renderers = nullptr;
    // The LOD fade of each renderer's visible entry; null: the queue's preparing fade for all.
    const int32_t* lodFades = nullptr;
    int32_t count = 0;
    int32_t position = 0;
    RenderNodeQueue* queue = nullptr;
    // Entries the job pass left to the main-thread pass.
    dynamic_array<int32_t>* deferred = nullptr;
    // A renderer's incomplete mesh is reported (node preparation); a renderer adding its node on its
    // own gets no node without a message.
    bool reportIncompleteMesh = true;
};

// One sprite of a geometry batch.
struct SpriteBatchSprite
{
    uint32_t copyFlags;
    ColorRGBA32 color;
    const SharedMeshData* mesh;
    const uint8_t* positionOverride;
    Matrix4x4f worldMatrix;
    uint32_t firstVertex;
    uint32_t vertexCount;
    uint32_t indexCount;
};

// The unit of one geometry job: up to kMaxSprites sprites written one after the other.
struct SpriteBatch
{
    static constexpr int kMaxSprites = 64;
    SpriteBatchSprite sprites[kMaxSprites];
    int32_t spriteCount;
    uint32_t baseVertex;
    uint32_t vertexCount;
    uint32_t indexCount;
    uint8_t* vertexOut;
    uint16_t* indexOut;
};

enum SpriteCopyFlags : uint32_t
{
    kSpriteCopyColor = 1u << 8,
    kSpriteCopyFlipX = 1u << 9,
    kSpriteCopyFlipY = 1u << 10,
};

// Limits of the batched path.
enum : uint32_t
{
    kSpriteBatchMaxMeshVertices = 300,
    kSpriteBatchMaxChannelVertices = 900,
    kSpriteBatchMaxIndices = 32000,
    kSpriteBatchMaxVertices = 65535,
    kSpriteBatchMaxBatchesPerWave = 88,
};

// The plain output vertex: position (3 floats), colour (4 bytes), texcoord0 (2 floats). A normal (3 floats)
// and a tangent (4 floats) the shader asks for follow the position.
constexpr uint32_t kSpriteOutputStride = 24;

void InitSpriteRendererShaderProperties();

// Prepares the sprite renderers from the context's position to its end (the first renderer of
// another type ends the pass); the queue grows by one node per drawable sprite, its record carved
// from the queue's node data buffer.
void PrepareSpriteRenderNodes(SpriteNodePrepareContext& context);
// Off the main thread: only renderers whose data is current get nodes; the others are deferred.
void PrepareSpriteRenderNodesJob(SpriteNodePrepareContext& context);
// Installs the two as the node producers of renderer type 3 (the sprite renderer's class start-up).
void RegisterSpriteRendererCallbacks();
// The process-wide unit prepared nodes snap their world translation to, per axis, to the nearest
// multiple; 0 (the default) leaves it as it is.
void SetSpritePixelSnapUnit(float unit);
float GetSpritePixelSnapUnit();

void DrawSpriteRenderNode(const RenderNodeQueue& queue, int32_t nodeIndex, uint32_t requestedChannels, int32_t subset);
// The same for one node alone, copied in its local space: the caller sets its world matrix.
void DrawSpriteNode(const RenderNode& node, uint32_t requestedChannels, int32_t subset);
// The sprite nodes' draw callback: DrawSpriteNode for the entry.
void DrawSpriteRenderNodeCallback(const RenderNode* nodes, uint32_t nodeIndex, int32_t channels, int32_t subMesh);
// Draws a run of nodes that share a material; small sprites are merged when dynamic batching is on.
void DrawSpriteRenderNodes(const RenderNodeQueue& queue, const int32_t* nodes, int32_t count,
    uint32_t requestedChannels, bool dynamicBatching);
// The sprite nodes' batch callback: DrawSpriteRenderNodes over the batch's entries, in the queue
// the batch's nodeData names; with an instancing batcher in the batch, the entries are handed to it,
// each node drawn from its own buffers (GetSpriteNodeDrawBuffers).
void DrawSpriteRenderNodeBatch(const RenderNode* nodes, const BatchRenderData& batch, int32_t channels);
void DrawSpriteBatches(const RenderNodeQueue& queue, const int32_t* nodes, int32_t count, uint32_t requestedChannels);
void SpriteBatchGeometryJob(SpriteBatch& batch);
void CleanupSpriteRenderNode(RenderNode& node);
// The index budget of one geometry batch for a number of job workers.
uint32_t GetSpriteBatchIndexLimit(int32_t workerCount);
// For a caller drawing through its own batch: the record's index buffer and vertex streams, the
// declaration for the requested channels (those the mesh lacks read from the device's default
// stream, bound after the record's) and submesh 0's range. False when it has nothing to draw.
bool SetupSpriteDrawBuffers(const SpriteRenderNodeData& data, GfxDevice& device, uint32_t requestedChannels,
    InstancedMeshDraw& out);
// The node's own buffer set, through SetupSpriteDrawBuffers.
bool GetSpriteNodeDrawBuffers(const RenderNode& node, uint32_t requestedChannels, InstancedMeshDraw& out);
