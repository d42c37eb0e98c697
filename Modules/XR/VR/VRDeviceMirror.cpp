// The mirror view, eye capture and the splash screen of the VR device.
#include <cmath>

#include "Modules/XR/VR/VRDevice.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/StereoRenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Settings/PlayerSettings.h"

namespace
{
    // Resolves a stored instance ID to a live object. The result is null when the ID no longer
    // names an object or names one of another type, so callers hold IDs between frames and test
    // the result at each use.
    template<typename T>
    T* MirrorResolve(int32_t id)
    {
        return dynamic_cast<T*>(static_cast<Object*>(PPtr<Object>::FromInstanceID(id)));
    }

    // The marker is a function-local static, so it is built on first use and the Begin and End
    // calls in DrawMirrorView reach the same object.
    ProfilerMarker& MirrorMirrorMarker()
    {
        static ProfilerMarker marker(22, "XR.MirrorToGameView", 0);
        return marker;
    }

    // A region of (w, h) about the centre of rect, as corners.
    void MirrorCorners(const Rectf& rect, float width, float height, Vector2f& low, Vector2f& high)
    {
        // For rect (0, 0, 1, 1) with width 0.5 and height 1 the centre is (0.5, 0.5), giving low
        // (0.25, 0) and high (0.75, 1).
        const float cx = rect.x + rect.width * 0.5f, cy = rect.y + rect.height * 0.5f;
        low = Vector2f(cx - width * 0.5f, cy - height * 0.5f);
        high = Vector2f(cx + width * 0.5f, cy + height * 0.5f);
    }
}

// Matches the shape of a source region to a target region without stretching the picture. With
// letterbox 1 the target region shrinks and the whole source stays visible; with any other value
// the source region is cropped and the target is filled. Both regions keep their centres, and the
// results are corners, not sizes.
void ComputeAspectFitRects(const Vector2f& sourceSize, const Rectf& sourceRect, const Vector2f& targetSize,
    const Rectf& targetRect, int32_t letterbox, Vector2f& sourceMin, Vector2f& sourceMax, Vector2f& targetMin,
    Vector2f& targetMax)
{
    // The rectangles are fractions of their surfaces, so each is multiplied by the surface size to
    // compare shapes in pixels. Every extent used as a divisor has to be non-zero.
    const float sourceAspect = (sourceSize.x * sourceRect.width) / (sourceSize.y * sourceRect.height);
    const float targetAspect = (targetSize.x * targetRect.width) / (targetSize.y * targetRect.height);
    // Above 1 the source is the wider of the two. A 2000x1000 source on a 1000x1000 target, both
    // with full rectangles, gives r = 2: letterboxing halves the target height, cropping keeps the
    // middle half of the source width.
    const float r = sourceAspect / targetAspect;
    float sw = sourceRect.width, sh = sourceRect.height, tw = targetRect.width, th = targetRect.height;
    if (letterbox == 1)
    {
        if (r > 1.0f)
            th /= r;
        else
            tw *= r;
    }
    else if (r > 1.0f)
        sw /= r;
    else
        sh *= r;
    MirrorCorners(sourceRect, sw, sh, sourceMin, sourceMax);
    MirrorCorners(targetRect, tw, th, targetMin, targetMax);
}

void VRDevice::SetMirrorMode(int32_t mode)
{
    // Just the low byte is kept, and the comparison uses that byte: 256 is stored as 0, which
    // turns the mirror off.
    const uint8_t value = uint8_t(mode & 0xFF);
    if (value == m_MirrorMode)
        return;
    m_MirrorMode = value;
    // Asks for one clear of the back buffer, since the new mode may not cover what the old one
    // drew. DrawMirrorView passes the request on and resets it.
    m_ClearBackBufferPending = true;
    if (m_Active)
    {
        SendEvent(kVREventMirrorMode, value);
        SendVRDeviceStatus("vr_device_mirror_mode", value != 0);
    }
}

void VRDevice::SetMirrorTarget(RenderTexture* target)
{
    // Keeps the ID rather than the pointer, so a target destroyed later resolves to null and the
    // mirror goes to the back buffer instead.
    m_MirrorTarget = target != nullptr ? target->GetInstanceID() : 0;
}

// Needs both the device's own permission and the flag in the device data. CreateEyeTextures and
// PrepareEyeTexturesForBlit ask the same question here, so creation and the later copy agree.
bool VRDevice::GetEyeTextureCreationFlag()
{
    return m_MirrorTargetAllowed && (m_Data.eyeTextureFlags & kVREyeFlagMirrorTarget) != 0;
}

// Modes run from 0 to 5; a negative number names no mode and is refused like one above 5.
bool VRDevice::SetMirrorBlitMode(int32_t mode)
{
    if (!IsDeviceConnected() || mode < 0 || mode > 5 || m_Data.mirrorBlitModeLocked != 0)
        return false;
    m_Data.mirrorBlitMode = mode;
    return true;
}

