// The UI module's scripting API and its declarations.
#include "Managed/LudexEngine.UIModule/UIModule.h"

#include "Managed/InternalCall.h"
#include "Modules/UI/Public/UIModule.h"

using namespace ostrel;

namespace
{
    // Lets the engine ask whether the canvas event has subscribers. The answer is read from the
    // event field at the time of the call, so it follows handlers as they are added and removed.
    class WillRenderCanvasesProbe : public IWillRenderHandlersProbe
    {
    public:
        bool HasHandlers() override { return LudexEngine::UIModule::Canvas::willRenderCanvases.Get() != nullptr; }
    };
    // The engine is handed a pointer to this object, so it has static storage and lives as long as
    // the program. The constant below exists for its initializer: the comma expression installs
    // the probe during static initialization and then yields true.
    WillRenderCanvasesProbe s_WillRenderCanvasesProbe;

    // The canvases' batch update asks before it calls the event into managed code.
    const bool s_WillRenderProbeInstalled = (SetWillRenderHandlersProbe(&s_WillRenderCanvasesProbe), true);
}

namespace LudexEngine::UIModule
{
    namespace
    {
        // One stub per engine function, named by its class and method; the wrappers below call
        // through them. Booleans cross as integers and enums as int32_t. Functions whose names end
        // in _Injected take structs such as Vector2, Color and Rect by pointer, and those that
        // return a struct write it through a last pointer argument.
        LUDEX_ICALL_STUB(s_CanvasGetRenderMode, LudexEngine_Canvas, get_renderMode)
        LUDEX_ICALL_STUB(s_CanvasGetIsRootCanvas, LudexEngine_Canvas, get_isRootCanvas)
        LUDEX_ICALL_STUB(s_CanvasGetRenderOrder, LudexEngine_Canvas, get_renderOrder)
        LUDEX_ICALL_STUB(s_CanvasGetSortingOrder, LudexEngine_Canvas, get_sortingOrder)
        LUDEX_ICALL_STUB(s_CanvasGetTargetDisplay, LudexEngine_Canvas, get_targetDisplay)
        LUDEX_ICALL_STUB(s_CanvasGetSortingLayerID, LudexEngine_Canvas, get_sortingLayerID)
        LUDEX_ICALL_STUB(s_CanvasGetRootCanvas, LudexEngine_Canvas, get_rootCanvas)
        LUDEX_ICALL_STUB(s_CanvasGetWorldCamera, LudexEngine_Canvas, get_worldCamera)
        LUDEX_ICALL_STUB(s_RendererGetAbsoluteDepth, LudexEngine_CanvasRenderer, get_absoluteDepth)
        LUDEX_ICALL_STUB(s_RendererGetCull, LudexEngine_CanvasRenderer, get_cull)
        LUDEX_ICALL_STUB(s_PointInRectangle, LudexEngine_RectTransformUtility, PointInRectangle_Injected)
        LUDEX_ICALL_STUB(s_CanvasSetRenderMode, LudexEngine_Canvas, set_renderMode)
        LUDEX_ICALL_STUB(s_CanvasGetScaleFactor, LudexEngine_Canvas, get_scaleFactor)
        LUDEX_ICALL_STUB(s_CanvasSetScaleFactor, LudexEngine_Canvas, set_scaleFactor)
        LUDEX_ICALL_STUB(s_CanvasGetReferencePixelsPerUnit, LudexEngine_Canvas, get_referencePixelsPerUnit)
        LUDEX_ICALL_STUB(s_CanvasSetReferencePixelsPerUnit, LudexEngine_Canvas, set_referencePixelsPerUnit)
        LUDEX_ICALL_STUB(s_CanvasGetPixelPerfect, LudexEngine_Canvas, get_pixelPerfect)
        LUDEX_ICALL_STUB(s_CanvasGetOverrideSorting, LudexEngine_Canvas, get_overrideSorting)
        LUDEX_ICALL_STUB(s_CanvasSetOverrideSorting, LudexEngine_Canvas, set_overrideSorting)
        LUDEX_ICALL_STUB(s_CanvasSetSortingOrder, LudexEngine_Canvas, set_sortingOrder)
        LUDEX_ICALL_STUB(s_CanvasSetSortingLayerID, LudexEngine_Canvas, set_sortingLayerID)
        LUDEX_ICALL_STUB(s_CanvasGetChannels, LudexEngine_Canvas, get_additionalShaderChannels)
        LUDEX_ICALL_STUB(s_CanvasSetChannels, LudexEngine_Canvas, set_additionalShaderChannels)
        LUDEX_ICALL_STUB(s_CanvasDefaultMaterial, LudexEngine_Canvas, GetDefaultCanvasMaterial)
        LUDEX_ICALL_STUB(s_CanvasETC1Material, LudexEngine_Canvas, GetETC1SupportedCanvasMaterial)
        LUDEX_ICALL_STUB(s_RendererSetHasPop, LudexEngine_CanvasRenderer, set_hasPopInstruction)
        LUDEX_ICALL_STUB(s_RendererGetMaterialCount, LudexEngine_CanvasRenderer, get_materialCount)
        LUDEX_ICALL_STUB(s_RendererSetMaterialCount, LudexEngine_CanvasRenderer, set_materialCount)
        LUDEX_ICALL_STUB(s_RendererSetPopMaterialCount, LudexEngine_CanvasRenderer, set_popMaterialCount)
        LUDEX_ICALL_STUB(s_RendererGetHasMoved, LudexEngine_CanvasRenderer, get_hasMoved)
        LUDEX_ICALL_STUB(s_RendererSetCull, LudexEngine_CanvasRenderer, set_cull)
        LUDEX_ICALL_STUB(s_RendererSetColor, LudexEngine_CanvasRenderer, SetColor_Injected)
        LUDEX_ICALL_STUB(s_RendererGetColor, LudexEngine_CanvasRenderer, GetColor_Injected)
        LUDEX_ICALL_STUB(s_RendererEnableClip, LudexEngine_CanvasRenderer, EnableRectClipping_Injected)
        LUDEX_ICALL_STUB(s_RendererDisableClip, LudexEngine_CanvasRenderer, DisableRectClipping)
        LUDEX_ICALL_STUB(s_RendererSetMaterial, LudexEngine_CanvasRenderer, SetMaterial)
        LUDEX_ICALL_STUB(s_RendererGetMaterial, LudexEngine_CanvasRenderer, GetMaterial)
        LUDEX_ICALL_STUB(s_RendererSetPopMaterial, LudexEngine_CanvasRenderer, SetPopMaterial)
        LUDEX_ICALL_STUB(s_RendererSetTexture, LudexEngine_CanvasRenderer, SetTexture)
        LUDEX_ICALL_STUB(s_RendererSetAlphaTexture, LudexEngine_CanvasRenderer, SetAlphaTexture)
        LUDEX_ICALL_STUB(s_RendererSetMesh, LudexEngine_CanvasRenderer, SetMesh)
        LUDEX_ICALL_STUB(s_RendererClear, LudexEngine_CanvasRenderer, Clear)
        LUDEX_ICALL_STUB(s_RendererSplitStreams, LudexEngine_CanvasRenderer, SplitUIVertexStreamsInternal)
        LUDEX_ICALL_STUB(s_RendererSplitIndices, LudexEngine_CanvasRenderer, SplitIndicesStreamsInternal)
        LUDEX_ICALL_STUB(s_RendererCreateStream, LudexEngine_CanvasRenderer, CreateUIVertexStreamInternal)
        LUDEX_ICALL_STUB(s_GroupGetAlpha, LudexEngine_CanvasGroup, get_alpha)
        LUDEX_ICALL_STUB(s_GroupSetAlpha, LudexEngine_CanvasGroup, set_alpha)
        LUDEX_ICALL_STUB(s_GroupGetInteractable, LudexEngine_CanvasGroup, get_interactable)
        LUDEX_ICALL_STUB(s_GroupGetBlocksRaycasts, LudexEngine_CanvasGroup, get_blocksRaycasts)
        LUDEX_ICALL_STUB(s_GroupGetIgnoreParentGroups, LudexEngine_CanvasGroup, get_ignoreParentGroups)
        LUDEX_ICALL_STUB(s_PixelAdjustPoint, LudexEngine_RectTransformUtility, PixelAdjustPoint_Injected)
        LUDEX_ICALL_STUB(s_PixelAdjustRect, LudexEngine_RectTransformUtility, PixelAdjustRect_Injected)
        LUDEX_ICALL_STUB(s_ProfilerBegin, LudexEngine_UISystemProfilerApi, BeginSample)
        LUDEX_ICALL_STUB(s_ProfilerEnd, LudexEngine_UISystemProfilerApi, EndSample)
        LUDEX_ICALL_STUB(s_ProfilerMarker, LudexEngine_UISystemProfilerApi, AddMarker)
    }

