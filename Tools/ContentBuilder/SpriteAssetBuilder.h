// Sprite assets of the text-mesh package ("Fontrix.dll") drawn from generated images: the sprites sit in a
// row of square cells of one RGBA32 sheet, each cell painted by a function of the sprite and the texel.
// Every sprite is a cell wide and high, stands on the baseline and advances by its width. Needs the script
// runtime with "Fontrix.dll".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Fontrix
{
    struct FNX_SpriteAsset;
}

namespace SpriteAssetBuilder
{
    struct Texel
    {
        uint8_t r, g, b, a;
    };

    struct Sprite
    {
        std::string name;
        uint32_t unicode = 0;
    };

    struct Request
    {
        std::string name;
        std::vector<Sprite> sprites;
        int32_t cellSize = 32;
        // Texel (x, y) of sprite i, y from the bottom of the cell.
        std::function<Texel(size_t sprite, int32_t x, int32_t y)> paint;
    };

    // The asset in the current layout with its lookups built, its sheet holding the painted cells; no
    // material (the caller gives one). Null without sprites or a painter.
    Fontrix::FNX_SpriteAsset* Make(const Request& request);
}
