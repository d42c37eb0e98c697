// The glyph records, and FontEngine's marshalling between script lists and the flat arrays of its internal
// calls through shared buffers that grow to powers of two.
#include "Managed/LudexEngine.TextCoreModule/TextCoreModule.h"

#include <algorithm>

#include "Managed/InternalCall.h"
#include "Managed/LudexEngine.CoreModule/Mathf.h"
#include "Managed/LudexEngine.CoreModule/Vector.h"

namespace LudexEngine::TextCore
{
    namespace
    {
        using namespace LowLevel;
        using RectArray = ostrel::Array<GlyphRect>;

        LUDEX_ICALL_STUB(s_Initialize, LudexEngine_TextCore_LowLevel_FontEngine, InitializeFontEngine_Internal)
        LUDEX_ICALL_STUB(s_LoadFontFace, LudexEngine_TextCore_LowLevel_FontEngine,
            LoadFontFace_With_Size_FromFont_Internal)
        LUDEX_ICALL_STUB(s_GetFaceInfo, LudexEngine_TextCore_LowLevel_FontEngine, GetFaceInfo_Internal)
        LUDEX_ICALL_STUB(s_GetGlyphIndex, LudexEngine_TextCore_LowLevel_FontEngine, GetGlyphIndex)
        LUDEX_ICALL_STUB(s_TryPack, LudexEngine_TextCore_LowLevel_FontEngine, TryPackGlyphInAtlas_Internal)
        LUDEX_ICALL_STUB(s_Render, LudexEngine_TextCore_LowLevel_FontEngine, RenderGlyphsToTexture_Internal)
        LUDEX_ICALL_STUB(s_TryAdd, LudexEngine_TextCore_LowLevel_FontEngine, TryAddGlyphToTexture_Internal)
        LUDEX_ICALL_STUB(s_TryAddMany, LudexEngine_TextCore_LowLevel_FontEngine, TryAddGlyphsToTexture_Internal)
        LUDEX_ICALL_STUB(s_PairTable, LudexEngine_TextCore_LowLevel_FontEngine, GetGlyphPairAdjustmentTable_Internal)
        LUDEX_ICALL_STUB(s_ResetAtlas, LudexEngine_TextCore_LowLevel_FontEngine, ResetAtlasTexture)
        LUDEX_ICALL_STUB(s_BeginSample, LudexEngine_Profiling_Profiler, BeginSampleImpl)
        LUDEX_ICALL_STUB(s_EndSample, LudexEngine_Profiling_Profiler, EndSample)

        void EnsureStatics()
        {
            if (FontEngine::s_Instance.Get() == nullptr)
                FontEngine::_cctor();
        }

        // A shared buffer of at least n elements: a new one of the next power of two above n when shorter.
        template<typename T>
        void Grow(ostrel::Ref<ostrel::Array<T>>& buffer, int32_t n)
        {
            if (buffer.Get() == nullptr || buffer->Length() < n)
                buffer = ostrel::Array<T>::New(Mathf::NextPowerOfTwo(n + 1));
        }

        // Both rectangle buffers together, to the same new length.
        void GrowRects(int32_t n)
        {
            if (FontEngine::s_FreeGlyphRects->Length() >= n && FontEngine::s_UsedGlyphRects->Length() >= n)
                return;
            const int32_t length = Mathf::NextPowerOfTwo(n + 1);
            FontEngine::s_FreeGlyphRects = RectArray::New(length);
            FontEngine::s_UsedGlyphRects = RectArray::New(length);
        }

        void FillRectBuffers(RectList* freeList, RectList* usedList, int32_t f, int32_t u)
        {
            for (int32_t i = 0; i < std::max(f, u); ++i)
            {
                if (i < f)
                    (*FontEngine::s_FreeGlyphRects)[i] = freeList->get_Item(i);
                if (i < u)
                    (*FontEngine::s_UsedGlyphRects)[i] = usedList->get_Item(i);
            }
        }

        void RefillRectLists(RectList* freeList, RectList* usedList, int32_t f, int32_t u)
        {
            freeList->Clear();
            usedList->Clear();
            for (int32_t i = 0; i < std::max(f, u); ++i)
            {
                if (i < f)
                    freeList->Add((*FontEngine::s_FreeGlyphRects)[i]);
                if (i < u)
                    usedList->Add((*FontEngine::s_UsedGlyphRects)[i]);
            }
        }

