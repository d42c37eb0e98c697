// Declarations and bodies of the global-illumination light records and their conversion.
#include "Managed/LudexEngine.CoreModule/GlobalIllumination.h"

#include "Managed/LudexEngine.CoreModule/Mathf.h"
#include "Managed/LudexEngine.CoreModule/RenderPipeline.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"

using Ludex::Collections::Allocator;
using Ludex::Collections::NativeArray;

namespace LudexEngine::Experimental::GlobalIllumination
{
    namespace
    {
        constexpr float kDegreesToRadians = 3.14159265358979323846f / 180.0f;

        Light* LightOrRaise(Light* light)
        {
            if (light == nullptr)
                ostrel_aot_throw_null_reference();
            return light;
        }

        // instanceID, shadow, mode and the two colours, common to every kind.
        template<typename Record>
        void ExtractCommon(Light* light, Record& record)
        {
            record.instanceID = LightOrRaise(light)->GetInstanceID();
            record.mode = LightMode::Realtime;
            record.shadow = light->get_shadows() != LightShadows::None ? 1 : 0;
            record.color = LinearColor::Convert(light->get_color(), light->get_intensity());
            record.indirectColor = LightmapperUtils::ExtractIndirect(light);
        }

        template<typename Record>
        void InitCommon(LightDataGI& data, const Record& record)
        {
            data.instanceID = record.instanceID;
            data.mode = record.mode;
            data.shadow = record.shadow;
            data.color = record.color;
            data.indirectColor = record.indirectColor;
        }

        template<typename Record>
        LightDataGI Packed(Light* light)
        {
            Record record{};
            LightmapperUtils::Extract(light, record);
            LightDataGI data{};
            data.Init(record);
            return data;
        }
    }

    LinearColor LinearColor::Convert(Color color, float intensity)
    {
        Color value;
        if (LudexEngine::Rendering::GraphicsSettings::get_lightsUseLinearIntensity())
        {
            value = color.get_linear();
            value.r *= intensity;
            value.g *= intensity;
            value.b *= intensity;
        }
        else
        {
            value = Color{color.r * intensity, color.g * intensity, color.b * intensity, color.a}.get_linear();
        }
        const float largest = Mathf::Max(value.r, Mathf::Max(value.g, value.b));
        if (largest <= 0.0f)
            return Black();
        const float scale = 1.0f / largest;
        return LinearColor{value.r * scale, value.g * scale, value.b * scale, largest};
    }

    void LightDataGI::Init(DirectionalLight& light)
    {
        InitCommon(*this, light);
        orientation = Quaternion::LookRotation(light.direction, Vector3::get_up());
        position = Vector3::get_zero();
        range = 0;
        coneAngle = 0;
        innerConeAngle = 0;
        shape0 = light.penumbraWidthRadian;
        shape1 = 0;
        type = LightType::Directional;
        falloff = FalloffType::Undefined;
    }

    void LightDataGI::Init(PointLight& light)
    {
        InitCommon(*this, light);
        orientation = Quaternion::get_identity();
        position = light.position;
        range = light.range;
        coneAngle = 0;
        innerConeAngle = 0;
        shape0 = light.sphereRadius;
        shape1 = 0;
        type = LightType::Point;
        falloff = light.falloff;
    }

    void LightDataGI::Init(SpotLight& light)
    {
        InitCommon(*this, light);
        orientation = light.orientation;
        position = light.position;
        range = light.range;
        coneAngle = light.coneAngle;
        innerConeAngle = light.innerConeAngle;
        shape0 = light.sphereRadius;
        shape1 = 0;
        type = LightType::Spot;
        falloff = light.falloff;
    }

    void LightDataGI::Init(RectangleLight& light)
    {
        InitCommon(*this, light);
        orientation = light.orientation;
        position = light.position;
        range = light.range;
        coneAngle = 0;
        innerConeAngle = 0;
        shape0 = light.width;
        shape1 = light.height;
        type = LightType::Rectangle;
        falloff = light.falloff;
    }

    void LightDataGI::Init(DiscLight& light)
    {
        InitCommon(*this, light);
        orientation = light.orientation;
        position = light.position;
        range = light.range;
        coneAngle = 0;
        innerConeAngle = 0;
        shape0 = light.radius;
        shape1 = 0;
        type = LightType::Disc;
        falloff = light.falloff;
    }

    void LightDataGI::InitNoBake(int32_t lightInstanceID)
    {
        instanceID = lightInstanceID;
        mode = LightMode::NotBaked;
    }

    void LightmapperUtils::Extract(Light* light, DirectionalLight& dir)
    {
        ExtractCommon(light, dir);
        dir.direction = light->get_transform()->get_forward();
        dir.penumbraWidthRadian = 0;
    }

