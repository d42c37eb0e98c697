#include "Runtime/Player/PlayerCoreLoopSteps.h"

#include "Runtime/2D/Sorting/SortingGroupManager.h"
#include "Runtime/2D/SpriteAtlas/SpriteAtlasManager.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Callbacks/EndOfFrameCallback.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GameObjects/BehaviourManager.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/AsyncGPUReadback.h"
#include "Runtime/Graphics/AsyncUploadUpdate.h"
#include "Runtime/Graphics/CustomRenderTexture.h"
#include "Runtime/Graphics/IntermediateRendererManager.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/Graphics/TextureStreamingManager.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Network/PlayerConnection.h"
#include "Runtime/Player/EngineSplashScreen.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/PlayerProfilerMarkers.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderUtilities.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/VR/VRDevice.h"

namespace
{
    typedef PlayerLoopCallbacks Slots;

    bool s_RenderThisFrame = true;
    bool s_FramePendingPresent = true;
    bool s_PresentOnFirstDraw = true;
    bool s_TextFieldInputAtFrameStart = false;
    PlayerCoreLoopHooks s_Hooks;

    // The "has work" words of the steps whose work depends on the device, batch mode or a hook
    // nobody in this engine stores; read again at the start of each frame.
    bool s_HasDevice = false;
    bool s_DeviceFrame = false;  // a device, outside batch mode
    bool s_Batchmode = false;
    bool s_AfterPresentHook = false;
    // Every device presents a frame at the end of the frame that drew it, so nothing presents
    // before the update.
    const bool kPresentBeforeUpdate = false;
    const bool kNoWork = false;

    // Calls an auxiliary hook when a module has stored one.
    void CallHook(int slot)
    {
        if (const PlayerLoopCallback hook = GetPlayerLoopCallbacks().slots[slot])
            hook();
    }

    GfxDevice* Device()
    {
        return IsNullGfxDevice() ? nullptr : &GetGfxDevice();
    }

    // Every device of this engine presents a frame at the end of the frame that drew it.
    bool ShouldPresentAfterDraw(GfxDevice&)
    {
        return true;
    }

    void RunDelayedCalls(int32_t mask)
    {
        if (!*DelayedCallManager::GetAnyRecordsWord())
            return;
        if (DelayedCallManager* calls = GetDelayedCallManagerPtr())
            calls->Update(mask);
    }

    void ActivateBackBuffer()
    {
        if (void (*activate)() = GetGfxDeviceSetupHooks().activateBackBuffer)
            activate();
    }

    void RenderDisplayOverlays(GfxDevice& device, int displayIndex)
    {
        const bool sRGBWrite = device.GetSRGBWrite();
        device.SetSRGBWrite(false);
        CallPlayerLoopDisplayHook(Slots::kHookIMGUIRepaint, displayIndex);
        device.SetSRGBWrite(sRGBWrite);
        // After the restore: the splash linearises its colours in the linear colour space, so it
        // draws with the frame's sRGB writes, as on the frames before the first scene; its fade over
        // the scene then starts from the colours last shown.
        EngineSplashScreen::DrawOverFrame();
    }

    // Only the main display is rendered by the player.
    bool IsDisplayRenderedByPlayer(int displayIndex)
    {
        return displayIndex == 0;
    }

    // The steps that call a hook: passed over without the hook, and while its word says it is idle.
    void SetHookStepWords()
    {
        SetPlayerLoopHasWork(Slots::kEarlyUpdateDeliverIosPlatformEvents,
            s_Hooks.deliverPlatformEvents ? s_Hooks.platformEventsPending : &kNoWork);
    }

    // ---- Initialization ----

    void PlayerUpdateTime()
    {
        GetTimeSource().Update();
        SetShaderTimeParams(-1.0f);
        if (!RenderManager::MayAnyCameraWantMotionVectors())
            return;
        RenderManager& cameras = GetRenderManager();
        if (!cameras.AnyCameraWantsMotionVectors())
            return;
        // Renderers keep last frame's matrix once per counted frame.
        GetRendererUpdateManager().IncrementFrameIndex();
        cameras.UpdateCameraMotionHistory();
    }

