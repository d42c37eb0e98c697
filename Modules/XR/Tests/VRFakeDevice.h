// A legacy VR device provider of the tests' own: it registers the definition "fakevr" through the
// registration table in the plug-in interface registry, as a device provider does, fills the data
// block with callbacks that record what the engine asks, and reports nodes, controllers and haptics
// the test sets.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "Modules/XR/VR/VRModule.h"
#include "Runtime/GfxDevice/PluginInterface.h"

// Keeps one shared record of what a test wants the device to answer and what the engine asked of
// it. A test sets fields on FakeVR(), calls RegisterFakeVRDevice and has the engine load the
// device. Initialize then copies some of those fields into the data block and installs the
// callbacks. Fields copied there, or that decide whether a callback is installed, must be set
// before loading; the others are read afresh at each callback and can change while the device
// runs. FakeNode and FakeController build entries for the node and controller lists.
struct VRFakeDeviceState
{
    bool initializeResult = true;
    // Fills more of the data block at the end of Initialize.
    void (*configure)(VRDeviceData* data) = nullptr;
    bool connected = true;
    // Reaches the engine only when withPresence was set before Initialize, which otherwise leaves
    // the presence callback as it found it.
    int32_t presence = -1;
    bool withPresence = false;
    // Zero means "leave the aspect ratio alone", so UpdateDeviceInfo keeps the 1.0 that Initialize
    // wrote.
    float aspectAfterUpdate = 0.0f;
    int32_t frameSyncMode = 0;
    int32_t devicePausesPlayer = 0;
    bool pauseRequested = false;
    bool withPause = false;
    bool followNodes = false;
    int initializeCalls = 0;
    int shutdownCalls = 0;
    int nodesResets = 0;
    // Both event callbacks append here, so the list shows the order in which the two kinds
    // arrived.
    std::vector<std::string> events;
    std::vector<VRNodeState> nodes;
    std::vector<VRControllerState> controllers;
    VRHapticCapabilities haptics = {};
    VRHapticBufferState bufferState = {};
    std::vector<std::string> hapticCalls;
    uint8_t outputId[16] = {};
    uint8_t inputId[16] = {};
};

// A function-local static in an inline function is one object for the whole program, so every
// source file that includes this header shares it. Initialize and Shutdown only add to the
// counters; loading the device again does not clear them.
inline VRFakeDeviceState& FakeVR()
{
    static VRFakeDeviceState state;
    return state;
}

namespace VRFakeDeviceCallbacks
{
    inline void OnEvent(int32_t event, intptr_t argument)
    {
        // Event 3 with argument 1 is recorded as "e3:1"; the render thread's callback writes the
        // same form with an "r" in front.
        FakeVR().events.push_back("e" + std::to_string(event) + ":" + std::to_string(argument));
    }
    inline void OnRenderThreadEvent(int32_t event, intptr_t argument, const RenderThreadHelpers*)
    {
        FakeVR().events.push_back("r" + std::to_string(event) + ":" + std::to_string(argument));
    }
    inline void UpdateNodes(VRNodeState* nodes, int32_t count)
    {
        // Copies the smaller of the two counts. Entries past the test's list keep what the caller
        // put there, and a zero or negative count copies nothing, because the index is compared as
        // a signed number.
        for (size_t i = 0; i < FakeVR().nodes.size() && int32_t(i) < count; ++i)
            nodes[i] = FakeVR().nodes[i];
    }
    inline void Controllers(VRControllerState* controllers, int32_t count)
    {
        for (size_t i = 0; i < FakeVR().controllers.size() && int32_t(i) < count; ++i)
            controllers[i] = FakeVR().controllers[i];
    }
    inline void UpdateDeviceInfo(VRDeviceData* data)
    {
        if (FakeVR().aspectAfterUpdate != 0.0f)
            data->aspectRatio = FakeVR().aspectAfterUpdate;
    }
    inline int32_t Presence()
    {
        return FakeVR().presence;
    }
    inline bool PauseRequested()
    {
        return FakeVR().pauseRequested;
    }
    inline void NodesReset()
    {
        ++FakeVR().nodesResets;
    }
    inline bool Capabilities(int32_t, VRHapticCapabilities* out)
    {
        *out = FakeVR().haptics;
        return true;
    }
    inline void BufferState(int32_t, uint32_t, VRHapticBufferState* out)
    {
        *out = FakeVR().bufferState;
    }
    inline void SendBuffer(int32_t device, uint32_t channel, const uint8_t* bytes, uint32_t length)
    {
        // Device 1, channel 0 and four bytes starting with 200 give "buffer 1 0 4 200".
        std::string text = "buffer " + std::to_string(device) + " " + std::to_string(channel) + " " +
            std::to_string(length);
        // The first byte is read only when there is one, so an empty buffer may come with a null
        // pointer and its text ends at the length.
        if (length > 0)
            text += " " + std::to_string(bytes[0]);
        FakeVR().hapticCalls.push_back(text);
    }
    inline void Stop(int32_t device)
    {
        FakeVR().hapticCalls.push_back("stop " + std::to_string(device));
    }

