// The VR device's occlusion mesh on the OpenGL ES device: drawn with the built-in occlusion material
// (black over everything), and not at all without its shader.
#include <gtest/gtest.h>

#include <vector>

#include "Modules/XR/Tests/VRDeviceTestFixture.h"
#include "Modules/XR/Tests/VRGoldenTestSupport.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestDevice.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace
{
    // The target divides evenly: each half is 16 x 16 = 256 pixels and each quarter 8 x 16 = 128.
    // Keep the width a multiple of four, or the quarter index and the exact counts below no longer
    // fit.
    constexpr int kTargetWidth = 32;
    constexpr int kTargetHeight = 16;

    // The left half of the eye, two triangles.
    bool LeftHalfMesh(int32_t, const float** vertices, const int32_t** indices, int32_t* count)
    {
        // Only pointers are handed out, so the arrays are static and outlive the call. They hold
        // x, y pairs in the eye's 0 to 1 range, with x going no farther than 0.5.
        static const float kVertices[] = {0.0f, 0.0f, 0.5f, 0.0f, 0.5f, 1.0f, 0.0f, 1.0f};
        // The four corners are shared: both triangles use corners 0 and 2, so four vertices and
        // six indices make the rectangle.
        static const int32_t kIndices[] = {0, 1, 2, 0, 2, 3};
        *vertices = kVertices;
        *indices = kIndices;
        *count = 6;
        return true;
    }

    // How many pixels of each half are black and white.
    struct Halves
    {
        // A pixel that is neither pure black nor pure white is counted nowhere, so a half can add
        // up to less than 256. Blended or tinted output therefore fails a test that expects the
        // full count.
        int leftBlack = 0, leftWhite = 0, rightBlack = 0, rightWhite = 0;
    };
    Halves CountHalves(const std::vector<uint8_t>& picture)
    {
        Halves h;
        for (int y = 0; y < kTargetHeight; ++y)
            for (int x = 0; x < kTargetWidth; ++x)
            {
                // Four bytes per pixel, rows packed one after the other: x = 1, y = 1 starts at
                // byte (32 + 1) * 4 = 132.
                const uint8_t* p = &picture[(size_t(y) * kTargetWidth + size_t(x)) * 4];
                const bool black = p[0] == 0 && p[1] == 0 && p[2] == 0;
                const bool white = p[0] == 255 && p[1] == 255 && p[2] == 255;
                // Any pixel that isn't black selects the white counter here, grey ones too; the
                // check that follows keeps those from being counted.
                int& counter = x < kTargetWidth / 2
                    ? (black ? h.leftBlack : h.leftWhite)
                    : (black ? h.rightBlack : h.rightWhite);
                if (black || white)
                    ++counter;
            }
        return h;
    }

    // Black pixels in each quarter of the picture's width, left to right.
    std::vector<int> BlackPerQuarter(const std::vector<uint8_t>& picture)
    {
        std::vector<int> quarters(4, 0);
        for (int y = 0; y < kTargetHeight; ++y)
            for (int x = 0; x < kTargetWidth; ++x)
            {
                // Integer division by the quarter width of 8 picks the counter: x = 7 goes to
                // quarter 0, x = 8 to quarter 1 and x = 31 to quarter 3.
                const uint8_t* p = &picture[(size_t(y) * kTargetWidth + size_t(x)) * 4];
                if (p[0] == 0 && p[1] == 0 && p[2] == 0)
                    ++quarters[size_t(x / (kTargetWidth / 4))];
            }
        return quarters;
    }
}

