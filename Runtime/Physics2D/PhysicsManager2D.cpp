#include "Runtime/Physics2D/PhysicsManager2D.h"

#include <vector>
#include <algorithm>

#include "Runtime/Threads/Mutex.h"

namespace
{
    const int32_t kDefaultWorld = 1;
    Mutex g_WorldsMutex;
    std::vector<int32_t> g_LiveWorlds;
    int32_t g_NextWorld = kDefaultWorld + 1;
}

int32_t PhysicsManager2D::GetDefaultPhysicsSceneHandle() { return kDefaultWorld; }

int32_t PhysicsManager2D::CreatePhysicsScene()
{
    Mutex::AutoLock lock(g_WorldsMutex);
    g_LiveWorlds.push_back(g_NextWorld);
    return g_NextWorld++;
}

bool PhysicsManager2D::DestroyPhysicsScene(int32_t handle)
{
    Mutex::AutoLock lock(g_WorldsMutex);
    auto it = std::find(g_LiveWorlds.begin(), g_LiveWorlds.end(), handle);
    if (it == g_LiveWorlds.end())
        return false;
    g_LiveWorlds.erase(it);
    return true;
}

int PhysicsManager2D::GetPhysicsSceneCount()
{
    Mutex::AutoLock lock(g_WorldsMutex);
    return int(g_LiveWorlds.size());
}
