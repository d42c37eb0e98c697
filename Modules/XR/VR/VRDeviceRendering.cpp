// What the VR device does for rendering: the eye textures and their layout, the render scale and
// render viewport scale, and the stereo operations cameras, render loops and graphics devices call.
#include <cmath>
#include <cstring>

#include "Modules/XR/VR/VRDevice.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/extensions/RenderingExtensions.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // The rendering-extension query asked before the occlusion mesh.
    constexpr int kOcclusionMeshRestrictionQuery = 4;
    constexpr const char* kVROcclusionMeshShaderName = "Hidden/VR/Internal-VROcclusionMesh";
    constexpr uint32_t kOcclusionMaterialHideFlags = 61;

    constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;
    constexpr int kCapabilityQuadBufferStereo = 2;

    // Used for the log line in CreateEyeTextures. There is no layout 3, so it reads as unknown.
    const char* StereoLayoutName(int32_t layout)
    {
        switch (layout)
        {
            case 0: return "frame buffer";
            case 1: return "separate";
            case 2: return "double wide";
            case 4: return "texture array";
            default: return "unknown";
        }
    }

    // The numbers are the stereo modes that CreateEyeTextures chooses between.
    const char* StereoStereoModeName(int32_t mode)
    {
        switch (mode)
        {
            case 0: return "multi-pass";
            case 1: return "single-pass";
            case 2: return "single-pass instancing";
            case 3: return "multiview";
            default: return "unknown";
        }
    }

    // Events carry an integer, so the float travels as its bit pattern and not as a rounded
    // number: 1.0f is sent as 0x3F800000. The receiver has to copy the bits back into a float.
    // memcpy is the well-defined way to read them.
    intptr_t StereoFloatArgument(float value)
    {
        uint32_t bits = 0;
        memcpy(&bits, &value, sizeof(bits));
        return intptr_t(bits);
    }

    // Gives 0 when there are no quality settings; both callers treat anything below 1 as a single
    // sample.
    int32_t StereoQualityAntiAliasing()
    {
        const QualitySettings* quality = GetQualitySettingsPtr();
        return quality != nullptr ? quality->GetCurrent().antiAliasing : 0;
    }

    int32_t StereoScreenWidth()
    {
        return GetScreenManager().GetWidth();
    }

    int32_t StereoScreenHeight()
    {
        return GetScreenManager().GetHeight();
    }

    VREyeTextureDesc StereoToEyeTextureDesc(const RenderTextureDesc& desc)
    {
        VREyeTextureDesc out;
        out.width = desc.width;
        out.height = desc.height;
        out.msaaSamples = desc.antiAliasing;
        out.volumeDepth = desc.volumeDepth;
        out.mipCount = desc.mipCount;
        out.colorFormat = desc.colorFormat;
        out.depthFormat = desc.depthFormat;
        out.dimension = desc.dimension;
        out.shadowSamplingMode = desc.shadowSamplingMode;
        out.vrUsage = desc.vrUsage;
        out.flags = int32_t(desc.flags);
        out.memorylessMode = int32_t(desc.memoryless);
        return out;
    }

    // Each edge of the frustum at the near plane n: v -> tan(atan2(v, n) / zoom) x n.
    Matrix4x4f StereoApplyProjectionZoom(const Matrix4x4f& matrix, float zoom)
    {
        // A zoom of 1 returns the matrix untouched, without the rounding of taking it apart and
        // rebuilding it. The two zero tests protect the divisions that find the width and height
        // below.
        if (std::fabs(zoom - 1.0f) <= 1e-6f || matrix.Get(0, 0) == 0.0f || matrix.Get(1, 1) == 0.0f)
            return matrix;
        // Recovers the near and far planes from the depth row of a perspective matrix, where a =
        // -(f + n) / (f - n) and b = -2fn / (f - n). For n = 1 and f = 3, a is -2 and b is -3,
        // which gives back -3 / -3 = 1 and -3 / -1 = 3.
        const float a = matrix.Get(2, 2), b = matrix.Get(2, 3);
        const float n = b / (a - 1.0f);
        const float f = b / (a + 1.0f);
        const float width = 2.0f * n / matrix.Get(0, 0), height = 2.0f * n / matrix.Get(1, 1);
        // Entries (0, 2) and (1, 2) hold the frustum's off-centre part, (right + left) / (right -
        // left). With left -1 and right 3 the width is 4 and the entry 0.5, so the sum is 2 and
        // the edges come back as (2 - 4) / 2 = -1 and (2 + 4) / 2 = 3.
        const float sumX = matrix.Get(0, 2) * width, sumY = matrix.Get(1, 2) * height;
        float edges[4] = {(sumX - width) * 0.5f, (sumX + width) * 0.5f, (sumY - height) * 0.5f, (sumY + height) * 0.5f};
        // The zoom divides the angle of each edge, not its length, and each edge is handled alone
        // so that an off-centre frustum stays off-centre. At n = 1 an edge of 1 stands at 45
        // degrees; zoom 2 makes it 22.5 degrees, or about 0.414.
        for (float& v : edges)
            v = std::tan(std::atan2(v, n) / zoom) * n;
        Matrix4x4f out;
        out.SetFrustum(edges[0], edges[1], edges[2], edges[3], n, f);
        return out;
    }

    bool StereoApproximatelyEqual(const Rectf& a, const Rectf& b)
    {
        return std::fabs(a.x - b.x) <= 1e-6f && std::fabs(a.y - b.y) <= 1e-6f &&
            std::fabs(a.width - b.width) <= 1e-6f && std::fabs(a.height - b.height) <= 1e-6f;
    }
}

