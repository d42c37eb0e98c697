/*
 * Keeps a camera's settings and derives from them the view, projection and culling data used to
 * render with it. Setters store a value and mark the projection dirty; GetProjectionMatrix and
 * GetNonObliqueProjectionMatrix rebuild their cached matrix on the next read, while the view and
 * clip matrices are worked out anew at each call. The projection mode decides the source: implicit
 * uses the field of view or orthographic size, physical uses sensor and focal length, and explicit
 * keeps the matrix the caller set. CalculateCullingParameters then gathers matrix, planes and
 * layer distances for scene culling. Each camera also sits in a shared list from construction
 * until WillDestroy or the destructor, and is added to the render manager separately.
 */
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/GfxDevice/RenderSurface.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/CameraAnimationBinding.h"
#include "Runtime/Camera/CameraSerialize.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPrivate.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/CommandBuffer/RenderingEvents.h"
#include "Runtime/Graphics/IntermediateRendererManager.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SettingsFieldTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TransferNameConversions.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Runtime/VR/VRDevice.h"

LUDEX_IMPLEMENT_CLASS_FULL(Camera, Behaviour, 20, "", &ProduceObjectOfType<Camera>, false, false,
    &Camera::InitializeClass, nullptr, &Camera::CleanupClass)
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(Camera)

namespace
{
    // Limits in degrees for the field of view. Both ends stay clear of 0 and 180, where the
    // cotangent in CameraPerspective would divide by zero or collapse to zero.
    const float kCameraMinFieldOfView = 0.00001f;
    const float kCameraMaxFieldOfView = 179.0f;
    // Multiplying the arctangent of half the sensor size over the focal length by this gives the
    // full angle: atan(12 / 50) = 0.2355 rad, times 114.59 is about 27 degrees.
    const float kCameraRadToDeg2 = 114.59156f;  // 360 / pi: twice an angle in degrees
    inline constexpr char kCameraRenderTextureRefName[] = "PPtr<RenderTexture>";

    // Made on first use, freed by the shutdown pass.
    RuntimeStatic<dynamic_array<Camera*>> s_AllCameras(kMemDynamicArray, 16, "Managers", "AllCameras");

    dynamic_array<Camera*>& AllCameras()
    {
        return *s_AllCameras;
    }

    // Gives the mask its own type name in the serialized data. It holds a reference, so reading
    // through it writes straight into the camera's field.
    struct CameraBitField
    {
        uint32_t& m_Bits;
        static const char* GetTypeString() { return "BitField"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_Bits, "m_Bits");
        }
    };

    // Serializes an instance ID as a typed render texture reference. The member is a reference
    // too, so a load fills the camera's own ID.
    struct CameraRenderTextureRef
    {
        int32_t& instanceID;
        static const char* GetTypeString() { return kCameraRenderTextureRefName; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.TransferPPtr(instanceID, TypeOf<Object>());
        }
    };

    // Builds a right-handed projection looking down negative z, with depth mapped to -1..1. `fov`
    // is the full vertical angle in degrees, and `h` is half of it in radians: 60 gives h = 0.5236
    // and c = 1.732, and with aspect 2 the x scale is 0.866. The aspect must not be zero and the
    // two planes must differ, since both are divided by.
    Matrix4x4f CameraPerspective(float fov, float aspect, float nearPlane, float farPlane)
    {
        const float h = fov * 0.5f / 360.0f * 2.0f * 3.1415927f;
        const float c = std::cos(h) / std::sin(h);
        Matrix4x4f m;
        m.SetZero();
        m.Get(0, 0) = c / aspect;
        m.Get(1, 1) = c;
        m.Get(2, 2) = (nearPlane + farPlane) / (nearPlane - farPlane);
        m.Get(2, 3) = 2.0f * nearPlane * farPlane / (nearPlane - farPlane);
        m.Get(3, 2) = -1.0f;
        return m;
    }

    // Maps the box to -1..1 on each axis. With left -10, right 10, bottom -5 and top 5, the scales
    // are 0.1 and 0.2 and both offsets are zero. Opposite sides must differ, since their
    // differences are divisors.
    Matrix4x4f CameraOrtho(float left, float right, float bottom, float top, float nearPlane, float farPlane)
    {
        Matrix4x4f m;
        m.SetZero();
        m.Get(0, 0) = 2.0f / (right - left);
        m.Get(1, 1) = 2.0f / (top - bottom);
        m.Get(2, 2) = -2.0f / (farPlane - nearPlane);
        m.Get(0, 3) = -(left + right) / (right - left);
        m.Get(1, 3) = -(bottom + top) / (top - bottom);
        m.Get(2, 3) = -(nearPlane + farPlane) / (farPlane - nearPlane);
        m.Get(3, 3) = 1.0f;
        return m;
    }

    // Replaces only the two depth entries, so the scales and off-center terms of the matrix stay
    // as they were.
    void CameraSetNearFar(Matrix4x4f& m, float nearPlane, float farPlane)
    {
        // A last row of 0, 0, 0, 1 leaves w at 1, which marks an orthographic matrix; every other
        // last row is handled as perspective.
        const bool perspective = !(
            m.Get(3, 0) == 0.0f && m.Get(3, 1) == 0.0f && m.Get(3, 2) == 0.0f && m.Get(3, 3) == 1.0f);
        if (perspective)
        {
            m.Get(2, 2) = -(nearPlane + farPlane) / (farPlane - nearPlane);
            m.Get(2, 3) = -2.0f * farPlane * nearPlane / (farPlane - nearPlane);
        }
        else
        {
            m.Get(2, 2) = -2.0f / (farPlane - nearPlane);
            m.Get(2, 3) = -(nearPlane + farPlane) / (farPlane - nearPlane);
        }
    }

    // Transforms look along positive z but the view space here looks along negative z, so the view
    // matrix needs this mirror.
    Matrix4x4f CameraFlipZ()
    {
        Matrix4x4f flip;
        flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        return flip;
    }
}

