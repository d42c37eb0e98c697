// The scene natives read scenes by handle; handle 0 and unknown handles give the neutral answers.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Export/Tests/BindingsTestSupport.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Testing/LogCapture.h"

namespace
{
    // The smallest concrete operation: its answers are constants, and its destructor counts, which
    // lets a test see exactly when the last reference goes.
    struct FinalizedOperation : AsyncOperation
    {
        explicit FinalizedOperation(int* destroyed) : AsyncOperation(kMemTest), m_Destroyed(destroyed) {}
        ~FinalizedOperation() override { ++*m_Destroyed; }
        bool IsDone() override { return true; }
        float GetProgress() override { return 1.0f; }
        int32_t GetPriority() override { return 0; }
        void SetPriority(int32_t) override {}
        bool GetAllowSceneActivation() override { return true; }
        void SetAllowSceneActivation(bool) override {}
        // Points at a counter owned by the test, which must outlive the operation.
        int* m_Destroyed;
    };

    // Creates scenes directly in the runtime scene manager, without loading a file, and removes
    // them after each test.
    class SceneBindingsTest : public BindingsTests::BindingsTest
    {
    protected:
        void TearDown() override
        {
            // Game objects go first, while the scenes whose root lists hold them still exist.
            m_Objects.DestroyAll();
            // Scenes this test made end with the replace, whatever state it gave them.
            for (LudexScene* scene : GetRuntimeSceneManager().GetLoadedScenes())
                scene->SetLoadingState(LudexScene::kLoaded);
            GetRuntimeSceneManager().UnloadAllForReplace();
            BindingsTest::TearDown();
        }

        // The state is set by hand after creation, so a test can keep a scene in kLoading for as
        // long as it needs.
        LudexScene* NewScene(const char* path, int32_t buildIndex, LudexScene::LoadingState state)
        {
            LudexScene* scene = GetRuntimeSceneManager().CreateScene(kMemSceneLoad, path, "", nullptr, buildIndex, 0);
            scene->SetLoadingState(state);
            return scene;
        }
        // Moves a new active object into the given scene. The transform has to leave its present
        // root list before it joins another, and the order of calls is the order in which the
        // scene reports its roots.
        GameObject& AddRoot(LudexScene* scene, const char* name)
        {
            GameObject& go = m_Objects.Add(name);
            go.Activate();
            Transform* t = go.QueryTransform();
            LudexScene::RemoveRoot(*t);
            LudexScene::AddRoot(*scene, *t);
            return go;
        }

        SceneTests::SceneBuilder m_Objects;
    };
}

TEST_F(SceneBindingsTest, ScenesAreReadByHandle)
{
    LudexScene* level = NewScene("Assets/Scenes/Level1.scene", 3, LudexScene::kLoaded);
    // Created last, which makes it the last entry in the manager's list; the GetSceneAt check
    // below depends on that.
    LudexScene* loading = NewScene("Assets/Scenes/Menu.scene", 0, LudexScene::kLoading);
    GameObject& first = AddRoot(level, "First");
    GameObject& second = AddRoot(level, "Second");
    const char* scene = "LudexEngine.SceneManagement.Scene::";
    auto isValid = ICall<uint8_t (*)(int32_t)>((std::string(scene) + "IsValidInternal").c_str());
    auto name = ICall<ScriptingStringPtr (*)(int32_t)>((std::string(scene) + "GetNameInternal").c_str());
    auto isLoaded = ICall<uint8_t (*)(int32_t)>((std::string(scene) + "GetIsLoadedInternal").c_str());
    auto buildIndex = ICall<int32_t (*)(int32_t)>((std::string(scene) + "GetBuildIndexInternal").c_str());
    auto rootCount = ICall<int32_t (*)(int32_t)>((std::string(scene) + "GetRootCountInternal").c_str());
    ASSERT_TRUE(isValid && name && isLoaded && buildIndex && rootCount);

    // The name is the file name without folder and extension: "Assets/Scenes/Level1.scene" reads
    // as "Level1". A scene still loading is valid but not loaded. The last two rows have no scene,
    // and there the build index is -1, since 0 is a real index.
    struct Case
    {
        int32_t handle;
        uint8_t valid;
        const char* name;
        uint8_t loaded;
        int32_t buildIndex;
        int32_t roots;
    } cases[] = {{level->GetHandle(), 1, "Level1", 1, 3, 2}, {loading->GetHandle(), 1, "Menu", 0, 0, 0},
        {0, 0, nullptr, 0, -1, 0}, {987654, 0, nullptr, 0, -1, 0}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.valid, isValid(c.handle)) << c.handle;
        ScriptingStringPtr text = name(c.handle);
        // Null on either side is turned into the same text, so a missing name can be compared and
        // printed like a real one.
        EXPECT_EQ(c.name ? c.name : "(null)", text ? Str(text) : std::string("(null)")) << c.handle;
        EXPECT_EQ(c.loaded, isLoaded(c.handle)) << c.handle;
        EXPECT_EQ(c.buildIndex, buildIndex(c.handle)) << c.handle;
        EXPECT_EQ(c.roots, rootCount(c.handle)) << c.handle;
    }

    // Roots go into the list's items; its size is set and its version moves on.
    auto roots = ICall<void (*)(int32_t, ScriptingObjectPtr)>(
        (std::string(scene) + "GetRootGameObjectsInternal").c_str());
    auto* list = ostrel::New<System::Collections::Generic::List<System::Object*>>();
    // Only the item array is given, and the size stays 0. Room is therefore measured by the
    // array's length, 4, and not by the list's count.
    list->_items = ostrel::Array<System::Object*>::New(4);
    const int32_t version = list->_version;
    roots(level->GetHandle(), FromOstrel(list));
    EXPECT_EQ(2, list->_size);
    // The version moves by one for the whole fill, although two roots were written.
    EXPECT_EQ(version + 1, list->_version);
    EXPECT_EQ(Wrap(&first), FromOstrel(list->_items->Data()[0]));
    EXPECT_EQ(Wrap(&second), FromOstrel(list->_items->Data()[1]));
    // An item array without room for every root is refused before anything is written.
    auto* small = ostrel::New<System::Collections::Generic::List<System::Object*>>();
    small->_items = ostrel::Array<System::Object*>::New(1);
    EXPECT_EQ("ArgumentException: The list has room for 1 root game objects; the scene has 2.",
        Describe(Raised([&] { roots(level->GetHandle(), FromOstrel(small)); })));
    // Size, version and first slot are all untouched, which shows that the room check comes before
    // the first write.
    EXPECT_EQ(0, small->_size);
    EXPECT_EQ(0, small->_version);
    EXPECT_EQ(nullptr, small->_items->Data()[0]);

    // The manager's list: its length is the count, a position outside it writes no scene and raises.
    const char* manager = "LudexEngine.SceneManagement.SceneManager::";
    auto sceneCount = ICall<int32_t (*)()>((std::string(manager) + "get_sceneCount").c_str());
    auto sceneAt = ICall<void (*)(int32_t, int32_t*)>((std::string(manager) + "GetSceneAt_Injected").c_str());
    auto active = ICall<void (*)(int32_t*)>((std::string(manager) + "GetActiveScene_Injected").c_str());
    const int count = GetRuntimeSceneManager().GetLoadedSceneCount();
    EXPECT_EQ(count, sceneCount());
    // A value that the call must overwrite, so that a call writing nothing is noticed.
    int32_t written = -5;
    sceneAt(count - 1, &written);
    EXPECT_EQ(loading->GetHandle(), written);
    // One past the end and one before the start, the nearest positions outside the list.
    for (int32_t index : {count, -1})
    {
        written = -5;
        EXPECT_EQ("IndexOutOfRangeException: Scene index \"" + std::to_string(index) + "\" is out of range.",
            Describe(Raised([&] { sceneAt(index, &written); })));
        // The output is set to handle 0, no scene, even though the call raises.
        EXPECT_EQ(0, written) << index;
    }
    LudexScene* current = GetRuntimeSceneManager().GetActiveScene();
    written = -5;
    active(&written);
    // Without an active scene the call writes 0 instead of leaving the output alone.
    EXPECT_EQ(current ? current->GetHandle() : 0, written);

    // The scene of objects kept across loads answers by handle but is not in the list.
    LudexScene& kept = GetRuntimeSceneManager().GetDontDestroyOnLoadScene();
    EXPECT_EQ(1, isValid(kept.GetHandle()));
    for (int32_t i = 0; i < sceneCount(); ++i)
    {
        sceneAt(i, &written);
        EXPECT_NE(kept.GetHandle(), written);
    }
}

