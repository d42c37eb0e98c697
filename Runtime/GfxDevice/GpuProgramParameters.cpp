/*
 * Records what a GPU program reads and turns property sheets into the byte blocks that feed it.
 * The Add calls gather the declarations. ComputeValuesSize must follow them, because it sorts the
 * values, counts their groups and fixes the block size the later steps rely on. PrepareValues then
 * writes a complete block from a local sheet, a global sheet and the device's built-ins, and can
 * list the places to patch later. ApplyPropertySheetToGpuProgram writes a sparser block, with its
 * sections in the same order, holding what a single sheet supplies.
 */
#include "Runtime/GfxDevice/GpuProgramParameters.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // Null until SetDefaultTextureFunction installs it; callers test it first and use texture id 0
    // without it.
    DefaultTextureFunction s_DefaultTextureFunction = nullptr;
    // While this is null, MakeCheckedTextureBinding treats every texture as not multisampled.
    TextureMultisampledFunction s_TextureMultisampledFunction = nullptr;

    // The values are array indices: they select from kElementSize and kSheetKind, and pick the
    // per-group patch list and total in GpuProgramPatchLists. Reordering them means reordering
    // those tables too.
    enum ValueGroup
    {
        kGroupScalar = 0,
        kGroupVector = 1,
        kGroupMatrix = 2,
    };

    // Bytes per array element by ValueGroup: one float, four floats, sixteen floats. A vector
    // always takes 16 bytes in the block, even when the shader declares fewer columns.
    const uint32_t kElementSize[3] = {4, 16, 64};
    const ShaderPropertyType kSheetKind[3] = {kShaderPropFloat, kShaderPropVector, kShaderPropMatrix};

    // Null usedNames means the caller does not collect names. The id -1 is recorded as well, while
    // other negative ids, such as built-in ids with the top bit set, are left out.
    void InsertUsedName(GpuProgramUsedNames* usedNames, int32_t id)
    {
        // Built-in ids lie above 2^30 and are not the program's own names.
        if (usedNames && (id == -1 || (id >= 0 && id < (1 << 30))))
            usedNames->insert(id);
    }

    // Appends raw bytes to an array that may already hold other data. Positions count from the
    // array's size at construction, so nothing else may shrink or rewrite the array while a block
    // is being written.
    class BlockWriter
    {
    public:
        explicit BlockWriter(dynamic_array<uint8_t>& out) : m_Out(out), m_Start(out.size()) {}

        size_t Position() const { return m_Out.size() - m_Start; }
        // The data must not point into the output array itself, since the resize may move the
        // storage before the copy reads it.
        void Put(const void* data, size_t size)
        {
            const size_t at = m_Out.size();
            // The old size is read before this call and the data pointer after it, because growing
            // can reallocate. The bytes added are uninitialized until the copy fills them.
            m_Out.resize_uninitialized(at + size);
            memcpy(m_Out.data() + at, data, size);
        }
        void Zeros(size_t size)
        {
            const size_t at = m_Out.size();
            m_Out.resize_uninitialized(at + size);
            memset(m_Out.data() + at, 0, size);
        }
        void Put32(uint32_t value) { Put(&value, 4); }
        void Put64(uint64_t value) { Put(&value, 8); }
        // Packs the sorted position and the element count into one 4-byte word, position first.
        // Both have to fit in 16 bits.
        void PutHeader(uint32_t parameterIndex, uint32_t count)
        {
            const uint16_t header[2] = {static_cast<uint16_t>(parameterIndex), static_cast<uint16_t>(count)};
            Put(header, sizeof(header));
        }

    private:
        dynamic_array<uint8_t>& m_Out;
        size_t m_Start;
    };

    // The group of a value parameter at a sorted position.
    ValueGroup GroupOf(uint32_t position, uint32_t scalarCount, uint32_t vectorCount)
    {
        // Works only on a list SortValues has ordered. With 2 scalars and 3 vectors, positions 0
        // to 1 are scalars, 2 to 4 are vectors and 5 onward are matrices.
        if (position < scalarCount)
            return kGroupScalar;
        return position < scalarCount + vectorCount ? kGroupVector : kGroupMatrix;
    }

    // Sorts a value list and counts its scalars, vectors and matrices.
    void SortValues(dynamic_array<GpuProgramValueParam>& values, uint32_t& scalars, uint32_t& vectors,
        uint32_t& matrices)
    {
        // Orders by rows, then columns, then the matrix bit, which brings scalars to the front.
        // The sort is stable, so values of the same shape keep the order they were added in, and a
        // value's position is the same for the same sequence of Add calls.
        std::stable_sort(values.begin(), values.end(),
            [](const GpuProgramValueParam& a, const GpuProgramValueParam& b) {
                if (a.rows != b.rows)
                    return a.rows < b.rows;
                if (a.columns != b.columns)
                    return a.columns < b.columns;
                // Only bit 0 marks a matrix; the other flag bits must not affect the order.
                return (a.isMatrix & 1) < (b.isMatrix & 1);
            });
        const uint32_t count = static_cast<uint32_t>(values.size());
        uint32_t i = 0;
        // A single element is a scalar, also when flagged a matrix; a one-column matrix of several
        // rows stays a matrix.
        while (i < count && values[i].rows == 1 && values[i].columns == 1)
            ++i;
        scalars = i;
        // The vector run ends at the first entry with the matrix bit, and everything from there on
        // is counted as a matrix. A float, a float4 and a flagged 4x4 give counts of 1, 1 and 1.
        while (i < count && !(values[i].isMatrix & 1))
            ++i;
        vectors = i - scalars;
        matrices = count - i;
    }

    uint32_t SectionSize(const dynamic_array<GpuProgramValueParam>& values, uint32_t scalars, uint32_t vectors)
    {
        // Starts at 4 for the end marker. A float and a float4 array of 3 then add 4 + 4 and 48 +
        // 4, so the section takes 64 bytes. This has to match what WritePreparedSection writes.
        uint32_t size = 4;
        for (uint32_t i = 0; i < values.size(); ++i)
        {
            const uint32_t element = kElementSize[GroupOf(i, scalars, vectors)];
            const int32_t arraySize = values[i].arraySize;
            size += (arraySize <= 0 ? element : static_cast<uint32_t>(arraySize) * element) + 4;
        }
        return size;
    }

    uint32_t HeaderCount(const GpuProgramValueParam& param)
    {
        // An array size of 0 or less means a plain, non-array value, which still takes one
        // element.
        return static_cast<uint32_t>(std::max(param.arraySize, 1));
    }

    // Writes the section of the values the sheet has.
    void WriteSheetSection(BlockWriter& writer, const dynamic_array<GpuProgramValueParam>& values, uint32_t scalars,
        uint32_t vectors, const ShaderPropertySheet& sheet)
    {
        // Values the sheet lacks leave no trace in the section, so a reader must use the position
        // in each header to tell which value follows. That position is the sorted one, valid for
        // the order ComputeValuesSize left.
        for (uint32_t i = 0; i < values.size(); ++i)
        {
            const ValueGroup group = GroupOf(i, scalars, vectors);
            const int found = sheet.Find(kSheetKind[group], values[i].nameID);
            if (found < 0)
                continue;
            const int32_t descriptor = sheet.GetOffsetWord(found);
            const void* data = sheet.GetValueData(descriptor);
            if (data == nullptr)
                continue;
            // Takes the smaller of the stored and declared counts, so the copy neither reads past
            // the sheet's data nor exceeds the declared array.
            const uint32_t count = std::min(static_cast<uint32_t>(ShaderPropertySheet::ElementCountOf(descriptor)),
                HeaderCount(values[i]));
            writer.PutHeader(i, count);
            writer.Put(data, count * kElementSize[group]);
        }
        writer.Put32(kGpuValueSectionEnd);
    }

    // Where a value's bytes were found. The data pointer is borrowed from a sheet or from the
    // device's built-in values, so it is copied at once and not kept. Null data means no source
    // had the value; otherwise where is the sheet's data offset or the built-in index.
    struct FoundValue
    {
        const uint8_t* data = nullptr;
        uint32_t stride = 0;
        uint32_t count = 0;
        int32_t where = -1;
        GpuProgramValueSource source = kValueSourceNowhere;
    };

    FoundValue FindValue(ValueGroup group, int32_t id, const ShaderPropertySheet* local,
        const ShaderPropertySheet* global)
    {
        FoundValue result;
        // The local sheet comes first so that it overrides the global one. The loop index is also
        // cast to the source, so this order must match the local and global enumerators.
        const ShaderPropertySheet* sheets[2] = {local, global};
        for (int s = 0; s < 2; ++s)
        {
            if (sheets[s] == nullptr)
                continue;
            const int found = sheets[s]->Find(kSheetKind[group], id);
            if (found < 0)
                continue;
            const int32_t descriptor = sheets[s]->GetOffsetWord(found);
            result.data = static_cast<const uint8_t*>(sheets[s]->GetValueData(descriptor));
            if (result.data == nullptr)
                continue;
            result.stride = kElementSize[group];
            result.count = ShaderPropertySheet::ElementCountOf(descriptor);
            result.where = ShaderPropertySheet::DataOffsetOf(descriptor);
            result.source = static_cast<GpuProgramValueSource>(s);
            return result;
        }
        // Tested after the sheets and before the built-ins. The separate source lets
        // WritePreparedSection skip the patch for a value that has no name to look up later.
        if (id == kShaderPropertyIdUnset)
        {
            result.source = kValueSourceUnsetName;
            return result;
        }
        // GetGfxDevice is called only when a real device exists; without one a built-in name ends
        // up as found nowhere.
        const bool installed = !IsNullGfxDevice();
        const ShaderPropertyKind kind = FastPropertyName::KindOf(id);
        const int32_t index = FastPropertyName::BuiltinIndexOf(id);
        if (installed && kind == kShaderPropertyBuiltinVector && index < kBuiltinVectorCount)
        {
            result.data = reinterpret_cast<const uint8_t*>(
                GetGfxDevice().GetBuiltinParamValues().GetVectorParam(index).GetPtr());
            result.stride = sizeof(Vector4f);
            // Clips the array to the end of the built-in table. A four-element array that starts
            // two entries before the end yields a count of 2.
            result.count = std::min(GetBuiltinVectorArraySize(index), kBuiltinVectorCount - index);
        }
        else if (installed && kind == kShaderPropertyBuiltinMatrix && index < kBuiltinMatrixCount)
        {
            result.data = reinterpret_cast<const uint8_t*>(
                GetGfxDevice().GetBuiltinParamValues().GetMatrixParam(index).GetPtr());
            result.stride = sizeof(Matrix4x4f);
            result.count = std::min(GetBuiltinMatrixArraySize(index), kBuiltinMatrixCount - index);
        }
        else
            return result;
        result.where = index;
        result.source = kValueSourceBuiltin;
        return result;
    }

    void WriteDefaultElement(BlockWriter& writer, ValueGroup group)
    {
        // A matrix nobody set becomes the identity instead of zeros, which would collapse whatever
        // it transforms. Scalars and vectors default to zero.
        if (group == kGroupMatrix)
        {
            Matrix4x4f identity;
            identity.SetIdentity();
            writer.Put(identity.GetPtr(), sizeof(Matrix4x4f));
        }
        else
            writer.Zeros(kElementSize[group]);
    }

    void WritePreparedSection(BlockWriter& writer, const dynamic_array<GpuProgramValueParam>& values, uint32_t scalars,
        uint32_t vectors, const ShaderPropertySheet* local, const ShaderPropertySheet* global, size_t baseOffset,
        GpuProgramPatchLists* patches)
    {
        // Unlike WriteSheetSection, this writes every value at its full declared size, found or
        // not. The section's layout therefore depends only on the declarations, and a later patch
        // can overwrite a value in place.
        for (uint32_t i = 0; i < values.size(); ++i)
        {
            const ValueGroup group = GroupOf(i, scalars, vectors);
            const uint32_t element = kElementSize[group];
            const uint32_t headerCount = HeaderCount(values[i]);
            const FoundValue found = FindValue(group, values[i].nameID, local, global);
            writer.PutHeader(i, headerCount);
            // Taken after the header, so a patch addresses the value's data and leaves the header
            // alone.
            const size_t position = writer.Position();
            uint32_t written = 0;
            if (found.data)
            {
                const uint32_t copied = std::min(found.count, headerCount);
                // The source may have another shape than the parameter: a scalar fed from a
                // built-in vector takes its first 4 of 16 bytes, and a matrix fed from a vector
                // gets 16 bytes followed by 48 zeros.
                const uint32_t bytes = std::min(element, found.stride);
                for (uint32_t e = 0; e < copied; ++e)
                {
                    writer.Put(found.data + static_cast<size_t>(e) * found.stride, bytes);
                    writer.Zeros(element - bytes);
                }
                written = copied;
            }
            else
            {
                // Only the first element gets the default; the remaining elements of an array are
                // zero-filled below, also for matrices.
                WriteDefaultElement(writer, group);
                written = 1;
            }
            // Fills the declared elements the source did not supply. A float4 array of 4 with 2
            // stored elements gets 32 bytes copied and 32 bytes of zeros here.
            writer.Zeros(static_cast<size_t>(headerCount - written) * element);
            // Local values are final for this block. Global, built-in and not-found values may
            // change or appear later, so each gets a patch record. A not-found one is recorded
            // with a stored count of 0 and where as -1.
            if (patches && found.source != kValueSourceLocal && found.source != kValueSourceUnsetName)
            {
                GpuProgramValuePatch patch = {};
                // The writer's position counts from the start of this block; baseOffset shifts it
                // to where the block sits in the buffer that the patches address.
                patch.position = position + baseOffset;
                patch.nameID = values[i].nameID;
                patch.where = found.where;
                patch.storedCount = static_cast<uint16_t>(found.data ? found.count : 0);
                patch.headerCount = static_cast<uint16_t>(headerCount);
                patches->values[group].push_back(patch);
                patches->valueTotals[group] += headerCount;
            }
        }
        writer.Put32(kGpuValueSectionEnd);
    }

    // A built-in texture record holds the texture id in its first word and its dimension in the second.
    bool BuiltinTextureQualifies(int index, int wantedDimension, uint32_t& outTexture)
    {
        // Dimension 1 in the request accepts a texture of any dimension. On failure outTexture is
        // left as it was, so the caller's initial value survives.
        if (IsNullGfxDevice() || index < 0 || index >= kBuiltinTextureCount)
            return false;
        const BuiltinTextureRecord& record = GetGfxDevice().GetBuiltinParamValues().GetTextureParam(index);
        const uint32_t texture = static_cast<uint32_t>(record.words[0]);
        const int dimension = static_cast<int>(record.words[1]);
        if (texture == 0 || (wantedDimension != 1 && dimension != wantedDimension))
            return false;
        outTexture = texture;
        return true;
    }

    // Finds a constant-buffer binding with a non-zero buffer id in the sheets, in order.
    bool FindBufferBinding(int32_t id, const ShaderPropertySheet* const* sheets, int sheetCount,
        ShaderPropertyBuffer& out, int& outSheet, int32_t& outWhere)
    {
        // A binding with buffer id 0 counts as unset, so the search moves on to the next sheet.
        // The out parameters are written only on success.
        for (int s = 0; s < sheetCount; ++s)
        {
            if (sheets[s] == nullptr)
                continue;
            const int found = sheets[s]->Find(kShaderPropBuffer, id);
            if (found < 0)
                continue;
            const ShaderPropertyBuffer buffer = sheets[s]->GetBuffer(found);
            if (buffer.bufferID == 0)
                continue;
            out = buffer;
            outSheet = s;
            outWhere = ShaderPropertySheet::DataOffsetOf(sheets[s]->GetOffsetWord(found));
            return true;
        }
        return false;
    }

    // A constant buffer whose contents come from a bound buffer instead of from values in the
    // block. The first field is its index in the constant buffer list, and each record takes 16
    // bytes in the block.
    struct Override
    {
        uint32_t constantBuffer;
        uint32_t bufferID;
        uint64_t offset;
    };

    void WriteOverrides(BlockWriter& writer, const dynamic_array<Override>& overrides)
    {
        writer.Put32(static_cast<uint32_t>(overrides.size()));
        for (const Override& entry : overrides)
        {
            writer.Put32(entry.constantBuffer);
            writer.Put32(entry.bufferID);
            writer.Put64(entry.offset);
        }
    }

    GfxTextureParam MakeTextureBinding(uint32_t texture, const GpuProgramTextureParam& param)
    {
        return GfxTextureParam{param.index, param.samplerIndex, param.multisampled ? 1u : 0u, texture};
    }
}

