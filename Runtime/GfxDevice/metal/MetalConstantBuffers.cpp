/*
 * Packs constant buffers into blocks of scratch memory and tracks which buffer and offset sit in
 * each binding slot. Entries belong to groups, and a group's entries share one block that is laid
 * out, moved and bound as a unit. A write lays out a changed group first, and moves a group
 * already bound to a new block so that commands recorded earlier keep their data. Binding passes
 * addresses to SetBuffer, which records the differences, and ApplyBufferBindings sends them to the
 * encoder. Entries are registered anew after BeginFrame, which clears them.
 */
#include "Runtime/GfxDevice/metal/MetalConstantBuffers.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/metal/MetalContext.h"

namespace
{
    const uint32_t kConstantGranule = 262144;
    const uint32_t kConstantBlockAlign = 64;

    // The name fills the low half and the size the high half: name 5 with size 16 gives
    // 0x0000001000000005. The same name with another size is therefore a different entry.
    uint64_t ConstantBufferKey(uint32_t name, uint32_t size)
    {
        return static_cast<uint64_t>(name) | (static_cast<uint64_t>(size) << 32);
    }
}

// The three special buffers are recognised by name and exact size together; a buffer with one of
// these names but another size is handled as an ordinary entry.
MetalConstantBufferManager::MetalConstantBufferManager(MetalScratchBuffer& scratch, MetalContext& context,
    uint32_t drawCallInfoName, uint32_t stereoGlobalsName, uint32_t stereoEyeIndexName)
    : m_DrawCallInfoKey(ConstantBufferKey(drawCallInfoName, 16))
    , m_StereoGlobalsKey(ConstantBufferKey(stereoGlobalsName, 1088))
    , m_StereoEyeIndexKey(ConstantBufferKey(stereoEyeIndexName, 16))
    , m_Scratch(scratch)
    , m_Context(context)
{
}

int MetalConstantBufferManager::FindEntry(uint64_t key) const
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (m_Entries[i].key == key)
            return static_cast<int>(i);
    return -1;
}

// Registers a buffer for one stage. A known key just gets its bind index for that stage replaced,
// leaving size, group and layout alone, so adding the same buffer for a second stage costs no new
// block.
void MetalConstantBufferManager::AddEntry(uint64_t key, uint32_t size, bool perDraw, int stage, int bindIndex)
{
    if (stage < 0 || stage >= 6)
        return;
    const int found = FindEntry(key);
    if (found >= 0)
    {
        m_Entries[static_cast<size_t>(found)].bindIndex[stage] = bindIndex;
        return;
    }
    ConstantBufferEntry entry;
    entry.key = key;
    entry.size = size;
    entry.bindIndex[stage] = bindIndex;
    // The index is taken before the push, so it is the position the entry is about to get. Entries
    // are appended or cleared all together, which keeps stored indices valid until ClearEntries.
    const int index = static_cast<int>(m_Entries.size());
    if (perDraw)
        entry.group = 1;
    else if (key == m_DrawCallInfoKey || key == m_StereoEyeIndexKey)
    {
        entry.group = 4;
        (key == m_DrawCallInfoKey ? m_DrawCallInfoEntry : m_StereoEyeIndexEntry) = index;
    }
    else
    {
        entry.group = 0;
        if (key == m_StereoGlobalsKey)
            m_StereoGlobalsEntry = index;
    }
    m_Entries.push_back(entry);
    // The new entry has no offset yet; the next write to the group lays it out again.
    m_Groups[entry.group].state = kMetalGroupLayoutDirty;
}

void MetalConstantBufferManager::ClearEntries()
{
    m_Entries.clear();
    for (ConstantBufferGroup& group : m_Groups)
        group.state = kMetalGroupUnused;
    // These indices point into the list just emptied, so they have to be reset with it. The groups
    // keep their allocations.
    m_DrawCallInfoEntry = m_StereoGlobalsEntry = m_StereoEyeIndexEntry = -1;
}

uint8_t* MetalConstantBufferManager::BlockAddress(const ConstantBufferGroup& group) const
{
    if (group.allocation.contents == nullptr)
        return nullptr;
    return static_cast<uint8_t*>(group.allocation.contents) + group.allocation.offset + group.position;
}

// Records how far into its allocation the group has written, capped at the allocation size.
// Position 512 with a 256-byte block gives 768. A size of 0 marks a forgotten allocation and is
// not used as a cap.
void MetalConstantBufferManager::StoreUsed(ConstantBufferGroup& group)
{
    if (!group.allocation.buffer)
        return;
    const int64_t end = int64_t(group.position) + group.blockSize;
    const int32_t used = static_cast<int32_t>(
        group.allocation.size == 0 ? end : std::min<int64_t>(group.allocation.size, end));
    if (used != group.used && used != 0)
        group.used = used;
}

