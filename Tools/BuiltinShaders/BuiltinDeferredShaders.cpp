/*
 * Builds the shaders of deferred lighting: lights shading the G-buffer, lights for the pre-pass
 * path, a draw without colour output, and reflection probes. One GLSL light program,
 * kDeferredLightVertex, is the base: the deferred shader uses it whole, the pre-pass shader
 * rewrites parts of its fragment text, and the reflection shader keeps its vertex half. World
 * position is rebuilt from depth along vs_RAY. An LDR target holds exp2(-light) and is multiplied,
 * an HDR one holds light and is added, so blend state and output encoding have to agree. Light,
 * composite and stencil variants come in mono and stereo pairs.
 */
#include "Tools/BuiltinShaders/BuiltinShaders.h"

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Tools/BuiltinShaders/BuiltinShaderPrograms.h"

using namespace builtin_shaders;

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
#if defined(POINT_COOKIE)
uniform highp samplerCube _LightTexture0;
#else
uniform highp sampler2D _LightTexture0;
#endif
uniform highp sampler2D _LightTextureB0;
#if defined(SPOT) && defined(SHADOWS_DEPTH) && defined(LUDEX_SHADOW_SAMPLERS)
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
#if defined(POINT_COOKIE)
    atten *= texture(_LightTexture0, (ludex_WorldToLight * vec4(world, 1.0)).xyz).w;
#endif
#if defined(SPOT)
    vec4 cookie = ludex_WorldToLight * vec4(world, 1.0);
    vec2 uv = cookie.xy / cookie.w;
    // The light's projection has w = -z: points in front of the light have w below 0.
    bool inside = cookie.w < 0.0 && all(greaterThanEqual(uv, vec2(0.0))) && all(lessThanEqual(uv, vec2(1.0)));
    atten *= inside ? texture(_LightTexture0, uv).w : 0.0;
#if defined(SHADOWS_DEPTH)
    vec4 coord = ludex_WorldToShadow0 * vec4(world, 1.0);
    coord.xyz /= coord.w;
#if defined(LUDEX_SHADOW_SAMPLERS)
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

    // Inverts the encoding of the light pass: a buffer value of 0.125 decodes to 3. The floor of
    // 1e-6 keeps log2 away from zero, where it would give infinity, and so caps the decoded light
    // at about 19.9.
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
        // These lists cover the uniforms of all keyword branches, so each variant gets the same
        // ones even where its branch reads fewer; a uniform added to the program belongs here too.
        // In ShadowFade, _LightShadowData.x is the light left in full shadow, and z and w turn
        // view depth into a fade back to lit: with x at 0.3, a shadow of 0 gives 0.3, and a fade
        // of 0.5 lifts that to 0.8.
        const std::vector<std::string> vectors = {"_CameraDepthDecode", "_ZBufferParams", "_ProjectionParams",
            "ludex_OrthoParams", "_WorldSpaceCameraPos", "_LightPos", "_LightDir", "_LightColor", "_LightShadowData"};
        // ludex_WorldToLight serves the cookie lookups, ludex_WorldToShadow0 the spot shadow
        // lookup, and ludex_CameraToWorld takes the rebuilt view position to world space.
        const std::vector<std::string> matrices = {"ludex_ObjectToWorld", "ludex_MatrixVP", "ludex_MatrixV",
            "ludex_CameraToWorld", "ludex_WorldToLight", "ludex_WorldToShadow0"};
        // The program never tests POINT by name: it is what remains when neither a directional, a
        // cookie nor a spot keyword is set. For directional lights SHADOWS_DEPTH and
        // SHADOWS_SCREEN select the same code, a read of the screen-space mask at the pixel, but
        // each needs its own entry as a keyword set. SPOT with SHADOWS_DEPTH projects into the
        // shadow map instead and compares depths with a bias of 0.004.
        const std::vector<std::vector<std::string>> variants = {{"DIRECTIONAL"}, {"DIRECTIONAL_COOKIE"},
            {"DIRECTIONAL", "SHADOWS_DEPTH"}, {"DIRECTIONAL_COOKIE", "SHADOWS_DEPTH"},
            {"DIRECTIONAL", "SHADOWS_SCREEN"}, {"DIRECTIONAL_COOKIE", "SHADOWS_SCREEN"}, {"POINT"}, {"POINT_COOKIE"},
            {"SPOT"}, {"SPOT", "SHADOWS_DEPTH"}};
        for (const std::vector<std::string>& keywords : variants)
        {
            // Each keyword becomes a define with the value 1, because the program chooses its
            // branches with the preprocessor.
            std::string defines;
            for (const std::string& keyword : keywords)
                defines += "#define " + keyword + " 1\n";
            std::string code = program;
            // GLSL ES wants #version on the first line, so the defines go directly after the first
            // line break. This relies on the program text starting with the #version line, with
            // nothing before it.
            code.insert(code.find('\n') + 1, defines);
            writer.Variant(pass, code, keywords, vectors, matrices, floats);
            // The stereo twin is made from the text that already has the defines, so it takes the
            // same branches as the mono variant; its keyword set is the mono set plus the stereo
            // keyword.
            std::vector<std::string> stereo = keywords;
            stereo.push_back(kSinglePassStereoKeywordName);
            writer.Variant(pass, SinglePassStereoProgramGLES(code), stereo, vectors, matrices, floats);
        }
    }

    // Gives a state value both a literal and the name of a shader property. The literals passed in
    // this source equal the defaults declared for those properties, and should be changed along
    // with them.
    void NamedValue(SerializedShaderFloatValue& value, float literal, const char* property)
    {
        value.val = literal;
        value.name = FastPropertyName(property);
    }
}

