// Compute shaders and compute buffers on the recording device: the stored form against the fixture
// writer's bytes, variant and kernel lookup, constant-buffer values with their dirty bits, values
// and buffers taken from the global property sheet, dispatch validation, and the buffer's device
// calls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/Tests/ComputeShaderTestSupport.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"
#include "Tools/SerializedFileWriter/ComputeShaderFixtureWriter.h"

namespace
{
    // Index under which the sheets, kernels and parameters look up a name, so a test can pass the
    // same key to the shader and to a property sheet.
    int32_t ComputeId(const char* name)
    {
        return FastPropertyName(name).index;
    }

    // Keeps two pieces of process-wide state in order around each test: the shader caps and the
    // global property sheet. Both outlive a test, so a value left in the sheet would feed unset
    // parameters of the next shader dispatched. The recording device is a member and is therefore
    // still alive when TearDown destroys the shaders.
    class ComputeShaderTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            m_SavedCaps = GetGraphicsCaps().shaderCaps;
            // Dispatch refuses to run and compute buffers skip the device unless this bit is set,
            // so the tests set it themselves and clear it where they want the refusal.
            GetGraphicsCaps().shaderCaps |= 0x4000;
            GetGlobalPassContext().properties.Clear();
        }
        void TearDown() override
        {
            for (ComputeShader* shader : m_Shaders)
                Object::DestroyObject(shader);
            GetGlobalPassContext().properties.Clear();
            GetGraphicsCaps().shaderCaps = m_SavedCaps;
        }

        // Records the shader for TearDown to destroy. A test that destroys one earlier has to take
        // it out of m_Shaders too, or it would be destroyed twice.
        ComputeShader* Read(const std::vector<uint8_t>& bytes, bool awake = true)
        {
            ComputeShader* shader = ReadComputeShaderFixture(bytes, awake);
            m_Shaders.push_back(shader);
            return shader;
        }
        // The description keeps its default name, which appears as "Compute" in the program names
        // and log messages the tests expect.
        ComputeShader* Load(const std::vector<ComputeFixtureVariant>& variants)
        {
            ComputeFixtureDescription description;
            description.variants = variants;
            return Read(WriteComputeShaderFixture(description));
        }

        ScopedRecordingGfxDevice m_Device;
        uint32_t m_SavedCaps = 0;
        std::vector<ComputeShader*> m_Shaders;
    };
}

// Reads without waking the shader, so what is compared is the stored data alone. The fields are
// checked before the bytes because a matching round trip would not show that a value landed in the
// right field.
TEST_F(ComputeShaderTest, StoredFormReadsTheWritersBytesAndWritesThemBack)
{
    ComputeFixtureVariant empty;
    empty.targetRenderer = kGfxRendererMetal;
    empty.resourcesResolved = false;
    // An empty variant, and a kernel whose 5 code bytes are padded before its thread group size.
    for (const ComputeFixtureVariant& variant : {empty, ComputeRecordingVariant()})
    {
        ComputeFixtureDescription description;
        description.name = "Fill";
        description.variants = {variant};
        const std::vector<uint8_t> bytes = WriteComputeShaderFixture(description);
        ComputeShader* shader = Read(bytes, false);
        EXPECT_STREQ("Fill", shader->GetName());
        ASSERT_EQ(1u, shader->GetVariants().size());
        const ComputeShaderVariant& read = shader->GetVariants()[0];
        EXPECT_EQ(variant.targetRenderer, read.targetRenderer);
        EXPECT_EQ(variant.resourcesResolved, read.resourcesResolved);
        ASSERT_EQ(variant.kernels.size(), read.kernels.size());
        // The empty variant has neither kernels nor constant buffers, so indexing element 0 is
        // only valid for the recording variant.
        if (!read.kernels.empty())
        {
            EXPECT_EQ(5u, read.kernels[0].code.size());
            EXPECT_EQ(64u, read.kernels[0].threadGroupSize.values[0]);
            EXPECT_EQ(ComputeId("_Result"), read.kernels[0].outBuffers[0].name.index);
            ASSERT_EQ(4u, read.constantBuffers[0].params.size());
            // Entry 3 is "_Tint", the last parameter; its offset is right only if the three
            // records before it were read at their full length.
            EXPECT_EQ(16, read.constantBuffers[0].params[3].offset);
        }
        dynamic_array<uint8_t> written(kMemTempAlloc);
        WriteObjectToVector(*shader, written);
        // Compares the whole stream, so padding and field order have to match as well as the
        // values.
        EXPECT_EQ(bytes, std::vector<uint8_t>(written.begin(), written.end()));
    }
}

