/*
 * Builds the mesh of a sprite drawn sliced or tiled at a given size. PrepareTiling cuts the sprite
 * along its borders into up to nine sections, counts the quads they need and sizes the mesh.
 * ScheduleGenerateJob copies the prepared record and hands the copy to a job, and GenerateGeometry
 * writes the vertices and indices. Counting and writing both rely on GetTileCounts, so a change
 * there affects the buffer size and the loops together. One reference to the mesh travels along
 * this path and is released at its end.
 */
#include "Runtime/2D/SpriteTiling/SpriteTiling.h"

#include <cmath>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/SpriteUtility.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // One stretch of an axis, in the sprite and in the result. The number is 0 for the near
    // border, 1 for the middle and 2 for the far border, and stays the same when other spans are
    // dropped.
    struct TilingSpan
    {
        float sourceStart, destStart, sourceLength, destLength;
        int32_t number;
    };

    // The three spans of one axis that keep a positive source and destination length.
    int32_t LayOutTilingAxis(float nearBorder, float farBorder, float spriteLength, float size, TilingSpan* out)
    {
        const float absSize = std::fabs(size);
        const float borderSum = nearBorder + farBorder;
        // Borders that do not fit are shrunk in proportion until they just fill the size. With
        // borders of 2 and 2 and a size of 2, k is 0.5 and each border becomes 1 long. The divisor
        // is above zero whenever the division is made, as it exceeds an absolute value.
        const float k = borderSum > absSize ? absSize / borderSum : 1.0f;
        // Each pair is source length, then destination length. For borders of 2 and 2, a sprite
        // length of 10 and a size of 20 they are {2, 2}, {6, 16} and {2, 2}.
        const float pairs[3][2] = {{nearBorder, k * nearBorder}, {spriteLength - borderSum, absSize - borderSum},
            {farBorder, k * farBorder}};
        float source = 0.0f, dest = 0.0f;
        int32_t count = 0;
        for (int32_t i = 0; i < 3; ++i)
        {
            if (pairs[i][0] > 0.0f && pairs[i][1] > 0.0f)
                out[count++] = TilingSpan{source, dest, pairs[i][0], pairs[i][1], i};
            // The source advances past a dropped span too. In the size 2 case above the middle has
            // a destination length of -2 and is dropped, yet the far border must still be read
            // from source 8, while its destination follows at 1.
            source += pairs[i][0] > 0.0f ? pairs[i][0] : 0.0f;
            dest += pairs[i][1] > 0.0f ? pairs[i][1] : 0.0f;
        }
        return count;
    }

    void WriteTilingVertex(const StridedPointer& positions, const StridedPointer& uvs, uint32_t v, float x, float y,
        float u, float w)
    {
        const float p[3] = {x, y, 0.0f};
        // A channel the mesh lacks arrives as a null pointer and is skipped. The values are copied
        // bytewise, so the strided address needs no particular alignment.
        const float t[2] = {u, w};
        if (positions.data != nullptr)
            std::memcpy(positions.data + size_t(v) * positions.stride, p, sizeof(p));
        if (uvs.data != nullptr)
            std::memcpy(uvs.data + size_t(v) * uvs.stride, t, sizeof(t));
    }

    // Counts far out of range (or not numbers) become the largest count, which the limits refuse.
    int32_t ClampTilingCount(double count)
    {
        const double cap = 2147483647.0;
        // Converting a double outside the int32_t range is undefined, so the range is tested
        // before the cast. A negative count takes the cap as well.
        return count >= 0.0 && count <= cap ? int32_t(count) : int32_t(cap);
    }

    StridedPointer TilingChannel(const VertexData& vd, int channel)
    {
        // The stride of 1 is a mere filler, as WriteTilingVertex looks at the data pointer first.
        if (vd.GetData() == nullptr || !vd.HasChannel(channel))
            return StridedPointer{nullptr, 1};
        return vd.GetChannelData(channel, 0);
    }

    void SizeTilingMesh(SharedMeshData& mesh, uint32_t vertexCount, uint32_t indexCount)
    {
        mesh.ResizeSpriteVertices(vertexCount);
        mesh.indexFormat = kIndexFormat16;
        // Two bytes per index, in keeping with the 16-bit format set above.
        mesh.indexBuffer.resize_initialized(size_t(indexCount) * 2);
    }

    // Replaces whatever sub-meshes there were by one that spans the given counts. Its bounds are
    // left at zero.
    void SetSingleTilingSubMesh(SharedMeshData& mesh, uint32_t indexCount, uint32_t vertexCount)
    {
        SubMesh sub;
        sub.indexCount = indexCount;
        sub.vertexCount = vertexCount;
        sub.localAABB = AABB::zero;
        mesh.subMeshes.clear();
        mesh.subMeshes.push_back(sub);
    }

    // Texture coordinates of the sprite's lower-left and upper-right corners.
    void ComputeTilingUVRect(const Sprite& sprite, float* uvRect)
    {
        const Rectf& rect = sprite.GetRect();
        const Vector2f& pivot = sprite.GetPivot();
        const float ppu = sprite.GetPixelsToUnits();
        // The corners are in units relative to the pivot. A 100 by 50 rectangle with pivot (0.5,
        // 0.5) and 100 pixels per unit gives (-0.5, -0.25) and (0.5, 0.25). The division needs a
        // nonzero pixels-per-unit value, which PrepareTiling checks before calling.
        const float corners[2][3] = {{-rect.width * pivot.x / ppu, -rect.height * pivot.y / ppu, 0.0f},
            {(rect.width - rect.width * pivot.x) / ppu, (rect.height - rect.height * pivot.y) / ppu, 0.0f}};
        float uv[2][2] = {{0.0f, 0.0f}, {0.0f, 0.0f}};
        const SpriteRenderData& rd = sprite.GetRenderData();
        // Rotations above 3 have no mapping of their own: they map as unrotated.
        const uint32_t rotation = rd.GetPackingRotation() <= 3 ? rd.GetPackingRotation() : 0;
        // The two corners go through the sprite's general mapping, so an atlas placement is taken
        // into account. The cast only satisfies the pointer type; the corners are the input.
        SpriteUtility::GenerateUVs(SpriteStreamPointer{reinterpret_cast<uint8_t*>(&uv[0][0]), sizeof(uv[0])}, 2,
            SpriteStreamPointer{const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(&corners[0][0])),
                sizeof(corners[0])},
            rd.ResolveTexture(), pivot, rect, rd.uvTransform, rd.textureRect, rd.downscaleMultiplier,
            rd.textureRectOffset, rotation);
        // Stored as lower-left u and v, then upper-right u and v; GenerateGeometry interpolates
        // between the two pairs.
        uvRect[0] = uv[0][0];
        uvRect[1] = uv[0][1];
        uvRect[2] = uv[1][0];
        uvRect[3] = uv[1][1];
    }
}

