// Where a camera draws: its target texture or explicit target buffers, their size and the camera's
// pixel rectangles on them, their activation, the intermediate pre-filled from the final target,
// and cameras letting go of render textures that are released or destroyed.
#include <cmath>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/DynamicResolutionScaler.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/VR/VRDevice.h"

namespace
{
    const char* TargetCameraName(const Camera& camera)
    {
        // A camera without a game object yields an empty name, so the result can be passed to a %s
        // format as it is.
        const GameObject* go = camera.GetGameObjectPtr();
        return go != nullptr ? go->GetName() : "";
    }

    // The render thread may write a camera's buffer handles when a texture goes.
    RenderSurfaceBase* LoadBuffer(RenderSurfaceBase* const& buffer)
    {
        return __atomic_load_n(&buffer, __ATOMIC_ACQUIRE);
    }
}

void Camera::SetTargetTexture(int32_t renderTextureID)
{
    RenderTexture* texture = dynamic_cast<RenderTexture*>(
        static_cast<Object*>(PPtr<Object>::FromInstanceID(renderTextureID)));
    // The surfaces are read just below, so the texture has to be created first. An ID that names
    // no render texture gives null surfaces, which stand for the back buffer.
    if (texture != nullptr)
        texture->Create(false);
    RenderSurfaceBase* color = texture != nullptr ? texture->GetColorSurface() : nullptr;
    RenderSurfaceBase* depth = texture != nullptr ? texture->GetDepthSurface() : nullptr;
    StoreTargetBuffers(renderTextureID, 1, &color, depth, &texture);
    // Set on every call, even when the store found nothing to change, since the camera may have
    // been using explicit buffers before.
    m_UseTargetBuffers = false;
}

void Camera::SetTargetBuffers(int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
    RenderTexture* const* owners)
{
    // Passes target ID 0: explicit buffers and a target texture exclude each other, and 0 makes
    // the store compare the buffers themselves.
    StoreTargetBuffers(0, count, colors, depth, owners);
    m_UseTargetBuffers = true;
}

void Camera::StoreTargetBuffers(int32_t targetID, int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
    RenderTexture* const* owners)
{
    // Keeps the count within the eight slots: 0 becomes 1 and 12 becomes 8. At least one entry is
    // therefore read, so the colours, and the owners when given, must point to one even for a
    // count of 0.
    count = count < 1 ? 1 : (count > 8 ? 8 : count);
    if (targetID == m_TargetTexture)
    {
        // A null first colour buffer or depth buffer stands for the back buffer's surface.
        GfxDevice& device = GetGfxDevice();
        RenderSurfaceBase* const backColor = device.GetBackBufferColorSurface().object;
        RenderSurfaceBase* const backDepth = device.GetBackBufferDepthSurface().object;
        const auto color = [&](RenderSurfaceBase* buffer, int i) {
            return buffer == nullptr && i == 0 ? backColor : buffer;
        };
        const auto depthOf = [&](RenderSurfaceBase* buffer) { return buffer == nullptr ? backDepth : buffer; };
        // The same non-zero texture ID is enough to count as unchanged. With ID 0, the count, the
        // depth buffer and each colour buffer must match, and null equals the back buffer's own
        // surface.
        bool same = targetID != 0 ||
            (count == m_TargetColorBufferCount && depthOf(depth) == depthOf(LoadBuffer(m_TargetDepthBuffer)));
        for (int i = 0; i < count && same && targetID == 0; ++i)
            same = color(colors[i], i) == color(LoadBuffer(m_TargetColorBuffers[i]), i);
        if (same)
            return;
    }
    RenderManager& manager = GetRenderManager();
    // Both facts are read before the fields below are overwritten; afterwards the old target could
    // no longer be told from the new one.
    const bool wasCurrent = manager.GetCurrentCamera() == this;
    const bool hadTarget = m_TargetTexture != 0 || m_TargetBufferTextures[0] != nullptr;
    m_TargetTexture = targetID;
    m_CurrentTargetTexture = dynamic_cast<RenderTexture*>(static_cast<Object*>(PPtr<Object>::FromInstanceID(targetID)));
    for (int i = 0; i < 8; ++i)
    {
        // Slots past the count are cleared, so no handle from an earlier, longer list stays
        // behind.
        m_TargetColorBuffers[i] = i < count ? colors[i] : nullptr;
        m_TargetBufferTextures[i] = i < count && owners != nullptr ? owners[i] : nullptr;
    }
    m_TargetColorBufferCount = count;
    m_TargetDepthBuffer = depth;
    // A derived aspect depends on the target's size, so it is worked out again once the new target
    // is stored.
    if (m_ImplicitAspect)
        ResetAspect();
    // A camera outside the managers has no list to move between; storing the target is enough.
    if (!IsAddedToManagers())
        return;
    const bool hasTarget = m_CurrentTargetTexture != nullptr || m_TargetBufferTextures[0] != nullptr;
    CameraStackState* stack = manager.GetCurrentStackState();
    if (m_IsRendering && wasCurrent && (hadTarget || m_IsInScriptRender) && hasTarget && stack != nullptr)
    {
        // Rendering now: the stack draws into the new target; the lists wait.
        stack->SetTargetTexture(m_CurrentTargetTexture);
        return;
    }
    // Moves between the on-screen and off-screen lists.
    manager.RemoveCamera(*this);
    manager.AddCamera(*this);
}

