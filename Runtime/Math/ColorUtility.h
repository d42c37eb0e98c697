#pragma once

#include <cstdint>

// Parses "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" or one of the named colours (any case).
// out receives the bytes red, green, blue, alpha from the lowest byte up; it is set to opaque
// white first, so it holds 0xFFFFFFFF when parsing fails.
bool ParseHtmlColor(const char* text, uint32_t& out);
