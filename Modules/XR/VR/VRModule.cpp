/*
 * Keeps the registry of VR device definitions, creates the current device from it and drives that
 * device each frame. CreateVRModule hooks the module into the engine's callbacks.
 * LoadInitialDevice then registers the built-in definitions and creates a device without
 * initialising it, before the graphics device exists, and EnsureDeviceInitialized completes it
 * before the first scene. RequestDeviceLoad only stores a request, and Update carries it out,
 * starts rendering and announces the loaded device. The registry is separate from the module and
 * outlives it until ClearVRDeviceRegistry.
 */
#include "Modules/XR/VR/VRModule.h"
#include "Modules/XR/VR/Daydream/VRDaydream.h"
#include "Modules/XR/VR/Vuforia/VRVuforia.h"

#include <cstring>

#include "Modules/XR/VR/VRDevice.h"
#include "Modules/XR/VRDeviceShim.h"
#include "Modules/XR/XRCallbacks.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PluginInterface.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/SceneManager/BuildSettings.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Utilities/Argv.h"
#include "artifacts/iOS/codegenerator/VRScriptingClasses.h"

namespace
{
    // The source the module's reports name.
    const char* const kVRModuleSource = "Modules/VR/VRModule";
    VRModule* s_VRModule = nullptr;
    bool s_VRModuleCreated = false;
    std::vector<VRDeviceDefinition>* s_Registry = nullptr;

    // Stops at the length or the first zero byte, so a fixed array filled to its end needs no
    // terminator. Only A to Z are changed; "None" and "NONE" both become "none".
    core::string Lowered(const char* text, size_t length)
    {
        core::string out(text, strnlen(text, length));
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return out;
    }

    core::string DefinitionName(const VRDeviceDefinition& definition)
    {
        return core::string(definition.deviceName, strnlen(definition.deviceName, sizeof(definition.deviceName)));
    }

    // Created on first use, so a registration does not depend on the order in which statics are
    // constructed.
    std::vector<VRDeviceDefinition>& Registry()
    {
        if (s_Registry == nullptr)
            s_Registry = new std::vector<VRDeviceDefinition>();
        return *s_Registry;
    }

    // The registration table holds plain function pointers. This entry looks up the current device
    // at each call, so the table stays valid when the device changes.
    void RequestEyeTextureRebuildEntry()
    {
        GetVRDevice().RequestEyeTextureRebuild();
    }

    bool HasFeatureBitsEntry(uint32_t mask)
    {
        return GetVRDevice().HasFeatureBits(int32_t(mask));
    }

    // Static, because the plug-in interface registry keeps its address.
    const VRDeviceRegistrationInterface kRegistrationInterface = {&RegisterVRDevice, &RequestEyeTextureRebuildEntry,
        &HasFeatureBitsEntry};

    // The table in the plug-in interface registry (published on first use), else the module's own.
    const VRDeviceRegistrationInterface* PublishRegistrationInterface()
    {
        PluginInterfaceRegistry* plugins = GetPluginInterfaceRegistry();
        if (plugins == nullptr)
            return &kRegistrationInterface;
        if (plugins->FindInterfaceByHalves(kVRDeviceRegistrationGUIDHigh, kVRDeviceRegistrationGUIDLow) == nullptr)
            plugins->AddInterfaceByHalves(kVRDeviceRegistrationGUIDHigh, kVRDeviceRegistrationGUIDLow,
                const_cast<VRDeviceRegistrationInterface*>(&kRegistrationInterface));
        // Read back instead of returning the module's own table, so that a table already
        // registered under this GUID is the one used.
        return static_cast<const VRDeviceRegistrationInterface*>(
            plugins->FindInterfaceByHalves(kVRDeviceRegistrationGUIDHigh, kVRDeviceRegistrationGUIDLow));
    }

    // The current device pointer is cleared before the delete, so that GetVRDevice cannot hand out
    // the freed object. Another current device is left in place.
    void DestroyDevice(VRDevice* device)
    {
        if (&GetVRDevice() == device)
            SetVRDevice(nullptr);
        LUDEX_DELETE(device, kMemVR);
    }