// The viewport rectangle starts with no size, which IsValidToRender rejects, so a new camera
// cannot render until Reset, SetNormalizedViewportRect or loaded data gives it one.
Camera::Camera(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_SensorSize(36.0f, 24.0f)
    , m_LensShift(0.0f, 0.0f)
    , m_FocalLength(50.0f)
    , m_GateFitMode(kGateFitHorizontal)
    , m_WorldToCameraMatrix(Matrix4x4f::identity)
    , m_ProjectionMatrix(Matrix4x4f::identity)
    , m_WorldToClipMatrix(Matrix4x4f::identity)
    , m_NonObliqueProjectionMatrix(Matrix4x4f::identity)
    , m_FieldOfView(60.0f)
    , m_SavedFieldOfView(0.0f)
    , m_CullingMatrix(Matrix4x4f::identity)
    , m_TargetTexture(0)
    , m_TargetDisplay(0)
    , m_TargetEye(3)
    , m_ClearFlags(kCameraClearSkybox)
    , m_BackGroundColor(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f)
    , m_NormalizedViewPortRect(0.0f, 0.0f, 0.0f, 0.0f)
    , m_CullingMask(0xFFFFFFFFu)
    , m_EventMask(0xFFFFFFFFu)
    , m_Depth(0.0f)
    , m_Velocity(0.0f, 0.0f, 0.0f)
    , m_LastPosition(0.0f, 0.0f, 0.0f)
    , m_OrthographicSize(5.0f)
    , m_NearClipPlane(0.3f)
    , m_FarClipPlane(1000.0f)
    , m_RenderingPath(-1)
    , m_Aspect(1.0f)
    , m_TransparencySortMode(0)
    , m_TransparencySortAxis(0.0f, 0.0f, 1.0f)
    , m_UseGraphicsSettingsTransparencySort(true)
    , m_DepthTextureMode(0)
    , m_DirtyProjectionMatrix(true)
    , m_DirtyNonObliqueProjectionMatrix(true)
    , m_ImplicitWorldToCameraMatrix(true)
    , m_projectionMatrixMode(kProjectionMatrixImplicit)
    , m_ImplicitNonObliqueProjectionMatrix(true)
    , m_ImplicitCullingMatrix(true)
    , m_ImplicitAspect(true)
    , m_Orthographic(false)
    , m_OcclusionCulling(true)
    , m_LayerCullSpherical(false)
    , m_HDR(true)
    , m_AllowMSAA(true)
    , m_AllowDynamicResolution(false)
    , m_ForceIntoRT(false)
    , m_StereoConvergence(10.0f)
    , m_StereoSeparation(0.022f)
    , m_RenderLoop(CameraRenderLoop::Create())
    , m_IsCulling(false)
    , m_IsRendering(false)
    , m_IsInScriptRender(false)
    , m_DepthTexture(nullptr)
    , m_DepthNormalsTexture(nullptr)
    , m_RenderEvents(LUDEX_NEW(RenderingEvents, kMemRenderer)(kMemRenderer, kRenderingEventsCamera))
    , m_ShadowCache(PersistentShadowMaps::Create())
    , m_PreviousViewProjectionMatrix(Matrix4x4f::identity)
    , m_NonJitteredViewProjectionMatrix(Matrix4x4f::identity)
    , m_PreviousStereoViewProjectionMatrices{Matrix4x4f::identity, Matrix4x4f::identity}
    , m_NonJitteredStereoViewProjectionMatrices{Matrix4x4f::identity, Matrix4x4f::identity}
    , m_PhysicalFieldOfView(60.0f)
    , m_PhysicalLensShift(0.0f, 0.0f)
{
    std::fill(m_LayerCullDistances, m_LayerCullDistances + 32, 0.0f);
    // Without graphics settings the sort mode and axis from the initializer list stay.
    if (const GraphicsSettings* settings = GetGraphicsSettingsPtr())
    {
        m_TransparencySortMode = settings->GetTransparencySortMode();
        m_TransparencySortAxis = settings->GetTransparencySortAxis();
    }
    // The size before the append is the slot push_back fills: with three cameras listed, this one
    // gets index 3. LeaveAllCameras relies on the index matching the slot.
    m_AllCamerasIndex = AllCameras().size();
    AllCameras().push_back(this);
}

Camera::~Camera()
{
    LUDEX_DELETE(m_RenderEvents, kMemRenderer);
    // The cache's contents are cleared while the cache itself still exists, so Clear has to come
    // before Destroy.
    PersistentShadowMaps::Clear(*m_ShadowCache);
    PersistentShadowMaps::Destroy(m_ShadowCache);
    CameraRenderLoop::Destroy(m_RenderLoop);
    // Gives back the count SetDepthTextureMode added while the motion vector bit was on.
    if ((m_DepthTextureMode & kDepthTexMotionVectorsBit) != 0)
        RenderManager::CountMotionVectorCamera(-1);
    // Cameras never destroyed through the object model leave the list here.
    LeaveAllCameras();
}

void Camera::InitializeClass()
{
    // Data saved under the old field name still fills the one Transfer reads as "orthographic".
    AddFieldRenameConversion("Camera", "is ortho graphic", "orthographic");
    InitializeCameraAnimationBinding();
}

void Camera::CleanupClass()
{
    CleanupCameraAnimationBinding();
}

// The last camera takes the leaving one's place, as the list's order has always been.
void Camera::LeaveAllCameras()
{
    // Makes a second call harmless: WillDestroy leaves the list first and the destructor calls
    // this again.
    if (m_AllCamerasIndex == kNotInAllCameras)
        return;
    // A camera that outlives the shutdown pass has no list left to leave.
    if (!s_AllCameras.IsInitialized())
    {
        m_AllCamerasIndex = kNotInAllCameras;
        return;
    }
    dynamic_array<Camera*>& cameras = AllCameras();
    Camera* last = cameras.back();
    // Fills the gap in constant time. Leaving slot 1 of four moves the camera of slot 3 into slot
    // 1 and updates its index before the list shrinks. When this camera is itself the last, both
    // writes change nothing, and the final assignment still marks it as gone, which is why that
    // one comes last.
    cameras[m_AllCamerasIndex] = last;
    last->m_AllCamerasIndex = m_AllCamerasIndex;
    cameras.pop_back();
    m_AllCamerasIndex = kNotInAllCameras;
}

const dynamic_array<Camera*>& Camera::GetAllCameras()
{
    return AllCameras();
}

RuntimeStaticBase& Camera::GetAllCamerasStatic()
{
    return s_AllCameras;
}

// One function both reads and writes, so the order of the calls, the name strings and the Align
// calls together define the stored layout. Moving or renaming a field here changes which data
// existing scenes load into it. Values are not checked here; CheckConsistency brings them into
// range.
template<class TransferFunction>
void Camera::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_ClearFlags, "m_ClearFlags");
    ColorRGBAField background{m_BackGroundColor};
    transfer.Transfer(background, "m_BackGroundColor");
    transfer.Transfer(m_projectionMatrixMode, "m_projectionMatrixMode");
    transfer.Transfer(m_GateFitMode, "m_GateFitMode");
    transfer.Align();
    Vector2fField sensor{m_SensorSize};
    transfer.Transfer(sensor, "m_SensorSize", 0x200000);
    Vector2fField shift{m_LensShift};
    transfer.Transfer(shift, "m_LensShift", 0x200000);
    transfer.Transfer(m_FocalLength, "m_FocalLength", 0x800000);
    RectfField rect{m_NormalizedViewPortRect};
    transfer.Transfer(rect, "m_NormalizedViewPortRect");
    transfer.Transfer(m_NearClipPlane, "near clip plane");
    transfer.Transfer(m_FarClipPlane, "far clip plane");
    transfer.Transfer(m_FieldOfView, "field of view", 0x800000);
    TransferCameraBool(transfer, m_Orthographic, "orthographic");
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "orthographic size");
    transfer.Transfer(m_Depth, "m_Depth");
    CameraBitField mask{m_CullingMask};
    transfer.Transfer(mask, "m_CullingMask");
    transfer.Transfer(m_RenderingPath, "m_RenderingPath", 0x800000);
    CameraRenderTextureRef target{m_TargetTexture};
    transfer.Transfer(target, "m_TargetTexture");
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay", 0x800000);
    transfer.Transfer(m_TargetEye, "m_TargetEye");
    TransferCameraBool(transfer, m_HDR, "m_HDR");
    TransferCameraBool(transfer, m_AllowMSAA, "m_AllowMSAA");
    TransferCameraBool(transfer, m_AllowDynamicResolution, "m_AllowDynamicResolution", 0x800000);
    TransferCameraBool(transfer, m_ForceIntoRT, "m_ForceIntoRT");
    TransferCameraBool(transfer, m_OcclusionCulling, "m_OcclusionCulling");
    transfer.Align();
    transfer.Transfer(m_StereoConvergence, "m_StereoConvergence");
    transfer.Transfer(m_StereoSeparation, "m_StereoSeparation");
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(Camera)

