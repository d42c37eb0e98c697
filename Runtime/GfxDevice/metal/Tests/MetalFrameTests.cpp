/*
 * Drives the Metal graphics device through frame submission, fences, encoders, scratch memory and
 * queue choice, then checks the log of mtl calls and the global frame counters. Work is recorded
 * through the support object and handed over by PresentFrame; it counts as finished once a test
 * calls mtl::CompleteCommandBuffers, so a test decides exactly how far the GPU lags behind.
 * Presenting a fifth unfinished frame would block the calling thread, so these single-threaded
 * tests free a slot first. Shell hooks, caps, VR device and the timing flag are global state,
 * which is why several tests put values back before they end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GPUFence.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/metal/MetalFrameCounters.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTestSupport.h"
#include "Runtime/VR/VRDevice.h"
#include "Testing/LogCapture.h"

namespace
{
    using Lines = std::vector<std::string>;

    // A VR device whose answer a test can flip between two calls to GetCommandBuffer, to see
    // whether the command queue follows.
    class PresentQueueVRDevice : public IVRDevice
    {
    public:
        bool WantsSeparatePresentQueue() override { return wants; }
        bool wants = false;
    };
}

// Default-constructed hooks supply no device, and creation reports that by returning null. This
// part has its own scope ahead of the support object, whose device the remaining checks look at.
TEST(MetalDevice, IsCreatedFromTheShellsDeviceOrNotAtAll)
{
    LogCapture log;
    {
        MetalShellHooks none;
        SetMetalShellHooks(none);
        EXPECT_EQ(nullptr, CreateGfxDeviceMetal());
    }
    MetalDeviceTestSupport support;
    GfxDeviceMetal& device = support.Device();
    EXPECT_EQ(kGfxRendererMetal, device.GetRenderer());
    EXPECT_EQ(4, device.GetMaxBufferedFrames());
    EXPECT_EQ(&device, GetMetalGfxDevice());
    EXPECT_TRUE(device.IsDeviceReady());
    EXPECT_EQ("Stand-in test GPU", std::string(GetGraphicsCaps().rendererString.c_str()));
    EXPECT_EQ(4, GetMetalFrameSemaphore().GetCount()) << "four frames may be submitted before one waits";
    EXPECT_EQ("ScratchBuffer0", device.GetConstantScratch().GetLabel());
    EXPECT_EQ("ScratchBuffer3", device.GetDynamicScratch().GetLabel());
    // The back buffers: 2D, one sample, colour and depth.
    const RenderSurfaceBase& color = *device.GetBackBufferColorSurface().object;
    const RenderSurfaceBase& depth = *device.GetBackBufferDepthSurface().object;
    // Comparing the four fields as one vector makes a failure print all of them. The depth surface
    // below differs from this one only in isColor being 0.
    EXPECT_EQ((std::vector<uint32_t>{2, 1, 1, 1}),
        (std::vector<uint32_t>{color.dimension, color.samples, color.isColor, color.isBackBuffer}));
    EXPECT_EQ((std::vector<uint32_t>{2, 1, 0, 1}),
        (std::vector<uint32_t>{depth.dimension, depth.samples, depth.isColor, depth.isBackBuffer}));
}

// The shell installs its heap descriptor shim once its device is known and before the caps are
// read; without a device nothing past the device is asked.
TEST(MetalDevice, TheHeapDescriptorShimIsInstalledBetweenTheDeviceAndTheCaps)
{
    // The hook lambdas below capture nothing, so whatever they use has to be static. Statics
    // outlive the test, hence the device and queue references are dropped at its end.
    static std::vector<std::string> steps;
    static LogCapture* log = nullptr;
    static mtl::Ref<mtl::Device> device;
    static mtl::Ref<mtl::CommandQueue> queue;
    LogCapture capture;
    log = &capture;
    // Creating a device writes the global caps, for instance the renderer name, so the old values
    // are kept and put back at the end.
    const GraphicsCaps saved = GetGraphicsCaps();
    // No support object is used here, so the test sets the completion mode itself and has to drain
    // pending buffers before it leaves that mode.
    mtl::SetManualCompletion(true);
    for (const bool hasDevice : {false, true})
    {
        SCOPED_TRACE(hasDevice);
        steps.clear();
        // The shim hook searches the whole captured text, so a caps message from an earlier round
        // would make it report the wrong order.
        capture.Clear();
        device = hasDevice ? mtl::Make<mtl::Device>("Stand-in test GPU") : mtl::Ref<mtl::Device>();
        queue = device ? device->newCommandQueue() : mtl::Ref<mtl::CommandQueue>();
        MetalShellHooks hooks;
        hooks.getDevice = [] {
            steps.push_back("device");
            return device;
        };
        hooks.getCommandQueue = [] { return queue; };
        hooks.installHeapDescriptorShim = [] {
            // The log serves as the clock: if the caps message is already there when the shim hook
            // runs, the shim came too late, and the step gets a different name that fails the
            // comparison.
            const bool capsRead = log->ConsoleText().find("Initializing Metal device caps") != std::string::npos;
            steps.push_back(capsRead ? "shim after the caps" : "shim");
        };
        SetMetalShellHooks(hooks);
        GfxDevice* created = CreateGfxDeviceMetal();
        // The lists must match exactly, so asking for the device twice during one creation would
        // fail as well.
        const Lines expected = hasDevice ? Lines{"device", "shim"} : Lines{"device"};
        EXPECT_EQ(expected, steps);
        EXPECT_EQ(hasDevice, created != nullptr);
        if (created != nullptr)
            LUDEX_DELETE(created, kMemGfxDevice);
    }
    // size_t(-1) is the largest possible count, so it completes whatever is still pending.
    mtl::CompleteCommandBuffers(size_t(-1));
    mtl::SetManualCompletion(false);
    // The hooks go first because they hand out the statics that are emptied next; log has to be
    // reset because it points at a local.
    SetMetalShellHooks(MetalShellHooks());
    queue = nullptr;
    device = nullptr;
    log = nullptr;
    mtl::ClearCommandLog();
    GetGraphicsCaps() = saved;
}

// Ten frames without work advance the index by ten but leave nothing pending and all four
// semaphore slots free. A frame with work holds a slot until its command buffer completes, so four
// of them take the count from 4 to 0.
TEST(MetalDevice, AnIdleFrameNeverBlocksAndWorkWaitsForTheGPU)
{
    MetalDeviceTestSupport support;
    GfxDeviceMetal& device = support.Device();
    const int32_t first = GetMetalFrameIndex();
    for (int i = 0; i < 10; ++i)
    {
        device.BeginFrame();
        device.PresentFrame();
        device.EndFrame();
    }
    EXPECT_EQ(first + 10, GetMetalFrameIndex());
    EXPECT_EQ(4, GetMetalFrameSemaphore().GetCount());
    EXPECT_EQ(0u, mtl::PendingCommandBufferCount());

    for (int i = 0; i < 4; ++i)
    {
        support.RecordWork();
        device.PresentFrame();
    }
    EXPECT_EQ(0, GetMetalFrameSemaphore().GetCount()) << "four frames in flight";
    EXPECT_EQ(4u, mtl::PendingCommandBufferCount());
    EXPECT_EQ(1u, mtl::CompleteCommandBuffers(1));
    // The idle frames used the indices first to first + 9, so the oldest frame with work is first
    // + 10.
    EXPECT_EQ(first + 10, GetMetalLastCompletedFrame());
    EXPECT_EQ(1, GetMetalFrameSemaphore().GetCount());
    // Without the completion above, this PresentFrame would block the test for good, because no
    // other thread completes buffers here.
    support.RecordWork();
    device.PresentFrame();  // the slot freed by the completed frame
    EXPECT_EQ(0, GetMetalFrameSemaphore().GetCount());
}

// A frame fence holds the index of the frame being recorded, so it is taken before PresentFrame
// moves the index on. It has completed once the last completed frame has reached that value.
TEST(MetalDevice, AFrameFenceCompletesWithItsFrame)
{
    MetalDeviceTestSupport support;
    GfxDeviceMetal& device = support.Device();
    support.RecordWork();
    GPUFence fence{};
    device.SetFrameFenceBase(&fence);
    EXPECT_EQ(uint64_t(GetMetalFrameIndex()), fence.frameFence.value.load());
    device.PresentFrame();
    EXPECT_FALSE(device.HasFrameFenceCompleted(fence.frameFence.value));
    support.RecordWork();
    device.PresentFrame();
    // Two frames are pending and only the older completes. With a fence value of 7, the last
    // completed frame is now 7, so 7 has completed and 8 has not.
    mtl::CompleteCommandBuffers(1);
    EXPECT_TRUE(device.HasFrameFenceCompleted(fence.frameFence.value));
    EXPECT_FALSE(device.HasFrameFenceCompleted(fence.frameFence.value + 1));
    // With the GPU caught up, a fence stands for the next frame to complete.
    mtl::CompleteCommandBuffers(1);
    GPUFence next{};
    device.SetFrameFenceBase(&next);
    // Two presents lie between the fences, so this value is the first one plus 2.
    EXPECT_EQ(uint64_t(GetMetalFrameIndex()), next.frameFence.value.load());
}

// Metal does not allow a command buffer to be committed while one of its encoders is open.
// RequestCommit therefore only leaves a mark here, and EndRenderPass closes the encoder before it
// acts on the mark.
TEST(MetalDevice, ACommitAskedForInsideARenderPassRunsWhenThePassEnds)
{
    MetalDeviceTestSupport support;
    MetalContext& context = support.Context();
    context.BeginRenderEncoder(mtl::Make<mtl::RenderPassDescriptor>());
    context.RequestCommit();
    EXPECT_TRUE(context.IsCommitPending());
    EXPECT_TRUE(support.LogLines().empty()) << "nothing committed while the encoder is open";
    context.EndRenderPass();
    EXPECT_FALSE(context.IsCommitPending());
    EXPECT_EQ((Lines{"renderCommandEncoderWithDescriptor:", "endEncoding", "commit"}), support.LogLines());
    // Passing false asks for the current buffer without creating one, so the check does not
    // disturb what it measures.
    EXPECT_FALSE(context.GetCommandBuffer(false)) << "the next work makes a new command buffer";
}

// Open groups are remembered outside the encoders. Each new encoder receives a push for every open
// group, outermost first, and as many pops when it ends, so "Frame" reaches the log only once the
// compute encoder exists.
TEST(MetalDevice, DebugGroupsSurviveEncoderChanges)
{
    MetalDeviceTestSupport support;
    MetalContext& context = support.Context();
    context.PushDebugGroup("Frame");
    context.BeginComputeEncoderOnMain();
    context.PushDebugGroup("Skinning");
    context.EndComputeEncoder();
    context.GetBlitEncoder();
    context.EndBlitEncoder();
    // No encoder is open by now, so these pops only shrink the remembered list and add no line to
    // the log.
    context.PopDebugGroup();
    context.PopDebugGroup();
    context.PopDebugGroup();  // unbalanced: ignored
    context.Commit(0);
    EXPECT_EQ(
        (Lines{"computeCommandEncoder", "pushDebugGroup: Frame", "pushDebugGroup: Skinning", "endEncoding",
            "popDebugGroup", "popDebugGroup", "blitCommandEncoder", "pushDebugGroup: Frame", "pushDebugGroup: Skinning",
            "endEncoding", "popDebugGroup", "popDebugGroup", "commit"}),
        support.LogLines());
    EXPECT_TRUE(GetMetalDebugGroups().empty());
}

// The encoder has to be closed before the commit, so the order of the log lines matters as much as
// their presence.
TEST(MetalDevice, AcquiringAndReleasingTheDeviceBothEndThePassAndCommit)
{
    MetalDeviceTestSupport support;
    GfxDeviceMetal& device = support.Device();
    for (int acquire = 0; acquire < 2; ++acquire)
    {
        SCOPED_TRACE(acquire ? "acquire" : "release");
        // Drops the lines of the release round, so that both rounds can be compared with the same
        // three.
        mtl::ClearCommandLog();
        support.Context().BeginRenderEncoder(mtl::Make<mtl::RenderPassDescriptor>());
        if (acquire)
            device.AcquireThreadOwnership();
        else
            device.ReleaseThreadOwnership();
        EXPECT_FALSE(support.Context().GetRenderEncoder());
        EXPECT_EQ((Lines{"renderCommandEncoderWithDescriptor:", "endEncoding", "commit"}), support.LogLines());
    }
}

// A presented command buffer carries one completion handler, and timing stats add a second. The
// flag is set before the device is created and cleared inside the loop, so it is off again after
// the last round.
TEST(MetalDevice, OnlyTheFrameHandlerIsAttachedWithoutTimingStats)
{
    for (bool timing : {false, true})
    {
        SCOPED_TRACE(timing);
        SetMetalFrameTimingStatsEnabled(timing);
        MetalDeviceTestSupport support;
        // Holding this reference keeps the buffer reachable after PresentFrame has submitted it,
        // so its handlers can still be counted.
        mtl::Ref<mtl::CommandBuffer> buffer = support.RecordWork();
        support.Device().PresentFrame();
        EXPECT_EQ(timing ? 2u : 1u, buffer->handlerCount());
        SetMetalFrameTimingStatsEnabled(false);
    }
}

TEST(MetalDevice, ScratchMemoryOfAFrameIsReusedOnlyAfterTheGPUCompletedIt)
{
    MetalDeviceTestSupport support;
    GfxDeviceMetal& device = support.Device();
    MetalScratchBuffer& scratch = device.GetConstantScratch();
    MetalScratchAllocation first;
    scratch.Allocate(256, &first, 16);
    // Frames in flight (at most four, none completed) never get the first frame's chunk back.
    for (int frame = 0; frame < 3; ++frame)
    {
        support.RecordWork();
        device.PresentFrame();
        MetalScratchAllocation next;
        scratch.Allocate(256, &next, 16);
        EXPECT_NE(first.buffer, next.buffer) << frame;
    }
    // This fills the fourth and last slot; completing everything then frees all four, so the loop
    // below cannot block.
    support.RecordWork();
    device.PresentFrame();
    mtl::CompleteCommandBuffers(size_t(-1));
    bool reused = false;
    // The chunk need not return in the very next frame. Eight rounds give it time, and a chunk
    // that never returns fails the test instead of hanging it.
    for (int frame = 0; frame < 8 && !reused; ++frame)
    {
        support.RecordWork();
        device.PresentFrame();
        mtl::CompleteCommandBuffers(size_t(-1));
        MetalScratchAllocation next;
        scratch.Allocate(256, &next, 16);
        reused = next.buffer == first.buffer;
    }
    EXPECT_TRUE(reused) << "once the GPU has completed the frames, the chunk comes back";
}

// With the capability off, a split does nothing even though work is recorded; with it on, the
// split commits at once. RecordWork itself adds nothing to the log lines, so the single "commit"
// comes from the second call.
TEST(MetalDevice, SplittingCommandBuffersFollowsTheCapability)
{
    MetalDeviceTestSupport support;
    GfxDeviceMetal& device = support.Device();
    support.RecordWork();
    device.SplitCommandBuffer();
    EXPECT_TRUE(support.LogLines().empty());
    GetCapsMetal(GetGraphicsCaps()).splitCommandBufferCommits = true;
    device.SplitCommandBuffer();
    GetCapsMetal(GetGraphicsCaps()).splitCommandBufferCommits = false;
    EXPECT_EQ((Lines{"commit"}), support.LogLines());
}

// The second queue serves a VR device that asks for it while the back buffer is the target; a
// queue change commits the buffer recorded on the old queue.
TEST(MetalDevice, AVRDeviceAskingForASeparatePresentQueueGetsTheSecondQueueForTheBackBuffer)
{
    static mtl::Ref<mtl::CommandQueue> second;
    MetalDeviceTestSupport support;
    second = MetalDeviceTestSupport::s_Device->newCommandQueue();
    // Starts from the hooks already installed, so that only the source of the second queue
    // changes.
    MetalShellHooks hooks = GetMetalShellHooks();
    hooks.getSecondCommandQueue = [] { return second; };
    SetMetalShellHooks(hooks);
    MetalContext& context = support.Context();
    RenderSurfaceBase backBuffer = {};
    backBuffer.isColor = 1;
    backBuffer.isBackBuffer = 1;
    // A copy with one field changed, so a different queue can only be due to isBackBuffer.
    RenderSurfaceBase texture = backBuffer;
    texture.isBackBuffer = 0;
    PresentQueueVRDevice vr;
    SetVRDevice(&vr);

    struct Case
    {
        bool wants;
        RenderSurfaceBase* target;
        bool secondQueue;
    };
    // The second queue needs both a device that asks for it and a back buffer as colour target.
    // The accepting case comes last on purpose: it leaves the context on the second queue, which
    // the step after the loop starts from.
    const Case cases[] = {
        {false, &backBuffer, false},
        {true, &texture, false},
        {true, nullptr, false},
        {true, &backBuffer, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.wants << " " << (c.target == &backBuffer));
        vr.wants = c.wants;
        // A null target means a pass without colour targets, so the count has to be 0 along with
        // the pointer.
        context.GetPass().targets.colorCount = c.target ? 1 : 0;
        context.GetPass().targets.colors[0] = c.target;
        context.GetCommandBuffer(true);
        EXPECT_EQ(c.secondQueue ? second : MetalDeviceTestSupport::s_Queue, context.GetCommandQueue());
    }

    // Back on the first queue: the buffer of the second is committed at once.
    mtl::ClearCommandLog();
    // The back buffer is still the target, so the VR device's answer alone causes the switch back.
    vr.wants = false;
    context.GetCommandBuffer(true);
    EXPECT_EQ(MetalDeviceTestSupport::s_Queue, context.GetCommandQueue());
    bool committed = false;
    for (const std::string& line : support.LogLines())
        committed = committed || line == "commit";
    EXPECT_TRUE(committed);

    // The VR device and the surfaces are locals, so the global pointer and the pass must let go of
    // them before the test returns.
    SetVRDevice(nullptr);
    context.GetPass().targets = {};
    second = nullptr;
}
