#include "Modules/TextRendering/RichText.h"

#include <cstdlib>
#include <string>

#include "Runtime/Utilities/Word.h"

namespace
{
    enum RichTextTagId
    {
        kTagBold,
        kTagItalic,
        kTagColor,
        kTagSize,
        kTagMaterial,
        kTagQuad,
        kTagX,
        kTagY,
        kTagWidth,
        kTagHeight,
        kTagLink,
        kRichTextTagCount
    };

    const char* const kRichTextTagNames[kRichTextTagCount] = {"b", "i", "color", "size", "material", "quad", "x", "y",
        "width", "height", "a"};
    const int32_t kRichTextTagFlags[kRichTextTagCount] = {TextFormatting::kFormatBold, TextFormatting::kFormatItalic,
        TextFormatting::kFormatColor, TextFormatting::kFormatSize, TextFormatting::kFormatMaterial,
        TextFormatting::kFormatImage, TextFormatting::kFormatClose, TextFormatting::kFormatClose,
        TextFormatting::kFormatClose, TextFormatting::kFormatClose, TextFormatting::kFormatColor};

    char LowerLowByte(uint16_t c)
    {
        char b = char(c & 0xFF);
        if (b >= 'A' && b <= 'Z')
            b = char(b + ('a' - 'A'));
        return b;
    }

    // Position just after the name when the name is at pos, else -1.
    int32_t MatchTagName(const uint16_t* text, int32_t count, int32_t pos, const char* name)
    {
        for (; *name; ++name, ++pos)
        {
            if (pos >= count || LowerLowByte(text[pos]) != *name)
                return -1;
        }
        return pos;
    }

    // The id of the tag whose "<" is at p, or -1; end is the position after its name.
    int ParseTag(const uint16_t* text, int32_t count, int32_t p, bool& closing, int32_t& end)
    {
        if (text[p] != '<' || p + 1 >= count)
            return -1;
        closing = text[p + 1] == '/';
        const int32_t nameStart = closing ? p + 2 : p + 1;
        for (int id = 0; id < kRichTextTagCount; ++id)
        {
            const int32_t after = MatchTagName(text, count, nameStart, kRichTextTagNames[id]);
            if (after < 0 || after >= count)
                continue;
            const uint16_t next = text[after];
            if ((next == '=' && !closing) || next == '>' || (next == ' ' && (id == kTagQuad || id == kTagLink)))
            {
                end = after;
                return id;
            }
        }
        return -1;
    }

    // From a position holding "=": the value up to ">" (or a space) or the end, narrowed to bytes, with
    // matching quotes removed. pos is left on the stopping character.
    std::string ReadTagValue(const uint16_t* text, int32_t count, int32_t& pos, bool stopAtSpace)
    {
        std::string value;
        if (pos >= count || text[pos] != '=')
            return value;
        ++pos;
        const int32_t start = pos;
        while (pos < count && text[pos] != '>' && !(stopAtSpace && text[pos] == ' '))
            ++pos;
        value.reserve(size_t(pos - start));
        for (int32_t k = start; k < pos; ++k)
            value.push_back(char(text[k] & 0xFF));
        if (value.size() > 2 && value.front() == value.back() && (value.front() == '"' || value.front() == '\''))
            value = value.substr(1, value.size() - 2);
        return value;
    }

    ColorRGBA32 TagColor(const std::string& value)
    {
        ColorRGBA32 color(255, 255, 255, 255);
        if (!TextFormatting::ParseHTMLColor(value.data(), value.size(), color))
            color = ColorRGBA32(255, 255, 255, 255);
        return color;
    }

    void ParseQuadAttributes(const uint16_t* text, int32_t count, int32_t& pos, FormatChange& change)
    {
        while (pos < count && text[pos] != '>')
        {
            int id = -1;
            int32_t after = -1;
            for (int k = 0; k < kRichTextTagCount; ++k)
            {
                after = MatchTagName(text, count, pos, kRichTextTagNames[k]);
                if (after >= 0 && after < count && text[after] == '=')
                {
                    id = k;
                    break;
                }
            }
            if (id < 0)
            {
                ++pos;
                continue;
            }
            pos = after;
            const std::string value = ReadTagValue(text, count, pos, true);
            float* rectField = nullptr;
            switch (id)
            {
                case kTagColor:
                    change.flags |= TextFormatting::kFormatColor;
                    change.color = TagColor(value);
                    break;
                case kTagSize:
                    change.flags |= TextFormatting::kFormatSize;
                    change.size = StringToInt(value);
                    break;
                case kTagMaterial:
                    change.flags |= TextFormatting::kFormatMaterial;
                    change.material = StringToInt(value);
                    break;
                case kTagX: rectField = &change.imageRect.x; break;
                case kTagY: rectField = &change.imageRect.y; break;
                case kTagWidth: rectField = &change.imageRect.width; break;
                case kTagHeight: rectField = &change.imageRect.height; break;
                default: break;
            }
            if (rectField)
            {
                char* end = nullptr;
                const float f = std::strtof(value.c_str(), &end);
                if (end != value.c_str())
                    *rectField = f;
            }
        }
    }