namespace SpriteTiling
{
    // Combines the column and row spans into sections, row by row from the bottom. The border
    // holds left, bottom, right and top in x, y, z and w. The caller's array needs room for nine
    // entries; if either axis has no span, the count is zero.
    void ComputeSections(const Vector4f& border, const Vector2f& origin, const Vector2f& size,
        const Vector2f& spriteSize, TilingSection* sections, int32_t& sectionCount)
    {
        TilingSpan columns[3], rows[3];
        const int32_t columnCount = LayOutTilingAxis(border.x, border.z, spriteSize.x, size.x, columns);
        const int32_t rowCount = LayOutTilingAxis(border.y, border.w, spriteSize.y, size.y, rows);
        // Spans are laid out with positive lengths even for a negative size, so the block is moved
        // back by that size. With a pivot of 0.5 and a width of -4 the origin is 2, and the
        // sections cover -2 to 2.
        const Vector2f shift(size.x < 0.0f ? size.x : 0.0f, size.y < 0.0f ? size.y : 0.0f);
        sectionCount = 0;
        for (int32_t r = 0; r < rowCount; ++r)
            for (int32_t c = 0; c < columnCount; ++c)
            {
                TilingSection& s = sections[sectionCount++];
                // The place in the full three by three grid, whichever sections were dropped: the
                // middle column of the top row is 1 + 3 * 2 = 7.
                s.index = columns[c].number + 3 * rows[r].number;
                s.sourcePosition = Vector2f(columns[c].sourceStart, rows[r].sourceStart);
                s.sourceSize = Vector2f(columns[c].sourceLength, rows[r].sourceLength);
                s.destSize = Vector2f(columns[c].destLength, rows[r].destLength);
                s.destPosition = Vector2f(origin.x + columns[c].destStart + shift.x,
                    origin.y + rows[r].destStart + shift.y);
            }
    }

