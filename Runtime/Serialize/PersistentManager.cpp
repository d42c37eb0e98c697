#include "Runtime/Serialize/PersistentManager.h"

namespace
{
    PersistentManager* g_PersistentManager = nullptr;
}

PersistentManager* GetPersistentManagerPtr() { return g_PersistentManager; }
PersistentManager& GetPersistentManager() { return *g_PersistentManager; }
void SetPersistentManager(PersistentManager* manager) { g_PersistentManager = manager; }
