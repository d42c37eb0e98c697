/*
 * Activates an empty scene, then loads build index 0 either at once or through a queued operation,
 * returning the scene in both cases.
 */
#include "Runtime/Player/PlayerLoadFirstScene.h"

#include "Runtime/PreloadManager/LoadSceneOperation.h"
#include "Runtime/SceneManager/BuildSettings.h"
#include "Runtime/SceneManager/SceneManager.h"

LudexScene* PlayerLoadFirstScene(bool synchronous)
{
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    scenes.CreateAndActivateEmptyScene();
    const BuildSettings* build = GetBuildSettings();
    // Without build settings the path is empty, and the load still goes ahead by the name level0.
    const core::string path = build ? build->GetScenePath(0) : core::string();
    const uint8_t zeroGUID[16] = {};
    LoadSceneSettings settings;
    settings.loadMode = kSceneLoadFirstScene;
    if (synchronous)
        return scenes.LoadSceneSync(path, "level0", "sharedassets0.assets", zeroGUID, 0, settings);
    LudexScene* scene = nullptr;
    // The scene comes back through the last argument, so the returned operation's reference is
    // dropped here.
    scenes.LoadScene(path, "level0", "sharedassets0.assets", zeroGUID, 0, settings, &scene)->Release();
    return scene;
}