void Camera::Reset()
{
    Super::Reset();
    m_SensorSize = Vector2f(36.0f, 24.0f);
    m_LensShift = Vector2f(0.0f, 0.0f);
    m_FocalLength = 50.0f;
    m_GateFitMode = kGateFitHorizontal;
    m_FieldOfView = 60.0f;
    m_SavedFieldOfView = 0.0f;
    m_TargetTexture = 0;
    m_TargetDisplay = 0;
    m_TargetEye = 3;
    m_ClearFlags = kCameraClearSkybox;
    m_BackGroundColor = ColorRGBAf(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f);
    m_NormalizedViewPortRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_CullingMask = 0xFFFFFFFFu;
    m_Depth = 0.0f;
    m_OrthographicSize = 5.0f;
    m_NearClipPlane = 0.3f;
    m_FarClipPlane = 1000.0f;
    m_RenderingPath = -1;
    m_Aspect = 1.0f;
    if (const GraphicsSettings* settings = GetGraphicsSettingsPtr())
    {
        m_TransparencySortMode = settings->GetTransparencySortMode();
        m_TransparencySortAxis = settings->GetTransparencySortAxis();
    }
    m_UseGraphicsSettingsTransparencySort = true;
    m_DirtyProjectionMatrix = true;
    m_DirtyNonObliqueProjectionMatrix = true;
    m_projectionMatrixMode = kProjectionMatrixImplicit;
    m_Orthographic = false;
    m_HDR = true;
    m_AllowMSAA = true;
    m_AllowDynamicResolution = false;
    m_ForceIntoRT = false;
}

// Brings settings into the ranges the projection code divides by. The steps depend on each other:
// the near plane is settled before the far plane, and the field of view is clamped last because
// physical mode recomputes it on the way.
void Camera::CheckConsistency()
{
    Super::CheckConsistency();
    // Leaves a value from -1 to 3; every negative one becomes -1.
    m_RenderingPath = std::min(m_RenderingPath, 3);
    if (m_RenderingPath < 0)
        m_RenderingPath = -1;
    // The negated comparison also catches NaN. Orthographic cameras skip this, so their near plane
    // may be zero or negative.
    if (!m_Orthographic && !(m_NearClipPlane >= 0.01f))
        m_NearClipPlane = 0.01f;
    // Keeps the depth range from being empty: near 5 with far 2 gives far 5.01.
    if (!(m_FarClipPlane >= m_NearClipPlane + 0.01f))
        m_FarClipPlane = m_NearClipPlane + 0.01f;
    if (m_Orthographic)
    {
        // An orthographic camera keeps neither a physical nor an explicit projection, so a mode
        // that came with the data is dropped.
        m_projectionMatrixMode = kProjectionMatrixImplicit;
        m_ImplicitNonObliqueProjectionMatrix = true;
    }
    else if (m_projectionMatrixMode == kProjectionMatrixPhysical)
    {
        // The sensor is clamped before the calls below, which divide by its width and derive the
        // focal length limits from its height.
        m_SensorSize.x = std::max(m_SensorSize.x, 0.1f);
        m_SensorSize.y = std::max(m_SensorSize.y, 0.1f);
        if (m_ImplicitAspect)
            ResetAspect();
        ComputeFieldOfViewFromFocalLength();
        m_ImplicitNonObliqueProjectionMatrix = true;
    }
    else if (m_projectionMatrixMode != kProjectionMatrixExplicit)
        m_ImplicitNonObliqueProjectionMatrix = true;
    // A value that is not a number takes the lower bound.
    if (!(m_FieldOfView >= kCameraMinFieldOfView))
        m_FieldOfView = kCameraMinFieldOfView;
    else
        m_FieldOfView = std::min(m_FieldOfView, kCameraMaxFieldOfView);
}

