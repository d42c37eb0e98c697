// The 3-D text component: its renderer, mesh filter and mesh, the rebuild through the package's update
// manager, the layout input, the upload and its materials and mask keywords.
#include <cmath>
#include <string>

#include "Managed/Fontrix/FontrixComponents.h"
#include "Managed/Fontrix/FontrixSettings.h"
#include "Managed/LudexEngine.CoreModule/DecorationAttributes.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.CoreModule/Mathf.h"
#include "Managed/LudexEngine.CoreModule/Scenes.h"
#include "Managed/LudexEngine.CoreModule/ScriptAttributes.h"
#include "Managed/LudexEngine.UI/UiText.h"

namespace Fontrix
{
    namespace CD = ComponentDetail;
    using LudexEngine::Object;
    using LudexEngine::UI::CanvasUpdateStage;

    // Slot 0 of the sub-mesh array stays out of use: the loops over it here start at 1, because
    // the first material is drawn by the component's own renderer and mesh.
    void FNX_MeshText::_ctor()
    {
        m_subMeshes = ostrel::Array<Ref<FNX_SubMesh>>::New(8);
        m_maxCharacters = 8;
        StartComponent();
    }

    // Only switching on asks for a layout rebuild. Switching off just stores the flag and leaves
    // the container at its present size.
    void FNX_MeshText::set_autoSizeContainerImpl(bool value)
    {
        if (m_autoSizeContainer == value)
            return;
        m_autoSizeContainer = value;
        if (value)
        {
            FNX_UpdateManager::RegisterForLayoutRebuild(ostrel::As<ICanvasElement>(this));
            SetLayoutDirty();
        }
    }

    LudexEngine::Transform* FNX_MeshText::get_transform()
    {
        return FNX_Text::get_transform();
    }

    // Looks the component up again once the cached one is gone, so the result can still be null
    // when the object has no renderer.
    LudexEngine::Renderer* FNX_MeshText::get_renderer()
    {
        if (!CD::Exists(m_renderer))
            m_renderer = GetComponent<LudexEngine::Renderer>();
        return m_renderer;
    }

    Mesh* FNX_MeshText::get_meshImpl()
    {
        // A destroyed mesh counts as missing.
        if (!CD::Exists(m_mesh))
        {
            // The new mesh must also go to the filter, which would otherwise keep pointing at the
            // destroyed one.
            m_mesh = CD::NewGeneratedMesh();
            if (get_meshFilter() != nullptr)
                get_meshFilter()->set_mesh(m_mesh);
        }
        return m_mesh;
    }

    LudexEngine::MeshFilter* FNX_MeshText::get_meshFilter()
    {
        if (!CD::Exists(m_meshFilter))
            m_meshFilter = GetComponent<LudexEngine::MeshFilter>();
        return m_meshFilter;
    }

    // Gathers or adds the components first, then the mesh, then the text state, since each later
    // step uses the earlier ones. Other methods, such as ApplyFontAssetImpl, use m_renderer
    // directly and rely on it having been filled here.
    void FNX_MeshText::Awake()
    {
        m_renderer = GetComponent<LudexEngine::Renderer>();
        if (m_renderer.Get() == nullptr)
            m_renderer = get_gameObject()->AddComponent<LudexEngine::MeshRenderer>();
        Ref<LudexEngine::UIModule::CanvasRenderer> canvasRenderer = GetCanvasRenderer();
        if (!CD::Exists(canvasRenderer))
            canvasRenderer = get_gameObject()->AddComponent<LudexEngine::UIModule::CanvasRenderer>();
        canvasRenderer->set_hideFlags(CD::kHideInInspector);
        m_rectTransform = get_rectTransform();
        m_transform = get_transform();
        m_meshFilter = GetComponent<LudexEngine::MeshFilter>();
        if (m_meshFilter.Get() == nullptr)
            m_meshFilter = get_gameObject()->AddComponent<LudexEngine::MeshFilter>();
        // The text info is created together with the mesh, so a component that already has a
        // living mesh keeps its text info too.
        if (!CD::Exists(m_mesh))
        {
            m_mesh = CD::NewGeneratedMesh();
            m_meshFilter->set_mesh(m_mesh);
            m_textInfo = ostrel::New<FNX_TextInfo>(this);
        }
        m_meshFilter->set_hideFlags(CD::kHideInInspector);
        // When this fails, neither the sub-meshes are collected nor the waking finished. OnEnable
        // and OnDisable test m_isAwake before they touch anything.
        if (!WakeSteps(m_maxCharacters))
            return;
        CD::CollectSubMeshes(get_gameObject(), m_subMeshes.Get());
        FinishWake();
    }

