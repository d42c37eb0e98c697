// Loaded scenes and their root transforms. Only what the object model needs exists so far: the
// list of scenes, the active scene, root membership and the move of a game object between scenes.
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/dynamic_array.h"

class GameObject;

class LudexScene
{
public:
    enum LoadingState { kNotLoaded = 0, kLoading = 1, kLoaded = 2, kUnloading = 3 };

    LudexScene(int32_t handle, const char* name);

    int32_t GetHandle() const { return m_Handle; }
    const char* GetName() const { return m_Name.c_str(); }
    LoadingState GetLoadingState() const { return m_LoadingState; }
    void SetLoadingState(LoadingState state) { m_LoadingState = state; }

    // Roots in the order they joined.
    int GetRootCount() const;
    void GetRoots(dynamic_array<Transform*>& out) const;

    static void AddRootToScene(LudexScene& scene, Transform& transform);
    static void RemoveRootFromScene(Transform& transform, bool notify);

private:
    int32_t m_Handle;
    core::string m_Name;
    LoadingState m_LoadingState;
    TransformSceneNode m_Roots;
};

class RuntimeSceneManager
{
public:
    RuntimeSceneManager();
    ~RuntimeSceneManager();

    // Creates a loaded scene, most recently added last.
    LudexScene* CreateScene(const char* name);
    void DestroyScene(LudexScene* scene);
    LudexScene* GetActiveScene() const;
    void SetActiveScene(LudexScene* scene) { m_ActiveScene = scene; }
    LudexScene* GetSceneByHandle(int32_t handle) const;
    int GetLoadedSceneCount() const { return int(m_Scenes.size()); }
    const dynamic_array<LudexScene*>& GetLoadedScenes() const { return m_Scenes; }

private:
    dynamic_array<LudexScene*> m_Scenes;
    LudexScene* m_ActiveScene;
    int32_t m_NextHandle;
};

RuntimeSceneManager& GetRuntimeSceneManager();

// Scene bookkeeping of a game object that moved between scenes.
void MoveGameObjectToScene(GameObject& gameObject, LudexScene* newScene, LudexScene* oldScene);
