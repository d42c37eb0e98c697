/*
 * Expands composite format strings such as "{0,-8:F2}" into managed strings. Format scans the text
 * once, copies literal characters and passes each item's argument and format to ArgumentText. That
 * method tries the boxed primitives first, by way of UnboxNumber and then either the standard
 * formats here or CustomNumberText, and falls back to the object's own ToString. Number text is
 * built as a narrow std::string and widened at the end, while the custom formats yield UTF-16
 * directly. Errors in a format are raised as managed exceptions, so a failing call returns no
 * partial text.
 */
#include "Managed/LudexEngine.SharedInternalsModule/StringFormatter.h"

#include "Managed/LudexEngine.SharedInternalsModule/NumberFormatting.h"
#include "Managed/LudexEngine.SharedInternalsModule/StringUnits.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

using namespace ostrel;

namespace LudexEngine
{
    using ObjectArray = ostrel::Array<ostrel::Ref<System::Object>>;

    namespace
    {
        using U16 = std::u16string;

        [[noreturn]] void RaiseCompositeFormatError()
        {
            ThrowNew("System", "FormatException", "Input string was not in a correct format.");
        }

        // ---- invariant-culture text of values ----

        // Room for the longest text a standard format writes: a fixed double of 309 integer digits with the
        // largest precision the item takes (999), or 999 hexadecimal digits.
        constexpr size_t kNumberTextSize = 1400;

        // Locale-independent text of a double in one of the standard forms.
        template<typename Real>
        std::string InvariantCharsText(Real value, std::chars_format form, int precision)
        {
            // Doubles in fixed or scientific form go through RealText for its rounding of ties.
            // The general form, and the long double that an overflowing percentage needs, go
            // through to_chars. The plain if compiles both branches for each type, hence the cast
            // to double.
            std::string out;
            if (std::is_same_v<Real, double> && form != std::chars_format::general)
                out = RealText(double(value), form == std::chars_format::scientific, precision);
            else
            {
                char text[kNumberTextSize];
                std::to_chars_result r = std::to_chars(text, text + sizeof(text), value, form, precision);
                if (r.ec != std::errc())
                    return "0";
                out.assign(text, r.ptr);
            }
            // Both sources write a lower-case 'e'. InvariantNumberText searches for 'E' and puts
            // the lower case back when the format asks for it.
            for (char& c : out)
                if (c == 'e')
                    c = 'E';
            return out;
        }

        // "G" of a float or double: the given significant digits, exponent form when the C form has one.
        std::string InvariantGeneralText(double value, int digits)
        {
            // Handled first because to_chars would spell these "nan" and "inf".
            if (std::isnan(value))
                return "NaN";
            if (std::isinf(value))
                return value > 0 ? "Infinity" : "-Infinity";
            return InvariantCharsText(value, std::chars_format::general, digits);
        }

        // Expects fixed text with an optional leading minus: "-1234567.50" becomes
        // "-1,234,567.50". The sign and the decimals are copied as they are, and only the integer
        // digits are counted.
        std::string InvariantGroupThousands(const std::string& fixed)
        {
            size_t start = fixed[0] == '-' ? 1 : 0;
            size_t point = fixed.find('.');
            size_t end = point == std::string::npos ? fixed.size() : point;
            std::string out = fixed.substr(0, start);
            for (size_t i = start; i < end; ++i)
            {
                out += fixed[i];
                // Digits still to come before the point; a comma goes in when they form whole
                // groups of three, but not after the last digit.
                size_t left = end - i - 1;
                if (left > 0 && left % 3 == 0)
                    out += ',';
            }
            out += fixed.substr(end);
            return out;
        }

        // The decimal digits of an integer's magnitude.
        std::string MagnitudeDigits(int64_t integer, bool isUnsigned)
        {
            // The unsigned subtraction also works for the smallest int64_t, which has no positive
            // counterpart: it gives 9223372036854775808.
            const bool negative = !isUnsigned && integer < 0;
            return std::to_string(negative ? uint64_t(0) - uint64_t(integer) : uint64_t(integer));
        }

        // An integer in fixed form, exactly (a double holds only 53 bits): its digits, zeros times ten to the
        // power of zeros (2 for a percentage), then the precision's zero decimals.
        std::string IntegerFixedText(int64_t integer, bool isUnsigned, int zeros, int precision)
        {
            const bool negative = !isUnsigned && integer < 0;
            std::string digits = MagnitudeDigits(integer, isUnsigned);
            // Appending zeros multiplies without leaving the digit string, so 5 as a percentage
            // becomes "500". Zero is left alone, or it would read "000".
            if (digits != "0")
                digits.append(size_t(zeros), '0');
            if (precision > 0)
                digits += '.' + std::string(size_t(precision), '0');
            return negative ? '-' + digits : digits;
        }

