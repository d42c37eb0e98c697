// "Ludex/Lit": the diffuse surface of content meshes, lit by the forward loop. The programs are made from one
// source per pass, its variants selected by the keywords as defines.
#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace
{
    // The normal is multiplied from the left, which applies the transpose of the inverse object
    // matrix and keeps it perpendicular under uneven scale. With x scaled by 2, normal (1, 1, 0)
    // becomes (0.5, 1, 0) and tangent (1, -1, 0) becomes (2, -1, 0), and their dot product is
    // still 0. The result is not unit length, so the fragment stages normalise it. The text has no
    // #version line; LitDefines has to supply one in front.
    const char* const kLitVertex = R"(
#ifdef VERTEX
uniform highp mat4 ludex_ObjectToWorld;
uniform highp mat4 ludex_WorldToObject;
uniform highp mat4 ludex_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec3 vs_WORLDPOS;
out highp vec3 vs_NORMAL;
void main()
{
    highp vec4 world = ludex_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    vs_WORLDPOS = world.xyz;
    vs_NORMAL = in_NORMAL0 * mat3(ludex_WorldToObject);
    gl_Position = ludex_MatrixVP * world;
}
#endif
)";

    // The instancing variant: each instance's matrices and, for the fragment stage, its SH from the
    // per-instance buffer.
    const char* const kLitVertexInstanced = R"(
#ifdef VERTEX
uniform highp mat4 ludex_MatrixVP;
struct LudexInstanceData
{
    highp mat4 ludex_ObjectToWorldArray;
    highp mat4 ludex_WorldToObjectArray;
    highp vec4 ludex_SHArArray;
    highp vec4 ludex_SHAgArray;
    highp vec4 ludex_SHAbArray;
    highp vec4 ludex_SHBrArray;
    highp vec4 ludex_SHBgArray;
    highp vec4 ludex_SHBbArray;
    highp vec4 ludex_SHCArray;
};
layout(std140) uniform LudexInstancing_Lit { LudexInstanceData ludex_Instances[64]; };
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec3 vs_WORLDPOS;
out highp vec3 vs_NORMAL;
flat out highp vec4 vs_SHAr;
flat out highp vec4 vs_SHAg;
flat out highp vec4 vs_SHAb;
flat out highp vec4 vs_SHBr;
flat out highp vec4 vs_SHBg;
flat out highp vec4 vs_SHBb;
flat out highp vec4 vs_SHC;
void main()
{
    highp vec4 world = ludex_Instances[gl_InstanceID].ludex_ObjectToWorldArray * vec4(in_POSITION0.xyz, 1.0);
    vs_WORLDPOS = world.xyz;
    vs_NORMAL = in_NORMAL0 * mat3(ludex_Instances[gl_InstanceID].ludex_WorldToObjectArray);
    gl_Position = ludex_MatrixVP * world;
    vs_SHAr = ludex_Instances[gl_InstanceID].ludex_SHArArray;
    vs_SHAg = ludex_Instances[gl_InstanceID].ludex_SHAgArray;
    vs_SHAb = ludex_Instances[gl_InstanceID].ludex_SHAbArray;
    vs_SHBr = ludex_Instances[gl_InstanceID].ludex_SHBrArray;
    vs_SHBg = ludex_Instances[gl_InstanceID].ludex_SHBgArray;
    vs_SHBb = ludex_Instances[gl_InstanceID].ludex_SHBbArray;
    vs_SHC = ludex_Instances[gl_InstanceID].ludex_SHCArray;
}
#endif
)";

    // What every lit fragment stage shares: the light's falloff, the shadow terms and the fog.
    const char* const kLitFragmentCommon = R"(