        GlyphMarshallingStruct MarshalGlyph(Glyph* glyph)
        {
            GlyphMarshallingStruct flat{};
            flat._ctor(glyph);
            return flat;
        }
    }

    // ---- records ------------------------------------------------------------------------------

    GlyphRect GlyphRect::s_ZeroGlyphRect{0, 0, 0, 0};

    void GlyphMetrics::_ctor(float w, float h, float bearingX, float bearingY, float advance)
    {
        width = w;
        height = h;
        horizontalBearingX = bearingX;
        horizontalBearingY = bearingY;
        horizontalAdvance = advance;
    }

    // Field by field under the runtime's float Equals: NaN equals NaN, +0 equals -0.
    bool GlyphMetrics::Equals(GlyphMetrics other)
    {
        return ValueHash::FloatEquals(width, other.width) && ValueHash::FloatEquals(height, other.height) &&
            ValueHash::FloatEquals(horizontalBearingX, other.horizontalBearingX) &&
            ValueHash::FloatEquals(horizontalBearingY, other.horizontalBearingY) &&
            ValueHash::FloatEquals(horizontalAdvance, other.horizontalAdvance);
    }

    bool GlyphMetrics::Equals(System::Object* other)
    {
        return other != nullptr && other->klass == ostrel::ClassOf<GlyphMetrics>() &&
            Equals(ostrel::Unbox<GlyphMetrics>(other));
    }

    int32_t GlyphMetrics::GetHashCode()
    {
        // The float hash gives +0 and -0 one value, as Equals treats them as equal.
        return ValueHash::Float(width) ^ ValueHash::Float(height) << 2 ^ ValueHash::Float(horizontalBearingX) >> 2 ^
            ValueHash::Float(horizontalBearingY) ^ ValueHash::Float(horizontalAdvance) << 1;
    }

    void GlyphRect::_ctor(int32_t rx, int32_t ry, int32_t w, int32_t h)
    {
        x = rx;
        y = ry;
        width = w;
        height = h;
    }

    GlyphRect GlyphRect::get_zero()
    {
        return s_ZeroGlyphRect;
    }

    bool GlyphRect::Equals(GlyphRect other)
    {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }

    bool GlyphRect::Equals(System::Object* other)
    {
        return other != nullptr && other->klass == ostrel::ClassOf<GlyphRect>() &&
            Equals(ostrel::Unbox<GlyphRect>(other));
    }

    int32_t GlyphRect::GetHashCode()
    {
        return x ^ y << 2 ^ width >> 2 ^ height << 1;
    }

    void Glyph::_ctor()
    {
        index = 0;
        metrics = GlyphMetrics{};
        glyphRect = GlyphRect{};
        scale = 1.0f;
        atlasIndex = 0;
    }

    void Glyph::_ctor(GlyphMarshallingStruct glyph)
    {
        _ctor(glyph.index, glyph.metrics, glyph.glyphRect, glyph.scale, glyph.atlasIndex);
    }

    void Glyph::_ctor(uint32_t i, GlyphMetrics m, GlyphRect r, float s, int32_t atlas)
    {
        index = i;
        metrics = m;
        glyphRect = r;
        scale = s;
        atlasIndex = atlas;
    }

    void LowLevel::GlyphMarshallingStruct::_ctor(Glyph* glyph)
    {
        ostrel::Ref<Glyph> source(glyph);
        index = source->index;
        metrics = source->metrics;
        glyphRect = source->glyphRect;
        scale = source->scale;
        atlasIndex = source->atlasIndex;
    }

    // ---- font engine --------------------------------------------------------------------------

    void FontEngine::_cctor()
    {
        s_Instance = ostrel::New<FontEngine>();
        s_Glyphs = ostrel::Array<ostrel::Ref<Glyph>>::New(16);
        s_GlyphIndexes = ostrel::Array<uint32_t>::New(16);
        s_GlyphStructIn = ostrel::Array<GlyphMarshallingStruct>::New(16);
        s_GlyphStructOut = ostrel::Array<GlyphMarshallingStruct>::New(16);
        s_FreeGlyphRects = RectArray::New(16);
        s_UsedGlyphRects = RectArray::New(16);
    }

    int32_t FontEngine::InitializeFontEngine()
    {
        EnsureStatics();
        return s_Initialize();
    }

    int32_t FontEngine::LoadFontFace(Font* font, int32_t pointSize)
    {
        EnsureStatics();
        return s_LoadFontFace(font, pointSize);
    }

