// Recording, copying and clearing of rendering command buffers.
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"

#include <algorithm>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GPUFence.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/SharedPropertySheet.h"

namespace
{
    // GetRenderCommandName indexes this by command type, so the order must follow the command
    // enumeration. A new command needs its name inserted at the same position.
    const char* const kCommandNames[kRenderCommandTypeCount] = {"DrawRenderer", "DrawMesh", "DrawProcedural",
        "DrawProceduralIndexed", "DrawProceduralIndirect", "DrawProceduralIndexedIndirect", "DrawMeshInstanced",
        "DrawMeshInstancedIndirect", "DrawOcclusionMesh", "SetCompute(Int/Float/Vector/Matrix)Param(s)",
        "SetComputeTextureParam", "SetComputeBufferParam", "DispatchCompute", "CopyCounterValue", "SetRenderTarget",
        "SetRTBuffers", "SetRandomWriteTarget (RenderTexture)", "SetRandomWriteTarget (ComputeBuffer)",
        "ClearRandomWriteTargets", "SetViewport", "EnableScissor", "DisableScissor", "CopyTexture", "ConvertTexture",
        "Blit", "ClearRenderTarget", "GetTemporaryRT", "ReleaseTemporaryRT", "SetSinglePassStereo", "SetGlobalFloat",
        "SetGlobalVector", "SetGlobalMatrix", "SetGlobalTexture", "SetGlobalBuffer", "SetGlobalFloatArray",
        "SetGlobalVectorArray", "SetGlobalMatrixArray", "SetShaderKeyword", "SetViewProjectionMatrices",
        "SetGlobalDepthBias", "SetShadowSamplingMode", "IssuePluginEvent", "BeginSample", "EndSample", "CreateGPUFence",
        "WaitOnGPUFence", "GenerateMips", "ResolveAntiAliasedSurface", "IssuePluginEventAndData",
        "IssuePluginCustomBlit", "IssuePluginTextureUpdate", "SetInvertCulling", "RequestBufferAsyncReadback",
        "RequestTextureAsyncReadback", "SetGlobalConstantBuffer", "IncrementUpdateCount"};

    // PadTo copies its filler from here, which covers alignments up to 8, where at most 7 bytes
    // are missing. A larger alignment needs a longer array.
    const uint8_t kZeroPadding[8] = {};
    // The object-to-world record of the built-in instanced properties.
    constexpr int kInstancedObjectToWorld = 14;

    // Fills the stream with zeros up to the next multiple of alignment, which must be a power of
    // two for the mask to work. With 13 bytes used and an alignment of 4, (13 + 3) & ~3 gives 16,
    // so 3 zeros are written.
    void PadTo(GrowableBuffer& stream, size_t alignment)
    {
        const size_t used = stream.GetSize();
        const size_t padded = (used + alignment - 1) & ~(alignment - 1);
        if (padded != used)
            stream.WriteBytes(kZeroPadding, padded - used);
    }

    // A record written field by field, without padding between fields.
    class RecordWriter
    {
    public:
        // Arrays bind as whole arrays, so an int32_t[8] adds 32 bytes rather than a pointer.
        // Chained operands are evaluated from left to right, so Add calls inside one chain fill
        // their tables in the order of the record's fields.
        template<class T>
        RecordWriter& operator<<(const T& value)
        {
            static_assert(std::is_trivially_copyable_v<T>, "records hold plain values");
            Write(&value, sizeof(T));
            return *this;
        }
        void Write(const void* data, size_t size)
        {
            // The old size is kept as an offset because growing the array may move its storage.
            // The address is taken after the resize.
            const size_t at = m_Bytes.size();
            m_Bytes.resize_uninitialized(at + size);
            // An empty write may come with a null pointer, as from AppendArray or SetComputeParam,
            // and memcpy must not be given one.
            if (size)
                std::memcpy(m_Bytes.data() + at, data, size);
        }
        const uint8_t* Data() const { return m_Bytes.data(); }
        size_t Size() const { return m_Bytes.size(); }

    private:
        dynamic_array<uint8_t> m_Bytes{kMemTempAlloc};
    };
}

// The type is unsigned, so a negative value converted to it becomes large and also yields null.
const char* GetRenderCommandName(uint32_t type)
{
    return type < kRenderCommandTypeCount ? kCommandNames[type] : nullptr;
}

// The count starts at 1: the creator holds the first reference and gives it up through Release.
RenderingCommandBuffer::RenderingCommandBuffer(MemLabelId label)
    : m_Label(label)
    , m_RefCount(1)
    , m_Stream(label)
    , m_Textures(label)
    , m_RenderTextures(label)
    , m_Materials(label)
    , m_DrawRequests(label)
    , m_PropertySheets(label)
    , m_Fences(label)
    , m_ReadbackCallbacks(label)
    , m_Cleared(false)
    , m_QueueType(kRenderCommandQueueGraphics)
    , m_ExecutionFlags(0)
    , m_FlagWord(0)
{
}

