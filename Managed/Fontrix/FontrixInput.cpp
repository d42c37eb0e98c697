// Conversion of strings, character arrays and formatted numbers into the input buffer.
#include <algorithm>
#include <cmath>

#include "Managed/Fontrix/FontrixText.h"
#include "Runtime/Utilities/UTF8.h"

namespace Fontrix
{
    namespace
    {
        // Markup of a line break and of the opening and closing of a style.
        constexpr char16_t kLineBreakTag[] = u"<BR>";
        constexpr char16_t kStyleOpenTag[] = u"<STYLE=";
        constexpr char16_t kStyleCloseTag[] = u"</STYLE>";
        // The lengths leave out the terminating null and must change together with the strings
        // above.
        constexpr int32_t kLineBreakLength = 4, kStyleOpenLength = 7, kStyleCloseLength = 8;
        // Styles that open styles nest at most as deep as the style stack holds.
        constexpr int32_t kMaxStyleDepth = 16;

        // Works on UTF-16 units of a source text and on the 32-bit codes of a style definition.
        // Only the input is folded, so the tag constants must already be written in folded form.
        // The argument count is the end of the whole text, not the number of units left after i.
        template<typename Unit>
        bool MatchTagAt(const Unit* units, int32_t count, const char16_t* tag, int32_t length, int32_t i)
        {
            if (count - i < length)
                return false;
            for (int32_t k = 0; k < length; ++k)
            {
                const int32_t unit = int32_t(units[i + k]);
                // Codes outside 16 bits skip the fold, because the cast would cut them down:
                // 0x1003C would become 0x3C and pass for an opening angle bracket.
                const int32_t folded = unit >= 0 && unit < 0x10000
                    ? FNX_TextUtilities::FoldCharacter(char16_t(unit))
                    : unit;
                if (folded != int32_t(tag[k]))
                    return false;
            }
            return true;
        }
        // The smallest power of two above v.
        int32_t NextPowerOfTwo(int32_t v)
        {
            // Strictly above, so 7 gives 8 but 8 gives 16. The bound in the loop stops the shift
            // at 0x40000000, which still fits the signed result.
            uint32_t p = 1;
            while (p <= uint32_t(v) && p < 0x40000000u)
                p <<= 1;
            return int32_t(p);
        }
        // The caller must have checked that all the digits lie inside the text. Eight digits fill
        // 32 bits, hence the unsigned accumulator. The digits 0041 give 65.
        int32_t ParseHex(const char16_t* units, int32_t digits)
        {
            uint32_t value = 0;
            for (int32_t k = 0; k < digits; ++k)
                value = (value << 4) | uint32_t(FNX_Text::HexDigitValue(units[k]));
            return int32_t(value);
        }
    }

    int32_t FNX_Text::HexDigitValue(char16_t unit)
    {
        if (unit >= u'0' && unit <= u'9')
            return unit - u'0';
        if (unit >= u'A' && unit <= u'F')
            return unit - u'A' + 10;
        if (unit >= u'a' && unit <= u'f')
            return unit - u'a' + 10;
        // Any other unit counts as 15 instead of stopping the escape, so the digits 00G1 are read
        // as 0x00F1.
        return 15;
    }

    // Up to 1024 the result is the smallest power of two not below count, so 600 gives 1024 and 0
    // gives 1. From 1025 on a fixed reserve is added instead, so 1025 gives 1281.
    int32_t FNX_Text::RequestedArraySize(int32_t count)
    {
        if (count >= 1025)
            return count + 256;
        int32_t size = 1;
        while (size < count)
            size <<= 1;
        return size;
    }

    // Afterwards index n can be written. Growing replaces the array object, so a pointer to the
    // old data must not be kept across a call.
    void FNX_Text::EnsureBuffer(int32_t n)
    {
        if (m_inputBuffer.Get() == nullptr)
            m_inputBuffer = ostrel::Array<FNX_InputChar>::New(8);
        const int32_t length = int32_t(m_inputBuffer->Length());
        if (n < length)
            return;
        // The first term at least doubles a power-of-two length, and the second covers an index
        // far beyond the end. With length 8, n = 8 gives 16 and n = 20 gives 32.
        const int32_t size = std::max(NextPowerOfTwo(length + 1), NextPowerOfTwo(n));
        auto* grown = ostrel::Array<FNX_InputChar>::New(size);
        std::copy_n(m_inputBuffer->Data(), length, grown->Data());
        m_inputBuffer = grown;
    }

    // Sets only the code and leaves stringIndex and length of the slot untouched. The slot is
    // ensured on each call, so callers need not reserve space.
    void FNX_Text::Put(int32_t& n, int32_t unicode)
    {
        EnsureBuffer(n);
        (*m_inputBuffer)[n++].unicode = unicode;
    }