    // ---- EarlyUpdate ----

    void ExecuteMainThreadJobs()
    {
        if (BackgroundJobQueue* queue = GetBackgroundJobQueue())
            queue->ExecuteMainThreadJobs();
    }

    // The screen manager hears whether the pointer is inside the window (not in batch mode).
    void ProcessMouseInWindow()
    {
        GetScreenManager().UpdateCursorInsideWindow();
    }

    void PresentBeforeUpdate()
    {
        GfxDevice* device = Device();
        if (IsBatchmode() || device == nullptr)
            return;
        if (!ShouldPresentAfterDraw(*device) && s_FramePendingPresent)
            PlayerPresentFrame();
    }

    void ResetFrameStatsAfterPresent()
    {
        GfxDevice* device = Device();
        if (device && !ShouldPresentAfterDraw(*device))
            device->ResetFrameStats();
    }

    // Renderers visible last frame only hear that they became invisible; changes queued while
    // cameras rendered settle.
    void RendererNotifyInvisible()
    {
        // A frame that renders nothing leaves last frame's visibility as it was.
        if (s_RenderThisFrame)
            GetRendererScene().NotifyInvisibleAndApply();
    }

    void SpriteAtlasManagerUpdate()
    {
        GetSpriteAtlasManager().Update();
    }

    void SortingGroupsUpdate()
    {
        if (SortingGroupManager* manager = SortingGroupManager::Get())
            manager->Update();
    }

    void UpdateAsyncReadbackManager()
    {
        if (AsyncGPUReadbackManaged* manager = GetAsyncGPUReadbackManaged())
            manager->Update();
    }

    void UpdateCustomRenderTextures()
    {
        GfxDevice* device = Device();
        if (s_RenderThisFrame && device != nullptr && device->IsValidState())
            GetCustomRenderTextureManager().Update(false);
    }

    // Renderers whose transforms changed take their new bounds here, once the particles have
    // finished, so the rest of the frame (a batch frame too, which culls nothing) sees a current scene.
    void UpdateAllRenderers()
    {
        UpdateSceneForRendering();
    }

    void UpdateTextureStreamingManager()
    {
        GetTextureStreamingManager().Update();
    }

    void PollPlayerConnection()
    {
        GetPlayerConnection().Poll();
    }

    void UpdatePreloading()
    {
        PlayerMarkers::Scope marker(PlayerMarkers::gUpdatePreloading);
        if (PreloadManager* preload = GetPreloadManagerPtr())
            preload->UpdatePreloading();
    }

    // Temporary render textures left unused for this many frames are destroyed.
    constexpr int kTemporaryRenderTextureFrames = 15;

    void PlayerCleanupCachedData()
    {
        PlayerMarkers::Scope marker(PlayerMarkers::gPlayerCleanupCachedData);
        if (RenderBufferManager* buffers = GetRenderBufferManagerPtr())
            buffers->GarbageCollect(kTemporaryRenderTextureFrames);
        CallHook(Slots::kHookTextRenderingCleanup);
    }

    void UpdateInputManager()
    {
        if (!IsWorldPlayingThisFrame())
            return;
        GetInputState().ProcessInput();
    }

    void ScriptRunDelayedStartupFrame()
    {
        RunDelayedCalls(DelayedCallManager::kRunStartupFrame);
    }

    void DeliverIosPlatformEvents()
    {
        if (s_Hooks.deliverPlatformEvents)
            s_Hooks.deliverPlatformEvents();
    }

    // ---- FixedUpdate ----

    void ScriptRunBehaviourFixedUpdate()
    {
        if (IsWorldPlayingThisFrame())
            GetFixedBehaviourManager().Update();
    }

    void ScriptRunDelayedFixedFrameRate()
    {
        if (IsWorldPlayingThisFrame())
            RunDelayedCalls(DelayedCallManager::kRunFixedFrameRate);
    }

    // ---- PreUpdate ----

    void CheckTexFieldInput()
    {
        s_TextFieldInputAtFrameStart = GetInputState().GetTextFieldInput();
    }