#ifdef FRAGMENT
precision highp float;
uniform vec4 _Color;
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 _LightColor0;
uniform vec4 _WorldSpaceCameraPos;
uniform highp mat4 ludex_WorldToLight;
in highp vec3 vs_WORLDPOS;
in highp vec3 vs_NORMAL;
layout(location = 0) out mediump vec4 SV_Target0;
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_CUBE)
uniform vec4 _LightShadowData;
uniform vec4 _ShadowOffsets0;
uniform vec4 _ShadowOffsets1;
uniform vec4 _ShadowOffsets2;
uniform vec4 _ShadowOffsets3;
#endif
// The map compares in hardware where the device has shadow samplers (LUDEX_SHADOW_SAMPLERS); otherwise it holds
// plain depths (a point light's cube its distances over the range) that are compared here.
#ifdef SHADOWS_DEPTH
uniform highp mat4 ludex_WorldToShadow0;
#ifdef LUDEX_SHADOW_SAMPLERS
uniform highp sampler2DShadow _ShadowMapTexture;
float ShadowTap(vec3 c) { return texture(_ShadowMapTexture, c); }
#else
uniform highp sampler2D _ShadowMapTexture;
#ifdef SHADOWS_SOFT
// The four texels around the point compared, weighted as bilinear filtering weights them.
float ShadowTap(vec3 c)
{
    vec2 size = vec2(textureSize(_ShadowMapTexture, 0));
    vec2 t = c.xy * size - 0.5;
    vec2 f = fract(t);
    vec2 at = (floor(t) + 0.5) / size;
    vec2 d = 1.0 / size;
    float a = step(c.z, texture(_ShadowMapTexture, at).r);
    float b = step(c.z, texture(_ShadowMapTexture, at + vec2(d.x, 0.0)).r);
    float e = step(c.z, texture(_ShadowMapTexture, at + vec2(0.0, d.y)).r);
    float g = step(c.z, texture(_ShadowMapTexture, at + d).r);
    return mix(mix(a, b, f.x), mix(e, g, f.x), f.y);
}
#else
float ShadowTap(vec3 c) { return step(c.z, texture(_ShadowMapTexture, c.xy).r); }
#endif
#endif
#endif
#ifdef SHADOWS_CUBE
uniform vec4 _LightPositionRange;
uniform vec4 _LightProjectionParams;
#ifdef LUDEX_SHADOW_SAMPLERS
uniform highp samplerCubeShadow _ShadowMapTexture;
// The depth the cube face stored for the point: its distance along the face's axis (a little nearer, by the
// projection's 0.97) through the face's projection, kept as 0.5 + 0.5 z.
float CubeTap(vec3 v)
{
    vec3 a = abs(v);
    float m = max(a.x, max(a.y, a.z)) * _LightProjectionParams.w;
    return texture(_ShadowMapTexture, vec4(v, 0.5 + 0.5 * (_LightProjectionParams.y / m - _LightProjectionParams.x)));
}
#else
uniform highp samplerCube _ShadowMapTexture;
float CubeTap(vec3 v)
{
    return step(length(v) * _LightPositionRange.w * _LightProjectionParams.w, texture(_ShadowMapTexture, v).r);
}
#endif
#endif
#if defined(FOG_LINEAR) || defined(FOG_EXP) || defined(FOG_EXP2)
uniform vec4 ludex_FogParams;
uniform vec4 ludex_FogColor;
#endif

// The falloff over the squared distance in the light's range, as the engine's attenuation texture holds it.
float Attenuation(float d2)
{
    float f = 1.0 / (1.0 + 25.0 * d2);
    return d2 >= 0.64 ? f * clamp((1.0 - d2) / 0.36, 0.0, 1.0) : f;
}

// The main light's colour times its falloff, its direction in l.
vec3 LightAt(vec3 world, out vec3 l)
{
#if defined(POINT) || defined(SPOT)
    l = normalize(_WorldSpaceLightPos0.xyz - world);
    vec4 c = ludex_WorldToLight * vec4(world, 1.0);
    float falloff = Attenuation(dot(c.xyz, c.xyz));
#ifdef SPOT
    // The default spot cookie's soft disc: (1 - r)^2 across the cone.
    float r = c.w > 0.0 ? length(2.0 * c.xy / c.w) : 1.0;
    float cone = max(0.0, 1.0 - r);
    falloff *= c.z > 0.0 ? cone * cone : 0.0;
#endif
    return _LightColor0.rgb * falloff;
#else
    l = _WorldSpaceLightPos0.xyz;
    return _LightColor0.rgb;
#endif
}

