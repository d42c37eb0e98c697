/*
 * Builds two overlay shaders for looking at lightmap data: one shows a texture through the
 * lightmap coordinates, the other draws the mesh flattened into its lightmap layout. Both choose
 * between the static and the dynamic scale-offset by testing _StaticUV1 against 0.5, so the
 * default of 0 means dynamic. The scale is in xy and the offset in zw: (0.5, 0.5, 0.25, 0) takes
 * the coordinate (1, 1) to (0.75, 0.5).
 */
#include "Tools/BuiltinShaders/BuiltinShaders.h"

#include <string>
#include <vector>

#include "Tools/BuiltinShaders/BuiltinShaderPrograms.h"

using namespace builtin_shaders;

ShaderFixtureWriter MakeGIDebugTextureUVShader(int32_t programType)
{
    ShaderFixtureWriter writer("Hidden/GIDebug/TextureUV", programType);
    writer.TextureProperty("_MainTex", "white");
    writer.FloatProperty("_StaticUV1", 0.0f);
    writer.FloatProperty("_ConvertToLinearSpace", 0.0f);
    writer.FloatProperty("_Exposure", 0.0f);
    SerializedPass& pass = writer.Pass(writer.SubShader(), "");
    Overlay(pass);
    // The UVs through the static or dynamic scale-offset; decode x below 0 shows the texel as
    // stored, else as RGBM (x times alpha to the power y); then linearised and exposed.
    const std::vector<std::string> vectors = {"_Decode_HDR", "ludex_LightmapST", "ludex_DynamicLightmapST"};
    // Both lists go to the Metal source and to the variant, and the names are declared again in
    // the GLSL uniform text; the three have to agree.
    const std::vector<std::string> floats = {"_StaticUV1", "_ConvertToLinearSpace", "_Exposure"};
    // With _Decode_HDR at (5, 1), a stored 0.4 with alpha 0.5 becomes 5 * 0.5 * 0.4 = 1. Exposure
    // comes last because it scales linear light: 1 doubles the result, 0 leaves it. Before the
    // power of 2.2 it would scale by far more.
    const MetalVariantSource metal = MetalProgram(kMetalTransformed,
        {vectors, floats, kMainTexture,
            "    float4 st = FGlobals._StaticUV1 > 0.5 ? FGlobals.ludex_LightmapST : "
            "FGlobals.ludex_DynamicLightmapST;\n"
            "    float4 c = float4(_MainTex.sample(sampler_MainTex, input.TEXCOORD0 * st.xy + st.zw));\n"
            "    float3 rgb = FGlobals._Decode_HDR.x < 0.0 ? c.rgb : FGlobals._Decode_HDR.x * "
            "pow(c.a, FGlobals._Decode_HDR.y) * c.rgb;\n"
            "    if (FGlobals._ConvertToLinearSpace > 0.5)\n        rgb = pow(rgb, float3(2.2));\n"
            "    output.SV_Target0 = half4(half3(rgb * exp2(FGlobals._Exposure)), 1.0h);\n"});
    writer.Variant(pass,
        Program(kTransformedVertex,
            "    highp vec4 st = _StaticUV1 > 0.5 ? ludex_LightmapST : ludex_DynamicLightmapST;\n"
            "    vec4 c = texture(_MainTex, vs_TEXCOORD0 * st.xy + st.zw);\n"
            "    vec3 rgb = _Decode_HDR.x < 0.0 ? c.rgb : _Decode_HDR.x * pow(c.a, _Decode_HDR.y) * c.rgb;\n"
            "    if (_ConvertToLinearSpace > 0.5)\n        rgb = pow(rgb, vec3(2.2));\n"
            "    SV_Target0 = vec4(rgb * exp2(_Exposure), 1.0);\n",
            "uniform highp vec4 _Decode_HDR;\nuniform highp vec4 ludex_LightmapST;\n"
            "uniform highp vec4 ludex_DynamicLightmapST;\nuniform highp float _StaticUV1;\n"
            "uniform highp float _ConvertToLinearSpace;\nuniform highp float _Exposure;\n"
            "uniform mediump sampler2D _MainTex;\n"),
        {}, vectors, kMatrices, floats, &metal);
    return writer;
}

// The mesh position is not read at all: the scaled coordinate becomes x and y with z at 0, so the
// object matrix places the flat layout on screen.
ShaderFixtureWriter MakeGIDebugUV1sAsPositionsShader(int32_t programType)
{
    ShaderFixtureWriter writer("Hidden/GIDebug/UV1sAsPositions", programType);
    writer.ColorProperty("_Color", 1.0f, 1.0f, 1.0f, 1.0f);
    writer.FloatProperty("_StaticUV1", 0.0f);
    SerializedPass& pass = writer.Pass(writer.SubShader(), "");
    Overlay(pass);
    // The fragment stage outputs _Color unchanged, so its alpha sets how strongly the layout
    // covers what lies beneath.
    AlphaBlended(pass);
    // The lightmap UVs (texture coordinate 1) through the scale-offset become the position.
    const char* const code = R"(#version 300 es
#ifdef VERTEX
uniform highp mat4 ludex_ObjectToWorld;
uniform highp mat4 ludex_MatrixVP;
uniform highp vec4 ludex_LightmapST;
uniform highp vec4 ludex_DynamicLightmapST;
uniform highp float _StaticUV1;
in highp vec2 in_TEXCOORD1;
void main()
{
    highp vec4 st = _StaticUV1 > 0.5 ? ludex_LightmapST : ludex_DynamicLightmapST;
    highp vec2 uv = in_TEXCOORD1 * st.xy + st.zw;
    gl_Position = ludex_MatrixVP * (ludex_ObjectToWorld * vec4(uv, 0.0, 1.0));
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform mediump vec4 _Color;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    SV_Target0 = _Color;
}
#endif
)";
    writer.Variant(pass, code, {}, {"_Color", "ludex_LightmapST", "ludex_DynamicLightmapST"}, kMatrices,
        {"_StaticUV1"});
    return writer;
}
