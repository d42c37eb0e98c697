// Small operations of the text component: colour and number parsing of tag values, UV packing, the
// highlight quad, the package defaults, the special characters and the typeface for a weight.
#include <algorithm>
#include <cmath>
#include <string>

#include "Managed/Fontrix/FontrixComponents.h"
#include "Managed/Fontrix/FontrixLayout.h"
#include "Managed/Fontrix/FontrixSettings.h"
#include "Managed/Fontrix/FontrixText.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.UIModule/UIModule.h"

namespace Fontrix
{
    // Serves the text component by reading tag values, packing UVs and preparing its defaults. Tag
    // values come as ranges of UTF-16 units; the colour and number readers check each index
    // against the array, so a range that runs past its end gives default digits or stops early.
    // FindSpecialCharacters fills the underline and ellipsis characters, either of which may end
    // up null, and DrawHighlightQuadImpl needs the first of them. FNX_AsciiName makes names for
    // log messages, with '?' for each unit from 0x80 up and an empty string for null.
    std::string FNX_AsciiName(System::String* s)
    {
        std::string out;
        for (int32_t i = 0; s != nullptr && i < s->length; ++i)
            out += s->chars[i] < 0x80 ? char(s->chars[i]) : '?';
        return out;
    }

    namespace
    {
        using Units = ostrel::Array<char16_t>;

        // The value of a unit, or 15 (as for any non-digit) outside the array.
        int32_t DigitAt(Units* units, int64_t i)
        {
            // The 64-bit index lets callers add offsets to a start near the int32 limit without
            // wrapping.
            return i >= 0 && i < units->Length() ? FNX_Text::HexDigitValue((*units)[i]) : 15;
        }
        // Times 17 doubles the digit, as in short hex colours: 8 becomes 136, which is 0x88, and F
        // becomes 255.
        uint8_t Single(Units* units, int64_t i)
        {
            return uint8_t(DigitAt(units, i) * 17);
        }
        uint8_t Pair(Units* units, int64_t i)
        {
            return uint8_t(DigitAt(units, i) * 16 + DigitAt(units, i + 1));
        }
        // Three or four single digits, or three or four pairs, from first.
        Color32 ColorFrom(Units* units, int64_t first, bool pairs, bool alpha)
        {
            if (pairs)
                return Color32{Pair(units, first), Pair(units, first + 2), Pair(units, first + 4),
                    alpha ? Pair(units, first + 6) : uint8_t(255)};
            return Color32{Single(units, first), Single(units, first + 1), Single(units, first + 2),
                alpha ? Single(units, first + 3) : uint8_t(255)};
        }
        bool IsDigit(char16_t unit)
        {
            return unit >= u'0' && unit <= u'9';
        }
        std::string Utf8(System::String* s)
        {
            return FNX_AsciiName(s);
        }
        // Raises the managed null exception and otherwise hands the pointer back, so that the
        // check fits inside an expression.
        template<typename T>
        T* Required(T* object)
        {
            if (object == nullptr)
                ostrel::ThrowNew("System", "NullReferenceException",
                    "Object reference not set to an instance of an object.");
            return object;
        }
        bool WarningsEnabled()
        {
            FNX_Settings* settings = FNX_Settings::GetSettings();
            return settings == nullptr || !settings->m_missingCharacterWarningsOff;
        }
    }

    // count alone decides the form, and the units before the digits are skipped unread: one unit
    // for 4, 5, 7 and 9, seven for 10, 11, 13 and 15, which leaves 3, 4, 6 or 8 digits. With count
    // 7, #FF8000 gives 255, 128, 0 and alpha 255. Any other count gives white.
    Color32 FNX_Text::HexToColor(Units* units, int32_t count)
    {
        if (units == nullptr)
            ostrel::ThrowNew("System", "NullReferenceException",
                "Object reference not set to an instance of an object.");
        switch (count)
        {
            case 4: return ColorFrom(units, 1, false, false);
            case 5: return ColorFrom(units, 1, false, true);
            case 7: return ColorFrom(units, 1, true, false);
            case 9: return ColorFrom(units, 1, true, true);
            case 10: return ColorFrom(units, 7, false, false);
            case 11: return ColorFrom(units, 7, false, true);
            case 13: return ColorFrom(units, 7, true, false);
            case 15: return ColorFrom(units, 7, true, true);
            default: return s_white32;
        }
    }

