// LudexEngine.Transform and LudexEngine.RectTransform: internal-call wrappers over the native
// hierarchy, plus the few members that do their own arithmetic (relative moves and rotations,
// rotating around a point, the child enumerator, the rectangle's offsets, corners and sizes).
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Quaternion.h"
#include "Managed/LudexEngine.CoreModule/Rect.h"

namespace LudexEngine
{
    // Declares the transform types, with short forms written inline on top of the longer ones:
    // Euler angles and axis vectors are computed from the rotation, and overloads fill in a
    // default space, up vector or worldPositionStays. Transform hands out an Enumerator that keeps
    // a link back to it and reads children on demand. RectTransform adds anchors, pivot and size,
    // and shares one static delegate among all instances, which the engine raises through
    // SendReapplyDrivenProperties.
    enum class Space : int32_t
    {
        World = 0,
        // The default for the MoveBy and RotateBy overloads that take no space.
        Self = 1,
    };

    struct Transform : Component
    {
        // Walks the children, reading the child count on every step.
        struct Enumerator : System::Object
        {
            // Both MoveNext and get_Current go through this reference, so the walk sees the live
            // hierarchy and not a snapshot of it.
            ostrel::Ref<Transform> outer;
            // Index of the current child, or -1 while the walk stands before the first one.
            int32_t currentIndex;

            void _ctor(Transform* outerTransform)
            {
                outer = outerTransform;
                currentIndex = -1;
            }
            bool MoveNext();
            System::Object* get_Current();
            // Returns to the state that _ctor sets, so the next MoveNext lands on child 0 again.
            void Reset() { currentIndex = -1; }
        };

        void _ctor() {}

        Vector3 get_position();
        void set_position(Vector3 value);
        Vector3 get_localPosition();
        void set_localPosition(Vector3 value);
        Quaternion get_rotation();
        void set_rotation(Quaternion value);
        Quaternion get_localRotation();
        void set_localRotation(Quaternion value);
        Vector3 get_localScale();
        void set_localScale(Vector3 value);
        Vector3 get_lossyScale();
        Matrix4x4 get_worldToLocalMatrix();
        Matrix4x4 get_localToWorldMatrix();

        // Derived from the quaternion on every read. Angles that were set can come back as a
        // different triple for the same rotation, because a quaternion does not keep whole turns.
        Vector3 get_eulerDegrees() { return get_rotation().get_eulerAngles(); }
        void set_eulerDegrees(Vector3 value) { set_rotation(Quaternion::Euler(value)); }
        Vector3 get_localEulerDegrees() { return get_localRotation().get_eulerAngles(); }
        void set_localEulerDegrees(Vector3 value) { set_localRotation(Quaternion::Euler(value)); }
        // Rotates the unit x axis by the world rotation. Scale plays no part, so the result keeps
        // unit length for a unit quaternion.
        Vector3 get_right() { return get_rotation() * Vector3::get_right(); }
        Vector3 get_up() { return get_rotation() * Vector3::get_up(); }
        // Replaces the whole rotation with one that takes (0, 1, 0) to value. The result depends
        // on value alone, so any earlier turn about the up axis is lost.
        void set_up(Vector3 value) { set_rotation(Quaternion::FromToRotation(Vector3::get_up(), value)); }
        Vector3 get_forward() { return get_rotation() * Vector3::get_forward(); }

        Vector3 TransformDirection(Vector3 direction);
        Vector3 InverseTransformDirection(Vector3 direction);
        Vector3 TransformPoint(Vector3 position);
        Vector3 TransformPoint(float x, float y, float z) { return TransformPoint(Vector3{x, y, z}); }
        Vector3 InverseTransformPoint(Vector3 position);

