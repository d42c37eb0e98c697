// The fixture of the text component tests: the UI shader with the properties the package reads and writes,
// a DejaVu font asset on it, and helpers that make canvases, UI texts and 3-D texts.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Managed/Fontrix/FontrixComponents.h"
#include "Managed/Fontrix/FontrixLayout.h"
#include "Managed/Fontrix/FontrixSettings.h"
#include "Managed/Fontrix/FontrixSpriteAnimator.h"
#include "Managed/Fontrix/FontrixTextContainer.h"
#include "Managed/Fontrix/Tests/FontrixLayoutTestSupport.h"
#include "Managed/LudexEngine.CoreModule/Camera.h"
#include "Managed/LudexEngine.CoreModule/DecorationAttributes.h"
#include "Managed/LudexEngine.UI/Tests/UiEventTestSupport.h"
#include "Managed/LudexEngine.UI/UiLayoutGroups.h"
#include "Managed/LudexEngine.UI/UiText.h"
#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"
#include "Runtime/Transform/RectTransform.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"
#include "Tools/ContentBuilder/SpriteAssetBuilder.h"

namespace FontrixComponentTests
{
    using Fontrix::FNX_MeshText;
    using Fontrix::FNX_SubMesh;
    using Fontrix::FNX_SubMeshUI;
    using Fontrix::FNX_UIText;
    using Fontrix::FNX_UpdateManager;
    using LudexEngine::UI::CanvasUpdateStage;
    using LudexEngine::UI::ICanvasElement;
    using ManagedMaterial = LudexEngine::Material;
    using namespace UiEventTests;

    // A char32_t literal holds one code point per element, so the ellipsis U+2026 is a single
    // entry. Digits are not in the list; a test that needs them has to ask Font() for its own set.
    constexpr const char32_t* kLatin = U"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz .,-_\u2026";

    // SetUp builds in order of dependence: graphics device, shader, then the font whose material
    // uses that shader. Tests make a canvas, put texts under it, call WillRender and read the
    // resulting buffers with Written. GoogleTest constructs a new fixture for each test, so none
    // of this state carries over.
    class FontrixComponentsTest : public UiEventTest
    {
    protected:
        void SetUp() override
        {
            UiEventTest::SetUp();
            // A skip inside the base SetUp only returns from that function, so it has to be
            // checked again here. Leaving early keeps m_Shader null, which TearDown relies on.
            if (IsSkipped())
                return;
            SetGfxDevice(&m_Device);
            SetRealGfxDevice(&m_Device);
            ShaderFixtureWriter writer = MakeBuiltinShader(kBuiltinShaderUIDefault);
            // The default rectangle reaches far beyond the 400 by 300 canvas made by CanvasAt.
            writer.ColorProperty("_ClipRect", -32767, -32767, 32767, 32767);
            // Zero is only the starting value; Font() raises _GradientScale to 6 on the materials
            // it makes.
            for (const char* name : {"_GradientScale", "_RegularWeight", "_MaskSoftnessX", "_MaskSoftnessY",
                     "_ZTestMode", "_CullMode", "_PerspectiveFilter"})
                writer.FloatProperty(name, 0.0f);
            // Adds a variant for the three mask keywords to the first pass of the first subshader.
            // Its empty main suits tests that look at meshes and materials, not pixels.
            writer.Variant(writer.GetParsedForm().m_SubShaders[0].m_Passes[0], "void main() {}\n",
                {"FNX_MASK_SOFT", "FNX_MASK_HARD", "FNX_MASK_TEXTURE"});
            m_Shader = writer.CreateShader();
            // Must follow CreateShader, since Font() builds its material on m_Shader. The result
            // may be null and is not checked here, so a test that depends on it should assert it
            // first.
            m_Font = Font("DejaVuSans.ttf", kLatin);
        }
        void TearDown() override
        {
            // A null shader means SetUp left early, before installing the device, so there is
            // nothing to undo.
            if (m_Shader != nullptr)
            {
                Object::DestroyObject(m_Shader);
                // Both globals point at m_Device, a member that dies with the fixture, so they are
                // cleared before it goes.
                SetGfxDevice(nullptr);
                SetRealGfxDevice(nullptr);
            }
            UiEventTest::TearDown();
        }

