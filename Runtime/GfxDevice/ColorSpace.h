// The active colour space and colour gamut, which the player settings decide; before any player
// settings exist they are gamma and gamut 0.
#pragma once

enum ColorSpace : int
{
    kColorSpaceGamma = 0,
    kColorSpaceLinear = 1,
};

ColorSpace GetActiveColorSpace();
void SetActiveColorSpace(ColorSpace space);
// 0 (sRGB) or 3 (a gamut only a P3 display shows).
int GetActiveColorGamut();
void SetActiveColorGamut(int gamut);
