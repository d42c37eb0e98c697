/*
 * Gathers what a render pipeline's cull needs from a camera into one parameter block, and answers
 * separate state, batching and box overlap questions. PrepareCullingParameters rejects cameras
 * that cannot draw, settles the view and culling matrices, from the stereo device where it
 * applies, then fills the camera fields and last the shadow fields. That order matters, because
 * each step reads values the earlier ones left in the block. The main frustum's planes end up in
 * the nested camera data, the shadow frustum's in cullingPlanes.
 */
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableCulling.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Graphics/Mesh/MeshRenderNode.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/VR/VRDevice.h"

namespace
{
    // Zero instead of a division by a vanishing length.
    Vector3f NormalizeOrZero(const Vector3f& v)
    {
        const float length = Magnitude(v);
        return length > 1e-5f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
    }

    bool CameraCanRender(const Camera& camera)
    {
        const Rectf& viewport = camera.GetNormalizedViewportRect();
        if (viewport.width <= 1e-5f || viewport.height <= 1e-5f)
            return false;
        // The viewport must overlap the unit square: x = -0.5 with width 0.5 ends at 0 and is
        // rejected, while width 0.6 ends at 0.1 and passes.
        if (viewport.x >= 1.0f || viewport.x + viewport.width <= 0.0f || viewport.y >= 1.0f ||
            viewport.y + viewport.height <= 0.0f)
            return false;
        const float nearPlane = camera.GetNearClipPlane();
        // The negated comparison rejects a NaN distance too.
        if (!(camera.GetFarClipPlane() > nearPlane))
            return false;
        // Only the size's magnitude counts, so a negative one passes, and an orthographic near
        // plane may be zero or negative.
        if (camera.GetOrthographic())
            return std::fabs(camera.GetOrthographicSize()) >= 1e-6f;
        return nearPlane > 0.0f && std::fabs(camera.GetFieldOfView()) >= 1e-6f;
    }

    // The culling matrix when its frustum is a plain perspective one seen from the camera, else the
    // camera's projection for its near and far distances.
    Matrix4x4f ChooseShadowCullingMatrix(Camera& camera, const ScriptableCullingParameters& out)
    {
        const Vector3f position = out.camera.position;
        const float nearDistance = out.projectionNear;
        const float farDistance = out.projectionFar;
        // In a plain perspective frustum each far corner is the near corner moved away from the
        // camera by far / near: with 0.3 and 300, to 1000 times its offset.
        const float scale = nearDistance != 0.0f ? farDistance / nearDistance : 0.0f;
        bool plain = nearDistance > 0.0f;
        const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        for (int i = 0; plain && i < 4; ++i)
        {
            Vector3f nearCorner;
            Vector3f farCorner;
            const bool ok = out.inverseCullingMatrix.PerspectiveMultiplyPoint3(
                                Vector3f(corners[i][0], corners[i][1], -1.0f), nearCorner) &&
                out.inverseCullingMatrix.PerspectiveMultiplyPoint3(Vector3f(corners[i][0], corners[i][1], 1.0f),
                    farCorner);
            const Vector3f scaled = position + (nearCorner - position) * scale;
            // Both sides of the test are squared, so 0.01 allows a miss of a tenth of the edge
            // from near to far corner: 20 units on an edge of 200.
            const float tolerance = 0.01f * SqrMagnitude(farCorner - nearCorner);
            plain = ok && SqrMagnitude(farCorner - scaled) <= tolerance;
        }
        if (plain)
            return out.cullingMatrix;
        const Matrix4x4f projection = camera.CalculateProjectionMatrix(nearDistance, farDistance,
            camera.GetFieldOfView(), camera.GetAspect());
        Matrix4x4f result;
        MultiplyMatrices4x4(projection, out.worldToCamera, result);
        return result;
    }

