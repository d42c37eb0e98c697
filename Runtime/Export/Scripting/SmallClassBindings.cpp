// The native halves of small managed classes: freeing native memory from scripts, the batched-job
// kick, layer and sorting layer lookups, the list storage of the allocation-free members, the iOS
// notification handles, and the gizmo and profiler calls the player keeps without effect.
// (Rectangle offsets are in Runtime/Export/Math/RectOffsetBindings.cpp, the player connection in
// PlayerConnectionBindings.cpp.)
#include <cstring>

#include "Modules/Audio/Public/AudioModule.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Application/LocalNotificationGlue.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/ScriptableRuntimeReflectionSystem.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

namespace
{
    // ---- native memory ----------------------------------------------------------------------

    enum ManagedAllocator : int32_t
    {
        kManagedAllocatorTempJob = 3,
        kManagedAllocatorPersistent = 4,
        kManagedAllocatorAudioKernel = 5,
    };

    void UnsafeUtility_Free(void* block, int32_t allocator)
    {
        switch (allocator)
        {
            case kManagedAllocatorTempJob: LUDEX_FREE(kMemTempJobAlloc, block); break;
            case kManagedAllocatorPersistent: LUDEX_FREE(kMemNativeArray, block); break;
            case kManagedAllocatorAudioKernel:
                if (!GetAudioModule().IsDSPGraphLoaded())
                    LUDEX_LOG_ERROR("DSPGraph module is no longer loaded");
                else if (!GetAudioModule().FreeDSPKernelMemory(block))
                    Scripting::RaiseInvalidOperationException("Invalid context for freeing audio kernel memory");
                break;
            default: break;
        }
    }

    // ---- jobs, layers -----------------------------------------------------------------------

    void JobHandle_ScheduleBatchedJobs()
    {
        KickBatchedJobs();
    }
    int32_t LayerMask_NameToLayer(ScriptingStringPtr layerName)
    {
        // Global managers stored without a tag manager know no layer.
        TagManager* tags = GetTagManagerPtr();
        if (tags == nullptr)
            return -1;
        StringArgumentMarshaller name(layerName);
        const uint32_t index = tags->FindLayerIndex(name.GetString());
        return index == TagManager::kNotFound ? -1 : int32_t(index);
    }
    int32_t SortingLayer_GetLayerValueFromID(int32_t id)
    {
        TagManager* tags = GetTagManagerPtr();
        return tags != nullptr ? tags->GetSortingLayerIndexFromUniqueID(uint32_t(id)) : 0;
    }

    // ---- rendering services ----------------------------------------------------------------

    bool GraphicsSettings_get_lightsUseLinearIntensity()
    {
        GraphicsSettings* settings = GetGraphicsSettingsPtr();
        return settings != nullptr && settings->GetLightsUseLinearIntensity();
    }
    bool BuiltinRuntimeReflectionSystem_BuiltinUpdate()
    {
        ReflectionProbes* manager = GetReflectionProbesManager();
        return manager != nullptr && manager->Update();
    }
    void ScriptableRuntimeReflectionSystemSettings_ScriptingDirtyReflectionSystemInstance()
    {
        ScriptableRuntimeReflectionSystem::SetDirty(1);
    }

    // ---- allocation-free helpers and notification handles -----------------------------------

    // List`1 keeps its storage array in its first field.
    const size_t kListItemsOffset = 16;

    ScriptingArrayPtr NoAllocHelpers_ExtractArrayFromList(ScriptingObjectPtr list)
    {
        if (list == nullptr)
            return nullptr;
        ScriptingArrayPtr items;
        std::memcpy(&items, reinterpret_cast<const char*>(list) + kListItemsOffset, sizeof(items));
        return items;
    }
    // A notification handle's native record was made by the player's bridge under the default
    // label: what it holds is released first.
    void NotificationHelper_DestroyLocal(void* target)
    {
        if (target == nullptr)
            return;
        ReleaseLocalNotificationWrapper(target);
        LUDEX_FREE(kMemDefault, target);
    }
    void NotificationHelper_DestroyRemote(void* target)
    {
        if (target == nullptr)
            return;
        ReleaseRemoteNotificationWrapper(target);
        LUDEX_FREE(kMemDefault, target);
    }

    // ---- gizmos and profiler samples: nothing is drawn or sampled in the player -------------

    void Gizmos_DrawLine_Injected(const Vector3f*, const Vector3f*) {}
    void Gizmos_DrawWireSphere_Injected(const Vector3f*, float) {}
    void Gizmos_DrawSphere_Injected(const Vector3f*, float) {}
    // Opaque white, through the byte form the colour would be stored in.
    void Gizmos_get_color_Injected(ColorRGBAf* color)
    {
        const ColorRGBA32 white = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f).ToColorRGBA32();
        *color = ColorRGBAf(white.r / 255.0f, white.g / 255.0f, white.b / 255.0f, white.a / 255.0f);
    }
    void Gizmos_set_color_Injected(const ColorRGBAf* color)
    {
        (void)color->ToColorRGBA32();
    }
    void Profiler_BeginSampleImpl(ScriptingStringPtr, ScriptingObjectPtr) {}
    void Profiler_EndSample() {}
}

#define SMALL_BINDING(Token, prefix, member) LUDEX_BINDING_REGISTRATION(Token, member, &prefix##_##member)

SMALL_BINDING(Ludex_Collections_LowLevel_Unsafe_UnsafeUtility, UnsafeUtility, Free)
SMALL_BINDING(Ludex_Jobs_JobHandle, JobHandle, ScheduleBatchedJobs)
SMALL_BINDING(LudexEngine_LayerMask, LayerMask, NameToLayer)
SMALL_BINDING(LudexEngine_SortingLayer, SortingLayer, GetLayerValueFromID)
SMALL_BINDING(LudexEngine_NoAllocHelpers, NoAllocHelpers, ExtractArrayFromList)
SMALL_BINDING(LudexEngine_iOS_NotificationHelper, NotificationHelper, DestroyLocal)
SMALL_BINDING(LudexEngine_iOS_NotificationHelper, NotificationHelper, DestroyRemote)
SMALL_BINDING(LudexEngine_Rendering_GraphicsSettings, GraphicsSettings, get_lightsUseLinearIntensity)
SMALL_BINDING(LudexEngine_Experimental_Rendering_BuiltinRuntimeReflectionSystem, BuiltinRuntimeReflectionSystem,
    BuiltinUpdate)
SMALL_BINDING(LudexEngine_Experimental_Rendering_ScriptableRuntimeReflectionSystemSettings,
    ScriptableRuntimeReflectionSystemSettings, ScriptingDirtyReflectionSystemInstance)

SMALL_BINDING(LudexEngine_Gizmos, Gizmos, DrawLine_Injected)
SMALL_BINDING(LudexEngine_Gizmos, Gizmos, DrawWireSphere_Injected)
SMALL_BINDING(LudexEngine_Gizmos, Gizmos, DrawSphere_Injected)
SMALL_BINDING(LudexEngine_Gizmos, Gizmos, get_color_Injected)
SMALL_BINDING(LudexEngine_Gizmos, Gizmos, set_color_Injected)
SMALL_BINDING(LudexEngine_Profiling_Profiler, Profiler, BeginSampleImpl)
SMALL_BINDING(LudexEngine_Profiling_Profiler, Profiler, EndSample)

#undef SMALL_BINDING