    // Replaces the whole record, with the place in the source text where the code came from.
    void FNX_Text::Put(int32_t& n, int32_t unicode, int32_t stringIndex, int32_t length)
    {
        EnsureBuffer(n);
        (*m_inputBuffer)[n++] = FNX_InputChar{unicode, stringIndex, length};
    }

    // Hashes the name up to the closing bracket, looks the style up and writes its opening tags to
    // the buffer. On false neither the stack nor n has changed, so the caller can keep the tag as
    // plain text. On true the caller resumes after closePosition.
    template<typename Unit>
    bool FNX_Text::ExpandStyleOpening(const Unit* units, int32_t count, int32_t i, int32_t& closePosition, int32_t& n)
    {
        // A definition may open further styles, even itself, through CopyStyleDefinition. The
        // limit ends that recursion, and the refused tag is then copied as text.
        if (m_styleDepth >= kMaxStyleDepth)
            return false;
        uint32_t hash = 0;
        // Zero can stand for "no closing bracket", since the search starts at least seven units
        // into the text.
        closePosition = 0;
        for (int32_t j = i + kStyleOpenLength; j < count; ++j)
        {
            const int32_t unit = int32_t(units[j]);
            // Quotes stay out of the hash, so a name gives the same style with or without them.
            if (unit == '"')
                continue;
            if (unit == '>')
            {
                closePosition = j;
                break;
            }
            // The units are hashed as written, without folding, and must yield the key the style
            // sheet uses. For the name H1: 72 after the first unit, then 72 * 33 = 2376, xor 49 =
            // 2425. Unsigned arithmetic lets long names wrap.
            hash = (hash * 33u) ^ uint32_t(unit);
        }
        FNX_Style* style = FNX_StyleSheet::GetStyle(int32_t(hash));
        if (style == nullptr || closePosition == 0)
            return false;
        // Pushed before the definition is copied, so that styles opened inside it lie above this
        // one and are closed first.
        m_styleStack->Push(style->get_hashCode());
        // The depth counts expansions in progress, not open styles. Any number of styles may
        // follow one another in a text without reaching the limit.
        ++m_styleDepth;
        CopyStyleDefinition(style->get_openingTagArray(), n);
        --m_styleDepth;
        return true;
    }

    // A closing tag carries no name, so the style is taken from the top of the stack. Both callers
    // ignore the result and skip the tag even when no style is found.
    bool FNX_Text::ExpandStyleClosing(int32_t& n)
    {
        const int32_t hash = m_styleStack->get_Count() > 0 ? m_styleStack->Current() : 0;
        m_styleStack->Pop();
        FNX_Style* style = FNX_StyleSheet::GetStyle(hash);
        if (style == nullptr)
            return false;
        // At the limit the style is already off the stack, but its closing tags are not written.
        if (m_styleDepth >= kMaxStyleDepth)
            return true;
        ++m_styleDepth;
        CopyStyleDefinition(style->get_closingTagArray(), n);
        --m_styleDepth;
        return true;
    }

    // Copies the codes of a definition and expands line breaks and nested styles on the way; other
    // tags pass through unchanged. There is no rich text test here because ConvertTag, where each
    // expansion starts, has already made it.
    void FNX_Text::CopyStyleDefinition(ostrel::Array<int32_t>* definition, int32_t& n)
    {
        if (definition == nullptr)
            return;
        const int32_t* codes = definition->Data();
        const int32_t count = int32_t(definition->Length());
        for (int32_t k = 0; k < count;)
        {
            if (codes[k] == '<')
            {
                int32_t close = 0;
                if (MatchTagAt(codes, count, kLineBreakTag, kLineBreakLength, k))
                {
                    // Written without a source position, since this break comes from the
                    // definition and not from the source text.
                    Put(n, 10);
                    k += kLineBreakLength;
                    continue;
                }
                // When the expansion is refused, control falls through to the last Put, which
                // copies the bracket, and the rest of the tag follows code by code.
                if (MatchTagAt(codes, count, kStyleOpenTag, kStyleOpenLength, k) &&
                    ExpandStyleOpening(codes, count, k, close, n))
                {
                    k = close + 1;
                    continue;
                }
                if (MatchTagAt(codes, count, kStyleCloseTag, kStyleCloseLength, k))
                {
                    ExpandStyleClosing(n);
                    k += kStyleCloseLength;
                    continue;
                }
            }
            Put(n, codes[k++]);
        }
    }

