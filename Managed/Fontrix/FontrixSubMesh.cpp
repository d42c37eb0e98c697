// Sub-mesh objects: the child that draws one further material of a 3-D or UI text.
#include <string>

#include "Managed/Fontrix/FontrixComponents.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.CoreModule/ScriptAttributes.h"
#include "Managed/LudexEngine.UI/UiText.h"

namespace Fontrix
{
    namespace CD = ComponentDetail;
    using LudexEngine::GameObject;
    using LudexEngine::Object;
    using LudexEngine::UIModule::CanvasRenderer;

    namespace
    {
        // Builds the object name from the reference's material. A material called "Bold" gives
        // "Fontrix SubMesh [Bold]"; a reference with no material leaves the brackets empty. Both
        // AddSubTextObject methods use it.
        System::String* SubMeshName(const FNX_MaterialReference& reference)
        {
            std::string name = "Fontrix SubMesh [";
            if (reference.material.Get() != nullptr)
                name += LudexEngine::EventSystems::UiText::Utf8(reference.material->get_name());
            name += "]";
            return ostrel::NewString(name.c_str());
        }

        // Changes the held fallback material, counted by the material manager; false when unchanged.
        bool SwapFallback(Ref<Material>& held, Material* value)
        {
            // An unchanged material must leave the count alone, and the false result lets both
            // set_fallbackMaterial methods skip their refresh.
            if (held.Get() == value)
                return false;
            // The old material has to be handed back before the assignment below, since afterwards
            // the handle no longer names it and its count could not be lowered.
            if (held.Get() != nullptr)
                FNX_MaterialManager::RemoveFallbackMaterialReference(held);
            held = value;
            FNX_MaterialManager::AddFallbackMaterialReference(value);
            return true;
        }

        // The given material as the sub-mesh's own and drawn one.
        template<typename S>
        void TakeMaterial(S* subMesh, Material* value)
        {
            // Both fields are set first because ComputeMaterialPadding reads m_sharedMaterial; run
            // earlier, it would measure the previous material. The vertices are marked as well as
            // the material, because a different padding changes the quads the text generates.
            subMesh->m_material = subMesh->m_sharedMaterial = value;
            subMesh->m_padding = subMesh->ComputeMaterialPadding();
            subMesh->SetVerticesDirty();
            subMesh->SetMaterialDirty();
        }

        // An instance copy of the material, made once per source.
        template<typename S>
        Material* InstanceOf(S* subMesh, Material* material)
        {
            // The held material is reused when its id equals that of the argument. A different
            // argument, or an empty m_material, leads to a new copy that replaces the held one.
            if (subMesh->m_material.Get() == nullptr || CD::IdOf(subMesh->m_material) != CD::IdOf(material))
                subMesh->m_material = S::CreateMaterialInstance(material);
            // The copy becomes the drawn material too, so m_material and m_sharedMaterial name the
            // same object on return, and edits to the result show in this sub-mesh.
            TakeMaterial(subMesh, subMesh->m_material.Get());
            return subMesh->m_sharedMaterial;
        }

        // Having no material means zero padding rather than an error. The flag is a parameter so
        // that UpdatePadding can apply the caller's value while ComputeMaterialPadding takes the
        // one stored in the text.
        float PaddingOf(Material* material, bool extraPadding)
        {
            return material == nullptr ? 0.0f : FNX_ShaderUtilities::GetPadding(material, extraPadding);
        }

        // Without a text component the answer is false, so m_textComponent has to be set before
        // the padding is computed for the text's setting to count.
        template<typename S>
        bool ExtraPadding(S* subMesh)
        {
            return subMesh->m_textComponent.Get() != nullptr && subMesh->m_textComponent->m_extraPadding;
        }

        // Emptying the handle makes a second call do nothing. OnDisable and OnDestroy can
        // therefore both call this, and the reference is still given back once.
        void ReleaseFallback(Ref<Material>& held)
        {
            if (held.Get() != nullptr)
                FNX_MaterialManager::RemoveFallbackMaterialReference(held);
            held = nullptr;
        }
    }

    // 3-D.

