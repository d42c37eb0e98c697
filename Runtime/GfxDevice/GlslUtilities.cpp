/*
 * Takes GLSL names and source text apart by plain string searches, without a real parser. The two
 * name functions recognise arrays and members of struct arrays, and ExtractIfdefBlocks splits a
 * source into guarded text and the rest. Nothing is logged here: failures go back to the caller as
 * text or as a partial result.
 */
#include "Runtime/GfxDevice/GlslUtilities.h"

#include <cstdlib>
#include <cstring>

#include "Runtime/Utilities/Word.h"

bool IsArrayUniformName(const char* name, int length, int reportedSize, bool* outEndsWithIndex)
{
    // Four characters leave at least one before the suffix, so "a[0]" matches and a bare "[0]"
    // does not.
    const bool endsWithIndex = name && length >= 4 && memcmp(name + length - 3, "[0]", 3) == 0;
    if (outEndsWithIndex)
        *outEndsWithIndex = endsWithIndex;
    return endsWithIndex || reportedSize > 1;
}

bool ParseStructArrayMemberName(const core::string& name, core::string& outStructName, core::string& outMemberName,
    int& outIndex, core::string& outError)
{
    // For "A[3].m" the bracket closes at 3 and opens at 1, giving array "A", index 3 and member
    // "m".
    const size_t close = name.find("].");
    if (close == core::string::npos)
    {
        const size_t array = name.find("Array.");
        if (array == core::string::npos)
            return false;
        // "LightsArray.color" finds "Array." at 6: the first 11 characters name the array and the
        // member starts at 12.
        outStructName = name.substr(0, array + 5);
        outMemberName = name.substr(array + 6);
        outIndex = 0;
        return true;
    }
    if (name.find("].", close + 2) != core::string::npos)
    {
        // Errors also answer true, with the names and index unwritten. Success leaves outError
        // alone, so the caller must pass it in empty to tell the two apart.
        outError = FormatString("struct parameter '%s' has nested arrays", name.c_str());
        return true;
    }
    const size_t open = name.find('[');
    if (open == core::string::npos || open > close)
    {
        outError = FormatString("array index of struct parameter '%s' cannot be recognized", name.c_str());
        return true;
    }
    const core::string indexText = name.substr(open + 1, close - open - 1);
    const int index = static_cast<int>(strtol(indexText.c_str(), nullptr, 10));
    // strtol also yields 0 for text that is no number, so a zero counts only when the text is
    // exactly "0"; "A[x].m" ends in the error.
    if (index != 0 || indexText == "0")
    {
        outStructName = name.substr(0, open);
        outMemberName = name.substr(close + 2);
        outIndex = index;
    }
    else
        outError = FormatString("array index of struct parameter '%s' cannot be recognized", name.c_str());
    return true;
}

namespace
{
    bool IsSpace(char c)
    {
        // strchr would find the terminator for a null character, hence the separate test.
        return c != '\0' && strchr(" \t\n\v\f\r", c) != nullptr;
    }
}

core::string ExtractIfdefBlocks(const core::string& symbol, const core::string& source, core::string* outRemainder)
{
    const core::string opening = core::string("#ifdef ") + symbol;
    core::string blocks;
    core::string remainder;
    size_t searchFrom = 0;
    size_t remainderFrom = 0;
    bool found = false;
    for (;;)
    {
        const size_t marker = source.find(opening, searchFrom);
        if (marker == core::string::npos)
            break;
        const size_t bodyStart = marker + opening.size();
        if (bodyStart >= source.size() || !IsSpace(source[bodyStart]))
        {
            searchFrom = bodyStart;  // a longer symbol that begins with this one
            continue;
        }
        int depth = 1;
        size_t walk = bodyStart;
        size_t end = core::string::npos;
        while (depth > 0)
        {
            const size_t endif = source.find("#endif", walk);
            if (endif == core::string::npos)
                break;
            const size_t nestedIf = source.find("#if", walk);
            // "#if" also matches "#ifdef" and "#ifndef", so each nested conditional raises the
            // depth and its own "#endif" lowers it again. Stepping one character on keeps the
            // search from finding the same directive twice.
            if (nestedIf != core::string::npos && nestedIf < endif)
            {
                ++depth;
                walk = nestedIf + 1;
            }
            else
            {
                --depth;
                walk = endif + 1;
                end = endif;
            }
        }
        if (depth > 0)
            break;  // unbalanced: keep what was collected
        // The body keeps the whitespace after the symbol, which also separates it from the block
        // appended before it.
        blocks += source.substr(bodyStart, end - bodyStart);
        remainder += source.substr(remainderFrom, marker - remainderFrom);
        // Drop the line break after "#endif", but never the start of what follows it.
        remainderFrom = end + 6;
        if (remainderFrom < source.size() && IsSpace(source[remainderFrom]))
            ++remainderFrom;
        found = true;
        searchFrom = end + 1;
    }
    if (outRemainder)
    {
        if (!found)
            *outRemainder = source;
        else
        {
            // After an unbalanced block this tail still contains that block, opening line
            // included.
            if (remainderFrom < source.size())
                remainder += source.substr(remainderFrom);
            *outRemainder = remainder;
        }
    }
    return blocks;
}
