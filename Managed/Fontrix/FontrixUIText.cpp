// The UI text component: canvas rebuilds, the layout element, the canvas-renderer upload, its materials,
// stencil masking, the soft mask rectangle, clipping and culling.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "Managed/Fontrix/FontrixComponents.h"
#include "Managed/LudexEngine.CoreModule/DecorationAttributes.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.CoreModule/Mathf.h"
#include "Managed/LudexEngine.CoreModule/ScriptAttributes.h"
#include "Managed/LudexEngine.UI/UiText.h"

namespace Fontrix
{
    namespace CD = ComponentDetail;
    using LudexEngine::Object;
    using LudexEngine::UI::CanvasUpdateRegistry;
    using LudexEngine::UI::CanvasUpdateStage;
    using LudexEngine::UI::GraphicRegistry;
    using LudexEngine::UI::LayoutRebuilder;
    using LudexEngine::UIModule::Canvas;
    using LudexEngine::UIModule::CanvasRenderer;

    namespace
    {
        // A bit mask, 16 + 8 + 1, that HandMeshToRendererImpl adds to the channels the canvas
        // already sends.
        constexpr int32_t kTextShaderChannels = 25;

    }

    void FNX_UIText::_ctor()
    {
        // Slot 0 stays unused by the loops over materials, which start at 1, because the first
        // material is drawn by this component's own renderer.
        m_subMeshes = ostrel::Array<Ref<FNX_SubMeshUI>>::New(8);
        m_maxCharacters = 8;
        StartComponent();
    }

    Material* FNX_UIText::GetMaterialForRenderingImpl()
    {
        return FNX_MaterialManager::GetMaterialForRendering(this, m_sharedMaterial);
    }

    LudexEngine::Texture* FNX_UIText::GetMainTextureImpl()
    {
        return ostrel::As<LudexEngine::Texture>(CD::MainTextureOf(m_sharedMaterial));
    }

    void FNX_UIText::set_autoSizeContainerImpl(bool value)
    {
        // Setting the same value again must not queue another rebuild. Switching the option off
        // queues nothing either; it just stores the flag.
        if (m_autoSizeContainer == value)
            return;
        m_autoSizeContainer = value;
        if (value)
        {
            CanvasUpdateRegistry::RegisterForLayoutRebuild(ostrel::As<ICanvasElement>(this));
            SetLayoutDirty();
        }
    }

    CanvasRenderer* FNX_UIText::get_canvasRenderer()
    {
        // Looks the renderer up again when the cached one is missing or destroyed. Other methods
        // call this getter in their null test and then use m_canvasRenderer directly, so the call
        // also refreshes that field.
        if (!CD::Exists(m_canvasRenderer))
            m_canvasRenderer = GetComponent<CanvasRenderer>();
        return m_canvasRenderer;
    }

    void FNX_UIText::set_maskOffset(Vector4 value)
    {
        m_maskOffset = value;
        UpdateMask();
        // Gets the next RunPreRenderPassImpl past its early return, which would otherwise skip the
        // text when nothing else had changed.
        m_propertiesChanged = true;
    }

    // Collects what the later steps rely on, in order: canvas, rect transform, renderer, mesh,
    // text info, then the sub-meshes. Missing components are added to the object rather than
    // treated as an error.
    void FNX_UIText::Awake()
    {
        m_canvas = GetCanvas();
        m_orthographic = true;
        m_rectTransform = GetComponent<LudexEngine::RectTransform>();
        if (m_rectTransform.Get() == nullptr)
            m_rectTransform = get_gameObject()->AddComponent<LudexEngine::RectTransform>();
        m_canvasRenderer = GetComponent<CanvasRenderer>();
        if (m_canvasRenderer.Get() == nullptr)
            m_canvasRenderer = get_gameObject()->AddComponent<CanvasRenderer>();
        // The mesh has to come first, since the FNX_TextInfo constructor asks this component for
        // its mesh. A mesh that already exists keeps its text info too.
        if (!CD::Exists(m_mesh))
        {
            m_mesh = CD::NewGeneratedMesh();
            m_textInfo = ostrel::New<FNX_TextInfo>(this);
        }
        // When the wake steps fail, neither the sub-meshes are collected nor FinishWake run. The
        // mesh made above still exists then, and OnDestroy frees it.
        if (!WakeSteps(m_maxCharacters))
            return;
        CD::CollectSubMeshes(get_gameObject(), m_subMeshes.Get());
        FinishWake();
    }

