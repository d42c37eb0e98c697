/*
 * Answers the legacy VR device interface from an XR display. Install puts a fixed table of
 * functions into the device shim together with a pointer to the display, so a legacy call arrives
 * here with that pointer as userData; Uninstall resets the entries. Eye layout, viewports,
 * textures and projections are read from the display's current frame description at the time of
 * the call. Poses pass through CombineWithHead and, for matrices, ViewMatrixOfPose. One active eye
 * and one installed display are kept as shared state, so the bridge serves a single display at a
 * time, and SetupStereoEye and EndStereoEye must bracket the rendering of an eye.
 */
#include "Modules/XR/Subsystems/Display/VRDeviceToXRDisplay.h"

#include <cmath>
#include <cstring>

#include "Modules/XR/Stats/XRStats.h"
#include "Modules/XR/Subsystems/Display/XRDisplaySubsystem.h"
#include "Modules/XR/Subsystems/Display/XRSplashScreen.h"
#include "Modules/XR/Subsystems/Input/Public/XRInputTrackingFacade.h"
#include "Modules/XR/VR/VREyeTextureManager.h"
#include "Modules/XR/VRDeviceShim.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/StereoRenderTexture.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    constexpr int kXRBridgeHeadNode = 2;
    // A texture of this dimension is treated as holding both eyes in slices 0 and 1; the mirror
    // and depth blits choose their slices by it.
    constexpr int kXRBridgeArrayDimension = 5;

    ProfilerMarker s_XRBlitDepthMarker(0, "XR.BlitDepth");
    // Set by SetupStereoEye, and back to -1 in EndStereoEye and Uninstall. It is shared by the
    // whole process and not kept per display.
    int s_XRActiveEye = -1;
    // The display whose functions are in the shim, or null.
    XRDisplaySubsystem* s_XRBridgeDisplay = nullptr;

    // The cast is valid only because Install stores an XRDisplaySubsystem pointer with each entry;
    // storing a pointer to a base class there would break it.
    XRDisplaySubsystem& Display(void* userData)
    {
        return *static_cast<XRDisplaySubsystem*>(userData);
    }

    // The reference points into the display's current frame, so it is meant for use within one
    // call and not for keeping.
    const LudexXRNextFrameDesc& Desc(const XRDisplaySubsystem& display)
    {
        return display.GetCurrentFrame().desc;
    }

    // Limits the count to the size of the renderPasses array, so the loops below stay inside it:
    // -1 gives 0, and a count above kLudexXRMaxRenderPasses gives that maximum.
    int PassCount(const LudexXRNextFrameDesc& desc)
    {
        return desc.renderPassesCount < 0 ? 0
            : desc.renderPassesCount > kLudexXRMaxRenderPasses
            ? kLudexXRMaxRenderPasses
            : desc.renderPassesCount;
    }

    // One pass with two or more render params makes the whole frame count as single-pass.
    // GetEyeRenderParams and GetEyeTexture then take eyes 0 and 1 from pass 0.
    bool IsSinglePassLayout(const LudexXRNextFrameDesc& desc)
    {
        for (int pass = 0; pass < PassCount(desc); ++pass)
            if (desc.renderPasses[pass].renderParamsCount >= 2)
                return true;
        return false;
    }

    // Looks at no more than the first two params of a pass, one for each eye. Params with slices 0
    // and 1 give true; two params that share slice 0, side by side in one image, give false.
    bool UsesArraySlices(const LudexXRNextFrameDesc& desc)
    {
        for (int pass = 0; pass < PassCount(desc); ++pass)
        {
            const LudexXRRenderPass& target = desc.renderPasses[pass];
            for (int i = 0; i < target.renderParamsCount && i < 2; ++i)
                if (target.renderParams[i].textureArraySlice != 0)
                    return true;
        }
        return false;
    }

    // Compares the first two passes without looking at renderPassesCount, so both callers test for
    // a count of 1 on their own.
    bool SharesCullingPass(const LudexXRNextFrameDesc& desc)
    {
        return desc.renderPasses[0].cullingPassIndex == desc.renderPasses[1].cullingPassIndex;
    }

    // Eye 0 stands for both eyes wherever the legacy interface asks for one size, dimension or
    // description.
    RenderTexture* EyeTexture0(void* userData)
    {
        return VRDeviceToXRDisplay::GetEyeTexture(Display(userData), 0);
    }

    Rectf EyeViewport(const XRDisplaySubsystem& display, int eye)
    {
        return VRDeviceToXRDisplay::GetRenderParamsViewport(VRDeviceToXRDisplay::GetEyeRenderParams(display, eye));
    }

    // The tolerance lets a viewport with small rounding errors still count as the full texture.
    bool IsWholeRect(const Rectf& rect)
    {
        return ApproximatelyEqualRect(rect, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0.000001f);
    }

    void EyePose(const XRDisplaySubsystem& display, int eye, Vector3f& position, Quaternionf& rotation)
    {
        VRDeviceToXRDisplay::CombineWithHead(display,
            VRDeviceToXRDisplay::GetEyeRenderParams(display, eye).deviceToEyePose, position, rotation);
    }

    // A quaternion of almost no length has no direction, and dividing by that length would give
    // infinities or NaN, so identity is returned instead.
    Quaternionf NormalizeOrIdentity(const Quaternionf& q)
    {
        const float length = Magnitude(q);
        return length <= 1e-30f ? Quaternionf::identity : q / length;
    }

    // Without a camera the planes fall back to 0.3 and 1000, so a projection can still be built
    // from the display's params.
    float CameraNear(Camera* camera)
    {
        return camera ? camera->GetNearClipPlane() : 0.3f;
    }
    float CameraFar(Camera* camera)
    {
        return camera ? camera->GetFarClipPlane() : 1000.0f;
    }

    // Uses GetIfExists, so asking for a number does not create the stats object; with no stats
    // object the answer is just false.
    bool TryGetStat(void* userData, const char* name, float& value)
    {
        const XRStats* stats = XRStats::GetIfExists();
        return stats != nullptr && stats->GetStat(Display(userData).GetHandle(), name, value);
    }

    // The entries, in the shim's operation order.
    bool IsActive(void* userData)
    {
        return Display(userData).IsRunning();
    }
    bool GetEnabled(void*)
    {
        return true;
    }
    core::string GetDeviceName(void* userData)
    {
        const XRSubsystemDescriptor* descriptor = Display(userData).descriptor;
        return descriptor ? descriptor->id : core::string();
    }
    // Makes the eye current in three places besides the viewport: the bridge's own record, the
    // graphics device and the render manager. They have to agree, since later queries such as
    // HasActiveEye read only the bridge's record.
    double SetupStereoEye(void* userData, Camera* camera, int32_t eye, int32_t)
    {
        s_XRActiveEye = eye;
        GfxDevice& device = GetGfxDevice();
        // This value is one-based while the index on the next line is zero-based: eye 1 is passed
        // as 2 here and as 1 there.
        device.SetStereoActiveEye(eye + 1);
        device.SetStereoEyeIndex(eye);
        GetRenderManager().SetCurrentStereoEye(eye);
        const Rectf viewport = EyeViewport(Display(userData), eye);
        // A full viewport is not written, so the camera then keeps the rectangle it already has.
        if (camera != nullptr && !IsWholeRect(viewport))
            camera->SetNormalizedViewportRect(viewport);
        return 0.0;
    }
    VRDeviceResultPair EndStereoEye(void*, Camera*, int32_t)
    {
        s_XRActiveEye = -1;
        return VRDeviceResultPair();
    }
    bool HasActiveEye(void*)
    {
        return s_XRActiveEye >= 0;
    }
    // The test for an active eye has to come first: GetEyeRenderParams clamps -1 to 0, so without
    // it the answer would be that of eye 0.
    bool IsFullEyeViewport(void* userData)
    {
        return s_XRActiveEye >= 0 && IsWholeRect(EyeViewport(Display(userData), s_XRActiveEye));
    }
    bool AnswerTrue(void*)
    {
        return true;
    }
    // Single pass is possible when the first two passes share a culling pass or when there is
    // exactly one pass. This ignores noSinglePass, which only IsSinglePassStereo reads, so with
    // that flag set and one pass both functions answer false.
    bool IsSinglePassDisallowed(void* userData)
    {
        const LudexXRNextFrameDesc& desc = Desc(Display(userData));
        return !SharesCullingPass(desc) && desc.renderPassesCount != 1;
    }
    bool IsSinglePassStereo(void* userData)
    {
        const XRDisplayFrame& frame = Display(userData).GetCurrentFrame();
        return !frame.startInfo.noSinglePass && (SharesCullingPass(frame.desc) || frame.desc.renderPassesCount == 1);
    }
    // Derives the path from the frame layout. Two passes with one param each give 0, one pass with
    // two params on slice 0 gives 1, and one pass with params on slices 0 and 1 gives 2.
    int32_t GetStereoRenderingPathSetting(void* userData)
    {
        const LudexXRNextFrameDesc& desc = Desc(Display(userData));
        if (!IsSinglePassLayout(desc))
            return 0;
        return UsesArraySlices(desc) ? 2 : 1;
    }
    bool AreEyeTexturesLive(void* userData)
    {
        return EyeTexture0(userData) != nullptr;
    }
    Texture* GetEyeTexture(void* userData, int32_t index)
    {
        return VRDeviceToXRDisplay::GetEyeTexture(Display(userData), index);
    }
    int32_t GetEyeTextureWidth(void* userData)
    {
        const RenderTexture* texture = EyeTexture0(userData);
        return texture ? texture->GetWidth() : 0;
    }
    int32_t GetEyeTextureHeight(void* userData)
    {
        const RenderTexture* texture = EyeTexture0(userData);
        return texture ? texture->GetHeight() : 0;
    }
    // The camera and eye are ignored. A 1440 by 1600 texture gives 0.9; a missing texture or a
    // height of 0 gives 0, which avoids the division.
    float GetEyeAspect(void* userData, Camera*, int32_t, void*)
    {
        const RenderTexture* texture = EyeTexture0(userData);
        if (texture == nullptr || texture->GetHeight() == 0)
            return 0.0f;
        return float(texture->GetWidth()) / float(texture->GetHeight());
    }
    VREyeTextureDesc GetEyeTextureDesc(void* userData)
    {
        VREyeTextureDesc result;
        const RenderTexture* texture = EyeTexture0(userData);
        if (texture == nullptr)
            return result;
        const RenderTextureDesc desc = texture->GetDesc();
        // The values are matched by position, so this list must follow the member order of
        // VREyeTextureDesc; a reordered integer member would compile and land in the wrong field.
        result = {desc.width, desc.height, desc.antiAliasing, desc.volumeDepth, desc.mipCount, desc.colorFormat,
            desc.depthFormat, desc.dimension, desc.shadowSamplingMode, desc.vrUsage, int32_t(desc.flags),
            int32_t(desc.memoryless)};
        return result;
    }
    int32_t GetEyeTextureDimension(void* userData)
    {
        const RenderTexture* texture = EyeTexture0(userData);
        return texture ? texture->GetDimension() : 0;
    }
    // True when the texture of pass 0 has a depth buffer. PrepareEyeTexturesForBlit uses the same
    // answer to decide whether depth is copied at all.
    bool GetEyeTextureCreationFlag(void* userData)
    {
        const XRDisplaySubsystem& display = Display(userData);
        return display.GetTextureManager().HasDepthBuffer(Desc(display).renderPasses[0].textureId);
    }
    // The incoming rectangle plays no part: the display's viewport for the eye replaces it. A null
    // out still returns true.
    bool AdjustViewportForEye(void* userData, int32_t eye, int32_t, const Rectf&, Rectf* out)
    {
        if (out != nullptr)
            *out = EyeViewport(Display(userData), eye);
        return true;
    }
    // The eye argument is ignored and the first params of pass 0 are used for either eye.
    Rectf GetEyeViewportRect(void* userData, int32_t)
    {
        return VRDeviceToXRDisplay::GetRenderParamsViewport(Desc(Display(userData)).renderPasses[0].renderParams[0]);
    }
    // The scale functions here and below work on values shared by XR as a whole, so the display in
    // userData is not consulted.
    float GetRenderViewportScale(void*)
    {
        return GetXRRenderViewportScale();
    }
    void SetRenderViewportScale(void*, float scale)
    {
        SetXRRenderViewportScale(scale);
    }
    float GetRenderScale(void*)
    {
        return GetXRRenderScale();
    }
    void SetRenderScale(void*, float scale)
    {
        SetXRRenderScale(scale);
    }
    Matrix4x4f GetStereoViewMatrix(void* userData, Camera* camera, int32_t eye)
    {
        Vector3f position;
        Quaternionf rotation;
        EyePose(Display(userData), eye, position, rotation);
        return VRDeviceToXRDisplay::ViewMatrixOfPose(camera, position, rotation);
    }
    Matrix4x4f GetStereoProjectionMatrix(void* userData, Camera* camera, int32_t eye)
    {
        const LudexXRRenderParams& params = VRDeviceToXRDisplay::GetEyeRenderParams(Display(userData), eye);
        return LudexXRProjectionToMatrix(params.projection, CameraNear(camera), CameraFar(camera));
    }
    // The matrix out points at two matrices: the view, then the projection.
    VRDeviceResultPair GetStereoCullingParameters(void* userData, Camera* camera, Matrix4x4f* matrices,
        float* separation)
    {
        const XRDisplaySubsystem& display = Display(userData);
        const LudexXRNextFrameDesc& desc = Desc(display);
        // The culling pass of render pass 0 is used for the whole stereo pair.
        const int index = desc.renderPasses[0].cullingPassIndex;
        Matrix4x4f view, projection;
        std::memset(view.m_Data, 0, sizeof(view.m_Data));
        std::memset(projection.m_Data, 0, sizeof(projection.m_Data));
        float distance = 0.0f;
        // An index outside 0 to 3 would read past the culling passes, so the caller then gets two
        // all-zero matrices and a separation of 0.
        if (index >= 0 && index <= 3)
        {
            const LudexXRCullingPass& culling = desc.cullingPasses[index];
            Vector3f position;
            Quaternionf rotation;
            VRDeviceToXRDisplay::CombineWithHead(display, culling.deviceToCullingPose, position, rotation);
            view = VRDeviceToXRDisplay::ViewMatrixOfPose(camera, position, rotation);
            projection = LudexXRProjectionToMatrix(culling.projection, CameraNear(camera), CameraFar(camera));
            distance = culling.separation;
        }
        // Either output may be null and is then skipped, but a matrices pointer that is given must
        // have room for two elements.
        if (matrices != nullptr)
        {
            matrices[0] = view;
            matrices[1] = projection;
        }
        if (separation != nullptr)
            *separation = distance;
        return VRDeviceResultPair();
    }
    // Nodes 0 and 1 are the eyes and node 2 is the point halfway between them: eyes at x = -0.03
    // and 0.03 give x = 0. The result does not include the camera's parent chain, unlike
    // GetStereoViewMatrix.
    Vector3f GetNodePosition(void* userData, int32_t node)
    {
        if (node < 0 || node > 2)
            return Vector3f::zero;
        Vector3f positions[2];
        Quaternionf rotations[2];
        for (int eye = 0; eye < 2; ++eye)
            EyePose(Display(userData), eye, positions[eye], rotations[eye]);
        return node == 2 ? (positions[0] + positions[1]) * 0.5f : positions[node];
    }
    Quaternionf GetNodeRotation(void* userData, int32_t node)
    {
        if (node < 0 || node > 2)
            return Quaternionf::identity;
        Vector3f positions[2];
        Quaternionf rotations[2];
        for (int eye = 0; eye < 2; ++eye)
            EyePose(Display(userData), eye, positions[eye], rotations[eye]);
        if (node != 2)
            return NormalizeOrIdentity(rotations[node]);
        // A quaternion and its negative are the same rotation, but their sum is zero. Flipping the
        // second when the dot product is negative keeps the average meaningful: r and -r become r
        // + r, which normalizes to r, where the plain sum would fall back to identity.
        const Quaternionf second = Dot(rotations[0], rotations[1]) < 0.0f ? -rotations[1] : rotations[1];
        return NormalizeOrIdentity(rotations[0] + second);
    }
    bool SkipsMainScreenPresent(void* userData)
    {
        return Display(userData).GetCurrentFrame().startInfo.skipMainScreenPresent;
    }
    void* GetProviderContext(void* userData)
    {
        return reinterpret_cast<void*>(uintptr_t(Display(userData).GetDisplayState().providerContext));
    }
    // The output is written only on success, so a caller's value survives a false return.
    bool TryGetGPUTimeLastFrame(void* userData, float* seconds)
    {
        float value = 0.0f;
        if (seconds == nullptr || !TryGetStat(userData, "gpuLastFrameTime", value))
            return false;
        *seconds = value;
        return true;
    }
    // Shared body of the two count queries below, which only supply the stat's name. Stats are
    // floats, so the count is truncated towards zero, and values above 16,777,216 may not be
    // exact.
    bool TryGetCount(void* userData, const char* name, int32_t* count)
    {
        float value = 0.0f;
        if (count == nullptr || !TryGetStat(userData, name, value))
            return false;
        *count = int32_t(value);
        return true;
    }
    bool TryGetDroppedFrameCount(void* userData, int32_t* count)
    {
        return TryGetCount(userData, "droppedFrameCount", count);
    }
    bool TryGetFramePresentCount(void* userData, int32_t* count)
    {
        return TryGetCount(userData, "framePresentCount", count);
    }
    int32_t BlitMirrorView(void* userData)
    {
        RenderTexture* texture = EyeTexture0(userData);
        ScreenManager& screen = GetScreenManager();
        // The height is a divisor in MirrorSourceRect, so a screen without height has to leave
        // before that call.
        if (texture == nullptr || screen.GetHeight() == 0)
            return 0;
        const Rectf viewport = GetEyeViewportRect(userData, 0);
        const Rectf source = VRDeviceToXRDisplay::MirrorSourceRect(viewport, float(texture->GetWidth()),
            float(texture->GetHeight()), float(screen.GetWidth()), float(screen.GetHeight()));
        // Only an array texture gets a slice number; the mirror then shows slice 0, the first eye.
        const int slice = texture->GetDimension() == kXRBridgeArrayDimension ? 0 : -1;
        // The source rectangle is passed as a scale and an offset, so only the centred crop with
        // the screen's shape is drawn.
        ImageFilters::Blit(GetGlobalPassContext(), texture, nullptr, slice, 0, Vector2f(source.width, source.height),
            Vector2f(source.x, source.y), kBlitFlagSetRenderTarget);
        return 0;
    }
    // The depth of the target's slice drawn over the whole eye texture's slice by the target's depth
    // blit, scaled to the eye texture's size; the eye texture's colour stays.
    void BlitDepth(RenderTexture* from, RenderTexture* to, int slice)
    {
        if (from == nullptr || to == nullptr)
            return;
        const int32_t index = MirrorQuadBlitIndex(from);
        Material* material = ImageFilters::GetBlitMaterial(index);
        FastPropertyName colorMask;
        colorMask.Init("_ColorMask");
        // With the colour mask at 0 the blit writes depth only. The mask belongs to the material
        // and not to this draw, so it is set back to all four channels afterwards; otherwise later
        // blits with this material would write no colour.
        if (material != nullptr)
            material->SetFloat(colorMask.index, 0.0f);
        const Vector2f zero(0.0f, 0.0f), one(1.0f, 1.0f);
        ImageFilters::BlitRegion(from, zero, one, to, zero, one, index, slice, slice);
        if (material != nullptr)
            material->SetFloat(colorMask.index, 15.0f);
    }
    // Copies what was rendered into the target to the display's eye textures: first the colour, if
    // resolve is set, and then the depth, if the eye textures have a depth buffer.
    VRDeviceResultPair PrepareEyeTexturesForBlit(void* userData, StereoRenderTexture* target, bool resolve)
    {
        if (target == nullptr || target->IsEmpty())
            return VRDeviceResultPair();
        const XRDisplaySubsystem& display = Display(userData);
        RenderTexture* targets[2] = {target->GetEye(0), target->GetEye(1)};
        RenderTexture* eyes[2] = {VRDeviceToXRDisplay::GetEyeTexture(display, 0),
            VRDeviceToXRDisplay::GetEyeTexture(display, 1)};
        if (resolve)
        {
            for (int eye = 0; eye < 2; ++eye)
            {
                // When both eyes share one target, the first resolve has already handled it.
                if (eye == 1 && targets[1] == targets[0])
                    break;
                // A missing texture skips only its own eye; the other one is still resolved.
                if (targets[eye] == nullptr || eyes[eye] == nullptr)
                    continue;
                RenderTexture::SetActive(targets[eye]);
                targets[eye]->ResolveAntiAliasedSurface(eyes[eye]);
            }
        }
        if (!GetEyeTextureCreationFlag(userData) || targets[0] == nullptr || targets[1] == nullptr)
            return VRDeviceResultPair();
        // The marker opens after the last early return, so each Begin meets its End.
        s_XRBlitDepthMarker.Begin();
        RenderTexture* previous = RenderTexture::GetActiveFromDevice();
        // An array target carries both eyes, so its two slices go to the same slices of eye
        // texture 0. Otherwise each eye has its own texture and slice 0 is used, once only if the
        // eyes share a target.
        if (targets[0]->GetDimension() == kXRBridgeArrayDimension)
        {
            for (int slice = 0; slice < 2; ++slice)
                BlitDepth(targets[0], eyes[0], slice);
        }
        else
        {
            BlitDepth(targets[0], eyes[0], 0);
            if (targets[1] != targets[0])
                BlitDepth(targets[1], eyes[1], 0);
        }
        RenderTexture::SetActive(previous);
        s_XRBlitDepthMarker.End();
        return VRDeviceResultPair();
    }
    bool ShouldShowSplashScreen(void*)
    {
        return XRSplashScreen::ShouldShow();
    }
    void CreateSplashScreen(void* userData)
    {
        const auto* descriptor = static_cast<const XRDisplaySubsystemDescriptor*>(Display(userData).descriptor);
        // The argument is the inverse of the descriptor's flag, and a display without a descriptor
        // is handled as not world-locked.
        XRSplashScreen::Create(descriptor == nullptr || !descriptor->splashScreenIsWorldLocked);
    }
    int32_t UpdateSplashScreen(void*)
    {
        XRSplashScreen::UpdateInstance();
        return 0;
    }

    // Pairs a shim slot with a function whose type has been erased; the display pointer is added
    // only in Install, which lets the table be constant.
    struct XRBridgeEntry
    {
        int index;
        void* function;
    };
