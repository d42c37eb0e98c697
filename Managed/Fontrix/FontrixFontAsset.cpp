/*
 * Holds the runtime behaviour of a font asset: it turns stored glyph and character lists into
 * lookup dictionaries, converts assets saved in an older layout, and finds characters across
 * weights and fallbacks. LoadDefinition is the central step: it diverts unversioned data through
 * UpgradeLegacyData, builds the lookups, adds synthesized characters and fills in missing face
 * values. The lookup getters run it on first use, so searches can start on an asset that has only
 * just been loaded. FNX_FontAssetUtilities searches with typeface and fallback rules, while the
 * HasCharacter family answers yes or no. The registrations at the end tell the runtime which
 * fields are stored and which are rebuilt.
 */
#include "Managed/Fontrix/FontrixFontAsset.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Managed/Fontrix/FontrixSettings.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"

namespace Fontrix
{
    using LudexEngine::TextCore::GlyphMetrics;

    namespace
    {
        // Truncation toward zero that saturates instead of overflowing; NaN is 0.
        int32_t Truncate(float value)
        {
            if (std::isnan(value))
                return 0;
            // As a float, 2147483647 rounds up to 2147483648, so this test catches exactly the
            // values the cast below could not hold. The next smaller float, 2147483520, still
            // converts normally.
            if (value >= 2147483647.0f)
                return std::numeric_limits<int32_t>::max();
            if (value <= -2147483648.0f)
                return std::numeric_limits<int32_t>::min();
            return int32_t(value);
        }

        bool IsEmpty(System::String* s)
        {
            // Null and zero length count alike, so a version that was never stored and one stored
            // as blank both mark an asset as legacy.
            return s == nullptr || s->length == 0;
        }

        System::String* Concat(std::initializer_list<System::String*> parts)
        {
            System::String* out = ostrel::NewString("");
            // A null part, such as a missing name, contributes nothing instead of reaching the
            // runtime's Concat.
            for (System::String* part : parts)
                out = System::String::Concat(out, part != nullptr ? part : ostrel::NewString(""));
            return out;
        }

        Glyph* NewGlyph(uint32_t index, GlyphMetrics metrics, GlyphRect rect)
        {
            return ostrel::New<Glyph>(index, metrics, rect, 1.0f, int32_t(0));
        }

        bool Exists(LudexEngine::Object* object)
        {
            // Uses the engine's own conversion rather than a pointer comparison, so the engine
            // decides whether the object counts as present. Plain null tests elsewhere in the code
            // are for ordinary managed objects.
            return LudexEngine::Object::op_Implicit(object);
        }
    }

    void FNX_Character::_ctor(uint32_t unicode, Glyph* glyph)
    {
        m_elementType = 1;
        m_unicode = unicode;
        m_glyph = glyph;
        // The index is kept beside the pointer because BuildLookupTables finds the glyph again by
        // index. A null glyph gives index 0.
        m_glyphIndex = glyph != nullptr ? glyph->index : 0;
        m_scale = 1.0f;
    }

    void FNX_Character::_ctor(uint32_t unicode, uint32_t glyphIndex)
    {
        m_elementType = 1;
        m_unicode = unicode;
        // The glyph stays null until BuildLookupTables resolves the index. A character created
        // after that pass needs its glyph set by hand, as is done for code 8209.
        m_glyph = nullptr;
        m_glyphIndex = glyphIndex;
        m_scale = 1.0f;
    }

    void FNX_FontAsset::_ctor()
    {
        // The base constructor runs first, then the stored lists get empty instances. The lookup
        // dictionaries are not created here, and that absence is what makes the getters call
        // LoadDefinition.
        ScriptableObject::_ctor();
        m_glyphTable = ostrel::New<List<Glyph*>>();
        m_characterTable = ostrel::New<List<FNX_Character*>>();
        m_fontFeatureTable = ostrel::New<FNX_FontFeatureTable>();
        m_fontWeightTable = FontWeightArray::New(kWeightCount);
        m_regularStyleWeight = 0.0f;
        m_regularSpacingOffset = 0.0f;
        m_boldStyleWeight = 0.75f;
        m_boldSpacing = 7.0f;
        m_italicSlant = 35;
        m_tabMultiple = 10;
    }

    void FNX_FontAsset::Awake()
    {
        // A material without a version string marks data in the older layout. An asset with
        // neither is left alone, so one still being put together is not upgraded.
        if (Exists(m_material) && IsEmpty(m_version))
            UpgradeLegacyData();
    }

    FNX_Lookup<Glyph*>* FNX_FontAsset::get_glyphLookupTable()
    {
        // Only absence triggers a build. Once the dictionary exists it is returned as it is, so
        // code that edits m_glyphTable must call LoadDefinition or update the lookup itself.
        if (m_glyphLookupDictionary.Get() == nullptr)
            LoadDefinition();
        return m_glyphLookupDictionary;
    }

    FNX_Lookup<FNX_Character*>* FNX_FontAsset::get_characterLookupTable()
    {
        // The first access may cost a full load, including a legacy upgrade, because both lookups
        // are built together.
        if (m_characterLookupDictionary.Get() == nullptr)
            LoadDefinition();
        return m_characterLookupDictionary;
    }

    LudexEngine::Texture2D* FNX_FontAsset::get_atlasTexture()
    {
        // The first atlas texture is cached. While the cache is set, replacing element 0 of
        // m_atlasTextures does not change what this returns.
        if (m_atlasTexture.Get() == nullptr)
        {
            if (m_atlasTextures.Get() == nullptr)
                ostrel::ThrowNew("System", "NullReferenceException", "The font asset has no atlas textures.");
            m_atlasTexture = (*m_atlasTextures)[0];
        }
        return m_atlasTexture;
    }

