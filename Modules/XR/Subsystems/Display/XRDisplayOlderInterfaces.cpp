/*
 * Lets providers written for three older versions of the display interface run on the current one.
 * Each older version gets its own table, whose registration functions wrap the provider's record
 * in a newer one and pass it on. Graphics records of the second version become third-version
 * records and then current ones, so a frame call passes through the adapters in the opposite
 * order, with its hints converted at each step. An adapter finds the older record through its
 * userData, so that record is copied into memory owned by the subsystem at registration.
 */
#include "Modules/XR/Subsystems/Display/XRDisplayOlderInterfaces.h"

#include <cstring>

#include "Modules/XR/Subsystems/Display/XRDisplaySubsystem.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // The userData an adapter receives is the kept record. The provider's own userData is inside
    // it, which is why the adapters pass old.userData on.
    template<typename Record>
    const Record& XROldRecord(void* userData)
    {
        return *static_cast<const Record*>(userData);
    }

    // A copy of an older record that lives as long as the subsystem.
    template<typename Record>
    Record* XRKeepRecord(LudexSubsystemHandle handle, const Record& record)
    {
        // The wrappers below build records on the stack and callers may do the same, so a pointer
        // to the original could dangle by the time a callback runs. The bytes are copied, so
        // Record must be trivially copyable.
        void* block = LUDEX_MALLOC(kMemVR, sizeof(Record));
        std::memcpy(block, &record, sizeof(Record));
        static_cast<XRSubsystem*>(handle)->AddOwnedAllocation(block);
        return static_cast<Record*>(block);
    }

    // Fills the submit slot for second-version providers, which have no such callback; success
    // lets the frame go on.
    int32_t XRDisplayNoOp(LudexSubsystemHandle, void*)
    {
        return kLudexXRSuccess;
    }
    // Reports success and leaves the description as the caller passed it.
    int32_t XRDisplayNoRefresh(LudexSubsystemHandle, void*, LudexXRNextFrameDesc*)
    {
        return kLudexXRSuccess;
    }

    int32_t XRLogMessage(const char* message)
    {
        if (message == nullptr)
            return kLudexXRInvalidArgument;
        // The message goes in as an argument and not as the format, so a percent sign in it is
        // printed as it stands.
        ConsolePrintf("%s", message);
        return kLudexXRSuccess;
    }

    // Third version: the state is one bool, the hints are 1,592 bytes.
    int32_t XRStateV3(LudexSubsystemHandle handle, void* userData, LudexXRDisplayState* state)
    {
        const LudexXRDisplayProviderV3& old = XROldRecord<LudexXRDisplayProviderV3>(userData);
        // The old callback writes a bool into zeroed storage, so a provider that succeeds without
        // writing reads as focus not lost. Only focusLost is set in the state, and on failure
        // nothing is.
        uint8_t buffer[8] = {};
        const int32_t result = old.UpdateDisplayState(handle, old.userData, reinterpret_cast<bool*>(buffer));
        if (result == kLudexXRSuccess)
            state->focusLost = buffer[0] != 0;
        return result;
    }
    int32_t XRRefreshV3(LudexSubsystemHandle handle, void* userData, LudexXRNextFrameDesc* desc)
    {
        const LudexXRDisplayProviderV3& old = XROldRecord<LudexXRDisplayProviderV3>(userData);
        return old.RefreshFrameDescription(handle, old.userData, desc);
    }
    int32_t XRRegisterV3(LudexSubsystemHandle handle, const LudexXRDisplayProviderV3* provider)
    {
        if (handle == nullptr || provider == nullptr)
            return kLudexXRInvalidArgument;
        // Copy first, then wrap: the wrapper's userData must be the kept copy and not the caller's
        // record. A callback that is null stays null in the wrapper, so no adapter ever calls
        // through a null pointer.
        const LudexXRDisplayProviderV3* kept = XRKeepRecord(handle, *provider);
        const LudexXRDisplayProvider wrapped = {const_cast<LudexXRDisplayProviderV3*>(kept),
            provider->UpdateDisplayState ? &XRStateV3 : nullptr,
            provider->RefreshFrameDescription ? &XRRefreshV3 : nullptr};
        return XRDisplaySubsystem::RegisterProvider(handle, &wrapped);
    }

    void XRHintsToV3(const LudexXRFrameHints& hints, LudexXRFrameHintsV3& out)
    {
        // Clears the gaps between the fields and everything from byte 36 on, which this conversion
        // does not fill.
        std::memset(&out, 0, sizeof(out));
        out.bytes[0] = hints.singlePass;
        // The byte offsets are the layout the older provider reads, so they must not follow
        // changes to LudexXRFrameHints.
        std::memcpy(out.bytes + 4, hints.viewport, sizeof(hints.viewport));
        std::memcpy(out.bytes + 20, &hints.nearClip, sizeof(float));
        std::memcpy(out.bytes + 24, &hints.farClip, sizeof(float));
        out.bytes[28] = hints.linearColorSpace;
        out.bytes[29] = hints.use16BitDisplayBuffer;
        std::memcpy(out.bytes + 32, &hints.renderScale, sizeof(float));
        // Only the three lowest change bits are passed on: a mask of 13 becomes 5.
        out.changeMask = hints.changeMask & 7;
    }

    int32_t XRGraphicsStartV3(LudexSubsystemHandle handle, void* userData, LudexXRGraphicsStartInfo* info)
    {
        const auto& old = XROldRecord<LudexXRDisplayGraphicsThreadProviderV3>(userData);
        return old.Start(handle, old.userData, info);
    }
    int32_t XRGraphicsSubmitV3(LudexSubsystemHandle handle, void* userData)
    {
        const auto& old = XROldRecord<LudexXRDisplayGraphicsThreadProviderV3>(userData);
        return old.SubmitCurrentFrame(handle, old.userData);
    }
    int32_t XRGraphicsPopulateV3(LudexSubsystemHandle handle, void* userData, const LudexXRFrameHints* hints,
        LudexXRNextFrameDesc* desc)
    {
        const auto& old = XROldRecord<LudexXRDisplayGraphicsThreadProviderV3>(userData);
        // Null hints are passed on as null, not as a zeroed record, so the provider can tell the
        // two apart.
        if (hints == nullptr)
            return old.PopulateNextFrame(handle, old.userData, nullptr, desc);
        LudexXRFrameHintsV3 converted;
        XRHintsToV3(*hints, converted);
        return old.PopulateNextFrame(handle, old.userData, &converted, desc);
    }
    int32_t XRGraphicsStopV3(LudexSubsystemHandle handle, void* userData)
    {
        const auto& old = XROldRecord<LudexXRDisplayGraphicsThreadProviderV3>(userData);
        return old.Stop(handle, old.userData);
    }
    int32_t XRRegisterGraphicsV3(LudexSubsystemHandle handle, const LudexXRDisplayGraphicsThreadProviderV3* provider)
    {
        if (handle == nullptr || provider == nullptr)
            return kLudexXRInvalidArgument;
        auto* kept = XRKeepRecord(handle, *provider);
        const LudexXRDisplayGraphicsThreadProvider wrapped = {kept, provider->Start ? &XRGraphicsStartV3 : nullptr,
            provider->SubmitCurrentFrame ? &XRGraphicsSubmitV3 : nullptr,
            provider->PopulateNextFrame ? &XRGraphicsPopulateV3 : nullptr,
            provider->Stop ? &XRGraphicsStopV3 : nullptr};
        return XRDisplaySubsystem::RegisterGraphicsThreadProvider(handle, &wrapped);
    }

    // Second version: no submit; its hints are built from the third version's.
    void XRHintsToV2(const LudexXRFrameHintsV3& hints, LudexXRFrameHintsV2& out)
    {
        std::memset(&out, 0, sizeof(out));
        // The first 30 bytes have the same layout in both versions and end with the two flags at
        // 28 and 29.
        std::memcpy(out.bytes, hints.bytes, 30);
        // The second version has no render scale at byte 32, so what follows moves down by four:
        // byte 36 lands at 32 and byte 804 at 800. From byte 808 on the offsets agree again, and
        // bytes 804 to 807 of the output stay zero.
        std::memcpy(out.bytes + 32, hints.bytes + 36, 768);
        std::memcpy(out.bytes + 800, hints.bytes + 804, 4);
        std::memcpy(out.bytes + 808, hints.bytes + 808, 768);
        std::memcpy(out.bytes + 1576, hints.bytes + 1576, 4);
        // Bit 3 of the change mask becomes a flag byte of its own: a mask of 8 gives 1, a mask of
        // 7 gives 0.
        out.bytes[1580] = (hints.changeMask >> 3) & 1;
    }

    int32_t XRGraphicsStartV2(LudexSubsystemHandle handle, void* userData, LudexXRGraphicsStartInfo* info)
    {
        const auto& old = XROldRecord<LudexXRDisplayGraphicsThreadProviderV2>(userData);
        return old.Start(handle, old.userData, info);
    }
    int32_t XRGraphicsPopulateV2(LudexSubsystemHandle handle, void* userData, const LudexXRFrameHintsV3* hints,
        LudexXRNextFrameDesc* desc)
    {
        const auto& old = XROldRecord<LudexXRDisplayGraphicsThreadProviderV2>(userData);
        // Runs before each call to the provider, with or without hints. The handle is cast to
        // XRSubsystem first, the type it stands for, and only then to the display class.
        static_cast<XRDisplaySubsystem*>(static_cast<XRSubsystem*>(handle))->MarkLegacyEyePoses();
        if (hints == nullptr)
            return old.PopulateNextFrame(handle, old.userData, nullptr, desc);
        LudexXRFrameHintsV2 converted;
        XRHintsToV2(*hints, converted);
        return old.PopulateNextFrame(handle, old.userData, &converted, desc);
    }
    int32_t XRGraphicsStopV2(LudexSubsystemHandle handle, void* userData)
    {
        const auto& old = XROldRecord<LudexXRDisplayGraphicsThreadProviderV2>(userData);
        return old.Stop(handle, old.userData);
    }
    int32_t XRRegisterGraphicsV2(LudexSubsystemHandle handle, const LudexXRDisplayGraphicsThreadProviderV2* provider)
    {
        if (handle == nullptr || provider == nullptr)
            return kLudexXRInvalidArgument;
        // Two copies end up being kept: this one of the provider's record, and one of the local
        // wrapper, made by XRRegisterGraphicsV3.
        auto* kept = XRKeepRecord(handle, *provider);
        const LudexXRDisplayGraphicsThreadProviderV3 wrapped = {kept, provider->Start ? &XRGraphicsStartV2 : nullptr,
            &XRDisplayNoOp, provider->PopulateNextFrame ? &XRGraphicsPopulateV2 : nullptr,
            provider->Stop ? &XRGraphicsStopV2 : nullptr};
        return XRRegisterGraphicsV3(handle, &wrapped);
    }

    // First version: its display record has no refresh; its graphics record is the second's.
    int32_t XRRegisterV1(LudexSubsystemHandle handle, const LudexXRDisplayProviderV1* provider)
    {
        if (handle == nullptr || provider == nullptr)
            return kLudexXRInvalidArgument;
        // The state callback has the same signature in both versions, so it and the provider's
        // userData are passed through without an adapter. The local record may go out of scope
        // because XRRegisterV3 copies it.
        const LudexXRDisplayProviderV2 wrapped = {provider->userData, provider->UpdateDisplayState,
            &XRDisplayNoRefresh};
        return XRRegisterV3(handle, &wrapped);
    }

    // Slots 1 and 2 take the registration functions of the older version, and slots 3 to 6 are
    // shared with the current table, which must therefore have at least seven slots. Slot 7 is
    // written only for versions with a log function.
    void** XRRegisterOlderTable(LudexInterfaceGUID guid, void* const* current, void* registerProvider,
        void* registerGraphics, bool withLog)
    {
        void** table = RegisterXRProviderTable(guid);
        if (table == nullptr)
            return nullptr;
        table[1] = registerProvider;
        table[2] = registerGraphics;
        for (int i = 3; i <= 6; ++i)
            table[i] = current[i];
        if (withLog)
            table[7] = reinterpret_cast<void*>(&XRLogMessage);
        return table;
    }
}

// The first version pairs its own display record with the second version's graphics record. The
// second uses the third's display registration with its own graphics one, and the third uses its
// own for both and gets no log slot.
void RegisterOlderXRDisplayInterfaces(void* const* current)
{
    XRRegisterOlderTable(kXRDisplayInterfaceGUIDV1, current, reinterpret_cast<void*>(&XRRegisterV1),
        reinterpret_cast<void*>(&XRRegisterGraphicsV2), true);
    XRRegisterOlderTable(kXRDisplayInterfaceGUIDV2, current, reinterpret_cast<void*>(&XRRegisterV3),
        reinterpret_cast<void*>(&XRRegisterGraphicsV2), true);
    XRRegisterOlderTable(kXRDisplayInterfaceGUIDV3, current, reinterpret_cast<void*>(&XRRegisterV3),
        reinterpret_cast<void*>(&XRRegisterGraphicsV3), false);
}
