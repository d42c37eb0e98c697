// The text-mesh package's shaders over glyph atlases whose alpha holds the glyph: "Fontrix/Distance
// Field" reads it as a distance field (0.5 on the outline, gradient scale texels to either end) and
// "Fontrix/Bitmap" as coverage. Both draw the vertex colour times the face colour, blended over what
// is there, cut to "_ClipRect" in the object's space and through the masks' stencil settings.
// "Fontrix/Sprite" draws the sprites inside texts: the sheet times the vertex colour, cut the same way.
#include <string>
#include <vector>

#include "Tools/BuiltinShaders/BuiltinShaderPrograms.h"

namespace builtin_shaders
{
    namespace
    {
        // The rectangle is minimum x, y and maximum x, y, edges included. With (0, 0, 100, 50) a
        // point at x = 100 keeps its alpha, while one at x = 120 gets step(120, 100) = 0 and turns
        // transparent. The snippet expects a colour named c and does not discard the fragment, so
        // blending hides it but stencil operations still run.
        const char* const kClipRectInside =
            "    highp vec2 inside = step(_ClipRect.xy, vs_TEXCOORD1) * "
            "step(vs_TEXCOORD1, _ClipRect.zw);\n"
            "    c.a *= inside.x * inside.y;\n";
        // The Metal twin of the snippet above; c has to be a half4 here. The comparison stays in
        // float and only the resulting 0 or 1 is narrowed to half.
        const char* const kMetalClipRectInside =
            "    float2 inside = step(FGlobals._ClipRect.xy, input.TEXCOORD1) * "
            "step(input.TEXCOORD1, FGlobals._ClipRect.zw);\n"
            "    c.w *= half(inside.x * inside.y);\n";

        // The properties, pass and states both shaders share; the pass to add the variant to.
        SerializedPass& TextMeshPass(ShaderFixtureWriter& writer)
        {
            writer.TextureProperty("_MainTex", "white");
            writer.ColorProperty("_FaceColor", 1.0f, 1.0f, 1.0f, 1.0f);
            // A rectangle kept in a colour property, its four components being the minimum and
            // maximum corners. The defaults are wide enough to leave ordinary text uncut until a
            // real rectangle is set.
            writer.ColorProperty("_ClipRect", -32767.0f, -32767.0f, 32767.0f, 32767.0f);
            StencilProperties(writer);
            // Callers go on adding properties to the writer while they hold this pass, so the
            // reference has to stay valid across those calls.
            SerializedPass& pass = writer.Pass(writer.SubShader(0, kTransparentTags), "");
            Overlay(pass);
            AlphaBlended(pass);
            StencilFromProperties(pass);
            return pass;
        }
    }

    // The field d rises towards the inside of a glyph. With dilation 0.2, outline width 0.2, blur
    // 0, ratio 1 and a pixel change of 0.05, edge is 0.4, band 0.1 and soft 0.05. At d = 0.4 face
    // is 0.5, an even mix of face and outline; at 0.35 face is 0 and outer 1, pure outline; at 0.3
    // outer is 0.5, the half-faded outer rim.
    void WriteTextMeshDistanceField(ShaderFixtureWriter& writer)
    {
        SerializedPass& pass = TextMeshPass(writer);
        writer.ColorProperty("_OutlineColor", 0.0f, 0.0f, 0.0f, 1.0f);
        const char* const floats[] = {"_FaceDilation", "_OutlineWidth", "_OutlineBlur", "_UnderlayShiftX",
            "_UnderlayShiftY", "_UnderlayGrow", "_UnderlayBlur", "_RegularWeight", "_BoldWeight", "_AtlasWidth",
            "_AtlasHeight", "_ScaleX", "_ScaleY", "_PerspectiveFilter", "_Sharpness", "_VertexShiftX", "_VertexShiftY",
            "_MaskSoftnessX", "_MaskSoftnessY", "_ShaderFlags"};
        // Zero leaves the glyph plain: the edge stays at 0.5, there is no outline band, and the
        // softening is one pixel's change of the field.
        for (const char* name : floats)
            writer.FloatProperty(name, 0.0f);
        writer.FloatProperty("_GradientScale", 5.0f);
        // The face ratio multiplies the dilation, the outline width and the blur alike, so it has
        // to default to 1; at 0 none of the three would have an effect.
        for (const char* name : {"_RatioFaceOutline", "_RatioGlow", "_RatioUnderlay"})
            writer.FloatProperty(name, 1.0f);
        writer.ColorProperty("_UnderlayColor", 0.0f, 0.0f, 0.0f, 0.5f);

        // The face edge moves out with the dilation, the outline band lies inside it, and both soften by
        // the outline softness plus one pixel's change of the field.
        const std::string body =
            std::string(
                "    highp float d = texture(_MainTex, vs_TEXCOORD0).a;\n"
                "    highp float pixel = max(fwidth(d), 0.0001);\n"
                "    highp float edge = 0.5 - _FaceDilation * _RatioFaceOutline * 0.5;\n"
                "    highp float band = _OutlineWidth * _RatioFaceOutline * 0.5;\n"
                "    highp float soft = _OutlineBlur * _RatioFaceOutline * 0.5 + pixel;\n"
                "    mediump float face = clamp((d - edge) / soft + 0.5, 0.0, 1.0);\n"
                "    mediump float outer = clamp((d - edge + band) / soft + 0.5, 0.0, 1.0);\n"
                "    mediump vec4 c = mix(_OutlineColor, vs_COLOR0 * _FaceColor, "
                "band > 0.0 ? face : 1.0);\n"
                "    c.a *= outer;\n") +
            kClipRectInside + "    SV_Target0 = c;\n";
        // The floor of 0.0001 keeps soft above zero where the field is flat, so the divisions stay
        // defined. Without an outline the mix weight is forced to 1, as otherwise the antialiased
        // rim would pick up the outline colour. The half(1.0) keeps both arms of that choice the
        // same type.
        const std::string metalBody =
            std::string(
                "    float d = float(_MainTex.sample(sampler_MainTex, input.TEXCOORD0).w);\n"
                "    float pixel = max(fwidth(d), 0.0001);\n"
                "    float edge = 0.5 - FGlobals._FaceDilation * FGlobals._RatioFaceOutline * "
                "0.5;\n"
                "    float band = FGlobals._OutlineWidth * FGlobals._RatioFaceOutline * 0.5;\n"
                "    float soft = FGlobals._OutlineBlur * FGlobals._RatioFaceOutline * 0.5 + "
                "pixel;\n"
                "    half face = half(clamp((d - edge) / soft + 0.5, 0.0, 1.0));\n"
                "    half outer = half(clamp((d - edge + band) / soft + 0.5, 0.0, 1.0));\n"
                "    half4 c = mix(half4(FGlobals._OutlineColor), input.COLOR0 * "
                "half4(FGlobals._FaceColor), band > 0.0 ? face : half(1.0));\n"
                "    c.w *= outer;\n") +
            kMetalClipRectInside + "    output.SV_Target0 = c;\n";
        // These two lists serve the Metal source and the variant alike. A new uniform has to be
        // added to its list, to the GLSL declarations below and to both bodies.
        const std::vector<std::string> vectors = {"_FaceColor", "_OutlineColor", "_ClipRect"};
        const std::vector<std::string> scalars = {"_FaceDilation", "_OutlineWidth", "_OutlineBlur",
            "_RatioFaceOutline"};
        const MetalVariantSource metal = MetalProgram(kMetalUi, {vectors, scalars, kMainTexture, metalBody});
        // _ClipRect is highp because its default of 32767 lies outside the range that mediump
        // guarantees in GLSL ES 3.00. vs_TEXCOORD1 is declared here since the clip test reads it.
        writer.Variant(pass,
            Program(kUiVertex, body.c_str(),
                "uniform mediump vec4 _FaceColor;\nuniform mediump vec4 _OutlineColor;\n"
                "uniform highp vec4 _ClipRect;\nuniform highp float _FaceDilation;\n"
                "uniform highp float _OutlineWidth;\nuniform highp float _OutlineBlur;\n"
                "uniform highp float _RatioFaceOutline;\nuniform mediump sampler2D _MainTex;\n"
                "in highp vec2 vs_TEXCOORD1;\n"),
            {}, vectors, kMatrices, scalars, &metal);
    }

