/*
 * Turns sprite render nodes into draws by writing their tinted, flipped vertices on the CPU into
 * the device's dynamic buffers. The list walk joins neighbouring nodes that agree in mask
 * interaction, texture sheet, property block and channels into a run, applies the first node's
 * state once, and passes the run on in waves whose batches a geometry job fills. A run's vertices
 * are already in world space, so it is drawn with an identity matrix; a sprite drawn alone keeps
 * local positions and needs its matrix on the device first. The property sheets built here are
 * reference counted and shared between renderers and nodes, and an instanced path draws from the
 * nodes' own GPU buffers instead.
 */
#include "Runtime/Graphics/SpriteRendererJobs.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GeometryJob.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/InstancingBatcher.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/MeshRenderNode.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/SpriteRendererJobsInternal.h"
#include "Runtime/Graphics/SpriteVertexChannels.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"

namespace
{
    // Kept as indices so that draws and sheets set properties by number instead of by string. An
    // index of -1 counts as not yet initialised.
    FastPropertyName s_RendererColor;
    FastPropertyName s_Flip;
    FastPropertyName s_MainTex;
    FastPropertyName s_MainTexTexelSize;
    FastPropertyName s_MaskInteractionEnabled;
    FastPropertyName s_AlphaTex;
    FastPropertyName s_EnableExternalAlpha;

    // InitSpriteRendererShaderProperties fills the whole set, so testing two of the names is
    // enough to decide. Code that reads an index has to run this first; the draw entry points and
    // the sheet builder do.
    void EnsureSpritePropertyNames()
    {
        if (s_RendererColor.index == -1 || s_MainTex.index == -1)
            InitSpriteRendererShaderProperties();
    }

    constexpr uint32_t kSpriteAddedNormal = 1u << kVertexNormal;
    constexpr uint32_t kSpriteAddedTangent = 1u << kVertexTangent;

    // The channels the output adds because the shader asks for them and sprite meshes have none: a
    // normal (0, 0, -1) and a tangent (1, 0, 0, -1).
    uint32_t SpriteAddedChannels(uint32_t requestedChannels)
    {
        // Other requested channels are dropped here because the plain layout already holds
        // position, colour and the first texture coordinate.
        return requestedChannels & (kSpriteAddedNormal | kSpriteAddedTangent);
    }

    // Must agree with the offsets in SpriteOutputLayout. The plain vertex is 24 bytes, so a normal
    // makes it 36, a tangent 40, and both together 52.
    uint32_t SpriteOutputStride(uint32_t added)
    {
        return kSpriteOutputStride + ((added & kSpriteAddedNormal) ? 12u : 0u) +
            ((added & kSpriteAddedTangent) ? 16u : 0u);
    }

    // The output layout, in one stream: position, the added normal and tangent, colour, texcoord0.
    const VertexChannelsInfo& SpriteOutputLayout(uint32_t added = 0)
    {
        // Built once, on the first call, and kept for the life of the program, so the returned
        // reference stays valid. Bit 0 of the table index stands for the normal and bit 1 for the
        // tangent. Entry 3 has the position at 0, the normal at 12, the tangent at 24, the colour
        // at 40 and the texture coordinate at 44, which ends at the 52 bytes of the stride.
        static const auto layouts = [] {
            std::array<VertexChannelsInfo, 4> all = {};
            for (uint32_t i = 0; i < 4; ++i)
            {
                VertexChannelsInfo& info = all[i];
                uint8_t offset = 0;
                info.channels[kVertexPosition] = ChannelInfo{0, offset, kVertexFormatFloat32, 3};
                offset += 12;
                if (i & 1u)
                {
                    info.channels[kVertexNormal] = ChannelInfo{0, offset, kVertexFormatFloat32, 3};
                    offset += 12;
                }
                if (i & 2u)
                {
                    info.channels[kVertexTangent] = ChannelInfo{0, offset, kVertexFormatFloat32, 4};
                    offset += 16;
                }
                info.channels[kVertexColor] = ChannelInfo{0, offset, kVertexFormatUNorm8, 4};
                info.channels[kVertexTexCoord0] = ChannelInfo{0, uint8_t(offset + 4), kVertexFormatFloat32, 2};
            }
            return all;
        }();
        // Translates the channel bits, whose positions depend on the channel numbers, into the
        // table's 0 to 3.
        return layouts[((added & kSpriteAddedNormal) ? 1u : 0u) | ((added & kSpriteAddedTangent) ? 2u : 0u)];
    }

    // Spreads `count` vertices written in the plain layout at the start of `block` to the layout with
    // the added channels, last vertex first so that none is overwritten before it is moved.
    void AddSpriteOutputChannels(uint8_t* block, uint32_t count, uint32_t added)
    {
        // With nothing to add the plain layout is already the final one. Otherwise the block must
        // have room for count times the wider stride, although the plain vertices fill just its
        // first part.
        if (added == 0 || block == nullptr)
            return;
        const uint32_t stride = SpriteOutputStride(added);
        const float normal[3] = {0.0f, 0.0f, -1.0f};
        const float tangent[4] = {1.0f, 0.0f, 0.0f, -1.0f};
        for (uint32_t v = count; v-- > 0;)
        {
            // The vertex goes through a local copy because its old and new places can overlap.
            // With a normal added, vertex 1 is read from bytes 24 to 47 and written to bytes 36 to
            // 71, so writing directly would overwrite its own colour and texture coordinate before
            // they were read.
            uint8_t plain[kSpriteOutputStride];
            std::memcpy(plain, block + size_t(v) * kSpriteOutputStride, kSpriteOutputStride);
            uint8_t* out = block + size_t(v) * stride;
            std::memcpy(out, plain, 12);
            size_t offset = 12;
            if (added & kSpriteAddedNormal)
            {
                std::memcpy(out + offset, normal, sizeof(normal));
                offset += sizeof(normal);
            }
            if (added & kSpriteAddedTangent)
            {
                std::memcpy(out + offset, tangent, sizeof(tangent));
                offset += sizeof(tangent);
            }
            // The remaining 12 bytes are the colour and the texture coordinate, which follow the
            // added channels in the layout.
            std::memcpy(out + offset, plain + 12, kSpriteOutputStride - 12);
        }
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
        // A mesh without texture coordinates is still accepted; the copy writes zeros for them.
        // Components beyond the ones the copy reads are ignored, so larger dimensions pass as
        // well.
        if (vd.HasChannel(kVertexTexCoord0))
        {
            const ChannelInfo& uv = vd.GetChannel(kVertexTexCoord0);
            if (uv.format != kVertexFormatFloat32 || uv.GetDimension() < 2)
                return false;
        }
        // The copy reads the index buffer as uint16_t, so another index format would be misread
        // and is refused.
        return mesh.indexFormat == kIndexFormat16;
    }

    // Where a mesh's geometry is read from for the copy, found once per mesh.
    struct SpriteMeshSource
    {
        // Plain pointers into the mesh's own memory, without a reference: they hold only while the
        // mesh is alive and its data is not reallocated.
        const SharedMeshData* mesh = nullptr;
        const uint8_t* positions = nullptr;
        uint32_t positionStride = 0;
        bool hasZ = false;
        const uint8_t* uvs = nullptr;
        uint32_t uvStride = 0;
        const uint16_t* indices = nullptr;
        uint32_t vertexCount = 0;
        uint32_t indexCount = 0;
    };

