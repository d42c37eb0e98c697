// The particle module as engine code below it sees it (the camera before it culls). Until the module
// starts (and again after it stops) the getter answers a do-nothing object, so callers never check
// for null.
#pragma once

class IParticleSystem
{
public:
    IParticleSystem() = default;
    IParticleSystem(const IParticleSystem&) = delete;
    IParticleSystem& operator=(const IParticleSystem&) = delete;
    virtual ~IParticleSystem() {}

    // Finishes every particle system's pending update, so no particle job runs while scenes are culled.
    virtual void SyncAllSystems() = 0;
};

IParticleSystem& GetParticleSystemModule();
// Installs the module's object; null puts the do-nothing one back.
void SetParticleSystemModule(IParticleSystem* module);
// Whether the module's object is installed.
bool IsParticleSystemModuleStarted();