// The static_cast checks the function against the signature the shim expects for that operation,
// so a mismatch fails to compile. The reinterpret_cast alone would accept any function and the
// call would then go wrong at run time.
#define LUDEX_XR_BRIDGE_ENTRY(Name, function) \
    XRBridgeEntry \
    { \
        kVRShimEntry##Name, reinterpret_cast<void*>(static_cast<VRDeviceShimFunction<&IVRDevice::Name>>(&(function))) \
    }
    // Some functions serve several operations: AnswerTrue fills three slots, while GetEyeTexture
    // and GetEyeTextureDimension fill two each. Changing one of these changes all its operations.
    const XRBridgeEntry kXRBridgeEntries[] = {
        LUDEX_XR_BRIDGE_ENTRY(IsActive, IsActive),
        LUDEX_XR_BRIDGE_ENTRY(GetEnabled, GetEnabled),
        LUDEX_XR_BRIDGE_ENTRY(GetDeviceName, GetDeviceName),
        LUDEX_XR_BRIDGE_ENTRY(SetupStereoEye, SetupStereoEye),
        LUDEX_XR_BRIDGE_ENTRY(EndStereoEye, EndStereoEye),
        LUDEX_XR_BRIDGE_ENTRY(HasActiveEye, HasActiveEye),
        LUDEX_XR_BRIDGE_ENTRY(IsFullEyeViewport, IsFullEyeViewport),
        LUDEX_XR_BRIDGE_ENTRY(HasExtraRenderPasses, AnswerTrue),
        LUDEX_XR_BRIDGE_ENTRY(SkipsRenderThreadWait, AnswerTrue),
        LUDEX_XR_BRIDGE_ENTRY(DevicePausesPlayer, AnswerTrue),
        LUDEX_XR_BRIDGE_ENTRY(IsSinglePassDisallowed, IsSinglePassDisallowed),
        LUDEX_XR_BRIDGE_ENTRY(IsSinglePassStereo, IsSinglePassStereo),
        LUDEX_XR_BRIDGE_ENTRY(GetStereoRenderingPathSetting, GetStereoRenderingPathSetting),
        LUDEX_XR_BRIDGE_ENTRY(AreEyeTexturesLive, AreEyeTexturesLive),
        LUDEX_XR_BRIDGE_ENTRY(GetEyeTexture, GetEyeTexture),
        LUDEX_XR_BRIDGE_ENTRY(GetAlternateEyeTexture, GetEyeTexture),
        LUDEX_XR_BRIDGE_ENTRY(GetEyeTextureWidth, GetEyeTextureWidth),
        LUDEX_XR_BRIDGE_ENTRY(GetEyeTextureHeight, GetEyeTextureHeight),
        LUDEX_XR_BRIDGE_ENTRY(GetEyeAspect, GetEyeAspect),
        LUDEX_XR_BRIDGE_ENTRY(GetEyeTextureDesc, GetEyeTextureDesc),
        LUDEX_XR_BRIDGE_ENTRY(GetEyeTextureDimension, GetEyeTextureDimension),
        LUDEX_XR_BRIDGE_ENTRY(GetActiveEyeTextureDimension, GetEyeTextureDimension),
        LUDEX_XR_BRIDGE_ENTRY(GetEyeTextureCreationFlag, GetEyeTextureCreationFlag),
        LUDEX_XR_BRIDGE_ENTRY(AdjustViewportForEye, AdjustViewportForEye),
        LUDEX_XR_BRIDGE_ENTRY(GetEyeViewportRect, GetEyeViewportRect),
        LUDEX_XR_BRIDGE_ENTRY(GetRenderViewportScale, GetRenderViewportScale),
        LUDEX_XR_BRIDGE_ENTRY(SetRenderViewportScale, SetRenderViewportScale),
        LUDEX_XR_BRIDGE_ENTRY(GetRenderScale, GetRenderScale),
        LUDEX_XR_BRIDGE_ENTRY(SetRenderScale, SetRenderScale),
        LUDEX_XR_BRIDGE_ENTRY(GetStereoViewMatrix, GetStereoViewMatrix),
        LUDEX_XR_BRIDGE_ENTRY(GetStereoProjectionMatrix, GetStereoProjectionMatrix),
        LUDEX_XR_BRIDGE_ENTRY(GetStereoCullingParameters, GetStereoCullingParameters),
        LUDEX_XR_BRIDGE_ENTRY(GetNodePosition, GetNodePosition),
        LUDEX_XR_BRIDGE_ENTRY(GetNodeRotation, GetNodeRotation),
        LUDEX_XR_BRIDGE_ENTRY(SkipsMainScreenPresent, SkipsMainScreenPresent),
        LUDEX_XR_BRIDGE_ENTRY(GetProviderContext, GetProviderContext),
        LUDEX_XR_BRIDGE_ENTRY(TryGetGPUTimeLastFrame, TryGetGPUTimeLastFrame),
        LUDEX_XR_BRIDGE_ENTRY(TryGetDroppedFrameCount, TryGetDroppedFrameCount),
        LUDEX_XR_BRIDGE_ENTRY(TryGetFramePresentCount, TryGetFramePresentCount),
        LUDEX_XR_BRIDGE_ENTRY(BlitMirrorView, BlitMirrorView),
        LUDEX_XR_BRIDGE_ENTRY(PrepareEyeTexturesForBlit, PrepareEyeTexturesForBlit),
        LUDEX_XR_BRIDGE_ENTRY(ShouldShowSplashScreen, ShouldShowSplashScreen),
        LUDEX_XR_BRIDGE_ENTRY(CreateSplashScreen, CreateSplashScreen),
        LUDEX_XR_BRIDGE_ENTRY(UpdateSplashScreen, UpdateSplashScreen),
    };
