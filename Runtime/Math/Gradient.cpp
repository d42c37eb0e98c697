/*
 * Stores colour and alpha keys in one table whose r, g, b columns and a column are independent,
 * each kind with its own times and count. The setters convert and sort the keys and pad them to at
 * least two, because the evaluators skip a kind with fewer. Baking samples the gradient at the
 * combined key times through the four-wide evaluator and records the interval reciprocals.
 */
#include "Runtime/Math/Gradient.h"

#include "Runtime/Math/GradientEvaluate4.h"

#include <algorithm>
#include <cmath>
#include <cstring>

Gradient::Gradient()
{
    for (ColorRGBAf& key : m_Keys)
        key = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    memset(m_ColorTimes, 0, sizeof(m_ColorTimes));
    memset(m_AlphaTimes, 0, sizeof(m_AlphaTimes));
    m_Keys[0] = m_Keys[1] = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_ColorTimes[1] = m_AlphaTimes[1] = 65535;
    m_NumColorKeys = m_NumAlphaKeys = 2;
    m_Mode = kModeBlend;
}

// Example: 0.5 gives 32767.5, which lround takes to 32768; 2.0 is clamped and gives 65535.
uint16_t Gradient::ConvertTime(float time)
{
    // fmax/fmin also map NaN to 0.
    const float clamped = std::fmin(std::fmax(time, 0.0f), 1.0f);
    return static_cast<uint16_t>(std::lround(clamped * 65535.0f));
}

void Gradient::SetColorKeys(const GradientColorKey* keys, int count)
{
    // A null pointer or negative count gives zero keys, and keys past the eighth are dropped
    // before sorting, whatever their time.
    const int n = keys ? std::clamp(count, 0, static_cast<int>(kMaxKeys)) : 0;
    for (int i = 0; i < n; ++i)
    {
        m_Keys[i].r = keys[i].color.r;
        m_Keys[i].g = keys[i].color.g;
        m_Keys[i].b = keys[i].color.b;
        m_ColorTimes[i] = ConvertTime(keys[i].time);
    }
    m_NumColorKeys = static_cast<uint8_t>(n);

    // Stable exchange sort of neighbours; the alpha column stays in place.
    for (int pass = 1; pass < n; ++pass)
    {
        for (int i = 0; i + 1 < n - pass + 1; ++i)
        {
            // Only a strictly later time moves back, which keeps equal times in input order.
            if (m_ColorTimes[i] > m_ColorTimes[i + 1])
            {
                std::swap(m_ColorTimes[i], m_ColorTimes[i + 1]);
                std::swap(m_Keys[i].r, m_Keys[i + 1].r);
                std::swap(m_Keys[i].g, m_Keys[i + 1].g);
                std::swap(m_Keys[i].b, m_Keys[i + 1].b);
            }
        }
    }
    // The padding turns a single key into a constant colour and discards its time; with no keys,
    // the colour already in entry 0 is used.
    if (n < 2)
    {
        m_NumColorKeys = 0;
        EnsureTwoColorKeys();
    }
}

void Gradient::SetAlphaKeys(const GradientAlphaKey* keys, int count)
{
    const int n = keys ? std::clamp(count, 0, static_cast<int>(kMaxKeys)) : 0;
    for (int i = 0; i < n; ++i)
    {
        m_Keys[i].a = keys[i].alpha;
        m_AlphaTimes[i] = ConvertTime(keys[i].time);
    }
    m_NumAlphaKeys = static_cast<uint8_t>(n);

    // Same neighbour sort as for colours, moving only the alpha column so that r, g, b keep their
    // own order.
    for (int pass = 1; pass < n; ++pass)
    {
        for (int i = 0; i + 1 < n - pass + 1; ++i)
        {
            if (m_AlphaTimes[i] > m_AlphaTimes[i + 1])
            {
                std::swap(m_AlphaTimes[i], m_AlphaTimes[i + 1]);
                std::swap(m_Keys[i].a, m_Keys[i + 1].a);
            }
        }
    }
    if (n < 2)
    {
        m_NumAlphaKeys = 0;
        EnsureTwoAlphaKeys();
    }
}

