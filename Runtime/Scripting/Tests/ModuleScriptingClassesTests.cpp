// The feature modules' generated scripting classes: their batch order in the proxy registry, their
// records built on first use, and the invoke wrappers' argument kinds.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Modules/Input/Private/InputSystem.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Tests/ScriptingBridgeTestSupport.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Testing/LogCapture.h"
#include "artifacts/iOS/codegenerator/AIScriptingClasses.h"
#include "artifacts/iOS/codegenerator/AnimationScriptingClasses.h"
#include "artifacts/iOS/codegenerator/AudioScriptingClasses.h"
#include "artifacts/iOS/codegenerator/GameCenterScriptingClasses.h"
#include "artifacts/iOS/codegenerator/IMGUIScriptingClasses.h"
#include "artifacts/iOS/codegenerator/IMGUIScriptingProxies.h"
#include "artifacts/iOS/codegenerator/InputLegacyScriptingClasses.h"
#include "artifacts/iOS/codegenerator/InputScriptingClasses.h"
#include "artifacts/iOS/codegenerator/InputScriptingProxies.h"
#include "artifacts/iOS/codegenerator/LudexAnalyticsScriptingClasses.h"
#include "artifacts/iOS/codegenerator/LudexAnalyticsScriptingProxies.h"
#include "artifacts/iOS/codegenerator/LudexWebRequestScriptingClasses.h"
#include "artifacts/iOS/codegenerator/ParticleSystemScriptingProxies.h"
#include "artifacts/iOS/codegenerator/Physics2DScriptingClasses.h"
#include "artifacts/iOS/codegenerator/PhysicsScriptingClasses.h"
#include "artifacts/iOS/codegenerator/ScriptingClassBatches.h"
#include "artifacts/iOS/codegenerator/TerrainScriptingProxies.h"
#include "artifacts/iOS/codegenerator/TextRenderingScriptingClasses.h"
#include "artifacts/iOS/codegenerator/UIScriptingClasses.h"
#include "artifacts/iOS/codegenerator/VRScriptingClasses.h"
#include "artifacts/iOS/codegenerator/XRScriptingClasses.h"
#include "artifacts/iOS/codegenerator/XRScriptingProxies.h"

using namespace BridgeTests;

// Particle types of the particle-system assembly: a nested Particle and a top-level namesake.
namespace ModuleTableTests
{
    struct ParticleSystem : System::Object
    {
        struct Particle : System::Object
        {
        };
    };
    // Has the same simple name, namespace and assembly as the nested type could be confused with,
    // so a lookup that dropped the declaring class would land here. The nested-proxy test relies
    // on the two being distinct classes.
    struct Particle : System::Object
    {
    };
}

OSTREL_CLASS(ModuleTableTests::ParticleSystem, "LudexEngine.ParticleSystemModule.dll", "LudexEngine", "ParticleSystem",
    System::Object, ostrel::TA_Public)
OSTREL_END_CLASS()
OSTREL_CLASS(ModuleTableTests::ParticleSystem::Particle, System::Object)
{}
OSTREL_CLASS(ModuleTableTests::Particle, "LudexEngine.ParticleSystemModule.dll", "LudexEngine", "Particle",
    System::Object, ostrel::TA_Public)
OSTREL_END_CLASS()

// The input module's registration of the one internal call its managed class's initialiser makes.
void Register_LudexEngineInternal_Input_NativeInputSystem_set_hasDeviceDiscoveredCallback();

namespace
{
    // The two addresses double as keys: TearDown calls the clean-up and then removes both
    // functions from the global callback lists by these same pointers.
    struct RecordFunctions
    {
        void (*build)();
        void (*cleanup)();
    };
    // The records of the modules other than Core.
    const RecordFunctions kModuleRecords[] = {
        {&InitializeAudioScriptingClasses, &CleanupAudioScriptingClasses},
        {&InitializeUIScriptingClasses, &CleanupUIScriptingClasses},
        {&InitializeVRScriptingClasses, &CleanupVRScriptingClasses},
        {&InitializeIMGUIScriptingClasses, &CleanupIMGUIScriptingClasses},
        {&InitializePhysicsScriptingClasses, &CleanupPhysicsScriptingClasses},
        {&InitializeTextRenderingScriptingClasses, &CleanupTextRenderingScriptingClasses},
        {&InitializeLudexWebRequestScriptingClasses, &CleanupLudexWebRequestScriptingClasses},
        {&InitializeGameCenterScriptingClasses, &CleanupGameCenterScriptingClasses},
        {&InitializePhysics2DScriptingClasses, &CleanupPhysics2DScriptingClasses},
        {&InitializeAIScriptingClasses, &CleanupAIScriptingClasses},
        {&InitializeInputScriptingClasses, &CleanupInputScriptingClasses},
        {&InitializeInputLegacyScriptingClasses, &CleanupInputLegacyScriptingClasses},
        {&InitializeLudexAnalyticsScriptingClasses, &CleanupLudexAnalyticsScriptingClasses},
        {&InitializeAnimationScriptingClasses, &CleanupAnimationScriptingClasses},
        {&InitializeXRScriptingClasses, &CleanupXRScriptingClasses},
    };

