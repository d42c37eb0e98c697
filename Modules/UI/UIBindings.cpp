// The native halves of the canvas, canvas renderer, canvas group, rectangle-utility and UI profiler
// internal calls the managed UI reaches. Each instance call checks its receiver: a null or destroyed one raises a
// NullReferenceException.
#include <algorithm>
#include <cmath>

#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasGroup.h"
#include "Modules/UI/CanvasManager.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/RectTransform.h"

namespace
{
    // Resolves the managed receiver for each canvas instance call below. GetReference is the
    // raising form; arguments that may be missing go through GetPtr instead, which yields a
    // pointer to test or pass on.
    UI::Canvas& CanvasSelf(ScriptingObjectPtr self)
    {
        return ManagedSelf<UI::Canvas>(self).GetReference();
    }

    int32_t Canvas_get_renderMode(ScriptingObjectPtr self)
    {
        return CanvasSelf(self).GetRenderMode();
    }
    // Booleans cross the managed boundary as one byte, so the getters return exactly 1 or 0 and
    // the setters take any non-zero value as true.
    uint8_t Canvas_get_isRootCanvas(ScriptingObjectPtr self)
    {
        return CanvasSelf(self).IsRootCanvas() ? 1 : 0;
    }
    int32_t Canvas_get_renderOrder(ScriptingObjectPtr self)
    {
        // The receiver is resolved before the manager is looked up, so a bad receiver raises even
        // when there is no manager. Without a manager the order is 0.
        UI::Canvas& canvas = CanvasSelf(self);
        const UI::CanvasManager* manager = UI::CanvasManager::Get();
        return manager != nullptr ? manager->GetRenderOrder(canvas) : 0;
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
        // GetRootCanvas returns a reference, so there is always a canvas to wrap, while
        // GetWorldCamera below returns a pointer.
        return Scripting::GetManagedWrapper(&CanvasSelf(self).GetRootCanvas());
    }
    ScriptingObjectPtr Canvas_get_worldCamera(ScriptingObjectPtr self)
    {
        return Scripting::GetManagedWrapper(CanvasSelf(self).GetWorldCamera());
    }

    // The mode arrives as a plain integer and is passed on without a range check here, like the
    // other integer setters in this group.
    void Canvas_set_renderMode(ScriptingObjectPtr self, int32_t mode)
    {
        CanvasSelf(self).SetRenderMode(mode);
    }
    float Canvas_get_scaleFactor(ScriptingObjectPtr self)
    {
        return CanvasSelf(self).GetScaleFactor();
    }
    void Canvas_set_scaleFactor(ScriptingObjectPtr self, float value)
    {
        CanvasSelf(self).SetScaleFactor(value);
    }
    float Canvas_get_referencePixelsPerUnit(ScriptingObjectPtr self)
    {
        return CanvasSelf(self).GetReferencePixelsPerUnit();
    }
    void Canvas_set_referencePixelsPerUnit(ScriptingObjectPtr self, float value)
    {
        CanvasSelf(self).SetReferencePixelsPerUnit(value);
    }
    uint8_t Canvas_get_pixelPerfect(ScriptingObjectPtr self)
    {
        return CanvasSelf(self).GetPixelPerfect() ? 1 : 0;
    }
    uint8_t Canvas_get_overrideSorting(ScriptingObjectPtr self)
    {
        return CanvasSelf(self).GetOverrideSorting() ? 1 : 0;
    }
    // Takes the byte form of a managed bool; the comparison with 0 keeps values other than 1 from
    // being lost.
    void Canvas_set_overrideSorting(ScriptingObjectPtr self, uint8_t value)
    {
        CanvasSelf(self).SetOverrideSorting(value != 0);
    }
    void Canvas_set_sortingOrder(ScriptingObjectPtr self, int32_t order)
    {
        CanvasSelf(self).SetSortingOrder(order);
    }
    void Canvas_set_sortingLayerID(ScriptingObjectPtr self, int32_t id)
    {
        CanvasSelf(self).SetSortingLayerID(id);
    }
    int32_t Canvas_get_additionalShaderChannels(ScriptingObjectPtr self)
    {
        return CanvasSelf(self).GetAdditionalShaderChannels();
    }
    // The bits are handed over unchanged as one integer, so a caller that wants to add a channel
    // has to read the current value and combine it first.
    void Canvas_set_additionalShaderChannels(ScriptingObjectPtr self, int32_t bits)
    {
        CanvasSelf(self).SetAdditionalShaderChannels(bits);
    }
    // A static call with no receiver, so nothing is checked here. The same goes for the ETC1
    // material below.
    ScriptingObjectPtr Canvas_GetDefaultCanvasMaterial()
    {
        return Scripting::GetManagedWrapper(UI::Canvas::GetDefaultCanvasMaterial());
    }
    ScriptingObjectPtr Canvas_GetETC1SupportedCanvasMaterial()
    {
        return Scripting::GetManagedWrapper(UI::Canvas::GetETC1SupportedCanvasMaterial());
    }

