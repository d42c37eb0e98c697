// The native halves of LudexEngine.Light's internal calls. Each checks its receiver first: a null or
// destroyed light raises a NullReferenceException.
#include "Runtime/Camera/Light.h"
#include "Runtime/Export/Graphics/CommandBufferArgument.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Graphics/CommandBuffer/RenderingEvents.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

namespace
{
    // Common first step of the light calls: it turns the managed wrapper into the native light or
    // raises. Callers use the reference at once without a null check of their own.
    Light& LightSelf(ScriptingObjectPtr self)
    {
        return ManagedSelf<Light>(self).GetReference();
    }

    int32_t Light_get_type(ScriptingObjectPtr self)
    {
        return LightSelf(self).GetLightType();
    }
    float Light_get_spotAngle(ScriptingObjectPtr self)
    {
        return LightSelf(self).GetSpotAngle();
    }
    // A colour is too large to pass as a plain value here, so it travels by address: the getter
    // fills the caller's struct and the setter reads from one.
    void Light_get_color_Injected(ScriptingObjectPtr self, ColorRGBAf* result)
    {
        *result = LightSelf(self).GetColor();
    }
    void Light_set_color_Injected(ScriptingObjectPtr self, const ColorRGBAf* value)
    {
        LightSelf(self).SetColor(*value);
    }
    float Light_get_intensity(ScriptingObjectPtr self)
    {
        return LightSelf(self).GetIntensity();
    }
    void Light_set_intensity(ScriptingObjectPtr self, float value)
    {
        LightSelf(self).SetIntensity(value);
    }
    float Light_get_bounceIntensity(ScriptingObjectPtr self)
    {
        return LightSelf(self).GetBounceIntensity();
    }
    // An area light answers its range grown by half its size (the record's bounding radius).
    float Light_get_range(ScriptingObjectPtr self)
    {
        // The light is resolved once and kept, since both its type and its range are needed.
        Light& light = LightSelf(self);
        const int32_t type = light.GetLightType();
        // Only the two area shapes take the shared record's radius. Every other type falls through
        // to the light's own range.
        if (type == kLightRectangle || type == kLightDisc)
            return light.GetSharedData()->boundingRadius;
        return light.GetRange();
    }
    int32_t Light_get_shadows(ScriptingObjectPtr self)
    {
        return LightSelf(self).GetShadows();
    }
    float Light_get_shadowStrength(ScriptingObjectPtr self)
    {
        return LightSelf(self).GetShadowStrength();
    }
    void Light_set_shadowStrength(ScriptingObjectPtr self, float value)
    {
        LightSelf(self).SetShadowStrength(value);
    }

    // Accepts 0 up to kRenderingEventsLight - 1. Callers run it before using the event, and rely
    // on the raise to leave the call, so a bad number never reaches the light's buffer lists.
    void CheckLightEvent(int32_t evt)
    {
        if (evt < 0 || evt >= kRenderingEventsLight)
            Scripting::RaiseArgumentException("Invalid LightEvent value %d", evt);
    }
    void Light_AddCommandBuffer(ScriptingObjectPtr self, int32_t evt, void* buffer, int32_t shadowPassMask)
    {
        // The checks run in a fixed order: light, event, then buffer. With several bad arguments
        // the first one in that order decides which exception the script sees.
        Light& light = LightSelf(self);
        CheckLightEvent(evt);
        // The mask is a set of bits that scripts pass as a signed int. The cast keeps the bits, so
        // -1 becomes 0xFFFFFFFF with every bit set.
        light.AddCommandBuffer(evt, CommandBufferArgument(buffer), uint32_t(shadowPassMask));
    }
    void Light_RemoveCommandBuffer(ScriptingObjectPtr self, int32_t evt, void* buffer)
    {
        Light& light = LightSelf(self);
        CheckLightEvent(evt);
        light.RemoveCommandBuffer(evt, CommandBufferArgument(buffer));
    }
    void Light_RemoveCommandBuffers(ScriptingObjectPtr self, int32_t evt)
    {
        Light& light = LightSelf(self);
        CheckLightEvent(evt);
        light.RemoveCommandBuffers(evt);
    }
    // No event is passed, so there is nothing to check beyond the receiver, unlike
    // RemoveCommandBuffers.
    void Light_RemoveAllCommandBuffers(ScriptingObjectPtr self)
    {
        LightSelf(self).RemoveAllCommandBuffers();
    }
    // The event's buffer at the index with a reference for the caller's wrapper; null past the end.
    void* Light_GetCommandBuffer(ScriptingObjectPtr self, int32_t evt, int32_t index)
    {
        // An invalid event raises, but an invalid index only returns null, so a script can walk an
        // event's buffers until it gets null.
        Light& light = LightSelf(self);
        CheckLightEvent(evt);
        const dynamic_array<RenderingCommandBuffer*>& buffers = light.GetCommandBuffers(evt);
        // With two buffers, indexes 0 and 1 pass while 2 and -1 return null. The sign is tested
        // before the cast to size_t, which would turn a negative index into a huge one.
        if (index < 0 || size_t(index) >= buffers.size())
            return nullptr;
        // The reference is taken before the pointer is handed out. The managed wrapper gives it
        // back through ReleaseBuffer; without it, that release would drop a reference held by
        // someone else.
        buffers[index]->AddRef();
        return buffers[index];
    }
    int32_t Light_get_commandBufferCount(ScriptingObjectPtr self)
    {
        return LightSelf(self).GetCommandBufferCount();
    }
}

// One name serves both sides: get_type binds the managed member get_type to Light_get_type. A
// function renamed here must be renamed on the managed side as well.
#define LUDEX_LIGHT_BINDING(member) LUDEX_BINDING_REGISTRATION(LudexEngine_Light, member, &Light_##member)

LUDEX_LIGHT_BINDING(get_type)
LUDEX_LIGHT_BINDING(get_spotAngle)
LUDEX_LIGHT_BINDING(get_color_Injected)
LUDEX_LIGHT_BINDING(set_color_Injected)
LUDEX_LIGHT_BINDING(get_intensity)
LUDEX_LIGHT_BINDING(set_intensity)
LUDEX_LIGHT_BINDING(get_bounceIntensity)
LUDEX_LIGHT_BINDING(get_range)
LUDEX_LIGHT_BINDING(get_shadows)
LUDEX_LIGHT_BINDING(get_shadowStrength)
LUDEX_LIGHT_BINDING(set_shadowStrength)
LUDEX_LIGHT_BINDING(AddCommandBuffer)
LUDEX_LIGHT_BINDING(RemoveCommandBuffer)
LUDEX_LIGHT_BINDING(RemoveCommandBuffers)
LUDEX_LIGHT_BINDING(RemoveAllCommandBuffers)
LUDEX_LIGHT_BINDING(GetCommandBuffer)
LUDEX_LIGHT_BINDING(get_commandBufferCount)