    FNX_SubMesh* FNX_SubMesh::AddSubTextObject(FNX_MeshText* text, FNX_MaterialReference materialReference)
    {
        // One type is enough here: the class is registered with RequireComponent for MeshRenderer
        // and MeshFilter, which is what the GetComponent call for the filter and get_renderer rely
        // on.
        auto* types = ostrel::Array<Ref<System::Type>>::New(1);
        (*types)[0] = ostrel::TypeObjectOf<FNX_SubMesh>();
        auto* go = ostrel::New<GameObject>(SubMeshName(materialReference), types);
        auto* subMesh = go->GetComponent<FNX_SubMesh>();
        LudexEngine::Transform* transform = go->get_transform();
        // Parenting without keeping the world placement, followed by zero position, identity
        // rotation and unit scale, makes the child's local space coincide with the text's. Any
        // other local transform would shift this material's glyphs against the rest of the text.
        transform->SetParent(text->get_transform(), false);
        transform->set_localPosition(Vector3{0, 0, 0});
        transform->set_localRotation(LudexEngine::Quaternion::get_identity());
        transform->set_localScale(Vector3{1, 1, 1});
        go->set_layer(text->get_gameObject()->get_layer());
        subMesh->m_meshFilter = go->GetComponent<LudexEngine::MeshFilter>();
        // Text and material are stored before the two calls further down: ComputeMaterialPadding
        // reads both of them, and UpdateMaterial passes m_sharedMaterial to the renderer.
        subMesh->m_textComponent = text;
        subMesh->m_fontAsset = materialReference.fontAsset;
        subMesh->m_spriteAsset = materialReference.spriteAsset;
        subMesh->m_isDefaultMaterial = materialReference.isDefaultMaterial;
        subMesh->m_sharedMaterial = materialReference.material;
        subMesh->m_padding = subMesh->ComputeMaterialPadding();
        subMesh->UpdateMaterial();
        // Layer and order are copied from the text's renderer so that the glyphs drawn here sort
        // together with those of the text. The copy is taken once, at creation.
        subMesh->get_renderer()->set_sortingLayerID(text->get_renderer()->get_sortingLayerID());
        subMesh->get_renderer()->set_sortingOrder(text->get_renderer()->get_sortingOrder());
        return subMesh;
    }

    void FNX_SubMesh::set_material(Material* value)
    {
        // Materials are compared by id with the one being drawn. Setting the same one again costs
        // no padding computation and does not make the text regenerate.
        if (CD::IdOf(value) == CD::IdOf(m_sharedMaterial))
            return;
        TakeMaterial(this, value);
    }

    void FNX_SubMesh::set_fallbackMaterial(Material* value)
    {
        // Beyond the swap, this updates the drawn material, the padding and the renderer. Unlike
        // set_material it leaves m_material as it was and does not mark the text's vertices as
        // changed.
        if (!SwapFallback(m_fallbackMaterial, value))
            return;
        m_sharedMaterial = m_fallbackMaterial;
        m_padding = ComputeMaterialPadding();
        UpdateMaterial();
    }

    LudexEngine::Renderer* FNX_SubMesh::get_renderer()
    {
        // Looked up on first use and kept. The result can still be null when the object has no
        // renderer, which is why UpdateMaterial tests it.
        if (m_renderer.Get() == nullptr)
            m_renderer = GetComponent<LudexEngine::Renderer>();
        return m_renderer;
    }

    LudexEngine::MeshFilter* FNX_SubMesh::get_meshFilter()
    {
        // AddSubTextObject fills this field directly; the lookup serves sub-meshes that come from
        // a loaded scene, because the field is not serialized.
        if (m_meshFilter.Get() == nullptr)
            m_meshFilter = GetComponent<LudexEngine::MeshFilter>();
        return m_meshFilter;
    }

    // Creates the mesh on demand and points the filter at it. Without that second step the filter
    // would go on referring to the mesh that is gone, and vertices written to the new one would
    // not be drawn.
    Mesh* FNX_SubMesh::get_mesh()
    {
        // A destroyed mesh counts as missing.
        if (!CD::Exists(m_mesh))
        {
            m_mesh = CD::NewGeneratedMesh();
            if (get_meshFilter() != nullptr)
                get_meshFilter()->set_sharedMesh(m_mesh);
        }
        return m_mesh;
    }

