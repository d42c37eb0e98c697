// Declarations and bodies of the rotation, the 4x4 matrix and the position-rotation record.
#include "Managed/LudexEngine.CoreModule/Quaternion.h"

#include "Managed/InternalCall.h"
#include <cmath>

namespace LudexEngine
{
    namespace
    {
        // Implements rotations, 4x4 matrices and position-rotation pairs. Work that needs the
        // engine's math goes through two steps: a by-value method makes a local result, then its
        // _Injected partner passes the addresses of arguments and result to a bound engine
        // function. Rotating a vector, measuring angles, multiplying matrices and comparing values
        // are computed here. The static constructors fill the shared identity values, so the
        // get_identity methods initialise the class before reading them. Boxed comparison in all
        // three types goes through one unboxing helper, and the tables at the end describe the
        // types to the runtime.
        LUDEX_ICALL_STUB(s_QuaternionFromToRotation, LudexEngine_Quaternion, FromToRotation_Injected)
        LUDEX_ICALL_STUB(s_QuaternionInverse, LudexEngine_Quaternion, Inverse_Injected)
        LUDEX_ICALL_STUB(s_QuaternionSlerp, LudexEngine_Quaternion, Slerp_Injected)
        LUDEX_ICALL_STUB(s_QuaternionLerp, LudexEngine_Quaternion, Lerp_Injected)
        LUDEX_ICALL_STUB(s_QuaternionFromEulerRad, LudexEngine_Quaternion, Internal_FromEulerRad_Injected)
        LUDEX_ICALL_STUB(s_QuaternionToEulerRad, LudexEngine_Quaternion, Internal_ToEulerRad_Injected)
        LUDEX_ICALL_STUB(s_QuaternionAngleAxis, LudexEngine_Quaternion, AngleAxis_Injected)
        LUDEX_ICALL_STUB(s_QuaternionLookRotation, LudexEngine_Quaternion, LookRotation_Injected)
        LUDEX_ICALL_STUB(s_Matrix4x4TRS, LudexEngine_Matrix4x4, TRS_Injected)
        LUDEX_ICALL_STUB(s_Matrix4x4GetLossyScale, LudexEngine_Matrix4x4, GetLossyScale_Injected)

        template<typename V>
        bool UnboxExactRotationValue(System::Object* object, V& value)
        {
            // The class must match exactly before Unbox reads the object's content as a V. Null or
            // another type gives false and leaves value unset, which is why callers test the
            // result before using it.
            if (object == nullptr || object->klass != ostrel::ClassOf<V>())
                return false;
            value = ostrel::Unbox<V>(object);
            return true;
        }

        // Moves an angle by at most one turn: -90 becomes 270, but -400 becomes only -40. Values
        // just below zero are kept, so rounding noise such as -0.001 stays near 0 and does not
        // jump to 359.999.
        float MakePositiveDegrees(float c)
        {
            // -0.0001 radian and 360 degrees minus 0.0001 radian, in degrees.
            if (c < -0.005729578f)
                return c + 360.0f;
            // The upper side mirrors this: 359.998 becomes about -0.002, so the result can be
            // slightly negative.
            if (c > 359.99426f)
                return c - 360.0f;
            return c;
        }
    }

    // ---- Quaternion --------------------------------------------------------------------------------

    void Quaternion::_cctor()
    {
        // Components are in the order x, y, z, w; the 1 belongs to w, which makes this a unit
        // rotation by no angle.
        identityQuaternion = Quaternion{0.0f, 0.0f, 0.0f, 1.0f};
    }

    Quaternion Quaternion::get_identity()
    {
        // Only _cctor gives the static its value. Read before that, it would hold four zeros,
        // which is not a unit rotation.
        ostrel::ClassInit<Quaternion>();
        return identityQuaternion;
    }