#undef LUDEX_XR_BRIDGE_ENTRY
    // Adding or removing a table row requires the same change to kEntryCount in the header.
    static_assert(sizeof(kXRBridgeEntries) / sizeof(kXRBridgeEntries[0]) == VRDeviceToXRDisplay::kEntryCount,
        "bridge entries");
}

namespace VRDeviceToXRDisplay
{
    // The shim keeps the address of the display, so the display must stay alive until Uninstall.
    // Installing a second display overwrites the first one's entries without an Uninstall in
    // between.
    void Install(XRDisplaySubsystem& display)
    {
        display.SetHintsInstalled(true);
        IVRDeviceShim& shim = IVRDeviceShim::Get();
        for (const XRBridgeEntry& entry : kXRBridgeEntries)
            shim.SetEntry(entry.index, {entry.function, &display});
        s_XRBridgeDisplay = &display;
    }

    // The hints flag belongs to the display and is cleared in any case; the shared state only by
    // the current owner. After Install(A), Install(B), Uninstall(A), the entries, active eye and
    // splash screen of B are untouched.
    void Uninstall(XRDisplaySubsystem& display)
    {
        display.SetHintsInstalled(false);
        // Another display installed later owns the entries now.
        if (s_XRBridgeDisplay != &display)
            return;
        IVRDeviceShim& shim = IVRDeviceShim::Get();
        for (const XRBridgeEntry& entry : kXRBridgeEntries)
            shim.ResetEntry(entry.index);
        s_XRBridgeDisplay = nullptr;
        s_XRActiveEye = -1;
        XRSplashScreen::DestroyInstance();
    }

