// LudexEngine.Light: internal-call wrappers over the native light's type, colour, intensity, range
// and shadow settings.
#pragma once

#include "Managed/LudexEngine.CoreModule/Color.h"
#include "Managed/LudexEngine.CoreModule/CoreModule.h"

namespace LudexEngine
{
    enum class LightType : int32_t
    {
        Spot = 0,
        Directional = 1,
        Point = 2,
        Area = 3,
        Disc = 4
    };

    enum class LightShadows : int32_t
    {
        None = 0,
        Hard = 1,
        Soft = 2
    };

    struct Light : Behaviour
    {
        void _ctor() {}

        LightType get_type();
        float get_spotAngle();
        Color get_color();
        void set_color(Color value);
        float get_intensity();
        void set_intensity(float value);
        float get_bounceIntensity();
        float get_range();
        LightShadows get_shadows();
        float get_shadowStrength();
        void set_shadowStrength(float value);
    };
}
