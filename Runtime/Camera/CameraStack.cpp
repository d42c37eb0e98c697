/*
 * Groups neighbouring cameras that share a target into stacks, and decides for each stack where
 * its cameras draw: the back buffer, the camera's own target, an intermediate texture or the VR
 * eye textures. BuildCameraStacks merges the cameras' needs into one set of flags, SetupFromStack
 * or SetupForSingleCamera copies them into a CameraStackState, and DecideTargetType turns them
 * into a target type. The target getters then answer from that type, the current camera and the
 * eye index, creating the intermediate on first use. ReleaseTemporaries gives back what was
 * borrowed once the stack is drawn.
 */
#include "Runtime/Camera/CameraStack.h"

#include <algorithm>
#include <cstring>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/VR/VRDevice.h"

namespace
{
    // Stacks hold instance IDs rather than pointers, so each use looks the camera up again. The
    // result is null when the ID gives no object or one that is not a Camera, and callers have to
    // check for that.
    Camera* StackCamera(int32_t instanceID)
    {
        return dynamic_cast<Camera*>(static_cast<Object*>(PPtr<Object>::FromInstanceID(instanceID)));
    }

    bool TierHDR()
    {
        const GraphicsSettings* settings = GetGraphicsSettingsPtr();
        // Without graphics settings HDR counts as off.
        return settings != nullptr && settings->GetActiveTierSettings().useHDR;
    }

    bool IsDeferredPath(Camera& camera)
    {
        const int32_t path = camera.GetEffectiveRenderingPath();
        return path == 2 || path == 3;
    }

    // Flags 0x86: mips off, automatic mips and vertical flip allowed, sRGB as the format says.
    constexpr uint32_t kIntermediateFlags = kRTFlagAutoGenerateMips | kRTFlagSRGB | kRTFlagAllowVerticalFlip;

    bool IsFullViewport(const Rectf& r)
    {
        // The tolerance absorbs rounding in the rectangle: a width of 0.9999995 still counts as
        // full, 0.999 does not.
        return std::abs(r.x) <= 1e-6f && std::abs(r.y) <= 1e-6f && std::abs(r.width - 1.0f) <= 1e-6f &&
            std::abs(r.height - 1.0f) <= 1e-6f;
    }

    RenderTexture* VREyeTexture(int eye)
    {
        return dynamic_cast<RenderTexture*>(GetVRDevice().GetEyeTexture(eye));
    }
}

int EyeScaled(int size, float viewportSize)
{
    // Rounds to the nearest pixel with halves going up: 1001 at 0.5 gives 500.5, which becomes
    // 501.
    return int(std::floor(float(size) * viewportSize + 0.5f));
}

bool CameraTargetInfo::SameTarget(const CameraTargetInfo& other) const
{
    // The buffers are compared as pointers, so two cameras match only when they name the same
    // surfaces in the same slots. extraColorBufferCount is left out because it is derived from
    // those slots.
    return viewport == other.viewport && targetTexture == other.targetTexture &&
        std::memcmp(colorBuffers, other.colorBuffers, sizeof(colorBuffers)) == 0 && depthBuffer == other.depthBuffer &&
        reserved == other.reserved && stereo == other.stereo;
}

CameraTargetInfo GetCameraTargetInfo(Camera& camera)
{
    CameraTargetInfo info;
    info.viewport = camera.GetNormalizedViewportRect();
    info.targetTexture = dynamic_cast<RenderTexture*>(camera.GetTargetTexture());
    if (camera.GetUseTargetBuffers())
    {
        RenderSurfaceBase* backBuffer = GetGfxDevice().GetBackBufferColorSurface().object;
        for (int i = 0; i < camera.GetTargetColorBufferCount(); ++i)
        {
            info.colorBuffers[i] = camera.GetTargetColorBuffer(i);
            // The back buffer does not count as extra. A camera whose explicit buffers are just
            // the back buffer therefore keeps a count of 0, and DecideTargetType treats it like a
            // camera that draws to the screen.
            if (info.colorBuffers[i] != nullptr && info.colorBuffers[i] != backBuffer)
                ++info.extraColorBufferCount;
        }
        info.depthBuffer = camera.GetTargetDepthBuffer();
    }
    info.stereo = camera.IsStereoEnabled();
    return info;
}

