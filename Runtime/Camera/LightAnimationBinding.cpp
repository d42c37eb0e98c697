/*
 * Connects named animation curves to a light through a table of getter and setter function
 * pointers. A getter reads the light's current record without copying it, while a setter goes
 * through the light's writable record or its own setter, so a record shared with render jobs is
 * not changed under them. After the write, setters notify listeners and refresh whatever derived
 * state the property feeds. The single table is created on first initialisation, handed to the
 * animation module under the Light type, and owned here until cleanup.
 */
#include "Runtime/Camera/LightAnimationBinding.h"

#include <cmath>

#include "Modules/Animation/Public/AnimationModule.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/Light.h"

namespace
{
    // Owned by this file: allocated in InitializeLightAnimationBinding, freed in
    // CleanupLightAnimationBinding, and null in between uses. The module is given the bare
    // pointer.
    GenericPropertyBindingT<16>* s_LightBinding = nullptr;

    // The cast is unchecked. It holds because the table is registered for the Light type, so these
    // accessors must not be put in another type's table.
    Light& AsLight(Object& o)
    {
        return static_cast<Light&>(o);
    }

    // Curves deliver floats even for a switch, so near-zero values count as off: 0.0005 is off,
    // while 0.5 and -1 are both on.
    bool IsSwitchedOn(float value)
    {
        return std::fabs(value) > 0.001f;
    }

    template<int kChannel>
    float GetColorChannel(Object& o)
    {
        return AsLight(o).GetColor()[kChannel];
    }

    // Changes one channel of a copy and passes the whole colour to SetColor, so the other three
    // keep their current values. A clip that animates all four channels therefore makes four
    // SetColor calls.
    template<int kChannel>
    void SetColorChannel(Object& o, float value)
    {
        ColorRGBAf color = AsLight(o).GetColor();
        color[kChannel] = value;
        AsLight(o).SetColor(color);
    }

    template<float SharedLightData::*kField>
    float GetLightValue(Object& o)
    {
        return AsLight(o).GetSharedData()->*kField;
    }

    // Stores, clamps through the consistency check, notifies and recalculates.
    template<float SharedLightData::*kField>
    void SetCheckedLightValue(Object& o, float value)
    {
        Light& light = AsLight(o);
        light.GetWritableData().*kField = value;
        // The check runs before the notice and the recalculation, so listeners and derived values
        // see the clamped number rather than the raw curve value.
        light.CheckConsistency();
        light.LightChanged();
        light.Precalc();
    }

    float GetDrawHalo(Object& o)
    {
        return AsLight(o).GetSharedData()->m_DrawHalo ? 1.0f : 0.0f;
    }

    void SetDrawHalo(Object& o, float value)
    {
        Light& light = AsLight(o);
        light.GetWritableData().m_DrawHalo = IsSwitchedOn(value);
        light.LightChanged();
        // The halo object exists apart from the record, so it has to be created or removed here
        // for the new switch to show.
        light.UpdateHalo();
    }

    float GetIntensity(Object& o)
    {
        return AsLight(o).GetIntensity();
    }

    void SetIntensity(Object& o, float value)
    {
        AsLight(o).SetIntensity(value);
    }

    float GetRange(Object& o)
    {
        const SharedLightData& d = *AsLight(o).GetSharedData();
        return d.m_Type == kLightRectangle || d.m_Type == kLightDisc ? d.boundingRadius : d.m_Range;
    }

    void SetRange(Object& o, float value)
    {
        Light& light = AsLight(o);
        // This path runs no consistency check, so the lower bound is applied here: a curve value
        // of -2 stores 0.
        light.GetWritableData().m_Range = value < 0.0f ? 0.0f : value;
        light.LightChanged();
        light.Precalc();
    }

    template<float ShadowSettings::*kField>
    float GetShadowValue(Object& o)
    {
        return AsLight(o).GetSharedData()->m_Shadows.*kField;
    }

