/*
 * Drives render textures, their activation and the pool of temporaries against a device that
 * records its calls, and reads the results from descriptors, log messages and that record. A
 * texture starts as a bare descriptor; creating it makes its surfaces, and from then on its
 * settings are locked until it is released. Activation goes through static functions to the
 * device's single set of current targets, so several tests bind the back buffer again before their
 * textures are destroyed. The pool hands out textures and buffers by description, keeps returned
 * ones for reuse and drops them after enough collections.
 */
#include "Runtime/Graphics/Tests/RenderTextureTestSupport.h"

using namespace RenderTextureTests;

// MakeRT sets 256x256 itself, so the size lines check its arguments, while the other values come
// from the new object. A mip count of -1 means that no count is fixed and the number of levels
// follows from the size.
TEST_F(RenderTextureTest, NewRenderTextureHasTheDefaultDescriptor)
{
    RTPtr rt = MakeRT();
    const RenderTextureDesc& d = rt->GetDesc();
    EXPECT_EQ(256, d.width);
    EXPECT_EQ(256, d.height);
    EXPECT_EQ(1, d.antiAliasing);
    EXPECT_EQ(2, d.depthFormat);
    EXPECT_EQ(2, d.dimension);
    EXPECT_EQ(8, d.colorFormat);
    EXPECT_EQ(-1, d.mipCount);
    EXPECT_EQ(0x82u, d.flags);
    EXPECT_EQ(kTexWrapClamp, rt->GetSettings().m_WrapU);
    EXPECT_EQ(kTexWrapClamp, rt->GetSettings().m_WrapV);
    EXPECT_EQ(kTexWrapClamp, rt->GetSettings().m_WrapW);
    EXPECT_TRUE(rt->IsRenderTarget());
    EXPECT_FALSE(rt->IsCreated());
}

TEST_F(RenderTextureTest, SettersRefuseOnceCreatedWithTheirMessages)
{
    RTPtr rt = MakeRT(64, 64);
    ASSERT_TRUE(rt->Create());
    struct Case
    {
        const char* message;
        void (*set)(RenderTexture&);
        bool logs;
    };
    // A refusal does not need a real change: 64 is already the width and setting it still logs.
    // The depth format differs, as setting its present value 2 is silent while 0 is refused.
    const Case cases[] = {
        {"Setting width of already created render texture is not supported!", [](RenderTexture& r) { r.SetWidth(64); },
            true},
        {"Setting height of already created render texture is not supported!",
            [](RenderTexture& r) { r.SetHeight(32); }, true},
        {"Setting depth format of already created render texture is not supported!",
            [](RenderTexture& r) { r.SetDepthFormat(2); }, false},
        {"Setting depth format of already created render texture is not supported!",
            [](RenderTexture& r) { r.SetDepthFormat(0); }, true},
        {"Setting anti-aliasing of already created render texture is not supported!",
            [](RenderTexture& r) { r.SetAntiAliasing(4); }, true},
        {"Setting dimension of already created render texture is not supported!",
            [](RenderTexture& r) { r.SetDimension(4); }, true},
        {"Setting mipmap count of already created render texture is not supported!",
            [](RenderTexture& r) { r.SetMipCount(3); }, true},
        {"Setting render texture desc of already created render texture is not supported!",
            [](RenderTexture& r) { r.SetRenderTextureDesc(RenderTextureDesc()); }, true},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        c.set(*rt);
        EXPECT_EQ(c.logs ? 1u : 0u, log.Count()) << c.message;
        if (c.logs)
        {
            EXPECT_TRUE(log.Contains(c.message)) << c.message;
            EXPECT_EQ(rt->GetInstanceID(), log.Entries()[0].instanceID);
        }
    }
    // The refused setters left the old values in place.
    EXPECT_EQ(64, rt->GetHeight());
    EXPECT_EQ(1, rt->GetAntiAliasing());

    // sRGB is refused but the format still follows.
    LogCapture log;
    rt->SetSRGBReadWrite(true);
    EXPECT_TRUE(log.Contains("Setting sRGB mode of already created render texture is not supported!"));
    EXPECT_FALSE(rt->GetDesc().flags & kRTFlagSRGB);
    EXPECT_EQ(int(GetSRGBFormat(8)), rt->GetColorFormat());

    // Released, the setters work again.
    rt->Release();
    rt->SetHeight(32);
    EXPECT_EQ(32, rt->GetHeight());
}

TEST_F(RenderTextureTest, InvalidValuesAreRefusedBeforeTheCreatedTest)
{
    RTPtr rt = MakeRT();
    // The cube dimension is what makes multisampled binding invalid. Six calls give five messages,
    // since one of the two SetBindTextureMS calls passes silently. The whole list is compared, so
    // order and number both count.
    rt->SetDimension(kTexDimCUBE);
    LogCapture log;
    rt->SetBindTextureMS(true);
    rt->SetBindTextureMS(false);
    rt->SetDimension(1);
    rt->SetAntiAliasing(0);
    rt->SetDepthFormat(3);
    rt->SetColorFormat(151);
    const std::vector<std::string> expected = {"Invalid operation for this texture type",
        "Setting unsupported RenderTexture dimension 1 (only 2D, Cube, 3D, 2DArray, CubeArray are supported)",
        "Invalid antiAliasing value (must be at least 1)", "Invalid DepthBufferFormat!",
        "Invalid format used to a RenderTexture object"};
    EXPECT_EQ(expected, log.Messages());
    EXPECT_EQ(kTexDimCUBE, rt->GetDimension());
    EXPECT_EQ(1, rt->GetAntiAliasing());
    EXPECT_EQ(2, rt->GetDepthFormat());
    EXPECT_EQ(8, rt->GetColorFormat());
}

