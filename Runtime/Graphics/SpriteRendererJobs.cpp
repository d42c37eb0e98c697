#include "Runtime/Graphics/SpriteRendererJobs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"

namespace
{
    FastPropertyName s_RendererColor;
    FastPropertyName s_Flip;
    FastPropertyName s_MainTex;
    FastPropertyName s_MainTexTexelSize;

    void EnsureSpritePropertyNames()
    {
        if (s_RendererColor.index == -1 || s_MainTex.index == -1)
            InitSpriteRendererShaderProperties();
    }

    // The output layout every sprite draw uses: position, colour, texcoord0 in one stream.
    const VertexChannelsInfo& SpriteOutputLayout()
    {
        static const VertexChannelsInfo layout = [] {
            VertexChannelsInfo info = {};
            info.channels[kVertexPosition] = ChannelInfo{0, 0, kVertexFormatFloat32, 3};
            info.channels[kVertexColor] = ChannelInfo{0, 12, kVertexFormatUNorm8, 4};
            info.channels[kVertexTexCoord0] = ChannelInfo{0, 16, kVertexFormatFloat32, 2};
            return info;
        }();
        return layout;
    }

    // Positions must be 2 or 3 floats and UVs 2 floats for the copy below.
    bool SpriteMeshCopyable(const SharedMeshData& mesh)
    {
        const VertexData& vd = mesh.vertexData;
        if (vd.GetData() == nullptr || !vd.HasChannel(kVertexPosition))
            return false;
        const ChannelInfo& position = vd.GetChannel(kVertexPosition);
        if (position.format != kVertexFormatFloat32 || position.GetDimension() < 2)
            return false;
        if (vd.HasChannel(kVertexTexCoord0))
        {
            const ChannelInfo& uv = vd.GetChannel(kVertexTexCoord0);
            if (uv.format != kVertexFormatFloat32 || uv.GetDimension() < 2)
                return false;
        }
        return mesh.indexFormat == kIndexFormat16;
    }

    // Writes the sprite's vertices (flipped, then transformed) and its indices offset by baseVertex.
    void CopySpriteGeometry(const SpriteBatchSprite& sprite, uint32_t baseVertex, uint8_t* vertexOut,
        uint16_t* indexOut)
    {
        const SharedMeshData& mesh = *sprite.mesh;
        const VertexData& vd = mesh.vertexData;
        const StridedPointer positions = vd.GetChannelData(kVertexPosition, sprite.firstVertex);
        const uint8_t* positionSource = sprite.positionOverride ? sprite.positionOverride : positions.data;
        const bool hasZ = vd.GetChannel(kVertexPosition).GetDimension() >= 3;
        StridedPointer uvs = {nullptr, 0};
        if (vd.HasChannel(kVertexTexCoord0))
            uvs = vd.GetChannelData(kVertexTexCoord0, sprite.firstVertex);
        const float sx = (sprite.copyFlags & kSpriteCopyFlipX) ? -1.0f : 1.0f;
        const float sy = (sprite.copyFlags & kSpriteCopyFlipY) ? -1.0f : 1.0f;
        // The flips folded into the matrix's first two columns (a sign change, so the same results).
        const float* m = &sprite.worldMatrix.Get(0, 0);
        const float m0 = m[0] * sx, m1 = m[1] * sx, m2 = m[2] * sx;
        const float m4 = m[4] * sy, m5 = m[5] * sy, m6 = m[6] * sy;
        struct OutputVertex
        {
            float x, y, z;
            ColorRGBA32 color;
            float u, v;
        };
        static_assert(sizeof(OutputVertex) == kSpriteOutputStride, "the output vertex layout");
        OutputVertex out;
        out.color = sprite.color;
        out.u = 0.0f;
        out.v = 0.0f;
        const size_t positionBytes = (hasZ ? 3 : 2) * sizeof(float);
        for (uint32_t v = 0; v < sprite.vertexCount; ++v)
        {
            float p[3] = {0.0f, 0.0f, 0.0f};
            std::memcpy(p, positionSource + size_t(v) * positions.stride, positionBytes);
            out.x = m0 * p[0] + m4 * p[1] + m[8] * p[2] + m[12];
            out.y = m1 * p[0] + m5 * p[1] + m[9] * p[2] + m[13];
            out.z = m2 * p[0] + m6 * p[1] + m[10] * p[2] + m[14];
            if (uvs.data)
                std::memcpy(&out.u, uvs.data + size_t(v) * uvs.stride, 2 * sizeof(float));
            std::memcpy(vertexOut + size_t(v) * kSpriteOutputStride, &out, sizeof(out));
        }
        const uint16_t* indices = reinterpret_cast<const uint16_t*>(mesh.indexBuffer.data());
        for (uint32_t i = 0; i < sprite.indexCount; ++i)
        {
            uint16_t index;
            std::memcpy(&index, indices + i, sizeof(index));
            indexOut[i] = uint16_t(baseVertex + index);
        }
    }