// The stored size is a list of any length while the runtime keeps three values. Of {8, 4, 2, 7}
// the 7 is dropped, but it must still be consumed from the stream, or everything stored after it
// would be read from the wrong position.
TEST_F(ComputeShaderTest, AFourValueThreadGroupSizeKeepsThreeAndTheStreamInStep)
{
    ComputeFixtureVariant variant = ComputeRecordingVariant();
    variant.kernels[0].threadGroupSize = {8, 4, 2, 7};
    // Copied from the first kernel and stored after it, so finding its name and its size of 16
    // shows that reading resumed at the right place.
    ComputeFixtureKernel second = variant.kernels[0];
    second.name = "Second";
    second.threadGroupSize = {16, 1, 1};
    variant.kernels.push_back(second);
    ComputeShader* shader = Load({variant});
    const ComputeThreadGroupSize* first = shader->GetKernelThreadGroupSize(0);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(8u, first->values[0]);
    EXPECT_EQ(4u, first->values[1]);
    EXPECT_EQ(2u, first->values[2]);
    EXPECT_EQ(1, shader->FindKernel(ComputeId("Second")));
    EXPECT_EQ(16u, shader->GetKernelThreadGroupSize(1)->values[0]);
}

// Feeds the reader one altered copy per byte of the fixture, then uses the result. There are no
// expectations on the values: the test passes when loading, setting, dispatching and destroying
// all return without a crash, whatever lengths or indices the changed byte produced.
TEST_F(ComputeShaderTest, StoredFormMutationsNeverReadOutOfRange)
{
    ComputeFixtureVariant variant = ComputeRecordingVariant();
    // A texture and an input buffer are added so that the bytes of these records are among those
    // altered.
    variant.kernels[0].textures.push_back({"_Input", "", 1, 1, 2});
    variant.kernels[0].inBuffers.push_back({"_Data", "", 2, 0, -1});
    ComputeFixtureDescription description;
    description.variants = {variant, ComputeRecordingVariant()};
    const std::vector<uint8_t> bytes = WriteComputeShaderFixture(description);
    LogCapture log;
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        std::vector<uint8_t> mutated(bytes);
        // The mask depends on the position, so neighbouring bytes change in different ways: byte 0
        // is XORed with 0x5A, byte 1 with 0x61, byte 2 with 0x68.
        mutated[i] ^= uint8_t(0x5A + i * 7);
        ComputeShader* shader = Read(mutated);
        shader->SetFloat(ComputeId("_Scale"), 2.0f);
        shader->SetBufferParam(0, ComputeId("_Result"), 5, false);
        shader->Dispatch(0, 1, 1, 1, nullptr);
        // Destroyed in the loop so that the shaders do not pile up, one for each stored byte,
        // until TearDown. The pop then removes the dangling pointer, which is the last one Read
        // added.
        Object::DestroyObject(shader);
        m_Shaders.pop_back();
    }
}

