#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/ShaderStageParameters.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    const int kNoStruct = -1;
    const int kPlainMatrix = (kGpuMatrixFlagMatrix << 16) | 0xFFFF;

    std::vector<uint32_t> Words(const dynamic_array<uint8_t>& bytes)
    {
        std::vector<uint32_t> words(bytes.size() / 4);
        if (!words.empty())
            memcpy(words.data(), bytes.data(), words.size() * 4);
        return words;
    }

    uint32_t Header(uint32_t index, uint32_t count)
    {
        return index | (count << 16);
    }

    class RendererDevice : public RecordingGfxDevice
    {
    public:
        explicit RendererDevice(GfxDeviceRenderer renderer) { m_RendererType = renderer; }
    };

    // Installs a device as both device globals for one test.
    class InstalledDevice
    {
    public:
        explicit InstalledDevice(GfxDeviceRenderer renderer) : device(renderer)
        {
            SetGfxDevice(&device);
            SetRealGfxDevice(&device);
        }
        ~InstalledDevice()
        {
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
        }
        RendererDevice device;
    };

    uint32_t s_DefaultTextureDimension = 0;
    uint32_t DefaultTexture(int dimension, bool)
    {
        s_DefaultTextureDimension = static_cast<uint32_t>(dimension);
        return 900 + static_cast<uint32_t>(dimension);
    }
}

TEST(GpuProgramParameters, ValuesSizeCountsEachParameterKind)
{
    struct Case
    {
        int columns, rows, arraySize;
        bool matrix;
        uint32_t expected;
    };
    // Section terminator (4) + the parameter + 16 for the fixed counts.
    const Case cases[] = {
        {1, 1, 0, false, 4 + 8 + 16},
        {1, 1, 5, false, 4 + 24 + 16},
        {4, 1, 0, false, 4 + 20 + 16},
        {4, 1, 2, false, 4 + 36 + 16},
        {4, 4, 0, true, 4 + 68 + 16},
        {4, 4, 3, true, 4 + 196 + 16},
        {1, 1, 0, true, 4 + 8 + 16},  // one element: a scalar, whatever its matrix flag
        {4, 1, 0, true, 4 + 68 + 16},
        {1, 4, 0, true, 4 + 68 + 16},
    };
    for (const Case& c : cases)
    {
        GpuProgramParameters params;
        if (c.matrix)
            params.AddMatrixParam("_M", 0, c.arraySize, kGpuValueFloat, c.rows, c.columns, -1, kPlainMatrix, nullptr);
        else
            params.AddValueParam("_V", 0, c.arraySize, kGpuValueFloat, c.columns, -1, kNoStruct, nullptr);
        params.ComputeValuesSize();
        EXPECT_EQ(params.GetValuesSize(), c.expected) << c.columns << "x" << c.rows << "[" << c.arraySize << "]";
    }

    // Constant buffers, samplers, buffers and textures add their fixed shares.
    GpuProgramParameters params;
    params.AddConstantBuffer("CB0", 16, 0);
    params.AddConstantBuffer("Instancing", 16, 1);
    params.AddValueParam("_InCB", 0, 0, kGpuValueFloat, 4, 0, kNoStruct, nullptr);
    params.AddSampler(7);
    params.AddBufferParam("_Data", 0, nullptr);
    params.AddTextureParam("_Tex", 0, 0, false, 2, nullptr);
    params.ComputeValuesSize();
    EXPECT_EQ(params.GetValuesSize(), 4u + (4 + 20) + 4 + 32 + 8 + 20 + 16 + 16);
}

TEST(GpuProgramParameters, ValuesSortIntoScalarsVectorsAndMatrices)
{
    GpuProgramParameters params;
    GpuProgramUsedNames used;
    params.AddMatrixParam("_World2", 0, 0, kGpuValueFloat, 4, 4, -1, kPlainMatrix, &used);
    params.AddValueParam("_Color2", 64, 0, kGpuValueFloat, 4, -1, kNoStruct, &used);
    params.AddValueParam("_Cutoff2", 80, 0, kGpuValueFloat, 1, -1, kNoStruct, &used);
    params.AddValueParam("_Uv2", 84, 0, kGpuValueFloat, 2, -1, kNoStruct, &used);
    params.ComputeValuesSize();
    EXPECT_EQ(params.GetScalarCount(), 1u);
    EXPECT_EQ(params.GetVectorCount(), 2u);
    EXPECT_EQ(params.GetMatrixCount(), 1u);
    const dynamic_array<GpuProgramValueParam>& values = params.GetGlobalValues();
    EXPECT_EQ(values[0].nameID, PropertyIdFromName("_Cutoff2"));
    EXPECT_EQ(values[1].nameID, PropertyIdFromName("_Uv2"));
    EXPECT_EQ(values[2].nameID, PropertyIdFromName("_Color2"));
    EXPECT_EQ(values[3].nameID, PropertyIdFromName("_World2"));
    EXPECT_EQ(used.size(), 4u);
}

