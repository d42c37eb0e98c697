// The plane kind: flat surfaces a provider reports once per frame from a job worker, compared on
// the main thread with the known ones into added, updated and removed events, with their boundaries.
#pragma once

#include <unordered_map>

#include "Modules/XR/Subsystems/Trackables/XRFrameJobSubsystem.h"
#include "Modules/XR/Subsystems/Trackables/XRReferencePointSubsystem.h"
#include "Modules/XR/Subsystems/XRBuiltinKinds.h"

class XRPlaneSubsystem;

class XRPlaneSubsystemDescriptor : public XRBuiltinDescriptorOf<XRPlaneSubsystemDescriptor, XRPlaneSubsystem>
{
public:
    XRPlaneSubsystemDescriptor();
    void RegisterProviderInterface() override;
};

// The value handed to scripts (96 bytes).
struct XRBoundedPlane
{
    uint32_t instanceNumber;
    uint32_t padding0;
    LudexXRTrackableId id;
    LudexXRTrackableId subsumedBy;
    XRPose pose;
    float center[3];
    float size[2];
    int32_t alignment;  // 1 horizontal, 2 vertical, 4 neither
    uint32_t padding1;
};
static_assert(sizeof(XRBoundedPlane) == 96, "bounded plane");

class XRPlaneSubsystem : public XRFrameJobSubsystem
{
public:
    XRPlaneSubsystem();
    ~XRPlaneSubsystem() override;

    void Shutdown() override;
    const char* GetInstanceClassName() const override { return "XRPlaneSubsystem"; }

    // Entries 1 to 3 of the plane table.
    static int32_t RegisterPlaneProvider(LudexSubsystemHandle handle, const LudexXRPlaneProvider* provider);
    static LudexXRPlaneRecord* AllocatePlanes(LudexXRPlaneContext context, uint32_t count);
    static float* AllocatePlaneBoundary(LudexXRPlaneContext context, const LudexXRTrackableId* id, uint32_t count);

    uint32_t GetInstanceNumber() const { return m_InstanceNumber; }
    size_t GetKnownPlaneCount() const { return m_Known.size(); }
    // The stored boundary of a known plane (3 floats a point), or null.
    const dynamic_array<float>* GetBoundary(const LudexXRTrackableId& id) const;

    enum PlaneEvent
    {
        kPlaneAdded = 0,
        kPlaneUpdated,
        kPlaneRemoved,
    };
    // Called for every added, updated and removed plane; the managed layer installs it.
    typedef void (*PlaneEventFunction)(XRPlaneSubsystem& subsystem, PlaneEvent event, const XRBoundedPlane& plane);
    static void SetPlaneEventHandler(PlaneEventFunction handler);

private:
    struct PlaneJob;
    Job* NewJob() override;
    int32_t RunProvider(Job& job) override;
    void ApplyJob(Job& job) override;
    void Convert(const LudexXRPlaneRecord& record, const PlaneJob& job, XRBoundedPlane& plane);

    template<typename Value>
    using TrackableMap = std::unordered_map<LudexXRTrackableId, Value, XRTrackableIdHash, XRTrackableIdEqual,
        stl_allocator<std::pair<const LudexXRTrackableId, Value>, kMemVRId>>;

    LudexXRPlaneProvider m_Provider;
    TrackableMap<XRBoundedPlane> m_Known;
    TrackableMap<dynamic_array<float>> m_Boundaries;
    uint32_t m_InstanceNumber;
};
