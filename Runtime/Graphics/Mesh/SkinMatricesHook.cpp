/*
 * Keeps one hook pointer for the process; the release store pairs with the acquire load, so a job
 * that sees the hook also sees what was written before it was installed.
 */
#include "Runtime/Graphics/Mesh/SkinMatricesHook.h"

#include <atomic>

namespace
{
    // Read by skinning jobs on worker threads.
    std::atomic<CalculateSkinMatricesFunction> s_AnimatorSkinMatricesHook{nullptr};
}

CalculateSkinMatricesFunction GetAnimatorSkinMatricesHook()
{
    return s_AnimatorSkinMatricesHook.load(std::memory_order_acquire);
}

void SetAnimatorSkinMatricesHook(CalculateSkinMatricesFunction function)
{
    s_AnimatorSkinMatricesHook.store(function, std::memory_order_release);
}
