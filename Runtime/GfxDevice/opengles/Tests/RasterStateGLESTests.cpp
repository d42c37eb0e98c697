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

// A reference alone changes the reference and keeps the stencil test the caller set.
TEST_F(GfxDeviceGLESTest, AStencilReferenceAloneKeepsTheStencilState)
{
    GfxStencilState equal{};
    equal.stencilEnable = 1;
    equal.readMask = 255;
    equal.writeMask = 255;
    equal.stencilFuncFront = equal.stencilFuncBack = 3;
    GLES_SPY(m_Device->GetApi(), glStencilFuncSeparate);
    m_Device->SetStencilState(m_Device->CreateStencilState(equal), 2);
    GLCallLog::Get().Clear();
    m_Device->SetStencilRef(7);
    // The framebuffer has no stencil bits, so GL clamps a queried reference: the calls show it.
    EXPECT_EQ(GLCallLog::Get().Count(GLCall("glStencilFuncSeparate", GL_FRONT, GL_EQUAL, 7, 255)), 1u);
    EXPECT_EQ(GLCallLog::Get().Count(GLCall("glStencilFuncSeparate", GL_BACK, GL_EQUAL, 7, 255)), 1u);
    EXPECT_EQ(m_Device->GetApi().glIsEnabled(GL_STENCIL_TEST), GL_TRUE);
    EXPECT_EQ(m_Device->GetState().stencilRef, 7);
}
