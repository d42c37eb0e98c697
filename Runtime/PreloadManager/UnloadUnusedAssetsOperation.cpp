#include "Runtime/PreloadManager/UnloadUnusedAssetsOperation.h"

#include "Runtime/PreloadManager/UnloadUnusedAssets.h"
#include "Runtime/Serialize/PersistentManager.h"

UnloadUnusedAssetsOperation::UnloadUnusedAssetsOperation(MemLabelId label, bool includeScriptReferences,
    bool forceUnload)
    : PreloadManagerOperation(label), m_IncludeScriptReferences(includeScriptReferences), m_ForceUnload(forceUnload)
{
}

namespace
{
    void CloseUnusedSerializedFiles()
    {
        if (PersistentManager* manager = GetPersistentManagerPtr())
            manager->UnloadUnusedSerializedFiles();
    }
}

void UnloadUnusedAssetsOperation::Perform()
{
    if (!PreloadManager::IsFrameLocked())
        CloseUnusedSerializedFiles();
}

void UnloadUnusedAssetsOperation::IntegrateMainThread()
{
    // Frame-locked, the files are closed here, where the loading thread waits and the main thread is at
    // a fixed point of its frame, so which files are open does not depend on thread timing.
    if (PreloadManager::IsFrameLocked())
        CloseUnusedSerializedFiles();
    UnloadUnusedAssets(m_IncludeScriptReferences, m_ForceUnload);
    SetProgress(1.0f);
}
