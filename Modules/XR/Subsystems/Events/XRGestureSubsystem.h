// The gesture kind: hold, manipulation, navigation, recognition and tap events a provider posts from
// any thread onto a lock-free ring, delivered on the main thread once per frame in posting order.
#pragma once

#include "Modules/XR/Subsystems/XRBuiltinKinds.h"
#include "Runtime/Threads/MultiWriterSingleReaderAtomicCircularBuffer.h"

class XRGestureSubsystem;

class XRGestureSubsystemDescriptor : public XRBuiltinDescriptorOf<XRGestureSubsystemDescriptor, XRGestureSubsystem>
{
public:
    XRGestureSubsystemDescriptor();
    void RegisterProviderInterface() override;
    void TransferKindFields(JSONRead& reader) override;

    core::string linkedInputSubsystemId;
};

class XRGestureSubsystem : public XRSubsystem
{
public:
    XRGestureSubsystem();
    ~XRGestureSubsystem() override;

    int32_t Start() override;
    void Stop() override;
    const char* GetInstanceClassName() const override { return "XRGestureSubsystem"; }

    // Entries 1 to 6 of the gesture table. A post that finds the ring full drops the event and
    // still answers 0.
    static int32_t RegisterGestureProvider(LudexSubsystemHandle handle, const LudexXRGestureProvider* provider);
    template<int32_t Type, uint32_t Size>
    static int32_t PostEvent(LudexSubsystemHandle handle, const void* payload);

    // Called on the main thread with each delivered event; the managed layer installs it.
    typedef void (*GestureFunction)(XRGestureSubsystem& subsystem, int32_t type, const void* payload);
    static void SetGestureHandler(GestureFunction handler);

    // The per-frame update: the provider's UpdateGestures, then every queued event in order.
    void DeliverEvents();

private:
    struct Record
    {
        int32_t type;
        int32_t padding;
        uint8_t payload[72];
    };
    static_assert(sizeof(Record) == 80, "gesture record");
    static void OnUpdate(void* self);
    bool Post(int32_t type, const void* payload, uint32_t size);

    LudexXRGestureProvider m_Provider;
    MultiWriterSingleReaderAtomicCircularBuffer m_Queue;
    bool m_UpdateRegistered;
};

template<int32_t Type, uint32_t Size>
int32_t XRGestureSubsystem::PostEvent(LudexSubsystemHandle handle, const void* payload)
{
    if (handle == nullptr || payload == nullptr)
        return kLudexXRInvalidArgument;
    static_cast<XRGestureSubsystem*>(static_cast<XRSubsystem*>(handle))->Post(Type, payload, Size);
    return kLudexXRSuccess;
}