        Transform* get_parent() { return GetParent(); }
        // Warns on a rectangle transform (whose parent is normally set through SetParent), then
        // sets the parent keeping the world position.
        void set_parent(Transform* value);
        Transform* get_parentInternal() { return GetParent(); }
        // Sets the parent without the warning that set_parent gives for a RectTransform.
        void set_parentInternal(Transform* value) { SetParent(value, true); }
        Transform* GetParent();
        // Keeps the world position by default. Callers that want the local values kept must pass
        // false to the other overload.
        void SetParent(Transform* parent) { SetParent(parent, true); }
        void SetParent(Transform* parent, bool worldPositionStays);
        int32_t get_childCount();
        Transform* GetChild(int32_t index);
        void SetAsFirstSibling();
        void SetSiblingIndex(int32_t index);
        bool IsChildOf(Transform* parent);
        bool get_hasChanged();
        void set_hasChanged(bool value);
        void LookAt(Vector3 worldPosition, Vector3 worldUp);
        // Uses the world's up vector, not this transform's own.
        void LookAt(Vector3 worldPosition) { LookAt(worldPosition, Vector3::get_up()); }

        void MoveBy(Vector3 translation, Space relativeTo);
        // Moves along the transform's own axes. Pass Space::World explicitly for a world
        // translation.
        void MoveBy(Vector3 translation) { MoveBy(translation, Space::Self); }
        void RotateBy(Vector3 eulers, Space relativeTo);
        void RotateBy(Vector3 eulers) { RotateBy(eulers, Space::Self); }
        // Takes degrees, whereas RotateAroundInternal below expects radians.
        void RotateAround(Vector3 point, Vector3 axis, float angle);
        void RotateAroundInternal(Vector3 axis, float angle);

        Transform* Find(System::String* n);
        // Static, so the transform to start from is an explicit argument; Find passes itself and
        // false for isActiveOnly.
        static Transform* FindRelativeTransformWithPath(Transform* transform, System::String* path, bool isActiveOnly);
        System::Collections::IEnumerator* GetEnumerator();
    };

    struct RectTransform : Transform
    {
        // The delegate type for the event below; handlers receive the driven RectTransform and
        // return nothing.
        struct DrivenPropertiesCallback : System::MulticastDelegate
        {
            void Invoke(RectTransform* driven) { ostrel::InvokeDelegate<void>(this, driven); }
            OSTREL_DELEGATE_ASYNC
        };

        // Belongs to the class and not to an instance: one subscription hears about every
        // RectTransform. It is null until a handler is added.
        static inline ostrel::Ref<DrivenPropertiesCallback> reapplyDrivenProperties;

        static void add_reapplyDrivenProperties(DrivenPropertiesCallback* value)
        {
            ostrel::AddHandler(reapplyDrivenProperties, value);
        }
        // Pass the same handler that was added; a handler left in place stays reachable through
        // this static field.
        static void remove_reapplyDrivenProperties(DrivenPropertiesCallback* value)
        {
            ostrel::RemoveHandler(reapplyDrivenProperties, value);
        }
        // Called by the engine.
        static void SendReapplyDrivenProperties(RectTransform* driven);

        Rect get_rect();
        Vector2 get_anchorMin();
        void set_anchorMin(Vector2 value);
        Vector2 get_anchorMax();
        void set_anchorMax(Vector2 value);
        Vector2 get_anchoredPosition();
        void set_anchoredPosition(Vector2 value);
        Vector2 get_sizeDelta();
        void set_sizeDelta(Vector2 value);
        Vector2 get_pivot();
        void set_pivot(Vector2 value);

        Vector3 get_anchoredPosition3D();
        void set_anchoredPosition3D(Vector3 value);
        // Changes both the size and the anchored position, so that the opposite corner stays where
        // it is.
        void set_lowerLeftOffset(Vector2 value);
        void set_upperRightOffset(Vector2 value);
        // Needs an array of at least four elements supplied by the caller; otherwise an error is
        // logged and nothing is written.
        void FillLocalCorners(ostrel::Array<Vector3>* fourCornersArray);
        void FillWorldCorners(ostrel::Array<Vector3>* fourCornersArray);
        void SetSizeAlongAxis(int32_t axis, float size);
        Vector2 GetParentSize();
    };
}
