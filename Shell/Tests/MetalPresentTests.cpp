// The Metal display surface's present on the stand-in: the main display's drawable goes with the frame's
// command buffer after one frame of the engine's target rate; another display's goes on a buffer of its
// own queue, committed at the frame's end after the frame's; a frame that took no drawable presents
// nothing, and each frame asks the display for a drawable again.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/Metal/Metal.h"
#include "Platform/Metal/MetalShellHooks.h"
#include "Platform/UIKit/Output.h"
#include "Platform/UIKit/View.h"
#include "PlatformDependent/iPhonePlayer/DeviceSettings.h"
#include "PlatformDependent/iPhonePlayer/LibEntryPoint.h"
#include "PlatformDependent/iPhonePlayer/RenderSurfaceBridge.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/metal/MetalFrameTiming.h"
#include "Runtime/GfxDevice/metal/MetalPluginInterface.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Settings/AutoMemorylessFramebufferDepth.h"
#include "Shell/DisplayManager.h"
#include "Shell/DisplaySurface.h"
#include "Shell/MetalSurface.h"
#include "Shell/ShellStandIns.h"
#include "Testing/InstalledGlobals.h"

namespace
{
    mtl::Ref<mtl::Device> s_Device;
    mtl::Ref<mtl::CommandQueue> s_Queue;
    LudexDisplaySurfaceMTL* s_Surface = nullptr;

    class MetalPresentTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            m_SavedCaps = GetGraphicsCaps();
            m_SavedFrameRate = GetTargetFrameRate();
            mtl::SetManualCompletion(true);
            mtl::ClearCommandLog();
            s_Device = mtl::Make<mtl::Device>("Stand-in test GPU");
            s_Queue = s_Device->newCommandQueue();
            MetalShellHooks hooks;
            hooks.getDevice = [] { return s_Device; };
            hooks.getCommandQueue = [] { return s_Queue; };
            hooks.acquireDrawableTexture = [](void* surface) {
                LudexDisplaySurfaceMTL* display = static_cast<LudexDisplaySurfaceMTL*>(surface);
                AcquireDrawableMTL(display);
                return display->drawable
                    ? static_cast<mtl::Drawable*>(display->drawable)->texture()
                    : mtl::Ref<mtl::Texture>();
            };
            SetMetalShellHooks(hooks);
            m_Device = CreateGfxDeviceMetal();
            m_Layer = mtl::Make<mtl::MetalLayer>();
            m_Layer->setDevice(s_Device);
            m_Layer->setDrawableSize(64, 64);
            m_Surface = LudexDisplaySurfaceMTL{};
            m_Surface.api = apiMetal;
            m_Surface.layer = m_Layer.get();
            m_SecondQueue = s_Device->newCommandQueue();
            m_Surface.drawableCommandQueue = m_SecondQueue.get();
            s_Surface = &m_Surface;
        }
        void TearDown() override
        {
            if (m_Record != nullptr)
                m_Device->DeallocRenderSurface(m_Record);
            if (m_Surface.presentCommandBuffer != nullptr)
                static_cast<mtl::Object*>(m_Surface.presentCommandBuffer)->release();
            if (m_Surface.drawable != nullptr)
                static_cast<mtl::Object*>(m_Surface.drawable)->release();
            if (m_Surface.systemColorTexture != nullptr)
                static_cast<mtl::Object*>(m_Surface.systemColorTexture)->release();
            LUDEX_DELETE(m_Device, kMemGfxDevice);
            mtl::CompleteCommandBuffers(size_t(-1));
            mtl::SetManualCompletion(false);
            SetMetalShellHooks(MetalShellHooks());
            m_Layer = nullptr;
            m_SecondQueue = nullptr;
            s_Surface = nullptr;
            s_Queue = nullptr;
            s_Device = nullptr;
            mtl::ClearCommandLog();
            SetTargetFrameRate(m_SavedFrameRate);
            GetGraphicsCaps() = m_SavedCaps;
        }

        // The device renders for the shell, into a surface of the screen's and the rendering size;
        // returns the device installed before.
        GfxDevice* UseDeviceForSizes(uint32_t systemSize, uint32_t targetSize)
        {
            GfxDevice* previous = InstalledRealGfxDevice();
            SetRealGfxDevice(m_Device);
            m_Surface.systemWidth = m_Surface.systemHeight = systemSize;
            m_Surface.targetWidth = m_Surface.targetHeight = targetSize;
            m_Surface.colorFormat = uint32_t(m_Layer->pixelFormat());
            return previous;
        }
        // The frame took its drawable, as the device's first pass into the back buffer does.
        void TakeDrawable()
        {
            // The surface keeps its own reference; take it before the layer's goes.
            const auto drawable = m_Layer->nextDrawable();
            m_Surface.drawable = drawable.get();
            static_cast<mtl::Object*>(m_Surface.drawable)->retain();
        }
        // What the frame's command buffer recorded, once the device committed it.
        std::vector<std::string> CommitFrame()
        {
            static_cast<GfxDeviceMetal*>(m_Device)->GetContext().Commit(0);
            std::vector<std::string> lines;
            for (const mtl::LogEntry& entry : mtl::GetCommandLog())
                if (entry.text.compare(0, 7, "commit ") != 0)
                    lines.push_back(entry.text);
            mtl::ClearCommandLog();
            return lines;
        }

        GraphicsCaps m_SavedCaps;
        int32_t m_SavedFrameRate = -1;
        GfxDevice* m_Device = nullptr;
        mtl::Ref<mtl::MetalLayer> m_Layer;
        mtl::Ref<mtl::CommandQueue> m_SecondQueue;
        LudexDisplaySurfaceMTL m_Surface;
        RenderSurfaceBase* m_Record = nullptr;
    };
}