    // The mesh must have passed SpriteMeshCopyable, since formats are not checked again.
    // firstVertex moves the start of the positions and texture coordinates, but the two counts
    // stay those of the whole mesh; CopySpriteGeometry therefore takes its counts from the batch
    // sprite.
    void LoadSpriteMeshSource(const SharedMeshData& mesh, uint32_t firstVertex, SpriteMeshSource& out)
    {
        const VertexData& vd = mesh.vertexData;
        const StridedPointer positions = vd.GetChannelData(kVertexPosition, firstVertex);
        out.mesh = &mesh;
        out.positions = positions.data;
        out.positionStride = positions.stride;
        out.hasZ = vd.GetChannel(kVertexPosition).GetDimension() >= 3;
        out.uvs = nullptr;
        out.uvStride = 0;
        if (vd.HasChannel(kVertexTexCoord0))
        {
            const StridedPointer uvs = vd.GetChannelData(kVertexTexCoord0, firstVertex);
            out.uvs = uvs.data;
            out.uvStride = uvs.stride;
        }
        out.indices = reinterpret_cast<const uint16_t*>(mesh.indexBuffer.data());
        out.vertexCount = vd.GetVertexCount();
        out.indexCount = mesh.GetIndexCount();
    }

    // Serves for its size and field offsets; the copy writes the fields straight to the output
    // bytes. It has to match SpriteOutputLayout without added channels: position at 0, colour at
    // 12, texture coordinate at 16.
    struct SpriteOutputVertex
    {
        float x, y, z;
        ColorRGBA32 color;
        float u, v;
    };
    static_assert(sizeof(SpriteOutputVertex) == kSpriteOutputStride, "the output vertex layout");

    // The choice is fixed at compile time, so the vertex loop carries no test for it. Zeros are
    // written when the mesh has no texture coordinates because the output memory is not cleared
    // beforehand.
    template<bool kHasUV>
    inline void CopySpriteUV(const SpriteMeshSource& source, uint32_t v, uint8_t* out)
    {
        if (kHasUV)
            std::memcpy(out + offsetof(SpriteOutputVertex, u), source.uvs + size_t(v) * source.uvStride,
                2 * sizeof(float));
        else
            std::memset(out + offsetof(SpriteOutputVertex, u), 0, 2 * sizeof(float));
    }

    // Instantiated once for each combination of z and texture coordinates, which keeps those tests
    // out of the loop. m points at 16 floats stored column after column, with the translation at
    // m[12] to m[14]. The positions are stepped by the source's stride, whichever position pointer
    // is passed.
    template<bool kHasZ, bool kHasUV>
    void TransformSpriteVertices(const SpriteMeshSource& source, const uint8_t* positions, const float* m, float sx,
        float sy, ColorRGBA32 color, uint32_t vertexCount, uint8_t* vertexOut)
    {
#if defined(__SSE2__)
        // The matrix's columns, the flips folded into the first two (a sign change, so the same
        // results); each output is ((c0 * x + c1 * y) + c2 * z) + c3, the order of the scalar form, so
        // the positions are the same bit for bit. Position and colour go out as one 16-byte store.
        const __m128 c0 = _mm_mul_ps(_mm_loadu_ps(m), _mm_set1_ps(sx));
        const __m128 c1 = _mm_mul_ps(_mm_loadu_ps(m + 4), _mm_set1_ps(sy));
        const __m128 c2 = _mm_loadu_ps(m + 8);
        const __m128 c3 = _mm_loadu_ps(m + 12);
        int32_t colorBits = 0;
        std::memcpy(&colorBits, &color, sizeof(colorBits));
        // _mm_set_epi32 takes the highest lane first, so the zero lands in the fourth lane: the
        // mask keeps x, y and z and clears w.
        const __m128 keepXYZ = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
        // The colour's four bytes sit unchanged in the fourth lane, which is bytes 12 to 15 of the
        // stored vertex. They are only moved as bits and never take part in arithmetic.
        const __m128 colorW = _mm_castsi128_ps(_mm_set_epi32(colorBits, 0, 0, 0));
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            const uint8_t* p = positions + size_t(v) * source.positionStride;
            // Loads exactly the eight bytes of x and y, at any alignment. A full 16-byte load
            // could run past the end of the data on the last vertex of a tightly packed mesh.
            double xyBits = 0.0;
            std::memcpy(&xyBits, p, 2 * sizeof(float));
            const __m128 xy = _mm_castpd_ps(_mm_set_sd(xyBits));
            float z = 0.0f;
            if (kHasZ)
                std::memcpy(&z, p + 2 * sizeof(float), sizeof(float));
            const __m128 px = _mm_shuffle_ps(xy, xy, 0x00);
            const __m128 py = _mm_shuffle_ps(xy, xy, 0x55);
            const __m128 pz = _mm_set1_ps(z);
            __m128 r = _mm_add_ps(_mm_mul_ps(c0, px), _mm_mul_ps(c1, py));
            r = _mm_add_ps(_mm_add_ps(r, _mm_mul_ps(c2, pz)), c3);
            r = _mm_or_ps(_mm_and_ps(r, keepXYZ), colorW);
            uint8_t* out = vertexOut + size_t(v) * kSpriteOutputStride;
            // The store covers bytes 0 to 15 and the texture coordinate then fills 16 to 23, so no
            // vertex writes into the next one. It has to be the unaligned form, because a 24-byte
            // stride puts every second vertex off a 16-byte boundary at best.
            _mm_storeu_ps(reinterpret_cast<float*>(out), r);
            CopySpriteUV<kHasUV>(source, v, out);
        }
#else
        // The flips folded into the matrix's first two columns (a sign change, so the same results).
        const float m0 = m[0] * sx, m1 = m[1] * sx, m2 = m[2] * sx;
        // Folding the flip into the matrix mirrors the sprite in its local space, before rotation
        // and translation. With m[0] = 2 and a horizontal flip, m0 is -2, and a vertex at x = 3
        // contributes -6, just as x = -3 would without the flip.
        const float m4 = m[4] * sy, m5 = m[5] * sy, m6 = m[6] * sy;
        // Each value stored straight to the output (a vertex composed on the stack and copied out
        // stalls on reading back the stores).
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            // The third component stays 0 for meshes with two-component positions, which places
            // them on the local z = 0 plane.
            float p[3] = {0.0f, 0.0f, 0.0f};
            std::memcpy(p, positions + size_t(v) * source.positionStride, (kHasZ ? 3 : 2) * sizeof(float));
            const float x = m0 * p[0] + m4 * p[1] + m[8] * p[2] + m[12];
            const float y = m1 * p[0] + m5 * p[1] + m[9] * p[2] + m[13];
            const float z = m2 * p[0] + m6 * p[1] + m[10] * p[2] + m[14];
            uint8_t* out = vertexOut + size_t(v) * kSpriteOutputStride;
            std::memcpy(out + offsetof(SpriteOutputVertex, x), &x, sizeof(float));
            std::memcpy(out + offsetof(SpriteOutputVertex, y), &y, sizeof(float));
            std::memcpy(out + offsetof(SpriteOutputVertex, z), &z, sizeof(float));
            std::memcpy(out + offsetof(SpriteOutputVertex, color), &color, sizeof(ColorRGBA32));
            CopySpriteUV<kHasUV>(source, v, out);
        }