    void FNX_FontAsset::LoadDefinition()
    {
        // UpgradeLegacyData ends by calling LoadDefinition again, so this outer call has nothing
        // left to do. The recursion stops because the upgrade stores the version before that
        // nested call.
        if (Exists(m_material) && IsEmpty(m_version))
        {
            UpgradeLegacyData();
            return;
        }
        // The synthesized characters come second because each is added only when the finished
        // lookup lacks its code.
        BuildLookupTables();
        AddSynthesizedCharacters();

        FNX_Character* capital = nullptr;
        Glyph* capitalGlyph = nullptr;
        // With no stored cap line, the height of capital H (code 72) above the baseline stands in.
        // If the font lacks that character or its glyph, the value stays 0.
        if (m_faceInfo.capLine == 0.0f && m_characterLookupDictionary->TryGetValue(72, &capital) &&
            m_glyphLookupDictionary->TryGetValue(capital->m_glyphIndex, &capitalGlyph))
            m_faceInfo.capLine = capitalGlyph->metrics.horizontalBearingY;
        // A scale of 0 counts as not set and becomes 1.
        if (m_faceInfo.scale == 0.0f)
            m_faceInfo.scale = 1.0f;
        // Must follow the cap line step, since it divides that result: a cap line of 50 gives an
        // offset of 20.
        if (m_faceInfo.strikethroughOffset == 0.0f)
            m_faceInfo.strikethroughOffset = m_faceInfo.capLine / 2.5f;
        // Padding of 0 counts as unknown and is taken from the material, one less than its
        // gradient scale: 10.0 gives 9. HasProperty is asked first because not every shader has
        // that property.
        if (m_atlasPadding == 0 && Exists(m_material) && m_material->HasProperty(ostrel::NewString("_GradientScale")))
            m_atlasPadding = Truncate(m_material->GetFloat(ostrel::NewString("_GradientScale"))) - 1;

        // Both hashes come from names, so they go stale if the asset or its material is renamed,
        // until the next load.
        m_hashCode = FNX_TextUtilities::HashString(get_name());
        m_materialHashCode = Exists(m_material) ? FNX_TextUtilities::HashString(m_material->get_name()) : 0;
        m_isFontAssetLookupTablesDirty = false;
    }

    // The order matters: characters are resolved against the glyph lookup, the kerning conversion
    // reads the character lookup, and the feature lookup is built last so that it includes
    // converted records. Both dictionaries are new on each run, so entries that were only in the
    // old ones are dropped.
    void FNX_FontAsset::BuildLookupTables()
    {
        if (m_glyphTable.Get() == nullptr)
            m_glyphTable = ostrel::New<List<Glyph*>>();
        if (m_characterTable.Get() == nullptr)
            m_characterTable = ostrel::New<List<FNX_Character*>>();
        m_glyphLookupDictionary = ostrel::New<FNX_Lookup<Glyph*>>();
        m_glyphIndexList = ostrel::New<List<uint32_t>>();
        for (int32_t i = 0; i < m_glyphTable->get_Count(); ++i)
        {
            Glyph* glyph = m_glyphTable->get_Item(i);
            // The first glyph with a given index wins; later duplicates stay in the table but
            // cannot be reached by index. The skip also keeps m_glyphIndexList free of repeats, so
            // it matches the dictionary's keys in table order.
            if (glyph == nullptr || m_glyphLookupDictionary->ContainsKey(glyph->index))
                continue;
            m_glyphLookupDictionary->Add(glyph->index, glyph);
            m_glyphIndexList->Add(glyph->index);
        }

        m_characterLookupDictionary = ostrel::New<FNX_Lookup<FNX_Character*>>();
        for (int32_t i = 0; i < m_characterTable->get_Count(); ++i)
        {
            FNX_Character* character = m_characterTable->get_Item(i);
            if (character == nullptr)
                continue;
            // Here too the first entry for a code wins, but a duplicate still goes on to have its
            // glyph resolved below.
            if (!m_characterLookupDictionary->ContainsKey(character->m_unicode))
                m_characterLookupDictionary->Add(character->m_unicode, character);
            // The stored link between character and glyph is the index, so the pointer is
            // refreshed on each build. If no glyph has that index, the character keeps the pointer
            // it had.
            Glyph* glyph = nullptr;
            if (m_glyphLookupDictionary->TryGetValue(character->m_glyphIndex, &glyph))
                character->m_glyph = glyph;
        }

        // The conversion clears m_kerningTable, so a later rebuild skips this branch and leaves
        // the converted records alone.
        if (m_kerningTable.Get() != nullptr && m_kerningTable->kerningPairs.Get() != nullptr &&
            m_kerningTable->kerningPairs->get_Count() > 0)
            UpgradeKerningTable();
        if (m_fontFeatureTable.Get() == nullptr)
            m_fontFeatureTable = ostrel::New<FNX_FontFeatureTable>();
        m_fontFeatureTable->BuildLookup();
    }

    void FNX_FontAsset::AddSynthesizedCharacter(uint32_t unicode, float advance, float width)
    {
        // The glyph has index 0 and an empty rectangle: it takes up space in layout but has no
        // area in the atlas.
        Glyph* glyph = NewGlyph(0, GlyphMetrics{width, 0.0f, 0.0f, 0.0f, advance}, GlyphRect{});
        // Goes into the lookup only, not into m_characterTable, so synthesized characters are not
        // stored and are made again on each load. The caller must have checked that the code is
        // absent.
        m_characterLookupDictionary->Add(unicode, ostrel::New<FNX_Character>(unicode, glyph));
    }

    void FNX_FontAsset::AddSynthesizedCharacters()
    {
        FNX_Lookup<FNX_Character*>* lookup = m_characterLookupDictionary;
        // The tab advance is the face's tab width times the multiple: a width of 8 with the
        // default multiple of 10 gives 80.
        if (!lookup->ContainsKey(9))
            AddSynthesizedCharacter(9, m_faceInfo.tabWidth * float(m_tabMultiple), 0.0f);
        // Line feed moves the pen by nothing but has a width of 10. Carriage return shares its
        // glyph, and is added only on this path, when the font brings no line feed of its own.
        if (!lookup->ContainsKey(10))
        {
            AddSynthesizedCharacter(10, 0.0f, 10.0f);
            FNX_Character* lineFeed = nullptr;
            lookup->TryGetValue(10, &lineFeed);
            if (!lookup->ContainsKey(13))
                lookup->Add(13, ostrel::New<FNX_Character>(uint32_t(13), lineFeed->get_glyph()));
        }
        // Zero width space (8203) and word joiner (8288) get neither width nor advance, so they
        // can sit in text without shifting it.
        if (!lookup->ContainsKey(8203))
            AddSynthesizedCharacter(8203, 0.0f, 0.0f);
        if (!lookup->ContainsKey(8288))
            AddSynthesizedCharacter(8288, 0.0f, 0.0f);
        FNX_Character* hyphen = nullptr;
        // The non-breaking hyphen (8209) borrows the ordinary hyphen (45), so both look the same.
        // Without a hyphen in the font it is left out.
        if (!lookup->ContainsKey(8209) && lookup->TryGetValue(45, &hyphen))
        {
            auto* character = ostrel::New<FNX_Character>(uint32_t(8209), hyphen->m_glyphIndex);
            // The constructor taking an index leaves the glyph null, and the pass that resolves
            // glyphs has already run, so the pointer is copied here.
            character->m_glyph = hyphen->m_glyph;
            lookup->Add(8209, character);
        }
    }

