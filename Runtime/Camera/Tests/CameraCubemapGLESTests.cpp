// A camera rendered into the six faces of a cube texture on the OpenGL ES device: inside a
// six-sided sky of one colour per face, each cube face shows the sky face it looks at, the right
// way up, and the camera and the device come out as they went in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace
{
    // Edge of a cube face in pixels. ExpectFaceRow uses it both as the row stride and to pick the
    // middle column, 4.
    constexpr int kCubeFace = 8;
    // Sky faces +Z, -Z, +X, -X, +Y, -Y.
    const uint8_t kSkyColors[6][3] = {{200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {200, 200, 0}, {0, 200, 200},
        {200, 0, 200}};
    // The sky face each cube face (+X, -X, +Y, -Y, +Z, -Z) looks at.
    const int kSkyFaceOfCubeFace[6] = {2, 3, 4, 5, 0, 1};

    // A camera at the origin inside the scene's six-sided sky, with the blit shader loaded.
    class CameraCubemapGLESTest : public GfxDeviceGLESTest
    {
    protected:
        // The base class comes first, as it sets up the device that the shaders, textures and back
        // buffer below need.
        void SetUp() override
        {
            GfxDeviceGLESTest::SetUp();
            ObjectModelTests::EnsureObjectModelStarted();
            m_OwnSettings = AddManagerIfMissingGLES(GetRenderSettingsPtr(), kRenderSettings);
            // Read before the test's own sky is set further down, so that TearDown can put the
            // earlier one back.
            m_PreviousSky = GetRenderSettingsPtr()->GetSkyboxMaterial();
            const ShaderFixtureWriter sky = MakeSkyboxSixSidedShader();
            m_SkyShader = LoadShaderAssetForTest(sky, sky.MakePlatformBlobs({kBuiltinShaderPlatform}));
            m_BlitShader = MakeBuiltinShader(kBuiltinShaderBlitCopy).CreateShader();
            m_Sky = Material::CreateMaterial(m_SkyShader, 0);
            // In the order of kSkyColors, because one index f picks both the name and the colour.
            // _LeftTex therefore gets the +X colour and _RightTex the -X one.
            const char* const faces[6] = {"_FrontTex", "_BackTex", "_LeftTex", "_RightTex", "_UpTex", "_DownTex"};
            for (int f = 0; f < 6; ++f)
            {
                m_Faces.push_back(MakeSkyFaceTextureGLES(kSkyColors[f][0], kSkyColors[f][1], kSkyColors[f][2]));
                m_Sky->SetTexture(FastPropertyName(faces[f]).index, m_Faces.back());
            }
            GetRenderSettingsPtr()->SetSkyboxMaterial(m_Sky);
            ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, 16, 16));
            GameObject& go = CreateGameObject("Probe Camera", "Transform", "Camera", nullptr);
            m_Camera = go.QueryComponent<Camera>();
            m_Camera->SetClearFlags(kCameraClearSkybox);
            // A cube face needs a 90 degree view, so 40 can only be read back after the render if
            // the camera's own value was restored.
            m_Camera->SetFieldOfView(40.0f);
        }

        void TearDown() override
        {
            // TearDown also runs when an assertion in SetUp fails, and the back buffer is asserted
            // before the camera is made, so the pointer may still be null.
            if (m_Camera != nullptr)
                DestroyObjectHighLevel(m_Camera->GetGameObjectPtr());
            ReleaseSkyboxBuffers();
            // The pooled temporaries hold this device's surfaces.
            GetRenderBufferManager().CleanupAll();
            ImageFilters::ClearBlitMaterials();
            // The earlier sky is put back before m_Sky is destroyed, so the settings do not go on
            // naming a destroyed material, and before the manager itself may be removed.
            if (RenderSettings* settings = GetRenderSettingsPtr())
                settings->SetSkyboxMaterial(m_PreviousSky);
            RemoveManagerGLES(m_OwnSettings, kRenderSettings);
            for (Object* object :
                {static_cast<Object*>(m_Sky), static_cast<Object*>(m_SkyShader), static_cast<Object*>(m_BlitShader)})
                if (object != nullptr)
                    Object::DestroyObject(object);
            for (Texture2D* texture : m_Faces)
                Object::DestroyObject(texture);
            // Last, because the buffers, materials and textures released above belong to the
            // device that the base class takes down.
            GfxDeviceGLESTest::TearDown();
        }

        // The caller destroys the cube. The readable flag decides whether RenderToCubemap accepts
        // it, and the tests need it to read the pixels back.
        Cubemap* MakeCube(bool readable)
        {
            Cubemap* cube = static_cast<Cubemap*>(
                Object::Produce(TypeOf<Cubemap>(), TypeOf<Cubemap>(), 0, kMemBaseObject, kCreateObjectDefault));
            // The format is requested without sRGB, so that the stored bytes can be compared
            // directly with the sky's colours.
            EXPECT_TRUE(cube->InitCubemap(kCubeFace, kCubeFace, GetTextureGraphicsFormat(kTexFormatRGBA32, false), 0));
            cube->SetIsReadable(readable);
            return cube;
        }

        RenderSettings* m_OwnSettings = nullptr;
        Material* m_PreviousSky = nullptr;
        Shader* m_SkyShader = nullptr;
        Shader* m_BlitShader = nullptr;
        Material* m_Sky = nullptr;
        std::vector<Texture2D*> m_Faces;
        Camera* m_Camera = nullptr;
    };

    // Row `row` (0 first in memory) of a face: light (the sky face's top half) or its own colour.
    void ExpectFaceRow(const uint8_t* rgba, int face, int row, bool light)
    {
        const uint8_t* sky = kSkyColors[kSkyFaceOfCubeFace[face]];
        // Four bytes per pixel, middle column: row 1 starts at byte (1 * 8 + 4) * 4 = 48 and row 6
        // at (6 * 8 + 4) * 4 = 208.
        const uint8_t* pixel = rgba + (size_t(row) * kCubeFace + kCubeFace / 2) * 4;
        for (int c = 0; c < 3; ++c)
        {
            // The light half is the colour mixed half and half with white: 200 becomes 228 and 0
            // becomes 128. A plain 0 and a light 0 are thus far apart, well beyond the tolerance
            // of 2.
            const int expected = light ? sky[c] / 2 + 128 : sky[c];
            EXPECT_NEAR(expected, pixel[c], 2) << "face " << face << " row " << row << " channel " << c;
        }
    }
}