#endif
    }

    // Writes the vertices (flipped, then transformed, tinted) and the indices offset by baseVertex.
    void CopySpriteSource(const SpriteMeshSource& source, const uint8_t* positionOverride, const Matrix4x4f& matrix,
        uint32_t copyFlags, ColorRGBA32 color, uint32_t vertexCount, uint32_t indexCount, uint32_t baseVertex,
        uint8_t* vertexOut, uint16_t* indexOut)
    {
        // An override replaces the positions alone and is still read with the mesh's position
        // stride and component count, so it must be laid out like the mesh's position channel and
        // hold at least vertexCount entries. Texture coordinates and indices keep coming from the
        // mesh.
        const uint8_t* positions = positionOverride ? positionOverride : source.positions;
        // One flip on its own also reverses the winding of the triangles, since the indices below
        // are copied in their original order.
        const float sx = (copyFlags & kSpriteCopyFlipX) ? -1.0f : 1.0f;
        const float sy = (copyFlags & kSpriteCopyFlipY) ? -1.0f : 1.0f;
        const float* m = &matrix.Get(0, 0);
        if (source.hasZ)
        {
            if (source.uvs)
                TransformSpriteVertices<true, true>(source, positions, m, sx, sy, color, vertexCount, vertexOut);
            else
                TransformSpriteVertices<true, false>(source, positions, m, sx, sy, color, vertexCount, vertexOut);
        }
        else if (source.uvs)
            TransformSpriteVertices<false, true>(source, positions, m, sx, sy, color, vertexCount, vertexOut);
        else
            TransformSpriteVertices<false, false>(source, positions, m, sx, sy, color, vertexCount, vertexOut);
        // Index 3 of a sprite whose vertices start at 8 becomes 11. The sum is cut to 16 bits, so
        // callers have to keep baseVertex plus the sprite's vertex count within that range; the
        // batching code does this with its vertex limit for a wave.
        for (uint32_t i = 0; i < indexCount; ++i)
        {
            uint16_t index;
            std::memcpy(&index, source.indices + i, sizeof(index));
            indexOut[i] = uint16_t(baseVertex + index);
        }
    }

    // Writes one sprite in the plain layout, whatever channels the shader requests. vertexOut
    // needs room for vertexCount times 24 bytes and indexOut for indexCount entries.
    void CopySpriteGeometry(const SpriteBatchSprite& sprite, uint32_t baseVertex, uint8_t* vertexOut,
        uint16_t* indexOut)
    {
        SpriteMeshSource source;
        LoadSpriteMeshSource(*sprite.mesh, sprite.firstVertex, source);
        CopySpriteSource(source, sprite.positionOverride, sprite.worldMatrix, sprite.copyFlags, sprite.color,
            sprite.vertexCount, sprite.indexCount, baseVertex, vertexOut, indexOut);
    }

    // The node must already have been accepted by SpriteNodeData or SpriteNodeReader, because its
    // record and mesh are read without a test. The matrix is a separate argument since a sprite
    // drawn alone passes identity and leaves the transform to the device, while batched sprites
    // pass their world matrix. Matrix and tint are held by value but the mesh by pointer, so
    // whoever defers the copy must keep the mesh alive.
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

    // Null tells the caller to skip the node: it has no record, no mesh, or a mesh the copy cannot
    // read.
    const SpriteRenderNodeData* SpriteNodeData(const RenderNode& node)
    {
        const SpriteRenderNodeData* data = static_cast<const SpriteRenderNodeData*>(node.customData);
        if (data == nullptr || data->meshData == nullptr || !SpriteMeshCopyable(*data->meshData))
            return nullptr;
        return data;
    }

    // How far ahead of the node being read the draw walks load nodes.
    constexpr int32_t kSpriteNodesAhead = 8;

    // SpriteNodeData for a run of nodes: a mesh's copy check is made once for the nodes sharing it.
    class SpriteNodeReader
    {
    public:
        explicit SpriteNodeReader(const RenderNodeQueue& queue) : m_Queue(queue) {}

        const SpriteRenderNodeData* Get(int32_t index)
        {
            if (index < 0 || size_t(index) >= m_Queue.size())
                return nullptr;
            const SpriteRenderNodeData* data = static_cast<const SpriteRenderNodeData*>(
                m_Queue[size_t(index)].customData);
            if (data == nullptr || data->meshData == nullptr)
                return nullptr;
            // Remembers just the last mesh. For nodes with meshes A, A, B, A the check runs three
            // times, which suits lists where equal meshes stand next to each other. The remembered
            // mesh starts as null and a null mesh has already returned, so the first usable node
            // is always checked.
            if (data->meshData != m_CheckedMesh)
            {
                m_CheckedMesh = data->meshData;
                m_Copyable = SpriteMeshCopyable(*data->meshData);
            }
            return m_Copyable ? data : nullptr;
        }

        // Starts loading what Get and the copy read of a node some entries ahead.
        void Prefetch(int32_t index, bool matrix) const
        {
            if (index < 0 || size_t(index) >= m_Queue.size())
                return;
            const RenderNode& node = m_Queue[size_t(index)];
            // The wave loop asks for the matrix because it copies it into the batch; the search
            // for a run's end compares records and does without it.
            if (matrix)
                PrefetchRenderNodeBytes(&node.worldMatrix, &node.worldMatrix + 1);
            PrefetchRenderNodeBytes(&node.customData, &node.customData + 1);
        }

    private:
        const RenderNodeQueue& m_Queue;
        const SharedMeshData* m_CheckedMesh = nullptr;
        bool m_Copyable = false;
    };

    // The renderer's own property block (set from scripts), or null.
    const SharedPropertySheet* SpriteNodePropertyBlock(const RenderNode& node)
    {
        // Run building compares this address, so two blocks with equal values at different
        // addresses still end a run. Only the first sheet of the node is considered.
        return node.propertySheets != nullptr && node.propertySheetCount > 0 ? node.propertySheets[0] : nullptr;
    }

    // The node's texture sheet and the renderer's property block for the subset, then the neutral colour
    // and flip: both are already in the vertices.
    void ApplySpriteNodeProperties(GfxDevice& device, const RenderNode& node, const SpriteRenderNodeData& data,
        int32_t subset)
    {
        // When no stencil state comes back, as for an interaction out of range, the device's
        // current state is left untouched.
        if (const DeviceStencilState* stencil = GetSpriteMaskStencilState(data.maskInteraction))
            device.SetStencilState(stencil, 1);
        if (data.properties)
            device.SetShaderPropertiesShared(*data.properties);
        DrawUtil::ApplyNodeShaderProperties(device, node, subset);
        // Set after the node's own sheets, which may carry the same two names. A sprite flipped in
        // x already has mirrored positions, so handing the shader a flip of -1 as well would
        // mirror it back.
        ShaderPropertySheet neutral(kMemTempAlloc);
        neutral.SetVector(s_RendererColor.index, Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
        neutral.SetVector(s_Flip.index, Vector4f(1.0f, 1.0f, 0.0f, 0.0f));
        device.SetShaderPropertiesCopied(neutral);
    }

    // The requested channels plus every channel between the lowest and the highest requested colour or
    // texture coordinate channel.
    uint32_t WidenSpriteChannelMask(uint32_t requestedChannels)
    {
        uint32_t mask = requestedChannels & kVertexChannelsAll;
        const uint32_t colorAndTexCoords = mask & kVertexChannelsColorAndTexCoords;
        // The test also protects the shifts: countr_zero of 0 is 32, and shifting a 32-bit value
        // by 32 is undefined.
        if (colorAndTexCoords != 0)
        {
            // If bits 3 and 6 are requested, below is 7 (bits 0 to 2) and upTo is 127 (bits 0 to
            // 6), so the mask gains 120, which is bits 3 to 6 without a gap.
            const uint32_t below = (1u << std::countr_zero(colorAndTexCoords)) - 1u;
            const uint32_t upTo = (1u << std::bit_width(colorAndTexCoords)) - 1u;
            mask |= upTo & ~below;
        }
        return mask;
    }

    // channelCount: the channels of the widened requested mask.
    bool SpriteNodeBatchable(const SpriteRenderNodeData& data, uint32_t channelCount)
    {
        // The cost of copying grows with vertices times channels: 4 vertices with 3 channels count
        // as 12. A mesh over one of the limits is drawn alone by DrawSpriteRenderNodes. The index
        // limit is strict, so one batchable sprite stays below a wave's index budget.
        const uint32_t vertices = data.meshData->vertexData.GetVertexCount();
        return vertices <= kSpriteBatchMaxMeshVertices && vertices * channelCount <= kSpriteBatchMaxChannelVertices &&
            data.meshData->GetIndexCount() < kSpriteBatchMaxIndices;
    }

    // Whether b may join a run that a: the same channels within the widened requested mask, and the same
    // format and dimension for each colour and texture coordinate channel there.
    bool SameSpriteChannels(const SpriteRenderNodeData& a, const SpriteRenderNodeData& b, uint32_t widened)
    {
        const VertexData& va = a.meshData->vertexData;
        const VertexData& vb = b.meshData->vertexData;
        // Channels outside the widened mask may differ freely. Inside it both meshes must have the
        // same set, because a run is written in the single layout chosen from its first mesh.
        const uint32_t mask = va.GetChannelMask() & widened;
        if (mask != (vb.GetChannelMask() & widened))
            return false;
        // Walks the enum values from colour to the last texture coordinate, which therefore have
        // to stay consecutive. Position, normal and tangent are compared by presence alone.
        for (int c = kVertexColor; c <= kVertexTexCoord7; ++c)
            if ((mask & (1u << c)) != 0 &&
                (va.GetChannel(c).format != vb.GetChannel(c).format ||
                    va.GetChannel(c).GetDimension() != vb.GetChannel(c).GetDimension()))
                return false;
        return true;
    }
}

