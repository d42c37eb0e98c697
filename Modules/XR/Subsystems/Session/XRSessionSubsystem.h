// The session kind: an AR provider's per-frame hooks, pause and resume, and the tracking state
// reported to scripts when it changes.
#pragma once

#include "Modules/XR/Subsystems/XRBuiltinKinds.h"

class XRSessionSubsystem;

class XRSessionSubsystemDescriptor : public XRBuiltinDescriptorOf<XRSessionSubsystemDescriptor, XRSessionSubsystem>
{
public:
    XRSessionSubsystemDescriptor();
    void RegisterProviderInterface() override;
};

class XRSessionSubsystem : public XRSubsystem
{
public:
    XRSessionSubsystem();
    ~XRSessionSubsystem() override;

    int32_t Start() override;
    void Stop() override;
    const char* GetInstanceClassName() const override { return "XRSessionSubsystem"; }

    // Entry 1 of the session table: 2 for a null argument or a record missing a function, which
    // leaves the defaults.
    static int32_t RegisterSessionProvider(LudexSubsystemHandle handle, const LudexXRSessionProvider* provider);

    uint32_t GetLastTrackingStateFrame() const { return m_LastTrackingStateFrame; }
    int32_t GetLastTrackingState() const { return m_LastTrackingState; }
    int32_t GetTrackingState() { return m_Provider.GetTrackingState(this, m_Provider.userData); }

    // Called with the instance and the new state when the tracking state changes; the managed
    // layer installs it (null: nobody listens).
    typedef void (*TrackingStateChangedFunction)(XRSessionSubsystem& subsystem, int32_t state);
    static void SetTrackingStateChangedHandler(TrackingStateChangedFunction handler);

private:
    static void OnBeginFrame(void* self);
    static void OnBeforeRender(void* self);
    static void OnPauseChanged(void* self, bool paused);
    void ResetProvider();

    LudexXRSessionProvider m_Provider;
    uint32_t m_LastTrackingStateFrame;
    int32_t m_LastTrackingState;
    bool m_HooksRegistered;
};