    void FNX_FontAsset::UpgradeLegacyData()
    {
        // Set before anything else: the LoadDefinition call at the end tests this field, and would
        // enter the upgrade again if it were still empty.
        m_version = FNX_Settings::get_version();
        LudexEngine::Debug::Log(
            Concat({ostrel::NewString("Upgrading font asset ["), get_name(), ostrel::NewString("] to version "),
                m_version, ostrel::NewString(".")}),
            this);
        // Has to run before UpgradeGlyphs, which uses the atlas height to place rectangles and the
        // ascent line to size a missing space.
        UpgradeFaceInfo();

        // Render modes of the older codes; 4, 5 and codes above 7 keep the current mode.
        static constexpr int32_t kRenderModes[] = {4121, 4117, 4122, 4118, 0, 0, 16426, 32810};
        const int32_t code = m_creationSettings.renderMode;
        // The range tests come first, so the table is read only within its eight entries. Code 0
        // becomes 4121 and code 6 becomes 16426.
        if (code >= 0 && code <= 7 && kRenderModes[code] != 0)
            m_atlasRenderMode = kRenderModes[code];

        // An empty stored array is no array; a shorter one than stored arrays (ten) raises.
        if (fontWeights.Get() != nullptr && fontWeights->Length() > 0)
        {
            // A slot number is the weight divided by 100, as AlternativeTypeface reads it, so
            // slots 4 and 7 are weights 400 and 700. Only these two are carried over; the others
            // keep what they held unless the table had to be created here.
            if (m_fontWeightTable.Get() == nullptr || m_fontWeightTable->Length() < kWeightCount)
                m_fontWeightTable = FontWeightArray::New(kWeightCount);
            (*m_fontWeightTable)[4] = (*fontWeights)[4];
            (*m_fontWeightTable)[7] = (*fontWeights)[7];
        }
        if (fallbackFontAssets.Get() != nullptr && fallbackFontAssets->get_Count() > 0)
        {
            if (m_fallbackFontAssetTable.Get() == nullptr)
            {
                m_fallbackFontAssetTable = ostrel::New<List<FNX_FontAsset*>>();
                m_fallbackFontAssetTable->set_Capacity(fallbackFontAssets->get_Count());
            }
            // Legacy fallbacks go after those already listed, so existing ones are still searched
            // first. Duplicates are not filtered here; the searches skip an asset they have
            // already entered.
            for (int32_t i = 0; i < fallbackFontAssets->get_Count(); ++i)
                m_fallbackFontAssetTable->Add(fallbackFontAssets->get_Item(i));
        }
        m_sourceFontFileId = m_creationSettings.sourceFontFileId;
        UpgradeGlyphs();
        // Comes last so that the lookups are built from the converted tables, not from the ones
        // they replaced.
        LoadDefinition();
    }

    void FNX_FontAsset::UpgradeFaceInfo()
    {
        // Without legacy face data the current face values and atlas sizes stay as they are, but
        // the atlas texture below is still carried over.
        if (m_fontInfo.Get() != nullptr)
        {
            FNX_LegacyFaceInfo* legacy = m_fontInfo;
            FaceInfo& face = m_faceInfo;
            face.familyName = legacy->name;
            face.styleName = ostrel::NewString("");
            // The fraction is cut off, not rounded: a point size of 36.9 becomes 36.
            face.pointSize = Truncate(legacy->pointSize);
            face.scale = legacy->scale;
            face.lineHeight = legacy->lineHeight;
            face.ascentLine = legacy->ascender;
            face.capLine = legacy->capHeight;
            face.meanLine = legacy->centerLine;
            face.baseline = legacy->baseline;
            face.descentLine = legacy->descender;
            face.superscriptOffset = legacy->superscriptOffset;
            // The older layout has one size for both raised and lowered text, so subSize fills the
            // superscript and the subscript size.
            face.superscriptSize = legacy->subSize;
            face.subscriptOffset = legacy->subscriptOffset;
            face.subscriptSize = legacy->subSize;
            face.underlineOffset = legacy->underline;
            face.underlineThickness = legacy->underlineThickness;
            face.strikethroughOffset = legacy->strikethrough;
            face.strikethroughThickness = legacy->strikethroughThickness;
            face.tabWidth = legacy->tabWidth;
        }
        // Makes sure slot 0 exists before it is written. Any further textures in a longer array
        // are kept.
        if (m_atlasTextures.Get() == nullptr || m_atlasTextures->Length() == 0)
            m_atlasTextures = TextureArray::New(1);
        (*m_atlasTextures)[0] = atlas.Get();
        if (m_fontInfo.Get() != nullptr)
        {
            m_atlasWidth = Truncate(m_fontInfo->atlasWidth);
            m_atlasHeight = Truncate(m_fontInfo->atlasHeight);
            // A legacy padding that truncates to 0 is later replaced by LoadDefinition from the
            // material's gradient scale, if there is one.
            m_atlasPadding = Truncate(m_fontInfo->padding);
        }
    }

