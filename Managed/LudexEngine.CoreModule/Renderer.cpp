// Declarations and bodies of LudexEngine.Renderer.
#include "Managed/LudexEngine.CoreModule/Renderer.h"
#include "Managed/InternalCall.h"

using namespace ostrel;

namespace LudexEngine
{
    namespace
    {
        // Forwards each Renderer property to the native renderer through one internal-call stub,
        // passing the managed object itself as the first argument. No state is kept on this side,
        // so a getter asks the engine every time and a setter takes effect through its call alone.
        // The single-material and material-array properties use separate stubs. The block at the
        // end lists the members for the managed class.
        LUDEX_ICALL_STUB(s_RendererSetEnabled, LudexEngine_Renderer, set_enabled)
        LUDEX_ICALL_STUB(s_RendererSetReceiveShadows, LudexEngine_Renderer, set_receiveShadows)
        LUDEX_ICALL_STUB(s_RendererSetShadowCastingMode, LudexEngine_Renderer, set_shadowCastingMode)
        LUDEX_ICALL_STUB(s_RendererGetSortingLayerID, LudexEngine_Renderer, get_sortingLayerID)
        LUDEX_ICALL_STUB(s_RendererSetSortingLayerID, LudexEngine_Renderer, set_sortingLayerID)
        LUDEX_ICALL_STUB(s_RendererGetSortingOrder, LudexEngine_Renderer, get_sortingOrder)
        LUDEX_ICALL_STUB(s_RendererSetSortingOrder, LudexEngine_Renderer, set_sortingOrder)
        LUDEX_ICALL_STUB(s_RendererGetMaterial, LudexEngine_Renderer, GetMaterial)
        LUDEX_ICALL_STUB(s_RendererGetSharedMaterial, LudexEngine_Renderer, GetSharedMaterial)
        LUDEX_ICALL_STUB(s_RendererSetMaterial, LudexEngine_Renderer, SetMaterial)
        LUDEX_ICALL_STUB(s_RendererGetMaterialArray, LudexEngine_Renderer, GetMaterialArray)
        LUDEX_ICALL_STUB(s_RendererSetMaterialArray, LudexEngine_Renderer, SetMaterialArray)
    }

    void Renderer::set_enabled(bool value)
    {
        // The flag crosses the internal-call boundary as an integer, 1 or 0, not as a C++ bool.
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
        // Reading can have a side effect, since the first access makes the renderer's own copy; to
        // look at the material without that, use get_sharedMaterial.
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
        // The same stub as set_material: the shared and own forms differ when read, not when
        // assigned. A change to SetMaterial therefore affects both setters.
        s_RendererSetMaterial(this, value);
    }
    Array<Ref<Material>>* Renderer::get_materials()
    {
        return s_RendererGetMaterialArray(this);
    }
    void Renderer::set_sharedMaterials(Array<Ref<Material>>* value)
    {
        // The array pointer goes down as it stands; this layer neither copies it nor looks at its
        // length or elements.
        s_RendererSetMaterialArray(this, value);
    }
}

// Names here must match the methods above, including the pairing of get_materials with
// set_sharedMaterials, which are not two halves of one property.
OSTREL_CLASS(LudexEngine::Renderer, LudexEngine::Component)
{
    OSTREL_CTOR()
    OSTREL_METHODS(set_enabled, set_receiveShadows, set_shadowCastingMode, get_sortingLayerID, set_sortingLayerID,
        get_sortingOrder, set_sortingOrder)
    OSTREL_METHODS(get_material, set_material, get_sharedMaterial, set_sharedMaterial, get_materials,
        set_sharedMaterials)
}
