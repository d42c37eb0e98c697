// The player's data folder written at test time and loaded the way the player starts: the data
// archive mounted ahead of loose files, the build settings from the global managers, an empty
// active scene, then the first scene and further scenes through the scene manager and the loading
// thread. Frame budgets are checked on the loading clock the test drives, never on wall time.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/Application/ApplicationPlatform.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Player/PlayerLoadFirstScene.h"
#include "Runtime/PreloadManager/LoadSceneOperation.h"
#include "Runtime/PreloadManager/PreloadData.h"
#include "Runtime/PreloadManager/Tests/PreloadTestSupport.h"
#include "Runtime/PreloadManager/UnloadUnusedAssets.h"
#include "Runtime/Resources/Tests/BuiltinResourcesTestSupport.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"
#include "Testing/PlayerDataFixture.h"

namespace PlayerStartTests
{
    // A sprite whose wake costs the loading clock s_CostMs.
    class CostlySprite : public Sprite
    {
        LUDEX_DECLARE_OBJECT(CostlySprite, Sprite)
    public:
        CostlySprite(MemLabelId label, ObjectCreationMode mode) : Sprite(label, mode) {}
        void AwakeFromLoad(int32_t mode) override
        {
            // The base class wakes first, then the cost is added to the test clock. No real time
            // passes, so the number of sprites that fit into a frame does not depend on the
            // machine.
            Super::AwakeFromLoad(mode);
            ++s_Awakes;
            TestPreloadClock::AdvanceMs(s_CostMs);
        }
        // Shared by all sprites of this class and reset in SetUp. With the cost at 0 a wake does
        // not move the clock, until a test sets another value.
        static inline int s_Awakes = 0;
        static inline uint64_t s_CostMs = 0;
    };
    LUDEX_IMPLEMENT_CLASS(CostlySprite, Sprite, 914002, "")
}

using namespace PlayerStartTests;

namespace
{
    std::vector<SceneLoadTimings> g_Timings;
    std::vector<std::string> g_TimingNames;
    // Fills both lists together, so the same index in each belongs to the same load. The name is
    // copied into a string of its own.
    void OnTimings(const SceneLoadTimings& timings, const char* name)
    {
        g_Timings.push_back(timings);
        g_TimingNames.push_back(name);
    }

    // Gives each test its own persistent manager, manager context and preload manager in place of
    // the process-wide ones. A test calls StartPlayer first, then LoadBuildSettings if it loads
    // scenes by name, index or as the first scene. TearDown undoes this in an order that matters:
    // loading stops first, then scenes and objects go, and the saved globals return last.
    class PlayerStartTest : public ReadManagerTest
    {
    protected:
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            ReadManagerTest::SetUp();
            // Only remembered, not destroyed. The slot is emptied so that StartPlayer can set up a
            // manager that reads the test's data folder.
            m_Previous = GetPersistentManagerPtr();
            SetPersistentManager(nullptr);
            // Copied before the context is initialised again, since TearDown writes this copy
            // back.
            m_SavedContext = GetManagerContextRecord();
            InitializeManagerContext();
            DestroyPreloadManager();
            TestPreloadClock::Install();
            g_Timings.clear();
            g_TimingNames.clear();
            GlobalCallbacks::Get().sceneLoadTimings.Register(&OnTimings);
            CostlySprite::s_Awakes = 0;
            CostlySprite::s_CostMs = 0;
        }
        void TearDown() override
        {
            // The log points into this fixture and the observed operation may be freed below, so
            // both are cleared before anything else is taken down.
            PreloadNode::s_Log = nullptr;
            PreloadNode::s_ObservedOperation.store(nullptr);
            // Goes before the scenes, the objects and the persistent manager, which a load still
            // in the queue would refer to.
            DestroyPreloadManager();
            GetAsyncUploadManager().SetPendingUploadFunction(nullptr, nullptr);
            GetAsyncUploadManager().SetTicketCompleteFunction(nullptr, nullptr);
            // Gives back the references that Request collected. They were kept until now so that a
            // test can ask an operation for its state after it is done.
            for (AsyncOperation* operation : m_Operations)
                operation->Release();
            m_Operations.clear();
            GlobalCallbacks::Get().sceneLoadTimings.Unregister(&OnTimings);
            SetUnloadUnusedAssetsFunction(nullptr);
            TestPreloadClock::Uninstall();
            RuntimeSceneManager& scenes = GetRuntimeSceneManager();
            // Asks for the first root anew in each round, because destroying a root takes it out
            // of the scene and would upset a walk over the list.
            while (Transform* root = scenes.GetDontDestroyOnLoadScene().GetFirstRoot())
                DestroyObjectHighLevel(root->GetGameObjectPtr());
            scenes.AbortLoadingScenes();
            scenes.UnloadAllForReplace();
            // IDs are gathered for all the types before anything is destroyed. An object that
            // already went with its parent is then looked up as null, where a stored pointer would
            // dangle.
            std::vector<int32_t> ids;
            for (const ClassDescriptor* type : {TypeOf<GameObject>(), TypeOf<Sprite>(), TypeOf<PreloadData>(),
                     TypeOf<GameManager>(), TypeOf<PreloadNode>()})
            {
                dynamic_array<Object*> objects(kMemTempAlloc);
                Object::FindObjectsOfType(type, objects);
                for (Object* o : objects)
                    ids.push_back(o->GetInstanceID());
            }
            // A game object takes its children along, so each is looked up again first.
            for (int32_t id : ids)
                DestroyObjectHighLevel(InMemory(id));
            // Put back after the test's own managers were destroyed above, so the context does not
            // keep pointers to them.
            GetManagerContextRecord() = m_SavedContext;
            m_SpotCookie.reset();
            // Has to run while the test's manager is still the current one, as the next line makes
            // the saved one current again.
            CleanupPersistentManager();
            SetPersistentManager(m_Previous);
            ReadManagerTest::TearDown();
        }

