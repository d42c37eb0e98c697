// The graphics settings: stored and read back, the light flags of old data, the built-in shader
// slots, and what resetting keeps.
#include <gtest/gtest.h>

#include <utility>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Testing/LogCapture.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

namespace
{
    // The hook is installed as the address of a free function, so what it saw has to live at file
    // scope. SetUp zeroes the count but not s_LastLinear, which therefore means something only
    // once the count shows a call in the same test.
    int s_LightUpdates = 0;
    bool s_LastLinear = false;
    void CountLightUpdates(bool linear)
    {
        ++s_LightUpdates;
        s_LastLinear = linear;
    }

    // Gives the template overload a concrete Mutation type for the case without a mutation. Its
    // call operator is never reached there, because the pointer passed along is null.
    struct NoMutation
    {
        void operator()(dynamic_array<uint8_t>&) const {}
    };

    struct GraphicsSettingsFixture : ::testing::Test
    {
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            source = ObjectModelTests::NewTestObject<GraphicsSettings>();
            target = ObjectModelTests::NewTestObject<GraphicsSettings>();
            // The hook has to be read before it is replaced. Otherwise TearDown would put the
            // counting function back, and later code would no longer reach the lights.
            savedHook = GraphicsSettings::GetUpdateAllLightsHook();
            GraphicsSettings::SetUpdateAllLightsHook(&CountLightUpdates);
            s_LightUpdates = 0;
        }
        void TearDown() override
        {
            // The lights' own hook, installed at start-up, goes back.
            GraphicsSettings::SetUpdateAllLightsHook(savedHook);
            Object::DestroyObject(source);
            Object::DestroyObject(target);
        }
        // Writes the source and reads it into the target through its stored type tree, whose
        // version the test may change.
        void CopyThroughStoredForm(int32_t storedVersion = 12)
        {
            // A bare nullptr would not let the compiler deduce Mutation, so the null pointer is
            // given a type first. With two arguments the call can then only match the template.
            const NoMutation* none = nullptr;
            CopyThroughStoredForm(storedVersion, none);
        }
        // The mutation, when given, changes the stored bytes before they are read.
        template<class Mutation>
        void CopyThroughStoredForm(int32_t storedVersion, const Mutation* mutate)
        {
            // A private copy: the generated tree is the cache's shared one.
            TypeTree generated;
            // A failing ASSERT in a helper returns from the helper alone. The test body goes on
            // with an unread target, so the checks that follow it may fail as well.
            ASSERT_TRUE(GenerateTypeTree(source, 0, generated));
            // Pins the version the class writes now. The default argument above and the explicit
            // 12s further down rely on it, so a new version means changing them together.
            ASSERT_EQ(12, generated.data->nodes[0].version);
            TypeTree tree;
            tree.data->CopyFrom(*generated.data);
            // Only the number on the root node changes; the fields and the bytes keep the current
            // layout. The reader is led to treat freshly written data as data of another version.
            tree.data->nodes[0].version = storedVersion;
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            MemoryCacheWriter sink(bytes);
            StreamedWriteTransfer write(0);
            write.GetCachedWriter().InitWrite(sink);
            source->VirtualTransfer(write);
            write.GetCachedWriter().CompleteWriting();
            // The change comes after writing is complete and before the reader is set up. The size
            // handed to Setup is thus the size after the change: a buffer cut to 3 bytes is
            // announced as 3.
            if (mutate != nullptr)
                (*mutate)(bytes);
            MemoryCacheReader reader(bytes);
            SafeBinaryRead read;
            read.Setup(tree.Root(), 0, int64_t(bytes.size()), 0, kMemBaseObject);
            read.InitRead(reader);
            target->VirtualTransfer(read);
        }
        GraphicsSettings* source = nullptr;
        GraphicsSettings* target = nullptr;
        GraphicsSettings::UpdateAllLightsHook savedHook = nullptr;
    };
}

