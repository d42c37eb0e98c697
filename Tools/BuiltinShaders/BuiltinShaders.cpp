/*
 * Defines the built-in shaders one by one and hands each back as a filled ShaderFixtureWriter.
 * MakeBuiltinShader first passes some kinds on to makers of their own; for the others it creates a
 * writer under the name from kBuiltinShaderInfos and fills it in a second switch or a Write
 * function. The recipe is the same throughout: declare properties, open a subshader and pass, set
 * pass states, then add variants that carry a GLSL program and its Metal counterpart. Both texts
 * are written by hand, so a change to a shader's arithmetic has to be made twice.
 */
#include "Tools/BuiltinShaders/BuiltinShaders.h"

#include <string>
#include <vector>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Tools/BuiltinShaders/BuiltinShaderPrograms.h"

using namespace builtin_shaders;

namespace
{
    // Indexed directly by BuiltinShaderKind, so the rows must follow the order of the enum; a
    // swapped pair would give two shaders each other's names. A row missing at the end still
    // compiles and leaves an empty entry. The second field is null in many rows, so readers of it
    // must allow for that.
    const BuiltinShaderInfo kBuiltinShaderInfos[kBuiltinShaderKindCount] = {
        {"Hidden/InternalErrorShader", "Internal-ErrorShader.shader"},
        {"Hidden/Internal-Clear", "Internal-Clear.shader"},
        {"Hidden/BlitCopy", nullptr},
        {"Hidden/Internal-GUITexture", nullptr},
        {"Sprites/Default", nullptr},
        {"UI/Default", nullptr},
        {"GUI/Text Shader", "Font.shader"},
        {"Hidden/ConvertTexture", nullptr},
        {"Hidden/CubeBlend", nullptr},
        {"Hidden/CubeCopy", nullptr},
        {"Hidden/CubeBlur", nullptr},
        {"Hidden/VR/Internal-VRDistortion", nullptr},
        {"Fontrix/Distance Field", nullptr},
        {"Fontrix/Bitmap", nullptr},
        {"Fontrix/Sprite", nullptr},
        {"Hidden/Internal-GUITextureClip", nullptr},
        {"Hidden/Internal-GUITextureClipText", nullptr},
        {"Hidden/Internal-GUITextureBlit", nullptr},
        {"Hidden/Internal-GUIRoundedRect", nullptr},
        {"Hidden/BlitToDepth", nullptr},
        {"Hidden/BlitToDepth_MSAA", nullptr},
        {"Hidden/VR/BlitTexArraySliceToDepth", nullptr},
        {"Hidden/VR/BlitTexArraySliceToDepth_MSAA", nullptr},
        {"Hidden/VR/BlitTexArraySlice", nullptr},
        {"Hidden/VR/BlitFromTex2DToTexArraySlice", nullptr},
        {"Hidden/BlitCopyDepth", nullptr},
    };