TEST_F(MetalPresentTest, TheFramesDrawableWaitsOneFrameOfTheTargetRateAndNoDrawableMeansNoPresent)
{
    SetTargetFrameRate(20);
    TakeDrawable();
    PresentMTL(&m_Surface);
    EXPECT_EQ(nullptr, m_Surface.drawable) << "the drawable is given up once presented";
    EXPECT_EQ(std::vector<std::string>{"presentDrawable:afterMinimumDuration: 0.0500"}, CommitFrame());

    // Unset, the engine's rate is 30 frames a second.
    SetTargetFrameRate(-1);
    TakeDrawable();
    PresentMTL(&m_Surface);
    EXPECT_EQ(std::vector<std::string>{"presentDrawable:afterMinimumDuration: 0.0333"}, CommitFrame());

    PresentMTL(&m_Surface);
    EXPECT_TRUE(CommitFrame().empty()) << "a frame that never took a drawable shows nothing";
}

// Another display: the engine's colour record takes the display's drawable at its first use in a frame,
// the display presents it on its own queue's buffer, and the frame's end commits that buffer once the
// frame's own is committed. The next frame's start links the record to the display again.
// A frame takes one drawable however often it asks; its texture stays the frame's until the frame ends.
TEST_F(MetalPresentTest, AFrameTakesOneDrawableAndKeepsItsTextureUntilItEnds)
{
    void* texture = AcquireDrawableMTL(&m_Surface);
    ASSERT_NE(nullptr, texture);
    void* drawable = m_Surface.drawable;
    ASSERT_NE(nullptr, drawable);
    EXPECT_EQ(static_cast<mtl::Drawable*>(drawable)->texture().get(), texture);
    EXPECT_EQ(texture, m_Surface.systemColorTexture);
    EXPECT_EQ(texture, AcquireDrawableMTL(&m_Surface));
    EXPECT_EQ(drawable, m_Surface.drawable);
    EndFrameRenderingMTL(&m_Surface);
    EXPECT_EQ(nullptr, m_Surface.systemColorTexture);
    EXPECT_EQ(nullptr, m_Surface.drawable);
}

