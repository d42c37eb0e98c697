/*
 * Turns a colour setting with five modes (a colour, a gradient, or a random pick between colours,
 * between gradients or along one gradient) into 8-bit colours. Evaluate gives one colour at a
 * time, while BuildOptimizedGradients bakes the gradients for a caller that evaluates them itself.
 * The object owns its two gradients and allocates them when a mode first needs them, so a colour
 * mode can run with both null. Creating and freeing go through one pair of helpers that use the
 * object's own memory label. The free functions at the top do the 8-bit packing, multiplying and
 * blending.
 */
#include "Modules/ParticleSystem/ParticleSystemGradients.h"

#include <algorithm>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
    constexpr const char* kGradientsSource = "Modules/ParticleSystem/ParticleSystemGradients";

    // The negated test also sends NaN to 0. For example, 0.5 gives 127.5 + 0.5 = 128, and values
    // above 1 give 255.
    uint8_t PackChannel(float v)
    {
        if (!(v > 0.0f))
            return 0;
        // Positive here, so truncating after adding a half rounds half up, as the 8-bit rule says.
        return static_cast<uint8_t>(std::min(v, 1.0f) * 255.0f + 0.5f);  // NOLINT(bugprone-incorrect-roundings)
    }

    // The gradient evaluator works on four times at once, so t fills all four lanes and the first
    // result is returned.
    ColorRGBA32 EvaluateOne(const Gradient& gradient, float t)
    {
        const float times[4] = {t, t, t, t};
        ColorRGBA32 out[4];
        EvaluateGradient4ToColor32(gradient, times, out);
        return out[0];
    }
}

ColorRGBA32 PackParticleColor(const ColorRGBAf& c)
{
    return ColorRGBA32(PackChannel(c.r), PackChannel(c.g), PackChannel(c.b), PackChannel(c.a));
}

// Truncates a * (b + 1) / 256, so a factor of 255 leaves c unchanged and 0 clears it. Results can
// differ by one from MultiplyColor4: 1 times 254 gives 0 here and 1 there.
ColorRGBA32 MultiplyColorSingle(ColorRGBA32 c, ColorRGBA32 s)
{
    auto mul = [](uint8_t a, uint8_t b) { return static_cast<uint8_t>((uint32_t(a) * (uint32_t(b) + 1u)) >> 8); };
    return ColorRGBA32(mul(c.r, s.r), mul(c.g, s.g), mul(c.b, s.b), mul(c.a, s.a));
}

void MultiplyColor4(const ColorRGBA32 c[4], const ColorRGBA32 s[4], ColorRGBA32 out[4])
{
    // Nearest integer to a * b / 255: (2ab + 255) / 510.
    auto mul = [](uint8_t a, uint8_t b) { return static_cast<uint8_t>((2u * a * b + 255u) / 510u); };
    for (int i = 0; i < 4; ++i)
        out[i] = ColorRGBA32(mul(c[i].r, s[i].r), mul(c[i].g, s[i].g), mul(c[i].b, s[i].b), mul(c[i].a, s[i].a));
}

ColorRGBA32 BlendColor32(ColorRGBA32 lo, ColorRGBA32 hi, float r)
{
    // The weight runs from 0 to 255 but is divided by 256, so r = 1 blends 0 and 255 to 254.
    const int m = static_cast<int>(255.0f * std::clamp(r, 0.0f, 1.0f));
    auto blend = [m](uint8_t a, uint8_t b) {
        const int d = int(b) - int(a);
        // Arithmetic shift: floor division by 256 also for negative differences.
        return static_cast<uint8_t>(int(a) + ((m * d + 128) >> 8));
    };
    return ColorRGBA32(blend(lo.r, hi.r), blend(lo.g, hi.g), blend(lo.b, hi.b), blend(lo.a, hi.a));
}

MinMaxGradient::MinMaxGradient(MemLabelId inLabel)
    : label(inLabel)
    , minGradient(nullptr)
    , maxGradient(nullptr)
    , minColor(1, 1, 1, 1)
    , maxColor(1, 1, 1, 1)
    , minMaxState(kMMGColor)
{
    Reset(kMMGColor);
}

// CreateGradient reads label, so label has to be initialised before the gradients; the declaration
// order in the class decides that, not this list.
MinMaxGradient::MinMaxGradient(const MinMaxGradient& other)
    : label(other.label)
    , minGradient(CreateGradient(other.minGradient))
    , maxGradient(CreateGradient(other.maxGradient))
    , minColor(other.minColor)
    , maxColor(other.maxColor)
    , minMaxState(other.minMaxState)
{
}

