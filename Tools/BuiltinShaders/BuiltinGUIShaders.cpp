/*
 * Builds the GUI shaders: clipped textures, clipped text, an unblended copy and a rounded
 * rectangle or frame. GUIPass assembles each from a shared vertex stage, a prologue that computes
 * the tint and clip factor, and the shader's own fragment body, in GLSL and in Metal. The bodies
 * rely on the names the prologue declares. Positions are compared in GUI units after the world and
 * view matrices, so clipping and outlines follow a view translation.
 */
#include <string>

#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Tools/BuiltinShaders/BuiltinShaderPrograms.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

using namespace builtin_shaders;

namespace
{
    // The GUI position (view and world applied: glyph runs are drawn through a view translation) for the
    // rounded rectangle, and the clip-texture coordinate of it.
    const char* const kGUIVertex = R"(
#ifdef VERTEX
uniform highp mat4 ludex_ObjectToWorld;
uniform highp mat4 ludex_MatrixV;
uniform highp mat4 ludex_MatrixVP;
uniform highp mat4 ludex_GUIClipTextureMatrix;
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
out mediump vec4 vs_COLOR0;
out highp vec2 vs_TEXCOORD0;
out highp vec2 vs_TEXCOORD1;
out highp vec2 vs_TEXCOORD2;
void main()
{
    highp vec4 world = ludex_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    highp vec4 gui = ludex_MatrixV * world;
    gl_Position = ludex_MatrixVP * world;
    vs_COLOR0 = in_COLOR0;
    vs_TEXCOORD0 = in_TEXCOORD0;
    vs_TEXCOORD1 = gui.xy;
    vs_TEXCOORD2 = (ludex_GUIClipTextureMatrix * gui).xy;
}
#endif
)";

    // The clip texture's alpha is 0 outside the clip rectangle; "_ManualTex2SRGB" turns the gamma vertex
    // colour linear in a linear colour space.
    const char* const kGUIFragmentInputs =
        "uniform mediump sampler2D _MainTex;\n"
        "uniform mediump sampler2D _GUIClipTexture;\n"
        "uniform mediump float _ManualTex2SRGB;\n"
        "in highp vec2 vs_TEXCOORD1;\n"
        "in highp vec2 vs_TEXCOORD2;\n";
    // Declares tint and clip for the body that follows. The polynomial approximates the sRGB curve
    // without a pow: 0 stays 0, 0.5 becomes about 0.215 and 1 stays 1 to within rounding. Alpha is
    // not converted.
    const char* const kGUIVertexColor =
        "    mediump vec4 tint = vs_COLOR0;\n"
        "    if (_ManualTex2SRGB > 0.5)\n"
        "        tint.rgb = tint.rgb * (tint.rgb * (tint.rgb * 0.305306011 + 0.682171111) + 0.012522878);\n"
        "    mediump float clip = texture(_GUIClipTexture, vs_TEXCOORD2).a;\n";

    // One entry for each matrix uniform of kGUIVertex. The vector is built during static
    // initialisation, so the makers must not be called from a static initialiser in another source
    // file, which might run first.
    const std::vector<std::string> kGUIMatrices = {"ludex_ObjectToWorld", "ludex_MatrixV", "ludex_MatrixVP",
        "ludex_GUIClipTextureMatrix"};

    // The Metal prologue also samples the main texture into texel, which the Metal bodies use; the
    // GLSL bodies sample it themselves.
    const char* const kMetalGUIVertexColor =
        "    half4 tint = input.COLOR0;\n"
        "    if (FGlobals._ManualTex2SRGB > 0.5)\n"
        "        tint.xyz = tint.xyz * (tint.xyz * (tint.xyz * half(0.305306011) + half(0.682171111)) + "
        "half(0.012522878));\n"
        "    half clip = _GUIClipTexture.sample(sampler_GUIClipTexture, input.TEXCOORD2).w;\n"
        "    half4 texel = _MainTex.sample(sampler_MainTex, input.TEXCOORD0);\n";

    // Both bodies have to write SV_Target0 and apply clip themselves, as nothing is added after
    // them. The names in vectors and floatArrays go to both the Metal source and the variant.
    void GUIPass(ShaderFixtureWriter& writer, bool blended, const std::string& body, const std::string& metalBody,
        const std::vector<std::string>& vectors, const char* extraUniforms = "",
        const std::vector<std::string>& floatArrays = {})
    {
        std::vector<std::string> floats = {"_ManualTex2SRGB"};
        // Array names carry their size, as in "_Rect[4]", and are listed along with the plain
        // floats.
        floats.insert(floats.end(), floatArrays.begin(), floatArrays.end());
        writer.TextureProperty("_MainTex", "white");
        writer.FloatProperty("_ManualTex2SRGB", 0.0f);
        SerializedPass& pass = writer.Pass(writer.SubShader(0, kTransparentTags), "");
        Overlay(pass);
        // Without blending, an output alpha of 0 would still overwrite the target, so an unblended
        // body has to discard what it wants to leave alone.
        if (blended)
            AlphaBlended(pass);
        // The extra text lands before main at file scope, so it may hold functions as well as
        // uniforms; the rounded rectangle passes RoundedBox this way.
        const std::string uniforms = std::string(kGUIFragmentInputs) + extraUniforms;
        const MetalVariantSource metal = MetalProgram(kMetalGUI,
            {vectors, floats, {{"_MainTex", 2}, {"_GUIClipTexture", 2}}, kMetalGUIVertexColor + metalBody});
        writer.Variant(pass, Program(kGUIVertex, (kGUIVertexColor + body).c_str(), uniforms.c_str()), {}, vectors,
            kGUIMatrices, floats, &metal);
    }

    // The Metal form of RoundedBox: the signed distance of `p` to `box` rounded by `radii`, into `out`.
    std::string MetalRoundedBox(const char* out, const char* p, const std::string& box, const std::string& radii)
    {
        // The result is declared outside the braces and the helpers inside, so the block can be
        // emitted twice in one function. For a box (0, 0, 100, 50) with radii of 10, the corner
        // point (0, 0) gives sqrt(200) - 10, about 4.1, so it lies outside the rounding; the
        // centre gives -25.
        return "    float " + std::string(out) + ";\n    {\n        float4 bx = " + box +
            ";\n        float4 rr = " + radii + ";\n        float2 hs = bx.zw * 0.5;\n        float2 q = " + p +
            " - (bx.xy + hs);\n        float r = q.x < 0.0 ? (q.y < 0.0 ? rr.x : rr.w) : (q.y < 0.0 ? rr.y : rr.z);\n"
            "        float2 d = abs(q) - hs + float2(r);\n        " +
            out + " = length(max(d, float2(0.0))) + min(max(d.x, d.y), 0.0) - r;\n    }\n";
    }

    // Signed distance of p to a rectangle (x, y, width, height) whose corners are rounded by the radii
    // (top left, top right, bottom right, bottom left; y grows downwards); negative inside.
    const char* const kRoundedBox = R"(
