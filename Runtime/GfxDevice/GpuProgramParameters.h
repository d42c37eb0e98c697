// The parameter block of a compiled GPU program (value, texture, buffer and sampler parameters,
// constant buffers, built-in matrix slots) and the prepared values block made from property
// sheets, the byte stream a device walks to write constants and bind textures and buffers.
//
// Block layout (little-endian words): the global value section, one value section per constant
// buffer, texture bindings (u32 count, 16-byte records), buffer bindings ({u32 parameter index,
// u32 buffer id} records ended by u32 -1), sampler entries (u32 count, 8-byte entries),
// constant-buffer overrides (u32 count, {u32 buffer index, u32 buffer id, u64 offset} records).
// A value section is a run of {u16 parameter index, u16 element count, values} ended by u32 0xFFFF;
// an element is 4 bytes for a scalar, 16 for a vector and 64 for a matrix.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/BuiltinShaderParamsNames.h"
#include "Runtime/GfxDevice/ContentVersion.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

class ShaderPropertySheet;
class GfxDevice;

typedef std::set<int32_t, std::less<int32_t>, stl_allocator<int32_t, kMemShaderId>> GpuProgramUsedNames;

enum GpuProgramValueType : int32_t
{
    kGpuValueFloat = 0,
    kGpuValueInt = 1,
    kGpuValueBool = 2,
    kGpuValueHalf = 3,
    kGpuValueUInt = 5,
};

// Matrix flags of AddMatrixParam: an ordinary matrix, and one whose rows are separate vectors.
enum
{
    kGpuMatrixFlagMatrix = 1,
    kGpuMatrixFlagSplitRows = 3,
    kGpuValueSectionEnd = 0xFFFF,
};

struct GpuProgramValueParam
{
    int32_t nameID;
    int32_t index;      // byte offset in its constant buffer, or the uniform location
    int32_t arraySize;  // 0: not an array
    int32_t type;
    uint8_t rows;
    uint8_t columns;
    uint8_t isMatrix;
};

struct GpuProgramTextureParam
{
    int32_t nameID;
    int32_t index;
    int32_t samplerIndex;
    int32_t multisampled;
    int32_t dimension;
};

struct GpuProgramUAVParam
{
    int32_t nameID;
    int32_t index;
    int32_t declaredIndex;
};

struct GpuProgramBufferParam
{
    int32_t nameID;
    int32_t index;
    // The atomic counter of an append or counter buffer: its buffer binding and byte offset (-1, -1: none).
    int32_t counterBinding;
    int32_t counterOffset;
};

struct GpuProgramStructMember
{
    int32_t nameID;
    int32_t offset;
    int32_t type;
    uint8_t rows;
    uint8_t columns;
};

struct GpuProgramStructParam
{
    int32_t nameID = -1;
    int32_t offset = 0;
    int32_t stride = 0;
    int32_t arraySize = 0;
    dynamic_array<GpuProgramStructMember> members{kMemShader};
};

struct GpuProgramConstantBuffer
{
    int32_t nameID = -1;
    dynamic_array<GpuProgramValueParam> values{kMemShader};
    std::vector<GpuProgramStructParam> structs;
    int32_t size = 0;
    int32_t kind = 0;        // 1: the instancing buffer; 2: written elsewhere
    int32_t bindIndex = -1;  // the buffer slot the program reads it from; -1 when the program names none
    uint32_t scalarCount = 0;
    uint32_t vectorCount = 0;
    uint32_t matrixCount = 0;
};

struct GpuProgramBuiltinMatrixSlot
{
    int32_t offset = -1;
    int16_t rows = 0;
    int16_t columns = 0;
    uint64_t bufferKey = 0;  // buffer size in the high half, buffer name id in the low half
    int32_t constantBufferIndex = -1;
    uint8_t splitRows = 0;
};