void Camera::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    // An already registered camera is taken out and put back, so the render manager takes it in
    // again with the settings just loaded.
    if ((awakeMode & 1) == 0 && IsAddedToManagers())
    {
        GetRenderManager().RemoveCamera(*this);
        GetRenderManager().AddCamera(*this);
    }
    if ((awakeMode & 4) != 0)
        GlobalCallbacks::Get().cameraAwokeFromCode.Invoke(*this);
    if (IVRDevice& vr = GetVRDevice(); vr.IsRegistered() && IsStereoEnabled())
        vr.AttachCameraToNode(this);
    // Loading writes the fields directly, past the setters that would have marked the cached
    // matrices.
    MarkProjectionDirty();
    if (m_ImplicitAspect)
        ResetAspect();
}

// Undoes the camera's registrations while the object and its instance ID are still usable; the
// base class therefore goes last.
void Camera::WillDestroy()
{
    RemoveAllCommandBuffers();
    // The target's surfaces go with the camera; the texture makes them again when next used.
    if (RenderTexture* target = dynamic_ludex_cast<RenderTexture>(GetTargetTexture()))
        target->Release();
    ReleaseTemporaryTextures();
    GetRenderManager().RemoveCamera(*this);
    GetIntermediateRendererManager().RemoveCamera(GetInstanceID());
    GetLODGroupManager().RemoveCamera(GetInstanceID());
    LeaveAllCameras();
    Super::WillDestroy();
}

// Keeps the global number of motion vector cameras in step. The XOR isolates a change of that one
// bit, so setting the same mode twice counts once, and turning the bit off takes the count back.
void Camera::SetDepthTextureMode(uint32_t mode)
{
    const uint32_t changed = (m_DepthTextureMode ^ mode) & kDepthTexMotionVectorsBit;
    if (changed != 0)
        RenderManager::CountMotionVectorCamera((mode & kDepthTexMotionVectorsBit) != 0 ? 1 : -1);
    m_DepthTextureMode = mode;
}

// Besides registering, restarts everything that compares with an earlier frame, so a camera
// enabled far from where it was last seen reports no jump.
void Camera::AddToManager()
{
    GetRenderManager().AddCamera(*this);
    if (m_ImplicitAspect)
        ResetAspect();
    // Without this the first UpdateVelocity would measure the way from the old position, or from
    // the origin for a new camera.
    m_LastPosition = GetPosition();
    m_Velocity = Vector3f(0.0f, 0.0f, 0.0f);
    InitializeViewProjectionHistory();
}

void Camera::RemoveFromManager()
{
    GetIntermediateRendererManager().RemoveCamera(GetInstanceID());
    GetRenderManager().RemoveCamera(*this);
}

// Sets the previous matrices equal to the current ones, so the first frame after enabling shows no
// camera motion.
void Camera::InitializeViewProjectionHistory()
{
    // A copy, because the device conversion rewrites the matrix in place and the cached projection
    // must stay unconverted.
    Matrix4x4f projection = GetProjectionMatrix();
    GetGfxDevice().CalculateDeviceProjectionMatrix(projection, false, false);
    Matrix4x4f viewProjection;
    MultiplyMatrices4x4(projection, GetWorldToCameraMatrix(), viewProjection);
    m_PreviousViewProjectionMatrix = viewProjection;
    m_NonJitteredViewProjectionMatrix = viewProjection;
    // The per-eye histories below are refreshed for stereo cameras only.
    if (!IsStereoEnabled())
        return;
    for (int eye = 0; eye < 2; ++eye)
    {
        Matrix4x4f eyeProjection = GetStereoProjectionMatrix(eye);
        GetGfxDevice().CalculateDeviceProjectionMatrix(eyeProjection, false, false);
        Matrix4x4f eyeViewProjection;
        MultiplyMatrices4x4(eyeProjection, GetStereoViewMatrix(eye), eyeViewProjection);
        m_PreviousStereoViewProjectionMatrices[eye] = eyeViewProjection;
        m_NonJitteredStereoViewProjectionMatrices[eye] = eyeViewProjection;
        m_HasNonJitteredStereoProjection[eye] = false;
    }
    m_HasNonJitteredProjection = false;
}

bool Camera::IsActiveAndEnabled() const
{
    const GameObject* go = GetGameObjectPtr();
    return GetEnabled() && go != nullptr && go->IsActive();
}

