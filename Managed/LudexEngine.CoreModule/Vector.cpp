// Declarations and bodies of the float vectors.
#include "Managed/LudexEngine.CoreModule/Vector.h"

#include <cmath>

#include "Managed/InternalCall.h"
#include "Managed/LudexEngine.CoreModule/Application.h"

namespace LudexEngine
{
    namespace
    {
        // Implements the float vectors: component access, normalising, angles, length limits,
        // smoothing, boxed equality and text. Constants such as one and up live in static fields
        // that each type's _cctor fills, and the accessors here call ClassInit before reading
        // them. Angles of two and three dimensions share VectorAngleDegrees, and the EqualsImpl
        // methods share IsBoxedValueOf. Spherical interpolation is the one operation handed to a
        // native call. The tables at the end declare fields, operators and overloads by name.
        LUDEX_ICALL_STUB(s_Vector3SlerpInjected, LudexEngine_Vector3, Slerp_Injected)

        [[noreturn]] void RaiseVectorIndexOutOfRange(const char* message)
        {
            ostrel::ThrowNew("System", "IndexOutOfRangeException", message);
        }

        // Unsigned angle in degrees from the dot product and the two squared lengths.
        float VectorAngleDegrees(float dot, float sqrMagnitudeFrom, float sqrMagnitudeTo)
        {
            // One square root of the product gives the product of both lengths.
            const float d = Mathf::Sqrt(sqrMagnitudeFrom * sqrMagnitudeTo);
            // A zero or nearly zero vector has no direction, so the angle is reported as 0 instead
            // of dividing by almost nothing.
            if (d < 1e-15f)
                return 0.0f;
            // Rounding can push the quotient slightly past 1 for parallel vectors, and acos would
            // then return NaN. For (1, 0) and (0, 2) the dot product is 0 and d is 2, so c is 0
            // and the angle is 90 degrees.
            const float c = Mathf::Clamp(dot / d, -1.0f, 1.0f);
            return float(std::acos(double(c))) * Mathf::kRad2Deg;
        }

        // Unboxes into value only if the object is exactly of type V. On null or another type it
        // returns false and leaves value unwritten.
        template<typename V>
        bool IsBoxedValueOf(System::Object* object, V& value)
        {
            if (object == nullptr || object->klass != ostrel::ClassOf<V>())
                return false;
            value = ostrel::Unbox<V>(object);
            return true;
        }
    }

    // ---- Vector2 -----------------------------------------------------------------------------------

    void Vector2::_cctor()
    {
        zeroVector = Vector2{0.0f, 0.0f};
        oneVector = Vector2{1.0f, 1.0f};
        upVector = Vector2{0.0f, 1.0f};
        downVector = Vector2{0.0f, -1.0f};
        leftVector = Vector2{-1.0f, 0.0f};
        rightVector = Vector2{1.0f, 0.0f};
        // INFINITY is a float constant from cmath, so these compare greater or less than every
        // finite component.
        positiveInfinityVector = Vector2{INFINITY, INFINITY};
        negativeInfinityVector = Vector2{-INFINITY, -INFINITY};
    }

    // Maps 0 to x and 1 to y. Other indices raise IndexOutOfRangeException; the helper is marked
    // noreturn, so no return is needed after the switch.
    float Vector2::get_Item(int32_t index) const
    {
        switch (index)
        {
            case 0: return x;
            case 1: return y;
            default: RaiseVectorIndexOutOfRange("Invalid Vector2 index!");
        }
    }
    // An invalid index raises the exception before anything is assigned, so the vector stays as it
    // was. RectTransform::SetSizeAlongAxis uses this with its axis number.
    void Vector2::set_Item(int32_t index, float value)
    {
        switch (index)
        {
            case 0: x = value; break;
            case 1: y = value; break;
            default: RaiseVectorIndexOutOfRange("Invalid Vector2 index!");
        }
    }

    // Works in place. (3, 4) has length 5 and becomes (0.6, 0.8).
    void Vector2::Normalize()
    {
        const float m = get_magnitude();
        // Too short a vector becomes zero instead of being divided by a tiny length. A NaN length
        // also fails this comparison and gives zero.
        if (m > kVectorNormalizeThreshold)
            *this = op_Division(*this, m);
        else
            *this = get_zero();
    }

    // Unsigned, so swapping from and to gives the same result, between 0 and 180 degrees.
    float Vector2::Angle(Vector2 from, Vector2 to)
    {
        return VectorAngleDegrees(Dot(from, to), from.get_sqrMagnitude(), to.get_sqrMagnitude());
    }

