// A shader driven by the built-in time vectors on the OpenGL ES device: the frame's time values move
// its picture. Two times, each compared with a stored golden; LUDEX_UPDATE_GOLDEN=1 rewrites them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LudexTestPaths.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderUtilities.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

namespace
{
    // A ramp across the picture whose phase is the time; green and blue follow its sine and cosine.
    const char* const kTimeRampProgram = R"(#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
out highp float vs_X;
void main()
{
    gl_Position = vec4(in_POSITION0.xy, 0.0, 1.0);
    vs_X = in_POSITION0.x * 0.5 + 0.5;
}
#endif
#ifdef FRAGMENT
precision highp float;
uniform highp vec4 _Time;
uniform highp vec4 _SinTime;
uniform highp vec4 _CosTime;
in highp float vs_X;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(fract(vs_X + _Time.y), _SinTime.w * 0.5 + 0.5, _CosTime.w * 0.5 + 0.5, 1.0);
}
#endif
)";

    // The red ramp spans these 32 columns. At time 0.25 it wraps three quarters across: column 24
    // has its centre at 24.5/32 = 0.766, and fract(0.766 + 0.25) gives 0.016.
    constexpr int kWidth = 32;
    constexpr int kHeight = 8;
}

TEST_F(GfxDeviceGLESTest, ATimeDrivenShaderMovesWithTheFramesTime)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ShaderFixtureWriter writer("Lab/TimeRamp", GetGraphicsCaps().supportedShaderTypes[0]);
    SerializedPass& pass = writer.Pass(writer.SubShader(), "Ramp");
    pass.m_State.culling.val = 0.0f;
    pass.m_State.zTest.val = 8.0f;
    pass.m_State.zWrite.val = 0.0f;
    writer.Variant(pass, kTimeRampProgram);
    Shader* shader = writer.CreateShader();
    ASSERT_TRUE(shader->IsSupported());
    Material* material = Material::CreateMaterial(shader, 0);

    ColorTarget(kWidth, kHeight);
    // Three vertices of six floats each: x, y and four ones. The corners (-1,-1), (3,-1) and
    // (-1,3) make one triangle that reaches past the clip square, so every pixel is drawn without
    // a diagonal seam.
    const std::vector<float> screen = {-1, -1, 1, 1, 1, 1, 3, -1, 1, 1, 1, 1, -1, 3, 1, 1, 1, 1};
    ShaderPassContext context;
    std::vector<std::vector<uint8_t>> pictures;
    // A whole number such as 2.0 leaves the red ramp unshifted, since fract drops it, while 0.25
    // moves it by a quarter of the width.
    for (const float time : {0.25f, 2.0f})
    {
        SCOPED_TRACE(time);
        // Written before the pass is set and drawn, so that each round's picture is made with its
        // own time.
        SetShaderTimeParams(m_Device->GetBuiltinParamValues(), time, 1.0f / 60.0f, 1.0f / 60.0f);
        EXPECT_GE(material->SetPassWithShader(0, context, 0), 0);
        DrawColoredTriangles(screen);
        const std::vector<uint8_t> rows = ReadPixels(kWidth, kHeight);
        std::vector<uint8_t> picture(rows.size());
        FlipRowsIntoGLES(rows, kWidth, kHeight, picture, 0);
        // The name is chosen by a threshold, not built from the time: a further time in the list
        // would be compared with one of these same two goldens.
        const std::string name = time < 1.0f ? "/shader-time-0.25.png" : "/shader-time-2.png";
        ExpectMatchesGoldenGLES(std::string(LudexTestSourcePath("Runtime/Player/Tests/Golden")) + name, kWidth, kHeight,
            picture);
        pictures.push_back(picture);
    }
    // The golden comparison alone could not show movement if both stored pictures were alike, for
    // example after rewriting them with a time that stands still.
    EXPECT_NE(pictures[0], pictures[1]);

    Object::DestroyObject(material);
    Object::DestroyObject(shader);
}