Vector3f Camera::GetPosition() const
{
    const GameObject* go = GetGameObjectPtr();
    const Transform* transform = go ? go->QueryTransform() : nullptr;
    return transform ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

// Meant for one call per time step: a second call in the same step finds no movement and sets the
// velocity to zero. Moving 0.5 units with an inverse delta of 60 gives 30 units per second.
void Camera::UpdateVelocity()
{
    const Vector3f p = GetPosition();
    m_Velocity = (p - m_LastPosition) * GetTimeSource().GetInvDeltaTime();
    m_LastPosition = p;
}

// ---- Setters ----

void Camera::SetNearClipPlane(float value)
{
    m_NearClipPlane = value;
    MarkProjectionDirty();
}

void Camera::SetFarClipPlane(float value)
{
    m_FarClipPlane = value;
    MarkProjectionDirty();
}

void Camera::SetOrthographicSize(float size)
{
    m_OrthographicSize = size;
    MarkProjectionDirty();
}

// Switching the kind of projection drops an explicit matrix or physical mode. Setting the value it
// already has returns early and leaves them alone.
void Camera::SetOrthographic(bool orthographic)
{
    if (orthographic == m_Orthographic)
        return;
    m_projectionMatrixMode = kProjectionMatrixImplicit;
    m_Orthographic = orthographic;
    MarkProjectionDirty();
}

bool Camera::IsVREnabledForCamera() const
{
    IVRDevice& vr = GetVRDevice();
    return vr.IsRegistered() && vr.GetEnabled() && IsStereoEnabled() &&
        (m_CameraType == kCameraTypeVR || (m_CameraType == kCameraTypeGame && IsWorldPlaying()));
}

// Reading can change state: when a VR device drives the angle, its value replaces the stored one,
// the old angle is saved for ResetFieldOfView, and both cached projections become dirty.
float Camera::GetFieldOfView() const
{
    IVRDevice& vr = GetVRDevice();
    if (!IsVREnabledForCamera() || !vr.OverridesCameraFieldOfView())
        return m_FieldOfView;
    const float device = vr.GetFieldOfView();
    if (device != m_FieldOfView)
    {
        m_SavedFieldOfView = m_FieldOfView;
        m_FieldOfView = device;
        m_DirtyProjectionMatrix = true;
        m_DirtyNonObliqueProjectionMatrix = true;
    }
    return m_FieldOfView;
}

// A saved angle of zero means there is nothing to restore. The setter does the restoring, so the
// limits and the physical focal length are applied as well.
void Camera::ResetFieldOfView()
{
    if (std::fabs(m_SavedFieldOfView) > 0.000001f)
    {
        SetFieldOfView(m_SavedFieldOfView);
        m_SavedFieldOfView = 0.0f;
    }
}

void Camera::SetFieldOfView(float degrees)
{
    // An active VR device drives the field of view of a camera that draws to it.
    if (IsVREnabledForCamera())
    {
        const GameObject* go = GetGameObjectPtr();
        LogFormattedWithMode(kLogModeScriptingWarning, __FILE__, __LINE__, GetInstanceID(),
            "Cannot set field of view on camera with name '%s' while VR is enabled.", go ? go->GetName() : "");
        return;
    }
    // NaN takes the lower bound.
    m_FieldOfView = degrees >= kCameraMinFieldOfView ? std::min(degrees, kCameraMaxFieldOfView) : kCameraMinFieldOfView;
    MarkProjectionDirty();
    if (m_projectionMatrixMode == kProjectionMatrixPhysical)
    {
        // The inverse of ComputeFieldOfViewFromFocalLength, so the lens matches the new angle: a
        // sensor 24 high at 60 degrees gives 12 / tan(30 degrees), about 20.8.
        m_FocalLength = m_SensorSize.y * 0.5f / std::tan(m_FieldOfView * 0.017453292f * 0.5f);
        UpdatePhysicalProperties();
    }
}

// In physical mode the focal length owns the angle, so the value is ignored instead of rewriting
// the lens.
void Camera::SetFieldOfViewUnlessPhysical(float degrees)
{
    if (m_projectionMatrixMode != kProjectionMatrixPhysical)
        SetFieldOfView(degrees);
}

// Physical mode derives the angle from sensor height and focal length alone, without gate fit; the
// stored angle and any VR override are not consulted.
float Camera::GetFieldOfViewForAnimation() const
{
    if (m_projectionMatrixMode == kProjectionMatrixPhysical)
        return 2.0f * std::atan(m_SensorSize.y * 0.5f / m_FocalLength) * 57.29578f;
    return GetFieldOfView();
}

// Outside physical mode the length is only stored; it is clamped and takes effect once that mode
// is switched on.
void Camera::SetFocalLength(float focalLength)
{
    m_FocalLength = focalLength;
    if (m_projectionMatrixMode == kProjectionMatrixPhysical)
        ComputeFieldOfViewFromFocalLength();
}

// Entering physical mode overwrites the stored field of view with the one the lens gives. Entering
// explicit mode keeps the matrix last computed or set, since GetProjectionMatrix then recalculates
// nothing.
void Camera::SetProjectionMatrixMode(int32_t mode)
{
    m_projectionMatrixMode = mode;
    MarkProjectionDirty();
    if (mode == kProjectionMatrixPhysical)
        ComputeFieldOfViewFromFocalLength();
}

// Pins the aspect: changes of the viewport no longer alter it until ResetAspect makes it implicit
// again.
void Camera::SetAspect(float aspect)
{
    m_Aspect = aspect;
    MarkProjectionDirty();
    m_ImplicitAspect = false;
    if (m_projectionMatrixMode == kProjectionMatrixPhysical)
        UpdatePhysicalProperties();
}

// Follows the pixel viewport, so 1920 by 1080 gives about 1.778. A viewport of zero height gives 1
// and avoids the division.
void Camera::ResetAspect()
{
    const Rectf rect = GetScreenViewportRect();
    m_Aspect = rect.height != 0.0f ? rect.width / rect.height : 1.0f;
    MarkProjectionDirty();
    m_ImplicitAspect = true;
    if (m_projectionMatrixMode == kProjectionMatrixPhysical)
        UpdatePhysicalProperties();
}

void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    m_NormalizedViewPortRect = rect;
    if (m_ImplicitAspect)
        ResetAspect();
    if (m_projectionMatrixMode == kProjectionMatrixPhysical)
        ComputeFieldOfViewFromFocalLength();
}

