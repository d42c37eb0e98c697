// Steps both text components share: the font fallback at wake, the pre-render steps, the rebuild stages,
// margins and corners, the scale check, the vertex upload, padding and the material switches.
#include <cmath>
#include <limits>
#include <string>

#include "Managed/Fontrix/FontrixComponents.h"
#include "Managed/Fontrix/FontrixSettings.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.CoreModule/Mathf.h"
#include "Managed/LudexEngine.CoreModule/Scenes.h"
#include "Managed/LudexEngine.UI/UiText.h"

namespace Fontrix
{
    namespace CD = ComponentDetail;

    int32_t FNX_Text::ZTestPropertyId()
    {
        // The function-local static is filled on the first call only, so the string allocation and
        // the name lookup happen once and later calls just return the stored number.
        static const int32_t id = LudexEngine::Shader::PropertyToID(ostrel::NewString("_ZTestMode"));
        return id;
    }

    int32_t FNX_Text::CullModePropertyId()
    {
        static const int32_t id = LudexEngine::Shader::PropertyToID(ostrel::NewString("_CullMode"));
        return id;
    }

    void FNX_Text::WarnNoFontAsset()
    {
        const std::string name = LudexEngine::EventSystems::UiText::NameOf(get_gameObject());
        LudexEngine::Debug::LogWarning(
            ostrel::NewString(("The text object \"" + name + "\" has no font asset and draws nothing.").c_str()), this);
    }

    void FNX_Text::LoadDefaultFontAsset()
    {
        if (m_fontAsset.Get() != nullptr)
            return;
        m_fontAsset = FNX_Settings::GetFontAsset();
        // Second choice after the settings' font. The load can also come back empty, so
        // m_fontAsset may still be null on return, and PrepareFontAsset tests it again before
        // going on.
        if (m_fontAsset.Get() == nullptr)
            m_fontAsset = ostrel::As<FNX_FontAsset>(LudexEngine::Resources::Load(
                ostrel::NewString("Fonts & Materials/Default Font Asset"), ostrel::TypeObjectOf<FNX_FontAsset>()));
    }

    void FNX_Text::PreRenderSteps()
    {
        // Both flags are read here before the reset further down clears m_isTruncated; moving the
        // reset above this test would lose the re-parse after a truncated pass.
        if (m_parseRequired || m_isTruncated)
            PrepareInputBuffer();
        // With auto size the pass starts from the base size held within the limits: a base of 40
        // with limits 18 and 36 starts at 36. Without it m_fontSize is left as it is.
        if (m_autoSize)
            m_fontSize = LudexEngine::Mathf::Clamp(m_fontSizeBase, m_autoSizeMin, m_autoSizeMax);
        // Each pass starts again from the full size range and with no spacing or width adjustment,
        // so the result of the previous pass does not narrow this one.
        m_autoSizeUpperBound = m_autoSizeMax;
        m_autoSizeLowerBound = m_autoSizeMin;
        m_autoLineSpacingDelta = 0.0f;
        m_charWidthReduction = 0.0f;
        m_breakAnywhere = false;
        // Cleared before the mesh is generated, so a flag that generation raises stays set for the
        // next pass. m_parseRequired is not cleared here.
        m_isTruncated = m_propertiesChanged = m_isLayoutDirty = m_ignoreActiveState = false;
        GenerateTextMesh();
    }

    void FNX_Text::ApplyPerspectiveFilter()
    {
        if (m_sharedMaterial.Get() != nullptr)
            m_sharedMaterial->SetFloat(CD::PropertyId(FNX_ShaderProperty::PerspectiveFilter),
                m_orthographic ? 0.0f : 0.875f);
    }