// EnsureSpritePropertyNames relies on this to set the complete group, so a name added to the group
// has to be initialised here too.
void InitSpriteRendererShaderProperties()
{
    s_RendererColor.Init("_RendererColor");
    s_Flip.Init("_Flip");
    s_MainTex.Init("_MainTex");
    s_MainTexTexelSize.Init("_MainTex_TexelSize");
    s_MaskInteractionEnabled.Init("_MaskInteractionEnabled");
    s_AlphaTex.Init("_AlphaTex");
    s_EnableExternalAlpha.Init("_EnableExternalAlpha");
}

// Splits the index budget so that a full wave gives roughly one batch to each worker. A worker
// count of zero or less is treated as 1, which avoids a division by zero, and the floor of 4000
// keeps many workers from getting tiny batches: a budget of 48000 would give 6000 for 8 workers,
// but 4000 instead of 3000 for 16.
uint32_t GetSpriteBatchIndexLimit(int32_t workerCount)
{
    return std::max<uint32_t>(kSpriteBatchMaxIndices / uint32_t(std::max(workerCount, 1)), 4000u);
}

// The embedded sheet receives a callback that deletes this whole object, so an instance has to be
// created with LUDEX_NEW under kMemRenderer and must not live on the stack or inside another
// object.
SpritePropertySheet::SpritePropertySheet()
    : sheet(kMemRenderer)
    , textureID(0)
    , dimension(0)
    , texelSize(0.0f, 0.0f, 0.0f, 0.0f)
    , maskInteractionEnabled(0.0f)
    , alphaTextureID(0)
    , alphaDimension(0)
    , secondary(kMemRenderer)
{
    sheet.SetSharedOwner(this, [](void* owner) {
        SpritePropertySheet* self = static_cast<SpritePropertySheet*>(owner);
        LUDEX_DELETE(self, kMemRenderer);
    });
}

namespace
{
    // What a sheet holds besides the main texture.
    struct SpriteSheetExtras
    {
        float maskInteractionEnabled;
        // 0 means that there is no alpha texture; the dimension is then 0 as well.
        uint32_t alphaTextureID;
        int32_t alphaDimension;
        dynamic_array<SpriteSecondaryBinding> secondary;
    };

    // Textures are compared by ID and dimension, not by object address. The sizes of the secondary
    // lists are compared before std::equal, which would otherwise read past the end of a shorter
    // list in the sheet. Order counts too: the same bindings in another order make a different
    // sheet.
    bool SpriteSheetHolds(const SpritePropertySheet& sheet, uint32_t textureID, int32_t dimension,
        const Vector4f& texelSize, const SpriteSheetExtras& extras)
    {
        const dynamic_array<SpriteSecondaryBinding>& secondary = extras.secondary;
        return sheet.textureID == textureID && sheet.dimension == dimension && sheet.texelSize == texelSize &&
            sheet.maskInteractionEnabled == extras.maskInteractionEnabled &&
            sheet.alphaTextureID == extras.alphaTextureID && sheet.alphaDimension == extras.alphaDimension &&
            sheet.secondary.size() == secondary.size() &&
            std::equal(secondary.begin(), secondary.end(), sheet.secondary.begin());
    }

    // Appends to out and leaves it unchanged for a null list. An entry whose texture does not
    // resolve is dropped, so when that texture becomes available the list differs from the cached
    // one and a new sheet gets built.
    void ResolveSecondaryTextures(const dynamic_array<SecondarySpriteTexture>* textures,
        dynamic_array<SpriteSecondaryBinding>& out)
    {
        if (textures == nullptr)
            return;
        for (const SecondarySpriteTexture& entry : *textures)
            if (Texture2D* texture = SpriteRenderData::ResolveTextureReference(entry.texture))
            {
                FastPropertyName name;
                name.Init(entry.name.c_str());
                out.push_back(SpriteSecondaryBinding{name.index, texture->GetTextureID(), texture->GetDimension()});
            }
    }
}

