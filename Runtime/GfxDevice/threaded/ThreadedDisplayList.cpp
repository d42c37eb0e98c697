/*
 * Keeps a recorded run of command bytes together with patches, the places in it whose shader
 * values are looked up anew on each call. A recording context gathers the patches in one table per
 * kind, and ThreadedDisplayList takes a copy of them with the bytes. Values then reach the bytes
 * in one of two ways: WritePatchValues packs them into a buffer that ReadPatchValues later spreads
 * over the bytes, or ApplyPatchesInPlace resolves them straight into place. The packed buffer has
 * no headers, so writer and reader must walk the same patches in the same order with the same
 * sizes.
 */
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

namespace
{
    // Indexed by patch kind, so the order must follow the enum. Each size must equal what
    // DisplayListResolvePatch writes per element of that kind.
    constexpr size_t kDisplayListElementSizes[kDisplayListPatchKindCount] = {4, 16, 64, 16, 4};

    // Float, vector and matrix patches cover slotSize elements, the other kinds a single one: a
    // matrix patch with slotSize 3 takes 3 * 64 = 192 bytes. The size calculation, the writer and
    // the reader all rely on this one answer.
    size_t DisplayListPatchBytes(int kind, const DisplayListPatch& patch)
    {
        return kind <= kDisplayListPatchMatrix
            ? kDisplayListElementSizes[kind] * patch.slotSize
            : kDisplayListElementSizes[kind];
    }

    // The sheet entry of a kind whose value starts at a byte offset, or -1.
    int DisplayListFindByOffset(const ShaderPropertySheet& sheet, ShaderPropertyType type, int32_t offset)
    {
        // Searches the entries of one type in turn. The offset word packs more than the offset, so
        // it is unpacked before the comparison.
        for (int i = sheet.GetRangeBegin(type); i < sheet.GetRangeEnd(type); ++i)
            if (ShaderPropertySheet::DataOffsetOf(sheet.GetOffsetWord(i)) == offset)
                return i;
        return -1;
    }

    // The bytes of the built-in table the id's tag names, from its entry to the end of that table; the
    // kind of the patch does not choose the table.
    size_t DisplayListBuiltinBytes(int32_t nameID, const GfxDevice& device, const uint8_t*& source)
    {
        const BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
        const int index = ShaderPropertySheet::BuiltinIndex(nameID);
        const uint8_t* begin = nullptr;
        size_t bytes = 0;
        switch (FastPropertyName::KindOf(nameID))
        {
            case kShaderPropertyBuiltinVector:
                // An index past the end of its table leaves source null and bytes 0, and the
                // caller then copies nothing.
                if (index < kBuiltinVectorCount)
                {
                    begin = reinterpret_cast<const uint8_t*>(&builtins.GetVectorParam(index));
                    // Counts from the entry to the end of the table, so an array value can
                    // continue into the following entries but not beyond them; the last vector
                    // leaves 16 bytes.
                    bytes = size_t(kBuiltinVectorCount - index) * sizeof(Vector4f);
                }
                break;
            case kShaderPropertyBuiltinMatrix:
                if (index < kBuiltinMatrixCount)
                {
                    begin = reinterpret_cast<const uint8_t*>(&builtins.GetMatrixParam(index));
                    bytes = size_t(kBuiltinMatrixCount - index) * sizeof(Matrix4x4f);
                }
                break;
            default:
                if (index < kBuiltinTextureCount)
                {
                    begin = reinterpret_cast<const uint8_t*>(&builtins.GetTextureParam(index));
                    bytes = size_t(kBuiltinTextureCount - index) * sizeof(BuiltinTextureRecord);
                }
                break;
        }
        source = begin;
        return bytes;
    }

