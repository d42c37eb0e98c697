// The environment cube rendered from a six-sided skybox on the OpenGL ES device: each face of the
// cube shows the sky face its pass draws, linearised and scaled by the ambient intensity, and the
// device's matrices, culling and target are back as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/GI/GIUtilities.h"
#include "Runtime/GI/SkyboxProcessing.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

TEST_F(GfxDeviceGLESTest, TheEnvironmentCubeShowsEachSkyFaceItsPassDraws)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(8, 8);
    RenderSettings* ownSettings = AddManagerIfMissingGLES(GetRenderSettingsPtr(), kRenderSettings);
    RenderSettings& settings = *GetRenderSettingsPtr();
    Material* const previousSky = settings.GetSkyboxMaterial();
    const int32_t previousMode = settings.m_AmbientMode;
    const float previousIntensity = settings.m_AmbientIntensity;

    LogCapture log;
    const ShaderFixtureWriter writer = MakeSkyboxSixSidedShader();
    Shader* shader = LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    ASSERT_TRUE(shader->IsSupported()) << log.ConsoleText();
    Material* sky = Material::CreateMaterial(shader, 0);
    // By pass: +Z, -Z, +X, -X, +Y, -Y.
    const uint8_t colors[6][3] = {{200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {200, 200, 0}, {0, 200, 200}, {200, 0, 200}};
    const char* const faces[6] = {"_FrontTex", "_BackTex", "_LeftTex", "_RightTex", "_UpTex", "_DownTex"};
    std::vector<Texture2D*> textures;
    for (int f = 0; f < 6; ++f)
    {
        textures.push_back(MakeSkyFaceTextureGLES(colors[f][0], colors[f][1], colors[f][2]));
        sky->SetTexture(FastPropertyName(faces[f]).index, textures.back());
    }
    settings.SetSkyboxMaterial(sky);
    settings.m_AmbientMode = kAmbientSkybox;
    settings.m_AmbientIntensity = 0.5f;
    ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, 8, 8));
    const Matrix4x4f view = m_Device->GetViewMatrix();

    const int res = 4;
    std::vector<float> cube(size_t(res * res * 6 * 4), -1.0f);
    m_Device->SetBackfaceMode(true);
    ASSERT_TRUE(ProcessSkybox(res, cube.data()));
    EXPECT_TRUE(log.Entries().empty()) << (log.Entries().empty() ? "" : log.Entries()[0].message);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(view.m_Data[i], m_Device->GetViewMatrix().m_Data[i]) << i;
    // The caller's culling is kept: asking whether the device can render resets no state.
    EXPECT_TRUE(m_Device->GetUserBackfaceMode());
    m_Device->SetBackfaceMode(false);

    // Each face of the cube (+X, -X, +Y, -Y, +Z, -Z) holds its sky face's two shades (the lower
    // half as given, the upper half lighter), in gamma space times the intensity, then linear.
    const int passOfFace[6] = {2, 3, 4, 5, 0, 1};
    for (int face = 0; face < 6; ++face)
    {
        const uint8_t* c = colors[passOfFace[face]];
        int plain = 0, light = 0;
        for (int texel = 0; texel < res * res; ++texel)
        {
            const float* t = cube.data() + (face * res * res + texel) * 4;
            EXPECT_FLOAT_EQ(1.0f, t[3]);
            bool isPlain = true, isLight = true;
            for (int ch = 0; ch < 3; ++ch)
            {
                const float shade = float(c[ch]) / 255.0f, lighter = float((c[ch] >> 1) + 128) / 255.0f;
                isPlain = isPlain && std::fabs(GammaToLinear(shade * 0.5f) - t[ch]) < 0.01f;
                isLight = isLight && std::fabs(GammaToLinear(lighter * 0.5f) - t[ch]) < 0.01f;
            }
            plain += isPlain ? 1 : 0;
            light += isLight ? 1 : 0;
        }
        EXPECT_EQ(res * res, plain + light) << "face " << face;
        EXPECT_GT(plain, 0) << "face " << face;
        EXPECT_GT(light, 0) << "face " << face;
    }

    ReleaseSkyboxBuffers();
    settings.SetSkyboxMaterial(previousSky);
    settings.m_AmbientMode = previousMode;
    settings.m_AmbientIntensity = previousIntensity;
    RemoveManagerGLES(ownSettings, kRenderSettings);
    Object::DestroyObject(sky);
    for (Texture2D* texture : textures)
        Object::DestroyObject(texture);
    Object::DestroyObject(shader);
}