    SpriteBatchSprite MakeBatchSprite(const RenderNode& node, const Matrix4x4f& matrix)
    {
        const SpriteRenderNodeData& data = *static_cast<const SpriteRenderNodeData*>(node.customData);
        SpriteBatchSprite sprite;
        sprite.copyFlags = kSpriteCopyColor | (data.flipX ? uint32_t(kSpriteCopyFlipX) : 0u) |
            (data.flipY ? uint32_t(kSpriteCopyFlipY) : 0u);
        sprite.color = GetSpriteVertexColor(data.color);
        sprite.mesh = data.meshData;
        sprite.positionOverride = data.positionOverride;
        sprite.worldMatrix = matrix;
        sprite.firstVertex = 0;
        sprite.vertexCount = data.meshData->vertexData.GetVertexCount();
        sprite.indexCount = data.meshData->GetIndexCount();
        return sprite;
    }

    const SpriteRenderNodeData* SpriteNodeData(RenderNodeQueue& queue, int32_t index)
    {
        if (index < 0 || size_t(index) >= queue.size())
            return nullptr;
        const SpriteRenderNodeData* data = static_cast<const SpriteRenderNodeData*>(queue[size_t(index)].customData);
        if (data == nullptr || data->meshData == nullptr || !SpriteMeshCopyable(*data->meshData))
            return nullptr;
        return data;
    }

    // The node's texture sheet, then the neutral colour and flip: both are already in the vertices.
    void ApplySpriteNodeProperties(GfxDevice& device, const SpriteRenderNodeData& data)
    {
        if (const DeviceStencilState* stencil = GetSpriteMaskStencilState(data.maskInteraction))
            device.SetStencilState(stencil, 1);
        if (data.properties)
            device.SetShaderPropertiesShared(*data.properties);
        ShaderPropertySheet neutral(kMemTempAlloc);
        neutral.SetVector(s_RendererColor.index, Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
        neutral.SetVector(s_Flip.index, Vector4f(1.0f, 1.0f, 0.0f, 0.0f));
        device.SetShaderPropertiesCopied(neutral);
    }

    bool SpriteNodeBatchable(const SpriteRenderNodeData& data)
    {
        const uint32_t vertices = data.meshData->vertexData.GetVertexCount();
        // Position, colour and texcoord0 are what the batch writes.
        const uint32_t channels = 3;
        return vertices <= kSpriteBatchMaxMeshVertices && vertices * channels <= kSpriteBatchMaxChannelVertices &&
            data.meshData->GetIndexCount() < kSpriteBatchMaxIndices;
    }

    bool SameSpriteChannels(const SpriteRenderNodeData& a, const SpriteRenderNodeData& b)
    {
        const VertexData& va = a.meshData->vertexData;
        const VertexData& vb = b.meshData->vertexData;
        const uint32_t mask = (1u << kVertexPosition) | (1u << kVertexTexCoord0);
        if ((va.GetChannelMask() & mask) != (vb.GetChannelMask() & mask))
            return false;
        return va.GetChannel(kVertexTexCoord0).format == vb.GetChannel(kVertexTexCoord0).format &&
            va.GetChannel(kVertexTexCoord0).GetDimension() == vb.GetChannel(kVertexTexCoord0).GetDimension();
    }

    uint64_t SpriteSheetKey(const SpriteRenderNodeData& data)
    {
        return data.properties ? data.properties->GetHash() : 0;
    }
}

void InitSpriteRendererShaderProperties()
{
    s_RendererColor.Init("_RendererColor");
    s_Flip.Init("_Flip");
    s_MainTex.Init("_MainTex");
    s_MainTexTexelSize.Init("_MainTex_TexelSize");
}

uint32_t GetSpriteBatchIndexLimit(int32_t workerCount)
{
    return std::max<uint32_t>(kSpriteBatchMaxIndices / uint32_t(std::max(workerCount, 1)), 4000u);
}

SpritePropertySheet::SpritePropertySheet()
    : refCount(1), sheet(kMemRenderer), textureID(0), dimension(0), texelSize(0.0f, 0.0f, 0.0f, 0.0f)
{
}

void SpritePropertySheet::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        SpritePropertySheet* self = this;
        LUDEX_DELETE(self, kMemRenderer);
    }
}

