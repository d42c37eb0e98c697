/*
 * Sprite geometry is worked out here in pixels of a whole-pixel crop of the texture, then moved to
 * a pivot and divided by pixels-per-unit. Contours reach a SpriteOutlineGenerator either from
 * supplied outlines or by tracing the crop, and the mesh and the texture rectangle are both
 * derived from that one generator. The scale and offset that GenerateOutline stores in uvTransform
 * have the layout GenerateUVs reads to turn positions back into texture pixels. OutlineFromMesh
 * stands apart: it needs no texture and works from triangle indices alone.
 */
#include "Runtime/Graphics/SpriteUtility.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/SpriteOutlineGenerator.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"

namespace
{
    // Moves centre-relative points to coordinates that start at the rectangle's corner, the frame
    // traced contours use. With w = 64, an x of -32 becomes 0 and an x of 32 becomes 64.
    void SetPathsFromOutlines(SpriteOutlineGenerator& generator, const SpriteOutlines& outlines, int w, int h)
    {
        generator.contours.clear();
        for (size_t o = 0; o < outlines.size(); ++o)
        {
            OutlineContour contour;
            contour.imageWidth = w;
            contour.imageHeight = h;
            contour.sign = OutlineContour::kOuter;
            for (size_t i = 0; i < outlines[o].size(); ++i)
            {
                OutlinePoint point = {};
                point.position = Vector2f(float(w) * 0.5f + outlines[o][i].x, float(h) * 0.5f + outlines[o][i].y);
                contour.points.push_back(point);
            }
            // ClipToBounds is called with the whole rectangle as the bounds, so these four must be
            // set before it. CalculateBounds follows because clipping can change the points.
            contour.minX = 0.0f;
            contour.minY = 0.0f;
            contour.maxX = float(w);
            contour.maxY = float(h);
            contour.ClipToBounds();
            contour.CalculateBounds();
            // An outline with no points left adds no contour, so the generator can hold fewer
            // contours than there were outlines.
            if (!contour.points.empty())
                generator.contours.push_back(contour);
        }
    }
}

