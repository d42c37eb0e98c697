// The depth textures of the deferred paths, taken from the G-buffer instead of drawing the scene
// again: forward-only objects added into the shared depth buffer, the resolved depth copy of
// OpenGL-family devices, the base-pass depth of the legacy path and the depth-normals texture
// combined from the G-buffer.
#pragma once

#include <cstdint>

#include "Runtime/Camera/RenderLoops/RenderLoopPrivate.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

class Camera;
class GfxDevice;
struct RenderSurfaceBase;
class RenderTexture;
struct ShaderPassContext;

enum DeferredDepthTargetType
{
    kDeferredTargetDepthNormals = 4,
    kDeferredTargetResolvedDepth = 5,
    kDeferredTargetBasePassDepth = 6,
};

// A built-in temporary of the current camera stack of the camera's target size, point filtered and
// created; null without a stack.
RenderTexture* GetDeferredBuiltinTarget(Camera& camera, int type, int depthFormat, int colorFormat, const char* name);

// Draws the forward list's shadow casters into `depth` (with `color` bound): every object when
// `allObjects`, else only those that receive shadows. A device whose capabilities ask for it draws
// them with the global depth bias (1, 0).
void RenderForwardObjectsToDepth(RenderLoopContext& context, const dynamic_array<RenderObjectData>* forward,
    RenderSurfaceBase* color, RenderSurfaceBase* depth, bool allObjects, ShaderPassContext& pass);

// On OpenGL-family devices: resolves the active depth buffer into the "Deferred Depth" target, which
// replaces `depthPassTexture`; its texture id goes to `outTextureID` and `outCopied` is set.
// Elsewhere nothing changes.
void RenderDeferredDepthCopy(GfxDevice& device, RenderLoopContext& context, int depthFormat,
    RenderTexture*& depthPassTexture, TextureID& outTextureID, bool& outCopied);

// The legacy path's "Deferred BasePassDepth" target, drawn by the objects' PrepassBase passes in
// `order`; null when the target cannot be made.
RenderTexture* RenderBasePassDepth(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects,
    const dynamic_array<int32_t>& order, ShaderPassContext& pass);

// The "Camera DepthNormals" target from the G-buffer, set as the depth-normals textures; null
// without the combine shader.
RenderTexture* RenderDepthNormalsCombine(RenderLoopContext& context, ShaderPassContext& pass);

// After the forward objects (`skipDepth`: they are in the depth already) and after the transparent
// objects of a deferred camera, with the depth texture the deferred path left for later passes: the
// objects' shadow casters into that texture (the camera wants depth; alone when it is a resolved
// copy, else with the camera's depth), which then counts as used (null), and the objects with the
// depth-normals shader, by "RenderType", into `depthNormals` (the camera wants it). The camera's
// target is made active again after each.
void RenderDepthPassesAfterOpaque(RenderLoopContext& context, RenderTexture*& depthTexture, RenderTexture* depthNormals,
    const dynamic_array<RenderObjectData>& objects, bool depthCopied, bool skipDepth, ShaderPassContext& pass);