SpritePropertySheet* AcquireSpritePropertySheet(SpritePropertySheet*& cached, Texture2D* texture)
{
    if (texture == nullptr)
    {
        if (cached != nullptr)
            cached->Release();
        cached = nullptr;
        return nullptr;
    }
    const uint32_t textureID = texture->GetTextureID();
    const int32_t dimension = texture->GetDimension();
    const Vector2f texel = texture->GetTexelSize();
    const Vector4f texelSize(texel.x, texel.y, float(texture->GetDataWidth()), float(texture->GetDataHeight()));
    SpritePropertySheet* sheet = cached;
    if (sheet == nullptr || sheet->textureID != textureID || sheet->dimension != dimension ||
        !(sheet->texelSize == texelSize))
    {
        // Nodes still drawing with the old values keep their sheet; the renderer takes a new one.
        if (sheet != nullptr)
            sheet->Release();
        EnsureSpritePropertyNames();
        sheet = LUDEX_NEW(SpritePropertySheet, kMemRenderer)();
        sheet->textureID = textureID;
        sheet->dimension = dimension;
        sheet->texelSize = texelSize;
        sheet->sheet.SetTextureWithId(s_MainTex.index, textureID, dimension);
        sheet->sheet.SetVector(s_MainTexTexelSize.index, texelSize);
        sheet->sheet.ComputeHash();
        cached = sheet;
    }
    sheet->Retain();
    return sheet;
}

void CleanupSpriteRenderNode(RenderNode& node)
{
    SpriteRenderNodeData* data = static_cast<SpriteRenderNodeData*>(node.customData);
    if (data == nullptr)
        return;
    if (data->meshData)
        data->meshData->Release();
    data->meshData = nullptr;
    if (data->propertiesOwner)
        data->propertiesOwner->Release();
    data->propertiesOwner = nullptr;
    data->properties = nullptr;
    // The record itself lives in the queue's node data buffer.
    node.customData = nullptr;
}

