// A camera's stereo rendering through the VR device: eye matrices, combined or per-eye culling,
// single-pass or one pass per eye, and what the graphics device is told for each eye.
#include <algorithm>
#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraMarkers.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Camera/RenderLoops/DeferredUtils.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/extensions/StereoSupportExt.h"
#include "Runtime/Graphics/IntermediateRendererManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/VR/VRDevice.h"

namespace
{
    // Stereo matrix kinds of the camera's own built-ins.
    constexpr int kStereoCameraProjection = kStereoMatrixKind16;
    constexpr int kStereoCameraInvProjection = kStereoMatrixKind17;
    constexpr int kStereoWorldToCamera = kStereoMatrixKind4;

    // Turns an eye number into an index for the two-entry stereo arrays. Only 1 selects the right
    // eye; everything else, a further view such as 2 included, lands in the left slot, so the
    // index stays in range.
    int StereoEyeSlot(int eye)
    {
        return eye == 1 ? 1 : 0;
    }

    // The single-pass mode a render flag word asks for: 1 double-wide, 2 instanced, 3 multiview.
    int SinglePassModeOfFlags(uint32_t renderFlags)
    {
        // The first match wins, so a word carrying more than one of these bits yields the lowest
        // mode number. A result of 0 means that the eyes are drawn one by one.
        if ((renderFlags & kCameraRenderStereoDoubleWide) != 0)
            return 1;
        if ((renderFlags & kCameraRenderStereoInstanced) != 0)
            return 2;
        if ((renderFlags & kCameraRenderStereoMultiview) != 0)
            return 3;
        return 0;
    }

    // The reverse of SinglePassModeOfFlags: RenderStereo adds this bit to the render flags and the
    // target setup decodes it again, so both mappings must change together. Mode 0 adds no bit.
    uint32_t RenderFlagOfSinglePassMode(int mode)
    {
        switch (mode)
        {
            case 1: return kCameraRenderStereoDoubleWide;
            case 2: return kCameraRenderStereoInstanced;
            case 3: return kCameraRenderStereoMultiview;
            default: return 0;
        }
    }

    // Modes other than 2 and 3 end at the double-wide keyword, 0 among them, so callers rule out
    // mode 0 before asking.
    int KeywordOfSinglePassMode(int mode)
    {
        return mode == 2 ? kStereoInstancingKeyword : mode == 3 ? kStereoMultiviewKeyword : kSinglePassStereoKeyword;
    }

    // A device draws both eyes in one pass only for a camera that renders both.
    bool AcceptsSinglePass(IVRDevice& vr, int32_t targetEye)
    {
        // The target eye is a bit mask, 1 for left and 2 for right, so 3 is a camera that renders
        // both.
        return targetEye == 3 && vr.IsSinglePassStereo() && !vr.IsSinglePassDisallowed();
    }

    class DefaultPerformEyeRender : public Camera::PerformEyeRenderFunction
    {
    public:
        void Perform(Camera& camera, CameraCullResults& results, uint32_t renderFlags) override
        {
            camera.Render(results, renderFlags);
        }
    };
}

// Measures colour target 0 as the device has it bound, or the screen when no render texture is
// active. The answer follows the device's state and not a camera, so the target has to be bound
// before this is asked.
Vector2f GetActiveTargetSize()
{
    if (RenderTexture* target = RenderTexture::GetActiveFromDevice(0))
        return Vector2f(float(target->GetWidth()), float(target->GetHeight()));
    return Vector2f(float(GetScreenManager().GetWidth()), float(GetScreenManager().GetHeight()));
}

Camera::PerformEyeRenderFunction& Camera::GetDefaultPerformEyeRenderFunction()
{
    // One stateless instance is shared by all callers, so the returned reference stays valid and
    // needs no owner.
    static DefaultPerformEyeRender s_Default;
    return s_Default;
}