// Binds the camera's current target and reports whether the first colour surface is the back
// buffer's. The current target may be an intermediate instead of the camera's own texture.
bool Camera::ActivateCameraTarget()
{
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceBase* colors[8] = {};
    RenderSurfaceBase* depth = nullptr;
    int count = 1;
    if (m_CurrentTargetTexture != nullptr && !m_UseTargetBuffers)
    {
        m_CurrentTargetTexture->Create(false);
        colors[0] = m_CurrentTargetTexture->GetColorSurface();
        depth = m_CurrentTargetTexture->GetDepthSurface();
    }
    else
    {
        count = m_TargetColorBufferCount;
        for (int i = 0; i < count; ++i)
            colors[i] = LoadBuffer(m_TargetColorBuffers[i]);
        depth = LoadBuffer(m_TargetDepthBuffer);
        // The first buffer's owning texture becomes the current target, or null when the buffers
        // came without owners.
        m_CurrentTargetTexture = m_TargetBufferTextures[0];
    }
    // Null handles are replaced only now, when binding, so the stored fields keep meaning the back
    // buffer even if its surface object changes.
    if (colors[0] == nullptr)
        colors[0] = device.GetBackBufferColorSurface().object;
    if (depth == nullptr)
        depth = device.GetBackBufferDepthSurface().object;
    // Instanced and multiview stereo draw both eyes into the slices of one array at once.
    const int stereoMode = GetStereoRenderingMode();
    // Slice -1 binds all slices at once. Double-wide stereo and ordinary cameras use slice 0,
    // since double-wide places both eyes side by side in one image.
    const int slice = stereoMode == 2 || stereoMode == 3 ? -1 : 0;
    RenderTexture::SetActiveMRT(count, colors, depth, m_CurrentTargetTexture, 0, -1, slice, 0);
    return colors[0] != nullptr && colors[0]->isBackBuffer;
}

Rectf Camera::GetRenderRectangle() const
{
    const RenderTexture* current = m_CurrentTargetTexture;
    // An intermediate is a current target that is neither the camera's own texture nor the owner
    // of its first explicit buffer. It is drawn over its whole scaled area, whatever the camera's
    // normalized viewport.
    const bool intermediate = current != nullptr && current != dynamic_cast<RenderTexture*>(GetTargetTexture()) &&
        current != m_TargetBufferTextures[0];
    // An eye texture keeps the eye's viewport while the camera draws its eyes one by one.
    if (intermediate && (current->GetVRUsage() == 0 || !m_IsRenderingStereoEyes))
        return Rectf(0.0f, 0.0f, float(current->GetScaledWidth()), float(current->GetScaledHeight()));
    return GetScreenViewportRect();
}

