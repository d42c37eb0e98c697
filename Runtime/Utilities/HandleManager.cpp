/*
 * Hands out integer handles, new ones from a counter and freed ones from an array. With a reuse
 * delay the array is a queue read from the front; without one it is a stack popped at the back.
 */
#include "Runtime/Utilities/HandleManager.h"

#include <cstring>

HandleManager::HandleManager() : m_NextHandle(0), m_ReuseDelay(0), m_FreeReadIndex(0), m_FreeHandles(kMemDynamicArray)
{
}

uint32_t HandleManager::Allocate()
{
    const size_t count = m_FreeHandles.size();
    if (static_cast<size_t>(m_ReuseDelay) + m_FreeReadIndex < count)
    {
        if (m_ReuseDelay == 0)
        {
            const uint32_t handle = m_FreeHandles.back();
            m_FreeHandles.pop_back();
            return handle;
        }
        const uint32_t handle = m_FreeHandles[m_FreeReadIndex++];
        const size_t left = count - m_FreeReadIndex;
        // With delay 2 and 5, 6, 7, 8 freed, the second reuse gives index 2 and left 2, so 7 and 8
        // move to the front.
        if (m_FreeReadIndex >= m_ReuseDelay && m_FreeReadIndex >= left)
        {
            // The read part is as large as what is left behind it: compact.
            std::memmove(m_FreeHandles.data(), m_FreeHandles.data() + m_FreeReadIndex, left * sizeof(uint32_t));
            m_FreeHandles.resize_uninitialized(left);
            m_FreeReadIndex = 0;
        }
        return handle;
    }
    return static_cast<uint32_t>(m_NextHandle++);
}

void HandleManager::Free(uint32_t handle)
{
    m_FreeHandles.push_back(handle);
}

void HandleManager::Reset()
{
    m_FreeHandles.clear_dealloc();
    m_NextHandle = 0;
    m_FreeReadIndex = 0;
}
