/*
 * Opens fonts with FreeType, rasterises their glyphs and places and draws them into a texture
 * atlas. LoadFontFace caches one face per font object and makes it current, and the glyph, metric
 * and kerning calls then work on that current face, so they need it loaded first. A glyph goes
 * through three steps: it is loaded at the render mode's raster size, its rectangle is packed
 * against the caller's free and used lists, and its pixels are drawn into the texture's CPU image,
 * which is uploaded last. The library, the faces and the current size live in one shared state.
 * The batch call draws on job workers, while the other calls draw on the calling thread.
 */
#include "Modules/TextCore/Native/FontEngine/FontEngine.h"

#include <freetype/freetype.h>
#include <freetype/ftbitmap.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "Modules/TextCore/Native/FontEngine/GlyphAtlas.h"
#include "Modules/TextRendering/Public/TextRenderingModule.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Jobs/Jobs.h"

namespace TextCore
{
    namespace
    {
        // The face and the bytes it was opened from, kept together because FT_New_Memory_Face does
        // not copy its buffer. The bytes must stay unchanged until FT_Done_Face has run.
        struct CachedFace
        {
            FT_Face face = nullptr;
            std::vector<char> bytes;  // FreeType reads the face from here
        };

        // State shared by the whole engine. There is no lock around it; the draw jobs get by
        // without one because DrawGlyphJob works from its own copies and does not read this state.
        struct FontEngineState
        {
            FT_Library library = nullptr;
            // Written only when a glyph fails to load, and not cleared by a later success.
            int32_t lastError = 0;
            // Keyed by the font object's instance ID. Entries stay until ReleaseFontFace, or go at
            // once when the face cannot be opened.
            std::unordered_map<int64_t, CachedFace> faces;
            // Borrowed from an entry of faces, so it must be set to null before that entry's face
            // is closed.
            FT_Face currentFace = nullptr;
            // The point size asked for, not the raster size. ApplyRasterScale may leave the face
            // itself at 8, 16 or 32 times this value, and GetGlyphPairAdjustmentTable compares the
            // two to find that factor.
            int32_t currentPointSize = 0;
        };

        FontEngineState& State()
        {
            static FontEngineState s_State;
            return s_State;
        }

        bool HasFace()
        {
            return State().library != nullptr && State().currentFace != nullptr;
        }

        // Bits tested on a render mode. They choose the FreeType load flags, the border used in
        // packing and the routine that draws the glyph.
        constexpr int32_t kModeMonochrome = 0x2;
        constexpr int32_t kModeHinted = 0x8;
        constexpr int32_t kModeBitmap = 0x10;
        constexpr int32_t kModeDistanceField = 0x20;
        constexpr int32_t kModeCoverageDistanceField = 0x40;

        // A mode outside this list is not an error: ApplyRasterScale leaves the size alone and
        // LoadGlyphForRendering gives back a record of zero size, so nothing is packed or drawn.
        bool IsKnownMode(int32_t mode)
        {
            switch (mode)
            {
                case kRenderSmoothUnhintedBitmap:
                case kRenderRasterUnhintedBitmap:
                case kRenderSmoothHintedBitmap:
                case kRenderRasterHintedBitmap:
                case kRenderRasterHintedSDF:
                case kRenderSmoothUnhintedSDFAA:
                case kRenderSmoothHintedSDFAA:
                case kRenderRasterHintedSDF8:
                case kRenderRasterHintedSDF16:
                case kRenderRasterHintedSDF32: return true;
                default: return false;
            }
        }

        // 1, 8, 16 or 32.
        int32_t RasterScale(int32_t mode)
        {
            // The largest factor is tested first, so it wins if more than one of these bits is
            // set.
            if (mode & 0x8000)
                return 32;
            if (mode & 0x4000)
                return 16;
            if (mode & 0x2000)
                return 8;
            return 1;
        }

