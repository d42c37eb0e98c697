// The XR subsystem kinds' managed classes (namespace "LudexEngine.Experimental.XR") with the
// event entry points native code calls, and the meshing kind's value types. Each entry point
// raises its event only when a listener is attached.
#pragma once

#include "Managed/LudexEngine.CoreModule/Quaternion.h"
#include "Managed/LudexEngine.XRModule/XRSubsystems.h"

namespace LudexEngine::Experimental::XR
{
    using ostrel::Ref;
    using XRModule::IntegratedSubsystem;
    using XRModule::IntegratedSubsystemDescriptor;

    // The 32-bit underlying type is part of ReferencePoint's layout: a 64-bit one would push that
    // struct past its checked 48 bytes.
    enum class TrackingState : int32_t
    {
        Unknown = 0,
        Tracking = 1,
        Unavailable = 2,
    };

    // Success is 0, so a zero-filled MeshGenerationResult reads as a success that carries the
    // invalid id (0, 0).
    enum class MeshGenerationStatus : int32_t
    {
        Success = 0,
        InvalidMeshId = 1,
        GenerationAlreadyInProgress = 2,
        Canceled = 3,
        UnknownError = 4,
    };

    // Every value past None is a bit of its own, so one field can hold a set: Normals with UVs is
    // 1 + 4 = 5. An enum class has no built-in | operator, so combining values in C++ needs casts.
    enum class MeshVertexAttributes : int32_t
    {
        None = 0,
        Normals = 1,
        Tangents = 2,
        UVs = 4,
        Colors = 8,
    };

    // A mesh of the meshing kind; (0, 0) is the invalid id.
    struct MeshId
    {
        // Neither half identifies a mesh alone; equality needs both to match, and the text form
        // prints this one first.
        uint64_t m_SubId1;
        uint64_t m_SubId2;

        static MeshId get_InvalidId() { return MeshId{0, 0}; }
        // The single definition of equality: both operators and the boxed comparison end up here,
        // so they cannot disagree.
        bool Equals(const MeshId& other) const { return m_SubId1 == other.m_SubId1 && m_SubId2 == other.m_SubId2; }
        bool EqualsImpl(System::Object* other) const;
        int32_t GetHashCodeImpl() const;
        // Builds a new managed string on each call.
        System::String* ToStringImpl() const;
        static bool op_Equality(MeshId a, MeshId b) { return a.Equals(b); }
        static bool op_Inequality(MeshId a, MeshId b) { return !a.Equals(b); }
    };

    // The outcome of one mesh generation, passed by value to the completion callback.
    struct MeshGenerationResult
    {
        MeshId m_MeshId;
        // Typed as plain objects, so this header needs no mesh or collider class. Either may be
        // null; equality and hashing allow for it.
        Ref<System::Object> m_Mesh;
        Ref<System::Object> m_MeshCollider;
        MeshGenerationStatus m_Status;
        // Compared as a whole number, so results with Normals alone (1) and Normals with UVs (5)
        // are unequal.
        MeshVertexAttributes m_Attributes;

        bool Equals(const MeshGenerationResult& other) const;
        bool EqualsImpl(System::Object* other) const;
        int32_t GetHashCodeImpl() const;
    };

    // A tracked object of the plane and reference-point kinds.
    struct TrackableId
    {
        // Has the same two halves as MeshId but no equality or hash of its own, so C++ code that
        // compares ids has to check both fields.
        uint64_t m_SubId1;
        uint64_t m_SubId2;
    };

    // Numbering starts at 1, so a zero-filled plane matches none of the named alignments.
    enum class PlaneAlignment : int32_t
    {
        Horizontal = 1,
        Vertical = 2,
        NonAxis = 4,
    };

    // 12 bytes of position and 16 of rotation, 28 in all. It is embedded in the plane,
    // reference-point and gesture records, so a change in its size moves the fields after it in
    // each of them.
    struct Pose
    {
        Vector3 position;
        Quaternion rotation;
    };

    // A plane as the plane kind reports it (96 bytes).
    struct BoundedPlane
    {
        uint32_t m_InstanceId;
        // Fills bytes 4 to 7, because the 64-bit halves of m_Id must start on a multiple of 8.
        uint32_t m_Padding0;
        TrackableId m_Id;
        TrackableId m_SubsumedById;
        Pose m_Pose;
        Vector3 m_Center;
        Vector2 m_Size;
        PlaneAlignment m_Alignment;
        // The fields before it end at byte 92. This one brings the struct to 96, a multiple of 8
        // as its 64-bit ids require, and leaves no unnamed bytes at the end.
        uint32_t m_Padding1;
    };