TEST(GpuProgramParameters, PerDrawMatricesFillTheirSlots)
{
    GpuProgramParameters params;
    GpuProgramUsedNames used;
    params.AddConstantBuffer("CB0", 256, 0);
    params.AddMatrixParam("ludex_ObjectToWorld", 0, 0, kGpuValueFloat, 4, 4, 0, kPlainMatrix, &used);
    params.AddMatrixParam("ludex_MatrixV", 64, 0, kGpuValueFloat, 4, 4, 0, (kGpuMatrixFlagSplitRows << 16) | 0xFFFF,
        &used);

    const GpuProgramBuiltinMatrixSlot& world = params.GetBuiltinMatrixSlot(0);
    EXPECT_EQ(world.offset, 0);
    EXPECT_EQ(world.rows, 4);
    EXPECT_EQ(world.constantBufferIndex, 0);
    EXPECT_EQ(world.bufferKey, (uint64_t(256) << 32) | uint32_t(PropertyIdFromName("CB0")));
    EXPECT_EQ(world.splitRows, 0);
    const GpuProgramBuiltinMatrixSlot& view = params.GetBuiltinMatrixSlot(2);
    EXPECT_EQ(view.offset, 64);
    EXPECT_EQ(view.splitRows, 1);

    // Only the view matrix also becomes a value parameter; built-in ids are not used names.
    const dynamic_array<GpuProgramValueParam>& values = params.GetConstantBuffers()[0].values;
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].isMatrix, 3);
    EXPECT_EQ(values[0].nameID, PropertyIdFromName("ludex_MatrixV"));
    EXPECT_EQ(used.count(PropertyIdFromName("ludex_MatrixV")), 0u);
}

TEST(GpuProgramParameters, OnlyPerDrawMatrixNamesTakeSlots)
{
    struct Case
    {
        const char* name;
        int slot;  // -1: none
        bool isValue;
    };
    const Case cases[] = {
        {"ludex_ObjectToWorld", 0, false},
        {"_Object2World", 0, false},
        {"_World2Object", 1, false},
        {"ludex_MatrixV", 2, true},
        {"ludex_MatrixInvV", 3, true},
        {"glstate_matrix_projection", 4, true},
        {"ludex_MatrixVP", 5, true},
        {"ludex_WorldToCamera", -1, true},
        {"_Transform", -1, true},
    };
    for (const Case& c : cases)
    {
        GpuProgramParameters params;
        params.AddMatrixParam(c.name, 128, 0, kGpuValueFloat, 4, 4, -1, kPlainMatrix, nullptr);
        params.ComputeValuesSize();
        for (int slot = 0; slot < kBuiltinPerDrawMatrixCount; ++slot)
            EXPECT_EQ(params.GetBuiltinMatrixSlot(slot).offset, slot == c.slot ? 128 : -1) << c.name << " " << slot;
        EXPECT_EQ(params.GetGlobalValues().size(), c.isValue ? 1u : 0u) << c.name;
        EXPECT_EQ(params.GetMatrixCount(), c.isValue ? 1u : 0u) << c.name;
        EXPECT_EQ(params.GetValuesSize(), c.isValue ? 88u : 20u) << c.name;
    }
}

TEST(GpuProgramParameters, BadConstantBufferIndexIsLoggedAndIgnored)
{
    LogCapture log;
    GpuProgramParameters params;
    params.AddValueParam("_X", 0, 0, kGpuValueFloat, 4, 3, kNoStruct, nullptr);
    params.AddValueParam("_Y", 0, 0, kGpuValueFloat, 4, 0, 2, nullptr);
    EXPECT_EQ(log.Count(), 2u);
    EXPECT_TRUE(params.GetGlobalValues().empty());
    EXPECT_TRUE(params.GetConstantBuffers().empty());
}