        FT_Int32 LoadFlags(int32_t mode)
        {
            FT_Int32 flags = FT_LOAD_RENDER;
            if ((mode & kModeHinted) == 0)
                flags |= FT_LOAD_NO_HINTING;
            // The mono target makes FreeType render one bit per pixel, which LoadGlyphForRendering
            // then expands to bytes.
            if (mode & kModeMonochrome)
                flags |= FT_LOAD_TARGET_MONO;
            return flags;
        }

        // The face at the mode's raster size; the FreeType error when that fails. A mode of scale 1 after
        // a scaled one puts the point size back, so its glyphs are not drawn at the scaled size.
        FT_Error ApplyRasterScale(int32_t mode)
        {
            if (!IsKnownMode(mode))
                return 0;
            FontEngineState& s = State();
            // A face at 16 points with the 0x2000 bit set is rasterised at 16 * 8 = 128 pixels.
            // The caller must have checked HasFace, as the current face is used without a test
            // here.
            const FT_UInt size = FT_UInt(std::max(s.currentPointSize, 0)) * FT_UInt(RasterScale(mode));
            if (s.currentFace->size != nullptr && s.currentFace->size->metrics.x_ppem == size)
                return 0;
            return FT_Set_Pixel_Sizes(s.currentFace, 0, size);
        }

        // A loaded glyph's bitmap, one byte per pixel (monochrome ones converted, 0 or 1).
        struct LoadedGlyph
        {
            // The bitmap view points either into the face's glyph slot, which the next
            // FT_Load_Glyph on that face overwrites, or into the converted bitmap, which the
            // destructor frees. Draw it or copy it before either happens.
            GlyphMarshallingStruct record;
            FT_Bitmap converted;
            bool isConverted = false;
            GlyphBitmapView bitmap;
            bool failed = false;

            LoadedGlyph() { FT_Bitmap_Init(&converted); }
            ~LoadedGlyph()
            {
                if (isConverted)
                    FT_Bitmap_Done(State().library, &converted);
            }
            // A copy would share the converted buffer, and both destructors would free it.
            LoadedGlyph(const LoadedGlyph&) = delete;
            LoadedGlyph& operator=(const LoadedGlyph&) = delete;
        };

        // Fills the record's metrics and size and the bitmap view from the current face. The
        // rectangle's position is left for PackGlyph, and the face must already be at the mode's
        // raster size.
        void LoadGlyphForRendering(uint32_t glyphIndex, int32_t mode, LoadedGlyph& out)
        {
            FontEngineState& s = State();
            out.record = GlyphMarshallingStruct();
            out.record.index = glyphIndex;
            out.record.scale = 1.0f;
            if (!IsKnownMode(mode))
                return;
            const FT_Error error = FT_Load_Glyph(s.currentFace, glyphIndex, LoadFlags(mode));
            if (error != 0)
            {
                s.lastError = error;
                out.failed = true;
                if (mode == kRenderSmoothHintedBitmap)
                    return;
            }
            FT_GlyphSlot slot = s.currentFace->glyph;
            const FT_Bitmap* source = &slot->bitmap;
            if (source->pixel_mode == FT_PIXEL_MODE_MONO)
            {
                // An alignment of 1 leaves no padding bytes at the row ends.
                if (FT_Bitmap_Convert(s.library, source, &out.converted, 1) == 0)
                {
                    out.isConverted = true;
                    source = &out.converted;
                }
            }
            // A glyph with no pixels, such as a space, keeps an empty view. Its rectangle is then
            // 0 by 0, which the callers take to mean that no atlas space is needed. A positive
            // pitch means the rows run from the top down, as the copy in ScheduleGlyphDraw relies
            // on.
            if (source->pixel_mode == FT_PIXEL_MODE_GRAY && source->buffer != nullptr && source->pitch > 0)
                out.bitmap = GlyphBitmapView{source->buffer, int32_t(source->width), int32_t(source->rows),
                    source->pitch};
            const int32_t scale = RasterScale(mode);
            // FreeType metrics are in 1/64 pixel at the raster size, so dividing by the scale as
            // well brings them back to the point size. At scale 8 the divisor is 512, and a width
            // of 8320 becomes 16.25.
            const float divisor = 64.0f * float(scale);
            out.record.metrics = GlyphMetrics{float(slot->metrics.width) / divisor,
                float(slot->metrics.height) / divisor, float(slot->metrics.horiBearingX) / divisor,
                float(slot->metrics.horiBearingY) / divisor, float(slot->metrics.horiAdvance) / divisor};
            const bool scaledField = (mode & kModeDistanceField) != 0 && scale > 1;
            // The field is stored at the point size, not at the raster size, and the division
            // rounds up so that a partly covered last cell is kept: 130 raster pixels at scale 8
            // give (130 + 7) / 8 = 17.
            out.record.glyphRect.width = scaledField ? (out.bitmap.width + scale - 1) / scale : out.bitmap.width;
            out.record.glyphRect.height = scaledField ? (out.bitmap.rows + scale - 1) / scale : out.bitmap.rows;
        }

