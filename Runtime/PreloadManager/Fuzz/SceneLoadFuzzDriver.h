// A player data folder with one damaged file, loaded through the persistent manager or as the
// first scene (then the second one added). The files are the test fixture's ("globalgamemanagers",
// "level0", "sharedassets0.assets", "level1", "sharedassets1.assets"). The first byte picks the
// file (bits 0-2), replaces it by the rest of the input (bit 3) or applies the rest as a cut (two
// bytes) and edits (three bytes each: offset, value), and picks the load (bit 5): the picked file
// through the persistent manager, with referenced objects produced as read (bit 6), or the scene
// loads (the second scene only when the picked file is one it reads). Every object the load made
// is destroyed again and the engine state put back. The loaded folder is on disk or, named
// "mem:/...", in the virtual file system's memory file system, which the caller keeps mounted.
// Shared by the fuzz target and the mutation test. The object model must be running.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Player/PlayerLoadFirstScene.h"
#include "Runtime/PreloadManager/LoadSceneOperation.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/SceneManager/BuildSettings.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializationCaching/ResourceImage.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "Testing/PlayerDataFixture.h"

namespace scene_load_fuzz
{
    const char* const kFiles[] = {"globalgamemanagers", "level0", "sharedassets0.assets", "level1",
        "sharedassets1.assets"};
    const size_t kFileCount = sizeof(kFiles) / sizeof(kFiles[0]);