TEST_F(SceneBindingsTest, ARefusedLoadAnswersNullAndLogsWhy)
{
    auto load = ICall<ScriptingObjectPtr (*)(ScriptingStringPtr, int32_t, LoadSceneParameters*, uint8_t)>(
        "LudexEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal_Injected");
    LoadSceneParameters parameters;
    // A name is reported by name. Without one the build index is reported, as with 4242, and with
    // neither a name nor a valid index the message says that both are invalid.
    struct Case
    {
        const char* name;
        int32_t buildIndex;
        const char* logged;
    } cases[] = {{"NoSuchLevel", -1, "Scene 'NoSuchLevel' couldn't be loaded"},
        {nullptr, -1, "Cannot load scene: Invalid scene name (empty string) and invalid build index -1"},
        {"", 4242, "Scene with build index: 4242 couldn't be loaded"}};
    for (const Case& c : cases)
    {
        // A new capture for each case, so the count of one below covers this call alone.
        LogCapture log;
        const int before = GetRuntimeSceneManager().GetLoadedSceneCount();
        EXPECT_EQ(nullptr, load(c.name ? ScriptingApi::NewString(c.name) : nullptr, c.buildIndex, &parameters, 0));
        // Fatal on purpose, because the next line reads the first message.
        ASSERT_EQ(1u, log.Count()) << c.logged;
        // Searching backwards from position 0 can only match at the start, so 0 means that the
        // message begins with the expected text. What follows it is left open.
        EXPECT_EQ(0u, log.Messages()[0].rfind(c.logged, 0)) << log.Messages()[0];
        // A refused load must not leave a half-made scene in the list.
        EXPECT_EQ(before, GetRuntimeSceneManager().GetLoadedSceneCount());
    }
}

TEST_F(SceneBindingsTest, TheFinalizerDropsTheManagedSidesReferenceOnly)
{
    auto destroy = ICall<void (*)(AsyncOperation*)>("LudexEngine.AsyncOperation::InternalDestroy");
    ASSERT_NE(nullptr, destroy);
    // Null is accepted and does nothing.
    destroy(nullptr);
    int destroyed = 0;
    // The new operation starts with one reference, the managed side's. Retain makes it two,
    // InternalDestroy drops it to one and clears the managed object, and the final Release
    // destroys it.
    FinalizedOperation* operation = LUDEX_NEW(FinalizedOperation, kMemTest)(&destroyed);
    operation->SetManagedObject(ScriptingApi::NewObject(TestClass("Calculator")));
    operation->Retain();  // the loader's reference
    destroy(operation);
    EXPECT_EQ(0, destroyed);
    EXPECT_EQ(nullptr, operation->GetManagedObject());
    operation->Release();
    EXPECT_EQ(1, destroyed) << "the last reference destroys it";
}
