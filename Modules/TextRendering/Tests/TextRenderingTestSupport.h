// Fonts for the text tests: a static font with a hand-made table, and dynamic fonts over the DejaVu
// files the install script provides.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Modules/TextRendering/Font.h"
#include "Runtime/Graphics/Texture2D.h"

namespace TextRenderingTests
{
    constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

    void EnsureStarted();
    std::vector<char> ReadFile(const char* path);
    std::vector<uint16_t> UTF16(const std::string& ascii);

    // Size 10, ascent 8, descent -2, line spacing 12; codes 32 to 126 with advance 10 and a 8 x 10 quad
    // from 8 above the baseline.
    TextRendering::Font* MakeStaticFont();
    // A dynamic font with the given file bytes (none when path is null), names and size, with its
    // own Alpha8 texture, awake.
    TextRendering::Font* MakeDynamicFont(const char* path, int32_t size,
        const std::vector<std::string>& names = {"Test Family"});
    Texture2D* FontTexture(TextRendering::Font* font);
    // Destroys the font and its texture.
    void DestroyFont(TextRendering::Font* font);

    // FreeType's own advance of a character at the size (no hinting), rounded to whole pixels.
    float FreeTypeAdvance(const char* path, uint32_t character, int32_t size);
}
