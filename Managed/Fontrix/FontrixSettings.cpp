/*
 * Supplies package-wide text defaults from one settings asset, which is loaded from resources on
 * first use and then kept in s_Instance. There are two ways of access: lookups such as
 * GetFontAsset return null when there is no asset, while getters that go through Instance raise a
 * NullReferenceException. The line breaking rules are derived data, built on demand from two text
 * assets and cached in the settings object until LoadLinebreakingRules runs again.
 */
#include "Managed/Fontrix/FontrixSettings.h"

#include "Managed/Fontrix/FontrixFontAsset.h"
#include "Managed/LudexEngine.CoreModule/Scenes.h"

namespace Fontrix
{
    void FNX_Settings::_ctor()
    {
        ScriptableObject::_ctor();
        m_raycastTargetDefault = true;
        m_fontFeaturesAtRunTime = true;
    }

    System::String* FNX_Settings::get_version()
    {
        return ostrel::NewString("1.4.0");
    }

    FNX_Settings* FNX_Settings::get_instance()
    {
        // A failed load leaves s_Instance null, so the next call tries the load again; once an
        // asset is found, it is returned without another load.
        if (s_Instance.Get() == nullptr)
            s_Instance = LudexEngine::Resources::Load<FNX_Settings>(ostrel::NewString(kResourcePath));
        return s_Instance.Get();
    }

    // Uses the same resource path and cache as get_instance, but assigns only a successful load,
    // so a null result is never written to s_Instance here.
    FNX_Settings* FNX_Settings::LoadDefaultSettings()
    {
        if (s_Instance.Get() == nullptr)
            if (FNX_Settings* loaded = LudexEngine::Resources::Load<FNX_Settings>(ostrel::NewString(kResourcePath)))
                s_Instance = loaded;
        return s_Instance.Get();
    }

    FNX_Settings* FNX_Settings::Instance()
    {
        // Turns a missing asset into an exception, so callers can use the returned pointer without
        // a null test.
        FNX_Settings* settings = get_instance();
        if (settings == nullptr)
            ostrel::ThrowNew("System", "NullReferenceException",
                "Object reference not set to an instance of an object.");
        return settings;
    }

    FNX_FontAsset* FNX_Settings::GetFontAsset()
    {
        FNX_Settings* settings = GetSettings();
        return settings != nullptr ? settings->m_defaultFontAsset.Get() : nullptr;
    }

    FNX_SpriteAsset* FNX_Settings::GetSpriteAsset()
    {
        FNX_Settings* settings = GetSettings();
        return settings != nullptr ? settings->m_defaultSpriteAsset.Get() : nullptr;
    }

    FNX_StyleSheet* FNX_Settings::GetStyleSheet()
    {
        FNX_Settings* settings = GetSettings();
        return settings != nullptr ? settings->m_defaultStyleSheet.Get() : nullptr;
    }

    // Hands out the settings' own list, not a copy, so a change made through it changes the
    // settings. The result can be null as well as empty, and callers have to test for both, as
    // HasAssets does during resolution.
    List<FNX_FontAsset*>* FNX_Settings::GetFallbackFontAssets()
    {
        FNX_Settings* settings = GetSettings();
        return settings != nullptr ? settings->m_fallbackFontAssets.Get() : nullptr;
    }

    // A stored 0 means that no glyph was chosen: 0 gives kDefaultMissingGlyph, while 63 gives 63.
    int32_t FNX_Settings::MissingGlyph()
    {
        const int32_t code = get_missingGlyphCodePoint();
        return code == 0 ? kDefaultMissingGlyph : code;
    }

    // Builds the table on the first read and returns the cached one after that, so changed text
    // assets show up only once LoadLinebreakingRules is called.
    FNX_LineBreakingTable* FNX_Settings::get_lineBreakingRules()
    {
        // A plain accessor: without a settings asset it raises like the other getters.
        FNX_Settings* settings = Instance();
        if (settings->m_linebreakingRules.Get() == nullptr)
            LoadLinebreakingRules();
        return settings->m_linebreakingRules.Get();
    }

    // Does nothing without settings. A repeated call swaps both sets inside the existing table
    // object, so code that holds the table sees the new characters.
    void FNX_Settings::LoadLinebreakingRules()
    {
        FNX_Settings* settings = GetSettings();
        if (settings == nullptr)
            return;
        // Both sets are read before the table is touched: a missing text asset leaves no half-built table.
        FNX_Lookup<char16_t>* leading = CharacterMap(settings->m_leadingCharactersText);
        FNX_Lookup<char16_t>* following = CharacterMap(settings->m_followingCharactersText);
        if (settings->m_linebreakingRules.Get() == nullptr)
            settings->m_linebreakingRules = ostrel::New<FNX_LineBreakingTable>();
        settings->m_linebreakingRules->leadingCharacters = leading;
        settings->m_linebreakingRules->followingCharacters = following;
    }

