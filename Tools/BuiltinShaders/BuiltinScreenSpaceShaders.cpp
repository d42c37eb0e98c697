/*
 * Builds the shaders that work from the camera's depth texture or from positions: the screen-space
 * shadow mask, motion vectors, and a pass that writes world positions as colour. The shadow mask
 * has two subshaders, hard and soft, whose variants differ in how a pixel finds its cascade.
 * Motion vectors have an object pass followed by two camera passes, the second also writing depth.
 * Most variants come from fixed GLSL text, with #defines inserted after the #version line where a
 * pass needs them, and the uniform lists beside them must match the names in that text.
 */
#include "Tools/BuiltinShaders/BuiltinShaders.h"

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Tools/BuiltinShaders/BuiltinShaderPrograms.h"

using namespace builtin_shaders;

namespace
{
    // Holds both stages despite its name. CascadeWeights gives at most one weight of 1 in the
    // sphere mode: a pixel inside spheres 1, 2 and 3 but not 0 starts as (0, 1, 1, 1), and
    // subtracting each left neighbour leaves (0, 1, 0, 0). The depth mode includes the near bound
    // and excludes the far one, so a shared boundary belongs to the later cascade. A pixel with no
    // cascade counts as lit.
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
#if defined(LUDEX_SHADOW_SAMPLERS)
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
#if defined(LUDEX_SHADOW_SAMPLERS)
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

    // One pass whose variants choose the cascade by split spheres, by view depth or take the first,
    // each with its single-pass stereo twin.
    void ScreenShadowPass(ShaderFixtureWriter& writer, SerializedSubShader& subShader, bool soft)
    {
        SerializedPass& pass = writer.Pass(subShader, "");
        pass.m_State.zWrite.val = 0.0f;
        // The shader reads scene depth from a texture, so the drawn quad's own depth must not
        // reject pixels.
        pass.m_State.zTest.val = float(kFuncAlways);
        pass.m_State.culling.val = 0.0f;
        // One list for the three cascade modes; a variant declares the split spheres and split
        // depths alike and uses those its mode needs.
        const std::vector<std::string> vectors = {"_CameraDepthDecode", "_ZBufferParams", "ludex_OrthoParams",
            "_ProjectionParams", "_LightSplitsNear", "_LightSplitsFar", "ludex_ShadowSplitSpheres0",
            "ludex_ShadowSplitSpheres1", "ludex_ShadowSplitSpheres2", "ludex_ShadowSplitSpheres3",
            "ludex_ShadowSplitSqRadii", "_LightShadowData", "ludex_ShadowFadeCenterAndType"};
        const std::vector<std::string> matrices = {"ludex_ObjectToWorld", "ludex_MatrixVP", "ludex_CameraToWorld",
            "ludex_WorldToShadow0", "ludex_WorldToShadow1", "ludex_WorldToShadow2", "ludex_WorldToShadow3"};
        // Softness is a define in the text and not a variant keyword; the subshader's
        // ShadowmapFilter tag tells the two apart. Soft averages 3 by 3 comparisons: with 6 of 9
        // lit and _LightShadowData.x at 0.25, the mask is 0.25 + 0.75 * 6 / 9 = 0.75, before the
        // distance fade.
        const std::string filter = soft ? "#define SHADOWS_SOFT_FILTER 1\n" : "";
        // The empty set selects the cascade by view depth, the #else branch in CascadeWeights.
        // Three modes with two variants each give six variants per subshader.
        const std::vector<std::vector<std::string>> cascades = {{}, {"SHADOWS_SINGLE_CASCADE"},
            {"SHADOWS_SPLIT_SPHERES"}};
        for (const std::vector<std::string>& cascade : cascades)
        {
            std::vector<std::string> keywords = cascade;
            std::string defines = filter;
            for (const std::string& keyword : keywords)
                defines += "#define " + keyword + " 1\n";
            // Added after the defines are built, so it is part of the variant's keyword set but
            // not of its source, which does not test it.
            keywords.insert(keywords.begin(), "SHADOWS_DEPTH");
            std::string code = kScreenShadowVertex;
            // Goes just behind the first line break, because #version has to stay the first line.
            // This relies on the raw string starting with #version directly after its opening
            // bracket.
            code.insert(code.find('\n') + 1, defines);
            writer.Variant(pass, code, keywords, vectors, matrices);
            // Each eye rebuilds its positions with its own camera.
            keywords.push_back(kSinglePassStereoKeywordName);
            // Made from `code` with the defines already in it, so the twin has the same cascade
            // mode and filter. The stereo keyword is pushed after the mono variant is written,
            // which keeps it out of that one.
            writer.Variant(pass, SinglePassStereoProgramGLES(code), keywords, vectors, matrices);
        }
    }
}

