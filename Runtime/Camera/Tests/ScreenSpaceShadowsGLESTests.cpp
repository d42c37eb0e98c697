// The screen-space shadow mask on the OpenGL ES device: the subshader by filter, the corner rays,
// the keywords left for the receivers, the marker around the mask's making, and the fallback when the
// graphics settings have no shader.
#include "Runtime/Camera/ScreenSpaceShadows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Camera/LightingKeywords.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Camera/Tests/ProfileEventTestDevice.h"
#include "Runtime/Camera/Tests/ShadowMapGLESTestSupport.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/VR/VRDevice.h"

namespace
{
    // One pass that writes white, under each "ShadowmapFilter" value given.
    Shader* FilterShader(const std::vector<const char*>& filters)
    {
        ShaderFixtureWriter writer("Test/Shadow Filters", kBuiltinShaderProgramType);
        // Each filter gets a subshader of its own in the order given, so a subshader's index is
        // the filter's position in the list. The selection test relies on that.
        for (const char* filter : filters)
        {
            SerializedPass& pass = writer.Pass(writer.SubShader(0, {{"ShadowmapFilter", filter}}), "");
            writer.Variant(pass, ShadowSceneGLES::kCasterProgram, {}, {}, {"ludex_ObjectToWorld", "ludex_MatrixVP"});
        }
        return LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    }

    // Camera and light shared by the collection tests. The camera reference is taken from
    // cameraObject, so that member has to be declared first.
    struct CollectionFixture
    {
        GameObject& cameraObject = CreateGameObject("Camera", "Transform", "Camera", nullptr);
        Camera& camera = *cameraObject.QueryComponent<Camera>();
        SharedLightData* light = SharedLightData::Create(kMemRenderer);

        // Hands out a temporary map from the pool. RenderScreenSpaceShadows normally gives it back
        // itself, so each call to that function needs a new one.
        RenderTexture* NewShadowMap()
        {
            RenderTexture* map = GetRenderBufferManager().GetTempBuffer(16, 16, 2, kFormatDepthAuto, 0, 1);
            map->Create(false);
            return map;
        }

        // The pool is emptied last, so the next test starts without temporary buffers left from
        // this one.
        ~CollectionFixture()
        {
            light->Release();
            DestroyObjectHighLevel(&cameraObject);
            GetRenderBufferManager().CleanupAll();
        }
    };
}

TEST_F(ShadowMapGLESTest, TheCollectionSubShaderFollowsTheFilterAndFallsBackToTheFirst)
{
    ObjectModelTests::EnsureObjectModelStarted();
    Shader* all = FilterShader(
        {"HardShadow", "PCF_SOFT", "HardShadow_FORCE_INV_PROJECTION_IN_PS", "PCF_SOFT_FORCE_INV_PROJECTION_IN_PS"});
    Shader* plain = FilterShader({"HardShadow", "PCF_SOFT"});
    struct Case
    {
        bool soft, forceInverse;
        int withAll, withPlain;
    };
    // With the four-filter shader the index is soft + 2 * forceInverse. The two-filter shader has
    // nothing for the forced inverse, so those cases land on the plain filter of the same
    // softness: 0 for hard and 1 for soft.
    const Case cases[] = {{false, false, 0, 0}, {true, false, 1, 1}, {false, true, 2, 0}, {true, true, 3, 1}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.withAll, SelectScreenSpaceShadowSubShader(all, c.soft, c.forceInverse)) << c.soft << c.forceInverse;
        EXPECT_EQ(c.withPlain, SelectScreenSpaceShadowSubShader(plain, c.soft, c.forceInverse))
            << c.soft << c.forceInverse;
        // Without a shader the selection still has to return a valid first index and not fail.
        EXPECT_EQ(0, SelectScreenSpaceShadowSubShader(nullptr, c.soft, c.forceInverse));
    }
    Object::DestroyObject(all);
    Object::DestroyObject(plain);
}

