/*
 * Checks when a grab pass copies the screen, which rectangle and format it takes, and under which
 * property the result is bound. A stub replaces the current-camera callback and reports whatever
 * the file's static variables hold. Grabs happen either at once, through GrabNow or a pass applied
 * without records, or in two steps: PrepareGrab binds a texture and UsePreparedGrab fills it. The
 * recording device counts the copies, and the render buffer pool shows how textures are reused.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GrabPass.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // The camera callback is a plain function with no access to the fixture, so its answers live
    // in statics. They outlast a test: SetUp sets this flag again and TearDown resets the others.
    bool s_GrabCameraPresent = false;
    RectInt s_GrabViewport(0, 0, 64, 48);
    int32_t s_GrabTargetFormat = 8;
    bool s_GrabDynamicResolution = false;
    bool s_GrabVRStereo = false;

    // Returning false stands for no current camera and leaves the output untouched. The 40 by 30
    // eye rectangle differs from the default viewport, so a test can tell which one was grabbed.
    bool TestGrabCamera(GrabCameraState& out)
    {
        if (!s_GrabCameraPresent)
            return false;
        out.rendersVRStereo = s_GrabVRStereo;
        out.eyeTextureRect = RectInt(0, 0, 40, 30);
        out.pixelViewport = s_GrabViewport;
        out.targetColorFormat = s_GrabTargetFormat;
        out.hdrTargetColorFormat = 48;
        out.allowDynamicResolution = s_GrabDynamicResolution;
        return true;
    }

    // Gives the ID of the texture bound to a property, or 0 when the context has no such property,
    // so 0 reads as nothing bound.
    uint32_t BoundTexture(const ShaderPassContext& context, int32_t id)
    {
        const int i = context.properties.Find(kShaderPropTexture, id);
        return i < 0 ? 0u : context.properties.GetTexture(i).textureId;
    }

    class GrabPassTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            DestroyRenderBufferManager();  // the pool's counts start at 0 whatever ran before
            m_SavedCaps = GetGraphicsCaps();
            GetGraphicsCaps().maxRenderTextureSize = 4096;
            // These are the two colour formats the stub camera can report. Render, sample and
            // linear usage are all enabled, so that grab textures can be made in either.
            for (int format : {8, 48})
                GetGraphicsCaps().formatUsage[format] |= (1u << kUsageRender) | (1u << kUsageSample) |
                    (1u << kUsageLinear);
            m_Previous = InstalledGfxDevice();
            m_PreviousReal = InstalledRealGfxDevice();
            SetGfxDevice(&m_Device);
            SetRealGfxDevice(&m_Device);
            // Kept so that TearDown can put the earlier callback back.
            m_PreviousGrabCamera = GetGrabCurrentCameraFunction();
            SetGrabCurrentCameraFunction(TestGrabCamera);
            s_GrabCameraPresent = true;
        }
        void TearDown() override
        {
            // Grab textures go back to the pool before the pool is destroyed, and both happen
            // while the recording device is still installed.
            ReleaseGrabTextures();
            DestroyRenderBufferManager();
            SetGrabCurrentCameraFunction(m_PreviousGrabCamera);
            s_GrabViewport = RectInt(0, 0, 64, 48);
            s_GrabTargetFormat = 8;
            s_GrabDynamicResolution = false;
            s_GrabVRStereo = false;
            SetGfxDevice(m_Previous);
            SetRealGfxDevice(m_PreviousReal);
            GetGraphicsCaps() = m_SavedCaps;
        }

        RecordingGfxDevice m_Device;
        GfxDevice* m_Previous = nullptr;
        GfxDevice* m_PreviousReal = nullptr;
        GrabCurrentCameraFunction m_PreviousGrabCamera = nullptr;
        GraphicsCaps m_SavedCaps;
        ShaderPassContext m_Context;
    };
}

TEST(GrabPassNames, TheDefaultNameIsRegisteredAtStartUp)
{
    // Nothing in this test has asked for the name yet.
    int32_t found = -1;
    PropertyIdFromNameHash(found, PropertyNameHash("_GrabTexture"));
    EXPECT_NE(-1, found);
    // Asked only after the lookup by hash, so this call cannot be what registered the name.
    EXPECT_EQ(found, GetDefaultGrabTextureName());
}

TEST_F(GrabPassTest, DefaultNameGrabsAtEveryApplication)
{
    ShaderPass* pass = LUDEX_NEW(ShaderPass, kMemShader)(kShaderPassKindGrab);
    // A grab pass sets up no shader for drawing, so it returns -1 even though the grab succeeds.
    EXPECT_EQ(-1, pass->ApplyPass(0, nullptr, m_Context, nullptr, 0, nullptr, nullptr));
    const uint32_t first = BoundTexture(m_Context, GetDefaultGrabTextureName());
    ASSERT_NE(0u, first);
    pass->ApplyPass(0, nullptr, m_Context, nullptr, 0, nullptr, nullptr);
    const uint32_t second = BoundTexture(m_Context, GetDefaultGrabTextureName());
    EXPECT_EQ(2u, m_Device.CountOf("GrabIntoRenderTexture"));
    EXPECT_TRUE(m_Device.Contains("GrabIntoRenderTexture(0,0,64,48)"));
    // The first texture went back to the pool before the second was taken: the pool hands it out again.
    EXPECT_EQ(first, second);
    EXPECT_EQ(1u, GetRenderBufferManager().GetInUseCount());
    // Two grabs but one texture created, which confirms the reuse. Holding the first while taking
    // the second would make this 2.
    EXPECT_EQ(1, GetRenderBufferManager().GetCreatedCount());
    RenderTexture* grab = static_cast<RenderTexture*>(Texture::FindTextureByID(second));
    ASSERT_NE(nullptr, grab);
    EXPECT_STREQ("GrabPass Temp", grab->GetName());
    EXPECT_EQ(0, grab->GetDepthFormat());
    EXPECT_EQ(kTexFilterBilinear, grab->GetSettings().m_FilterMode);
    pass->Release();

    // Releasing returns the texture to the pool without destroying it: nothing is in use and one
    // is free.
    ReleaseGrabTextures();
    EXPECT_EQ(0u, GetRenderBufferManager().GetInUseCount());
    EXPECT_EQ(1u, GetRenderBufferManager().GetFreeCount());
}

TEST_F(GrabPassTest, NamedTextureIsGrabbedOnceAndNothingWithoutCamera)
{
    const int32_t name = FastPropertyName("_Behind").index;
    GrabNow(name, m_Context);
    // The name already has its texture, so the second call copies nothing. The default name, by
    // contrast, is grabbed again at each call.
    GrabNow(name, m_Context);
    EXPECT_EQ(1u, m_Device.CountOf("GrabIntoRenderTexture"));
    EXPECT_NE(0u, BoundTexture(m_Context, name));

    s_GrabCameraPresent = false;
    // An empty context, so that a binding left by the earlier grabs cannot be mistaken for a new
    // one.
    ShaderPassContext other;
    GrabNow(-1, other);
    EXPECT_EQ(0u, BoundTexture(other, GetDefaultGrabTextureName()));
    EXPECT_EQ(1u, m_Device.CountOf("GrabIntoRenderTexture"));
}

TEST_F(GrabPassTest, PreparedRecordsGrabNamedTexturesOncePerLoop)
{
    GrabRecordMap records;
    const int32_t name = FastPropertyName("_Refraction").index;
    // Preparing binds the texture but copies nothing yet; the copy waits for UsePreparedGrab, when
    // the screen holds what was drawn up to then.
    ASSERT_TRUE(PrepareGrab(records, name, m_Context));
    ASSERT_TRUE(PrepareGrab(records, -1, m_Context));
    EXPECT_EQ(0u, m_Device.CountOf("GrabIntoRenderTexture"));
    EXPECT_NE(0u, BoundTexture(m_Context, name));
    for (int use = 0; use < 2; ++use)
    {
        UsePreparedGrab(name, m_Context, records);
        UsePreparedGrab(-1, m_Context, records);
    }
    // Named once, default at each use.
    EXPECT_EQ(3u, m_Device.CountOf("GrabIntoRenderTexture"));
    EXPECT_EQ(2u, records[name].flags);
    EXPECT_EQ(RectInt(0, 0, 64, 48), records[name].rect);

    // A camera rendering stereo through the VR device grabs its whole eye texture.
    s_GrabVRStereo = true;
    // Unlike the eye rectangle in both offset and size, so the expected result cannot come from
    // the viewport.
    s_GrabViewport = RectInt(8, 4, 20, 10);
    // A new map, because the first already has a record for this name with the old rectangle.
    GrabRecordMap stereo;
    ASSERT_TRUE(PrepareGrab(stereo, name, m_Context));
    EXPECT_EQ(RectInt(0, 0, 40, 30), stereo[name].rect);
}

TEST_F(GrabPassTest, AppliedWithLoopRecordsTheGrabPassUsesTheirPreparedGrab)
{
    ShaderPass* pass = LUDEX_NEW(ShaderPass, kMemShader)(kShaderPassKindGrab);
    pass->grabTextureName = FastPropertyName("_Prepared").index;
    GrabRecordMap records;
    // Records without one for this pass: nothing is grabbed, not even now.
    EXPECT_EQ(-1, pass->ApplyPass(0, nullptr, m_Context, nullptr, 0, nullptr, nullptr, &records));
    EXPECT_EQ(0u, m_Device.CountOf("GrabIntoRenderTexture"));

    ASSERT_TRUE(PrepareGrab(records, pass->grabTextureName, m_Context));
    for (int use = 0; use < 2; ++use)
        pass->ApplyPass(0, nullptr, m_Context, nullptr, 0, nullptr, nullptr, &records);
    // Both applications share the one prepared record, and a named texture is filled only on its
    // first use.
    EXPECT_EQ(1u, m_Device.CountOf("GrabIntoRenderTexture"));
    EXPECT_EQ(records[pass->grabTextureName].textureID, BoundTexture(m_Context, pass->grabTextureName));
    pass->Release();
}

TEST_F(GrabPassTest, TheCameraPathGrabsTheViewportWhereItStands)
{
    // No render texture is active: the camera's viewport is grabbed, offset and all.
    s_GrabViewport = RectInt(16, 8, 32, 24);
    GrabNow(-1, m_Context);
    // The offset chooses where to read, while the texture has only the viewport's size, 32 by 24.
    EXPECT_TRUE(m_Device.Contains("GrabIntoRenderTexture(16,8,32,24)"));
    RenderTexture* grab = static_cast<RenderTexture*>(
        Texture::FindTextureByID(BoundTexture(m_Context, GetDefaultGrabTextureName())));
    ASSERT_NE(nullptr, grab);
    EXPECT_EQ(32, grab->GetWidth());
    EXPECT_EQ(24, grab->GetHeight());
}

TEST_F(GrabPassTest, TheCameraPathGrabsInTheCamerasFormatAndScale)
{
    // Without this capability the case with dynamic resolution could not expect a scaled texture.
    GetGraphicsCaps().supportsDynamicResolution = true;
    struct Case
    {
        const char* name;
        int32_t targetFormat;
        bool dynamicResolution;
    } cases[] = {
        {"LDR camera", 8, false},
        {"HDR camera", 48, false},
        {"camera with dynamic resolution", 8, true},
    };
    // The default name is grabbed anew in each round, so every case gets a texture matching its
    // own camera. The last returns to format 8 but asks for dynamic scaling, so reusing an
    // unscaled texture from the pool would fail.
    for (const Case& c : cases)
    {
        s_GrabTargetFormat = c.targetFormat;
        s_GrabDynamicResolution = c.dynamicResolution;
        ShaderPassContext context;
        GrabNow(-1, context);
        RenderTexture* grab = static_cast<RenderTexture*>(
            Texture::FindTextureByID(BoundTexture(context, GetDefaultGrabTextureName())));
        ASSERT_NE(nullptr, grab) << c.name;
        EXPECT_EQ(c.targetFormat, grab->GetColorFormat()) << c.name;
        EXPECT_EQ(c.dynamicResolution, grab->GetUseDynamicScale()) << c.name;
        EXPECT_EQ(0, grab->GetDepthFormat()) << c.name;
    }
}
