/*
 * Passes XR events from native code to managed listeners, gives the meshing value types their
 * equality, hash and text, and registers the XR kinds' types with the runtime. An event takes one
 * path: an Invoke method reads its handler field and, when that is not null, calls the delegate,
 * with records that arrive by pointer copied by value. Comparing against a boxed value goes
 * through one unboxing helper and then the typed Equals, so both comparisons agree. The
 * registration tables in the second half repeat the header's members by name, so a member renamed
 * or removed there must change here too.
 */
#include "Managed/LudexEngine.XRModule/XRKinds.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace LudexEngine::Experimental::XR
{
    namespace
    {
        // The runtime library's hash of an unsigned 64-bit value.
        int32_t XRKindsHashUInt64(uint64_t value)
        {
            // Folds the high half onto the low half with XOR, so both halves affect the result:
            // 0x0000000100000002 gives 2 ^ 1 = 3. The work stays unsigned until the final cast.
            return int32_t(uint32_t(value) ^ uint32_t(value >> 32));
        }

        // A null reference hashes to 0 without a call, so a result that has no mesh or collider
        // can still be hashed.
        int32_t XRKindsHashObject(System::Object* object)
        {
            return object != nullptr ? object->GetHashCode() : 0;
        }

        // Compares by the objects' own Equals rather than by address, which is why the hash below
        // also asks the objects for their GetHashCode.
        bool XRKindsObjectEquals(System::Object* a, System::Object* b)
        {
            // Null has to be settled before the call, since Equals is called on a. Two nulls are
            // equal and a null a never equals a real b; a null b with a real a is left to a's
            // Equals to decide.
            if (a == nullptr)
                return b == nullptr;
            return a->Equals(b);
        }

        // Copies the value out of a boxed T and tells whether it could. On false, value has not
        // been written, so callers must test the result before they read it.
        template<typename T>
        bool XRKindsUnboxed(System::Object* other, T& value)
        {
            // The class must be exactly T's: a boxed value of another type is refused even if it
            // has the same size and fields, as a TrackableId has beside a MeshId.
            if (other == nullptr || other->klass != ostrel::ClassOf<T>())
                return false;
            std::memcpy(&value, ostrel_aot_unbox_data(other), sizeof(T));
            return true;
        }
    }

    bool MeshId::EqualsImpl(System::Object* other) const
    {
        MeshId value;
        // The order matters: && stops at a failed unboxing, so Equals never sees the unfilled
        // local. A null or differently typed object therefore compares unequal instead of raising.
        return XRKindsUnboxed(other, value) && Equals(value);
    }

    int32_t MeshId::GetHashCodeImpl() const
    {
        // XOR ignores the order of the two halves, so (5, 9) and (9, 5) both hash to 12 while
        // Equals still tells them apart. An id with equal halves, (0, 0) included, hashes to 0.
        return XRKindsHashUInt64(m_SubId1) ^ XRKindsHashUInt64(m_SubId2);
    }

    System::String* MeshId::ToStringImpl() const
    {
        // The text takes 16 + 1 + 16 characters and a terminator, 34 bytes, so it fits whatever
        // the ids are.
        char text[40];
        // Zero-padded upper-case hex keeps the length fixed at 33 characters: the id (1, 0xAB)
        // prints as 0000000000000001-00000000000000AB. PRIX64 supplies the right length modifier
        // for uint64_t on each platform.
        std::snprintf(text, sizeof(text), "%016" PRIX64 "-%016" PRIX64, m_SubId1, m_SubId2);
        return ostrel::NewString(text);
    }

    bool MeshGenerationResult::Equals(const MeshGenerationResult& other) const
    {
        // The id is compared first, so results for different meshes are told apart without calling
        // Equals on the mesh or collider objects. A field added to the struct belongs here and, if
        // it is to affect the hash, in GetHashCodeImpl.
        return m_MeshId.Equals(other.m_MeshId) && XRKindsObjectEquals(m_Mesh, other.m_Mesh) &&
            XRKindsObjectEquals(m_MeshCollider, other.m_MeshCollider) && m_Status == other.m_Status &&
            m_Attributes == other.m_Attributes;
    }

    bool MeshGenerationResult::EqualsImpl(System::Object* other) const
    {
        MeshGenerationResult value;
        return XRKindsUnboxed(other, value) && Equals(value);
    }

    // Mixes the same five fields that Equals compares, so equal results hash alike as long as the
    // mesh and collider objects keep their own Equals and GetHashCode in step.
    int32_t MeshGenerationResult::GetHashCodeImpl() const
    {
        const uint32_t kFactor = 486187739u;
        // The running hash is unsigned because the multiplications overflow routinely: unsigned
        // arithmetic wraps, where signed overflow would be undefined behaviour.
        uint32_t h = uint32_t(m_MeshId.GetHashCodeImpl());
        // Multiplying before each addition makes position count, so swapping the mesh and the
        // collider normally changes the hash. A null object adds 0 but its step still multiplies.
        h = h * kFactor + uint32_t(XRKindsHashObject(m_Mesh));
        h = h * kFactor + uint32_t(XRKindsHashObject(m_MeshCollider));
        h = h * kFactor + uint32_t(m_Status);
        h = h * kFactor + uint32_t(m_Attributes);
        return int32_t(h);
    }

    void XRCameraSubsystem::InvokeFrameReceivedEvent()
    {
        // The field is read once into a local, so the null test and the call use the same delegate
        // even if the field changes in between. The other event methods below follow the same
        // pattern.
        if (XRSubsystemEventHandler* handler = FrameReceived)
            handler->Invoke(this);
    }

    void XRDepthSubsystem::InvokePointCloudUpdatedEvent()
    {
        if (XRSubsystemEventHandler* handler = PointCloudUpdated)
            handler->Invoke(this);
    }

    void XRDisplaySubsystem::InvokeDisplayFocusChanged(bool focus)
    {
        // The handler is a static field, so this runs without a subsystem instance and listeners
        // receive only the focus flag, not the display it concerns.
        if (XRFocusEventHandler* handler = displayFocusChanged)
            handler->Invoke(focus);
    }

    void XRExperienceSubsystem::InvokeBoundaryChanged()
    {
        // Nothing is passed along: a listener learns that the boundary changed and has to get the
        // new one elsewhere.
        if (XRNotificationHandler* handler = BoundaryChanged)
            handler->Invoke();
    }

    void XRExperienceSubsystem::InvokeExperienceTypeChanged()
    {
        if (XRNotificationHandler* handler = ExperienceTypeChanged)
            handler->Invoke();
    }

    void XRGestureSubsystem::InvokeHoldChanged(NativeGestureHoldEvent* gesture)
    {
        // The record is dereferenced only when there is a listener, so gesture must point to a
        // valid record whenever one is attached. Invoke takes it by value, so the pointer only has
        // to stay valid during the call.
        if (XRGestureHoldHandler* handler = HoldChanged)
            handler->Invoke(*gesture);
    }

    void XRGestureSubsystem::InvokeManipulationChanged(NativeGestureManipulationEvent* gesture)
    {
        if (XRGestureManipulationHandler* handler = ManipulationChanged)
            handler->Invoke(*gesture);
    }

    void XRGestureSubsystem::InvokeNavigationChanged(NativeGestureNavigationEvent* gesture)
    {
        if (XRGestureNavigationHandler* handler = NavigationChanged)
            handler->Invoke(*gesture);
    }

    void XRGestureSubsystem::InvokeRecognitionChanged(NativeGestureRecognitionEvent* gesture)
    {
        if (XRGestureRecognitionHandler* handler = RecognitionChanged)
            handler->Invoke(*gesture);
    }

    void XRGestureSubsystem::InvokeTappedChanged(NativeGestureTappedEvent* gesture)
    {
        if (XRGestureTappedHandler* handler = TappedChanged)
            handler->Invoke(*gesture);
    }

    // The callback comes in as an argument instead of from an event field, so each result goes to
    // the delegate passed with it and no subsystem instance is needed. With a null callback the
    // result is dropped.
    void XRMeshSubsystem::InvokeMeshReadyDelegate(MeshGenerationResult result, MeshGenerationCallback* onComplete)
    {
        if (onComplete != nullptr)
            onComplete->Invoke(result);
    }

    // Added, updated and removed planes travel as the same record type; only the method called
    // tells which change took place. The record is copied before listeners see it.
    void XRPlaneSubsystem::InvokePlaneAddedEvent(BoundedPlane* plane)
    {
        if (XRPlaneEventHandler* handler = PlaneAdded)
            handler->Invoke(*plane);
    }

    void XRPlaneSubsystem::InvokePlaneUpdatedEvent(BoundedPlane* plane)
    {
        if (XRPlaneEventHandler* handler = PlaneUpdated)
            handler->Invoke(*plane);
    }

    void XRPlaneSubsystem::InvokePlaneRemovedEvent(BoundedPlane* plane)
    {
        // Listeners get the whole plane record on removal too, not just its id.
        if (XRPlaneEventHandler* handler = PlaneRemoved)
            handler->Invoke(*plane);
    }

    void XRReferencePointSubsystem::InvokeReferencePointUpdatedEvent(ReferencePoint* current,
        TrackingState previousState, Pose* previousPose)
    {
        // Both pointers are dereferenced once a listener is attached, so neither may be null then.
        // The new state and pose are inside current; the previous ones come separately so that a
        // listener can compare them.
        if (XRReferencePointEventHandler* handler = ReferencePointUpdated)
            handler->Invoke(*current, previousState, *previousPose);
    }

    void XRSessionSubsystem::InvokeTrackingStateChangedEvent(TrackingState state)
    {
        // Passes the session itself along with the state, so one listener can serve several
        // sessions and tell them apart.
        if (XRTrackingStateHandler* handler = TrackingStateChanged)
            handler->Invoke(this, state);
    }
}