TEST_F(ShadowMapGLESTest, CornerRaysFromTheFieldOfViewMatchThoseFromItsProjection)
{
    Matrix4x4f projection;
    projection.SetPerspective(50.0f, 1.5f, 0.3f, 40.0f);
    Vector3f fromFov[4], fromProjection[4];
    ScreenSpaceShadowCornerRaysFromFov(50.0f, 1.5f, 40.0f, fromFov);
    ScreenSpaceShadowCornerRaysFromProjection(projection, 40.0f, fromProjection);
    // Half the height of the far plane: 40 * tan(25°) is about 18.65. Half the width is 1.5 times
    // that, about 27.98, so the first corner is near (-27.98, -18.65, 40).
    const float h = 40.0f * std::tan(25.0f * 3.14159265f / 180.0f);
    EXPECT_NEAR(-1.5f * h, fromFov[0].x, 1e-3f);
    EXPECT_NEAR(-h, fromFov[0].y, 1e-3f);
    for (int i = 0; i < 4; ++i)
    {
        // The rays reach the far plane with positive z, although the projection itself looks down
        // -z.
        EXPECT_NEAR(40.0f, fromFov[i].z, 1e-4f);
        // The two ways of computing a ray round differently, so they may be 0.01 apart, a wider
        // margin than for the values checked above.
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(fromFov[i][axis], fromProjection[i][axis], 1e-2f) << i << axis;
    }
    // Bottom-left, bottom-right, top-right, top-left.
    EXPECT_LT(fromFov[0].x, fromFov[1].x);
    EXPECT_LT(fromFov[1].y, fromFov[2].y);
    EXPECT_GT(fromFov[2].x, fromFov[3].x);

    // A projection that takes the corners to (next to) infinity, w = 1e-8: zero rays.
    Matrix4x4f atInfinity = Matrix4x4f::identity;
    atInfinity.Get(3, 3) = 1e8f;
    // The array still holds the rays from the first call, so zeros here must have been written by
    // this one.
    ScreenSpaceShadowCornerRaysFromProjection(atInfinity, 40.0f, fromProjection);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Vector3f(0, 0, 0), fromProjection[i]) << i;
}

TEST_F(ShadowMapGLESTest, CollectingLeavesTheScreenKeywordsForTheReceivers)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(32, 32);
    ScopedScreenSpaceShadowsGLES screenSpace(true);
    ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, 32, 32));
    CollectionFixture fixture;
    struct Case
    {
        int32_t shadowType, projection;
        bool soft, splitSpheres;
    };
    // Shadow type 2 is the soft one and projection 1 the one with split spheres. The four cases
    // pair them in every way, so neither keyword can be following the wrong setting.
    const Case cases[] = {{1, 0, false, false}, {1, 1, false, true}, {2, 1, true, true}, {2, 0, true, false}};
    for (const Case& c : cases)
    {
        ShaderPassContext context;
        // Both keywords are switched on beforehand. Otherwise finding them off after the
        // collection would not show that it cleared them.
        context.keywords.Enable(kKeywordShadowsDepth);
        context.keywords.Enable(kKeywordShadowsCube);
        RenderTexture* mask = RenderScreenSpaceShadows(fixture.camera, *fixture.light, fixture.NewShadowMap(),
            c.shadowType, c.projection, context, 0);
        ASSERT_NE(nullptr, mask);
        // Leaves no render target active before the mask is handed back to the pool.
        RenderTexture::SetActive(nullptr);
        EXPECT_STREQ("Screenspace ShadowMap", mask->GetName());
        EXPECT_TRUE(context.keywords.IsEnabled(kKeywordShadowsScreen));
        EXPECT_FALSE(context.keywords.IsEnabled(kKeywordShadowsDepth));
        EXPECT_FALSE(context.keywords.IsEnabled(kKeywordShadowsCube));
        EXPECT_EQ(c.soft, context.keywords.IsEnabled(kKeywordShadowsSoft)) << c.shadowType << c.projection;
        EXPECT_EQ(c.splitSpheres, context.keywords.IsEnabled(kKeywordShadowsSplitSpheres))
            << c.shadowType << c.projection;
        // The mask belongs to the caller, who releases it. After that the in-use count is zero
        // only if the collection has released the shadow map as well.
        GetRenderBufferManager().ReleaseTempBuffer(mask);
        // The map went back to the pool with the collection.
        EXPECT_EQ(0u, GetRenderBufferManager().GetInUseCount());
    }
    m_Device->EndFrame();
}

