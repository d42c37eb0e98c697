/*
 * Holds the one pointer through which callers reach the particle module, swapping it between an
 * installed object and a built-in do-nothing one.
 */
#include "Modules/ParticleSystem/Public/ParticleSystemModule.h"

namespace
{
    // Answers as an absent module: there is nothing to wait for.
    class NullParticleSystemModule : public IParticleSystem
    {
    public:
        void SyncAllSystems() override {}
    };

    NullParticleSystemModule s_NullParticleSystemModule;
    IParticleSystem* g_ParticleSystemModule = &s_NullParticleSystemModule;
}

IParticleSystem& GetParticleSystemModule()
{
    return *g_ParticleSystemModule;
}

// Nothing here deletes the object, so the caller keeps it alive until another call replaces it.
void SetParticleSystemModule(IParticleSystem* module)
{
    g_ParticleSystemModule = module != nullptr ? module : &s_NullParticleSystemModule;
}

bool IsParticleSystemModuleStarted()
{
    return g_ParticleSystemModule != &s_NullParticleSystemModule;
}
