// Scripts create materials, set and read their properties and keywords, set passes and find shaders
// through the managed Material and Shader classes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Managed/LudexEngine.CoreModule/Graphics.h"
#include "Managed/LudexEngine.CoreModule/Material.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/GUITexture.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Export/Tests/BindingsTestSupport.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"
#include "Tools/SerializedFileWriter/ComputeShaderFixtureWriter.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

using namespace BindingsTests;

namespace
{
    // Base for the tests that need no real drawing. It puts a recording test device in place and
    // makes one shader with a colour, a float and a texture property, plus a small texture. Tests
    // destroy the materials and further shaders they create themselves.
    class MaterialBindingsTest : public BindingsTest
    {
    protected:
        void SetUp() override
        {
            BindingsTest::SetUp();
            // The device goes in before the shader and texture are created and comes out after
            // they are destroyed, so both live entirely under m_Device.
            SetGfxDevice(&m_Device);
            SetRealGfxDevice(&m_Device);
            ShaderFixtureWriter writer("Lab/Scripted", 5);
            writer.ColorProperty("_Color", 1.0f, 1.0f, 1.0f, 1.0f);
            writer.FloatProperty("_Glossiness", 0.5f);
            writer.TextureProperty("_MainTex", "white");
            // The queue tag is what a material without its own queue reports: Geometry is 2000, so
            // this shader gives 2005.
            SerializedPass& pass = writer.Pass(writer.SubShader(0, {{"Queue", "Geometry+5"}}), "P");
            writer.Variant(pass, "#version 300 es\nvoid main(){}\n");
            m_Shader = writer.CreateShader();
            m_Texture = static_cast<Texture2D*>(
                Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
            m_Texture->InitTexture(2, 2, kTexFormatRGBA32, 0);
        }
        void TearDown() override
        {
            Object::DestroyObject(m_Texture);
            // Null when a test has already destroyed the shader itself.
            if (m_Shader != nullptr)
                Object::DestroyObject(m_Shader);
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
            BindingsTest::TearDown();
        }
        // The cast checks nothing, so T has to be the managed class that matches the object.
        template<class T>
        static T* Managed(Object* object)
        {
            return reinterpret_cast<T*>(Wrap(object));
        }
        // Goes from the managed material to the engine's one, which the leading colons tell apart
        // from the LudexEngine class. The stored pointer is read as Object first and then narrowed
        // without a check, so the material must still have its native object.
        static ::Material* Native(LudexEngine::Material* material)
        {
            return static_cast<::Material*>(static_cast<Object*>(material->m_CachedPtr.value));
        }

        ShaderTestDevice m_Device;
        Shader* m_Shader = nullptr;
        Texture2D* m_Texture = nullptr;
    };

