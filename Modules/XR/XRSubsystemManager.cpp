/*
 * Discovers XR plug-ins by reading a manifest from each entry of a search folder, then creates,
 * tracks and destroys the subsystems those manifests describe. Discovery fills plug-in records,
 * then descriptors, which later calls turn into instances after loading the library they need.
 * Instances point to descriptors and descriptors point to plug-ins, so teardown must run in that
 * order: instances, then descriptors and plug-ins. A table of optional managed hooks is told about
 * reloads, instances and descriptors along the way. Provider callbacks arrive through
 * RegisterProvider and are attached to descriptors already discovered.
 */
#include "Modules/XR/XRSubsystemManager.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "Modules/Analytics/Public/AnalyticsModule.h"
#include "Modules/XR/XRManifest.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/File/DataPaths.h"
#include "Runtime/File/FileVFS.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/JSON/JSONWrite.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    RuntimeStatic<XRSubsystemManager, true> s_XRSubsystemManager(kMemVR, 16);
    XRManagedHooks s_XRManagedHooks = {};
    // Null selects the default folder under the data folder; otherwise this is an owned string
    // that SetSearchFolderOverride replaces.
    core::string* s_XRSearchFolderOverride = nullptr;

    // True only if the terminator lies within the first limit bytes, so strnlen never reads past
    // them. With a limit of 8, a text of 7 characters passes and one of 8 fails.
    bool TextHasLengthBelow(const char* text, size_t limit)
    {
        return text != nullptr && strnlen(text, limit) < limit;
    }

    bool XRTextEquals(const core::string& a, const char* b)
    {
        return std::strcmp(a.c_str(), b) == 0;
    }

    void DestroyXRManagerAtShutdown()
    {
        DestroyXRSubsystemManager();
    }

    // userData is the manager that was current at registration. It is only compared, never
    // dereferenced, so a callback left from a manager that has since been destroyed does nothing.
    void OnXRScriptingReload(void* userData)
    {
        XRSubsystemManager* manager = GetXRSubsystemManagerIfExists();
        if (manager == nullptr || manager != userData)
            return;
        // Instances go before the managed descriptors are rebuilt, because the reload invalidates
        // the managed side and UpdateManagedDescriptors recreates descriptor counterparts only,
        // not instances.
        manager->DestroyAllInstances();
        manager->UpdateManagedDescriptors();
    }

    // An entry matches only when both function and userData are equal, so one function may be
    // registered several times with different user data.
    bool XRCallbackListHas(const CallbackArrayBase& list, void* function, void* userData)
    {
        for (uint32_t i = 0; i < list.GetCount(); ++i)
            if (list.GetEntry(i).function == function && list.GetEntry(i).userData == userData)
                return true;
        return false;
    }

    void RegisterXRCallbackOnce(CallbackArray& list, void (*function)())
    {
        if (!XRCallbackListHas(list, reinterpret_cast<void*>(function), nullptr))
            list.Register(function);
    }

    // After the manager is destroyed and created again at another address, this adds a second
    // entry for the new pointer; OnXRScriptingReload filters out the old one.
    void RegisterXRCallbackOnce(CallbackArray& list, void (*function)(void*), void* userData)
    {
        if (!XRCallbackListHas(list, reinterpret_cast<void*>(function), userData))
            list.Register(function, userData);
    }

    // Plug-in folders lie outside the engine's mounted file systems: plain POSIX calls.
    bool ReadXRManifestText(const core::string& path, core::string& text)
    {
        FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr)
            return false;
        text.clear();
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
            text.append(buffer, n);
        // fread returns 0 both at the end of the file and on an error, so ferror must tell them
        // apart, and it must be asked before fclose. On failure, text may hold the part read so
        // far.
        const bool failed = std::ferror(file) != 0;
        std::fclose(file);
        return !failed;
    }

    // A missing path and a folder that happens to bear the manifest's name both give false; stat
    // follows symbolic links, so a link to a regular file counts.
    bool IsXRRegularFile(const core::string& path)
    {
        struct stat info;
        return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    }

    // The entries directly inside a folder, full paths in byte order; none when it is no folder.
    void ListXRFolderEntries(const core::string& folder, FolderContents& entries)
    {
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr)
            return;
        while (const dirent* entry = ::readdir(dir))
        {
            // Without this skip the search folder itself and its parent would be probed for a
            // manifest as if they were plug-in folders.
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            entries.insert(AppendPathName(folder.view(), entry->d_name));
        }
        ::closedir(dir);
    }
}

