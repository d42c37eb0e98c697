/*
 * Drives the constant buffer manager directly and compares the set-buffer commands that reach the
 * command log. Entries are keyed by buffer and size and belong to groups, whose blocks lie in
 * scratch memory shared with the GPU. A group goes from layout dirty to written to bound: writes
 * fill its block, a bind step records the new offset for each stage, and applying the bindings
 * sends what changed. Applying needs an open encoder, except for the compute stage, which is
 * applied here with a render pass still open. The log is read after commit and completion.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/metal/MetalConstantBuffers.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTestSupport.h"

namespace
{
    using Lines = std::vector<std::string>;

    // Keeps the lines that begin with "set" and mention a buffer, in log order, so the comparisons
    // also check the order of the commands.
    Lines ConstantBindingLines(const MetalDeviceTestSupport& support)
    {
        Lines lines;
        for (const std::string& line : support.LogLines())
            if (line.find("Buffer") != std::string::npos && line.find("set") == 0)
                lines.push_back(line);
        return lines;
    }

    // The low 32 bits hold the buffer number 77 and the high 32 bits the size 128. Changing the
    // size of an entry therefore changes its key.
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
    // A repeated key adds a stage to the existing entry instead of making a second one: vertex at
    // index 2, fragment at index 0, both fed from one block.
    constants.AddEntry(kConstantsKey, 128, false, 2, 0);  // the same buffer in the fragment stage
    ASSERT_EQ(0, constants.FindEntry(kConstantsKey));
    EXPECT_EQ(kMetalGroupLayoutDirty, constants.GetGroup(0).state);
    // The first write also lays out the group: its block takes the full 128 bytes of the entry,
    // although just 64 are written.
    EXPECT_EQ(1, constants.WriteEntry(0, 0, matrix, sizeof(matrix)));
    EXPECT_EQ(kMetalGroupWritten, constants.GetGroup(0).state);
    EXPECT_EQ(128, constants.GetGroup(0).blockSize);

    support.Context().BeginRenderEncoder(mtl::Make<mtl::RenderPassDescriptor>());
    constants.BindWrittenEntries();
    constants.ApplyBufferBindings(false, 1, 2);
    // Remembered as the place the GPU reads from; later checks measure the move of the block
    // against it.
    const int32_t boundPosition = constants.GetGroup(0).position;

    // Unchanged small writes and rebinding the same offsets send nothing.
    EXPECT_EQ(0, constants.WriteEntry(0, 0, matrix, sizeof(matrix)));
    // The position is unchanged because equal data does not need a new block, even though the old
    // one is bound.
    EXPECT_EQ(boundPosition, constants.GetGroup(0).position);
    constants.BindWrittenEntries();
    constants.ApplyBufferBindings(false, 1, 2);

    // A changed value: the bound block is copied forward (the GPU may read it) and bound at the new offset.
    const float changed = 2.0f;
    // Byte 64 is the first one after the matrix, so the copied matrix and the new value can be
    // checked apart.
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
    // 120 + 16 = 136 is past the 128 bytes of the entry.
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
    // The group was last moved by the changed value, so the second offset is one block of 128
    // bytes after the first.
    const std::string first = std::to_string(group.allocation.offset + boundPosition);
    const std::string second = std::to_string(group.allocation.offset + boundPosition + 128);
    // Three pairs, vertex before fragment: buffer and offset at the first bind, the offset alone
    // after the block moved within the same buffer, and both again for the new encoder, which
    // starts with nothing bound.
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
    // Indices 3 and 7 go out as one range, "3 5", that is five slots from 3 to 7 with the unused
    // ones between them included.
    constants.SetBuffer(1, 7, b, 16, false);
    constants.ApplyBufferBindings(false, 1, 2);
    constants.SetBuffer(1, 7, b, 16, false);  // nothing changed: nothing sent
    constants.ApplyBufferBindings(false, 1, 2);
    constants.SetBuffer(1, 7, b, 32, false);  // an offset alone is sent at once
    // Passing true sends all bindings again, so the whole range follows the single offset command.
    constants.ApplyBufferBindings(true, 1, 2);
    support.Context().EndRenderEncoder();
    support.Context().Commit(0);
    mtl::CompleteCommandBuffers(size_t(-1));
    EXPECT_EQ((Lines{"setVertexBuffers:offsets:withRange: 3 5", "setVertexBufferOffset:atIndex: 32 7",
                  "setVertexBuffers:offsets:withRange: 3 5"}),
        ConstantBindingLines(support));
}

TEST(MetalConstantBuffer, DrawCallGroupExternalBlocksAndComputeStageBindings)
{
    MetalDeviceTestSupport support;
    MetalConstantBufferManager constants(support.Device().GetConstantScratch(), support.Context(), 1, 2, 3);
    constants.BeginFrame();
    const uint64_t drawCallInfoKey = 1 | (uint64_t(16) << 32);
    constants.AddEntry(drawCallInfoKey, 16, false, 1, 5);
    constants.AddEntry(kConstantsKey, 128, false, 1, 4);
    // The entry with this key and size is recognised as the draw call info and put into group 4,
    // apart from the ordinary entry in group 0. It can then be bound alone between draws.
    EXPECT_EQ(4u, constants.GetEntry(constants.GetDrawCallInfoEntry()).group);
    support.Context().BeginRenderEncoder(mtl::Make<mtl::RenderPassDescriptor>());
    constants.BindDrawCallGroup();
    EXPECT_EQ(kMetalGroupBound, constants.GetGroup(4).state);
    EXPECT_EQ(kMetalGroupLayoutDirty, constants.GetGroup(0).state) << "only group 4 is touched";
    constants.ApplyBufferBindings(false, 1, 2);
    constants.BindDrawCallGroup();  // bound already: nothing more
    constants.ApplyBufferBindings(false, 1, 2);

    // An outside block takes index 4 from the group-0 entry bound there.
    MetalScratchAllocation block;
    support.Device().GetConstantScratch().Allocate(4096, &block, 64);
    constants.BindExternalBlock(1, 4, 2, 256, block, 32);
    // An index of a stage belongs to one entry at a time, so the earlier entry loses its vertex
    // binding and would otherwise compete for index 4.
    EXPECT_EQ(-1, constants.GetEntry(constants.FindEntry(kConstantsKey)).bindIndex[1]);
    // External entries have no buffer number: the key is the size 256 in the upper half and zero
    // below.
    const int external = constants.FindEntry(uint64_t(256) << 32);
    ASSERT_GE(external, 0);
    EXPECT_EQ(2u, constants.GetEntry(external).group);
    EXPECT_EQ(kMetalGroupWritten, constants.GetGroup(2).state);
    // The offset goes from 32 to 64 before anything is applied, so just the second one shows up in
    // the commands.
    constants.BindExternalBlock(1, 4, 2, 256, block, 64);  // the same group: the entry is reused
    EXPECT_EQ(external, constants.FindEntry(uint64_t(256) << 32));
    EXPECT_EQ(64u, constants.GetEntry(external).offset);
    constants.BindWrittenEntries();
    constants.ApplyBufferBindings(false, 1, 2);

    // The vertex stage's bound entries go to the compute stage at the same indices.
    constants.BindEntriesToComputeStage(1);
    constants.ApplyBufferBindings(false, 0, 0);
    support.Context().EndRenderPass();
    support.Context().Commit(0);
    mtl::CompleteCommandBuffers(size_t(-1));
    const ConstantBufferGroup& drawGroup = constants.GetGroup(4);
    const std::string drawOffset = std::to_string(drawGroup.allocation.offset + drawGroup.position);
    const std::string blockOffset = std::to_string(block.offset + 64);
    // The early compute command buffer commits before the render one.
    EXPECT_EQ((Lines{"setBuffers:offsets:withRange: 4 2", "setVertexBuffer:offset:atIndex: " + drawOffset + " 5",
                  "setVertexBuffer:offset:atIndex: " + blockOffset + " 4"}),
        ConstantBindingLines(support));
}

TEST(MetalConstantBuffer, SizesUnbindingSavedBlocksAndUsage)
{
    MetalDeviceTestSupport support;
    MetalConstantBufferManager constants(support.Device().GetConstantScratch(), support.Context(), 1, 2, 3);
    constants.BeginFrame();
    constants.AddEntry(kConstantsKey, 128, false, 1, 2);
    constants.AddEntry(kConstantsKey, 128, false, 2, 2);
    // Stages count 0 for compute, 1 for vertex and 2 for fragment, and the same numbers index
    // bindIndex. All three share index 2 here, so an unbind that touched the wrong stage would
    // show.
    constants.AddEntry(kConstantsKey, 128, false, 0, 2);
    EXPECT_EQ(GetMemoryManager().GetAllocator(kMemGfxDevice),
        GetMemoryManager().FindAllocatorOfPointer(&constants.GetEntry(0)))
        << "the entries are graphics-device memory";

    // Unbinding by stage kind: 1 vertex, 2 fragment, anything else compute.
    constants.UnbindIndex(2, 2);
    EXPECT_EQ((std::vector<int32_t>{2, 2, -1}),
        (std::vector<int32_t>{constants.GetEntry(0).bindIndex[0], constants.GetEntry(0).bindIndex[1],
            constants.GetEntry(0).bindIndex[2]}));
    constants.UnbindIndex(2, 7);
    EXPECT_EQ(-1, constants.GetEntry(0).bindIndex[0]);
    EXPECT_EQ(2, constants.GetEntry(0).bindIndex[1]);

    // A new size goes into the key and lays the group out again.
    const float value = 1.0f;
    // The group is written first, so the size change below has to undo an existing layout and not
    // just an initial one.
    ASSERT_EQ(1, constants.WriteEntry(0, 0, &value, sizeof(value)));
    constants.SetEntrySize(kConstantsKey, 256);
    constants.SetEntrySize(12345, 64);  // no such entry: nothing
    const uint64_t resized = 77 | (uint64_t(256) << 32);
    EXPECT_EQ(-1, constants.FindEntry(kConstantsKey));
    ASSERT_EQ(0, constants.FindEntry(resized));
    EXPECT_EQ(kMetalGroupLayoutDirty, constants.GetGroup(0).state);
    // Byte 200 lies past the old 128 bytes, so the write is accepted only if the new size is in
    // effect.
    ASSERT_EQ(1, constants.WriteEntry(0, 200, &value, sizeof(value)));
    EXPECT_EQ(256, constants.GetGroup(0).blockSize);

    // Saved blocks come back after a write that moved the group forward.
    support.Context().BeginRenderEncoder(mtl::Make<mtl::RenderPassDescriptor>());
    // Binding matters here: a bound block is not overwritten in place, so the next write moves the
    // group and leaves the saved block as it was.
    constants.BindWrittenEntries();
    const MetalConstantBufferManager::SavedGroupBlocks saved = constants.SaveGroupBlocks();
    EXPECT_EQ(nullptr, saved.address[1]) << "unused groups are not saved";
    const float other = 9.0f;
    ASSERT_EQ(1, constants.WriteEntry(0, 200, &other, sizeof(other)));
    // Restoring points the group back at the saved block, where byte 200 still holds 1.0. The 9.0
    // stays behind in the newer one.
    constants.RestoreGroupBlocks(saved);
    const ConstantBufferGroup& group = constants.GetGroup(0);
    float restored = 0;
    std::memcpy(&restored,
        static_cast<const uint8_t*>(group.allocation.contents) + group.allocation.offset + group.position + 200, 4);
    EXPECT_EQ(1.0f, restored);

    // Usage is the end of the current block; a forgotten allocation is replaced on the next layout.
    constants.RecordUsage();
    EXPECT_EQ(group.position + group.blockSize, group.used);
    const uint32_t oldOffset = group.allocation.offset;
    // Forgetting drops the allocation but not the entries. The size change then marks the layout
    // dirty, and the next write takes new memory starting at position 0.
    constants.ForgetAllocations();
    EXPECT_EQ(0u, group.allocation.size);
    constants.SetEntrySize(resized, 128);
    ASSERT_EQ(1, constants.WriteEntry(0, 0, &value, sizeof(value)));
    EXPECT_EQ(0, group.position);
    EXPECT_NE(0u, group.allocation.size);
    EXPECT_NE(oldOffset, group.allocation.offset);
    support.Context().EndRenderPass();
    support.Context().Commit(0);
    mtl::CompleteCommandBuffers(size_t(-1));
}