    Material* FNX_SubMesh::GetMaterialInstance(Material* material)
    {
        // Called for its side effect of filling m_renderer; the result is not needed here.
        get_renderer();
        return InstanceOf(this, material);
    }

    Material* FNX_SubMesh::GetSharedMaterial()
    {
        // Reads the renderer, not m_sharedMaterial. The two agree once UpdateMaterial has passed
        // the field on.
        return get_renderer()->get_sharedMaterial();
    }

    void FNX_SubMesh::SetSharedMaterial(Material* material)
    {
        // The assignment comes first because both following calls read the field. There is no test
        // for an equal material, so calling this with the current one still refreshes the padding
        // and the renderer.
        m_sharedMaterial = material;
        m_padding = ComputeMaterialPadding();
        UpdateMaterial();
    }

    float FNX_SubMesh::ComputeMaterialPadding()
    {
        return PaddingOf(m_sharedMaterial.Get(), ExtraPadding(this));
    }

    void FNX_SubMesh::UpdatePadding(bool extraPadding)
    {
        // Uses the flag given here instead of the text's m_extraPadding, so the text can pass a
        // new setting down directly.
        m_padding = PaddingOf(m_sharedMaterial.Get(), extraPadding);
    }

    void FNX_SubMesh::SetVerticesDirty()
    {
        // The sub-mesh generates no vertices of its own, so the request goes to the text, which is
        // told that its properties changed before its vertices are marked. A disabled or
        // unattached sub-mesh must not trigger that work.
        if (!get_enabled() || m_textComponent.Get() == nullptr)
            return;
        m_textComponent->set_propertiesChanged(true);
        m_textComponent->SetVerticesDirty();
    }

    void FNX_SubMesh::UpdateMaterial()
    {
        // Assigns the shared material, so the renderer draws the very object in m_sharedMaterial
        // and makes no private copy of it.
        if (get_renderer() != nullptr)
            get_renderer()->set_sharedMaterial(m_sharedMaterial);
    }

    void FNX_SubMesh::DestroySelf()
    {
        // The delay is in seconds: the object stays alive for one more second after the call, so
        // references to it do not become invalid at once.
        Object::Destroy(get_gameObject(), 1.0f);
    }

    void FNX_SubMesh::OnEnable()
    {
        // OnDisable takes the mesh off the filter, so it has to be put back here. Going through
        // get_mesh also covers a mesh that was never made or has been destroyed.
        if (get_meshFilter() != nullptr)
            get_meshFilter()->set_sharedMesh(get_mesh());
        // The rectangle runs from -32767 to 32767 on both axes, wide enough that ordinary text is
        // not clipped. The value is written into the shared material itself, so whatever else
        // draws with that material sees it too.
        if (m_sharedMaterial.Get() != nullptr)
            m_sharedMaterial->SetVector(FNX_ShaderUtilities::ID(FNX_ShaderProperty::ClipRect),
                Vector4{-32767.0f, -32767.0f, 32767.0f, 32767.0f});
    }

    void FNX_SubMesh::OnDisable()
    {
        // An empty filter stops the drawing, while m_mesh keeps its vertices for the next
        // OnEnable.
        if (get_meshFilter() != nullptr)
            get_meshFilter()->set_sharedMesh(nullptr);
        // The handle is null after this, so a later set_fallbackMaterial with the same material
        // counts as a change and takes a new reference.
        ReleaseFallback(m_fallbackMaterial);
    }

    void FNX_SubMesh::OnDestroy()
    {
        // The generated mesh belongs to this sub-mesh and is not freed along with the game object,
        // so it is destroyed here. The test skips one that was never made or is already gone.
        if (CD::Exists(m_mesh))
            Object::DestroyImmediate(m_mesh);
        ReleaseFallback(m_fallbackMaterial);
    }

    // UI.