// The table is copied, so the caller's struct need not outlive the call. Null resets every hook to
// null, which the callers in this code treat as nothing to call.
void SetXRManagedHooks(const XRManagedHooks* hooks)
{
    s_XRManagedHooks = hooks ? *hooks : XRManagedHooks{};
}

const XRManagedHooks& GetXRManagedHooks()
{
    return s_XRManagedHooks;
}

XRSubsystemManager& GetXRSubsystemManager()
{
    return *s_XRSubsystemManager.Get();
}

// Unlike GetXRSubsystemManager, this does not create the manager, so callbacks that may run after
// its destruction can ask without bringing it back.
XRSubsystemManager* GetXRSubsystemManagerIfExists()
{
    return static_cast<XRSubsystemManager*>(s_XRSubsystemManager.GetInstance());
}

void DestroyXRSubsystemManager()
{
    s_XRSubsystemManager.Destroy();
}

XRSubsystemManager::XRSubsystemManager()
    : m_Plugins(kMemVR)
    , m_DescriptorKinds(kMemVR)
    , m_Sections(kMemVR)
    , m_NativeDescriptors(kMemVR)
    , m_ManagedProviderDescriptors(kMemDynamicArray)
    , m_Instances(kMemVR)
    , m_VRSupportInstances(kMemDynamicArray)
    , m_HasDisplayDescriptors(false)
{
}

// Instances are shut down first because their teardown reads descriptor->plugin, which
// ClearDescriptors frees. The descriptor kinds go last; they survive an ordinary rediscovery and
// die only here.
XRSubsystemManager::~XRSubsystemManager()
{
    DestroyAllInstances();
    ClearDescriptors();
    for (XRSubsystemDescriptor* kind : m_DescriptorKinds)
        LUDEX_DELETE(kind, kMemVR);
    m_DescriptorKinds.clear();
}

// Takes ownership: the destructor deletes the kind with the kMemVR label, so it must have been
// allocated with that label. Kinds added after discovery have no effect until DiscoverSubsystems
// runs again.
void XRSubsystemManager::AddDescriptorKind(XRSubsystemDescriptor* kind)
{
    m_DescriptorKinds.push_back(kind);
}

// May be called repeatedly, since each callback is added only if absent. Taking the manager's
// address for the last registration creates the manager if it does not exist yet.
void XRSubsystemManager::RegisterGlobalCallbacks()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    RegisterXRCallbackOnce(callbacks.beforeGfxDeviceCreated, &XRSubsystemManager::RegisterInterfacesAndDiscover);
    RegisterXRCallbackOnce(callbacks.willCleanupEngine, &DestroyXRManagerAtShutdown);
    RegisterXRCallbackOnce(callbacks.assembliesLoaded, &OnXRScriptingReload, &GetXRSubsystemManager());
}

void XRSubsystemManager::RegisterInterfacesAndDiscover()
{
    XRSubsystemManager& manager = GetXRSubsystemManager();
    // All provider interfaces are registered before any manifest is read, so they are in place
    // before a discovered library can be loaded.
    for (XRSubsystemDescriptor* kind : manager.m_DescriptorKinds)
        kind->RegisterProviderInterface();
    manager.DiscoverSubsystems();
}

// Changes only the stored path; the new folder is used the next time DiscoverSubsystems runs. Null
// returns to the default folder.
void XRSubsystemManager::SetSearchFolderOverride(const char* folder)
{
    if (s_XRSearchFolderOverride != nullptr)
        LUDEX_DELETE(s_XRSearchFolderOverride, kMemVR);
    s_XRSearchFolderOverride = folder ? LUDEX_NEW(core::string, kMemVR)(folder) : nullptr;
}

