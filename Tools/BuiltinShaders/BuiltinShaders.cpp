#include "Tools/BuiltinShaders/BuiltinShaders.h"

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceStates.h"

namespace
{
    const BuiltinShaderInfo kBuiltinShaderInfos[kBuiltinShaderKindCount] = {
        {"Hidden/InternalErrorShader", "Internal-ErrorShader.shader"},
        {"Hidden/Internal-Clear", "Internal-Clear.shader"},
        {"Hidden/BlitCopy", nullptr},
        {"Hidden/Internal-GUITexture", nullptr},
        {"Sprites/Default", nullptr},
        {"UI/Default", nullptr},
        {"GUI/Text Shader", "Font.shader"},
        {"Hidden/ConvertTexture", nullptr},
    };

    // Object space through the world matrix and the camera's view-projection.
    const char* const kTransformedVertex = R"(
#ifdef VERTEX
uniform highp mat4 ludex_ObjectToWorld;
uniform highp mat4 ludex_MatrixVP;
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
out mediump vec4 vs_COLOR0;
out highp vec2 vs_TEXCOORD0;
void main()
{
    gl_Position = ludex_MatrixVP * (ludex_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_COLOR0 = in_COLOR0;
    vs_TEXCOORD0 = in_TEXCOORD0;
}
#endif
)";

    // kTransformedVertex that also hands the object-space position on, for the UI's clip rectangle.
    const char* const kUiVertex = R"(
#ifdef VERTEX
uniform highp mat4 ludex_ObjectToWorld;
uniform highp mat4 ludex_MatrixVP;
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
out mediump vec4 vs_COLOR0;
out highp vec2 vs_TEXCOORD0;
out highp vec2 vs_TEXCOORD1;
void main()
{
    gl_Position = ludex_MatrixVP * (ludex_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_COLOR0 = in_COLOR0;
    vs_TEXCOORD0 = in_TEXCOORD0;
    vs_TEXCOORD1 = in_POSITION0.xy;
}
#endif
)";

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

    std::string Program(const char* vertex, const char* fragmentBody, const char* fragmentUniforms = "")
    {
        std::string code = "#version 300 es\n";
        code += vertex;
        code += "#ifdef FRAGMENT\nprecision mediump float;\n";
        code += fragmentUniforms;
        code += "in mediump vec4 vs_COLOR0;\nin highp vec2 vs_TEXCOORD0;\n"
                "layout(location = 0) out mediump vec4 SV_Target0;\nvoid main()\n{\n";
        code += fragmentBody;
        code += "}\n#endif\n";
        return code;
    }

    const std::vector<std::string> kMatrices = {"ludex_ObjectToWorld", "ludex_MatrixVP"};

    // Drawn over what is there: no depth test or write, no culling.
    void Overlay(SerializedPass& pass)
    {
        pass.m_State.zTest.val = 8.0f;
        pass.m_State.zWrite.val = 0.0f;
        pass.m_State.culling.val = 0.0f;
    }

    void AlphaBlended(SerializedPass& pass)
    {
        SerializedShaderRTBlendState& blend = pass.m_State.rtBlend[0];
        blend.srcBlend.val = kBlendSrcAlpha;
        blend.destBlend.val = kBlendOneMinusSrcAlpha;
        blend.srcBlendAlpha.val = kBlendOne;
        blend.destBlendAlpha.val = kBlendOneMinusSrcAlpha;
    }

    // The stencil and colour-mask settings that masks give their stencil copies of a UI material;
    // the defaults leave the stencil untouched.
    void StencilProperties(ShaderFixtureWriter& writer)
    {
        writer.FloatProperty("_StencilComp", 8.0f);
        writer.FloatProperty("_Stencil", 0.0f);
        writer.FloatProperty("_StencilOp", 0.0f);
        writer.FloatProperty("_StencilWriteMask", 255.0f);
        writer.FloatProperty("_StencilReadMask", 255.0f);
        writer.FloatProperty("_ColorMask", 15.0f);
        writer.FloatProperty("_UseUIAlphaClip", 0.0f);
    }