TEST_F(CameraCubemapGLESTest, EachFaceShowsTheSkyItFacesUprightAndStateComesBack)
{
    // Supersampled faces are rendered at twice the size and blitted down before the read.
    for (int supersampling : {1, 2})
    {
        SCOPED_TRACE(supersampling);
        LogCapture log;
        Cubemap* cube = MakeCube(true);
        // An odd rectangle that no face render would choose, so finding it again at the end shows
        // that the viewport was put back.
        m_Device->SetViewport(RectInt(1, 2, 5, 6));
        // 63 sets the six low bits, one for each face.
        ASSERT_TRUE(m_Camera->RenderToCubemap(cube, 63, supersampling));
        EXPECT_TRUE(log.Entries().empty()) << (log.Entries().empty() ? "" : log.Entries()[0].message);

        for (int face = 0; face < 6; ++face)
        {
            std::vector<ColorRGBA32> pixels(kCubeFace * kCubeFace);
            ASSERT_TRUE(cube->GetPixels32Block(0, 0, kCubeFace, kCubeFace, 0, pixels.data(), face));
            const uint8_t* rgba = reinterpret_cast<const uint8_t*>(pixels.data());
            // Cube faces keep the device's top-down rows, so the sky's top comes first, except
            // looking straight up or down, where the top of the picture is +Z or -Z.
            if (face == 2 || face == 3)
                continue;
            // Row 1 must be light and row 6 plain, so a face drawn upside down fails both checks.
            // The rows lie one pixel inside the edges.
            ExpectFaceRow(rgba, face, 1, true);
            ExpectFaceRow(rgba, face, kCubeFace - 2, false);
        }
        EXPECT_EQ(0, m_Camera->GetTargetTextureID());
        EXPECT_FLOAT_EQ(40.0f, m_Camera->GetFieldOfView());
        // Rendering square faces must not leave the camera with a fixed aspect of its own.
        EXPECT_TRUE(m_Camera->GetImplicitAspect());
        EXPECT_EQ(nullptr, RenderTexture::GetActiveFromDevice(0));
        EXPECT_EQ(RectInt(1, 2, 5, 6), m_Device->GetViewport());
        EXPECT_FALSE(m_Device->GetUserBackfaceMode());
        EXPECT_EQ(nullptr, GetRenderManager().GetCurrentCamera());
        Object::DestroyObject(cube);
    }
}

