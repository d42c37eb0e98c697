/*
 * Holds a provider's raycast function and gives it the means to fill a hit buffer. The function is
 * reached through GetProvider and takes a buffer handle; with that handle the provider calls
 * ResizeRaycastHits to set the number of hits or AppendRaycastHits to add more, and writes the
 * records through the returned pointer.
 */
#include "Modules/XR/Subsystems/Trackables/XRRaycastSubsystem.h"

#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
    const XRKindInfo kXRRaycastKind = {"raycasts", "XRRaycastSubsystemDescriptor", "XRRaycastSubsystem",
        kXRRaycastInterfaceGUID, 0};

    // Keeps the function in m_Provider from being null, so a raycast without a provider reports
    // failure.
    int32_t XRRaycastDefault(LudexSubsystemHandle, void*, const void*, LudexXRRaycastHitBufferHandle)
    {
        return kLudexXRFailure;
    }

    // Resizes to `count` records, zeroing the added ones; the first record, or null for none.
    void* XRResizeHits(XRRaycastHitBuffer& buffer, size_t count)
    {
        buffer.bytes.resize_initialized(count * kLudexXRRaycastHitSize);
        return buffer.bytes.empty() ? nullptr : buffer.bytes.data();
    }
}

XRRaycastSubsystemDescriptor::XRRaycastSubsystemDescriptor() : XRBuiltinDescriptorOf(kXRRaycastKind) {}

void XRRaycastSubsystemDescriptor::RegisterProviderInterface()
{
    RegisterXRProviderFunctions(kXRRaycastInterfaceGUID, &XRRaycastSubsystem::RegisterRaycastProvider,
        &XRRaycastSubsystem::ResizeRaycastHits, &XRRaycastSubsystem::AppendRaycastHits);
}

XRRaycastSubsystem::XRRaycastSubsystem() : m_Provider{nullptr, &XRRaycastDefault} {}

void XRRaycastSubsystem::Stop()
{
    if (IsRunning())
        StopBase();
}

int32_t XRRaycastSubsystem::RegisterRaycastProvider(LudexSubsystemHandle handle, const LudexXRRaycastProvider* provider)
{
    if (handle == nullptr || provider == nullptr)
        return kLudexXRInvalidArgument;
    XRRaycastSubsystem& self = *static_cast<XRRaycastSubsystem*>(static_cast<XRSubsystem*>(handle));
    // A record without its function also displaces an earlier provider, while null arguments leave
    // that one in place.
    if (provider->Raycast == nullptr)
    {
        self.m_Provider = {nullptr, &XRRaycastDefault};
        return kLudexXRInvalidArgument;
    }
    self.m_Provider = *provider;
    return kLudexXRSuccess;
}

void* XRRaycastSubsystem::ResizeRaycastHits(LudexXRRaycastHitBufferHandle hits, uint32_t count)
{
    if (hits == nullptr)
        return nullptr;
    return XRResizeHits(*static_cast<XRRaycastHitBuffer*>(hits), count);
}

void* XRRaycastSubsystem::AppendRaycastHits(LudexXRRaycastHitBufferHandle hits, uint32_t count)
{
    if (hits == nullptr)
        return nullptr;
    XRRaycastHitBuffer& buffer = *static_cast<XRRaycastHitBuffer*>(hits);
    const uint32_t first = buffer.GetCount();
    // Growing may move the bytes, so pointers from earlier calls must not be used after this. With
    // 2 hits present and a count of 3, the buffer becomes 5 * 56 = 280 bytes and the result points
    // at byte 112.
    uint8_t* data = static_cast<uint8_t*>(XRResizeHits(buffer, size_t(first) + count));
    // A count of 0 answers null even when the buffer holds hits, as there is no new record to
    // point to.
    return data == nullptr || count == 0 ? nullptr : data + size_t(first) * kLudexXRRaycastHitSize;
}
