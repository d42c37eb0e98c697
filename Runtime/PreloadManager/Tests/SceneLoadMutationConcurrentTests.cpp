#include <gtest/gtest.h>

#include <dirent.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/PreloadManager/Fuzz/SceneLoadFuzzDriver.h"
#include "Runtime/Utilities/Tests/TestTempFolder.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFileSystem.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "Testing/FuzzSupport.h"
#include "Testing/LogCapture.h"

// A player data folder with one damaged file loads through the persistent manager and as scenes,
// and every object the load made goes again.
TEST(SceneLoadMutationTests, DamagedFileSetsLoadAndUnload)
{
    ObjectModelTests::EnsureObjectModelStarted();
    TestTempFolder folder;
    LogCapture quiet;
    std::mt19937 random(31337);
    const std::vector<std::vector<uint8_t>> seeds = scene_load_fuzz::Seeds(folder.Path());
    ASSERT_EQ(5 * scene_load_fuzz::kFileCount, seeds.size());
    for (const std::vector<uint8_t>& seed : seeds)
    {
        ASSERT_EQ(nullptr, scene_load_fuzz::Run(seed.data(), seed.size(), folder.Path()));
        for (int round = 0; round < 4; ++round)
        {
            std::vector<uint8_t> bytes = seed;
            fuzz_support::Mutate(bytes, random);
            const char* failure = scene_load_fuzz::Run(bytes.data(), bytes.size(), folder.Path());
            ASSERT_EQ(nullptr, failure) << failure << " for " << BytesToHexString(bytes.data(), bytes.size()).c_str();
        }
    }
}

namespace
{
    // The virtual file system's memory files mounted for a test, and unmounted after it.
    struct MountedMemoryFiles
    {
        MountedMemoryFiles()
        {
            createdFileSystem = GetVirtualFileSystem() == nullptr;
            if (createdFileSystem)
                CreateVirtualFileSystem();
            memory = GetVirtualFileSystem()->GetMemoryFileSystem();
            mounted = GetVirtualFileSystem()->Mount(memory);
        }
        ~MountedMemoryFiles()
        {
            if (mounted)
                GetVirtualFileSystem()->Unmount(memory);
            if (createdFileSystem)
                DestroyVirtualFileSystem();
        }
        MountedMemoryFiles(const MountedMemoryFiles&) = delete;
        MountedMemoryFiles& operator=(const MountedMemoryFiles&) = delete;

        bool createdFileSystem = false;
        MemoryFileSystem* memory = nullptr;
        bool mounted = false;
    };

    // Memory files, and a read manager kept over the runs as the fuzz target keeps it: its open files
    // outlive a run.
    struct FuzzTargetFiles
    {
        FuzzTargetFiles()
        {
            if (createdReadManager)
                CreateAsyncReadManager();
        }
        ~FuzzTargetFiles()
        {
            if (createdReadManager)
                DestroyAsyncReadManager();
        }
        FuzzTargetFiles(const FuzzTargetFiles&) = delete;
        FuzzTargetFiles& operator=(const FuzzTargetFiles&) = delete;

        MountedMemoryFiles memoryFiles;
        bool createdReadManager = GetAsyncReadManager() == nullptr;
    };
}

// The same loads with the data folder in the memory file system, as the fuzz target runs them: the
// undamaged scene still loads with its two roots and damaged ones unload cleanly.
TEST(SceneLoadMutationTests, DamagedFileSetsLoadFromMemoryFiles)
{
    ObjectModelTests::EnsureObjectModelStarted();
    TestTempFolder folder;
    LogCapture quiet;
    MountedMemoryFiles memoryFiles;
    ASSERT_TRUE(memoryFiles.mounted);
    std::mt19937 random(4711);
    for (const std::vector<uint8_t>& seed : scene_load_fuzz::Seeds(folder.Path()))
    {
        std::vector<uint8_t> bytes = seed;
        for (int round = 0; round < 2; ++round)
        {
            const char* failure = scene_load_fuzz::Run(bytes.data(), bytes.size(), folder.Path(),
                "mem:/scene-test/data");
            EXPECT_EQ(nullptr, failure) << failure << " for " << BytesToHexString(bytes.data(), bytes.size()).c_str();
            fuzz_support::Mutate(bytes, random);
        }
    }
    EXPECT_FALSE(FileSystemEntry((folder / "data").c_str()).Exists());
}