// Pass 0 draws one light, pass 1 decodes the LDR sum; their order here is their index. For LDR,
// each light multiplies the target by exp2(-light): lights of 1 and 2 leave 0.5 * 0.25 = 0.125 in
// a target that began at 1, and pass 1 turns that into 3. Multiplying encoded values thus adds the
// lights, and black light encodes to 1, which changes nothing.
ShaderFixtureWriter MakeDeferredShadingShader(int32_t programType)
{
    ShaderFixtureWriter writer("Hidden/Internal-DeferredShading", programType);
    // A point light's cookie is a cube, the others' a 2D texture.
    writer.TextureProperty("_LightTexture0", "white", 1);
    // Read by the composite pass only; the light pass writes to that target and does not sample
    // it.
    writer.TextureProperty("_LightBuffer", "white");
    writer.FloatProperty("_SrcBlend", 1.0f);
    writer.FloatProperty("_DstBlend", 1.0f);
    writer.FloatProperty("_StencilNonBackground", 128.0f);
    SerializedSubShader& subShader = writer.SubShader(0, {});
    SerializedPass& light = writer.Pass(subShader, "");
    // Lights only read scene depth, through _CameraDepthTexture, and must leave the depth buffer
    // as it is for the lights that follow.
    light.m_State.zWrite.val = 0.0f;
    // Colour and alpha factors share the two properties, so one pair of values switches the pass
    // between multiplying and adding.
    NamedValue(light.m_State.rtBlend[0].srcBlend, 1.0f, "_SrcBlend");
    NamedValue(light.m_State.rtBlend[0].destBlend, 1.0f, "_DstBlend");
    NamedValue(light.m_State.rtBlend[0].srcBlendAlpha, 1.0f, "_SrcBlend");
    NamedValue(light.m_State.rtBlend[0].destBlendAlpha, 1.0f, "_DstBlend");
    // _DstBlend is listed as a uniform as well as a blend factor: the fragment stage writes
    // exp2(-light) when it is below 0.5 and plain light otherwise, so one program serves both
    // targets. _LightAsQuad picks the ray: 1 takes the normal, 0 the view-space position with z
    // turned forward. For a perspective camera the ray is then scaled to the pixel's depth: (1,
    // 0.5, 2) at depth 10 gives (5, 2.5, 10).
    AddDeferredLightVariants(writer, light, kDeferredLightVertex, {"_LightAsQuad", "_DstBlend"});
    // Decodes the LDR lighting target over the pixels the G-buffer wrote.
    SerializedPass& composite = writer.Pass(subShader, "");
    composite.m_State.zWrite.val = 0.0f;
    // The quad must cover the screen whatever depth the scene left behind; the stencil test alone
    // selects the pixels.
    composite.m_State.zTest.val = float(kFuncAlways);
    composite.m_State.culling.val = 0.0f;
    // Reference and read mask come from the same property, so just the marked bits are compared.
    // With 128, a stencil value of 193 passes, since 193 & 128 is 128, while 65 gives 0 and fails.
    NamedValue(composite.m_State.stencilRef, 128.0f, "_StencilNonBackground");
    NamedValue(composite.m_State.stencilReadMask, 128.0f, "_StencilNonBackground");
    // The test must not alter the stencil, so no bit can be written.
    composite.m_State.stencilWriteMask.val = 0.0f;
    composite.m_State.stencilOp.comp.val = float(kFuncEqual);
    writer.Variant(composite, kDeferredFinalProgram, {}, {}, kMatrices);
    // Each eye draws the quad in its own viewport of the double-wide target and reads its own pixels.
    std::string stereoFinal = SinglePassStereoProgramGLES(kDeferredFinalProgram, false);
    // This has to match the text of kDeferredFinalProgram exactly, and to survive the stereo
    // rewrite unchanged: if it is not found, the replace below gets npos as its position and
    // throws std::out_of_range.
    const std::string monoRead = "texture(_LightBuffer, vs_TEXCOORD0)";
    // Coordinates running 0 to 1 over one eye's viewport would stretch the whole double-wide
    // buffer across that eye. In a target 2000 pixels wide, pixel 1500 is the middle of the right
    // eye: a coordinate of 0.5 would read texel 1000, while the fetch by window position reads
    // 1500.
    stereoFinal.replace(stereoFinal.find(monoRead), monoRead.size(),
        "texelFetch(_LightBuffer, ivec2(gl_FragCoord.xy), 0)");
    writer.Variant(composite, stereoFinal, {kSinglePassStereoKeywordName}, {}, kMatrices);
    return writer;
}