    // The enum crosses the boundary as its number in both directions, so the values of RenderMode
    // have to agree with the engine's own numbering.
    RenderMode Canvas::get_renderMode()
    {
        return RenderMode(s_CanvasGetRenderMode(this));
    }
    // The engine answers with an integer, and the comparison with zero turns it into a bool. The
    // other boolean getters here work the same way.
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

    void Canvas::set_renderMode(RenderMode value)
    {
        s_CanvasSetRenderMode(this, int32_t(value));
    }
    float Canvas::get_scaleFactor()
    {
        return s_CanvasGetScaleFactor(this);
    }
    void Canvas::set_scaleFactor(float value)
    {
        s_CanvasSetScaleFactor(this, value);
    }
    float Canvas::get_referencePixelsPerUnit()
    {
        return s_CanvasGetReferencePixelsPerUnit(this);
    }
    void Canvas::set_referencePixelsPerUnit(float value)
    {
        s_CanvasSetReferencePixelsPerUnit(this, value);
    }
    bool Canvas::get_pixelPerfect()
    {
        return s_CanvasGetPixelPerfect(this) != 0;
    }
    bool Canvas::get_overrideSorting()
    {
        return s_CanvasGetOverrideSorting(this) != 0;
    }
    // The flag is passed as exactly 1 or 0, the counterpart of the comparison with zero in the
    // getter.
    void Canvas::set_overrideSorting(bool value)
    {
        s_CanvasSetOverrideSorting(this, value ? 1 : 0);
    }
    void Canvas::set_sortingOrder(int32_t value)
    {
        s_CanvasSetSortingOrder(this, value);
    }
    void Canvas::set_sortingLayerID(int32_t value)
    {
        s_CanvasSetSortingLayerID(this, value);
    }
    // The channels travel as a plain integer, with no check or masking on this side. To change
    // part of the value, read it, modify it and write the whole value back.
    int32_t Canvas::get_additionalShaderChannels()
    {
        return s_CanvasGetChannels(this);
    }
    void Canvas::set_additionalShaderChannels(int32_t value)
    {
        s_CanvasSetChannels(this, value);
    }
    // Static, as is the ETC1 variant below: the stub takes no canvas, so the material does not
    // depend on a particular one.
    Material* Canvas::GetDefaultCanvasMaterial()
    {
        return s_CanvasDefaultMaterial();
    }
    Material* Canvas::GetETC1SupportedCanvasMaterial()
    {
        return s_CanvasETC1Material();
    }
    // The event is static, so one handler list serves all canvases and a subscriber is not tied to
    // a single one. A handler that is added but not removed stays reachable through this field,
    // and so does its target.
    void Canvas::add_willRenderCanvases(WillRenderCanvases* value)
    {
        ostrel::AddHandler(willRenderCanvases, value);
    }
    // Removing the last handler leaves the field null, which is the state that the probe above and
    // SendWillRenderCanvases test for.
    void Canvas::remove_willRenderCanvases(WillRenderCanvases* value)
    {
        ostrel::RemoveHandler(willRenderCanvases, value);
    }
    void Canvas::SendWillRenderCanvases()
    {
        // The delegate is read once into a local. Delegates are immutable, so a handler that adds
        // or removes subscribers during the call changes the field but not the list being run; the
        // change counts from the next call. With no subscribers nothing is invoked.
        if (WillRenderCanvases* handlers = willRenderCanvases)
            handlers->Invoke();
    }

