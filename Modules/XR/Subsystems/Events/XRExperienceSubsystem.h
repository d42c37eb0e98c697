// The experience kind: a provider reports, from any thread, that the experience type or the play-area
// boundary changed; the main thread raises one event per kind and frame.
#pragma once

#include <atomic>

#include "Modules/XR/Subsystems/XRBuiltinKinds.h"

class XRExperienceSubsystem;

class XRExperienceSubsystemDescriptor
    : public XRBuiltinDescriptorOf<XRExperienceSubsystemDescriptor, XRExperienceSubsystem>
{
public:
    XRExperienceSubsystemDescriptor();
    void RegisterProviderInterface() override;
};

class XRExperienceSubsystem : public XRSubsystem
{
public:
    XRExperienceSubsystem();
    ~XRExperienceSubsystem() override;

    int32_t Start() override;
    void Stop() override;
    void Shutdown() override;
    const char* GetInstanceClassName() const override { return "XRExperienceSubsystem"; }

    // Entries 1 to 4 of the experience table.
    static int32_t RegisterExperienceProvider(LudexSubsystemHandle handle, const LudexXRExperienceProvider* provider);
    static int32_t AllocateBoundaryPoints(LudexSubsystemHandle handle, LudexSubsystemHandle boundaryHandle,
        uint64_t count, float** points);
    static void NotifyExperienceTypeChanged(LudexSubsystemHandle handle);
    static void NotifyBoundaryChanged(LudexSubsystemHandle handle);

    const dynamic_array<float>& GetBoundaryPoints() const { return m_Boundary; }
    bool HasExperienceTypeChanged() const { return m_TypeChanged; }
    bool HasBoundaryChanged() const { return m_BoundaryChanged; }

    // Called on the main thread for each change (boundary: true); the managed layer installs it.
    typedef void (*ChangedFunction)(XRExperienceSubsystem& subsystem, bool boundary);
    static void SetChangedHandler(ChangedFunction handler);

private:
    static void OnCheck(void* self);
    void ResetProvider();

    LudexXRExperienceProvider m_Provider;
    dynamic_array<float> m_Boundary;
    bool m_TypeChanged;
    bool m_BoundaryChanged;
    std::atomic<bool> m_TypePending;
    std::atomic<bool> m_BoundaryPending;
    bool m_CheckRegistered;
};