// Leaving and rejoining the manager lets it place the camera by its new depth. Going through
// AddToManager also resets velocity and view-projection history, and RemoveFromManager drops the
// camera's intermediate renderers.
void Camera::SetDepth(float depth)
{
    m_Depth = depth;
    if (IsActiveAndEnabled() && IsAddedToManagers())
    {
        RemoveFromManager();
        AddToManager();
    }
}

// Also stops the camera from counting as following the graphics settings.
void Camera::SetTransparencySortMode(int32_t mode)
{
    m_TransparencySortMode = mode;
    m_UseGraphicsSettingsTransparencySort = false;
}

Object* Camera::GetTargetTexture() const
{
    return PPtr<Object>::FromInstanceID(m_TargetTexture);
}

void Camera::SetReplacementShader(int32_t shaderID, const core::string& tag)
{
    m_ReplacementShader = shaderID;
    m_ReplacementTag = tag;
}

Shader* Camera::GetReplacementShader() const
{
    return dynamic_ludex_cast<Shader>(PPtr<Object>::FromInstanceID(m_ReplacementShader));
}

// ---- Projection ----

void Camera::ComputeFieldOfViewFromFocalLength()
{
    const float half = m_SensorSize.y * 0.5f;
    // The limits match those of the angle: the lower length gives 179 degrees and the upper
    // 0.00001. A sensor 24 high allows lengths from about 0.105 up. Clamping also keeps the length
    // from being zero or negative in the division below.
    m_FocalLength = std::clamp(m_FocalLength, half / 114.58831f, half / 8.726646e-08f);
    m_FieldOfView = std::atan(half / m_FocalLength) * kCameraRadToDeg2;
    MarkProjectionDirty();
    UpdatePhysicalProperties();
}

void Camera::UpdatePhysicalProperties()
{
    const Vector2f s = m_SensorSize;
    const float f = m_FocalLength;
    const float a = m_Aspect;
    // The view's aspect over the sensor's. Above 1 the view is relatively wider than the sensor:
    // an aspect of 1.778 with a 36 by 24 sensor gives 1.185.
    const float g = a * s.y / s.x;
    m_PhysicalLensShift = m_LensShift;
    const bool horizontal = m_GateFitMode == kGateFitHorizontal || (m_GateFitMode == kGateFitFill && g > 1.0f) ||
        (m_GateFitMode == kGateFitOverscan && g < 1.0f);
    if (horizontal)
    {
        // Fitting the width uses only the sensor height the view can show: 36 / 1.778 = 20.25
        // instead of 24, which at length 50 gives about 22.9 degrees. The vertical shift is a
        // fraction of the sensor height, so it grows by the same ratio.
        m_PhysicalFieldOfView = std::atan((s.x / a) * 0.5f / f) * kCameraRadToDeg2;
        m_PhysicalLensShift.y *= g;
    }
    else
    {
        m_PhysicalFieldOfView = std::atan(s.y * 0.5f / f) * kCameraRadToDeg2;
        m_PhysicalLensShift.x /= g;
    }
    m_DirtyNonObliqueProjectionMatrix = true;
}

// Works from the sensor, lens and aspect directly, not from the values UpdatePhysicalProperties
// stores, so the result does not depend on that having run.
Matrix4x4f Camera::CalculatePhysicalProjection() const
{
    const Vector2f s = m_SensorSize;
    const float f = m_FocalLength;
    const float a = m_Aspect;
    const float g = a * s.y / s.x;
    int mode = m_GateFitMode;
    // With equal aspects there is nothing to crop or extend. Otherwise fill picks the fit that
    // stays inside the sensor and overscan the one that reaches beyond it: at 1.185, fill becomes
    // horizontal and overscan vertical.
    if (g == 1.0f)
        mode = kGateFitNone;
    else if ((mode == kGateFitFill && g > 1.0f) || (mode == kGateFitOverscan && g < 1.0f))
        mode = kGateFitHorizontal;
    else if ((mode == kGateFitFill && g < 1.0f) || (mode == kGateFitOverscan && g > 1.0f))
        mode = kGateFitVertical;
    Vector2f shift = m_LensShift;
    Matrix4x4f m;
    if (mode == kGateFitHorizontal)
    {
        m = CameraPerspective(std::atan((s.x / a) * 0.5f / f) * kCameraRadToDeg2, a, m_NearClipPlane, m_FarClipPlane);
        shift.y *= g;
    }
    else
    {
        const float fov = std::atan(s.y * 0.5f / f) * kCameraRadToDeg2;
        // Without a fit the sensor's own aspect is used, so the image is stretched when the view
        // has another shape.
        if (mode == kGateFitNone)
            m = CameraPerspective(fov, s.x / s.y, m_NearClipPlane, m_FarClipPlane);
        else
        {
            m = CameraPerspective(fov, a, m_NearClipPlane, m_FarClipPlane);
            shift.x /= g;
        }
    }
    // Clip space is two units wide, hence the factor: a shift of 0.5 moves the image by 1, half
    // the view.
    m.Get(0, 2) = 2.0f * shift.x;
    m.Get(1, 2) = 2.0f * shift.y;
    return m;
}

// Physical mode is tested before the orthographic flag and wins if both are set.
Matrix4x4f Camera::CalculateImplicitProjection() const
{
    if (m_projectionMatrixMode == kProjectionMatrixPhysical)
        return CalculatePhysicalProjection();
    if (m_Orthographic)
    {
        const float size = m_OrthographicSize;
        return CameraOrtho(-size * m_Aspect, size * m_Aspect, -size, size, m_NearClipPlane, m_FarClipPlane);
    }
    return CameraPerspective(GetFieldOfView(), m_Aspect, m_NearClipPlane, m_FarClipPlane);
}

