/*
 * Turns a provider's reports about experience type and play-area boundary into main-thread events.
 * The descriptor publishes the static entries, through which a provider registers its callbacks,
 * asks for boundary storage and reports changes. A report just sets an atomic pending flag;
 * OnCheck, registered on postPresent between Start and Stop, takes the flag and calls the one
 * handler shared by all instances. That registration holds a raw pointer to the subsystem, so it
 * has to be removed before the instance goes away.
 */
#include "Modules/XR/Subsystems/Events/XRExperienceSubsystem.h"

#include "Modules/XR/XRCallbacks.h"
#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
    const XRKindInfo kXRExperienceKind = {"experience", "XRExperienceSubsystemDescriptor", "XRExperienceSubsystem",
        kXRExperienceInterfaceGUID, 0};

    XRExperienceSubsystem::ChangedFunction s_XRExperienceChanged = nullptr;

    // Serves as default for both the experience type and the tracking origin, which share a
    // signature; it fails because there is no provider to ask.
    int32_t XRExperienceDefaultType(LudexSubsystemHandle, void*, int32_t*)
    {
        return kLudexXRFailure;
    }
    int32_t XRExperienceDefaultBoundary(LudexSubsystemHandle, void*, void*)
    {
        return kLudexXRFailure;
    }

    // Does no type check, so the handle has to belong to an experience subsystem.
    XRExperienceSubsystem* XRExperienceFromHandle(LudexSubsystemHandle handle)
    {
        return static_cast<XRExperienceSubsystem*>(static_cast<XRSubsystem*>(handle));
    }
}

XRExperienceSubsystemDescriptor::XRExperienceSubsystemDescriptor() : XRBuiltinDescriptorOf(kXRExperienceKind) {}

void XRExperienceSubsystemDescriptor::RegisterProviderInterface()
{
    RegisterXRProviderFunctions(kXRExperienceInterfaceGUID, &XRExperienceSubsystem::RegisterExperienceProvider,
        &XRExperienceSubsystem::AllocateBoundaryPoints, &XRExperienceSubsystem::NotifyExperienceTypeChanged,
        &XRExperienceSubsystem::NotifyBoundaryChanged);
}

XRExperienceSubsystem::XRExperienceSubsystem()
    : m_Boundary(kMemVR)
    , m_TypeChanged(false)
    , m_BoundaryChanged(false)
    , m_TypePending(false)
    , m_BoundaryPending(false)
    , m_CheckRegistered(false)
{
    ResetProvider();
}

XRExperienceSubsystem::~XRExperienceSubsystem()
{
    // Covers an instance destroyed while still running, when Stop has not removed the callback.
    if (m_CheckRegistered)
        GetXRCallbacks().postPresent.Unregister(&XRExperienceSubsystem::OnCheck, this);
}

void XRExperienceSubsystem::SetChangedHandler(ChangedFunction handler)
{
    s_XRExperienceChanged = handler;
}

void XRExperienceSubsystem::ResetProvider()
{
    m_Provider = {nullptr, &XRExperienceDefaultType, &XRExperienceDefaultBoundary, &XRExperienceDefaultType};
}

int32_t XRExperienceSubsystem::RegisterExperienceProvider(LudexSubsystemHandle handle,
    const LudexXRExperienceProvider* provider)
{
    if (handle == nullptr || provider == nullptr)
        return kLudexXRInvalidArgument;
    XRExperienceSubsystem& self = *XRExperienceFromHandle(handle);
    // All three callbacks are required. A table lacking one also drops the provider registered
    // before it, whereas a null handle or provider pointer leaves the old table in place.
    if (provider->GetExperienceType == nullptr || provider->GetBoundaryPoints == nullptr ||
        provider->GetTrackingOrigin == nullptr)
    {
        self.ResetProvider();
        return kLudexXRInvalidArgument;
    }
    self.m_Provider = *provider;
    return kLudexXRSuccess;
}

// Sizes the boundary for count points of three floats, so 4 points give 12 floats, and lends the
// caller that storage to fill. The subsystem keeps ownership: the pointer goes stale at the next
// allocation or at Shutdown. *points must be null on entry.
int32_t XRExperienceSubsystem::AllocateBoundaryPoints(LudexSubsystemHandle handle, LudexSubsystemHandle boundaryHandle,
    uint64_t count, float** points)
{
    if (handle == nullptr || points == nullptr || *points != nullptr || boundaryHandle != handle)
        return kLudexXRInvalidArgument;
    dynamic_array<float>& boundary = XRExperienceFromHandle(handle)->m_Boundary;
    boundary.clear();
    boundary.resize_initialized(size_t(count) * 3);
    *points = boundary.data();
    return kLudexXRSuccess;
}

void XRExperienceSubsystem::NotifyExperienceTypeChanged(LudexSubsystemHandle handle)
{
    if (handle != nullptr)
        XRExperienceFromHandle(handle)->m_TypePending.store(true);
}

void XRExperienceSubsystem::NotifyBoundaryChanged(LudexSubsystemHandle handle)
{
    if (handle != nullptr)
        XRExperienceFromHandle(handle)->m_BoundaryPending.store(true);
}

int32_t XRExperienceSubsystem::Start()
{
    if (IsRunning())
        return kLudexXRSuccess;
    // Cleared before StartBase, so stale reports are dropped but one made while the subsystem
    // starts still reaches the first check.
    m_TypePending.store(false);
    m_BoundaryPending.store(false);
    m_TypeChanged = true;
    m_BoundaryChanged = true;
    const int32_t error = StartBase();
    if (error != kLudexXRSuccess)
        return error;
    GetXRCallbacks().postPresent.Register(&XRExperienceSubsystem::OnCheck, this);
    m_CheckRegistered = true;
    return kLudexXRSuccess;
}

void XRExperienceSubsystem::Stop()
{
    if (!IsRunning())
        return;
    StopBase();
    GetXRCallbacks().postPresent.Unregister(&XRExperienceSubsystem::OnCheck, this);
    m_CheckRegistered = false;
}

void XRExperienceSubsystem::Shutdown()
{
    ShutdownBase();
    m_Boundary.clear_dealloc();
}

void XRExperienceSubsystem::OnCheck(void* self)
{
    XRExperienceSubsystem& experience = *static_cast<XRExperienceSubsystem*>(self);
    // The handler may destroy the subsystem; after that the boundary flag below must not be
    // touched.
    DestructionWatch watch(experience);
    // exchange clears the flag before the handler runs: three type reports since the last check
    // raise one event, and one made during the handler waits for the next check.
    if (experience.m_TypePending.exchange(false))
    {
        experience.m_TypeChanged = true;
        if (s_XRExperienceChanged)
            s_XRExperienceChanged(experience, false);
        if (watch.InstanceDestroyed())
            return;
    }
    if (experience.m_BoundaryPending.exchange(false))
    {
        experience.m_BoundaryChanged = true;
        if (s_XRExperienceChanged)
            s_XRExperienceChanged(experience, true);
    }
}