void MetalConstantBufferManager::RecordUsage()
{
    for (ConstantBufferGroup& group : m_Groups)
        StoreUsed(group);
}

void MetalConstantBufferManager::ForgetAllocations()
{
    // The buffer reference stays, so the current block can still be read and copied. With size 0
    // any non-empty block fails the capacity test, so the next move or layout takes new memory.
    for (ConstantBufferGroup& group : m_Groups)
        group.allocation.size = 0;
}

void MetalConstantBufferManager::AllocateGroup(int group, uint32_t request)
{
    ConstantBufferGroup& record = m_Groups[group];
    StoreUsed(record);
    // Rounds up to whole granules: 512 bytes asks for 262144, and 262145 asks for 524288. The
    // remainder serves the group's later blocks.
    const uint32_t granules = (request + kConstantGranule - 1) / kConstantGranule * kConstantGranule;
    m_Scratch.Allocate(granules, &record.allocation, kConstantBlockAlign);
    record.position = 0;
    record.used = 0;
}

void MetalConstantBufferManager::EnsureGroupCapacity(int group)
{
    ConstantBufferGroup& record = m_Groups[group];
    // The sum is made in 64 bits so that it cannot wrap before the comparison.
    if (!record.allocation.buffer || static_cast<uint64_t>(record.position) + record.blockSize > record.allocation.size)
        AllocateGroup(group, static_cast<uint32_t>(record.blockSize));
}

// Gives the group's entries their offsets in a new block. Each size is rounded up to 64 bytes:
// entries of 16, 1088 and 100 bytes land at 0, 64 and 1152 and the block is 1280 long. Old
// contents are not carried over, so the values must be written again or brought back by
// RestoreGroupBlocks.
void MetalConstantBufferManager::LayOutGroup(int group)
{
    ConstantBufferGroup& record = m_Groups[group];
    // Steps past the old block, which recorded commands may still read; this needs the old block
    // size and so comes before it is cleared.
    record.position += record.blockSize;
    record.blockSize = 0;
    for (ConstantBufferEntry& entry : m_Entries)
    {
        if (entry.group != static_cast<uint32_t>(group))
            continue;
        entry.offset = static_cast<uint32_t>(record.blockSize);
        record.blockSize = static_cast<int32_t>(
            (record.blockSize + entry.size + kConstantBlockAlign - 1) / kConstantBlockAlign * kConstantBlockAlign);
    }
    EnsureGroupCapacity(group);
    record.state = kMetalGroupWritten;
}

// Returns 1 when bytes were written and 0 when the write was refused or would have changed
// nothing. A group in the written state is updated in place, since its current block has not been
// bound by the group passes yet.
int MetalConstantBufferManager::WriteEntry(int entryIndex, uint32_t offset, const void* data, uint32_t length)
{
    if (entryIndex < 0 || static_cast<size_t>(entryIndex) >= m_Entries.size() || data == nullptr)
        return 0;
    const ConstantBufferEntry& entry = m_Entries[static_cast<size_t>(entryIndex)];
    ConstantBufferGroup& group = m_Groups[entry.group];
    if (group.state == kMetalGroupUnused)
        return 0;
    // Must come before the address is computed, because laying out sets the entry's offset and may
    // replace the allocation.
    if (group.state == kMetalGroupLayoutDirty)
        LayOutGroup(static_cast<int>(entry.group));
    // The write must stay inside the entry (the block of the next entry follows).
    if (static_cast<uint64_t>(offset) + length > entry.size)
        return 0;
    uint8_t* destination = BlockAddress(group);
    if (destination == nullptr)
        return 0;
    destination += entry.offset + offset;
    if (group.state == kMetalGroupBound || group.state == kMetalGroupRebind)
    {
        // Short writes that match the current contents are dropped, which saves a block and a
        // rebind. Longer ones are not compared and take the copy path even when equal.
        if (length <= 64 && std::memcmp(destination, data, length) == 0)
            return 0;
        // The GPU may read the current block: copy it forward and write the copy.
        const uint8_t* previous = BlockAddress(group);
        const mtl::Ref<mtl::Buffer> keep = group.allocation.buffer;  // the old block stays alive while copied
        group.position += group.blockSize;
        EnsureGroupCapacity(static_cast<int>(entry.group));
        const uint8_t* source = previous;
        // The whole block is copied because the other entries of the group move with it and must
        // keep their values. For a 1280-byte block at position 0, a 16-byte write moves the group
        // to position 1280 and copies all 1280 bytes, if the allocation has room.
        std::memcpy(BlockAddress(group), source, static_cast<size_t>(group.blockSize));
        // Further writes now go straight into the new block, and the next BindWrittenEntries binds
        // all the group's entries again, since all their addresses changed.
        group.state = kMetalGroupWritten;
        destination = BlockAddress(group) + entry.offset + offset;
    }
    std::memcpy(destination, data, length);
    return 1;
}