    // Coverage scales the alpha alone, and the atlas's colour channels are not read. A vertex
    // alpha of 0.5, a face alpha of 1 and a coverage of 0.5 give 0.25 before the clip. The edge is
    // as sharp as the atlas, with no reshaping as in the distance field.
    void WriteTextMeshBitmap(ShaderFixtureWriter& writer)
    {
        SerializedPass& pass = TextMeshPass(writer);
        writer.FloatProperty("_BitmapPadding", 0.0f);
        writer.FloatProperty("_VertexShiftX", 0.0f);
        writer.FloatProperty("_VertexShiftY", 0.0f);
        const std::string body =
            std::string("    mediump vec4 c = vs_COLOR0 * _FaceColor;\n"
                        "    c.a *= texture(_MainTex, vs_TEXCOORD0).a;\n") +
            kClipRectInside + "    SV_Target0 = c;\n";
        const std::string metalBody =
            std::string("    half4 c = input.COLOR0 * half4(FGlobals._FaceColor);\n"
                        "    c.w *= _MainTex.sample(sampler_MainTex, input.TEXCOORD0).w;\n") +
            kMetalClipRectInside + "    output.SV_Target0 = c;\n";
        const std::vector<std::string> vectors = {"_FaceColor", "_ClipRect"};
        const MetalVariantSource metal = MetalProgram(kMetalUi, {vectors, {}, kMainTexture, metalBody});
        writer.Variant(pass,
            Program(kUiVertex, body.c_str(),
                "uniform mediump vec4 _FaceColor;\nuniform highp vec4 _ClipRect;\n"
                "uniform mediump sampler2D _MainTex;\nin highp vec2 vs_TEXCOORD1;\n"),
            {}, vectors, kMatrices, {}, &metal);
    }

    // All four channels of the sheet are used, so sprites keep their own colours. _FaceColor is
    // not applied: tinting the text's face leaves its sprites unchanged, while the vertex colour
    // tints and fades them.
    void WriteTextMeshSprite(ShaderFixtureWriter& writer)
    {
        SerializedPass& pass = TextMeshPass(writer);
        const std::string body = std::string("    mediump vec4 c = texture(_MainTex, vs_TEXCOORD0) * vs_COLOR0;\n") +
            kClipRectInside + "    SV_Target0 = c;\n";
        const std::string metalBody =
            std::string("    half4 c = _MainTex.sample(sampler_MainTex, input.TEXCOORD0) * input.COLOR0;\n") +
            kMetalClipRectInside + "    output.SV_Target0 = c;\n";
        // The clip rectangle is the one vector the sprite's fragment code reads, so it alone is
        // listed and declared.
        const std::vector<std::string> vectors = {"_ClipRect"};
        const MetalVariantSource metal = MetalProgram(kMetalUi, {vectors, {}, kMainTexture, metalBody});
        writer.Variant(pass,
            Program(kUiVertex, body.c_str(),
                "uniform highp vec4 _ClipRect;\nuniform mediump sampler2D _MainTex;\nin highp vec2 vs_TEXCOORD1;\n"),
            {}, vectors, kMatrices, {}, &metal);
    }
}