    // Positions already in clip space (full-screen quads).
    const char* const kClipSpaceVertex = R"(
#ifdef VERTEX
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
out mediump vec4 vs_COLOR0;
out highp vec2 vs_TEXCOORD0;
void main()
{
    gl_Position = vec4(in_POSITION0.xyz, 1.0);
    vs_COLOR0 = in_COLOR0;
    vs_TEXCOORD0 = in_TEXCOORD0;
}
#endif
)";

    // No distortion is computed here: the fragment stage samples _MainTex once at the coordinate
    // it receives. In the GLSL vertex stage _MainTex_ST scales by xy and shifts by zw, so (1, -1,
    // 0, 1) flips the image and v = 0.25 becomes 0.25 * -1 + 1 = 0.75.
    void WriteVRDistortion(ShaderFixtureWriter& writer)
    {
        writer.TextureProperty("_MainTex", "white");
        SerializedPass& pass = writer.Pass(writer.SubShader(0, {{"RenderType", "Opaque"}}), "");
        Overlay(pass);
        // The braces fill MetalFragmentDesc in member order: vectors, floats, textures, body.
        // textureTypes and writesDepth keep their defaults.
        const MetalVariantSource metal = MetalProgram(kMetalTransformed,
            {{}, {}, kMainTexture, "    output.SV_Target0 = _MainTex.sample(sampler_MainTex, input.TEXCOORD0);\n"});
        // After the program come the keywords, vectors, matrices and floats. Names in these lists
        // have to match the uniforms in the GLSL text letter for letter.
        writer.Variant(pass,
            Program(kScaledTextureVertex, "    SV_Target0 = texture(_MainTex, vs_TEXCOORD0);\n",
                "uniform mediump sampler2D _MainTex;\n"),
            {}, {"_MainTex_ST"}, kMatrices, {}, &metal);
    }

    // Declares the properties once and then adds four variants to a single pass, one for each
    // combination of the two keywords.
    void WriteUIDefault(ShaderFixtureWriter& writer)
    {
        writer.TextureProperty("_MainTex", "white");
        writer.ColorProperty("_Color", 1.0f, 1.0f, 1.0f, 1.0f);
        // Added to the sampled texel: alpha-only font textures draw with the vertex colour.
        writer.ColorProperty("_TextureSampleAdd", 0.0f, 0.0f, 0.0f, 0.0f);
        // Paired with StencilFromProperties below, which refers to these properties by name.
        StencilProperties(writer);
        SerializedPass& pass = writer.Pass(writer.SubShader(0, kTransparentTags), "Default");
        Overlay(pass);
        AlphaBlended(pass);
        StencilFromProperties(pass);
        // Variants: "LUDEX_UI_CLIP_RECT" zeroes alpha outside "_ClipRect" (xMin, yMin, xMax, yMax in the
        // canvas's space), "UI_ALPHACLIP" discards nearly transparent fragments (for stencil masks).
        for (int clip = 0; clip < 2; ++clip)
            for (int alphaClip = 0; alphaClip < 2; ++alphaClip)
            {
                // Keywords and both bodies start afresh in each round, so the variant with neither
                // keyword gets an empty keyword list and the plain tinted texel.
                std::vector<std::string> keywords;
                // The addition comes before the tint. An alpha-only texel reads (0, 0, 0, a);
                // adding (1, 1, 1, 0) makes it (1, 1, 1, a), which then takes the full vertex
                // colour. With the default of zero the texel is unchanged.
                std::string body = "    mediump vec4 c = (texture(_MainTex, vs_TEXCOORD0) + _TextureSampleAdd) * "
                                   "vs_COLOR0 * _Color;\n";
                std::string metalBody =
                    "    half4 c = (_MainTex.sample(sampler_MainTex, input.TEXCOORD0) + "
                    "half4(FGlobals._TextureSampleAdd)) * input.COLOR0 * "
                    "half4(FGlobals._Color);\n";
                if (clip != 0)
                {
                    keywords.push_back("LUDEX_UI_CLIP_RECT");
                    // step(a, b) is 1 when b >= a, so the edges count as inside. For the rectangle
                    // (0, 0, 100, 50), the point (100, 20) gives 1 * 1 and keeps its alpha, while
                    // (101, 20) gives 0 * 1. Colour is left as it is, since blending with zero
                    // alpha adds nothing.
                    body += "    highp vec2 inside = step(_ClipRect.xy, vs_TEXCOORD1) * "
                            "step(vs_TEXCOORD1, _ClipRect.zw);\n    c.a *= inside.x * inside.y;\n";
                    metalBody +=
                        "    float2 inside = step(FGlobals._ClipRect.xy, input.TEXCOORD1) * "
                        "step(input.TEXCOORD1, FGlobals._ClipRect.zw);\n"
                        "    c.w *= half(inside.x * inside.y);\n";
                }
                // Has to follow the rectangle test: a fragment outside the rectangle then has
                // alpha 0 and is discarded as well, so it writes no stencil either.
                if (alphaClip != 0)
                {
                    keywords.push_back("UI_ALPHACLIP");
                    // The limit is below one step of an 8-bit alpha (1/255 is about 0.0039), so
                    // with an opaque white tint only texels of zero alpha are dropped.
                    body += "    if (c.a < 0.001) discard;\n";
                    metalBody += "    if (c.w < half(0.001)) discard_fragment();\n";
                }
                body += "    SV_Target0 = c;\n";
                metalBody += "    output.SV_Target0 = c;\n";
                // All four variants list the same three vectors, even where _ClipRect is not read,
                // so the block layout does not change with the keywords: _Color at byte 0,
                // _TextureSampleAdd at 16 and _ClipRect at 32.
                const MetalVariantSource metal = MetalProgram(kMetalUi,
                    {{"_Color", "_TextureSampleAdd", "_ClipRect"}, {}, kMainTexture, metalBody});
                // vs_TEXCOORD1 is declared through the uniforms argument because Program does not
                // add it, and the clip-rectangle body needs it.
                writer.Variant(pass,
                    Program(kUiVertex, body.c_str(),
                        "uniform mediump vec4 _Color;\nuniform mediump vec4 _TextureSampleAdd;\n"
                        "uniform highp vec4 _ClipRect;\nuniform mediump sampler2D _MainTex;\n"
                        "in highp vec2 vs_TEXCOORD1;\n"),
                    keywords, {"_Color", "_TextureSampleAdd", "_ClipRect"}, kMatrices, {}, &metal);
            }
    }

    // The coordinate is stretched from 0..1 to -1..1 and set beside a fixed component of 1 or -1,
    // which selects the face. For face 0, (0.75, 0.5) becomes st = (0.5, 0) and the direction (1,
    // 0, -0.5). It needs no normalising, as a cube lookup depends on direction alone.
    void WriteConvertTexture(ShaderFixtureWriter& writer)
    {
        // One face of a cube drawn flat: the texture coordinate becomes the direction through that
        // face's texel, "_faceIndex" picks the face in the device's face order.
        writer.TextureProperty("_MainTex", "white", 4);
        // The index travels as a float, so the shader adds 0.5 before truncating: 2.9999 still
        // becomes face 3.
        writer.FloatProperty("_faceIndex", 0.0f);
        SerializedPass& pass = writer.Pass(writer.SubShader(), "");
        Overlay(pass);
        // Dimension 4 makes MetalFragmentStage declare a cube texture, which the three-component
        // lookup needs. The direction set first serves face 5 and is also what an index outside 0
        // to 4 ends up with.
        const MetalVariantSource metal = MetalProgram(kMetalTransformed,
            {{}, {"_faceIndex"}, {{"_MainTex", 4}},
                "    float2 st = input.TEXCOORD0 * 2.0 - 1.0;\n"
                "    int face = int(FGlobals._faceIndex + 0.5);\n"
                "    float3 direction = float3(-st.x, -st.y, -1.0);\n"
                "    if (face == 0) direction = float3(1.0, -st.y, -st.x);\n"
                "    else if (face == 1) direction = float3(-1.0, -st.y, st.x);\n"
                "    else if (face == 2) direction = float3(st.x, 1.0, st.y);\n"
                "    else if (face == 3) direction = float3(st.x, -1.0, -st.y);\n"
                "    else if (face == 4) direction = float3(st.x, -st.y, 1.0);\n"
                "    output.SV_Target0 = _MainTex.sample(sampler_MainTex, direction);\n"});
        writer.Variant(pass,
            Program(kTransformedVertex,
                "    highp vec2 st = vs_TEXCOORD0 * 2.0 - 1.0;\n"
                "    int face = int(_faceIndex + 0.5);\n"
                "    highp vec3 direction = vec3(-st.x, -st.y, -1.0);\n"
                "    if (face == 0) direction = vec3(1.0, -st.y, -st.x);\n"
                "    else if (face == 1) direction = vec3(-1.0, -st.y, st.x);\n"
                "    else if (face == 2) direction = vec3(st.x, 1.0, st.y);\n"
                "    else if (face == 3) direction = vec3(st.x, -1.0, -st.y);\n"
                "    else if (face == 4) direction = vec3(st.x, -st.y, 1.0);\n"
                "    SV_Target0 = texture(_MainTex, direction);\n",
                "uniform highp float _faceIndex;\nuniform mediump samplerCube _MainTex;\n"),
            {}, {}, kMatrices, {"_faceIndex"}, &metal);
    }
}

