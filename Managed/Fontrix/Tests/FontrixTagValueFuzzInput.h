// Arbitrary bytes through the parsers of tag values: the first byte is the start position, the second
// the unit count, the rest UTF-16 units (little-endian) of the tag buffer. Colours, numbers, number
// lists and the in-place replacement of a tag must keep to the buffer and report where they stopped.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Managed/Fontrix/FontrixText.h"

namespace FontrixFuzz
{
    inline bool RunTagValueFuzz(const uint8_t* data, size_t size)
    {
        using Fontrix::FNX_Text;
        if (size < 2)
            return true;
        const int32_t start = int32_t(data[0] % 64) - 4;
        const int32_t count = int32_t(data[1] % 48) - 4;
        auto* units = ostrel::Array<char16_t>::New(int64_t((size - 2) / 2));
        for (size_t i = 2; i + 1 < size; i += 2)
            (*units)[int64_t((i - 2) / 2)] = char16_t(data[i] | (data[i + 1] << 8));

        FNX_Text::HexToColor(units, count);
        FNX_Text::HexRangeToColor(units, start, count);
        int32_t last = -1;
        FNX_Text::ParseNumber(units, start, count, &last);
        // Parsing stops at the start (start 0), at a comma or its space inside the range, or at its end.
        if (start == 0 ? last != 0 : (last < std::min(start, start + count) || last > std::max(start, start + count)))
            return false;
        auto* values = ostrel::Array<float>::New(4);
        const int32_t stored = FNX_Text::ParseAttributeList(units, start, count, values);
        if (stored < 0 || stored > values->Length())
            return false;
        if (units->Length() > 0)
        {
            auto* codes = ostrel::Array<int32_t>::New(units->Length());
            for (int64_t i = 0; i < units->Length(); ++i)
                (*codes)[i] = (*units)[i];
            const int32_t at = int32_t(uint32_t(std::max(start, 0)) % uint32_t(units->Length()));
            FNX_Text::ReplaceWithCharacter(codes, at, count, 0x25A1);
            if ((*codes)[at] != 0x25A1)
                return false;
        }
        return true;
    }

    inline std::vector<std::vector<uint8_t>> TagValueFuzzSeeds()
    {
        auto seed = [](uint8_t start, uint8_t count, const char16_t* text) {
            std::vector<uint8_t> out{uint8_t(start + 4), uint8_t(count + 4)};
            for (const char16_t* p = text; *p != 0; ++p)
            {
                out.push_back(uint8_t(*p & 0xFF));
                out.push_back(uint8_t(*p >> 8));
            }
            return out;
        };
        return {seed(0, 5, u"#f008"), seed(0, 9, u"#12AB9F80"), seed(6, 15, u"color=#10203040"), seed(1, 6, u"=1.5, 2"),
            seed(1, 9, u"=-1,+2.25,3"), seed(2, 7, u"xx#123456")};
    }
}
