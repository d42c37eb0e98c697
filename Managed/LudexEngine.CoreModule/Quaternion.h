// LudexEngine.Quaternion, LudexEngine.Matrix4x4 and LudexEngine.PositionRotation. Constructions that
// need trigonometry or a decomposition are internal calls into the engine's math; composition,
// rotation of vectors, comparison and the whole matrix arithmetic are managed.
#pragma once

#include "Managed/LudexEngine.CoreModule/Vector.h"

namespace LudexEngine
{
    // Declares a rotation, a 4x4 matrix and a position-rotation pair as plain value types. The
    // pair builds on the rotation, while the matrix takes one through TRS. Euler angles are
    // degrees at the public methods and radians at the internal ones, with conversion in between.
    // Comparison comes in two strengths: a rotation's operator == tolerates small differences,
    // whereas its Equals is exact. The static identities are defined inline after each type and
    // filled by _cctor, so they hold zeros until it has run.
    struct Quaternion
    {
        // The order is part of the contract: brace initialisers and the engine calls, which
        // receive the object's address, both depend on it.
        float x, y, z, w;

        static Quaternion identityQuaternion;
        static void _cctor();

        // An ordinary method, not a C++ constructor, so the type remains an aggregate and
        // Quaternion{x, y, z, w} works.
        void _ctor(float x_, float y_, float z_, float w_)
        {
            x = x_;
            y = y_;
            z = z_;
            w = w_;
        }

        static Quaternion FromToRotation(Vector3 fromDirection, Vector3 toDirection);
        // The conjugate; not divided by the squared length.
        static Quaternion Inverse(Quaternion rotation);
        static Quaternion Slerp(Quaternion a, Quaternion b, float t);
        static Quaternion Lerp(Quaternion a, Quaternion b, float t);
        static Quaternion Internal_FromEulerRad(Vector3 euler);
        static Vector3 Internal_ToEulerRad(Quaternion rotation);
        static Quaternion AngleAxis(float angle, Vector3 axis);
        static Quaternion LookRotation(Vector3 forward, Vector3 upwards);
        static Quaternion LookRotation(Vector3 forward) { return LookRotation(forward, Vector3::get_up()); }
        // Replaces the whole value; nothing of the old rotation is kept.
        void SetLookRotation(Vector3 view, Vector3 up) { *this = LookRotation(view, up); }

        // The raw wrappers: addresses forwarded to the resolved function.
        static void FromToRotation_Injected(Vector3& fromDirection, Vector3& toDirection, ostrel::Out<Quaternion> ret);
        static void Inverse_Injected(Quaternion& rotation, ostrel::Out<Quaternion> ret);
        static void Slerp_Injected(Quaternion& a, Quaternion& b, float t, ostrel::Out<Quaternion> ret);
        static void Lerp_Injected(Quaternion& a, Quaternion& b, float t, ostrel::Out<Quaternion> ret);
        static void Internal_FromEulerRad_Injected(Vector3& euler, ostrel::Out<Quaternion> ret);
        static void Internal_ToEulerRad_Injected(Quaternion& rotation, ostrel::Out<Vector3> ret);
        static void AngleAxis_Injected(float angle, Vector3& axis, ostrel::Out<Quaternion> ret);
        static void LookRotation_Injected(Vector3& forward, Vector3& upwards, ostrel::Out<Quaternion> ret);

        // lhs * rhs applies rhs first, then lhs.
        static Quaternion op_Multiply(Quaternion lhs, Quaternion rhs)
        {
            // Two turns of 90 degrees about z, each (0, 0, 0.7071, 0.7071), give z = 0.5 + 0.5 = 1
            // and w = 0.5 - 0.5 = 0, the half turn (0, 0, 1, 0).
            return Quaternion{lhs.w * rhs.x + lhs.x * rhs.w + lhs.y * rhs.z - lhs.z * rhs.y,
                lhs.w * rhs.y + lhs.y * rhs.w + lhs.z * rhs.x - lhs.x * rhs.z,
                lhs.w * rhs.z + lhs.z * rhs.w + lhs.x * rhs.y - lhs.y * rhs.x,
                lhs.w * rhs.w - lhs.x * rhs.x - lhs.y * rhs.y - lhs.z * rhs.z};
        }
        // The point rotated; the rotation is not normalised first.
        static Vector3 op_Multiply(Quaternion rotation, Vector3 point);
        static float Dot(Quaternion a, Quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
        // Meant for unit rotations, where the dot product is 1 for equal ones. The limit accepts
        // angles up to about 0.16 degrees apart; NaN fails the test and counts as unequal.
        static bool IsEqualUsingDot(float dot) { return dot > 0.999999f; }
        // q and -q rotate alike but have a dot product of -1, so they compare unequal here, while
        // Angle gives 0 for them.
        static bool op_Equality(Quaternion lhs, Quaternion rhs) { return IsEqualUsingDot(Dot(lhs, rhs)); }
        static bool op_Inequality(Quaternion lhs, Quaternion rhs) { return !op_Equality(lhs, rhs); }
        static float Angle(Quaternion a, Quaternion b);
        static Quaternion Euler(float x, float y, float z)
        {
            return Internal_FromEulerRad(Vector3{x, y, z} * Mathf::kDeg2Rad);
        }
        static Quaternion Euler(Vector3 euler) { return Internal_FromEulerRad(euler * Mathf::kDeg2Rad); }
        // The conversion to degrees has to come before Internal_MakePositive, which adds or
        // subtracts 360: -1.5708 radians becomes -90, then 270.
        Vector3 get_eulerAngles() const { return Internal_MakePositive(Internal_ToEulerRad(*this) * Mathf::kRad2Deg); }
        void set_eulerAngles(Vector3 value) { *this = Internal_FromEulerRad(value * Mathf::kDeg2Rad); }
        static Vector3 Internal_MakePositive(Vector3 euler);
        static Quaternion get_identity();

        // Uses the exact components, in line with Equals; rotations equal only under the tolerant
        // == may hash differently.
        int32_t GetHashCodeImpl() const
        {
            return ValueHash::Combine4(ValueHash::Float(x), ValueHash::Float(y), ValueHash::Float(z),
                ValueHash::Float(w));
        }
        // Each component equal, or both NaN.
        bool Equals(const Quaternion& other) const
        {
            return ValueHash::FloatEquals(x, other.x) && ValueHash::FloatEquals(y, other.y) &&
                ValueHash::FloatEquals(z, other.z) && ValueHash::FloatEquals(w, other.w);
        }
        // False for null and for any object that is not a boxed Quaternion.
        bool EqualsImpl(System::Object* other) const;
        // The 4-D vector's format.
        System::String* ToStringImpl() const;
        System::String* ToString() const { return ToStringImpl(); }
    };

