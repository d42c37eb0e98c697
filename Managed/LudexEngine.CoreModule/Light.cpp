// Declarations and bodies of LudexEngine.Light.
#include "Managed/LudexEngine.CoreModule/Light.h"

#include "Managed/InternalCall.h"
#include <vector>

using namespace ostrel;

namespace LudexEngine
{
    namespace
    {
        LUDEX_ICALL_STUB(s_LightGetType, LudexEngine_Light, get_type)
        LUDEX_ICALL_STUB(s_LightGetSpotAngle, LudexEngine_Light, get_spotAngle)
        LUDEX_ICALL_STUB(s_LightGetColor, LudexEngine_Light, get_color_Injected)
        LUDEX_ICALL_STUB(s_LightSetColor, LudexEngine_Light, set_color_Injected)
        LUDEX_ICALL_STUB(s_LightGetIntensity, LudexEngine_Light, get_intensity)
        LUDEX_ICALL_STUB(s_LightSetIntensity, LudexEngine_Light, set_intensity)
        LUDEX_ICALL_STUB(s_LightGetBounceIntensity, LudexEngine_Light, get_bounceIntensity)
        LUDEX_ICALL_STUB(s_LightGetRange, LudexEngine_Light, get_range)
        LUDEX_ICALL_STUB(s_LightGetShadows, LudexEngine_Light, get_shadows)
        LUDEX_ICALL_STUB(s_LightGetShadowStrength, LudexEngine_Light, get_shadowStrength)
        LUDEX_ICALL_STUB(s_LightSetShadowStrength, LudexEngine_Light, set_shadowStrength)
        LUDEX_ICALL_STUB(s_LightAddBuffer, LudexEngine_Light, AddCommandBuffer)
        LUDEX_ICALL_STUB(s_LightRemoveBuffer, LudexEngine_Light, RemoveCommandBuffer)
        LUDEX_ICALL_STUB(s_LightRemoveBuffers, LudexEngine_Light, RemoveCommandBuffers)
        LUDEX_ICALL_STUB(s_LightRemoveAllBuffers, LudexEngine_Light, RemoveAllCommandBuffers)
        LUDEX_ICALL_STUB(s_LightGetBuffer, LudexEngine_Light, GetCommandBuffer)
        LUDEX_ICALL_STUB(s_LightGetBufferCount, LudexEngine_Light, get_commandBufferCount)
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

    void Light::AddCommandBuffer(Rendering::LightEvent evt, Rendering::CommandBuffer* buffer)
    {
        AddCommandBuffer(evt, buffer, Rendering::ShadowMapPass::All);
    }
    void Light::AddCommandBuffer(Rendering::LightEvent evt, Rendering::CommandBuffer* buffer,
        Rendering::ShadowMapPass shadowPassMask)
    {
        s_LightAddBuffer(this, int32_t(evt), Rendering::CommandBuffer::NativeOf(buffer), int32_t(shadowPassMask));
    }
    void Light::RemoveCommandBuffer(Rendering::LightEvent evt, Rendering::CommandBuffer* buffer)
    {
        s_LightRemoveBuffer(this, int32_t(evt), Rendering::CommandBuffer::NativeOf(buffer));
    }
    void Light::RemoveCommandBuffers(Rendering::LightEvent evt)
    {
        s_LightRemoveBuffers(this, int32_t(evt));
    }
    void Light::RemoveAllCommandBuffers()
    {
        s_LightRemoveAllBuffers(this);
    }
    int32_t Light::get_commandBufferCount()
    {
        return s_LightGetBufferCount(this);
    }
    Array<Ref<Rendering::CommandBuffer>>* Light::GetCommandBuffers(Rendering::LightEvent evt)
    {
        // Each address comes with a reference for the wrapper made for it.
        std::vector<void*> found;
        while (void* buffer = s_LightGetBuffer(this, int32_t(evt), int32_t(found.size())))
            found.push_back(buffer);
        Array<Ref<Rendering::CommandBuffer>>* buffers = Array<Ref<Rendering::CommandBuffer>>::New(found.size());
        for (size_t i = 0; i < found.size(); ++i)
            (*buffers)[i] = New<Rendering::CommandBuffer>(System::IntPtr{found[i]});
        return buffers;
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
        get_range, get_shadows, get_shadowStrength, set_shadowStrength, RemoveCommandBuffer, RemoveCommandBuffers,
        RemoveAllCommandBuffers, GetCommandBuffers, get_commandBufferCount)
    OSTREL_OVERLOAD(AddCommandBuffer, void(LudexEngine::Rendering::LightEvent, LudexEngine::Rendering::CommandBuffer*))
    OSTREL_OVERLOAD(AddCommandBuffer,
        void(LudexEngine::Rendering::LightEvent, LudexEngine::Rendering::CommandBuffer*,
            LudexEngine::Rendering::ShadowMapPass))
}