    // On true the tag is consumed and i stands behind it. On false neither i nor n has moved, and
    // the caller must write the unit itself or its loop would not advance.
    template<typename Unit>
    bool FNX_Text::ConvertTag(const Unit* units, int32_t count, int32_t& i, int32_t& n, bool positions)
    {
        if (int32_t(units[i]) != '<' || !m_richText)
            return false;
        int32_t close = 0;
        if (MatchTagAt(units, count, kLineBreakTag, kLineBreakLength, i))
        {
            if (positions)
                Put(n, 10, i, 1);
            else
                Put(n, 10);
            i += kLineBreakLength;
            return true;
        }
        if (MatchTagAt(units, count, kStyleOpenTag, kStyleOpenLength, i) &&
            ExpandStyleOpening(units, count, i, close, n))
        {
            i = close + 1;
            return true;
        }
        if (MatchTagAt(units, count, kStyleCloseTag, kStyleCloseLength, i))
        {
            ExpandStyleClosing(n);
            i += kStyleCloseLength;
            return true;
        }
        return false;
    }

    void FNX_Text::StringToBuffer(System::String* source, bool escapes)
    {
        // Handled apart because the source is dereferenced below.
        if (source == nullptr)
        {
            int32_t n = 0;
            Terminate(n);
            return;
        }
        EnsureBuffer(0);
        m_styleStack->SetDefault(0);
        m_styleDepth = 0;
        // With escapes set, the hexadecimal forms are read in any case, while the short ones such
        // as backslash n also need m_parseEscapes.
        EscapedUnitsToBuffer(source->chars, source->length, escapes, m_parseEscapes, true);
    }

    // Each pass tries an escape, then a surrogate pair, then a tag, and last the plain unit. The
    // flag escapes switches all backslash handling, and controls adds the short forms to the
    // hexadecimal ones.
    void FNX_Text::EscapedUnitsToBuffer(const char16_t* s, int32_t count, bool escapes, bool controls, bool positions)
    {
        int32_t n = 0;
        // Where a code came from, when the buffer keeps it.
        auto put = [&](int32_t code, int32_t at, int32_t length) {
            if (positions)
                Put(n, code, at, length);
            else
                Put(n, code);
        };
        for (int32_t i = 0; i < count;)
        {
            // A backslash at the very end has nothing to escape and is kept as text.
            if (escapes && s[i] == u'\\' && i + 1 < count)
            {
                const char16_t next = s[i + 1];
                const int32_t control = next == u'n' ? 10 : next == u'r' ? 13 : next == u't' ? 9 : 0;
                if (controls && control != 0)
                {
                    put(control, i, 1);
                    i += 2;
                    continue;
                }
                // The unit after an escaped backslash is written in the same step so that it is
                // not read as an escape. Two backslashes and an n give the codes 92 and 110, not a
                // line break.
                if (controls && next == u'\\' && i + 2 < count)
                {
                    EnsureBuffer(n + 1);
                    Put(n, s[i + 1]);
                    Put(n, s[i + 2]);
                    i += 3;
                    continue;
                }
                // The form takes ten units: backslash, U and eight digits, the last at i + 9. The
                // digits 0001F600 give the single code 128512 with length 10. A shorter rest stays
                // plain text.
                if (next == u'U' && i + 9 < count)
                {
                    put(ParseHex(s + i + 2, 8), i, 10);
                    i += 10;
                    continue;
                }
                if (next == u'u' && i + 5 < count)
                {
                    put(ParseHex(s + i + 2, 4), i, 6);
                    i += 6;
                    continue;
                }
            }
            // A pair becomes one code with length 2: 0xD83D and 0xDE00 give 0x1F600. A surrogate
            // without its partner goes on as a code of its own.
            if (IsHighSurrogate(s[i]) && i + 1 < count && IsLowSurrogate(s[i + 1]))
            {
                put(int32_t(CombineSurrogates(s[i], s[i + 1])), i, 2);
                i += 2;
                continue;
            }
            if (ConvertTag(s, count, i, n, positions))
                continue;
            put(s[i], i, 1);
            ++i;
        }
        Terminate(n);
    }