    // Counts matches instead of stopping at the first one, so a function registered twice gives 2
    // and fails a check for exactly one registration.
    int Registrations(const CallbackArray& list, void (*function)())
    {
        int count = 0;
        for (uint32_t i = 0; i < list.GetCount(); ++i)
            count += list.GetEntry(i).function == reinterpret_cast<void*>(function) ? 1 : 0;
        return count;
    }

    // The scripting manager loads every module assembly as the player does. Records built by a
    // test are freed and forgotten afterwards, so that later managers without the module
    // assemblies do not rebuild them.
    class ModuleScriptingClassesTest : public ScriptingBridgeTest
    {
    protected:
        // Sets up its own manager instead of calling the base SetUp, because the assembly list has
        // to contain the module assemblies before AwakeFromLoad runs.
        void SetUp() override
        {
            m_Manager = NewNative<MonoManager>();
            dynamic_array<core::string> names(kMemTempAlloc);
            dynamic_array<int32_t> types(kMemTempAlloc);
            // The two arrays run in parallel: types[i] belongs to names[i], so each push to one
            // needs a matching push to the other.
            names.push_back(core::string("LudexEngine.dll"));
            types.push_back(0);
            for (const ScriptingClassModule& module : kScriptingClassModules)
            {
                // The table holds bare module names, so "Terrain" becomes
                // "LudexEngine.TerrainModule.dll". Core goes through the same loop and becomes
                // "LudexEngine.CoreModule.dll".
                core::string name("LudexEngine.");
                name.append(module.name);
                name.append("Module.dll");
                names.push_back(name);
                types.push_back(2);
            }
            names.push_back(core::string(kTestAssembly));
            types.push_back(0);
            m_Manager->SetAssemblyList(names, types);
            m_Manager->AwakeFromLoad(0);
        }
        // Goes through all 15 records, whether or not the test asked for them, so a test need not
        // say which ones it built.
        void TearDown() override
        {
            for (const RecordFunctions& record : kModuleRecords)
            {
                record.cleanup();
                // Without this the build function would stay in the global list and run again with
                // the next test's load, and the first-use test could no longer expect a count of
                // 0.
                GetScriptingClassesInitCallbacks().Unregister(record.build);
                GetScriptingClassesCleanupCallbacks().Unregister(record.cleanup);
            }
            ScriptingBridgeTest::TearDown();
        }
        // Repeats the clean-up and set-up of the scripting classes on the same manager. The
        // registered record callbacks run with it, while the assembly list stays as SetUp left it.
        void Reload()
        {
            CommonScriptingClasses::Clear(m_Manager->GetCommonClasses());
            CommonScriptingClasses::Init(m_Manager->GetCommonClasses());
        }
        // Compares the text of the names, not their pointers, and returns the first match. A
        // missing name gives entries.size(), which then fails the caller's bounds assertion
        // instead of indexing out of range.
        static size_t IndexOf(const dynamic_array<ScriptingProxyRegistry::Entry>& entries, const char* name)
        {
            for (size_t i = 0; i < entries.size(); ++i)
                if (std::string(entries[i].name) == name)
                    return i;
            return entries.size();
        }
    };