    void FNX_MeshText::OnEnable()
    {
        if (!m_isAwake)
            return;
        FNX_UpdateManager::RegisterForUpdate(this);
        // OnDisable took the mesh off the filter, so it is put back here.
        get_meshFilter()->set_sharedMesh(get_mesh());
        SetSubMeshesActive(true);
        ComputeMarginSize();
        m_parseRequired = m_propertiesChanged = true;
        // OnDisable cancels pending rebuilds but leaves this flag alone. Were it still set,
        // SetVerticesDirty would return early and the text would never be registered for a rebuild
        // again.
        m_verticesAlreadyDirty = false;
        SetVerticesDirty();
    }

    // Hides the text by detaching its mesh rather than destroying it, so that enabling the
    // component again can reuse mesh and buffers.
    void FNX_MeshText::OnDisable()
    {
        if (!m_isAwake)
            return;
        FNX_UpdateManager::UnregisterAll(ostrel::As<ICanvasElement>(this));
        FNX_UpdateManager::UnregisterForUpdate(this);
        get_meshFilter()->set_sharedMesh(nullptr);
        SetSubMeshesActive(false);
    }

    // The mesh was generated for this component and is destroyed with it. Both registrations are
    // cancelled without testing m_isAwake, so that the update manager is not left with a destroyed
    // component.
    void FNX_MeshText::OnDestroy()
    {
        if (CD::Exists(m_mesh))
            Object::DestroyImmediate(m_mesh);
        FNX_UpdateManager::UnregisterAll(ostrel::As<ICanvasElement>(this));
        FNX_UpdateManager::UnregisterForUpdate(this);
    }

    void FNX_MeshText::OnDidApplyAnimationProperties()
    {
        // An animation writes fields directly and bypasses the setters that would raise these
        // flags. Without m_propertiesChanged the pre-render pass could return before doing any
        // work.
        m_propertiesChanged = m_isMaskUpdateRequired = true;
        SetVerticesDirty();
    }

    void FNX_MeshText::OnTransformParentChanged()
    {
        SetVerticesDirty();
        SetLayoutDirty();
    }

    void FNX_MeshText::OnRectTransformDimensionsChange()
    {
        // Margins follow from the rectangle's size, so they are recomputed before the rebuild that
        // reads them is requested.
        ComputeMarginSize();
        SetVerticesDirty();
        SetLayoutDirty();
    }

    // Does the pending work of a rebuild. An inactive component is skipped unless
    // m_ignoreActiveState is set, which lets a forced rebuild through.
    void FNX_MeshText::RunPreRenderPassImpl()
    {
        if (!m_isAwake || (!IsActive() && !m_ignoreActiveState))
            return;
        // Reset before the dirty test, so the count starts from zero on every pass, even one that
        // finds nothing to do.
        m_autoSizeAttempts = 0;
        if (!m_propertiesChanged && !m_isLayoutDirty)
            return;
        if (m_isMaskUpdateRequired)
        {
            UpdateMask();
            m_isMaskUpdateRequired = false;
        }
        // Padding is brought up to date before PreRenderSteps.
        if (m_paddingCheckRequired)
            UpdatePadding();
        PreRenderSteps();
    }

    // Registers at most once until m_verticesAlreadyDirty is cleared. While the component is
    // inactive nothing is recorded, and OnEnable makes the request instead.
    void FNX_MeshText::SetVerticesDirtyImpl()
    {
        if (m_verticesAlreadyDirty || !CD::Exists(this))
            return;
        if (IsActive())
        {
            FNX_UpdateManager::RegisterForGraphicRebuild(ostrel::As<ICanvasElement>(this));
            m_verticesAlreadyDirty = true;
        }
    }