// While implicit, the matrix is recomputed at every call and so follows the transform without a
// dirty flag. The reference points at a member that a later call may overwrite. A camera without a
// transform gets just the z mirror.
const Matrix4x4f& Camera::GetWorldToCameraMatrix()
{
    if (m_ImplicitWorldToCameraMatrix)
    {
        const GameObject* go = GetGameObjectPtr();
        const Transform* transform = go ? go->QueryTransform() : nullptr;
        const Matrix4x4f worldToLocal = transform ? transform->GetWorldToLocalMatrix() : Matrix4x4f::identity;
        MultiplyMatrices4x4(CameraFlipZ(), worldToLocal, m_WorldToCameraMatrix);
    }
    return m_WorldToCameraMatrix;
}

void Camera::SetWorldToCameraMatrix(const Matrix4x4f& matrix)
{
    m_WorldToCameraMatrix = matrix;
    m_ImplicitWorldToCameraMatrix = false;
}

void Camera::ResetWorldToCameraMatrix()
{
    m_ImplicitWorldToCameraMatrix = true;
}

Matrix4x4f Camera::GetCameraToWorldMatrix()
{
    Matrix4x4f inverse;
    InvertMatrix4x4Full(GetWorldToCameraMatrix(), inverse);
    return inverse;
}

// In explicit mode the stored matrix is returned untouched even when dirty. The flag is cleared
// after the calculation because GetFieldOfView, called inside it, may set it again.
const Matrix4x4f& Camera::GetProjectionMatrix()
{
    if (m_DirtyProjectionMatrix)
    {
        if (m_projectionMatrixMode != kProjectionMatrixExplicit)
            m_ProjectionMatrix = CalculateImplicitProjection();
        m_DirtyProjectionMatrix = false;
    }
    return m_ProjectionMatrix;
}

void Camera::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_ProjectionMatrix = matrix;
    m_projectionMatrixMode = kProjectionMatrixExplicit;
    m_DirtyProjectionMatrix = false;
    // An oblique matrix has a tilted near plane, so it is not taken as the base for
    // GetNonObliqueProjectionMatrix; that keeps the last plain matrix, or the one calculated from
    // the settings.
    if (!IsObliqueProjection(matrix))
    {
        m_NonObliqueProjectionMatrix = matrix;
        m_ImplicitNonObliqueProjectionMatrix = false;
    }
}

void Camera::ResetProjectionMatrix()
{
    m_projectionMatrixMode = kProjectionMatrixImplicit;
    m_ImplicitNonObliqueProjectionMatrix = true;
    MarkProjectionDirty();
}

Matrix4x4f Camera::GetNonObliqueProjectionMatrix(float nearPlane)
{
    if (m_ImplicitNonObliqueProjectionMatrix && m_DirtyNonObliqueProjectionMatrix)
    {
        m_NonObliqueProjectionMatrix = CalculateImplicitProjection();
        m_DirtyNonObliqueProjectionMatrix = false;
    }
    // The planes are changed in a copy, so the cached matrix serves later calls with other near
    // distances.
    Matrix4x4f m = m_NonObliqueProjectionMatrix;
    CameraSetNearFar(m, nearPlane, m_FarClipPlane);
    return m;
}

Matrix4x4f Camera::GetStereoNonObliqueProjectionMatrix(int eye, float nearPlane)
{
    Matrix4x4f m = GetStereoProjectionMatrix(eye);
    CameraSetNearFar(m, nearPlane, m_FarClipPlane);
    return m;
}

// Reads the settings without touching the caches. An orthographic camera takes its size and aspect
// from its own fields, so only the two plane arguments count for it.
Matrix4x4f Camera::CalculateProjectionMatrix(float nearPlane, float farPlane, float fieldOfView, float aspect) const
{
    if (m_Orthographic)
    {
        const float size = m_OrthographicSize;
        return CameraOrtho(-size * m_Aspect, size * m_Aspect, -size, size, nearPlane, farPlane);
    }
    return CameraPerspective(fieldOfView, aspect, nearPlane, farPlane);
}

const Matrix4x4f& Camera::GetWorldToClipMatrix()
{
    const Matrix4x4f projection = GetProjectionMatrix();
    MultiplyMatrices4x4(projection, GetWorldToCameraMatrix(), m_WorldToClipMatrix);
    return m_WorldToClipMatrix;
}

// Follows the view and projection until SetCullingMatrix installs a fixed matrix, which then stays
// whatever the camera does.
const Matrix4x4f& Camera::GetCullingMatrix()
{
    if (m_ImplicitCullingMatrix)
        m_CullingMatrix = GetWorldToClipMatrix();
    return m_CullingMatrix;
}

void Camera::SetCullingMatrix(const Matrix4x4f& matrix)
{
    m_CullingMatrix = matrix;
    m_ImplicitCullingMatrix = false;
}

// Reads the distance back from the matrix in physical and explicit mode. The near plane is the sum
// of the last two rows: for planes 0.3 and 1000 that is 0.60018 / 2.0006 = 0.3.
float Camera::GetProjectionNear()
{
    if (m_projectionMatrixMode == kProjectionMatrixImplicit)
        return m_NearClipPlane;
    const Matrix4x4f& m = GetProjectionMatrix();
    // Off-diagonal terms, such as those of a lens shift or an oblique plane, do not fit the simple
    // formula below, so the setting is returned instead.
    if (m.Get(0, 1) != 0.0f || m.Get(0, 2) != 0.0f || m.Get(1, 0) != 0.0f || m.Get(1, 2) != 0.0f ||
        m.Get(2, 0) != 0.0f || m.Get(2, 1) != 0.0f)
        return m_NearClipPlane;
    const Vector3f n(m.Get(3, 0) + m.Get(2, 0), m.Get(3, 1) + m.Get(2, 1), m.Get(3, 2) + m.Get(2, 2));
    return -(m.Get(3, 3) + m.Get(2, 3)) / Magnitude(n);
}

