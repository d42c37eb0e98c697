// The internal call of LudexEngine.CullingGroup: a group the script never disposed.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Logging/LogAssert.h"

namespace CullingGroup_Bindings
{
    void FinalizerFailure(CullingGroup* group)
    {
        LUDEX_LOG_AT(kLogModeError, "Runtime/Export/Camera/CullingGroup.bindings", 70,
            "Culling group was not disposed. You have to call Dispose explicitly from the main thread. This will "
            "likely result in a crash.");
        if (group != nullptr)
            LUDEX_DELETE(group, kMemCulling);
    }
}

LUDEX_BINDING_REGISTRATION(LudexEngine_CullingGroup, "LudexEngine.CullingGroup", FinalizerFailure,
    &CullingGroup_Bindings::FinalizerFailure)
