// LudexEngine.Rendering.BatchRendererGroup: the managed half of an engine batch renderer group. The
// engine hands each cull's output to the static InvokeOnPerformCulling, which wraps the engine's
// memory as native arrays and asks the group's culling callback for the job that fills them.
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/NativeArray.h"
#include "Managed/LudexEngine.CoreModule/Rect.h"
#include "Managed/LudexEngine.CoreModule/RenderPipeline.h"

namespace LudexEngine
{
    namespace Rendering
    {
        struct BatchVisibility
        {
            int32_t offset;
            int32_t instancesCount;
            int32_t visibleCount;
        };

        // Filled by the engine, passed by reference.
        struct BatchRendererCullingOutput
        {
            Ludex::Jobs::JobHandle cullingJobsFence;
            System::IntPtr cullingPlanes;
            System::IntPtr batchVisibility;
            System::IntPtr visibleIndices;
            int32_t cullingPlanesCount;
            int32_t batchVisibilityCount;
            int32_t visibleIndicesCount;
        };

        struct BatchCullingContext
        {
            Ludex::Collections::NativeArray<Plane> cullingPlanes;
            Ludex::Collections::NativeArray<BatchVisibility> batchVisibility;
            Ludex::Collections::NativeArray<int32_t> visibleIndices;
            LODParameters lodParameters;
            int32_t reserved;
        };

        struct BatchRendererGroup : System::Object
        {
            struct OnPerformCulling : System::MulticastDelegate
            {
                Ludex::Jobs::JobHandle Invoke(BatchRendererGroup* rendererGroup, BatchCullingContext cullingContext)
                {
                    return ostrel::InvokeDelegate<Ludex::Jobs::JobHandle>(this, rendererGroup, cullingContext);
                }
                OSTREL_DELEGATE_ASYNC
            };

            System::IntPtr m_GroupHandle;
            ostrel::Ref<OnPerformCulling> m_PerformCulling;

            static void InvokeOnPerformCulling(BatchRendererGroup* group, BatchRendererCullingOutput* context,
                LODParameters* lodParameters);
        };
    }
}