TEST_F(GraphicsSettingsFixture, StoredSettingsReadBackExceptTheRunTimeOnes)
{
    // The first two checks pin the defaults of a new object, mode 1 and no shader. The modes then
    // become 10, 11, 12 and so on, so that slots swapped on the way through storage would show.
    for (int type = 0; type < kBuiltinShaderTypeCount; ++type)
    {
        EXPECT_EQ(1, source->GetBuiltinShaderSettings(type).m_Mode);
        EXPECT_EQ(0, source->GetBuiltinShaderSettings(type).m_Shader);
        source->GetBuiltinShaderSettings(type).m_Mode = 10 + type;
    }
    // Tiers 1 and 2 get different changes and tier 0 gets none. A record landing in the wrong tier
    // is caught by the useHDR check on tier 0 below.
    source->GetTierSettings(1).renderingPath = 3;
    source->GetTierSettings(1).useHDR = true;
    source->GetTierSettings(2).hdrMode = 2;
    source->SetTransparencySort(3, Vector3f(0, 1, 0));
    // The platform comes first, then the defines of the three tiers: 0x33 is read back below as
    // defines_Tier3. The second record, for platform 14, is the one looked up at the end of the
    // test.
    source->GetShaderDefinesPerShaderCompiler().push_back(PlatformShaderDefines{9, 0x11u, 0x22u, 0x33u});
    source->GetShaderDefinesPerShaderCompiler().push_back(PlatformShaderDefines{14, 1u, 2u, 3u});
    source->SetLightsUseLinearIntensity(true);

    CopyThroughStoredForm();
    for (int type = 0; type < kBuiltinShaderTypeCount; ++type)
        EXPECT_EQ(10 + type, target->GetBuiltinShaderSettings(type).m_Mode) << type;
    // 10 is 10 + 0, the mode the loop gave to type 0.
    EXPECT_EQ(10, target->GetBuiltinShaderSettings(42).m_Mode);  // unknown types give the deferred slot
    EXPECT_EQ(3, target->GetTierSettings(1).renderingPath);
    EXPECT_TRUE(target->GetTierSettings(1).useHDR);
    EXPECT_EQ(2, target->GetTierSettings(2).hdrMode);
    EXPECT_FALSE(target->GetTierSettings(0).useHDR);
    EXPECT_EQ(3, target->GetTransparencySortMode());
    EXPECT_EQ(Vector3f(0, 1, 0), target->GetTransparencySortAxis());
    ASSERT_EQ(2u, target->GetShaderDefinesPerShaderCompiler().size());
    EXPECT_EQ(0x33u, target->GetShaderDefinesPerShaderCompiler()[0].defines_Tier3);
    EXPECT_TRUE(target->GetLightsUseLinearIntensity());
    // The count runs from SetUp on, so it covers both the setter on the source and the read into
    // the target. Together they may reach the hook once.
    EXPECT_EQ(1, s_LightUpdates);  // once, for the flag that changed
    EXPECT_TRUE(s_LastLinear);

    // Picks the record whose platform is 14, that is {14, 1, 2, 3}, so the second tier's defines
    // are 2. The lookup goes by the platform value and not by the position in the list.
    target->InitializeShaderDefines(14);
    EXPECT_EQ(2u, target->GetCurrentShaderDefines().defines_Tier2);
    target->InitializeShaderDefines(99);  // no match keeps the current record
    EXPECT_EQ(14, target->GetCurrentShaderDefines().shaderPlatform);
}

TEST_F(GraphicsSettingsFixture, DataOfVersionTenDropsTheLightFlags)
{
    // The written bytes still hold true for this flag. The same value survives the round trip at
    // version 12 above, so the stored version alone decides that it is dropped here.
    source->SetLightsUseLinearIntensity(true);
    CopyThroughStoredForm(10);
    EXPECT_FALSE(target->GetLightsUseLinearIntensity());
    EXPECT_FALSE(target->GetLightsUseColorTemperature());
}

