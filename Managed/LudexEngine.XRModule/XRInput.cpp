/*
 * Implements the value semantics of the XR input structs and the events for tracked nodes and
 * input devices. The boxed Equals overrides share one unboxing helper and then defer to the typed
 * Equals, while Bone, Eyes and Hand also share one hash. Listeners are kept in static delegate
 * fields that the add and remove accessors change and the two Invoke methods read. Those Invoke
 * methods turn plain event arguments into a struct and raise the matching delegate. The tables at
 * the end describe the types to the managed runtime.
 */
#include "Managed/LudexEngine.XRModule/XRInput.h"

#include <cstdio>
#include <cstring>

namespace LudexEngine::XR
{
    namespace
    {
        // Copies the boxed value out of a managed object and reports whether that worked. On
        // false, value is left untouched, so callers must test the result before they read it.
        template<typename T>
        bool XRInputUnboxed(System::Object* other, T& value)
        {
            // The class must match exactly. A boxed Eyes is refused where a Hand is wanted, even
            // if both hold the same device id and feature index.
            if (other == nullptr || other->klass != ostrel::ClassOf<T>())
                return false;
            std::memcpy(&value, ostrel_aot_unbox_data(other), sizeof(T));
            return true;
        }

        // hash(device id) XOR (hash(feature index) << 1), with the runtime library's integer hashes.
        int32_t XRInputFeatureHash(uint64_t deviceId, uint32_t featureIndex)
        {
            // Folds the upper half of the id into the lower, so ids that differ only in their high
            // 32 bits still hash differently. For device id 0x100000002 and feature index 3 this
            // gives 2 ^ 1 = 3, and the result is 3 ^ 6 = 5.
            const uint32_t device = uint32_t(deviceId) ^ uint32_t(deviceId >> 32);
            return int32_t(device ^ (featureIndex << 1));
        }

        // Compares two managed strings by their UTF-16 code units, with no culture or case rules.
        bool XRInputOrdinalEquals(System::String* a, System::String* b)
        {
            // Two null strings are equal; a null and a non-null string, even one of length zero,
            // are not.
            if (a == nullptr || b == nullptr)
                return a == b;
            // The lengths are compared first, so memcmp never reads past the shorter string. It
            // counts bytes, hence the scaling by the size of a char16_t.
            return a->length == b->length && std::memcmp(a->chars, b->chars, sizeof(char16_t) * size_t(a->length)) == 0;
        }

        // Raises a tracking event, or does nothing when the delegate is null because it has no
        // listeners.
        void XRInputRaise(XRNodeStateHandler* handler, XRNodeState state)
        {
            if (handler != nullptr)
                handler->Invoke(state);
        }
    }

    bool Bone::EqualsImpl(System::Object* other) const
    {
        Bone value;
        // The short circuit matters: value is compared only after the unboxing has filled it.
        return XRInputUnboxed(other, value) && Equals(value);
    }
    int32_t Bone::GetHashCodeImpl() const
    {
        // Bone, Eyes and Hand with the same id and index share a hash code; the class check in
        // EqualsImpl is what keeps them apart.
        return XRInputFeatureHash(m_DeviceId, m_FeatureIndex);
    }

    bool Eyes::EqualsImpl(System::Object* other) const
    {
        Eyes value;
        return XRInputUnboxed(other, value) && Equals(value);
    }
    int32_t Eyes::GetHashCodeImpl() const
    {
        return XRInputFeatureHash(m_DeviceId, m_FeatureIndex);
    }

    bool Hand::EqualsImpl(System::Object* other) const
    {
        Hand value;
        return XRInputUnboxed(other, value) && Equals(value);
    }
    int32_t Hand::GetHashCodeImpl() const
    {
        return XRInputFeatureHash(m_DeviceId, m_FeatureIndex);
    }

    bool InputFeatureUsage::Equals(const InputFeatureUsage& other) const
    {
        // Both the name and the type must match, so two usages with one name but different types
        // are distinct.
        return XRInputOrdinalEquals(m_Name, other.m_Name) && m_InternalType == other.m_InternalType;
    }
    bool InputFeatureUsage::EqualsImpl(System::Object* other) const
    {
        InputFeatureUsage value;
        return XRInputUnboxed(other, value) && Equals(value);
    }
    int32_t InputFeatureUsage::GetHashCodeImpl() const
    {
        System::String* name = m_Name;
        // A null name hashes as 0 instead of being dereferenced. This agrees with Equals, which
        // treats two null names as equal. With a null name and internal type 3 the result is 0 ^ 6
        // = 6.
        const int32_t nameHash = name != nullptr ? name->GetHashCodeImpl() : 0;
        return nameHash ^ int32_t(m_InternalType << 1);
    }