TEST_F(VRDeviceTest, TheOcclusionMeshIsDrawnInBlackWithTheBuiltinMaterialAndNotWithoutIt)
{
    // The hook is set before LoadFake, so that it is in place when the fake device is loaded and
    // its data block gets the mesh callback.
    FakeVR().configure = [](VRDeviceData* data) { data->getOcclusionMesh = &LeftHalfMesh; };
    VRDevice* vr = LoadFake();
    ASSERT_NE(vr, nullptr);
    GraphicsCaps savedCaps;
    std::string reason;
    GfxDeviceGLES* device = StartTestDeviceGLES(savedCaps, reason);
    if (device == nullptr)
        GTEST_SKIP() << reason;
    // Declared outside the inner block because the surfaces are still needed to stop the device,
    // after the screen object has gone out of scope.
    std::vector<RenderSurfaceHandle> surfaces;
    {
        ScopedScreenGLES screen(kTargetWidth, kTargetHeight);
        ASSERT_TRUE(UseBackBufferGLES(*device, surfaces, kTargetWidth, kTargetHeight));
        LogCapture log;
        vr->SetupStereoEye(nullptr, 0, 0);
        // Each call clears to white first, so the second picture can't contain anything left from
        // the first. The viewport is reset as well, which makes the two draws start alike.
        const auto drawOverWhite = [&]() {
            device->SetViewport(RectInt(0, 0, kTargetWidth, kTargetHeight));
            device->Clear(kGfxClearAll, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
            vr->DrawOcclusionMesh(0);
            return CountHalves(ReadActiveTopFirstVR(*device, kTargetWidth, kTargetHeight));
        };
        // This draw has to come before the shader is loaded. The same device then draws again with
        // the shader present, so a first failed attempt must not keep later ones from drawing.
        const Halves without = drawOverWhite();
        EXPECT_EQ(kTargetWidth / 2 * kTargetHeight, without.leftWhite) << "no shader: nothing drawn";

        const ShaderFixtureWriter writer = MakeVROcclusionMeshShader();
        Shader* shader = LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
        ASSERT_TRUE(shader->IsSupported()) << log.ConsoleText();
        const Halves with = drawOverWhite();
        // Each half has 256 pixels, so a full black count on the left and a full white count on
        // the right leave no room for stray pixels in either.
        EXPECT_EQ(kTargetWidth / 2 * kTargetHeight, with.leftBlack) << "the mesh's half";
        EXPECT_EQ(kTargetWidth / 2 * kTargetHeight, with.rightWhite) << "the rest";
        vr->EndStereoEye(nullptr, 0);
        // The capture began before the draw without a shader, so that draw has to be silent too,
        // not just leave the picture white.
        EXPECT_TRUE(log.Entries().empty()) << (log.Entries().empty() ? "" : log.Entries()[0].message);
        // The material goes with the device, while its shader still exists.
        VRModule::Get()->UnloadDevice();
        Object::DestroyObject(shader);
        device->EndFrame();
    }
    StopTestDeviceWithSurfacesVR(device, savedCaps, surfaces);
}

// Side by side in one pass: each eye's mesh is placed in that eye, whatever view and projection the
// camera left set.
TEST_F(VRDeviceTest, TheSinglePassOcclusionMeshIsPlacedInEachEyeWhateverTheCameraLeftSet)
{
    FakeVR().configure = [](VRDeviceData* data) { data->getOcclusionMesh = &LeftHalfMesh; };
    VRDevice* vr = LoadFake();
    ASSERT_NE(vr, nullptr);
    GraphicsCaps savedCaps;
    std::string reason;
    GfxDeviceGLES* device = StartTestDeviceGLES(savedCaps, reason);
    if (device == nullptr)
        GTEST_SKIP() << reason;
    std::vector<RenderSurfaceHandle> surfaces;
    {
        ScopedScreenGLES screen(kTargetWidth, kTargetHeight);
        ASSERT_TRUE(UseBackBufferGLES(*device, surfaces, kTargetWidth, kTargetHeight));
        const ShaderFixtureWriter writer = MakeVROcclusionMeshShader();
        Shader* shader = LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
        ASSERT_TRUE(shader->IsSupported());
        // Here the shader is already loaded when the eye is set up, unlike the test above, which
        // loads it between two draws.
        vr->SetupStereoEye(nullptr, 0, 0);
        device->SetViewport(RectInt(0, 0, kTargetWidth, kTargetHeight));
        device->Clear(kGfxClearAll, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
        StereoSupportExt& stereo = device->GetStereoSupport();
        stereo.SetStereoEnabled(true);
        // The eyes split the target at x = 16: eye 0 has columns 0 to 15 and eye 1 columns 16 to
        // 31. Both viewports are given before single-pass mode is switched on.
        stereo.SetStereoViewport(0, RectInt(0, 0, kTargetWidth / 2, kTargetHeight));
        stereo.SetStereoViewport(1, RectInt(kTargetWidth / 2, 0, kTargetWidth / 2, kTargetHeight));
        stereo.SetSinglePassStereo(1);
        Matrix4x4f cameraView, cameraProjection;
        // An offset view and a perspective projection stand in for a camera's leftovers. They are
        // set last before the draw, so a mesh that went through them would land elsewhere and
        // change the counts.
        cameraView.SetTranslate(Vector3f(3.0f, 0.0f, -5.0f));
        cameraProjection.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
        device->SetProjectionMatrix(cameraProjection);
        device->SetViewMatrix(cameraView);
        // One call with eye 0 has to cover both eyes in this mode; there is no second call for eye
        // 1.
        vr->DrawOcclusionMesh(0);
        const std::vector<int> black = BlackPerQuarter(ReadActiveTopFirstVR(*device, kTargetWidth, kTargetHeight));
        // Each eye's mesh covers the left half of that eye's half of the target and nothing else.
        const int quarter = kTargetWidth / 4 * kTargetHeight;
        // The mesh spans half of a 16 pixel wide eye, so columns 0 to 7 and 16 to 23 turn black: 8
        // x 16 = 128 pixels in quarters 0 and 2, none in 1 and 3.
        EXPECT_EQ((std::vector<int>{quarter, 0, quarter, 0}), black);
        // Single-pass mode and stereo are switched off in the reverse order of switching on,
        // before the eye is ended and the VR device unloaded.
        stereo.SetSinglePassStereo(0);
        stereo.SetStereoEnabled(false);
        vr->EndStereoEye(nullptr, 0);
        VRModule::Get()->UnloadDevice();
        Object::DestroyObject(shader);
        device->EndFrame();
    }
    StopTestDeviceWithSurfacesVR(device, savedCaps, surfaces);
}
