/*
 * Exercises materials end to end on a test graphics device, using small shaders assembled in
 * memory. The fixture installs the device, an error shader and a main shader. Tests then create
 * materials and check three places where a value can live: the saved properties, the shared data
 * with its property sheet, and the state sent to the device. Objects handed to the fixture are
 * destroyed at teardown, so a test that destroys one early must also drop it from the list.
 * Device, color space, capabilities and shader loader are global state, which is why they are put
 * back after use.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"
#include "Testing/LogCapture.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

namespace
{
    const char* const kMaterialCode = "#version 300 es\nvoid main(){}\n";
    // Kept at file scope so that the loader lambdas, which capture nothing, can return it.
    Shader* s_MaterialErrorShader = nullptr;

    // Turns a name into the integer index that keys both the property sheet and the saved property
    // maps, so one id can be used to look in either place.
    int32_t PropertyId(const char* name)
    {
        FastPropertyName property;
        property.Init(name);
        return property.index;
    }

    class MaterialTest : public ::testing::Test
    {
    protected:
        // The error shader is registered first and the main shader second, so they take slots 0
        // and 1 of m_Objects. Tests that destroy m_Shader themselves rely on slot 1.
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            // The device is a fixture member, so the global pointers set here are valid only while
            // this test's fixture exists; TearDown clears them.
            SetGfxDevice(&m_Device);
            SetRealGfxDevice(&m_Device);
            ShaderFixtureWriter error("Hidden/LabError", 5);
            writerPass(error, "ErrorPass", nullptr);
            s_MaterialErrorShader = Keep(error.CreateShader());
            Shader::SetDefaultShaderLoader([] { return s_MaterialErrorShader; });

            ShaderFixtureWriter writer("Lab/Material", 5);
            writer.ColorProperty("_Color", 1.0f, 1.0f, 1.0f, 1.0f);
            writer.FloatProperty("_Glossiness", 0.5f);
            writer.FloatProperty("_ZWriteProp", 1.0f);
            writer.TextureProperty("_MainTex", "white");
            // Created before writerPass is called, so writerPass finds a subshader and adds its
            // pass there. Without this line the pass would land in a default subshader without the
            // Queue tag, and the render queue of 3000 expected below would be lost.
            SerializedSubShader& sub = writer.SubShader(0, {{"Queue", "Transparent"}});
            SerializedPass& pass = writerPass(writer, "Main", "ForwardBase");
            // Ties the depth-write state to a material property, so changing the float _ZWriteProp
            // changes render state and not just a shader constant.
            pass.m_State.zWrite.name.Init("_ZWriteProp");
            (void)sub;
            m_Shader = Keep(writer.CreateShader());
        }
        // Objects go first, while the device and the loader are still installed. Every entry must
        // still be alive and appear once, since each is destroyed without a check.
        void TearDown() override
        {
            for (Object* object : m_Objects)
                Object::DestroyObject(object);
            Shader::SetDefaultShaderLoader(nullptr);
            // One test switches to linear; without this reset the setting would carry over into
            // later tests.
            SetActiveColorSpace(kColorSpaceGamma);
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
        }
        // Adds a pass with one variant to the writer's last subshader, creating a subshader if
        // there is none. Two calls on one writer therefore give two passes in the same subshader,
        // as the shadow caster test needs.
        static SerializedPass& writerPass(ShaderFixtureWriter& writer, const char* name, const char* lightMode)
        {
            // Both branches yield a reference, so the pass is added to the writer's own subshader
            // and not to a copy.
            SerializedSubShader& sub = writer.GetParsedForm().m_SubShaders.empty()
                ? writer.SubShader()
                : writer.GetParsedForm().m_SubShaders.back();
            SerializedPass& pass = writer.Pass(sub, name, lightMode);
            writer.Variant(pass, kMaterialCode);
            return pass;
        }
        template<class T>
        T* Keep(T* object)
        {
            // Call this once per object: a second entry for the same pointer would make TearDown
            // destroy it twice. Returning the pointer lets creation be wrapped in place.
            m_Objects.push_back(object);
            return object;
        }
        Material* NewMaterial() { return Keep(Material::CreateMaterial(m_Shader, 0)); }

        ShaderTestDevice m_Device;
        // Order matters: 0 is the error shader, 1 is m_Shader, and whatever the test keeps
        // follows.
        std::vector<Object*> m_Objects;
        Shader* m_Shader = nullptr;
    };
}

TEST_F(MaterialTest, CreationBuildsPropertiesQueueAndName)
{
    Material* material = NewMaterial();
    EXPECT_STREQ(material->GetName(), "Lab/Material");
    EXPECT_EQ(material->GetShader(), m_Shader);
    EXPECT_EQ(material->GetActualRenderQueue(), 3000);
    // Zero counts as a real override: the actual queue becomes 0 instead of going back to the
    // shader's 3000. The value that means "no override" is -1, as checked after SetShader below.
    material->SetCustomRenderQueue(0);
    EXPECT_EQ(material->GetActualRenderQueue(), 0);
    EXPECT_EQ(material->GetFloat(PropertyId("_Glossiness")), 0.5f);
    EXPECT_EQ(material->GetSavedProperties().m_Floats.count(PropertyId("_Glossiness")), 1u);
    EXPECT_EQ(material->GetSavedProperties().m_TexEnvs.count(PropertyId("_MainTex")), 1u);
    // The vector packs scale in x and y and offset in z and w, so an untouched texture reads (1,
    // 1, 0, 0); the test samples the first and last component.
    const Vector4f st = material->GetTextureScaleAndOffset(PropertyId("_MainTex"));
    EXPECT_EQ(st.x, 1.0f);
    EXPECT_EQ(st.w, 0.0f);
    EXPECT_EQ(material->GetPassCount(), 1);

    material->SetOverrideTag("RenderType", "Opaque");
    EXPECT_NE(material->GetOverrideTag(ShaderTags::kRenderTypeID), 0);
    // Assigning a shader, even the one already in use, resets the custom queue to -1 and drops the
    // override tags.
    material->SetShader(m_Shader);
    EXPECT_EQ(material->GetCustomRenderQueue(), -1);
    EXPECT_EQ(material->GetOverrideTag(ShaderTags::kRenderTypeID), 0);
}

TEST_F(MaterialTest, PropertiesReachTheSheetAndSavedValues)
{
    SetActiveColorSpace(kColorSpaceLinear);
    Material* material = NewMaterial();
    const int32_t color = PropertyId("_Color");
    material->SetColor(color, ColorRGBAf(0.5f, 0.25f, 1.0f, 0.5f));
    // The saved color holds the value exactly as it was passed in, even though linear color space
    // is active.
    EXPECT_EQ(material->GetSavedProperties().m_Colors.at(color).r, 0.5f);
    // Peek hands out the data without a reference to give back, so there is no Release here,
    // unlike with GetSharedMaterialData.
    const SharedMaterialData* data = material->PeekSharedMaterialData();
    const Vector4f stored = data->properties.GetVectorAt(data->properties.Find(kShaderPropVector, color));
    EXPECT_NEAR(stored.x, 0.5f, 1e-5f);  // read back through the gamma rule
    EXPECT_NEAR(material->GetColor(color).g, 0.25f, 1e-5f);
    // Alpha is compared exactly, while the color channels get a tolerance because they pass
    // through the gamma conversion and back.
    EXPECT_EQ(material->GetColor(color).a, 0.5f);

    // An undeclared float reaches the sheet only.
    const int32_t extra = PropertyId("_LabUndeclared");
    material->SetFloat(extra, 3.0f);
    EXPECT_TRUE(material->HasProperty(extra));
    EXPECT_EQ(material->GetSavedProperties().m_Floats.count(extra), 0u);

    const int32_t mainTex = PropertyId("_MainTex");
    // The index picks one component of (scale x, scale y, offset x, offset y). Index 2 is offset
    // x, so z becomes 0.75, x keeps its scale of 1, and the saved m_Offset.x follows.
    material->SetTextureScaleAndOffsetIndexed(mainTex, 2, 0.75f);
    const Vector4f st = material->GetTextureScaleAndOffset(mainTex);
    EXPECT_EQ(st.x, 1.0f);
    EXPECT_EQ(st.z, 0.75f);
    EXPECT_EQ(material->GetSavedProperties().m_TexEnvs.at(mainTex).m_Offset.x, 0.75f);

    // Capture begins here so that the count covers just the two failing getters. Each returns a
    // null or zero result and logs one message naming the property, in call order.
    LogCapture log;
    EXPECT_EQ(material->GetTexture(PropertyId("_LabNoTexture")), nullptr);
    EXPECT_EQ(material->GetFloat(PropertyId("_LabNoFloat")), 0.0f);
    const std::vector<std::string> messages = log.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "Material doesn't have a texture property '_LabNoTexture'");
    EXPECT_EQ(messages[1], "Material doesn't have a float or range property '_LabNoFloat'");
}

TEST_F(MaterialTest, MatrixArraysAreCappedAndReadBack)
{
    Material* material = NewMaterial();
    const int32_t id = PropertyId("_LabMatrices");
    Matrix4x4f values[3];
    // Every element gets a distinct number, m * 16 + i, so a misplaced copy shows up: matrix 2,
    // element 15 is 2 * 16 + 15 = 47.
    for (int m = 0; m < 3; ++m)
        for (int i = 0; i < 16; ++i)
            values[m][i] = static_cast<float>(m * 16 + i);
    material->SetMatrixArray(id, values, 3);
    const SharedMaterialData* data = material->PeekSharedMaterialData();
    dynamic_array<Matrix4x4f> copy = data->properties.GetMatrixArrayCopy(id);
    ASSERT_EQ(copy.size(), 3u);
    EXPECT_EQ(copy[2][15], 47.0f);
    EXPECT_EQ(copy[0][1], 1.0f);

    // Later arrays keep the first size; a shorter one overwrites the front only.
    LogCapture log;
    // Passes source matrices 1 and 2, which start with 16 and 32. They land in slots 0 and 1, so
    // slot 0 now starts with 16. Slot 2 still holds source matrix 2 from the first call, hence the
    // 32 read there.
    material->SetMatrixArray(id, values + 1, 2);
    copy = material->PeekSharedMaterialData()->properties.GetMatrixArrayCopy(id);
    ASSERT_EQ(copy.size(), 3u);
    EXPECT_EQ(copy[0][0], 16.0f);
    EXPECT_EQ(copy[2][0], 32.0f);
    EXPECT_TRUE(log.Messages().empty());
    // A count of zero changes nothing: the array keeps its three matrices and is not emptied.
    material->SetMatrixArray(id, values, 0);
    EXPECT_EQ(material->PeekSharedMaterialData()->properties.GetMatrixArrayCopy(id).size(), 3u);
    EXPECT_TRUE(material->PeekSharedMaterialData()->properties.GetMatrixArrayCopy(PropertyId("_LabNone")).empty());
    // An id that exists but belongs to a color gives an empty array, the same answer as for an
    // unknown id.
    EXPECT_TRUE(material->PeekSharedMaterialData()->properties.GetMatrixArrayCopy(PropertyId("_Color")).empty());
}

TEST_F(MaterialTest, TextureForBlitBindsTheRenderTexturesSecondTexture)
{
    // A copy by value, taken before the reference below starts changing the global capabilities,
    // so it can be written back at the end.
    const GraphicsCaps saved = GetGraphicsCaps();
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.maxRenderTextureSize = 1024;
    caps.hasDepthTextures = true;
    caps.formatUsage[8] |= (1u << kUsageRender) | (1u << kUsageSample);
    caps.formatUsage[kFormatDepthAuto] |= (1u << kUsageRender) | (1u << kUsageSample);
    // The two buffers differ in the third argument as well as in size: with 2 the texture gets a
    // second texture id, with 0 it has none. The asserts below confirm this, since the rest of the
    // test depends on it.
    RenderTexture* withDepth = GetRenderBufferManager().GetTempBuffer(32, 16, 2, 8, 0);
    RenderTexture* colorOnly = GetRenderBufferManager().GetTempBuffer(8, 8, 0, 8, 0);
    ASSERT_NE(withDepth, nullptr);
    ASSERT_NE(colorOnly, nullptr);
    ASSERT_TRUE(withDepth->HasSecondTextureID());
    ASSERT_FALSE(colorOnly->HasSecondTextureID());

    Material* material = NewMaterial();
    const int32_t mainTex = PropertyId("_MainTex");
    // Fetches the shared data and looks the property up again on every call, so it reports the
    // current binding even if a setter has replaced the data or moved the entry.
    auto bound = [&] {
        const ShaderPropertySheet& sheet = material->PeekSharedMaterialData()->properties;
        return sheet.GetTexture(sheet.Find(kShaderPropTexture, mainTex)).textureId;
    };
    const uint32_t before = bound();
    // The saved properties record the new texture's instance id even though the sheet keeps its
    // old binding, so the two differ on purpose after this call.
    material->SetTextureForBlit(mainTex, colorOnly);
    EXPECT_EQ(bound(), before);  // no second texture: the sheet is left alone
    EXPECT_EQ(material->GetSavedProperties().m_TexEnvs.at(mainTex).m_Texture, colorOnly->GetInstanceID());

    material->SetTextureForBlit(mainTex, withDepth);
    EXPECT_EQ(bound(), withDepth->GetSecondTextureID());
    EXPECT_NE(bound(), withDepth->GetTextureID());
    const ShaderPropertySheet& sheet = material->PeekSharedMaterialData()->properties;
    // Binding also fills the companion _TexelSize vector as (1/width, 1/height, width, height),
    // here (1/32, 1/16, 32, 16) for the 32 by 16 buffer.
    const Vector4f texel = sheet.GetVectorAt(sheet.Find(kShaderPropVector, PropertyId("_MainTex_TexelSize")));
    EXPECT_FLOAT_EQ(texel.x, 1.0f / 32.0f);
    EXPECT_FLOAT_EQ(texel.y, 1.0f / 16.0f);
    EXPECT_EQ(texel.z, 32.0f);
    EXPECT_EQ(texel.w, 16.0f);
    EXPECT_EQ(material->GetTexture(mainTex), withDepth);
    // Passing null is accepted and leaves the previous binding in place.
    material->SetTextureForBlit(mainTex, nullptr);
    EXPECT_EQ(bound(), withDepth->GetSecondTextureID());

    // The temporary buffers come from the manager and were not given to Keep, so they are cleaned
    // up through it, before the capabilities are restored.
    DestroyRenderBufferManager();
    GetGraphicsCaps() = saved;
}

TEST_F(MaterialTest, TheShadersNonModifiableTexturesAreBoundOnBuild)
{
    const GraphicsCaps saved = GetGraphicsCaps();
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.maxRenderTextureSize = 1024;
    caps.formatUsage[8] |= (1u << kUsageRender) | (1u << kUsageSample);
    RenderTexture* texture = GetRenderBufferManager().GetTempBuffer(8, 8, 0, 8, 0);
    ASSERT_NE(texture, nullptr);
    std::map<core::string, PPtr<Texture>> fixed;
    fixed["_MainTex"] = PPtr<Texture>(texture);
    // Must come before the material is created, because the textures are picked up while the
    // material's properties are built.
    m_Shader->SetNonModifiableTexturesForWriting(fixed);

    Material* material = NewMaterial();
    const int32_t mainTex = PropertyId("_MainTex");
    const ShaderPropertySheet& sheet = material->PeekSharedMaterialData()->properties;
    EXPECT_EQ(sheet.GetTexture(sheet.Find(kShaderPropTexture, mainTex)).textureId, texture->GetTextureID());
    EXPECT_EQ(material->GetTexture(mainTex), texture);

    // The shader outlives this test body, so its reference to the texture is removed before the
    // render buffers go away.
    m_Shader->SetNonModifiableTexturesForWriting({});
    DestroyRenderBufferManager();
    GetGraphicsCaps() = saved;
}

TEST_F(MaterialTest, SharedDataIsCopiedBeforeAChangeWhileHeld)
{
    Material* material = NewMaterial();
    // Takes a reference that must be paired with Release. Holding it makes the data shared, and
    // that is what forces the SetFloat below to work on a copy instead of changing the held data.
    SharedMaterialData* held = material->GetSharedMaterialData();
    const uint32_t keyBefore = held->passStateKey;
    material->SetFloat(PropertyId("_ZWriteProp"), 0.0f);
    SharedMaterialData* current = material->GetSharedMaterialData();
    EXPECT_NE(held, current);
    // The held data is a stable snapshot: it still reads the shader's default of 1 after the
    // material was set to 0.
    EXPECT_EQ(held->properties.GetFloatAt(held->properties.Find(kShaderPropFloat, PropertyId("_ZWriteProp"))), 1.0f);
    // A render-state property changes the pass key, and the pass has states for it (besides the
    // build's entry 0 and the first key's).
    EXPECT_NE(current->passStateKey, keyBefore);
    // The three entries are the one made with the pass, the one for _ZWriteProp at 1 and the one
    // for _ZWriteProp at 0.
    EXPECT_EQ(m_Shader->GetShaderLabShader()->GetSubShader(0).GetPass(0)->state.stateCache.size(), 3u);
    held->Release();
    current->Release();
}

// The shadow caster's key counts the instancing keyword of the variant the device would draw with.
TEST_F(MaterialTest, ShadowCasterKeyAddsTheInstancingKeywordWhenTheDeviceInstances)
{
    struct Case
    {
        bool deviceInstancing, materialInstancing, instancingVariant, proceduralVariant;
        int expectedKeyword;  // -1: none
    };
    // Without device instancing no keyword is added. With it, the instancing keyword wins if the
    // material enables instancing and the pass has that variant. Otherwise the procedural keyword
    // is used if its variant exists, regardless of the material's switch (third row), and failing
    // that none is added (last row).
    const Case cases[] = {
        {false, true, true, true, -1},
        {true, true, true, true, kShaderKeywordInstancingOn},
        {true, false, true, true, kShaderKeywordProceduralInstancingOn},
        {true, true, false, true, kShaderKeywordProceduralInstancingOn},
        {true, true, false, false, -1},
    };
    const bool savedInstancing = GetGraphicsCaps().hasInstancing;
    for (const Case& c : cases)
    {
        ShaderFixtureWriter writer("Lab/Caster", 5);
        writer.FloatProperty("_Glossiness", 0.5f);
        writerPass(writer, "Main", "ForwardBase");
        SerializedPass& caster = writerPass(writer, "Caster", "ShadowCaster");
        caster.m_HasInstancingVariant = c.instancingVariant;
        caster.m_HasProceduralInstancingVariant = c.proceduralVariant;
        Shader* shader = Keep(writer.CreateShader());
        ASSERT_NE(shader->GetShadowCasterPass(), nullptr);
        // Set before the material is created and its keys are updated, since the key depends on
        // whether the device can instance.
        GetGraphicsCaps().hasInstancing = c.deviceInstancing;
        Material* material = Keep(Material::CreateMaterial(shader, 0));
        material->SetEnableInstancingVariants(c.materialInstancing);
        material->UpdateStateKeys();
        SharedMaterialData* data = material->GetSharedMaterialData();
        // Works on a copy, so adding the expected keyword does not alter the material's own set.
        // The key is then recomputed from this copy and compared; the streamed flags tell which
        // row failed.
        ShaderKeywordSet keywords = data->keywords;
        if (c.expectedKeyword >= 0)
            keywords.Enable(c.expectedKeyword);
        EXPECT_EQ(data->stateKey, shader->GetShadowCasterPass()->ComputeParameterHash(keywords, data->properties))
            << c.deviceInstancing << c.materialInstancing << c.instancingVariant << c.proceduralVariant;
        data->Release();
    }
    GetGraphicsCaps().hasInstancing = savedInstancing;
}

TEST_F(MaterialTest, KeywordsAreNormalisedAndAddedForOnePassOnly)
{
    Material* material = NewMaterial();
    // Given unsorted and with a duplicate: B, A, A comes back as "LAB_A LAB_B".
    material->SetShaderKeywords(std::vector<core::string>{"LAB_B", "LAB_A", "LAB_A"});
    EXPECT_EQ(material->GetShaderKeywordString(), "LAB_A LAB_B");
    material->DisableKeyword("LAB_B");
    EXPECT_EQ(material->GetShaderKeywordString(), "LAB_A");
    EXPECT_TRUE(material->IsKeywordEnabled("LAB_A"));

    ShaderPassContext context;
    const ShaderKeywordSet before = context.keywords;
    EXPECT_EQ(material->SetPassWithShader(0, context, 0), 0);
    // The material still has LAB_A enabled, yet the context's keyword set is the same as before,
    // so material keywords do not leak into the next pass drawn with this context.
    EXPECT_TRUE(context.keywords == before);
    EXPECT_EQ(m_Device.CountOf("SetBlendState"), 1u);
}

// The keyword-adding application picks the variant of the material's keywords and leaves the context as it was.
TEST_F(MaterialTest, MaterialPassWithKeywordsPicksTheMaterialsVariant)
{
    ShaderFixtureWriter writer("Lab/Keyed", 5);
    SerializedPass& pass = writer.Pass(writer.SubShader(), "Main", "ForwardBase");
    writer.Variant(pass, kMaterialCode);
    writer.Variant(pass, kMaterialCode, {"LAB_KEYED"});
    Shader* shader = Keep(writer.CreateShader());
    Material* material = Keep(Material::CreateMaterial(shader, 0));
    material->EnableKeyword("LAB_KEYED");
    SharedMaterialData* data = material->GetSharedMaterialData();
    const ShaderPass& applied = *shader->GetShaderLabShader()->GetSubShader(0).GetPass(0);

    ShaderPassContext context;
    // Puts some keyword into the context first, so the later comparison can tell a restored set
    // from one that was merely cleared.
    context.keywords.Enable(kShaderKeywordInstancingOn - 1);
    const ShaderKeywordSet before = context.keywords;
    // Both arrays start as null, so a stage that has no program can be recognised afterwards.
    ProgramVariant* plain[kShaderPassStageCount] = {};
    ProgramVariant* keyed[kShaderPassStageCount] = {};
    // Same material, context and pass for both calls. The first selects by the context's keywords
    // alone and gets the base variant; the second also counts LAB_KEYED and gets the other one.
    EXPECT_EQ(ApplyMaterialPass(*data, context, shader, 0, applied, plain), 0);
    EXPECT_EQ(ApplyMaterialPassWithKeywords(*data, context, shader, 0, applied, keyed), 0);
    EXPECT_TRUE(context.keywords == before);
    int used = -1;
    // Finds the first stage that received a program and stops there. Comparing an empty stage
    // would compare null with null and prove nothing.
    for (int stage = 0; stage < kShaderPassStageCount && used < 0; ++stage)
        used = plain[stage] != nullptr ? stage : -1;
    ASSERT_GE(used, 0);
    ASSERT_NE(keyed[used], nullptr);
    EXPECT_NE(plain[used], keyed[used]);
    data->Release();
}

TEST_F(MaterialTest, MissingOrDestroyedShaderFallsBackToTheErrorShader)
{
    Material* material = NewMaterial();
    Material* orphan = Keep(Material::CreateMaterial(*material, 0));
    EXPECT_STREQ(orphan->GetName(), "Lab/Material");

    // A material whose shader is gone draws with the error shader; the data keeps its sheet.
    const int32_t gloss = PropertyId("_Glossiness");
    // Makes sure the shared data exists while the shader is still alive. It is released at once,
    // so the test holds no reference during the change of shader.
    SharedMaterialData* before = material->GetSharedMaterialData();
    before->Release();
    Object::DestroyObject(m_Shader);
    // Slot 1 is m_Shader, destroyed on the line above; leaving it in the list would destroy it
    // again at teardown.
    m_Objects.erase(m_Objects.begin() + 1);
    SharedMaterialData* after = material->GetSharedMaterialData();
    EXPECT_EQ(after->shader, s_MaterialErrorShader);
    // The error shader declares no properties, so finding _Glossiness shows the sheet was carried
    // over and not rebuilt from the new shader.
    EXPECT_EQ(after->properties.Find(kShaderPropFloat, gloss) >= 0, true);
    after->Release();
    EXPECT_EQ(material->GetShader(), s_MaterialErrorShader);
    ShaderPassContext context;
    EXPECT_EQ(material->SetPassWithShader(0, context, 0), 0);
    LogCapture log;
    EXPECT_EQ(orphan->GetFloat(PropertyId("_LabNothing")), 0.0f);
    EXPECT_EQ(log.Count(), 0u);  // no shader of its own: answered silently
}

TEST_F(MaterialTest, SavedFormRoundTripsPropertiesKeywordsAndTags)
{
    Material* material = NewMaterial();
    material->SetFloat(PropertyId("_Glossiness"), 0.75f);
    material->SetColor(PropertyId("_Color"), ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    material->SetTextureScaleAndOffset(PropertyId("_MainTex"), Vector2f(2, 3), Vector2f(0.5f, 0.25f));
    material->SetShaderKeywords(core::string("LAB_SAVED"));
    material->SetCustomRenderQueue(2100);
    material->SetOverrideTag(ShaderTags::NameToID("LabTag"), ShaderTags::NameToID("LabValue"));

    SerializedFileWriter writer;
    // The id 2 given here is the one ReadObject must ask for below.
    writer.AddObject(*material, 2);
    const std::vector<uint8_t> file = writer.Write();
    SerializedFile* serialized = new SerializedFile();
    ASSERT_EQ(0, serialized->InitializeReadFromMemory("material.assets", file.data(), file.size(), 0));
    // Makes a bare material with no shader or values set by the test, so what is checked
    // afterwards has to come from the file.
    Material* loaded = Keep(static_cast<Material*>(
        Object::Produce(TypeOf<Material>(), TypeOf<Material>(), 0, kMemBaseObject, kCreateObjectDefault)));
    serialized->ReadObject(2, 1, true, nullptr, nullptr, *loaded);
    serialized->Release();

    const LudexPropertySheet& saved = loaded->GetSavedProperties();
    EXPECT_EQ(saved.m_Floats.at(PropertyId("_Glossiness")), 0.75f);
    // This test did not set _ZWriteProp; 1 is the shader's default, showing that untouched
    // properties are saved too.
    EXPECT_EQ(saved.m_Floats.at(PropertyId("_ZWriteProp")), 1.0f);
    EXPECT_EQ(saved.m_Colors.at(PropertyId("_Color")).b, 0.3f);
    EXPECT_EQ(saved.m_TexEnvs.at(PropertyId("_MainTex")).m_Offset.y, 0.25f);
    EXPECT_EQ(loaded->GetShaderKeywordString(), "LAB_SAVED");
    EXPECT_EQ(loaded->GetCustomRenderQueue(), 2100);
    EXPECT_EQ(loaded->GetOverrideTag(ShaderTags::NameToID("LabTag")), ShaderTags::NameToID("LabValue"));

    // A material whose properties are not built still saves its shader's defaults.
    Material* fresh = Keep(static_cast<Material*>(
        Object::Produce(TypeOf<Material>(), TypeOf<Material>(), 0, kMemBaseObject, kCreateObjectDefault)));
    fresh->SetShader(m_Shader);
    fresh->AwakeFromLoad(0);
    fresh->WillDestroy();
    // With the saved sheet emptied, the 0.5 read back below has to come from the shader's default
    // for _Glossiness, filled in when the material is written.
    fresh->GetSavedProperties() = LudexPropertySheet();
    SerializedFileWriter defaultsWriter;
    defaultsWriter.AddObject(*fresh, 3);
    const std::vector<uint8_t> defaultsFile = defaultsWriter.Write();
    SerializedFile* defaults = new SerializedFile();
    ASSERT_EQ(0, defaults->InitializeReadFromMemory("defaults.assets", defaultsFile.data(), defaultsFile.size(), 0));
    Material* reloaded = Keep(static_cast<Material*>(
        Object::Produce(TypeOf<Material>(), TypeOf<Material>(), 0, kMemBaseObject, kCreateObjectDefault)));
    defaults->ReadObject(3, 1, true, nullptr, nullptr, *reloaded);
    defaults->Release();
    EXPECT_EQ(reloaded->GetSavedProperties().m_Floats.at(PropertyId("_Glossiness")), 0.5f);
    EXPECT_EQ(reloaded->GetSavedProperties().m_TexEnvs.count(PropertyId("_MainTex")), 1u);
}

TEST_F(MaterialTest, InstantiatedMaterialsBelongToTheirOwner)
{
    Material* shared = NewMaterial();
    shared->SetName("Hull");
    shared->SetFloat(PropertyId("_Glossiness"), 0.25f);
    Material* owner = NewMaterial();  // any object will do as the owner
    Material* other = NewMaterial();

    LogCapture log;
    Material* instance = Keep(Material::GetInstantiatedMaterial(shared, *owner, true));
    ASSERT_NE(instance, shared);
    EXPECT_STREQ("Hull (Instance)", instance->GetName());
    EXPECT_EQ(owner->GetInstanceID(), instance->GetOwnerInstanceID());
    EXPECT_EQ(m_Shader, instance->GetShader());
    EXPECT_EQ(0.25f, instance->GetFloat(PropertyId("_Glossiness")));
    EXPECT_EQ(0.25f, instance->GetSavedProperties().m_Floats.at(PropertyId("_Glossiness")));
    // The copied data carries the new material's id, not the id of the material it was copied
    // from.
    EXPECT_EQ(instance->GetInstanceID(), instance->PeekSharedMaterialData()->materialInstanceID);
    const std::string leak =
        "Instantiating material due to calling renderer.material during edit mode. This will "
        "leak materials into the scene. You most likely want to use renderer.sharedMaterial "
        "instead.";
    EXPECT_FALSE(log.Contains(leak));
    // The owner's own instance is returned as it is; changing it leaves the source alone.
    EXPECT_EQ(instance, Material::GetInstantiatedMaterial(instance, *owner, false));
    instance->SetFloat(PropertyId("_Glossiness"), 0.75f);
    EXPECT_EQ(0.25f, shared->GetFloat(PropertyId("_Glossiness")));

    // Another owner gets its own copy; the player's world is always playing, so nothing is reported.
    ASSERT_TRUE(IsWorldPlaying());
    // The source is itself an instance, but it belongs to a different owner, so it is copied again
    // and the suffix is added a second time.
    Material* second = Keep(Material::GetInstantiatedMaterial(instance, *other, false));
    EXPECT_STREQ("Hull (Instance) (Instance)", second->GetName());
    EXPECT_EQ(other->GetInstanceID(), second->GetOwnerInstanceID());
    EXPECT_FALSE(log.Contains(leak));
    EXPECT_GT(shared->GetRuntimeMemorySize(), 196);
}

TEST_F(MaterialTest, CachedMaterialsAreMadeOnceAndFallBackToTheDefaultShader)
{
    Material* empty = Material::GetEmptyMaterial();
    Keep(empty);
    // Repeated calls return the cached object, which is why only the first result is kept.
    EXPECT_EQ(empty, Material::GetEmptyMaterial());
    EXPECT_EQ(61u, empty->GetHideFlags());
    // No "Standard" shader is loaded: the default shader is used.
    Material* standard = Keep(Material::GetDefaultMaterial());
    EXPECT_EQ(standard, Material::GetDefaultMaterial());
    EXPECT_EQ(standard, Material::GetDefaultOrBuiltinMaterial());
    EXPECT_EQ(Shader::GetDefault(), standard->GetShader());
    Material* stencil = Keep(Material::GetStencilWriteMaterial());
    EXPECT_NE(stencil, standard);
    // A null material instantiates the default material.
    Material* owner = NewMaterial();
    Material* instance = Keep(Material::GetInstantiatedMaterial(nullptr, *owner, true));
    // The expected name is built from the default material's actual name, so the check does not
    // depend on what the default shader is called.
    EXPECT_STREQ((std::string(standard->GetName()) + " (Instance)").c_str(), instance->GetName());
    Material::ClearCachedMaterials();
}

TEST_F(MaterialTest, TheEmptyMaterialIsMadeWhenGraphicsComeUp)
{
    // Starts from an empty cache. An empty material left by an earlier test could mean nothing new
    // is created, and the count would not grow by one.
    Material::ClearCachedMaterials();
    dynamic_array<Object*> materials(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<Material>(), materials);
    const size_t before = materials.size();
    // The class set-up installed the start-up step: the engine's graphics start makes it.
    GlobalCallbacks::Get().didInitializeGraphics.Invoke();
    // Emptied before reuse so that the size reflects this search alone.
    materials.clear();
    Object::FindObjectsOfType(TypeOf<Material>(), materials);
    ASSERT_EQ(before + 1, materials.size());
    Material* empty = Keep(Material::GetEmptyMaterial());
    materials.clear();
    Object::FindObjectsOfType(TypeOf<Material>(), materials);
    // The getter adds no further material, so the one it returns was already made by the start-up
    // step.
    EXPECT_EQ(before + 1, materials.size());
    EXPECT_EQ(61u, empty->GetHideFlags());
    // Zero means no shader is assigned; this reads the stored reference without resolving it to a
    // fallback shader.
    EXPECT_EQ(0, empty->GetShaderPPtr());
    Material::ClearCachedMaterials();
}

namespace
{
    // At file scope because the counting loader lambda captures nothing. It keeps its value
    // between tests, so the test resets it before use.
    int s_DefaultShaderRequests = 0;
}

// The loading thread builds a stored material's type tree before the objects it refers to are in
// memory: the layout must not look the shader up (nor fall back to loading the default one).
TEST_F(MaterialTest, BuildingTheTypeTreeLooksNoShaderUp)
{
    Material* material = NewMaterial();
    Object::DestroyObject(m_Shader);
    m_Objects.erase(m_Objects.begin() + 1);
    s_DefaultShaderRequests = 0;
    // Replaces the fixture's loader with one that returns the same shader but counts requests.
    // TearDown removes it.
    Shader::SetDefaultShaderLoader([] {
        ++s_DefaultShaderRequests;
        return s_MaterialErrorShader;
    });
    TypeTree tree;
    EXPECT_TRUE(GenerateTypeTree(material, 0, tree));
    EXPECT_EQ(0, s_DefaultShaderRequests);
    // Asked for its shader, the material still falls back to the default one.
    EXPECT_EQ(material->GetShader(), s_MaterialErrorShader);
    // Exactly one request, caused by GetShader. This also shows that the counter works, so the
    // zero after building the type tree is meaningful.
    EXPECT_EQ(1, s_DefaultShaderRequests);
}