TEST(ApplyPropertySheetToGpuProgram, EmptySheetGivesTheBareBlock)
{
    GpuProgramParameters params;
    params.AddConstantBuffer("CB0", 16, 0);
    params.AddConstantBuffer("CB1", 16, 0);
    params.AddValueParam("_Unset", 0, 0, kGpuValueFloat, 4, 0, kNoStruct, nullptr);
    params.ComputeValuesSize();
    ShaderPropertySheet sheet;
    dynamic_array<uint8_t> out(kMemTempAlloc);
    ApplyPropertySheetToGpuProgram(params, sheet, out);
    const std::vector<uint32_t> expected = {0xFFFF, 0xFFFF, 0xFFFF, 0, 0xFFFFFFFF, 0, 0};
    EXPECT_EQ(Words(out), expected);
}

TEST(ApplyPropertySheetToGpuProgram, SheetBecomesTheGoldenBlock)
{
    GpuProgramParameters params;
    params.AddMatrixParamFromShaderData("_Xform", 32, 0, kGpuValueFloat, 4, 4, -1, -1, nullptr);
    params.AddValueParam("_Tint", 16, 0, kGpuValueFloat, 4, -1, kNoStruct, nullptr);
    params.AddValueParam("_Scale", 0, 0, kGpuValueFloat, 1, -1, kNoStruct, nullptr);
    params.AddConstantBuffer("CB0", 64, 0);
    params.AddValueParam("_InCB", 0, 0, kGpuValueFloat, 4, 0, kNoStruct, nullptr);
    params.AddConstantBuffer("CB1", 32, 0);
    params.AddValueParam("_InCB1", 0, 0, kGpuValueFloat, 4, 1, kNoStruct, nullptr);
    params.AddTextureParam("_MainTex", 3, 5, false, 2, nullptr);
    params.AddTextureParam("_VolumeTex", 4, 6, false, 2, nullptr);
    params.AddBufferParam("_Data", 1, nullptr);
    params.ComputeValuesSize();

    ShaderPropertySheet sheet;
    sheet.SetFloat(PropertyIdFromName("_Scale"), 2.0f);
    sheet.SetVector(PropertyIdFromName("_Tint"), Vector4f(1, 2, 3, 4));
    sheet.SetVector(PropertyIdFromName("_InCB"), Vector4f(5, 6, 7, 8));
    sheet.SetVector(PropertyIdFromName("_InCB1"), Vector4f(9, 9, 9, 9));
    sheet.SetBuffer(PropertyIdFromName("CB1"), 77, 256);
    sheet.SetTextureWithId(PropertyIdFromName("_MainTex"), 42, 2);
    sheet.SetTextureWithId(PropertyIdFromName("_VolumeTex"), 43, 3);  // wrong dimension: skipped
    sheet.SetBuffer(PropertyIdFromName("_Data"), 9);

    dynamic_array<uint8_t> out(kMemTempAlloc);
    ApplyPropertySheetToGpuProgram(params, sheet, out);
    const std::vector<uint32_t> expected = {
        Header(0, 1), 0x40000000,                                      // _Scale = 2
        Header(1, 1), 0x3F800000, 0x40000000, 0x40400000, 0x40800000,  // _Tint = 1, 2, 3, 4
        0xFFFF,                                                        // _Xform: not in the sheet
        Header(0, 1), 0x40A00000, 0x40C00000, 0x40E00000, 0x41000000,  // CB0: _InCB = 5, 6, 7, 8
        0xFFFF,
        0xFFFF,            // CB1 is bound as a buffer
        1, 3, 5, 0, 42,    // one texture binding: unit, sampler, flags, texture
        0, 9, 0xFFFFFFFF,  // buffer parameter 0 = buffer 9
        0,                 // no samplers
        1, 1, 77, 256, 0,  // CB1 overridden by buffer 77 at 256
    };
    EXPECT_EQ(Words(out), expected);
}