    void LightmapperUtils::Extract(Light* light, PointLight& point)
    {
        ExtractCommon(light, point);
        point.position = light->get_transform()->get_position();
        point.range = light->get_range();
        point.sphereRadius = 0;
        point.falloff = FalloffType::InverseSquared;
    }

    void LightmapperUtils::Extract(Light* light, SpotLight& spot)
    {
        ExtractCommon(light, spot);
        Transform* transform = light->get_transform();
        spot.position = transform->get_position();
        spot.orientation = transform->get_rotation();
        spot.range = light->get_range();
        spot.sphereRadius = 0;
        spot.coneAngle = light->get_spotAngle() * kDegreesToRadians;
        spot.innerConeAngle = ExtractInnerCone(light);
        spot.falloff = FalloffType::InverseSquared;
    }

    void LightmapperUtils::Extract(Light* light, RectangleLight& rect)
    {
        ExtractCommon(light, rect);
        Transform* transform = light->get_transform();
        rect.position = transform->get_position();
        rect.orientation = transform->get_rotation();
        rect.range = light->get_range();
        rect.width = 0;
        rect.height = 0;
        rect.falloff = FalloffType::InverseSquared;
    }

    void LightmapperUtils::Extract(Light* light, DiscLight& disc)
    {
        ExtractCommon(light, disc);
        Transform* transform = light->get_transform();
        disc.position = transform->get_position();
        disc.orientation = transform->get_rotation();
        disc.range = light->get_range();
        disc.radius = 0;
        disc.falloff = FalloffType::InverseSquared;
    }

    LinearColor LightmapperUtils::ExtractIndirect(Light* light)
    {
        LightOrRaise(light);
        return LinearColor::Convert(light->get_color(), light->get_intensity() * light->get_bounceIntensity());
    }

    float LightmapperUtils::ExtractInnerCone(Light* light)
    {
        const float half = LightOrRaise(light)->get_spotAngle() * 0.5f * kDegreesToRadians;
        return 2.0f * Mathf::Atan(Mathf::Tan(half) * 46.0f * 0.015625f);
    }

    void Lightmapping::_cctor()
    {
        s_DefaultDelegate = ostrel::NewDelegate<RequestLightsDelegate, &Lightmapping::DefaultRequestLights>();
        s_RequestLightsDelegate = s_DefaultDelegate;
    }

    void Lightmapping::RequestLights(ostrel::Array<ostrel::Ref<Light>>* lights, System::IntPtr lightsOutput,
        int32_t outputCount)
    {
        ostrel::ClassInit<Lightmapping>();
        auto output = NativeArray<LightDataGI>::Wrap(lightsOutput.value, outputCount, Allocator::None);
        s_RequestLightsDelegate->Invoke(lights, output);
    }

    void Lightmapping::SetDelegate(RequestLightsDelegate* del)
    {
        ostrel::ClassInit<Lightmapping>();
        s_RequestLightsDelegate = del != nullptr ? del : s_DefaultDelegate.Get();
    }

    Lightmapping::RequestLightsDelegate* Lightmapping::GetDelegate()
    {
        ostrel::ClassInit<Lightmapping>();
        return s_RequestLightsDelegate;
    }

    void Lightmapping::ResetDelegate()
    {
        ostrel::ClassInit<Lightmapping>();
        s_RequestLightsDelegate = s_DefaultDelegate;
    }

    void Lightmapping::DefaultRequestLights(ostrel::Array<ostrel::Ref<Light>>* requests,
        NativeArray<LightDataGI> lightsOutput)
    {
        if (requests == nullptr)
            ostrel_aot_throw_null_reference();
        LightDataGI data{};
        const int64_t count = requests->Length();
        for (int64_t i = 0; i < count; ++i)
        {
            Light* light = LightOrRaise((*requests)[i]);
            switch (light->get_type())
            {
                case LudexEngine::LightType::Spot: data = Packed<SpotLight>(light); break;
                case LudexEngine::LightType::Directional: data = Packed<DirectionalLight>(light); break;
                case LudexEngine::LightType::Point: data = Packed<PointLight>(light); break;
                case LudexEngine::LightType::Area: data = Packed<RectangleLight>(light); break;
                case LudexEngine::LightType::Disc: data = Packed<DiscLight>(light); break;
                default:
                    // Cleared first, so that no field of an earlier light stays in the record.
                    data = LightDataGI{};
                    data.InitNoBake(light->GetInstanceID());
                    break;
            }
            lightsOutput.set_Item(int32_t(i), data);
        }
    }
}