TEST_F(GraphicsSettingsFixture, ResetKeepsTheListsAndThePipelineAndMissingShadersMakeNoMaterial)
{
    // The four ids are plain distinct numbers, so a value that turned up in the wrong field would
    // be noticed.
    source->GetAlwaysIncludedShaders().push_back(77);
    source->GetPreloadedShaders().push_back(78);
    source->SetCustomRenderPipeline(79);
    source->SetSpritesDefaultMaterial(80);
    // Mode 0 and enableLPPV true both differ from the defaults, which makes the effect of the
    // reset visible in the checks below.
    source->GetBuiltinShaderSettings(kBuiltinShaderLensFlare).m_Mode = 0;
    source->GetTierSettings(0).enableLPPV = true;
    source->ResetToDefaults();
    EXPECT_EQ(1u, source->GetAlwaysIncludedShaders().size());
    // The lists are not treated alike: the always included entry outlives the reset, while the
    // preloaded list is emptied.
    EXPECT_TRUE(source->GetPreloadedShaders().empty());
    EXPECT_EQ(79, source->GetCustomRenderPipeline());
    EXPECT_EQ(1, source->GetBuiltinShaderSettings(kBuiltinShaderLensFlare).m_Mode);
    EXPECT_FALSE(source->GetTierSettings(0).enableLPPV);
    EXPECT_EQ(80, source->GetDefaultSpriteMaterial(false));
    // The flag selects a different material from the one SetSpritesDefaultMaterial stored. That
    // other one was not set here, so its id is 0.
    EXPECT_EQ(0, source->GetDefaultSpriteMaterial(true));

    // No slot was given a shader in this test, so there is nothing to build a material from. One
    // cache pointer goes through the calls for every type and has to end as null.
    Material* cache = nullptr;
    for (int type = 0; type < kBuiltinShaderTypeCount; ++type)
        source->GetBuiltinShaderSettings(type).GetOrCreateMaterial(cache, 1);
    EXPECT_EQ(nullptr, cache);
}

// Damaged stored data (every byte changed in turn, and every shorter length) reads without a crash
// or a read outside the data.
TEST_F(GraphicsSettingsFixture, DamagedStoredDataReadsSafely)
{
    // One entry in each of two lists, so that the damage also falls on list data and not just on
    // the fixed fields.
    source->GetAlwaysIncludedShaders().push_back(5);
    source->GetShaderDefinesPerShaderCompiler().push_back(PlatformShaderDefines{9, 1u, 2u, 3u});
    size_t length = 0;
    // Uses the mutation step merely to learn the size and leaves the bytes as they are. The source
    // does not change afterwards, so the length holds for every later pass.
    const auto measure = [&](dynamic_array<uint8_t>& bytes) { length = bytes.size(); };
    CopyThroughStoredForm(12, &measure);
    ASSERT_GT(length, 0u);
    // The index serves both kinds of damage: byte number at is inverted, then the data is cut to
    // at bytes. For 3 bytes the cuts leave 0, 1 and 2, so empty data is covered too.
    for (size_t at = 0; at < length; ++at)
    {
        // XOR with 0xFF inverts all eight bits, so the byte is sure to differ: 0x05 becomes 0xFA.
        // Each call writes the source afresh, so damage does not add up in the bytes, though the
        // target is reused.
        const auto flip = [&](dynamic_array<uint8_t>& bytes) { bytes[at] = uint8_t(bytes[at] ^ 0xFF); };
        CopyThroughStoredForm(12, &flip);
        const auto cut = [&](dynamic_array<uint8_t>& bytes) { bytes.resize_uninitialized(at); };
        CopyThroughStoredForm(12, &cut);
    }
    // The values that were read are not compared with anything. Getting here is the result that
    // counts.
    SUCCEED();
}

// A slot's built-in material is made once and kept: the same object on every call, given the slot's
// new shader when it changes, made again once destroyed, and none while the slot is off.
TEST_F(GraphicsSettingsFixture, BuiltinMaterialsAreMadeOnceAndFollowTheSlotsShader)
{
    auto makeShader = [](const char* name) {
        ShaderFixtureWriter writer(name, 5);
        writer.Variant(writer.Pass(writer.SubShader(), "Main"), "#version 300 es\nvoid main(){}\n");
        return writer.CreateShader();
    };
    Shader* first = makeShader("Lab/Builtin First");
    Shader* second = makeShader("Lab/Builtin Second");
    // A reference into the settings, so the assignments below change what the next
    // GetBuiltinMaterial call sees. The mode stays at its default of 1, which leaves the slot on.
    BuiltinShaderSettings& slot = source->GetBuiltinShaderSettings(kBuiltinShaderMotionVectors);
    slot.m_Shader = first->GetInstanceID();

    Material* material = source->GetBuiltinMaterial(kBuiltinShaderMotionVectors);
    ASSERT_NE(nullptr, material);
    EXPECT_EQ(first, material->GetShader());
    EXPECT_EQ(material, source->GetBuiltinMaterial(kBuiltinShaderMotionVectors));
    slot.m_Shader = second->GetInstanceID();
    EXPECT_EQ(material, source->GetBuiltinMaterial(kBuiltinShaderMotionVectors));
    EXPECT_EQ(second, material->GetShader());
    // Destroys the kept material behind the settings' back, so the next call has to notice that it
    // is gone. The old pointer is not compared with the new one, because a new object may reuse
    // the address.
    Object::DestroyObject(material);
    Material* again = source->GetBuiltinMaterial(kBuiltinShaderMotionVectors);
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(second, again->GetShader());
    // A slot without a shader gives no material, though one is kept from its earlier shader.
    slot.m_Shader = 0;
    EXPECT_EQ(nullptr, source->GetBuiltinMaterial(kBuiltinShaderMotionVectors));
    // The shader is put back first, so that the mode of 0 is the one reason left for the null
    // result.
    slot.m_Shader = second->GetInstanceID();
    slot.m_Mode = 0;
    EXPECT_EQ(nullptr, source->GetBuiltinMaterial(kBuiltinShaderMotionVectors));

    Object::DestroyObject(again);
    Object::DestroyObject(first);
    Object::DestroyObject(second);
}

