// The refusal of bad buffer draws, the same on every device: a stream or range count out of range,
// a missing vertex buffer, an indirect draw without its arguments buffer (refused silently). The threaded client
// records every draw, so a bad one is refused where it is drawn, with the same error as on a device
// driven directly.
#pragma once

class GfxBuffer;

constexpr int kMaxDrawStreams = 16;

// False when the draw cannot be made: after an error naming the draw and the buffer or count, except
// for a missing arguments buffer, which is skipped without a message.
bool CheckDrawBuffersArguments(const char* operation, GfxBuffer* const* vertexBuffers, int streamCount, int rangeCount);
bool CheckDrawBuffersIndirectArguments(GfxBuffer* const* vertexBuffers, int streamCount, GfxBuffer* argsBuffer);
