// The VR test player's device provider "probevr": it registers before the graphics device is
// created, reports a head and a controller, asks for a recentre and a haptic impulse through XR
// input in its fifth frame, and prints what the engine did at its shutdown ("vr probe: ..." lines).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Modules/Analytics/Public/AnalyticsModule.h"
#include "Modules/XR/Subsystems/Input/XRInputSubsystem.h"
#include "Modules/XR/VR/VRInputSubsystem.h"
#include "Modules/XR/VR/VRModule.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/PluginInterface.h"
#include "Runtime/Serialize/JSON/JSONWrite.h"

namespace
{
    // The callbacks below add to this one record while the engine runs, and Shutdown prints it.
    // Nothing resets it, so the counts cover the whole process.
    struct ProbeState
    {
        int scenesLoaded = 0;
        // Stays -1 if Initialize is never called; 0 means the device came up before any scene had
        // loaded.
        int scenesLoadedAtInitialize = -1;
        int eventCounts[18] = {};
        int nodePolls = 0;
        size_t inputDevices = 0;
        int hapticSamples = 0;
        int presence = 1;
        int presencePolls = 0;
        std::vector<std::string> analytics;
    };
    ProbeState s_Probe;

    // Keeps each event as one line, the name followed by the payload as JSON, until Shutdown
    // prints them.
    class ProbeAnalytics : public IAnalytics
    {
    public:
        void SendEvent(const char* eventName, JSONWrite& payload) override
        {
            core::string text;
            payload.OutputToString(text, false);
            s_Probe.analytics.push_back(std::string(eventName) + " " + text.c_str());
        }
    };
    ProbeAnalytics s_Analytics;

    // Goes straight to the input hub and prints the answer at once, so these lines come out ahead
    // of the report that Shutdown prints.
    void Command(uint32_t code, uint64_t device, void* payload, uint32_t size)
    {
        const int32_t answer = XRInputHub::Get().HandleEvent(code, device, payload, size);
        std::printf("vr probe: command %08x answered %d\n", code, answer);
    }

    void OnEvent(int32_t event, intptr_t argument)
    {
        // The array has 18 counters; other event numbers are passed over so that they cannot write
        // outside it.
        if (event >= 0 && event < 18)
            ++s_Probe.eventCounts[event];
        // The scripted step runs on event 0, which the report calls an early update, and only with
        // argument 5. Other events are just counted.
        if (event != 0 || argument != 5)
            return;
        // Set before the check for devices, so the user is reported as gone even when no device is
        // connected. Presence answers 0 from here on.
        s_Probe.presence = 0;
        const dynamic_array<uint64_t>& ids = XRInputHub::Get().GetConnectedDeviceIds();
        if (ids.empty())
            return;
        uint8_t none[4] = {};
        // The recentre goes to the first connected id and the impulse to the last; with one device
        // connected, both go to it.
        Command(kVRCommandRecenter, ids[0], none, sizeof(none));
        const uint64_t controller = ids[ids.size() - 1];
        uint8_t impulse[12] = {};
        const float amplitude = 1.0f, duration = 0.05f;
        // Bytes 0 to 3 stay zero, 4 to 7 hold the amplitude 1.0 and 8 to 11 the duration 0.05.
        // Copying bytes avoids writing floats through a pointer into a byte array.
        memcpy(impulse + 4, &amplitude, 4);
        memcpy(impulse + 8, &duration, 4);
        Command(kVRCommandHapticImpulse, controller, impulse, sizeof(impulse));
    }

    void UpdateNodes(VRNodeState* nodes, int32_t count)
    {
        ++s_Probe.nodePolls;
        // A poll without room for a node is still counted above, but nothing is written.
        if (count > 0)
        {
            // Clearing the slot first leaves the other rotation elements at zero, so the 1.0 in
            // the last one makes an identity quaternion.
            nodes[0] = {};
            strcpy(nodes[0].name, "Head");
            nodes[0].uniqueId = 7;
            nodes[0].nodeType = 3;
            nodes[0].availableFeatures = 3;
            nodes[0].position[1] = 1.5f;
            nodes[0].rotation[3] = 1.0f;
            nodes[0].tracked = 1;
        }
        // Keeps the highest number seen, since devices may be gone again by the time of the
        // report.
        s_Probe.inputDevices = std::max(s_Probe.inputDevices, XRInputHub::Get().GetConnectedDeviceIds().size());
    }

