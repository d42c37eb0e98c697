/*
 * Writes a glyph bitmap into the atlas image in one of three ways, turning top-down bitmap rows
 * into bottom-up image rows. Coverage is copied pixel by pixel. A monochrome raster becomes a
 * distance field by searching a window around each atlas pixel for the nearest pixel of either
 * kind. Anti-aliased coverage is padded into two images, the glyph and its complement, and the
 * same sweeping transform runs on each before the two distances are combined. In both distance
 * fields the outline lies near 127.5, with higher values inside the glyph. Nothing is kept between
 * calls.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "Modules/TextCore/Native/FontEngine/GlyphAtlas.h"

namespace TextCore
{
    namespace
    {
        // The value, 0 to 255, rounded half up.
        uint8_t DistanceByte(float value)
        {
            // The value must already lie within 0 to 255, which the callers ensure by limiting the
            // offset from 127.5. A value of 127.5 gives 128.
            return uint8_t(std::floor(value + 0.5f));
        }

        uint8_t BitmapAt(const GlyphBitmapView& bitmap, int32_t row, int32_t column)
        {
            // Rows are stepped by pitch, which can differ from the width. There is no bounds
            // check, so callers limit row and column first.
            return bitmap.pixels[size_t(row) * size_t(bitmap.pitch) + size_t(column)];
        }

        // ---- anti-aliased Euclidean distance transform ----

        constexpr float kSqrt2 = 1.4142136f;

        // Per pixel: coverage, gradient, distance and the offset to the nearest edge pixel.
        struct DistanceImage
        {
            int32_t width = 0, height = 0;
            // The caller fills width, height and coverage; TransformDistances sizes and fills the
            // rest.
            std::vector<float> coverage, gradientX, gradientY, distance;
            // Subtracting the offset from a pixel's position gives its edge pixel: an offset of
            // (3, 0) means the edge lies three pixels to the left.
            std::vector<int32_t> offsetX, offsetY;
        };

        // Only partly covered pixels get a direction. The outermost rows and columns are skipped
        // because the 3 by 3 neighbourhood would leave the image, so their gradient stays zero.
        void ComputeGradient(DistanceImage& d)
        {
            const int32_t w = d.width;
            const std::vector<float>& img = d.coverage;
            const auto at = [&img](int32_t i) { return img[size_t(i)]; };
            for (int32_t i = 1; i < d.height - 1; ++i)
            {
                for (int32_t j = 1; j < w - 1; ++j)
                {
                    const int32_t k = i * w + j;
                    if (!(at(k) > 0.0f && at(k) < 1.0f))
                        continue;
                    // The right column minus the left, with the middle row weighted by the square
                    // root of 2. An empty left column beside a full right one gives gx = 3.41 and
                    // gy = 0, which is normalised to (1, 0).
                    float gx = -at(k - w - 1) - kSqrt2 * at(k - 1) - at(k + w - 1) + at(k - w + 1) +
                        kSqrt2 * at(k + 1) + at(k + w + 1);
                    float gy = -at(k - w - 1) - kSqrt2 * at(k - w) - at(k - w + 1) + at(k + w - 1) +
                        kSqrt2 * at(k + w) + at(k + w + 1);
                    // This is still the squared length. It is zero where the neighbours cancel
                    // out, and the division is then skipped.
                    const float length = gx * gx + gy * gy;
                    if (length > 0.0f)
                    {
                        const float root = std::sqrt(length);
                        gx /= root;
                        gy /= root;
                    }
                    d.gradientX[size_t(k)] = gx;
                    d.gradientY[size_t(k)] = gy;
                }
            }
        }

        // Distance from a pixel's centre to the edge through it, from its coverage and the edge direction.
        float EdgeDistance(float gx, float gy, float a)
        {
            // For an axis-aligned edge, or no known direction, the distance is linear in coverage:
            // 0.25 gives 0.25, and 0.75 gives -0.25 because the centre is already inside.
            if (gx == 0.0f || gy == 0.0f)
                return 0.5f - a;
            const float length = std::sqrt(gx * gx + gy * gy);
            if (length > 0.0f)
            {
                gx /= length;
                gy /= length;
            }
            // By symmetry the direction folds into one octant with gx >= gy > 0, so three cases
            // cover every slope.
            gx = std::fabs(gx);
            gy = std::fabs(gy);
            if (gx < gy)
                std::swap(gx, gy);
            // a1 is the area of the corner triangle cut off when the edge just reaches a second
            // corner. For (0.8, 0.6) it is 0.375: a coverage of 0.1 takes the triangle case and
            // gives about 0.39, 0.5 takes the linear case and gives 0, and 0.9 mirrors the first
            // with about -0.39.
            const float a1 = 0.5f * gy / gx;
            if (a < a1)
                return 0.5f * (gx + gy) - std::sqrt(2.0f * gx * gy * a);
            if (a < 1.0f - a1)
                return (0.5f - a) * gx;
            return -0.5f * (gx + gy) + std::sqrt(2.0f * gx * gy * (1.0f - a));
        }

        // Distance of a pixel whose nearest edge pixel lies at (dx, dy) from it, through neighbour c.
        float DistanceThrough(const DistanceImage& d, int32_t c, int32_t cx, int32_t cy, int32_t dx, int32_t dy)
        {
            // Follows the neighbour's stored offset back to the edge pixel it refers to.
            const int32_t closest = c - cx - cy * d.width;
            if (closest < 0 || closest >= d.width * d.height)
                return 1000000.0f;
            const float a = std::min(std::max(d.coverage[size_t(closest)], 0.0f), 1.0f);
            // Offsets start at zero, so an empty pixel not yet reached refers to itself. The huge
            // distance keeps it from being taken for an edge.
            if (a == 0.0f)
                return 1000000.0f;
            const float di = std::sqrt(float(dx * dx + dy * dy));
            // An edge pixel measured from itself uses its own gradient; from elsewhere, the
            // direction to the pixel stands in for it. At offset (3, 0), a coverage of 0.5 gives 3
            // and full coverage gives 2.5.
            const float df = di == 0.0f
                ? EdgeDistance(d.gradientX[size_t(closest)], d.gradientY[size_t(closest)], a)
                : EdgeDistance(float(dx), float(dy), a);
            return di + df;
        }

        // Takes the neighbour at offset n's nearest edge when that is closer; true when it was.
        bool Propagate(DistanceImage& d, int32_t i, int32_t n, int32_t stepX, int32_t stepY)
        {
            const int32_t c = i + n;
            const int32_t cx = d.offsetX[size_t(c)], cy = d.offsetY[size_t(c)];
            const int32_t nx = cx + stepX, ny = cy + stepY;
            const float candidate = DistanceThrough(d, c, cx, cy, nx, ny);
            // The small margin demands real progress, so rounding differences cannot keep the
            // passes going.
            if (candidate >= d.distance[size_t(i)] - 1e-3f)
                return false;
            // Offset and distance change together, because later pixels follow this offset to find
            // their own edge.
            d.offsetX[size_t(i)] = nx;
            d.offsetY[size_t(i)] = ny;
            d.distance[size_t(i)] = candidate;
            return true;
        }

        struct Neighbour
        {
            int32_t dx, dy;  // where the neighbour lies
        };

        // One pixel against the listed neighbours (those inside the image).
        bool Relax(DistanceImage& d, int32_t x, int32_t y, const Neighbour* neighbours, int count)
        {
            const int32_t i = y * d.width + x;
            // Fully covered pixels and edge pixels covered by half or more are already at or
            // inside the edge, so no neighbour can improve them.
            if (d.distance[size_t(i)] <= 0.0f)
                return false;
            bool changed = false;
            for (int n = 0; n < count; ++n)
            {
                const int32_t nx = x + neighbours[n].dx, ny = y + neighbours[n].dy;
                // Without this test, the left neighbour of column 0 would be the last pixel of the
                // row before.
                if (nx < 0 || ny < 0 || nx >= d.width || ny >= d.height)
                    continue;
                // The step is the reverse of the neighbour's direction: coming from the left
                // neighbour (-1, 0) adds (1, 0) to the offset. Every neighbour is tried, even
                // after one has already helped.
                changed |= Propagate(d, i, neighbours[n].dy * d.width + neighbours[n].dx, -neighbours[n].dx,
                    -neighbours[n].dy);
            }
            return changed;
        }

        void TransformDistances(DistanceImage& d)
        {
            const size_t count = size_t(d.width) * size_t(d.height);
            d.gradientX.assign(count, 0.0f);
            d.gradientY.assign(count, 0.0f);
            d.offsetX.assign(count, 0);
            d.offsetY.assign(count, 0);
            d.distance.assign(count, 0.0f);
            // Must precede the starting distances, which use the gradients of the partly covered
            // pixels.
            ComputeGradient(d);
            for (size_t i = 0; i < count; ++i)
            {
                const float a = d.coverage[i];
                d.distance[i] = a <= 0.0f ? 1000000.0f
                    : a < 1.0f
                    ? EdgeDistance(d.gradientX[i], d.gradientY[i], a)
                    : 0.0f;
            }
            // Each list names neighbours the current sweep has already visited, so one sweep can
            // carry a distance across the whole image.
            static const Neighbour kAboveAndLeft[] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
            static const Neighbour kRight[] = {{1, 0}};
            static const Neighbour kBelowAndRight[] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}};
            static const Neighbour kLeft[] = {{-1, 0}};
            bool changed = true;
            // Each pass only shortens distances, so this ends.
            for (int pass = 0; changed && pass < 1000; ++pass)
            {
                changed = false;
                // Row 0 has nothing above it and is left to the upward sweep; the last row is
                // likewise left to this one.
                for (int32_t y = 1; y < d.height; ++y)
                {
                    for (int32_t x = 0; x < d.width; ++x)
                        changed |= Relax(d, x, y, kAboveAndLeft, 4);
                    // Running back along the same row carries distances leftwards, which the first
                    // run cannot do.
                    for (int32_t x = d.width - 2; x >= 0; --x)
                        changed |= Relax(d, x, y, kRight, 1);
                }
                for (int32_t y = d.height - 2; y >= 0; --y)
                {
                    for (int32_t x = d.width - 1; x >= 0; --x)
                        changed |= Relax(d, x, y, kBelowAndRight, 4);
                    for (int32_t x = 1; x < d.width; ++x)
                        changed |= Relax(d, x, y, kLeft, 1);
                }
            }
        }
    }

    void DrawGlyphBitmap(const AtlasImageView& image, const GlyphRect& rect, const GlyphBitmapView& bitmap,
        int32_t valueScale)
    {
        // The smaller extents keep reads inside the bitmap and writes inside the rectangle.
        const int32_t rows = std::min(bitmap.rows, rect.height), columns = std::min(bitmap.width, rect.width);
        // With rect.y 10 and height 5, bitmap row 0 goes to image row 14 and row 4 to row 10. The
        // scaled value is capped at 255 before narrowing, so it cannot wrap.
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < columns; ++c)
                image.Set(rect.x + c, rect.y + rect.height - 1 - r,
                    uint8_t(std::min(255, int32_t(BitmapAt(bitmap, r, c)) * valueScale)));
    }

    void DrawGlyphDistanceField(const AtlasImageView& image, const GlyphRect& rect, const GlyphBitmapView& bitmap,
        int32_t padding, int32_t scale)
    {
        const int32_t p = padding, k = scale;
        // Byte steps per raster pixel. With padding 4 and scale 8 this is 255 / 80, about 3.19, so
        // the value saturates 40 raster pixels, or 5 atlas pixels, from the edge.
        const float t = 255.0f / float((2 * p + 2) * k);
        for (int32_t i = -p; i < rect.height + p; ++i)
        {
            for (int32_t j = -p; j < rect.width + p; ++j)
            {
                // The centre of the atlas pixel in raster coordinates: at scale 8, column 0 has
                // its centre at 4.
                const float cy = (float(i) + 0.5f) * float(k), cx = (float(j) + 0.5f) * float(k);
                float inside = 1e22f, outside = 1e22f;
                // The window spans p + 1 atlas pixels to each side, so the cost climbs steeply
                // with padding and scale: padding 4 and scale 8 visit 81 by 81 raster pixels for
                // each atlas pixel.
                for (int32_t r = (i - p - 1) * k; r <= (i + p + 1) * k; ++r)
                {
                    for (int32_t c = (j - p - 1) * k; c <= (j + p + 1) * k; ++c)
                    {
                        const float dy = float(r) + 0.5f - cy, dx = float(c) + 0.5f - cx;
                        const float squared = dx * dx + dy * dy;
                        // Positions beyond the bitmap count as empty, which lets the padding be
                        // measured too. The range tests must come before the read.
                        const bool in = r >= 0 && c >= 0 && r < bitmap.rows && c < bitmap.width &&
                            BitmapAt(bitmap, r, c) != 0;
                        float& nearest = in ? inside : outside;
                        nearest = std::min(nearest, squared);
                    }
                }
                // When empty raster is nearer, the pixel is outside and its distance to the ink
                // lowers the value. In the example above, 16 raster pixels away gives 127.5 - 51 =
                // 76.5, stored as 77.
                const float value = outside < inside
                    ? 127.5f - std::min(std::max(t * std::sqrt(inside), 0.0f), 127.5f)
                    : 127.5f + std::min(std::max(t * std::sqrt(outside), 0.0f), 127.5f);
                image.Set(rect.x + j, rect.y + rect.height - 1 - i, DistanceByte(value));
            }
        }
    }

    void DrawGlyphCoverageDistanceField(const AtlasImageView& image, const GlyphRect& rect,
        const GlyphBitmapView& bitmap, int32_t padding)
    {
        const int32_t p = padding;
        DistanceImage glyph, background;
        glyph.width = background.width = rect.width + 2 * p;
        glyph.height = background.height = rect.height + 2 * p;
        const size_t count = size_t(glyph.width) * size_t(glyph.height);
        // The padding is empty in the glyph image and full in its complement, so both agree that
        // it lies outside. Bitmap pixels then overwrite the inner part: a byte of 51 becomes 0.2
        // in one and 0.8 in the other.
        glyph.coverage.assign(count, 0.0f);
        background.coverage.assign(count, 1.0f);
        const int32_t rows = std::min(bitmap.rows, rect.height), columns = std::min(bitmap.width, rect.width);
        for (int32_t r = 0; r < rows; ++r)
        {
            for (int32_t c = 0; c < columns; ++c)
            {
                const size_t at = size_t(r + p) * size_t(glyph.width) + size_t(c + p);
                glyph.coverage[at] = float(BitmapAt(bitmap, r, c)) / 255.0f;
                background.coverage[at] = 1.0f - glyph.coverage[at];
            }
        }
        TransformDistances(glyph);
        TransformDistances(background);
        // No raster scale here, as distances are already in atlas pixels: padding 4 gives 25.5 per
        // pixel.
        const float t = 255.0f / float(2 * p + 2);
        for (int32_t i = 0; i < glyph.height; ++i)
        {
            for (int32_t j = 0; j < glyph.width; ++j)
            {
                const size_t at = size_t(i) * size_t(glyph.width) + size_t(j);
                const float toGlyph = glyph.distance[at], toBackground = background.distance[at];
                // Edge pixels can have a slightly negative distance, which the clamp turns to 0 if
                // that side is used. With padding 4, two pixels outside gives 77, and an edge
                // pixel at half coverage has 0 on both sides and gives 128.
                const float value = toBackground < toGlyph
                    ? 127.5f - std::min(std::max(t * toGlyph, 0.0f), 127.5f)
                    : 127.5f + std::min(std::max(t * toBackground, 0.0f), 127.5f);
                // Here i and j start at the padding's corner, hence the shift by p. Image.Set
                // drops whatever falls outside the atlas.
                image.Set(rect.x - p + j, rect.y + rect.height - 1 + p - i, DistanceByte(value));
            }
        }
    }
}