// A slot shader with fewer passes than the feature asks for is reported on each request; no
// material is made for it and the kept material stays on its earlier shader.
TEST_F(GraphicsSettingsFixture, BuiltinMaterialOfAShaderShortOfPassesIsNeitherMadeNorRepointed)
{
    auto makeShader = [](const char* name, int passes) {
        ShaderFixtureWriter writer(name, 5);
        SerializedSubShader& subShader = writer.SubShader();
        // One pass yields just First, two yield First and Second. The two shaders of this test
        // thus differ in what is being tested, the number of passes.
        for (int i = 0; i < passes; ++i)
            writer.Variant(writer.Pass(subShader, i == 0 ? "First" : "Second"), "#version 300 es\nvoid main(){}\n");
        return writer.CreateShader();
    };
    // Counts the live materials in the whole process. Others may exist besides the test's own, so
    // the test compares two counts instead of expecting a fixed number.
    auto materialCount = [] {
        dynamic_array<Object*> materials(kMemTempAlloc);
        Object::FindObjectsOfType(TypeOf<Material>(), materials);
        return materials.size();
    };
    Shader* onePass = makeShader("Lab/Builtin One Pass", 1);
    Shader* twoPasses = makeShader("Lab/Builtin Two Passes", 2);
    BuiltinShaderSettings& slot = source->GetBuiltinShaderSettings(kBuiltinShaderDeferred);

    slot.m_Shader = onePass->GetInstanceID();
    // Taken after the shaders are made, so a difference could only come from the two requests
    // below.
    const size_t before = materialCount();
    {
        LogCapture log;
        // The second argument is the number of passes the caller needs. The shader has 1 and 2 are
        // asked for, so both calls return null and two errors are logged.
        EXPECT_EQ(nullptr, source->GetBuiltinMaterial(kBuiltinShaderDeferred, 2));
        EXPECT_EQ(nullptr, source->GetBuiltinMaterial(kBuiltinShaderDeferred, 2));
        EXPECT_EQ(2u, log.CountOfType(LogType_Error)) << log.ConsoleText();
        EXPECT_TRUE(log.Contains("This custom render path shader needs to have at least 2 passes."))
            << log.ConsoleText();
    }
    EXPECT_EQ(before, materialCount());

    slot.m_Shader = twoPasses->GetInstanceID();
    Material* material = source->GetBuiltinMaterial(kBuiltinShaderDeferred, 2);
    ASSERT_NE(nullptr, material);
    slot.m_Shader = onePass->GetInstanceID();
    {
        // A new capture starts from zero, so the single error expected here is not mixed with the
        // two from the first block.
        LogCapture log;
        EXPECT_EQ(nullptr, source->GetBuiltinMaterial(kBuiltinShaderDeferred, 2));
        EXPECT_EQ(1u, log.CountOfType(LogType_Error)) << log.ConsoleText();
    }
    // The refused request must not have touched the kept material, which still has the shader with
    // two passes. Once the slot names that shader again, the same object comes back.
    EXPECT_EQ(twoPasses, material->GetShader());
    slot.m_Shader = twoPasses->GetInstanceID();
    EXPECT_EQ(material, source->GetBuiltinMaterial(kBuiltinShaderDeferred, 2));

    Object::DestroyObject(material);
    Object::DestroyObject(onePass);
    Object::DestroyObject(twoPasses);
}

