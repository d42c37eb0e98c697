// Collecting and unloading assets that nothing references any more. The collection itself belongs
// to the player core and is installed there; until then the call does nothing.
#pragma once

typedef void (*UnloadUnusedAssetsFunction)(bool includeScriptReferences, bool forceUnload);

void UnloadUnusedAssets(bool includeScriptReferences, bool forceUnload);
// Installs the collection (null: none).
void SetUnloadUnusedAssetsFunction(UnloadUnusedAssetsFunction function);
