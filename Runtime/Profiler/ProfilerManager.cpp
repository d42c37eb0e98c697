/*
 * Gives named profiler markers their IDs and lets recorders measure the time spent in them. Static
 * markers put themselves on a global list as they are constructed, and the manager registers that
 * list when it starts; CreateMarker builds markers that the manager owns. Emitting an event walks
 * a marker's callback list without a lock, so nodes are published atomically and released
 * recorders stay allocated. A recorder adds up ticks as events arrive, and CollectFrame moves the
 * sum into the last-frame values that readers see.
 */
#include "Runtime/Profiler/ProfilerManager.h"

#include <cstring>
#include <new>
#include <xxhash.h>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Profiler/ProfilerCategories.h"
#include "Runtime/Utilities/PlatformTime.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    constexpr uint32_t kMarkerNameHashSeed = 0x8F37154B;

    // Both pointers are constant-initialized, so marker constructors in other source files can use
    // them before this file's own static objects are constructed.
    ProfilerMarker* s_StaticMarkers = nullptr;
    std::atomic<ProfilerManager*> s_ProfilerManager{nullptr};

    // Pairs with the release in StoreNext: a thread that sees a node through a link also sees the
    // function, user data and next pointer written before it was linked.
    inline ProfilerMarkerCallbackNode* LoadNext(ProfilerMarkerCallbackNode* const* link)
    {
        return __atomic_load_n(link, __ATOMIC_ACQUIRE);
    }
    inline void StoreNext(ProfilerMarkerCallbackNode** link, ProfilerMarkerCallbackNode* node)
    {
        __atomic_store_n(link, node, __ATOMIC_RELEASE);
    }

    void InitializeProfilerManagerCallback(void*)
    {
        InitializeProfilerManager();
    }
    void CleanupProfilerManagerCallback(void*)
    {
        CleanupProfilerManager();
    }
    RegisterRuntimeInitializeAndCleanup s_ProfilerManagerNode(&InitializeProfilerManagerCallback,
        &CleanupProfilerManagerCallback, -200);

    // The moment of construction is the zero point for GetTimeSinceStartup.
    struct StartupTime
    {
        StartupTime() : seconds(GetPlatformTimeSeconds()) {}
        double seconds;
    };
    RuntimeStatic<StartupTime, true> s_StartupTime(kMemPermanent, 16, "Profiler", "StartupTime");
}

// ---- ProfilerMarker

ProfilerMarker::ProfilerMarker(uint16_t category_, const char* name_, uint16_t flags_)
    : callbacks(nullptr)
    , id(-1)
    , flags(flags_)
    , category(category_)
    , name(name_)
    , ownedStrings(nullptr)
    , nextStatic(nullptr)
{
    // Pushes the marker onto the list without a lock. A failed exchange, which may also be
    // spurious, reloads head, so nextStatic has to be set again on each try.
    ProfilerMarker* head = __atomic_load_n(&s_StaticMarkers, __ATOMIC_ACQUIRE);
    do
    {
        nextStatic = head;
    } while (!__atomic_compare_exchange_n(&s_StaticMarkers, &head, this, true, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE));
    // Before the manager exists the marker only waits on the list, with ID -1, until
    // RegisterStaticMarkers reaches it.
    if (ProfilerManager* manager = GetProfilerManagerPtr())
        manager->RegisterMarker(this, true, true);
}

// Neither joins the static list nor registers itself. CreateMarker does the registration, and may
// free the marker again if an equal one exists.
ProfilerMarker::ProfilerMarker(uint16_t category_, const char* name_, uint16_t flags_, DynamicTag)
    : callbacks(nullptr)
    , id(-1)
    , flags(flags_)
    , category(category_)
    , name(name_)
    , ownedStrings(nullptr)
    , nextStatic(nullptr)
{
}

ProfilerMarker* ProfilerMarker::GetStaticListHead()
{
    return __atomic_load_n(&s_StaticMarkers, __ATOMIC_ACQUIRE);
}

// Runs the callbacks on the calling thread with no lock held. The next link is read only after the
// callback returns, so a node must stay readable even when it is unlinked meanwhile.
void ProfilerMarker::Emit(ProfilerMarkerCallbackNode* node, uint16_t eventType) const
{
    for (; node != nullptr; node = LoadNext(&node->next))
        node->function(this, eventType, 0, nullptr, node->userData);
}

// ---- MarkerRecorder

