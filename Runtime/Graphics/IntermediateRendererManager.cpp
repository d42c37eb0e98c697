/*
 * Owns one heap-allocated list per camera in a hash map: a lookup creates a missing list, and
 * RemoveCamera or the destructor frees it. The clear methods leave the map entry and its list
 * object in place, so a reference handed out earlier stays usable until the list is deleted.
 */
#include "Runtime/Graphics/IntermediateRendererManager.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/RuntimeStatic.h"

static RuntimeStatic<IntermediateRendererManager> s_IntermediateRendererManager(kMemRenderer, 16, "Renderers",
    "IntermediateRendererManager");

IntermediateRendererManager& GetIntermediateRendererManager()
{
    return *s_IntermediateRendererManager;
}

IntermediateRendererManager::IntermediateRendererManager() = default;

IntermediateRendererManager::~IntermediateRendererManager()
{
    for (auto& entry : m_Lists)
        LUDEX_DELETE(entry.second, kMemRenderer);
    m_Lists.clear();
}

IntermediateRenderers& IntermediateRendererManager::GetIntermediateRenderers(int32_t cameraInstanceID)
{
    auto it = m_Lists.find(cameraInstanceID);
    if (it != m_Lists.end())
        return *it->second;
    IntermediateRenderers* list = LUDEX_NEW(IntermediateRenderers, kMemRenderer)(kMemRenderer);
    // The map stores pointers, so adding cameras may rehash it without moving lists that callers
    // hold by reference.
    m_Lists[cameraInstanceID] = list;
    return *list;
}

void IntermediateRendererManager::ClearIntermediateRenderers(int32_t cameraInstanceID, size_t startIndex)
{
    // An unknown camera is left without a list here, unlike in GetIntermediateRenderers.
    auto it = m_Lists.find(cameraInstanceID);
    if (it != m_Lists.end())
        it->second->Clear(startIndex);
}

void IntermediateRendererManager::ClearAllIntermediateRenderers()
{
    for (auto& entry : m_Lists)
        entry.second->Clear(0);
}

void IntermediateRendererManager::RemoveCamera(int32_t cameraInstanceID)
{
    auto it = m_Lists.find(cameraInstanceID);
    // Cull results still lock the list of a camera turned off from its own render's callbacks: it
    // stays until the camera is removed again or destroyed.
    if (it == m_Lists.end() || it->second->IsLocked())
        return;
    // Erasing the entry would not free the list, which the map holds by raw pointer.
    LUDEX_DELETE(it->second, kMemRenderer);
    m_Lists.erase(it);
}