        // An integer's digits rounded half away from zero to count significant digits (zeros appended), and the
        // decimal exponent of the first.
        std::string RoundedIntegerDigits(std::string digits, size_t count, int& exponent)
        {
            // Has to be set before RoundDigits, which raises it on a carry. 9996 to three digits
            // starts with exponent 3, rounds to "1000" with exponent 4, and the resize leaves
            // "100".
            exponent = int(digits.size()) - 1;
            digits = RoundDigits(std::move(digits), count, exponent);
            digits.resize(count);
            return digits;
        }

        // "d.ddd" from the digits, then the letter and the exponent with at least minimumWidth digits.
        std::string ScientificText(bool negative, const std::string& digits, char letter, int exponent,
            size_t minimumWidth)
        {
            // The sign is written as '+' without a test, because an integer other than zero has
            // its first digit at the units or above, and zero gets exponent 0. 1234 in "E2"
            // arrives as "123" with exponent 3 and reads "1.23E+003".
            std::string power = std::to_string(exponent);
            if (power.size() < minimumWidth)
                power.insert(0, minimumWidth - power.size(), '0');
            std::string out = negative ? "-" : "";
            out += digits[0];
            if (digits.size() > 1)
                out += '.' + digits.substr(1);
            return out + letter + '+' + power;
        }