    // Gives the number of repeats of a section and the size of one tile. Mode 2 repeats the
    // section; any other mode stretches a single tile over it. The source lengths must be above
    // zero, which holds for sections from ComputeSections.
    TilingTileCounts GetTileCounts(const TilingSection& section, int32_t drawMode, bool adaptive, float threshold)
    {
        TilingTileCounts t;
        if (drawMode != 2)
        {
            t.countX = t.countY = 1.0f;
            t.tileWidth = section.destSize.x;
            t.tileHeight = section.destSize.y;
            return t;
        }
        const float rx = section.destSize.x / section.sourceSize.x;
        const float ry = section.destSize.y / section.sourceSize.y;
        if (!adaptive)
        {
            // Plain tiling keeps the tile at its source size and lets the count be fractional: a
            // source of 2 over a destination of 5 gives 2.5 tiles, the last one cut in half.
            t.countX = rx;
            t.countY = ry;
            t.tileWidth = section.sourceSize.x;
            t.tileHeight = section.sourceSize.y;
            return t;
        }
        const float fx = std::floor(rx), fy = std::floor(ry);
        // Adaptive tiling uses whole tiles and stretches them to fill the section. For source 2,
        // destination 5 and threshold 0.2, the fraction 0.5 exceeds 2 * 0.2, so there are 3 tiles
        // of about 1.67; with threshold 0.3 it does not, giving 2 tiles of 2.5. The minimum of one
        // tile keeps the divisions below away from zero.
        t.countX = std::max(fx + (rx - fx > section.sourceSize.x * threshold ? 1.0f : 0.0f), 1.0f);
        t.countY = std::max(fy + (ry - fy > section.sourceSize.y * threshold ? 1.0f : 0.0f), 1.0f);
        t.tileWidth = section.destSize.x / t.countX;
        t.tileHeight = section.destSize.y / t.countY;
        return t;
    }

    void CountGeometry(float threshold, int32_t drawMode, bool adaptive, const TilingSection* sections,
        int32_t sectionCount, int32_t& indexCount, int32_t& vertexCount)
    {
        // Summed as doubles, so that huge tile counts neither wrap nor overflow before they are
        // clamped.
        double vertices = 0.0, indices = 0.0;
        for (int32_t i = 0; i < sectionCount; ++i)
        {
            if (drawMode == 2)
            {
                const TilingTileCounts t = GetTileCounts(sections[i], drawMode, adaptive, threshold);
                // A cut tile costs a full quad, so the counts are rounded up: 2.5 by 1 tiles need
                // 3 quads, that is 12 vertices and 18 indices.
                const double tiles = double(std::ceil(t.countX)) * double(std::ceil(t.countY));
                vertices += 4.0 * tiles;
                indices += 6.0 * tiles;
            }
            else
            {
                vertices += 4.0;
                indices += 6.0;
            }
        }
        vertexCount = ClampTilingCount(vertices);
        indexCount = ClampTilingCount(indices);
    }