    void FNX_FontAsset::UpgradeGlyphs()
    {
        // Both tables start afresh, so whatever they held before the upgrade is discarded, even
        // when the legacy list is missing. In that case the result is a lone space character.
        m_glyphTable = ostrel::New<List<Glyph*>>();
        m_characterTable = ostrel::New<List<FNX_Character*>>();
        bool hasSpace = false;
        const int32_t count = m_glyphInfoList.Get() != nullptr ? m_glyphInfoList->get_Count() : 0;
        for (int32_t i = 0; i < count; ++i)
        {
            FNX_LegacyGlyph* old = m_glyphInfoList->get_Item(i);
            if (old == nullptr)
                continue;
            const GlyphMetrics metrics{old->width, old->height, old->xOffset, old->yOffset, old->xAdvance};
            // The vertical position is flipped to count from the opposite edge of the atlas: with
            // height 512, y 10 and glyph height 20, the result is 512 - 30 = 482. Adding 0.5
            // before truncation rounds positive sizes to the nearest whole, so 12.6 becomes 13.
            // The subtraction is done in 64 bits so that it cannot overflow when Truncate
            // saturates.
            const GlyphRect rect{Truncate(old->x),
                int32_t(int64_t(m_atlasHeight) - Truncate(old->y + old->height + 0.5f)), Truncate(old->width + 0.5f),
                Truncate(old->height + 0.5f)};
            // The glyph index is the list position plus one, which keeps 0 free for the added
            // space. Null entries leave gaps: with the second of three missing, the indices are 1
            // and 3.
            Glyph* glyph = ostrel::New<Glyph>(uint32_t(i + 1), metrics, rect, old->scale, int32_t(0));
            m_glyphTable->Add(glyph);
            m_characterTable->Add(ostrel::New<FNX_Character>(uint32_t(old->id), glyph));
            hasSpace = hasSpace || old->id == 32;
        }
        // Unlike the synthesized characters, this space goes into the stored tables and so becomes
        // part of the asset.
        if (!hasSpace)
        {
            LudexEngine::Debug::Log(
                Concat({ostrel::NewString("Font asset ["), get_name(),
                    ostrel::NewString("] has no space character; one was added.")}),
                this);
            // The advance is a fifth of the ascent line: an ascent of 40 gives a space 8 wide.
            Glyph* space = NewGlyph(0, GlyphMetrics{0.0f, 0.0f, 0.0f, 0.0f, m_faceInfo.ascentLine / 5.0f}, GlyphRect{});
            m_glyphTable->Add(space);
            m_characterTable->Add(ostrel::New<FNX_Character>(uint32_t(32), space));
        }
    }

    // Legacy pairs name characters, while the new records name glyphs, so each side is translated
    // through the character lookup. The lookup must be built, and the kerning table and its pair
    // list must not be null; BuildLookupTables sees to both. The record lookup is not refreshed
    // here, so the caller has to run BuildLookup afterwards.
    void FNX_FontAsset::UpgradeKerningTable()
    {
        LudexEngine::Debug::Log(
            Concat({ostrel::NewString("Converting the kerning table of font asset ["), get_name(),
                ostrel::NewString("] to glyph pair adjustment records.")}),
            this);
        if (m_fontFeatureTable.Get() == nullptr)
            m_fontFeatureTable = ostrel::New<FNX_FontFeatureTable>();
        List<FNX_KerningPair*>* pairs = m_kerningTable->kerningPairs;
        auto* records = ostrel::New<List<FNX_GlyphPairAdjustmentRecord*>>();
        records->set_Capacity(pairs->get_Count());
        for (int32_t i = 0; i < pairs->get_Count(); ++i)
        {
            FNX_KerningPair* pair = pairs->get_Item(i);
            if (pair == nullptr)
                continue;
            FNX_Character* first = nullptr;
            FNX_Character* second = nullptr;
            // A code the font lacks becomes glyph index 0, and the record is still kept. For
            // example, a pair of codes 65 and 86 with glyphs 34 and 55 becomes a record for 34 and
            // 55. Synthesized characters are not in the lookup yet at this point of a load.
            const uint32_t firstIndex = m_characterLookupDictionary->TryGetValue(pair->m_firstGlyph, &first)
                ? first->m_glyphIndex
                : 0;
            const uint32_t secondIndex = m_characterLookupDictionary->TryGetValue(pair->m_secondGlyph, &second)
                ? second->m_glyphIndex
                : 0;
            records->Add(ostrel::New<FNX_GlyphPairAdjustmentRecord>(
                FNX_GlyphAdjustmentRecord{firstIndex, pair->m_firstGlyphAdjustments},
                FNX_GlyphAdjustmentRecord{secondIndex, pair->m_secondGlyphAdjustments}));
        }
        // The new list replaces any records the feature table already had; the two are not merged.
        m_fontFeatureTable->m_glyphPairAdjustmentRecords = records;
        // Dropping the legacy table makes the conversion happen once.
        m_kerningTable = nullptr;
    }

