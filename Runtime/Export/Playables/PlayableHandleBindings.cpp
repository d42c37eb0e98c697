// The internal calls of LudexEngine.Playables.PlayableHandle: the managed handle has the native
// handle's layout and comes by reference. Its behaviour's fields can follow a clip's float curves.
#include "Runtime/Director/Core/HPlayable.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"

namespace PlayableHandleBindings
{
    uint8_t IsValid_Injected(const HPlayable* handle)
    {
        return PlayableHandle::IsValid(*handle) ? 1 : 0;
    }

    ScriptingObjectPtr GetPlayableType_Injected(const HPlayable* handle)
    {
        ScriptingExceptionPtr exception = nullptr;
        ScriptingObjectPtr type = PlayableHandle::GetPlayableType(*handle, &exception);
        if (exception != nullptr)
            ScriptingApi::RaiseException(exception);
        return type;
    }

    // A destroyed or missing clip drops the behaviour's evaluator, as a non-clip does.
    void SetAnimatedProperties_Injected(const HPlayable* handle, ScriptingObjectPtr clip)
    {
        ScriptingExceptionPtr exception = nullptr;
        if (!PlayableHandle::ValidateNonNullPlayableHandle(*handle, &exception))
        {
            ScriptingApi::RaiseException(exception);
            return;
        }
        if (Playable* playable = handle->Resolve())
            playable->SetAnimatedProperties(ManagedSelf<Object>(clip).GetPtr());
    }
}

LUDEX_BINDING_REGISTRATION(LudexEngine_Playables_PlayableHandle, IsValid_Injected,
    &PlayableHandleBindings::IsValid_Injected)
LUDEX_BINDING_REGISTRATION(LudexEngine_Playables_PlayableHandle, GetPlayableType_Injected,
    &PlayableHandleBindings::GetPlayableType_Injected)
LUDEX_BINDING_REGISTRATION(LudexEngine_Playables_PlayableHandle, SetAnimatedProperties_Injected,
    &PlayableHandleBindings::SetAnimatedProperties_Injected)