namespace SpriteUtility
{
    void GenerateOutline(Texture2D* texture, const Rectf& rect, const Vector2f& offset, int alphaTolerance,
        bool holeDetection, uint32_t extrude, int mode, bool isPolygon, float pixelsPerUnit, float detail,
        SpriteOutlines* outlines, SharedMeshData* mesh, Rectf* textureRect, Vector4f* uvTransform)
    {
        if (texture == nullptr)
            return;
        const int dataWidth = texture->GetDataWidth();
        const int dataHeight = texture->GetDataHeight();
        const double x0d = std::floor(double(rect.x));
        const double y0d = std::floor(double(rect.y));
        const double x1d = std::ceil(double(rect.x) + double(rect.width));
        const double y1d = std::ceil(double(rect.y) + double(rect.height));
        // Written as negated comparisons so that a NaN coordinate fails the test and returns too.
        if (!(x0d >= 0.0) || !(y0d >= 0.0) || !(x1d <= double(dataWidth) + 1.0) || !(y1d <= double(dataHeight) + 1.0))
            return;
        // Converted in range only: a start past the texture or a negative size gives an empty rectangle.
        const int x0 = int(std::min(x0d, double(dataWidth)));
        const int y0 = int(std::min(y0d, double(dataHeight)));
        const int x1 = int(std::clamp(x1d, 0.0, double(dataWidth)));
        const int y1 = int(std::clamp(y1d, 0.0, double(dataHeight)));
        const int w = std::max(x1 - x0, 0);
        const int h = std::max(y1 - y0, 0);

        // The pivot in crop pixels. For rect.x = 10, w = 20 and no offset, cx is 10 and the stored
        // uvTransform offset is 20. A vertex at crop pixel 15 with 100 pixels per unit gets
        // position 0.05, and 0.05 * 100 + 20 gives texture pixel 25, which is 10 + 15. Changing cx
        // means changing the vertices, the outlines and uvTransform together.
        const float cx = float(w) / 2.0f + offset.x - (rect.x - float(x0));
        const float cy = float(h) / 2.0f + offset.y - (rect.y - float(y0));
        // Stored before the pixels are read, so the caller has it even when the read below fails.
        if (uvTransform)
            *uvTransform = Vector4f(pixelsPerUnit, rect.x + cx, pixelsPerUnit, rect.y + cy);

        SpriteOutlineGenerator generator;
        // Supplied outlines skip the pixel read entirely, so this path also works for a texture
        // that isn't readable. An empty list counts as a request to trace.
        if (outlines && !outlines->empty())
            SetPathsFromOutlines(generator, *outlines, w, h);
        else
        {
            const SharedTextureData* data = texture->GetSharedTextureData();
            dynamic_array<ColorRGBA32> pixels(kMemTempAlloc);
            bool readable = texture->IsReadable() && data != nullptr && !data->m_Data.empty() && dataWidth > 0 &&
                dataHeight > 0;
            if (readable)
            {
                pixels.resize_initialized(size_t(dataWidth) * size_t(dataHeight));
                readable = texture->GetPixels32(0, pixels.data(), int(pixels.size()));
            }
            if (!readable)
            {
                LUDEX_LOG_ERROR(
                    "Sprite outline generation failed - could not read texture pixel data. Did you forget "
                    "to make the texture readable?");
                return;
            }
            dynamic_array<uint8_t> sub(kMemTempAlloc);
            // Can stay uninitialized because the loop below fills h rows of w * 4 bytes, which is
            // the whole buffer.
            sub.resize_uninitialized(size_t(w) * size_t(h) * 4);
            // Copies the crop row by row out of the full image. With a texture 64 wide and a crop
            // starting at (10, 2), row 1 begins at pixel 3 * 64 + 10 = 202.
            for (int y = 0; y < h && w > 0; ++y)
                std::memcpy(sub.data() + size_t(y) * w * 4, pixels.data() + size_t(y0 + y) * dataWidth + x0,
                    size_t(w) * 4);
            pixels.clear_dealloc();
            // The limit of 32 is applied while the value is still unsigned, since a huge extrude
            // could turn negative in the cast to int. 0 becomes 1 and 100 becomes 32.
            const int extrusion = std::clamp(int(std::min<uint32_t>(extrude, 32)), 1, 32);
            // A negative detail goes through unchanged; others are clamped and inverted, so 0.25
            // becomes 0.75 and anything from 1 up becomes 0.
            const float detailArg = detail < 0.0f ? detail : 1.0f - std::clamp(detail, 0.0f, 1.0f);
            generator.Generate(sub.data(), w, h, alphaTolerance, holeDetection, extrusion, mode, detailArg, 1.0f);
            if (outlines)
            {
                outlines->resize(generator.contours.size());
                for (size_t c = 0; c < generator.contours.size(); ++c)
                {
                    dynamic_array<Vector2f> path = GetContourPath(generator, int(c));
                    dynamic_array<Vector2f>& out = (*outlines)[c];
                    out.clear();
                    // Measured from the pivot, whereas supplied outlines are measured from the
                    // centre. The two frames agree only where cx, cy is exactly half the crop
                    // size.
                    for (size_t i = 0; i < path.size(); ++i)
                        out.push_back(Vector2f(path[i].x - cx, path[i].y - cy));
                }
            }
        }

        if (mesh)
        {
            dynamic_array<Vector2f> vertices(kMemTempAlloc);
            dynamic_array<uint16_t> indices(kMemTempAlloc);
            TessellateOutline(generator, vertices, indices, !isPolygon);
            // Divided, not scaled by the reciprocal (the last bit differs). A zero pixels-per-unit would
            // put every vertex at infinity: they stay at the origin.
            auto toUnits = [pixelsPerUnit](float pixels) {
                return pixelsPerUnit != 0.0f ? pixels / pixelsPerUnit : 0.0f;
            };
            mesh->subMeshes.resize_initialized(1);
            SubMesh& subMesh = mesh->subMeshes[0];
            subMesh = SubMesh();
            if (!indices.empty())
            {
                mesh->ResizeSpriteVertices(uint32_t(vertices.size()));
                VertexData& vd = mesh->vertexData;
                // Fetched after the resize so that it refers to the resized buffer. Positions are
                // written one stride apart because other channels may lie between them.
                const StridedPointer positions = vd.GetChannelData(kVertexPosition, 0);
                for (size_t v = 0; v < vertices.size(); ++v)
                {
                    const float p[3] = {toUnits(vertices[v].x - cx), toUnits(vertices[v].y - cy), 0.0f};
                    std::memcpy(positions.data + v * positions.stride, p, sizeof(p));
                }
                // Reversing the whole list flips the winding of each triangle: 0,1,2, 0,2,3
                // becomes 3,2,0, 2,1,0. The triangle order is reversed as well.
                std::reverse(indices.begin(), indices.end());
                mesh->indexFormat = kIndexFormat16;
                mesh->ResizeIndices16(uint32_t(indices.size()));
                std::memcpy(mesh->indexBuffer.data(), indices.data(), indices.size() * 2);
                subMesh.indexCount = uint32_t(indices.size());
                subMesh.vertexCount = uint32_t(vertices.size());
            }
            else
                mesh->indexBuffer.clear();
        }

        if (textureRect)
        {
            Rectf bounds;
            if (GetOutlineRect(generator, bounds))
                *textureRect = bounds;
            else
                *textureRect = Rectf(0.0f, 0.0f, float(w), float(h));
        }
    }