float ShadowAt(vec3 world)
{
    float lit = 1.0;
#ifdef SHADOWS_DEPTH
    vec4 c = ludex_WorldToShadow0 * vec4(world, 1.0);
    c.xyz /= max(c.w, 1e-6);
    // Points outside the map (or behind a spot light) are not in its shadow.
    if (c.w <= 0.0 || any(lessThan(c.xy, vec2(0.0))) || any(greaterThan(c.xy, vec2(1.0))))
        return 1.0;
#ifdef SHADOWS_SOFT
    lit = 0.25 * (ShadowTap(c.xyz + _ShadowOffsets0.xyz) + ShadowTap(c.xyz + _ShadowOffsets1.xyz) +
        ShadowTap(c.xyz + _ShadowOffsets2.xyz) + ShadowTap(c.xyz + _ShadowOffsets3.xyz));
#else
    lit = ShadowTap(c.xyz);
#endif
#endif
#ifdef SHADOWS_CUBE
    vec3 v = world - _LightPositionRange.xyz;
#ifdef SHADOWS_SOFT
    float t = length(v) / 128.0;
    lit = 0.25 * (CubeTap(v + vec3(t, t, t)) + CubeTap(v + vec3(-t, -t, t)) + CubeTap(v + vec3(-t, t, -t)) +
        CubeTap(v + vec3(t, -t, -t)));
#else
    lit = CubeTap(v);
#endif
#endif
#if defined(SHADOWS_DEPTH) || defined(SHADOWS_CUBE)
    lit = mix(_LightShadowData.x, 1.0, lit);
    float fade = clamp(length(world - _WorldSpaceCameraPos.xyz) * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
    lit = mix(lit, 1.0, fade);
#endif
    return lit;
}

// How much of the surface's colour the fog leaves, by the distance from the camera.
float FogFactor(vec3 world)
{
    float f = 1.0;
#if defined(FOG_LINEAR) || defined(FOG_EXP) || defined(FOG_EXP2)
    float z = length(world - _WorldSpaceCameraPos.xyz);
#ifdef FOG_LINEAR
    f = z * ludex_FogParams.z + ludex_FogParams.w;
#elif defined(FOG_EXP)
    f = exp2(-z * ludex_FogParams.y);
#else
    float k = z * ludex_FogParams.x;
    f = exp2(-k * k);
#endif
#endif
    return clamp(f, 0.0, 1.0);
}
)";

    // The ambient from the order-2 SH (an instance's own under INSTANCING_ON), converted to gamma space.
    const char* const kLitAmbient = R"(
#ifdef INSTANCING_ON
flat in highp vec4 vs_SHAr;
flat in highp vec4 vs_SHAg;
flat in highp vec4 vs_SHAb;
flat in highp vec4 vs_SHBr;
flat in highp vec4 vs_SHBg;
flat in highp vec4 vs_SHBb;
flat in highp vec4 vs_SHC;
#define ludex_SHAr vs_SHAr
#define ludex_SHAg vs_SHAg
#define ludex_SHAb vs_SHAb
#define ludex_SHBr vs_SHBr
#define ludex_SHBg vs_SHBg
#define ludex_SHBb vs_SHBb
#define ludex_SHC vs_SHC
#else
uniform vec4 ludex_SHAr;
uniform vec4 ludex_SHAg;
uniform vec4 ludex_SHAb;
uniform vec4 ludex_SHBr;
uniform vec4 ludex_SHBg;
uniform vec4 ludex_SHBb;
uniform vec4 ludex_SHC;
#endif
vec3 AmbientAt(vec3 n)
{
    vec4 n1 = vec4(n, 1.0);
    vec4 b = n.xyzz * n.yzzx;
    vec3 ambient = vec3(dot(ludex_SHAr, n1), dot(ludex_SHAg, n1), dot(ludex_SHAb, n1)) +
        vec3(dot(ludex_SHBr, b), dot(ludex_SHBg, b), dot(ludex_SHBb, b)) + ludex_SHC.rgb * (n.x * n.x - n.y * n.y);
    // The ambient probe holds linear values; the bundles draw in gamma space.
    return max(1.055 * pow(max(ambient, vec3(0.0)), vec3(0.416666667)) - 0.055, vec3(0.0));
}
)";

    // The main light, the four vertex lights (evaluated per pixel) and the ambient.
    const char* const kLitBaseMain = R"(
