// What renderers read of the camera being rendered while their nodes are prepared, and the per
// renderer-type prepare callbacks (GlobalCallbacks::prepareRenderers) that receive it with the type's
// visible renderers before their nodes are filled.
#pragma once

#include <cstdint>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

class Camera;

struct RenderNodePrepareContext
{
    Matrix4x4f viewMatrix = Matrix4x4f::identity;
    // The inverse of the culling camera's camera-to-world matrix.
    Matrix4x4f inverseCameraMatrix = Matrix4x4f::identity;
    Quaternionf cameraRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    Vector3f cameraVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    // Full view height per unit of depth (perspective) or in world units (orthographic).
    float screenSizeScale = 1.0f;
    float orthographicSortOffset = 0.0f;
    float screenSizeDivisor = 1.0f;
    uint8_t orthographic = 0;
    // 1 for a shadow-caster pass.
    uint8_t shadowBias = 0;
};

RenderNodePrepareContext MakeRenderNodePrepareContext(Camera& camera);
// Runs the prepare callbacks of the type for the renderers with the render manager's current camera;
// false, calling nothing, without a current camera.
bool InvokeRendererPrepareCallbacks(RendererType type, BaseRenderer** renderers, int32_t count);