        // Writes the data and starts the way the player does: the data folder is the current
        // directory and the data archive, when there is one, is mounted ahead of loose files.
        void StartPlayer(PlayerDataPacking packing,
            const PlayerDataFixture::Extras& extras = PlayerDataFixture::Extras())
        {
            ASSERT_TRUE(m_CreatedFileSystem) << "the player data must be mounted into a fresh file system";
            ASSERT_TRUE(PlayerDataFixture::Write(m_Folder.Path(), packing, extras));
            const core::string folder(m_Folder.Path().c_str());
            LogCapture log;
            // Mounting reports true when there is an archive and false for loose files, so the
            // expected value follows from the packing. The persistent manager is set up after
            // this, when the data can already be found.
            EXPECT_EQ(packing != PlayerDataPacking::kLooseFiles,
                GetVirtualFileSystem()->InstallPlayerData(folder, folder + "/" + PlayerDataFixture::kArchiveName));
            InitPersistentManager();
            // The scenes' render settings look for the built-in spot cookie, as in a player.
            m_SpotCookie = std::make_unique<ScopedBuiltinSpotCookie>();
        }

        // The build settings from the global managers, as the engine start makes them current.
        void LoadBuildSettings()
        {
            // A manager's local ID in this file is its context index plus one, so index 0 would be
            // local ID 1.
            Object* build = Find(
                GetPersistentManager().InstanceIDFromPathAndLocalID("globalgamemanagers", kBuildSettings + 1));
            ASSERT_NE(nullptr, build);
            SetManagerInContext(kBuildSettings, build);
        }

        static RuntimeSceneManager& Scenes() { return GetRuntimeSceneManager(); }
        // Going through a PPtr may load the object from its file. Use InMemory to check whether
        // something is loaded, since a lookup here could itself bring it in.
        static Object* Find(int32_t id) { return PPtr<Object>::FromInstanceID(id); }
        // Without loading anything.
        static Object* InMemory(int32_t id)
        {
            // There may be no map at all, which counts as not loaded.
            InstanceIDToObjectMap* map = Object::GetInstanceIDToObjectMap();
            if (!map)
                return nullptr;
            auto it = map->find(id);
            return it != map->end() ? it->second : nullptr;
        }
        // Null gives "<null>", so a missing object shows up as a readable mismatch instead of a
        // crash.
        static std::string NameOf(Object* object) { return object ? object->GetName() : "<null>"; }
        // Keeps the order in which the scene lists its roots, and the tests compare that order
        // too.
        static std::vector<std::string> RootNames(const LudexScene* scene)
        {
            dynamic_array<Transform*> roots(kMemTempAlloc);
            scene->GetRoots(roots);
            std::vector<std::string> names;
            for (Transform* root : roots)
                names.push_back(NameOf(root->GetGameObjectPtr()));
            return names;
        }
        // Looks at roots only, not at children, and returns the first match or null.
        static GameObject* Root(const LudexScene* scene, const char* name)
        {
            dynamic_array<Transform*> roots(kMemTempAlloc);
            scene->GetRoots(roots);
            for (Transform* root : roots)
                if (NameOf(root->GetGameObjectPtr()) == name)
                    return root->GetGameObjectPtr();
            return nullptr;
        }
        // The cast is unchecked, so pass only operations that went through the preload queue, as
        // those from Request do.
        static PreloadManagerOperation* AsPreload(AsyncOperation* operation)
        {
            return static_cast<PreloadManagerOperation*>(operation);
        }
        // Waits, without running frames, until the loading thread (started by the first scene's
        // load) has performed the operation.
        static bool WaitUntilPerformed(AsyncOperation* operation)
        {
            // Gives up after 10000 polls and returns false, so a stuck loading thread fails the
            // test instead of hanging it. No update runs here, which means that nothing is
            // integrated while waiting.
            for (int i = 0; i < 10000 && AsPreload(operation)->GetState() == PreloadManagerOperation::kQueued; ++i)
                Thread::Sleep(0.001);
            return AsPreload(operation)->GetState() != PreloadManagerOperation::kQueued;
        }

