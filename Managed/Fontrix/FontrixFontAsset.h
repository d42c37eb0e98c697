// The font asset: face metrics at one sampling size, glyphs placed in atlas pages, characters mapped to
// glyphs, fallbacks and alternative typefaces per weight, and the run-time lookups built from them. Data
// stored in the older layout (no version) is converted once when loaded. FNX_FontAssetUtilities searches
// a character across typefaces and fallbacks.
#pragma once

#include "Managed/Fontrix/FontrixAssets.h"
#include "Managed/Fontrix/FontrixFontFeatures.h"
#include "Managed/LudexEngine.CoreModule/Texture.h"
#include "Managed/LudexEngine.TextRenderingModule/TextRenderingModule.h"

namespace Fontrix
{
    using LudexEngine::TextCore::FaceInfo;
    using LudexEngine::TextCore::Glyph;
    using LudexEngine::TextCore::GlyphRect;
    using TextureArray = ostrel::Array<LudexEngine::Texture2D*>;
    using GlyphRefList = LudexEngine::TextCore::LowLevel::GlyphList;
    using CodePointArray = ostrel::Array<uint32_t>;

    struct FNX_FontAsset;

    struct FNX_Character : FNX_TextElement
    {
        void _ctor() { m_elementType = 1; }
        // glyphIndex from the glyph.
        void _ctor(uint32_t unicode, Glyph* glyph);
        // The glyph stays empty until the lookups resolve it.
        void _ctor(uint32_t unicode, uint32_t glyphIndex);
    };

    struct FNX_FontWeightPair
    {
        Ref<FNX_FontAsset> regularTypeface;
        Ref<FNX_FontAsset> italicTypeface;
    };
    using FontWeightArray = ostrel::Array<FNX_FontWeightPair>;

    // One glyph of the older layout: y is measured from the top of the atlas.
    struct FNX_LegacyGlyph : System::Object
    {
        int32_t id;
        float x, y, width, height, xOffset, yOffset, xAdvance, scale;
        void _ctor() {}
    };

    // The face information of the older layout, in stored order.
    struct FNX_LegacyFaceInfo : System::Object
    {
        Ref<System::String> name;
        float pointSize, scale;
        int32_t characterCount;
        float lineHeight, baseline, ascender, capHeight, descender, centerLine, superscriptOffset, subscriptOffset,
            subSize, underline, underlineThickness, strikethrough, strikethroughThickness, tabWidth, padding,
            atlasWidth, atlasHeight;
        void _ctor() {}
    };

    // What the authoring tools kept with the asset; the conversion reads the render-mode code and the
    // source font's identifier.
    struct FNX_FontAssetCreationSettings
    {
        Ref<System::String> sourceFontFileId;
        int32_t pointSize;
        int32_t padding;
        int32_t atlasWidth;
        int32_t atlasHeight;
        int32_t renderMode;
    };

    struct FNX_FontAsset : FNX_Asset
    {
        static constexpr int32_t kWeightCount = 10;

        Ref<System::String> m_version;
        Ref<System::String> m_sourceFontFileId;
        Ref<LudexEngine::TextRenderingModule::Font> m_sourceFontFile;
        int32_t m_atlasPopulationMode;
        FaceInfo m_faceInfo;
        Ref<List<Glyph*>> m_glyphTable;
        Ref<List<FNX_Character*>> m_characterTable;
        Ref<TextureArray> m_atlasTextures;
        int32_t m_atlasTextureIndex;
        Ref<List<GlyphRect>> m_usedGlyphRects;
        Ref<List<GlyphRect>> m_freeGlyphRects;
        int32_t m_atlasWidth;
        int32_t m_atlasHeight;
        int32_t m_atlasPadding;
        int32_t m_atlasRenderMode;
        Ref<FNX_FontFeatureTable> m_fontFeatureTable;
        Ref<List<FNX_FontAsset*>> m_fallbackFontAssetTable;
        FNX_FontAssetCreationSettings m_creationSettings;
        Ref<FontWeightArray> m_fontWeightTable;
        float m_regularStyleWeight;
        float m_regularSpacingOffset;
        float m_boldStyleWeight;
        float m_boldSpacing;
        uint8_t m_italicSlant;
        uint8_t m_tabMultiple;

        // The older layout.
        Ref<FNX_LegacyFaceInfo> m_fontInfo;
        Ref<LudexEngine::Texture2D> atlas;
        Ref<List<FNX_LegacyGlyph*>> m_glyphInfoList;
        Ref<FNX_KerningTable> m_kerningTable;
        Ref<List<FNX_FontAsset*>> fallbackFontAssets;
        Ref<FontWeightArray> fontWeights;