        // A standard numeric format ("F2", "N0", "D4", "X", "G", "E3", "P", "C", "R"); unknown letters raise.
        // bits is the integer's width, for the two's complement of "X".
        std::string InvariantNumberText(double real, int64_t integer, bool isInteger, bool isUnsigned,
            int defaultDigits, const U16& format, int bits = 64)
        {
            if (format.empty())
                return isInteger
                    ? (isUnsigned ? std::to_string(uint64_t(integer)) : std::to_string(integer))
                    : InvariantGeneralText(real, defaultDigits);
            char kind = char(format[0]);
            // -1 means that no precision was given, which each format replaces with its own
            // default.
            int precision = -1;
            if (format.size() > 1)
            {
                precision = 0;
                for (size_t i = 1; i < format.size(); ++i)
                {
                    // Tested before the next digit is added, so 999 is the largest precision:
                    // "F1000" has reached 100 when its last digit comes and raises. This limit is
                    // what keeps the output within kNumberTextSize. Leading zeros do no harm.
                    if (format[i] < u'0' || format[i] > u'9' || precision > 99)
                        RaiseCompositeFormatError();
                    precision = precision * 10 + int(format[i] - u'0');
                }
            }
            // Can lose low digits of a large integer, so the integer cases take only the sign from
            // it and build their digits from the integer itself.
            const double value = isInteger ? (isUnsigned ? double(uint64_t(integer)) : double(integer)) : real;
            // Comes before the switch, so NaN and the infinities give their names under every
            // letter, even those that raise for other reals.
            if (!isInteger && (std::isnan(value) || std::isinf(value)))
                return InvariantGeneralText(value, defaultDigits);
            char text[kNumberTextSize];
            const int decimals = precision < 0 ? 2 : precision;
            // Fixed text of the value times ten to the power of zeros.
            auto fixed = [&](int zeros, bool magnitude) {
                if (isInteger)
                {
                    const bool negative = !isUnsigned && integer < 0;
                    const std::string exact = IntegerFixedText(integer, isUnsigned, zeros, decimals);
                    // The minus is the first character of the exact text, so cutting one character
                    // leaves the magnitude.
                    return magnitude && negative ? exact.substr(1) : exact;
                }
                const double scaled = zeros == 2 ? value * 100.0 : value;
                // A percentage past the double range is exact in the wider type.
                if (std::isinf(scaled))
                {
                    const long double wide = static_cast<long double>(value) * 100.0L;
                    return InvariantCharsText(magnitude ? std::fabs(wide) : wide, std::chars_format::fixed, decimals);
                }
                return InvariantCharsText(magnitude ? std::fabs(scaled) : scaled, std::chars_format::fixed, decimals);
            };
            switch (kind)
            {
                case 'F':
                case 'f': return fixed(0, false);
                case 'N':
                case 'n': return InvariantGroupThousands(fixed(0, false));
                case 'E':
                case 'e':
                {
                    if (isInteger)
                    {
                        int exponent = 0;
                        // One digit stands before the point, so the count is the precision plus
                        // one: seven digits when the format gives none.
                        const std::string digits = RoundedIntegerDigits(MagnitudeDigits(integer, isUnsigned),
                            size_t(precision < 0 ? 6 : precision) + 1, exponent);
                        return ScientificText(!isUnsigned && integer < 0, digits, kind, exponent, 3);
                    }
                    std::string s = InvariantCharsText(value, std::chars_format::scientific,
                        precision < 0 ? 6 : precision);
                    // Three exponent digits, as the invariant culture writes them.
                    size_t e = s.find('E');
                    // Skips the letter and the sign: "1.234500E+02" leaves "02", which is padded
                    // to "002" and joined again behind "E+".
                    std::string digits = s.substr(e + 2);
                    while (digits.size() < 3)
                        digits.insert(0, "0");
                    if (kind == 'e')
                        s[e] = 'e';
                    return s.substr(0, e + 2) + digits;
                }
                case 'C':
                case 'c':
                {
                    // The invariant currency sign, negative amounts in parentheses.
                    const std::string amount = InvariantGroupThousands(fixed(0, true));
                    return value < 0 ? "(\xA4" + amount + ")" : "\xA4" + amount;
                }
                case 'R':
                case 'r':
                    if (isInteger)
                        RaiseCompositeFormatError();
                    // The value was widened when it was unboxed, so the float flag is needed to
                    // get the shorter digits of a float.
                    return RoundTripNumberText(value, defaultDigits == 7);
                case 'P':
                // 0.125 becomes 12.5 and reads "12.50 %"; an integer gets its two zeros as text,
                // so it stays exact.
                case 'p': return InvariantGroupThousands(fixed(2, false)) + " %";
                case 'G':
                case 'g':
                {
                    if (isInteger)
                    {
                        const std::string magnitude = MagnitudeDigits(integer, isUnsigned);
                        // When the precision covers every digit there is nothing to round, and the
                        // integer is written plainly. A precision of 0 counts as none.
                        if (precision <= 0 || size_t(precision) >= magnitude.size())
                            return isUnsigned ? std::to_string(uint64_t(integer)) : std::to_string(integer);
                        int exponent = 0;
                        std::string digits = RoundedIntegerDigits(magnitude, size_t(precision), exponent);
                        // The general form drops trailing zeros: 1234 in "G2" reads "1.2E+03", but
                        // 1000 leaves "10" and then "1", so it reads "1E+03".
                        while (digits.size() > 1 && digits.back() == '0')
                            digits.pop_back();
                        return ScientificText(!isUnsigned && integer < 0, digits, kind == 'g' ? 'e' : 'E', exponent, 2);
                    }
                    std::string general = InvariantGeneralText(value, precision <= 0 ? defaultDigits : precision);
                    if (kind == 'g')
                        std::replace(general.begin(), general.end(), 'E', 'e');
                    return general;
                }
                case 'D':
                case 'd':
                case 'X':
                case 'x':
                {
                    if (!isInteger)
                        RaiseCompositeFormatError();
                    if (kind == 'D' || kind == 'd')
                    {
                        const bool negative = !isUnsigned && integer < 0;
                        std::string digits = isUnsigned
                            ? std::to_string(uint64_t(integer))
                            : std::to_string(negative ? uint64_t(0) - uint64_t(integer) : uint64_t(integer));
                        // The precision counts digits and not the sign, so the padding comes
                        // before the minus: -5 in "D3" reads "-005".
                        while (int(digits.size()) < precision)
                            digits.insert(0, "0");
                        return negative ? "-" + digits : digits;
                    }
                    // Cuts the sign extension back to the boxed type's width: an sbyte of -1 is 64
                    // one bits here and reads "FF" after masking with 0xFF. A shift by 64 would be
                    // undefined, so the full width has its own case.
                    const uint64_t mask = bits >= 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
                    std::snprintf(text, sizeof(text), kind == 'X' ? "%0*" PRIX64 : "%0*" PRIx64,
                        precision < 0 ? 0 : precision, uint64_t(integer) & mask);
                    return text;
                }
                default: RaiseCompositeFormatError();
            }
        }