// The provider's record sizes: the engine copies them through unread.
static_assert(sizeof(LudexEngine::Experimental::XR::NativeGestureHoldEvent) == 56);
// 16 bytes of id, 4 of state, 4 of padding, 28 of pose and 12 of translation make 64.
static_assert(sizeof(LudexEngine::Experimental::XR::NativeGestureManipulationEvent) == 64);
// The 52 bytes up to the end of the pose, 12 of offset and two reserved words of 4 make 72.
static_assert(sizeof(LudexEngine::Experimental::XR::NativeGestureNavigationEvent) == 72);
static_assert(sizeof(LudexEngine::Experimental::XR::NativeGestureRecognitionEvent) == 56);
// The tap count takes the 4 bytes that are padding in the other gesture records, so the size stays
// at 56.
static_assert(sizeof(LudexEngine::Experimental::XR::NativeGestureTappedEvent) == 56);

// Ties the C++ namespace to the managed assembly and namespace names for the types registered
// below.
OSTREL_NAMESPACE(LudexEngine::Experimental::XR, "LudexEngine.XRModule.dll", "LudexEngine.Experimental.XR")

// clang-format off
OSTREL_ENUM(LudexEngine::Experimental::XR::TrackingState)
{
    // Enumerators are listed by hand, so one added in the header does not appear here by itself.
    OSTREL_ENUM_VALUES(Unknown, Tracking, Unavailable)
}

