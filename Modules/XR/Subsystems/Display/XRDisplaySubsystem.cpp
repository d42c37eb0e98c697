/*
 * Drives a display provider from two threads: the main thread polls state, works out hints and
 * checks for errors, while the provider's start, submit, populate and stop calls run as marker
 * callbacks on the render thread. The two sides meet in OnSwap, which runs from the render-sync
 * list and flips both double buffers. Hints thus travel from the main thread's next settings block
 * to the render thread, and status, frame description and start info travel back through the next
 * frame block. While running, a submit is queued at frame completion, then a populate and a fence
 * after present. Start, Stop and Shutdown wait for the render thread themselves, so their order of
 * queueing, waiting and unregistering matters.
 */
#include "Modules/XR/Subsystems/Display/XRDisplaySubsystem.h"

#include <cmath>
#include <cstring>

#include "Modules/XR/Subsystems/Display/VRDeviceToXRDisplay.h"
#include "Modules/XR/Subsystems/Display/XRDisplayOlderInterfaces.h"
#include "Modules/XR/XRCallbacks.h"
#include "Modules/XR/XRSubsystemManager.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Serialize/JSON/JSONRead.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/VR/VRDevice.h"

namespace
{
    const XRKindInfo kXRDisplayKind = {"displays", "XRDisplaySubsystemDescriptor", "XRDisplaySubsystem",
        kXRDisplayInterfaceGUID, 2};

    // The source the device-initialization errors name.
    const char* const kXRDisplayDescriptorSource = "Modules/XR/Subsystems/Display/XRDisplaySubsystemDescriptor";

    // Both scales are shared by all displays and reach a provider only through UpdateHints and the
    // swap that follows it.
    float s_XRRenderViewportScale = 1.0f;
    float s_XRRenderScale = 1.0f;
    XRDisplaySubsystem::FocusChangedFunction s_XRFocusChanged = nullptr;

    // The constructor fills the provider tables with these defaults, so the callers need no null
    // test. Returning success without writing leaves the output as it was: here the polled copy
    // equals the stored state, so no focus change is reported.
    int32_t XRDisplayDefaultState(LudexSubsystemHandle, void*, LudexXRDisplayState*)
    {
        return kLudexXRSuccess;
    }
    int32_t XRDisplayDefaultRefresh(LudexSubsystemHandle, void*, LudexXRNextFrameDesc*)
    {
        return kLudexXRSuccess;
    }
    int32_t XRDisplayDefaultStart(LudexSubsystemHandle, void*, LudexXRGraphicsStartInfo*)
    {
        return kLudexXRSuccess;
    }
    // Serves both the submit and the stop entry, which share this signature.
    int32_t XRDisplayDefaultCall(LudexSubsystemHandle, void*)
    {
        return kLudexXRSuccess;
    }
    // The next frame description stays what the last swap copied into it.
    int32_t XRDisplayDefaultPopulate(LudexSubsystemHandle, void*, const LudexXRFrameHints*, LudexXRNextFrameDesc*)
    {
        return kLudexXRSuccess;
    }

    // The handle goes to the base type first and then down to the display. Neither cast checks
    // anything at run time, so the handle must belong to a display subsystem.
    XRDisplaySubsystem* XRDisplayFromHandle(LudexSubsystemHandle handle)
    {
        return static_cast<XRDisplaySubsystem*>(static_cast<XRSubsystem*>(handle));
    }

    // The camera the hints take their clip distances from, or null.
    const Camera* XRHintsCamera()
    {
        return static_cast<const Camera*>(FindMainCamera());
    }
}

float GetXRRenderViewportScale()
{
    return s_XRRenderViewportScale;
}

// The value is stored without a range check and becomes the width and height of the hint viewport
// at the next UpdateHints.
void SetXRRenderViewportScale(float scale)
{
    s_XRRenderViewportScale = scale;
}

float GetXRRenderScale()
{
    return s_XRRenderScale;
}

void SetXRRenderScale(float scale)
{
    s_XRRenderScale = scale;
}

XRDisplaySubsystemDescriptor::XRDisplaySubsystemDescriptor() : XRBuiltinDescriptorOf(kXRDisplayKind) {}