    // Formatted text and arrays: tags as for strings, no source positions.
    template<typename Unit>
    void FNX_Text::UnitsToBuffer(const Unit* units, int32_t count, bool surrogates)
    {
        // With surrogates set, pairs are joined and a backslash is plain text, as formatted text
        // needs it. Without it, backslash n, r and t are converted and each unit goes in by
        // itself.
        int32_t n = 0;
        EnsureBuffer(0);
        // Styles left open by the previous text must not be closed by a tag in this one.
        m_styleStack->Clear();
        m_styleDepth = 0;
        for (int32_t i = 0; i < count;)
        {
            const int32_t unit = int32_t(units[i]);
            if (!surrogates && unit == '\\' && i + 1 < count)
            {
                const int32_t next = int32_t(units[i + 1]);
                const int32_t control = next == 'n' ? 10 : next == 'r' ? 13 : next == 't' ? 9 : 0;
                if (control != 0)
                {
                    Put(n, control);
                    i += 2;
                    continue;
                }
            }
            if (surrogates && IsHighSurrogate(uint32_t(unit)) && i + 1 < count &&
                IsLowSurrogate(uint32_t(units[i + 1])))
            {
                Put(n, int32_t(CombineSurrogates(uint32_t(unit), uint32_t(units[i + 1]))));
                i += 2;
                continue;
            }
            if (ConvertTag(units, count, i, n, false))
                continue;
            Put(n, unit);
            ++i;
        }
        Terminate(n);
    }

    // Call this once the buffer is filled. The source Converted makes PrepareInputBuffer keep the
    // buffer instead of filling it again from m_text, which the direct setters leave unchanged.
    void FNX_Text::AfterDirectInput()
    {
        m_inputSource = int32_t(FNX_TextInputSource::Converted);
        MarkChanged(true, true);
        DirtyVerticesAndLayout();
    }

    // Backslashes stay as they are here, whatever m_parseEscapes says.
    void FNX_Text::SetText(System::String* source)
    {
        StringToBuffer(source, false);
        AfterDirectInput();
    }

    void FNX_Text::SetText(System::Text::StringBuilder* source)
    {
        EnsureBuffer(0);
        m_styleStack->Clear();
        m_styleDepth = 0;
        // Escapes only while they are parsed; no source positions.
        const int32_t count = source == nullptr ? 0 : source->get_Length();
        // A null builder has count 0, so the null pointer is never read and only the end of the
        // text is written.
        EscapedUnitsToBuffer(source == nullptr ? nullptr : source->Units(), count, m_parseEscapes, true, false);
        AfterDirectInput();
    }

    void FNX_Text::SetCharArray(ostrel::Array<char16_t>* source)
    {
        // Unit is named because it cannot be deduced from a null pointer.
        if (source == nullptr)
            UnitsToBuffer<char16_t>(nullptr, 0, false);
        else
            UnitsToBuffer(source->Data(), int32_t(source->Length()), false);
        AfterDirectInput();
    }

    void FNX_Text::SetCharArray(ostrel::Array<char16_t>* source, int32_t start, int32_t length)
    {
        // A range outside the array keeps to the array.
        const int64_t size = source == nullptr ? 0 : source->Length();
        // The 64-bit sum cannot overflow, and a negative length counts as 0. For an array of 5,
        // start 3 with length 10 gives the range 3 to 5, and start -2 with length 4 gives 0 to 2,
        // as the part before the array is dropped.
        const int64_t first = std::clamp<int64_t>(start, 0, size);
        const int64_t end = std::clamp<int64_t>(int64_t(start) + std::max(length, 0), first, size);
        UnitsToBuffer(source == nullptr ? nullptr : source->Data() + first, int32_t(end - first), false);
        AfterDirectInput();
    }

    void FNX_Text::SetCharArray(ostrel::Array<int32_t>* source, int32_t start, int32_t length)
    {
        const int64_t size = source == nullptr ? 0 : source->Length();
        // Same range rule as for 16-bit units. A start at or past the end gives an empty range,
        // and the text becomes empty.
        const int64_t first = std::clamp<int64_t>(start, 0, size);
        const int64_t end = std::clamp<int64_t>(int64_t(start) + std::max(length, 0), first, size);
        UnitsToBuffer(source == nullptr ? nullptr : source->Data() + first, int32_t(end - first), false);
        AfterDirectInput();
    }

    // Once the buffer is full, further units are dropped and out stays put, so callers need no
    // check of their own.
    void FNX_Text::AppendFormatUnit(int32_t& out, char16_t unit)
    {
        // The last unit stays free for the terminator.
        if (out < kFormatBufferLength - 1)
            (*m_formatBuffer)[out++] = unit;
    }

    void FNX_Text::AppendInteger(double value, int32_t& out)
    {
        if (value < 0)
        {
            AppendFormatUnit(out, u'-');
            value = -value;
        }
        // Digits come out lowest first and are turned round at the end: 12 is written as 2, 1 and
        // then reversed. Starting behind the sign keeps the minus in front. The loop body runs at
        // least once, so 0 gives one digit.
        const int32_t first = out;
        do
        {
            AppendFormatUnit(out, char16_t(u'0' + int32_t(std::fmod(value, 10.0))));
            value /= 10.0;
        } while (value > 0.999 && out < kFormatBufferLength - 1);
        std::reverse(m_formatBuffer->Data() + first, m_formatBuffer->Data() + out);
    }