    // ---- Update ----

    void ScriptRunBehaviourUpdate()
    {
        GetBehaviourManager().Update();
    }

    void ScriptRunDelayedDynamicFrameRate()
    {
        RunDelayedCalls(DelayedCallManager::kRunDynamicFrameRate);
    }

    void ScriptRunDelayedTasks()
    {
        if (s_Hooks.executeScriptTasks)
            s_Hooks.executeScriptTasks();
    }

    // ---- PreLateUpdate ----

    void ScriptRunBehaviourLateUpdate()
    {
        GetLateBehaviourManager().Update();
    }

    // A word of one of these steps while its slot holds it; a slot given another callback keeps the
    // word its owner gave it, or none.
    void SetOwnStepWord(int slot, PlayerLoopCallback step, const bool* word, const bool* formerWord)
    {
        PlayerLoopCallbacks& table = GetPlayerLoopCallbacks();
        if (table.slots[slot] == step)
            table.hasWork[slot] = word;
        else if (table.hasWork[slot] == formerWord)
            table.hasWork[slot] = nullptr;
    }

    void SetBehaviourPassWord(int slot, PlayerLoopCallback step, const bool* managerWord)
    {
        const bool* word = managerWord ? managerWord : &kNoWork;
        SetOwnStepWord(slot, step, word, word);
    }

    // What the hook flags and the words of the frame-complete step and the behaviour passes were
    // last worked out from: the table's slots and words (their generation) and the managers'
    // generation. While both hold, working them out again would write the same values.
    struct OwnStepWordInputs
    {
        bool valid = false;
        uint32_t managersGeneration = 0;
        uint32_t slotGeneration = 0;
    };
    OwnStepWordInputs s_OwnWordInputs;

    bool OwnStepWordsAreCurrent()
    {
        const OwnStepWordInputs& seen = s_OwnWordInputs;
        return seen.valid && seen.slotGeneration == g_PlayerLoopSlotGeneration &&
            seen.managersGeneration == BaseBehaviourManager::GetManagersGeneration();
    }

    void NoteOwnStepWords()
    {
        OwnStepWordInputs& seen = s_OwnWordInputs;
        seen.valid = true;
        seen.managersGeneration = BaseBehaviourManager::GetManagersGeneration();
        seen.slotGeneration = g_PlayerLoopSlotGeneration;
    }

    // ---- PostLateUpdate ----

    void PlayerSendFrameStarted()
    {
        CallHook(Slots::kHookXRFrameStarted);
        CallHook(Slots::kHookUnused122);
        CallHook(Slots::kHookNewInputBeforeRender);
        CallHook(Slots::kHookScriptBeforeRender);
    }

    // Passes that gave up on their programs outside a camera's render; an atomic flag when none did.
    void ShaderHandleErrors()
    {
        Shader::HandleShaderErrors();
    }

    void PlayerUpdateCanvases()
    {
        InvokeCanvasWillRenderHooks();
    }

    // Delivers the messages native plug-ins posted since the last frame.
    void ProcessWebSendMessages()
    {
        if (s_Hooks.processPluginMessages)
            s_Hooks.processPluginMessages();
    }

    void PlayerEmitCanvasGeometry()
    {
        CallHook(Slots::kHookCanvasEmitGeometryFirst);
        CallHook(Slots::kHookCanvasEmitGeometry);
    }

    void FinishFrameRendering()
    {
        if (s_RenderThisFrame && !IsBatchmode())
            PlayerRenderFrame(false);
    }

    // In batch mode nothing renders, so per-frame rendering state is dropped here instead. Frames
    // run in batch mode also have rendering switched off, so this does not wait for it.
    void BatchModeUpdate()
    {
        if (!IsBatchmode())
            return;
        GetIntermediateRendererManager().ClearAllIntermediateRenderers();
        RunFrameSyncPoint(kGfxJobsSyncEndOfFrame);
    }

