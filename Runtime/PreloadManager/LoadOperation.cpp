/*
 * Perform reads the listed objects while a progress callback and a closing copy fill the time
 * slice queue; without a persistent manager it just drops the list and reports completion.
 */
#include "Runtime/PreloadManager/LoadOperation.h"

#include "Runtime/Serialize/PersistentManager.h"

LoadOperation::LoadOperation(MemLabelId label) : PreloadManagerOperation(label), m_InstanceIDs(label), m_KeepOrder(true)
{
}

void LoadOperation::Perform()
{
    if (PersistentManager* manager = GetPersistentManagerPtr())
    {
        LoadProgress progress;
        progress.target = GetProgressTarget();
        progress.scale = 0.9f;
        progress.total = float(m_InstanceIDs.size());
        progress.callbacks.push_back({&TimeSliceAwakeFromLoadQueue::QueueForTimeSlicedAwake, &m_TimeSliceQueue});
        // The flag is inverted on the way in: true asks for the sorted read.
        manager->LoadObjectsThreaded(m_InstanceIDs.data(), int32_t(m_InstanceIDs.size()), &progress, !m_KeepOrder,
            kLockFlagNone);
        CopyEntriesToTimeSliceQueue(*manager, m_TimeSliceQueue, kLockFlagNone);
    }
    m_InstanceIDs.clear_dealloc();
    SetProgress(1.0f);
}