    void FNX_UIText::OnEnable()
    {
        // Enabling before the component has woken does nothing; OnDisable has the same test, so
        // the registrations stay paired.
        if (!m_isAwake)
            return;
        m_canvas = FindCanvas();
        SetSubMeshesActive(true);
        GraphicRegistry::RegisterGraphicForCanvas(m_canvas, this);
        FNX_UpdateManager::RegisterForUpdate(this);
        ComputeMarginSize();
        // Must precede SetAllDirty. A flag left set from before the component was disabled would
        // make SetVerticesDirtyImpl or SetLayoutDirtyImpl return early, and no rebuild would be
        // queued.
        m_verticesAlreadyDirty = m_layoutAlreadyDirty = false;
        // The object may have moved under another mask while disabled, so ModifyMaterialImpl has
        // to read the stencil depth again.
        m_ShouldRecalculateStencil = true;
        m_parseRequired = true;
        SetAllDirty();
        RecalculateClipping();
    }

    void FNX_UIText::OnDisable()
    {
        if (!m_isAwake)
            return;
        // Gives back the stencil material taken in ModifyMaterialImpl. Setting the field to null
        // afterwards keeps OnDestroy from releasing the same one a second time.
        if (m_MaskMaterial.Get() != nullptr)
            FNX_MaterialManager::ReleaseStencilMaterial(m_MaskMaterial);
        m_MaskMaterial = nullptr;
        GraphicRegistry::UnregisterGraphicForCanvas(m_canvas, this);
        CanvasUpdateRegistry::UnregisterElement(ostrel::As<ICanvasElement>(this));
        FNX_UpdateManager::UnregisterForUpdate(this);
        if (get_canvasRenderer() != nullptr)
            m_canvasRenderer->Clear();
        SetSubMeshesActive(false);
        // Lets the surrounding layout close the space that the text took up.
        LayoutRebuilder::MarkForRebuild(get_rectTransform());
        RecalculateClipping();
    }

    // Has no m_isAwake test, unlike OnDisable, so a component whose Awake stopped early still
    // frees its mesh and leaves the registries.
    void FNX_UIText::OnDestroy()
    {
        GraphicRegistry::UnregisterGraphicForCanvas(m_canvas, this);
        FNX_UpdateManager::UnregisterForUpdate(this);
        if (CD::Exists(m_mesh))
            Object::DestroyImmediate(m_mesh);
        if (m_MaskMaterial.Get() != nullptr)
            FNX_MaterialManager::ReleaseStencilMaterial(m_MaskMaterial);
        m_MaskMaterial = nullptr;
    }

    void FNX_UIText::OnDidApplyAnimationProperties()
    {
        // The message does not say which property was animated, so the text is treated as wholly
        // changed: the pre-render pass, vertices and layout are all requested.
        m_propertiesChanged = true;
        SetVerticesDirty();
        SetLayoutDirty();
    }

    void FNX_UIText::OnTransformParentChanged()
    {
        // The base class handles the new parent first; after that the cached canvas is replaced,
        // as the old one may belong to the former hierarchy.
        MaskableGraphic::OnTransformParentChanged();
        m_canvas = GetCanvas();
    }

    void FNX_UIText::OnCanvasHierarchyChanged()
    {
        MaskableGraphic::OnCanvasHierarchyChanged();
        m_canvas = GetCanvas();
        // Margins are measured after the canvas is replaced. The flag below then makes the next
        // pre-render pass build the text again, because the new canvas may scale it differently.
        ComputeMarginSize();
        m_propertiesChanged = true;
    }

    void FNX_UIText::OnRectTransformDimensionsChange()
    {
        // Size changes on an inactive object are dropped here; OnEnable catches up by measuring
        // the margins and marking everything dirty.
        if (!get_gameObject()->get_activeInHierarchy())
            return;
        ComputeMarginSize();
        UpdateSubObjectPivot();
        SetVerticesDirty();
        SetLayoutDirty();
    }

    void FNX_UIText::RunPreRenderPassImpl()
    {
        // An inactive text is skipped unless m_ignoreActiveState is set, but even then it must
        // have woken.
        if (!m_isAwake || (!IsActive() && !m_ignoreActiveState))
            return;
        // The canvas may not have been found earlier, so it is looked up once more; without one
        // there is nothing to draw on, and the change flags stay set for a later pass.
        if (m_canvas.Get() == nullptr)
        {
            m_canvas = GetCanvas();
            if (m_canvas.Get() == nullptr)
                return;
        }
        // Reset before the early return below, so each pass that gets this far starts with a full
        // set of auto-size attempts.
        m_autoSizeAttempts = 0;
        if (!m_propertiesChanged && !m_isLayoutDirty)
            return;
        // Padding is brought up to date before the steps that follow use it.
        if (m_paddingCheckRequired)
            UpdatePadding();
        PreRenderSteps();
    }

