// Scenes and the scene manager: the list of scenes, which one is active, their root transforms and
// level managers, unloading and merging, and the scene of objects kept across scene loads.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/dynamic_array.h"

class AwakeFromLoadQueue;
class GameObject;
class Object;

enum SceneLoadMode : int32_t
{
    kSceneLoadSingle = 0,  // replaces the loaded scenes
    kSceneLoadAdditive = 1,
    kSceneLoadFirstScene = 2,  // the first scene at start-up
};

enum LocalPhysicsMode : int32_t
{
    kLocalPhysicsNone = 0,
    kLocalPhysics2D = 1,
    kLocalPhysics3D = 2,
};

// What the scripts ask for: loadSceneMode 0 single, 1 additive; localPhysicsMode a LocalPhysicsMode set.
struct LoadSceneParameters
{
    int32_t loadSceneMode = kSceneLoadSingle;
    int32_t localPhysicsMode = kLocalPhysicsNone;
};

// A build-list entry resolved to the files a scene load reads.
struct ResolvedScene
{
    core::string path;
    core::string sceneFilePath;     // "level%d"
    core::string sharedAssetsPath;  // "sharedassets%d.assets"
    int32_t buildIndex = -1;
};

// How a scene is loaded: mode 0 single, 1 additive, 2 the first scene; a LocalPhysicsMode set;
// whether the next preload update must finish it.
struct LoadSceneSettings
{
    int32_t loadMode = kSceneLoadSingle;
    int32_t localPhysicsMode = kLocalPhysicsNone;
    bool mustCompleteNextFrame = false;
};

class AsyncOperation;
class LoadSceneOperation;

class LudexScene
{
public:
    enum LoadingState : int32_t
    {
        kNotLoaded = 0,
        kLoading = 1,
        kLoaded = 2,
        kUnloading = 3
    };
    enum
    {
        kLevelManagerCount = 4
    };
    static constexpr int64_t kNoSceneKey = INT64_MIN;

    // Counted: starts with one reference, destroyed and freed under `label` when the last one goes.
    LudexScene(MemLabelId label, int32_t handle, const core::string& path, const core::string& sharedAssetsPath,
        const uint8_t* guid, int32_t buildIndex);
    LudexScene(const LudexScene&) = delete;
    LudexScene& operator=(const LudexScene&) = delete;

    void AddReference() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int32_t GetReferenceCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    MemLabelId GetMemoryLabel() const { return m_MemoryLabel; }
    int32_t GetHandle() const { return m_Handle; }
    const core::string& GetPath() const { return m_Path; }
    // The last component of the path without its extension.
    const char* GetName() const { return m_Name.c_str(); }
    const core::string& GetSharedAssetsPath() const { return m_SharedAssetsPath; }
    const uint8_t* GetGUID() const { return m_GUID; }
    int32_t GetBuildIndex() const { return m_BuildIndex; }
    LoadingState GetLoadingState() const { return m_LoadingState; }
    void SetLoadingState(LoadingState state) { m_LoadingState = state; }
    int64_t GetSceneKey() const { return m_SceneKey; }

    // Physics worlds of the scene's own: 0 when none was asked for, -1 once released.
    int32_t GetPhysicsScene2DHandle() const { return m_PhysicsScene2D; }
    int32_t GetPhysicsScene3DHandle() const { return m_PhysicsScene3D; }
    void CreatePhysicsWorlds(int32_t localPhysicsMode);

    // Objects loaded with the scene that are not in its hierarchy; destroyed with the scene.
    dynamic_array<int32_t>& GetOwnedObjects() { return m_OwnedObjects; }

    // Level managers: 0 occlusion culling, 1 render, 2 lightmap, 3 navigation-mesh settings
    // (manager-context slots 20 to 23). IDs are 0 when absent.
    int32_t GetLevelManagerID(int k) const { return m_LevelManagers[k]; }
    // The live manager of slot k (loaded on demand), or null.
    Object* GetLevelManager(int k) const;
    // Picks the managers out of group 0 of a loaded scene's awake queue (the first of a class wins)
    // and makes a fresh one of every manager class the scene lacks.
    void SetupLevelManagers(const AwakeFromLoadQueue& queue);
    // Makes the scene's managers the engine's current ones.
    void ActivateLevelManagers() const;
    // Destroys the managers and clears the slots; protected ones are only forgotten.
    void DestroyLevelManagers();

    // Roots in the order they joined.
    int RootCount() const;
    void GetRoots(dynamic_array<Transform*>& out) const;
    Transform* GetFirstRoot() const;
    // Links a root transform (nothing when it is linked already) and sets its scene.
    static void AddRoot(LudexScene& scene, Transform& transform);
    // Unlinks a root transform from its scene and clears its scene.
    static void RemoveRoot(Transform& transform);
    // Unlinks every root, clearing their scenes.
    void DetachAllRoots();

    // Scenes are released, not deleted; only the last Release and the manager end one.
    ~LudexScene();

private:
    MemLabelId m_MemoryLabel;
    std::atomic<int32_t> m_RefCount;
    int32_t m_Handle;
    core::string m_Path;
    core::string m_Name;
    core::string m_SharedAssetsPath;
    uint8_t m_GUID[16];
    int32_t m_BuildIndex;
    LoadingState m_LoadingState;
    int32_t m_LevelManagers[kLevelManagerCount];
    TransformSceneNode m_Roots;
    int64_t m_SceneKey;
    int32_t m_PhysicsScene3D;
    int32_t m_PhysicsScene2D;
    dynamic_array<int32_t> m_OwnedObjects;

