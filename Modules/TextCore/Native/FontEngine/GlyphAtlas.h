// What the font engine does to an atlas without FreeType: choosing and splitting maximal free rectangles,
// and drawing a glyph bitmap into the atlas image as coverage or a signed distance field.
#pragma once

#include <cstdint>
#include <vector>

#include "Modules/TextCore/Native/FontEngine/FontEngine.h"

namespace TextCore
{
    struct GlyphPacker
    {
        int32_t binWidth = 0;
        int32_t binHeight = 0;
        std::vector<GlyphRect> freeRects;
        std::vector<GlyphRect> usedRects;

        // Places a width x height rectangle by the mode's rule at a free rectangle's corner, splitting and
        // pruning the free list; false, lists unchanged, when nothing holds it.
        bool Insert(int32_t width, int32_t height, int32_t mode, GlyphRect& placed);
        int32_t ContactScore(int32_t x, int32_t y, int32_t width, int32_t height) const;
    };

    // A glyph bitmap, rows top-down, one byte per pixel.
    struct GlyphBitmapView
    {
        const uint8_t* pixels = nullptr;
        int32_t width = 0;
        int32_t rows = 0;
        int32_t pitch = 0;
    };

    // The atlas's image: rows bottom-up, width bytes per row.
    struct AtlasImageView
    {
        uint8_t* pixels = nullptr;
        int32_t width = 0;
        int32_t height = 0;

        void Set(int32_t x, int32_t y, uint8_t value) const
        {
            if (x >= 0 && y >= 0 && x < width && y < height)
                pixels[size_t(y) * size_t(width) + size_t(x)] = value;
        }
    };

    // Bitmap row r lands on image row rect.y + rect.height - 1 - r. valueScale is 255 for 0/1 pixels.
    void DrawGlyphBitmap(const AtlasImageView& image, const GlyphRect& rect, const GlyphBitmapView& bitmap,
        int32_t valueScale);
    // Distance field from a monochrome raster drawn `scale` times larger, over the rectangle and its padding.
    void DrawGlyphDistanceField(const AtlasImageView& image, const GlyphRect& rect, const GlyphBitmapView& bitmap,
        int32_t padding, int32_t scale);
    // Distance field from anti-aliased coverage (the Gustavson-Strand transform), over the rectangle and
    // its padding.
    void DrawGlyphCoverageDistanceField(const AtlasImageView& image, const GlyphRect& rect,
        const GlyphBitmapView& bitmap, int32_t padding);
}
