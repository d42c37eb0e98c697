// Rich-text markup: tags such as <b>, <color=...>, <size=...>, <quad ...> and <a ...> parsed into format
// changes that the text generator applies while skipping the tag characters.
#pragma once

#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace TextFormatting
{
    enum FormatFlags : int32_t
    {
        kFormatBold = 0x1,
        kFormatItalic = 0x2,
        kFormatColor = 0x4,
        kFormatSize = 0x8,
        kFormatMaterial = 0x10,
        kFormatImage = 0x20,
        kFormatClose = 0x8000,
    };
}

struct FormatChange
{
    int32_t startIndex = 0;
    // Characters of the tag, "<" to ">" inclusive; 0 for the closing copy after a quad.
    int32_t skipLength = 0;
    int32_t reserved = 0;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int32_t size = 0;
    int32_t material = 0;
    Rectf imageRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    int32_t flags = TextFormatting::kFormatClose;
};

struct LinkRange
{
    int32_t start;
    int32_t end;
};

namespace TextFormatting
{
    // True when the tags nest properly; otherwise both lists are left empty.
    bool ParseRichText(const uint16_t* text, int32_t count, dynamic_array<FormatChange>& changes,
        dynamic_array<LinkRange>& links);
}