    // Takes over one reference to the mesh. On true the record holds it, ready for
    // ScheduleGenerateJob; on false the mesh already contains a finished plain quad and the
    // reference has been released.
    bool PrepareTiling(SharedMeshData* meshData, const Vector2f& size, int32_t drawMode, bool adaptive,
        const Sprite& sprite, SpriteTilingJobData& record, float threshold)
    {
        const float ppu = sprite.GetPixelsToUnits();
        const Rectf& rect = sprite.GetRect();
        const Vector2f& pivot = sprite.GetPivot();
        // The lower-left corner of the result, with the pivot at zero: a pivot of 0.5 and a width
        // of 4 start at -2.
        const Vector2f origin(-pivot.x * size.x, -pivot.y * size.y);
        int32_t vertices = 0, indices = 0;
        float uvRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        // A zero, negative or non-finite scale cannot be divided by usefully. The counts then stay
        // at zero and the plain quad is produced below.
        if (ppu > 0.0f && std::isfinite(ppu))
        {
            const float inv = 1.0f / ppu;
            const Vector4f& b = sprite.GetBorder();
            const Vector4f border(b.x * inv, b.y * inv, b.z * inv, b.w * inv);
            record.spriteSize = Vector2f(rect.width * inv, rect.height * inv);
            ComputeSections(border, origin, size, record.spriteSize, record.sections, record.sectionCount);
            // The whole array is filled with one value; GenerateGeometry reads just the first
            // entry.
            for (float& t : record.threshold)
                t = threshold;
            record.adaptive = adaptive;
            CountGeometry(threshold, drawMode, adaptive, record.sections, record.sectionCount, indices, vertices);
            ComputeTilingUVRect(sprite, uvRect);
        }
        else
            record.sectionCount = 0;

        // The counts are tested for at least 1 before being compared as unsigned values against
        // the limits.
        if (vertices >= 1 && uint32_t(vertices) <= kMaxVertices && indices >= 1 && uint32_t(indices) <= kMaxIndices)
        {
            std::memcpy(record.uvRect, uvRect, sizeof(uvRect));
            // A mesh left from an earlier preparation that was not scheduled gives up its
            // reference here, unless it is the same mesh.
            if (record.meshData != nullptr && record.meshData != meshData)
                record.meshData->Release();
            record.meshData = meshData;
            SizeTilingMesh(*meshData, uint32_t(vertices), uint32_t(indices));
            return true;
        }

        // Zero counts mean there was nothing to lay out, not that the size was too big, so they
        // are not reported.
        if (vertices != 0 && indices != 0)
            LUDEX_LOG_ERROR(
                "Cannot generate 9 slice most likely because the size is too big. Requires %d vertices and "
                "%d indices",
                vertices, indices);
        // The replacement is one quad over the whole size, showing the sprite stretched and
        // without borders.
        SizeTilingMesh(*meshData, 4, 6);
        const StridedPointer positions = TilingChannel(meshData->vertexData, kVertexPosition);
        const StridedPointer uvs = TilingChannel(meshData->vertexData, kVertexTexCoord0);
        WriteTilingVertex(positions, uvs, 0, origin.x, origin.y, uvRect[0], uvRect[1]);
        WriteTilingVertex(positions, uvs, 1, origin.x, origin.y + size.y, uvRect[0], uvRect[3]);
        WriteTilingVertex(positions, uvs, 2, origin.x + size.x, origin.y + size.y, uvRect[2], uvRect[3]);
        WriteTilingVertex(positions, uvs, 3, origin.x + size.x, origin.y, uvRect[2], uvRect[1]);
        // Vertices run lower-left, upper-left, upper-right, lower-right. For a positive size both
        // triangles are clockwise, as are those from GenerateGeometry, which numbers its corners
        // differently.
        const uint16_t quad[6] = {0, 1, 3, 1, 2, 3};
        std::memcpy(meshData->indexBuffer.data(), quad, sizeof(quad));
        SetSingleTilingSubMesh(*meshData, 6, 4);
        meshData->Release();
        return false;
    }