TEST_F(RenderTextureTest, MipCountAndSanitising)
{
    RTPtr rt = MakeRT(256, 64);
    rt->SetMipMap(true);
    // 256x64 has nine levels, counted on the longer side: 256, 128, 64 and so on down to 1. A
    // count of 0 is stored as -1, which gives this full chain, while 3 is used as it is.
    rt->SetMipCount(0);
    EXPECT_EQ(-1, rt->GetMipCount());
    EXPECT_EQ(9, rt->GetMipmapCount());
    rt->SetMipCount(3);
    EXPECT_EQ(3, rt->GetMipmapCount());

    RenderTextureDesc desc;
    desc.dimension = kTexDimCUBE;
    desc.width = 128;
    desc.height = 64;
    desc.antiAliasing = 64;
    desc.volumeDepth = 0;
    // For a cube the height follows the width, so 64 becomes 128. The sample count is cut from 64
    // to 32, and a volume depth of 0 is raised to 1.
    SanitizeRenderTextureDesc(desc);
    EXPECT_EQ(128, desc.height);
    EXPECT_EQ(32, desc.antiAliasing);
    EXPECT_EQ(1, desc.volumeDepth);
    desc.antiAliasing = 0;
    desc.colorFormat = kFormatDepthAuto;
    desc.flags |= kRTFlagUseMipMap;
    // The second pass works on the result of the first: 0 samples become 1, and a depth format
    // loses the mip map flag.
    SanitizeRenderTextureDesc(desc);
    EXPECT_EQ(1, desc.antiAliasing);
    EXPECT_FALSE(desc.flags & kRTFlagUseMipMap);
}

TEST_F(RenderTextureTest, CreationValidatesSizeAndDimension)
{
    // Textures earlier tests in the process left alive count too: only this test's own must go.
    const auto surfacesBefore = RenderTexture::GetTotalSurfaceMemory();
    struct Case
    {
        int width, height, dimension;
        bool created;
        const char* message;
        int finalWidth, finalHeight;
    };
    // 3000x1000 is over the limit of 2048 and fails with its size unchanged, while 4096x1024, both
    // powers of two, is halved to 2048x512 and created. The cube has equal sides and fails because
    // 100 is not a power of two. The array fails because SetUp cleared its capability bits, and
    // the volume because a new texture has depth format 2.
    const Case cases[] = {
        {3000, 1000, kTexDim2D, false, "RenderTexture.Create failed: requested size is too large.", 3000, 1000},
        {4096, 1024, kTexDim2D, true, nullptr, 2048, 512},
        {100, 100, kTexDimCUBE, false,
            "RenderTexture.Create failed: cube maps must be power of two and width must match height", 100, 100},
        {64, 64, kTexDim2DArray, false, "RenderTexture.Create failed: 2DArray textures are not supported.", 64, 64},
        {64, 64, kTexDim3D, false, "RenderTexture.Create failed: 3D textures with depth are not supported.", 64, 64},
    };
    for (const Case& c : cases)
    {
        // The texture is destroyed at the end of the pass, which the total checked after the loop
        // depends on.
        RTPtr rt = MakeRT(c.width, c.height);
        rt->SetDimension(c.dimension);
        LogCapture log;
        EXPECT_EQ(c.created, rt->Create()) << c.width << "x" << c.height;
        EXPECT_EQ(c.created, rt->IsCreated());
        if (c.message)
            EXPECT_TRUE(log.Contains(c.message)) << c.message;
        else
            EXPECT_EQ(0u, log.Count());
        EXPECT_EQ(c.finalWidth, rt->GetWidth());
        EXPECT_EQ(c.finalHeight, rt->GetHeight());
        // Four bytes of colour and four of depth per pixel: 2048 * 512 * 8 is 8388608. A failed
        // creation must report 0.
        EXPECT_EQ(c.created ? 2048 * 512 * (4 + 4) : 0, rt->GetRuntimeMemorySize());
    }
    EXPECT_EQ(surfacesBefore, RenderTexture::GetTotalSurfaceMemory());
}

TEST_F(RenderTextureTest, VolumeTargetWithoutRandomWriteNeedsTheDeviceSupport)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // With this capability off, a volume target is accepted only with random write. The format
    // must then allow load and store as well, hence the extra usage bit on format 8.
    caps.has3DRenderTexturesWithoutRandomWrite = false;
    caps.formatUsage[8] |= Bit(kUsageLoadStore);
    for (bool randomWrite : {false, true})
    {
        RTPtr rt = MakeRT(16, 16);
        RenderTextureDesc desc = rt->GetDesc();
        desc.dimension = kTexDim3D;
        desc.volumeDepth = 4;
        // A volume with a depth buffer is refused for a reason of its own, so depth is turned off
        // to reach the check under test.
        desc.depthFormat = 0;
        desc.flags = randomWrite
            ? desc.flags | kRTFlagEnableRandomWrite
            : desc.flags & ~uint32_t(kRTFlagEnableRandomWrite);
        rt->SetRenderTextureDesc(desc);
        LogCapture log;
        EXPECT_EQ(randomWrite, rt->Create()) << randomWrite;
        EXPECT_EQ(randomWrite ? 0u : 1u, log.Count()) << randomWrite;
        if (!randomWrite)
        {
            EXPECT_TRUE(log.Contains("RenderTexture.Create failed: volume texture not supported."));
        }
    }
}