TEST(PrepareValues, EveryParameterIsWrittenWithDefaults)
{
    SetDefaultTextureFunction(DefaultTexture);
    GpuProgramParameters params;
    params.AddValueParam("_Vec", 0, 0, kGpuValueFloat, 4, -1, kNoStruct, nullptr);
    params.AddMatrixParam("_Mats", 16, 2, kGpuValueFloat, 4, 4, -1, kPlainMatrix, nullptr);
    params.AddTextureParam("_MainTex", 0, 1, false, 2, nullptr);
    params.AddBufferParam("_Data", 0, nullptr);
    params.AddSampler(0x1122334455667788ull);
    params.AddConstantBuffer("Instancing", 64, 1);
    params.ComputeValuesSize();

    // A texture of another dimension is replaced by the default for the wanted one.
    ShaderPropertySheet global;
    global.SetTextureWithId(PropertyIdFromName("_MainTex"), 55, 3);
    dynamic_array<uint8_t> out(kMemTempAlloc);
    bool missing = false;
    params.PrepareValues(nullptr, &global, out, 0, nullptr, &missing);
    EXPECT_EQ(out.size(), params.GetValuesSize());

    std::vector<uint32_t> expected = {Header(0, 1), 0, 0, 0, 0, Header(1, 2)};
    for (int i = 0; i < 16; ++i)
        expected.push_back(i % 5 == 0 ? 0x3F800000 : 0);
    for (int i = 0; i < 16; ++i)
        expected.push_back(0);
    const std::vector<uint32_t> tail = {0xFFFF, 0xFFFF, 1, 0, 1, 0, 902, 0, 0, 0xFFFFFFFF, 1, 0x55667788, 0x11223344,
        0};
    expected.insert(expected.end(), tail.begin(), tail.end());
    // The block fills valuesSize bytes; the tail it does not use is zero.
    expected.resize(params.GetValuesSize() / 4, 0);
    EXPECT_EQ(Words(out), expected);
    EXPECT_TRUE(missing);
    EXPECT_EQ(s_DefaultTextureDimension, 2u);
    SetDefaultTextureFunction(nullptr);
}

// The stages' blocks follow each other in one buffer, each one as PrepareValues writes it; a stage
// without a program has no outputs, one without parameters no block.
TEST(PackShaderStageParameters, StagesShareOneBufferInStageOrder)
{
    GpuProgram vertex, fragment, hull;
    GpuProgramParameters vertexParams, fragmentParams;
    vertexParams.AddValueParam("_PackA", 0, 0, kGpuValueFloat, 4, -1, kNoStruct, nullptr);
    vertexParams.ComputeValuesSize();
    fragmentParams.AddValueParam("_PackB", 0, 3, kGpuValueFloat, 4, -1, kNoStruct, nullptr);
    fragmentParams.ComputeValuesSize();
    ShaderPropertySheet first, second;
    first.SetVector(PropertyIdFromName("_PackA"), Vector4f(1, 2, 3, 4));
    second.SetVector(PropertyIdFromName("_PackB"), Vector4f(5, 6, 7, 8));

    GpuProgramStageBinding stages[kShaderTypeCount];
    stages[kShaderVertex] = {&vertex, &vertexParams};
    stages[kShaderFragment] = {&fragment, &fragmentParams};
    stages[kShaderHull] = {&hull, nullptr};
    stages[kShaderDomain] = {nullptr, &vertexParams};
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.push_back(0xAB);  // what the buffer held stays ahead of the blocks
    GpuProgram* programs[kShaderTypeCount];
    const GpuProgramParameters* parameters[kShaderTypeCount];
    const uint8_t* data[kShaderTypeCount];
    PackShaderStageParameters(buffer, programs, parameters, data, stages, &first, &second);

    dynamic_array<uint8_t> expected(kMemTempAlloc);
    expected.push_back(0xAB);
    vertexParams.PrepareValues(&first, &second, expected, 0, nullptr, nullptr);
    const size_t fragmentStart = expected.size();
    fragmentParams.PrepareValues(&first, &second, expected, 0, nullptr, nullptr);
    ASSERT_EQ(expected.size(), buffer.size());
    EXPECT_EQ(0, std::memcmp(expected.data(), buffer.data(), buffer.size()));
    EXPECT_EQ(buffer.data() + 1, data[kShaderVertex]);
    EXPECT_EQ(buffer.data() + fragmentStart, data[kShaderFragment]);
    EXPECT_EQ(&hull, programs[kShaderHull]);
    EXPECT_EQ(nullptr, parameters[kShaderHull]);
    EXPECT_EQ(nullptr, data[kShaderHull]);
    EXPECT_EQ(nullptr, programs[kShaderDomain]);
    EXPECT_EQ(nullptr, parameters[kShaderDomain]);
    EXPECT_EQ(nullptr, data[kShaderDomain]);
    EXPECT_EQ(&fragmentParams, parameters[kShaderFragment]);
}

