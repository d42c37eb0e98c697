/*
 * Keeps the pair-adjustment lookup of a font asset in step with its stored records and registers
 * the feature and kerning types with the runtime. The record list is the data that gets stored,
 * while the lookup is derived from it and is not. BuildLookup therefore has to run after the list
 * is loaded or edited, because Find reads only the lookup and never the list. Both sides form
 * their keys through FNX_GlyphPairKey::KeyOf, so they agree on the order of the pair.
 */
#include "Managed/Fontrix/FontrixFontFeatures.h"

#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"

namespace Fontrix
{
    void FNX_FontFeatureTable::_ctor()
    {
        m_glyphPairAdjustmentRecords = ostrel::New<List<FNX_GlyphPairAdjustmentRecord*>>();
        // The lookup starts empty, so Find on a new table misses instead of failing.
        m_glyphPairAdjustmentRecordLookup = ostrel::New<FNX_Lookup<FNX_GlyphPairAdjustmentRecord*>>();
    }

    void FNX_FontFeatureTable::BuildLookup()
    {
        // A fresh lookup replaces the old one, so pairs removed from the list disappear and a
        // rebuild does not collide with its own earlier entries.
        m_glyphPairAdjustmentRecordLookup = ostrel::New<FNX_Lookup<FNX_GlyphPairAdjustmentRecord*>>();
        // A table that arrives without a list gets an empty one, which the loop below relies on.
        if (m_glyphPairAdjustmentRecords.Get() == nullptr)
            m_glyphPairAdjustmentRecords = ostrel::New<List<FNX_GlyphPairAdjustmentRecord*>>();
        for (int32_t i = 0; i < m_glyphPairAdjustmentRecords->get_Count(); ++i)
        {
            FNX_GlyphPairAdjustmentRecord* record = m_glyphPairAdjustmentRecords->get_Item(i);
            // Null entries stay in the list but get no key.
            if (record == nullptr)
                continue;
            // The pair of first glyph 5 and second glyph 7 is stored under (7 << 32) | 5 =
            // 30064771077.
            m_glyphPairAdjustmentRecordLookup->Add(
                FNX_GlyphPairKey::KeyOf(record->m_firstAdjustmentRecord.m_glyphIndex,
                    record->m_secondAdjustmentRecord.m_glyphIndex),
                record);
        }
    }

    // The order of the arguments matters: (5, 7) and (7, 5) are different keys. A table whose
    // lookup was never created gives null, the same as an unknown pair.
    FNX_GlyphPairAdjustmentRecord* FNX_FontFeatureTable::Find(uint32_t first, uint32_t second)
    {
        FNX_GlyphPairAdjustmentRecord* record = nullptr;
        if (m_glyphPairAdjustmentRecordLookup.Get() != nullptr)
            m_glyphPairAdjustmentRecordLookup->TryGetValue(FNX_GlyphPairKey::KeyOf(first, second), &record);
        return record;
    }

    // Creates the pair on the first request and then returns that same object, so a change made
    // through one caller is seen by the others.
    FNX_KerningPair* FNX_KerningPair::get_empty()
    {
        if (s_empty.Get() == nullptr)
            s_empty = ostrel::New<FNX_KerningPair>();
        return s_empty;
    }

    void FNX_KerningTable::_ctor()
    {
        kerningPairs = ostrel::New<List<FNX_KerningPair*>>();
    }
}

// clang-format off
OSTREL_GENERIC_CLASS(Fontrix::FNX_Lookup, System::Object, Sealed)