// clang-format off
OSTREL_ENUM(LudexEngine::Experimental::GlobalIllumination::LightType)
{
    OSTREL_ENUM_VALUES(Directional, Point, Spot, Rectangle, Disc)
}

OSTREL_ENUM(LudexEngine::Experimental::GlobalIllumination::LightMode)
{
    OSTREL_ENUM_VALUES(Realtime, NotBaked)
}

OSTREL_ENUM(LudexEngine::Experimental::GlobalIllumination::FalloffType)
{
    OSTREL_ENUM_VALUES(InverseSquared, Undefined)
}

OSTREL_STRUCT(LudexEngine::Experimental::GlobalIllumination::LinearColor)
{
    OSTREL_FIELDS(red, green, blue, intensity)
    OSTREL_METHODS(Convert, Black)
}

OSTREL_STRUCT(LudexEngine::Experimental::GlobalIllumination::DirectionalLight)
{
    OSTREL_FIELDS(instanceID, shadow, mode, direction, color, indirectColor, penumbraWidthRadian)
}

OSTREL_STRUCT(LudexEngine::Experimental::GlobalIllumination::PointLight)
{
    OSTREL_FIELDS(instanceID, shadow, mode, position, color, indirectColor, range, sphereRadius, falloff)
}

OSTREL_STRUCT(LudexEngine::Experimental::GlobalIllumination::SpotLight)
{
    OSTREL_FIELDS(instanceID, shadow, mode, position, orientation, color, indirectColor, range, sphereRadius,
        coneAngle, innerConeAngle, falloff)
}

OSTREL_STRUCT(LudexEngine::Experimental::GlobalIllumination::RectangleLight)
{
    OSTREL_FIELDS(instanceID, shadow, mode, position, orientation, color, indirectColor, range, width, height,
        falloff)
}

OSTREL_STRUCT(LudexEngine::Experimental::GlobalIllumination::DiscLight)
{
    OSTREL_FIELDS(instanceID, shadow, mode, position, orientation, color, indirectColor, range, radius, falloff)
}

OSTREL_STRUCT(LudexEngine::Experimental::GlobalIllumination::LightDataGI)
{
    OSTREL_FIELDS(instanceID, color, indirectColor, orientation, position, range, coneAngle, innerConeAngle, shape0,
        shape1, type, mode, shadow, falloff)
    OSTREL_OVERLOAD(Init, void(LudexEngine::Experimental::GlobalIllumination::DirectionalLight&))
    OSTREL_OVERLOAD(Init, void(LudexEngine::Experimental::GlobalIllumination::PointLight&))
    OSTREL_OVERLOAD(Init, void(LudexEngine::Experimental::GlobalIllumination::SpotLight&))
    OSTREL_OVERLOAD(Init, void(LudexEngine::Experimental::GlobalIllumination::RectangleLight&))
    OSTREL_OVERLOAD(Init, void(LudexEngine::Experimental::GlobalIllumination::DiscLight&))
    OSTREL_METHODS(InitNoBake)
}

OSTREL_CLASS(LudexEngine::Experimental::GlobalIllumination::LightmapperUtils, System::Object, Sealed)
{
    OSTREL_STATIC_OVERLOAD(Extract, void(LudexEngine::Light*, LudexEngine::Experimental::GlobalIllumination::DirectionalLight&))
    OSTREL_STATIC_OVERLOAD(Extract, void(LudexEngine::Light*, LudexEngine::Experimental::GlobalIllumination::PointLight&))
    OSTREL_STATIC_OVERLOAD(Extract, void(LudexEngine::Light*, LudexEngine::Experimental::GlobalIllumination::SpotLight&))
    OSTREL_STATIC_OVERLOAD(Extract, void(LudexEngine::Light*, LudexEngine::Experimental::GlobalIllumination::RectangleLight&))
    OSTREL_STATIC_OVERLOAD(Extract, void(LudexEngine::Light*, LudexEngine::Experimental::GlobalIllumination::DiscLight&))
    OSTREL_METHODS(ExtractIndirect, ExtractInnerCone)
}

OSTREL_CLASS(LudexEngine::Experimental::GlobalIllumination::Lightmapping::RequestLightsDelegate,
    System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(LudexEngine::Experimental::GlobalIllumination::Lightmapping, System::Object, Sealed)
{
    OSTREL_FIELD(s_DefaultDelegate, Private)
    OSTREL_FIELD(s_RequestLightsDelegate, Private)
    OSTREL_CCTOR(_cctor)
    OSTREL_METHODS(RequestLights, SetDelegate, GetDelegate, ResetDelegate)
    OSTREL_METHOD(DefaultRequestLights, Private)
}
// clang-format on