    void PlayerSendFrameComplete()
    {
        if (!s_RenderThisFrame)
            return;
        PlayerMarkers::gPlayerEndOfFrame.Begin();
        RunDelayedCalls(DelayedCallManager::kEndOfFrame);
        PlayerMarkers::gPlayerEndOfFrame.End();
        CallHook(Slots::kHookXRFrameComplete);
    }

    void PresentAfterDraw()
    {
        GfxDevice* device = Device();
        if (!s_RenderThisFrame || IsBatchmode() || device == nullptr)
            return;
        const bool presentAfterDraw = ShouldPresentAfterDraw(*device);
        if (device->IsInsideFrame())
            device->EndFrame();
        // A frame skipped on a lost device leaves the previous one on screen.
        if ((presentAfterDraw || s_PresentOnFirstDraw) && s_FramePendingPresent)
            PlayerPresentFrame();
        s_PresentOnFirstDraw = false;
    }

    // Renderers queued for every camera last one frame.
    void ClearImmediateRenderers()
    {
        GetRendererScene().GetIntermediateRenderers().Clear(0);
    }

    void PlayerSendFramePostPresent()
    {
        if (s_RenderThisFrame)
            CallHook(Slots::kHookXRAfterPresent);
    }

    void UpdateResolution()
    {
        GetScreenManager().ApplyRequestedResolution();
    }

    void InputEndFrame()
    {
        GetInputState().InputEndFrame();
    }

    void TriggerEndOfFrame()
    {
        TriggerEndOfFrameCallbacks();
    }

    void GUIClearEvents()
    {
        GetGUIEventManager().Clear();
    }

    void ResetInputAxis()
    {
        IInputState& input = GetInputState();
        const bool textInput = input.GetTextFieldInput();
        if (textInput && !s_TextFieldInputAtFrameStart)
            input.ResetInputAxes();
        // Off now and at this frame's start: the next frame's start would note it off again.
        if (!textInput && !s_TextFieldInputAtFrameStart)
            InputManager::NoteTextFieldIdle();
    }

    void MemoryFrameMaintenance()
    {
        GetMemoryManager().FrameMaintenance(false);
    }

    void ProfilerEndFrame()
    {
        GfxDevice* device = Device();
        if (device && ShouldPresentAfterDraw(*device))
            device->ResetFrameStats();
    }

    void ScriptBeforeRender()
    {
        if (s_Hooks.invokeOnBeforeRender)
            s_Hooks.invokeOnBeforeRender();
    }
}

