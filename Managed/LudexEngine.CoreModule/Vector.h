// The scripting API's float vectors LudexEngine.Vector2, Vector3 and Vector4: plain values laid
// out as the engine's own vectors (no managed header), so internal calls take them by address.
// Arithmetic is single precision in the order written; == is tolerant, Equals exact.
#pragma once

#include <cstring>
#include <string>

#include "Managed/LudexEngine.CoreModule/Mathf.h"
#include "Managed/LudexEngine.SharedInternalsModule/StringFormatter.h"
#include "Platform/Ostrel/Ostrel.h"

namespace LudexEngine
{
    // Vector2 names both types in its conversions before either is defined. A declaration is
    // enough for a signature, but the bodies that read or build them have to wait until after
    // Vector4.
    struct Vector3;
    struct Vector4;

    namespace ValueHash
    {
        // The runtime library's float hash: 0 for either zero, else the bits as a signed int.
        inline int32_t Float(float f)
        {
            return ostrel::FloatHash(f);
        }
        // h0 ^ (h1 << 2) ^ (h2 >> 2) ^ (h3 >> 1); left shifts drop the high bits, right shifts keep the sign.
        inline int32_t Combine2(int32_t h0, int32_t h1)
        {
            // The shift is done on an unsigned copy, so bits can fall off the top without signed
            // overflow. For 1.0f (0x3F800000) the result is 0xFE000000; for 2.0f (0x40000000) it
            // is 0, so a second component of 2 leaves h0 unchanged.
            return h0 ^ int32_t(uint32_t(h1) << 2);
        }
        inline int32_t Combine3(int32_t h0, int32_t h1, int32_t h2)
        {
            // h2 stays signed here, so the shift copies the sign bit down: 1.0f gives 0x0FE00000
            // and -1.0f gives 0xEFE00000. An unsigned shift would change the hash of negative
            // components.
            return Combine2(h0, h1) ^ (h2 >> 2);
        }
        inline int32_t Combine4(int32_t h0, int32_t h1, int32_t h2, int32_t h3)
        {
            // Builds on the three-part hash, so the shorter forms and this one stay in step. Four
            // components of 1.0f give 0x3F800000 ^ 0xFE000000 ^ 0x0FE00000 ^ 0x1FC00000 =
            // 0xD1A00000.
            return Combine3(h0, h1, h2) ^ (h3 >> 1);
        }
        // The runtime library's float Equals: equal values, or both NaN.
        inline bool FloatEquals(float a, float b)
        {
            return ostrel::FloatEquals(a, b);
        }
    }

    namespace ValueText
    {
        template<typename T>
        System::Object* Argument(const T& value)
        {
            // The test is made at compile time, so Box is not instantiated for pointer types. A
            // pointer passes through unchanged and must therefore convert to System::Object*.
            if constexpr (std::is_pointer_v<T>)
                return value;
            else
                return ostrel::Box(value);
        }
        // The values (boxed when they are values) in order, formatted with the invariant-culture formatter.
        template<typename... A>
        System::String* Format(const char* format, const A&... values)
        {
            // One slot for each value. With no values the array has length zero, and the fold
            // below does nothing.
            auto* arguments = ostrel::Array<ostrel::Ref<System::Object>>::New(intptr_t(sizeof...(A)));
            // The comma fold runs from left to right, so this counter puts each value in the slot
            // of its position, which is the number a placeholder refers to. An assignment
            // evaluates its right side first, so a value is boxed before its slot is addressed.
            int64_t index = 0;
            ((arguments->Data()[index++] = Argument(values)), ...);
            return StringFormatter::Format(ostrel::NewString(format), arguments);
        }
        // An enumeration value as the runtime writes it: its member's name, or its number when no member has it.
        template<typename E>
        std::string EnumerationName(E value)
        {
            // Boxing gives the bare number its enumeration type at run time; without it ToString
            // would have no member names to look up.
            return ostrel::ToUTF8(ostrel::Box(value)->ToString());
        }
    }

