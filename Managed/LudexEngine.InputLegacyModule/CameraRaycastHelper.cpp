/*
 * Passes a camera's ray to one internal call for 3D and another for 2D, and hands back the object
 * found, which callers must test for null.
 */
#include "Managed/LudexEngine.InputLegacyModule/CameraRaycastHelper.h"

#include "Managed/InternalCall.h"
#include "Platform/Ostrel/OstrelDeclare.h"

namespace LudexEngine::InputLegacyModule
{
    namespace
    {
        LUDEX_ICALL_STUB(s_CameraRaycastTry, LudexEngine_CameraRaycastHelper, RaycastTry_Injected)
        LUDEX_ICALL_STUB(s_CameraRaycastTry2D, LudexEngine_CameraRaycastHelper, RaycastTry2D_Injected)
    }

    GameObject* CameraRaycastHelper::RaycastTry(Camera* cam, Ray ray, float distance, int32_t layerMask)
    {
        // The ray crosses by address; it points at this function's own copy, which ends on return.
        return s_CameraRaycastTry(cam, &ray, distance, layerMask);
    }
    GameObject* CameraRaycastHelper::RaycastTry2D(Camera* cam, Ray ray, float distance, int32_t layerMask)
    {
        return s_CameraRaycastTry2D(cam, &ray, distance, layerMask);
    }
}

OSTREL_CLASS(LudexEngine::InputLegacyModule::CameraRaycastHelper, System::Object)
{
    OSTREL_METHODS(RaycastTry, RaycastTry2D)
}
