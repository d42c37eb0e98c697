// The distorted mirror of two eyes on the OpenGL ES device: each eye's texture drawn through a
// barrel-distorted grid into its half of the screen, read back and compared with a stored golden;
// LUDEX_UPDATE_GOLDEN=1 rewrites it.
#include <gtest/gtest.h>

#include <vector>

#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Modules/XR/Tests/VRGoldenTestSupport.h"
#include "Modules/XR/VR/VRDeviceData.h"
#include "Modules/XR/VR/VRDistortion.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace
{
    constexpr int kMirrorWidth = 64;
    constexpr int kMirrorHeight = 32;
    constexpr int kGrid = 9;

    Shader* LoadDistortionShader()
    {
        const ShaderFixtureWriter writer = MakeBuiltinShader(kBuiltinShaderVRDistortion);
        return LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    }

    // 4 x 4 texels, nearest filtered: a ramp in x and y, red for the left eye, blue for the right.
    Texture2D* MakeEyeTexture(int eye)
    {
        Texture2D* texture = static_cast<Texture2D*>(
            Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        texture->InitTexture(4, 4, kTexFormatRGBA32, 0);
        SharedTextureData* data = texture->AcquireSharedTextureData();
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                uint8_t* texel = data->m_Data.data() + (y * 4 + x) * 4;
                const uint8_t ramp = uint8_t(60 + 60 * x);
                texel[0] = eye == 0 ? ramp : 30;
                texel[1] = uint8_t(50 * y);
                texel[2] = eye == 0 ? 30 : ramp;
                texel[3] = 255;
            }
        data->Release();
        texture->SetFilterMode(kTexFilterNearest);
        texture->UploadTexture();
        return texture;
    }

    // A barrel distortion about the lens centre: the grid's texture coordinates are regular, its
    // positions pulled in towards the centre the further out they are.
    bool BarrelGrid(int32_t, int32_t w, int32_t h, float* positions, float* uvs, int32_t* indices)
    {
        for (int32_t i = 0; i < h; ++i)
            for (int32_t j = 0; j < w; ++j)
            {
                const int32_t k = i * w + j;
                const float u = float(j) / float(w - 1);
                const float v = float(i) / float(h - 1);
                const float dx = u - 0.5f, dy = v - 0.5f;
                const float scale = 1.0f - 0.6f * (dx * dx + dy * dy);
                uvs[k * 2] = u;
                uvs[k * 2 + 1] = v;
                positions[k * 2] = 0.5f + dx * scale;
                positions[k * 2 + 1] = 0.5f + dy * scale;
            }
        for (int32_t i = 1; i < h; ++i)
            for (int32_t j = 1; j < w; ++j)
            {
                const int32_t k = i * w + j;
                const int32_t cell[6] = {k, k - w, k - w - 1, k - w - 1, k - 1, k};
                for (int32_t c = 0; c < 6; ++c)
                    *indices++ = cell[c];
            }
        return true;
    }

}

TEST(VRDistortionGLES, BothEyesDrawThroughTheirDistortionMeshesIntoTheirHalves)
{
    GraphicsCaps savedCaps;
    std::string reason;
    GfxDeviceGLES* device = StartTestDeviceGLES(savedCaps, reason);
    if (device == nullptr)
        GTEST_SKIP() << reason;
    Physics2DTests::EnsureEngineStarted();
    std::vector<RenderSurfaceHandle> surfaces;
    ScopedScreenGLES screen(kMirrorWidth, kMirrorHeight);
    ASSERT_TRUE(UseBackBufferGLES(*device, surfaces, kMirrorWidth, kMirrorHeight));
    LogCapture log;
    {
        Shader* shader = LoadDistortionShader();
        ASSERT_TRUE(shader->IsSupported()) << log.ConsoleText();
        Texture2D* eyes[2] = {MakeEyeTexture(0), MakeEyeTexture(1)};
        VRDeviceData data;
        memset(&data, 0, sizeof(data));
        data.distortionGridWidth = kGrid;
        data.distortionGridHeight = kGrid;
        data.getDistortionMesh = &BarrelGrid;

        VRDistortion distortion;
        distortion.PrepareEyeMeshes(data);
        device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        distortion.DrawEyeMeshes(eyes[0], eyes[1], nullptr);
        const std::vector<uint8_t> separate = ReadActiveTopFirstVR(*device, kMirrorWidth, kMirrorHeight);
        ExpectMatchesGoldenVR(separate, kMirrorWidth, kMirrorHeight, "distorted-mirror.png");
        // The corners stay black: the distortion pulls each eye's image in from its edges.
        EXPECT_EQ(separate[0], 0);
        EXPECT_EQ(separate[(size_t(kMirrorHeight) * kMirrorWidth - 1) * 4 + 2], 0);
        // The middle of each half shows its eye's texture.
        const size_t middleRow = size_t(kMirrorHeight / 2) * kMirrorWidth;
        EXPECT_GT(separate[(middleRow + kMirrorWidth / 4) * 4 + 0], 100) << "left eye red";
        EXPECT_GT(separate[(middleRow + 3 * kMirrorWidth / 4) * 4 + 2], 100) << "right eye blue";

        distortion.Release();
        for (Object* object : std::vector<Object*>{eyes[0], eyes[1], shader})
            Object::DestroyObject(object);
        RenderTexture::SetActive(nullptr);
        device->EndFrame();
    }
    StopTestDeviceWithSurfacesVR(device, savedCaps, surfaces);
}
