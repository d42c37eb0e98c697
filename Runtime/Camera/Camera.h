// The camera component: one view of the scene (the game object's transform), how it projects
// (perspective, orthographic, an explicit matrix or a physical sensor and lens), which part of its
// target it covers, what it clears, which layers it sees and in which order it renders. Its
// projection, viewports and point conversions; its culling and rendering entry. Main thread only.
#pragma once

#include <cstdint>
#include <optional>

#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/dynamic_array.h"

class Camera;
class CameraStackState;
class RenderingCommandBuffer;
class RenderingEvents;
class PersistentShadowMaps;
struct RenderSurfaceBase;
class RuntimeStaticBase;
class RenderTexture;
class Shader;
struct CameraRenderLoop;
struct CullResults;
struct ShaderPassContext;
class GfxDevice;
class MessageIdentifier;

enum CameraClearFlags
{
    kCameraClearSkybox = 1,
    kCameraClearSolidColor = 2,
    kCameraClearDepthOnly = 3,
    kCameraClearNothing = 4
};

enum CameraType
{
    kCameraTypeGame = 1,
    kCameraTypePreview = 4,
    kCameraTypeVR = 8,
    kCameraTypeReflection = 16  // the reflection probes' capture camera
};

enum CameraProjectionMatrixMode
{
    kProjectionMatrixExplicit = 0,
    kProjectionMatrixImplicit = 1,
    kProjectionMatrixPhysical = 2
};

enum CameraGateFitMode
{
    kGateFitNone = 0,
    kGateFitVertical = 1,
    kGateFitHorizontal = 2,
    kGateFitFill = 3,
    kGateFitOverscan = 4
};

// The points of a camera's rendering at which its command buffers run. The camera fires the depth
// texture, skybox, halo and after-everything events; the render loops fire the others.
enum CameraEvent
{
    kCameraEventBeforeDepthTexture = 0,
    kCameraEventAfterDepthTexture = 1,
    kCameraEventBeforeDepthNormalsTexture = 2,
    kCameraEventAfterDepthNormalsTexture = 3,
    kCameraEventBeforeGBuffer = 4,
    kCameraEventAfterGBuffer = 5,
    kCameraEventBeforeLighting = 6,
    kCameraEventAfterLighting = 7,
    kCameraEventBeforeFinalPass = 8,
    kCameraEventAfterFinalPass = 9,
    kCameraEventBeforeForwardOpaque = 10,
    kCameraEventAfterForwardOpaque = 11,
    kCameraEventBeforeImageEffectsOpaque = 12,
    kCameraEventAfterImageEffectsOpaque = 13,
    kCameraEventBeforeSkybox = 14,
    kCameraEventAfterSkybox = 15,
    kCameraEventBeforeForwardAlpha = 16,
    kCameraEventAfterForwardAlpha = 17,
    kCameraEventBeforeImageEffects = 18,
    kCameraEventAfterImageEffects = 19,
    kCameraEventAfterEverything = 20,
    kCameraEventBeforeReflections = 21,
    kCameraEventAfterReflections = 22,
    kCameraEventBeforeHaloAndLensFlares = 23,
    kCameraEventAfterHaloAndLensFlares = 24,
    kCameraEventCount = 25
};

// Bits of the depth texture mode.
enum CameraDepthTextureMode
{
    kDepthTexDepthBit = 1,
    kDepthTexDepthNormalsBit = 2,
    kDepthTexMotionVectorsBit = 4
};

// What GetCameraTexture hands out.
enum CameraTextureKind
{
    kCameraTextureTarget = 2,
    kCameraTextureDepth = 3,
    kCameraTextureDepthNormals = 4
};

// Flag bits of a cull request; the first culls even when the camera was disabled in OnPreCull.
enum CameraCullFlags
{
    kCameraCullEvenIfDisabled = 1 << 0,
    kCameraCullOcclusion = 1 << 1,
    kCameraCullLights = 1 << 2,
    kCameraCullReflectionProbes = 1 << 3,
    kCameraCullStereo = 1 << 4,
};

// What a caller asks the camera to cull (CameraCullFlags).
struct CameraCullRequest
{
    Camera* camera = nullptr;
    int32_t replacementShader = 0;
    int32_t replacementTag = 0;
    int32_t flags = 0;
};

// What scene culling needs of a camera. Layer cull distances are planar (mode 1: base distance plus
// each layer's distance, the far plane for 0) or spherical (mode 2: as stored).
struct CameraCullingParameters
{
    Matrix4x4f cullingMatrix;
    Vector3f position;
    FrustumPlane planes[6];
    bool orthographic = false;
    float fieldOfView = 0.0f;
    float orthographicSize = 0.0f;
    int32_t viewportPixelHeight = 0;
    uint32_t cullingMask = 0;
    uint64_t sceneCullingMask = 0;
    float layerCullDistances[32] = {};
    int32_t layerCullMode = 1;
};

// The result of one cull; rendering refuses results that were not culled. It holds one reference
// on the scene culling results (which keep the renderer scene locked while they live).
struct CameraCullResults
{
    CameraCullResults() = default;
    ~CameraCullResults();
    CameraCullResults(const CameraCullResults&) = delete;
    CameraCullResults& operator=(const CameraCullResults&) = delete;