        // Run-time state, never stored.
        Ref<FNX_Lookup<Glyph*>> m_glyphLookupDictionary;
        Ref<FNX_Lookup<FNX_Character*>> m_characterLookupDictionary;
        Ref<List<uint32_t>> m_glyphIndexList;
        Ref<LudexEngine::Texture2D> m_atlasTexture;
        bool m_isFontAssetLookupTablesDirty;
        // The dynamic atlas's waiting lists.
        Ref<List<FNX_Character*>> m_charactersToAdd;
        Ref<GlyphRefList> m_glyphsToPack;
        Ref<GlyphRefList> m_glyphsPacked;
        Ref<GlyphRefList> m_glyphsToRender;

        static inline Ref<ostrel::Array<uint32_t>> s_glyphIndexArray;
        static inline Ref<List<uint32_t>> s_missingUnicodesFromFontFile;

        // A dynamic asset of the font: sampling size 90, padding 9, render mode 4165, a 1024 x 1024 atlas.
        static FNX_FontAsset* CreateFontAsset(LudexEngine::TextRenderingModule::Font* font);
        // The atlas page starts at 0 x 0 and takes its size at the first glyph added.
        static FNX_FontAsset* CreateFontAsset(LudexEngine::TextRenderingModule::Font* font, int32_t samplingPointSize,
            int32_t atlasPadding, int32_t renderMode, int32_t atlasWidth, int32_t atlasHeight,
            int32_t atlasPopulationMode);

        // A material for the atlas page on the package's distance-field shader (the bitmap one for render
        // modes with bit 0x10), with the atlas size and, for distance fields, the gradient scale (padding + 1)
        // and the style weights.
        LudexEngine::Material* CreateAtlasMaterial(LudexEngine::Texture2D* page);

        void _ctor();
        // On load: data of the older layout is converted when the material is set.
        void Awake();

        System::String* get_version() { return m_version; }
        void set_version(System::String* value) { m_version = value; }
        LudexEngine::TextRenderingModule::Font* get_sourceFontFile() { return m_sourceFontFile; }
        void set_sourceFontFile(LudexEngine::TextRenderingModule::Font* value) { m_sourceFontFile = value; }
        int32_t get_atlasPopulationMode() { return m_atlasPopulationMode; }
        void set_atlasPopulationMode(int32_t value) { m_atlasPopulationMode = value; }
        FaceInfo get_faceInfo() { return m_faceInfo; }
        void set_faceInfo(FaceInfo value) { m_faceInfo = value; }
        List<Glyph*>* get_glyphTable() { return m_glyphTable; }
        void set_glyphTable(List<Glyph*>* value) { m_glyphTable = value; }
        List<FNX_Character*>* get_characterTable() { return m_characterTable; }
        void set_characterTable(List<FNX_Character*>* value) { m_characterTable = value; }
        TextureArray* get_atlasTextures() { return m_atlasTextures; }
        void set_atlasTextures(TextureArray* value) { m_atlasTextures = value; }
        List<GlyphRect>* get_usedGlyphRects() { return m_usedGlyphRects; }
        void set_usedGlyphRects(List<GlyphRect>* value) { m_usedGlyphRects = value; }
        List<GlyphRect>* get_freeGlyphRects() { return m_freeGlyphRects; }
        void set_freeGlyphRects(List<GlyphRect>* value) { m_freeGlyphRects = value; }
        int32_t get_atlasWidth() { return m_atlasWidth; }
        void set_atlasWidth(int32_t value) { m_atlasWidth = value; }
        int32_t get_atlasHeight() { return m_atlasHeight; }
        void set_atlasHeight(int32_t value) { m_atlasHeight = value; }
        int32_t get_atlasPadding() { return m_atlasPadding; }
        void set_atlasPadding(int32_t value) { m_atlasPadding = value; }
        int32_t get_atlasRenderMode() { return m_atlasRenderMode; }
        void set_atlasRenderMode(int32_t value) { m_atlasRenderMode = value; }
        FNX_FontFeatureTable* get_fontFeatureTable() { return m_fontFeatureTable; }
        void set_fontFeatureTable(FNX_FontFeatureTable* value) { m_fontFeatureTable = value; }
        List<FNX_FontAsset*>* get_fallbackFontAssetTable() { return m_fallbackFontAssetTable; }
        void set_fallbackFontAssetTable(List<FNX_FontAsset*>* value) { m_fallbackFontAssetTable = value; }
        FNX_FontAssetCreationSettings get_creationSettings() { return m_creationSettings; }
        void set_creationSettings(FNX_FontAssetCreationSettings value) { m_creationSettings = value; }
        FontWeightArray* get_fontWeightTable() { return m_fontWeightTable; }
        void set_fontWeightTable(FontWeightArray* value) { m_fontWeightTable = value; }
        FNX_LegacyFaceInfo* get_fontInfo() { return m_fontInfo; }