    void FillTransformAxes(Camera& camera, ScriptableCullingParameters& out)
    {
        const GameObject* go = camera.GetGameObjectPtr();
        // The axes follow the transform alone, without the stereo view that viewDirection takes
        // in; with no transform they are the world axes.
        const Transform* transform = go != nullptr ? go->QueryTransform() : nullptr;
        const Quaternionf rotation = transform != nullptr ? transform->GetRotation() : Quaternionf::identity;
        out.forward = RotateVectorByQuat(rotation, Vector3f(0.0f, 0.0f, 1.0f));
        out.up = RotateVectorByQuat(rotation, Vector3f(0.0f, 1.0f, 0.0f));
        out.right = RotateVectorByQuat(rotation, Vector3f(1.0f, 0.0f, 0.0f));
        const Vector3f euler = QuaternionToEuler(rotation, kOrderZXY);
        out.eulerAngles = Vector3f(Rad2Deg(euler.x), Rad2Deg(euler.y), Rad2Deg(euler.z));
    }

    // Needs worldToCamera and cullingMatrix in their final form, since both are inverted here;
    // ChooseShadowCullingMatrix later reads the inverse and the projection distances.
    void FillCameraFields(Camera& camera, ScriptableCullingParameters& out)
    {
        out.farClipPlane = camera.GetFarClipPlane();
        out.flags |= kScriptableCullingFlagFarPlane | kScriptableCullingFlagLayerDistances;
        out.cullingMask = camera.GetCullingMask();
        out.cameraInstanceID = camera.GetInstanceID();
        out.pixelViewport = camera.GetScreenViewportRect();
        InvertMatrix4x4Full(out.worldToCamera, out.cameraToWorld);
        out.viewDirection = NormalizeOrZero(-out.cameraToWorld.GetAxisZ());
        out.projectionNear = camera.GetProjectionNear();
        out.projectionFar = camera.GetProjectionFar();
        out.nearClipPlane = camera.GetNearClipPlane();
        out.aspect = camera.GetAspect();
        InvertMatrix4x4Full(out.cullingMatrix, out.inverseCullingMatrix);
        FillTransformAxes(camera, out);
        std::copy(camera.GetLayerCullDistances(), camera.GetLayerCullDistances() + 32, out.layerCullDistances);
        out.layerCullSpherical = camera.GetLayerCullSpherical();
    }

    void FillShadowFields(Camera& camera, ScriptableCullingParameters& out)
    {
        out.shadowCullingMatrix = ChooseShadowCullingMatrix(camera, out);
        const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
        const QualitySettings* quality = GetQualitySettingsPtr();
        if (graphics != nullptr && graphics->GetCustomRenderPipeline() != 0)
        {
            // With a custom pipeline the quality level is not asked: shadows are flagged on and
            // reach to the far plane.
            out.flags |= kScriptableCullingFlagShadows;
            out.shadowDistance = camera.GetFarClipPlane();
        }
        else
        {
            const QualitySetting level = quality != nullptr ? quality->GetCurrent() : QualitySetting();
            // The nearer limit wins: far 1000 with a level distance of 150 gives 150, far 50 gives
            // 50. The distance is stored even when the level has shadows off.
            out.shadowDistance = std::min(camera.GetFarClipPlane(), level.shadowDistance);
            if (level.shadows != 0)
                out.flags |= kScriptableCullingFlagShadows;
        }
        FrustumPlane shadowPlanes[6];
        camera.CalculateFrustumPlanes(out.shadowCullingMatrix, out.shadowDistance, shadowPlanes, true);
        std::copy(shadowPlanes, shadowPlanes + 6, out.cullingPlanes);
    }
}

bool PrepareCullingParameters(Camera& camera, bool stereoAware, ScriptableCullingParameters& out)
{
    // Tested before the reset, so a rejected camera leaves the caller's block as it was.
    if (!CameraCanRender(camera))
        return false;
    // The fill steps OR their bits into flags, so a reused block must be reset first.
    out = ScriptableCullingParameters();
    camera.CalculateCullingParameters(out.camera);
    out.worldToCamera = camera.GetWorldToCameraMatrix();
    out.cullingMatrix = out.camera.cullingMatrix;
    IVRDevice& vr = GetVRDevice();
    if (stereoAware && vr.IsRegistered() && camera.IsStereoEnabled())
    {
        // The device answers the combined view and projection of both eyes.
        Matrix4x4f stereo[2] = {out.worldToCamera, camera.GetProjectionMatrix()};
        float separation = 0.0f;
        vr.GetStereoCullingParameters(&camera, stereo, &separation);
        out.worldToCamera = stereo[0];
        MultiplyMatrices4x4(stereo[1], stereo[0], out.cullingMatrix);
        // The nested camera data came from the single view, so its matrix and planes are replaced
        // together; otherwise they would describe a different frustum than out.cullingMatrix.
        out.camera.cullingMatrix = out.cullingMatrix;
        ExtractFrustumPlanes(out.cullingMatrix, out.camera.planes);
        out.stereoSeparation = separation;
        out.flags |= kScriptableCullingFlagStereo;
    }
    FillCameraFields(camera, out);
    FillShadowFields(camera, out);
    return true;
}