    void CanvasRenderer::set_hasPopInstruction(bool value)
    {
        s_RendererSetHasPop(this, value ? 1 : 0);
    }
    int32_t CanvasRenderer::get_materialCount()
    {
        return s_RendererGetMaterialCount(this);
    }
    void CanvasRenderer::set_materialCount(int32_t value)
    {
        s_RendererSetMaterialCount(this, value);
    }
    void CanvasRenderer::set_popMaterialCount(int32_t value)
    {
        s_RendererSetPopMaterialCount(this, value);
    }
    bool CanvasRenderer::get_hasMoved()
    {
        return s_RendererGetHasMoved(this) != 0;
    }
    void CanvasRenderer::set_cull(bool value)
    {
        s_RendererSetCull(this, value ? 1 : 0);
    }
    void CanvasRenderer::SetColor(Color color)
    {
        s_RendererSetColor(this, &color);
    }
    Color CanvasRenderer::GetColor()
    {
        // Zeroed first and then filled in by the engine through the pointer.
        Color color{};
        s_RendererGetColor(this, &color);
        return color;
    }
    void CanvasRenderer::EnableRectClipping(Rect rect)
    {
        s_RendererEnableClip(this, &rect);
    }
    void CanvasRenderer::DisableRectClipping()
    {
        s_RendererDisableClip(this);
    }
    void CanvasRenderer::SetMaterial(Material* material, int32_t index)
    {
        s_RendererSetMaterial(this, material, index);
    }
    // Shorthand for the common case of one material and one texture. It writes slot 0 and leaves
    // materials in higher slots alone.
    void CanvasRenderer::SetMaterial(Material* material, Texture* texture)
    {
        // Slot 0 has to exist before a material is put into it, so a count of 0 is raised to 1.
        // Larger counts are kept: with three materials the count stays 3, and slots 1 and 2 keep
        // what they hold.
        const int32_t count = get_materialCount();
        set_materialCount(count > 1 ? count : 1);
        SetMaterial(material, 0);
        SetTexture(texture);
    }
    Material* CanvasRenderer::GetMaterial(int32_t index)
    {
        return s_RendererGetMaterial(this, index);
    }
    void CanvasRenderer::SetPopMaterial(Material* material, int32_t index)
    {
        s_RendererSetPopMaterial(this, material, index);
    }
    void CanvasRenderer::SetTexture(Texture* texture)
    {
        s_RendererSetTexture(this, texture);
    }
    void CanvasRenderer::SetAlphaTexture(Texture* texture)
    {
        s_RendererSetAlphaTexture(this, texture);
    }
    void CanvasRenderer::SetMesh(Mesh* mesh)
    {
        s_RendererSetMesh(this, mesh);
    }
    // Turns a list of whole vertices into separate lists per attribute, then fills the index list
    // in a second engine call. The vertex half is shared with AddUIVertexStream, so a change there
    // affects both paths.
    void CanvasRenderer::SplitUIVertexStreams(List<UIVertex>* verts, List<Vector3>* positions, List<Color32>* colors,
        List<Vector2>* uv0S, List<Vector2>* uv1S, List<Vector2>* uv2S, List<Vector2>* uv3S, List<Vector3>* normals,
        List<Vector4>* tangents, List<int32_t>* indices)
    {
        AddUIVertexStream(verts, positions, colors, uv0S, uv1S, uv2S, uv3S, normals, tangents);
        s_RendererSplitIndices(verts, indices);
    }
    // The vertex half alone, for callers that bring their own indices. The order of the lists
    // matters: uv0 to uv3 all have the same type, so swapping two of them would still compile.
    void CanvasRenderer::AddUIVertexStream(List<UIVertex>* verts, List<Vector3>* positions, List<Color32>* colors,
        List<Vector2>* uv0S, List<Vector2>* uv1S, List<Vector2>* uv2S, List<Vector2>* uv3S, List<Vector3>* normals,
        List<Vector4>* tangents)
    {
        s_RendererSplitStreams(verts, positions, colors, uv0S, uv1S, uv2S, uv3S, normals, tangents);
    }
    // The reverse of SplitUIVertexStreams: here verts is the list that gets written, and the
    // attribute and index lists are the input. The parameter order is the same in both, so the
    // signature does not show the direction.
    void CanvasRenderer::CreateUIVertexStream(List<UIVertex>* verts, List<Vector3>* positions, List<Color32>* colors,
        List<Vector2>* uv0S, List<Vector2>* uv1S, List<Vector2>* uv2S, List<Vector2>* uv3S, List<Vector3>* normals,
        List<Vector4>* tangents, List<int32_t>* indices)
    {
        s_RendererCreateStream(verts, positions, colors, uv0S, uv1S, uv2S, uv3S, normals, tangents, indices);
    }
    void CanvasRenderer::Clear()
    {
        s_RendererClear(this);
    }

