// What a render pipeline's cull starts from: the parameters prepared from a camera, and small tests
// its draw and shadow paths make.
#pragma once

#include <cstdint>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"

struct RenderNode;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceStencilState;
struct DeviceRasterState;

enum ScriptableCullingFlags : uint32_t
{
    kScriptableCullingFlagFarPlane = 1u << 2,
    kScriptableCullingFlagLayerDistances = 1u << 3,
    kScriptableCullingFlagStereo = 1u << 4,
    kScriptableCullingFlagShadows = 1u << 6,
};

struct ScriptableCullingParameters
{
    // The camera's own culling data: planes, position, culling mask, layer distances.
    CameraCullingParameters camera;
    uint32_t flags = 0;
    float occlusionMaximumDistance = -1.0f;
    int32_t occlusionJobCount = 6;
    float farClipPlane = 0.0f;
    uint32_t cullingMask = 0;
    int32_t cameraInstanceID = 0;
    Rectf pixelViewport;
    Vector3f viewDirection;
    float projectionNear = 0.0f;
    float projectionFar = 0.0f;
    float nearClipPlane = 0.0f;
    float aspect = 0.0f;
    float stereoSeparation = 0.0f;
    Matrix4x4f worldToCamera;
    Matrix4x4f cullingMatrix;
    Matrix4x4f cameraToWorld;
    Matrix4x4f inverseCullingMatrix;
    Vector3f forward;
    Vector3f up;
    Vector3f right;
    // Degrees, in the order transforms report them.
    Vector3f eulerAngles;
    float layerCullDistances[32] = {};
    bool layerCullSpherical = false;
    Matrix4x4f shadowCullingMatrix;
    float shadowDistance = 0.0f;
    FrustumPlane cullingPlanes[6];
};

// False when the camera cannot render (empty or off-screen viewport, far not beyond near, a
// degenerate orthographic size or field of view, a non-positive perspective near plane).
bool PrepareCullingParameters(Camera& camera, bool stereoAware, ScriptableCullingParameters& out);

// The parts of a render state a pipeline overrides, chosen by mask bits.
struct RenderStateOverrideBlock
{
    enum
    {
        kOverrideBlend = 1 << 0,
        kOverrideDepth = 1 << 1,
        kOverrideRaster = 1 << 2,
        kOverrideStencil = 1 << 3,
    };
    uint32_t mask = 0;
    const DeviceBlendState* blend = nullptr;
    const DeviceRasterState* raster = nullptr;
    const DeviceDepthState* depth = nullptr;
    const DeviceStencilState* stencil = nullptr;
    int32_t stencilReference = 0;
};

struct RenderStateHandles
{
    const DeviceBlendState* blend = nullptr;
    const DeviceRasterState* raster = nullptr;
    const DeviceDepthState* depth = nullptr;
    const DeviceStencilState* stencil = nullptr;
};

// Copies the block's parts whose mask bit is set; the stencil reference comes with the stencil state.
void ApplyRenderStateOverrides(const RenderStateOverrideBlock& block, RenderStateHandles& state,
    int32_t& stencilReference);

// What a shadow cull allows the batched caster path.
struct BatchedShadowCullingData
{
    // Renderer types 13 and 15 may take the path.
    bool batchedRendererTypesEnabled = false;
};

// Whether the node's submesh may be drawn by the batched shadow caster path.
bool CanUseBatchedShadowPath(const RenderNode& node, const BatchedShadowCullingData& culling, int32_t materialIndex,
    int32_t subMesh);

// True when one of the listed boxes overlaps one of the four on all three axes. The four boxes are
// given as component arrays (centreX[4], ...); the list as centres and extents.
bool BoxesOverlapAny(const float centreX[4], const float centreY[4], const float centreZ[4], const float extentX[4],
    const float extentY[4], const float extentZ[4], const Vector3f* centres, const Vector3f* extents, int32_t count);
