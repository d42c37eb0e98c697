#include "Runtime/Utilities/Format.h"

#include <cstring>

#include "Runtime/Utilities/Word.h"

namespace core
{
    namespace
    {
        // Decimal digits of v, most significant first; returns their count.
        int DecimalDigits(uint64_t v, char* out)
        {
            char tmp[20];
            int n = 0;
            do
            {
                tmp[n++] = char('0' + v % 10);
                v /= 10;
            } while (v);
            for (int i = 0; i < n; ++i)
                out[i] = tmp[n - 1 - i];
            return n;
        }

        void AppendZeros(core::string& out, int count)
        {
            if (count > 0)
                out.append(size_t(count), '0');
        }

        // The exponential form of v with d decimals and at least k exponent digits.
        void AppendExponential(core::string& out, uint64_t v, int d, int k, char letter)
        {
            char digits[24];
            int n = DecimalDigits(v, digits);
            int exponent = n - 1;
            int kept = n;
            if (d + 1 < n)
            {
                kept = d + 1;
                if (digits[kept] >= '5')
                {
                    int i = kept - 1;
                    while (i >= 0 && digits[i] == '9')
                        digits[i--] = '0';
                    if (i >= 0)
                        ++digits[i];
                    else
                    {
                        digits[0] = '1';
                        for (int j = 1; j < kept; ++j)
                            digits[j] = '0';
                        ++exponent;
                    }
                }
            }
            out.push_back(digits[0]);
            if (d > 0)
            {
                out.push_back('.');
                out.append(digits + 1, size_t(kept - 1));
            }
            if (d >= n)
                AppendZeros(out, d - n + 1);
            out.push_back(letter);
            out.push_back('+');
            char expDigits[24];
            int en = DecimalDigits(uint64_t(exponent), expDigits);
            AppendZeros(out, k - en);
            out.append(expDigits, size_t(en));
        }

        // 10^p in wrapping 32-bit arithmetic.
        uint32_t WrappedPowerOfTen(int p)
        {
            uint32_t result = 1, base = 10;
            for (uint32_t e = uint32_t(p < 0 ? 0 : p); e; e >>= 1)
            {
                if (e & 1)
                    result *= base;
                base *= base;
            }
            return result;
        }

        // Integer formatting shared by the formatters. magnitude is |value|; hexBits is the
        // two's-complement pattern of a negative value (0 when the value is not negative).
        void FormatInteger(core::string& out, std::string_view formatText, bool negative, uint64_t magnitude,
            uint64_t negativePattern, int patternDigits, int defaultGeneralPrecision, bool isSigned,
            int64_t signedValue)
        {
            char form = formatText.empty() ? 0 : formatText[0];
            bool hasPrecision = formatText.size() >= 2;
            int p = hasPrecision ? StringToInt(formatText.substr(1)) : 0;
            // A precision read from the format text is capped: "D2000000000" would otherwise ask
            // for gigabytes of zeros.
            if (p < 0)
                p = 0;
            if (p > 512)
                p = 512;
            char digits[24];
            switch (form)
            {
                case 0:
                {
                    if (negative)
                        out.push_back('-');
                    int n = DecimalDigits(magnitude, digits);
                    out.append(digits, size_t(n));
                    return;
                }
                case 'D':
                case 'd':
                {
                    if (negative)
                        out.push_back('-');
                    int n = DecimalDigits(magnitude, digits);
                    AppendZeros(out, p - n);
                    out.append(digits, size_t(n));
                    return;
                }
                case 'F':
                case 'f':
                {
                    if (!hasPrecision)
                        p = 2;
                    if (negative)
                        out.push_back('-');
                    int n = DecimalDigits(magnitude, digits);
                    out.append(digits, size_t(n));
                    if (p >= 1)
                    {
                        out.push_back('.');
                        AppendZeros(out, p);
                    }
                    return;
                }
                case 'E':
                case 'e':
                {
                    if (!hasPrecision)
                        p = 6;
                    if (negative)
                        out.push_back('-');
                    AppendExponential(out, magnitude, p, 3, form);
                    return;
                }
                case 'X':
                case 'x':
                {
                    const char* hex = form == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
                    char text[32];
                    int n = 0;
                    if (negative)
                    {
                        for (int i = patternDigits - 1; i >= 0; --i)
                            text[n++] = hex[(negativePattern >> (4 * i)) & 15];
                    }
                    else
                    {
                        // Byte by byte from the lowest, two digits each: always an even count.
                        char rev[32];
                        int r = 0;
                        uint64_t v = magnitude;
                        do
                        {
                            rev[r++] = hex[v & 15];
                            rev[r++] = hex[(v >> 4) & 15];
                            v >>= 8;
                        } while (v);
                        for (int i = 0; i < r; ++i)
                            text[n++] = rev[r - 1 - i];
                    }
                    AppendZeros(out, p - n);
                    out.append(text, size_t(n));
                    return;
                }
                default:
                {
                    if (!hasPrecision)
                        p = defaultGeneralPrecision;
                    uint32_t q = WrappedPowerOfTen(p);
                    bool plain = isSigned ? int64_t(q) >= signedValue : uint64_t(q) >= magnitude;
                    if (negative)
                        out.push_back('-');
                    if (plain)
                    {
                        int n = DecimalDigits(magnitude, digits);
                        out.append(digits, size_t(n));
                    }
                    else
                        AppendExponential(out, magnitude, p, 2, (form >= 'A' && form <= 'Z') ? 'E' : 'e');
                    return;
                }
            }
        }
    }