// Steps with nothing to do here (GPU timestamps, debug lines) stay unregistered: a null slot costs
// the loop one load and one branch. Steps that are idle for a while get a "has work" word.
void RegisterPlayerCoreLoopSteps()
{
    s_OwnWordInputs.valid = false;
    RefreshPlayerCoreStepWork();
    const struct
    {
        int slot;
        const bool* hasWork;
    } words[] = {
        {Slots::kEarlyUpdatePresentBeforeUpdate, &kPresentBeforeUpdate},
        {Slots::kEarlyUpdateResetFrameStatsAfterPresent, &kPresentBeforeUpdate},
        {Slots::kEarlyUpdateScriptRunDelayedStartupFrame, DelayedCallManager::GetAnyRecordsWord()},
        {Slots::kFixedUpdateScriptRunDelayedFixedFrameRate, DelayedCallManager::GetAnyRecordsWord()},
        {Slots::kUpdateScriptRunDelayedDynamicFrameRate, DelayedCallManager::GetAnyRecordsWord()},
        {Slots::kPostLateUpdateScriptRunDelayedDynamicFrameRate, DelayedCallManager::GetAnyRecordsWord()},
        {Slots::kPostLateUpdateFinishFrameRendering, &s_DeviceFrame},
        {Slots::kPostLateUpdateBatchModeUpdate, &s_Batchmode},
        {Slots::kPostLateUpdatePresentAfterDraw, &s_DeviceFrame},
        {Slots::kPostLateUpdatePlayerSendFramePostPresent, &s_AfterPresentHook},
        {Slots::kPostLateUpdateGUIClearEvents, GUIEventManager::GetAnyEventsQueuedWord()},
        {Slots::kPostLateUpdateProfilerEndFrame, &s_HasDevice},
        {Slots::kPostLateUpdateSortingGroupsUpdate, SortingGroupManager::GetAnyGroupsWord()},
        {Slots::kPostLateUpdateUpdateCustomRenderTextures, GetCustomRenderTextureManager().GetAnyTexturesWord()},
        {Slots::kEarlyUpdateSpriteAtlasManagerUpdate, SpriteAtlasManager::GetHasWorkWord()},
        {Slots::kEarlyUpdatePollPlayerConnection, GetPlayerConnection().GetHasWorkWord()},
        {Slots::kEarlyUpdateUpdateInputManager, InputManager::GetFrameWorkWord()},
        {Slots::kPostLateUpdateInputEndFrame, InputManager::GetFrameWorkWord()},
        {Slots::kPreUpdateCheckTexFieldInput, InputManager::GetTextFieldWorkWord()},
        {Slots::kPostLateUpdateResetInputAxis, InputManager::GetTextFieldWorkWord()},
    };
    for (const auto& word : words)
        SetPlayerLoopHasWork(word.slot, word.hasWork);
    SetHookStepWords();
    PlayerLoopSlot* slots = GetPlayerLoopCallbacks().slots;
    slots[Slots::kInitializationPlayerUpdateTime] = &PlayerUpdateTime;
    slots[Slots::kInitializationAsyncUploadTimeSlicedUpdate] = &AsyncUploadTimeSlicedUpdate;
    slots[Slots::kEarlyUpdatePollPlayerConnection] = &PollPlayerConnection;
    slots[Slots::kEarlyUpdateExecuteMainThreadJobs] = &ExecuteMainThreadJobs;
    slots[Slots::kEarlyUpdateProcessMouseInWindow] = &ProcessMouseInWindow;
    slots[Slots::kEarlyUpdatePresentBeforeUpdate] = &PresentBeforeUpdate;
    slots[Slots::kEarlyUpdateResetFrameStatsAfterPresent] = &ResetFrameStatsAfterPresent;
    slots[Slots::kEarlyUpdateUpdateAsyncReadbackManager] = &UpdateAsyncReadbackManager;
    slots[Slots::kEarlyUpdateUpdatePreloading] = &UpdatePreloading;
    slots[Slots::kEarlyUpdateUpdateTextureStreamingManager] = &UpdateTextureStreamingManager;
    slots[Slots::kEarlyUpdateRendererNotifyInvisible] = &RendererNotifyInvisible;
    slots[Slots::kEarlyUpdatePlayerCleanupCachedData] = &PlayerCleanupCachedData;
    slots[Slots::kEarlyUpdateUpdateInputManager] = &UpdateInputManager;
    slots[Slots::kEarlyUpdateSpriteAtlasManagerUpdate] = &SpriteAtlasManagerUpdate;
    slots[Slots::kEarlyUpdateScriptRunDelayedStartupFrame] = &ScriptRunDelayedStartupFrame;
    slots[Slots::kEarlyUpdateDeliverIosPlatformEvents] = &DeliverIosPlatformEvents;
    slots[Slots::kFixedUpdateScriptRunBehaviourFixedUpdate] = &ScriptRunBehaviourFixedUpdate;
    slots[Slots::kFixedUpdateScriptRunDelayedFixedFrameRate] = &ScriptRunDelayedFixedFrameRate;
    slots[Slots::kPreUpdateCheckTexFieldInput] = &CheckTexFieldInput;
    slots[Slots::kUpdateScriptRunBehaviourUpdate] = &ScriptRunBehaviourUpdate;
    slots[Slots::kUpdateScriptRunDelayedDynamicFrameRate] = &ScriptRunDelayedDynamicFrameRate;
    slots[Slots::kUpdateScriptRunDelayedTasks] = &ScriptRunDelayedTasks;
    slots[Slots::kPreLateUpdateScriptRunBehaviourLateUpdate] = &ScriptRunBehaviourLateUpdate;
    slots[Slots::kPostLateUpdatePlayerSendFrameStarted] = &PlayerSendFrameStarted;
    slots[Slots::kPostLateUpdateScriptRunDelayedDynamicFrameRate] = &ScriptRunDelayedDynamicFrameRate;
    slots[Slots::kPostLateUpdateUpdateRectTransform] = &UI::RectTransform::ApplyAllPendingTransformChanges;
    slots[Slots::kPostLateUpdatePlayerUpdateCanvases] = &PlayerUpdateCanvases;
    slots[Slots::kPostLateUpdateProcessWebSendMessages] = &ProcessWebSendMessages;
    slots[Slots::kPostLateUpdateSortingGroupsUpdate] = &SortingGroupsUpdate;
    slots[Slots::kPostLateUpdatePlayerEmitCanvasGeometry] = &PlayerEmitCanvasGeometry;
    slots[Slots::kPostLateUpdateFinishFrameRendering] = &FinishFrameRendering;
    slots[Slots::kPostLateUpdateBatchModeUpdate] = &BatchModeUpdate;
    slots[Slots::kPostLateUpdatePlayerSendFrameComplete] = &PlayerSendFrameComplete;
    slots[Slots::kPostLateUpdatePresentAfterDraw] = &PresentAfterDraw;
    slots[Slots::kPostLateUpdateClearImmediateRenderers] = &ClearImmediateRenderers;
    slots[Slots::kPostLateUpdatePlayerSendFramePostPresent] = &PlayerSendFramePostPresent;
    slots[Slots::kPostLateUpdateUpdateResolution] = &UpdateResolution;
    slots[Slots::kPostLateUpdateInputEndFrame] = &InputEndFrame;
    slots[Slots::kPostLateUpdateTriggerEndOfFrameCallbacks] = &TriggerEndOfFrame;
    slots[Slots::kPostLateUpdateGUIClearEvents] = &GUIClearEvents;
    slots[Slots::kPostLateUpdateShaderHandleErrors] = &ShaderHandleErrors;
    slots[Slots::kPostLateUpdateResetInputAxis] = &ResetInputAxis;
    slots[Slots::kPostLateUpdateUpdateCustomRenderTextures] = &UpdateCustomRenderTextures;
    slots[Slots::kPostLateUpdateUpdateAllRenderers] = &UpdateAllRenderers;
    slots[Slots::kPostLateUpdateMemoryFrameMaintenance] = &MemoryFrameMaintenance;
    slots[Slots::kPostLateUpdateProfilerEndFrame] = &ProfilerEndFrame;
    slots[Slots::kHookScriptBeforeRender] = &ScriptBeforeRender;
}

