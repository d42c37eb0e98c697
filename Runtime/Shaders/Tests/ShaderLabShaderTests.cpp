/*
 * Builds shaders from descriptions made in memory and checks what the runtime makes of them:
 * passes, tags, default properties, render states, and the property lookups used for drawing. A
 * ShaderFixtureWriter collects subshaders and passes, Create turns them into a Shader, and the
 * test reads its ShaderLabShader or applies a pass and looks at what the test device recorded. The
 * device, default shader loader, LOD limit, render pipeline, capabilities and global property
 * sheet are shared by the process. ShaderLabTest or the test that changes them therefore has to
 * put them back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <xxhash.h>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Shaders/ProgramVariantSet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"
#include "Testing/LogCapture.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

namespace
{
    const char* const kLabCode = "#version 300 es\nvoid main(){}\n";

    // Installs the test device for the length of one test and destroys the shaders made through
    // Create. A test that destroys such a shader itself must also take it out of m_Shaders.
    class ShaderLabTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The object model has to run and both device pointers have to be set before a test
            // calls Create, since building a shader makes objects and device states.
            ObjectModelTests::EnsureObjectModelStarted();
            SetGfxDevice(&m_Device);
            SetRealGfxDevice(&m_Device);
        }
        void TearDown() override
        {
            // The shaders are destroyed while the device is still installed; its pointers are
            // cleared last.
            for (Shader* shader : m_Shaders)
                Object::DestroyObject(shader);
            // A test may have installed a loader that returns one of the shaders just destroyed,
            // so the loader must not stay behind.
            Shader::SetDefaultShaderLoader(nullptr);
            // The largest 32-bit integer, so no subshader is shut out by its LOD.
            SetGlobalMaximumShaderLOD(2147483647);
            SetGlobalRenderPipeline("");
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
        }
        Shader* Create(const ShaderFixtureWriter& writer)
        {
            Shader* shader = writer.CreateShader();
            m_Shaders.push_back(shader);
            return shader;
        }
        // Adds a pass with one variant, which is what makes it usable: a pass made by the writer
        // alone has no program and is removed by the build. A null lightMode leaves the LightMode
        // tag out.
        static SerializedPass& UsablePass(ShaderFixtureWriter& writer, SerializedSubShader& sub, const char* name,
            const char* lightMode = nullptr)
        {
            SerializedPass& pass = writer.Pass(sub, name, lightMode);
            writer.Variant(pass, kLabCode);
            return pass;
        }

        ShaderTestDevice m_Device;
        std::vector<Shader*> m_Shaders;
    };

    // Returns the index under which property sheets store this name.
    int32_t Id(const char* name)
    {
        FastPropertyName property;
        property.Init(name);
        return property.index;
    }
}

TEST_F(ShaderLabTest, FixtureBuildsPassesStatesAndVariantSets)
{
    ShaderFixtureWriter writer("Lab/Build", 5);
    writer.ColorProperty("_LabHdrColor", 0.5f, 0.5f, 0.5f, 0.5f, kSerializedPropFlagHDR);
    writer.ColorProperty("_LabColor", 0.5f, 0.5f, 0.5f, 0.5f);
    writer.FloatProperty("_LabFloat", 0.25f);
    // The shader names itself as its fallback. That must not add its own subshader a second time:
    // the build ends with one subshader and an empty fallbackName.
    writer.Fallback("Lab/Build");
    SerializedSubShader& sub = writer.SubShader();
    SerializedPass& lit = UsablePass(writer, sub, "Lit");
    // With lighting on and no LightMode tag, the pass is filed under the vertex light mode, as
    // checked below.
    lit.m_State.lighting = true;
    writer.Variant(lit, kLabCode, {"LAB_KEYWORD"});
    SerializedPass& caster = UsablePass(writer, sub, "Caster", "ShadowCaster");
    caster.m_State.offsetFactor.val = 1.0f;
    caster.m_State.offsetUnits.val = 1.0f;
    caster.m_State.stencilRef.name.Init("_LabRef");
    SerializedPass& second = UsablePass(writer, sub, "Caster2", "SHADOWCASTER");
    second.m_State.offsetFactor.val = 1.0f;
    second.m_State.offsetUnits.name.Init("_LabUnits");

    // Default colours are converted during the build, so the linear colour space is needed only
    // around Create. Going back to gamma afterwards does not change the stored values.
    SetActiveColorSpace(kColorSpaceLinear);
    Shader* shader = Create(writer);
    SetActiveColorSpace(kColorSpaceGamma);
    ShaderLabShader* lab = shader->GetShaderLabShader();
    ASSERT_NE(lab, nullptr);
    EXPECT_TRUE(lab->fallbackName.empty());
    ASSERT_EQ(lab->GetSubShaderCount(), 1);
    const SubShader& built = lab->GetSubShader(0);
    ASSERT_EQ(built.GetPassCount(), 3);

    const ShaderPass& litPass = *built.GetPass(0);
    EXPECT_EQ(FindShaderTag(litPass.tags, ShaderTags::kLightModeID), ShaderTags::kVertexID);
    // Only stages 1 and 2 have programs here; the others must stay null. The count of 2 variants
    // below is the plain one and the one with LAB_KEYWORD.
    for (int stage = 0; stage < kShaderPassStageCount; ++stage)
        EXPECT_EQ(litPass.state.stages[stage] != nullptr, stage == 1 || stage == 2) << stage;
    EXPECT_EQ(litPass.state.stages[1]->GetVariantCount(), 2u);

    const ShaderPass& casterPass = *built.GetPass(1);
    // The first caster sets both offsets to the plain value 1, and the build turns them into 0.
    // The second caster, whose units come from a property, keeps its factor of 1.
    EXPECT_EQ(casterPass.state.offsetFactor.value, 0.0f);
    EXPECT_EQ(casterPass.state.offsetUnits.value, 0.0f);
    // The stencil reference is passed to the device apart from the state objects. Its property is
    // therefore a parameter of the pass and is missing from stateProperties.
    EXPECT_EQ(casterPass.parameterProperties.count(Id("_LabRef")), 1u);
    EXPECT_EQ(built.GetPass(2)->state.offsetFactor.value, 1.0f);
    // "ShadowCaster" and "SHADOWCASTER" are the same tag, so two passes match and the first one,
    // at index 1, wins.
    EXPECT_EQ(built.FindPassForLightMode(ShaderTags::kShadowCasterID), 1);
    EXPECT_EQ(built.shadowCasterPass, 1);
    EXPECT_EQ(shader->GetShadowCasterPass(), &casterPass);
    // The property the second caster's state reads is shader-wide state input.
    ASSERT_EQ(lab->stateProperties.size(), 1u);
    EXPECT_EQ(lab->stateProperties[0], Id("_LabUnits"));

    // HDR-only colours keep their value; plain colours are stored linear.
    const ShaderPropertySheet& defaults = *lab->defaultProperties;
    const float* hdr = static_cast<const float*>(GetVectorValue(&defaults, nullptr, Id("_LabHdrColor")).value);
    const float* plain = static_cast<const float*>(GetVectorValue(&defaults, nullptr, Id("_LabColor")).value);
    EXPECT_FLOAT_EQ(hdr[0], 0.5f);
    // 0.5 read as an sRGB value is about 0.214 in linear space. Alpha is not converted and stays
    // 0.5.
    EXPECT_NEAR(plain[0], 0.214f, 0.001f);
    EXPECT_FLOAT_EQ(plain[3], 0.5f);
}

TEST_F(ShaderLabTest, TextureDefaultsNameTheirDefaultTexture)
{
    ShaderFixtureWriter writer("Lab/TextureDefaults", 5);
    // The texture properties written without a dimension are declared with dimension 2, as the
    // table below expects.
    writer.TextureProperty("_LabWhiteTex", "white");
    writer.TextureProperty("_LabNamedTex", "LabOrdinaryDefault", 4);
    writer.TextureProperty("_LabUnnamedTex", "");
    UsablePass(writer, writer.SubShader(), "Only");
    ShaderLabShader* lab = Create(writer)->GetShaderLabShader();
    ASSERT_NE(lab, nullptr);
    const ShaderPropertySheet& defaults = *lab->defaultProperties;
    const struct
    {
        const char* property;
        int32_t defaultName;
        int dimension;
    } cases[] = {
        {"_LabWhiteTex", int32_t(0xC0000000u), 2},
        {"_LabNamedTex", Id("LabOrdinaryDefault"), 4},
        {"_LabUnnamedTex", Id(""), 2},
    };
    for (const auto& c : cases)
    {
        const int i = defaults.Find(kShaderPropTexture, Id(c.property));
        ASSERT_GE(i, 0) << c.property;
        const ShaderTextureProperty binding = defaults.GetTexture(i);
        // The defaults hold no texture, just the id of the default's name and the declared
        // dimension; which texture that means is settled at lookup. "white" is a built-in texture
        // name with a fixed id, while "LabOrdinaryDefault" gets the id of an ordinary property
        // name.
        EXPECT_EQ(binding.textureId, 0u) << c.property;
        EXPECT_EQ(binding.declaredDimension, c.dimension) << c.property;
        EXPECT_EQ(binding.textureFlag, 0) << c.property;
        EXPECT_EQ(binding.defaultTextureName, c.defaultName) << c.property;
    }
}

TEST_F(ShaderLabTest, UsePassAndFallbackShareOtherShadersPasses)
{
    ShaderFixtureWriter baseWriter("Lab/Base", 5);
    SerializedSubShader& baseSub = baseWriter.SubShader(100);
    UsablePass(baseWriter, baseSub, "Outline");
    UsablePass(baseWriter, baseSub, "Body");
    // The base must exist before the user shader is created, because the user's build looks it up
    // by name.
    Shader* base = Create(baseWriter);

    ShaderFixtureWriter writer("Lab/User", 5);
    SerializedSubShader& used = writer.SubShader();
    // The part after the last slash is the pass name and the rest is the shader name. The pass
    // name is matched without case, so "OUTLINE" finds "Outline".
    writer.UsePass(used, "Lab/Base/OUTLINE");
    UsablePass(writer, used, "Own");
    SerializedSubShader& broken = writer.SubShader();
    // Without a slash there is no pass name to look for, so this subshader is dropped. The count
    // of 2 below is the first subshader plus the one taken from the fallback.
    writer.UsePass(broken, "NoSlash");
    writer.Fallback("Lab/Base");
    Shader* user = Create(writer);

    ShaderLabShader* lab = user->GetShaderLabShader();
    ASSERT_NE(lab, nullptr);
    ASSERT_EQ(lab->GetSubShaderCount(), 2);
    // Comparing pointers shows that the pass is shared between the two shaders, not copied.
    EXPECT_EQ(lab->GetSubShader(0).GetPass(0), base->GetShaderLabShader()->GetSubShader(0).GetPass(0));
    EXPECT_EQ(lab->GetSubShader(0).GetPassCount(), 2);
    EXPECT_TRUE(lab->GetSubShader(1).fromFallback);
    EXPECT_EQ(lab->GetSubShader(1).lod, 100);

    // The shared passes outlive the shader that made them.
    Object::DestroyObject(base);
    // The base was created first, so it is the first entry. It has to leave the list here or
    // TearDown would destroy it a second time.
    m_Shaders.erase(m_Shaders.begin());
    EXPECT_EQ(lab->GetSubShader(1).GetPass(1)->name, "Body");

    ShaderFixtureWriter missing("Lab/Missing", 5);
    UsablePass(missing, missing.SubShader(), "P");
    missing.Fallback("Lab/Nowhere");
    LogCapture log;
    // A fallback that cannot be found is logged, but the shader keeps its own subshader and stays
    // usable.
    Shader* alone = Create(missing);
    EXPECT_EQ(alone->GetShaderLabShader()->GetSubShaderCount(), 1);
    EXPECT_NE(log.ConsoleText().find("Shader 'Lab/Missing': fallback shader 'Lab/Nowhere' not found\n"),
        std::string::npos);
}

TEST_F(ShaderLabTest, UnsupportedPassesAreStrippedByTheirRules)
{
    struct Case
    {
        const char* what;
        const char* lightModes[3];
        int brokenPass;  // its fragment stage is missing
        bool grabOnly;
        int passesLeft;  // -1: the subshader is removed
        const char* console;
    };
    // In the first row P1 (ForwardAdd) loses its fragment stage. P0 (ForwardBase) goes with it,
    // and the shadow caster P2 stays as the only pass. In the rows for a vertex-lit or untagged
    // pass, one bad pass costs the whole subshader, even where a good shadow caster stands beside
    // it. A null console means that the text is not checked.
    const Case cases[] = {
        {"forward add takes forward base along", {"ForwardBase", "ForwardAdd", "ShadowCaster"}, 1, false, 1,
            "Unsupported: 'Lab/Strip' - Pass 'P1' has no fragment shader\n"},
        {"a vertex-lit pass removes the subshader", {"Vertex", "ShadowCaster", nullptr}, 0, false, -1,
            "Unsupported: 'Lab/Strip' - Pass 'P0' has no fragment shader\n"},
        {"a pass without tags removes the subshader", {nullptr, nullptr, nullptr}, 0, false, -1, nullptr},
        {"the only pass removed", {"ForwardBase", nullptr, nullptr}, 0, false, -1,
            "Unsupported: 'Lab/Strip' - All passes removed\nWARNING: Shader Did you use #pragma only_renderers "
            "and omit this platform?\n"},
        {"a lone grab pass is unusable", {nullptr, nullptr, nullptr}, -1, true, -1,
            "Unsupported: 'Lab/Strip' - All passes removed\n"},
    };
    for (const Case& c : cases)
    {
        ShaderFixtureWriter writer("Lab/Strip", 5);
        SerializedSubShader& sub = writer.SubShader();
        if (c.grabOnly)
            writer.GrabPass(sub, "Grab");
        for (int i = 0; i < 3 && !c.grabOnly; ++i)
        {
            // A null after the first slot ends the list. In slot 0 it still makes a pass, one
            // without a LightMode tag.
            if (c.lightModes[i] == nullptr && i > 0)
                break;
            SerializedPass& pass = UsablePass(writer, sub, ("P" + std::to_string(i)).c_str(), c.lightModes[i]);
            // Leaves only the bit of stage 1 set, so the pass has no fragment stage. With
            // brokenPass -1 this never applies.
            if (i == c.brokenPass)
                pass.m_ProgramMask = 1u << 1;
        }
        // The spare subshader keeps the shader alive in every row. If the first subshader is
        // removed, the count drops to 1 and "Spare" moves to index 0.
        UsablePass(writer, writer.SubShader(), "Spare");
        // The capture has to start before Create, since the messages come from the build.
        LogCapture log;
        Shader* shader = Create(writer);
        ShaderLabShader* lab = shader->GetShaderLabShader();
        ASSERT_NE(lab, nullptr) << c.what;
        if (c.passesLeft < 0)
        {
            EXPECT_EQ(lab->GetSubShaderCount(), 1) << c.what;
            EXPECT_EQ(lab->GetSubShader(0).GetPass(0)->name, "Spare") << c.what;
        }
        else
        {
            ASSERT_EQ(lab->GetSubShaderCount(), 2) << c.what;
            ASSERT_EQ(lab->GetSubShader(0).GetPassCount(), c.passesLeft) << c.what;
            EXPECT_EQ(lab->GetSubShader(0).GetPass(0)->name, "P2") << c.what;
            // The pass indices are those after the removal: the caster was the third pass and is
            // now pass 0.
            EXPECT_EQ(lab->GetSubShader(0).shadowCasterPass, 0) << c.what;
        }
        if (c.console != nullptr)
        {
            EXPECT_NE(log.ConsoleText().find(c.console), std::string::npos) << c.what << "\n" << log.ConsoleText();
        }
    }

    // With nothing left the build fails and the shader takes the error shader's form.
    ShaderFixtureWriter errorWriter("Lab/Error", 5);
    UsablePass(errorWriter, errorWriter.SubShader(), "E");
    Shader* errorShader = Create(errorWriter);
    // The loader lambda captures nothing, so it can reach the shader only through a static.
    static Shader* s_Error;
    s_Error = errorShader;
    Shader::SetDefaultShaderLoader([] { return s_Error; });
    ShaderFixtureWriter writer("Lab/None", 5);
    // Made by the writer without a variant, so the only pass has no program and nothing usable is
    // left.
    writer.Pass(writer.SubShader(), "Empty", "ForwardBase");
    LogCapture log;
    Shader* none = Create(writer);
    EXPECT_NE(log.ConsoleText().find("ERROR: Shader Shader is not supported on this GPU (none of subshaders/fallbacks "
                                     "are suitable)"),
        std::string::npos);
    // The failed shader does not copy the error shader's form; both point to the same object.
    EXPECT_EQ(none->GetShaderLabShader(), errorShader->GetShaderLabShader());
    EXPECT_EQ(Shader::GetDefaultIfLoaded(), errorShader);
    // Sharing the default form is what makes a shader count as unsupported, and that holds for the
    // error shader too, although its own pass was built.
    EXPECT_FALSE(none->IsSupported());
    EXPECT_FALSE(errorShader->IsSupported()) << "its own form is the default one";
}

TEST_F(ShaderLabTest, BlendOperationsNeedTheirDeviceCapabilities)
{
    struct Case
    {
        float op, opAlpha;
        bool minMax, logicOps, advanced;
        bool supported;
    };
    // Each row gives the colour and alpha operation, the three capabilities and the expected
    // result. Operation 4 passes with min/max, and 7 needs logic operations. Operation 22 needs
    // advanced blending and the same operation for colour and alpha: 22 with 0 fails even where
    // advanced blending is available.
    const Case cases[] = {
        {3, 0, false, false, false, false},
        {0, 4, true, false, false, true},
        {7, 0, false, false, false, false},
        {7, 0, false, true, false, true},
        {22, 22, false, false, true, true},
        {22, 22, false, true, false, false},
        {22, 0, false, false, true, false},
        {0, 22, true, true, true, false},
    };
    GraphicsCaps& caps = GetGraphicsCaps();
    // The capabilities are global to the process, so they are copied here and written back after
    // the loop.
    const GraphicsCaps saved = caps;
    for (const Case& c : cases)
    {
        caps.hasBlendMinMax = c.minMax;
        caps.hasBlendLogicOps = c.logicOps;
        caps.hasAdvancedBlend = c.advanced;
        ShaderFixtureWriter writer("Lab/BlendOps", 5);
        SerializedPass& pass = UsablePass(writer, writer.SubShader(), "B", "ForwardBase");
        pass.m_State.rtBlend[0].blendOp.val = c.op;
        pass.m_State.rtBlend[0].blendOpAlpha.val = c.opAlpha;
        UsablePass(writer, writer.SubShader(), "Spare");
        LogCapture log;
        Shader* shader = Create(writer);
        ASSERT_NE(shader->GetShaderLabShader(), nullptr);
        // The spare subshader is always usable, so 2 means that the subshader with the blend
        // operation was kept and 1 means that it was removed.
        EXPECT_EQ(shader->GetShaderLabShader()->GetSubShaderCount(), c.supported ? 2 : 1)
            << c.op << " " << c.opAlpha << " " << c.minMax << c.logicOps << c.advanced;
    }
    caps = saved;
}

TEST(ShaderQueue, ParsesNamesWithOffsets)
{
    // Names match without case, and a space before the number counts as plus: "transparent-100" is
    // 3000 - 100 = 2900 and "Geometry 5" is 2005. Text after the digits is ignored, but a letter
    // right after the name or a sign without digits fails. The last row fails because 4000 +
    // 2147483647 does not fit in 32 bits.
    const struct
    {
        const char* text;
        bool parsed;
        int value;
    } cases[] = {{"Geometry+1", true, 2001}, {"transparent-100", true, 2900}, {"Overlay", true, 4000},
        {"Geometry 5", true, 2005}, {"Geometry+1x", true, 2001}, {"Transparent+10", true, 3010},
        {"AlphaTest", true, 2450}, {"Geometryx", false, -7}, {"Geometry-", false, -7}, {"2500", false, -7},
        {"Background+2000000", true, 2001000}, {"Overlay+2147483647", false, -7}};
    for (const auto& c : cases)
    {
        // No row expects -7 from a successful parse, so finding it afterwards shows that a failed
        // parse leaves the output alone.
        int value = -7;
        EXPECT_EQ(ParseQueue(c.text, value), c.parsed) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST_F(ShaderLabTest, SelectionFollowsLodPipelineAndPathOrder)
{
    ShaderFixtureWriter writer("Lab/Select", 5);
    // The subshaders have LODs 300, 100 and 50, so a lower limit shuts them out from the front.
    // The third also needs the "Custom" pipeline and is no candidate until that is set.
    SerializedSubShader& vertexOnly = writer.SubShader(300, {{"Queue", "Transparent+10"}});
    UsablePass(writer, vertexOnly, "V", "Vertex");
    SerializedSubShader& forward = writer.SubShader(100, {{"Queue", "Geometry-"}});
    UsablePass(writer, forward, "F", "ForwardBase");
    SerializedSubShader& pipeline = writer.SubShader(50, {{"RenderPipeline", "Custom"}});
    UsablePass(writer, pipeline, "P", "ForwardBase");
    LogCapture log;
    Shader* shader = Create(writer);
    ShaderLabShader* lab = shader->GetShaderLabShader();
    ASSERT_NE(lab, nullptr);
    // Forward found a later subshader than the vertex path's: it gets none.
    EXPECT_EQ(lab->renderPathSubShader[0], 0);
    EXPECT_EQ(lab->renderPathSubShader[2], -1);
    EXPECT_EQ(lab->queue, 3010);
    // The tag "Geometry-" does not parse, so subshader 1 answers 3010, the queue of the whole
    // shader, and the message checked below is logged.
    EXPECT_EQ(lab->GetSubShaderQueue(1), 3010);
    EXPECT_NE(log.Messages().size(), 0u);
    EXPECT_EQ(log.Messages()[0], "Shader Lab/Select uses undefined Queue: 'Geometry-'");

    // 200 shuts out the subshader with LOD 300. The choice is stored in the shader, so PostLoad
    // has to run again before the new limit shows.
    SetGlobalMaximumShaderLOD(200);
    lab->PostLoad(shader);
    EXPECT_EQ(lab->firstUsableSubShader, 1);
    EXPECT_EQ(lab->renderPathSubShader[0], -1);
    EXPECT_EQ(lab->renderPathSubShader[2], 1);
    // The chosen subshader has no valid queue of its own, which leaves the shader at 2000.
    EXPECT_EQ(lab->queue, 2000);

    // 60 shuts out LOD 100 as well. Index 2, with LOD 50, is then chosen because the pipeline set
    // next matches its tag.
    lab->maximumLOD = 60;
    SetGlobalRenderPipeline("Custom");
    lab->PostLoad(shader);
    EXPECT_EQ(lab->renderPathSubShader[2], 2);
}

TEST_F(ShaderLabTest, RenderStatesClampTruncateAndChooseStencilFaces)
{
    ShaderFixtureWriter writer("Lab/States", 5);
    // Both properties are declared, so the states that read them can be cached by their values. A
    // state reading an undeclared property is handled differently, as the next test shows.
    writer.FloatProperty("_LabSrc", 0.0f);
    writer.FloatProperty("_LabOp", 0.0f);
    SerializedPass& pass = UsablePass(writer, writer.SubShader(), "S");
    pass.m_State.rtBlend[0].srcBlend.name.Init("_LabSrc");
    pass.m_State.rtBlend[0].blendOp.name.Init("_LabOp");
    pass.m_State.rtBlend[0].colMask.val = 31.0f;
    pass.m_State.zClip.val = 0.5f;
    pass.m_State.culling.val = 1.0f;
    pass.m_State.stencilOp.comp.val = 3.0f;
    pass.m_State.stencilOp.pass.val = 9.0f;
    pass.m_State.stencilOpFront.comp.val = 5.0f;
    pass.m_State.stencilRef.name.Init("_LabStencilRef");
    Shader* shader = Create(writer);
    ASSERT_TRUE(shader->IsSupported());
    const ShaderPass& built = *shader->GetShaderLabShader()->GetSubShader(0).GetPass(0);
    // False although _LabStencilRef is not declared by the shader: the stencil reference is not
    // part of the states, so it does not count here.
    EXPECT_FALSE(built.state.readsGlobalProperties);

    // Blend factors are cut to whole numbers and held in 0 to 10: 4.9 gives 4, 12.7 gives 10 and
    // -3 gives 0. A float such as 1e30 cannot be converted to int, so the limits have to apply
    // before the conversion. NaN ends as 0.
    const struct
    {
        float src;
        int expected;
    } factors[] = {{12.7f, 10}, {-3.0f, 0}, {4.9f, 4}, {1e30f, 10}, {-1e30f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& f : factors)
    {
        ShaderPropertySheet material;
        material.SetFloat(Id("_LabSrc"), f.src);
        material.SetFloat(Id("_LabOp"), 40.0f);
        const ShaderDeviceStates states = built.state.EvaluateStates(&material, nullptr);
        const GfxBlendState& blend = states.blend->sourceState;
        EXPECT_EQ(blend.renderTarget[0].srcBlend, f.expected) << f.src;
        // The other values are limited too: operation 40 becomes 35, the colour mask 31 becomes
        // 15, and a zClip of 0.5 is cut to 0.
        EXPECT_EQ(blend.renderTarget[0].blendOp, 35);
        EXPECT_EQ(blend.renderTarget[0].writeMask, 15);
        EXPECT_EQ(states.raster->sourceState.depthClip, 0);
        const GfxStencilState& stencil = states.stencil->sourceState;
        EXPECT_EQ(stencil.stencilEnable, 1);
        // Front culling: front face from the front record, back face from the common one.
        EXPECT_EQ(stencil.stencilFuncFront, 5);
        EXPECT_EQ(stencil.stencilFuncBack, 3);
        // The pass operation of 9 in the common record is held to 7.
        EXPECT_EQ(stencil.stencilPassOpBack, 7);
    }

    ShaderPassContext context;
    context.properties.SetFloat(Id("_LabStencilRef"), 5.9f);
    m_Device.ClearCalls();
    ShaderPropertySheet material;
    material.SetFloat(Id("_LabSrc"), 2.0f);
    ProgramVariant* variants[kShaderPassStageCount];
    // The key is computed from the values of the state properties, and PrepareStateCaches stores
    // the evaluated states under it. ApplyPass then finds them by the key alone, so both steps
    // must come first and must use the same property sheets.
    const uint32_t key = ComputeStateKey(shader->GetShaderLabShader()->stateProperties, &material, nullptr);
    shader->GetShaderLabShader()->PrepareStateCaches(static_cast<int32_t>(key), &material, nullptr);
    EXPECT_EQ(built.ApplyPass(key, &material, context, shader, 0, variants, nullptr), 0);
    EXPECT_NE(variants[1], nullptr);
    EXPECT_NE(variants[2], nullptr);
    // The reference comes from the context's properties and is cut from 5.9 to 5.
    EXPECT_EQ(m_Device.lastStencilRef, 5);
    EXPECT_EQ(m_Device.lastBlend->sourceState.renderTarget[0].srcBlend, 2);
    EXPECT_EQ(m_Device.CountOf("SetBlendState"), 1u);

    // Without the context's stencil flag only the reference reaches the device.
    context.applyStencil = 0;
    // Clears the recorded calls so that the count below covers only the second apply.
    m_Device.ClearCalls();
    built.ApplyPass(key, &material, context, shader, 0, variants, nullptr);
    EXPECT_EQ(m_Device.CountOf("SetStencilState"), 0u);
    EXPECT_TRUE(m_Device.Contains("SetStencilRef(5)"));
    context.applyStencil = 1;

    // An unknown key uses the entry made at build time (the declared default, 0).
    built.ApplyPass(key + 1, &material, context, shader, 0, variants, nullptr);
    EXPECT_EQ(m_Device.lastBlend->sourceState.renderTarget[0].srcBlend, 0);

    // The key is XXH32 of the values' bytes with the fixed seed.
    ASSERT_EQ(shader->GetShaderLabShader()->stateProperties.size(), 2u);
    // The values are hashed in the order of stateProperties, _LabSrc and then _LabOp. The material
    // sets 2 for the first and nothing for the second, which counts as 0. Another order or another
    // value gives another key.
    const float values[2] = {2.0f, 0.0f};
    EXPECT_EQ(key, XXH32(values, sizeof(values), 0x8F37154Bu));
    dynamic_array<int32_t> none(kMemTempAlloc);
    // Without any state property the key is plainly 0.
    EXPECT_EQ(ComputeStateKey(none, &material, nullptr), 0u);
}

TEST_F(ShaderLabTest, StatesReadingUndeclaredPropertiesAreEvaluatedEveryTime)
{
    ShaderFixtureWriter writer("Lab/Global", 5);
    SerializedPass& pass = UsablePass(writer, writer.SubShader(), "G");
    // The shader does not declare this property, so its value can change without the material or
    // the key changing. The build marks the state with readsGlobalProperties.
    pass.m_State.zTest.name.Init("_LabGlobalZTest");
    Shader* shader = Create(writer);
    ASSERT_TRUE(shader->IsSupported());
    const ShaderPass& built = *shader->GetShaderLabShader()->GetSubShader(0).GetPass(0);
    EXPECT_TRUE(built.state.readsGlobalProperties);
    ShaderPassContext context;
    for (float zTest : {3.0f, 6.0f, 11.0f})
    {
        context.properties.SetFloat(Id("_LabGlobalZTest"), zTest);
        // The key stays 0 in all three rounds and still each new value reaches the device, so no
        // cached state was used. The value 11 is held to 8. A null variants array is accepted.
        built.ApplyPass(0, nullptr, context, shader, 0, nullptr, nullptr);
        EXPECT_EQ(m_Device.lastDepth->sourceState.depthFunc, zTest > 8 ? 8 : static_cast<int>(zTest));
    }
    // A grab pass applies nothing.
    ShaderPass* grab = LUDEX_NEW(ShaderPass, kMemShader)(kShaderPassKindGrab);
    ProgramVariant* variants[kShaderPassStageCount];
    // Fills the array with non-null garbage, so the nulls checked below must have been written by
    // ApplyPass.
    std::memset(variants, 0xFF, sizeof(variants));
    EXPECT_EQ(grab->ApplyPass(0, nullptr, context, shader, 0, variants, nullptr), -1);
    for (ProgramVariant* variant : variants)
        EXPECT_EQ(variant, nullptr);
    // No shader holds this pass, so the test gives up the reference it got on creation.
    grab->Release();
}

// The global context's properties are the engine's one global sheet; a copy (a job's scratch) has
// its own values, and a new global context starts from an empty sheet.
TEST_F(ShaderLabTest, TheGlobalContextReadsTheGlobalSheetAndCopiesOwnTheirValues)
{
    ShaderFixtureWriter writer("Lab/GlobalSheet", 5);
    SerializedPass& pass = UsablePass(writer, writer.SubShader(), "G");
    pass.m_State.zTest.name.Init("_LabSheetZTest");
    Shader* shader = Create(writer);
    const ShaderPass& built = *shader->GetShaderLabShader()->GetSubShader(0).GetPass(0);
    const int32_t id = Id("_LabSheetZTest");
    // Drops what earlier tests left in the global context, so that it starts from an empty sheet.
    DestroyGlobalPassContext();
    ShaderPassContext& global = GetGlobalPassContext();
    EXPECT_EQ(&global.properties, &GetGlobalShaderPropertySheet());

    GetGlobalShaderPropertySheet().SetFloat(id, 3.0f);
    // Both copies are taken while the sheet holds 3. The change to 6 then reaches only the global
    // context, because its properties are the sheet itself.
    ShaderPassContext copy(global);
    ShaderPassContext assigned;
    assigned = global;
    GetGlobalShaderPropertySheet().SetFloat(id, 6.0f);
    const std::pair<const ShaderPassContext*, int> cases[] = {{&global, 6}, {&copy, 3}, {&assigned, 3}};
    for (const auto& c : cases)
    {
        built.ApplyPass(0, nullptr, *c.first, shader, 0, nullptr, nullptr);
        // Key 0 and a null material are the same for all three contexts, so the depth test can
        // differ only through each context's own properties.
        EXPECT_EQ(m_Device.lastDepth->sourceState.depthFunc, c.second);
    }
    // Assigning into the global context writes the global sheet.
    global = copy;
    // Find gives the position inside the sheet, and GetFloatAt takes that position, not the
    // property id.
    EXPECT_EQ(GetGlobalShaderPropertySheet().GetFloatAt(GetGlobalShaderPropertySheet().Find(kShaderPropFloat, id)),
        3.0f);

    DestroyGlobalPassContext();
    // Destroying the context also empties the global sheet, and the context made by the next call
    // finds nothing either.
    EXPECT_EQ(GetGlobalShaderPropertySheet().Find(kShaderPropFloat, id), -1);
    EXPECT_EQ(GetGlobalPassContext().properties.Find(kShaderPropFloat, id), -1);
}

TEST_F(ShaderLabTest, LookupOrderIsFirstSheetSecondSheetBuiltinDefault)
{
    ShaderPropertySheet first, second;
    first.SetFloat(Id("_LabBoth"), 1.0f);
    second.SetFloat(Id("_LabBoth"), 2.0f);
    second.SetFloat(Id("_LabSecond"), 3.0f);
    EXPECT_EQ(GetFirstFloatValue(&first, &second, Id("_LabBoth")), 1.0f);
    EXPECT_EQ(GetFloatValue(&first, &second, Id("_LabSecond")).source, kShaderLookupSecondSheet);
    EXPECT_EQ(GetFloatValue(&first, &second, Id("_LabNowhere")).source, kShaderLookupDefault);
    // An id of -1 names no property and is reported as unset, unlike a valid id that no sheet
    // holds, which gives the default.
    EXPECT_EQ(GetFloatValue(&first, &second, -1).source, kShaderLookupUnset);
    const ShaderLookupResult identity = GetMatrixValue(nullptr, nullptr, Id("_LabMatrix"));
    // An unknown matrix falls back to the identity. Element 5 of its 16 values lies on the
    // diagonal and is 1.
    EXPECT_EQ(static_cast<const float*>(identity.value)[5], 1.0f);

    const int32_t light = Id("ludex_LightColor0");
    ASSERT_TRUE(FastPropertyName::IsBuiltinId(light));
    // The device holds the value of a built-in id. The sheet's 9s for the same id are ignored, so
    // the second component is 5.
    m_Device.GetBuiltinParamValues().SetVectorParam(FastPropertyName::BuiltinIndexOf(light), Vector4f(4, 5, 6, 7));
    first.SetVector(light, Vector4f(9, 9, 9, 9));
    const ShaderLookupResult builtin = GetVectorValue(&first, nullptr, light);
    EXPECT_EQ(builtin.source, kShaderLookupBuiltin);
    EXPECT_EQ(static_cast<const float*>(builtin.value)[1], 5.0f);
}

TEST(ShaderPassContextTest, PerDrawBufferLayoutsAndErrors)
{
    struct Member
    {
        const char* name;
        int32_t offset;
        int32_t type;
    };
    // Type 0 is float and 3 is half. In the first row the matrices take bytes 0 to 127 and two
    // vectors follow at 128 and 144, so group 0 ends at 160; leaving out the vector at 128 changes
    // nothing. Mask 9 is bits 0 and 3, for the float matrix and the half vector. In the last row a
    // 64-byte matrix at 352 would end at 416, beyond the 400 bytes of the buffer.
    const struct
    {
        const char* what;
        std::vector<Member> members;
        int32_t error;
        const char* errorName;
        uint32_t mask;
        int32_t group0Size;
    } cases[] = {
        {"group 0 whole",
            {{"ludex_ObjectToWorld", 0, 0}, {"ludex_WorldToObject", 64, 0}, {"ludex_LODFade", 128, 0},
                {"ludex_WorldTransformParams", 144, 0}},
            0, "", 1, 160},
        {"group 0 with a gap",
            {{"ludex_ObjectToWorld", 0, 0}, {"ludex_WorldToObject", 64, 0}, {"ludex_WorldTransformParams", 144, 0}}, 0,
            "", 1, 160},
        {"half at an odd offset", {{"ludex_SHAr", 4, 3}}, 5, "ludex_SHAr", 0, 0},
        {"matrix as half", {{"ludex_ObjectToWorld", 0, 3}}, 17, "ludex_ObjectToWorld", 0, 0},
        {"mixed precision", {{"ludex_SHAr", 0, 3}, {"ludex_SHAg", 16, 0}}, 18, "LudexPerDraw", 0, 0},
        {"float matrix with half SH", {{"ludex_ObjectToWorld", 0, 0}, {"ludex_SHAr", 160, 3}}, 0, "", 9, 152},
        {"names not in the table", {{"_LabOther", 0, 0}}, 0, "", 0, 0},
        {"past the end", {{"ludex_ObjectToWorld", 352, 0}}, 6, "ludex_ObjectToWorld", 0, 0},
    };
    for (const auto& c : cases)
    {
        BuiltinPerRendererValidator validator;
        validator.BeginBuffer(400);
        for (const Member& m : c.members)
            validator.AddMember(PerDrawBufferMember{Id(m.name), m.offset, 0, m.type, 4, 4});
        validator.Finish();
        EXPECT_EQ(validator.GetErrorCode(), c.error) << c.what;
        // The name is normally that of the member at fault; for mixed precision it is the
        // buffer's. Names not in the table are no error and set no bit in the mask.
        EXPECT_EQ(validator.GetErrorName(), c.errorName) << c.what;
        // A layout is stored only after a check without errors, so mask and size mean nothing in
        // the error rows.
        if (c.error != 0)
            continue;
        BuiltinPerRendererLayout layout;
        ResetLayout(layout);
        validator.StoreLayout(layout);
        EXPECT_EQ(layout.groupMask, c.mask) << c.what;
        EXPECT_EQ(layout.groupSize[0], c.group0Size) << c.what;
    }
    BuiltinPerRendererValidator twice;
    twice.BeginBuffer(400);
    // One validator accepts a second buffer only under conditions: here the size changes from 400
    // to 416, which gives error 8.
    twice.BeginBuffer(416);
    EXPECT_EQ(twice.GetErrorCode(), 8);
    EXPECT_TRUE(IsBuiltinPerDrawName("ludex_SHC"));
    EXPECT_FALSE(IsBuiltinPerDrawName("ludex_shc")) << "the name test compares bytes";
    EXPECT_FALSE(IsBuiltinPerDrawName("ludex_SHD"));

    ShaderPassContext fresh;
    EXPECT_TRUE(fresh.keywords.IsEmpty());
    EXPECT_EQ(fresh.properties.GetPropertyCount(), 0);
    EXPECT_EQ(fresh.applyStencil, 1);
}

TEST_F(ShaderLabTest, TextureLookupTakesFittingBindingsThenTheirBuiltinDefaults)
{
    const int32_t white = Id("white");
    ASSERT_EQ(FastPropertyName::KindOf(white), kShaderPropertyBuiltinTexture);
    BuiltinTextureRecord& record = m_Device.GetBuiltinParamValues().GetWritableTextureParam(
        FastPropertyName::BuiltinIndexOf(white));
    // The first word is the texture id and the second its dimension, so the built-in white texture
    // is 70 and fits only a lookup for dimension 2 or for any dimension.
    record.words[0] = 70;
    record.words[1] = 2;

    const int32_t tex = Id("_LabLookupTex");
    const ShaderTextureDeclaration withDefault = {white, 2};
    ShaderPropertySheet cube, cubeWithDefault, plain2D;
    cube.SetTextureWithId(tex, 40, 4);
    // Declaring the property first gives the sheet a default for it, white, and that default stays
    // when the cube texture 41 is bound over it.
    cubeWithDefault.AddNewTextureProperty(tex, &withDefault);
    cubeWithDefault.SetTextureWithId(tex, 41, 4);
    plain2D.SetTextureWithId(tex, 42, 2);
    // In the third row the cube 41 does not fit dimension 2, but the sheet's own default does, so
    // the search ends with 70 and never reaches 42 in the second sheet. Without a default, as in
    // the first row, the search goes on to the second sheet.
    const struct
    {
        const ShaderPropertySheet* first;
        const ShaderPropertySheet* second;
        int32_t id;
        int wanted;
        TextureID texture;
        uint8_t source;
    } cases[] = {
        {&cube, &plain2D, tex, 2, 42, kShaderLookupSecondSheet},  // the cube does not fit: on to the next sheet
        {&cube, &plain2D, tex, 1, 40, kShaderLookupFirstSheet},   // any dimension
        {&cubeWithDefault, &plain2D, tex, 2, 70, kShaderLookupBuiltin},
        {&cube, nullptr, tex, 2, 0, kShaderLookupDefault},
        {&plain2D, nullptr, white, 2, 70, kShaderLookupBuiltin},  // a built-in id ignores the sheets
        {&plain2D, nullptr, white, 3, 0, kShaderLookupDefault},
    };
    for (const auto& c : cases)
    {
        const ShaderTextureLookupResult found = GetTextureValue(c.first, c.second, c.id, c.wanted, false);
        EXPECT_EQ(found.source, c.source) << c.texture;
        EXPECT_EQ(found.binding.textureId, c.texture) << int(c.source);
        EXPECT_EQ(found.count, 1);
    }
    // This lookup reads one sheet only: a binding that does not fit gives the sheet's built-in
    // default, or the plain default where none was declared.
    EXPECT_EQ(GetSheetTextureOrBuiltin(&cubeWithDefault, tex, 2).source, kShaderLookupBuiltin);
    EXPECT_EQ(GetSheetTextureOrBuiltin(&cube, tex, 2).source, kShaderLookupDefault);
}

TEST_F(ShaderLabTest, IntegerAndBufferLookupsTreatZeroAsUnset)
{
    const int32_t id = Id("_LabLookupInt");
    ShaderPropertySheet zero, seven;
    // A stored 0 counts as not set, so the search goes on to the second sheet. With 0 in both
    // sheets the result is the default, although each sheet holds the property.
    zero.SetInt(id, 0);
    seven.SetInt(id, 7);
    const ShaderLookupResult found = GetIntValue(&zero, &seven, id);
    EXPECT_EQ(found.source, kShaderLookupSecondSheet);
    EXPECT_EQ(*static_cast<const int32_t*>(found.value), 7);
    EXPECT_EQ(GetIntValue(&zero, &zero, id).source, kShaderLookupDefault);

    const int32_t buffer = Id("_LabLookupBuffer");
    ShaderPropertySheet unbound, bound;
    // Buffer id 0 is treated the same way. The offsets differ, 16 against 32, to show which sheet
    // the result came from.
    unbound.SetBuffer(buffer, 0, 16, 64);
    bound.SetBuffer(buffer, 5, 32, 64);
    const ShaderLookupResult cb = GetConstantBufferValue(&unbound, &bound, buffer);
    EXPECT_EQ(cb.source, kShaderLookupSecondSheet);
    EXPECT_EQ(static_cast<const ShaderPropertyBuffer*>(cb.value)->offset, 32);
    const ShaderLookupResult none = GetConstantBufferValue(nullptr, &unbound, buffer);
    EXPECT_EQ(none.source, kShaderLookupDefault);
    EXPECT_EQ(none.index, -1);
    // Even when nothing is bound the result points to a buffer record, with id 0, so callers can
    // read it without a null check.
    EXPECT_EQ(static_cast<const ShaderPropertyBuffer*>(none.value)->bufferID, 0u);
}

TEST(ShaderTexturePropertyTest, PreparedBindingsRefuseMismatchedMultisampling)
{
    // The flag marks a multisampled texture, and it has to agree with the sampler. Where they
    // differ, the default texture of the dimension is bound instead and an error is logged.
    // Texture id 0 is replaced as well, but without an error.
    const struct
    {
        TextureID texture;
        int flag;
        bool samplerMS;
        bool replaced;
        const char* error;
    } cases[] = {
        {9, 0, false, false, nullptr}, {9, 1, true, false, nullptr},
        {9, 1, false, true,
            "A multisampled texture being bound to a non-multisampled sampler. Disabling in order to avoid undefined behavior. Please use Texture2DMS in the shader."},
        {9, 0, true, true,
            "A non-multisampled texture being bound to a multisampled sampler. Disabling in order to avoid undefined behavior. Please enable the bindMS flag on the texture."},
        {0, 0, false, true, nullptr},  // no texture: the default of its dimension
    };
    for (const auto& c : cases)
    {
        ShaderTextureProperty binding;
        binding.textureId = c.texture;
        binding.textureDimension = 2;
        binding.textureFlag = c.flag;
        LogCapture log;
        GfxTextureParam out = {};
        binding.PrepareBinding(3, 4, c.samplerMS, out);
        EXPECT_EQ(out.index, 3);
        EXPECT_EQ(out.samplerIndex, 4);
        // The flags are those of the original binding, even when its texture has been replaced by
        // the default.
        EXPECT_EQ(out.flags, uint32_t(c.flag));
        EXPECT_EQ(out.textureID, c.replaced ? GetDefaultTextureIDForDimension(2) : c.texture) << c.flag;
        if (c.error != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.error)) << ::testing::PrintToString(log.Messages());
        }
        else
        {
            EXPECT_TRUE(log.Messages().empty());
        }
    }
}
