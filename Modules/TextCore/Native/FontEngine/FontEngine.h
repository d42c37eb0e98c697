// The glyph font engine: one process-wide FreeType face at a time (faces cached per font), face and glyph
// metrics, glyph rectangles packed into an atlas (maximal free rectangles) and glyphs drawn into the
// atlas's one-byte-per-pixel image as coverage or signed distance fields. Not locked: one thread at a time.
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/dynamic_array.h"

class Object;
class Texture2D;

namespace TextCore
{
    struct GlyphRect
    {
        int32_t x = 0, y = 0, width = 0, height = 0;
    };
    static_assert(sizeof(GlyphRect) == 16, "GlyphRect is shared with scripts");

    struct GlyphMetrics
    {
        float width = 0.0f, height = 0.0f, horizontalBearingX = 0.0f, horizontalBearingY = 0.0f,
              horizontalAdvance = 0.0f;
    };
    static_assert(sizeof(GlyphMetrics) == 20, "GlyphMetrics is shared with scripts");

    struct GlyphMarshallingStruct
    {
        uint32_t index = 0;
        GlyphMetrics metrics;
        GlyphRect glyphRect;
        float scale = 0.0f;
        int32_t atlasIndex = 0;
    };
    static_assert(sizeof(GlyphMarshallingStruct) == 48, "GlyphMarshallingStruct is shared with scripts");

    struct GlyphValueRecord
    {
        float xPlacement = 0.0f, yPlacement = 0.0f, xAdvance = 0.0f, yAdvance = 0.0f;
    };
    struct GlyphAdjustmentRecord
    {
        uint32_t glyphIndex = 0;
        GlyphValueRecord glyphValueRecord;
    };
    struct GlyphPairAdjustmentRecord
    {
        GlyphAdjustmentRecord firstAdjustmentRecord;
        GlyphAdjustmentRecord secondAdjustmentRecord;
    };
    static_assert(sizeof(GlyphPairAdjustmentRecord) == 40, "GlyphPairAdjustmentRecord is shared with scripts");

    struct FaceInfo
    {
        core::string familyName;
        core::string styleName;
        int32_t pointSize = 0;
        float scale = 0.0f;
        float lineHeight = 0.0f;
        float ascentLine = 0.0f;
        float capLine = 0.0f;
        float meanLine = 0.0f;
        float baseline = 0.0f;
        float descentLine = 0.0f;
        float superscriptOffset = 0.0f;
        float superscriptSize = 0.0f;
        float subscriptOffset = 0.0f;
        float subscriptSize = 0.0f;
        float underlineOffset = 0.0f;
        float underlineThickness = 0.0f;
        float strikethroughOffset = 0.0f;
        float strikethroughThickness = 0.0f;
        float tabWidth = 0.0f;
    };

    enum GlyphPackingMode : int32_t
    {
        kPackBestShortSideFit = 0,
        kPackBestLongSideFit = 1,
        kPackBestAreaFit = 2,
        kPackBottomLeftRule = 3,
        kPackContactPointRule = 4,
    };

    // Bit sets: coverage, hinting, output kind and raster scale.
    enum GlyphRenderMode : int32_t
    {
        kRenderSmoothUnhintedBitmap = 4117,
        kRenderRasterUnhintedBitmap = 4118,
        kRenderSmoothHintedBitmap = 4121,
        kRenderRasterHintedBitmap = 4122,
        kRenderRasterHintedSDF = 4138,
        kRenderSmoothUnhintedSDFAA = 4165,
        kRenderSmoothHintedSDFAA = 4169,
        kRenderRasterHintedSDF8 = 8234,
        kRenderRasterHintedSDF16 = 16426,
        kRenderRasterHintedSDF32 = 32810,
    };

    enum FontEngineError : int32_t
    {
        kFontEngineSuccess = 0,
        kFontEngineNoFont = 4,
        kFontEngineNoKerning = 8,
        kFontEngineLibraryFailed = 33,
        kFontEngineNoCachedFace = 35,
        kFontEngineNoFace = 41,
    };

    // Rectangle lists travel with their counts: the first `count` entries of the array are the list, and
    // both come back updated. The arrays grow as packing needs.
    class FontEngine
    {
    public:
        static int32_t InitializeFontEngine();
        // The font's file bytes come through the text rendering module; any other object has none.
        static int32_t LoadFontFace(Object* font, int32_t pointSize);
        static int32_t GetFaceInfo(FaceInfo& info);
        // 41 without a current face.
        static uint32_t GetGlyphIndex(uint32_t codePoint);
        static bool TryPackGlyphInAtlas(GlyphMarshallingStruct& glyph, int32_t padding, int32_t packingMode,
            int32_t renderMode, int32_t atlasWidth, int32_t atlasHeight, dynamic_array<GlyphRect>& freeRects,
            int32_t& freeCount, dynamic_array<GlyphRect>& usedRects, int32_t& usedCount);
        static bool TryAddGlyphToTexture(uint32_t glyphIndex, int32_t padding, int32_t packingMode,
            dynamic_array<GlyphRect>& freeRects, int32_t& freeCount, dynamic_array<GlyphRect>& usedRects,
            int32_t& usedCount, int32_t renderMode, Texture2D* texture, GlyphMarshallingStruct& glyph);
        // count: in, the number of indices to add (at most their number); out, the records written.
        static bool TryAddGlyphsToTexture(const dynamic_array<uint32_t>& glyphIndices, int32_t padding,
            int32_t packingMode, dynamic_array<GlyphRect>& freeRects, int32_t& freeCount,
            dynamic_array<GlyphRect>& usedRects, int32_t& usedCount, int32_t renderMode, Texture2D* texture,
            dynamic_array<GlyphMarshallingStruct>& glyphs, int32_t& count);
        static int32_t RenderGlyphsToTexture(const GlyphMarshallingStruct* glyphs, int32_t count, int32_t padding,
            int32_t renderMode, Texture2D* texture);
        static int32_t GetGlyphPairAdjustmentTable(const dynamic_array<uint32_t>& glyphIndices,
            dynamic_array<GlyphPairAdjustmentRecord>& records, int32_t& count);
        static void ResetAtlasTexture(Texture2D* texture);

        // The FreeType error of the last failing glyph load, else 0.
        static int32_t GetLastError();
        // Drops the face cached for the font (no current face when it was current). Faces otherwise live as
        // long as the process; this is for callers that load many short-lived fonts, such as tests.
        static void ReleaseFontFace(Object* font);
    };
}
