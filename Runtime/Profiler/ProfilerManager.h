// The registry of profiler markers by name and number, the listener lists for created categories,
// created markers and frames, and the marker recorders. Also keeps the time since start-up.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/hash_map.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/dynamic_array.h"

class ProfilerManager;

// Accumulates the time spent between a marker's begin and end events, per frame.
class MarkerRecorder
{
public:
    static void OnMarkerEvent(const ProfilerMarker* marker, uint16_t eventType, uint16_t eventDataCount,
        const void* eventData, void* userData);

    void SetEnabled(bool enabled);
    bool IsEnabled() const { return m_Enabled.load(std::memory_order_acquire) != 0; }
    // Only events of this thread are counted; null counts every thread.
    void SetThreadFilter(const Thread::ThreadID* thread);
    // Ends the current frame at the current ticks: its totals become the last-frame values and open
    // samples continue into the next frame.
    void CollectFrame() { CollectFrame(static_cast<int64_t>(GetTicks())); }
    void CollectFrame(int64_t now);

    int64_t GetLastFrameTicks();
    uint64_t GetLastFrameSampleCount();
    int32_t GetOpenSamples()
    {
        ReadWriteSpinLock::AutoReadLock lock(m_Lock);
        return m_OpenSamples;
    }

    static uint64_t GetTicks();

private:
    friend class ProfilerManager;
    MarkerRecorder();
    void OnEvent(uint16_t eventType);

    ProfilerMarkerCallbackNode m_Node;  // first: the recorder is its own callback node
    std::atomic<int32_t> m_Enabled;
    std::atomic<bool> m_HasThreadFilter;
    Thread::ThreadID m_Thread;
    int32_t m_OpenSamples;
    ReadWriteSpinLock m_Lock;
    int64_t m_ElapsedTicks;
    uint64_t m_SampleCount;
    ReadWriteSpinLock m_LastFrameLock;
    int64_t m_LastFrameTicks;
    uint64_t m_LastFrameSampleCount;
    ProfilerMarkerCallbackNode** m_ListHead;
    int32_t m_References;
};

class ProfilerManager
{
public:
    typedef void (*CreateCategoryCallback)(uint16_t category, void* userData);
    typedef void (*CreateMarkerCallback)(const ProfilerMarker* marker, void* userData);
    typedef void (*FrameCallback)(void* userData);

    explicit ProfilerManager(MemLabelId label);
    ~ProfilerManager();
    ProfilerManager(const ProfilerManager&) = delete;
    ProfilerManager& operator=(const ProfilerManager&) = delete;

    // Registers every marker of the static list (most recent first); listeners are not told.
    void RegisterStaticMarkers();
    // The marker to use: with `reuse`, a marker already registered under the name in the same
    // category (the new one takes its id); otherwise `marker` with a new id, announced to listeners.
    ProfilerMarker* RegisterMarker(ProfilerMarker* marker, bool notOwned, bool reuse);
    // A marker the manager owns, with its own copy of the name; merged into an existing marker of the
    // same name and category.
    ProfilerMarker* CreateMarker(uint16_t category, const char* name, uint16_t flags = 0);
    ProfilerMarker* GetMarker(const core::string& name);
    size_t GetMarkerCount();

    void RegisterCreateCategoryCallback(CreateCategoryCallback function, void* userData);
    void UnregisterCreateCategoryCallback(CreateCategoryCallback function, void* userData);
    void RegisterCreateMarkerCallback(CreateMarkerCallback function, void* userData);
    void UnregisterCreateMarkerCallback(CreateMarkerCallback function, void* userData);
    void RegisterFrameCallback(FrameCallback function, void* userData);
    void UnregisterFrameCallback(FrameCallback function, void* userData);
    // Ends a profiler frame: calls every frame callback once, in registration order. A callback may
    // register or unregister callbacks; changes apply from the next frame.
    void InvokeFrameCallbacks();

    void AddMarkerCallback(ProfilerMarkerCallbackNode* node, ProfilerMarkerCallbackNode** listHead);
    void RemoveMarkerCallback(ProfilerMarkerCallbackNode* node, ProfilerMarkerCallbackNode** listHead);

    MarkerRecorder* CreateRecorder(ProfilerMarkerCallbackNode** listHead);
    void ReleaseRecorder(MarkerRecorder* recorder);

private:
    struct NameHasher
    {
        uint32_t operator()(const core::string& name) const;
    };
    struct Listener
    {
        void* function;
        void* userData;
    };
    struct ListenerList
    {
        explicit ListenerList(MemLabelId label) : entries(label) {}
        Mutex mutex;
        dynamic_array<Listener> entries;
    };
    static void Unregister(ListenerList& list, void* function, void* userData);
    void AppendMarker(ProfilerMarker* marker, bool notOwned);
    static ProfilerMarker* Untag(uintptr_t entry) { return reinterpret_cast<ProfilerMarker*>(entry & ~uintptr_t(1)); }
    void FreeOwnedMarker(ProfilerMarker* marker);

    int32_t m_LastMarkerId;
    ReadWriteLock m_MarkersLock;
    core::hash_map<core::string, ProfilerMarker*, NameHasher> m_MarkersByName;
    dynamic_array<uintptr_t> m_Markers;  // bit 0 set: not owned by the manager
    ListenerList m_CategoryListeners;
    ListenerList m_MarkerListeners;
    ListenerList m_FrameCallbacks;
    ReadWriteSpinLock m_CallbackLock;
    Mutex m_RecordersMutex;
    dynamic_array<MarkerRecorder*> m_Recorders;
    Mutex m_ReleasedMutex;
    dynamic_array<MarkerRecorder*> m_ReleasedRecorders[2];
    int32_t m_CurrentReleased;
    MemLabelId m_Label;
};

// The manager, or null before start-up and after shutdown.
ProfilerManager* GetProfilerManagerPtr();
// Start-up and shutdown of the manager (run by their registration node).
void InitializeProfilerManager();
void CleanupProfilerManager();

// Seconds since the time base was first taken.
double GetTimeSinceStartup();