TEST_F(ComputeShaderTest, KernelsAreFoundByNameInTheDevicesVariant)
{
    ComputeFixtureVariant metal = ComputeRecordingVariant();
    metal.targetRenderer = kGfxRendererMetal;
    metal.kernels[0].name = "MetalOnly";
    // The Metal variant is stored first, so taking the first variant instead of the one that
    // matches the device would fail the lookup below.
    ComputeShader* shader = Load({metal, ComputeRecordingVariant()});
    EXPECT_EQ(0, shader->FindKernel(ComputeId("CSMain")));
    // The recorded call holds the shader and kernel names joined by a dot, then the 5 bytes of
    // code; the next one holds the 32-byte size of "Params".
    EXPECT_TRUE(m_Device->Contains("CreateComputeProgram(Compute.CSMain,5)"));
    EXPECT_TRUE(m_Device->Contains("CreateComputeConstantBuffers(32)"));
    {
        LogCapture log;
        EXPECT_EQ(-1, shader->FindKernel(ComputeId("MetalOnly")));
        EXPECT_EQ(std::vector<std::string>{"Kernel 'MetalOnly' not found"}, log.Messages());
    }
    // Only a Metal variant on this device: every lookup fails.
    ComputeShader* metalOnly = Load({metal});
    LogCapture log;
    EXPECT_EQ(-1, metalOnly->FindKernel(ComputeId("MetalOnly")));
    EXPECT_EQ(0, metalOnly->GetKernelCount());
    EXPECT_TRUE(log.Contains("Kernel 'MetalOnly' not found"));
}

// Bit n of the dirty mask belongs to constant buffer n. With "Params" as the only buffer the mask
// is 1 when its block awaits upload and 0 otherwise; a fresh shader starts at 1 because nothing
// has been uploaded yet.
TEST_F(ComputeShaderTest, AnEqualValueLeavesTheBufferCleanAndADispatchCleansIt)
{
    ComputeShader* shader = Load({ComputeRecordingVariant()});
    EXPECT_EQ(1u, shader->GetDirtyMask());
    // The 9 is a plain buffer ID with no buffer behind it; the recording shows it again as u0:9,
    // bound at UAV slot 0.
    ASSERT_TRUE(shader->SetBufferParam(0, ComputeId("_Result"), 9, false));
    ASSERT_TRUE(shader->Dispatch(0, 2, 1, 1, nullptr));
    EXPECT_EQ(0u, shader->GetDirtyMask());
    EXPECT_TRUE(m_Device->Contains("DispatchComputeProgram(1,2,1,1)"));
    EXPECT_TRUE(m_Device->Contains("SetComputeResources(0,0,0,1,u0:9)"));

    EXPECT_TRUE(shader->SetFloat(ComputeId("_Scale"), 1.5f));
    EXPECT_EQ(1u, shader->GetDirtyMask());
    ASSERT_TRUE(shader->Dispatch(0, 1, 1, 1, nullptr));
    EXPECT_EQ(0u, shader->GetDirtyMask());
    // The arguments are the number of constant buffers, the dirty mask and then one bind point for
    // each buffer.
    EXPECT_TRUE(m_Device->Contains("SetComputeConstantBuffers(1,1,0)"));
    float uploaded = 0.0f;
    // "_Scale" sits at offset 0, so the first 4 uploaded bytes are its value.
    std::memcpy(&uploaded, m_Device->LastComputeConstants().data(), 4);
    EXPECT_EQ(1.5f, uploaded);
    // Setting an equal value succeeds but leaves the mask at 0, which spares the next dispatch an
    // upload.
    EXPECT_TRUE(shader->SetFloat(ComputeId("_Scale"), 1.5f));
    EXPECT_EQ(0u, shader->GetDirtyMask());
    // A name no constant buffer declares is accepted and changes nothing.
    EXPECT_TRUE(shader->SetFloat(ComputeId("_Unknown"), 3.0f));
    EXPECT_EQ(0u, shader->GetDirtyMask());
}

