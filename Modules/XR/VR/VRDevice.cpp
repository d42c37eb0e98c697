/*
 * Drives one VR device through its provider: the definition supplies names and set-up functions,
 * its Initialize fills the data block m_Data, and engine callbacks are turned into provider
 * events, eye texture work and camera poses. Enabling leads to StartRendering, which sets
 * m_Active; the frame steps do their rendering work only while that flag is set. A frame runs from
 * EarlyUpdate through BeginFrame and FrameComplete to PostPresent, which advances the shared frame
 * index. SendEvent calls the provider at once on the calling thread, SendRenderThreadEvent goes
 * through the graphics device in command order, and SyncWithRenderThread joins the two. Shutdown
 * has to run before destruction, because it waits for the queued render-thread events.
 */
#include "Modules/XR/VR/VRDevice.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/XR/Subsystems/Input/XRInputTracking.h"
#include "Modules/XR/VR/VRModule.h"
#include "Modules/XR/XRCallbacks.h"
#include "Modules/XR/XRSubsystemManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Player/Player.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/LudexGUID.h"

namespace
{
    // The two orientations that SetEnabled leaves as they are; with another one saved it requests
    // landscape left.
    constexpr int32_t kLandscapeLeft = 3;
    constexpr int32_t kLandscapeRight = 4;

    // The frame completion's copy of the eye images into the provider's textures and the mirror.
    ProfilerMarker s_XRBlitMarker(22, "XR.Blit", 0);

    // The device that installed the render-thread event hook while it exists.
    std::atomic<VRDevice*> s_RenderThreadEventDevice{nullptr};

    // Where the graphics device's work runs: the current device answers, which may be a shim in
    // front of the one that installed the hook.
    void HookRenderThreadEvent(int eventId, int argument)
    {
        // The pointer serves only as a test that a device exists; the call itself goes to the
        // current device. The acquire load pairs with the release store in the constructor.
        if (s_RenderThreadEventDevice.load(std::memory_order_acquire) != nullptr)
            GetVRDevice().OnRenderThreadEvent(eventId, argument);
    }

    // The hooks ask the current device, which may be a shim in front of this one.
    void HookEarlyUpdate()
    {
        GetVRDevice().EarlyUpdate();
    }
    void HookFixedUpdate()
    {
        // Physics steps reach the device only while the world plays; the other hooks have no such
        // condition.
        if (IsWorldPlayingThisFrame())
            GetVRDevice().FixedUpdate();
    }
    void HookBeginFrame()
    {
        GetVRDevice().BeginFrame();
    }
    void HookFrameComplete()
    {
        GetVRDevice().FrameComplete();
    }
    void HookPostPresent()
    {
        GetVRDevice().PostPresent();
    }

    void RequestOrientation(int32_t orientation)
    {
        ScreenManager& screen = GetScreenManager();
        if (!screen.IsRegistered())
            return;
        // Both values must match before the request is skipped: with 3 requested but the screen
        // still at 1, the request is made again.
        if (screen.GetRequestedOrientation() == orientation && screen.GetScreenOrientation() == orientation)
            return;
        screen.RequestOrientation(orientation);
    }

    void ClearCurrentTarget()
    {
        if (IsNullGfxDevice())
            return;
        const ColorRGBAf transparent(0.0f, 0.0f, 0.0f, 0.0f);
        GetGfxDevice().Clear(kGfxClearAll, transparent, 1.0f, 0);
    }

    void BeforePluginRenderOnDevice()
    {
        // The provider calls this from its render-thread event, so it addresses the real device
        // directly instead of queueing through the one that GetGfxDevice answers.
        if (!IsNullGfxDevice())
            GetRealGfxDevice().BeforePluginRender();
    }

    void AfterPluginRenderOnDevice()
    {
        if (!IsNullGfxDevice())
            GetRealGfxDevice().AfterPluginRender();
    }

    // Handed to the provider with each render-thread event. It has static lifetime, so the pointer
    // stays valid after the call.
    const RenderThreadHelpers kRenderThreadHelpers = {&BeforePluginRenderOnDevice, &AfterPluginRenderOnDevice};

    // A 16-byte id, zero for null.
    void CopyAudioId(uint8_t (&out)[16], const uint8_t* id)
    {
        if (id != nullptr)
            memcpy(out, id, sizeof(out));
        else
            memset(out, 0, sizeof(out));
    }

    // A null id counts as unchanged, so a provider that has no id to give at the moment does not
    // cause the drivers to be applied again.
    bool DiffersFrom(const uint8_t* id, const uint8_t (&applied)[16])
    {
        return id != nullptr && memcmp(id, applied, sizeof(applied)) != 0;
    }
}

