// Declarations and bodies of the rectangle, bounds, plane and ray value types and their companions.
#include "Managed/LudexEngine.CoreModule/Rect.h"

#include "Managed/LudexEngine.CoreModule/Transform.h"

namespace LudexEngine
{
    // Checks the handle before storing it, so a zero handle raises ArgumentException and m_Ptr is
    // left unset. An object whose constructor returned normally therefore holds a non-null
    // pointer.
    void BootConfigData::_ctor(System::IntPtr nativeHandle)
    {
        if (nativeHandle.value == nullptr)
            ostrel::ThrowNew("System", "ArgumentException", "A boot configuration needs its native handle.");
        m_Ptr = nativeHandle;
    }

    // Builds the object through the constructor above, so a zero handle ends in its
    // ArgumentException, not in a null result.
    BootConfigData* BootConfigData::WrapBootConfigData(System::IntPtr nativeHandle)
    {
        return ostrel::New<BootConfigData>(nativeHandle);
    }

    // Comparison for boxed values: null or an object of another class gives false, and the rest is
    // left to the typed Equals.
    bool Rect::EqualsImpl(System::Object* other) const
    {
        // The exact class test must come before Unbox, which reads the object's contents as a
        // Rect.
        if (other == nullptr || other->klass != ostrel::ClassOf<Rect>())
            return false;
        return Equals(ostrel::Unbox<Rect>(other));
    }

    // F2 rounds to two decimals, so unequal rectangles can print alike: widths 0.001 and 0.002
    // both show as 0.00.
    System::String* Rect::ToStringImpl() const
    {
        return ValueText::Format("(x:{0:F2}, y:{1:F2}, width:{2:F2}, height:{3:F2})", x, y, width, height);
    }

    bool Bounds::EqualsImpl(System::Object* other) const
    {
        if (other == nullptr || other->klass != ostrel::ClassOf<Bounds>())
            return false;
        return Equals(ostrel::Unbox<Bounds>(other));
    }
    // Prints the stored half size, not the full one: a box built with size (2, 2, 2) shows extents
    // of 1 on each axis.
    System::String* Bounds::ToStringImpl() const
    {
        return ValueText::Format("Center: {0}, Extents: {1}", center, extents);
    }

    // The direction shown is the normalised one, so a ray built with (0, 0, 5) prints (0, 0, 1).
    System::String* Ray::ToStringImpl() const
    {
        return ValueText::Format("Origin: {0}, Dir: {1}", origin, direction);
    }

    // Passes the normal's components one by one, so that F2 applies to each of them as well as to
    // the distance.
    System::String* Plane::ToStringImpl() const
    {
        return ValueText::Format("(normal:({0:F2}, {1:F2}, {2:F2}), distance:{3:F2})", normal.x, normal.y, normal.z,
            distance);
    }
}

// clang-format off
OSTREL_STRUCT(LudexEngine::Rect, Serializable)
{
    // Private describes the fields in the registered metadata only; in C++ they are public struct
    // members.
    OSTREL_FIELD(x, Private)
    OSTREL_FIELD(y, Private)
    OSTREL_FIELD(width, Private)
    OSTREL_FIELD(height, Private)
    OSTREL_CTOR(void(float, float, float, float))
    OSTREL_CTOR(void(LudexEngine::Vector2, LudexEngine::Vector2))
    OSTREL_METHODS(get_zero, get_x, set_x, get_y, set_y, get_width, set_width, get_height, set_height, get_xMin,
        get_yMin, get_xMax, get_yMax, set_xMin, set_yMin, set_xMax, set_yMax, get_position, get_min, get_max, get_size,
        get_center)
    OSTREL_CONST_OVERLOAD(Contains, bool(LudexEngine::Vector2))
    OSTREL_CONST_OVERLOAD(Contains, bool(LudexEngine::Vector3))
    OSTREL_CONST_OVERLOAD(Overlaps, bool(LudexEngine::Rect))
    OSTREL_CONST_OVERLOAD(Overlaps, bool(LudexEngine::Rect, bool))
    OSTREL_METHOD(OrderMinMax, Private)
    OSTREL_METHODS(op_Equality, op_Inequality)
    OSTREL_OVERRIDES(GetHashCode, Equals, ToString)
    OSTREL_CONST_OVERLOAD(Equals, bool(const LudexEngine::Rect&))
}

// The sole constructor needs no signature here, whereas Encapsulate and Equals are overloaded and
// name theirs to pick one body each.
OSTREL_STRUCT(LudexEngine::Bounds, Serializable)
{
    OSTREL_FIELD(center, Private)
    OSTREL_FIELD(extents, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(get_center, set_center, get_extents, set_extents, get_size, set_size, get_min, get_max, SetMinMax,
        set_min, set_max)
    OSTREL_OVERLOAD(Encapsulate, void(LudexEngine::Vector3))
    OSTREL_OVERLOAD(Encapsulate, void(LudexEngine::Bounds))
    OSTREL_METHODS(op_Equality, op_Inequality)
    OSTREL_OVERRIDES(GetHashCode, Equals, ToString)
    OSTREL_CONST_OVERLOAD(Equals, bool(const LudexEngine::Bounds&))
}

// Unlike Rect and Bounds, this type is not flagged Serializable, and it registers no equality or
// hash of its own.
OSTREL_STRUCT(LudexEngine::Ray)
{
    OSTREL_FIELD(origin, Private)
    OSTREL_FIELD(direction, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(get_origin, get_direction, GetPoint)
    OSTREL_OVERRIDE(ToString)
}

// Three constructors share the name _ctor, so each entry spells out its parameter types; a changed
// parameter list in the header must be changed here too.
OSTREL_STRUCT(LudexEngine::Plane)
{
    OSTREL_FIELD(normal, Private)
    OSTREL_FIELD(distance, Private)
    OSTREL_CTOR(void(LudexEngine::Vector3, LudexEngine::Vector3))
    OSTREL_CTOR(void(LudexEngine::Vector3, float))
    OSTREL_CTOR(void(LudexEngine::Vector3, LudexEngine::Vector3, LudexEngine::Vector3))
    OSTREL_METHODS(get_normal, get_distance, Raycast)
    OSTREL_OVERRIDE(ToString)
}

OSTREL_STRUCT(LudexEngine::IntSpan)
{
    OSTREL_FIELDS(start, length)
    OSTREL_CTOR()
    OSTREL_METHOD(get_end)
}

OSTREL_STRUCT(LudexEngine::DrivenTransformTracker)
{
    OSTREL_FIELD(m_Unused, Private)
    OSTREL_METHODS(Add, Clear)
}

OSTREL_CLASS(LudexEngine::FloatRangeAttribute, System::Attribute, Sealed)
{
    OSTREL_FIELDS(min, max)
    OSTREL_CTOR()
}

// Registered as a class, not a struct: instances are objects reached through a pointer, as
// WrapBootConfigData returns them.
OSTREL_CLASS(LudexEngine::BootConfigData, System::Object, Sealed)
{
    OSTREL_FIELD(m_Ptr, Private)
    OSTREL_CTOR(void(System::IntPtr))
    OSTREL_METHOD(WrapBootConfigData, Private)
}
