#include "Tools/BuiltinShaders/BuiltinShaders.h"

#include <cstring>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/FastPropertyName.h"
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
        {"Hidden/CubeBlend", nullptr},
        {"Hidden/CubeCopy", nullptr},
        {"Hidden/CubeBlur", nullptr},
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

    // The same programs in the Metal shading language, one source per stage.
    enum MetalVertexKind
    {
        kMetalTransformed,  // kTransformedVertex
        kMetalUi,           // kUiVertex
        kMetalClipSpace,    // kClipSpaceVertex
        kMetalDirection,    // a three-component texture coordinate, for cube lookups
    };

    const char* const kMetalPrelude = "#include <metal_stdlib>\n#include <metal_texture>\nusing namespace metal;\n";

    // The vertex stage's output, which is also the fragment stage's input.
    std::string MetalVaryings(MetalVertexKind kind)
    {
        std::string members = kind == kMetalDirection ? "" : "    half4 COLOR0 [[user(COLOR0)]];\n";
        members += kind == kMetalDirection
            ? "    float3 TEXCOORD0 [[user(TEXCOORD0)]];\n"
            : "    float2 TEXCOORD0 [[user(TEXCOORD0)]];\n";
        if (kind == kMetalUi)
            members += "    float2 TEXCOORD1 [[user(TEXCOORD1)]];\n";
        return members;
    }

    MetalStageSource MetalVertexStage(MetalVertexKind kind)
    {
        MetalStageSource stage;
        const bool transformed = kind != kMetalClipSpace;
        std::string& source = stage.source;
        source = kMetalPrelude;
        if (transformed)
        {
            source += "struct VGlobals_Type\n{\n    float4x4 ludex_ObjectToWorld;\n    float4x4 ludex_MatrixVP;\n};\n";
            stage.matrixUniforms = kMatrices;
        }
        source += "struct Mtl_VertexIn\n{\n    float4 POSITION0 [[attribute(0)]];\n";
        source += kind == kMetalDirection
            ? "    float3 TEXCOORD0 [[attribute(4)]];\n"
            : "    half4 COLOR0 [[attribute(3)]];\n"
              "    float2 TEXCOORD0 [[attribute(4)]];\n";
        source += "};\nstruct Mtl_VertexOut\n{\n    float4 mtl_Position [[position]];\n" + MetalVaryings(kind) + "};\n";
        source += "vertex Mtl_VertexOut xlatMtlMain(\n";
        if (transformed)
            source += "    constant VGlobals_Type& VGlobals [[buffer(0)]],\n";
        source += "    Mtl_VertexIn input [[stage_in]])\n{\n    Mtl_VertexOut output;\n";
        source += transformed
            ? "    output.mtl_Position = VGlobals.ludex_MatrixVP * (VGlobals.ludex_ObjectToWorld * "
              "float4(input.POSITION0.xyz, 1.0));\n"
            : "    output.mtl_Position = float4(input.POSITION0.xyz, 1.0);\n";
        if (kind != kMetalDirection)
            source += "    output.COLOR0 = input.COLOR0;\n";
        source += "    output.TEXCOORD0 = input.TEXCOORD0;\n";
        if (kind == kMetalUi)
            source += "    output.TEXCOORD1 = input.POSITION0.xy;\n";
        source += "    return output;\n}\n";
        return stage;
    }

    // A fragment stage reading the vectors and floats from its block and sampling the textures
    // (2D, or a cube for dimension 4) with samplers named "sampler" and the texture's name.
    struct MetalFragmentDesc
    {
        std::vector<std::string> vectors;
        std::vector<std::string> floats;
        std::vector<MetalStageSource::Texture> textures;
        std::string body;
    };

    MetalStageSource MetalFragmentStage(MetalVertexKind kind, const MetalFragmentDesc& desc)
    {
        MetalStageSource stage;
        stage.vectorUniforms = desc.vectors;
        stage.floatUniforms = desc.floats;
        stage.textures = desc.textures;
        std::string& source = stage.source;
        source = kMetalPrelude;
        const bool hasBlock = !desc.vectors.empty() || !desc.floats.empty();
        if (hasBlock)
        {
            source += "struct FGlobals_Type\n{\n";
            for (const std::string& name : desc.vectors)
                source += "    float4 " + name + ";\n";
            // Each float on its own 16 bytes, as the block lays them out.
            for (const std::string& name : desc.floats)
                source += "    float " + name + ";\n    float3 " + name + "_pad;\n";
            source += "};\n";
        }
        source += "struct Mtl_FragmentIn\n{\n" + MetalVaryings(kind) + "};\n";
        source += "struct Mtl_FragmentOut\n{\n    half4 SV_Target0 [[color(0)]];\n};\n";
        source += "fragment Mtl_FragmentOut xlatMtlMain(\n";
        if (hasBlock)
            source += "    constant FGlobals_Type& FGlobals [[buffer(0)]],\n";
        for (size_t i = 0; i < desc.textures.size(); ++i)
        {
            const std::string& name = desc.textures[i].name;
            const std::string index = std::to_string(i);
            source += "    sampler sampler" + name + " [[sampler(" + index + ")]],\n";
            source += std::string(desc.textures[i].dimension == 4
                              ? "    texturecube<half, access::sample> "
                              : "    texture2d<half, access::sample> ") +
                name + " [[texture(" + index + ")]],\n";
        }
        source += "    Mtl_FragmentIn input [[stage_in]])\n{\n    Mtl_FragmentOut output;\n";
        source += desc.body;
        source += "    return output;\n}\n";
        return stage;
    }

    MetalVariantSource MetalProgram(MetalVertexKind kind, const MetalFragmentDesc& fragment)
    {
        MetalVariantSource program;
        program.vertex = MetalVertexStage(kind);
        program.fragment = MetalFragmentStage(kind, fragment);
        program.vertexChannels = kind == kMetalDirection ? std::vector<int>{0, 4} : std::vector<int>{0, 3, 4};
        return program;
    }

    const std::vector<MetalStageSource::Texture> kMainTexture = {{"_MainTex", 2}};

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

    void WriteUIDefault(ShaderFixtureWriter& writer)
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
                std::string metalBody =
                    "    half4 c = (_MainTex.sample(sampler_MainTex, input.TEXCOORD0) + "
                    "half4(FGlobals._TextureSampleAdd)) * input.COLOR0 * "
                    "half4(FGlobals._Color);\n";
                if (clip != 0)
                {
                    keywords.push_back("LUDEX_UI_CLIP_RECT");
                    body += "    highp vec2 inside = step(_ClipRect.xy, vs_TEXCOORD1) * "
                            "step(vs_TEXCOORD1, _ClipRect.zw);\n    c.a *= inside.x * inside.y;\n";
                    metalBody +=
                        "    float2 inside = step(FGlobals._ClipRect.xy, input.TEXCOORD1) * "
                        "step(input.TEXCOORD1, FGlobals._ClipRect.zw);\n"
                        "    c.w *= half(inside.x * inside.y);\n";
                }
                if (alphaClip != 0)
                {
                    keywords.push_back("UI_ALPHACLIP");
                    body += "    if (c.a < 0.001) discard;\n";
                    metalBody += "    if (c.w < half(0.001)) discard_fragment();\n";
                }
                body += "    SV_Target0 = c;\n";
                metalBody += "    output.SV_Target0 = c;\n";
                const MetalVariantSource metal = MetalProgram(kMetalUi,
                    {{"_Color", "_TextureSampleAdd", "_ClipRect"}, {}, kMainTexture, metalBody});
                writer.Variant(pass,
                    Program(kUiVertex, body.c_str(),
                        "uniform mediump vec4 _Color;\nuniform mediump vec4 _TextureSampleAdd;\n"
                        "uniform highp vec4 _ClipRect;\nuniform mediump sampler2D _MainTex;\n"
                        "in highp vec2 vs_TEXCOORD1;\n"),
                    keywords, {"_Color", "_TextureSampleAdd", "_ClipRect"}, kMatrices, {}, &metal);
            }
    }

    void WriteConvertTexture(ShaderFixtureWriter& writer)
    {
        // One face of a cube drawn flat: the texture coordinate becomes the direction through that
        // face's texel, "_faceIndex" picks the face in the device's face order.
        writer.TextureProperty("_MainTex", "white", 4);
        writer.FloatProperty("_faceIndex", 0.0f);
        SerializedPass& pass = writer.Pass(writer.SubShader(), "");
        Overlay(pass);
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

const BuiltinShaderInfo& GetBuiltinShaderInfo(BuiltinShaderKind kind)
{
    return kBuiltinShaderInfos[kind];
}

ShaderFixtureWriter MakeBuiltinShader(BuiltinShaderKind kind, int32_t programType)
{
    switch (kind)
    {
        case kBuiltinShaderCubeBlend: return MakeCubeBlendShader(programType);
        case kBuiltinShaderCubeCopy: return MakeCubeCopyShader(programType);
        case kBuiltinShaderCubeBlur: return MakeCubeBlurShader(programType);
        default: break;
    }
    ShaderFixtureWriter writer(kBuiltinShaderInfos[kind].shaderName, programType);
    switch (kind)
    {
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
            pass.m_State.zTest.val = 8.0f;
            pass.m_State.culling.val = 0.0f;
            const MetalVariantSource metal = MetalProgram(kMetalClipSpace,
                {{}, {}, {}, "    output.SV_Target0 = input.COLOR0;\n"});
            writer.Variant(pass, Program(kClipSpaceVertex, "    SV_Target0 = vs_COLOR0;\n"), {}, {}, {}, {}, &metal);
            break;
        }
        case kBuiltinShaderBlitCopy:
        {
            writer.TextureProperty("_MainTex", "white");
            SerializedPass& pass = writer.Pass(writer.SubShader(), "");
            Overlay(pass);
            const MetalVariantSource metal = MetalProgram(kMetalTransformed,
                {{}, {}, kMainTexture, "    output.SV_Target0 = _MainTex.sample(sampler_MainTex, input.TEXCOORD0);\n"});
            writer.Variant(pass,
                Program(kTransformedVertex, "    SV_Target0 = texture(_MainTex, vs_TEXCOORD0);\n",
                    "uniform mediump sampler2D _MainTex;\n"),
                {}, {}, kMatrices, {}, &metal);
            break;
        }
        case kBuiltinShaderGUITexture:
        {
            writer.TextureProperty("_MainTex", "white");
            SerializedPass& pass = writer.Pass(writer.SubShader(), "");
            Overlay(pass);
            AlphaBlended(pass);
            const MetalVariantSource metal = MetalProgram(kMetalTransformed,
                {{}, {}, kMainTexture,
                    "    output.SV_Target0 = _MainTex.sample(sampler_MainTex, input.TEXCOORD0) * input.COLOR0;\n"});
            writer.Variant(pass,
                Program(kTransformedVertex, "    SV_Target0 = texture(_MainTex, vs_TEXCOORD0) * vs_COLOR0;\n",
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
        case kBuiltinShaderUIDefault: WriteUIDefault(writer); break;
        case kBuiltinShaderFont:
        {
            // Glyph coverage lives in the texture's alpha.
            writer.TextureProperty("_MainTex", "white");
            writer.ColorProperty("_Color", 1.0f, 1.0f, 1.0f, 1.0f);
            SerializedPass& pass = writer.Pass(writer.SubShader(0, kTransparentTags), "");
            Overlay(pass);
            AlphaBlended(pass);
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
        default: break;
    }
    return writer;
}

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
    writer.TextureProperty("_Tex", "grey", 4);
    SerializedSubShader& subShader = writer.SubShader(0,
        {{"Queue", "Background"}, {"RenderType", "Background"}, {"PreviewType", "Skybox"}});
    SerializedPass& pass = writer.Pass(subShader, "");
    pass.m_State.zWrite.val = 0.0f;
    pass.m_State.culling.val = 0.0f;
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
    const MetalVariantSource metal = MetalProgram(kMetalDirection,
        {{"_Tint"}, {}, {{"_Tex", 4}},
            "    output.SV_Target0 = _Tex.sample(sampler_Tex, input.TEXCOORD0) * half4(FGlobals._Tint);\n"});
    writer.Variant(pass, code, {}, {"_Tint"}, kMatrices, {}, &metal);
    return writer;
}

namespace
{
    const char* const kScreenShadowVertex = R"(#version 300 es
#ifdef VERTEX
uniform highp mat4 ludex_ObjectToWorld;
uniform highp mat4 ludex_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec4 in_TEXCOORD0;
in highp vec3 in_TEXCOORD1;
out highp vec2 vs_TEXCOORD0;
out highp vec3 vs_TEXCOORD1;
void main()
{
    gl_Position = ludex_MatrixVP * (ludex_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_TEXCOORD0 = in_TEXCOORD0.xy;
    vs_TEXCOORD1 = in_TEXCOORD1;
}
#endif
#ifdef FRAGMENT
precision highp float;
uniform highp sampler2D _CameraDepthTexture;
#if defined(SHADOWS_NATIVE)
uniform highp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
uniform vec4 _CameraDepthDecode;
uniform vec4 _ZBufferParams;
uniform vec4 ludex_OrthoParams;
uniform vec4 _ProjectionParams;
uniform mat4 ludex_CameraToWorld;
uniform mat4 ludex_WorldToShadow0;
uniform mat4 ludex_WorldToShadow1;
uniform mat4 ludex_WorldToShadow2;
uniform mat4 ludex_WorldToShadow3;
uniform vec4 _LightSplitsNear;
uniform vec4 _LightSplitsFar;
uniform vec4 ludex_ShadowSplitSpheres0;
uniform vec4 ludex_ShadowSplitSpheres1;
uniform vec4 ludex_ShadowSplitSpheres2;
uniform vec4 ludex_ShadowSplitSpheres3;
uniform vec4 ludex_ShadowSplitSqRadii;
uniform vec4 _LightShadowData;
uniform vec4 ludex_ShadowFadeCenterAndType;
in highp vec2 vs_TEXCOORD0;
in highp vec3 vs_TEXCOORD1;
layout(location = 0) out mediump vec4 SV_Target0;
// The view-space position (z forward) from the stored depth and the corner ray at the far distance.
vec3 ViewPosition()
{
    vec2 uv = vec2(vs_TEXCOORD0.x, vs_TEXCOORD0.y * _CameraDepthDecode.z + _CameraDepthDecode.w);
    float d = texture(_CameraDepthTexture, uv).r * _CameraDepthDecode.x + _CameraDepthDecode.y;
    if (ludex_OrthoParams.w > 0.5)
        return vec3(vs_TEXCOORD1.xy, mix(_ProjectionParams.y, _ProjectionParams.z, d));
    return vs_TEXCOORD1 / (_ZBufferParams.x * d + _ZBufferParams.y);
}
vec4 CascadeWeights(vec3 world, float viewZ)
{
#if defined(SHADOWS_SINGLE_CASCADE)
    return vec4(1.0, 0.0, 0.0, 0.0);
#elif defined(SHADOWS_SPLIT_SPHERES)
    vec3 d0 = world - ludex_ShadowSplitSpheres0.xyz;
    vec3 d1 = world - ludex_ShadowSplitSpheres1.xyz;
    vec3 d2 = world - ludex_ShadowSplitSpheres2.xyz;
    vec3 d3 = world - ludex_ShadowSplitSpheres3.xyz;
    vec4 w = vec4(lessThan(vec4(dot(d0, d0), dot(d1, d1), dot(d2, d2), dot(d3, d3)), ludex_ShadowSplitSqRadii));
    w.yzw = clamp(w.yzw - w.xyz, 0.0, 1.0);
    return w;
#else
    return vec4(greaterThanEqual(vec4(viewZ), _LightSplitsNear)) * vec4(lessThan(vec4(viewZ), _LightSplitsFar));
#endif
}
float Compare(vec3 coord)
{
#if defined(SHADOWS_NATIVE)
    return texture(_ShadowMapTexture, coord);
#else
    return step(coord.z, texture(_ShadowMapTexture, coord.xy).r);
#endif
}
float SampleShadow(vec3 coord)
{
#if defined(SHADOWS_SOFT_FILTER)
    vec2 texel = 1.0 / vec2(textureSize(_ShadowMapTexture, 0));
    float sum = 0.0;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
            sum += Compare(vec3(coord.xy + vec2(x, y) * texel, coord.z));
    return sum / 9.0;
#else
    return Compare(coord);
#endif
}
void main()
{
    vec3 view = ViewPosition();
    vec3 world = (ludex_CameraToWorld * vec4(view, 1.0)).xyz;
    vec4 w = CascadeWeights(world, view.z);
    vec4 world4 = vec4(world, 1.0);
    vec4 coord = ludex_WorldToShadow0 * world4 * w.x + ludex_WorldToShadow1 * world4 * w.y +
        ludex_WorldToShadow2 * world4 * w.z + ludex_WorldToShadow3 * world4 * w.w;
    // Depth rebuilt from the camera's texture is a little off the receiver's own.
    float shadow = dot(w, vec4(1.0)) > 0.0 ? SampleShadow(vec3(coord.xy, coord.z - 0.004)) : 1.0;
    shadow = mix(_LightShadowData.x, 1.0, shadow);
#if defined(SHADOWS_SPLIT_SPHERES)
    float distance = length(world - ludex_ShadowFadeCenterAndType.xyz);
#else
    float distance = view.z;
#endif
    float fade = clamp(distance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
    SV_Target0 = vec4(clamp(shadow + fade, 0.0, 1.0));
}
#endif
)";

    // One pass whose variants choose the cascade by split spheres, by view depth or take the first.
    void ScreenShadowPass(ShaderFixtureWriter& writer, SerializedSubShader& subShader, bool soft)
    {
        SerializedPass& pass = writer.Pass(subShader, "");
        pass.m_State.zWrite.val = 0.0f;
        pass.m_State.zTest.val = float(kFuncAlways);
        pass.m_State.culling.val = 0.0f;
        const std::vector<std::string> vectors = {"_CameraDepthDecode", "_ZBufferParams", "ludex_OrthoParams",
            "_ProjectionParams", "_LightSplitsNear", "_LightSplitsFar", "ludex_ShadowSplitSpheres0",
            "ludex_ShadowSplitSpheres1", "ludex_ShadowSplitSpheres2", "ludex_ShadowSplitSpheres3",
            "ludex_ShadowSplitSqRadii", "_LightShadowData", "ludex_ShadowFadeCenterAndType"};
        const std::vector<std::string> matrices = {"ludex_ObjectToWorld", "ludex_MatrixVP", "ludex_CameraToWorld",
            "ludex_WorldToShadow0", "ludex_WorldToShadow1", "ludex_WorldToShadow2", "ludex_WorldToShadow3"};
        const std::string filter = soft ? "#define SHADOWS_SOFT_FILTER 1\n" : "";
        const std::vector<std::vector<std::string>> cascades = {{}, {"SHADOWS_SINGLE_CASCADE"},
            {"SHADOWS_SPLIT_SPHERES"}};
        for (bool native : {false, true})
            for (const std::vector<std::string>& cascade : cascades)
            {
                std::vector<std::string> keywords = cascade;
                if (native)
                    keywords.push_back("SHADOWS_NATIVE");
                std::string defines = filter;
                for (const std::string& keyword : keywords)
                    defines += "#define " + keyword + " 1\n";
                keywords.insert(keywords.begin(), "SHADOWS_DEPTH");
                std::string code = kScreenShadowVertex;
                code.insert(code.find('\n') + 1, defines);
                writer.Variant(pass, code, keywords, vectors, matrices);
            }
    }
}

ShaderFixtureWriter MakeScreenSpaceShadowsShader(int32_t programType)
{
    ShaderFixtureWriter writer("Hidden/Internal-ScreenShadowMask", programType);
    ScreenShadowPass(writer, writer.SubShader(0, {{"ShadowmapFilter", "HardShadow"}}), false);
    ScreenShadowPass(writer, writer.SubShader(0, {{"ShadowmapFilter", "PCF_SOFT"}}), true);
    return writer;
}

namespace
{
    const char* const kObjectMotionProgram = R"(#version 300 es
#ifdef VERTEX
uniform highp mat4 ludex_ObjectToWorld;
uniform highp mat4 ludex_MatrixVP;
uniform highp mat4 _PreviousM;
uniform highp mat4 _PreviousVP;
uniform highp mat4 _NonJitteredVP;
uniform highp float _MotionVectorDepthBias;
in highp vec4 in_POSITION0;
out highp vec4 vs_CURRENT;
out highp vec4 vs_PREVIOUS;
void main()
{
    vec4 position = vec4(in_POSITION0.xyz, 1.0);
    vec4 world = ludex_ObjectToWorld * position;
    gl_Position = ludex_MatrixVP * world;
    gl_Position.z += _MotionVectorDepthBias * gl_Position.w;
    vs_CURRENT = _NonJitteredVP * world;
    vs_PREVIOUS = _PreviousVP * (_PreviousM * position);
}
#endif
#ifdef FRAGMENT
precision highp float;
uniform highp float _ForceNoMotion;
in highp vec4 vs_CURRENT;
in highp vec4 vs_PREVIOUS;
layout(location = 0) out highp vec4 SV_Target0;
void main()
{
    vec2 motion = (vs_CURRENT.xy / vs_CURRENT.w - vs_PREVIOUS.xy / vs_PREVIOUS.w) * 0.5;
    SV_Target0 = vec4(_ForceNoMotion > 0.5 ? vec2(0.0) : motion, 0.0, 1.0);
}
#endif
)";

    // The quad's corners carry the non-jittered clip space's way back to the world at depth 0 and
    // the step per unit of depth, so each pixel needs no inverse of its own.
    const char* const kCameraMotionProgram = R"(#version 300 es
#ifdef VERTEX
uniform highp mat4 ludex_ObjectToWorld;
uniform highp mat4 ludex_MatrixVP;
uniform highp mat4 _NonJitteredVP;
in highp vec4 in_POSITION0;
in highp vec4 in_TEXCOORD0;
out highp vec2 vs_TEXCOORD0;
out highp vec4 vs_WORLD0;
flat out highp vec4 vs_DEPTHSTEP;
void main()
{
    gl_Position = ludex_MatrixVP * (ludex_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_TEXCOORD0 = in_TEXCOORD0.xy;
    mat4 inverseVP = inverse(_NonJitteredVP);
    vs_WORLD0 = inverseVP * vec4(in_TEXCOORD0.xy * 2.0 - 1.0, 0.0, 1.0);
    vs_DEPTHSTEP = inverseVP[2];
}
#endif
#ifdef FRAGMENT
precision highp float;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _CameraDepthDecode;
uniform highp mat4 _PreviousVP;
uniform highp mat4 _NonJitteredVP;
in highp vec2 vs_TEXCOORD0;
in highp vec4 vs_WORLD0;
flat in highp vec4 vs_DEPTHSTEP;
layout(location = 0) out highp vec4 SV_Target0;
void main()
{
    vec2 uv = vec2(vs_TEXCOORD0.x, vs_TEXCOORD0.y * _CameraDepthDecode.z + _CameraDepthDecode.w);
    float stored = texture(_CameraDepthTexture, uv).r;
    vec4 world = vs_WORLD0 + vs_DEPTHSTEP * (stored * _CameraDepthDecode.x + _CameraDepthDecode.y);
    world = vec4(world.xyz / world.w, 1.0);
    vec4 current = _NonJitteredVP * world;
    vec4 previous = _PreviousVP * world;
    SV_Target0 = vec4((current.xy / current.w - previous.xy / previous.w) * 0.5, 0.0, 1.0);
#if defined(WRITE_DEPTH)
    gl_FragDepth = stored;
#endif
}
#endif
)";

    void CameraMotionPass(ShaderFixtureWriter& writer, SerializedSubShader& subShader, bool writeDepth)
    {
        SerializedPass& pass = writer.Pass(subShader, "");
        pass.m_State.zWrite.val = writeDepth ? 1.0f : 0.0f;
        pass.m_State.zTest.val = float(kFuncAlways);
        pass.m_State.culling.val = 0.0f;
        std::string code = kCameraMotionProgram;
        if (writeDepth)
            code.insert(code.find('\n') + 1, "#define WRITE_DEPTH 1\n");
        writer.Variant(pass, code, {}, {"_CameraDepthDecode"},
            {"ludex_ObjectToWorld", "ludex_MatrixVP", "_PreviousVP", "_NonJitteredVP"});
    }
}

ShaderFixtureWriter MakeMotionVectorsShader(int32_t programType)
{
    ShaderFixtureWriter writer("Hidden/Internal-MotionVectors", programType);
    SerializedSubShader& subShader = writer.SubShader(0, {});
    SerializedPass& object = writer.Pass(subShader, "", "MotionVectors");
    writer.Variant(object, kObjectMotionProgram, {}, {},
        {"ludex_ObjectToWorld", "ludex_MatrixVP", "_PreviousM", "_PreviousVP", "_NonJitteredVP"},
        {"_MotionVectorDepthBias", "_ForceNoMotion"});
    CameraMotionPass(writer, subShader, false);
    CameraMotionPass(writer, subShader, true);
    return writer;
}

ShaderFixtureWriter MakeSkyboxProceduralShader(int32_t programType)
{
    ShaderFixtureWriter writer("Skybox/Procedural", programType);
    writer.ColorProperty("_SkyTint", 0.5f, 0.5f, 0.5f, 1.0f);
    writer.ColorProperty("_GroundColor", 0.369f, 0.349f, 0.341f, 1.0f);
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
    const MetalVariantSource metal = MetalProgram(kMetalDirection,
        {{"_SkyTint", "_GroundColor", "_WorldSpaceLightPos0", "_LightColor0"}, {"_SunSize", "_Exposure"}, {},
            "    float3 direction = normalize(input.TEXCOORD0);\n"
            "    float3 color = mix(FGlobals._GroundColor.rgb, FGlobals._SkyTint.rgb, smoothstep(-0.02, 0.02, "
            "direction.y));\n"
            "    float sun = step(1.0 - FGlobals._SunSize, dot(direction, "
            "normalize(FGlobals._WorldSpaceLightPos0.xyz)));\n"
            "    color = color * FGlobals._Exposure + FGlobals._LightColor0.rgb * sun;\n"
            "    output.SV_Target0 = half4(half3(color), 1.0h);\n"});
    writer.Variant(pass, code, {}, {"_SkyTint", "_GroundColor", "_WorldSpaceLightPos0", "_LightColor0"}, kMatrices,
        {"_SunSize", "_Exposure"}, &metal);
    return writer;
}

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

namespace
{
    // World position and the view ray (z forward): the camera-space corner in the normal for a
    // full-screen quad, the view-space position for a light volume.
    const char* const kDeferredLightVertex = R"(#version 300 es
#ifdef VERTEX
uniform highp mat4 ludex_ObjectToWorld;
uniform highp mat4 ludex_MatrixVP;
uniform highp mat4 ludex_MatrixV;
uniform highp float _LightAsQuad;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec3 vs_RAY;
void main()
{
    highp vec4 world = ludex_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    gl_Position = ludex_MatrixVP * world;
    highp vec3 view = (ludex_MatrixV * world).xyz * vec3(1.0, 1.0, -1.0);
    vs_RAY = mix(view, in_NORMAL0, _LightAsQuad);
}
#endif
#ifdef FRAGMENT
precision highp float;
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _CameraGBufferTexture0;
uniform highp sampler2D _CameraGBufferTexture1;
uniform highp sampler2D _CameraGBufferTexture2;
uniform highp sampler2D _LightTexture0;
uniform highp sampler2D _LightTextureB0;
#if defined(SPOT) && defined(SHADOWS_NATIVE)
uniform highp sampler2DShadow _ShadowMapTexture;
#else
uniform highp sampler2D _ShadowMapTexture;
#endif
uniform vec4 _CameraDepthDecode;
uniform vec4 _ZBufferParams;
uniform vec4 _ProjectionParams;
uniform vec4 ludex_OrthoParams;
uniform vec3 _WorldSpaceCameraPos;
uniform vec4 _LightPos;
uniform vec4 _LightDir;
uniform vec4 _LightColor;
uniform vec4 _LightShadowData;
uniform float _DstBlend;
uniform mat4 ludex_CameraToWorld;
uniform mat4 ludex_WorldToLight;
uniform mat4 ludex_WorldToShadow0;
in highp vec3 vs_RAY;
layout(location = 0) out mediump vec4 SV_Target0;
float ShadowFade(float shadow, float viewZ)
{
    float fade = clamp(viewZ * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
    return clamp(mix(_LightShadowData.x, 1.0, shadow) + fade, 0.0, 1.0);
}
void main()
{
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    float d = texelFetch(_CameraDepthTexture, pixel, 0).r * _CameraDepthDecode.x + _CameraDepthDecode.y;
    vec3 view;
    if (ludex_OrthoParams.w > 0.5)
        view = vec3(vs_RAY.xy, mix(_ProjectionParams.y, _ProjectionParams.z, d));
    else
        view = vs_RAY * ((1.0 / (_ZBufferParams.z * d + _ZBufferParams.w)) / vs_RAY.z);
    vec3 world = (ludex_CameraToWorld * vec4(view, 1.0)).xyz;
    vec4 albedo = texelFetch(_CameraGBufferTexture0, pixel, 0);
    vec4 specular = texelFetch(_CameraGBufferTexture1, pixel, 0);
    vec3 normal = normalize(texelFetch(_CameraGBufferTexture2, pixel, 0).xyz * 2.0 - 1.0);
    float atten = 1.0;
#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
    vec3 toLight = -_LightDir.xyz;
#if defined(DIRECTIONAL_COOKIE)
    atten *= texture(_LightTexture0, (ludex_WorldToLight * vec4(world, 1.0)).xy).w;
#endif
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
    // Collected in screen space (a kept mask comes with SHADOWS_DEPTH).
    atten *= texelFetch(_ShadowMapTexture, pixel, 0).r;
#endif
#else
    vec3 offset = _LightPos.xyz - world;
    float distanceSq = dot(offset, offset);
    vec3 toLight = offset * inversesqrt(max(distanceSq, 1e-12));
    atten *= texture(_LightTextureB0, vec2(distanceSq * _LightPos.w, 0.5)).r;
#if defined(SPOT)
    vec4 cookie = ludex_WorldToLight * vec4(world, 1.0);
    vec2 uv = cookie.xy / cookie.w;
    // The light's projection has w = -z: points in front of the light have w below 0.
    bool inside = cookie.w < 0.0 && all(greaterThanEqual(uv, vec2(0.0))) && all(lessThanEqual(uv, vec2(1.0)));
    atten *= inside ? texture(_LightTexture0, uv).w : 0.0;
#if defined(SHADOWS_DEPTH)
    vec4 coord = ludex_WorldToShadow0 * vec4(world, 1.0);
    coord.xyz /= coord.w;
#if defined(SHADOWS_NATIVE)
    atten *= ShadowFade(texture(_ShadowMapTexture, vec3(coord.xy, coord.z - 0.004)), view.z);
#else
    atten *= ShadowFade(step(coord.z - 0.004, texture(_ShadowMapTexture, coord.xy).r), view.z);
#endif
#endif
#endif
#endif
    float diffuse = max(0.0, dot(normal, toLight));
    vec3 halfway = normalize(toLight + normalize(_WorldSpaceCameraPos - world));
    float shine = pow(max(0.0, dot(normal, halfway)), exp2(10.0 * specular.a + 1.0));
    vec3 light = (albedo.rgb * diffuse + specular.rgb * shine * step(0.0, diffuse)) * _LightColor.rgb * atten;
    // DstColor x Zero blending accumulates exp2(-light): the final pass decodes the sum.
    SV_Target0 = _DstBlend < 0.5 ? vec4(exp2(-light), 1.0) : vec4(light, 1.0);
}
#endif
)";

    const char* const kDeferredFinalProgram = R"(#version 300 es
#ifdef VERTEX
uniform highp mat4 ludex_ObjectToWorld;
uniform highp mat4 ludex_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
out highp vec2 vs_TEXCOORD0;
void main()
{
    gl_Position = ludex_MatrixVP * (ludex_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_TEXCOORD0 = in_TEXCOORD0;
}
#endif
#ifdef FRAGMENT
precision highp float;
uniform highp sampler2D _LightBuffer;
in highp vec2 vs_TEXCOORD0;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(-log2(max(texture(_LightBuffer, vs_TEXCOORD0).rgb, vec3(1e-6))), 1.0);
}
#endif
)";

    // One variant of the light program per light type and shadow keyword set.
    void AddDeferredLightVariants(ShaderFixtureWriter& writer, SerializedPass& pass, const std::string& program,
        const std::vector<std::string>& floats)
    {
        const std::vector<std::string> vectors = {"_CameraDepthDecode", "_ZBufferParams", "_ProjectionParams",
            "ludex_OrthoParams", "_WorldSpaceCameraPos", "_LightPos", "_LightDir", "_LightColor", "_LightShadowData"};
        const std::vector<std::string> matrices = {"ludex_ObjectToWorld", "ludex_MatrixVP", "ludex_MatrixV",
            "ludex_CameraToWorld", "ludex_WorldToLight", "ludex_WorldToShadow0"};
        const std::vector<std::vector<std::string>> variants = {{"DIRECTIONAL"}, {"DIRECTIONAL_COOKIE"},
            {"DIRECTIONAL", "SHADOWS_DEPTH"}, {"DIRECTIONAL_COOKIE", "SHADOWS_DEPTH"},
            {"DIRECTIONAL", "SHADOWS_SCREEN"}, {"DIRECTIONAL_COOKIE", "SHADOWS_SCREEN"}, {"POINT"}, {"SPOT"},
            {"SPOT", "SHADOWS_DEPTH"}, {"SPOT", "SHADOWS_DEPTH", "SHADOWS_NATIVE"}};
        for (const std::vector<std::string>& keywords : variants)
        {
            std::string defines;
            for (const std::string& keyword : keywords)
                defines += "#define " + keyword + " 1\n";
            std::string code = program;
            code.insert(code.find('\n') + 1, defines);
            writer.Variant(pass, code, keywords, vectors, matrices, floats);
        }
    }

    void NamedValue(SerializedShaderFloatValue& value, float literal, const char* property)
    {
        value.val = literal;
        value.name = FastPropertyName(property);
    }
}

ShaderFixtureWriter MakeDeferredShadingShader(int32_t programType)
{
    ShaderFixtureWriter writer("Hidden/Internal-DeferredShading", programType);
    writer.TextureProperty("_LightTexture0", "white");
    writer.TextureProperty("_LightBuffer", "white");
    writer.FloatProperty("_SrcBlend", 1.0f);
    writer.FloatProperty("_DstBlend", 1.0f);
    writer.FloatProperty("_StencilNonBackground", 128.0f);
    SerializedSubShader& subShader = writer.SubShader(0, {});
    SerializedPass& light = writer.Pass(subShader, "");
    light.m_State.zWrite.val = 0.0f;
    NamedValue(light.m_State.rtBlend[0].srcBlend, 1.0f, "_SrcBlend");
    NamedValue(light.m_State.rtBlend[0].destBlend, 1.0f, "_DstBlend");
    NamedValue(light.m_State.rtBlend[0].srcBlendAlpha, 1.0f, "_SrcBlend");
    NamedValue(light.m_State.rtBlend[0].destBlendAlpha, 1.0f, "_DstBlend");
    AddDeferredLightVariants(writer, light, kDeferredLightVertex, {"_LightAsQuad", "_DstBlend"});
    // Decodes the LDR lighting target over the pixels the G-buffer wrote.
    SerializedPass& composite = writer.Pass(subShader, "");
    composite.m_State.zWrite.val = 0.0f;
    composite.m_State.zTest.val = float(kFuncAlways);
    composite.m_State.culling.val = 0.0f;
    NamedValue(composite.m_State.stencilRef, 128.0f, "_StencilNonBackground");
    NamedValue(composite.m_State.stencilReadMask, 128.0f, "_StencilNonBackground");
    composite.m_State.stencilWriteMask.val = 0.0f;
    composite.m_State.stencilOp.comp.val = float(kFuncEqual);
    writer.Variant(composite, kDeferredFinalProgram, {}, {}, kMatrices);
    return writer;
}

namespace
{
    // The deferred light program reading the pre-pass normals target (normal in rgb, specular
    // power in a) instead of the G-buffer; it writes the light's diffuse colour and a specular
    // luminance, exp2-encoded for the LDR pass.
    std::string PrePassLightProgram(bool hdr)
    {
        std::string code = kDeferredLightVertex;
        const auto replace = [&code](const char* from, const char* to) {
            const size_t at = code.find(from);
            if (at != std::string::npos)
                code.replace(at, std::strlen(from), to);
        };
        replace("uniform highp sampler2D _CameraGBufferTexture0;\n",
            "uniform highp sampler2D _CameraNormalsTexture;\n");
        replace("    vec4 albedo = texelFetch(_CameraGBufferTexture0, pixel, 0);\n"
                "    vec4 specular = texelFetch(_CameraGBufferTexture1, pixel, 0);\n"
                "    vec3 normal = normalize(texelFetch(_CameraGBufferTexture2, pixel, 0).xyz * 2.0 - 1.0);\n",
            "    vec4 normalSpec = texelFetch(_CameraNormalsTexture, pixel, 0);\n"
            "    vec3 normal = normalize(normalSpec.xyz * 2.0 - 1.0);\n"
            "    vec4 specular = vec4(0.0, 0.0, 0.0, normalSpec.a);\n");
        replace(
            "    vec3 light = (albedo.rgb * diffuse + specular.rgb * shine * step(0.0, diffuse)) * _LightColor.rgb * atten;\n"
            "    // DstColor x Zero blending accumulates exp2(-light): the final pass decodes the sum.\n"
            "    SV_Target0 = _DstBlend < 0.5 ? vec4(exp2(-light), 1.0) : vec4(light, 1.0);\n",
            hdr ? "    vec4 light = vec4(_LightColor.rgb * diffuse, dot(_LightColor.rgb, vec3(0.22, 0.707, 0.071)) * shine * "
                  "step(0.0, diffuse)) * atten;\n    SV_Target0 = light;\n"
                : "    vec4 light = vec4(_LightColor.rgb * diffuse, dot(_LightColor.rgb, vec3(0.22, 0.707, 0.071)) * shine * "
                  "step(0.0, diffuse)) * atten;\n    SV_Target0 = exp2(-light);\n");
        return code;
    }
}

ShaderFixtureWriter MakePrePassLightingShader(int32_t programType)
{
    ShaderFixtureWriter writer("Hidden/Internal-PrePassLighting", programType);
    writer.TextureProperty("_LightTexture0", "white");
    SerializedSubShader& subShader = writer.SubShader(0, {});
    // Pass 0 (LDR) multiplies exp2(-light) into a buffer cleared to white; pass 1 (HDR) adds.
    for (const bool hdr : {false, true})
    {
        SerializedPass& light = writer.Pass(subShader, "");
        light.m_State.zWrite.val = 0.0f;
        light.m_State.rtBlend[0].srcBlend.val = hdr ? float(kBlendOne) : float(kBlendDstColor);
        light.m_State.rtBlend[0].destBlend.val = hdr ? float(kBlendOne) : float(kBlendZero);
        light.m_State.rtBlend[0].srcBlendAlpha.val = hdr ? float(kBlendOne) : float(kBlendDstColor);
        light.m_State.rtBlend[0].destBlendAlpha.val = hdr ? float(kBlendOne) : float(kBlendZero);
        AddDeferredLightVariants(writer, light, PrePassLightProgram(hdr), {"_LightAsQuad"});
    }
    return writer;
}

ShaderFixtureWriter MakeStencilWriteShader(int32_t programType)
{
    ShaderFixtureWriter writer("Hidden/Internal-StencilWrite", programType);
    SerializedPass& pass = writer.Pass(writer.SubShader(0, {}), "");
    pass.m_State.zWrite.val = 0.0f;
    pass.m_State.culling.val = 0.0f;
    pass.m_State.rtBlend[0].colMask.val = 0.0f;
    writer.Variant(pass, std::string("#version 300 es\n") + kTransformedVertex + R"(#ifdef FRAGMENT
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(0.0);
}
#endif
)",
        {}, {}, kMatrices);
    return writer;
}