// Copies the camera's rectangle of the final target into the intermediate, so a camera that does
// not clear draws over what is already there. It goes directly when sample count and format match,
// and otherwise through a temporary and a blit.
void Camera::FillIntermediateFromTarget()
{
    // A stereo camera's final target is the eye texture of the eye it draws.
    RenderTexture* source = dynamic_cast<RenderTexture*>(GetTargetTexture());
    if (IsStereoEnabled())
    {
        const CameraStackState* stack = GetRenderManager().GetCurrentStackState();
        source = dynamic_cast<RenderTexture*>(GetVRDevice().GetEyeTexture(stack != nullptr ? stack->GetEyeIndex() : 0));
    }
    RenderTexture* destination = m_CurrentTargetTexture;
    // Without a current target the camera draws to the back buffer, and with the source as target
    // it already draws in the final place; neither needs a copy.
    if (destination == nullptr || destination == source)
        return;
    // Grabs take rectangles from the lower left, as viewports do, on every device here (the Metal
    // device turns them to its top-left origin itself), so the viewport's rows are taken unflipped.
    const RectInt rect = RectfToRectInt(GetScreenViewportRect());
    // The direct path copies straight into the intermediate; the temporary takes its place only
    // when the formats or sample counts differ, or the source is the back buffer.
    RenderTexture* copyInto = destination;
    RenderTexture* temporary = nullptr;
    const int samples = source != nullptr ? source->GetAntiAliasing() : 1;
    if (source == nullptr || source->GetAntiAliasing() != destination->GetAntiAliasing() ||
        source->GetColorFormat() != destination->GetColorFormat())
    {
        // The temporary has the source's sample count and the intermediate's colour format, so the
        // grab keeps the source's samples and the blit deals with the difference in sample count.
        // It needs no depth, as only colour is copied.
        temporary = GetRenderBufferManager().GetTempBuffer(rect.width, rect.height, 0, destination->GetColorFormat(), 0,
            samples);
        if (temporary == nullptr || !temporary->Create(false))
        {
            // On failure the fill is skipped and the intermediate keeps its contents; a buffer
            // that was handed out still goes back to the pool.
            if (temporary != nullptr)
                GetRenderBufferManager().ReleaseTempBuffer(temporary);
            return;
        }
        copyInto = temporary;
    }
    RenderTexture* previous = RenderTexture::GetActiveFromDevice(0);
    // The grab reads from the active target, so the source is bound first; null selects the back
    // buffer. The target active before is put back at the end.
    RenderTexture::SetActive(source);
    if (copyInto->Create(false))
        GrabPixelsIntoSurface(copyInto->GetColorSurface(), nullptr, rect.x, rect.y, rect.width, rect.height);
    if (temporary != nullptr)
    {
        // Unit scale and zero offset spread the whole temporary, which is just the camera's
        // rectangle, over the whole intermediate.
        ImageFilters::Blit(GetGlobalPassContext(), temporary, destination, 0, 0, Vector2f(1.0f, 1.0f),
            Vector2f(0.0f, 0.0f), kBlitFlagSetRenderTarget);
        GetRenderBufferManager().ReleaseTempBuffer(temporary);
    }
    // Only colour was copied, so a camera that clears nothing would test against old depth. Depth
    // is set to 1 and stencil to 0, and the colour just filled stays.
    if (m_ClearFlags == kCameraClearNothing && RenderTexture::SetActive(destination))
        GetGfxDevice().Clear(kGfxClearDepthStencil, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    RenderTexture::SetActive(previous);
}

// Goes through all cameras and makes them drop handles to a surface about to go. The target
// texture's ID is kept, so the camera still names the texture; OnRenderTextureDestroyed is what
// clears the ID.
void Camera::OnRenderSurfaceReleased(RenderSurfaceBase* surface, RenderTexture* owner)
{
    for (Camera* camera : GetAllCameras())
    {
        const bool textureMatch = owner != nullptr && owner->GetInstanceID() == camera->m_TargetTexture;
        // A null surface must not match: cameras on the back buffer store null handles and would
        // otherwise all be reset.
        bool bufferMatch = surface != nullptr && LoadBuffer(camera->m_TargetDepthBuffer) == surface;
        for (int i = 0; i < camera->m_TargetColorBufferCount && !bufferMatch; ++i)
            bufferMatch = surface != nullptr && LoadBuffer(camera->m_TargetColorBuffers[i]) == surface;
        if (textureMatch || bufferMatch)
        {
            // The owning textures go with their buffers: left behind, the next activation would make the
            // released texture the camera's current target and a pre-fill would create it again.
            for (int i = 0; i < 8; ++i)
            {
                camera->m_TargetColorBuffers[i] = nullptr;
                camera->m_TargetBufferTextures[i] = nullptr;
            }
            camera->m_TargetDepthBuffer = nullptr;
            // One null colour slot and a null depth buffer are the stored form of drawing to the
            // back buffer.
            camera->m_TargetColorBufferCount = 1;
        }
        // Checked separately from the matches above, because the current target can be a texture
        // other than the one the camera was given.
        if (owner != nullptr && camera->m_CurrentTargetTexture == owner)
            camera->m_CurrentTargetTexture = nullptr;
        // Only a camera with explicit buffers is warned about here; one with a target texture has
        // a non-zero ID.
        if (bufferMatch && camera->m_TargetTexture == 0 && camera->GetEnabled())
        {
            LUDEX_LOG_WARNING_OBJECT(camera->GetInstanceID(),
                "Releasing a render texture which is being used as a camera target (via Camera.SetTargetBuffers) "
                "for camera with name '%s'.",
                TargetCameraName(*camera));
        }
    }
}

void Camera::OnRenderTextureDestroyed(RenderTexture& texture)
{
    const int32_t id = texture.GetInstanceID();
    for (Camera* camera : GetAllCameras())
    {
        if (camera->m_TargetTexture != id)
            continue;
        // ID 0 sends the camera back to the screen through the ordinary setter, which also updates
        // the aspect and the managers' lists. This happens for disabled cameras too; only the
        // message is limited to enabled ones.
        camera->SetTargetTexture(0);
        if (camera->GetEnabled())
            LUDEX_LOG_ERROR_OBJECT(camera->GetInstanceID(),
                "Releasing render texture that is set as Camera.targetTexture!");
    }
}

// Tries the possible targets in order: the target texture, an explicit buffer off screen, a
// further view, the eye textures, a back buffer with its own surface, and last the screen.
// Unscaled sizes ignore dynamic resolution.
Vector2f Camera::GetTargetSize(bool scaled) const
{
    if (const Texture* texture = dynamic_cast<const Texture*>(GetTargetTexture()))
    {
        // Only a render texture has a scaled size; other textures report their full size in both
        // cases.
        const RenderTexture* rt = dynamic_cast<const RenderTexture*>(texture);
        if (scaled && rt != nullptr)
            return Vector2f(float(rt->GetScaledWidth()), float(rt->GetScaledHeight()));
        return Vector2f(float(texture->GetGLWidth()), float(texture->GetGLHeight()));
    }
    const RenderSurfaceBase* buffer = m_UseTargetBuffers ? LoadBuffer(m_TargetColorBuffers[0]) : nullptr;
    // An explicit colour buffer that is not the back buffer, at the scaler's size when it follows it.
    if (buffer != nullptr && !buffer->isBackBuffer)
    {
        // Rounded up on each axis: a buffer 1921 wide at a width scale of 0.5 gives 960.5 and so
        // 961.
        if (scaled && (buffer->flags & kSurfaceCreateDynamicScale) != 0)
        {
            const DynamicResolutionScaler& scaler = DynamicResolutionScaler::Get();
            return Vector2f(std::ceil(float(buffer->width) * scaler.GetWidthScale()),
                std::ceil(float(buffer->height) * scaler.GetHeightScale()));
        }
        return Vector2f(float(buffer->width), float(buffer->height));
    }
    // A stereo camera draws at the size of the VR device's eye textures, a further view at its own.
    IVRDevice& vr = GetVRDevice();
    // Comes before the general stereo size, because a further view's texture may differ in size
    // from the two eyes'.
    if (const Texture* view =
            m_FurtherView >= 2 ? dynamic_cast<const Texture*>(vr.GetEyeTexture(m_FurtherView)) : nullptr)
        return Vector2f(float(view->GetGLWidth()), float(view->GetGLHeight()));
    if (vr.IsActive() && IsStereoEnabled())
        return Vector2f(float(vr.GetEyeTextureWidth()), float(vr.GetEyeTextureHeight()));
    // A back buffer that names a surface of its own (the OpenGL ES default framebuffer names none).
    if (buffer != nullptr && buffer->textureID != 0)
        return Vector2f(float(buffer->width), float(buffer->height));
    ScreenManager& screen = GetScreenManager();
    return Vector2f(float(screen.GetWidth()), float(screen.GetHeight()));
}

// Turns the normalized viewport into pixels and cuts it to the target. With x = -0.25 and width 1
// on a target 800 wide, left is 0 and right is 600, so 600 pixels remain.
Rectf Camera::GetScreenViewportRect(bool scaled) const
{
    const Vector2f size = GetTargetSize(scaled);
    const Rectf& r = m_NormalizedViewPortRect;
    const float left = std::max(r.x * size.x, 0.0f);
    const float bottom = std::max(r.y * size.y, 0.0f);
    const float right = std::min((r.x + r.width) * size.x, size.x);
    const float top = std::min((r.y + r.height) * size.y, size.y);
    // A viewport wholly outside gives a negative difference, which becomes an empty rectangle: x =
    // 1.5 on 800 pixels has left 1200 and right 800, so the width is 0.
    return Rectf(left, bottom, std::max(right - left, 0.0f), std::max(top - bottom, 0.0f));
}

Rectf Camera::GetEyeViewportRect(const Texture* texture, int eye) const
{
    const RenderTexture* rt = dynamic_cast<const RenderTexture*>(texture);
    IVRDevice& vr = GetVRDevice();
    // The camera's own normalized viewport serves the left eye and textures that are not VR eye
    // targets. Any other eye number gets the device's rectangle for eye 1.
    if (rt == nullptr || eye == 0 || !rt->IsVREyeTarget() || !vr.IsRegistered())
        return m_NormalizedViewPortRect;
    return vr.GetEyeViewportRect(1);
}

RectInt Camera::GetScreenViewportRectInt(bool scaled) const
{
    return RectfToRectInt(GetScreenViewportRect(scaled));
}

void Camera::SetScreenViewportRect(const Rectf& pixels)
{
    // Divides by the size the camera draws at, scaled when dynamic resolution is in use. On a
    // target of 1920 by 1080, the pixels (480, 270, 960, 540) become (0.25, 0.25, 0.5, 0.5).
    const Vector2f size = GetTargetSize(UsesDynamicResolution());
    // A target without an area would divide by zero, so the viewport becomes empty instead.
    if (size.x > 0.0f && size.y > 0.0f)
        SetNormalizedViewportRect(
            Rectf(pixels.x / size.x, pixels.y / size.y, pixels.width / size.x, pixels.height / size.y));
    else
        SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.0f, 0.0f));
}

bool Camera::UsesDynamicResolution() const
{
    // The surface being drawn into decides, whatever the camera's own setting says. Only a camera
    // with no texture and no stored buffer falls back to that setting at the end.
    if (m_CurrentTargetTexture != nullptr)
        return m_CurrentTargetTexture->IsDynamicallyScaled();
    const RenderSurfaceBase* buffer = LoadBuffer(m_TargetColorBuffers[0]);
    // With a null first colour buffer, an explicit depth buffer can still tell whether the target
    // is scaled.
    if (buffer == nullptr)
        buffer = LoadBuffer(m_TargetDepthBuffer);
    if (buffer != nullptr)
        return (buffer->flags & kSurfaceCreateDynamicScale) != 0;
    return WantsDynamicResolution();
}

bool Camera::WantsDynamicResolution() const
{
    // The camera's wish counts only where the graphics device supports dynamic resolution.
    return m_AllowDynamicResolution && GetGraphicsCaps().supportsDynamicResolution;
}