MarkerRecorder::MarkerRecorder()
    : m_Enabled(0)
    , m_HasThreadFilter(false)
    , m_Thread()
    , m_OpenSamples(0)
    , m_ElapsedTicks(0)
    , m_SampleCount(0)
    , m_LastFrameTicks(0)
    , m_LastFrameSampleCount(0)
    , m_ListHead(nullptr)
    , m_References(1)
{
    // The list node is part of the recorder, so linking it allocates nothing, and userData leads
    // back from the static callback to the recorder.
    m_Node.function = &MarkerRecorder::OnMarkerEvent;
    m_Node.userData = this;
    m_Node.next = nullptr;
}

uint64_t MarkerRecorder::GetTicks()
{
    return GetHighPrecisionTicks();
}

void MarkerRecorder::SetThreadFilter(const Thread::ThreadID* thread)
{
    if (thread != nullptr)
        m_Thread = *thread;
    // Stored after the thread ID, with release order, so that an event that sees the filter
    // switched on also sees which thread it names.
    m_HasThreadFilter.store(thread != nullptr, std::memory_order_release);
}

void MarkerRecorder::OnMarkerEvent(const ProfilerMarker*, uint16_t eventType, uint16_t, const void*, void* userData)
{
    static_cast<MarkerRecorder*>(userData)->OnEvent(eventType);
}

// Keeps a running sum instead of start times: a begin subtracts the current ticks and an end adds
// them. A sample from 100 to 130 gives -100 + 130 = 30, and nested or parallel samples add up the
// same way.
void MarkerRecorder::OnEvent(uint16_t eventType)
{
    if (m_Enabled.load(std::memory_order_acquire) == 0)
        return;
    if (m_HasThreadFilter.load(std::memory_order_acquire) && !Thread::IsCurrentThread(m_Thread))
        return;
    // Read before the lock is taken, so waiting for the lock does not shift the recorded moment.
    const int64_t now = static_cast<int64_t>(GetTicks());
    ReadWriteSpinLock::AutoWriteLock lock(m_Lock);
    if (eventType == kProfilerMarkerEventBegin)
    {
        m_ElapsedTicks -= now;
        m_SampleCount += 1;
        m_OpenSamples += 1;
    }
    else if (eventType == kProfilerMarkerEventEnd && m_OpenSamples > 0)
    {
        m_ElapsedTicks += now;
        m_OpenSamples -= 1;
    }
}

void MarkerRecorder::CollectFrame(int64_t now)
{
    int64_t total;
    uint64_t frameCount;
    {
        ReadWriteSpinLock::AutoWriteLock lock(m_Lock);
        // Closes open samples at the frame boundary. A sample begun at 100 and still open at 150
        // gives -100 + 150 = 50 for this frame; the sum then restarts at -150, so an end at 170
        // adds 20 to the next one.
        total = m_ElapsedTicks + now * m_OpenSamples;
        frameCount = m_SampleCount;
        // Open samples continue into the new frame.
        m_ElapsedTicks = -(now * m_OpenSamples);
        // A sample still open counts once more in the new frame.
        m_SampleCount = static_cast<uint64_t>(m_OpenSamples);
    }
    // The first lock is already released here, so the two are not held together and readers of the
    // last frame do not hold up incoming events.
    ReadWriteSpinLock::AutoWriteLock lock(m_LastFrameLock);
    m_LastFrameTicks = total;
    m_LastFrameSampleCount = frameCount;
}

void MarkerRecorder::SetEnabled(bool enabled)
{
    if (IsEnabled() == enabled)
        return;
    if (enabled)
    {
        m_Enabled.store(1, std::memory_order_release);
        return;
    }
    // Cleared first so that new events are turned away, then the unfinished frame is published.
    // The reset below drops the samples still open, so their ends are ignored if recording is
    // switched on again.
    m_Enabled.store(0, std::memory_order_release);
    CollectFrame();
    ReadWriteSpinLock::AutoWriteLock lock(m_Lock);
    m_OpenSamples = 0;
    m_ElapsedTicks = 0;
    m_SampleCount = 0;
}

// Returns what the latest CollectFrame stored, not the frame still running.
int64_t MarkerRecorder::GetLastFrameTicks()
{
    ReadWriteSpinLock::AutoReadLock lock(m_LastFrameLock);
    return m_LastFrameTicks;
}

uint64_t MarkerRecorder::GetLastFrameSampleCount()
{
    ReadWriteSpinLock::AutoReadLock lock(m_LastFrameLock);
    return m_LastFrameSampleCount;
}

// ---- ProfilerManager

