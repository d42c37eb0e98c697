// "Fontrix.dll", namespace Fontrix: the asset base and the small assets the text components read: colour
// gradients, character records, sprite assets, styles with their sheet. The font asset is in
// FontrixFontAsset.h.
#pragma once

#include <algorithm>
#include <vector>

#include "Managed/Fontrix/FontrixLookup.h"
#include "Managed/LudexEngine.CoreModule/Color.h"
#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Material.h"
#include "Managed/LudexEngine.CoreModule/Sprite.h"
#include "Managed/LudexEngine.TextCoreModule/TextCoreModule.h"

namespace Fontrix
{
    using ostrel::Ref;
    template<typename T>
    using List = System::Collections::Generic::List<T>;

    struct FNX_TextUtilities : System::Object
    {
        // h = h * 33 xor unit over the UTF-16 units, 32-bit wrap-around; 0 for null.
        static int32_t HashString(System::String* s);
        // Folding used by tag matching: lower-case ASCII letters become upper case.
        static char16_t FoldCharacter(char16_t c);
    };

    // The same hash as FNX_TextUtilities, through the singleton the tag parser holds.
    struct FNX_ParsingUtilities : System::Object
    {
        static inline Ref<FNX_ParsingUtilities> s_Instance;

        static void _cctor() { s_Instance = ostrel::New<FNX_ParsingUtilities>(); }
        void _ctor() {}
        static FNX_ParsingUtilities* get_Instance()
        {
            ostrel::ClassInit<FNX_ParsingUtilities>();
            return s_Instance.Get();
        }
        int32_t HashString(System::String* s) { return FNX_TextUtilities::HashString(s); }
    };

    inline bool FNX_Color32Equal(LudexEngine::Color32 a, LudexEngine::Color32 b)
    {
        return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
    }
    // Each channel a / 255 x b / 255 x 255 in single precision, truncated.
    LudexEngine::Color32 FNX_Color32Multiply(LudexEngine::Color32 a, LudexEngine::Color32 b);

    // Base of the font and sprite assets.
    struct FNX_Asset : LudexEngine::ScriptableObject
    {
        int32_t m_hashCode;
        Ref<LudexEngine::Material> m_material;
        int32_t m_materialHashCode;
    };

    // The four corner colours of a text's vertex gradient.
    struct FNX_VertexGradient
    {
        LudexEngine::Color topLeft, topRight, bottomLeft, bottomRight;
    };

    // A stored gradient preset of four corner colours.
    struct FNX_ColorGradient : LudexEngine::ScriptableObject
    {
        static constexpr LudexEngine::Color k_DefaultColor{1.0f, 1.0f, 1.0f, 1.0f};

        int32_t m_colorMode;
        LudexEngine::Color m_topLeft, m_topRight, m_bottomLeft, m_bottomRight;

        void _ctor() { _ctor(k_DefaultColor); }
        void _ctor(LudexEngine::Color color) { _ctor(color, color, color, color); }
        void _ctor(LudexEngine::Color topLeft, LudexEngine::Color topRight, LudexEngine::Color bottomLeft,
            LudexEngine::Color bottomRight)
        {
            ScriptableObject::_ctor();
            m_colorMode = 3;
            m_topLeft = topLeft;
            m_topRight = topRight;
            m_bottomLeft = bottomLeft;
            m_bottomRight = bottomRight;
        }
    };

    // Base of every character record: a font character (type 1) or a sprite (type 2).
    struct FNX_TextElement : System::Object
    {
        int32_t m_elementType;
        uint32_t m_unicode;
        Ref<LudexEngine::TextCore::Glyph> m_glyph;
        uint32_t m_glyphIndex;
        float m_scale;

        void _ctor() {}
        int32_t get_elementType() { return m_elementType; }
        uint32_t get_unicode() { return m_unicode; }
        void set_unicode(uint32_t value) { m_unicode = value; }
        LudexEngine::TextCore::Glyph* get_glyph() { return m_glyph; }
        void set_glyph(LudexEngine::TextCore::Glyph* value) { m_glyph = value; }
        uint32_t get_glyphIndex() { return m_glyphIndex; }
        void set_glyphIndex(uint32_t value) { m_glyphIndex = value; }
        float get_scale() { return m_scale; }
        void set_scale(float value) { m_scale = value; }
    };

    // A new list of the items ordered by key, equal keys keeping their order.
    template<typename T, typename Key>
    List<T>* FNX_SortedCopy(List<T>* items, Key key)
    {
        std::vector<T> sorted;
        sorted.reserve(size_t(items->get_Count()));
        for (int32_t i = 0; i < items->get_Count(); ++i)
            sorted.push_back(items->get_Item(i));
        std::stable_sort(sorted.begin(), sorted.end(), [&](T a, T b) { return key(a) < key(b); });
        auto* out = ostrel::New<List<T>>();
        out->set_Capacity(int32_t(sorted.size()));
        for (T item : sorted)
            out->Add(item);
        return out;
    }

    // A glyph cut from a sprite sheet, with the engine sprite it came from (may be none).
    struct FNX_SpriteGlyph : LudexEngine::TextCore::Glyph
    {
        Ref<LudexEngine::Sprite> sprite;

        void _ctor() { Glyph::_ctor(); }
        void _ctor(uint32_t index, LudexEngine::TextCore::GlyphMetrics metrics, LudexEngine::TextCore::GlyphRect rect,
            float scale, int32_t atlasIndex, LudexEngine::Sprite* sourceSprite)
        {
            Glyph::_ctor(index, metrics, rect, scale, atlasIndex);
            sprite = sourceSprite;
        }
    };

    // An inline image of a sprite asset: element type 2 with a name and its hash.
    struct FNX_SpriteCharacter : FNX_TextElement
    {
        Ref<System::String> m_name;
        int32_t m_hashCode;