    // Asks the font engine for pair adjustments among the glyphs in m_glyphIndexList and adds the
    // ones not yet known. Existing records are kept as they are, so repeated calls do not
    // overwrite or duplicate them.
    void FNX_FontAsset::UpdateGlyphAdjustmentRecords()
    {
        using LudexEngine::TextCore::LowLevel::FontEngine;
        const int32_t count = m_glyphIndexList.Get() != nullptr ? m_glyphIndexList->get_Count() : 0;
        if (s_glyphIndexArray.Get() == nullptr)
            s_glyphIndexArray = ostrel::Array<uint32_t>::New(16);
        // The comparison includes equality so that at least one 0 always follows the last index in
        // the array.
        if (count >= s_glyphIndexArray->Length())
        {
            int64_t length = 1;
            // Finds the smallest power of two above count: 16 glyphs give 32, and 40 give 64. The
            // array is kept between calls and only replaced by a longer one.
            while (length <= count)
                length <<= 1;
            s_glyphIndexArray = ostrel::Array<uint32_t>::New(length);
        }
        // Fills the whole array, not just the first count elements, so that indices left over from
        // an earlier, larger call are cleared.
        for (int64_t i = 0; i < s_glyphIndexArray->Length(); ++i)
            (*s_glyphIndexArray)[i] = i < count ? m_glyphIndexList->get_Item(int32_t(i)) : 0u;

        ostrel::Array<LudexEngine::TextCore::LowLevel::GlyphPairAdjustmentRecord>* records =
            FontEngine::GetGlyphPairAdjustmentTable(s_glyphIndexArray);
        if (records == nullptr || records->Length() == 0)
            return;
        if (m_fontFeatureTable.Get() == nullptr)
            m_fontFeatureTable = ostrel::New<FNX_FontFeatureTable>();
        FNX_FontFeatureTable* table = m_fontFeatureTable;
        // A list a script dropped starts again empty.
        if (table->m_glyphPairAdjustmentRecordLookup.Get() == nullptr ||
            table->m_glyphPairAdjustmentRecords.Get() == nullptr)
            table->BuildLookup();
        for (int64_t i = 0; i < records->Length(); ++i)
        {
            const auto& record = (*records)[i];
            // A first glyph index of 0 marks the end of the useful records, so the rest of the
            // array is not read.
            if (record.firstAdjustmentRecord.glyphIndex == 0)
                break;
            // The key combines both glyph indices into one 64-bit value, so a pair is found with a
            // single lookup.
            const uint64_t key = FNX_GlyphPairKey::KeyOf(record.firstAdjustmentRecord.glyphIndex,
                record.secondAdjustmentRecord.glyphIndex);
            if (table->m_glyphPairAdjustmentRecordLookup->ContainsKey(key))
                continue;
            auto* converted = ostrel::New<FNX_GlyphPairAdjustmentRecord>(record);
            // The list and the lookup are extended together with the same object; adding to only
            // one would let the stored records and the searched ones drift apart.
            table->m_glyphPairAdjustmentRecords->Add(converted);
            table->m_glyphPairAdjustmentRecordLookup->Add(key, converted);
        }
    }

    void FNX_FontAsset::SortGlyphTable()
    {
        // A null entry sorts with key 0, so the key function does not read through it. The lookups
        // are left alone, since they find glyphs by index and not by position.
        if (m_glyphTable.Get() != nullptr && m_glyphTable->get_Count() > 0)
            m_glyphTable = FNX_SortedCopy(m_glyphTable.Get(), [](Glyph* g) { return g != nullptr ? g->index : 0u; });
    }

    void FNX_FontAsset::SortCharacterTable()
    {
        // Sorts by code with the same treatment of nulls. Among entries sharing a code, the one
        // that ends up first is the one the next BuildLookupTables will pick.
        if (m_characterTable.Get() != nullptr && m_characterTable->get_Count() > 0)
            m_characterTable = FNX_SortedCopy(m_characterTable.Get(), [](FNX_Character* c) {
                return c != nullptr ? c->m_unicode : 0u;
            });
    }

    void FNX_FontAsset::SortGlyphAndCharacterTables()
    {
        SortGlyphTable();
        SortCharacterTable();
    }

    bool FNX_FontAsset::HasCharacter(int32_t character)
    {
        // A pure query: it neither loads the asset nor adds characters, so it answers false until
        // the lookup has been built. The overload with searchFallbacks does load on demand.
        return m_characterLookupDictionary.Get() != nullptr &&
            m_characterLookupDictionary->ContainsKey(uint32_t(character));
    }

    FNX_Character* FNX_FontAsset::FindOrAddCharacter(uint32_t unicode)
    {
        // Going through the getter loads the asset on first use.
        FNX_Lookup<FNX_Character*>* lookup = get_characterLookupTable();
        FNX_Character* character = nullptr;
        if (lookup == nullptr)
            return nullptr;
        if (lookup->TryGetValue(unicode, &character))
            return character;
        // Population mode 1 lets a missing character be added on the spot, so a search can change
        // the asset. In other modes a miss is final.
        if (m_atlasPopulationMode == 1 && TryAddCharacterInternal(unicode, &character))
            return character;
        return nullptr;
    }

    namespace
    {
        // The lookup-only walk through fallbacks; `visited` holds the instance ids entered, so a cyclic
        // chain ends.
        bool HasCharacterLookupOnly(FNX_FontAsset* asset, uint32_t unicode, List<int32_t>* visited)
        {
            const int32_t id = asset->GetInstanceID();
            for (int32_t i = 0; i < visited->get_Count(); ++i)
                if (visited->get_Item(i) == id)
                    return false;
            // Recorded before the fallbacks are entered, so a chain such as A to B to A stops when
            // it comes back to A.
            visited->Add(id);
            // Builds the lookup if needed but does not try to add the character, so asking about
            // fallbacks does not fill their atlases.
            FNX_Lookup<FNX_Character*>* lookup = asset->get_characterLookupTable();
            if (lookup == nullptr)
                return false;
            if (lookup->ContainsKey(unicode))
                return true;
            List<FNX_FontAsset*>* fallbacks = asset->m_fallbackFontAssetTable;
            for (int32_t i = 0; fallbacks != nullptr && i < fallbacks->get_Count(); ++i)
            {
                FNX_FontAsset* fallback = fallbacks->get_Item(i);
                // A missing entry ends the walk of this list; entries after it are not looked at.
                if (!Exists(fallback))
                    break;
                if (HasCharacterLookupOnly(fallback, unicode, visited))
                    return true;
            }
            return false;
        }

        bool HasCharacterInList(List<FNX_FontAsset*>* assets, uint32_t unicode, List<int32_t>* visited)
        {
            // The visited list is shared between calls, so an asset that appears in several lists
            // is searched only once per query.
            for (int32_t i = 0; assets != nullptr && i < assets->get_Count(); ++i)
            {
                FNX_FontAsset* asset = assets->get_Item(i);
                if (!Exists(asset))
                    break;
                if (HasCharacterLookupOnly(asset, unicode, visited))
                    return true;
            }
            return false;
        }
    }

    bool FNX_FontAsset::HasCharacter(int32_t character, bool searchFallbacks)
    {
        const uint32_t unicode = uint32_t(character);
        // Only this asset may gain the character; the fallback search that follows just looks.
        if (FindOrAddCharacter(unicode) != nullptr)
            return true;
        if (!searchFallbacks)
            return false;
        return HasCharacterInFallbacks(unicode);
    }