// Rebuilds everything from disk, so descriptor, plug-in and instance pointers obtained earlier are
// invalid afterwards. A missing search folder is no error: it yields no entries, and the completed
// hook still follows the started one.
void XRSubsystemManager::DiscoverSubsystems()
{
    if (s_XRManagedHooks.reloadSubsystemsStarted)
        s_XRManagedHooks.reloadSubsystemsStarted();
    DestroyAllInstances();
    ClearDescriptors();
    const core::string folder = s_XRSearchFolderOverride
        ? *s_XRSearchFolderOverride
        : AppendPathName(GetDataFolder().view(), kXRSubsystemsFolderName);
    FolderContents entries;
    ListXRFolderEntries(folder, entries);
    ConsoleDetailPrintf("[XR] Discovering subsystems at path %s\n", folder.c_str());
    // Entries come in byte order, which fixes the order of plug-ins and descriptors. Lookups that
    // take the first match therefore give the same result on each run: a folder "Alpha" is read
    // before "Beta".
    for (const core::string& entry : entries)
    {
        const core::string manifestPath = AppendPathName(entry.view(), kXRManifestFileName);
        if (IsXRRegularFile(manifestPath))
            ReadManifest(manifestPath);
    }
    ReportSubsystemInfo();
    if (s_XRManagedHooks.reloadSubsystemsCompleted)
        s_XRManagedHooks.reloadSubsystemsCompleted();
}

// Turns one manifest into a plug-in record plus the descriptors each kind finds in it. A manifest
// that can't be read, or has no name, is logged and skipped without stopping discovery of the
// others.
void XRSubsystemManager::ReadManifest(const core::string& manifestPath)
{
    core::string text;
    if (!ReadXRManifestText(manifestPath, text))
    {
        ConsolePrintf("[XR] Failed reading JSON file %s\n", manifestPath.c_str());
        return;
    }
    XRSubsystemPlugin* plugin = LUDEX_NEW(XRSubsystemPlugin, kMemVR)();
    ReadXRPluginHeader(text.c_str(), *plugin);
    // An empty name is how a header that failed to parse shows itself. The record isn't in
    // m_Plugins yet, so it must be deleted here.
    if (plugin->name.empty())
    {
        ConsolePrintf("[XR] Failed to parse json header for %s (did you forget to include name field?)\n",
            manifestPath.c_str());
        LUDEX_DELETE(plugin, kMemVR);
        return;
    }
    plugin->manifestPath = manifestPath;
    if (plugin->libraryName.empty())
        ConsolePrintf("[XR] No library name supplied for plugin '%s' - we're assuming this plugin is meant only for "
                      "managed providers. Native providers can't work without the \"libraryName\" field!\n",
            plugin->name.c_str());
    // From here m_Plugins owns the record. It is kept even when no descriptor is accepted, because
    // FindSupportPlugin may still need its library for another plug-in's provider.
    m_Plugins.push_back(plugin);
    if (m_DescriptorKinds.empty())
    {
        ConsolePrintf("[XR] No descriptors registered (did the subsystems get stripped?)\n");
        return;
    }
    for (XRSubsystemDescriptor* kind : m_DescriptorKinds)
    {
        // Each kind parses the same text for its own section. Null means there is nothing for this
        // kind and passes silently; a section with no descriptors is logged and deleted.
        XRJsonObject* section = kind->CreateJsonObject(text.c_str());
        if (section == nullptr)
            continue;
        if (section->GetCount() == 0)
        {
            ConsolePrintf("[XR] No descriptors matched for  %s in %s.\n", section->GetSectionName(),
                manifestPath.c_str());
            LUDEX_DELETE(section, kMemVR);
            continue;
        }
        ConsolePrintf("[XR] %d '%s' descriptors matched in %s\n", section->GetCount(), section->GetSectionName(),
            manifestPath.c_str());
        AcceptSectionDescriptors(*plugin, section);
    }
}

