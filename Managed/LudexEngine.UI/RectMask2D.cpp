// Rectangular clipping: RectMask2D, the clipper registry, the intersection of rect masks and the
// rectangular half of MaskUtilities.
#include <algorithm>

#include "Managed/LudexEngine.CoreModule/ScriptAttributes.h"
#include "Managed/LudexEngine.UI/UiMasking.h"

namespace LudexEngine::UI
{
    namespace
    {
        bool IsLiveObj(LudexEngine::Object* object)
        {
            return LudexEngine::Object::op_Implicit(object);
        }

        // Compares exactly, with no tolerance, so even a tiny move of the clip area counts as a
        // change and is passed on to the targets.
        bool SameRect(Rect a, Rect b)
        {
            return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
        }

        // A canvas that overrides sorting and lies between the mask and what is below it.
        bool CanvasSeparates(List<Canvas*>* canvases, Transform* maskTransform)
        {
            for (int32_t i = canvases->get_Count() - 1; i >= 0; --i)
            {
                Canvas* canvas = canvases->get_Item(i);
                // The canvases come from the chain above the clipped object. One that holds the
                // mask, or sits on the same object, is skipped, so just those below the mask
                // remain. Canvas > Mask > Image gives false, while Mask > Canvas with override
                // sorting > Image gives true.
                if (!MaskUtilities::IsDescendantOrSelf(canvas->get_transform(), maskTransform) &&
                    canvas->get_overrideSorting())
                    return true;
            }
            return false;
        }
    }

    // ---- clipper registry ---------------------------------------------------------------------

    void ClipperRegistry::_ctor()
    {
        m_Clippers = ostrel::New<UniqueList<IClipper*>>();
    }

    ClipperRegistry* ClipperRegistry::GetInstance()
    {
        // The single instance is made on first use, so masks can register in any order.
        if (s_Instance.Get() == nullptr)
            s_Instance = ostrel::New<ClipperRegistry>();
        return s_Instance;
    }

    // The count is read afresh each step: a clipper registered during the walk takes part.
    void ClipperRegistry::Cull()
    {
        // Each clipper does its own work in PerformClipping; the registry keeps no clipping state
        // of its own.
        for (int32_t i = 0; i < m_Clippers->get_Count(); ++i)
            m_Clippers->get_Item(i)->PerformClipping();
    }

    void ClipperRegistry::Register(IClipper* c)
    {
        if (c == nullptr)
            return;
        // AddUnique keeps a clipper that registers twice from clipping twice per pass.
        GetInstance()->m_Clippers->AddUnique(c);
    }

    void ClipperRegistry::Unregister(IClipper* c)
    {
        GetInstance()->m_Clippers->Remove(c);
    }

    // ---- clipping -----------------------------------------------------------------------------

    Rect Clipping::FindCullAndClipWorldRect(List<RectMask2D*>* rectMaskParents, bool* validRect)
    {
        // With no masks there is nothing to intersect. The flag tells the caller that the zero
        // rect means no clipping area.
        if (rectMaskParents->get_Count() == 0)
        {
            *validRect = false;
            return Rect{};
        }
        // The first rectangle seeds the bounds and the others can only shrink them. All of them
        // must be in the same space for the comparison to make sense.
        Rect current = rectMaskParents->get_Item(0)->GetCanvasRect();
        float xMin = current.get_xMin(), yMin = current.get_yMin();
        float xMax = current.get_xMax(), yMax = current.get_yMax();
        for (int32_t i = 1; i < rectMaskParents->get_Count(); ++i)
        {
            current = rectMaskParents->get_Item(i)->GetCanvasRect();
            // The overlap runs from the largest minimum to the smallest maximum: x ranges 0..100
            // and 60..150 leave 60..100, a width of 40.
            xMin = std::max(xMin, current.get_xMin());
            yMin = std::max(yMin, current.get_yMin());
            xMax = std::min(xMax, current.get_xMax());
            yMax = std::min(yMax, current.get_yMax());
        }
        *validRect = xMax > xMin && yMax > yMin;
        // Touching edges do not count as overlap: 0..50 and 50..90 give zero width, which is
        // invalid. Every invalid result is the zero rect, and a valid one has positive width and
        // height.
        return *validRect ? Rect{xMin, yMin, xMax - xMin, yMax - yMin} : Rect{};
    }