    bool FNX_FontAsset::HasCharacterInFallbacks(uint32_t unicode)
    {
        auto* visited = ostrel::New<List<int32_t>>();
        // This asset has already been searched by the caller, so its id is entered up front and a
        // fallback pointing back here ends at once.
        visited->Add(GetInstanceID());
        // The asset's own fallbacks come first, then the list from the settings, and the default
        // font asset last.
        if (HasCharacterInList(m_fallbackFontAssetTable, unicode, visited) ||
            HasCharacterInList(FNX_Settings::GetFallbackFontAssets(), unicode, visited))
            return true;
        FNX_FontAsset* defaultAsset = FNX_Settings::GetFontAsset();
        return Exists(defaultAsset) && HasCharacterLookupOnly(defaultAsset, unicode, visited);
    }

    bool FNX_FontAsset::HasCharacters(System::String* text)
    {
        if (m_characterLookupDictionary.Get() == nullptr)
            return false;
        // Each UTF-16 unit is tested by itself, so a character above 65535 is looked up as its two
        // surrogate halves. Null or empty text gives true once the lookup exists.
        for (int32_t i = 0; text != nullptr && i < text->length; ++i)
            if (!m_characterLookupDictionary->ContainsKey(text->chars[i]))
                return false;
        return true;
    }

    bool FNX_FontAsset::HasCharacters(System::String* text, List<char16_t>** missingCharacters)
    {
        *missingCharacters = nullptr;
        // With no lookup the result is false and the output list stays null, so callers must check
        // the list before reading it.
        if (m_characterLookupDictionary.Get() == nullptr)
            return false;
        auto* missing = ostrel::New<List<char16_t>>();
        // Goes through the whole text instead of stopping at the first miss. A missing character
        // is listed once per occurrence: "aab" without an "a" in the font yields two entries.
        for (int32_t i = 0; text != nullptr && i < text->length; ++i)
            if (!m_characterLookupDictionary->ContainsKey(text->chars[i]))
                missing->Add(text->chars[i]);
        *missingCharacters = missing;
        return missing->get_Count() == 0;
    }

    System::String* FNX_FontAsset::GetCharacters(FNX_FontAsset* fontAsset)
    {
        if (fontAsset == nullptr)
            ostrel::ThrowNew("System", "NullReferenceException", "The font asset is null.");
        List<FNX_Character*>* table = fontAsset->m_characterTable;
        const int32_t count = table != nullptr ? table->get_Count() : 0;
        std::vector<char16_t> units;
        units.reserve(size_t(count));
        // Reads the stored table, so synthesized characters are not included. Null entries are
        // skipped, which can make the string shorter than the table.
        for (int32_t i = 0; i < count; ++i)
            if (FNX_Character* c = table->get_Item(i))
                units.push_back(char16_t(c->m_unicode));
        return ostrel::NewStringUTF16(units.data(), int32_t(units.size()));
    }

    ostrel::Array<int32_t>* FNX_FontAsset::GetCharactersArray(FNX_FontAsset* fontAsset)
    {
        if (fontAsset == nullptr)
            ostrel::ThrowNew("System", "NullReferenceException", "The font asset is null.");
        List<FNX_Character*>* table = fontAsset->m_characterTable;
        const int32_t count = table != nullptr ? table->get_Count() : 0;
        auto* codes = ostrel::Array<int32_t>::New(count);
        // Here positions match the table: a null entry leaves its slot unwritten instead of moving
        // later codes forward.
        for (int32_t i = 0; i < count; ++i)
            if (FNX_Character* c = table->get_Item(i))
                (*codes)[i] = int32_t(c->m_unicode);
        return codes;
    }

    FNX_Character* FNX_FontAssetUtilities::GetCharacterFromFontAsset(uint32_t unicode, FNX_FontAsset* sourceFontAsset,
        bool includeFallbacks, int32_t fontStyle, int32_t fontWeight, bool* isAlternativeTypeface,
        FNX_FontAsset** fontAsset)
    {
        // The list of searched ids is cleared once per top-level search and then shared by the
        // recursion. Without fallbacks the inner search does not touch it, so neither creation nor
        // clearing is needed.
        if (includeFallbacks)
        {
            if (s_searchedFontAssets.Get() == nullptr)
                s_searchedFontAssets = ostrel::New<List<int32_t>>();
            s_searchedFontAssets->Clear();
        }
        return GetCharacterFromFontAsset_Internal(unicode, sourceFontAsset, includeFallbacks, fontStyle, fontWeight,
            isAlternativeTypeface, fontAsset);
    }

    FNX_Character* FNX_FontAssetUtilities::GetCharacterFromFontAssets(uint32_t unicode,
        List<FNX_FontAsset*>* fontAssets, bool includeFallbacks, int32_t fontStyle, int32_t fontWeight,
        bool* isAlternativeTypeface, FNX_FontAsset** fontAsset)
    {
        *isAlternativeTypeface = false;
        *fontAsset = nullptr;
        if (includeFallbacks)
        {
            if (s_searchedFontAssets.Get() == nullptr)
                s_searchedFontAssets = ostrel::New<List<int32_t>>();
            // Cleared once for the whole list, not per entry, so a fallback shared by two listed
            // assets is searched only the first time.
            s_searchedFontAssets->Clear();
        }
        for (int32_t i = 0; fontAssets != nullptr && i < fontAssets->get_Count(); ++i)
        {
            FNX_FontAsset* asset = fontAssets->get_Item(i);
            // A missing entry is skipped here and the search goes on with the next one.
            if (!Exists(asset))
                continue;
            if (FNX_Character* character = GetCharacterFromFontAsset_Internal(unicode, asset, includeFallbacks,
                    fontStyle, fontWeight, isAlternativeTypeface, fontAsset))
                return character;
        }
        *fontAsset = nullptr;
        // A failed inner search can leave an alternative typeface in fontAsset, which is why it
        // was reset to null just before this return.
        return nullptr;
    }

