/*
 * Computes the built-in pictures one pixel at a time from geometry, with no stored image data.
 * FindBuiltinPicture hands out an entry of a fixed table, and BuiltinPicturePixelAt picks the
 * drawing function by that entry's address. Callers must therefore pass the found entry itself,
 * not a copy. Coordinates are taken at pixel centres, with y growing upwards.
 */
#include "Tools/ContentBuilder/BuiltinPictures.h"

#include <cmath>
#include <cstring>

namespace
{
    // The order matters: BuiltinPicturePixelAt ties each drawing function to an index here.
    constexpr BuiltinPicture kPictures[] = {
        {"EscToExit_back.png", 160, 32},
        {"EscToExit_text.png", 160, 32},
        {"WarningSign.psd", 64, 64},
        {"VR/LudexSplash-HolographicTrackingLoss.png", 128, 128},
    };
    constexpr BuiltinPicturePixel kClear = {0, 0, 0, 0};

    // Rounded corners of radius 8, black at five eighths.
    BuiltinPicturePixel PanelPixel(const BuiltinPicture& p, int x, int y)
    {
        constexpr float kRadius = 8.0f;
        // How far the pixel centre lies outside the rectangle inset by the radius, 0 within it.
        // Pixel (0, 0) gets 7.5 both ways, and 112.5 exceeds 64, so it is clear; (0, 16) gets 7.5
        // and 0, so it is filled.
        const float cx = std::fmax(std::fmax(kRadius - (float(x) + 0.5f), float(x) + 0.5f - (float(p.width) - kRadius)),
            0);
        const float cy = std::fmax(
            std::fmax(kRadius - (float(y) + 0.5f), float(y) + 0.5f - (float(p.height) - kRadius)), 0);
        return cx * cx + cy * cy <= kRadius * kRadius ? BuiltinPicturePixel{0, 0, 0, 160} : kClear;
    }

    // Block letters 3 wide and 5 high, top row first.
    const char* LetterRows(char letter)
    {
        // Row r, column c is character r * 3 + c. The space of the text takes the default, a blank
        // letter.
        switch (letter)
        {
            case 'E': return "####..##.#..###";
            case 'S': return "####..###..####";
            case 'C': return "####..#..#..###";
            case 'T': return "###.#..#..#..#.";
            case 'O': return "####.##.##.####";
            case 'X': return "#.##.#.#.#.##.#";
            case 'I': return "###.#..#..#.###";
            default: return "...............";
        }
    }

    // "ESC TO EXIT", three pixels a letter pixel, one letter column apart, in the middle.
    BuiltinPicturePixel TextPixel(const BuiltinPicture& p, int x, int y)
    {
        constexpr const char* kText = "ESC TO EXIT";
        constexpr int kScale = 3, kAdvance = 4 * kScale;
        const int length = int(std::strlen(kText));
        // The gap after the last letter is not counted: 11 * 12 - 3 = 129 pixels wide, so left is
        // 15 in a 160-pixel picture.
        const int left = (p.width - (length * kAdvance - kScale)) / 2;
        const int top = (p.height + 5 * kScale) / 2;
        // Rows count down from the top while y counts up: with top at 23, y = 22 is row 0 and y =
        // 8 is row 14.
        const int column = x - left, row = top - 1 - y;
        // Must come before the lookups, which would otherwise index outside the text or the
        // letter.
        if (column < 0 || row < 0 || row >= 5 * kScale || column >= length * kAdvance)
            return kClear;
        // 0 to 2 are letter columns, 3 is the gap. At x = 27 the column is 12, the first column of
        // the 'S'.
        const int inLetter = (column % kAdvance) / kScale;
        if (inLetter > 2)
            return kClear;
        return LetterRows(kText[column / kAdvance])[(row / kScale) * 3 + inLetter] == '#'
            ? BuiltinPicturePixel{255, 255, 255, 255}
            : kClear;
    }

    // The triangle from (4, 6) and (60, 6) to the apex (32, 58), a 3-pixel black rim, the mark in the middle.
    BuiltinPicturePixel WarningPixel(int x, int y)
    {
        const float px = float(x) + 0.5f, py = float(y) + 0.5f;
        const float ax = 4, ay = 6, bx = 60, by = 6, cx = 32, cy = 58;
        // Signed distances to the three edges, positive inside.
        const auto edge = [px, py](float x0, float y0, float x1, float y1) {
            const float dx = x1 - x0, dy = y1 - y0;
            return ((px - x0) * dy - (py - y0) * dx) / std::sqrt(dx * dx + dy * dy);
        };
        // The corners run counterclockwise, for which edge gives negative values inside; the minus
        // signs turn them round. The smallest is the distance to the nearest edge: pixel (32, 7)
        // is 1.5 above the bottom edge and falls in the rim.
        const float d = std::fmin(std::fmin(-edge(ax, ay, bx, by), -edge(bx, by, cx, cy)), -edge(cx, cy, ax, ay));
        if (d < 0)
            return kClear;
        const bool bar = x >= 29 && x <= 34 && y >= 24 && y <= 46;
        const bool dot = x >= 29 && x <= 34 && y >= 13 && y <= 18;
        if (d < 3 || bar || dot)
            return {0, 0, 0, 255};
        return {255, 204, 0, 255};
    }

    // A ring of radii 40 to 48 about the middle, open for 25 degrees either side of straight up.
    BuiltinPicturePixel TrackingLossPixel(const BuiltinPicture& p, int x, int y)
    {
        const float dx = float(x) + 0.5f - 0.5f * float(p.width), dy = float(y) + 0.5f - 0.5f * float(p.height);
        const float radius = std::sqrt(dx * dx + dy * dy);
        // With dx as the first argument the angle is measured from straight up, and fabs folds
        // left onto right. Pixel (108, 64) is about 89 degrees off and white; (64, 108) is under 1
        // degree off and stays grey.
        const float fromUp = std::fabs(std::atan2(dx, dy)) * 57.29578f;
        if (radius >= 40.0f && radius <= 48.0f && fromUp > 25.0f)
            return {255, 255, 255, 255};
        return {40, 40, 40, 255};
    }
}

const BuiltinPicture* FindBuiltinPicture(const char* name)
{
    for (const BuiltinPicture& picture : kPictures)
        if (std::strcmp(picture.name, name) == 0)
            return &picture;
    return nullptr;
}

BuiltinPicturePixel BuiltinPicturePixelAt(const BuiltinPicture& picture, int x, int y)
{
    // Addresses are compared, not names; any other picture object would be drawn as the ring.
    if (&picture == &kPictures[0])
        return PanelPixel(picture, x, y);
    if (&picture == &kPictures[1])
        return TextPixel(picture, x, y);
    if (&picture == &kPictures[2])
        return WarningPixel(x, y);
    return TrackingLossPixel(picture, x, y);
}
