// Playable handles and the checks offered to the script bindings.
#pragma once

#include "Runtime/Director/Core/DirectorHandles.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"

// A failed check stores its managed exception in the slot when one is given.
namespace PlayableHandle
{
    bool IsValid(const HPlayable& handle);
    // Valid or the null handle; otherwise ArgumentException.
    bool ValidatePlayableHandle(const HPlayable& handle, ScriptingExceptionPtr* exception);
    // As above, and the null handle gives ArgumentNullException.
    bool ValidateNonNullPlayableHandle(const HPlayable& handle, ScriptingExceptionPtr* exception);
    // The managed type of the playable; null after a failed check.
    ScriptingObjectPtr GetPlayableType(const HPlayable& handle, ScriptingExceptionPtr* exception);
}
