// One list of intermediate renderers per camera, keyed by the camera's instance ID: a request for
// one camera waits here until that camera has rendered.
#pragma once

#include <cstdint>

#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Core/Containers/hash_map.h"

class IntermediateRendererManager
{
public:
    IntermediateRendererManager();
    ~IntermediateRendererManager();
    IntermediateRendererManager(const IntermediateRendererManager&) = delete;
    IntermediateRendererManager& operator=(const IntermediateRendererManager&) = delete;

    // The camera's list, created empty on first request.
    IntermediateRenderers& GetIntermediateRenderers(int32_t cameraInstanceID);
    void ClearIntermediateRenderers(int32_t cameraInstanceID, size_t startIndex);
    void ClearAllIntermediateRenderers();
    // Destroys the camera's list with its pending renderers, unless cull results lock it.
    void RemoveCamera(int32_t cameraInstanceID);
    bool HasCamera(int32_t cameraInstanceID) const { return m_Lists.find(cameraInstanceID) != m_Lists.end(); }

private:
    core::hash_map<int32_t, IntermediateRenderers*> m_Lists;
};

IntermediateRendererManager& GetIntermediateRendererManager();