TEST_F(RenderTextureTest, ShadowMapWithoutDepthBufferGetsSixteenBits)
{
    RTPtr rt = MakeRT(128, 128);
    rt->SetColorFormat(kFormatShadowAuto);
    // Depth format 0 asks for no depth buffer, which a shadow map cannot do without. Creation
    // raises it to 1 and carries on, so Create returns true along with the message.
    rt->SetDepthFormat(0);
    LogCapture log;
    ASSERT_TRUE(rt->Create());
    EXPECT_TRUE(log.Contains(
        "RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. "
        "Changing to a 16 bit depth buffer."));
    EXPECT_EQ(1, rt->GetDepthFormat());
    EXPECT_EQ(0, rt->GetShadowSamplingMode());
    // Depth only: the depth surface carries the texture.
    EXPECT_EQ(rt->GetTextureID(), rt->GetDepthSurface()->textureID);
    EXPECT_EQ(0u, rt->GetColorSurface()->textureID);
    EXPECT_TRUE(rt->GetColorSurface()->flags & kRTSurfaceNoTexture);
    EXPECT_TRUE(rt->GetDepthSurface()->flags & kRTSurfaceShadowMap);
}

TEST_F(RenderTextureTest, EachAutomaticDepthFormatFollowsItsOwnCapability)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    struct Case
    {
        int colorFormat;
        bool depthTextures, shadowSamplers, depthOnly;
    };
    // The shadow format depends on shadow samplers and the depth format on depth textures. The two
    // capabilities are opposite in each row, so reading the wrong one would flip the result.
    const Case cases[] = {{kFormatShadowAuto, true, false, false}, {kFormatShadowAuto, false, true, true},
        {kFormatDepthAuto, true, false, true}, {kFormatDepthAuto, false, true, false}};
    for (const Case& c : cases)
    {
        caps.hasDepthTextures = c.depthTextures;
        caps.hasShadowSamplers = c.shadowSamplers;
        EXPECT_EQ(c.depthOnly, IsDepthOnlyRenderFormat(GraphicsFormat(c.colorFormat))) << c.colorFormat;
    }
}

TEST_F(RenderTextureTest, SampleCountFollowsFormatSupport)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // Taking 8x from entry 92 makes the depth buffer the limit: with depth format 2 a request for
    // 8 samples ends at 4, and with depth format 0 it stays at 8.
    caps.formatUsage[92] &= ~Bit(kUsageMSAA8x);
    struct Case
    {
        int depthFormat;
        bool mips;
        int samples;
        bool resolved;
    };
    // Without a depth buffer the count is not tested; with one the first supported count wins.
    const Case cases[] = {{0, false, 8, true}, {2, false, 4, true}, {2, true, 4, true}, {0, true, 1, false}};
    for (const Case& c : cases)
    {
        RTPtr rt = MakeRT(64, 64);
        rt->SetAntiAliasing(c.samples == 1 ? 1 : 8);
        rt->SetDepthFormat(c.depthFormat);
        rt->SetMipMap(c.mips);
        ASSERT_TRUE(rt->Create());
        EXPECT_EQ(c.samples, rt->GetColorSurface()->samples);
        EXPECT_EQ(c.resolved, rt->GetResolvedSurface() != nullptr);
        // Multisampling drops the mips.
        EXPECT_EQ(c.mips && c.samples == 1, (rt->GetColorSurface()->flags & kRTSurfaceMipmap) != 0);
        if (c.resolved)
        {
            EXPECT_EQ(rt->GetTextureID(), rt->GetResolvedSurface()->textureID);
        }
    }
}

TEST_F(RenderTextureTest, ImplicitResolveOfArraysNeedsTheMultiviewCapability)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // SetUp turns array targets off; this bit allows them, so that the array rows can be created.
    caps.shaderCaps |= 1u << 10;
    struct Case
    {
        int dimension;
        bool renderToTexture, multiview, resolved;
    };
    // A plain 2D target gets no separate resolved surface when the device renders multisampled
    // straight to textures, and the multiview capability does not remove its need for one. The
    // array rows have multiview on and get no resolved surface with either setting of the other
    // capability.
    const Case cases[] = {{kTexDim2D, true, false, false}, {kTexDim2D, false, true, true},
        {kTexDim2DArray, false, true, false}, {kTexDim2DArray, true, true, false}};
    for (const Case& c : cases)
    {
        caps.hasMultisampledRenderToTexture = c.renderToTexture;
        caps.hasMultiviewMultisampled = c.multiview;
        RTPtr rt = MakeRT(64, 64);
        rt->SetDimension(c.dimension);
        rt->SetVolumeDepth(2);
        rt->SetAntiAliasing(4);
        ASSERT_TRUE(rt->Create()) << c.dimension;
        EXPECT_EQ(4, rt->GetColorSurface()->samples) << c.dimension;
        EXPECT_EQ(c.resolved, rt->GetResolvedSurface() != nullptr) << c.dimension << " " << c.renderToTexture;
        // The texture ID is on the surface that gets sampled: the colour surface when there is no
        // resolved one, else the resolved surface, which leaves 0 on the colour surface.
        EXPECT_EQ(c.resolved ? 0u : rt->GetTextureID(), rt->GetColorSurface()->textureID) << c.dimension;
    }
}