// A buffer in the sheet replaces the shader's own block for a constant buffer of the same name.
// The test follows the dirty bit through a kernel that does not bind that buffer and then through
// one that does.
TEST_F(ComputeShaderTest, ASheetConstantBufferReplacesAndDirtiesEveryBufferOfItsName)
{
    // Kernel 0 binds "Params" only; kernel 1 binds "Other" only.
    ComputeFixtureVariant variant = ComputeRecordingVariant();
    ComputeFixtureKernel other = variant.kernels[0];
    other.name = "CSOther";
    other.cbs = {{"Other", "", 1, 0, -1}};
    variant.kernels.push_back(other);
    ComputeFixtureCB otherCB;
    otherCB.name = "Other";
    otherCB.byteSize = 16;
    otherCB.params = {{"_Bias", 0, 0, 0, 1, 1}};
    variant.constantBuffers.push_back(otherCB);
    ComputeShader* shader = Load({variant});
    ASSERT_EQ(2, shader->GetKernelCount());
    // Buffers are set per kernel, so each kernel needs its own "_Result" or its dispatch would be
    // refused.
    shader->SetBufferParam(0, ComputeId("_Result"), 9, false);
    shader->SetBufferParam(1, ComputeId("_Result"), 9, false);
    // Each dispatch cleans just the buffers its kernel binds, so both kernels must run before the
    // mask reaches 0.
    ASSERT_TRUE(shader->Dispatch(0, 1, 1, 1, nullptr));
    ASSERT_TRUE(shader->Dispatch(1, 1, 1, 1, nullptr));
    ASSERT_EQ(0u, shader->GetDirtyMask());

    ShaderPropertySheet& global = GetGlobalPassContext().properties;
    global.SetBuffer(ComputeId("Other"), 40);
    ASSERT_TRUE(shader->Dispatch(0, 1, 1, 1, nullptr));
    // Kernel 0 does not bind "Other": it stays dirty, so kernel 1 uploads its own block next time.
    EXPECT_EQ(2u, shader->GetDirtyMask());
    // Two buffers, mask 2 for "Other", then the bind points: "Params" at 0 and -1 for "Other",
    // which kernel 0 does not bind.
    EXPECT_TRUE(m_Device->Contains("SetComputeConstantBuffers(2,2,0,-1)"));

    // A kernel that binds it takes the sheet's buffer (bind point flagged) and cleans it.
    ASSERT_TRUE(shader->Dispatch(1, 1, 1, 1, nullptr));
    // Here "Params" is the unbound one, and 0x80000001 is bind point 1 with the top bit set to
    // mark a buffer from the sheet. The device records the number as signed, hence the conversion.
    EXPECT_TRUE(m_Device->Contains("SetComputeConstantBuffers(2,2,-1," + std::to_string(int32_t(0x80000001u)) + ")"));
    EXPECT_EQ(0u, shader->GetDirtyMask());
}

TEST_F(ComputeShaderTest, UnsetValuesAndBuffersFollowTheGlobalSheetUntilSetExplicitly)
{
    ComputeShader* shader = Load({ComputeRecordingVariant()});
    ShaderPropertySheet& global = GetGlobalPassContext().properties;
    // Reads 4 raw bytes of the shader's constant block, so the integer parameters can be checked
    // without going through a float.
    auto value = [&](int offset) {
        uint32_t bits = 0;
        std::memcpy(&bits, shader->GetConstantBlock() + offset, 4);
        return bits;
    };
    auto asFloat = [&](int offset) {
        const uint32_t bits = value(offset);
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    };
    global.SetFloat(ComputeId("_Scale"), 4.0f);
    global.SetFloat(ComputeId("_Count"), 2.7f);
    global.SetFloat(ComputeId("_Mask"), -1.0f);
    global.SetVector(ComputeId("_Tint"), Vector4f(1, 2, 3, 4));
    global.SetBuffer(ComputeId("_Result"), 21);
    // A null context makes the dispatch take unset values from the global sheet. "_Result" also
    // comes from there, without which the dispatch would be refused.
    ASSERT_TRUE(shader->Dispatch(0, 1, 1, 1, nullptr));
    EXPECT_EQ(4.0f, asFloat(0));
    EXPECT_EQ(2u, value(4));  // an int parameter takes the float truncated
    EXPECT_EQ(0u, value(8));  // a uint parameter takes a negative float as 0
    // "_Tint" starts at 16 and its third component lies 8 bytes further on, at 24, so the whole
    // vector was copied and not just its first value.
    EXPECT_EQ(3.0f, asFloat(24));
    EXPECT_TRUE(m_Device->Contains("SetComputeResources(0,0,0,1,u0:21)"));

    // A value taken from the sheet does not count as set: the next dispatch reads the sheet again
    // and 4 becomes 5.
    global.SetFloat(ComputeId("_Scale"), 5.0f);
    ASSERT_TRUE(shader->Dispatch(0, 1, 1, 1, nullptr));
    EXPECT_EQ(5.0f, asFloat(0));
    // From here on the explicit 6 and buffer 30 win over the sheet's later 7 and 22.
    shader->SetFloat(ComputeId("_Scale"), 6.0f);
    shader->SetBufferParam(0, ComputeId("_Result"), 30, false);
    global.SetFloat(ComputeId("_Scale"), 7.0f);
    global.SetBuffer(ComputeId("_Result"), 22);
    ASSERT_TRUE(shader->Dispatch(0, 1, 1, 1, nullptr));
    EXPECT_EQ(6.0f, asFloat(0));
    EXPECT_TRUE(m_Device->Contains("SetComputeResources(0,0,0,1,u0:30)"));

    // A context's own sheet stands in for the global one.
    ShaderPassContext context;
    context.properties.SetFloat(ComputeId("_Count"), 9.0f);
    // "_Count" goes from 2 to 9. The context's sheet has no "_Result", but the dispatch still
    // passes because that buffer was set explicitly above.
    ASSERT_TRUE(shader->Dispatch(0, 1, 1, 1, &context));
    EXPECT_EQ(9u, value(4));
}