// Replaces a texture whose multisampling does not match the parameter by a default texture and
// logs an error. A binding is returned either way, so the caller's binding count does not change.
GfxTextureParam MakeCheckedTextureBinding(uint32_t texture, const GpuProgramTextureParam& param)
{
    const bool expected = param.multisampled != 0;
    const bool multisampled = s_TextureMultisampledFunction && s_TextureMultisampledFunction(texture);
    if (multisampled == expected)
        return MakeTextureBinding(texture, param);
    if (multisampled)
        LUDEX_LOG_ERROR(
            "A multisampled texture being bound to a non-multisampled sampler. Disabling in order to "
            "avoid undefined behavior. Please use Texture2DMS in the shader.");
    else
        LUDEX_LOG_ERROR(
            "A non-multisampled texture being bound to a multisampled sampler. Disabling in order to "
            "avoid undefined behavior. Please enable the bindMS flag on the texture.");
    const uint32_t fallback = s_DefaultTextureFunction ? s_DefaultTextureFunction(param.dimension, false) : 0;
    return GfxTextureParam{param.index, param.samplerIndex, multisampled ? 1u : 0u, fallback};
}

void SetDefaultTextureFunction(DefaultTextureFunction function)
{
    s_DefaultTextureFunction = function;
}

void SetTextureMultisampledFunction(TextureMultisampledFunction function)
{
    s_TextureMultisampledFunction = function;
}

