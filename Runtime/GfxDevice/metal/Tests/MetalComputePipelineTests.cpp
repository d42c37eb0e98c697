// Frame timing records of the Metal device and its compute pipeline cache, with and without a
// stage-input layout read from a vertex program and a vertex declaration.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/GfxDevice/DynamicResolutionScaler.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTestSupport.h"
#include "Testing/LogCapture.h"

namespace
{
    constexpr int kPositionChannel = 0;
    constexpr int kUvChannel = 4;
    constexpr uint8_t kFloatFormat = 0;

    // The source is compiled with no channel remap, and the library is dereferenced at once, so
    // the text passed in has to compile. The returned reference is what keeps the function alive;
    // requests built from it hold just the raw pointer.
    mtl::Ref<mtl::Function> MetalTestFunction(const char* source, const char* name)
    {
        return CompileMetalLibrary(source, std::strlen(source), metal::kNoRemap)->newFunctionWithName(name);
    }

    // The search resumes one character after the last hit, so overlapping matches count too: "aa"
    // is found twice in "aaa".
    size_t CountOf(const std::string& text, const std::string& what)
    {
        size_t count = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++count;
        return count;
    }
}

TEST(MetalFrameTiming, RecordsMeasureFromThePreviousCompletionAndTheFirstFromPresentStart)
{
    FrameTimingManagerMetal timing;
    // The scaling is set before the frames are presented, because the records carry the values
    // that were current at that time.
    timing.SetDynamicResolution(0.5f, 0.75f, 2);
    // GPU times are stored in seconds and summed over both queues: 0.004 + 0.001 gives the 5.0 ms
    // expected below.
    GetMetalGpuTimes().main.store(0.004);
    GetMetalGpuTimes().compute.store(0.001);
    // 250000 ticks make 25 ms, so a tick is 100 ns. The first frame has no earlier completion and
    // runs from its present call, 1000000 to 1250000. The second runs from that completion to
    // 1500000, again 25 ms; measured from its own present call at 1400000 it would be 10 ms.
    timing.OnFramePresented(1000000, 1250000);
    timing.OnFramePresented(1400000, 1500000);
    timing.CaptureFrameTimings();
    // These times are shared by the whole process, so they go back to zero for later tests, after
    // the capture has been taken.
    GetMetalGpuTimes().main.store(0.0);
    GetMetalGpuTimes().compute.store(0.0);
    ASSERT_EQ(2u, timing.GetCapturedCount());
    // Index 0 is the latest frame, and higher indices go back in time.
    const FrameTimingRecord& newest = timing.GetCapturedFrame(0);
    const FrameTimingRecord& first = timing.GetCapturedFrame(1);
    EXPECT_DOUBLE_EQ(25.0, first.cpuFrameTimeMs);
    EXPECT_EQ(1000000u, first.presentCalledTicks);
    EXPECT_DOUBLE_EQ(25.0, newest.cpuFrameTimeMs);  // from 1250000 to 1500000
    EXPECT_EQ(1500000u, newest.frameCompleteTicks);
    EXPECT_DOUBLE_EQ(5.0, newest.gpuFrameTimeMs);
    EXPECT_EQ(0.5f, newest.widthScale);
    EXPECT_EQ(0.75f, newest.heightScale);
    EXPECT_EQ(2u, newest.syncInterval);
}

TEST(MetalFrameTiming, RefreshRateOfTheFirstDisplayOrSixty)
{
    FrameTimingManagerMetal timing;
    EXPECT_EQ(60.0f, timing.GetVSyncsPerSecond());
    MetalShellHooks hooks = GetMetalShellHooks();
    const MetalShellHooks saved = hooks;
    // The hook writes a rate for whichever display is asked but succeeds for display 0 alone, so a
    // result of 120 shows that the first display was queried.
    hooks.getDisplayRefreshRate = [](int display, int32_t* rate) {
        *rate = 120;
        return display == 0;
    };
    SetMetalShellHooks(hooks);
    EXPECT_EQ(120.0f, timing.GetVSyncsPerSecond());
    // A hook that reports failure gives the same fallback of 60 as the state before any hook was
    // replaced.
    hooks.getDisplayRefreshRate = [](int, int32_t*) { return false; };
    SetMetalShellHooks(hooks);
    EXPECT_EQ(60.0f, timing.GetVSyncsPerSecond());
    // The hooks are global, so the saved set is put back for the tests that follow.
    SetMetalShellHooks(saved);
}