TEST_F(ComputeShaderTest, DispatchIsRefusedWithTheReason)
{
    ComputeFixtureVariant variant = ComputeRecordingVariant();
    variant.kernels[0].outBuffers.push_back({"_Result_counterBuf", "", 1, 0, -1});
    variant.kernels[0].inBuffers.push_back({"_Input", "", 2, 0, -1});
    // A kernel without code gets no program.
    ComputeFixtureKernel empty;
    empty.name = "NoCode";
    variant.kernels.push_back(empty);
    ComputeShader* shader = Load({variant});
    struct Case
    {
        int kernel, x, y, z;
        const char* message;
    };
    // The order matters: the first case needs the buffers still unset, and the cases from x == 0
    // on need them set. Kernel 0 is "CSMain" and kernel 1 is "NoCode", so 2 is the first index out
    // of range. 65536 is one above the limit.
    const Case cases[] = {
        {0, 1, 1, 1, "Compute shader (Compute): Property (_Input) at kernel index (0) is not set"},
        {2, 1, 1, 1, "Kernel index (2) out of range"},
        {1, 1, 1, 1, "Kernel at index (1) is invalid"},
        {0, 0, 1, 1, "Thread group size must be above zero"},
        {0, 1, 65536, 1,
            "Thread group count is above the maximum allowed limit. Maximum allowed thread group count is 65535."},
    };
    for (const Case& c : cases)
    {
        // Sets the missing buffers once, so that the thread group counts are the only reason left
        // to refuse the last two cases.
        if (c.x == 0)
        {
            shader->SetBufferParam(0, ComputeId("_Input"), 3, false);
            shader->SetBufferParam(0, ComputeId("_Result"), 4, false);
        }
        m_Device->ClearCalls();
        LogCapture log;
        EXPECT_FALSE(shader->Dispatch(c.kernel, c.x, c.y, c.z, nullptr)) << c.message;
        // An exact match, so one reason is logged per refusal. In the first case "_Result" is
        // unset too, yet only the input buffer is named.
        EXPECT_EQ(std::vector<std::string>{c.message}, log.Messages());
        EXPECT_EQ(0u, m_Device->CountOf("DispatchComputeProgram"));
    }
    // The counter buffer may stay unbound once the rest is set.
    EXPECT_TRUE(shader->Dispatch(0, 1, 1, 1, nullptr));

    GetGraphicsCaps().shaderCaps &= ~0x4000u;
    LogCapture log;
    EXPECT_FALSE(shader->Dispatch(0, 1, 1, 1, nullptr));
    EXPECT_EQ(std::vector<std::string>{"Platform does not support compute shaders"}, log.Messages());
}