        // The texture's CPU image, one byte per pixel, with a reference held; empty when there is none.
        struct AtlasImage
        {
            SharedTextureData* data = nullptr;
            AtlasImageView view;

            explicit AtlasImage(Texture2D* texture)
            {
                if (texture == nullptr)
                    return;
                // The texture is made readable before its CPU data is asked for. This changes the
                // texture itself and is not undone in the destructor.
                if (!texture->IsReadable())
                    texture->SetIsReadable(true);
                data = texture->AcquireSharedTextureData();
                if (data == nullptr)
                    return;
                // The range of one to two bytes per pixel leaves room for smaller mip levels after
                // the first. A 64 by 64 image has 4096 pixels, so sizes from 4096 to 8191 are
                // accepted and a two-byte format, at 8192, is not. The product is taken in 64 bits
                // so that large sides cannot overflow.
                const uint64_t pixels = uint64_t(std::max(data->m_Width, 0)) * uint64_t(std::max(data->m_Height, 0));
                // Only one-byte images are written; any other keeps its pixels.
                if (data->m_ImageSize >= pixels && data->m_ImageSize < 2 * pixels && data->m_Data.size() >= pixels)
                    view = AtlasImageView{data->m_Data.data(), data->m_Width, data->m_Height};
            }
            ~AtlasImage()
            {
                if (data != nullptr)
                    data->Release();
            }
            AtlasImage(const AtlasImage&) = delete;
            AtlasImage& operator=(const AtlasImage&) = delete;
        };

        void UploadAtlas(Texture2D* texture)
        {
            if (texture != nullptr)
                texture->Apply(false, false);
        }

        void DrawLoadedGlyph(const AtlasImageView& image, const LoadedGlyph& glyph, int32_t padding, int32_t mode)
        {
            // Either view may be empty, for an atlas that is not one byte per pixel or a glyph
            // without a bitmap. The caller's packing and records stand even though no pixels are
            // written.
            if (image.pixels == nullptr || glyph.bitmap.pixels == nullptr)
                return;
            if (mode & kModeDistanceField)
                DrawGlyphDistanceField(image, glyph.record.glyphRect, glyph.bitmap, padding, RasterScale(mode));
            else if (mode & kModeCoverageDistanceField)
                DrawGlyphCoverageDistanceField(image, glyph.record.glyphRect, glyph.bitmap, padding);
            else
                DrawGlyphBitmap(image, glyph.record.glyphRect, glyph.bitmap, glyph.isConverted ? 255 : 1);
        }

        // One glyph drawn on a job worker: its own copy of the bitmap, into its own rectangle of the atlas.
        struct GlyphDrawJob
        {
            AtlasImageView image;
            GlyphRect rect;
            std::vector<uint8_t> pixels;
            GlyphBitmapView bitmap;
            int32_t padding;
            int32_t mode;
            bool converted;
        };

