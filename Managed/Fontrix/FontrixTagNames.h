// What the rich-text tag sources share: the hashes tag names and string values are found by, the
// attribute units and kinds of the tag scanner, and the face of a font asset.
#pragma once

#include <cstdint>

#include "Managed/Fontrix/FontrixText.h"

namespace Fontrix::TagNames
{
    // Tag names: h = h * 7 + c over the UTF-16 units, 32-bit wrap-around.
    constexpr int32_t TagHash(const char16_t* name)
    {
        uint32_t h = 0;
        for (; *name != 0; ++name)
            h = h * 7u + uint32_t(*name);
        return int32_t(h);
    }
    // String values: the package hash, h = (h * 33) xor c.
    constexpr int32_t ValueHash(const char16_t* value)
    {
        uint32_t h = 0;
        for (; *value != 0; ++value)
            h = (h * 33u) ^ uint32_t(*value);
        return int32_t(h);
    }
    constexpr int32_t Step(int32_t h, int32_t c)
    {
        return int32_t(uint32_t(h) * 7u + uint32_t(c));
    }
    constexpr int32_t ValueStep(int32_t h, int32_t c)
    {
        return int32_t((uint32_t(h) * 33u) ^ uint32_t(c));
    }

    // Both spellings of a tag: all lower case and all upper case.
    constexpr int32_t kBold = TagHash(u"b"), kBoldUpper = TagHash(u"B");
    constexpr int32_t kBoldEnd = TagHash(u"/b"), kBoldEndUpper = TagHash(u"/B");
    static_assert(kBold == 98 && kBoldEnd == 427 && kBoldUpper == 66);
    static_assert(TagHash(u"/noparse") == 53822163 && TagHash(u"line-indent") == 1109386397);
    static_assert(TagHash(u"font-weight") == -330774850 && TagHash(u"/FONT-WEIGHT") == 457225591);
    static_assert(ValueHash(u"red") == 125395 && ValueHash(u"purple") == -36881330);
    static_assert(ValueHash(u"default") == 764638571 && ValueHash(u"justified") == -523808257);

    // Attribute units and value kinds.
    constexpr int32_t kPixels = 0, kFontUnits = 1, kPercent = 2;
    constexpr int32_t kNumber = 1, kString = 2, kColour = 4;
    constexpr int32_t kAttributeCount = 8;

    inline bool Is(int32_t hash, const char16_t* lower, const char16_t* upper)
    {
        return hash == TagHash(lower) || hash == TagHash(upper);
    }
    inline LudexEngine::TextCore::FaceInfo FaceOf(FNX_FontAsset* fontAsset)
    {
        return fontAsset != nullptr ? fontAsset->m_faceInfo : LudexEngine::TextCore::FaceInfo{};
    }
}
