// Two custom per-particle streams of vectors or colours for the renderer.
#pragma once

#include <cstdio>

#include "Modules/ParticleSystem/Modules/ParticleModuleSteps.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModule.h"

// Holds the settings of two independent per-particle streams, each of which is off, a vector of
// one to four curves, or a colour gradient. Transfer reads or writes the settings and forces the
// mode and component count into range, which Update relies on when it loops over the curves. The
// step hook hands its particle range straight to Update, which does the evaluation.
class ParticleSystemParticles;

class CustomDataModule : public ParticleSystemModule
{
public:
    LUDEX_DECLARE_SERIALIZE(CustomDataModule)

    enum Mode
    {
        // These numbers are what Transfer stores, and its clamp to 0 to 2 depends on them staying
        // contiguous.
        kDisabled = 0,
        kVector = 1,
        kColor = 2
    };

    explicit CustomDataModule(MemLabelId label)
        : vector{{MinMaxCurve(label), MinMaxCurve(label), MinMaxCurve(label), MinMaxCurve(label)},
              {MinMaxCurve(label), MinMaxCurve(label), MinMaxCurve(label), MinMaxCurve(label)}}
        , color{MinMaxGradient(label), MinMaxGradient(label)}
    {
        // The mode and component count get their first values here, as the initialiser list covers
        // only the curves and gradients.
        ResetDefaults();
    }

    void ResetDefaults() override
    {
        enabled = false;
        for (int stream = 0; stream < 2; ++stream)
        {
            // With this mode Update takes neither branch and leaves the stream's arrays as they
            // are.
            mode[stream] = kDisabled;
            vectorComponentCount[stream] = 4;
            color[stream].Reset(kMMGColor);
            for (MinMaxCurve& component : vector[stream])
                component.Reset(kMMCScalar, 0.0f);
        }
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        using namespace particle_serialize;
        TransferModuleBase(transfer);
        // The longest name built here, vectorComponentCount0, takes 22 bytes with its terminator.
        char name[32];
        for (int stream = 0; stream < 2; ++stream)
        {
            std::snprintf(name, sizeof(name), "mode%d", stream);
            transfer.Transfer(mode[stream], name);
            mode[stream] = ClampInt(mode[stream], 0, 2);
            std::snprintf(name, sizeof(name), "vectorComponentCount%d", stream);
            transfer.Transfer(vectorComponentCount[stream], name);
            // Update uses this as the bound for vector[stream], which has four entries, so a
            // larger stored count must not get through.
            vectorComponentCount[stream] = ClampInt(vectorComponentCount[stream], 1, 4);
            std::snprintf(name, sizeof(name), "color%d", stream);
            TransferMinMaxGradient(transfer, color[stream], name);
            for (int component = 0; component < 4; ++component)
            {
                // The stream comes first, then the component: vector1_3 is the last curve of the
                // second stream.
                std::snprintf(name, sizeof(name), "vector%d_%d", stream, component);
                TransferMinMaxCurve(transfer, vector[stream][component], name);
            }
        }
    }

    // Writes both streams: a vector stream's components for [first, end), a colour stream's channels
    // for every particle of the buffer.
    void Update(ParticleSystemParticles& ps, size_t first, size_t end) const;
    void RunBeforeIntegration(const BeforeIntegrationStep& s) const { Update(s.ps, s.first, s.end); }

    int32_t mode[2];
    int32_t vectorComponentCount[2];
    MinMaxCurve vector[2][4];
    MinMaxGradient color[2];
};