        void DrawGlyphJob(void* data)
        {
            auto* job = static_cast<GlyphDrawJob*>(data);
            // The view was copied from the loaded glyph and still points at FreeType's memory,
            // which may hold another glyph by now, so it is turned to the job's own pixels before
            // drawing.
            job->bitmap.pixels = job->pixels.data();
            if (job->mode & kModeDistanceField)
                DrawGlyphDistanceField(job->image, job->rect, job->bitmap, job->padding, RasterScale(job->mode));
            else if (job->mode & kModeCoverageDistanceField)
                DrawGlyphCoverageDistanceField(job->image, job->rect, job->bitmap, job->padding);
            else
                DrawGlyphBitmap(job->image, job->rect, job->bitmap, job->converted ? 255 : 1);
            // The job owns itself once it is scheduled, and nothing else frees it.
            LUDEX_DELETE(job, kMemTempJobAlloc);
        }

        // Draws the glyph in a job of its own (on the calling thread when there is no job queue).
        void ScheduleGlyphDraw(const AtlasImageView& image, const LoadedGlyph& glyph, int32_t padding, int32_t mode,
            JobFence& fence)
        {
            if (image.pixels == nullptr || glyph.bitmap.pixels == nullptr)
                return;
            // The fence is left untouched on this path, which is why the caller waits on its
            // fences only when a job queue exists.
            if (!JobQueueExists())
            {
                DrawLoadedGlyph(image, glyph, padding, mode);
                return;
            }
            GlyphDrawJob* job = LUDEX_NEW(GlyphDrawJob, kMemTempJobAlloc)();
            job->image = image;
            job->rect = glyph.record.glyphRect;
            const GlyphBitmapView& b = glyph.bitmap;
            // Whole rows are copied, pitch included, so the row stride in the view stays right for
            // the copy. The calling thread can then load the next glyph while this one is being
            // drawn.
            job->pixels.assign(b.pixels, b.pixels + size_t(b.rows) * size_t(b.pitch));
            job->bitmap = b;
            job->padding = padding;
            job->mode = mode;
            job->converted = glyph.isConverted;
            ScheduleJob(fence, &DrawGlyphJob, job);
        }

        // Copies the caller's lists into the packer, trusting neither count beyond its list: a
        // count of 5 on a list of 3 takes 3, and a negative count takes none.
        void TakeRects(GlyphPacker& packer, const dynamic_array<GlyphRect>& freeRects, int32_t freeCount,
            const dynamic_array<GlyphRect>& usedRects, int32_t usedCount)
        {
            const size_t f = std::min(size_t(std::max(freeCount, 0)), freeRects.size());
            const size_t u = std::min(size_t(std::max(usedCount, 0)), usedRects.size());
            packer.freeRects.assign(freeRects.begin(), freeRects.begin() + std::ptrdiff_t(f));
            packer.usedRects.assign(usedRects.begin(), usedRects.begin() + std::ptrdiff_t(u));
        }

        // Writes the packer's lists back and sets both counts to the list sizes. Callers skip this
        // when a single glyph does not fit, so their lists stay as they were.
        void GiveRects(const GlyphPacker& packer, dynamic_array<GlyphRect>& freeRects, int32_t& freeCount,
            dynamic_array<GlyphRect>& usedRects, int32_t& usedCount)
        {
            freeRects.assign(packer.freeRects.begin(), packer.freeRects.end());
            usedRects.assign(packer.usedRects.begin(), packer.usedRects.end());
            freeCount = int32_t(freeRects.size());
            usedCount = int32_t(usedRects.size());
        }

        // Places the glyph's padded rectangle; on success its rectangle moves to its place in the atlas.
        bool PackGlyph(GlyphPacker& packer, GlyphMarshallingStruct& glyph, int32_t padding, int32_t packingMode,
            int32_t renderMode, int32_t atlasWidth, int32_t atlasHeight)
        {
            // Modes without the bitmap bit keep one extra pixel before each glyph, and the bin
            // shrinks by the same amount. In a 64 pixel atlas with padding 1, a glyph 10 wide asks
            // for 10 + 1 + 2 = 13 in a bin of 63; placed at 0, its own rectangle starts at 0 + 1 +
            // 1 = 2.
            const int32_t border = (renderMode & kModeBitmap) != 0 ? 0 : 1;
            packer.binWidth = atlasWidth - border;
            packer.binHeight = atlasHeight - border;
            // Worked out in 64 bits so that a huge padding is refused below instead of wrapping
            // round to a small size.
            const int64_t width = int64_t(glyph.glyphRect.width) + border + 2 * int64_t(padding);
            const int64_t height = int64_t(glyph.glyphRect.height) + border + 2 * int64_t(padding);
            if (padding < 0 || width > INT32_MAX || height > INT32_MAX)
                return false;
            GlyphRect placed;
            if (!packer.Insert(int32_t(width), int32_t(height), packingMode, placed))
                return false;
            glyph.glyphRect.x = placed.x + padding + border;
            glyph.glyphRect.y = placed.y + padding + border;
            return true;
        }