    void FNX_MeshText::SetLayoutDirtyImpl()
    {
        // The cached preferred sizes become stale in every case, even when the component is
        // inactive or already marked, so this comes before the early return.
        m_preferredWidthDirty = m_preferredHeightDirty = true;
        if (m_layoutAlreadyDirty || !CD::Exists(this) || !IsActive())
            return;
        // No registration is made here, unlike in SetVerticesDirtyImpl. RunPreRenderPassImpl sees
        // m_isLayoutDirty the next time it runs.
        m_layoutAlreadyDirty = m_isLayoutDirty = true;
    }

    FNX_TextInfo* FNX_MeshText::GetTextInfo(System::String* text)
    {
        return TextInfoOf(text, [] {});
    }

    void FNX_MeshText::ClearMeshImpl(bool updateMesh)
    {
        // Before the first layout there are no buffers to clear.
        if (m_textInfo.Get() == nullptr || m_textInfo->meshInfo.Get() == nullptr || m_textInfo->meshInfo->Length() == 0)
            return;
        FNX_MeshInfo& first = (*m_textInfo->meshInfo)[0];
        Mesh* mesh = MeshOfBuffer(0);
        // Buffer 0 gets the component's current mesh if its own was destroyed, because
        // FNX_MeshInfo::ClearVertices uploads to a living mesh only.
        if (!CD::Exists(first.mesh))
            first.mesh = mesh;
        m_textInfo->ClearMeshInfo(updateMesh);
    }

    void FNX_MeshText::UpdateGeometry(Mesh* mesh, int32_t)
    {
        // FNX_MeshInfo gives a new or cleared mesh bounds of zero size, so they have to be
        // computed from the vertices once these are uploaded.
        mesh->RecalculateBounds();
    }

    // Measures the text by laying it out with practically unlimited width and height. Must run
    // before the vertical step, which relies on the auto-size mode saved here and on the width
    // margin restored at the end.
    void FNX_MeshText::CalculateLayoutInputHorizontal()
    {
        if (!LayoutInputDue())
            return;
        m_currentAutoSizeMode = m_autoSize;
        m_flexibleWidth = m_minWidth = 0.0f;
        // Auto-sizing starts from the largest allowed size, so the width is measured for the
        // biggest text.
        if (m_autoSize)
            m_fontSize = m_autoSizeMax;
        m_marginWidth = m_marginHeight = k_largePositiveFloat;
        if (m_parseRequired || m_isTruncated)
            PrepareInputBuffer();
        GenerateTextMesh();
        m_renderMode = 255;
        // Puts the real margins back in place of the unlimited ones.
        ComputeMarginSize();
        // The run above laid the text out for measuring only, so the next pre-render pass has to
        // do it again with the real margins.
        m_isLayoutDirty = true;
    }

    // Measures the height at the real width: only the height margin is opened up, so lines wrap as
    // they will when drawn.
    void FNX_MeshText::CalculateLayoutInputVertical()
    {
        if (!LayoutInputDue())
            return;
        m_minHeight = m_flexibleHeight = 0.0f;
        if (m_autoSize)
        {
            // Auto-sizing is switched off for this run, which keeps the font size already found,
            // and is restored from m_currentAutoSizeMode afterwards. When it was off already, the
            // value restored is the one the horizontal step saved.
            m_currentAutoSizeMode = true;
            m_autoSize = false;
        }
        m_marginHeight = k_largePositiveFloat;
        GenerateTextMesh();
        m_autoSize = m_currentAutoSizeMode;
        m_renderMode = 255;
        ComputeMarginSize();
        m_isLayoutDirty = true;
        // The horizontal step leaves this flag alone; it is cleared once both measurements are
        // done.
        m_sizeRecalcRequired = false;
    }

