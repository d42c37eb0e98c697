// Blocks of device commands recorded once and executed many times. Shader values that may change
// between executions are patched into the recorded bytes at each call.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

class GfxDevice;
class ShaderPropertySheet;
struct GpuProgramPatchLists;

enum DisplayListPatchKind
{
    kDisplayListPatchFloat = 0,
    kDisplayListPatchVector = 1,
    kDisplayListPatchMatrix = 2,
    kDisplayListPatchTexture = 3,
    kDisplayListPatchInt = 4,
    kDisplayListPatchKindCount = 5,
};

// Where a value sits in the recorded bytes and which property fills it.
struct DisplayListPatch
{
    uint64_t valueOffset;
    int32_t nameID;
    // Byte offset of the value in the sheet's value buffer; -1: looked up by name at call time.
    int32_t sheetOffset;
    uint32_t bindingWord0;
    uint32_t bindingWord1;
    uint16_t recordedArraySize;
    uint16_t slotSize;
    // Texture patches: the sampler's dimension and multisampling, which the binding is checked against.
    uint16_t samplerDimension;
    uint16_t samplerMultisampled;
};

// What a recording collects beside its bytes.
struct DisplayListRecordingContext
{
    explicit DisplayListRecordingContext(MemLabelId label);
    void AddPatch(DisplayListPatchKind kind, const DisplayListPatch& patch);
    // The patches of a stage's values block that starts at blockOffset of the recorded bytes: values
    // and textures not taken from the local sheet (buffer bindings stay as recorded).
    void AddStagePatches(const GpuProgramPatchLists& lists, uint64_t blockOffset);
    void Reset();

    dynamic_array<DisplayListPatch> patches[kDisplayListPatchKindCount];
    uint32_t totals[3];
    bool oneShot;
    bool shadersSet;
    bool stageFlags[6];
    uint32_t stencilRefBits;
};

struct DisplayListData
{
    explicit DisplayListData(MemLabelId label);

    // Bytes of the patch values one call sends, packed per kind.
    size_t GetPatchValuesSize() const;
    void WritePatchValues(uint8_t* destination, const ShaderPropertySheet* sheet, const GfxDevice& device) const;
    void ReadPatchValues(const uint8_t* source);
    void ApplyPatchesInPlace(const ShaderPropertySheet* sheet, const GfxDevice& device);

    dynamic_array<uint8_t> bytes;
    dynamic_array<DisplayListPatch> patches[kDisplayListPatchKindCount];
    uint32_t totals[3];
};

class GfxDisplayList
{
public:
    explicit GfxDisplayList(MemLabelId label) : m_Label(label), m_RefCount(1) {}
    virtual ~GfxDisplayList() = default;
    GfxDisplayList(const GfxDisplayList&) = delete;
    GfxDisplayList& operator=(const GfxDisplayList&) = delete;

    virtual void Call(const ShaderPropertySheet* sheet) = 0;
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one destroys the list.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

private:
    MemLabelId m_Label;
    std::atomic<int32_t> m_RefCount;
};

class ThreadedDisplayList : public GfxDisplayList
{
public:
    ThreadedDisplayList(MemLabelId label, const void* bytes, size_t size, const DisplayListRecordingContext& context);

    // Executes the list: recorded (with the patch values) when the client records, else patched
    // and run at once on the calling thread.
    void Call(const ShaderPropertySheet* sheet) override;

    DisplayListData& GetData() { return m_Data; }
    const DisplayListData& GetData() const { return m_Data; }
    bool GetShadersSet() const { return m_ShadersSet; }
    const bool* GetStageFlags() const { return m_StageFlags; }
    uint32_t GetStencilRefBits() const { return m_StencilRefBits; }

private:
    DisplayListData m_Data;
    bool m_ShadersSet;
    bool m_StageFlags[6];
    uint32_t m_StencilRefBits;
};
