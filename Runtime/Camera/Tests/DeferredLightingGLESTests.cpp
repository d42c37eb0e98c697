// Deferred lighting on the OpenGL ES device over a G-buffer filled by clears: a white wall facing
// the camera at depth 5, with the stencil a G-buffer pass would leave, lit by one light at a time
// into the lighting target and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "LudexTestPaths.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/RenderLoops/DeferredDepthPasses.h"
#include "Runtime/Camera/RenderLoops/DeferredLighting.h"
#include "Runtime/Camera/RenderLoops/DeferredUtils.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPrivate.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/Camera/Tests/BuiltinMeshesTestSupport.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/Camera/Tests/ShadowMapGLESTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Tests/GeneratedTexturesTestSupport.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace
{
    constexpr int kSize = 32;
    constexpr float kNear = 0.5f;
    constexpr float kFar = 20.0f;
    constexpr float kWallDepth = 5.0f;

    // Stencil bits of a G-buffer pixel, and the layers that own table bits 3 and 2.
    constexpr int kGBufferPixel = 0x80;
    constexpr int kLayerDefault = 0;
    constexpr int kLayerOther = 3;

    struct LightCase
    {
        const char* name;
        int32_t type;
        Vector3f position;
        float range;
        uint32_t cullingMask;
        int stencil;
        // Expected red at the centre and at a corner, 0..255.
        int centre;
        int corner;
    };
}

