// The display kind over a threaded device: the provider's graphics-thread functions run on the
// render thread while the main thread runs the frames, and each side sees only whole blocks the
// other finished before the last swap.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "Modules/XR/Subsystems/Display/XRDisplaySubsystem.h"
#include "Modules/XR/XRCallbacks.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // Render thread only, apart from the reads after the device is gone.
    int s_XRPopulates = 0;
    int s_XRSubmits = 0;
    // Atomic, unlike the two counters above, because it is raised exactly when a call arrives on
    // some other thread, where a plain increment could race.
    std::atomic<int> s_XRCallsOffRenderThread{0};

    // Fills two slots of the descriptor's lifecycle table. The 0 it returns is the result the test
    // requires from Initialize and Start.
    int32_t XRConcurrentLifecycle(LudexSubsystemHandle, void*)
    {
        return 0;
    }
    void XRConcurrentLifecycleEnd(LudexSubsystemHandle, void*) {}

    // Counts a call on the wrong thread instead of failing on the spot, so the provider functions
    // can run to their end and the test checks the total once the device is gone.
    void NoteRenderThread()
    {
        if (!IsRealGfxDeviceThreadOwner())
            ++s_XRCallsOffRenderThread;
    }
    int32_t XRConcurrentStart(LudexSubsystemHandle, void*, LudexXRGraphicsStartInfo* info)
    {
        NoteRenderThread();
        info->staleFrameSeconds = 1000.0f;
        return 0;
    }
    int32_t XRConcurrentSubmit(LudexSubsystemHandle, void*)
    {
        NoteRenderThread();
        ++s_XRSubmits;
        return 0;
    }
    // Writes the call number and the render scale it was given into every pass, so a torn or
    // early read shows as passes that disagree.
    int32_t XRConcurrentPopulate(LudexSubsystemHandle, void*, const LudexXRFrameHints* hints,
        LudexXRNextFrameDesc* desc)
    {
        NoteRenderThread();
        // Incremented before use, so the first description carries 1 and not 0. The test relies on
        // this when it expects frame + 1 in the first pass.
        const int call = ++s_XRPopulates;
        desc->renderPassesCount = 2;
        // Goes over the whole array although only two passes are announced, because the test
        // compares pass 0 with pass 3. Stopping at renderPassesCount would leave pass 3 without
        // the call number.
        for (LudexXRRenderPass& pass : desc->renderPasses)
        {
            pass.textureId = call;
            pass.renderParamsCount = 1;
            // The position serves only as a carrier for the scale. The scales used are whole
            // numbers from 1 to 7, which a float holds exactly, so the test can compare them with
            // EXPECT_EQ.
            pass.renderParams[0].deviceToEyePose.position[0] = hints->renderScale;
        }
        return 0;
    }
    int32_t XRConcurrentStop(LudexSubsystemHandle, void*)
    {
        NoteRenderThread();
        return 0;
    }

    GfxDevice* MakeXRRecordingDevice(int)
    {
        return LUDEX_NEW(RecordingGfxDevice, kMemGfxDevice)();
    }
}

