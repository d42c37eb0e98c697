/*
 * Runs shader variant warm-up on a GLES device and checks what it builds, how often it draws and
 * what state it leaves behind. Each test writes a small shader with ShaderFixtureWriter, finds its
 * variants by keyword set through WarmUpVariant, lists some in a collection and warms that up. The
 * results are read from the variants' device programs and from the device's frame counters, as
 * differences from a value taken just before. The second test also changes the process-wide
 * instancing globals and feature flags, and puts them back at its end.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsFeatures.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/Graphics/InstancingBatcher.h"
#include "Runtime/Shaders/ProgramVariant.h"
#include "Runtime/Shaders/ProgramVariantSet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

namespace
{
    // The version directive follows the opening parenthesis directly, since GLSL allows nothing
    // but white space and comments before it.
    const char* const kWarmUpProgram = R"(#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
void main() { gl_Position = vec4(in_POSITION0.xy, 0.0, 1.0); }
#endif
#ifdef FRAGMENT
precision mediump float;
layout(location = 0) out mediump vec4 SV_Target0;
void main() { SV_Target0 = vec4(1.0); }
#endif
)";

    // Its instance array is sized at run time (the first two mentions of the size are the guard), so
    // the device makes a program for every instance count a draw binds.
    const char* const kWarmUpInstancedProgram = R"(#version 300 es
#ifdef VERTEX
#ifndef LUDEX_RUNTIME_INSTANCING_ARRAY_SIZE
#define LUDEX_RUNTIME_INSTANCING_ARRAY_SIZE 2
#endif
struct LudexInstanceData { highp mat4 ludex_ObjectToWorldArray; };
layout(std140) uniform LudexInstancing_WarmUp { LudexInstanceData ludex_Instances[LUDEX_RUNTIME_INSTANCING_ARRAY_SIZE]; };
in highp vec4 in_POSITION0;
void main() { gl_Position = ludex_Instances[gl_InstanceID].ludex_ObjectToWorldArray * in_POSITION0; }
#endif
#ifdef FRAGMENT
precision mediump float;
layout(location = 0) out mediump vec4 SV_Target0;
void main() { SV_Target0 = vec4(1.0); }
#endif
)";

    // The vertex stage's variant built for exactly `keywords`.
    ProgramVariant* WarmUpVariant(Shader& shader, const ShaderKeywordSet& keywords)
    {
        // Looks only at the first pass of the first subshader, which is all these fixtures have.
        // The keyword sets must be equal, so a variant with an extra keyword is no match; with no
        // vertex set or no match the result is null.
        ProgramVariantSet* set = shader.GetShaderLabShader()->GetSubShader(0).GetPass(0)->state.stages[kShaderVertex];
        for (size_t i = 0; set != nullptr && i < set->GetVariantCount(); ++i)
            if (set->GetVariant(i)->GetKeywords() == keywords)
                return set->GetVariant(i);
        return nullptr;
    }
}

// Only the listed variant gets its device program; a second warm-up waits for force; the context's
// keywords and the device matrices come back.
TEST_F(GfxDeviceGLESTest, WarmUpBuildsTheListedVariantsOnce)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ShaderFixtureWriter writer("Lab/WarmUp", GetGraphicsCaps().supportedShaderTypes[0]);
    SerializedPass& pass = writer.Pass(writer.SubShader(), "");
    writer.Variant(pass, kWarmUpProgram);
    writer.Variant(pass, kWarmUpProgram, {"WARM_A"});
    Shader* shader = writer.CreateShader();
    ASSERT_TRUE(shader->IsSupported());
    ShaderKeywordSet plain, warmA;
    // Looked up after the shader is created from a variant that names the keyword. The assert
    // keeps a failed lookup's negative index out of Enable.
    const int index = GetGlobalKeywordMap()->Find("WARM_A");
    ASSERT_GE(index, 0);
    warmA.Enable(index);
    ProgramVariant* listed = WarmUpVariant(*shader, warmA);
    ProgramVariant* unlisted = WarmUpVariant(*shader, plain);
    ASSERT_NE(listed, nullptr);
    ASSERT_NE(unlisted, nullptr);
    // Without a program here, a non-null one after warm-up proves that warm-up made it.
    ASSERT_EQ(listed->GetDeviceProgram(), nullptr);

    ShaderVariantCollection collection;
    collection.Add(*shader, warmA, 0);
    // A repeated add must leave one shader entry with one variant, or the pass count below would
    // not be 1.
    collection.Add(*shader, warmA, 0);
    ASSERT_EQ(collection.GetShaders().size(), 1u);
    EXPECT_EQ(collection.GetShaders()[0].variants.size(), 1u);
    // A pass type no pass has draws nothing.
    collection.Add(*shader, plain, 5);

    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& context = GetGlobalPassContext();
    // A copy, not a reference: context is the live global object, and comparing it with itself
    // afterwards would prove nothing.
    const ShaderKeywordSet keywordsBefore = context.keywords;
    // An off-default matrix, so its return can be told from a reset: a width of 4 gives 2 / 4 =
    // 0.5 in the first element, where identity has 1.
    Matrix4x4f projection;
    projection.SetOrtho(-2.0f, 2.0f, -2.0f, 2.0f, 0.5f, 9.0f);
    device.SetProjectionMatrix(projection);
    const uint64_t passesBefore = device.GetFrameStats().setPassCalls;

    ShaderVariantCollection::WarmUp(collection, false);
    EXPECT_TRUE(collection.IsWarmedUp());
    EXPECT_NE(listed->GetDeviceProgram(), nullptr);
    EXPECT_EQ(unlisted->GetDeviceProgram(), nullptr);
    // One pass for the keyword variant; the entry with pass type 5 adds none.
    EXPECT_EQ(device.GetFrameStats().setPassCalls, passesBefore + 1);
    EXPECT_TRUE(context.keywords == keywordsBefore);
    EXPECT_EQ(device.GetProjectionMatrix().Get(0, 0), projection.Get(0, 0));
    EXPECT_EQ(device.GetProjectionMatrix().Get(2, 3), projection.Get(2, 3));

    // The collection already counts as warmed up, so the unforced call leaves the total at +1, and
    // only the forced one after it brings +2.
    ShaderVariantCollection::WarmUp(collection, false);
    EXPECT_EQ(device.GetFrameStats().setPassCalls, passesBefore + 1);
    ShaderVariantCollection::WarmUp(collection, true);
    EXPECT_EQ(device.GetFrameStats().setPassCalls, passesBefore + 2);
    Object::DestroyObject(shader);
}

// An instancing variant on a device that instances draws once per bound count (32, 64, ... up to the
// largest chunk), so that its program exists for each, whether the device rounds its instance arrays
// or sizes them exactly; the count is 0 again afterwards.
TEST_F(GfxDeviceGLESTest, WarmUpDrawsInstancingVariantsOncePerInstanceCount)
{
    ObjectModelTests::EnsureObjectModelStarted();
    const InstancingGlobals savedGlobals = GetInstancingGlobals();
    const uint32_t savedFeatures = GetGraphicsFeatureFlags();
    InitBuiltinInstancedProperties();
    // Adds the instancing bit to the flags already set and leaves the others alone.
    SetGraphicsFeatureFlags(savedFeatures | kGraphicsFeatureInstancing);
    ShaderFixtureWriter writer("Lab/WarmUpInstanced", GetGraphicsCaps().supportedShaderTypes[0]);
    SerializedPass& pass = writer.Pass(writer.SubShader(), "");
    pass.m_HasInstancingVariant = true;
    writer.Variant(pass, kWarmUpProgram);
    writer.Variant(pass, kWarmUpInstancedProgram, {"INSTANCING_ON"});
    Shader* shader = writer.CreateShader();
    ASSERT_TRUE(shader->IsSupported());
    ShaderKeywordSet instancingOn;
    instancingOn.Enable(kShaderKeywordInstancingOn);
    ProgramVariant* instanced = WarmUpVariant(*shader, instancingOn);
    ASSERT_NE(instanced, nullptr);

    struct Case
    {
        const char* device;
        InstancingGlobals globals;
        // Expected draws, one for each step of 32 up to the largest chunk. Rounded: 32, 64, 96 and
        // 128 make 4. Exact: a 4x4 float matrix takes 64 bytes, 6,144 / 64 = 96, so 32, 64 and 96
        // make 3.
        uint64_t draws;
    };
    // Rounded: 128 instances fit (the device's limit; 65,536 bytes hold 1,024 matrices). Exact: the
    // buffer limit alone, 6,144 bytes or 96 matrices.
    const Case cases[] = {
        {"rounded", ComputeInstancingGlobals(true, 65536, kGfxRendererOpenGLES3x, 128), 4},
        {"exact", ComputeInstancingGlobals(true, 6144, kGfxRendererVulkan, 0), 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.device);
        SetInstancingGlobals(c.globals);
        // A new collection for each case, because one that was already warmed up would skip the
        // unforced call and draw nothing.
        ShaderVariantCollection collection;
        collection.Add(*shader, instancingOn, 0);
        // The counter keeps running across both cases, so each case measures from its own start.
        const uint64_t drawsBefore = m_Device->GetFrameStats().drawCalls;
        ShaderVariantCollection::WarmUp(collection, false);
        EXPECT_EQ(m_Device->GetFrameStats().drawCalls, drawsBefore + c.draws);
        // A count left over from the last warm-up draw would carry into whatever is drawn next.
        EXPECT_EQ(m_Device->GetInstancingCount(), 0);
        // The cast relies on the fixture's device being a GLES one. A null program stays null
        // through it, so the assert can follow.
        const GlslGpuProgramGLES* program = static_cast<const GlslGpuProgramGLES*>(instanced->GetDeviceProgram());
        ASSERT_NE(program, nullptr);
        // Only the first case can expect an exact total: both cases share one shader, so by the
        // second its program already holds the variants made for the first. c is a reference, so
        // the address comparison identifies the array element.
        if (&c == &cases[0])
        {
            EXPECT_EQ(program->GetVariantCount(), 5u) << "the one built, then 32, 64, 96 and 128";
        }
    }

    // Both settings are global, so they go back to the saved values for the tests that run later.
    SetInstancingGlobals(savedGlobals);
    SetGraphicsFeatureFlags(savedFeatures);
    Object::DestroyObject(shader);
}