TEST(MetalFrameTiming, PresentFillsARecordOnlyWithTimingStats)
{
    for (bool enabled : {false, true})
    {
        SCOPED_TRACE(enabled);
        // The switch is set before the device is built and covers the whole life of this pass's
        // device. With it off, presenting a frame leaves nothing to capture.
        SetMetalFrameTimingStatsEnabled(enabled);
        MetalDeviceTestSupport support;
        support.RecordWork();
        support.Device().PresentFrame();
        support.Device().GetFrameTimingManager().CaptureFrameTimings();
        EXPECT_EQ(enabled ? 1u : 0u, support.Device().GetFrameTimingManager().GetCapturedCount());
        SetMetalFrameTimingStatsEnabled(false);
    }
}

TEST(MetalFrameTiming, TheDynamicResolutionRecordReachesThePresentedFrames)
{
    SetMetalFrameTimingStatsEnabled(true);
    MetalDeviceTestSupport support;
    // The scales are exact binary fractions, so they survive the trip into the record and can be
    // compared without a tolerance.
    DynamicResolutionFrameInfo info = {0.5f, 0.25f, 2};
    support.Device().UpdateFrameTimingInfo(&info);
    support.RecordWork();
    support.Device().PresentFrame();
    FrameTimingManagerMetal& timing = support.Device().GetFrameTimingManager();
    timing.CaptureFrameTimings();
    // The global switch goes off before the first ASSERT, which would leave the test on failure
    // and keep timing enabled for other tests.
    SetMetalFrameTimingStatsEnabled(false);
    ASSERT_EQ(1u, timing.GetCapturedCount());
    EXPECT_EQ(0.5f, timing.GetCapturedFrame(0).widthScale);
    EXPECT_EQ(0.25f, timing.GetCapturedFrame(0).heightScale);
    EXPECT_EQ(2u, timing.GetCapturedFrame(0).syncInterval);
}

TEST(MetalComputePipeline, AFailedRequestIsPrintedOnceAndAnsweredFromTheCache)
{
    MetalDeviceTestSupport support;
    mtl::Ref<mtl::Function> kernel = MetalTestFunction("kernel void computeMain(uint id) {}\n", "computeMain");
    // A vertex function cannot become a compute pipeline, which makes it a dependable failing
    // request.
    mtl::Ref<mtl::Function> vertex = MetalTestFunction("vertex float4 vert(uint id) {}\n", "vert");
    ASSERT_TRUE(kernel && vertex);
    MetalComputePipelineRequest good;
    good.function = kernel.get();
    MetalComputePipelineRequest bad;
    bad.function = vertex.get();

    LogCapture log;
    mtl::Ref<mtl::ComputePipelineState> state = support.Device().GetComputePipelineState(good);
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->hasStageInput);
    // The same request must give back the same state object, not an equal one built again.
    EXPECT_EQ(state, support.Device().GetComputePipelineState(good));
    EXPECT_FALSE(support.Device().GetComputePipelineState(bad));
    // The second failure comes from the cache: were failures not remembered, the pipeline would be
    // built again and the message counted below would appear twice.
    EXPECT_FALSE(support.Device().GetComputePipelineState(bad));
    EXPECT_EQ(1u, CountOf(log.ConsoleText(), "Metal: Error creating compute pipeline state: "));
}