void Gradient::EnsureTwoColorKeys()
{
    if (m_NumColorKeys >= 2)
        return;
    m_NumColorKeys = 2;
    m_Keys[1].r = m_Keys[0].r;
    m_Keys[1].g = m_Keys[0].g;
    m_Keys[1].b = m_Keys[0].b;
    m_ColorTimes[0] = 0;
    m_ColorTimes[1] = 65535;
}

void Gradient::EnsureTwoAlphaKeys()
{
    if (m_NumAlphaKeys >= 2)
        return;
    m_NumAlphaKeys = 2;
    m_Keys[1].a = m_Keys[0].a;
    m_AlphaTimes[0] = 0;
    m_AlphaTimes[1] = 65535;
}

bool Gradient::operator==(const Gradient& other) const
{
    if (m_Mode != other.m_Mode || m_NumColorKeys != other.m_NumColorKeys || m_NumAlphaKeys != other.m_NumAlphaKeys)
        return false;
    const size_t colorCount = std::min<size_t>(m_NumColorKeys, kMaxKeys);
    const size_t alphaCount = std::min<size_t>(m_NumAlphaKeys, kMaxKeys);
    if (memcmp(m_ColorTimes, other.m_ColorTimes, colorCount * sizeof(uint16_t)) != 0 ||
        memcmp(m_AlphaTimes, other.m_AlphaTimes, alphaCount * sizeof(uint16_t)) != 0)
        return false;
    return memcmp(m_Keys, other.m_Keys, std::max(colorCount, alphaCount) * sizeof(ColorRGBAf)) == 0;
}

void Gradient::Bake(OptimizedGradient& out) const
{
    // Counts are clamped because the count setters store any byte; eight of each kind is the most
    // that times can hold.
    const int colorCount = std::min<int>(m_NumColorKeys, kMaxKeys);
    const int alphaCount = std::min<int>(m_NumAlphaKeys, kMaxKeys);
    float times[16];
    int count = 0;
    for (int i = 0; i < colorCount; ++i)
        times[count++] = m_ColorTimes[i] * (1.0f / 65535.0f);
    for (int i = 0; i < alphaCount; ++i)
        times[count++] = m_AlphaTimes[i] / 65535.0f;

    // Drop duplicates: each later equal time is replaced by the current last one.
    for (int i = 0; i < count; ++i)
    {
        for (int j = i + 1; j < count;)
        {
            if (times[j] == times[i])
                times[j] = times[--count];
            else
                ++j;
        }
    }
    // One stored step earlier puts each sample just before its key, on the side where the fixed
    // evaluator, which takes the key at or after a time, still picks it.
    if (m_Mode == kModeFixed)
    {
        for (int i = 0; i < count; ++i)
            times[i] -= 1.0f / 65535.0f;
    }
    std::sort(times, times + count);

    if (count < 16)
        times[count++] = 1.0f;
    else
        times[15] = 1.0f;
    // Rounded up to whole groups of four for the evaluator: 5 becomes 8, 16 stays 16.
    const int padded = (count + 3) & ~3;
    for (int i = count; i < padded; ++i)
        times[i] = 1.0f;

    for (int i = 0; i < padded; i += 4)
        EvaluateGradient4ToColor32(*this, times + i, out.colors + i);
    for (int i = padded; i < 16; ++i)
        out.colors[i] = ColorRGBA32();
    for (int i = 0; i < 16; ++i)
        out.times[i] = i < padded ? times[i] : 1.0f;

    out.count = count;
    out.rcpIntervals[0] = 0.0f;
    // The floor keeps equal neighbours from dividing by zero, such as a key at 1 followed by the
    // added end time; their reciprocal is about 1000000.
    for (int j = 1; j < 16; ++j)
        out.rcpIntervals[j] = j < count ? 1.0f / std::max(times[j] - times[j - 1], 0.000001f) : 0.0f;
}