// What PrepareValues records, while a display list is recorded, about values it did not take
// from the local sheet, so that they can be rewritten when the list is played again.
struct GpuProgramValuePatch
{
    uint64_t position;
    int32_t nameID;
    int32_t where;
    uint64_t reserved;
    uint16_t storedCount;
    uint16_t headerCount;
    uint32_t padding;
};

struct GpuProgramTexturePatch
{
    uint64_t position;
    int32_t nameID;  // a built-in index with 0xC0000000 set for a built-in texture
    int32_t where;
    int32_t parameterIndex;
    int32_t samplerIndex;
    int32_t marker;
    // The sampler's dimension and multisampling, for the binding made again at each patch.
    uint16_t dimension;
    uint16_t multisampled;
};

struct GpuProgramBufferPatch
{
    uint64_t position;
    int32_t nameID;
    int32_t where;
    uint64_t reserved;
    int32_t marker;
    uint32_t padding;
};
static_assert(
    sizeof(GpuProgramValuePatch) == 32 && sizeof(GpuProgramTexturePatch) == 32 && sizeof(GpuProgramBufferPatch) == 32,
    "patch records are 32 bytes");

struct GpuProgramPatchLists
{
    dynamic_array<GpuProgramValuePatch> values[3]{dynamic_array<GpuProgramValuePatch>(kMemShader),
        dynamic_array<GpuProgramValuePatch>(kMemShader),
        dynamic_array<GpuProgramValuePatch>(kMemShader)};  // scalars, vectors, matrices
    uint32_t valueTotals[3] = {0, 0, 0};
    dynamic_array<GpuProgramTexturePatch> textures{kMemShader};
    dynamic_array<GpuProgramBufferPatch> buffers{kMemShader};
    uint32_t recordCount = 0;
};

// Where a value of the prepared block came from.
enum GpuProgramValueSource
{
    kValueSourceLocal = 0,
    kValueSourceGlobal = 1,
    kValueSourceBuiltin = 2,
    kValueSourceUnsetName = 3,
    kValueSourceNowhere = 4,
};

class GpuProgramParameters
{
public:
    GpuProgramParameters();

    void AddValueParam(const char* name, int index, int arraySize, int type, int columns, int constantBufferIndex,
        int structIndex, GpuProgramUsedNames* usedNames);
    // The struct index carries the matrix flags in its high 16 bits.
    void AddMatrixParam(const char* name, int index, int arraySize, int type, int rows, int columns,
        int constantBufferIndex, int structIndexAndFlags, GpuProgramUsedNames* usedNames);
    void AddMatrixParamFromShaderData(const char* name, int index, int arraySize, int type, int rows, int columns,
        int constantBufferIndex, int structIndex, GpuProgramUsedNames* usedNames);
    void AddTextureParam(const char* name, int index, int samplerIndex, bool multisampled, int dimension,
        GpuProgramUsedNames* usedNames);
    void AddUAVParam(const char* name, int index, int declaredIndex, GpuProgramUsedNames* usedNames);
    void AddBufferParam(const char* name, int index, GpuProgramUsedNames* usedNames, int counterBinding = -1,
        int counterOffset = -1);
    // Adds a constant buffer and answers its index.
    int AddConstantBuffer(const char* name, int size, int kind, int bindIndex = -1);
    // Adds a struct parameter to a constant buffer and answers its index.
    int AddStructParam(int constantBufferIndex, const char* name, int offset, int stride, int arraySize);
    void SetStructArraySize(int constantBufferIndex, int structIndex, int arraySize);
    // Lowers the struct's base offset to the offset when that is smaller (member offsets are raised
    // by the difference) and answers the base.
    int LowerStructOffset(int constantBufferIndex, int structIndex, int offset);
    void AddSampler(uint64_t sampler) { m_Samplers.push_back(sampler); }

    // Sorts the value parameters (the sorted position is the index a values block carries) and
    // computes the byte size of a values block.
    void ComputeValuesSize();

