// Declarations and bodies of the colour types.
#include "Managed/LudexEngine.CoreModule/Color.h"

namespace LudexEngine
{
    namespace
    {
        // Worked values: 0.5 becomes 127.5 and then 127, since the fraction is dropped and not
        // rounded; 1 gives 255, 2 is clamped and also gives 255, and -1 gives 0.
        uint8_t ColorChannelToByte(float c)
        {
            // Clamping first keeps the product within 0 to 255, so the integer cast cannot
            // overflow. NaN needs its own test below because casting it to an integer is undefined
            // in C++.
            const float v = Mathf::Clamp01(c) * 255.0f;
            // Truncation toward zero as the device converts: NaN gives 0.
            const int32_t truncated = v != v ? 0 : int32_t(v);
            // The value already fits in a byte, so the mask leaves it unchanged.
            return uint8_t(truncated & 0xff);
        }
    }

    Color Color::get_linear() const
    {
        // Only the colour channels follow the gamma curve; alpha is copied as it stands.
        return Color{Mathf::GammaToLinearSpace(r), Mathf::GammaToLinearSpace(g), Mathf::GammaToLinearSpace(b), a};
    }

    bool Color::EqualsImpl(System::Object* other) const
    {
        // The exact type is checked before unboxing, so null or a boxed Color32 compares unequal
        // instead of being read as a Color.
        if (other == nullptr || other->klass != ostrel::ClassOf<Color>())
            return false;
        return Equals(ostrel::Unbox<Color>(other));
    }

    System::String* Color::ToStringImpl() const
    {
        // Three decimals per channel: red prints as RGBA(1.000, 0.000, 0.000, 1.000).
        return ValueText::Format("RGBA({0:F3}, {1:F3}, {2:F3}, {3:F3})", r, g, b, a);
    }
    System::String* Color32::ToStringImpl() const
    {
        // Bytes print as whole numbers, so the same red reads RGBA(255, 0, 0, 255).
        return ValueText::Format("RGBA({0}, {1}, {2}, {3})", r, g, b, a);
    }

    Color32 Color32::op_Implicit(Color c)
    {
        return Color32{ColorChannelToByte(c.r), ColorChannelToByte(c.g), ColorChannelToByte(c.b),
            ColorChannelToByte(c.a)};
    }
}

// clang-format off
OSTREL_STRUCT(LudexEngine::Color, Serializable)
{
    OSTREL_FIELDS(r, g, b, a)
    OSTREL_CTOR(void(float, float, float, float))
    OSTREL_CTOR(void(float, float, float))
    OSTREL_METHODS(get_red, get_green, get_blue, get_white, get_black, get_yellow, get_cyan, get_magenta, get_gray,
        get_clear, op_Addition, op_Subtraction)
    OSTREL_STATIC_OVERLOAD(op_Multiply, LudexEngine::Color(LudexEngine::Color, LudexEngine::Color))
    OSTREL_STATIC_OVERLOAD(op_Multiply, LudexEngine::Color(LudexEngine::Color, float))
    OSTREL_METHODS(RGBMultiplied, Lerp, op_Equality, op_Inequality)
    OSTREL_STATIC_OVERLOAD(op_Implicit, LudexEngine::Vector4(LudexEngine::Color))
    OSTREL_STATIC_OVERLOAD(op_Implicit, LudexEngine::Color(LudexEngine::Vector4))
    OSTREL_METHODS(get_linear, get_maxColorComponent)
    OSTREL_OVERRIDES(GetHashCode, Equals, ToString)
    OSTREL_CONST_OVERLOAD(Equals, bool(const LudexEngine::Color&))
}

OSTREL_STRUCT(LudexEngine::Color32, Serializable)
{
    OSTREL_FIELDS(r, g, b, a)
    OSTREL_CTOR()
    OSTREL_STATIC_OVERLOAD(op_Implicit, LudexEngine::Color32(LudexEngine::Color))
    OSTREL_STATIC_OVERLOAD(op_Implicit, LudexEngine::Color(LudexEngine::Color32))
    OSTREL_OVERRIDE(ToString)
}

OSTREL_STRUCT(LudexEngine::GradientColorKey)
{
    OSTREL_FIELDS(color, time)
}