    CameraCullingParameters parameters;
    CullResults* cullResults = nullptr;
    bool isCulled = false;
    int32_t renderingPath = 1;
    int32_t replacementShader = 0;
    int32_t replacementTag = 0;
};

struct CullingParameters;
struct SceneCullingParameters;
struct CullingCallbackViewInfo;
struct CullingOutput;
// Copies what a cull request's flags ask for into the scene culling parameters; occlusion is used
// only when the scene has occlusion data.
void SetCullRequestFlags(int32_t flags, int32_t renderingPath, SceneCullingParameters& parameters,
    CullingOutput& output);
// The culling parameters' lightmap flag: the scene's lightmaps use shadow masks and the quality level
// keeps baked shadows for static casters (shadow-mask mode 0), so their real-time shadows are left out.
bool UsesShadowmaskLightmapsForCulling();
// The camera's planes, masks and layer distances as scene culling reads them.
void ToSceneCullingParameters(const CameraCullingParameters& camera, CullingParameters& out);

// Global keyword bit of the pass context set while a stereo panorama face renders.
constexpr int kStereoPanoramaKeyword = 31;
// Global keyword bits of single-pass stereo: double-wide, instanced, multiview.
constexpr int kSinglePassStereoKeyword = 27;
constexpr int kStereoInstancingKeyword = 29;
constexpr int kStereoMultiviewKeyword = 30;

// Render flags passed through the render steps.
enum CameraRenderFlags
{
    kCameraRenderForce = 0x1,
    kCameraRenderStereoDoubleWide = 0x2,
    kCameraRenderSetViewport = 0x4,
    kCameraRenderNoStateSave = 0x10,
    kCameraRenderNoCallbacks = 0x40,
    kCameraRenderStereoInstanced = 0x100,
    kCameraRenderStereoMultiview = 0x200
};

struct CameraRenderParameters
{
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    Vector3f position;
    float stereoSeparation = 0.0f;
};

// A camera's geometry saved around temporary changes (render loops, reflections).
struct CameraMatricesState
{
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    Matrix4x4f nonObliqueProjection;
    bool implicitWorldToCamera = true;
    int32_t projectionMatrixMode = 1;
    bool implicitNonObliqueProjection = true;
    bool hasNonJitteredProjection = false;
    Matrix4x4f nonJitteredProjection;
};

// Device state kept around a render outside the frame's camera loop (SaveGfxState,
// RestoreGfxState): viewport, scissor, active render texture, sRGB write, the render manager's
// current camera, the matrices and the camera depth textures of the global pass context.
struct GfxStateRecord
{
    RectInt viewport;
    RectInt scissor;
    bool scissorEnabled = false;
    int32_t activeRenderTexture = 0;
    bool sRGBWrite = false;
    int32_t currentCamera = 0;
    CameraStackState* currentStackState = nullptr;
    Matrix4x4f world;
    Matrix4x4f view;
    Matrix4x4f projection;
    // Holds "_CameraDepthTexture" and "_CameraDepthNormalsTexture" when the pass context had them.
    ShaderPropertySheet depthTextures{kMemTempAlloc};
};
void SaveGfxState(GfxStateRecord& record);
void RestoreGfxState(const GfxStateRecord& record);

// Applies the renderers' pending changes to the renderer scene (and refreshes the probe volumes).
void UpdateSceneForRendering();

// The size in pixels of the target being drawn into: the active render texture's, else the screen's.
Vector2f GetActiveTargetSize();

class Texture;

class Camera : public Behaviour
{
    LUDEX_DECLARE_OBJECT(Camera, Behaviour)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    Camera(MemLabelId label, ObjectCreationMode mode);
    ~Camera() override;

    static void InitializeClass();
    static void CleanupClass();

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(int32_t awakeMode) override;
    void WillDestroy() override;
    void AttachToManagers() override { AddToManager(); }
    void DetachFromManagers() override { RemoveFromManager(); }
    void AddToManager();
    void RemoveFromManager();

