#include "Runtime/Camera/CullingGroup.h"

#include <atomic>

namespace
{
    std::atomic<int> s_LiveCullingGroups{0};
}

CullingGroup::CullingGroup()
{
    s_LiveCullingGroups.fetch_add(1, std::memory_order_relaxed);
}

CullingGroup::~CullingGroup()
{
    s_LiveCullingGroups.fetch_sub(1, std::memory_order_relaxed);
}

int CullingGroup::GetLiveCount()
{
    return s_LiveCullingGroups.load(std::memory_order_relaxed);
}
