/*
 * Collects float statistics from setters on different threads and applies them together, one frame
 * at a time. A setter tags its value with its own thread's frame number and pushes it onto a
 * shared queue; the frame-complete callback drains that queue into the table that GetStat reads. A
 * source must be registered before its stats are defined, and a value can be set only under an
 * index that a definition has handed out. The store and its callbacks last from first use until
 * the last source is removed or the engine cleans up.
 */
#include "Modules/XR/Stats/XRStats.h"

#include <atomic>
#include <cstring>

#include "Modules/XR/XRCallbacks.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    constexpr const char* kXRStatsSource = "Modules/XR/Stats/XRStats";
    constexpr uint32_t kXRStatNameLimit = 128;

    XRStats* s_XRStats = nullptr;
    // Holds the highest index handed out, or -1 for none. The first definition gets -1 back from
    // fetch_add and adds 1, which gives index 0.
    std::atomic<int32_t> s_XRStatIndexCounter{-1};
    thread_local int32_t t_XRStatFrame = 0;

    void AdvanceMainThreadStatFrame()
    {
        ++t_XRStatFrame;
    }

    // Runs on the thread that executes device commands; when that is the main thread its number
    // already advanced at the frame start.
    void AdvanceRenderThreadStatFrame(int, void*)
    {
        if (!Thread::IsMainThread())
            ++t_XRStatFrame;
    }

    void ResetRenderThreadStatFrame(int, void*)
    {
        if (!Thread::IsMainThread())
            t_XRStatFrame = 0;
    }

    // The marker travels with the device commands, so the executing thread's number changes at the
    // frame's place in that stream, not at the moment the main thread gets here.
    void QueueRenderThreadStatFrameAdvance()
    {
        GetGfxDevice().InsertCustomMarkerCallback(&AdvanceRenderThreadStatFrame, 0, nullptr, 0);
    }

    void ProcessXRStatsFrame()
    {
        if (XRStats* stats = XRStats::GetIfExists())
            stats->ProcessFrame();
    }

    void TeardownXRStatsAtCleanup()
    {
        XRStats::Teardown();
    }

    const LudexXRStatsInterface s_XRStatsInterface = {
        [](LudexSubsystemHandle handle) { return XRStats::Get().RegisterStatSource(handle); },
        &XRStats::RegisterStatDefinition,
        &XRStats::SetStatFloat,
        &XRStats::IncrementStatFrame,
        [](LudexSubsystemHandle handle) {
            // Removal looks the store up instead of calling Get, which would create one just to
            // find the handle missing.
            XRStats* stats = XRStats::GetIfExists();
            return stats ? stats->UnregisterStatSource(handle) : int32_t(kLudexXRInvalidArgument);
        },
    };

    void RegisterXRStatsInterface(void*)
    {
        if (PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry())
            registry->AddInterface(kXRStatsInterfaceGUID, const_cast<LudexXRStatsInterface*>(&s_XRStatsInterface));
    }
    RegisterRuntimeInitializeAndCleanup s_XRStatsInterfaceRegistration(&RegisterXRStatsInterface, nullptr, 0);
}

const LudexXRStatsInterface& GetXRStatsInterface()
{
    return s_XRStatsInterface;
}

XRStats::XRStats() : m_Queue(kQueueBytes), m_Values(kMemVR), m_ResetList(kMemVR), m_ProcessedFrame(0) {}

XRStats::~XRStats() = default;

XRStats& XRStats::Get()
{
    if (s_XRStats == nullptr)
    {
        s_XRStats = LUDEX_NEW(XRStats, kMemVR)();
        s_XRStats->RegisterCallbacks();
    }
    return *s_XRStats;
}

XRStats* XRStats::GetIfExists()
{
    return s_XRStats;
}

void XRStats::RegisterCallbacks()
{
    XRCallbacks& callbacks = GetXRCallbacks();
    callbacks.earlyUpdateFirst.Register(&AdvanceMainThreadStatFrame);
    callbacks.frameStarted.Register(&QueueRenderThreadStatFrameAdvance);
    callbacks.frameComplete.Register(&ProcessXRStatsFrame);
    GlobalCallbacks::Get().didCleanupEngine.Register(&TeardownXRStatsAtCleanup);
}

// Must mirror RegisterCallbacks entry for entry, because the next store created after a teardown
// registers the whole set again.
void XRStats::UnregisterCallbacks()
{
    XRCallbacks& callbacks = GetXRCallbacks();
    callbacks.earlyUpdateFirst.Unregister(&AdvanceMainThreadStatFrame);
    callbacks.frameStarted.Unregister(&QueueRenderThreadStatFrameAdvance);
    callbacks.frameComplete.Unregister(&ProcessXRStatsFrame);
    GlobalCallbacks::Get().didCleanupEngine.Unregister(&TeardownXRStatsAtCleanup);
}

void XRStats::Teardown()
{
    if (s_XRStats == nullptr)
        return;
    s_XRStats->UnregisterCallbacks();
    s_XRStatIndexCounter.store(-1);
    t_XRStatFrame = 0;
    GetGfxDevice().InsertCustomMarkerCallback(&ResetRenderThreadStatFrame, 0, nullptr, 0);
    LUDEX_DELETE(s_XRStats, kMemVR);
    s_XRStats = nullptr;
}

int32_t XRStats::GetThreadStatFrame()
{
    return t_XRStatFrame;
}