    void FNX_UIText::SetVerticesDirtyImpl()
    {
        // Several changes before the next rebuild lead to one registration, because the flag stays
        // set after the first. A request made while graphics are being rebuilt is dropped, not put
        // off, and leaves the flag unset.
        if (m_verticesAlreadyDirty || !CD::Exists(this) || !IsActive() || CanvasUpdateRegistry::IsRebuildingGraphics())
            return;
        m_verticesAlreadyDirty = true;
        CanvasUpdateRegistry::RegisterForGraphicRebuild(ostrel::As<ICanvasElement>(this));
        if (m_DirtyVerticesCallback.Get() != nullptr)
            m_DirtyVerticesCallback->Invoke();
    }

    void FNX_UIText::SetLayoutDirtyImpl()
    {
        // Comes before the early return on purpose: the cached preferred sizes are out of date
        // even if a layout rebuild is already queued or the component is inactive.
        m_preferredWidthDirty = m_preferredHeightDirty = true;
        if (m_layoutAlreadyDirty || !CD::Exists(this) || !IsActive())
            return;
        m_layoutAlreadyDirty = true;
        LayoutRebuilder::MarkForRebuild(get_rectTransform());
        m_isLayoutDirty = true;
        if (m_DirtyLayoutCallback.Get() != nullptr)
            m_DirtyLayoutCallback->Invoke();
    }

    void FNX_UIText::SetMaterialDirtyImpl()
    {
        // There is no test for an earlier request, so each accepted call registers again and
        // invokes the callback, unlike the vertex and layout versions.
        if (!CD::Exists(this) || !IsActive() || CanvasUpdateRegistry::IsRebuildingGraphics())
            return;
        m_isMaterialDirty = true;
        CanvasUpdateRegistry::RegisterForGraphicRebuild(ostrel::As<ICanvasElement>(this));
        if (m_DirtyMaterialCallback.Get() != nullptr)
            m_DirtyMaterialCallback->Invoke();
    }

    FNX_TextInfo* FNX_UIText::GetTextInfo(System::String* text)
    {
        // The callback finds the canvas if none is cached, since GenerateTextMeshImpl takes its
        // scale factor from it. That matters when text info is requested before the first render
        // pass.
        return TextInfoOf(text, [this] {
            if (m_canvas.Get() == nullptr)
                m_canvas = GetCanvas();
        });
    }

    // Ignores its argument and detaches the meshes from the renderers of this component and its
    // sub-meshes; the mesh data itself is left alone.
    void FNX_UIText::ClearMeshImpl(bool)
    {
        if (get_canvasRenderer() != nullptr)
            m_canvasRenderer->SetMesh(nullptr);
        CD::ForEachSubMesh(m_subMeshes.Get(), [](FNX_SubMeshUI* subMesh, int32_t) {
            subMesh->get_canvasRenderer()->SetMesh(nullptr);
        });
    }

    void FNX_UIText::HandMeshToRendererImpl(int32_t k, Mesh* mesh)
    {
        // Index 0 is this component's own renderer and higher ones are sub-meshes. Index 0 has to
        // be handed over first, because it records the colour that the sub-meshes then receive.
        if (k == 0)
        {
            // The OR keeps channels that other graphics asked for: a canvas at 2 goes to 2 | 25 =
            // 27.
            if (m_canvas.Get() != nullptr && m_canvas->get_additionalShaderChannels() != kTextShaderChannels)
                m_canvas->set_additionalShaderChannels(m_canvas->get_additionalShaderChannels() | kTextShaderChannels);
            if (get_canvasRenderer() != nullptr)
            {
                m_canvasRenderer->SetMesh(mesh);
                m_uploadColor = m_canvasRenderer->GetColor();
            }
            return;
        }
        // An index beyond the array, an empty slot and a destroyed sub-mesh are all passed over
        // without an error.
        FNX_SubMeshUI* subMesh = k < m_subMeshes->Length() ? (*m_subMeshes)[k].Get() : nullptr;
        if (!CD::Exists(subMesh) || subMesh->get_canvasRenderer() == nullptr)
            return;
        subMesh->get_canvasRenderer()->SetMesh(mesh);
        subMesh->get_canvasRenderer()->SetColor(m_uploadColor);
    }

