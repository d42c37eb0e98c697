// The UI module's scripting API and its declarations.
#include "Managed/LudexEngine.UIModule/UIModule.h"

using namespace ostrel;

namespace LudexEngine::UIModule
{
    namespace
    {
        OSTREL_ICALL(s_CanvasGetRenderMode, "LudexEngine.Canvas::get_renderMode()", int32_t(Canvas*))
        OSTREL_ICALL(s_CanvasGetIsRootCanvas, "LudexEngine.Canvas::get_isRootCanvas()", uint8_t(Canvas*))
        OSTREL_ICALL(s_CanvasGetRenderOrder, "LudexEngine.Canvas::get_renderOrder()", int32_t(Canvas*))
        OSTREL_ICALL(s_CanvasGetSortingOrder, "LudexEngine.Canvas::get_sortingOrder()", int32_t(Canvas*))
        OSTREL_ICALL(s_CanvasGetTargetDisplay, "LudexEngine.Canvas::get_targetDisplay()", int32_t(Canvas*))
        OSTREL_ICALL(s_CanvasGetSortingLayerID, "LudexEngine.Canvas::get_sortingLayerID()", int32_t(Canvas*))
        OSTREL_ICALL(s_CanvasGetRootCanvas, "LudexEngine.Canvas::get_rootCanvas()", Canvas*(Canvas*))
        OSTREL_ICALL(s_CanvasGetWorldCamera, "LudexEngine.Canvas::get_worldCamera()", Camera*(Canvas*))
        OSTREL_ICALL(s_RendererGetAbsoluteDepth, "LudexEngine.CanvasRenderer::get_absoluteDepth()",
            int32_t(CanvasRenderer*))
        OSTREL_ICALL(s_RendererGetCull, "LudexEngine.CanvasRenderer::get_cull()", uint8_t(CanvasRenderer*))
        OSTREL_ICALL(s_PointInRectangle,
            "LudexEngine.RectTransformUtility::PointInRectangle_Injected(LudexEngine.Vector2&,"
            "LudexEngine.RectTransform,LudexEngine.Camera)",
            uint8_t(Vector2*, RectTransform*, Camera*))
    }

    RenderMode Canvas::get_renderMode()
    {
        return RenderMode(s_CanvasGetRenderMode(this));
    }
    bool Canvas::get_isRootCanvas()
    {
        return s_CanvasGetIsRootCanvas(this) != 0;
    }
    int32_t Canvas::get_renderOrder()
    {
        return s_CanvasGetRenderOrder(this);
    }
    int32_t Canvas::get_sortingOrder()
    {
        return s_CanvasGetSortingOrder(this);
    }
    int32_t Canvas::get_targetDisplay()
    {
        return s_CanvasGetTargetDisplay(this);
    }
    int32_t Canvas::get_sortingLayerID()
    {
        return s_CanvasGetSortingLayerID(this);
    }
    Canvas* Canvas::get_rootCanvas()
    {
        return s_CanvasGetRootCanvas(this);
    }
    Camera* Canvas::get_worldCamera()
    {
        return s_CanvasGetWorldCamera(this);
    }

    int32_t CanvasRenderer::get_absoluteDepth()
    {
        return s_RendererGetAbsoluteDepth(this);
    }
    bool CanvasRenderer::get_cull()
    {
        return s_RendererGetCull(this) != 0;
    }

    bool RectTransformUtility::PointInRectangle(Vector2 screenPoint, RectTransform* rect, Camera* cam)
    {
        return s_PointInRectangle(&screenPoint, rect, cam) != 0;
    }
    bool RectTransformUtility::RectangleContainsScreenPoint(RectTransform* rect, Vector2 screenPoint, Camera* cam)
    {
        return PointInRectangle(screenPoint, rect, cam);
    }
}

// clang-format off
OSTREL_NAMESPACE(LudexEngine::UIModule, "LudexEngine.UIModule.dll", "LudexEngine")

OSTREL_ENUM(LudexEngine::UIModule::RenderMode)
{
    OSTREL_ENUM_VALUES(ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace)
}

OSTREL_CLASS(LudexEngine::UIModule::Canvas, LudexEngine::Behaviour, Sealed)
{
    OSTREL_CTOR()
    OSTREL_METHODS(get_renderMode, get_isRootCanvas, get_renderOrder, get_sortingOrder, get_targetDisplay,
        get_sortingLayerID, get_rootCanvas, get_worldCamera)
}

OSTREL_CLASS(LudexEngine::UIModule::CanvasRenderer, LudexEngine::Component, Sealed)
{
    OSTREL_CTOR()
    OSTREL_METHODS(get_absoluteDepth, get_cull)
}

OSTREL_CLASS(LudexEngine::UIModule::RectTransformUtility, System::Object, Abstract | Sealed)
{
    OSTREL_METHODS(PointInRectangle, RectangleContainsScreenPoint)
}
