/*
 * Assembles the source text of the built-in shaders, in GLSL ES and in Metal, from shared vertex
 * stages and a caller's fragment body, and sets the usual pass states. Program joins both GLSL
 * stages in one text behind VERTEX and FRAGMENT, while MetalProgram makes one source per stage
 * from a MetalVertexKind, which settles the vertex inputs, the varyings and the channel list
 * together. SinglePassStereoProgramGLES takes a finished GLSL program and rewrites it line by line
 * for two eyes. The work is plain string building, so a misspelt name in a body passes through
 * unnoticed here.
 */
#include "Tools/BuiltinShaders/BuiltinShaderPrograms.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace builtin_shaders
{
    // kTransformedVertex with the texture coordinate through "_MainTex_ST" (the mirror's flip).
    const char* const kScaledTextureVertex = R"(
#ifdef VERTEX
uniform highp mat4 ludex_ObjectToWorld;
uniform highp mat4 ludex_MatrixVP;
uniform highp vec4 _MainTex_ST;
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
out mediump vec4 vs_COLOR0;
out highp vec2 vs_TEXCOORD0;
void main()
{
    gl_Position = ludex_MatrixVP * (ludex_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_COLOR0 = vec4(1.0);
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
}
#endif
)";

    // vs_TEXCOORD1 is the position before the world matrix, so a rectangle compared with it has to
    // be in that same space. A fragment stage that reads it must declare the input itself, since
    // Program declares just vs_COLOR0 and vs_TEXCOORD0.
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

    // The uniforms land at global scope and the body inside main, so the body is bare statements
    // that assign SV_Target0. fragmentUniforms may also declare further inputs, as the UI shader
    // does with vs_TEXCOORD1. The vertex text must bring its own VERTEX guard; the guard added
    // here covers the fragment half alone.
    std::string Program(const char* vertex, const char* fragmentBody, const char* fragmentUniforms)
    {
        std::string code = kStandardProgramVersionLine;
        code += vertex;
        // GLSL ES has no default float precision in fragment shaders, so a plain float in a body
        // would not compile without this statement. It stands before the uniforms so that it
        // covers them too.
        code += "#ifdef FRAGMENT\nprecision mediump float;\n";
        code += fragmentUniforms;
        code += "in mediump vec4 vs_COLOR0;\nin highp vec2 vs_TEXCOORD0;\n"
                "layout(location = 0) out mediump vec4 SV_Target0;\nvoid main()\n{\n";
        code += fragmentBody;
        code += "}\n#endif\n";
        return code;
    }

    // The header's extern declaration gives this const external linkage. It is a vector built at
    // start-up, so static initialisers in other source files must not rely on it being filled yet.
    const std::vector<std::string> kMatrices = {"ludex_ObjectToWorld", "ludex_MatrixVP"};

    namespace
    {
        const char* const kMetalPrelude = "#include <metal_stdlib>\n#include <metal_texture>\nusing namespace metal;\n";

        // The vertex stage's output, which is also the fragment stage's input.
        std::string MetalVaryings(MetalVertexKind kind)
        {
            // Both stages paste this list into their own struct and Metal pairs the members by
            // their user(...) names. A member added here must also be written in MetalVertexStage,
            // or the fragment stage reads an unset value.
            std::string members = kind == kMetalDirection ? "" : "    half4 COLOR0 [[user(COLOR0)]];\n";
            members += kind == kMetalDirection
                ? "    float3 TEXCOORD0 [[user(TEXCOORD0)]];\n"
                : "    float2 TEXCOORD0 [[user(TEXCOORD0)]];\n";
            if (kind == kMetalUi || kind == kMetalGUI)
                members += "    float2 TEXCOORD1 [[user(TEXCOORD1)]];\n";
            if (kind == kMetalGUI)
                members += "    float2 TEXCOORD2 [[user(TEXCOORD2)]];\n";
            return members;
        }

        // Writes the uniform block, the input and output structs and main in that order, because
        // Metal needs a type declared before its use. Every condition on kind has to agree across
        // these parts: a member that is declared for a kind is also the one assigned for it.
        MetalStageSource MetalVertexStage(MetalVertexKind kind)
        {
            MetalStageSource stage;
            // Clip-space positions need no matrices, so that kind gets neither VGlobals_Type nor
            // the buffer argument, and matrixUniforms stays empty.
            const bool transformed = kind != kMetalClipSpace;
            std::string& source = stage.source;
            source = kMetalPrelude;
            if (kind == kMetalGUI)
            {
                source += "struct VGlobals_Type\n{\n    float4x4 ludex_ObjectToWorld;\n    float4x4 ludex_MatrixV;\n"
                          "    float4x4 ludex_MatrixVP;\n    float4x4 ludex_GUIClipTextureMatrix;\n};\n";
                // The names repeat the members of VGlobals_Type in the same order; change the
                // struct and this list together.
                stage.matrixUniforms = {"ludex_ObjectToWorld", "ludex_MatrixV", "ludex_MatrixVP",
                    "ludex_GUIClipTextureMatrix"};
            }
            else if (transformed)
            {
                source +=
                    "struct VGlobals_Type\n{\n    float4x4 ludex_ObjectToWorld;\n    float4x4 ludex_MatrixVP;\n};\n";
                stage.matrixUniforms = kMatrices;
            }
            // The attribute numbers are the channels that MetalProgram lists in vertexChannels: 0
            // for the position, 3 for the colour and 4 for the texture coordinate.
            source += "struct Mtl_VertexIn\n{\n    float4 POSITION0 [[attribute(0)]];\n";
            source += kind == kMetalDirection
                ? "    float3 TEXCOORD0 [[attribute(4)]];\n"
                : "    half4 COLOR0 [[attribute(3)]];\n"
                  "    float2 TEXCOORD0 [[attribute(4)]];\n";
            source += "};\nstruct Mtl_VertexOut\n{\n    float4 mtl_Position [[position]];\n" + MetalVaryings(kind) +
                "};\n";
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
            // TEXCOORD1 differs by kind: kMetalUi passes the untransformed position, while this
            // one passes the position after world and view but before projection. The clip-texture
            // matrix is applied to that same view-space point.
            if (kind == kMetalGUI)
                source +=
                    "    float4 gui = VGlobals.ludex_MatrixV * (VGlobals.ludex_ObjectToWorld * "
                    "float4(input.POSITION0.xyz, 1.0));\n"
                    "    output.TEXCOORD1 = gui.xy;\n"
                    "    output.TEXCOORD2 = (VGlobals.ludex_GUIClipTextureMatrix * gui).xy;\n";
            source += "    return output;\n}\n";
            return stage;
        }

        // Turns the description into a complete fragment source and copies its names into the
        // stage's uniform and texture lists, so text and lists come from the same data.
        MetalStageSource MetalFragmentStage(MetalVertexKind kind, const MetalFragmentDesc& desc)
        {
            MetalStageSource stage;
            stage.vectorUniforms = desc.vectors;
            stage.floatUniforms = desc.floats;
            stage.textures = desc.textures;
            std::string& source = stage.source;
            source = kMetalPrelude;
            // With no vectors and no floats, both the struct and its buffer argument are left out,
            // so a body may name FGlobals only if the description lists at least one of them.
            const bool hasBlock = !desc.vectors.empty() || !desc.floats.empty();
            if (hasBlock)
            {
                source += "struct FGlobals_Type\n{\n";
                // The vectors come first, at 16 bytes each, so the floats after them start on a
                // multiple of 16.
                for (const std::string& name : desc.vectors)
                    source += "    float4 " + name + ";\n";
                // Each float on its own 16 bytes, as the block lays them out; "name[N]" is an array of
                // N packed floats, padded to 16 bytes.
                for (const std::string& name : desc.floats)
                {
                    const size_t open = name.find('[');
                    const std::string bare = name.substr(0, open);
                    // std::stoi stops at the closing bracket: "_W[8]" gives the bare name "_W" and
                    // a count of 8. Without a bracket, substr keeps the whole name and the count
                    // is 1. Text that is not a number after the bracket makes std::stoi throw.
                    const int count = open == std::string::npos ? 1 : std::stoi(name.substr(open + 1));
                    source += "    float " + name + ";\n";
                    if (count % 4 != 0)
                        source += "    float" + (4 - count % 4 == 1 ? std::string() : std::to_string(4 - count % 4)) +
                            " " + bare + "_pad;\n";
                }
                source += "};\n";
            }
            source += "struct Mtl_FragmentIn\n{\n" + MetalVaryings(kind) + "};\n";
            source += "struct Mtl_FragmentOut\n{\n    half4 SV_Target0 [[color(0)]];\n";
            if (desc.writesDepth)
                source += "    float mtl_Depth [[depth(any)]];\n";
            source += "};\n";
            source += "fragment Mtl_FragmentOut xlatMtlMain(\n";
            if (hasBlock)
                source += "    constant FGlobals_Type& FGlobals [[buffer(0)]],\n";
            // A texture's place in desc.textures is both its texture and its sampler index, so
            // reordering the list moves the bindings.
            for (size_t i = 0; i < desc.textures.size(); ++i)
            {
                const std::string& name = desc.textures[i].name;
                const std::string index = std::to_string(i);
                source += "    sampler sampler" + name + " [[sampler(" + index + ")]],\n";
                // textureTypes may be shorter than textures; a missing entry counts like an empty
                // one and falls back to the type for the dimension.
                const bool typed = i < desc.textureTypes.size() && !desc.textureTypes[i].empty();
                const std::string type = typed ? desc.textureTypes[i]
                    : desc.textures[i].dimension == 4
                    ? "texturecube<half, access::sample>"
                    : "texture2d<half, access::sample>";
                source += "    " + type + " " + name + " [[texture(" + index + ")]],\n";
            }
            source += "    Mtl_FragmentIn input [[stage_in]])\n{\n    Mtl_FragmentOut output;\n";
            // The body runs with input, output and, where present, FGlobals in scope. It sets
            // output.SV_Target0, and output.mtl_Depth when writesDepth is on, and leaves the
            // return to the next line.
            source += desc.body;
            source += "    return output;\n}\n";
            return stage;
        }

    }

    MetalVariantSource MetalProgram(MetalVertexKind kind, const MetalFragmentDesc& fragment)
    {
        MetalVariantSource program;
        program.vertex = MetalVertexStage(kind);
        program.fragment = MetalFragmentStage(kind, fragment);
        // These must equal the attribute numbers in Mtl_VertexIn; the direction kind has no colour
        // input, hence no 3.
        program.vertexChannels = kind == kMetalDirection ? std::vector<int>{0, 4} : std::vector<int>{0, 3, 4};
        return program;
    }

    const std::vector<MetalStageSource::Texture> kMainTexture = {{"_MainTex", 2}};

    void Overlay(SerializedPass& pass)
    {
        pass.m_State.zTest.val = 8.0f;
        pass.m_State.zWrite.val = 0.0f;
        pass.m_State.culling.val = 0.0f;
    }

    // Colour is mixed by source alpha, but alpha itself is added with factor one, so coverage
    // accumulates: 0.5 over 0.5 gives 0.5 + 0.5 * 0.5 = 0.75, where the colour factors would give
    // 0.5. Only the first render target is set.
    void AlphaBlended(SerializedPass& pass)
    {
        SerializedShaderRTBlendState& blend = pass.m_State.rtBlend[0];
        blend.srcBlend.val = kBlendSrcAlpha;
        blend.destBlend.val = kBlendOneMinusSrcAlpha;
        blend.srcBlendAlpha.val = kBlendOne;
        blend.destBlendAlpha.val = kBlendOneMinusSrcAlpha;
    }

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

    // Binds states to properties by name, so a shader that calls this also needs
    // StencilProperties, with the same spelling in both. It sets the colour mask of rtBlend[0] and
    // leaves the factors from AlphaBlended alone.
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

namespace
{
    // The text starts without a line break and ends with one, so it fits between two whole lines.
    // Each member states its precision because the blocks come before the fragment stage's
    // precision statement.
    const char* const kStereoBlocksGLES = R"(#define LUDEX_SINGLE_PASS_STEREO 1
layout(std140) uniform LudexStereoGlobals
{
    highp mat4 ludex_StereoMatrixP[2];
    highp mat4 ludex_StereoMatrixV[2];
    highp mat4 ludex_StereoMatrixInvV[2];
    highp mat4 ludex_StereoMatrixVP[2];
    highp mat4 ludex_StereoCameraProjection[2];
    highp mat4 ludex_StereoCameraInvProjection[2];
    highp mat4 ludex_StereoWorldToCamera[2];
    highp mat4 ludex_StereoCameraToWorld[2];
    highp vec4 ludex_StereoWorldSpaceCameraPos[2];
    highp vec4 ludex_StereoScaleOffset[2];
};
layout(std140) uniform LudexStereoEyeIndex { highp int ludex_StereoEyeIndex; };
)";

    // The mono names and what the drawing eye reads for them.
    const std::pair<const char*, const char*> kEyeReads[] = {
        {"ludex_MatrixVP", "ludex_StereoMatrixVP[ludex_StereoEyeIndex]"},
        {"ludex_MatrixV", "ludex_StereoMatrixV[ludex_StereoEyeIndex]"},
        {"ludex_CameraToWorld", "ludex_StereoCameraToWorld[ludex_StereoEyeIndex]"},
        {"_WorldSpaceCameraPos", "ludex_StereoWorldSpaceCameraPos[ludex_StereoEyeIndex].xyz"},
    };

    bool IsNamePart(char c)
    {
        // The cast matters: std::isalnum is undefined for a negative char, which a non-ASCII byte
        // can be.
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
    }

    // The line with every whole-word use of a mono name read for the eye.
    std::string ReadForEye(std::string line)
    {
        for (const auto& [mono, eye] : kEyeReads)
        {
            const size_t length = std::strlen(mono);
            for (size_t at = line.find(mono); at != std::string::npos; at = line.find(mono, at))
            {
                // Keeps longer names intact: "ludex_MatrixV" is also found at the start of
                // "ludex_MatrixVP", but the "P" behind it makes that no whole word.
                const bool whole = (at == 0 || !IsNamePart(line[at - 1])) &&
                    (at + length >= line.size() || !IsNamePart(line[at + length]));
                if (!whole)
                {
                    at += length;
                    continue;
                }
                line.replace(at, length, eye);
                // Continues behind the inserted text, so a replacement is not searched again for
                // the same name.
                at += std::strlen(eye);
            }
        }
        return line;
    }
}

// Inserts the stereo blocks after the first line and copies the rest. With eyeMatrices off, the
// lines stay as they are and the blocks are merely declared.
std::string SinglePassStereoProgramGLES(const std::string& program, bool eyeMatrices)
{
    // The #version line must stay first in GLSL ES, so the blocks go behind it. Without any line
    // break, npos + 1 wraps to 0 and the blocks lead the text.
    const size_t firstLine = program.find('\n') + 1;
    std::string out = program.substr(0, firstLine) + kStereoBlocksGLES;
    for (size_t at = firstLine; at < program.size();)
    {
        const size_t end = std::min(program.find('\n', at), program.size());
        // rfind at position 0 is a starts-with test, so only declarations in the first column are
        // spared. An indented "uniform" line would have its name replaced by an array read and no
        // longer compile.
        const std::string line = program.substr(at, end - at);
        // Declarations keep their mono uniforms.
        out += eyeMatrices && line.rfind("uniform ", 0) != 0 ? ReadForEye(line) : line;
        // A last line without a line break gets none here either, so the ending of the program is
        // preserved.
        if (end < program.size())
            out += '\n';
        at = end + 1;
    }
    return out;
}