// Chooses the stereo mode, the layout that goes with it and the sample count, then has the manager
// make the textures. A size over the graphics limit is retried at smaller render scales, so
// m_RenderScale can be lower afterwards than what was asked for. False means no textures could be
// made.
bool VRDevice::CreateEyeTextures()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    bool msaaCapable = caps.hasMSAA;
    const int32_t path = GetStereoRenderingPathSetting();
    // Path 1 takes whatever single-pass mode the graphics device reports. Path 2 needs instancing
    // and falls back to multi-pass without it, as do all other paths.
    int32_t mode = 0;
    if (path == 1)
        mode = caps.singlePassStereoMode;
    else if (path == 2)
        mode = caps.hasInstancing ? 2 : 0;
    int32_t layout = 0;
    switch (mode)
    {
        case 0: layout = kVREyeLayoutSeparate; break;
        case 1: layout = kVREyeLayoutDoubleWide; break;
        case 2: layout = kVREyeLayoutTextureArray; break;
        case 3:
            // Multiview uses an array only if the device data asks for one. Multisampling then
            // depends on its own capability, because general MSAA support does not imply
            // multisampled multiview.
            layout = (m_Data.eyeTextureFlags & kVREyeFlagArrayForMultiview) != 0
                ? kVREyeLayoutTextureArray
                : kVREyeLayoutSeparate;
            if (layout == kVREyeLayoutTextureArray)
                msaaCapable = caps.hasMultiviewMultisampled;
            break;
        default: layout = kVREyeLayoutFrameBuffer; break;
    }
    // Compared before the two members are overwritten below, so the message appears on a change
    // and not on every re-creation.
    if (layout != m_EyeTextureLayout || mode != m_StereoRenderingMode)
        LUDEX_LOG("Created eye textures with a \"%s\" layout.  The \"%s\" stereo mode will be used.\n",
            StereoLayoutName(layout), StereoStereoModeName(mode));
    m_EyeTextureLayout = layout;
    m_StereoRenderingMode = mode;
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    const int32_t renderingPath = graphics != nullptr ? graphics->GetActiveTierSettings().renderingPath : 0;
    const int32_t quality = StereoQualityAntiAliasing();
    // Quality anti-aliasing applies only when it is at least 1, the rendering path is neither 2
    // nor 3, and the hardware supports it for this layout. Quality 4 on rendering path 2 therefore
    // gives 1 sample.
    const int32_t samples = quality >= 1 && renderingPath != 2 && renderingPath != 3 && msaaCapable ? quality : 1;
    // A device without eye texture sets needs no manager, and that counts as success. The layout
    // and stereo mode are already stored by now, so queries about them still work.
    if (m_Data.eyeTextureSetCount == 0)
        return true;
    // A device that names no size gets half the screen width for each eye: 960x1080 on a 1920x1080
    // screen. The size is written to the device data, so GetEyeTextureWidth and
    // GetEyeTextureHeight use it from here on.
    if (m_Data.eyeTextureWidth == 0 || m_Data.eyeTextureHeight == 0)
    {
        m_Data.eyeTextureWidth = StereoScreenWidth() / 2;
        m_Data.eyeTextureHeight = StereoScreenHeight();
    }
    if (!m_EyeTextures)
        m_EyeTextures = std::make_unique<VREyeTextureManager>();
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    const bool linear = settings != nullptr && settings->GetDesiredColorSpace() == kColorSpaceLinear;
    m_EyeTextures->Configure(layout, linear, samples);
    m_EyeTextures->SetDescription(m_Data);
    m_EyeTextures->SetDeviceData(&m_Data);
    const bool providerColor = (m_Data.eyeTextureFlags & kVREyeFlagProviderAllocatesColor) != 0;
    bool created = m_EyeTextures->CreateEyeTextures(m_RenderScale, GetEyeTextureCreationFlag(), providerColor);
    if (!created)
    {
        const int32_t maxSize = caps.maxTextureSize;
        // The width counts both eyes side by side, whatever the layout. Both lambdas read
        // m_RenderScale when called, so messages after a reduction show the reduced size.
        auto width = [&] { return int32_t(m_RenderScale * float(m_Data.eyeTextureWidth) * 2.0f); };
        auto height = [&] { return int32_t(m_RenderScale * float(m_Data.eyeTextureHeight)); };
        // If the size is within the limit, something else caused the failure; a smaller scale is
        // not tried.
        if (maxSize >= width() && maxSize >= height())
            LUDEX_LOG_ERROR("Failure creating VR textures of size (%d, %d) for requested render scale %0.2f.", width(),
                height(), m_RenderScale);
        else
            while (!created)
            {
                // Scales of 1 or less are not halved again. Starting from 3, the attempts run at
                // 3, 1.5 and 0.75, and a failure at 0.75 ends the loop.
                if (m_RenderScale <= 1.0f)
                {
                    LUDEX_LOG_ERROR("Failure creating VR textures of size (%d, %d) for requested render scale %0.2f.",
                        width(), height(), m_RenderScale);
                    break;
                }
                LUDEX_LOG_ERROR(
                    "Requested VR texture of dimensions (%d,%d) at render scale %0.2f exceeds max texture "
                    "size %d on one or both dimensions. Reducing render scale to %0.2f and retrying...",
                    width(), height(), m_RenderScale, maxSize, m_RenderScale * 0.5f);
                m_RenderScale *= 0.5f;
                // Whatever the failed attempt left behind is released before the manager tries
                // again at the new scale.
                m_EyeTextures->ReleaseEyeTextures();
                created = m_EyeTextures->CreateEyeTextures(m_RenderScale, GetEyeTextureCreationFlag(), providerColor);
            }
    }
    SyncWithRenderThread();
    return created;
}