    // Static constructor: starts the four tracking events with no listeners.
    void InputTracking::_cctor()
    {
        nodeAdded = nullptr;
        nodeRemoved = nullptr;
        trackingAcquired = nullptr;
        trackingLost = nullptr;
    }

    void InputTracking::add_nodeAdded(XRNodeStateHandler* value)
    {
        ostrel::AddHandler(nodeAdded, value);
    }
    void InputTracking::remove_nodeAdded(XRNodeStateHandler* value)
    {
        ostrel::RemoveHandler(nodeAdded, value);
    }
    void InputTracking::add_nodeRemoved(XRNodeStateHandler* value)
    {
        ostrel::AddHandler(nodeRemoved, value);
    }
    void InputTracking::remove_nodeRemoved(XRNodeStateHandler* value)
    {
        ostrel::RemoveHandler(nodeRemoved, value);
    }
    void InputTracking::add_trackingAcquired(XRNodeStateHandler* value)
    {
        ostrel::AddHandler(trackingAcquired, value);
    }
    void InputTracking::remove_trackingAcquired(XRNodeStateHandler* value)
    {
        ostrel::RemoveHandler(trackingAcquired, value);
    }
    void InputTracking::add_trackingLost(XRNodeStateHandler* value)
    {
        ostrel::AddHandler(trackingLost, value);
    }
    void InputTracking::remove_trackingLost(XRNodeStateHandler* value)
    {
        ostrel::RemoveHandler(trackingLost, value);
    }

    void InputDevices::_cctor()
    {
        deviceConnected = nullptr;
        deviceDisconnected = nullptr;
    }
    void InputDevices::add_deviceConnected(InputDeviceHandler* value)
    {
        ostrel::AddHandler(deviceConnected, value);
    }
    void InputDevices::remove_deviceConnected(InputDeviceHandler* value)
    {
        ostrel::RemoveHandler(deviceConnected, value);
    }
    void InputDevices::add_deviceDisconnected(InputDeviceHandler* value)
    {
        ostrel::AddHandler(deviceDisconnected, value);
    }
    void InputDevices::remove_deviceDisconnected(InputDeviceHandler* value)
    {
        ostrel::RemoveHandler(deviceDisconnected, value);
    }

    // Raises exactly one of the two connection events for the device. Any non-zero value of
    // connected selects deviceConnected, and zero selects deviceDisconnected.
    void InputDevices::InvokeConnectionEvent(uint64_t deviceId, uint8_t connected)
    {
        InputDevice device{deviceId};
        InputDeviceHandler* handler = connected != 0 ? deviceConnected.Get() : deviceDisconnected.Get();
        if (handler != nullptr)
            handler->Invoke(device);
    }

    // Packs the arguments into a node state and raises the event chosen by eventType: 0 added, 1
    // removed, 2 tracking acquired, 3 tracking lost. The numbers are a contract with the caller,
    // so the cases can't be renumbered on this side alone.
    void InputTracking::InvokeTrackingEvent(int32_t eventType, XRNode nodeType, int64_t uniqueID, bool tracked)
    {
        // Value-initialised because m_AvailableFields is not assigned below, and listeners receive
        // the whole struct.
        XRNodeState state{};
        state.m_Type = nodeType;
        // The cast keeps the bit pattern, so an id of -1 becomes 0xFFFFFFFFFFFFFFFF.
        state.m_UniqueID = uint64_t(uniqueID);
        state.m_Tracked = tracked ? 1 : 0;
        switch (eventType)
        {
            case 0: XRInputRaise(nodeAdded, state); break;
            case 1: XRInputRaise(nodeRemoved, state); break;
            case 2: XRInputRaise(trackingAcquired, state); break;
            case 3: XRInputRaise(trackingLost, state); break;
            // An unknown type throws even when no listener is subscribed, and no handler has run
            // by then.
            default:
            {
                char message[64];
                // The fixed text takes 29 characters and a 32-bit int at most 11, so the message
                // fits the buffer with its terminator.
                std::snprintf(message, sizeof(message), "Unknown tracking event type: %d", int(eventType));
                ostrel::ThrowNew("System", "ArgumentException", message);
            }
        }
    }
}

OSTREL_NAMESPACE(LudexEngine::XR, "LudexEngine.XRModule.dll", "LudexEngine.XR")