        // Requests a scene load by name or index; the fixture releases the operation at the end.
        AsyncOperation* Request(const char* name, int32_t buildIndex, int32_t loadSceneMode,
            bool mustCompleteNextFrame = false)
        {
            LoadSceneParameters parameters;
            parameters.loadSceneMode = loadSceneMode;
            AsyncOperation* operation = Scenes().LoadSceneAsyncNameIndex(name, buildIndex, parameters,
                mustCompleteNextFrame);
            // A refused load gives null and is not kept, so TearDown can release each entry
            // without a check.
            if (operation)
                m_Operations.push_back(operation);
            return operation;
        }

        PersistentManager* m_Previous = nullptr;
        // Held by pointer so that TearDown can drop it at a chosen point, before the persistent
        // manager is cleaned up.
        std::unique_ptr<ScopedBuiltinSpotCookie> m_SpotCookie;
        ManagerContext m_SavedContext;
        // PreloadNode::s_Log points here in tests that record events. TearDown has to clear that
        // pointer before the fixture goes.
        EventLog m_Events;
        // Each entry owns one reference to its operation.
        std::vector<AsyncOperation*> m_Operations;
    };

    // Adds nothing to the fixture. The separate suite name lets a test filter select the tests
    // that go through the loading thread.
    class PlayerStartConcurrent : public PlayerStartTest
    {
    };

    struct PackingCase
    {
        PlayerDataPacking packing;
        const char* name;
    };
    const PackingCase kPackings[] = {
        {PlayerDataPacking::kLooseFiles, "loose"},
        {PlayerDataPacking::kArchiveStored, "stored"},
        {PlayerDataPacking::kArchiveLZ4, "LZ4"},
        {PlayerDataPacking::kArchiveLZMA, "LZMA"},
    };
}

TEST_F(PlayerStartTest, FixtureScenesLoadWithHierarchiesAndSharedAssetsInEveryPacking)
{
    for (const PackingCase& c : kPackings)
    {
        SCOPED_TRACE(c.name);
        // StartPlayer needs a fresh file system for each packing, so the fixture is rebuilt inside
        // the loop. The calls stay paired: the framework's SetUp is matched by the first TearDown
        // here, and the last SetUp by the framework's TearDown.
        TearDown();
        SetUp();
        StartPlayer(c.packing);
        LogCapture log;
        PersistentManager& pm = GetPersistentManager();
        // ids[i] receives the instance ID for locals[i]. Garage is ids[0] from local ID 10, the
        // ramp's prop is ids[9] from 42 and Skid is ids[10] from 50.
        const int64_t locals[] = {10, 11, 12, 20, 21, 30, 31, 40, 41, 42, 50};
        int32_t ids[11] = {};
        EXPECT_FALSE(pm.LoadFileThreaded("level0", locals, ids, 11, 1, nullptr, 0));
        // Hands over what the threaded read produced, so it has to come before the lookups below.
        pm.IntegrateAllThreadedObjects(0);

        GameObject* garage = dynamic_ludex_cast<GameObject>(Find(ids[0]));
        ASSERT_NE(nullptr, garage);
        EXPECT_EQ("Garage", NameOf(garage));
        Transform* top = garage->QueryTransform();
        ASSERT_NE(nullptr, top);
        EXPECT_EQ(nullptr, top->GetParent());
        ASSERT_EQ(1, top->GetChildrenCount());
        Transform& door = top->GetChild(0);
        EXPECT_EQ("Door", NameOf(door.GetGameObjectPtr()));
        ASSERT_EQ(1, door.GetChildrenCount());
        EXPECT_EQ("Handle", NameOf(door.GetChild(0).GetGameObjectPtr()));

        // References into the shared-assets file load their targets on demand.
        FixtureProp* prop = garage->QueryComponent<FixtureProp>();
        ASSERT_NE(nullptr, prop);
        EXPECT_EQ(1, prop->m_Value);
        Object* crate = prop->m_Asset;
        EXPECT_EQ("Crate", NameOf(crate));
        EXPECT_NE(nullptr, dynamic_ludex_cast<Sprite>(crate));
        // The reference in the scene and a lookup by path and local ID have to give the same
        // object, not a second copy.
        EXPECT_EQ(crate, Find(pm.InstanceIDFromPathAndLocalID("sharedassets0.assets", 2)));
        FixtureProp* rampProp = dynamic_ludex_cast<FixtureProp>(Find(ids[9]));
        ASSERT_NE(nullptr, rampProp);
        EXPECT_EQ("Wheel", NameOf(rampProp->m_Asset));
        EXPECT_EQ("Skid", NameOf(Find(ids[10])));
        PreloadData* preload = dynamic_ludex_cast<PreloadData>(
            Find(pm.InstanceIDFromPathAndLocalID("sharedassets0.assets", 1)));
        ASSERT_NE(nullptr, preload);
        dynamic_array<int32_t> preloaded(kMemTempAlloc);
        preload->GetAssetInstanceIDs(preloaded);
        ASSERT_EQ(2u, preloaded.size());
        // The order of the list counts: the crate is first and the wheel second.
        EXPECT_EQ(crate, Find(preloaded[0]));
        EXPECT_EQ("Wheel", NameOf(Find(preloaded[1])));
        // The streamed message is evaluated only when the check fails. Then there is at least one
        // message, so index 0 exists.
        EXPECT_EQ(0u, log.Count()) << log.Messages()[0];
    }
}