// A negative bind index means the stage does not use the entry. Passing false for applyNow lets
// SetBuffer gather buffer changes so that they can be sent as one range.
void MetalConstantBufferManager::BindEntry(const ConstantBufferEntry& entry, int firstStage, int lastStage)
{
    const ConstantBufferGroup& group = m_Groups[entry.group];
    for (int stage = firstStage; stage <= lastStage; ++stage)
        if (entry.bindIndex[stage] >= 0)
            SetBuffer(stage, entry.bindIndex[stage], group.allocation.buffer,
                group.allocation.offset + static_cast<uint32_t>(group.position) + entry.offset, false);
}

// Binds the entries of groups whose block is new or whose bindings were lost. The states change in
// a second loop because entries share groups: marking a group bound at its first entry would skip
// the rest of them.
void MetalConstantBufferManager::BindWrittenEntries()
{
    for (const ConstantBufferEntry& entry : m_Entries)
    {
        const int32_t state = m_Groups[entry.group].state;
        if (state == kMetalGroupWritten || state == kMetalGroupRebind)
            BindEntry(entry, 0, kStageCount - 1);
    }
    // A group whose layout is still to be made has no memory yet: it stays to be laid out, so a
    // later write lands in a block instead of being dropped.
    for (ConstantBufferGroup& group : m_Groups)
        if (group.state == kMetalGroupWritten || group.state == kMetalGroupRebind)
            group.state = kMetalGroupBound;
}

// Handles group 4 alone, without walking all entries. Unlike BindWrittenEntries it lays out a
// group still waiting for its layout, so the block exists before its address is bound.
void MetalConstantBufferManager::BindDrawCallGroup()
{
    ConstantBufferGroup& group = m_Groups[4];
    if (group.state == kMetalGroupUnused || group.state == kMetalGroupBound)
        return;
    if (group.state == kMetalGroupLayoutDirty)
        LayOutGroup(4);
    for (int32_t entry : {m_DrawCallInfoEntry, m_StereoEyeIndexEntry})
        if (entry >= 0)
            BindEntry(m_Entries[static_cast<size_t>(entry)], 0, kStageCount - 1);
    group.state = kMetalGroupBound;
}

// Reads the bind indices of the given stage but binds to stage 0, whose slots go to the compute
// encoder. Group states are left as they are, so a later BindWrittenEntries still treats written
// groups as unbound.
void MetalConstantBufferManager::BindEntriesToComputeStage(int stage)
{
    if (stage < 0 || stage >= 6)
        return;
    for (const ConstantBufferEntry& entry : m_Entries)
    {
        const ConstantBufferGroup& group = m_Groups[entry.group];
        if (group.state == kMetalGroupLayoutDirty || entry.bindIndex[stage] < 0)
            continue;
        SetBuffer(0, entry.bindIndex[stage], group.allocation.buffer,
            group.allocation.offset + static_cast<uint32_t>(group.position) + entry.offset, false);
    }
}

void MetalConstantBufferManager::UnbindIndex(int index, int stageKind)
{
    // Kinds 1 and 2 select their own stage and any other kind selects stage 0. Just the entries'
    // bind indices are dropped; what SetBuffer recorded for the slot stays.
    const int stage = stageKind == 1 || stageKind == 2 ? stageKind : 0;
    for (ConstantBufferEntry& entry : m_Entries)
        if (entry.bindIndex[stage] == index)
            entry.bindIndex[stage] = -1;
}

void MetalConstantBufferManager::SetEntrySize(uint64_t key, uint32_t size)
{
    const int found = FindEntry(key);
    if (found < 0)
        return;
    ConstantBufferEntry& entry = m_Entries[static_cast<size_t>(found)];
    entry.size = size;
    // The size is part of the key, so both change together and the entry is no longer found under
    // its old key. Resizing 0x0000001000000005 to 32 bytes gives 0x0000002000000005.
    entry.key = (entry.key & 0xFFFFFFFFu) | (static_cast<uint64_t>(size) << 32);
    m_Groups[entry.group].state = kMetalGroupLayoutDirty;
}

