/*
 * Builds a variant from a serialized subprogram and later turns it into a device program.
 * CreateProgramVariant first refuses what the device cannot run; if the subprogram points at
 * binary data, it parses that and calls itself on the result, otherwise it copies the code and
 * fills the vertex input map and parameter layout. CreateDeviceProgram hands code, input map and
 * channel mask to the device, which may answer with a layout and mask that replace the variant's.
 * Facts read from the code, such as whether it may discard, are worked out while building because
 * the code is freed once a device program is stored.
 */
#include "Runtime/Shaders/ProgramVariant.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/extensions/RenderingExtensions.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/BinaryShaderProgram.h"
#include "Runtime/Shaders/BuiltinStereoBuffers.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/StandardVertexProgram.h"

#include <cctype>
#include <cstring>

// In channelMask and inputMap -1 means not set yet. The parameter layout is allocated here and
// owned by the variant, so GetParameters can be used from the start.
ProgramVariant::ProgramVariant(const ShaderKeywordSet& keywords, int32_t programType, const char* shaderName)
    : channelMask(-1)
    , m_Keywords(keywords)
    , m_ProgramType(programType)
    , m_ShaderName(shaderName != nullptr ? shaderName : "<unknown shader>", kMemShader)
    , m_Code(kMemShader)
    , m_Parameters(LUDEX_NEW(GpuProgramParameters, kMemShader)())
    , m_DeviceProgram(nullptr)
{
    for (int32_t& input : inputMap)
        input = -1;
}

ProgramVariant::~ProgramVariant()
{
    // Through the device: a threaded device may still hold the parameters in recorded commands,
    // and a device that remembers the bound parameters forgets them.
    GfxDevice& device = GetGfxDevice();
    if (m_DeviceProgram != nullptr)
        device.DestroyGpuProgram(m_DeviceProgram);
    device.DestroyGpuProgramParameters(m_Parameters);
}

bool ProgramVariant::HasUsableProgram() const
{
    return m_DeviceProgram != nullptr && m_DeviceProgram->IsSupported();
}

namespace
{
    void AddOrdinaryValueName(int32_t id, GpuProgramUsedNames& names)
    {
        if (id != kShaderPropertyIdUnset && !FastPropertyName::IsBuiltinId(id))
            names.insert(id);
    }

    // Gathers ids from the loose values, the constant buffers and the members of their structs;
    // texture and buffer names are not taken in.
    void AddOrdinaryValueNames(const GpuProgramParameters& parameters, GpuProgramUsedNames* names)
    {
        if (names == nullptr)
            return;
        for (const GpuProgramValueParam& value : parameters.GetGlobalValues())
            AddOrdinaryValueName(value.nameID, *names);
        for (const GpuProgramConstantBuffer& buffer : parameters.GetConstantBuffers())
        {
            for (const GpuProgramValueParam& value : buffer.values)
                AddOrdinaryValueName(value.nameID, *names);
            for (const GpuProgramStructParam& structParam : buffer.structs)
                for (const GpuProgramStructMember& member : structParam.members)
                    AddOrdinaryValueName(member.nameID, *names);
        }
    }
}

