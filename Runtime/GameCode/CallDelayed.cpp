/*
 * Keeps callbacks in a multimap sorted by due time and runs the due ones from Update. Records name
 * their object by instance ID, so an object that has gone is noticed when the call comes up.
 * Callbacks and cleanups may change the container while Update walks it: m_NextToRun holds the
 * pass's next position and is moved on when the record there is removed. A change that may make
 * the container empty or non-empty is followed by NoteRecordsChanged, which keeps the flag shared
 * by all managers current.
 */
#include "Runtime/GameCode/CallDelayed.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Allocator/ManagedTempMemScope.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"

LUDEX_IMPLEMENT_CLASS(DelayedCallManager, GlobalGameManager, 98, "")

namespace
{
    // Main thread only, as the managers are.
    int s_ManagersWithRecords = 0;
    // Kept equal to s_ManagersWithRecords > 0, so that holders of the pointer from
    // GetAnyRecordsWord can poll it without asking for a manager.
    bool s_AnyRecords = false;

    // A NaN time compares false with every key and would break the multimap's order, holding back
    // every record stored after it: it is kept as never due instead.
    double OrderedTime(double time)
    {
        return std::isnan(time) ? std::numeric_limits<double>::infinity() : time;
    }

    // The live object of an instance ID, without loading anything.
    Object* FindLiveObject(int32_t instanceID)
    {
        InstanceIDToObjectMap* map = Object::GetInstanceIDToObjectMap();
        if (instanceID == 0 || !map)
            return nullptr;
        auto it = map->find(instanceID);
        return it != map->end() ? it->second : nullptr;
    }
}

DelayedCallManager::DelayedCallManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_NextToRun(m_CallObjects.end()), m_UpdateCount(0)
{
}

DelayedCallManager::~DelayedCallManager()
{
    // Drops what is left without callbacks or cleanups; those run earlier, in WillDestroy through
    // ClearAll. The note afterwards takes this manager out of the shared count.
    m_CallObjects.clear();
    NoteRecordsChanged();
}

void DelayedCallManager::NoteRecordsChanged()
{
    const bool any = !m_CallObjects.empty();
    // Only changes between empty and non-empty count: the first record adds one to the total, a
    // second changes nothing, and removing the last takes one off.
    if (any == m_CountedWithRecords)
        return;
    m_CountedWithRecords = any;
    s_ManagersWithRecords += any ? 1 : -1;
    s_AnyRecords = s_ManagersWithRecords > 0;
}

const bool* DelayedCallManager::GetAnyRecordsWord()
{
    return &s_AnyRecords;
}

void DelayedCallManager::WillDestroy()
{
    ClearAll();
    GameManager::WillDestroy();
}

void DelayedCallManager::CallDelayed(Callback callback, int32_t instanceID, void* userData, CleanupFunction cleanup,
    int32_t mode, float delaySeconds, float repeatRate)
{
    const ITimeSource& time = GetTimeSource();
    // Starts at the largest double so that the minimum works with either rate bit alone. With both
    // set the earlier clock wins: fixed time 1.98 and frame time 2.00 give 1.98.
    double t0 = std::numeric_limits<double>::max();
    if (mode & kRunFixedFrameRate)
        t0 = time.GetFixedTime();
    if (mode & kRunDynamicFrameRate)
        t0 = std::min(t0, time.GetFrameTime());
    if (!(mode & (kRunFixedFrameRate | kRunDynamicFrameRate)))
        t0 = time.GetCurTime();

    DelayedCallRecord record;
    record.time = OrderedTime(t0 + double(delaySeconds));
    // Stored in frame 10, such a record waits for frame 11; -1 lets it run in the current frame.
    record.frame = (mode & kWaitForNextFrame) ? time.GetFrameCount() + 1 : -1;
    record.repeatRate = repeatRate;
    record.repeat = repeatRate != 0.0f;
    record.userData = userData;
    record.callback = callback;
    record.cleanup = cleanup;
    record.instanceID = instanceID;
    record.mode = mode;
    // A record added by a callback carries the running pass's count, and Update skips it until the
    // next pass. Otherwise a zero-delay callback that schedules itself again could keep one pass
    // going forever.
    record.timeStamp = m_UpdateCount;
    // Equal keys go after the ones already stored.
    m_CallObjects.emplace(record.time, record);
    NoteRecordsChanged();
}

void DelayedCallManager::Remove(iterator it)
{
    // Erasing invalidates iterators to that element, so the running pass's saved position has to
    // leave it first.
    if (it == m_NextToRun)
        ++m_NextToRun;
    m_CallObjects.erase(it);
    NoteRecordsChanged();
}

void DelayedCallManager::CancelCallDelayed(int32_t instanceID, Callback callback, Predicate predicate,
    void* predicateData)
{
    for (iterator it = m_CallObjects.begin(); it != m_CallObjects.end();)
    {
        iterator current = it++;
        const DelayedCallRecord& record = current->second;
        if (record.instanceID != instanceID || record.callback != callback)
            continue;
        if (predicate && !predicate(record.userData, predicateData))
            continue;
        // Copied out because the erase ends the record's life. The cleanup runs after the erase,
        // so a cancel made inside it cannot find this record again.
        const CleanupFunction cleanup = record.cleanup;
        void* const userData = record.userData;
        if (current == m_NextToRun)
            ++m_NextToRun;
        m_CallObjects.erase(current);
        NoteRecordsChanged();
        if (cleanup)
            cleanup(userData);
        // The cleanup may have changed the container: restart from the pass's view of it.
        it = m_CallObjects.begin();
    }
}