    bool IsInstalled()
    {
        return s_XRBridgeDisplay != nullptr;
    }

    int GetActiveEye()
    {
        return s_XRActiveEye;
    }

    // In a single-pass layout eye 1 is pass 0, params 1; otherwise it is pass 1, params 0. Indices
    // are clamped to 0 to 3, so -1 reads eye 0 and 7 reads pass 3. Indices 2 and 3 go to their own
    // pass in either layout.
    const LudexXRRenderParams& GetEyeRenderParams(const XRDisplaySubsystem& display, int eye)
    {
        const LudexXRNextFrameDesc& desc = Desc(display);
        const int clamped = eye < 0 ? 0 : eye > 3 ? 3 : eye;
        if (IsSinglePassLayout(desc) && clamped < 2)
            return desc.renderPasses[0].renderParams[clamped];
        return desc.renderPasses[clamped].renderParams[0];
    }

    Rectf GetRenderParamsViewport(const LudexXRRenderParams& params)
    {
        const float* v = params.viewport;
        // A description left at zero has no width or height, and this turns it into the full
        // texture instead of an empty viewport.
        if (v[2] <= 0.00001f || v[3] <= 0.00001f)
            return Rectf(0.0f, 0.0f, 1.0f, 1.0f);
        return Rectf(v[0], v[1], v[2], v[3]);
    }

