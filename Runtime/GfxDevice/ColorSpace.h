// The active colour space and colour gamut, which the player settings decide; while no player
// settings exist the space is uninitialised (-1) and the gamut 0.
#pragma once

enum ColorSpace : int
{
    kColorSpaceUninitialized = -1,
    kColorSpaceGamma = 0,
    kColorSpaceLinear = 1,
};

ColorSpace GetActiveColorSpace();
void SetActiveColorSpace(ColorSpace space);
// 0 (sRGB) or 3 (a gamut only a P3 display shows): with a source installed, the first gamut of the
// player settings' list that the display supports, worked out once per frame; without one, the
// gamut given to SetActiveColorGamut.
int GetActiveColorGamut();
void SetActiveColorGamut(int gamut);
bool IsDisplayP3Active();

// Where the active gamut comes from; the player installs it before the device starts.
struct ColorGamutSource
{
    // The player settings' gamuts in order of preference; false when there are no player settings.
    bool (*getPreferredGamuts)(const int*& gamuts, int& count);
    // The time manager's frame stamp; -1 without a time manager.
    int (*getFrameStamp)();
    bool (*isSupported)(int gamut);
};
// Null removes the source; either way the cached answer is forgotten.
void SetColorGamutSource(const ColorGamutSource* source);