    // Copies up to slotSize elements of a float, vector or matrix value; answers how many.
    int DisplayListResolveValue(int kind, const DisplayListPatch& patch, const ShaderPropertySheet* sheet,
        const GfxDevice& device, uint8_t* slot)
    {
        const size_t elementSize = kDisplayListElementSizes[kind];
        // The name -1 also passes as a built-in code, so it is excluded here and treated as an
        // ordinary name that the sheet may or may not hold.
        if (ShaderPropertySheet::IsBuiltinNameCode(patch.nameID) && patch.nameID != -1)
        {
            const uint8_t* source = nullptr;
            const size_t bytes = DisplayListBuiltinBytes(patch.nameID, device, source);
            // The remaining bytes are divided by the size of the patch's kind, not the table's.
            // The last vector fills up to 4 floats, but for a matrix 16 / 64 gives 0, and the
            // caller falls back to its default.
            const int count = std::min<int>(static_cast<int>(bytes / elementSize), patch.slotSize);
            if (count > 0)
                std::memcpy(slot, source, count * elementSize);
            return std::max(count, 0);
        }
        if (sheet == nullptr)
            return 0;
        // A recorded offset is honoured only where the call's sheet holds a value of this kind there,
        // and never for more elements than that value has: a list replayed with another sheet must
        // not read past that sheet's value buffer.
        const ShaderPropertyType type = static_cast<ShaderPropertyType>(kind);
        const int entry = patch.sheetOffset == -1
            ? sheet->Find(type, patch.nameID)
            : DisplayListFindByOffset(*sheet, type, patch.sheetOffset);
        if (entry < 0)
            return 0;
        const int32_t descriptor = sheet->GetOffsetWord(entry);
        // A descriptor with an element count of 0 stands for a single value, so it counts as 1.
        const int stored = std::max(ShaderPropertySheet::ElementCountOf(descriptor), 1);
        // With 8 elements stored, 4 recorded and a slotSize of 6, a lookup by offset copies 4,
        // while a lookup by name ignores the recorded size and copies 6.
        const int available = patch.sheetOffset == -1 ? stored : std::min<int>(stored, patch.recordedArraySize);
        const int count = std::min<int>(available, patch.slotSize);
        const void* data = sheet->GetValueData(descriptor);
        if (data == nullptr || count <= 0)
            return 0;
        std::memcpy(slot, data, count * elementSize);
        return count;
    }

    // Fills the patch's whole slot on every path, with a default where no value is found. The slot
    // may still hold the values of an earlier call, which must not show through.
    void DisplayListResolvePatch(int kind, const DisplayListPatch& patch, const ShaderPropertySheet* sheet,
        const GfxDevice& device, uint8_t* slot)
    {
        if (kind <= kDisplayListPatchMatrix)
        {
            const int copied = DisplayListResolveValue(kind, patch, sheet, device, slot);
            // Elements beyond those found get a default: with slotSize 4 and one value copied,
            // elements 1 to 3 become identity matrices, or zeros for floats and vectors.
            for (int i = copied; i < patch.slotSize; ++i)
            {
                uint8_t* element = slot + i * kDisplayListElementSizes[kind];
                if (kind == kDisplayListPatchMatrix)
                    std::memcpy(element, &Matrix4x4f::identity, sizeof(Matrix4x4f));
                else
                    std::memset(element, 0, kDisplayListElementSizes[kind]);
            }
            return;
        }
        if (kind == kDisplayListPatchInt)
        {
            // Zero remains when there is no sheet or the sheet has no such entry.
            int32_t value = 0;
            const int entry = sheet == nullptr ? -1
                : patch.sheetOffset == -1
                ? sheet->Find(kShaderPropInt, patch.nameID)
                : DisplayListFindByOffset(*sheet, kShaderPropInt, patch.sheetOffset);
            if (entry >= 0)
                value = sheet->GetIntAt(entry);
            std::memcpy(slot, &value, sizeof(value));
            return;
        }
        // Built-ins and sheet values bind as the device binds them outside a list, multisampling checked.
        GfxTextureParam binding = {};
        // Rebuilds the sampler description from the patch; the two binding words carry the
        // parameter and sampler index that AddStagePatches stored as unsigned.
        const GpuProgramTextureParam sampler = {patch.nameID, static_cast<int32_t>(patch.bindingWord0),
            static_cast<int32_t>(patch.bindingWord1), patch.samplerMultisampled, patch.samplerDimension};
        if (ShaderPropertySheet::IsBuiltinNameCode(patch.nameID) && patch.nameID != -1)
        {
            const int index = ShaderPropertySheet::BuiltinIndex(patch.nameID);
            const uint32_t texture = index < kBuiltinTextureCount
                ? static_cast<uint32_t>(device.GetBuiltinParamValues().GetTextureParam(index).words[0])
                : 0;
            binding = MakeCheckedTextureBinding(texture, sampler);
        }
        else if (patch.sheetOffset != -1 && sheet != nullptr)
        {
            const int entry = DisplayListFindByOffset(*sheet, kShaderPropTexture, patch.sheetOffset);
            // An entry that the call's sheet lacks binds texture 0, still through the same check
            // against the sampler.
            binding = MakeCheckedTextureBinding(entry >= 0 ? sheet->GetTexture(entry).textureId : 0, sampler);
        }
        // The binding is still all zero here if the patch is no built-in and has no recorded
        // offset, or if there is no sheet. Unlike values, textures are not looked up by name.
        std::memcpy(slot, &binding, sizeof(binding));
    }
}