    RenderTexture* GetEyeTexture(const XRDisplaySubsystem& display, int index)
    {
        if (index < 0 || index >= kLudexXRMaxRenderPasses)
            return nullptr;
        const LudexXRNextFrameDesc& desc = Desc(display);
        // Both eyes of a single-pass layout live in the texture of pass 0. Higher indices still
        // name their own pass.
        const int pass = IsSinglePassLayout(desc) && index < 2 ? 0 : index;
        const int32_t id = desc.renderPasses[pass].textureId;
        return id == 0 ? nullptr : display.GetTextureManager().GetRenderTexture(id);
    }

    void CombineWithHead(const XRDisplaySubsystem& display, const LudexXRPose& pose, Vector3f& position,
        Quaternionf& rotation)
    {
        position = Vector3f(pose.position[0], pose.position[1], pose.position[2]);
        rotation = Quaternionf(pose.rotation[0], pose.rotation[1], pose.rotation[2], pose.rotation[3]);
        // Legacy eye poses are used exactly as given, without the head and without normalizing the
        // rotation.
        if (display.UsesLegacyEyePoses())
            return;
        XRInputBackupTrackingProviderHolder& holder = GetBackupTrackingProviderHolder();
        const Vector3f headPosition = GetLocalPosition(holder, kXRBridgeHeadNode);
        const Quaternionf headRotation = GetLocalRotation(holder, kXRBridgeHeadNode);
        // The offset of the eye is turned by the head before it is added. With the head at (0,
        // 1.6, 0) and no rotation, an eye at (0.03, 0, 0) ends at (0.03, 1.6, 0).
        position = headPosition + RotateVectorByQuat(headRotation, position);
        rotation = NormalizeSafe(headRotation * rotation);
    }