    FaceInfo FontEngine::GetFaceInfo()
    {
        EnsureStatics();
        FaceInfo info{};
        s_GetFaceInfo(&info);
        return info;
    }

    uint32_t FontEngine::GetGlyphIndex(uint32_t unicode)
    {
        return s_GetGlyphIndex(unicode);
    }

    bool FontEngine::TryPackGlyphInAtlas(Glyph* glyph, int32_t padding, GlyphPackingMode packingMode,
        GlyphRenderMode renderMode, int32_t width, int32_t height, RectList* freeGlyphRects, RectList* usedGlyphRects)
    {
        EnsureStatics();
        GlyphMarshallingStruct flat = MarshalGlyph(glyph);
        int32_t f = ostrel::Ref<RectList>(freeGlyphRects)->get_Count();
        int32_t u = ostrel::Ref<RectList>(usedGlyphRects)->get_Count();
        GrowRects(f + u);
        FillRectBuffers(freeGlyphRects, usedGlyphRects, f, u);
        if (!s_TryPack(&flat, padding, int32_t(packingMode), int32_t(renderMode), width, height, s_FreeGlyphRects.Get(),
                &f, s_UsedGlyphRects.Get(), &u))
            return false;
        glyph->glyphRect = flat.glyphRect;
        RefillRectLists(freeGlyphRects, usedGlyphRects, f, u);
        return true;
    }

    int32_t FontEngine::RenderGlyphsToTexture(GlyphList* glyphs, int32_t padding, GlyphRenderMode renderMode,
        Texture2D* texture)
    {
        EnsureStatics();
        const int32_t n = ostrel::Ref<GlyphList>(glyphs)->get_Count();
        Grow(s_GlyphStructIn, n);
        for (int32_t i = 0; i < n; ++i)
            (*s_GlyphStructIn)[i] = MarshalGlyph(glyphs->get_Item(i).Get());
        return s_Render(s_GlyphStructIn.Get(), n, padding, int32_t(renderMode), texture);
    }

    bool FontEngine::TryAddGlyphToTexture(uint32_t glyphIndex, int32_t padding, GlyphPackingMode packingMode,
        RectList* freeGlyphRects, RectList* usedGlyphRects, GlyphRenderMode renderMode, Texture2D* texture,
        Glyph** glyph)
    {
        EnsureStatics();
        *glyph = nullptr;
        int32_t f = ostrel::Ref<RectList>(freeGlyphRects)->get_Count();
        int32_t u = ostrel::Ref<RectList>(usedGlyphRects)->get_Count();
        GrowRects(f + u);
        FillRectBuffers(freeGlyphRects, usedGlyphRects, f, u);
        GlyphMarshallingStruct flat{};
        if (!s_TryAdd(glyphIndex, padding, int32_t(packingMode), s_FreeGlyphRects.Get(), &f, s_UsedGlyphRects.Get(), &u,
                int32_t(renderMode), texture, &flat))
            return false;
        Glyph* made = ostrel::New<Glyph>();
        made->_ctor(flat);
        *glyph = made;
        RefillRectLists(freeGlyphRects, usedGlyphRects, f, u);
        return true;
    }

    bool FontEngine::TryAddGlyphsToTexture(IndexList* glyphIndexes, int32_t padding, GlyphPackingMode packingMode,
        RectList* freeGlyphRects, RectList* usedGlyphRects, GlyphRenderMode renderMode, Texture2D* texture,
        ostrel::Array<ostrel::Ref<Glyph>>** glyphs)
    {
        EnsureStatics();
        // The sample stays open when a null list raises below.
        s_BeginSample(ostrel::NewString("FontEngine.TryAddGlyphsToTexture"), nullptr);
        *glyphs = nullptr;
        if (glyphIndexes == nullptr || glyphIndexes->get_Count() == 0)
        {
            s_EndSample();
            return false;
        }
        int32_t g = glyphIndexes->get_Count();
        Grow(s_GlyphIndexes, g);
        int32_t f = ostrel::Ref<RectList>(freeGlyphRects)->get_Count();
        int32_t u = ostrel::Ref<RectList>(usedGlyphRects)->get_Count();
        GrowRects(f + u + g);
        Grow(s_GlyphStructOut, g);
        for (int32_t i = 0; i < MaxOf(f, u, g); ++i)
            if (i < g)
                (*s_GlyphIndexes)[i] = glyphIndexes->get_Item(i);
        FillRectBuffers(freeGlyphRects, usedGlyphRects, f, u);
        const bool added = s_TryAddMany(s_GlyphIndexes.Get(), padding, int32_t(packingMode), s_FreeGlyphRects.Get(), &f,
            s_UsedGlyphRects.Get(), &u, int32_t(renderMode), texture, s_GlyphStructOut.Get(), &g);
        if (s_Glyphs->Length() <= g)
            s_Glyphs = ostrel::Array<ostrel::Ref<Glyph>>::New(Mathf::NextPowerOfTwo(g + 1));
        (*s_Glyphs)[g] = nullptr;
        for (int32_t i = 0; i < g; ++i)
        {
            Glyph* made = ostrel::New<Glyph>();
            made->_ctor((*s_GlyphStructOut)[i]);
            (*s_Glyphs)[i] = made;
        }
        RefillRectLists(freeGlyphRects, usedGlyphRects, f, u);
        *glyphs = s_Glyphs.Get();
        s_EndSample();
        return added;
    }

