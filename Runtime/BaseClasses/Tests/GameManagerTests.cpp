/*
 * Checks how global managers enter and leave the numbered slots of the manager context, and how
 * the two loading stages fill those slots. LoadFromTable takes the place of the data file: it
 * serves objects from g_FileObjects and notes the requested IDs in g_Requested, so tests can check
 * which slots were asked for and in what order. Slot i is requested as file ID i + 1. The context
 * is shared by the process, so the fixture saves it before a test and puts it back afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Input/TimeManager.h"

namespace GameManagerTests
{
    // This class and TestSecondManager are siblings, so neither passes a type check for the other,
    // while both pass as a GlobalGameManager.
    class TestFirstManager : public GlobalGameManager
    {
        LUDEX_DECLARE_OBJECT(TestFirstManager, GlobalGameManager)
    public:
        TestFirstManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
    };
    class TestSecondManager : public GlobalGameManager
    {
        LUDEX_DECLARE_OBJECT(TestSecondManager, GlobalGameManager)
    public:
        TestSecondManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
    };
    LUDEX_IMPLEMENT_CLASS(TestFirstManager, GlobalGameManager, 930401, "")
    LUDEX_IMPLEMENT_CLASS(TestSecondManager, GlobalGameManager, 930402, "")

    std::vector<Object*> g_FileObjects;  // local file ID i + 1 -> object
    std::vector<int64_t> g_Requested;

    // File IDs start at 1. With two objects in the table, IDs 1 and 2 give entries 0 and 1, while
    // 0 and 3 give null, as for an object that isn't in the file.
    Object* LoadFromTable(const char* path, int64_t fileID)
    {
        EXPECT_EQ(std::string("globalgamemanagers"), path);
        g_Requested.push_back(fileID);
        return fileID >= 1 && size_t(fileID) <= g_FileObjects.size() ? g_FileObjects[size_t(fileID - 1)] : nullptr;
    }

    template<class T>
    T* NewManager()
    {
        return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    }

    class GameManagerTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            // The context table holds class descriptors, so the object model has to be running
            // before the table is filled.
            ObjectModelTests::EnsureObjectModelStarted();
            InitializeManagerContext();
        }
        void SetUp() override
        {
            // This copies the whole record, slots and expected classes alike, so tests are free to
            // overwrite both.
            m_Saved = GetManagerContextRecord();
            g_FileObjects.clear();
            g_Requested.clear();
        }
        void TearDown() override
        {
            SetGlobalManagerObjectLoader(nullptr);
            // The saved record goes back before the objects are destroyed, so the context no
            // longer points at the test's managers while they go.
            GetManagerContextRecord() = m_Saved;
            for (Object* o : g_FileObjects)
                if (o)
                    Object::DestroyObject(o);
        }
        ManagerContext m_Saved;
    };
}

using namespace GameManagerTests;

TEST_F(GameManagerTest, DestroyedManagerLeavesEverySlotItHeld)
{
    EXPECT_EQ(TypeOf<TimeManager>(), GetManagerContextRecord().managerTypes[kTimeManager]);
    EXPECT_EQ(nullptr, GetManagerContextRecord().managerTypes[kVFXManager]);  // not compiled in

    TimeManager* time = NewManager<TimeManager>();
    EXPECT_STREQ("TimeManager", time->GetName());
    SetManagerInContext(kTimeManager, time);
    // The same manager is put in a second, unrelated slot, so its destruction has to clear each
    // slot that holds it and not just the one for its class.
    SetManagerInContext(kNavMeshSettings, time);
    EXPECT_EQ(time, ManagerContext::GetManager(kTimeManager));
    EXPECT_TRUE(HasManagerInContext(kTimeManager));
    Object::DestroyObject(time);
    EXPECT_EQ(nullptr, GetManagerFromContext(kTimeManager));
    EXPECT_EQ(nullptr, GetManagerContext()[kNavMeshSettings]);
    EXPECT_FALSE(HasManagerInContext(kTimeManager));
    // An index just outside either end of the table gives null instead of reading past it.
    EXPECT_EQ(nullptr, GetManagerFromContext(-1));
    EXPECT_EQ(nullptr, GetManagerFromContext(kManagerCount));

    // The second argument selects whether case is ignored: the lower-case name finds TimeManager
    // with 1 and nothing with 0.
    EXPECT_EQ(TypeOf<TimeManager>(), FindManagerTypeByName("timemanager", 1));
    EXPECT_EQ(nullptr, FindManagerTypeByName("timemanager", 0));
    EXPECT_TRUE(IsWorldPlaying());
}

TEST_F(GameManagerTest, FirstStageNamesTheSlotOfAMissingOrMistypedManager)
{
    const char* const kTail =
        ".\r\nMost likely data file is corrupted, or built with mismatching\r\neditor and platform support versions.";
    ManagerContext& context = GetManagerContextRecord();
    // With no expected classes set, the name in the error can't come from a class.
    for (int i = 0; i < kManagerCount; ++i)
        context.managerTypes[i] = nullptr;

    // Nothing loads: the first slot fails, named from the context table.
    SetGlobalManagerObjectLoader(&LoadFromTable);
    EXPECT_EQ(std::string("Failed to load PlayerSettings (internal index #0)") + kTail,
        std::string(LoadGlobalManagersWithoutGraphics("globalgamemanagers").c_str()));

    // Slot 1 holds an object of the wrong class.
    context.managerTypes[kPlayerSettings] = TypeOf<TestFirstManager>();
    // Slot 0 gets the class it expects and passes. Slot 1 expects TestSecondManager but gets a
    // TestFirstManager, and the message names the expected class.
    context.managerTypes[kInputManager] = TypeOf<TestSecondManager>();
    g_FileObjects = {NewManager<TestFirstManager>(), NewManager<TestFirstManager>()};
    g_Requested.clear();
    EXPECT_EQ(std::string("Failed to load TestSecondManager (internal index #1)") + kTail,
        std::string(LoadGlobalManagersWithoutGraphics("globalgamemanagers").c_str()));
    // The stage stops at the first failure, so nothing after ID 2 is requested.
    EXPECT_EQ((std::vector<int64_t>{1, 2}), g_Requested);

    // Every first-stage slot right: empty text, and the slots are filled in the stage's order.
    const int kStage[] = {kPlayerSettings, kInputManager, kBuildSettings, kGraphicsSettings, kQualitySettings,
        kRuntimeInitializeOnLoadManager};
    // These two are destroyed by hand because the table is about to be overwritten, and TearDown
    // destroys just what the table holds at the end.
    Object::DestroyObject(g_FileObjects[0]);
    Object::DestroyObject(g_FileObjects[1]);
    g_FileObjects.assign(size_t(kRuntimeInitializeOnLoadManager) + 1, nullptr);
    for (int index : kStage)
    {
        // Expecting the base class lets a TestSecondManager stand in for any of these managers.
        context.managerTypes[index] = TypeOf<GlobalGameManager>();
        g_FileObjects[size_t(index)] = NewManager<TestSecondManager>();
    }
    g_Requested.clear();
    EXPECT_EQ(std::string(), std::string(LoadGlobalManagersWithoutGraphics("globalgamemanagers").c_str()));
    // Subtracting 1 gives slots 0, 1, 10, 6, 11 and 16, so the stage follows its own order: build
    // settings (10) come before graphics settings (6).
    EXPECT_EQ((std::vector<int64_t>{1, 2, 11, 7, 12, 17}), g_Requested);
    for (int index : kStage)
        EXPECT_EQ(g_FileObjects[size_t(index)], GetManagerFromContext(index));
}

namespace GameManagerTests
{
    std::vector<std::string> g_AssetsPaths;
    // Notes the path it was given and returns empty text, which is also how the loading stages
    // report that nothing failed.
    core::string AssetsLoaded(const char* assetsPath)
    {
        g_AssetsPaths.push_back(assetsPath);
        return core::string();
    }
}

TEST_F(GameManagerTest, SecondStageLoadsTheMaskedSlotsOfCompiledClassesThenTheAssets)
{
    ManagerContext& context = GetManagerContextRecord();
    for (int i = 0; i < kManagerCount; ++i)
        context.managerTypes[i] = nullptr;
    context.managerTypes[kTagManager] = TypeOf<GlobalGameManager>();
    context.managerTypes[kTimeManager] = TypeOf<GlobalGameManager>();
    // The audio slot has an expected class but no object in the table, which makes it the missing
    // manager of this test.
    context.managerTypes[kAudioManager] = TypeOf<GlobalGameManager>();
    context.managerTypes[kRenderSettings] = TypeOf<GlobalGameManager>();  // a scene slot: never from this file
    g_FileObjects.assign(size_t(kRenderSettings) + 1, nullptr);
    g_FileObjects[kTagManager] = NewManager<TestFirstManager>();
    g_FileObjects[kTimeManager] = NewManager<TestSecondManager>();
    g_FileObjects[kRenderSettings] = NewManager<TestSecondManager>();
    SetGlobalManagerObjectLoader(&LoadFromTable);

    // Without an assets loader the preload data cannot be there.
    SetGlobalManagerAssetsLoader(nullptr);
    // Bit n of the mask selects slot n. The time manager is left out on purpose, although its
    // object is in the table.
    const int32_t mask = (1 << kTagManager) | (1 << kAudioManager) | (1 << kRenderSettings);
    EXPECT_EQ(std::string("PreloadData is missing. It should always be there."),
        std::string(LoadGlobalManagersWithGraphics("globalgamemanagers", "globalgamemanagers.assets", mask).c_str()));
    // The managers are loaded before the absent assets loader is reported, so the call fails but
    // the tag slot is filled all the same.
    EXPECT_EQ((std::vector<int64_t>{kTagManager + 1, kAudioManager + 1}), g_Requested);
    EXPECT_EQ(g_FileObjects[kTagManager], GetManagerFromContext(kTagManager));
    EXPECT_EQ(nullptr, GetManagerFromContext(kAudioManager)) << "a missing manager stays empty, without a message";
    EXPECT_EQ(nullptr, GetManagerFromContext(kTimeManager)) << "not in the mask";

    g_Requested.clear();
    g_AssetsPaths.clear();
    SetGlobalManagerAssetsLoader(&AssetsLoaded);
    EXPECT_EQ(std::string(),
        std::string(LoadGlobalManagersWithGraphics("globalgamemanagers", "globalgamemanagers.assets", -1).c_str()));
    // A mask of -1 has every bit set, so the time manager is now loaded too. The tag manager is
    // requested again although its slot is already filled.
    EXPECT_EQ((std::vector<int64_t>{kTagManager + 1, kAudioManager + 1, kTimeManager + 1}), g_Requested);
    EXPECT_EQ(std::vector<std::string>{"globalgamemanagers.assets"}, g_AssetsPaths);
    EXPECT_EQ(g_FileObjects[kTimeManager], GetManagerFromContext(kTimeManager));

    // A slot whose object is of another class stays empty: its accessor would cast it unchecked.
    context.managerTypes[kTagManager] = TypeOf<TestSecondManager>();
    EXPECT_EQ(std::string(),
        std::string(LoadGlobalManagersWithGraphics("globalgamemanagers", "globalgamemanagers.assets", -1).c_str()));
    // The slot held the object from the load before, so null shows that a mismatch empties it.
    // Unlike in the first stage, the mismatch is not reported as an error.
    EXPECT_EQ(nullptr, GetManagerFromContext(kTagManager));
    EXPECT_EQ(g_FileObjects[kTimeManager], GetManagerFromContext(kTimeManager));
    // TearDown resets the object loader but not this one.
    SetGlobalManagerAssetsLoader(nullptr);
}