TEST_F(MetalPresentTest, AnotherDisplayPresentsOnItsOwnBufferEveryFrame)
{
    m_Record = m_Device->AllocRenderSurface(true);
    RenderSurfaceMetalColor& record = *AsMetalColor(m_Record);
    record.displaySurface = &m_Surface;
    m_Surface.engineColorBuffer = m_Record;
    for (int frame = 0; frame < 2; ++frame)
    {
        SCOPED_TRACE(frame);
        StartFrameRenderingMTL(&m_Surface);
        TakePendingDrawable(record);
        ASSERT_NE(nullptr, m_Surface.drawable) << "the first use takes the display's drawable";
        PresentNonMainDisplayMTL(&m_Surface);
        EXPECT_TRUE(CommitFrame().empty()) << "nothing goes with the frame's own buffer";
        EndFrameRenderingMTL(&m_Surface);
        EXPECT_EQ(nullptr, m_Surface.presentCommandBuffer);
        EXPECT_EQ(nullptr, m_Surface.drawable);
        EXPECT_EQ(std::vector<std::string>{"presentDrawable"}, CommitFrame());
    }

    // A frame whose own buffer is still open when the display's is committed is a programming error.
    std::string systemLog;
    plat::SetOutputHook(
        [](plat::OutputStream stream, const char* text, void* log) {
            if (stream == plat::kSystemLog)
                *static_cast<std::string*>(log) += text;
            return true;
        },
        &systemLog);
    StartFrameRenderingMTL(&m_Surface);
    TakePendingDrawable(record);
    PresentNonMainDisplayMTL(&m_Surface);
    GetCurrentMetalCommandBuffer();
    EndFrameRenderingMTL(&m_Surface);
    plat::SetOutputHook(nullptr, nullptr);
    EXPECT_NE(std::string::npos, systemLog.find("LudexCurrentMTLCommandBuffer() == nil")) << systemLog;
}

// A rendering size below the screen's: the engine renders into its own textures at that size, and the
// present draws them into the frame's drawable, which it takes itself, before showing it. Back at the
// screen's size the engine renders into the drawable again.
TEST_F(MetalPresentTest, ASmallerRenderingSizeIsDrawnIntoTheDrawableAtThePresent)
{
    GfxDevice* previousReal = UseDeviceForSizes(64, 32);
    WrapSurfaceBuffersMTL(&m_Surface);
    ASSERT_NE(nullptr, m_Surface.engineColorBuffer);
    ASSERT_NE(nullptr, m_Surface.systemColorBuffer);
    EXPECT_EQ(32, m_Surface.engineColorBuffer->width);
    EXPECT_EQ(32, m_Surface.engineDepthBuffer->width);
    EXPECT_EQ(64, m_Surface.systemColorBuffer->width);
    const RenderSurfaceMetalColor& engine = *AsMetalColor(m_Surface.engineColorBuffer);
    EXPECT_TRUE(engine.texture) << "the engine's colour has a texture of its own";
    EXPECT_EQ(nullptr, engine.displaySurface);
    EXPECT_EQ(&m_Surface, AsMetalColor(m_Surface.systemColorBuffer)->displaySurface);

    StartFrameRenderingMTL(&m_Surface);
    PreparePresentMTL(&m_Surface);
    ASSERT_NE(nullptr, m_Surface.drawable) << "the copy takes the frame's drawable";
    EXPECT_EQ(64u, static_cast<mtl::Drawable*>(m_Surface.drawable)->texture()->width());
    PresentMTL(&m_Surface);
    const std::vector<std::string> lines = CommitFrame();
    ASSERT_LE(3u, lines.size());
    EXPECT_EQ("setRenderPipelineState: Final Blit", lines[1]) << "the copy into the drawable comes first";
    EXPECT_EQ(0u, lines.back().find("presentDrawable:afterMinimumDuration:")) << lines.back();

    m_Surface.targetWidth = m_Surface.targetHeight = 64;
    WrapSurfaceBuffersMTL(&m_Surface);
    EXPECT_EQ(nullptr, m_Surface.systemColorBuffer);
    EXPECT_EQ(nullptr, m_Surface.systemDepthBuffer);
    ASSERT_NE(nullptr, m_Surface.engineColorBuffer);
    EXPECT_EQ(64, m_Surface.engineColorBuffer->width);
    EXPECT_EQ(&m_Surface, AsMetalColor(m_Surface.engineColorBuffer)->displaySurface);
    ReleaseEngineSurfacesMTL(&m_Surface);
    SetRealGfxDevice(previousReal);
}