GpuProgramParameters::GpuProgramParameters()
    : m_ScalarCount(0)
    , m_VectorCount(0)
    , m_MatrixCount(0)
    , m_ValuesSize(0)
    , m_GlobalValues(kMemDynamicArray)
    , m_BufferParams(kMemDynamicArray)
    , m_Samplers(kMemDynamicArray)
{
}

dynamic_array<GpuProgramValueParam>* GpuProgramParameters::ValueListFor(int constantBufferIndex)
{
    // Any negative index selects the values outside constant buffers. The returned pointer is good
    // only until another constant buffer is added, since that can move the buffers and their
    // lists.
    if (constantBufferIndex < 0)
        return &m_GlobalValues;
    if (static_cast<size_t>(constantBufferIndex) < m_ConstantBuffers.size())
        return &m_ConstantBuffers[constantBufferIndex].values;
    LUDEX_LOG_ERROR("GpuProgramParameters: constant buffer index %d is out of range", constantBufferIndex);
    return nullptr;
}

void GpuProgramParameters::AddStructMember(int constantBufferIndex, int structIndex, int32_t nameID, int offset,
    int type, int rows, int columns)
{
    // A negative struct index becomes a huge number in the cast and fails the same range check.
    if (constantBufferIndex < 0 || static_cast<size_t>(constantBufferIndex) >= m_ConstantBuffers.size() ||
        static_cast<size_t>(structIndex) >= m_ConstantBuffers[constantBufferIndex].structs.size())
    {
        LUDEX_LOG_ERROR("GpuProgramParameters: struct %d of constant buffer %d does not exist", structIndex,
            constantBufferIndex);
        return;
    }
    m_ConstantBuffers[constantBufferIndex].structs[structIndex].members.push_back(
        GpuProgramStructMember{nameID, offset, type, static_cast<uint8_t>(rows), static_cast<uint8_t>(columns)});
}

