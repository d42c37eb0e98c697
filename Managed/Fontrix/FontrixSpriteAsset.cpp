// Sprite assets: the sprite characters and glyphs of one sheet, their three lookups, the searches through
// fallback sprite assets, and the conversion of the older layout.
#include "Managed/Fontrix/FontrixAssets.h"
#include "Managed/Fontrix/FontrixSettings.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"

namespace Fontrix
{
    using LudexEngine::TextCore::GlyphMetrics;
    using LudexEngine::TextCore::GlyphRect;

    namespace
    {
        // Asks the engine whether the object exists instead of comparing the pointer, as a
        // destroyed object can still have a non-null reference.
        bool SpriteAssetExists(LudexEngine::Object* object)
        {
            return LudexEngine::Object::op_Implicit(object);
        }

        // An empty version marks an asset still in the older layout; Awake and UpdateLookupTables
        // use this, together with the presence of a material, to decide on the conversion.
        bool IsEmptyVersion(System::String* version)
        {
            return version == nullptr || version->length == 0;
        }

        // Float to int toward zero, saturating; NaN is 0.
        int32_t TruncateToInt(float value)
        {
            // NaN is the one value that differs from itself. It and the out-of-range values must
            // be caught before the cast, which C++ leaves undefined for them.
            if (!(value == value))
                return 0;
            // The constant rounds to 2147483648 as a float; the next float below it is 2147483520,
            // which still fits the cast.
            if (value >= 2147483647.0f)
                return 2147483647;
            if (value <= -2147483648.0f)
                return int32_t(-2147483647 - 1);
            return int32_t(value);
        }

        // Keeps an existing lookup object and empties it, so references to it stay valid across a
        // rebuild.
        template<typename T>
        void ClearOrCreateLookup(Ref<FNX_Lookup<T>>& lookup)
        {
            if (lookup.Get() == nullptr)
                lookup = ostrel::New<FNX_Lookup<T>>();
            else
                lookup->Clear();
        }

        bool Visited(List<int32_t>* visited, int32_t id)
        {
            for (int32_t i = 0; i < visited->get_Count(); ++i)
                if (visited->get_Item(i) == id)
                    return true;
            return false;
        }

        // `find` answers the asset's own index of the sprite, or -1.
        template<typename Find>
        FNX_SpriteAsset* SearchAsset(FNX_SpriteAsset* asset, bool includeFallbacks, int32_t* index, Find find);

        // Searches depth first: if A lists B and C, and B lists D, the order after A is B, D, C.
        // Returns the asset that holds the sprite, with *index being the position in that asset's
        // table.
        template<typename Find>
        FNX_SpriteAsset* SearchList(List<FNX_SpriteAsset*>* assets, bool includeFallbacks, int32_t* index, Find find)
        {
            // One static list shared by the whole recursion. Search must have created and reset it
            // before this runs.
            List<int32_t>* visited = FNX_SpriteAsset::k_searchedSpriteAssets;
            for (int32_t i = 0; i < assets->get_Count(); ++i)
            {
                FNX_SpriteAsset* candidate = assets->get_Item(i);
                if (!SpriteAssetExists(candidate) || Visited(visited, candidate->GetInstanceID()))
                    continue;
                // Marked before its own fallbacks are entered, so a cycle such as A to B to A ends
                // and an asset reachable by two paths is searched once.
                visited->Add(candidate->GetInstanceID());
                if (FNX_SpriteAsset* found = SearchAsset(candidate, includeFallbacks, index, find))
                    return found;
            }
            *index = -1;
            return nullptr;
        }

        // Does no visited check of its own; SearchList does that before calling here.
        template<typename Find>
        FNX_SpriteAsset* SearchAsset(FNX_SpriteAsset* asset, bool includeFallbacks, int32_t* index, Find find)
        {
            *index = find(asset);
            if (*index != -1)
                return asset;
            if (includeFallbacks && asset->m_fallbackSpriteAssets.Get() != nullptr &&
                asset->m_fallbackSpriteAssets->get_Count() > 0)
                return SearchList(asset->m_fallbackSpriteAssets.Get(), includeFallbacks, index, find);
            *index = -1;
            return nullptr;
        }