// Points a group at memory allocated elsewhere and binds one entry of it to the given slot. The
// allocation replaces the group's own, so other entries of the same group are bound from it too.
void MetalConstantBufferManager::BindExternalBlock(int stage, int bindIndex, int group, uint32_t size,
    const MetalScratchAllocation& allocation, uint32_t entryOffset)
{
    if (stage < 0 || stage >= 6 || group < 0 || group >= kGroupCount)
        return;
    ConstantBufferEntry* target = nullptr;
    for (ConstantBufferEntry& entry : m_Entries)
    {
        if (entry.bindIndex[stage] != bindIndex)
            continue;
        // An entry of the same group in this slot is reused; one from another group loses the
        // slot, so that two entries do not compete for it.
        if (entry.group == static_cast<uint32_t>(group))
            target = &entry;
        else
            entry.bindIndex[stage] = -1;
        break;
    }
    if (target == nullptr)
    {
        ConstantBufferEntry entry;
        entry.key = static_cast<uint64_t>(size) << 32;
        entry.group = static_cast<uint32_t>(group);
        entry.size = size;
        m_Entries.push_back(entry);
        // The pointer is taken after the push, which may move the whole list.
        target = &m_Entries.back();
    }
    ConstantBufferGroup& record = m_Groups[group];
    record.allocation = allocation;
    record.position = 0;
    record.blockSize = 0;
    record.used = 0;
    record.state = kMetalGroupWritten;
    target->bindIndex[stage] = bindIndex;
    target->offset = entryOffset;
}

// Saves addresses and sizes, not contents, and holds no reference to the buffers. The memory must
// stay alive and unchanged until RestoreGroupBlocks has copied from it.
MetalConstantBufferManager::SavedGroupBlocks MetalConstantBufferManager::SaveGroupBlocks() const
{
    SavedGroupBlocks saved;
    for (int g = 0; g < kGroupCount; ++g)
    {
        const ConstantBufferGroup& group = m_Groups[g];
        if (group.state == kMetalGroupWritten || group.state == kMetalGroupBound || group.state == kMetalGroupRebind)
        {
            saved.address[g] = BlockAddress(group);
            saved.size[g] = group.blockSize;
        }
    }
    return saved;
}

// Copies saved blocks into the groups' current ones, for instance after a new layout moved them. A
// block is copied only if its size is unchanged, since another size means other offsets, and not
// if the group never moved.
void MetalConstantBufferManager::RestoreGroupBlocks(const SavedGroupBlocks& saved)
{
    for (int g = 0; g < kGroupCount; ++g)
    {
        if (saved.address[g] == nullptr)
            continue;
        if (m_Groups[g].state == kMetalGroupLayoutDirty)
            LayOutGroup(g);
        uint8_t* current = BlockAddress(m_Groups[g]);
        if (current != nullptr && saved.size[g] == m_Groups[g].blockSize && current != saved.address[g])
            std::memmove(current, saved.address[g], static_cast<size_t>(saved.size[g]));
    }
}

void MetalConstantBufferManager::BeginFrame()
{
    // Group 0 starts the frame in new memory; the 512 bytes asked for are rounded up to one
    // granule of 262144.
    AllocateGroup(0, 512);
    m_Groups[0].blockSize = 0;
    for (int group : {1, 4})
    {
        // Groups 1 and 4 go on in their allocation behind the last block. Clearing the block size
        // afterwards keeps the next layout from stepping over the same block twice.
        m_Groups[group].position += m_Groups[group].blockSize;
        m_Groups[group].blockSize = 0;
    }
    m_Groups[2] = ConstantBufferGroup();
    m_Groups[3] = ConstantBufferGroup();
    ClearEntries();
}

// Keeps the contents but has the groups bound again. A write in the rebind state moves to a new
// block, as for a bound group. Groups that are unused or not laid out have no block to rebind and
// keep their state.
void MetalConstantBufferManager::InvalidateBindings()
{
    for (ConstantBufferGroup& group : m_Groups)
        if (group.state == kMetalGroupWritten || group.state == kMetalGroupBound)
            group.state = kMetalGroupRebind;
}

// A new encoder starts with no buffers bound, so both steps are needed. Without the table reset
// SetBuffer would find the same buffer and offset and send nothing; without the group reset bound
// groups would not be offered to it again.
void MetalConstantBufferManager::OnEncoderChanged()
{
    ResetBufferBindings();
    InvalidateBindings();
}

