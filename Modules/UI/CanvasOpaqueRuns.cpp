// Opaque runs: the triangles of an element whose texels are all opaque white (as the middle of a sliced
// panel), drawn in batches of their own that sample the white texture, which reads as the same ones without a
// texel read; with opaque vertex colours the default UI shader's alpha there is exactly one, and such a run
// also draws without blending what is under: the same pixels either way.
#include "Modules/UI/CanvasOpaqueRuns.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace UI
{
    namespace
    {
        // Meshes past this are not searched (a sliced image has 36 vertices).
        constexpr uint32_t kMaxSearchedVertices = 256;

        struct MeshReader
        {
            const SharedMeshData& mesh;
            StridedPointer colors{};
            StridedPointer uvs{};
            uint8_t colorFormat = 0;

            uint32_t Index(uint32_t i) const
            {
                if (mesh.indexFormat == kIndexFormat16)
                {
                    uint16_t v;
                    std::memcpy(&v, mesh.indexBuffer.data() + size_t(i) * 2, 2);
                    return v;
                }
                uint32_t v;
                std::memcpy(&v, mesh.indexBuffer.data() + size_t(i) * 4, 4);
                return v;
            }

            // A vertex without colours draws white.
            bool OpaqueColor(uint32_t v) const
            {
                if (colors.data == nullptr)
                    return true;
                if (colorFormat == kVertexFormatUNorm8)
                    return colors.data[size_t(v) * colors.stride + 3] == 255;
                float a;
                std::memcpy(&a, colors.data + size_t(v) * colors.stride + 12, 4);
                return a >= 1.0f;
            }

            Vector2f UV(uint32_t v) const
            {
                Vector2f uv;
                std::memcpy(&uv, uvs.data + size_t(v) * uvs.stride, 8);
                return uv;
            }
        };

        // Every texel a bilinear (or trilinear) sample anywhere in the uv box reads, on every mip, with a texel
        // of margin for the interpolation's rounding, is opaque white; a box reaching an edge never is.
        bool TexelsOpaqueWhite(Texture2D& texture, Vector2f uvMin, Vector2f uvMax, dynamic_array<ColorRGBA32>& scratch)
        {
            if (!std::isfinite(uvMin.x) || !std::isfinite(uvMin.y) || !std::isfinite(uvMax.x) ||
                !std::isfinite(uvMax.y))
                return false;
            const int width = texture.GetDataWidth(), height = texture.GetDataHeight();
            for (int mip = 0; mip < texture.GetMipmapCount(); ++mip)
            {
                const int w = std::max(width >> mip, 1), h = std::max(height >> mip, 1);
                const double x0 = std::floor(double(uvMin.x) * w - 0.5) - 1.0;
                const double x1 = std::floor(double(uvMax.x) * w - 0.5) + 2.0;
                const double y0 = std::floor(double(uvMin.y) * h - 0.5) - 1.0;
                const double y1 = std::floor(double(uvMax.y) * h - 0.5) + 2.0;
                if (x0 < 0.0 || y0 < 0.0 || x1 > double(w - 1) || y1 > double(h - 1))
                    return false;
                const int bw = int(x1 - x0) + 1, bh = int(y1 - y0) + 1;
                scratch.resize_initialized(size_t(bw) * size_t(bh));
                if (!texture.GetPixels32Block(int(x0), int(y0), bw, bh, mip, scratch.data(), 0))
                    return false;
                for (const ColorRGBA32& c : scratch)
                    if (c.r != 255 || c.g != 255 || c.b != 255 || c.a != 255)
                        return false;
            }
            return true;
        }

        // A texture whose stored texels are what the device samples: uncompressed colour, one image, its
        // own size, no anisotropic taps (which reach past a bilinear footprint).
        Texture2D* SampledAsStored(int32_t textureID)
        {
            Texture2D* texture = dynamic_ludex_cast<Texture2D>(Object::IDToPointerThreadSafe(textureID, false));
            if (texture == nullptr || !texture->IsReadable() || texture->GetSharedTextureData() == nullptr)
                return nullptr;
            const TextureFormat format = texture->GetTextureFormat();
            if ((format != kTexFormatRGBA32 && format != kTexFormatRGB24) || texture->GetImageCount() != 1 ||
                texture->GetGLWidth() != texture->GetDataWidth() ||
                texture->GetGLHeight() != texture->GetDataHeight() || texture->GetSettings().GetAnisotropy() > 1)
                return nullptr;
            return texture;
        }

        SubMesh Part(const SubMesh& whole, const MeshReader& reader, uint32_t firstTriangle, uint32_t endTriangle,
            uint32_t indexSize, uint32_t& minVertex, uint32_t& maxVertex)
        {
            SubMesh part = whole;
            part.firstByte = whole.firstByte + firstTriangle * 3 * indexSize;
            part.indexCount = (endTriangle - firstTriangle) * 3;
            minVertex = UINT32_MAX;
            maxVertex = 0;
            const uint32_t first = whole.firstByte / indexSize;
            for (uint32_t i = firstTriangle * 3; i < endTriangle * 3; ++i)
            {
                const uint32_t v = reader.Index(first + i);
                minVertex = std::min(minVertex, v);
                maxVertex = std::max(maxVertex, v);
            }
            part.firstVertex = part.indexCount > 0 ? minVertex : whole.firstVertex;
            part.vertexCount = part.indexCount > 0 ? maxVertex - minVertex + 1 : 0;
            return part;
        }
    }

    void FindOpaqueRun(CanvasElement& e, int32_t defaultMaterialID)
    {
        e.hasOpaqueRun = false;
        if (e.mesh == nullptr || e.subMeshCount != 1 || e.isNestedCanvas || e.textureSampleAdd ||
            e.alphaTextureID != 0 || defaultMaterialID == 0 || e.materialIDs[0] != defaultMaterialID)
            return;
        const SharedMeshData& mesh = *e.mesh;
        const SubMesh& whole = e.subMeshes[0];
        const VertexData& vd = mesh.vertexData;
        const uint32_t indexSize = mesh.indexFormat == kIndexFormat16 ? 2 : 4;
        if (whole.topology != 0 || whole.indexCount < 3 || whole.indexCount % 3 != 0 ||
            vd.GetVertexCount() > kMaxSearchedVertices || whole.firstByte % indexSize != 0 ||
            uint64_t(whole.firstByte) + uint64_t(whole.indexCount) * indexSize > mesh.indexBuffer.size() ||
            !vd.HasChannel(kVertexTexCoord0))
            return;
        const ChannelInfo& uvInfo = vd.GetChannel(kVertexTexCoord0);
        if (uvInfo.format != kVertexFormatFloat32 || uvInfo.GetDimension() < 2)
            return;
        MeshReader reader{mesh};
        reader.uvs = vd.GetChannelData(kVertexTexCoord0, 0);
        if (vd.HasChannel(kVertexColor))
        {
            const ChannelInfo& info = vd.GetChannel(kVertexColor);
            if (info.GetDimension() != 4 || (info.format != kVertexFormatUNorm8 && info.format != kVertexFormatFloat32))
                return;
            reader.colors = vd.GetChannelData(kVertexColor, 0);
            reader.colorFormat = info.format;
        }
        Texture2D* texture = SampledAsStored(e.textureInstanceID);
        if (texture == nullptr)
            return;

        // The longest run of whole triangles that qualify.
        const uint32_t triangles = whole.indexCount / 3, first = whole.firstByte / indexSize;
        // The parts' vertex ranges come from their indices: every index must lie in the submesh's vertices.
        if (uint64_t(whole.firstVertex) + whole.vertexCount > vd.GetVertexCount())
            return;
        for (uint32_t i = 0; i < whole.indexCount; ++i)
        {
            const uint32_t v = reader.Index(first + i);
            if (v < whole.firstVertex || v - whole.firstVertex >= whole.vertexCount)
                return;
        }
        dynamic_array<ColorRGBA32> scratch(kMemTempAlloc);
        uint32_t bestStart = 0, bestEnd = 0, start = 0;
        for (uint32_t t = 0; t <= triangles; ++t)
        {
            bool qualifies = t < triangles;
            Vector2f uvMin(kInfinity, kInfinity), uvMax(-kInfinity, -kInfinity);
            for (uint32_t c = 0; c < 3 && qualifies; ++c)
            {
                const uint32_t v = reader.Index(first + t * 3 + c);
                const Vector2f uv = reader.UV(v);
                uvMin = Vector2f(std::min(uvMin.x, uv.x), std::min(uvMin.y, uv.y));
                uvMax = Vector2f(std::max(uvMax.x, uv.x), std::max(uvMax.y, uv.y));
            }
            if (qualifies)
                qualifies = TexelsOpaqueWhite(*texture, uvMin, uvMax, scratch);
            if (!qualifies)
            {
                if (t - start > bestEnd - bestStart)
                {
                    bestStart = start;
                    bestEnd = t;
                }
                start = t + 1;
            }
        }
        if (bestEnd == bestStart)
            return;

        // The parts' vertex ranges must not share a vertex: each part's vertices are written once.
        uint32_t lo[3], hi[3];
        e.opaqueParts[0] = Part(whole, reader, 0, bestStart, indexSize, lo[0], hi[0]);
        e.opaqueParts[1] = Part(whole, reader, bestStart, bestEnd, indexSize, lo[1], hi[1]);
        e.opaqueParts[2] = Part(whole, reader, bestEnd, triangles, indexSize, lo[2], hi[2]);
        for (int a = 0; a < 3; ++a)
            for (int b = a + 1; b < 3; ++b)
                if (e.opaqueParts[a].indexCount > 0 && e.opaqueParts[b].indexCount > 0 && lo[a] <= hi[b] &&
                    lo[b] <= hi[a])
                    return;
        e.opaqueRunColors = true;
        for (uint32_t i = bestStart * 3; i < bestEnd * 3 && e.opaqueRunColors; ++i)
            e.opaqueRunColors = reader.OpaqueColor(reader.Index(first + i));
        e.opaqueTextureVersion = texture->GetUpdateCount();
        e.hasOpaqueRun = true;
    }

    bool OpaqueRunIsCurrent(const CanvasElement& e)
    {
        if (!e.hasOpaqueRun)
            return true;
        const Texture2D* texture = dynamic_ludex_cast<Texture2D>(
            Object::IDToPointerThreadSafe(e.textureInstanceID, false));
        return texture != nullptr && texture->GetUpdateCount() == e.opaqueTextureVersion &&
            texture->GetSettings().GetAnisotropy() == 1;
    }

    int SplitOpaqueRun(const UIDrawInstruction& whole, const CanvasElement& e, const UIJobSettings& settings,
        UIDrawInstruction* out)
    {
        if (!e.hasOpaqueRun || whole.subMeshIndex != 0 || whole.clipEnabled || settings.whiteTextureID == 0)
        {
            out[0] = whole;
            return 1;
        }
        // The fragments are opaque only when nothing lowers the vertex alpha.
        const bool opaque = settings.drawsOpaque && e.opaqueRunColors && e.color.w * e.alpha == 1.0f;
        // In the submesh's order, so every pixel sees its writes in the same order.
        int count = 0;
        for (int p = 0; p < 3; ++p)
        {
            const SubMesh& part = e.opaqueParts[p];
            if (part.indexCount == 0)
                continue;
            UIDrawInstruction& instruction = out[count++];
            instruction = whole;
            instruction.subMesh = part;
            if (count > 1)
                instruction.mesh->AddRef();
            if (p == 1)
            {
                instruction.opaque = opaque;
                instruction.textureID = settings.whiteTextureID;
                instruction.texelSizeVector = settings.whiteTexelSize;
            }
        }
        return count;
    }
}
