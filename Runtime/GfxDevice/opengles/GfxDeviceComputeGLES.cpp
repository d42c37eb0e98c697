// The OpenGL ES device's compute programs: GLSL compute shaders compiled from a kernel's code,
// uniform blocks as constant buffers, storage buffers and images bound by slot, dispatch, and the
// compute buffer data reads and writes; shader-writable resources and their memory barriers.
#include <algorithm>
#include <cstring>
#include <string>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ComputeBindings.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramParamsGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // The source compute messages are logged under.
    constexpr const char* kComputeLogSourceGLES = "Runtime/GfxDevice/opengles/GfxDeviceGLES";

    // A loose uniform of a compute program: rows x columns = vector size x column count.
    struct ComputeUniformGLES
    {
        GLint location;
        int32_t baseType;  // 0 float, 1 int, 5 unsigned int
        int32_t arraySize;
        int32_t rows;
        int32_t columns;
    };

    struct ComputeProgramGLES
    {
        GLuint program = 0;
        dynamic_array<ComputeUniformGLES> uniforms{kMemGfxDevice};
        // Storage blocks with the binding and byte offset of their counters (-1, -1: none).
        dynamic_array<GpuProgramBufferParam> buffers{kMemGfxDevice};
        // Samplers (unit, dimension) and images (unit) the linked program uses.
        dynamic_array<ComputeProgramResource> textures{kMemGfxDevice};
        dynamic_array<ComputeProgramResource> images{kMemGfxDevice};
    };

    // Where the counter of the program's storage block at `binding` lives.
    void CounterOfBinding(const ComputeProgramGLES* program, int binding, int& counterBinding, int& counterOffset)
    {
        counterBinding = counterOffset = -1;
        if (program == nullptr)
            return;
        for (const GpuProgramBufferParam& buffer : program->buffers)
            if (buffer.index == binding)
            {
                counterBinding = buffer.counterBinding;
                counterOffset = buffer.counterOffset;
                return;
            }
    }

    ComputeProgramGLES* ComputeProgramOf(ComputeProgram* program)
    {
        return reinterpret_cast<ComputeProgramGLES*>(program);
    }

    // The scalar type number, rows and columns of a GL uniform type; false for samplers and images.
    bool DescribeComputeUniformType(GLenum type, int32_t& scalar, int32_t& rows, int32_t& columns)
    {
        struct Entry
        {
            GLenum type;
            int32_t scalar, rows, columns;
        };
        static const Entry kTypes[] = {{GL_FLOAT, 0, 1, 1}, {GL_FLOAT_VEC2, 0, 1, 2}, {GL_FLOAT_VEC3, 0, 1, 3},
            {GL_FLOAT_VEC4, 0, 1, 4}, {GL_INT, 1, 1, 1}, {GL_INT_VEC2, 1, 1, 2}, {GL_INT_VEC3, 1, 1, 3},
            {GL_INT_VEC4, 1, 1, 4}, {GL_UNSIGNED_INT, 5, 1, 1}, {GL_UNSIGNED_INT_VEC2, 5, 1, 2},
            {GL_UNSIGNED_INT_VEC3, 5, 1, 3}, {GL_UNSIGNED_INT_VEC4, 5, 1, 4}, {GL_BOOL, 1, 1, 1},
            {GL_FLOAT_MAT2, 0, 2, 2}, {GL_FLOAT_MAT3, 0, 3, 3}, {GL_FLOAT_MAT4, 0, 4, 4}, {GL_FLOAT_MAT2x3, 0, 3, 2},
            {GL_FLOAT_MAT2x4, 0, 4, 2}, {GL_FLOAT_MAT3x2, 0, 2, 3}, {GL_FLOAT_MAT3x4, 0, 4, 3},
            {GL_FLOAT_MAT4x2, 0, 2, 4}, {GL_FLOAT_MAT4x3, 0, 3, 4}};
        for (const Entry& entry : kTypes)
        {
            if (entry.type == type)
            {
                scalar = entry.scalar;
                rows = entry.rows;
                columns = entry.columns;
                return true;
            }
        }
        return false;
    }

    // The scalar type number, vector size and column count of a loose uniform's GL type (a vector is
    // one row of its size in the table above, a matrix its rows and columns).
    bool DescribeLooseUniformType(GLenum type, int32_t& scalar, int32_t& rows, int32_t& columns)
    {
        int32_t tableRows = 0, tableColumns = 0;
        if (!DescribeComputeUniformType(type, scalar, tableRows, tableColumns))
            return false;
        rows = tableRows == 1 ? tableColumns : tableRows;
        columns = tableRows == 1 ? 1 : tableColumns;
        return true;
    }

    // The loose uniforms of a linked program, by location.
    void ReadLooseUniforms(ApiGLES& api, ComputeProgramGLES& program)
    {
        GLint count = 0;
        api.glGetProgramiv(program.program, GL_ACTIVE_UNIFORMS, &count);
        char text[256];
        for (GLint index = 0; index < count; ++index)
        {
            const GLuint u = GLuint(index);
            GLint block = -1, size = 0;
            GLenum type = 0;
            api.glGetActiveUniformsiv(program.program, 1, &u, GL_UNIFORM_BLOCK_INDEX, &block);
            api.glGetActiveUniform(program.program, u, sizeof(text), nullptr, &size, &type, text);
            ComputeUniformGLES uniform = {api.glGetUniformLocation(program.program, text), 0, std::max(size, 1), 1, 1};
            if (block < 0 && uniform.location >= 0 &&
                DescribeLooseUniformType(type, uniform.baseType, uniform.rows, uniform.columns))
                program.uniforms.push_back(uniform);
        }
    }

    const ComputeUniformGLES* FindLooseUniform(const ComputeProgramGLES& program, int location)
    {
        for (const ComputeUniformGLES& uniform : program.uniforms)
            if (uniform.location == location)
                return &uniform;
        return nullptr;
    }

    // The setter of the uniform's type for `count` elements of it.
    void SetLooseUniform(ApiGLES& api, GLuint program, const ComputeUniformGLES& uniform, GLsizei count,
        const void* data)
    {
        const GLint at = uniform.location;
        const float* f = static_cast<const float*>(data);
        if (uniform.baseType == 0 && uniform.columns == 1)
        {
            decltype(api.glProgramUniform1fv) setters[4] = {api.glProgramUniform1fv, api.glProgramUniform2fv,
                api.glProgramUniform3fv, api.glProgramUniform4fv};
            if (auto setter = setters[uniform.rows - 1])
                setter(program, at, count, f);
            return;
        }
        if (uniform.baseType == 0)
        {
            // [columns - 2][rows - 2]: glProgramUniformMatrix<columns>x<rows>fv.
            decltype(api.glProgramUniformMatrix2fv) setters[3][3] = {
                {api.glProgramUniformMatrix2fv, api.glProgramUniformMatrix2x3fv, api.glProgramUniformMatrix2x4fv},
                {api.glProgramUniformMatrix3x2fv, api.glProgramUniformMatrix3fv, api.glProgramUniformMatrix3x4fv},
                {api.glProgramUniformMatrix4x2fv, api.glProgramUniformMatrix4x3fv, api.glProgramUniformMatrix4fv}};
            if (auto setter = setters[uniform.columns - 2][uniform.rows - 2])
                setter(program, at, count, GL_FALSE, f);
            return;
        }
        if (uniform.baseType == 1)
        {
            decltype(api.glProgramUniform1iv) setters[4] = {api.glProgramUniform1iv, api.glProgramUniform2iv,
                api.glProgramUniform3iv, api.glProgramUniform4iv};
            if (auto setter = setters[uniform.rows - 1])
                setter(program, at, count, static_cast<const GLint*>(data));
            return;
        }
        decltype(api.glProgramUniform1uiv) setters[4] = {api.glProgramUniform1uiv, api.glProgramUniform2uiv,
            api.glProgramUniform3uiv, api.glProgramUniform4uiv};
        if (auto setter = setters[uniform.rows - 1])
            setter(program, at, count, static_cast<const GLuint*>(data));
    }

    // "Block.member[0]" and "member[0]" both name "member".
    core::string ComputeMemberName(const char* reflected)
    {
        std::string name(reflected);
        const size_t dot = name.rfind('.');
        if (dot != std::string::npos)
            name = name.substr(dot + 1);
        const size_t bracket = name.find('[');
        if (bracket != std::string::npos)
            name.resize(bracket);
        return core::string(name.c_str());
    }
}