    bool ScheduleGenerateJob(JobFence& fence, int32_t drawMode, SpriteTilingJobData& record)
    {
        // The job works on its own copy, so the caller may prepare the record again while the job
        // is running.
        SpriteTilingJobData* copy = LUDEX_NEW(SpriteTilingJobData, kMemTempJobAlloc)();
        std::memcpy(copy->uvRect, record.uvRect, sizeof(record.uvRect));
        copy->spriteSize = record.spriteSize;
        std::memcpy(copy->threshold, record.threshold, sizeof(record.threshold));
        copy->sectionCount = record.sectionCount;
        copy->adaptive = record.adaptive;
        for (int32_t i = 0; i < 9; ++i)
            copy->sections[i] = record.sections[i];
        copy->drawMode = drawMode;
        copy->meshData = record.meshData;
        // The mesh reference moves to the copy. Were it left in the record too, the next
        // PrepareTiling could release it a second time.
        record.meshData = nullptr;
        // The sub-mesh is set before the job starts; the job itself fills in only vertex and index
        // data.
        if (SharedMeshData* mesh = copy->meshData)
            SetSingleTilingSubMesh(*mesh, mesh->GetIndexCount(), mesh->vertexData.GetVertexCount());
        // Without a job system (tools, tests) the generation runs here.
        if (GetJobQueue() == nullptr)
        {
            GenerateJob(copy);
            return true;
        }
        ScheduleJob(
            fence, [](void* data) { GenerateJob(static_cast<SpriteTilingJobData*>(data)); }, copy, kJobFlagNone);
        return true;
    }

    // Owns the copy and its mesh reference: the reference is dropped once the geometry is written,
    // and the copy is deleted even when it has no mesh.
    void GenerateJob(SpriteTilingJobData* copy)
    {
        if (copy->meshData != nullptr)
        {
            GenerateGeometry(*copy);
            copy->meshData->Release();
        }
        LUDEX_DELETE(copy, kMemTempJobAlloc);
    }

