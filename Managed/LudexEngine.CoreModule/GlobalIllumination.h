// The lights' data for the global-illumination runtime: the per-kind light records read from
// LudexEngine.Light and its transform, their colours as a normalised linear colour with an
// intensity, the packed 88-byte record the engine reads, and the replaceable conversion callback
// the engine calls through Lightmapping.RequestLights.
#pragma once

#include "Managed/LudexEngine.CoreModule/Color.h"
#include "Managed/LudexEngine.CoreModule/Light.h"
#include "Managed/LudexEngine.CoreModule/NativeArray.h"
#include "Managed/LudexEngine.CoreModule/Quaternion.h"
#include "Managed/LudexEngine.CoreModule/Vector.h"

namespace LudexEngine::Experimental::GlobalIllumination
{
    enum class LightType : uint8_t
    {
        Directional = 0,
        Point = 1,
        Spot = 2,
        Rectangle = 3,
        Disc = 4
    };

    enum class LightMode : uint8_t
    {
        Realtime = 0,
        NotBaked = 3
    };

    enum class FalloffType : uint8_t
    {
        InverseSquared = 3,
        // Directional lights: no falloff.
        Undefined = 4
    };

    // r, g, b divided by their largest component, which is the intensity.
    struct LinearColor
    {
        float red;
        float green;
        float blue;
        float intensity;

        static LinearColor Convert(Color color, float intensity);
        static LinearColor Black() { return LinearColor{0, 0, 0, 0}; }
    };

    struct DirectionalLight
    {
        int32_t instanceID;
        uint8_t shadow;
        LightMode mode;
        Vector3 direction;
        LinearColor color;
        LinearColor indirectColor;
        float penumbraWidthRadian;
    };

    struct PointLight
    {
        int32_t instanceID;
        uint8_t shadow;
        LightMode mode;
        Vector3 position;
        LinearColor color;
        LinearColor indirectColor;
        float range;
        float sphereRadius;
        FalloffType falloff;
    };

    struct SpotLight
    {
        int32_t instanceID;
        uint8_t shadow;
        LightMode mode;
        Vector3 position;
        Quaternion orientation;
        LinearColor color;
        LinearColor indirectColor;
        float range;
        float sphereRadius;
        float coneAngle;
        float innerConeAngle;
        FalloffType falloff;
    };

    struct RectangleLight
    {
        int32_t instanceID;
        uint8_t shadow;
        LightMode mode;
        Vector3 position;
        Quaternion orientation;
        LinearColor color;
        LinearColor indirectColor;
        float range;
        float width;
        float height;
        FalloffType falloff;
    };

    struct DiscLight
    {
        int32_t instanceID;
        uint8_t shadow;
        LightMode mode;
        Vector3 position;
        Quaternion orientation;
        LinearColor color;
        LinearColor indirectColor;
        float range;
        float radius;
        FalloffType falloff;
    };

    // The record the engine reads: 88 bytes, no gaps.
    struct LightDataGI
    {
        int32_t instanceID;
        LinearColor color;
        LinearColor indirectColor;
        Quaternion orientation;
        Vector3 position;
        float range;
        float coneAngle;
        float innerConeAngle;
        float shape0;
        float shape1;
        LightType type;
        LightMode mode;
        uint8_t shadow;
        FalloffType falloff;

        void Init(DirectionalLight& light);
        void Init(PointLight& light);
        void Init(SpotLight& light);
        void Init(RectangleLight& light);
        void Init(DiscLight& light);
        // Only the instance ID and the mode NotBaked.
        void InitNoBake(int32_t lightInstanceID);
    };

    struct LightmapperUtils : System::Object
    {
        static void Extract(Light* light, DirectionalLight& dir);
        static void Extract(Light* light, PointLight& point);
        static void Extract(Light* light, SpotLight& spot);
        static void Extract(Light* light, RectangleLight& rect);
        static void Extract(Light* light, DiscLight& disc);
        // The colour at intensity x bounce intensity.
        static LinearColor ExtractIndirect(Light* light);
        // Radians, from the spot angle in degrees.
        static float ExtractInnerCone(Light* light);
    };

    struct Lightmapping : System::Object
    {
        struct RequestLightsDelegate : System::MulticastDelegate
        {
            void Invoke(ostrel::Array<ostrel::Ref<Light>>* requests,
                Ludex::Collections::NativeArray<LightDataGI> lightsOutput)
            {
                ostrel::InvokeDelegate<void>(this, requests, lightsOutput);
            }
            OSTREL_DELEGATE_ASYNC
        };

        static inline ostrel::Ref<RequestLightsDelegate> s_DefaultDelegate;
        static inline ostrel::Ref<RequestLightsDelegate> s_RequestLightsDelegate;
        static void _cctor();

        // The engine's call: count records at lightsOutput, one per light, in order.
        static void RequestLights(ostrel::Array<ostrel::Ref<Light>>* lights, System::IntPtr lightsOutput,
            int32_t outputCount);
        // Null makes the default current.
        static void SetDelegate(RequestLightsDelegate* del);
        static RequestLightsDelegate* GetDelegate();
        static void ResetDelegate();

        // The built-in conversion.
        static void DefaultRequestLights(ostrel::Array<ostrel::Ref<Light>>* requests,
            Ludex::Collections::NativeArray<LightDataGI> lightsOutput);
    };
}