void Camera::SetTargetEye(int32_t eyes)
{
    if (eyes == m_TargetEye)
        return;
    // The mask is stored even without a registered device; the attachment to the device's node
    // only follows a change made while one is registered. An empty mask detaches the camera.
    m_TargetEye = eyes;
    if (IVRDevice& vr = GetVRDevice(); vr.IsRegistered())
    {
        if (eyes != 0)
            vr.AttachCameraToNode(this);
        else
            vr.DetachCameraFromNode(this);
    }
}

const Matrix4x4f& Camera::GetStereoViewMatrix(int eye)
{
    const int e = StereoEyeSlot(eye);
    IVRDevice& vr = GetVRDevice();
    // In mode 0 the slot is only a cache, refreshed from the device on each call while stereo is
    // on. Modes 1 and 2 keep the matrices given through SetStereoViewMatrix. The returned
    // reference points into the camera, so a later call for the same eye can change what it shows.
    if (m_StereoViewMatrixMode == 0 && vr.IsRegistered() && IsStereoEnabled())
        m_StereoViewMatrices[e] = vr.GetStereoViewMatrix(this, e);
    return m_StereoViewMatrices[e];
}

float Camera::GetStereoSeparation() const
{
    IVRDevice& vr = GetVRDevice();
    // Matrices in mode 1 do not come from the device, so its separation would not describe them
    // and the camera's own value is used. Mode 2 has been checked against the device and may use
    // the device's value again.
    if (m_StereoViewMatrixMode != 1 && vr.IsRegistered() && IsStereoEnabled() && vr.OverridesStereoSeparation())
        return vr.GetStereoSeparation();
    return m_StereoSeparation;
}

void Camera::SetStereoViewMatrix(int eye, const Matrix4x4f& matrix)
{
    m_StereoViewMatrices[StereoEyeSlot(eye)] = matrix;
    // The mode covers both eyes: after one eye is set, the other is no longer refreshed either and
    // keeps the last matrix in its slot. Callers therefore need to set both.
    m_StereoViewMatrixMode = 1;
}

const Matrix4x4f& Camera::GetStereoProjectionMatrix(int eye)
{
    const int e = StereoEyeSlot(eye);
    IVRDevice& vr = GetVRDevice();
    if (m_ImplicitStereoProjectionMatrices && vr.IsRegistered() && IsStereoEnabled())
        m_StereoProjectionMatrices[e] = vr.GetStereoProjectionMatrix(this, e);
    return m_StereoProjectionMatrices[e];
}

void Camera::SetStereoProjectionMatrix(int eye, const Matrix4x4f& matrix)
{
    m_StereoProjectionMatrices[StereoEyeSlot(eye)] = matrix;
    // As with the views, one flag serves both eyes, so setting one projection also freezes the
    // other at its stored value.
    m_ImplicitStereoProjectionMatrices = false;
}

const Matrix4x4f& Camera::GetStereoWorldToClipMatrix(int eye)
{
    const int e = StereoEyeSlot(eye);
    // Projection times view, rebuilt on every call because either factor may just have been
    // refreshed from the device. Both getters run first, so the product uses their current values.
    MultiplyMatrices4x4(GetStereoProjectionMatrix(e), GetStereoViewMatrix(e), m_StereoWorldToClipMatrices[e]);
    return m_StereoWorldToClipMatrices[e];
}

void Camera::SetStereoNonJitteredProjectionMatrix(int eye, const Matrix4x4f& matrix)
{
    const int e = StereoEyeSlot(eye);
    m_NonJitteredStereoProjectionMatrices[e] = matrix;
    m_HasNonJitteredStereoProjection[e] = true;
}

Matrix4x4f Camera::GetStereoNonJitteredProjectionMatrix(int eye)
{
    const int e = StereoEyeSlot(eye);
    // The non-jittered matrix is tracked per eye. An eye without one falls back to its ordinary
    // projection, which then includes whatever jitter that projection carries.
    return m_HasNonJitteredStereoProjection[e]
        ? m_NonJitteredStereoProjectionMatrices[e]
        : GetStereoProjectionMatrix(e);
}

Matrix4x4f Camera::GetNonJitteredProjectionMatrix()
{
    return m_HasNonJitteredProjection ? m_NonJitteredProjectionMatrix : GetProjectionMatrix();
}