    // An edge used by one triangle lies on the boundary, while a shared edge is inside. Sharing is
    // judged by index, so two vertices at the same position with different indices leave a
    // boundary between their triangles. Leftover indices that don't fill a triangle are ignored.
    void OutlineFromMesh(const uint16_t* indices, uint32_t indexCount, const uint8_t* positions,
        uint32_t positionStride, uint32_t vertexCount, dynamic_array<Vector2f>& outline)
    {
        outline.clear();
        struct Edge
        {
            uint16_t a, b;
            int count;
        };
        // Kept in first-seen order, with the map used just for lookup, so the result doesn't
        // depend on hash order.
        std::vector<Edge> edges;
        std::unordered_map<uint32_t, size_t> table;
        for (uint32_t t = 0; t + 2 < indexCount; t += 3)
        {
            const uint16_t tri[3] = {indices[t], indices[t + 1], indices[t + 2]};
            for (int k = 0; k < 3; ++k)
            {
                const uint16_t a = tri[k], b = tri[(k + 1) % 3];
                // The smaller index goes in the high half, so both directions of an edge share a
                // key: 3-7 and 7-3 both give 3 * 65536 + 7 = 196615. The Edge itself keeps the
                // direction first seen.
                const uint32_t key = (uint32_t(std::min(a, b)) << 16) | std::max(a, b);
                auto found = table.find(key);
                if (found == table.end())
                {
                    table.emplace(key, edges.size());
                    edges.push_back(Edge{a, b, 1});
                }
                else
                    ++edges[found->second].count;
            }
        }
        std::vector<Edge> boundary;
        for (const Edge& edge : edges)
            if (edge.count == 1)
                boundary.push_back(edge);
        // Puts after each edge one that starts where it ends. If none is left, the edge already at
        // k stays and begins another run, so separate loops end up one after another in the same
        // outline.
        for (size_t k = 1; k < boundary.size(); ++k)
        {
            for (size_t j = k; j < boundary.size(); ++j)
            {
                if (boundary[j].a == boundary[k - 1].b)
                {
                    std::swap(boundary[j], boundary[k]);
                    break;
                }
            }
        }
        // Each edge adds just its start point, as its end is the next edge's start. Triangles
        // 0,1,2 and 0,2,3 share edge 0-2 and give the points 0, 1, 2, 3.
        for (const Edge& edge : boundary)
        {
            if (edge.a >= vertexCount)
                continue;
            float p[2];
            std::memcpy(p, positions + size_t(edge.a) * positionStride, sizeof(p));
            outline.push_back(Vector2f(p[0], p[1]));
        }
    }

    void GenerateUVs(SpriteStreamPointer uvs, uint32_t vertexCount, SpriteStreamPointer positions, Texture2D* texture,
        const Vector2f& pivot, const Rectf& rect, const Vector4f& uvTransform, const Rectf& textureRect,
        float downscaleMultiplier, const Vector2f& textureRectOffset, uint32_t packingRotation)
    {
        if (texture == nullptr || packingRotation > 3)
            return;
        const float W = float(texture->GetGLWidth());
        const float H = float(texture->GetGLHeight());
        if (W <= 0.0f || H <= 0.0f)
            return;
        // The right edge of the texture rectangle in texture pixels. With uvTransform.y = 42,
        // rect.width = 64 and pivot.x = 0.5 the sprite starts at 10; an offset of 4 and a width of
        // 50 then give X = 64 and a left edge of 14.
        const float X = textureRectOffset.x + textureRect.width + (uvTransform.y - rect.width * pivot.x);
        const float uMax = X / W;
        const float uMin = (X - textureRect.width) / W;
        const float Y = textureRectOffset.y + textureRect.height + (uvTransform.w - rect.height * pivot.y);
        const float vMax = Y / H;
        const float vMin = (Y - textureRect.height) / H;
        for (uint32_t i = 0; i < vertexCount; ++i)
        {
            float p[2];
            std::memcpy(p, positions.data + size_t(i) * positions.stride, sizeof(p));
            float uv[2] = {(p[0] * uvTransform.x + uvTransform.y) / W, (p[1] * uvTransform.z + uvTransform.w) / H};
            // Bit 0 mirrors horizontally and bit 1 vertically, so 3 does both. Between edges 14
            // and 64, pixel 32 moves to 14 + (64 - 32) = 46.
            if (packingRotation & 1u)
                uv[0] = uMin + (uMax - uv[0]);
            if (packingRotation & 2u)
                uv[1] = vMin + (vMax - uv[1]);
            // Scaled last, because the mirror limits above are in unscaled coordinates.
            uv[0] *= downscaleMultiplier;
            uv[1] *= downscaleMultiplier;
            std::memcpy(uvs.data + size_t(i) * uvs.stride, uv, sizeof(uv));
        }
    }
}