    Quaternion Quaternion::FromToRotation(Vector3 fromDirection, Vector3 toDirection)
    {
        // ret holds no value until the engine writes through the address in Out. The parameters
        // are this call's own copies, so their addresses stay valid until the engine function
        // returns. The wrappers below work the same way.
        Quaternion ret;
        FromToRotation_Injected(fromDirection, toDirection, ostrel::Out<Quaternion>{&ret});
        return ret;
    }
    Quaternion Quaternion::Inverse(Quaternion rotation)
    {
        Quaternion ret;
        Inverse_Injected(rotation, ostrel::Out<Quaternion>{&ret});
        return ret;
    }
    Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t)
    {
        Quaternion ret;
        Slerp_Injected(a, b, t, ostrel::Out<Quaternion>{&ret});
        return ret;
    }
    Quaternion Quaternion::Lerp(Quaternion a, Quaternion b, float t)
    {
        Quaternion ret;
        Lerp_Injected(a, b, t, ostrel::Out<Quaternion>{&ret});
        return ret;
    }
    // Expects radians; the public Euler methods convert from degrees before calling.
    Quaternion Quaternion::Internal_FromEulerRad(Vector3 euler)
    {
        Quaternion ret;
        Internal_FromEulerRad_Injected(euler, ostrel::Out<Quaternion>{&ret});
        return ret;
    }
    // Gives radians; get_eulerAngles converts them to degrees and then shifts negative angles.
    Vector3 Quaternion::Internal_ToEulerRad(Quaternion rotation)
    {
        Vector3 ret;
        Internal_ToEulerRad_Injected(rotation, ostrel::Out<Vector3>{&ret});
        return ret;
    }
    Quaternion Quaternion::AngleAxis(float angle, Vector3 axis)
    {
        Quaternion ret;
        AngleAxis_Injected(angle, axis, ostrel::Out<Quaternion>{&ret});
        return ret;
    }
    Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 upwards)
    {
        Quaternion ret;
        LookRotation_Injected(forward, upwards, ostrel::Out<Quaternion>{&ret});
        return ret;
    }

    // Structures go to the engine by address and the result comes back through ret, so the bound
    // function returns nothing.
    void Quaternion::FromToRotation_Injected(Vector3& fromDirection, Vector3& toDirection, ostrel::Out<Quaternion> ret)
    {
        s_QuaternionFromToRotation(&fromDirection, &toDirection, ret.address);
    }
    void Quaternion::Inverse_Injected(Quaternion& rotation, ostrel::Out<Quaternion> ret)
    {
        s_QuaternionInverse(&rotation, ret.address);
    }
    void Quaternion::Slerp_Injected(Quaternion& a, Quaternion& b, float t, ostrel::Out<Quaternion> ret)
    {
        s_QuaternionSlerp(&a, &b, t, ret.address);
    }
    void Quaternion::Lerp_Injected(Quaternion& a, Quaternion& b, float t, ostrel::Out<Quaternion> ret)
    {
        s_QuaternionLerp(&a, &b, t, ret.address);
    }
    void Quaternion::Internal_FromEulerRad_Injected(Vector3& euler, ostrel::Out<Quaternion> ret)
    {
        s_QuaternionFromEulerRad(&euler, ret.address);
    }
    void Quaternion::Internal_ToEulerRad_Injected(Quaternion& rotation, ostrel::Out<Vector3> ret)
    {
        s_QuaternionToEulerRad(&rotation, ret.address);
    }
    void Quaternion::AngleAxis_Injected(float angle, Vector3& axis, ostrel::Out<Quaternion> ret)
    {
        // The scalar angle is passed by value; only the axis and the result travel as addresses.
        s_QuaternionAngleAxis(angle, &axis, ret.address);
    }
    void Quaternion::LookRotation_Injected(Vector3& forward, Vector3& upwards, ostrel::Out<Quaternion> ret)
    {
        s_QuaternionLookRotation(&forward, &upwards, ret.address);
    }

    // Applies the rotation matrix that belongs to the quaternion, without building a matrix
    // object. For 90 degrees about z, (0, 0, 0.7071, 0.7071), zz and wz are both 1, so the point
    // (1, 0, 0) becomes (0, 1, 0).
    Vector3 Quaternion::op_Multiply(Quaternion rotation, Vector3 point)
    {
        // The doubled components carry the factor 2 of the matrix formula, so each product below
        // already includes it.
        const float x2 = rotation.x + rotation.x, y2 = rotation.y + rotation.y, z2 = rotation.z + rotation.z;
        const float xx = rotation.x * x2, yy = rotation.y * y2, zz = rotation.z * z2;
        const float xy = rotation.x * y2, xz = rotation.x * z2, yz = rotation.y * z2;
        const float wx = rotation.w * x2, wy = rotation.w * y2, wz = rotation.w * z2;
        // The terms 1 - (..) hold for unit rotations only; another length distorts the result.
        // With x, y and z all 0, the point comes back unchanged whatever w is.
        return Vector3{(1.0f - (yy + zz)) * point.x + (xy - wz) * point.y + (xz + wy) * point.z,
            (xy + wz) * point.x + (1.0f - (xx + zz)) * point.y + (yz - wx) * point.z,
            (xz - wy) * point.x + (yz + wx) * point.y + (1.0f - (xx + yy)) * point.z};
    }

    // For unit rotations the dot product is the cosine of half the angle between them. Identity
    // against 90 degrees about z gives 0.7071, whose arc cosine is 0.7854; doubled and converted,
    // that is 90 degrees.
    float Quaternion::Angle(Quaternion a, Quaternion b)
    {
        const float dot = Dot(a, b);
        // Near-equal rotations, less than about 0.16 degrees apart, report exactly 0, in agreement
        // with op_Equality.
        if (IsEqualUsingDot(dot))
            return 0.0f;
        // Abs treats q and -q as the same rotation, so the result is never above 180 degrees. Min
        // keeps a dot product that rounded to just over 1 inside the range of acos, which would
        // otherwise return NaN.
        const float angle = std::acos(Mathf::Min(Mathf::Abs(dot), 1.0f));
        return (angle + angle) * Mathf::kRad2Deg;
    }

    // Each axis is shifted separately; the input must already be in degrees, because the helper's
    // limits are.
    Vector3 Quaternion::Internal_MakePositive(Vector3 euler)
    {
        return Vector3{MakePositiveDegrees(euler.x), MakePositiveDegrees(euler.y), MakePositiveDegrees(euler.z)};
    }

    // A boxed value is compared with the exact Equals, not with the tolerant operator ==.
    bool Quaternion::EqualsImpl(System::Object* other) const
    {
        Quaternion value;
        return UnboxExactRotationValue(other, value) && Equals(value);
    }

    System::String* Quaternion::ToStringImpl() const
    {
        // Two decimals only, so rotations that differ slightly can print the same text.
        return ValueText::Format("({0:F2}, {1:F2}, {2:F2}, {3:F2})", x, y, z, w);
    }

    // ---- Matrix4x4 ---------------------------------------------------------------------------------

    void Matrix4x4::_cctor()
    {
        zeroMatrix = Matrix4x4{};
        // The values fill the fields column by column; the identity reads the same by rows, but
        // any other constant written this way would need its columns first.
        identityMatrix = Matrix4x4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    }

    Matrix4x4 Matrix4x4::get_identity()
    {
        // As with the rotation, the static is all zeros until _cctor has run.
        ostrel::ClassInit<Matrix4x4>();
        return identityMatrix;
    }

    // Does no range check: callers must pass 0 to 15, as get_Item and GetColumn make sure.
    float Matrix4x4::Element(int32_t index) const
    {
        float elements[16];
        // Copying the fields into an array makes them indexable; this relies on the sixteen floats
        // being declared in column order with nothing else in the object.
        std::memcpy(elements, this, sizeof(elements));
        return elements[index];
    }

    float Matrix4x4::get_Item(int32_t index) const
    {
        // The unsigned cast covers both ends with one test: -1 becomes 4294967295 and fails like
        // 16 does.
        if (uint32_t(index) >= 16u)
            ostrel::ThrowNew("System", "IndexOutOfRangeException", "Invalid matrix index!");
        return Element(index);
    }

    Vector4 Matrix4x4::GetColumn(int32_t index) const
    {
        if (uint32_t(index) >= 4u)
            ostrel::ThrowNew("System", "IndexOutOfRangeException", "Invalid column index!");
        // A column is four consecutive elements: column 3 starts at index 12 and holds m03, m13,
        // m23, m33, where a translation sits.
        return Vector4{Element(index * 4), Element(index * 4 + 1), Element(index * 4 + 2), Element(index * 4 + 3)};
    }

    // The product applies rhs first, then lhs, to column vectors. For two translations along x,
    // lhs by 5 and rhs by 2, element 12 is 1 * 2 + 0 + 0 + 5 * 1 = 7.
    Matrix4x4 Matrix4x4::op_Multiply(Matrix4x4 lhs, Matrix4x4 rhs)
    {
        float a[16], b[16], r[16];
        std::memcpy(a, &lhs, sizeof(a));
        std::memcpy(b, &rhs, sizeof(b));
        // Element (row, c) is row `row` of a times column c of b: a is stepped by 4 along its row,
        // b by 1 down its column.
        for (int c = 0; c < 4; ++c)
            for (int row = 0; row < 4; ++row)
                r[row + 4 * c] = a[row] * b[4 * c] + a[row + 4] * b[1 + 4 * c] + a[row + 8] * b[2 + 4 * c] +
                    a[row + 12] * b[3 + 4 * c];
        Matrix4x4 result;
        std::memcpy(&result, r, sizeof(r));
        return result;
    }

    // Full projective transform: the point is taken with a fourth component of 1, and the result
    // is divided by the computed w.
    Vector3 Matrix4x4::MultiplyPoint(Vector3 point) const
    {
        const float x = m00 * point.x + m01 * point.y + m02 * point.z + m03;
        const float y = m10 * point.x + m11 * point.y + m12 * point.z + m13;
        const float z = m20 * point.x + m21 * point.y + m22 * point.z + m23;
        const float w = m30 * point.x + m31 * point.y + m32 * point.z + m33;
        // w is not tested, so a point that maps to w = 0 yields infinite or NaN components. With a
        // last row of 0, 0, 0, 1, w is 1 and the division changes nothing.
        const float k = 1.0f / w;
        return Vector3{x * k, y * k, z * k};
    }

    // Leaves out the last row and the division, so it matches MultiplyPoint only for matrices
    // whose last row is 0, 0, 0, 1.
    Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 point) const
    {
        return Vector3{m00 * point.x + m01 * point.y + m02 * point.z + m03,
            m10 * point.x + m11 * point.y + m12 * point.z + m13, m20 * point.x + m21 * point.y + m22 * point.z + m23};
    }

    // Also leaves out column 3, so translation has no effect; rotation and scale still apply, and
    // the length may change.
    Vector3 Matrix4x4::MultiplyVector(Vector3 vector) const
    {
        return Vector3{m00 * vector.x + m01 * vector.y + m02 * vector.z,
            m10 * vector.x + m11 * vector.y + m12 * vector.z, m20 * vector.x + m21 * vector.y + m22 * vector.z};
    }

    Matrix4x4 Matrix4x4::TRS(Vector3 pos, Quaternion q, Vector3 s)
    {
        Matrix4x4 ret;
        TRS_Injected(pos, q, s, ostrel::Out<Matrix4x4>{&ret});
        return ret;
    }
    void Matrix4x4::TRS_Injected(Vector3& pos, Quaternion& q, Vector3& s, ostrel::Out<Matrix4x4> ret)
    {
        s_Matrix4x4TRS(&pos, &q, &s, ret.address);
    }
    Vector3 Matrix4x4::GetLossyScale() const
    {
        // The method is const but the injected call takes a non-const reference, so a copy is
        // passed and this matrix cannot be changed by it.
        Matrix4x4 self = *this;
        Vector3 ret;
        GetLossyScale_Injected(self, ostrel::Out<Vector3>{&ret});
        return ret;
    }
    void Matrix4x4::GetLossyScale_Injected(Matrix4x4& self, ostrel::Out<Vector3> ret)
    {
        s_Matrix4x4GetLossyScale(&self, ret.address);
    }

    int32_t Matrix4x4::GetHashCodeImpl() const
    {
        // Hashes by column, the same split that Equals compares by.
        return ValueHash::Combine4(GetColumn(0).GetHashCodeImpl(), GetColumn(1).GetHashCodeImpl(),
            GetColumn(2).GetHashCodeImpl(), GetColumn(3).GetHashCodeImpl());
    }

    bool Matrix4x4::Equals(const Matrix4x4& other) const
    {
        // Stops at the first column that differs; the indices 0 to 3 never reach GetColumn's
        // exception.
        for (int32_t i = 0; i < 4; ++i)
            if (!GetColumn(i).Equals(other.GetColumn(i)))
                return false;
        return true;
    }

    bool Matrix4x4::EqualsImpl(System::Object* other) const
    {
        Matrix4x4 value;
        return UnboxExactRotationValue(other, value) && Equals(value);
    }

    // Arguments are given by rows although storage runs by columns, so a translation prints at the
    // ends of the first three lines. Each row, the last included, ends with a newline.
    System::String* Matrix4x4::ToStringImpl() const
    {
        return ValueText::Format(
            "{0:F5}\t{1:F5}\t{2:F5}\t{3:F5}\n{4:F5}\t{5:F5}\t{6:F5}\t{7:F5}\n"
            "{8:F5}\t{9:F5}\t{10:F5}\t{11:F5}\n{12:F5}\t{13:F5}\t{14:F5}\t{15:F5}\n",
            m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33);
    }

    // ---- PositionRotation --------------------------------------------------------------------------

    void PositionRotation::_cctor()
    {
        // The rotation is written out, so this value does not depend on Quaternion's static
        // constructor having run. Its w must be 1, as an all-zero rotation is not an identity.
        identity = PositionRotation{Vector3{0.0f, 0.0f, 0.0f}, Quaternion{0.0f, 0.0f, 0.0f, 1.0f}};
    }

    // Once unboxed, the value goes to the typed Equals, so boxed comparison is as tolerant as the
    // direct one.
    bool PositionRotation::EqualsImpl(System::Object* other) const
    {
        PositionRotation value;
        return UnboxExactRotationValue(other, value) && Equals(value);
    }
    System::String* PositionRotation::ToStringImpl() const
    {
        return ValueText::Format("{0}, {1}", position.ToString(), rotation.ToString());
    }
}