    namespace
    {
        // The typeface of the weight table for the style and weight, or null.
        FNX_FontAsset* AlternativeTypeface(FNX_FontAsset* source, int32_t fontStyle, int32_t fontWeight)
        {
            const bool italic = (fontStyle & 2) != 0;
            // Upright text of weight 400 is the source asset itself, so the table is not
            // consulted. Italic text of that weight still is.
            if (!italic && fontWeight == 400)
                return nullptr;
            // Only whole hundreds from 100 to 900 have a slot of their own: 700 uses slot 7, while
            // 650 falls back to slot 4.
            const bool exact = fontWeight >= 100 && fontWeight <= 900 && fontWeight % 100 == 0;
            const int32_t index = exact ? fontWeight / 100 : 4;
            FontWeightArray* table = source->m_fontWeightTable;
            // A table too short for the weight means there is no alternative, and the search goes
            // on with the source asset.
            if (table == nullptr || index >= table->Length())
                return nullptr;
            const FNX_FontWeightPair& pair = (*table)[index];
            FNX_FontAsset* candidate = italic ? pair.italicTypeface.Get() : pair.regularTypeface.Get();
            return Exists(candidate) ? candidate : nullptr;
        }
    }

    // Tries the matching typeface first, then the source asset, then the fallbacks depth first.
    // With fallbacks on, the caller must have created and cleared s_searchedFontAssets. On failure
    // fontAsset may still name a typeface that was tried, so callers should judge by the returned
    // character.
    FNX_Character* FNX_FontAssetUtilities::GetCharacterFromFontAsset_Internal(uint32_t unicode,
        FNX_FontAsset* sourceFontAsset, bool includeFallbacks, int32_t fontStyle, int32_t fontWeight,
        bool* isAlternativeTypeface, FNX_FontAsset** fontAsset)
    {
        *isAlternativeTypeface = false;
        *fontAsset = nullptr;
        if (!Exists(sourceFontAsset))
            return nullptr;
        if (FNX_FontAsset* candidate = AlternativeTypeface(sourceFontAsset, fontStyle, fontWeight))
        {
            *fontAsset = candidate;
            // The typeface's own fallbacks are not searched; a miss here moves on to the source
            // asset with isAlternativeTypeface still false.
            if (FNX_Character* character = candidate->FindOrAddCharacter(unicode))
            {
                *isAlternativeTypeface = true;
                return character;
            }
        }
        if (FNX_Character* character = sourceFontAsset->FindOrAddCharacter(unicode))
        {
            *fontAsset = sourceFontAsset;
            return character;
        }
        List<FNX_FontAsset*>* fallbacks = sourceFontAsset->m_fallbackFontAssetTable;
        if (!includeFallbacks || fallbacks == nullptr)
            return nullptr;
        // List order is priority: everything reachable from the first fallback is tried before the
        // second.
        for (int32_t i = 0; i < fallbacks->get_Count(); ++i)
        {
            FNX_FontAsset* fallback = fallbacks->get_Item(i);
            if (!Exists(fallback))
                continue;
            const int32_t id = fallback->GetInstanceID();
            bool searched = false;
            for (int32_t k = 0; k < s_searchedFontAssets->get_Count() && !searched; ++k)
                searched = s_searchedFontAssets->get_Item(k) == id;
            if (searched)
                continue;
            // Marked before the recursive call, so cycles end. The source asset itself is not
            // marked at the top level: with A and B as each other's fallbacks, the order is A, B,
            // A again, and then B is recognised and the search stops.
            s_searchedFontAssets->Add(id);
            // Style and weight are passed on, so a fallback can offer its own bold or italic
            // typeface. The call resets both outputs, so they describe the asset where the
            // character was found.
            if (FNX_Character* character = GetCharacterFromFontAsset_Internal(unicode, fallback, true, fontStyle,
                    fontWeight, isAlternativeTypeface, fontAsset))
                return character;
        }
        return nullptr;
    }
}

// clang-format off
#define FONTRIX_STORED(f) OSTREL_FIELD(f, Internal) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)

OSTREL_CLASS(Fontrix::FNX_Character, Fontrix::FNX_TextElement, Serializable)
{
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(uint32_t, LudexEngine::TextCore::Glyph*))
    OSTREL_CTOR(void(uint32_t, uint32_t))
}

OSTREL_STRUCT(Fontrix::FNX_FontWeightPair, Serializable)
{
    OSTREL_FIELDS(regularTypeface, italicTypeface)
}

// Input for UpgradeGlyphs: one entry holds both the character code and the glyph's shape, which
// the newer layout splits into two tables.
OSTREL_CLASS(Fontrix::FNX_LegacyGlyph, System::Object, Serializable)
{
    OSTREL_FIELDS(id, x, y, width, height, xOffset, yOffset, xAdvance, scale)
    OSTREL_CTOR()
}

// Read by UpgradeFaceInfo, which spreads these values over the face info and the atlas size and
// padding fields.
OSTREL_CLASS(Fontrix::FNX_LegacyFaceInfo, System::Object, Serializable)
{
    OSTREL_FIELDS(name, pointSize, scale, characterCount, lineHeight, baseline, ascender, capHeight, descender,
        centerLine, superscriptOffset, subscriptOffset, subSize, underline, underlineThickness, strikethrough,
        strikethroughThickness, tabWidth, padding, atlasWidth, atlasHeight)
    OSTREL_CTOR()
}

// The upgrade takes only the render mode and the source font file id from here; atlas size and
// padding come from the legacy face data.
OSTREL_STRUCT(Fontrix::FNX_FontAssetCreationSettings, Serializable)
{
    OSTREL_FIELDS(sourceFontFileId, pointSize, padding, atlasWidth, atlasHeight, renderMode)
}

