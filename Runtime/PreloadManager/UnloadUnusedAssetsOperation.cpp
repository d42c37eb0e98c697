#include "Runtime/PreloadManager/UnloadUnusedAssetsOperation.h"

#include "Runtime/PreloadManager/UnloadUnusedAssets.h"
#include "Runtime/Serialize/PersistentManager.h"

UnloadUnusedAssetsOperation::UnloadUnusedAssetsOperation(MemLabelId label, bool includeScriptReferences,
    bool forceUnload)
    : PreloadManagerOperation(label), m_IncludeScriptReferences(includeScriptReferences), m_ForceUnload(forceUnload)
{
}

void UnloadUnusedAssetsOperation::Perform()
{
    if (PersistentManager* manager = GetPersistentManagerPtr())
        manager->UnloadUnusedSerializedFiles();
}

void UnloadUnusedAssetsOperation::IntegrateMainThread()
{
    UnloadUnusedAssets(m_IncludeScriptReferences, m_ForceUnload);
    SetProgress(1.0f);
}
