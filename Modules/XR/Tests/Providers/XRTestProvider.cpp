// A provider plug-in built for the XR tests and loaded with the dynamic loader as a real plug-in
// is: it registers lifecycle providers for the descriptors "TestDisplay", "TestInput",
// "TestSession" and "TestExample" of the plug-in "LudexTestProvider", and a session provider for
// a session instance. Tests read and steer it through XRTestProviderGetState.
#include "Modules/XR/XRProviderInterface.h"

#include "Modules/XR/Tests/Providers/XRTestProviderState.h"

namespace
{
    XRTestProviderState s_State = {};
    PluginInterfaceRegistry* s_Registry = nullptr;
    // The user data of each registration: which kind it is.
    int s_KindDisplay = 0, s_KindInput = 1, s_KindSession = 2, s_KindExample = 3;

    int32_t ProviderTrackingState(LudexSubsystemHandle, void*)
    {
        const int n = s_State.trackingStateCount;
        if (n == 0)
            return 0;
        const int i = s_State.trackingStateCalls < n ? s_State.trackingStateCalls : n - 1;
        ++s_State.trackingStateCalls;
        return s_State.trackingStates[i];
    }
    void ProviderBeginFrame(LudexSubsystemHandle, void*)
    {
        ++s_State.beginFrames;
    }
    void ProviderBeforeRender(LudexSubsystemHandle, void*)
    {
        ++s_State.beforeRenders;
    }
    void ProviderPause(LudexSubsystemHandle, void*)
    {
        ++s_State.pauses;
    }
    void ProviderResume(LudexSubsystemHandle, void*)
    {
        ++s_State.resumes;
    }

    int32_t ProviderInitialize(LudexSubsystemHandle handle, void* userArgument)
    {
        ++s_State.initializeCalls;
        if (userArgument == &s_KindSession && s_Registry != nullptr)
        {
            auto* session = static_cast<LudexXRSessionInterface*>(s_Registry->FindInterface(kXRSessionInterfaceGUID));
            const LudexXRSessionProvider provider = {nullptr, &ProviderTrackingState, &ProviderBeginFrame,
                &ProviderBeforeRender, &ProviderPause, &ProviderResume};
            if (session == nullptr || session->RegisterSessionProvider(handle, &provider) != kLudexXRSuccess)
                return kLudexXRFailure;
        }
        return s_State.initializeResult;
    }
    int32_t ProviderStart(LudexSubsystemHandle handle, void* userArgument)
    {
        ++s_State.startCalls;
        s_State.lastHandle = handle;
        s_State.lastUserArgument = userArgument;
        return s_State.startResult;
    }
    void ProviderStop(LudexSubsystemHandle, void*)
    {
        ++s_State.stopCalls;
    }
    void ProviderShutdown(LudexSubsystemHandle, void*)
    {
        ++s_State.shutdownCalls;
    }

    void RegisterLifecycle(LudexInterfaceGUID guid, const char* id, int* kind)
    {
        void** table = static_cast<void**>(s_Registry->FindInterface(guid));
        if (table == nullptr)
            return;
        const LudexLifecycleProvider provider = {kind, &ProviderInitialize, &ProviderStart, &ProviderStop,
            &ProviderShutdown};
        reinterpret_cast<LudexRegisterLifecycleProviderFunction>(table[0])("LudexTestProvider", id, &provider);
    }
}

XRTestProviderState* XRTestProviderGetState()
{
    return &s_State;
}

bool loadPlugin(PluginInterfaceRegistry* registry)
{
    ++s_State.loadCalls;
    s_Registry = registry;
    if (registry == nullptr)
        return false;
    RegisterLifecycle(kXRDisplayInterfaceGUID, "TestDisplay", &s_KindDisplay);
    RegisterLifecycle(kXRInputInterfaceGUID, "TestInput", &s_KindInput);
    RegisterLifecycle(kXRSessionInterfaceGUID, "TestSession", &s_KindSession);
    RegisterLifecycle(kXRExampleInterfaceGUID, "TestExample", &s_KindExample);
    return true;
}
