// Delivery of a managed batch renderer group's culling to its static "InvokeOnPerformCulling".
#include "Runtime/Camera/BatchRendererGroup.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace BatchRendererGroup_Bindings
{
    // The managed LOD record: the orthographic flag as a whole int32 and the camera's pixel height,
    // which the engine's LOD view does not carry (0).
    struct ManagedLODParameters
    {
        int32_t isOrthographic;
        Vector3f cameraPosition;
        float fieldOfView;
        float orthoSize;
        int32_t cameraPixelHeight;
    };

    // An exception of the culling delegate is logged; the batches stay unculled. The context's
    // fence, pointers and counts are laid out as the managed culling output record.
    void InvokeManagedCulling(ScriptingObjectPtr managed, BatchCullingContext& context,
        const BatchLODParameters* lodParameters)
    {
        ScriptingInvocation invocation("LudexEngine.CoreModule.dll", "LudexEngine.Rendering", "BatchRendererGroup",
            "InvokeOnPerformCulling");
        if (invocation.method == nullptr)
            return;
        ManagedLODParameters lod{};
        if (lodParameters != nullptr)
            lod = ManagedLODParameters{lodParameters->orthographic ? 1 : 0, lodParameters->position,
                lodParameters->fieldOfView, lodParameters->orthographicSize, 0};
        invocation.AddObject(managed);
        invocation.AddPointer(&context);
        invocation.AddPointer(&lod);
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }

    const bool s_BatchRendererGroupCullingInstalled =
        (BatchRendererGroup::SetManagedCullingInvoker(&InvokeManagedCulling), true);
}