TEST_F(RenderTextureTest, ActivationSetsViewportAndClampsTheMipLevel)
{
    RTPtr rt = MakeRT(256, 256);
    rt->SetMipMap(true);
    rt->SetAutoGenerateMips(false);
    struct Case
    {
        int mip;
        int size;
        int level;
    };
    // Level 3 of 256 is 256 >> 3 = 32. Level 12 is past the last one and becomes 8, where the size
    // is 1, and -1 becomes 0. The render state has to receive the clamped level too, not the one
    // asked for.
    for (const Case& c : {Case{3, 32, 3}, Case{12, 1, 8}, Case{-1, 256, 0}})
    {
        ASSERT_TRUE(RenderTexture::SetActive(rt.get(), c.mip, -1, 0, 0));
        EXPECT_EQ(RectInt(0, 0, c.size, c.size), m_Device->GetViewport()) << c.mip;
        EXPECT_EQ(c.level, m_Device->last.mipLevel);
        EXPECT_EQ(c.level, m_Device->GetRenderStateWords().activeMipLevel);
    }
    EXPECT_EQ(rt.get(), RenderTexture::GetActiveFromDevice(0));
    EXPECT_EQ(rt->GetColorSurface(), m_Device->last.colors[0]);
    EXPECT_EQ(rt->GetDepthSurface(), m_Device->last.depthSurface);

    // A null texture selects the back buffer, whose 640x480 from SetUp becomes the viewport, and
    // no render texture counts as active.
    RenderTexture::SetActive(nullptr);
    EXPECT_TRUE(m_Device->last.colors[0]->isBackBuffer);
    EXPECT_EQ(RectInt(0, 0, 640, 480), m_Device->GetViewport());
    EXPECT_EQ(nullptr, RenderTexture::GetActiveFromDevice(0));

    // Only a depth surface bound: its render texture is the active one.
    RenderSurfaceBase* none = nullptr;
    // The tracked fields are written directly to stage a colour slot that holds null beside a
    // bound depth surface.
    m_Device->activeCount = 1;
    m_Device->active[0] = none;
    m_Device->activeDepth = rt->GetDepthSurface();
    EXPECT_EQ(rt.get(), RenderTexture::GetActiveFromDevice(0));
    // Binds the back buffer, so that rt is not the active target when it is destroyed, which would
    // log a warning.
    RenderTexture::SetActive(nullptr);
}

TEST_F(RenderTextureTest, ActivatingSurfacesOfTheWrongKindIsRefusedByTheDevice)
{
    RTPtr rt = MakeRT(64, 64);
    ASSERT_TRUE(rt->Create());
    RenderSurfaceBase* depth = rt->GetDepthSurface();
    ASSERT_NE(nullptr, depth);
    // With the back buffer bound first, the last check shows that the refused call did not change
    // the recorded targets.
    RenderTexture::SetActive(nullptr);
    LogCapture log;
    // The two surfaces are swapped: depth goes in as colour and colour as depth. The message is
    // about the first of these.
    RenderTexture::SetActiveMRT(1, &depth, rt->GetColorSurface(), rt.get(), 0, -1, 0, 0);
    EXPECT_TRUE(log.Contains("SetRenderTargets: Cannot set a depth surface as a color render target"));
    EXPECT_TRUE(m_Device->last.colors[0]->isBackBuffer);
}

TEST_F(RenderTextureTest, ReleasingTheActiveTargetWarnsOnceAndBindsTheBackBuffer)
{
    RTPtr rt = MakeRT(64, 64);
    RenderTexture::SetActive(rt.get());
    LogCapture log;
    rt->Release();
    // Comparing the whole list, and not just looking for the text, is what shows that the warning
    // comes once.
    EXPECT_EQ(std::vector<std::string>{"Releasing render texture that is set to be RenderTexture.active!"},
        log.Messages());
    EXPECT_FALSE(rt->IsCreated());
    EXPECT_TRUE(m_Device->last.colors[0]->isBackBuffer);
    EXPECT_EQ(nullptr, RenderTextureMap::Find(m_Device->last.colors[0]));
}

// Destroying a texture releases it first (with its active-target warning), then the cameras that
// render into it drop it.
TEST_F(RenderTextureTest, DestroyingReleasesBeforeCamerasDropTheTarget)
{
    // release() gives up the smart pointer's ownership, because the test destroys the object
    // itself and it must not be destroyed a second time.
    RenderTexture* rt = MakeRT(64, 64).release();
    RenderTexture::SetActive(rt);
    GameObject& go = CreateGameObject("Target Camera", "Transform", "Camera", nullptr);
    Camera& camera = *go.QueryComponent<Camera>();
    camera.SetTargetTexture(rt->GetInstanceID());
    {
        LogCapture log;
        Object::DestroyObject(rt);
        // The order of the two messages is the point: the texture's own release comes first, and
        // the camera lets go after it.
        EXPECT_EQ((std::vector<std::string>{"Releasing render texture that is set to be RenderTexture.active!",
                      "Releasing render texture that is set as Camera.targetTexture!"}),
            log.Messages());
    }
    EXPECT_EQ(0, camera.GetTargetTextureID());
    DestroyObjectHighLevel(&go);
}

// A target destroyed while its cameras are being drawn is dropped by the stack being drawn; another
// stack's target stays.
TEST_F(RenderTextureTest, DestroyingTheTargetBeingDrawnClearsTheStackReference)
{
    RenderTexture* rt = MakeRT(64, 64).release();
    RTPtr other = MakeRT(64, 64);
    // The stack is a local, so the manager has to get its former state back before the test ends.
    CameraStackState stack;
    RenderManager& manager = GetRenderManager();
    CameraStackState* saved = manager.GetCurrentStackState();
    manager.SetCurrentStackState(&stack);
    stack.SetTargetTexture(other.get());
    // This texture is not the stack's target, so the target must stay. The next one destroyed is
    // the target, and the reference must be cleared.
    Object::DestroyObject(rt);
    EXPECT_EQ(other.get(), stack.GetTargetTexture());
    rt = MakeRT(64, 64).release();
    stack.SetTargetTexture(rt);
    Object::DestroyObject(rt);
    EXPECT_EQ(nullptr, stack.GetTargetTexture());
    manager.SetCurrentStackState(saved);
}