TEST(MetalComputePipeline, StageInputFollowsTheProgramsAttributesAndTheStreams)
{
    MetalDeviceTestSupport support;
    mtl::Ref<mtl::Function> kernel = MetalTestFunction("kernel void tess(uint id) {}\n", "tess");
    GpuProgramMetal program;
    // Bits 0 and 4 are set, one for each channel the program reads. The attribute indices are
    // chosen apart from the channel numbers, UV going from channel 4 to attribute 3, so mixing up
    // the two would be noticed.
    program.SetVertexInputChannelMask((1 << kPositionChannel) | (1 << kUvChannel));
    program.SetAttributeIndex(kPositionChannel, 0);
    program.SetAttributeIndex(kUvChannel, 3);
    VertexChannelsInfo layout = {};
    // Position is three floats at offset 0 of stream 0. UV is two floats at offset 8 of stream 1
    // and so ends at byte 16.
    layout.channels[kPositionChannel] = ChannelInfo{0, 0, kFloatFormat, 3};
    layout.channels[kUvChannel] = ChannelInfo{1, 8, kFloatFormat, 2};

    struct Case
    {
        uint32_t indexType;
        uint8_t secondStride;
        uint64_t stepFunction;
    };
    // The index type is the size of an index in bytes, with 0 for a dispatch without indices. That
    // case also has a zero stride on the second stream.
    const Case cases[] = {
        {0, 0, mtl::kStepFunctionThreadPositionInGridX},
        {2, 16, mtl::kStepFunctionThreadPositionInGridXIndexed},
        {4, 16, mtl::kStepFunctionThreadPositionInGridXIndexed},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.indexType);
        MetalComputePipelineRequest request;
        request.function = kernel.get();
        request.vertexProgram = &program;
        request.channels = layout.channels;
        request.indexType = c.indexType;
        // Stream n is bound at 4 + n, so streams 0 and 1 land at 4 and 5, and the index buffer
        // takes the slot just below, 3.
        request.firstBufferIndex = 4;
        request.streamStrides[0] = 12;
        request.streamStrides[1] = c.secondStride;
        request.streamStrides[2] = 20;  // no channel reads it
        // The three requests share kernel, program and channels. A cache key without the index
        // type or the strides would return an earlier case's layout and fail the checks below.
        mtl::Ref<mtl::ComputePipelineState> state = support.Device().GetComputePipelineState(request);
        ASSERT_TRUE(state && state->hasStageInput);
        const mtl::StageInputOutputDescriptor& input = state->stageInput;
        ASSERT_TRUE(input.attributeSet[0] && input.attributeSet[3]);
        EXPECT_EQ(4u, input.attributes[0].bufferIndex);
        EXPECT_EQ(5u, input.attributes[3].bufferIndex);
        EXPECT_EQ(8u, input.attributes[3].offset);
        EXPECT_EQ(30u, input.attributes[0].format);
        EXPECT_EQ(12u, input.layouts[4].stride);
        EXPECT_EQ(c.stepFunction, input.layouts[4].stepFunction);
        EXPECT_EQ(1u, input.layouts[4].stepRate);
        if (c.secondStride == 0)
        {
            // With no stride given, the layout uses the end of the stream's last channel, 8 + 2 *
            // 4 = 16. The constant step function with rate 0 makes all threads read the same
            // element.
            EXPECT_EQ(16u, input.layouts[5].stride);
            EXPECT_EQ(mtl::kStepFunctionConstant, input.layouts[5].stepFunction);
            EXPECT_EQ(0u, input.layouts[5].stepRate);
        }
        // Stream 2 has a stride but no channel, so index 6 must get no layout.
        EXPECT_FALSE(input.layoutSet[6]);
        if (c.indexType != 0)
        {
            EXPECT_EQ(c.indexType == 4 ? mtl::kIndexTypeUInt32 : mtl::kIndexTypeUInt16, input.indexType);
            EXPECT_EQ(3u, input.indexBufferIndex);
        }
    }
}