    // Accepts only the six- and eight-digit forms, after one skipped unit: start 3 with count 9
    // reads pairs at 4, 6, 8 and 10. Other counts give white.
    Color32 FNX_Text::HexRangeToColor(Units* units, int32_t start, int32_t count)
    {
        if (units == nullptr)
            ostrel::ThrowNew("System", "NullReferenceException",
                "Object reference not set to an instance of an object.");
        if (count == 7)
            return ColorFrom(units, int64_t(start) + 1, true, false);
        if (count == 9)
            return ColorFrom(units, int64_t(start) + 1, true, true);
        return s_white32;
    }

    // Reads one number from a range and leaves in last the position it stopped at: a comma, the
    // space straight after that comma, or the end of the range. Units other than digits, points
    // and commas are passed over, so 12px gives 12, and a range without digits gives 0. Start 0 is
    // not read: it returns -9999 with last 0.
    float FNX_Text::ParseNumber(Units* units, int32_t start, int32_t count, int32_t* last)
    {
        if (start == 0)
        {
            *last = 0;
            return -9999.0f;
        }
        const int64_t end = int64_t(start) + count;
        // Reading stops at the buffer's length, yet last still reports the requested end; null
        // units read as an empty buffer.
        const int64_t available = std::min<int64_t>(end, units != nullptr ? units->Length() : 0);
        // Positions before the buffer hold nothing to read.
        int64_t i = std::max<int64_t>(start, 0);
        float sign = 1.0f;
        if (i < available && ((*units)[i] == u'-' || (*units)[i] == u'+'))
        {
            sign = (*units)[i] == u'-' ? -1.0f : 1.0f;
            ++i;
        }
        float value = 0.0f;
        bool fraction = false;
        float decimal = 0.1f;  // the weight of the next digit after the point
        for (; i < available; ++i)
        {
            const char16_t unit = (*units)[i];
            if (IsDigit(unit))
            {
                // The sign goes into each digit, so the sum moves away from zero on both sides of
                // the point: -1, then -1.2, then -1.25.
                const float digit = sign * float(unit - u'0');
                if (!fraction)
                    value = value * 10.0f + digit;
                else
                {
                    value += digit * decimal;
                    decimal *= 0.1f;
                }
            }
            else if (unit == u'.')
                fraction = true;
            else if (unit == u',')
            {
                *last = int32_t(i + 1 < end && i + 1 < available && (*units)[i + 1] == u' ' ? i + 1 : i);
                return value;
            }
        }
        *last = int32_t(std::clamp<int64_t>(end, INT32_MIN, INT32_MAX));
        return value;
    }

    // Traced for start 5 and count 5 over "1, 25": the first number stops on the space at 7, the
    // second starts at 8 and reaches the end at 10, so 1 and 25 are stored and 2 is returned.
    // Numbers beyond the capacity of values are left unread; a null values or a count below 1
    // returns 0.
    int32_t FNX_Text::ParseAttributeList(Units* units, int32_t start, int32_t count, ostrel::Array<float>* values)
    {
        const int64_t end = int64_t(start) + count;
        int32_t stored = 0;
        if (count <= 0)
            return 0;
        int64_t position = start;
        int64_t last = start;
        // Reads on until a number ends at the range's end: a trailing comma gives one more number (0).
        while (last < end && values != nullptr && stored < values->Length())
        {
            int32_t next = 0;
            (*values)[stored++] = ParseNumber(units, int32_t(position), int32_t(end - position), &next);
            // Parsing always moves on: past the comma (and its space) or to the end.
            last = std::max<int64_t>(next, position);
            position = last + 1;
        }
        return stored;
    }

