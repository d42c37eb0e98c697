// What the module steps of the passes that ParticleSystemModules.def orders are given. A module whose
// row places it in a pass has the member that pass calls: RunBeforeIntegration(const
// BeforeIntegrationStep&), RunSizeStep(SizeStep&).
#pragma once

#include <cstddef>

class ParticleSystemParticles;
class ParticleSystemReadOnlyState;
struct ParticleSystemState;
struct ModuleUpdateContext;

// One sub-step's range before integration.
struct BeforeIntegrationStep
{
    const ParticleSystemReadOnlyState& settings;
    const ParticleSystemState& state;
    const ModuleUpdateContext& context;
    ParticleSystemParticles& ps;
    size_t first;
    size_t end;
    // The sub-step time in four lanes.
    const float* dt;
    // The first call of this sub-step (the noise advances its scroll only then).
    bool firstCall;
    float playbackTime;
    // The initial module's chance that a particle turns the other way.
    float rotationFlip;
};

// One range of the size pass; a step that writes the sizes sets sized for the steps after it.
struct SizeStep
{
    ParticleSystemParticles& ps;
    size_t first;
    size_t end;
    bool sized;
};