int GetMSAASampleCount()
{
    if (!GetGraphicsCaps().hasMSAA)
        return 1;
    const QualitySettings* quality = GetQualitySettingsPtr();
    const int samples = quality != nullptr ? quality->GetCurrent().antiAliasing : 1;
    // A quality setting of 0 becomes 1 and one of 16 becomes 8, so callers can take 1 to mean no
    // multisampling.
    return std::min(std::max(samples, 1), 8);
}

// Only neighbours in the list are merged, which preserves the rendering order: cameras aimed at
// texture, screen, texture give three stacks, not two. Null and disabled cameras are skipped and
// do not split a stack, and no stack is ever left without a camera.
void BuildCameraStacks(const dynamic_array<Camera*>& cameras, dynamic_array<CameraStack>& stacks)
{
    stacks.clear();
    const CameraTargetInfo* previous = nullptr;
    CameraTargetInfo info;
    for (Camera* camera : cameras)
    {
        if (camera == nullptr || !camera->GetEnabled())
            continue;
        info = GetCameraTargetInfo(*camera);
        // previous only tells whether a stack exists yet, which guards the call to back(); the
        // comparison itself is with the info stored in the last stack.
        if (previous == nullptr || !info.SameTarget(stacks.back().info))
            stacks.emplace_back();
        previous = &info;
        CameraStack& stack = stacks.back();
        stack.cameras.push_back(camera->GetInstanceID());
        // The flags are joined with or, so one camera with an image filter sends the whole stack
        // through an intermediate; the cameras share one target and cannot decide separately.
        stack.forceIntermediate |= camera->GetImageFilters().HasImageFilters() || camera->GetForceIntoRT();
        stack.commandBufferFilters |= camera->GetImageFilters().HasCommandBufferFilters();
        stack.hdr |= camera->GetHDR();
        stack.deferred |= IsDeferredPath(*camera);
        stack.msaa |= camera->GetAllowMSAA();
        stack.dynamicResolution |= camera->WantsDynamicResolution();
        stack.hasCommandBuffers |= camera->GetCommandBufferCount() > 0;
        stack.info = info;
    }
    for (CameraStack& stack : stacks)
    {
        // Settled only after all cameras are in, since a later camera may turn the stack deferred
        // after an earlier one asked for multisampling.
        if (stack.deferred || GetMSAASampleCount() <= 1)
            stack.msaa = false;
        stack.hdr = stack.hdr && TierHDR();
    }
}

void CameraStackState::Init()
{
    // Forgets the pointers without returning the textures to the pool. ReleaseTemporaries does
    // that, so it has to run first if any are still held.
    std::fill(m_Temporaries, m_Temporaries + kBuiltinTargetCount, nullptr);
    if (m_Intermediate.IsAllocated())
        m_Intermediate.ReleaseTemp();
    m_TargetType = kCameraStackBackBuffer;
    m_EyeIndex = 0;
    m_CurrentCamera = m_FirstCamera = m_LastCamera = nullptr;
    m_LeftEyeCamera = m_RightEyeCamera = nullptr;
    m_Info = CameraTargetInfo();
    m_ForceIntermediate = m_CommandBufferFilters = m_HDR = m_Deferred = m_MSAA = false;
    m_DynamicResolution = m_HasCommandBuffers = m_ResolveSensitiveCommandBuffers = false;
    m_IsFirstStack = false;
}

