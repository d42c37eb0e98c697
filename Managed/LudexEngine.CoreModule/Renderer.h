// LudexEngine.Renderer: internal-call wrappers over the native renderer's enabled state, shadow
// flags, sorting and materials.
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Material.h"

namespace LudexEngine
{
    struct Renderer : Component
    {
        void _ctor() {}

        void set_enabled(bool value);
        void set_receiveShadows(bool value);
        // 0 off, 1 on, 2 two-sided, 3 shadows only.
        void set_shadowCastingMode(int32_t value);
        int32_t get_sortingLayerID();
        void set_sortingLayerID(int32_t value);
        int32_t get_sortingOrder();
        void set_sortingOrder(int32_t value);
        // The renderer's own copy of its first material, made on first access.
        Material* get_material();
        void set_material(Material* value);
        Material* get_sharedMaterial();
        void set_sharedMaterial(Material* value);
        ostrel::Array<ostrel::Ref<Material>>* get_materials();
        void set_sharedMaterials(ostrel::Array<ostrel::Ref<Material>>* value);
    };
}