namespace
{
    // Fills one node for the renderer; false (and no node) when it has nothing to draw.
    // The node's material slots, one reference each; off the main thread only materials whose
    // shared data is current are taken.
    void FillSpriteNodeMaterials(const SpriteRenderer& renderer, RenderNodeQueue& queue, RenderNode& node,
        bool mainThread)
    {
        if (mainThread)
        {
            BaseRenderer::FillRenderNodeMaterials(renderer, queue, node);
            return;
        }
        const int32_t count = renderer.GetMaterialCount();
        node.materialCount = count > 0 ? count : 0;
        node.materials = nullptr;
        if (count <= 0)
            return;
        node.materials = static_cast<RenderNodeMaterial*>(
            queue.AllocateScratch(sizeof(RenderNodeMaterial) * size_t(count)));
        for (int32_t i = 0; i < count; ++i)
        {
            const int32_t id = renderer.GetMaterial(i);
            const Material* material = id != 0
                ? dynamic_ludex_cast<Material>(Object::IDToPointerThreadSafe(id, false))
                : nullptr;
            node.materials[i].sharedMaterialData = material != nullptr ? material->TryGetSharedMaterialData() : nullptr;
            node.materials[i].customRenderQueue = material != nullptr ? material->GetCustomRenderQueue() : -1;
        }
    }

    bool PrepareSpriteRenderNode(SpriteRenderer& renderer, RenderNodeQueue& queue, bool mainThread)
    {
        if (mainThread)
        {
            if (!renderer.PrepareForDraw(false))
                return false;
        }
        SpriteRenderData* renderData = renderer.SelectRenderData();
        if (renderData == nullptr)
            return false;
        SharedMeshData* mesh = renderData->AcquireSharedMeshData();
        if (mesh == nullptr)
            return false;
        if (mesh->subMeshes.size() != 1 || mesh->GetIndexCount() == 0)
        {
            mesh->Release();
            LUDEX_LOG_WARNING_OBJECT(renderer.GetInstanceID(),
                "Incomplete mesh data in Sprite. Please reimport or recreate the Sprite.");
            return false;
        }
        if (mesh->vertexData.GetVertexCount() == 0)
        {
            mesh->Release();
            return false;
        }
        Sprite* sprite = renderer.GetCurrentSprite();
        RenderNode& node = queue.Add();
        BaseRenderer::FillRenderNodeTransform(renderer, 0, node);
        BaseRenderer::ClearRenderNodeProbes(node);
        node.material = renderer.GetMaterialCount() > 0 ? renderer.GetMaterial(0) : 0;
        FillSpriteNodeMaterials(renderer, queue, node, mainThread);
        renderer.FillPerMaterialProperties(queue, node);
        node.instanceID = renderer.GetInstanceID();
        node.spriteID = sprite ? sprite->GetSpriteID() : 0;
        if (renderer.GetSpriteSortPoint() == 1 && sprite != nullptr &&
            renderer.GetDrawMode() == SpriteRenderer::kDrawModeSimple)
        {
            const AABB local = sprite->GetBounds(renderer.GetFlipX(), renderer.GetFlipY(), true);
            node.localAABB = local;
            TransformAABB(local, node.worldMatrix, node.worldAABB);
        }

        void* record = queue.AllocateScratch(sizeof(SpriteRenderNodeData), alignof(SpriteRenderNodeData));
        if (record == nullptr)
        {
            // Unwinds the node: no record, no draw.
            mesh->Release();
            node.customData = nullptr;
            return true;
        }
        SpriteRenderNodeData* data = new (record) SpriteRenderNodeData();
        data->meshData = mesh;
        data->positionOverride = nullptr;
        data->color = renderer.GetColor();
        data->flipX = renderer.GetFlipX() ? 1 : 0;
        data->flipY = renderer.GetFlipY() ? 1 : 0;
        data->maskInteraction = renderer.GetMaskInteraction();
        data->propertiesOwner = renderer.AcquirePropertySheet(renderData->ResolveTexture());
        data->properties = data->propertiesOwner ? &data->propertiesOwner->sheet : nullptr;
        data->vertexDeclaration = renderData->GetVertexDeclaration();
        data->indexBuffer = renderData->GetIndexBuffer();
        data->vertexBufferCount = 0;
        for (int s = 0; s < 4; ++s)
        {
            data->vertexBuffers[s] = renderData->GetVertexBuffer(s);
            if (data->vertexBuffers[s] != nullptr)
                data->vertexBufferCount = s + 1;
        }
        node.customData = data;
        node.cleanup = &CleanupSpriteRenderNode;
        node.batchWordA = 3;
        node.batchWordB = int32_t(uint32_t(SpriteSheetKey(*data)));
        return true;
    }