void ApplyRenderStateOverrides(const RenderStateOverrideBlock& block, RenderStateHandles& state,
    int32_t& stencilReference)
{
    // The mask alone decides, so a set bit with a null pointer puts null into the state. Mask 9
    // replaces blend and stencil and keeps raster and depth.
    if (block.mask & RenderStateOverrideBlock::kOverrideBlend)
        state.blend = block.blend;
    if (block.mask & RenderStateOverrideBlock::kOverrideRaster)
        state.raster = block.raster;
    if (block.mask & RenderStateOverrideBlock::kOverrideDepth)
        state.depth = block.depth;
    if (block.mask & RenderStateOverrideBlock::kOverrideStencil)
    {
        state.stencil = block.stencil;
        stencilReference = block.stencilReference;
    }
}

namespace
{
    bool ShaderForbidsBatching(const RenderNode& node, int32_t materialIndex)
    {
        // Whatever cannot be traced to a ShaderLab shader counts as forbidding: a bad index, a
        // missing material or a missing shader.
        if (node.materials == nullptr || materialIndex < 0 || materialIndex >= node.materialCount)
            return true;
        const SharedMaterialData* material = node.materials[materialIndex].sharedMaterialData;
        const Shader* shader = material != nullptr ? material->shader : nullptr;
        const ShaderLabShader* lab = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
        return lab == nullptr || lab->disableBatching != 0;
    }

    bool HasOwnPropertySheet(const RenderNode& node, int32_t materialIndex)
    {
        if (node.propertySheets == nullptr || node.propertySheetCount <= 0)
            return false;
        // A single sheet covers every material index; with several, each index has its own, and
        // one past the end has none.
        if (node.propertySheetCount == 1)
            return node.propertySheets[0] != nullptr;
        return materialIndex < node.propertySheetCount && node.propertySheets[materialIndex] != nullptr;
    }
}

bool CanUseBatchedShadowPath(const RenderNode& node, const BatchedShadowCullingData& culling, int32_t materialIndex,
    int32_t subMesh)
{
    (void)subMesh;
    // The order matters: the first test rejects negative indices, and HasOwnPropertySheet relies
    // on that when it indexes its array.
    if (ShaderForbidsBatching(node, materialIndex) || HasOwnPropertySheet(node, materialIndex))
        return false;
    const uint32_t probeUsage = (node.rendererFlags & BaseRenderer::kLightProbeMask) >> BaseRenderer::kLightProbeShift;
    if (probeUsage == 4)
        return false;
    const uint32_t type = node.rendererFlags & BaseRenderer::kRendererTypeMask;
    // These two types depend on the cull's switch alone; their callback is not looked at.
    if (type == 13 || type == 15)
        return culling.batchedRendererTypesEnabled;
    // Nodes drawn through the mesh batch callback.
    return node.customCallback == &RenderMeshNodeBatch && (type == kRendererMesh || type == kRendererIntermediate);
}

bool BoxesOverlapAny(const float centreX[4], const float centreY[4], const float centreZ[4], const float extentX[4],
    const float extentY[4], const float extentZ[4], const Vector3f* centres, const Vector3f* extents, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const Vector3f& c = centres[i];
        const Vector3f& e = extents[i];
        for (int k = 0; k < 4; ++k)
        {
            // Touching counts as overlap: centres 0 and 3 with extents 1 and 2 give 3 <= 3. All
            // four slots are tested, so an unused one must hold values that cannot pass.
            if (std::fabs(c.x - centreX[k]) <= e.x + extentX[k] && std::fabs(c.y - centreY[k]) <= e.y + extentY[k] &&
                std::fabs(c.z - centreZ[k]) <= e.z + extentZ[k])
                return true;
        }
    }
    return false;
}