void XRDisplaySubsystemDescriptor::RegisterProviderInterface()
{
    // The functions are passed in table order, entries 1 to 6. The returned table lets the older
    // versions forward to the same entries; when it is null they are not registered either.
    void** table = RegisterXRProviderFunctions(kXRDisplayInterfaceGUID, &XRDisplaySubsystem::RegisterProvider,
        &XRDisplaySubsystem::RegisterGraphicsThreadProvider, &XRDisplaySubsystem::CreateTexture,
        &XRDisplaySubsystem::QueryTextureDesc, &XRDisplaySubsystem::DestroyTexture,
        &XRDisplaySubsystem::GetLegacyNativePointer);
    if (table != nullptr)
        RegisterOlderXRDisplayInterfaces(table);
}

void XRDisplaySubsystemDescriptor::TransferKindFields(JSONRead& reader)
{
    reader.Transfer(splashScreenIsWorldLocked, "splashScreenIsWorldLocked");
    reader.Transfer(disablesLegacyVr, "disablesLegacyVr");
}

XRDisplaySubsystemDescriptor::~XRDisplaySubsystemDescriptor()
{
    // Clears the hook if it still points here, so it cannot outlive the descriptor. Inside a
    // destructor the call resolves to this class's own version.
    OnUnregistered();
}

void XRDisplaySubsystemDescriptor::OnRegistered()
{
    SetVRDeviceInitialization(this);
}

void XRDisplaySubsystemDescriptor::OnUnregistered()
{
    // A descriptor registered later may have taken the hook over, and its entry must stay.
    if (GetVRDeviceInitialization() == this)
        SetVRDeviceInitialization(nullptr);
}

void XRDisplaySubsystemDescriptor::LoadDeviceByName(const char*)
{
    LogFormattedWithMode(kLogModeError, kXRDisplayDescriptorSource, __LINE__, 0,
        "Use SubsystemManager to load XR devices.");
}

// Appends to whatever the caller's list already holds. An id is skipped when it is present
// already, whether it came from the caller or from an earlier descriptor. Without a manager the
// list is left untouched.
void XRDisplaySubsystemDescriptor::GetSupportedDevices(dynamic_array<core::string>& names)
{
    XRSubsystemManager* manager = GetXRSubsystemManagerIfExists();
    if (manager == nullptr)
        return;
    // Every descriptor the manager knows, native or served by managed providers.
    for (const dynamic_array<XRSubsystemDescriptor*>* known :
        {&manager->GetNativeDescriptors(), &manager->GetManagedProviderDescriptors()})
    {
        for (const XRSubsystemDescriptor* descriptor : *known)
        {
            bool listed = false;
            for (const core::string& name : names)
                listed = listed || name == descriptor->id;
            if (!listed)
                names.push_back(descriptor->id);
        }
    }
}

void XRDisplaySubsystemDescriptor::SetEnabled(bool)
{
    LogFormattedWithMode(kLogModeError, kXRDisplayDescriptorSource, __LINE__, 0,
        "XRSettings.enabled is deprecated: Use XRDisplaySubsystem.Start() and XRDisplaySubsystem.Stop().");
}

// The render context stores the addresses of the `current` and `next` pointers, not of the blocks
// they point to, so the render thread follows each swap without being told. This relies on both
// double buffers being declared, and so constructed, before the context.
XRDisplaySubsystem::XRDisplaySubsystem()
    : m_Provider{nullptr, &XRDisplayDefaultState, &XRDisplayDefaultRefresh}
    , m_GraphicsProvider{nullptr, &XRDisplayDefaultStart, &XRDisplayDefaultCall, &XRDisplayDefaultPopulate,
          &XRDisplayDefaultCall}
    , m_RenderContext{&m_Settings.current, &m_Frames.next, {}}
    , m_DisplayState{}
    , m_LegacyEyePoses(false)
    , m_PauseHandlerRegistered(false)
    , m_HintsInstalled(false)
    , m_FrameCallbacksRegistered(false)
{
    // Both copies need the pointers, since either can be current. They point at the member table,
    // so functions registered later are seen without touching the blocks again.
    for (XRDisplayFrameSettings& settings : m_Settings.copies)
    {
        settings.provider = &m_GraphicsProvider;
        settings.subsystem = this;
    }
}

XRDisplaySubsystem::~XRDisplaySubsystem()
{
    // Each of these steps is guarded by its own flag or repeats what Shutdown does, so that no
    // callback keeps a pointer to a destroyed display.
    RegisterFrameCallbacks(false);
    VRDeviceToXRDisplay::Uninstall(*this);
    if (m_PauseHandlerRegistered)
        GetXRCallbacks().pauseChanged.Unregister(&XRDisplaySubsystem::OnPauseChanged, this);
}