// Takes ownership of section: it is either stored in m_Sections or deleted before returning, so
// the caller must not touch it afterwards.
void XRSubsystemManager::AcceptSectionDescriptors(XRSubsystemPlugin& plugin, XRJsonObject* section)
{
    bool anyAccepted = false;
    for (int i = 0; i < section->GetCount(); ++i)
    {
        XRSubsystemDescriptor* d = section->GetDescriptor(i);
        // A descriptor needs some library to run: its own plug-in's, or that of a support plug-in
        // named by both name and version. With an empty libraryName, support "Bridge" at "2.1" is
        // accepted, while "Bridge" without a version is rejected.
        const bool accepted = !plugin.libraryName.empty() || (!d->supportName.empty() && !d->supportVersion.empty());
        if (!accepted)
        {
            ConsolePrintf("[XR] Subsystem descriptor for '%s' in plugin '%s' doesn't have valid \"managedInfo\" data "
                          "and the plugin lists no \"libraryName\", so this provider won't be available!\n",
                d->id.c_str(), plugin.name.c_str());
            continue;
        }
        anyAccepted = true;
        // Set only for accepted descriptors, so a rejected display provider does not make
        // HasDisplayDescriptors true.
        if (std::strcmp(section->GetSectionName(), "displays") == 0)
            m_HasDisplayDescriptors = true;
        d->OnRegistered();
        d->plugin = &plugin;
        // Descriptors of a plug-in that supports managed providers are kept apart: they aren't
        // returned by FindNativeDescriptor or reported to analytics, and serve RegisterLifecycle
        // as the link to the providers they support.
        if (plugin.supportsManagedProviders)
            m_ManagedProviderDescriptors.push_back(d);
        else
            m_NativeDescriptors.push_back(d);
    }
    // The descriptor lists hold plain pointers obtained from the section, so the whole section
    // stays as long as one of its descriptors was accepted.
    if (anyAccepted)
        m_Sections.push_back(section);
    else
        LUDEX_DELETE(section, kMemVR);
}

// Sends one event per native descriptor. It relies on d->plugin being set, which
// AcceptSectionDescriptors does before adding a descriptor to the list.
void XRSubsystemManager::ReportSubsystemInfo()
{
    IAnalytics& analytics = GetAnalyticsModule();
    for (XRSubsystemDescriptor* d : m_NativeDescriptors)
    {
        JSONWrite payload;
        payload.Transfer(d->id, "id");
        payload.Transfer(d->plugin->name, "plugin_name");
        payload.Transfer(d->plugin->version, "version");
        payload.Transfer(d->plugin->libraryName, "library_name");
        analytics.SendEvent("xrSubsystemInfo", payload);
    }
}

void XRSubsystemManager::ReportSingleSubsystemInfo(const char* id)
{
    if (id == nullptr)
        return;
    JSONWrite payload;
    payload.Transfer(core::string(id), "id");
    GetAnalyticsModule().SendEvent("xrSubsystemInfo", payload);
}

// Instances must be destroyed first, as both callers here do, because they refer to the
// descriptors freed below.
void XRSubsystemManager::ClearDescriptors()
{
    m_HasDisplayDescriptors = false;
    // Runs while descriptors and their plug-in records are both still alive; the loops below free
    // the records and the sections.
    for (XRSubsystemDescriptor* d : m_NativeDescriptors)
        d->OnUnregistered();
    for (XRSubsystemPlugin* plugin : m_Plugins)
        LUDEX_DELETE(plugin, kMemVR);
    m_Plugins.clear();
    for (XRJsonObject* section : m_Sections)
        LUDEX_DELETE(section, kMemVR);
    m_Sections.clear();
    m_NativeDescriptors.clear();
    m_ManagedProviderDescriptors.clear();
    if (s_XRManagedHooks.clearManagedDescriptors)
        s_XRManagedHooks.clearManagedDescriptors();
}

// The managed side lets go first, while the native objects still exist. Then there are two passes:
// every instance is shut down before any is deleted, so a Shutdown never runs with another
// instance already freed.
void XRSubsystemManager::DestroyAllInstances()
{
    if (s_XRManagedHooks.clearManagedInstances)
        s_XRManagedHooks.clearManagedInstances();
    for (XRSubsystem* instance : m_Instances)
        instance->Shutdown();
    for (XRSubsystem* instance : m_Instances)
    {
        // Must precede the deletion below, since the plug-in is reached through the instance.
        if (instance->descriptor != nullptr && instance->descriptor->plugin != nullptr)
            instance->descriptor->plugin->library.MarkUnloaded();
        LUDEX_DELETE(instance, kMemVR);
    }
    m_Instances.clear();
    m_VRSupportInstances.clear();
}

