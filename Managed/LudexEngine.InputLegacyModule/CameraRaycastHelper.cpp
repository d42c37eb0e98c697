#include "Managed/LudexEngine.InputLegacyModule/CameraRaycastHelper.h"

#include "Platform/Ostrel/OstrelDeclare.h"

namespace LudexEngine::InputLegacyModule
{
    namespace
    {
        OSTREL_ICALL(s_CameraRaycastTry,
            "LudexEngine.CameraRaycastHelper::RaycastTry_Injected(LudexEngine.Camera,LudexEngine.Ray&,System.Single,"
            "System.Int32)",
            GameObject*(Camera*, Ray*, float, int32_t))
        OSTREL_ICALL(s_CameraRaycastTry2D,
            "LudexEngine.CameraRaycastHelper::RaycastTry2D_Injected(LudexEngine.Camera,LudexEngine.Ray&,System.Single,"
            "System.Int32)",
            GameObject*(Camera*, Ray*, float, int32_t))
    }

    GameObject* CameraRaycastHelper::RaycastTry(Camera* cam, Ray ray, float distance, int32_t layerMask)
    {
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