    // How far ahead of the renderer being prepared its successors' lines are loaded: the renderers
    // themselves first, then (once those have arrived) what they point to.
    constexpr int32_t kSpritePrefetchRenderers = 8;
    constexpr int32_t kSpritePrefetchReferences = 4;

    // Starts loading a cache line (a hint, never a fault).
    inline void PrefetchLine(const void* address)
    {
#if defined(__x86_64__) || defined(__i386__)
        asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(address)));
#else
        __builtin_prefetch(address);
#endif
    }

    void PrefetchSpriteRenderer(const BaseRenderer* base)
    {
        if (base == nullptr)
            return;
        const char* begin = reinterpret_cast<const char*>(
            static_cast<const SpriteRenderer*>(static_cast<const Renderer*>(base)));
        for (size_t offset = 0; offset < sizeof(SpriteRenderer); offset += 64)
            PrefetchLine(begin + offset);
    }

    void PrefetchSpriteRendererReferences(const BaseRenderer* base)
    {
        if (base == nullptr || base->GetRendererType() != kRendererSprite)
            return;
        const SpriteRenderer& renderer = *static_cast<const SpriteRenderer*>(static_cast<const Renderer*>(base));
        if (const void* gameObject = renderer.GetGameObjectPtr())
            PrefetchLine(gameObject);
        if (const void* sheet = renderer.GetPropertySheetAddress())
            PrefetchLine(sheet);
    }

    void PrepareSpriteRenderNodesImpl(SpriteNodePrepareContext& context, bool mainThread)
    {
        for (int32_t ahead = context.position;
             ahead < std::min(context.count, context.position + kSpritePrefetchRenderers); ++ahead)
            PrefetchSpriteRenderer(context.renderers[ahead]);
        for (; context.position < context.count; ++context.position)
        {
            if (context.position + kSpritePrefetchRenderers < context.count)
                PrefetchSpriteRenderer(context.renderers[context.position + kSpritePrefetchRenderers]);
            if (context.position + kSpritePrefetchReferences < context.count)
                PrefetchSpriteRendererReferences(context.renderers[context.position + kSpritePrefetchReferences]);
            BaseRenderer* base = context.renderers[context.position];
            if (base == nullptr)
                continue;
            if (base->GetRendererType() != kRendererSprite)
                break;
            SpriteRenderer& renderer = *static_cast<SpriteRenderer*>(static_cast<Renderer*>(base));
            if (renderer.GetCurrentSprite() == nullptr && renderer.GetSprite() == nullptr)
                continue;
            if (!mainThread && !renderer.PrepareForDraw(true))
            {
                if (context.deferred)
                    context.deferred->push_back(context.position);
                continue;
            }
            PrepareSpriteRenderNode(renderer, *context.queue, mainThread);
        }
    }
}

void PrepareSpriteRenderNodes(SpriteNodePrepareContext& context)
{
    PrepareSpriteRenderNodesImpl(context, true);
}

void PrepareSpriteRenderNodesJob(SpriteNodePrepareContext& context)
{
    PrepareSpriteRenderNodesImpl(context, false);
}