OSTREL_ENUM(LudexEngine::Experimental::XR::PlaneAlignment)
{
    OSTREL_ENUM_VALUES(Horizontal, Vertical, NonAxis)
}

OSTREL_STRUCT(LudexEngine::Experimental::XR::TrackableId)
{
    OSTREL_FIELD(m_SubId1, Private)
    OSTREL_FIELD(m_SubId2, Private)
}

OSTREL_STRUCT(LudexEngine::Experimental::XR::Pose)
{
    OSTREL_FIELDS(position, rotation)
}

// The padding words are listed as well, so the fields account for all 96 bytes of the struct, in
// declaration order.
OSTREL_STRUCT(LudexEngine::Experimental::XR::BoundedPlane)
{
    OSTREL_FIELD(m_InstanceId, Private)
    OSTREL_FIELD(m_Padding0, Private)
    OSTREL_FIELD(m_Id, Private)
    OSTREL_FIELD(m_SubsumedById, Private)
    OSTREL_FIELD(m_Pose, Private)
    OSTREL_FIELD(m_Center, Private)
    OSTREL_FIELD(m_Size, Private)
    OSTREL_FIELD(m_Alignment, Private)
    OSTREL_FIELD(m_Padding1, Private)
}

OSTREL_STRUCT(LudexEngine::Experimental::XR::ReferencePoint)
{
    OSTREL_FIELD(m_Id, Private)
    OSTREL_FIELD(m_TrackingState, Private)
    OSTREL_FIELD(m_Pose, Private)
}

