// Single-pass stereo on the OpenGL ES device, one draw at a time into an 8x4 target whose halves are
// the eyes: the eye scissors cut a clear, a double-wide clear and draw land in each active eye's viewport, and
// instanced stereo draws every instance once per eye.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/LightUtil.h"
#include "Runtime/GfxDevice/GraphicsFeatures.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"

namespace
{
    constexpr int kWidth = 8, kHeight = 4;

    // The bottom row left to right: "R" for red, "." for anything else.
    std::string RedColumns(const std::vector<uint8_t>& pixels)
    {
        std::string row;
        for (int x = 0; x < kWidth; ++x)
            row += pixels[size_t(x) * 4] > 128 ? 'R' : '.';
        return row;
    }

    // Instance i moves the left half over by i halves.
    const char* const kInstanceOffsetProgram = R"(#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
out mediump vec4 vs_COLOR0;
void main()
{
    gl_Position = vec4(in_POSITION0.x + float(gl_InstanceID), in_POSITION0.y, 0.0, 1.0);
    vs_COLOR0 = in_COLOR0;
}
#endif
#ifdef FRAGMENT
precision mediump float;
in mediump vec4 vs_COLOR0;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    SV_Target0 = vs_COLOR0;
}
#endif
)";

    // Red over the whole viewport, or over its left half in clip space.
    std::vector<float> RedQuad(float right)
    {
        return {-1, -1, 1, 0, 0, 1, right, -1, 1, 0, 0, 1, right, 1, 1, 0, 0, 1, -1, -1, 1, 0, 0, 1, right, 1, 1, 0, 0,
            1, -1, 1, 1, 0, 0, 1};
    }
}

class GfxDeviceStereoGLESTest : public GfxDeviceGLESTest
{
protected:
    void ClearBlack() { m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0); }
};

// The eye scissors cut the clear, which needs the scissor test on (SetStereoScissorRects turns it on).
TEST_F(GfxDeviceStereoGLESTest, TheEyeScissorsCutAClear)
{
    ColorTarget(kWidth, kHeight);
    ClearBlack();
    const RectInt eyes[2] = {RectInt(0, 0, 3, kHeight), RectInt(4, 0, 4, kHeight)};
    m_Device->SetStereoScissorRects(eyes);
    EXPECT_TRUE(m_Device->IsScissorEnabled());
    m_Device->Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    m_Device->DisableScissor();
    EXPECT_EQ("RRR.....", RedColumns(ReadPixels(kWidth, kHeight))) << "outside single pass the left eye's rectangle";
}

// Double-wide, a clear is made once per active eye, each within that eye's scissor rectangle; without
// the scissor one clear covers the target.
TEST_F(GfxDeviceStereoGLESTest, ADoubleWideClearCutsEachActiveEyeToItsOwnScissor)
{
    ColorTarget(kWidth, kHeight);
    struct Case
    {
        int eyes;
        bool scissor;
        const char* expected;
    };
    for (const Case& c :
        {Case{3, true, "RRR.RRR."}, Case{1, true, "RRR....."}, Case{2, true, "....RRR."}, Case{3, false, "RRRRRRRR"}})
    {
        SCOPED_TRACE(c.eyes);
        SCOPED_TRACE(c.scissor);
        m_Device->SetViewport(RectInt(0, 0, kWidth, kHeight));
        ClearBlack();
        m_Device->SetSinglePassStereo(1);
        m_Device->SetStereoViewport(kStereoscopicEyeLeft, RectInt(0, 0, kWidth / 2, kHeight));
        m_Device->SetStereoViewport(kStereoscopicEyeRight, RectInt(kWidth / 2, 0, kWidth / 2, kHeight));
        m_Device->SetStereoActiveEye(c.eyes);
        const RectInt eyes[2] = {RectInt(0, 0, 3, kHeight), RectInt(4, 0, 3, kHeight)};
        if (c.scissor)
            m_Device->SetStereoScissorRects(eyes);
        m_Device->Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
        m_Device->DisableScissor();
        m_Device->SetStereoActiveEye(3);
        m_Device->SetSinglePassStereo(0);
        EXPECT_EQ(c.expected, RedColumns(ReadPixels(kWidth, kHeight)));
    }
}