void XRDisplaySubsystem::SetFocusChangedHandler(FocusChangedFunction handler)
{
    s_XRFocusChanged = handler;
}

int32_t XRDisplaySubsystem::RegisterProvider(LudexSubsystemHandle handle, const LudexXRDisplayProvider* provider)
{
    if (handle == nullptr || provider == nullptr)
        return kLudexXRInvalidArgument;
    LudexXRDisplayProvider& target = XRDisplayFromHandle(handle)->m_Provider;
    // The user data is replaced on every registration, even when the provider sets none of the
    // functions.
    target.userData = provider->userData;
    XRCopyIfSet(target.UpdateDisplayState, provider->UpdateDisplayState);
    XRCopyIfSet(target.RefreshFrameDescription, provider->RefreshFrameDescription);
    return kLudexXRSuccess;
}

int32_t XRDisplaySubsystem::RegisterGraphicsThreadProvider(LudexSubsystemHandle handle,
    const LudexXRDisplayGraphicsThreadProvider* provider)
{
    if (handle == nullptr || provider == nullptr)
        return kLudexXRInvalidArgument;
    LudexXRDisplayGraphicsThreadProvider& target = XRDisplayFromHandle(handle)->m_GraphicsProvider;
    target.userData = provider->userData;
    XRCopyIfSet(target.Start, provider->Start);
    XRCopyIfSet(target.SubmitCurrentFrame, provider->SubmitCurrentFrame);
    XRCopyIfSet(target.PopulateNextFrame, provider->PopulateNextFrame);
    XRCopyIfSet(target.Stop, provider->Stop);
    return kLudexXRSuccess;
}

int32_t XRDisplaySubsystem::GetLegacyNativePointer(LudexSubsystemHandle, uint64_t* pointer)
{
    if (pointer == nullptr)
        return kLudexXRInvalidArgument;
    IVRDevice& device = GetVRDevice();
    if (!device.IsRegistered())
        return kLudexXRFailure;
    // The provider table is preferred and the context is the fallback. If both are null the call
    // still succeeds and stores 0.
    void* value = device.GetProviderTable();
    if (value == nullptr)
        value = device.GetProviderContext();
    *pointer = uint64_t(reinterpret_cast<uintptr_t>(value));
    return kLudexXRSuccess;
}

int32_t XRDisplaySubsystem::CreateTexture(LudexSubsystemHandle handle, const LudexXRRenderTextureDesc* desc,
    int32_t* id)
{
    if (handle == nullptr || desc == nullptr || id == nullptr)
        return kLudexXRInvalidArgument;
    const int32_t created = XRDisplayFromHandle(handle)->m_Textures.RequestCreateTexture(*desc);
    // An id of 0 means the request was refused, and the caller's id is then not written.
    // DestroyTexture rejects 0 for the same reason.
    if (created == 0)
        return kLudexXRFailure;
    *id = created;
    return kLudexXRSuccess;
}

int32_t XRDisplaySubsystem::QueryTextureDesc(LudexSubsystemHandle handle, int32_t id, LudexXRRenderTextureDesc* desc)
{
    if (handle == nullptr || desc == nullptr)
        return kLudexXRInvalidArgument;
    return XRDisplayFromHandle(handle)->m_Textures.QueryTextureDesc(id, *desc) ? kLudexXRSuccess : kLudexXRFailure;
}

int32_t XRDisplaySubsystem::DestroyTexture(LudexSubsystemHandle handle, int32_t id)
{
    if (handle == nullptr)
        return kLudexXRInvalidArgument;
    if (id == 0)
        return kLudexXRFailure;
    return XRDisplayFromHandle(handle)->m_Textures.RequestDestroyTexture(id) ? kLudexXRSuccess : kLudexXRFailure;
}

int32_t XRDisplaySubsystem::Initialize()
{
    const int32_t error = InitializeBase();
    if (error != kLudexXRSuccess)
        return error;
    // The flag keeps a repeated Initialize from registering the pause handler twice.
    if (!m_PauseHandlerRegistered)
    {
        GetXRCallbacks().pauseChanged.Register(&XRDisplaySubsystem::OnPauseChanged, this);
        m_PauseHandlerRegistered = true;
    }
    VRDeviceToXRDisplay::Install(*this);
    return kLudexXRSuccess;
}