    friend class RuntimeSceneManager;
};

class RuntimeSceneManager
{
public:
    explicit RuntimeSceneManager(MemLabelId label = kMemSceneManager);
    virtual ~RuntimeSceneManager();
    RuntimeSceneManager(const RuntimeSceneManager&) = delete;
    RuntimeSceneManager& operator=(const RuntimeSceneManager&) = delete;

    // A scene of the list or the scene of objects kept across loads; null when none has the handle.
    virtual LudexScene* GetSceneByHandle(int32_t handle) const;
    // Moves every root of source to destination, then unloads source.
    virtual void MergeScenes(LudexScene* source, LudexScene* destination);

    // A script's load request: resolves the scene in the build list and queues its load. Null, with
    // the reason logged, when the scene cannot be resolved. The caller owns one reference.
    AsyncOperation* LoadSceneAsyncNameIndex(const core::string& name, int32_t buildIndex,
        const LoadSceneParameters& parameters, bool mustCompleteNextFrame);
    // Creates the scene and queues its load; a single load also queues the collection of unused
    // assets. The caller owns one reference to the returned operation.
    LoadSceneOperation* LoadScene(const core::string& path, const core::string& sceneFilePath,
        const core::string& sharedAssetsPath, const uint8_t* guid, int32_t buildIndex,
        const LoadSceneSettings& settings, LudexScene** outScene = nullptr);
    // LoadScene, then every queued operation is finished before it returns.
    LudexScene* LoadSceneSync(const core::string& path, const core::string& sceneFilePath,
        const core::string& sharedAssetsPath, const uint8_t* guid, int32_t buildIndex, LoadSceneSettings settings);

    // Resolves a build-list entry by name (buildIndex -1) or by index.
    bool ResolveScene(const core::string& name, int32_t buildIndex, ResolvedScene& out) const;
    // ResolveScene, logging why a script's load request cannot be served when it fails.
    bool ResolveSceneForLoad(const core::string& name, int32_t buildIndex, ResolvedScene& out) const;

    // A new scene at the end of the list (state 0, not loaded), with its physics worlds. The list
    // holds the returned reference.
    LudexScene* CreateScene(MemLabelId label, const core::string& path, const core::string& sharedAssetsPath,
        const uint8_t* guid, int32_t buildIndex, int32_t localPhysicsMode);
    // A scene's load was queued: state 1, and the loading list takes a reference.
    void AddLoadingScene(LudexScene* scene);

    // A loaded scene without objects apart from a fresh set of level managers.
    LudexScene* CreateEmptyScene(int32_t localPhysicsMode);
    LudexScene* CreateAndActivateEmptyScene();

    bool CanUnloadScene(LudexScene* scene) const;
    bool UnloadScene(LudexScene* scene, bool destroyOwnedObjects);
    // Ends every loaded or unloading scene during a single load; scenes still loading stay.
    void UnloadAllForReplace();
    // Drops every scene still loading.
    void AbortLoadingScenes();

    bool SetActiveScene(LudexScene* scene);
    // The active scene, else the scene being integrated, else null.
    LudexScene* GetActiveScene() const;
    // Every scene of the list whose state is not 0.
    void CollectLoadedScenes(dynamic_array<LudexScene*>& out) const;

    // Moves a root game object (or the game object of a component on one) to the scene of
    // objects kept across loads.
    bool DontDestroyOnLoad(Object* object);
    LudexScene& GetDontDestroyOnLoadScene() { return m_DontDestroyOnLoadScene; }

    void BeginSceneIntegration(LudexScene* scene);
    // The scene whose integration is running (the innermost one), or null.
    LudexScene* GetIntegratingScene() const { return m_IntegratingStack.empty() ? nullptr : m_IntegratingStack.back(); }
    void EndSceneIntegration(LudexScene* scene, int32_t loadMode);

    // The list of scenes in creation order, whatever their state.
    int GetLoadedSceneCount() const { return int(m_Scenes.size()); }
    const dynamic_array<LudexScene*>& GetLoadedScenes() const { return m_Scenes; }
    const dynamic_array<LudexScene*>& GetLoadingScenes() const { return m_LoadingScenes; }

private:
    void EndScene(LudexScene* scene, bool destroyOwnedObjects);
    void RemoveFromList(dynamic_array<LudexScene*>& list, LudexScene* scene);
    static void MarkLevelManagersAsRoots(void* self, dynamic_array<int32_t>& roots);

    MemLabelId m_MemoryLabel;
    dynamic_array<LudexScene*> m_Scenes;
    dynamic_array<LudexScene*> m_LoadingScenes;
    LudexScene* m_ActiveScene;
    dynamic_array<LudexScene*> m_IntegratingStack;
    LudexScene m_DontDestroyOnLoadScene;
};

// Made at engine start and destroyed at shutdown.
RuntimeSceneManager& GetRuntimeSceneManager();

// Notifies that the hierarchy under a root game object moved from oldScene to newScene.
void MoveGameObjectToScene(GameObject& gameObject, LudexScene* newScene, LudexScene* oldScene);