// Records refer to textures, materials, draw requests, sheets and callbacks by table index, so the
// tables are copied in the same order and the stream bytes stay valid unchanged. Sheets, fences
// and callbacks also need ownership of their own, which the body adds. The queue type and flag
// word start from their defaults instead of the source's values.
RenderingCommandBuffer::RenderingCommandBuffer(MemLabelId label, const RenderingCommandBuffer& source)
    : m_Label(label)
    , m_RefCount(1)
    , m_Stream(label, source.m_Stream.GetCapacity(), source.m_Stream.GetGrowSize())
    , m_Textures(source.m_Textures, label)
    , m_RenderTextures(source.m_RenderTextures, label)
    , m_Materials(source.m_Materials, label)
    , m_DrawRequests(source.m_DrawRequests, label)
    , m_PropertySheets(source.m_PropertySheets, label)
    , m_Fences(label)
    , m_ReadbackCallbacks(label)
    , m_Cleared(source.m_Cleared)
    , m_Name(source.m_Name)
    , m_QueueType(kRenderCommandQueueGraphics)
    , m_ExecutionFlags(source.m_ExecutionFlags)
    , m_FlagWord(0)
{
    // The copy's commands allocate under its own label, with the source's capacity.
    if (source.m_Stream.GetSize() != 0)
        m_Stream.WriteBytes(source.m_Stream.GetData(), source.m_Stream.GetSize());
    // The table copy duplicated bare pointers. Both buffers release their sheets when cleared, so
    // the copy needs a reference of its own on each.
    for (SharedPropertySheet* sheet : m_PropertySheets)
        if (sheet)
            sheet->Retain();
    // AddFence retains and appends, which is why the fence table starts empty instead of being
    // copied above.
    for (GPUFence* fence : source.m_Fences)
        AddFence(fence);
    // New holders on the same delegates; a holder without a target stays empty.
    for (const ScriptingGCHandle* holder : source.m_ReadbackCallbacks)
        AddReadbackCallback(holder->Resolve());
}

// Clearing is what gives back the sheets, fences and callback holders; destroying the tables alone
// would free just their pointers.
RenderingCommandBuffer::~RenderingCommandBuffer()
{
    ClearCommands();
}

// The caller owns the one reference of the new buffer. The label passed here is also stored, since
// Release must free the object under the label it was allocated with.
RenderingCommandBuffer* RenderingCommandBuffer::Create(MemLabelId label)
{
    return LUDEX_NEW(RenderingCommandBuffer, label)(label);
}

RenderingCommandBuffer* RenderingCommandBuffer::CreateCopy(MemLabelId label, const RenderingCommandBuffer& source)
{
    return LUDEX_NEW(RenderingCommandBuffer, label)(label, source);
}

// fetch_sub returns the count before the decrement, so 1 means this was the last reference. A
// caller must not touch the buffer after its own release.
void RenderingCommandBuffer::Release()
{
    // The last release sees every write other holders made before theirs.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        LUDEX_DELETE(this, m_Label);
}

// Empties the stream and the tables together, because an index left in a record would point into
// an emptied table. References on sheets, fences and callbacks are given back here, also on
// destruction. The name and queue type are kept.
void RenderingCommandBuffer::ClearCommands()
{
    m_Stream.Clear();
    m_DrawRequests.clear_dealloc();
    ReleasePropertySheets();
    m_Textures.clear_dealloc();
    m_RenderTextures.clear_dealloc();
    m_Materials.clear_dealloc();
    m_ExecutionFlags = 0;
    ReleaseFences();
    ReleaseReadbackCallbacks();
    m_Cleared = true;
}

// Each command is a 4-byte type on a 4-byte boundary, followed by its record on the requested
// boundary. With 13 bytes in the stream and a record alignment of 8, the type goes to 16 and the
// record to 24. No size is stored, so whoever reads the stream has to repeat the same padding and
// know each record's length from its type and fields.
void RenderingCommandBuffer::AppendCommand(uint32_t type, const void* record, size_t size, size_t alignment)
{
    PadTo(m_Stream, 4);
    m_Stream.WriteBytes(&type, sizeof(type));
    // A command without a record is its type alone, with no padding for a record after it.
    if (size == 0)
        return;
    PadTo(m_Stream, alignment);
    m_Stream.WriteBytes(record, size);
}

// Returns the index of an ID already in the table, or appends it. Entries are not removed one by
// one, so an index stays valid until ClearCommands. The search is linear in the number of distinct
// textures.
int32_t RenderingCommandBuffer::AddTexture(int32_t instanceID)
{
    auto found = std::find(m_Textures.begin(), m_Textures.end(), instanceID);
    if (found != m_Textures.end())
        return int32_t(found - m_Textures.begin());
    m_Textures.push_back(instanceID);
    return int32_t(m_Textures.size() - 1);
}

// A separate table from AddTexture's: the same ID can have different indices in the two, so an
// index means something only together with the table its command uses.
int32_t RenderingCommandBuffer::AddRenderTexture(int32_t instanceID)
{
    auto found = std::find(m_RenderTextures.begin(), m_RenderTextures.end(), instanceID);
    if (found != m_RenderTextures.end())
        return int32_t(found - m_RenderTextures.begin());
    m_RenderTextures.push_back(instanceID);
    return int32_t(m_RenderTextures.size() - 1);
}

// An ID of 0 is stored like any other, so a command without a material still gets a valid index.
int32_t RenderingCommandBuffer::AddMaterial(int32_t instanceID)
{
    auto found = std::find(m_Materials.begin(), m_Materials.end(), instanceID);
    if (found != m_Materials.end())
        return int32_t(found - m_Materials.begin());
    m_Materials.push_back(instanceID);
    return int32_t(m_Materials.size() - 1);
}