void DelayedCallManager::CancelAllCallDelayed(int32_t instanceID, Callback a, Callback b)
{
    for (iterator it = m_CallObjects.begin(); it != m_CallObjects.end();)
    {
        iterator current = it++;
        const DelayedCallRecord& record = current->second;
        if (record.instanceID != instanceID || (record.callback != a && record.callback != b))
            continue;
        const CleanupFunction cleanup = record.cleanup;
        void* const userData = record.userData;
        Remove(current);
        if (cleanup)
            cleanup(userData);
        it = m_CallObjects.begin();
    }
}

bool DelayedCallManager::HasDelayedCall(int32_t instanceID, Callback callback, Predicate predicate,
    void* predicateData) const
{
    for (const auto& entry : m_CallObjects)
    {
        const DelayedCallRecord& record = entry.second;
        if (record.instanceID == instanceID && record.callback == callback &&
            (!predicate || predicate(record.userData, predicateData)))
            return true;
    }
    return false;
}

void DelayedCallManager::ClearAll()
{
    // Tests for emptiness each time round, so calls added by a callback or cleanup are drained as
    // well.
    while (!m_CallObjects.empty())
    {
        // Taken out before its callback runs, so that a cancel made by the callback cannot end it twice.
        const DelayedCallRecord record = m_CallObjects.begin()->second;
        Remove(m_CallObjects.begin());
        // These callbacks run now even if they are not due. Their return value is ignored, so the
        // cleanup follows either way, unlike in Update.
        if (record.mode & kRunOnClearAll)
            if (Object* object = FindLiveObject(record.instanceID))
                record.callback(object, record.userData);
        if (record.cleanup)
            record.cleanup(record.userData);
    }
    m_NextToRun = m_CallObjects.end();
}

void DelayedCallManager::Update(int32_t mask)
{
    // Temporary memory scripts take in the callbacks is freed when the pass ends.
    ManagedTempMemScope tempMemory;
    const ITimeSource& time = GetTimeSource();
    const double now = time.GetCurTime();
    const int32_t frame = time.GetFrameCount();
    // Raised before the walk, so records stored since the last pass no longer match the count and
    // may run.
    ++m_UpdateCount;

    iterator it = m_CallObjects.begin();
    while (it != m_CallObjects.end() && it->second.time <= now)
    {
        m_NextToRun = it;
        ++m_NextToRun;
        DelayedCallRecord& record = it->second;
        // Skipped records stay stored, for a pass with another mask or for a later frame.
        if ((record.mode & mask) == 0 || record.timeStamp == m_UpdateCount || record.frame > frame)
        {
            it = m_NextToRun;
            continue;
        }

        Object* object = FindLiveObject(record.instanceID);
        if (!object)
        {
            // The object is gone: the callback is dropped, but the user data still gets its
            // cleanup.
            const CleanupFunction cleanup = record.cleanup;
            void* const userData = record.userData;
            m_CallObjects.erase(it);
            NoteRecordsChanged();
            if (cleanup)
                cleanup(userData);
        }
        else if (record.repeat)
        {
            // The next call is stored before the callback runs, so the callback can cancel it. It
            // is timed from the due time, not from now: due at 2.0 with a rate of 0.5 and run at
            // 2.1, it comes next at 2.5. Inserting before erasing also keeps the container
            // non-empty, so no NoteRecordsChanged is needed.
            DelayedCallRecord copy = record;
            copy.time = OrderedTime(copy.time + double(copy.repeatRate));
            if (copy.mode & kWaitForNextFrame)
                copy.frame = frame + 1;
            m_CallObjects.emplace(copy.time, copy);
            m_CallObjects.erase(it);
            copy.callback(object, copy.userData);
        }
        else
        {
            // Erased before the callback, so a cancel from inside it cannot clean up the same data
            // twice. A callback that returns false suppresses the cleanup.
            const DelayedCallRecord copy = record;
            m_CallObjects.erase(it);
            NoteRecordsChanged();
            if (copy.callback(object, copy.userData) && copy.cleanup)
                copy.cleanup(copy.userData);
        }
        it = m_NextToRun;
    }
    m_NextToRun = m_CallObjects.end();
}

DelayedCallManager* GetDelayedCallManagerPtr()
{
    return static_cast<DelayedCallManager*>(GetManagerFromContext(kDelayedCallManager));
}
DelayedCallManager& GetDelayedCallManager()
{
    // Only for callers that know a manager is registered; DestroyObjectDelayed takes the pointer
    // form to handle its absence.
    return *GetDelayedCallManagerPtr();
}

namespace
{
    bool DestroyDelayedCallback(Object* object, void*)
    {
        DestroyObjectHighLevel(object);
        return false;
    }
}

void DestroyObjectDelayed(Object* object, float delaySeconds)
{
    DelayedCallManager* manager = GetDelayedCallManagerPtr();
    if (manager == nullptr)
    {
        // No manager means no frame loop that could ever run the call.
        LUDEX_LOG_ERROR("Destroy was called with no delayed call manager; the object is not destroyed.");
        return;
    }
    // A null object is stored as ID 0, which FindLiveObject does not resolve, so the call lapses
    // when due. With kRunOnClearAll a pending destruction is carried out by ClearAll instead of
    // being lost.
    manager->CallDelayed(&DestroyDelayedCallback, object ? object->GetInstanceID() : 0, nullptr, nullptr,
        DelayedCallManager::kRunOnClearAll | DelayedCallManager::kRunFixedFrameRate |
            DelayedCallManager::kRunDynamicFrameRate,
        delaySeconds, 0.0f);
}
