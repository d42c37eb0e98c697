#include "Tools/BuiltinShaders/BuiltinShaders.h"

#include "Tools/BuiltinShaders/BuiltinShaderPrograms.h"

using namespace builtin_shaders;

ShaderFixtureWriter MakeVROcclusionMeshShader(int32_t programType)
{
    ShaderFixtureWriter writer("Hidden/VR/Internal-VROcclusionMesh", programType);
    SerializedPass& pass = writer.Pass(writer.SubShader(), "");
    // Over everything, both sides, writing the near depth so that nothing is drawn behind it.
    pass.m_State.zTest.val = 8.0f;
    pass.m_State.zWrite.val = 1.0f;
    pass.m_State.culling.val = 0.0f;
    const char* const code = R"(#version 300 es
#ifdef VERTEX
uniform highp mat4 ludex_ObjectToWorld;
uniform highp mat4 ludex_MatrixVP;
in highp vec4 in_POSITION0;
void main()
{
    gl_Position = ludex_MatrixVP * (ludex_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(0.0, 0.0, 0.0, 1.0);
}
#endif
)";
    writer.Variant(pass, code, {}, {}, kMatrices, {});
    return writer;
}