TEST_F(ShadowMapGLESTest, WithoutTheShaderTheMapIsReleasedAndTheLightGoesUnshadowed)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(32, 32);
    ScopedScreenSpaceShadowsGLES screenSpace(false);
    GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows).m_Mode = 0;
    CollectionFixture fixture;
    LogCapture log;
    // The second turn reaches the same failure again, which is what shows that the message is not
    // repeated.
    for (int i = 0; i < 2; ++i)
    {
        ShaderPassContext context;
        // Returning null means the light is drawn unshadowed, so the screen keyword must stay off.
        // The map is released on this path too, or it would still count as in use.
        EXPECT_EQ(nullptr,
            RenderScreenSpaceShadows(fixture.camera, *fixture.light, fixture.NewShadowMap(), 1, 0, context, 0));
        EXPECT_FALSE(context.keywords.IsEnabled(kKeywordShadowsScreen));
        EXPECT_EQ(0u, GetRenderBufferManager().GetInUseCount());
    }
    // Logged once a run.
    EXPECT_LE(log.Count(), 1u);
    // There may be no entry at all, since an earlier call in the same process can have used up the
    // one message. The text is therefore checked on whatever was captured.
    for (const CapturedLogEntry& entry : log.Entries())
        EXPECT_EQ("Screenspace cascaded shadow map support is disabled in graphics settings", entry.message);
}

// The collection is marked on the profiler and on the device.
TEST_F(ShadowMapGLESTest, TheCollectionIsMarkedOnTheDevice)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(32, 32);
    ScopedScreenSpaceShadowsGLES screenSpace(true);
    CollectionFixture fixture;
    // Declared outside the block because the recording device, with its own list, is gone by the
    // time the events are compared.
    std::vector<std::string> events;
    {
        ScopedProfileEventTestDevice scoped;
        // The recording device draws nothing: the immediate quad's complaint is not the point here.
        LogCapture log;
        ShaderPassContext context;
        RenderTexture* mask = RenderScreenSpaceShadows(fixture.camera, *fixture.light, fixture.NewShadowMap(), 1, 0,
            context, 0);
        EXPECT_NE(nullptr, mask);
        // The check above does not end the test, so a null mask can get here and must not be
        // released.
        if (mask != nullptr)
            GetRenderBufferManager().ReleaseTempBuffer(mask);
        // Pooled textures hold surfaces made by the recording device, so the pool is emptied while
        // that device is still in place.
        GetRenderBufferManager().CleanupAll();
        events = scoped.device.events;
    }
    // The comparison is exact: one begin, one end, and no other marker from inside the collection.
    EXPECT_EQ((std::vector<std::string>{"begin Shadows.CollectShadows", "end Shadows.CollectShadows"}), events);
}

namespace
{
    // Logs each colour surface it is asked for among the profiler events; refuses them with `refuse`.
    class SurfaceLoggingDevice : public ProfileEventTestDevice
    {
    public:
        RenderSurfaceHandle CreateRenderColorSurface(TextureID textureID, int width, int height, int samples, int depth,
            int mipLimit, int dimension, uint32_t creationFlags, uint32_t surfaceFlags) override
        {
            // Logged before the refusal, so failed requests are in the list too.
            events.push_back("colour surface");
            // A default-constructed handle is how this device tells the caller that no surface was
            // made.
            if (refuse)
                return RenderSurfaceHandle();
            return ProfileEventTestDevice::CreateRenderColorSurface(textureID, width, height, samples, depth, mipLimit,
                dimension, creationFlags, surfaceFlags);
        }
        bool refuse = false;
    };
}