    // The values block from a local and a global sheet (either may be null): every parameter is
    // written, from the first source that has it, else a default. Appends valuesSize bytes to out,
    // the unused tail zero.
    void PrepareValues(const ShaderPropertySheet* localSheet, const ShaderPropertySheet* globalSheet,
        dynamic_array<uint8_t>& out, size_t baseOffset, GpuProgramPatchLists* patches, bool* outMissingTexture) const;

    uint32_t GetScalarCount() const { return m_ScalarCount; }
    uint32_t GetVectorCount() const { return m_VectorCount; }
    uint32_t GetMatrixCount() const { return m_MatrixCount; }
    uint32_t GetValuesSize() const { return m_ValuesSize; }
    // Never the same for two different parameter sets (a copy keeps it).
    uint64_t GetVersion() const { return m_Version.value; }
    const dynamic_array<GpuProgramValueParam>& GetGlobalValues() const { return m_GlobalValues; }
    const std::vector<GpuProgramTextureParam>& GetTextureParams() const { return m_TextureParams; }
    const std::vector<GpuProgramUAVParam>& GetUAVParams() const { return m_UAVParams; }
    const dynamic_array<GpuProgramBufferParam>& GetBufferParams() const { return m_BufferParams; }
    const dynamic_array<uint64_t>& GetSamplers() const { return m_Samplers; }
    const std::vector<GpuProgramConstantBuffer>& GetConstantBuffers() const { return m_ConstantBuffers; }
    // The slot of a per-draw matrix (ObjectToWorld, WorldToObject, MatrixV, MatrixInvV, projection, MatrixVP).
    const GpuProgramBuiltinMatrixSlot& GetBuiltinMatrixSlot(int index) const { return m_BuiltinMatrixSlots[index]; }

private:
    // The list a parameter goes to: the globals, or the constant buffer's (null for a bad index).
    dynamic_array<GpuProgramValueParam>* ValueListFor(int constantBufferIndex);
    void AddStructMember(int constantBufferIndex, int structIndex, int32_t nameID, int offset, int type, int rows,
        int columns);

    uint32_t m_ScalarCount;
    uint32_t m_VectorCount;
    uint32_t m_MatrixCount;
    uint32_t m_ValuesSize;
    ContentVersion m_Version;
    dynamic_array<GpuProgramValueParam> m_GlobalValues;
    std::vector<GpuProgramTextureParam> m_TextureParams;
    std::vector<GpuProgramUAVParam> m_UAVParams;
    dynamic_array<GpuProgramBufferParam> m_BufferParams;
    dynamic_array<uint64_t> m_Samplers;
    std::vector<GpuProgramConstantBuffer> m_ConstantBuffers;
    GpuProgramBuiltinMatrixSlot m_BuiltinMatrixSlots[kBuiltinPerDrawMatrixCount];
};

// The values block from one sheet: only what the sheet has is written. Appends to out.
void ApplyPropertySheetToGpuProgram(const GpuProgramParameters& parameters, const ShaderPropertySheet& sheet,
    dynamic_array<uint8_t>& out);

// Whether the running device cannot use programs of the type.
bool CanSkipGpuProgramType(int programType);

// The texture bound for a texture parameter that no sheet supplies; the texture module installs
// its default textures here (without it the binding names texture 0).
typedef uint32_t (*DefaultTextureFunction)(int dimension, bool multisampled);
void SetDefaultTextureFunction(DefaultTextureFunction function);
// Whether a texture binds as a multisampled texture; installed by the texture code. A texture whose
// multisampling differs from its sampler's is refused with an error and the default texture of the
// sampler's dimension is bound instead.
typedef bool (*TextureMultisampledFunction)(uint32_t texture);
void SetTextureMultisampledFunction(TextureMultisampledFunction function);
// The binding of a texture for the parameter, checked against the sampler's multisampling as above.
GfxTextureParam MakeCheckedTextureBinding(uint32_t texture, const GpuProgramTextureParam& param);