    void FNX_UIText::UpdateGeometry(Mesh* mesh, int32_t index)
    {
        // The vertices may have been changed by the caller, so the bounds are measured again
        // before the renderer receives the mesh.
        mesh->RecalculateBounds();
        HandMeshToRenderer(index, mesh);
    }

    void FNX_UIText::SetMainMeshBufferSize(int32_t size)
    {
        if (m_textInfo.Get() == nullptr || m_textInfo->meshInfo.Get() == nullptr || m_textInfo->meshInfo->Length() == 0)
            return;
        // Taken by reference, so the resize acts on the stored entry. The mesh is then set on the
        // renderer again to show the resized buffers.
        FNX_MeshInfo& first = (*m_textInfo->meshInfo)[0];
        first.ResizeBuffers(size);
        if (get_canvasRenderer() != nullptr)
            m_canvasRenderer->SetMesh(MeshOfBuffer(0));
    }

    void FNX_UIText::UpdateSubObjectPivot()
    {
        if (m_textInfo.Get() == nullptr)
            return;
        CD::ForEachSubMesh(m_subMeshes.Get(), [](FNX_SubMeshUI* subMesh, int32_t) { subMesh->SetPivotDirty(); });
    }

    void FNX_UIText::CrossFadeColorInternalImpl(Color color, float duration, bool ignoreTimeScale, bool useAlpha)
    {
        // The fade is passed on to the sub-meshes in use. The loop starts at 1 because slot 0 is
        // not a sub-mesh, and it stops at the material count or the array's end, whichever comes
        // first.
        const int32_t count = CD::MaterialCount(this);
        for (int32_t k = 1; k < count && k < m_subMeshes->Length(); ++k)
            if (CD::Exists((*m_subMeshes)[k]))
                (*m_subMeshes)[k]->CrossFadeColor(color, duration, ignoreTimeScale, useAlpha);
    }

    void FNX_UIText::CrossFadeAlphaInternalImpl(float alpha, float duration, bool ignoreTimeScale)
    {
        const int32_t count = CD::MaterialCount(this);
        for (int32_t k = 1; k < count && k < m_subMeshes->Length(); ++k)
            if (CD::Exists((*m_subMeshes)[k]))
                (*m_subMeshes)[k]->CrossFadeAlpha(alpha, duration, ignoreTimeScale);
    }

    // Returns the first canvas in the list that is both active and enabled. A disabled one is
    // skipped in favour of the next, and null means that none qualifies.
    Canvas* FNX_UIText::FindCanvas()
    {
        LudexEngine::UI::PooledList<Canvas*> canvases;
        get_gameObject()->GetComponentsInParent<Canvas>(false, canvases.list);
        for (int32_t i = 0; i < canvases.list->get_Count(); ++i)
        {
            Canvas* canvas = canvases.list->get_Item(i);
            if (canvas->get_isActiveAndEnabled())
                return canvas;
        }
        return nullptr;
    }

    void FNX_UIText::CalculateLayoutInputHorizontal()
    {
        if (!LayoutInputDue())
            return;
        m_preferredWidth = ComputePreferredWidth();
        ComputeMarginSize();
        // Makes the next pre-render pass run even if no text property has changed, so the mesh
        // follows the new layout.
        m_isLayoutDirty = true;
    }

    void FNX_UIText::CalculateLayoutInputVertical()
    {
        if (!LayoutInputDue())
            return;
        m_preferredHeight = ComputePreferredHeight();
        ComputeMarginSize();
        m_isLayoutDirty = true;
        // Cleared after the height, the second of the two layout inputs; the horizontal method
        // leaves it set.
        m_sizeRecalcRequired = false;
    }

    void FNX_UIText::GenerateTextMeshImpl()
    {
        // Turns the object's world scale into the scale the text is built for; without a canvas it
        // stays 1. In mode 0 the canvas's own scale is divided out, so a world scale of 2 on a
        // canvas scaled by 2 gives 1, and a scale factor of 0 is kept out of the division. Mode 1
        // uses the world scale only if there is a camera.
        float factor = 1.0f;
        if (m_canvas.Get() != nullptr && get_transform() != nullptr)
        {
            // Mirrored objects have a negative scale, and the factor must stay positive. The
            // signed value is what m_previousLossyScaleY keeps.
            const float y = std::fabs(m_transform->get_lossyScale().y);
            switch (int32_t(m_canvas->get_renderMode()))
            {
                case 0: factor = m_canvas->get_scaleFactor() != 0.0f ? y / m_canvas->get_scaleFactor() : y; break;
                case 1: factor = m_canvas->get_worldCamera() != nullptr ? y : 1.0f; break;
                default: factor = y; break;
            }
            m_previousLossyScaleY = m_transform->get_lossyScale().y;
        }
        BuildTextMesh(true, factor);
    }

