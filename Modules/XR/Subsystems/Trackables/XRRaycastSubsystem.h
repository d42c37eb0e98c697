// The raycast kind: a provider's raycast function and the hit buffers it fills.
#pragma once

#include "Modules/XR/Subsystems/XRBuiltinKinds.h"

class XRRaycastSubsystem;

class XRRaycastSubsystemDescriptor : public XRBuiltinDescriptorOf<XRRaycastSubsystemDescriptor, XRRaycastSubsystem>
{
public:
    XRRaycastSubsystemDescriptor();
    void RegisterProviderInterface() override;
};

// A growable array of 56-byte hit records, owned by the caller of a raycast.
struct XRRaycastHitBuffer
{
    explicit XRRaycastHitBuffer(MemLabelId label = kMemVR) : bytes(label) {}
    uint32_t GetCount() const { return uint32_t(bytes.size() / kLudexXRRaycastHitSize); }
    dynamic_array<uint8_t> bytes;
};

class XRRaycastSubsystem : public XRSubsystem
{
public:
    XRRaycastSubsystem();
    void Stop() override;
    const char* GetInstanceClassName() const override { return "XRRaycastSubsystem"; }

    // Entries 1 to 3 of the raycast table.
    static int32_t RegisterRaycastProvider(LudexSubsystemHandle handle, const LudexXRRaycastProvider* provider);
    static void* ResizeRaycastHits(LudexXRRaycastHitBufferHandle hits, uint32_t count);
    static void* AppendRaycastHits(LudexXRRaycastHitBufferHandle hits, uint32_t count);

    const LudexXRRaycastProvider& GetProvider() const { return m_Provider; }

private:
    LudexXRRaycastProvider m_Provider;
};