ComputeProgram* GfxDeviceGLES::CreateComputeProgram(const uint8_t* code, size_t size, const char* name)
{
    if (code == nullptr || size == 0 || !SupportsComputeShaders())
        return nullptr;
    const std::string source(reinterpret_cast<const char*>(code), size);
    GLuint shader = m_Api.CreateShader(kStageComputeGLES, source.c_str());
    // The compile stage prints the info log itself and deletes the shader.
    if (!m_Api.CompileShader(&shader))
        return nullptr;
    GLuint program = m_Api.CreateComputeProgram(shader);
    m_Api.DeleteShader(&shader);
    if (!m_Api.LinkProgram(&program))
    {
        LUDEX_LOG_AT(kLogModeError, kComputeLogSourceGLES, __LINE__, "ERROR: Unable to link compute shader: %s",
            name != nullptr ? name : "");
        return nullptr;
    }
    ComputeProgramGLES* created = LUDEX_NEW(ComputeProgramGLES, kMemGfxDevice)();
    created->program = program;
    ReadLooseUniforms(m_Api, *created);
    GpuProgramParameters reflected;
    GpuProgramParamsGLES::FillFromProgram(program, reflected, nullptr, nullptr, 0);
    for (const GpuProgramBufferParam& buffer : reflected.GetBufferParams())
        if (buffer.index >= 0)
            created->buffers.push_back(buffer);
    for (const GpuProgramTextureParam& texture : reflected.GetTextureParams())
        created->textures.push_back(ComputeProgramResource{texture.nameID, texture.index, texture.dimension});
    for (const GpuProgramUAVParam& image : reflected.GetUAVParams())
        created->images.push_back(ComputeProgramResource{image.nameID, image.declaredIndex, 0});
    return reinterpret_cast<ComputeProgram*>(created);
}

