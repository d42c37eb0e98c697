// The native halves of LudexEngine.Renderer's internal calls. Each checks its receiver first: a null
// or destroyed renderer raises a NullReferenceException.
#include <algorithm>

#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Shaders/Material.h"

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
        // Only the two lowest bits are kept, so the renderer always receives 0 to 3: 4 becomes 0
        // and -1 becomes 3.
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
    // The value read back can differ from the one set: 40000 is stored as -25536 and 65536 as 0.
    // Values from -32768 to 32767 are kept as they are.
    void Renderer_set_sortingOrder(ScriptingObjectPtr self, int32_t value)
    {
        // Truncated to 16 bits, as stored.
        ManagedSelf<Renderer>(self).GetReference().SetSortingOrder(int16_t(uint16_t(uint32_t(value) & 0xFFFFu)));
    }
    // Goes through GetInstantiatedMaterial for slot 0, whereas GetSharedMaterial only resolves the
    // ID the slot already holds.
    ScriptingObjectPtr Renderer_GetMaterial(ScriptingObjectPtr self)
    {
        return Scripting::GetManagedWrapper(
            ManagedSelf<Renderer>(self).GetReference().GetInstantiatedMaterial(0, false));
    }
    ScriptingObjectPtr Renderer_GetSharedMaterial(ScriptingObjectPtr self)
    {
        Renderer& renderer = ManagedSelf<Renderer>(self).GetReference();
        // With no slots there is no slot 0 to read, so the result is null.
        if (renderer.GetMaterialCount() == 0)
            return nullptr;
        Object* material = PPtr<Object>::FromInstanceID(renderer.GetMaterial(0));
        // The ID is resolved as a plain Object and then cast, so an ID that leads to nothing, or
        // to an object that is not a Material, ends as a null pointer here.
        return Scripting::GetManagedWrapper(dynamic_cast<Material*>(material));
    }
    void Renderer_SetMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material)
    {
        Renderer& renderer = ManagedSelf<Renderer>(self).GetReference();
        // GetPtr is used instead of GetReference because a null material is valid input: it is
        // stored below as instance ID 0.
        const Material* native = ManagedSelf<Material>(material).GetPtr();
        // Makes sure slot 0 exists without dropping others: a count of 0 grows to 1, while a count
        // of 3 stays 3 and only its first slot changes.
        renderer.SetMaterialCount(std::max(renderer.GetMaterialCount(), 1));
        renderer.SetMaterial(native != nullptr ? native->GetInstanceID() : 0, 0);
    }
    ScriptingArrayPtr Renderer_GetMaterialArray(ScriptingObjectPtr self)
    {
        Renderer& renderer = ManagedSelf<Renderer>(self).GetReference();
        dynamic_array<Material*> materials(kMemTempAlloc);
        const int32_t count = renderer.GetMaterialCount();
        // One entry per slot, filled in slot order, so the managed array has the length of the
        // renderer's material list and is empty when the count is 0.
        materials.resize_initialized(size_t(count), nullptr);
        for (int32_t i = 0; i < count; ++i)
            materials[size_t(i)] = renderer.GetInstantiatedMaterial(i, false);
        return NativeObjectsToScriptingArray(materials.data(), materials.size());
    }
    void Renderer_SetMaterialArray(ScriptingObjectPtr self, ScriptingArrayPtr array)
    {
        Renderer& renderer = ManagedSelf<Renderer>(self).GetReference();
        // A null array raises before the renderer is touched. An empty array is accepted and sets
        // the material count to 0.
        if (array == nullptr)
            Scripting::RaiseArgumentNullException("m");
        const ObjectArrayMarshaller<Material> materials(array);
        // The count is set first so that each index written below exists. The array replaces the
        // whole list: passing one material to a renderer with three leaves one slot. Null elements
        // keep their place and are stored as ID 0.
        renderer.SetMaterialCount(int32_t(materials.size()));
        for (size_t i = 0; i < materials.size(); ++i)
            renderer.SetMaterial(materials[i] != nullptr ? materials[i]->GetInstanceID() : 0, int32_t(i));
    }
}

// Pastes the member name onto Renderer_ to find the native function, so both names must match.
#define LUDEX_RENDERER_BINDING(member) LUDEX_BINDING_REGISTRATION(LudexEngine_Renderer, member, &Renderer_##member)

LUDEX_RENDERER_BINDING(set_enabled)
LUDEX_RENDERER_BINDING(set_receiveShadows)
LUDEX_RENDERER_BINDING(set_shadowCastingMode)
LUDEX_RENDERER_BINDING(get_sortingLayerID)
LUDEX_RENDERER_BINDING(set_sortingLayerID)
LUDEX_RENDERER_BINDING(get_sortingOrder)
LUDEX_RENDERER_BINDING(set_sortingOrder)
LUDEX_RENDERER_BINDING(GetMaterial)
LUDEX_RENDERER_BINDING(GetSharedMaterial)
LUDEX_RENDERER_BINDING(SetMaterial)
LUDEX_RENDERER_BINDING(GetMaterialArray)
LUDEX_RENDERER_BINDING(SetMaterialArray)
