// The serialized form of a pass's compiled programs: per subprogram its tier, requirements,
// program type, keywords, code, vertex channel bindings and parameter lists. Parameter names are
// kept as texts while a record is built or loaded, and as indices into the pass's name table.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/dynamic_array.h"

// Has no default values, so a plain local declaration leaves both numbers indeterminate; Bind
// fills both with a braced initializer.
struct ShaderBindChannel
{
    static const char* GetTypeString() { return "ShaderBindChannel"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    int32_t source;
    int32_t target;  // -1: none
};

// The vertex channels a program reads and the inputs they bind to; one entry per target.
struct ParserBindChannels
{
    static const char* GetTypeString() { return "ParserBindChannels"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // Bind looks for the target before it appends, which keeps one entry per target and never
    // stores target -1. Entries stay in the order in which their targets were first bound.
    dynamic_array<ShaderBindChannel> m_Channels{kMemShader};
    // Bit source % 32 is set for each source passed to Bind, including those without a target. It
    // can therefore hold more bits than GetSourceMap, which counts only the entries: Bind(4, -1)
    // sets bit 4 here and adds no entry.
    uint32_t m_SourceMap = 0;

    void Bind(int32_t source, int32_t target);
    // The sources of the entries that bind a target.
    uint32_t GetSourceMap() const;
    // Renumbers channels written in the older channel numbering.
    void ConvertFromOldChannelLayout();
};

// Held at one of three levels: in the subprogram, in a constant buffer, or as a member of a struct
// in such a buffer. In a struct the name is the member's alone.
struct SerializedVectorParameter
{
    static const char* GetTypeString() { return "VectorParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    core::string m_Name{kMemShader};
    // Stays -1 until an index is assigned; the Add methods of SerializedSubProgram fill in only
    // the text.
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_ArraySize = 0;
    int32_t m_Type = 0;
    // Narrower than the int32_t that AddVectorParam takes, so only values from -128 to 127 survive
    // the cast.
    int8_t m_Dim = 0;
};

// Placed by the same rule as a vector parameter, but kept in lists of its own, so the relative
// order of vectors and matrices in a buffer is not recorded.
struct SerializedMatrixParameter
{
    static const char* GetTypeString() { return "MatrixParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    core::string m_Name{kMemShader};
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_ArraySize = 0;
    int32_t m_Type = 0;
    // Narrowed from int32_t in AddMatrixParam, with the same range as a vector's m_Dim.
    int8_t m_RowCount = 0;
};

struct SerializedTextureParameter
{
    static const char* GetTypeString() { return "TextureParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    core::string m_Name{kMemShader};
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_SamplerIndex = 0;
    bool m_MultiSampled = false;
    int32_t m_Dim = 0;
};

// Ties a constant buffer's name to an index. The buffer's size and members are in
// SerializedConstantBuffer, and the Add methods fill the two lists independently, so a binding can
// exist without a layout of that name.
struct SerializedBufferBinding
{
    static const char* GetTypeString() { return "BufferBinding"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    core::string m_Name{kMemShader};
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
};

struct SerializedBufferParameter
{
    // The same type string as SerializedBufferBinding: without m_Value, which is not serialized,
    // the two structs hold the same fields.
    static const char* GetTypeString() { return "BufferBinding"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    core::string m_Name{kMemShader};
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    // Falls back to 0 in a record that was loaded rather than built through AddBufferParam.
    int32_t m_Value = 0;  // handed over by the program-data reader; not serialized
};

struct SerializedUAVParameter
{
    static const char* GetTypeString() { return "UAVParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    core::string m_Name{kMemShader};
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_OriginalIndex = -1;
};

// Lives inside a constant buffer and takes the members whose dotted prefix equals m_Name exactly.
// Only vectors and matrices can be members; there is no list for nested structs, so "a.b.c" is
// stored in struct "a" as "b.c".
struct SerializedStructParameter
{
    static const char* GetTypeString() { return "StructParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    core::string m_Name{kMemShader};
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_ArraySize = 0;
    int32_t m_StructSize = 0;
    std::vector<SerializedVectorParameter> m_VectorMembers;
    std::vector<SerializedMatrixParameter> m_MatrixMembers;
};

// Parameters that belong to no struct sit directly in the buffer's own lists, and those of a
// struct one level down in m_StructParams.
struct SerializedConstantBuffer
{
    static const char* GetTypeString() { return "ConstantBuffer"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    core::string m_Name{kMemShader};
    int32_t m_NameIndex = -1;
    std::vector<SerializedMatrixParameter> m_MatrixParams;
    std::vector<SerializedVectorParameter> m_VectorParams;
    std::vector<SerializedStructParameter> m_StructParams;
    int32_t m_Size = 0;
};

struct SerializedSamplerParameter
{
    static const char* GetTypeString() { return "SamplerParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    uint32_t sampler = 0;
    int32_t bindPoint = 0;
};

// Built by calling the Add methods in the order of the program data, or filled by Transfer. The
// Add methods only append and do not look for duplicates, so a name added twice gives two entries.
struct SerializedSubProgram
{
    static const char* GetTypeString() { return "SerializedSubProgram"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    int32_t m_BlobIndex = -1;
    ParserBindChannels m_Channels;
    bool m_HasSerializedChannels = false;
    // Set by the reader when the bindings were renumbered from the older channel numbering.
    bool m_ChannelsRenumbered = false;
    dynamic_array<uint16_t> m_GlobalKeywordIndices{kMemShader};
    dynamic_array<uint16_t> m_LocalKeywordIndices{kMemShader};
    ShaderKeywordSet m_KeywordSet;
    int32_t m_ShaderHardwareTier = 3;  // 3: any tier
    int32_t m_GpuProgramType = 0;
    uint32_t m_ShaderRequirements = 0;
    dynamic_array<uint8_t> m_Code{kMemShader};

    // This list and the matrix list below receive parameters only while m_ConstantBuffers is
    // empty. After the first AddConstantBuffer there is no way back to them through the Add
    // methods.
    std::vector<SerializedVectorParameter> m_VectorParams;
    std::vector<SerializedMatrixParameter> m_MatrixParams;
    // Textures, buffers, UAVs and samplers are listed here even when a constant buffer has been
    // added before them.
    std::vector<SerializedTextureParameter> m_TextureParams;
    std::vector<SerializedBufferParameter> m_BufferParams;
    std::vector<SerializedUAVParameter> m_UAVParams;
    // The last element is the one being filled, so inserting or sorting while parameters are still
    // being added would send them to the wrong buffer.
    std::vector<SerializedConstantBuffer> m_ConstantBuffers;
    std::vector<SerializedBufferBinding> m_ConstantBufferBindings;
    std::vector<SerializedSamplerParameter> m_Samplers;

    // Appends in the order the program data lists the parameters: a constant buffer's members
    // follow the buffer, and a struct's members (named "struct.member") follow the struct.
    void AddConstantBuffer(const char* name, int32_t size);
    // The name "light.color" goes to struct "light" of the last constant buffer as "color". If
    // that buffer has no such struct, the buffer itself takes it under the full name, and without
    // any buffer the subprogram does.
    void AddVectorParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t dim);
    void AddMatrixParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t rowCount);
    // Dropped when there is no constant buffer yet.
    void AddStructParam(const char* name, int32_t index, int32_t arraySize, int32_t structSize);
    void AddConstantBufferBinding(const char* name, int32_t index);
    void AddTextureParam(const char* name, int32_t index, int32_t samplerIndex, bool multisampled, int32_t dim);
    void AddBufferParam(const char* name, int32_t index, int32_t value);
    void AddUAVParam(const char* name, int32_t index, int32_t originalIndex);
    void AddSampler(uint32_t sampler, int32_t bindPoint);
};

// A render-state number: a literal (no property), or the property it is read from.
struct SerializedShaderFloatValue
{
    static const char* GetTypeString() { return "SerializedShaderFloatValue"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // Has to remain the first member: initializers such as {1.0f} set val by position and leave
    // name without a property.
    float val = 0.0f;
    FastPropertyName name{};
};

// Unlike the other states these do not start at all zeros, so a state absent from the stored form
// reads as source 1, destination 0 and mask 15.
struct SerializedShaderRTBlendState
{
    static const char* GetTypeString() { return "SerializedShaderRTBlendState"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    SerializedShaderFloatValue srcBlend{1.0f};
    SerializedShaderFloatValue destBlend{0.0f};
    SerializedShaderFloatValue srcBlendAlpha{1.0f};
    SerializedShaderFloatValue destBlendAlpha{0.0f};
    SerializedShaderFloatValue blendOp{0.0f};
    SerializedShaderFloatValue blendOpAlpha{0.0f};
    // 15 is 8 + 4 + 2 + 1, the low four bits all set.
    SerializedShaderFloatValue colMask{15.0f};
};

struct SerializedStencilOp
{
    static const char* GetTypeString() { return "SerializedStencilOp"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    SerializedShaderFloatValue pass{0.0f};
    SerializedShaderFloatValue fail{0.0f};
    SerializedShaderFloatValue zFail{0.0f};
    SerializedShaderFloatValue comp{0.0f};
};

// Being a std::map, it holds each tag once and is walked in name order, not in the order the tags
// were written.
typedef std::map<core::string, core::string> SerializedTagMap;

// A field the stored form lacks keeps its value as made: 0 and no property, but for the blend
// states and gpuProgramID.
struct SerializedShaderState
{
    static const char* GetTypeString() { return "SerializedShaderState"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    core::string m_Name{kMemShader};
    // Each of the eight elements gets the defaults of SerializedShaderRTBlendState, not zeros,
    // although the array has no initializer.
    std::array<SerializedShaderRTBlendState, 8> rtBlend;
    bool rtSeparateBlend = false;
    SerializedShaderFloatValue zClip{0.0f};
    SerializedShaderFloatValue zTest{0.0f};
    SerializedShaderFloatValue zWrite{0.0f};
    SerializedShaderFloatValue culling{0.0f};
    SerializedShaderFloatValue offsetFactor{0.0f};
    SerializedShaderFloatValue offsetUnits{0.0f};
    SerializedShaderFloatValue alphaToMask{0.0f};
    SerializedStencilOp stencilOp;
    SerializedStencilOp stencilOpFront;
    SerializedStencilOp stencilOpBack;
    SerializedShaderFloatValue stencilReadMask{0.0f};
    SerializedShaderFloatValue stencilWriteMask{0.0f};
    SerializedShaderFloatValue stencilRef{0.0f};
    SerializedShaderFloatValue fogStart{0.0f};
    SerializedShaderFloatValue fogEnd{0.0f};
    SerializedShaderFloatValue fogDensity{0.0f};
    std::array<SerializedShaderFloatValue, 4> fogColor;
    FastPropertyName fogColorName{};
    int32_t fogMode = 0;
    bool lighting = false;
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;
    // Starts at -1 because 0 could not be told from a stored 0.
    int32_t gpuProgramID = -1;
};

enum
{
    // Sizes SerializedPass::m_Programs and so limits the useful bits of m_ProgramMask to 0 through
    // 5; a mask with all stages is 0x3F.
    kShaderStageCount = 6,
};

// The pass keeps its type as an int32_t, which can also hold a number that none of these names
// covers.
enum SerializedPassType
{
    kSerializedPassNormal = 0,
    kSerializedPassUse = 1,
    kSerializedPassGrab = 2,
};

// A pass of a subshader: a normal pass with its state and programs per stage (stage bit i of the
// mask: list i) and its name table, a UsePass naming "Shader/PASS", or a grab pass.
struct SerializedPass
{
    static const char* GetTypeString() { return "SerializedPass"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // The name table that the m_NameIndex fields refer to. It is keyed by text, so going from an
    // index back to its name takes a search or a reversed copy.
    std::map<core::string, int32_t> m_NameIndices;
    // A mask of 5 (bits 0 and 2) stands for programs in m_Programs[0] and m_Programs[2].
    uint32_t m_ProgramMask = 0;
    // One list per stage; its entries differ in such things as keywords and hardware tier, so a
    // stage can have many.
    std::array<std::vector<SerializedSubProgram>, kShaderStageCount> m_Programs;
    int32_t m_Type = kSerializedPassNormal;
    SerializedShaderState m_State;
    core::string m_UseName{kMemShader};
    core::string m_Name{kMemShader};
    core::string m_TextureName{kMemShader};
    // A separate map from m_State.m_Tags; filling one does not fill the other.
    SerializedTagMap m_Tags;
    bool m_HasInstancingVariant = false;
    bool m_HasProceduralInstancingVariant = false;
};

struct SerializedSubShader
{
    static const char* GetTypeString() { return "SerializedSubShader"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    std::vector<SerializedPass> m_Passes;
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;
};

// Selects how a SerializedProperty is to be read. Color is 0, which is also the type a newly made
// property has.
enum SerializedPropertyType
{
    kSerializedPropColor = 0,
    kSerializedPropVector = 1,
    kSerializedPropFloat = 2,
    kSerializedPropRange = 3,
    kSerializedPropTexture = 4,
};

// Separate bits of SerializedProperty::m_Flags, to be tested with &: both together give 0x30,
// which equals neither constant.
enum
{
    kSerializedPropFlagHDR = 0x10,
    kSerializedPropFlagGamma = 0x20,
};

struct SerializedTextureProperty
{
    static const char* GetTypeString() { return "SerializedTextureProperty"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    core::string m_DefaultName{kMemShader};
    int32_t m_TexDim = 0;
};

// Carries a numeric and a texture default side by side whatever its type, so m_Type has to be
// consulted before either is used.
struct SerializedProperty
{
    static const char* GetTypeString() { return "SerializedProperty"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    core::string m_Name{kMemShader};
    core::string m_Description{kMemShader};
    std::vector<core::string> m_Attributes;
    int32_t m_Type = kSerializedPropColor;
    uint32_t m_Flags = 0;
    float m_DefValue[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    SerializedTextureProperty m_DefTexture;
};

// Wraps a single list so that the properties form a serialized type of their own, with its own
// type string.
struct SerializedProperties
{
    static const char* GetTypeString() { return "SerializedProperties"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    std::vector<SerializedProperty> m_Props;
};

// The parsed form of a shader asset.
struct SerializedShader
{
    static const char* GetTypeString() { return "SerializedShader"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    SerializedProperties m_PropInfo;
    std::vector<SerializedSubShader> m_SubShaders;
    core::string m_Name{kMemShader};
    core::string m_CustomEditorName{kMemShader};
    core::string m_FallbackName{kMemShader};
    // A list of pairs instead of a map, so the order and any repeated first names are kept, unlike
    // in SerializedTagMap.
    std::vector<std::pair<core::string, core::string>> m_Dependencies;
    bool m_DisableNoSubshadersMessage = false;
};
