// LudexEngine.Color (four float channels) and LudexEngine.Color32 (four bytes, r the low byte of the
// little-endian word), with the conversions between them.
#pragma once

#include "Managed/LudexEngine.CoreModule/Vector.h"

namespace LudexEngine
{
    // Channels are plain floats with no enforced range: arithmetic may leave 0 to 1, and only
    // Lerp's factor and the conversion to Color32 are clamped.
    struct Color
    {
        float r, g, b, a;

        void _ctor(float r_, float g_, float b_, float a_)
        {
            r = r_;
            g = g_;
            b = b_;
            a = a_;
        }
        // Leaving alpha out means opaque, not zero.
        void _ctor(float r_, float g_, float b_) { _ctor(r_, g_, b_, 1.0f); }

        // New values on every call; nothing is cached.
        static Color get_red() { return Color{1.0f, 0.0f, 0.0f, 1.0f}; }
        static Color get_green() { return Color{0.0f, 1.0f, 0.0f, 1.0f}; }
        static Color get_blue() { return Color{0.0f, 0.0f, 1.0f, 1.0f}; }
        static Color get_white() { return Color{1.0f, 1.0f, 1.0f, 1.0f}; }
        static Color get_black() { return Color{0.0f, 0.0f, 0.0f, 1.0f}; }
        // Not pure red plus green: the green and blue values are 235/255 and 4/255, so it converts
        // to the bytes 255, 235, 4, 255.
        static Color get_yellow() { return Color{1.0f, 0.921568632f, 0.0156862754f, 1.0f}; }
        static Color get_cyan() { return Color{0.0f, 1.0f, 1.0f, 1.0f}; }
        static Color get_magenta() { return Color{1.0f, 0.0f, 1.0f, 1.0f}; }
        static Color get_gray() { return Color{0.5f, 0.5f, 0.5f, 1.0f}; }
        // Differs from black only in alpha, which is 0 here and 1 there.
        static Color get_clear() { return Color{0.0f, 0.0f, 0.0f, 0.0f}; }

        // Alpha is added too and nothing is clamped: red plus red gives (2, 0, 0, 2).
        static Color op_Addition(Color x, Color y) { return Color{x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a}; }
        // Subtracting one opaque colour from another leaves alpha 0, and channels can go negative.
        static Color op_Subtraction(Color x, Color y) { return Color{x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a}; }
        static Color op_Multiply(Color x, Color y) { return Color{x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a}; }
        // Scales alpha along with the colour; RGBMultiplied is the form that keeps alpha.
        static Color op_Multiply(Color x, float m) { return Color{x.r * m, x.g * m, x.b * m, x.a * m}; }
        Color RGBMultiplied(float m) const { return Color{r * m, g * m, b * m, a}; }
        static Color Lerp(Color x, Color y, float t)
        {
            // The factor cannot extrapolate: 2 acts as 1 and -1 acts as 0. Black to white at 0.25
            // gives (0.25, 0.25, 0.25, 1).
            t = Mathf::Clamp01(t);
            return Color{x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
        }
        static bool op_Equality(Color lhs, Color rhs)
        {
            // Uses Vector4's operator, whereas Equals compares channel by channel through
            // ValueHash, so a change to one rule does not carry over to the other.
            return Vector4::op_Equality(op_Implicit(lhs), op_Implicit(rhs));
        }
        static bool op_Inequality(Color lhs, Color rhs) { return !op_Equality(lhs, rhs); }
        static Vector4 op_Implicit(Color c) { return Vector4{c.r, c.g, c.b, c.a}; }
        static Color op_Implicit(Vector4 v) { return Color{v.x, v.y, v.z, v.w}; }
        Color get_linear() const;
        // Alpha is ignored: (0.2, 0.7, 0.5) gives 0.7 whatever its alpha.
        float get_maxColorComponent() const
        {
            const float m = r > g ? r : g;
            return m > b ? m : b;
        }

        // Hashes as the Vector4 with the same components. Any change must keep colours that Equals
        // accepts on the same hash.
        int32_t GetHashCodeImpl() const { return op_Implicit(*this).GetHashCodeImpl(); }
        // Each channel equal, or both NaN.
        bool Equals(const Color& other) const
        {
            return ValueHash::FloatEquals(r, other.r) && ValueHash::FloatEquals(g, other.g) &&
                ValueHash::FloatEquals(b, other.b) && ValueHash::FloatEquals(a, other.a);
        }
        bool EqualsImpl(System::Object* other) const;
        System::String* ToStringImpl() const;
        System::String* ToString() const { return ToStringImpl(); }
    };

    // The C++ operators forward to the op_ methods, so native callers and the declared managed
    // operators share one implementation.
    inline Color operator+(Color x, Color y)
    {
        return Color::op_Addition(x, y);
    }
    inline Color operator-(Color x, Color y)
    {
        return Color::op_Subtraction(x, y);
    }
    inline Color operator*(Color x, Color y)
    {
        return Color::op_Multiply(x, y);
    }
    inline Color operator*(Color x, float m)
    {
        return Color::op_Multiply(x, m);
    }
    inline bool operator==(Color x, Color y)
    {
        return Color::op_Equality(x, y);
    }
    inline bool operator!=(Color x, Color y)
    {
        return Color::op_Inequality(x, y);
    }

    struct Color32
    {
        // Declaration order is memory order; reordering these would swap channels wherever the
        // struct is read as raw bytes.
        uint8_t r, g, b, a;

        void _ctor(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_)
        {
            r = r_;
            g = g_;
            b = b_;
            a = a_;
        }
        // Each channel clamped to 0..1 (NaN stays NaN), times 255, truncated, low 8 bits kept; NaN gives 0.
        static Color32 op_Implicit(Color c);
        static Color op_Implicit(Color32 c)
        {
            // The float casts avoid integer division, which would turn every value below 255 into
            // 0. Here 0 gives 0, 255 gives exactly 1, and 128 gives about 0.502.
            return Color{float(c.r) / 255.0f, float(c.g) / 255.0f, float(c.b) / 255.0f, float(c.a) / 255.0f};
        }
        System::String* ToStringImpl() const;
        System::String* ToString() const { return ToStringImpl(); }
    };

    // One colour key of a gradient: its colour and its time in [0, 1].
    struct GradientColorKey
    {
        Color color;
        float time;
    };
}