    // Attaches or detaches the meshes of the text and its sub-meshes. With false the filters are
    // emptied but the meshes live on, so a later call with true shows them again.
    void FNX_MeshText::AssignSharedMeshes(bool state)
    {
        if (get_meshFilter() != nullptr)
            m_meshFilter->set_sharedMesh(state ? get_mesh() : nullptr);
        CD::ForEachSubMesh(m_subMeshes.Get(), [state](FNX_SubMesh* subMesh, int32_t) {
            if (subMesh->get_meshFilter() != nullptr)
                subMesh->get_meshFilter()->set_sharedMesh(state ? subMesh->get_mesh() : nullptr);
        });
    }

    void FNX_MeshText::DestroySubMeshes()
    {
        for (int64_t i = 1; i < m_subMeshes->Length(); ++i)
        {
            FNX_SubMesh* subMesh = (*m_subMeshes)[i];
            // Slots are filled in order, so the first empty one ends the list: with slots 1 and 2
            // in use, the loop stops at 3.
            if (!CD::Exists(subMesh))
                break;
            LudexEngine::Debug::Log(ostrel::NewString(("Destroying text sub-mesh " + std::to_string(i) + ".").c_str()));
            Object::DestroyImmediate(subMesh);
        }
    }

    void FNX_MeshText::GenerateTextMeshImpl()
    {
        const float y = get_transform() != nullptr ? m_transform->get_lossyScale().y : 1.0f;
        // The signed scale is remembered but its magnitude is used for building: a mirrored text
        // with scale -2 stores -2 and is built with 2. Without a transform the scale counts as 1.
        m_previousLossyScaleY = y;
        BuildTextMesh(false, std::fabs(y));
    }

    // The index k is shared by the sub-mesh array and the material references, so sub-mesh k draws
    // material k. The result tells the caller whether a sub-mesh had to be made.
    bool FNX_MeshText::PrepareSubMeshImpl(int32_t k)
    {
        bool created = false;
        CD::AssignReference(CD::TakeSubMesh(this, m_subMeshes, k, created), (*m_materialReferences)[k]);
        return created;
    }

    // Blanks the sub-meshes a shorter list of materials no longer needs: going from four materials
    // to two clears 2 and 3. They are kept for reuse, not destroyed.
    void FNX_MeshText::ClearIdleSubMeshesImpl(int32_t materialCount)
    {
        auto* meshes = m_textInfo->meshInfo.Get();
        for (int64_t j = materialCount; j < m_subMeshes->Length(); ++j)
        {
            if (!CD::Exists((*m_subMeshes)[j]))
                break;
            // There can be more sub-mesh slots than buffers, and a buffer may not have been
            // created yet.
            if (j < meshes->Length() && (*meshes)[j].vertices.Get() != nullptr)
                (*meshes)[j].ClearVertices(true);
        }
    }

    // Materials, padding and masking.

    void FNX_MeshText::ApplyFontAssetImpl()
    {
        bool usedDefault = false;
        if (!PrepareFontAsset(usedDefault))
            return;
        const int32_t zTest = FNX_Text::ZTestPropertyId();
        if (usedDefault)
        {
            // The font asset's own material is used here, not a copy, so the two values set below
            // reach every text that shares it.
            m_renderer->set_sharedMaterial(m_fontAsset->m_material);
            m_sharedMaterial = m_fontAsset->m_material;
            m_sharedMaterial->SetFloat(FNX_Text::CullModePropertyId(), 0.0f);
            m_sharedMaterial->SetFloat(zTest, 4.0f);
            m_renderer->set_receiveShadows(false);
            m_renderer->set_shadowCastingMode(0);
        }
        else
        {
            Material* current = m_renderer->get_sharedMaterial();
            // Glyph UVs refer to the font's atlas, so the renderer's present material is kept only
            // if it draws that same texture. Otherwise a material left from another font would
            // show the wrong parts of its atlas.
            if (current == nullptr || CD::MainTextureOf(current) == nullptr ||
                CD::IdOf(CD::MainTextureOf(current)) != CD::IdOf(CD::AtlasOf(m_fontAsset)))
            {
                m_renderer->set_sharedMaterial(m_fontAsset->m_material);
                m_sharedMaterial = m_fontAsset->m_material;
            }
            else
                m_sharedMaterial = current;
            if (m_sharedMaterial.Get() != nullptr)
            {
                m_sharedMaterial->SetFloat(zTest, 4.0f);
                // Shadows are turned off for single-pass materials only; one with more passes
                // keeps the renderer's settings.
                if (m_sharedMaterial->get_passCount() == 1)
                {
                    m_renderer->set_receiveShadows(false);
                    m_renderer->set_shadowCastingMode(0);
                }
            }
        }
        // Padding and masking state are read from m_sharedMaterial, so they come after both
        // branches have settled it.
        m_padding = ComputeMaterialPadding();
        m_isMaskingEnabled = FNX_ShaderUtilities::IsMaskingEnabled(m_sharedMaterial);
        FindSpecialCharacters(m_fontAsset);
    }