    void GenerateGeometry(const SpriteTilingJobData& data)
    {
        SharedMeshData& mesh = *data.meshData;
        const StridedPointer positions = TilingChannel(mesh.vertexData, kVertexPosition);
        const StridedPointer uvs = TilingChannel(mesh.vertexData, kVertexTexCoord0);
        // The limits come from the mesh actually being written, not from the counts made during
        // preparation.
        const uint32_t vertexCapacity = mesh.vertexData.GetVertexCount();
        const uint32_t indexCapacity = mesh.GetIndexCount();
        const bool wide = mesh.indexFormat == kIndexFormat32;
        uint8_t* indexData = mesh.indexBuffer.data();
        uint32_t vertices = 0, indices = 0;
        const float uvMin[2] = {data.uvRect[0], data.uvRect[1]};
        const float uvMax[2] = {data.uvRect[2], data.uvRect[3]};
        for (int32_t s = 0; s < data.sectionCount; ++s)
        {
            const TilingSection& section = data.sections[s];
            const TilingTileCounts t = GetTileCounts(section, data.drawMode, data.adaptive, data.threshold[0]);
            const float cx = t.countX, cy = t.countY;
            // Written as a negated comparison so that a count that is not a number is skipped as
            // well.
            if (!(cx > 0.0f) || !(cy > 0.0f))
                continue;
            // Whole tiles are counted (a cut tile is still a full quad): fractional counts would let a
            // short buffer be written past, so the needed counts reported are these too.
            const double tiles = double(std::ceil(cx)) * double(std::ceil(cy));
            // Tested in doubles before anything of the section is written, so the sum cannot wrap.
            // On failure the earlier sections stay in the mesh and the rest are left out.
            if (double(vertices) + 4.0 * tiles > double(vertexCapacity) ||
                double(indices) + 6.0 * tiles > double(indexCapacity))
            {
                LUDEX_LOG_ERROR("Only allocated %d,%d but needs %d, %d for Sprite tiling generation",
                    int32_t(vertexCapacity), int32_t(indexCapacity), ClampTilingCount(double(vertices) + 4.0 * tiles),
                    ClampTilingCount(double(indices) + 6.0 * tiles));
                return;
            }
            float low[2], high[2];
            for (int a = 0; a < 2; ++a)
            {
                // Turns the section's place in the sprite into texture coordinates. For a sprite
                // 10 wide with u from 0.5 to 0.75, a section from 2 to 8 covers 0.55 to 0.7.
                const float extent = data.spriteSize[a];
                const float from = extent != 0.0f ? section.sourcePosition[a] / extent : 0.0f;
                const float to = extent != 0.0f ? (section.sourcePosition[a] + section.sourceSize[a]) / extent : 0.0f;
                low[a] = uvMin[a] + (uvMax[a] - uvMin[a]) * from;
                high[a] = uvMin[a] + (uvMax[a] - uvMin[a]) * to;
            }
            const float dx = section.destPosition.x, dy = section.destPosition.y;
            for (float j = 0.0f; j < cy; j += 1.0f)
            {
                // The part of the tile that is drawn: with 2.5 rows, j = 0 and 1 give 1 and j = 2
                // gives 0.5. Adaptive counts are whole, so their tiles are drawn in full.
                const float fy = cy - j > 1.0f ? 1.0f : (data.adaptive ? 1.0f : cy - j);
                // The texture is cut at the same fraction as the quad, so a partial tile shows
                // part of the image instead of a squeezed whole.
                const float vTop = high[1] * fy + low[1] * (1.0f - fy);
                for (float i = 0.0f; i < cx; i += 1.0f)
                {
                    const float fx = cx - i > 1.0f ? 1.0f : (data.adaptive ? 1.0f : cx - i);
                    const float uRight = high[0] * fx + low[0] * (1.0f - fx);
                    const uint32_t b = vertices;
                    // With a start of 0, a tile width of 2 and i = 2 at fraction 0.5, the quad
                    // runs from 4 to 5 and ends at the section's edge.
                    const float left = dx + i * t.tileWidth, right = dx + (i + fx) * t.tileWidth;
                    const float bottom = dy + j * t.tileHeight, top = dy + (j + fy) * t.tileHeight;
                    WriteTilingVertex(positions, uvs, b, left, bottom, low[0], low[1]);
                    WriteTilingVertex(positions, uvs, b + 1, right, bottom, uRight, low[1]);
                    WriteTilingVertex(positions, uvs, b + 2, right, top, uRight, vTop);
                    WriteTilingVertex(positions, uvs, b + 3, left, top, low[0], vTop);
                    // The four corners run counter-clockwise from the lower left, and the index
                    // order turns both triangles clockwise. Neighbouring tiles share no vertices,
                    // because their texture coordinates differ at the common edge.
                    const uint32_t quad[6] = {b, b + 2, b + 1, b, b + 3, b + 2};
                    for (uint32_t q = 0; q < 6; ++q)
                    {
                        // The index width follows the mesh's format. PrepareTiling sets 16 bits,
                        // so the narrowing branch is the one its meshes take.
                        if (wide)
                            std::memcpy(indexData + size_t(indices + q) * 4, &quad[q], 4);
                        else
                        {
                            const uint16_t small = uint16_t(quad[q]);
                            std::memcpy(indexData + size_t(indices + q) * 2, &small, 2);
                        }
                    }
                    vertices += 4;
                    indices += 6;
                }
            }
        }
    }
}
