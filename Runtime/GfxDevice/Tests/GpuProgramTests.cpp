#include <gtest/gtest.h>

#include <memory>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    class ProgramRendererDevice : public RecordingGfxDevice
    {
    public:
        explicit ProgramRendererDevice(GfxDeviceRenderer renderer) { m_RendererType = renderer; }
    };

    class GpuProgramFactoryTest : public ::testing::Test
    {
    protected:
        void Install(GfxDeviceRenderer renderer)
        {
            m_Device.reset(new ProgramRendererDevice(renderer));
            SetGfxDevice(m_Device.get());
            SetRealGfxDevice(m_Device.get());
        }
        void TearDown() override
        {
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
            SetMetalGpuProgramCreateFunction(nullptr);
            SetGlslGpuProgramCreateFunction(nullptr);
        }
        std::unique_ptr<ProgramRendererDevice> m_Device;
    };

    int s_Created = 0;
    GpuProgram* CreateFailingProgram(const dynamic_array<uint8_t>&, GpuProgramCreateRecord&)
    {
        ++s_Created;
        return nullptr;
    }
}

TEST_F(GpuProgramFactoryTest, EmptyMetalVertexProgramIsADummyWithTheRecordsInputs)
{
    Install(kGfxRendererMetal);
    GpuProgramCreateRecord record;
    EXPECT_EQ(record.vertexInputChannelMask, -1);
    EXPECT_EQ(record.parameters, nullptr);
    record.vertexInputChannelMask = 0x19;
    for (int i = 0; i < kShaderChannelCount; ++i)
        record.attributeIndices[i] = i == 3 ? -1 : i * 2;
    dynamic_array<uint8_t> empty(kMemTempAlloc);
    GpuProgram* program = m_Device->CreateGpuProgram(23, empty, record);
    ASSERT_NE(program, nullptr);
    EXPECT_NE(dynamic_cast<GpuProgramDummyMetal*>(program), nullptr);
    EXPECT_TRUE(program->IsSupported());
    EXPECT_EQ(program->GetKind(), kGpuProgramKindNone);
    EXPECT_EQ(program->GetVertexInputChannelMask(), 0x19);
    for (int i = 0; i < kShaderChannelCount; ++i)
        EXPECT_EQ(program->GetAttributeIndex(i), record.attributeIndices[i]);
    m_Device->DestroyGpuProgram(program);
}

TEST_F(GpuProgramFactoryTest, TypesTheDeviceCannotUseGiveNull)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.push_back(1);
    struct Case
    {
        GfxDeviceRenderer renderer;
        int type;
        size_t warnings;
    };
    const Case cases[] = {
        {kGfxRendererOpenGLES3x, 24, 0},
        {kGfxRendererMetal, 5, 0},
        {kGfxRendererMetal, 16, 0},
        {kGfxRendererMetal, 25, 0},
        {kGfxRendererMetal, 0, 1},
        {kGfxRendererMetal, 13, 1},
        {kGfxRendererMetal, 99, 1},
        // A Metal program whose device program fails to build.
        {kGfxRendererMetal, 24, 0},
    };
    SetMetalGpuProgramCreateFunction(CreateFailingProgram);
    for (const Case& c : cases)
    {
        Install(c.renderer);
        LogCapture log;
        GpuProgramCreateRecord record;
        EXPECT_EQ(CreateGpuProgram(c.type, data, record), nullptr) << c.type;
        EXPECT_EQ(log.Count(), c.warnings) << c.type;
        if (c.warnings)
        {
            EXPECT_EQ(log.Messages()[0],
                "GpuProgram creation error: shader program type is unrecognised. You might have a precompiled "
                "shader asset from an old Ludex version.");
        }
    }
    EXPECT_EQ(s_Created, 1);
}

TEST_F(GpuProgramFactoryTest, BindingBlocksReachTheDevice)
{
    Install(kGfxRendererNull);
    const uint32_t empty[1] = {0};
    const uint8_t* start = reinterpret_cast<const uint8_t*>(empty);
    EXPECT_EQ(ApplyTextureBindingBlock(start, *m_Device, kShaderVertex), start + 4);
    EXPECT_EQ(m_Device->CountOf("SetTextures"), 0u);

    const uint32_t two[9] = {2, 0, 0, 0, 10, 1, 1, 1, 11};  // {unit, sampler, flags, texture} each
    start = reinterpret_cast<const uint8_t*>(two);
    EXPECT_EQ(ApplyTextureBindingBlock(start, *m_Device, kShaderFragment), start + 36);
    EXPECT_TRUE(m_Device->Contains("SetTextures(2,2)"));

    const uint32_t samplers[3] = {1, 5, 6};
    start = reinterpret_cast<const uint8_t*>(samplers);
    EXPECT_EQ(ApplySamplerBindingBlock(start, *m_Device, kShaderFragment), start + 12);
}

TEST(GpuProgramCreateRecord, OwnsTheParametersItCreates)
{
    GpuProgramCreateRecord record;
    GpuProgramParameters* params = record.CreateParameters();
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(record.parameters, params);
    params->AddValueParam("_Owned", 0, 0, kGpuValueFloat, 4, -1, -1, nullptr);
    // The record frees it on destruction; leak checks catch a miss.
}
