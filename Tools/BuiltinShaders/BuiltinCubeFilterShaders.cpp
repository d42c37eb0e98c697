/*
 * Builds three shaders that read cube maps along an interpolated direction: a blend of two cubes,
 * a copy of one mip and a box blur. Each maker hands its texture names, float names and two
 * fragment bodies, GLSL and Metal, to MakeCubeFaceShader, which declares the properties, sets the
 * pass state and assembles one variant. The same name lists feed the properties, the GLSL uniforms
 * and the Metal source, so a name that a body reads has to be in its list. The two bodies of a
 * shader do the same arithmetic and have to be changed together.
 */
#include "Tools/BuiltinShaders/BuiltinShaders.h"

#include <string>
#include <vector>

#include "Tools/BuiltinShaders/BuiltinShaderPrograms.h"

using namespace builtin_shaders;

namespace
{
    // Texture coordinates are cube directions; positions go through the full-screen matrices.
    const char* const kCubeFaceVertex = R"(#version 300 es
#ifdef VERTEX
uniform highp mat4 ludex_ObjectToWorld;
uniform highp mat4 ludex_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec3 in_TEXCOORD0;
out highp vec3 vs_TEXCOORD0;
void main()
{
    gl_Position = ludex_MatrixVP * (ludex_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_TEXCOORD0 = in_TEXCOORD0;
}
#endif
#ifdef FRAGMENT
precision highp float;
in highp vec3 vs_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
)";

    // The GLSL body reads a float by its plain name. The Metal body reads it as a member of
    // FGlobals, and samples a texture through a sampler called "sampler" plus the texture's name.
    ShaderFixtureWriter MakeCubeFaceShader(const char* name, const std::vector<const char*>& textures,
        const std::vector<std::string>& floats, const char* fragment, const std::string& metalBody, int32_t programType)
    {
        ShaderFixtureWriter writer(name, programType);
        for (const char* texture : textures)
            writer.TextureProperty(texture, "grey", 4);
        for (const std::string& f : floats)
            writer.FloatProperty(f.c_str(), 0.0f);
        SerializedSubShader& subShader = writer.SubShader(0, {});
        SerializedPass& pass = writer.Pass(subShader, "");
        pass.m_State.zWrite.val = 0.0f;
        pass.m_State.zTest.val = 8.0f;
        pass.m_State.culling.val = 0.0f;
        std::string code = kCubeFaceVertex;
        for (const char* texture : textures)
            code += std::string("uniform highp samplerCube ") + texture + ";\n";
        for (const std::string& f : floats)
            code += "uniform highp float " + f + ";\n";
        // The shared text ends inside an open FRAGMENT block, after the input and output
        // declarations. The uniforms therefore have to precede the body's main, and the closing
        // #endif has to come last.
        code += fragment;
        code += "#endif\n";
        std::vector<MetalStageSource::Texture> cubes;
        for (const char* texture : textures)
            cubes.push_back({texture, 4});
        const MetalVariantSource metal = MetalProgram(kMetalDirection, {{}, floats, cubes, metalBody});
        writer.Variant(pass, code, {}, {}, kMatrices, floats, &metal);
        return writer;
    }
}

// A _value of 0 gives _TexA and 1 gives _TexB; 0.25 gives three quarters of the first and one
// quarter of the second. One _Level serves both cubes.
ShaderFixtureWriter MakeCubeBlendShader(int32_t programType)
{
    return MakeCubeFaceShader("Hidden/CubeBlend", {"_TexA", "_TexB"}, {"_Level", "_value"}, R"(void main()
{
    SV_Target0 = mix(textureLod(_TexA, vs_TEXCOORD0, _Level), textureLod(_TexB, vs_TEXCOORD0, _Level), _value);
}
)",
        "    const float3 d = input.TEXCOORD0;\n"
        "    output.SV_Target0 = half4(mix(float4(_TexA.sample(sampler_TexA, d, level(FGlobals._Level))),\n"
        "        float4(_TexB.sample(sampler_TexB, d, level(FGlobals._Level))), FGlobals._value));\n",
        programType);
}

// The explicit level bypasses the derivative-based mip choice, so the mip read is _Level whatever
// the size of the target.
ShaderFixtureWriter MakeCubeCopyShader(int32_t programType)
{
    return MakeCubeFaceShader("Hidden/CubeCopy", {"_MainTex"}, {"_Level"}, R"(void main()
{
    SV_Target0 = textureLod(_MainTex, vs_TEXCOORD0, _Level);
}
)",
        "    output.SV_Target0 = _MainTex.sample(sampler_MainTex, input.TEXCOORD0, level(FGlobals._Level));\n",
        programType);
}

// Dividing by the largest component puts the direction on the unit cube face, where u and v are
// the two other axes: (0.5, -2, 1) becomes (0.25, -1, 0.5) with steps along x and z. A _Radius of
// 2 gives offsets -1.5, -0.5, 0.5 and 1.5 on each axis, so 16 samples, which is also 4 * 2 * 2. A
// fraction in _Radius is cut off, and at 0 the loops do not run, so the single read replaces a
// division by zero.
ShaderFixtureWriter MakeCubeBlurShader(int32_t programType)
{
    // The mean of the (2 radius)^2 source texels around the direction: offsets of half a texel and
    // more along the face's two axes, one source texel (_Texel) apart.
    return MakeCubeFaceShader("Hidden/CubeBlur", {"_MainTex"}, {"_Texel", "_Scale", "_Radius", "_Level"},
        R"(void main()
{
    vec3 a = abs(vs_TEXCOORD0);
    vec3 u = vec3(1.0, 0.0, 0.0);
    vec3 v = vec3(0.0, 1.0, 0.0);
    if (a.x >= a.y && a.x >= a.z)
        u = vec3(0.0, 0.0, 1.0);
    else if (a.y >= a.z)
        v = vec3(0.0, 0.0, 1.0);
    vec3 p = vs_TEXCOORD0 / max(a.x, max(a.y, a.z));
    int r = int(_Radius);
    vec4 sum = vec4(0.0);
    for (int i = -r; i < r; ++i)
        for (int j = -r; j < r; ++j)
            sum += textureLod(_MainTex, p + (u * (float(i) + 0.5) + v * (float(j) + 0.5)) * (_Texel * _Scale), _Level);
    float n = float(4 * r * r);
    SV_Target0 = n > 0.0 ? sum / n : textureLod(_MainTex, p, _Level);
}
)",
        R"(    const float3 a = abs(input.TEXCOORD0);
    float3 u = float3(1.0, 0.0, 0.0);
    float3 v = float3(0.0, 1.0, 0.0);
    if (a.x >= a.y && a.x >= a.z)
        u = float3(0.0, 0.0, 1.0);
    else if (a.y >= a.z)
        v = float3(0.0, 0.0, 1.0);
    const float3 p = input.TEXCOORD0 / max(a.x, max(a.y, a.z));
    const int r = int(FGlobals._Radius);
    float4 sum = float4(0.0);
    for (int i = -r; i < r; ++i)
        for (int j = -r; j < r; ++j)
            sum += float4(_MainTex.sample(sampler_MainTex,
                p + (u * (float(i) + 0.5) + v * (float(j) + 0.5)) * (FGlobals._Texel * FGlobals._Scale),
                level(FGlobals._Level)));
    const float n = float(4 * r * r);
    output.SV_Target0 = half4(n > 0.0 ? sum / n : float4(_MainTex.sample(sampler_MainTex, p, level(FGlobals._Level))));
)",
        programType);
}
