// Force over lifetime.
#pragma once

#include "Modules/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/Math/Random/rand.h"

class ForceModule : public ParticleSystemModule
{
public:
    LUDEX_DECLARE_SERIALIZE(ForceModule)

    explicit ForceModule(MemLabelId label) : x(label), y(label), z(label), inWorldSpace(false), randomizePerFrame(false)
    {
        // Every lane seeded with 0.
        const Rand seeded(0);
        for (int lane = 0; lane < 4; ++lane)
        {
            frameRandom.words[0][lane] = seeded.x;
            frameRandom.words[1][lane] = seeded.y;
            frameRandom.words[2][lane] = seeded.z;
            frameRandom.words[3][lane] = seeded.w;
        }
        ResetDefaults();
    }

    void ResetDefaults() override
    {
        enabled = false;
        inWorldSpace = false;
        randomizePerFrame = false;
        x.Reset(kMMCScalar, 0.0f);
        y.Reset(kMMCScalar, 0.0f);
        z.Reset(kMMCScalar, 0.0f);
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        using namespace particle_serialize;
        TransferModuleBase(transfer);
        TransferMinMaxCurve(transfer, x, "x");
        TransferMinMaxCurve(transfer, y, "y");
        TransferMinMaxCurve(transfer, z, "z");
        TransferParticleBool(transfer, inWorldSpace, "inWorldSpace");
        TransferParticleBool(transfer, randomizePerFrame, "randomizePerFrame");
        transfer.Align();
    }

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    bool inWorldSpace;
    bool randomizePerFrame;
    Rand4 frameRandom;
};
