// Declarations and bodies of the transform classes.
#include "Managed/LudexEngine.CoreModule/Transform.h"

#include "Managed/InternalCall.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"

using namespace ostrel;

namespace LudexEngine
{
    namespace
    {
// Gives transforms their position, rotation, scale, hierarchy and rectangle operations by
// forwarding them to native engine calls. The stubs in the anonymous namespace bind the native
// entry points; vectors, quaternions, matrices and rectangles cross by address, so reads go
// through ReadTransformValue and vector mappings through MapTransformVector. Members with
// arithmetic of their own are built from these getters and setters, so their steps are separate
// native reads and writes and their order matters. The tables at the end declare the types, their
// fields and their method signatures by name.
#define LUDEX_TRANSFORM_VEC_ICALLS(cell, name) \
    LUDEX_ICALL_STUB(s_TransformGet##cell, LudexEngine_Transform, get_##name##_Injected) \
    LUDEX_ICALL_STUB(s_TransformSet##cell, LudexEngine_Transform, set_##name##_Injected)
        // One use makes a pair of stubs: Position with position yields s_TransformGetPosition for
        // get_position_Injected and s_TransformSetPosition for set_position_Injected. The first
        // argument has to match the stub names used in the method bodies, the second the native
        // name.
        LUDEX_TRANSFORM_VEC_ICALLS(Position, position)
        LUDEX_TRANSFORM_VEC_ICALLS(LocalPosition, localPosition)
        LUDEX_TRANSFORM_VEC_ICALLS(Rotation, rotation)
        LUDEX_TRANSFORM_VEC_ICALLS(LocalRotation, localRotation)
        LUDEX_TRANSFORM_VEC_ICALLS(LocalScale, localScale)
#undef LUDEX_TRANSFORM_VEC_ICALLS
        LUDEX_ICALL_STUB(s_TransformGetLossyScale, LudexEngine_Transform, get_lossyScale_Injected)
        LUDEX_ICALL_STUB(s_TransformGetWorldToLocal, LudexEngine_Transform, get_worldToLocalMatrix_Injected)
        LUDEX_ICALL_STUB(s_TransformGetLocalToWorld, LudexEngine_Transform, get_localToWorldMatrix_Injected)
        LUDEX_ICALL_STUB(s_TransformDirection, LudexEngine_Transform, TransformDirection_Injected)
        LUDEX_ICALL_STUB(s_TransformInverseDirection, LudexEngine_Transform, InverseTransformDirection_Injected)
        LUDEX_ICALL_STUB(s_TransformPoint, LudexEngine_Transform, TransformPoint_Injected)
        LUDEX_ICALL_STUB(s_TransformInversePoint, LudexEngine_Transform, InverseTransformPoint_Injected)
        LUDEX_ICALL_STUB(s_TransformGetParent, LudexEngine_Transform, GetParent)
        LUDEX_ICALL_STUB(s_TransformSetParent, LudexEngine_Transform, SetParent)
        LUDEX_ICALL_STUB(s_TransformGetChildCount, LudexEngine_Transform, get_childCount)
        LUDEX_ICALL_STUB(s_TransformGetChild, LudexEngine_Transform, GetChild)
        LUDEX_ICALL_STUB(s_TransformSetAsFirstSibling, LudexEngine_Transform, SetAsFirstSibling)
        LUDEX_ICALL_STUB(s_TransformSetSiblingIndex, LudexEngine_Transform, SetSiblingIndex)
        LUDEX_ICALL_STUB(s_TransformIsChildOf, LudexEngine_Transform, IsChildOf)
        LUDEX_ICALL_STUB(s_TransformGetHasChanged, LudexEngine_Transform, get_hasChanged)
        LUDEX_ICALL_STUB(s_TransformSetHasChanged, LudexEngine_Transform, set_hasChanged)
        LUDEX_ICALL_STUB(s_TransformLookAt, LudexEngine_Transform, Internal_LookAt_Injected)
        LUDEX_ICALL_STUB(s_TransformRotateAroundInternal, LudexEngine_Transform, RotateAroundInternal_Injected)
        LUDEX_ICALL_STUB(s_TransformFindRelative, LudexEngine_Transform, FindRelativeTransformWithPath)

        LUDEX_ICALL_STUB(s_RectTransformGetRect, LudexEngine_RectTransform, get_rect_Injected)
#define LUDEX_RECT_VEC2_ICALLS(cell, name) \
    LUDEX_ICALL_STUB(s_RectTransformGet##cell, LudexEngine_RectTransform, get_##name##_Injected) \
    LUDEX_ICALL_STUB(s_RectTransformSet##cell, LudexEngine_RectTransform, set_##name##_Injected)
        LUDEX_RECT_VEC2_ICALLS(AnchorMin, anchorMin)
        LUDEX_RECT_VEC2_ICALLS(AnchorMax, anchorMax)
        LUDEX_RECT_VEC2_ICALLS(AnchoredPosition, anchoredPosition)
        LUDEX_RECT_VEC2_ICALLS(SizeDelta, sizeDelta)
        LUDEX_RECT_VEC2_ICALLS(Pivot, pivot)
#undef LUDEX_RECT_VEC2_ICALLS

        template<typename T, typename Cell, typename Self>
        T ReadTransformValue(Cell& cell, Self* self)
        {
            // Value-initialised, so the result starts from a defined state before the native side
            // fills it in.
            T value{};
            // The native getter returns its result through the pointer, which is why T must match
            // the type that the stub writes.
            cell(self, &value);
            return value;
        }
        // The counterpart of ReadTransformValue for calls that take a vector and produce another
        // one.
        template<typename Cell, typename Self>
        Vector3 MapTransformVector(Cell& cell, Self* self, Vector3 input)
        {
            Vector3 result{};
            // Input and output are separate locals, so the native side can write the result
            // without overwriting the input it is still reading.
            cell(self, &input, &result);
            return result;
        }
    }

    // ---- Transform ------------------------------------------------------------------------------

    Vector3 Transform::get_position()
    {
        // Nothing is cached on this object. Two reads within one method can differ if a write came
        // between them.
        return ReadTransformValue<Vector3>(s_TransformGetPosition, this);
    }
    void Transform::set_position(Vector3 value)
    {
        // The value parameter is this call's own copy, so the address handed over never points
        // into the caller's variable.
        s_TransformSetPosition(this, &value);
    }
    Vector3 Transform::get_localPosition()
    {
        return ReadTransformValue<Vector3>(s_TransformGetLocalPosition, this);
    }
    void Transform::set_localPosition(Vector3 value)
    {
        s_TransformSetLocalPosition(this, &value);
    }
    Quaternion Transform::get_rotation()
    {
        return ReadTransformValue<Quaternion>(s_TransformGetRotation, this);
    }
    void Transform::set_rotation(Quaternion value)
    {
        s_TransformSetRotation(this, &value);
    }
    Quaternion Transform::get_localRotation()
    {
        return ReadTransformValue<Quaternion>(s_TransformGetLocalRotation, this);
    }
    void Transform::set_localRotation(Quaternion value)
    {
        s_TransformSetLocalRotation(this, &value);
    }
    Vector3 Transform::get_localScale()
    {
        return ReadTransformValue<Vector3>(s_TransformGetLocalScale, this);
    }
    void Transform::set_localScale(Vector3 value)
    {
        s_TransformSetLocalScale(this, &value);
    }
    // Has a getter stub but no setter stub; scale is written through set_localScale.
    Vector3 Transform::get_lossyScale()
    {
        return ReadTransformValue<Vector3>(s_TransformGetLossyScale, this);
    }
    Matrix4x4 Transform::get_worldToLocalMatrix()
    {
        return ReadTransformValue<Matrix4x4>(s_TransformGetWorldToLocal, this);
    }
    // FillWorldCorners takes this matrix once and applies it to four points, instead of making a
    // native call for each corner.
    Matrix4x4 Transform::get_localToWorldMatrix()
    {
        return ReadTransformValue<Matrix4x4>(s_TransformGetLocalToWorld, this);
    }

    // MoveBy relies on this to turn a translation given in the transform's own axes into one it
    // can add to the world position.
    Vector3 Transform::TransformDirection(Vector3 direction)
    {
        return MapTransformVector(s_TransformDirection, this, direction);
    }
    Vector3 Transform::InverseTransformDirection(Vector3 direction)
    {
        return MapTransformVector(s_TransformInverseDirection, this, direction);
    }
    Vector3 Transform::TransformPoint(Vector3 position)
    {
        return MapTransformVector(s_TransformPoint, this, position);
    }
    Vector3 Transform::InverseTransformPoint(Vector3 position)
    {
        return MapTransformVector(s_TransformInversePoint, this, position);
    }

    // Differs from set_parentInternal only by the warning; both end in SetParent with
    // worldPositionStays set to true.
    void Transform::set_parent(Transform* value)
    {
        // The test is on the object's runtime type, so it also catches a RectTransform reached
        // through a Transform pointer. It only warns; the parent is still set afterwards.
        if (ostrel::As<RectTransform>(this) != nullptr)
            Debug::LogWarning(
                NewString(
                    "Parent of RectTransform is being set with parent property. Consider using "
                    "the SetParent method instead, with the worldPositionStays argument set to "
                    "false. This will retain local orientation and scale rather than world "
                    "orientation and scale, which can prevent common UI scaling issues."),
                this);
        SetParent(value, true);
    }
    Transform* Transform::GetParent()
    {
        return s_TransformGetParent(this);
    }
    // The other ways of setting a parent (the property, the internal property and the one-argument
    // overload) all end here, and they pass true for worldPositionStays.
    void Transform::SetParent(Transform* parent, bool worldPositionStays)
    {
        // The flag crosses the native boundary as an integer, 1 or 0.
        s_TransformSetParent(this, parent, worldPositionStays ? 1 : 0);
    }
    int32_t Transform::get_childCount()
    {
        return s_TransformGetChildCount(this);
    }
    Transform* Transform::GetChild(int32_t index)
    {
        return s_TransformGetChild(this, index);
    }
    void Transform::SetAsFirstSibling()
    {
        s_TransformSetAsFirstSibling(this);
    }
    void Transform::SetSiblingIndex(int32_t index)
    {
        s_TransformSetSiblingIndex(this, index);
    }
    bool Transform::IsChildOf(Transform* parent)
    {
        return s_TransformIsChildOf(this, parent);
    }
    bool Transform::get_hasChanged()
    {
        return s_TransformGetHasChanged(this);
    }
    void Transform::set_hasChanged(bool value)
    {
        s_TransformSetHasChanged(this, value ? 1 : 0);
    }
    // Both vectors are passed by the address of local copies. The one-argument overload comes
    // through here with (0, 1, 0) as worldUp.
    void Transform::LookAt(Vector3 worldPosition, Vector3 worldUp)
    {
        s_TransformLookAt(this, &worldPosition, &worldUp);
    }

    // Adds the translation to the world position. In Space::Self the translation is first mapped
    // through TransformDirection; in Space::World it is added unchanged.
    void Transform::MoveBy(Vector3 translation, Space relativeTo)
    {
        const Vector3 start = get_position();
        // Tests for anything other than World, so every other value of the enum is treated like
        // Self. RotateBy tests the other way round and treats every value except Self as World.
        if (relativeTo != Space::World)
            translation = TransformDirection(translation);
        set_position(start + translation);
    }

    // Builds one quaternion from the Euler angles and applies it on the side that fits the space:
    // on the right of the local rotation for Self, in front of the world rotation for World.
    void Transform::RotateBy(Vector3 eulers, Space relativeTo)
    {
        const Quaternion turn = Quaternion::Euler(eulers.x, eulers.y, eulers.z);
        if (relativeTo == Space::Self)
        {
            // Multiplying on the right applies the turn in the transform's own axes. Swapping the
            // operands would turn it about the parent's axes instead.
            set_localRotation(get_localRotation() * turn);
            return;
        }
        const Quaternion first = get_rotation();
        const Quaternion inverse = Quaternion::Inverse(get_rotation());
        // With unit quaternions, first and inverse cancel, so the product equals turn * rotation:
        // the turn is applied about the world axes. The rotation is written only after all the
        // reads, so they all see the old value.
        set_rotation(first * (inverse * turn * get_rotation()));
    }

    // Moves the transform along a circle around point and then turns it by the same angle, so that
    // it keeps its orientation relative to the point. The angle is in degrees.
    void Transform::RotateAround(Vector3 point, Vector3 axis, float angle)
    {
        const Vector3 world = get_position();
        const Quaternion turn = Quaternion::AngleAxis(angle, axis);
        // Rotates the offset from the point, not the position itself. For position (2, 0, 0),
        // point (1, 0, 0), axis (0, 1, 0) and 180 degrees, the offset (1, 0, 0) becomes (-1, 0, 0)
        // and the new position is (0, 0, 0).
        set_position(point + turn * (world - point));
        // The factor is pi / 180, because the internal call is given radians while AngleAxis above
        // takes degrees: 180 becomes about 3.14159. Passing the angle unconverted would make the
        // two halves disagree.
        RotateAroundInternal(axis, angle * 0.017453292f);
    }
    void Transform::RotateAroundInternal(Vector3 axis, float angle)
    {
        s_TransformRotateAroundInternal(this, &axis, angle);
    }

    // Looks up a transform by path, starting from this one. A null path raises an argument-null
    // exception that names the parameter n, before any native call is made.
    Transform* Transform::Find(System::String* n)
    {
        if (n == nullptr)
            Throw(ostrel_api_new_argument_null("n"));
        return FindRelativeTransformWithPath(this, n, false);
    }
    Transform* Transform::FindRelativeTransformWithPath(Transform* transform, System::String* path, bool isActiveOnly)
    {
        return s_TransformFindRelative(transform, path, isActiveOnly ? 1 : 0);
    }

    // Lets the children be walked with a managed foreach. Each call allocates a new enumerator, so
    // nested or parallel walks do not share an index.
    System::Collections::IEnumerator* Transform::GetEnumerator()
    {
        auto* enumerator = static_cast<Enumerator*>(ostrel_api_new_object(ostrel::DeclaredClassOf<Enumerator>()));
        // Allocation alone does not set up the walk: _ctor stores the transform and puts the index
        // at -1, which MoveNext depends on.
        enumerator->_ctor(this);
        // In C++ the struct derives only from System::Object; the interface is declared in the
        // class table below, so the pointer is reinterpreted rather than converted through a base
        // class.
        return reinterpret_cast<System::Collections::IEnumerator*>(enumerator);
    }

    bool Transform::Enumerator::MoveNext()
    {
        const int32_t count = outer->get_childCount();
        // Increments before comparing, so the first call lands on child 0. With three children the
        // index goes 0, 1, 2 with true, then 3 < 3 ends the walk. The fresh count lets the loop
        // follow children added or removed during the walk.
        return ++currentIndex < count;
    }
    // Meaningful only after a MoveNext that returned true, since the index is -1 before the first
    // step and equals the count after the last one.
    System::Object* Transform::Enumerator::get_Current()
    {
        return outer->GetChild(currentIndex);
    }

    // ---- RectTransform --------------------------------------------------------------------------

    void RectTransform::SendReapplyDrivenProperties(RectTransform* driven)
    {
        // The handler is null while nothing is subscribed. It is read once into a local, so the
        // delegate that was tested is the one invoked.
        if (DrivenPropertiesCallback* handler = reapplyDrivenProperties.Get())
            handler->Invoke(driven);
    }

    Rect RectTransform::get_rect()
    {
        return ReadTransformValue<Rect>(s_RectTransformGetRect, this);
    }
    Vector2 RectTransform::get_anchorMin()
    {
        return ReadTransformValue<Vector2>(s_RectTransformGetAnchorMin, this);
    }
    void RectTransform::set_anchorMin(Vector2 value)
    {
        s_RectTransformSetAnchorMin(this, &value);
    }
    Vector2 RectTransform::get_anchorMax()
    {
        return ReadTransformValue<Vector2>(s_RectTransformGetAnchorMax, this);
    }
    void RectTransform::set_anchorMax(Vector2 value)
    {
        s_RectTransformSetAnchorMax(this, &value);
    }
    Vector2 RectTransform::get_anchoredPosition()
    {
        return ReadTransformValue<Vector2>(s_RectTransformGetAnchoredPosition, this);
    }
    void RectTransform::set_anchoredPosition(Vector2 value)
    {
        s_RectTransformSetAnchoredPosition(this, &value);
    }
    Vector2 RectTransform::get_sizeDelta()
    {
        return ReadTransformValue<Vector2>(s_RectTransformGetSizeDelta, this);
    }
    void RectTransform::set_sizeDelta(Vector2 value)
    {
        s_RectTransformSetSizeDelta(this, &value);
    }
    Vector2 RectTransform::get_pivot()
    {
        return ReadTransformValue<Vector2>(s_RectTransformGetPivot, this);
    }
    void RectTransform::set_pivot(Vector2 value)
    {
        s_RectTransformSetPivot(this, &value);
    }

    // Joins two sources: x and y from the anchored position, z from the local position.
    Vector3 RectTransform::get_anchoredPosition3D()
    {
        const Vector2 anchored = get_anchoredPosition();
        return Vector3{anchored.x, anchored.y, get_localPosition().z};
    }
    void RectTransform::set_anchoredPosition3D(Vector3 value)
    {
        set_anchoredPosition(Vector2{value.x, value.y});
        // Read only after the anchored position is set. Reading it earlier and writing it back
        // below would restore the x and y from before that change.
        Vector3 local = get_localPosition();
        local.z = value.z;
        set_localPosition(local);
    }

    // Moves the lower left corner, measured from the anchors, and keeps the upper right one in
    // place. With anchored position 0, size 100 and pivot 0.5 on an axis, the corner is at -50;
    // setting -30 gives offset 20, size 80 and position 10, so the edges are at -30 and 50.
    void RectTransform::set_lowerLeftOffset(Vector2 value)
    {
        const Vector2 current = get_anchoredPosition() - get_sizeDelta() * get_pivot();
        const Vector2 offset = value - current;
        set_sizeDelta(get_sizeDelta() - offset);
        // The position moves by the share of the offset on the far side of the pivot: all of it
        // for pivot 0, none for pivot 1. This is what holds the opposite corner still while the
        // size changes.
        set_anchoredPosition(get_anchoredPosition() + offset * (Vector2{1.0f, 1.0f} - get_pivot()));
    }
    // The mirror of set_lowerLeftOffset: the lower left corner stays. From position 0, size 100
    // and pivot 0.5, setting 70 gives offset 20, size 120 and position 10, so the edges are at -50
    // and 70.
    void RectTransform::set_upperRightOffset(Vector2 value)
    {
        const Vector2 current = get_anchoredPosition() + get_sizeDelta() * (Vector2{1.0f, 1.0f} - get_pivot());
        const Vector2 offset = value - current;
        set_sizeDelta(get_sizeDelta() + offset);
        set_anchoredPosition(get_anchoredPosition() + offset * get_pivot());
    }

    void RectTransform::FillLocalCorners(ostrel::Array<Vector3>* fourCornersArray)
    {
        // The null test must come first, as the length is read from the array. Nothing is written
        // on failure, and elements beyond the fourth are never touched.
        if (fourCornersArray == nullptr || fourCornersArray->Length() < 4)
        {
            Debug::LogError(
                NewString("Calling GetLocalCorners with an array that is null or has less than 4 elements."));
            return;
        }
        // The corners run lower left, upper left, upper right, lower right, with z at 0. A
        // rectangle at (-50, -50) sized 100 by 100 gives (-50, -50), (-50, 50), (50, 50), (50,
        // -50).
        const Rect r = get_rect();
        (*fourCornersArray)[0] = Vector3{r.x, r.y, 0.0f};
        (*fourCornersArray)[1] = Vector3{r.x, r.y + r.height, 0.0f};
        (*fourCornersArray)[2] = Vector3{r.x + r.width, r.y + r.height, 0.0f};
        (*fourCornersArray)[3] = Vector3{r.x + r.width, r.y, 0.0f};
    }
    void RectTransform::FillWorldCorners(ostrel::Array<Vector3>* fourCornersArray)
    {
        // Repeats the check made in FillLocalCorners so that the logged message names the world
        // variant, and so that the loop below is not reached with an array that is too short.
        if (fourCornersArray == nullptr || fourCornersArray->Length() < 4)
        {
            Debug::LogError(
                NewString("Calling GetWorldCorners with an array that is null or has less than 4 elements."));
            return;
        }
        // The caller's array first holds the local corners and is then converted in place, so no
        // temporary array is needed and the corner order carries over.
        FillLocalCorners(fourCornersArray);
        Transform* transform = get_transform();
        if (transform == nullptr)
            ostrel_aot_throw_null_reference();
        const Matrix4x4 m = transform->get_localToWorldMatrix();
        for (int32_t i = 0; i < 4; ++i)
            (*fourCornersArray)[i] = m.MultiplyPoint((*fourCornersArray)[i]);
    }

    // Gives the size that anchors are measured against. Without a usable rectangle parent it is
    // (0, 0), which makes the anchor term in SetSizeAlongAxis vanish.
    Vector2 RectTransform::GetParentSize()
    {
        Transform* parent = get_parent();
        // Comparing the exact class is enough because RectTransform is declared sealed. The null
        // test comes first, since klass is read through the pointer, and the cast below relies on
        // the class test.
        if (parent != nullptr && parent->klass == ostrel::ClassOf<RectTransform>() && Object::op_Implicit(parent))
        {
            const Rect r = static_cast<RectTransform*>(parent)->get_rect();
            return Vector2{r.width, r.height};
        }
        return Vector2{0.0f, 0.0f};
    }
    // Sets the actual size on one axis, 0 for x and 1 for y, by solving for the size delta. Any
    // other axis raises an index exception before the native size is written.
    void RectTransform::SetSizeAlongAxis(int32_t axis, float size)
    {
        Vector2 s = get_sizeDelta();
        const Vector2 parentSize = GetParentSize();
        // The anchors already contribute their share of the parent. For size 500, a parent 800
        // wide and anchors at 0.25 and 0.75, that share is 800 * 0.5 = 400, so the delta becomes
        // 100.
        s.set_Item(axis,
            size - parentSize.get_Item(axis) * (get_anchorMax().get_Item(axis) - get_anchorMin().get_Item(axis)));
        set_sizeDelta(s);
    }
}

// clang-format off
OSTREL_ENUM(LudexEngine::Space)
{
    OSTREL_ENUM_VALUES(World, Self)
}

// The field and method names listed here must follow the struct in the header; the interface
// appears only here, not among the C++ base classes.
OSTREL_CLASS(LudexEngine::Transform::Enumerator, System::Object, Sealed)
{
    OSTREL_IMPLEMENTS(System::Collections::IEnumerator)
    OSTREL_FIELDS(outer, currentIndex)
    OSTREL_CTOR(void(LudexEngine::Transform*))
    OSTREL_METHODS(MoveNext, get_Current, Reset)
}

OSTREL_CLASS(LudexEngine::Transform, LudexEngine::Component)
{
    // GetEnumerator is the method that serves this interface. Overloaded names are listed one by
    // one with their signatures, since the name alone would not say which body is meant.
    OSTREL_IMPLEMENTS(System::Collections::IEnumerable)
    OSTREL_CTOR()
    OSTREL_METHODS(get_position, set_position, get_localPosition, set_localPosition, get_rotation, set_rotation,
        get_localRotation, set_localRotation, get_localScale, set_localScale, get_lossyScale, get_worldToLocalMatrix,
        get_localToWorldMatrix, get_eulerDegrees, set_eulerDegrees, get_localEulerDegrees, set_localEulerDegrees,
        get_right, get_up, set_up, get_forward, TransformDirection, InverseTransformDirection)
    OSTREL_OVERLOAD(TransformPoint, LudexEngine::Vector3(LudexEngine::Vector3))
    OSTREL_OVERLOAD(TransformPoint, LudexEngine::Vector3(float, float, float))
    OSTREL_METHODS(InverseTransformPoint, get_parent, set_parent, GetParent)
    OSTREL_METHODS(get_parentInternal, set_parentInternal)
    OSTREL_OVERLOAD(SetParent, void(LudexEngine::Transform*))
    OSTREL_OVERLOAD(SetParent, void(LudexEngine::Transform*, bool))
    OSTREL_METHODS(get_childCount, GetChild, SetAsFirstSibling, SetSiblingIndex, IsChildOf, get_hasChanged,
        set_hasChanged)
    OSTREL_OVERLOAD(LookAt, void(LudexEngine::Vector3, LudexEngine::Vector3))
    OSTREL_OVERLOAD(LookAt, void(LudexEngine::Vector3))
    OSTREL_OVERLOAD(MoveBy, void(LudexEngine::Vector3, LudexEngine::Space))
    OSTREL_OVERLOAD(MoveBy, void(LudexEngine::Vector3))
    OSTREL_OVERLOAD(RotateBy, void(LudexEngine::Vector3, LudexEngine::Space))
    OSTREL_OVERLOAD(RotateBy, void(LudexEngine::Vector3))
    OSTREL_METHOD(RotateAround)
    OSTREL_METHOD(RotateAroundInternal, Internal)
    OSTREL_METHODS(Find, FindRelativeTransformWithPath, GetEnumerator)
}

OSTREL_CLASS(LudexEngine::RectTransform::DrivenPropertiesCallback, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(LudexEngine::RectTransform, LudexEngine::Transform, Sealed)
{
    // The delegate field is private; subscribers go through the add and remove methods listed next
    // to it.
    OSTREL_FIELD(reapplyDrivenProperties, Private)
    OSTREL_METHODS(add_reapplyDrivenProperties, remove_reapplyDrivenProperties, SendReapplyDrivenProperties, get_rect,
        get_anchorMin, set_anchorMin, get_anchorMax, set_anchorMax, get_anchoredPosition, set_anchoredPosition,
        get_sizeDelta, set_sizeDelta, get_pivot, set_pivot, get_anchoredPosition3D, set_anchoredPosition3D,
        set_lowerLeftOffset, set_upperRightOffset, FillLocalCorners, FillWorldCorners, SetSizeAlongAxis, GetParentSize)
}