    // Readies the sub-mesh that draws material k and reports whether it had to be created. Its
    // pivot must equal the text's, or its glyphs would be placed against a different origin; the
    // comparison avoids a needless write to the rect transform.
    bool FNX_UIText::PrepareSubMeshImpl(int32_t k)
    {
        bool created = false;
        FNX_SubMeshUI* subMesh = CD::TakeSubMesh(this, m_subMeshes, k, created);
        const Vector2 pivot = get_rectTransform()->get_pivot();
        const Vector2 own = subMesh->GetRectTransform()->get_pivot();
        if (own.x != pivot.x || own.y != pivot.y)
            subMesh->GetRectTransform()->set_pivot(pivot);
        CD::AssignReference(subMesh, (*m_materialReferences)[k]);
        return created;
    }

    // Empties sub-meshes that the present text no longer needs. With materialCount 2 and
    // sub-meshes in slots 1 to 3, slots 2 and 3 are visited and the empty slot 4 ends the loop,
    // which relies on the slots being filled without gaps.
    void FNX_UIText::ClearIdleSubMeshesImpl(int32_t materialCount)
    {
        auto* meshes = m_textInfo->meshInfo.Get();
        for (int64_t j = materialCount; j < m_subMeshes->Length(); ++j)
        {
            FNX_SubMeshUI* subMesh = (*m_subMeshes)[j];
            if (!CD::Exists(subMesh))
                break;
            if (j < meshes->Length() && (*meshes)[j].vertices.Get() != nullptr)
                subMesh->get_canvasRenderer()->SetMesh(nullptr);
        }
    }

    // Materials, padding, masking, clipping and culling.

    void FNX_UIText::ApplyFontAssetImpl()
    {
        // Chooses a material that fits the font, then derives the rest from it. If
        // PrepareFontAsset fails, the material and padding stay as they were.
        bool usedDefault = false;
        if (!PrepareFontAsset(usedDefault))
            return;
        if (usedDefault)
            m_sharedMaterial = m_fontAsset->m_material;
        else
        {
            // With no shared material at hand, the saved base material is put back to use and its
            // field emptied.
            if (m_sharedMaterial.Get() == nullptr && m_baseMaterial.Get() != nullptr)
            {
                m_sharedMaterial = m_baseMaterial;
                m_baseMaterial = nullptr;
            }
            // A material fits only if its main texture is this font's atlas; with another atlas
            // the glyph coordinates would pick out the wrong parts of the picture. If it fits, its
            // own settings survive a change of font asset.
            const bool keep = m_sharedMaterial.Get() != nullptr && CD::MainTextureOf(m_sharedMaterial) != nullptr &&
                CD::IdOf(CD::MainTextureOf(m_sharedMaterial)) == CD::IdOf(CD::AtlasOf(m_fontAsset));
            if (!keep)
            {
                // A font without a material causes a warning that names the font and the object,
                // and the shared material is left unchanged.
                if (m_fontAsset->m_material.Get() == nullptr)
                {
                    const std::string font = LudexEngine::EventSystems::UiText::NameOf(m_fontAsset);
                    const std::string object = LudexEngine::EventSystems::UiText::NameOf(get_gameObject());
                    LudexEngine::Debug::LogWarning(
                        ostrel::NewString(
                            ("The font asset \"" + font + "\" of the text object \"" + object + "\" has no material.")
                                .c_str()),
                        this);
                }
                else
                    m_sharedMaterial = m_fontAsset->m_material;
            }
        }
        FindSpecialCharacters(m_fontAsset);
        // Depends on the material chosen above, so it cannot be moved ahead of that choice.
        m_padding = ComputeMaterialPadding();
        SetMaterialDirty();
    }

    void FNX_UIText::UpdateMaterialImpl()
    {
        if (m_sharedMaterial.Get() == nullptr || get_canvasRenderer() == nullptr)
            return;
        // The slot count is set first, so that slot 0 exists when the material is put into it.
        m_canvasRenderer->set_materialCount(1);
        m_canvasRenderer->SetMaterial(GetMaterialForRendering(), 0);
    }

    Material* FNX_UIText::GetMaterialInstanceImpl(Material* material)
    {
        FNX_ShaderUtilities::InitializePropertyIds();
        UseMaterialInstance(material);
        // The new instance needs its own stencil version, so the depth is read again the next time
        // ModifyMaterialImpl runs.
        m_ShouldRecalculateStencil = true;
        SetVerticesDirty();
        SetMaterialDirty();
        return m_sharedMaterial;
    }