    // Both corner arrays are allocated once and reused, so GetCanvasRect allocates no arrays.
    // Their contents are overwritten by each call that finds a live canvas.
    void RectangularVertexClipper::_ctor()
    {
        m_WorldCorners = ostrel::Array<Vector3>::New(4);
        m_CanvasCorners = ostrel::Array<Vector3>::New(4);
    }

    Rect RectangularVertexClipper::GetCanvasRect(RectTransform* t, Canvas* c)
    {
        if (!IsLiveObj(c))
            return Rect{};
        t->FillWorldCorners(m_WorldCorners);
        Transform* canvasTransform = c->get_transform();
        // Moving the corners from world space into the canvas's local space lets rectangles of
        // different masks be compared as plain numbers.
        for (int32_t i = 0; i < 4; ++i)
            (*m_CanvasCorners)[i] = canvasTransform->InverseTransformPoint((*m_WorldCorners)[i]);
        // Corners 0 and 2 are bottom left and top right, so their difference is the size.
        const Vector3 c0 = (*m_CanvasCorners)[0];
        const Vector3 c2 = (*m_CanvasCorners)[2];
        return Rect{c0.x, c0.y, c2.x - c0.x, c2.y - c0.y};
    }

    // ---- mask utilities, rectangular half -----------------------------------------------------

    bool MaskUtilities::IsDescendantOrSelf(Transform* father, Transform* child)
    {
        // This test comes before the equality check, so two null transforms are not taken for a
        // match.
        if (!IsLiveObj(father) || !IsLiveObj(child))
            return false;
        if (father == child)
            return true;
        // Climbs from the child to the top of the hierarchy, so the cost grows with the depth of
        // the child.
        for (Transform* t = child->GetParent(); IsLiveObj(t); t = t->GetParent())
            if (t == father)
                return true;
        return false;
    }

    // Finds the nearest active mask above the clippable, or null if there is none or a sorting
    // canvas cuts it off.
    RectMask2D* MaskUtilities::GetRectMaskForClippable(IClippable* clippable)
    {
        PooledList<RectMask2D*> masks;
        PooledList<Canvas*> canvases;
        GameObject* own = clippable->GetGameObject();
        own->GetComponentsInParent<RectMask2D>(false, masks.list);
        for (int32_t i = 0; i < masks.list->get_Count(); ++i)
        {
            RectMask2D* candidate = masks.list->get_Item(i);
            // A mask on the clippable's own object is passed over, because a mask does not clip
            // the graphic it sits on.
            if (candidate->get_gameObject().Get() == own || !candidate->IsActive())
                continue;
            own->GetComponentsInParent<Canvas>(false, canvases.list);
            // The first candidate settles the answer. A canvas that lies below this mask also lies
            // below every mask further up, so trying the outer ones could not help.
            return CanvasSeparates(canvases.list, candidate->get_transform()) ? nullptr : candidate;
        }
        return nullptr;
    }

    // Collects the masks whose areas together limit this clipper. The search starts at its own
    // object, so an active clipper is part of its own list.
    void MaskUtilities::GetRectMasksForClip(RectMask2D* clipper, List<RectMask2D*>* masks)
    {
        masks->Clear();
        PooledList<Canvas*> canvases;
        PooledList<RectMask2D*> rectMasks;
        clipper->get_gameObject()->GetComponentsInParent<RectMask2D>(false, rectMasks.list);
        if (rectMasks.list->get_Count() == 0)
            return;
        clipper->get_gameObject()->GetComponentsInParent<Canvas>(false, canvases.list);
        // Walking backwards puts the outermost mask first. The order has no effect on the
        // intersection computed from the list.
        for (int32_t i = rectMasks.list->get_Count() - 1; i >= 0; --i)
        {
            RectMask2D* mask = rectMasks.list->get_Item(i);
            if (!mask->IsActive())
                continue;
            if (!CanvasSeparates(canvases.list, mask->get_transform()))
                masks->Add(mask);
        }
    }

