// Collection of a directional light's cascaded shadow map into a screen-sized mask: one full-screen
// quad with the graphics settings' screen-space shadows shader, which reads the camera's depth and
// the map; receivers then sample the mask with SHADOWS_SCREEN.
#pragma once

#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class Camera;
class RenderTexture;
class Shader;
struct ShaderPassContext;
struct SharedLightData;

// The subshader of the collection pass: soft or hard filtering, with or without the inverse
// projection in the pixel shader; 0 when no subshader carries the wanted "ShadowmapFilter" value.
int SelectScreenSpaceShadowSubShader(const Shader* shader, bool softFiltering, bool forceInverseProjection);

// View-space points (z forward) of the screen corners at `distance`, in the order bottom-left,
// bottom-right, top-right, top-left, for a projection built from the camera's parameters.
void ScreenSpaceShadowCornerRaysFromFov(float fieldOfView, float aspect, float distance, Vector3f corners[4]);
// The same from an eye's projection matrix (clip points at depth 0.95, z negated, scaled to `distance`).
void ScreenSpaceShadowCornerRaysFromProjection(const Matrix4x4f& projection, float distance, Vector3f corners[4]);

// The mask (a temporary "Screenspace ShadowMap" texture the caller returns to the pool), or null
// with the shadow keywords left for the caller to clear. Unless the camera renders in stereo the
// shadow map goes back to the pool.
RenderTexture* RenderScreenSpaceShadows(Camera& camera, const SharedLightData& light, RenderTexture* shadowMap,
    int32_t shadowType, int32_t shadowProjection, ShaderPassContext& context, uint32_t renderFlags);