class DeferredLightingGLESTest : public GfxDeviceGLESTest
{
public:
    void SetUp() override
    {
        GfxDeviceGLESTest::SetUp();
        ObjectModelTests::EnsureObjectModelStarted();
        m_Screen = new ScopedScreenGLES(kSize, kSize);
        m_MadeSettings = AddManagerIfMissingGLES(GetGraphicsSettingsPtr(), kGraphicsSettings);
        ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kSize, kSize));
        m_Deferred = LoadShaderAssetForTest(MakeDeferredShadingShader(),
            MakeDeferredShadingShader().MakePlatformBlobs({kBuiltinShaderPlatform}));
        m_StencilWrite = LoadShaderAssetForTest(MakeStencilWriteShader(),
            MakeStencilWriteShader().MakePlatformBlobs({kBuiltinShaderPlatform}));
        ASSERT_TRUE(m_Deferred->IsSupported() && m_StencilWrite->IsSupported()) << m_Log.ConsoleText();
        BuiltinShaderSettings& slot = GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderDeferred);
        m_PreviousShader = slot.m_Shader;
        slot.m_Shader = m_Deferred->GetInstanceID();
        Material::ClearCachedMaterials();
        m_MadeTextures = !AreBuiltinTexturesGenerated();
        if (m_MadeTextures)
            GenerateBuiltinTextures();
        AddLightShapes();

        GameObject& cameraObject = CreateGameObject("Deferred Camera", "Transform", "Camera", nullptr);
        m_Objects.push_back(&cameraObject);
        m_Camera = cameraObject.QueryComponent<Camera>();
        m_Camera->SetFieldOfView(60.0f);
        m_Camera->SetNearClipPlane(kNear);
        m_Camera->SetFarClipPlane(kFar);
        m_Camera->SetClearFlags(kCameraClearSolidColor);
        m_Camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
        m_Camera->SetRenderingPath(3);

        for (int i = 0; i < 4; ++i)
            m_GBuffer[i] = Temporary(0);
        m_Depth = Temporary(2);
        m_Target = Temporary(0);
    }

    void TearDown() override
    {
        if (m_Context != nullptr)
            RenderLoopContext::Release(&m_Context);
        if (m_Holder != nullptr)
            CameraRenderLoop::Destroy(m_Holder);
        delete m_Results;
        delete m_Stack;
        for (GameObject* go : m_Objects)
            DestroyObjectHighLevel(go);
        for (RenderTexture* texture : m_Temporaries)
            GetRenderBufferManager().ReleaseTempBuffer(texture);
        GetRenderBufferManager().CleanupAll();
        delete m_Shapes;
        if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
            settings->GetBuiltinShaderSettings(kBuiltinShaderDeferred).m_Shader = m_PreviousShader;
        Material::ClearCachedMaterials();
        if (m_MadeTextures)
            GeneratedTexturesTests::DestroyGeneratedBuiltinTextures();
        Object::DestroyObject(m_Deferred);
        Object::DestroyObject(m_StencilWrite);
        RemoveManagerGLES(m_MadeSettings, kGraphicsSettings);
        delete m_Screen;
        GfxDeviceGLESTest::TearDown();
    }

    // The light volumes of the built-in resources.
    void AddLightShapes()
    {
        m_Shapes = new ScopedBuiltinMeshes();
        m_Shapes->AddBuiltin({"icosahedron.fbx", "icosphere.fbx", "pyramid.fbx"});
    }

    RenderTexture* Temporary(int depthFormat)
    {
        RenderTexture* texture = GetRenderBufferManager().GetTempBuffer(kSize, kSize, depthFormat, 8, 0, 1);
        texture->SetFilterMode(kTexFilterNearest);
        m_Temporaries.push_back(texture);
        return texture;
    }

    Light& AddLight(const LightCase& c)
    {
        GameObject& go = CreateGameObject(c.name, "Transform", "Light", nullptr);
        m_Objects.push_back(&go);
        go.QueryComponent<Transform>()->SetLocalPosition(c.position);
        Light& light = *go.QueryComponent<Light>();
        SharedLightData& data = light.GetWritableData();
        data.m_Type = c.type;
        data.m_Range = c.range;
        data.m_SpotAngle = 30.0f;
        data.m_CullingMask = c.cullingMask;
        data.m_Shadows.m_Type = m_ShadowType;
        data.m_Shadows.m_CustomResolution = m_CustomResolution;
        data.m_Cookie = m_CookieID;
        light.SetColor(ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
        light.SetIntensity(m_Intensity);
        return light;
    }

    void Cull()
    {
        m_Stack = new SingleCameraStackScope(*m_Camera);
        m_Results = new CameraCullResults();
        m_Camera->CullForFrame(*m_Results);
        ASSERT_TRUE(m_Results->isCulled);
        m_Holder = CameraRenderLoop::Create();
        m_Context = RenderLoopContext::Create(m_Camera, m_Results->cullResults, m_Holder);
        m_Context->AddRef();
        SetupRenderLoopCameraData(*m_Context, false);
        m_Camera->SetupCameraForRender(m_Camera->BuildCameraRenderParameters(), 0);
    }

    // The wall: white albedo, no specular, normals towards the camera, its depth and the stencil.
    void FillGBuffer(int stencil, const ColorRGBAf& lighting)
    {
        GfxDevice& device = GetGfxDevice();
        const ColorRGBAf clears[4] = {ColorRGBAf(1, 1, 1, 1), ColorRGBAf(0, 0, 0, 0), ColorRGBAf(0.5f, 0.5f, 0, 1),
            lighting};
        for (int i = 0; i < 4; ++i)
        {
            RenderSurfaceBase* color = m_GBuffer[i]->GetColorSurface();
            RenderTexture::SetActiveMRT(1, &color, m_Depth->GetDepthSurface(), nullptr, 0, -1, 0, 0);
            device.Clear(i == 0 ? kGfxClearAll : kGfxClearColor, clears[i], StoredDepth(kWallDepth), stencil);
        }
        const ShaderPassContext& pass = GetGlobalPassContext();
        ShaderPassContext& context = const_cast<ShaderPassContext&>(pass);
        // Lights read the resolved copy: the depth buffer itself stays bound for their depth test.
        RenderTexture* depth = m_Depth;
        TextureID id;
        bool copied = false;
        RenderDeferredDepthCopy(device, *m_Context, 2, depth, id, copied);
        ASSERT_TRUE(copied);
        depth->SetAsTextureProperty(PropertyIdFromName("_CameraDepthTexture"), context);
        m_GBuffer[0]->SetAsTextureProperty(PropertyIdFromName("_CameraGBufferTexture0"), context);
        m_GBuffer[1]->SetAsTextureProperty(PropertyIdFromName("_CameraGBufferTexture1"), context);
        m_GBuffer[2]->SetAsTextureProperty(PropertyIdFromName("_CameraGBufferTexture2"), context);
    }

    // What the device stores for a point at that view depth: 0.5 + 0.5 of the 0..1 clip depth.
    static float StoredDepth(float viewDepth)
    {
        const float clip = kFar / (kFar - kNear) * (1.0f - kNear / viewDepth);
        return 0.5f + 0.5f * clip;
    }

    // Red of the target at the centre, a corner and 5 pixels right of the centre.
    std::vector<int> Sample(RenderTexture* target)
    {
        RenderTexture::SetActive(target);
        const std::vector<uint8_t> pixels = ReadPixels(kSize, kSize);
        m_Picture = pixels;
        const size_t centre = size_t(kSize / 2) * size_t(kSize) + size_t(kSize / 2);
        const size_t corner = size_t(kSize) + 1;
        return {pixels[centre * 4], pixels[corner * 4], pixels[(centre + 5) * 4]};
    }

    // Lights the wall with one light and returns the red at the centre and a corner of what the
    // camera sees: the lighting target with HDR, the decoded final pass into the camera target
    // without. `emission` is what the G-buffer pass left in the lighting target.
    std::vector<int> LightOnce(const LightCase& c, bool hdr, float emission, bool forwardReceivers = false)
    {
        ::Light& light = AddLight(c);
        Cull();
        m_Context->persistentShadowMaps = &m_Camera->GetShadowCache();
        const float stored = hdr ? emission : std::exp2(-emission);
        FillGBuffer(c.stencil, ColorRGBAf(stored, stored, stored, 1.0f));
        DeferredLightList list;
        // The wall receives shadows.
        const MinMaxAABB bounds(Vector3f(-3.0f, -3.0f, kWallDepth - 0.1f), Vector3f(3.0f, 3.0f, kWallDepth + 0.1f));
        DeferredLightList::Build(list, m_Results->cullResults->activeLights, *m_Results->cullResults, nullptr, bounds);
        LayerStencilTable table;
        BuildLayerStencilTable(table, (1u << kLayerDefault) | (1u << kLayerOther));
        RenderTexture* targets[kGBufferTargetCount] = {m_GBuffer[0], m_GBuffer[1], m_GBuffer[2], m_GBuffer[3], nullptr};
        RenderTexture* cameraTarget = hdr ? m_GBuffer[3] : m_Target;
        ShaderPassContext& pass = GetGlobalPassContext();
        RenderDeferredLighting(*m_Context, list, cameraTarget, targets, hdr, Vector4f(0, 0, 0, 0), table,
            forwardReceivers, m_Depth->GetDepthSurface(), pass);
        if (!hdr)
            RenderDeferredFinalPass(*m_Context, cameraTarget, m_GBuffer[3], m_Depth->GetDepthSurface(), pass);
        DeferredLightList::Release(list);
        std::vector<int> red = Sample(cameraTarget);

        RenderLoopContext::Release(&m_Context);
        CameraRenderLoop::Destroy(m_Holder);
        m_Holder = nullptr;
        delete m_Results;
        m_Results = nullptr;
        delete m_Stack;
        m_Stack = nullptr;
        DestroyObjectHighLevel(light.GetGameObjectPtr());
        m_Objects.pop_back();
        return red;
    }

    ScopedScreenGLES* m_Screen = nullptr;
    GraphicsSettings* m_MadeSettings = nullptr;
    LogCapture m_Log;
    Shader* m_Deferred = nullptr;
    Shader* m_StencilWrite = nullptr;
    int32_t m_PreviousShader = 0;
    bool m_MadeTextures = false;
    ScopedBuiltinMeshes* m_Shapes = nullptr;
    Camera* m_Camera = nullptr;
    float m_Intensity = 1.0f;
    int32_t m_ShadowType = 0;
    int32_t m_CustomResolution = -1;
    int32_t m_CookieID = 0;
    // The last target read back, bottom row first.
    std::vector<uint8_t> m_Picture;
    std::vector<GameObject*> m_Objects;
    std::vector<RenderTexture*> m_Temporaries;
    RenderTexture* m_GBuffer[4] = {};
    RenderTexture* m_Depth = nullptr;
    RenderTexture* m_Target = nullptr;
    SingleCameraStackScope* m_Stack = nullptr;
    CameraCullResults* m_Results = nullptr;
    CameraRenderLoop* m_Holder = nullptr;
    RenderLoopContext* m_Context = nullptr;
};

