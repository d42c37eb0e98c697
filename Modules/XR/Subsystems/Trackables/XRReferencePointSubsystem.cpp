#include "Modules/XR/Subsystems/Trackables/XRReferencePointSubsystem.h"

#include <xxhash.h>

#include "Modules/XR/XRCallbacks.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/Jobs.h"

namespace
{
    const XRKindInfo kXRReferencePointKind = {"referencePoints", "XRReferencePointSubsystemDescriptor",
        "XRReferencePointSubsystem", kXRReferencePointInterfaceGUID, 0};
    constexpr uint32_t kXRTrackableIdSeed = 0x8F37154B;
    constexpr float kXRPointChangeEpsilon = 1e-12f;

    XRReferencePointSubsystem::PointUpdatedFunction s_XRPointUpdated = nullptr;

    int32_t XRPointDefaultAdd(LudexSubsystemHandle, void*, const void*, void*)
    {
        return kLudexXRFailure;
    }
    int32_t XRPointDefaultRemove(LudexSubsystemHandle, void*, const LudexXRTrackableId*)
    {
        return kLudexXRFailure;
    }
    int32_t XRPointDefaultUpdate(LudexSubsystemHandle, void*, LudexXRReferencePointContext)
    {
        return kLudexXRFailure;
    }

    float XRSquaredDifference(const float* a, const float* b, int count)
    {
        float sum = 0.0f;
        for (int i = 0; i < count; ++i)
            sum += (a[i] - b[i]) * (a[i] - b[i]);
        return sum;
    }
}

// What a frame's job works on: touched by the worker only between scheduling and the fence.
struct XRReferencePointSubsystem::Job
{
    explicit Job(XRReferencePointSubsystem& owner)
        : subsystem(&owner), provider(&owner.m_Provider), records(kMemTempJobAlloc), result(kLudexXRFailure)
    {
    }
    XRReferencePointSubsystem* subsystem;
    const LudexXRReferencePointProvider* provider;
    dynamic_array<LudexXRReferencePointRecord> records;
    int32_t result;
};

size_t XRTrackableIdHash::operator()(const LudexXRTrackableId& id) const
{
    return size_t(XXH32(&id, sizeof(id), kXRTrackableIdSeed));
}

XRReferencePointSubsystemDescriptor::XRReferencePointSubsystemDescriptor() : XRBuiltinDescriptor(kXRReferencePointKind)
{
}

XRSubsystem* XRReferencePointSubsystemDescriptor::CreateSubsystem()
{
    return LUDEX_NEW(XRReferencePointSubsystem, kMemVR)();
}

void XRReferencePointSubsystemDescriptor::RegisterProviderInterface()
{
    void** table = RegisterXRProviderTable(kXRReferencePointInterfaceGUID);
    if (table == nullptr)
        return;
    table[1] = reinterpret_cast<void*>(&XRReferencePointSubsystem::RegisterReferencePointProvider);
    table[2] = reinterpret_cast<void*>(&XRReferencePointSubsystem::AllocateReferencePoints);
}

XRSubsystemDescriptor* XRReferencePointSubsystemDescriptor::NewEmptyDescriptor() const
{
    return LUDEX_NEW(XRReferencePointSubsystemDescriptor, kMemVR)();
}

XRReferencePointSubsystem::XRReferencePointSubsystem()
    : m_LastUpdateFrame(0), m_PendingJob(nullptr), m_FrameCallbacksRegistered(false)
{
    ResetProvider();
}

XRReferencePointSubsystem::~XRReferencePointSubsystem()
{
    if (m_FrameCallbacksRegistered)
        Stop();
    FinishPendingJob();
}

void XRReferencePointSubsystem::SetPointUpdatedHandler(PointUpdatedFunction handler)
{
    s_XRPointUpdated = handler;
}

void XRReferencePointSubsystem::ResetProvider()
{
    m_Provider = {nullptr, &XRPointDefaultAdd, &XRPointDefaultRemove, &XRPointDefaultUpdate};
}

int32_t XRReferencePointSubsystem::RegisterReferencePointProvider(LudexSubsystemHandle handle,
    const LudexXRReferencePointProvider* provider)
{
    if (handle == nullptr || provider == nullptr)
        return kLudexXRInvalidArgument;
    auto& self = *static_cast<XRReferencePointSubsystem*>(static_cast<XRSubsystem*>(handle));
    if (provider->AddReferencePoint == nullptr || provider->RemoveReferencePoint == nullptr ||
        provider->UpdateReferencePoints == nullptr)
    {
        self.ResetProvider();
        return kLudexXRInvalidArgument;
    }
    self.m_Provider = *provider;
    return kLudexXRSuccess;
}