    void FNX_MeshText::UpdateMaterialImpl()
    {
        if (m_sharedMaterial.Get() == nullptr)
            return;
        // Compared by instance id, so the renderer is written only when the material really
        // differs.
        if (get_renderer() != nullptr && CD::IdOf(m_renderer->get_sharedMaterial()) != CD::IdOf(m_sharedMaterial))
            m_renderer->set_sharedMaterial(m_sharedMaterial);
    }

    Material* FNX_MeshText::GetMaterialInstanceImpl(Material* material)
    {
        UseMaterialInstance(material);
        SetVerticesDirty();
        SetMaterialDirty();
        return m_sharedMaterial;
    }

    void FNX_MeshText::ApplyFaceColorImpl(Color32 color)
    {
        Material* instance = m_renderer->get_material();
        instance->SetColor(CD::PropertyId(FNX_ShaderProperty::FaceColor), CD::ColorOf(color));
        // A material already held in m_fontMaterial is kept. The renderer's material fills it only
        // when it is empty.
        if (m_fontMaterial.Get() == nullptr)
            m_fontMaterial = instance;
        m_sharedMaterial = m_fontMaterial;
    }

    void FNX_MeshText::ApplyOutlineColorImpl(Color32 color)
    {
        Material* instance = m_renderer->get_material();
        instance->SetColor(CD::PropertyId(FNX_ShaderProperty::OutlineColor), CD::ColorOf(color));
        if (m_fontMaterial.Get() == nullptr)
            m_fontMaterial = instance;
        m_sharedMaterial = m_fontMaterial;
    }

    void FNX_MeshText::ApplyOutlineWidthImpl(float width)
    {
        Material* instance = m_renderer->get_material();
        // Widths outside 0 to 1 are cut to the range, so 1.4 is stored as 1.
        instance->SetFloat(CD::PropertyId(FNX_ShaderProperty::OutlineWidth),
            LudexEngine::Mathf::Clamp(width, 0.0f, 1.0f));
        m_fontMaterial = m_sharedMaterial = instance;
        // A wider outline needs more room around each glyph, so the padding is recomputed; the
        // colour setters need no such step.
        m_padding = ComputeMaterialPadding();
    }

    // Overlay writes depth test 0 and queue 4000. Switching it off writes 4, the value
    // ApplyFontAssetImpl also sets, and -1.
    void FNX_MeshText::ApplyOverlayModeImpl()
    {
        if (m_sharedMaterial.Get() != nullptr)
            m_sharedMaterial->SetFloat(FNX_Text::ZTestPropertyId(), m_overlay ? 0.0f : 4.0f);
        Material* instance = m_renderer->get_material();
        instance->set_renderQueue(m_overlay ? 4000 : -1);
        m_sharedMaterial = instance;
    }

    void FNX_MeshText::ApplyCullingImpl()
    {
        const float mode = m_culling ? 2.0f : 0.0f;
        const int32_t cull = FNX_Text::CullModePropertyId();
        m_renderer->get_material()->SetFloat(cull, mode);
        // Sub-meshes have renderers and materials of their own, so the mode must be written to
        // each, or characters from fallback fonts and sprites would be culled differently from the
        // rest.
        for (int64_t i = 1; i < m_subMeshes->Length(); ++i)
        {
            FNX_SubMesh* subMesh = (*m_subMeshes)[i];
            if (!CD::Exists(subMesh))
                break;
            subMesh->get_renderer()->get_material()->SetFloat(cull, mode);
        }
    }