    // Renames a managed method for its lifetime, so that lookups by its name miss it.
    class RenamedMethod
    {
    public:
        // The member initialisers save the old name before the body overwrites it. Only the
        // pointer is stored in the method, so the new name must outlive this object, as a string
        // literal does.
        RenamedMethod(ScriptingMethodPtr method, const char* name) : m_Method(ToOstrel(method)), m_Name(m_Method->name)
        {
            m_Method->name = name;
        }
        ~RenamedMethod() { m_Method->name = m_Name; }
        // A copy would put the old name back when it was destroyed, ending the rename while the
        // first object was still in scope.
        RenamedMethod(const RenamedMethod&) = delete;
        RenamedMethod& operator=(const RenamedMethod&) = delete;

    private:
        // Has to be declared before m_Name: members are initialised in declaration order, and the
        // initialiser of m_Name reads through this pointer.
        ostrel::Method* m_Method;
        const char* m_Name;
    };

    // What the swapped-in invokers below saw.
    struct Seen
    {
        // Written only by GestureHeld, the one invoker here that stands in for an instance method.
        void* self = nullptr;
        // Wide enough for both integer sizes, so 32-bit and 64-bit arguments can be compared in
        // one list in the order they were read.
        std::vector<int64_t> ints;
        std::vector<float> floats;
        // Arguments that arrive as plain addresses. They are compared by identity and never read
        // through.
        std::vector<void*> addresses;
        bool flag = false;
    };
    // The invokers are plain functions without a context parameter, so they report through this
    // shared object. The test resets it at the start and clears the lists it reuses between
    // blocks.
    Seen s_Seen;

    // Each args entry for a value is a pointer to that value, so the integer is read through
    // args[0].
    ostrel::Object* FlipByRefFlag(const ostrel::Method*, void*, void** args)
    {
        s_Seen.ints.push_back(*static_cast<int32_t*>(args[0]));
        // The flag is changed in place through its slot. The wrapper has to copy it back to the
        // caller's variable for the test to see the change.
        bool* run = static_cast<bool*>(args[1]);
        *run = !*run;
        return nullptr;
    }
    // Reads every slot at the width of its parameter: 32 bits for the enum, 64 for the two
    // integers, then the boolean. A wrapper that stored a narrower value would show up as a wrong
    // number.
    ostrel::Object* SessionChanged(const ostrel::Method*, void*, void** args)
    {
        s_Seen.ints.push_back(*static_cast<int32_t*>(args[0]));
        s_Seen.ints.push_back(*static_cast<int64_t*>(args[1]));
        s_Seen.ints.push_back(*static_cast<int64_t*>(args[2]));
        s_Seen.flag = *static_cast<bool*>(args[3]);
        return nullptr;
    }
    // The indices follow the parameters of CallWindowDelegate counted from 0: 1 is the integer 17
    // in the test, 5 and 6 are the two floats, and 7 is the style object.
    ostrel::Object* WindowDrawn(const ostrel::Method*, void*, void** args)
    {
        s_Seen.ints.push_back(*static_cast<int32_t*>(args[1]));
        s_Seen.floats.push_back(*static_cast<float*>(args[5]));
        s_Seen.floats.push_back(*static_cast<float*>(args[6]));
        // An object argument is the reference itself, not a pointer to a variable holding it, so
        // it is recorded without a dereference.
        s_Seen.addresses.push_back(args[7]);
        return nullptr;
    }
    // The target instance comes in through the separate self parameter, so args[0] is already the
    // first declared argument.
    ostrel::Object* GestureHeld(const ostrel::Method*, void* self, void** args)
    {
        s_Seen.self = self;
        s_Seen.addresses.push_back(args[0]);
        return nullptr;
    }
    // A value result travels as a boxed object. The boxed type must be the int32_t that the
    // wrapper unboxes.
    ostrel::Object* TargetsTwoDisplays(const ostrel::Method*, void*, void**)
    {
        return ostrel::Box<int32_t>(3);
    }
    ostrel::Object* Raises(const ostrel::Method*, void*, void**)
    {
        // Raises a managed exception and does not come back, which is why no return statement
        // follows.
        ostrel::ThrowNew("System", "InvalidOperationException", "module side failed");
    }
}