VRDevice::VRDevice(const VRDeviceDefinition* definition) : m_Definition(definition)
{
    // A zeroed block means that each provider callback starts out null, which is what the null
    // checks before the calls below rely on.
    memset(&m_Data, 0, sizeof(m_Data));
    // Stored before the handler is installed, so that the first event delivered already finds a
    // device.
    s_RenderThreadEventDevice.store(this, std::memory_order_release);
    SetVRRenderThreadEventHandler(&HookRenderThreadEvent);
}

// Shutdown waited for the render thread: no event of this device is still queued.
VRDevice::~VRDevice()
{
    // Clears the pointer only if it still names this device; a device constructed later keeps its
    // own registration.
    VRDevice* expected = this;
    s_RenderThreadEventDevice.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

// The length is bounded by the array, so a name that fills it without a terminator is still read
// within its limits.
core::string VRDevice::GetDeviceName()
{
    return core::string(m_Definition->deviceName, strnlen(m_Definition->deviceName, sizeof(m_Definition->deviceName)));
}

core::string VRDevice::GetDeviceModel()
{
    return core::string(m_Definition->displayName,
        strnlen(m_Definition->displayName, sizeof(m_Definition->displayName)));
}

void VRDevice::SendEvent(int32_t event, intptr_t argument)
{
    if (m_Data.onEvent != nullptr)
        m_Data.onEvent(event, argument);
}

// The graphics device delivers the event in command order where its work runs (at once without a
// render thread).
void VRDevice::SendRenderThreadEvent(int32_t event, intptr_t argument)
{
    // The argument is narrowed to 32 bits here, so a pointer cannot travel this way as it can
    // through SendEvent.
    GetGfxDevice().ForwardVREvent(event, int32_t(argument));
}

// The ownership change comes before the provider's callback, so at the post-present event the
// provider already finds the context released. Mode 1 releases it there and takes it back at frame
// completion; mode 2 only releases it here.
VRDeviceResultPair VRDevice::OnRenderThreadEvent(int32_t eventId, int32_t argument)
{
    // On Metal the provider may take the device context from the present to the frame completion.
    if (!IsNullRealGfxDevice() && GetRealGfxDevice().GetRenderer() == kGfxRendererMetal)
    {
        const int32_t mode = m_Data.renderThreadOwnershipMode;
        if (eventId == kVRRenderEventPostPresent && (mode == 1 || mode == 2))
            GetRealGfxDevice().ReleaseThreadOwnership();
        else if (eventId == kVRRenderEventFrameComplete && mode == 1)
            GetRealGfxDevice().AcquireThreadOwnership();
    }
    if (m_Data.onRenderThreadEvent != nullptr)
        m_Data.onRenderThreadEvent(eventId, argument, &kRenderThreadHelpers);
    return VRDeviceResultPair();
}

void VRDevice::SyncWithRenderThread()
{
    if (!IsNullGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        // The fence goes in behind the commands queued so far, so the wait returns once they have
        // run, provider events included.
        device.WaitOnCPUFence(device.InsertCPUFence());
    }
    SendEvent(kVREventRenderThreadSynced);
}

void VRDevice::RegisterHooks()
{
    XRCallbacks& callbacks = GetXRCallbacks();
    callbacks.update.Register(&HookEarlyUpdate);
    callbacks.fixedUpdate.Register(&HookFixedUpdate);
    callbacks.frameStarted.Register(&HookBeginFrame);
    callbacks.frameComplete.Register(&HookFrameComplete);
    callbacks.postPresent.Register(&HookPostPresent);
    m_HooksRegistered = true;
}

void VRDevice::UnregisterHooks()
{
    // Shutdown may be called on a device whose Initialize failed before the hooks were registered.
    if (!m_HooksRegistered)
        return;
    XRCallbacks& callbacks = GetXRCallbacks();
    callbacks.update.Unregister(&HookEarlyUpdate);
    callbacks.fixedUpdate.Unregister(&HookFixedUpdate);
    callbacks.frameStarted.Unregister(&HookBeginFrame);
    callbacks.frameComplete.Unregister(&HookFrameComplete);
    callbacks.postPresent.Unregister(&HookPostPresent);
    m_HooksRegistered = false;
}

// The support subsystems are created first because StartRendering, reached through SetEnabled,
// must be able to start them. When the provider refuses, they are the only thing to undo, since
// hooks, input and audio come later.
bool VRDevice::Initialize(bool enable)
{
    XRSubsystemManager& manager = GetXRSubsystemManager();
    m_FeatureBits = uint32_t(
        manager.CreateVRSupportSubsystems(m_Definition->deviceName, m_Definition->supportSubsystemKinds));
    if (m_Definition->Initialize != nullptr && !m_Definition->Initialize(&m_Data))
    {
        manager.DestroyVRSupportSubsystems();
        return false;
    }
    // The provider gives an offset from 1, so an untouched zero means full scale and 0.4 gives a
    // scale of 1.4.
    SetRenderScale(m_Data.initialRenderScaleOffset + 1.0f);
    // On the first initialisation m_Input does not exist yet at this point, which is why
    // StartRendering checks it before resetting the nodes.
    SetEnabled(enable);
    m_Input = std::make_unique<VRInput>(m_Definition, &m_Data);
    RegisterHooks();
    ApplyAudioDevices();
    m_TrackedIds.clear();
    return true;
}

VRDeviceResultPair VRDevice::SetEnabled(bool enable)
{
    // Returning early keeps a second enable from overwriting the saved orientation with the
    // landscape one requested by the first.
    if (enable == m_Enabled)
        return VRDeviceResultPair();
    m_Enabled = enable;
    if (enable)
    {
        // A requested orientation of 0 counts as none, and the screen's actual one is saved
        // instead. With 0 requested and the screen at 1, 1 is saved, 3 is requested, and disabling
        // asks for 1 again.
        if (ScreenManager& screen = GetScreenManager(); screen.IsRegistered())
            m_SavedOrientation = screen.GetRequestedOrientation() != 0
                ? screen.GetRequestedOrientation()
                : screen.GetScreenOrientation();
        if (m_SavedOrientation != kLandscapeLeft && m_SavedOrientation != kLandscapeRight)
            RequestOrientation(kLandscapeLeft);
        StartRendering();
    }
    else
    {
        // The start's first steps ran even for a device that never became active.
        StopRenderingSteps();
        RequestOrientation(m_SavedOrientation);
    }
    return VRDeviceResultPair();
}

void VRDevice::ApplyAudioDevices()
{
    IAudio& audio = GetAudioModule();
    if (audio.IsAudioDisabled())
        return;
    if (m_Definition->audioOutputDriverId != nullptr)
    {
        const uint8_t* id = m_Definition->audioOutputDriverId();
        LudexGUID guid;
        if (id != nullptr)
            memcpy(guid.data, id, sizeof(guid.data));
        // The id is recorded only once the driver is accepted. A refused one still differs from
        // the record, so HaveAudioDevicesChanged can report it again.
        if (audio.SetActiveOutputDriver(id != nullptr ? &guid : nullptr))
            CopyAudioId(m_AppliedAudioOutputId, id);
        else
            LUDEX_LOG_WARNING("XR: Error setting active audio output driver.  Falling back to default.");
    }
    if (m_Definition->audioInputDriverId != nullptr)
    {
        const uint8_t* id = m_Definition->audioInputDriverId();
        LudexGUID guid;
        if (id != nullptr)
            memcpy(guid.data, id, sizeof(guid.data));
        audio.SetActiveInputDevice(id != nullptr ? &guid : nullptr);
        // Unlike the output id, this one is recorded whatever the module made of it.
        CopyAudioId(m_AppliedAudioInputId, id);
    }
}

bool VRDevice::HaveAudioDevicesChanged() const
{
    // Both hooks are needed for the comparison. A definition with just one of them has its driver
    // applied in Initialize and is not polled afterwards.
    if (m_Definition->audioOutputDriverId == nullptr || m_Definition->audioInputDriverId == nullptr)
        return false;
    return DiffersFrom(m_Definition->audioOutputDriverId(), m_AppliedAudioOutputId) ||
        DiffersFrom(m_Definition->audioInputDriverId(), m_AppliedAudioInputId);
}

// Refreshes the connection state too, so callers that compare it must read the old value first.
// Presence -1 stands for unknown: going from -1 to 1 sends no status, going from 1 to 0 does.
void VRDevice::UpdateUserPresence()
{
    m_DeviceConnected = m_Definition->IsDeviceConnected != nullptr && m_Definition->IsDeviceConnected();
    const int32_t old = m_UserPresence;
    m_UserPresence = m_Data.getUserPresence != nullptr ? m_Data.getUserPresence() : -1;
    if (old != -1 && old != m_UserPresence)
        SendVRDeviceStatus("vr_user_presence", m_UserPresence);
}

void VRDevice::StartRendering()
{
    if (!GetXRSubsystemManager().StartVRSupportSubsystems())
        return;
    if (m_Input)
        m_Input->ResetTrackedNodes();
    UpdateUserPresence();
    m_MirrorMode = 1;
    m_Data.frameIndex = 0;
    // The first frame start waits for no present of an earlier run.
    m_PendingFence = 0;
    // Leaving here keeps the support subsystems started while m_Active stays false.
    // StopRenderingSteps handles that state, and Update stops and starts again when the provider
    // asks for a restart.
    if (!m_Enabled || !m_DeviceConnected)
        return;
    if (m_Definition->queryHook != nullptr && m_DefinitionQueryUnanswered)
        LUDEX_LOG_WARNING(
            "If your machine has multiple graphics adapters, Ludex may have created a WindowContext on "
            "the wrong adapter. If you experience a black screen when playing, please restart the "
            "Editor.");
    // The order matters to the provider: it hears the start on this thread, then on the render
    // thread, and the sync makes sure the latter has finished before it is told that rendering
    // started and is asked for device information and eye textures.
    SendEvent(kVREventStartRendering);
    SendRenderThreadEvent(kVRRenderEventStartRendering);
    SyncWithRenderThread();
    SendEvent(kVREventRenderingStarted);
    if (m_Data.updateDeviceInfo != nullptr)
    {
        // Kept from before the refresh, so that a status goes out only when the provider really
        // changed the ratio.
        const float aspect = m_Data.aspectRatio;
        m_Data.updateDeviceInfo(&m_Data);
        if (aspect != m_Data.aspectRatio)
            SendVRDeviceStatus("vr_aspect_ratio", m_Data.aspectRatio);
    }
    const bool created = CreateEyeTextures();
    m_Layers.Reset();
    if (m_Data.compositorLayerLimit > 0)
        m_Layers.Configure(m_Data);
    // Set before the failure check because StopRendering does nothing for an inactive device; the
    // provider has already heard the start and must hear the stop as well.
    m_Active = true;
    if (!created)
        StopRendering();
}

// Works for active and inactive devices alike: textures, eye state and subsystems are reset either
// way, while the provider's stop events and the camera resets are reserved for a device that was
// active.
void VRDevice::StopRenderingSteps()
{
    if (m_Input)
        m_Input->ResetTrackedNodes();
    if (Object* capture = PPtr<Object>::FromInstanceID(m_CaptureTexture))
        DestroyObjectHighLevel(capture);
    m_CaptureTexture = 0;
    DestroyEyeTextures();
    if (!IsNullGfxDevice() && m_Active)
    {
        // The render thread's stop is waited for before the provider hears the stop on this
        // thread, so its render-thread work has ended by then.
        SendRenderThreadEvent(kVRRenderEventStopRendering);
        SyncWithRenderThread();
        SendEvent(kVREventStopRendering);
        m_Active = false;
        // Eye rendering gave the cameras the device's field of view and the eyes' aspect: they take
        // their own field of view and their viewports' aspect again.
        dynamic_array<Object*> cameras(kMemTempAlloc);
        Object::FindObjectsOfType(TypeOf<Camera>(), cameras);
        for (Object* object : cameras)
        {
            Camera* camera = static_cast<Camera*>(object);
            camera->ResetFieldOfView();
            camera->ResetAspect();
        }
    }
    // Repeated for the path that skipped the block above, such as a null graphics device.
    m_Active = false;
    m_CurrentEye = -1;
    m_EyeRenderingIdle = true;
    m_EyeTexturesLive = true;
    GetXRSubsystemManager().StopVRSupportSubsystems();
}

void VRDevice::StopRendering()
{
    if (m_Active)
        StopRenderingSteps();
}

// Tears down in dependency order. The hooks go first so that no frame callback enters a
// half-dismantled device, rendering stops while input and textures still exist, and the
// definition's own Shutdown comes last, after the last provider event.
void VRDevice::Shutdown()
{
    UnregisterHooks();
    m_SplashScreen.reset();
    SetEnabled(false);
    // The layers' textures go with the eye textures, while the objects still exist.
    m_Layers.Reset();
    if (Object* material = PPtr<Object>::FromInstanceID(m_OcclusionMaterial))
        DestroyObjectHighLevel(material);
    m_OcclusionMaterial = 0;
    if (!IsNullGfxDevice())
    {
        // Temporaries made at the eye textures' size go with them.
        if (RenderBufferManager* temporaries = GetRenderBufferManagerPtr())
            temporaries->GarbageCollect(0);
        if (m_Data.onRenderThreadEvent != nullptr)
            SendRenderThreadEvent(kVRRenderEventShutdown);
        // Drains the queued events, the shutdown event among them, before the input and the
        // provider go away. The destructor depends on this wait.
        SyncWithRenderThread();
    }
    m_Input.reset();
    DestroyEyeTextures();
    GetXRSubsystemManager().DestroyVRSupportSubsystems();
    SendEvent(kVREventShutdown);
    // Also with audio disabled: the module falls back to its default driver.
    if (m_Definition->audioOutputDriverId != nullptr)
        GetAudioModule().SetActiveOutputDriver(nullptr);
    m_TrackedIds.clear();
    if (m_Definition->Shutdown != nullptr)
        m_Definition->Shutdown();
}

void VRDevice::Update()
{
    // Read before the restart and the presence update, since both refresh the connection state;
    // reading it later would hide the change.
    const bool wasConnected = IsDeviceConnected();
    if (m_Data.needsRestart != nullptr && m_Data.needsRestart())
    {
        StopRenderingSteps();
        StartRendering();
    }
    UpdateUserPresence();
    if (IsDeviceConnected() != wasConnected)
    {
        // A lost device leaves no stale information behind, and a returning one is asked for it
        // afresh.
        if (!IsDeviceConnected())
            memset(m_Data.deviceInfo, 0, sizeof(m_Data.deviceInfo));
        else if (m_Data.updateDeviceInfo != nullptr)
            m_Data.updateDeviceInfo(&m_Data);
    }
    // The second half of a reconnect: the disconnect below sets the flag, and the first update
    // that finds the device back requests one load by name and clears it.
    if (IsDeviceConnected() && m_ReloadOnReconnect)
    {
        VRModule::RequestDeviceLoad({GetDeviceName()}, m_Enabled, false);
        m_ReloadOnReconnect = false;
    }
    if (!IsDeviceConnected())
    {
        StopRendering();
        // Set only for an enabled device, so one that was switched off is not loaded again when it
        // is plugged in.
        if (m_Enabled)
            m_ReloadOnReconnect = true;
    }
}

bool VRDevice::ShouldQuit()
{
    return m_Active && m_Data.shouldQuit != nullptr && m_Data.shouldQuit();
}

VRDeviceResultPair VRDevice::IsPauseRequested()
{
    VRDeviceResultPair answer;
    // The splash screen is shown whatever the provider asks.
    if (m_SplashScreen)
        return answer;
    answer.first = m_Data.isPauseRequested != nullptr && m_Data.isPauseRequested() ? 1 : 0;
    return answer;
}

// Follows one of two policies. If the player may not run in the background, or the provider
// insists, the whole player is paused; otherwise it keeps running and only the eye textures are
// released and made again.
void VRDevice::UpdatePauseState()
{
    if (m_Data.isPauseRequested == nullptr)
        return;
    const bool paused = IsPauseRequested().first != 0;
    if (!ShouldRunInBackground() || m_Data.pausePlayerInBackground != 0)
    {
        // While this is set, CanChangePauseState books a request as the device's and not as the
        // application's.
        m_PauseHandlingActive = true;
        SetPlayerPause(paused ? kPlayerPausedWithoutNotification : kPlayerRunning, true);
        m_PauseHandlingActive = false;
        if (paused)
        {
            // The provider may do its own waiting here; without a callback a short sleep keeps the
            // paused loop from spinning.
            if (m_Data.onPaused != nullptr)
                m_Data.onPaused();
            else
                Thread::Sleep(0.1);
        }
        return;
    }
    // The player keeps running: the eye textures are dropped while the device pauses.
    if (paused && m_EyeTexturesLive)
    {
        ClearCurrentTarget();
        m_EyeTexturesLive = false;
        DestroyEyeTextures();
    }
    else if (!paused && !m_EyeTexturesLive)
    {
        CreateEyeTextures();
        m_EyeTexturesLive = true;
    }
}

// Arbitrates between the pause wishes of device and application: a change passes if it is at least
// as high as the other side's last request. With the device at 2, an application request for 0 is
// refused but remembered, so the device's later 0 meets 0 and passes.
bool VRDevice::CanChangePauseState(int32_t current, int32_t next)
{
    if (m_PauseHandlingActive)
    {
        m_DevicePauseRequest = next;
        return next >= m_AppPauseRequest;
    }
    // This step passes without being recorded as a request of either side.
    if (current == 1 && next == 2)
        return true;
    // Refused without a record, so the application's earlier request still stands once the device
    // stops.
    if (m_Active && m_Data.devicePausesPlayer != 0)
        return false;
    m_AppPauseRequest = next;
    return next >= m_DevicePauseRequest;
}

int32_t VRDevice::OnPauseChanged(bool paused)
{
    if (!m_Active)
        return 0;
    if (!paused && !IsNullGfxDevice() && !GetGfxDevice().IsValidState())
        LUDEX_LOG("Could not recreate VR window because GfxDevice is in an invalid state (device lost)");
    SendEvent(kVREventPauseChanged, paused ? 1 : 0);
    SendRenderThreadEvent(kVRRenderEventPauseChanged, paused ? 1 : 0);
    return 0;
}

VRDeviceResultPair VRDevice::EarlyUpdate()
{
    // A provider may ask for events and input before rendering starts; cameras, audio and layers
    // below still wait for an active device.
    if (m_Active || m_Data.updateWhileInactive != 0)
    {
        SendEvent(kVREventEarlyUpdate, m_Data.frameIndex);
        if (m_Input)
        {
            m_Input->UpdateNodeStates();
            m_Input->UpdateControllers();
            m_Input->UpdateHaptics();
        }
    }
    if (m_Active)
    {
        UpdateCameraPoses();
        if (HaveAudioDevicesChanged())
            ApplyAudioDevices();
        // Layer registration is open from here until BeginFrame closes it.
        m_Layers.SetRegistrationOpen(true);
    }
    return VRDeviceResultPair();
}

int32_t VRDevice::FixedUpdate()
{
    if (m_Active)
        SendEvent(kVREventFixedUpdate);
    return 0;
}

void VRDevice::BeginFrame()
{
    if (!m_Active)
        return;
    RunFrameSyncPoint(kGfxJobsSyncWaitForPresent);
    if (m_ClearBackBufferPending)
    {
        ClearCurrentTarget();
        m_ClearBackBufferPending = false;
    }
    // Mode 2 waits here for the fence PostPresent inserted in the previous frame, so the render
    // thread can lag by at most that frame. The first frame has fence 0 and does not wait.
    if (m_Data.frameSyncMode == 2)
    {
        if (m_PendingFence != 0 && !IsNullGfxDevice())
            GetGfxDevice().WaitOnCPUFence(m_PendingFence);
        m_PendingFence = 0;
        SendEvent(kVREventRenderThreadSynced);
    }
    SendRenderThreadEvent(kVRRenderEventBeginFrame, m_Data.frameIndex);
    SendEvent(kVREventBeginFrame, m_Data.frameIndex);
    if (m_EyeTexturesDirty)
    {
        // Cleared even while the textures are released for a pause, because resuming creates new
        // ones anyway.
        m_EyeTexturesDirty = false;
        if (m_EyeTexturesLive)
        {
            DestroyEyeTextures();
            // The frame start still ends as usual: the provider hears its end.
            if (!CreateEyeTextures())
                StopRendering();
        }
    }
    // Comes after a possible rebuild, so the set is chosen in the textures this frame will use;
    // they may also be absent after a failed one.
    if (m_EyeTextures)
        m_EyeTextures->SelectSet(m_Data.frameIndex);
    m_Layers.SetRegistrationOpen(false);
    // The nodes are read a second time, after the provider's frame start, so that the cameras
    // render with poses newer than those of EarlyUpdate.
    if (m_Input)
        m_Input->UpdateNodeStates();
    UpdateCameraPoses();
    SendEvent(kVREventEndOfBeginFrame);
}

VRDeviceResultPair VRDevice::FrameComplete()
{
    if (!m_Active)
        return VRDeviceResultPair();
    // In the linear colour space the copies write sRGB, whatever the frame left.
    GfxDevice* device = IsNullGfxDevice() ? nullptr : &GetGfxDevice();
    // Remembers whether the state was changed here, so that the end of the method turns off only
    // what it turned on.
    const bool sRGBWriteTurnedOn = device != nullptr && !device->GetSRGBWrite() &&
        GetActiveColorSpace() == kColorSpaceLinear;
    if (sRGBWriteTurnedOn)
        device->SetSRGBWrite(true);
    if (m_EyeTextures)
        SubmitEyeTextures();
    m_Layers.SubmitLayers(m_Data);
    SendRenderThreadEvent(kVRRenderEventFrameComplete, m_Data.frameIndex);
    // Mode 1 waits in the same frame, right after the completion event; mode 2 puts the wait off
    // to the next BeginFrame.
    if (m_Data.frameSyncMode == 1)
        SyncWithRenderThread();
    SendEvent(kVREventFrameComplete, m_Data.frameIndex);
    m_EyeRenderingIdle = true;
    if (sRGBWriteTurnedOn)
        device->SetSRGBWrite(false);
    return VRDeviceResultPair();
}

void VRDevice::SubmitEyeTextures()
{
    s_XRBlitMarker.Begin();
    const bool mirrorTargetAllowed = GetEyeTextureCreationFlag();
    // A depth-readable frame (the flag) hands its depth to the provider too.
    m_EyeTextures->CopyIntermediateToDevice(mirrorTargetAllowed);
    DrawMirrorView(mirrorTargetAllowed);
    s_XRBlitMarker.End();
}

int32_t VRDevice::PostPresent()
{
    if (!m_Active)
        return 0;
    SendRenderThreadEvent(kVRRenderEventPostPresent, m_Data.frameIndex);
    SendEvent(kVREventPostPresent, m_Data.frameIndex);
    // Inserted behind the post-present event, so the wait in BeginFrame covers that event too.
    if (m_Data.frameSyncMode == 2 && !IsNullGfxDevice())
        m_PendingFence = GetGfxDevice().InsertCPUFence();
    // Advanced last so that the events of one frame carry the same number: after a start,
    // EarlyUpdate through PostPresent send 0, and the next EarlyUpdate sends 1.
    ++m_Data.frameIndex;
    return 0;
}

void VRDevice::UpdateCameraPoses()
{
    if (m_Data.camerasFollowTrackedNodes == 0)
        return;
    RenderManager& renders = GetRenderManager();
    for (const dynamic_array<int32_t>* list : {&renders.GetOnScreenCameraIDs(), &renders.GetOffScreenCameraIDs()})
        for (int32_t id : *list)
        {
            Camera* camera = dynamic_cast<Camera*>(static_cast<Object*>(PPtr<Object>::FromInstanceID(id)));
            // Target eye 0 marks a camera that does not render to the device; its transform is
            // left alone.
            if (camera == nullptr || camera->GetTargetEye() == 0)
                continue;
            auto tracked = m_TrackedIds.find(id);
            // Bit 0 is set by SetObjectTracked. Such a camera only has its transform registered
            // with the input and is not moved here.
            if (tracked != m_TrackedIds.end() && (tracked->second & 1) != 0)
            {
                const GameObject* go = camera->GetGameObjectPtr();
                const Transform* transform = go != nullptr ? go->QueryTransform() : nullptr;
                if (m_Input && transform != nullptr)
                    m_Input->AddTrackedObject(transform->GetInstanceID());
            }
            else if (IsWorldPlayingThisFrame())
                UpdateCameraFromNode(*camera);
        }
}

// The camera's transform, relative to its pose when it came under VR control, takes the centre eye's pose.
void VRDevice::UpdateCameraFromNode(Camera& camera)
{
    const GameObject* go = camera.GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryTransform() : nullptr;
    if (camera.IsVRHeadTrackingDisabled() || !m_Input || transform == nullptr)
        return;
    const int32_t id = transform->GetInstanceID();
    // Must precede the query for the saved pose, which is looked up by the same transform id.
    m_Input->AddTrackedObject(id);
    const TrackedObjectPose saved = m_Input->GetTrackedObjectPose(id);
    Vector3f position;
    Quaternionf rotation;
    const XRInputTracking& tracking = XRInputTracking::Get();
    // Node 2 is the centre eye. The tracking subsystems are asked first, and the provider's own
    // input fills in for position and rotation separately.
    if (!tracking.GetNodePosition(2, position))
        position = m_Input->GetLocalPosition(2, 0);
    if (!tracking.GetNodeRotation(2, rotation))
        rotation = m_Input->GetLocalRotation(2, 0);
    // The head's offset is turned into the saved frame before it is added. A camera saved at (0,
    // 1, 0) with a half turn about y and a head at (0, 0, 0.2) ends at (0, 1, -0.2). Without
    // positional tracking only the rotation is applied.
    if (m_PositionalTrackingEnabled)
        transform->SetLocalPosition(saved.localPosition + RotateVectorByQuat(saved.localRotation, position));
    transform->SetLocalRotation(saved.localRotation * rotation);
    if (m_Data.setClippingDistances != nullptr)
        m_Data.setClippingDistances(GetGraphicsCaps().usesReverseZ, camera.GetNearClipPlane(),
            camera.GetFarClipPlane());
}

void VRDevice::ResetTrackedNodes()
{
    if (m_Input)
        m_Input->ResetTrackedNodes();
}

void VRDevice::Recenter()
{
    if (m_Active)
        SendEvent(kVREventRecenter);
}

// An answer of 0 counts as unanswered, with or without a hook; StartRendering reads the flag to
// decide on its adapter warning.
int32_t VRDevice::QueryDefinition(int32_t query)
{
    m_DefinitionQueryUnanswered = false;
    const int32_t answer = m_Definition->queryHook != nullptr ? m_Definition->queryHook(query) : 0;
    if (answer == 0)
        m_DefinitionQueryUnanswered = true;
    return answer;
}

VRDeviceResultPair VRDevice::CallDefinitionExtra1(int32_t a, int32_t b)
{
    VRDeviceResultPair answer;
    answer.first = m_Definition->extraHook1 != nullptr ? m_Definition->extraHook1(a, b) : 0;
    return answer;
}

VRDeviceResultPair VRDevice::CallDefinitionExtra2(int32_t a, int32_t b)
{
    VRDeviceResultPair answer;
    answer.first = m_Definition->extraHook2 != nullptr ? m_Definition->extraHook2(a, b) : 0;
    return answer;
}

bool VRDevice::SkipsRenderThreadWait()
{
    // A device asking for a pause loses the exemption, and so does one that is not rendering.
    return m_Active && IsPauseRequested().first == 0 && m_Data.skipsRenderThreadWait != 0;
}

VRDeviceResultPair VRDevice::CallProviderHook3()
{
    VRDeviceResultPair answer;
    answer.first = m_Data.providerHook3 != nullptr ? m_Data.providerHook3() : 0;
    return answer;
}

VRDeviceResultPair VRDevice::CallProviderHook4(int32_t argument)
{
    VRDeviceResultPair answer;
    answer.first = m_Data.providerHook4 != nullptr ? m_Data.providerHook4(argument) : 0;
    return answer;
}

VRDeviceResultPair VRDevice::CallProviderHook2(int32_t argument)
{
    VRDeviceResultPair answer;
    answer.first = m_Data.providerHook2 != nullptr ? m_Data.providerHook2(argument) : 0;
    return answer;
}

Vector3f VRDevice::BoundaryDimensions(int32_t kind)
{
    Vector3f dimensions = Vector3f::zero;
    GetBoundaryDimensions(&dimensions, kind);
    return dimensions;
}

int32_t VRDevice::GetBoundaryDimensions(Vector3f* dimensions, int32_t kind)
{
    // The provider writes consecutive floats starting at x. Without a callback the caller's vector
    // stays as it was, which is why BoundaryDimensions starts from zero.
    if (dimensions != nullptr && m_Data.getBoundaryDimensions != nullptr)
        m_Data.getBoundaryDimensions(&dimensions->x, kind);
    return 0;
}

int32_t VRDevice::GetBoundaryGeometry(dynamic_array<Vector3f>* points, int32_t kind)
{
    if (points != nullptr && m_Data.getBoundaryGeometry != nullptr)
        m_Data.getBoundaryGeometry(kind, points);
    return 0;
}

void VRDevice::CallBoundaryHook2(int32_t argument)
{
    if (m_Data.boundaryHook2 != nullptr)
        m_Data.boundaryHook2(argument);
}

Vector3f VRDevice::GetNodePosition(int32_t node)
{
    return m_Input ? m_Input->GetLocalPosition(node, 0) : Vector3f::zero;
}

Quaternionf VRDevice::GetNodeRotation(int32_t node)
{
    return m_Input ? m_Input->GetLocalRotation(node, 0) : Quaternionf::identity;
}

namespace
{
    // Answers 0 if the camera, its object or its transform is missing; both callers take 0 as
    // nothing to track.
    int32_t CameraTransformId(const Camera* camera)
    {
        const GameObject* go = camera != nullptr ? camera->GetGameObjectPtr() : nullptr;
        const Transform* transform = go != nullptr ? go->QueryTransform() : nullptr;
        return transform != nullptr ? transform->GetInstanceID() : 0;
    }
}

VRDeviceResultPair VRDevice::AttachCameraToNode(Camera* camera)
{
    const int32_t id = CameraTransformId(camera);
    if (m_Input && id != 0)
        m_Input->AddTrackedObject(id);
    return VRDeviceResultPair();
}

int32_t VRDevice::DetachCameraFromNode(Camera* camera)
{
    const int32_t id = CameraTransformId(camera);
    if (m_Input && id != 0)
        m_Input->RemoveTrackedObject(id);
    return 0;
}

void VRDevice::SetObjectTracked(Object* object, bool tracked)
{
    if (object == nullptr)
        return;
    // The key is the object's own id and not its transform's, so UpdateCameraPoses finds the entry
    // only if the camera itself was passed.
    if (tracked)
        m_TrackedIds[object->GetInstanceID()] = 1;
    else
        m_TrackedIds.erase(object->GetInstanceID());
}

float VRDevice::GetUserIPD()
{
    if (!m_Input)
        return 0.0f;
    Vector3f left, right;
    const XRInputTracking& tracking = XRInputTracking::Get();
    // If either eye is missing, both are taken from the device's input, so the distance does not
    // mix two sources. Eyes at x -0.032 and 0.032 give 0.064.
    if (!tracking.GetNodePosition(0, left) || !tracking.GetNodePosition(1, right))
    {
        left = m_Input->GetLocalPosition(0, 0);
        right = m_Input->GetLocalPosition(1, 0);
    }
    const Vector3f difference = left - right;
    if (difference == Vector3f::zero)
        return 0.0f;
    return Magnitude(difference);
}

// The answer tells whether the value counts. The output may be null, and otherwise receives zero
// when there is no valid figure; the two counters below follow the same rule.
bool VRDevice::TryGetGPUTimeLastFrame(float* seconds)
{
    const bool valid = m_Active && m_Data.gpuTimeLastFrameValid != 0;
    if (seconds != nullptr)
        *seconds = valid ? m_Data.gpuTimeLastFrame : 0.0f;
    return valid;
}

bool VRDevice::TryGetDroppedFrameCount(int32_t* count)
{
    const bool valid = m_Active && m_Data.droppedFrameCountValid != 0;
    if (count != nullptr)
        *count = valid ? m_Data.droppedFrameCount : 0;
    return valid;
}

bool VRDevice::TryGetFramePresentCount(int32_t* count)
{
    const bool valid = m_Active && m_Data.framePresentCountValid != 0;
    if (count != nullptr)
        *count = valid ? m_Data.framePresentCount : 0;
    return valid;
}

int32_t VRDevice::RegisterCompositorLayers(const void* requests, int32_t count)
{
    const XRCompositorLayerRequests* list = static_cast<const XRCompositorLayerRequests*>(requests);
    // A null list is passed on as no data with size 0, so the layers still receive the call and
    // decide the answer.
    return m_Layers.RegisterLayers(list != nullptr ? list->data : nullptr, list != nullptr ? list->size : 0, count,
               m_Data)
        ? 1
        : 0;
}

void VRDevice::UpdateCompositorLayer(int32_t index, const void* update)
{
    if (update != nullptr)
        m_Layers.UpdateLayer(index, *static_cast<const XRCompositorLayerUpdate*>(update));
}