    // Squared distance below which == holds: 9.99999944e-11.
    inline constexpr float kVectorEqualityTolerance = 9.99999944e-11f;
    // Compared with a length, while the tolerance above is compared with a squared length. Both
    // come to a distance of about 1e-5.
    inline constexpr float kVectorNormalizeThreshold = 9.99999975e-06f;

    // An aggregate without C++ constructors, which is what lets the code write Vector2{x, y}.
    // Declaring a constructor would break those initialisers, and reordering the fields would swap
    // their values. The functions with op_ names hold the arithmetic, and the free operators below
    // forward to them.
    struct Vector2
    {
        float x, y;

        // These hold zeros until the class initialiser has run, so reading upVector directly too
        // early gives (0, 0). Code that needs one must trigger the initialiser first, as get_zero
        // does.
        static Vector2 zeroVector, oneVector, upVector, downVector, leftVector, rightVector, positiveInfinityVector,
            negativeInfinityVector;
        static void _cctor();

        // An ordinary method that overwrites an existing value, so it can be called again on the
        // same vector.
        void _ctor(float x_, float y_)
        {
            x = x_;
            y = y_;
        }
        float get_Item(int32_t index) const;
        void set_Item(int32_t index, float value);

        static Vector2 Lerp(Vector2 a, Vector2 b, float t)
        {
            // t is limited before use, so a factor outside the range does not run past an end.
            // From 2 to 6 with t = 0.25 gives 2 + 4 * 0.25 = 3. At t = 1 the result is a + (b -
            // a), which can differ from b by rounding.
            t = Mathf::Clamp01(t);
            return Vector2{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
        }
        static Vector2 Scale(Vector2 a, Vector2 b) { return Vector2{a.x * b.x, a.y * b.y}; }
        void Normalize();
        float get_magnitude() const { return Mathf::Sqrt(x * x + y * y); }
        // Without the square root this is cheaper when lengths are only compared: (3, 4) gives 25
        // here and 5 from get_magnitude. A limit compared with it must be squared too.
        float get_sqrMagnitude() const { return x * x + y * y; }
        static float Dot(Vector2 lhs, Vector2 rhs) { return lhs.x * rhs.x + lhs.y * rhs.y; }
        static float Angle(Vector2 from, Vector2 to);
        static Vector2 ClampMagnitude(Vector2 vector, float maxLength);

        static Vector2 get_zero();
        static Vector2 get_one();
        static Vector2 get_up();
        static Vector2 get_down();
        static Vector2 get_right();

        static Vector2 op_Addition(Vector2 a, Vector2 b) { return Vector2{a.x + b.x, a.y + b.y}; }
        static Vector2 op_Subtraction(Vector2 a, Vector2 b) { return Vector2{a.x - b.x, a.y - b.y}; }
        static Vector2 op_Multiply(Vector2 a, Vector2 b) { return Vector2{a.x * b.x, a.y * b.y}; }
        // A zero divisor does not raise: by the IEEE rules 1 / 0 gives infinity and 0 / 0 gives
        // NaN, separately for each component.
        static Vector2 op_Division(Vector2 a, Vector2 b) { return Vector2{a.x / b.x, a.y / b.y}; }
        static Vector2 op_Multiply(Vector2 a, float d) { return Vector2{a.x * d, a.y * d}; }
        static Vector2 op_Multiply(float d, Vector2 a) { return Vector2{a.x * d, a.y * d}; }
        // Divides each component instead of multiplying by 1 / d, because the extra rounding of
        // the reciprocal could change the last bits.
        static Vector2 op_Division(Vector2 a, float d) { return Vector2{a.x / d, a.y / d}; }
        static Vector2 op_UnaryNegation(Vector2 a) { return Vector2{-a.x, -a.y}; }
        // Compares the squared distance with the tolerance. A difference of 5e-6 in x gives
        // 2.5e-11 and counts as equal; 2e-5 gives 4e-10 and does not. A NaN difference fails the
        // test, so two vectors with the same infinite component are not equal here, although
        // Equals says they are.
        static bool op_Equality(Vector2 lhs, Vector2 rhs)
        {
            const float dx = lhs.x - rhs.x, dy = lhs.y - rhs.y;
            return dx * dx + dy * dy < kVectorEqualityTolerance;
        }
        // Written as the negation so that exactly one of the two holds for any pair, including
        // pairs with NaN components, where this returns true.
        static bool op_Inequality(Vector2 lhs, Vector2 rhs) { return !op_Equality(lhs, rhs); }
        static Vector2 op_Implicit(const Vector3& v);

        // Agrees with Equals and not with the tolerant ==: vectors that are == may hash
        // differently. Both zeros hash to 0, so (0, 1) and (-0, 1), which are Equals, share a
        // hash. For (1, 2) the result is 0x3F800000.
        int32_t GetHashCodeImpl() const { return ValueHash::Combine2(ValueHash::Float(x), ValueHash::Float(y)); }
        // Uses the plain float comparison and not ValueHash::FloatEquals, so a vector with a NaN
        // component does not equal even itself.
        bool Equals(const Vector2& other) const { return x == other.x && y == other.y; }
        bool EqualsImpl(System::Object* other) const;
        System::String* ToStringImpl() const;
        System::String* ToString() const { return ToStringImpl(); }

        // What compiled scripts write.
        operator Vector3() const;
        operator Vector4() const;
    };