// Pins the generated module table row by row, then the totals. A module that gains or loses a
// proxy, record entry or wrapper has to be changed both in its row and in the sums below.
TEST_F(ModuleScriptingClassesTest, TablesHoldTheListedModulesAndCounts)
{
    struct Listed
    {
        const char* name;
        int32_t batch;
        // Zero means that the module has no record of classes and methods.
        int32_t entries;
        int32_t proxies;
        int32_t wrappers;
    };
    // Registration order: the modules without a native side, then batches 1 to 7.
    const Listed listed[] = {{"Terrain", 0, 0, 10, 0}, {"UIElements", 0, 0, 2, 0}, {"Accessibility", 1, 0, 1, 0},
        {"Audio", 1, 9, 7, 0}, {"Director", 1, 0, 1, 0}, {"TextCore", 1, 0, 11, 0}, {"Tilemap", 1, 0, 5, 0},
        {"UI", 1, 1, 1, 0}, {"VR", 1, 1, 1, 0}, {"IMGUI", 2, 14, 13, 9}, {"ParticleSystem", 2, 0, 5, 0},
        {"Physics", 2, 9, 10, 0}, {"TextRendering", 2, 6, 6, 0}, {"AndroidJNI", 3, 0, 2, 0}, {"Grid", 3, 0, 1, 0},
        {"LudexWebRequest", 3, 7, 4, 0}, {"VFX", 3, 0, 9, 0}, {"Core", 4, 363, 314, 14}, {"GameCenter", 4, 26, 5, 0},
        {"Physics2D", 4, 6, 7, 0}, {"AI", 5, 3, 3, 0}, {"AssetBundle", 5, 0, 4, 0}, {"Cloth", 5, 0, 2, 0},
        {"Input", 5, 4, 1, 4}, {"AR", 6, 0, 1, 0}, {"InputLegacy", 6, 2, 1, 2}, {"LudexAnalytics", 6, 9, 6, 4},
        {"Video", 6, 0, 14, 0}, {"Animation", 7, 36, 35, 0}, {"XR", 7, 80, 58, 20}};
    // An assertion and not an expectation, because the loop runs to the generated count and would
    // read past the end of the local list if that count were larger.
    ASSERT_EQ(int32_t(std::size(listed)), kScriptingClassModuleCount);
    int records = 0, entries = 0, proxies = 0, wrappers = 0, modules = 0;
    for (int32_t i = 0; i < kScriptingClassModuleCount; ++i)
    {
        const ScriptingClassModule& m = kScriptingClassModules[i];
        const Listed& l = listed[i];
        EXPECT_STREQ(l.name, m.name) << i;
        EXPECT_EQ(l.batch, m.batch) << l.name;
        EXPECT_EQ(l.entries, m.entries) << l.name;
        EXPECT_EQ(l.proxies, m.proxies) << l.name;
        EXPECT_EQ(l.wrappers, m.wrappers) << l.name;
        // The two batch 0 rows and Core are compared above but kept out of the sums: 30 rows less
        // these 3 leave the 27 feature modules.
        if (m.batch == 0 || std::string(m.name) == "Core")
            continue;
        ++modules;
        records += m.entries > 0 ? 1 : 0;
        entries += m.entries;
        proxies += m.proxies;
        wrappers += m.wrappers;
    }
    // The 27 feature modules together.
    EXPECT_EQ(27, modules);
    EXPECT_EQ(15, records);
    EXPECT_EQ(213, entries);
    EXPECT_EQ(214, proxies);
    EXPECT_EQ(39, wrappers);
    // Ties the constant in the XR header to the 80 entries of the XR row, two generated values
    // that have to agree.
    EXPECT_EQ(80, kXRScriptingClassesMemberCount);
}

