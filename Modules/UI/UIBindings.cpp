// The native halves of the canvas, canvas renderer and rectangle-utility internal calls the managed
// UI reaches. Each instance call checks its receiver: a null or destroyed one raises a
// NullReferenceException.
#include <cmath>

#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasManager.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Transform/RectTransform.h"

namespace
{
    UI::Canvas& CanvasSelf(ScriptingObjectPtr self)
    {
        return ManagedSelf<UI::Canvas>(self).GetReference();
    }

    int32_t Canvas_get_renderMode(ScriptingObjectPtr self)
    {
        return CanvasSelf(self).GetRenderMode();
    }
    uint8_t Canvas_get_isRootCanvas(ScriptingObjectPtr self)
    {
        return CanvasSelf(self).IsRootCanvas() ? 1 : 0;
    }
    int32_t Canvas_get_renderOrder(ScriptingObjectPtr self)
    {
        UI::Canvas& canvas = CanvasSelf(self);
        const UI::CanvasManager* manager = UI::CanvasManager::Get();
        return manager != nullptr ? manager->GetRenderOrder(canvas.GetRootCanvas()) : 0;
    }
    int32_t Canvas_get_sortingOrder(ScriptingObjectPtr self)
    {
        return CanvasSelf(self).GetSortingOrder();
    }
    int32_t Canvas_get_targetDisplay(ScriptingObjectPtr self)
    {
        return CanvasSelf(self).GetTargetDisplay();
    }
    int32_t Canvas_get_sortingLayerID(ScriptingObjectPtr self)
    {
        return CanvasSelf(self).GetSortingLayerID();
    }
    ScriptingObjectPtr Canvas_get_rootCanvas(ScriptingObjectPtr self)
    {
        return Scripting::GetManagedWrapper(&CanvasSelf(self).GetRootCanvas());
    }
    ScriptingObjectPtr Canvas_get_worldCamera(ScriptingObjectPtr self)
    {
        return Scripting::GetManagedWrapper(CanvasSelf(self).GetWorldCamera());
    }

    int32_t CanvasRenderer_get_absoluteDepth(ScriptingObjectPtr self)
    {
        return ManagedSelf<UI::CanvasRenderer>(self).GetReference().GetAbsoluteDepth();
    }
    uint8_t CanvasRenderer_get_cull(ScriptingObjectPtr self)
    {
        return ManagedSelf<UI::CanvasRenderer>(self).GetReference().GetCull() ? 1 : 0;
    }

    // The screen point's ray (from the camera, or straight into the screen without one) meets the
    // rectangle's plane inside the rectangle. A ray along the plane, or a plane behind the camera,
    // misses.
    uint8_t RectTransformUtility_PointInRectangle_Injected(const Vector2f* screenPoint, ScriptingObjectPtr rect,
        ScriptingObjectPtr cam)
    {
        UI::RectTransform* transform = ManagedSelf<UI::RectTransform>(rect).GetPtr();
        if (transform == nullptr || screenPoint == nullptr)
            return 0;
        Camera* camera = ManagedSelf<Camera>(cam).GetPtr();
        const Ray ray = camera != nullptr
            ? camera->ScreenPointToRay(*screenPoint)
            : Ray(Vector3f(screenPoint->x, screenPoint->y, -100.0f), Vector3f(0, 0, 1));
        const Vector3f normal = RotateVectorByQuat(transform->GetRotation(), Vector3f(0, 0, -1));
        const float along = Dot(normal, ray.GetDirection());
        if (std::fabs(along) < 1e-12f)
            return 0;
        const float distance = Dot(normal, transform->GetPosition() - ray.GetOrigin()) / along;
        if (!(distance >= 0.0f))
            return 0;
        const Vector3f local = transform->InverseTransformPoint(ray.GetPoint(distance));
        const Rectf& area = transform->GetRect();
        return local.x >= area.x && local.x <= area.x + area.width && local.y >= area.y &&
                local.y <= area.y + area.height
            ? 1
            : 0;
    }
}

#define LUDEX_CANVAS_BINDING(member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_Canvas, "LudexEngine.Canvas", member, &Canvas_##member)
LUDEX_CANVAS_BINDING(get_renderMode)
LUDEX_CANVAS_BINDING(get_isRootCanvas)
LUDEX_CANVAS_BINDING(get_renderOrder)
LUDEX_CANVAS_BINDING(get_sortingOrder)
LUDEX_CANVAS_BINDING(get_targetDisplay)
LUDEX_CANVAS_BINDING(get_sortingLayerID)
LUDEX_CANVAS_BINDING(get_rootCanvas)
LUDEX_CANVAS_BINDING(get_worldCamera)
#undef LUDEX_CANVAS_BINDING
LUDEX_BINDING_REGISTRATION(LudexEngine_CanvasRenderer, "LudexEngine.CanvasRenderer", get_absoluteDepth,
    &CanvasRenderer_get_absoluteDepth)
LUDEX_BINDING_REGISTRATION(LudexEngine_CanvasRenderer, "LudexEngine.CanvasRenderer", get_cull, &CanvasRenderer_get_cull)
LUDEX_BINDING_REGISTRATION(LudexEngine_RectTransformUtility, "LudexEngine.RectTransformUtility",
    PointInRectangle_Injected, &RectTransformUtility_PointInRectangle_Injected)
