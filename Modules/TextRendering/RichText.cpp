/*
 * Turns marked-up UTF-16 text into a list of format changes and a list of link ranges.
 * ParseRichText scans once from left to right; ParseTag recognises a tag at the current character,
 * and ReadTagValue or ParseQuadAttributes reads what follows the name, moving the position
 * forward. Characters that start no known tag are passed over as plain text. Only after the scan
 * does TagsNest check the whole list, and one badly nested tag empties both lists.
 */
#include "Modules/TextRendering/RichText.h"

#include <cstdlib>
#include <string>

#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    // The values index both tables below, so names and flags must stay in this order, with the
    // count last.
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
    // The link shares the colour flag because it is applied as blue text. The four rectangle names
    // carry only the close flag, so one of them used as a tag by itself matches no open tag and
    // fails TagsNest.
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
            // A name counts only when a delimiter follows, so br is not taken for b. Only quad and
            // a may be followed by a space, and a closing tag may not carry a value.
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
        // A bare pair of quotes is too short and stays as it is; the word red in quotes has five
        // characters and becomes red.
        if (value.size() > 2 && value.front() == value.back() && (value.front() == '"' || value.front() == '\''))
            value = value.substr(1, value.size() - 2);
        return value;
    }

    // Opaque white when the value is no colour; a byte 0 inside the value makes it none.
    ColorRGBA32 TagColor(const std::string& value)
    {
        uint32_t packed = 0xFFFFFFFFu;
        if (value.find('\0') != std::string::npos || !ParseHtmlColor(value.c_str(), packed))
            packed = 0xFFFFFFFFu;
        // Red is in the lowest byte: 0xFF0000FF gives red 255, green 0, blue 0 and alpha 255.
        return ColorRGBA32(uint8_t(packed), uint8_t(packed >> 8), uint8_t(packed >> 16), uint8_t(packed >> 24));
    }

    // Leaves pos on the closing bracket, or at count when there is none. Attributes size=20 and
    // x=0.5 set change.size to 20, add the size flag and replace only imageRect.x; fields not
    // named, or given no number, keep their defaults of 0, 0, 1, 1.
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
                // No attribute name followed by an equals sign starts here, so one character is
                // passed; this also steps over the spaces between attributes.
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

    // Open tags push their flags, and a close must match the top of the stack. Opening b and then
    // i pushes 1 and 2, so closing b first compares 2 with 1 and fails. Tags left open fail too.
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
            // The range includes the tags themselves: a plain link around the word hi at index 0
            // has its closing tag at 5 to 8, so it gets start 0 and end 8.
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
        // pos is on the closing bracket, hence the + 1: a color tag with the value red at index 0
        // has its bracket at 10, so 11 characters are skipped and the scan resumes at 11.
        change.skipLength = pos - i + 1;
        changes.push_back(change);
        if (id == kTagQuad && !closing)
        {
            // A quad stands alone, so it is closed on the spot. Copying after the attributes are
            // parsed keeps the flags equal, as TagsNest requires: 0x28 for an image with a size,
            // 0x8028 for its close.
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