// Checks the registry made at start-up against a fresh one filled by the same batches, then
// against fixed positions, and last that another start-up pass adds nothing.
TEST_F(ModuleScriptingClassesTest, ProxiesRegisterOnceBatchByBatchWithCoreInBatchFour)
{
    ScriptingProxyRegistry* registry = ScriptingProxyRegistry::Get();
    ASSERT_NE(nullptr, registry);
    const dynamic_array<ScriptingProxyRegistry::Entry>& entries = registry->GetEntries();
    // Other proxies may stand before the module batches, so every position below is relative to
    // the first proxy of batch 0.
    const size_t first = IndexOf(entries, "::Scripting::LudexEngine::DetailPrototypeProxy");
    // Guards the reads up to first + 539. It also fails when the first name is absent, since
    // IndexOf then returns the full size.
    ASSERT_LE(first + 540, entries.size());  // 12 without a native side, 214 of the modules, 314 of Core

    // Start-up registered exactly what the batches register, in the same order.
    ScriptingProxyRegistry batches(kMemDynamicArray);
    RegisterScriptingClassBatches(&batches);
    ASSERT_EQ(540u, batches.GetEntries().size());
    // The init function identifies a proxy, so equal pointers at equal positions prove the same
    // set in the same order.
    for (size_t i = 0; i < 540; ++i)
        ASSERT_EQ(batches.GetEntries()[i].init, entries[first + i].init) << i;

    struct Anchor
    {
        size_t index;  // from the first proxy of batch 0
        const char* name;
    };
    // The indices are running sums of the proxy counts. Batch 0 has 10 + 2, so batch 1 opens at
    // 12. Batches 1 to 3 add 27, 34 and 16, so Core opens at 89, and its 314 proxies end at 402.
    const Anchor anchors[] = {
        {10, "::Scripting::LudexEngine::UIElements::UIR::UtilityProxy"},
        {11, "::Scripting::LudexEngine::Yoga::NativeProxy"},
        {12, "::Scripting::LudexEngine::Accessibility::VisionUtilityProxy"},  // batch 1
        {13, "::Scripting::LudexEngine::Audio::AudioClipPlayableProxy"},
        {54, "::Scripting::LudexEngine::ParticleSystem::ParticleProxy"},
        {88, "::Scripting::LudexEngine::Experimental::VFX::VisualEffectAssetProxy"},  // end of batch 3
        {89, "::Scripting::Ludex::Collections::AllocatorProxy"},                      // Core opens batch 4
        {402, "::Scripting::LudexEngine::WaitForSecondsProxy"},
        {403, "::Scripting::LudexEngine::SocialPlatforms::GameCenter::GameCenterPlatformProxy"},
        {431, "::Scripting::LudexEngine::RemoteConfigSettingsHelper::TagProxy"},
        {501, "::Scripting::LudexEngine::IntegratedSubsystem_1Proxy"},
        {539, "::Scripting::LudexEngine::XR::XRNodeStateProxy"},  // last
    };
    for (const Anchor& a : anchors)
        EXPECT_STREQ(a.name, entries[first + a.index].name) << a.index;
    // Equal names collapse in the set, so it reaches 540 only when no two proxies share one.
    std::set<std::string> unique;
    for (size_t i = 0; i < 540; ++i)
        unique.insert(entries[first + i].name);
    EXPECT_EQ(540u, unique.size());

    // A later start-up pass registers nothing again.
    const size_t before = entries.size();
    // The entries reference belongs to the registry fetched above, so the pointer is compared
    // first: a replaced registry would make the size check meaningless.
    RunAllInitializers();
    ASSERT_EQ(registry, ScriptingProxyRegistry::Get());
    EXPECT_EQ(before, registry->GetEntries().size());
}

// Follows one record from not registered, through its first use, to a reload. The expected count
// of 0 holds because TearDown unregisters the record functions after every test of this fixture.
TEST_F(ModuleScriptingClassesTest, RecordsAreBuiltOnFirstUseAndThenWithEveryLoad)
{
    // No test before this one asked for the animation record.
    CallbackArray& builds = GetScriptingClassesInitCallbacks();
    EXPECT_EQ(0, Registrations(builds, &InitializeAnimationScriptingClasses));
    // A reload runs only the build functions already in the list, so it must not bring in a record
    // nobody has asked for.
    Reload();
    EXPECT_EQ(0, Registrations(builds, &InitializeAnimationScriptingClasses));

    LogCapture log;
    // The first call builds the record and registers its two functions. The second must return the
    // same address and, as the counts of 1 below show, register nothing more.
    const AnimationScriptingClasses* record = &GetAnimationScriptingClasses();
    EXPECT_EQ(record, &GetAnimationScriptingClasses());
    EXPECT_EQ(1, Registrations(builds, &InitializeAnimationScriptingClasses));
    EXPECT_EQ(1, Registrations(GetScriptingClassesCleanupCallbacks(), &CleanupAnimationScriptingClasses));
    EXPECT_NE(nullptr, record->stateMachineBehaviour);
    EXPECT_STREQ("StateMachineBehaviour", ScriptingApi::ClassName(record->stateMachineBehaviour));
    EXPECT_NE(nullptr, record->animatorOverrideController_OnInvalidateOverrideController);

    // Rebuilt with the next load, and still registered once.
    Reload();
    // The clean-up half of the reload has emptied the record, so a class found here comes from the
    // rebuild.
    EXPECT_NE(nullptr, GetAnimationScriptingClasses().stateMachineBehaviour);
    EXPECT_EQ(1, Registrations(builds, &InitializeAnimationScriptingClasses));
    // The capture spans the first build and the rebuild, so a member that either could not find
    // would have left a line.
    EXPECT_EQ(0u, log.Count());
}