TEST(PrepareValues, PatchListsRecordWhatTheLocalSheetDidNotGive)
{
    InstalledDevice installed(kGfxRendererNull);
    Matrix4x4f invView;
    invView.SetIdentity();
    invView.Get(0, 3) = 7.0f;
    installed.device.GetBuiltinParamValues().SetMatrixParam(2, invView);

    GpuProgramParameters params;
    params.AddValueParam("_LocalVec", 0, 0, kGpuValueFloat, 4, -1, kNoStruct, nullptr);
    params.AddValueParam("_GlobalVec", 16, 0, kGpuValueFloat, 4, -1, kNoStruct, nullptr);
    params.AddMatrixParam(GetBuiltinMatrixName(2), 32, 0, kGpuValueFloat, 4, 4, -1, kPlainMatrix, nullptr);
    params.AddTextureParam("_GlobalTex", 0, 0, false, 1, nullptr);
    params.AddBufferParam("_LocalBuf", 0, nullptr);
    params.AddBufferParam("_MissingBuf", 1, nullptr);
    params.ComputeValuesSize();

    ShaderPropertySheet local;
    ShaderPropertySheet global;
    local.SetVector(PropertyIdFromName("_LocalVec"), Vector4f(1, 1, 1, 1));
    global.SetVector(PropertyIdFromName("_GlobalVec"), Vector4f(2, 2, 2, 2));
    global.SetTextureWithId(PropertyIdFromName("_GlobalTex"), 31, 4);
    local.SetBuffer(PropertyIdFromName("_LocalBuf"), 5);

    dynamic_array<uint8_t> out(kMemTempAlloc);
    out.push_back(0xAB);  // bytes already in the stream do not move positions
    GpuProgramPatchLists patches;
    bool missing = false;
    params.PrepareValues(&local, &global, out, 1000, &patches, &missing);
    EXPECT_FALSE(missing);
    EXPECT_EQ(out.size(), 1u + params.GetValuesSize());

    ASSERT_EQ(patches.values[1].size(), 1u);
    EXPECT_EQ(patches.values[1][0].nameID, PropertyIdFromName("_GlobalVec"));
    EXPECT_EQ(patches.values[1][0].position, 1000u + 4 + 16 + 4);
    EXPECT_EQ(patches.values[1][0].where, ShaderPropertySheet::DataOffsetOf(global.GetOffsetWord(0)));
    ASSERT_EQ(patches.values[2].size(), 1u);
    EXPECT_EQ(patches.values[2][0].where, 2);
    EXPECT_EQ(patches.valueTotals[2], 1u);
    float fromBlock = 0.0f;
    memcpy(&fromBlock, out.data() + 1 + patches.values[2][0].position - 1000 + 12 * 4, 4);
    EXPECT_EQ(fromBlock, 7.0f);

    ASSERT_EQ(patches.textures.size(), 1u);
    EXPECT_EQ(patches.textures[0].marker, 0x10001);
    ASSERT_EQ(patches.buffers.size(), 1u);
    EXPECT_EQ(patches.buffers[0].nameID, PropertyIdFromName("_MissingBuf"));
    EXPECT_EQ(patches.buffers[0].where, -1);
    EXPECT_EQ(patches.recordCount, 2u);
}