void GfxDeviceGLES::DestroyComputeProgram(ComputeProgram*& program)
{
    ComputeProgramGLES* gles = ComputeProgramOf(program);
    if (gles == nullptr)
        return;
    if (m_CurrentComputeProgram == program)
        m_CurrentComputeProgram = nullptr;
    m_Api.DeleteProgram(&gles->program);
    LUDEX_DELETE(gles, kMemGfxDevice);
    program = nullptr;
}

// Uniform blocks become the variant's constant buffers, at the bindings the program declares;
// loose uniforms are listed by property id; samplers, storage blocks and images with their units, and
// the thread-group size.
void GfxDeviceGLES::ResolveComputeProgramResources(ComputeProgram* program, ComputeProgramReflection& reflection)
{
    ComputeProgramGLES* gles = ComputeProgramOf(program);
    if (gles == nullptr)
        return;
    reflection.reflected = true;
    reflection.textures = gles->textures;
    reflection.images = gles->images;
    for (const GpuProgramBufferParam& buffer : gles->buffers)
        reflection.buffers.push_back(ComputeProgramResource{buffer.nameID, buffer.index, 0});
    const GLuint name = gles->program;
    GLint groupSize[3] = {0, 0, 0};
    m_Api.glGetProgramiv(name, GL_COMPUTE_WORK_GROUP_SIZE, groupSize);
    for (int i = 0; i < 3; ++i)
        reflection.threadGroupSize[i] = uint32_t(std::max(groupSize[i], 0));
    GLint blockCount = 0;
    m_Api.glGetProgramiv(name, GL_ACTIVE_UNIFORM_BLOCKS, &blockCount);
    char text[256];
    for (GLint block = 0; block < blockCount; ++block)
    {
        ComputeConstantBufferInfo info;
        m_Api.glGetActiveUniformBlockName(name, GLuint(block), sizeof(text), nullptr, text);
        info.name = text;
        GLint value = 0;
        m_Api.glGetActiveUniformBlockiv(name, GLuint(block), GL_UNIFORM_BLOCK_DATA_SIZE, &value);
        info.byteSize = value;
        m_Api.glGetActiveUniformBlockiv(name, GLuint(block), GL_UNIFORM_BLOCK_BINDING, &value);
        info.bindPoint = value;
        reflection.constantBuffers.push_back(info);
    }
    GLint uniformCount = 0;
    m_Api.glGetProgramiv(name, GL_ACTIVE_UNIFORMS, &uniformCount);
    for (GLint index = 0; index < uniformCount; ++index)
    {
        const GLuint u = GLuint(index);
        GLint block = -1, offset = 0, arraySize = 0;
        GLint type = 0;
        m_Api.glGetActiveUniformsiv(name, 1, &u, GL_UNIFORM_BLOCK_INDEX, &block);
        m_Api.glGetActiveUniformsiv(name, 1, &u, GL_UNIFORM_OFFSET, &offset);
        m_Api.glGetActiveUniformsiv(name, 1, &u, GL_UNIFORM_SIZE, &arraySize);
        m_Api.glGetActiveUniformsiv(name, 1, &u, GL_UNIFORM_TYPE, &type);
        GLint length = 0;
        GLenum ignoredType = 0;
        m_Api.glGetActiveUniform(name, u, sizeof(text), &length, &arraySize, &ignoredType, text);
        ComputeConstantBufferParamInfo param;
        if (!DescribeComputeUniformType(GLenum(type), param.type, param.rowCount, param.colCount))
            continue;
        param.name = ComputeMemberName(text);
        param.offset = offset;
        param.arraySize = std::strchr(text, '[') != nullptr ? arraySize : 0;
        if (block >= 0 && block < GLint(reflection.constantBuffers.size()))
        {
            reflection.constantBuffers[size_t(block)].params.push_back(param);
            continue;
        }
        ComputeUniformBinding binding;
        binding.propertyID = FastPropertyName(param.name.c_str()).index;
        binding.location = m_Api.glGetUniformLocation(name, text);
        binding.type = param.type;
        binding.arraySize = param.arraySize;
        binding.rowCount = param.rowCount;
        binding.colCount = param.colCount;
        reflection.uniforms.push_back(binding);
    }
}

