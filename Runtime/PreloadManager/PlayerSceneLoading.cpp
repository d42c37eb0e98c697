/*
 * Carries out the world-wide steps around a scene load: emptying the loaded scenes, refreshing
 * global engine state afterwards, resetting platform input and sending a message to the active
 * game objects. The unload and the broadcast work in two passes: they first gather instance IDs,
 * then look each ID up again before acting on it, because handling one object can remove another
 * that is still on the list.
 */
#include "Runtime/PreloadManager/PlayerSceneLoading.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageParameterTypes.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Utilities/PlatformTime.h"

void UnloadWorldForSingleLoad()
{
    const uint64_t start = GetHighPrecisionTicks();
    RuntimeSceneManager& manager = GetRuntimeSceneManager();
    dynamic_array<LudexScene*> scenes(kMemTempAlloc);
    for (LudexScene* scene : manager.GetLoadedScenes())
        if (scene->GetLoadingState() == LudexScene::kLoaded)
        {
            // The state changes before anything is destroyed, so code run by the destruction
            // already sees kUnloading.
            scene->SetLoadingState(LudexScene::kUnloading);
            scenes.push_back(scene);
        }
    dynamic_array<Transform*> roots(kMemTempAlloc);
    dynamic_array<int32_t> doomed(kMemTempAlloc);
    for (LudexScene* scene : scenes)
    {
        scene->GetRoots(roots);
        // Only the root is tested and listed, not its children, so a protected root keeps its
        // whole hierarchy out of this loop's list.
        for (Transform* root : roots)
            if (GameObject* go = root->GetGameObjectPtr())
                if (!go->IsProtected())
                    doomed.push_back(go->GetInstanceID());
        // Listed without a protection test, as the destroy loop tests each object again. They
        // follow their scene's roots, so the game objects go first.
        for (int32_t id : scene->GetOwnedObjects())
            doomed.push_back(id);
    }
    // By ID: destroying one object may take others with it.
    for (int32_t id : doomed)
        if (Object* object = Object::FindInstanceIDInMemory(id, true))
            if (!object->IsProtected())
                DestroyObjectHighLevel(object);
    GlobalCallbacks::Get().didUnloadSceneObjects.Invoke();
    manager.UnloadAllForReplace();
    // The time includes the callbacks and the manager's own unloading; 0.25 s prints as 250.000000
    // ms.
    const double ms = TicksToSeconds(GetHighPrecisionTicks() - start) * 1000.0;
    ConsoleDetailPrintf("UnloadTime: %f ms\n", ms);
}

void AfterSceneLoadHousekeeping()
{
    GlobalCallbacks::Get().didLoadScene.Invoke();
    // The old scene's temporaries and the device's cached state go with it.
    if (RenderBufferManager* buffers = GetRenderBufferManagerPtr())
        buffers->GarbageCollect(0);
    GetGfxDevice().InvalidateState();
    // Runs after the callbacks, so managed objects that listeners let go of there can be collected
    // in the same pass.
    ScriptingApi::GCCollect();
    // The loaded renderers enter the renderer scene before anything renders them.
    UpdateSceneForRendering();
    if (Object* physics = GetManagerFromContext(kPhysicsManager))
        physics->AwakeFromLoad(0);
    if (DelayedCallManager* calls = GetDelayedCallManagerPtr())
        calls->Update(DelayedCallManager::kAfterLoadingCompleted);
    if (QualitySettings* quality = GetQualitySettingsPtr())
        quality->ApplySettings(quality->GetCurrentIndex(), false);
}

namespace
{
    void NoPlatformInputReset() {}
    PlatformInputResetFunction s_PlatformInputReset = &NoPlatformInputReset;
}

void PlatformInputReset()
{
    s_PlatformInputReset();
}

void SetPlatformInputResetFunction(PlatformInputResetFunction function)
{
    s_PlatformInputReset = function != nullptr ? function : &NoPlatformInputReset;
}

void BroadcastMessage(const MessageIdentifier& message, int32_t value)
{
    // Receivers may create, destroy or deactivate game objects: the list is taken first.
    dynamic_array<int32_t> receivers(kMemTempAlloc);
    ActiveGameObjectLists& lists = GetActiveGameObjectLists();
    // Each list is a ring: the walk starts after the head, whose own object is not read, and ends
    // on reaching the head again. Tagged objects receive the message before untagged ones.
    for (GameObjectListNode* list : {&lists.tagged, &lists.untagged})
        for (GameObjectListNode* n = list->next; n && n != list; n = n->next)
            if (n->object)
                receivers.push_back(n->object->GetInstanceID());
    for (int32_t id : receivers)
    {
        // An earlier receiver may have destroyed or deactivated this one, which then gets no
        // message. Objects activated during the broadcast are not on the list and get none from
        // this call.
        GameObject* go = dynamic_ludex_cast<GameObject>(Object::FindInstanceIDInMemory(id, true));
        if (!go || !go->IsActive())
            continue;
        MessageArgument argument(value, TypeOf<int>());
        go->SendMessageAny(message, argument);
    }
}