    void FNX_MeshText::SetMask(FNX_MaskingType type)
    {
        // The first argument turns on the soft keyword and the second the hard one. At most one is
        // on at a time, and an unknown type changes nothing.
        switch (type)
        {
            case FNX_MaskingType::Soft: SwitchMaskKeywords(true, false); break;
            case FNX_MaskingType::Hard: SwitchMaskKeywords(false, true); break;
            case FNX_MaskingType::Off: SwitchMaskKeywords(false, false); break;
            default: break;
        }
    }

    void FNX_MeshText::SetMask(FNX_MaskingType type, Vector4 coordinates)
    {
        SetMask(type);
        SetMaskCoordinates(coordinates);
    }

    void FNX_MeshText::SetMask(FNX_MaskingType type, Vector4 coordinates, float softnessX, float softnessY)
    {
        SetMask(type);
        SetMaskCoordinates(coordinates, softnessX, softnessY);
    }

    // Writes the ClipRect property, the same one whose presence EnableMasking requires. Without a
    // material the call has no effect.
    void FNX_MeshText::SetMaskCoordinates(Vector4 coordinates)
    {
        if (m_sharedMaterial.Get() != nullptr)
            m_sharedMaterial->SetVector(CD::PropertyId(FNX_ShaderProperty::ClipRect), coordinates);
    }

    void FNX_MeshText::SetMaskCoordinates(Vector4 coordinates, float softnessX, float softnessY)
    {
        SetMaskCoordinates(coordinates);
        if (m_sharedMaterial.Get() == nullptr)
            return;
        m_sharedMaterial->SetFloat(CD::PropertyId(FNX_ShaderProperty::MaskSoftnessX), softnessX);
        m_sharedMaterial->SetFloat(CD::PropertyId(FNX_ShaderProperty::MaskSoftnessY), softnessY);
    }

    void FNX_MeshText::EnableMasking()
    {
        // A shader without ClipRect cannot mask, so the text is left as it was.
        if (m_sharedMaterial.Get() == nullptr ||
            !m_sharedMaterial->HasProperty(CD::PropertyId(FNX_ShaderProperty::ClipRect)))
            return;
        SwitchMaskKeywords(true, false);
        // Set before UpdateMask, which does nothing while the flag is false.
        m_isMaskingEnabled = true;
        UpdateMask();
    }

    // Turns both keywords off. A material instance made for masking stays in m_fontMaterial.
    void FNX_MeshText::DisableMaskingImpl()
    {
        if (m_sharedMaterial.Get() == nullptr ||
            !m_sharedMaterial->HasProperty(CD::PropertyId(FNX_ShaderProperty::ClipRect)))
            return;
        SwitchMaskKeywords(false, false);
        m_isMaskingEnabled = false;
        UpdateMask();
    }

    // Masking values belong to one text, so a material instance is made from the shared one. This
    // happens once, as later calls find m_fontMaterial filled.
    void FNX_MeshText::UpdateMask()
    {
        if (m_isMaskingEnabled && m_fontMaterial.Get() == nullptr)
            m_fontMaterial = CreateMaterialInstance(m_sharedMaterial);
    }
}

// clang-format off
OSTREL_ENUM(Fontrix::FNX_MaskingType)
{
    OSTREL_ENUM_VALUES(Off, Hard, Soft)
}

OSTREL_ENUM(Fontrix::FNX_VertexDataUpdateFlags)
{
    OSTREL_ENUM_VALUES(None, Vertices, Uv0, Uv2, Colors32)
}