void PlayerRenderFrame(bool endFrame)
{
    GfxDevice* device = Device();
    if (device == nullptr)
        return;
    // Every device is ready to begin a frame at once; a lost one is not. It is retried while it
    // reports a recovery, a bounded number of times: one that claims recovery yet stays invalid
    // must not hang the frame.
    constexpr int kDeviceRecoveryAttempts = 4;
    for (int attempt = 0; !device->IsValidState(); ++attempt)
    {
        if (attempt < kDeviceRecoveryAttempts && device->HandleInvalidState())
            continue;
        constexpr int kDeviceLostLogLine = 776;
        LUDEX_LOG_AT(kLogModeLog, "Runtime/Misc/Player", kDeviceLostLogLine,
            "Skipped rendering frame because GfxDevice is in invalid state (device lost)");
        return;
    }
    if (GetActiveColorSpace() == kColorSpaceLinear)
        device->SetSRGBWrite(true);
    ActivateBackBuffer();
    // The off-screen step also updates the realtime reflection probes.
    GetRenderManager().RenderOffscreenCameras();
    ActivateBackBuffer();
    if (!device->IsInsideFrame())
        device->BeginFrame();
    for (int display = 0; display < 1; ++display)
    {
        if (!IsDisplayRenderedByPlayer(display))
            continue;
        GetRenderManager().RenderCameras(display);
        CallPlayerLoopDisplayHook(Slots::kHookCanvasRenderOverlays, display);
        // A screen showing a stereo pair gets the GUI once per eye.
        if (GetScreenManager().IsStereoscopic())
        {
            for (int eye = 0; eye < 2; ++eye)
            {
                device->SetStereoEyeIndex(eye);
                RenderDisplayOverlays(*device, display);
            }
            device->SetStereoEyeIndex(0);
        }
        else
            RenderDisplayOverlays(*device, display);
    }
    // Requests for a camera that did not render this frame are dropped with the frame.
    ClearAllIntermediateRendererLists();
    RunFrameSyncPoint(kGfxJobsSyncEndOfFrame);
    ActivateBackBuffer();
    s_FramePendingPresent = true;
    if (endFrame)
    {
        device->EndFrame();
        PlayerPresentFrame();
    }
}

