// Named float statistics that XR providers publish per subsystem: registered on the main thread,
// set from any thread through a lock-free queue tagged with the setter thread's stat frame, and
// applied on the main thread once per frame so that values of one frame appear together.
#pragma once

#include <cstdint>
#include <map>

#include "Modules/XR/XRProviderInterface.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Threads/MultiWriterSingleReaderAtomicCircularBuffer.h"
#include "Runtime/Utilities/dynamic_array.h"

class XRStats
{
public:
    static constexpr int32_t kQueueBytes = 32768;

    XRStats();
    ~XRStats();
    XRStats(const XRStats&) = delete;
    XRStats& operator=(const XRStats&) = delete;

    // The store, created on first use (its frame callbacks registered); torn down when its last
    // source unregisters.
    static XRStats& Get();
    static XRStats* GetIfExists();
    static void Teardown();

    int32_t RegisterStatSource(LudexSubsystemHandle handle);
    static uint32_t RegisterStatDefinition(LudexSubsystemHandle handle, const char* name, uint32_t flags);
    static int32_t SetStatFloat(uint32_t index, float value);
    static int32_t IncrementStatFrame();
    int32_t UnregisterStatSource(LudexSubsystemHandle handle);

    // The current value of a source's stat: false when the handle, the name or a value is unknown.
    bool GetStat(LudexSubsystemHandle handle, const char* name, float& value) const;

    // The per-frame processing (XR list 5).
    void ProcessFrame();
    uint32_t GetProcessedFrame() const { return m_ProcessedFrame; }
    // The calling thread's stat frame number.
    static int32_t GetThreadStatFrame();

private:
    struct Record
    {
        int32_t statIndex;
        float value;
        int32_t frame;
    };
    typedef std::map<core::string, uint32_t, std::less<core::string>,
        stl_allocator<std::pair<const core::string, uint32_t>, kMemVRId>>
        NameMap;
    typedef std::map<LudexSubsystemHandle, NameMap, std::less<LudexSubsystemHandle>,
        stl_allocator<std::pair<LudexSubsystemHandle const, NameMap>, kMemVRId>>
        SourceMap;

    uint32_t DefineStat(LudexSubsystemHandle handle, const char* name, uint32_t flags);
    bool Queue(const Record& record);
    void RegisterCallbacks();
    void UnregisterCallbacks();

    SourceMap m_Sources;
    MultiWriterSingleReaderAtomicCircularBuffer m_Queue;
    dynamic_array<float> m_Values;
    dynamic_array<uint32_t> m_ResetList;
    uint32_t m_ProcessedFrame;
};

// The interface table registered under the stats GUID.
const LudexXRStatsInterface& GetXRStatsInterface();
