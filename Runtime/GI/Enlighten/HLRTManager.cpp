/*
 * Places the manager and the systems it creates in aligned memory from the Geo allocator, and
 * returns null when that memory cannot be had. Systems are built as AtlasedSystem, so they carry
 * the atlas record and textures.
 */
#include "Runtime/GI/Enlighten/HLRTManager.h"

#include <new>

#include "Runtime/GI/Enlighten/AtlasedSystem.h"

namespace
{
    const char* const kSource = "Runtime/GI/Enlighten/HLRTManager";
}

HLRTManager* HLRTManager::Create(const Enlighten::UpdateManagerProperties& properties)
{
    void* memory = Geo::AlignedMalloc(sizeof(HLRTManager), alignof(HLRTManager), kSource, __LINE__,
        "HLRTManager (properties)");
    return memory != nullptr ? new (memory) HLRTManager(properties) : nullptr;
}

void HLRTManager::Release()
{
    // Freeing the memory runs no destructor, so it is called first; the object must not be used
    // after this.
    this->~HLRTManager();
    Geo::AlignedFree(this, kSource, __LINE__, "HLRTManager this");
}

Enlighten::CpuSystem* HLRTManager::CreateSystem(const Enlighten::InputWorkspace* workspace,
    const Enlighten::PrecomputedVisibilityData* visibility)
{
    void* memory = Geo::AlignedMalloc(sizeof(AtlasedSystem), alignof(AtlasedSystem), kSource, __LINE__,
        "AtlasedSystem");
    return memory != nullptr ? new (memory) AtlasedSystem(workspace, visibility) : nullptr;
}