    // Packs two coordinates from 0 to 1 into one float, nine bits each, x above y. 0.5 and 0.25
    // become 255 and 127, packed as 255 * 4096 + 127 = 1044607. The largest result, 2093567, is
    // below 2^24, so the float holds it exactly.
    float FNX_Text::PackUV(float x, float y)
    {
        const double packedX = std::trunc(double(x) * 511.0);
        const double packedY = std::trunc(double(y) * 511.0);
        return float(packedX * 4096.0 + packedY);
    }

    // Multiplies in single precision, where a product just under a whole number may round up
    // before truncation, so its packed value can differ from the other overload's.
    Vector2 FNX_Text::PackUV(float x, float y, float scale)
    {
        const float packedX = std::trunc(x * 511.0f);
        const float packedY = std::trunc(y * 511.0f);
        return Vector2{packedX * 4096.0f + packedY, scale};
    }

    // All four corners sample one point at the centre of the underline glyph, which fills the quad
    // evenly. index moves on by four only when the quad has been written.
    void FNX_Text::DrawHighlightQuadImpl(int32_t* index, LudexEngine::Vector3 start, LudexEngine::Vector3 end,
        Color32 color)
    {
        if (m_underlineCharacter.Get() == nullptr || m_underlineCharacter->m_glyph.Get() == nullptr)
        {
            if (WarningsEnabled())
                LudexEngine::Debug::LogWarning(
                    ostrel::NewString(
                        ("Unable to draw a highlight for text object " + Utf8(get_name()) + ": no underline character.")
                            .c_str()),
                    this);
            return;
        }
        const int32_t i = *index;
        if (!ReserveFirstBuffer(i + 4, m_drawingDecorations))
            return;
        FNX_MeshInfo& mesh = (*m_textInfo->meshInfo)[0];

        (*mesh.vertices)[i] = start;
        (*mesh.vertices)[i + 1] = LudexEngine::Vector3{start.x, end.y, 0.0f};
        (*mesh.vertices)[i + 2] = end;
        (*mesh.vertices)[i + 3] = LudexEngine::Vector3{end.x, start.y, 0.0f};

        const GlyphRect rect = m_underlineCharacter->m_glyph->glyphRect;
        // The centre column in whole texels.
        const int32_t centreX = rect.x + rect.width / 2;
        // The row may fall on a half texel, unlike the column: y 20 and height 5 give 22.5.
        const Vector2 uv{float(centreX) / float(m_fontAsset->m_atlasWidth),
            (float(rect.y) + float(rect.height) * 0.5f) / float(m_fontAsset->m_atlasHeight)};
        // The highlight is never more opaque than the text's own colour.
        if (m_fontColor32.a < color.a)
            color.a = m_fontColor32.a;
        for (int32_t k = 0; k < 4; ++k)
        {
            (*mesh.uv0)[i + k] = uv;
            (*mesh.uv2)[i + k] = Vector2{0.0f, 1.0f};
            (*mesh.colors)[i + k] = color;
        }
        *index = i + 4;
    }

    void FNX_Text::ApplyDefaultSettings()
    {
        // Goes on for a text that was never set, or while the defaults are still pending;
        // otherwise the component keeps its settings.
        if (m_text.Get() != nullptr && !m_defaultsPending)
            return;
        if (FNX_Settings::get_autoSizeContainer())
            set_autoSizeContainer(true);
        else
        {
            // The 3-D text has a canvas renderer too, so the kind is told by the type.
            const bool ui = ostrel::As<FNX_UIText>(this) != nullptr;
            Required(get_rectTransform())
                ->set_sizeDelta(
                    ui ? FNX_Settings::get_uiTextContainerSize() : FNX_Settings::get_meshTextContainerSize());
        }
        m_wordWrap = FNX_Settings::get_wordWrappingDefault();
        m_kerning = FNX_Settings::get_kerningDefault();
        m_extraPadding = FNX_Settings::get_extraPaddingDefault();
        m_tintSprites = FNX_Settings::get_tintSpritesDefault();
        m_parseEscapes = FNX_Settings::get_escapeParsingDefault();
        m_fontSize = m_fontSizeBase = FNX_Settings::get_defaultFontSize();
        // Both limits derive from the font size assigned just above, so that line has to come
        // first: size 36 with a ratio of 0.5 gives 18.
        m_autoSizeMin = m_fontSize * FNX_Settings::get_autoSizeMinRatio();
        m_autoSizeMax = m_fontSize * FNX_Settings::get_autoSizeMaxRatio();
        m_defaultsPending = false;
        SetRaycastTarget(FNX_Settings::get_raycastTargetDefault());
    }