    void FormatInt32(core::string& output, std::string_view formatText, const void* slot)
    {
        int32_t v = int32_t(*static_cast<const uint64_t*>(slot));
        bool negative = v < 0;
        uint64_t magnitude = negative ? uint64_t(-int64_t(v)) : uint64_t(v);
        FormatInteger(output, formatText, negative, magnitude, uint32_t(v), 8, 10, true, v);
    }

    void FormatInt64(core::string& output, std::string_view formatText, const void* slot)
    {
        int64_t v = int64_t(*static_cast<const uint64_t*>(slot));
        bool negative = v < 0;
        uint64_t magnitude = negative ? 0 - uint64_t(v) : uint64_t(v);
        FormatInteger(output, formatText, negative, magnitude, uint64_t(v), 16, 20, true, v);
    }

    void FormatUInt64(core::string& output, std::string_view formatText, const void* slot)
    {
        uint64_t v = *static_cast<const uint64_t*>(slot);
        FormatInteger(output, formatText, false, v, 0, 16, 20, false, 0);
    }

    void FormatStringView(core::string& output, std::string_view, const void* slot)
    {
        const std::string_view* v = reinterpret_cast<const std::string_view*>(
            uintptr_t(*static_cast<const uint64_t*>(slot)));
        if (v)
            output.append(v->data(), v->size());
    }

    void FormatCoreString(core::string& output, std::string_view, const void* slot)
    {
        const core::string* s = reinterpret_cast<const core::string*>(uintptr_t(*static_cast<const uint64_t*>(slot)));
        if (s)
            output.append(*s);
    }

    void FormatCString(core::string& output, std::string_view, const void* slot)
    {
        const char* s = reinterpret_cast<const char*>(uintptr_t(*static_cast<const uint64_t*>(slot)));
        if (s)
            output.append(s);
    }

    namespace
    {
        // Doubled braces become single ones.
        core::string Undouble(std::string_view text)
        {
            core::string s(kMemTempAlloc);
            s.reserve(text.size());
            for (size_t i = 0; i < text.size(); ++i)
            {
                s.push_back(text[i]);
                if ((text[i] == '{' || text[i] == '}') && i + 1 < text.size() && text[i + 1] == text[i])
                    ++i;
            }
            return s;
        }

        const char* ArgumentName(const FormatArgumentList& arguments, int i)
        {
            const uint64_t slot = arguments.slots[i];
            if (slot == 0)
                return nullptr;
            return *reinterpret_cast<const char* const*>(uintptr_t(slot));
        }

        int ChooseArgument(const FormatArgumentList& arguments, std::string_view nameOrIndex)
        {
            const FormatArgumentTable& table = *arguments.table;
            if (!nameOrIndex.empty() && nameOrIndex[0] >= '0' && nameOrIndex[0] <= '9')
                return StringToInt(nameOrIndex);
            if (table.namedMask == 0)
                return -1;
            for (int i = 0; i < table.count && i < 32; ++i)
            {
                if (!(table.namedMask & (1u << i)))
                    continue;
                const char* name = ArgumentName(arguments, i);
                if (name && nameOrIndex == std::string_view(name))
                    return i;
            }
            return -1;
        }
    }

    void FormatTo(core::string& output, std::string_view format, const FormatArgumentList& arguments)
    {
        if (output.capacity() < format.size())
            output.reserve(format.size());
        const FormatArgumentTable& table = *arguments.table;
        size_t i = 0;
        const size_t n = format.size();
        while (i < n)
        {
            size_t run = i;
            while (i < n && format[i] != '{' && format[i] != '}')
                ++i;
            output.append(format.data() + run, i - run);
            if (i >= n)
                break;
            if (format[i] == '}')
            {
                output.push_back('}');
                i += (i + 1 < n && format[i + 1] == '}') ? 2 : 1;
                continue;
            }
            if (i + 1 < n && format[i + 1] == '{')
            {
                output.push_back('{');
                i += 2;
                continue;
            }
            // A placeholder: up to the next "}" that is not doubled.
            size_t j = i + 1;
            size_t close = std::string_view::npos;
            while (j < n)
            {
                if ((format[j] == '{' || format[j] == '}') && j + 1 < n && format[j + 1] == format[j])
                {
                    j += 2;
                    continue;
                }
                if (format[j] == '}')
                {
                    close = j;
                    break;
                }
                ++j;
            }
            if (close == std::string_view::npos)
            {
                output.append(format.data() + i, n - i);
                return;
            }
            core::string placeholder = Undouble(format.substr(i + 1, close - i - 1));
            std::string_view ph = placeholder.view();
            size_t comma = ph.find(',');
            size_t colon = ph.find(':', comma == std::string_view::npos ? 0 : comma);
            std::string_view nameOrIndex = ph.substr(0, comma != std::string_view::npos ? comma : colon);
            int alignment = 0;
            if (comma != std::string_view::npos)
                alignment = StringToInt(
                    ph.substr(comma + 1, colon == std::string_view::npos ? std::string_view::npos : colon - comma - 1));
            std::string_view formatText = colon == std::string_view::npos ? std::string_view() : ph.substr(colon + 1);

            int index = ChooseArgument(arguments, nameOrIndex);
            if (index >= 0 && index < table.count)
            {
                size_t before = output.size();
                table.entries[index].formatter(output, formatText, &arguments.slots[index]);
                size_t appended = output.size() - before;
                int64_t width = alignment < 0 ? -int64_t(alignment) : int64_t(alignment);
                if (alignment != 0 && int64_t(appended) < width)
                {
                    size_t pad = size_t(width - int64_t(appended));
                    if (alignment > 0)
                        output.insert(before, pad, ' ');
                    else
                        output.append(pad, ' ');
                }
            }
            else
            {
                output.push_back('{');
                output.append(ph);
                output.push_back('}');
            }
            i = close + 1;
        }
    }
}
