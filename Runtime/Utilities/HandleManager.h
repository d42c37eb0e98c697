// Integer handles with an optional reuse delay: with a delay of n a freed handle is handed out again
// only while more than n freed handles are waiting (first freed, first reused); with no delay the
// last freed handle is reused first. Not thread-safe.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/dynamic_array.h"

class HandleManager
{
public:
    HandleManager();

    uint32_t Allocate();
    void Free(uint32_t handle);
    // Forgets every handle: numbering starts again at 0.
    void Reset();

    void SetReuseDelay(uint32_t delay) { m_ReuseDelay = delay; }
    uint32_t GetReuseDelay() const { return m_ReuseDelay; }
    // Freed handles not handed out again yet.
    uint32_t GetWaitingCount() const { return static_cast<uint32_t>(m_FreeHandles.size()) - m_FreeReadIndex; }

private:
    int32_t m_NextHandle;
    uint32_t m_ReuseDelay;
    uint32_t m_FreeReadIndex;
    dynamic_array<uint32_t> m_FreeHandles;
};
