// Colour over lifetime.
#pragma once

#include "Modules/ParticleSystem/Modules/ParticleSystemModule.h"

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

    MinMaxGradient gradient;
};