        // A DejaVu font asset whose material is on the test shader, with the atlas as main texture.
        Fontrix::FNX_FontAsset* Font(const char* file, const char32_t* characters)
        {
            Fontrix::FNX_FontAsset* font = FontrixFuzz::DejaVuAsset(file, characters);
            if (font == nullptr)
                return nullptr;
            ::Material* native = ::Material::CreateMaterial(m_Shader, 0);
            native->SetName(file);
            // The font asset's field takes the managed material, while CreateMaterial returns the
            // native one; the wrapper links the two.
            auto* material = reinterpret_cast<ManagedMaterial*>(Scripting::GetManagedWrapper(native));
            material->SetTexture(ostrel::NewString("_MainTex"), (*font->m_atlasTextures)[0]);
            material->SetFloat(ostrel::NewString("_GradientScale"), 6.0f);
            font->m_material = material;
            return font;
        }
        GameObject* Rect(const char* name, GameObject* parent, float w, float h) { return NewRect(name, parent, w, h); }
        GameObject* CanvasAt(const char* name)
        {
            GameObject* go = Rect(name, nullptr, 400, 300);
            AddComponent(*go, TypeOf<UI::Canvas>());
            return go;
        }
        // UI text on a new child of the parent, with the test font (assigned before it wakes).
        FNX_UIText* UiText(GameObject* parent, const char* text, float w = 200, float h = 50)
        {
            GameObject* go = Rect("Text", parent, w, h);
            // Kept inactive while the component is added and filled in, so that it wakes in
            // Activate with font, size and text already set.
            go->Deactivate(0);
            auto* component = Add<FNX_UIText>(go, "Fontrix.dll", "Fontrix", "FNX_UIText");
            component->m_fontAsset = m_Font;
            component->m_fontSize = 24.0f;
            component->m_text = ostrel::NewString(text);
            go->Activate();
            return component;
        }
        // Made like UiText but without a parent, so no canvas is involved.
        FNX_MeshText* MeshText(const char* text)
        {
            GameObject* go = Rect("World text", nullptr, 20, 5);
            go->Deactivate(0);
            auto* component = Add<FNX_MeshText>(go, "Fontrix.dll", "Fontrix", "FNX_MeshText");
            component->m_fontAsset = m_Font;
            component->m_fontSize = 24.0f;
            component->m_text = ostrel::NewString(text);
            go->Activate();
            return component;
        }
        // A missing mesh counts as zero vertices, so callers can compare without a null check.
        static int32_t VertexCount(LudexEngine::Mesh* mesh) { return mesh == nullptr ? 0 : mesh->get_vertexCount(); }
        // The vertices written into buffer k, after checking that its mesh holds the whole buffer.
        static int32_t Written(Fontrix::FNX_Text* text, int32_t k, LudexEngine::Mesh* mesh)
        {
            const Fontrix::FNX_MeshInfo& buffer = (*text->m_textInfo->meshInfo)[k];
            // The mesh is compared with the array's full length, not the used part: with 32 slots
            // and 12 written, the mesh must report 32 and the call returns 12. EXPECT records a
            // mismatch and still returns the count.
            EXPECT_EQ(int32_t(buffer.vertices->Length()), VertexCount(mesh)) << "buffer " << k;
            return buffer.vertexCount;
        }
        // Raises the canvas callback by hand, so tests decide when pending rebuilds run without
        // rendering a frame.
        static void WillRender() { LudexEngine::UIModule::Canvas::SendWillRenderCanvases(); }

        ShaderTestDevice m_Device;
        // Owned by the fixture and destroyed in TearDown; also serves as the sign that SetUp ran
        // past the skip check.
        Shader* m_Shader = nullptr;
        Fontrix::FNX_FontAsset* m_Font = nullptr;
    };
}