int32_t XRStats::RegisterStatSource(LudexSubsystemHandle handle)
{
    // emplace leaves an existing entry alone, so registering a handle twice succeeds and keeps the
    // names already defined for it.
    m_Sources.emplace(handle, NameMap());
    return kLudexXRSuccess;
}

uint32_t XRStats::RegisterStatDefinition(LudexSubsystemHandle handle, const char* name, uint32_t flags)
{
    // The limit includes the terminator: a name of 127 characters passes and one of 128 is
    // refused.
    if (name == nullptr || strnlen(name, kXRStatNameLimit) >= kXRStatNameLimit)
    {
        LUDEX_LOG_AT(kLogModeError, kXRStatsSource, 0, "XRStats::RegisterStatDefinition Failed. The name was invalid.");
        return kLudexXRStatInvalid;
    }
    XRStats* stats = GetIfExists();
    if (stats == nullptr || stats->m_Sources.find(handle) == stats->m_Sources.end())
    {
        LUDEX_LOG_AT(kLogModeError, kXRStatsSource, 0,
            "XRStats::RegisterStatDefinition failed. Subsystem handle was invalid");
        return kLudexXRStatInvalid;
    }
    return stats->DefineStat(handle, name, flags);
}

// The caller has already checked the handle; operator[] would otherwise add a source for an
// unknown one. A name that is already defined returns its first index, and the new flags are
// ignored.
uint32_t XRStats::DefineStat(LudexSubsystemHandle handle, const char* name, uint32_t flags)
{
    NameMap& names = m_Sources[handle];
    const core::string key(name);
    auto found = names.find(key);
    if (found != names.end())
        return found->second;
    const uint32_t index = uint32_t(s_XRStatIndexCounter.fetch_add(1) + 1);
    names.emplace(key, index);
    if (flags & kLudexXRStatOptionClearOnUpdate)
        m_ResetList.push_back(index);
    return index;
}

bool XRStats::Queue(const Record& record)
{
    void* slot = m_Queue.ReserveSpace(int32_t(sizeof(Record)));
    if (slot == nullptr)
        return false;
    m_Queue.CommitWrite(slot, &record, 0, int32_t(sizeof(Record)));
    return true;
}

int32_t XRStats::SetStatFloat(uint32_t index, float value)
{
    const int32_t highest = s_XRStatIndexCounter.load(std::memory_order_acquire);
    XRStats* stats = GetIfExists();
    // The test for a negative highest has to come before the cast: -1 as uint32_t is 4294967295,
    // which would let nearly any index through.
    if (index == kLudexXRStatInvalid || highest < 0 || index > uint32_t(highest) || stats == nullptr)
        return kLudexXRInvalidArgument;
    if (!stats->Queue(Record{int32_t(index), value, t_XRStatFrame}))
    {
        LUDEX_LOG_AT(kLogModeError, kXRStatsSource, 0,
            "XRStats::SetStatFloat failed. Stats queue full! Stats for this frame will be lost.");
        return kLudexXRFailure;
    }
    return kLudexXRSuccess;
}

int32_t XRStats::IncrementStatFrame()
{
    ++t_XRStatFrame;
    return kLudexXRSuccess;
}

int32_t XRStats::UnregisterStatSource(LudexSubsystemHandle handle)
{
    auto found = m_Sources.find(handle);
    if (found == m_Sources.end())
        return kLudexXRInvalidArgument;
    m_Sources.erase(found);
    // Teardown deletes this object, so no member may be touched after the call.
    if (m_Sources.empty())
        Teardown();
    return kLudexXRSuccess;
}

bool XRStats::GetStat(LudexSubsystemHandle handle, const char* name, float& value) const
{
    auto source = m_Sources.find(handle);
    if (source == m_Sources.end() || name == nullptr)
        return false;
    auto stat = source->second.find(core::string(name));
    // A stat defined since the last ProcessFrame has no slot in the table yet and is reported as
    // unknown until the next one.
    if (stat == source->second.end() || stat->second >= m_Values.size())
        return false;
    value = m_Values[stat->second];
    return true;
}

// With m_ProcessedFrame at 5, a record tagged 5 is applied, one tagged 4 is dropped as late, and
// one tagged 6 is held back for the next call. If a stat has several records for one frame, the
// last one read wins.
void XRStats::ProcessFrame()
{
    const int32_t highest = s_XRStatIndexCounter.load(std::memory_order_acquire);
    // Index 4 as the highest needs five slots; new slots start at zero and existing values stay.
    if (highest >= 0 && m_Values.size() < size_t(highest) + 1)
        m_Values.resize_initialized(size_t(highest) + 1, 0.0f);
    dynamic_array<Record> later(kMemTempAlloc);
    Record record;
    while (m_Queue.PeekNextSize() == int32_t(sizeof(Record)) && m_Queue.ReadNext(&record))
    {
        if (record.frame == int32_t(m_ProcessedFrame))
        {
            if (record.statIndex >= 0 && size_t(record.statIndex) < m_Values.size())
                m_Values[record.statIndex] = record.value;
        }
        else if (record.frame > int32_t(m_ProcessedFrame))
            later.push_back(record);
    }
    // Records that find no room are dropped: the queue stays whole.
    for (uint32_t index : m_ResetList)
        Queue(Record{int32_t(index), 0.0f, int32_t(m_ProcessedFrame + 1)});
    // Held records go back only after the draining loop has ended, since it would otherwise read
    // them again. They also follow the zeroes queued above, so a value already waiting for the
    // next frame overrides that stat's reset.
    for (const Record& kept : later)
        Queue(kept);
    ++m_ProcessedFrame;
}