        template<typename T>
        bool IsBoxedAs(System::Object* value)
        {
            return value->klass == ClassOf<T>();
        }
        template<typename T>
        T UnboxedAs(System::Object* value)
        {
            T out;
            std::memcpy(&out, ostrel_aot_unbox_data(value), sizeof(T));
            return out;
        }

        // A boxed number as the formats take it: the value, its kind and the integer's width.
        struct BoxedNumber
        {
            double real = 0.0;
            // Holds the raw 64 bits for unsigned types too: a ulong above the int64_t range looks
            // negative here until isUnsigned has it cast back.
            int64_t integer = 0;
            bool isInteger = true;
            bool isUnsigned = false;
            // Set for reals only: 7 for a float and 15 for a double.
            int defaultDigits = 0;
            int bits = 64;
        };

        template<typename T>
        void SetInteger(System::Object* value, bool isUnsigned, BoxedNumber& number)
        {
            // NOLINTNEXTLINE(bugprone-signed-char-misuse): a boxed sbyte sign-extends
            number.integer = int64_t(UnboxedAs<T>(value));
            number.isUnsigned = isUnsigned;
            // The widened value no longer shows the size of its type, and "X" needs it to mask.
            number.bits = int(sizeof(T) * 8);
        }

        // Returns false and leaves number at its defaults for anything but the listed types. Bool
        // and char are not numbers here; FormattableText handles them.
        bool UnboxNumber(System::Object* value, BoxedNumber& number)
        {
            if (IsBoxedAs<float>(value) || IsBoxedAs<double>(value))
            {
                const bool single = IsBoxedAs<float>(value);
                number.real = single ? double(UnboxedAs<float>(value)) : UnboxedAs<double>(value);
                number.isInteger = false;
                number.defaultDigits = single ? 7 : 15;
            }
            else if (IsBoxedAs<int32_t>(value))
                SetInteger<int32_t>(value, false, number);
            else if (IsBoxedAs<int64_t>(value))
                SetInteger<int64_t>(value, false, number);
            else if (IsBoxedAs<int16_t>(value))
                SetInteger<int16_t>(value, false, number);
            else if (IsBoxedAs<int8_t>(value))
                SetInteger<int8_t>(value, false, number);
            else if (IsBoxedAs<uint32_t>(value))
                SetInteger<uint32_t>(value, true, number);
            else if (IsBoxedAs<uint64_t>(value))
                SetInteger<uint64_t>(value, true, number);
            else if (IsBoxedAs<uint16_t>(value))
                SetInteger<uint16_t>(value, true, number);
            else if (IsBoxedAs<uint8_t>(value))
                SetInteger<uint8_t>(value, true, number);
            else
                return false;
            return true;
        }

        // The text of a value that formats itself (the primitives), or false.
        bool FormattableText(System::Object* value, const U16& format, U16& out)
        {
            std::string text;
            BoxedNumber number;
            if (UnboxNumber(value, number))
            {
                // One letter followed by digits alone is a standard format, and anything longer is
                // custom. A single unknown letter therefore raises in InvariantNumberText instead
                // of being copied as literal text.
                if (!format.empty() && !IsStandardNumberFormat(format))
                {
                    out = CustomNumberText(number.real, number.integer, number.isInteger, number.isUnsigned, format);
                    return true;
                }
                text = InvariantNumberText(number.real, number.integer, number.isInteger, number.isUnsigned,
                    number.defaultDigits, format, number.bits);
            }
            else if (IsBoxedAs<bool>(value))
                text = UnboxedAs<bool>(value) ? "True" : "False";
            else if (IsBoxedAs<char16_t>(value))
            {
                out = U16(1, UnboxedAs<char16_t>(value));
                return true;
            }
            else
                return false;
            out = StringUnits(text.c_str());
            return true;
        }
    }

    System::String* StringFormatter::ArgumentText(System::Object* value, System::String* format)
    {
        // A null argument gives empty text, and it must be caught here because the type tests
        // below read the object's class.
        if (value == nullptr)
            return NewString("");
        U16 text;
        if (FormattableText(value, StringUnits(format), text))
            return UnitsString(text);
        // A string is returned as the same object, without a copy, and its format has no effect.
        if (auto* string = As<System::String>(value))
            return string;
        System::String* converted = value->ToString();
        // A ToString that returns null counts as empty text, so the result is never null on this
        // path.
        return converted != nullptr ? converted : NewString("");
    }

