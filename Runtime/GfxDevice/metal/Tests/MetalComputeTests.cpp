// Compute on the Metal device, checked in the commands the compute encoders record: program
// creation and its messages, the bindings of a dispatch, direct and indirect dispatches, the
// random-write targets and the counter copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/ComputeBindings.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTestSupport.h"
#include "Testing/LogCapture.h"

namespace
{
    // The blob is the source text followed directly by three 32-bit sizes in host byte order.
    // There is no terminator or length in between, so the reader has to find the sizes by counting
    // 12 bytes back from the end.
    std::vector<uint8_t> ComputeBlob(const std::string& source, uint32_t x, uint32_t y, uint32_t z)
    {
        std::vector<uint8_t> blob(source.begin(), source.end());
        for (uint32_t size : {x, y, z})
        {
            uint8_t bytes[4];
            std::memcpy(bytes, &size, 4);
            blob.insert(blob.end(), bytes, bytes + 4);
        }
        return blob;
    }

    const char* const kKernel = "kernel void computeMain(uint id) {}\n";

    // Fixture that owns the buffers and the program a test makes, and turns the recorded work into
    // text lines. The device support is a member, so it is built before SetUp and outlives
    // TearDown, which still needs the device.
    class MetalComputeTest : public ::testing::Test
    {
    protected:
        // The command log is shared by the process. Clearing it here also drops what building the
        // device recorded.
        void SetUp() override { mtl::ClearCommandLog(); }
        void TearDown() override
        {
            for (GfxBuffer* buffer : m_Buffers)
                Device().DeleteBuffer(buffer);
            // Destroying a program sets the pointer passed in to null, so a test that has already
            // destroyed its program is not followed by a second destroy here.
            if (m_Program != nullptr)
                Device().DestroyComputeProgram(m_Program);
        }
        GfxDeviceMetal& Device() { return m_Support.Device(); }
        // Keeps the program in the one member that TearDown destroys, so a test is expected to
        // call this once.
        ComputeProgram* Program(uint32_t x = 8, uint32_t y = 8, uint32_t z = 1)
        {
            const std::vector<uint8_t> blob = ComputeBlob(kKernel, x, y, z);
            m_Program = Device().CreateComputeProgram(blob.data(), blob.size(), "Blur");
            return m_Program;
        }
        // The size is in bytes, four per word. Buffers are kept in creation order, so a test can
        // find its first one again as m_Buffers[0].
        BufferMetal* ComputeBuffer(uint32_t id, const std::vector<uint32_t>& words, uint32_t target = 0x20)
        {
            GfxBufferDesc desc;
            desc.size = words.size() * 4;
            desc.target = target;
            desc.bufferID = id;
            GfxBuffer* buffer = Device().CreateBuffer(desc);
            Device().UpdateBuffer(buffer, words.data(), 0);
            m_Buffers.push_back(buffer);
            return static_cast<BufferMetal*>(buffer);
        }
        // The compute encoders' lines.
        std::vector<std::string> ComputeLines()
        {
            // The commands can be read back after the work is committed and completed, so this
            // ends the current recording and is called once a test has issued its dispatches.
            m_Support.Context().Commit(0);
            mtl::CompleteCommandBuffers(size_t(-1));
            std::vector<std::string> lines;
            // No kept prefix is the start of another, so a line is added at most once. The match
            // goes by text alone: "setBuffer" also takes the "setBuffers" form, and an
            // "endEncoding" from another kind of encoder passes as well.
            for (const std::string& line : m_Support.LogLines())
                for (const char* kept : {"computeCommandEncoder", "setCompute", "setBuffer", "setTexture", "setSampler",
                         "dispatch", "endEncoding"})
                    if (line.compare(0, std::strlen(kept), kept) == 0)
                        lines.push_back(line);
            return lines;
        }

        MetalDeviceTestSupport m_Support;
        std::vector<GfxBuffer*> m_Buffers;
        ComputeProgram* m_Program = nullptr;
    };
}

TEST_F(MetalComputeTest, ProgramsAreMadeFromSourceAndTheirThreadGroupSize)
{
    LogCapture log;
    // The first source does not compile and fails at the library. The second compiles but lacks
    // the computeMain function, so it fails one step later with the other message.
    for (const char* source : {"#error broken\n", "kernel void other(uint id) {}\n"})
    {
        const std::vector<uint8_t> blob = ComputeBlob(source, 1, 1, 1);
        EXPECT_EQ(nullptr, Device().CreateComputeProgram(blob.data(), blob.size(), "Bad"));
    }
    EXPECT_NE(std::string::npos, log.ConsoleText().find("Metal: Failed to create compute library\n"));
    EXPECT_NE(std::string::npos, log.ConsoleText().find("Metal: Failed to get shader entry point\n"));
    // Two bytes cannot hold the 12 bytes of sizes at the end of a blob, so creation gives null.
    EXPECT_EQ(nullptr, Device().CreateComputeProgram(reinterpret_cast<const uint8_t*>("ab"), 2, "Short"));

    // Too many threads for the device: reported, and the program still made.
    m_Support.s_Device->SetMaxTotalThreadsPerThreadgroup(32);
    // 8 * 4 * 2 = 64 threads against a limit of 32.
    ComputeProgram* program = Program(8, 4, 2);
    // The device is static and outlives this test, so the limit is raised again before an
    // assertion can end the test.
    m_Support.s_Device->SetMaxTotalThreadsPerThreadgroup(1024);
    ASSERT_NE(nullptr, program);
    EXPECT_NE(std::string::npos,
        log.ConsoleText().find(
            "Metal: Compute shader (Blur) has 64 threads in a threadgroup which is more than the "
            "supported max of 32 in this device\n"));
    Device().DestroyComputeProgram(m_Program);
    EXPECT_EQ(nullptr, m_Program);
}

