/*
 * Creates GPU programs from compiled shader data and applies prepared binding blocks to a device.
 * CreateGpuProgram picks a path by program type and current renderer, then calls a creator
 * function that must have been registered beforehand. The create record carries inputs and owns
 * the parameters object. The two block functions each consume one block and return the position
 * after it, so calls can be chained through a buffer.
 */
#include "Runtime/GfxDevice/GpuProgram.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    GpuProgramCreateFunction s_GlslCreate = nullptr;
    GpuProgramCreateFunction s_MetalCreate = nullptr;

    bool IsSupportedGLProgramType(int32_t programType)
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        // Limits the count to 0 through 10, so the loop never reads past the tenth entry.
        const int count = caps.supportedShaderTypeCount < 0
            ? 0
            : (caps.supportedShaderTypeCount > 10 ? 10 : caps.supportedShaderTypeCount);
        for (int i = 0; i < count; ++i)
        {
            if (caps.supportedShaderTypes[i] == programType)
                return true;
        }
        return false;
    }
}

GpuProgram::GpuProgram()
    : m_Kind(kGpuProgramKindNone)
    , m_NotSupported(false)
    , m_SecondFlag(false)
    , m_ProgramWord(1)
    , m_VertexInputChannelMask(-1)
{
    // -1 marks a channel without an attribute index until one is set, whereas a create record
    // starts its indices at 0.
    for (int32_t& index : m_AttributeIndices)
        index = -1;
}

GpuProgramCreateRecord::GpuProgramCreateRecord() : parameters(nullptr), shaderName(nullptr), vertexInputChannelMask(-1)
{
    for (int32_t& index : attributeIndices)
        index = 0;
}

GpuProgramCreateRecord::~GpuProgramCreateRecord()
{
    LUDEX_DELETE(parameters, kMemShader);
    parameters = nullptr;
}

// The record keeps ownership: the pointer is good until the next call or the record's destruction.
GpuProgramParameters* GpuProgramCreateRecord::CreateParameters()
{
    LUDEX_DELETE(parameters, kMemShader);
    parameters = LUDEX_NEW(GpuProgramParameters, kMemShader)();
    return parameters;
}

void SetGlslGpuProgramCreateFunction(GpuProgramCreateFunction function)
{
    s_GlslCreate = function;
}

void SetMetalGpuProgramCreateFunction(GpuProgramCreateFunction function)
{
    s_MetalCreate = function;
}

GpuProgram* CreateGpuProgram(int32_t programType, const dynamic_array<uint8_t>& data, GpuProgramCreateRecord& record)
{
    // The null test comes first so that the real device is asked for its type only when there is
    // one.
    const int renderer = IsNullRealGfxDevice() ? kGfxRendererNull : GetRealGfxDevice().GetRenderer();
    if (programType >= 2 && programType <= 8)
    {
        const bool glRenderer = renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
            renderer == kGfxRendererOpenGLCore;
        // A GL program needs a GL renderer, a type listed in the caps and a registered creator;
        // otherwise the answer is null without a log.
        if (!glRenderer || !IsSupportedGLProgramType(programType) || s_GlslCreate == nullptr)
            return nullptr;
        return s_GlslCreate(data, record);
    }
    if (programType >= 15 && programType <= 22)
        return nullptr;
    if (programType == 23 || programType == 24)
    {
        if (renderer != kGfxRendererMetal)
            return nullptr;
        GpuProgram* program = nullptr;
        // Type 23 with empty data gets the dummy program, while type 24 goes to the creator even
        // when empty.
        if (programType == 24 || !data.empty())
        {
            record.programType = programType;
            program = s_MetalCreate ? s_MetalCreate(data, record) : nullptr;
            if (program == nullptr)
                return nullptr;
        }
        else
            program = LUDEX_NEW(GpuProgramDummyMetal, kMemShader)();
        // Copied after the creator has run, so values it writes into the record reach the program
        // too.
        program->SetVertexInputChannelMask(record.vertexInputChannelMask);
        for (int channel = 0; channel < kShaderChannelCount; ++channel)
            program->SetAttributeIndex(channel, record.attributeIndices[channel]);
        return program;
    }
    // These types are known but yield no program, so they skip the warning below, which is left
    // for numbers such as 0, 13, 14 or 26.
    if (programType == 1 || (programType >= 9 && programType <= 12) || programType == 25)
        return nullptr;
    LUDEX_LOG_AT(kLogModeScriptingWarning, "Runtime/GfxDevice/GpuProgram", 0,
        "GpuProgram creation error: shader program type is unrecognised. You might have a precompiled shader asset "
        "from an old Ludex version.");
    return nullptr;
}

// A block is a 32-bit count followed by that many 16-byte bindings, so a count of 3 moves on by 4
// + 48 = 52 bytes. The data must really hold as many bindings as the count says.
const uint8_t* ApplyTextureBindingBlock(const uint8_t* block, GfxDevice& device, ShaderType stage)
{
    uint32_t count = 0;
    memcpy(&count, block, sizeof(count));
    const uint8_t* bindings = block + sizeof(count);
    // An empty block makes no device call but still advances past its count.
    if (count != 0)
        device.SetTextures(stage, static_cast<int>(count), reinterpret_cast<const GfxTextureParam*>(bindings));
    return bindings + static_cast<size_t>(count) * sizeof(GfxTextureParam);
}

const uint8_t* ApplySamplerBindingBlock(const uint8_t* block, GfxDevice& device, ShaderType stage)
{
    uint32_t count = 0;
    memcpy(&count, block, sizeof(count));
    const uint8_t* samplers = block + sizeof(count);
    if (count != 0)
        device.SetSamplers(stage, static_cast<int>(count), reinterpret_cast<const GfxSamplerParam*>(samplers));
    // Sampler entries take 8 bytes, so three of them end 28 bytes after the block's start.
    return samplers + static_cast<size_t>(count) * sizeof(GfxSamplerParam);
}