DisplayListRecordingContext::DisplayListRecordingContext(MemLabelId label)
    : patches{dynamic_array<DisplayListPatch>(label), dynamic_array<DisplayListPatch>(label),
          dynamic_array<DisplayListPatch>(label), dynamic_array<DisplayListPatch>(label),
          dynamic_array<DisplayListPatch>(label)}
{
    Reset();
}

// The totals count elements, not patches, and just for the array kinds: two float patches with
// slotSize 3 and 5 add 8.
void DisplayListRecordingContext::AddPatch(DisplayListPatchKind kind, const DisplayListPatch& patch)
{
    patches[kind].push_back(patch);
    if (kind <= kDisplayListPatchMatrix)
        totals[kind] += patch.slotSize;
}

// Takes over the patches of one shader stage. Their positions are relative to that stage's
// parameter block, so blockOffset is added to make them offsets into the whole recording: position
// 32 in a block at 256 becomes 288.
void DisplayListRecordingContext::AddStagePatches(const GpuProgramPatchLists& lists, uint64_t blockOffset)
{
    // Values from a sheet are found again at their offset in the call's sheet; built-ins by their
    // tagged names, values found nowhere by name.
    for (int kind = kDisplayListPatchFloat; kind <= kDisplayListPatchMatrix; ++kind)
        for (const GpuProgramValuePatch& value : lists.values[kind])
        {
            DisplayListPatch patch = {};
            patch.valueOffset = blockOffset + value.position;
            patch.nameID = value.nameID;
            patch.sheetOffset = ShaderPropertySheet::IsBuiltinNameCode(value.nameID) ? -1 : value.where;
            // Caps later lookups by offset, so that a call does not copy more elements than the
            // value had when it was recorded.
            patch.recordedArraySize = value.storedCount;
            patch.slotSize = value.headerCount;
            AddPatch(static_cast<DisplayListPatchKind>(kind), patch);
        }
    for (const GpuProgramTexturePatch& texture : lists.textures)
    {
        DisplayListPatch patch = {};
        patch.valueOffset = blockOffset + texture.position;
        patch.nameID = texture.nameID;
        patch.sheetOffset = ShaderPropertySheet::IsBuiltinNameCode(texture.nameID) ? -1 : texture.where;
        patch.bindingWord0 = static_cast<uint32_t>(texture.parameterIndex);
        patch.bindingWord1 = static_cast<uint32_t>(texture.samplerIndex);
        patch.recordedArraySize = patch.slotSize = 1;
        patch.samplerDimension = texture.dimension;
        patch.samplerMultisampled = texture.multisampled;
        AddPatch(kDisplayListPatchTexture, patch);
    }
}

// Makes the context ready for another recording. The constructor relies on it for its starting
// values too, so a new field has to be reset here.
void DisplayListRecordingContext::Reset()
{
    for (dynamic_array<DisplayListPatch>& table : patches)
        table.clear();
    std::fill(std::begin(totals), std::end(totals), 0u);
    oneShot = shadersSet = false;
    std::fill(std::begin(stageFlags), std::end(stageFlags), false);
    stencilRefBits = 0;
}

DisplayListData::DisplayListData(MemLabelId label)
    : bytes(label)
    , patches{dynamic_array<DisplayListPatch>(label), dynamic_array<DisplayListPatch>(label),
          dynamic_array<DisplayListPatch>(label), dynamic_array<DisplayListPatch>(label),
          dynamic_array<DisplayListPatch>(label)}
    , totals{0, 0, 0}
{
}