    // DestroyVRModule unregisters only one of the callbacks, so a second CreateVRModule would add
    // the others again. Comparing addresses keeps one entry for each function.
    template<class Array, class Function>
    void RegisterOnce(Array& array, Function function)
    {
        for (uint32_t i = 0; i < array.GetCount(); ++i)
            if (array.GetEntry(i).function == reinterpret_cast<void*>(function))
                return;
        array.Register(function);
    }

    void BeforeFirstScene()
    {
        if (VRModule* module = VRModule::Get())
            module->EnsureDeviceInitialized();
    }

    void PlayerQuit()
    {
        GetVRDevice().StopRendering();
    }

    // Does nothing unless the current device is a VRDevice.
    void AudioConfigurationChanged(bool)
    {
        if (VRDevice* device = GetLoadedVRDevice())
            device->ApplyAudioDevices();
    }

    void ModuleUpdate()
    {
        if (VRModule* module = VRModule::Get())
            module->Update();
    }

    void VRModuleStatic() {}

    // The module has no classes of its own: its list is empty.
    const void* const kVRClassList[] = {nullptr};

    void VRModuleInitializeCallback()
    {
        if (s_VRModuleCreated)
            return;
        s_VRModuleCreated = true;
        CreateVRModule();
    }

    void VRModuleCleanupCallback()
    {
        if (!s_VRModuleCreated)
            return;
        DestroyVRModule();
        s_VRModuleCreated = false;
    }

    void RegisterModule_VR(ModuleRegistry& registry)
    {
        registry.classLists.push_back(kVRClassList);
        registry.staticCallbacks.Register(&VRModuleStatic);
        registry.initializeCallbacks.Register(&VRModuleInitializeCallback);
        registry.cleanupCallbacks.Register(&VRModuleCleanupCallback);
    }
    // Constructing this object enters the module during static initialisation; no other code here
    // calls RegisterModule_VR.
    StaticModuleRegistration s_VRModuleRegistration("VR", &RegisterModule_VR);
}

bool XRSettingsGetEnabled()
{
    return GetVRDevice().GetEnabled();
}

LUDEX_BINDING_REGISTRATION(LudexEngine_XR_XRSettings, get_enabled, &XRSettingsGetEnabled)

VRModule* VRModule::Get()
{
    return s_VRModule;
}

// Null when the current device is of another type than VRDevice, which callers use as the test for
// a loaded device.
VRDevice* GetLoadedVRDevice()
{
    return dynamic_cast<VRDevice*>(GetUnderlyingVRDevice());
}

// Does nothing if the module already exists. The instance is set before the callbacks are
// registered, since they reach it through VRModule::Get.
void CreateVRModule()
{
    if (s_VRModule != nullptr)
        return;
    s_VRModule = LUDEX_NEW(VRModule, kMemVR)();
    PublishRegistrationInterface();
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    RegisterOnce(callbacks.beforeGfxDeviceCreated, &VRModule::LoadInitialDevice);
    RegisterOnce(callbacks.beforeFirstSceneLoad, &BeforeFirstScene);
    RegisterOnce(callbacks.playerQuit, &PlayerQuit);
    RegisterOnce(callbacks.audioConfigurationChanged, &AudioConfigurationChanged);
    RegisterOnce(GetXRCallbacks().earlyUpdateSecond, &ModuleUpdate);
    RegisterOnce(callbacks.afterSceneAwake, &VRModule::OnSceneLoaded);
}

// The device is unloaded while the module still exists, because unloading stores the device's
// scales in it. Callbacks that stay registered find a null module afterwards and return.
void DestroyVRModule()
{
    if (s_VRModule == nullptr)
        return;
    GlobalCallbacks::Get().afterSceneAwake.Unregister(&VRModule::OnSceneLoaded);
    s_VRModule->UnloadDevice();
    LUDEX_DELETE(s_VRModule, kMemVR);
    s_VRModule = nullptr;
}

