/*
 * Lets a plug-in library answer start-up questions before the graphics device exists. Building the
 * object hooks LoadPreInitLibrary to the device callback, so GetXRPreInit must run before that
 * callback fires. The handler publishes the function table, then loads the named library, whose
 * entry point can register a provider. The getters forward to that provider under the mutex, or
 * answer zero or empty text.
 */
#include "Modules/XR/PreInit/XRPreInit.h"

#include <sys/stat.h>

#include <cstring>

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/File/FileVFS.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Player/Plugins.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Runtime/VR/XRBootConfig.h"

namespace
{
    RuntimeStatic<XRPreInit, true> s_XRPreInitStatic(kMemVR, 16);
    IXRPreInit* s_XRPreInitInterface = nullptr;
    LudexXRPreInitInterface s_XRPreInitTable = {&XRPreInit::RegisterPreInitProvider};

    // The length counts the terminator: 1 when a NUL was written, 0 when there was no buffer to
    // write to.
    bool XRPreInitEmptyText(uint32_t bufferSize, uint32_t* length, char* buffer)
    {
        if (bufferSize != 0 && buffer != nullptr)
        {
            buffer[0] = 0;
            if (length != nullptr)
                *length = 1;
        }
        else if (length != nullptr)
            *length = 0;
        return true;
    }
}

XRPreInit& GetXRPreInit()
{
    return *s_XRPreInitStatic.Get();
}

IXRPreInit* GetIXRPreInit()
{
    return s_XRPreInitInterface;
}

void DestroyXRPreInit()
{
    s_XRPreInitStatic.Destroy();
}

XRPreInit::XRPreInit() : m_Provider()
{
    CallbackArray& list = GlobalCallbacks::Get().beforeGfxDeviceCreated;
    bool registered = false;
    // The destructor leaves the handler registered, so an object built again must not add it
    // twice.
    for (uint32_t i = 0; i < list.GetCount(); ++i)
        registered |= list.GetEntry(i).function == reinterpret_cast<void*>(&XRPreInit::LoadPreInitLibrary);
    if (!registered)
        list.Register(&XRPreInit::LoadPreInitLibrary);
    s_XRPreInitInterface = this;
}

XRPreInit::~XRPreInit()
{
    if (s_XRPreInitInterface == this)
        s_XRPreInitInterface = nullptr;
}

// The record is copied, but its functions and userData must stay valid. The getters hold the same
// non-recursive mutex while they call the provider, so a provider must not register from inside
// them.
void XRPreInit::RegisterPreInitProvider(const LudexXRPreInitProvider* provider)
{
    if (provider == nullptr)
        return;
    XRPreInit& self = GetXRPreInit();
    std::lock_guard<std::mutex> lock(self.m_Mutex);
    self.m_Provider = *provider;
}

void XRPreInit::LoadPreInitLibrary()
{
    GetXRPreInit();
    // Published before the library loads, so its entry point can already find the interface.
    if (PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry())
        registry->AddInterface(kXRPreInitInterfaceGUID, &s_XRPreInitTable);
    const char* value = GetXRPreInitLibraryName();
    if (value == nullptr)
        return;
    const core::string bundle = AppendPathNameExtension(
        AppendPathName(AppendPathName(GetApplicationFolder().view(), "Frameworks").view(), value).view(), "bundle");
    struct stat info;
    // Only a regular file counts. For "Foo" that is Frameworks/Foo.bundle in the application
    // folder; otherwise the bare name goes to the loader.
    const bool bundleExists = ::stat(bundle.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    const core::string path = bundleExists ? bundle : core::string(value);
    void* library = LoadPluginLibrary(path.c_str(), true);
    if (library == nullptr)
        return;
    // A library without this symbol stays loaded and is not called.
    if (void* entry = FindPluginSymbol(library, "XRSDKPreInit"))
        reinterpret_cast<LudexXRSDKPreInitFunction>(entry)(GetPluginInterfaceRegistry());
}

bool XRPreInit::GetPreInitFlags(uint64_t* flags)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Each function is tested on its own, so a provider may leave some null.
    if (m_Provider.GetPreInitFlags)
        return m_Provider.GetPreInitFlags(m_Provider.userData, flags);
    if (flags != nullptr)
        *flags = 0;
    return true;
}

uint64_t XRPreInit::GetPreInitValue(uint64_t a, uint64_t b, uint64_t* value)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Provider.GetPreInitValue)
        return m_Provider.GetPreInitValue(m_Provider.userData, a, b, value);
    if (value != nullptr)
        *value = 0;
    return 0;
}

bool XRPreInit::GetPreInitText1(uint32_t bufferSize, uint32_t* length, char* buffer)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Provider.GetPreInitText1)
        return m_Provider.GetPreInitText1(m_Provider.userData, bufferSize, length, buffer);
    return XRPreInitEmptyText(bufferSize, length, buffer);
}

bool XRPreInit::GetPreInitText2(uint32_t bufferSize, uint32_t* length, char* buffer)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Provider.GetPreInitText2)
        return m_Provider.GetPreInitText2(m_Provider.userData, bufferSize, length, buffer);
    return XRPreInitEmptyText(bufferSize, length, buffer);
}