namespace
{
    // The deferred light program reading the pre-pass normals target (normal in rgb, specular
    // power in a) instead of the G-buffer; it writes the light's diffuse colour and a specular
    // luminance, exp2-encoded for the LDR pass.
    std::string PrePassLightProgram(bool hdr)
    {
        // Starting from the shared program keeps depth reconstruction, attenuation, cookies and
        // shadows the same in both lighting paths. The three replacements below depend on each
        // other: the second removes the albedo variable, which the original output line still uses
        // until the third replaces it.
        std::string code = kDeferredLightVertex;
        // Replaces the first occurrence only, and leaves the text alone when there is none. The
        // search strings therefore have to follow every edit of kDeferredLightVertex, down to
        // spaces and line breaks.
        const auto replace = [&code](const char* from, const char* to) {
            const size_t at = code.find(from);
            if (at != std::string::npos)
                code.replace(at, std::strlen(from), to);
        };
        replace("uniform highp sampler2D _CameraGBufferTexture0;\n",
            "uniform highp sampler2D _CameraNormalsTexture;\n");
        // The specular power is put into the alpha of a vector still called specular, because the
        // untouched line that computes the highlight reads it there. Its exponent is exp2(10 * a +
        // 1): 0 gives 2, 0.5 gives 64 and 1 gives 2048.
        replace("    vec4 albedo = texelFetch(_CameraGBufferTexture0, pixel, 0);\n"
                "    vec4 specular = texelFetch(_CameraGBufferTexture1, pixel, 0);\n"
                "    vec3 normal = normalize(texelFetch(_CameraGBufferTexture2, pixel, 0).xyz * 2.0 - 1.0);\n",
            "    vec4 normalSpec = texelFetch(_CameraNormalsTexture, pixel, 0);\n"
            "    vec3 normal = normalize(normalSpec.xyz * 2.0 - 1.0);\n"
            "    vec4 specular = vec4(0.0, 0.0, 0.0, normalSpec.a);\n");
        // The search text includes the GLSL comment between the two statements, so rewording that
        // comment in the base program has to be repeated here. The new output uses all four
        // channels: rgb carries diffuse light and alpha the highlight weighted by the luminance of
        // the light colour. Alpha is encoded along with rgb in the LDR form. _DstBlend is no
        // longer read, as the encoding is fixed per pass.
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

// Unlike the deferred shader, which switches one pass by properties, this one has a pass per
// target kind with fixed blend factors. PrePassLightProgram gets the same flag as the blend state,
// which keeps encoding and blending in step.
ShaderFixtureWriter MakePrePassLightingShader(int32_t programType)
{
    ShaderFixtureWriter writer("Hidden/Internal-PrePassLighting", programType);
    // A point light's cookie is a cube, the others' a 2D texture.
    writer.TextureProperty("_LightTexture0", "white", 1);
    SerializedSubShader& subShader = writer.SubShader(0, {});
    // Pass 0 (LDR) multiplies exp2(-light) into a buffer cleared to white; pass 1 (HDR) adds.
    for (const bool hdr : {false, true})
    {
        SerializedPass& light = writer.Pass(subShader, "");
        light.m_State.zWrite.val = 0.0f;
        light.m_State.rtBlend[0].srcBlend.val = hdr ? float(kBlendOne) : float(kBlendDstColor);
        light.m_State.rtBlend[0].destBlend.val = hdr ? float(kBlendOne) : float(kBlendZero);
        // Alpha holds the specular luminance, so it has to accumulate by the same rule as colour:
        // multiplied for LDR, added for HDR.
        light.m_State.rtBlend[0].srcBlendAlpha.val = hdr ? float(kBlendOne) : float(kBlendDstColor);
        light.m_State.rtBlend[0].destBlendAlpha.val = hdr ? float(kBlendOne) : float(kBlendZero);
        // Just _LightAsQuad is listed here, since the rewritten program does not read _DstBlend.
        AddDeferredLightVariants(writer, light, PrePassLightProgram(hdr), {"_LightAsQuad"});
    }
    return writer;
}

// Draws geometry without touching colour or depth. The fragment stage still outputs a value, but
// the colour mask of 0 drops it.
ShaderFixtureWriter MakeStencilWriteShader(int32_t programType)
{
    ShaderFixtureWriter writer("Hidden/Internal-StencilWrite", programType);
    SerializedPass& pass = writer.Pass(writer.SubShader(0, {}), "");
    pass.m_State.zWrite.val = 0.0f;
    pass.m_State.culling.val = 0.0f;
    pass.m_State.rtBlend[0].colMask.val = 0.0f;
    // The vertex text has no #version line of its own, so it is put in front. Both stages share
    // one string and are told apart by the VERTEX and FRAGMENT defines.
    const std::string program = std::string("#version 300 es\n") + kTransformedVertex + R"(#ifdef FRAGMENT
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(0.0);
}
#endif
)";
    writer.Variant(pass, program, {}, {}, kMatrices);
    writer.Variant(pass, SinglePassStereoProgramGLES(program), {kSinglePassStereoKeywordName}, {}, kMatrices);
    return writer;
}

