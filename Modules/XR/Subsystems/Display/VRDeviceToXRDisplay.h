// The legacy VR device answered from an XR display: while a display is initialised, the bridge
// sets its own functions in the device shim, so cameras, render loops and the player that ask the
// legacy interface get the display's eyes, textures, matrices and splash screen.
#pragma once

#include "Modules/XR/XRProviderInterface.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"

class Camera;
class RenderTexture;
class XRDisplaySubsystem;

namespace VRDeviceToXRDisplay
{
    // The number of shim entries the bridge sets.
    constexpr int kEntryCount = 44;

    // Display Initialize / Shutdown.
    void Install(XRDisplaySubsystem& display);
    void Uninstall(XRDisplaySubsystem& display);
    bool IsInstalled();

    // -1 while no eye is being rendered.
    int GetActiveEye();

    // The render params of eye 0 or 1 in the display's current frame.
    const LudexXRRenderParams& GetEyeRenderParams(const XRDisplaySubsystem& display, int eye);
    // Its rectangle, or the whole texture when it is degenerate.
    Rectf GetRenderParamsViewport(const LudexXRRenderParams& params);
    // Eye texture i (pass 0 for eyes of a single-pass layout); null when there is none.
    RenderTexture* GetEyeTexture(const XRDisplaySubsystem& display, int index);
    // A device-relative pose combined with the head node, unless the provider gives eye poses as
    // they are.
    void CombineWithHead(const XRDisplaySubsystem& display, const LudexXRPose& pose, Vector3f& position,
        Quaternionf& rotation);
    // The view matrix of a pose for a camera: in world space through the camera's parent chain,
    // looking down negative z.
    Matrix4x4f ViewMatrixOfPose(const Camera* camera, const Vector3f& position, const Quaternionf& rotation);
    // The source rectangle of the mirror blit for an eye texture and screen size.
    Rectf MirrorSourceRect(const Rectf& viewport, float textureWidth, float textureHeight, float screenWidth,
        float screenHeight);
}