// Drops the one reference that this buffer holds per entry; null entries are passed over, as they
// are in the copy constructor.
void RenderingCommandBuffer::ReleasePropertySheets()
{
    for (SharedPropertySheet*& sheet : m_PropertySheets)
    {
        if (sheet)
            sheet->Release();
        sheet = nullptr;
    }
    m_PropertySheets.clear_dealloc();
}

// Does not look for duplicates: a fence both created and waited on in one buffer is retained twice
// and appears twice, and ReleaseFences balances that by releasing once per entry.
void RenderingCommandBuffer::AddFence(GPUFence* fence)
{
    GPUFenceManager::Retain(fence);
    m_Fences.push_back(fence);
}

void RenderingCommandBuffer::ReleaseFences()
{
    for (GPUFence* fence : m_Fences)
        GPUFenceManager::Release(fence);
    m_Fences.clear_dealloc();
}

// Adds a holder even for a null callback, so a readback record always has a valid index. The
// strong handle keeps the delegate alive until the holder is released.
int32_t RenderingCommandBuffer::AddReadbackCallback(ScriptingObjectPtr callback)
{
    ScriptingGCHandle* holder = LUDEX_NEW(ScriptingGCHandle, m_Label)();
    if (callback != nullptr)
        holder->AcquireStrong(callback);
    m_ReadbackCallbacks.push_back(holder);
    return int32_t(m_ReadbackCallbacks.size() - 1);
}

void RenderingCommandBuffer::ReleaseReadbackCallbacks()
{
    for (ScriptingGCHandle* holder : m_ReadbackCallbacks)
    {
        // The handle is given up before its holder's memory is freed, under the same label it was
        // allocated with.
        holder->Release();
        LUDEX_DELETE(holder, m_Label);
    }
    m_ReadbackCallbacks.clear_dealloc();
}

// An index outside the table gives null instead of reading past its end.
ScriptingObjectPtr RenderingCommandBuffer::GetReadbackCallback(int32_t index) const
{
    return index >= 0 && size_t(index) < m_ReadbackCallbacks.size() ? m_ReadbackCallbacks[index]->Resolve() : nullptr;
}

// Accepts the -1 that AddPropertySheet returns for a draw without properties and gives null for
// it.
SharedPropertySheet* RenderingCommandBuffer::GetPropertySheet(int32_t index) const
{
    return index >= 0 && size_t(index) < m_PropertySheets.size() ? m_PropertySheets[index] : nullptr;
}

// Takes over the caller's reference without retaining; ReleasePropertySheets drops it later.
// Sheets are not shared between commands.
int32_t RenderingCommandBuffer::AddSheet(SharedPropertySheet* sheet)
{
    m_PropertySheets.push_back(sheet);
    return int32_t(m_PropertySheets.size() - 1);
}

// Assigns the properties into a new sheet, so the caller's object is not referred to after
// recording. Null adds no entry and returns -1, which the record stores.
int32_t RenderingCommandBuffer::AddPropertySheet(const ShaderPropertySheet* properties)
{
    if (properties == nullptr)
        return -1;
    SharedPropertySheet* sheet = SharedPropertySheet::Create();
    sheet->sheet = *properties;
    return AddSheet(sheet);
}

// Adds one request per call without merging equal ones. The callers pass either a renderer ID or a
// mesh ID and 0 for the other, and the material is an index into m_Materials, not an instance ID.
int32_t RenderingCommandBuffer::AddDrawRequest(int32_t rendererID, int32_t meshID, int32_t materialIndex, uint8_t flags)
{
    m_DrawRequests.push_back(RenderCommandDrawRequest{rendererID, meshID, materialIndex, flags});
    return int32_t(m_DrawRequests.size() - 1);
}

// Replaces the texture ID by its index in the chosen table. The reference does not say which table
// that was, so playback must use the same one for the command. Built-in and named targets go
// through the table too, with whatever ID they carry.
RenderTargetReference RenderingCommandBuffer::MakeReference(const RenderTargetIdentifier& target, bool textureTable)
{
    const int32_t index = textureTable ? AddTexture(target.renderTextureID) : AddRenderTexture(target.renderTextureID);
    return RenderTargetReference{index, target.builtinType, target.nameID};
}

// The sub-mesh and pass are stored as 16-bit values, so they must lie between -32768 and 32767; -1
// survives the narrowing.
void RenderingCommandBuffer::DrawRenderer(int32_t rendererID, int32_t materialID, int32_t subMesh, int32_t passIndex)
{
    // Added before the record is built because both the record and the draw request need the
    // index.
    const int32_t material = AddMaterial(materialID);
    RecordWriter record;
    record << material << int16_t(subMesh) << int16_t(passIndex) << AddDrawRequest(rendererID, 0, material, 0);
    AppendCommand(kRenderCommandDrawRenderer, record.Data(), record.Size(), 4);
}

