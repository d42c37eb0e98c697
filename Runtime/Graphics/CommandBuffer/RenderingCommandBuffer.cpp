// Recording, copying and clearing of rendering command buffers.
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"

#include <algorithm>

#include "Runtime/Graphics/RenderTexture.h"

namespace
{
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

    const uint8_t kZeroPadding[8] = {};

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
        template<class T>
        RecordWriter& operator<<(const T& value)
        {
            static_assert(std::is_trivially_copyable_v<T>, "records hold plain values");
            Write(&value, sizeof(T));
            return *this;
        }
        void Write(const void* data, size_t size)
        {
            const size_t at = m_Bytes.size();
            m_Bytes.resize_uninitialized(at + size);
            if (size)
                std::memcpy(m_Bytes.data() + at, data, size);
        }
        const uint8_t* Data() const { return m_Bytes.data(); }
        size_t Size() const { return m_Bytes.size(); }

    private:
        dynamic_array<uint8_t> m_Bytes{kMemTempAlloc};
    };
}

const char* GetRenderCommandName(uint32_t type)
{
    return type < kRenderCommandTypeCount ? kCommandNames[type] : nullptr;
}

RenderingCommandBuffer::RenderingCommandBuffer(MemLabelId label)
    : m_Label(label)
    , m_RefCount(1)
    , m_Stream(label)
    , m_Textures(label)
    , m_RenderTextures(label)
    , m_Materials(label)
    , m_Cleared(false)
    , m_QueueType(kRenderCommandQueueGraphics)
    , m_ExecutionFlags(0)
    , m_FlagWord(0)
{
}

RenderingCommandBuffer::RenderingCommandBuffer(MemLabelId label, const RenderingCommandBuffer& source)
    : m_Label(label)
    , m_RefCount(1)
    , m_Stream(source.m_Stream)
    , m_Textures(source.m_Textures, label)
    , m_RenderTextures(source.m_RenderTextures, label)
    , m_Materials(source.m_Materials, label)
    , m_Cleared(source.m_Cleared)
    , m_Name(source.m_Name)
    , m_QueueType(kRenderCommandQueueGraphics)
    , m_ExecutionFlags(source.m_ExecutionFlags)
    , m_FlagWord(0)
{
}

RenderingCommandBuffer::~RenderingCommandBuffer()
{
    ClearCommands();
}

RenderingCommandBuffer* RenderingCommandBuffer::Create(MemLabelId label)
{
    return LUDEX_NEW(RenderingCommandBuffer, label)(label);
}

RenderingCommandBuffer* RenderingCommandBuffer::CreateCopy(MemLabelId label, const RenderingCommandBuffer& source)
{
    return LUDEX_NEW(RenderingCommandBuffer, label)(label, source);
}

void RenderingCommandBuffer::Release()
{
    // The last release sees every write other holders made before theirs.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        LUDEX_DELETE(this, m_Label);
}

void RenderingCommandBuffer::ClearCommands()
{
    m_Stream.Clear();
    m_Textures.clear_dealloc();
    m_RenderTextures.clear_dealloc();
    m_Materials.clear_dealloc();
    m_ExecutionFlags = 0;
    m_Cleared = true;
}

void RenderingCommandBuffer::AppendCommand(uint32_t type, const void* record, size_t size, size_t alignment)
{
    PadTo(m_Stream, 4);
    m_Stream.WriteBytes(&type, sizeof(type));
    if (size == 0)
        return;
    PadTo(m_Stream, alignment);
    m_Stream.WriteBytes(record, size);
}

int32_t RenderingCommandBuffer::AddTexture(int32_t instanceID)
{
    auto found = std::find(m_Textures.begin(), m_Textures.end(), instanceID);
    if (found != m_Textures.end())
        return int32_t(found - m_Textures.begin());
    m_Textures.push_back(instanceID);
    return int32_t(m_Textures.size() - 1);
}

int32_t RenderingCommandBuffer::AddRenderTexture(int32_t instanceID)
{
    auto found = std::find(m_RenderTextures.begin(), m_RenderTextures.end(), instanceID);
    if (found != m_RenderTextures.end())
        return int32_t(found - m_RenderTextures.begin());
    m_RenderTextures.push_back(instanceID);
    return int32_t(m_RenderTextures.size() - 1);
}

