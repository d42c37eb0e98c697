// The native halves of the glyph font engine's internal calls. Script record arrays are copied into
// engine arrays for the call and the results copied back, never past the script array: a list that
// outgrows its array keeps what fits, and its count says how many of the array's entries are valid.
#include <algorithm>
#include <cstring>

#include "Modules/TextCore/Native/FontEngine/FontEngine.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Scripting/Scripting.h"

using namespace TextCore;

namespace
{
    constexpr const char* kTextCoreAssembly = "LudexEngine.TextCoreModule.dll";

    // A null array counts as length 0, so the callers below handle null and empty arrays alike and
    // do not take an element address from either.
    int32_t ArrayLength(ScriptingArrayPtr array)
    {
        return array != nullptr ? ScriptingApi::ArrayLength32NotNull(array) : 0;
    }

    // A script array of records as an engine array, copied back by CopyBack.
    template<class T>
    struct ScriptArrayView
    {
        // Kept so that CopyBack can find its destination. When it is null, both copy directions
        // move nothing.
        ScriptingArrayPtr array;
        dynamic_array<T> data;

        // Copies the whole script array, spare entries included, because the view is not told how
        // many of them are in use. The data size therefore starts at the script array's length,
        // and the separate count says where the list ends.
        explicit ScriptArrayView(ScriptingArrayPtr scriptArray) : array(scriptArray), data(kMemTempAlloc)
        {
            const int32_t length = ArrayLength(array);
            if (length > 0)
            {
                // Elements are read in place as T, so T must have the same layout as the script
                // record. The size assertions beside the shared records in the header help to hold
                // that.
                const T* first = static_cast<const T*>(Scripting::GetArrayElementAddress(array, 0));
                data.assign(first, first + length);
            }
        }

        // At most the array's length; count is clamped to what the array holds.
        void CopyBack(const char* namespaze, const char* className, int32_t* count)
        {
            // The class is looked up only to test that the element type exists, before any bytes
            // are written. The test also runs for null and empty arrays.
            if (Scripting::FindClassInAssembly(kTextCoreAssembly, namespaze, className) == nullptr)
                Scripting::RaiseArgumentException("Cannot unmarshal. No scripting class type for element!");
            const int32_t length = ArrayLength(array);
            // With a script array of 8 and an engine list grown to 11, n is 8 and a count of 11
            // becomes 8 below. If the engine array shrank instead, the script entries past its end
            // keep their old contents.
            const size_t n = std::min(data.size(), size_t(std::max(length, 0)));
            if (n != 0)
                std::memcpy(Scripting::GetArrayElementAddress(array, 0), data.data(), n * sizeof(T));
            // Only the upper end is limited: a null or empty array brings any positive count down
            // to 0, while a smaller count passes through as it is.
            if (count != nullptr)
                *count = std::min(*count, length);
        }
    };

    typedef ScriptArrayView<GlyphRect> RectView;
    typedef ScriptArrayView<GlyphMarshallingStruct> GlyphView;

    // Both lists go back together, each clamped against its own array. The callers do this whether
    // or not the glyph found room, so a failed call still returns the lists as the engine left
    // them.
    void CopyRectsBack(RectView& freeRects, int32_t* freeCount, RectView& usedRects, int32_t* usedCount)
    {
        freeRects.CopyBack("LudexEngine.TextCore", "GlyphRect", freeCount);
        usedRects.CopyBack("LudexEngine.TextCore", "GlyphRect", usedCount);
    }

    // Indices are input only, so a plain copy is enough and nothing is written back to the script
    // array.
    dynamic_array<uint32_t> GlyphIndices(ScriptingArrayPtr array)
    {
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        const int32_t length = ArrayLength(array);
        if (length > 0)
        {
            const auto* first = static_cast<const uint32_t*>(Scripting::GetArrayElementAddress(array, 0));
            indices.assign(first, first + length);
        }
        return indices;
    }

    // A null script reference becomes a null texture pointer, which is handed on to the engine as
    // it is.
    Texture2D* TextureOf(ScriptingObjectPtr texture)
    {
        return texture != nullptr ? ManagedSelf<Texture2D>(texture).GetPtr() : nullptr;
    }

    // The script face record: two names, then the point size and sixteen floats.
    struct ScriptFaceInfo
    {
        // The script passes a pointer to this record and it is read and written in place, so the
        // order and types of the members must match the script side exactly.
        ScriptingStringPtr familyName;
        ScriptingStringPtr styleName;
        int32_t pointSize;
        // The positions get their meaning from the pointer table in GetFaceInfo: values[0] is the
        // scale and values[15] the tab width.
        float values[16];
    };

