// "LudexEngine.UIModule.dll": the canvas, canvas renderer and rectangle utilities as the managed UI
// sees them; every member forwards to the UI module's internal calls.
#pragma once

#include "Managed/LudexEngine.CoreModule/Camera.h"
#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"
#include "Managed/LudexEngine.CoreModule/Vector.h"

namespace LudexEngine
{
    namespace UIModule
    {
        enum class RenderMode : int32_t
        {
            ScreenSpaceOverlay = 0,
            ScreenSpaceCamera = 1,
            WorldSpace = 2
        };

        struct Canvas : Behaviour
        {
            void _ctor() {}

            RenderMode get_renderMode();
            bool get_isRootCanvas();
            int32_t get_renderOrder();
            int32_t get_sortingOrder();
            int32_t get_targetDisplay();
            int32_t get_sortingLayerID();
            Canvas* get_rootCanvas();
            Camera* get_worldCamera();
        };

        struct CanvasRenderer : Component
        {
            void _ctor() {}

            // -1 while the renderer has no depth in its canvas.
            int32_t get_absoluteDepth();
            bool get_cull();
        };

        struct RectTransformUtility : System::Object
        {
            static bool PointInRectangle(Vector2 screenPoint, RectTransform* rect, Camera* cam);
            static bool RectangleContainsScreenPoint(RectTransform* rect, Vector2 screenPoint, Camera* cam);
        };
    }
}