highp float RoundedBox(highp vec2 p, highp vec4 box, highp vec4 radii)
{
    highp vec2 half_size = box.zw * 0.5;
    highp vec2 q = p - (box.xy + half_size);
    highp float r = q.x < 0.0 ? (q.y < 0.0 ? radii.x : radii.w) : (q.y < 0.0 ? radii.y : radii.z);
    highp vec2 d = abs(q) - half_size + vec2(r);
    return length(max(d, vec2(0.0))) + min(max(d.x, d.y), 0.0) - r;
}
)";
}

// Clipping scales alpha only, which is enough because the pass is blended: where clip is 0 the
// target shows through.
ShaderFixtureWriter MakeGUITextureClipShader(int32_t programType)
{
    ShaderFixtureWriter writer("Hidden/Internal-GUITextureClip", programType);
    GUIPass(writer, true, "    SV_Target0 = texture(_MainTex, vs_TEXCOORD0) * tint;\n    SV_Target0.a *= clip;\n",
        "    output.SV_Target0 = texel * tint;\n    output.SV_Target0.w *= clip;\n", {});
    return writer;
}

// Only the alpha of the texture counts, as glyph coverage; colour comes from the tint and _Color.
// A tint alpha of 0.5, _Color alpha of 1, coverage of 0.8 and clip of 1 give 0.4.
ShaderFixtureWriter MakeGUITextureClipTextShader(int32_t programType)
{
    ShaderFixtureWriter writer("Hidden/Internal-GUITextureClipText", programType);
    writer.ColorProperty("_Color", 1.0f, 1.0f, 1.0f, 1.0f);
    GUIPass(writer, true,
        "    SV_Target0 = vec4(tint.rgb * _Color.rgb, tint.a * _Color.a * texture(_MainTex, vs_TEXCOORD0).a * clip);\n",
        "    half4 c = half4(FGlobals._Color);\n"
        "    output.SV_Target0 = half4(tint.xyz * c.xyz, tint.w * c.w * texel.w * clip);\n",
        {"_Color"}, "uniform mediump vec4 _Color;\n");
    return writer;
}

