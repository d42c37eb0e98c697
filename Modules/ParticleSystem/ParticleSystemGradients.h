// Colour particle settings: a colour, a gradient, a random colour between two colours, a random
// blend of two gradients, or a random pick from one gradient, evaluated to packed colours.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Modules/ParticleSystem/ParticleSystemCurves.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/GradientEvaluate4.h"
#include "Runtime/Serialize/TransferFunctions/GradientTransfer.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"

enum MinMaxGradientState : uint16_t
{
    kMMGColor = 0,
    kMMGGradient = 1,
    kMMGRandomBetweenTwoColors = 2,
    kMMGRandomBetweenTwoGradients = 3,
    kMMGRandomColor = 4,
};

class MinMaxGradient
{
public:
    explicit MinMaxGradient(MemLabelId label = kMemParticles);
    MinMaxGradient(const MinMaxGradient& other);
    MinMaxGradient& operator=(const MinMaxGradient& other);
    ~MinMaxGradient();

    // White colours, default gradients where they exist, then the mode.
    void Reset(int mode);
    // Creates the gradients the mode needs; never frees one.
    void SetMinMaxState(int mode);
    Gradient& GetOrCreateMaxGradient();
    Gradient& GetOrCreateMinGradient();

    // Modes 1 and 4: maxGradient into the first block; mode 3: max into the first, min into the second.
    void BuildOptimizedGradients(OptimizedGradient& first, OptimizedGradient& second) const;

    ColorRGBA32 Evaluate(float t, float r) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "MinMaxGradient"; }

    MemLabelId label;
    Gradient* minGradient;
    Gradient* maxGradient;
    ColorRGBAf minColor;
    ColorRGBAf maxColor;
    uint16_t minMaxState;

private:
    Gradient* CreateGradient(const Gradient* source) const;
    void FreeGradients();
};

// Packs a float colour: each channel clamped to [0, 1], times 255, plus 0.5, truncated.
ColorRGBA32 PackParticleColor(const ColorRGBAf& c);

// 8-bit colour products. Single particles: (c * (s + 1)) >> 8 per channel.
ColorRGBA32 MultiplyColorSingle(ColorRGBA32 c, ColorRGBA32 s);
// Four-wide loops: c * s / 255 rounded to nearest per channel.
void MultiplyColor4(const ColorRGBA32 c[4], const ColorRGBA32 s[4], ColorRGBA32 out[4]);
// lo + floor((m * (hi - lo) + 128) / 256) per channel, m the truncation of 255 * r.
ColorRGBA32 BlendColor32(ColorRGBA32 lo, ColorRGBA32 hi, float r);

// ---- Stored form ----

class SafeBinaryRead;
class PPtrRemapTransfer;

namespace particle_serialize
{
    using gradient_transfer::kColorMetaFlags;
    using gradient_transfer::kGradientAlphaTimeNames;
    using gradient_transfer::kGradientColorTimeNames;
    using gradient_transfer::kGradientKeyNames;
    using gradient_transfer::StoredColorRGBA32;
    using gradient_transfer::StoredColorRGBAf;
    using gradient_transfer::StoredGradient;
    using gradient_transfer::TransferColor;
    using gradient_transfer::TransferGradient;
}

template<class TransferFunction>
void MinMaxGradient::Transfer(TransferFunction& transfer)
{
    using namespace particle_serialize;
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        SetMinMaxState(minMaxState);
        return;
    }
    else
    {
        transfer.SetVersion(2);
        bool oldData = false;
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
            oldData = transfer.IsVersion(1);
        transfer.Transfer(minMaxState, "minMaxState");
        transfer.Align();
        TransferColor(transfer, minColor, "minColor", 0, oldData);
        TransferColor(transfer, maxColor, "maxColor", 0, oldData);
        const bool usesMax = minMaxState == kMMGGradient || minMaxState == kMMGRandomBetweenTwoGradients ||
            minMaxState == kMMGRandomColor;
        const bool usesMin = minMaxState == kMMGRandomBetweenTwoGradients;
        if (usesMax)
            TransferGradient(transfer, GetOrCreateMaxGradient(), "maxGradient");
        else
        {
            Gradient temp;
            TransferGradient(transfer, temp, "maxGradient");
        }
        if (usesMin)
            TransferGradient(transfer, GetOrCreateMinGradient(), "minGradient");
        else
        {
            Gradient temp;
            TransferGradient(transfer, temp, "minGradient");
        }
        if constexpr (TransferFunction::kIsReading)
            SetMinMaxState(minMaxState);
    }
}