// Turns the mirror rectangles in the device data into regions of the eye textures. On false
// neither output is written, and the callers fall back to the whole viewport of each eye.
bool VRDevice::ComputeMirrorSourceRects(Rectf& left, Rectf& right)
{
    if (m_Data.mirrorRectsValid == 0)
        return false;
    const Rectf base = GetEyeViewportRect(0);
    // r holds x, y, width and height as fractions of the eye viewport. With a viewport of (0, 0,
    // 0.8, 0.8), r = (0.25, 0, 0.5, 1) becomes (0.2, 0, 0.4, 0.8).
    auto place = [&](const float* r) {
        return Rectf(base.x + base.width * r[0], base.y + base.height * r[1], base.width * r[2], base.height * r[3]);
    };
    left = place(m_Data.mirrorLeftRect);
    right = place(m_Data.mirrorRightRect);
    // In this layout both eyes share one texture, left eye in the left half. An x of 0.2 and a
    // width of 0.4 become x 0.1 for the left eye, x 0.6 for the right, and width 0.2 for both.
    if (ManagerLayout() == kVREyeLayoutDoubleWide)
    {
        left.x *= 0.5f;
        left.width *= 0.5f;
        right.x = right.x * 0.5f + 0.5f;
        right.width *= 0.5f;
    }
    return true;
}

int32_t VRDevice::BlitMirrorView()
{
    // Not while a camera stack still has cameras to draw.
    const CameraStackState* stack = GetRenderManager().GetCurrentStackState();
    if (stack != nullptr && !stack->IsLastCamera())
        return 0;
    DrawMirrorView(true);
    return 0;
}

void VRDevice::DrawMirrorView(bool mirrorTargetAllowed)
{
    // Two separate settings can switch the mirror off, the mirror mode and the blit mode. This
    // test comes before the profiler marker begins, so the early return leaves no marker open.
    if (m_MirrorMode == 0 || m_Data.mirrorBlitMode == 0 || !m_EyeTextures)
        return;
    MirrorMirrorMarker().Begin();
    Rectf sources[2];
    // Blit mode 4 skips the device's mirror rectangles even when they are valid and shows the
    // whole viewport of each eye.
    if (m_Data.mirrorBlitMode == 4 || !ComputeMirrorSourceRects(sources[0], sources[1]))
        for (int eye = 0; eye < 2; ++eye)
            sources[eye] = GetEyeViewportInTarget(Rectf(0.0f, 0.0f, 1.0f, 1.0f), eye, 0, ManagerLayout());
    // The sources are regions of the texture that holds each eye.
    RenderTexture* target = mirrorTargetAllowed ? MirrorResolve<RenderTexture>(m_MirrorTarget) : nullptr;
    if (target != nullptr)
        m_EyeTextures->DrawMirror(m_Data.mirrorBlitMode, target, sources, false);
    else
    {
        // Just this branch uses up the pending clear. Drawing into a mirror target leaves it set
        // for the next draw that reaches the back buffer.
        m_EyeTextures->DrawMirror(m_Data.mirrorBlitMode, nullptr, sources, m_ClearBackBufferPending);
        m_ClearBackBufferPending = false;
    }
    MirrorMirrorMarker().End();
}

VRDeviceResultPair VRDevice::PrepareEyeTexturesForBlit(StereoRenderTexture* target, bool resolve)
{
    if (!m_EyeTextures || target == nullptr || target->IsEmpty())
        return VRDeviceResultPair();
    if (resolve)
    {
        m_EyeTextures->ResolveEyeTextures(target->GetEye(0), target->GetEye(1));
        // A device that takes a mirror target keeps its mirror copy of the eyes in step.
        if (GetEyeTextureCreationFlag())
            m_EyeTextures->BlitEyeTextures(target->GetEye(0), target->GetEye(1));
    }
    return VRDeviceResultPair();
}