TEST_F(PlayerStartConcurrent, FirstSceneSynchronouslyThenAnAdditiveSceneInTimeSlices)
{
    // Six costly sprites among the shared assets of level1, and three objects of level1 that
    // record the progress while they are read.
    std::vector<Object*> extras;
    StartPlayer(PlayerDataPacking::kArchiveLZ4, [&](ObjectFileSetWriter& writer) {
        for (int i = 0; i < 6; ++i)
        {
            extras.push_back(ObjectModelTests::NewTestObject<CostlySprite>());
            // Local IDs 1000 to 1005, so the order of the IDs matches the order of creation. The
            // objects stay alive until StartPlayer has written the files.
            writer.Place(*extras.back(), "sharedassets1.assets", 1000 + i);
        }
        for (int i = 0; i < 3; ++i)
        {
            PreloadNode* node = ObjectModelTests::NewTestObject<PreloadNode>();
            node->m_Value = i;
            extras.push_back(node);
            writer.Place(*node, "level1", 1000 + i);
        }
    });
    // The originals are destroyed once written, so the sprites and nodes seen later come from the
    // files.
    for (Object* o : extras)
        Object::DestroyObject(o);
    LoadBuildSettings();
    PersistentManager& pm = GetPersistentManager();

    LogCapture log;
    LudexScene* first = PlayerLoadFirstScene(true);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(LudexScene::kLoaded, first->GetLoadingState());
    EXPECT_EQ(first, Scenes().GetActiveScene());
    EXPECT_EQ(1, Scenes().GetLoadedSceneCount());  // the empty start scene was replaced
    EXPECT_STREQ("Garage", first->GetName());
    EXPECT_EQ(0, first->GetBuildIndex());
    EXPECT_EQ((std::vector<std::string>{"Garage", "Ramp"}), RootNames(first));
    GameObject* garage = Root(first, "Garage");
    ASSERT_NE(nullptr, garage);
    ASSERT_EQ(1, garage->QueryTransform()->GetChildrenCount());
    Transform& door = garage->QueryTransform()->GetChild(0);
    ASSERT_EQ(1, door.GetChildrenCount());
    EXPECT_EQ("Handle", NameOf(door.GetChild(0).GetGameObjectPtr()));
    EXPECT_TRUE(garage->IsActive());
    // The preload list and the shared assets were read with the scene.
    EXPECT_NE(nullptr, InMemory(pm.InstanceIDFromPathAndLocalID("sharedassets0.assets", 1)));
    Object* crate = InMemory(pm.InstanceIDFromPathAndLocalID("sharedassets0.assets", 2));
    ASSERT_NE(nullptr, crate);
    EXPECT_EQ(crate, static_cast<Object*>(garage->QueryComponent<FixtureProp>()->m_Asset));
    // The sprite outside the hierarchy belongs to the scene; its managers are the current ones.
    std::vector<std::string> owned;
    // Looked up without loading. An owned object that had not been read with the scene would
    // appear as "<null>".
    for (int32_t id : first->GetOwnedObjects())
        owned.push_back(NameOf(InMemory(id)));
    EXPECT_EQ((std::vector<std::string>{"Skid"}), owned);
    Object* renderSettings = first->GetLevelManager(1);
    // Index 1 holds the scene's render settings.
    ASSERT_NE(nullptr, dynamic_ludex_cast<RenderSettings>(renderSettings));
    EXPECT_EQ(renderSettings, GetManagerFromContext(kRenderSettings));
    EXPECT_NE(std::string::npos, log.ConsoleText().find("UnloadTime: "));
    EXPECT_EQ(0u, log.CountOfType(LogType_Error)) << log.Messages()[0];
    ASSERT_EQ(1u, g_Timings.size());
    EXPECT_EQ(0, g_Timings[0].buildIndex);
    EXPECT_EQ("Garage", g_TimingNames[0]);

    // An additive load: read progress climbs towards 0.9, holds at 0.9 while the main thread wakes
    // the shared sprites a few per frame (10 ms per frame at the default loading priority, 4 ms
    // per sprite), and reaches 1.0 one update after the time-sliced work is done.
    PreloadNode::s_Log = &m_Events;
    // Set after the first scene, so the cost applies to the additive load alone.
    CostlySprite::s_CostMs = 4;
    AsyncOperation* additive = nullptr;
    {
        // The loading thread runs already; held, it waits before taking the operation.
        Mutex::AutoLock pause(GetPreloadManager().GetPauseMutex());
        additive = Request("Bonus", -1, kSceneLoadAdditive);
        ASSERT_NE(nullptr, additive);
        // Has to be set before the thread reads the nodes, as they record the progress of this
        // operation. The lock gives the time for that, and also makes the progress of 0.0 below
        // certain.
        PreloadNode::s_ObservedOperation.store(additive);
        EXPECT_EQ(0.0f, additive->GetProgress());
    }
    // No update has run since the request, so the sprites are read but not yet awake and the frame
    // counts below start from the beginning.
    ASSERT_TRUE(WaitUntilPerformed(additive));
    PreloadNode::s_ObservedOperation.store(nullptr);
    const std::vector<std::string> readProgress = m_Events.With("read-progress:");
    ASSERT_EQ(3u, readProgress.size());
    float previous = 0.0f;
    for (const std::string& p : readProgress)
    {
        // With returns the text after the prefix, here just the number. Each of the three values
        // has to be larger than the one before and none may pass 0.9.
        const float value = std::stof(p);
        EXPECT_GT(value, previous);
        EXPECT_LE(value, 0.9f);
        previous = value;
    }

    std::vector<int> wakesPerFrame;
    // The limit of 100 frames ends the loop if the load never finishes, and the comparison below
    // then fails.
    while (!additive->IsDone() && wakesPerFrame.size() < 100)
    {
        EXPECT_FLOAT_EQ(0.9f, additive->GetProgress());
        const int before = CostlySprite::s_Awakes;
        GetPreloadManager().UpdatePreloading();
        // The difference is the number of sprites woken by this one update. After two sprites 8 ms
        // of the 10 ms budget are used, so a third still starts and brings the frame to 12 ms. Six
        // sprites therefore take two frames of three.
        wakesPerFrame.push_back(CostlySprite::s_Awakes - before);
    }
    // Three sprites per frame; the third frame drains the IDs handed over twice (read, then in wake
    // order) and finds the time-sliced work done; the fourth integrates the scene.
    EXPECT_EQ((std::vector<int>{3, 3, 0, 0}), wakesPerFrame);
    EXPECT_EQ(1.0f, additive->GetProgress());
    ASSERT_EQ(2u, g_Timings.size());
    EXPECT_EQ(1, g_Timings[1].buildIndex);
    EXPECT_EQ("Bonus", g_TimingNames[1]);
    // Six sprites at 4 ms each make 24 ms. The comparison can be exact because the test clock
    // moves only when it is advanced, and the equal total shows that no other step of the load
    // moved it.
    EXPECT_EQ(24.0, g_Timings[1].timeSlicedMs);
    EXPECT_EQ(24.0, g_Timings[1].totalMs);

    ASSERT_EQ(2, Scenes().GetLoadedSceneCount());
    LudexScene* bonus = Scenes().GetLoadedScenes()[1];
    EXPECT_EQ(LudexScene::kLoaded, bonus->GetLoadingState());
    EXPECT_EQ((std::vector<std::string>{"Bonus"}), RootNames(bonus));
    // An additive load leaves the active scene as it was.
    EXPECT_EQ(first, Scenes().GetActiveScene());
    EXPECT_EQ((std::vector<std::string>{"Garage", "Ramp"}), RootNames(first));
    // The nodes wake in the order of their local IDs, which is also the order of their values.
    EXPECT_EQ((std::vector<std::string>{"0", "1", "2"}), m_Events.With("awake:"));
    EXPECT_EQ(0u, log.CountOfType(LogType_Error)) << log.Messages()[0];
}

