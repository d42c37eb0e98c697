// Colour over lifetime.
#pragma once

#include "Modules/ParticleSystem/Modules/ParticleSystemModule.h"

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