        // Entry point of a search. The asset itself is asked first, so a direct hit does not touch
        // the visited list. On a miss the result is null and *index is -1.
        template<typename Find>
        FNX_SpriteAsset* Search(FNX_SpriteAsset* asset, bool includeFallbacks, int32_t* index, Find find)
        {
            *index = -1;
            if (!SpriteAssetExists(asset))
                return nullptr;
            *index = find(asset);
            if (*index != -1)
                return asset;
            if (FNX_SpriteAsset::k_searchedSpriteAssets.Get() == nullptr)
                FNX_SpriteAsset::k_searchedSpriteAssets = ostrel::New<List<int32_t>>();
            // Ids of the previous search are still in the list and would make this one skip
            // assets. Because the list is shared, one search must finish before the next begins.
            FNX_SpriteAsset::k_searchedSpriteAssets->Clear();
            FNX_SpriteAsset::k_searchedSpriteAssets->Add(asset->GetInstanceID());
            if (includeFallbacks)
            {
                // The asset's own fallbacks take the place of the default sprite asset: when the
                // list has entries, the default from the settings is not tried after it, unless it
                // is reachable through that list.
                if (asset->m_fallbackSpriteAssets.Get() != nullptr && asset->m_fallbackSpriteAssets->get_Count() > 0)
                    return SearchList(asset->m_fallbackSpriteAssets.Get(), includeFallbacks, index, find);
                FNX_SpriteAsset* fallback = FNX_Settings::GetSpriteAsset();
                if (SpriteAssetExists(fallback))
                    return SearchAsset(fallback, includeFallbacks, index, find);
            }
            *index = -1;
            return nullptr;
        }
    }

    void FNX_SpriteCharacter::_ctor(uint32_t unicode, FNX_SpriteGlyph* glyph)
    {
        m_elementType = 2;
        m_unicode = unicode;
        m_glyph = glyph;
        // The index is kept beside the pointer so that UpdateLookupTables can find the glyph
        // again; without a glyph it is 0.
        m_glyphIndex = glyph != nullptr ? glyph->index : 0u;
        m_scale = 1.0f;
    }

    // Keeps the hash in step with the name. An asset's name lookup is keyed by the old hash until
    // its UpdateLookupTables runs, so rename first and rebuild afterwards.
    void FNX_SpriteCharacter::set_name(System::String* value)
    {
        if (System::String::op_Equality(value, m_name.Get()))
            return;
        m_name = value;
        m_hashCode = FNX_TextUtilities::HashString(value);
    }

    // The lookups are not created here: a null lookup is what tells the getters to build them on
    // first use.
    void FNX_SpriteAsset::_ctor()
    {
        ScriptableObject::_ctor();
        m_spriteCharacterTable = ostrel::New<List<FNX_SpriteCharacter*>>();
        m_spriteGlyphTable = ostrel::New<List<FNX_SpriteGlyph*>>();
    }

    void FNX_SpriteAsset::Awake()
    {
        if (SpriteAssetExists(m_material) && IsEmptyVersion(m_version))
            UpgradeSpriteAsset();
    }

    // The glyph lookup stands for all three, as UpdateLookupTables fills them together. Reading
    // the table can therefore start the conversion of an older asset.
    List<FNX_SpriteCharacter*>* FNX_SpriteAsset::get_spriteCharacterTable()
    {
        if (m_GlyphIndexLookup.Get() == nullptr)
            UpdateLookupTables();
        return m_spriteCharacterTable;
    }

    // Rebuilds the three lookups from the two tables; call it after changing either table. The
    // lookups hold table positions, and for duplicate keys the first entry wins.
    void FNX_SpriteAsset::UpdateLookupTables()
    {
        if (SpriteAssetExists(m_material) && IsEmptyVersion(m_version))
        {
            // The conversion calls this method again once the version is set, and that second call
            // does the building, so nothing is left to do here.
            UpgradeSpriteAsset();
            return;
        }
        if (m_spriteGlyphTable.Get() == nullptr)
            m_spriteGlyphTable = ostrel::New<List<FNX_SpriteGlyph*>>();
        if (m_spriteCharacterTable.Get() == nullptr)
            m_spriteCharacterTable = ostrel::New<List<FNX_SpriteCharacter*>>();

        // Glyphs come first because the character loop below resolves its glyphs through this
        // lookup. A glyph with index 7 at position 2 is stored as 7 to 2.
        ClearOrCreateLookup(m_GlyphIndexLookup);
        for (int32_t i = 0; i < m_spriteGlyphTable->get_Count(); ++i)
        {
            FNX_SpriteGlyph* glyph = m_spriteGlyphTable->get_Item(i);
            if (glyph != nullptr && !m_GlyphIndexLookup->ContainsKey(glyph->index))
                m_GlyphIndexLookup->Add(glyph->index, i);
        }

        ClearOrCreateLookup(m_NameLookup);
        ClearOrCreateLookup(m_UnicodeLookup);
        for (int32_t i = 0; i < m_spriteCharacterTable->get_Count(); ++i)
        {
            FNX_SpriteCharacter* character = m_spriteCharacterTable->get_Item(i);
            if (character == nullptr)
                continue;
            // Through uint32_t a negative hash is not sign-extended to 64 bits: -1 becomes
            // 4294967295. GetSpriteIndexFromHashcode casts the same way, and the two must stay
            // alike or negative hashes are not found.
            const uint64_t nameKey = uint32_t(character->m_hashCode);
            if (!m_NameLookup->ContainsKey(nameKey))
                m_NameLookup->Add(nameKey, i);
            if (!m_UnicodeLookup->ContainsKey(character->m_unicode))
                m_UnicodeLookup->Add(character->m_unicode, i);
            int32_t glyph = -1;
            // Links the character to the glyph object now in the table. If no glyph has that
            // index, the character keeps the pointer it had.
            if (m_GlyphIndexLookup->TryGetValue(character->m_glyphIndex, &glyph))
                character->m_glyph = m_spriteGlyphTable->get_Item(glyph);
        }
        m_isSpriteAssetLookupTablesDirty = false;
    }