namespace
{
    // The upload of the shared node with value 1 stays in flight until `complete` is set.
    std::atomic<bool> g_UploadComplete{false};
    // Marks the ticket of the node with value 1 and leaves the ticket of any other object as it
    // was created.
    AsyncUploadTicket PendingForNodeOne(Object& object, void*)
    {
        AsyncUploadTicket ticket;
        if (PreloadNode* node = dynamic_cast<PreloadNode*>(&object); node && node->m_Value == 1)
            ticket.words[0] = 1;
        return ticket;
    }
    // Gives the same answer for any ticket. The flag is atomic, so it may be read on a different
    // thread from the one that sets it.
    bool UploadComplete(const AsyncUploadTicket&, void*)
    {
        return g_UploadComplete.load();
    }
}

TEST_F(PlayerStartConcurrent, SharedAssetsReadAdvanceProgressAndWaitForTheirUploads)
{
    std::vector<Object*> extras;
    StartPlayer(PlayerDataPacking::kLooseFiles, [&](ObjectFileSetWriter& writer) {
        for (int i = 0; i < 3; ++i)
        {
            PreloadNode* node = ObjectModelTests::NewTestObject<PreloadNode>();
            node->m_Value = i;
            extras.push_back(node);
            // Placed in the shared-assets file and not in level1, so any progress these nodes
            // record comes from reading shared assets.
            writer.Place(*node, "sharedassets1.assets", 1000 + i);
        }
    });
    for (Object* o : extras)
        Object::DestroyObject(o);
    LoadBuildSettings();
    // The flag is global, so it is reset before the hooks that read it are installed.
    g_UploadComplete.store(false);
    GetAsyncUploadManager().SetPendingUploadFunction(&PendingForNodeOne, nullptr);
    GetAsyncUploadManager().SetTicketCompleteFunction(&UploadComplete, nullptr);
    PreloadNode::s_Log = &m_Events;

    AsyncOperation* load = Request("Bonus", -1, kSceneLoadAdditive);
    ASSERT_NE(nullptr, load);
    PreloadNode::s_ObservedOperation.store(load);
    // No first scene was loaded here, so WaitUntilPerformed does not fit: it counts on a loading
    // thread that is already running. Updates run while waiting instead.
    for (int i = 0; i < 10000 && AsPreload(load)->GetState() == PreloadManagerOperation::kQueued; ++i)
    {
        GetPreloadManager().UpdatePreloading();
        Thread::Sleep(0.001);
    }
    PreloadNode::s_ObservedOperation.store(nullptr);

    // The shared assets count towards the read progress.
    const std::vector<std::string> readProgress = m_Events.With("read-progress:");
    ASSERT_EQ(3u, readProgress.size());
    for (size_t i = 1; i < readProgress.size(); ++i)
        EXPECT_GT(std::stof(readProgress[i]), std::stof(readProgress[i - 1]));

    // A shared asset whose upload is in flight holds the scene back until the upload is done.
    for (int i = 0; i < 20; ++i)
        GetPreloadManager().UpdatePreloading();
    EXPECT_FALSE(load->IsDone());
    // The node has been read but may not wake yet. The values are 0 to 2, so the prefix "awake:1"
    // matches that node alone.
    EXPECT_EQ(0u, m_Events.With("awake:1").size());
    g_UploadComplete.store(true);
    // The upload is done now, so a limited number of updates has to be enough. Without the limit a
    // lost upload would hang the test.
    for (int i = 0; i < 100 && !load->IsDone(); ++i)
        GetPreloadManager().UpdatePreloading();
    EXPECT_TRUE(load->IsDone());
    EXPECT_EQ(1u, m_Events.With("awake:1").size());
}