    // Builds a set of characters: each UTF-16 unit is a key with itself as the value. A null asset
    // raises, while an asset whose text is null gives an empty map.
    FNX_Lookup<char16_t>* FNX_Settings::CharacterMap(LudexEngine::TextAsset* text)
    {
        if (text == nullptr)
            ostrel::ThrowNew("System", "NullReferenceException",
                "Object reference not set to an instance of an object.");
        auto* map = ostrel::New<FNX_Lookup<char16_t>>();
        System::String* units = text->get_text();
        // Repeated units are skipped before Add, so "))!" gives two entries. A character outside
        // the basic plane is two units and is entered as two separate keys.
        for (int32_t i = 0; units != nullptr && i < units->length; ++i)
            if (!map->ContainsKey(units->chars[i]))
                map->Add(units->chars[i], units->chars[i]);
        return map;
    }
}

// clang-format off
#define FONTRIX_STORED(f) OSTREL_FIELD(f, Internal) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)

OSTREL_CLASS(Fontrix::FNX_LineBreakingTable, System::Object)
{
    OSTREL_FIELDS(leadingCharacters, followingCharacters)
    OSTREL_CTOR()
}

// Fields listed through FONTRIX_STORED carry the SerializeField attribute and belong to the stored
// asset. m_linebreakingRules is marked NotSerialized; it can be rebuilt from the two stored text
// assets.
OSTREL_CLASS(Fontrix::FNX_Settings, LudexEngine::ScriptableObject)
{
    FONTRIX_STORED(m_wordWrappingDefault)
    FONTRIX_STORED(m_kerningDefault)
    FONTRIX_STORED(m_extraPaddingDefault)
    FONTRIX_STORED(m_tintSpritesDefault)
    FONTRIX_STORED(m_escapeParsingDefault)
    FONTRIX_STORED(m_raycastTargetDefault)
    FONTRIX_STORED(m_fontFeaturesAtRunTime)
    FONTRIX_STORED(m_missingGlyphCodePoint)
    FONTRIX_STORED(m_missingCharacterWarningsOff)
    FONTRIX_STORED(m_defaultFontAsset)
    FONTRIX_STORED(m_fontAssetResourceFolder)
    FONTRIX_STORED(m_defaultFontSize)
    FONTRIX_STORED(m_autoSizeMinRatio)
    FONTRIX_STORED(m_autoSizeMaxRatio)
    FONTRIX_STORED(m_meshTextContainerSize)
    FONTRIX_STORED(m_uiTextContainerSize)
    FONTRIX_STORED(m_autoSizeContainer)
    FONTRIX_STORED(m_fallbackFontAssets)
    FONTRIX_STORED(m_fallbackUsesMainMaterial)
    FONTRIX_STORED(m_defaultSpriteAsset)
    FONTRIX_STORED(m_spriteAssetResourceFolder)
    FONTRIX_STORED(m_colorGradientResourceFolder)
    FONTRIX_STORED(m_reservedFlag)
    FONTRIX_STORED(m_defaultStyleSheet)
    FONTRIX_STORED(m_leadingCharactersText)
    FONTRIX_STORED(m_followingCharactersText)
    OSTREL_FIELD(m_linebreakingRules, Private | NotSerialized)
    OSTREL_FIELD(s_Instance, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(get_version, get_instance, LoadDefaultSettings, SetInstance, GetSettings, GetFontAsset,
        GetSpriteAsset, GetStyleSheet, GetFallbackFontAssets)
    OSTREL_METHODS(get_wordWrappingDefault, get_kerningDefault, get_extraPaddingDefault, get_tintSpritesDefault,
        get_escapeParsingDefault, get_raycastTargetDefault, get_fontFeaturesAtRunTime, get_missingGlyphCodePoint,
        set_missingGlyphCodePoint, get_missingCharacterWarningsOff, get_defaultFontAsset,
        get_fontAssetResourceFolder, get_defaultFontSize, get_autoSizeMinRatio, get_autoSizeMaxRatio)
    OSTREL_METHODS(get_meshTextContainerSize, get_uiTextContainerSize, get_autoSizeContainer,
        get_fallbackFontAssets, get_fallbackUsesMainMaterial, get_defaultSpriteAsset, get_spriteAssetResourceFolder,
        get_colorGradientResourceFolder, get_reservedFlag, set_reservedFlag, get_defaultStyleSheet,
        get_leadingCharactersText, get_followingCharactersText, get_lineBreakingRules, LoadLinebreakingRules)
}
#undef FONTRIX_STORED
// clang-format on