    bool TagsNest(const dynamic_array<FormatChange>& changes)
    {
        dynamic_array<int32_t> stack(kMemTempAlloc);
        for (const FormatChange& c : changes)
        {
            if ((c.flags & TextFormatting::kFormatClose) == 0)
            {
                stack.push_back(c.flags);
                continue;
            }
            if (stack.empty() || stack.back() != (c.flags & ~TextFormatting::kFormatClose))
                return false;
            stack.pop_back();
        }
        return stack.empty();
    }

    struct NamedHtmlColor
    {
        const char* name;
        ColorRGBA32 color;
    };
    const NamedHtmlColor kNamedHtmlColors[] = {
        {"red", ColorRGBA32(255, 0, 0, 255)},
        {"cyan", ColorRGBA32(0, 255, 255, 255)},
        {"blue", ColorRGBA32(0, 0, 255, 255)},
        {"darkblue", ColorRGBA32(0, 0, 160, 255)},
        {"lightblue", ColorRGBA32(173, 216, 230, 255)},
        {"purple", ColorRGBA32(128, 0, 128, 255)},
        {"yellow", ColorRGBA32(255, 255, 0, 255)},
        {"lime", ColorRGBA32(0, 255, 0, 255)},
        {"fuchsia", ColorRGBA32(255, 0, 255, 255)},
        {"white", ColorRGBA32(255, 255, 255, 255)},
        {"silver", ColorRGBA32(192, 192, 192, 255)},
        {"grey", ColorRGBA32(128, 128, 128, 255)},
        {"black", ColorRGBA32(0, 0, 0, 255)},
        {"orange", ColorRGBA32(255, 165, 0, 255)},
        {"brown", ColorRGBA32(165, 42, 42, 255)},
        {"maroon", ColorRGBA32(128, 0, 0, 255)},
        {"green", ColorRGBA32(0, 128, 0, 255)},
        {"olive", ColorRGBA32(128, 128, 0, 255)},
        {"navy", ColorRGBA32(0, 0, 128, 255)},
        {"teal", ColorRGBA32(0, 128, 128, 255)},
        {"aqua", ColorRGBA32(0, 255, 255, 255)},
        {"magenta", ColorRGBA32(255, 0, 255, 255)},
    };
}

bool TextFormatting::ParseHTMLColor(const char* text, size_t length, ColorRGBA32& color)
{
    if (length > 0 && text[0] == '#')
    {
        const size_t digits = length - 1;
        if (digits != 3 && digits != 4 && digits != 6 && digits != 8)
            return false;
        int values[8];
        for (size_t k = 0; k < digits; ++k)
        {
            values[k] = HexDigitOf(text[k + 1]);
            if (values[k] < 0)
                return false;
        }
        uint8_t channels[4] = {0, 0, 0, 255};
        const bool shortForm = digits <= 4;
        const size_t channelCount = shortForm ? digits : digits / 2;
        for (size_t k = 0; k < channelCount; ++k)
            channels[k] = shortForm ? uint8_t(values[k] * 17) : uint8_t(values[2 * k] * 16 + values[2 * k + 1]);
        color = ColorRGBA32(channels[0], channels[1], channels[2], channels[3]);
        return true;
    }
    for (const NamedHtmlColor& named : kNamedHtmlColors)
    {
        size_t k = 0;
        for (; k < length && named.name[k]; ++k)
        {
            char c = text[k];
            if (c >= 'A' && c <= 'Z')
                c = char(c + ('a' - 'A'));
            if (c != named.name[k])
                break;
        }
        if (k == length && named.name[k] == 0)
        {
            color = named.color;
            return true;
        }
    }
    return false;
}

bool TextFormatting::ParseRichText(const uint16_t* text, int32_t count, dynamic_array<FormatChange>& changes,
    dynamic_array<LinkRange>& links)
{
    changes.clear();
    links.clear();
    if (text == nullptr)
        return true;
    for (int32_t i = 0; i < count;)
    {
        bool closing = false;
        int32_t pos = 0;
        const int id = ParseTag(text, count, i, closing, pos);
        if (id < 0)
        {
            ++i;
            continue;
        }
        FormatChange change;
        change.flags = kRichTextTagFlags[id];
        if (closing)
        {
            change.flags |= kFormatClose;
            if (id == kTagLink && !links.empty())
                links.back().end = pos;
        }
        else
        {
            switch (id)
            {
                case kTagColor: change.color = TagColor(ReadTagValue(text, count, pos, false)); break;
                case kTagSize: change.size = StringToInt(ReadTagValue(text, count, pos, false)); break;
                case kTagMaterial: change.material = StringToInt(ReadTagValue(text, count, pos, false)); break;
                case kTagQuad: ParseQuadAttributes(text, count, pos, change); break;
                case kTagLink:
                    links.push_back(LinkRange{i, i});
                    while (pos < count && text[pos] != '>')
                        ++pos;
                    change.color = ColorRGBA32(0, 0, 255, 255);
                    break;
                default: break;
            }
        }
        change.startIndex = i;
        change.skipLength = pos - i + 1;
        changes.push_back(change);
        if (id == kTagQuad && !closing)
        {
            FormatChange closeCopy = change;
            closeCopy.flags |= kFormatClose;
            closeCopy.skipLength = 0;
            changes.push_back(closeCopy);
        }
        i = pos + 1;
    }
    if (!TagsNest(changes))
    {
        changes.clear();
        links.clear();
        return false;
    }
    return true;
}