// Gives the exact size of the buffer that WritePatchValues fills. Values lie back to back without
// padding, so the buffer must be accessed by byte copies.
size_t DisplayListData::GetPatchValuesSize() const
{
    size_t size = 0;
    for (int kind = 0; kind < kDisplayListPatchKindCount; ++kind)
        for (const DisplayListPatch& patch : patches[kind])
            size += DisplayListPatchBytes(kind, patch);
    return size;
}

// The destination must hold GetPatchValuesSize() bytes. A null sheet is allowed: built-ins still
// resolve and everything else gets its default.
void DisplayListData::WritePatchValues(uint8_t* destination, const ShaderPropertySheet* sheet,
    const GfxDevice& device) const
{
    for (int kind = 0; kind < kDisplayListPatchKindCount; ++kind)
        for (const DisplayListPatch& patch : patches[kind])
        {
            DisplayListResolvePatch(kind, patch, sheet, device, destination);
            destination += DisplayListPatchBytes(kind, patch);
        }
}

void DisplayListData::ReadPatchValues(const uint8_t* source)
{
    for (int kind = 0; kind < kDisplayListPatchKindCount; ++kind)
        for (const DisplayListPatch& patch : patches[kind])
        {
            const size_t size = DisplayListPatchBytes(kind, patch);
            // The offset is checked first so that the unsigned subtraction cannot wrap. With 100
            // bytes, a patch of 16 at offset 96 passes the first test but not the second, as 4
            // bytes remain, and is skipped.
            if (patch.valueOffset <= bytes.size() && size <= bytes.size() - patch.valueOffset)
                std::memcpy(bytes.data() + patch.valueOffset, source, size);
            // Advances even for a skipped patch, because the writer packed a value for it;
            // otherwise every later patch would receive its neighbour's data.
            source += size;
        }
}

// Does without the packed buffer, so the sheet and the device's built-in values must be readable
// at the moment of the call. The earlier values in the bytes are overwritten.
void DisplayListData::ApplyPatchesInPlace(const ShaderPropertySheet* sheet, const GfxDevice& device)
{
    for (int kind = 0; kind < kDisplayListPatchKindCount; ++kind)
        for (const DisplayListPatch& patch : patches[kind])
        {
            const size_t size = DisplayListPatchBytes(kind, patch);
            if (patch.valueOffset <= bytes.size() && size <= bytes.size() - patch.valueOffset)
                DisplayListResolvePatch(kind, patch, sheet, device, bytes.data() + patch.valueOffset);
        }
}

void GfxDisplayList::Release()
{
    // Acquire-release: the last owner sees every write the others made before letting go.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The label is a member of the object being deleted, so it is copied out first.
    const MemLabelId label = m_Label;
    LUDEX_DELETE(this, label);
}

// Copies the bytes, patches and flags, so the recording buffer and the context can be reused as
// soon as this returns.
ThreadedDisplayList::ThreadedDisplayList(MemLabelId label, const void* bytes, size_t size,
    const DisplayListRecordingContext& context)
    : GfxDisplayList(label), m_Data(label), m_ShadersSet(context.shadersSet), m_StencilRefBits(context.stencilRefBits)
{
    for (int kind = 0; kind < kDisplayListPatchKindCount; ++kind)
        m_Data.patches[kind] = context.patches[kind];
    std::copy(std::begin(context.totals), std::end(context.totals), m_Data.totals);
    m_Data.bytes.resize_uninitialized(size);
    // An empty recording may come with a null pointer, which memcpy must not be given even for
    // zero bytes.
    if (size != 0)
        std::memcpy(m_Data.bytes.data(), bytes, size);
    std::copy(std::begin(context.stageFlags), std::end(context.stageFlags), m_StageFlags);
}

// Plays the list through the current device, which has to be a GfxDeviceClient; with any other
// device the call does nothing. Afterwards the client's own state is brought in line with what the
// list leaves behind: stage flags if the recording set shaders, and the stencil reference bits in
// every case.
void ThreadedDisplayList::Call(const ShaderPropertySheet* sheet)
{
    GfxDeviceClient* client = dynamic_cast<GfxDeviceClient*>(&GetGfxDevice());
    if (client == nullptr)
        return;
    client->CallDisplayList(*this, sheet);
    if (m_ShadersSet)
        client->CopyRecordingState(m_StageFlags);
    client->SetGlobalStencilRefBits(static_cast<int>(m_StencilRefBits));
}