OSTREL_ENUM(LudexEngine::Experimental::XR::GestureEventState)
{
    OSTREL_ENUM_VALUES(Discrete, Started, Updated, Completed, Canceled)
}

OSTREL_STRUCT(LudexEngine::Experimental::XR::NativeGestureHoldEvent)
{
    OSTREL_FIELD(m_Id, Private)
    OSTREL_FIELD(m_EventState, Private)
    OSTREL_FIELD(m_Padding, Private)
    OSTREL_FIELD(m_Pose, Private)
    OSTREL_FIELD(m_Reserved, Private)
}

OSTREL_STRUCT(LudexEngine::Experimental::XR::NativeGestureManipulationEvent)
{
    OSTREL_FIELD(m_Id, Private)
    OSTREL_FIELD(m_EventState, Private)
    OSTREL_FIELD(m_Padding, Private)
    OSTREL_FIELD(m_Pose, Private)
    OSTREL_FIELD(m_Translation, Private)
}

OSTREL_STRUCT(LudexEngine::Experimental::XR::NativeGestureNavigationEvent)
{
    OSTREL_FIELD(m_Id, Private)
    OSTREL_FIELD(m_EventState, Private)
    OSTREL_FIELD(m_Padding, Private)
    OSTREL_FIELD(m_Pose, Private)
    OSTREL_FIELD(m_NormalizedOffset, Private)
    OSTREL_FIELD(m_Reserved0, Private)
    OSTREL_FIELD(m_Reserved1, Private)
}

OSTREL_STRUCT(LudexEngine::Experimental::XR::NativeGestureRecognitionEvent)
{
    OSTREL_FIELD(m_Id, Private)
    OSTREL_FIELD(m_EventState, Private)
    OSTREL_FIELD(m_Padding, Private)
    OSTREL_FIELD(m_Pose, Private)
    OSTREL_FIELD(m_Reserved, Private)
}

// Lists m_TappedCount where the other gesture records list m_Padding; the remaining fields follow
// the hold record.
OSTREL_STRUCT(LudexEngine::Experimental::XR::NativeGestureTappedEvent)
{
    OSTREL_FIELD(m_Id, Private)
    OSTREL_FIELD(m_EventState, Private)
    OSTREL_FIELD(m_TappedCount, Private)
    OSTREL_FIELD(m_Pose, Private)
    OSTREL_FIELD(m_Reserved, Private)
}

OSTREL_ENUM(LudexEngine::Experimental::XR::MeshGenerationStatus)
{
    OSTREL_ENUM_VALUES(Success, InvalidMeshId, GenerationAlreadyInProgress, Canceled, UnknownError)
}

OSTREL_ENUM(LudexEngine::Experimental::XR::MeshVertexAttributes)
{
    OSTREL_ENUM_VALUES(None, Normals, Tangents, UVs, Colors)
}

// Equals appears twice because there are two: the override taking an object, which EqualsImpl
// implements, and the typed overload, which the spelled-out signature selects.
OSTREL_STRUCT(LudexEngine::Experimental::XR::MeshId)
{
    OSTREL_FIELD(m_SubId1, Private)
    OSTREL_FIELD(m_SubId2, Private)
    OSTREL_METHODS(get_InvalidId, op_Equality, op_Inequality)
    OSTREL_OVERRIDES(Equals, GetHashCode, ToString)
    OSTREL_CONST_OVERLOAD(Equals, bool(const LudexEngine::Experimental::XR::MeshId&))
}

// No operators are listed because the struct defines none; comparison goes through the two forms
// of Equals.
OSTREL_STRUCT(LudexEngine::Experimental::XR::MeshGenerationResult)
{
    OSTREL_FIELDS(m_MeshId, m_Mesh, m_MeshCollider, m_Status, m_Attributes)
    OSTREL_OVERRIDES(Equals, GetHashCode)
    OSTREL_CONST_OVERLOAD(Equals, bool(const LudexEngine::Experimental::XR::MeshGenerationResult&))
}