int32_t RenderingCommandBuffer::AddMaterial(int32_t instanceID)
{
    auto found = std::find(m_Materials.begin(), m_Materials.end(), instanceID);
    if (found != m_Materials.end())
        return int32_t(found - m_Materials.begin());
    m_Materials.push_back(instanceID);
    return int32_t(m_Materials.size() - 1);
}

RenderTargetReference RenderingCommandBuffer::MakeReference(const RenderTargetIdentifier& target, bool textureTable)
{
    const int32_t index = textureTable ? AddTexture(target.renderTextureID) : AddRenderTexture(target.renderTextureID);
    return RenderTargetReference{index, target.builtinType, target.nameID};
}

void RenderingCommandBuffer::DrawProcedural(const Matrix4x4f& matrix, int32_t materialID, int32_t passIndex,
    int32_t topology, int32_t vertexCount, int32_t instanceCount)
{
    RecordWriter record;
    record << matrix << AddMaterial(materialID) << passIndex << topology << vertexCount << instanceCount << int32_t(-1);
    AppendCommand(kRenderCommandDrawProcedural, record.Data(), record.Size(), 4);
}

void RenderingCommandBuffer::DrawProceduralIndirect(const Matrix4x4f& matrix, int32_t materialID, int32_t passIndex,
    int32_t topology, uint32_t argumentsBuffer, uint32_t argumentsOffset)
{
    RecordWriter record;
    record << matrix << AddMaterial(materialID) << passIndex << topology << argumentsBuffer << argumentsOffset
           << int32_t(-1);
    AppendCommand(kRenderCommandDrawProceduralIndirect, record.Data(), record.Size(), 4);
}

void RenderingCommandBuffer::SetRenderTarget(const RenderTargetIdentifier& target, int mipLevel, int cubeFace,
    int depthSlice)
{
    RecordWriter record;
    const uint8_t keep = 0;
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

void RenderingCommandBuffer::GetTemporaryRT(int32_t nameID, const RenderTextureDesc& desc, int32_t filterMode)
{
    RecordWriter record;
    record << nameID << desc << filterMode << uint8_t(0);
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

void RenderingCommandBuffer::AppendArray(uint32_t type, int32_t nameID, const float* values, int32_t count,
    int32_t floatsEach)
{
    if (values == nullptr || count < 0)
        count = 0;
    RecordWriter record;
    record << nameID << count;
    record.Write(values, size_t(count) * size_t(floatsEach) * sizeof(float));
    AppendCommand(type, record.Data(), record.Size(), 4);
}

void RenderingCommandBuffer::SetGlobalFloatArray(int32_t nameID, const float* values, int32_t count)
{
    AppendArray(kRenderCommandSetGlobalFloatArray, nameID, values, count, 1);
}

void RenderingCommandBuffer::SetGlobalVectorArray(int32_t nameID, const Vector4f* values, int32_t count)
{
    AppendArray(kRenderCommandSetGlobalVectorArray, nameID, reinterpret_cast<const float*>(values), count, 4);
}

void RenderingCommandBuffer::SetGlobalMatrixArray(int32_t nameID, const Matrix4x4f* values, int32_t count)
{
    AppendArray(kRenderCommandSetGlobalMatrixArray, nameID, reinterpret_cast<const float*>(values), count, 16);
}

void RenderingCommandBuffer::SetShaderKeyword(int32_t keywordIndex, bool enable)
{
    RecordWriter record;
    record << keywordIndex << uint8_t(enable ? 1 : 0);
    AppendCommand(kRenderCommandSetShaderKeyword, record.Data(), record.Size(), 4);
}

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

void RenderingCommandBuffer::Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination,
    int32_t materialID, int32_t passIndex, const Vector2f& scale, const Vector2f& offset, int32_t sourceSlice,
    int32_t destinationSlice)
{
    RecordWriter record;
    record << MakeReference(source, true) << MakeReference(destination, false) << AddMaterial(materialID)
           << int16_t(passIndex) << int16_t(0) << scale << offset << sourceSlice << destinationSlice;
    AppendCommand(kRenderCommandBlit, record.Data(), record.Size(), 4);
}
