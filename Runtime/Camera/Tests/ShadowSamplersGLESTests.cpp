// Shadowed draws of the built-in shaders on the OpenGL ES device: the variant that the shadow keywords pick
// samples its map through a comparing sampler exactly when the device has shadow samplers, read back as the
// type of "_ShadowMapTexture" in the linked program.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/LightingKeywords.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ProgramVariant.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPassState.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace
{
    // The GL type of "_ShadowMapTexture" in the program that the pass applies for the keywords; 0 when none.
    GLenum ShadowMapSamplerType(Shader& shader, int subShader, int passIndex, ShaderPassContext& context)
    {
        Material* material = Material::CreateMaterial(&shader, 0);
        const ShaderPass& pass = *shader.GetShaderLabShader()->GetSubShader(subShader).GetPass(passIndex);
        ProgramVariant* variants[kShaderPassStageCount] = {};
        material->ApplyPass(pass, context, &shader, passIndex, variants);
        GLenum type = 0;
        for (ProgramVariant* variant : variants)
        {
            if (variant == nullptr || variant->GetDeviceProgram() == nullptr ||
                variant->GetDeviceProgram()->GetKind() != kGpuProgramKindGLES)
                continue;
            const GLuint program =
                static_cast<GlslGpuProgramGLES*>(variant->GetDeviceProgram())->GetCurrentVariant().program;
            GLint count = 0;
            gGL->glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
            for (GLint u = 0; u < count; ++u)
            {
                char name[256] = {};
                GLsizei length = 0;
                GLint size = 0;
                GLenum uniformType = 0;
                gGL->glGetActiveUniform(program, GLuint(u), sizeof(name), &length, &size, &uniformType, name);
                if (std::string(name, size_t(length)) == "_ShadowMapTexture")
                    type = uniformType;
            }
        }
        Object::DestroyObject(material);
        return type;
    }
}

class ShadowSamplersGLESTest : public GfxDeviceGLESTest
{
};

// No keyword tells the shader how to sample: the device's LUDEX_SHADOW_SAMPLERS together with the map keyword
// does. A spot map and a point light's cube compare in hardware; a screen-space mask is a plain texture.
TEST_F(ShadowSamplersGLESTest, ShadowedDrawsCompareInHardwareWhereTheDeviceHasShadowSamplers)
{
    ObjectModelTests::EnsureObjectModelStarted();
    struct Case
    {
        const char* shader;
        int subShader, pass;
        int lightKeyword;  // the built-in light keyword: 0 spot, 1 directional, 3 point
        int32_t lightType;
        bool screenSpace;
        GLenum withSamplers, without;
    };
    const Case cases[] = {
        {"lit", 0, 1, 0, kLightSpot, false, GL_SAMPLER_2D_SHADOW, GL_SAMPLER_2D},
        {"lit", 0, 1, 3, kLightPoint, false, GL_SAMPLER_CUBE_SHADOW, GL_SAMPLER_CUBE},
        {"lit", 0, 0, 1, kLightDirectional, false, GL_SAMPLER_2D_SHADOW, GL_SAMPLER_2D},
        {"deferred", 0, 0, 0, kLightSpot, false, GL_SAMPLER_2D_SHADOW, GL_SAMPLER_2D},
        {"deferred", 0, 0, 1, kLightDirectional, true, GL_SAMPLER_2D, GL_SAMPLER_2D},
        {"mask", 0, 0, 1, kLightDirectional, false, GL_SAMPLER_2D_SHADOW, GL_SAMPLER_2D},
    };
    GraphicsCaps& caps = GetGraphicsCaps();
    for (bool samplers : {true, false})
    {
        // Programs are made on first use, so each setting loads the shaders afresh.
        caps.hasShadowSamplers = samplers;
        LogCapture log;
        const ShaderFixtureWriter writers[] = {MakeLitShader(), MakeDeferredShadingShader(),
            MakeScreenSpaceShadowsShader()};
        Shader* shaders[3];
        for (int i = 0; i < 3; ++i)
            shaders[i] = LoadShaderAssetForTest(writers[i], writers[i].MakePlatformBlobs({kBuiltinShaderPlatform}));
        for (const Case& c : cases)
        {
            const std::string name = c.shader;
            Shader& shader = *shaders[name == "lit" ? 0 : (name == "deferred" ? 1 : 2)];
            ShaderPassContext context;
            context.keywords.Enable(c.lightKeyword);
            SetShadowKeywords(context.keywords, c.lightType, 1, 0, c.screenSpace, true);
            EXPECT_EQ(samplers ? c.withSamplers : c.without, ShadowMapSamplerType(shader, c.subShader, c.pass, context))
                << name << " " << c.lightType << " " << samplers;
        }
        EXPECT_TRUE(log.Entries().empty()) << log.ConsoleText();
        for (Shader* shader : shaders)
            Object::DestroyObject(shader);
    }
}
