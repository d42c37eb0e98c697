#include "Managed/LudexEngine.SharedInternalsModule/StringFormatter.h"

#include "Managed/LudexEngine.SharedInternalsModule/StringUnits.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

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

        // Locale-independent text of a double in one of the standard forms.
        std::string InvariantCharsText(double value, std::chars_format form, int precision)
        {
            char text[400];
            std::to_chars_result r = std::to_chars(text, text + sizeof(text), value, form, precision);
            if (r.ec != std::errc())
                return "0";
            std::string out(text, r.ptr);
            for (char& c : out)
                if (c == 'e')
                    c = 'E';
            return out;
        }

        // "G" of a float or double: the given significant digits, exponent form when the C form has one.
        std::string InvariantGeneralText(double value, int digits)
        {
            if (std::isnan(value))
                return "NaN";
            if (std::isinf(value))
                return value > 0 ? "Infinity" : "-Infinity";
            return InvariantCharsText(value, std::chars_format::general, digits);
        }

        std::string InvariantGroupThousands(const std::string& fixed)
        {
            size_t start = fixed[0] == '-' ? 1 : 0;
            size_t point = fixed.find('.');
            size_t end = point == std::string::npos ? fixed.size() : point;
            std::string out = fixed.substr(0, start);
            for (size_t i = start; i < end; ++i)
            {
                out += fixed[i];
                size_t left = end - i - 1;
                if (left > 0 && left % 3 == 0)
                    out += ',';
            }
            out += fixed.substr(end);
            return out;
        }

        // A standard numeric format ("F2", "N0", "D4", "X", "G", "E3", "P"); unknown letters raise.
        std::string InvariantNumberText(double real, int64_t integer, bool isInteger, bool isUnsigned,
            int defaultDigits, const U16& format)
        {
            if (format.empty())
                return isInteger
                    ? (isUnsigned ? std::to_string(uint64_t(integer)) : std::to_string(integer))
                    : InvariantGeneralText(real, defaultDigits);
            char kind = char(format[0]);
            int precision = -1;
            if (format.size() > 1)
            {
                precision = 0;
                for (size_t i = 1; i < format.size(); ++i)
                {
                    if (format[i] < u'0' || format[i] > u'9' || precision > 99)
                        RaiseCompositeFormatError();
                    precision = precision * 10 + int(format[i] - u'0');
                }
            }
            const double value = isInteger ? (isUnsigned ? double(uint64_t(integer)) : double(integer)) : real;
            if (!isInteger && (std::isnan(value) || std::isinf(value)))
                return InvariantGeneralText(value, defaultDigits);
            char text[512];
            switch (kind)
            {
                case 'F':
                case 'f': return InvariantCharsText(value, std::chars_format::fixed, precision < 0 ? 2 : precision);
                case 'N':
                case 'n':
                    return InvariantGroupThousands(
                        InvariantCharsText(value, std::chars_format::fixed, precision < 0 ? 2 : precision));
                case 'E':
                case 'e':
                {
                    std::string s = InvariantCharsText(value, std::chars_format::scientific,
                        precision < 0 ? 6 : precision);
                    // Three exponent digits, as the invariant culture writes them.
                    size_t e = s.find('E');
                    std::string digits = s.substr(e + 2);
                    while (digits.size() < 3)
                        digits.insert(0, "0");
                    if (kind == 'e')
                        s[e] = 'e';
                    return s.substr(0, e + 2) + digits;
                }
                case 'P':
                case 'p':
                    return InvariantGroupThousands(InvariantCharsText(value * 100.0, std::chars_format::fixed,
                               precision < 0 ? 2 : precision)) +
                        " %";
                case 'G':
                case 'g':
                    if (isInteger && precision <= 0)
                        return isUnsigned ? std::to_string(uint64_t(integer)) : std::to_string(integer);
                    return InvariantGeneralText(value, precision <= 0 ? defaultDigits : precision);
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
                        while (int(digits.size()) < precision)
                            digits.insert(0, "0");
                        return negative ? "-" + digits : digits;
                    }
                    std::snprintf(text, sizeof(text), kind == 'X' ? "%0*" PRIX64 : "%0*" PRIx64,
                        precision < 0 ? 0 : precision, uint64_t(integer));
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

        // The text of a value that formats itself (the primitives), or false.
        bool FormattableText(System::Object* value, const U16& format, U16& out)
        {
            std::string text;
            if (IsBoxedAs<float>(value))
                text = InvariantNumberText(UnboxedAs<float>(value), 0, false, false, 7, format);
            else if (IsBoxedAs<double>(value))
                text = InvariantNumberText(UnboxedAs<double>(value), 0, false, false, 15, format);
            else if (IsBoxedAs<int32_t>(value))
                text = InvariantNumberText(0, UnboxedAs<int32_t>(value), true, false, 0, format);
            else if (IsBoxedAs<int64_t>(value))
                text = InvariantNumberText(0, UnboxedAs<int64_t>(value), true, false, 0, format);
            else if (IsBoxedAs<int16_t>(value))
                text = InvariantNumberText(0, UnboxedAs<int16_t>(value), true, false, 0, format);
            else if (IsBoxedAs<int8_t>(value))
                text = InvariantNumberText(0, UnboxedAs<int8_t>(value), true, false, 0, format);
            else if (IsBoxedAs<uint32_t>(value))
                text = InvariantNumberText(0, int64_t(UnboxedAs<uint32_t>(value)), true, true, 0, format);
            else if (IsBoxedAs<uint64_t>(value))
                text = InvariantNumberText(0, int64_t(UnboxedAs<uint64_t>(value)), true, true, 0, format);
            else if (IsBoxedAs<uint16_t>(value))
                text = InvariantNumberText(0, UnboxedAs<uint16_t>(value), true, true, 0, format);
            else if (IsBoxedAs<uint8_t>(value))
                text = InvariantNumberText(0, UnboxedAs<uint8_t>(value), true, true, 0, format);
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
        if (value == nullptr)
            return NewString("");
        U16 text;
        if (FormattableText(value, StringUnits(format), text))
            return UnitsString(text);
        if (auto* string = As<System::String>(value))
            return string;
        System::String* converted = value->ToString();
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
        out.reserve(size_t(length) + 16);
        int32_t i = 0;
        while (i < length)
        {
            char16_t c = chars[i];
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
            if (i >= length || chars[i] < u'0' || chars[i] > u'9')
                RaiseCompositeFormatError();
            int64_t index = 0;
            while (i < length && chars[i] >= u'0' && chars[i] <= u'9')
            {
                index = index * 10 + (chars[i] - u'0');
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
                if (i >= length || chars[i] < u'0' || chars[i] > u'9')
                    RaiseCompositeFormatError();
                while (i < length && chars[i] >= u'0' && chars[i] <= u'9')
                {
                    alignment = alignment * 10 + (chars[i] - u'0');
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
                while (i < length && chars[i] != u'}')
                {
                    if (chars[i] == u'{')
                        RaiseCompositeFormatError();
                    itemFormat += chars[i++];
                }
            }
            if (i >= length || chars[i] != u'}')
                RaiseCompositeFormatError();
            ++i;
            if (index >= args->Length())
                ThrowNew("System", "FormatException",
                    "Index (zero based) must be greater than or equal to zero and less than the size of the argument "
                    "list.");
            System::String* itemFormatString = itemFormat.empty() ? nullptr : UnitsString(itemFormat);
            U16 item = StringUnits(ArgumentText((*args)[index].Get(), itemFormatString));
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
