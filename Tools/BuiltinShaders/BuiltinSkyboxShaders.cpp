/*
 * Builds three sky shaders, each as a writer filled with material properties, one background
 * subshader and its passes, then returned by value. Every pass carries a GLSL program and a Metal
 * one that compute the same colour, so a change to one formula has to be made in the other. A
 * uniform's name has to agree between both sources and the name lists given to Variant. The
 * six-sided sky spreads flat textures over six passes, while the cube and procedural skies share a
 * vertex stage that hands on a direction and need a single pass.
 */
#include "Tools/BuiltinShaders/BuiltinShaders.h"

#include <string>

#include "Tools/BuiltinShaders/BuiltinShaderPrograms.h"

using namespace builtin_shaders;

namespace
{
    // The sky sphere's vertex stage: the direction (its three-component texture coordinate) on.
    const char* const kSkyDirectionVertex = R"(#version 300 es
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
)";
}

ShaderFixtureWriter MakeSkyboxSixSidedShader(int32_t programType)
{
    ShaderFixtureWriter writer("Skybox/6 Sided", programType);
    writer.ColorProperty("_Tint", 1.0f, 1.0f, 1.0f, 1.0f);
    // The order matters: entry i becomes pass i, so moving a name here moves its texture to
    // another face of the sky.
    const char* const faces[6] = {"_FrontTex", "_BackTex", "_LeftTex", "_RightTex", "_UpTex", "_DownTex"};
    for (const char* face : faces)
        writer.TextureProperty(face, "grey");
    SerializedSubShader& subShader = writer.SubShader(0,
        {{"Queue", "Background"}, {"RenderType", "Background"}, {"PreviewType", "Skybox"}});
    for (const char* face : faces)
    {
        // Behind everything: depth tested against the cleared far plane, never written; seen from inside.
        SerializedPass& pass = writer.Pass(subShader, "");
        pass.m_State.zWrite.val = 0.0f;
        pass.m_State.culling.val = 0.0f;
        // A pass declares and samples just the texture of its own face: the fifth declares
        // sampler2D _UpTex and outputs its texel times _Tint.
        const std::string uniforms = std::string("uniform mediump vec4 _Tint;\nuniform mediump sampler2D ") + face +
            ";\n";
        const std::string body = std::string("    SV_Target0 = texture(") + face + ", vs_TEXCOORD0) * _Tint;\n";
        // The Metal sampler's name is "sampler" joined to the texture's name, so "_UpTex" is read
        // through sampler_UpTex.
        const MetalVariantSource metal = MetalProgram(kMetalTransformed,
            {{"_Tint"}, {}, {{face, 2}},
                std::string("    output.SV_Target0 = ") + face + ".sample(sampler" + face +
                    ", input.TEXCOORD0) * half4(FGlobals._Tint);\n"});
        writer.Variant(pass, Program(kTransformedVertex, body.c_str(), uniforms.c_str()), {}, {"_Tint"}, kMatrices, {},
            &metal);
    }
    return writer;
}

ShaderFixtureWriter MakeSkyboxCubemapShader(int32_t programType)
{
    ShaderFixtureWriter writer("Skybox/Cubemap", programType);
    writer.ColorProperty("_Tint", 1.0f, 1.0f, 1.0f, 1.0f);
    // The 4 is repeated with the texture in the Metal source below and goes with the GLSL
    // samplerCube; the two have to change together.
    writer.TextureProperty("_Tex", "grey", 4);
    SerializedSubShader& subShader = writer.SubShader(0,
        {{"Queue", "Background"}, {"RenderType", "Background"}, {"PreviewType", "Skybox"}});
    SerializedPass& pass = writer.Pass(subShader, "");
    // If the sky wrote depth, anything drawn later and farther away than the sky mesh would fail
    // the depth test and vanish.
    pass.m_State.zWrite.val = 0.0f;
    pass.m_State.culling.val = 0.0f;
    // The vertex part has to come first, because GLSL ES accepts the version directive only at the
    // very start of the source. Both stages live in one string, separated by the VERTEX and
    // FRAGMENT conditions.
    const std::string code = std::string(kSkyDirectionVertex) + R"(#ifdef FRAGMENT
precision mediump float;
uniform mediump vec4 _Tint;
uniform mediump samplerCube _Tex;
in highp vec3 vs_TEXCOORD0;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    SV_Target0 = texture(_Tex, vs_TEXCOORD0) * _Tint;
}
#endif
)";
    // The direction needs no normalising here, since a cube lookup depends on where it points and
    // not on its length.
    const MetalVariantSource metal = MetalProgram(kMetalDirection,
        {{"_Tint"}, {}, {{"_Tex", 4}},
            "    output.SV_Target0 = _Tex.sample(sampler_Tex, input.TEXCOORD0) * half4(FGlobals._Tint);\n"});
    writer.Variant(pass, code, {}, {"_Tint"}, kMatrices, {}, &metal);
    return writer;
}