ShaderFixtureWriter MakeGUITextureBlitShader(int32_t programType)
{
    // Copies without blending; what lies outside the clip rectangle is left as it is.
    ShaderFixtureWriter writer("Hidden/Internal-GUITextureBlit", programType);
    // The clip texture's alpha is cut at 0.5, since a pixel of an unblended copy is either written
    // in full or not at all.
    GUIPass(writer, false, "    if (clip < 0.5) discard;\n    SV_Target0 = texture(_MainTex, vs_TEXCOORD0) * tint;\n",
        "    if (clip < half(0.5)) discard_fragment();\n    output.SV_Target0 = texel * tint;\n", {});
    return writer;
}

ShaderFixtureWriter MakeGUIRoundedRectShader(int32_t programType)
{
    // "_Rect" is the drawn rectangle in GUI units, "_CornerRadiuses" its corners, "_BorderWidths" the left,
    // top, right and bottom border (the whole rectangle when they reach across it): the frame between the
    // rounded outline and the inner outline is drawn, edges smoothed over one unit.
    ShaderFixtureWriter writer("Hidden/Internal-GUIRoundedRect", programType);
    // The three are arrays of four floats, gathered into vectors.
    const std::string uniforms =
        std::string("uniform highp float _Rect[4];\nuniform highp float _BorderWidths[4];\n"
                    "uniform highp float _CornerRadiuses[4];\n") +
        kRoundedBox;
    // Coverage is 0.5 minus the distance, clamped: 1 from half a unit inside, 0.5 on the edge, 0
    // from half a unit outside. A box of (0, 0, 100, 50) with borders of 2 and radii of 10 has the
    // inner box (2, 2, 96, 46) with radii of 8; each inner radius loses the wider of its two
    // borders and stops at 0. With left and right borders of 60 the inner width is -20, so there
    // is no hole and the whole rectangle is filled.
    GUIPass(writer, true,
        "    highp vec4 box = vec4(_Rect[0], _Rect[1], _Rect[2], _Rect[3]);\n"
        "    highp vec4 b = vec4(_BorderWidths[0], _BorderWidths[1], _BorderWidths[2], _BorderWidths[3]);\n"
        "    highp vec4 radii = vec4(_CornerRadiuses[0], _CornerRadiuses[1], _CornerRadiuses[2], _CornerRadiuses[3]);\n"
        "    highp float outer = clamp(0.5 - RoundedBox(vs_TEXCOORD1, box, radii), 0.0, 1.0);\n"
        "    highp vec4 inner = vec4(box.xy + b.xy, box.zw - b.xy - b.zw);\n"
        "    highp vec4 innerRadii = max(radii - vec4(max(b.x, b.y), max(b.z, b.y), max(b.z, b.w),\n"
        "        max(b.x, b.w)), vec4(0.0));\n"
        "    highp float hole = inner.z > 0.0 && inner.w > 0.0 ?\n"
        "        clamp(0.5 - RoundedBox(vs_TEXCOORD1, inner, innerRadii), 0.0, 1.0) : 0.0;\n"
        "    SV_Target0 = texture(_MainTex, vs_TEXCOORD0) * tint;\n"
        "    SV_Target0.a *= clip * outer * (1.0 - hole);\n",
        "    float4 b = float4(FGlobals._BorderWidths[0], FGlobals._BorderWidths[1], FGlobals._BorderWidths[2],\n"
        "        FGlobals._BorderWidths[3]);\n"
        "    float4 box = float4(FGlobals._Rect[0], FGlobals._Rect[1], FGlobals._Rect[2], FGlobals._Rect[3]);\n"
        "    float4 radii = float4(FGlobals._CornerRadiuses[0], FGlobals._CornerRadiuses[1],\n"
        "        FGlobals._CornerRadiuses[2], FGlobals._CornerRadiuses[3]);\n" +
            MetalRoundedBox("outerDistance", "input.TEXCOORD1", "box", "radii") +
            "    float4 inner = float4(box.xy + b.xy, box.zw - b.xy - b.zw);\n"
            "    float4 innerRadii = max(radii - float4(max(b.x, b.y), max(b.z, b.y), max(b.z, b.w), max(b.x, b.w)),\n"
            "        float4(0.0));\n" +
            MetalRoundedBox("innerDistance", "input.TEXCOORD1", "inner", "innerRadii") +
            "    float outer = clamp(0.5 - outerDistance, 0.0, 1.0);\n"
            "    float hole = inner.z > 0.0 && inner.w > 0.0 ? clamp(0.5 - innerDistance, 0.0, 1.0) : 0.0;\n"
            "    output.SV_Target0 = texel * tint;\n"
            "    output.SV_Target0.w *= clip * half(outer * (1.0 - hole));\n",
        {}, uniforms.c_str(), {"_Rect[4]", "_BorderWidths[4]", "_CornerRadiuses[4]"});
    return writer;
}