TEST_F(DeferredLightingGLESTest, EachLightAddsItselfOnlyWhereItReachesAndOnTheLayersItLights)
{
    // Red of the light colour 1.0 on a white wall: a directional light everywhere; a point light 1
    // in front of the wall (range 2) by its falloff at the centre, 1 / (1 + 25 / 4); a spot light
    // near the camera (4.8 away, range 10) by its falloff in its narrow cone.
    const LightCase cases[] = {
        {"Sun", kLightDirectional, Vector3f(0, 0, 0), 10.0f, ~0u, kGBufferPixel, 255, 255},
        {"Sun over the background", kLightDirectional, Vector3f(0, 0, 0), 10.0f, ~0u, 0, 0, 0},
        {"Sun off the other layer", kLightDirectional, Vector3f(0, 0, 0), 10.0f, ~(1u << kLayerOther),
            kGBufferPixel | 0x04, 0, 0},
        {"Sun on its layer", kLightDirectional, Vector3f(0, 0, 0), 10.0f, ~(1u << kLayerOther), kGBufferPixel | 0x08,
            255, 255},
        // In front of the camera: its volume marks the stencil first.
        {"Point", kLightPoint, Vector3f(0, 0, 4.0f), 2.0f, ~0u, kGBufferPixel, 35, 0},
        {"Point over the background", kLightPoint, Vector3f(0, 0, 4.0f), 2.0f, ~0u, 0, 0, 0},
        // Around the near plane: the volume's back faces behind the wall.
        {"Spot", kLightSpot, Vector3f(0, 0, 0.2f), 10.0f, ~0u, kGBufferPixel, 38, 0},
    };
    for (const LightCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<int> red = LightOnce(c, true, 0.0f);
        EXPECT_NEAR(c.centre, red[0], 3);
        EXPECT_NEAR(c.corner, red[1], 3);
    }
    EXPECT_EQ("", m_Log.ConsoleText());
}