    ostrel::Array<GlyphPairAdjustmentRecord>* FontEngine::GetGlyphPairAdjustmentTable(
        ostrel::Array<uint32_t>* glyphIndexes)
    {
        EnsureStatics();
        const int64_t n = ostrel::Ref<ostrel::Array<uint32_t>>(glyphIndexes)->Length();
        if (s_PairAdjustmentRecords.Get() == nullptr || s_PairAdjustmentRecords->Length() < n * n)
            s_PairAdjustmentRecords = ostrel::Array<GlyphPairAdjustmentRecord>::New(intptr_t(n * n));
        int32_t count = 0;
        if (s_PairTable(glyphIndexes, s_PairAdjustmentRecords.Get(), &count) != 0)
            return nullptr;
        for (int64_t i = count; i < s_PairAdjustmentRecords->Length(); ++i)
            (*s_PairAdjustmentRecords)[i] = GlyphPairAdjustmentRecord{};
        return s_PairAdjustmentRecords.Get();
    }

    void FontEngine::ResetAtlasTexture(Texture2D* texture)
    {
        s_ResetAtlas(texture);
    }

    int32_t FontEngine::MaxOf(int32_t a, int32_t b, int32_t c)
    {
        return std::max(a, std::max(b, c));
    }
}

// clang-format off
OSTREL_NAMESPACE(LudexEngine::TextCore, "LudexEngine.TextCoreModule.dll", "LudexEngine.TextCore")
OSTREL_NAMESPACE(LudexEngine::TextCore::LowLevel, "LudexEngine.TextCoreModule.dll", "LudexEngine.TextCore.LowLevel")

