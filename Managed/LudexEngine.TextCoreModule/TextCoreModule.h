// "LudexEngine.TextCoreModule.dll": the glyph font engine as scripts see it. Face and glyph records, the
// flat records the internal calls exchange, and the static FontEngine with its shared buffers (valid until
// the next call that uses the same buffer).
#pragma once

#include "Managed/Corlib/Corlib.h"
#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Texture.h"
#include "Managed/LudexEngine.TextRenderingModule/TextRenderingModule.h"

namespace LudexEngine
{
    namespace TextCore
    {
        // Describes a font face and its glyphs to scripts, and declares the static engine that
        // measures, packs and draws glyphs into an atlas texture. Small value records (metrics,
        // rectangle) sit inside Glyph, a reference object, and inside a flat struct with the same
        // five fields that crosses to the native engine; each of the two has a constructor taking
        // the other. FontEngine carries no per-font argument on most calls, so a face is loaded
        // first and the later queries depend on that engine state. Its arrays are static and
        // shared by all callers, so results should be used or copied before calling again.
        struct FaceInfo
        {
            // Strings are held by reference, so a copied FaceInfo refers to the same two string
            // objects as the original instead of duplicating the text.
            ostrel::Ref<System::String> familyName;
            ostrel::Ref<System::String> styleName;
            int32_t pointSize;
            // These values are stored independently. No setter recomputes another field, so code
            // that changes one measure has to bring the related ones into line itself.
            float scale, lineHeight, ascentLine, capLine, meanLine, baseline, descentLine, superscriptOffset,
                superscriptSize, subscriptOffset, subscriptSize, underlineOffset, underlineThickness,
                strikethroughOffset, strikethroughThickness, tabWidth;

            void set_familyName(System::String* value) { familyName = value; }
            void set_styleName(System::String* value) { styleName = value; }
            int32_t get_pointSize() { return pointSize; }
            // Only the number changes here: scale, lineHeight, ascentLine and the other measures
            // keep the values they had for the previous size.
            void set_pointSize(int32_t value) { pointSize = value; }
            float get_scale() { return scale; }
            void set_scale(float value) { scale = value; }
            float get_lineHeight() { return lineHeight; }
            void set_lineHeight(float value) { lineHeight = value; }
            float get_ascentLine() { return ascentLine; }
            void set_ascentLine(float value) { ascentLine = value; }
            float get_capLine() { return capLine; }
            void set_capLine(float value) { capLine = value; }
            void set_meanLine(float value) { meanLine = value; }
            float get_baseline() { return baseline; }
            void set_baseline(float value) { baseline = value; }
            float get_descentLine() { return descentLine; }
            void set_descentLine(float value) { descentLine = value; }
            float get_superscriptOffset() { return superscriptOffset; }
            void set_superscriptOffset(float value) { superscriptOffset = value; }
            float get_superscriptSize() { return superscriptSize; }
            void set_superscriptSize(float value) { superscriptSize = value; }
            float get_subscriptOffset() { return subscriptOffset; }
            void set_subscriptOffset(float value) { subscriptOffset = value; }
            float get_subscriptSize() { return subscriptSize; }
            void set_subscriptSize(float value) { subscriptSize = value; }
            float get_underlineOffset() { return underlineOffset; }
            void set_underlineOffset(float value) { underlineOffset = value; }
            float get_underlineThickness() { return underlineThickness; }
            void set_underlineThickness(float value) { underlineThickness = value; }
            float get_strikethroughOffset() { return strikethroughOffset; }
            void set_strikethroughOffset(float value) { strikethroughOffset = value; }
            void set_strikethroughThickness(float value) { strikethroughThickness = value; }
            float get_tabWidth() { return tabWidth; }
            void set_tabWidth(float value) { tabWidth = value; }
        };

        struct GlyphMetrics
        {
            // Plain floats without initialisers: a local GlyphMetrics declared without braces
            // holds indeterminate values until _ctor or an assignment fills it.
            float width, height, horizontalBearingX, horizontalBearingY, horizontalAdvance;

            // An ordinary method, not a C++ constructor, so it has to be called explicitly. The
            // parameters width and height hide the fields of the same name, so a body using these
            // names must write this->width to reach the field.
            void _ctor(float width, float height, float bearingX, float bearingY, float advance);
            float get_width() { return width; }
            float get_height() { return height; }
            float get_horizontalBearingX() { return horizontalBearingX; }
            float get_horizontalBearingY() { return horizontalBearingY; }
            float get_horizontalAdvance() { return horizontalAdvance; }
            // Same type and every field equal.
            bool Equals(System::Object* other);
            bool Equals(GlyphMetrics other);
            // Has to agree with Equals: two records that compare equal must return the same hash,
            // or hashed collections will fail to find them.
            int32_t GetHashCode();
        };