// Double-wide: each draw is made once per active eye in that eye's viewport; the device's own viewport
// comes back when single pass ends.
TEST_F(GfxDeviceStereoGLESTest, ADoubleWideDrawLandsInEachActiveEyesViewport)
{
    ColorTarget(kWidth, kHeight);
    ValuesBlockGLES values;
    struct Case
    {
        int eyes;
        const char* expected;
        uint32_t draws;
    };
    for (const Case& c : {Case{3, "RRRRRRRR", 2}, Case{1, "RRRR....", 1}, Case{2, "....RRRR", 1}})
    {
        SCOPED_TRACE(c.eyes);
        m_Device->SetViewport(RectInt(0, 0, kWidth, kHeight));
        ClearBlack();
        m_Device->SetSinglePassStereo(1);
        m_Device->SetStereoViewport(kStereoscopicEyeLeft, RectInt(0, 0, kWidth / 2, kHeight));
        m_Device->SetStereoViewport(kStereoscopicEyeRight, RectInt(kWidth / 2, 0, kWidth / 2, kHeight));
        m_Device->SetStereoActiveEye(c.eyes);
        UseProgram(m_ColorProgram, values.Vector(0, 1, 1, 1, 1).Finish());
        const uint32_t before = m_Device->GetFrameStats().drawCalls;
        // A quad over the whole viewport: each eye's draw fills that eye's viewport.
        DrawColoredTriangles(RedQuad(1.0f));
        m_Device->SetStereoActiveEye(3);
        m_Device->SetSinglePassStereo(0);
        EXPECT_EQ(c.draws, m_Device->GetFrameStats().drawCalls - before);
        EXPECT_EQ(c.expected, RedColumns(ReadPixels(kWidth, kHeight)));
    }
    ClearBlack();
    DrawColoredTriangles(RedQuad(0.0f));
    EXPECT_EQ("RRRR....", RedColumns(ReadPixels(kWidth, kHeight))) << "the device's viewport is back";
}

// Double-wide across a change of render target: the new target starts with its whole viewport, and
// the left eye's viewport is set again for the next draw.
TEST_F(GfxDeviceStereoGLESTest, ANewRenderTargetKeepsTheEyeViewports)
{
    ColorTarget(kWidth, kHeight);
    ValuesBlockGLES values;
    m_Device->SetSinglePassStereo(1);
    m_Device->SetStereoViewport(kStereoscopicEyeLeft, RectInt(0, 0, kWidth / 2, kHeight));
    m_Device->SetStereoViewport(kStereoscopicEyeRight, RectInt(kWidth / 2, 0, kWidth / 2, kHeight));
    m_Device->SetStereoActiveEye(1);
    RenderSurfaceHandle second = m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), kWidth, kHeight, 1, 1,
        -1, 2, 8, 0);
    m_Surfaces.push_back(second);
    m_Device->SetRenderTargets(MakeRenderPassSetup(second.object, nullptr));
    ClearBlack();
    UseProgram(m_ColorProgram, values.Vector(0, 1, 1, 1, 1).Finish());
    DrawColoredTriangles(RedQuad(1.0f));
    m_Device->SetStereoActiveEye(3);
    m_Device->SetSinglePassStereo(0);
    EXPECT_EQ("RRRR....", RedColumns(ReadPixels(kWidth, kHeight)));
}

// Double-wide, a light's scissor is per eye: each eye draws within the light's rectangle in its own viewport.
TEST_F(GfxDeviceStereoGLESTest, ALightsScissorCutsEachEyeToItsOwnRectangle)
{
    ColorTarget(kWidth, kHeight);
    ValuesBlockGLES values;
    m_Device->SetViewport(RectInt(0, 0, kWidth, kHeight));
    ClearBlack();
    m_Device->SetSinglePassStereo(1);
    m_Device->SetStereoViewport(kStereoscopicEyeLeft, RectInt(0, 0, kWidth / 2, kHeight));
    m_Device->SetStereoViewport(kStereoscopicEyeRight, RectInt(kWidth / 2, 0, kWidth / 2, kHeight));
    ActiveLight light;
    light.type = kLightPoint;
    light.screenRects[0] = LightScreenRect{0.0f, 0.0f, 0.5f, 1.0f};
    light.screenRects[1] = LightScreenRect{0.75f, 0.0f, 0.25f, 1.0f};
    LightUtil::SetLightScissor(*m_Device, light, false, RectInt());
    UseProgram(m_ColorProgram, values.Vector(0, 1, 1, 1, 1).Finish());
    DrawColoredTriangles(RedQuad(1.0f));
    m_Device->SetSinglePassStereo(0);
    m_Device->DisableScissor();
    EXPECT_EQ("RR.....R", RedColumns(ReadPixels(kWidth, kHeight)));
}

// Instanced stereo takes the eye from the instance: a draw of no instances draws two, one per eye.
TEST_F(GfxDeviceStereoGLESTest, InstancedStereoDrawsEveryInstanceOncePerEye)
{
    const uint32_t savedFeatures = GetGraphicsFeatureFlags();
    SetGraphicsFeatureFlags(savedFeatures | kGraphicsFeatureInstancing);
    ColorTarget(kWidth, kHeight);
    GlslGpuProgramGLES* program = CreateProgram(kInstanceOffsetProgram);
    for (int mode : {0, 2})
    {
        SCOPED_TRACE(mode);
        ClearBlack();
        m_Device->SetSinglePassStereo(mode);
        UseProgram(program);
        DrawColoredTriangles(RedQuad(0.0f));
        m_Device->SetSinglePassStereo(0);
        EXPECT_EQ(mode == 2 ? "RRRRRRRR" : "RRRR....", RedColumns(ReadPixels(kWidth, kHeight)));
    }
    SetGraphicsFeatureFlags(savedFeatures);
}