ShaderFixtureWriter MakeScreenSpaceShadowsShader(int32_t programType)
{
    ShaderFixtureWriter writer("Hidden/Internal-ScreenShadowMask", programType);
    // The two subshaders differ in their tag and in the filter define. The hard one is completed
    // before the second is requested.
    ScreenShadowPass(writer, writer.SubShader(0, {{"ShadowmapFilter", "HardShadow"}}), false);
    ScreenShadowPass(writer, writer.SubShader(0, {{"ShadowmapFilter", "PCF_SOFT"}}), true);
    return writer;
}

namespace
{
    // Both positions leave out the jitter that gl_Position may carry through ludex_MatrixVP, so
    // jitter does not show up as motion. The divide by w is done per pixel, as the quotient does
    // not interpolate linearly. Half the difference is stored because clip space spans 2 and the
    // screen spans 1: from x = 0.1 to x = 0.2 gives 0.05. The depth bias is multiplied by w so
    // that it survives the perspective divide unchanged.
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

    // Derives motion from depth alone, treating each pixel's world point as fixed while the camera
    // moves. The decoded depth scales the step added to vs_WORLD0: with decode x = 2 and y = -1, a
    // stored 0.75 becomes 0.5, half a step. The sum is homogeneous, so it is divided by w before
    // both projections.
    void CameraMotionPass(ShaderFixtureWriter& writer, SerializedSubShader& subShader, bool writeDepth)
    {
        SerializedPass& pass = writer.Pass(subShader, "");
        pass.m_State.zWrite.val = writeDepth ? 1.0f : 0.0f;
        // With depth writing on, gl_FragDepth has to reach the buffer for every pixel, whatever
        // depth is there.
        pass.m_State.zTest.val = float(kFuncAlways);
        pass.m_State.culling.val = 0.0f;
        std::string code = kCameraMotionProgram;
        // Without this define the shader does not assign gl_FragDepth, which matches zWrite being
        // off. The value written is the stored depth, not the decoded one.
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
    // The last list holds the two plain floats, kept apart from the empty vector list before it.
    // _ForceNoMotion above 0.5 writes zero motion.
    writer.Variant(object, kObjectMotionProgram, {}, {},
        {"ludex_ObjectToWorld", "ludex_MatrixVP", "_PreviousM", "_PreviousVP", "_NonJitteredVP"},
        {"_MotionVectorDepthBias", "_ForceNoMotion"});
    // The passes have no names, so their order tells them apart: object motion is 0, camera motion
    // 1, and camera motion with depth 2.
    CameraMotionPass(writer, subShader, false);
    CameraMotionPass(writer, subShader, true);
    return writer;
}

ShaderFixtureWriter MakeODSWorldTextureShader(int32_t programType)
{
    ShaderFixtureWriter writer("Hidden/Internal-ODSWorldTexture", programType);
    SerializedPass& pass = writer.Pass(writer.SubShader(0, {{"RenderType", "Opaque"}}), "");
    // World coordinates go out unscaled, with alpha 1. They can be negative or above 1, so the
    // target needs a floating-point format to keep them; a normalised one would clamp them.
    const char* const code = R"(#version 300 es
#ifdef VERTEX
uniform highp mat4 ludex_ObjectToWorld;
uniform highp mat4 ludex_MatrixVP;
in highp vec4 in_POSITION0;
out highp vec3 vs_WORLD;
void main()
{
    highp vec4 world = ludex_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    vs_WORLD = world.xyz;
    gl_Position = ludex_MatrixVP * world;
}
#endif
#ifdef FRAGMENT
precision highp float;
in highp vec3 vs_WORLD;
layout(location = 0) out highp vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(vs_WORLD, 1.0);
}
#endif
)";
    writer.Variant(pass, code, {}, {}, kMatrices, {});
    return writer;
}