    int32_t FontEngine_InitializeFontEngine_Internal()
    {
        return FontEngine::InitializeFontEngine();
    }

    int32_t FontEngine_LoadFontFace_With_Size_FromFont_Internal(ScriptingObjectPtr font, int32_t pointSize)
    {
        Object* native = font != nullptr ? ManagedSelf<Object>(font).GetPtr() : nullptr;
        return FontEngine::LoadFontFace(native, pointSize);
    }

    int32_t FontEngine_GetFaceInfo_Internal(ScriptFaceInfo* script)
    {
        // Answers with the same code as for a missing face, without calling the engine.
        if (script == nullptr)
            return kFontEngineNoFace;
        FaceInfo info;
        // The script's current values are loaded first. Any member the engine leaves alone then
        // goes back with the value it came in with, rather than with a default from FaceInfo.
        StringArgumentMarshaller family(script->familyName), style(script->styleName);
        info.familyName = family.GetString();
        info.styleName = style.GetString();
        info.pointSize = script->pointSize;
        // One table serves both the copy in and the copy out, so the two cannot disagree about
        // order. A new float needs a place here, in the script record and in both loop bounds.
        float* const fields[16] = {&info.scale, &info.lineHeight, &info.ascentLine, &info.capLine, &info.meanLine,
            &info.baseline, &info.descentLine, &info.superscriptOffset, &info.superscriptSize, &info.subscriptOffset,
            &info.subscriptSize, &info.underlineOffset, &info.underlineThickness, &info.strikethroughOffset,
            &info.strikethroughThickness, &info.tabWidth};
        for (int i = 0; i < 16; ++i)
            *fields[i] = script->values[i];
        const int32_t error = FontEngine::GetFaceInfo(info);
        // Written back whatever the result.
        ScriptingApi::StoreReference(&script->familyName,
            reinterpret_cast<ScriptingObjectPtr>(ScriptingApi::NewString(info.familyName.c_str())));
        ScriptingApi::StoreReference(&script->styleName,
            reinterpret_cast<ScriptingObjectPtr>(ScriptingApi::NewString(info.styleName.c_str())));
        script->pointSize = info.pointSize;
        for (int i = 0; i < 16; ++i)
            script->values[i] = *fields[i];
        return error;
    }

    uint32_t FontEngine_GetGlyphIndex(uint32_t codePoint)
    {
        return FontEngine::GetGlyphIndex(codePoint);
    }

    uint8_t FontEngine_TryPackGlyphInAtlas_Internal(GlyphMarshallingStruct* glyph, int32_t padding, int32_t packingMode,
        int32_t renderMode, int32_t width, int32_t height, ScriptingArrayPtr freeArray, int32_t* freeCount,
        ScriptingArrayPtr usedArray, int32_t* usedCount)
    {
        // The glyph and both counts are dereferenced below, so they must be present. The arrays
        // may be null, since the views treat that as empty.
        if (glyph == nullptr || freeCount == nullptr || usedCount == nullptr)
            return 0;
        RectView freeRects(freeArray), usedRects(usedArray);
        // The glyph and the counts are passed by reference into the script's own memory, so the
        // engine's changes to them show at once. Only the rectangle arrays travel as copies and
        // need the step that follows.
        const bool packed = FontEngine::TryPackGlyphInAtlas(*glyph, padding, packingMode, renderMode, width, height,
            freeRects.data, *freeCount, usedRects.data, *usedCount);
        CopyRectsBack(freeRects, freeCount, usedRects, usedCount);
        return packed ? 1 : 0;
    }

    int32_t FontEngine_RenderGlyphsToTexture_Internal(ScriptingArrayPtr glyphArray, int32_t count, int32_t padding,
        int32_t renderMode, ScriptingObjectPtr texture)
    {
        GlyphView glyphs(glyphArray);
        // The engine gets a bare pointer, so the count has to fit the copy: 10 with an array of 4
        // becomes 4, and a negative count becomes 0. The glyphs are read only, hence no copy back.
        count = std::min(std::max(count, 0), int32_t(glyphs.data.size()));
        return FontEngine::RenderGlyphsToTexture(glyphs.data.data(), count, padding, renderMode, TextureOf(texture));
    }