    System::String* StringFormatter::Format(System::String* format, ObjectArray* args)
    {
        if (format == nullptr)
            Throw(ostrel_api_new_argument_null("format"));
        if (args == nullptr)
            Throw(ostrel_api_new_argument_null("args"));
        const char16_t* chars = format->chars;
        const int32_t length = format->length;
        U16 out;
        // Only an estimate to save reallocations; the text grows past it when the arguments are
        // long.
        out.reserve(size_t(length) + 16);
        int32_t i = 0;
        while (i < length)
        {
            char16_t c = chars[i];
            // Outside an item a closing brace must be doubled: "}}" writes one, and a single one
            // raises.
            if (c == u'}')
            {
                if (i + 1 < length && chars[i + 1] == u'}')
                {
                    out += u'}';
                    i += 2;
                    continue;
                }
                RaiseCompositeFormatError();
            }
            if (c != u'{')
            {
                out += c;
                ++i;
                continue;
            }
            if (i + 1 < length && chars[i + 1] == u'{')
            {
                out += u'{';
                i += 2;
                continue;
            }
            // {index[,alignment][:format]}
            ++i;
            // The index must follow the brace at once, so "{ 0}" and "{}" raise. Spaces are
            // accepted only after the index and around the alignment.
            if (i >= length || chars[i] < u'0' || chars[i] > u'9')
                RaiseCompositeFormatError();
            int64_t index = 0;
            while (i < length && chars[i] >= u'0' && chars[i] <= u'9')
            {
                index = index * 10 + (chars[i] - u'0');
                // Checked after each digit, so a long run of digits raises before the 64-bit value
                // could overflow.
                if (index > 1000000)
                    RaiseCompositeFormatError();
                ++i;
            }
            while (i < length && chars[i] == u' ')
                ++i;
            int64_t alignment = 0;
            bool leftAlign = false;
            if (i < length && chars[i] == u',')
            {
                ++i;
                while (i < length && chars[i] == u' ')
                    ++i;
                if (i < length && chars[i] == u'-')
                {
                    leftAlign = true;
                    ++i;
                }
                // At least one digit is needed after the comma and the optional minus, so "{0,}"
                // and "{0,-}" raise.
                if (i >= length || chars[i] < u'0' || chars[i] > u'9')
                    RaiseCompositeFormatError();
                while (i < length && chars[i] >= u'0' && chars[i] <= u'9')
                {
                    alignment = alignment * 10 + (chars[i] - u'0');
                    // This limit also bounds the padding a single item can ask for.
                    if (alignment > 1000000)
                        RaiseCompositeFormatError();
                    ++i;
                }
                while (i < length && chars[i] == u' ')
                    ++i;
            }
            U16 itemFormat;
            if (i < length && chars[i] == u':')
            {
                ++i;
                // Everything up to the first closing brace is the item's format, spaces included.
                // Braces cannot be escaped inside it: an opening one raises and a closing one ends
                // the item.
                while (i < length && chars[i] != u'}')
                {
                    if (chars[i] == u'{')
                        RaiseCompositeFormatError();
                    itemFormat += chars[i++];
                }
            }
            // Catches text that ends inside an item, and stray characters such as the 'x' in
            // "{0x}".
            if (i >= length || chars[i] != u'}')
                RaiseCompositeFormatError();
            ++i;
            // Checked once the item has been read to its end, so a malformed item reports its
            // syntax even when its index is too large.
            if (index >= args->Length())
                ThrowNew("System", "FormatException",
                    "Index (zero based) must be greater than or equal to zero and less than the size of the argument "
                    "list.");
            // "{0:}" leaves the format empty and is passed on just as "{0}" is.
            System::String* itemFormatString = itemFormat.empty() ? nullptr : UnitsString(itemFormat);
            U16 item = StringUnits(ArgumentText((*args)[index].Get(), itemFormatString));
            // The alignment is a minimum width in UTF-16 units, and longer text is not cut. 42 in
            // "{0,5}" gets three spaces in front, and in "{0,-5}" three behind.
            if (int64_t(item.size()) < alignment)
            {
                U16 pad(size_t(alignment) - item.size(), u' ');
                item = leftAlign ? item + pad : pad + item;
            }
            out += item;
        }
        return UnitsString(out);
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::StringFormatter, "LudexEngine.SharedInternalsModule.dll", "LudexEngine", "StringFormatter",
    System::Object, ostrel::TA_Public | ostrel::TA_Sealed | ostrel::TA_Abstract)
    OSTREL_METHOD(Format)
    OSTREL_METHOD(ArgumentText)
OSTREL_END_CLASS()