// A render texture that asks for the dynamic-resolution scale follows it only on a device that
// supports it; then its surfaces are made to be rescaled.
TEST_F(RenderTextureTest, DynamicScaleFollowsTheDeviceSupport)
{
    for (bool supported : {false, true})
    {
        SCOPED_TRACE(supported);
        GetGraphicsCaps().supportsDynamicResolution = supported;
        RTPtr rt = MakeRT(64, 32);
        // The request alone is not enough: without device support the texture neither reports
        // scaling nor gets the surface flag, yet Create still succeeds.
        rt->SetUseDynamicScale(true);
        EXPECT_EQ(supported, rt->IsDynamicallyScaled());
        ASSERT_TRUE(rt->Create());
        EXPECT_EQ(supported, (rt->GetColorSurface()->flags & kRTSurfaceDynamicScale) != 0);
        EXPECT_EQ(64, rt->GetScaledWidth()) << "at the scale of 1";
    }
}

TEST_F(RenderTextureTest, MultisampledTargetResolvesOnceWhenReplaced)
{
    RTPtr msaa = MakeRT(64, 64);
    msaa->SetAntiAliasing(4);
    RTPtr other = MakeRT(64, 64);
    for (int flags : {0, int(kRTActivateNoResolve)})
    {
        m_Device->resolves.clear();
        RenderTexture::SetActive(msaa.get());
        RenderTexture::SetActive(msaa.get());  // stays bound: no resolve
        EXPECT_TRUE(m_Device->resolves.empty());
        // Replacing the target is what triggers the resolve. With flags 0 the multisampled colour
        // surface goes into the resolved surface, and kRTActivateNoResolve leaves that step out.
        RenderTexture::SetActive(other.get(), 0, -1, 0, flags);
        if (flags == 0)
        {
            ASSERT_EQ(1u, m_Device->resolves.size());
            EXPECT_EQ(msaa->GetColorSurface(), m_Device->resolves[0].first);
            EXPECT_EQ(msaa->GetResolvedSurface(), m_Device->resolves[0].second);
            EXPECT_EQ("RenderTexture.ResolveAA", m_Device->resolveScopes[0]);
        }
        else
            EXPECT_TRUE(m_Device->resolves.empty());
    }
    RenderTexture::SetActive(nullptr);
}

TEST_F(RenderTextureTest, MemorylessSurfacesIgnoreLoadAndStoreOnce)
{
    RTPtr rt = MakeRT(64, 64);
    RenderTextureDesc desc = rt->GetDesc();
    desc.memoryless = kRTMemorylessColor;
    rt->SetRenderTextureDesc(desc);
    ASSERT_EQ(kRTMemorylessColor, rt->GetDesc().memoryless);
    ASSERT_TRUE(rt->Create());
    ASSERT_TRUE(rt->GetColorSurface()->flags & kRTSurfaceMemoryless);
    for (int i = 0; i < 2; ++i)
    {
        LogCapture log;
        // The actions are set again in both passes, as each activation must turn them into
        // don't-care: a memoryless surface has no stored contents to load or keep.
        rt->GetColorSurface()->loadAction = kRenderBufferLoad;
        rt->GetColorSurface()->storeAction = kRenderBufferStore;
        RenderTexture::SetActive(rt.get());
        EXPECT_EQ(kRenderBufferDontCare, m_Device->last.colorLoadActions[0]);
        EXPECT_EQ(kRenderBufferStoreDontCare, m_Device->last.colorStoreActions[0]);
        // Each text is logged once in the process.
        if (i == 1)
        {
            // The first pass is not checked, as its count depends on whether the text was already
            // logged in this process.
            EXPECT_EQ(0u, log.Count());
        }
    }
    RenderTexture::SetActive(nullptr);
    // The memoryless colour takes memory unless the device keeps single-sample surfaces in tile memory.
    EXPECT_EQ(64 * 64 * (4 + 4), rt->GetRuntimeMemorySize());
    // With the colour in tile memory just the depth is counted: 64 * 64 * 4 = 16384 in place of
    // 32768. The multisample capability alone does not help, as this texture has one sample.
    GetGraphicsCaps().hasMemorylessRenderTargets = true;
    EXPECT_EQ(64 * 64 * 4, rt->GetRuntimeMemorySize());
    GetGraphicsCaps().hasMemorylessMSAARenderTargets = true;
    GetGraphicsCaps().hasMemorylessRenderTargets = false;
    EXPECT_EQ(64 * 64 * (4 + 4), rt->GetRuntimeMemorySize());
}

TEST_F(RenderTextureTest, MipGenerationAndGrabbingChecks)
{
    RTPtr rt = MakeRT(64, 64);
    LogCapture log;
    // The order matters. This first call fails because nothing was rendered yet. The grab below
    // then gives the texture contents, so the second call gets past that check and fails on the
    // missing mip maps.
    rt->GenerateMips();
    EXPECT_TRUE(log.Contains(
        "RenderTexture.GenerateMips failed: render texture is not rendered into yet, or does "
        "not have a color surface."));
    m_Device->GetFrameStats().ResetCounters();
    rt->GrabPixels(-10, 0, 100, 100);
    EXPECT_TRUE(m_Device->Contains("GrabIntoRenderTexture(0,0,64,64)"));
    EXPECT_EQ(1u, m_Device->GetFrameStats().grabs);  // counted in the frame statistics
    // Across, -10 to 90 is cut to 0 to 64, which gives a width of 64. Down, 5 to 25 lies inside
    // the 64 rows, so the height stays 20.
    int x = -10, y = 5, w = 100, h = 20;
    rt->ClampRectToSize(x, y, w, h);
    EXPECT_EQ(0, x);
    EXPECT_EQ(64, w);
    EXPECT_EQ(20, h);
    rt->GenerateMips();
    EXPECT_TRUE(log.Contains(
        "RenderTexture.GenerateMips failed: render texture does not have mip maps (set useMipMap to true)."));
}