// The system buffers set the layer up for the engine's frames: presented outside transactions and drawn
// asynchronously, on the surface's device in its colour format and framebuffer-only setting, and not
// opaque (behind it transparent white) when the framebuffer's alpha is kept.
TEST_F(MetalPresentTest, TheSystemBuffersSetTheLayerUpAndAKeptAlphaMakesItTransparent)
{
    RenderSurfaceSettings& settings = GetRenderSurfaceSettings();
    const RenderSurfaceSettings saved = settings;
    m_Surface.device = s_Device.get();
    m_Surface.systemWidth = 48;
    m_Surface.systemHeight = 32;
    for (const bool keepAlpha : {false, true})
    {
        SCOPED_TRACE(keepAlpha ? "alpha kept" : "alpha not kept");
        settings.preserveFramebufferAlpha = keepAlpha;
        m_Surface.framebufferOnly = keepAlpha ? 0 : 1;
        m_Surface.srgb = keepAlpha ? 1 : 0;
        m_Layer->setPresentsWithTransaction(true);
        m_Layer->setDevice(mtl::Ref<mtl::Device>());
        BuildSystemBuffersMTL(&m_Surface);
        EXPECT_FALSE(m_Layer->presentsWithTransaction());
        EXPECT_TRUE(m_Layer->drawsAsynchronously());
        EXPECT_EQ(s_Device.get(), m_Layer->device().get());
        EXPECT_EQ(keepAlpha ? 81u : 80u, m_Layer->pixelFormat());
        EXPECT_EQ(!keepAlpha, m_Layer->framebufferOnly());
        EXPECT_EQ(48u, m_Layer->drawableWidth());
        EXPECT_EQ(32u, m_Layer->drawableHeight());
        EXPECT_EQ(!keepAlpha, m_Layer->isOpaque());
        if (keepAlpha)
        {
            const float* background = m_Layer->backgroundColor();
            EXPECT_EQ((std::vector<float>{1, 1, 1, 0}), std::vector<float>(background, background + 4));
        }
    }
    settings = saved;
}