    inline bool ReadFile(const std::string& path, std::vector<uint8_t>& out)
    {
        FILE* file = std::fopen(path.c_str(), "rb");
        if (!file)
            return false;
        out.clear();
        uint8_t chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), file)) > 0;)
            out.insert(out.end(), chunk, chunk + n);
        std::fclose(file);
        return true;
    }

    inline bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file)
            return false;
        const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        return std::fclose(file) == 0 && written;
    }

    inline bool InMemory(const std::string& path)
    {
        return path.compare(0, 5, "mem:/") == 0;
    }

    // Writes a data file on disk or in the memory file system.
    inline bool WriteDataFile(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        if (!InMemory(path))
            return WriteFile(path, bytes);
        FileAccessor file;
        uint64_t written = 0;
        const bool ok = file.OpenPath(path.c_str(), kWritePermission) &&
            (bytes.empty() || (file.Write(bytes.size(), bytes.data(), &written) && written == bytes.size()));
        return file.Close() && ok;
    }

    // The fixture's files, written once into folder and read back; empty when they cannot be.
    inline const std::vector<std::vector<uint8_t>>& Pristine(const std::string& folder)
    {
        static std::vector<std::vector<uint8_t>> files;
        if (files.empty() && PlayerDataFixture::Write(folder, PlayerDataPacking::kLooseFiles))
        {
            files.resize(kFileCount);
            for (size_t i = 0; i < kFileCount; ++i)
                if (!ReadFile(folder + "/" + kFiles[i], files[i]))
                    files.clear();
        }
        return files;
    }

    inline size_t LiveObjectCount()
    {
        InstanceIDToObjectMap* map = Object::GetInstanceIDToObjectMap();
        return map ? map->size() : 0;
    }

    // The instance IDs alive now, sorted. Into a list kept from one run to the next: a set of them
    // made a block per object every run.
    inline void LiveInstanceIDs(std::vector<int32_t>& ids)
    {
        ids.clear();
        if (InstanceIDToObjectMap* map = Object::GetInstanceIDToObjectMap())
        {
            ids.reserve(map->size());
            for (const auto& entry : *map)
                ids.push_back(entry.first);
        }
        std::sort(ids.begin(), ids.end());
    }

    // Destroys every object not in before (sorted): game objects first (they take their components
    // along), then the rest, each looked up again since an earlier destruction may have taken it.
    // The map is walked once: with a table grown large its walk cost more than the destructions.
    inline void DestroyObjectsSince(const std::vector<int32_t>& before)
    {
        static std::vector<int32_t>* const made = new std::vector<int32_t>();
        made->clear();
        if (InstanceIDToObjectMap* map = Object::GetInstanceIDToObjectMap())
            for (const auto& entry : *map)
                if (!std::binary_search(before.begin(), before.end(), entry.first))
                    made->push_back(entry.first);
        for (int pass = 0; pass < 2; ++pass)
        {
            for (int32_t id : *made)
            {
                InstanceIDToObjectMap* map = Object::GetInstanceIDToObjectMap();
                auto it = map->find(id);
                if (it == map->end() || (pass == 0 && !dynamic_ludex_cast<GameObject>(it->second)))
                    continue;
                DestroyObjectHighLevel(it->second);
            }
        }
    }

    // A load that made many objects leaves the instance-ID table with that many buckets, and every
    // later walk of it (two a run) visits them all: the table is rebuilt at about its live size.
    inline void ShrinkInstanceIDTable()
    {
        InstanceIDToObjectMap* map = Object::GetInstanceIDToObjectMap();
        if (!map)
            return;
        size_t wanted = core::hash_detail::kMinBuckets;
        while (wanted < 4 * map->size())
            wanted *= 2;
        if (map->bucket_count() > 4 * wanted)
            map->resize(wanted);
    }

    // The undamaged files as earlier runs opened them, each kept with a reference: opening one
    // parses its header and type list and compares the types with the running code's, which took
    // much of a run for the files the input leaves alone. The damaged file is opened anew each run
    // and not kept; a kept file is not handed out while its file on disk or in memory is damaged,
    // and is valid again once the file is written back as it was. Only a file opened under the
    // driver's own path for it is kept: a damaged scene may name one in another spelling the file
    // systems take for the same file (other letter case, a trailing separator), and a file kept
    // under that name would keep its read handle open, and its bytes, when the file is written.
    struct KeptFiles
    {
        struct Entry
        {
            core::string path;
            SerializedFile* file;
        };
        std::mutex mutex;
        std::vector<Entry> entries;
        // The name of the file damaged this run (one of kFiles), or null. Not a string of its own:
        // a block kept from one run to the next made runs end with more allocations than they
        // freed, and each such run was run again for a leak check.
        const char* damagedName = nullptr;
        // The data folder the driver writes the files into (its string lives as long as it is set).
        const char* folder = nullptr;

        // Never destroyed: the files stay reachable until the process ends.
        static KeptFiles& Get()
        {
            static KeptFiles* kept = new KeptFiles();
            return *kept;
        }

        // The path ends in "/<name>" in any letter case: the files are looked up without it, so a
        // damaged scene may name one in other letters.
        static bool Names(const core::string& path, const char* name)
        {
            const size_t length = std::strlen(name);
            return path.size() > length && path[path.size() - length - 1] == '/' &&
                StrICmp(path.c_str() + (path.size() - length), name) == 0;
        }

        bool IsDamaged(const core::string& path) const { return damagedName && Names(path, damagedName); }

        // The path is "<folder>/<one of kFiles>", byte for byte.
        bool IsDriversPath(const core::string& path) const
        {
            if (!folder)
                return false;
            const size_t folderLength = std::strlen(folder);
            if (path.size() <= folderLength + 1 || std::memcmp(path.data(), folder, folderLength) != 0 ||
                path[folderLength] != '/')
                return false;
            const std::string_view name(path.data() + folderLength + 1, path.size() - folderLength - 1);
            return std::any_of(std::begin(kFiles), std::end(kFiles), [&](const char* file) { return name == file; });
        }

        void SetFolder(const char* folderOrNull)
        {
            std::lock_guard<std::mutex> lock(mutex);
            folder = folderOrNull;
        }

        // Before a file is written: the read manager keeps a file open for each kept one, under the
        // name it was opened by, and a file held open cannot be written twice.
        void CloseReadersOf(const char* name)
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (const Entry& entry : entries)
                if (Names(entry.path, name))
                    AsyncReadCloseCachedFile(entry.path.c_str());
        }

        void SetDamaged(const char* nameOrNull)
        {
            std::lock_guard<std::mutex> lock(mutex);
            damagedName = nameOrNull;
        }

        void ForgetAll()
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (const Entry& entry : entries)
                entry.file->Release();
            entries.clear();
        }
    };

    // The engine's persistent manager, but undamaged files are opened once per process.
    class KeepingPersistentManager : public PathNamePersistentManager
    {
    public:
        KeepingPersistentManager() : PathNamePersistentManager(kMemSerialization) {}

    protected:
        SerializedFile* OpenSerializedFile(const core::string& resolvedPath, ResourceImageGroup& images,
            uint32_t options, int32_t& error) override
        {
            KeptFiles& kept = KeptFiles::Get();
            {
                std::lock_guard<std::mutex> lock(kept.mutex);
                if (kept.IsDamaged(resolvedPath))
                    return PathNamePersistentManager::OpenSerializedFile(resolvedPath, images, options, error);
                for (const KeptFiles::Entry& entry : kept.entries)
                    if (entry.path == resolvedPath)
                    {
                        for (ResourceImage*& image : images.resourceImages)
                        {
                            delete image;
                            image = nullptr;
                        }
                        entry.file->Retain();
                        error = kSerializedFileLoadSuccess;
                        return entry.file;
                    }
            }
            SerializedFile* file = PathNamePersistentManager::OpenSerializedFile(resolvedPath, images, options, error);
            std::lock_guard<std::mutex> lock(kept.mutex);
            if (file && kept.IsDriversPath(resolvedPath))
            {
                file->Retain();
                kept.entries.push_back({resolvedPath, file});
            }
            return file;
        }
    };

    // The global managers' slot types as InitializeManagerContext fills them from the type table,
    // looked up by name on the first session only: the lookups took about a percent of a scene load.
    inline void FillManagerTypes()
    {
        static const ManagerContext filled = [] {
            InitializeManagerContext();
            return GetManagerContextRecord();
        }();
        std::copy(std::begin(filled.managerTypes), std::end(filled.managerTypes),
            GetManagerContextRecord().managerTypes);
    }

    // Set by the fuzz target only: tests end their process with no loading thread left running.
    inline bool& KeepLoadingThread()
    {
        static bool keep = false;
        return keep;
    }

    // The main thread's wait for the loading thread between integration steps. On a core the two
    // share (the process pinned to one) a yield hands it over, and the next step mostly finds the
    // operation read; a nap there cost two context switches whenever it ended too early. When the
    // loading thread runs on another core a yield comes back at once, and spinning on yields took a
    // second core and a system call each turn: after a few such yields in a row the wait naps.
    class LoadingWait
    {
    public:
        void Progressed() { m_QuickYields = 0; }

        void Wait()
        {
            if (m_QuickYields >= kQuickYieldsBeforeNaps)
            {
                Thread::Sleep(kNapSeconds);
                return;
            }
            const std::chrono::steady_clock::time_point before = std::chrono::steady_clock::now();
            Thread::Yield();
            if (std::chrono::steady_clock::now() - before < kQuickYield)
                ++m_QuickYields;
            else
                m_QuickYields = 0;
        }

    private:
        static constexpr int kQuickYieldsBeforeNaps = 4;
        static constexpr std::chrono::microseconds kQuickYield{5};
        static constexpr double kNapSeconds = 0.00002;
        int m_QuickYields = 0;
    };

    // Loads the data folder (the current directory) and ends it all again.
    class Session
    {
    public:
        explicit Session(const std::string& folder)
        {
            m_CreatedFileSystem = GetVirtualFileSystem() == nullptr;
            if (m_CreatedFileSystem)
                CreateVirtualFileSystem();
            m_PreviousDirectory = SetCurrentDirectory(folder.c_str());
            m_CreatedReadManager = GetAsyncReadManager() == nullptr;
            if (m_CreatedReadManager)
                CreateAsyncReadManager();
            LiveInstanceIDs(m_Before);
            m_PreviousManager = GetPersistentManagerPtr();
            SetPersistentManager(nullptr);
            m_SavedContext = GetManagerContextRecord();
            FillManagerTypes();
            SetPersistentManager(new KeepingPersistentManager());
            InitPersistentManager();
        }
        ~Session()
        {
            // The fuzz target keeps an idle loading thread for the next run (starting and stopping
            // one made much of a run's time); one with work left is always stopped.
            if (!KeepLoadingThread() || GetPreloadManager().HasPendingOperations())
                DestroyPreloadManager();
            RuntimeSceneManager& scenes = GetRuntimeSceneManager();
            while (Transform* root = scenes.GetDontDestroyOnLoadScene().GetFirstRoot())
                DestroyObjectHighLevel(root->GetGameObjectPtr());
            scenes.AbortLoadingScenes();
            scenes.UnloadAllForReplace();
            DestroyObjectsSince(m_Before);
            GetManagerContextRecord() = m_SavedContext;
            CleanupPersistentManager();
            SetPersistentManager(m_PreviousManager);
            if (m_CreatedReadManager)
                DestroyAsyncReadManager();
            SetCurrentDirectory(m_PreviousDirectory.c_str());
            if (m_CreatedFileSystem)
                DestroyVirtualFileSystem();
        }
        Session(const Session&) = delete;
        Session& operator=(const Session&) = delete;

        // Every object of one file, read on the main thread. The undamaged files add nothing a run
        // of their own does not reach, and reading them took most of the run.
        void LoadFile(const char* name, bool produceReferences)
        {
            PersistentManager& pm = GetPersistentManager();
            pm.LoadFileThreaded(name, nullptr, nullptr, -1, produceReferences ? 2 : 0, nullptr, 0);
            pm.IntegrateAllThreadedObjects(0);
        }

        // The build settings as the engine start makes them current, then the first scene and, when
        // withSecond, the second one added. Returns the first scene's root count.
        int LoadScenes(bool withSecond = true)
        {
            PersistentManager& pm = GetPersistentManager();
            Object* build = PPtr<Object>::FromInstanceID(
                pm.InstanceIDFromPathAndLocalID("globalgamemanagers", kBuildSettings + 1));
            if (dynamic_ludex_cast<BuildSettings>(build))
                SetManagerInContext(kBuildSettings, build);
            RuntimeSceneManager& scenes = GetRuntimeSceneManager();
            scenes.CreateAndActivateEmptyScene();
            const BuildSettings* settings = GetBuildSettings();
            const uint8_t zeroGUID[16] = {};
            LoadSceneSettings first;
            first.loadMode = kSceneLoadFirstScene;
            LudexScene* scene = LoadSync(settings ? settings->GetScenePath(0) : core::string(), "level0",
                "sharedassets0.assets", zeroGUID, 0, first);
            const int roots = scene ? scene->RootCount() : -1;
            if (scene)
                scene->Release();
            if (!withSecond)
                return roots;
            LoadSceneSettings additive;
            additive.loadMode = kSceneLoadAdditive;
            if (LudexScene* second = LoadSync(PlayerDataFixture::kLevel1Path, "level1", "sharedassets1.assets",
                    zeroGUID, 1, additive))
                second->Release();
            return roots;
        }

    private:
        // One list for every session (there is one at a time), never freed: kept from run to run,
        // it is not grown again.
        static std::vector<int32_t>& BeforeList()
        {
            static std::vector<int32_t>* const list = new std::vector<int32_t>();
            return *list;
        }

        // A synchronous load as the player's, polling the loading thread without the engine's naps
        // between integration steps (they made most of a run's time). Returns the scene with a
        // reference taken, or null when it is no longer listed.
        static LudexScene* LoadSync(const core::string& path, const char* sceneFile, const char* sharedAssets,
            const uint8_t* guid, int32_t buildIndex, LoadSceneSettings settings)
        {
            settings.mustCompleteNextFrame = true;
            RuntimeSceneManager& scenes = GetRuntimeSceneManager();
            LudexScene* scene = nullptr;
            LoadSceneOperation* operation = scenes.LoadScene(path, sceneFile, sharedAssets, guid, buildIndex, settings,
                &scene);
            scene->AddReference();
            PreloadManager& preload = GetPreloadManager();
            LoadingWait wait;
            while (preload.HasPendingOperations())
            {
                if (preload.UpdateStep(PreloadManager::kUpdateStepIgnoreActivation, 16))
                    wait.Progressed();
                else
                    wait.Wait();
            }
            operation->Release();
            for (LudexScene* listed : scenes.GetLoadedScenes())
                if (listed == scene)
                    return scene;
            scene->Release();
            return nullptr;
        }

        bool m_CreatedFileSystem = false;
        bool m_CreatedReadManager = false;
        core::string m_PreviousDirectory;
        std::vector<int32_t>& m_Before = BeforeList();
        PersistentManager* m_PreviousManager = nullptr;
        ManagerContext m_SavedContext;
    };

    // Null when the checks hold, else what failed. folder holds the pristine files (written on the
    // first call) and, unless dataFolder names another, the "data" folder that is loaded.
    inline const char* Run(const uint8_t* data, size_t size, const std::string& folder,
        const std::string& dataFolderOrEmpty = std::string())
    {
        const std::vector<std::vector<uint8_t>>& pristine = Pristine(folder);
        if (pristine.empty())
            return "the fixture files cannot be written";
        const uint8_t control = size > 0 ? data[0] : 0;
        const size_t damaged = (control & 7) % kFileCount;
        std::vector<uint8_t> bytes;
        if (control & 8)
            bytes.assign(data + 1, data + size);
        else
        {
            bytes = pristine[damaged];
            size_t i = 1;
            if (i + 2 <= size)
            {
                const size_t cut = size_t(data[i]) << 8 | data[i + 1];
                if (cut != 0 && cut < bytes.size())
                    bytes.resize(cut);
                i += 2;
            }
            for (; i + 3 <= size && !bytes.empty(); i += 3)
                bytes[(size_t(data[i]) << 8 | data[i + 1]) % bytes.size()] = data[i + 2];
        }
        const std::string dataFolder = dataFolderOrEmpty.empty() ? folder + "/data" : dataFolderOrEmpty;
        // What the data folder holds since the last run: only files whose bytes change are written.
        static std::string s_WrittenFolder;
        static std::vector<std::vector<uint8_t>> s_Written;
        static std::vector<bool> s_Known;
        if (s_WrittenFolder != dataFolder)
        {
            if (InMemory(dataFolder))
            {
                FileSystemEntry entry(dataFolder.c_str());
                if (!entry.Exists() && !entry.CreateDirectory())
                    return "the data folder cannot be made";
            }
            else
                mkdir(dataFolder.c_str(), 0755);
            KeptFiles::Get().ForgetAll();
            s_WrittenFolder = dataFolder;
            KeptFiles::Get().SetFolder(s_WrittenFolder.c_str());
            s_Written.assign(kFileCount, std::vector<uint8_t>());
            s_Known.assign(kFileCount, false);
        }
        for (size_t i = 0; i < kFileCount; ++i)
        {
            const std::vector<uint8_t>& wanted = i == damaged ? bytes : pristine[i];
            if (s_Known[i] && s_Written[i] == wanted)
                continue;
            s_Known[i] = false;
            KeptFiles::Get().CloseReadersOf(kFiles[i]);
            if (!WriteDataFile(dataFolder + "/" + kFiles[i], wanted))
                return "the data files cannot be written";
            s_Written[i] = wanted;
            s_Known[i] = true;
        }

        KeptFiles::Get().SetDamaged(bytes == pristine[damaged] ? nullptr : kFiles[damaged]);
        const bool undamaged = (control & 8) == 0 && size <= 1;
        const size_t before = LiveObjectCount();
        int roots = 0;
        // Damage that makes the build settings too old is refused through the fatal action, which
        // ends the process; here the read stops instead.
        const FatalActionHook previousFatalAction = GetFatalActionHook();
        SetFatalActionHook([](const LogEntry&) {});
        {
            Session session(dataFolder);
            if ((control & 0x20) == 0)
                session.LoadFile(kFiles[damaged], (control & 0x40) != 0);
            else
                roots = session.LoadScenes(damaged == 0 || damaged >= 3);
        }
        SetFatalActionHook(previousFatalAction);
        ShrinkInstanceIDTable();
        if (undamaged && (control & 0x20) && roots != 2)
            return "the undamaged first scene did not load with its two roots";
        if (LiveObjectCount() != before)
            return "objects made by the load outlived its end";
        return nullptr;
    }

    // Each file replaced by itself and cut in half, under each kind of load.
    inline std::vector<std::vector<uint8_t>> Seeds(const std::string& folder)
    {
        std::vector<std::vector<uint8_t>> seeds;
        const std::vector<std::vector<uint8_t>>& pristine = Pristine(folder);
        for (size_t index = 0; index < pristine.size(); ++index)
        {
            const uint8_t file = uint8_t(index);
            for (uint8_t load : {0x00, 0x20, 0x40})
                seeds.push_back({uint8_t(file | load)});
            seeds.push_back(std::vector<uint8_t>(1, uint8_t(file | 0x08 | 0x20)));
            seeds.back().insert(seeds.back().end(), pristine[file].begin(), pristine[file].end());
            const size_t half = pristine[file].size() / 2;
            seeds.push_back({uint8_t(file), uint8_t(half >> 8), uint8_t(half)});
        }
        return seeds;
    }
}
