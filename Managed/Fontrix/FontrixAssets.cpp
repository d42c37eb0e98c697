/*
 * Hashes names, blends colours, and turns a style sheet's list of styles into a table keyed by
 * name hash. A lookup goes through GetStyle to get_instance, which takes a sheet from the settings
 * or the resources when none is active, has BuildLookup refresh its styles, and keeps it in the
 * static s_instance. The table is derived from the list, so a change to the list or to a style's
 * name shows after BuildLookup has run again. The macros at the end register the types, their
 * fields and their methods with the runtime.
 */
#include "Managed/Fontrix/FontrixAssets.h"

#include "Managed/Fontrix/FontrixSettings.h"
#include "Managed/LudexEngine.CoreModule/Scenes.h"

namespace Fontrix
{
    int32_t FNX_TextUtilities::HashString(System::String* s)
    {
        // Unsigned, so that overflow wraps in a defined way. "AB" gives 65, then 65 * 33 = 2145,
        // xor 66 = 2083. Case counts, as nothing is folded here, and the signed result may be
        // negative.
        uint32_t hash = 0;
        if (s != nullptr)
            for (int32_t i = 0; i < s->length; ++i)
                hash = (hash * 33u) ^ uint32_t(s->chars[i]);
        return int32_t(hash);
    }

    // 'b' becomes 'B'; digits, accented letters and the rest pass through unchanged, whatever the
    // locale.
    char16_t FNX_TextUtilities::FoldCharacter(char16_t c)
    {
        return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c;
    }

    LudexEngine::Color32 FNX_Color32Multiply(LudexEngine::Color32 a, LudexEngine::Color32 b)
    {
        auto channel = [](uint8_t x, uint8_t y) {
            // 255 leaves the other channel's value in place, up to rounding, and 0 gives 0. 128
            // with 128 gives about 64.25, cut to 64. Both factors are at most 1, so the product
            // fits a byte.
            const float product = float(x) / 255.0f * (float(y) / 255.0f) * 255.0f;
            return uint8_t(product);
        };
        return LudexEngine::Color32{channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), channel(a.a, b.a)};
    }

    namespace
    {
        // Widens the definition to one int32_t for each UTF-16 unit, so a character outside the
        // basic plane takes two elements. An empty definition gives an empty array, while null
        // raises.
        ostrel::Array<int32_t>* UnitsOf(System::String* definition)
        {
            if (definition == nullptr)
                ostrel::ThrowNew("System", "NullReferenceException", "A style definition is missing.");
            auto* units = ostrel::Array<int32_t>::New(definition->length);
            for (int32_t i = 0; i < definition->length; ++i)
                (*units)[i] = definition->chars[i];
            return units;
        }
    }

    void FNX_Style::RefreshStyle()
    {
        // Derived from the name, so a stored hash is replaced here, and a null name hashes to 0.
        m_hashCode = FNX_TextUtilities::HashString(m_name);
        m_openingTagArray = UnitsOf(m_openingDefinition);
        m_closingTagArray = UnitsOf(m_closingDefinition);
    }

    void FNX_StyleSheet::_ctor()
    {
        ScriptableObject::_ctor();
        // A sheet made through this constructor starts with an empty list, not a null one.
        m_styleList = ostrel::New<List<FNX_Style*>>();
        m_styleList->set_Capacity(1);
    }

    FNX_StyleSheet* FNX_StyleSheet::get_instance()
    {
        // Once a sheet is active, neither the settings nor the resources are asked again until
        // SetInstance or RefreshStyles replaces it.
        if (s_instance.Get() != nullptr)
            return s_instance.Get();
        FNX_StyleSheet* sheet = FNX_Settings::GetStyleSheet();
        // Uses the engine object's own conversion to bool instead of comparing the pointer. The
        // resources are tried just when the settings give no usable sheet.
        if (!LudexEngine::Object::op_Implicit(sheet))
            sheet = LudexEngine::Resources::Load<FNX_StyleSheet>(ostrel::NewString(kResourcePath));
        if (!LudexEngine::Object::op_Implicit(sheet))
            return nullptr;
        // Built before the sheet is stored in s_instance: if a style raises during the build, the
        // sheet does not become active and the next request starts over.
        sheet->BuildLookup();
        s_instance = sheet;
        return sheet;
    }

    // The sheet is stored first and then built. Passing null clears the active sheet, so the next
    // get_instance searches the settings and resources again.
    void FNX_StyleSheet::SetInstance(FNX_StyleSheet* sheet)
    {
        s_instance = sheet;
        if (sheet != nullptr)
            sheet->BuildLookup();
    }

    // May load and build a sheet on its first call, through get_instance. The signed hash is cast
    // to the table's unsigned key, as in BuildLookup, so negative hashes match.
    FNX_Style* FNX_StyleSheet::GetStyle(int32_t hashCode)
    {
        FNX_StyleSheet* sheet = get_instance();
        FNX_Style* style = nullptr;
        if (sheet != nullptr && sheet->m_styleLookup.Get() != nullptr)
            sheet->m_styleLookup->TryGetValue(uint32_t(hashCode), &style);
        return style;
    }

    void FNX_StyleSheet::UpdateStyleDictionaryKey(int32_t oldHashCode, int32_t newHashCode)
    {
        FNX_Style* style = nullptr;
        if (m_styleLookup.Get() == nullptr || !m_styleLookup->TryGetValue(uint32_t(oldHashCode), &style))
            return;
        // Added under the new key before the old one is removed, so if the new key is taken and
        // Add raises, the style can still be found under its old hash. Passing the same hash twice
        // also meets a taken key. The style's own m_hashCode is not touched, so a later
        // BuildLookup files it under the hash of its name again.
        m_styleLookup->Add(uint32_t(newHashCode), style);
        m_styleLookup->Remove(uint32_t(oldHashCode));
    }

    void FNX_StyleSheet::RefreshStyles()
    {
        // Has to come first, as get_instance would otherwise hand back the sheet it already holds.
        s_instance = nullptr;
        if (FNX_StyleSheet* sheet = get_instance())
            sheet->BuildLookup();
    }

    void FNX_StyleSheet::BuildLookup()
    {
        if (m_styleLookup.Get() == nullptr)
            m_styleLookup = ostrel::New<FNX_Lookup<FNX_Style*>>();
        // The table object is reused, so it is emptied first; otherwise removed styles and the old
        // hashes of renamed ones would remain.
        m_styleLookup->Clear();
        for (int32_t i = 0; m_styleList.Get() != nullptr && i < m_styleList->get_Count(); ++i)
        {
            FNX_Style* style = m_styleList->get_Item(i);
            // An empty slot in the list is passed over.
            if (style == nullptr)
                continue;
            // Must run before the key is read, since it computes m_hashCode from the current name.
            style->RefreshStyle();
            // Asking first avoids the duplicate-key error of Add. Of two styles with the same
            // name, the one earlier in the list stays, and the later one is still refreshed.
            if (!m_styleLookup->ContainsKey(uint32_t(style->m_hashCode)))
                m_styleLookup->Add(uint32_t(style->m_hashCode), style);
        }
    }
}