namespace
{
    // A probe's reflection of each G-buffer pixel: the view ray mirrored on the normal, box-projected
    // when the probe asks for it, times the specular colour; alpha fades over the blend distance
    // outside the box.
    const char* const kDeferredReflectionFragment = R"(#ifdef FRAGMENT
precision highp float;
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _CameraGBufferTexture1;
uniform highp sampler2D _CameraGBufferTexture2;
uniform mediump samplerCube ludex_SpecCube0;
uniform vec4 _CameraDepthDecode;
uniform vec4 _ZBufferParams;
uniform vec4 _ProjectionParams;
uniform vec4 ludex_OrthoParams;
uniform vec3 _WorldSpaceCameraPos;
uniform vec4 ludex_SpecCube0_HDR;
uniform vec4 ludex_SpecCube0_BoxMin;
uniform vec4 ludex_SpecCube0_BoxMax;
uniform vec4 ludex_SpecCube0_ProbePosition;
uniform vec4 ludex_SpecCube1_ProbePosition;
uniform mat4 ludex_CameraToWorld;
in highp vec3 vs_RAY;
layout(location = 0) out mediump vec4 SV_Target0;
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
    vec3 specular = texelFetch(_CameraGBufferTexture1, pixel, 0).rgb;
    vec3 normal = normalize(texelFetch(_CameraGBufferTexture2, pixel, 0).xyz * 2.0 - 1.0);
    vec3 r = reflect(normalize(world - _WorldSpaceCameraPos), normal);
    if (ludex_SpecCube0_ProbePosition.w > 0.0)
    {
        vec3 planes = mix(ludex_SpecCube0_BoxMin.xyz, ludex_SpecCube0_BoxMax.xyz, step(0.0, r));
        vec3 t = (planes - world) / r;
        r = world + r * min(min(t.x, t.y), t.z) - ludex_SpecCube0_ProbePosition.xyz;
    }
    vec3 reflection = texture(ludex_SpecCube0, r).rgb * ludex_SpecCube0_HDR.x * specular;
    vec3 outside = max(max(ludex_SpecCube0_BoxMin.xyz - world, world - ludex_SpecCube0_BoxMax.xyz), vec3(0.0));
    float weight = 1.0 - clamp(length(outside) / ludex_SpecCube1_ProbePosition.w, 0.0, 1.0);
    SV_Target0 = vec4(reflection, weight);
}
#endif
)";

    // "_CameraReflectionsTexture" added into the lighting target: exp2-encoded for an LDR one
    // (DstColor x Zero), as it is for an HDR one (One One).
    const char* const kDeferredReflectionsToLightingFragment = R"(#ifdef FRAGMENT