void MetalConstantBufferManager::ResetBufferBindings()
{
    for (int stage = 0; stage < kStageCount; ++stage)
    {
        for (int slot = 0; slot < kBufferSlots; ++slot)
        {
            m_Buffers[stage][slot] = nullptr;
            m_Offsets[stage][slot] = 0;
        }
        m_BufferChanges[stage] = MetalBindingRange();
        m_AnyChanges[stage] = MetalBindingRange();
    }
}

// Records a slot's buffer and offset and ignores a call that changes neither. Buffer changes and
// all changes are tracked in separate ranges, which lets ApplyBufferBindings tell when an offset
// update is enough.
void MetalConstantBufferManager::SetBuffer(int stage, int index, const mtl::Ref<mtl::Buffer>& buffer, uint32_t offset,
    bool applyNow)
{
    if (stage < 0 || stage >= kStageCount || index < 0 || index >= kBufferSlots)
        return;
    const uint64_t extended = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(offset)));
    bool apply = applyNow;
    if (m_Buffers[stage][index] != buffer)
    {
        m_Buffers[stage][index] = buffer;
        m_BufferChanges[stage].Widen(index);
        m_Offsets[stage][index] = extended;
        m_AnyChanges[stage].Widen(index);
    }
    else if (m_Offsets[stage][index] != extended)
    {
        m_Offsets[stage][index] = extended;
        m_AnyChanges[stage].Widen(index);
        // With no buffer change pending in the stage, a new offset is sent at once as a cheap
        // offset update. Otherwise it waits and goes out with the pending buffers.
        apply = apply || m_BufferChanges[stage].dirtyMin < 0;
    }
    if (apply)
        ApplyBufferBindings(false, stage, stage);
}

// Sends one contiguous range per stage: the slots changed since the last call, or with all set,
// the slots touched since the last reset. Unchanged slots inside the range are sent again with
// their recorded values, so changes to slots 2 and 5 send four slots.
void MetalConstantBufferManager::ApplyBufferBindings(bool all, int firstStage, int lastStage)
{
    for (int stage = std::max(firstStage, 0); stage <= std::min(lastStage, kStageCount - 1); ++stage)
    {
        const MetalBindingRange& range = m_AnyChanges[stage];
        const int32_t low = all ? range.everMin : range.dirtyMin;
        const int32_t high = all ? range.everMax : range.dirtyMax;
        if (low < 0 || high < low)
            continue;
        const uint64_t count = static_cast<uint64_t>(high) - static_cast<uint64_t>(low) + 1;
        // Metal can change an offset alone only where a buffer is already bound. A pending buffer
        // change or a full resend therefore rules this path out.
        const bool offsetOnly = !all && count == 1 && m_BufferChanges[stage].dirtyMin < 0;
        const uint64_t first = static_cast<uint64_t>(low);
        const mtl::Ref<mtl::Buffer>* buffers = &m_Buffers[stage][low];
        const uint64_t* offsets = &m_Offsets[stage][low];
        if (stage == 0)
        {
            mtl::Ref<mtl::ComputeCommandEncoder> encoder = m_Context.GetEarlyComputeEncoder();
            if (offsetOnly)
                encoder->setBufferOffset(*offsets, first);
            else if (count == 1)
                encoder->setBuffer(*buffers, *offsets, first);
            else
                encoder->setBuffers(buffers, offsets, first, count);
        }
        else
        {
            const mtl::Ref<mtl::RenderCommandEncoder>& encoder = m_Context.GetRenderEncoder();
            const bool vertex = stage == 1;
            if (offsetOnly)
                vertex ? encoder->setVertexBufferOffset(*offsets, first)
                       : encoder->setFragmentBufferOffset(*offsets, first);
            else if (count == 1)
                vertex ? encoder->setVertexBuffer(*buffers, *offsets, first)
                       : encoder->setFragmentBuffer(*buffers, *offsets, first);
            else
                vertex ? encoder->setVertexBuffers(buffers, offsets, first, count)
                       : encoder->setFragmentBuffers(buffers, offsets, first, count);
        }
        // Clears just the changed range; the range of slots ever used stays for a later call with
        // all set.
        m_AnyChanges[stage].dirtyMin = m_BufferChanges[stage].dirtyMin = -1;
        m_AnyChanges[stage].dirtyMax = m_BufferChanges[stage].dirtyMax = 0;
    }
}
