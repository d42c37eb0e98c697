// Hands a render context's cameras to the managed render pipeline's entry, and asks the pipeline
// asset's getters.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
    void InvokeManagedRenderPipeline(ScriptingObjectPtr asset, Camera* const* cameras, size_t cameraCount,
        ScriptableRenderContext* context)
    {
        // The class is needed as the element type of the camera array. Without it the call ends
        // before any managed code runs.
        ScriptingClassPtr cameraClass = Scripting::FindManagedClassForNativeType(TypeOf<Camera>());
        if (cameraClass == nullptr)
            return;
        ScriptingInvocation invocation("LudexEngine.CoreModule.dll", "LudexEngine.Rendering", "RenderPipelineManager",
            "DoRenderLoop_Internal");
        if (invocation.method == nullptr)
            return;
        // Elements are object references, hence the pointer size. Cameras keep their native order,
        // and a count of 0 still passes an empty array.
        ScriptingArrayPtr array = ScriptingApi::NewArray(cameraClass, int32_t(sizeof(ScriptingObjectPtr)),
            intptr_t(cameraCount));
        for (size_t i = 0; i < cameraCount; ++i)
            Scripting::SetArrayElement(array, intptr_t(i), Scripting::GetManagedWrapper(cameras[i]));
        // Arguments are added in the order the managed method receives them: asset, camera array,
        // context pointer.
        invocation.AddObject(asset);
        invocation.AddObject(reinterpret_cast<ScriptingObjectPtr>(array));
        invocation.AddIntPtr(context);
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }

    // Looks the getter up by name on the asset itself. Null comes back when no such method is
    // found, so a caller cannot tell that from a getter that returned null.
    ScriptingObjectPtr InvokeManagedPipelineGetter(ScriptingObjectPtr asset, const char* getter)
    {
        ScriptingInvocation invocation(asset, getter);
        if (invocation.method == nullptr)
            return nullptr;
        ScriptingExceptionPtr exception = nullptr;
        return invocation.Invoke(&exception);
    }

    // The comma expression installs the hook while static objects are initialized and then yields
    // true. The constant exists only to trigger that call, as does the one below.
    const bool s_RenderPipelineEntryInstalled = (SetRenderPipelineEntryHook(&InvokeManagedRenderPipeline), true);
    const bool s_RenderPipelineGetterInstalled = (SetRenderPipelineGetterHook(&InvokeManagedPipelineGetter), true);
}