// Leaves the current camera and the eye index alone; the getters that depend on them need both to
// be set for the camera being drawn.
void CameraStackState::SetupFromStack(const CameraStack& stack, bool isFirstStack)
{
    m_ForceIntermediate = stack.forceIntermediate;
    m_CommandBufferFilters = stack.commandBufferFilters;
    m_HDR = stack.hdr;
    m_Deferred = stack.deferred;
    m_MSAA = stack.msaa;
    m_DynamicResolution = stack.dynamicResolution;
    m_HasCommandBuffers = stack.hasCommandBuffers;
    m_IsFirstStack = isFirstStack;
    m_Info = stack.info;
    m_FirstCamera = stack.cameras.empty() ? nullptr : StackCamera(stack.cameras[0]);
    m_LastCamera = stack.cameras.empty() ? nullptr : StackCamera(stack.cameras.back());
    m_ResolveSensitiveCommandBuffers = false;
    // Stops at the first camera that has such a command buffer, as one is enough. An ID that no
    // longer gives a camera is passed over.
    for (size_t i = 0; i < stack.cameras.size() && !m_ResolveSensitiveCommandBuffers; ++i)
    {
        const Camera* camera = StackCamera(stack.cameras[i]);
        m_ResolveSensitiveCommandBuffers = camera != nullptr && camera->HasResolveSensitiveCommandBuffer();
    }
    FindEyeCameras(stack);
    // Has to follow the assignments above, because the decision reads the flags, the target info,
    // the first-stack mark and the resolve-sensitive result.
    m_TargetType = DecideTargetType();
    if (IVRDevice& vr = GetVRDevice(); vr.IsRegistered())
        vr.SetStackNotDeferred(!m_Deferred);
}

// Finds the cameras that finish each eye when a stack ends with a one-eye camera. If the last
// camera has target eye 2 and the one before it draws in stereo, the last is the right-eye camera
// and the other the left. With any other target eye both stay null. GetStereoOwnTarget uses the
// pair to let both cameras write to the eye textures.
void CameraStackState::FindEyeCameras(const CameraStack& stack)
{
    m_LeftEyeCamera = m_RightEyeCamera = nullptr;
    if (m_LastCamera == nullptr)
        return;
    const int32_t eye = m_LastCamera->GetTargetEye();
    if (eye == 2)
        m_RightEyeCamera = m_LastCamera;
    else if (eye == 1)
        m_LeftEyeCamera = m_LastCamera;
    if (stack.cameras.size() < 2)
        return;
    // The camera before a one-eye last camera draws the other eye when it draws in stereo.
    Camera* previous = StackCamera(stack.cameras[stack.cameras.size() - 2]);
    if (previous == nullptr || !previous->IsStereoEnabled())
        return;
    if (m_LeftEyeCamera != nullptr)
        m_RightEyeCamera = previous;
    else if (m_RightEyeCamera != nullptr)
        m_LeftEyeCamera = previous;
}

// Does for one camera what BuildCameraStacks and SetupFromStack do for a list, with the same
// limits on HDR and multisampling. The camera is first, last and current at once, so its filtered
// result goes straight to the final target.
void CameraStackState::SetupForSingleCamera(Camera& camera)
{
    m_IsFirstStack = true;
    m_ForceIntermediate = camera.GetImageFilters().HasImageFilters() || camera.GetForceIntoRT();
    m_CommandBufferFilters = camera.GetImageFilters().HasCommandBufferFilters();
    m_HDR = camera.GetHDR() && TierHDR();
    m_Deferred = IsDeferredPath(camera);
    // Reads m_Deferred, so that must be set before it.
    m_MSAA = !m_Deferred && camera.GetAllowMSAA() && GetMSAASampleCount() > 1;
    m_DynamicResolution = camera.WantsDynamicResolution();
    m_HasCommandBuffers = camera.GetCommandBufferCount() > 0;
    m_Info = GetCameraTargetInfo(camera);
    m_FirstCamera = m_LastCamera = m_CurrentCamera = &camera;
    m_ResolveSensitiveCommandBuffers = camera.HasResolveSensitiveCommandBuffer();
    m_TargetType = DecideTargetType();
    // Comes last because the lookup needs the target type and the current camera, and it may
    // allocate the intermediate right here.
    camera.SetCurrentTargetTexture(GetCurrentColorTarget());
}

