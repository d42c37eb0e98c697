/*
 * Connects the built-in subsystem kinds to the subsystem manager and gives each provider interface
 * GUID a table of entry points. RegisterBuiltinXRDescriptorKinds hands the manager one empty
 * descriptor per kind. The base descriptor's methods answer from the XRKindInfo it refers to, so a
 * kind without a class of its own still gets an instance, a manifest reader and a table. The
 * tables sit in one static array that only grows, so a table pointer stays valid once handed out.
 */
#include "Modules/XR/Subsystems/XRBuiltinKinds.h"

#include "Modules/XR/Subsystems/Camera/XRCameraSubsystem.h"
#include "Modules/XR/Subsystems/Display/XRDisplaySubsystem.h"
#include "Modules/XR/Subsystems/Events/XRExperienceSubsystem.h"
#include "Modules/XR/Subsystems/Events/XRGestureSubsystem.h"
#include "Modules/XR/Subsystems/Input/XRInputSubsystem.h"
#include "Modules/XR/Subsystems/Meshing/XRMeshingSubsystem.h"
#include "Modules/XR/Subsystems/Session/XRSessionSubsystem.h"
#include "Modules/XR/Subsystems/Trackables/XRDepthSubsystem.h"
#include "Modules/XR/Subsystems/Trackables/XRPlaneSubsystem.h"
#include "Modules/XR/Subsystems/Trackables/XRRaycastSubsystem.h"
#include "Modules/XR/Subsystems/Trackables/XRReferencePointSubsystem.h"
#include "Modules/XR/XRSubsystemManager.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Serialize/JSON/JSONRead.h"

namespace
{
    // Legacy VR kind bits.
    constexpr int32_t kXRLegacyKindInput = 1;

    const XRKindInfo kXRExampleKind = {"examples", "XRExampleSubsystemDescriptor", "XRExampleSubsystem",
        kXRExampleInterfaceGUID, kXRLegacyKindInput};

    // Stands in for entries a kind has not supplied, so that a caller gets a failure code instead
    // of jumping through null.
    int32_t XRProviderEntryNotBuilt()
    {
        return kLudexXRFailure;
    }

    struct XRProviderTableSlot
    {
        LudexInterfaceGUID guid;
        void* entries[kXRProviderTableCapacity];
    };
    XRProviderTableSlot s_XRProviderTables[24];
    int s_XRProviderTableCount = 0;
}

void** RegisterXRProviderTable(LudexInterfaceGUID guid)
{
    // Checked before a slot is taken: a call made too early uses up nothing and can be repeated
    // later.
    PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry();
    if (registry == nullptr)
        return nullptr;
    // A known GUID gets its existing table back without a reset, which keeps the functions
    // RegisterXRProviderFunctions has written into it.
    for (int i = 0; i < s_XRProviderTableCount; ++i)
        if (s_XRProviderTables[i].guid.high == guid.high && s_XRProviderTables[i].guid.low == guid.low)
        {
            registry->AddInterface(guid, s_XRProviderTables[i].entries);
            return s_XRProviderTables[i].entries;
        }
    // With 24 GUIDs registered a 25th distinct one gets null, while the known ones still succeed
    // in the loop above.
    if (s_XRProviderTableCount == int(sizeof(s_XRProviderTables) / sizeof(s_XRProviderTables[0])))
        return nullptr;
    XRProviderTableSlot& slot = s_XRProviderTables[s_XRProviderTableCount++];
    slot.guid = guid;
    slot.entries[0] = reinterpret_cast<void*>(&XRSubsystemManager::RegisterProvider);
    // Entries 1 to 31 are filled before the table is added to the registry, so nobody can find it
    // with null entries.
    for (int i = 1; i < kXRProviderTableCapacity; ++i)
        slot.entries[i] = reinterpret_cast<void*>(&XRProviderEntryNotBuilt);
    registry->AddInterface(guid, slot.entries);
    return slot.entries;
}

XRSubsystem* XRBuiltinDescriptor::CreateSubsystem()
{
    // The instance keeps the name pointer, not a copy, so the string must outlive it.
    return LUDEX_NEW(XRBuiltinSubsystem, kMemVR)(m_Info.instanceClassName);
}

XRJsonObject* XRBuiltinDescriptor::CreateJsonObject(const char* manifestText)
{
    return ReadXRManifestSection(manifestText, *this, m_Info.descriptorClassName);
}

void XRBuiltinDescriptor::RegisterProviderInterface()
{
    RegisterXRProviderTable(m_Info.interfaceGUID);
}

XRSubsystemDescriptor* XRBuiltinDescriptor::NewEmptyDescriptor() const
{
    // The copy refers to the same XRKindInfo, which must therefore outlive both descriptors.
    return LUDEX_NEW(XRBuiltinDescriptor, kMemVR)(m_Info);
}

XRExampleSubsystemDescriptor::XRExampleSubsystemDescriptor() : XRBuiltinDescriptor(kXRExampleKind) {}

void XRExampleSubsystemDescriptor::TransferKindFields(JSONRead& reader)
{
    // The quoted names are the manifest's keys; the flags start out false in the class.
    reader.Transfer(supportsEditorMode, "supportsEditorMode");
    reader.Transfer(disableBackbufferMSAA, "disableBackbufferMSAA");
    reader.Transfer(stereoscopicBackbuffer, "stereoscopicBackbuffer");
    reader.Transfer(usePBufferEGL, "usePBufferEGL");
}

XRSubsystemDescriptor* XRExampleSubsystemDescriptor::NewEmptyDescriptor() const
{
    return LUDEX_NEW(XRExampleSubsystemDescriptor, kMemVR)();
}

void RegisterBuiltinXRDescriptorKinds()
{
    XRSubsystemManager& manager = GetXRSubsystemManager();
    manager.AddDescriptorKind(LUDEX_NEW(XRExampleSubsystemDescriptor, kMemVR)());
    manager.AddDescriptorKind(LUDEX_NEW(XRInputSubsystemDescriptor, kMemVR)());
    manager.AddDescriptorKind(LUDEX_NEW(XRCameraSubsystemDescriptor, kMemVR)());
    manager.AddDescriptorKind(LUDEX_NEW(XRDisplaySubsystemDescriptor, kMemVR)());
    manager.AddDescriptorKind(LUDEX_NEW(XRDepthSubsystemDescriptor, kMemVR)());
    manager.AddDescriptorKind(LUDEX_NEW(XRMeshSubsystemDescriptor, kMemVR)());
    manager.AddDescriptorKind(LUDEX_NEW(XRPlaneSubsystemDescriptor, kMemVR)());
    manager.AddDescriptorKind(LUDEX_NEW(XRRaycastSubsystemDescriptor, kMemVR)());
    manager.AddDescriptorKind(LUDEX_NEW(XRReferencePointSubsystemDescriptor, kMemVR)());
    manager.AddDescriptorKind(LUDEX_NEW(XRSessionSubsystemDescriptor, kMemVR)());
    manager.AddDescriptorKind(LUDEX_NEW(XRExperienceSubsystemDescriptor, kMemVR)());
    manager.AddDescriptorKind(LUDEX_NEW(XRGestureSubsystemDescriptor, kMemVR)());
}