    // A reference point as the reference-point kind reports it (48 bytes).
    struct ReferencePoint
    {
        TrackableId m_Id;
        // Sits at byte 16 and the pose follows at 20, ending at 48, so this record needs no
        // padding.
        TrackingState m_TrackingState;
        Pose m_Pose;
    };

    // Canceled is 4 here but 3 in MeshGenerationStatus, so the two enums' numbers must not be
    // mixed.
    enum class GestureEventState : int32_t
    {
        Discrete = 0,
        Started = 1,
        Updated = 2,
        Completed = 3,
        Canceled = 4,
    };

    // The gesture kind's records, as a provider posts them and the engine passes them on unread.
    struct NativeGestureHoldEvent  // 56 bytes
    {
        TrackableId m_Id;
        GestureEventState m_EventState;
        // Keeps the pose at byte 24. A pose needs only 4-byte alignment, so without this field it
        // would move to byte 20, and tail padding would still round the struct up to 56: the size
        // check would not notice the shift.
        uint32_t m_Padding;
        Pose m_Pose;
        // Occupies bytes 52 to 55, the last of the 56.
        uint32_t m_Reserved;
    };
    struct NativeGestureManipulationEvent  // 64 bytes
    {
        TrackableId m_Id;
        GestureEventState m_EventState;
        uint32_t m_Padding;
        Pose m_Pose;
        Vector3 m_Translation;
    };
    struct NativeGestureNavigationEvent  // 72 bytes
    {
        TrackableId m_Id;
        GestureEventState m_EventState;
        uint32_t m_Padding;
        Pose m_Pose;
        // Starts at byte 52, right after the pose; the two reserved words then fill bytes 64 to
        // 71.
        Vector3 m_NormalizedOffset;
        uint32_t m_Reserved0;
        uint32_t m_Reserved1;
    };
    // Laid out like the hold record, yet a separate type, so a handler for one cannot be invoked
    // with the other by mistake.
    struct NativeGestureRecognitionEvent  // 56 bytes
    {
        TrackableId m_Id;
        GestureEventState m_EventState;
        uint32_t m_Padding;
        Pose m_Pose;
        uint32_t m_Reserved;
    };
    struct NativeGestureTappedEvent  // 56 bytes
    {
        TrackableId m_Id;
        GestureEventState m_EventState;
        // Takes the slot at byte 20 that is padding in the other gesture records, so the pose
        // still starts at byte 24.
        int32_t m_TappedCount;
        Pose m_Pose;
        uint32_t m_Reserved;
    };

    // Invoke's parameters are the signature listeners must match. It runs on the delegate itself,
    // so callers test the handler for null first, as the subsystems' Invoke methods do.
    struct XRSubsystemEventHandler : System::MulticastDelegate
    {
        void Invoke(IntegratedSubsystem* subsystem) { ostrel::InvokeDelegate<void>(this, subsystem); }
        OSTREL_DELEGATE_ASYNC
    };
    struct XRFocusEventHandler : System::MulticastDelegate
    {
        void Invoke(bool focus) { ostrel::InvokeDelegate<void>(this, focus); }
        OSTREL_DELEGATE_ASYNC
    };
    struct XRNotificationHandler : System::MulticastDelegate
    {
        void Invoke() { ostrel::InvokeDelegate<void>(this); }
        OSTREL_DELEGATE_ASYNC
    };
    // The subsystem arrives as its base type, so a listener that needs the session's own members
    // has to cast.
    struct XRTrackingStateHandler : System::MulticastDelegate
    {
        void Invoke(IntegratedSubsystem* subsystem, TrackingState state)
        {
            ostrel::InvokeDelegate<void>(this, subsystem, state);
        }
        OSTREL_DELEGATE_ASYNC
    };
    // The plane is passed by value, so a listener works on a copy and not on the caller's record.
    struct XRPlaneEventHandler : System::MulticastDelegate
    {
        void Invoke(BoundedPlane plane) { ostrel::InvokeDelegate<void>(this, plane); }
        OSTREL_DELEGATE_ASYNC
    };
    // Only the state and pose have a previous value here; the id comes with current alone.
    struct XRReferencePointEventHandler : System::MulticastDelegate
    {
        void Invoke(ReferencePoint current, TrackingState previousState, Pose previousPose)
        {
            ostrel::InvokeDelegate<void>(this, current, previousState, previousPose);
        }
        OSTREL_DELEGATE_ASYNC
    };
    struct XRGestureHoldHandler : System::MulticastDelegate
    {
        void Invoke(NativeGestureHoldEvent gesture) { ostrel::InvokeDelegate<void>(this, gesture); }
        OSTREL_DELEGATE_ASYNC
    };
    struct XRGestureManipulationHandler : System::MulticastDelegate
    {
        void Invoke(NativeGestureManipulationEvent gesture) { ostrel::InvokeDelegate<void>(this, gesture); }
        OSTREL_DELEGATE_ASYNC
    };
    struct XRGestureNavigationHandler : System::MulticastDelegate
    {
        void Invoke(NativeGestureNavigationEvent gesture) { ostrel::InvokeDelegate<void>(this, gesture); }
        OSTREL_DELEGATE_ASYNC
    };
    struct XRGestureRecognitionHandler : System::MulticastDelegate
    {
        void Invoke(NativeGestureRecognitionEvent gesture) { ostrel::InvokeDelegate<void>(this, gesture); }
        OSTREL_DELEGATE_ASYNC
    };
    struct XRGestureTappedHandler : System::MulticastDelegate
    {
        void Invoke(NativeGestureTappedEvent gesture) { ostrel::InvokeDelegate<void>(this, gesture); }
        OSTREL_DELEGATE_ASYNC
    };
    struct MeshGenerationCallback : System::MulticastDelegate
    {
        void Invoke(MeshGenerationResult result) { ostrel::InvokeDelegate<void>(this, result); }
        OSTREL_DELEGATE_ASYNC
    };

