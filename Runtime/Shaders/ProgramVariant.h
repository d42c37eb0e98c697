// A compiled variant of one pass stage: the keywords it was built for, its code and parameter
// layout, and the device program made from them on first use.
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/dynamic_array.h"

class GpuProgram;
struct SerializedSubProgram;

enum
{
    kBuiltinTextureSlotCount = 8,
    kMaxMaterialTextureBindings = 64,
};

// Where a variant binds the built-in textures, the shader's material textures and its per-material,
// per-draw and instancing buffers (-1: not bound); filled by the shader's constant-buffer analysis.
struct ProgramBindingTables
{
    struct TextureBinding
    {
        int32_t slot;  // material textures: the position in the shader's texture list
        int32_t textureIndex;
        int32_t samplerIndex;
    };

    TextureBinding builtinTextures[kBuiltinTextureSlotCount];
    int32_t builtinTextureCount;
    TextureBinding materialTextures[kMaxMaterialTextureBindings];
    int32_t materialTextureCount;
    int32_t perMaterialBindPoint;
    int32_t perDrawBindPoint;
    int32_t instancingBindPoint;
    uint32_t instancingMask;
    int32_t instancingArraySize;

    ProgramBindingTables() { Reset(); }
    void Reset();
};

class ProgramVariant
{
public:
    ProgramVariant(const ShaderKeywordSet& keywords, int32_t programType, const char* shaderName);
    ~ProgramVariant();
    ProgramVariant(const ProgramVariant&) = delete;
    ProgramVariant& operator=(const ProgramVariant&) = delete;

    // Makes the device program when there is none yet. Once one is stored the code and the name
    // are freed; a failed creation keeps them for another try.
    void CreateDeviceProgram();
    // Whether a device program exists and can be used.
    bool HasUsableProgram() const;

    const ShaderKeywordSet& GetKeywords() const { return m_Keywords; }
    int32_t GetProgramType() const { return m_ProgramType; }
    GpuProgram* GetDeviceProgram() const { return m_DeviceProgram; }
    // Stores a program made elsewhere (the variant destroys it).
    void SetDeviceProgram(GpuProgram* program) { m_DeviceProgram = program; }
    GpuProgramParameters& GetParameters() { return *m_Parameters; }
    const dynamic_array<uint8_t>& GetCode() const { return m_Code; }
    dynamic_array<uint8_t>& GetCode() { return m_Code; }
    const core::string& GetShaderName() const { return m_ShaderName; }
    // Whether the program may discard fragments: false only for GLSL code seen to hold no `discard`
    // (set when the code is loaded; a variant made otherwise may).
    bool MayDiscard() const { return m_MayDiscard; }
    void SetMayDiscard(bool mayDiscard) { m_MayDiscard = mayDiscard; }
    // Whether the program places vertices exactly by the object's transform and the camera's matrices:
    // true only for code seen to be the standard one (ProgramCodePlacesByTransform, set when the code is
    // loaded; a variant made otherwise does not).
    bool PlacesByTransform() const { return m_PlacesByTransform; }
    void SetPlacesByTransform(bool places) { m_PlacesByTransform = places; }
    // The pass's list of the ordinary property ids its programs read; the ids of a layout the device
    // revises when it makes the program are added to it.
    void SetParameterProperties(GpuProgramUsedNames* list) { m_ParameterProperties = list; }

    int32_t channelMask;
    int32_t inputMap[kShaderChannelCount];
    ProgramBindingTables bindings;

private:
    ShaderKeywordSet m_Keywords;
    int32_t m_ProgramType;
    core::string m_ShaderName;
    dynamic_array<uint8_t> m_Code;
    GpuProgramParameters* m_Parameters;
    GpuProgram* m_DeviceProgram;
    GpuProgramUsedNames* m_ParameterProperties = nullptr;
    bool m_MayDiscard = true;
    bool m_PlacesByTransform = false;
};

// Whether program code of the type may discard fragments: any code but GLSL (types 2-8) may; GLSL may
// when the word `discard` appears in it anywhere (comments included).
bool ProgramCodeMayDiscard(int32_t programType, const uint8_t* code, size_t size);
// Whether program code of the type places vertices exactly by the object's transform and the camera's
// matrices: only GLSL ES 3.00 code (type 4) made of the version line, the standard vertex stage
// (kStandardTransformedVertex) and then a fragment block without preprocessor lines, so that the
// device's split gives the standard vertex stage and no other stage. Any other code or type does not.
bool ProgramCodePlacesByTransform(int32_t programType, const uint8_t* code, size_t size);

// What building a variant needs of the shader that owns it and of the device.
struct ProgramVariantSource
{
    const char* shaderName = nullptr;  // null: "<unknown shader>"
    int32_t instanceID = 0;
    ShaderKeywordSpace* keywordSpace = nullptr;
    // The shader's binary data: whether blob entry index exists, with its bytes.
    bool (*getBinaryData)(void* userData, int32_t index, const uint8_t** data, size_t* size) = nullptr;
    void* userData = nullptr;
    // The device's current shader hardware tier and the requirement bits it supports.
    int32_t deviceTier = 0;
    uint32_t deviceRequirements = 0;
};

// The renderer of the current device; the null renderer while there is no device (no graphics).
GfxDeviceRenderer GetProgramVariantRenderer();
// Whether the running device can use programs of the type.
bool CheckGpuProgramTypeSupported(int32_t programType);
// A variant for the subprogram, or null when the device cannot use it (tier, requirements, program
// type, too many textures or buffers). Its vector and matrix parameter ids that are ordinary are
// added to parameterProperties.
ProgramVariant* CreateProgramVariant(const SerializedSubProgram& program, GpuProgramUsedNames* parameterProperties,
    const ProgramVariantSource& source);
