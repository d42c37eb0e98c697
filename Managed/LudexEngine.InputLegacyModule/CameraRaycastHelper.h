// LudexEngine.CameraRaycastHelper: the game object under a camera's ray, for mouse events.
#pragma once

#include "Managed/LudexEngine.CoreModule/Camera.h"
#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Rect.h"

namespace LudexEngine
{
    namespace InputLegacyModule
    {
        struct CameraRaycastHelper : System::Object
        {
            // The layer mask is passed on but the engine takes the camera's own layers.
            static GameObject* RaycastTry(Camera* cam, Ray ray, float distance, int32_t layerMask);
            static GameObject* RaycastTry2D(Camera* cam, Ray ray, float distance, int32_t layerMask);
        };
    }

    using InputLegacyModule::CameraRaycastHelper;
}
