// The base of every device's GPU program, the placeholder for an empty Metal vertex program, the
// creation record that carries a program's results back to the shader module, and the factory
// that makes the running device's kind of program from compiled program data.
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Utilities/dynamic_array.h"

class GfxDevice;

enum GpuProgramKind : int32_t
{
    kGpuProgramKindNone = -1,
    kGpuProgramKindMetalVertex = 1,
    kGpuProgramKindMetalFragment = 2,
    kGpuProgramKindGLES = 6,
};

class GpuProgram
{
public:
    GpuProgram();
    virtual ~GpuProgram() = default;
    GpuProgram(const GpuProgram&) = delete;
    GpuProgram& operator=(const GpuProgram&) = delete;

    virtual bool IsSupported() const { return !m_NotSupported; }
    void MarkNotSupported() { m_NotSupported = true; }

    int32_t GetKind() const { return m_Kind; }
    int32_t GetVertexInputChannelMask() const { return m_VertexInputChannelMask; }
    void SetVertexInputChannelMask(int32_t mask) { m_VertexInputChannelMask = mask; }
    // The attribute index a shader channel is read from; -1 when the channel is not read.
    int32_t GetAttributeIndex(int channel) const { return m_AttributeIndices[channel]; }
    void SetAttributeIndex(int channel, int32_t index) { m_AttributeIndices[channel] = index; }

protected:
    int32_t m_Kind;
    bool m_NotSupported;
    bool m_SecondFlag;
    uint32_t m_ProgramWord;  // 1; the Metal program sets 2
    int32_t m_VertexInputChannelMask;
    int32_t m_AttributeIndices[kShaderChannelCount];
};

// Stands for a Metal vertex program whose data block is empty, so the pass still has a program.
class GpuProgramDummyMetal : public GpuProgram
{
};

// What the shader module hands the factory and gets back: the parameter block a device program
// creates, the shader's name for messages, the vertex inputs.
struct GpuProgramCreateRecord
{
    GpuProgramCreateRecord();
    ~GpuProgramCreateRecord();
    GpuProgramCreateRecord(const GpuProgramCreateRecord&) = delete;
    GpuProgramCreateRecord& operator=(const GpuProgramCreateRecord&) = delete;

    // Makes the record's parameter block (owned by the record until the caller takes it).
    GpuProgramParameters* CreateParameters();

    GpuProgramParameters* parameters;
    const core::string* shaderName;
    int32_t vertexInputChannelMask;
    // The type of the program being made (set by the factory; Metal's one function makes both stages).
    int32_t programType = 0;
    // A registered shader-compiler extension claims the program type (no device here acts on it).
    bool extensionClaimsType = false;
    int32_t attributeIndices[kShaderChannelCount];
    GpuProgramParameters embeddedParameters;
};

// Makes a program of one device family from its data; installed by the device modules.
typedef GpuProgram* (*GpuProgramCreateFunction)(const dynamic_array<uint8_t>& data, GpuProgramCreateRecord& record);
void SetGlslGpuProgramCreateFunction(GpuProgramCreateFunction function);
void SetMetalGpuProgramCreateFunction(GpuProgramCreateFunction function);

// The running device's kind of program for the program type, or null when the device cannot use
// the type (an unknown type also logs a warning).
GpuProgram* CreateGpuProgram(int32_t programType, const dynamic_array<uint8_t>& data, GpuProgramCreateRecord& record);

// A block of a u32 count and that many 16-byte texture bindings (8-byte sampler entries) handed
// to the device's SetTextures (SetSamplers); answers the address after the block.
const uint8_t* ApplyTextureBindingBlock(const uint8_t* block, GfxDevice& device, ShaderType stage);
const uint8_t* ApplySamplerBindingBlock(const uint8_t* block, GfxDevice& device, ShaderType stage);
