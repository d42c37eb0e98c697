// The state of the test provider plug-in, shared by the plug-in and the tests that steer it.
#pragma once

#include "Modules/XR/XRProviderInterface.h"

extern "C"
{
    // One feature of a test input device: written every update from `values` by its type.
    struct XRTestInputFeature
    {
        char name[32];
        uint32_t type;
        uint32_t customSize;  // for custom features
        char usages[2][32];   // empty names are skipped
        float values[4];
    };

    struct XRTestInputDevice
    {
        uint32_t id;
        char name[64];
        char manufacturer[32];
        char serial[32];
        uint32_t role;
        bool canQuery;
        int featureCount;
        XRTestInputFeature features[12];
    };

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
        // Input: the devices FillDeviceDefinition describes (by id), what the subsystem was given.
        XRTestInputDevice inputDevices[4];
        int inputDeviceCount;
        // Register the input provider through the first older table.
        int inputUseOldTable;
        LudexSubsystemHandle inputHandle;
        int inputTicks;
        int inputUpdates[2];
        int inputEvents;
        uint32_t lastInputEventType;
        uint32_t lastInputEventDevice;
        int inputEventResult;
        int inputQueries;
        // Display: what the graphics-thread Start answers and writes, how many passes the next
        // frame gets (1: one pass holding both eyes), and what the engine called.
        int displayStartResult;
        int displayPopulateResult;
        int displayStateResult;
        int displayNoRefresh;
        int displayPassCount;
        bool displayFocusLost;
        LudexXRGraphicsStartInfo displayStartInfo;
        int displayStarts;
        int displaySubmits;
        int displayPopulates;
        int displayStops;
        int displayStatePolls;
        int displayRefreshes;
        LudexXRFrameHints lastHints;
        uint64_t hintMasks[16];
        // Register through an older display table (1 the oldest, 3 the newest of them), and the
        // hints such a provider was last given.
        int displayTableVersion;
        uint8_t lastOldHints[1592];
        // When non-zero, the graphics-thread Start asks for one square eye texture of this size a
        // pass (a two-slice array for one pass holding both eyes), which the passes then name.
        uint32_t displayTextureSize;
        int32_t displayTextureIds[2];
        int32_t displayTextureResults[2];
        // When set, the culling pass gets a frustum enclosing both eyes' (else no projection).
        int displayCullingFrustum;
    };

    __attribute__((visibility("default"))) XRTestProviderState* XRTestProviderGetState();
    __attribute__((visibility("default"))) bool loadPlugin(PluginInterfaceRegistry* registry);
}
