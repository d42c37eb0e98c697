// The native halves of LudexEngine.Renderer's internal calls. Each checks its receiver first: a null
// or destroyed renderer raises a NullReferenceException.
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Graphics/Renderer.h"

namespace
{
    void Renderer_set_enabled(ScriptingObjectPtr self, uint8_t value)
    {
        ManagedSelf<Renderer>(self).GetReference().SetEnabled(value != 0);
    }
    void Renderer_set_receiveShadows(ScriptingObjectPtr self, uint8_t value)
    {
        ManagedSelf<Renderer>(self).GetReference().SetReceiveShadows(value != 0);
    }
    void Renderer_set_shadowCastingMode(ScriptingObjectPtr self, int32_t mode)
    {
        ManagedSelf<Renderer>(self).GetReference().SetShadowCastingMode(uint32_t(mode) & 3u);
    }
    int32_t Renderer_get_sortingLayerID(ScriptingObjectPtr self)
    {
        return ManagedSelf<Renderer>(self).GetReference().GetSortingLayerID();
    }
    void Renderer_set_sortingLayerID(ScriptingObjectPtr self, int32_t value)
    {
        ManagedSelf<Renderer>(self).GetReference().SetSortingLayerID(value);
    }
    int32_t Renderer_get_sortingOrder(ScriptingObjectPtr self)
    {
        return ManagedSelf<Renderer>(self).GetReference().GetSortingOrder();
    }
    void Renderer_set_sortingOrder(ScriptingObjectPtr self, int32_t value)
    {
        // Truncated to 16 bits, as stored.
        ManagedSelf<Renderer>(self).GetReference().SetSortingOrder(int16_t(uint16_t(uint32_t(value) & 0xFFFFu)));
    }
}

#define LUDEX_RENDERER_BINDING(member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_Renderer, "LudexEngine.Renderer", member, &Renderer_##member)

LUDEX_RENDERER_BINDING(set_enabled)
LUDEX_RENDERER_BINDING(set_receiveShadows)
LUDEX_RENDERER_BINDING(set_shadowCastingMode)
LUDEX_RENDERER_BINDING(get_sortingLayerID)
LUDEX_RENDERER_BINDING(set_sortingLayerID)
LUDEX_RENDERER_BINDING(get_sortingOrder)
LUDEX_RENDERER_BINDING(set_sortingOrder)
