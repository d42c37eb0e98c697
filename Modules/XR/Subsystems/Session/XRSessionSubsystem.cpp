/*
 * Drives a session provider from the engine's frame and pause callbacks. Start registers the hooks
 * with this object as their context and Stop removes them; in between, each hook forwards to the
 * matching function in m_Provider. The tracking state is polled once per OnBeforeRender, and a
 * change is stored with its frame number and passed to a single handler shared by all sessions.
 */
#include "Modules/XR/Subsystems/Session/XRSessionSubsystem.h"

#include "Modules/XR/XRCallbacks.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Input/TimeManager.h"

namespace
{
    const XRKindInfo kXRSessionKind = {"sessions", "XRSessionSubsystemDescriptor", "XRSessionSubsystem",
        kXRSessionInterfaceGUID, 0};

    XRSessionSubsystem::TrackingStateChangedFunction s_XRTrackingStateChanged = nullptr;

    int32_t XRSessionDefaultTrackingState(LudexSubsystemHandle, void*)
    {
        // Equals the initial m_LastTrackingState, so a session without a provider reports no
        // change.
        return 0;
    }

    void XRSessionDefaultHook(LudexSubsystemHandle, void*) {}

    uint32_t XRSessionCurrentFrame()
    {
        return uint32_t(GetTimeSource().GetFrameCount());
    }
}

XRSessionSubsystemDescriptor::XRSessionSubsystemDescriptor() : XRBuiltinDescriptorOf(kXRSessionKind) {}

void XRSessionSubsystemDescriptor::RegisterProviderInterface()
{
    RegisterXRProviderFunctions(kXRSessionInterfaceGUID, &XRSessionSubsystem::RegisterSessionProvider);
}

XRSessionSubsystem::XRSessionSubsystem() : m_LastTrackingStateFrame(0), m_LastTrackingState(0), m_HooksRegistered(false)
{
    ResetProvider();
}

XRSessionSubsystem::~XRSessionSubsystem()
{
    // The callbacks hold a raw pointer to this object, so hooks left registered would call into
    // freed memory. Inside a destructor the virtual call resolves to this class's Stop.
    if (m_HooksRegistered)
        Stop();
}

void XRSessionSubsystem::SetTrackingStateChangedHandler(TrackingStateChangedFunction handler)
{
    s_XRTrackingStateChanged = handler;
}

void XRSessionSubsystem::ResetProvider()
{
    m_Provider.userData = nullptr;
    m_Provider.GetTrackingState = &XRSessionDefaultTrackingState;
    m_Provider.BeginFrame = &XRSessionDefaultHook;
    m_Provider.BeforeRender = &XRSessionDefaultHook;
    m_Provider.Pause = &XRSessionDefaultHook;
    m_Provider.Resume = &XRSessionDefaultHook;
}

// All or nothing: if any function is null, the whole record is refused and the defaults return,
// replacing a provider registered earlier. A null handle changes nothing. The record is copied,
// but userData is kept as a pointer and must stay valid while hooks can run.
int32_t XRSessionSubsystem::RegisterSessionProvider(LudexSubsystemHandle handle, const LudexXRSessionProvider* provider)
{
    if (handle == nullptr)
        return kLudexXRInvalidArgument;
    XRSessionSubsystem& self = *static_cast<XRSessionSubsystem*>(static_cast<XRSubsystem*>(handle));
    if (provider == nullptr || provider->GetTrackingState == nullptr || provider->BeginFrame == nullptr ||
        provider->BeforeRender == nullptr || provider->Pause == nullptr || provider->Resume == nullptr)
    {
        self.ResetProvider();
        return kLudexXRInvalidArgument;
    }
    self.m_Provider = *provider;
    return kLudexXRSuccess;
}

int32_t XRSessionSubsystem::Start()
{
    // Returning early here keeps a second Start from registering the hooks twice.
    if (IsRunning())
        return kLudexXRSuccess;
    // The base must start first: if it fails, no hook is registered and there is nothing to undo.
    const int32_t error = StartBase();
    if (error != kLudexXRSuccess)
        return error;
    XRCallbacks& callbacks = GetXRCallbacks();
    callbacks.earlyUpdateFirst.Register(&XRSessionSubsystem::OnBeginFrame, this);
    callbacks.frameStarted.Register(&XRSessionSubsystem::OnBeforeRender, this);
    callbacks.pauseChanged.Register(&XRSessionSubsystem::OnPauseChanged, this);
    m_HooksRegistered = true;
    return kLudexXRSuccess;
}

void XRSessionSubsystem::Stop()
{
    // Checks both flags so that hooks are still removed when the base is no longer running.
    if (!IsRunning() && !m_HooksRegistered)
        return;
    if (m_HooksRegistered)
    {
        XRCallbacks& callbacks = GetXRCallbacks();
        callbacks.earlyUpdateFirst.Unregister(&XRSessionSubsystem::OnBeginFrame, this);
        callbacks.frameStarted.Unregister(&XRSessionSubsystem::OnBeforeRender, this);
        callbacks.pauseChanged.Unregister(&XRSessionSubsystem::OnPauseChanged, this);
        m_HooksRegistered = false;
    }
    StopBase();
}

void XRSessionSubsystem::OnBeginFrame(void* self)
{
    XRSessionSubsystem& session = *static_cast<XRSessionSubsystem*>(self);
    session.m_Provider.BeginFrame(&session, session.m_Provider.userData);
}

void XRSessionSubsystem::OnBeforeRender(void* self)
{
    XRSessionSubsystem& session = *static_cast<XRSessionSubsystem*>(self);
    session.m_Provider.BeforeRender(&session, session.m_Provider.userData);
    // Polled after the provider's BeforeRender, so a state it updates there is seen in the same
    // frame. If the state goes from 0 to 2, the handler is called once with 2; later frames that
    // still read 2 return early.
    const int32_t state = session.GetTrackingState();
    if (state == session.m_LastTrackingState)
        return;
    // Stored before the handler runs, so the session already holds the new state and frame when
    // the handler looks at it.
    session.m_LastTrackingState = state;
    session.m_LastTrackingStateFrame = XRSessionCurrentFrame();
    if (s_XRTrackingStateChanged)
        s_XRTrackingStateChanged(session, state);
}

void XRSessionSubsystem::OnPauseChanged(void* self, bool paused)
{
    XRSessionSubsystem& session = *static_cast<XRSessionSubsystem*>(self);
    if (paused)
        session.m_Provider.Pause(&session, session.m_Provider.userData);
    else
        session.m_Provider.Resume(&session, session.m_Provider.userData);
}