    void FNX_Text::ApplyEnvMapMatrix(LudexEngine::Matrix4x4& stored)
    {
        const int32_t envMap = CD::PropertyId(FNX_ShaderProperty::EnvMap);
        // The material must have the property and a texture in it; otherwise both the stored
        // matrix and the material keep what they had.
        if (m_sharedMaterial.Get() == nullptr || !m_sharedMaterial->HasProperty(envMap) ||
            m_sharedMaterial->GetTexture(envMap) == nullptr)
            return;
        const Vector4 rotation = m_sharedMaterial->GetVector(CD::PropertyId(FNX_ShaderProperty::EnvMatrixRotation));
        // A pure rotation, with no offset and unit scale, from the vector's x, y and z taken as
        // Euler angles in degrees; w is not used.
        stored = LudexEngine::Matrix4x4::TRS(Vector3{0, 0, 0},
            LudexEngine::Quaternion::Euler(Vector3{rotation.x, rotation.y, rotation.z}), Vector3{1, 1, 1});
        m_sharedMaterial->SetMatrix(CD::PropertyId(FNX_ShaderProperty::EnvMatrix), stored);
    }

    void FNX_Text::SwitchMaskKeywords(bool soft, bool hard)
    {
        if (m_sharedMaterial.Get() == nullptr)
            return;
        auto keyword = [&](const char* name, bool on) {
            if (on)
                m_sharedMaterial->EnableKeyword(ostrel::NewString(name));
            else
                m_sharedMaterial->DisableKeyword(ostrel::NewString(name));
        };
        // Each call writes all three keywords, so a mask mode set earlier cannot stay on beside
        // the new one. Passing false twice turns masking off.
        keyword(FNX_ShaderUtilities::kKeywordMaskSoft, soft);
        keyword(FNX_ShaderUtilities::kKeywordMaskHard, hard);
        keyword(FNX_ShaderUtilities::kKeywordMaskTexture, false);
    }

    void FNX_Text::StartComponent()
    {
        m_previousLossyScaleY = -1.0f;
        m_rectTransformCorners = ostrel::Array<Vector3>::New(4);
        FNX_Text::_ctor();
    }

    bool FNX_Text::WakeSteps(int32_t maxCharacters)
    {
        ApplyDefaultSettings();
        ApplyFontAsset();
        FNX_StyleSheet::LoadDefaultStyleSheet();
        // A buffer that already exists is kept with its own length; maxCharacters sizes only a
        // newly made one.
        if (m_inputBuffer.Get() == nullptr)
            m_inputBuffer = ostrel::Array<FNX_InputChar>::New(maxCharacters);
        m_currentElement = ostrel::New<FNX_TextElement>();
        if (m_fontAsset.Get() == nullptr)
        {
            WarnNoFontAsset();
            return false;
        }
        return true;
    }

    void FNX_Text::FinishWake()
    {
        // Raises all three flags so that the first pass parses the text, rebuilds the geometry and
        // recalculates the size, whatever state the fields held before.
        m_parseRequired = m_propertiesChanged = m_sizeRecalcRequired = true;
        m_isAwake = true;
    }

    void FNX_Text::ApplySharedMaterial(Material* material)
    {
        m_sharedMaterial = material;
        // Has to follow the assignment, because the padding is computed from m_sharedMaterial and
        // not from the argument.
        m_padding = ComputeMaterialPadding();
        SetMaterialDirty();
    }

    float FNX_Text::SharedMaterialPadding()
    {
        // The IDs must be set up before MaterialPaddingOf looks up a shader property. Without a
        // material the result is 0, and m_padding and the masking and SDF flags stay unchanged.
        FNX_ShaderUtilities::InitializePropertyIds();
        return m_sharedMaterial.Get() == nullptr ? 0.0f : MaterialPaddingOf(m_sharedMaterial);
    }

    bool FNX_Text::PrepareFontAsset(bool& usedDefault)
    {
        FNX_ShaderUtilities::InitializePropertyIds();
        // Recorded before the fallback runs, so the caller sees true whenever the text had no font
        // of its own, even if the fallback then fails.
        usedDefault = m_fontAsset.Get() == nullptr;
        if (!usedDefault)
        {
            m_fontAsset->get_characterLookupTable();
            return true;
        }
        LoadDefaultFontAsset();
        if (m_fontAsset.Get() == nullptr)
        {
            WarnNoFontAsset();
            return false;
        }
        // A default font without a character table is only logged; the method still reports
        // success.
        if (m_fontAsset->get_characterLookupTable() == nullptr)
            LudexEngine::Debug::Log(ostrel::NewString("The default font asset has no character table."));
        return true;
    }

