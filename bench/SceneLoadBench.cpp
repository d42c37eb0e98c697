// Loading a scene of 10,000 objects (5,000 game objects with their transforms, 500 roots with nine
// children each) with LoadSceneSync, additively next to an empty active scene: from the player data
// archive with LZ4 blocks, against the same scene as a loose uncompressed file, in the same run.
// The loaded scene is unloaded again outside the timing. Reported as objects per second.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"

#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/File/FileVFS.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Tests/TestTempFolder.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "Tools/ArchiveWriter/ArchiveWriter.h"
#include "Tools/SerializedFileWriter/ObjectFileSetWriter.h"
#include "bench/BenchObjectModel.h"

namespace
{
    const int kRoots = 500;
    const int kChildrenPerRoot = 9;
    // 500 roots * (1 + 9) game objects * 2 for the transform beside each one = 10,000.
    const int kObjects = kRoots * (1 + kChildrenPerRoot) * 2;

    struct SceneData
    {
        TestTempFolder folder;
        std::string loosePath;
        std::string packedPath;
    };
    // Held by pointer so that main decides when it goes: after the preload manager and before the
    // file systems.
    SceneData* g_Data = nullptr;

    // Builds the hierarchy once and writes the same object set twice, as a loose folder and as an
    // archive, so the two benchmarks load equal content. The live objects are destroyed at the
    // end; what the benchmarks load comes from the files.
    void WriteScene()
    {
        ObjectFileSetWriter writer;
        std::vector<GameObject*> roots;
        // Local ids run on without gaps from 1. Root 0 gets 1 and its transform 2, its first child
        // 3 and 4; a root with its nine children uses 20 ids, so root 1 starts at 21.
        int64_t local = 1;
        for (int r = 0; r < kRoots; ++r)
        {
            GameObject& root = CreateGameObject(("Root" + std::to_string(r)).c_str(), "Transform", nullptr);
            roots.push_back(&root);
            writer.Place(root, "level0", local++);
            writer.Place(*root.QueryTransform(), "level0", local++);
            for (int c = 0; c < kChildrenPerRoot; ++c)
            {
                GameObject& child = CreateGameObject(("Child" + std::to_string(c)).c_str(), "Transform", nullptr);
                // The parent is set before anything is written, so the files hold the hierarchy.
                // LoadScene relies on this when it expects 500 roots and not 5,000.
                child.QueryTransform()->SetParent(root.QueryTransform(), false);
                writer.Place(child, "level0", local++);
                writer.Place(*child.QueryTransform(), "level0", local++);
            }
        }

        const std::string loose = g_Data->folder / "loose";
        const std::string packed = g_Data->folder / "packed";
        CreateDirectoryRecursive(loose.c_str());
        CreateDirectoryRecursive(packed.c_str());
        writer.WriteToFolder(loose);
        std::vector<ArchiveWriterFile> files;
        for (ObjectFileSetWriter::File& file : writer.Write())
            files.push_back(ArchiveWriterFile{file.name, std::string(file.bytes.begin(), file.bytes.end()),
                kArchiveNodeSerializedFile});
        ArchiveWriterOptions options;
        options.blockTypes = {2};
        WriteArchiveFile(packed + "/data.ludex3d", files, options);
        // No level0 file is put into the packed folder itself. The packed path set below is found
        // through the archive installed here, so this must come before the first load from it.
        GetVirtualFileSystem()->InstallPlayerData(core::string(packed.c_str()),
            core::string((packed + "/data.ludex3d").c_str()));
        g_Data->loosePath = loose + "/level0";
        g_Data->packedPath = packed + "/level0";
        // Done only after both writes, because the writer was given references to these objects.
        for (GameObject* root : roots)
            DestroyObjectHighLevel(root);
    }

    // Loads the scene next to the empty active one; the caller unloads it.
    LudexScene* LoadOnce(const std::string& path)
    {
        const uint8_t zeroGUID[16] = {};
        LoadSceneSettings additive;
        additive.loadMode = kSceneLoadAdditive;
        // Both benchmarks pass the same scene name and settings; the file path is the only thing
        // that differs between them.
        return GetRuntimeSceneManager().LoadSceneSync("Assets/Scenes/Bench.scene", path.c_str(), "", zeroGUID, -1,
            additive);
    }

    // Times LoadOnce alone. The check and the unload run while the clock is paused, and unloading
    // in each iteration keeps loaded scenes from piling up, so later loads meet the same
    // conditions as the first.
    void LoadScene(benchmark::State& state, const std::string& path)
    {
        for (auto _ : state)
        {
            LudexScene* scene = LoadOnce(path);
            state.PauseTiming();
            // Worked out before the unload, as the scene must not be touched afterwards. A null
            // scene counts as a failed load, and so does one with a wrong number of roots.
            const bool loaded = scene && scene->RootCount() == kRoots;
            if (scene)
                GetRuntimeSceneManager().UnloadScene(scene, true);
            state.ResumeTiming();
            if (!loaded)
            {
                state.SkipWithError("the scene did not load");
                // SkipWithError does not leave a range-based benchmark loop by itself, so the
                // break is needed to stop.
                break;
            }
        }
        // The library divides a rate counter by the measured time: 20 loads in one second of timed
        // work are shown as 200,000 objects per second.
        state.counters["objects/s"] = benchmark::Counter(double(kObjects) * double(state.iterations()),
            benchmark::Counter::kIsRate);
    }

    void BM_SceneFromLooseFile(benchmark::State& state)
    {
        LoadScene(state, g_Data->loosePath);
    }
    void BM_SceneFromLZ4Archive(benchmark::State& state)
    {
        LoadScene(state, g_Data->packedPath);
    }
}

// Wall-clock time also counts the time the main thread spends waiting for reads, which its CPU
// time would miss.
BENCHMARK(BM_SceneFromLooseFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SceneFromLZ4Archive)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    StartObjectModelForBenchmarks();
    InitializeManagerContext();
    CreateVirtualFileSystem();
    CreateAsyncReadManager();
    InitPersistentManager();
    // WriteScene stores both paths in this object, so it has to exist first, and the virtual file
    // system must be up before the archive is installed in it.
    g_Data = new SceneData;
    WriteScene();
    // The loads are additive and need an active scene beside them; this one stays empty and active
    // during the runs.
    GetRuntimeSceneManager().CreateAndActivateEmptyScene();

    RunWarmBenchmarks(&argc, argv);

    // Teardown goes roughly backwards through the setup: the persistent manager, created last, is
    // cleaned up before the async read manager, and the virtual file system beneath them goes
    // after both.
    DestroyPreloadManager();
    delete g_Data;
    CleanupPersistentManager();
    DestroyAsyncReadManager();
    DestroyVirtualFileSystem();
    GetMemoryManager().ThreadCleanup();
    return 0;
}