int CameraStackState::DecideStereoTargetType() const
{
    IVRDevice& vr = GetVRDevice();
    // Drawing straight into the eye textures is possible only for the first stack, over the whole
    // viewport, at a render scale of at least 1 and with nothing that needs a separate texture. A
    // viewport of half the width, for example, is enough to require the intermediate.
    if (!IsFullViewport(m_Info.viewport) || vr.GetEyeTexture(0) == nullptr || m_ForceIntermediate || m_HDR ||
        m_Deferred || (m_MSAA && m_ResolveSensitiveCommandBuffers) || vr.GetRenderScale() < 1.0f || !m_IsFirstStack)
        return kCameraStackStereoIntermediate;
    if (!m_MSAA)
        return kCameraStackEyeTexture;
    // Multisampled eye textures only where the device renders the mode's eyes multisampled: the
    // instanced eyes of an array through the multiview variant, mode 5's through the 2D one.
    const GraphicsCaps& caps = GetGraphicsCaps();
    switch (vr.GetStereoRenderingMode())
    {
        case 5:
            return caps.hasMultisampledRenderToTexture ? kCameraStackEyeTexture : kCameraStackStereoIntermediateMSAA;
        case 2: return caps.hasMultiviewMultisampled ? kCameraStackEyeTexture : kCameraStackStereoIntermediateMSAA;
        default: return kCameraStackEyeTexture;
    }
}

// The order of the tests matters. Stereo comes first, then a target texture, then explicit
// buffers, and only then the screen, so a later rule never sees a stack that an earlier one has
// claimed.
int CameraStackState::DecideTargetType() const
{
    if (m_Info.stereo)
        return DecideStereoTargetType();
    if (RenderTexture* target = m_Info.targetTexture)
    {
        const GraphicsFormat format = GraphicsFormat(target->GetColorFormat());
        // m_ForceIntermediate has no say here: a stack that draws into a texture with ordinary
        // image filters keeps that texture as its target.
        if (m_CommandBufferFilters)
            return kCameraStackIntermediate;
        // HDR colours would be clipped in a format that is neither float nor half, so an HDR stack
        // aimed at an 8-bit texture goes through an intermediate. Depth formats are exempt.
        if (m_HDR && !IsFloatFormat(format) && !IsHalfFormat(format) && !IsDepthFormat(format))
            return kCameraStackIntermediate;
        if (m_Deferred && target->GetAntiAliasing() > 1)
            return kCameraStackIntermediate;
        return kCameraStackCameraTarget;
    }
    if (!m_Deferred && m_Info.extraColorBufferCount > 0)
        return kCameraStackCameraTarget;
    if (m_ForceIntermediate || m_HDR || m_Deferred || m_DynamicResolution)
        return kCameraStackIntermediate;
    // With a sample count of 4, a stack without m_MSAA fails both tests and falls through to the
    // intermediate; with a count of 1 it draws directly.
    if (m_MSAA || GetMSAASampleCount() == 1)
        return kCameraStackBackBuffer;
    // The back buffer is multisampled but the stack does not want multisampling.
    return kCameraStackIntermediate;
}

// True when the stack's first camera keeps the colours already behind it. A fresh intermediate
// does not contain them, so they have to be put there before drawing. Later cameras draw over what
// the first one left, and a camera that clears colour needs no fill.
bool CameraStackState::NeedsIntermediateFill() const
{
    if (m_TargetType == kCameraStackCameraTarget || m_TargetType == kCameraStackBackBuffer || !IsFirstCamera() ||
        m_CurrentCamera == nullptr)
        return false;
    const uint32_t clear = m_CurrentCamera->GetClearFlags();
    return clear == kCameraClearDepthOnly || clear == kCameraClearNothing;
}

// The real target decides before the cameras' wishes do: a target texture that is not scaled gives
// false even if a camera in the stack asked for dynamic resolution.
bool CameraStackState::IsDynamicallyScaled() const
{
    if (m_Info.targetTexture != nullptr)
        return m_Info.targetTexture->IsDynamicallyScaled();
    // Explicit target buffers: the first colour buffer's scaling, else the depth buffer's.
    if (const RenderSurfaceBase* buffer =
            m_Info.colorBuffers[0] != nullptr ? m_Info.colorBuffers[0] : m_Info.depthBuffer)
        return (buffer->flags & kSurfaceCreateDynamicScale) != 0;
    return m_DynamicResolution;
}