// `parameter` is the location of a loose uniform; values are whole 32-bit components, as many as the
// uniform's rows, columns and array size hold.
void GfxDeviceGLES::SetComputeUniform(ComputeProgram* program, int parameter, const void* data, size_t size)
{
    ComputeProgramGLES* gles = ComputeProgramOf(program);
    const ComputeUniformGLES* uniform = gles != nullptr ? FindLooseUniform(*gles, parameter) : nullptr;
    if (uniform == nullptr || data == nullptr)
        return;
    const size_t expected = size_t(uniform->rows) * size_t(uniform->columns) * size_t(uniform->arraySize);
    const size_t given = size / 4;
    if (given > expected)
        LUDEX_LOG_AT(kLogModeScriptingWarning, kComputeLogSourceGLES, __LINE__,
            "ComputeShader: Trying to set uniform with %i elements whereas only %i were expected. The excess "
            "data is being discarded.",
            int(given), int(expected));
    else if (given < expected)
    {
        LUDEX_LOG_AT(kLogModeError, kComputeLogSourceGLES, __LINE__,
            "ComputeShader: Trying to set uniform with %i elements whereas %i were expected. Could not set uniform.",
            int(given), int(expected));
        return;
    }
    SetLooseUniform(m_Api, gles->program, *uniform, GLsizei(uniform->arraySize), data);
}

// Each buffer gets a device buffer ID and a dynamic constant data buffer from the pool.
void GfxDeviceGLES::CreateComputeConstantBuffers(int count, const uint32_t* sizes, ConstantBufferHandle* out)
{
    const bool compute = SupportsComputeShaders();
    for (int i = 0; i < std::min(count, kMaxComputeConstantBuffers); ++i)
    {
        out[i] = 0;
        if (!compute || sizes[i] == 0)
            continue;
        const uint32_t id = CreateBufferID();
        m_ComputeConstantBuffers[id] = DataBufferGLES::Create(DataBuffersGLES::Get(), sizes[i], kDataConstantDynamic,
            false);
        out[i] = id;
    }
}

void GfxDeviceGLES::DestroyComputeConstantBuffers(int count, ConstantBufferHandle* buffers)
{
    for (int i = 0; i < std::min(count, kMaxComputeConstantBuffers); ++i)
    {
        auto found = m_ComputeConstantBuffers.find(uint32_t(buffers[i]));
        if (buffers[i] == 0 || found == m_ComputeConstantBuffers.end())
            continue;
        DataBufferGLES::Release(found->second);
        m_ComputeConstantBuffers.erase(found);
        buffers[i] = 0;
    }
}

// flags is the dirty mask: buffer i is uploaded from its range of data when bit i is set. A bind
// index with kComputeBindPointFlag set names an external buffer, bound as given.
void GfxDeviceGLES::SetComputeConstantBuffers(int count, const ConstantBufferHandle* buffers, int flags,
    size_t dataSize, const void* data, const int32_t* offsets, const int32_t* sizes, const int32_t* bindIndices)
{
    for (int i = 0; i < std::min(count, kMaxComputeConstantBuffers); ++i)
    {
        const uint32_t bind = uint32_t(bindIndices[i]);
        if ((bind & ~kComputeBindPointFlag) == 0x7FFFFFFFu || buffers[i] == 0)
            continue;
        const int point = int(bind & ~kComputeBindPointFlag);
        if ((bind & kComputeBindPointFlag) != 0)
        {
            // An external buffer is a compute buffer named by its buffer id, bound from its offset.
            const BufferGLES* source = FindComputeBuffer(uint32_t(buffers[i]));
            if (source != nullptr && source->GetDataBuffer() != nullptr && sizes[i] > 0)
                m_Api.BindUniformBufferRange(point, source->GetDataBuffer()->name, offsets[i], sizes[i]);
            continue;
        }
        auto found = m_ComputeConstantBuffers.find(uint32_t(buffers[i]));
        if (found == m_ComputeConstantBuffers.end())
            continue;
        DataBufferGLES*& buffer = found->second;
        const bool dirty = ((uint32_t(flags) >> i) & 1u) != 0;
        if (dirty && data != nullptr && sizes[i] > 0 && size_t(offsets[i]) + size_t(sizes[i]) <= dataSize)
        {
            // A buffer a frame in flight may still read is swapped for another, not waited for.
            if (buffer->IsInFlight())
            {
                DataBufferGLES::Release(buffer);
                buffer = DataBufferGLES::Create(DataBuffersGLES::Get(), uint64_t(sizes[i]), kDataConstantDynamic,
                    false);
            }
            buffer->Upload(0, uint64_t(sizes[i]), static_cast<const uint8_t*>(data) + offsets[i]);
        }
        if (!buffer->storageAllocated)
            buffer->AllocateStorage(buffer->size, nullptr);
        m_Api.BindUniformBuffer(point, buffer->name);
        buffer->RecordUse();
    }
}

