#include <string>

#include "Tools/BuiltinShaders/BuiltinShaderPrograms.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

using namespace builtin_shaders;

namespace
{
    struct BlitDepthSource
    {
        bool array;
        bool multisampled;
    };

    // The GLSL ES program: the source's colour into colour and its depth into the depth buffer. A
    // multisampled depth is read at its first sample; an array's layer is "_ArraySliceIndex".
    std::string BlitDepthProgramGLES(const BlitDepthSource& source)
    {
        std::string uniforms = source.array
            ? "uniform mediump sampler2DArray _MainTex;\n"
            : "uniform mediump sampler2D _MainTex;\n";
        uniforms += source.multisampled
            ? (source.array ? "uniform highp sampler2DMSArray _DepthTex;\n" : "uniform highp sampler2DMS _DepthTex;\n")
            : (source.array ? "uniform highp sampler2DArray _DepthTex;\n" : "uniform highp sampler2D _DepthTex;\n");
        if (source.array)
            uniforms += "uniform highp float _ArraySliceIndex;\n";
        std::string body = source.array
            ? "    highp vec3 at = vec3(vs_TEXCOORD0, _ArraySliceIndex);\n    SV_Target0 = texture(_MainTex, at);\n"
            : "    SV_Target0 = texture(_MainTex, vs_TEXCOORD0);\n";
        if (!source.multisampled)
            body += source.array
                ? "    gl_FragDepth = texture(_DepthTex, at).r;\n"
                : "    gl_FragDepth = texture(_DepthTex, vs_TEXCOORD0).r;\n";
        else if (source.array)
            body += "    highp ivec2 size = textureSize(_DepthTex).xy;\n"
                    "    highp ivec2 texel = ivec2(vs_TEXCOORD0 * vec2(size));\n"
                    "    gl_FragDepth = texelFetch(_DepthTex, ivec3(texel, int(_ArraySliceIndex + 0.5)), 0).r;\n";
        else
            body += "    highp ivec2 texel = ivec2(vs_TEXCOORD0 * vec2(textureSize(_DepthTex)));\n"
                    "    gl_FragDepth = texelFetch(_DepthTex, texel, 0).r;\n";
        std::string code = Program(kTransformedVertex, body.c_str(), uniforms.c_str());
        // Multisampled samplers need 3.10, their arrays 3.20.
        if (source.multisampled)
            code.replace(0, std::string("#version 300 es").size(),
                source.array ? "#version 320 es" : "#version 310 es");
        return code;
    }

    MetalVariantSource BlitDepthProgramMetal(const BlitDepthSource& source)
    {
        MetalFragmentDesc fragment;
        fragment.textures = {{"_MainTex", source.array ? 5 : 2}, {"_DepthTex", source.array ? 5 : 2}};
        if (source.array)
            fragment.floats = {"_ArraySliceIndex"};
        fragment.textureTypes = {source.array ? "texture2d_array<half, access::sample>" : "",
            source.multisampled
                ? (source.array ? "depth2d_ms_array<float, access::read>" : "depth2d_ms<float, access::read>")
                : (source.array ? "depth2d_array<float, access::sample>" : "depth2d<float, access::sample>")};
        fragment.writesDepth = true;
        const std::string slice = "uint(FGlobals._ArraySliceIndex + 0.5)";
        std::string body = source.array
            ? "    output.SV_Target0 = _MainTex.sample(sampler_MainTex, input.TEXCOORD0, " + slice + ");\n"
            : "    output.SV_Target0 = _MainTex.sample(sampler_MainTex, input.TEXCOORD0);\n";
        if (!source.multisampled)
            body += source.array
                ? "    output.mtl_Depth = _DepthTex.sample(sampler_DepthTex, input.TEXCOORD0, " + slice + ");\n"
                : "    output.mtl_Depth = _DepthTex.sample(sampler_DepthTex, input.TEXCOORD0);\n";
        else
            body +=
                "    uint2 texel = uint2(input.TEXCOORD0 * float2(_DepthTex.get_width(), _DepthTex.get_height()));\n" +
                std::string(source.array
                        ? "    output.mtl_Depth = _DepthTex.read(texel, " + slice + ", 0);\n"
                        : "    output.mtl_Depth = _DepthTex.read(texel, 0);\n");
        fragment.body = body;
        return MetalProgram(kMetalTransformed, fragment);
    }

    ShaderFixtureWriter MakeBlitDepthShader(const char* name, const BlitDepthSource& source, int32_t programType)
    {
        ShaderFixtureWriter writer(name, programType);
        const int dimension = source.array ? 5 : 2;
        writer.TextureProperty("_MainTex", "white", dimension);
        // Without a depth of the source the default stands for the far plane.
        writer.TextureProperty("_DepthTex", "white", dimension);
        if (source.array)
            writer.FloatProperty("_ArraySliceIndex", 0.0f);
        SerializedPass& pass = writer.Pass(writer.SubShader(), "");
        pass.m_State.zTest.val = 8.0f;
        pass.m_State.zWrite.val = 1.0f;
        pass.m_State.culling.val = 0.0f;
        const MetalVariantSource metal = BlitDepthProgramMetal(source);
        writer.Variant(pass, BlitDepthProgramGLES(source), {}, {}, kMatrices,
            source.array ? std::vector<std::string>{"_ArraySliceIndex"} : std::vector<std::string>{}, &metal);
        return writer;
    }
}

ShaderFixtureWriter MakeBlitToDepthShader(int32_t programType)
{
    return MakeBlitDepthShader("Hidden/BlitToDepth", {false, false}, programType);
}

ShaderFixtureWriter MakeBlitToDepthMSAAShader(int32_t programType)
{
    return MakeBlitDepthShader("Hidden/BlitToDepth_MSAA", {false, true}, programType);
}

ShaderFixtureWriter MakeBlitTexArraySliceToDepthShader(int32_t programType)
{
    return MakeBlitDepthShader("Hidden/VR/BlitTexArraySliceToDepth", {true, false}, programType);
}

ShaderFixtureWriter MakeBlitTexArraySliceToDepthMSAAShader(int32_t programType)
{
    return MakeBlitDepthShader("Hidden/VR/BlitTexArraySliceToDepth_MSAA", {true, true}, programType);
}
