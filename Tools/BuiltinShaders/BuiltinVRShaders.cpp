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
    writer.Variant(pass, Program(kTransformedVertex, "    SV_Target0 = vec4(0.0, 0.0, 0.0, 1.0);\n"), {}, {},
        kMatrices);
    return writer;
}