TEST_F(MetalComputeTest, ADispatchBindsItsConstantsBuffersAndTexturesOnOneEncoder)
{
    ComputeProgram* program = Program();
    ASSERT_NE(nullptr, program);
    ComputeBuffer(81, {1, 2, 3, 4});
    ComputeBuffer(82, {0, 0, 0, 0});
    const std::vector<uint8_t> texels(4 * 4 * 4, 5);
    Device().UploadTexture2D(6501, 2, texels.data(), texels.size(), 4, 4, 8, 1, 0);

    // Every bind index -1: nothing changes, not even the constant-buffer layout.
    GfxDevice& device = Device();
    device.SetComputeProgram(program);
    // Handle 0 takes its block from the constants array, here bytes 0 to 15 and 16 to 31 of the
    // eight floats. The middle handle names buffer 81 and reads it from offset 4.
    const ConstantBufferHandle handles[3] = {0, 81, 0};
    const float constants[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const int32_t offsets[3] = {0, 4, 16};
    const int32_t sizes[3] = {16, 0, 16};
    const int32_t unbound[3] = {-1, -1, -1};
    // The key has the block size in its upper half and a zero buffer handle in its lower half. The
    // result is compared before and after, so the check holds whether or not such an entry exists
    // already.
    const int entryBefore = Device().GetConstantBuffers().FindEntry(uint64_t(16) << 32);
    device.SetComputeConstantBuffers(3, handles, 0, sizeof(constants), constants, offsets, sizes, unbound);
    EXPECT_EQ(entryBefore, Device().GetConstantBuffers().FindEntry(uint64_t(16) << 32));

    // 0x80000003 binds at index 3, so the top bit is not part of the index. It makes the value
    // negative as a signed number, which is why an unbound slot has to be recognised by -1 exactly
    // and not by its sign.
    const int32_t bound[3] = {0, int32_t(0x80000000u | 3), -1};
    device.SetComputeConstantBuffers(3, handles, 0, sizeof(constants), constants, offsets, sizes, bound);
    ComputeTextureSlot texture;
    texture.bindPoint = 1;
    texture.samplerBindPoint = 0;
    texture.textureID = 6501;
    ComputeBufferSlot buffer;
    buffer.bindPoint = 1;
    buffer.bufferID = 81;
    ComputeUAVSlot uav;
    uav.bindPoint = 2;
    uav.bufferID = 82;
    ComputeBufferBindings bindings;
    bindings.textures = &texture;
    bindings.textureCount = 1;
    bindings.buffers = &buffer;
    bindings.bufferCount = 1;
    bindings.uavs = &uav;
    bindings.uavCount = 1;
    device.SetComputeResources(bindings);
    device.DispatchComputeProgram(program, 4, 2, 1);

    const std::vector<std::string> lines = ComputeLines();
    const auto has = [&](const std::string& prefix) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.compare(0, prefix.size(), prefix) == 0;
        });
    };
    EXPECT_TRUE(has("setComputePipelineState:"));
    EXPECT_TRUE(has("setTexture:atIndex: 1"));
    EXPECT_TRUE(has("setSamplerState:atIndex: 0") || has("setSamplerStates"));
    // The range is a first index and a length: 0 4 covers indices 0 to 3, and 1 2 covers 1 and 2.
    EXPECT_TRUE(has("setBuffers:offsets:withRange: 0 4")) << "the constants at 0, the buffer at 3";
    EXPECT_TRUE(has("setBuffers:offsets:withRange: 1 2")) << "the read buffer at 1, the written one at 2";
    ASSERT_FALSE(lines.empty());
    // The first three numbers are the group counts of the call, the last three the thread group
    // size stored in the blob. The dispatch has to be the last command before the encoder ends,
    // after all bindings.
    EXPECT_EQ("dispatchThreadgroups:threadsPerThreadgroup: 4 2 1 8 8 1", lines[lines.size() - 2]);
    EXPECT_EQ("endEncoding", lines.back());
    const int entry = Device().GetConstantBuffers().FindEntry(uint64_t(16) << 32);
    ASSERT_GE(entry, 0);
    // The block got an entry this time, bound at index 0 of the compute stage.
    EXPECT_EQ(0, Device().GetConstantBuffers().GetEntry(entry).bindIndex[0]);
    Device().DeleteTexture(6501);
}