    // ---- rect mask ----------------------------------------------------------------------------

    void RectMask2D::_ctor()
    {
        // OnDisable and PerformClipping use these lists without null checks, so they must exist
        // from construction on.
        m_VertexClipper = ostrel::New<RectangularVertexClipper>();
        m_MaskableTargets = ostrel::New<UniqueList<MaskableGraphic*>>();
        m_ClipTargets = ostrel::New<UniqueList<IClippable*>>();
        m_Clippers = ostrel::New<List<RectMask2D*>>();
        m_Corners = ostrel::Array<Vector3>::New(4);
    }

    RectTransform* RectMask2D::GetRectTransform()
    {
        if (m_RectTransform.Get() == nullptr)
            m_RectTransform = GetComponent<RectTransform>();
        return m_RectTransform;
    }

    Canvas* RectMask2D::GetCanvas()
    {
        if (!IsLiveObj(m_Canvas))
        {
            PooledList<Canvas*> canvases;
            get_gameObject()->GetComponentsInParent<Canvas>(false, canvases.list);
            const int32_t count = canvases.list->get_Count();
            // The last entry is the outermost canvas. Nested masks below it therefore report their
            // rectangles in one common space, which FindCullAndClipWorldRect depends on.
            m_Canvas = count > 0 ? canvases.list->get_Item(count - 1) : nullptr;
        }
        return m_Canvas;
    }

    Rect RectMask2D::GetCanvasRect()
    {
        return m_VertexClipper->GetCanvasRect(GetRectTransform(), GetCanvas());
    }

    // Gives this mask's own rectangle in the space of the root canvas. Without a live canvas the
    // corners stay in world space.
    Rect RectMask2D::GetRootCanvasRect()
    {
        GetRectTransform()->FillWorldCorners(m_Corners);
        Canvas* canvas = GetCanvas();
        if (IsLiveObj(canvas))
        {
            Transform* root = canvas->get_rootCanvas()->get_transform();
            for (int32_t i = 0; i < 4; ++i)
                (*m_Corners)[i] = root->InverseTransformPoint((*m_Corners)[i]);
        }
        const Vector3 c0 = (*m_Corners)[0];
        const Vector3 c2 = (*m_Corners)[2];
        return Rect{c0.x, c0.y, c2.x - c0.x, c2.y - c0.y};
    }

    bool RectMask2D::AcceptsRaycastAtImpl(Vector2 screenPoint, Camera* eventCamera)
    {
        // A disabled mask accepts every point, so it does not block clicks on what lies below it.
        if (!get_isActiveAndEnabled())
            return true;
        return UIModule::RectTransformUtility::RectangleContainsScreenPoint(GetRectTransform(), screenPoint,
            eventCamera);
    }

    void RectMask2D::AddClippable(IClippable* clippable)
    {
        if (clippable == nullptr)
            return;
        m_ShouldRecalculateClipRects = true;
        // Maskable graphics are kept apart because they are culled as well as clipped; other
        // clippables just receive the rectangle.
        if (auto* maskable = ostrel::As<MaskableGraphic>(static_cast<System::Object*>(clippable)))
            m_MaskableTargets->AddUnique(maskable);
        else
            m_ClipTargets->AddUnique(clippable);
        // The clip rectangle may be unchanged on the next pass. Without this flag a newly added
        // target would then not be given it.
        m_ForceClip = true;
    }

    void RectMask2D::RemoveClippable(IClippable* clippable)
    {
        if (clippable == nullptr)
            return;
        m_ShouldRecalculateClipRects = true;
        // Passing an invalid rectangle switches clipping off. Otherwise the target would keep the
        // last area of a mask it no longer belongs to.
        clippable->SetClipRect(Rect{}, false);
        if (auto* maskable = ostrel::As<MaskableGraphic>(static_cast<System::Object*>(clippable)))
            m_MaskableTargets->Remove(maskable);
        else
            m_ClipTargets->Remove(clippable);
        m_ForceClip = true;
    }

