// The pictures of the player's built-in resources besides the spot cookie and the splash logo, drawn from shapes on
// transparent pixels: "EscToExit_back.png" (a dark rounded panel), "EscToExit_text.png" (the words "ESC TO EXIT" in
// white block letters), "WarningSign.psd" (a yellow triangle with a black exclamation mark) and
// "VR/LudexSplash-HolographicTrackingLoss.png" (a white ring broken at the top on dark grey).
#pragma once

#include <cstdint>

struct BuiltinPicture
{
    const char* name;
    int width;
    int height;
};

struct BuiltinPicturePixel
{
    uint8_t r, g, b, a;
};

// The picture of a resource name; null for another name.
const BuiltinPicture* FindBuiltinPicture(const char* name);
// The pixel at (x right, y up from the bottom row) of the picture.
BuiltinPicturePixel BuiltinPicturePixelAt(const BuiltinPicture& picture, int x, int y);