uint32_t ProfilerManager::NameHasher::operator()(const core::string& name) const
{
    return XXH32(name.data(), name.size(), kMarkerNameHashSeed);
}

ProfilerManager::ProfilerManager(MemLabelId label)
    : m_LastMarkerId(-1)
    , m_MarkersByName(label)
    , m_Markers(label)
    , m_CategoryListeners(label)
    , m_MarkerListeners(label)
    , m_FrameCallbacks(label)
    , m_Recorders(label)
    , m_ReleasedRecorders{dynamic_array<MarkerRecorder*>(label), dynamic_array<MarkerRecorder*>(label)}
    , m_CurrentReleased(0)
    , m_Label(label)
{
}

// Released recorders were unlinked in ReleaseRecorder, so only the live ones need it here, before
// any recorder memory is freed.
ProfilerManager::~ProfilerManager()
{
    // Live recorders leave their markers' lists first: static markers outlive the manager.
    for (MarkerRecorder* recorder : m_Recorders)
        RemoveMarkerCallback(&recorder->m_Node, recorder->m_ListHead);
    for (dynamic_array<MarkerRecorder*>* list : {&m_ReleasedRecorders[0], &m_ReleasedRecorders[1], &m_Recorders})
    {
        for (MarkerRecorder* recorder : *list)
        {
            recorder->~MarkerRecorder();
            LUDEX_FREE(m_Label, recorder);
        }
        list->clear_dealloc();
    }

    ReadWriteLock::AutoWriteLock lock(m_MarkersLock);
    for (uintptr_t entry : m_Markers)
    {
        // Bit 0 marks a marker the manager does not own; static markers are such and must not be
        // freed.
        if ((entry & 1) == 0)
            FreeOwnedMarker(Untag(entry));
    }
    m_Markers.clear_dealloc();
    m_MarkersByName.clear();
}

void ProfilerManager::FreeOwnedMarker(ProfilerMarker* marker)
{
    for (ProfilerMarkerOwnedString* s = marker->ownedStrings; s != nullptr;)
    {
        // Read before the block holding it is freed.
        ProfilerMarkerOwnedString* next = s->next;
        LUDEX_FREE(m_Label, s);
        s = next;
    }
    marker->~ProfilerMarker();
    LUDEX_FREE(m_Label, marker);
}

void ProfilerManager::AppendMarker(ProfilerMarker* marker, bool notOwned)
{
    // Marker addresses are even, which leaves bit 0 free for the ownership tag: a static marker at
    // 0x1000 is stored as 0x1001. Entries must go through Untag before use.
    m_Markers.push_back(reinterpret_cast<uintptr_t>(marker) | (notOwned ? 1 : 0));
}

// Walks the list from the newest marker to the oldest. With A, B and a second A constructed in
// that order, a fresh manager gives the second A ID 0, B ID 1, and the first A shares ID 0.
void ProfilerManager::RegisterStaticMarkers()
{
    ReadWriteLock::AutoWriteLock lock(m_MarkersLock);
    for (ProfilerMarker* marker = ProfilerMarker::GetStaticListHead(); marker != nullptr; marker = marker->nextStatic)
    {
        core::string name(marker->name, m_Label);
        auto it = m_MarkersByName.find(name);
        if (it == m_MarkersByName.end())
        {
            m_MarkersByName.insert(name, marker);
            __atomic_store_n(&marker->id, ++m_LastMarkerId, __ATOMIC_RELEASE);
        }
        else
            __atomic_store_n(&marker->id, it->second->GetId(), __ATOMIC_RELEASE);
        AppendMarker(marker, true);
    }
}

// Returns the marker to use, which may be an earlier one. With reuse set, a second "Foo" of the
// same category takes the first one's ID, is not appended and tells no listener. A "Foo" of
// another category gets an ID and entry of its own, while name lookup still finds the first.
ProfilerMarker* ProfilerManager::RegisterMarker(ProfilerMarker* marker, bool notOwned, bool reuse)
{
    // Held from before the marker is added until the listeners have run, so a listener registering
    // at the same time cannot miss the marker. The markers lock is taken second, as in
    // RegisterCreateMarkerCallback; the opposite order could deadlock.
    Mutex::AutoLock listLock(m_MarkerListeners.mutex);
    {
        ReadWriteLock::AutoWriteLock lock(m_MarkersLock);
        core::string name(marker->name, m_Label);
        auto it = m_MarkersByName.find(name);
        if (it == m_MarkersByName.end())
            m_MarkersByName.insert(name, marker);
        else if (reuse && it->second->category == marker->category)
        {
            __atomic_store_n(&marker->id, it->second->GetId(), __ATOMIC_RELEASE);
            return it->second;
        }
        __atomic_store_n(&marker->id, ++m_LastMarkerId, __ATOMIC_RELEASE);
        AppendMarker(marker, notOwned);
    }
    for (const Listener& listener : m_MarkerListeners.entries)
        reinterpret_cast<CreateMarkerCallback>(listener.function)(marker, listener.userData);
    return marker;
}