int32_t XRDisplaySubsystem::Start()
{
    if (IsRunning())
        return kLudexXRSuccess;
    const int32_t error = StartBase();
    if (error != kLudexXRSuccess)
        return error;
    // Must come before the wait below, because OnSwap is one of these callbacks: unregistered, it
    // would not run, and the start info and status would stay in the next block.
    RegisterFrameCallbacks(true);
    QueueGraphicsCall(kCallStart);
    // Waiting runs the swap, which makes the start info current.
    WaitForRenderThread();
    // Queued after the swap, so the first populate reads the hints that swap handed over and
    // writes into a block the main thread is not reading. The fence gives the next render sync a
    // point behind this call.
    QueueGraphicsCall(kCallPopulate);
    XRCallbacks::InsertFrameFence();
    return kLudexXRSuccess;
}

void XRDisplaySubsystem::Stop()
{
    if (!IsRunning())
        return;
    // The provider's stop has to finish on the render thread before the base is stopped. The
    // callbacks go last because the wait still needs OnSwap.
    QueueGraphicsCall(kCallStop);
    WaitForRenderThread();
    StopBase();
    RegisterFrameCallbacks(false);
}

void XRDisplaySubsystem::Shutdown()
{
    if (IsRunning())
        Stop();
    VRDeviceToXRDisplay::Uninstall(*this);
    // Runs even if the display was already stopped: marker callbacks hold a raw pointer to this
    // object and must have finished before the base and the textures go.
    WaitForRenderThread();
    ShutdownBase();
    if (m_PauseHandlerRegistered)
    {
        GetXRCallbacks().pauseChanged.Unregister(&XRDisplaySubsystem::OnPauseChanged, this);
        m_PauseHandlerRegistered = false;
    }
    m_Textures.DestroyAll();
}

void XRDisplaySubsystem::RegisterFrameCallbacks(bool registered)
{
    // Makes the call idempotent, so Start, Stop and the destructor can each ask for a state
    // without tracking the present one.
    if (m_FrameCallbacksRegistered == registered)
        return;
    m_FrameCallbacksRegistered = registered;
    XRCallbacks& callbacks = GetXRCallbacks();
    if (registered)
    {
        callbacks.earlyUpdateSecond.Register(&XRDisplaySubsystem::OnPollDisplayState, this);
        callbacks.frameStarted.Register(&XRDisplaySubsystem::OnFrameCheck, this);
        callbacks.frameComplete.Register(&XRDisplaySubsystem::OnSubmitRequest, this);
        callbacks.postPresent.Register(&XRDisplaySubsystem::OnPopulateRequest, this);
        callbacks.renderSync.Register(&XRDisplaySubsystem::OnSwap, this);
        return;
    }
    callbacks.renderSync.Unregister(&XRDisplaySubsystem::OnSwap, this);
    callbacks.frameComplete.Unregister(&XRDisplaySubsystem::OnSubmitRequest, this);
    callbacks.postPresent.Unregister(&XRDisplaySubsystem::OnPopulateRequest, this);
    callbacks.frameStarted.Unregister(&XRDisplaySubsystem::OnFrameCheck, this);
    callbacks.earlyUpdateSecond.Unregister(&XRDisplaySubsystem::OnPollDisplayState, this);
}

void XRDisplaySubsystem::SetHintsInstalled(bool installed)
{
    if (m_HintsInstalled == installed)
        return;
    m_HintsInstalled = installed;
    XRCallbacks& callbacks = GetXRCallbacks();
    if (installed)
    {
        callbacks.frameStarted.Register(&XRDisplaySubsystem::OnUpdateHints, this);
        // Fills the next settings block at once instead of waiting for the first frame start. The
        // render thread sees it after the next swap.
        UpdateHints();
    }
    else
    {
        callbacks.frameStarted.Unregister(&XRDisplaySubsystem::OnUpdateHints, this);
    }
}

void XRDisplaySubsystem::WaitForRenderThread()
{
    // A fence after the calls just queued: a fence recorded earlier may come before them.
    XRCallbacks::InsertFrameFence();
    XRCallbacks::RunRenderSyncList();
}

void XRDisplaySubsystem::QueueGraphicsCall(int call)
{
    // `this` is passed as a plain pointer and OnRenderThread casts it back to exactly this type,
    // so the object must outlive every queued marker.
    GetGfxDevice().InsertCustomMarkerCallback(&XRDisplaySubsystem::OnRenderThread, call, this, 0);
}