    // Shortens the vector to maxLength but keeps its direction; a vector already within the limit
    // is returned unchanged.
    Vector2 Vector2::ClampMagnitude(Vector2 vector, float maxLength)
    {
        const float s = vector.get_sqrMagnitude();
        // Comparing squares avoids the square root when nothing has to be cut.
        if (s > maxLength * maxLength)
        {
            const float m = Mathf::Sqrt(s);
            // Dividing first gives a unit vector, which is then scaled. (3, 4) with limit 2 has
            // length 5 and becomes (1.2, 1.6).
            return Vector2{(vector.x / m) * maxLength, (vector.y / m) * maxLength};
        }
        return vector;
    }

    Vector2 Vector2::get_one()
    {
        // Makes sure _cctor has run, since the static field gets its value there and not in its
        // declaration.
        ostrel::ClassInit<Vector2>();
        return oneVector;
    }
    Vector2 Vector2::get_up()
    {
        ostrel::ClassInit<Vector2>();
        return upVector;
    }
    Vector2 Vector2::get_down()
    {
        ostrel::ClassInit<Vector2>();
        return downVector;
    }
    Vector2 Vector2::get_right()
    {
        ostrel::ClassInit<Vector2>();
        return rightVector;
    }

    bool Vector2::EqualsImpl(System::Object* other) const
    {
        Vector2 value;
        // The && matters: value is filled only when the type test succeeds, so Equals never sees
        // it unset. A boxed Vector3 is therefore never equal to a Vector2.
        return IsBoxedValueOf(other, value) && Equals(value);
    }
    System::String* Vector2::ToStringImpl() const
    {
        // F2 prints two decimals, so vectors that differ by less can give the same text. Do not
        // use the text to compare values.
        return ValueText::Format("({0:F2}, {1:F2})", x, y);
    }

    // ---- Vector3 -----------------------------------------------------------------------------------

    void Vector3::_cctor()
    {
        zeroVector = Vector3{0.0f, 0.0f, 0.0f};
        oneVector = Vector3{1.0f, 1.0f, 1.0f};
        upVector = Vector3{0.0f, 1.0f, 0.0f};
        downVector = Vector3{0.0f, -1.0f, 0.0f};
        leftVector = Vector3{-1.0f, 0.0f, 0.0f};
        rightVector = Vector3{1.0f, 0.0f, 0.0f};
        // Forward is positive z, and right and up are positive x and y. Transform's axis getters
        // rotate these constants.
        forwardVector = Vector3{0.0f, 0.0f, 1.0f};
        backVector = Vector3{0.0f, 0.0f, -1.0f};
        positiveInfinityVector = Vector3{INFINITY, INFINITY, INFINITY};
        negativeInfinityVector = Vector3{-INFINITY, -INFINITY, -INFINITY};
    }

    // Maps 0, 1 and 2 to x, y and z; anything else raises IndexOutOfRangeException.
    float Vector3::get_Item(int32_t index) const
    {
        switch (index)
        {
            case 0: return x;
            case 1: return y;
            case 2: return z;
            default: RaiseVectorIndexOutOfRange("Invalid Vector3 index!");
        }
    }
    void Vector3::set_Item(int32_t index, float value)
    {
        switch (index)
        {
            case 0: x = value; break;
            case 1: y = value; break;
            case 2: z = value; break;
            default: RaiseVectorIndexOutOfRange("Invalid Vector3 index!");
        }
    }

    Vector3 Vector3::Slerp(Vector3 a, Vector3 b, float t)
    {
        Vector3 ret;
        // The parameters a and b are local copies, so the references bind to them and not to the
        // caller's vectors. ret has no value until this call fills it.
        Slerp_Injected(a, b, t, ostrel::Out<Vector3>{&ret});
        return ret;
    }
    // Turns the references and the Out wrapper into the plain pointers that the native stub takes.
    void Vector3::Slerp_Injected(Vector3& a, Vector3& b, float t, ostrel::Out<Vector3> ret)
    {
        s_Vector3SlerpInjected(&a, &b, t, ret.address);
    }