void GfxDeviceGLES::ReleaseComputeConstantBuffers()
{
    for (auto& entry : m_ComputeConstantBuffers)
        DataBufferGLES::Release(entry.second);
    m_ComputeConstantBuffers.clear();
}

// Nothing reaches GL: a dispatch makes its own program current. The program is only remembered for
// the counters of the buffers SetComputeResources binds.
void GfxDeviceGLES::SetComputeProgram(ComputeProgram* program)
{
    m_CurrentComputeProgram = program;
}

void GfxDeviceGLES::SetComputeResources(const ComputeBufferBindings& bindings)
{
    for (int i = 0; i < bindings.textureCount; ++i)
    {
        const ComputeTextureSlot& slot = bindings.textures[i];
        const TextureRecordGLES* record = slot.textureID != 0 && TextureIdMapGLES::CheckID(slot.textureID)
            ? TextureIdMapGLES::FindRecord(slot.textureID)
            : nullptr;
        if (record == nullptr || record->texture == 0)
            continue;
        // A texture an earlier kernel wrote as an image is sampled behind the texture-fetch barrier.
        m_DeviceState.AddPendingBarrier(kBarrierTextureFetch, record->writeStamp);
        // The unit is the low half of the binding; the sampler slot is a sampler-state key, and any
        // negative slot (from a stored kernel) keeps the texture's own parameters.
        m_DeviceState.ActivateTextureUnit(record->texture, record->target, slot.bindPoint & 0xFFFF,
            slot.samplerBindPoint >= 0 ? slot.samplerBindPoint : -1);
    }
    // A buffer's counter goes where the kernel declares the counter of the block it binds.
    const ComputeProgramGLES* program = ComputeProgramOf(m_CurrentComputeProgram);
    int counterBinding = -1, counterOffset = -1;
    for (int i = 0; i < bindings.bufferCount; ++i)
    {
        CounterOfBinding(program, bindings.buffers[i].bindPoint, counterBinding, counterOffset);
        BindComputeBuffer(bindings.buffers[i].bufferID, bindings.buffers[i].bindPoint, counterBinding, counterOffset,
            true, false);
    }
    for (int i = 0; i < bindings.uavCount; ++i)
    {
        const ComputeUAVSlot& slot = bindings.uavs[i];
        if (slot.bindPoint & kComputeBindPointFlag)
        {
            BindImageTexture(slot.textureID, int(slot.bindPoint & ~kComputeBindPointFlag), slot.mip);
            continue;
        }
        CounterOfBinding(program, int(slot.bindPoint), counterBinding, counterOffset);
        // A written target is not marked used: its writes, not a frame's reads, order later uses.
        BindComputeBuffer(slot.bufferID, int(slot.bindPoint), counterBinding, counterOffset, false, true);
    }
}

void GfxDeviceGLES::DispatchComputeProgram(ComputeProgram* program, uint32_t x, uint32_t y, uint32_t z)
{
    const ComputeProgramGLES* gles = ComputeProgramOf(program);
    if (gles == nullptr)
        return;
    m_DeviceState.SetProgram(gles->program, false, 0, 0);
    // A dispatch reads no framebuffer, vertex or index data: those barriers stay pending.
    m_DeviceState.barrierMask = kBarrierMaskDispatchGLES;
    FlushPendingBarriers();
    m_Api.DispatchCompute(x, y, z);
}

void GfxDeviceGLES::DispatchComputeProgramIndirect(ComputeProgram* program, uint32_t bufferID, uint32_t offset)
{
    BufferGLES* arguments = FindComputeBuffer(bufferID);
    const ComputeProgramGLES* gles = ComputeProgramOf(program);
    if (gles == nullptr || arguments == nullptr || arguments->GetDataBuffer() == nullptr)
        return;
    m_DeviceState.SetProgram(gles->program, false, 0, 0);
    RaiseCommandBarrier(*arguments);
    // The arguments are read as commands: their barrier goes out with the dispatch's own.
    m_DeviceState.barrierMask = kBarrierMaskDispatchGLES | GL_COMMAND_BARRIER_BIT;
    FlushPendingBarriers();
    m_Api.DispatchComputeIndirect(arguments->GetDataBuffer()->name, offset);
}