void VRDevice::DestroyEyeTextures()
{
    // The textures are released first, and if that reports work done, the render thread is
    // synchronised before the manager itself is freed.
    if (m_EyeTextures && m_EyeTextures->ReleaseEyeTextures())
        SyncWithRenderThread();
    m_EyeTextures.reset();
}

// Stores a new scale for the eye textures. They are not rebuilt here: an active device is told of
// the value and the textures are marked dirty.
void VRDevice::SetRenderScale(float scale)
{
    if (std::fabs(m_RenderScale - scale) <= 1e-6f)
        return;
    // The limit is checked only while eye textures exist. A scale that does not fit is refused
    // whole, and the old one stays in force.
    if (m_EyeTextures && !m_EyeTextures->GetSets().empty() && !m_EyeTextures->FitsMaxTextureSize(scale))
    {
        LUDEX_LOG_WARNING(
            "The Requested Render Scale: %f, is too large. Not enough memory to allocate Eye Textures. "
            "VRSettings.renderScale reverted to %f.",
            scale, m_RenderScale);
        return;
    }
    m_RenderScale = scale;
    if (m_Active)
    {
        SendEvent(kVREventRenderScale, StereoFloatArgument(scale));
        m_EyeTexturesDirty = true;
    }
}

// Sets how much of each eye texture is rendered to, without reallocating it. The change is refused
// once SetupStereoEye has started on the eyes, because the scale and frame index have then already
// been sent out and both eyes must use the same value.
void VRDevice::SetRenderViewportScale(float scale)
{
    if (!m_EyeRenderingIdle)
    {
        LUDEX_LOG_ERROR("Cannot change renderViewportScale while cameras are rendering!");
        return;
    }
    if (!m_ViewportScaleSupported)
    {
        LUDEX_LOG_ERROR("RenderViewportScale is not supported on this rendering path");
        return;
    }
    scale = scale < 0.0f ? 0.0f : (scale > 1.0f ? 1.0f : scale);
    if (std::fabs(scale - m_RenderViewportScale) <= 1e-6f)
        return;
    if (m_Active && m_EyeTextures)
    {
        // Rounds the scale so that the viewport is a whole number of pixels wide. With a 1000
        // pixel texture 0.3333 becomes 333 / 1000 = 0.333.
        const int32_t width = GetEyeTextureDesc().width;
        if (width > 0)
            scale = std::floor(scale * float(width) + 0.5f) / float(width);
    }
    m_RenderViewportScale = scale;
    SendEvent(kVREventRenderViewportScale, StereoFloatArgument(scale));
}