// Copies the name into a block the marker owns, so the caller's string may go away afterwards; a
// null name becomes an empty one.
ProfilerMarker* ProfilerManager::CreateMarker(uint16_t category, const char* name, uint16_t flags)
{
    const size_t length = name ? std::strlen(name) : 0;
    ProfilerMarkerOwnedString* text = static_cast<ProfilerMarkerOwnedString*>(
        LUDEX_MALLOC(m_Label, sizeof(ProfilerMarkerOwnedString) + length));
    text->next = nullptr;
    if (length > 0)
        std::memcpy(text->text, name, length);
    text->text[length] = '\0';
    void* memory = LUDEX_MALLOC(m_Label, sizeof(ProfilerMarker));
    ProfilerMarker* marker = new (memory) ProfilerMarker(category, text->text, flags, ProfilerMarker::DynamicTag());
    marker->ownedStrings = text;
    ProfilerMarker* used = RegisterMarker(marker, false, true);
    // An equal marker was registered already, so the new one is freed with its name. Callers must
    // use the returned pointer.
    if (used != marker)
        FreeOwnedMarker(marker);
    return used;
}

ProfilerMarker* ProfilerManager::GetMarker(const core::string& name)
{
    ReadWriteLock::AutoReadLock lock(m_MarkersLock);
    auto it = m_MarkersByName.find(name);
    return it == m_MarkersByName.end() ? nullptr : it->second;
}

// Counts entries, not distinct names: static markers that share a name and an ID each have one.
size_t ProfilerManager::GetMarkerCount()
{
    ReadWriteLock::AutoReadLock lock(m_MarkersLock);
    return m_Markers.size();
}

// Removes the first entry where both function and user data match, so a pair registered twice has
// to be unregistered twice. An unknown pair changes nothing.
void ProfilerManager::Unregister(ListenerList& list, void* function, void* userData)
{
    Mutex::AutoLock lock(list.mutex);
    for (size_t i = 0; i < list.entries.size(); ++i)
    {
        if (list.entries[i].function == function && list.entries[i].userData == userData)
        {
            list.entries.erase(list.entries.begin() + i);
            return;
        }
    }
}

void ProfilerManager::RegisterCreateCategoryCallback(CreateCategoryCallback function, void* userData)
{
    Mutex::AutoLock lock(m_CategoryListeners.mutex);
    m_CategoryListeners.entries.push_back(Listener{reinterpret_cast<void*>(function), userData});
    for (uint16_t category = 0; category < kProfilerCategoryCount; ++category)
    {
        for (const Listener& listener : m_CategoryListeners.entries)
            reinterpret_cast<CreateCategoryCallback>(listener.function)(category, listener.userData);
    }
}

void ProfilerManager::UnregisterCreateCategoryCallback(CreateCategoryCallback function, void* userData)
{
    Unregister(m_CategoryListeners, reinterpret_cast<void*>(function), userData);
}

void ProfilerManager::RegisterCreateMarkerCallback(CreateMarkerCallback function, void* userData)
{
    Mutex::AutoLock lock(m_MarkerListeners.mutex);
    m_MarkerListeners.entries.push_back(Listener{reinterpret_cast<void*>(function), userData});
    ReadWriteLock::AutoReadLock markersLock(m_MarkersLock);
    for (uintptr_t entry : m_Markers)
    {
        for (const Listener& listener : m_MarkerListeners.entries)
            reinterpret_cast<CreateMarkerCallback>(listener.function)(Untag(entry), listener.userData);
    }
}

void ProfilerManager::UnregisterCreateMarkerCallback(CreateMarkerCallback function, void* userData)
{
    Unregister(m_MarkerListeners, reinterpret_cast<void*>(function), userData);
}

void ProfilerManager::RegisterFrameCallback(FrameCallback function, void* userData)
{
    Mutex::AutoLock lock(m_FrameCallbacks.mutex);
    m_FrameCallbacks.entries.push_back(Listener{reinterpret_cast<void*>(function), userData});
}