int GpuProgramParameters::AddConstantBuffer(const char* name, int size, int kind, int bindIndex)
{
    GpuProgramConstantBuffer buffer;
    buffer.nameID = PropertyIdFromName(name);
    buffer.size = size;
    buffer.kind = kind;
    buffer.bindIndex = bindIndex;
    // Nothing merges buffers by name, so adding a name twice makes two entries. The returned index
    // stays valid because buffers are never reordered; only the values inside them are sorted.
    m_ConstantBuffers.push_back(std::move(buffer));
    return static_cast<int>(m_ConstantBuffers.size()) - 1;
}

int GpuProgramParameters::AddStructParam(int constantBufferIndex, const char* name, int offset, int stride,
    int arraySize)
{
    // Callers need to check for -1 before passing it on, because AddValueParam and AddMatrixParam
    // read a struct index of -1 as "not in a struct".
    if (constantBufferIndex < 0 || static_cast<size_t>(constantBufferIndex) >= m_ConstantBuffers.size())
        return -1;
    GpuProgramStructParam param;
    param.nameID = PropertyIdFromName(name);
    param.offset = offset;
    param.stride = stride;
    param.arraySize = arraySize;
    std::vector<GpuProgramStructParam>& structs = m_ConstantBuffers[constantBufferIndex].structs;
    structs.push_back(std::move(param));
    return static_cast<int>(structs.size()) - 1;
}