#ifdef VERTEXLIGHT_ON
uniform vec4 ludex_4LightPosX0;
uniform vec4 ludex_4LightPosY0;
uniform vec4 ludex_4LightPosZ0;
uniform vec4 ludex_4LightAtten0;
uniform vec4 ludex_LightColor0;
uniform vec4 ludex_LightColor1;
uniform vec4 ludex_LightColor2;
uniform vec4 ludex_LightColor3;
#endif
void main()
{
    vec3 n = normalize(vs_NORMAL);
    vec3 l;
    vec3 light = LightAt(vs_WORLDPOS, l) * max(0.0, dot(n, l)) * ShadowAt(vs_WORLDPOS);
#ifdef VERTEXLIGHT_ON
    vec4 dx = ludex_4LightPosX0 - vs_WORLDPOS.x;
    vec4 dy = ludex_4LightPosY0 - vs_WORLDPOS.y;
    vec4 dz = ludex_4LightPosZ0 - vs_WORLDPOS.z;
    vec4 d2 = max(dx * dx + dy * dy + dz * dz, vec4(1e-6));
    vec4 k = max(vec4(0.0), (dx * n.x + dy * n.y + dz * n.z) * inversesqrt(d2)) / (1.0 + d2 * ludex_4LightAtten0);
    light += ludex_LightColor0.rgb * k.x + ludex_LightColor1.rgb * k.y + ludex_LightColor2.rgb * k.z +
        ludex_LightColor3.rgb * k.w;
#endif
    vec3 color = _Color.rgb * (light + AmbientAt(n));
#if defined(FOG_LINEAR) || defined(FOG_EXP) || defined(FOG_EXP2)
    color = mix(ludex_FogColor.rgb, color, FogFactor(vs_WORLDPOS));
#endif
    SV_Target0 = vec4(color, _Color.a);
}
#endif
)";

    // The surface into the G-buffer: the colour as albedo (RT0), no specular (RT1), the normal (RT2) and the ambient
    // into the lighting target (RT3) as exp2(-x), as the LDR lighting accumulates; the deferred lights add the rest.
    const char* const kLitDeferredFragment = R"(
#ifdef FRAGMENT
precision highp float;
uniform vec4 _Color;
in highp vec3 vs_WORLDPOS;
in highp vec3 vs_NORMAL;
layout(location = 0) out mediump vec4 SV_Target0;
layout(location = 1) out mediump vec4 SV_Target1;
layout(location = 2) out highp vec4 SV_Target2;
layout(location = 3) out highp vec4 SV_Target3;
)";
    // Closes the FRAGMENT block that kLitDeferredFragment opens, and calls AmbientAt, so
    // kLitAmbient must sit between the two. The normal moves from -1..1 to 0..1 for storage: (0,
    // 1, 0) is written as (0.5, 1, 0.5). In the lighting target no light is 1 and a light of 1 is
    // 0.5; multiplying two such values adds their lights, as 0.5 * 0.5 = 0.25 = exp2(-2).
    const char* const kLitDeferredMain = R"(