// Both strings must be equal; versions aren't ordered, so "2.1" does not satisfy a request for
// "2.1.0".
XRSubsystemPlugin* XRSubsystemManager::FindSupportPlugin(const core::string& name, const core::string& version) const
{
    for (XRSubsystemPlugin* plugin : m_Plugins)
        if (plugin->name == name && plugin->version == version)
            return plugin;
    return nullptr;
}

// Returns the live instance for the descriptor, creating it if needed, or null on failure. The
// steps are: pick the library, load it, create the object, initialize it, and only then add it to
// m_Instances.
XRSubsystem* XRSubsystemManager::CreateSubsystem(XRSubsystemDescriptor* descriptor)
{
    if (descriptor == nullptr)
        return nullptr;
    // At most one instance exists per descriptor. A repeated request gets the same pointer, so a
    // single DestroySubsystem ends it for every holder.
    for (XRSubsystem* instance : m_Instances)
        if (instance->descriptor == descriptor)
        {
            ConsolePrintf("[XR] Subsystem %s already instantiated, returning reference\n", descriptor->id.c_str());
            return instance;
        }
    const char* ownPluginName = descriptor->plugin ? descriptor->plugin->name.c_str() : "";
    XRSubsystemPlugin* libraryPlugin = descriptor->plugin;
    const char* failureText = "[XR] Unable to load plugin %s for subsystem %s\n";
    // A support version means the provider is managed and runs on another plug-in's library. With
    // support "Bridge" at "2.1", the library loaded is that of the plug-in named "Bridge" with
    // version "2.1", not the descriptor's own.
    if (!descriptor->supportVersion.empty())
    {
        libraryPlugin = FindSupportPlugin(descriptor->supportName, descriptor->supportVersion);
        if (libraryPlugin == nullptr)
        {
            ConsolePrintf(
                "[XR] Failed to find managed-provider support library '%s' for subsystem provider '%s' in "
                "plugin '%s' - can't create provider! Did you forget to include the package that supports "
                "managed providers at this version?\n",
                descriptor->supportName.c_str(), descriptor->id.c_str(), ownPluginName);
            return nullptr;
        }
        ConsolePrintf("[XR] Loading managed-provider support plugin '%s' for subsystem '%s'...\n",
            libraryPlugin->libraryName.c_str(), descriptor->id.c_str());
        // Both failure texts must take the library name and then the descriptor id, because one
        // ConsolePrintf call below serves either.
        failureText = "[XR] Unable to load managed-provider support library '%s' for subsystem '%s'\n";
    }
    else
    {
        if (libraryPlugin == nullptr)
            return nullptr;
        ConsolePrintf("[XR] Loading plugin %s for subsystem %s...\n", libraryPlugin->libraryName.c_str(),
            descriptor->id.c_str());
    }
    // Loading comes before creation so that the library's provider code is available when the
    // subsystem initializes.
    if (!libraryPlugin->library.Load(libraryPlugin->libraryName, libraryPlugin->GetFolder()))
    {
        ConsolePrintf(failureText, libraryPlugin->libraryName.c_str(), descriptor->id.c_str());
        return nullptr;
    }
    XRSubsystem* instance = descriptor->CreateSubsystem();
    if (instance == nullptr)
    {
        ConsolePrintf("[XR] Could not create instance for subsystem %s\n", descriptor->id.c_str());
        return nullptr;
    }
    // Set before Initialize so that the instance can reach its descriptor while initializing.
    instance->descriptor = descriptor;
    const int32_t error = instance->Initialize();
    if (error != 0)
    {
        ConsolePrintf("[XR] Failed to initialize subsystem %s [error: %d]\n", descriptor->id.c_str(), error);
        // The instance never entered m_Instances and the managed side was never told of it, so
        // deleting it is enough to drop it.
        LUDEX_DELETE(instance, kMemVR);
        return nullptr;
    }
    AddInstance(instance);
    return instance;
}

// The instance is listed before the hook runs, so managed code called from the hook already finds
// it in GetInstances.
void XRSubsystemManager::AddInstance(XRSubsystem* instance)
{
    m_Instances.push_back(instance);
    if (s_XRManagedHooks.initializeManagedInstance)
        s_XRManagedHooks.initializeManagedInstance(instance, instance->GetInstanceClassName());
}