const VRDeviceRegistrationInterface& GetVRDeviceRegistrationInterface()
{
    return kRegistrationInterface;
}

// Keeps a definition only if the build settings list its name, ignoring case; without build
// settings nothing is registered. This also holds for "None".
void RegisterVRDevice(VRDeviceDefinition definition)
{
    const BuildSettings* settings = GetBuildSettings();
    if (settings == nullptr)
        return;
    const core::string name = Lowered(definition.deviceName, sizeof(definition.deviceName));
    bool listed = false;
    for (const core::string& enabled : settings->GetEnabledVRDevices())
        listed = listed || Lowered(enabled.c_str(), enabled.size()) == name;
    if (!listed)
        return;
    std::vector<VRDeviceDefinition>& registry = Registry();
    for (size_t i = 0; i < registry.size(); ++i)
        if (Lowered(registry[i].deviceName, sizeof(registry[i].deviceName)) == name)
        {
            // A later registration replaces the earlier one and moves to the end. As this happens
            // each time, the registry holds at most one entry for a name and the search can stop
            // here.
            registry.erase(registry.begin() + long(i));
            break;
        }
    registry.push_back(definition);
}

// The pointer leads into the registry's vector, so it holds only until the next registration or
// ClearVRDeviceRegistry. The name must not be null.
const VRDeviceDefinition* FindVRDeviceDefinition(const char* name)
{
    const core::string wanted = Lowered(name, strlen(name));
    for (const VRDeviceDefinition& definition : Registry())
        if (Lowered(definition.deviceName, sizeof(definition.deviceName)) == wanted)
            return &definition;
    return nullptr;
}

const std::vector<VRDeviceDefinition>& GetVRDeviceDefinitions()
{
    return Registry();
}

void ClearVRDeviceRegistry()
{
    delete s_Registry;
    s_Registry = nullptr;
}

// Goes through the published table, so these definitions pass the same filter as those of
// plug-ins. The "None" entry has only its names set; everything else stays zero.
void RegisterBuiltInVRDevices()
{
    const VRDeviceRegistrationInterface* table = PublishRegistrationInterface();
    RegisterCardboardDevice(GetPluginInterfaceRegistry());
    RegisterVuforiaDevice(GetPluginInterfaceRegistry());
    VRDeviceDefinition none = {};
    strcpy(none.deviceName, "None");
    strcpy(none.displayName, "None");
    table->RegisterDevice(none);
}

// The result is never empty, which EnsureDeviceInitialized relies on when it takes the first name.
// If the build settings give no names, the answer is "None" alone and the command line is not
// read.
std::vector<core::string> VRModule::BuildDeviceList()
{
    std::vector<core::string> names;
    if (const BuildSettings* settings = GetBuildSettings())
        names = settings->GetEnabledVRDevices();
    if (names.empty())
    {
        names.push_back("None");
        return names;
    }
    if (!HasCommandLineArgument("vrmode"))
        return names;
    const core::string value = GetCommandLineValue("vrmode");
    std::vector<core::string> parts;
    size_t start = 0;
    // Empty parts are dropped. For "X,,Y" the parts are "X" and "Y"; the last start is 5, past the
    // size of 4, which ends the loop.
    while (start <= value.size())
    {
        size_t end = value.find(',', start);
        if (end == core::string::npos)
            end = value.size();
        if (end > start)
            parts.push_back(value.substr(start, end - start));
        start = end + 1;
    }
    // The command line names go in front and keep their order, and the enabled devices stay behind
    // them as fallbacks. With "X,Y" and an enabled "A" the list is X, Y, A.
    names.insert(names.begin(), parts.begin(), parts.end());
    return names;
}