// Runs 200 frames by calling the XR steps directly, in frame order. The main thread checks each
// description after the swap, and the provider's own counters are checked at the end, when no
// render thread is left to change them.
TEST(XRDisplayConcurrent, TheRenderThreadPopulatesWholeFramesTheMainThreadReadsAfterTheSwap)
{
    // Kept so that the last lines can put the process-wide mode back. The factory override and the
    // threaded mode are both set before CreateGfxDevice, so the device under test is a threaded
    // one over the recording device.
    const GfxThreadingMode mode = GetGfxThreadingMode();
    SetRealGfxDeviceFactoryOverride(&MakeXRRecordingDevice);
    SetGfxThreadingMode(kGfxThreadingModeThreaded);
    GfxDevice* device = CreateGfxDevice(kGfxRendererOpenGLES3x, 0);
    ASSERT_NE(device, nullptr);
    SetGfxDevice(device);
    GetXRCallbacks().InstallSteps();

    XRDisplaySubsystemDescriptor descriptor;
    descriptor.id = "ConcurrentDisplay";
    descriptor.lifecycle = {nullptr, &XRConcurrentLifecycle, &XRConcurrentLifecycle, &XRConcurrentLifecycleEnd,
        &XRConcurrentLifecycleEnd};
    XRSubsystem* instance = descriptor.CreateSubsystem();
    // The instance points at a local descriptor, so it has to be deleted before this function
    // returns.
    instance->descriptor = &descriptor;
    auto* display = static_cast<XRDisplaySubsystem*>(instance);
    const LudexXRDisplayGraphicsThreadProvider graphics = {nullptr, &XRConcurrentStart, &XRConcurrentSubmit,
        &XRConcurrentPopulate, &XRConcurrentStop};
    // The graphics functions are registered before Initialize and Start, so they are in place when
    // the display starts.
    ASSERT_EQ(XRDisplaySubsystem::RegisterGraphicsThreadProvider(display, &graphics), 0);
    ASSERT_EQ(display->Initialize(), 0);
    ASSERT_EQ(display->Start(), 0);

    constexpr int kFrames = 200;
    int lastSeen = 0;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        // The scale changes with each frame, running 1, 2 and so on to 7 and then back to 1 at
        // frame 7. Two neighbouring frames therefore never share a scale, and a description mixed
        // from both would show.
        SetXRRenderScale(1.0f + float(frame % 7));
        XREarlyUpdateStep();
        XRUpdateStep();
        XRFrameStartedStep();
        // After the swap: the description populated at the end of the previous frame, whole.
        const LudexXRNextFrameDesc& desc = display->GetCurrentFrame().desc;
        // Frame 0 reads call 1, which was made before the loop's first populate, and frame 199
        // reads call 200. A skipped or repeated description breaks the match at once.
        EXPECT_EQ(desc.renderPasses[0].textureId, frame + 1);
        EXPECT_EQ(desc.renderPasses[3].textureId, desc.renderPasses[0].textureId);
        EXPECT_EQ(desc.renderPasses[3].renderParams[0].deviceToEyePose.position[0],
            desc.renderPasses[0].renderParams[0].deviceToEyePose.position[0]);
        lastSeen = desc.renderPasses[0].textureId;
        XRFrameCompleteStep();
        XRPostPresentStep();
    }
    // The display is shut down and deleted while the device still exists, since its graphics
    // functions run on that device's render thread.
    display->Shutdown();
    LUDEX_DELETE(instance, kMemVR);
    // Once the device is destroyed, the main thread can read the plain counters below without
    // racing the render thread.
    DestroyGfxDevice();
    SetRealGfxDeviceFactoryOverride(nullptr);
    SetGfxThreadingMode(mode);
    SetXRRenderScale(1.0f);

    EXPECT_EQ(lastSeen, kFrames);
    // One more than the frames: the call before the loop plus one at the end of each frame makes
    // 201. The last description is populated but not read.
    EXPECT_EQ(s_XRPopulates, kFrames + 1);
    EXPECT_EQ(s_XRSubmits, kFrames);
    EXPECT_EQ(s_XRCallsOffRenderThread.load(), 0);
}

// Four threads make four create requests each against one manager, so 16 ids come back, and the
// checks run after all the threads have joined.
TEST(XRDisplayConcurrent, TextureRequestsFromSeveralThreadsGetDistinctIds)
{
    XRTextureManager textures;
    constexpr int kThreads = 4;
    constexpr int kEach = 4;
    // One list for each thread, so the pushes need no lock and only the manager itself is shared.
    std::vector<int32_t> ids[kThreads];
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&textures, &ids, t] {
            LudexXRRenderTextureDesc desc = {};
            desc.width = uint32_t(t + 1);
            for (int i = 0; i < kEach; ++i)
            {
                ids[t].push_back(textures.RequestCreateTexture(desc));
                // Destroy requests are mixed in between the creates. The check on the range of ids
                // below also shows that they use up no ids of their own.
                textures.RequestDestroyTexture(1000 + t);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    std::vector<int32_t> all;
    for (const std::vector<int32_t>& list : ids)
    {
        // Within one thread a later request gets a higher id, whatever the other threads do in
        // between.
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
        all.insert(all.end(), list.begin(), list.end());
    }
    // Sorting brings equal ids next to each other, which adjacent_find needs in order to find a
    // duplicate.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_EQ(std::count(all.begin(), all.end(), 0), 0);
    // With 16 distinct ids, a span of 15 leaves no gap. Ids 1 to 16, for example, give 16 - 1 =
    // 15.
    EXPECT_EQ(all.back() - all.front(), kThreads * kEach - 1);
    // The lists belong to the main thread: the requests only asked for the processor.
    EXPECT_FALSE(textures.IsProcessorRegistered());
    textures.RegisterProcessorIfRequested();
    EXPECT_TRUE(textures.IsProcessorRegistered());
}