        struct GlyphRect
        {
            int32_t x, y, width, height;
            // Not inline, unlike the statics in FontEngine, because GlyphRect is still an
            // incomplete type at this point and an inline member would need the complete one. It
            // therefore needs one definition in a source file.
            static GlyphRect s_ZeroGlyphRect;

            void _ctor(int32_t x, int32_t y, int32_t width, int32_t height);
            int32_t get_x() { return x; }
            int32_t get_y() { return y; }
            int32_t get_width() { return width; }
            int32_t get_height() { return height; }
            // Returned by value, so a caller that changes its copy leaves the shared static
            // untouched.
            static GlyphRect get_zero();
            bool Equals(System::Object* other);
            bool Equals(GlyphRect other);
            int32_t GetHashCode();
        };

        namespace LowLevel
        {
            // Declared early to break a cycle: Glyph has a constructor that takes this struct, and
            // the struct has a constructor that takes a Glyph. An incomplete type is enough to
            // declare a parameter; the definition follows after Glyph.
            struct GlyphMarshallingStruct;

            // Passed to the native engine unchanged; the values are its own.
            enum class GlyphRenderMode : int32_t
            {
                // The values are sparse (4118 is followed by 4121), so a mode cannot serve as an
                // array index or be stepped through with ++.
                SmoothUnhintedBitmap = 4117,
                RasterUnhintedBitmap = 4118,
                SmoothHintedBitmap = 4121,
                RasterHintedBitmap = 4122,
                RasterHintedSDF = 4138,
                SmoothUnhintedSDFAA = 4165,
                SmoothHintedSDFAA = 4169,
                RasterHintedSDF8 = 8234,
                RasterHintedSDF16 = 16426,
                RasterHintedSDF32 = 32810,
            };

            // Taken by the calls that have to find room for a glyph. RenderGlyphsToTexture has no
            // such parameter, because it works on glyphs passed in with their rectangles.
            enum class GlyphPackingMode : int32_t
            {
                BestShortSideFit = 0,
                BestLongSideFit = 1,
                BestAreaFit = 2,
                BottomLeftRule = 3,
                ContactPointRule = 4,
            };

            // The glyph loading options of the native engine's font library.
            enum class GlyphLoadFlags : int32_t
            {
                // The non-zero values are single bits and can be combined: NoHinting with Render
                // is 2 | 4 = 6. Being an enum class, it needs casts to int32_t for that. Default
                // has no bit set, so it must be tested with ==, not with &.
                Default = 0,
                NoHinting = 2,
                Render = 4,
                MonochromeTarget = 0x20000,
                ComputeMetrics = 0x200000,
            };
        }

        // A reference type, unlike the records above: it is handed around by pointer, may be null,
        // and a change made through one reference shows through all the others.
        struct Glyph : System::Object
        {
            uint32_t index;
            GlyphMetrics metrics;
            GlyphRect glyphRect;
            float scale;
            int32_t atlasIndex;

            void _ctor();
            void _ctor(LowLevel::GlyphMarshallingStruct glyph);
            void _ctor(uint32_t index, GlyphMetrics metrics, GlyphRect rect, float scale, int32_t atlasIndex);
            uint32_t get_index() { return index; }
            void set_index(uint32_t value) { index = value; }
            // Returns a copy. Changing a member of the result does not alter the glyph; the edited
            // record has to go back through set_metrics. The same holds for get_glyphRect.
            GlyphMetrics get_metrics() { return metrics; }
            void set_metrics(GlyphMetrics value) { metrics = value; }
            GlyphRect get_glyphRect() { return glyphRect; }
            void set_glyphRect(GlyphRect value) { glyphRect = value; }
            float get_scale() { return scale; }
            void set_scale(float value) { scale = value; }
            int32_t get_atlasIndex() { return atlasIndex; }
            void set_atlasIndex(int32_t value) { atlasIndex = value; }
        };

        namespace LowLevel
        {
            // The flat form of a glyph the internal calls read and write.
            struct GlyphMarshallingStruct
            {
                // Same fields, types and order as in Glyph, but without the object base. Native
                // code reads and writes this memory directly, so reordering or resizing a field
                // here would shift what both sides see.
                uint32_t index;
                GlyphMetrics metrics;
                GlyphRect glyphRect;
                float scale;
                int32_t atlasIndex;

                // A null glyph raises NullReferenceException.
                void _ctor(Glyph* glyph);
            };