// Both limits are checked while the shader loads, so the log capture and the lowered maximum have
// to be in place before Load.
TEST_F(ComputeShaderTest, CountsAndSizesBeyondTheLimitsAreReported)
{
    ComputeFixtureVariant variant = ComputeRecordingVariant();
    // Nine more outputs at slots 1 to 9 join "_Result" at slot 0, which makes 10 where 8 are
    // supported.
    for (int i = 0; i < 9; ++i)
        variant.kernels[0].outBuffers.push_back({"_Out" + std::to_string(i), "", i + 1, 0, -1});
    // A stored constant buffer size no device binds is refused, not allocated.
    variant.constantBuffers[0].byteSize = 1 << 30;
    const int32_t savedMaximum = GetGraphicsCaps().maxConstantBufferSize;
    GetGraphicsCaps().maxConstantBufferSize = 16384;
    LogCapture log;
    ComputeShader* shader = Load({variant});
    // Put back by hand, since TearDown restores only the shader caps.
    GetGraphicsCaps().maxConstantBufferSize = savedMaximum;
    EXPECT_TRUE(log.Contains(
        "There are more uavs (10) than the maximum supported (8) in ComputeShader 'Compute' "
        "kernel 'CSMain'."));
    EXPECT_TRUE(log.Contains(
        "Constant buffer 'Params' of ComputeShader 'Compute' has a size of 1073741824 bytes; at "
        "most 16384 are supported."));
    // The refused buffer is still created, with size 0, so the indices of the constant buffers
    // stay valid. Setting "_Scale", which now has no block behind it, is accepted.
    EXPECT_TRUE(m_Device->Contains("CreateComputeConstantBuffers(0)"));
    EXPECT_TRUE(shader->SetFloat(ComputeId("_Scale"), 1.0f));
}

TEST_F(ComputeShaderTest, ComputeBufferTargetsCountersAndData)
{
    // Pairs of buffer type and expected target flags. Type bits add up: 1 gives 32 and 16 gives
    // 16, so 17 gives 48; type 0 falls back to 16.
    const uint32_t table[][2] = {{0, 16}, {1, 32}, {16, 16}, {17, 48}, {256, 256}, {272, 272}, {2, 80}, {8, 512}};
    for (const auto& row : table)
        EXPECT_EQ(row[1], ComputeBuffer::TargetFlagsForType(row[0])) << row[0];

    m_Device->ClearCalls();
    {
        ComputeBuffer plain(4, 4, kComputeBufferStructured, 0);
        ComputeBuffer counter(4, 4, kComputeBufferCounter | kComputeBufferStructured, 0);
        // Four elements of 4 bytes make the 16 bytes asked for.
        EXPECT_TRUE(m_Device->Contains("CreateBuffer(16,4,16,0)"));
        EXPECT_NE(0u, plain.GetBufferID());
        EXPECT_NE(plain.GetBufferID(), counter.GetBufferID());
        // A buffer created without the counter type ignores the call, so the device sees nothing
        // until the second buffer makes it.
        plain.SetCounterValue(3);
        EXPECT_EQ(0u, m_Device->CountOf("SetComputeBufferCounterValue"));
        counter.SetCounterValue(3);
        EXPECT_TRUE(m_Device->Contains("SetComputeBufferCounterValue(3)"));

        const uint32_t values[2] = {11, 12};
        // A size of 0 returns before the device is reached.
        plain.SetData(m_Device.Device(), values, 0, 0);
        EXPECT_EQ(0u, m_Device->CountOf("SetComputeBufferData"));
        // Writes 8 bytes from byte 4 on, which are elements 1 and 2 of the buffer.
        plain.SetData(m_Device.Device(), values, 8, 4);
        uint32_t read[4] = {};
        m_Device->GetComputeBufferData(plain.GetGPUBuffer(), read, 16, 0);
        EXPECT_EQ(11u, read[1]);
        EXPECT_EQ(12u, read[2]);

        LogCapture log;
        // The misaligned offset 6 is logged, and the copy is still passed to the device.
        ComputeBuffer::CopyCount(&counter, &plain, 6);
        EXPECT_EQ(std::vector<std::string>{"dstOffsetBytes must be a multiple of 4"}, log.Messages());
        EXPECT_TRUE(m_Device->Contains("CopyComputeBufferCount(6)"));
        // The source has no counter to copy, so the number of recorded copies stays at 1.
        ComputeBuffer::CopyCount(&plain, &counter, 0);
        EXPECT_EQ(1u, m_Device->CountOf("CopyComputeBufferCount"));
    }
    // The inner scope has ended, so both destructors have run and each has deleted its device
    // buffer.
    EXPECT_EQ(2u, m_Device->CountOf("DeleteBuffer"));

    // Without compute support nothing reaches the device.
    GetGraphicsCaps().shaderCaps &= ~0x4000u;
    m_Device->ClearCalls();
    ComputeBuffer none(4, 4, kComputeBufferCounter, 0);
    none.SetCounterValue(1);
    EXPECT_EQ(nullptr, none.GetGPUBuffer());
    EXPECT_TRUE(m_Device->Calls().empty());
}