float Camera::GetProjectionFar()
{
    if (m_projectionMatrixMode == kProjectionMatrixImplicit)
        return m_FarClipPlane;
    const Matrix4x4f& m = GetProjectionMatrix();
    if (m.Get(0, 1) != 0.0f || m.Get(0, 2) != 0.0f || m.Get(1, 0) != 0.0f || m.Get(1, 2) != 0.0f ||
        m.Get(2, 0) != 0.0f || m.Get(2, 1) != 0.0f)
        return m_FarClipPlane;
    // The far plane is the last row minus the third, hence the opposite signs to
    // GetProjectionNear.
    const Vector3f n(m.Get(3, 0) - m.Get(2, 0), m.Get(3, 1) - m.Get(2, 1), m.Get(3, 2) - m.Get(2, 2));
    return (m.Get(3, 3) - m.Get(2, 3)) / Magnitude(n);
}

// ---- Viewports (pixel rectangles: CameraTargets.cpp) ----

bool Camera::IsValidToRender() const
{
    const Rectf& r = m_NormalizedViewPortRect;
    // Written so that NaN settings are invalid too.
    if (!(r.width > 0.00001f) || !(r.height > 0.00001f))
        return false;
    // The rectangle must overlap the 0..1 target area; merely touching it is not enough, so x =
    // -0.5 with width 0.5 fails.
    if (!(r.x < 1.0f) || !(r.x + r.width > 0.0f) || !(r.y < 1.0f) || !(r.y + r.height > 0.0f))
        return false;
    if (!(m_FarClipPlane > m_NearClipPlane))
        return false;
    if (!m_Orthographic)
    {
        // Only perspective needs a positive near plane; an orthographic camera may start at or
        // behind its position, but its size must not be zero, as it is divided by.
        if (!(m_NearClipPlane > 0.0f) || !(std::fabs(m_FieldOfView) >= 0.000001f))
            return false;
    }
    else if (!(std::fabs(m_OrthographicSize) >= 0.000001f))
        return false;
    return true;
}

// Extracts all six planes, then rebuilds near and far from position and direction, so they follow
// the clip settings even if the matrix has other planes. Returns the camera's position measured
// along its viewing direction, the base for per-layer distances.
float Camera::CalculateFrustumPlanes(const Matrix4x4f& cullingMatrix, float farPlane, FrustumPlane planes[6],
    bool forced)
{
    ExtractFrustumPlanes(cullingMatrix, planes);
    // Under a set view matrix the extracted planes stay unless forced. Taking the far distance off
    // the far plane's offset leaves the same kind of base value as the return at the end.
    if (!m_ImplicitWorldToCameraMatrix && !forced)
        return planes[5].w - farPlane;
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    Vector3f f = cameraToWorld.GetAxisZ();
    const float length = Magnitude(f);
    f = length > 0.00001f ? f / length : Vector3f(0.0f, 0.0f, 0.0f);
    // The camera's own position even under a set view; the set view gives only the direction.
    const Vector3f p = m_ImplicitWorldToCameraMatrix ? cameraToWorld.GetPosition() : GetPosition();
    const float pf = Dot(p, f);
    // `f` points backward, since view space looks along negative z. A camera at z = 10 looking
    // along positive z has f = (0, 0, -1) and pf = -10, so near 0.3 gives offset -10.3, far 1000
    // gives 1010, and the function returns 10.
    planes[4] = Vector4f(-f, pf - m_NearClipPlane);
    planes[5] = Vector4f(f, -pf + farPlane);
    return -pf;
}

void Camera::SetLayerCullDistances(const float distances[32])
{
    std::copy(distances, distances + 32, m_LayerCullDistances);
}

void Camera::CalculateCullingParameters(CameraCullingParameters& parameters)
{
    parameters.cullingMatrix = GetCullingMatrix();
    parameters.position = GetPosition();
    const float base = CalculateFrustumPlanes(parameters.cullingMatrix, m_FarClipPlane, parameters.planes, false);
    parameters.orthographic = m_Orthographic;
    parameters.fieldOfView = GetFieldOfView();
    parameters.orthographicSize = m_OrthographicSize;
    // The bound is the largest float below 2^31; converting anything larger to int32_t would be
    // undefined.
    parameters.viewportPixelHeight = int32_t(std::min(GetScreenViewportRect().height, 2147483520.0f));
    parameters.cullingMask = m_CullingMask;
    // Scenes have no culling masks yet: every object is in the default one.
    parameters.sceneCullingMask = 0x8000000000000000ull;
    if (m_LayerCullSpherical)
    {
        // Spherical culling takes plain distances from the camera, so no base is added and a zero
        // is passed on as it is.
        std::copy(m_LayerCullDistances, m_LayerCullDistances + 32, parameters.layerCullDistances);
        parameters.layerCullMode = 2;
    }
    else
    {
        // Each entry is the offset of a far plane for that layer: with base 10, a distance of 50
        // becomes 60, and a distance of zero falls back to the camera's far plane.
        for (int layer = 0; layer < 32; ++layer)
            parameters.layerCullDistances[layer] = base +
                (m_LayerCullDistances[layer] != 0.0f ? m_LayerCullDistances[layer] : m_FarClipPlane);
        parameters.layerCullMode = 1;
    }
}

// The matrices reflect a set view or projection, while position and rotation come from the
// transform, so the two can differ under a set view matrix.
void Camera::GetCullingCallbackViewInfo(CullingCallbackViewInfo& out)
{
    out.viewKind = m_CameraType;
    out.worldToView = GetWorldToCameraMatrix();
    out.viewToWorld = GetCameraToWorldMatrix();
    out.projection = GetProjectionMatrix();
    const GameObject* go = GetGameObjectPtr();
    const Transform* transform = go ? go->QueryTransform() : nullptr;
    out.rotation = transform ? transform->GetRotation() : Quaternionf::identity;
    out.position = GetPosition();
    out.fieldOfView = GetFieldOfView();
    out.nearDistance = m_NearClipPlane;
    out.farDistance = m_FarClipPlane;
    out.orthographic = m_Orthographic;
    out.shadowView = false;
}
