#pragma once

#include "Runtime/Math/Color.h"

#include <cstdint>

// A colour key as passed in: colour (its alpha is ignored) and time in [0, 1].
struct GradientColorKey
{
    ColorRGBAf color;
    float time;
};

// An alpha key as passed in: alpha and time in [0, 1].
struct GradientAlphaKey
{
    float alpha;
    float time;
};

// The baked form for four-wide evaluation: colours at the merged key times, with the reciprocal
// of each interval to the previous time.
struct alignas(16) OptimizedGradient
{
    ColorRGBA32 colors[16];
    float times[16];
    float rcpIntervals[16];
    int32_t count;
};

// Colour ramp over [0, 1] with up to eight colour keys and, independently, up to eight alpha keys.
// Key times are stored as 16-bit fractions (time * 65535).
class Gradient
{
public:
    enum
    {
        kMaxKeys = 8
    };
    enum Mode
    {
        kModeBlend = 0,
        kModeFixed = 1
    };

    // Two opaque white colour keys and two alpha keys at times 0 and 65535, blend mode.
    Gradient();
    ~Gradient() {}

    // Keeps the first eight keys and sorts them by time (stable); fewer than two give a constant colour.
    void SetColorKeys(const GradientColorKey* keys, int count);
    void SetAlphaKeys(const GradientAlphaKey* keys, int count);
    void EnsureTwoColorKeys();
    void EnsureTwoAlphaKeys();

    // Ignores table entries and times beyond the key counts.
    bool operator==(const Gradient& other) const;
    bool operator!=(const Gradient& other) const { return !(*this == other); }

    void Bake(OptimizedGradient& out) const;

    static uint16_t ConvertTime(float time);

    // Entry i: the colour of colour key i (r, g, b) and the alpha of alpha key i (a).
    ColorRGBAf& GetKey(int i) { return m_Keys[i]; }
    const ColorRGBAf& GetKey(int i) const { return m_Keys[i]; }
    uint16_t GetColorTime(int i) const { return m_ColorTimes[i]; }
    uint16_t GetAlphaTime(int i) const { return m_AlphaTimes[i]; }
    void SetColorTime(int i, uint16_t time) { m_ColorTimes[i] = time; }
    void SetAlphaTime(int i, uint16_t time) { m_AlphaTimes[i] = time; }
    // Counts as stored; readers of the tables clamp them to kMaxKeys.
    int GetNumColorKeys() const { return m_NumColorKeys; }
    int GetNumAlphaKeys() const { return m_NumAlphaKeys; }
    void SetNumColorKeys(int n) { m_NumColorKeys = static_cast<uint8_t>(n); }
    void SetNumAlphaKeys(int n) { m_NumAlphaKeys = static_cast<uint8_t>(n); }
    int32_t GetMode() const { return m_Mode; }
    void SetMode(int32_t mode) { m_Mode = mode; }

private:
    ColorRGBAf m_Keys[kMaxKeys];
    uint16_t m_ColorTimes[kMaxKeys];
    uint16_t m_AlphaTimes[kMaxKeys];
    uint8_t m_NumColorKeys;
    uint8_t m_NumAlphaKeys;
    int32_t m_Mode;
};