        // Metrics of a code point's glyph at the current size; false when the face has none.
        bool CodePointMetrics(uint32_t codePoint, GlyphMetrics& metrics)
        {
            FT_Face face = State().currentFace;
            const FT_UInt index = FT_Get_Char_Index(face, codePoint);
            if (FT_Load_Glyph(face, index, FT_LOAD_COMPUTE_METRICS) != 0)
                return false;
            const FT_Glyph_Metrics& m = face->glyph->metrics;
            metrics = GlyphMetrics{float(m.width) / 64.0f, float(m.height) / 64.0f, float(m.horiBearingX) / 64.0f,
                float(m.horiBearingY) / 64.0f, float(m.horiAdvance) / 64.0f};
            // Index 0 is the font's missing glyph. Its metrics are written all the same, but the
            // result is false for every code point except 9633.
            return index != 0 || codePoint == 9633;
        }
    }

    int32_t FontEngine::InitializeFontEngine()
    {
        FontEngineState& s = State();
        if (s.library != nullptr)
            return 0;
        // Calling this first is optional, as LoadFontFace starts the library itself when needed.
        return FT_Init_FreeType(&s.library);
    }

    int32_t FontEngine::LoadFontFace(Object* font, int32_t pointSize)
    {
        FontEngineState& s = State();
        if (s.library == nullptr && FT_Init_FreeType(&s.library) != 0)
        {
            // Back to null, so that a later call tries again.
            s.library = nullptr;
            return kFontEngineLibraryFailed;
        }
        if (font == nullptr)
            return kFontEngineNoFont;
        // FreeType takes sizes as unsigned.
        const FT_UInt size = FT_UInt(std::max(pointSize, 0));
        const int64_t key = int64_t(font->GetInstanceID());
        // A font already in the cache is not read again. New bytes in the same font object are
        // seen only after ReleaseFontFace.
        auto found = s.faces.find(key);
        if (found == s.faces.end())
        {
            // The entry is made first so that the bytes are read straight into their final place.
            // References to elements of an unordered_map survive rehashing, so later fonts do not
            // move it.
            CachedFace& entry = s.faces[key];
            GetTextRenderingModule().GetFontFileData(*font, entry.bytes);
            FT_Face face = nullptr;
            const FT_Error error = FT_New_Memory_Face(s.library, reinterpret_cast<const FT_Byte*>(entry.bytes.data()),
                FT_Long(entry.bytes.size()), 0, &face);
            if (error != 0 || face == nullptr)
            {
                // Nothing is kept of a refused font, so the next call reads it afresh and reports
                // its error again.
                s.faces.erase(key);
                return error != 0 ? error : kFontEngineNoCachedFace;
            }
            entry.face = face;
            // FreeType picks a Unicode charmap when it opens a face. A font without one, such as
            // some symbol fonts, gets its first charmap so that code points can still be looked
            // up.
            if (face->charmap == nullptr && face->num_charmaps > 0)
                FT_Set_Charmap(face, face->charmaps[0]);
            if (const FT_Error sizeError = FT_Set_Pixel_Sizes(face, 0, size))
                return sizeError;
            s.currentFace = face;
            s.currentPointSize = pointSize;
            return 0;
        }
        if (found->second.face == nullptr)
            return kFontEngineNoCachedFace;
        s.currentFace = found->second.face;
        // The size goes with the face made current, also when it needs no change.
        if (s.currentFace->size != nullptr && s.currentFace->size->metrics.x_ppem == size)
        {
            s.currentPointSize = pointSize;
            return 0;
        }
        const FT_Error error = FT_Set_Pixel_Sizes(s.currentFace, 0, size);
        s.currentPointSize = pointSize;
        return error;
    }