// Returns the sheet for the given values without a reference for the caller; the one reference
// belongs to cached. It tries the shared sheet first, then the cached one, and builds a new sheet
// when neither holds the values. A sheet is filled once and not modified here afterwards, which is
// what lets several renderers and nodes point at the same one.
SpritePropertySheet* UpdateSpritePropertySheet(SpritePropertySheet*& cached, Texture2D* texture,
    Texture2D* alphaTexture, const dynamic_array<SecondarySpriteTexture>* secondaryTextures,
    float maskInteractionEnabled, SpritePropertySheet* shared)
{
    if (texture == nullptr)
    {
        // Clearing the slot after the release keeps a later call from releasing the same sheet
        // again.
        if (cached != nullptr)
            cached->Release();
        cached = nullptr;
        return nullptr;
    }
    const uint32_t textureID = texture->GetTextureID();
    const int32_t dimension = texture->GetDimension();
    const Vector2f texel = texture->GetTexelSize();
    const Vector4f texelSize(texel.x, texel.y, float(texture->GetDataWidth()), float(texture->GetDataHeight()));
    SpriteSheetExtras extras{maskInteractionEnabled, alphaTexture ? alphaTexture->GetTextureID() : 0u,
        alphaTexture ? alphaTexture->GetDimension() : 0, dynamic_array<SpriteSecondaryBinding>(kMemTempAlloc)};
    ResolveSecondaryTextures(secondaryTextures, extras.secondary);
    SpritePropertySheet* sheet = cached;
    // Taking over an equal shared sheet gives both renderers the same pointer, so
    // DrawSpriteRenderNodes can join their nodes on the pointer test alone. When the cached sheet
    // already is the shared one, the reference count must not change, hence the address test.
    if (shared != nullptr && shared != sheet && SpriteSheetHolds(*shared, textureID, dimension, texelSize, extras))
    {
        shared->Retain();
        if (sheet != nullptr)
            sheet->Release();
        sheet = cached = shared;
    }
    if (sheet == nullptr || !SpriteSheetHolds(*sheet, textureID, dimension, texelSize, extras))
    {
        // Nodes still drawing with the old values keep their sheet; the renderer takes a new one.
        if (sheet != nullptr)
            sheet->Release();
        EnsureSpritePropertyNames();
        sheet = LUDEX_NEW(SpritePropertySheet, kMemRenderer)();
        sheet->textureID = textureID;
        sheet->dimension = dimension;
        sheet->texelSize = texelSize;
        sheet->maskInteractionEnabled = maskInteractionEnabled;
        sheet->sheet.SetTextureWithId(s_MainTex.index, textureID, dimension);
        sheet->sheet.SetVector(s_MainTexTexelSize.index, texelSize);
        sheet->sheet.SetFloat(s_MaskInteractionEnabled.index, maskInteractionEnabled);
        sheet->alphaTextureID = extras.alphaTextureID;
        sheet->alphaDimension = extras.alphaDimension;
        if (extras.alphaTextureID != 0)
            sheet->sheet.SetTextureWithId(s_AlphaTex.index, extras.alphaTextureID, extras.alphaDimension);
        // Written in both cases, so a sheet without an alpha texture says 0 explicitly instead of
        // leaving the property out.
        sheet->sheet.SetFloat(s_EnableExternalAlpha.index, extras.alphaTextureID != 0 ? 1.0f : 0.0f);
        sheet->secondary.assign(extras.secondary.begin(), extras.secondary.end());
        for (const SpriteSecondaryBinding& binding : extras.secondary)
            sheet->sheet.SetTextureWithId(binding.nameID, binding.textureID, binding.dimension);
        // Has to come after the last value is set, so that the hash describes the finished
        // contents.
        sheet->sheet.ComputeHash();
        cached = sheet;
    }
    return sheet;
}

// The additional reference belongs to the caller, who must give it back with Release. For a sheet
// stored as a node's propertiesOwner, CleanupSpriteRenderNode does that.
SpritePropertySheet* AcquireSpritePropertySheet(SpritePropertySheet*& cached, Texture2D* texture,
    Texture2D* alphaTexture, const dynamic_array<SecondarySpriteTexture>* secondary, float maskInteractionEnabled,
    SpritePropertySheet* shared)
{
    SpritePropertySheet* sheet = UpdateSpritePropertySheet(cached, texture, alphaTexture, secondary,
        maskInteractionEnabled, shared);
    if (sheet != nullptr)
        sheet->Retain();
    return sheet;
}

// Gives back the references the node's record holds. Either owner may be null, in which case
// nothing is released for it and the borrowed pointer beside it is still cleared. As customData
// ends up null, calling this again for the same node does nothing.
void CleanupSpriteRenderNode(RenderNode& node)
{
    SpriteRenderNodeData* data = static_cast<SpriteRenderNodeData*>(node.customData);
    if (data == nullptr)
        return;
    if (data->meshOwner)
        data->meshOwner->Release();
    data->meshOwner = nullptr;
    data->meshData = nullptr;
    if (data->propertiesOwner)
        data->propertiesOwner->Release();
    data->propertiesOwner = nullptr;
    data->properties = nullptr;
    // The record itself lives in the queue's node data buffer.
    node.customData = nullptr;
}

// Ignores an index outside the queue. Like DrawSpriteNode, it expects the node's world matrix to
// be on the device already.
void DrawSpriteRenderNode(const RenderNodeQueue& queue, int32_t nodeIndex, uint32_t requestedChannels, int32_t subset)
{
    if (nodeIndex >= 0 && size_t(nodeIndex) < queue.size())
        DrawSpriteNode(queue[size_t(nodeIndex)], requestedChannels, subset);
}

// Takes a bare node array with no length, so nodeIndex is not checked and must be valid.
void DrawSpriteRenderNodeCallback(const RenderNode* nodes, uint32_t nodeIndex, int32_t channels, int32_t subMesh)
{
    DrawSpriteNode(nodes[nodeIndex], uint32_t(channels), subMesh);
}

// Draws one sprite through a dynamic buffer chunk. The vertices are written in local space, so the
// caller sets the world matrix first, as DrawSpriteRenderNodes does. The steps keep a fixed order:
// get the chunk, fill it, release it with the counts used, apply the properties, draw.
void DrawSpriteNode(const RenderNode& node, uint32_t requestedChannels, int32_t subset)
{
    const SpriteRenderNodeData* data = SpriteNodeData(node);
    if (data == nullptr)
        return;
    EnsureSpritePropertyNames();
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f identity;
    identity.SetIdentity();
    const SpriteBatchSprite sprite = MakeBatchSprite(node, identity);
    DynamicVBO& vbo = device.GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    // A mesh with channels of its own is written in a layout derived from it and from the
    // requested channels; the plain copy would lose those channels.
    if (SpriteMeshHasOwnChannels(sprite.mesh->vertexData))
    {
        const SpriteVertexLayout layout = MakeSpriteVertexLayout(sprite.mesh->vertexData, requestedChannels);
        if (!DynamicVBO::GetTriangleChunk(vbo, layout.stride, sprite.vertexCount, sprite.indexCount,
                kPrimitiveTriangles, &vertices, &indices))
            return;
        CopySpriteVerticesWithChannels(*sprite.mesh, layout, identity, data->flipX, data->flipY, sprite.color, 0,
            static_cast<uint8_t*>(vertices), static_cast<uint16_t*>(indices));
        vbo.ReleaseChunk(sprite.vertexCount, sprite.indexCount);
        ApplySpriteNodeProperties(device, node, *data, subset);
        vbo.DrawChunk(device.GetVertexDeclaration(layout.channels));
        return;
    }
    const uint32_t added = SpriteAddedChannels(requestedChannels);
    // The chunk is sized for the final stride because the vertices are first written plain and
    // then spread in place. For 4 vertices with an added normal it has 144 bytes, of which the
    // first copy fills 96. If no chunk is available, the sprite is not drawn.
    if (!DynamicVBO::GetTriangleChunk(vbo, SpriteOutputStride(added), sprite.vertexCount, sprite.indexCount,
            kPrimitiveTriangles, &vertices, &indices))
        return;
    CopySpriteGeometry(sprite, 0, static_cast<uint8_t*>(vertices), static_cast<uint16_t*>(indices));
    AddSpriteOutputChannels(static_cast<uint8_t*>(vertices), sprite.vertexCount, added);
    vbo.ReleaseChunk(sprite.vertexCount, sprite.indexCount);
    ApplySpriteNodeProperties(device, node, *data, subset);
    vbo.DrawChunk(device.GetVertexDeclaration(SpriteOutputLayout(added)));
}