// First half of an eye capture: makes the texture that CaptureEyeImage later draws into, reads
// back and destroys. Without eye textures it does nothing, as their format is the model for the
// capture.
void VRDevice::SetupEyeCapture(int32_t width, int32_t height, int32_t eye)
{
    if (!m_EyeTextures)
        return;
    // A capture that was set up but never taken is destroyed first; once its ID is overwritten
    // below, nothing here could find it again.
    if (RenderTexture* old = MirrorResolve<RenderTexture>(m_CaptureTexture))
        DestroyObjectHighLevel(old);
    RenderTexture* texture = static_cast<RenderTexture*>(
        Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->AwakeFromLoad(4);
    // The eye textures' formats on a plain 2D texture: the capture is read back whole into one 2D image,
    // which a texture array (or a texture the device takes as an eye texture) would not give.
    RenderTextureDesc desc = m_EyeTextures->GetEyeTextureDesc();
    desc.width = width;
    desc.height = height;
    desc.vrUsage = 0;
    desc.volumeDepth = 1;
    desc.dimension = 2;
    texture->SetRenderTextureDesc(desc);
    m_CaptureTexture = texture->GetInstanceID();
    m_CaptureEye = eye;
}

// Second half of an eye capture. The caller owns the returned image. The capture texture is used
// up even when no image results, so SetupEyeCapture has to run before each call; otherwise the
// answer is null.
void* VRDevice::CaptureEyeImage()
{
    RenderTexture* capture = MirrorResolve<RenderTexture>(m_CaptureTexture);
    if (capture == nullptr || !m_EyeTextures)
        return nullptr;
    Image* image = nullptr;
    if (!IsNullGfxDevice())
    {
        // The active render texture is remembered because the readback has to make the capture
        // active; it is put back straight after.
        RenderTexture* previous = RenderTexture::GetActiveFromDevice();
        if (!capture->IsCreated())
            capture->Create();
        Rectf sources[2];
        if (!ComputeMirrorSourceRects(sources[0], sources[1]))
            for (int eye = 0; eye < 2; ++eye)
                sources[eye] = GetEyeViewportInTarget(Rectf(0.0f, 0.0f, 1.0f, 1.0f), eye, 0, ManagerLayout());
        // Eye 0 the left eye alone, 1 the right, 2 both side by side.
        const int32_t mode = m_CaptureEye == 0 ? 1 : (m_CaptureEye == 1 ? 2 : 3);
        m_EyeTextures->DrawMirror(mode, capture, sources, true);
        Texture2D* pixels = static_cast<Texture2D*>(
            Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        pixels->InitTexture(capture->GetWidth(), capture->GetHeight(), kTexFormatRGBA32, 0);
        RenderTexture::SetActive(capture);
        pixels->ReadPixels(0, 0, 0, capture->GetWidth(), capture->GetHeight(), 0, 0, 0);
        RenderTexture::SetActive(previous);
        if (const SharedTextureData* data = pixels->GetSharedTextureData(); data != nullptr && !data->m_Data.empty())
        {
            image = new Image(capture->GetWidth(), capture->GetHeight(), kTexFormatRGBA32, kMemVR);
            // RGBA32 takes four bytes a pixel, so a row of 1024 pixels is 4096 bytes. The
            // reference points into the memory of the readback texture, so SetImage has to run
            // before that texture is destroyed below.
            ImageReference source = MakeImageReference(capture->GetWidth(), capture->GetHeight(),
                capture->GetWidth() * 4, kTexFormatRGBA32, const_cast<uint8_t*>(data->GetImageData(0)));
            image->SetImage(source, true);
        }
        DestroyObjectHighLevel(pixels);
    }
    DestroyObjectHighLevel(capture);
    m_CaptureTexture = 0;
    return image;
}

bool VRDevice::ShouldShowSplashScreen()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return false;
    return settings->GetSplashScreenSettings().GetShowSplashScreen() ||
        settings->GetSplashScreenSettings().GetVirtualRealitySplashScreen() != 0;
}

void VRDevice::CreateSplashScreen()
{
    // An existing splash screen is kept, so repeated calls do not restart it. A registered factory
    // takes precedence over the built-in screen, and the device takes ownership of what it
    // returns.
    if (m_SplashScreen)
        return;
    if (m_SplashScreenFactory != nullptr)
    {
        m_SplashScreen.reset(m_SplashScreenFactory());
        return;
    }
    VRSplashScreenSettings settings;
    settings.headLockMode = Capability(7) ? 0 : 1;
    m_SplashScreen = std::make_unique<VRSplashScreen>(settings);
}

int32_t VRDevice::UpdateSplashScreen()
{
    // Update returning false ends the splash screen: it is released here, and later calls find
    // nothing to update.
    if (m_SplashScreen && !m_SplashScreen->Update(m_SplashPoseCallback))
        m_SplashScreen.reset();
    return 0;
}

VRDeviceResultPair VRDevice::SubmitSplashImage(const void* parameters)
{
    VRDeviceResultPair answer;
    // The untyped pointer has to point to a VRSplashImageParameters. With null the default answer
    // is returned unchanged.
    const VRSplashImageParameters* image = static_cast<const VRSplashImageParameters*>(parameters);
    if (image != nullptr)
        answer.first = SubmitSplashImageOf(image->texture, image->position, image->size) ? 1 : 0;
    return answer;
}

bool VRDevice::SubmitSplashImageOf(Texture* texture, const Vector3f& position, const Vector3f& size)
{
    if (!m_Active || m_Data.submitSplashImage == nullptr || texture == nullptr)
        return false;
    void* native = IsNullGfxDevice() ? nullptr : GetGfxDevice().GetNativeTexturePointer(texture->GetTextureID());
    // The callback gets the address of x, so it sees each vector as consecutive floats. It is
    // called with a null texture pointer when there is no real graphics device.
    return m_Data.submitSplashImage(native, &position.x, &size.x);
}

int32_t VRDevice::OnSplashScreenFinished()
{
    if (m_Active && m_Data.onSplashScreenFinished != nullptr)
        m_Data.onSplashScreenFinished();
    return 0;
}
