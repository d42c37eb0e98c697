/*
 * Registers an example subsystem's provider callbacks and offers the same interface in two older
 * versions. An older provider is wrapped step by step: the first version is turned into a
 * second-version record, that one into a current record, and the current one is stored in the
 * subsystem. Calls later run back down the same chain, each step swapping in the older record's
 * own userData. The older function tables differ from the current one in their registration
 * function and share its print functions.
 */
#include "Modules/XR/Subsystems/Events/XRExampleSubsystem.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // Starting value of the callback: it leaves the values untouched and reports success, so
    // m_Provider has something to call before a provider registers.
    int32_t XRExampleDefaultGet(LudexSubsystemHandle, void*, void*)
    {
        return kLudexXRSuccess;
    }
    int32_t XRExampleDefaultSet(LudexSubsystemHandle, void*, const void*)
    {
        return kLudexXRSuccess;
    }

    XRExampleSubsystem* XRExampleFromHandle(LudexSubsystemHandle handle)
    {
        // The handle stands for the XRSubsystem base, so the cast has to go through that type.
        // Casting straight to the derived class would skip any pointer adjustment between the two.
        return static_cast<XRExampleSubsystem*>(static_cast<XRSubsystem*>(handle));
    }

    const char* XRExampleId(XRExampleSubsystem& example)
    {
        // A subsystem without a descriptor gives an empty string, so the %s in the print functions
        // never receives null.
        return example.descriptor ? example.descriptor->id.c_str() : "";
    }

    // A copy of an older record that lives as long as the subsystem.
    template<typename Record>
    Record* XRKeepExampleRecord(LudexSubsystemHandle handle, const Record& record)
    {
        // The wrapper keeps a pointer to this block as its userData, while the caller's record
        // need not outlive the registration call. The byte copy requires Record to be trivially
        // copyable.
        void* block = LUDEX_MALLOC(kMemVR, sizeof(Record));
        std::memcpy(block, &record, sizeof(Record));
        static_cast<XRSubsystem*>(handle)->AddOwnedAllocation(block);
        return static_cast<Record*>(block);
    }

    template<typename Record>
    int32_t XRExampleSetThrough(LudexSubsystemHandle handle, void* userData, const void* values)
    {
        // Here userData is the kept older record, not the provider's own pointer, which is passed
        // on in the call below. The values pointer goes through unchanged.
        const Record& old = *static_cast<const Record*>(userData);
        return old.SetValues(handle, old.userData, values);
    }

    // Second version: the values are copied field by field into its own record.
    int32_t XRExampleGetV2(LudexSubsystemHandle handle, void* userData, void* values)
    {
        const auto& old = *static_cast<const LudexXRExampleProviderV2*>(userData);
        const auto& current = *static_cast<const LudexXRExampleValues*>(values);
        LudexXRExampleValuesV2 copy = {};
        copy.flag = current.flag;
        copy.number = current.number;
        copy.extra = current.extra;
        return old.GetValues(handle, old.userData, &copy);
    }
    int32_t XRExampleRegisterV2(LudexSubsystemHandle handle, const LudexXRExampleProviderV2* provider)
    {
        if (handle == nullptr || provider == nullptr)
            return kLudexXRInvalidArgument;
        auto* kept = XRKeepExampleRecord(handle, *provider);
        // A missing callback stays null in the wrapper. Wrapping it anyway would lead to a call
        // through a null pointer later.
        const LudexXRExampleProvider wrapped = {kept, provider->GetValues ? &XRExampleGetV2 : nullptr,
            provider->SetValues ? &XRExampleSetThrough<LudexXRExampleProviderV2> : nullptr};
        return XRExampleSubsystem::RegisterExampleProvider(handle, &wrapped);
    }

    // First version: takes the second version's values as {bool; int}.
    int32_t XRExampleGetV1(LudexSubsystemHandle handle, void* userData, LudexXRExampleValuesV2* values)
    {
        const auto& old = *static_cast<const LudexXRExampleProviderV1*>(userData);
        LudexXRExampleValuesV1 copy = {};
        copy.flag = values->flag;
        copy.number = values->number;
        return old.GetValues(handle, old.userData, &copy);
    }
    int32_t XRExampleRegisterV1(LudexSubsystemHandle handle, const LudexXRExampleProviderV1* provider)
    {
        if (handle == nullptr || provider == nullptr)
            return kLudexXRInvalidArgument;
        auto* kept = XRKeepExampleRecord(handle, *provider);
        // This record may live on the stack because XRExampleRegisterV2 keeps its own copy. A
        // first-version registration therefore leaves two blocks owned by the subsystem: the
        // provider's record and this wrapper.
        const LudexXRExampleProviderV2 wrapped = {kept, provider->GetValues ? &XRExampleGetV1 : nullptr,
            provider->SetValues ? &XRExampleSetThrough<LudexXRExampleProviderV1> : nullptr};
        return XRExampleRegisterV2(handle, &wrapped);
    }

    void XRRegisterOlderExampleTable(LudexInterfaceGUID guid, void* registerProvider, void* const* current)
    {
        void** table = RegisterXRProviderTable(guid);
        if (table == nullptr)
            return;
        // Slot 1 takes the registration function for this version, while slots 2 and 3 are copied
        // from the current table. A table that couldn't be obtained is skipped without an error.
        table[1] = registerProvider;
        table[2] = current[2];
        table[3] = current[3];
    }
}