// A device that reports its own viewport overrides the stored scale, and the width of that
// viewport is taken as the scale. The array starts as the full square, which is the result if the
// callback writes nothing.
float VRDevice::GetEffectiveRenderViewportScale()
{
    if (m_Data.getEyeViewport != nullptr)
    {
        float viewport[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        m_Data.getEyeViewport(viewport);
        return viewport[2];
    }
    return m_RenderViewportScale;
}

void VRDevice::SetRenderViewportScaleSupported(bool supported)
{
    if (!supported && m_RenderViewportScale != 1.0f)
    {
        LUDEX_LOG_ERROR("RenderViewportScale is not supported on this rendering path");
        // The scale goes back to 1 before the flag below is cleared, because
        // SetRenderViewportScale refuses every change once scaling is marked unsupported.
        SetRenderViewportScale(1.0f);
    }
    m_ViewportScaleSupported = supported;
}

void VRDevice::CheckEyeTextureAntiAliasing()
{
    if (!m_EyeTextures)
        return;
    const int32_t quality = StereoQualityAntiAliasing();
    // Quality 0 is compared as 1, the sample count that CreateEyeTextures uses for it; otherwise a
    // setting of 0 would look like a change on every check. The textures are just marked here, not
    // rebuilt.
    if ((quality < 1 ? 1 : quality) != m_EyeTextures->GetSampleCount())
        m_EyeTexturesDirty = true;
}

int32_t VRDevice::OnCameraRenderTarget(Camera* camera)
{
    // Only a stack drawing straight into the eye textures renders with their samples.
    const CameraStackState* stack = GetRenderManager().GetCurrentStackState();
    if (m_Active && camera != nullptr && camera->GetAllowMSAA() && stack != nullptr &&
        stack->GetTargetType() == kCameraStackEyeTexture)
        CheckEyeTextureAntiAliasing();
    return 0;
}

// Gives the part of an eye texture in use, as fractions. A non-zero originOnly moves the rectangle
// to the origin and keeps its size. Without a device callback the rectangle starts at the origin
// anyway and is square in these units.
Rectf VRDevice::GetEyeViewportRect(int32_t originOnly)
{
    if (m_Data.getEyeViewport != nullptr)
    {
        float viewport[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        m_Data.getEyeViewport(viewport);
        if (originOnly != 0)
            viewport[0] = viewport[1] = 0.0f;
        return Rectf(viewport[0], viewport[1], viewport[2], viewport[3]);
    }
    const float s = GetEffectiveRenderViewportScale();
    return Rectf(0.0f, 0.0f, s, s);
}

// The origin is zeroed and the scale is the viewport's own width, so in effect this compares
// height with width: 0.8 by 0.8 passes, 0.8 by 0.6 does not. Without a device callback it is
// always true.
bool VRDevice::IsFullEyeViewport()
{
    const float s = GetEffectiveRenderViewportScale();
    return StereoApproximatelyEqual(GetEyeViewportRect(1), Rectf(0.0f, 0.0f, s, s));
}

// Maps a camera rectangle first into the eye's viewport, then into the eye's half of the target if
// both eyes share it. With a viewport of (0, 0, 0.8, 0.8), a full rectangle for eye 1 in a
// double-wide layout gives x 0.5, width 0.4 and height 0.8.
Rectf VRDevice::GetEyeViewportInTarget(const Rectf& rect, int32_t eye, int32_t targetKind, int32_t layout)
{
    const Rectf base = GetEyeViewportRect(0);
    Rectf result(base.x + base.width * rect.x, base.y + base.height * rect.y, base.width * rect.width,
        base.height * rect.height);
    // With no eye texture sets and no quad-buffer stereo, the eyes have to share the frame buffer,
    // each taking one half. Target kind 1 is exempt from the halving in either case.
    const bool sideBySideFrameBuffer = !Capability(kCapabilityQuadBufferStereo) && m_Data.eyeTextureSetCount == 0;
    if ((layout == kVREyeLayoutDoubleWide || sideBySideFrameBuffer) && targetKind != 1)
    {
        result.x = 0.5f * float(eye) + 0.5f * result.x;
        result.width *= 0.5f;
    }
    return result;
}

// Only stereo mode 1, single-pass, places the eyes side by side. The full rectangle becomes (0, 0,
// 0.5, 1) for eye 0 and (0.5, 0, 0.5, 1) for eye 1. On false the output is left unwritten, so
// callers have to test the result.
bool VRDevice::AdjustViewportForEye(int32_t eye, int32_t stereoMode, const Rectf& in, Rectf* out)
{
    if (stereoMode != 1 || out == nullptr)
        return false;
    *out = Rectf((in.x + float(eye)) * 0.5f, in.y, in.width * 0.5f, in.height);
    return true;
}

int32_t VRDevice::GetEyeTextureWidth()
{
    // Until the device data holds a size, the full screen width is reported and the render scale
    // is not applied. Otherwise the scaled width is rounded to the nearest pixel: 1.5 x 1001 =
    // 1501.5 gives 1502.
    if (m_Data.eyeTextureWidth == 0)
        return int32_t(std::floor(float(StereoScreenWidth()) + 0.5f));
    return int32_t(std::floor(m_RenderScale * float(m_Data.eyeTextureWidth) + 0.5f));
}

int32_t VRDevice::GetEyeTextureHeight()
{
    if (m_Data.eyeTextureHeight == 0)
        return int32_t(std::floor(float(StereoScreenHeight()) + 0.5f));
    return int32_t(std::floor(m_RenderScale * float(m_Data.eyeTextureHeight) + 0.5f));
}

VREyeTextureDesc VRDevice::GetEyeTextureDesc()
{
    // The manager describes the real textures once it exists. Before that, the description below
    // combines the expected size with fixed formats and a single sample.
    if (m_EyeTextures)
        return StereoToEyeTextureDesc(m_EyeTextures->GetEyeTextureDesc());
    VREyeTextureDesc desc;
    desc.width = GetEyeTextureWidth();
    desc.height = GetEyeTextureHeight();
    desc.msaaSamples = 1;
    desc.volumeDepth = 1;
    desc.mipCount = -1;
    desc.colorFormat = 8;
    desc.depthFormat = 2;
    desc.dimension = 2;
    desc.shadowSamplingMode = 2;
    desc.vrUsage = 0;
    desc.flags = 130;
    return desc;
}

Texture* VRDevice::GetEyeTexture(int32_t index)
{
    return m_EyeTextures ? m_EyeTextures->GetEyeTexture(index) : nullptr;
}

Texture* VRDevice::GetAlternateEyeTexture(int32_t eye)
{
    return m_EyeTextures ? m_EyeTextures->GetDeviceEyeTexture(eye) : nullptr;
}

int32_t VRDevice::GetEyeTextureDimension()
{
    // Answers from the layout that was requested of the manager, while
    // GetActiveEyeTextureDimension goes by the layout in use. The result is 5 for a texture array
    // and 2 for a plain 2D texture.
    return m_EyeTextures && (m_EyeTextures->GetRequestedLayout() & kVREyeLayoutTextureArray) != 0 ? 5 : 2;
}

int32_t VRDevice::GetActiveEyeTextureDimension()
{
    return (ManagerLayout() & kVREyeLayoutTextureArray) != 0 ? 5 : 2;
}

int32_t VRDevice::GetEyeTextureDepthFormat()
{
    if (m_Active && m_EyeTextures)
        return m_EyeTextures->DepthFormatOf(m_Data.eyeTextureDepthFormat);
    return 2;
}

bool VRDevice::IsSinglePassStereo()
{
    // Layouts are tested as bits. Double wide and texture array are the two in which one texture
    // holds both eyes.
    return (ManagerLayout() & (kVREyeLayoutDoubleWide | kVREyeLayoutTextureArray)) != 0;
}

int32_t VRDevice::GetStereoRenderingPathSetting()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? settings->m_StereoRenderingPath : 0;
}

// Lets the device supply the native surface behind an eye texture. False tells the caller that the
// device did not provide one, either because the texture is not one of the manager's or because
// the device has no callback for it.
bool VRDevice::CreateEyeTextureResources(int32_t textureId, const void* surfaceDesc, bool* created,
    void** nativeTexture)
{
    const RenderSurfaceBase* surface = static_cast<const RenderSurfaceBase*>(surfaceDesc);
    VREyeTextureLocation location;
    // Registration is the last condition on purpose: it runs only if there is a manager, a surface
    // and a device callback, so no texture is registered that the device could not be asked to
    // create.
    if (!m_EyeTextures || surface == nullptr || m_Data.createEyeTextureSurface == nullptr ||
        !m_EyeTextures->RegisterNativeTexture(textureId, const_cast<RenderSurfaceBase*>(surface), !surface->isColor,
            location))
        return false;
    // Written before the device is called, so it tells how the manager classifies the texture and
    // not whether the creation below succeeded.
    if (created != nullptr)
        *created = !location.neverDirect;
    VREyeSurfaceDesc desc;
    desc.width = surface->width;
    desc.height = surface->height;
    desc.format = int32_t(surface->graphicsFormat);
    desc.samples = surface->samples;
    // The flag bit is tested first and gives kind 1 even for a colour surface. Otherwise depth
    // surfaces are kind 2 and colour surfaces kind 0.
    desc.kind = (surface->flags & 2) != 0 ? 1 : (surface->isColor == 0 ? 2 : 0);
    return m_Data.createEyeTextureSurface(location.eye, location.set, textureId, ManagerLayout(), &desc, nativeTexture);
}

// Counterpart of CreateEyeTextureResources. The surface is looked up by its description when there
// is one, the same pointer that was registered at creation, and by the native pointer otherwise.
bool VRDevice::DestroyEyeTextureResources(void* pointer, const void* surfaceDesc)
{
    const RenderSurfaceBase* surface = static_cast<const RenderSurfaceBase*>(surfaceDesc);
    VREyeTextureLocation location;
    if (!m_EyeTextures || m_Data.destroyEyeTextureSurface == nullptr ||
        !m_EyeTextures->FindNativeTexture(surface != nullptr ? surfaceDesc : pointer, location))
        return false;
    const int32_t colorOrDepth = surface != nullptr ? surface->isColor : 0;
    // Only the lowest bit of the device's answer counts as success.
    return (m_Data.destroyEyeTextureSurface(location.eye, location.set, colorOrDepth) & 1) != 0;
}

VRDeviceResultPair VRDevice::BeginStereoCamera(Camera*, bool flag)
{
    if (m_Active)
        SendEvent(kVREventBeginStereoCamera, flag ? 1 : 0);
    return VRDeviceResultPair();
}

// Opens the rendering of one eye and has to be paired with EndStereoEye, which restores the camera
// rectangle and clears the current eye. An inactive device leaves all state alone.
double VRDevice::SetupStereoEye(Camera* camera, int32_t eye, int32_t targetKind)
{
    if (!m_Active)
        return 0.0;
    // Runs for the first eye only. The scale and frame index go to the device both directly and
    // through the render thread, so the two sides work with the same values. Clearing the flag
    // keeps the second eye from sending them again and locks the viewport scale.
    if (m_EyeRenderingIdle)
    {
        const float s = GetRenderViewportScale();
        SendEvent(kVREventRenderViewportScale, StereoFloatArgument(s));
        SendEvent(kVREventFrameIndex, m_Data.frameIndex);
        SendRenderThreadEvent(kVRRenderEventRenderViewportScale, StereoFloatArgument(s));
        SendRenderThreadEvent(kVRRenderEventFrameIndex, m_Data.frameIndex);
        m_EyeRenderingIdle = false;
    }
    m_CurrentEye = eye;
    const bool graphics = !IsNullGfxDevice();
    // The graphics device counts eyes from 1 and keeps 0 for no eye, the value EndStereoEye sets.
    if (graphics)
        GetGfxDevice().SetStereoActiveEye(eye + 1);
    // With eye textures the render manager selects the eye. Without them, a device with the
    // capability draws each eye into its own stereo back buffer.
    if (camera != nullptr && m_Data.eyeTextureSetCount >= 1)
        GetRenderManager().SetCurrentStereoEye(eye);
    else if (graphics && GetCapability2())
        GetGfxDevice().SelectStereoBackBuffer(eye);
    // The eye's viewport is worked out from the camera's own rectangle, which EndStereoEye puts back:
    // otherwise each eye would shrink the last one's.
    if (camera != nullptr)
    {
        // The rectangle is saved only when the camera is not the one already recorded. A second
        // setup of the same camera without an EndStereoEye between them therefore keeps the
        // original rectangle and not the one already narrowed for an eye.
        if (m_EyeCamera != camera->GetInstanceID())
        {
            m_EyeCamera = camera->GetInstanceID();
            m_EyeCameraRect = camera->GetNormalizedViewportRect();
        }
        camera->SetNormalizedViewportRect(GetEyeViewportInTarget(m_EyeCameraRect, eye, targetKind, ManagerLayout()));
    }
    return 0.0;
}

VRDeviceResultPair VRDevice::EndStereoEye(Camera* camera, int32_t eye)
{
    if (!m_Active)
        return VRDeviceResultPair();
    // Only the camera whose rectangle was saved gets it back; the saved rectangle means nothing
    // for another one.
    if (camera != nullptr && camera->GetInstanceID() == m_EyeCamera)
        camera->SetNormalizedViewportRect(m_EyeCameraRect);
    m_EyeCamera = 0;
    // A current eye of -1 means that no eye is being rendered, and CanDrawOcclusionMesh then
    // answers no.
    m_CurrentEye = -1;
    SendRenderThreadEvent(kVRRenderEventEndEye, eye);
    if (!IsNullGfxDevice())
    {
        GetGfxDevice().StereoEyeEnded(eye);
        GetGfxDevice().SetStereoActiveEye(0);
    }
    return VRDeviceResultPair();
}

float VRDevice::GetEyeAspect(Camera* camera, int32_t eye, void* targetKind)
{
    const Rectf rect = camera != nullptr ? camera->GetNormalizedViewportRect() : Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    // The pointer argument carries a small integer in its bits. It is not an address and must not
    // be dereferenced.
    return EyeAspect(rect, eye, int32_t(reinterpret_cast<intptr_t>(targetKind)));
}

// An active device can dictate the aspect. Otherwise it comes from the pixels the eye covers: a
// full viewport on a separate 1000x1200 texture gives about 0.833. A height of zero gives 0 and
// avoids the division.
float VRDevice::EyeAspect(const Rectf& rect, int32_t eye, int32_t targetKind)
{
    if (m_Active && m_Data.useDeviceEyeAspect != 0)
        return m_Data.aspectRatio;
    const Rectf r = GetEyeViewportInTarget(rect, eye, targetKind, ManagerLayout());
    const float height = r.height * float(GetEyeTextureHeight());
    return height != 0.0f ? (r.width * float(GetEyeTextureWidth())) / height : 0.0f;
}

// Eye 0 is left, 1 is right, and 2 stands for the centre between them, which
// GetStereoCullingParameters asks for. The view comes from tracking when cameras follow the
// tracked nodes, and otherwise from the camera's own view moved sideways by half the separation.
Matrix4x4f VRDevice::GetStereoViewMatrix(Camera* camera, int32_t eye)
{
    if (camera == nullptr)
        return Matrix4x4f::identity;
    const GameObject* go = camera->GetGameObjectPtr();
    const Transform* transform = go != nullptr ? go->QueryTransform() : nullptr;
    if (m_Input && m_Data.camerasFollowTrackedNodes != 0 && transform != nullptr)
    {
        Matrix4x4f eyeToWorld = m_Input->GetNodeToWorldMatrix(eye, transform->GetInstanceID());
        Matrix4x4f worldToEye;
        InvertMatrix4x4Full(eyeToWorld, worldToEye);
        // Negating the third row turns the tracked pose, where forward is +z, into a view that
        // looks down -z. A point 5 units ahead ends up at z = -5.
        for (int column = 0; column < 4; ++column)
            worldToEye.Get(2, column) = -worldToEye.Get(2, column);
        return worldToEye;
    }
    Matrix4x4f view = camera->GetWorldToCameraMatrix();
    if (eye == 0 || eye == 1)
    {
        // Moving an eye left moves the world right in view space. With a separation of 0.064 the
        // left eye adds 0.032 to the x translation and the right eye subtracts it; the device flag
        // swaps the two.
        float f = eye == 0 ? -0.5f : 0.5f;
        if (m_Data.flipEyeSeparation != 0)
            f = -f;
        view.Get(0, 3) -= f * camera->GetStereoSeparation();
    }
    return view;
}

// Builds the projection of one eye. The offsets move both clip planes, which lets
// GetStereoCullingParameters step the viewpoint back; ordinary eye projections pass 0.
Matrix4x4f VRDevice::EyeFrustum(Camera& camera, int32_t eye, float nearOffset, float farOffset)
{
    const float nearPlane = camera.GetNearClipPlane() + nearOffset;
    const float farPlane = camera.GetFarClipPlane() + farOffset;
    Matrix4x4f matrix;
    // The device's own projection is preferred. If it declines, SetFrustum below fills the matrix
    // from the camera's settings.
    if (m_Data.getEyeProjection != nullptr && m_Data.getEyeProjection(eye, matrix.GetPtr(), nearPlane, farPlane))
        return matrix;
    const float fov = OverridesCameraFieldOfView() ? GetFieldOfView() : camera.GetFieldOfView();
    const float aspect = EyeAspect(camera.GetNormalizedViewportRect(), eye, 0);
    // The field of view is vertical. At 90 degrees the tangent is 1, so a near plane of 0.3 has
    // its top at 0.3, and an aspect of 1.5 puts the right edge at 0.45.
    const float t = std::tan(fov * 0.5f * kDegreesToRadians);
    float right = aspect * nearPlane * t;
    float left = -right;
    const float top = nearPlane * t;
    // A stored convergence of 0 would make the shift infinite: the eyes then keep the centre's frustum.
    if ((eye == 0 || eye == 1) && camera.GetStereoConvergence() != 0.0f)
    {
        // Shifts the frustum sideways so that both eyes' frusta meet at the convergence distance.
        // With near 0.1, separation 0.064 and convergence 10 the left eye's shift is -0.00032;
        // subtracting it moves both edges right, towards the other eye.
        const float shift = nearPlane * (eye == 0 ? -0.5f : 0.5f) * camera.GetStereoSeparation() /
            camera.GetStereoConvergence();
        left -= shift;
        right -= shift;
    }
    matrix.SetFrustum(left, right, -top, top, nearPlane, farPlane);
    return matrix;
}

Matrix4x4f VRDevice::GetStereoProjectionMatrix(Camera* camera, int32_t eye)
{
    if (camera == nullptr)
        return Matrix4x4f::identity;
    return StereoApplyProjectionZoom(EyeFrustum(*camera, eye, 0.0f, 0.0f), m_ProjectionZoom);
}

// Produces one view and one projection meant to cover both eyes, so that culling runs once. The
// matrices argument has to hold two entries, view first and projection second. The separation is
// reported even when the device supplies the matrices itself.
VRDeviceResultPair VRDevice::GetStereoCullingParameters(Camera* camera, Matrix4x4f* matrices, float* separationOut)
{
    if (camera == nullptr || matrices == nullptr)
        return VRDeviceResultPair();
    Matrix4x4f& view = matrices[0];
    Matrix4x4f& projection = matrices[1];
    view = GetStereoViewMatrix(camera, 2);
    const float separation = m_Input && m_Data.camerasFollowTrackedNodes != 0
        ? m_Input->GetEyeSeparation()
        : camera->GetStereoSeparation();
    if (separationOut != nullptr)
        *separationOut = separation;
    // The view computed above is already in place when the device is called, and the device may
    // replace both matrices.
    if (m_Data.getCullingParameters != nullptr && m_Data.getCullingParameters(view.GetPtr(), projection.GetPtr()))
        return VRDeviceResultPair();
    const float fov = camera->GetFieldOfView();
    // Finds how far behind the centre a single viewpoint has to sit for its side edges to pass
    // through both eyes. A field of view of 60 at aspect 1.5 gives a half angle of 45 degrees, so
    // a separation of 0.064 gives d = 0.032.
    const float d = separation * 0.5f / std::tan(fov * 0.5f * camera->GetAspect() * kDegreesToRadians);
    // The distance is spread over three axes so that a scaled parent can stretch each by its own
    // factor. With no parent, the length of (0.032, 0.032, 0.032) is about 0.055.
    Vector3f offset(d, d, d);
    const GameObject* go = camera->GetGameObjectPtr();
    const Transform* transform = go != nullptr ? go->QueryTransform() : nullptr;
    if (transform != nullptr && transform->GetParent() != nullptr)
        offset = Scale(offset, transform->GetParent()->GetLossyScale());
    const float length = Magnitude(offset);
    // The view looks down -z: the eye moved back along its viewing axis.
    view.Get(2, 3) -= length;
    // Both planes are pushed out by the same length the view moved back, so they stay at the same
    // place in the world.
    projection = StereoApplyProjectionZoom(EyeFrustum(*camera, 2, length, length), m_ProjectionZoom);
    return VRDeviceResultPair();
}

int32_t VRDevice::SetOcclusionMeshScale(float scale)
{
    // The mesh can be enlarged but not shrunk: anything below 1 is raised to 1, where the mesh
    // keeps its own size.
    scale = scale < 1.0f ? 1.0f : scale;
    if (std::fabs(scale - m_OcclusionMeshScale) <= 1e-6f)
        return 0;
    m_OcclusionMeshScale = scale;
    if (m_Active && m_Data.onOcclusionMeshScaleChanged != nullptr)
        m_Data.onOcclusionMeshScaleChanged(scale);
    return 0;
}

bool VRDevice::CanDrawOcclusionMesh()
{
    // A native plug-in that answers yes to query 4 restricts the render pass: no mesh then.
    return m_Active && m_CurrentEye >= 0 && m_UseOcclusionMesh &&
        !RenderingExtensionCallbacks::Query(kOcclusionMeshRestrictionQuery, RenderingExtensionCallbacks::kQueryAny) &&
        IsFullEyeViewport();
}

// The material is cached by ID and made again if it has since been destroyed. A missing shader is
// not remembered, so the next call looks for it again.
Material* VRDevice::GetOcclusionMaterial()
{
    if (Material* material = dynamic_cast<Material*>(
            static_cast<Object*>(PPtr<Object>::FromInstanceID(m_OcclusionMaterial))))
        return material;
    Shader* shader = ScriptMapper::FindShader(kVROcclusionMeshShaderName);
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(shader, kOcclusionMaterialHideFlags);
    m_OcclusionMaterial = material->GetInstanceID();
    return material;
}

// Draws the hidden-area mesh of one eye into the current viewport. DrawOcclusionMesh has already
// checked that the mesh callback exists; this method calls it without testing.
void VRDevice::DrawOcclusionMeshOfEye(int32_t eye)
{
    const float* vertices = nullptr;
    const int32_t* indices = nullptr;
    int32_t count = 0;
    if (!m_Data.getOcclusionMesh(eye, &vertices, &indices, &count) || vertices == nullptr || indices == nullptr ||
        count <= 0)
        return;
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f ortho;
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    // The mesh is in the eye's own 0..1 square, not in the world: the camera's view must not move it.
    // The projection goes first: setting the view is what recomputes the view-projection matrices.
    device.SetProjectionMatrix(ortho);
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);
    // Nothing to draw the mesh with without the built-in occlusion material.
    Material* material = GetOcclusionMaterial();
    // SetPassWithShader gives the vertex channels the shader needs. No material or a negative
    // answer means the pass cannot be used, so nothing is drawn.
    const int channels = material != nullptr ? material->SetPassWithShader(0, GetGlobalPassContext(), 0) : -1;
    if (channels < 0)
        return;
    const float s = m_OcclusionMeshScale;
    device.ImmediateBegin(kPrimitiveTriangles, uint32_t(channels));
    for (int32_t i = 0; i < count; ++i)
    {
        // Each vertex is two floats, so index 3 reads floats 6 and 7.
        const float* v = vertices + size_t(indices[i]) * 2;
        // Scales about the centre of the square and not about its corner. With s = 1.2, 0 moves to
        // -0.1 and 1 to 1.1, while 0.5 stays where it is.
        device.ImmediateVertex(v[0] * s - (s - 1.0f) * 0.5f, v[1] * s - (s - 1.0f) * 0.5f, 0.1f);
    }
    device.ImmediateEnd();
}