void RenderingCommandBuffer::DrawMesh(int32_t meshID, const Matrix4x4f& matrix, int32_t materialID, int32_t subMesh,
    int32_t passIndex, const ShaderPropertySheet* properties)
{
    const int32_t material = AddMaterial(materialID);
    RecordWriter record;
    record << matrix << material << int16_t(subMesh) << int16_t(passIndex) << AddPropertySheet(properties)
           << AddDrawRequest(0, meshID, material, 0);
    AppendCommand(kRenderCommandDrawMesh, record.Data(), record.Size(), 4);
}

// Unlike the other draws this one creates a sheet even without properties, because the instance
// matrices travel inside it. The record has no instance count of its own.
void RenderingCommandBuffer::DrawMeshInstanced(int32_t meshID, int32_t subMesh, int32_t materialID, int32_t passIndex,
    const Matrix4x4f* matrices, int32_t count, const ShaderPropertySheet* properties)
{
    const int32_t material = AddMaterial(materialID);
    SharedPropertySheet* sheet = SharedPropertySheet::Create();
    if (properties != nullptr)
        sheet->sheet = *properties;
    // Set after the caller's properties are assigned, since that assignment would otherwise
    // replace the array. With null matrices or a count of 0 the command is still recorded, without
    // the array.
    if (matrices != nullptr && count > 0)
        sheet->sheet.SetArray(kShaderPropMatrix, GetBuiltinInstancedProperties()[kInstancedObjectToWorld].elementId,
            reinterpret_cast<const float*>(matrices), count);
    RecordWriter record;
    record << material << int16_t(subMesh) << int16_t(passIndex) << AddSheet(sheet)
           << AddDrawRequest(0, meshID, material, kRenderCommandRequestInstanced);
    AppendCommand(kRenderCommandDrawMeshInstanced, record.Data(), record.Size(), 4);
}

// The instance count is not known here: the record names the arguments buffer by handle and the
// offset into it. Without properties the sheet index is -1.
void RenderingCommandBuffer::DrawMeshInstancedIndirect(int32_t meshID, int32_t subMesh, int32_t materialID,
    int32_t passIndex, uint32_t argumentsBuffer, uint32_t argumentsOffset, const ShaderPropertySheet* properties)
{
    const int32_t material = AddMaterial(materialID);
    RecordWriter record;
    record << material << int16_t(subMesh) << int16_t(passIndex) << argumentsBuffer << argumentsOffset
           << AddPropertySheet(properties) << AddDrawRequest(0, meshID, material, kRenderCommandRequestInstanced);
    AppendCommand(kRenderCommandDrawMeshInstancedIndirect, record.Data(), record.Size(), 4);
}

// Adds no draw request, as there is no mesh or renderer, and keeps the pass index at 32 bits where
// the mesh draws use 16.
void RenderingCommandBuffer::DrawProcedural(const Matrix4x4f& matrix, int32_t materialID, int32_t passIndex,
    int32_t topology, int32_t vertexCount, int32_t instanceCount, const ShaderPropertySheet* properties)
{
    RecordWriter record;
    record << matrix << AddMaterial(materialID) << passIndex << topology << vertexCount << instanceCount
           << AddPropertySheet(properties);
    AppendCommand(kRenderCommandDrawProcedural, record.Data(), record.Size(), 4);
}

void RenderingCommandBuffer::DrawProceduralIndirect(const Matrix4x4f& matrix, int32_t materialID, int32_t passIndex,
    int32_t topology, uint32_t argumentsBuffer, uint32_t argumentsOffset, const ShaderPropertySheet* properties)
{
    RecordWriter record;
    record << matrix << AddMaterial(materialID) << passIndex << topology << argumentsBuffer << argumentsOffset
           << AddPropertySheet(properties);
    AppendCommand(kRenderCommandDrawProceduralIndirect, record.Data(), record.Size(), 4);
}

// The index buffer pointer comes first and the record is aligned to 8, so the pointer is aligned
// within the stream. The buffer is not retained here and has to live until the commands have run.
void RenderingCommandBuffer::DrawProceduralIndexed(ComputeBuffer* indexBuffer, const Matrix4x4f& matrix,
    int32_t materialID, int32_t passIndex, int32_t topology, int32_t indexCount, int32_t instanceCount,
    const ShaderPropertySheet* properties)
{
    RecordWriter record;
    record << indexBuffer << matrix << AddMaterial(materialID) << passIndex << topology << indexCount << instanceCount
           << AddPropertySheet(properties);
    AppendCommand(kRenderCommandDrawProceduralIndexed, record.Data(), record.Size(), 8);
}

// Same start as DrawProceduralIndexed, with the arguments buffer's handle and offset in place of
// the index and instance counts.
void RenderingCommandBuffer::DrawProceduralIndexedIndirect(ComputeBuffer* indexBuffer, const Matrix4x4f& matrix,
    int32_t materialID, int32_t passIndex, int32_t topology, uint32_t argumentsBuffer, uint32_t argumentsOffset,
    const ShaderPropertySheet* properties)
{
    RecordWriter record;
    record << indexBuffer << matrix << AddMaterial(materialID) << passIndex << topology << argumentsBuffer
           << argumentsOffset << AddPropertySheet(properties);
    AppendCommand(kRenderCommandDrawProceduralIndexedIndirect, record.Data(), record.Size(), 8);
}

