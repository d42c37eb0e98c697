// LudexEngine.Light: internal-call wrappers over the native light's type, colour, intensity, range,
// shadow settings and the command buffers attached to its events.
#pragma once

#include "Managed/LudexEngine.CoreModule/Color.h"
#include "Managed/LudexEngine.CoreModule/CommandBuffer.h"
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

        void AddCommandBuffer(Rendering::LightEvent evt, Rendering::CommandBuffer* buffer);
        void AddCommandBuffer(Rendering::LightEvent evt, Rendering::CommandBuffer* buffer,
            Rendering::ShadowMapPass shadowPassMask);
        void RemoveCommandBuffer(Rendering::LightEvent evt, Rendering::CommandBuffer* buffer);
        void RemoveCommandBuffers(Rendering::LightEvent evt);
        void RemoveAllCommandBuffers();
        // New wrappers, each holding its own reference on the event's buffers.
        ostrel::Array<ostrel::Ref<Rendering::CommandBuffer>>* GetCommandBuffers(Rendering::LightEvent evt);
        int32_t get_commandBufferCount();
    };
}