// Allocates on the first call and afterwards returns the same texture for the current eye. Size,
// format and samples are fixed by the state at that first call, so the stack must be fully set up
// before anything asks for a target.
RenderTexture* CameraStackState::GetIntermediate()
{
    if (m_Intermediate.IsAllocated())
        return m_Intermediate.GetEye(m_EyeIndex);
    RenderTextureDesc desc;
    // Stays -1 outside stereo. Stereo stacks replace it with the eye size within the viewport: an
    // eye 2000 wide at a viewport width of 0.5 gives 1000.
    desc.width = desc.height = -1;
    desc.volumeDepth = 1;
    desc.mipCount = -1;
    desc.colorFormat = Camera::GetDefaultColorFormat(m_HDR, m_Deferred, true);
    desc.depthFormat = 2;
    desc.dimension = kTexDim2D;
    desc.antiAliasing = m_MSAA ? GetMSAASampleCount() : 1;
    desc.flags = kIntermediateFlags;
    if (m_TargetType == kCameraStackStereoIntermediate || m_TargetType == kCameraStackStereoIntermediateMSAA)
    {
        IVRDevice& vr = GetVRDevice();
        const VREyeTextureDesc eye = vr.GetEyeTextureDesc();
        desc.width = EyeScaled(eye.width, m_Info.viewport.width);
        desc.height = EyeScaled(eye.height, m_Info.viewport.height);
        desc.volumeDepth = eye.volumeDepth;
        desc.dimension = eye.dimension;
        desc.vrUsage = eye.vrUsage;
        // A multisampled one is resolved by the VR device; it flips only where textures start at
        // the bottom left.
        if (m_TargetType == kCameraStackStereoIntermediateMSAA)
            desc.flags = kRTFlagAutoGenerateMips | kRTFlagSRGB | kRTFlagNoResolvedColorSurface |
                (GetGraphicsCaps().hasBottomLeftTextureOrigin ? kRTFlagAllowVerticalFlip : 0u);
        if (vr.GetEyeTextureCreationFlag())
            desc.flags |= kRTFlagDepthReadable;
    }
    // Added after the stereo branch because the multisampled case there assigns the flags anew and
    // would drop it.
    if (IsDynamicallyScaled())
        desc.flags |= kRTFlagUseDynamicScale;
    m_Intermediate.AllocateTemp(desc);
    for (int eye = 0; eye < 2; ++eye)
        if (RenderTexture* texture = m_Intermediate.GetEye(eye))
            texture->SetName("Camera Target");
    return m_Intermediate.GetEye(m_EyeIndex);
}

// Views from index 2 on bypass the intermediate and draw into the VR device's own texture for that
// view. The range test relies on the numeric order of the stereo target types, as do
// GetFinalTarget and SubmitStereoFrame, so a type added or moved in the enum affects all three.
bool CameraStackState::DrawsFurtherView() const
{
    return m_EyeIndex >= 2 && m_TargetType >= kCameraStackStereoIntermediate &&
        m_TargetType <= kCameraStackStereoIntermediateMSAA;
}

// Where the current camera draws its scene. Null stands for the back buffer, but also for a camera
// target made of explicit buffers, which has no texture to return.
RenderTexture* CameraStackState::GetCurrentColorTarget()
{
    if (DrawsFurtherView())
        return VREyeTexture(m_EyeIndex);
    switch (m_TargetType)
    {
        case kCameraStackCameraTarget: return m_Info.targetTexture;
        case kCameraStackBackBuffer: return nullptr;
        case kCameraStackEyeTexture: return VREyeTexture(m_EyeIndex);
        default: return GetIntermediate();
    }
}

