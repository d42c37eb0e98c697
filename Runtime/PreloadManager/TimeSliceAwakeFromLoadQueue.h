// The hand-over of freshly read objects from the loading thread to the main thread: the loading
// thread pushes instance IDs, the main thread registers and wakes them a few at a time within a
// millisecond budget. Objects with a pending upload to the graphics device wait in a ring of
// their own and are woken first, once their upload has finished.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/Utilities/dynamic_ringbuffer.h"

class Object;
class PersistentManager;
struct ClassDescriptor;

struct PendingUploadItem
{
    AsyncUploadTicket uploadTicket;
    int32_t instanceID;
};

class TimeSliceAwakeFromLoadQueue
{
public:
    TimeSliceAwakeFromLoadQueue();
    ~TimeSliceAwakeFromLoadQueue();
    TimeSliceAwakeFromLoadQueue(const TimeSliceAwakeFromLoadQueue&) = delete;
    TimeSliceAwakeFromLoadQueue& operator=(const TimeSliceAwakeFromLoadQueue&) = delete;

    // Loading thread, after each object is read (a LoadProgress callback; the user data is the queue).
    static void QueueForTimeSlicedAwake(Object* object, void* queue);
    // Materials, sprites, animation clips, textures, audio clips, meshes and their subclasses.
    static bool QualifiesForTimeSlicedAwake(const ClassDescriptor* type);

    // Loading thread.
    void PushID(int32_t instanceID);
    void PushPendingUpload(const AsyncUploadTicket& ticket, int32_t instanceID);

    // Main thread: integrates until the budget (milliseconds) is used up. True once both rings are
    // empty. Never waits: a held integration lock or an unfinished upload ends the slice.
    bool IntegrateTimeSliced(int32_t budgetMs);

    // Frees both rings' blocks. The loading thread must be done with the queue.
    void Destroy();

private:
    dynamic_ringbuffer<int32_t> m_IDRing;
    dynamic_ringbuffer<PendingUploadItem> m_UploadRing;
};

// Pushes the ID of every object the persistent manager has read, in wake order, without removing
// the entries.
void CopyEntriesToTimeSliceQueue(PersistentManager& manager, TimeSliceAwakeFromLoadQueue& queue, int32_t lockFlags);