// Gives the single-pass mode this camera can really use, 1 to 3, or 0 for one pass per eye.
// Single-pass needs combined culling as well, since one draw of both eyes can take only one set of
// cull results.
int Camera::GetStereoRenderingMode()
{
    IVRDevice& vr = GetVRDevice();
    if (!vr.IsRegistered() || !IsStereoEnabled() || !CanUseCombinedStereoCulling() ||
        !AcceptsSinglePass(vr, m_TargetEye))
        return 0;
    const int mode = vr.GetStereoRenderingMode();
    // A mode outside 1 to 3 has no render flag or keyword here, so it is treated as 0 and the
    // camera draws eye by eye.
    return mode >= 1 && mode <= 3 ? mode : 0;
}

bool Camera::CanUseCombinedStereoCulling()
{
    IVRDevice& vr = GetVRDevice();
    if (!vr.IsRegistered() || !IsStereoEnabled())
        return false;
    // Projections set by hand qualify only when both eyes also have a non-jittered matrix; one eye
    // alone is not enough.
    const bool projections = m_ImplicitStereoProjectionMatrices ||
        (m_HasNonJitteredStereoProjection[0] && m_HasNonJitteredStereoProjection[1]);
    // Only view mode 1 rules combined culling out. Mode 2 also holds matrices set by hand, but
    // RenderStereo assigns it after AreStereoEyesConsistent has accepted them.
    return (m_TargetEye == 3 || AcceptsSinglePass(vr, m_TargetEye)) && projections && m_StereoViewMatrixMode != 1 &&
        !vr.IsSinglePassDisallowed();
}

// Tells whether the stored eye views are close enough to the device's for one combined cull to
// cover them. It reads the slots without refreshing them, so it is meant for views that were set
// by hand.
bool Camera::AreStereoEyesConsistent()
{
    IVRDevice& vr = GetVRDevice();
    if (!vr.IsRegistered())
        return false;
    const Matrix4x4f centre = vr.GetStereoViewMatrix(this, 2);
    // Half the separation is how far an eye sits from the centre, with a millimetre-sized margin
    // on top: a separation of 0.064 gives 0.032 + 0.001 = 0.033.
    const float t = GetStereoSeparation() / 2.0f + 0.001f;
    const Vector3f position = GetPosition();
    for (const Matrix4x4f& view : m_StereoViewMatrices)
    {
        // Only the first three columns, the rotation part, must match the centre view. The fourth
        // holds the translation, which differs between eyes and is tested below as a distance. The
        // negated comparison also rejects NaN entries.
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 4; ++row)
                if (!(std::fabs(view.Get(row, column) - centre.Get(row, column)) <= 0.001f))
                    return false;
        Matrix4x4f eyeToWorld;
        // A view that cannot be inverted has no eye position to test, so it counts as
        // inconsistent.
        if (!InvertMatrix4x4Full(view, eyeToWorld))
            return false;
        const Vector3f d = eyeToWorld.GetPosition() - position;
        // Compares squared lengths to avoid a square root; the negated form again turns NaN into a
        // rejection. Only the distance from the camera counts, not the direction.
        if (!(d.x * d.x + d.y * d.y + d.z * d.z <= t * t))
            return false;
    }
    return true;
}

// Returns false, with device and keywords untouched, when the flags ask for no single-pass mode. A
// true result has to be paired with DisableStereoTarget, given the same render flags.
bool Camera::EnableStereoTarget(GfxDevice& device, ShaderPassContext& context, uint32_t renderFlags)
{
    const int mode = SinglePassModeOfFlags(renderFlags);
    if (mode == 0)
        return false;
    // The device takes the mode alone (its command carries nothing else); its draws serve two eyes.
    device.SetSinglePassStereo(mode);
    context.keywords.Enable(KeywordOfSinglePassMode(mode));
    return true;
}

