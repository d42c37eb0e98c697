// The built-in subsystem kinds. Each kind has its manifest section, its descriptor class name and
// its provider interface table; kinds without behaviour of their own yet run the base lifecycle.
#pragma once

#include "Modules/XR/XRSubsystem.h"
#include "Runtime/Allocator/MemoryMacros.h"

struct XRKindInfo
{
    const char* manifestSection;
    // The JSON type name of a descriptor element and the managed descriptor class.
    const char* descriptorClassName;
    const char* instanceClassName;
    LudexInterfaceGUID interfaceGUID;
    int32_t legacyVRKind;
};

// A kind whose descriptors carry the common members only.
class XRBuiltinDescriptor : public XRSubsystemDescriptor
{
public:
    explicit XRBuiltinDescriptor(const XRKindInfo& info) : m_Info(info) {}

    XRSubsystem* CreateSubsystem() override;
    XRJsonObject* CreateJsonObject(const char* manifestText) override;
    const char* GetDescriptorClassName() const override { return m_Info.descriptorClassName; }
    void RegisterProviderInterface() override;
    const char* GetManifestSection() const override { return m_Info.manifestSection; }
    int32_t GetLegacyVRKind() const override { return m_Info.legacyVRKind; }
    XRSubsystemDescriptor* NewEmptyDescriptor() const override;

    const XRKindInfo& GetInfo() const { return m_Info; }

private:
    const XRKindInfo& m_Info;
};

// The descriptor of a built-in kind with a subsystem class of its own: it makes a Subsystem, and an empty
// copy of itself (Self).
template<typename Self, typename Subsystem>
class XRBuiltinDescriptorOf : public XRBuiltinDescriptor
{
public:
    using XRBuiltinDescriptor::XRBuiltinDescriptor;

    XRSubsystem* CreateSubsystem() override { return LUDEX_NEW(Subsystem, kMemVR)(); }
    XRSubsystemDescriptor* NewEmptyDescriptor() const override { return LUDEX_NEW(Self, kMemVR)(); }
};

// The example kind's descriptor: four flags of its own.
class XRExampleSubsystemDescriptor : public XRBuiltinDescriptor
{
public:
    XRExampleSubsystemDescriptor();
    XRSubsystem* CreateSubsystem() override;
    XRSubsystemDescriptor* NewEmptyDescriptor() const override;
    void RegisterProviderInterface() override;
    void TransferKindFields(JSONRead& reader) override;

    bool supportsEditorMode = false;
    bool disableBackbufferMSAA = false;
    bool stereoscopicBackbuffer = false;
    bool usePBufferEGL = false;
};

// An instance that runs the base lifecycle only.
class XRBuiltinSubsystem : public XRSubsystem
{
public:
    explicit XRBuiltinSubsystem(const char* className) : m_ClassName(className) {}
    const char* GetInstanceClassName() const override { return m_ClassName; }

private:
    const char* m_ClassName;
};

// Copies a provider function unless it is null (a null keeps the one before).
template<typename Function>
void XRCopyIfSet(Function& target, Function source)
{
    if (source != nullptr)
        target = source;
}

constexpr int kXRProviderTableCapacity = 32;
// The provider table of a GUID, registered in the plug-in interface registry on the first call:
// entry 0 registers lifecycle providers, the others answer 1 until their kind supplies them. The
// tables live as long as the process; null while there is no registry.
void** RegisterXRProviderTable(LudexInterfaceGUID guid);

// The provider table of a GUID with the functions from entry 1 on; null while there is no registry.
template<typename... Function>
void** RegisterXRProviderFunctions(LudexInterfaceGUID guid, Function*... functions)
{
    void** table = RegisterXRProviderTable(guid);
    if (table == nullptr)
        return nullptr;
    int entry = 1;
    ((table[entry++] = reinterpret_cast<void*>(functions)), ...);
    return table;
}

// Registers the twelve built-in kinds in their order with the manager.
void RegisterBuiltinXRDescriptorKinds();
