// Clears of the active render target (a device clear when the viewport covers the target, else a
// quad drawn with the internal clear shader), full-viewport textured quads through the dynamic
// vertex buffer, and the choice of a supported single-pass stereo mode.
#pragma once

#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"

class GfxDevice;
class Shader;
struct ShaderPassContext;

// Clear flags: bit 0 colour, bit 1 depth, bit 2 stencil.
void ClearActiveTarget(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil,
    ShaderPassContext& context);
void ClearWithQuad(uint32_t clearFlags, const ColorRGBAf& color, ShaderPassContext& context, float depth);
bool ViewportCoversTarget(GfxDevice& device);
// The depth a clear quad is drawn at.
float ClearQuadZ(float depth);

// The internal clear shader ("Internal-Clear.shader"), asked for on first use and kept.
typedef Shader* (*ClearShaderLoader)();
void SetClearShaderLoader(ClearShaderLoader loader);
ClearShaderLoader GetClearShaderLoader();

// Four vertices of 20 bytes (position x, y, z; texture coordinate u, v) for a full-viewport quad.
void ComputeScreenQuadVertices(bool flipVertically, const Rectf& textureRect, float out[20]);
bool FillScreenQuadVertices(GfxDevice& device, bool flipVertically, const Rectf& textureRect);
void DrawScreenQuadChunk(GfxDevice& device, uint32_t shaderChannels);

// 1 gives the device's single-pass stereo mode, 2 instanced stereo where supported; else 0.
int GetSupportedStereoMode(int requested);