// A sky that is not six-sided draws only its ALWAYS, VERTEX and FORWARDBASE passes into the cube;
// any other pass leaves the cleared black.
TEST_F(GfxDeviceGLESTest, TheEnvironmentCubeDrawsOnlyTheSkysUnlitPasses)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(8, 8);
    RenderSettings* ownSettings = AddManagerIfMissingGLES(GetRenderSettingsPtr(), kRenderSettings);
    RenderSettings& settings = *GetRenderSettingsPtr();
    Material* const previousSky = settings.GetSkyboxMaterial();
    const int32_t previousMode = settings.m_AmbientMode;
    const float previousIntensity = settings.m_AmbientIntensity;
    settings.m_AmbientMode = kAmbientSkybox;
    settings.m_AmbientIntensity = 1.0f;
    ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, 8, 8));

    const struct
    {
        const char* lightMode;
        bool drawn;
    } cases[] = {{nullptr, true}, {"Vertex", true}, {"ForwardBase", true}, {"ShadowCaster", false}, {"Meta", false}};
    for (const auto& c : cases)
    {
        const char* const name = c.lightMode != nullptr ? c.lightMode : "(none)";
        LogCapture log;
        ShaderFixtureWriter writer = MakeSkyboxProceduralShader();
        if (c.lightMode != nullptr)
            writer.GetParsedForm().m_SubShaders[0].m_Passes[0].m_State.m_Tags["LightMode"] = c.lightMode;
        Shader* shader = LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
        ASSERT_TRUE(shader->IsSupported()) << name << log.ConsoleText();
        Material* sky = Material::CreateMaterial(shader, 0);
        settings.SetSkyboxMaterial(sky);

        const int res = 2;
        std::vector<float> cube(size_t(res * res * 6 * 4), -1.0f);
        ASSERT_TRUE(ProcessSkybox(res, cube.data())) << name;
        float brightest = 0.0f;
        for (size_t i = 0; i < cube.size(); i += 4)
            brightest = std::max({brightest, cube[i], cube[i + 1], cube[i + 2]});
        if (c.drawn)
            EXPECT_GT(brightest, 0.05f) << name;
        else
            EXPECT_EQ(0.0f, brightest) << name;

        settings.SetSkyboxMaterial(previousSky);
        Object::DestroyObject(sky);
        Object::DestroyObject(shader);
    }

    ReleaseSkyboxBuffers();
    settings.m_AmbientMode = previousMode;
    settings.m_AmbientIntensity = previousIntensity;
    RemoveManagerGLES(ownSettings, kRenderSettings);
}

// Without the device's context on the calling thread the sky is not drawn: the cube stays as it was,
// the answer is false and a frame begun for it is ended again.
TEST_F(GfxDeviceGLESTest, TheEnvironmentCubeIsNotDrawnWithoutTheContext)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(8, 8);
    RenderSettings* ownSettings = AddManagerIfMissingGLES(GetRenderSettingsPtr(), kRenderSettings);
    RenderSettings& settings = *GetRenderSettingsPtr();
    Material* const previousSky = settings.GetSkyboxMaterial();
    const int32_t previousMode = settings.m_AmbientMode;
    settings.m_AmbientMode = kAmbientSkybox;
    ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, 8, 8));
    LogCapture log;
    const ShaderFixtureWriter writer = MakeSkyboxProceduralShader();
    Shader* shader = LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    ASSERT_TRUE(shader->IsSupported()) << log.ConsoleText();
    Material* sky = Material::CreateMaterial(shader, 0);
    settings.SetSkyboxMaterial(sky);

    const int res = 2;
    std::vector<float> cube(size_t(res * res * 6 * 4), -1.0f);
    const bool wasInsideFrame = m_Device->IsInsideFrame();
    m_Device->ReleaseContext();
    const bool drawn = ProcessSkybox(res, cube.data());
    const bool insideFrame = m_Device->IsInsideFrame();
    m_Device->AcquireContext();
    EXPECT_FALSE(drawn);
    EXPECT_EQ(wasInsideFrame, insideFrame);
    EXPECT_TRUE(std::all_of(cube.begin(), cube.end(), [](float v) { return v == -1.0f; }));
    // With the context back the same sky is drawn.
    EXPECT_TRUE(ProcessSkybox(res, cube.data()));
    EXPECT_FALSE(std::all_of(cube.begin(), cube.end(), [](float v) { return v == -1.0f; }));

    ReleaseSkyboxBuffers();
    settings.SetSkyboxMaterial(previousSky);
    settings.m_AmbientMode = previousMode;
    RemoveManagerGLES(ownSettings, kRenderSettings);
    Object::DestroyObject(sky);
    Object::DestroyObject(shader);
}