    // The font's own table is searched before its fallbacks. A miss still overwrites the target
    // with null, so no character of a previously used font lingers; DrawHighlightQuadImpl and
    // SetEllipsisRecord test for that null.
    void FNX_Text::FindSpecialCharacters(FNX_FontAsset* fontAsset)
    {
        struct Special
        {
            uint32_t unicode;
            Ref<FNX_Character>* target;
            const char* what;
        };
        const Special specials[] = {{0x5F, &m_underlineCharacter, "Underscore character"},
            {0x2026, &m_ellipsisCharacter, "Ellipsis character"}};
        for (const Special& special : specials)
        {
            FNX_Character* character = nullptr;
            FNX_Lookup<FNX_Character*>* lookup = Required(fontAsset)->get_characterLookupTable();
            if (lookup == nullptr || !lookup->TryGetValue(special.unicode, &character))
            {
                bool alternative = false;
                FNX_FontAsset* found = nullptr;
                character = FNX_FontAssetUtilities::GetCharacterFromFontAssets(special.unicode,
                    fontAsset->m_fallbackFontAssetTable, true, m_styleInEffect, m_weightInEffect, &alternative, &found);
            }
            *special.target = character;
            if (character == nullptr && WarningsEnabled())
                LudexEngine::Debug::LogWarning(
                    ostrel::NewString((std::string(special.what) + " not found in font asset " +
                        Utf8(fontAsset->get_name()) + " or its fallbacks, for text object " + Utf8(get_name()) + ".")
                                          .c_str()),
                    this);
        }
    }

    // Italic counts if either the style in effect or the component's style has bit 2. Integer
    // division picks the entry, 700 giving 7 and 450 giving 4, so the table must reach that far;
    // the entry's typeface is returned as it is, null included.
    FNX_FontAsset* FNX_Text::FontAssetForWeight(int32_t weight)
    {
        const bool italic = ((m_styleInEffect | m_fontStyle) & 2) != 0;
        const FNX_FontWeightPair& pair = (*m_currentFontAsset->m_fontWeightTable)[weight / 100];
        return italic ? pair.italicTypeface.Get() : pair.regularTypeface.Get();
    }

    // Builds the string from the laid-out character records, not from m_text. The count is clamped
    // to the array because the two are separate fields.
    System::String* FNX_Text::GetProcessedText()
    {
        if (m_textInfo.Get() == nullptr)
            return ostrel::NewString("");
        FNX_TextInfo* info = m_textInfo;
        const int64_t count = std::clamp<int64_t>(info->characterCount, 0,
            info->characterInfo.Get() != nullptr ? info->characterInfo->Length() : 0);
        std::u16string units;
        for (int64_t i = 0; i < count; ++i)
            units += (*info->characterInfo)[i].character;
        return ostrel::NewStringUTF16(units.data(), int32_t(units.size()));
    }

    // Overwrites the tag's first code and closes the gap in place. With codes 97, 60, 98, 114, 62,
    // 99, 0, at 1 and length 4, the replacement lands at 1, 99 moves from 5 to 2 and 0 from 6 to
    // 3. The array keeps its length, so its last three entries hold old values.
    void FNX_Text::ReplaceWithCharacter(ostrel::Array<int32_t>* codes, int32_t at, int32_t tagLength, int32_t code)
    {
        (*Required(codes))[at] = code;
        // A tag is at least one code long: a shorter length moves nothing.
        const int64_t shift = std::max(tagLength, 1) - 1;
        for (int64_t i = int64_t(at) + std::max(tagLength, 1); i < codes->Length(); ++i)
            (*codes)[i - shift] = (*codes)[i];
    }
}