// Fills one batch in the plain layout. The output pointers address the batch's own part of the
// buffers, while indices count from the start of the wave, since the wave is drawn with one call.
// A batch starting at vertex 40 with sprites of 4 and 6 vertices uses the bases 40 and 44, and the
// next batch starts at 50.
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

namespace
{
    // One wave's geometry batches and the items the device fills with their output pointers (the job
    // body finds the block from its items). Allocated in one piece: the header, `capacity` items, then
    // `capacity` batches.
    struct SpriteWaveBlock
    {
        int32_t capacity;
        int32_t batchCount;
        uint32_t added;
        // A stride of 0 marks that the run has no layout of its own; the job then writes the plain
        // layout plus the added channels.
        SpriteVertexLayout own;
        // Stands for `capacity` items: the allocation reserves the rest behind it, so a block must
        // come from NewWaveBlock and cannot be copied by value.
        GeometryJobItem items[1];
    };

    // Valid only for the address of the block's first item, which is what the scheduled job
    // carries.
    SpriteWaveBlock* WaveBlockOfItems(void* items)
    {
        return reinterpret_cast<SpriteWaveBlock*>(static_cast<uint8_t*>(items) - offsetof(SpriteWaveBlock, items));
    }

    // The rounding has to be the same as in NewWaveBlock, or the batches would be looked up at
    // another place than was reserved. With the items ending at byte 100 and an alignment of 16,
    // the batches start at (100 + 15) / 16 * 16 = 112.
    SpriteBatch* WaveBatches(SpriteWaveBlock& block)
    {
        const size_t itemsEnd = offsetof(SpriteWaveBlock, items) + sizeof(GeometryJobItem) * size_t(block.capacity);
        const size_t batchesAt = (itemsEnd + alignof(SpriteBatch) - 1) / alignof(SpriteBatch) * alignof(SpriteBatch);
        return reinterpret_cast<SpriteBatch*>(reinterpret_cast<uint8_t*>(&block) + batchesAt);
    }

    // The items and batches are left unset. The wave loop initialises a batch when it opens it and
    // fills the items just before scheduling, so entries from batchCount on must not be read.
    SpriteWaveBlock* NewWaveBlock(int32_t capacity, uint32_t added, const SpriteVertexLayout& own)
    {
        const size_t itemsEnd = offsetof(SpriteWaveBlock, items) + sizeof(GeometryJobItem) * size_t(capacity);
        const size_t batchesAt = (itemsEnd + alignof(SpriteBatch) - 1) / alignof(SpriteBatch) * alignof(SpriteBatch);
        void* memory = LUDEX_MALLOC_ALIGNED(kMemTempJobAlloc, batchesAt + sizeof(SpriteBatch) * size_t(capacity),
            alignof(SpriteBatch));
        SpriteWaveBlock* block = static_cast<SpriteWaveBlock*>(memory);
        block->capacity = capacity;
        block->batchCount = 0;
        block->added = added;
        block->own = own;
        return block;
    }

    // Frees header, items and batches together, as they are one allocation. The mesh references of
    // the wave are not touched here; the draw function hands those to the device.
    void SpriteWaveJobCleanup(void* items)
    {
        LUDEX_FREE(kMemTempJobAlloc, WaveBlockOfItems(items));
    }

    // Writes one batch into the pointers the device gave its item.
    void SpriteWaveJobBody(void* items, unsigned index)
    {
        SpriteWaveBlock& block = *WaveBlockOfItems(items);
        const GeometryJobItem& item = block.items[index];
        // An item lacking either output pointer writes nothing.
        if (item.vertices == nullptr || item.indices == nullptr)
            return;
        // Item and batch share the index, and a batch writes only to its own output, so calls with
        // different indices do not interfere.
        SpriteBatch& batch = WaveBatches(block)[index];
        batch.vertexOut = static_cast<uint8_t*>(item.vertices);
        batch.indexOut = static_cast<uint16_t*>(item.indices);
        if (block.own.stride == 0)
        {
            SpriteBatchGeometryJob(batch);
            // Runs after the whole batch is written, and works on the batch's total vertex count.
            // The item was described with the wide stride, so the spreading stays inside this
            // batch's part of the buffer.
            AddSpriteOutputChannels(batch.vertexOut, batch.vertexCount, block.added);
            return;
        }
        // Advances like SpriteBatchGeometryJob, but by the stride of the run's own layout; the
        // additional channels are handled inside the copy.
        uint8_t* vertexOut = batch.vertexOut;
        uint16_t* indexOut = batch.indexOut;
        uint32_t base = batch.baseVertex;
        for (int32_t s = 0; s < batch.spriteCount; ++s)
        {
            const SpriteBatchSprite& sprite = batch.sprites[s];
            CopySpriteVerticesWithChannels(*sprite.mesh, block.own, sprite.worldMatrix,
                (sprite.copyFlags & kSpriteCopyFlipX) != 0, (sprite.copyFlags & kSpriteCopyFlipY) != 0, sprite.color,
                base, vertexOut, indexOut);
            vertexOut += size_t(sprite.vertexCount) * block.own.stride;
            indexOut += sprite.indexCount;
            base += sprite.vertexCount;
        }
    }