RenderTexture* CameraStackState::GetStereoOwnTarget(bool source)
{
    if (DrawsFurtherView())
        return VREyeTexture(m_EyeIndex);
    switch (m_TargetType)
    {
        case kCameraStackStereoIntermediateMSAA: return GetIntermediate();
        case kCameraStackEyeTexture: return VREyeTexture(m_EyeIndex);
        case kCameraStackStereoIntermediate:
        {
            const bool eyeCamera = m_CurrentCamera != nullptr &&
                (m_CurrentCamera == m_LeftEyeCamera || m_CurrentCamera == m_RightEyeCamera);
            // Reading is from the intermediate. Writing goes to the eye texture for the last
            // camera and for the two eye cameras, because each of those finishes an eye; other
            // cameras write back to the intermediate so that the next one can build on it.
            if (source || (!eyeCamera && !IsLastCamera()))
                return GetIntermediate();
            return VREyeTexture(m_EyeIndex);
        }
        default: LUDEX_LOG_ERROR("Unknown camera stack stereo target type: %d.", m_TargetType); return nullptr;
    }
}

// Gives the texture that the current camera's filters read (source) or write. In an intermediate
// stack of three cameras, the first two read and write the intermediate, while the third reads it
// and writes the final target.
RenderTexture* CameraStackState::GetCameraOwnTarget(bool source)
{
    if (m_TargetType == kCameraStackBackBuffer)
        return nullptr;
    if (m_TargetType == kCameraStackCameraTarget)
    {
        if (m_Info.targetTexture != nullptr)
            return m_Info.targetTexture;
        // Explicit target buffers: a camera before the last filters within the texture it draws into.
        if (m_CurrentCamera != nullptr && !IsLastCamera())
            return m_CurrentCamera->GetCurrentTargetTexture();
        return nullptr;
    }
    if (m_TargetType == kCameraStackIntermediate)
    {
        if (!source && IsLastCamera())
            return GetFinalTarget();
        return GetIntermediate();
    }
    return GetStereoOwnTarget(source);
}

RenderTexture* CameraStackState::GetSourceTarget()
{
    return GetCameraOwnTarget(true);
}

RenderTexture* CameraStackState::GetDestinationTarget()
{
    return GetCameraOwnTarget(false);
}

RenderTexture* CameraStackState::GetFinalTarget() const
{
    if (m_TargetType == kCameraStackBackBuffer)
        return nullptr;
    if (m_TargetType >= kCameraStackStereoIntermediate && m_TargetType <= kCameraStackStereoIntermediateMSAA)
        return VREyeTexture(m_EyeIndex);
    if (m_CurrentCamera == nullptr)
        return nullptr;
    // Null when the camera has no target texture or one that is not a RenderTexture.
    return dynamic_cast<RenderTexture*>(m_CurrentCamera->GetTargetTexture());
}

// Returns the temporary of this type, creating it on first use. The type alone is the key: a
// second request with another size, format or sample count gets the texture made by the first. The
// textures belong to this state until ReleaseTemporaries.
RenderTexture* CameraStackState::GetTemporaryBuiltinTarget(int type, int width, int height, int depthFormat,
    int colorFormat, uint32_t flags, int samples)
{
    // Answered before the range check and kept out of the cache, because the active texture can
    // change between calls and is not this state's to release.
    if (type == kBuiltinTargetActive)
        return RenderTexture::GetActiveFromDevice(0);
    if (type < 0 || type >= kBuiltinTargetCount)
        return nullptr;
    if (m_Temporaries[type] != nullptr)
        return m_Temporaries[type];
    if (IsDynamicallyScaled())
        flags |= kTempBufferDynamicScale;
    // Copies, so that the error message below still reports the size the caller asked for.
    int allocWidth = width, allocHeight = height, volumeDepth = 1;
    if (m_TargetType == kCameraStackStereoIntermediate)
    {
        // Screen-relative sizes are the eye textures' within the stack's viewport.
        const VREyeTextureDesc eye = GetVRDevice().GetEyeTextureDesc();
        if (allocWidth == -1)
            allocWidth = EyeScaled(eye.width, m_Info.viewport.width);
        if (allocHeight == -1)
            allocHeight = EyeScaled(eye.height, m_Info.viewport.height);
        if (eye.dimension == kTexDim2DArray)
        {
            // An array eye texture holds both eyes, so the temporary needs a slice for each.
            volumeDepth = 2;
            flags |= kTempBuffer2DArray;
        }
    }
    RenderTexture* texture = GetRenderBufferManager().GetTempBufferWithVolumeDepth(allocWidth, allocHeight, volumeDepth,
        depthFormat, colorFormat, flags, samples);
    if (texture == nullptr)
    {
        LUDEX_LOG_ERROR(
            "Failed to create temporary builtin render texture (type %i size %ix%i color format %i depth format %i)",
            type, width, height, colorFormat, depthFormat);
    }
    // A failed allocation stores null, so the next request for this type tries again.
    m_Temporaries[type] = texture;
    return texture;
}