    void FNX_UIText::ApplyFaceColorImpl(Color32 color)
    {
        // The colour goes into an instance owned by this text; writing to the shared material
        // would recolour other texts that use it. The instance is made once and used again by the
        // outline setters.
        if (m_fontMaterial.Get() == nullptr)
            m_fontMaterial = CreateMaterialInstance(m_sharedMaterial);
        m_sharedMaterial = m_fontMaterial;
        m_padding = ComputeMaterialPadding();
        m_sharedMaterial->SetColor(CD::PropertyId(FNX_ShaderProperty::FaceColor), CD::ColorOf(color));
    }

    void FNX_UIText::ApplyOutlineColorImpl(Color32 color)
    {
        if (m_fontMaterial.Get() == nullptr)
            m_fontMaterial = CreateMaterialInstance(m_sharedMaterial);
        m_sharedMaterial = m_fontMaterial;
        m_padding = ComputeMaterialPadding();
        m_sharedMaterial->SetColor(CD::PropertyId(FNX_ShaderProperty::OutlineColor), CD::ColorOf(color));
    }

    void FNX_UIText::ApplyOutlineWidthImpl(float width)
    {
        if (m_fontMaterial.Get() == nullptr)
            m_fontMaterial = CreateMaterialInstance(m_sharedMaterial);
        // Hands the instance to the renderer at once if the text was still using another material,
        // rather than waiting for the next material rebuild.
        if (CD::IdOf(m_fontMaterial) != CD::IdOf(m_sharedMaterial) || m_sharedMaterial.Get() != m_fontMaterial.Get())
        {
            m_sharedMaterial = m_fontMaterial;
            if (get_canvasRenderer() != nullptr)
                m_canvasRenderer->SetMaterial(m_sharedMaterial,
                    ostrel::As<LudexEngine::Texture>(CD::MainTextureOf(m_sharedMaterial)));
        }
        // A width of 1.5 is stored as 1 and a negative one as 0. The padding is computed after
        // this, so that it allows for the new outline.
        m_sharedMaterial->SetFloat(CD::PropertyId(FNX_ShaderProperty::OutlineWidth),
            LudexEngine::Mathf::Clamp(width, 0.0f, 1.0f));
        m_padding = ComputeMaterialPadding();
    }

    void FNX_UIText::ApplyOverlayModeImpl()
    {
        if (m_canvas.Get() == nullptr || m_sharedMaterial.Get() == nullptr)
            return;
        // A canvas in mode 0 counts as overlay whatever m_overlay says. The value is written to
        // the shared material as it stands, without making an instance first.
        const bool overlay = int32_t(m_canvas->get_renderMode()) == 0 || m_overlay;
        m_sharedMaterial->SetFloat(ZTestPropertyId(), overlay ? 0.0f : 4.0f);
    }

    void FNX_UIText::ApplyCullingImpl()
    {
        const float mode = m_culling ? 2.0f : 0.0f;
        const int32_t cull = CullModePropertyId();
        // Writes to the materials used for rendering, which can be stencil versions, instead of
        // m_sharedMaterial; a change to the shared one might not reach what is drawn.
        if (Material* own = GetMaterialForRendering())
            own->SetFloat(cull, mode);
        CD::ForEachSubMesh(m_subMeshes.Get(), [&](FNX_SubMeshUI* subMesh, int32_t) {
            if (Material* material = subMesh->GetMaterialForRendering())
                material->SetFloat(cull, mode);
        });
    }