LudexXRReferencePointRecord* XRReferencePointSubsystem::AllocateReferencePoints(LudexXRReferencePointContext context,
    uint32_t count)
{
    if (context == nullptr)
        return nullptr;
    dynamic_array<LudexXRReferencePointRecord>& records = static_cast<Job*>(context)->records;
    records.clear();
    records.resize_initialized(count);
    return records.data();
}

int32_t XRReferencePointSubsystem::Start()
{
    if (IsRunning())
        return kLudexXRSuccess;
    const int32_t error = StartBase();
    if (error != kLudexXRSuccess)
        return error;
    XRCallbacks& callbacks = GetXRCallbacks();
    callbacks.earlyUpdateSecond.Register(&XRReferencePointSubsystem::OnSchedule, this);
    callbacks.update.Register(&XRReferencePointSubsystem::OnComplete, this);
    m_FrameCallbacksRegistered = true;
    return kLudexXRSuccess;
}

void XRReferencePointSubsystem::Stop()
{
    if (!IsRunning())
        return;
    if (m_FrameCallbacksRegistered)
    {
        XRCallbacks& callbacks = GetXRCallbacks();
        callbacks.earlyUpdateSecond.Unregister(&XRReferencePointSubsystem::OnSchedule, this);
        callbacks.update.Unregister(&XRReferencePointSubsystem::OnComplete, this);
        m_FrameCallbacksRegistered = false;
    }
    FinishPendingJob();
    StopBase();
}

void XRReferencePointSubsystem::Shutdown()
{
    ShutdownBase();
    m_Known.clear();
}

// Waits for a job in flight and drops its data.
void XRReferencePointSubsystem::FinishPendingJob()
{
    if (m_PendingJob == nullptr)
        return;
    SyncFence(m_Fence);
    LUDEX_DELETE(m_PendingJob, kMemTempJobAlloc);
    m_PendingJob = nullptr;
}

void XRReferencePointSubsystem::RunJob(void* data)
{
    Job& job = *static_cast<Job*>(data);
    job.result = job.provider->UpdateReferencePoints(job.subsystem, job.provider->userData, &job);
}

void XRReferencePointSubsystem::OnSchedule(void* self)
{
    auto& points = *static_cast<XRReferencePointSubsystem*>(self);
    points.FinishPendingJob();
    points.m_PendingJob = LUDEX_NEW(Job, kMemTempJobAlloc)(points);
    ScheduleJob(points.m_Fence, &XRReferencePointSubsystem::RunJob, points.m_PendingJob);
}

void XRReferencePointSubsystem::OnComplete(void* self)
{
    auto& points = *static_cast<XRReferencePointSubsystem*>(self);
    if (points.m_PendingJob == nullptr)
        return;
    SyncFence(points.m_Fence);
    Job* job = points.m_PendingJob;
    points.m_PendingJob = nullptr;
    if (job->result == kLudexXRSuccess)
    {
        TimeManager* time = GetTimeManagerIfExists();
        points.m_LastUpdateFrame = time ? uint32_t(time->GetFrameCount()) : 0;
        points.ApplyReport(job->records);
    }
    LUDEX_DELETE(job, kMemTempJobAlloc);
}

void XRReferencePointSubsystem::ApplyReport(const dynamic_array<LudexXRReferencePointRecord>& records)
{
    std::unordered_map<LudexXRTrackableId, bool, XRTrackableIdHash, XRTrackableIdEqual,
        stl_allocator<std::pair<const LudexXRTrackableId, bool>, kMemTempAllocId>>
        reported;
    reported.reserve(records.size() * 2);
    for (const LudexXRReferencePointRecord& record : records)
    {
        reported[record.id] = true;
        auto found = m_Known.find(record.id);
        const bool isNew = found == m_Known.end();
        if (isNew)
            found = m_Known.emplace(record.id, XRReferencePoint{record.id, 0, {{0, 0, 0}, {0, 0, 0, 1}}}).first;
        XRReferencePoint& stored = found->second;
        const bool changed = isNew ||
            XRSquaredDifference(stored.pose.position, record.position, 3) > kXRPointChangeEpsilon ||
            XRSquaredDifference(stored.pose.rotation, record.rotation, 4) > kXRPointChangeEpsilon ||
            stored.trackingState != record.trackingState;
        if (!changed)
            continue;
        const int32_t previousState = stored.trackingState;
        const XRPose previousPose = stored.pose;
        for (int i = 0; i < 3; ++i)
            stored.pose.position[i] = record.position[i];
        for (int i = 0; i < 4; ++i)
            stored.pose.rotation[i] = record.rotation[i];
        stored.trackingState = record.trackingState;
        if (s_XRPointUpdated)
            s_XRPointUpdated(*this, stored, previousState, previousPose);
    }
    for (auto it = m_Known.begin(); it != m_Known.end();)
        it = reported.count(it->first) ? std::next(it) : m_Known.erase(it);
}
