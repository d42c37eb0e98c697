/*
 * Exposes eleven float properties of a rectangle transform to the animation module as pairs of
 * getter and setter functions. Initialize puts the pairs in a table and hands the module a binding
 * that forwards to it. The layout setters replace one component, take the other from the current
 * state, and ask for driven properties to be reapplied when the value really changed. A single
 * static pointer holds the binding until Cleanup frees it.
 */
#include "Runtime/Transform/RectTransformAnimationBinding.h"

#include "Modules/Animation/Public/AnimationModule.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Transform/RectTransform.h"

namespace
{
    RectTransformPropertyBinding* s_Binding = nullptr;

    UI::RectTransform& Rect(Object& o)
    {
        // An unchecked cast: the binding is registered for RectTransform, and these functions rely
        // on being given that type.
        return static_cast<UI::RectTransform&>(o);
    }

    float GetLocalZ(Object& o)
    {
        return Rect(o).GetLocalPosition().z;
    }
    void SetLocalZ(Object& o, float value)
    {
        UI::RectTransform& r = Rect(o);
        const Vector3f p = r.GetLocalPosition();
        // An unchanged value stops before the awake step, so a curve holding its value does not
        // trigger a reapplication.
        if (p.z == value)
            return;
        r.SetLocalPositionWithExtraMask(TransformFloat4(p.x, p.y, value, 0.0f), 0);
        // RectTransform treats mode 16 as a plain awake: it recomputes the layout, announces a
        // changed rectangle and reapplies driven properties.
        r.AwakeFromLoad(16);
    }

    // The flag is the result of a layout setter, false when the value lies within its tolerance.
    void Reapply(UI::RectTransform& r, bool changed)
    {
        if (changed)
            r.SendReapplyDrivenProperties();
    }

    float GetAnchoredX(Object& o)
    {
        return Rect(o).GetAnchoredPosition().x;
    }
    float GetAnchoredY(Object& o)
    {
        return Rect(o).GetAnchoredPosition().y;
    }
    void SetAnchoredX(Object& o, float v)
    {
        UI::RectTransform& r = Rect(o);
        // Reading y first converts pending transform moves, so the untouched axis goes back with
        // its current value and not one from before the move.
        Reapply(r, r.SetAnchoredPosition(Vector2f(v, r.GetAnchoredPosition().y)));
    }
    void SetAnchoredY(Object& o, float v)
    {
        UI::RectTransform& r = Rect(o);
        Reapply(r, r.SetAnchoredPosition(Vector2f(r.GetAnchoredPosition().x, v)));
    }
    float GetAnchorMinX(Object& o)
    {
        return Rect(o).GetAnchorMin().x;
    }
    float GetAnchorMinY(Object& o)
    {
        return Rect(o).GetAnchorMin().y;
    }
    void SetAnchorMinX(Object& o, float v)
    {
        UI::RectTransform& r = Rect(o);
        // The stored y goes back unchanged. As x and y are separate writes, changing both
        // recomputes the layout twice.
        Reapply(r, r.SetAnchorMin(Vector2f(v, r.GetAnchorMin().y)));
    }
    void SetAnchorMinY(Object& o, float v)
    {
        UI::RectTransform& r = Rect(o);
        Reapply(r, r.SetAnchorMin(Vector2f(r.GetAnchorMin().x, v)));
    }
    float GetAnchorMaxX(Object& o)
    {
        return Rect(o).GetAnchorMax().x;
    }
    float GetAnchorMaxY(Object& o)
    {
        return Rect(o).GetAnchorMax().y;
    }
    void SetAnchorMaxX(Object& o, float v)
    {
        UI::RectTransform& r = Rect(o);
        Reapply(r, r.SetAnchorMax(Vector2f(v, r.GetAnchorMax().y)));
    }
    void SetAnchorMaxY(Object& o, float v)
    {
        UI::RectTransform& r = Rect(o);
        Reapply(r, r.SetAnchorMax(Vector2f(r.GetAnchorMax().x, v)));
    }
    float GetSizeDeltaX(Object& o)
    {
        return Rect(o).GetSizeDelta().x;
    }
    float GetSizeDeltaY(Object& o)
    {
        return Rect(o).GetSizeDelta().y;
    }
    void SetSizeDeltaX(Object& o, float v)
    {
        UI::RectTransform& r = Rect(o);
        Reapply(r, r.SetSizeDelta(Vector2f(v, r.GetSizeDelta().y)));
    }
    void SetSizeDeltaY(Object& o, float v)
    {
        UI::RectTransform& r = Rect(o);
        Reapply(r, r.SetSizeDelta(Vector2f(r.GetSizeDelta().x, v)));
    }
    float GetPivotX(Object& o)
    {
        return Rect(o).GetPivot().x;
    }
    float GetPivotY(Object& o)
    {
        return Rect(o).GetPivot().y;
    }
    void SetPivotX(Object& o, float v)
    {
        UI::RectTransform& r = Rect(o);
        Reapply(r, r.SetPivot(Vector2f(v, r.GetPivot().y)));
    }
    void SetPivotY(Object& o, float v)
    {
        UI::RectTransform& r = Rect(o);
        Reapply(r, r.SetPivot(Vector2f(r.GetPivot().x, v)));
    }
}