// Fields registered as stored are saved with the asset, including the legacy ones that the upgrade
// reads. Those marked NotSerialized are working state: the lookups and the index list are built
// again by LoadDefinition after loading. The older name given for m_kerningTable ties the field to
// data saved under m_kerningInfo.
OSTREL_CLASS(Fontrix::FNX_FontAsset, Fontrix::FNX_Asset)
{
    FONTRIX_STORED(m_version)
    FONTRIX_STORED(m_sourceFontFileId)
    FONTRIX_STORED(m_sourceFontFile)
    FONTRIX_STORED(m_atlasPopulationMode)
    FONTRIX_STORED(m_faceInfo)
    FONTRIX_STORED(m_glyphTable)
    FONTRIX_STORED(m_characterTable)
    FONTRIX_STORED(m_atlasTextures)
    FONTRIX_STORED(m_atlasTextureIndex)
    FONTRIX_STORED(m_usedGlyphRects)
    FONTRIX_STORED(m_freeGlyphRects)
    FONTRIX_STORED(m_atlasWidth)
    FONTRIX_STORED(m_atlasHeight)
    FONTRIX_STORED(m_atlasPadding)
    FONTRIX_STORED(m_atlasRenderMode)
    FONTRIX_STORED(m_fontFeatureTable)
    FONTRIX_STORED(m_fallbackFontAssetTable)
    FONTRIX_STORED(m_creationSettings)
    FONTRIX_STORED(m_fontWeightTable)
    FONTRIX_STORED(m_regularStyleWeight)
    FONTRIX_STORED(m_regularSpacingOffset)
    FONTRIX_STORED(m_boldStyleWeight)
    FONTRIX_STORED(m_boldSpacing)
    FONTRIX_STORED(m_italicSlant)
    FONTRIX_STORED(m_tabMultiple)
    FONTRIX_STORED(m_fontInfo)
    FONTRIX_STORED(atlas)
    FONTRIX_STORED(m_glyphInfoList)
    FONTRIX_STORED(m_kerningTable)
    OSTREL_ATTRIBUTE_INIT(LudexEngine::Serialization::FormerlySerializedAsAttribute,
        attribute->m_oldName = ostrel::NewString("m_kerningInfo"))
    FONTRIX_STORED(fallbackFontAssets)
    FONTRIX_STORED(fontWeights)
    OSTREL_FIELD(m_glyphLookupDictionary, Internal | NotSerialized)
    OSTREL_FIELD(m_characterLookupDictionary, Internal | NotSerialized)
    OSTREL_FIELD(m_glyphIndexList, Internal | NotSerialized)
    OSTREL_FIELD(m_atlasTexture, Internal | NotSerialized)
    OSTREL_FIELD(m_isFontAssetLookupTablesDirty, Internal | NotSerialized)
    OSTREL_FIELD(m_charactersToAdd, Internal | NotSerialized)
    OSTREL_FIELD(m_glyphsToPack, Internal | NotSerialized)
    OSTREL_FIELD(m_glyphsPacked, Internal | NotSerialized)
    OSTREL_FIELD(m_glyphsToRender, Internal | NotSerialized)
    OSTREL_FIELD(s_glyphIndexArray, Private)
    OSTREL_FIELD(s_missingUnicodesFromFontFile, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(Awake, get_version, set_version, get_sourceFontFile, set_sourceFontFile, get_atlasPopulationMode,
        set_atlasPopulationMode, get_faceInfo, set_faceInfo, get_glyphTable, set_glyphTable, get_characterTable,
        set_characterTable, get_atlasTextures, set_atlasTextures, get_usedGlyphRects, set_usedGlyphRects)
    OSTREL_METHODS(get_freeGlyphRects, set_freeGlyphRects, get_atlasWidth, set_atlasWidth, get_atlasHeight,
        set_atlasHeight, get_atlasPadding, set_atlasPadding, get_atlasRenderMode, set_atlasRenderMode,
        get_fontFeatureTable, set_fontFeatureTable, get_fallbackFontAssetTable, set_fallbackFontAssetTable,
        get_creationSettings, set_creationSettings, get_fontWeightTable, set_fontWeightTable)
    OSTREL_METHOD(get_fontInfo)
    OSTREL_ATTRIBUTE_INIT(System::ObsoleteAttribute,
        attribute->_ctor(ostrel::NewString("The fontInfo property and underlying type is now obsolete. Please use the "
                                           "faceInfo property and FaceInfo type instead.")))
    OSTREL_METHODS(get_glyphLookupTable, get_characterLookupTable, get_atlasTexture, LoadDefinition,
        UpgradeLegacyData, UpgradeKerningTable, UpdateGlyphAdjustmentRecords, SortGlyphTable, SortCharacterTable,
        SortGlyphAndCharacterTables, GetCharacters, GetCharactersArray)
    OSTREL_OVERLOAD(HasCharacters, bool(System::String*))
    OSTREL_OVERLOAD(HasCharacters, bool(System::String*, System::Collections::Generic::List<char16_t>**))
    OSTREL_OVERLOAD(HasCharacter, bool(int32_t))
    OSTREL_OVERLOAD(HasCharacter, bool(char16_t))
    OSTREL_OVERLOAD(HasCharacter, bool(int32_t, bool))
    OSTREL_METHODS(TryAddCharacterInternal, TryAddCharacter, AddCharacterWithGlyph, RenderPendingGlyphs, GetGlyphIndex)
    OSTREL_STATIC_OVERLOAD(CreateFontAsset, Fontrix::FNX_FontAsset*(LudexEngine::TextRenderingModule::Font*))
    OSTREL_STATIC_OVERLOAD(CreateFontAsset, Fontrix::FNX_FontAsset*(LudexEngine::TextRenderingModule::Font*, int32_t, int32_t,
        int32_t, int32_t, int32_t, int32_t))
    OSTREL_OVERLOAD(TryAddCharacters, bool(Fontrix::CodePointArray*, Fontrix::CodePointArray**))
    OSTREL_OVERLOAD(TryAddCharacters, bool(Fontrix::CodePointArray*))
    OSTREL_OVERLOAD(TryAddCharacters, bool(System::String*, System::String**))
    OSTREL_OVERLOAD(TryAddCharacters, bool(System::String*))
    OSTREL_OVERLOAD(ClearFontAssetData, void(bool))
    OSTREL_OVERLOAD(ClearFontAssetData, void())
}

// GetCharacterFromFontAsset_Internal is not registered: it relies on the two listed entry points
// to prepare the list of searched ids.
OSTREL_CLASS(Fontrix::FNX_FontAssetUtilities, System::Object, Sealed)
{
    OSTREL_FIELD(s_searchedFontAssets, Private)
    OSTREL_METHODS(GetCharacterFromFontAsset, GetCharacterFromFontAssets)
}

#undef FONTRIX_STORED
// clang-format on
