/*
 * Tracks reference points reported by a provider and tells one shared handler about those that are
 * new or have changed. The provider fills a PointJob on a worker through AllocateReferencePoints,
 * and ApplyJob then compares each record with m_Known on the main thread. Points missing from a
 * successful report are forgotten, while a failed job leaves m_Known alone. The id hash defined
 * here also serves the plane maps.
 */
#include "Modules/XR/Subsystems/Trackables/XRReferencePointSubsystem.h"

#include <xxhash.h>

#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
    const XRKindInfo kXRReferencePointKind = {"referencePoints", "XRReferencePointSubsystemDescriptor",
        "XRReferencePointSubsystem", kXRReferencePointInterfaceGUID, 0};
    constexpr uint32_t kXRTrackableIdSeed = 0x8F37154B;
    // Compared with squared differences, so it stands for a distance of 1e-6: a move of 1e-5 gives
    // about 1e-10 and counts, while one of 1e-7 gives about 1e-14 and does not.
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

// What a frame's job works on: the records the provider allocates.
struct XRReferencePointSubsystem::PointJob : Job
{
    explicit PointJob(XRReferencePointSubsystem& owner) : Job(owner), records(kMemTempJobAlloc) {}
    dynamic_array<LudexXRReferencePointRecord> records;
};

size_t XRTrackableIdHash::operator()(const LudexXRTrackableId& id) const
{
    // The raw bytes are hashed, so ids that compare equal must match in every byte, or a lookup
    // could miss an entry that is there.
    return size_t(XXH32(&id, sizeof(id), kXRTrackableIdSeed));
}

XRReferencePointSubsystemDescriptor::XRReferencePointSubsystemDescriptor()
    : XRBuiltinDescriptorOf(kXRReferencePointKind)
{
}

void XRReferencePointSubsystemDescriptor::RegisterProviderInterface()
{
    RegisterXRProviderFunctions(kXRReferencePointInterfaceGUID,
        &XRReferencePointSubsystem::RegisterReferencePointProvider,
        &XRReferencePointSubsystem::AllocateReferencePoints);
}

XRReferencePointSubsystem::XRReferencePointSubsystem()
{
    ResetProvider();
}

// Ends a running job while this class's RunProvider and m_Provider still exist.
XRReferencePointSubsystem::~XRReferencePointSubsystem()
{
    Stop();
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
    // A record that lacks even one function is refused as a whole and the defaults return, so
    // m_Provider never holds a null function.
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
    dynamic_array<LudexXRReferencePointRecord>& records = static_cast<PointJob*>(context)->records;
    records.clear();
    records.resize_initialized(count);
    return records.data();
}

void XRReferencePointSubsystem::Shutdown()
{
    ShutdownBase();
    m_Known.clear();
}

XRFrameJobSubsystem::Job* XRReferencePointSubsystem::NewJob()
{
    return LUDEX_NEW(PointJob, kMemTempJobAlloc)(*this);
}

int32_t XRReferencePointSubsystem::RunProvider(Job& job)
{
    return m_Provider.UpdateReferencePoints(this, m_Provider.userData, static_cast<PointJob*>(&job));
}

void XRReferencePointSubsystem::ApplyJob(Job& job)
{
    const dynamic_array<LudexXRReferencePointRecord>& records = static_cast<PointJob&>(job).records;
    std::unordered_map<LudexXRTrackableId, bool, XRTrackableIdHash, XRTrackableIdEqual,
        stl_allocator<std::pair<const LudexXRTrackableId, bool>, kMemTempAllocId>>
        reported;
    reported.reserve(records.size() * 2);
    DestructionWatch watch(*this);
    for (const LudexXRReferencePointRecord& record : records)
    {
        reported[record.id] = true;
        auto found = m_Known.find(record.id);
        const bool isNew = found == m_Known.end();
        // A new point starts with state 0 and an identity pose, which the handler then receives as
        // the previous values.
        if (isNew)
            found = m_Known.emplace(record.id, XRReferencePoint{record.id, 0, {{0, 0, 0}, {0, 0, 0, 1}}}).first;
        XRReferencePoint& stored = found->second;
        // The stored pose is the last one that counted as a change, not the last one received, so
        // slow drift adds up until it crosses the limit. A unit rotation reported as -q instead of
        // q turns the same way but has a squared difference of 4, so it counts as a change. If an
        // id appears twice, the second record is compared with the first.
        const bool changed = isNew ||
            XRSquaredDifference(stored.pose.position, record.position, 3) > kXRPointChangeEpsilon ||
            XRSquaredDifference(stored.pose.rotation, record.rotation, 4) > kXRPointChangeEpsilon ||
            stored.trackingState != record.trackingState;
        if (!changed)
            continue;
        // The overwrite below would lose the old values, which the handler gets beside the new
        // ones.
        const int32_t previousState = stored.trackingState;
        const XRPose previousPose = stored.pose;
        for (int i = 0; i < 3; ++i)
            stored.pose.position[i] = record.position[i];
        for (int i = 0; i < 4; ++i)
            stored.pose.rotation[i] = record.rotation[i];
        stored.trackingState = record.trackingState;
        if (s_XRPointUpdated)
            s_XRPointUpdated(*this, stored, previousState, previousPose);
        // The handler may have destroyed this subsystem, and both the next record and the loop
        // below need m_Known.
        if (watch.InstanceDestroyed())
            return;
    }
    // Points that were not reported go without a call to the handler, so a listener is not told of
    // the removal. An empty successful report clears them all.
    for (auto it = m_Known.begin(); it != m_Known.end();)
        it = reported.count(it->first) ? std::next(it) : m_Known.erase(it);
}