// The surface's own depth and stencil texture backs the engine's depth buffer: memoryless when the
// surface allows it, with the colour's samples (4 on a device that does not render the count asked for),
// and none without depth and stencil.
TEST_F(MetalPresentTest, TheEngineDepthIsTheSurfacesOwnTextureMemorylessWhenAllowedAndMultisampledLikeTheColour)
{
    GfxDevice* previousReal = InstalledRealGfxDevice();
    SetRealGfxDevice(m_Device);
    GetGraphicsCaps().hasMemorylessRenderTargets = true;
    s_Device->SetSampleCounts({1, 2, 4});
    m_Surface.device = s_Device.get();
    m_Surface.systemWidth = m_Surface.systemHeight = 64;
    m_Surface.colorFormat = uint32_t(m_Layer->pixelFormat());
    struct Case
    {
        uint32_t targetSize;
        int32_t samples, memoryless;
        uint64_t wantSamples, wantStorage;
    };
    const Case cases[] = {{64, 0, 0, 1, mtl::kStorageModeShared}, {64, 8, 1, 4, mtl::kStorageModeMemoryless},
        {32, 2, 1, 2, mtl::kStorageModeMemoryless}, {32, 0, 0, 1, mtl::kStorageModeShared}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "size " << c.targetSize << ", samples " << c.samples);
        m_Surface.targetWidth = m_Surface.targetHeight = c.targetSize;
        m_Surface.msaaSampleCount = c.samples;
        m_Surface.memorylessDepth = c.memoryless;
        BuildDepthBufferMTL(&m_Surface);
        WrapSurfaceBuffersMTL(&m_Surface);
        ASSERT_NE(nullptr, m_Surface.depthTexture);
        const mtl::Texture& texture = *static_cast<mtl::Texture*>(m_Surface.depthTexture);
        EXPECT_EQ(m_Surface.depthTexture, m_Surface.stencilTexture);
        EXPECT_EQ(260u, texture.pixelFormat());
        EXPECT_EQ(uint64_t(c.targetSize), texture.width());
        EXPECT_EQ(c.wantSamples, texture.sampleCount());
        EXPECT_EQ(c.wantSamples > 1 ? mtl::kTextureType2DMultisample : mtl::kTextureType2D, texture.textureType());
        EXPECT_EQ(c.wantStorage == mtl::kStorageModeMemoryless, texture.storageMode() == mtl::kStorageModeMemoryless);
        ASSERT_NE(nullptr, m_Surface.engineDepthBuffer);
        const RenderSurfaceMetalDepth& depth = *AsMetalDepth(m_Surface.engineDepthBuffer);
        EXPECT_EQ(&texture, depth.texture.get());
        EXPECT_EQ(&texture, depth.stencilTexture.get());
        EXPECT_EQ(int(c.targetSize), depth.width);
        EXPECT_EQ(c.wantSamples, uint64_t(depth.samples));
        EXPECT_EQ(c.memoryless != 0, (depth.flags & kSurfaceCreateNeverKeep) != 0);
        EXPECT_EQ(uint64_t(AsMetalColor(m_Surface.engineColorBuffer)->samples), uint64_t(depth.samples));
    }

    m_Surface.noDepthStencil = 1;
    BuildDepthBufferMTL(&m_Surface);
    WrapSurfaceBuffersMTL(&m_Surface);
    EXPECT_EQ(nullptr, m_Surface.depthTexture);
    EXPECT_EQ(nullptr, m_Surface.stencilTexture);
    ASSERT_NE(nullptr, m_Surface.engineDepthBuffer);
    EXPECT_FALSE(AsMetalDepth(m_Surface.engineDepthBuffer)->texture) << "the engine's depth has no storage";
    ReleaseEngineSurfacesMTL(&m_Surface);
    ReleaseDepthBufferMTL(&m_Surface);
    SetRealGfxDevice(previousReal);
}

// A readable target at the screen's size: the texture cache cannot be made (the failure is printed), so
// the engine renders into a texture of its own that the present copies into the drawable; turned off
// again, the engine renders into the drawable and no cache reference is left.
TEST_F(MetalPresentTest, AReadableTargetWithoutATextureCacheIsATextureOfItsOwnCopiedAtThePresent)
{
    GfxDevice* previousReal = UseDeviceForSizes(64, 64);
    m_Surface.useCVCache = 1;
    std::string output;
    plat::SetOutputHook(
        [](plat::OutputStream, const char* text, void* log) {
            *static_cast<std::string*>(log) += text;
            return true;
        },
        &output);
    BuildTargetBuffersMTL(&m_Surface);
    plat::SetOutputHook(nullptr, nullptr);
    EXPECT_NE(std::string::npos, output.find("Error at CVOpenGLESTextureCacheCreate: -6680")) << output;
    EXPECT_EQ(nullptr, m_Surface.cvCache);
    WrapSurfaceBuffersMTL(&m_Surface);
    ASSERT_NE(nullptr, m_Surface.engineColorBuffer);
    ASSERT_NE(nullptr, m_Surface.systemColorBuffer);
    EXPECT_TRUE(AsMetalColor(m_Surface.engineColorBuffer)->texture) << "the engine's colour has a texture of its own";
    EXPECT_EQ(nullptr, AsMetalColor(m_Surface.engineColorBuffer)->displaySurface);
    StartFrameRenderingMTL(&m_Surface);
    PreparePresentMTL(&m_Surface);
    ASSERT_NE(nullptr, m_Surface.drawable) << "the copy takes the frame's drawable";
    PresentMTL(&m_Surface);
    const std::vector<std::string> lines = CommitFrame();
    ASSERT_LE(2u, lines.size());
    EXPECT_EQ("setRenderPipelineState: Final Blit", lines[1]);

    m_Surface.useCVCache = 0;
    BuildTargetBuffersMTL(&m_Surface);
    WrapSurfaceBuffersMTL(&m_Surface);
    EXPECT_EQ(nullptr, m_Surface.systemColorBuffer);
    EXPECT_EQ(&m_Surface, AsMetalColor(m_Surface.engineColorBuffer)->displaySurface);
    EXPECT_EQ(nullptr, m_Surface.cvCache);
    EXPECT_EQ(nullptr, m_Surface.cvCacheTexture);
    EXPECT_EQ(nullptr, m_Surface.cvPixelBuffer);
    ReleaseEngineSurfacesMTL(&m_Surface);
    SetRealGfxDevice(previousReal);
}

