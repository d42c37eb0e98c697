/*
 * Keeps the set of known planes in step with what a provider reports and raises an event for each
 * difference. On a worker, the provider fills a PlaneJob through AllocatePlanes and
 * AllocatePlaneBoundary; on the main thread, ApplyJob compares the records with m_Known, and
 * Convert builds the value for scripts and stores the boundary. A failed job changes nothing,
 * while a successful one without records removes every known plane. Handlers may destroy the
 * subsystem, so ApplyJob checks for that after each event.
 */
#include "Modules/XR/Subsystems/Trackables/XRPlaneSubsystem.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
    const XRKindInfo kXRPlaneKind = {"planes", "XRPlaneSubsystemDescriptor", "XRPlaneSubsystem", kXRPlaneInterfaceGUID,
        0};

    // Each instance takes the value from before the increment, so the first gets 0, and Convert
    // stamps it on the planes it builds.
    std::atomic<uint32_t> s_XRPlaneInstanceCounter{0};
    XRPlaneSubsystem::PlaneEventFunction s_XRPlaneEvent = nullptr;

    int32_t XRPlaneDefaultUpdate(LudexSubsystemHandle, void*, LudexXRPlaneContext)
    {
        return kLudexXRFailure;
    }

    // 1 when the plane's up axis is vertical (a horizontal plane), 2 when it is horizontal, else 4.
    int32_t XRPlaneAlignment(const float* q)
    {
        // For a unit quaternion this is the y part of the rotated up axis, and fabs makes a plane
        // facing down count as horizontal too. No rotation gives 1 and answers 1; a quarter turn
        // about x has q[0] squared = 0.5, gives 0 and answers 2; a turn of 45 degrees gives about
        // 0.707 and answers 4.
        const float upY = std::fabs(1.0f - 2.0f * (q[0] * q[0] + q[2] * q[2]));
        if (std::fabs(upY - 1.0f) < 0.001f)
            return 1;
        return upY < 0.001f ? 2 : 4;
    }

    // The four corners c - h - l, c - h + l, c + h + l, c + h - l of a plane without a boundary.
    void XRPlaneCorners(const LudexXRPlaneRecord& record, dynamic_array<float>& out)
    {
        const float* q = record.rotation;
        const float x = q[0], y = q[1], z = q[2], w = q[3];
        // These are the plane's local x and z directions after the rotation; size[0] runs along x
        // and size[1] along z. With no rotation, center (0, 0, 0) and size 2 by 4, the corners are
        // (-1, 0, -2), (-1, 0, 2), (1, 0, 2) and (1, 0, -2).
        const float xAxis[3] = {1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)};
        const float zAxis[3] = {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)};
        const float halfWidth = record.size[0] * 0.5f, halfHeight = record.size[1] * 0.5f;
        const float signs[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
        out.resize_initialized(12);
        for (int corner = 0; corner < 4; ++corner)
            for (int i = 0; i < 3; ++i)
                out[corner * 3 + i] = record.center[i] + signs[corner][0] * xAxis[i] * halfWidth +
                    signs[corner][1] * zAxis[i] * halfHeight;
    }
}

// What a frame's job works on: the records and boundaries the provider allocates.
struct XRPlaneSubsystem::PlaneJob : Job
{
    explicit PlaneJob(XRPlaneSubsystem& owner) : Job(owner), planes(kMemTempJobAlloc) {}
    dynamic_array<LudexXRPlaneRecord> planes;
    std::unordered_map<LudexXRTrackableId, dynamic_array<float>, XRTrackableIdHash, XRTrackableIdEqual,
        stl_allocator<std::pair<const LudexXRTrackableId, dynamic_array<float>>, kMemTempJobAllocId>>
        boundaries;
};

XRPlaneSubsystemDescriptor::XRPlaneSubsystemDescriptor() : XRBuiltinDescriptorOf(kXRPlaneKind) {}

void XRPlaneSubsystemDescriptor::RegisterProviderInterface()
{
    RegisterXRProviderFunctions(kXRPlaneInterfaceGUID, &XRPlaneSubsystem::RegisterPlaneProvider,
        &XRPlaneSubsystem::AllocatePlanes, &XRPlaneSubsystem::AllocatePlaneBoundary);
}

XRPlaneSubsystem::XRPlaneSubsystem()
    : m_Provider{nullptr, &XRPlaneDefaultUpdate}, m_InstanceNumber(s_XRPlaneInstanceCounter.fetch_add(1))
{
}

// A job in flight calls this class's RunProvider and reads m_Provider, so it must end before the
// members go.
XRPlaneSubsystem::~XRPlaneSubsystem()
{
    Stop();
}

void XRPlaneSubsystem::SetPlaneEventHandler(PlaneEventFunction handler)
{
    s_XRPlaneEvent = handler;
}

int32_t XRPlaneSubsystem::RegisterPlaneProvider(LudexSubsystemHandle handle, const LudexXRPlaneProvider* provider)
{
    if (handle == nullptr || provider == nullptr)
        return kLudexXRInvalidArgument;
    auto& self = *static_cast<XRPlaneSubsystem*>(static_cast<XRSubsystem*>(handle));
    if (provider->UpdatePlanes == nullptr)
    {
        self.m_Provider = {nullptr, &XRPlaneDefaultUpdate};
        return kLudexXRInvalidArgument;
    }
    self.m_Provider = *provider;
    return kLudexXRSuccess;
}

