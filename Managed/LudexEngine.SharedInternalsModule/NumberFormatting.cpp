/*
 * Turns numbers into invariant-culture text by working on strings of decimal digits. RealText
 * expands a finite double into all the digits it holds, rounds that string and sets the point; the
 * custom formatter builds on it. CustomNumberText picks one section of the format, reads it into a
 * CustomLayout, computes a CustomDigits from the value, then walks the same section again to place
 * the digits. Both walks must treat quotes, escapes and exponent markers alike, so they share the
 * helpers for them. RoundTripNumberText stands apart and takes its digits straight from
 * std::to_chars.
 */
#include "Managed/LudexEngine.SharedInternalsModule/NumberFormatting.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace LudexEngine
{
    namespace
    {
        // The exact decimal digits of a finite double's magnitude, without leading or trailing zeros ("0" for
        // zero), and the power of ten of the first.
        std::string ExactDigits(double value, int& exponent)
        {
            // 309 integer digits and the 1074 fractional digits the smallest subnormal needs.
            std::vector<char> text(1400);
            // No finite double needs more than 1074 decimals, so this prints the value unrounded
            // and the rounding later sees the true digits. 0.15 is stored as 0.14999..., so
            // RealText gives "0.1" for it at one decimal.
            const std::to_chars_result r = std::to_chars(text.data(), text.data() + text.size(), std::fabs(value),
                std::chars_format::fixed, 1074);
            const std::string whole(text.data(), r.ptr);
            // The precision is not zero, so a point is present and both substr calls are in range.
            const size_t point = whole.find('.');
            std::string digits = whole.substr(0, point) + whole.substr(point + 1);
            // The power of ten of the leftmost digit, before leading zeros are dropped. 123.5 has
            // its point at 3 and gets 2; 0.05 starts at 0 and loses two zeros below, which gives
            // -2.
            exponent = int(point) - 1;
            const size_t first = digits.find_first_not_of('0');
            // Only zero has no other digit. Returning here also keeps npos out of the two erase
            // calls below.
            if (first == std::string::npos)
            {
                exponent = 0;
                return "0";
            }
            digits.erase(0, first);
            exponent -= int(first);
            digits.erase(digits.find_last_not_of('0') + 1);
            return digits;
        }
    }

    // The exponent changes only on a carry out of the front, so the caller must set it before the
    // call.
    std::string RoundDigits(std::string digits, size_t count, int& exponent)
    {
        if (digits.size() <= count)
            return digits.append(count - digits.size(), '0');
        // The first dropped digit decides alone: with exact digits, a 5 or more there means at
        // least half a unit of the last kept place.
        const bool up = digits[count] >= '5';
        digits.resize(count);
        size_t i = count;
        // The carry turns trailing nines into zeros and stops at the first other digit: "1996" to
        // three digits becomes "199", then "200".
        while (up && i > 0 && digits[i - 1] == '9')
            digits[--i] = '0';
        // Every kept digit was a nine. "996" to two digits gives "00" and then "100", one digit
        // more than count, which callers have to trim or take into the integer part.
        if (up && i == 0)
        {
            digits.insert(0, "1");
            ++exponent;
        }
        else if (up)
            ++digits[i - 1];
        return digits;
    }

    // The value must be finite and the precision not negative, since it is converted to size_t.
    // The sign comes from the sign bit and not from the rounded digits, so -0.001 to two decimals
    // is "-0.00".
    std::string RealText(double value, bool scientific, int precision)
    {
        int exponent = 0;
        std::string digits = ExactDigits(value, exponent);
        std::string out = std::signbit(value) ? "-" : "";
        if (scientific)
        {
            if (digits == "0")
                exponent = 0;
            digits = RoundDigits(digits, size_t(precision) + 1, exponent);
            // Drops the extra zero a carry leaves. 9.96 with precision 1 rounds to "100" with
            // exponent 1, is cut to "10" and reads "1.0e+01".
            digits.resize(size_t(precision) + 1);
            out += digits[0];
            if (precision > 0)
                out += '.' + digits.substr(1);
            const int magnitude = exponent < 0 ? -exponent : exponent;
            out += exponent < 0 ? "e-" : "e+";
            // The exponent has at least two digits, as in the C form; InvariantNumberText widens
            // it to three for "E".
            if (magnitude < 10)
                out += '0';
            return out + std::to_string(magnitude);
        }
        // Digits from the units down: leading zeros put a number under one on the units digit.
        if (exponent < 0)
        {
            // For 0.05 the exponent is -2, so two zeros go in front and the digits start "005",
            // with the first zero on the units place. One decimal then keeps "00", sees the 5 and
            // rounds up to "0.1".
            digits.insert(0, size_t(-exponent), '0');
            exponent = 0;
        }
        // The units digit and those above it number exponent + 1; the rest are the decimals.
        const size_t kept = size_t(exponent) + 1 + size_t(precision);
        digits = RoundDigits(digits, kept, exponent);
        // Measured from the right after rounding, so a carry lands in the integer part: 9.96 to
        // one decimal becomes "100", which splits into "10" and "0".
        const size_t integerDigits = digits.size() - size_t(precision);
        out += digits.substr(0, integerDigits);
        if (precision > 0)
            out += '.' + digits.substr(integerDigits);
        return out;
    }

    namespace
    {
        using U16 = std::u16string;

        constexpr char16_t kPerMille = u'\u2030';

        bool IsDigitPlaceholder(char16_t c)
        {
            return c == u'0' || c == u'#';
        }

        // An exponent marker at i: "E0", "E+0", "E-0" (or with 'e'); its length up to the first zero, or 0.
        size_t ExponentMarkerLength(const U16& text, size_t i)
        {
            if (text[i] != u'E' && text[i] != u'e')
                return 0;
            size_t at = i + 1;
            if (at < text.size() && (text[at] == u'+' || text[at] == u'-'))
                ++at;
            // Without a zero after the letter and sign, as in "E+#", the letter is plain text.
            return at < text.size() && text[at] == u'0' ? at - i : 0;
        }

        // Steps over a quoted string or an escaped character at i; false when text[i] is neither.
        bool SkipLiteral(const U16& text, size_t& i, U16* out)
        {
            // The caller guarantees i < text.size(). On success i can end one past the size, after
            // a trailing backslash or an unclosed quote, so callers must test i < size() again
            // before they index. An unclosed quote takes the rest of the text as its literal.
            const char16_t c = text[i];
            if (c == u'\\')
            {
                if (i + 1 < text.size() && out != nullptr)
                    *out += text[i + 1];
                i += 2;
                return true;
            }
            if (c != u'\'' && c != u'"')
                return false;
            size_t end = i + 1;
            while (end < text.size() && text[end] != c)
                ++end;
            if (out != nullptr)
                out->append(text, i + 1, end - i - 1);
            i = end + 1;
            return true;
        }

        // The sections of a format, split at the ';' outside quotes and escapes (three at most).
        std::vector<U16> SplitSections(const U16& format)
        {
            std::vector<U16> sections(1);
            for (size_t i = 0; i < format.size();)
            {
                const size_t start = i;
                if (SkipLiteral(format, i, nullptr))
                {
                    // Literals are copied with their quotes and backslashes, because ReadLayout
                    // and PlaceDigits have to recognise them again in the section. The min covers
                    // the case where i has passed the end.
                    sections.back().append(format, start, std::min(i, format.size()) - start);
                    continue;
                }
                // Once there are three sections, a further ';' is an ordinary character of the
                // third.
                if (format[i] == u';' && sections.size() < 3)
                    sections.emplace_back();
                else
                    sections.back() += format[i];
                ++i;
            }
            return sections;
        }

        // What one section asks for, gathered before a digit is written, because rounding, padding
        // and scaling depend on the whole section. The scaling, percent and perMille fields count
        // occurrences, and each occurrence multiplies or divides once more.
        struct CustomLayout
        {
            int integerPlaceholders = 0;
            int minInteger = 0;
            int fractionPlaceholders = 0;
            int minFraction = 0;
            bool grouping = false;
            int scaling = 0;
            int percent = 0;
            int perMille = 0;
            bool scientific = false;
            bool exponentPlus = false;
            int exponentDigits = 0;
        };

        CustomLayout ReadLayout(const U16& section)
        {
            CustomLayout layout;
            bool afterPoint = false;
            int firstZero = -1;
            // A comma's meaning depends on what follows it, so it waits here. A digit placeholder
            // after it means grouping, as in "#,##0"; the point or the end of the section means a
            // division by 1000 for each comma, as in "0,,".
            int pendingCommas = 0;
            for (size_t i = 0; i < section.size();)
            {
                if (SkipLiteral(section, i, nullptr))
                    continue;
                const char16_t c = section[i];
                // Only the first exponent marker counts. PlaceDigits applies the same rule with
                // exponentDone, and the two must stay in step.
                if (const size_t marker = layout.scientific ? 0 : ExponentMarkerLength(section, i))
                {
                    layout.scientific = true;
                    // A marker has at least one character after its letter, so i + 1 is in range.
                    layout.exponentPlus = section[i + 1] == u'+';
                    i += marker;
                    while (i < section.size() && section[i] == u'0')
                    {
                        ++layout.exponentDigits;
                        ++i;
                    }
                    continue;
                }
                if (IsDigitPlaceholder(c) && !afterPoint)
                {
                    if (pendingCommas > 0)
                        layout.grouping = true;
                    pendingCommas = 0;
                    if (c == u'0' && firstZero < 0)
                        firstZero = layout.integerPlaceholders;
                    ++layout.integerPlaceholders;
                }
                else if (IsDigitPlaceholder(c))
                {
                    ++layout.fractionPlaceholders;
                    // The last '0' sets the minimum, and a '#' before it counts as well: "0.0#0"
                    // needs three decimals.
                    if (c == u'0')
                        layout.minFraction = layout.fractionPlaceholders;
                }
                else if (c == u'.' && !afterPoint)
                {
                    afterPoint = true;
                    layout.scaling += pendingCommas;
                    pendingCommas = 0;
                }
                else if (c == u',' && !afterPoint && layout.integerPlaceholders > 0)
                    ++pendingCommas;
                else if (c == u'%')
                    ++layout.percent;
                else if (c == kPerMille)
                    ++layout.perMille;
                ++i;
            }
            layout.scaling += pendingCommas;
            // Everything from the first '0' to the units place is mandatory: "#00" has firstZero 1
            // of 3 placeholders and needs two digits, while "0##" needs three.
            layout.minInteger = firstZero < 0 ? 0 : layout.integerPlaceholders - firstZero;
            return layout;
        }

        // The integer and fraction digits (and the exponent) of a non-negative value in a layout.
        struct CustomDigits
        {
            std::string integer;
            std::string fraction;
            int exponent = 0;
        };

        // With exact set, the digits come from magnitude and value is ignored, so integers above
        // 53 bits keep every digit. Otherwise magnitude is ignored and RealText rounds value to
        // the number of placeholders.
        CustomDigits DigitsOf(double value, uint64_t magnitude, bool exact, const CustomLayout& layout)
        {
            CustomDigits digits;
            if (exact)
                digits.integer = std::to_string(magnitude);
            else if (layout.scientific)
            {
                // d.ddd...e±x rounded to the placeholders; the integer placeholders take the leading digits.
                const int integerCount = std::max(layout.integerPlaceholders, 1);
                // For 1234.5 in "00.0E+0" there are two integer places and the precision is 2.
                // RealText gives "1.23e+03", which splits into "12" and "3", and the exponent
                // drops from 3 to 2: 12.3E+2.
                const int precision = integerCount - 1 + layout.fractionPlaceholders;
                const std::string s = RealText(value, true, precision);
                const size_t e = s.find('e');
                std::string all;
                for (size_t i = 0; i < e; ++i)
                    if (s[i] != '.')
                        all += s[i];
                const int exponent = value == 0.0 ? 0 : std::atoi(s.c_str() + e + 1);
                digits.integer = all.substr(0, size_t(integerCount));
                digits.fraction = all.substr(size_t(integerCount));
                digits.exponent = exponent - (integerCount - 1);
            }
            else
            {
                const std::string s = RealText(value, false, layout.fractionPlaceholders);
                const size_t point = s.find('.');
                digits.integer = s.substr(0, point);
                if (point != std::string::npos)
                    digits.fraction = s.substr(point + 1);
            }
            // Optional decimals vanish when they are zero: 1.5 in "0.0##" arrives with "500" and
            // keeps "5". The minimum is then filled, which also supplies the decimals of an exact
            // integer.
            while (int(digits.fraction.size()) > layout.minFraction && !digits.fraction.empty() &&
                digits.fraction.back() == '0')
                digits.fraction.pop_back();
            while (int(digits.fraction.size()) < layout.minFraction)
                digits.fraction += '0';
            // A zero integer part becomes empty before padding, so 0.5 reads ".5" in "#.##" and
            // "0.50" in "0.00".
            size_t lead = 0;
            while (lead < digits.integer.size() && digits.integer[lead] == '0')
                ++lead;
            digits.integer.erase(0, lead);
            while (int(digits.integer.size()) < layout.minInteger)
                digits.integer.insert(0, "0");
            return digits;
        }

        bool AllZero(const CustomDigits& digits)
        {
            for (char c : digits.integer + digits.fraction)
                if (c != '0')
                    return false;
            return true;
        }

        // Places the digits in the section: the integer digits from the right of the integer
        // placeholders, the extra ones at the first, literals where they stand.
        U16 PlaceDigits(const U16& section, const CustomLayout& layout, const CustomDigits& digits)
        {
            U16 out;
            const int count = int(digits.integer.size());
            // Writes one integer digit and, when grouping, a comma if a multiple of three digits
            // is still to come. The position counts from the right, so literals in between do not
            // shift the groups.
            const auto emitInteger = [&](int index) {
                out += char16_t(digits.integer[size_t(index)]);
                const int position = count - 1 - index;
                if (layout.grouping && position > 0 && position % 3 == 0)
                    out += u',';
            };
            int integerSeen = 0, fractionSeen = 0;
            // integerDone starts false only for a section without integer placeholders. Its
            // integer digits are then written at the point or the exponent, so 12.5 in ".00" reads
            // "12.50".
            bool afterPoint = false, exponentDone = false, integerDone = layout.integerPlaceholders > 0;
            for (size_t i = 0; i < section.size();)
            {
                if (SkipLiteral(section, i, &out))
                    continue;
                const char16_t c = section[i];
                if (const size_t marker = exponentDone ? 0 : ExponentMarkerLength(section, i))
                {
                    exponentDone = true;
                    if (!integerDone)
                        for (int k = 0; k < count; ++k)
                            emitInteger(k);
                    integerDone = true;
                    out += c;
                    if (digits.exponent < 0)
                        out += u'-';
                    else if (layout.exponentPlus)
                        out += u'+';
                    std::string e = std::to_string(std::abs(digits.exponent));
                    while (int(e.size()) < layout.exponentDigits)
                        e.insert(0, "0");
                    for (char d : e)
                        out += char16_t(d);
                    i += marker;
                    while (i < section.size() && section[i] == u'0')
                        ++i;
                    continue;
                }
                if (IsDigitPlaceholder(c) && !afterPoint)
                {
                    // The place this placeholder stands for, 0 being the units. For 12345 in
                    // "00-00" the first one stands for place 3 and writes "123" with the surplus
                    // digits, and the rest follow as "-45". A later placeholder beyond the
                    // number's length writes nothing.
                    const int position = layout.integerPlaceholders - 1 - integerSeen++;
                    if (integerSeen == 1)
                        for (int k = 0; k < count && count - 1 - k >= position; ++k)
                            emitInteger(k);
                    else if (position < count)
                        emitInteger(count - 1 - position);
                }
                else if (IsDigitPlaceholder(c))
                {
                    if (fractionSeen < int(digits.fraction.size()))
                        out += char16_t(digits.fraction[size_t(fractionSeen)]);
                    ++fractionSeen;
                }
                else if (c == u'.' && !afterPoint)
                {
                    afterPoint = true;
                    if (!integerDone)
                        for (int k = 0; k < count; ++k)
                            emitInteger(k);
                    integerDone = true;
                    // The point goes away with its decimals: 3 in "0.##" reads "3".
                    if (!digits.fraction.empty())
                        out += u'.';
                }
                else if (c != u',' && c != u'.')
                    out += c;
                ++i;
            }
            if (!integerDone)
                for (int k = 0; k < count; ++k)
                    emitInteger(k);
            return out;
        }
    }

    bool IsStandardNumberFormat(const std::u16string& format)
    {
        if (format.empty() || !((format[0] >= u'A' && format[0] <= u'Z') || (format[0] >= u'a' && format[0] <= u'z')))
            return false;
        for (size_t i = 1; i < format.size(); ++i)
            if (format[i] < u'0' || format[i] > u'9')
                return false;
        return true;
    }

    std::u16string CustomNumberText(double real, int64_t integer, bool isInteger, bool isUnsigned,
        const std::u16string& format)
    {
        // A negative zero counts as zero here, so it takes the zero section and gets no sign.
        const bool negative = isInteger ? (!isUnsigned && integer < 0) : std::signbit(real) && real != 0.0;
        const bool zero = isInteger ? integer == 0 : real == 0.0;
        const std::vector<U16> sections = SplitSections(format);
        // Positive and zero, negative, zero; an empty or missing section falls back to the first, and a
        // negative number in the first section is signed.
        size_t chosen = 0;
        if (negative && sections.size() >= 2 && !sections[1].empty())
            chosen = 1;
        else if (zero && sections.size() == 3 && !sections[2].empty())
            chosen = 2;
        const U16& section = sections[chosen];
        const CustomLayout layout = ReadLayout(section);
        // Subtracting in unsigned arithmetic gives the magnitude of the smallest int64_t too,
        // where negating the signed value would overflow.
        const uint64_t magnitude = isInteger
            ? (isUnsigned || integer >= 0 ? uint64_t(integer) : uint64_t(0) - uint64_t(integer))
            : 0;
        // Scaling and exponents go through double, so the integer digits are taken directly only
        // when neither applies.
        const bool exact = isInteger && !layout.scientific && layout.scaling == 0 && layout.percent == 0 &&
            layout.perMille == 0;
        double value = isInteger ? double(magnitude) : std::fabs(real);
        // 0.25 in "0%" becomes 25 and reads "25%"; 1234567 in "0,," becomes 1.234567 and reads
        // "1".
        value *= std::pow(100.0, layout.percent) * std::pow(1000.0, layout.perMille) / std::pow(1000.0, layout.scaling);
        if (!isInteger && (std::isnan(real) || std::isinf(real)))
            return std::isnan(real) ? u"NaN" : (real > 0 ? u"Infinity" : u"-Infinity");
        const CustomDigits digits = DigitsOf(value, magnitude, exact, layout);
        U16 out = PlaceDigits(section, layout, digits);
        // A negative section supplies its own sign, so only the first section gets one. A value
        // that rounds to nothing but zeros stays unsigned: -0.001 in "0.00" reads "0.00".
        if (negative && chosen == 0 && !AllZero(digits))
            return u"-" + out;
        return out;
    }

    std::string RoundTripNumberText(double value, bool isFloat)
    {
        if (std::isnan(value))
            return "NaN";
        if (std::isinf(value))
            return value > 0 ? "Infinity" : "-Infinity";
        char text[64];
        // Without a precision, to_chars writes the fewest digits that read back exactly. A float
        // has to be narrowed first, or 0.1f would show the digits of its widened value instead of
        // "0.1".
        std::to_chars_result r = isFloat
            ? std::to_chars(text, text + sizeof(text), float(value), std::chars_format::scientific)
            : std::to_chars(text, text + sizeof(text), value, std::chars_format::scientific);
        const std::string s(text, r.ptr);
        const size_t e = s.find('e');
        const bool negative = s[0] == '-';
        std::string digits;
        for (size_t i = negative ? 1 : 0; i < e; ++i)
            if (s[i] != '.')
                digits += s[i];
        const int exponent = std::atoi(s.c_str() + e + 1);
        std::string out = negative ? "-" : "";
        // Fixed between 1E-5 and the general form's precision, as "G" switches.
        if (exponent >= -5 && exponent < (isFloat ? 7 : 15))
        {
            // 0.0025 arrives as "2.5e-03": digits "25" and exponent -3, so two zeros follow the
            // point.
            if (exponent < 0)
                out += "0." + std::string(size_t(-exponent - 1), '0') + digits;
            else
            {
                // Fills up to the units place: 1500 arrives as "15" with exponent 3 and becomes
                // "1500". For 12.5 the digits "125" with exponent 1 need no fill and split into
                // "12" and "5".
                while (int(digits.size()) < exponent + 1)
                    digits += '0';
                out += digits.substr(0, size_t(exponent) + 1);
                if (int(digits.size()) > exponent + 1)
                    out += "." + digits.substr(size_t(exponent) + 1);
            }
            return out;
        }
        out += digits.substr(0, 1);
        if (digits.size() > 1)
            out += "." + digits.substr(1);
        std::string power = std::to_string(std::abs(exponent));
        if (power.size() < 2)
            power.insert(0, "0");
        return out + (exponent < 0 ? "E-" : "E+") + power;
    }
}