TEST_F(MetalComputeTest, IndirectDispatchesReadTheirCountsAndSkipZeroOnes)
{
    ComputeProgram* program = Program(4, 1, 1);
    ASSERT_NE(nullptr, program);
    // Two sets of counts of 12 bytes: all zero at offset 0, and 3, 2, 1 at offset 12.
    ComputeBuffer(91, {0, 0, 0, 3, 2, 1});
    GraphicsCapsMetal& caps = GetCapsMetal(GetGraphicsCaps());
    const bool saved = caps.hasIndirectDraw;
    // Without indirect support the counts are read on the CPU and sent as a direct dispatch, which
    // is also where the all-zero set can be dropped.
    caps.hasIndirectDraw = false;
    GfxDevice& device = Device();
    for (uint32_t offset : {0u, 12u})
    {
        device.SetComputeProgram(program);
        device.DispatchComputeProgramIndirect(program, 91, offset);
    }
    device.SetComputeProgram(program);
    device.DispatchComputeProgramIndirect(program, 999, 0);  // unknown: nothing, the encoder still ends
    // With support the counts stay in the buffer, and the command names their place in it.
    caps.hasIndirectDraw = true;
    device.SetComputeProgram(program);
    device.DispatchComputeProgramIndirect(program, 91, 12);
    caps.hasIndirectDraw = saved;
    std::vector<std::string> dispatches;
    size_t ends = 0;
    for (const std::string& line : ComputeLines())
    {
        if (line.compare(0, 8, "dispatch") == 0)
            dispatches.push_back(line);
        ends += line == "endEncoding" ? 1 : 0;
    }
    // Of the four calls two leave a dispatch. The indirect offset is the region's start plus 16,
    // the requested 12 and the 4 bytes of hidden header before the data.
    EXPECT_EQ(
        (std::vector<std::string>{"dispatchThreadgroups:threadsPerThreadgroup: 3 2 1 4 1 1",
            "dispatchThreadgroupsWithIndirectBuffer:indirectBufferOffset:threadsPerThreadgroup: " +
                std::to_string(static_cast<BufferMetal*>(m_Buffers[0])->GetRegion().offset + 16) + " 4 1 1"}),
        dispatches);
    // All four rounds end their encoder, also the two that dispatch nothing. It is a lower bound
    // because other encoders' ends are counted too.
    EXPECT_GE(ends, 4u);
}

TEST_F(MetalComputeTest, RandomWriteTargetsHoldOneKindPerIndex)
{
    GfxDevice& device = Device();
    device.ClearRandomWriteTargets();
    EXPECT_FALSE(device.HasRandomWriteTargets());
    device.SetRandomWriteTargetBuffer(3, 77);
    // Setting a texture on index 3 removes buffer 77 from it. If both stayed, one index would have
    // two targets.
    device.SetRandomWriteTargetTexture(3, 6601);
    // A reference to the live state, so the checks at the end of the test see the effect of the
    // last clear.
    const MetalDrawState& draw = m_Support.Context().GetDraw();
    EXPECT_EQ(0u, draw.randomWriteBuffers[3]);
    EXPECT_EQ(6601u, draw.randomWriteTextures[3]);
    EXPECT_EQ(3, draw.randomWriteHighest);
    LogCapture log;
    // Both 8 and -1 are out of range. They are reported one by one and leave the target at index 3
    // in place.
    device.SetRandomWriteTargetBuffer(8, 1);
    device.SetRandomWriteTargetTexture(-1, 1);
    EXPECT_EQ(2u, log.Count());
    EXPECT_TRUE(log.Contains("Random write target index out of bounds"));
    EXPECT_TRUE(device.HasRandomWriteTargets());
    device.ClearRandomWriteTargets();
    EXPECT_FALSE(device.HasRandomWriteTargets());
    EXPECT_EQ(0u, draw.randomWriteTextures[3]);
}

TEST_F(MetalComputeTest, CounterCopiesLandPastTheDestinationsHeader)
{
    BufferMetal* source = ComputeBuffer(95, {0, 0}, 0x40);  // a kind with a hidden counter
    BufferMetal* destination = ComputeBuffer(96, {9, 9, 9});
    Device().SetComputeBufferCounterValue(source, 42);
    // The offset counts from the data, not from the start of the region: byte 4 is the second
    // word. Without the header added, the value would land in the first word.
    Device().CopyComputeBufferCount(source, destination, 4);
    // A null source copies nothing, so the 42 from the call before must still be there.
    Device().CopyComputeBufferCount(nullptr, destination, 4);
    std::vector<uint32_t> words(3);
    Device().GetComputeBufferData(destination, words.data(), 12, 0);
    EXPECT_EQ((std::vector<uint32_t>{9, 42, 9}), words);
}