    // Gives the position in the sprite character table, or -1 when no sprite has the hash.
    int32_t FNX_SpriteAsset::GetSpriteIndexFromHashcode(int32_t hashCode)
    {
        if (m_NameLookup.Get() == nullptr)
            UpdateLookupTables();
        int32_t index = -1;
        return m_NameLookup.Get() != nullptr && m_NameLookup->TryGetValue(uint32_t(hashCode), &index) ? index : -1;
    }

    int32_t FNX_SpriteAsset::GetSpriteIndexFromUnicode(uint32_t unicode)
    {
        if (m_UnicodeLookup.Get() == nullptr)
            UpdateLookupTables();
        int32_t index = -1;
        return m_UnicodeLookup.Get() != nullptr && m_UnicodeLookup->TryGetValue(unicode, &index) ? index : -1;
    }

    // Compares hashes, not text: of two names with an equal hash, the one earlier in the table is
    // found.
    int32_t FNX_SpriteAsset::GetSpriteIndexFromName(System::String* name)
    {
        return GetSpriteIndexFromHashcode(FNX_TextUtilities::HashString(name));
    }

    // The index belongs to the returned asset, which may be a fallback instead of the one passed
    // in, so callers must use the two together.
    FNX_SpriteAsset* FNX_SpriteAsset::SearchForSpriteByUnicode(FNX_SpriteAsset* spriteAsset, uint32_t unicode,
        bool includeFallbacks, int32_t* spriteIndex)
    {
        return Search(spriteAsset, includeFallbacks, spriteIndex, [unicode](FNX_SpriteAsset* asset) {
            return asset->GetSpriteIndexFromUnicode(unicode);
        });
    }

    FNX_SpriteAsset* FNX_SpriteAsset::SearchForSpriteByHashCode(FNX_SpriteAsset* spriteAsset, int32_t hashCode,
        bool includeFallbacks, int32_t* spriteIndex)
    {
        return Search(spriteAsset, includeFallbacks, spriteIndex, [hashCode](FNX_SpriteAsset* asset) {
            return asset->GetSpriteIndexFromHashcode(hashCode);
        });
    }

    // Replaces the table with a copy ordered by glyph index, null entries counting as 0. The glyph
    // lookup stores positions, so UpdateLookupTables has to run before it is used again.
    void FNX_SpriteAsset::SortGlyphTable()
    {
        if (m_spriteGlyphTable.Get() != nullptr && m_spriteGlyphTable->get_Count() > 0)
            m_spriteGlyphTable = FNX_SortedCopy(m_spriteGlyphTable.Get(), [](FNX_SpriteGlyph* g) {
                return g != nullptr ? g->index : 0u;
            });
    }

    // Orders by code point, null entries counting as 0. The name and code point lookups need a
    // rebuild afterwards, for the same reason as with the glyphs.
    void FNX_SpriteAsset::SortCharacterTable()
    {
        if (m_spriteCharacterTable.Get() != nullptr && m_spriteCharacterTable->get_Count() > 0)
            m_spriteCharacterTable = FNX_SortedCopy(m_spriteCharacterTable.Get(), [](FNX_SpriteCharacter* c) {
                return c != nullptr ? c->m_unicode : 0u;
            });
    }

    void FNX_SpriteAsset::SortGlyphAndCharacterTables()
    {
        SortGlyphTable();
        SortCharacterTable();
    }

    // Makes a new material on each call and does not store it in the asset; keeping it is up to
    // the caller.
    LudexEngine::Material* FNX_SpriteAsset::GetDefaultSpriteMaterial()
    {
        LudexEngine::Shader* shader = LudexEngine::Shader::Find(ostrel::NewString(kSpriteShaderName));
        auto* material = ostrel::New<LudexEngine::Material>(shader);
        material->SetTexture(ostrel::NewString("_MainTex"), m_spriteSheet.Get());
        material->set_hideFlags(LudexEngine::HideFlags::HideInHierarchy);
        return material;
    }