// A write waits for earlier shader writes of the buffer, and is itself a write that later readers
// of the buffer are ordered behind. A buffer without compute bookkeeping (the skinning bones, the
// geometry jobs' buffers) is written all the same, without barriers: its writers rely on it.
void GfxDeviceGLES::SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t offset)
{
    BufferGLES* gles = static_cast<BufferGLES*>(buffer);
    if (gles == nullptr || data == nullptr || size == 0 || offset + size > gles->GetSize())
        return;
    if (gles->GetDataBuffer() == nullptr)
    {
        gles->Update(nullptr);
        EnterComputeBuffer(gles);
    }
    ComputeBufferRecordGLES* record = gles->GetComputeRecord();
    if (record != nullptr)
        IssueBarrierIfNeeded(record->writeStamp, kBarrierBufferUpdate);
    gles->GetDataBuffer()->Upload(offset, size, data);
    if (record == nullptr)
        return;
    record->writeStamp = m_DeviceState.barrierClock;
    m_DeviceState.AddPendingBarrier(kBarrierBufferUpdate, record->writeStamp);
}

// The value goes into the buffer's own counter and, while its counter lives in the shared atomic-counter
// buffer, into that slot too.
void GfxDeviceGLES::SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value)
{
    BufferGLES* gles = static_cast<BufferGLES*>(buffer);
    const ComputeBufferRecordGLES* record = gles != nullptr ? gles->GetComputeRecord() : nullptr;
    if (record == nullptr)
        return;
    if (DataBufferGLES* counter = gles->GetCounterBuffer())
        counter->Upload(0, 4, &value);
    if (record->counterSlot >= 0 && m_AtomicCounterBuffer != nullptr &&
        m_AtomicCounterOwners[record->counterSlot] == gles)
        m_AtomicCounterBuffer->Upload(uint64_t(record->counterSlot) * 4, 4, &value);
}

// Four bytes of the source's counter into the destination at the offset: from its slot of the shared
// atomic-counter buffer while it owns one, else from its own counter.
void GfxDeviceGLES::CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t destinationOffset)
{
    BufferGLES* from = static_cast<BufferGLES*>(source);
    BufferGLES* to = static_cast<BufferGLES*>(destination);
    const ComputeBufferRecordGLES* fromRecord = from != nullptr ? from->GetComputeRecord() : nullptr;
    const ComputeBufferRecordGLES* toRecord = to != nullptr ? to->GetComputeRecord() : nullptr;
    if (fromRecord == nullptr || toRecord == nullptr || fromRecord->counterBinding < 0 ||
        m_AtomicCounterBuffer == nullptr || uint64_t(destinationOffset) + 4 > to->GetSize())
        return;
    IssueBarrierIfNeeded(fromRecord->writeStamp, kBarrierBufferUpdate);
    IssueBarrierIfNeeded(fromRecord->writeStamp, kBarrierAtomicCounter);
    IssueBarrierIfNeeded(toRecord->writeStamp, kBarrierBufferUpdate);
    if (to->GetDataBuffer() == nullptr)
    {
        to->Update(nullptr);
        EnterComputeBuffer(to);
    }
    const int slot = fromRecord->counterSlot;
    if (slot >= 0 && m_AtomicCounterOwners[slot] == from)
        to->GetDataBuffer()->CopyFrom(*m_AtomicCounterBuffer, uint64_t(slot) * 4, destinationOffset, 4);
    else if (DataBufferGLES* counter = from->GetCounterBuffer())
        to->GetDataBuffer()->CopyFrom(*counter, 0, destinationOffset, 4);
}

// A whole-buffer copy between buffers of the same size; anything else is left alone.
void GfxDeviceGLES::CopyBuffer(GfxBuffer* source, GfxBuffer* destination)
{
    BufferGLES* from = static_cast<BufferGLES*>(source);
    BufferGLES* to = static_cast<BufferGLES*>(destination);
    if (from == nullptr || to == nullptr || from->GetDataBuffer() == nullptr || to->GetDataBuffer() == nullptr ||
        from->GetSize() != to->GetSize())
        return;
    m_Api.CopyBufferSubData(from->GetDataBuffer()->name, to->GetDataBuffer()->name, 0, 0, int64_t(from->GetSize()));
    to->GetDataBuffer()->RecordWrite();
}

// A buffer without compute bookkeeping reads back all the same, as SetComputeBufferData writes it:
// leaving the destination untouched would hand the caller stale bytes as if they were the buffer's.
void GfxDeviceGLES::GetComputeBufferData(GfxBuffer* buffer, void* destination, size_t size, size_t offset)
{
    BufferGLES* gles = static_cast<BufferGLES*>(buffer);
    if (gles == nullptr || destination == nullptr || size == 0 || offset + size > gles->GetSize() ||
        gles->GetDataBuffer() == nullptr || gles->GetDataBuffer()->name == 0)
        return;
    if (const ComputeBufferRecordGLES* record = gles->GetComputeRecord())
        IssueBarrierIfNeeded(record->writeStamp, kBarrierBufferUpdate);
    const GLuint name = gles->GetDataBuffer()->name;
    const void* mapped = m_Api.MapBufferRange(name, kBufferTargetCopyRead, int64_t(offset), int64_t(size),
        GL_MAP_READ_BIT);
    if (mapped == nullptr)
        return;
    std::memcpy(destination, mapped, size);
    m_Api.UnmapBuffer(name, kBufferTargetCopyRead);
}