    struct XRCameraSubsystem : IntegratedSubsystem
    {
        Ref<XRSubsystemEventHandler> FrameReceived;
        // An ordinary method, not a C++ constructor: creating the C++ object does not run it, so
        // it must be called explicitly, and it chains to the base by hand.
        void _ctor() { IntegratedSubsystem::_ctor(); }
        void InvokeFrameReceivedEvent();
    };
    struct XRDepthSubsystem : IntegratedSubsystem
    {
        Ref<XRSubsystemEventHandler> PointCloudUpdated;
        void _ctor() { IntegratedSubsystem::_ctor(); }
        void InvokePointCloudUpdatedEvent();
    };
    struct XRDisplaySubsystem : IntegratedSubsystem
    {
        // Static, so all display subsystems share one handler, and a listener stays attached
        // independently of any one instance.
        static inline Ref<XRFocusEventHandler> displayFocusChanged;
        void _ctor() { IntegratedSubsystem::_ctor(); }
        static void InvokeDisplayFocusChanged(bool focus);
    };
    struct XRExperienceSubsystem : IntegratedSubsystem
    {
        // Both events use the same delegate type, so mixing up the two fields would still compile.
        Ref<XRNotificationHandler> BoundaryChanged;
        Ref<XRNotificationHandler> ExperienceTypeChanged;
        void _ctor() { IntegratedSubsystem::_ctor(); }
        void InvokeBoundaryChanged();
        void InvokeExperienceTypeChanged();
    };
    // Gestures the provider posted, delivered once a frame in posting order.
    struct XRGestureSubsystem : IntegratedSubsystem
    {
        // Each gesture has its own handler type that matches its record, so the compiler rejects a
        // record raised on the wrong event.
        Ref<XRGestureHoldHandler> HoldChanged;
        Ref<XRGestureManipulationHandler> ManipulationChanged;
        Ref<XRGestureNavigationHandler> NavigationChanged;
        Ref<XRGestureRecognitionHandler> RecognitionChanged;
        Ref<XRGestureTappedHandler> TappedChanged;
        void _ctor() { IntegratedSubsystem::_ctor(); }
        void InvokeHoldChanged(NativeGestureHoldEvent* gesture);
        void InvokeManipulationChanged(NativeGestureManipulationEvent* gesture);
        void InvokeNavigationChanged(NativeGestureNavigationEvent* gesture);
        void InvokeRecognitionChanged(NativeGestureRecognitionEvent* gesture);
        void InvokeTappedChanged(NativeGestureTappedEvent* gesture);
    };
    struct XRMeshSubsystem : IntegratedSubsystem
    {
        void _ctor() { IntegratedSubsystem::_ctor(); }
        // Static and without a stored handler: the caller supplies the callback for each result,
        // and null means nobody is told.
        static void InvokeMeshReadyDelegate(MeshGenerationResult result, MeshGenerationCallback* onComplete);
    };
    struct XRSessionSubsystem : IntegratedSubsystem
    {
        Ref<XRTrackingStateHandler> TrackingStateChanged;
        void _ctor() { IntegratedSubsystem::_ctor(); }
        void InvokeTrackingStateChangedEvent(TrackingState state);
    };
    struct XRPlaneSubsystem : IntegratedSubsystem
    {
        // The three fields share one type, so only the matching Invoke method keeps additions,
        // updates and removals apart.
        Ref<XRPlaneEventHandler> PlaneAdded;
        Ref<XRPlaneEventHandler> PlaneUpdated;
        Ref<XRPlaneEventHandler> PlaneRemoved;
        void _ctor() { IntegratedSubsystem::_ctor(); }
        void InvokePlaneAddedEvent(BoundedPlane* plane);
        void InvokePlaneUpdatedEvent(BoundedPlane* plane);
        void InvokePlaneRemovedEvent(BoundedPlane* plane);
    };
    struct XRReferencePointSubsystem : IntegratedSubsystem
    {
        Ref<XRReferencePointEventHandler> ReferencePointUpdated;
        void _ctor() { IntegratedSubsystem::_ctor(); }
        // previousPose is a pointer like current, and both are read only when a listener is
        // attached; previousState is passed by value.
        void InvokeReferencePointUpdatedEvent(ReferencePoint* current, TrackingState previousState, Pose* previousPose);
    };
    // Kinds without events of their own.
    struct XRExampleSubsystem : IntegratedSubsystem
    {
        void _ctor() { IntegratedSubsystem::_ctor(); }
    };
    struct XRRaycastSubsystem : IntegratedSubsystem
    {
        void _ctor() { IntegratedSubsystem::_ctor(); }
    };