// A memoryless texture has no storage outside the tile memory of a render pass, so a kernel has
// nothing to read from it. Setting it succeeds, and the dispatch then treats the property as
// unset.
TEST_F(ComputeShaderTest, AMemorylessRenderTextureIsNeverBound)
{
    ComputeFixtureVariant variant = ComputeRecordingVariant();
    variant.kernels[0].textures.push_back({"_Source", "", 0, 0, -1});
    ComputeShader* shader = Load({variant});
    shader->SetBufferParam(0, ComputeId("_Result"), 4, false);
    // The whole structure is copied because creating render textures needs several caps raised on
    // the recording device, and TearDown restores only one of them.
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.maxRenderTextureSize = 2048;
    for (int format : {4, 8, int(kFormatDepthAuto), int(kFormatShadowAuto)})
        caps.formatUsage[format] = (1u << kUsageSample) | (1u << kUsageRender);
    auto makeTexture = [](bool memoryless) {
        RenderTexture* rt = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
        rt->AwakeFromLoad(4);
        rt->SetWidth(16);
        rt->SetHeight(16);
        RenderTextureDesc desc = rt->GetDesc();
        // The flag has to be in the description before Create, which makes the device texture from
        // it.
        desc.memoryless = memoryless ? uint32_t(kRTMemorylessColor) : 0u;
        rt->SetRenderTextureDesc(desc);
        EXPECT_TRUE(rt->Create());
        return rt;
    };
    RenderTexture* tileOnly = makeTexture(true);
    RenderTexture* plain = makeTexture(false);
    // Both textures exist by now, so the raised caps are no longer needed.
    GetGraphicsCaps() = savedCaps;
    GetGraphicsCaps().shaderCaps |= 0x4000;

    EXPECT_TRUE(shader->SetTextureParam(0, ComputeId("_Source"), tileOnly->GetTextureID(), kTexDim2D, 0, false, false));
    {
        LogCapture log;
        EXPECT_FALSE(shader->Dispatch(0, 1, 1, 1, nullptr));
        EXPECT_TRUE(log.Contains("Compute shader (Compute): Property (_Source) at kernel index (0) is not set"));
    }
    // The same property with an ordinary texture of the same size and format lets the dispatch
    // through, so the refusal came from the memoryless flag alone.
    EXPECT_TRUE(shader->SetTextureParam(0, ComputeId("_Source"), plain->GetTextureID(), kTexDim2D, 0, false, false));
    EXPECT_TRUE(shader->Dispatch(0, 1, 1, 1, nullptr));
    // Render textures are not in m_Shaders, so the test destroys them itself.
    Object::DestroyObject(tileOnly);
    Object::DestroyObject(plain);
}
