// The shapes every XR subsystem kind shares: a plug-in's record, its library, the descriptor base
// with its manifest section object, and the instance base with its lifecycle.
#pragma once

#include <cstdint>
#include <map>

#include "Modules/XR/XRProviderInterface.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/dynamic_array.h"

class JSONRead;
struct JSONValueHolder;

// A value of a plug-in's "properties".
struct XRPluginProperty
{
    enum Type : int32_t
    {
        kText = 0,
        kInteger = 1,
        kFloat = 2,
        kBoolean = 3,
    };
    int32_t type = kText;
    core::string text;
    union
    {
        int32_t integer;
        double floating;
        uint8_t boolean;
    } number = {};
};

// A plug-in's library: a shared object in the plug-in's own folder, opened with the dynamic loader
// on first use. Nothing is ever closed: descriptors keep the functions the plug-in registered.
class XRLibrary
{
public:
    XRLibrary() = default;
    virtual ~XRLibrary() = default;
    XRLibrary(const XRLibrary&) = delete;
    XRLibrary& operator=(const XRLibrary&) = delete;

    // Opens the library named `name` in `folder` and runs its "loadPlugin" export; true when it is
    // loaded already. A failed load leaves the library unloaded, so the next request tries again.
    bool Load(const core::string& name, const core::string& folder);
    void MarkUnloaded()
    {
        m_Handle = nullptr;
        m_Reserved = nullptr;
    }
    bool IsSame(const XRLibrary& other) const { return m_Handle == other.m_Handle && m_Reserved == other.m_Reserved; }
    bool IsLoaded() const { return m_Handle != nullptr; }

    // A library name is a plain file name: no folder part, not "." or "..".
    static bool IsPlainLibraryName(const core::string& name);

private:
    void* m_Handle = nullptr;
    void* m_Reserved = nullptr;
};

// One per manifest read.
struct XRSubsystemPlugin
{
    core::string name;
    core::string version;
    core::string libraryName;
    core::string manifestPath;
    void* reserved = nullptr;
    bool supportsManagedProviders = false;
    std::map<core::string, XRPluginProperty, std::less<core::string>,
        stl_allocator<std::pair<const core::string, XRPluginProperty>, kMemVRId>>
        properties;
    XRLibrary library;

    // The folder that holds the manifest (and the library).
    core::string GetFolder() const;
};

class XRSubsystem;

class XRSubsystemDescriptor
{
public:
    XRSubsystemDescriptor() = default;
    virtual ~XRSubsystemDescriptor() = default;
    XRSubsystemDescriptor(const XRSubsystemDescriptor&) = delete;
    XRSubsystemDescriptor& operator=(const XRSubsystemDescriptor&) = delete;

    // A new, uninitialised instance of the kind, or null.
    virtual XRSubsystem* CreateSubsystem() = 0;
    // The descriptors of the kind's section of a manifest text.
    virtual class XRJsonObject* CreateJsonObject(const char* manifestText) = 0;
    // The name of the kind's managed descriptor class.
    virtual const char* GetDescriptorClassName() const = 0;
    // Builds the kind's provider interface table and registers it.
    virtual void RegisterProviderInterface() = 0;
    virtual const char* GetManifestSection() const = 0;
    // The kind bit used when a subsystem stands in for a legacy VR device; 0 for none.
    virtual int32_t GetLegacyVRKind() const { return 0; }
    virtual void OnRegistered() {}
    virtual void OnUnregistered() {}

    // Reads the kind's own members of one descriptor object (the reader stands in it).
    virtual void TransferKindFields(JSONRead&) {}
    // A new descriptor of the same kind with nothing read yet (VR label).
    virtual XRSubsystemDescriptor* NewEmptyDescriptor() const = 0;

    core::string id;
    bool overrideLegacyVR = false;
    XRSubsystemPlugin* plugin = nullptr;
    // The lifecycle slot: the descriptor, then the provider's functions (zero until registered).
    XRSubsystemDescriptor* lifecycleOwner = this;
    LudexLifecycleProvider lifecycle = {};
    core::string supportName;
    core::string supportVersion;
};

// The descriptors one kind's section of a manifest yielded; it owns them.
class XRJsonObject
{
public:
    explicit XRJsonObject(const char* sectionName);
    virtual ~XRJsonObject();
    XRJsonObject(const XRJsonObject&) = delete;
    XRJsonObject& operator=(const XRJsonObject&) = delete;

    int GetCount() const { return int(m_Descriptors.size()); }
    XRSubsystemDescriptor* GetDescriptor(int index) const { return m_Descriptors[index]; }
    const char* GetSectionName() const { return m_SectionName; }
    void Add(XRSubsystemDescriptor* descriptor) { m_Descriptors.push_back(descriptor); }
    // Gives up the descriptors without destroying them.
    void Release() { m_Descriptors.clear(); }

private:
    const char* m_SectionName;
    dynamic_array<XRSubsystemDescriptor*> m_Descriptors;
};

// Reads a kind's section into new descriptors of the kind (`typeName` is its descriptor class's
// JSON type name): null or absent gives none; a member that is not an array logs the JSON reader's
// "Unexpected node type." and gives none.
XRJsonObject* ReadXRManifestSection(const char* manifestText, const XRSubsystemDescriptor& kind, const char* typeName);

class XRSubsystem
{
public:
    XRSubsystem() = default;
    virtual ~XRSubsystem();
    XRSubsystem(const XRSubsystem&) = delete;
    XRSubsystem& operator=(const XRSubsystem&) = delete;

    virtual int32_t Initialize() { return InitializeBase(); }
    virtual int32_t Start() { return StartBase(); }
    virtual void Stop() { StopBase(); }
    virtual void Shutdown() { ShutdownBase(); }
    virtual const char* GetInstanceClassName() const = 0;

    LudexSubsystemHandle GetHandle() { return this; }
    bool IsRunning() const { return m_Running; }
    // A block allocated under the VR label that the instance frees when destroyed.
    void AddOwnedAllocation(void* block) { m_OwnedAllocations.push_back(block); }
    void SetManagedHandle(void* managedObject) { m_ManagedHandle = managedObject; }
    void* GetManagedHandle() const { return m_ManagedHandle; }

    XRSubsystemDescriptor* descriptor = nullptr;

    // Held around a call that may destroy the instance (a script's event handler can): the
    // instance's destructor marks every watch on it, so the caller stops touching it.
    class DestructionWatch
    {
    public:
        explicit DestructionWatch(XRSubsystem& instance);
        ~DestructionWatch();
        DestructionWatch(const DestructionWatch&) = delete;
        DestructionWatch& operator=(const DestructionWatch&) = delete;
        bool InstanceDestroyed() const { return m_Instance == nullptr; }

    private:
        friend class XRSubsystem;
        XRSubsystem* m_Instance;
        DestructionWatch* m_Next;
    };

protected:
    int32_t InitializeBase();
    int32_t StartBase();
    void StopBase();
    void ShutdownBase();

private:
    // The user argument of a lifecycle call: the provider's user data, or for a managed-provider
    // descriptor the context built in `context`.
    void* UserArgument(XRManagedProviderContext& context) const;

    void* m_ManagedHandle = nullptr;
    DestructionWatch* m_Watches = nullptr;
    dynamic_array<void*> m_OwnedAllocations;
    bool m_Running = false;
};