namespace
{
    // The kept fuzz inputs, found above the test executable; empty when there is no source tree.
    std::string RegressionInputFolder()
    {
        char exe[4096];
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
        if (n <= 0)
            return std::string();
        std::string dir(exe, size_t(n));
        for (size_t slash; (slash = dir.rfind('/')) != std::string::npos && slash > 0;)
        {
            dir.resize(slash);
            std::string candidate = dir + "/Runtime/PreloadManager/Fuzz/corpus/SceneLoadFuzz";
            struct stat info;
            if (stat(candidate.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
                return candidate;
        }
        return std::string();
    }
}

// Every kept fuzz input loads and unloads cleanly.
TEST(SceneLoadMutationTests, RegressionInputsLoadAndUnload)
{
    ObjectModelTests::EnsureObjectModelStarted();
    const std::string inputs = RegressionInputFolder();
    ASSERT_FALSE(inputs.empty());
    TestTempFolder folder;
    LogCapture quiet;
    DIR* dir = opendir(inputs.c_str());
    ASSERT_NE(nullptr, dir);
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.')
            names.push_back(entry->d_name);
    closedir(dir);
    EXPECT_GE(names.size(), 10u);
    for (const std::string& name : names)
    {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(scene_load_fuzz::ReadFile(inputs + "/" + name, bytes)) << name;
        const char* failure = scene_load_fuzz::Run(bytes.data(), bytes.size(), folder.Path());
        EXPECT_EQ(nullptr, failure) << failure << " for " << name;
    }
}

// A damaged scene naming its shared file in other letter case opens it under that spelling; the
// runs after it must still write, damage and load the file itself from the memory file system.
TEST(SceneLoadMutationTests, AFileNamedInOtherLetterCaseIsWrittenAndDamagedNext)
{
    ObjectModelTests::EnsureObjectModelStarted();
    const std::string inputs = RegressionInputFolder();
    ASSERT_FALSE(inputs.empty());
    TestTempFolder folder;
    LogCapture quiet;
    FuzzTargetFiles files;
    ASSERT_TRUE(files.memoryFiles.mounted);
    for (const char* name : {"other-letter-case-1-scene-names-shared-file", "other-letter-case-2-shared-file-kept",
             "other-letter-case-3-shared-file-damaged"})
    {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(scene_load_fuzz::ReadFile(inputs + "/" + name, bytes)) << name;
        const char* failure = scene_load_fuzz::Run(bytes.data(), bytes.size(), folder.Path(), "mem:/scene-case/data");
        EXPECT_EQ(nullptr, failure) << failure << " for " << name;
    }
}

// A file opened under a spelling of its path other than the driver's own (a trailing separator, other
// letter case) is the same file: the runs after it must still write, damage and load it.
TEST(SceneLoadMutationTests, AFileOpenedUnderAnotherSpellingIsWrittenAndDamagedNext)
{
    ObjectModelTests::EnsureObjectModelStarted();
    TestTempFolder folder;
    LogCapture quiet;
    FuzzTargetFiles files;
    ASSERT_TRUE(files.memoryFiles.mounted);
    const std::string data = "mem:/scene-spelling/data";
    const uint8_t undamaged[] = {0x20};
    ASSERT_EQ(nullptr, scene_load_fuzz::Run(undamaged, sizeof(undamaged), folder.Path(), data));
    for (const char* spelling : {"level0/", "LEVEL0", "sharedassets0.assets/"})
    {
        {
            scene_load_fuzz::Session session(data);
            EXPECT_NE(nullptr,
                GetPersistentManager().GetStreamForPath(core::string((data + "/" + spelling).c_str()), 0))
                << spelling;
        }
        // The file damaged (cut short), loaded, then written back and loaded whole.
        const uint8_t file = spelling[0] == 's' ? 2 : 1;
        const uint8_t cut[] = {uint8_t(0x20 | file), 0x00, 0x40};
        const char* failure = scene_load_fuzz::Run(cut, sizeof(cut), folder.Path(), data);
        EXPECT_EQ(nullptr, failure) << failure << " after " << spelling;
        failure = scene_load_fuzz::Run(undamaged, sizeof(undamaged), folder.Path(), data);
        EXPECT_EQ(nullptr, failure) << failure << " after " << spelling;
    }
}

// Storage rebuilt for a tree that a member left behind leaves that member without storage, not on
// the freed one; it gets its own storage and destroys cleanly.
TEST(SceneLoadMutationTests, RebuiltStorageLeavesNoMemberOnTheOldStorage)
{
    ObjectModelTests::EnsureObjectModelStarted();
    GameObject& parent = CreateGameObject("Parent", "Transform", nullptr);
    GameObject& child = CreateGameObject("Child", "Transform", nullptr);
    Transform* p = parent.QueryTransform();
    Transform* c = child.QueryTransform();
    c->SetParent(p, false);
    ASSERT_EQ(p->GetTransformAccessNoSync().hierarchy, c->GetTransformAccessNoSync().hierarchy);
    p->GetChildrenInternal().clear();
    c->SetParentInternal(nullptr);
    p->CreateHierarchyForTree();
    EXPECT_FALSE(c->HasHierarchy());
    EXPECT_EQ(1u, p->GetHierarchyTransformCount());
    c->CreateHierarchyForTree();
    EXPECT_EQ(1u, c->GetHierarchyTransformCount());
    DestroyObjectHighLevel(&child);
    DestroyObjectHighLevel(&parent);
}

// Two transforms of one line of descent merged either way (as the repair of a game object with two
// transforms merges them): the target ends with the source's children and no walk to the root loops.
TEST(SceneLoadMutationTests, MergedTransformsOfOneLineLeaveNoCycle)
{
    ObjectModelTests::EnsureObjectModelStarted();
    struct Case
    {
        int source, target;
    };
    // Indices in the line top -> middle -> bottom -> leaf.
    for (const Case c : {Case{1, 2}, Case{0, 2}, Case{1, 0}, Case{2, 0}})
    {
        GameObject* line[4];
        for (int i = 0; i < 4; ++i)
        {
            line[i] = &CreateGameObject("Line", "Transform", nullptr);
            if (i > 0)
                line[i]->QueryTransform()->SetParent(line[i - 1]->QueryTransform(), false);
        }
        Transform* source = line[c.source]->QueryTransform();
        Transform* target = line[c.target]->QueryTransform();
        MergeTransforms(source, target, false);
        SCOPED_TRACE(testing::Message() << "source " << c.source << ", target " << c.target);
        EXPECT_EQ(nullptr, source->GetParent());
        EXPECT_EQ(0, source->GetChildrenCount());
        for (int i = 0; i < 4; ++i)
        {
            if (i == c.source)
                continue;
            int steps = 0;
            for (Transform* t = line[i]->QueryTransform(); t && steps <= 4; t = t->GetParent())
                ++steps;
            EXPECT_LE(steps, 4) << "the walk up from " << i << " loops";
        }
        if (c.source + 1 != c.target)
        {
            EXPECT_EQ(target, line[c.source + 1]->QueryTransform()->GetParent());
        }
        EXPECT_TRUE(target->GetRoot().HasHierarchy());
        std::vector<GameObject*> roots;
        for (int i = 0; i < 4; ++i)
            if (line[i]->QueryTransform()->GetParent() == nullptr)
                roots.push_back(line[i]);
        for (GameObject* root : roots)
            DestroyObjectHighLevel(root);
    }
}

namespace
{
    GameObject* LoadedGameObject(const char* name)
    {
        dynamic_array<Object*> found(kMemTempAlloc);
        Object::FindObjectsOfType(TypeOf<GameObject>(), found);
        for (Object* o : found)
            if (std::string(o->GetName()) == name)
                return static_cast<GameObject*>(o);
        return nullptr;
    }
}

// A scene file whose hierarchy a damaged file would give: a child handle to nothing, a transform
// whose game object handle is broken, a child whose father handle is broken, a game object whose
// list names no transform while its transform names it. The scene is repaired before it wakes,
// with the repairs logged, and its objects destroy cleanly.
TEST(SceneLoadMutationTests, DamagedHierarchiesAreRepairedBeforeTheyWake)
{
    ObjectModelTests::EnsureObjectModelStarted();
    TestTempFolder folder;
    const std::string data = folder / "data";
    ASSERT_EQ(0, mkdir(data.c_str(), 0755));
    GameObject* made[7] = {};
    Transform* nowhere = nullptr;
    Transform* standIn = nullptr;
    const bool written = PlayerDataFixture::Write(data, PlayerDataPacking::kLooseFiles,
        [&](ObjectFileSetWriter& writer) {
            made[0] = &CreateGameObject("Lost", "Transform", nullptr);
            made[1] = &CreateGameObject("Owner", "Transform", nullptr);
            made[2] = &CreateGameObject("Disowned", "Transform", nullptr);
            made[3] = &CreateGameObject("Parent", "Transform", nullptr);
            made[4] = &CreateGameObject("Runaway", "Transform", nullptr);
            made[2]->QueryTransform()->SetParent(made[1]->QueryTransform(), false);
            made[4]->QueryTransform()->SetParent(made[3]->QueryTransform(), false);
            made[5] = &CreateGameObject("Relisted", "Transform", nullptr);
            made[6] = &CreateGameObject("Kid", "Transform", nullptr);
            made[6]->QueryTransform()->SetParent(made[5]->QueryTransform(), false);
            for (int i = 0; i < 7; ++i)
            {
                writer.Place(*made[i], "level0", 1000 + 10 * i);
                writer.Place(*made[i]->QueryTransform(), "level0", 1001 + 10 * i);
            }
            // Stored as null handles: a child that is not in the file, a game object, a father.
            nowhere = ObjectModelTests::NewTestObject<Transform>();
            made[0]->QueryTransform()->GetChildrenInternal().push_back(nowhere);
            made[2]->QueryTransform()->SetGameObjectInternal(nullptr);
            made[4]->QueryTransform()->SetParentInternal(nullptr);
            // The list's transform entry stored as a null handle.
            Transform* relisted = made[5]->QueryTransform();
            made[5]->RemoveComponentAtIndex(0);
            standIn = ObjectModelTests::NewTestObject<Transform>();
            made[5]->AppendComponentNoAwake(standIn);
            relisted->SetGameObjectInternal(made[5]);
        });
    Transform* relisted = made[6]->QueryTransform()->GetParent();
    made[5]->RemoveComponentAtIndex(0);
    made[5]->AppendComponentNoAwake(relisted);
    Object::DestroyObject(standIn);
    made[0]->QueryTransform()->GetChildrenInternal().clear();
    made[2]->QueryTransform()->SetGameObjectInternal(made[2]);
    made[4]->QueryTransform()->SetParentInternal(made[3]->QueryTransform());
    Object::DestroyObject(nowhere);
    DestroyObjectHighLevel(made[0]);
    DestroyObjectHighLevel(made[1]);
    DestroyObjectHighLevel(made[3]);
    DestroyObjectHighLevel(made[5]);
    ASSERT_TRUE(written);

    scene_load_fuzz::Session session(data);
    LogCapture log;
    EXPECT_EQ(7, session.LoadScenes());  // "Garage", "Ramp", "Lost", "Owner", "Parent", "Runaway" and "Relisted"
    for (const char* message : {"CheckConsistency: Transform child can't be loaded",
             "Component (Transform) has a broken GameObject reference. Fixing!",
             "CheckConsistency: Transform child has another parent",
             "Component could not be loaded when loading game object. Cleaning up!",
             "CheckConsistency: GameObject does not reference component Transform. Fixing."})
        EXPECT_TRUE(log.Contains(message)) << message;
    EXPECT_FALSE(log.Contains("Transform component could not be found on game object. Adding one!"));

    GameObject* lost = LoadedGameObject("Lost");
    GameObject* owner = LoadedGameObject("Owner");
    GameObject* disowned = LoadedGameObject("Disowned");
    GameObject* parent = LoadedGameObject("Parent");
    GameObject* runaway = LoadedGameObject("Runaway");
    ASSERT_TRUE(lost && owner && disowned && parent && runaway);
    EXPECT_EQ(0, lost->QueryTransform()->GetChildrenCount());
    EXPECT_EQ(disowned, disowned->QueryTransform()->GetGameObjectPtr());
    ASSERT_EQ(1, owner->QueryTransform()->GetChildrenCount());
    EXPECT_EQ(disowned->QueryTransform(), &owner->QueryTransform()->GetChild(0));
    EXPECT_EQ(0, parent->QueryTransform()->GetChildrenCount());
    EXPECT_EQ(nullptr, runaway->QueryTransform()->GetParent());
    // The transform that names its game object is taken back: one transform, with its child.
    GameObject* relistedObject = LoadedGameObject("Relisted");
    ASSERT_NE(nullptr, relistedObject);
    EXPECT_EQ(1, relistedObject->GetComponentCount());
    ASSERT_NE(nullptr, relistedObject->QueryTransform());
    EXPECT_EQ(1, relistedObject->QueryTransform()->GetChildrenCount());

    // Destroying a parent takes its repaired children and leaves no link to freed objects.
    DestroyObjectHighLevel(owner);
    EXPECT_EQ(nullptr, LoadedGameObject("Disowned"));
    DestroyObjectHighLevel(parent);
    DestroyObjectHighLevel(runaway);
    DestroyObjectHighLevel(lost);
    DestroyObjectHighLevel(relistedObject);
    EXPECT_EQ(nullptr, LoadedGameObject("Kid"));
}

// Game objects of the scene's shared assets with broken links: one whose list names no transform
// while its transform names it; one whose list names a component that names a third game object,
// which does not list it. The shared assets wake one object at a time; each is repaired before it
// wakes, so every component ends up listed by the one game object it names, and goes with it.
TEST(SceneLoadMutationTests, SharedGameObjectsWithBrokenListsAreRepairedBeforeTheyWake)
{
    ObjectModelTests::EnsureObjectModelStarted();
    TestTempFolder folder;
    const std::string data = folder / "data";
    ASSERT_EQ(0, mkdir(data.c_str(), 0755));
    GameObject* unlisted = nullptr;
    GameObject* lister = nullptr;
    GameObject* named = nullptr;
    Transform* transform = nullptr;
    Component* prop = nullptr;
    const bool written = PlayerDataFixture::Write(data, PlayerDataPacking::kLooseFiles,
        [&](ObjectFileSetWriter& writer) {
            unlisted = &CreateGameObject("Unlisted", "Transform", nullptr);
            lister = &CreateGameObject("Lister", "Transform", "FixtureProp", nullptr);
            named = &CreateGameObject("Named", "Transform", nullptr);
            transform = unlisted->QueryTransform();
            prop = lister->GetComponentAtIndex(1);
            int64_t localID = 500;
            for (GameObject* go : {unlisted, lister, named})
                for (int i = -1; i < go->GetComponentCount(); ++i)
                    writer.Place(i < 0 ? static_cast<Object&>(*go) : *go->GetComponentAtIndex(i),
                        "sharedassets0.assets", localID++);
            unlisted->RemoveComponentAtIndex(0);
            transform->SetGameObjectInternal(unlisted);
            prop->SetGameObjectInternal(named);
        });
    unlisted->AppendComponentNoAwake(transform);
    prop->SetGameObjectInternal(lister);
    for (GameObject* go : {unlisted, lister, named})
        DestroyObjectHighLevel(go);
    ASSERT_TRUE(written);

    scene_load_fuzz::Session session(data);
    LogCapture log;
    EXPECT_EQ(2, session.LoadScenes());
    for (const char* message : {"CheckConsistency: GameObject does not reference component Transform. Fixing.",
             "Component (FixtureProp) added to multiple GameObjects! Removing it!",
             "CheckConsistency: GameObject does not reference component FixtureProp. Fixing."})
        EXPECT_TRUE(log.Contains(message)) << message;
    EXPECT_FALSE(log.Contains("Transform component could not be found on game object. Adding one!"));
    GameObject* loaded[3] = {LoadedGameObject("Unlisted"), LoadedGameObject("Lister"), LoadedGameObject("Named")};
    const int components[3] = {1, 1, 2};
    std::vector<int32_t> ids;
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_NE(nullptr, loaded[i]) << i;
        ASSERT_TRUE(loaded[i]->IsPersistent()) << i;
        ASSERT_EQ(components[i], loaded[i]->GetComponentCount()) << i;
        for (int c = 0; c < loaded[i]->GetComponentCount(); ++c)
        {
            EXPECT_EQ(loaded[i], loaded[i]->GetComponentAtIndex(c)->GetGameObjectPtr()) << i << " " << c;
            ids.push_back(loaded[i]->GetComponentAtIndex(c)->GetInstanceID());
        }
    }
    EXPECT_NE(nullptr, loaded[0]->QueryTransform());
    for (GameObject* go : loaded)
        DestroyObjectHighLevel(go);
    for (int32_t id : ids)
        EXPECT_EQ(nullptr, Object::IDToPointer(id)) << id;
}