// Lookup only: null means the type is out of range or has not been created, and nothing is
// allocated.
RenderTexture* CameraStackState::FindTemporaryBuiltinTarget(int type) const
{
    if (type == kBuiltinTargetActive)
        return RenderTexture::GetActiveFromDevice(0);
    return type >= 0 && type < kBuiltinTargetCount ? m_Temporaries[type] : nullptr;
}

void CameraStackState::ReleaseTemporaries()
{
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    // Iterates by reference so that each slot is cleared as its texture goes back. A second call
    // finds empty slots and releases nothing twice.
    for (RenderTexture*& texture : m_Temporaries)
    {
        if (texture != nullptr && pool != nullptr)
            pool->ReleaseTempBuffer(texture);
        texture = nullptr;
    }
    if (!m_Intermediate.IsAllocated())
        return;
    // When the pool no longer exists there is nothing to return the texture to, so the handle is
    // just given up.
    if (pool != nullptr)
        m_Intermediate.ReleaseTemp();
    else
        m_Intermediate.Abandon();
}

// Hands the intermediate to the VR device to be copied into the eye textures, telling it whether
// that intermediate is the multisampled kind. It does nothing for stacks outside the stereo types
// or without a registered device, and must run before ReleaseTemporaries gives the texture back.
void CameraStackState::SubmitStereoFrame()
{
    IVRDevice& vr = GetVRDevice();
    if (!vr.IsRegistered() || m_TargetType < kCameraStackStereoIntermediate ||
        m_TargetType > kCameraStackStereoIntermediateMSAA)
        return;
    vr.PrepareEyeTexturesForBlit(&m_Intermediate, m_TargetType == kCameraStackStereoIntermediateMSAA);
    vr.OnCameraRenderTarget(m_CurrentCamera);
}

// Makes a one-camera state current for the lifetime of the scope and remembers what was current
// before. Scopes can nest if they end in reverse order. The previous state is kept as a plain
// pointer, so it must outlive this scope.
SingleCameraStackScope::SingleCameraStackScope(Camera& camera)
{
    RenderManager& manager = GetRenderManager();
    const Camera* previous = manager.GetCurrentCamera();
    // Kept as an ID, since the previous camera could be destroyed while this one renders; the
    // destructor then looks it up and sets null instead of a dangling pointer.
    m_PreviousCameraID = previous != nullptr ? previous->GetInstanceID() : 0;
    m_PreviousState = manager.GetCurrentStackState();
    manager.SetCurrentStackState(&m_State);
    manager.SetCurrentCamera(&camera);
    m_State.SetupForSingleCamera(camera);
}

SingleCameraStackScope::~SingleCameraStackScope()
{
    // Returns the textures while this state is still the current one, before the manager goes back
    // to the previous state.
    m_State.ReleaseTemporaries();
    RenderManager& manager = GetRenderManager();
    manager.SetCurrentCamera(m_PreviousCameraID != 0 ? StackCamera(m_PreviousCameraID) : nullptr);
    manager.SetCurrentStackState(m_PreviousState);
}
