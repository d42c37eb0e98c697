#include "Runtime/PreloadManager/TimeSliceAwakeFromLoadQueue.h"

#include <cstddef>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/PreloadManager/PreloadClock.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/PersistentManager.h"

namespace
{
    // Classes whose objects are woken as soon as they are read; absent classes do not qualify.
    const char* const kTimeSlicedClasses[] = {"Material", "Sprite", "AnimationClip", "Texture", "AudioClip", "Mesh"};
    const size_t kTimeSlicedClassCount = sizeof(kTimeSlicedClasses) / sizeof(kTimeSlicedClasses[0]);

    // The classes above as a type table names them, looked up again only when the table or its size
    // changes: a name lookup for each class and read object took a few percent of a scene load.
    // One per thread, as both the loading thread and the main thread ask.
    struct TimeSlicedBases
    {
        const TypeManager* types = nullptr;
        uint32_t typeCount = 0;
        const ClassDescriptor* bases[kTimeSlicedClassCount] = {};
    };
    thread_local TimeSlicedBases t_TimeSlicedBases;

    const TimeSlicedBases& TimeSlicedBasesOf(const TypeManager& types)
    {
        TimeSlicedBases& cached = t_TimeSlicedBases;
        const uint32_t count = types.GetRuntimeTypes().count;
        if (cached.types != &types || cached.typeCount != count)
        {
            for (size_t i = 0; i < kTimeSlicedClassCount; ++i)
                cached.bases[i] = types.ClassNameToType(kTimeSlicedClasses[i], false);
            cached.types = &types;
            cached.typeCount = count;
        }
        return cached;
    }

    class SliceTimer
    {
    public:
        explicit SliceTimer(int32_t budgetMs) : m_Start(GetPreloadTicks()), m_Budget(budgetMs) {}
        bool BelowBudget() const { return PreloadTicksToRoundedMilliseconds(GetPreloadTicks() - m_Start) < m_Budget; }

    private:
        uint64_t m_Start;
        int64_t m_Budget;
    };

    // Registers and wakes one object; false when the integration lock is busy (nothing done then).
    bool TryIntegrate(int32_t instanceID)
    {
        PersistentManager* manager = GetPersistentManagerPtr();
        if (manager == nullptr)
            return true;
        if (!manager->TryLockIntegration())
            return false;
        manager->IntegrateThreadedObject(instanceID);
        return true;
    }
}

TimeSliceAwakeFromLoadQueue::TimeSliceAwakeFromLoadQueue()
    : m_IDRing(kMemSerialization), m_UploadRing(kMemSerialization)
{
}

TimeSliceAwakeFromLoadQueue::~TimeSliceAwakeFromLoadQueue()
{
    Destroy();
}

bool TimeSliceAwakeFromLoadQueue::QualifiesForTimeSlicedAwake(const ClassDescriptor* type)
{
    const TypeManager* types = TypeManager::GetPtr();
    if (type == nullptr || types == nullptr)
        return false;
    for (const ClassDescriptor* base : TimeSlicedBasesOf(*types).bases)
        if (base != nullptr && type->IsDerivedFrom(base))
            return true;
    return false;
}

void TimeSliceAwakeFromLoadQueue::QueueForTimeSlicedAwake(Object* object, void* userData)
{
    if (object == nullptr)
        return;
    TimeSliceAwakeFromLoadQueue& queue = *static_cast<TimeSliceAwakeFromLoadQueue*>(userData);
    const AsyncUploadTicket ticket = GetAsyncUploadManager().GetPendingUploadTicket(*object);
    if (!ticket.IsEmpty())
        queue.PushPendingUpload(ticket, object->GetInstanceID());
    else if (QualifiesForTimeSlicedAwake(object->GetType()))
        queue.PushID(object->GetInstanceID());
}

void TimeSliceAwakeFromLoadQueue::PushID(int32_t instanceID)
{
    m_IDRing.PushBack(instanceID);
}

void TimeSliceAwakeFromLoadQueue::PushPendingUpload(const AsyncUploadTicket& ticket, int32_t instanceID)
{
    PendingUploadItem item;
    item.uploadTicket = ticket;
    item.instanceID = instanceID;
    m_UploadRing.PushBack(item);
}

bool TimeSliceAwakeFromLoadQueue::IntegrateTimeSliced(int32_t budgetMs)
{
    const SliceTimer timer(budgetMs);
    // Objects whose device data is ready come first; one still uploading ends the slice, and the
    // next slice starts with it again.
    while (timer.BelowBudget())
    {
        size_t granted;
        const PendingUploadItem* item = m_UploadRing.BeginRead(1, granted);
        if (granted == 0)
            break;
        if (!GetAsyncUploadManager().IsTicketComplete(item->uploadTicket))
            return false;
        if (!TryIntegrate(item->instanceID))
            return false;
        m_UploadRing.EndRead(1);
    }
    while (timer.BelowBudget())
    {
        size_t granted;
        const int32_t* id = m_IDRing.BeginRead(1, granted);
        if (granted == 0)
            break;
        if (!TryIntegrate(*id))
            return false;
        m_IDRing.EndRead(1);
    }
    if (!m_IDRing.IsEmpty())
        return false;
    return m_UploadRing.IsEmpty();
}

void TimeSliceAwakeFromLoadQueue::Destroy()
{
    m_IDRing.Destroy();
    m_UploadRing.Destroy();
}

void CopyEntriesToTimeSliceQueue(PersistentManager& manager, TimeSliceAwakeFromLoadQueue& queue, int32_t lockFlags)
{
    // Handed over in wake order: group by group, each group in the order its objects were queued.
    AwakeFromLoadQueue awakeQueue(kMemTempAlloc);
    manager.CopyEntriesToAwakeQueue(awakeQueue, lockFlags);
    for (int32_t group = 0; group < AwakeFromLoadQueue::kGroupCount; ++group)
        for (const AwakeItem& item : awakeQueue.GetGroup(group))
            queue.PushID(item.instanceID);
}