    void FNX_Text::UseMaterialInstance(Material* material)
    {
        // If the given material is already this text's own instance it is reused; anything else is
        // copied, replacing m_fontMaterial. Without the ID test, passing the instance back in
        // would make a copy of a copy.
        if (m_fontMaterial.Get() == nullptr || CD::IdOf(m_fontMaterial) != CD::IdOf(material))
            m_fontMaterial = CreateMaterialInstance(material);
        m_sharedMaterial = m_fontMaterial;
        m_padding = ComputeMaterialPadding();
    }

    bool FNX_Text::LayoutInputDue()
    {
        return get_gameObject()->get_activeInHierarchy() &&
            (m_sizeRecalcRequired || get_rectTransform()->get_hasChanged());
    }

    void FNX_Text::RebuildStage(int32_t stage)
    {
        // The object may have been destroyed while its rebuild was still pending, so this comes
        // before any member call that needs the engine object.
        if (!CD::Exists(this))
            return;
        if (stage == int32_t(LudexEngine::UI::CanvasUpdateStage::BeforeRender))
        {
            RunPreRenderPass();
            m_verticesAlreadyDirty = m_layoutAlreadyDirty = false;
            if (m_isMaterialDirty)
            {
                // The material is refreshed after the geometry pass, so a material change made
                // during that pass is applied in the same rebuild.
                UpdateMaterial();
                m_isMaterialDirty = false;
            }
        }
        else if (stage == int32_t(LudexEngine::UI::CanvasUpdateStage::BeforeLayout) && m_autoSizeContainer)
        {
            // Infinite limits leave the preferred size unbounded, so the container takes the size
            // the text wants instead of being held by its current rectangle.
            const float inf = std::numeric_limits<float>::infinity();
            get_rectTransform()->set_sizeDelta(GetPreferredSize(inf, inf));
        }
    }

    void FNX_Text::MarkAllDirty()
    {
        m_parseRequired = true;
        SetLayoutDirty();
        SetVerticesDirty();
        SetMaterialDirty();
    }

    void FNX_Text::CheckScaleAndAnimation()
    {
        // Skipped while a property change is pending. The getter also comes first because
        // m_rectTransform is read directly below.
        if (!m_propertiesChanged && get_rectTransform() != nullptr)
        {
            const float y = m_rectTransform->get_lossyScale().y;
            if (y != m_previousLossyScaleY && m_text.Get() != nullptr && m_text->get_Length() > 0)
            {
                // The ratio needs the old scale, so it is taken before the stored value is
                // replaced: going from 1 to 2 passes 2.
                RescaleSdf(y / m_previousLossyScaleY);
                m_previousLossyScaleY = y;
            }
        }
        if (m_legacyAnimation)
        {
            // Legacy animation forces a full pass on each call, whether or not a change was
            // flagged.
            m_propertiesChanged = true;
            RunPreRenderPass();
        }
    }

    void FNX_Text::MarginSizeFromRect()
    {
        if (get_rectTransform() == nullptr)
            return;
        const LudexEngine::Rect rect = m_rectTransform->get_rect();
        // x and z are taken from the width, y and w from the height: a width of 200 with x = 10
        // and z = 20 leaves 170. Margins larger than the rectangle give a negative size.
        m_marginWidth = rect.width - m_margin.x - m_margin.z;
        m_marginHeight = rect.height - m_margin.y - m_margin.w;
        m_rectTransformCorners = ComputeLocalCorners();
    }

    ostrel::Array<Vector3>* FNX_Text::FillLocalCorners()
    {
        // The four-element array is made once and refilled on later calls, so a caller that holds
        // on to it sees its values change. Without a rect transform the previous contents are
        // returned.
        if (m_rectTransformCorners.Get() == nullptr)
            m_rectTransformCorners = ostrel::Array<Vector3>::New(4);
        if (get_rectTransform() != nullptr)
            m_rectTransform->FillLocalCorners(m_rectTransformCorners);
        return m_rectTransformCorners;
    }

