/*
 * Builds the additive shaders for light halos and lens flares from one template. Both public
 * functions hand a name, a texture, a swizzle and an overlay choice to MakeGlowShader, which
 * writes a single pass with one keyword-free variant. The fragment stage adds texture times vertex
 * colour to the target, so the drawing order among such glows does not change the sum.
 */
#include <string>

#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Tools/BuiltinShaders/BuiltinShaderPrograms.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

using namespace builtin_shaders;

namespace
{
    void Additive(SerializedPass& pass)
    {
        SerializedShaderRTBlendState& blend = pass.m_State.rtBlend[0];
        blend.srcBlend.val = kBlendOne;
        blend.destBlend.val = kBlendOne;
        blend.srcBlendAlpha.val = kBlendOne;
        blend.destBlendAlpha.val = kBlendOne;
    }

    // `sample` picks what of the texture scales the vertex colour (".rgb", or ".aaa" for an alpha texture).
    ShaderFixtureWriter MakeGlowShader(const char* name, const char* texture, const char* sample, bool overlay,
        int32_t programType)
    {
        ShaderFixtureWriter writer(name, programType);
        SerializedPass& pass = writer.Pass(writer.SubShader(0, {{"Queue", "Transparent"}}), "");
        pass.m_State.zWrite.val = 0.0f;
        pass.m_State.culling.val = 0.0f;
        if (overlay)
            Overlay(pass);
        // Additive runs after Overlay, so its blend factors stand whatever Overlay put in slot 0.
        Additive(pass);
        const std::string uniforms = std::string("uniform mediump sampler2D ") + texture + ";\n";
        // With ".aaa", a texel alpha of 0.5 and a vertex colour of (1, 0.8, 0) add (0.5, 0.4, 0).
        const std::string body = std::string("    SV_Target0 = vec4(texture(") + texture + ", vs_TEXCOORD0)" + sample +
            " * vs_COLOR0.rgb, 1.0);\n";
        writer.Variant(pass, Program(kTransformedVertex, body.c_str(), uniforms.c_str()), {}, {}, kMatrices);
        return writer;
    }
}

ShaderFixtureWriter MakeLightHaloShader(int32_t programType)
{
    return MakeGlowShader("Hidden/Internal-Halo", "_HaloFalloff", ".aaa", false, programType);
}

ShaderFixtureWriter MakeLensFlareShader(int32_t programType)
{
    return MakeGlowShader("Hidden/Internal-Flare", "_FlareTexture", ".rgb", true, programType);
}
