/*
 * Captures what renderers read of a camera as a plain value and runs a renderer type's prepare
 * callbacks with it. Everything here depends on the render manager's current camera: without one,
 * no callback runs. The single-renderer methods pass this renderer as an array of one.
 */
#include "Runtime/Camera/RenderNodePrepareContext.h"

#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Transform/Transform.h"

RenderNodePrepareContext MakeRenderNodePrepareContext(Camera& camera)
{
    RenderNodePrepareContext context;
    context.viewMatrix = camera.GetWorldToCameraMatrix();
    context.inverseCameraMatrix = context.viewMatrix;
    const Transform* transform = camera.GetGameObjectPtr() ? camera.GetGameObjectPtr()->QueryTransform() : nullptr;
    context.cameraRotation = transform ? transform->GetRotation() : Quaternionf();
    context.cameraVelocity = camera.GetVelocity();
    context.orthographic = camera.GetOrthographic() ? 1 : 0;
    // A 60 degree field of view gives 2 * tan(30 degrees), about 1.155 units of height per unit of
    // depth; an orthographic size of 5 gives a height of 10.
    context.screenSizeScale = context.orthographic
        ? 2.0f * camera.GetOrthographicSize()
        : 2.0f * std::tan(camera.GetFieldOfView() * 0.5f * 0.017453292f);
    return context;
}

bool InvokeRendererPrepareCallbacks(RendererType type, BaseRenderer** renderers, int32_t count)
{
    Camera* camera = GetRenderManager().GetCurrentCamera();
    if (camera == nullptr)
        return false;
    // The mask keeps the index inside the table, which works only while kRendererTypeCount is a
    // power of two.
    GlobalCallbacks::Get().prepareRenderers[type & (kRendererTypeCount - 1)].Invoke(renderers, count,
        MakeRenderNodePrepareContext(*camera));
    return true;
}

bool BaseRenderer::PrepareSingleRenderer()
{
    BaseRenderer* self = this;
    return InvokeRendererPrepareCallbacks(GetRendererType(), &self, 1);
}

void BaseRenderer::InvokeRendererTypeCallbacks()
{
    Camera* camera = GetRenderManager().GetCurrentCamera();
    if (camera == nullptr)
        return;
    CullingCallbackViewInfo view;
    camera->GetCullingCallbackViewInfo(view);
    BaseRenderer* self = this;
    InvokeRendererTypeCullingCallbacks(GetRendererType(), &self, 1, view);
}