void DrawSpriteRenderNode(RenderNodeQueue& queue, int32_t nodeIndex, uint32_t, int32_t)
{
    const SpriteRenderNodeData* data = SpriteNodeData(queue, nodeIndex);
    if (data == nullptr)
        return;
    EnsureSpritePropertyNames();
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f identity;
    identity.SetIdentity();
    const SpriteBatchSprite sprite = MakeBatchSprite(queue[size_t(nodeIndex)], identity);
    DynamicVBO& vbo = device.GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    if (!DynamicVBO::GetTriangleChunk(vbo, kSpriteOutputStride, sprite.vertexCount, sprite.indexCount,
            kPrimitiveTriangles, &vertices, &indices))
        return;
    CopySpriteGeometry(sprite, 0, static_cast<uint8_t*>(vertices), static_cast<uint16_t*>(indices));
    vbo.ReleaseChunk(sprite.vertexCount, sprite.indexCount);
    ApplySpriteNodeProperties(device, *data);
    vbo.DrawChunk(device.GetVertexDeclaration(SpriteOutputLayout()));
}

void SpriteBatchGeometryJob(SpriteBatch& batch)
{
    uint8_t* vertexOut = batch.vertexOut;
    uint16_t* indexOut = batch.indexOut;
    uint32_t base = batch.baseVertex;
    for (int32_t s = 0; s < batch.spriteCount; ++s)
    {
        const SpriteBatchSprite& sprite = batch.sprites[s];
        CopySpriteGeometry(sprite, base, vertexOut, indexOut);
        vertexOut += size_t(sprite.vertexCount) * kSpriteOutputStride;
        indexOut += sprite.indexCount;
        base += sprite.vertexCount;
    }
}

void DrawSpriteBatches(RenderNodeQueue& queue, const int32_t* nodes, int32_t count, uint32_t)
{
    if (count <= 0)
        return;
    EnsureSpritePropertyNames();
    GfxDevice& device = GetGfxDevice();
    const uint32_t indexLimit = GetSpriteBatchIndexLimit(GetJobQueueWorkerThreadCount());
    VertexDeclaration* declaration = device.GetVertexDeclaration(SpriteOutputLayout());
    Matrix4x4f identity;
    identity.SetIdentity();
    int32_t next = 0;
    while (next < count)
    {
        // One wave: whole sprites while the wave stays within the index and vertex budget.
        const int32_t waveCapacity = std::min<int32_t>(count - next, kSpriteBatchMaxBatchesPerWave);
        SpriteBatch* batches = static_cast<SpriteBatch*>(
            LUDEX_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(SpriteBatch) * size_t(waveCapacity), alignof(SpriteBatch)));
        int32_t batchCount = 0;
        uint32_t waveVertices = 0, waveIndices = 0;
        int32_t first = next;
        SpriteBatch* open = nullptr;
        for (; next < count; ++next)
        {
            const SpriteRenderNodeData* data = SpriteNodeData(queue, nodes[next]);
            if (data == nullptr)
                continue;
            const RenderNode& node = queue[size_t(nodes[next])];
            const uint32_t vertices = data->meshData->vertexData.GetVertexCount();
            const uint32_t indices = data->meshData->GetIndexCount();
            if (waveIndices + indices >= kSpriteBatchMaxIndices || waveVertices + vertices > kSpriteBatchMaxVertices)
            {
                if (open != nullptr || batchCount > 0)
                    break;
            }
            if (open == nullptr)
            {
                if (batchCount == waveCapacity)
                    break;
                open = &batches[batchCount++];
                open->spriteCount = 0;
                open->baseVertex = waveVertices;
                open->vertexCount = 0;
                open->indexCount = 0;
            }
            open->sprites[open->spriteCount++] = MakeBatchSprite(node, node.worldMatrix);
            open->vertexCount += vertices;
            open->indexCount += indices;
            waveVertices += vertices;
            waveIndices += indices;
            if (open->indexCount >= indexLimit || open->spriteCount == SpriteBatch::kMaxSprites)
                open = nullptr;
        }
        if (batchCount > 0 && waveVertices > 0 && waveIndices > 0)
        {
            DynamicVBO& vbo = device.GetDynamicVBO();
            void* vertexBlock = nullptr;
            void* indexBlock = nullptr;
            if (DynamicVBO::GetTriangleChunk(vbo, kSpriteOutputStride, waveVertices, waveIndices, kPrimitiveTriangles,
                    &vertexBlock, &indexBlock))
            {
                uint8_t* vertexOut = static_cast<uint8_t*>(vertexBlock);
                uint16_t* indexOut = static_cast<uint16_t*>(indexBlock);
                for (int32_t b = 0; b < batchCount; ++b)
                {
                    batches[b].vertexOut = vertexOut + size_t(batches[b].baseVertex) * kSpriteOutputStride;
                    batches[b].indexOut = indexOut;
                    indexOut += batches[b].indexCount;
                }
                // The batches write disjoint ranges; the jobs run here, in order.
                for (int32_t b = 0; b < batchCount; ++b)
                    SpriteBatchGeometryJob(batches[b]);
                vbo.ReleaseChunk(waveVertices, waveIndices);
                device.SetWorldMatrix(identity);
                vbo.DrawChunk(declaration);
            }
        }
        LUDEX_FREE(kMemTempJobAlloc, batches);
        if (next == first)
            ++next;  // a sprite too large for any wave is skipped rather than looped on
    }
}

