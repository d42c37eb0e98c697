/*
 * Builds the shader fixtures for blits that write depth, colour or both, each with a GLSL ES
 * program and a matching Metal one. The public functions only choose a name and the kind of
 * source; two shared builders turn that choice into properties, a single pass and the two program
 * texts, and the depth copy is assembled on its own. A property, its uniform in the GLSL text, its
 * entry in the Metal description and the name given to Variant have to agree, so a change to one
 * has to be made in all of them.
 */
#include <string>

#include "Tools/BuiltinShaders/BuiltinShaderPrograms.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

using namespace builtin_shaders;

namespace
{
    // The two flags are independent, and the four public depth blits below cover their four
    // combinations. They are filled by position, so {true, false} is an array that is not
    // multisampled.
    struct BlitDepthSource
    {
        bool array;
        bool multisampled;
    };

    // The GLSL ES program: the source's colour into colour and its depth into the depth buffer. A
    // multisampled source (bound multisampled) is read at its first sample; an array's layer is
    // "_ArraySliceIndex".
    std::string BlitDepthProgramGLES(const BlitDepthSource& source)
    {
        std::string body;
        const char* sampler = nullptr;
        if (!source.multisampled)
        {
            sampler = source.array ? "sampler2DArray" : "sampler2D";
            // A layer is the third texture coordinate here and needs no rounding, because
            // texture() on an array picks the nearest layer itself.
            body = source.array
                ? "    highp vec3 at = vec3(vs_TEXCOORD0, _ArraySliceIndex);\n"
                : "    highp vec2 at = vs_TEXCOORD0;\n";
            body += "    SV_Target0 = texture(_MainTex, at);\n    gl_FragDepth = texture(_DepthTex, at).r;\n";
        }
        else
        {
            sampler = source.array ? "sampler2DMSArray" : "sampler2DMS";
            // texelFetch takes whole texels, so the coordinate is scaled by the size: 0.5 across a
            // width of 1920 is texel 960. For an array textureSize also returns the layer count,
            // which .xy drops. The depth texture's size serves both fetches, so the colour texture
            // has to match it.
            body = "    highp ivec2 texel = ivec2(vs_TEXCOORD0 * vec2(textureSize(_DepthTex).xy));\n";
            body += source.array
                ? "    highp ivec3 at = ivec3(texel, int(_ArraySliceIndex + 0.5));\n"
                : "    highp ivec2 at = texel;\n";
            body += "    SV_Target0 = texelFetch(_MainTex, at, 0);\n"
                    "    gl_FragDepth = texelFetch(_DepthTex, at, 0).r;\n";
        }
        // Colour gets by with mediump, but depth is declared highp so that it is not rounded on
        // its way to gl_FragDepth.
        std::string uniforms = std::string("uniform mediump ") + sampler + " _MainTex;\nuniform highp " + sampler +
            " _DepthTex;\n";
        if (source.array)
            uniforms += "uniform highp float _ArraySliceIndex;\n";
        // The replacement below counts on this text opening with the "#version 300 es" line: it
        // overwrites the first 15 characters without searching for them, so nothing may be put in
        // front.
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
        // The dimension follows the same rule as the texture properties of the shader, 5 for an
        // array and 2 otherwise. The type names assigned below are in the same order as these
        // entries.
        fragment.textures = {{"_MainTex", source.array ? 5 : 2}, {"_DepthTex", source.array ? 5 : 2}};
        if (source.array)
            fragment.floats = {"_ArraySliceIndex"};
        if (source.multisampled)
            fragment.textureTypes = {
                source.array ? "texture2d_ms_array<half, access::read>" : "texture2d_ms<half, access::read>",
                source.array ? "depth2d_ms_array<float, access::read>" : "depth2d_ms<float, access::read>"};
        else
            fragment.textureTypes = {source.array ? "texture2d_array<half, access::sample>" : "",
                source.array ? "depth2d_array<float, access::sample>" : "depth2d<float, access::sample>"};
        fragment.writesDepth = true;
        // An extra argument spliced into both texture calls, leaving them unchanged for a source
        // without layers. Converting to uint truncates, so 0.5 is added first: an index that
        // arrives as 1.9999 still selects layer 2.
        const std::string slice = source.array ? ", uint(FGlobals._ArraySliceIndex + 0.5)" : "";
        if (!source.multisampled)
            fragment.body = "    output.SV_Target0 = _MainTex.sample(sampler_MainTex, input.TEXCOORD0" + slice +
                ");\n    output.mtl_Depth = _DepthTex.sample(sampler_DepthTex, input.TEXCOORD0" + slice + ");\n";
        else
            fragment.body =
                "    uint2 texel = uint2(input.TEXCOORD0 * float2(_DepthTex.get_width(), _DepthTex.get_height()));\n"
                "    output.SV_Target0 = _MainTex.read(texel" +
                slice + ", 0);\n    output.mtl_Depth = _DepthTex.read(texel" + slice + ", 0);\n";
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
        // 0 writes the depth alone.
        writer.FloatProperty("_ColorMask", 15.0f);
        SerializedPass& pass = writer.Pass(writer.SubShader(), "");
        // The mask is bound to the property by name, so a material can switch colour writes off
        // without another shader variant.
        pass.m_State.rtBlend[0].colMask.name.Init("_ColorMask");
        pass.m_State.zTest.val = 8.0f;
        // The depth the program computes reaches the buffer only while depth writes are on.
        pass.m_State.zWrite.val = 1.0f;
        pass.m_State.culling.val = 0.0f;
        const MetalVariantSource metal = BlitDepthProgramMetal(source);
        // No "_MainTex_ST" is passed, unlike for the shaders built on kScaledTextureVertex. Both
        // vectors are spelled out because a bare braced list cannot be an operand of the
        // conditional operator.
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

// The one combination that needs GLSL ES 3.20, because it declares sampler2DMSArray.
ShaderFixtureWriter MakeBlitTexArraySliceToDepthMSAAShader(int32_t programType)
{
    return MakeBlitDepthShader("Hidden/VR/BlitTexArraySliceToDepth_MSAA", {true, true}, programType);
}

namespace
{
    // A colour copy over everything through "_MainTex_ST" (a blit's scale and offset): from a 2D source, or
    // from the "_ArraySliceIndex" layer of an array.
    ShaderFixtureWriter MakeBlitColorShader(const char* name, bool fromArray, bool withSlice, int32_t programType)
    {
        ShaderFixtureWriter writer(name, programType);
        writer.TextureProperty("_MainTex", "white", fromArray ? 5 : 2);
        // Separate from fromArray: a shader can expose the slice property although its programs
        // read a plain 2D texture and never use the index.
        if (withSlice)
            writer.FloatProperty("_ArraySliceIndex", 0.0f);
        SerializedPass& pass = writer.Pass(writer.SubShader(), "");
        Overlay(pass);
        MetalFragmentDesc fragment;
        fragment.textures = {{"_MainTex", fromArray ? 5 : 2}};
        if (fromArray)
        {
            // The body reads the index as a member of FGlobals, so it has to be listed here as
            // well as in the call to Variant.
            fragment.floats = {"_ArraySliceIndex"};
            fragment.textureTypes = {"texture2d_array<half, access::sample>"};
            fragment.body = "    output.SV_Target0 = _MainTex.sample(sampler_MainTex, input.TEXCOORD0, "
                            "uint(FGlobals._ArraySliceIndex + 0.5));\n";
        }
        else
            fragment.body = "    output.SV_Target0 = _MainTex.sample(sampler_MainTex, input.TEXCOORD0);\n";
        const MetalVariantSource metal = MetalProgram(kMetalTransformed, fragment);
        const std::string code = fromArray
            ? Program(kScaledTextureVertex,
                  "    SV_Target0 = texture(_MainTex, vec3(vs_TEXCOORD0, _ArraySliceIndex));\n",
                  "uniform mediump sampler2DArray _MainTex;\nuniform highp float _ArraySliceIndex;\n")
            : Program(kScaledTextureVertex, "    SV_Target0 = texture(_MainTex, vs_TEXCOORD0);\n",
                  "uniform mediump sampler2D _MainTex;\n");
        writer.Variant(pass, code, {}, {"_MainTex_ST"}, kMatrices,
            fromArray ? std::vector<std::string>{"_ArraySliceIndex"} : std::vector<std::string>{}, &metal);
        return writer;
    }
}

ShaderFixtureWriter MakeBlitTexArraySliceShader(int32_t programType)
{
    return MakeBlitColorShader("Hidden/VR/BlitTexArraySlice", true, true, programType);
}

// Takes the 2D path, so the slice index is only a property here and neither program reads it.
ShaderFixtureWriter MakeBlitFromTex2DToTexArraySliceShader(int32_t programType)
{
    // The destination's layer is the one bound as the target.
    return MakeBlitColorShader("Hidden/VR/BlitFromTex2DToTexArraySlice", false, true, programType);
}

ShaderFixtureWriter MakeBlitCopyDepthShader(int32_t programType)
{
    // A depth texture's depth into the depth buffer and, as grey, into colour.
    ShaderFixtureWriter writer("Hidden/BlitCopyDepth", programType);
    writer.TextureProperty("_MainTex", "white");
    SerializedPass& pass = writer.Pass(writer.SubShader(), "");
    pass.m_State.zTest.val = 8.0f;
    pass.m_State.zWrite.val = 1.0f;
    pass.m_State.culling.val = 0.0f;
    MetalFragmentDesc fragment;
    fragment.textures = {{"_MainTex", 2}};
    // Sampling a depth2d gives a single float, not a vector, which is why the Metal body takes no
    // component while the GLSL one takes .r.
    fragment.textureTypes = {"depth2d<float, access::sample>"};
    // Goes together with the body's assignment to output.mtl_Depth.
    fragment.writesDepth = true;
    fragment.body = "    float depth = _MainTex.sample(sampler_MainTex, input.TEXCOORD0);\n"
                    "    output.SV_Target0 = half4(depth);\n    output.mtl_Depth = depth;\n";
    const MetalVariantSource metal = MetalProgram(kMetalTransformed, fragment);
    // One highp sample feeds both outputs, so the grey value and the written depth come from the
    // same texel read.
    writer.Variant(pass,
        Program(kScaledTextureVertex,
            "    highp float depth = texture(_MainTex, vs_TEXCOORD0).r;\n"
            "    SV_Target0 = vec4(depth);\n    gl_FragDepth = depth;\n",
            "uniform highp sampler2D _MainTex;\n"),
        {}, {"_MainTex_ST"}, kMatrices, {}, &metal);
    return writer;
}