    inline bool Initialize(VRDeviceData* data)
    {
        VRFakeDeviceState& state = FakeVR();
        ++state.initializeCalls;
        data->fieldOfView = 90.0f;
        data->aspectRatio = 1.0f;
        data->refreshRate = 60.0f;
        data->deviceIdHash = 77;
        data->frameSyncMode = state.frameSyncMode;
        // Narrowed to a byte: only the low eight bits of the test's value arrive.
        data->devicePausesPlayer = uint8_t(state.devicePausesPlayer);
        data->camerasFollowTrackedNodes = state.followNodes ? 1 : 0;
        data->onEvent = &OnEvent;
        data->onRenderThreadEvent = &OnRenderThreadEvent;
        data->updateNodeStates = &UpdateNodes;
        data->getControllerStates = &Controllers;
        data->updateDeviceInfo = &UpdateDeviceInfo;
        data->onNodesReset = &NodesReset;
        data->getHapticCapabilities = &Capabilities;
        data->getHapticBufferState = &BufferState;
        data->sendHapticBuffer = &SendBuffer;
        data->stopHaptics = &Stop;
        // The optional callbacks are chosen once, here; changing withPresence or withPause later
        // has no effect until the next Initialize.
        if (state.withPresence)
            data->getUserPresence = &Presence;
        if (state.withPause)
            data->isPauseRequested = &PauseRequested;
        // Runs last so that a test can override any value or callback set above.
        if (state.configure != nullptr)
            state.configure(data);
        // A test that asks for failure still gets the call counted and the whole block filled,
        // since the result is decided only here.
        return state.initializeResult;
    }
    inline void Shutdown()
    {
        ++FakeVR().shutdownCalls;
    }
    inline bool Connected()
    {
        return FakeVR().connected;
    }
    inline const uint8_t* OutputId()
    {
        return FakeVR().outputId;
    }
    inline const uint8_t* InputId()
    {
        return FakeVR().inputId;
    }
}

// Registers the definition through the table a provider finds in the plug-in interface registry.
// A quad-buffer device draws each eye into its own back buffer when it has no eye textures.
inline void RegisterFakeVRDevice(const char* name = "fakevr", bool quadBuffer = false)
{
    VRDeviceDefinition definition = {};
    // The copy stops one byte short of the array, and the definition starts zeroed, so a name that
    // is too long is cut but still terminated.
    strncpy(definition.deviceName, name, sizeof(definition.deviceName) - 1);
    strcpy(definition.displayName, "Fake VR");
    definition.capabilities[1] = 1;
    definition.capabilities[2] = quadBuffer ? 1 : 0;
    definition.Initialize = &VRFakeDeviceCallbacks::Initialize;
    definition.Shutdown = &VRFakeDeviceCallbacks::Shutdown;
    definition.IsDeviceConnected = &VRFakeDeviceCallbacks::Connected;
    definition.audioOutputDriverId = &VRFakeDeviceCallbacks::OutputId;
    definition.audioInputDriverId = &VRFakeDeviceCallbacks::InputId;
    PluginInterfaceRegistry* plugins = GetPluginInterfaceRegistry();
    // Either a missing registry or an unregistered table leads to the null that the fallback below
    // replaces with the module's own table.
    const void* table = plugins != nullptr
        ? plugins->FindInterfaceByHalves(kVRDeviceRegistrationGUIDHigh, kVRDeviceRegistrationGUIDLow)
        : nullptr;
    if (table == nullptr)
        table = &GetVRDeviceRegistrationInterface();
    static_cast<const VRDeviceRegistrationInterface*>(table)->RegisterDevice(definition);
}

// Builds a tracked node displaced along x only, which lets a test tell nodes apart by a single
// number.
inline VRNodeState FakeNode(int32_t type, int32_t id, float x, uint32_t features = 3)
{
    VRNodeState node = {};
    // The name comes from the type and not from the id: type 4 is "Node4", and two nodes of one
    // type share a name.
    snprintf(node.name, sizeof(node.name), "Node%d", type);
    node.uniqueId = id;
    node.nodeType = type;
    node.availableFeatures = features;
    node.position[0] = x;
    // With the other three components zero, this makes the identity rotation; an all-zero
    // quaternion would be no rotation at all.
    node.rotation[3] = 1.0f;
    node.tracked = 1;
    return node;
}

inline VRControllerState FakeController(const char* name, int32_t id)
{
    VRControllerState controller = {};
    strncpy(controller.name, name, sizeof(controller.name) - 1);
    controller.deviceId = id;
    // Axes and buttons start out marked absent, so a test overwrites just the ones its controller
    // is meant to have.
    for (float& axis : controller.axes)
        axis = kVRAxisAbsent;
    // memset writes the marker into each byte of the array, which gives one marker per button as
    // long as a button is one byte wide.
    memset(controller.buttons, kVRButtonAbsent, sizeof(controller.buttons));
    return controller;
}