    int32_t FontEngine::GetFaceInfo(FaceInfo& info)
    {
        if (!HasFace())
            return kFontEngineNoFace;
        FT_Face face = State().currentFace;
        const int32_t ppem = face->size != nullptr ? face->size->metrics.x_ppem : 0;
        // A face of no size gives no scale to divide by.
        const float u = ppem != 0 ? float(face->units_per_EM) / float(ppem) : 0.0f;
        const auto scaled = [u](float value) { return u != 0.0f ? value / u : 0.0f; };
        info.familyName = core::string(face->family_name != nullptr ? face->family_name : "");
        info.styleName = core::string(face->style_name != nullptr ? face->style_name : "");
        info.pointSize = ppem;
        info.scale = 1.0f;
        info.lineHeight = scaled(float(face->height));
        info.ascentLine = scaled(float(face->ascender));
        info.descentLine = scaled(float(face->descender));
        info.baseline = 0.0f;
        GlyphMetrics metrics;
        // The cap and mean lines are the tops of 'H' and 'x' above the baseline. When the face
        // lacks the letter, the field keeps the value the caller passed in.
        if (CodePointMetrics('H', metrics))
            info.capLine = metrics.horizontalBearingY;
        if (CodePointMetrics('x', metrics))
            info.meanLine = metrics.horizontalBearingY;
        info.superscriptOffset = info.ascentLine;
        info.superscriptSize = 0.5f;
        info.subscriptOffset = info.descentLine;
        info.subscriptSize = 0.5f;
        info.underlineOffset = scaled(float(face->underline_position));
        info.underlineThickness = scaled(float(face->underline_thickness));
        // Uses the mean line, so it must come after the 'x' lookup: a mean line of 10 puts the
        // strikethrough at 4.
        info.strikethroughOffset = info.meanLine / 2.5f;
        info.strikethroughThickness = info.underlineThickness;
        if (CodePointMetrics(' ', metrics))
            info.tabWidth = metrics.horizontalAdvance;
        return 0;
    }

    uint32_t FontEngine::GetGlyphIndex(uint32_t codePoint)
    {
        if (!HasFace())
            return kFontEngineNoFace;
        return FT_Get_Char_Index(State().currentFace, codePoint);
    }

    bool FontEngine::TryPackGlyphInAtlas(GlyphMarshallingStruct& glyph, int32_t padding, int32_t packingMode,
        int32_t renderMode, int32_t atlasWidth, int32_t atlasHeight, dynamic_array<GlyphRect>& freeRects,
        int32_t& freeCount, dynamic_array<GlyphRect>& usedRects, int32_t& usedCount)
    {
        GlyphPacker packer;
        TakeRects(packer, freeRects, freeCount, usedRects, usedCount);
        // The packer holds copies, so returning here leaves the caller's lists and counts as they
        // were.
        if (!PackGlyph(packer, glyph, padding, packingMode, renderMode, atlasWidth, atlasHeight))
            return false;
        GiveRects(packer, freeRects, freeCount, usedRects, usedCount);
        return true;
    }