    FNX_SubMeshUI* FNX_SubMeshUI::AddSubTextObject(FNX_UIText* text, FNX_MaterialReference materialReference)
    {
        // The object starts with just a RectTransform. The sub-mesh component follows further
        // down, once parent, layer and rectangle are in place, so that its OnEnable looks for
        // masks and clipping in the right hierarchy.
        auto* types = ostrel::Array<Ref<System::Type>>::New(1);
        (*types)[0] = ostrel::TypeObjectOf<LudexEngine::RectTransform>();
        auto* go = ostrel::New<GameObject>(SubMeshName(materialReference), types);
        go->get_transform()->SetParent(text->get_transform(), false);
        go->set_layer(text->get_gameObject()->get_layer());
        auto* rect = ostrel::As<LudexEngine::RectTransform>(go->get_transform());
        // Anchors at opposite corners with a zero size delta stretch the child over the text's
        // rectangle: a text of 200 by 50 gives a child of 200 by 50. Sharing the pivot puts both
        // local origins at the same point, so vertices laid out for the text fit here unchanged.
        rect->set_anchorMin(Vector2{0, 0});
        rect->set_anchorMax(Vector2{1, 1});
        rect->set_sizeDelta(Vector2{0, 0});
        rect->set_pivot(text->get_rectTransform()->get_pivot());
        auto* subMesh = go->AddComponent<FNX_SubMeshUI>();
        subMesh->m_canvasRenderer = subMesh->GetComponent<CanvasRenderer>();
        subMesh->m_textComponent = text;
        subMesh->m_materialReferenceIndex = materialReference.index;
        subMesh->m_fontAsset = materialReference.fontAsset;
        subMesh->m_spriteAsset = materialReference.spriteAsset;
        subMesh->m_isDefaultMaterial = materialReference.isDefaultMaterial;
        // The inherited m_Material is kept equal to m_sharedMaterial here, as in
        // set_fallbackMaterial and SetSharedMaterial. Both are set before the padding is computed
        // and SetMaterialDirty updates the renderer.
        subMesh->m_sharedMaterial = materialReference.material;
        subMesh->m_Material = materialReference.material;
        subMesh->m_padding = subMesh->ComputeMaterialPadding();
        subMesh->SetMaterialDirty();
        return subMesh;
    }

    void FNX_SubMeshUI::set_material(Material* value)
    {
        // With no current material the comparison is skipped and the value is always taken.
        if (m_sharedMaterial.Get() != nullptr && CD::IdOf(value) == CD::IdOf(m_sharedMaterial))
            return;
        TakeMaterial(this, value);
    }

    void FNX_SubMeshUI::set_fallbackMaterial(Material* value)
    {
        if (!SwapFallback(m_fallbackMaterial, value))
            return;
        // Both material fields follow the fallback before the padding is computed, and
        // SetMaterialDirty then passes the result to the canvas renderer at once. m_material stays
        // as it was.
        m_sharedMaterial = m_fallbackMaterial;
        m_Material = m_fallbackMaterial;
        m_padding = ComputeMaterialPadding();
        SetMaterialDirty();
    }

    CanvasRenderer* FNX_SubMeshUI::get_canvasRenderer()
    {
        if (m_canvasRenderer.Get() == nullptr)
            m_canvasRenderer = GetComponent<CanvasRenderer>();
        return m_canvasRenderer;
    }

    Mesh* FNX_SubMeshUI::get_mesh()
    {
        // Here the mesh is merely created and kept; unlike the 3-D class there is no mesh filter
        // to point at it.
        if (!CD::Exists(m_mesh))
            m_mesh = CD::NewGeneratedMesh();
        return m_mesh;
    }

    LudexEngine::Texture* FNX_SubMeshUI::GetMainTextureImpl()
    {
        // Without a material there is no texture to ask for, so UpdateMaterialImpl then passes
        // null to the renderer.
        if (m_sharedMaterial.Get() == nullptr)
            return nullptr;
        return ostrel::As<LudexEngine::Texture>(m_sharedMaterial->get_mainTexture());
    }

    Material* FNX_SubMeshUI::GetMaterialForRenderingImpl()
    {
        return FNX_MaterialManager::GetMaterialForRendering(this, m_sharedMaterial);
    }