// clang-format off
OSTREL_STRUCT(LudexEngine::XR::Bone)
{
    // The fields are registered as private, so managed code compares values through the operators
    // and Equals registered below.
    OSTREL_FIELD(m_DeviceId, Private)
    OSTREL_FIELD(m_FeatureIndex, Private)
    OSTREL_METHODS(op_Equality, op_Inequality)
    OSTREL_OVERRIDES(Equals, GetHashCode)
    OSTREL_CONST_OVERLOAD(Equals, bool(const LudexEngine::XR::Bone&))
}

OSTREL_STRUCT(LudexEngine::XR::Eyes)
{
    OSTREL_FIELD(m_DeviceId, Private)
    OSTREL_FIELD(m_FeatureIndex, Private)
    OSTREL_METHODS(op_Equality, op_Inequality)
    OSTREL_OVERRIDES(Equals, GetHashCode)
    OSTREL_CONST_OVERLOAD(Equals, bool(const LudexEngine::XR::Eyes&))
}

OSTREL_STRUCT(LudexEngine::XR::Hand)
{
    OSTREL_FIELD(m_DeviceId, Private)
    OSTREL_FIELD(m_FeatureIndex, Private)
    OSTREL_METHODS(op_Equality, op_Inequality)
    OSTREL_OVERRIDES(Equals, GetHashCode)
    OSTREL_CONST_OVERLOAD(Equals, bool(const LudexEngine::XR::Hand&))
}

OSTREL_STRUCT(LudexEngine::XR::InputFeatureUsage)
{
    OSTREL_FIELD(m_Name, Private)
    OSTREL_FIELD(m_InternalType, Private)
    OSTREL_CTOR(void(System::String*, uint32_t))
    OSTREL_METHODS(get_name, op_Equality, op_Inequality)
    OSTREL_OVERRIDES(Equals, GetHashCode)
    OSTREL_CONST_OVERLOAD(Equals, bool(const LudexEngine::XR::InputFeatureUsage&))
}

OSTREL_ENUM(LudexEngine::XR::XRNode)
{
    OSTREL_ENUM_VALUES(LeftEye, RightEye, CenterEye, Head, LeftHand, RightHand, GameController, TrackingReference,
        HardwareTracker)
}

OSTREL_STRUCT(LudexEngine::XR::XRNodeState)
{
    OSTREL_FIELD(m_Type, Private)
    OSTREL_FIELD(m_AvailableFields, Private)
    OSTREL_FIELD(m_UniqueID, Private)
    OSTREL_FIELD(m_Tracked, Private)
    OSTREL_METHODS(get_nodeType, get_uniqueID, get_tracked)
}

// The empty body registers the delegate type without listing members of its own.
OSTREL_CLASS(LudexEngine::XR::XRNodeStateHandler, System::MulticastDelegate, Sealed) {}

OSTREL_CLASS(LudexEngine::XR::InputTracking, System::Object, Sealed)
{
    // The delegate fields are private to managed code, which subscribes through the add and remove
    // accessors listed below.
    OSTREL_FIELD(nodeAdded, Private)
    OSTREL_FIELD(nodeRemoved, Private)
    OSTREL_FIELD(trackingAcquired, Private)
    OSTREL_FIELD(trackingLost, Private)
    OSTREL_CCTOR(_cctor)
    OSTREL_METHODS(add_nodeAdded, remove_nodeAdded, add_nodeRemoved, remove_nodeRemoved, add_trackingAcquired,
        remove_trackingAcquired, add_trackingLost, remove_trackingLost)
    OSTREL_METHOD(InvokeTrackingEvent, Private)
}

OSTREL_STRUCT(LudexEngine::XR::InputDevice)
{
    OSTREL_FIELD(m_DeviceId, Private)
    OSTREL_METHODS(get_deviceId)
}

OSTREL_CLASS(LudexEngine::XR::InputDeviceHandler, System::MulticastDelegate, Sealed) {}

OSTREL_CLASS(LudexEngine::XR::InputDevices, System::Object, Sealed)
{
    OSTREL_FIELD(deviceConnected, Private)
    OSTREL_FIELD(deviceDisconnected, Private)
    OSTREL_CCTOR(_cctor)
    OSTREL_METHODS(add_deviceConnected, remove_deviceConnected, add_deviceDisconnected, remove_deviceDisconnected)
    OSTREL_METHOD(InvokeConnectionEvent, Private)
}

OSTREL_CLASS(LudexEngine::XR::XRInputSubsystem, LudexEngine::XRModule::IntegratedSubsystem) { OSTREL_CTOR() }
OSTREL_CLASS(LudexEngine::XR::XRInputSubsystemDescriptor, LudexEngine::XRModule::IntegratedSubsystemDescriptor)
{
    OSTREL_CTOR()
}
// clang-format on