// Discarding acts on the texture's own surfaces, and with no texture on the back buffer's.
TEST_F(RenderTextureTest, DiscardingContentsOfATextureOrTheBackBuffer)
{
    RTPtr rt = MakeRT(32, 32);
    rt->DiscardContents(true, true);
    EXPECT_TRUE(m_Device->discarded.empty());  // not created: nothing to discard

    ASSERT_TRUE(rt->Create());
    rt->DiscardContents(true, false);
    EXPECT_EQ(std::vector<RenderSurfaceBase*>{rt->GetColorSurface()}, m_Device->discarded);

    m_Device->discarded.clear();
    RenderTexture::DiscardContents(nullptr, true, true);
    const std::vector<RenderSurfaceBase*> back = {m_Device->GetBackBufferColorSurface().object,
        m_Device->GetBackBufferDepthSurface().object};
    // Guards the comparison below, which two null pointers would also pass.
    ASSERT_NE(nullptr, back[0]);
    EXPECT_EQ(back, m_Device->discarded);
    m_Device->discarded.clear();
    RenderTexture::DiscardContents(nullptr, false, true);
    EXPECT_EQ(std::vector<RenderSurfaceBase*>{back[1]}, m_Device->discarded);
}

// Grabbing pixels and activating a target run inside their profiler markers, which exist from start-up.
TEST_F(RenderTextureTest, GrabbingAndActivatingAreBracketedByTheirMarkers)
{
    // A plain function pointer cannot carry captures, so the callback writes to a static vector.
    // That vector outlives the test, hence the clear before recording.
    static std::vector<std::string> seen;
    const ProfilerMarkerEventCallback note =
        [](const ProfilerMarker* marker, uint16_t type, uint16_t, const void*, void*) {
            seen.push_back(std::string(type == kProfilerMarkerEventBegin ? "begin " : "end ") + marker->GetName());
        };
    // Markers are linked in a static list, so they can be found by name before they are first
    // used. One marker for each of the two names is expected.
    std::vector<ProfilerMarker*> markers;
    for (const char* name : {"RenderTexture.GrabPixels", "RenderTexture.SetActive"})
        for (ProfilerMarker* m = ProfilerMarker::GetStaticListHead(); m != nullptr; m = m->GetNextStatic())
            if (std::string(m->GetName()) == name)
                markers.push_back(m);
    ASSERT_EQ(2u, markers.size());
    // The vector gets its final size here, because the marker lists will hold pointers to its
    // elements.
    std::vector<ProfilerMarkerCallbackNode> nodes(markers.size(), {note, nullptr, nullptr});
    for (size_t i = 0; i < markers.size(); ++i)
    {
        // Each node goes in at the head and remembers the former head, which is put back after the
        // calls. The nodes are local, so none may stay linked when the test returns.
        nodes[i].next = *markers[i]->GetCallbackListHead();
        *markers[i]->GetCallbackListHead() = &nodes[i];
    }
    seen.clear();
    RTPtr rt = MakeRT(16, 16);
    rt->GrabPixels(0, 0, 8, 8);
    const size_t grabs = m_Device->CountOf("GrabIntoRenderTexture");
    RenderTexture::SetActive(rt.get());
    RenderTexture::SetActive(nullptr);
    for (size_t i = 0; i < markers.size(); ++i)
        *markers[i]->GetCallbackListHead() = nodes[i].next;
    EXPECT_EQ(1u, grabs);
    const std::vector<std::string> expected = {"begin RenderTexture.GrabPixels", "end RenderTexture.GrabPixels",
        "begin RenderTexture.SetActive", "end RenderTexture.SetActive", "begin RenderTexture.SetActive",
        "end RenderTexture.SetActive"};
    EXPECT_EQ(expected, seen);
}

// A resolve into a created destination always runs inside its marker, even when the source has no
// color surface to resolve; a destination without one takes no marker.
TEST_F(RenderTextureTest, ResolvingIntoADestinationIsBracketedByItsMarker)
{
    static std::vector<std::string> seen;
    ProfilerMarker* marker = nullptr;
    for (ProfilerMarker* m = ProfilerMarker::GetStaticListHead(); m != nullptr; m = m->GetNextStatic())
        if (std::string(m->GetName()) == "RenderTexture.ResolveAA")
            marker = m;
    ASSERT_NE(nullptr, marker);
    ProfilerMarkerCallbackNode node = {
        [](const ProfilerMarker*, uint16_t type, uint16_t, const void*, void*) {
            seen.push_back(type == kProfilerMarkerEventBegin ? "begin" : "end");
        },
        nullptr, *marker->GetCallbackListHead()};
    *marker->GetCallbackListHead() = &node;
    seen.clear();
    RTPtr source = MakeRT(64, 64);
    RTPtr destination = MakeRT(64, 64);
    source->ResolveAntiAliasedSurface(destination.get());
    // seen is copied after a step because later steps add to it and the checks run at the end.
    const std::vector<std::string> none = seen;
    ASSERT_TRUE(destination->Create());
    source->ResolveAntiAliasedSurface(destination.get());
    const std::vector<std::string> uncreatedSource = seen;
    // The marker opened although the source has no surface, so the device must have recorded no
    // resolve up to here.
    const size_t resolvesWithoutSource = m_Device->resolves.size();
    ASSERT_TRUE(source->Create());
    source->ResolveAntiAliasedSurface(destination.get());
    *marker->GetCallbackListHead() = node.next;
    EXPECT_TRUE(none.empty()) << "a destination without a color surface";
    EXPECT_EQ((std::vector<std::string>{"begin", "end"}), uncreatedSource);
    EXPECT_EQ(0u, resolvesWithoutSource);
    EXPECT_EQ((std::vector<std::string>{"begin", "end", "begin", "end"}), seen);
    ASSERT_EQ(1u, m_Device->resolves.size());
    EXPECT_EQ(source->GetColorSurface(), m_Device->resolves[0].first);
    EXPECT_EQ("RenderTexture.ResolveAA", m_Device->resolveScopes[0]);
}