        // The lookups, built by LoadDefinition when missing (still null when it cannot build them).
        FNX_Lookup<Glyph*>* get_glyphLookupTable();
        FNX_Lookup<FNX_Character*>* get_characterLookupTable();
        // The cached first atlas page; an empty page array raises IndexOutOfRangeException.
        LudexEngine::Texture2D* get_atlasTexture();

        void LoadDefinition();
        // Data of the older layout has no version.
        static bool IsEmptyVersion(System::String* version) { return version == nullptr || version->length == 0; }
        void UpgradeLegacyData();
        void UpgradeKerningTable();
        void UpdateGlyphAdjustmentRecords();
        void SortGlyphTable();
        void SortCharacterTable();
        void SortGlyphAndCharacterTables();

        bool HasCharacter(int32_t character);
        bool HasCharacter(char16_t character) { return HasCharacter(int32_t(character)); }
        bool HasCharacter(int32_t character, bool searchFallbacks);
        bool HasCharacters(System::String* text);
        bool HasCharacters(System::String* text, List<char16_t>** missingCharacters);
        static System::String* GetCharacters(FNX_FontAsset* fontAsset);
        static ostrel::Array<int32_t>* GetCharactersArray(FNX_FontAsset* fontAsset);

        // The dynamic atlas: a missing glyph is rasterised from the source font into the single atlas page.
        bool TryAddCharacterInternal(uint32_t unicode, FNX_Character** character);
        // All new glyphs in one engine call; `missing` gets what could not be added (none when all were).
        bool TryAddCharacters(CodePointArray* unicodes, CodePointArray** missingUnicodes);
        bool TryAddCharacters(CodePointArray* unicodes);
        bool TryAddCharacters(System::String* characters, System::String** missingCharacters);
        bool TryAddCharacters(System::String* characters);
        // With whatever face the engine has loaded.
        bool TryAddCharacter(uint32_t unicode);
        FNX_Character* AddCharacterWithGlyph(uint32_t unicode, Glyph* glyph);
        void RenderPendingGlyphs();
        uint32_t GetGlyphIndex(uint32_t unicode);
        // Empties the tables and the page (to 0 x 0 when asked), keeping only the first page.
        void ClearFontAssetData(bool setAtlasSizeToZero);
        void ClearFontAssetData() { ClearFontAssetData(false); }
        // The character of the code point: from the lookup, or added when the asset is dynamic.
        FNX_Character* FindOrAddCharacter(uint32_t unicode);

    private:
        void BuildLookupTables();
        void AddSynthesizedCharacters();
        void AddSynthesizedCharacter(uint32_t unicode, float advance, float width);
        void UpgradeFaceInfo();
        void UpgradeGlyphs();
        bool HasCharacterInFallbacks(uint32_t unicode);
        int32_t PackingMargin() const;
        bool LoadSourceFace();
        bool PrepareAtlasPage(bool checkReadable);
        void AddCharacterToTables(FNX_Character* character);
        void AddGlyphToTables(Glyph* glyph);
        template<typename Missing>
        bool TryAddCharactersBatch(int32_t count, uint32_t (*unitAt)(void*, int32_t), void* input, Missing missing);
        void ClearAtlasPages(bool setAtlasSizeToZero);
    };

    struct FNX_FontAssetUtilities : System::Object
    {
        static inline Ref<List<int32_t>> s_searchedFontAssets;

        static FNX_Character* GetCharacterFromFontAsset(uint32_t unicode, FNX_FontAsset* sourceFontAsset,
            bool includeFallbacks, int32_t fontStyle, int32_t fontWeight, bool* isAlternativeTypeface,
            FNX_FontAsset** fontAsset);
        static FNX_Character* GetCharacterFromFontAssets(uint32_t unicode, List<FNX_FontAsset*>* fontAssets,
            bool includeFallbacks, int32_t fontStyle, int32_t fontWeight, bool* isAlternativeTypeface,
            FNX_FontAsset** fontAsset);

    private:
        static FNX_Character* GetCharacterFromFontAsset_Internal(uint32_t unicode, FNX_FontAsset* sourceFontAsset,
            bool includeFallbacks, int32_t fontStyle, int32_t fontWeight, bool* isAlternativeTypeface,
            FNX_FontAsset** fontAsset);
    };
}