    float CanvasGroup::get_alpha()
    {
        return s_GroupGetAlpha(this);
    }
    void CanvasGroup::set_alpha(float value)
    {
        s_GroupSetAlpha(this, value);
    }
    bool CanvasGroup::get_interactable()
    {
        return s_GroupGetInteractable(this) != 0;
    }
    bool CanvasGroup::get_blocksRaycasts()
    {
        return s_GroupGetBlocksRaycasts(this) != 0;
    }
    bool CanvasGroup::get_ignoreParentGroups()
    {
        return s_GroupGetIgnoreParentGroups(this) != 0;
    }
    // The point and the camera are ignored, since a group accepts or refuses raycasts as a whole.
    // The answer covers this group's own setting; get_ignoreParentGroups is not consulted here, so
    // combining several groups is up to the caller.
    bool CanvasGroup::AcceptsRaycastAt(Vector2, Camera*)
    {
        return get_blocksRaycasts();
    }

    // The type is passed as its number, and EndSample takes it again, so a pair of calls should
    // name the same type.
    void UISystemProfilerApi::BeginSample(SampleType type)
    {
        s_ProfilerBegin(int32_t(type));
    }
    void UISystemProfilerApi::EndSample(SampleType type)
    {
        s_ProfilerEnd(int32_t(type));
    }
    void UISystemProfilerApi::AddMarker(System::String* name, LudexEngine::Object* obj)
    {
        s_ProfilerMarker(name, obj);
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
    // Same test as PointInRectangle with the first two arguments in the other order.
    bool RectTransformUtility::RectangleContainsScreenPoint(RectTransform* rect, Vector2 screenPoint, Camera* cam)
    {
        return PointInRectangle(screenPoint, rect, cam);
    }
    Vector2 RectTransformUtility::PixelAdjustPoint(Vector2 point, Transform* elementTransform, Canvas* canvas)
    {
        Vector2 result{};
        s_PixelAdjustPoint(&point, elementTransform, canvas, &result);
        return result;
    }
    Rect RectTransformUtility::PixelAdjustRect(RectTransform* rectTransform, Canvas* canvas)
    {
        Rect result{};
        s_PixelAdjustRect(rectTransform, canvas, &result);
        return result;
    }

    // Without a camera, screen coordinates are taken as world x and y, and the ray runs straight
    // along positive z from z = -100. The point (200, 150) gives a ray from (200, 150, -100),
    // which meets the plane z = 0 at distance 100, in (200, 150, 0). A destroyed camera counts as
    // none.
    Ray RectTransformUtility::ScreenPointToRay(Camera* cam, Vector2 screenPos)
    {
        if (LudexEngine::Object::op_Implicit(cam))
            return cam->ScreenPointToRay(Vector3{screenPos.x, screenPos.y, 0.0f});
        return Ray{Vector3{screenPos.x, screenPos.y, -100.0f}, Vector3{0.0f, 0.0f, 1.0f}};
    }

    // Intersects the ray through the screen point with the plane the rectangle lies in. The plane
    // has no borders, so a point outside the rectangle still gives true; use
    // RectangleContainsScreenPoint to test for being inside. The output is zeroed first, so it is
    // the zero vector when the result is false.
    bool RectTransformUtility::ScreenPointToWorldPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* cam,
        Vector3* worldPoint)
    {
        *worldPoint = Vector3{0.0f, 0.0f, 0.0f};
        const Ray ray = ScreenPointToRay(cam, screenPoint);
        Plane plane{};
        // The plane passes through the rectangle's position, and its normal is the rectangle's
        // local negative z axis turned into world space, so it follows the rotation.
        plane._ctor(rect->get_rotation() * Vector3{0.0f, 0.0f, -1.0f}, rect->get_position());
        float distance = 0.0f;
        // The raycast fails when the ray runs parallel to the plane or points away from it.
        if (!plane.Raycast(ray, distance))
            return false;
        *worldPoint = ray.GetPoint(distance);
        return true;
    }