TEST(PrepareValues, AnUnboundTextureTakesTheBuiltinItsShaderNames)
{
    InstalledDevice installed(kGfxRendererNull);
    const int32_t white = PropertyIdFromName("white");
    ASSERT_EQ(FastPropertyName::KindOf(white), kShaderPropertyBuiltinTexture);
    const int32_t index = FastPropertyName::BuiltinIndexOf(white);
    BuiltinTextureRecord& record = installed.device.GetBuiltinParamValues().GetWritableTextureParam(index);
    record.words[0] = 77;
    record.words[1] = 2;

    GpuProgramParameters params;
    params.AddTextureParam("_DeclaredTex", 0, 0, false, 2, nullptr);
    params.ComputeValuesSize();
    ShaderPropertySheet global;
    const ShaderTextureDeclaration declaration = {white, 2};
    global.AddNewTextureProperty(PropertyIdFromName("_DeclaredTex"), &declaration);

    dynamic_array<uint8_t> out(kMemTempAlloc);
    GpuProgramPatchLists patches;
    bool missing = false;
    params.PrepareValues(nullptr, &global, out, 0, &patches, &missing);
    EXPECT_FALSE(missing);
    ASSERT_EQ(patches.textures.size(), 1u);
    EXPECT_EQ(patches.textures[0].where, index);
    GfxTextureParam bound;
    memcpy(&bound, out.data() + patches.textures[0].position, sizeof(bound));
    EXPECT_EQ(bound.textureID, 77u);
}

TEST(GpuProgramParameters, CanSkipProgramTypesPerDevice)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCaps saved = caps;
    caps.supportedShaderTypeCount = 1;
    caps.supportedShaderTypes[0] = 5;
    struct Case
    {
        GfxDeviceRenderer renderer;
        int type;
        bool skip;
    };
    const Case cases[] = {
        {kGfxRendererNull, 24, false},
        {kGfxRendererNull, 3, false},
        {kGfxRendererMetal, 24, false},
        {kGfxRendererMetal, 23, false},
        {kGfxRendererMetal, 5, true},
        {kGfxRendererOpenGLES3x, 24, true},
        {kGfxRendererOpenGLES3x, 5, false},
        {kGfxRendererOpenGLES3x, 6, true},
        {kGfxRendererOpenGLES3x, 1, true},
        {kGfxRendererOpenGLES3x, 25, true},
        {kGfxRendererOpenGLES3x, 0, false},
        {kGfxRendererOpenGLES3x, 26, false},
    };
    for (const Case& c : cases)
    {
        InstalledDevice installed(c.renderer);
        EXPECT_EQ(CanSkipGpuProgramType(c.type), c.skip) << c.renderer << " type " << c.type;
    }
    caps = saved;
}

namespace
{
    bool TextureFortyTwoIsMultisampled(uint32_t texture)
    {
        return texture == 42;
    }
}

TEST(PrepareValues, TexturesWhoseMultisamplingDiffersFromTheSamplerBindTheDefault)
{
    SetDefaultTextureFunction(DefaultTexture);
    SetTextureMultisampledFunction(TextureFortyTwoIsMultisampled);
    struct Case
    {
        uint32_t texture;
        bool multisampledSampler;
        uint32_t boundTexture, boundFlags;
        const char* error;
    } const cases[] = {
        {42, true, 42, 1, nullptr},
        {41, false, 41, 0, nullptr},
        {42, false, 902, 1,
            "A multisampled texture being bound to a non-multisampled sampler. Disabling in order to avoid undefined "
            "behavior. Please use Texture2DMS in the shader."},
        {41, true, 902, 0,
            "A non-multisampled texture being bound to a multisampled sampler. Disabling in order to avoid undefined "
            "behavior. Please enable the bindMS flag on the texture."},
    };
    for (const Case& c : cases)
    {
        GpuProgramParameters params;
        params.AddTextureParam("_MainTex", 3, 5, c.multisampledSampler, 2, nullptr);
        params.ComputeValuesSize();
        ShaderPropertySheet sheet;
        sheet.SetTextureWithId(PropertyIdFromName("_MainTex"), c.texture, 2);
        LogCapture log;
        dynamic_array<uint8_t> out(kMemTempAlloc);
        params.PrepareValues(&sheet, nullptr, out, 0, nullptr, nullptr);
        // The binding: index 3, sampler 5, flags, texture.
        const std::vector<uint32_t> words = Words(out);
        const uint32_t key[] = {3u, 5u};
        const auto at = std::search(words.begin(), words.end(), std::begin(key), std::end(key));
        ASSERT_TRUE(at != words.end() && at + 3 < words.end()) << c.texture;
        EXPECT_EQ(c.boundFlags, at[2]) << c.texture;
        EXPECT_EQ(c.boundTexture, at[3]) << c.texture;
        if (c.error)
            EXPECT_TRUE(log.Contains(c.error));
        else
            EXPECT_EQ(0u, log.Count());
    }
    SetTextureMultisampledFunction(nullptr);
    SetDefaultTextureFunction(nullptr);
}