void RenderingCommandBuffer::SetRenderTargets(const RenderTargetIdentifier* colors, int32_t colorCount,
    const RenderTargetIdentifier& depth, int mipLevel, int cubeFace, int depthSlice, const TargetActions& actions)
{
    // A count of 0 becomes 1, so colors must point to at least one target. A count of 10 records
    // the first 8.
    colorCount = std::clamp(colorCount, 1, 8);
    // Eight slots are written whatever the count, which gives the record a fixed size. Slots past
    // the count keep 0 for index and type and -1 for the name.
    int32_t indices[8] = {}, types[8] = {}, names[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    for (int32_t i = 0; i < colorCount; ++i)
    {
        const RenderTargetReference reference = MakeReference(colors[i], false);
        indices[i] = reference.tableIndex;
        types[i] = reference.builtinType;
        names[i] = reference.nameID;
    }
    RecordWriter record;
    // The depth target is added after the colours and from the same table, so a texture used for
    // both shares one index.
    record << colorCount << indices << types << names << MakeReference(depth, false) << int32_t(mipLevel)
           << int32_t(cubeFace) << int32_t(depthSlice) << actions.colorLoad << actions.colorStore << actions.depthLoad
           << actions.depthStore;
    AppendCommand(kRenderCommandSetRTBuffers, record.Data(), record.Size(), 4);
}

void RenderingCommandBuffer::SetRandomWriteTarget(int32_t slot, const RenderTargetIdentifier& target)
{
    RecordWriter record;
    record << slot << MakeReference(target, false);
    AppendCommand(kRenderCommandSetRandomWriteTexture, record.Data(), record.Size(), 4);
}

// The 4-byte slot, the flag byte and 3 bytes of padding put the pointer at offset 8, and the
// record itself starts on a multiple of 8.
void RenderingCommandBuffer::SetRandomWriteTarget(int32_t slot, ComputeBuffer* buffer, bool preserveCounter)
{
    // The pointer keeps its natural alignment inside the record.
    const uint8_t padding[3] = {};
    RecordWriter record;
    record << slot << uint8_t(preserveCounter ? 1 : 0) << padding << buffer;
    AppendCommand(kRenderCommandSetRandomWriteBuffer, record.Data(), record.Size(), 8);
}

// Both references come from the texture table, the source first. Copying within one texture
// therefore records the same index twice.
void RenderingCommandBuffer::CopyTexture(const RenderTargetIdentifier& source,
    const RenderTargetIdentifier& destination, const CopyRegion& region, int32_t mode)
{
    RecordWriter record;
    record << MakeReference(source, true) << region.sourceElement << region.sourceMip << region.sourceX
           << region.sourceY << region.width << region.height << MakeReference(destination, true)
           << region.destinationElement << region.destinationMip << region.destinationX << region.destinationY << mode;
    AppendCommand(kRenderCommandCopyTexture, record.Data(), record.Size(), 4);
}

// Takes plain texture IDs, so built-in types and names cannot be used here as they can in
// CopyTexture.
void RenderingCommandBuffer::ConvertTexture(int32_t sourceID, int32_t sourceElement, int32_t destinationID,
    int32_t destinationElement)
{
    RecordWriter record;
    record << AddTexture(sourceID) << sourceElement << AddTexture(destinationID) << destinationElement;
    AppendCommand(kRenderCommandConvertTexture, record.Data(), record.Size(), 4);
}

void RenderingCommandBuffer::SetRenderTarget(const RenderTargetIdentifier& target, int mipLevel, int cubeFace,
    int depthSlice)
{
    RecordWriter record;
    const uint8_t keep = 0;
    // The four zero bytes stand where SetRenderTargets writes its load and store actions.
    record << MakeReference(target, false) << int32_t(mipLevel) << int32_t(cubeFace) << int32_t(depthSlice) << keep
           << keep << keep << keep;
    AppendCommand(kRenderCommandSetRenderTarget, record.Data(), record.Size(), 4);
}

void RenderingCommandBuffer::SetViewport(const RectInt& rect)
{
    AppendCommand(kRenderCommandSetViewport, &rect, sizeof(rect), 4);
}

void RenderingCommandBuffer::EnableScissor(const RectInt& rect)
{
    AppendCommand(kRenderCommandEnableScissor, &rect, sizeof(rect), 4);
}

// Recorded as a type without a record, like ClearRandomWriteTargets.
void RenderingCommandBuffer::DisableScissor()
{
    AppendCommand(kRenderCommandDisableScissor, nullptr, 0, 4);
}

void RenderingCommandBuffer::ClearRenderTarget(uint32_t clearFlags, const ColorRGBAf& color, float depth,
    uint32_t stencil)
{
    RecordWriter record;
    record << color << int32_t(clearFlags) << depth << stencil;
    AppendCommand(kRenderCommandClearRenderTarget, record.Data(), record.Size(), 4);
}

// The descriptor is stored by its bytes and must stay trivially copyable, so it cannot gain
// members that own memory. The single flag byte leaves the stream off a 4-byte boundary; the next
// AppendCommand pads it.
void RenderingCommandBuffer::GetTemporaryRT(int32_t nameID, const RenderTextureDesc& desc, int32_t filterMode,
    bool stereoUsage)
{
    RecordWriter record;
    record << nameID << desc << filterMode << uint8_t(stereoUsage ? 1 : 0);
    AppendCommand(kRenderCommandGetTemporaryRT, record.Data(), record.Size(), 4);
}

void RenderingCommandBuffer::ReleaseTemporaryRT(int32_t nameID)
{
    AppendCommand(kRenderCommandReleaseTemporaryRT, &nameID, sizeof(nameID), 4);
}

void RenderingCommandBuffer::SetGlobalFloat(int32_t nameID, float value)
{
    RecordWriter record;
    record << nameID << value;
    AppendCommand(kRenderCommandSetGlobalFloat, record.Data(), record.Size(), 4);
}

void RenderingCommandBuffer::SetGlobalVector(int32_t nameID, const Vector4f& value)
{
    RecordWriter record;
    record << nameID << value;
    AppendCommand(kRenderCommandSetGlobalVector, record.Data(), record.Size(), 4);
}

void RenderingCommandBuffer::SetGlobalMatrix(int32_t nameID, const Matrix4x4f& value)
{
    RecordWriter record;
    record << nameID << value;
    AppendCommand(kRenderCommandSetGlobalMatrix, record.Data(), record.Size(), 4);
}

void RenderingCommandBuffer::SetGlobalTexture(int32_t nameID, const RenderTargetIdentifier& texture)
{
    // The ID enters the texture table in either case; the step below changes just the type field.
    // A plain texture with type 0 and name -1 ends up with type -1 and name -1, while a named one
    // keeps its type.
    RenderTargetReference reference = MakeReference(texture, true);
    // A plain texture is set as it is; names and built-in types are resolved at execution.
    if (texture.builtinType == 0 && texture.nameID == -1)
        reference.builtinType = -1;
    RecordWriter record;
    record << nameID << reference;
    AppendCommand(kRenderCommandSetGlobalTexture, record.Data(), record.Size(), 4);
}

void RenderingCommandBuffer::SetGlobalBuffer(int32_t nameID, uint32_t bufferHandle)
{
    RecordWriter record;
    record << nameID << bufferHandle;
    AppendCommand(kRenderCommandSetGlobalBuffer, record.Data(), record.Size(), 4);
}

// Shared by the global array setters. The stored count is in elements, not floats: 3 vectors of 4
// floats give an 8-byte header followed by 48 bytes of values.
void RenderingCommandBuffer::AppendArray(uint32_t type, int32_t nameID, const float* values, int32_t count,
    int32_t floatsEach)
{
    // A null pointer or a negative count becomes an empty array, so the header is still written
    // and the copy has nothing to read.
    if (values == nullptr || count < 0)
        count = 0;
    RecordWriter record;
    record << nameID << count;
    // The factors are widened before multiplying, so a large count cannot overflow 32-bit
    // arithmetic.
    record.Write(values, size_t(count) * size_t(floatsEach) * sizeof(float));
    AppendCommand(type, record.Data(), record.Size(), 4);
}

void RenderingCommandBuffer::SetGlobalFloatArray(int32_t nameID, const float* values, int32_t count)
{
    AppendArray(kRenderCommandSetGlobalFloatArray, nameID, values, count, 1);
}

// Reading the vectors as floats relies on Vector4f being exactly four packed floats; an extra
// member would shift all values after the first element.
void RenderingCommandBuffer::SetGlobalVectorArray(int32_t nameID, const Vector4f* values, int32_t count)
{
    AppendArray(kRenderCommandSetGlobalVectorArray, nameID, reinterpret_cast<const float*>(values), count, 4);
}

// Relies on Matrix4x4f being sixteen packed floats, which are stored in the order they have in
// memory.
void RenderingCommandBuffer::SetGlobalMatrixArray(int32_t nameID, const Matrix4x4f* values, int32_t count)
{
    AppendArray(kRenderCommandSetGlobalMatrixArray, nameID, reinterpret_cast<const float*>(values), count, 16);
}

// Stores the keyword's index rather than its name, so the keyword has to be registered before
// recording.
void RenderingCommandBuffer::SetShaderKeyword(int32_t keywordIndex, bool enable)
{
    RecordWriter record;
    record << keywordIndex << uint8_t(enable ? 1 : 0);
    AppendCommand(kRenderCommandSetShaderKeyword, record.Data(), record.Size(), 4);
}

// Both matrices are written even if one is not to be set, which keeps the record's size fixed; the
// two flags tell which one applies.
void RenderingCommandBuffer::SetViewProjectionMatrices(const Matrix4x4f& projection, const Matrix4x4f& view,
    bool setProjection, bool setView)
{
    RecordWriter record;
    record << projection << view << uint8_t(setProjection ? 1 : 0) << uint8_t(setView ? 1 : 0);
    AppendCommand(kRenderCommandSetViewProjectionMatrices, record.Data(), record.Size(), 4);
}

void RenderingCommandBuffer::SetGlobalDepthBias(float bias, float slopeBias)
{
    RecordWriter record;
    record << bias << slopeBias;
    AppendCommand(kRenderCommandSetGlobalDepthBias, record.Data(), record.Size(), 4);
}

void RenderingCommandBuffer::ClearRandomWriteTargets()
{
    AppendCommand(kRenderCommandClearRandomWriteTargets, nullptr, 0, 4);
}

// Takes the address of the parameter, so the pointer value itself is recorded, not the data behind
// it. The sampler must still exist when the commands run.
void RenderingCommandBuffer::BeginSample(const void* sampler)
{
    AppendCommand(kRenderCommandBeginSample, &sampler, sizeof(sampler), 8);
}

void RenderingCommandBuffer::EndSample(const void* sampler)
{
    AppendCommand(kRenderCommandEndSample, &sampler, sizeof(sampler), 8);
}

void RenderingCommandBuffer::SetInvertCulling(bool invert)
{
    const uint8_t flag = invert ? 1 : 0;
    AppendCommand(kRenderCommandSetInvertCulling, &flag, sizeof(flag), 4);
}

// The instance ID goes straight into the record without a table entry, as in
// ResolveAntiAliasedSurface.
void RenderingCommandBuffer::GenerateMips(int32_t renderTextureID)
{
    AppendCommand(kRenderCommandGenerateMips, &renderTextureID, sizeof(renderTextureID), 4);
}

void RenderingCommandBuffer::ResolveAntiAliasedSurface(int32_t renderTextureID, int32_t targetID)
{
    RecordWriter record;
    record << renderTextureID << targetID;
    AppendCommand(kRenderCommandResolveAntiAliasedSurface, record.Data(), record.Size(), 4);
}

void RenderingCommandBuffer::IncrementUpdateCount(const RenderTargetIdentifier& texture)
{
    const RenderTargetReference reference = MakeReference(texture, true);
    AppendCommand(kRenderCommandIncrementUpdateCount, &reference, sizeof(reference), 4);
}

// The source is looked up in the texture table and the destination in the render texture table, so
// their two indices cannot be exchanged.
void RenderingCommandBuffer::Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination,
    int32_t materialID, int32_t passIndex, const Vector2f& scale, const Vector2f& offset, int32_t sourceSlice,
    int32_t destinationSlice)
{
    RecordWriter record;
    // The 16-bit zero after the pass index completes four bytes, so the scale and the fields after
    // it stay on 4-byte boundaries.
    record << MakeReference(source, true) << MakeReference(destination, false) << AddMaterial(materialID)
           << int16_t(passIndex) << int16_t(0) << scale << offset << sourceSlice << destinationSlice;
    AppendCommand(kRenderCommandBlit, record.Data(), record.Size(), 4);
}