void ProgramVariant::CreateDeviceProgram()
{
    if (m_DeviceProgram != nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    // The record works both ways: it carries the inputs in, and the device can leave a new layout
    // or channel mask in it, taken over below.
    GpuProgramCreateRecord record;
    record.shaderName = &m_ShaderName;
    record.vertexInputChannelMask = channelMask;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
        record.attributeIndices[channel] = inputMap[channel];
    record.extensionClaimsType = ShaderCompilerExtensionPlugins::AnySecondMask(m_ProgramType);
    GpuProgram* program = device.CreateGpuProgram(m_ProgramType, m_Code, record);
    if (program != nullptr && program->IsSupported())
        device.SetGpuProgramName(program, m_ShaderName.c_str());
    // A program stored while the device was creating this one wins; the new one is destroyed, so a
    // program the variant owns is not overwritten here.
    if (m_DeviceProgram != nullptr)
    {
        if (program != nullptr)
            device.DestroyGpuProgram(program);
        return;
    }
    // Stored even when it is not supported: HasUsableProgram then answers false, the code is freed
    // all the same, and the check at the top keeps later calls from creating it again. Only a null
    // result leaves room for another try.
    m_DeviceProgram = program;
    if (record.parameters != nullptr)
    {
        // The device revised the layout: take it over, with the properties it reads.
        LUDEX_DELETE(m_Parameters, kMemShader);
        m_Parameters = record.parameters;
        record.parameters = nullptr;
        AddOrdinaryValueNames(*m_Parameters, m_ParameterProperties);
    }
    if (record.vertexInputChannelMask != -1)
        channelMask = record.vertexInputChannelMask;
    if (program != nullptr)
    {
        m_Code.clear_dealloc();
        m_ShaderName = core::string(kMemShader);
    }
}

namespace
{
    const char* ShaderNameOf(const ProgramVariantSource& source)
    {
        return source.shaderName != nullptr ? source.shaderName : "<unknown shader>";
    }

    // The stereo and draw-call buffers the device fills itself: kind 2 when the size is right.
    // The bind index of the constant-buffer binding of the buffer's name; -1 when there is none.
    int ConstantBufferBindIndex(const SerializedSubProgram& program, const SerializedConstantBuffer& buffer)
    {
        for (const SerializedBufferBinding& binding : program.m_ConstantBufferBindings)
        {
            if (binding.m_Name == buffer.m_Name)
                return binding.m_Index;
        }
        return -1;
    }

    // Gives 1 for a name that starts with LudexInstancing, whatever the renderer and size; 2 for a
    // listed buffer of the expected size on the three renderers named below; and 0 for the rest.
    // Comparing 15 characters leaves out the terminator, so a longer name with that start also
    // counts.
    int BuiltinBufferKind(const char* name, int32_t size, const ProgramVariantSource& source)
    {
        if (std::strncmp(name, "LudexInstancing", 15) == 0)
            return 1;
        const GfxDeviceRenderer renderer = GetProgramVariantRenderer();
        if (renderer != kGfxRendererD3D11 && renderer != kGfxRendererPS4 && renderer != kGfxRendererMetal)
            return 0;
        const int32_t id = PropertyIdFromName(name);
        const struct
        {
            BuiltinConstantBuffer buffer;
            const char* label;
        } checked[] = {
            // The per-eye forms are reported under the wording of the buffer they stand for.
            {kBuiltinCBStereoGlobals, "LudexStereoGlobals"},
            {kBuiltinCBStereoGlobalsLeftRight, "LudexStereoGlobals"},
            {kBuiltinCBStereoEyeIndex, "LudexStereoEyeIndex"},
            {kBuiltinCBEyeIndexLeft, "LudexStereoEyeIndex"},
            {kBuiltinCBEyeIndexRight, "LudexStereoEyeIndex"},
            {kBuiltinCBStereoEyeIndices, "LudexStereoEyeIndices"},
            {kBuiltinCBStereoEyeIndicesLeftRight, "LudexStereoEyeIndices"},
            {kBuiltinCBDrawCallInfo, "LudexDrawCallInfo"},
        };
        for (const auto& entry : checked)
        {
            if (GetBuiltinConstantBufferNameID(entry.buffer) != id)
                continue;
            // CreateProgramVariant passes the size already rounded up to a multiple of 16. On a
            // mismatch the buffer gets kind 0 after the warning, just like an unlisted one.
            const int32_t expected = GetBuiltinConstantBufferSize(entry.buffer);
            if (expected == size)
                return 2;
            LUDEX_LOG_WARNING_OBJECT(source.instanceID,
                "Expected size of %s constant buffer is %i, but found %i in shader '%s'. Stereo rendering may not "
                "work.",
                entry.label, expected, size, ShaderNameOf(source));
            return 0;
        }
        return 0;
    }

    // A buffer of -1 means values outside a constant buffer, and a structIndex of -1 means values
    // that are not struct members.
    void AddValueParams(GpuProgramParameters& parameters, const std::vector<SerializedVectorParameter>& vectors,
        const std::vector<SerializedMatrixParameter>& matrices, int buffer, int structIndex,
        GpuProgramUsedNames* usedNames)
    {
        for (const SerializedVectorParameter& v : vectors)
            parameters.AddValueParam(v.m_Name.c_str(), v.m_Index, v.m_ArraySize, v.m_Type, v.m_Dim, buffer, structIndex,
                usedNames);
        for (const SerializedMatrixParameter& m : matrices)
            parameters.AddMatrixParamFromShaderData(m.m_Name.c_str(), m.m_Index, m.m_ArraySize, m.m_Type, m.m_RowCount,
                4, buffer, structIndex, usedNames);
    }
}

void ProgramBindingTables::Reset()
{
    for (TextureBinding& binding : builtinTextures)
        binding = TextureBinding{-1, -1, -1};
    builtinTextureCount = 0;
    for (TextureBinding& binding : materialTextures)
        binding = TextureBinding{-1, -1, -1};
    materialTextureCount = 0;
    perMaterialBindPoint = -1;
    perDrawBindPoint = -1;
    instancingBindPoint = -1;
    instancingMask = 0;
    instancingArraySize = 0;
}

GfxDeviceRenderer GetProgramVariantRenderer()
{
    return IsNullGfxDevice() ? kGfxRendererNull : GetGfxDevice().GetRenderer();
}

// The device's query answers only yes or no: no device here reports a type as one of an old version, so the
// old-version warning has no case to be given in.
bool CheckGpuProgramTypeSupported(int32_t programType)
{
    return !CanSkipGpuProgramType(programType);
}

bool ProgramCodeMayDiscard(int32_t programType, const uint8_t* code, size_t size)
{
    if (programType < 2 || programType > 8)
        return true;
    const auto identifier = [](uint8_t c) { return std::isalnum(c) != 0 || c == '_'; };
    static const char kWord[] = "discard";
    const size_t length = sizeof(kWord) - 1;
    // Written as a sum so that code shorter than the word's 7 bytes skips the loop; size - length
    // would wrap around.
    for (size_t i = 0; i + length <= size; ++i)
    {
        if (std::memcmp(code + i, kWord, length) != 0)
            continue;
        // Only the whole word counts: "discard;" does, "discardMask" and "_discard" do not. The
        // tests for the first and last position come first, so no byte outside the code is read.
        if ((i == 0 || !identifier(code[i - 1])) && (i + length == size || !identifier(code[i + length])))
            return true;
    }
    return false;
}

bool ProgramCodePlacesByTransform(int32_t programType, const uint8_t* code, size_t size)
{
    if (programType != 4 || code == nullptr)
        return false;
    // Checks that the remaining code starts with the part and, if so, steps past it. The calls
    // below therefore have to stay in text order, each starting where the last one stopped.
    const auto take = [&](const char* part, size_t length) {
        if (size < length || std::memcmp(code, part, length) != 0)
            return false;
        code += length;
        size -= length;
        return true;
    };
    static const char kFragmentStart[] = "#ifdef FRAGMENT\n";
    static const char kEnd[] = "#endif\n";
    if (!take(kStandardProgramVersionLine, sizeof(kStandardProgramVersionLine) - 1) ||
        !take(kStandardTransformedVertex, sizeof(kStandardTransformedVertex) - 1) ||
        !take(kFragmentStart, sizeof(kFragmentStart) - 1))
        return false;
    // The fragment body up to the closing line, which ends the code: a '#' in it could end the block
    // early or open another stage's.
    const size_t endLength = sizeof(kEnd) - 1;
    // The length test has to come first: it keeps size - endLength from wrapping around here and
    // in the search below, which with 100 bytes left looks at the first 93.
    if (size < endLength || std::memcmp(code + size - endLength, kEnd, endLength) != 0)
        return false;
    return std::memchr(code, '#', size - endLength) == nullptr;
}

// The caller owns the variant returned. Tier, requirement and type refusals give null silently,
// while too many textures or buffers give null with a warning. In that late case ids already added
// to parameterProperties stay there although the variant is dropped.
ProgramVariant* CreateProgramVariant(const SerializedSubProgram& program, GpuProgramUsedNames* parameterProperties,
    const ProgramVariantSource& source)
{
    // Tiers 0 to 2 have to equal the device's, while a higher value fits any device: 1 is refused
    // on a tier 2 device, 3 is accepted.
    if (program.m_ShaderHardwareTier <= 2 && program.m_ShaderHardwareTier != source.deviceTier)
        return nullptr;
    // One missing bit is enough to refuse: needing 6 (binary 110) on a device with 2 (binary 010)
    // leaves 4.
    if ((program.m_ShaderRequirements & ~source.deviceRequirements) != 0)
        return nullptr;
    const GfxDeviceRenderer deviceRenderer = GetProgramVariantRenderer();
    if (program.m_BlobIndex != -1)
    {
        // Type 0 is let through here because the binary data carries its own type, which is
        // checked below before parsing.
        if (program.m_GpuProgramType != 0 && !CheckGpuProgramTypeSupported(program.m_GpuProgramType))
            return nullptr;
        const uint8_t* data = nullptr;
        size_t size = 0;
        if (source.getBinaryData != nullptr && source.getBinaryData(source.userData, program.m_BlobIndex, &data, &size))
        {
            const int32_t type = GetBinaryProgramType(data, data + size);
            if (type == 0 || !CheckGpuProgramTypeSupported(type))
                return nullptr;
            ShaderKeywordSpace* space = source.keywordSpace;
            SerializedSubProgram* parsed = space != nullptr
                ? ParseBinaryShaderProgram(data, data + size, nullptr, *space)
                : nullptr;
            // A failed parse, for which a missing keyword space is enough, is not final: after the
            // warning the build goes on with what the record itself holds. The same goes for
            // missing data, which the null renderer passes over without a warning.
            if (parsed == nullptr)
            {
                LUDEX_LOG_WARNING_OBJECT(source.instanceID,
                    "Failed to load GpuProgram from binary shader data in '%s'.", ShaderNameOf(source));
            }
            else
            {
                if (program.m_HasSerializedChannels)
                    parsed->m_Channels = program.m_Channels;
                // The parsed subprogram goes through the same checks of tier, requirements and
                // type. It can be destroyed right after, as the variant has its own copy of the
                // code and keywords.
                ProgramVariant* variant = CreateProgramVariant(*parsed, parameterProperties, source);
                DestroySerializedSubProgram(parsed);
                return variant;
            }
        }
        else if (deviceRenderer != kGfxRendererNull)
        {
            LUDEX_LOG_WARNING_OBJECT(source.instanceID, "Failed to find expected binary shader data in '%s'.",
                ShaderNameOf(source));
        }
    }
    if (!CheckGpuProgramTypeSupported(program.m_GpuProgramType))
        return nullptr;

    ProgramVariant* variant = LUDEX_NEW(ProgramVariant, kMemShader)(program.m_KeywordSet, program.m_GpuProgramType,
        ShaderNameOf(source));
    variant->GetCode().assign(program.m_Code.begin(), program.m_Code.end());
    variant->SetMayDiscard(
        ProgramCodeMayDiscard(program.m_GpuProgramType, variant->GetCode().data(), variant->GetCode().size()));
    variant->SetPlacesByTransform(
        ProgramCodePlacesByTransform(program.m_GpuProgramType, variant->GetCode().data(), variant->GetCode().size()));
    // The variant keeps this pointer and uses it again in CreateDeviceProgram, so the list has to
    // outlive that call.
    variant->SetParameterProperties(parameterProperties);

    const dynamic_array<ShaderBindChannel>& bindings = program.m_Channels.m_Channels;
    if (program.m_GpuProgramType >= 23 && program.m_GpuProgramType <= 25 && !bindings.empty())
    {
        // Slots count from 13 unless a target is lower: targets 13, 14 and 16 become slots 0, 1
        // and 3, while 10 and 12 move the base to 10 and become 0 and 2. The minimum has to be
        // final before the second loop hands out slots.
        int32_t minimum = 13;
        for (const ShaderBindChannel& binding : bindings)
        {
            if (binding.target < minimum)
            {
                LUDEX_LOG_WARNING_OBJECT(source.instanceID,
                    "Encountered vertex attr %d (expecting minimum to be %d). Assuming old AssetBundle and "
                    "renumbering shader input bindings.",
                    binding.target, 13);
                minimum = binding.target;
            }
        }
        for (const ShaderBindChannel& binding : bindings)
        {
            // Widened to 64 bits so that far-apart targets from the data cannot overflow the
            // subtraction; a slot over 15 is then skipped and sets no input.
            const int64_t slot = static_cast<int64_t>(binding.target) - minimum;
            // Sources outside the channel table are data errors: skipped.
            if (binding.source >= 0 && binding.source < kShaderChannelCount && slot >= 0 && slot <= 15)
                variant->inputMap[binding.source] = static_cast<int32_t>(slot);
        }
    }
    if (variant->channelMask == -1)
    {
        const GfxDeviceRenderer renderer = deviceRenderer;
        variant->channelMask = static_cast<int32_t>(
            renderer == kGfxRendererD3D11 || renderer == kGfxRendererXboxOne || renderer == kGfxRendererXboxOneD3D12
                ? program.m_Channels.GetSourceMap()
                : program.m_Channels.m_SourceMap);
    }

    GpuProgramParameters& parameters = variant->GetParameters();
    AddValueParams(parameters, program.m_VectorParams, program.m_MatrixParams, -1, -1, parameterProperties);
    for (const SerializedConstantBuffer& buffer : program.m_ConstantBuffers)
    {
        // Rounds up to a multiple of 16: 20 becomes 35 and then 32, while 32 becomes 47 and then
        // 32 again.
        const int32_t size = static_cast<int32_t>((static_cast<uint32_t>(buffer.m_Size) + 15u) & ~15u);
        const int index = parameters.AddConstantBuffer(buffer.m_Name.c_str(), size,
            BuiltinBufferKind(buffer.m_Name.c_str(), size, source), ConstantBufferBindIndex(program, buffer));
        const GpuProgramConstantBuffer& added = parameters.GetConstantBuffers()[size_t(index)];
        // The handle holds the name id in its low 32 bits and the size in the high 32, so variants
        // whose buffers agree in name and size use the same handle. Going through uint32_t keeps a
        // negative id out of the high half.
        GetGfxDevice().UpdateConstantBuffer(
            ConstantBufferHandle(uint32_t(added.nameID)) | ConstantBufferHandle(uint32_t(size)) << 32, nullptr,
            size_t(size));
        AddValueParams(parameters, buffer.m_VectorParams, buffer.m_MatrixParams, index, -1, parameterProperties);
        for (const SerializedStructParameter& structParam : buffer.m_StructParams)
        {
            const int structIndex = parameters.AddStructParam(index, structParam.m_Name.c_str(), structParam.m_Index,
                structParam.m_StructSize, structParam.m_ArraySize);
            AddValueParams(parameters, structParam.m_VectorMembers, structParam.m_MatrixMembers, index, structIndex,
                parameterProperties);
        }
    }

    const GraphicsCaps& caps = GetGraphicsCaps();
    // Textures, buffers and UAVs are added with a null list, so only value ids end up in
    // parameterProperties.
    for (const SerializedTextureParameter& texture : program.m_TextureParams)
        parameters.AddTextureParam(texture.m_Name.c_str(), texture.m_Index, texture.m_SamplerIndex,
            texture.m_MultiSampled, texture.m_Dim, nullptr);
    if (static_cast<int>(program.m_TextureParams.size()) > caps.maxTexUnits)
    {
        LUDEX_LOG_WARNING_OBJECT(source.instanceID,
            "Shader '%s' uses %d texture parameters, more than the %d supported by the current graphics device.",
            ShaderNameOf(source), static_cast<int>(program.m_TextureParams.size()), caps.maxTexUnits);
        LUDEX_DELETE(variant, kMemShader);
        return nullptr;
    }
    for (const SerializedBufferParameter& buffer : program.m_BufferParams)
        parameters.AddBufferParam(buffer.m_Name.c_str(), buffer.m_Index, nullptr);
    if (static_cast<int>(program.m_BufferParams.size()) > caps.maxRandomWriteTargets)
    {
        LUDEX_LOG_WARNING_OBJECT(source.instanceID,
            "Shader '%s' uses %d random write textures, more than the %d supported by the current graphics device.",
            ShaderNameOf(source), static_cast<int>(program.m_BufferParams.size()), caps.maxRandomWriteTargets);
        LUDEX_DELETE(variant, kMemShader);
        return nullptr;
    }
    // Packs the sampler into the low 32 bits and the bind point into the high 32: sampler 3 at
    // bind point 2 becomes 0x200000003.
    for (const SerializedSamplerParameter& sampler : program.m_Samplers)
        parameters.AddSampler(static_cast<uint64_t>(sampler.sampler) | static_cast<uint64_t>(sampler.bindPoint) << 32);
    for (const SerializedUAVParameter& uav : program.m_UAVParams)
        parameters.AddUAVParam(uav.m_Name.c_str(), uav.m_Index, uav.m_OriginalIndex, nullptr);
    parameters.ComputeValuesSize();
    // This device kind makes the device program with the variant, once its inputs and layout are
    // complete, and a variant whose program reports itself unusable is dropped.
    if (deviceRenderer == kGfxRendererPS4)
    {
        variant->CreateDeviceProgram();
        const GpuProgram* made = variant->GetDeviceProgram();
        // A null program does not drop the variant: it keeps its code, and the next
        // CreateDeviceProgram tries again.
        if (made != nullptr && !made->IsSupported())
        {
            LUDEX_DELETE(variant, kMemShader);
            return nullptr;
        }
    }
    return variant;
}