void main()
{
    vec3 n = normalize(vs_NORMAL);
    SV_Target0 = vec4(_Color.rgb, 1.0);
    SV_Target1 = vec4(0.0);
    SV_Target2 = vec4(n * 0.5 + 0.5, 1.0);
    SV_Target3 = vec4(exp2(-_Color.rgb * AmbientAt(n)), 1.0);
}
#endif
)";

    // One more per-pixel light, added; the fog fades it to black.
    const char* const kLitAddMain = R"(
void main()
{
    vec3 n = normalize(vs_NORMAL);
    vec3 l;
    vec3 light = LightAt(vs_WORLDPOS, l) * max(0.0, dot(n, l)) * ShadowAt(vs_WORLDPOS);
    SV_Target0 = vec4(_Color.rgb * light * FogFactor(vs_WORLDPOS), 0.0);
}
#endif
)";

    // Depth from the light, pushed away by the light's bias and the surface along its normal by the normal bias;
    // a point light's cube also keeps the distance in colour where it has no depth.
    const char* const kLitCaster = R"(
#ifdef VERTEX
uniform highp mat4 ludex_ObjectToWorld;
uniform highp mat4 ludex_WorldToObject;
uniform highp mat4 ludex_MatrixVP;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 ludex_LightShadowBias;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec3 vs_WORLDPOS;
void main()
{
    highp vec4 world = ludex_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    if (ludex_LightShadowBias.z != 0.0)
    {
        vec3 n = normalize(in_NORMAL0 * mat3(ludex_WorldToObject));
        vec3 l = normalize(_WorldSpaceLightPos0.xyz - world.xyz * _WorldSpaceLightPos0.w);
        float c = dot(n, l);
        world.xyz -= n * (ludex_LightShadowBias.z * sqrt(max(0.0, 1.0 - c * c)));
    }
    vs_WORLDPOS = world.xyz;
    highp vec4 clip = ludex_MatrixVP * world;
    clip.z += clamp(ludex_LightShadowBias.x / clip.w, 0.0, 1.0);
    // Casters nearer than a directional light's near plane are flattened onto it.
    clip.z = mix(clip.z, max(clip.z, 0.0), ludex_LightShadowBias.y);
    gl_Position = clip;
}
#endif
#ifdef FRAGMENT
precision highp float;
in highp vec3 vs_WORLDPOS;
layout(location = 0) out highp vec4 SV_Target0;
#ifdef SHADOWS_CUBE
uniform vec4 _LightPositionRange;
#endif
void main()
{
#ifdef SHADOWS_CUBE
    SV_Target0 = vec4(length(vs_WORLDPOS - _LightPositionRange.xyz) * _LightPositionRange.w);
#else
    SV_Target0 = vec4(0.0);
#endif
}
#endif
)";

    // Makes the head of a program: the version line, then one macro per keyword, so that the
    // #ifdefs in the sources follow the same keywords the variant is registered with. {"POINT",
    // "FOG_EXP"} gives the version line, "#define POINT 1" and "#define FOG_EXP 1"; an empty list
    // gives the version line alone.
    std::string LitDefines(const std::vector<std::string>& keywords)
    {
        // GLSL ES accepts #version only ahead of everything else, so this text must come first in
        // any concatenation.
        std::string defines = "#version 300 es\n";
        for (const std::string& keyword : keywords)
            defines += "#define " + keyword + " 1\n";
        return defines;
    }

    // These lists name uniforms exactly as the GLSL spells them; a uniform renamed in a source has
    // to be renamed here too. A list may name more than a given variant declares:
    // ludex_WorldToShadow0 exists in the source only under SHADOWS_DEPTH. They are filled during
    // static initialisation, so MakeLitShader has to run after that, not from another file's
    // static initialiser.
    const std::vector<std::string> kLitMatrices = {"ludex_ObjectToWorld", "ludex_WorldToObject", "ludex_MatrixVP",
        "ludex_WorldToLight", "ludex_WorldToShadow0"};
    // Shared by the base and the additive pass. It covers the colour, the light, both shadow forms
    // and the fog together, so one list serves whichever keywords a variant has.
    const std::vector<std::string> kLitLightVectors = {"_Color", "_WorldSpaceLightPos0", "_LightColor0",
        "_WorldSpaceCameraPos", "_LightShadowData", "_ShadowOffsets0", "_ShadowOffsets1", "_ShadowOffsets2",
        "_ShadowOffsets3", "_LightPositionRange", "_LightProjectionParams", "ludex_FogParams", "ludex_FogColor"};
    // Added to the list above for the base pass alone. ludex_LightColor0 to 3 belong to the four
    // lights under VERTEXLIGHT_ON and are distinct from _LightColor0, the colour LightAt uses. The
    // seven SH names share the prefix that LitInstancedVectors filters on.
    const std::vector<std::string> kLitBaseVectors = {"ludex_SHAr", "ludex_SHAg", "ludex_SHAb", "ludex_SHBr",
        "ludex_SHBg", "ludex_SHBb", "ludex_SHC", "ludex_4LightPosX0", "ludex_4LightPosY0", "ludex_4LightPosZ0",
        "ludex_4LightAtten0", "ludex_LightColor0", "ludex_LightColor1", "ludex_LightColor2", "ludex_LightColor3"};

    // The instancing variant reads the matrices and the SH from its per-instance buffer.
    const std::vector<std::string> kLitInstancedMatrices = {"ludex_MatrixVP", "ludex_WorldToLight",
        "ludex_WorldToShadow0"};
    // Copies the list without the SH names and keeps the order of the rest. The base pass passes
    // 28 names and gets 21 back, since its seven SH vectors come from the instance buffer in that
    // variant.
    std::vector<std::string> LitInstancedVectors(const std::vector<std::string>& vectors)
    {
        std::vector<std::string> kept;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. "ludex_SHAr" matches and is dropped, while "_LightShadowData" is kept. The test is
        // case-sensitive: a vector added later whose name starts with "ludex_SH" would be dropped
        // from the instanced variants as well.
        for (const std::string& name : vectors)
            if (name.rfind("ludex_SH", 0) != 0)
                kept.push_back(name);
        return kept;
    }

    // Every combination of a light type's shadow forms (none, hard, soft) and the fog modes, with the extra keyword
    // sets given.
    void LitVariants(ShaderFixtureWriter& writer, SerializedPass& pass, const std::string& main, const char* light,
        const char* shadows, const std::vector<std::vector<std::string>>& extras,
        const std::vector<std::string>& vectors)
    {
        // Writes 3 shadow forms times 4 fog modes, 12 variants, for each extra set. Fog changes
        // fastest and the extra set slowest, so the first variant written has the first extra set,
        // no shadow and no fog. Callers put the empty set first to make that the plainest one. An
        // empty `extras` would write nothing, which is why a caller without extras passes {{}}, a
        // list holding one empty set.
        for (const std::vector<std::string>& extra : extras)
            for (int shadow = 0; shadow < 3; ++shadow)
                for (const char* fog : {"", "FOG_LINEAR", "FOG_EXP", "FOG_EXP2"})
                {
                    // The order is light, extras, shadow form, softness, fog. For example, shadow
                    // 2 with FOG_EXP and VERTEXLIGHT_ON gives DIRECTIONAL, VERTEXLIGHT_ON,
                    // SHADOWS_DEPTH, SHADOWS_SOFT, FOG_EXP.
                    std::vector<std::string> keywords = {light};
                    keywords.insert(keywords.end(), extra.begin(), extra.end());
                    // Form 0 adds nothing, form 1 the map's keyword, and form 2 that keyword and
                    // SHADOWS_SOFT. The soft keyword is not written alone, because ShadowAt tests
                    // it only inside the SHADOWS_DEPTH and SHADOWS_CUBE blocks.
                    if (shadow > 0)
                        keywords.push_back(shadows);
                    // Soft shadows average four taps, so three lit taps out of four give 0.75. For
                    // a cube the tap offset is the distance over 128 along each axis, which keeps
                    // the blur at the same angle from the light: 0.1 at a distance of 12.8.
                    if (shadow == 2)
                        keywords.push_back("SHADOWS_SOFT");
                    // The empty string stands for no fog. Pushing it would put a #define without a
                    // name into the source.
                    if (*fog != '\0')
                        keywords.push_back(fog);
                    // The vertex source has to follow the keyword. Under INSTANCING_ON the ambient
                    // code reads flat vs_SH inputs, which only kLitVertexInstanced writes, so
                    // pairing it with kLitVertex would not link. gl_InstanceID indexes an array of
                    // 64, the limit for one draw. An entry takes 240 bytes (two matrices and seven
                    // vectors), so the block is 15360 bytes, under the 16384 that OpenGL ES 3.0
                    // guarantees.
                    const bool instanced = std::find(keywords.begin(), keywords.end(), "INSTANCING_ON") !=
                        keywords.end();
                    // The order matters: defines, vertex stage, common fragment code, then `main`.
                    // The common part opens the FRAGMENT block and leaves it open, so `main` must
                    // end with the matching #endif. The uniform lists switch together with the
                    // vertex source, as the instanced one has no object matrices of its own.
                    writer.Variant(pass,
                        LitDefines(keywords) + (instanced ? kLitVertexInstanced : kLitVertex) + kLitFragmentCommon +
                            main,
                        keywords, instanced ? LitInstancedVectors(vectors) : vectors,
                        instanced ? kLitInstancedMatrices : kLitMatrices);
                }
    }
}