// Graphics start selects the defines of the device's shader compiler platform.
TEST_F(GraphicsSettingsFixture, GraphicsStartSelectsTheDefinesOfTheDevicesPlatform)
{
    // The start-up callback works on the manager in the context, so the source has to be installed
    // before Invoke. The previous manager is kept for the end of the test.
    GraphicsSettings* previous = GetGraphicsSettingsPtr();
    SetManagerInContext(kGraphicsSettings, source);
    const int32_t platform = int32_t(GetShaderCompilerPlatform(GetGfxDevice().GetRenderer()));
    // The first record is a decoy for a neighbouring platform. Code that simply took the first
    // entry would report 9 for the second tier instead of 2.
    source->GetShaderDefinesPerShaderCompiler().push_back(PlatformShaderDefines{platform + 1, 9, 9, 9});
    source->GetShaderDefinesPerShaderCompiler().push_back(PlatformShaderDefines{platform, 1, 2, 4});
    GlobalCallbacks::Get().didInitializeGraphics.Invoke();
    EXPECT_EQ(platform, source->GetCurrentShaderDefines().shaderPlatform);
    EXPECT_EQ(2u, source->GetCurrentShaderDefines().defines_Tier2);
    // The preloaded entries' warm-up runs before the first scene, registered once however often graphics start.
    GlobalCallbacks::Get().didInitializeGraphics.Invoke();
    CallbackArray& beforeFirstScene = GlobalCallbacks::Get().beforeFirstSceneLoad;
    const uint32_t registered = beforeFirstScene.GetCount();
    beforeFirstScene.Unregister(&GraphicsSettings::WarmUpPreloadedShaders);
    EXPECT_EQ(registered - 1, beforeFirstScene.GetCount());
    // The first removal lowers the count by one and the second changes nothing, so the two
    // graphics starts left exactly one registration.
    beforeFirstScene.Unregister(&GraphicsSettings::WarmUpPreloadedShaders);
    EXPECT_EQ(registered - 1, beforeFirstScene.GetCount());
    // The callback list is global, so the entry taken out for the check is put back for whatever
    // runs later.
    beforeFirstScene.Register(&GraphicsSettings::WarmUpPreloadedShaders);
    // Has to happen before TearDown destroys the source, or the context would be left pointing at
    // a destroyed object.
    SetManagerInContext(kGraphicsSettings, previous);
}

// Readers take the record of the capabilities' active tier: the third tier's unless the device says
// otherwise.
TEST_F(GraphicsSettingsFixture, TheActiveTierPicksTheRecordReadersTake)
{
    // Tiers count from zero, so 2 is the third. This looks at a freshly constructed object and not
    // at the values of the running device.
    EXPECT_EQ(2, GraphicsCaps().activeTier);
    // A reference to the process-wide capabilities: the loop's writes are visible everywhere until
    // the saved tier is put back at the end.
    GraphicsCaps& caps = GetGraphicsCaps();
    const int32_t saved = caps.activeTier;
    for (int tier = 0; tier < 3; ++tier)
        source->GetTierSettings(tier).renderingPath = 10 + tier;
    for (int tier = 0; tier < 3; ++tier)
    {
        caps.activeTier = tier;
        EXPECT_EQ(10 + tier, source->GetActiveTierSettings().renderingPath) << tier;
        // as_const selects the const overload. Comparing addresses shows that it hands out the
        // stored record itself and not a copy.
        EXPECT_EQ(&source->GetTierSettings(tier), &std::as_const(*source).GetActiveTierSettings()) << tier;
    }
    caps.activeTier = saved;
}

// The devices read the loaded settings' HDR mode of a tier when they pick their default HDR format.
TEST_F(GraphicsSettingsFixture, DevicesReadTheTierHDRModeOfTheLoadedSettings)
{
    GraphicsSettings* previous = GetGraphicsSettingsPtr();
    // The values are crossed, 2 for tier 1 and 1 for tier 2, so returning the tier number or
    // reading the wrong tier would fail.
    source->GetTierSettings(1).hdrMode = 2;
    source->GetTierSettings(2).hdrMode = 1;
    SetManagerInContext(kGraphicsSettings, source);
    EXPECT_EQ(2, GetTierHDRMode(1));
    EXPECT_EQ(1, GetTierHDRMode(2));
    SetManagerInContext(kGraphicsSettings, nullptr);
    // With no settings in the context the answer is 0, not the 2 that was just read for this tier.
    EXPECT_EQ(0, GetTierHDRMode(1));
    SetManagerInContext(kGraphicsSettings, previous);
}