void Camera::DisableStereoTarget(GfxDevice& device, ShaderPassContext& context, uint32_t renderFlags)
{
    // The device's state decides whether there is anything to undo, so calling this without a
    // successful enable does nothing.
    if (device.GetSinglePassStereo() == 0)
        return;
    device.SetSinglePassStereo(0);
    // The flags, not the device, name the keyword to switch off. Other flags than those used to
    // enable would leave the enabled keyword on.
    const int mode = (renderFlags & kCameraRenderStereoInstanced) != 0 ? 2
        : (renderFlags & kCameraRenderStereoMultiview) != 0
        ? 3
        : 1;
    context.keywords.Disable(KeywordOfSinglePassMode(mode));
}

void Camera::SetupStereoTarget(GfxDevice& device, ShaderPassContext& context, uint32_t renderFlags, bool dynamicScale)
{
    // The per-eye matrices and viewports are only sent when a single-pass mode was switched on; an
    // eye-by-eye render works from the camera's ordinary matrices.
    if (EnableStereoTarget(device, context, renderFlags))
        SetupStereoEyes(device, SinglePassModeOfFlags(renderFlags), dynamicScale);
}

void Camera::SetupStereoEyes(GfxDevice& device, int singlePassMode, bool dynamicScale)
{
    IVRDevice& vr = GetVRDevice();
    Matrix4x4f flipZ;
    // Negates the z row of the view matrix, which changes the handedness between view space and
    // camera space: a point at z = -5 in the view comes out at z = 5 in worldToCamera.
    flipZ.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    for (int eye = 0; eye < 2; ++eye)
    {
        // An eye missing from the mask keeps whatever matrices and viewport the device already
        // holds for it.
        if ((m_TargetEye & (1 << eye)) == 0)
            continue;
        const Matrix4x4f projection = GetStereoProjectionMatrix(eye);
        const Matrix4x4f view = GetStereoViewMatrix(eye);
        Matrix4x4f inverseProjection, worldToCamera, cameraToWorld;
        InvertMatrix4x4Full(projection, inverseProjection);
        MultiplyMatrices4x4(flipZ, view, worldToCamera);
        InvertMatrix4x4Full(worldToCamera, cameraToWorld);
        const StereoscopicEye which = StereoscopicEye(eye);
        device.SetStereoMatrix(which, kStereoMatrixProjection, projection);
        device.SetStereoMatrix(which, kStereoMatrixView, view);
        device.SetStereoMatrix(which, kStereoCameraProjection, projection);
        device.SetStereoMatrix(which, kStereoCameraInvProjection, inverseProjection);
        device.SetStereoMatrix(which, kStereoWorldToCamera, worldToCamera);
        device.SetStereoMatrix(which, kStereoMatrixCameraToWorld, cameraToWorld);

        Rectf normalized;
        if (!vr.AdjustViewportForEye(eye, singlePassMode, Rectf(0.0f, 0.0f, 1.0f, 1.0f), &normalized))
        {
            // Without an adjusted rectangle from the device, the eye draws into the viewport that
            // is set now.
            device.SetStereoViewport(which, device.GetViewport());
            continue;
        }
        const Vector2f size = GetActiveTargetSize();
        float width = normalized.width * size.x, height = normalized.height * size.y;
        if (dynamicScale)
        {
            // Enlarges the extent by the inverse of the render scale: a width of 1000 at scale 0.5
            // becomes 2000. The floor of 0.01 keeps a zero scale from dividing by zero.
            const float scale = std::max(vr.GetRenderScale(), 0.01f);
            width /= scale;
            height /= scale;
        }
        // The origin is truncated and the extent rounded up, so a fractional width such as 500.5
        // becomes 501 and no partly covered column is cut off.
        device.SetStereoViewport(which,
            RectInt(int(normalized.x * size.x), int(normalized.y * size.y), int(std::ceil(width)),
                int(std::ceil(height))));
    }
}