    bool FontEngine::TryAddGlyphToTexture(uint32_t glyphIndex, int32_t padding, int32_t packingMode,
        dynamic_array<GlyphRect>& freeRects, int32_t& freeCount, dynamic_array<GlyphRect>& usedRects,
        int32_t& usedCount, int32_t renderMode, Texture2D* texture, GlyphMarshallingStruct& glyph)
    {
        // The order matters: ApplyRasterScale needs a current face, and the texture is not touched
        // until all three tests have passed.
        if (!HasFace() || texture == nullptr || ApplyRasterScale(renderMode) != 0)
            return false;
        AtlasImage image(texture);
        LoadedGlyph loaded;
        LoadGlyphForRendering(glyphIndex, renderMode, loaded);
        // Handed out before packing, so the caller has the glyph's metrics and size even when it
        // does not fit.
        glyph = loaded.record;
        if (loaded.failed && renderMode == kRenderSmoothHintedBitmap)
            return true;
        // An empty glyph such as a space counts as added: its record is complete, and it takes no
        // room in the atlas.
        if (loaded.record.glyphRect.width == 0 || loaded.record.glyphRect.height == 0)
            return true;
        GlyphPacker packer;
        TakeRects(packer, freeRects, freeCount, usedRects, usedCount);
        if (!PackGlyph(packer, loaded.record, padding, packingMode, renderMode, texture->GetDataWidth(),
                texture->GetDataHeight()))
            return false;
        GiveRects(packer, freeRects, freeCount, usedRects, usedCount);
        glyph = loaded.record;
        DrawLoadedGlyph(image.view, loaded, padding, renderMode);
        UploadAtlas(texture);
        return true;
    }

    bool FontEngine::TryAddGlyphsToTexture(const dynamic_array<uint32_t>& glyphIndices, int32_t padding,
        int32_t packingMode, dynamic_array<GlyphRect>& freeRects, int32_t& freeCount,
        dynamic_array<GlyphRect>& usedRects, int32_t& usedCount, int32_t renderMode, Texture2D* texture,
        dynamic_array<GlyphMarshallingStruct>& glyphs, int32_t& count)
    {
        // On input, count is the number of glyphs wanted, held to the range 0 to the list's size.
        // On output it is the number of records written.
        const int32_t requested = std::min(std::max(count, 0), int32_t(glyphIndices.size()));
        count = 0;
        if (!HasFace() || texture == nullptr || ApplyRasterScale(renderMode) != 0)
            return false;
        AtlasImage image(texture);
        glyphs.clear();
        GlyphPacker packer;
        TakeRects(packer, freeRects, freeCount, usedRects, usedCount);
        bool all = true;
        // One fence per glyph; up to 124 of them on the stack.
        JobFence stackFences[124];
        std::vector<JobFence> heapFences(requested > 124 ? size_t(requested) : 0);
        JobFence* fences = requested > 124 ? heapFences.data() : stackFences;
        for (int32_t i = 0; i < requested; ++i)
        {
            LoadedGlyph loaded;
            LoadGlyphForRendering(glyphIndices[size_t(i)], renderMode, loaded);
            if (loaded.failed && renderMode == kRenderSmoothHintedBitmap)
            {
                // A glyph that failed to load still gets a record, a default one that does not
                // carry its index.
                glyphs.push_back(GlyphMarshallingStruct());
                continue;
            }
            if (loaded.record.glyphRect.width == 0 || loaded.record.glyphRect.height == 0)
            {
                glyphs.push_back(loaded.record);
                continue;
            }
            if (!PackGlyph(packer, loaded.record, padding, packingMode, renderMode, texture->GetDataWidth(),
                    texture->GetDataHeight()))
            {
                // Later glyphs are still tried, since a smaller one may fit. A glyph without room
                // gets no record, so with 5 asked for and one refused, count is 4, the result is
                // false, and records must be matched by their index and not by position.
                all = false;
                continue;
            }
            ScheduleGlyphDraw(image.view, loaded, padding, renderMode, fences[i]);
            glyphs.push_back(loaded.record);
        }
        // All jobs must be done before the upload reads the pixels and before the atlas image, the
        // fences and the texture reference go out of scope.
        if (JobQueueExists())
            SyncFences(fences, requested);
        GiveRects(packer, freeRects, freeCount, usedRects, usedCount);
        count = int32_t(glyphs.size());
        UploadAtlas(texture);
        return all;
    }