TEST_F(DeferredLightingGLESTest, LightsAddToTheEmissionWithHdrAndThroughTheFinalPassWithout)
{
    // 0.25 emission plus a sun of 0.5: 0.75 of white, on G-buffer pixels only; without HDR the
    // lighting target holds exp2(-light) and the final pass decodes it into the camera target.
    struct
    {
        bool hdr;
        int stencil;
        int expected;
    } cases[] = {{true, kGBufferPixel, 191}, {false, kGBufferPixel, 191}, {false, 0, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "hdr " << c.hdr << " stencil " << c.stencil);
        const LightCase sun = {"Sun", kLightDirectional, Vector3f(0, 0, 0), 10.0f, ~0u, c.stencil, 0, 0};
        m_Intensity = 0.5f;
        const std::vector<int> red = LightOnce(sun, c.hdr, 0.25f);
        EXPECT_NEAR(c.expected, red[0], 3);
    }
    EXPECT_EQ("", m_Log.ConsoleText());
}

TEST_F(DeferredLightingGLESTest, AShadowedSpotLightRendersItsMapAndLeavesTheCastersShadowUnlit)
{
    // Hard shadows within 20 units; a box between the spot light and the wall.
    QualitySettings* quality = ObjectModelTests::NewTestObject<QualitySettings>();
    quality->Reset();
    quality->GetLevels().resize(1);
    quality->SetCurrentIndex(0);
    QualitySetting& level = quality->GetLevels()[0];
    level.shadows = 1;
    level.shadowDistance = 20.0f;
    level.shadowCascades = 1;
    level.shadowProjection = 0;
    Object* previousQuality = GetManagerFromContext(kQualitySettings);
    SetManagerInContext(kQualitySettings, quality);
    Shader* caster = ShadowSceneGLES::LoadShadowReceiverShaderGLES(GetGraphicsCaps().hasShadowSamplers);
    Material* material = Material::CreateMaterial(caster, 0);
    Mesh* box = ObjectModelTests::NewTestObject<Mesh>();
    ShadowSceneGLES::FillBox(*box, Vector3f(0.3f, 0.3f, 0.3f));
    GameObject& go = CreateGameObject("Caster", "Transform", "MeshFilter", "MeshRenderer", nullptr);
    m_Objects.push_back(&go);
    go.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 0, 3.0f));
    go.QueryComponent<MeshFilter>()->SetSharedMesh(box->GetInstanceID());
    go.QueryComponent<MeshRenderer>()->SetMaterialCount(1);
    go.QueryComponent<MeshRenderer>()->SetMaterial(material->GetInstanceID(), 0);

    m_ShadowType = 1;
    const ScopedScreenSpaceShadowsGLES screenSpace(true);
    // The directional light's map is collected in screen space and that mask is what is kept.
    const struct
    {
        LightCase light;
        int lit;
    } lights[] = {
        {{"Spot", kLightSpot, Vector3f(0, 0, 0.2f), 10.0f, ~0u, kGBufferPixel, 0, 0}, 36},
        {{"Sun", kLightDirectional, Vector3f(0, 0, 0), 10.0f, ~0u, kGBufferPixel, 0, 0}, 255},
    };
    // A fresh map stays in the camera's maps only when forward objects receive shadows.
    for (const auto& l : lights)
        for (bool forwardReceivers : {false, true})
        {
            SCOPED_TRACE(testing::Message() << l.light.name << (forwardReceivers ? ", forward receivers" : ""));
            const std::vector<int> red = LightOnce(l.light, true, 0.0f, forwardReceivers);
            EXPECT_NEAR(0, red[0], 3);
            // Beside the shadow.
            EXPECT_NEAR(l.lit, red[2], 4);
            EXPECT_EQ(forwardReceivers ? 1u : 0u, m_Camera->GetShadowCache().size());
            PersistentShadowMaps::Clear(m_Camera->GetShadowCache());
        }
    // The sun's shadow offsets are half a texel of its 64-texel map, not of the 32-pixel mask it is read through.
    m_CustomResolution = 64;
    LightOnce(lights[1].light, true, 0.0f);
    const BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
    EXPECT_EQ(Vector4f(-0.5f / 64, -0.5f / 64, 0, 0), builtins.GetVectorParam(kShadowVecShadowOffsets0));
    EXPECT_EQ(Vector4f(0.5f / 64, 0.5f / 64, 0, 0), builtins.GetVectorParam(kShadowVecShadowOffsets0 + 3));
    EXPECT_EQ("", m_Log.ConsoleText());

    SetManagerInContext(kQualitySettings, previousQuality);
    for (Object* o : std::vector<Object*>{quality, material, box, caster})
        Object::DestroyObject(o);
}