// With a Metal device the surface answers follow its capabilities: memoryless depth when the mode asks
// for it (always, or while the automatic flag allows it), wide colour on a P3 screen with extended range.
TEST_F(MetalPresentTest, MemorylessDepthAndWideColourFollowTheMetalDevicesCapabilities)
{
    RenderSurfaceSettings& settings = GetRenderSurfaceSettings();
    const RenderSurfaceSettings saved = settings;
    settings.metalMemorylessDepth = 1;
    settings.wideColorScreen = true;
    EXPECT_EQ(0, LudexGetMetalMemorylessDepth()) << "no Metal device";
    EXPECT_EQ(0, LudexIsWideColorSupported());

    GfxDevice* previousReal = InstalledRealGfxDevice();
    SetRealGfxDevice(m_Device);
    GraphicsCapsMetal& metal = GetCapsMetal(GetGraphicsCaps());
    GetGraphicsCaps().hasMemorylessRenderTargets = true;
    metal.supportsExtendedRangeFormats = true;
    EXPECT_EQ(1, LudexGetMetalMemorylessDepth());
    EXPECT_EQ(1, LudexIsWideColorSupported());
    EXPECT_TRUE(IsColorGamutSupported(3));
    settings.metalMemorylessDepth = 2;
    AutoMemorylessFramebufferDepth* flag = GetAutoMemorylessFramebufferDepth();
    ASSERT_NE(nullptr, flag);
    const bool wasAllowed = flag->IsAllowed();
    flag->Set(true);
    EXPECT_EQ(1, LudexGetMetalMemorylessDepth());
    flag->Set(false);
    EXPECT_EQ(0, LudexGetMetalMemorylessDepth()) << "automatic, while the flag does not allow it";
    flag->Set(wasAllowed);
    settings.metalMemorylessDepth = 0;
    EXPECT_EQ(0, LudexGetMetalMemorylessDepth());

    settings.metalMemorylessDepth = 1;
    GetGraphicsCaps().hasMemorylessRenderTargets = false;
    metal.supportsExtendedRangeFormats = false;
    EXPECT_EQ(0, LudexGetMetalMemorylessDepth()) << "the device has no memoryless targets";
    EXPECT_EQ(0, LudexIsWideColorSupported());
    EXPECT_FALSE(IsColorGamutSupported(3));
    SetRealGfxDevice(previousReal);
    settings = saved;
}