    void StencilFromProperties(SerializedPass& pass)
    {
        SerializedShaderState& state = pass.m_State;
        state.stencilRef.name.Init("_Stencil");
        state.stencilReadMask.name.Init("_StencilReadMask");
        state.stencilWriteMask.name.Init("_StencilWriteMask");
        state.stencilOp.comp.name.Init("_StencilComp");
        state.stencilOp.pass.name.Init("_StencilOp");
        state.rtBlend[0].colMask.name.Init("_ColorMask");
    }

    const SerializedTagMap kTransparentTags = {{"Queue", "Transparent"}, {"IgnoreProjector", "True"},
        {"RenderType", "Transparent"}};
}

const BuiltinShaderInfo& GetBuiltinShaderInfo(BuiltinShaderKind kind)
{
    return kBuiltinShaderInfos[kind];
}

ShaderFixtureWriter MakeBuiltinShader(BuiltinShaderKind kind, int32_t programType)
{
    ShaderFixtureWriter writer(kBuiltinShaderInfos[kind].shaderName, programType);
    switch (kind)
    {
        case kBuiltinShaderError:
        {
            SerializedPass& pass = writer.Pass(writer.SubShader(), "");
            writer.Variant(pass, Program(kTransformedVertex, "    SV_Target0 = vec4(1.0, 0.0, 1.0, 1.0);\n"), {}, {},
                kMatrices);
            break;
        }
        case kBuiltinShaderClear:
        {
            // Clears by drawing: the vertex colour into colour, depth from the position.
            SerializedPass& pass = writer.Pass(writer.SubShader(), "");
            pass.m_State.zTest.val = 8.0f;
            pass.m_State.culling.val = 0.0f;
            writer.Variant(pass, Program(kClipSpaceVertex, "    SV_Target0 = vs_COLOR0;\n"));
            break;
        }
        case kBuiltinShaderBlitCopy:
        {
            writer.TextureProperty("_MainTex", "white");
            SerializedPass& pass = writer.Pass(writer.SubShader(), "");
            Overlay(pass);
            writer.Variant(pass,
                Program(kTransformedVertex, "    SV_Target0 = texture(_MainTex, vs_TEXCOORD0);\n",
                    "uniform mediump sampler2D _MainTex;\n"),
                {}, {}, kMatrices);
            break;
        }
        case kBuiltinShaderGUITexture:
        {
            writer.TextureProperty("_MainTex", "white");
            SerializedPass& pass = writer.Pass(writer.SubShader(), "");
            Overlay(pass);
            AlphaBlended(pass);
            writer.Variant(pass,
                Program(kTransformedVertex, "    SV_Target0 = texture(_MainTex, vs_TEXCOORD0) * vs_COLOR0;\n",
                    "uniform mediump sampler2D _MainTex;\n"),
                {}, {}, kMatrices);
            break;
        }
        case kBuiltinShaderSpriteDefault:
        {
            writer.TextureProperty("_MainTex", "white");
            writer.ColorProperty("_Color", 1.0f, 1.0f, 1.0f, 1.0f);
            SerializedPass& pass = writer.Pass(writer.SubShader(0, kTransparentTags), "");
            Overlay(pass);
            AlphaBlended(pass);
            writer.Variant(pass,
                Program(kTransformedVertex, "    SV_Target0 = texture(_MainTex, vs_TEXCOORD0) * vs_COLOR0 * _Color;\n",
                    "uniform mediump vec4 _Color;\nuniform mediump sampler2D _MainTex;\n"),
                {}, {"_Color"}, kMatrices);
            break;
        }
        case kBuiltinShaderUIDefault:
        {
            writer.TextureProperty("_MainTex", "white");
            writer.ColorProperty("_Color", 1.0f, 1.0f, 1.0f, 1.0f);
            // Added to the sampled texel: alpha-only font textures draw with the vertex colour.
            writer.ColorProperty("_TextureSampleAdd", 0.0f, 0.0f, 0.0f, 0.0f);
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
                    std::vector<std::string> keywords;
                    std::string body = "    mediump vec4 c = (texture(_MainTex, vs_TEXCOORD0) + _TextureSampleAdd) * "
                                       "vs_COLOR0 * _Color;\n";
                    if (clip != 0)
                    {
                        keywords.push_back("LUDEX_UI_CLIP_RECT");
                        body += "    highp vec2 inside = step(_ClipRect.xy, vs_TEXCOORD1) * "
                                "step(vs_TEXCOORD1, _ClipRect.zw);\n    c.a *= inside.x * inside.y;\n";
                    }
                    if (alphaClip != 0)
                    {
                        keywords.push_back("UI_ALPHACLIP");
                        body += "    if (c.a < 0.001) discard;\n";
                    }
                    body += "    SV_Target0 = c;\n";
                    writer.Variant(pass,
                        Program(kUiVertex, body.c_str(),
                            "uniform mediump vec4 _Color;\nuniform mediump vec4 _TextureSampleAdd;\n"
                            "uniform highp vec4 _ClipRect;\nuniform mediump sampler2D _MainTex;\n"
                            "in highp vec2 vs_TEXCOORD1;\n"),
                        keywords, {"_Color", "_TextureSampleAdd", "_ClipRect"}, kMatrices);
                }
            break;
        }
        case kBuiltinShaderFont:
        {
            // Glyph coverage lives in the texture's alpha.
            writer.TextureProperty("_MainTex", "white");
            writer.ColorProperty("_Color", 1.0f, 1.0f, 1.0f, 1.0f);
            SerializedPass& pass = writer.Pass(writer.SubShader(0, kTransparentTags), "");
            Overlay(pass);
            AlphaBlended(pass);
            writer.Variant(pass,
                Program(kTransformedVertex,
                    "    SV_Target0 = vec4(vs_COLOR0.rgb * _Color.rgb,\n"
                    "        vs_COLOR0.a * _Color.a * texture(_MainTex, vs_TEXCOORD0).a);\n",
                    "uniform mediump vec4 _Color;\nuniform mediump sampler2D _MainTex;\n"),
                {}, {"_Color"}, kMatrices);
            break;
        }
        case kBuiltinShaderConvertTexture:
        {
            // One face of a cube drawn flat: the texture coordinate becomes the direction through that
            // face's texel, "_faceIndex" picks the face in the device's face order.
            writer.TextureProperty("_MainTex", "white", 4);
            writer.FloatProperty("_faceIndex", 0.0f);
            SerializedPass& pass = writer.Pass(writer.SubShader(), "");
            Overlay(pass);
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
                {}, {}, kMatrices, {"_faceIndex"});
            break;
        }
        case kBuiltinShaderKindCount: break;
    }
    return writer;
}