    // Descriptors add no state to their base; having a class of its own is what sets each kind's
    // descriptor apart.
    struct XRCameraSubsystemDescriptor : IntegratedSubsystemDescriptor
    {
        void _ctor() { IntegratedSubsystemDescriptor::_ctor(); }
    };
    struct XRDepthSubsystemDescriptor : IntegratedSubsystemDescriptor
    {
        void _ctor() { IntegratedSubsystemDescriptor::_ctor(); }
    };
    struct XRDisplaySubsystemDescriptor : IntegratedSubsystemDescriptor
    {
        void _ctor() { IntegratedSubsystemDescriptor::_ctor(); }
    };
    struct XRExperienceSubsystemDescriptor : IntegratedSubsystemDescriptor
    {
        void _ctor() { IntegratedSubsystemDescriptor::_ctor(); }
    };
    struct XRGestureSubsystemDescriptor : IntegratedSubsystemDescriptor
    {
        void _ctor() { IntegratedSubsystemDescriptor::_ctor(); }
    };
    struct XRMeshSubsystemDescriptor : IntegratedSubsystemDescriptor
    {
        void _ctor() { IntegratedSubsystemDescriptor::_ctor(); }
    };
    struct XRSessionSubsystemDescriptor : IntegratedSubsystemDescriptor
    {
        void _ctor() { IntegratedSubsystemDescriptor::_ctor(); }
    };
    struct XRExampleSubsystemDescriptor : IntegratedSubsystemDescriptor
    {
        void _ctor() { IntegratedSubsystemDescriptor::_ctor(); }
    };
    struct XRRaycastSubsystemDescriptor : IntegratedSubsystemDescriptor
    {
        void _ctor() { IntegratedSubsystemDescriptor::_ctor(); }
    };
    struct XRPlaneSubsystemDescriptor : IntegratedSubsystemDescriptor
    {
        void _ctor() { IntegratedSubsystemDescriptor::_ctor(); }
    };
    struct XRReferencePointSubsystemDescriptor : IntegratedSubsystemDescriptor
    {
        void _ctor() { IntegratedSubsystemDescriptor::_ctor(); }
    };
}

// 8 bytes of instance id and padding, 32 of ids, 28 of pose, 12 of center, 8 of size, 4 of
// alignment and 4 of padding make 96.
static_assert(sizeof(LudexEngine::Experimental::XR::BoundedPlane) == 96, "the plane kind's layout");
// 16 bytes of id, 4 of state and 28 of pose make 48.
static_assert(sizeof(LudexEngine::Experimental::XR::ReferencePoint) == 48, "the reference-point kind's layout");
