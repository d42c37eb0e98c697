// Test support for the XR tests: a plug-in folder with manifests and copies of the test provider
// libraries, an analytics recorder, and access to a loaded provider's state.
#pragma once

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "LudexTestPaths.h"
#include "Modules/Analytics/Public/AnalyticsModule.h"
#include "Modules/XR/Tests/Providers/XRTestProviderState.h"
#include "Modules/XR/XRSubsystemManager.h"
#include "Runtime/Serialize/JSON/JSONWrite.h"
#include "Runtime/Utilities/Tests/TestTempFolder.h"

class XRRecordingAnalytics : public IAnalytics
{
public:
    void SendEvent(const char* eventName, JSONWrite& payload) override
    {
        core::string text;
        payload.OutputToString(text, false);
        events.push_back(std::string(eventName) + " " + text.c_str());
    }
    std::vector<std::string> events;
};

// A "LudexSubsystems" folder the manager searches while the object lives.
class XRPluginFolder
{
public:
    XRPluginFolder() : m_Root(m_Temp / "LudexSubsystems")
    {
        std::filesystem::create_directories(m_Root);
        XRSubsystemManager::SetSearchFolderOverride(m_Root.c_str());
        SetAnalyticsModule(&analytics);
    }
    ~XRPluginFolder()
    {
        XRSubsystemManager& manager = GetXRSubsystemManager();
        manager.DestroyAllInstances();
        manager.ClearDescriptors();
        XRSubsystemManager::SetSearchFolderOverride(nullptr);
        SetAnalyticsModule(nullptr);
    }
    XRPluginFolder(const XRPluginFolder&) = delete;
    XRPluginFolder& operator=(const XRPluginFolder&) = delete;

    // A plug-in folder with this manifest text and, when given, a copy of the library file as
    // "lib<libraryName>.so".
    std::string Add(const std::string& name, const std::string& manifest, const std::string& libraryName = "",
        const char* libraryFile = LUDEX_XR_TEST_PROVIDER_PATH)
    {
        std::string folder = m_Root + "/" + name;
        std::filesystem::create_directories(folder);
        if (!manifest.empty())
            std::ofstream(folder + "/LudexSubsystemsManifest.json") << manifest;
        if (!libraryName.empty() && libraryFile != nullptr)
            std::filesystem::copy_file(libraryFile, folder + "/lib" + libraryName + ".so");
        return folder;
    }

    // The state of the provider library loaded from a plug-in folder; null when not loaded.
    static XRTestProviderState* ProviderState(const std::string& folder, const std::string& libraryName)
    {
        void* handle = dlopen((folder + "/lib" + libraryName + ".so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (handle == nullptr)
            return nullptr;
        auto get = reinterpret_cast<XRTestProviderState* (*)()>(dlsym(handle, "XRTestProviderGetState"));
        dlclose(handle);
        return get ? get() : nullptr;
    }

    const std::string& Root() const { return m_Root; }

    XRRecordingAnalytics analytics;

private:
    TestTempFolder m_Temp;
    std::string m_Root;
};

// The manifest of the test provider: one descriptor of each kind it serves.
inline std::string XRTestProviderManifest(const std::string& extraMembers = "")
{
    return "{\"name\":\"LudexTestProvider\",\"version\":\"1.0\",\"libraryName\":\"XRTestProvider\","
           "\"displays\":[{\"id\":\"TestDisplay\"}],\"inputs\":[{\"id\":\"TestInput\"}],"
           "\"sessions\":[{\"id\":\"TestSession\"}],"
           "\"examples\":[{\"id\":\"TestExample\",\"stereoscopicBackbuffer\":true}]" +
        extraMembers + "}";
}