    // Defined after the type because a class cannot hold an initialised static of its own, still
    // incomplete, type.
    inline Quaternion Quaternion::identityQuaternion;

    inline Quaternion operator*(Quaternion lhs, Quaternion rhs)
    {
        return Quaternion::op_Multiply(lhs, rhs);
    }
    inline Vector3 operator*(Quaternion rotation, Vector3 point)
    {
        return Quaternion::op_Multiply(rotation, point);
    }
    inline bool operator==(Quaternion a, Quaternion b)
    {
        return Quaternion::op_Equality(a, b);
    }
    inline bool operator!=(Quaternion a, Quaternion b)
    {
        return Quaternion::op_Inequality(a, b);
    }

    // Column-major: mRC is row R, column C, at index R + 4C; points are column vectors (p' = M p).
    struct Matrix4x4
    {
        // Do not reorder: Element, op_Multiply and the engine calls treat these fields as sixteen
        // consecutive floats.
        float m00, m10, m20, m30, m01, m11, m21, m31, m02, m12, m22, m32, m03, m13, m23, m33;

        static Matrix4x4 zeroMatrix, identityMatrix;
        static void _cctor();

        // Row 1, column 2 is index 9, m12. Only the combined index is checked, so (5, 0) reads
        // index 5, m11.
        float get_Item(int32_t row, int32_t column) const { return get_Item(row + column * 4); }
        // IndexOutOfRangeException outside 0..15.
        float get_Item(int32_t index) const;
        // Accepts 0 to 3 and throws IndexOutOfRangeException otherwise.
        Vector4 GetColumn(int32_t index) const;

        static Matrix4x4 op_Multiply(Matrix4x4 lhs, Matrix4x4 rhs);
        Vector3 MultiplyPoint(Vector3 point) const;
        // Skips the perspective division, so use it only where the last row is 0, 0, 0, 1.
        Vector3 MultiplyPoint3x4(Vector3 point) const;
        Vector3 MultiplyVector(Vector3 vector) const;

        static Matrix4x4 TRS(Vector3 pos, Quaternion q, Vector3 s);
        static void TRS_Injected(Vector3& pos, Quaternion& q, Vector3& s, ostrel::Out<Matrix4x4> ret);
        Vector3 get_lossyScale() const { return GetLossyScale(); }
        Vector3 GetLossyScale() const;
        // Takes the matrix by non-const reference; GetLossyScale passes a copy to stay const.
        static void GetLossyScale_Injected(Matrix4x4& self, ostrel::Out<Vector3> ret);
        static Matrix4x4 get_identity();

        int32_t GetHashCodeImpl() const;
        // Column by column with the exact 4-D vector Equals.
        bool Equals(const Matrix4x4& other) const;
        bool EqualsImpl(System::Object* other) const;

        // Row by row.
        System::String* ToStringImpl() const;
        System::String* ToString() const { return ToStringImpl(); }

        // Unchecked access for code that has already tested the index; get_Item is the checked way
        // in.
        float Element(int32_t index) const;
    };

    inline Matrix4x4 Matrix4x4::zeroMatrix, Matrix4x4::identityMatrix;

    inline Matrix4x4 operator*(Matrix4x4 lhs, Matrix4x4 rhs)
    {
        return Matrix4x4::op_Multiply(lhs, rhs);
    }

    // Keeps a position and a rotation together, without scale; nothing here normalises the
    // rotation.
    struct PositionRotation
    {
        Vector3 position;
        Quaternion rotation;

        static PositionRotation identity;
        static void _cctor();

        void _ctor(Vector3 position_, Quaternion rotation_)
        {
            position = position_;
            rotation = rotation_;
        }
        // The tolerant == of both parts.
        bool Equals(const PositionRotation& other) const
        {
            return position == other.position && rotation == other.rotation;
        }
        bool EqualsImpl(System::Object* other) const;
        int32_t GetHashCodeImpl() const
        {
            // The shift is done on an unsigned value so that a bit moved into the sign position is
            // well defined: 0x40000001 becomes 0x80000002. Shifting one part also keeps equal part
            // hashes from cancelling to 0 in the XOR, unless both are 0.
            return position.GetHashCodeImpl() ^ int32_t(uint32_t(rotation.GetHashCodeImpl()) << 1);
        }
        System::String* ToStringImpl() const;
        System::String* ToString() const { return ToStringImpl(); }
    };

    inline PositionRotation PositionRotation::identity;
}