// Serves values of different types: the record carries the byte count and the raw bytes, but not
// the type. Null data or a negative count leaves just the header with a count of 0.
void RenderingCommandBuffer::SetComputeParam(int32_t computeShaderID, int32_t nameID, const void* data,
    int32_t byteCount)
{
    if (data == nullptr || byteCount < 0)
        byteCount = 0;
    RecordWriter record;
    record << computeShaderID << nameID << byteCount;
    record.Write(data, size_t(byteCount));
    AppendCommand(kRenderCommandSetComputeParam, record.Data(), record.Size(), 4);
}

// Writes the target's ID, type and name directly instead of through MakeReference, so the first of
// them is an instance ID and not a table index.
void RenderingCommandBuffer::SetComputeTextureParam(int32_t computeShaderID, int32_t kernel, int32_t nameID,
    const RenderTargetIdentifier& texture, int32_t mipLevel)
{
    RecordWriter record;
    record << computeShaderID << kernel << nameID << texture.renderTextureID << texture.builtinType << texture.nameID
           << mipLevel;
    AppendCommand(kRenderCommandSetComputeTextureParam, record.Data(), record.Size(), 4);
}

void RenderingCommandBuffer::SetComputeBufferParam(int32_t computeShaderID, int32_t kernel, int32_t nameID,
    uint32_t bufferHandle)
{
    RecordWriter record;
    record << computeShaderID << kernel << nameID << bufferHandle;
    AppendCommand(kRenderCommandSetComputeBufferParam, record.Data(), record.Size(), 4);
}

