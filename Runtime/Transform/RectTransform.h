// The transform of user-interface elements: a rectangle placed inside its parent's rectangle by
// anchors, a pivot, an anchored position and a size delta. Layout changes move the local
// position at once; transform moves are turned back into an anchored position lazily.
#pragma once

#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Transform/Transform.h"

namespace UI
{
    class RectTransform : public Transform
    {
        LUDEX_DECLARE_OBJECT(RectTransform, Transform)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        RectTransform(MemLabelId label, ObjectCreationMode mode);
        ~RectTransform() override;

        void AwakeFromLoad(int32_t awakeMode) override;
        void Reset() override;
        void ResetOnCreate() override;
        void Deactivate(int32_t deactivateMode) override;
        void ResetLayout() override;

        // The rectangle in the own local space relative to the pivot, brought up to date.
        const Rectf& GetRect();

        const Vector2f& GetAnchorMin() const { return m_AnchorMin; }
        const Vector2f& GetAnchorMax() const { return m_AnchorMax; }
        const Vector2f& GetSizeDelta() const { return m_SizeDelta; }
        const Vector2f& GetPivot() const { return m_Pivot; }
        // Applies pending transform moves first.
        const Vector2f& GetAnchoredPosition();
        // Each ignores a value within 10 units in the last place of the stored one and returns false;
        // otherwise stores it, recomputes the layout with messages and returns true.
        bool SetAnchorMin(const Vector2f& value);
        bool SetAnchorMax(const Vector2f& value);
        bool SetAnchoredPosition(const Vector2f& value);
        bool SetSizeDelta(const Vector2f& value);
        bool SetPivot(const Vector2f& value);
        void SetAnchoredPositionWithoutNotification(const Vector2f& value) { m_AnchoredPosition = value; }

        // Bit 0: the local position moved; bit 1: the rectangle changed.
        uint32_t UpdateRect();
        void UpdateRectAndChildren(bool sendMessages);
        void ApplyPendingTransformChanges(bool throughSetter);
        void UpdateAnchoredPositionFromLocalPosition(bool throughSetter);
        static void ApplyAllPendingTransformChanges();

        void SaveStateBeforeReparent(Vector3f& worldPosition, Vector2f& size);
        void RestoreStateAfterReparent(const Vector3f& worldPosition, const Vector2f& size, bool sendMessages);

        void SendReapplyDrivenProperties();
        void SetDrivingObject(Object*) {}
        void SetDrivenPropertyMask(uint32_t) {}
        Object* GetDrivingObject() const { return nullptr; }

        static void InitializeClass();
        static void CleanupClass();
        static int32_t GetTransformChangeSystem();
        static int32_t GetParentHierarchyChangeSystem();

        // The scripting layer installs the call that asks managed code to reapply driven
        // properties; without it the request does nothing.
        typedef void (*ReapplyDrivenPropertiesCallback)(RectTransform& rectTransform);
        static void SetReapplyDrivenPropertiesCallback(ReapplyDrivenPropertiesCallback callback);
        static ReapplyDrivenPropertiesCallback GetReapplyDrivenPropertiesCallback();

        // The rendering layer installs the call that gives a new rect transform the native size of
        // its object's renderer (a sprite renderer's sprite); without it the layout stays as reset.
        typedef void (*NativeSizeCallback)(RectTransform& rectTransform);
        static void SetNativeSizeCallback(NativeSizeCallback callback);

    private:
        struct Anchors
        {
            Vector2f min, max;
        };
        Anchors CalculateAnchorPoints();
        Vector2f CalculatePivotPosition(const Anchors& anchors) const;
        Rectf CalculateRectInParentSpace(const Anchors& anchors) const;
        bool SetLayoutValue(Vector2f& field, const Vector2f& value);
        static void OnParentHierarchyChanged(const TransformAccess* accesses, uint32_t count);

        Rectf m_CachedRect;
        Vector2f m_AnchorMin;
        Vector2f m_AnchorMax;
        Vector2f m_AnchoredPosition;
        Vector2f m_SizeDelta;
        Vector2f m_Pivot;
        bool m_InAwakeFromLoad;
        bool m_RectDirty;
    };
}