// Memory barriers and shader-writable resources.

void GfxDeviceGLES::RaiseCommandBarrier(const BufferGLES& arguments)
{
    if (const ComputeBufferRecordGLES* record = arguments.GetComputeRecord())
        m_DeviceState.AddPendingBarrier(kBarrierCommand, record->writeStamp);
}

void GfxDeviceGLES::EnterComputeBuffer(BufferGLES* buffer)
{
    const GfxBufferDesc& desc = buffer->GetDesc();
    if ((desc.target & kBufferFlagsCompute) != 0 && desc.bufferID != 0)
        m_Buffers.emplace(desc.bufferID, buffer);
}

BufferGLES* GfxDeviceGLES::FindComputeBuffer(uint32_t bufferID) const
{
    if (bufferID == 0)
        return nullptr;
    auto found = m_Buffers.find(bufferID);
    return found != m_Buffers.end() ? found->second : nullptr;
}

void GfxDeviceGLES::BindImageTexture(TextureID id, int unit, int level)
{
    if (id == 0 || !TextureIdMapGLES::CheckID(id))
        return;
    TextureRecordGLES* record = TextureIdMapGLES::FindRecord(id);
    if (record == nullptr || record->texture == 0)
        return;
    ReleaseConstantTexelsGLES(m_Api, *record);
    GLenum format = record->internalFormat != 0
        ? record->internalFormat
        : m_Api.translate->GetFormat(record->format).internalFormat;
    GLuint texture = record->texture;
    if (format == GL_SRGB8 || format == GL_SRGB8_ALPHA8)
    {
        format = format == GL_SRGB8 ? GL_RGB8 : GL_RGBA8;
        if (!GetCapsGLES(GetGraphicsCaps()).hasTextureView || m_Api.glTextureView == nullptr)
            return;
        if (record->linearView == 0)
        {
            record->linearView = m_Api.GenTexture();
            m_Api.glTextureView(record->linearView, record->target, record->texture, format, static_cast<GLuint>(level),
                1, 0, static_cast<GLuint>(std::max(record->depth, 1)));
        }
        texture = record->linearView;
    }
    m_DeviceState.AddPendingBarrier(kBarrierImageAccess, record->writeStamp);
    record->writeStamp = m_DeviceState.barrierClock + 1;
    m_Api.glBindImageTexture(static_cast<GLuint>(unit), texture, level, GL_TRUE, 0, GL_READ_WRITE, format);
}