// clang-format off
OSTREL_STRUCT(LudexEngine::Quaternion, Serializable)
{
    // Names with several forms are listed with their full signature, since the name alone would be
    // ambiguous; the injected wrappers and internal helpers are marked private even though C++
    // code can call them.
    OSTREL_FIELDS(x, y, z, w)
    OSTREL_FIELD(identityQuaternion, Private | ReadOnly)
    OSTREL_CCTOR(_cctor)
    OSTREL_CTOR()
    OSTREL_METHODS(FromToRotation, Inverse, Slerp, Lerp)
    OSTREL_METHOD(Internal_FromEulerRad, Private)
    OSTREL_METHOD(Internal_ToEulerRad, Private)
    OSTREL_METHOD(AngleAxis)
    OSTREL_STATIC_OVERLOAD(LookRotation, LudexEngine::Quaternion(LudexEngine::Vector3, LudexEngine::Vector3))
    OSTREL_STATIC_OVERLOAD(LookRotation, LudexEngine::Quaternion(LudexEngine::Vector3))
    OSTREL_METHOD(SetLookRotation)
    OSTREL_METHOD(FromToRotation_Injected, Private)
    OSTREL_METHOD(Inverse_Injected, Private)
    OSTREL_METHOD(Slerp_Injected, Private)
    OSTREL_METHOD(Lerp_Injected, Private)
    OSTREL_METHOD(Internal_FromEulerRad_Injected, Private)
    OSTREL_METHOD(Internal_ToEulerRad_Injected, Private)
    OSTREL_METHOD(AngleAxis_Injected, Private)
    OSTREL_METHOD(LookRotation_Injected, Private)
    OSTREL_STATIC_OVERLOAD(op_Multiply, LudexEngine::Quaternion(LudexEngine::Quaternion, LudexEngine::Quaternion))
    OSTREL_STATIC_OVERLOAD(op_Multiply, LudexEngine::Vector3(LudexEngine::Quaternion, LudexEngine::Vector3))
    OSTREL_METHODS(Dot)
    OSTREL_METHOD(IsEqualUsingDot, Private)
    OSTREL_METHODS(op_Equality, op_Inequality, Angle)
    OSTREL_STATIC_OVERLOAD(Euler, LudexEngine::Quaternion(float, float, float))
    OSTREL_STATIC_OVERLOAD(Euler, LudexEngine::Quaternion(LudexEngine::Vector3))
    OSTREL_METHODS(get_eulerAngles, set_eulerAngles)
    OSTREL_METHOD(Internal_MakePositive, Private)
    OSTREL_METHOD(get_identity)
    OSTREL_OVERRIDES(GetHashCode, Equals, ToString)
    OSTREL_CONST_OVERLOAD(Equals, bool(const LudexEngine::Quaternion&))
}