ShaderFixtureWriter MakeSkyboxSixSidedShader(int32_t programType)
{
    ShaderFixtureWriter writer("Skybox/6 Sided", programType);
    writer.ColorProperty("_Tint", 1.0f, 1.0f, 1.0f, 1.0f);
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
        const std::string uniforms = std::string("uniform mediump vec4 _Tint;\nuniform mediump sampler2D ") + face +
            ";\n";
        const std::string body = std::string("    SV_Target0 = texture(") + face + ", vs_TEXCOORD0) * _Tint;\n";
        writer.Variant(pass, Program(kTransformedVertex, body.c_str(), uniforms.c_str()), {}, {"_Tint"}, kMatrices);
    }
    return writer;
}

ShaderFixtureWriter MakeSkyboxCubemapShader(int32_t programType)
{
    ShaderFixtureWriter writer("Skybox/Cubemap", programType);
    writer.ColorProperty("_Tint", 1.0f, 1.0f, 1.0f, 1.0f);
    writer.TextureProperty("_Tex", "grey", 4);
    SerializedSubShader& subShader = writer.SubShader(0,
        {{"Queue", "Background"}, {"RenderType", "Background"}, {"PreviewType", "Skybox"}});
    SerializedPass& pass = writer.Pass(subShader, "");
    pass.m_State.zWrite.val = 0.0f;
    pass.m_State.culling.val = 0.0f;
    const char* const code = R"(#version 300 es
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
    writer.Variant(pass, code, {}, {"_Tint"}, kMatrices);
    return writer;
}