    Material* FNX_SubMeshUI::GetMaterialInstance(Material* material)
    {
        return InstanceOf(this, material);
    }

    Material* FNX_SubMeshUI::GetSharedMaterial()
    {
        // Slot 0 holds what UpdateMaterialImpl put there, the result of GetMaterialForRendering.
        // Under a mask that can be a stencil variant, so it need not be the object in
        // m_sharedMaterial.
        return get_canvasRenderer()->GetMaterial(0);
    }

    void FNX_SubMeshUI::SetSharedMaterial(Material* material)
    {
        m_sharedMaterial = material;
        m_Material = material;
        m_padding = ComputeMaterialPadding();
        SetMaterialDirty();
    }

    float FNX_SubMeshUI::ComputeMaterialPadding()
    {
        return ComputeMaterialPadding(m_sharedMaterial);
    }

    // Answers for any given material without adopting it; neither m_sharedMaterial nor m_padding
    // changes.
    float FNX_SubMeshUI::ComputeMaterialPadding(Material* material)
    {
        return PaddingOf(material, ExtraPadding(this));
    }

    void FNX_SubMeshUI::UpdatePadding(bool extraPadding)
    {
        m_padding = PaddingOf(m_sharedMaterial.Get(), extraPadding);
    }

    void FNX_SubMeshUI::SetVerticesDirtyImpl()
    {
        if (!IsActive() || m_textComponent.Get() == nullptr)
            return;
        // The first change flags the text and marks everything dirty. While the flag stays set,
        // further calls just mark the vertices. The flag is raised before SetAllDirty, so a call
        // that comes back here from it does not repeat the block.
        if (!m_textComponent->m_propertiesChanged)
        {
            m_textComponent->m_propertiesChanged = true;
            m_textComponent->m_parseRequired = true;
            m_textComponent->SetAllDirty();
        }
        m_textComponent->SetVerticesDirty();
    }

    void FNX_SubMeshUI::SetMaterialDirtyImpl()
    {
        // The material is applied at once, yet the flag stays set, so RebuildImpl applies it once
        // more before rendering. That picks up changes made in between, such as a new stencil
        // value.
        m_materialDirty = true;
        UpdateMaterial();
        if (m_DirtyMaterialCallback.Get() != nullptr)
            m_DirtyMaterialCallback->Invoke();
    }

    void FNX_SubMeshUI::UpdateMaterialImpl()
    {
        CanvasRenderer* renderer = get_canvasRenderer();
        if (renderer == nullptr)
            return;
        // The slot count has to be set before slot 0 is written. Material and texture are both
        // passed on each update, since the texture comes from m_sharedMaterial and changes with
        // it.
        renderer->set_materialCount(1);
        renderer->SetMaterial(GetMaterialForRendering(), 0);
        renderer->SetTexture(GetMainTexture());
    }

    void FNX_SubMeshUI::RebuildImpl(LudexEngine::UI::CanvasUpdateStage stage)
    {
        // Other canvas stages are ignored, and so is BeforeRender when nothing was marked.
        // Vertices play no part here, because the parent text supplies them.
        if (stage != LudexEngine::UI::CanvasUpdateStage::BeforeRender || !m_materialDirty)
            return;
        UpdateMaterial();
        m_materialDirty = false;
    }

    void FNX_SubMeshUI::SetPivotDirty()
    {
        // Despite the name nothing is deferred: the pivot is copied from the text immediately. A
        // pivot that differs from the text's would displace the glyphs drawn here.
        if (!IsActive() || m_textComponent.Get() == nullptr)
            return;
        GetRectTransform()->set_pivot(m_textComponent->get_rectTransform()->get_pivot());
    }

    void FNX_SubMeshUI::CullImpl(LudexEngine::Rect clipRect, bool validRect)
    {
        // A text that ignores rect mask culling must have its sub-meshes do the same, or part of
        // its glyphs would vanish while the others stay. The renderer's present cull state is then
        // left alone.
        if (m_textComponent.Get() != nullptr && m_textComponent->m_ignoreRectMaskCulling)
            return;
        MaskableGraphic::CullImpl(clipRect, validRect);
    }