    System::String* S(const char* text)
    {
        return ostrel::NewString(text);
    }
}

TEST_F(MaterialBindingsTest, ScriptSetsColorTextureAndValuesAndReadsThemBack)
{
    using LudexEngine::Color;
    auto* shader = LudexEngine::Shader::Find(S("Lab/Scripted"));
    // The same managed object comes back, not a second wrapper for the same shader.
    ASSERT_EQ(FromOstrel(shader), Wrap(m_Shader));
    EXPECT_EQ(nullptr, LudexEngine::Shader::Find(S("Lab/Nowhere")));
    // A null name gives -1 and raises nothing.
    EXPECT_EQ(-1, LudexEngine::Shader::PropertyToID(nullptr));

    auto* material = ostrel::New<LudexEngine::Material>(shader);
    ::Material* native = Native(material);
    ASSERT_NE(nullptr, native);
    EXPECT_STREQ("Lab/Scripted", native->GetName());
    // No queue has been set on the material, so the shader's tag decides.
    EXPECT_EQ(2005, material->get_renderQueue());

    material->set_color(Color{1.0f, 0.5f, 0.25f, 1.0f});
    material->set_mainTexture(Managed<LudexEngine::Texture>(m_Texture));
    const Color color = material->get_color();
    EXPECT_EQ(0.5f, color.g);
    EXPECT_EQ(FromOstrel(material->get_mainTexture()), Wrap(m_Texture));
    // Looks into the native sheet, so the check does not rest on the setter and getter merely
    // agreeing with each other.
    const ShaderPropertySheet& sheet = native->PeekSharedMaterialData()->properties;
    const int32_t mainTex = PropertyIdFromName("_MainTex");
    EXPECT_EQ(m_Texture->GetTextureID(), sheet.GetTexture(sheet.Find(kShaderPropTexture, mainTex)).textureId);

    // An integer lands in the float property: 7 is read back as 7.0, in place of the default 0.5.
    material->SetInt(S("_Glossiness"), 7);
    EXPECT_EQ(7.0f, material->GetFloat(S("_Glossiness")));
    // Colours and vectors share one value under the name. The vector (1, 2, 3, 4) reads back as a
    // colour with alpha 4 and as a vector with z 3.
    material->SetVector(S("_Color"), LudexEngine::Vector4{1, 2, 3, 4});
    EXPECT_EQ(4.0f, material->GetColor(S("_Color")).a);
    EXPECT_EQ(3.0f, material->GetVector(S("_Color")).z);
    // Scale and offset get different numbers, so a mix-up shows: y must be 3 for the scale and
    // 0.25 for the offset.
    material->set_mainTextureScale(LudexEngine::Vector2{2, 3});
    material->set_mainTextureOffset(LudexEngine::Vector2{0.5f, 0.25f});
    EXPECT_EQ(3.0f, material->get_mainTextureScale().y);
    EXPECT_EQ(0.25f, material->get_mainTextureOffset().y);
    EXPECT_TRUE(material->HasProperty(S("_Glossiness")));
    EXPECT_FALSE(material->HasProperty(S("_LabAbsent")));

    // A null array is accepted, and afterwards the material has just the two keywords enabled
    // below.
    material->set_shaderKeywords(nullptr);
    material->EnableKeyword(S("LAB_SCRIPT_B"));
    material->EnableKeyword(S("LAB_SCRIPT_A"));
    auto* keywords = material->get_shaderKeywords();
    ASSERT_EQ(2, keywords->Length());
    // B was enabled first, yet A is at index 0, so the order of enabling is not what scripts see.
    EXPECT_EQ("LAB_SCRIPT_A", Str(FromOstrel((*keywords)[0].Get())));

    EXPECT_EQ(1, material->get_passCount());
    EXPECT_TRUE(material->SetPass(0));
    // Exactly one blend state reached the device, so nothing before SetPass in this test had set a
    // pass.
    EXPECT_EQ(1u, m_Device.CountOf("SetBlendState"));

    // With one pass only index 0 is valid. The first index past the end and a negative one each
    // return false and log one message; neither raises.
    LogCapture log;
    EXPECT_FALSE(material->SetPass(1));
    EXPECT_FALSE(material->SetPass(-1));
    ASSERT_EQ(2u, log.Messages().size());
    EXPECT_EQ("Trying to access pass 1, but material 'Lab/Scripted' subshader (0) has only 1 valid passes.",
        log.Messages()[0]);

    // Made from another material, the copy takes its current values: 7, not the shader's default
    // of 0.5.
    auto* copy = ostrel::New<LudexEngine::Material>(material);
    EXPECT_EQ(7.0f, copy->GetFloat(S("_Glossiness")));
    // A queue set on the material replaces the shader's. Setting -1 drops it again, and the tag's
    // 2005 returns.
    material->set_renderQueue(10);
    EXPECT_EQ(10, material->get_renderQueue());
    material->set_renderQueue(-1);
    EXPECT_EQ(2005, material->get_renderQueue());
    // TearDown knows only the fixture's shader and texture, so both materials go here, while their
    // shader still exists.
    Object::DestroyObject(Native(copy));
    Object::DestroyObject(native);
}

// Immediate drawing takes the channels of the pass a script set last, until that pass's shader goes.
TEST_F(MaterialBindingsTest, TextureMembersTakeAndGiveTextures)
{
    // Scripts see the six texture members typed as textures, not as any engine object.
    ostrel::Class* texture = ostrel::DeclaredClassOf<LudexEngine::Texture>();
    // Counts the matching signatures over the overloads by name and ID and the two property
    // accessors. A setter is judged by its last parameter, a getter by its return type. An
    // overload typed as a plain object lowers the sum, and a new overload would need the six below
    // raised.
    int typed = 0;
    for (ostrel::Method* method : ostrel::DeclaredClassOf<LudexEngine::Material>()->methods)
    {
        const std::string name = method->name;
        if (name == "SetTexture" || name == "set_mainTexture")
            typed += method->params.back().klass == texture;
        else if (name == "GetTexture" || name == "get_mainTexture")
            typed += method->returnType.klass == texture;
    }
    EXPECT_EQ(6, typed);
}

TEST_F(MaterialBindingsTest, TheLastScriptPassIsForgottenWithItsShader)
{
    // Uses its own shader for the pass, so the fixture's shader can play the unrelated one that is
    // destroyed first.
    ShaderFixtureWriter writer("Lab/Passing", 5);
    writer.Variant(writer.Pass(writer.SubShader(), "P"), "#version 300 es\nvoid main(){}\n");
    Shader* passing = writer.CreateShader();
    auto* material = ostrel::New<LudexEngine::Material>(reinterpret_cast<LudexEngine::Shader*>(Wrap(passing)));
    ASSERT_TRUE(material->SetPass(0));
    const int32_t channels = Shader::GetLastScriptPassChannels();
    EXPECT_NE(-1, channels);
    Object::DestroyObject(m_Shader);
    // Cleared so that TearDown does not destroy the shader a second time.
    m_Shader = nullptr;
    EXPECT_EQ(channels, Shader::GetLastScriptPassChannels()) << "another shader going changes nothing";
    // The material goes before its shader. The channels are read again only after the shader is
    // gone, when -1 stands for no pass, unlike the 0 of a process that never set one.
    Object::DestroyObject(Native(material));
    Object::DestroyObject(passing);
    EXPECT_EQ(-1, Shader::GetLastScriptPassChannels());
}

// Before any script pass, immediate drawing gets no channels; a fresh process shows the start value.
TEST(ScriptPassStartTest, ImmediateDrawingStartsWithNoChannels)
{
    // The child runs the program anew up to this statement, so passes set by other tests in this
    // process cannot change the start value.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(Shader::GetLastScriptPassChannels() == 0 ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// A pass that needs soft vegetation is set only while the current quality level has it.
TEST_F(MaterialBindingsTest, SetPassFollowsTheQualityLevelsSoftVegetation)
{
    // Pass 0 asks for nothing and pass 1 carries the tag, so one material shows both outcomes at
    // each quality level.
    ShaderFixtureWriter writer("Lab/Vegetation", 5);
    SerializedSubShader& subShader = writer.SubShader();
    SerializedPass& plain = writer.Pass(subShader, "Plain");
    writer.Variant(plain, "#version 300 es\nvoid main(){}\n");
    SerializedPass& vegetation = writer.Pass(subShader, "Vegetation");
    vegetation.m_State.m_Tags["RequireOptions"] = "SOFTVEGETATION";
    writer.Variant(vegetation, "#version 300 es\nvoid main(){}\n");
    Shader* shader = writer.CreateShader();
    auto* material = ostrel::New<LudexEngine::Material>(reinterpret_cast<LudexEngine::Shader*>(Wrap(shader)));
    QualitySettings* quality = static_cast<QualitySettings*>(
        Object::Produce(TypeOf<QualitySettings>(), TypeOf<QualitySettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    // The levels selected by the cases below are those the object holds after this reset.
    quality->Reset();

    // Without a quality manager nothing is held back.
    EXPECT_TRUE(material->SetPass(1));
    // From here on SetPass consults this object. It has to be taken out of the context again
    // before it is destroyed.
    SetManagerInContext(kQualitySettings, quality);
    // Pairs a quality level with whether pass 1 may be set. Levels 2 and 3 are the two sides of
    // the change.
    const struct
    {
        int level;
        bool vegetationPass;
    } cases[] = {{0, false}, {2, false}, {3, true}, {5, true}};
    for (const auto& c : cases)
    {
        quality->SetCurrentIndex(c.level);
        // A new capture for each level. A pass held back by quality returns false silently, unlike
        // an index out of range, which logs.
        LogCapture log;
        EXPECT_TRUE(material->SetPass(0)) << c.level;
        EXPECT_EQ(c.vegetationPass, material->SetPass(1)) << c.level;
        EXPECT_TRUE(log.Messages().empty()) << c.level;
    }

    // The pass asked about is the active subshader's: here the first subshader is left out (it
    // names a render pipeline) and the second's pass 1 needs nothing.
    ShaderFixtureWriter twoWriter("Lab/Vegetation Second", 5);
    // Both passes here carry the tag, so looking up pass 1 in this subshader by mistake would
    // refuse it.
    SerializedSubShader& skipped = twoWriter.SubShader(0, {{"RenderPipeline", "Elsewhere"}});
    for (const char* name : {"Plain", "Vegetation"})
    {
        SerializedPass& pass = twoWriter.Pass(skipped, name);
        pass.m_State.m_Tags["RequireOptions"] = "SOFTVEGETATION";
        twoWriter.Variant(pass, "#version 300 es\nvoid main(){}\n");
    }
    SerializedSubShader& active = twoWriter.SubShader();
    for (const char* name : {"Plain", "Other"})
        twoWriter.Variant(twoWriter.Pass(active, name), "#version 300 es\nvoid main(){}\n");
    Shader* twoShader = twoWriter.CreateShader();
    // The rest only means something if the first subshader really is passed over, so this is
    // asserted before going on.
    ASSERT_EQ(1, twoShader->GetShaderLabShader()->firstUsableSubShader);
    auto* twoMaterial = ostrel::New<LudexEngine::Material>(reinterpret_cast<LudexEngine::Shader*>(Wrap(twoShader)));
    // Level 0 has no soft vegetation. Success therefore shows that the tags were read from the
    // second subshader.
    quality->SetCurrentIndex(0);
    EXPECT_TRUE(twoMaterial->SetPass(1));

    // The context lets go of the quality object first, so it never points at a destroyed one.
    SetManagerInContext(kQualitySettings, nullptr);
    Object::DestroyObject(quality);
    Object::DestroyObject(Native(material));
    Object::DestroyObject(shader);
    Object::DestroyObject(Native(twoMaterial));
    Object::DestroyObject(twoShader);
}

TEST_F(MaterialBindingsTest, CreationRefusesMissingArgumentsAndStringsStillWork)
{
    // Calls the binding directly with null for both arguments, without going through a managed
    // constructor.
    auto create = ICall<void (*)(ScriptingObjectPtr, ScriptingObjectPtr)>(
        "LudexEngine.Material::CreateWithShader(LudexEngine.Material,LudexEngine.Shader)");
    ScriptingObjectPtr exception = Raised([&] { create(nullptr, nullptr); });
    EXPECT_EQ("ArgumentNullException", ClassNameOf(exception));

    LogCapture log;
    // The text is not compiled, but a native material is still made with one message logged, so it
    // has to be destroyed like the others.
    auto* fromText = ostrel::New<LudexEngine::Material>(S("Shader \"X\" {}"));
    ASSERT_NE(nullptr, Native(fromText));
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("Trying to create a material from string - this is no longer supported.", log.Messages()[0]);
    Object::DestroyObject(Native(fromText));

    auto* material = ostrel::New<LudexEngine::Material>(Managed<LudexEngine::Shader>(m_Shader));
    // The managed object outlives its native one. A later call through it must raise a managed
    // exception instead of reaching the destroyed material.
    Object::DestroyObject(Native(material));
    exception = Raised([&] { material->get_renderQueue(); });
    EXPECT_EQ("NullReferenceException", ClassNameOf(exception));
}

TEST_F(MaterialBindingsTest, ScriptFindsComputeKernelsByNameAndAMissingOneRaises)
{
    // The capabilities are shared by the whole process, so the word is saved here and put back at
    // the end, after the shader is gone.
    const uint32_t savedCaps = GetGraphicsCaps().shaderCaps;
    GetGraphicsCaps().shaderCaps |= 0x4000;
    ComputeFixtureVariant variant;
    // Taken from the device in place, so the variant fits whatever renderer the test device
    // reports.
    variant.targetRenderer = GetGfxDevice().GetRenderer();
    // The order of this list gives the kernel indices expected below: Clear is 0 and Fill is 1.
    for (const char* name : {"Clear", "Fill"})
    {
        ComputeFixtureKernel kernel;
        kernel.name = name;
        kernel.code = {1, 2, 3, 4};
        kernel.threadGroupSize = {8, 1, 1};
        variant.kernels.push_back(kernel);
    }
    ComputeFixtureDescription description;
    description.name = "Lab/Kernels";
    description.variants = {variant};
    const std::vector<uint8_t> bytes = WriteComputeShaderFixture(description);
    ComputeShader* native = static_cast<ComputeShader*>(
        Object::Produce(TypeOf<ComputeShader>(), TypeOf<ComputeShader>(), 0, kMemBaseObject, kCreateObjectDefault));
    // The shader is filled the way a loaded object is: the written bytes are read into it, and
    // then AwakeFromLoad runs. Kernels are looked up only after both steps.
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(bytes.begin(), bytes.end());
    ReadObjectFromVector(native, data);
    native->AwakeFromLoad(0);
    auto* shader = Managed<LudexEngine::ComputeShader>(native);

    EXPECT_EQ(0, shader->FindKernel(S("Clear")));
    EXPECT_EQ(1, shader->FindKernel(S("Fill")));
    // The log and the exception word the failure differently, so each case lists both. A null name
    // appears as <noninit> in the log but as an empty name in the exception, and only the
    // exception ends with a full stop.
    struct Missing
    {
        System::String* name;
        const char* logged;
        const char* raised;
    };
    const Missing missing[] = {
        {S("Blur"), "Kernel 'Blur' not found", "ArgumentException: Kernel 'Blur' not found."},
        {nullptr, "Kernel '<noninit>' not found", "ArgumentException: Kernel '' not found."},
    };
    for (const Missing& m : missing)
    {
        LogCapture log;
        ScriptingExceptionPtr exception = Raised([&] { shader->FindKernel(m.name); });
        EXPECT_EQ(m.raised, Describe(exception));
        ASSERT_EQ(1u, log.Messages().size());
        EXPECT_EQ(m.logged, log.Messages()[0]);
        // The message is tied to the shader it concerns through its instance ID.
        EXPECT_EQ(native->GetInstanceID(), log.Entries()[0].instanceID);
    }
    Object::DestroyObject(native);
    GetGraphicsCaps().shaderCaps = savedCaps;
}

namespace
{
    // One source holds both stages, chosen by macro. Positions are used as clip coordinates
    // unchanged, and the texture coordinate follows from them: -1 becomes 0, 0 becomes 0.5 and 1
    // becomes 1. The fragment stage multiplies the texture by _Color, so a pixel depends on both
    // values a script can set.
    const char* const kScriptedTintProgram = R"(#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
out mediump vec2 vs_UV;
void main()
{
    gl_Position = vec4(in_POSITION0.xy, 0.0, 1.0);
    vs_UV = in_POSITION0.xy * 0.5 + 0.5;
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform mediump vec4 _Color;
uniform mediump sampler2D _MainTex;
in mediump vec2 vs_UV;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    SV_Target0 = texture(_MainTex, vs_UV) * _Color;
}
#endif
)";

    // The OpenGL ES device with the managed runtime, for scripts that draw.
    class ScriptedMaterialGLESTest : public GfxDeviceGLESTest
    {
    protected:
        // Runs once, before the first test of the suite. The managed runtime and the internal
        // calls have to be there before a script object is made.
        static void SetUpTestSuite()
        {
            BridgeTests::EnsureRuntimeStarted();
            RegisterAllInternalCalls();
        }
        void SetUp() override
        {
            GfxDeviceGLESTest::SetUp();
            m_Manager = BridgeTests::NewAwakeMonoManager();
        }
        void TearDown() override
        {
            // TearDown also runs when SetUp failed, in which case there may be no manager to
            // destroy. The manager goes before the device, the reverse of SetUp.
            if (m_Manager != nullptr)
                Object::DestroyObject(m_Manager);
            GfxDeviceGLESTest::TearDown();
        }
        MonoManager* m_Manager = nullptr;
    };
}

// A script sets a material's colour and texture, reads them back, and the next draw of the
// material's pass shows them.
TEST_F(ScriptedMaterialGLESTest, ScriptColorAndTextureReachTheNextDraw)
{
    // The variant is written for the first type the running device says it supports, so it is not
    // bound to one GL version.
    ShaderFixtureWriter writer("Lab/ScriptedTint", GetGraphicsCaps().supportedShaderTypes[0]);
    writer.ColorProperty("_Color", 1.0f, 1.0f, 1.0f, 1.0f);
    writer.TextureProperty("_MainTex", "white");
    SerializedPass& pass = writer.Pass(writer.SubShader(), "Tint");
    pass.m_State.culling.val = 0.0f;
    pass.m_State.zTest.val = 8.0f;
    writer.Variant(pass, kScriptedTintProgram);
    Shader* shader = writer.CreateShader();
    Texture2D* texture = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->InitTexture(2, 2, kTexFormatRGBA32, 0);
    SharedTextureData* data = texture->AcquireSharedTextureData();
    // Bytes run red, green, blue, alpha, so every index divisible by 4 is a red one and becomes 0.
    for (uint64_t i = 0; i < data->m_ImageSize; ++i)
        data->m_Data[i] = (i % 4 == 0) ? 0 : 255;  // cyan
    data->Release();
    // The upload follows the writes, since the draw samples the device's copy and not these bytes.
    texture->UploadTexture();

    auto* material = ostrel::New<LudexEngine::Material>(
        LudexEngine::Shader::Find(ostrel::NewString("Lab/ScriptedTint")));
    // The half green differs from both the white default and the texture, so the tint can be
    // recognised in the final pixel.
    material->set_color(LudexEngine::Color{1.0f, 0.5f, 1.0f, 1.0f});
    material->set_mainTexture(reinterpret_cast<LudexEngine::Texture*>(Scripting::GetManagedWrapper(texture)));
    EXPECT_EQ(0.5f, material->get_color().g);
    EXPECT_EQ(reinterpret_cast<ScriptingObjectPtr>(material->get_mainTexture()), Scripting::GetManagedWrapper(texture));

    ColorTarget(8, 8);
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    // Sets the shader, colour and texture for the draw that follows, so both setters have to come
    // before it.
    ASSERT_TRUE(material->SetPass(0));
    // Each vertex is x, y and four colour values. The corners (-1,-1), (3,-1) and (-1,3) make one
    // triangle that covers the whole target. The program does not read the vertex colours.
    DrawColoredTriangles({-1, -1, 1, 1, 1, 1, 3, -1, 1, 1, 1, 1, -1, 3, 1, 1, 1, 1});
    const std::vector<uint8_t> pixels = ReadPixels(8, 8);
    // Texture (0, 255, 255, 255) times colour (1, 0.5, 1, 1): green is 127.5, about 128, and the
    // others are unchanged. The tolerance of 2 leaves room for rounding.
    const int expected[4] = {0, 128, 255, 255};
    for (int c = 0; c < 4; ++c)
        EXPECT_LE(std::abs(int(pixels[(4 * 8 + 4) * 4 + c]) - expected[c]), 2) << c;

    Object::DestroyObject(static_cast<Object*>(material->m_CachedPtr.value));
    Object::DestroyObject(shader);
    Object::DestroyObject(texture);
}

namespace
{
    // Records the immediate-mode calls that GL's bindings make.
    class ImmediateRecordingDevice : public ShaderTestDevice
    {
    public:
        void ImmediateBegin(int primitiveType, uint32_t shaderChannelMask) override
        {
            // The mask is written as an unsigned number, so a mask of -1 would read 4294967295.
            calls.push_back("Begin(" + std::to_string(primitiveType) + "," + std::to_string(shaderChannelMask) + ")");
        }
        void ImmediateVertex(float x, float y, float z) override
        {
            // Coordinates are cut to whole numbers to keep the text simple. A test has to use
            // whole values, because 1.5 would be recorded as 1.
            calls.push_back(
                "Vertex(" + std::to_string(int(x)) + "," + std::to_string(int(y)) + "," + std::to_string(int(z)) + ")");
        }
        void ImmediateColor(float r, float g, float b, float a) override
        {
            // The text below cuts each part to an integer, so 0.5 would read as 0; the full value
            // is kept here.
            lastColor = ColorRGBAf(r, g, b, a);
            calls.push_back("Color(" + std::to_string(int(r)) + "," + std::to_string(int(g)) + "," +
                std::to_string(int(b)) + "," + std::to_string(int(a)) + ")");
        }
        void ImmediateEnd() override { calls.push_back("End"); }
        // Only x and y are recorded, with two decimals; the third coordinate is dropped.
        void ImmediateTexCoordAll(float x, float y, float) override
        {
            char text[48];
            std::snprintf(text, sizeof(text), "UV(%.2f,%.2f)", x, y);
            calls.push_back(text);
        }

        std::vector<std::string> calls;
        ColorRGBAf lastColor;
    };
}

TEST_F(MaterialBindingsTest, DrawTextureGoesThroughTheGUITextureDrawer)
{
    auto* material = ostrel::New<LudexEngine::Material>(Managed<LudexEngine::Shader>(m_Shader));
    LudexEngine::Internal_DrawTextureArguments arguments{};
    arguments.screenRect = LudexEngine::Rect{10, 20, 40, 20};
    arguments.sourceRect = LudexEngine::Rect{0, 0, 1, 1};
    arguments.color = LudexEngine::Color{1, 0, 1, 1};
    arguments.texture = Managed<LudexEngine::Texture>(m_Texture);
    arguments.mat = material;
    // The switch is global, so its value is put back once the material has been checked.
    const bool manualSRGB = GetGUIManualSRGB();
    SetGUIManualSRGB(true);
    LudexEngine::Graphics::Internal_DrawTexture(&arguments);
    // The drawer's material set-up: the texture with its scale, and the manual sRGB switch.
    ::Material& native = *Native(material);
    EXPECT_EQ(m_Texture, native.GetTexture(PropertyIdFromName("_MainTex")));
    // Scale (1, 1) and offset (0, 0) follow each other in one vector, so the texture is used
    // untiled and unshifted.
    EXPECT_EQ(Vector4f(1, 1, 0, 0), native.GetTextureScaleAndOffset(PropertyIdFromName("_MainTex")));
    // The fixture's shader does not declare this property, so its presence shows that the draw
    // itself set it.
    EXPECT_TRUE(native.HasProperty(PropertyIdFromName("_ManualTex2SRGB")));
    SetGUIManualSRGB(manualSRGB);

    // No texture, no material or a pass the material lacks: logged, nothing drawn.
    {
        LogCapture log;
        // The material has one pass, so 1 is just past the end and -2 is below the range.
        for (int32_t pass : {1, -2})
        {
            arguments.pass = pass;
            LudexEngine::Graphics::Internal_DrawTexture(&arguments);
        }
        // Pass and material are valid again, so the missing texture is the only thing left to
        // report.
        arguments.pass = 0;
        arguments.mat = material;
        arguments.texture = nullptr;
        LudexEngine::Graphics::Internal_DrawTexture(&arguments);
        EXPECT_EQ(
            (std::vector<std::string>{
                "Invalid pass number (1) for Graphics.DrawTexture. Material=Lab/Scripted, npasses=1",
                "Invalid pass number (-2) for Graphics.DrawTexture. Material=Lab/Scripted, npasses=1",
                "DrawGUITexture: texture is null"}),
            log.Messages());
    }

    // The record is written back: a destroyed material comes back null, the texture as it was.
    arguments.texture = Managed<LudexEngine::Texture>(m_Texture);
    // Only the native material goes; the record still refers to its managed object when the next
    // call is made.
    Object::DestroyObject(Native(material));
    {
        // Takes in whatever this call logs; the check here is on the record and not on messages.
        LogCapture log;
        LudexEngine::Graphics::Internal_DrawTexture(&arguments);
    }
    EXPECT_EQ(Managed<LudexEngine::Texture>(m_Texture), arguments.texture.Get());
    EXPECT_EQ(nullptr, arguments.mat.Get());
}

TEST_F(MaterialBindingsTest, GLDrawsWithThePassAScriptSetAndRefusesUnknownModes)
{
    // Stands in for the fixture's device for this test. It is a local object, so the fixture's
    // device is put back before the function ends.
    ImmediateRecordingDevice device;
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    auto* material = ostrel::New<LudexEngine::Material>(Managed<LudexEngine::Shader>(m_Shader));
    // Begin takes its vertex channels from the last pass a script set, so a pass has to be set
    // first.
    ASSERT_TRUE(material->SetPass(0));
    LudexEngine::GL::Begin(7);
    LudexEngine::GL::Color(LudexEngine::Color{1, 0, 1, 1});
    LudexEngine::GL::Vertex3(1, 2, 3);
    LudexEngine::GL::End();
    ASSERT_EQ(4u, device.calls.size());
    // Only the first 8 characters, "Begin(2,", are compared, since the mask after them depends on
    // the shader. The script's mode 7 arrives as primitive 2.
    EXPECT_EQ("Begin(2,", device.calls[0].substr(0, 8));
    // 4294967295 is -1 as an unsigned mask, the value left when the last pass's shader has been
    // destroyed.
    EXPECT_NE("Begin(2,4294967295)", device.calls[0]);
    EXPECT_EQ("Color(1,0,1,1)", device.calls[1]);
    EXPECT_EQ("Vertex(1,2,3)", device.calls[2]);
    EXPECT_EQ("End", device.calls[3]);

    // Script mode on the left, device primitive on the right. With 7 from above, these are the
    // accepted modes the test covers.
    const std::pair<int32_t, int> modes[] = {{1, 3}, {2, 4}, {4, 0}, {5, 1}};
    for (const auto& [mode, primitive] : modes)
    {
        device.calls.clear();
        LudexEngine::GL::Begin(mode);
        ASSERT_EQ(1u, device.calls.size());
        EXPECT_EQ("Begin(" + std::to_string(primitive) + ",", device.calls[0].substr(0, 8)) << mode;
    }
    device.calls.clear();
    // The gaps between the accepted modes, the number after the last one and a negative one.
    for (int32_t bad : {0, 3, 6, 8, -1})
    {
        ScriptingObjectPtr exception = Raised([&] { LudexEngine::GL::Begin(bad); });
        EXPECT_EQ("ArgumentException: Invalid mode for GL.Begin: " + std::to_string(bad), Describe(exception));
    }
    // The exception comes before the device is called, so a refused mode leaves no half-started
    // primitive.
    EXPECT_TRUE(device.calls.empty());

    EXPECT_EQ(1023, ICall<int32_t (*)()>("LudexEngine.Graphics::Internal_GetMaxDrawMeshInstanceCount()")());
    EXPECT_EQ(0, LudexEngine::QualitySettings::get_activeColorSpace());

    Object::DestroyObject(Native(material));
    SetGfxDevice(&m_Device);
    SetRealGfxDevice(&m_Device);
}

// Graphics.Blit from a script copies a texture into a render texture with the built-in copy
// material, or draws it with a script's material; a missing material raises.
TEST_F(ScriptedMaterialGLESTest, ScriptBlitsATextureIntoARenderTexture)
{
    // The copy material needs this shader, so it is made before the first Blit and destroyed only
    // after the blit materials are cleared.
    Shader* blitShader = MakeBuiltinShader(kBuiltinShaderBlitCopy).CreateShader();
    Texture2D* texture = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->InitTexture(2, 2, kTexFormatRGBA32, 0);
    SharedTextureData* data = texture->AcquireSharedTextureData();
    // Index 1 of each group of four bytes is green, so green is 0 and the rest 255.
    for (uint64_t i = 0; i < data->m_ImageSize; ++i)
        data->m_Data[i] = (i % 4 == 1) ? 0 : 255;  // magenta
    data->Release();
    texture->UploadTexture();
    RenderTexture* target = GetRenderBufferManager().GetTempBuffer(8, 8, 0, 8, 0);
    ASSERT_NE(target, nullptr);
    auto* managedTexture = reinterpret_cast<LudexEngine::Texture*>(Scripting::GetManagedWrapper(texture));
    auto* managedTarget = reinterpret_cast<LudexEngine::RenderTexture*>(Scripting::GetManagedWrapper(target));

    LudexEngine::Graphics::Blit(managedTexture, managedTarget);
    // ReadPixels is not told what to read, so this relies on Blit leaving the target active.
    std::vector<uint8_t> pixels = ReadPixels(8, 8);
    const int magenta[4] = {255, 0, 255, 255};
    // A plain copy involves no arithmetic on the colour, so the bytes must match exactly.
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(magenta[c], int(pixels[(4 * 8 + 4) * 4 + c])) << c;

    // With a material: the tint shader multiplies the texture by _Color, (1, 1, 0, 1) on magenta.
    ShaderFixtureWriter writer("Lab/BlitTint", GetGraphicsCaps().supportedShaderTypes[0]);
    // The default is green on purpose: on magenta it would give black, so the red expected below
    // can only come from the colour the script sets.
    writer.ColorProperty("_Color", 0.0f, 1.0f, 0.0f, 1.0f);
    writer.TextureProperty("_MainTex", "white");
    SerializedPass& pass = writer.Pass(writer.SubShader(), "Tint");
    pass.m_State.culling.val = 0.0f;
    pass.m_State.zTest.val = 8.0f;
    writer.Variant(pass, kScriptedTintProgram);
    Shader* tintShader = writer.CreateShader();
    auto* material = ostrel::New<LudexEngine::Material>(
        reinterpret_cast<LudexEngine::Shader*>(Scripting::GetManagedWrapper(tintShader)));
    material->set_color(LudexEngine::Color{1.0f, 1.0f, 0.0f, 1.0f});
    LudexEngine::Graphics::Blit(managedTexture, managedTarget, material);
    pixels = ReadPixels(8, 8);
    // Magenta (255, 0, 255, 255) times (1, 1, 0, 1) loses its blue and leaves red.
    const int red[4] = {255, 0, 0, 255};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(red[c], int(pixels[(4 * 8 + 4) * 4 + c])) << c;

    ScriptingObjectPtr raised = nullptr;
    try
    {
        // The call without a material falls back to the copy material, but naming a pass makes the
        // material required.
        LudexEngine::Graphics::Blit(managedTexture, managedTarget, nullptr, 0);
    }
    catch (const ostrel::ManagedException& exception)
    {
        // Kept outside the handler for the checks below. It stays null if nothing was thrown, and
        // the assertion then fails.
        raised = FromOstrel(exception.Get());
    }
    ASSERT_NE(nullptr, raised);
    EXPECT_STREQ("ArgumentNullException", ScriptingApi::ClassName(ScriptingApi::ObjectClass(raised)));

    // Order matters here. The target stops being active before it is released, and the buffer
    // manager goes after it. The blit materials and the script's material go before the shaders
    // they use.
    RenderTexture::SetActive(nullptr);
    GetRenderBufferManager().ReleaseTempBuffer(target);
    DestroyRenderBufferManager();
    ImageFilters::ClearBlitMaterials();
    Object::DestroyObject(static_cast<Object*>(material->m_CachedPtr.value));
    Object::DestroyObject(tintShader);
    Object::DestroyObject(blitShader);
    Object::DestroyObject(texture);
}

TEST_F(MaterialBindingsTest, AStartedEngineForgetsTheShaderOfTheLastScriptPass)
{
    // A script pass on the shader; the engine's statics shut down and start again; then a shader of
    // that ID is destroyed: the new start must not take it for the pass's shader.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Shader* shader = m_Shader;
    // The block runs only in the child process, so the parent's shader is still there for
    // TearDown. Destroying the shader of the remembered pass would turn the channels into -1. That
    // they are still 5 shows the remembered ID was dropped by the restart. _Exit leaves at once,
    // without running exit handlers or static destructors over the restarted state.
    EXPECT_EXIT(
        {
            Shader::SetLastScriptPass(shader->GetInstanceID(), 5);
            RunAllCleanups();
            RunAllInitializers();
            Object::DestroyObject(shader);
            std::_Exit(Shader::GetLastScriptPassChannels() == 5 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