    // Computes the clip rectangle as a centre and half extents. For a 200 by 100 rect at 0,0 with
    // a centred pivot, left margin 10, right margin 30, no top or bottom margin and softness 5,
    // the result is centre -10,0 and half extents 85,50.
    void FNX_UIText::UpdateMask()
    {
        if (get_rectTransform() == nullptr || m_sharedMaterial.Get() == nullptr)
            return;
        FNX_ShaderUtilities::InitializePropertyIds();
        const float materialX = m_sharedMaterial->GetFloat(CD::PropertyId(FNX_ShaderProperty::MaskSoftnessX));
        const float materialY = m_sharedMaterial->GetFloat(CD::PropertyId(FNX_ShaderProperty::MaskSoftnessY));
        // Softness cannot exceed the smaller of the two opposite margins: with margins 10 and 30 a
        // softness of 20 becomes 10. Negative results become 0.
        const float softX = std::max(0.0f, std::min(std::min(m_margin.x, m_margin.z), materialX));
        const float softY = std::max(0.0f, std::min(std::min(m_margin.y, m_margin.w), materialY));
        const float l = std::max(0.0f, m_margin.x), t = std::max(0.0f, m_margin.y);
        const float r = std::max(0.0f, m_margin.z), b = std::max(0.0f, m_margin.w);
        const LudexEngine::Rect rect = m_rectTransform->get_rect();
        const Vector2 pivot = m_rectTransform->get_pivot();
        const Vector3 position = m_rectTransform->get_localPosition();
        // The pivot term moves from the pivot to the rect's middle, and half the margin difference
        // shifts it away from the wider margin. The vertical version uses b - t because y grows
        // upwards, so a larger top margin lowers the centre.
        const float cx = position.x + (0.5f - pivot.x) * rect.width + (l - r) * 0.5f;
        const float cy = position.y + (0.5f - pivot.y) * rect.height + (b - t) * 0.5f;
        const Vector4 clip{cx, cy, softX + (rect.width - l - r) * 0.5f, softY + (rect.height - t - b) * 0.5f};
        m_sharedMaterial->SetVector(CD::PropertyId(FNX_ShaderProperty::ClipRect), clip);
    }

    void FNX_UIText::EnableMasking()
    {
        // Masking writes keywords and a clip rectangle into the material, so the text first gets
        // an instance of its own.
        if (m_fontMaterial.Get() == nullptr)
        {
            m_fontMaterial = CreateMaterialInstance(m_sharedMaterial);
            if (get_canvasRenderer() != nullptr)
                m_canvasRenderer->SetMaterial(m_fontMaterial,
                    ostrel::As<LudexEngine::Texture>(CD::MainTextureOf(m_sharedMaterial)));
        }
        m_sharedMaterial = m_fontMaterial;
        // A shader without the clip property cannot use the rectangle, so the keywords and the
        // mask are left alone for it.
        if (m_sharedMaterial.Get() != nullptr &&
            m_sharedMaterial->HasProperty(CD::PropertyId(FNX_ShaderProperty::ClipRect)))
        {
            SwitchMaskKeywords(true, false);
            UpdateMask();
        }
        m_isMaskingEnabled = true;
    }

    void FNX_UIText::DisableMaskingImpl()
    {
        if (m_fontMaterial.Get() != nullptr)
        {
            // Under a stencil mask the text returns to its stencil material, otherwise to the base
            // one. This and the renderer update come before the instance is destroyed, so neither
            // is left holding a destroyed material.
            m_sharedMaterial = m_stencilId > 0 ? m_MaskMaterial.Get() : m_baseMaterial.Get();
            if (get_canvasRenderer() != nullptr)
                m_canvasRenderer->SetMaterial(m_sharedMaterial,
                    ostrel::As<LudexEngine::Texture>(CD::MainTextureOf(m_sharedMaterial)));
            Object::DestroyImmediate(m_fontMaterial);
            m_fontMaterial = nullptr;
        }
        m_isMaskingEnabled = false;
    }

    Material* FNX_UIText::ModifyMaterialImpl(Material* baseMaterial)
    {
        // The stencil depth is cached and looked up again on request, through RecalculateMasking,
        // OnEnable or a new material instance.
        if (m_ShouldRecalculateStencil)
        {
            m_stencilId = FNX_MaterialManager::GetStencilID(get_gameObject());
            m_ShouldRecalculateStencil = false;
        }
        // Outside a mask the material passes through unchanged.
        if (m_stencilId <= 0)
            return baseMaterial;
        // The new stencil material is taken before the old one is released. If both are the same,
        // it keeps a holder throughout.
        Material* stencil = FNX_MaterialManager::GetStencilMaterial(baseMaterial, m_stencilId);
        if (m_MaskMaterial.Get() != nullptr)
            FNX_MaterialManager::ReleaseStencilMaterial(m_MaskMaterial);
        m_MaskMaterial = stencil;
        return stencil;
    }

    void FNX_UIText::RecalculateMasking()
    {
        // The flag lasts even if SetMaterialDirty returns early on an inactive object, so the
        // depth is still read again when the material is next modified.
        m_ShouldRecalculateStencil = true;
        SetMaterialDirty();
    }

    void FNX_UIText::CullImpl(LudexEngine::Rect clipRect, bool validRect)
    {
        // Texts that opt out keep their present culling state, since the base class is not called.
        if (m_ignoreRectMaskCulling)
            return;
        MaskableGraphic::CullImpl(clipRect, validRect);
    }
}