    // Defined after Vector2, so its members can take and build that type in place. It is an
    // aggregate on the same terms, with the fields in x, y, z order.
    struct Vector3
    {
        float x, y, z;

        static Vector3 zeroVector, oneVector, upVector, downVector, leftVector, rightVector, forwardVector, backVector,
            positiveInfinityVector, negativeInfinityVector;
        static void _cctor();

        void _ctor(float x_, float y_, float z_)
        {
            x = x_;
            y = y_;
            z = z_;
        }
        // Sets z to 0 explicitly, so calling it on a vector already in use does not keep the old
        // z.
        void _ctor(float x_, float y_) { _ctor(x_, y_, 0.0f); }
        void Set(float newX, float newY, float newZ) { _ctor(newX, newY, newZ); }
        float get_Item(int32_t index) const;
        void set_Item(int32_t index, float value);

        static Vector3 Lerp(Vector3 a, Vector3 b, float t)
        {
            // The factor is limited once, and the same t is used for all three components, so the
            // result stays on the line from a to b apart from rounding.
            t = Mathf::Clamp01(t);
            return Vector3{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
        }
        static Vector3 Slerp(Vector3 a, Vector3 b, float t);
        static void Slerp_Injected(Vector3& a, Vector3& b, float t, ostrel::Out<Vector3> ret);
        static Vector3 SmoothDamp(Vector3 current, Vector3 target, Vector3& currentVelocity, float smoothTime,
            float maxSpeed, float deltaTime);
        // No speed limit, over this frame's Time.deltaTime.
        static Vector3 SmoothDamp(Vector3 current, Vector3 target, Vector3& currentVelocity, float smoothTime);
        static Vector3 Scale(Vector3 a, Vector3 b) { return Vector3{a.x * b.x, a.y * b.y, a.z * b.z}; }
        // Changes this vector in place, while the static overload leaves its arguments alone and
        // returns the product.
        void Scale(Vector3 scale)
        {
            x *= scale.x;
            y *= scale.y;
            z *= scale.z;
        }
        // The order of the arguments sets the sign: (1, 0, 0) with (0, 1, 0) gives (0, 0, 1), and
        // swapping them gives (0, 0, -1). Parallel inputs give zero, up to rounding.
        static Vector3 Cross(Vector3 lhs, Vector3 rhs)
        {
            return Vector3{lhs.y * rhs.z - lhs.z * rhs.y, lhs.z * rhs.x - lhs.x * rhs.z, lhs.x * rhs.y - lhs.y * rhs.x};
        }
        static float Dot(Vector3 lhs, Vector3 rhs) { return lhs.x * rhs.x + lhs.y * rhs.y + lhs.z * rhs.z; }
        // Unit vector, or zero when the length is not above 1e-5.
        static Vector3 Normalize(Vector3 value)
        {
            const float m = Magnitude(value);
            // (3, 0, 4) has length 5 and gives (0.6, 0, 0.8), while (1e-6, 0, 0) falls through to
            // zero, which avoids dividing by a tiny length. A NaN length also fails this test and
            // returns zero.
            if (m > kVectorNormalizeThreshold)
                return Vector3{value.x / m, value.y / m, value.z / m};
            return get_zero();
        }
        Vector3 get_normalized() const { return Normalize(*this); }
        // The squares are formed in single precision, so a component above about 1.8e19 makes the
        // sum infinite even though the true length would fit in a float.
        static float Magnitude(Vector3 v) { return Mathf::Sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
        float get_magnitude() const { return Magnitude(*this); }
        static float SqrMagnitude(Vector3 v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
        float get_sqrMagnitude() const { return SqrMagnitude(*this); }
        static float Distance(Vector3 a, Vector3 b)
        {
            const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
            return Mathf::Sqrt(dx * dx + dy * dy + dz * dz);
        }
        static float Angle(Vector3 from, Vector3 to);
        static Vector3 ClampMagnitude(Vector3 vector, float maxLength);
        // Works on each component separately, so the result can be neither input: (1, 5, 3) and
        // (4, 2, 6) give (1, 2, 3).
        static Vector3 Min(Vector3 lhs, Vector3 rhs)
        {
            return Vector3{Mathf::Min(lhs.x, rhs.x), Mathf::Min(lhs.y, rhs.y), Mathf::Min(lhs.z, rhs.z)};
        }
        static Vector3 Max(Vector3 lhs, Vector3 rhs)
        {
            return Vector3{Mathf::Max(lhs.x, rhs.x), Mathf::Max(lhs.y, rhs.y), Mathf::Max(lhs.z, rhs.z)};
        }

        static Vector3 get_zero();
        static Vector3 get_one();
        static Vector3 get_up();
        static Vector3 get_down();
        static Vector3 get_left();
        static Vector3 get_right();
        static Vector3 get_forward();
        static Vector3 get_back();

        static Vector3 op_Addition(Vector3 a, Vector3 b) { return Vector3{a.x + b.x, a.y + b.y, a.z + b.z}; }
        static Vector3 op_Subtraction(Vector3 a, Vector3 b) { return Vector3{a.x - b.x, a.y - b.y, a.z - b.z}; }
        static Vector3 op_UnaryNegation(Vector3 a) { return Vector3{-a.x, -a.y, -a.z}; }
        static Vector3 op_Multiply(Vector3 a, float d) { return Vector3{a.x * d, a.y * d, a.z * d}; }
        static Vector3 op_Multiply(float d, Vector3 a) { return Vector3{a.x * d, a.y * d, a.z * d}; }
        static Vector3 op_Division(Vector3 a, float d) { return Vector3{a.x / d, a.y / d, a.z / d}; }
        // The differences on the three axes add up. An offset of 6e-6 on one axis gives 3.6e-11
        // and passes, but the same offset on all three gives 1.08e-10 and fails.
        static bool op_Equality(Vector3 lhs, Vector3 rhs)
        {
            const float dx = lhs.x - rhs.x, dy = lhs.y - rhs.y, dz = lhs.z - rhs.z;
            return dx * dx + dy * dy + dz * dz < kVectorEqualityTolerance;
        }
        static bool op_Inequality(Vector3 lhs, Vector3 rhs) { return !op_Equality(lhs, rhs); }
        static Vector3 op_Implicit(Vector2 v) { return Vector3{v.x, v.y, 0.0f}; }

        int32_t GetHashCodeImpl() const
        {
            // Each component is shifted differently, so its position counts. (1, 2, 3) gives
            // 0x3F800000 ^ 0 ^ 0x10100000 = 0x2F900000.
            return ValueHash::Combine3(ValueHash::Float(x), ValueHash::Float(y), ValueHash::Float(z));
        }
        bool Equals(const Vector3& other) const { return x == other.x && y == other.y && z == other.z; }
        bool EqualsImpl(System::Object* other) const;
        System::String* ToStringImpl() const;
        System::String* ToString() const { return ToStringImpl(); }

        operator Vector2() const { return Vector2::op_Implicit(*this); }
    };

    struct Vector4
    {
        float x, y, z, w;

        static Vector4 zeroVector, oneVector, positiveInfinityVector, negativeInfinityVector;
        static void _cctor();

        void _ctor(float x_, float y_, float z_, float w_)
        {
            x = x_;
            y = y_;
            z = z_;
            w = w_;
        }
        float get_Item(int32_t index) const;
        void set_Item(int32_t index, float value);

        static float Dot(Vector4 a, Vector4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
        // w counts like the other components: (0, 0, 3, 4) has length 5.
        float get_magnitude() const { return Mathf::Sqrt(Dot(*this, *this)); }
        float get_sqrMagnitude() const { return Dot(*this, *this); }

        static Vector4 get_zero();
        static Vector4 get_one();

        static Vector4 op_Addition(Vector4 a, Vector4 b) { return Vector4{a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
        static Vector4 op_Subtraction(Vector4 a, Vector4 b)
        {
            return Vector4{a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
        }
        static Vector4 op_Multiply(Vector4 a, float d) { return Vector4{a.x * d, a.y * d, a.z * d, a.w * d}; }
        static Vector4 op_Division(Vector4 a, float d) { return Vector4{a.x / d, a.y / d, a.z / d, a.w / d}; }
        static bool op_Equality(Vector4 lhs, Vector4 rhs)
        {
            const float dx = lhs.x - rhs.x, dy = lhs.y - rhs.y, dz = lhs.z - rhs.z, dw = lhs.w - rhs.w;
            return dx * dx + dy * dy + dz * dz + dw * dw < kVectorEqualityTolerance;
        }
        static bool op_Inequality(Vector4 lhs, Vector4 rhs) { return !op_Equality(lhs, rhs); }
        // Drops w without dividing by it: (2, 4, 6, 2) becomes (2, 4, 6), not (1, 2, 3). A caller
        // with homogeneous coordinates has to divide first.
        static Vector3 op_Implicit(Vector4 v) { return Vector3{v.x, v.y, v.z}; }
        static Vector4 op_Implicit(Vector2 v) { return Vector4{v.x, v.y, 0.0f, 0.0f}; }

        int32_t GetHashCodeImpl() const
        {
            return ValueHash::Combine4(ValueHash::Float(x), ValueHash::Float(y), ValueHash::Float(z),
                ValueHash::Float(w));
        }
        bool Equals(const Vector4& other) const { return x == other.x && y == other.y && z == other.z && w == other.w; }
        bool EqualsImpl(System::Object* other) const;
        System::String* ToStringImpl() const;
        System::String* ToString() const { return ToStringImpl(); }

        operator Vector3() const { return op_Implicit(*this); }
    };

    // Defined here because reading v.x needs the complete Vector3. z is discarded.
    inline Vector2 Vector2::op_Implicit(const Vector3& v)
    {
        return Vector2{v.x, v.y};
    }
    inline Vector2::operator Vector3() const
    {
        return Vector3::op_Implicit(*this);
    }
    // The Vector2 overload of op_Implicit matches exactly and wins over the Vector4 one, which
    // would need this very conversion to accept the argument.
    inline Vector2::operator Vector4() const
    {
        return Vector4::op_Implicit(*this);
    }

    // The inline definitions let many source files include this header and still share one copy of
    // each constant.
    inline Vector2 Vector2::zeroVector, Vector2::oneVector, Vector2::upVector, Vector2::downVector, Vector2::leftVector,
        Vector2::rightVector, Vector2::positiveInfinityVector, Vector2::negativeInfinityVector;
    inline Vector3 Vector3::zeroVector, Vector3::oneVector, Vector3::upVector, Vector3::downVector, Vector3::leftVector,
        Vector3::rightVector, Vector3::forwardVector, Vector3::backVector, Vector3::positiveInfinityVector,
        Vector3::negativeInfinityVector;
    inline Vector4 Vector4::zeroVector, Vector4::oneVector, Vector4::positiveInfinityVector,
        Vector4::negativeInfinityVector;

    // The constant getters: copies from the table, filled once by the class initialiser.
    inline Vector2 Vector2::get_zero()
    {
        // Has to come before the read, since the table may still be all zeros when this is the
        // first use of the class.
        ostrel::ClassInit<Vector2>();
        return zeroVector;
    }
    inline Vector3 Vector3::get_zero()
    {
        ostrel::ClassInit<Vector3>();
        return zeroVector;
    }

    // The operators compiled scripts use.
    inline Vector2 operator+(Vector2 a, Vector2 b)
    {
        return Vector2::op_Addition(a, b);
    }
    inline Vector2 operator-(Vector2 a, Vector2 b)
    {
        return Vector2::op_Subtraction(a, b);
    }
    inline Vector2 operator*(Vector2 a, Vector2 b)
    {
        // Multiplies component by component and is not a dot product: (2, 3) * (4, 5) gives (8,
        // 15).
        return Vector2::op_Multiply(a, b);
    }
    inline Vector2 operator/(Vector2 a, Vector2 b)
    {
        return Vector2::op_Division(a, b);
    }
    inline Vector2 operator*(Vector2 a, float d)
    {
        return Vector2::op_Multiply(a, d);
    }
    inline Vector2 operator*(float d, Vector2 a)
    {
        return Vector2::op_Multiply(d, a);
    }
    inline Vector2 operator/(Vector2 a, float d)
    {
        return Vector2::op_Division(a, d);
    }
    inline Vector2 operator-(Vector2 a)
    {
        return Vector2::op_UnaryNegation(a);
    }
    inline bool operator==(Vector2 a, Vector2 b)
    {
        // Forwards to the tolerant test, so C++ callers get the same answer as scripts. Exact
        // comparison needs Equals.
        return Vector2::op_Equality(a, b);
    }
    inline bool operator!=(Vector2 a, Vector2 b)
    {
        return Vector2::op_Inequality(a, b);
    }

    // Vector2 and Vector3 convert to each other implicitly, so adding one to the other is
    // ambiguous and does not compile. Convert one side explicitly.
    inline Vector3 operator+(Vector3 a, Vector3 b)
    {
        return Vector3::op_Addition(a, b);
    }
    inline Vector3 operator-(Vector3 a, Vector3 b)
    {
        return Vector3::op_Subtraction(a, b);
    }
    inline Vector3 operator*(Vector3 a, float d)
    {
        return Vector3::op_Multiply(a, d);
    }
    inline Vector3 operator*(float d, Vector3 a)
    {
        return Vector3::op_Multiply(d, a);
    }
    inline Vector3 operator/(Vector3 a, float d)
    {
        return Vector3::op_Division(a, d);
    }
    inline Vector3 operator-(Vector3 a)
    {
        return Vector3::op_UnaryNegation(a);
    }
    inline bool operator==(Vector3 a, Vector3 b)
    {
        return Vector3::op_Equality(a, b);
    }
    inline bool operator!=(Vector3 a, Vector3 b)
    {
        return Vector3::op_Inequality(a, b);
    }

    inline Vector4 operator+(Vector4 a, Vector4 b)
    {
        return Vector4::op_Addition(a, b);
    }
    inline Vector4 operator-(Vector4 a, Vector4 b)
    {
        return Vector4::op_Subtraction(a, b);
    }
    inline Vector4 operator*(Vector4 a, float d)
    {
        return Vector4::op_Multiply(a, d);
    }
    inline Vector4 operator/(Vector4 a, float d)
    {
        return Vector4::op_Division(a, d);
    }
    inline bool operator==(Vector4 a, Vector4 b)
    {
        return Vector4::op_Equality(a, b);
    }
    inline bool operator!=(Vector4 a, Vector4 b)
    {
        return Vector4::op_Inequality(a, b);
    }

    // The integer vectors the engine names; they have no members of their own.
    struct Vector2Int
    {
        int32_t m_X, m_Y;
    };
    struct Vector3Int
    {
        int32_t m_X, m_Y, m_Z;
    };
}