TEST_F(PlayerStartConcurrent, HeldActivationBlocksTheQueueUntilASynchronousLoadFinishesIt)
{
    StartPlayer(PlayerDataPacking::kLooseFiles);
    LoadBuildSettings();
    ASSERT_NE(nullptr, PlayerLoadFirstScene(true));

    AsyncOperation* held = Request("Bonus", -1, kSceneLoadAdditive);
    // An empty name with index 1 selects by index, while the request above selects by name with
    // index -1. Both lead to the Bonus scene, which may be loaded twice.
    AsyncOperation* behind = Request("", 1, kSceneLoadAdditive);
    ASSERT_NE(nullptr, held);
    ASSERT_NE(nullptr, behind);
    // Set before the first update, as an update could otherwise finish the load at once.
    held->SetAllowSceneActivation(false);
    ASSERT_TRUE(WaitUntilPerformed(held));
    // Holding the activation stops only the integration. The loading thread goes on and performs
    // the operation behind it.
    ASSERT_TRUE(WaitUntilPerformed(behind));
    for (int i = 0; i < 5; ++i)
        GetPreloadManager().UpdatePreloading();
    EXPECT_FALSE(held->IsDone());
    EXPECT_FALSE(behind->IsDone());
    EXPECT_FLOAT_EQ(0.9f, held->GetProgress());
    // Garage and the two pending scenes. LoadScene lists a scene when it is requested, so scenes
    // that are still loading are counted as well.
    EXPECT_EQ(3, Scenes().GetLoadedSceneCount());

    // A load that must complete in the next frame finishes everything queued before it.
    AsyncOperation* now = Request("Scenes/Garage", -1, kSceneLoadSingle, true);
    ASSERT_NE(nullptr, now);
    // One update has to finish all three loads, although activation was never allowed again for
    // the held one. The collection queued behind the single load is done too, as nothing is
    // pending afterwards.
    GetPreloadManager().UpdatePreloading();
    EXPECT_TRUE(held->IsDone());
    EXPECT_TRUE(behind->IsDone());
    EXPECT_TRUE(now->IsDone());
    EXPECT_FALSE(GetPreloadManager().HasPendingOperations());
    // The single load replaced the two additive scenes that had been finished just before it.
    ASSERT_EQ(1, Scenes().GetLoadedSceneCount());
    LudexScene* replaced = Scenes().GetLoadedScenes()[0];
    EXPECT_STREQ("Garage", replaced->GetName());
    EXPECT_EQ(replaced, Scenes().GetActiveScene());
    EXPECT_EQ((std::vector<std::string>{"Garage", "Ramp"}), RootNames(replaced));
}

namespace
{
    struct KeyboardHideCountingPlatform : ApplicationPlatform
    {
        int hides = 0;
        // Only counts the calls, so the test can see that the single load asked for it exactly
        // once.
        void HideKeyboard() override { ++hides; }
    };
}

