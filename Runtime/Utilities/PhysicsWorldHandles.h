// Handles of physics worlds made for scenes: only the bookkeeping, shared by the 2D and 3D physics
// until they simulate. Handle 1 is the default world; 0 means no world and -1 a released one.
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Threads/Mutex.h"

class PhysicsWorldHandles
{
public:
    static const int32_t kDefaultWorld = 1;

    int32_t Create();
    // False for the default world and unknown handles.
    bool Destroy(int32_t handle);
    // Worlds made and not yet released, the default one not counted.
    int Count();

private:
    Mutex m_Mutex;
    std::vector<int32_t> m_Live;
    int32_t m_Next = kDefaultWorld + 1;
};
