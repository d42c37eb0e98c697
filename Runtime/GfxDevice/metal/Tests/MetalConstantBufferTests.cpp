#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/metal/MetalConstantBuffers.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTestSupport.h"

namespace
{
    using Lines = std::vector<std::string>;

    Lines ConstantBindingLines(const MetalDeviceTestSupport& support)
    {
        Lines lines;
        for (const std::string& line : support.LogLines())
            if (line.find("Buffer") != std::string::npos && line.find("set") == 0)
                lines.push_back(line);
        return lines;
    }

    const uint64_t kConstantsKey = 77 | (uint64_t(128) << 32);
}

TEST(MetalConstantBuffer, WritesCopyBoundBlocksForwardAndRebindOnlyWhenChanged)
{
    MetalDeviceTestSupport support;
    GfxDeviceMetal& device = support.Device();
    MetalConstantBufferManager constants(device.GetConstantScratch(), support.Context(), 1, 2, 3);
    constants.BeginFrame();
    const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(0, constants.WriteEntry(0, 0, matrix, sizeof(matrix))) << "no entry yet";

    constants.AddEntry(kConstantsKey, 128, false, 1, 2);
    constants.AddEntry(kConstantsKey, 128, false, 2, 0);  // the same buffer in the fragment stage
    ASSERT_EQ(0, constants.FindEntry(kConstantsKey));
    EXPECT_EQ(kMetalGroupLayoutDirty, constants.GetGroup(0).state);
    EXPECT_EQ(1, constants.WriteEntry(0, 0, matrix, sizeof(matrix)));
    EXPECT_EQ(kMetalGroupWritten, constants.GetGroup(0).state);
    EXPECT_EQ(128, constants.GetGroup(0).blockSize);

    support.Context().BeginRenderEncoder(mtl::Make<mtl::RenderPassDescriptor>());
    constants.BindWrittenEntries();
    constants.ApplyBufferBindings(false, 1, 2);
    const int32_t boundPosition = constants.GetGroup(0).position;

    // Unchanged small writes and rebinding the same offsets send nothing.
    EXPECT_EQ(0, constants.WriteEntry(0, 0, matrix, sizeof(matrix)));
    EXPECT_EQ(boundPosition, constants.GetGroup(0).position);
    constants.BindWrittenEntries();
    constants.ApplyBufferBindings(false, 1, 2);

    // A changed value: the bound block is copied forward (the GPU may read it) and bound at the new offset.
    const float changed = 2.0f;
    EXPECT_EQ(1, constants.WriteEntry(0, 64, &changed, sizeof(changed)));
    EXPECT_EQ(boundPosition + 128, constants.GetGroup(0).position);
    const ConstantBufferGroup& group = constants.GetGroup(0);
    const uint8_t* block = static_cast<const uint8_t*>(group.allocation.contents) + group.allocation.offset;
    float copied[16] = {};
    std::memcpy(copied, block + group.position, sizeof(copied));
    EXPECT_EQ(1.0f, copied[0]) << "the old contents came along";
    EXPECT_EQ(1.0f, copied[5]);
    EXPECT_EQ(0.0f, copied[4]);
    float read = 0;
    std::memcpy(&read, block + group.position + 64, 4);
    EXPECT_EQ(2.0f, read);
    std::memcpy(&read, block + boundPosition + 64, 4);
    EXPECT_EQ(0.0f, read) << "the block the GPU reads is untouched";
    EXPECT_EQ(0, constants.WriteEntry(0, 120, matrix, 16)) << "a write past the entry is refused";
    constants.BindWrittenEntries();
    constants.ApplyBufferBindings(false, 1, 2);

    // A new encoder gets every index ever bound.
    constants.OnEncoderChanged();
    constants.BindWrittenEntries();
    constants.ApplyBufferBindings(true, 1, 2);
    support.Context().EndRenderEncoder();
    support.Context().Commit(0);
    mtl::CompleteCommandBuffers(size_t(-1));
    const std::string first = std::to_string(group.allocation.offset + boundPosition);
    const std::string second = std::to_string(group.allocation.offset + boundPosition + 128);
    EXPECT_EQ(
        (Lines{"setVertexBuffer:offset:atIndex: " + first + " 2", "setFragmentBuffer:offset:atIndex: " + first + " 0",
            "setVertexBufferOffset:atIndex: " + second + " 2", "setFragmentBufferOffset:atIndex: " + second + " 0",
            "setVertexBuffer:offset:atIndex: " + second + " 2", "setFragmentBuffer:offset:atIndex: " + second + " 0"}),
        ConstantBindingLines(support));
}

TEST(MetalConstantBuffer, BufferBindingsCoalesceIntoRanges)
{
    MetalDeviceTestSupport support;
    MetalConstantBufferManager constants(support.Device().GetConstantScratch(), support.Context(), 1, 2, 3);
    mtl::Ref<mtl::Buffer> a = support.s_Device->newBufferWithLength(256, 0);
    mtl::Ref<mtl::Buffer> b = support.s_Device->newBufferWithLength(256, 0);
    support.Context().BeginRenderEncoder(mtl::Make<mtl::RenderPassDescriptor>());
    constants.SetBuffer(1, 3, a, 0, false);
    constants.SetBuffer(1, 7, b, 16, false);
    constants.ApplyBufferBindings(false, 1, 2);
    constants.SetBuffer(1, 7, b, 16, false);  // nothing changed: nothing sent
    constants.ApplyBufferBindings(false, 1, 2);
    constants.SetBuffer(1, 7, b, 32, false);  // an offset alone is sent at once
    constants.ApplyBufferBindings(true, 1, 2);
    support.Context().EndRenderEncoder();
    support.Context().Commit(0);
    mtl::CompleteCommandBuffers(size_t(-1));
    EXPECT_EQ((Lines{"setVertexBuffers:offsets:withRange: 3 5", "setVertexBufferOffset:atIndex: 32 7",
                  "setVertexBuffers:offsets:withRange: 3 5"}),
        ConstantBindingLines(support));
}
