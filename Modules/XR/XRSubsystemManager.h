// The one XR subsystem manager: plug-in records read from manifests, descriptors by kind, live
// instances, provider registration and the subsystems that stand in for a legacy VR device.
#pragma once

#include <cstdint>

#include "Modules/XR/XRSubsystem.h"

// The managed side's entry points the manager calls; each may be null (not called). All are null
// while no scripting layer installs them.
struct XRManagedHooks
{
    void (*reloadSubsystemsStarted)();
    void (*reloadSubsystemsCompleted)();
    void (*clearManagedDescriptors)();
    void (*clearManagedInstances)();
    // Creates the managed counterpart of the native object whose managed class has this name.
    void (*initializeManagedDescriptor)(XRSubsystemDescriptor* descriptor, const char* className);
    void (*initializeManagedInstance)(XRSubsystem* instance, const char* className);
    // The instance is about to be removed from the manager and deleted.
    void (*removeManagedInstance)(XRSubsystem* instance);
};
void SetXRManagedHooks(const XRManagedHooks* hooks);
const XRManagedHooks& GetXRManagedHooks();

class XRSubsystemManager
{
public:
    XRSubsystemManager();
    virtual ~XRSubsystemManager();
    XRSubsystemManager(const XRSubsystemManager&) = delete;
    XRSubsystemManager& operator=(const XRSubsystemManager&) = delete;

    void AddDescriptorKind(XRSubsystemDescriptor* kind);
    static void RegisterGlobalCallbacks();
    static void RegisterInterfacesAndDiscover();
    void DiscoverSubsystems();
    // The folders searched for plug-ins; by default the player data folder's "LudexSubsystems".
    static void SetSearchFolderOverride(const char* folder);

    XRSubsystem* CreateSubsystem(XRSubsystemDescriptor* descriptor);
    int32_t DestroySubsystem(XRSubsystem* instance);
    int32_t RemoveInstance(XRSubsystem* instance);
    bool IsLastUserOfLibrary(XRSubsystem* instance) const;
    void DestroyAllInstances();
    void ClearDescriptors();
    void UpdateManagedDescriptors();
    void ReportSubsystemInfo();
    static void ReportSingleSubsystemInfo(const char* id);
    bool HasDisplayDescriptors() const { return m_HasDisplayDescriptors; }

    int32_t CreateVRSupportSubsystems(const char* deviceName, int32_t kindMask);
    bool StartVRSupportSubsystems();
    void StopVRSupportSubsystems();
    void DestroyVRSupportSubsystems();

    // Entry 0 of every kind's provider interface table.
    static int32_t RegisterProvider(const char* pluginName, const char* id, const LudexLifecycleProvider* provider);

    const dynamic_array<XRSubsystemPlugin*>& GetPlugins() const { return m_Plugins; }
    const dynamic_array<XRSubsystemDescriptor*>& GetDescriptorKinds() const { return m_DescriptorKinds; }
    const dynamic_array<XRSubsystemDescriptor*>& GetNativeDescriptors() const { return m_NativeDescriptors; }
    const dynamic_array<XRSubsystemDescriptor*>& GetManagedProviderDescriptors() const
    {
        return m_ManagedProviderDescriptors;
    }
    const dynamic_array<XRSubsystem*>& GetInstances() const { return m_Instances; }
    // The first native descriptor of that id, or null.
    XRSubsystemDescriptor* FindNativeDescriptor(const char* id) const;

private:
    void ReadManifest(const core::string& manifestPath);
    void AcceptSectionDescriptors(XRSubsystemPlugin& plugin, XRJsonObject* section);
    XRSubsystemPlugin* FindSupportPlugin(const core::string& name, const core::string& version) const;
    void AddInstance(XRSubsystem* instance);
    int32_t RegisterLifecycle(const char* pluginName, const char* id, const LudexLifecycleProvider& provider);

    dynamic_array<XRSubsystemPlugin*> m_Plugins;
    dynamic_array<XRSubsystemDescriptor*> m_DescriptorKinds;
    dynamic_array<XRJsonObject*> m_Sections;
    dynamic_array<XRSubsystemDescriptor*> m_NativeDescriptors;
    dynamic_array<XRSubsystemDescriptor*> m_ManagedProviderDescriptors;
    dynamic_array<XRSubsystem*> m_Instances;
    dynamic_array<XRSubsystem*> m_VRSupportInstances;
    bool m_HasDisplayDescriptors;
};

// Created on first use.
XRSubsystemManager& GetXRSubsystemManager();
// Null while the manager does not exist.
XRSubsystemManager* GetXRSubsystemManagerIfExists();
// Destroys the manager; the next request creates a fresh one.
void DestroyXRSubsystemManager();