            struct GlyphValueRecord
            {
                float xPlacement, yPlacement, xAdvance, yAdvance;
                float get_xPlacement() { return xPlacement; }
                float get_yPlacement() { return yPlacement; }
                float get_xAdvance() { return xAdvance; }
                float get_yAdvance() { return yAdvance; }
            };

            struct GlyphAdjustmentRecord
            {
                // Ties an adjustment to the glyph it applies to, so a pair record can name both of
                // its glyphs.
                uint32_t glyphIndex;
                GlyphValueRecord glyphValueRecord;
                uint32_t get_glyphIndex() { return glyphIndex; }
                GlyphValueRecord get_glyphValueRecord() { return glyphValueRecord; }
            };

            struct GlyphPairAdjustmentRecord
            {
                GlyphAdjustmentRecord firstAdjustmentRecord;
                GlyphAdjustmentRecord secondAdjustmentRecord;
                GlyphAdjustmentRecord get_firstAdjustmentRecord() { return firstAdjustmentRecord; }
                GlyphAdjustmentRecord get_secondAdjustmentRecord() { return secondAdjustmentRecord; }
            };

            using GlyphList = System::Collections::Generic::List<ostrel::Ref<Glyph>>;
            using RectList = System::Collections::Generic::List<GlyphRect>;
            using IndexList = System::Collections::Generic::List<uint32_t>;

            struct FontEngine : System::Object
            {
                static inline ostrel::Ref<FontEngine> s_Instance;
                // The inline statics give the whole program one set of buffers, however many
                // sources include this header. Two threads calling the engine at once would share
                // them.
                static inline ostrel::Ref<ostrel::Array<ostrel::Ref<Glyph>>> s_Glyphs;
                static inline ostrel::Ref<ostrel::Array<uint32_t>> s_GlyphIndexes;
                static inline ostrel::Ref<ostrel::Array<GlyphMarshallingStruct>> s_GlyphStructIn;
                static inline ostrel::Ref<ostrel::Array<GlyphMarshallingStruct>> s_GlyphStructOut;
                static inline ostrel::Ref<ostrel::Array<GlyphRect>> s_FreeGlyphRects;
                static inline ostrel::Ref<ostrel::Array<GlyphRect>> s_UsedGlyphRects;
                static inline ostrel::Ref<ostrel::Array<GlyphPairAdjustmentRecord>> s_PairAdjustmentRecords;

                static void _cctor();
                static int32_t InitializeFontEngine();
                // Comes before the face and glyph queries: GetFaceInfo and GetGlyphIndex take no
                // font, so their answers rest on what the engine has loaded.
                static int32_t LoadFontFace(Font* font, int32_t pointSize);
                static FaceInfo GetFaceInfo();
                // The 32-bit parameter holds a whole code point, so a character above U+FFFF is
                // passed as one value and not as a surrogate pair.
                static uint32_t GetGlyphIndex(uint32_t unicode);
                // Receives the atlas as a width and height and no texture, so it can place a glyph
                // but not draw it. Drawing is a separate step through RenderGlyphsToTexture.
                static bool TryPackGlyphInAtlas(Glyph* glyph, int32_t padding, GlyphPackingMode packingMode,
                    GlyphRenderMode renderMode, int32_t width, int32_t height, RectList* freeGlyphRects,
                    RectList* usedGlyphRects);
                static int32_t RenderGlyphsToTexture(GlyphList* glyphs, int32_t padding, GlyphRenderMode renderMode,
                    Texture2D* texture);
                // Reports success through the return value and hands the glyph back through the
                // last parameter, so the result should be checked before the glyph is used.
                static bool TryAddGlyphToTexture(uint32_t glyphIndex, int32_t padding, GlyphPackingMode packingMode,
                    RectList* freeGlyphRects, RectList* usedGlyphRects, GlyphRenderMode renderMode, Texture2D* texture,
                    Glyph** glyph);
                static bool TryAddGlyphsToTexture(IndexList* glyphIndexes, int32_t padding,
                    GlyphPackingMode packingMode, RectList* freeGlyphRects, RectList* usedGlyphRects,
                    GlyphRenderMode renderMode, Texture2D* texture, ostrel::Array<ostrel::Ref<Glyph>>** glyphs);
                static ostrel::Array<GlyphPairAdjustmentRecord>* GetGlyphPairAdjustmentTable(
                    ostrel::Array<uint32_t>* glyphIndexes);
                static void ResetAtlasTexture(Texture2D* texture);

                static int32_t MaxOf(int32_t a, int32_t b, int32_t c);
            };
        }
    }
}