// The kind is used as the index without a range check, so it must be a real shader kind below
// kBuiltinShaderKindCount. The reference points into a static table and stays valid for the whole
// run.
const BuiltinShaderInfo& GetBuiltinShaderInfo(BuiltinShaderKind kind)
{
    return kBuiltinShaderInfos[kind];
}

// A new kind needs a row in kBuiltinShaderInfos and a case in one of the two switches. A kind that
// has a row but no case comes back as a writer with a name and no properties or passes.
ShaderFixtureWriter MakeBuiltinShader(BuiltinShaderKind kind, int32_t programType)
{
    switch (kind)
    {
        case kBuiltinShaderCubeBlend: return MakeCubeBlendShader(programType);
        case kBuiltinShaderCubeCopy: return MakeCubeCopyShader(programType);
        case kBuiltinShaderCubeBlur: return MakeCubeBlurShader(programType);
        case kBuiltinShaderGUITextureClip: return MakeGUITextureClipShader(programType);
        case kBuiltinShaderGUITextureClipText: return MakeGUITextureClipTextShader(programType);
        case kBuiltinShaderGUITextureBlit: return MakeGUITextureBlitShader(programType);
        case kBuiltinShaderGUIRoundedRect: return MakeGUIRoundedRectShader(programType);
        case kBuiltinShaderBlitToDepth: return MakeBlitToDepthShader(programType);
        case kBuiltinShaderBlitToDepthMSAA: return MakeBlitToDepthMSAAShader(programType);
        case kBuiltinShaderBlitTexArraySliceToDepth: return MakeBlitTexArraySliceToDepthShader(programType);
        case kBuiltinShaderBlitTexArraySliceToDepthMSAA: return MakeBlitTexArraySliceToDepthMSAAShader(programType);
        case kBuiltinShaderBlitTexArraySlice: return MakeBlitTexArraySliceShader(programType);
        case kBuiltinShaderBlitFromTex2DToTexArraySlice: return MakeBlitFromTex2DToTexArraySliceShader(programType);
        case kBuiltinShaderBlitCopyDepth: return MakeBlitCopyDepthShader(programType);
        // Not an error: the kinds that are not returned above are built by the second switch.
        default: break;
    }
    // Created only after the first switch, because the makers called there return a writer of
    // their own.
    ShaderFixtureWriter writer(kBuiltinShaderInfos[kind].shaderName, programType);
    switch (kind)
    {
        // Solid magenta that needs no texture, vertex colour or material property, so it can stand
        // in for any material. Overlay is not called, so the depth and culling states stay as the
        // writer sets them up.
        case kBuiltinShaderError:
        {
            SerializedPass& pass = writer.Pass(writer.SubShader(), "");
            const MetalVariantSource metal = MetalProgram(kMetalTransformed,
                {{}, {}, {}, "    output.SV_Target0 = half4(1.0, 0.0, 1.0, 1.0);\n"});
            writer.Variant(pass, Program(kTransformedVertex, "    SV_Target0 = vec4(1.0, 0.0, 1.0, 1.0);\n"), {}, {},
                kMatrices, {}, &metal);
            break;
        }
        case kBuiltinShaderClear:
        {
            // Clears by drawing: the vertex colour into colour, depth from the position.
            SerializedPass& pass = writer.Pass(writer.SubShader(), "");
            // Overlay would not do here: it also turns off depth writes, and then the depth of the
            // drawn quad would never reach the buffer. Only its depth test and culling values are
            // repeated.
            pass.m_State.zTest.val = 8.0f;
            pass.m_State.culling.val = 0.0f;
            const MetalVariantSource metal = MetalProgram(kMetalClipSpace,
                {{}, {}, {}, "    output.SV_Target0 = input.COLOR0;\n"});
            // The matrix list is empty because kClipSpaceVertex uses the position as it comes; the
            // z given by the caller therefore decides the depth that is written.
            writer.Variant(pass, Program(kClipSpaceVertex, "    SV_Target0 = vs_COLOR0;\n"), {}, {}, {}, {}, &metal);
            break;
        }
        case kBuiltinShaderBlitCopy:
        {
            // The source through "_MainTex_ST": a blit's scale and offset, an eye's part of an eye texture.
            writer.TextureProperty("_MainTex", "white");
            SerializedPass& pass = writer.Pass(writer.SubShader(), "");
            Overlay(pass);
            const MetalVariantSource metal = MetalProgram(kMetalTransformed,
                {{}, {}, kMainTexture, "    output.SV_Target0 = _MainTex.sample(sampler_MainTex, input.TEXCOORD0);\n"});
            // With _MainTex_ST = (0.5, 1, 0.5, 0), kScaledTextureVertex maps u from 0..1 to
            // 0.5..1, which reads the right half of the source.
            writer.Variant(pass,
                Program(kScaledTextureVertex, "    SV_Target0 = texture(_MainTex, vs_TEXCOORD0);\n",
                    "uniform mediump sampler2D _MainTex;\n"),
                {}, {"_MainTex_ST"}, kMatrices, {}, &metal);
            break;
        }
        case kBuiltinShaderGUITexture:
        {
            // The vertex colour counts double: callers send half of the tint they want (grey 0.5 draws the texture
            // as it is).
            writer.TextureProperty("_MainTex", "white");
            SerializedPass& pass = writer.Pass(writer.SubShader(), "");
            Overlay(pass);
            AlphaBlended(pass);
            // The doubling covers alpha too, so a vertex alpha of 0.5 leaves the texture's own
            // alpha unchanged. Both texts carry the factor 2 and must keep it in step.
            const MetalVariantSource metal = MetalProgram(kMetalTransformed,
                {{}, {}, kMainTexture,
                    "    output.SV_Target0 = _MainTex.sample(sampler_MainTex, input.TEXCOORD0) * input.COLOR0 * half(2.0);\n"});
            writer.Variant(pass,
                Program(kTransformedVertex, "    SV_Target0 = texture(_MainTex, vs_TEXCOORD0) * vs_COLOR0 * 2.0;\n",
                    "uniform mediump sampler2D _MainTex;\n"),
                {}, {}, kMatrices, {}, &metal);
            break;
        }
        case kBuiltinShaderSpriteDefault:
        {
            writer.TextureProperty("_MainTex", "white");
            writer.ColorProperty("_Color", 1.0f, 1.0f, 1.0f, 1.0f);
            SerializedPass& pass = writer.Pass(writer.SubShader(0, kTransparentTags), "");
            Overlay(pass);
            AlphaBlended(pass);
            // Texel, vertex colour and _Color are multiplied in all four channels, so alphas
            // combine: an opaque texel with 0.5 from the vertex and 0.5 from _Color blends at
            // 0.25. The colour is not multiplied by alpha here, as AlphaBlended does that.
            const MetalVariantSource metal = MetalProgram(kMetalTransformed,
                {{"_Color"}, {}, kMainTexture,
                    "    output.SV_Target0 = _MainTex.sample(sampler_MainTex, input.TEXCOORD0) * input.COLOR0 * "
                    "half4(FGlobals._Color);\n"});
            writer.Variant(pass,
                Program(kTransformedVertex, "    SV_Target0 = texture(_MainTex, vs_TEXCOORD0) * vs_COLOR0 * _Color;\n",
                    "uniform mediump vec4 _Color;\nuniform mediump sampler2D _MainTex;\n"),
                {}, {"_Color"}, kMatrices, {}, &metal);
            break;
        }
        // The Write functions fill the writer created above through a reference, so they add
        // properties and passes but do not choose the name.
        case kBuiltinShaderUIDefault: WriteUIDefault(writer); break;
        case kBuiltinShaderFont:
        {
            // Glyph coverage lives in the texture's alpha.
            writer.TextureProperty("_MainTex", "white");
            writer.ColorProperty("_Color", 1.0f, 1.0f, 1.0f, 1.0f);
            SerializedPass& pass = writer.Pass(writer.SubShader(0, kTransparentTags), "");
            Overlay(pass);
            AlphaBlended(pass);
            // The texture's colour channels are ignored, so alpha-only glyph textures need no
            // correction like _TextureSampleAdd. Coverage scales alpha alone: with a vertex alpha
            // of 1, a _Color alpha of 0.5 and a coverage of 0.5, the glyph edge blends at 0.25.
            const MetalVariantSource metal = MetalProgram(kMetalTransformed,
                {{"_Color"}, {}, kMainTexture,
                    "    output.SV_Target0 = half4(input.COLOR0.xyz * half3(FGlobals._Color.xyz),\n"
                    "        input.COLOR0.w * half(FGlobals._Color.w) * _MainTex.sample(sampler_MainTex, "
                    "input.TEXCOORD0).w);\n"});
            writer.Variant(pass,
                Program(kTransformedVertex,
                    "    SV_Target0 = vec4(vs_COLOR0.rgb * _Color.rgb,\n"
                    "        vs_COLOR0.a * _Color.a * texture(_MainTex, vs_TEXCOORD0).a);\n",
                    "uniform mediump vec4 _Color;\nuniform mediump sampler2D _MainTex;\n"),
                {}, {"_Color"}, kMatrices, {}, &metal);
            break;
        }
        case kBuiltinShaderConvertTexture: WriteConvertTexture(writer); break;
        case kBuiltinShaderVRDistortion: WriteVRDistortion(writer); break;
        case kBuiltinShaderTextMeshDistanceField: WriteTextMeshDistanceField(writer); break;
        case kBuiltinShaderTextMeshBitmap: WriteTextMeshBitmap(writer); break;
        case kBuiltinShaderTextMeshSprite: WriteTextMeshSprite(writer); break;
        default: break;
    }
    return writer;
}

// Stands outside kBuiltinShaderInfos and gives its name directly, so it has no BuiltinShaderKind
// and cannot be had from MakeBuiltinShader. The pass fills with _Color, ignoring vertex colour and
// texture coordinate, and Overlay makes it draw regardless of the depth already there.
ShaderFixtureWriter MakeUnlitColorShader(int32_t programType)
{
    ShaderFixtureWriter writer("Unlit/Color", programType);
    writer.ColorProperty("_Color", 1.0f, 1.0f, 1.0f, 1.0f);
    SerializedPass& pass = writer.Pass(writer.SubShader(), "");
    Overlay(pass);
    // The only uniform is a vector, so the Metal block holds _Color alone and no texture or
    // sampler arguments are written.
    const MetalVariantSource metal = MetalProgram(kMetalTransformed,
        {{"_Color"}, {}, {}, "    output.SV_Target0 = half4(FGlobals._Color);\n"});
    writer.Variant(pass, Program(kTransformedVertex, "    SV_Target0 = _Color;\n", "uniform mediump vec4 _Color;\n"),
        {}, {"_Color"}, kMatrices, {}, &metal);
    return writer;
}
