// A dynamic font for the bundles the builders write: a TrueType file's bytes with the font's glyph texture and a
// material of the GUI text shader showing that texture.
#pragma once

#include <cstdint>
#include <vector>

class PlayerDataBuilder;
namespace TextRendering
{
    class Font;
}

struct DynamicFontIDs
{
    int64_t texture;
    int64_t material;
    int64_t font;
};

// A TrueType file's bytes, read in one go; empty when it cannot be read (or is empty).
std::vector<char> ReadTrueTypeFile(const char* path);

// The texture, material and font at their local IDs in the file, the font named as given and looking up the
// family "DejaVu Sans". Null, and nothing made, when the TrueType file cannot be read.
TextRendering::Font* MakeDynamicFont(PlayerDataBuilder& builder, const char* file, const DynamicFontIDs& ids,
    const char* trueTypePath, const char* name);