TEST_F(DeferredLightingGLESTest, AShaderWithoutTheFinalPassIsReportedAndLightsNothing)
{
    GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderDeferred).m_Shader = m_StencilWrite->GetInstanceID();
    const LightCase sun = {"Sun", kLightDirectional, Vector3f(0, 0, 0), 10.0f, ~0u, kGBufferPixel, 0, 0};
    EXPECT_EQ(0, LightOnce(sun, true, 0.0f)[0]);
    EXPECT_NE(std::string::npos,
        m_Log.ConsoleText().find("This custom render path shader needs to have at least 2 passes."));
}

// A point light's cube cookie shapes its light: the cube's face towards the wall is lit in two
// opposite quarters only (alpha 1 where exactly one of the texel's coordinates is in its lower
// half), the other faces everywhere.
TEST_F(DeferredLightingGLESTest, APointLightsCubeCookieShapesItsLight)
{
    const int n = 8;
    Cubemap* cube = static_cast<Cubemap*>(
        Object::Produce(TypeOf<Cubemap>(), TypeOf<Cubemap>(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(cube->InitCubemap(n, n, GetTextureGraphicsFormat(kTexFormatRGBA32, false), 0, 1));
    for (int face = 0; face < 6; ++face)
    {
        ImageReference level;
        ASSERT_TRUE(cube->GetWritableImageReference(&level, face, 0));
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
            {
                uint8_t* texel = &level.image[size_t(y * n + x) * 4];
                texel[0] = texel[1] = texel[2] = 255;
                texel[3] = face != 4 || ((x < n / 2) != (y < n / 2)) ? 255 : 0;
            }
    }
    cube->SetFilterMode(kTexFilterNearest);
    cube->Apply(false, false);
    m_CookieID = cube->GetInstanceID();
    m_Intensity = 4.0f;

    // Two in front of the wall: the +z face covers the middle of the picture.
    const LightCase point = {"Point", kLightPoint, Vector3f(0, 0, 3.0f), 4.0f, ~0u, kGBufferPixel, 0, 0};
    LightOnce(point, true, 0.0f);
    ASSERT_EQ(size_t(kSize * kSize * 4), m_Picture.size());
    const auto red = [this](int x, int y) { return int(m_Picture[size_t(y * kSize + x) * 4]); };
    const int c = kSize / 2, d = 4;
    // Opposite quarters alike, neighbouring ones lit and dark.
    EXPECT_NEAR(red(c - d, c - d), red(c + d - 1, c + d - 1), 3);
    EXPECT_NEAR(red(c + d - 1, c - d), red(c - d, c + d - 1), 3);
    EXPECT_GT(std::abs(red(c - d, c - d) - red(c + d - 1, c - d)), 100);
    EXPECT_EQ(0, std::min(red(c - d, c - d), red(c + d - 1, c - d)));
    std::vector<uint8_t> picture(m_Picture.size());
    FlipRowsIntoGLES(m_Picture, kSize, kSize, picture, 0);
    ExpectMatchesGoldenGLES(std::string(LUDEX_CAMERA_GOLDEN_DIR) + "/deferred-point-cookie.png", kSize, kSize, picture);
    EXPECT_EQ("", m_Log.ConsoleText());
    m_CookieID = 0;
    Object::DestroyObject(cube);
}