// The delegate types have empty bodies: they add no fields, and their call signature is given by
// Invoke in the header.
OSTREL_CLASS(LudexEngine::Experimental::XR::XRSubsystemEventHandler, System::MulticastDelegate, Sealed) {}
OSTREL_CLASS(LudexEngine::Experimental::XR::XRFocusEventHandler, System::MulticastDelegate, Sealed) {}
OSTREL_CLASS(LudexEngine::Experimental::XR::XRNotificationHandler, System::MulticastDelegate, Sealed) {}
OSTREL_CLASS(LudexEngine::Experimental::XR::XRTrackingStateHandler, System::MulticastDelegate, Sealed) {}
OSTREL_CLASS(LudexEngine::Experimental::XR::MeshGenerationCallback, System::MulticastDelegate, Sealed) {}
OSTREL_CLASS(LudexEngine::Experimental::XR::XRPlaneEventHandler, System::MulticastDelegate, Sealed) {}
OSTREL_CLASS(LudexEngine::Experimental::XR::XRGestureHoldHandler, System::MulticastDelegate, Sealed) {}
OSTREL_CLASS(LudexEngine::Experimental::XR::XRGestureManipulationHandler, System::MulticastDelegate, Sealed) {}
OSTREL_CLASS(LudexEngine::Experimental::XR::XRGestureNavigationHandler, System::MulticastDelegate, Sealed) {}
OSTREL_CLASS(LudexEngine::Experimental::XR::XRGestureRecognitionHandler, System::MulticastDelegate, Sealed) {}
OSTREL_CLASS(LudexEngine::Experimental::XR::XRGestureTappedHandler, System::MulticastDelegate, Sealed) {}
OSTREL_CLASS(LudexEngine::Experimental::XR::XRReferencePointEventHandler, System::MulticastDelegate, Sealed) {}

// The event fields and the Invoke methods are registered as private, so they are not part of the
// class's public managed surface. The subsystems below do the same.
OSTREL_CLASS(LudexEngine::Experimental::XR::XRPlaneSubsystem, LudexEngine::XRModule::IntegratedSubsystem)
{
    OSTREL_FIELD(PlaneAdded, Private)
    OSTREL_FIELD(PlaneUpdated, Private)
    OSTREL_FIELD(PlaneRemoved, Private)
    OSTREL_CTOR()
    OSTREL_METHOD(InvokePlaneAddedEvent, Private)
    OSTREL_METHOD(InvokePlaneUpdatedEvent, Private)
    OSTREL_METHOD(InvokePlaneRemovedEvent, Private)
}

OSTREL_CLASS(LudexEngine::Experimental::XR::XRReferencePointSubsystem, LudexEngine::XRModule::IntegratedSubsystem)
{
    OSTREL_FIELD(ReferencePointUpdated, Private)
    OSTREL_CTOR()
    OSTREL_METHOD(InvokeReferencePointUpdatedEvent, Private)
}

OSTREL_CLASS(LudexEngine::Experimental::XR::XRCameraSubsystem, LudexEngine::XRModule::IntegratedSubsystem)
{
    OSTREL_FIELD(FrameReceived, Private)
    OSTREL_CTOR()
    OSTREL_METHOD(InvokeFrameReceivedEvent, Private)
}

OSTREL_CLASS(LudexEngine::Experimental::XR::XRDepthSubsystem, LudexEngine::XRModule::IntegratedSubsystem)
{
    OSTREL_FIELD(PointCloudUpdated, Private)
    OSTREL_CTOR()
    OSTREL_METHOD(InvokePointCloudUpdatedEvent, Private)
}

// Both members are static in the class, although they are listed with the same macros as instance
// members elsewhere.
OSTREL_CLASS(LudexEngine::Experimental::XR::XRDisplaySubsystem, LudexEngine::XRModule::IntegratedSubsystem)
{
    OSTREL_FIELD(displayFocusChanged, Private)
    OSTREL_CTOR()
    OSTREL_METHOD(InvokeDisplayFocusChanged, Private)
}

OSTREL_CLASS(LudexEngine::Experimental::XR::XRExperienceSubsystem, LudexEngine::XRModule::IntegratedSubsystem)
{
    OSTREL_FIELD(BoundaryChanged, Private)
    OSTREL_FIELD(ExperienceTypeChanged, Private)
    OSTREL_CTOR()
    OSTREL_METHOD(InvokeBoundaryChanged, Private)
    OSTREL_METHOD(InvokeExperienceTypeChanged, Private)
}