void DrawSpriteRenderNodes(RenderNodeQueue& queue, const int32_t* nodes, int32_t count, uint32_t requestedChannels,
    bool dynamicBatching)
{
    if (count <= 0)
        return;
    EnsureSpritePropertyNames();
    GfxDevice& device = GetGfxDevice();
    int32_t i = 0;
    while (i < count)
    {
        const SpriteRenderNodeData* first = SpriteNodeData(queue, nodes[i]);
        if (first == nullptr)
        {
            ++i;
            continue;
        }
        if (!dynamicBatching || !SpriteNodeBatchable(*first))
        {
            const RenderNode& node = queue[size_t(nodes[i])];
            device.SetWorldMatrixAndType(node.worldMatrix, uint32_t(node.transformType));
            DrawSpriteRenderNode(queue, nodes[i], requestedChannels, 0);
            ++i;
            continue;
        }
        // A run of batchable sprites with the same mask interaction, texture and channels.
        uint32_t vertices = first->meshData->vertexData.GetVertexCount();
        uint32_t indices = first->meshData->GetIndexCount();
        int32_t end = i + 1;
        for (; end < count; ++end)
        {
            const SpriteRenderNodeData* data = SpriteNodeData(queue, nodes[end]);
            if (data == nullptr || !SpriteNodeBatchable(*data) || data->maskInteraction != first->maskInteraction ||
                SpriteSheetKey(*data) != SpriteSheetKey(*first) || !SameSpriteChannels(*first, *data))
                break;
            const uint32_t v = data->meshData->vertexData.GetVertexCount();
            const uint32_t n = data->meshData->GetIndexCount();
            if (vertices + v > kSpriteBatchMaxVertices || indices + n > kSpriteBatchMaxIndices)
                break;
            vertices += v;
            indices += n;
        }
        ApplySpriteNodeProperties(device, *first);
        if (vertices > 0 && indices > 0)
            DrawSpriteBatches(queue, nodes + i, end - i, requestedChannels);
        i = end;
    }
}

bool GetSpriteNodeDrawBuffers(const RenderNode& node, GfxBuffer** indexBuffer, GfxBuffer** vertexBuffers,
    int32_t& vertexBufferCount, VertexDeclaration*& declaration)
{
    const SpriteRenderNodeData* data = static_cast<const SpriteRenderNodeData*>(node.customData);
    if (data == nullptr || data->vertexDeclaration == nullptr || data->indexBuffer == nullptr ||
        data->vertexBufferCount == 0 || data->meshData == nullptr || data->meshData->vertexData.GetVertexCount() == 0)
        return false;
    *indexBuffer = data->indexBuffer;
    for (int32_t s = 0; s < data->vertexBufferCount; ++s)
        vertexBuffers[s] = data->vertexBuffers[s];
    vertexBufferCount = data->vertexBufferCount;
    declaration = data->vertexDeclaration;
    return true;
}