    void RectMask2D::PerformClippingImpl()
    {
        Canvas* canvas = GetCanvas();
        // Leaving here keeps both pending flags set, so the work is done on a later pass once a
        // canvas exists.
        if (!IsLiveObj(canvas))
            return;
        // Climbing the hierarchy for masks is costly, so the list is rebuilt just after a change
        // that could affect it. The rectangles themselves are read again on each pass, which is
        // how movement is noticed.
        if (m_ShouldRecalculateClipRects)
        {
            MaskUtilities::GetRectMasksForClip(this, m_Clippers);
            m_ShouldRecalculateClipRects = false;
        }
        bool validRect = true;
        Rect clipRect = Clipping::FindCullAndClipWorldRect(m_Clippers, &validRect);

        const UIModule::RenderMode mode = canvas->get_rootCanvas()->get_renderMode();
        // On a screen space canvas, a clip area that misses this mask's own rectangle shows
        // nothing, so it is turned into the invalid zero rect. The true argument lets Overlaps
        // handle rectangles with negative size, as a mirrored transform gives.
        if ((mode == UIModule::RenderMode::ScreenSpaceOverlay || mode == UIModule::RenderMode::ScreenSpaceCamera) &&
            !clipRect.Overlaps(GetRootCanvasRect(), true))
        {
            clipRect = Rect{};
            validRect = false;
        }

        const auto hasMoved = [](MaskableGraphic* target) {
            CanvasRenderer* renderer = target->GetCanvasRenderer();
            return IsLiveObj(renderer) && renderer->get_hasMoved();
        };
        // Comparing the rectangle is enough to catch a change of validRect too, since invalid
        // areas are zero and valid ones have positive size. When the area changes, each target
        // gets the new rectangle and each maskable one is culled again.
        if (!SameRect(clipRect, m_LastClipRectCanvasSpace))
        {
            for (int32_t i = 0; i < m_ClipTargets->get_Count(); ++i)
                m_ClipTargets->get_Item(i)->SetClipRect(clipRect, validRect);
            for (int32_t i = 0; i < m_MaskableTargets->get_Count(); ++i)
            {
                MaskableGraphic* target = m_MaskableTargets->get_Item(i);
                target->SetClipRect(clipRect, validRect);
                target->Cull(clipRect, validRect);
            }
        }
        else if (m_ForceClip)
        {
            for (int32_t i = 0; i < m_ClipTargets->get_Count(); ++i)
                m_ClipTargets->get_Item(i)->SetClipRect(clipRect, validRect);
            for (int32_t i = 0; i < m_MaskableTargets->get_Count(); ++i)
            {
                MaskableGraphic* target = m_MaskableTargets->get_Item(i);
                target->SetClipRect(clipRect, validRect);
                if (hasMoved(target))
                    target->Cull(clipRect, validRect);
            }
        }
        else
        {
            // Nothing changed for the mask, so just graphics that moved may have entered or left
            // the area and need a new cull.
            for (int32_t i = 0; i < m_MaskableTargets->get_Count(); ++i)
            {
                MaskableGraphic* target = m_MaskableTargets->get_Item(i);
                if (hasMoved(target))
                    target->Cull(clipRect, validRect);
            }
        }
        // Stored at the end, because the comparison above needs the value of the previous pass.
        m_LastClipRectCanvasSpace = clipRect;
        m_ForceClip = false;
    }

    void RectMask2D::OnEnable()
    {
        // Masks above may have changed while this one was disabled, so the old list cannot be
        // relied on.
        m_ShouldRecalculateClipRects = true;
        ClipperRegistry::Register(ostrel::As<IClipper>(this));
        MaskUtilities::Notify2DMaskStateChanged(this);
    }