void Camera::SaveMatrices(CameraMatricesState& state)
{
    // The two main matrices are read through their getters and the rest straight from the fields.
    // The implicit flags and the projection mode are saved too, because the eye loop overrides the
    // matrices themselves.
    state.worldToCamera = GetWorldToCameraMatrix();
    state.projection = GetProjectionMatrix();
    state.nonObliqueProjection = m_NonObliqueProjectionMatrix;
    state.implicitWorldToCamera = m_ImplicitWorldToCameraMatrix;
    state.projectionMatrixMode = m_projectionMatrixMode;
    state.implicitNonObliqueProjection = m_ImplicitNonObliqueProjectionMatrix;
    state.hasNonJitteredProjection = m_HasNonJitteredProjection;
    state.nonJitteredProjection = m_NonJitteredProjectionMatrix;
}

void Camera::RestoreMatrices(const CameraMatricesState& state)
{
    // Writes the fields directly, together with the flags that say whether each matrix is
    // implicit, so a camera that derived its matrices before the stereo render goes back to
    // deriving them.
    m_WorldToCameraMatrix = state.worldToCamera;
    m_ProjectionMatrix = state.projection;
    m_NonObliqueProjectionMatrix = state.nonObliqueProjection;
    m_ImplicitWorldToCameraMatrix = state.implicitWorldToCamera;
    m_projectionMatrixMode = state.projectionMatrixMode;
    m_ImplicitNonObliqueProjectionMatrix = state.implicitNonObliqueProjection;
    m_HasNonJitteredProjection = state.hasNonJitteredProjection;
    m_NonJitteredProjectionMatrix = state.nonJitteredProjection;
    // No setter ran for the projection, so what depends on it has to be told here.
    MarkProjectionDirty();
}

// Draws the device's views from index 2 upwards, each with its own culling and its own texture. It
// changes the camera's matrices and leaves them changed; RenderStereo restores them afterwards.
void Camera::RenderFurtherViews(uint32_t renderFlags, int32_t extraCullFlags, PerformEyeRenderFunction& render)
{
    IVRDevice& vr = GetVRDevice();
    if (!vr.HasExtraRenderPasses())
        return;
    const Rectf viewport = m_NormalizedViewPortRect;
    // Inside a stack the view index picks the view's texture as the camera's target.
    CameraStackState* stack = GetRenderManager().GetCurrentStackState();
    const int32_t self = GetInstanceID();
    // The count is not asked for: the first index without an eye render texture ends the loop.
    for (int view = 2; dynamic_cast<RenderTexture*>(vr.GetEyeTexture(view)) != nullptr; ++view)
    {
        // Set before culling and drawing, because GetTargetSize uses it to answer with this view's
        // texture size, and the viewport rectangles are built on that.
        m_FurtherView = view;
        if (stack != nullptr)
            stack->SetEyeIndex(view);
        vr.SetupStereoEye(this, view, 0);
        // Taken directly from the device: GetStereoViewMatrix and GetStereoProjectionMatrix would
        // map a view of 2 or more to the left eye's slot.
        SetWorldToCameraMatrix(vr.GetStereoViewMatrix(this, view));
        SetProjectionMatrix(vr.GetStereoProjectionMatrix(this, view));
        CameraCullResults results;
        CullForFrame(results, extraCullFlags);
        // Culling runs callbacks that may destroy the camera, so the draw needs its own check
        // before the camera is used again.
        if (IsAlive(self))
            render.Perform(*this, results, renderFlags);
        if (!IsAlive(self))
        {
            // The view was opened by SetupStereoEye and still has to be closed, but with null, as
            // the camera is gone. The stack is a separate object, so its eye index can still be
            // reset; the camera's fields must not be touched.
            vr.EndStereoEye(nullptr, view);
            if (stack != nullptr)
                stack->SetEyeIndex(0);
            return;
        }
        vr.EndStereoEye(this, view);
        // Puts back the viewport that was in force before the loop, so a change made for this view
        // does not carry over into the next.
        SetNormalizedViewportRect(viewport);
    }
    m_FurtherView = 0;
    if (stack != nullptr)
        stack->SetEyeIndex(0);
}