MinMaxGradient& MinMaxGradient::operator=(const MinMaxGradient& other)
{
    // Without this test, self-assignment would free the gradients and then copy null pointers.
    if (this == &other)
        return *this;
    // Frees with this object's label, which the assignment keeps; the copies are allocated under
    // it too.
    FreeGradients();
    minGradient = CreateGradient(other.minGradient);
    maxGradient = CreateGradient(other.maxGradient);
    minColor = other.minColor;
    maxColor = other.maxColor;
    minMaxState = other.minMaxState;
    return *this;
}

MinMaxGradient::~MinMaxGradient()
{
    FreeGradients();
}

Gradient* MinMaxGradient::CreateGradient(const Gradient* source) const
{
    if (!source)
        return nullptr;
    // Raw labelled memory with placement new, so the owner must call the destructor and free with
    // the same label, as FreeGradients does.
    void* memory = MallocInternal(sizeof(Gradient), 4, label, kAllocateOptionNone, kGradientsSource, __LINE__);
    return new (memory) Gradient(*source);
}

void MinMaxGradient::FreeGradients()
{
    for (Gradient** gradient : {&minGradient, &maxGradient})
    {
        if (*gradient)
        {
            (*gradient)->~Gradient();
            FreeWithLabel(*gradient, label);
            *gradient = nullptr;
        }
    }
}

void MinMaxGradient::Reset(int mode)
{
    minColor = ColorRGBAf(1, 1, 1, 1);
    maxColor = ColorRGBAf(1, 1, 1, 1);
    // Existing gradients are overwritten in place, so references to them stay valid.
    if (minGradient)
        *minGradient = Gradient();
    if (maxGradient)
        *maxGradient = Gradient();
    SetMinMaxState(mode);
}

void MinMaxGradient::SetMinMaxState(int mode)
{
    // Gradients the new mode does not use are kept, so switching back finds them unchanged.
    minMaxState = static_cast<uint16_t>(mode);
    if (mode == kMMGGradient || mode == kMMGRandomBetweenTwoGradients || mode == kMMGRandomColor)
        GetOrCreateMaxGradient();
    if (mode == kMMGRandomBetweenTwoGradients)
        GetOrCreateMinGradient();
}

Gradient& MinMaxGradient::GetOrCreateMaxGradient()
{
    if (!maxGradient)
    {
        const Gradient fresh;
        maxGradient = CreateGradient(&fresh);
    }
    return *maxGradient;
}

Gradient& MinMaxGradient::GetOrCreateMinGradient()
{
    if (!minGradient)
    {
        const Gradient fresh;
        minGradient = CreateGradient(&fresh);
    }
    return *minGradient;
}

void MinMaxGradient::BuildOptimizedGradients(OptimizedGradient& first, OptimizedGradient& second) const
{
    // The maximum gradient goes to first and the minimum to second; in the colour modes neither
    // output is written.
    switch (minMaxState)
    {
        case kMMGGradient:
        case kMMGRandomColor:
            if (maxGradient)
                maxGradient->Bake(first);
            break;
        case kMMGRandomBetweenTwoGradients:
            if (maxGradient)
                maxGradient->Bake(first);
            if (minGradient)
                minGradient->Bake(second);
            break;
        default: break;
    }
}

ColorRGBA32 MinMaxGradient::Evaluate(float t, float r) const
{
    switch (minMaxState)
    {
        case kMMGColor: return PackParticleColor(maxColor);
        case kMMGGradient: return maxGradient ? EvaluateOne(*maxGradient, t) : PackParticleColor(maxColor);
        // r = 0 gives the minimum and r = 1 the maximum: channels 0 and 1 with r = 0.25 pack to
        // 64.
        case kMMGRandomBetweenTwoColors: return PackParticleColor(minColor + (maxColor - minColor) * r);
        case kMMGRandomBetweenTwoGradients:
            if (!maxGradient || !minGradient)
                return PackParticleColor(maxColor);
            return BlendColor32(EvaluateOne(*minGradient, t), EvaluateOne(*maxGradient, t), r);
        // Here r, not t, is the position in the gradient, so the colour does not change with t.
        case kMMGRandomColor: return maxGradient ? EvaluateOne(*maxGradient, r) : PackParticleColor(maxColor);
        default:
            // Unknown modes from data evaluate as the colour.
            return PackParticleColor(maxColor);
    }
}
