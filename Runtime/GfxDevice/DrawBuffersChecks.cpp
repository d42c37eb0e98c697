/*
 * Checks the counts first and the vertex buffers after them, stopping at the first problem; the
 * indirect check builds on the direct one.
 */
#include "Runtime/GfxDevice/DrawBuffersChecks.h"

#include "Runtime/Logging/LogAssert.h"

bool CheckDrawBuffersArguments(const char* operation, GfxBuffer* const* vertexBuffers, int streamCount, int rangeCount)
{
    if (streamCount < 0 || streamCount > kMaxDrawStreams || rangeCount < 0)
    {
        LUDEX_LOG_ERROR("%s: stream count %d or range count %d is out of range", operation, streamCount, rangeCount);
        return false;
    }
    // The count is bounded by now. With no streams the loop does not run, so a null vertexBuffers
    // passes.
    for (int i = 0; i < streamCount; ++i)
    {
        if (vertexBuffers == nullptr || vertexBuffers[i] == nullptr)
        {
            LUDEX_LOG_ERROR("%s: vertex buffer %d is missing", operation, i);
            return false;
        }
    }
    return true;
}

bool CheckDrawBuffersIndirectArguments(GfxBuffer* const* vertexBuffers, int streamCount, GfxBuffer* argsBuffer)
{
    // This draw has no range count, so 0 is passed to satisfy that test.
    if (!CheckDrawBuffersArguments("DrawBuffersIndirect", vertexBuffers, streamCount, 0))
        return false;
    // A draw without its arguments buffer is skipped silently, as an unknown buffer id is.
    return argsBuffer != nullptr;
}