    void FNX_Text::AppendFloat(double value, int32_t decimals, int32_t& out)
    {
        // Infinity stays infinite however often it is divided by ten, and NaN has no defined
        // conversion to an integer, so neither may reach the digit loops.
        if (!std::isfinite(value))
        {
            const char* word = std::isnan(value) ? "NaN" : value > 0 ? "Infinity" : "-Infinity";
            for (const char* c = word; *c != 0; ++c)
                AppendFormatUnit(out, char16_t(*c));
            return;
        }
        if (value < 0)
        {
            AppendFormatUnit(out, u'-');
            value = -value;
        }
        // Later digits are cut off, not rounded, so all rounding comes from this table value. The
        // sign is already gone, which makes it work alike for both signs.
        value += double((*m_roundingTable)[std::clamp(decimals, 0, 9)]);
        // Taken after the rounding so that a carry reaches it: with a table value of 0.005, 9.996
        // becomes 10.001 and gives 10 and not 9.
        const double integerPart = std::trunc(value);
        AppendInteger(integerPart, out);
        if (decimals <= 0)
            return;
        AppendFormatUnit(out, u'.');
        double fraction = value - integerPart;
        // Each round moves one digit in front of the point: 0.25 becomes 2.5 and gives 2, then the
        // remaining 0.5 gives 5. The loop also ends when the buffer is full.
        for (int32_t k = 0; k < decimals && out < kFormatBufferLength - 1; ++k)
        {
            fraction *= 10.0;
            const int32_t digit = std::clamp(int32_t(fraction), 0, 9);
            AppendFormatUnit(out, char16_t(u'0' + digit));
            fraction -= digit;
        }
    }

    // Writes the numbers into m_formatBuffer at once, but leaves tags and surrogate pairs to
    // PrepareInputBuffer, which converts the result later.
    void FNX_Text::SetFormattedText(System::String* format, float a, float b, float c)
    {
        int32_t decimals = 0;
        int32_t out = 0;
        const int32_t count = format == nullptr ? 0 : format->length;
        for (int32_t i = 0; i < count;)
        {
            const char16_t unit = format->chars[i];
            if (unit != u'{')
            {
                AppendFormatUnit(out, unit);
                ++i;
                continue;
            }
            // A placeholder is skipped by a fixed length: 3 units for an index alone, 5 with a
            // colon and one digit. In "HP {0:1}" the brace is at 3, the colon at 5 and the digit
            // at 6, and reading ends at 8.
            int32_t length = 3;
            if (i + 3 < count && format->chars[i + 2] == u':')
            {
                decimals = std::max(0, format->chars[i + 3] - u'0');
                length = 5;
            }
            // A brace at the end of the format has no selector. Like an unknown selector, it
            // writes nothing.
            const char16_t selector = i + 1 < count ? format->chars[i + 1] : u'\0';
            if (selector == u'0')
                AppendFloat(a, decimals, out);
            else if (selector == u'1')
                AppendFloat(b, decimals, out);
            else if (selector == u'2')
                AppendFloat(c, decimals, out);
            i += length;
        }
        (*m_formatBuffer)[out] = u'\0';
        m_formatLength = out;
        m_inputSource = int32_t(FNX_TextInputSource::Formatted);
        MarkChanged(true, true);
        DirtyVerticesAndLayout();
    }

    // Brings the buffer up to date from the current source. Stored text has its escapes read, and
    // text from the property does not. For Converted the buffer already holds the text, so only
    // the arrays are sized.
    void FNX_Text::PrepareInputBuffer()
    {
        m_parseRequired = false;
        switch (FNX_TextInputSource(m_inputSource))
        {
            case FNX_TextInputSource::Stored: StringToBuffer(m_text, true); break;
            case FNX_TextInputSource::Property: StringToBuffer(m_text, false); break;
            case FNX_TextInputSource::Formatted: UnitsToBuffer(m_formatBuffer->Data(), m_formatLength, true); break;
            default: break;
        }
        SizeArrays(m_inputBuffer);
    }

    void FNX_Text::SetTextForMeasure(System::String* source)
    {
        m_text = source;
        m_renderMode = 0;
        // Must be set before the rebuild, as must the text and the mode.
        m_parseRequired = true;
        RebuildNow();
        // Mode 0 applies to the rebuild above only, so this has to stay behind it.
        m_renderMode = 255;
    }
}