precision highp float;
uniform highp sampler2D _CameraReflectionsTexture;
uniform float _DstBlend;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    vec3 reflection = texelFetch(_CameraReflectionsTexture, ivec2(gl_FragCoord.xy), 0).rgb;
    SV_Target0 = _DstBlend < 0.5 ? vec4(exp2(-reflection), 1.0) : vec4(reflection, 1.0);
}
#endif
)";

    // Sets up the state shared by both reflection passes. The factors follow _SrcBlend and
    // _DstBlend, for colour and alpha alike, so the caller decides whether a draw replaces, adds
    // or multiplies.
    void BlendByProperties(SerializedPass& pass)
    {
        pass.m_State.zWrite.val = 0.0f;
        NamedValue(pass.m_State.rtBlend[0].srcBlend, 1.0f, "_SrcBlend");
        NamedValue(pass.m_State.rtBlend[0].destBlend, 0.0f, "_DstBlend");
        NamedValue(pass.m_State.rtBlend[0].srcBlendAlpha, 1.0f, "_SrcBlend");
        NamedValue(pass.m_State.rtBlend[0].destBlendAlpha, 0.0f, "_DstBlend");
    }
}

// Pass 0 draws a probe into a reflection target, pass 1 moves the collected reflections into the
// lighting target. In pass 0 a probe position w above 0 turns on box projection: the ray is
// followed to the nearest box plane and re-aimed from the probe's position. Outside the box alpha
// falls with distance, over the length in ludex_SpecCube1_ProbePosition.w: 0.5 units outside with
// a length of 2 gives 0.75. It affects the result only if the blend factors use source alpha.
ShaderFixtureWriter MakeDeferredReflectionsShader(int32_t programType)
{
    ShaderFixtureWriter writer("Hidden/Internal-DeferredReflections", programType);
    writer.FloatProperty("_SrcBlend", 1.0f);
    writer.FloatProperty("_DstBlend", 0.0f);
    SerializedSubShader& subShader = writer.SubShader(0, {});
    SerializedPass& probe = writer.Pass(subShader, "");
    BlendByProperties(probe);
    std::string vertex = kDeferredLightVertex;
    // Keeps the #version line and the vertex stage, and drops the light's fragment stage, whose
    // main and declarations would clash with those of the probe. The probe's fragment input has to
    // keep the name and type of vs_RAY.
    vertex = vertex.substr(0, vertex.find("#ifdef FRAGMENT"));
    // The vertex half still reads _LightAsQuad and ludex_MatrixV, so both are listed though the
    // probe's fragment stage uses neither.
    writer.Variant(probe, vertex + kDeferredReflectionFragment, {},
        {"_CameraDepthDecode", "_ZBufferParams", "_ProjectionParams", "ludex_OrthoParams", "_WorldSpaceCameraPos",
            "ludex_SpecCube0_HDR", "ludex_SpecCube0_BoxMin", "ludex_SpecCube0_BoxMax", "ludex_SpecCube0_ProbePosition",
            "ludex_SpecCube1_ProbePosition"},
        {"ludex_ObjectToWorld", "ludex_MatrixVP", "ludex_MatrixV", "ludex_CameraToWorld"}, {"_LightAsQuad"});
    SerializedPass& toLighting = writer.Pass(subShader, "");
    BlendByProperties(toLighting);
    // This pass covers the target by pixel position, whatever the depth buffer holds.
    toLighting.m_State.zTest.val = float(kFuncAlways);
    toLighting.m_State.culling.val = 0.0f;
    // Here _DstBlend also selects the encoding, by the same 0.5 threshold as in the light pass, so
    // reflections sum correctly with lights already in the target.
    writer.Variant(toLighting,
        std::string("#version 300 es\n") + kTransformedVertex + kDeferredReflectionsToLightingFragment, {}, {},
        kMatrices, {"_DstBlend"});
    return writer;
}