OSTREL_CLASS(LudexEngine::Experimental::XR::XRGestureSubsystem, LudexEngine::XRModule::IntegratedSubsystem)
{
    OSTREL_FIELD(HoldChanged, Private)
    OSTREL_FIELD(ManipulationChanged, Private)
    OSTREL_FIELD(NavigationChanged, Private)
    OSTREL_FIELD(RecognitionChanged, Private)
    OSTREL_FIELD(TappedChanged, Private)
    OSTREL_CTOR()
    OSTREL_METHOD(InvokeHoldChanged, Private)
    OSTREL_METHOD(InvokeManipulationChanged, Private)
    OSTREL_METHOD(InvokeNavigationChanged, Private)
    OSTREL_METHOD(InvokeRecognitionChanged, Private)
    OSTREL_METHOD(InvokeTappedChanged, Private)
}

// There is no event field to register, since the completion callback reaches
// InvokeMeshReadyDelegate as an argument.
OSTREL_CLASS(LudexEngine::Experimental::XR::XRMeshSubsystem, LudexEngine::XRModule::IntegratedSubsystem)
{
    OSTREL_CTOR()
    OSTREL_METHOD(InvokeMeshReadyDelegate, Private)
}

OSTREL_CLASS(LudexEngine::Experimental::XR::XRSessionSubsystem, LudexEngine::XRModule::IntegratedSubsystem)
{
    OSTREL_FIELD(TrackingStateChanged, Private)
    OSTREL_CTOR()
    OSTREL_METHOD(InvokeTrackingStateChangedEvent, Private)
}

OSTREL_CLASS(LudexEngine::Experimental::XR::XRExampleSubsystem, LudexEngine::XRModule::IntegratedSubsystem)
{
    OSTREL_CTOR()
}

OSTREL_CLASS(LudexEngine::Experimental::XR::XRRaycastSubsystem, LudexEngine::XRModule::IntegratedSubsystem)
{
    OSTREL_CTOR()
}

// Each subsystem class above has a descriptor here that registers only a constructor. A new kind
// needs both entries.
OSTREL_CLASS(LudexEngine::Experimental::XR::XRCameraSubsystemDescriptor,
    LudexEngine::XRModule::IntegratedSubsystemDescriptor) { OSTREL_CTOR() }
OSTREL_CLASS(LudexEngine::Experimental::XR::XRDepthSubsystemDescriptor,
    LudexEngine::XRModule::IntegratedSubsystemDescriptor) { OSTREL_CTOR() }
OSTREL_CLASS(LudexEngine::Experimental::XR::XRDisplaySubsystemDescriptor,
    LudexEngine::XRModule::IntegratedSubsystemDescriptor) { OSTREL_CTOR() }
OSTREL_CLASS(LudexEngine::Experimental::XR::XRExperienceSubsystemDescriptor,
    LudexEngine::XRModule::IntegratedSubsystemDescriptor) { OSTREL_CTOR() }
OSTREL_CLASS(LudexEngine::Experimental::XR::XRGestureSubsystemDescriptor,
    LudexEngine::XRModule::IntegratedSubsystemDescriptor) { OSTREL_CTOR() }
OSTREL_CLASS(LudexEngine::Experimental::XR::XRMeshSubsystemDescriptor,
    LudexEngine::XRModule::IntegratedSubsystemDescriptor) { OSTREL_CTOR() }
OSTREL_CLASS(LudexEngine::Experimental::XR::XRSessionSubsystemDescriptor,
    LudexEngine::XRModule::IntegratedSubsystemDescriptor) { OSTREL_CTOR() }
OSTREL_CLASS(LudexEngine::Experimental::XR::XRExampleSubsystemDescriptor,
    LudexEngine::XRModule::IntegratedSubsystemDescriptor) { OSTREL_CTOR() }
OSTREL_CLASS(LudexEngine::Experimental::XR::XRRaycastSubsystemDescriptor,
    LudexEngine::XRModule::IntegratedSubsystemDescriptor) { OSTREL_CTOR() }
OSTREL_CLASS(LudexEngine::Experimental::XR::XRPlaneSubsystemDescriptor,
    LudexEngine::XRModule::IntegratedSubsystemDescriptor) { OSTREL_CTOR() }
OSTREL_CLASS(LudexEngine::Experimental::XR::XRReferencePointSubsystemDescriptor,
    LudexEngine::XRModule::IntegratedSubsystemDescriptor) { OSTREL_CTOR() }
// clang-format on
