// Glyph pair adjustments of a font asset (kerning and pair positioning), keyed by the pair of glyph
// indices, and the older kerning table they are converted from.
#pragma once

#include "Managed/Fontrix/FontrixLookup.h"
#include "Managed/LudexEngine.TextCoreModule/TextCoreModule.h"

namespace Fontrix
{
    using ostrel::Ref;
    template<typename T>
    using List = System::Collections::Generic::List<T>;

    struct FNX_GlyphValueRecord
    {
        float m_xPlacement, m_yPlacement, m_xAdvance, m_yAdvance;

        void _ctor(float xPlacement, float yPlacement, float xAdvance, float yAdvance)
        {
            m_xPlacement = xPlacement;
            m_yPlacement = yPlacement;
            m_xAdvance = xAdvance;
            m_yAdvance = yAdvance;
        }
        // Copies the engine's record field by field through the constructor above, so both ways of
        // building a record share one assignment order.
        void _ctor(LudexEngine::TextCore::LowLevel::GlyphValueRecord record)
        {
            _ctor(record.xPlacement, record.yPlacement, record.xAdvance, record.yAdvance);
        }
        float get_xPlacement() { return m_xPlacement; }
        void set_xPlacement(float value) { m_xPlacement = value; }
        float get_yPlacement() { return m_yPlacement; }
        void set_yPlacement(float value) { m_yPlacement = value; }
        float get_xAdvance() { return m_xAdvance; }
        void set_xAdvance(float value) { m_xAdvance = value; }
        float get_yAdvance() { return m_yAdvance; }
        void set_yAdvance(float value) { m_yAdvance = value; }
        // Adds component by component and leaves both operands unchanged: (1, 0, -2, 0) + (0, 3,
        // -1, 0) gives (1, 3, -3, 0).
        static FNX_GlyphValueRecord op_Addition(FNX_GlyphValueRecord a, FNX_GlyphValueRecord b)
        {
            return FNX_GlyphValueRecord{a.m_xPlacement + b.m_xPlacement, a.m_yPlacement + b.m_yPlacement,
                a.m_xAdvance + b.m_xAdvance, a.m_yAdvance + b.m_yAdvance};
        }
    };

    struct FNX_GlyphAdjustmentRecord
    {
        uint32_t m_glyphIndex;
        FNX_GlyphValueRecord m_glyphValueRecord;

        void _ctor(uint32_t glyphIndex, FNX_GlyphValueRecord record)
        {
            m_glyphIndex = glyphIndex;
            m_glyphValueRecord = record;
        }
        void _ctor(LudexEngine::TextCore::LowLevel::GlyphAdjustmentRecord record)
        {
            m_glyphIndex = record.glyphIndex;
            // The nested record is filled in place by its own converting constructor.
            m_glyphValueRecord._ctor(record.glyphValueRecord);
        }
        uint32_t get_glyphIndex() { return m_glyphIndex; }
        void set_glyphIndex(uint32_t value) { m_glyphIndex = value; }
        // Returns a copy, so a change to the result reaches this record only through
        // set_glyphValueRecord.
        FNX_GlyphValueRecord get_glyphValueRecord() { return m_glyphValueRecord; }
        void set_glyphValueRecord(FNX_GlyphValueRecord value) { m_glyphValueRecord = value; }
    };

    // One adjustment for each side of a glyph pair. It is a reference type: the list and the
    // lookup of the table hold the same object, so an edited adjustment shows in both, but an
    // edited glyph index leaves the object under its old key until the lookup is rebuilt.
    struct FNX_GlyphPairAdjustmentRecord : System::Object
    {
        FNX_GlyphAdjustmentRecord m_firstAdjustmentRecord;
        FNX_GlyphAdjustmentRecord m_secondAdjustmentRecord;
        int32_t m_featureLookupFlags;

