#include "Managed/Corlib/CorlibChar.h"

#include <algorithm>
#include <cstddef>

#include "Managed/Corlib/CorlibCharTables.h"

namespace System::CharInfo
{
    namespace
    {
        template<class Entry, size_t N>
        const Entry* FindCharEntry(const Entry (&table)[N], int32_t c)
        {
            const Entry* after = std::upper_bound(table, table + N, uint32_t(c), [](uint32_t code, const Entry& entry) {
                return code < uint32_t(entry.first);
            });
            return after != table && uint32_t(c) <= uint32_t(after[-1].last) ? after - 1 : nullptr;
        }
        template<size_t N>
        bool InCharRanges(const CharTables::Range (&table)[N], int32_t c)
        {
            return c >= 0 && FindCharEntry(table, c) != nullptr;
        }
        // The run holding c, null when c is not one of its codes.
        template<size_t N>
        const CharTables::Run* FindCharRun(const CharTables::Run (&table)[N], int32_t c)
        {
            if (c < 0 || c > 0xFFFF)
                return nullptr;
            const CharTables::Run* run = FindCharEntry(table, c);
            return run != nullptr && (c - run->first) % run->stride == 0 ? run : nullptr;
        }
        template<size_t N>
        int32_t MapCase(const CharTables::Run (&table)[N], int32_t c)
        {
            const CharTables::Run* run = FindCharRun(table, c);
            return run != nullptr ? c + run->delta : c;
        }
    }

    // Whitespace, separators and controls are listed here; letters, digits, punctuation and case come
    // from the generated tables.
    bool IsWhiteSpace(int32_t c)
    {
        return c == ' ' || (c >= 9 && c <= 13) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
            (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
    }
    bool IsSeparator(int32_t c)
    {
        return c == ' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
            c == 0x202F || c == 0x205F || c == 0x3000;
    }
    bool IsControl(int32_t c)
    {
        return (c >= 0 && c < 0x20) || (c >= 0x7F && c < 0xA0);
    }
    bool IsPunctuation(int32_t c)
    {
        return InCharRanges(CharTables::kPunctuation, c);
    }
    bool IsLetterOrDigit(int32_t c)
    {
        return InCharRanges(CharTables::kLetterOrDigit, c);
    }
    bool IsLower(int32_t c)
    {
        return FindCharRun(CharTables::kLowercase, c) != nullptr;
    }
    bool IsUpper(int32_t c)
    {
        return FindCharRun(CharTables::kUppercase, c) != nullptr;
    }
    int32_t ToUpper(int32_t c)
    {
        return MapCase(CharTables::kToUpper, c);
    }
    int32_t ToLower(int32_t c)
    {
        return MapCase(CharTables::kToLower, c);
    }
}
