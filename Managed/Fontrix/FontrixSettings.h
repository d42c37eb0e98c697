// The package's settings asset: the defaults of new text components, the default and fallback font
// assets, sprite asset and style sheet, the resource folders the tags search, the missing-glyph
// character and the two character sets of the line-breaking rules. Loaded from the resources by a fixed
// path the first time a setting is read (SetInstance installs one directly).
#pragma once

#include "Managed/Fontrix/FontrixAssets.h"
#include "Managed/Fontrix/FontrixLookup.h"
#include "Managed/LudexEngine.CoreModule/TextAsset.h"

namespace Fontrix
{
    struct FNX_FontAsset;

    // The characters a line may not start with (leading) or end with (following); each maps to itself.
    struct FNX_LineBreakingTable : System::Object
    {
        Ref<FNX_Lookup<char16_t>> leadingCharacters;
        Ref<FNX_Lookup<char16_t>> followingCharacters;

        void _ctor() {}
    };

    struct FNX_Settings : LudexEngine::ScriptableObject
    {
        // The resources path of the settings asset.
        static constexpr const char* kResourcePath = "Fontrix Settings";
        // Shown for characters found nowhere when the asset's code point is 0.
        static constexpr int32_t kDefaultMissingGlyph = 9633;

        static inline Ref<FNX_Settings> s_Instance;

        bool m_wordWrappingDefault;
        bool m_kerningDefault;
        bool m_extraPaddingDefault;
        bool m_tintSpritesDefault;
        bool m_escapeParsingDefault;
        bool m_raycastTargetDefault;
        bool m_fontFeaturesAtRunTime;
        int32_t m_missingGlyphCodePoint;
        bool m_missingCharacterWarningsOff;
        Ref<FNX_FontAsset> m_defaultFontAsset;
        Ref<System::String> m_fontAssetResourceFolder;
        float m_defaultFontSize;
        float m_autoSizeMinRatio, m_autoSizeMaxRatio;
        LudexEngine::Vector2 m_meshTextContainerSize;
        LudexEngine::Vector2 m_uiTextContainerSize;
        bool m_autoSizeContainer;
        Ref<List<FNX_FontAsset*>> m_fallbackFontAssets;
        bool m_fallbackUsesMainMaterial;
        Ref<FNX_SpriteAsset> m_defaultSpriteAsset;
        Ref<System::String> m_spriteAssetResourceFolder;
        Ref<System::String> m_colorGradientResourceFolder;
        // Stored and offered to callers; the package itself does not read it.
        bool m_reservedFlag;
        Ref<FNX_StyleSheet> m_defaultStyleSheet;
        Ref<LudexEngine::TextAsset> m_leadingCharactersText;
        Ref<LudexEngine::TextAsset> m_followingCharactersText;

        // Run-time state.
        Ref<FNX_LineBreakingTable> m_linebreakingRules;

        void _ctor();
        static System::String* get_version();

        // The held instance, loaded from the resources while none is held (a failed load is retried).
        static FNX_Settings* get_instance();
        // Loads the instance when none is held and keeps it only when found.
        static FNX_Settings* LoadDefaultSettings();
        static void SetInstance(FNX_Settings* settings) { s_Instance = settings; }
        // Null-safe: none without a settings asset.
        static FNX_Settings* GetSettings() { return LoadDefaultSettings(); }
        static FNX_FontAsset* GetFontAsset();
        static FNX_SpriteAsset* GetSpriteAsset();
        static FNX_StyleSheet* GetStyleSheet();
        // Null without a settings asset.
        static List<FNX_FontAsset*>* GetFallbackFontAssets();

        // Read through the instance: without a settings asset they raise NullReferenceException.
        static bool get_wordWrappingDefault() { return Instance()->m_wordWrappingDefault; }
        static bool get_kerningDefault() { return Instance()->m_kerningDefault; }
        static bool get_extraPaddingDefault() { return Instance()->m_extraPaddingDefault; }
        static bool get_tintSpritesDefault() { return Instance()->m_tintSpritesDefault; }
        static bool get_escapeParsingDefault() { return Instance()->m_escapeParsingDefault; }
        static bool get_raycastTargetDefault() { return Instance()->m_raycastTargetDefault; }
        static bool get_fontFeaturesAtRunTime() { return Instance()->m_fontFeaturesAtRunTime; }
        static int32_t get_missingGlyphCodePoint() { return Instance()->m_missingGlyphCodePoint; }
        static void set_missingGlyphCodePoint(int32_t value) { Instance()->m_missingGlyphCodePoint = value; }
        static bool get_missingCharacterWarningsOff() { return Instance()->m_missingCharacterWarningsOff; }
        static FNX_FontAsset* get_defaultFontAsset() { return Instance()->m_defaultFontAsset; }
        static System::String* get_fontAssetResourceFolder() { return Instance()->m_fontAssetResourceFolder; }
        static float get_defaultFontSize() { return Instance()->m_defaultFontSize; }
        static float get_autoSizeMinRatio() { return Instance()->m_autoSizeMinRatio; }
        static float get_autoSizeMaxRatio() { return Instance()->m_autoSizeMaxRatio; }
        static LudexEngine::Vector2 get_meshTextContainerSize() { return Instance()->m_meshTextContainerSize; }
        static LudexEngine::Vector2 get_uiTextContainerSize() { return Instance()->m_uiTextContainerSize; }
        static bool get_autoSizeContainer() { return Instance()->m_autoSizeContainer; }
        static List<FNX_FontAsset*>* get_fallbackFontAssets() { return Instance()->m_fallbackFontAssets; }
        static bool get_fallbackUsesMainMaterial() { return Instance()->m_fallbackUsesMainMaterial; }
        static FNX_SpriteAsset* get_defaultSpriteAsset() { return Instance()->m_defaultSpriteAsset; }
        static System::String* get_spriteAssetResourceFolder() { return Instance()->m_spriteAssetResourceFolder; }
        static System::String* get_colorGradientResourceFolder() { return Instance()->m_colorGradientResourceFolder; }
        static bool get_reservedFlag() { return Instance()->m_reservedFlag; }
        static void set_reservedFlag(bool value) { Instance()->m_reservedFlag = value; }
        static FNX_StyleSheet* get_defaultStyleSheet() { return Instance()->m_defaultStyleSheet; }
        static LudexEngine::TextAsset* get_leadingCharactersText() { return Instance()->m_leadingCharactersText; }
        static LudexEngine::TextAsset* get_followingCharactersText() { return Instance()->m_followingCharactersText; }
        // The code point looked up for characters found nowhere: U+25A1 when the asset says 0.
        static int32_t MissingGlyph();

        // Built on first use; raises NullReferenceException without a settings asset.
        static FNX_LineBreakingTable* get_lineBreakingRules();
        static void LoadLinebreakingRules();

    private:
        static FNX_Settings* Instance();
        // Each distinct unit of the asset's text maps to itself; a missing asset raises.
        static FNX_Lookup<char16_t>* CharacterMap(LudexEngine::TextAsset* text);
    };
}
