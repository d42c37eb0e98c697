// The native buffer a script passes to a camera or light call; ArgumentNullException for none.
#pragma once

#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

inline RenderingCommandBuffer* CommandBufferArgument(void* buffer)
{
    if (buffer == nullptr)
        Scripting::RaiseArgumentNullException("buffer");
    return static_cast<RenderingCommandBuffer*>(buffer);
}
