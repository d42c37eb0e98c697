/*
 * Turns the raw pointers and counts of an engine culling request into native-array views, passes
 * them to the group's culling delegate, and stores the job handle it returns in the engine's own
 * output struct. A scope guard releases batched jobs once that call is over. The declarations
 * after the body list the types and members for the runtime.
 */
#include "Managed/LudexEngine.CoreModule/BatchRendererGroup.h"

namespace LudexEngine
{
    namespace Rendering
    {
        namespace
        {
            // Nothing is converted or copied element by element here, so T must match the layout
            // the engine wrote.
            template<typename T>
            Ludex::Collections::NativeArray<T> WrapEngineMemory(System::IntPtr memory, int32_t count)
            {
                return Ludex::Collections::NativeArray<T>::Wrap(memory.value, count,
                    Ludex::Collections::Allocator::Invalid);
            }

            // Batched jobs go to the workers whether the callback returned or raised.
            struct ScheduleBatchedJobsOnExit
            {
                ~ScheduleBatchedJobsOnExit() { Ludex::Jobs::JobHandle::ScheduleBatchedJobs(); }
            };
        }

        void BatchRendererGroup::InvokeOnPerformCulling(BatchRendererGroup* group, BatchRendererCullingOutput* context,
            LODParameters* lodParameters)
        {
            // Only the group is checked; context and lodParameters are dereferenced directly and
            // must point at valid structs.
            if (group == nullptr)
                ostrel_aot_throw_null_reference();
            // Zeroed first because reserved is not assigned below.
            BatchCullingContext culling{};
            culling.cullingPlanes = WrapEngineMemory<Plane>(context->cullingPlanes, context->cullingPlanesCount);
            culling.batchVisibility = WrapEngineMemory<BatchVisibility>(context->batchVisibility,
                context->batchVisibilityCount);
            culling.visibleIndices = WrapEngineMemory<int32_t>(context->visibleIndices, context->visibleIndicesCount);
            culling.lodParameters = *lodParameters;
            // Must be declared before Invoke: its destructor then runs after the fence has been
            // stored, and also during unwinding.
            ScheduleBatchedJobsOnExit schedule;
            // If the callback raises, this assignment never happens and the fence keeps the value
            // it had on entry.
            context->cullingJobsFence = group->m_PerformCulling->Invoke(group, culling);
        }
    }
}

// clang-format off
OSTREL_STRUCT(LudexEngine::Rendering::BatchVisibility)
{
    OSTREL_FIELDS(offset, instancesCount, visibleCount)
}

OSTREL_STRUCT(LudexEngine::Rendering::BatchRendererCullingOutput)
{
    OSTREL_FIELDS(cullingJobsFence, cullingPlanes, batchVisibility, visibleIndices, cullingPlanesCount,
        batchVisibilityCount, visibleIndicesCount)
}

OSTREL_STRUCT(LudexEngine::Rendering::BatchCullingContext)
{
    OSTREL_FIELDS(cullingPlanes, batchVisibility, visibleIndices, lodParameters, reserved)
}

OSTREL_CLASS(LudexEngine::Rendering::BatchRendererGroup::OnPerformCulling, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(LudexEngine::Rendering::BatchRendererGroup, System::Object)
{
    OSTREL_FIELDS(m_GroupHandle, m_PerformCulling)
    OSTREL_METHOD(InvokeOnPerformCulling, Private)
}
// clang-format on