OSTREL_STRUCT(LudexEngine::Matrix4x4, Serializable)
{
    // Listed in declaration order, which is also the column-major memory order that Element relies
    // on.
    OSTREL_FIELDS(m00, m10, m20, m30, m01, m11, m21, m31, m02, m12, m22, m32, m03, m13, m23, m33)
    OSTREL_FIELD(zeroMatrix, Private | ReadOnly)
    OSTREL_FIELD(identityMatrix, Private | ReadOnly)
    OSTREL_CCTOR(_cctor)
    OSTREL_CONST_OVERLOAD(get_Item, float(int32_t, int32_t))
    OSTREL_CONST_OVERLOAD(get_Item, float(int32_t))
    OSTREL_METHODS(GetColumn, op_Multiply, MultiplyPoint, MultiplyPoint3x4, MultiplyVector, TRS)
    OSTREL_METHOD(TRS_Injected, Private)
    OSTREL_METHOD(get_lossyScale)
    OSTREL_METHOD(GetLossyScale, Private)
    OSTREL_METHOD(GetLossyScale_Injected, Private)
    OSTREL_METHOD(get_identity)
    OSTREL_OVERRIDES(GetHashCode, Equals, ToString)
    OSTREL_CONST_OVERLOAD(Equals, bool(const LudexEngine::Matrix4x4&))
}

OSTREL_STRUCT(LudexEngine::PositionRotation)
{
    // Private to the runtime's description only; the C++ fields are public.
    OSTREL_FIELD(position, Private)
    OSTREL_FIELD(rotation, Private)
    OSTREL_FIELD(identity, Private | ReadOnly)
    OSTREL_CCTOR(_cctor)
    OSTREL_CTOR()
    OSTREL_OVERRIDES(GetHashCode, Equals, ToString)
    OSTREL_CONST_OVERLOAD(Equals, bool(const LudexEngine::PositionRotation&))
}