    // Moves current towards target like a critically damped spring and returns the new position.
    // currentVelocity is both input and output: the caller must keep it between calls, or the
    // motion loses its momentum at each step.
    Vector3 Vector3::SmoothDamp(Vector3 current, Vector3 target, Vector3& currentVelocity, float smoothTime,
        float maxSpeed, float deltaTime)
    {
        // The lower bound keeps the division on the next line finite for a zero or negative
        // smoothTime.
        smoothTime = Mathf::Max(0.0001f, smoothTime);
        const float omega = 2.0f / smoothTime;
        const float x = omega * deltaTime;
        // A cheap approximation of exp(-x). For x = 1 it gives 1 / (1 + 1 + 0.48 + 0.235) = 1 /
        // 2.715, about 0.368, which is also exp(-1) to three digits.
        const float k = 1.0f / (((x + 1.0f) + x * (x * 0.48f)) + x * (x * (x * 0.235f)));
        // The real target is saved here because target is overwritten below once the distance has
        // been limited.
        const Vector3 goal = target;
        Vector3 change = current - target;
        // Limits the speed by limiting the distance the spring may act on. With an infinite
        // maxSpeed this is infinite too, so the comparison below is never true.
        const float maxChange = maxSpeed * smoothTime;
        const float sqrChange = change.get_sqrMagnitude();
        if (sqrChange > maxChange * maxChange)
            change = (change / Mathf::Sqrt(sqrChange)) * maxChange;
        // Moves the target to the limited distance. If nothing was cut, this gives the original
        // target again, apart from rounding.
        target = current - change;
        // Must be computed from the old velocity, before the next line replaces it; both the new
        // velocity and the output use this value.
        const Vector3 temp = (currentVelocity + omega * change) * deltaTime;
        currentVelocity = (currentVelocity - omega * temp) * k;
        // From 0 to 10 with zero velocity, smoothTime 1 and deltaTime 0.5, omega is 2, x is 1, and
        // change and temp are both -10. The output is 10 - 20 * 0.368, about 2.63, and the
        // velocity about 7.37.
        Vector3 output = target + (change + temp) * k;
        // Positive when the output lies beyond the goal as seen from current: from 0 to 10, an
        // output of 11 gives 10 * 1 > 0. The result then snaps to the goal, which prevents
        // overshooting.
        if (Dot(goal - current, output - goal) > 0.0f)
        {
            output = goal;
            // output equals goal by now, so the difference is zero and the velocity is cleared for
            // a nonzero deltaTime.
            currentVelocity = (output - goal) / deltaTime;
        }
        return output;
    }
    Vector3 Vector3::SmoothDamp(Vector3 current, Vector3 target, Vector3& currentVelocity, float smoothTime)
    {
        // No speed limit, and the step length is the engine's frame time. Call it once per frame,
        // or use the longer overload with an explicit deltaTime.
        return SmoothDamp(current, target, currentVelocity, smoothTime, INFINITY, Time::get_deltaTime());
    }

    float Vector3::Angle(Vector3 from, Vector3 to)
    {
        return VectorAngleDegrees(Dot(from, to), from.get_sqrMagnitude(), to.get_sqrMagnitude());
    }

    // Same method as for Vector2, with z scaled by the same factor so that the direction is kept.
    Vector3 Vector3::ClampMagnitude(Vector3 vector, float maxLength)
    {
        const float s = vector.get_sqrMagnitude();
        if (s > maxLength * maxLength)
        {
            const float m = Mathf::Sqrt(s);
            return Vector3{(vector.x / m) * maxLength, (vector.y / m) * maxLength, (vector.z / m) * maxLength};
        }
        return vector;
    }

    Vector3 Vector3::get_one()
    {
        ostrel::ClassInit<Vector3>();
        return oneVector;
    }
    Vector3 Vector3::get_up()
    {
        ostrel::ClassInit<Vector3>();
        return upVector;
    }
    Vector3 Vector3::get_down()
    {
        ostrel::ClassInit<Vector3>();
        return downVector;
    }
    Vector3 Vector3::get_left()
    {
        ostrel::ClassInit<Vector3>();
        return leftVector;
    }
    Vector3 Vector3::get_right()
    {
        ostrel::ClassInit<Vector3>();
        return rightVector;
    }
    Vector3 Vector3::get_forward()
    {
        ostrel::ClassInit<Vector3>();
        return forwardVector;
    }
    Vector3 Vector3::get_back()
    {
        ostrel::ClassInit<Vector3>();
        return backVector;
    }

    bool Vector3::EqualsImpl(System::Object* other) const
    {
        Vector3 value;
        // Only a boxed Vector3 can match; value is read only after the helper has filled it.
        return IsBoxedValueOf(other, value) && Equals(value);
    }
    System::String* Vector3::ToStringImpl() const
    {
        return ValueText::Format("({0:F2}, {1:F2}, {2:F2})", x, y, z);
    }

