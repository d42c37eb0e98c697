// The XR input kind's managed classes (namespace "LudexEngine.XR"): the input subsystem and its
// descriptor, the feature value types, and the tracking events native code raises through
// `InputTracking.InvokeTrackingEvent`.
#pragma once

#include "Managed/LudexEngine.XRModule/XRSubsystems.h"

namespace LudexEngine::XR
{
    using ostrel::Ref;

    // A device feature: the device and the feature's index on it.
    struct Bone
    {
        uint64_t m_DeviceId;
        uint32_t m_FeatureIndex;

        bool Equals(const Bone& other) const
        {
            return m_DeviceId == other.m_DeviceId && m_FeatureIndex == other.m_FeatureIndex;
        }
        bool EqualsImpl(System::Object* other) const;
        int32_t GetHashCodeImpl() const;
        static bool op_Equality(Bone a, Bone b) { return a.Equals(b); }
        static bool op_Inequality(Bone a, Bone b) { return !a.Equals(b); }
    };
    struct Eyes
    {
        uint64_t m_DeviceId;
        uint32_t m_FeatureIndex;

        bool Equals(const Eyes& other) const
        {
            return m_DeviceId == other.m_DeviceId && m_FeatureIndex == other.m_FeatureIndex;
        }
        bool EqualsImpl(System::Object* other) const;
        int32_t GetHashCodeImpl() const;
        static bool op_Equality(Eyes a, Eyes b) { return a.Equals(b); }
        static bool op_Inequality(Eyes a, Eyes b) { return !a.Equals(b); }
    };
    struct Hand
    {
        uint64_t m_DeviceId;
        uint32_t m_FeatureIndex;

        bool Equals(const Hand& other) const
        {
            return m_DeviceId == other.m_DeviceId && m_FeatureIndex == other.m_FeatureIndex;
        }
        bool EqualsImpl(System::Object* other) const;
        int32_t GetHashCodeImpl() const;
        static bool op_Equality(Hand a, Hand b) { return a.Equals(b); }
        static bool op_Inequality(Hand a, Hand b) { return !a.Equals(b); }
    };

    // A named feature of a type; names compare ordinally.
    struct InputFeatureUsage
    {
        Ref<System::String> m_Name;
        uint32_t m_InternalType;

        void _ctor(System::String* name, uint32_t type)
        {
            m_Name = name;
            m_InternalType = type;
        }
        System::String* get_name() { return m_Name; }
        bool Equals(const InputFeatureUsage& other) const;
        bool EqualsImpl(System::Object* other) const;
        int32_t GetHashCodeImpl() const;
        static bool op_Equality(InputFeatureUsage a, InputFeatureUsage b) { return a.Equals(b); }
        static bool op_Inequality(InputFeatureUsage a, InputFeatureUsage b) { return !a.Equals(b); }
    };

    enum class XRNode : int32_t
    {
        LeftEye = 0,
        RightEye = 1,
        CenterEye = 2,
        Head = 3,
        LeftHand = 4,
        RightHand = 5,
        GameController = 6,
        TrackingReference = 7,
        HardwareTracker = 8,
    };

    // One tracked node as the tracking events carry it; fields the event does not give are zero.
    struct XRNodeState
    {
        XRNode m_Type;
        int32_t m_AvailableFields;
        uint64_t m_UniqueID;
        int32_t m_Tracked;

        XRNode get_nodeType() { return m_Type; }
        uint64_t get_uniqueID() { return m_UniqueID; }
        bool get_tracked() { return m_Tracked != 0; }
    };

    struct XRNodeStateHandler : System::MulticastDelegate
    {
        void Invoke(XRNodeState state) { ostrel::InvokeDelegate<void>(this, state); }
        OSTREL_DELEGATE_ASYNC
    };

    struct InputTracking : System::Object
    {
        static inline Ref<XRNodeStateHandler> nodeAdded;
        static inline Ref<XRNodeStateHandler> nodeRemoved;
        static inline Ref<XRNodeStateHandler> trackingAcquired;
        static inline Ref<XRNodeStateHandler> trackingLost;

        static void _cctor();
        static void add_nodeAdded(XRNodeStateHandler* value);
        static void remove_nodeAdded(XRNodeStateHandler* value);
        static void add_nodeRemoved(XRNodeStateHandler* value);
        static void remove_nodeRemoved(XRNodeStateHandler* value);
        static void add_trackingAcquired(XRNodeStateHandler* value);
        static void remove_trackingAcquired(XRNodeStateHandler* value);
        static void add_trackingLost(XRNodeStateHandler* value);
        static void remove_trackingLost(XRNodeStateHandler* value);
        // 0 node added, 1 node removed, 2 tracking acquired, 3 tracking lost; other types raise.
        static void InvokeTrackingEvent(int32_t eventType, XRNode nodeType, int64_t uniqueID, bool tracked);
    };

    // A connected XR input device as scripts see it: its 64-bit id.
    struct InputDevice
    {
        uint64_t m_DeviceId;

        uint64_t get_deviceId() { return m_DeviceId; }
    };

    struct InputDeviceHandler : System::MulticastDelegate
    {
        void Invoke(InputDevice device) { ostrel::InvokeDelegate<void>(this, device); }
        OSTREL_DELEGATE_ASYNC
    };

    // Connection events of XR input devices, raised by native code through InvokeConnectionEvent.
    struct InputDevices : System::Object
    {
        static inline Ref<InputDeviceHandler> deviceConnected;
        static inline Ref<InputDeviceHandler> deviceDisconnected;

        static void _cctor();
        static void add_deviceConnected(InputDeviceHandler* value);
        static void remove_deviceConnected(InputDeviceHandler* value);
        static void add_deviceDisconnected(InputDeviceHandler* value);
        static void remove_deviceDisconnected(InputDeviceHandler* value);
        // connected is 1 for a connection, 0 for a disconnection.
        static void InvokeConnectionEvent(uint64_t deviceId, uint8_t connected);
    };

    struct XRInputSubsystem : XRModule::IntegratedSubsystem
    {
        void _ctor() { XRModule::IntegratedSubsystem::_ctor(); }
    };
    struct XRInputSubsystemDescriptor : XRModule::IntegratedSubsystemDescriptor
    {
        void _ctor() { XRModule::IntegratedSubsystemDescriptor::_ctor(); }
    };
}