    void Controllers(VRControllerState* controllers, int32_t count)
    {
        if (count < 1)
            return;
        strcpy(controllers[0].name, "Probe Controller");
        controllers[0].deviceId = 9;
        controllers[0].axes[0] = 0.5f;
        controllers[0].buttons[0] = 1;
    }

    bool Capabilities(int32_t, VRHapticCapabilities* out)
    {
        *out = {1, true, true, {}, 320, 64, 32};
        return true;
    }

    void BufferState(int32_t, uint32_t, VRHapticBufferState* state)
    {
        *state = {64, 0};
    }

    void SendBuffer(int32_t, uint32_t, const uint8_t*, uint32_t length)
    {
        // Only the length counts; the samples themselves are not looked at.
        s_Probe.hapticSamples += int(length);
    }

    int32_t Presence()
    {
        ++s_Probe.presencePolls;
        return s_Probe.presence;
    }

    bool Initialize(VRDeviceData* data)
    {
        // Copied now because SceneLoaded goes on counting afterwards.
        s_Probe.scenesLoadedAtInitialize = s_Probe.scenesLoaded;
        data->refreshRate = 60.0f;
        data->aspectRatio = 1.0f;
        data->deviceIdHash = 7;
        data->onEvent = &OnEvent;
        data->updateNodeStates = &UpdateNodes;
        data->getControllerStates = &Controllers;
        data->getHapticCapabilities = &Capabilities;
        data->getHapticBufferState = &BufferState;
        data->sendHapticBuffer = &SendBuffer;
        data->getUserPresence = &Presence;
        return true;
    }

    void Shutdown()
    {
        const ProbeState& p = s_Probe;
        std::printf("vr probe: scenes loaded before initialise %d\n", p.scenesLoadedAtInitialize);
        std::printf("vr probe: early updates %d, frame starts %d, frames complete %d, presents %d\n", p.eventCounts[0],
            p.eventCounts[3], p.eventCounts[8], p.eventCounts[9]);
        std::printf("vr probe: node polls %d, xr input devices %zu\n", p.nodePolls, p.inputDevices);
        std::printf("vr probe: recentres %d, haptic samples %d\n", p.eventCounts[15], p.hapticSamples);
        std::printf("vr probe: presence polls %d\n", p.presencePolls);
        for (const std::string& event : p.analytics)
            std::printf("vr probe: analytics %s\n", event.c_str());
        // Pushes the report out now, so that it does not depend on how the process ends.
        std::fflush(stdout);
    }

    bool Connected()
    {
        return true;
    }

    void RegisterProbeDevice()
    {
        // The probe's report reads the device's analytics events, whatever service the player made.
        SetAnalyticsModule(&s_Analytics);
        // Zeroed first, so members not set below are null or zero.
        VRDeviceDefinition definition = {};
        strcpy(definition.deviceName, "probevr");
        strcpy(definition.displayName, "Probe VR");
        definition.Initialize = &Initialize;
        definition.Shutdown = &Shutdown;
        definition.IsDeviceConnected = &Connected;
        PluginInterfaceRegistry* plugins = GetPluginInterfaceRegistry();
        const void* table = plugins != nullptr
            ? plugins->FindInterfaceByHalves(kVRDeviceRegistrationGUIDHigh, kVRDeviceRegistrationGUIDLow)
            : nullptr;
        // Without a registry, or without the table in it, the engine's own table is asked
        // directly, so the device is registered either way.
        if (table == nullptr)
            table = &GetVRDeviceRegistrationInterface();
        static_cast<const VRDeviceRegistrationInterface*>(table)->RegisterDevice(definition);
    }

    void SceneLoaded()
    {
        ++s_Probe.scenesLoaded;
    }

    // The constructor of the static object does the registering, so no other code has to call into
    // the probe by name. It is defined last, after s_Probe and s_Analytics, which the registered
    // callbacks use and which are therefore constructed before it.
    struct ProbeRegistration
    {
        ProbeRegistration()
        {
            GlobalCallbacks::Get().beforeGfxDeviceCreated.Register(&RegisterProbeDevice);
            GlobalCallbacks::Get().didLoadScene.Register(&SceneLoaded);
        }
    } s_ProbeRegistration;
}