void XRDisplaySubsystem::OnRenderThread(int call, void* self)
{
    static_cast<XRDisplaySubsystem*>(self)->RunGraphicsCall(call);
}

// Makes the stop, submit or populate call and returns the provider's status. The start has its own
// path in RunGraphicsCall, as the start info is not known before it.
int32_t XRDisplaySubsystem::CallWrapped(int call)
{
    const XRDisplayFrameSettings& settings = **m_RenderContext.currentSettings;
    XRDisplayFrame& frame = **m_RenderContext.nextFrame;
    const LudexXRDisplayGraphicsThreadProvider& provider = *settings.provider;
    if (call == kCallStop)
        return provider.Stop(this, provider.userData);
    if (call == kCallSubmit)
        return provider.SubmitCurrentFrame(this, provider.userData);
    // A local copy, because the settings block is shared with the main thread and must not be
    // changed here. The override applies the provider's refusal of single pass even if the hints
    // were worked out before the start info arrived.
    LudexXRFrameHints hints = settings.hints;
    if (m_RenderContext.startInfo.noSinglePass)
        hints.singlePass = false;
    return provider.PopulateNextFrame(this, provider.userData, &hints, &frame.desc);
}

// Render thread only: reads the current frame settings, writes the next frame block.
void XRDisplaySubsystem::RunGraphicsCall(int call)
{
    XRDisplayFrame& frame = **m_RenderContext.nextFrame;
    const LudexXRDisplayGraphicsThreadProvider& provider = *(*m_RenderContext.currentSettings)->provider;
    if (call == kCallStart)
    {
        // The start info is kept twice: the frame block carries it to the main thread at the swap,
        // and the render thread's own copy serves later calls without depending on a swap.
        frame.status = provider.Start(this, provider.userData, &frame.startInfo);
        m_RenderContext.startInfo = frame.startInfo;
        return;
    }
    // After a failure, submit and populate are skipped so a later success cannot overwrite the
    // error before the main thread sees it. For example, a submit that returns 1 makes the
    // following populate return here, and after the swap OnFrameCheck finds the 1 and stops the
    // display. A stop still goes through, and the next start writes a new status.
    if (call != kCallStop && frame.status != kLudexXRSuccess)
        return;
    // Every call after the start knows whether the provider wants the plug-in render bracket.
    const bool wrap = m_RenderContext.startInfo.wrapInPluginRender;
    GfxDevice& device = GetGfxDevice();
    if (wrap)
        device.BeforePluginRender();
    frame.status = CallWrapped(call);
    if (wrap)
        device.AfterPluginRender();
    if (call != kCallPopulate)
        return;
    // The time lets OnFrameCheck judge the frame's age. The viewport is the one this populate was
    // given, which may differ from the newer hints on the main thread.
    frame.populateTime = GetTimeSinceStartup();
    std::memcpy(frame.viewport, (*m_RenderContext.currentSettings)->hints.viewport, sizeof(frame.viewport));
}

void XRDisplaySubsystem::OnPollDisplayState(void* self)
{
    XRDisplaySubsystem& display = *static_cast<XRDisplaySubsystem*>(self);
    LudexXRDisplayState state = display.m_DisplayState;
    // A failed poll leaves the state as it was.
    if (display.m_Provider.UpdateDisplayState(&display, display.m_Provider.userData, &state) != kLudexXRSuccess)
        return;
    // The new state is stored before anyone is told, so listeners that read it back get the new
    // value. The two notifications have opposite senses: when focus is lost the callback list
    // receives true and the handler receives false.
    const bool changed = state.focusLost != display.m_DisplayState.focusLost;
    display.m_DisplayState = state;
    if (!changed)
        return;
    GetXRCallbacks().focusChanged.Invoke(state.focusLost);
    if (s_XRFocusChanged)
        s_XRFocusChanged(display, !state.focusLost);
}

void XRDisplaySubsystem::OnUpdateHints(void* self)
{
    static_cast<XRDisplaySubsystem*>(self)->UpdateHints();
}