void GpuProgramParameters::SetStructArraySize(int constantBufferIndex, int structIndex, int arraySize)
{
    if (constantBufferIndex < 0 || static_cast<size_t>(constantBufferIndex) >= m_ConstantBuffers.size())
        return;
    std::vector<GpuProgramStructParam>& structs = m_ConstantBuffers[constantBufferIndex].structs;
    if (structIndex >= 0 && static_cast<size_t>(structIndex) < structs.size())
        structs[structIndex].arraySize = arraySize;
}

// Moves a struct's start down when a member turns up below it, and returns the start now in force.
// It never moves the start up. With a bad index the given offset comes straight back.
int GpuProgramParameters::LowerStructOffset(int constantBufferIndex, int structIndex, int offset)
{
    if (constantBufferIndex < 0 || static_cast<size_t>(constantBufferIndex) >= m_ConstantBuffers.size())
        return offset;
    std::vector<GpuProgramStructParam>& structs = m_ConstantBuffers[constantBufferIndex].structs;
    if (structIndex < 0 || static_cast<size_t>(structIndex) >= structs.size())
        return offset;
    GpuProgramStructParam& param = structs[structIndex];
    if (offset < param.offset)
    {
        // Member offsets are relative to the struct, so they grow by what the start drops. A
        // struct at 32 with a member at 4, lowered to 16, gets the member at 20, and its absolute
        // place stays 36.
        for (GpuProgramStructMember& member : param.members)
            member.offset += param.offset - offset;
        param.offset = offset;
    }
    return param.offset;
}

void GpuProgramParameters::AddValueParam(const char* name, int index, int arraySize, int type, int columns,
    int constantBufferIndex, int structIndex, GpuProgramUsedNames* usedNames)
{
    const int32_t id = PropertyIdFromName(name);
    if (structIndex == -1)
    {
        // Stored as one row without the matrix bit, so SortValues groups it as a scalar or vector
        // by its column count.
        if (dynamic_array<GpuProgramValueParam>* list = ValueListFor(constantBufferIndex))
            list->push_back(GpuProgramValueParam{id, index, arraySize, type, 1, static_cast<uint8_t>(columns), 0});
    }
    else
        AddStructMember(constantBufferIndex, structIndex, id, index, type, 1, columns);
    InsertUsedName(usedNames, id);
}

void GpuProgramParameters::AddMatrixParam(const char* name, int index, int arraySize, int type, int rows, int columns,
    int constantBufferIndex, int structIndexAndFlags, GpuProgramUsedNames* usedNames)
{
    const int32_t id = PropertyIdFromName(name);
    // The low 16 bits are a signed struct index and the high 16 bits are flags. The signed cast
    // turns 0xFFFF back into -1, so 0x0001FFFF means no struct with flags 1.
    const int structIndex = static_cast<int16_t>(structIndexAndFlags & 0xFFFF);
    const int flags = (static_cast<uint32_t>(structIndexAndFlags) >> 16) & 0xFFFF;
    if (structIndex == -1)
    {
        // The per-draw matrices get a slot the device fills each draw; the world and inverse world
        // matrices are not values.
        int builtin = -1;
        // Names that are not per-draw matrices, or lie beyond the slot table, fall back to -1 and
        // are handled as ordinary values only.
        if (!FindBuiltinPerDrawMatrix(name, &builtin) || builtin >= kBuiltinPerDrawMatrixCount)
            builtin = -1;
        if (builtin >= 0)
        {
            GpuProgramBuiltinMatrixSlot& slot = m_BuiltinMatrixSlots[builtin];
            slot.offset = index;
            slot.rows = static_cast<int16_t>(rows);
            slot.columns = static_cast<int16_t>(columns);
            if (constantBufferIndex >= 0 && static_cast<size_t>(constantBufferIndex) < m_ConstantBuffers.size())
            {
                const GpuProgramConstantBuffer& buffer = m_ConstantBuffers[constantBufferIndex];
                // Combines size and name so that buffers with the same name but different sizes
                // get different keys. Size 256 and name id 5 give 0x0000010000000005.
                slot.bufferKey = (static_cast<uint64_t>(static_cast<uint32_t>(buffer.size)) << 32) |
                    static_cast<uint32_t>(buffer.nameID);
                slot.constantBufferIndex = constantBufferIndex;
            }
            slot.splitRows = (flags >> 1) & 1;
        }
        // Built-ins 0 and 1 live in their slots alone. Other per-draw matrices are entered both in
        // a slot and in the value list.
        if (builtin != 0 && builtin != 1)
        {
            if (dynamic_array<GpuProgramValueParam>* list = ValueListFor(constantBufferIndex))
                list->push_back(GpuProgramValueParam{id, index, arraySize, type, static_cast<uint8_t>(rows),
                    static_cast<uint8_t>(columns), static_cast<uint8_t>(flags & 0xFF)});
        }
    }
    else
        AddStructMember(constantBufferIndex, structIndex, id, index, type, rows, columns);
    InsertUsedName(usedNames, id);
}

