// The albedo renderer's device steps on the recording device: the refusal without a real device,
// the target's clear, the second draw in wireframe, the state put back, the asynchronous request.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/GI/AlbedoRenderer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/AsyncGPUReadback.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // Compared as a whole string, prefix included, so a change of wording in the renderer must be
    // made here too.
    const char* const kNoDevice = "Error: Global Illumination requires a graphics device to render albedo.";

    // Gives the first match at or after from, or calls.size() when there is none. The clamp lets a
    // miss be passed on as the next start: with 5 calls a miss gives 5, and a search from 5 gives
    // 5 again, so one check at the end of a chain covers the whole chain.
    size_t IndexOf(const std::vector<std::string>& calls, const std::string& call, size_t from = 0)
    {
        auto found = std::find(calls.begin() + std::ptrdiff_t(std::min(from, calls.size())), calls.end(), call);
        return size_t(found - calls.begin());
    }
}

TEST(AlbedoRenderer, AlbedoNeedsARealDevice)
{
    ObjectModelTests::EnsureObjectModelStarted();
    dynamic_array<AlbedoRenderItem> items(kMemTempAlloc);
    uint8_t out[16] = {};
    AlbedoReadbackTarget target;
    {
        // The block ends this capture before the next one starts, so the two messages expected
        // further down belong to the two calls made with a device.
        LogCapture log;
        EXPECT_FALSE(AlbedoRenderer::RenderAlbedo(2, 2, items, out, 0, 0, kAlbedoRenderAlbedo, false, nullptr));
        EXPECT_EQ(std::vector<std::string>{kNoDevice}, log.Messages()) << "without a device";
    }
    ScopedRecordingGfxDevice device;  // the null renderer
    LogCapture log;
    EXPECT_FALSE(AlbedoRenderer::RenderAlbedo(2, 2, items, out, 0, 0, kAlbedoRenderAlbedo, false, nullptr));
    EXPECT_FALSE(AlbedoRenderer::RenderAlbedoAsync(2, 2, items, target, kAlbedoRenderAlbedo));
    EXPECT_EQ((std::vector<std::string>{kNoDevice, kNoDevice}), log.Messages());
    // The refusal comes before any device work and before a target is taken, so the caller has
    // nothing to release.
    EXPECT_EQ(0u, device->CountOf("Clear")) << "nothing drawn";
    EXPECT_EQ(nullptr, target.renderTexture);
}

TEST(AlbedoRenderer, TheTargetIsClearedDrawnTwiceTheSecondTimeInWireframeAndTheStateComesBack)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedRecordingGfxDevice device;
    GraphicsCaps& caps = GetGraphicsCaps();
    // The caps are shared by the whole process, so the format changed here is put back at the end
    // of the test.
    const GraphicsFormat savedDefault = caps.defaultFormats[0];
    caps.defaultFormats[0] = 8;  // 8-bit RGBA, not sRGB
    dynamic_array<AlbedoRenderItem> items(kMemTempAlloc);
    // The two expected clears differ in one value, the alpha of the clear colour: 0 for albedo and
    // 1 for emission. Depth is cleared to 1 and stencil to 0 in both.
    const struct
    {
        bool emission;
        const char* clear;
    } cases[] = {{false, "Clear(7,0,0,0,0,1,0)"}, {true, "Clear(7,0,0,0,1,1,0)"}};
    for (const auto& c : cases)
    {
        // The log is emptied for each case, and sRGB write starts on, the opposite of what the
        // renderer sets, so that putting the state back is a visible change.
        device->ClearCalls();
        device->SetSRGBWrite(true);
        device->SetWireframe(false);
        bool began = false;
        RenderTexture* target = AlbedoRenderer::RenderToTemporaryTarget(*device.operator->(), c.emission, 4, 4, items,
            2, began);
        ASSERT_NE(nullptr, target) << c.emission;
        EXPECT_EQ(4, target->GetWidth());
        const std::vector<std::string> calls = device->Calls();
        const size_t srgb = IndexOf(calls, "SetSRGBWrite(0)");
        // Each search starts where the one before it ended, so a call that comes too early is not
        // counted.
        const size_t clear = IndexOf(calls, c.clear, srgb);
        const size_t wireframe = IndexOf(calls, "SetWireframe(1)", clear);
        const size_t back = IndexOf(calls, "SetWireframe(0)", wireframe);
        EXPECT_LT(back, calls.size()) << "sRGB off, clear, wireframe on and off, in order";
        EXPECT_LT(back, IndexOf(calls, "SetSRGBWrite(1)", back)) << c.emission;
        EXPECT_TRUE(device->GetSRGBWrite());
        EXPECT_FALSE(device->GetWireframe());
        // The out parameter reports whether the renderer opened a frame itself; if it did, the
        // caller has to end it, as done below after the target is released.
        EXPECT_EQ(began, device->Contains("BeginFrame"));
        GetRenderBufferManager().ReleaseTempBuffer(target);
        if (began)
            device->EndFrame();
    }

    // The asynchronous render requests its own readback object and hands the target over.
    AsyncReadbackRequest request;
    // 128 bytes, 8 for each texel of the 4 x 4 target.
    request.Init(4 * 4 * 8, false);
    AlbedoReadbackTarget target;
    target.emission = &request;
    EXPECT_TRUE(AlbedoRenderer::RenderEmissionAsync(4, 4, items, target, kAlbedoRenderRealtimeEmission));
    ASSERT_NE(nullptr, target.renderTexture);
    EXPECT_EQ(1u, device->PendingAsyncReadbackCount());
    // The readback stays pending until the device completes it; after that a poll without waiting
    // reports it as done.
    device->CompleteAsyncReadbacks();
    EXPECT_EQ(int32_t(kAsyncReadbackDone), request.Update(false));
    GetRenderBufferManager().ReleaseTempBuffer(target.renderTexture);
    // A target without a request has nothing to receive the emission, so the call returns false.
    AlbedoReadbackTarget noRequest;
    EXPECT_FALSE(AlbedoRenderer::RenderEmissionAsync(4, 4, items, noRequest, kAlbedoRenderRealtimeEmission));
    GetRenderBufferManager().ReleaseTempBuffer(noRequest.renderTexture);
    request.Reset();
    // Done while the recording device still exists, since the device goes away at the end of the
    // scope.
    DestroyRenderBufferManager();
    caps.defaultFormats[0] = savedDefault;
}