XRSubsystem* XRExampleSubsystemDescriptor::CreateSubsystem()
{
    return LUDEX_NEW(XRExampleSubsystem, kMemVR)();
}

void XRExampleSubsystemDescriptor::RegisterProviderInterface()
{
    void** table = RegisterXRProviderFunctions(kXRExampleInterfaceGUID, &XRExampleSubsystem::RegisterExampleProvider,
        &XRExampleSubsystem::PrintValues, &XRExampleSubsystem::PrintBool);
    // The older tables copy their print functions from this one, so it must be filled first.
    // Without it they are not registered either.
    if (table != nullptr)
        RegisterOlderXRExampleInterfaces(table);
}

void RegisterOlderXRExampleInterfaces(void* const* current)
{
    XRRegisterOlderExampleTable(kXRExampleInterfaceGUIDV1, reinterpret_cast<void*>(&XRExampleRegisterV1), current);
    XRRegisterOlderExampleTable(kXRExampleInterfaceGUIDV2, reinterpret_cast<void*>(&XRExampleRegisterV2), current);
}

XRExampleSubsystem::XRExampleSubsystem()
    : m_Provider{nullptr, &XRExampleDefaultGet, &XRExampleDefaultSet}, m_Bool(false), m_Float(0.0f), m_Double(0.0)
{
}

int32_t XRExampleSubsystem::RegisterExampleProvider(LudexSubsystemHandle handle, const LudexXRExampleProvider* provider)
{
    if (handle == nullptr || provider == nullptr)
        return kLudexXRInvalidArgument;
    LudexXRExampleProvider& target = XRExampleFromHandle(handle)->m_Provider;
    // Replaced on every successful registration, whichever callbacks the record sets. The fields
    // are copied one by one, so the caller's record isn't needed afterwards.
    target.userData = provider->userData;
    XRCopyIfSet(target.GetValues, provider->GetValues);
    XRCopyIfSet(target.SetValues, provider->SetValues);
    return kLudexXRSuccess;
}

// Prints the values stored in the subsystem without asking the provider for them. A null handle or
// text is refused before either is used.
int32_t XRExampleSubsystem::PrintValues(LudexSubsystemHandle handle, const char* text)
{
    if (handle == nullptr || text == nullptr)
        return kLudexXRInvalidArgument;
    XRExampleSubsystem& example = *XRExampleFromHandle(handle);
    ConsolePrintf("[%s] name: %s\ntheBool:%d\ntheFloat:%f\ntheString:%s\ntheDouble:%f\n\n", text, XRExampleId(example),
        example.m_Bool ? 1 : 0, double(example.m_Float), example.m_String.c_str(), example.m_Double);
    return kLudexXRSuccess;
}

int32_t XRExampleSubsystem::PrintBool(LudexSubsystemHandle handle, const bool* value)
{
    if (handle == nullptr || value == nullptr)
        return kLudexXRInvalidArgument;
    // Prints the caller's value, not the subsystem's own m_Bool; the handle serves just to find
    // the name.
    ConsolePrintf("name: %s\ntheBool:%d\n\n", XRExampleId(*XRExampleFromHandle(handle)), *value ? 1 : 0);
    return kLudexXRSuccess;
}
