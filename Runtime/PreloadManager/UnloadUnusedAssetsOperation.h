// Closes the serialized files nothing needs (loading thread; main thread when frame-locked), then
// collects the assets nothing references (main thread). The loading thread waits for the collection
// before it loads on.
#pragma once

#include "Runtime/PreloadManager/PreloadManager.h"

class UnloadUnusedAssetsOperation : public PreloadManagerOperation
{
public:
    UnloadUnusedAssetsOperation(MemLabelId label, bool includeScriptReferences, bool forceUnload);

    void Perform() override;
    bool IntegrateTimeSliced(int32_t) override { return true; }
    void IntegrateMainThread() override;
    bool CanLoadWhileIntegrating() override { return false; }

private:
    bool m_IncludeScriptReferences;
    bool m_ForceUnload;
};