void GpuProgramParameters::AddMatrixParamFromShaderData(const char* name, int index, int arraySize, int type, int rows,
    int columns, int constantBufferIndex, int structIndex, GpuProgramUsedNames* usedNames)
{
    // The mask keeps a struct index of -1 from setting all the flag bits; AddMatrixParam
    // sign-extends it again.
    AddMatrixParam(name, index, arraySize, type, rows, columns, constantBufferIndex,
        (kGpuMatrixFlagMatrix << 16) | (structIndex & 0xFFFF), usedNames);
}

void GpuProgramParameters::AddTextureParam(const char* name, int index, int samplerIndex, bool multisampled,
    int dimension, GpuProgramUsedNames* usedNames)
{
    const int32_t id = PropertyIdFromName(name);
    m_TextureParams.push_back(GpuProgramTextureParam{id, index, samplerIndex, multisampled ? 1 : 0, dimension});
    InsertUsedName(usedNames, id);
}

void GpuProgramParameters::AddUAVParam(const char* name, int index, int declaredIndex, GpuProgramUsedNames* usedNames)
{
    const int32_t id = PropertyIdFromName(name);
    m_UAVParams.push_back(GpuProgramUAVParam{id, index, declaredIndex});
    InsertUsedName(usedNames, id);
}

void GpuProgramParameters::AddBufferParam(const char* name, int index, GpuProgramUsedNames* usedNames,
    int counterBinding, int counterOffset)
{
    const int32_t id = PropertyIdFromName(name);
    // The block identifies a buffer by its position in this list, not by its bind index, so the
    // list order must not change once blocks have been written.
    m_BufferParams.push_back(GpuProgramBufferParam{id, index, counterBinding, counterOffset});
    InsertUsedName(usedNames, id);
}

// Call this after the last Add and before any block is written. Blocks name values by sorted
// position, so a block written before the sort no longer matches the parameters.
void GpuProgramParameters::ComputeValuesSize()
{
    m_Version.Change();
    SortValues(m_GlobalValues, m_ScalarCount, m_VectorCount, m_MatrixCount);
    uint32_t size = SectionSize(m_GlobalValues, m_ScalarCount, m_VectorCount);
    for (GpuProgramConstantBuffer& buffer : m_ConstantBuffers)
    {
        SortValues(buffer.values, buffer.scalarCount, buffer.vectorCount, buffer.matrixCount);
        // Buffers of a non-zero kind contribute just an end marker. PrepareValues makes the same
        // choice, and the two must agree or the reserved size is wrong.
        size += buffer.kind != 0 ? 4 : SectionSize(buffer.values, buffer.scalarCount, buffer.vectorCount);
    }
    // Per entry this reserves an override record, a sampler, a buffer record and a texture
    // binding. The last 16 cover the texture, sampler and override counts and the buffer end
    // marker. It is an upper limit, as buffer records take 8 of their 20 bytes. With nothing
    // declared the total is 4 + 16 = 20.
    size += 16 * static_cast<uint32_t>(m_ConstantBuffers.size()) + 8 * static_cast<uint32_t>(m_Samplers.size()) +
        20 * static_cast<uint32_t>(m_BufferParams.size()) + 16 * static_cast<uint32_t>(m_TextureParams.size()) + 16;
    m_ValuesSize = size;
}