// Shuts down and deletes the instance. The result is 1 when it was listed and removed, and 0 for
// null or an instance not in the list.
int32_t XRSubsystemManager::DestroySubsystem(XRSubsystem* instance)
{
    if (instance == nullptr)
        return 0;
    instance->Shutdown();
    return RemoveInstance(instance);
}

// Does not call Shutdown; DestroySubsystem does that first. After a result of 1 the pointer is
// dangling.
int32_t XRSubsystemManager::RemoveInstance(XRSubsystem* instance)
{
    // Decided first, while instance->descriptor can still be read; the loop below deletes the
    // instance.
    if (IsLastUserOfLibrary(instance))
        instance->descriptor->plugin->library.MarkUnloaded();
    for (size_t i = 0; i < m_Instances.size(); ++i)
    {
        if (m_Instances[i] != instance)
            continue;
        // The hook runs before the erase and the deletion, so the managed side can still use the
        // native pointer.
        if (s_XRManagedHooks.removeManagedInstance)
            s_XRManagedHooks.removeManagedInstance(instance);
        m_Instances.erase(m_Instances.begin() + i);
        for (size_t j = 0; j < m_VRSupportInstances.size(); ++j)
            if (m_VRSupportInstances[j] == instance)
            {
                m_VRSupportInstances.erase(m_VRSupportInstances.begin() + j);
                break;
            }
        LUDEX_DELETE(instance, kMemVR);
        return 1;
    }
    return 0;
}

// Compares libraries rather than plug-in records, so two plug-ins sharing one library count as
// users of the same one. With A and B on one library, the answer for A is false while B lives and
// true once B is removed.
bool XRSubsystemManager::IsLastUserOfLibrary(XRSubsystem* instance) const
{
    if (instance == nullptr || instance->descriptor == nullptr || instance->descriptor->plugin == nullptr)
        return false;
    if (m_Instances.empty())
        return true;
    const XRLibrary& library = instance->descriptor->plugin->library;
    for (XRSubsystem* other : m_Instances)
        if (other != instance && other->descriptor != nullptr && other->descriptor->plugin != nullptr &&
            other->descriptor->plugin->library.IsSame(library))
            return false;
    return true;
}

// The old managed descriptors are cleared even when no hook exists to create new ones, so the
// managed side may end up with none.
void XRSubsystemManager::UpdateManagedDescriptors()
{
    if (s_XRManagedHooks.clearManagedDescriptors)
        s_XRManagedHooks.clearManagedDescriptors();
    if (s_XRManagedHooks.initializeManagedDescriptor == nullptr)
        return;
    for (XRSubsystemDescriptor* d : m_NativeDescriptors)
        s_XRManagedHooks.initializeManagedDescriptor(d, d->GetDescriptorClassName());
}

// id must not be null, since it goes straight to strcmp. The comparison is exact and
// case-sensitive.
XRSubsystemDescriptor* XRSubsystemManager::FindNativeDescriptor(const char* id) const
{
    for (XRSubsystemDescriptor* d : m_NativeDescriptors)
        if (XRTextEquals(d->id, id))
            return d;
    return nullptr;
}

// Checks the arguments arriving from a plug-in before the manager is touched. Both texts must fit
// in kLudexXRStringSize including the terminator, and all four lifecycle callbacks are required.
int32_t XRSubsystemManager::RegisterProvider(const char* pluginName, const char* id,
    const LudexLifecycleProvider* provider)
{
    if (!TextHasLengthBelow(pluginName, kLudexXRStringSize) || !TextHasLengthBelow(id, kLudexXRStringSize))
    {
        ConsolePrintf("[XR] pluginName or id longer than kLudexXRStringSize.\n");
        return kLudexXRInvalidArgument;
    }
    if (provider == nullptr || provider->Initialize == nullptr || provider->Start == nullptr ||
        provider->Stop == nullptr || provider->Shutdown == nullptr)
    {
        ConsolePrintf("[XR] Invalid LudexLifecycleProvider.\n");
        return kLudexXRInvalidArgument;
    }
    return GetXRSubsystemManager().RegisterLifecycle(pluginName, id, *provider);
}

