// What the mesh scenes on the OpenGL ES device share: an unlit shader drawing vertex colour times
// the material's "_Color", both sides, with depth; with `caster`, also as a shadow caster (so that
// the camera's depth texture holds it).
#pragma once

#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

inline Shader* LoadUnlitMeshShaderGLES(bool caster = false)
{
    static const char* const kMeshSceneProgram = R"(#version 300 es
#ifdef VERTEX
uniform highp mat4 ludex_ObjectToWorld;
uniform highp mat4 ludex_MatrixVP;
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
out mediump vec4 vs_COLOR0;
void main()
{
    vs_COLOR0 = in_COLOR0;
    gl_Position = ludex_MatrixVP * (ludex_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
precision highp float;
uniform mediump vec4 _Color;
in mediump vec4 vs_COLOR0;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    SV_Target0 = vs_COLOR0 * _Color;
}
#endif
)";
    ShaderFixtureWriter writer("Test/Mesh Unlit", kBuiltinShaderProgramType);
    writer.ColorProperty("_Color", 1, 1, 1, 1);
    SerializedSubShader& subShader = writer.SubShader(0, {{"RenderType", "Opaque"}, {"Queue", "Geometry"}});
    SerializedPass& pass = writer.Pass(subShader, "");
    pass.m_State.culling = SerializedShaderFloatValue{0.0f};
    writer.Variant(pass, kMeshSceneProgram, {}, {"_Color"}, {"ludex_ObjectToWorld", "ludex_MatrixVP"});
    if (caster)
    {
        SerializedPass& shadowCaster = writer.Pass(subShader, "SHADOWCASTER", "ShadowCaster");
        shadowCaster.m_State.culling = SerializedShaderFloatValue{0.0f};
        writer.Variant(shadowCaster, kMeshSceneProgram, {}, {"_Color"}, {"ludex_ObjectToWorld", "ludex_MatrixVP"});
    }
    return LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
}