// Appends one complete block to out: global values, one section per constant buffer, textures,
// buffers, samplers, overrides, then zero padding up to the computed size. The local sheet wins
// over the global one. Pass patches to learn which entries did not come from the local sheet.
void GpuProgramParameters::PrepareValues(const ShaderPropertySheet* localSheet, const ShaderPropertySheet* globalSheet,
    dynamic_array<uint8_t>& out, size_t baseOffset, GpuProgramPatchLists* patches, bool* outMissingTexture) const
{
    // Reserves the whole block up front so that the many small writes do not reallocate one by
    // one.
    out.reserve(out.size() + m_ValuesSize);
    BlockWriter writer(out);
    const ShaderPropertySheet* sheets[2] = {localSheet, globalSheet};

    WritePreparedSection(writer, m_GlobalValues, m_ScalarCount, m_VectorCount, localSheet, globalSheet, baseOffset,
        patches);
    dynamic_array<Override> overrides(kMemTempAlloc);
    for (size_t i = 0; i < m_ConstantBuffers.size(); ++i)
    {
        const GpuProgramConstantBuffer& buffer = m_ConstantBuffers[i];
        ShaderPropertyBuffer bound;
        int sheet = 0;
        int32_t where = -1;
        // A bound buffer takes precedence over individual values. The section still gets its end
        // marker, because sections are matched to constant buffers by order alone; the binding
        // itself goes into the overrides at the end.
        if (FindBufferBinding(buffer.nameID, sheets, 2, bound, sheet, where))
        {
            overrides.push_back(
                Override{static_cast<uint32_t>(i), bound.bufferID, static_cast<uint64_t>(bound.offset)});
            writer.Put32(kGpuValueSectionEnd);
        }
        else if (buffer.kind != 0)
            writer.Put32(kGpuValueSectionEnd);
        else
            WritePreparedSection(writer, buffer.values, buffer.scalarCount, buffer.vectorCount, localSheet, globalSheet,
                baseOffset, patches);
    }

    writer.Put32(static_cast<uint32_t>(m_TextureParams.size()));
    for (size_t j = 0; j < m_TextureParams.size(); ++j)
    {
        const GpuProgramTextureParam& param = m_TextureParams[j];
        uint32_t texture = 0;
        int32_t where = -1;
        int32_t patchName = param.nameID;
        GpuProgramValueSource source = kValueSourceNowhere;
        // A parameter that itself names a built-in texture tries the device first; the sheets are
        // searched only if that texture is absent or has the wrong dimension.
        if (FastPropertyName::KindOf(param.nameID) == kShaderPropertyBuiltinTexture &&
            BuiltinTextureQualifies(FastPropertyName::BuiltinIndexOf(param.nameID), param.dimension, texture))
        {
            source = kValueSourceBuiltin;
            where = FastPropertyName::BuiltinIndexOf(param.nameID);
        }
        // Stops at the first sheet that yields a texture of any sort, so a built-in default named
        // by the local sheet beats a real texture in the global sheet.
        for (int s = 0; s < 2 && source == kValueSourceNowhere; ++s)
        {
            if (sheets[s] == nullptr)
                continue;
            const int found = sheets[s]->Find(kShaderPropTexture, param.nameID);
            if (found < 0)
                continue;
            const ShaderTextureProperty entry = sheets[s]->GetTexture(found);
            const int32_t defaultName = entry.defaultTextureName;
            // An entry with no texture or the wrong dimension does not end the search. Its default
            // texture name is tried next, and after that the following sheet.
            if (entry.textureId != 0 && (param.dimension == 1 || entry.textureDimension == param.dimension))
            {
                texture = entry.textureId;
                source = static_cast<GpuProgramValueSource>(s);
                where = ShaderPropertySheet::DataOffsetOf(sheets[s]->GetOffsetWord(found));
            }
            else if (FastPropertyName::KindOf(defaultName) == kShaderPropertyBuiltinTexture &&
                BuiltinTextureQualifies(FastPropertyName::BuiltinIndexOf(defaultName), param.dimension, texture))
            {
                source = kValueSourceBuiltin;
                where = FastPropertyName::BuiltinIndexOf(defaultName);
            }
        }
        // The patch has to name the built-in actually used, which may come from the sheet entry's
        // default and not from the parameter. Index 3 becomes 0xC0000003.
        if (source == kValueSourceBuiltin)
            patchName = static_cast<int32_t>(0xC0000000u | static_cast<uint32_t>(where));
        if (source == kValueSourceNowhere)
        {
            texture = s_DefaultTextureFunction ? s_DefaultTextureFunction(param.dimension, param.multisampled != 0) : 0;
            // The flag is only ever raised here, so the caller must clear it beforehand.
            if (outMissingTexture)
                *outMissingTexture = true;
        }
        const size_t position = writer.Position();
        // The default texture was requested with the parameter's own multisampled setting, so it
        // skips the check that textures from the sheets and the built-ins go through.
        const GfxTextureParam binding = source == kValueSourceNowhere
            ? MakeTextureBinding(texture, param)
            : MakeCheckedTextureBinding(texture, param);
        writer.Put(&binding, sizeof(binding));
        // Differs from the value patches: a texture found nowhere gets no record and is reported
        // through outMissingTexture instead.
        if (patches && (source == kValueSourceGlobal || source == kValueSourceBuiltin))
        {
            GpuProgramTexturePatch patch = {};
            patch.position = position + baseOffset;
            patch.nameID = patchName;
            patch.where = where;
            patch.parameterIndex = param.index;
            patch.samplerIndex = param.samplerIndex;
            patch.marker = 0x10001;
            patch.dimension = static_cast<uint16_t>(param.dimension);
            patch.multisampled = param.multisampled != 0 ? 1 : 0;
            patches->textures.push_back(patch);
            ++patches->recordCount;
        }
    }

    for (size_t j = 0; j < m_BufferParams.size(); ++j)
    {
        // Starts zeroed so that a buffer no sheet binds is written with id 0.
        ShaderPropertyBuffer bound = {0, 0, 0};
        int sheet = 0;
        int32_t where = -1;
        const bool found = FindBufferBinding(m_BufferParams[j].nameID, sheets, 2, bound, sheet, where);
        writer.Put32(static_cast<uint32_t>(j));
        // Taken after the list index, so a patch replaces just the buffer id.
        const size_t position = writer.Position();
        writer.Put32(bound.bufferID);
        // A buffer found nowhere is patched too, with where as -1, so that one bound later can
        // still reach the block.
        if (patches && !(found && sheet == 0))
        {
            GpuProgramBufferPatch patch = {};
            patch.position = position + baseOffset;
            patch.nameID = m_BufferParams[j].nameID;
            patch.where = found ? where : -1;
            patch.marker = 0x10001;
            patches->buffers.push_back(patch);
            ++patches->recordCount;
        }
    }
    // Buffer records carry no count in front, so this impossible list index ends them.
    writer.Put32(0xFFFFFFFFu);

    writer.Put32(static_cast<uint32_t>(m_Samplers.size()));
    for (uint64_t sampler : m_Samplers)
        writer.Put64(sampler);
    WriteOverrides(writer, overrides);

    // The block takes valuesSize bytes in the stream; what it leaves unused is zero.
    if (writer.Position() < m_ValuesSize)
        writer.Zeros(m_ValuesSize - writer.Position());
}