// The shell's Metal device reports a quarter of the physical memory, rounded up to a power of two,
// as video memory, and a wide-colour display when the main screen's gamut is P3.
TEST(MetalShellDeviceTest, TheCapsTakeTheVideoMemoryEstimateAndTheScreensGamut)
{
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    const plat::Screen savedScreen = plat::MainScreen();
    uint64_t rounded = 1;
    while (rounded < uint64_t(LudexGetPhysicalMemoryMB()))
        rounded *= 2;
    for (const bool p3 : {false, true})
    {
        plat::Screen screen = savedScreen;
        screen.displayGamutP3 = p3;
        plat::SetMainScreen(screen);
        ASSERT_TRUE(ProbeMetalStandIn());
        GfxDevice* device = CreateGfxDeviceMetal();
        ASSERT_NE(nullptr, device);
        EXPECT_EQ(float(rounded) / 4.0f, GetGraphicsCaps().videoMemoryMB);
        EXPECT_EQ(p3, GetCapsMetal(GetGraphicsCaps()).hasWideColorDisplay);
        LUDEX_DELETE(device, kMemGfxDevice);
        ResetMetalStandIn();
    }
    plat::SetMainScreen(savedScreen);
    GetGraphicsCaps() = savedCaps;
}

// Making the Metal device gives the heap descriptor class of an older system setters that do nothing for
// the properties it lacks; a class that has them keeps its own.
TEST(MetalShellDeviceTest, MakingTheDeviceBackfillsTheHeapDescriptorSettersItsClassLacks)
{
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    const mtl::Class* heap = mtl::classNamed("MTLHeapDescriptor");
    ASSERT_NE(nullptr, heap);
    struct Case
    {
        bool hasStorageMode, hasSize;
    };
    for (const Case c : {Case{true, true}, Case{false, true}, Case{true, false}, Case{false, false}})
    {
        SCOPED_TRACE(testing::Message() << "storageMode " << c.hasStorageMode << ", size " << c.hasSize);
        mtl::SetClassProperty("MTLHeapDescriptor", "storageMode", c.hasStorageMode);
        mtl::SetClassProperty("MTLHeapDescriptor", "size", c.hasSize);
        ASSERT_TRUE(ProbeMetalStandIn());
        GfxDevice* device = CreateGfxDeviceMetal();
        ASSERT_NE(nullptr, device);
        for (const auto& [selector, declared] :
            {std::pair<const char*, bool>{"setStorageMode:", c.hasStorageMode}, {"setSize:", c.hasSize}})
        {
            const char* types = mtl::classAddedMethodTypes(heap, selector);
            EXPECT_EQ(declared ? "none" : "v24@0:8Q16", std::string(types ? types : "none")) << selector;
        }
        LUDEX_DELETE(device, kMemGfxDevice);
        ResetMetalStandIn();
        mtl::RemoveAddedMethods();
    }
    mtl::SetClassProperty("MTLHeapDescriptor", "storageMode", true);
    mtl::SetClassProperty("MTLHeapDescriptor", "size", true);
    GetGraphicsCaps() = savedCaps;
}

// The shell's Metal device counts the vertical syncs of display 0 at its screen's maximum frames per
// second, through the engine's display record; a screen without a rate, or no record, counts 60.
TEST(MetalShellDeviceTest, VSyncsPerSecondAreDisplayZerosRefreshRate)
{
    const plat::Screen savedScreen = plat::MainScreen();
    ShellServices* savedServices = GetShellServices();
    InstallShellServices();
    for (const int rate : {120, 0})
    {
        SCOPED_TRACE(rate);
        plat::Screen screen = savedScreen;
        screen.maximumFramesPerSecond = rate;
        plat::SetMainScreen(screen);
        DestroyDisplayManager();
        DisplayManager::Instance().updateDisplayListCacheInLudex();
        ASSERT_TRUE(ProbeMetalStandIn());
        FrameTimingManagerMetal timing;
        EXPECT_EQ(rate > 0 ? float(rate) : 60.0f, timing.GetVSyncsPerSecond());
        LudexSetDisplayList(nullptr, 0);
        EXPECT_EQ(60.0f, timing.GetVSyncsPerSecond()) << "no display record";
        ResetMetalStandIn();
    }
    DestroyDisplayManager();
    SetShellServices(savedServices);
    plat::SetMainScreen(savedScreen);
}