TEST_F(CameraCubemapGLESTest, ACubeRenderTextureGetsTheFacesOfTheMask)
{
    RenderTexture* rt = static_cast<RenderTexture*>(
        Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    rt->AwakeFromLoad(4);
    rt->SetWidth(kCubeFace);
    rt->SetHeight(kCubeFace);
    // Size and dimension are set before Create, which makes the surfaces from them.
    rt->SetDimension(kTexDimCUBE);
    ASSERT_TRUE(rt->Create(false));
    for (int face = 0; face < 6; ++face)
    {
        ASSERT_TRUE(RenderTexture::SetActive(rt, 0, face, 0));
        // Black in each face first, so that a face left out of the mask reads 0 afterwards.
        m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    }
    RenderTexture::SetActive(nullptr);

    // +X and -Z only.
    ASSERT_TRUE(m_Camera->RenderToCubemap(rt, (1 << 0) | (1 << 5)));
    for (int face = 0; face < 6; ++face)
    {
        ASSERT_TRUE(RenderTexture::SetActive(rt, 0, face, 0));
        const std::vector<uint8_t> pixels = ReadPixels(kCubeFace, kCubeFace);
        // The middle pixel starts at byte (4 * 8 + 4) * 4 = 144.
        const uint8_t* centre = &pixels[(size_t(kCubeFace / 2) * kCubeFace + kCubeFace / 2) * 4];
        const bool drawn = face == 0 || face == 5;
        const int sky = kSkyFaceOfCubeFace[face];
        // For +X the sky face is number 2 with colour (0, 0, 200), so blue 200 and red 0 are
        // expected. A face outside the mask must still show the 0 of the clear.
        EXPECT_EQ(drawn ? kSkyColors[sky][2] : 0, int(centre[2])) << "face " << face;
        EXPECT_EQ(drawn ? kSkyColors[sky][0] : 0, int(centre[0])) << "face " << face;
    }
    // Unbound before it is destroyed, so the device is not left with a dead target.
    RenderTexture::SetActive(nullptr);
    Object::DestroyObject(rt);
}

TEST_F(CameraCubemapGLESTest, UnusableTexturesAreRefusedBeforeAnythingChanges)
{
    Cubemap* unreadable = MakeCube(false);
    RenderTexture* flat = static_cast<RenderTexture*>(
        Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    // No dimension is set on this one, which leaves it a flat render texture and so the wrong
    // kind.
    flat->AwakeFromLoad(4);
    struct Case
    {
        Texture* texture;
        const char* message;
    } cases[] = {
        {unreadable,
            "Unable to render to cubemap for camera with name 'Probe Camera'. Make sure it's marked as 'Readable'."},
        {flat, "Render texture must be a cubemap for camera with name 'Probe Camera'"},
        {m_Faces[0], "A valid cubemap texture or render texture must be provided for camera with name 'Probe Camera'."},
        {nullptr, "A valid cubemap texture or render texture must be provided for camera with name 'Probe Camera'."},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case, so that the count of one below covers that case's message
        // alone.
        LogCapture log;
        EXPECT_FALSE(m_Camera->RenderToCubemap(c.texture, 63));
        ASSERT_EQ(1u, log.Entries().size()) << c.message;
        EXPECT_EQ(c.message, log.Entries()[0].message);
        // A refusal must come before the camera is pointed at the texture, so it still has no
        // target.
        EXPECT_EQ(0, m_Camera->GetTargetTextureID());
    }
    // An empty mask renders nothing but still succeeds.
    Cubemap* cube = MakeCube(true);
    EXPECT_TRUE(m_Camera->RenderToCubemap(cube, 0));
    EXPECT_EQ(0, m_Camera->GetTargetTextureID());
    Object::DestroyObject(cube);
    Object::DestroyObject(flat);
    Object::DestroyObject(unreadable);
}
