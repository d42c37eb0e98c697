// Size over lifetime.
#pragma once

#include "Modules/ParticleSystem/Modules/ParticleSystemModule.h"

class SizeModule : public ParticleSystemModule
{
public:
    LUDEX_DECLARE_SERIALIZE(SizeModule)

    explicit SizeModule(MemLabelId label) : curve(label), y(label), z(label) { ResetDefaults(); }

    void ResetDefaults() override
    {
        enabled = false;
        separateAxes = false;
        curve.Reset(kMMCCurve, 1.0f);
        y.Reset(kMMCCurve, 1.0f);
        z.Reset(kMMCCurve, 1.0f);
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        using namespace particle_serialize;
        TransferModuleBase(transfer);
        TransferMinMaxCurve(transfer, curve, "curve");
        TransferMinMaxCurve(transfer, y, "y");
        TransferMinMaxCurve(transfer, z, "z");
        TransferParticleBool(transfer, separateAxes, "separateAxes");
        transfer.Align();
    }

    MinMaxCurve curve;
    MinMaxCurve y;
    MinMaxCurve z;
    bool separateAxes;
};