// The mask is made inside the collection's marker, which is recorded also when no mask can be made.
TEST_F(ShadowMapGLESTest, TheMaskIsMadeInsideTheCollectionMarker)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(32, 32);
    ScopedScreenSpaceShadowsGLES screenSpace(true);
    CollectionFixture fixture;
    for (const bool refuse : {false, true})
    {
        SurfaceLoggingDevice device;
        // The device lives for one turn of the loop, so both global device pointers are saved here
        // and put back before it goes out of scope.
        GfxDevice& saved = GetGfxDevice();
        GfxDevice& savedReal = GetRealGfxDevice();
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        LogCapture log;
        // The shadow map is made while requests are still granted, and the log is cleared
        // afterwards. What remains in the log comes from the collection alone.
        RenderTexture* map = fixture.NewShadowMap();
        device.events.clear();
        device.refuse = refuse;
        ShaderPassContext context;
        RenderTexture* mask = RenderScreenSpaceShadows(fixture.camera, *fixture.light, map, 1, 0, context, 0);
        // The mask must be null exactly when the surfaces are refused, so the one check covers
        // both turns.
        EXPECT_EQ(refuse, mask == nullptr);
        if (mask != nullptr)
            GetRenderBufferManager().ReleaseTempBuffer(mask);
        GetRenderBufferManager().CleanupAll();
        SetGfxDevice(&saved);
        SetRealGfxDevice(&savedReal);
        // A refused surface is asked for again before the collection gives up.
        ASSERT_LE(3u, device.events.size()) << refuse;
        // The size check before this one ends the test on a short list, which keeps front() and
        // back() off an empty vector and the subtraction below from wrapping.
        EXPECT_EQ("begin Shadows.CollectShadows", device.events.front()) << refuse;
        EXPECT_EQ("end Shadows.CollectShadows", device.events.back()) << refuse;
        // Apart from the two markers, each event has to be a surface request. Five events, for
        // instance, must contain three of them.
        EXPECT_EQ(device.events.size() - 2,
            size_t(std::count(device.events.begin(), device.events.end(), std::string("colour surface"))))
            << refuse;
    }
}

namespace
{
    // Eye textures of 64 x 48, an array or a double-wide 2D texture.
    class MaskEyeVRDevice : public IVRDevice
    {
    public:
        bool IsActive() override { return true; }
        VREyeTextureDesc GetEyeTextureDesc() override
        {
            VREyeTextureDesc desc;
            desc.width = 64;
            desc.height = 48;
            desc.dimension = dimension;
            return desc;
        }
        // Set by the test for each case, as the mask is expected to take over the dimension of the
        // eye textures.
        int32_t dimension = kTexDim2D;
    };
}

// In single-pass stereo the mask has the eye textures' size within the camera's viewport, one slice
// per eye when they are an array.
TEST_F(ShadowMapGLESTest, TheStereoMaskTakesTheEyeTextureSizeWithinTheViewport)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(32, 32);
    ScopedScreenSpaceShadowsGLES screenSpace(true);
    ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, 32, 32));
    CollectionFixture fixture;
    // Half of 64 and three quarters of 48 give the 32 x 36 expected below. A mask sized from the
    // 32 x 32 screen would be 16 x 24, so the two sources cannot be confused.
    fixture.camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 0.75f));
    MaskEyeVRDevice vr;
    struct Case
    {
        int stereoMode, eyeDimension, width, height, dimension, slices;
    };
    // Stereo mode 2 goes with array eye textures and needs a slice per eye. Mode 1 goes with the
    // double-wide texture, where one slice holds both eyes.
    const Case cases[] = {{2, kTexDim2DArray, 32, 36, kTexDim2DArray, 2}, {1, kTexDim2D, 32, 36, kTexDim2D, 1}};
    for (const Case& c : cases)
    {
        vr.dimension = c.eyeDimension;
        SetVRDevice(&vr);
        m_Device->SetSinglePassStereo(c.stereoMode);
        ShaderPassContext context;
        RenderTexture* map = fixture.NewShadowMap();
        RenderTexture* mask = RenderScreenSpaceShadows(fixture.camera, *fixture.light, map, 1, 0, context, 0);
        // Stereo and the VR device are reset before the first assertion on the mask. A failing
        // assertion then returns without leaving the global pointer on the local vr object.
        m_Device->SetSinglePassStereo(0);
        SetVRDevice(nullptr);
        RenderTexture::SetActive(nullptr);
        ASSERT_NE(nullptr, mask) << c.stereoMode;
        EXPECT_EQ(c.width, mask->GetWidth()) << c.stereoMode;
        EXPECT_EQ(c.height, mask->GetHeight()) << c.stereoMode;
        EXPECT_EQ(c.dimension, mask->GetDimension()) << c.stereoMode;
        EXPECT_EQ(c.slices, mask->GetVolumeDepth()) << c.stereoMode;
        GetRenderBufferManager().ReleaseTempBuffer(mask);
        // A stereo camera keeps its shadow map for the other eye.
        if (GetRenderBufferManager().GetInUseCount() != 0)
            GetRenderBufferManager().ReleaseTempBuffer(map);
    }
    m_Device->EndFrame();
}
