// The reference-point kind: anchors a provider reports once per frame from a job worker; each one
// that is new, moved or changed its tracking state raises an updated event.
#pragma once

#include <unordered_map>

#include "Modules/XR/Subsystems/Trackables/XRFrameJobSubsystem.h"
#include "Modules/XR/Subsystems/XRBuiltinKinds.h"

class XRReferencePointSubsystem;

class XRReferencePointSubsystemDescriptor
    : public XRBuiltinDescriptorOf<XRReferencePointSubsystemDescriptor, XRReferencePointSubsystem>
{
public:
    XRReferencePointSubsystemDescriptor();
    void RegisterProviderInterface() override;
};

// A pose as scripts see it.
struct XRPose
{
    float position[3];
    float rotation[4];
};

// The value handed to scripts.
struct XRReferencePoint
{
    LudexXRTrackableId id;
    int32_t trackingState;
    XRPose pose;
};
static_assert(sizeof(XRReferencePoint) == 48, "reference point");

// Hashes the 16 bytes with XXH32 (seed 0x8F37154B); compared word by word.
struct XRTrackableIdHash
{
    size_t operator()(const LudexXRTrackableId& id) const;
};
struct XRTrackableIdEqual
{
    bool operator()(const LudexXRTrackableId& a, const LudexXRTrackableId& b) const
    {
        return a.idPart[0] == b.idPart[0] && a.idPart[1] == b.idPart[1];
    }
};

class XRReferencePointSubsystem : public XRFrameJobSubsystem
{
public:
    XRReferencePointSubsystem();
    ~XRReferencePointSubsystem() override;

    void Shutdown() override;
    const char* GetInstanceClassName() const override { return "XRReferencePointSubsystem"; }

    // Entries 1 and 2 of the reference-point table.
    static int32_t RegisterReferencePointProvider(LudexSubsystemHandle handle,
        const LudexXRReferencePointProvider* provider);
    static LudexXRReferencePointRecord* AllocateReferencePoints(LudexXRReferencePointContext context, uint32_t count);

    size_t GetKnownPointCount() const { return m_Known.size(); }

    // Called with the point as stored, its previous tracking state and pose for every change; the
    // managed layer installs it (null: nobody listens).
    typedef void (*PointUpdatedFunction)(XRReferencePointSubsystem& subsystem, const XRReferencePoint& point,
        int32_t previousState, const XRPose& previousPose);
    static void SetPointUpdatedHandler(PointUpdatedFunction handler);

private:
    struct PointJob;
    Job* NewJob() override;
    int32_t RunProvider(Job& job) override;
    void ApplyJob(Job& job) override;
    void ResetProvider();

    LudexXRReferencePointProvider m_Provider;
    std::unordered_map<LudexXRTrackableId, XRReferencePoint, XRTrackableIdHash, XRTrackableIdEqual,
        stl_allocator<std::pair<const LudexXRTrackableId, XRReferencePoint>, kMemVRId>>
        m_Known;
};