void GfxDeviceGLES::BindComputeBuffer(uint32_t bufferID, int bindingCode, int counterBinding, int counterOffset,
    bool markUsed, bool markWritten)
{
    BufferGLES* buffer = FindComputeBuffer(bufferID);
    ComputeBufferRecordGLES* record = buffer ? buffer->GetComputeRecord() : nullptr;
    if (record == nullptr)
        return;
    const uint32_t code = static_cast<uint32_t>(bindingCode);
    if (code != 0x7FFFFFFFu && (code & 0xC0000000u))
    {
        if (GetCapsGLES(GetGraphicsCaps()).hasTextureBuffer && buffer->GetDataBuffer())
        {
            if (record->bufferTextureID == 0)
            {
                record->bufferTextureID = CreateTextureID();
                TextureRecordGLES* texture = TextureIdMapGLES::GetRecord(record->bufferTextureID);
                if (texture)
                {
                    texture->texture = m_Api.GenTexture();
                    texture->target = GL_TEXTURE_BUFFER;
                    m_Api.SetTextureBuffer(texture->texture, 49, buffer->GetDataBuffer()->name);
                    texture->internalFormat = GL_R32F;
                }
            }
            TextureRecordGLES* texture = TextureIdMapGLES::FindRecord(record->bufferTextureID);
            if (texture && (code & 0x80000000u))
            {
                m_DeviceState.AddPendingBarrier(kBarrierTextureFetch, record->writeStamp);
                m_DeviceState.ActivateTextureUnit(texture->texture, GL_TEXTURE_BUFFER, static_cast<int>(code & 0xFFFF),
                    -1);
            }
            else if (texture)
                BindImageTexture(record->bufferTextureID, static_cast<int>(code & 0x3FFFFFFFu), 0);
        }
    }
    else if (code != 0x7FFFFFFFu && buffer->GetDataBuffer())
        m_Api.BindShaderStorageBuffer(static_cast<int>(code), buffer->GetDataBuffer()->name);
    if (markUsed && buffer->GetDataBuffer())
        buffer->GetDataBuffer()->RecordUse();
    m_DeviceState.AddPendingBarrier(kBarrierShaderStorage, record->writeStamp);
    if (buffer->GetDesc().target & kBufferFlagIndirectArguments)
        m_DeviceState.AddPendingBarrier(kBarrierCommand, record->writeStamp);
    if (markWritten)
    {
        record->writeStamp = m_DeviceState.barrierClock + 1;
        if (buffer->GetDataBuffer())
            buffer->GetDataBuffer()->RecordWrite();
    }
    // A buffer without counter storage has no counter to move in or out of a slot.
    if (counterBinding < 0 || counterOffset < 0 || buffer->GetCounterBuffer() == nullptr)
        return;
    // The counter lives in a slot of the shared atomic-counter buffer while the buffer is bound.
    record->counterBinding = counterBinding;
    record->counterOffset = counterOffset;
    // An offset past the 1 KiB buffer would index past its 256 slots: such counters share the last
    // slot, whose owner swap still saves each one in its own storage.
    const int slot = std::min(counterOffset / 4, 255);
    if (m_AtomicCounterBuffer == nullptr)
        m_AtomicCounterBuffer = DataBufferGLES::Create(DataBuffersGLES::Get(), 1024, kDataComputeAtomicCounter, true);
    BufferGLES* owner = m_AtomicCounterOwners[slot];
    if (owner && owner != buffer)
    {
        ComputeBufferRecordGLES* ownerRecord = owner->GetComputeRecord();
        IssueBarrierIfNeeded(ownerRecord ? ownerRecord->counterStamp : 0, kBarrierAtomicCounter);
        if (owner->GetCounterBuffer())
            owner->GetCounterBuffer()->CopyFrom(*m_AtomicCounterBuffer, static_cast<uint64_t>(slot) * 4, 0, 4);
        if (ownerRecord)
            ownerRecord->counterSlot = -1;
        m_AtomicCounterOwners[slot] = nullptr;
    }
    if (m_AtomicCounterOwners[slot] != buffer)
    {
        IssueBarrierIfNeeded(record->counterStamp, kBarrierAtomicCounter);
        const int previous = record->counterSlot;
        if (previous >= 0 && m_AtomicCounterOwners[previous] == buffer)
            m_AtomicCounterBuffer->CopyFrom(*m_AtomicCounterBuffer, static_cast<uint64_t>(previous) * 4,
                static_cast<uint64_t>(slot) * 4, 4);
        else
            m_AtomicCounterBuffer->CopyFrom(*buffer->GetCounterBuffer(), 0, static_cast<uint64_t>(slot) * 4, 4);
    }
    else
        m_DeviceState.AddPendingBarrier(kBarrierAtomicCounter, record->counterStamp);
    record->counterStamp = m_DeviceState.barrierClock;
    if (record->counterSlot >= 0 && record->counterSlot != slot && m_AtomicCounterOwners[record->counterSlot] == buffer)
        m_AtomicCounterOwners[record->counterSlot] = nullptr;
    m_AtomicCounterOwners[slot] = buffer;
    record->counterSlot = slot;
    m_Api.BindAtomicCounterBuffer(counterBinding, m_AtomicCounterBuffer->name);
}

void GfxDeviceGLES::SetRandomWriteTargetTexture(int index, TextureID id)
{
    if (index < 0 || index >= DeviceStateGLES::kRandomWriteSlots)
    {
        LUDEX_LOG_AT(kLogModeScriptingWarning, kComputeLogSourceGLES, __LINE__,
            "Random write target index out of bounds");
        return;
    }
    m_DeviceState.randomWriteTextures[index] = id;
    m_DeviceState.randomWriteBuffers[index] = 0;
    m_DeviceState.randomWriteMaxSlot = std::max(m_DeviceState.randomWriteMaxSlot, index);
}

void GfxDeviceGLES::SetRandomWriteTargetBuffer(int index, uint32_t bufferID)
{
    if (index < 0 || index >= DeviceStateGLES::kRandomWriteSlots)
    {
        LUDEX_LOG_AT(kLogModeScriptingWarning, kComputeLogSourceGLES, __LINE__,
            "Random write target index out of bounds");
        return;
    }
    m_DeviceState.randomWriteBuffers[index] = bufferID;
    m_DeviceState.randomWriteTextures[index] = 0;
    m_DeviceState.randomWriteMaxSlot = std::max(m_DeviceState.randomWriteMaxSlot, index);
}

void GfxDeviceGLES::ClearRandomWriteTargets()
{
    std::memset(m_DeviceState.randomWriteTextures, 0, sizeof(m_DeviceState.randomWriteTextures));
    std::memset(m_DeviceState.randomWriteBuffers, 0, sizeof(m_DeviceState.randomWriteBuffers));
    m_DeviceState.randomWriteMaxSlot = -1;
}
