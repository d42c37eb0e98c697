// The state of the test provider plug-in, shared by the plug-in and the tests that steer it.
#pragma once

#include "Modules/XR/XRProviderInterface.h"

extern "C"
{
    struct XRTestProviderState
    {
        int initializeCalls;
        int startCalls;
        int stopCalls;
        int shutdownCalls;
        int loadCalls;
        // Answers of Initialize and Start.
        int initializeResult;
        int startResult;
        // The tracking states the session answers, one per call, the last repeating.
        int trackingStates[8];
        int trackingStateCount;
        int trackingStateCalls;
        int beginFrames;
        int beforeRenders;
        int pauses;
        int resumes;
        // What the last Start was given.
        void* lastHandle;
        void* lastUserArgument;
    };

    __attribute__((visibility("default"))) XRTestProviderState* XRTestProviderGetState();
    __attribute__((visibility("default"))) bool loadPlugin(PluginInterfaceRegistry* registry);
}
