#include "Modules/ParticleSystem/ParticleSystemModuleSet.h"

ParticleSystemModuleSet::ParticleSystemModuleSet(MemLabelId label)
    : initial(label)
    , shape(label)
    , emission(label)
    , size(label)
    , rotation(label)
    , color(label)
    , uv(label)
    , velocity(label)
    , inheritVelocity(label)
    , force(label)
    , externalForces(label)
    , clampVelocity(label)
    , noise(label)
    , sizeBySpeed(label)
    , rotationBySpeed(label)
    , colorBySpeed(label)
    , collision(label)
    , trail(label)
    , trigger(label)
    , sub(label)
    , lights(label)
    , customData(label)
{
}

void ParticleSystemModuleSet::ResetDefaults()
{
    ForEachStored([](ParticleSystemModule& module, const char*) { module.ResetDefaults(); });
}
