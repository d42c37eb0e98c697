// Starting scene loads: by name or build index for scripts, by files for the player.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/PreloadManager/LoadSceneOperation.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/PreloadManager/UnloadUnusedAssetsOperation.h"
#include "Runtime/SceneManager/SceneManager.h"

// Returns null when ResolveSceneForLoad refuses the request, before any scene or operation exists.
// Otherwise the result is the operation from LoadScene, and the caller owns one reference that it
// has to release.
AsyncOperation* RuntimeSceneManager::LoadSceneAsyncNameIndex(const core::string& name, int32_t buildIndex,
    const LoadSceneParameters& parameters, bool mustCompleteNextFrame)
{
    ResolvedScene resolved;
    if (!ResolveSceneForLoad(name, buildIndex, resolved))
        return nullptr;
    LoadSceneSettings settings;
    // Any mode other than additive becomes a single load.
    settings.loadMode = parameters.loadSceneMode == kSceneLoadAdditive ? kSceneLoadAdditive : kSceneLoadSingle;
    settings.localPhysicsMode = parameters.localPhysicsMode;
    settings.mustCompleteNextFrame = mustCompleteNextFrame;
    const uint8_t zeroGUID[16] = {};
    return LoadScene(resolved.path, resolved.sceneFilePath, resolved.sharedAssetsPath, zeroGUID, resolved.buildIndex,
        settings);
}

// The scene is created and listed as loading before its operation is queued, so it can already be
// found while the load is pending. outScene is optional.
LoadSceneOperation* RuntimeSceneManager::LoadScene(const core::string& path, const core::string& sceneFilePath,
    const core::string& sharedAssetsPath, const uint8_t* guid, int32_t buildIndex, const LoadSceneSettings& settings,
    LudexScene** outScene)
{
    LudexScene* scene = CreateScene(kMemSceneLoad, path, sharedAssetsPath, guid, buildIndex, settings.localPhysicsMode);
    LoadSceneOperation* operation = LUDEX_NEW(LoadSceneOperation, kMemSceneLoad)(kMemSceneLoad, scene, sceneFilePath,
        settings.loadMode, settings.mustCompleteNextFrame);
    AddLoadingScene(scene);
    PreloadManager& preload = GetPreloadManager();
    preload.AddToQueue(operation);
    // A single load queues an unused-asset collection right behind itself. The returned reference
    // is not needed here, so it is released at once.
    if (settings.loadMode == kSceneLoadSingle)
        preload.CreateUnloadUnusedAssetsOperation(true, false)->Release();
    if (outScene)
        *outScene = scene;
    return operation;
}

LudexScene* RuntimeSceneManager::LoadSceneSync(const core::string& path, const core::string& sceneFilePath,
    const core::string& sharedAssetsPath, const uint8_t* guid, int32_t buildIndex, LoadSceneSettings settings)
{
    settings.mustCompleteNextFrame = true;
    LudexScene* scene = nullptr;
    LoadSceneOperation* operation = LoadScene(path, sceneFilePath, sharedAssetsPath, guid, buildIndex, settings,
        &scene);
    // This reference keeps the scene's memory valid through the wait, so the pointer can still be
    // compared with the list afterwards. It is dropped before returning, so the caller gets a
    // pointer without a reference.
    scene->AddReference();
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    // LoadScene handed over one reference, and nobody outside sees this operation.
    operation->Release();
    // A single load queued behind this one may already have replaced it.
    bool listed = false;
    for (LudexScene* s : m_Scenes)
        listed |= s == scene;
    scene->Release();
    return listed ? scene : nullptr;
}