void PlayerPresentFrame()
{
    GfxDevice* device = Device();
    if (device == nullptr)
        return;
    PlayerMarkers::Scope marker(PlayerMarkers::gGraphicsPresentAndSync);
    // A VR device that presents the frame itself: the device and the pending frame are left as
    // they are.
    if (GetVRDevice().SkipsMainScreenPresent())
        return;
    device->SetInvertProjectionMatrix(false);
    PlayerMarkers::gDevicePresent.Begin();
    device->PresentFrameWithParam(-1);
    PlayerMarkers::gDevicePresent.End();
    s_FramePendingPresent = false;
}

void InvokeCanvasWillRenderHooks()
{
    CallHook(Slots::kHookCanvasWillRenderCanvases);
    CallHook(Slots::kHookCanvasWillRenderCanvasesLate);
}

void SetRenderThisFrame(bool render)
{
    s_RenderThisFrame = render;
}

bool GetRenderThisFrame()
{
    return s_RenderThisFrame;
}

bool IsFramePendingPresent()
{
    return s_FramePendingPresent;
}

void ResetPlayerCoreFrameFlags()
{
    s_RenderThisFrame = true;
    s_FramePendingPresent = true;
    s_PresentOnFirstDraw = true;
    s_TextFieldInputAtFrameStart = false;
}

void RefreshPlayerCoreStepWork()
{
    s_HasDevice = !IsNullGfxDevice();
    s_Batchmode = IsBatchmode();
    s_DeviceFrame = s_HasDevice && !s_Batchmode;
    if (OwnStepWordsAreCurrent())
        return;
    const PlayerLoopSlot* slots = GetPlayerLoopCallbacks().slots;
    s_AfterPresentHook = slots[Slots::kHookXRAfterPresent] != nullptr;
    // The frame-complete step has work while a delayed call waits (it runs the end-of-frame ones)
    // or a frame-complete hook is stored.
    const bool* const records = DelayedCallManager::GetAnyRecordsWord();
    SetOwnStepWord(Slots::kPostLateUpdatePlayerSendFrameComplete, &PlayerSendFrameComplete,
        slots[Slots::kHookXRFrameComplete] != nullptr ? nullptr : records, records);
    // The behaviour passes are passed over until a behaviour joins their manager (and without
    // managers); the managers may be made again between frames, so their words are read again
    // when the managers' generation moved.
    const BehaviourManagerWorkWords behaviours = GetBehaviourManagerWorkWords();
    SetBehaviourPassWord(Slots::kUpdateScriptRunBehaviourUpdate, &ScriptRunBehaviourUpdate, behaviours.update);
    SetBehaviourPassWord(Slots::kFixedUpdateScriptRunBehaviourFixedUpdate, &ScriptRunBehaviourFixedUpdate,
        behaviours.fixedUpdate);
    SetBehaviourPassWord(Slots::kPreLateUpdateScriptRunBehaviourLateUpdate, &ScriptRunBehaviourLateUpdate,
        behaviours.lateUpdate);
    NoteOwnStepWords();
}

const PlayerCoreLoopHooks& GetPlayerCoreLoopHooks()
{
    return s_Hooks;
}

void SetPlayerCoreLoopHooks(const PlayerCoreLoopHooks& hooks)
{
    s_Hooks = hooks;
    SetHookStepWords();
}