    Material* FNX_SubMeshUI::ModifyMaterialImpl(Material* baseMaterial)
    {
        // The stencil value depends on the masks above this object, so it is looked up again after
        // the flag was raised and otherwise reused.
        if (m_ShouldRecalculateStencil)
        {
            m_StencilValue = FNX_MaterialManager::GetStencilID(get_gameObject());
            m_ShouldRecalculateStencil = false;
        }
        // Zero or less means no mask applies, and the material is drawn as it is.
        if (m_StencilValue <= 0)
            return baseMaterial;
        // The new stencil material is obtained before the old one is released. When both are the
        // same object, this order keeps it in use throughout instead of dropping it and fetching
        // it again.
        Material* stencil = FNX_MaterialManager::GetStencilMaterial(baseMaterial, m_StencilValue);
        if (m_MaskMaterial.Get() != nullptr)
            FNX_MaterialManager::ReleaseStencilMaterial(m_MaskMaterial);
        m_MaskMaterial = stencil;
        return stencil;
    }

    void FNX_SubMeshUI::RecalculateMasking()
    {
        // The flag must come first: SetMaterialDirty updates the material immediately, and
        // ModifyMaterialImpl should find the flag already raised.
        m_ShouldRecalculateStencil = true;
        SetMaterialDirty();
    }

    void FNX_SubMeshUI::UpdateGeometryImpl()
    {
        // Overrides the inherited geometry step, which would otherwise build a mesh for this
        // graphic and replace the vertices supplied by the text. It logs a message and leaves the
        // renderer alone.
        LudexEngine::Debug::Log(ostrel::NewString("A text sub-mesh gets its geometry from its parent text."));
    }

    void FNX_SubMeshUI::OnEnable()
    {
        // Masks and clipping parents may have changed while the object was disabled, so both are
        // worked out anew instead of trusting the values from before.
        m_ShouldRecalculateStencil = true;
        RecalculateClipping();
        RecalculateMasking();
    }

    void FNX_SubMeshUI::OnDisable()
    {
        // Taken off the update registry first, so that no queued rebuild reaches a disabled
        // sub-mesh whose materials have been released.
        FNX_UpdateRegistry::Unregister(ostrel::As<ICanvasElement>(this));
        if (m_MaskMaterial.Get() != nullptr)
            FNX_MaterialManager::ReleaseStencilMaterial(m_MaskMaterial);
        // Cleared so that OnDestroy, which makes the same test, does not release the stencil
        // material a second time.
        m_MaskMaterial = nullptr;
        ReleaseFallback(m_fallbackMaterial);
        MaskableGraphic::OnDisable();
    }

    void FNX_SubMeshUI::OnDestroy()
    {
        // The mesh is owned here and has to be destroyed explicitly. After a normal OnDisable the
        // two material releases below find empty handles and do nothing.
        if (CD::Exists(m_mesh))
            Object::DestroyImmediate(m_mesh);
        if (m_MaskMaterial.Get() != nullptr)
            FNX_MaterialManager::ReleaseStencilMaterial(m_MaskMaterial);
        ReleaseFallback(m_fallbackMaterial);
        RecalculateClipping();
    }

    void FNX_SubMeshUI::OnTransformParentChanged()
    {
        // An inactive object can skip this, because OnEnable does the same work later. For an
        // active one, a new parent can mean other masks above it, so the stencil value and the
        // clipping no longer hold.
        if (!IsActive())
            return;
        m_ShouldRecalculateStencil = true;
        RecalculateClipping();
        RecalculateMasking();
    }
}