    uint8_t FontEngine_TryAddGlyphToTexture_Internal(uint32_t glyphIndex, int32_t padding, int32_t packingMode,
        ScriptingArrayPtr freeArray, int32_t* freeCount, ScriptingArrayPtr usedArray, int32_t* usedCount,
        int32_t renderMode, ScriptingObjectPtr texture, GlyphMarshallingStruct* glyph)
    {
        if (glyph == nullptr || freeCount == nullptr || usedCount == nullptr)
            return 0;
        // The rectangle lists follow the same path as in the packing call: copied in, changed by
        // the engine, then copied back with clamped counts.
        RectView freeRects(freeArray), usedRects(usedArray);
        const bool added = FontEngine::TryAddGlyphToTexture(glyphIndex, padding, packingMode, freeRects.data,
            *freeCount, usedRects.data, *usedCount, renderMode, TextureOf(texture), *glyph);
        CopyRectsBack(freeRects, freeCount, usedRects, usedCount);
        return added ? 1 : 0;
    }

    uint8_t FontEngine_TryAddGlyphsToTexture_Internal(ScriptingArrayPtr indexArray, int32_t padding,
        int32_t packingMode, ScriptingArrayPtr freeArray, int32_t* freeCount, ScriptingArrayPtr usedArray,
        int32_t* usedCount, int32_t renderMode, ScriptingObjectPtr texture, ScriptingArrayPtr glyphArray,
        int32_t* count)
    {
        // Here the glyphs come as an array, which may be null, so only the three counts are
        // required.
        if (freeCount == nullptr || usedCount == nullptr || count == nullptr)
            return 0;
        const dynamic_array<uint32_t> indices = GlyphIndices(indexArray);
        RectView freeRects(freeArray), usedRects(usedArray);
        GlyphView glyphs(glyphArray);
        // The count goes in as the number of indices to add and comes out as the number of records
        // written. The glyph copy back then limits it to the length of the script's glyph array.
        const bool added = FontEngine::TryAddGlyphsToTexture(indices, padding, packingMode, freeRects.data, *freeCount,
            usedRects.data, *usedCount, renderMode, TextureOf(texture), glyphs.data, *count);
        CopyRectsBack(freeRects, freeCount, usedRects, usedCount);
        glyphs.CopyBack("LudexEngine.TextCore.LowLevel", "GlyphMarshallingStruct", count);
        return added ? 1 : 0;
    }

    int32_t FontEngine_GetGlyphPairAdjustmentTable_Internal(ScriptingArrayPtr indexArray, ScriptingArrayPtr recordArray,
        int32_t* count)
    {
        const dynamic_array<uint32_t> indices = GlyphIndices(indexArray);
        ScriptArrayView<GlyphPairAdjustmentRecord> records(recordArray);
        // A local count gives the engine a valid reference even when the script passes no count.
        // It is clamped before it is published, so 5 records for an array of 3 are reported as 3.
        int32_t written = 0;
        const int32_t error = FontEngine::GetGlyphPairAdjustmentTable(indices, records.data, written);
        records.CopyBack("LudexEngine.TextCore.LowLevel", "GlyphPairAdjustmentRecord", &written);
        if (count != nullptr)
            *count = written;
        return error;
    }

    void FontEngine_ResetAtlasTexture(ScriptingObjectPtr texture)
    {
        FontEngine::ResetAtlasTexture(TextureOf(texture));
    }
}

// The member name is used twice, as the registered name and, after the FontEngine_ prefix, as the
// name of the function above. Both must change together, and a new binding needs its own line in
// the list.
#define LUDEX_FONT_ENGINE_BINDING(member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_TextCore_LowLevel_FontEngine, member, &FontEngine_##member)
LUDEX_FONT_ENGINE_BINDING(InitializeFontEngine_Internal)
LUDEX_FONT_ENGINE_BINDING(LoadFontFace_With_Size_FromFont_Internal)
LUDEX_FONT_ENGINE_BINDING(GetFaceInfo_Internal)
LUDEX_FONT_ENGINE_BINDING(GetGlyphIndex)
LUDEX_FONT_ENGINE_BINDING(TryPackGlyphInAtlas_Internal)
LUDEX_FONT_ENGINE_BINDING(RenderGlyphsToTexture_Internal)
LUDEX_FONT_ENGINE_BINDING(TryAddGlyphToTexture_Internal)
LUDEX_FONT_ENGINE_BINDING(TryAddGlyphsToTexture_Internal)
LUDEX_FONT_ENGINE_BINDING(GetGlyphPairAdjustmentTable_Internal)
LUDEX_FONT_ENGINE_BINDING(ResetAtlasTexture)
#undef LUDEX_FONT_ENGINE_BINDING
