// The native buffer a script passes to a camera or light call; ArgumentNullException for none.
#pragma once

#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"

inline RenderingCommandBuffer* CommandBufferArgument(void* buffer)
{
    if (buffer == nullptr)
        Scripting::RaiseArgumentNullException("buffer");
    return static_cast<RenderingCommandBuffer*>(buffer);
}