// clang-format off
OSTREL_CLASS(Fontrix::FNX_SubMesh, LudexEngine::MonoBehaviour)
{
    // AddSubTextObject depends on this requirement for its renderer and filter. Among the fields
    // below, m_mesh and m_fallbackMaterial are not serialized: a loaded sub-mesh starts without
    // them, and get_mesh makes a new mesh when asked.
    OSTREL_ATTRIBUTE_INIT(LudexEngine::RequireComponent,
        attribute->m_Type0 = ostrel::TypeObjectOf<LudexEngine::MeshRenderer>();
        attribute->m_Type1 = ostrel::TypeObjectOf<LudexEngine::MeshFilter>())
    OSTREL_FIELD(m_fontAsset, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_spriteAsset, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_material, Private | NotSerialized)
    OSTREL_FIELD(m_sharedMaterial, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_fallbackMaterial, Private | NotSerialized)
    OSTREL_FIELD(m_fallbackSourceMaterial, Private | NotSerialized)
    OSTREL_FIELD(m_isDefaultMaterial, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_padding, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_renderer, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_meshFilter, Private | NotSerialized)
    OSTREL_FIELD(m_mesh, Private | NotSerialized)
    OSTREL_FIELD(m_textComponent, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_CTOR()
    OSTREL_METHODS(AddSubTextObject, get_material, set_material, get_sharedMaterial, set_sharedMaterial,
        get_fallbackMaterial, set_fallbackMaterial, get_renderer, get_meshFilter, get_mesh, set_mesh, get_textComponent,
        GetMaterialInstance, CreateMaterialInstance, GetSharedMaterial, SetSharedMaterial, ComputeMaterialPadding,
        UpdatePadding, SetVerticesDirty, SetMaterialDirty, UpdateMaterial, DestroySelf)
    OSTREL_METHODS(get_fontAsset, set_fontAsset, get_spriteAsset, set_spriteAsset, get_fallbackSourceMaterial,
        set_fallbackSourceMaterial, get_isDefaultMaterial, set_isDefaultMaterial, get_padding, set_padding)
    OSTREL_METHOD(OnEnable, Private)
    OSTREL_METHOD(OnDisable, Private)
    OSTREL_METHOD(OnDestroy, Private)
}

// No component requirement is declared at this level. m_sharedMaterial, m_padding and the text
// link are saved, while the mesh, the material copy, the fallback and the dirty flag start afresh
// after loading.
OSTREL_CLASS(Fontrix::FNX_SubMeshUI, LudexEngine::UI::MaskableGraphic)
{
    OSTREL_FIELD(m_fontAsset, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_spriteAsset, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_material, Private | NotSerialized)
    OSTREL_FIELD(m_sharedMaterial, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_fallbackMaterial, Private | NotSerialized)
    OSTREL_FIELD(m_fallbackSourceMaterial, Private | NotSerialized)
    OSTREL_FIELD(m_isDefaultMaterial, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_padding, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_canvasRenderer, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_mesh, Private | NotSerialized)
    OSTREL_FIELD(m_textComponent, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_materialReferenceIndex, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_materialDirty, Private | NotSerialized)
    OSTREL_CTOR()
    OSTREL_METHODS(AddSubTextObject, get_material, set_material, get_sharedMaterial, set_sharedMaterial,
        get_fallbackMaterial, set_fallbackMaterial, get_canvasRenderer, get_mesh, set_mesh, get_textComponent,
        GetMaterialInstance, CreateMaterialInstance, GetSharedMaterial, SetSharedMaterial, UpdatePadding,
        RefreshMaterial, SetPivotDirty)
    OSTREL_METHODS(get_fontAsset, set_fontAsset, get_spriteAsset, set_spriteAsset, get_fallbackSourceMaterial,
        set_fallbackSourceMaterial, get_isDefaultMaterial, set_isDefaultMaterial, get_padding, set_padding)
    OSTREL_OVERLOAD(ComputeMaterialPadding, float())
    OSTREL_OVERLOAD(ComputeMaterialPadding, float(LudexEngine::Material*))
    OSTREL_OVERRIDES(GetMainTexture, GetMaterialForRendering, SetAllDirty, SetLayoutDirty, SetVerticesDirty)
    OSTREL_OVERRIDES(SetMaterialDirty, UpdateMaterial, Rebuild, Cull, ModifyMaterial, UpdateGeometry)
    OSTREL_METHODS(RecalculateMasking)
    OSTREL_METHOD(OnEnable, Protected)
    OSTREL_METHOD(OnDisable, Protected)
    OSTREL_METHOD(OnDestroy, Protected)
    OSTREL_METHOD(OnTransformParentChanged, Protected)
}
// clang-format on