OSTREL_STRUCT(Fontrix::FNX_GlyphValueRecord, Serializable)
{
    // The value fields are private, so each carries SerializeField to be stored with the asset.
    OSTREL_FIELD(m_xPlacement, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_yPlacement, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_xAdvance, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_yAdvance, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_CTOR(void(float, float, float, float))
    OSTREL_CTOR(void(LudexEngine::TextCore::LowLevel::GlyphValueRecord))
    OSTREL_METHODS(get_xPlacement, set_xPlacement, get_yPlacement, set_yPlacement, get_xAdvance, set_xAdvance,
        get_yAdvance, set_yAdvance, op_Addition)
}

OSTREL_STRUCT(Fontrix::FNX_GlyphAdjustmentRecord, Serializable)
{
    OSTREL_FIELD(m_glyphIndex, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_glyphValueRecord, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_CTOR(void(uint32_t, Fontrix::FNX_GlyphValueRecord))
    OSTREL_CTOR(void(LudexEngine::TextCore::LowLevel::GlyphAdjustmentRecord))
    OSTREL_METHODS(get_glyphIndex, set_glyphIndex, get_glyphValueRecord, set_glyphValueRecord)
}

OSTREL_CLASS(Fontrix::FNX_GlyphPairAdjustmentRecord, System::Object, Serializable)
{
    OSTREL_FIELD(m_firstAdjustmentRecord, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_secondAdjustmentRecord, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_featureLookupFlags, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_CTOR(void(Fontrix::FNX_GlyphAdjustmentRecord, Fontrix::FNX_GlyphAdjustmentRecord))
    OSTREL_CTOR(void(LudexEngine::TextCore::LowLevel::GlyphPairAdjustmentRecord))
    OSTREL_METHODS(get_firstAdjustmentRecord, get_secondAdjustmentRecord, get_featureLookupFlags)
}

// Unlike the record types this key is not marked Serializable: it can be derived again from the
// two glyph indices at any time.
OSTREL_STRUCT(Fontrix::FNX_GlyphPairKey)
{
    OSTREL_FIELDS(firstGlyphIndex, secondGlyphIndex, key)
    OSTREL_CTOR(void(uint32_t, uint32_t))
    OSTREL_CTOR(void(Fontrix::FNX_GlyphPairAdjustmentRecord*))
}

OSTREL_CLASS(Fontrix::FNX_FontFeatureTable, System::Object, Serializable)
{
    // Only the list is stored. The lookup is marked NotSerialized and has to be rebuilt with
    // BuildLookup after loading.
    OSTREL_FIELD(m_glyphPairAdjustmentRecords, Internal) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_glyphPairAdjustmentRecordLookup, Internal | NotSerialized)
    OSTREL_CTOR()
    OSTREL_METHODS(get_glyphPairAdjustmentRecords, set_glyphPairAdjustmentRecords, BuildLookup, Find)
}

OSTREL_CLASS(Fontrix::FNX_KerningPair, System::Object, Serializable)
{
    // The old names let data stored under them load into the renamed fields, for example
    // AscII_Left into m_firstGlyph. Changing one of these strings would lose the values in assets
    // that still use it.
    OSTREL_FIELD(s_empty, Private)
    OSTREL_FIELD(m_firstGlyph, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_ATTRIBUTE_INIT(LudexEngine::Serialization::FormerlySerializedAsAttribute,
        attribute->m_oldName = ostrel::NewString("AscII_Left"))
    OSTREL_FIELD(m_firstGlyphAdjustments, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_secondGlyph, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_ATTRIBUTE_INIT(LudexEngine::Serialization::FormerlySerializedAsAttribute,
        attribute->m_oldName = ostrel::NewString("AscII_Right"))
    OSTREL_FIELD(m_secondGlyphAdjustments, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(xOffset)
    OSTREL_ATTRIBUTE_INIT(LudexEngine::Serialization::FormerlySerializedAsAttribute,
        attribute->m_oldName = ostrel::NewString("XadvanceOffset"))
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(uint32_t, Fontrix::FNX_GlyphValueRecord, uint32_t, Fontrix::FNX_GlyphValueRecord))
    OSTREL_METHODS(get_empty)
}

OSTREL_CLASS(Fontrix::FNX_KerningTable, System::Object, Serializable)
{
    OSTREL_FIELDS(kerningPairs)
    OSTREL_CTOR()
}
// clang-format on
