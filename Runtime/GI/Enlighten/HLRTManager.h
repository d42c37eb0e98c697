// The engine's GI update manager: the kit's multithreaded CPU update manager whose systems are all
// AtlasedSystems, freed through the kit allocator hook.
#pragma once

#include "Platform/GIKit/EnlightenKit.h"

class HLRTManager : public Enlighten::MultithreadCpuUpdateManager
{
public:
    // A kit allocation of the whole object ("HLRTManager (properties)"); null when that fails.
    static HLRTManager* Create(const Enlighten::UpdateManagerProperties& properties);

    void Release() override;
    Enlighten::CpuSystem* CreateSystem(const Enlighten::InputWorkspace* workspace,
        const Enlighten::PrecomputedVisibilityData* visibility) override;

private:
    using Enlighten::MultithreadCpuUpdateManager::MultithreadCpuUpdateManager;
};