        void _ctor(FNX_GlyphAdjustmentRecord first, FNX_GlyphAdjustmentRecord second)
        {
            m_firstAdjustmentRecord = first;
            m_secondAdjustmentRecord = second;
            m_featureLookupFlags = 0;
        }
        // Converts both halves of the engine's pair; nothing is taken over for the flags, which
        // start at 0.
        void _ctor(LudexEngine::TextCore::LowLevel::GlyphPairAdjustmentRecord record)
        {
            m_firstAdjustmentRecord._ctor(record.firstAdjustmentRecord);
            m_secondAdjustmentRecord._ctor(record.secondAdjustmentRecord);
            m_featureLookupFlags = 0;
        }
        // These getters return copies, so changing what they return does not change the pair.
        FNX_GlyphAdjustmentRecord get_firstAdjustmentRecord() { return m_firstAdjustmentRecord; }
        FNX_GlyphAdjustmentRecord get_secondAdjustmentRecord() { return m_secondAdjustmentRecord; }
        int32_t get_featureLookupFlags() { return m_featureLookupFlags; }
    };

    // The second glyph index in the high half of the key, the first in the low half.
    struct FNX_GlyphPairKey
    {
        uint32_t firstGlyphIndex;
        uint32_t secondGlyphIndex;
        uint64_t key;

        // The key must stay the same expression as in KeyOf, since the table's lookup is filled
        // and searched with that one. First 0x41 and second 0x56 give 0x0000005600000041. The
        // widening to 64 bits has to come before the shift, because shifting a 32-bit value by 32
        // is undefined.
        void _ctor(uint32_t first, uint32_t second)
        {
            firstGlyphIndex = first;
            secondGlyphIndex = second;
            key = (uint64_t(second) << 32) | first;
        }
        // The record must not be null; its two glyph indices are read directly.
        void _ctor(FNX_GlyphPairAdjustmentRecord* record)
        {
            _ctor(record->m_firstAdjustmentRecord.m_glyphIndex, record->m_secondAdjustmentRecord.m_glyphIndex);
        }
        // Gives the bare number without building a key object, which is all that BuildLookup and
        // Find need.
        static uint64_t KeyOf(uint32_t first, uint32_t second) { return (uint64_t(second) << 32) | first; }
    };

    // Holds the stored list and the lookup derived from it. Edits to the list are invisible to
    // Find until BuildLookup runs again.
    struct FNX_FontFeatureTable : System::Object
    {
        Ref<List<FNX_GlyphPairAdjustmentRecord*>> m_glyphPairAdjustmentRecords;
        Ref<FNX_Lookup<FNX_GlyphPairAdjustmentRecord*>> m_glyphPairAdjustmentRecordLookup;

        void _ctor();
        List<FNX_GlyphPairAdjustmentRecord*>* get_glyphPairAdjustmentRecords() { return m_glyphPairAdjustmentRecords; }
        // Replaces the list only; the lookup still describes the former list until it is rebuilt.
        void set_glyphPairAdjustmentRecords(List<FNX_GlyphPairAdjustmentRecord*>* value)
        {
            m_glyphPairAdjustmentRecords = value;
        }
        // Every record under its pair key; a second record for a key raises ArgumentException.
        void BuildLookup();
        // The record of the pair (previous glyph, current glyph), or null.
        FNX_GlyphPairAdjustmentRecord* Find(uint32_t first, uint32_t second);
    };

    // The older kerning records, by code point.
    struct FNX_KerningPair : System::Object
    {
        static inline Ref<FNX_KerningPair> s_empty;

        // Both glyph fields hold code points here, whereas the newer pair records hold glyph
        // indices, so a pair cannot be copied across without mapping its characters to glyphs.
        uint32_t m_firstGlyph;
        FNX_GlyphValueRecord m_firstGlyphAdjustments;
        uint32_t m_secondGlyph;
        FNX_GlyphValueRecord m_secondGlyphAdjustments;
        // Neither constructor assigns this field; a pair built from adjustments leaves it at its
        // initial value.
        float xOffset;

        void _ctor() {}
        void _ctor(uint32_t first, FNX_GlyphValueRecord firstAdjustments, uint32_t second,
            FNX_GlyphValueRecord secondAdjustments)
        {
            m_firstGlyph = first;
            m_firstGlyphAdjustments = firstAdjustments;
            m_secondGlyph = second;
            m_secondGlyphAdjustments = secondAdjustments;
        }
        // The shared empty pair.
        static FNX_KerningPair* get_empty();
    };

    struct FNX_KerningTable : System::Object
    {
        Ref<List<FNX_KerningPair*>> kerningPairs;

        void _ctor();
    };
}
