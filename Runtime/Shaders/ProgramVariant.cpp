#include "Runtime/Shaders/ProgramVariant.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"

ProgramVariant::ProgramVariant(const ShaderKeywordSet& keywords, int32_t programType, const char* shaderName,
    dynamic_array<int32_t>* parameterProperties)
    : channelMask(-1)
    , m_Keywords(keywords)
    , m_ProgramType(programType)
    , m_ShaderName(shaderName != nullptr ? shaderName : "<unknown shader>", kMemShader)
    , m_Code(kMemShader)
    , m_Parameters(LUDEX_NEW(GpuProgramParameters, kMemShader)())
    , m_DeviceProgram(nullptr)
    , m_ParameterProperties(parameterProperties)
{
    for (int32_t& input : inputMap)
        input = -1;
}

ProgramVariant::~ProgramVariant()
{
    if (m_DeviceProgram != nullptr)
        GetGfxDevice().DestroyGpuProgram(m_DeviceProgram);
    LUDEX_DELETE(m_Parameters, kMemShader);
}

bool ProgramVariant::HasUsableProgram() const
{
    return m_DeviceProgram != nullptr && m_DeviceProgram->IsSupported();
}

void ProgramVariant::CreateDeviceProgram()
{
    if (m_DeviceProgram != nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    GpuProgramCreateRecord record;
    record.shaderName = &m_ShaderName;
    GpuProgram* program = device.CreateGpuProgram(m_ProgramType, m_Code, record);
    if (program != nullptr)
    {
        if (program->IsSupported())
            device.SetGpuProgramName(program, m_ShaderName.c_str());
        // Only renumbered inputs override what the program found itself.
        for (int channel = 0; channel < kShaderChannelCount; ++channel)
        {
            if (inputMap[channel] != -1)
                program->SetAttributeIndex(channel, inputMap[channel]);
        }
    }
    if (m_DeviceProgram != nullptr)
    {
        if (program != nullptr)
            device.DestroyGpuProgram(program);
        return;
    }
    m_DeviceProgram = program;
    if (record.parameters != nullptr)
    {
        // The device revised the layout: take it over.
        LUDEX_DELETE(m_Parameters, kMemShader);
        m_Parameters = record.parameters;
        record.parameters = nullptr;
    }
    if (record.vertexInputChannelMask != -1)
        channelMask = record.vertexInputChannelMask;
    if (program != nullptr)
    {
        m_Code.clear_dealloc();
        m_ShaderName = core::string(kMemShader);
    }
}