    // The renderer's counterpart of CanvasSelf, with the same rule for a null or destroyed
    // receiver.
    UI::CanvasRenderer& RendererSelf(ScriptingObjectPtr self)
    {
        return ManagedSelf<UI::CanvasRenderer>(self).GetReference();
    }

    int32_t CanvasRenderer_get_absoluteDepth(ScriptingObjectPtr self)
    {
        return RendererSelf(self).GetAbsoluteDepth();
    }
    uint8_t CanvasRenderer_get_cull(ScriptingObjectPtr self)
    {
        return RendererSelf(self).GetCull() ? 1 : 0;
    }
    void CanvasRenderer_set_cull(ScriptingObjectPtr self, uint8_t value)
    {
        RendererSelf(self).SetCull(value != 0);
    }
    void CanvasRenderer_set_hasPopInstruction(ScriptingObjectPtr self, uint8_t value)
    {
        RendererSelf(self).SetHasPopInstruction(value != 0);
    }
    int32_t CanvasRenderer_get_materialCount(ScriptingObjectPtr self)
    {
        return RendererSelf(self).GetMaterialCount();
    }
    // Sets how many material slots there are; SetMaterial below then fills one slot by index.
    // Callers set the count first.
    void CanvasRenderer_set_materialCount(ScriptingObjectPtr self, int32_t count)
    {
        RendererSelf(self).SetMaterialCount(count);
    }
    void CanvasRenderer_set_popMaterialCount(ScriptingObjectPtr self, int32_t count)
    {
        RendererSelf(self).SetPopMaterialCount(count);
    }
    uint8_t CanvasRenderer_get_hasMoved(ScriptingObjectPtr self)
    {
        return RendererSelf(self).GetHasMoved() ? 1 : 0;
    }
    // The colour comes by pointer. The receiver is resolved before the pointer is tested, so a bad
    // receiver raises even with a null colour, and a null colour alone leaves the renderer as it
    // was.
    void CanvasRenderer_SetColor_Injected(ScriptingObjectPtr self, const ColorRGBAf* color)
    {
        UI::CanvasRenderer& renderer = RendererSelf(self);
        if (color != nullptr)
            renderer.SetColor(*color);
    }
    // The result goes out through the pointer; with a null one the receiver is still checked, but
    // nothing is written.
    void CanvasRenderer_GetColor_Injected(ScriptingObjectPtr self, ColorRGBAf* color)
    {
        UI::CanvasRenderer& renderer = RendererSelf(self);
        if (color != nullptr)
            *color = renderer.GetColor();
    }
    // A null rectangle does not switch clipping off; it leaves the current state. Switching off is
    // the separate call below.
    void CanvasRenderer_EnableRectClipping_Injected(ScriptingObjectPtr self, const Rectf* rect)
    {
        UI::CanvasRenderer& renderer = RendererSelf(self);
        if (rect != nullptr)
            renderer.EnableRectClipping(*rect);
    }
    void CanvasRenderer_DisableRectClipping(ScriptingObjectPtr self)
    {
        RendererSelf(self).DisableRectClipping();
    }
    // Only the receiver has to exist. The material goes through GetPtr, so a missing one reaches
    // the renderer as a null pointer instead of raising here.
    void CanvasRenderer_SetMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material, int32_t index)
    {
        RendererSelf(self).SetMaterial(ManagedSelf<Material>(material).GetPtr(), index);
    }
    ScriptingObjectPtr CanvasRenderer_GetMaterial(ScriptingObjectPtr self, int32_t index)
    {
        return Scripting::GetManagedWrapper(RendererSelf(self).GetMaterial(index));
    }
    void CanvasRenderer_SetPopMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material, int32_t index)
    {
        RendererSelf(self).SetPopMaterial(ManagedSelf<Material>(material).GetPtr(), index);
    }
    // As with materials, a missing texture is passed on as null rather than raised as an error.
    void CanvasRenderer_SetTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
    {
        RendererSelf(self).SetTexture(ManagedSelf<Texture>(texture).GetPtr());
    }
    void CanvasRenderer_SetAlphaTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
    {
        RendererSelf(self).SetAlphaTexture(ManagedSelf<Texture>(texture).GetPtr());
    }
    // The renderer keeps its own copy of the mesh's geometry; null drops the mesh.
    void CanvasRenderer_SetMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
    {
        RendererSelf(self).SetMesh(ManagedSelf<Mesh>(mesh).GetPtr());
    }
    void CanvasRenderer_Clear(ScriptingObjectPtr self)
    {
        RendererSelf(self).Clear();
    }
    // The stream conversions check their lists themselves: a missing one is logged and left out.
    void CanvasRenderer_SplitUIVertexStreamsInternal(ScriptingObjectPtr verts, ScriptingObjectPtr positions,
        ScriptingObjectPtr colors, ScriptingObjectPtr uv0S, ScriptingObjectPtr uv1S, ScriptingObjectPtr uv2S,
        ScriptingObjectPtr uv3S, ScriptingObjectPtr normals, ScriptingObjectPtr tangents)
    {
        // The nine arguments have the same type, so the compiler cannot notice a swap. The order
        // is uv sets before normals and tangents, and it has to match the managed declaration as
        // well as the renderer's.
        UI::CanvasRenderer::SplitUIVertexStreams(verts, positions, colors, uv0S, uv1S, uv2S, uv3S, normals, tangents);
    }
    void CanvasRenderer_SplitIndicesStreamsInternal(ScriptingObjectPtr verts, ScriptingObjectPtr indices)
    {
        UI::CanvasRenderer::SplitIndicesStreams(verts, indices);
    }
    void CanvasRenderer_CreateUIVertexStreamInternal(ScriptingObjectPtr verts, ScriptingObjectPtr positions,
        ScriptingObjectPtr colors, ScriptingObjectPtr uv0S, ScriptingObjectPtr uv1S, ScriptingObjectPtr uv2S,
        ScriptingObjectPtr uv3S, ScriptingObjectPtr normals, ScriptingObjectPtr tangents, ScriptingObjectPtr indices)
    {
        // Here verts is the list being filled and the others are read, the opposite of the split
        // above. The index list comes last.
        UI::CanvasRenderer::CreateUIVertexStream(verts, positions, colors, uv0S, uv1S, uv2S, uv3S, normals, tangents,
            indices);
    }

    // The canvas group's counterpart of CanvasSelf; the group calls below go through it.
    UI::CanvasGroup& GroupSelf(ScriptingObjectPtr self)
    {
        return ManagedSelf<UI::CanvasGroup>(self).GetReference();
    }
    float CanvasGroup_get_alpha(ScriptingObjectPtr self)
    {
        return GroupSelf(self).GetAlpha();
    }
    void CanvasGroup_set_alpha(ScriptingObjectPtr self, float value)
    {
        GroupSelf(self).SetAlpha(value);
    }
    uint8_t CanvasGroup_get_interactable(ScriptingObjectPtr self)
    {
        return GroupSelf(self).GetInteractable() ? 1 : 0;
    }
    uint8_t CanvasGroup_get_blocksRaycasts(ScriptingObjectPtr self)
    {
        return GroupSelf(self).GetBlocksRaycasts() ? 1 : 0;
    }
    uint8_t CanvasGroup_get_ignoreParentGroups(ScriptingObjectPtr self)
    {
        return GroupSelf(self).GetIgnoreParentGroups() ? 1 : 0;
    }

    // The UI profiler records nothing in this player.
    void UISystemProfilerApi_BeginSample(int32_t) {}
    // These stay empty but are still registered at the end, so that the managed calls have a
    // native function to reach.
    void UISystemProfilerApi_EndSample(int32_t) {}
    void UISystemProfilerApi_AddMarker(ScriptingStringPtr, ScriptingObjectPtr) {}

    // Distance from p to the segment a-b (a zero-length segment: to a).
    float DistanceToSegment(const Vector3f& p, const Vector3f& a, const Vector3f& b)
    {
        const Vector3f ab = b - a;
        const float lengthSquared = Dot(ab, ab);
        // Without this test the division below would be 0 / 0 for a segment whose ends coincide,
        // as happens with a rectangle of zero width or height.
        if (lengthSquared == 0.0f)
            return Magnitude(p - a);
        // The position along the segment, limited to its ends. For a = (0, 0, 0), b = (4, 0, 0)
        // and p = (7, 4, 0) it is 28 / 16 = 1.75, cut to 1, so the distance is measured to b and
        // comes out as 5.
        const float t = std::clamp(Dot(p - a, ab) / lengthSquared, 0.0f, 1.0f);
        return Magnitude(p - (a + ab * t));
    }

    // With a camera: the camera's ray through the screen point hits one of the two triangles of the rectangle's
    // world corners. Without one: the point lies in the x and y of those corners, whatever their depth, or on
    // one of its edges.
    uint8_t RectTransformUtility_PointInRectangle_Injected(const Vector2f* screenPoint, ScriptingObjectPtr rect,
        ScriptingObjectPtr cam)
    {
        UI::RectTransform* transform = ManagedSelf<UI::RectTransform>(rect).GetPtr();
        // A null or destroyed rectangle, or no point, counts as a miss; this static call raises
        // nothing for them.
        if (transform == nullptr || screenPoint == nullptr)
            return 0;
        const Rectf& area = transform->GetRect();
        // The corners go round the rectangle: lower left, upper left, upper right, lower right.
        // Both the split into triangles along corners 0 and 2 and the edge loops below rely on
        // this order.
        const Vector3f corners[4] = {transform->TransformPoint(Vector3f(area.x, area.y, 0.0f)),
            transform->TransformPoint(Vector3f(area.x, area.y + area.height, 0.0f)),
            transform->TransformPoint(Vector3f(area.x + area.width, area.y + area.height, 0.0f)),
            transform->TransformPoint(Vector3f(area.x + area.width, area.y, 0.0f))};
        // A null or destroyed camera is not an error: it selects the flat test further down.
        if (Camera* camera = ManagedSelf<Camera>(cam).GetPtr())
        {
            const Ray ray = camera->ScreenPointToRay(*screenPoint);
            return IntersectRayTriangle(ray, corners[0], corners[1], corners[2]) ||
                    IntersectRayTriangle(ray, corners[0], corners[2], corners[3])
                ? 1
                : 0;
        }
        // From here on the screen point is compared with the corners directly, so world units are
        // taken as pixels.
        const Vector3f p(screenPoint->x, screenPoint->y, 0.0f);
        bool inside = false;
        // Even-odd rule: a ray from p towards larger x flips inside at each edge it crosses. j
        // trails i by one and starts at 3, so the closing edge is included.
        for (int i = 0, j = 3; i < 4; j = i++)
        {
            const Vector3f& a = corners[i];
            const Vector3f& b = corners[j];
            // The first comparison is false for a horizontal edge, so b.y - a.y is never 0 in the
            // division. For a rectangle from (0, 0) to (10, 10) and p = (4, 5), the left edge is
            // crossed at x = 0, which is not to the right of p, and the right edge at 10, which
            // is: one flip, so p is inside.
            if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x))
                inside = !inside;
        }
        if (inside)
            return 1;
        // The crossing test treats edges unevenly: with the same rectangle at depth 0, (0, 5)
        // counts as inside but (10, 5) does not. A distance of exactly 0 to an edge brings such
        // points in; there is no tolerance.
        float nearest = DistanceToSegment(p, corners[0], corners[1]);
        for (int i = 1; i < 4; ++i)
            nearest = std::min(nearest, DistanceToSegment(p, corners[i], corners[(i + 1) % 4]));
        return nearest == 0.0f ? 1 : 0;
    }

    // (x, y, z) through m with the division by w; (0, 0, 0) when w is (nearly) zero.
    Vector3f ProjectPoint(const Matrix4x4f& m, const Vector3f& p)
    {
        // The point enters with w = 1. An affine matrix keeps it at 1, so the division below only
        // matters for other matrices.
        const Vector4f r = m.MultiplyVector4(Vector4f(p, 1.0f));
        if (std::fabs(r.w) <= 1e-7f)
            return Vector3f(0.0f, 0.0f, 0.0f);
        return Vector3f(r.x / r.w, r.y / r.w, r.z / r.w);
    }

    // The reference rect transform of pixel snapping: the highest canvas reached from the canvas
    // while each is pixel perfect. Null when snapping does not apply.
    UI::RectTransform* SnappingReference(UI::Canvas* canvas, float& scale)
    {
        // World space canvases are never snapped. Callers treat null as a sign to leave their
        // input unadjusted.
        if (canvas == nullptr || canvas->GetRenderMode() == UI::kRenderModeWorldSpace)
            return nullptr;
        // The scale comes from the root canvas even when the reference found below is a nested
        // one. It is written before the remaining checks, so it means something only if the result
        // is not null.
        scale = canvas->GetRootCanvas().GetScaleFactor();
        // Refusing a scale of 0 here is what keeps SnapPoint from dividing by it.
        if (scale == 0.0f || !canvas->GetPixelPerfect())
            return nullptr;
        UI::Canvas* reference = canvas;
        // The climb stops below the first parent that is not pixel perfect, even if canvases
        // further up are. With a pixel perfect root, a child that is not and a pixel perfect
        // grandchild, the grandchild is its own reference.
        while (reference->GetParentCanvas() != nullptr && reference->GetParentCanvas()->GetPixelPerfect())
            reference = reference->GetParentCanvas();
        return reference->GetGameObject().QueryComponent<UI::RectTransform>();
    }

    // Snaps a point of the element's space to the reference's pixel grid.
    Vector3f SnapPoint(const Vector3f& point, const Matrix4x4f& toReference, const Matrix4x4f& fromReference,
        const Rectf& referenceRect, float scale)
    {
        // Goes to the reference's space, rounds x and y there and comes back. z is not rounded but
        // does travel through both matrices.
        Vector3f p = ProjectPoint(toReference, point);
        // Grid lines start at the reference rectangle's edge and lie 1 / scale units apart; a
        // point halfway goes to the higher line. With the edge at -50, scale 2 and p.x = 10.3, the
        // offset 60.3 becomes 120.6 pixels, rounds to 121 and gives 60.5 units, so x becomes 10.5.
        p.x = referenceRect.x + std::floor((p.x - referenceRect.x) * scale + 0.5f) / scale;
        p.y = referenceRect.y + std::floor((p.y - referenceRect.y) * scale + 0.5f) / scale;
        return ProjectPoint(fromReference, p);
    }

    void SnappingMatrices(const UI::RectTransform& reference, const Transform& element, Matrix4x4f& toReference,
        Matrix4x4f& fromReference)
    {
        // Read from right to left: element space to world, then world to the reference's space.
        // Swapping the factors would give a different matrix.
        MultiplyMatrices4x4(reference.GetWorldToLocalMatrix(), element.GetLocalToWorldMatrix(), toReference);
        // An element scaled to 0 on an axis has no inverse; the identity keeps fromReference
        // defined for the caller.
        if (!InvertMatrix4x4Full(toReference, fromReference))
            fromReference.SetIdentity();
    }

    void RectTransformUtility_PixelAdjustPoint_Injected(const Vector2f* point, ScriptingObjectPtr elementTransform,
        ScriptingObjectPtr canvasObject, Vector2f* result)
    {
        // The result is set to the input point right after this check, so each later return hands
        // the point back unchanged.
        if (point == nullptr || result == nullptr)
            return;
        *result = *point;
        Transform* element = ManagedSelf<Transform>(elementTransform).GetPtr();
        float scale = 0.0f;
        // Without an element the canvas is not looked at. The scale is filled in by
        // SnappingReference and is used only past the null test below.
        UI::RectTransform* reference = element != nullptr
            ? SnappingReference(ManagedSelf<UI::Canvas>(canvasObject).GetPtr(), scale)
            : nullptr;
        if (reference == nullptr)
            return;
        Matrix4x4f toReference, fromReference;
        SnappingMatrices(*reference, *element, toReference, fromReference);
        // The point is taken at depth 0 in the element's space, and the depth of the snapped point
        // is dropped.
        const Vector3f snapped = SnapPoint(Vector3f(point->x, point->y, 0.0f), toReference, fromReference,
            reference->GetRect(), scale);
        *result = Vector2f(snapped.x, snapped.y);
    }

    void RectTransformUtility_PixelAdjustRect_Injected(ScriptingObjectPtr rectTransform,
        ScriptingObjectPtr canvasObject, Rectf* result)
    {
        if (result == nullptr)
            return;
        UI::RectTransform* element = ManagedSelf<UI::RectTransform>(rectTransform).GetPtr();
        // Unlike a missing canvas, which gives the rectangle back unadjusted, a missing element
        // has no rectangle to return, so the result is all zeros.
        if (element == nullptr)
        {
            *result = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
            return;
        }
        const Rectf rect = element->GetRect();
        *result = rect;
        float scale = 0.0f;
        // A missing canvas arrives as null, and SnappingReference answers null for it, which
        // leaves the element's own rectangle in the result.
        UI::RectTransform* reference = SnappingReference(ManagedSelf<UI::Canvas>(canvasObject).GetPtr(), scale);
        if (reference == nullptr)
            return;
        Matrix4x4f toReference, fromReference;
        SnappingMatrices(*reference, *element, toReference, fromReference);
        const Rectf& referenceRect = reference->GetRect();
        const float x = rect.x, y = rect.y, w = rect.width, h = rect.height;
        // The middle of each edge is snapped on its own, and just one coordinate of each is used:
        // x for left and right, y for bottom and top. Size therefore follows the snapped edges.
        // With scale 1, matching axes and a grid from 0, x = 0.4 and width 10.2 put the edges at
        // 0.4 and 10.6, which snap to 0 and 11, so the width becomes 11.
        const Vector3f left = SnapPoint(Vector3f(x, y + h * 0.5f, 0.0f), toReference, fromReference, referenceRect,
            scale);
        const Vector3f bottom = SnapPoint(Vector3f(x + w * 0.5f, y, 0.0f), toReference, fromReference, referenceRect,
            scale);
        const Vector3f right = SnapPoint(Vector3f(x + w, y + h * 0.5f, 0.0f), toReference, fromReference, referenceRect,
            scale);
        const Vector3f top = SnapPoint(Vector3f(x + w * 0.5f, y + h, 0.0f), toReference, fromReference, referenceRect,
            scale);
        *result = Rectf(left.x, bottom.y, right.x - left.x, top.y - bottom.y);
    }
}

