/*
 * Opens a plug-in's shared library, reads subsystem descriptors out of its manifest text, and
 * drives subsystem instances through the provider functions held in their descriptor. Manifest
 * reading fills in ids and support fields, while the lifecycle functions stay null until a
 * provider is registered. An instance needs its descriptor set before Initialize or Start can
 * succeed, and it then passes its own handle and a user argument to the provider at each step. The
 * running flag keeps Start and Stop paired, and Shutdown stops a running instance first.
 */
#include "Modules/XR/XRSubsystem.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>

#include "Modules/Analytics/Public/AnalyticsModule.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/PluginInterface.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/JSON/JSONRead.h"
#include "Runtime/Serialize/JSON/JSONWrite.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
    // The file the library name stands for in the plug-in folder: "lib<name>.so", "<name>.so" or
    // the name itself, the first that exists.
    core::string FindXRLibraryFile(const core::string& name, const core::string& folder)
    {
        const core::string candidates[] = {core::string("lib") + name + ".so", name + ".so", name};
        for (const core::string& candidate : candidates)
        {
            core::string path = AppendPathName(folder.view(), candidate.view());
            struct stat info;
            // stat follows symbolic links, so a link to a regular file is accepted while a
            // directory of the same name is passed over.
            if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
                return path;
        }
        return core::string();
    }

    void SendXRSubsystemEvent(const char* eventName, const core::string& subsystemId)
    {
        JSONWrite payload;
        payload.Transfer(subsystemId, "subsystem");
        GetAnalyticsModule().SendEvent(eventName, payload);
    }

    // Truncates to fit and always terminates: with capacity 4, "abcdef" gives n = 3, so "abc" is
    // copied and the zero lands at index 3. Capacity must be at least 1, because capacity - 1
    // would wrap at 0.
    void CopyXRContextText(char* destination, size_t capacity, const core::string& text)
    {
        const size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
        std::memcpy(destination, text.c_str(), n);
        destination[n] = 0;
    }
}

bool XRLibrary::IsPlainLibraryName(const core::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    // The length comparison rejects a name with an embedded zero byte, which the C calls that take
    // the path would otherwise cut short.
    return std::strchr(name.c_str(), '/') == nullptr && std::strlen(name.c_str()) == name.size();
}

bool XRLibrary::Load(const core::string& name, const core::string& folder)
{
    // Once loaded, the arguments are not looked at: a call with another name still returns true.
    if (m_Handle != nullptr)
        return true;
    if (!IsPlainLibraryName(name))
    {
        ConsolePrintf("[XR] Library name '%s' must be a file name inside the plugin folder\n", name.c_str());
        return false;
    }
    const core::string path = FindXRLibraryFile(name, folder);
    if (path.empty())
    {
        ConsolePrintf("[XR] No library file for '%s' in %s\n", name.c_str(), folder.c_str());
        return false;
    }
    // RTLD_NOW makes an unresolved function fail here instead of at its first call, and RTLD_LOCAL
    // keeps the plug-in's symbols from resolving references in libraries opened later.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        // dlerror clears the pending message as it returns it, so it is read once and kept.
        const char* error = dlerror();
        ConsolePrintf("[XR] Couldn't open %s, error: %s\n", path.c_str(), error ? error : "unknown");
        return false;
    }
    void* entry = dlsym(handle, "loadPlugin");
    if (entry == nullptr)
    {
        ConsolePrintf("[XR] %s has no entry point \"loadPlugin\"\n", path.c_str());
        dlclose(handle);
        return false;
    }
    // The handle is recorded only if the plug-in's entry point returns true, since IsLoaded and
    // the early return above both rely on it.
    const bool loaded = reinterpret_cast<LudexXRLoadPluginFunction>(entry)(GetPluginInterfaceRegistry());
    if (loaded)
        m_Handle = handle;
    return loaded;
}

core::string XRSubsystemPlugin::GetFolder() const
{
    return RemoveLastPathComponent(manifestPath.view());
}

// Keeps the pointer, not a copy, so the section name must outlive this object.
XRJsonObject::XRJsonObject(const char* sectionName) : m_SectionName(sectionName), m_Descriptors(kMemVR) {}

// Deletes the descriptors still listed; a caller that keeps them must call Release first.
XRJsonObject::~XRJsonObject()
{
    for (XRSubsystemDescriptor* descriptor : m_Descriptors)
        LUDEX_DELETE(descriptor, kMemVR);
}