// Hides one method by renaming it, builds the record, and then restores the name to show that the
// next build recovers without any other step.
TEST_F(ModuleScriptingClassesTest, AMissingMemberLogsOncePerBuildAndLeavesOnlyItsEntryNull)
{
    // Has to be looked up before the rename, under its real name. The pointer is also the value
    // expected in the rebuilt record at the end.
    ScriptingMethodPtr image = Scripting::FindMethod("LudexEngine.GameCenterModule.dll",
        "LudexEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SafeSetUserImage");
    ASSERT_NE(nullptr, image);
    {
        RenamedMethod renamed(image, "Renamed");
        LogCapture log;
        // The rename is already in force, and this first use triggers the build, so the single
        // line in the log comes from it.
        const GameCenterScriptingClasses& record = GetGameCenterScriptingClasses();
        ASSERT_EQ(1u, log.Count());
        EXPECT_EQ("Unable to find method SafeSetUserImage in "
                  "[LudexEngine.GameCenterModule.dll]LudexEngine.SocialPlatforms.GameCenter.GameCenterPlatform",
            log.Entries()[0].message);
        // Views the record as a plain array of pointers, which holds only while every member is
        // pointer-sized. Index 9, printed as entry 10, is the hidden method; the other 25 of the
        // 26 entries must be set.
        void* const* members = reinterpret_cast<void* const*>(&record);
        for (int i = 0; i < kGameCenterScriptingClassesMemberCount; ++i)
            EXPECT_EQ(i == 9, members[i] == nullptr) << "entry " << i + 1;

        Reload();  // each build reports it again, once
        EXPECT_EQ(2u, log.Count());
        EXPECT_EQ(nullptr, GetGameCenterScriptingClasses().gameCenterPlatform_SafeSetUserImage);
    }
    // The inner block has ended, so the method has its real name again, and this new capture
    // starts from an empty log.
    LogCapture log;
    Reload();
    EXPECT_EQ(0u, log.Count());
    EXPECT_EQ(image, GetGameCenterScriptingClasses().gameCenterPlatform_SafeSetUserImage);
}

// Covers both outcomes of resolving a proxy: a nested path leads to the class inside its declaring
// class, and a type the assembly lacks gives a null class without a log line.
TEST_F(ModuleScriptingClassesTest, NestedProxiesResolveToTheirNestedClassesAndMissingTypesStayQuiet)
{
    // The slash in the type path separates the declaring class from the nested one. Index 2 is the
    // module's third proxy, the same one found at position 54 in the registry test.
    const ScriptingClassProxy& particle = GetParticleSystemScriptingProxy(2);
    ASSERT_STREQ("ParticleSystem/Particle", particle.typePath);
    ASSERT_NE(nullptr, particle.klass);
    EXPECT_STREQ("Particle", ScriptingApi::ClassName(particle.klass));
    ScriptingClassPtr particleSystem = GetParticleSystemScriptingProxy(1).klass;
    ASSERT_NE(nullptr, particleSystem);
    // The class name alone proves nothing here, since the top-level type is also called Particle.
    // The declaring class and the comparison with the top-level class settle which one was found.
    EXPECT_EQ(particleSystem, ScriptingApi::ClassDeclaringClass(particle.klass));
    ScriptingClassPtr topLevel = Scripting::FindClass("LudexEngine.ParticleSystemModule.dll", "LudexEngine",
        "Particle");
    ASSERT_NE(nullptr, topLevel);
    EXPECT_NE(topLevel, particle.klass);
    EXPECT_TRUE(particle.arrayHolder.HasTarget());

    const ScriptingClassProxy& tag = GetLudexAnalyticsScriptingProxy(4);
    ASSERT_STREQ("RemoteConfigSettingsHelper/Tag", tag.typePath);
    ASSERT_NE(nullptr, tag.klass);
    // The proxy and the record each hold the class, and both must end up with the same pointer.
    EXPECT_EQ(GetLudexAnalyticsScriptingClasses().remoteConfigSettingsHelper_Tag, tag.klass);
    EXPECT_STREQ("RemoteConfigSettingsHelper", ScriptingApi::ClassName(ScriptingApi::ClassDeclaringClass(tag.klass)));

    // The terrain assembly declares no classes: a load leaves its proxies unresolved, silently.
    LogCapture log;
    Reload();
    EXPECT_EQ(0u, log.Count());
    for (int i = 0; i < kTerrainScriptingProxyCount; ++i)
    {
        EXPECT_EQ(nullptr, GetTerrainScriptingProxy(i).klass) << i;
        // The array holder follows the class: it has a target for the resolved Particle proxy
        // above and none for an unresolved one.
        EXPECT_FALSE(GetTerrainScriptingProxy(i).arrayHolder.HasTarget()) << i;
    }
    // The content proxy's accessors are the offsets of its three fields, in their order.
    using Scripting::LudexEngine::GUIContentProxy;
    EXPECT_NE(nullptr, GUIContentProxy::Get().klass);
    // The strict chain 0 < text < image < tooltip fails if two accessors are swapped or return the
    // same field.
    EXPECT_LT(0, GUIContentProxy::Text().offset);
    EXPECT_LT(GUIContentProxy::Text().offset, GUIContentProxy::Image().offset);
    EXPECT_LT(GUIContentProxy::Image().offset, GUIContentProxy::Tooltip().offset);
    EXPECT_STREQ("m_Tooltip", GUIContentProxy::Tooltip().fieldName);
}