    // Finds the world point on the rectangle's plane and converts it to the rectangle's local
    // space, where the origin is the pivot. For an unrotated, unscaled rectangle at (100, 50, 0)
    // and no camera, the screen point (130, 70) gives (30, 20). As with the world version, true
    // does not mean the point is inside the rectangle.
    bool RectTransformUtility::ScreenPointToLocalPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* cam,
        Vector2* localPoint)
    {
        *localPoint = Vector2{0.0f, 0.0f};
        Vector3 world{};
        if (!ScreenPointToWorldPointInRectangle(rect, screenPoint, cam, &world))
            return false;
        // The hit lies in the rectangle's own plane, so its local z is zero apart from rounding
        // and can be dropped.
        const Vector3 local = rect->InverseTransformPoint(world);
        *localPoint = Vector2{local.x, local.y};
        return true;
    }

    // The counterpart of ScreenPointToRay: without a camera the world x and y already are the
    // screen position. With one, the depth that the camera returns in z is dropped, so the result
    // alone does not tell whether the point lies in front of the camera.
    Vector2 RectTransformUtility::WorldToScreenPoint(Camera* cam, Vector3 worldPoint)
    {
        if (!LudexEngine::Object::op_Implicit(cam))
            return Vector2{worldPoint.x, worldPoint.y};
        const Vector3 screen = cam->WorldToScreenPoint(worldPoint);
        return Vector2{screen.x, screen.y};
    }

    namespace
    {
        // Returns a reference into the caller's vector, so the flip code below can both read and
        // assign the chosen component. Axis 0 means x, and any other value means y.
        float& AxisOf(Vector2& v, int32_t axis)
        {
            return axis == 0 ? v.x : v.y;
        }
    }

    // Mirrors a rectangle's layout along one axis. Pivot and anchors are fractions from 0 to 1, so
    // they are mirrored as 1 minus the value, while the anchored position is an offset and changes
    // sign. Apart from rounding, a second call with the same arguments restores the first state. A
    // null or destroyed rectangle is ignored.
    void RectTransformUtility::FlipLayoutOnAxis(RectTransform* rect, int32_t axis, bool keepPositioning, bool recursive)
    {
        if (!LudexEngine::Object::op_Implicit(rect))
            return;
        // Children are flipped in full, whatever keepPositioning says for this rectangle, because
        // the flag concerns its own place in its parent. A child that is not a RectTransform is
        // skipped together with everything below it.
        if (recursive)
            for (int32_t i = 0; i < rect->get_childCount(); ++i)
                if (auto* child = ostrel::As<RectTransform>(rect->GetChild(i)))
                    FlipLayoutOnAxis(child, axis, false, true);
        // The getter returns a copy, so the changed pivot has to be written back. A pivot of 0.25
        // on the axis becomes 0.75, and the other axis keeps its value.
        Vector2 pivot = rect->get_pivot();
        AxisOf(pivot, axis) = 1.0f - AxisOf(pivot, axis);
        rect->set_pivot(pivot);
        // With keepPositioning just the pivot is mirrored; the anchored position and the anchors
        // stay as they were.
        if (keepPositioning)
            return;
        Vector2 anchored = rect->get_anchoredPosition();
        AxisOf(anchored, axis) = -AxisOf(anchored, axis);
        rect->set_anchoredPosition(anchored);
        Vector2 anchorMin = rect->get_anchorMin();
        Vector2 anchorMax = rect->get_anchorMax();
        // Mirroring swaps the roles of the two anchors: the new minimum comes from the old maximum
        // and the other way round. Anchors of 0.1 and 0.4 become 0.6 and 0.9. The old minimum is
        // saved because the next line overwrites it, and mirroring each anchor in place would
        // leave the minimum above the maximum.
        const float oldMin = AxisOf(anchorMin, axis);
        AxisOf(anchorMin, axis) = 1.0f - AxisOf(anchorMax, axis);
        AxisOf(anchorMax, axis) = 1.0f - oldMin;
        rect->set_anchorMin(anchorMin);
        rect->set_anchorMax(anchorMax);
    }

    // Exchanges the horizontal and vertical layout by swapping x and y in the values it touches.
    // The recursion follows the same rule as in FlipLayoutOnAxis: children are always swapped in
    // full, and null or destroyed rectangles are ignored.
    void RectTransformUtility::FlipLayoutAxes(RectTransform* rect, bool keepPositioning, bool recursive)
    {
        if (!LudexEngine::Object::op_Implicit(rect))
            return;
        if (recursive)
            for (int32_t i = 0; i < rect->get_childCount(); ++i)
                if (auto* child = ostrel::As<RectTransform>(rect->GetChild(i)))
                    FlipLayoutAxes(child, false, true);
        // Pivot and size are swapped even with keepPositioning. A pivot of (0, 1) becomes (1, 0),
        // and a size delta of (200, 50) becomes (50, 200).
        rect->set_pivot(SwapXY(rect->get_pivot()));
        rect->set_sizeDelta(SwapXY(rect->get_sizeDelta()));
        if (keepPositioning)
            return;
        // The position and both anchors place the rectangle in its parent, so they are swapped
        // when the caller has not asked to keep that placement.
        rect->set_anchoredPosition(SwapXY(rect->get_anchoredPosition()));
        rect->set_anchorMin(SwapXY(rect->get_anchorMin()));
        rect->set_anchorMax(SwapXY(rect->get_anchorMax()));
    }
}