void ProfilerManager::UnregisterFrameCallback(FrameCallback function, void* userData)
{
    Unregister(m_FrameCallbacks, reinterpret_cast<void*>(function), userData);
}

void ProfilerManager::InvokeFrameCallbacks()
{
    // The callbacks run on a copy, outside the mutex, so they can register or unregister others.
    // One that is removed while the loop runs may still be called once.
    dynamic_array<Listener> callbacks(kMemTempAlloc);
    {
        Mutex::AutoLock lock(m_FrameCallbacks.mutex);
        callbacks = m_FrameCallbacks.entries;
    }
    for (const Listener& listener : callbacks)
        reinterpret_cast<FrameCallback>(listener.function)(listener.userData);
}

void ProfilerManager::AddMarkerCallback(ProfilerMarkerCallbackNode* node, ProfilerMarkerCallbackNode** listHead)
{
    ReadWriteSpinLock::AutoWriteLock lock(m_CallbackLock);
    // The node must point at the old head before it becomes visible, or a thread walking the list
    // would lose the rest of it. The lock only orders writers.
    node->next = LoadNext(listHead);
    StoreNext(listHead, node);
}

void ProfilerManager::RemoveMarkerCallback(ProfilerMarkerCallbackNode* node, ProfilerMarkerCallbackNode** listHead)
{
    ReadWriteSpinLock::AutoWriteLock lock(m_CallbackLock);
    for (ProfilerMarkerCallbackNode** link = listHead; *link != nullptr; link = &(*link)->next)
    {
        if (*link == node)
        {
            // The node keeps its own `next`, so a thread standing on it walks on correctly.
            StoreNext(link, LoadNext(&node->next));
            return;
        }
    }
}

// The recorder starts with one reference and disabled, so it is linked at once but measures
// nothing until SetEnabled(true).
MarkerRecorder* ProfilerManager::CreateRecorder(ProfilerMarkerCallbackNode** listHead)
{
    void* memory = LUDEX_MALLOC_ALIGNED(m_Label, sizeof(MarkerRecorder), 64);
    MarkerRecorder* recorder = new (memory) MarkerRecorder();
    recorder->m_ListHead = listHead;
    {
        Mutex::AutoLock lock(m_RecordersMutex);
        m_Recorders.push_back(recorder);
    }
    AddMarkerCallback(&recorder->m_Node, listHead);
    return recorder;
}

void ProfilerManager::ReleaseRecorder(MarkerRecorder* recorder)
{
    if (recorder == nullptr)
        return;
    {
        Mutex::AutoLock lock(m_RecordersMutex);
        // Only the last reference goes on to disable and unlink the recorder.
        if (--recorder->m_References > 0)
            return;
        recorder->SetEnabled(false);
        RemoveMarkerCallback(&recorder->m_Node, recorder->m_ListHead);
        for (size_t i = 0; i < m_Recorders.size(); ++i)
        {
            if (m_Recorders[i] == recorder)
            {
                // The order of live recorders does not matter, so the last one fills the gap.
                m_Recorders[i] = m_Recorders.back();
                m_Recorders.pop_back();
                break;
            }
        }
    }
    // Kept allocated: a thread may still be walking past it.
    Mutex::AutoLock lock(m_ReleasedMutex);
    m_ReleasedRecorders[m_CurrentReleased].push_back(recorder);
}

// ---- start-up and shutdown

ProfilerManager* GetProfilerManagerPtr()
{
    return s_ProfilerManager.load(std::memory_order_acquire);
}

void InitializeProfilerManager()
{
    if (GetProfilerManagerPtr() != nullptr)
        return;
    void* memory = LUDEX_MALLOC_ALIGNED(kMemProfiler, sizeof(ProfilerManager), 64);
    ProfilerManager* manager = new (memory) ProfilerManager(kMemProfiler);
    s_ProfilerManager.store(manager, std::memory_order_release);
    manager->RegisterStaticMarkers();
}

void CleanupProfilerManager()
{
    // Taking the pointer out first means that others find no manager while it is being destroyed,
    // and a second call does nothing.
    ProfilerManager* manager = s_ProfilerManager.exchange(nullptr, std::memory_order_acq_rel);
    if (manager == nullptr)
        return;
    // The manager was built with placement new in aligned memory, so destruction and freeing are
    // separate steps.
    manager->~ProfilerManager();
    LUDEX_FREE(kMemProfiler, manager);
}

double GetTimeSinceStartup()
{
    return GetPlatformTimeSeconds() - s_StartupTime->seconds;
}