// Unloads the current device, then tries the names in order and stops at the first that works.
// Names without a definition are skipped. If none works, the "None" state left by UnloadDevice
// stands.
void VRModule::LoadDevice(const std::vector<core::string>& names, bool initialise)
{
    // Copied first, because UnloadDevice resets the name that the warning below compares with.
    const core::string previous = m_LoadedDeviceName;
    UnloadDevice();
    for (const core::string& name : names)
    {
        const VRDeviceDefinition* definition = FindVRDeviceDefinition(name.c_str());
        if (definition == nullptr)
            continue;
        // "None" is a valid result and ends the search, so names after it are not tried. No
        // notification is pending for it.
        if (strncmp(definition->deviceName, "None", sizeof(definition->deviceName)) == 0)
        {
            m_LoadedDeviceName = "None";
            m_DeviceInitialized = false;
            break;
        }
        auto settings = m_DeviceSettings.find(name);
        // Only warns; the load goes on with the device unloaded and created anew.
        if (m_WarnIfAlreadyLoaded && !name.empty() &&
            Lowered(name.c_str(), name.size()) == Lowered(previous.c_str(), previous.size()))
            LogFormattedWithMode(kLogModeScriptingWarning, kVRModuleSource, __LINE__, 0,
                "Invalid request to load VR Device %s that is already loaded. This might cause the "
                "device to unload on some device configurations.",
                name.c_str());
        VRDevice* device = LUDEX_NEW(VRDevice, kMemVR)(definition);
        SetVRDevice(device);
        // During a requested load the request decides the argument; at startup it is true. A
        // device that fails is shut down and destroyed, and the next name gets its turn. Without
        // initialise the device is only created.
        if (initialise && !device->Initialize(m_LoadRequested ? m_EnableRequested : true))
        {
            device->Shutdown();
            DestroyDevice(device);
            continue;
        }
        m_LoadedDeviceName = DefinitionName(*definition);
        m_DeviceInitialized = initialise;
        // Update sends the notification later, once the current device is registered.
        m_NotifyPending = true;
        if (settings != m_DeviceSettings.end())
        {
            device->SetRenderScale(settings->second.renderScale);
            device->SetRenderViewportScale(settings->second.renderViewportScale);
        }
        if (initialise)
        {
            // The rate has to be read before the device's refresh rate replaces it; UnloadDevice
            // sets the saved value again.
            m_SavedTargetFrameRate = float(GetTargetFrameRate());
            SetTargetFrameRate(int32_t(device->GetRefreshRate()));
            ConsolePrintf("[VRDevice] Successfully created device %s.\n", name.c_str());
        }
        break;
    }
    m_WarnIfAlreadyLoaded = false;
}

// The loaded name and both flags are reset even when there is no device to unload.
void VRModule::UnloadDevice()
{
    m_LoadedDeviceName = "None";
    m_DeviceInitialized = false;
    m_NotifyPending = false;
    VRDevice* device = GetLoadedVRDevice();
    if (device == nullptr)
        return;
    // Taken before the shutdown, while the device still exists, so that a later load under this
    // name gets the same scales.
    m_DeviceSettings[device->GetDeviceName()] = {device->GetRenderScale(), device->GetRenderViewportScale()};
    device->Shutdown();
    DestroyDevice(device);
    SetTargetFrameRate(int32_t(m_SavedTargetFrameRate));
}

// Finishes what LoadInitialDevice began. A device that is initialised and heads the list is left
// alone.
void VRModule::EnsureDeviceInitialized()
{
    VRDevice* device = GetLoadedVRDevice();
    // A device from further down the list is unloaded too, so the names before it get another try.
    // UnloadDevice clears m_DeviceInitialized, which is why the next test does not return.
    if (device != nullptr && device->GetDeviceName() != BuildDeviceList().front())
    {
        UnloadDevice();
        device = nullptr;
    }
    if (m_DeviceInitialized)
        return;
    if (device != nullptr)
    {
        m_DeviceInitialized = device->Initialize(m_LoadRequested ? m_EnableRequested : true);
        if (m_DeviceInitialized)
            return;
    }
    // Reached without a device or after a failed initialisation. The whole list is tried from its
    // start, the failed device included.
    LoadDevice(BuildDeviceList(), true);
}