// The forwarding methods use this pointer without a null test, so it has to be set before the
// binding is handed out, as Initialize does.
RectTransformPropertyBinding::RectTransformPropertyBinding() : properties(nullptr) {}

RectTransformPropertyBinding::~RectTransformPropertyBinding() {}

namespace RectTransformAnimationBinding
{
    void Initialize()
    {
        IAnimation& animation = GetAnimationModule();
        // An existing binding is kept, so binding to another module requires Cleanup first.
        if (!animation.IsRegistered() || s_Binding)
            return;
        s_Binding = LUDEX_NEW(RectTransformPropertyBinding, kMemAnimation)();
        s_Binding->properties = LUDEX_NEW(RectTransformPropertyBinding::Properties, kMemAnimation)();
        RectTransformPropertyBinding::Properties& p = *s_Binding->properties;
        const ClassDescriptor* floatType = TypeOf<float>();
        // The order of registration fixes the property indices, counted from 0: m_AnchorMin.x is 3
        // and m_Pivot.y is 10. An entry inserted in the middle would shift those after it.
        p.Register("m_LocalPosition.z", floatType, &GetLocalZ, &SetLocalZ, 0);
        p.Register("m_AnchoredPosition.x", floatType, &GetAnchoredX, &SetAnchoredX, 0);
        p.Register("m_AnchoredPosition.y", floatType, &GetAnchoredY, &SetAnchoredY, 0);
        p.Register("m_AnchorMin.x", floatType, &GetAnchorMinX, &SetAnchorMinX, 0);
        p.Register("m_AnchorMin.y", floatType, &GetAnchorMinY, &SetAnchorMinY, 0);
        p.Register("m_AnchorMax.x", floatType, &GetAnchorMaxX, &SetAnchorMaxX, 0);
        p.Register("m_AnchorMax.y", floatType, &GetAnchorMaxY, &SetAnchorMaxY, 0);
        p.Register("m_SizeDelta.x", floatType, &GetSizeDeltaX, &SetSizeDeltaX, 0);
        p.Register("m_SizeDelta.y", floatType, &GetSizeDeltaY, &SetSizeDeltaY, 0);
        p.Register("m_Pivot.x", floatType, &GetPivotX, &SetPivotX, 0);
        p.Register("m_Pivot.y", floatType, &GetPivotY, &SetPivotY, 0);
        animation.RegisterAnimationBinding(TypeOf<UI::RectTransform>(), kBindingType, s_Binding);
    }

    void Cleanup()
    {
        if (!s_Binding)
            return;
        // The table goes first, because the pointer to it lives in the binding, whose destructor
        // does not free it.
        if (s_Binding->properties)
            LUDEX_DELETE(s_Binding->properties, kMemAnimation);
        LUDEX_DELETE(s_Binding, kMemAnimation);
        // Makes Get return null and allows a later Initialize to build a new binding.
        s_Binding = nullptr;
    }

    RectTransformPropertyBinding* Get()
    {
        return s_Binding;
    }
}
