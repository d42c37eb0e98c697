// Declarations and bodies of LudexEngine.Renderer.
#include "Managed/LudexEngine.CoreModule/Renderer.h"

using namespace ostrel;

namespace LudexEngine
{
    namespace
    {
        OSTREL_ICALL(s_RendererSetEnabled, "LudexEngine.Renderer::set_enabled(System.Boolean)",
            void(Renderer*, uint8_t))
        OSTREL_ICALL(s_RendererSetReceiveShadows, "LudexEngine.Renderer::set_receiveShadows(System.Boolean)",
            void(Renderer*, uint8_t))
        OSTREL_ICALL(s_RendererSetShadowCastingMode,
            "LudexEngine.Renderer::set_shadowCastingMode(LudexEngine.Rendering.ShadowCastingMode)",
            void(Renderer*, int32_t))
        OSTREL_ICALL(s_RendererGetSortingLayerID, "LudexEngine.Renderer::get_sortingLayerID()", int32_t(Renderer*))
        OSTREL_ICALL(s_RendererSetSortingLayerID, "LudexEngine.Renderer::set_sortingLayerID(System.Int32)",
            void(Renderer*, int32_t))
        OSTREL_ICALL(s_RendererGetSortingOrder, "LudexEngine.Renderer::get_sortingOrder()", int32_t(Renderer*))
        OSTREL_ICALL(s_RendererSetSortingOrder, "LudexEngine.Renderer::set_sortingOrder(System.Int32)",
            void(Renderer*, int32_t))
        OSTREL_ICALL(s_RendererGetMaterial, "LudexEngine.Renderer::GetMaterial()", Material*(Renderer*))
        OSTREL_ICALL(s_RendererGetSharedMaterial, "LudexEngine.Renderer::GetSharedMaterial()", Material*(Renderer*))
        OSTREL_ICALL(s_RendererSetMaterial, "LudexEngine.Renderer::SetMaterial(LudexEngine.Material)",
            void(Renderer*, Material*))
        OSTREL_ICALL(s_RendererGetMaterialArray, "LudexEngine.Renderer::GetMaterialArray()",
            Array<Ref<Material>>*(Renderer*))
        OSTREL_ICALL(s_RendererSetMaterialArray, "LudexEngine.Renderer::SetMaterialArray(LudexEngine.Material[])",
            void(Renderer*, Array<Ref<Material>>*))
    }

    void Renderer::set_enabled(bool value)
    {
        s_RendererSetEnabled(this, value ? 1 : 0);
    }
    void Renderer::set_receiveShadows(bool value)
    {
        s_RendererSetReceiveShadows(this, value ? 1 : 0);
    }
    void Renderer::set_shadowCastingMode(int32_t value)
    {
        s_RendererSetShadowCastingMode(this, value);
    }
    int32_t Renderer::get_sortingLayerID()
    {
        return s_RendererGetSortingLayerID(this);
    }
    void Renderer::set_sortingLayerID(int32_t value)
    {
        s_RendererSetSortingLayerID(this, value);
    }
    int32_t Renderer::get_sortingOrder()
    {
        return s_RendererGetSortingOrder(this);
    }
    void Renderer::set_sortingOrder(int32_t value)
    {
        s_RendererSetSortingOrder(this, value);
    }
    Material* Renderer::get_material()
    {
        return s_RendererGetMaterial(this);
    }
    void Renderer::set_material(Material* value)
    {
        s_RendererSetMaterial(this, value);
    }
    Material* Renderer::get_sharedMaterial()
    {
        return s_RendererGetSharedMaterial(this);
    }
    void Renderer::set_sharedMaterial(Material* value)
    {
        s_RendererSetMaterial(this, value);
    }
    Array<Ref<Material>>* Renderer::get_materials()
    {
        return s_RendererGetMaterialArray(this);
    }
    void Renderer::set_sharedMaterials(Array<Ref<Material>>* value)
    {
        s_RendererSetMaterialArray(this, value);
    }
}

OSTREL_CLASS(LudexEngine::Renderer, LudexEngine::Component)
{
    OSTREL_CTOR()
    OSTREL_METHODS(set_enabled, set_receiveShadows, set_shadowCastingMode, get_sortingLayerID, set_sortingLayerID,
        get_sortingOrder, set_sortingOrder)
    OSTREL_METHODS(get_material, set_material, get_sharedMaterial, set_sharedMaterial, get_materials,
        set_sharedMaterials)
}