// `kind` serves only as a prototype that supplies the section name and new descriptors. The result
// is a new object even when nothing was read, and the caller owns it.
XRJsonObject* ReadXRManifestSection(const char* manifestText, const XRSubsystemDescriptor& kind, const char* typeName)
{
    const char* sectionName = kind.GetManifestSection();
    XRJsonObject* section = LUDEX_NEW(XRJsonObject, kMemVR)(sectionName);
    JSONRead reader(manifestText, 0, kMemSerialization);
    const JSONValue* root = reader.GetCurrentNode();
    if (root == nullptr || !root->IsObject())
        return section;
    const JSONValue* members = reader.GetValueForKey(nullptr, root, sectionName);
    if (members == nullptr || members->IsNull())
        return section;
    if (!members->IsArray())
    {
        JSONRead::LogUnexpectedNodeType();
        return section;
    }
    for (rapidjson::SizeType i = 0; i < members->Size(); ++i)
    {
        const JSONValue& element = (*members)[i];
        XRSubsystemDescriptor* descriptor = kind.NewEmptyDescriptor();
        reader.SetCurrentNode(&element);
        reader.SetCurrentTypeName(typeName);
        reader.Transfer(descriptor->id, "id");
        reader.Transfer(descriptor->overrideLegacyVR, "overrideLegacyVR");
        const JSONValue* managedInfo = element.IsObject() ? reader.FindMember(&element, "managedInfo") : nullptr;
        if (managedInfo != nullptr && managedInfo->IsObject())
        {
            reader.SetCurrentNode(managedInfo);
            reader.SetCurrentTypeName("XRManagedProviderDescriptor");
            reader.Transfer(descriptor->supportName, "supportName");
            reader.Transfer(descriptor->supportVersion, "supportVersion");
            // Puts the reader back on the element, because TransferKindFields expects to find the
            // kind's own members there.
            reader.SetCurrentNode(&element);
            reader.SetCurrentTypeName(typeName);
        }
        descriptor->TransferKindFields(reader);
        section->Add(descriptor);
    }
    reader.SetCurrentNode(root);
    return section;
}

XRSubsystem::DestructionWatch::DestructionWatch(XRSubsystem& instance)
    : m_Instance(&instance), m_Next(instance.m_Watches)
{
    instance.m_Watches = this;
}

XRSubsystem::DestructionWatch::~DestructionWatch()
{
    if (m_Instance == nullptr)
        return;
    // Walks the links rather than the watches, so the head needs no special case and watches may
    // end in any order. With B in front of A, removing A writes null into B's m_Next.
    for (DestructionWatch** link = &m_Instance->m_Watches; *link != nullptr; link = &(*link)->m_Next)
        if (*link == this)
        {
            *link = m_Next;
            break;
        }
}

XRSubsystem::~XRSubsystem()
{
    // Clearing m_Instance also tells each watch's destructor not to touch this list, which is gone
    // by then.
    for (DestructionWatch* watch = m_Watches; watch != nullptr; watch = watch->m_Next)
        watch->m_Instance = nullptr;
    for (void* block : m_OwnedAllocations)
        LUDEX_FREE(kMemVR, block);
    m_ManagedHandle = nullptr;
}

// The result may point into the caller's `context`, so it is good only for the duration of that
// one lifecycle call.
void* XRSubsystem::UserArgument(XRManagedProviderContext& context) const
{
    if (descriptor->supportName.empty())
        return descriptor->lifecycle.userData;
    // Zeroing first leaves manifestPath an empty string when the descriptor has no plug-in.
    std::memset(&context, 0, sizeof(context));
    context.userData = descriptor->lifecycle.userData;
    if (descriptor->plugin != nullptr)
        CopyXRContextText(context.manifestPath, sizeof(context.manifestPath), descriptor->plugin->manifestPath);
    CopyXRContextText(context.subsystemId, sizeof(context.subsystemId), descriptor->id);
    return &context;
}

int32_t XRSubsystem::InitializeBase()
{
    if (descriptor == nullptr || descriptor->lifecycle.Initialize == nullptr)
        return kLudexXRFailure;
    XRManagedProviderContext context;
    return descriptor->lifecycle.Initialize(GetHandle(), UserArgument(context));
}

int32_t XRSubsystem::StartBase()
{
    // Starting twice reports success without calling the provider again.
    if (m_Running)
        return kLudexXRSuccess;
    if (descriptor == nullptr)
        return kLudexXRFailure;
    int32_t error = kLudexXRFailure;
    if (descriptor->lifecycle.Start != nullptr)
    {
        XRManagedProviderContext context;
        error = descriptor->lifecycle.Start(GetHandle(), UserArgument(context));
    }
    // Only a successful start sets the flag, so StopBase does nothing after a failed one.
    m_Running = error == kLudexXRSuccess;
    SendXRSubsystemEvent("xrSubsystemStart", descriptor->id);
    return error;
}

void XRSubsystem::StopBase()
{
    if (!m_Running || descriptor == nullptr)
        return;
    if (descriptor->lifecycle.Stop != nullptr)
    {
        XRManagedProviderContext context;
        descriptor->lifecycle.Stop(GetHandle(), UserArgument(context));
    }
    // Cleared after the provider's Stop returns, so IsRunning is still true during that call.
    m_Running = false;
    SendXRSubsystemEvent("xrSubsystemStop", descriptor->id);
}

void XRSubsystem::ShutdownBase()
{
    // Goes through the virtual Stop, so a kind's override runs before the provider's Shutdown.
    if (m_Running)
        Stop();
    if (descriptor != nullptr && descriptor->lifecycle.Shutdown != nullptr)
    {
        XRManagedProviderContext context;
        descriptor->lifecycle.Shutdown(GetHandle(), UserArgument(context));
    }
}