ShaderFixtureWriter MakeUnlitColorShader(int32_t programType)
{
    ShaderFixtureWriter writer("Unlit/Color", programType);
    writer.ColorProperty("_Color", 1.0f, 1.0f, 1.0f, 1.0f);
    SerializedPass& pass = writer.Pass(writer.SubShader(), "");
    Overlay(pass);
    const MetalVariantSource metal = MetalProgram(kMetalTransformed,
        {{"_Color"}, {}, {}, "    output.SV_Target0 = half4(FGlobals._Color);\n"});
    writer.Variant(pass, Program(kTransformedVertex, "    SV_Target0 = _Color;\n", "uniform mediump vec4 _Color;\n"),
        {}, {"_Color"}, kMatrices, {}, &metal);
    return writer;
}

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
    const std::vector<std::string> floats = {"_StaticUV1", "_ConvertToLinearSpace", "_Exposure"};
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

ShaderFixtureWriter MakeGIDebugUV1sAsPositionsShader(int32_t programType)
{
    ShaderFixtureWriter writer("Hidden/GIDebug/UV1sAsPositions", programType);
    writer.ColorProperty("_Color", 1.0f, 1.0f, 1.0f, 1.0f);
    writer.FloatProperty("_StaticUV1", 0.0f);
    SerializedPass& pass = writer.Pass(writer.SubShader(), "");
    Overlay(pass);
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