    void FNX_SpriteAsset::UpgradeSpriteAsset()
    {
        // Must come first: the UpdateLookupTables call at the end would otherwise see an empty
        // version and start the conversion again without end. This relies on get_version giving a
        // non-empty string.
        m_version = FNX_Settings::get_version();
        System::String* message = ostrel::NewString("Upgrading sprite asset [");
        for (System::String* part :
            {get_name(), ostrel::NewString("] to version "), m_version.Get(), ostrel::NewString(".")})
            message = System::String::Concat(message, part != nullptr ? part : ostrel::NewString(""));
        LudexEngine::Debug::Log(message, this);

        // Both tables start afresh, so entries they held before are dropped; with no old list they
        // stay empty.
        m_spriteCharacterTable = ostrel::New<List<FNX_SpriteCharacter*>>();
        m_spriteGlyphTable = ostrel::New<List<FNX_SpriteGlyph*>>();
        for (int32_t i = 0; spriteInfoList.Get() != nullptr && i < spriteInfoList->get_Count(); ++i)
        {
            FNX_LegacySprite* old = spriteInfoList->get_Item(i);
            if (old == nullptr)
                continue;
            auto* glyph = ostrel::New<FNX_SpriteGlyph>();
            // The glyph index is the place in the old list, gaps included: if the second of three
            // entries is null, the glyphs get indexes 0 and 2. The metrics keep their fractions
            // while the sheet rectangle is cut to whole pixels, 12.9 becoming 12.
            glyph->_ctor(uint32_t(i), GlyphMetrics{old->width, old->height, old->xOffset, old->yOffset, old->xAdvance},
                GlyphRect{TruncateToInt(old->x), TruncateToInt(old->y), TruncateToInt(old->width),
                    TruncateToInt(old->height)},
                1.0f, 0, old->sprite.Get());
            m_spriteGlyphTable->Add(glyph);
            auto* character = ostrel::New<FNX_SpriteCharacter>(uint32_t(old->unicode), glyph);
            // Goes through the setter so that the hash is computed from the name; the old entry's
            // stored hash is not carried over.
            character->set_name(old->name);
            // Replaces the scale of 1 that the constructor set.
            character->m_scale = old->scale;
            m_spriteCharacterTable->Add(character);
        }
        UpdateLookupTables();
    }
}

// clang-format off
#define FONTRIX_STORED(f) OSTREL_FIELD(f, Internal) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)

OSTREL_CLASS(Fontrix::FNX_SpriteGlyph, LudexEngine::TextCore::Glyph, Serializable)
{
    OSTREL_FIELD(sprite) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_CTOR(void())
}

// Name and hash are both stored, so the name lookup can be built after loading without hashing the
// names again.
OSTREL_CLASS(Fontrix::FNX_SpriteCharacter, Fontrix::FNX_TextElement, Serializable)
{
    OSTREL_FIELD(m_name, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_hashCode, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(uint32_t, Fontrix::FNX_SpriteGlyph*))
    OSTREL_METHODS(get_name, set_name, get_hashCode)
}

OSTREL_CLASS(Fontrix::FNX_LegacySprite, System::Object, Serializable)
{
    OSTREL_FIELDS(id, x, y, width, height, xOffset, yOffset, xAdvance, scale, name, hashCode, unicode, pivot, sprite)
    OSTREL_CTOR()
}

OSTREL_CLASS(Fontrix::FNX_SpriteAsset, Fontrix::FNX_Asset)
{
    // The tables and the old sprite list are saved with the asset, while the three lookups and the
    // dirty flag are marked as not serialized and have to be rebuilt from the tables.
    FONTRIX_STORED(m_version)
    FONTRIX_STORED(m_spriteSheet)
    FONTRIX_STORED(m_spriteCharacterTable)
    FONTRIX_STORED(m_spriteGlyphTable)
    FONTRIX_STORED(spriteInfoList)
    FONTRIX_STORED(m_fallbackSpriteAssets)
    OSTREL_FIELD(m_UnicodeLookup, Internal | NotSerialized)
    OSTREL_FIELD(m_NameLookup, Internal | NotSerialized)
    OSTREL_FIELD(m_GlyphIndexLookup, Internal | NotSerialized)
    OSTREL_FIELD(m_isSpriteAssetLookupTablesDirty, Internal | NotSerialized)
    OSTREL_FIELD(k_searchedSpriteAssets, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(Awake, get_version, set_version, get_spriteCharacterTable, set_spriteCharacterTable,
        get_spriteGlyphTable, set_spriteGlyphTable, UpdateLookupTables, GetSpriteIndexFromHashcode,
        GetSpriteIndexFromUnicode, GetSpriteIndexFromName, SearchForSpriteByUnicode, SearchForSpriteByHashCode)
    OSTREL_METHODS(SortGlyphTable, SortCharacterTable, SortGlyphAndCharacterTables, GetDefaultSpriteMaterial,
        UpgradeSpriteAsset)
}
// clang-format on