// ---- the temporary pool

TEST_F(RenderTextureTest, PoolReusesTheLastReleasedTextureOfADescriptor)
{
    RenderBufferManager& pool = GetRenderBufferManager();
    RenderTexture* a = pool.GetTempBuffer(256, 256, 0, 8, 0);
    RenderTexture* b = pool.GetTempBuffer(256, 256, 0, 8, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a, b);
    EXPECT_STREQ("TempBuffer 1 256x256", a->GetName());
    EXPECT_STREQ("TempBuffer 2 256x256", b->GetName());
    EXPECT_TRUE(a->IsCreated());
    EXPECT_EQ(0x7Du, a->GetHideFlags());
    // Last in, first out: a is released and then b, so b comes back first and a after it.
    pool.ReleaseTempBuffer(a);
    pool.ReleaseTempBuffer(b);
    EXPECT_EQ(b, pool.GetTempBuffer(256, 256, 0, 8, 0));
    EXPECT_EQ(a, pool.GetTempBuffer(256, 256, 0, 8, 0));
    // Another descriptor is another texture.
    RenderTexture* c = pool.GetTempBuffer(256, 256, 2, 8, 0);
    EXPECT_NE(a, c);
    EXPECT_NE(b, c);
    // Five requests so far made three textures, as reuse does not count as creation.
    EXPECT_EQ(3, pool.GetCreatedCount());
    EXPECT_EQ(nullptr, pool.GetTempBuffer(0, 64, 0, 8, 0));  // relative size, no camera
    // A cube needs equal sides, and a sixth argument of 0, as in the next call, is refused as
    // well.
    EXPECT_EQ(nullptr, pool.GetTempBuffer(64, 32, 0, 8, kTempBufferCube));
    EXPECT_EQ(nullptr, pool.GetTempBuffer(64, 64, 0, 8, 0, 0));
}

TEST_F(RenderTextureTest, PoolCollectsAfterFifteenFrames)
{
    RenderBufferManager& pool = GetRenderBufferManager();
    RenderTexture* rt = pool.GetTempBuffer(64, 64, 0, 8, 0);
    // The ID is kept because rt must not be touched once the pool may have destroyed it.
    const int32_t id = rt->GetInstanceID();
    pool.ReleaseTempBuffer(rt);
    // After fifteen calls the texture is still there and the sixteenth destroys it, so the age has
    // to exceed 15 and not just reach it.
    for (int frame = 0; frame < 15; ++frame)
        pool.GarbageCollect(15);
    EXPECT_NE(nullptr, Object::FindInstanceIDInMemory(id, false));
    pool.GarbageCollect(15);
    EXPECT_EQ(nullptr, Object::FindInstanceIDInMemory(id, false));
    EXPECT_EQ(0u, pool.GetFreeCount());

    // In use, nothing is collected; GarbageCollect(0) takes every earlier release.
    RenderTexture* kept = pool.GetTempBuffer(64, 64, 0, 8, 0);
    RenderTexture* freed = pool.GetTempBuffer(64, 64, 0, 8, 0);
    pool.ReleaseTempBuffer(freed);
    pool.GarbageCollect(0);
    EXPECT_EQ(0u, pool.GetFreeCount());
    EXPECT_EQ(1u, pool.GetInUseCount());
    EXPECT_TRUE(kept->IsCreated());
}

// A second release of a temporary that is not its list's head must not link it in twice.
TEST_F(RenderTextureTest, ReleasingATemporaryTwiceKeepsItFreeOnce)
{
    RenderBufferManager& pool = GetRenderBufferManager();
    RenderTexture* a = pool.GetTempBuffer(32, 32, 0, 8, 0);
    RenderTexture* b = pool.GetTempBuffer(32, 32, 0, 8, 0);
    // The second release of a finds it at the head of its list, and the one after b finds it
    // behind b. Linking it in again could hand the same texture to two users.
    pool.ReleaseTempBuffer(a);
    pool.ReleaseTempBuffer(a);
    pool.ReleaseTempBuffer(b);
    pool.ReleaseTempBuffer(a);
    EXPECT_EQ(2u, pool.GetFreeCount());
    EXPECT_EQ(0u, pool.GetInUseCount());
    RenderTexture* first = pool.GetTempBuffer(32, 32, 0, 8, 0);
    RenderTexture* second = pool.GetTempBuffer(32, 32, 0, 8, 0);
    EXPECT_EQ(b, first);
    EXPECT_EQ(a, second);
    EXPECT_EQ(0u, pool.GetFreeCount());
    EXPECT_EQ(2, pool.GetCreatedCount());
}

TEST_F(RenderTextureTest, PoolRefusesForeignTexturesAndSurvivesDestroyedTemporaries)
{
    RenderBufferManager& pool = GetRenderBufferManager();
    RTPtr own = MakeRT(16, 16);
    LogCapture log;
    pool.ReleaseTempBuffer(own.get());
    EXPECT_TRUE(log.Contains("Attempting to release a non-temporary RenderTexture as a temporary texture."));

    // A temporary destroyed by other means leaves the pool consistent.
    RenderTexture* freed = pool.GetTempBuffer(16, 16, 0, 8, 0);
    RenderTexture* held = pool.GetTempBuffer(16, 16, 0, 8, 0);
    pool.ReleaseTempBuffer(freed);
    // One texture is destroyed while free and the other while handed out. Both counts must fall to
    // 0, and the collection afterwards must not meet a stale pointer.
    Object::DestroyObject(freed);
    Object::DestroyObject(held);
    EXPECT_EQ(0u, pool.GetFreeCount());
    EXPECT_EQ(0u, pool.GetInUseCount());
    pool.GarbageCollect(0);

    // Created from script: not created at once; reused, its contents are discarded.
    RenderTexture* script = pool.GetTempBuffer(16, 16, 0, 8, kTempBufferCreatedFromScript);
    EXPECT_FALSE(script->IsCreated());
    // With this flag the pool leaves creation to the caller, so the surfaces are made by hand; an
    // uncreated texture has nothing to discard on reuse.
    script->Create();
    pool.ReleaseTempBuffer(script);
    // Empties the record, so that the two discards counted come from the reuse.
    m_Device->ClearCalls();
    EXPECT_EQ(script, pool.GetTempBuffer(16, 16, 0, 8, kTempBufferCreatedFromScript));
    EXPECT_EQ(2u, m_Device->CountOf("DiscardContents"));
}