TEST_F(PlayerStartConcurrent, KeptRootSurvivesASingleLoadWithItsInstanceID)
{
    StartPlayer(PlayerDataPacking::kArchiveLZMA);
    LoadBuildSettings();
    LudexScene* first = PlayerLoadFirstScene(true);
    ASSERT_NE(nullptr, first);
    GameObject* garage = Root(first, "Garage");
    ASSERT_NE(nullptr, garage);
    // The IDs are noted while the objects exist, because the pointers must not be used after the
    // single load.
    const int32_t garageID = garage->GetInstanceID();
    // An empty list gives 0, and the next check then fails instead of an index running past the
    // end.
    const int32_t skidID = first->GetOwnedObjects().empty() ? 0 : first->GetOwnedObjects()[0];
    ASSERT_NE(nullptr, InMemory(skidID));
    Object* crate = garage->QueryComponent<FixtureProp>()->m_Asset;
    ASSERT_NE(nullptr, crate);

    GameObject& keeper = CreateGameObject("Keeper", "Transform", "FixtureProp", nullptr);
    // The crate came with the first scene. This reference from a kept object has to bring it
    // through the load that removes that scene.
    keeper.QueryComponent<FixtureProp>()->m_Asset = PPtr<Object>(crate);
    const int32_t keeperID = keeper.GetInstanceID();
    ASSERT_TRUE(Scenes().DontDestroyOnLoad(&keeper));

    const uint8_t zeroGUID[16] = {};
    // The settings are left at their defaults, which make a single load. LoadSceneSync itself
    // forces completion in the next frame.
    LoadSceneSettings single;
    LogCapture log;
    KeyboardHideCountingPlatform platform;
    SetApplicationPlatform(&platform);
    LudexScene* bonus = Scenes().LoadSceneSync(PlayerDataFixture::kLevel1Path, "level1", "sharedassets1.assets",
        zeroGUID, 1, single);
    // The platform object lives on the stack, so it is uninstalled before the test can leave this
    // scope.
    SetApplicationPlatform(nullptr);
    EXPECT_EQ(1, platform.hides);  // an open keyboard does not outlive the scene it was opened in
    ASSERT_NE(nullptr, bonus);
    EXPECT_EQ(&keeper, InMemory(keeperID));
    EXPECT_EQ(&Scenes().GetDontDestroyOnLoadScene(), keeper.QueryTransform()->GetScene());
    EXPECT_FALSE(keeper.IsProtected());
    EXPECT_EQ(crate, static_cast<Object*>(keeper.QueryComponent<FixtureProp>()->m_Asset));
    // Checked in memory only. Find could read the destroyed objects from their file again and hide
    // that they were gone.
    EXPECT_EQ(nullptr, InMemory(garageID));
    EXPECT_EQ(nullptr, InMemory(skidID));
    ASSERT_EQ(1, Scenes().GetLoadedSceneCount());
    EXPECT_EQ(bonus, Scenes().GetActiveScene());
    EXPECT_EQ((std::vector<std::string>{"Bonus"}), RootNames(bonus));
    EXPECT_EQ(0u, log.CountOfType(LogType_Error)) << log.Messages()[0];
}

namespace
{
    // The collection function receives just two flags, so the operation to look at is passed
    // through this global.
    AsyncOperation* g_LoadBehindCollection = nullptr;
    std::vector<int32_t> g_StatesAtCollection;
    void RecordCollection(bool, bool)
    {
        // There is no check for null, so g_LoadBehindCollection has to be set before an update can
        // run the collection.
        g_StatesAtCollection.push_back(static_cast<PreloadManagerOperation*>(g_LoadBehindCollection)->GetState());
    }
}

TEST_F(PlayerStartConcurrent, UnusedAssetCollectionHoldsTheLoadingThreadUntilIntegrated)
{
    StartPlayer(PlayerDataPacking::kLooseFiles);
    LoadBuildSettings();
    ASSERT_NE(nullptr, PlayerLoadFirstScene(true));
    g_StatesAtCollection.clear();
    // Installed after the first scene, so collections run during that load are not recorded.
    // TearDown removes it again.
    SetUnloadUnusedAssetsFunction(&RecordCollection);

    // The single load queues the collection right behind itself; the additive load comes after it.
    AsyncOperation* single = Request("Bonus", -1, kSceneLoadSingle);
    ASSERT_NE(nullptr, single);
    // While the single load may not activate, the collection behind it cannot run either. The
    // later load then has to stay queued.
    single->SetAllowSceneActivation(false);
    AsyncOperation* later = Request("Garage", -1, kSceneLoadAdditive);
    ASSERT_NE(nullptr, later);
    g_LoadBehindCollection = later;
    ASSERT_TRUE(WaitUntilPerformed(single));
    // Time for the loading thread to run on if nothing held it.
    for (int i = 0; i < 20; ++i)
    {
        // Updates are run as well as pauses, to show that neither time nor frames let the thread
        // pass the collection.
        GetPreloadManager().UpdatePreloading();
        Thread::Sleep(0.001);
    }
    EXPECT_EQ(PreloadManagerOperation::kQueued, AsPreload(later)->GetState());

    single->SetAllowSceneActivation(true);
    // Keeps updating until the last operation is done, which covers the single load and the
    // collection before it.
    for (int i = 0; i < 10000 && !later->IsDone(); ++i)
    {
        GetPreloadManager().UpdatePreloading();
        Thread::Sleep(0.001);
    }
    EXPECT_TRUE(single->IsDone());
    EXPECT_TRUE(later->IsDone());
    // One entry means that the collection ran once. Its value shows that the loading thread had
    // not yet performed the later load at that moment.
    EXPECT_EQ(std::vector<int32_t>{PreloadManagerOperation::kQueued}, g_StatesAtCollection);
    // Each scene holds its own roots, although the later scene existed while the first was integrated.
    ASSERT_EQ(2, Scenes().GetLoadedSceneCount());
    // The scenes are listed in the order of their requests.
    EXPECT_EQ((std::vector<std::string>{"Bonus"}), RootNames(Scenes().GetLoadedScenes()[0]));
    EXPECT_EQ((std::vector<std::string>{"Garage", "Ramp"}), RootNames(Scenes().GetLoadedScenes()[1]));
}