// Shares its command type and record layout with DispatchComputeIndirect. A direct dispatch fills
// the group counts and leaves the arguments buffer and offset 0.
void RenderingCommandBuffer::DispatchCompute(int32_t computeShaderID, int32_t kernel, int32_t x, int32_t y, int32_t z)
{
    RecordWriter record;
    record << computeShaderID << kernel << x << y << z << uint32_t(0) << uint32_t(0);
    AppendCommand(kRenderCommandDispatchCompute, record.Data(), record.Size(), 4);
}

// Fills the fields the other way round: the group counts are 0 and the arguments buffer's handle
// and offset are set.
void RenderingCommandBuffer::DispatchComputeIndirect(int32_t computeShaderID, int32_t kernel, uint32_t argumentsBuffer,
    uint32_t argumentsOffset)
{
    RecordWriter record;
    record << computeShaderID << kernel << int32_t(0) << int32_t(0) << int32_t(0) << argumentsBuffer << argumentsOffset;
    AppendCommand(kRenderCommandDispatchCompute, record.Data(), record.Size(), 4);
}

// Both buffers are stored as bare pointers at the front of an 8-byte aligned record, and neither
// is retained.
void RenderingCommandBuffer::CopyCounterValue(ComputeBuffer* source, ComputeBuffer* destination,
    uint32_t destinationOffset)
{
    RecordWriter record;
    record << source << destination << destinationOffset;
    AppendCommand(kRenderCommandCopyCounterValue, record.Data(), record.Size(), 8);
}