    Mesh* FNX_Text::MeshOfBuffer(int32_t k)
    {
        Mesh* mesh = k == 0 ? get_mesh() : SubMeshMesh(k);
        // Buffer 0 is the text's own mesh and is made anew when missing or destroyed. A missing
        // sub-mesh is not created here; the result is then null and the upload skips that buffer.
        if (k == 0 && !ComponentDetail::Exists(mesh))
            mesh = m_mesh = ComponentDetail::NewGeneratedMesh();
        auto* buffers = m_textInfo.Get() != nullptr ? m_textInfo->meshInfo.Get() : nullptr;
        if (mesh == nullptr || buffers == nullptr || k >= buffers->Length())
            return mesh;
        FNX_MeshInfo& buffer = (*buffers)[k];
        // The vertex arrays can outlive the mesh they belonged to; in that case the buffer is
        // attached to the current mesh.
        if (!ComponentDetail::Exists(buffer.mesh) && buffer.vertices.Get() != nullptr)
            buffer.MoveTo(mesh);
        return mesh;
    }

    void FNX_Text::UploadVertexData(int32_t flags, bool zeroTail)
    {
        if (m_textInfo.Get() == nullptr || m_textInfo->meshInfo.Get() == nullptr)
            return;
        // The material count may exceed the number of buffers, so both limits apply.
        for (int32_t i = 0; i < m_textInfo->materialCount && i < m_textInfo->meshInfo->Length(); ++i)
        {
            Mesh* mesh = MeshOfBuffer(i);
            FNX_MeshInfo& buffer = (*m_textInfo->meshInfo)[i];
            if (mesh == nullptr || buffer.vertices.Get() == nullptr)
                continue;
            // Clears the unused end of sub-mesh buffers only; buffer 0 is left as it is.
            if (zeroTail && i > 0)
                buffer.ZeroVerticesFrom();
            if ((flags & int32_t(FNX_VertexDataUpdateFlags::Vertices)) != 0)
                mesh->set_vertices(buffer.vertices);
            if ((flags & int32_t(FNX_VertexDataUpdateFlags::Uv0)) != 0)
                mesh->set_uv(buffer.uv0);
            if ((flags & int32_t(FNX_VertexDataUpdateFlags::Uv2)) != 0)
                mesh->set_uv2(buffer.uv2);
            if ((flags & int32_t(FNX_VertexDataUpdateFlags::Colors32)) != 0)
                mesh->set_colors32(buffer.colors);
            // Bounds follow from the positions, so this comes after the vertex upload and before
            // the mesh goes to the renderer, which would otherwise work with outdated bounds.
            mesh->RecalculateBounds();
            HandMeshToRenderer(i, mesh);
        }
    }

    void FNX_Text::UpdateOwnPadding()
    {
        m_padding = m_sharedMaterial.Get() == nullptr
            ? 0.0f
            : FNX_ShaderUtilities::GetPadding(m_sharedMaterial, m_extraPadding);
        m_isMaskingEnabled = FNX_ShaderUtilities::IsMaskingEnabled(m_sharedMaterial);
        // A new padding changes the size of the character quads, so the geometry is marked for
        // rebuilding.
        m_propertiesChanged = true;
        m_paddingCheckRequired = false;
    }

    float FNX_Text::MaterialPaddingOf(Material* material)
    {
        // Stores the result in m_padding as well as returning it, so asking about a material also
        // changes the text's own state.
        m_padding = FNX_ShaderUtilities::GetPadding(material, m_extraPadding);
        m_isMaskingEnabled = FNX_ShaderUtilities::IsMaskingEnabled(m_sharedMaterial);
        m_isSdfShader = material->HasProperty(CD::PropertyId(FNX_ShaderProperty::WeightNormal));
        return m_padding;
    }
}