    Matrix4x4f ViewMatrixOfPose(const Camera* camera, const Vector3f& eyePosition, const Quaternionf& eyeRotation)
    {
        Vector3f position = eyePosition;
        Quaternionf rotation = eyeRotation;
        const Transform* transform = camera ? camera->GetGameObject().QueryComponent<Transform>() : nullptr;
        // Starts at the camera's parent, because the tracked pose takes the place of the camera's
        // own local transform. Each step applies scale, rotation and then translation, from the
        // innermost parent outwards. A parent at (0, 1, 0) with scale 2 moves an eye from (0.03,
        // 0, 0) to (0.06, 1, 0). Scale affects only the position.
        for (const Transform* parent = transform ? transform->GetParent() : nullptr; parent != nullptr;
             parent = parent->GetParent())
        {
            const Vector3f scale = parent->GetLocalScale();
            const Quaternionf parentRotation = parent->GetLocalRotation();
            position = parent->GetLocalPosition() +
                RotateVectorByQuat(parentRotation,
                    Vector3f(position.x * scale.x, position.y * scale.y, position.z * scale.z));
            rotation = parentRotation * rotation;
        }
        Matrix4x4f view;
        view.SetTRInverse(position, rotation);
        // Negating the third row flips view z, so a point 5 units in front of the eye gets z = -5.
        for (int column = 0; column < 4; ++column)
            view.Get(2, column) = -view.Get(2, column);
        return view;
    }

    Rectf MirrorSourceRect(const Rectf& viewport, float textureWidth, float textureHeight, float screenWidth,
        float screenHeight)
    {
        // Zero when the viewport or texture has no height or the screen has no width; the viewport
        // is then returned uncropped.
        const float denominator = viewport.height * textureHeight * (screenWidth / screenHeight);
        if (denominator == 0.0f)
            return viewport;
        const float aspect = viewport.width * textureWidth / denominator;
        float width = viewport.width, height = viewport.height;
        // Crops the longer side so the image is not stretched. A full viewport of a 2000 by 2000
        // texture on a 1920 by 1080 screen gives an aspect of 0.5625, so the height becomes 0.5625
        // and y becomes 0.21875. A 2000 by 1000 texture on a square screen gives 2, so the width
        // becomes 0.5 and x 0.25.
        if (aspect > 1.0f)
            width = viewport.width / aspect;
        else
            height = viewport.height * aspect;
        return Rectf(viewport.x + (viewport.width - width) * 0.5f, viewport.y + (viewport.height - height) * 0.5f,
            width, height);
    }
}