    void RectMask2D::OnDisable()
    {
        // The lists are emptied before the notification, so whatever that call leads to in them is
        // not wiped afterwards.
        m_ClipTargets->Clear();
        m_MaskableTargets->Clear();
        m_Clippers->Clear();
        ClipperRegistry::Unregister(ostrel::As<IClipper>(this));
        MaskUtilities::Notify2DMaskStateChanged(this);
    }

    void RectMask2D::OnTransformParentChanged()
    {
        // A new parent can bring other masks or sorting canvases above this one. The clip list is
        // rebuilt on the next pass, not here.
        m_ShouldRecalculateClipRects = true;
    }

    void RectMask2D::OnCanvasHierarchyChanged()
    {
        // Dropping the cached canvas makes GetCanvas search again; a canvas that is still alive
        // would otherwise be kept even if it is no longer above this mask.
        m_Canvas = nullptr;
        m_ShouldRecalculateClipRects = true;
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::UI::ClipperRegistry, System::Object)
{
    // The static field holds the one registry, and the clipper list belongs to that instance.
    OSTREL_FIELD(s_Instance, Private)
    OSTREL_FIELD(m_Clippers, Private | ReadOnly)
    OSTREL_CTOR()
    OSTREL_METHODS(GetInstance, Cull, Register, Unregister)
}

OSTREL_CLASS(LudexEngine::UI::Clipping, System::Object, Abstract | Sealed)
{
    OSTREL_METHOD(FindCullAndClipWorldRect)
}

OSTREL_CLASS(LudexEngine::UI::RectangularVertexClipper, System::Object)
{
    OSTREL_FIELD(m_WorldCorners, Private | ReadOnly)
    OSTREL_FIELD(m_CanvasCorners, Private | ReadOnly)
    OSTREL_CTOR()
    OSTREL_METHOD(GetCanvasRect)
}

// IClipper lets the registry drive the clipping, and IRaycastLocationFilter lets the mask reject
// pointer positions outside it. Each field is NotSerialized, so no clipping state is saved with
// the object.
OSTREL_CLASS(LudexEngine::UI::RectMask2D, LudexEngine::EventSystems::UiBehaviour)
{
    OSTREL_ATTRIBUTE_INIT(LudexEngine::RequireComponent,
        attribute->m_Type0 = ostrel::TypeObjectOf<LudexEngine::RectTransform>())
    OSTREL_IMPLEMENTS(LudexEngine::UI::IClipper)
    OSTREL_IMPLEMENTS(LudexEngine::UIModule::IRaycastLocationFilter)
    OSTREL_FIELD(m_VertexClipper, Private | NotSerialized | ReadOnly)
    OSTREL_FIELD(m_RectTransform, Private | NotSerialized)
    OSTREL_FIELD(m_MaskableTargets, Private | NotSerialized)
    OSTREL_FIELD(m_ClipTargets, Private | NotSerialized)
    OSTREL_FIELD(m_ShouldRecalculateClipRects, Private | NotSerialized)
    OSTREL_FIELD(m_Clippers, Private | NotSerialized)
    OSTREL_FIELD(m_LastClipRectCanvasSpace, Private | NotSerialized)
    OSTREL_FIELD(m_ForceClip, Private | NotSerialized)
    OSTREL_FIELD(m_Canvas, Private | NotSerialized)
    OSTREL_FIELD(m_Corners, Private | NotSerialized | ReadOnly)
    OSTREL_CTOR()
    OSTREL_METHODS(GetRectTransform, GetCanvas, GetCanvasRect, GetRootCanvasRect)
    OSTREL_VIRTUAL(AcceptsRaycastAt)
    OSTREL_METHODS(AddClippable, RemoveClippable)
    OSTREL_VIRTUAL(PerformClipping)
    OSTREL_METHOD(OnEnable, Protected)
    OSTREL_METHOD(OnDisable, Protected)
    OSTREL_METHOD(OnTransformParentChanged, Protected)
    OSTREL_METHOD(OnCanvasHierarchyChanged, Protected)
}