TEST_F(PlayerStartConcurrent, RefusalsDuplicateManagersAndMissingFiles)
{
    std::vector<Object*> extras;
    StartPlayer(PlayerDataPacking::kLooseFiles, [&](ObjectFileSetWriter& writer) {
        for (int i = 0; i < 2; ++i)
        {
            extras.push_back(ObjectModelTests::NewTestObject<RenderSettings>());
            // Two render settings in the same scene file make one of them a duplicate when level1
            // is loaded below.
            writer.Place(*extras.back(), "level1", 1000 + i);
        }
    });
    for (Object* o : extras)
        Object::DestroyObject(o);
    LoadBuildSettings();
    LudexScene* first = PlayerLoadFirstScene(true);
    ASSERT_NE(nullptr, first);

    LogCapture log;
    // The first scene is the only one loaded, so unloading it is refused with a message and it
    // stays in place.
    EXPECT_FALSE(Scenes().UnloadScene(first, true));
    EXPECT_EQ(
        (std::vector<std::string>{
            "Unloading the last loaded scene Assets/Scenes/Garage.scene(build index: 0), is not supported. "
            "Please use SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene."}),
        log.Messages());

    struct Refused
    {
        const char* name;
        int32_t buildIndex;
        const char* message;
    };
    // One case for each way to fail: an index that is not in the build settings, an unknown name,
    // and neither a name nor a valid index. The kind of request decides which message appears.
    const Refused refused[] = {
        {"", 5,
            "Scene with build index: 5 couldn't be loaded because it has not been added to the build settings.\n"
            "To add a scene to the build settings use the menu File->Build Settings..."},
        {"Nowhere", -1,
            "Scene 'Nowhere' couldn't be loaded because it has not been added to the build settings or the AssetBundle has "
            "not been loaded.\nTo add a scene to the build settings use the menu File->Build Settings..."},
        {"", -1, "Cannot load scene: Invalid scene name (empty string) and invalid build index -1"},
    };
    for (const Refused& r : refused)
    {
        // Cleared for each case, so the exact comparison sees just the message of that request.
        log.Clear();
        EXPECT_EQ(nullptr, Request(r.name, r.buildIndex, kSceneLoadSingle));
        EXPECT_EQ(std::vector<std::string>{r.message}, log.Messages());
    }
    // A refused request ends before LoadScene, so it leaves neither a listed scene nor a queued
    // operation. The scene that was loaded stays, although a single load was asked for.
    EXPECT_EQ(1, Scenes().GetLoadedSceneCount());
    EXPECT_FALSE(GetPreloadManager().HasPendingOperations());

    // The second render settings of a scene are reported and the first kept.
    log.Clear();
    LoadSceneSettings additive;
    additive.loadMode = kSceneLoadAdditive;
    const uint8_t zeroGUID[16] = {};
    LudexScene* bonus = Scenes().LoadSceneSync(PlayerDataFixture::kLevel1Path, "level1", "sharedassets1.assets",
        zeroGUID, 1, additive);
    ASSERT_NE(nullptr, bonus);
    EXPECT_EQ(std::vector<std::string>{"Multiple managers are loaded of type: RenderSettings"}, log.Messages());
    EXPECT_NE(nullptr, dynamic_ludex_cast<RenderSettings>(bonus->GetLevelManager(1)));
    EXPECT_EQ(first->GetLevelManager(1),
        GetManagerFromContext(kRenderSettings));  // an additive scene's are not made current

    // Missing scene and shared-assets files give a loaded scene without objects, silently.
    log.Clear();
    // LoadSceneSync takes file names directly and does not resolve them against the build
    // settings. That is how files that do not exist get as far as the loading itself.
    LudexScene* gone = Scenes().LoadSceneSync("Assets/Scenes/Gone.scene", "level9", "sharedassets9.assets", zeroGUID, 9,
        additive);
    ASSERT_NE(nullptr, gone);
    EXPECT_EQ(LudexScene::kLoaded, gone->GetLoadingState());
    EXPECT_EQ(0, gone->RootCount());
    EXPECT_TRUE(gone->GetOwnedObjects().empty());
    EXPECT_EQ(0u, log.Count()) << log.Messages()[0];
}
