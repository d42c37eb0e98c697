// Constant buffers on Metal: every constant buffer of the current programs is an entry of one
// manager, packed into groups whose blocks live in the frame's scratch memory. A block the GPU may
// already read is copied forward before it is written. The manager also keeps the per-stage
// buffer argument tables with dirty ranges, so that encoders get the fewest calls.
#pragma once

#include <cstdint>

#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/Utilities/dynamic_array.h"

class MetalContext;

enum MetalConstantGroupState : int32_t
{
    kMetalGroupUnused = 0,
    kMetalGroupLayoutDirty = 1,
    kMetalGroupWritten = 2,
    kMetalGroupBound = 3,
    kMetalGroupRebind = 4,  // bound in an earlier encoder: content valid, bind again
};

struct ConstantBufferGroup
{
    MetalScratchAllocation allocation;
    int32_t position = 0;
    int32_t blockSize = 0;
    int32_t used = 0;
    int32_t state = kMetalGroupUnused;
};

struct ConstantBufferEntry
{
    uint64_t key = 0;  // low half: property name id; high half: size
    uint32_t group = 0;
    uint32_t size = 0;
    uint32_t offset = 0;
    int32_t bindIndex[6] = {-1, -1, -1, -1, -1, -1};
};

class MetalConstantBufferManager
{
public:
    static const int kGroupCount = 5;
    static const int kStageCount = 3;
    static const int kBufferSlots = 31;

    // The special buffers' name ids (their keys carry sizes 16, 1088 and 16).
    MetalConstantBufferManager(MetalScratchBuffer& scratch, MetalContext& context, uint32_t drawCallInfoName,
        uint32_t stereoGlobalsName, uint32_t stereoEyeIndexName);

    void AddEntry(uint64_t key, uint32_t size, bool perDraw, int stage, int bindIndex);
    int FindEntry(uint64_t key) const;
    void ClearEntries();
    // 1 when bytes were written, 0 when nothing changed or no program uses the entry.
    int WriteEntry(int entry, uint32_t offset, const void* data, uint32_t length);
    void BindWrittenEntries();
    // Group 4 only ("LudexDrawCallInfo", "LudexStereoEyeIndex"): laid out if needed and bound.
    void BindDrawCallGroup();
    // Entries bound at the given stage, bound at the same indices in the compute stage.
    void BindEntriesToComputeStage(int stage);
    // stageKind 1 vertex, 2 fragment, anything else compute.
    void UnbindIndex(int index, int stageKind);
    void SetEntrySize(uint64_t key, uint32_t size);
    void BindExternalBlock(int stage, int bindIndex, int group, uint32_t size, const MetalScratchAllocation& allocation,
        uint32_t entryOffset);
    struct SavedGroupBlocks
    {
        const uint8_t* address[kGroupCount] = {};
        int32_t size[kGroupCount] = {};
    };
    SavedGroupBlocks SaveGroupBlocks() const;
    void RestoreGroupBlocks(const SavedGroupBlocks& saved);
    // Closes the write ranges of the command buffer: each group's used bytes.
    void RecordUsage();
    // End of frame: groups take fresh memory on their next layout.
    void ForgetAllocations();
    void BeginFrame();
    void InvalidateBindings();
    void OnEncoderChanged();
    void ResetBufferBindings();
    void SetBuffer(int stage, int index, const mtl::Ref<mtl::Buffer>& buffer, uint32_t offset, bool applyNow);
    void ApplyBufferBindings(bool all, int firstStage, int lastStage);

    const ConstantBufferGroup& GetGroup(int group) const { return m_Groups[group]; }
    const ConstantBufferEntry& GetEntry(int entry) const { return m_Entries[static_cast<size_t>(entry)]; }
    int GetDrawCallInfoEntry() const { return m_DrawCallInfoEntry; }
    int GetStereoGlobalsEntry() const { return m_StereoGlobalsEntry; }
    int GetStereoEyeIndexEntry() const { return m_StereoEyeIndexEntry; }

private:
    void LayOutGroup(int group);
    void StoreUsed(ConstantBufferGroup& group);
    void BindEntry(const ConstantBufferEntry& entry, int firstStage, int lastStage);
    void EnsureGroupCapacity(int group);
    void AllocateGroup(int group, uint32_t request);
    uint8_t* BlockAddress(const ConstantBufferGroup& group) const;

    ConstantBufferGroup m_Groups[kGroupCount];
    dynamic_array<ConstantBufferEntry> m_Entries{kMemGfxDevice};
    int32_t m_DrawCallInfoEntry = -1;
    int32_t m_StereoGlobalsEntry = -1;
    int32_t m_StereoEyeIndexEntry = -1;
    uint64_t m_DrawCallInfoKey, m_StereoGlobalsKey, m_StereoEyeIndexKey;
    mtl::Ref<mtl::Buffer> m_Buffers[kStageCount][kBufferSlots];
    uint64_t m_Offsets[kStageCount][kBufferSlots] = {};
    MetalBindingRange m_BufferChanges[kStageCount];
    MetalBindingRange m_AnyChanges[kStageCount];
    MetalScratchBuffer& m_Scratch;
    MetalContext& m_Context;
};