LudexXRPlaneRecord* XRPlaneSubsystem::AllocatePlanes(LudexXRPlaneContext context, uint32_t count)
{
    if (context == nullptr)
        return nullptr;
    dynamic_array<LudexXRPlaneRecord>& planes = static_cast<PlaneJob*>(context)->planes;
    planes.clear();
    planes.resize_initialized(count);
    return planes.data();
}

float* XRPlaneSubsystem::AllocatePlaneBoundary(LudexXRPlaneContext context, const LudexXRTrackableId* id,
    uint32_t count)
{
    if (context == nullptr || id == nullptr)
        return nullptr;
    PlaneJob& job = *static_cast<PlaneJob*>(context);
    // A second call for the same id reuses its array and drops the earlier points. Adding other
    // ids does not disturb an array already handed out, because the map keeps its elements in
    // place.
    auto found = job.boundaries.find(*id);
    if (found == job.boundaries.end())
        found = job.boundaries.emplace(*id, dynamic_array<float>(kMemTempJobAlloc)).first;
    found->second.clear();
    found->second.resize_initialized(size_t(count) * 3);
    return found->second.data();
}

const dynamic_array<float>* XRPlaneSubsystem::GetBoundary(const LudexXRTrackableId& id) const
{
    auto found = m_Boundaries.find(id);
    return found == m_Boundaries.end() ? nullptr : &found->second;
}

void XRPlaneSubsystem::Shutdown()
{
    ShutdownBase();
    // Planes dropped here raise no kPlaneRemoved event.
    m_Known.clear();
    m_Boundaries.clear();
}

XRFrameJobSubsystem::Job* XRPlaneSubsystem::NewJob()
{
    return LUDEX_NEW(PlaneJob, kMemTempJobAlloc)(*this);
}

int32_t XRPlaneSubsystem::RunProvider(Job& job)
{
    return m_Provider.UpdatePlanes(this, m_Provider.userData, static_cast<PlaneJob*>(&job));
}

void XRPlaneSubsystem::Convert(const LudexXRPlaneRecord& record, const PlaneJob& job, XRBoundedPlane& plane)
{
    plane = {};
    plane.instanceNumber = m_InstanceNumber;
    plane.id = record.id;
    if (record.hasSubsumingPlane)
        plane.subsumedBy = record.subsumedBy;
    std::memcpy(plane.pose.position, record.position, sizeof(plane.pose.position));
    std::memcpy(plane.pose.rotation, record.rotation, sizeof(plane.pose.rotation));
    std::memcpy(plane.center, record.center, sizeof(plane.center));
    std::memcpy(plane.size, record.size, sizeof(plane.size));
    plane.alignment = XRPlaneAlignment(record.rotation);

    auto stored = m_Boundaries.find(record.id);
    if (stored == m_Boundaries.end())
        stored = m_Boundaries.emplace(record.id, dynamic_array<float>(kMemVR)).first;
    auto reported = job.boundaries.find(record.id);
    // A point takes 3 floats, so more than 6 means at least 3 points: 9 floats are kept as
    // reported, while 6 would only make a line and the rectangle's corners are stored instead.
    if (reported != job.boundaries.end() && reported->second.size() > 6)
        stored->second.assign(reported->second.begin(), reported->second.end());
    else
        XRPlaneCorners(record, stored->second);
}

void XRPlaneSubsystem::ApplyJob(Job& base)
{
    const PlaneJob& job = static_cast<const PlaneJob&>(base);
    TrackableMap<bool> reported;
    reported.reserve(job.planes.size() * 2);
    dynamic_array<const LudexXRPlaneRecord*> added(kMemTempAlloc), updated(kMemTempAlloc);
    // The records are sorted before m_Known changes, so all added events go out before the updated
    // ones. With A and B known and a report of an unchanged A and a new C, C is added, A gets no
    // event and B is removed in the last loop. A new plane counts as added whatever its changed
    // flag says.
    for (const LudexXRPlaneRecord& record : job.planes)
    {
        reported[record.id] = true;
        if (m_Known.find(record.id) == m_Known.end())
            added.push_back(&record);
        else if (record.changed)
            updated.push_back(&record);
    }
    DestructionWatch watch(*this);
    for (const dynamic_array<const LudexXRPlaneRecord*>* list : {&added, &updated})
        for (const LudexXRPlaneRecord* record : *list)
        {
            XRBoundedPlane& plane = m_Known[record->id];
            Convert(*record, job, plane);
            if (s_XRPlaneEvent)
                s_XRPlaneEvent(*this, list == &added ? kPlaneAdded : kPlaneUpdated, plane);
            // Once the instance is gone no member may be touched, and the next pass would use
            // m_Known.
            if (watch.InstanceDestroyed())
                return;
        }
    for (auto it = m_Known.begin(); it != m_Known.end();)
    {
        if (reported.count(it->first))
        {
            ++it;
            continue;
        }
        // The handler needs a copy because the entry is erased first. By the time it runs, the
        // iterator is already on the next plane and GetBoundary answers null for this id.
        const XRBoundedPlane removed = it->second;
        m_Boundaries.erase(it->first);
        it = m_Known.erase(it);
        if (s_XRPlaneEvent)
            s_XRPlaneEvent(*this, kPlaneRemoved, removed);
        if (watch.InstanceDestroyed())
            return;
    }
}