void RenderingCommandBuffer::SetSinglePassStereo(int32_t mode)
{
    AppendCommand(kRenderCommandSetSinglePassStereo, &mode, sizeof(mode), 4);
}

void RenderingCommandBuffer::DrawOcclusionMesh(const RectInt& rect)
{
    AppendCommand(kRenderCommandDrawOcclusionMesh, &rect, sizeof(rect), 4);
}

void RenderingCommandBuffer::SetShadowSamplingMode(const RenderTargetIdentifier& shadowmap, int32_t mode)
{
    RecordWriter record;
    record << MakeReference(shadowmap, false) << mode;
    AppendCommand(kRenderCommandSetShadowSamplingMode, record.Data(), record.Size(), 4);
}

// The function pointer is recorded as it is, so the code it points to must still be loaded when
// the commands run.
void RenderingCommandBuffer::IssuePluginEvent(GfxPluginEventCallback callback, int32_t eventID)
{
    RecordWriter record;
    record << callback << eventID;
    AppendCommand(kRenderCommandIssuePluginEvent, record.Data(), record.Size(), 8);
}

void RenderingCommandBuffer::IssuePluginEventAndData(GfxPluginEventCallback callback, int32_t eventID, void* data)
{
    // The callback takes 8 bytes and the event ID 4, so 4 bytes of padding bring the data pointer
    // to offset 16. What it points to is not copied and must live until playback.
    const uint8_t padding[4] = {};
    RecordWriter record;
    record << callback << eventID << padding << data;
    AppendCommand(kRenderCommandIssuePluginEventAndData, record.Data(), record.Size(), 8);
}

void RenderingCommandBuffer::IssuePluginCustomBlit(GfxPluginEventCallback callback, uint32_t command,
    const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination, uint32_t argument0,
    uint32_t argument1)
{
    RecordWriter record;
    // Here each target is written as type, name and instance ID. SetComputeTextureParam puts the
    // ID first, and MakeReference stores an index, so their layouts cannot be read alike.
    record << callback << command << source.builtinType << source.nameID << source.renderTextureID
           << destination.builtinType << destination.nameID << destination.renderTextureID << argument0 << argument1;
    AppendCommand(kRenderCommandIssuePluginCustomBlit, record.Data(), record.Size(), 8);
}

void RenderingCommandBuffer::IssuePluginTextureUpdate(GfxPluginEventCallback callback, uint32_t textureID,
    uint32_t userData, uint8_t layoutVersion)
{
    RecordWriter record;
    record << callback << textureID << userData << layoutVersion;
    AppendCommand(kRenderCommandIssuePluginTextureUpdate, record.Data(), record.Size(), 8);
}

// Without a fence nothing is recorded. Otherwise AddFence keeps the fence alive until the buffer
// is cleared, which the bare pointer in the record depends on.
void RenderingCommandBuffer::CreateGPUFence(GPUFence* fence, uint32_t valueA, uint32_t valueB)
{
    if (fence == nullptr)
        return;
    AddFence(fence);
    RecordWriter record;
    record << fence << valueA << valueB;
    AppendCommand(kRenderCommandCreateGPUFence, record.Data(), record.Size(), 8);
}

void RenderingCommandBuffer::WaitOnGPUFence(GPUFence* fence, int32_t stage)
{
    if (fence == nullptr)
        return;
    AddFence(fence);
    RecordWriter record;
    // Follows the layout of CreateGPUFence, a pointer and two 32-bit words; the first word is 0
    // and the second holds the stage.
    record << fence << uint32_t(0) << stage;
    AppendCommand(kRenderCommandWaitOnGPUFence, record.Data(), record.Size(), 8);
}

void RenderingCommandBuffer::SetGlobalConstantBuffer(uint32_t bufferHandle, int32_t nameID, int32_t offset,
    int32_t size)
{
    RecordWriter record;
    // The buffer handle precedes the name here, whereas SetGlobalBuffer writes the name first.
    record << bufferHandle << nameID << offset << size;
    AppendCommand(kRenderCommandSetGlobalConstantBuffer, record.Data(), record.Size(), 4);
}

// The callback is stored as an index into the holder table, since a managed reference inside the
// raw stream would not keep its object alive. The buffer is a bare pointer that is not retained.
void RenderingCommandBuffer::RequestAsyncReadback(ComputeBuffer* buffer, int32_t size, int32_t offset,
    ScriptingObjectPtr callback)
{
    RecordWriter record;
    record << buffer << size << offset << AddReadbackCallback(callback);
    AppendCommand(kRenderCommandRequestBufferAsyncReadback, record.Data(), record.Size(), 8);
}

void RenderingCommandBuffer::RequestAsyncReadback(Texture* texture, int32_t mipIndex, int32_t x, int32_t width,
    int32_t y, int32_t height, int32_t z, int32_t depth, int32_t destinationFormat, ScriptingObjectPtr callback)
{
    RecordWriter record;
    // The parameters come in pairs of position and extent, but the record groups them as x, y, z
    // and then width, height, depth.
    record << texture << mipIndex << x << y << z << width << height << depth << destinationFormat
           << AddReadbackCallback(callback);
    AppendCommand(kRenderCommandRequestTextureAsyncReadback, record.Data(), record.Size(), 8);
}