    // ---- Vector4 -----------------------------------------------------------------------------------

    void Vector4::_cctor()
    {
        zeroVector = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
        oneVector = Vector4{1.0f, 1.0f, 1.0f, 1.0f};
        positiveInfinityVector = Vector4{INFINITY, INFINITY, INFINITY, INFINITY};
        negativeInfinityVector = Vector4{-INFINITY, -INFINITY, -INFINITY, -INFINITY};
    }

    // Maps 0 to 3 to x, y, z and w, with w last; any other index raises IndexOutOfRangeException.
    float Vector4::get_Item(int32_t index) const
    {
        switch (index)
        {
            case 0: return x;
            case 1: return y;
            case 2: return z;
            case 3: return w;
            default: RaiseVectorIndexOutOfRange("Invalid Vector4 index!");
        }
    }
    void Vector4::set_Item(int32_t index, float value)
    {
        switch (index)
        {
            case 0: x = value; break;
            case 1: y = value; break;
            case 2: z = value; break;
            case 3: w = value; break;
            default: RaiseVectorIndexOutOfRange("Invalid Vector4 index!");
        }
    }

    Vector4 Vector4::get_zero()
    {
        // Runs the type's static setup if needed, so the zero vector comes from an initialised
        // field.
        ostrel::ClassInit<Vector4>();
        return zeroVector;
    }
    Vector4 Vector4::get_one()
    {
        ostrel::ClassInit<Vector4>();
        return oneVector;
    }

    bool Vector4::EqualsImpl(System::Object* other) const
    {
        Vector4 value;
        // The exact class test means that a boxed Vector3 is not equal here, even though implicit
        // conversions between vector types are declared below.
        return IsBoxedValueOf(other, value) && Equals(value);
    }
    System::String* Vector4::ToStringImpl() const
    {
        return ValueText::Format("({0:F2}, {1:F2}, {2:F2}, {3:F2})", x, y, z, w);
    }
}

// clang-format off
OSTREL_STRUCT(LudexEngine::Vector2, Serializable)
{
    // The components are the instance data; the constants after them are private and read-only, so
    // outside code reads them through accessors such as get_one. Multiplication and division have
    // several forms, hence the written-out signatures.
    OSTREL_FIELDS(x, y)
    OSTREL_FIELD(zeroVector, Private | ReadOnly)
    OSTREL_FIELD(oneVector, Private | ReadOnly)
    OSTREL_FIELD(upVector, Private | ReadOnly)
    OSTREL_FIELD(downVector, Private | ReadOnly)
    OSTREL_FIELD(leftVector, Private | ReadOnly)
    OSTREL_FIELD(rightVector, Private | ReadOnly)
    OSTREL_FIELD(positiveInfinityVector, Private | ReadOnly)
    OSTREL_FIELD(negativeInfinityVector, Private | ReadOnly)
    OSTREL_CCTOR(_cctor)
    OSTREL_CTOR()
    OSTREL_METHODS(get_Item, set_Item, Lerp, Scale, Normalize, get_magnitude, get_sqrMagnitude, Dot, Angle,
        ClampMagnitude, get_zero, get_one, get_up, get_down, get_right, op_Addition, op_Subtraction)
    OSTREL_STATIC_OVERLOAD(op_Multiply, LudexEngine::Vector2(LudexEngine::Vector2, LudexEngine::Vector2))
    OSTREL_STATIC_OVERLOAD(op_Division, LudexEngine::Vector2(LudexEngine::Vector2, LudexEngine::Vector2))
    OSTREL_STATIC_OVERLOAD(op_Multiply, LudexEngine::Vector2(LudexEngine::Vector2, float))
    OSTREL_STATIC_OVERLOAD(op_Multiply, LudexEngine::Vector2(float, LudexEngine::Vector2))
    OSTREL_STATIC_OVERLOAD(op_Division, LudexEngine::Vector2(LudexEngine::Vector2, float))
    OSTREL_METHODS(op_UnaryNegation, op_Equality, op_Inequality, op_Implicit)
    OSTREL_OVERRIDES(GetHashCode, Equals, ToString)
    OSTREL_CONST_OVERLOAD(Equals, bool(const LudexEngine::Vector2&))
}

