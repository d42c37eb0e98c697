/*
 * Takes the scene manager shared by the process through resolving, loading, merging, replacing and
 * unloading scenes, and checks states, reference counts and the order of notifications. No scene
 * file is read: the helpers make the calls of a load themselves, CreateScene, AddLoadingScene,
 * BeginSceneIntegration and EndSceneIntegration in that order. Callbacks append one line of text
 * per event to g_Events, which tests clear after their preparation and then compare as a whole.
 * Because the manager outlives each test, the fixture saves the global state it replaces and
 * empties the manager again at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/Physics/PhysicsModuleImpl.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/PreloadManager/PlayerSceneLoading.h"
#include "Runtime/Resources/Tests/BuiltinResourcesTestSupport.h"
#include "Runtime/SceneManager/BuildSettings.h"
#include "Runtime/SceneManager/ManagedSceneCallbacks.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Transform/Tests/SceneTestSupport.h"
#include "Testing/LogCapture.h"

namespace
{
    using ObjectModelTests::NewTestObject;
    using SceneTests::SceneBuilder;

    // What the managed side and the engine callback lists were told, in order.
    std::vector<std::string> g_Events;

    // A null scene prints as 0, the same text OnManagedActive gives when no scene was active
    // before.
    std::string Handle(const LudexScene* scene)
    {
        return scene ? std::to_string(scene->GetHandle()) : "0";
    }

    // The mode is the SceneLoadMode given to EndSceneIntegration, so an additive load of the scene
    // with handle 5 reads "loaded 5 1".
    void OnManagedLoaded(int32_t handle, int32_t mode)
    {
        g_Events.push_back("loaded " + std::to_string(handle) + " " + std::to_string(mode));
    }
    void OnManagedUnloaded(int32_t handle)
    {
        g_Events.push_back("unloaded " + std::to_string(handle));
    }
    void OnManagedActive(int32_t previous, int32_t next)
    {
        g_Events.push_back("active " + std::to_string(previous) + " " + std::to_string(next));
    }
    void OnMoved(GameObject& go, LudexScene* scene)
    {
        g_Events.push_back(std::string("moved ") + go.GetName() + " " + Handle(scene));
    }
    // Reads both handles during the call, so the source must still exist when a merge is
    // announced.
    void OnMerged(LudexScene* source, LudexScene* destination)
    {
        g_Events.push_back("merged " + Handle(source) + " " + Handle(destination));
    }

    // Records deactivations and the level-loaded message.
    class TestSceneRecorder : public Component
    {
        LUDEX_DECLARE_OBJECT(TestSceneRecorder, Component)
    public:
        TestSceneRecorder(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
        // A deactivation recorded without a call from the test shows that the engine took the
        // object out of its physics world and back.
        void Deactivate(int32_t) override { g_Events.push_back(std::string("deactivate ") + GetName()); }
        // Message callbacks get the receiver as a void pointer, so the function is static and
        // casts it back. The cast holds because it is registered for this type.
        static void OnLevelWasLoaded(void* receiver, int32_t, MessageArgument& argument)
        {
            g_Events.push_back(std::string("level ") + static_cast<TestSceneRecorder*>(receiver)->GetName() + " " +
                std::to_string(argument.GetData<int32_t>()));
        }
        static void InitializeClass()
        {
            GetMessageHandler().RegisterMessageCallback(TypeOf<TestSceneRecorder>(), kOnLevelWasLoaded,
                &OnLevelWasLoaded, nullptr);
        }
    };

    // Passing InitializeClass here is what gets the message callback registered; without it no
    // "level" line would be recorded.
    LUDEX_IMPLEMENT_CLASS_FULL(TestSceneRecorder, Component, 931201, "", &ProduceObjectOfType<TestSceneRecorder>, false,
        false, &TestSceneRecorder::InitializeClass, nullptr, nullptr)

    class SceneManagerTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { ObjectModelTests::EnsureObjectModelStarted(); }
        // The render settings of the scenes made active look for it.
        ScopedBuiltinSpotCookie m_SpotCookie;

        void SetUp() override
        {
            // The copy must be taken before the context is initialized anew, since TearDown puts
            // back this whole record.
            m_SavedContext = GetManagerContextRecord();
            InitializeManagerContext();
            m_Build = NewTestObject<BuildSettings>();
            // Build indices 0 to 2 are valid in these tests, and 3 is the first that cannot be
            // resolved.
            m_Build->SetScenes(
                {"Assets/Scenes/Menu.scene", "Assets/Scenes/Level1.scene", "Assets/Scenes/Level2.scene"});
            SetManagerInContext(kBuildSettings, m_Build);

            ManagedSceneCallbacks& managed = ManagedSceneCallbacks::Get();
            // Copies the table before its entries are replaced, so TearDown can restore it in one
            // assignment.
            m_SavedManaged = managed;
            managed.sceneLoaded = &OnManagedLoaded;
            managed.sceneUnloaded = &OnManagedUnloaded;
            managed.activeSceneChanged = &OnManagedActive;
            GlobalCallbacks::Get().gameObjectChangedScene.Register(&OnMoved);
            GlobalCallbacks::Get().scenesMerged.Register(&OnMerged);
            g_Events.clear();
            // Scenes left over from an earlier test would upset the counts and the choice of the
            // active scene. A failure here skips the test body.
            ASSERT_EQ(0, Manager().GetLoadedSceneCount());
            ASSERT_EQ(nullptr, Manager().GetActiveScene());
        }

        void TearDown() override
        {
            RuntimeSceneManager& manager = Manager();
            // The kept scene is not in the manager's list, so the two unloading calls below do not
            // empty it. Destroying a root unlinks it, so the first root is a new one each time
            // until none is left.
            while (Transform* root = manager.GetDontDestroyOnLoadScene().GetFirstRoot())
                DestroyObjectHighLevel(root->GetGameObjectPtr());
            // UnloadAllForReplace leaves scenes that are still loading in the list, so they have
            // to be dropped separately for the next SetUp to find it empty.
            manager.AbortLoadingScenes();
            manager.UnloadAllForReplace();
            GlobalCallbacks::Get().gameObjectChangedScene.Unregister(&OnMoved);
            GlobalCallbacks::Get().scenesMerged.Unregister(&OnMerged);
            ManagedSceneCallbacks::Get() = m_SavedManaged;
            Object::DestroyObject(m_Build);
            // The saved record predates m_Build, so restoring it also removes the context's
            // pointer to the object just destroyed.
            GetManagerContextRecord() = m_SavedContext;
        }

        static RuntimeSceneManager& Manager() { return GetRuntimeSceneManager(); }

        // A scene whose load was queued, as the load operation leaves it.
        LudexScene* NewLoadingScene(int32_t buildIndex, int32_t localPhysicsMode = 0)
        {
            ResolvedScene resolved;
            EXPECT_TRUE(Manager().ResolveScene(core::string(), buildIndex, resolved));
            // The caller gets a borrowed pointer: the manager's two lists hold the references. A
            // test that needs the scene after it is dropped must add its own.
            LudexScene* scene = Manager().CreateScene(kMemSceneLoad, resolved.path, resolved.sharedAssetsPath, nullptr,
                resolved.buildIndex, localPhysicsMode);
            Manager().AddLoadingScene(scene);
            return scene;
        }

        // A loaded scene, integrated as a load does it.
        LudexScene* NewLoadedScene(int32_t buildIndex)
        {
            LudexScene* scene = NewLoadingScene(buildIndex);
            // The two calls form a pair. Ending the integration sets the state to loaded, drops
            // the loading list's reference and makes the scene active if no other is.
            Manager().BeginSceneIntegration(scene);
            Manager().EndSceneIntegration(scene, kSceneLoadAdditive);
            return scene;
        }

        // Activates a root game object made by m_Objects and places it in scene.
        static GameObject& Place(LudexScene* scene, GameObject& go)
        {
            // Activating a root links it to the last scene of the list, which may not be the
            // wanted one.
            go.Activate();
            Transform* t = go.QueryTransform();
            // AddRoot does nothing for a transform that is already linked, so the link made by the
            // activation must go first. Neither of these two calls sends a "moved" event.
            LudexScene::RemoveRoot(*t);
            LudexScene::AddRoot(*scene, *t);
            return go;
        }
        GameObject& AddRoot(LudexScene* scene, const char* name) { return Place(scene, m_Objects.Add(name)); }

        BuildSettings* m_Build = nullptr;
        ManagerContext m_SavedContext;
        ManagedSceneCallbacks m_SavedManaged;
        SceneBuilder m_Objects;
        // Being a member, it captures from before SetUp, so messages of the preparation count too
        // unless a test clears them.
        LogCapture m_Log;
    };

    TEST_F(SceneManagerTest, UnresolvableRequestsLogWhy)
    {
        // An index of 0 or more decides alone: "Level1" is in the list, yet with index 3 the
        // request fails for the index. A negative index means a search by name, and with an empty
        // name the message repeats the number given, such as -7.
        const struct
        {
            const char* name;
            int32_t index;
            const char* message;
        } cases[] = {
            {"", 5,
                "Scene with build index: 5 couldn't be loaded because it has not been added to the build settings.\n"
                "To add a scene to the build settings use the menu File->Build Settings..."},
            {"Level1", 3,
                "Scene with build index: 3 couldn't be loaded because it has not been added to the build settings.\n"
                "To add a scene to the build settings use the menu File->Build Settings..."},
            {"Missing", -1,
                "Scene 'Missing' couldn't be loaded because it has not been added to the build settings or the AssetBundle has not been "
                "loaded.\nTo add a scene to the build settings use the menu File->Build Settings..."},
            {"", -1, "Cannot load scene: Invalid scene name (empty string) and invalid build index -1"},
            {"", -7, "Cannot load scene: Invalid scene name (empty string) and invalid build index -7"},
        };
        for (const auto& c : cases)
        {
            // Clearing for each row makes the count of one below apply to that request.
            m_Log.Clear();
            ResolvedScene resolved;
            EXPECT_FALSE(Manager().ResolveSceneForLoad(c.name, c.index, resolved)) << c.name << " " << c.index;
            ASSERT_EQ(1u, m_Log.Count());
            EXPECT_EQ(c.message, m_Log.Entries()[0].message);
            EXPECT_EQ(LogType_Error, m_Log.Entries()[0].type);
        }
        EXPECT_EQ(0, Manager().GetLoadedSceneCount());

        // Without build settings in the context even a listed name cannot be resolved.
        SetManagerInContext(kBuildSettings, nullptr);
        ResolvedScene resolved;
        EXPECT_FALSE(Manager().ResolveScene("Level1", -1, resolved));
    }

    TEST_F(SceneManagerTest, ResolvesTheFilesOfABuildEntry)
    {
        ResolvedScene byName;
        // The search ignores case. The file names come from the index that was found, 2, and not
        // from the scene's name.
        ASSERT_TRUE(Manager().ResolveSceneForLoad("level2", -1, byName));
        EXPECT_EQ("Assets/Scenes/Level2.scene", std::string(byName.path.c_str()));
        EXPECT_EQ("level2", std::string(byName.sceneFilePath.c_str()));
        EXPECT_EQ("sharedassets2.assets", std::string(byName.sharedAssetsPath.c_str()));
        EXPECT_EQ(2, byName.buildIndex);

        ResolvedScene byIndex;
        // Index 0 is used and the name is not looked up. Scene Menu gives level0, which shows that
        // the number is the build index.
        ASSERT_TRUE(Manager().ResolveScene("ignored", 0, byIndex));
        EXPECT_EQ("level0", std::string(byIndex.sceneFilePath.c_str()));
        EXPECT_EQ("sharedassets0.assets", std::string(byIndex.sharedAssetsPath.c_str()));
        EXPECT_EQ(0u, m_Log.Count());
    }

    TEST_F(SceneManagerTest, FirstIntegratedSceneBecomesActive)
    {
        LudexScene* first = NewLoadingScene(1);
        EXPECT_EQ("Level1", std::string(first->GetName()));
        EXPECT_EQ(2, first->GetReferenceCount());  // list and loading list
        EXPECT_EQ(LudexScene::kLoading, first->GetLoadingState());

        // No scene is active yet, so GetActiveScene falls back to the innermost scene being
        // integrated, although its state is still loading.
        Manager().BeginSceneIntegration(first);
        EXPECT_EQ(first, Manager().GetActiveScene()) << "the scene being integrated stands in for the active one";
        EXPECT_EQ(LudexScene::kLoading, first->GetLoadingState());
        Manager().EndSceneIntegration(first, kSceneLoadSingle);
        EXPECT_EQ(LudexScene::kLoaded, first->GetLoadingState());
        EXPECT_EQ(first, Manager().GetActiveScene());
        // The loading list has let go, and the reference of the scene list remains.
        EXPECT_EQ(1, first->GetReferenceCount());
        EXPECT_TRUE(Manager().GetLoadingScenes().empty());

        LudexScene* second = NewLoadingScene(2);
        Manager().BeginSceneIntegration(second);
        // A real active scene takes precedence over the one being integrated.
        EXPECT_EQ(first, Manager().GetActiveScene());
        Manager().EndSceneIntegration(second, kSceneLoadAdditive);
        EXPECT_EQ(first, Manager().GetActiveScene()) << "an additive load keeps the active scene";

        // The first scene becomes active, replacing handle 0, before it is announced as loaded.
        // The second brings no "active" line.
        const std::vector<std::string> expected = {"active 0 " + Handle(first), "loaded " + Handle(first) + " 0",
            "loaded " + Handle(second) + " 1"};
        EXPECT_EQ(expected, g_Events);
        dynamic_array<LudexScene*> loaded(kMemTempAlloc);
        Manager().CollectLoadedScenes(loaded);
        EXPECT_EQ(2u, loaded.size());
        EXPECT_EQ(second, Manager().GetSceneByHandle(second->GetHandle()));
        // The kept scene is found by its handle although it is not among the two scenes collected
        // above.
        EXPECT_EQ(&Manager().GetDontDestroyOnLoadScene(),
            Manager().GetSceneByHandle(Manager().GetDontDestroyOnLoadScene().GetHandle()));
    }

    TEST_F(SceneManagerTest, DontDestroyOnLoadTakesRootsOnly)
    {
        LudexScene* scene = Manager().CreateAndActivateEmptyScene();
        GameObject& root = m_Objects.Add("root");
        GameObject& child = m_Objects.Add("child", &root);
        // Placing the root is enough, as the child belongs to its root's scene.
        Place(scene, root);
        g_Events.clear();

        // A refused child stays under its parent, and the caller gets false along with a warning
        // instead of an error.
        EXPECT_FALSE(Manager().DontDestroyOnLoad(&child));
        EXPECT_EQ(
            std::vector<std::string>{
                "DontDestroyOnLoad only works for root GameObjects or components on root GameObjects."},
            m_Log.Messages());
        EXPECT_EQ(LogType_Warning, m_Log.Entries()[0].type);
        EXPECT_EQ(&root.QueryTransform()->GetChild(0), child.QueryTransform());

        m_Log.Clear();
        // An object of another kind is refused without a message: the log cleared above is still
        // empty at the end of the test.
        EXPECT_FALSE(Manager().DontDestroyOnLoad(m_Build)) << "neither a game object nor a component";
        EXPECT_TRUE(Manager().DontDestroyOnLoad(root.QueryTransform()))
            << "a component on a root moves its game object";
        LudexScene& kept = Manager().GetDontDestroyOnLoadScene();
        EXPECT_EQ(&kept, root.QueryTransform()->GetScene());
        // The child changes scene with its root, but just one "moved" event is sent, for the root.
        EXPECT_EQ(&kept, child.QueryTransform()->GetScene());
        EXPECT_EQ(0, scene->RootCount());
        EXPECT_EQ(std::vector<std::string>{"moved root " + Handle(&kept)}, g_Events);

        g_Events.clear();
        // Asking again succeeds without effect: no second event, and the root is not linked twice.
        EXPECT_TRUE(Manager().DontDestroyOnLoad(&root));
        EXPECT_TRUE(g_Events.empty());
        EXPECT_EQ(0u, m_Log.Count());
        EXPECT_EQ(1, kept.RootCount());
    }

    TEST_F(SceneManagerTest, UnloadingTheActiveSceneActivatesTheNextLoadedOne)
    {
        // The list order is a, loading, b, c. Scene a was the first to be integrated, so it is the
        // active one.
        LudexScene* a = NewLoadedScene(0);
        LudexScene* loading = NewLoadingScene(1);
        LudexScene* b = NewLoadedScene(2);
        LudexScene* c = Manager().CreateEmptyScene(0);
        ASSERT_EQ(a, Manager().GetActiveScene());
        // The unload frees the scene and destroys its objects, so the handle and the ID are copied
        // while both still exist.
        const int32_t aHandle = a->GetHandle();
        const int32_t rootID = AddRoot(a, "inA").GetInstanceID();
        g_Events.clear();

        EXPECT_FALSE(Manager().UnloadScene(loading, true)) << "a loading scene is refused silently";
        EXPECT_TRUE(Manager().UnloadScene(a, true));
        // The next scene of the list is still loading and is passed over. Both b and c are loaded,
        // and b comes first.
        EXPECT_EQ(b, Manager().GetActiveScene());
        EXPECT_EQ(nullptr, Object::FindInstanceIDInMemory(rootID, true));
        EXPECT_EQ(nullptr, Manager().GetSceneByHandle(aHandle));
        // The new scene is made active before the old one is announced as unloaded, so listeners
        // to the unload already see b as active.
        const std::vector<std::string> expected = {"active " + std::to_string(aHandle) + " " + Handle(b),
            "unloaded " + std::to_string(aHandle)};
        EXPECT_EQ(expected, g_Events);

        EXPECT_TRUE(Manager().UnloadScene(c, true));
        EXPECT_EQ(0u, m_Log.Count());
        // Now b is the last loaded scene. The one still loading does not count as a replacement,
        // so the request is refused with a message and b stays as it was.
        EXPECT_FALSE(Manager().UnloadScene(b, true));
        EXPECT_EQ(
            std::vector<std::string>{
                "Unloading the last loaded scene Assets/Scenes/Level2.scene(build index: 2), is not supported. "
                "Please use SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene."},
            m_Log.Messages());
        EXPECT_EQ(LudexScene::kLoaded, b->GetLoadingState());
    }

    TEST_F(SceneManagerTest, MergeMovesRootsAndUnloadsTheSource)
    {
        LudexScene* a = NewLoadedScene(0);
        LudexScene* b = NewLoadedScene(1);
        AddRoot(b, "x");
        AddRoot(b, "y");
        g_Events.clear();

        // Merging a scene into itself must do nothing: going on to the unload would end the very
        // scene that holds the roots.
        Manager().MergeScenes(b, b);
        EXPECT_TRUE(g_Events.empty());
        EXPECT_EQ(2, b->RootCount());

        // Kept as text because b is gone once the merge returns.
        const std::string bHandle = Handle(b);
        Manager().MergeScenes(b, a);
        EXPECT_EQ(2, a->RootCount());
        // The roots move in the order they joined, x then y. The merge is announced after the last
        // move and before the source is unloaded.
        const std::vector<std::string> expected = {"moved x " + Handle(a), "moved y " + Handle(a),
            "merged " + bHandle + " " + Handle(a), "unloaded " + bHandle};
        EXPECT_EQ(expected, g_Events);
        EXPECT_EQ(1, Manager().GetLoadedSceneCount());
    }

    TEST_F(SceneManagerTest, LevelManagersKeepTheFirstOfEachClass)
    {
        RenderSettings* first = NewTestObject<RenderSettings>();
        RenderSettings* second = NewTestObject<RenderSettings>();
        LightmapSettings* lightmaps = NewTestObject<LightmapSettings>();
        AwakeFromLoadQueue queue(kMemTempAlloc);
        // The order of adding decides: the first RenderSettings is taken and the second is
        // reported.
        queue.Add(*first);
        queue.Add(*second);
        queue.Add(*lightmaps);

        LudexScene* scene = NewLoadingScene(0);
        scene->SetupLevelManagers(queue);
        EXPECT_EQ(std::vector<std::string>{"Multiple managers are loaded of type: RenderSettings"}, m_Log.Messages());
        EXPECT_EQ(LogType_Error, m_Log.Entries()[0].type);
        // Slot 1 holds the render settings and slot 2 the lightmap settings, whatever order they
        // had in the queue.
        EXPECT_EQ(first->GetInstanceID(), scene->GetLevelManagerID(1));
        EXPECT_EQ(lightmaps->GetInstanceID(), scene->GetLevelManagerID(2));
        Object* navMesh = scene->GetLevelManager(3);
        ASSERT_NE(nullptr, navMesh) << "a missing manager is made fresh";
        EXPECT_STREQ("NavMeshSettings", navMesh->GetName());
        EXPECT_NE(0, scene->GetLevelManagerID(0)) << "fresh occlusion culling settings";
        // The scene did not take the duplicate, so it would not destroy it with its own managers;
        // the test has to.
        Object::DestroyObject(second);

        // The scene becomes active here, which puts its managers into the engine's context, the
        // loaded ones as well as the fresh ones.
        Manager().BeginSceneIntegration(scene);
        Manager().EndSceneIntegration(scene, kSceneLoadSingle);
        EXPECT_EQ(first, GetManagerFromContext(kRenderSettings));
        EXPECT_EQ(navMesh, GetManagerFromContext(kNavMeshSettings));

        dynamic_array<int32_t> roots(kMemTempAlloc);
        // A scene's managers count as roots when unused assets are collected. The one scene here
        // reports four, two from the queue and two made fresh.
        GlobalCallbacks::Get().unusedAssetRoots.Invoke(roots);
        EXPECT_EQ(4u, roots.size());
    }

    TEST_F(SceneManagerTest, ReplacingKeepsLoadingScenesOnly)
    {
        LudexScene* loaded = NewLoadedScene(0);
        // An empty queue supplies no manager, so all four are made fresh.
        loaded->SetupLevelManagers(AwakeFromLoadQueue(kMemTempAlloc));
        LudexScene* loading = NewLoadingScene(1);
        GameObject& kept = AddRoot(loaded, "kept");
        GameObject& lost = AddRoot(loaded, "lost");
        // The IDs are copied because the objects may be gone after the unload; looking them up
        // does not touch freed memory.
        const int32_t keptID = kept.GetInstanceID();
        const int32_t lostID = lost.GetInstanceID();
        const int32_t renderID = loaded->GetLevelManagerID(1);
        ASSERT_NE(0, renderID);
        // A protected object survives the single load's clearing of the world, unlike its sibling
        // "lost".
        kept.SetProtected(true);
        const std::string loadedHandle = Handle(loaded);
        g_Events.clear();

        UnloadWorldForSingleLoad();
        EXPECT_NE(std::string::npos, m_Log.ConsoleText().find("UnloadTime: ")) << m_Log.ConsoleText();
        EXPECT_NE(std::string::npos, m_Log.ConsoleText().find(" ms\n"));
        EXPECT_EQ(nullptr, Object::FindInstanceIDInMemory(lostID, true));
        EXPECT_EQ(nullptr, Object::FindInstanceIDInMemory(renderID, true));
        ASSERT_EQ(&kept, Object::FindInstanceIDInMemory(keptID, true));
        // The scene is freed, so a surviving transform must not go on pointing to it.
        EXPECT_EQ(nullptr, kept.QueryTransform()->GetScene()) << "survivors are let go by their scene";
        // The active scene is dropped without an "active" event, and the unload is the sole
        // notification.
        EXPECT_EQ(std::vector<std::string>{"unloaded " + loadedHandle}, g_Events);
        EXPECT_EQ(nullptr, Manager().GetActiveScene());
        ASSERT_EQ(1, Manager().GetLoadedSceneCount());
        EXPECT_EQ(loading, Manager().GetLoadedScenes()[0]);
        EXPECT_EQ(LudexScene::kLoading, loading->GetLoadingState());
        // The survivor belongs to no scene, so TearDown's unloading would not reach it.
        DestroyObjectHighLevel(&kept);
    }

    TEST_F(SceneManagerTest, AbortDropsScenesStillLoading)
    {
        LudexScene* loading = NewLoadingScene(1);
        // This makes three references, with those of the scene list and the loading list. The
        // abort drops two, and the one left keeps the scene readable for the checks below.
        loading->AddReference();  // as a load operation holds it
        Manager().AbortLoadingScenes();
        EXPECT_EQ(0, Manager().GetLoadedSceneCount());
        EXPECT_TRUE(Manager().GetLoadingScenes().empty());
        EXPECT_EQ(1, loading->GetReferenceCount());
        EXPECT_EQ(LudexScene::kNotLoaded, loading->GetLoadingState());
        // The last reference goes, which destroys the scene; it must not be used after this.
        loading->Release();
    }

    TEST_F(SceneManagerTest, PhysicsWorldsAsAskedAndReleasedWithTheScene)
    {
        // The engine start installs both modules.
        ASSERT_NE(GetPhysicsManager2D(), nullptr);
        ASSERT_NE(GetPhysicsModuleImpl(), nullptr);
        EXPECT_EQ(&GetPhysics2DModule(), GetPhysicsManager2D());
        EXPECT_EQ(&GetPhysicsModule(), GetPhysicsModuleImpl());
        PhysicsManager2D& physics2D = *GetPhysicsManager2D();
        PhysicsModule& physics3D = *GetPhysicsModuleImpl();
        // Counts are taken as a base because other worlds, such as the default one, exist already.
        const int worlds2D = physics2D.GetPhysicsSceneCount();
        const int worlds3D = physics3D.GetPhysicsSceneCount();
        // A second loaded scene is needed, as the unload of "both" further down would otherwise be
        // refused as that of the last one.
        Manager().CreateAndActivateEmptyScene();
        LudexScene* both = Manager().CreateEmptyScene(kLocalPhysics2D | kLocalPhysics3D);
        LudexScene* only2D = NewLoadingScene(0, kLocalPhysics2D);
        // Two scenes asked for a 2D world and one for a 3D world. The scene made active above
        // asked for neither.
        EXPECT_EQ(worlds2D + 2, physics2D.GetPhysicsSceneCount());
        EXPECT_EQ(worlds3D + 1, physics3D.GetPhysicsSceneCount());
        EXPECT_GT(both->GetPhysicsScene2DHandle(), 0);
        EXPECT_EQ(0, only2D->GetPhysicsScene3DHandle());

        // The load operation's reference keeps the record, and its world, after the scene is dropped.
        only2D->AddReference();
        Manager().AbortLoadingScenes();
        EXPECT_EQ(worlds2D + 2, physics2D.GetPhysicsSceneCount());
        // Physics worlds end with the scene's last reference, not when the manager drops it: the
        // count falls from base + 2 to base + 1 here.
        only2D->Release();
        EXPECT_EQ(worlds2D + 1, physics2D.GetPhysicsSceneCount());

        EXPECT_TRUE(Manager().UnloadScene(both, true));
        EXPECT_EQ(worlds2D, physics2D.GetPhysicsSceneCount());
        EXPECT_EQ(worlds3D, physics3D.GetPhysicsSceneCount());
        // The default world is shared by scenes without their own, and the manager refuses to
        // destroy it.
        EXPECT_FALSE(physics2D.DestroyPhysicsScene(physics2D.GetDefaultPhysicsScene()));
    }

    TEST_F(SceneManagerTest, WithoutPhysicsModulesScenesKeepTheDefaultWorlds)
    {
        PhysicsManager2D& physics2D = *GetPhysicsManager2D();
        PhysicsModule& physics3D = *GetPhysicsModuleImpl();
        const int worlds2D = physics2D.GetPhysicsSceneCount();
        const int worlds3D = physics3D.GetPhysicsSceneCount();
        // Takes both modules out for the whole process. The references above keep them reachable,
        // so that they can be installed again.
        SetPhysics2DModule(nullptr);
        SetPhysicsModule(nullptr);
        Manager().CreateAndActivateEmptyScene();
        LudexScene* both = Manager().CreateEmptyScene(kLocalPhysics2D | kLocalPhysics3D);
        // A world that was asked for but could not be made leaves 0, the same handle as a scene
        // that asked for none.
        EXPECT_EQ(0, both->GetPhysicsScene2DHandle());
        EXPECT_EQ(0, both->GetPhysicsScene3DHandle());
        EXPECT_TRUE(Manager().UnloadScene(both, true));
        // Later tests rely on the modules. The checks above are non-fatal, so a failing one still
        // lets this run.
        SetPhysics2DModule(&physics2D);
        SetPhysicsModule(&physics3D);
        EXPECT_EQ(worlds2D, physics2D.GetPhysicsSceneCount());
        EXPECT_EQ(worlds3D, physics3D.GetPhysicsSceneCount());
    }

    TEST_F(SceneManagerTest, ManagerForwardsToManagedWhileItLives)
    {
        std::vector<std::string> before;
        GameObject& root = m_Objects.Add("root");
        {
            // A second manager beside the shared one. Its scene holds the root until the end of
            // this block, when the destructor frees both the manager and the scene.
            RuntimeSceneManager local;
            Place(local.CreateScene(kMemSceneManager, core::string(), core::string(), nullptr, -1, 0), root);
            g_Events.clear();
            // Each living manager forwards the event to the managed side, so the single call is
            // recorded twice.
            GlobalCallbacks::Get().sceneUnloaded.Invoke(7);
            before = g_Events;
        }
        EXPECT_EQ(nullptr, root.QueryTransform()->GetScene()) << "a freed scene lets go of its roots";
        g_Events.clear();
        // With the local manager gone one line is left, which shows that its destructor ended its
        // forwarding.
        GlobalCallbacks::Get().sceneUnloaded.Invoke(7);
        EXPECT_EQ((std::vector<std::string>{"unloaded 7", "unloaded 7"}), before);
        EXPECT_EQ(std::vector<std::string>{"unloaded 7"}, g_Events);
    }
}

namespace
{
    TEST_F(SceneManagerTest, MovingBetweenPhysicsWorldsReactivates)
    {
        LudexScene* ownWorld = Manager().CreateAndActivateEmptyScene();
        // Creates the 2D world directly, as CreateAndActivateEmptyScene has no parameter for it.
        ownWorld->CreatePhysicsWorlds(kLocalPhysics2D);
        LudexScene* plain = Manager().CreateEmptyScene(0);  // new roots join the last scene
        GameObject& a = m_Objects.Add("a");
        AddComponent(a, TypeOf<TestSceneRecorder>());
        GameObject& b = m_Objects.Add("b");
        AddComponent(b, TypeOf<TestSceneRecorder>());
        g_Events.clear();
        Place(plain, a);
        // On activation b first joins plain, and that is the move recorded. Place then links it to
        // ownWorld without an event, so b starts the next step in the scene that has its own
        // world.
        Place(ownWorld, b);
        const std::vector<std::string> placed = g_Events;

        g_Events.clear();
        EXPECT_TRUE(Manager().DontDestroyOnLoad(&a)) << "both without worlds of their own: no reactivation";
        // The kept scene has no 2D world of its own while ownWorld has one, so b is deactivated
        // and activated again to change worlds. The move is announced first.
        EXPECT_TRUE(Manager().DontDestroyOnLoad(&b));
        const std::string kept = Handle(&Manager().GetDontDestroyOnLoadScene());
        EXPECT_EQ((std::vector<std::string>{"moved a " + kept, "moved b " + kept, "deactivate b"}), g_Events);
        EXPECT_TRUE(b.IsActive());
        EXPECT_EQ((std::vector<std::string>{"moved a " + Handle(plain), "moved b " + Handle(plain)}), placed)
            << "joining a scene without worlds of its own does not reactivate";

        g_Events.clear();
        // Recorded as the first line. The broadcast after it reaches a with the argument 4 and
        // passes over b.
        b.Deactivate(0);
        BroadcastMessage(kOnLevelWasLoaded, 4);
        EXPECT_EQ((std::vector<std::string>{"deactivate b", "level a 4"}), g_Events)
            << "inactive objects get no message";
    }
}