// Builds a fresh set of hints, compares it with the next settings block and replaces that block.
// Bits already in the mask are kept, so a change made and undone between two swaps is still
// reported.
void XRDisplaySubsystem::UpdateHints()
{
    const XRDisplayFrame& frame = *m_Frames.current;
    const LudexXRRenderPass* passes = frame.desc.renderPasses;
    LudexXRFrameHints hints = {};
    XRSubsystemManager* manager = GetXRSubsystemManagerIfExists();
    // Single pass needs a known display descriptor, no refusal in the start info, and either one
    // render pass or a first and second pass sharing a culling pass.
    hints.singlePass = manager != nullptr && manager->HasDisplayDescriptors() && !frame.startInfo.noSinglePass &&
        (passes[0].cullingPassIndex == passes[1].cullingPassIndex || frame.desc.renderPassesCount == 1);
    // The viewport origin stays 0, 0 and only the size is scaled: 0.8 gives 0, 0, 0.8, 0.8.
    const float scale = s_XRRenderViewportScale;
    hints.viewport[2] = scale;
    hints.viewport[3] = scale;
    // Without a main camera both clip distances stay 0.
    if (const Camera* camera = XRHintsCamera())
    {
        hints.nearClip = camera->GetNearClipPlane();
        hints.farClip = camera->GetFarClipPlane();
    }
    hints.linearColorSpace = GetActiveColorSpace() == kColorSpaceLinear;
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    // Missing player settings count as a 16-bit display buffer.
    hints.use16BitDisplayBuffer = settings == nullptr || !settings->use32BitDisplayBuffer;
    hints.renderScale = s_XRRenderScale;

    LudexXRFrameHints& next = m_Settings.next->hints;
    uint64_t mask = next.changeMask;
    if (hints.singlePass != next.singlePass)
        mask |= kLudexXRHintSinglePassChanged;
    // Going from scale 1 to 0.8 differs by 0.2 in elements 2 and 3, and both set the same bit. The
    // tolerance ignores rounding noise.
    for (int i = 0; i < 4; ++i)
        if (std::fabs(hints.viewport[i] - next.viewport[i]) > 0.0001f)
            mask |= kLudexXRHintViewportChanged;
    if (std::fabs(hints.renderScale - next.renderScale) > 0.000001f)
        mask |= kLudexXRHintRenderScaleChanged;
    if (hints.reserved != next.reserved)
        mask |= kLudexXRHintReservedChanged;
    // The mask has to be in the new hints before the assignment, which overwrites the whole block
    // including the accumulated bits.
    hints.changeMask = mask;
    next = hints;
}

void XRDisplaySubsystem::OnFrameCheck(void* self)
{
    XRDisplaySubsystem& display = *static_cast<XRDisplaySubsystem*>(self);
    XRDisplayFrame& frame = *display.m_Frames.current;
    // The status is the one the render thread left before the last swap, so an error shows up here
    // after that swap, not when it happens.
    if (frame.status != kLudexXRSuccess)
    {
        ConsolePrintf("Error on graphics thread: %d\n", frame.status);
        display.Stop();
        return;
    }
    // With a limit of 0.010 seconds, a frame populated 0.012 seconds ago is refreshed in place in
    // the current block, on the main thread. A limit of 0 refreshes at every check.
    const float age = float(GetTimeSinceStartup() - frame.populateTime);
    if (age >= frame.startInfo.staleFrameSeconds)
        display.m_Provider.RefreshFrameDescription(&display, display.m_Provider.userData, &frame.desc);
}

void XRDisplaySubsystem::OnSubmitRequest(void* self)
{
    static_cast<XRDisplaySubsystem*>(self)->QueueGraphicsCall(kCallSubmit);
}

void XRDisplaySubsystem::OnPopulateRequest(void* self)
{
    static_cast<XRDisplaySubsystem*>(self)->QueueGraphicsCall(kCallPopulate);
    XRCallbacks::InsertFrameFence();
}

void XRDisplaySubsystem::OnSwap(void* self)
{
    XRDisplaySubsystem& display = *static_cast<XRDisplaySubsystem*>(self);
    display.m_Settings.Swap();
    // The swap copied the mask along with the hints. The current block keeps it for the render
    // thread, while the next block must start empty or the same changes would be reported again.
    display.m_Settings.next->hints.changeMask = 0;
    display.m_Frames.Swap();
    // Requests from the render thread: the processor runs after this entry in the same list.
    display.m_Textures.RegisterProcessorIfRequested();
}

// Start and Stop test the running state themselves, so a repeated pause or resume has no further
// effect.
void XRDisplaySubsystem::OnPauseChanged(void* self, bool paused)
{
    XRDisplaySubsystem& display = *static_cast<XRDisplaySubsystem*>(self);
    if (paused)
        display.Stop();
    else
        display.Start();
}