    // Redraws glyphs that already have a place in the atlas, without packing and without touching
    // any free or used list. A null glyph array draws nothing, but the texture is still uploaded.
    int32_t FontEngine::RenderGlyphsToTexture(const GlyphMarshallingStruct* glyphs, int32_t count, int32_t padding,
        int32_t renderMode, Texture2D* texture)
    {
        if (!HasFace())
            return kFontEngineNoFace;
        if (const FT_Error error = ApplyRasterScale(renderMode))
            return error;
        if (texture == nullptr)
            return 0;
        AtlasImage image(texture);
        for (int32_t i = 0; glyphs != nullptr && i < count; ++i)
        {
            const GlyphMarshallingStruct& record = glyphs[i];
            if (record.glyphRect.width == 0 || record.glyphRect.height == 0)
                continue;
            LoadedGlyph loaded;
            LoadGlyphForRendering(record.index, renderMode, loaded);
            // Drawn where the record says, clipped to its size.
            loaded.record.glyphRect = record.glyphRect;
            DrawLoadedGlyph(image.view, loaded, padding, renderMode);
        }
        UploadAtlas(texture);
        return 0;
    }

    int32_t FontEngine::GetGlyphPairAdjustmentTable(const dynamic_array<uint32_t>& glyphIndices,
        dynamic_array<GlyphPairAdjustmentRecord>& records, int32_t& count)
    {
        records.clear();
        count = 0;
        if (!HasFace())
            return kFontEngineNoFace;
        FontEngineState& s = State();
        FT_Face face = s.currentFace;
        if (!FT_HAS_KERNING(face))
            return kFontEngineNoKerning;
        const int32_t ppem = face->size != nullptr ? face->size->metrics.x_ppem : 0;
        // Whole pixels per em per point: the raster scale of the last distance-field request, else 1.
        const int32_t wholeScale = s.currentPointSize != 0 ? ppem / s.currentPointSize : 0;
        const float c = float(wholeScale);
        // Every ordered pair is asked for, a glyph with itself included, so 6 indices give at most
        // 36 records. Pairs without kerning are left out.
        for (uint32_t first : glyphIndices)
        {
            for (uint32_t second : glyphIndices)
            {
                FT_Vector vector{0, 0};
                if (FT_Get_Kerning(face, first, second, FT_KERNING_UNFITTED, &vector) != 0 ||
                    (vector.x == 0 && vector.y == 0))
                    continue;
                GlyphPairAdjustmentRecord record;
                record.firstAdjustmentRecord.glyphIndex = first;
                // No scale to divide by leaves the advance at 0.
                if (c != 0.0f)
                {
                    // Kerning comes in 1/64 pixel at the face's present raster size. For 16 points
                    // rasterised at 128 pixels c is 8, and a value of -512 becomes -8 pixels and
                    // then an advance of -1.
                    record.firstAdjustmentRecord.glyphValueRecord.xAdvance = float(vector.x) / 64.0f / c;
                    record.firstAdjustmentRecord.glyphValueRecord.yAdvance = float(vector.y) / 64.0f / c;
                }
                record.secondAdjustmentRecord.glyphIndex = second;
                records.push_back(record);
            }
        }
        count = int32_t(records.size());
        return 0;
    }

    // Clears the CPU image only. Nothing is uploaded here; a later call that draws into the
    // texture and applies it does that.
    void FontEngine::ResetAtlasTexture(Texture2D* texture)
    {
        if (texture == nullptr)
            return;
        SharedTextureData* data = texture->AcquireSharedTextureData();
        if (data == nullptr)
            return;
        std::fill(data->m_Data.begin(), data->m_Data.end(), uint8_t(0));
        data->Release();
    }

    int32_t FontEngine::GetLastError()
    {
        return State().lastError;
    }

    void FontEngine::ReleaseFontFace(Object* font)
    {
        FontEngineState& s = State();
        if (font == nullptr)
            return;
        auto found = s.faces.find(int64_t(font->GetInstanceID()));
        if (found == s.faces.end())
            return;
        // Without this the current face would point at freed memory. With it, HasFace is false
        // until another font is loaded.
        if (found->second.face == s.currentFace)
            s.currentFace = nullptr;
        // The face is closed before its entry is erased, because it still reads from the entry's
        // bytes.
        if (found->second.face != nullptr)
            FT_Done_Face(found->second.face);
        s.faces.erase(found);
    }
}