// Saves the camera's state, culls once for both eyes or once per eye, draws in a single pass or
// eye by eye, then draws the further views and restores everything. After each step that can run
// callbacks the camera is looked up by its ID, since its members are invalid once it is destroyed.
void Camera::RenderStereo(uint32_t renderFlags, int32_t extraCullFlags, PerformEyeRenderFunction& render)
{
    IVRDevice& vr = GetVRDevice();
    if (!vr.IsRegistered())
        return;
    m_IsRenderingStereoEyes = true;
    // The eyes' callbacks may destroy the camera: the loop ends there.
    const int32_t self = GetInstanceID();
    const int32_t targetTexture = GetTargetTextureID();
    CameraMatricesState saved;
    SaveMatrices(saved);
    const Rectf viewport = m_NormalizedViewPortRect;
    // Hand-set views that agree with the device move to mode 2: they stay in use, but no longer
    // prevent combined culling. This must come before CanUseCombinedStereoCulling is asked.
    if (m_StereoViewMatrixMode != 0 && AreStereoEyesConsistent())
        m_StereoViewMatrixMode = 2;
    // A device that gives no aspect (0, or a negative or NaN value) leaves the camera's own: taken
    // as it is, it would make every eye's projection degenerate.
    const float aspect = vr.GetEyeAspect(this, 0, nullptr);
    if (aspect > 0.0f)
        SetAspect(aspect);

    const bool combined = CanUseCombinedStereoCulling();
    vr.BeginStereoCamera(this, combined);
    // Combined culling fills only the first entry and both eyes draw from it; otherwise each eye
    // has the entry of its own index.
    CameraCullResults results[2];
    const auto loadEye = [this](int eye) {
        SetWorldToCameraMatrix(GetStereoViewMatrix(eye));
        SetProjectionMatrix(GetStereoProjectionMatrix(eye));
    };
    if (combined)
    {
        // Starts from the camera's own matrices, so an entry the device leaves alone is still
        // usable for culling.
        Matrix4x4f culling[2] = {GetWorldToCameraMatrix(), GetProjectionMatrix()};
        vr.GetStereoCullingParameters(this, culling, nullptr);
        SetWorldToCameraMatrix(culling[0]);
        SetProjectionMatrix(culling[1]);
        CullForFrame(results[0], extraCullFlags | kCameraCullStereo);
        if (!IsAlive(self))
            return;
    }
    else
    {
        m_IsRenderingStereoEyes = false;
        // Every selected eye is culled before the first one is drawn.
        for (int eye = 0; eye < 2; ++eye)
            if ((m_TargetEye & (1 << eye)) != 0)
            {
                loadEye(eye);
                CullForFrame(results[eye], extraCullFlags);
                if (!IsAlive(self))
                    return;
            }
    }
    UpdateVelocity();

    GfxDevice& device = GetGfxDevice();
    const int mode = GetStereoRenderingMode();
    if (combined && mode != 0 && (m_TargetEye == 3 || AcceptsSinglePass(vr, m_TargetEye)))
    {
        // The full mask, since one pass now serves both eyes.
        device.SetStereoActiveEye(m_TargetEye);
        vr.SetupStereoEye(this, 0, 0);
        // The camera's ordinary matrices are the left eye's during a single pass; SetupStereoEyes
        // supplies the matrices of both eyes to the device.
        loadEye(0);
        // The mode travels as a flag: mode 2 adds the instanced bit, which SinglePassModeOfFlags
        // turns back into 2 when the stereo target is set up.
        render.Perform(*this, results[0], renderFlags | RenderFlagOfSinglePassMode(mode));
        if (!IsAlive(self))
        {
            vr.EndStereoEye(nullptr, 0);
            return;
        }
        vr.EndStereoEye(this, 0);
    }
    else
    {
        CameraStackState* stack = GetRenderManager().GetCurrentStackState();
        for (int eye = 0; eye < 2; ++eye)
        {
            if ((m_TargetEye & (1 << eye)) == 0)
                continue;
            // The device and the stack each keep an eye index, and both have to name this eye
            // before its setup and drawing; the stack's index selects the eye texture for a
            // pre-fill.
            device.SetStereoEyeIndex(eye);
            if (stack != nullptr)
                stack->SetEyeIndex(eye);
            vr.SetupStereoEye(this, eye, 0);
            if (m_HasNonJitteredStereoProjection[eye])
            {
                // Lends the eye's non-jittered projection to the camera's single slot, which
                // GetNonJitteredProjectionMatrix reads. RestoreMatrices puts the camera's own
                // value and flag back at the end.
                m_NonJitteredProjectionMatrix = m_NonJitteredStereoProjectionMatrices[eye];
                m_HasNonJitteredProjection = true;
            }
            loadEye(eye);
            render.Perform(*this, combined ? results[0] : results[eye], renderFlags);
            if (!IsAlive(self))
            {
                // The same unwinding as in the further views: close the eye with null and set the
                // indices on the device and stack back to 0, without using a member of the camera.
                vr.EndStereoEye(nullptr, eye);
                device.SetStereoEyeIndex(0);
                if (stack != nullptr)
                    stack->SetEyeIndex(0);
                return;
            }
            vr.EndStereoEye(this, eye);
            SetNormalizedViewportRect(viewport);
        }
        device.SetStereoEyeIndex(0);
        if (stack != nullptr)
            stack->SetEyeIndex(0);
    }
    // Runs after the eye indices are back at 0 and while the saved state is still held, because it
    // overrides the matrices once more.
    RenderFurtherViews(renderFlags, extraCullFlags, render);
    if (!IsAlive(self))
        return;

    GetIntermediateRendererManager().ClearIntermediateRenderers(GetInstanceID(), 0);
    // The eye loop may have pointed the camera at eye textures; the camera's own target comes back
    // (explicit target buffers are kept when it did not).
    if (GetTargetTextureID() != targetTexture)
        SetTargetTexture(targetTexture);
    // Drawing may have left the current target at an intermediate or eye texture. It is reset
    // before ActivateCameraTarget, which binds whatever this field names.
    m_CurrentTargetTexture = dynamic_cast<RenderTexture*>(GetTargetTexture());
    ActivateCameraTarget();
    // Cleared once, after the last eye and further view have been drawn, not between them.
    PersistentShadowMaps::Clear(*m_ShadowCache);
    SetNormalizedViewportRect(viewport);
    RestoreMatrices(saved);
    // Drops the aspect taken from the device above.
    ResetAspect();
    m_IsRenderingStereoEyes = false;
}