    // Draws a run of nodes in waves: each wave's sprites go into at most kSpriteBatchMaxBatchesPerWave
    // batches (closed at the index limit or kMaxSprites) that one device geometry job writes into the
    // dynamic buffer, drawn with one call. The meshes stay referenced until the device has run the job.
    void DrawSpriteBatchesImpl(const RenderNodeQueue& queue, const int32_t* nodes, int32_t count,
        uint32_t requestedChannels)
    {
        if (count <= 0)
            return;
        EnsureSpritePropertyNames();
        GfxDevice& device = GetGfxDevice();
        const uint32_t added = SpriteAddedChannels(requestedChannels);
        SpriteNodeReader reader(queue);
        // A run led by a mesh with channels of its own is written in that mesh's layout.
        SpriteVertexLayout own;
        // Stops at the first drawable node, whether or not it has channels of its own. The nodes
        // of the run must therefore agree in their channels, which DrawSpriteRenderNodes checks
        // before calling.
        for (int32_t k = 0; k < count; ++k)
            if (const SpriteRenderNodeData* lead = reader.Get(nodes[k]))
            {
                if (SpriteMeshHasOwnChannels(lead->meshData->vertexData))
                    own = MakeSpriteVertexLayout(lead->meshData->vertexData, requestedChannels);
                break;
            }
        const uint32_t stride = own.stride != 0 ? own.stride : SpriteOutputStride(added);
        const VertexChannelsInfo& layout = own.stride != 0 ? own.channels : SpriteOutputLayout(added);
        Matrix4x4f identity;
        identity.SetIdentity();
        const uint32_t batchIndexLimit = GetSpriteBatchIndexLimit(GetJobQueueWorkerThreadCount());
        dynamic_array<SharedMeshData*> references(kMemTempAlloc);
        int32_t next = 0;
        while (next < count)
        {
            const int32_t first = next;
            // A batch holds at least one sprite, so a wave never needs more batches than there are
            // nodes left.
            const int32_t capacity = std::min<int32_t>(count - next, int32_t(kSpriteBatchMaxBatchesPerWave));
            SpriteWaveBlock* block = NewWaveBlock(capacity, added, own);
            SpriteBatch* batches = WaveBatches(*block);
            uint32_t waveVertices = 0, waveIndices = 0;
            SpriteBatch* open = nullptr;
            references.clear();
            for (; next < count; ++next)
            {
                if (next + kSpriteNodesAhead < count)
                    reader.Prefetch(nodes[next + kSpriteNodesAhead], true);
                const SpriteRenderNodeData* data = reader.Get(nodes[next]);
                if (data == nullptr)
                    continue;
                // The limits are tested before the sprite is taken. Leaving the loop does not
                // advance next, so the sprite that did not fit becomes the first one of the
                // following wave.
                const uint32_t vertices = data->meshData->vertexData.GetVertexCount();
                const uint32_t indices = data->meshData->GetIndexCount();
                // The index budget ends a wave only while a batch is open; after a closed batch the
                // node opens the next batch of this wave.
                if ((open != nullptr && waveIndices + indices >= kSpriteBatchMaxIndices) ||
                    (block->batchCount > 0 &&
                        (waveVertices + vertices > kSpriteBatchMaxVertices ||
                            (open == nullptr && block->batchCount == capacity))))
                    break;
                // Joins references only for neighbours: meshes A, A, B, A take three. Each entry
                // of the list stands for one AddRef and gets exactly one release at the end of the
                // wave.
                if (references.empty() || references.back() != data->meshData)
                {
                    data->meshData->AddRef();
                    references.push_back(data->meshData);
                }
                if (open == nullptr)
                {
                    open = &batches[block->batchCount++];
                    open->spriteCount = 0;
                    // The number of vertices already in the wave is where this batch's vertices
                    // will lie, because the batches follow one another in the order of their
                    // items.
                    open->baseVertex = waveVertices;
                    open->vertexCount = open->indexCount = 0;
                    open->vertexOut = nullptr;
                    open->indexOut = nullptr;
                }
                open->sprites[open->spriteCount++] = MakeBatchSprite(queue[size_t(nodes[next])],
                    queue[size_t(nodes[next])].worldMatrix);
                open->vertexCount += vertices;
                open->indexCount += indices;
                waveVertices += vertices;
                waveIndices += indices;
                // The index limit is tested after the sprite was added, so a batch may go past it
                // by part of one sprite: with a limit of 4000, a batch at 3996 takes 6 more,
                // closes at 4002, and the next sprite opens another.
                if (open->spriteCount == SpriteBatch::kMaxSprites || open->indexCount >= batchIndexLimit)
                    open = nullptr;
            }
            for (int32_t b = 0; b < block->batchCount; ++b)
                block->items[b] = GeometryJobItem{nullptr, nullptr, batches[b].vertexCount, batches[b].indexCount,
                    stride, 2};
            DynamicVBOChunkBuffer vertexBuffer, indexBuffer;
            // A wave without vertices or indices asks for no buffers and ends in the cleanup
            // branch below.
            if (waveVertices > 0 && waveIndices > 0)
            {
                vertexBuffer = GetDynamicVBOChunkBuffer(device, kDynamicVBOVertex, waveVertices, stride);
                indexBuffer = GetDynamicVBOChunkBuffer(device, kDynamicVBOIndex, waveIndices, 2);
            }
            // Without both buffers no job is scheduled that would free the block later, so it is
            // freed here. The mesh references are still given back below.
            if (vertexBuffer.buffer == nullptr || indexBuffer.buffer == nullptr)
                SpriteWaveJobCleanup(block->items);
            else
            {
                AsyncGeometryJob job;
                job.handle = GetGeometryJobSlots().AllocateHandle();
                job.body = &SpriteWaveJobBody;
                job.cleanup = &SpriteWaveJobCleanup;
                job.items = block->items;
                job.itemCount = block->batchCount;
                job.vertexChunk = DynamicGeometryChunk{vertexBuffer.buffer, GetChunkOffset(vertexBuffer),
                    uint64_t(waveVertices) * stride};
                job.indexChunk = DynamicGeometryChunk{indexBuffer.buffer, GetChunkOffset(indexBuffer),
                    uint64_t(waveIndices) * 2};
                // From here on the block belongs to the job, whose cleanup frees it, so it must
                // not be used again in this function. The draw below uses the local copy of the
                // job and passes its handle, which ties the draw to the geometry still being
                // written.
                device.ScheduleAsyncJob(job);
                // The batched positions already include each node's world matrix; a matrix left
                // over from an earlier draw would transform them twice.
                device.SetWorldMatrix(identity);
                DrawBuffersRange range = DrawBuffersRange();
                range.topology = kPrimitiveTriangles;
                range.indexCount = waveIndices;
                range.vertexCount = waveVertices;
                device.DrawDynamicGeometry(job.vertexChunk, stride, job.indexChunk, layout, job.handle, &range, 1, 0);
            }
            // Given to the device instead of released directly, because the scheduled job may
            // still be reading the meshes.
            for (SharedMeshData* mesh : references)
                device.ReleaseSharedMeshData(mesh);
            if (next == first)
                ++next;  // a sprite too large for any draw is skipped rather than looped on
        }
    }
}

// Sets no textures, property block or stencil state: the caller has to apply them first, and they
// hold for the whole list.
void DrawSpriteBatches(const RenderNodeQueue& queue, const int32_t* nodes, int32_t count, uint32_t requestedChannels)
{
    DrawSpriteBatchesImpl(queue, nodes, count, requestedChannels);
}