// clang-format off
OSTREL_CLASS(Fontrix::FNX_TextUtilities, System::Object, Sealed)
{
    OSTREL_METHODS(HashString, FoldCharacter)
}

OSTREL_CLASS(Fontrix::FNX_ParsingUtilities, System::Object)
{
    OSTREL_FIELD(s_Instance, Private)
    OSTREL_CCTOR(_cctor)
    OSTREL_CTOR()
    OSTREL_METHODS(get_Instance, HashString)
}

OSTREL_CLASS(Fontrix::FNX_Asset, LudexEngine::ScriptableObject, Abstract)
{
    // An OSTREL_ATTRIBUTE applies to the field registered just before it on the line, so the two
    // have to stay together.
    OSTREL_FIELD(m_hashCode, Internal) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_material, Internal) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_materialHashCode, Internal) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
}

OSTREL_STRUCT(Fontrix::FNX_VertexGradient, Serializable)
{
    OSTREL_FIELDS(topLeft, topRight, bottomLeft, bottomRight)
}

OSTREL_CLASS(Fontrix::FNX_ColorGradient, LudexEngine::ScriptableObject)
{
    OSTREL_FIELD(m_colorMode, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_topLeft) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_topRight) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_bottomLeft) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_bottomRight) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(LudexEngine::Color))
    OSTREL_CTOR(void(LudexEngine::Color, LudexEngine::Color, LudexEngine::Color, LudexEngine::Color))
}

OSTREL_CLASS(Fontrix::FNX_TextElement, System::Object, Serializable)
{
    // The element type is registered without SerializeField, and the glyph reference is marked
    // NotSerialized; the glyph index stands in the stored data for it.
    OSTREL_FIELD(m_elementType, Protected)
    OSTREL_FIELD(m_unicode, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_glyph, Protected | NotSerialized)
    OSTREL_FIELD(m_glyphIndex, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_scale, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_CTOR()
    OSTREL_METHODS(get_elementType, get_unicode, set_unicode, get_glyph, set_glyph, get_glyphIndex, set_glyphIndex,
        get_scale, set_scale)
}

OSTREL_CLASS(Fontrix::FNX_Style, System::Object, Serializable)
{
    // The hash and the tag arrays are marked for storing along with the texts they come from, and
    // RefreshStyle overwrites them from those texts.
    OSTREL_FIELD(m_name, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_hashCode, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_openingDefinition, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_closingDefinition, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_openingTagArray, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_closingTagArray, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_CTOR()
    OSTREL_METHODS(get_hashCode, get_openingTagArray, get_closingTagArray, RefreshStyle)
}

OSTREL_CLASS(Fontrix::FNX_StyleSheet, LudexEngine::ScriptableObject)
{
    // The list is what gets stored. The lookup is NotSerialized and is made again from the list by
    // BuildLookup.
    OSTREL_FIELD(m_styleList, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_styleLookup, Private | NotSerialized)
    OSTREL_CTOR()
    OSTREL_FIELD(s_instance, Private)
    OSTREL_METHODS(get_instance, LoadDefaultStyleSheet, SetInstance, GetStyle, UpdateStyleDictionaryKey,
        RefreshStyles, BuildLookup)
}
// clang-format on
