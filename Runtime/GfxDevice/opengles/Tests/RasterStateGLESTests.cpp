#include <gtest/gtest.h>

#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"

// A forced cull mode applies to the state the caller set: the global bias is added once, the shadow
// keeps unchanged GL state unsent, and dropping the forced mode gives the caller's cull mode back.
TEST_F(GfxDeviceGLESTest, ForcingTheCullModeStartsFromTheCallersRasterState)
{
    GLES_SPY(m_Device->GetApi(), glPolygonOffset);
    m_Device->SetGlobalDepthBias(1.0f, 0.0f);
    GfxRasterState biased = MakeDefaultRasterDescriptionGLES();
    biased.depthBias = 2;
    m_Device->SetRasterState(m_Device->CreateRasterState(biased));
    ASSERT_EQ(m_Device->GetState().currentRasterState->sourceState.depthBias, 3);

    GLCallLog::Get().Clear();
    m_Device->SetForceCullMode(kCullFront);
    const GfxRasterState& forced = m_Device->GetState().currentRasterState->sourceState;
    EXPECT_EQ(forced.cullMode, kCullFront);
    EXPECT_EQ(forced.depthBias, 3);
    EXPECT_EQ(GLCallLog::Get().Count("glPolygonOffset"), 0u);

    m_Device->SetForceCullMode(-1);
    const GfxRasterState& dropped = m_Device->GetState().currentRasterState->sourceState;
    EXPECT_EQ(dropped.cullMode, kCullBack);
    EXPECT_EQ(dropped.depthBias, 3);
    EXPECT_EQ(GLCallLog::Get().Count("glPolygonOffset"), 0u);
    m_Device->SetGlobalDepthBias(0.0f, 0.0f);
}
