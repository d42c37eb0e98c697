// Loads a list of objects by instance ID on the loading thread; the main thread wakes them in
// time slices.
#pragma once

#include "Runtime/Core/Containers/String.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/PreloadManager/TimeSliceAwakeFromLoadQueue.h"

class LoadOperation : public PreloadManagerOperation
{
public:
    explicit LoadOperation(MemLabelId label);

    dynamic_array<int32_t>& GetInstanceIDs() { return m_InstanceIDs; }
    // False: the objects are read sorted by file and local ID instead of in list order.
    void SetKeepOrder(bool keepOrder) { m_KeepOrder = keepOrder; }
    bool GetKeepOrder() const { return m_KeepOrder; }

    void Perform() override;
    bool IntegrateTimeSliced(int32_t budgetMs) override { return m_TimeSliceQueue.IntegrateTimeSliced(budgetMs); }
    void IntegrateMainThread() override { m_TimeSliceQueue.Destroy(); }

private:
    // Declared so that destruction frees the name, then the queue's blocks, then the ID list.
    dynamic_array<int32_t> m_InstanceIDs;
    bool m_KeepOrder;
    TimeSliceAwakeFromLoadQueue m_TimeSliceQueue;
    core::string m_Name;
};
