// A rendered shadow map with its cascades, as the camera keeps it for the rest of one render.
#pragma once

#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

class RenderTexture;

// A shadow map kept for the rest of one camera render.
struct PersistentShadowMapEntry
{
    RenderTexture* shadowMap = nullptr;
    Matrix4x4f worldToShadow[4];
    float splitDistances[5] = {};
    Vector4f cascadeSpheres[4];
    int32_t cascadeCount = 0;
};
