// Declarations and bodies of LudexEngine.Light.
#include "Managed/LudexEngine.CoreModule/Light.h"

using namespace ostrel;

namespace LudexEngine
{
    namespace
    {
        OSTREL_ICALL(s_LightGetType, "LudexEngine.Light::get_type()", int32_t(Light*))
        OSTREL_ICALL(s_LightGetSpotAngle, "LudexEngine.Light::get_spotAngle()", float(Light*))
        OSTREL_ICALL(s_LightGetColor, "LudexEngine.Light::get_color_Injected(LudexEngine.Color&)", void(Light*, Color*))
        OSTREL_ICALL(s_LightSetColor, "LudexEngine.Light::set_color_Injected(LudexEngine.Color&)", void(Light*, Color*))
        OSTREL_ICALL(s_LightGetIntensity, "LudexEngine.Light::get_intensity()", float(Light*))
        OSTREL_ICALL(s_LightSetIntensity, "LudexEngine.Light::set_intensity(System.Single)", void(Light*, float))
        OSTREL_ICALL(s_LightGetBounceIntensity, "LudexEngine.Light::get_bounceIntensity()", float(Light*))
        OSTREL_ICALL(s_LightGetRange, "LudexEngine.Light::get_range()", float(Light*))
        OSTREL_ICALL(s_LightGetShadows, "LudexEngine.Light::get_shadows()", int32_t(Light*))
        OSTREL_ICALL(s_LightGetShadowStrength, "LudexEngine.Light::get_shadowStrength()", float(Light*))
        OSTREL_ICALL(s_LightSetShadowStrength, "LudexEngine.Light::set_shadowStrength(System.Single)",
            void(Light*, float))
    }

    // clang-format off
    LightType Light::get_type() { return LightType(s_LightGetType(this)); }
    float Light::get_spotAngle() { return s_LightGetSpotAngle(this); }
    float Light::get_intensity() { return s_LightGetIntensity(this); }
    void Light::set_intensity(float value) { s_LightSetIntensity(this, value); }
    float Light::get_bounceIntensity() { return s_LightGetBounceIntensity(this); }
    float Light::get_range() { return s_LightGetRange(this); }
    LightShadows Light::get_shadows() { return LightShadows(s_LightGetShadows(this)); }
    float Light::get_shadowStrength() { return s_LightGetShadowStrength(this); }
    void Light::set_shadowStrength(float value) { s_LightSetShadowStrength(this, value); }
    // clang-format on

    Color Light::get_color()
    {
        Color result{};
        s_LightGetColor(this, &result);
        return result;
    }
    void Light::set_color(Color value)
    {
        s_LightSetColor(this, &value);
    }
}

OSTREL_ENUM(LudexEngine::LightType)
{
    OSTREL_ENUM_VALUES(Spot, Directional, Point, Area, Disc)
}

OSTREL_ENUM(LudexEngine::LightShadows)
{
    OSTREL_ENUM_VALUES(None, Hard, Soft)
}

OSTREL_CLASS(LudexEngine::Light, LudexEngine::Behaviour, Sealed)
{
    OSTREL_CTOR()
    OSTREL_METHODS(get_type, get_spotAngle, get_color, set_color, get_intensity, set_intensity, get_bounceIntensity,
        get_range, get_shadows, get_shadowStrength, set_shadowStrength)
}