ShaderFixtureWriter MakeSkyboxProceduralShader(int32_t programType)
{
    ShaderFixtureWriter writer("Skybox/Procedural", programType);
    writer.ColorProperty("_SkyTint", 0.5f, 0.5f, 0.5f, 1.0f);
    writer.ColorProperty("_GroundColor", 0.369f, 0.349f, 0.341f, 1.0f);
    // The disc covers directions whose cosine to the light is at least 1 - _SunSize. The default
    // 0.04 gives 0.96, a radius of about 16 degrees, so the value is not an angle.
    writer.FloatProperty("_SunSize", 0.04f);
    writer.FloatProperty("_Exposure", 1.3f);
    SerializedSubShader& subShader = writer.SubShader(0,
        {{"Queue", "Background"}, {"RenderType", "Background"}, {"PreviewType", "Skybox"}});
    SerializedPass& pass = writer.Pass(subShader, "");
    pass.m_State.zWrite.val = 0.0f;
    pass.m_State.culling.val = 0.0f;
    // Ground below the horizon, the tint above, blended over a thin band; the sun is a disc of
    // its colour around the light's direction.
    const std::string code = std::string(kSkyDirectionVertex) + R"(#ifdef FRAGMENT
precision highp float;
uniform mediump vec4 _SkyTint;
uniform mediump vec4 _GroundColor;
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump vec4 _LightColor0;
uniform highp float _SunSize;
uniform highp float _Exposure;
in highp vec3 vs_TEXCOORD0;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    vec3 direction = normalize(vs_TEXCOORD0);
    vec3 color = mix(_GroundColor.rgb, _SkyTint.rgb, smoothstep(-0.02, 0.02, direction.y));
    float sun = step(1.0 - _SunSize, dot(direction, normalize(_WorldSpaceLightPos0.xyz)));
    color = color * _Exposure + _LightColor0.rgb * sun;
    SV_Target0 = vec4(color, 1.0);
}
#endif
)";
    // Both the horizon blend and the sun test need a unit direction. At y = 0 the smoothstep gives
    // 0.5, an even mix of ground and sky, and beyond 0.02 either way one colour stands alone. The
    // exposure scales that mix before the sun is added, so it does not brighten the sun.
    const MetalVariantSource metal = MetalProgram(kMetalDirection,
        {{"_SkyTint", "_GroundColor", "_WorldSpaceLightPos0", "_LightColor0"}, {"_SunSize", "_Exposure"}, {},
            "    float3 direction = normalize(input.TEXCOORD0);\n"
            "    float3 color = mix(FGlobals._GroundColor.rgb, FGlobals._SkyTint.rgb, smoothstep(-0.02, 0.02, "
            "direction.y));\n"
            "    float sun = step(1.0 - FGlobals._SunSize, dot(direction, "
            "normalize(FGlobals._WorldSpaceLightPos0.xyz)));\n"
            "    color = color * FGlobals._Exposure + FGlobals._LightColor0.rgb * sun;\n"
            "    output.SV_Target0 = half4(half3(color), 1.0h);\n"});
    // The light's direction and colour are listed as uniforms but are not material properties, so
    // they have to be set from outside the material.
    writer.Variant(pass, code, {}, {"_SkyTint", "_GroundColor", "_WorldSpaceLightPos0", "_LightColor0"}, kMatrices,
        {"_SunSize", "_Exposure"}, &metal);
    return writer;
}