// Builds four passes in one subshader: 48 base variants, 36 additive ones (12 for each of three
// light types), one deferred and two caster variants. Each pass is finished before the next is
// requested, and no earlier pass reference is used again afterwards.
ShaderFixtureWriter MakeLitShader(int32_t programType)
{
    ShaderFixtureWriter writer("Ludex/Lit", programType);
    // White with full alpha, so a material that sets no colour shows the light unchanged.
    writer.ColorProperty("_Color", 1.0f, 1.0f, 1.0f, 1.0f);
    SerializedSubShader& subShader = writer.SubShader(0, {{"RenderType", "Opaque"}, {"Queue", "Geometry"}});

    // A copy, because the additive pass still needs the shorter list without the SH and vertex
    // light names.
    std::vector<std::string> baseVectors = kLitLightVectors;
    baseVectors.insert(baseVectors.end(), kLitBaseVectors.begin(), kLitBaseVectors.end());
    SerializedPass& base = writer.Pass(subShader, "FORWARD", "ForwardBase");
    // AmbientAt must be declared before the main that calls it, so kLitAmbient goes first. A
    // directional light has no falloff, and LightAt uses _WorldSpaceLightPos0.xyz as the direction
    // without normalising it, so it must arrive at unit length. The four extra lights fade by 1 /
    // (1 + d2 * attenuation): at distance 2 with attenuation 0.25 that is 1 / (1 + 4 * 0.25), or
    // half. Here fog blends towards its colour.
    LitVariants(writer, base, std::string(kLitAmbient) + kLitBaseMain, "DIRECTIONAL", "SHADOWS_DEPTH",
        {{}, {"VERTEXLIGHT_ON"}, {"INSTANCING_ON"}, {"VERTEXLIGHT_ON", "INSTANCING_ON"}}, baseVectors);

    // Holds one light per draw, without ambient. Fog scales the light down instead of mixing in
    // the fog colour, which the base pass already does; mixing it here would add it again for
    // every light.
    SerializedPass& add = writer.Pass(subShader, "FORWARD_DELTA", "ForwardAdd");
    // The pass adds light on top of what the target holds and leaves the depth buffer as it is.
    add.m_State.zWrite.val = 0.0f;
    // Source and destination both count fully: 0.2 in the target plus 0.3 of light gives 0.5.
    // kLitAddMain writes alpha 0, so the same sum leaves the target's alpha unchanged.
    SerializedShaderRTBlendState& blend = add.m_State.rtBlend[0];
    blend.srcBlend.val = kBlendOne;
    blend.destBlend.val = kBlendOne;
    blend.srcBlendAlpha.val = kBlendOne;
    blend.destBlendAlpha.val = kBlendOne;
    // Point lights first: a light of a kind without a variant of its own (a cookie) falls back to the first.
    LitVariants(writer, add, kLitAddMain, "POINT", "SHADOWS_CUBE", {{}}, kLitLightVectors);
    // A spot light projects onto a single map, so it takes SHADOWS_DEPTH where the point light
    // takes the cube; ShadowAt divides by w for its perspective. The cone term multiplies the
    // distance falloff: c.xy / c.w of length 0.25 gives r = 0.5 and a factor of 0.25, and at r = 1
    // the light ends. Points behind the light get nothing.
    LitVariants(writer, add, kLitAddMain, "SPOT", "SHADOWS_DEPTH", {{}}, kLitLightVectors);
    // The sources test POINT and SPOT but not DIRECTIONAL, so this keyword selects the #else
    // branch of LightAt, which skips the falloff and ludex_WorldToLight.
    LitVariants(writer, add, kLitAddMain, "DIRECTIONAL", "SHADOWS_DEPTH", {{}}, kLitLightVectors);

    // A single variant without keywords: the pass stores the surface and its ambient, and no
    // light, shadow or fog is evaluated in it.
    SerializedPass& deferred = writer.Pass(subShader, "DEFERRED", "Deferred");
    // Unlike the forward lists, this names just what the deferred sources declare.
    const std::vector<std::string> ambientVectors = {"_Color", "ludex_SHAr", "ludex_SHAg", "ludex_SHAb", "ludex_SHBr",
        "ludex_SHBg", "ludex_SHBb", "ludex_SHC"};
    // Without INSTANCING_ON the ambient code declares the SH as uniforms, which is what kLitVertex
    // needs, since it outputs only position and normal.
    writer.Variant(deferred, LitDefines({}) + kLitVertex + kLitDeferredFragment + kLitAmbient + kLitDeferredMain, {},
        ambientVectors, {"ludex_ObjectToWorld", "ludex_WorldToObject", "ludex_MatrixVP"});

    // kLitCaster holds both stages and shares no text with the lit passes, so a change to how
    // kLitVertex places vertices has to be repeated there, or shadows will not match the surfaces.
    SerializedPass& caster = writer.Pass(subShader, "SHADOWCASTER", "ShadowCaster");
    const std::vector<std::string> casterMatrices = {"ludex_ObjectToWorld", "ludex_WorldToObject", "ludex_MatrixVP"};
    // The w of _WorldSpaceLightPos0 decides how the direction is formed: with 0 the xyz is the
    // direction itself, with 1 it is a position and the vertex is subtracted. The normal bias is
    // scaled by the sine between normal and light: a cosine of 0.6 gives 0.8 of it, and a surface
    // facing the light straight on is not moved.
    const std::vector<std::string> casterVectors = {"_WorldSpaceLightPos0", "ludex_LightShadowBias",
        "_LightPositionRange"};
    // The plain variant comes first and writes 0 as colour, since depth is its result. The cube
    // variant writes the distance times _LightPositionRange.w: with w = 0.1, a point 5 units away
    // stores 0.5. CubeTap without shadow samplers scales its distance by the same w, so the two
    // must stay in step.
    for (const std::vector<std::string>& keywords : std::vector<std::vector<std::string>>{{}, {"SHADOWS_CUBE"}})
        writer.Variant(caster, LitDefines(keywords) + kLitCaster, keywords, casterVectors, casterMatrices);
    return writer;
}