int32_t VRDevice::DrawOcclusionMesh(int32_t)
{
    if (!CanDrawOcclusionMesh() || IsNullGfxDevice())
        return 0;
    // The device is told about the draw before the mesh callback is tested, so one that supplies
    // no mesh can still react here.
    if (m_Data.onDrawOcclusionMesh != nullptr)
        m_Data.onDrawOcclusionMesh(m_CurrentEye);
    if (m_Data.getOcclusionMesh == nullptr)
        return 0;
    GfxDevice& device = GetGfxDevice();
    const int32_t stereoMode = device.GetRenderStateWords().singlePassStereoMode;
    // In multi-pass rendering each eye has its own pass, so only the current eye is drawn. The
    // other modes render both eyes at once and need both meshes now.
    if (stereoMode == 0)
    {
        DrawOcclusionMeshOfEye(m_CurrentEye);
        return 0;
    }
    // The loop below changes the active eye and may change the viewport; both are put back
    // afterwards so that the camera carries on as before.
    const int savedEye = device.GetStereoActiveEye();
    const RectInt viewport = device.GetViewport();
    // Each eye's part of the whole target, not of the viewport the camera left (one eye's, side by side).
    const Vector2f target = GetActiveTargetSize();
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        device.SetStereoActiveEye(eye + 1);
        Rectf adjusted;
        // Only side-by-side rendering changes the viewport: on a 2000x1000 target eye 1 gets x
        // 1000 and a width of 1000. In the other modes the active eye set above is what separates
        // the two draws.
        if (AdjustViewportForEye(eye, stereoMode, Rectf(0.0f, 0.0f, 1.0f, 1.0f), &adjusted))
            device.SetViewport(RectInt(int32_t(adjusted.x * target.x), int32_t(adjusted.y * target.y),
                int32_t(adjusted.width * target.x), int32_t(adjusted.height * target.y)));
        DrawOcclusionMeshOfEye(eye);
    }
    device.SetViewport(viewport);
    device.SetStereoActiveEye(savedEye);
    return 0;
}