// Draws the nodes in list order and merges only direct neighbours, so sprites that overlap keep
// their order. Nodes that cannot be drawn are skipped.
void DrawSpriteRenderNodes(const RenderNodeQueue& queue, const int32_t* nodes, int32_t count,
    uint32_t requestedChannels, bool dynamicBatching)
{
    if (count <= 0)
        return;
    EnsureSpritePropertyNames();
    GfxDevice& device = GetGfxDevice();
    const uint32_t widened = WidenSpriteChannelMask(requestedChannels);
    const uint32_t channelCount = uint32_t(std::popcount(widened));
    SpriteNodeReader reader(queue);
    int32_t i = 0;
    while (i < count)
    {
        const SpriteRenderNodeData* first = reader.Get(nodes[i]);
        if (first == nullptr)
        {
            ++i;
            continue;
        }
        if (!dynamicBatching || !SpriteNodeBatchable(*first, channelCount))
        {
            const RenderNode& node = queue[size_t(nodes[i])];
            // DrawSpriteNode leaves the positions in local space, so the matrix has to be set
            // before it.
            device.SetWorldMatrixAndType(node.worldMatrix, uint32_t(node.transformType));
            DrawSpriteRenderNode(queue, nodes[i], requestedChannels, 0);
            ++i;
            continue;
        }
        // A run of batchable sprites with the same mask interaction, texture and channels (a node of
        // the first one's mesh is batchable with the same channels).
        uint32_t vertices = first->meshData->vertexData.GetVertexCount();
        uint32_t indices = first->meshData->GetIndexCount();
        const uint64_t firstKey = SpriteSheetKey(*first);
        const SharedPropertySheet* firstBlock = SpriteNodePropertyBlock(queue[size_t(nodes[i])]);
        int32_t end = i + 1;
        // Grows the run until a node differs or cannot be read. The pointer tests come first: the
        // key is compared only for a different sheet, and limits and channels only for a different
        // mesh.
        for (; end < count; ++end)
        {
            if (end + kSpriteNodesAhead < count)
                reader.Prefetch(nodes[end + kSpriteNodesAhead], false);
            const SpriteRenderNodeData* data = reader.Get(nodes[end]);
            if (data == nullptr || data->maskInteraction != first->maskInteraction ||
                (data->properties != first->properties && SpriteSheetKey(*data) != firstKey) ||
                SpriteNodePropertyBlock(queue[size_t(nodes[end])]) != firstBlock ||
                (data->meshData != first->meshData &&
                    (!SpriteNodeBatchable(*data, channelCount) || !SameSpriteChannels(*first, *data, widened))))
                break;
            const uint32_t v = data->meshData->vertexData.GetVertexCount();
            const uint32_t n = data->meshData->GetIndexCount();
            // The sprite that would exceed a limit starts the next run. A run may reach the index
            // maximum exactly, whereas a wave with an open batch stops short of it, so
            // DrawSpriteBatchesImpl can still split a run.
            if (vertices + v > kSpriteBatchMaxVertices || indices + n > kSpriteBatchMaxIndices)
                break;
            vertices += v;
            indices += n;
        }
        // Set once from the first node, which is why the search above accepts only nodes with
        // matching sheet, block and mask interaction.
        ApplySpriteNodeProperties(device, queue[size_t(nodes[i])], *first, 0);
        if (vertices > 0 && indices > 0)
            DrawSpriteBatchesImpl(queue, nodes + i, end - i, requestedChannels);
        // end is at least i + 1, so the loop advances even when the run had nothing to draw.
        i = end;
    }
}

namespace
{
    // The instancing batcher's per-node setup: the node's own GPU buffers for the requested channels.
    bool SetupSpriteInstancedDraw(const RenderNode* nodes, uint32_t nodeIndex, uint32_t, void* userData,
        InstancedMeshDraw& out)
    {
        // userData is the address of the requested channel mask in DrawSpriteRenderNodeBatch.
        return GetSpriteNodeDrawBuffers(nodes[nodeIndex], *static_cast<const uint32_t*>(userData), out);
    }
}

// batch.nodeData must point to a RenderNodeQueue, and the entries' node indices refer to that
// queue; the node array passed as the first argument is not used.
void DrawSpriteRenderNodeBatch(const RenderNode*, const BatchRenderData& batch, int32_t channels)
{
    const RenderNodeQueue* queue = static_cast<const RenderNodeQueue*>(batch.nodeData);
    if (queue == nullptr || batch.count <= 0)
        return;
    // A loop drawing through a batch of its own gets the whole list, each node drawn from its own buffers.
    if (InstancingBatcher* instancing = static_cast<InstancingBatcher*>(batch.instancingBuilder))
    {
        dynamic_array<InstanceEntry> instances(size_t(batch.count), kMemTempAlloc);
        for (int32_t i = 0; i < batch.count; ++i)
        {
            instances[size_t(i)].ids.nodeIndex = batch.entries[i].nodeIndex;
            instances[size_t(i)].ids.subMeshIndex = batch.entries[i].subMeshIndex;
            instances[size_t(i)].ids.reserved[0] = batch.entries[i].reserved[0];
            instances[size_t(i)].ids.reserved[1] = batch.entries[i].reserved[1];
        }
        // A named local because the callback receives its address, which has to stay valid while
        // RenderNodes runs.
        uint32_t requested = uint32_t(channels);
        instancing->RenderNodes(*const_cast<RenderNodeQueue*>(queue), instances.data(), uint32_t(batch.count),
            &SetupSpriteInstancedDraw, &requested);
        return;
    }
    // The node indices of a usual run fit on the stack.
    constexpr int32_t kLocalIndices = 256;
    int32_t local[kLocalIndices];
    // Declared outside the branch so that its memory outlives it, as indices may point into it
    // until the draw returns. A batch of 256 entries still uses the stack; 257 go to the heap.
    dynamic_array<int32_t> heap(kMemTempJobAlloc);
    int32_t* indices = local;
    if (batch.count > kLocalIndices)
    {
        heap.resize_uninitialized(size_t(batch.count));
        indices = heap.data();
    }
    // The sub-mesh index is not passed on: this path draws sprites with subset 0.
    for (int32_t i = 0; i < batch.count; ++i)
        indices[i] = int32_t(batch.entries[i].nodeIndex);
    DrawSpriteRenderNodes(*queue, indices, batch.count, uint32_t(channels), batch.dynamicBatching);
}

// Describes a draw straight from the node's GPU buffers. Unlike the copying draws, it bakes in no
// tint, flip, world matrix or position override. Returns false when the declaration, buffers,
// vertices or submeshes are missing.
bool SetupSpriteDrawBuffers(const SpriteRenderNodeData& data, GfxDevice& device, uint32_t requestedChannels,
    InstancedMeshDraw& out)
{
    const SharedMeshData* mesh = data.meshData;
    if (data.vertexDeclaration == nullptr || data.indexBuffer == nullptr || data.vertexBufferCount <= 0 ||
        mesh == nullptr || mesh->vertexData.GetVertexCount() == 0 || mesh->subMeshes.empty())
        return false;
    // The first submesh is the one that gets drawn; others are not looked at.
    const SubMesh& sub = mesh->subMeshes[0];
    // Sprite data keeps no triangle copy of a quad submesh (its own meshes are triangle lists), so
    // such a submesh has nothing it could draw from.
    if (sub.topology == Mesh::kTopologyQuads)
        return false;
    MeshDrawBuffers buffers;
    buffers.indexBuffer = data.indexBuffer;
    uint32_t strides[MeshDrawBuffers::kMaxVertexBuffers] = {};
    // Streams past the fourth are left out. Buffers and strides are matched by stream number, so
    // the order of the node's buffers has to follow the mesh's streams.
    const int32_t streams = std::min<int32_t>(data.vertexBufferCount, 4);
    for (int32_t s = 0; s < streams; ++s)
    {
        buffers.vertexBuffers[s] = data.vertexBuffers[s];
        strides[s] = mesh->vertexData.GetStream(s).stride;
    }
    buffers.vertexBufferCount = uint32_t(streams);
    const MeshDrawRange range{sub.topology, sub.firstByte, sub.indexCount, sub.baseVertex, sub.firstVertex,
        sub.vertexCount, 0};
    const MeshDrawRange ranges[2] = {range, range};
    // Holds pointers to the locals above, so it must not be kept beyond this call.
    const MeshDrawSource source{&buffers, strides, data.vertexDeclaration, ranges, 1u, &mesh->vertexData.GetChannels()};
    return SetupMeshDraw(source, device, requestedChannels, out, 0);
}

// Does not ask SpriteMeshCopyable, because the buffers are drawn as they are and nothing is
// copied. A node without a record yields false.
bool GetSpriteNodeDrawBuffers(const RenderNode& node, uint32_t requestedChannels, InstancedMeshDraw& out)
{
    const SpriteRenderNodeData* data = static_cast<const SpriteRenderNodeData*>(node.customData);
    return data != nullptr && SetupSpriteDrawBuffers(*data, GetGfxDevice(), requestedChannels, out);
}
