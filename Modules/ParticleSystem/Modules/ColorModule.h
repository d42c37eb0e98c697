// Colour over lifetime and colour by speed.
#pragma once

#include "Modules/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Modules/ParticleSystem/Modules/SizeBySpeedModule.h"
#include "Runtime/Math/Vector2.h"

class ParticleSystemParticles;
struct Particle;

class ColorModule : public ParticleSystemModule
{
public:
    LUDEX_DECLARE_SERIALIZE(ColorModule)

    explicit ColorModule(MemLabelId label) : gradient(label) { ResetDefaults(); }

    void ResetDefaults() override
    {
        enabled = false;
        gradient.Reset(kMMGGradient);
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferModuleBase(transfer);
        particle_serialize::TransferMinMaxGradient(transfer, gradient, "gradient");
    }

    // Multiplies colors[i] by the module colour at particle i's age, for every particle (whole groups of four).
    void Update(const ParticleSystemParticles& ps, ColorRGBA32* colors) const;
    // The same colour for one record, multiplied into color with the single-particle rounding.
    ColorRGBA32 EvaluateSingle(const Particle& record, ColorRGBA32& color) const;

    MinMaxGradient gradient;
};

class ColorBySpeedModule : public ParticleSystemModule
{
public:
    LUDEX_DECLARE_SERIALIZE(ColorBySpeedModule)
    explicit ColorBySpeedModule(MemLabelId label) : gradient(label) { ResetDefaults(); }
    void ResetDefaults() override
    {
        enabled = false;
        range = Vector2f(0.0f, 1.0f);
        gradient.Reset(kMMGGradient);
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        using namespace particle_serialize;
        TransferModuleBase(transfer);
        TransferMinMaxGradient(transfer, gradient, "gradient");
        TransferVector2(transfer, range, "range");
        range.x = ClampParticleSpeedRange(range.x);
        range.y = ClampParticleSpeedRange(range.y);
    }

    // Multiplies colors[i] by the module colour at particle i's normalised speed, for every particle
    // (whole groups of four).
    void Update(const ParticleSystemParticles& ps, ColorRGBA32* colors) const;
    // The same for one record, with the single-particle rounding; callers test enabled.
    void MultiplyColor(const Particle& record, ColorRGBA32& color) const;

    MinMaxGradient gradient;
    Vector2f range;
};