// One name yields both the managed member and the native function, so a function must be called
// Canvas_ plus the exact managed name. A function with no line in the list is not registered. The
// renderer, group and profiler lists below work the same way with their own prefixes, while the
// rectangle utility calls are spelled out.
#define LUDEX_CANVAS_BINDING(member) LUDEX_BINDING_REGISTRATION(LudexEngine_Canvas, member, &Canvas_##member)
LUDEX_CANVAS_BINDING(get_renderMode)
LUDEX_CANVAS_BINDING(set_renderMode)
LUDEX_CANVAS_BINDING(get_isRootCanvas)
LUDEX_CANVAS_BINDING(get_scaleFactor)
LUDEX_CANVAS_BINDING(set_scaleFactor)
LUDEX_CANVAS_BINDING(get_referencePixelsPerUnit)
LUDEX_CANVAS_BINDING(set_referencePixelsPerUnit)
LUDEX_CANVAS_BINDING(get_pixelPerfect)
LUDEX_CANVAS_BINDING(get_renderOrder)
LUDEX_CANVAS_BINDING(get_overrideSorting)
LUDEX_CANVAS_BINDING(set_overrideSorting)
LUDEX_CANVAS_BINDING(get_sortingOrder)
LUDEX_CANVAS_BINDING(set_sortingOrder)
LUDEX_CANVAS_BINDING(get_targetDisplay)
LUDEX_CANVAS_BINDING(get_sortingLayerID)
LUDEX_CANVAS_BINDING(set_sortingLayerID)
LUDEX_CANVAS_BINDING(get_additionalShaderChannels)
LUDEX_CANVAS_BINDING(set_additionalShaderChannels)
LUDEX_CANVAS_BINDING(get_rootCanvas)
LUDEX_CANVAS_BINDING(get_worldCamera)
LUDEX_CANVAS_BINDING(GetDefaultCanvasMaterial)
LUDEX_CANVAS_BINDING(GetETC1SupportedCanvasMaterial)
#undef LUDEX_CANVAS_BINDING
#define LUDEX_CANVAS_RENDERER_BINDING(member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_CanvasRenderer, member, &CanvasRenderer_##member)
LUDEX_CANVAS_RENDERER_BINDING(set_hasPopInstruction)
LUDEX_CANVAS_RENDERER_BINDING(get_materialCount)
LUDEX_CANVAS_RENDERER_BINDING(set_materialCount)
LUDEX_CANVAS_RENDERER_BINDING(set_popMaterialCount)
LUDEX_CANVAS_RENDERER_BINDING(get_absoluteDepth)
LUDEX_CANVAS_RENDERER_BINDING(get_hasMoved)
LUDEX_CANVAS_RENDERER_BINDING(get_cull)
LUDEX_CANVAS_RENDERER_BINDING(set_cull)
LUDEX_CANVAS_RENDERER_BINDING(SetColor_Injected)
LUDEX_CANVAS_RENDERER_BINDING(GetColor_Injected)
LUDEX_CANVAS_RENDERER_BINDING(EnableRectClipping_Injected)
LUDEX_CANVAS_RENDERER_BINDING(DisableRectClipping)
LUDEX_CANVAS_RENDERER_BINDING(SetMaterial)
LUDEX_CANVAS_RENDERER_BINDING(GetMaterial)
LUDEX_CANVAS_RENDERER_BINDING(SetPopMaterial)
LUDEX_CANVAS_RENDERER_BINDING(SetTexture)
LUDEX_CANVAS_RENDERER_BINDING(SetAlphaTexture)
LUDEX_CANVAS_RENDERER_BINDING(SetMesh)
LUDEX_CANVAS_RENDERER_BINDING(Clear)
LUDEX_CANVAS_RENDERER_BINDING(SplitUIVertexStreamsInternal)
LUDEX_CANVAS_RENDERER_BINDING(SplitIndicesStreamsInternal)
LUDEX_CANVAS_RENDERER_BINDING(CreateUIVertexStreamInternal)
#undef LUDEX_CANVAS_RENDERER_BINDING
#define LUDEX_CANVAS_GROUP_BINDING(member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_CanvasGroup, member, &CanvasGroup_##member)
LUDEX_CANVAS_GROUP_BINDING(get_alpha)
LUDEX_CANVAS_GROUP_BINDING(set_alpha)
LUDEX_CANVAS_GROUP_BINDING(get_interactable)
LUDEX_CANVAS_GROUP_BINDING(get_blocksRaycasts)
LUDEX_CANVAS_GROUP_BINDING(get_ignoreParentGroups)
#undef LUDEX_CANVAS_GROUP_BINDING
LUDEX_BINDING_REGISTRATION(LudexEngine_RectTransformUtility, PixelAdjustPoint_Injected,
    &RectTransformUtility_PixelAdjustPoint_Injected)
LUDEX_BINDING_REGISTRATION(LudexEngine_RectTransformUtility, PixelAdjustRect_Injected,
    &RectTransformUtility_PixelAdjustRect_Injected)
LUDEX_BINDING_REGISTRATION(LudexEngine_RectTransformUtility, PointInRectangle_Injected,
    &RectTransformUtility_PointInRectangle_Injected)
#define LUDEX_UI_PROFILER_BINDING(member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_UISystemProfilerApi, member, &UISystemProfilerApi_##member)
LUDEX_UI_PROFILER_BINDING(BeginSample)
LUDEX_UI_PROFILER_BINDING(EndSample)
LUDEX_UI_PROFILER_BINDING(AddMarker)
#undef LUDEX_UI_PROFILER_BINDING