// clang-format off
OSTREL_NAMESPACE(LudexEngine::UIModule, "LudexEngine.UIModule.dll", "LudexEngine")

OSTREL_ENUM(LudexEngine::UIModule::RenderMode)
{
    OSTREL_ENUM_VALUES(ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace)
}

OSTREL_INTERFACE(LudexEngine::UIModule::IRaycastLocationFilter)
{
    OSTREL_ABSTRACT(AcceptsRaycastAt)
}

OSTREL_CLASS(LudexEngine::UIModule::Canvas::WillRenderCanvases, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(LudexEngine::UIModule::Canvas, LudexEngine::Behaviour, Sealed)
{
    // The event field is registered as private, so subscribers go through the add and remove
    // methods listed below.
    OSTREL_FIELD(willRenderCanvases, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(get_renderMode, set_renderMode, get_isRootCanvas, get_scaleFactor, set_scaleFactor,
        get_referencePixelsPerUnit, set_referencePixelsPerUnit, get_pixelPerfect, get_renderOrder, get_overrideSorting,
        set_overrideSorting, get_sortingOrder, set_sortingOrder, get_targetDisplay, get_sortingLayerID,
        set_sortingLayerID, get_additionalShaderChannels, set_additionalShaderChannels, get_rootCanvas, get_worldCamera,
        GetDefaultCanvasMaterial, GetETC1SupportedCanvasMaterial, add_willRenderCanvases, remove_willRenderCanvases,
        SendWillRenderCanvases, ForceUpdateCanvases)
}

OSTREL_STRUCT(LudexEngine::UIModule::UIVertex)
{
    // The stream functions take their lists in another order, with colors right after positions
    // and normals and tangents last, so match the two by name and not by position.
    OSTREL_FIELDS(position, normal, tangent, color, uv0, uv1, uv2, uv3)
}

OSTREL_CLASS(LudexEngine::UIModule::CanvasRenderer, LudexEngine::Component, Sealed)
{
    // SetMaterial and GetMaterial each have two overloads and are registered by signature, because
    // the name alone would be ambiguous.
    OSTREL_CTOR()
    OSTREL_METHODS(set_hasPopInstruction, get_materialCount, set_materialCount, set_popMaterialCount,
        get_absoluteDepth, get_hasMoved, get_cull, set_cull, SetColor, GetColor, EnableRectClipping,
        DisableRectClipping, SetPopMaterial, SetTexture, SetAlphaTexture, SetMesh, Clear, SplitUIVertexStreams,
        AddUIVertexStream, CreateUIVertexStream)
    OSTREL_OVERLOAD(SetMaterial, void(LudexEngine::Material*, int32_t))
    OSTREL_OVERLOAD(SetMaterial, void(LudexEngine::Material*, LudexEngine::Texture*))
    OSTREL_OVERLOAD(GetMaterial, LudexEngine::Material*(int32_t))
    OSTREL_OVERLOAD(GetMaterial, LudexEngine::Material*())
}

OSTREL_CLASS(LudexEngine::UIModule::CanvasGroup, LudexEngine::Behaviour, Sealed)
{
    // Implementing the filter interface lets raycast code treat a group like any other filter,
    // through AcceptsRaycastAt.
    OSTREL_IMPLEMENTS(LudexEngine::UIModule::IRaycastLocationFilter)
    OSTREL_CTOR()
    OSTREL_METHODS(get_alpha, set_alpha, get_interactable, get_blocksRaycasts, get_ignoreParentGroups,
        AcceptsRaycastAt)
}

OSTREL_ENUM(LudexEngine::UIModule::UISystemProfilerApi::SampleType)
{
    OSTREL_ENUM_VALUES(Layout, Render)
}

OSTREL_CLASS(LudexEngine::UIModule::UISystemProfilerApi, System::Object, Abstract | Sealed)
{
    OSTREL_METHODS(BeginSample, EndSample, AddMarker)
}

OSTREL_CLASS(LudexEngine::UIModule::RectTransformUtility, System::Object, Abstract | Sealed)
{
    OSTREL_FIELD(s_Corners, Private | ReadOnly)
    OSTREL_CCTOR(_cctor)
    OSTREL_METHODS(PixelAdjustPoint, PixelAdjustRect, PointInRectangle, RectangleContainsScreenPoint, ScreenPointToRay,
        ScreenPointToWorldPointInRectangle, ScreenPointToLocalPointInRectangle, WorldToScreenPoint, FlipLayoutOnAxis,
        FlipLayoutAxes, SwapXY)
}