// Scale appears twice because it has a static form that returns a new vector and an instance form
// that returns nothing. SmoothDamp is listed with and without a speed limit and time step.
OSTREL_STRUCT(LudexEngine::Vector3, Serializable)
{
    OSTREL_FIELDS(x, y, z)
    OSTREL_FIELD(zeroVector, Private | ReadOnly)
    OSTREL_FIELD(oneVector, Private | ReadOnly)
    OSTREL_FIELD(upVector, Private | ReadOnly)
    OSTREL_FIELD(downVector, Private | ReadOnly)
    OSTREL_FIELD(leftVector, Private | ReadOnly)
    OSTREL_FIELD(rightVector, Private | ReadOnly)
    OSTREL_FIELD(forwardVector, Private | ReadOnly)
    OSTREL_FIELD(backVector, Private | ReadOnly)
    OSTREL_FIELD(positiveInfinityVector, Private | ReadOnly)
    OSTREL_FIELD(negativeInfinityVector, Private | ReadOnly)
    OSTREL_CCTOR(_cctor)
    OSTREL_CTOR(void(float, float, float))
    OSTREL_CTOR(void(float, float))
    OSTREL_METHODS(Set, get_Item, set_Item, Lerp, Slerp)
    OSTREL_STATIC_OVERLOAD(SmoothDamp,
        LudexEngine::Vector3(LudexEngine::Vector3, LudexEngine::Vector3, LudexEngine::Vector3&, float, float, float))
    OSTREL_STATIC_OVERLOAD(SmoothDamp,
        LudexEngine::Vector3(LudexEngine::Vector3, LudexEngine::Vector3, LudexEngine::Vector3&, float))
    OSTREL_METHOD(Slerp_Injected, Private)
    OSTREL_STATIC_OVERLOAD(Scale, LudexEngine::Vector3(LudexEngine::Vector3, LudexEngine::Vector3))
    OSTREL_OVERLOAD(Scale, void(LudexEngine::Vector3))
    OSTREL_METHODS(Cross, Dot, Normalize, get_normalized, Magnitude, get_magnitude, SqrMagnitude, get_sqrMagnitude,
        Distance, Angle, ClampMagnitude, Min, Max, get_zero, get_one, get_up, get_down, get_left, get_right,
        get_forward, get_back, op_Addition, op_Subtraction, op_UnaryNegation)
    OSTREL_STATIC_OVERLOAD(op_Multiply, LudexEngine::Vector3(LudexEngine::Vector3, float))
    OSTREL_STATIC_OVERLOAD(op_Multiply, LudexEngine::Vector3(float, LudexEngine::Vector3))
    OSTREL_METHODS(op_Division, op_Equality, op_Inequality, op_Implicit)
    OSTREL_OVERRIDES(GetHashCode, Equals, ToString)
    OSTREL_CONST_OVERLOAD(Equals, bool(const LudexEngine::Vector3&))
}

// Two conversions share the name op_Implicit, one from Vector4 to Vector3 and one from Vector2 to
// Vector4, so each is listed with its full signature.
OSTREL_STRUCT(LudexEngine::Vector4, Serializable)
{
    OSTREL_FIELDS(x, y, z, w)
    OSTREL_FIELD(zeroVector, Private | ReadOnly)
    OSTREL_FIELD(oneVector, Private | ReadOnly)
    OSTREL_FIELD(positiveInfinityVector, Private | ReadOnly)
    OSTREL_FIELD(negativeInfinityVector, Private | ReadOnly)
    OSTREL_CCTOR(_cctor)
    OSTREL_CTOR()
    OSTREL_METHODS(get_Item, set_Item, Dot, get_magnitude, get_sqrMagnitude, get_zero, get_one, op_Addition,
        op_Subtraction, op_Multiply, op_Division, op_Equality, op_Inequality)
    OSTREL_STATIC_OVERLOAD(op_Implicit, LudexEngine::Vector3(LudexEngine::Vector4))
    OSTREL_STATIC_OVERLOAD(op_Implicit, LudexEngine::Vector4(LudexEngine::Vector2))
    OSTREL_OVERRIDES(GetHashCode, Equals, ToString)
    OSTREL_CONST_OVERLOAD(Equals, bool(const LudexEngine::Vector4&))
}

// The integer vectors are declared here by their private fields alone, with no methods listed.
OSTREL_STRUCT(LudexEngine::Vector2Int, Serializable)
{
    OSTREL_FIELD(m_X, Private)
    OSTREL_FIELD(m_Y, Private)
}
OSTREL_STRUCT(LudexEngine::Vector3Int, Serializable)
{
    OSTREL_FIELD(m_X, Private)
    OSTREL_FIELD(m_Y, Private)
    OSTREL_FIELD(m_Z, Private)
}
