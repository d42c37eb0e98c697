// The legacy deferred lighting loop (light pre-pass): opaque objects write normals and specular
// power with their "PrepassBase" pass, every light accumulates into a light buffer from them and
// the depth, and the objects are drawn again with their "PrepassFinal" pass, which reads it.
// Objects without a pre-pass sub-shader are handed back in a forward list.
#pragma once

#include "Runtime/Camera/RenderLoops/DeferredRenderLoop.h"
#include "Runtime/Camera/RenderLoops/DeferredUtils.h"
#include "Runtime/Math/Vector4.h"

class RenderTexture;
struct CullResults;
struct ShaderPassContext;

// Built-in temporary target types of the path.
enum PrePassTargetType
{
    kPrePassTargetNormalsSpec = 7,
    kPrePassTargetLightBuffer = 8,
};

// Draws the opaque list through the pre-pass; objects left to the forward loop are appended to
// `forward`. The depth texture for later passes, the depth-normals texture and whether the depth
// texture is a copy come back through the last three arguments.
void RenderLegacyDeferred(RenderLoopContext& context, const dynamic_array<RenderObjectData>& opaque,
    dynamic_array<RenderObjectData>& forward, CullResults& cull, RenderTexture*& outDepthPassTexture,
    RenderTexture*& outDepthNormals, bool& outDepthCopied);

// Makes, clears and fills the normals target, sharing the camera target's depth and stencil.
RenderTexture* RenderPrePassGeometry(DeferredRenderLoop& loop, RenderTexture* cameraTarget);

// Every light, the main light last, into the light buffer (the 16x16 fake one when no light drew);
// nothing without the legacy lighting material.
void RenderPrePassLighting(DeferredRenderLoop& loop, DeferredLightList& lights, RenderTexture* cameraTarget,
    RenderTexture* depthTexture, RenderTexture* normals, RenderTexture*& outLightBuffer, const Vector4f& shadowFade,
    bool hdr);

// The objects' "PrepassFinal" passes into the camera target, reading `lightBuffer` (null: black
// with HDR, else white) as "_LightBuffer".
void RenderPrePassFinal(DeferredRenderLoop& loop, RenderTexture* cameraTarget, RenderTexture* lightBuffer, bool hdr);