// A native descriptor with this plug-in name and id is tried first and takes the provider alone.
// Otherwise the pair may name a managed-provider descriptor, whose provider is then handed to
// every native descriptor it supports.
int32_t XRSubsystemManager::RegisterLifecycle(const char* pluginName, const char* id,
    const LudexLifecycleProvider& provider)
{
    for (XRSubsystemDescriptor* d : m_NativeDescriptors)
        if (XRTextEquals(d->plugin->name, pluginName) && XRTextEquals(d->id, id))
        {
            ConsolePrintf("[XR] %s successfully registered Provider for %s\n", pluginName, id);
            d->lifecycle = provider;
            return kLudexXRSuccess;
        }
    for (XRSubsystemDescriptor* managed : m_ManagedProviderDescriptors)
    {
        if (!XRTextEquals(managed->plugin->name, pluginName) || !XRTextEquals(managed->id, id))
            continue;
        int count = 0;
        // Matches on the support plug-in's name and version, not on id. If "Bridge" at "2.1"
        // registers and three native descriptors ask for that pair, all three receive the
        // lifecycle and count is 3.
        for (XRSubsystemDescriptor* d : m_NativeDescriptors)
            if (d->supportName == managed->plugin->name && d->supportVersion == managed->plugin->version)
            {
                d->lifecycle = provider;
                ++count;
            }
        if (count > 0)
        {
            ConsolePrintf("[XR] '%s' successfully registered lifecycle provider for '%i' matching managed providers\n",
                pluginName, count);
            return kLudexXRSuccess;
        }
        ConsolePrintf(
            "[XR] '%s' failed to find any matching lifecycle providers - this should only be called from "
            "the plugin when a matching subsystem is being created, so this failure case should never "
            "happen!",
            pluginName);
        return kLudexXRFailure;
    }
    ConsolePrintf("[XR] %s failed to register Provider for %s (json name or id doesn't match?)\n", pluginName, id);
    return kLudexXRFailure;
}

// Creates at most one subsystem per kind bit for the device and returns the bits that succeeded.
// With mask 3 and two descriptors of kind 1 and one of kind 2, the first of kind 1 and that of
// kind 2 are created, giving 3.
int32_t XRSubsystemManager::CreateVRSupportSubsystems(const char* deviceName, int32_t kindMask)
{
    if (kindMask == 0 || m_NativeDescriptors.empty() || deviceName == nullptr)
        return 0;
    int32_t result = 0;
    // Creating a subsystem never changes the descriptor list, but iterate over a copy to be safe.
    dynamic_array<XRSubsystemDescriptor*> descriptors(m_NativeDescriptors, kMemTempAlloc);
    for (XRSubsystemDescriptor* d : descriptors)
    {
        const int32_t kind = d->GetLegacyVRKind();
        // A kind's bit is set only on success, so if the first candidate fails, a later one of the
        // same kind still gets its turn. The device name may appear anywhere in the id, and case
        // matters.
        if (!d->overrideLegacyVR || (kindMask & kind) == 0 || (result & kind) != 0 ||
            std::strstr(d->id.c_str(), deviceName) == nullptr)
            continue;
        XRSubsystem* instance = CreateSubsystem(d);
        if (instance == nullptr)
        {
            ConsolePrintf("VR Support: couldn't initialize %s\n", d->plugin->libraryName.c_str());
            continue;
        }
        m_VRSupportInstances.push_back(instance);
        result |= kind;
    }
    return result;
}

// Stops at the first failure and leaves the earlier subsystems started; the list is unchanged, so
// StopVRSupportSubsystems still reaches them.
bool XRSubsystemManager::StartVRSupportSubsystems()
{
    for (XRSubsystem* instance : m_VRSupportInstances)
        if (instance->Start() != 0)
            return false;
    return true;
}

void XRSubsystemManager::StopVRSupportSubsystems()
{
    for (XRSubsystem* instance : m_VRSupportInstances)
        instance->Stop();
}

void XRSubsystemManager::DestroyVRSupportSubsystems()
{
    // Iterates over a copy because DestroySubsystem erases each instance from
    // m_VRSupportInstances; looping over the member itself would skip entries.
    dynamic_array<XRSubsystem*> instances(m_VRSupportInstances, kMemTempAlloc);
    for (XRSubsystem* instance : instances)
        DestroySubsystem(instance);
    m_VRSupportInstances.clear();
}
