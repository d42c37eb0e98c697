/*
 * Gives out handles counting up from 2 and keeps the live ones in a mutex-guarded list; the
 * default world is not listed, so destroying it returns false.
 */
#include "Runtime/Utilities/PhysicsWorldHandles.h"

#include <algorithm>

int32_t PhysicsWorldHandles::Create()
{
    Mutex::AutoLock lock(m_Mutex);
    m_Live.push_back(m_Next);
    return m_Next++;
}

bool PhysicsWorldHandles::Destroy(int32_t handle)
{
    Mutex::AutoLock lock(m_Mutex);
    auto it = std::find(m_Live.begin(), m_Live.end(), handle);
    if (it == m_Live.end())
        return false;
    m_Live.erase(it);
    return true;
}

int PhysicsWorldHandles::Count()
{
    Mutex::AutoLock lock(m_Mutex);
    return int(m_Live.size());
}