TEST_F(RenderTextureTest, BufferPoolReusesByKey)
{
    RenderBufferManager& pool = GetRenderBufferManager();
    GfxBuffer* a = pool.GetTempGfxBuffer(256, 1, 16);
    ASSERT_NE(nullptr, a);
    pool.ReleaseTempGfxBuffer(a);
    EXPECT_EQ(a, pool.GetTempGfxBuffer(256, 1, 16));
    GfxBuffer* b = pool.GetTempGfxBuffer(256, 2, 16);
    EXPECT_NE(a, b);
    pool.ReleaseTempGfxBuffer(a);
    pool.ReleaseTempGfxBuffer(b);
    m_Device->ClearCalls();
    // Seventeen calls go past the age limit of 15, and both released buffers are then deleted
    // through the device.
    for (int i = 0; i < 17; ++i)
        pool.GarbageCollect(15);
    EXPECT_EQ(2u, m_Device->CountOf("DeleteBuffer"));
}

namespace
{
    // Adds up the number of live allocations, not their bytes, over the registered allocators and
    // passes over empty slots. The figure covers the whole process, so an allocation made
    // elsewhere between two readings shows up in it.
    int64_t LiveAllocations()
    {
        MemoryManager& memory = GetMemoryManager();
        int64_t count = 0;
        for (int i = 0; i < memory.GetAllocatorCount(); ++i)
            if (BaseAllocator* allocator = memory.GetAllocatorAtIndex(i))
                count += allocator->GetAllocationCount();
        return count;
    }
}

// Entries and free lists of a warm pool are kept: handing temporaries back allocates nothing.
TEST_F(RenderTextureTest, ReleasingIntoAWarmPoolAllocatesNothing)
{
    RenderBufferManager& pool = GetRenderBufferManager();
    EXPECT_STREQ("RenderBufferManager::Textures::TextureEntry", pool.GetTextureEntryPool().GetName());
    EXPECT_STREQ("RenderBufferManager::Buffers::BufferEntry", pool.GetBufferEntryPool().GetName());
    RenderTexture* textures[2] = {};
    GfxBuffer* buffers[2] = {};
    for (int cycle = 0; cycle < 3; ++cycle)
    {
        textures[0] = pool.GetTempBuffer(64, 64, 0, 8, 0);
        textures[1] = pool.GetTempBuffer(32, 32, 0, 8, 0);
        buffers[0] = pool.GetTempGfxBuffer(256, 1, 16);
        buffers[1] = pool.GetTempGfxBuffer(512, 1, 16);
        // Read after the hand-out and before the return, so that the two readings enclose nothing
        // but the four releases. The first cycle is exempt because the pool may still be making
        // its entries and lists then.
        const int64_t handedOut = LiveAllocations();
        for (RenderTexture* rt : textures)
            pool.ReleaseTempBuffer(rt);
        for (GfxBuffer* buffer : buffers)
            pool.ReleaseTempGfxBuffer(buffer);
        if (cycle > 0)
        {
            EXPECT_EQ(handedOut, LiveAllocations()) << cycle;
        }
        // Three cycles make three collections, well short of the limit of 15, so nothing is
        // dropped and later cycles reuse the same two textures.
        pool.GarbageCollect(15);
    }
    EXPECT_EQ(2, pool.GetCreatedCount());
}

TEST_F(RenderTextureTest, ATopLeftOriginDeviceRendersIntoTexturesInverted)
{
    for (const bool bottomLeft : {true, false})
    {
        GetGraphicsCaps().hasBottomLeftTextureOrigin = bottomLeft;
        RTPtr rt = MakeRT(64, 32);
        // Activation turns the answer of IsUpright round: with a top-left origin it is true for
        // the new texture and false once the texture has been the target.
        EXPECT_EQ(!bottomLeft, rt->IsUpright()) << bottomLeft;
        EXPECT_EQ(!bottomLeft, rt->IsVerticallyFlipped()) << bottomLeft;
        ASSERT_TRUE(RenderTexture::SetActive(rt.get()));
        EXPECT_EQ(!bottomLeft, m_Device->GetInvertProjectionMatrix()) << bottomLeft;
        // The height of 32 gives a step of 0.03125, which a float holds exactly, so plain equality
        // works. The sign is negative for a top-left origin.
        EXPECT_EQ(bottomLeft ? 1.0f / 32.0f : -1.0f / 32.0f, rt->GetTexelSize().y) << bottomLeft;
        EXPECT_EQ(bottomLeft, rt->IsUpright()) << bottomLeft;  // what was drawn is stored inverted
        RenderTexture::SetActive(nullptr);
        // The back buffer is not drawn inverted with either origin, so the setting must be dropped
        // on leaving the texture.
        EXPECT_FALSE(m_Device->GetInvertProjectionMatrix()) << bottomLeft;
    }
}