        void _ctor() { m_elementType = 2; }
        // glyphIndex from the glyph, scale 1.
        void _ctor(uint32_t unicode, FNX_SpriteGlyph* glyph);
        System::String* get_name() { return m_name; }
        // A different name also sets the hash.
        void set_name(System::String* value);
        int32_t get_hashCode() { return m_hashCode; }
    };

    // One sprite of the older layout.
    struct FNX_LegacySprite : System::Object
    {
        int32_t id;
        float x, y, width, height, xOffset, yOffset, xAdvance, scale;
        Ref<System::String> name;
        int32_t hashCode;
        int32_t unicode;
        LudexEngine::Vector2 pivot;
        Ref<LudexEngine::Sprite> sprite;
        void _ctor() {}
    };

    // Images cut from one sprite sheet, found by index, name hash or code point, with fallback sprite assets.
    struct FNX_SpriteAsset : FNX_Asset
    {
        static constexpr const char* kSpriteShaderName = "Fontrix/Sprite";
        static inline Ref<List<int32_t>> k_searchedSpriteAssets;

        Ref<System::String> m_version;
        Ref<LudexEngine::Texture> m_spriteSheet;
        Ref<List<FNX_SpriteCharacter*>> m_spriteCharacterTable;
        Ref<List<FNX_SpriteGlyph*>> m_spriteGlyphTable;
        Ref<List<FNX_LegacySprite*>> spriteInfoList;
        Ref<List<FNX_SpriteAsset*>> m_fallbackSpriteAssets;

        // Run-time state, never stored.
        Ref<FNX_Lookup<int32_t>> m_UnicodeLookup;
        Ref<FNX_Lookup<int32_t>> m_NameLookup;
        Ref<FNX_Lookup<int32_t>> m_GlyphIndexLookup;
        bool m_isSpriteAssetLookupTablesDirty;

        void _ctor();
        // On load: data of the older layout is converted when the material is set.
        void Awake();

        System::String* get_version() { return m_version; }
        void set_version(System::String* value) { m_version = value; }
        // Builds the lookups first when they are missing.
        List<FNX_SpriteCharacter*>* get_spriteCharacterTable();
        void set_spriteCharacterTable(List<FNX_SpriteCharacter*>* value) { m_spriteCharacterTable = value; }
        List<FNX_SpriteGlyph*>* get_spriteGlyphTable() { return m_spriteGlyphTable; }
        void set_spriteGlyphTable(List<FNX_SpriteGlyph*>* value) { m_spriteGlyphTable = value; }

        void UpdateLookupTables();
        // -1 when absent.
        int32_t GetSpriteIndexFromHashcode(int32_t hashCode);
        int32_t GetSpriteIndexFromUnicode(uint32_t unicode);
        int32_t GetSpriteIndexFromName(System::String* name);
        // The asset holding the sprite, searching fallbacks (each asset once) and then the default sprite asset
        // of the settings; none and -1 when nothing has it.
        static FNX_SpriteAsset* SearchForSpriteByUnicode(FNX_SpriteAsset* spriteAsset, uint32_t unicode,
            bool includeFallbacks, int32_t* spriteIndex);
        static FNX_SpriteAsset* SearchForSpriteByHashCode(FNX_SpriteAsset* spriteAsset, int32_t hashCode,
            bool includeFallbacks, int32_t* spriteIndex);
        void SortGlyphTable();
        void SortCharacterTable();
        void SortGlyphAndCharacterTables();
        // A new hidden material on the sprite shader showing the sheet.
        LudexEngine::Material* GetDefaultSpriteMaterial();
        void UpgradeSpriteAsset();
    };

    // A named pair of markup fragments that a style tag expands into.
    struct FNX_Style : System::Object
    {
        Ref<System::String> m_name;
        int32_t m_hashCode;
        Ref<System::String> m_openingDefinition;
        Ref<System::String> m_closingDefinition;
        Ref<ostrel::Array<int32_t>> m_openingTagArray;
        Ref<ostrel::Array<int32_t>> m_closingTagArray;

        void _ctor() {}
        int32_t get_hashCode() { return m_hashCode; }
        ostrel::Array<int32_t>* get_openingTagArray() { return m_openingTagArray; }
        ostrel::Array<int32_t>* get_closingTagArray() { return m_closingTagArray; }
        // Hash from the name; the tag arrays from the definitions (a missing one raises).
        void RefreshStyle();
    };

    struct FNX_StyleSheet : LudexEngine::ScriptableObject
    {
        static constexpr const char* kResourcePath = "Style Sheets/Default Style Sheet";

        static inline Ref<FNX_StyleSheet> s_instance;
        Ref<List<FNX_Style*>> m_styleList;
        // Run time: the style of each hash, the first of the list winning.
        Ref<FNX_Lookup<FNX_Style*>> m_styleLookup;

        void _ctor();
        // The active sheet: the settings' default one, else the package's sheet in the resources, built on first
        // request; none while neither exists (asked again next time).
        static FNX_StyleSheet* get_instance();
        static FNX_StyleSheet* LoadDefaultStyleSheet() { return get_instance(); }
        // Installs a sheet as the active one (none forgets it).
        static void SetInstance(FNX_StyleSheet* sheet);
        // None without an active sheet or such a style.
        static FNX_Style* GetStyle(int32_t hashCode);
        // Moves a style to a new hash; a new hash already present raises the duplicate-key error.
        void UpdateStyleDictionaryKey(int32_t oldHashCode, int32_t newHashCode);
        // Forgets the active sheet and takes it again from the settings or resources.
        static void RefreshStyles();
        // Refreshes every style; the first style of a hash wins.
        void BuildLookup();
    };
}