// clang-format off
OSTREL_CLASS(Fontrix::FNX_UIText, Fontrix::FNX_Text)
{
    // Besides the menu entry, the class declares the two components it needs; Awake still adds
    // either one if the object lacks it.
    OSTREL_ATTRIBUTE_INIT(LudexEngine::ComponentMenuAttribute,
        attribute->menuPath = ostrel::NewString("UI/Fontrix - Text (UI)"); attribute->menuOrder = 11)
    OSTREL_ATTRIBUTE_INIT(LudexEngine::RequireComponent,
        attribute->m_Type0 = ostrel::TypeObjectOf<LudexEngine::RectTransform>();
        attribute->m_Type1 = ostrel::TypeObjectOf<LudexEngine::UIModule::CanvasRenderer>())
    OSTREL_IMPLEMENTS(LudexEngine::UI::ILayoutElement)
    OSTREL_FIELD(m_subMeshes, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_canvasRenderer, Private | NotSerialized)
    OSTREL_FIELD(m_canvas, Private | NotSerialized)
    OSTREL_FIELD(m_maxCharacters, Private | NotSerialized)
    OSTREL_FIELD(m_baseMaterial, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_stencilId, Private | NotSerialized)
    OSTREL_FIELD(m_maskOffset, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_envMapMatrix, Private | NotSerialized)
    OSTREL_FIELD(m_uploadColor, Private | NotSerialized)
    OSTREL_CTOR()
    OSTREL_METHODS(get_canvasRenderer, get_maskOffset, set_maskOffset)
    OSTREL_OVERRIDES(GetMaterialForRendering, GetMainTexture, get_autoSizeContainer, set_autoSizeContainer, get_mesh,
        RunPreRenderPass, Rebuild, SetVerticesDirty, SetLayoutDirty, SetMaterialDirty)
    OSTREL_OVERRIDES(SetAllDirty, RebuildNow, UpdateTextObject, ClearMesh, CrossFadeColorInternal,
        CrossFadeAlphaInternal, ComputeMarginSize, SetSubMeshesActive, SizeArrays, GenerateTextMesh)
    OSTREL_OVERRIDES(ComputeLocalCorners, ApplyFontAsset, UpdateMaterial, UpdatePadding, ComputeMaterialPadding,
        GetMaterialInstance, GetMaterialInstances, SetSharedMaterial, GetSharedMaterials, SetSharedMaterials)
    OSTREL_OVERRIDES(ApplyFaceColor, ApplyOutlineColor, ApplyOutlineWidth, ApplyOverlayMode, ApplyCulling,
        DisableMasking, ModifyMaterial, Cull, SubMeshMesh, PrepareSubMesh)
    OSTREL_OVERRIDES(ClearIdleSubMeshes, CanUpload, HandMeshToRenderer, SubMeshPadding)
    ostrel_b.template Override<&Self::ComputeMaterialPaddingOfImpl>("ComputeMaterialPadding", ::ostrel::Mods{});
    // UpdateVertexData has two forms, so each is registered with its own signature, and a further
    // overload would need its own entry.
    OSTREL_METHODS(RebuildNowIgnoringActiveState, GetTextInfo, SetMainMeshBufferSize, UpdateSubObjectPivot,
        FindCanvas, CalculateLayoutInputHorizontal, CalculateLayoutInputVertical, ApplyPerspectiveCorrection,
        UpdateEnvMapMatrix, UpdateMask, EnableMasking, RecalculateMasking)
    OSTREL_METHODS(CalculateHorizontalInput, CalculateVerticalInput, GetMinWidth, GetPreferredWidth,
        GetFlexibleWidth, GetMinHeight, GetPreferredHeight, GetFlexibleHeight, GetLayoutPriority)
    OSTREL_OVERLOAD(UpdateGeometry, void(LudexEngine::Mesh*, int32_t))
    OSTREL_OVERLOAD(UpdateVertexData, void(int32_t))
    OSTREL_OVERLOAD(UpdateVertexData, void())
    OSTREL_METHOD(Awake, Protected)
    OSTREL_METHOD(OnEnable, Protected)
    OSTREL_METHOD(OnDisable, Protected)
    OSTREL_METHOD(OnDestroy, Protected)
    OSTREL_METHOD(OnDidApplyAnimationProperties, Protected)
    OSTREL_METHOD(OnTransformParentChanged, Protected)
    OSTREL_METHOD(OnCanvasHierarchyChanged, Protected)
    OSTREL_METHOD(OnRectTransformDimensionsChange, Protected)
}
// clang-format on
