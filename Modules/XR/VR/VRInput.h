// The tracking state of the loaded VR device: the node table the provider fills each frame, the
// controllers that feed XR input, the transforms under VR control with the local pose they had when
// registered, the haptic buffers, and the backup tracking provider of the XR tracking facade.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Modules/XR/Subsystems/Input/Public/XRInputTrackingFacade.h"
#include "Modules/XR/VR/VRDeviceData.h"
#include "Modules/XR/VR/VRHapticBuffers.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

struct TrackedObjectPose
{
    Vector3f localPosition = Vector3f::zero;
    Quaternionf localRotation = Quaternionf::identity;
};

// Answers the XR tracking facade from the legacy VR device when no XR input device does.
class VRInputTracking final : public IXRInputBackupTrackingProvider
{
public:
    void Recenter();
    Vector3f GetLocalPosition(int32_t node) override;
    Quaternionf GetLocalRotation(int32_t node) override;
    int32_t GetUpdateCount() const { return m_UpdateCount; }
    void GetNodeStates(dynamic_array<VRNodeState>& list);
    bool GetDisablePositionalTracking();
    void SetDisablePositionalTracking(bool disabled);

    void CountUpdate() { ++m_UpdateCount; }

private:
    int32_t m_UpdateCount = 0;
};

class VRInput
{
public:
    VRInput(const VRDeviceDefinition* definition, VRDeviceData* data);
    ~VRInput();
    VRInput(const VRInput&) = delete;
    VRInput& operator=(const VRInput&) = delete;

    // Puts every tracked transform back where it was and empties the node table.
    void ResetTrackedNodes();
    void UpdateNodeStates();
    void UpdateControllers();
    void UpdateHaptics() { m_Haptics->Flush(); }

    // Instance IDs of transforms; IDs naming no transform are ignored.
    void AddTrackedObject(int32_t instanceId);
    void RemoveTrackedObject(int32_t instanceId);
    TrackedObjectPose GetTrackedObjectPose(int32_t instanceId) const;

    // Nodes 0 to 5 only: others log a warning and answer the neutral value.
    Vector3f GetLocalPosition(int32_t node, int32_t instanceId) const;
    Quaternionf GetLocalRotation(int32_t node, int32_t instanceId) const;
    // The node's pose in the centre eye's frame (identity without both), placed by the transform's
    // world pose when the instance ID names one.
    Matrix4x4f GetNodeToWorldMatrix(int32_t node, int32_t instanceId) const;
    float GetEyeSeparation() const;
    // Appends every used record.
    void GetNodeStates(dynamic_array<VRNodeState>& out) const;

    const dynamic_array<VRNodeState>& GetNodeTable() const { return m_NodeStates; }
    int32_t GetUpdateCount() const { return m_UpdateCount; }
    VRHapticBuffers& GetHaptics() { return *m_Haptics; }
    VRInputTracking& GetTracking() { return m_Tracking; }

private:
    const VRNodeState* FindNode(int32_t nodeType) const;
    void ReportActiveControllers(const VRControllerState* controllers, int32_t count);

    std::vector<core::string> m_ActiveControllerNames;
    VRDeviceData* m_DeviceData;
    std::map<int32_t, TrackedObjectPose> m_TrackedObjects;
    dynamic_array<VRNodeState> m_NodeStates{kMemVR};
    const VRNodeState* m_FirstNode = nullptr;
    const VRNodeState* m_SecondNode = nullptr;
    int32_t m_UpdateCount = 0;
    std::unique_ptr<VRHapticBuffers> m_Haptics;
    VRInputTracking m_Tracking;
};

// Sends the analytics event "deviceStatus" with one member; nothing without an analytics module.
void SendVRDeviceStatus(const char* member, float value);
void SendVRDeviceStatus(const char* member, int32_t value);
void SendVRDeviceStatus(const char* member, bool value);
void SendVRDeviceStatus(const char* member, const std::vector<core::string>& values);
