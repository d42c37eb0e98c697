/*
 * Queues gesture events from a provider and hands them to the installed handler once per frame.
 * The descriptor publishes one PostEvent instance per event type, with type and payload size fixed
 * at compile time; a post copies its payload into a fixed-size record on the ring. OnUpdate,
 * registered on earlyUpdateSecond from Start to Stop, calls DeliverEvents, which first lets the
 * provider update and then empties the ring. The handler is one static pointer shared by all
 * instances.
 */
#include "Modules/XR/Subsystems/Events/XRGestureSubsystem.h"

#include <cstring>

#include "Modules/XR/XRCallbacks.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Serialize/JSON/JSONRead.h"

namespace
{
    const XRKindInfo kXRGestureKind = {"gestures", "XRGestureSubsystemDescriptor", "XRGestureSubsystem",
        kXRGestureInterfaceGUID, 1};
    // In bytes, not events: 4096 / 80 per record is 51 whole records, less whatever the ring needs
    // for itself.
    constexpr int32_t kXRGestureQueueBytes = 4096;

    XRGestureSubsystem::GestureFunction s_XRGesture = nullptr;

    // The defaults succeed and do nothing, so the provider table can be called without null checks
    // before a provider registers.
    int32_t XRGestureDefaultStart(LudexSubsystemHandle, void*, int32_t)
    {
        return kLudexXRSuccess;
    }
    int32_t XRGestureDefaultCall(LudexSubsystemHandle, void*)
    {
        return kLudexXRSuccess;
    }
    void XRGestureDefaultUpdate(LudexSubsystemHandle, void*) {}
}

XRGestureSubsystemDescriptor::XRGestureSubsystemDescriptor() : XRBuiltinDescriptorOf(kXRGestureKind) {}

void XRGestureSubsystemDescriptor::RegisterProviderInterface()
{
    RegisterXRProviderFunctions(kXRGestureInterfaceGUID, &XRGestureSubsystem::RegisterGestureProvider,
        &XRGestureSubsystem::PostEvent<kLudexXRGestureHold, kLudexXRGestureHoldSize>,
        &XRGestureSubsystem::PostEvent<kLudexXRGestureManipulation, kLudexXRGestureManipulationSize>,
        &XRGestureSubsystem::PostEvent<kLudexXRGestureNavigation, kLudexXRGestureNavigationSize>,
        &XRGestureSubsystem::PostEvent<kLudexXRGestureRecognition, kLudexXRGestureRecognitionSize>,
        &XRGestureSubsystem::PostEvent<kLudexXRGestureTapped, kLudexXRGestureTappedSize>);
}

void XRGestureSubsystemDescriptor::TransferKindFields(JSONRead& reader)
{
    reader.Transfer(linkedInputSubsystemId, "linkedInputSubsystemId");
}

XRGestureSubsystem::XRGestureSubsystem()
    : m_Provider{nullptr, &XRGestureDefaultStart, &XRGestureDefaultCall, &XRGestureDefaultCall, &XRGestureDefaultUpdate}
    , m_Queue(kXRGestureQueueBytes)
    , m_UpdateRegistered(false)
{
}

XRGestureSubsystem::~XRGestureSubsystem()
{
    if (m_UpdateRegistered)
        GetXRCallbacks().earlyUpdateSecond.Unregister(&XRGestureSubsystem::OnUpdate, this);
}

void XRGestureSubsystem::SetGestureHandler(GestureFunction handler)
{
    s_XRGesture = handler;
}

int32_t XRGestureSubsystem::RegisterGestureProvider(LudexSubsystemHandle handle, const LudexXRGestureProvider* provider)
{
    if (handle == nullptr || provider == nullptr)
        return kLudexXRInvalidArgument;
    LudexXRGestureProvider& target = static_cast<XRGestureSubsystem*>(static_cast<XRSubsystem*>(handle))->m_Provider;
    // Replaced even when null, while the callbacks go through XRCopyIfSet, which lets a provider
    // leave some out.
    target.userData = provider->userData;
    XRCopyIfSet(target.StartGestures, provider->StartGestures);
    XRCopyIfSet(target.StopGestures, provider->StopGestures);
    XRCopyIfSet(target.CancelGestures, provider->CancelGestures);
    XRCopyIfSet(target.UpdateGestures, provider->UpdateGestures);
    return kLudexXRSuccess;
}

// size must not exceed the 72 payload bytes, a limit the sizes given in RegisterProviderInterface
// have to respect.
bool XRGestureSubsystem::Post(int32_t type, const void* payload, uint32_t size)
{
    void* slot = m_Queue.ReserveSpace(int32_t(sizeof(Record)));
    if (slot == nullptr)
        return false;
    // Zeroed first, so a payload shorter than 72 bytes is followed by zeros instead of stack
    // contents.
    Record record = {type, 0, {}};
    std::memcpy(record.payload, payload, size);
    m_Queue.CommitWrite(slot, &record, 0, int32_t(sizeof(record)));
    return true;
}

int32_t XRGestureSubsystem::Start()
{
    if (IsRunning())
        return kLudexXRSuccess;
    const int32_t error = StartBase();
    if (error != kLudexXRSuccess)
        return error;
    GetXRCallbacks().earlyUpdateSecond.Register(&XRGestureSubsystem::OnUpdate, this);
    m_UpdateRegistered = true;
    return kLudexXRSuccess;
}

void XRGestureSubsystem::Stop()
{
    if (!IsRunning())
        return;
    StopBase();
    if (m_UpdateRegistered)
        GetXRCallbacks().earlyUpdateSecond.Unregister(&XRGestureSubsystem::OnUpdate, this);
    m_UpdateRegistered = false;
}

void XRGestureSubsystem::OnUpdate(void* self)
{
    static_cast<XRGestureSubsystem*>(self)->DeliverEvents();
}

void XRGestureSubsystem::DeliverEvents()
{
    // Runs before the drain, so events posted during this call are delivered in the same frame.
    m_Provider.UpdateGestures(this, m_Provider.userData);
    DestructionWatch watch(*this);
    Record record;
    while (m_Queue.PeekNextSize() != 0 && m_Queue.ReadNext(&record))
    {
        const int32_t t = record.type;
        const bool known = t == kLudexXRGestureHold || t == kLudexXRGestureManipulation ||
            t == kLudexXRGestureNavigation || t == kLudexXRGestureRecognition || t == kLudexXRGestureTapped;
        // The record has already left the ring, so an event of unknown type or without a handler
        // is dropped, not kept for later.
        if (!known || !s_XRGesture)
            continue;
        // The payload pointer leads into the local record and is valid just for the duration of
        // the call.
        s_XRGesture(*this, t, record.payload);
        // The handler may have destroyed this instance, and with it m_Queue, which the loop
        // condition reads.
        if (watch.InstanceDestroyed())
            return;
    }
}