// The new input system's update steps run while its managed class is loaded: the word the loop reads
// before them follows each clean-up and set-up of the scripting classes.
TEST_F(ModuleScriptingClassesTest, TheNewInputUpdateStepsRunWhileTheManagedInputSystemIsLoaded)
{
    using Scripting::LudexEngineInternal::Input::NativeInputSystemProxy;
    // Bound by reference to the word itself, so each check below reads its current value without
    // asking for the address again.
    const bool& mayRun = *InputSystem::GetUpdateMayRunWord();
    ASSERT_NE(nullptr, NativeInputSystemProxy::Get().klass);
    // Sets the word explicitly first, so the later change to false can only come from the
    // clean-up.
    InputSystem::RefreshUpdateMayRun();
    EXPECT_TRUE(mayRun);
    // No refresh is called between here and the check: the clean-up itself must turn the word off
    // once the proxy has lost its class, or the update steps would run without it.
    CommonScriptingClasses::Clear(m_Manager->GetCommonClasses());
    EXPECT_EQ(nullptr, NativeInputSystemProxy::Get().klass);
    EXPECT_FALSE(mayRun);
    CommonScriptingClasses::Init(m_Manager->GetCommonClasses());
    EXPECT_TRUE(mayRun);
    // Refreshing again with the class loaded must leave the word as it is.
    InputSystem::RefreshUpdateMayRun();
    EXPECT_TRUE(mayRun);
}