void Camera::RenderGUILayerStep(ShaderPassContext& passContext, uint32_t renderFlags)
{
    GfxDevice& device = GetGfxDevice();
    // Switches single-pass on around the GUI alone. Without a stereo flag both this and the
    // matching disable change nothing, so the step also serves an ordinary camera.
    SetupStereoTarget(device, passContext, renderFlags, false);
    RenderGUILayer(passContext);
    DisableStereoTarget(device, passContext, renderFlags);
}

// The screen-space GUI of an enabled GUI layer on the camera's game object, over the camera's
// rectangle; in single-pass stereo once, in the left eye's viewport.
void Camera::RenderGUILayer(ShaderPassContext& passContext)
{
    GameObject* go = GetGameObjectPtr();
    GUILayer* layer = go != nullptr ? go->QueryComponent<GUILayer>() : nullptr;
    if (layer == nullptr || !layer->GetEnabled())
        return;
    GfxDevice& device = GetGfxDevice();
    DeferredMarkerScope marker(CameraMarkers::gGUILayer, device);
    if (device.GetSinglePassStereo() != 0)
    {
        const RectInt eye = device.GetStereoSupport().GetEyeViewport(0);
        // The active eye mask is saved and put back, as the passes that follow still draw both
        // eyes. The value 1 set in between is the left eye's bit.
        const int activeEyes = device.GetStereoActiveEye();
        device.SetStereoActiveEye(1);
        layer->Render(m_CullingMask, passContext, float(eye.x), float(eye.y), float(eye.width), float(eye.height));
        device.SetStereoActiveEye(activeEyes);
        return;
    }
    const Rectf rect = GetScreenViewportRect();
    layer->Render(m_CullingMask, passContext, rect.x, rect.y, rect.width, rect.height);
}
