// The lights of a deferred camera, drawn once each into the lighting target from the G-buffer and
// the depth buffer: directional lights and lights around the camera as a full-screen quad, the
// others as their volume, limited by stencil to G-buffer pixels of the layers they light (and, for
// volumes in front of the camera, to pixels inside them). Shadowed lights render or reuse their map
// first. LDR cameras then composite the lighting target into the camera target.
#pragma once

#include <cstdint>

#include "Runtime/Camera/RenderLoops/DeferredUtils.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPrivate.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector4.h"

class Material;
class RenderTexture;
struct DeviceStencilState;
struct RenderSurfaceBase;
struct ShaderPassContext;

enum DeferredGBufferTarget
{
    kGBufferAlbedo = 0,
    kGBufferSpecular = 1,
    kGBufferNormals = 2,
    kGBufferLighting = 3,
    kGBufferShadowMask = 4,
    kGBufferTargetCount = 5,
};

// What every light of one lighting pass draws with.
struct DeferredLightPassState
{
    Material* material = nullptr;
    int32_t passIndex = 0;
    // The blend of the material's pass from "_SrcBlend" and "_DstBlend".
    bool setBlend = true;
    bool shadowMaskKeywords = true;
    bool hdr = false;
    // The marker of each light drawn; null for the deferred shading one.
    ProfilerMarker* lightMarker = nullptr;
    int32_t qualityShadows = 0;
    int32_t qualityShadowProjection = 0;
    // Where lights accumulate (null colour: the back buffer's) with the shared depth buffer.
    RenderTexture* lightingTarget = nullptr;
    RenderSurfaceBase* lightingColor = nullptr;
    RenderSurfaceBase* depth = nullptr;
    RenderTexture* cameraTarget = nullptr;
    const DeviceStencilState* stencilOff = nullptr;
    // The device's view, projection and viewport when lighting began.
    Matrix4x4f view;
    Matrix4x4f projection;
    RectInt viewport;
    // x, y, z, w of the shadow fade values.
    Vector4f shadowFade;
    const LayerStencilTable* layerStencil = nullptr;
    bool forwardReceivers = false;
};

// Draws every light of the list, the main light last, into the lighting target (the camera target
// with HDR, else G-buffer RT3); `gbuffer` holds the five targets (null for one not made) and `depth`
// their shared depth buffer.
void RenderDeferredLighting(RenderLoopContext& context, DeferredLightList& lights, RenderTexture* cameraTarget,
    RenderTexture* const gbuffer[kGBufferTargetCount], bool hdr, const Vector4f& shadowFade,
    const LayerStencilTable& layerStencil, bool forwardReceivers, RenderSurfaceBase* depth, ShaderPassContext& pass);

// "_CameraDepthDecode": maps the stored depth to the 0..1 clip depth the lighting shaders expect.
void SetCameraDepthDecode(ShaderPassContext& pass);

// One light of a lighting pass.
void RenderDeferredLight(RenderLoopContext& context, const DeferredLightEntry& entry, DeferredLightPassState& state,
    ShaderPassContext& pass);

// LDR cameras: the lighting target (white without one) decoded into the camera target over the
// G-buffer's pixels.
void RenderDeferredFinalPass(RenderLoopContext& context, RenderTexture* cameraTarget, RenderTexture* lightingTarget,
    RenderSurfaceBase* depth, ShaderPassContext& pass);