// Swaps the invoker under several wrappers and compares what reaches it with what was passed. Each
// swap lives in its own block, so one case does not affect the next.
TEST_F(ModuleScriptingClassesTest, InvokeWrappersPassEveryArgumentKindAndReadBackBooleans)
{
    // The object is shared by the whole process, so values from an earlier run of this test have
    // to go first.
    s_Seen = Seen();
    LogCapture log;
    {
        // A boolean by reference comes back from its argument slot. The class's initialiser calls
        // the input module's binding.
        Register_LudexEngineInternal_Input_NativeInputSystem_set_hasDeviceDiscoveredCallback();
        using Scripting::LudexEngineInternal::Input::NativeInputSystemProxy;
        InvokerSwap swap(GetInputScriptingClasses().nativeInputSystem_ShouldRunUpdate, &FlipByRefFlag);
        // Starts as true and is passed twice: the first call must bring back false, and the second
        // must send that false in and bring back true. A wrapper that ignored either direction
        // would fail one of the checks.
        bool run = true;
        NativeInputSystemProxy::ShouldRunUpdate(2, run);
        EXPECT_FALSE(run);
        NativeInputSystemProxy::ShouldRunUpdate(4, run);
        EXPECT_TRUE(run);
        EXPECT_EQ((std::vector<int64_t>{2, 4}), s_Seen.ints);
    }
    {
        // Enum, two 64-bit integers and a boolean.
        InvokerSwap swap(GetLudexAnalyticsScriptingClasses().analyticsSessionInfo_CallSessionStateChanged,
            &SessionChanged);
        s_Seen.ints.clear();
        // 1 << 40 does not fit in 32 bits and -5 tests the sign, so truncation or a lost sign
        // extension changes the recorded list.
        Scripting::LudexEngine::Analytics::AnalyticsSessionInfoProxy::CallSessionStateChanged(1, int64_t(1) << 40, -5,
            true);
        EXPECT_EQ((std::vector<int64_t>{1, int64_t(1) << 40, -5}), s_Seen.ints);
        EXPECT_TRUE(s_Seen.flag);
    }
    {
        // Floats among ints and objects.
        InvokerSwap swap(GetIMGUIScriptingClasses().gUI_CallWindowDelegate, &WindowDrawn);
        s_Seen.ints.clear();
        // Any managed object would do as the style, since the invoker records only its address.
        ScriptingObjectPtr style = ScriptingApi::NewObject(TestClass("Calculator"));
        Scripting::LudexEngine::GUIProxy::CallWindowDelegate(nullptr, 17, 3, nullptr, 0, 320.5f, 240.25f, style);
        EXPECT_EQ((std::vector<int64_t>{17}), s_Seen.ints);
        EXPECT_EQ((std::vector<float>{320.5f, 240.25f}), s_Seen.floats);
        ASSERT_EQ(1u, s_Seen.addresses.size());
        EXPECT_EQ(static_cast<void*>(style), s_Seen.addresses[0]);
    }
    {
        // An instance wrapper calls its target; a structure goes by its address.
        const XRScriptingClasses& xr = GetXRScriptingClasses();
        InvokerSwap swap(xr.xRGestureSubsystem_InvokeHoldChanged, &GestureHeld);
        // Created from the class held in the record, so the instance matches the type that
        // declares the wrapped method.
        ScriptingObjectPtr subsystem = ScriptingApi::NewObject(xr.xRGestureSubsystem);
        struct
        {
            int32_t state;
        } gesture = {1};
        s_Seen.addresses.clear();
        EXPECT_EQ(nullptr,
            Scripting::LudexEngine::Experimental::XR::XRGestureSubsystemProxy::InvokeHoldChanged(subsystem, &gesture));
        EXPECT_EQ(static_cast<void*>(subsystem), s_Seen.self);
        ASSERT_EQ(1u, s_Seen.addresses.size());
        // The recorded address must be that of the local variable, which shows that the wrapper
        // passes the structure on without copying it.
        EXPECT_EQ(static_cast<void*>(&gesture), s_Seen.addresses[0]);
    }
    // One capture covers all the blocks above, so neither building the four records nor calling
    // their wrappers may log anything.
    EXPECT_EQ(0u, log.Count());

    // An integer result is unboxed; an exception yields 0, logged unless the caller takes it.
    using Scripting::LudexEngine::GUITargetAttributeProxy;
    ScriptingMethodPtr target = GetIMGUIScriptingClasses().gUITargetAttribute_GetGUITargetAttrValue;
    {
        // The block restores the original invoker before the same method is swapped again below.
        InvokerSwap swap(target, &TargetsTwoDisplays);
        EXPECT_EQ(3, GUITargetAttributeProxy::GetGUITargetAttrValue(nullptr, core::string("OnGUI")));
    }
    InvokerSwap swap(target, &Raises);
    ScriptingExceptionPtr exception = nullptr;
    // With an exception pointer the caller takes over the error: the result is 0, the exception is
    // handed back and the log stays empty.
    EXPECT_EQ(0, GUITargetAttributeProxy::GetGUITargetAttrValue(nullptr, core::string("OnGUI"), &exception));
    EXPECT_EQ("module side failed", MessageOf(exception));
    EXPECT_EQ(0u, log.Count());
    // The same call without the pointer still returns 0, but now the wrapper has to log the
    // exception.
    EXPECT_EQ(0, GUITargetAttributeProxy::GetGUITargetAttrValue(nullptr, core::string("OnGUI")));
    ASSERT_EQ(1u, log.Count());
    EXPECT_NE(std::string::npos, log.Entries()[0].message.find("module side failed"));
}