OSTREL_STRUCT(LudexEngine::TextCore::FaceInfo, Serializable)
{
    OSTREL_FIELDS(familyName, styleName, pointSize, scale, lineHeight, ascentLine, capLine, meanLine, baseline,
        descentLine, superscriptOffset, superscriptSize, subscriptOffset, subscriptSize, underlineOffset,
        underlineThickness, strikethroughOffset, strikethroughThickness, tabWidth)
    OSTREL_METHODS(set_familyName, set_styleName, get_pointSize, set_pointSize, get_scale, set_scale, get_lineHeight,
        set_lineHeight, get_ascentLine, set_ascentLine, get_capLine, set_capLine, set_meanLine, get_baseline,
        set_baseline, get_descentLine, set_descentLine)
    OSTREL_METHODS(get_superscriptOffset, set_superscriptOffset, get_superscriptSize, set_superscriptSize,
        get_subscriptOffset, set_subscriptOffset, get_subscriptSize, set_subscriptSize, get_underlineOffset,
        set_underlineOffset, get_underlineThickness, set_underlineThickness, get_strikethroughOffset,
        set_strikethroughOffset, set_strikethroughThickness, get_tabWidth, set_tabWidth)
}
OSTREL_STRUCT(LudexEngine::TextCore::GlyphMetrics, Serializable)
{
    OSTREL_FIELDS(width, height, horizontalBearingX, horizontalBearingY, horizontalAdvance)
    OSTREL_CTOR(void(float, float, float, float, float))
    OSTREL_METHODS(get_width, get_height, get_horizontalBearingX, get_horizontalBearingY, get_horizontalAdvance,
        GetHashCode)
    OSTREL_OVERLOAD(Equals, bool(System::Object*))
    OSTREL_OVERLOAD(Equals, bool(LudexEngine::TextCore::GlyphMetrics))
}
OSTREL_STRUCT(LudexEngine::TextCore::GlyphRect, Serializable)
{
    OSTREL_FIELDS(x, y, width, height)
    OSTREL_FIELD(s_ZeroGlyphRect, Private)
    OSTREL_CTOR(void(int32_t, int32_t, int32_t, int32_t))
    OSTREL_METHODS(get_x, get_y, get_width, get_height, get_zero, GetHashCode)
    OSTREL_OVERLOAD(Equals, bool(System::Object*))
    OSTREL_OVERLOAD(Equals, bool(LudexEngine::TextCore::GlyphRect))
}
OSTREL_CLASS(LudexEngine::TextCore::Glyph, System::Object, Serializable)
{
    OSTREL_FIELDS(index, metrics, glyphRect, scale, atlasIndex)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(LudexEngine::TextCore::LowLevel::GlyphMarshallingStruct))
    OSTREL_CTOR(void(uint32_t, LudexEngine::TextCore::GlyphMetrics, LudexEngine::TextCore::GlyphRect, float, int32_t))
    OSTREL_METHODS(get_index, set_index, get_metrics, set_metrics, get_glyphRect, set_glyphRect, get_scale, set_scale,
        get_atlasIndex, set_atlasIndex)
}
OSTREL_ENUM(LudexEngine::TextCore::LowLevel::GlyphRenderMode)
{
    OSTREL_ENUM_VALUES(SmoothUnhintedBitmap, RasterUnhintedBitmap, SmoothHintedBitmap, RasterHintedBitmap,
        RasterHintedSDF, SmoothUnhintedSDFAA, SmoothHintedSDFAA, RasterHintedSDF8, RasterHintedSDF16, RasterHintedSDF32)
}
OSTREL_ENUM(LudexEngine::TextCore::LowLevel::GlyphPackingMode)
{
    OSTREL_ENUM_VALUES(BestShortSideFit, BestLongSideFit, BestAreaFit, BottomLeftRule, ContactPointRule)
}
OSTREL_ENUM(LudexEngine::TextCore::LowLevel::GlyphLoadFlags)
{
    OSTREL_ENUM_VALUES(Default, NoHinting, Render, MonochromeTarget, ComputeMetrics)
}
OSTREL_STRUCT(LudexEngine::TextCore::LowLevel::GlyphMarshallingStruct)
{
    OSTREL_FIELDS(index, metrics, glyphRect, scale, atlasIndex)
    OSTREL_CTOR(void(LudexEngine::TextCore::Glyph*))
}
OSTREL_STRUCT(LudexEngine::TextCore::LowLevel::GlyphValueRecord)
{
    OSTREL_FIELDS(xPlacement, yPlacement, xAdvance, yAdvance)
    OSTREL_METHODS(get_xPlacement, get_yPlacement, get_xAdvance, get_yAdvance)
}
OSTREL_STRUCT(LudexEngine::TextCore::LowLevel::GlyphAdjustmentRecord)
{
    OSTREL_FIELDS(glyphIndex, glyphValueRecord)
    OSTREL_METHODS(get_glyphIndex, get_glyphValueRecord)
}
OSTREL_STRUCT(LudexEngine::TextCore::LowLevel::GlyphPairAdjustmentRecord)
{
    OSTREL_FIELDS(firstAdjustmentRecord, secondAdjustmentRecord)
    OSTREL_METHODS(get_firstAdjustmentRecord, get_secondAdjustmentRecord)
}
OSTREL_CLASS(LudexEngine::TextCore::LowLevel::FontEngine, System::Object, Sealed)
{
    OSTREL_FIELD(s_Instance, Private)
    OSTREL_FIELD(s_Glyphs, Private)
    OSTREL_FIELD(s_GlyphIndexes, Private)
    OSTREL_FIELD(s_GlyphStructIn, Private)
    OSTREL_FIELD(s_GlyphStructOut, Private)
    OSTREL_FIELD(s_FreeGlyphRects, Private)
    OSTREL_FIELD(s_UsedGlyphRects, Private)
    OSTREL_FIELD(s_PairAdjustmentRecords, Private)
    OSTREL_CCTOR(_cctor)
    OSTREL_METHODS(InitializeFontEngine, LoadFontFace, GetFaceInfo, GetGlyphIndex, TryPackGlyphInAtlas,
        RenderGlyphsToTexture, TryAddGlyphToTexture, TryAddGlyphsToTexture, GetGlyphPairAdjustmentTable,
        ResetAtlasTexture)
    OSTREL_METHOD(MaxOf, Private)
}
// clang-format on