    // Settings.
    float GetNearClipPlane() const { return m_NearClipPlane; }
    float GetFarClipPlane() const { return m_FarClipPlane; }
    void SetNearClipPlane(float value);
    void SetFarClipPlane(float value);
    // A VR device that drives the camera's field of view replaces it here; the camera's own value
    // is kept until ResetFieldOfView.
    float GetFieldOfView() const;
    void SetFieldOfView(float degrees);
    void ResetFieldOfView();
    // An enabled VR device draws this stereo camera: a VR camera, or a game camera while the world plays.
    bool IsVREnabledForCamera() const;
    float GetSavedFieldOfView() const { return m_SavedFieldOfView; }
    // For the animation binding: physical cameras keep their lens.
    void SetFieldOfViewUnlessPhysical(float degrees);
    float GetFieldOfViewForAnimation() const;
    float GetOrthographicSize() const { return m_OrthographicSize; }
    void SetOrthographicSize(float size);
    bool GetOrthographic() const { return m_Orthographic; }
    bool GetAllowDynamicResolution() const { return m_AllowDynamicResolution; }
    void SetAllowDynamicResolution(bool allow) { m_AllowDynamicResolution = allow; }
    // Allows dynamic resolution on a device that supports it.
    bool WantsDynamicResolution() const;
    void SetOrthographic(bool orthographic);
    float GetFocalLength() const { return m_FocalLength; }
    void SetFocalLength(float focalLength);
    const Vector2f& GetSensorSize() const { return m_SensorSize; }
    void SetSensorSize(const Vector2f& size) { m_SensorSize = size; }
    const Vector2f& GetLensShift() const { return m_LensShift; }
    void SetLensShift(const Vector2f& shift) { m_LensShift = shift; }
    int32_t GetGateFitMode() const { return m_GateFitMode; }
    void SetGateFitMode(int32_t mode) { m_GateFitMode = mode; }
    int32_t GetProjectionMatrixMode() const { return m_projectionMatrixMode; }
    void SetProjectionMatrixMode(int32_t mode);
    float GetAspect() const { return m_Aspect; }
    // The VR device's separation while the camera renders in stereo from the device's eye views,
    // when the device has one; else the camera's own.
    float GetStereoSeparation() const;
    void SetStereoSeparation(float separation) { m_StereoSeparation = separation; }
    float GetStereoConvergence() const { return m_StereoConvergence; }
    // Run-time only: the camera keeps its own pose while a VR device tracks the head.
    bool IsVRHeadTrackingDisabled() const { return m_VRHeadTrackingDisabled; }
    void SetVRHeadTrackingDisabled(bool disabled) { m_VRHeadTrackingDisabled = disabled; }
    void SetAspect(float aspect);
    void ResetAspect();
    bool GetImplicitAspect() const { return m_ImplicitAspect; }
    float GetDepth() const { return m_Depth; }
    void SetDepth(float depth);
    uint32_t GetCullingMask() const { return m_CullingMask; }
    void SetCullingMask(uint32_t mask) { m_CullingMask = mask; }
    uint32_t GetEventMask() const { return m_EventMask; }
    void SetEventMask(uint32_t mask) { m_EventMask = mask; }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    void SetBackgroundColor(const ColorRGBAf& color) { m_BackGroundColor = color; }
    uint32_t GetClearFlags() const { return m_ClearFlags; }
    void SetClearFlags(uint32_t flags) { m_ClearFlags = flags; }
    const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
    void SetNormalizedViewportRect(const Rectf& rect);
    int32_t GetRenderingPath() const { return m_RenderingPath; }
    void SetRenderingPath(int32_t path) { m_RenderingPath = path; }
    int32_t GetTransparencySortMode() const { return m_TransparencySortMode; }
    void SetTransparencySortMode(int32_t mode);
    const Vector3f& GetTransparencySortAxis() const { return m_TransparencySortAxis; }
    bool GetUseGraphicsSettingsTransparencySort() const { return m_UseGraphicsSettingsTransparencySort; }
    uint32_t GetDepthTextureMode() const { return m_DepthTextureMode; }
    void SetDepthTextureMode(uint32_t mode);
    int32_t GetTargetDisplay() const { return 0; }
    int32_t GetSerializedTargetDisplay() const { return m_TargetDisplay; }
    int32_t GetTargetEye() const { return m_TargetEye; }
    int32_t GetCameraType() const { return m_CameraType; }
    void SetCameraType(int32_t type) { m_CameraType = type; }
    // The render texture's instance ID; 0 renders to the screen.
    int32_t GetTargetTextureID() const { return m_TargetTexture; }
    Object* GetTargetTexture() const;
    // The render texture of the ID (or nothing) as the one target buffer; the camera no longer
    // uses explicit target buffers.
    void SetTargetTexture(int32_t renderTextureID);
    // The shader every cull of this camera draws with when the request names none (0: none), and the tag
    // that picks its sub-shaders.
    void SetReplacementShader(int32_t shaderID, const core::string& tag);
    Shader* GetReplacementShader() const;
    const core::string& GetReplacementTag() const { return m_ReplacementTag; }
    // Explicit colour buffers (count up to 8, a null first buffer: the back buffer's colour) and
    // depth buffer (null: the back buffer's), with the render textures that own them.
    void SetTargetBuffers(int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
        RenderTexture* const* owners);
    int32_t GetTargetColorBufferCount() const { return m_TargetColorBufferCount; }
    RenderSurfaceBase* GetTargetColorBuffer(int i) const { return m_TargetColorBuffers[i]; }
    RenderSurfaceBase* GetTargetDepthBuffer() const { return m_TargetDepthBuffer; }
    bool GetUseTargetBuffers() const { return m_UseTargetBuffers; }
    // Makes the camera's target (its current target texture, else its target buffers) active;
    // true when that is the back buffer.
    bool ActivateCameraTarget();
    // Copies what the final target holds under the camera's rectangle into the current target.
    void FillIntermediateFromTarget();
    // A render texture's surfaces go: cameras drawing into them fall back to the back buffer.
    static void OnRenderSurfaceReleased(RenderSurfaceBase* surface, RenderTexture* owner);
    // A render texture goes: cameras that have it as target texture lose it.
    static void OnRenderTextureDestroyed(RenderTexture& texture);
    bool GetHDR() const { return m_HDR; }
    void SetHDR(bool hdr) { m_HDR = hdr; }
    bool GetAllowMSAA() const { return m_AllowMSAA; }
    void SetAllowMSAA(bool allow) { m_AllowMSAA = allow; }
    bool GetForceIntoRT() const { return m_ForceIntoRT; }
    void SetForceIntoRT(bool force) { m_ForceIntoRT = force; }
    // Run-time only (not stored): the deferred paths clear the stencil once their lights are drawn.
    bool GetClearStencilAfterLightingPass() const { return m_ClearStencilAfterLightingPass; }
    void SetClearStencilAfterLightingPass(bool clear) { m_ClearStencilAfterLightingPass = clear; }
    // Run-time only (not stored): how the opaque objects are sorted, 0 by default (front to back
    // unless the device removes hidden surfaces), 1 front to back, 2 without a distance sort.
    int32_t GetOpaqueSortMode() const { return m_OpaqueSortMode; }
    void SetOpaqueSortMode(int32_t mode) { m_OpaqueSortMode = mode; }
    // The script components that post-process this camera's picture.
    ImageFilters& GetImageFilters() { return m_ImageFilters; }
    const ImageFilters& GetImageFilters() const { return m_ImageFilters; }
    bool GetOcclusionCulling() const { return m_OcclusionCulling; }
    void SetOcclusionCulling(bool value) { m_OcclusionCulling = value; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    bool IsRendering() const { return m_IsRendering; }
    Vector3f GetPosition() const;
    void UpdateVelocity();

    // View and projection.
    const Matrix4x4f& GetWorldToCameraMatrix();
    void SetWorldToCameraMatrix(const Matrix4x4f& matrix);
    void ResetWorldToCameraMatrix();
    Matrix4x4f GetCameraToWorldMatrix();
    const Matrix4x4f& GetProjectionMatrix();
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    void ResetProjectionMatrix();
    Matrix4x4f GetNonObliqueProjectionMatrix(float nearPlane);
    // The eye's projection re-planed to (nearPlane, far clip plane).
    Matrix4x4f GetStereoNonObliqueProjectionMatrix(int eye, float nearPlane);
    Matrix4x4f CalculateProjectionMatrix(float nearPlane, float farPlane, float fieldOfView, float aspect) const;
    // The camera's part of the shadow culling data that light culling reads.
    void FillLightCullingData(CullResults& results);
    const Matrix4x4f& GetWorldToClipMatrix();
    const Matrix4x4f& GetCullingMatrix();
    void SetCullingMatrix(const Matrix4x4f& matrix);
    float GetProjectionNear();
    float GetProjectionFar();
    const Matrix4x4f& GetPreviousViewProjectionMatrix() const { return m_PreviousViewProjectionMatrix; }
    const Matrix4x4f& GetNonJitteredViewProjectionMatrix() const { return m_NonJitteredViewProjectionMatrix; }
    // Per eye (0 left, 1 right): written when a stereo camera is added to the render manager.
    const Matrix4x4f& GetPreviousStereoViewProjectionMatrix(int eye) const
    {
        return m_PreviousStereoViewProjectionMatrices[eye == 1 ? 1 : 0];
    }
    const Matrix4x4f& GetNonJitteredStereoViewProjectionMatrix(int eye) const
    {
        return m_NonJitteredStereoViewProjectionMatrices[eye == 1 ? 1 : 0];
    }
    void SetNonJitteredViewProjectionMatrix(const Matrix4x4f& matrix) { m_NonJitteredViewProjectionMatrix = matrix; }
    void SetStereoNonJitteredViewProjectionMatrix(int eye, const Matrix4x4f& matrix)
    {
        m_NonJitteredStereoViewProjectionMatrices[eye == 1 ? 1 : 0] = matrix;
    }
    // Once a frame: this frame's non-jittered view-projections become the previous ones, each eye's
    // too for a stereo camera (the motion-vector loop reads the camera's own for both eyes, so it
    // moves on in stereo as well).
    void CopyNonJitteredToPreviousViewProjection()
    {
        m_PreviousViewProjectionMatrix = m_NonJitteredViewProjectionMatrix;
        if (IsStereoEnabled())
            for (int eye = 0; eye < 2; ++eye)
                m_PreviousStereoViewProjectionMatrices[eye] = m_NonJitteredStereoViewProjectionMatrices[eye];
    }
    float GetPhysicalFieldOfView() const { return m_PhysicalFieldOfView; }
    const Vector2f& GetPhysicalLensShift() const { return m_PhysicalLensShift; }
    void SaveMatrices(CameraMatricesState& state);
    // Also marks the projection dirty.
    void RestoreMatrices(const CameraMatricesState& state);
    static bool IsObliqueProjection(const Matrix4x4f& matrix)
    {
        return matrix.Get(2, 0) != 0.0f || matrix.Get(2, 1) != 0.0f;
    }

    // Viewports; pixel rectangles start at the target's lower left. Scaled: a target that follows
    // dynamic resolution counts at its scaled size.
    Vector2f GetTargetSize(bool scaled = true) const;
    Rectf GetScreenViewportRect(bool scaled = true) const;
    RectInt GetScreenViewportRectInt(bool scaled = true) const;
    // The normalized viewport for drawing into the texture as the eye; a VR eye texture drawn as an
    // eye other than 0 takes the VR device's eye viewport (its origin at 0) instead.
    Rectf GetEyeViewportRect(const Texture* texture, int eye) const;
    // Pixels of the target at the size the camera draws at (scaled when it uses dynamic resolution).
    void SetScreenViewportRect(const Rectf& pixels);
    // Whether the camera draws at the dynamically scaled size: its current target texture's, else
    // its first target colour (or depth) buffer's, else its own wish on a device that supports it.
    bool UsesDynamicResolution() const;
    // The rectangle clearing and drawing use: the whole intermediate the camera draws into (one of
    // its own pixel size), else the screen viewport rectangle.
    Rectf GetRenderRectangle() const;
    bool IsValidToRender() const;

    // Culling geometry: six planes (left, right, bottom, top, near, far); returns the base distance
    // of the layer cull distances.
    float CalculateFrustumPlanes(const Matrix4x4f& cullingMatrix, float farPlane, FrustumPlane planes[6], bool forced);
    void CalculateCullingParameters(CameraCullingParameters& parameters);
    // What per-renderer-type culling callbacks are told about this camera's view.
    void GetCullingCallbackViewInfo(CullingCallbackViewInfo& out);
    const float* GetLayerCullDistances() const { return m_LayerCullDistances; }
    void SetLayerCullDistances(const float distances[32]);
    bool GetLayerCullSpherical() const { return m_LayerCullSpherical; }
    void SetLayerCullSpherical(bool spherical) { m_LayerCullSpherical = spherical; }

    // Conversions for eye 0 (left) or 1 (right) through that eye's view and projection, else (2,
    // the script API's default) through the camera's own.
    Vector3f WorldToScreenPoint(const Vector3f& world, int eye = 2, bool* ok = nullptr);
    Vector3f WorldToViewportPoint(const Vector3f& world, int eye = 2);
    Vector3f ViewportToWorldPoint(const Vector3f& viewport, int eye = 2);
    Vector3f ScreenToViewportPoint(const Vector3f& screen) const;
    Vector3f ScreenToWorldPoint(const Vector3f& screen, int eye = 2);
    Ray ScreenPointToRay(const Vector2f& screen, int eye = 2);
    Vector3f ViewportToCameraPoint(const Vector3f& viewport, int eye = 2);
    // The view's size and corners at a distance (camera space, looking down +z).
    void CalculateFrustumCorners(const Rectf& viewport, float z, int eye, Vector3f corners[4]);
    Vector2f CalculateFrustumSizeAtDistance(float distance);
    float GetFrustumWidthAtFarPlane();
    // (x, y) of a physical camera's lens shift at unit distance, and 1; (0, 0, 1) otherwise.
    Vector3f GetLensShiftOffset() const;

    // Culling and rendering. The callbacks they run (OnPreCull, OnPreRender, OnPostRender and the
    // others) may destroy the camera: each stops there, and a caller that goes on with the camera
    // checks IsAlive with the instance ID it kept first.
    static bool IsAlive(int32_t instanceID);
    void Cull(const CameraCullRequest& request, CameraCullResults& results);
    void CullForFrame(CameraCullResults& results, int32_t extraFlags = 0);
    void Render(CameraCullResults& results, uint32_t renderFlags, void (*afterDrawing)(void*) = nullptr,
        void* data = nullptr);
    // With a render pipeline active: hands this camera alone to the pipeline's entry instead of
    // culling and drawing it here; the pipeline may call back with the camera and the data.
    typedef void (*PipelineCameraCallback)(Camera& camera, void* data);
    void RenderWithScriptablePipeline(uint32_t renderFlags, PipelineCameraCallback callback = nullptr,
        void* data = nullptr);
    // The cull of a render outside the frame's camera loop (Camera.Render, cube maps): even when
    // disabled, with lights and reflection probes.
    // A replacement shader draws every renderer with its sub-shader of the renderer's value of the
    // tag (every renderer with its first one when the tag name is empty).
    void CullOutsideFrame(CameraCullResults& results, Shader* replacementShader = nullptr,
        const core::string& replacementTag = core::string());
    // Camera.Render from scripts, and with a replacement shader Camera.RenderWithShader (no
    // OnPreRender, OnPostRender or GUI layer then); does nothing when called from inside itself.
    void ScriptRender(uint32_t renderFlags = 0, Shader* replacementShader = nullptr,
        const core::string& replacementTag = core::string());
    // The UI canvas update hooks and the per-camera canvas callbacks (none for a preview camera), as
    // a render outside the frame's camera loop runs them.
    void RunCanvasCallbacks();
    CameraRenderParameters BuildCameraRenderParameters();
    void SetupCameraForRender(const CameraRenderParameters& parameters, uint32_t renderFlags);
    // Clears the render rectangle as the clear flags say; colourOnly keeps only the colour bit.
    void Clear(bool colorOnly = false);
    // Events 12 and 13 (opaque) or 18 and 19 around the camera's image filters; the camera then
    // draws on into the target they return.
    void RenderImageEffectsStep(bool opaque);
    // The render texture the camera draws into now (null: the back buffer).
    RenderTexture* GetCurrentTargetTexture() const { return m_CurrentTargetTexture; }
    // A camera stack set up for this camera alone says where it draws.
    void SetCurrentTargetTexture(RenderTexture* texture) { m_CurrentTargetTexture = texture; }
    // While a stereo panorama face renders: its world positions (null otherwise).
    RenderTexture* GetODSWorldTexture() const { return m_ODSWorldTexture; }
    // With the skybox clear and a sky material: the sky between the before- and after-skybox events.
    void RenderSkybox();
    // An enabled GUI layer on the camera's game object draws its elements over the camera's
    // rectangle, or in single-pass stereo once over the left eye's viewport.
    void RenderGUILayer(ShaderPassContext& passContext);
    // The GUI layer inside the stereo target set-up and teardown of the render flags.
    void RenderGUILayerStep(ShaderPassContext& passContext, uint32_t renderFlags);
    void RenderAfterDrawingSteps(CameraCullResults& results, uint32_t renderFlags, bool draws,
        void (*afterDrawing)(void*), void* data);
    // Whether the camera renders a stereo pair: the screen shows one or an active VR device has the
    // camera's target eyes, and the camera draws to it (not into a target texture), is in its eye loop
    // or is a VR camera while the world is not playing.
    bool IsStereoEnabled() const;
    // The temporary pool's stereo mode for this camera: 0 without stereo, else 2 when the device
    // renders both eyes in one pass, else 1.
    void SetupStereoMode();
    // The effective rendering path: forward unless the device offers the deferred path asked for
    // and the camera is a perspective one without an oblique projection.
    int32_t GetEffectiveRenderingPath();

    // Stereo eyes (0 left, 1 right). Eye views come from the VR device until set explicitly, eye
    // projections until set; both are asked for only while the camera renders in stereo.
    // A changed mask registers the camera with the VR device (or unregisters it for 0).
    void SetTargetEye(int32_t eyes);
    const Matrix4x4f& GetStereoViewMatrix(int eye);
    void SetStereoViewMatrix(int eye, const Matrix4x4f& matrix);
    void ResetStereoViewMatrices() { m_StereoViewMatrixMode = 0; }
    int32_t GetStereoViewMatrixMode() const { return m_StereoViewMatrixMode; }
    const Matrix4x4f& GetStereoProjectionMatrix(int eye);
    void SetStereoProjectionMatrix(int eye, const Matrix4x4f& matrix);
    void ResetStereoProjectionMatrices() { m_ImplicitStereoProjectionMatrices = true; }
    const Matrix4x4f& GetStereoWorldToClipMatrix(int eye);
    void SetStereoNonJitteredProjectionMatrix(int eye, const Matrix4x4f& matrix);
    Matrix4x4f GetStereoNonJitteredProjectionMatrix(int eye);
    Matrix4x4f GetNonJitteredProjectionMatrix();
    bool IsRenderingStereoEyes() const { return m_IsRenderingStereoEyes; }

    // What renders one eye (or both at once) from its cull results.
    class PerformEyeRenderFunction
    {
    public:
        virtual void Perform(Camera& camera, CameraCullResults& results, uint32_t renderFlags) = 0;
        virtual ~PerformEyeRenderFunction() = default;
    };
    // Builds the render parameters and renders with the camera's render loop.
    static PerformEyeRenderFunction& GetDefaultPerformEyeRenderFunction();
    // 0 (one pass per eye) unless combined culling is allowed and the VR device accepts single-pass
    // stereo for the camera: then its mode, 1 double-wide, 2 instanced, 3 multiview.
    int GetStereoRenderingMode();
    bool CanUseCombinedStereoCulling();
    // Explicit eye views that match the VR device's centre view (rotation within 0.001, positions
    // within half the separation).
    bool AreStereoEyesConsistent();
    // Single-pass stereo on the device with its keyword, from the render flags' stereo bit.
    bool EnableStereoTarget(GfxDevice& device, ShaderPassContext& context, uint32_t renderFlags);
    void DisableStereoTarget(GfxDevice& device, ShaderPassContext& context, uint32_t renderFlags);
    void SetupStereoTarget(GfxDevice& device, ShaderPassContext& context, uint32_t renderFlags, bool dynamicScale);
    // Hands each target eye's matrices and viewport to the device.
    void SetupStereoEyes(GfxDevice& device, int singlePassMode, bool dynamicScale);
    // Culls once for both eyes or once per eye, then renders both eyes in one pass or one after the
    // other through the VR device's eye hooks; then the device's further views (a spectator's, say),
    // each into its own texture; the camera's matrices come back afterwards.
    void RenderStereo(uint32_t renderFlags, int32_t extraCullFlags, PerformEyeRenderFunction& render);

    // Command buffers by camera event (`CameraEvent`); each attachment holds a reference.
    bool AddCommandBuffer(int event, RenderingCommandBuffer* buffer);
    void RemoveCommandBuffer(int event, RenderingCommandBuffer* buffer);
    void RemoveCommandBuffers(int event);
    void RemoveAllCommandBuffers();
    int GetCommandBufferCount() const;
    const RenderingEvents& GetRenderEvents() const { return *m_RenderEvents; }
    // Whether a buffer of any event has bit 0 of its flag word (the camera stack's MSAA decision).
    bool HasResolveSensitiveCommandBuffer() const;

    // Runs the command buffers of one camera event, then tells the executor installed for tests
    // and tools, if any.
    typedef void (*RenderEventExecutor)(Camera& camera, int event, ShaderPassContext& context);
    static void SetRenderEventExecutor(RenderEventExecutor executor);
    void FireRenderEvent(int event, ShaderPassContext& context);

    // The depth and depth-normals textures a render makes as the depth texture mode asks (both eyes
    // at once when the render flags ask for single-pass stereo); they go back to the pool when the
    // render ends or the camera goes.
    void UpdateDepthTextures(ShaderPassContext& context, int32_t renderingPath, CullResults* cull = nullptr,
        uint32_t renderFlags = 0);
    RenderTexture* GetCameraTexture(int kind) const;
    // The colour format of the camera's intermediate targets.
    static int32_t GetDefaultColorFormat(bool hdr, bool deferred, bool allowHighPrecision);
    void ReleaseTemporaryTextures();
    // The shadow maps rendered for the current render, kept until it ends.
    PersistentShadowMaps& GetShadowCache() { return *m_ShadowCache; }

    // The managed side's render events ("FireOnPreCull", "FireOnPreRender", "FireOnPostRender").
    typedef void (*ScriptEventHook)(const char* method, Camera& camera);
    static void SetScriptEventHook(ScriptEventHook hook);

    // Renders the faces of the mask (bit i: face i, in the order +X, -X, +Y, -Y, +Z, -Z) from the
    // camera's position into a readable cube texture or a cube render texture, each face at
    // supersampling times its size first; stereoEye 0 or 1 renders one eye of a stereo panorama,
    // 2 mono. False, with an error, for an unusable texture.
    bool RenderToCubemap(Texture* texture, int faceMask, int supersampling = 1, int stereoEye = 2);

    // Every camera in memory, enabled or not (order not stable).
    static const dynamic_array<Camera*>& GetAllCameras();
    // The start-up registered storage of that list.
    static RuntimeStaticBase& GetAllCamerasStatic();

private:
    // The camera-to-world and world-to-clip matrices of a conversion for the eye (see WorldToScreenPoint).
    void GetConversionMatrices(int eye, Matrix4x4f& cameraToWorld, Matrix4x4f& worldToClip);
    // Views 2, 3, ... while the VR device has further views and gives a texture for the view: each with
    // the device's matrices for it, culled on its own.
    void RenderFurtherViews(uint32_t renderFlags, int32_t extraCullFlags, PerformEyeRenderFunction& render);
    // The start both render paths share: refuses a camera already rendering with `busyFormat` (its
    // name in place of %s), else begins the device frame, marks the camera and runs the callbacks.
    bool BeginCameraRender(const char* busyFormat);
    void MarkProjectionDirty()
    {
        m_DirtyProjectionMatrix = true;
        m_DirtyNonObliqueProjectionMatrix = true;
    }
    void ComputeFieldOfViewFromFocalLength();
    void UpdatePhysicalProperties();
    Matrix4x4f CalculatePhysicalProjection() const;
    Matrix4x4f CalculateImplicitProjection() const;
    void InitializeViewProjectionHistory();
    void FireScriptEvent(const char* method);
    // The message to the camera's game object, then the managed event; false once they destroyed the camera.
    bool RunRenderCallbacks(const MessageIdentifier& message, const char* method);
    // OnPreRender, with the renderer scene locked and the camera marked (hide flag 64) while it runs.
    // When the message gives the camera another target, that target is made active with its viewport
    // before the managed event, and `activeBefore` holds what was active until then.
    bool RunPreRenderCallbacks(std::optional<RenderTexture*>& activeBefore);
    // Makes the camera's current target active and sets the viewport on it.
    void SetupViewport();
    bool IsActiveAndEnabled() const;
    void UpdateDepthTexture(ShaderPassContext& context, CullResults* cull, uint32_t renderFlags);
    void UpdateDepthNormalsTexture(ShaderPassContext& context, CullResults* cull, uint32_t renderFlags);
    // A stereo panorama's world positions in float RGBA ("_CameraODSWorldTexture").
    void UpdateODSWorldTexture(ShaderPassContext& context, CullResults* cull, uint32_t renderFlags);
    // Clears the active texture to `clear`, draws the visible objects with the shader's subshader of
    // their "RenderType" between events `before` and before + 1, and sets the texture as both
    // properties.
    void RenderReplacementPass(ShaderPassContext& context, CullResults* cull, Shader& shader, RenderTexture& texture,
        const char* property, const ColorRGBAf& clear, const char* lastProperty, int before, uint32_t renderFlags);
    RenderTexture* GetDepthTextureBuffer(int depthFormat, int colorFormat, const char* name, bool dynamicScale = false);
    void StoreTargetBuffers(int32_t targetID, int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
        RenderTexture* const* owners);
    // Both false once the faces' callbacks destroyed the camera (it is then left alone).
    bool RenderCubemapWithTemporary(RenderTexture& temporary, Texture& texture, int faceMask, int scale, int stereoEye);
    bool RenderCubemapFaces(RenderTexture& temporary, Texture& target, int faceMask, int supersampling, int stereoEye);
    void CopyCubemapFace(RenderTexture& temporary, Texture& target, int face, int supersampling);
    void LeaveAllCameras();

    Vector2f m_SensorSize;
    Vector2f m_LensShift;
    float m_FocalLength;
    int32_t m_GateFitMode;
    Matrix4x4f m_WorldToCameraMatrix;
    Matrix4x4f m_ProjectionMatrix;
    Matrix4x4f m_WorldToClipMatrix;
    Matrix4x4f m_NonObliqueProjectionMatrix;
    mutable float m_FieldOfView;
    // The camera's own field of view while a VR device overrides it; 0 when none.
    mutable float m_SavedFieldOfView;
    Matrix4x4f m_CullingMatrix;
    int32_t m_TargetTexture;
    int32_t m_ReplacementShader = 0;
    core::string m_ReplacementTag;
    int32_t m_TargetDisplay;
    int32_t m_TargetEye;
    uint32_t m_ClearFlags;
    ColorRGBAf m_BackGroundColor;
    Rectf m_NormalizedViewPortRect;
    uint32_t m_CullingMask;
    uint32_t m_EventMask;
    float m_Depth;
    Vector3f m_Velocity;
    Vector3f m_LastPosition;
    float m_OrthographicSize;
    float m_NearClipPlane;
    float m_FarClipPlane;
    int32_t m_RenderingPath;
    float m_LayerCullDistances[32];
    float m_Aspect;
    int32_t m_TransparencySortMode;
    Vector3f m_TransparencySortAxis;
    bool m_UseGraphicsSettingsTransparencySort;
    bool m_ClearStencilAfterLightingPass = false;
    int32_t m_OpaqueSortMode = 0;
    uint32_t m_DepthTextureMode;
    mutable bool m_DirtyProjectionMatrix;
    mutable bool m_DirtyNonObliqueProjectionMatrix;
    bool m_ImplicitWorldToCameraMatrix;
    int32_t m_projectionMatrixMode;
    bool m_ImplicitNonObliqueProjectionMatrix;
    bool m_ImplicitCullingMatrix;
    bool m_ImplicitAspect;
    bool m_Orthographic;
    bool m_OcclusionCulling;
    bool m_LayerCullSpherical;
    bool m_HDR;
    bool m_AllowMSAA;
    bool m_AllowDynamicResolution;
    bool m_ForceIntoRT;
    float m_StereoConvergence;
    float m_StereoSeparation;
    int32_t m_CameraType = kCameraTypeGame;
    CameraRenderLoop* m_RenderLoop;
    bool m_IsCulling;
    bool m_IsRendering;
    bool m_IsInScriptRender;
    RenderTexture* m_DepthTexture;
    RenderTexture* m_DepthNormalsTexture;
    RenderTexture* m_ODSWorldTexture = nullptr;
    int32_t m_ODSWorldShader = 0;  // instance ID of the world-position pass's shader, once found
    RenderingEvents* m_RenderEvents;
    PersistentShadowMaps* m_ShadowCache;
    Matrix4x4f m_PreviousViewProjectionMatrix;
    Matrix4x4f m_NonJitteredViewProjectionMatrix;
    Matrix4x4f m_PreviousStereoViewProjectionMatrices[2];
    Matrix4x4f m_NonJitteredStereoViewProjectionMatrices[2];
    float m_PhysicalFieldOfView;
    Vector2f m_PhysicalLensShift;
    ImageFilters m_ImageFilters;
    RenderTexture* m_CurrentTargetTexture = nullptr;
    RenderSurfaceBase* m_TargetColorBuffers[8] = {};
    int32_t m_TargetColorBufferCount = 1;
    RenderSurfaceBase* m_TargetDepthBuffer = nullptr;
    RenderTexture* m_TargetBufferTextures[8] = {};
    bool m_UseTargetBuffers = false;
    Matrix4x4f m_StereoViewMatrices[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    Matrix4x4f m_StereoProjectionMatrices[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    Matrix4x4f m_StereoWorldToClipMatrices[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    Matrix4x4f m_NonJitteredStereoProjectionMatrices[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    Matrix4x4f m_NonJitteredProjectionMatrix = Matrix4x4f::identity;
    // 0 from the VR device, 1 set explicitly, 2 set explicitly and equal to the device's.
    int32_t m_StereoViewMatrixMode = 0;
    bool m_ImplicitStereoProjectionMatrices = true;
    bool m_HasNonJitteredStereoProjection[2] = {false, false};
    bool m_HasNonJitteredProjection = false;
    bool m_IsRenderingStereoEyes = false;
    // The VR device's further view being drawn (2 on), 0 while none is.
    int32_t m_FurtherView = 0;
    bool m_VRHeadTrackingDisabled = false;
    // Where the camera sits in the list of all cameras, so leaving it costs no search.
    size_t m_AllCamerasIndex = kNotInAllCameras;
    static constexpr size_t kNotInAllCameras = ~size_t(0);
};