// Writes just what this one sheet has, with no defaults, patches or padding, so the block's size
// varies with the sheet. ComputeValuesSize must have run on the parameters first, as the group
// counts and sorted positions come from it.
void ApplyPropertySheetToGpuProgram(const GpuProgramParameters& parameters, const ShaderPropertySheet& sheet,
    dynamic_array<uint8_t>& out)
{
    BlockWriter writer(out);
    WriteSheetSection(writer, parameters.GetGlobalValues(), parameters.GetScalarCount(), parameters.GetVectorCount(),
        sheet);
    dynamic_array<Override> overrides(kMemTempAlloc);
    const ShaderPropertySheet* sheets[1] = {&sheet};
    const std::vector<GpuProgramConstantBuffer>& buffers = parameters.GetConstantBuffers();
    for (size_t i = 0; i < buffers.size(); ++i)
    {
        ShaderPropertyBuffer bound;
        int found = 0;
        int32_t where = -1;
        if (FindBufferBinding(buffers[i].nameID, sheets, 1, bound, found, where))
        {
            overrides.push_back(
                Override{static_cast<uint32_t>(i), bound.bufferID, static_cast<uint64_t>(bound.offset)});
            writer.Put32(kGpuValueSectionEnd);
        }
        else if (buffers[i].kind == 2)
            writer.Put32(kGpuValueSectionEnd);
        else
            WriteSheetSection(writer, buffers[i].values, buffers[i].scalarCount, buffers[i].vectorCount, sheet);
    }

    // Gathered first because the count precedes the bindings in the block and is unknown until the
    // sheet has been searched. Parameters without a usable texture are left out, not given a
    // default.
    dynamic_array<GfxTextureParam> bindings(kMemTempAlloc);
    for (const GpuProgramTextureParam& param : parameters.GetTextureParams())
    {
        const int found = sheet.Find(kShaderPropTexture, param.nameID);
        if (found < 0)
            continue;
        const ShaderTextureProperty entry = sheet.GetTexture(found);
        if (entry.textureId != 0 && (param.dimension == 1 || entry.textureDimension == param.dimension))
            bindings.push_back(MakeCheckedTextureBinding(entry.textureId, param));
    }
    writer.Put32(static_cast<uint32_t>(bindings.size()));
    if (!bindings.empty())
        writer.Put(bindings.data(), bindings.size() * sizeof(GfxTextureParam));

    const dynamic_array<GpuProgramBufferParam>& bufferParams = parameters.GetBufferParams();
    for (size_t j = 0; j < bufferParams.size(); ++j)
    {
        // Looks the buffer up directly, so an entry that holds id 0 is still written, unlike the
        // constant buffer bindings above.
        const int found = sheet.Find(kShaderPropBuffer, bufferParams[j].nameID);
        if (found < 0)
            continue;
        writer.Put32(static_cast<uint32_t>(j));
        writer.Put32(sheet.GetBuffer(found).bufferID);
    }
    writer.Put32(0xFFFFFFFFu);
    // The sampler count is zero because a sheet supplies no samplers here, but the word must be
    // present to keep the section order.
    writer.Put32(0);
    WriteOverrides(writer, overrides);
}

// Tells whether programs of a type are useless on the running device. Without a device, or with
// the null renderer, it answers false, so nothing is skipped when the target is unknown.
bool CanSkipGpuProgramType(int programType)
{
    if (IsNullGfxDevice())
        return false;
    const GfxDeviceRenderer renderer = GetGfxDevice().GetRenderer();
    if (renderer == kGfxRendererNull)
        return false;
    if (programType >= 2 && programType <= 8)
    {
        // Types 2 to 8 can run only on the OpenGL renderers, and there only if the device
        // capabilities list them.
        if (renderer != kGfxRendererOpenGLES20 && renderer != kGfxRendererOpenGLES3x &&
            renderer != kGfxRendererOpenGLCore)
            return true;
        const GraphicsCaps& caps = GetGraphicsCaps();
        // Clamps the reported count to 0 through 10, which bounds how far the loop reads into the
        // type array.
        const int count = std::min(std::max(caps.supportedShaderTypeCount, 0), 10);
        for (int i = 0; i < count; ++i)
        {
            if (caps.supportedShaderTypes[i] == programType)
                return false;
        }
        return true;
    }
    if (programType == 1 || (programType >= 9 && programType <= 22) || programType == 25)
        return true;
    // These two are kept on Metal alone: type 23 gives false there and true on OpenGL ES. Types
    // not named in any of the tests, such as 0 or 26, fall through to false and are kept.
    if (programType == 23 || programType == 24)
        return renderer != kGfxRendererMetal;
    return false;
}