// Only records the request, and the next Update acts on it. A second request before then
// overwrites the first. Without a module the request is dropped.
void VRModule::RequestDeviceLoad(const std::vector<core::string>& names, bool enable, bool warnIfAlreadyLoaded)
{
    VRModule* module = Get();
    if (module == nullptr)
        return;
    IVRDevice& device = GetVRDevice();
    // Refused before anything is stored, so an earlier pending request stays as it was.
    if (device.CannotBeUnloaded())
    {
        LogFormattedWithMode(kLogModeScriptingWarning, kVRModuleSource, __LINE__, 0,
            "VRDevice %s cannot be unloaded on this platform. Requested VRDevice %s will not be loaded.",
            device.GetDeviceName().c_str(), names.empty() ? "" : names.front().c_str());
        return;
    }
    module->m_LoadRequested = true;
    module->m_RequestedDevices = names;
    module->m_EnableRequested = enable;
    module->m_WarnIfAlreadyLoaded = warnIfAlreadyLoaded;
}

void VRModule::PollApplicationQuit()
{
    VRDevice* device = GetLoadedVRDevice();
    if (device == nullptr)
        return;
    if (device->ShouldQuit())
    {
        // Both quit flags, and a clean exit code.
        GetInputState().RequestQuit(0);
        return;
    }
    device->UpdatePauseState();
}

// Quit and pause come first, then the device's own update, then a pending load, so a device loaded
// here gets its first update in the next frame.
void VRModule::Update()
{
    PollApplicationQuit();
    if (VRDevice* device = GetLoadedVRDevice())
        device->Update();
    // LoadDevice reads m_LoadRequested to choose the enable value, so the flag may be cleared only
    // after the call. With the null renderer the request is dropped, not kept.
    if (m_LoadRequested && GetGfxDevice().GetRenderer() != kGfxRendererNull)
    {
        // A copy, so that the list being walked cannot change if m_RequestedDevices is assigned
        // during the load.
        const std::vector<core::string> names = m_RequestedDevices;
        LoadDevice(names, true);
    }
    m_LoadRequested = false;
    // Fetched again because the load may have destroyed the device used above.
    VRDevice* device = GetLoadedVRDevice();
    // The request stays set until the device reports itself active, so a start that does not take
    // effect at once is repeated each frame.
    if (m_EnableRequested && device != nullptr)
    {
        if (!device->IsActive())
            device->StartRendering();
        if (device->IsActive())
            m_EnableRequested = false;
    }
    if (IVRDevice& current = GetVRDevice(); current.IsRegistered())
    {
        current.UpdateSplashScreen();
        if (m_NotifyPending)
            NotifyDeviceLoaded();
    }
}

void VRModule::NotifyDeviceLoaded()
{
    // Cleared before the lookup, so a missing assembly or method ends the notification instead of
    // repeating it each frame.
    m_NotifyPending = false;
    ScriptingMethodPtr method = GetScriptingManager().IsAssemblyLoaded("LudexEngine.VRModule.dll")
        ? GetVRScriptingClasses().xRDevice_InvokeDeviceLoaded
        : nullptr;
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    invocation.AddString(m_LoadedDeviceName.c_str());
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

// Only a single-mode load resets the tracked nodes; scenes loaded in other modes leave them alone.
void VRModule::OnSceneLoaded(int32_t, AwakeFromLoadQueue&, int32_t loadMode)
{
    if (loadMode != kSceneLoadSingle)
        return;
    if (VRDevice* device = GetLoadedVRDevice())
        device->ResetTrackedNodes();
}

// Definitions must be registered first, since LoadDevice finds devices only through the registry.
// Passing false leaves the initialisation to EnsureDeviceInitialized.
void VRModule::LoadInitialDevice()
{
    RegisterBuiltInVRDevices();
    if (VRModule* module = Get())
        module->LoadDevice(BuildDeviceList(), false);
}
