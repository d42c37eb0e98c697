/*
 * Constructs the modules with one shared memory label, in the row order of
 * ParticleSystemModules.def, and resets them through the stored-order visit.
 */
#include "Modules/ParticleSystem/ParticleSystemModuleSet.h"

ParticleSystemModuleSet::ParticleSystemModuleSet(MemLabelId label) : ParticleSystemModuleSetStart()
#define LUDEX_PARTICLE_MODULE(Class, member, stored, bindings, beforeIntegration, sizes) , member(label)
#include "Modules/ParticleSystem/ParticleSystemModules.def"
#undef LUDEX_PARTICLE_MODULE
{
}

void ParticleSystemModuleSet::ResetDefaults()
{
    ForEachStored([](ParticleSystemModule& module, const char*) { module.ResetDefaults(); });
}