    // Writes the field and notifies listeners, but skips Precalc, unlike the range and temperature
    // setters.
    template<float ShadowSettings::*kField>
    void SetShadowValue(Object& o, float value)
    {
        Light& light = AsLight(o);
        light.GetWritableData().m_Shadows.*kField = value;
        light.LightChanged();
    }

    // The temperature in kelvin, animated as the float it is stored as.
    void SetColorTemperature(Object& o, float value)
    {
        Light& light = AsLight(o);
        light.GetWritableData().m_ColorTemperature = value;
        light.LightChanged();
        light.Precalc();
    }

    // The strings are the property paths that curves are matched by, so renaming one detaches
    // existing clips. Member pointers as template arguments give each field its own plain
    // function, with no state to carry.
    void RegisterLightProperties(GenericPropertyBindingT<16>& table)
    {
        table.Register("m_Color.r", TypeOf<float>(), &GetColorChannel<0>, &SetColorChannel<0>, 0);
        table.Register("m_Color.g", TypeOf<float>(), &GetColorChannel<1>, &SetColorChannel<1>, 0);
        table.Register("m_Color.b", TypeOf<float>(), &GetColorChannel<2>, &SetColorChannel<2>, 0);
        table.Register("m_Color.a", TypeOf<float>(), &GetColorChannel<3>, &SetColorChannel<3>, 0);
        table.Register("m_CookieSize", TypeOf<float>(), &GetLightValue<&SharedLightData::m_CookieSize>,
            &SetCheckedLightValue<&SharedLightData::m_CookieSize>, 0);
        table.Register("m_DrawHalo", TypeOf<bool>(), &GetDrawHalo, &SetDrawHalo, 0);
        table.Register("m_Intensity", TypeOf<float>(), &GetIntensity, &SetIntensity, 0);
        table.Register("m_Range", TypeOf<float>(), &GetRange, &SetRange, 0);
        table.Register("m_Shadows.m_Strength", TypeOf<float>(), &GetShadowValue<&ShadowSettings::m_Strength>,
            &SetShadowValue<&ShadowSettings::m_Strength>, 0);
        table.Register("m_Shadows.m_Bias", TypeOf<float>(), &GetShadowValue<&ShadowSettings::m_Bias>,
            &SetShadowValue<&ShadowSettings::m_Bias>, 0);
        table.Register("m_Shadows.m_NormalBias", TypeOf<float>(), &GetShadowValue<&ShadowSettings::m_NormalBias>,
            &SetShadowValue<&ShadowSettings::m_NormalBias>, 0);
        table.Register("m_Shadows.m_NearPlane", TypeOf<float>(), &GetShadowValue<&ShadowSettings::m_NearPlane>,
            &SetShadowValue<&ShadowSettings::m_NearPlane>, 0);
        table.Register("m_SpotAngle", TypeOf<float>(), &GetLightValue<&SharedLightData::m_SpotAngle>,
            &SetCheckedLightValue<&SharedLightData::m_SpotAngle>, 0);
        table.Register("m_ColorTemperature", TypeOf<float>(), &GetLightValue<&SharedLightData::m_ColorTemperature>,
            &SetColorTemperature, 0);
    }
}

void InitializeLightAnimationBinding()
{
    IAnimation& animation = GetAnimationModule();
    if (!animation.IsRegistered())
        return;
    // A repeated call keeps the existing table and only registers it again.
    if (s_LightBinding == nullptr)
    {
        s_LightBinding = LUDEX_NEW(GenericPropertyBindingT<16>, kMemAnimation)();
        RegisterLightProperties(*s_LightBinding);
    }
    animation.RegisterAnimationBinding(TypeOf<Light>(), kLightAnimationBindingType, s_LightBinding);
}

void CleanupLightAnimationBinding()
{
    LUDEX_DELETE(s_LightBinding, kMemAnimation);
    // Clearing the pointer lets a later initialisation build a new table and makes the getter
    // return null meanwhile.
    s_LightBinding = nullptr;
}

GenericPropertyBindingT<16>* GetLightAnimationBinding()
{
    return s_LightBinding;
}