OSTREL_CLASS(Fontrix::FNX_MeshText, Fontrix::FNX_Text)
{
    // The required types match what Awake looks up. The renderer and filter references are not
    // serialized because Awake finds them again, whereas the sub-mesh array and the mask type are
    // saved with the component.
    OSTREL_ATTRIBUTE_INIT(LudexEngine::ComponentMenuAttribute,
        attribute->menuPath = ostrel::NewString("Mesh/Fontrix - Text"); attribute->menuOrder = 0)
    OSTREL_ATTRIBUTE_INIT(LudexEngine::RequireComponent,
        attribute->m_Type0 = ostrel::TypeObjectOf<LudexEngine::MeshRenderer>();
        attribute->m_Type1 = ostrel::TypeObjectOf<LudexEngine::MeshFilter>())
    OSTREL_FIELD(m_currentAutoSizeMode, Private | NotSerialized)
    OSTREL_FIELD(m_renderer, Private | NotSerialized)
    OSTREL_FIELD(m_meshFilter, Private | NotSerialized)
    OSTREL_FIELD(m_maxCharacters, Private | NotSerialized)
    OSTREL_FIELD(m_subMeshes, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_isMaskUpdateRequired, Private | NotSerialized)
    OSTREL_FIELD(m_maskType, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_envMapMatrix, Private | NotSerialized)
    OSTREL_CTOR()
    OSTREL_METHODS(get_sortingLayerID, set_sortingLayerID, get_sortingOrder, set_sortingOrder, get_renderer,
        get_meshFilter, get_maskType, set_maskType)
    OSTREL_OVERRIDES(get_autoSizeContainer, set_autoSizeContainer, get_mesh, RunPreRenderPass, Rebuild,
        SetVerticesDirty, SetLayoutDirty, SetMaterialDirty, SetAllDirty, RebuildNow, UpdateTextObject, ClearMesh)
    OSTREL_OVERRIDES(ComputeMarginSize, SetSubMeshesActive, SizeArrays, GenerateTextMesh, ComputeLocalCorners,
        ApplyFontAsset, UpdateMaterial, UpdatePadding, ComputeMaterialPadding, GetMaterialInstance)
    OSTREL_OVERRIDES(GetMaterialInstances, SetSharedMaterial, GetSharedMaterials, SetSharedMaterials, ApplyFaceColor,
        ApplyOutlineColor, ApplyOutlineWidth, ApplyOverlayMode, ApplyCulling, DisableMasking)
    OSTREL_OVERRIDES(SubMeshMesh, SubMeshPadding, PrepareSubMesh, ClearIdleSubMeshes, CanUpload)
    ostrel_b.template Override<&Self::ComputeMaterialPaddingOfImpl>("ComputeMaterialPadding", ::ostrel::Mods{});
    OSTREL_METHODS(RebuildNowIgnoringActiveState, GetTextInfo, CalculateLayoutInputHorizontal,
        CalculateLayoutInputVertical, AssignSharedMeshes, DestroySubMeshes, ApplyPerspectiveCorrection,
        UpdateEnvMapMatrix, EnableMasking, UpdateMask)
    OSTREL_OVERLOAD(SetMask, void(Fontrix::FNX_MaskingType))
    OSTREL_OVERLOAD(SetMask, void(Fontrix::FNX_MaskingType, LudexEngine::Vector4))
    OSTREL_OVERLOAD(SetMask, void(Fontrix::FNX_MaskingType, LudexEngine::Vector4, float, float))
    OSTREL_OVERLOAD(SetMaskCoordinates, void(LudexEngine::Vector4))
    OSTREL_OVERLOAD(SetMaskCoordinates, void(LudexEngine::Vector4, float, float))
    OSTREL_OVERLOAD(UpdateGeometry, void(LudexEngine::Mesh*, int32_t))
    OSTREL_OVERLOAD(UpdateVertexData, void(int32_t))
    OSTREL_OVERLOAD(UpdateVertexData, void())
    OSTREL_METHOD(Awake, Protected)
    OSTREL_METHOD(OnEnable, Protected)
    OSTREL_METHOD(OnDisable, Protected)
    OSTREL_METHOD(OnDestroy, Protected)
    OSTREL_METHOD(OnDidApplyAnimationProperties, Protected)
    OSTREL_METHOD(OnTransformParentChanged, Protected)
    OSTREL_METHOD(OnRectTransformDimensionsChange, Protected)
}
// clang-format on
