// The legacy VR device interface: the one face through which cameras, render loops, graphics
// devices and the player ask about VR. One device is current at a time (null while VR is off).
// Every operation's base body gives the neutral answer a caller may rely on when nothing answers.
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

// The operation list uses these classes only through pointers, so declarations are enough and the
// header stays light. Code that reaches into one of them has to include its definition itself.
class Camera;
class Object;
class RenderTexture;
class StereoRenderTexture;
class Texture;

// The two words some operations answer.
struct VRDeviceResultPair
{
    // Both words start at zero, so the `VRDeviceResultPair()` given as the neutral answer in the
    // operation list is the definite pair (0, 0). Each word is 64 bits wide, which makes the pair
    // 16 bytes.
    int64_t first = 0;
    int64_t second = 0;
};

// The render-texture description of the eye textures, in the order the device fills it.
struct VREyeTextureDesc
{
    // These defaults are the full answer of GetEyeTextureDesc when a device does not override it.
    // A caller then reads 256 by 256 here, while GetEyeTextureWidth and GetEyeTextureHeight answer
    // 0, so the two sources cannot stand in for each other. Twelve int32_t lie back to back: width
    // is at byte 0, flags at byte 40, and the struct ends at byte 48. Inserting or moving a field
    // shifts those after it for a device that fills them by position.
    int32_t width = 256;
    int32_t height = 256;
    int32_t msaaSamples = 1;
    int32_t volumeDepth = 1;
    // The only default below zero, so the field must stay signed, and code that uses it as a count
    // has to handle -1 first.
    int32_t mipCount = -1;
    int32_t colorFormat = 8;
    // Differs from the neutral answer of GetEyeTextureDepthFormat, which is 0: without an override
    // the description and the single query disagree, so take the format from one of them
    // consistently.
    int32_t depthFormat = 2;
    // GetEyeTextureDimension and GetActiveEyeTextureDimension answer -1 when not overridden,
    // whereas this default is 2. A test for -1 therefore works on those queries but not on this
    // field.
    int32_t dimension = 2;
    int32_t shadowSamplingMode = 2;
    int32_t vrUsage = 0;
    int32_t flags = 130;
    int32_t memorylessMode = 0;
};

// The operations in slot order from slot 2, each with its shim entry index (slot - 2, except two
// swapped pairs): X(entry, result, name, parameters, arguments, neutral answer).
#define LUDEX_VR_DEVICE_OPERATIONS(X) \
    X(0, void, Shutdown, (), (), void()) \
    X(1, bool, IsActive, (), (), false) \
    X(2, int32_t, QueryDefinition, (int32_t query), (query), 0) \
    X(3, bool, GetCapability3, (), (), false) \
    X(4, bool, GetCapability4, (), (), false) \
    X(5, bool, GetCapability5, (), (), false) \
    X(6, bool, GetCapability1, (), (), false) \
    X(7, int32_t, GetEyeTextureDepthFormat, (), (), 0) \
    X(8, bool, GetCapability2, (), (), false) \
    X(9, void, StopRendering, (), (), void()) \
    X(10, bool, CreateEyeTextureResources, \
        (int32_t textureId, const void* surfaceDesc, bool* created, void** nativeTexture), \
        (textureId, surfaceDesc, created, nativeTexture), false) \
    X(11, bool, DestroyEyeTextureResources, (void* pointer, const void* surfaceDesc), (pointer, surfaceDesc), false) \
    X(12, void, RequestEyeTextureRebuild, (), (), void()) \
    X(13, bool, GetCapability6, (), (), false) \
    X(14, VRDeviceResultPair, CallDefinitionExtra1, (int32_t a, int32_t b), (a, b), VRDeviceResultPair()) \
    X(15, VRDeviceResultPair, CallDefinitionExtra2, (int32_t a, int32_t b), (a, b), VRDeviceResultPair()) \
    X(16, void, BeginFrame, (), (), void()) \
    X(17, VRDeviceResultPair, EarlyUpdate, (), (), VRDeviceResultPair()) \
    X(18, int32_t, FixedUpdate, (), (), 0) \
    X(19, int32_t, DrawOcclusionMesh, (int32_t eye), (eye), 0) \
    X(20, VRDeviceResultPair, FrameComplete, (), (), VRDeviceResultPair()) \
    X(21, int32_t, PostPresent, (), (), 0) \
    X(22, int32_t, OnPauseChanged, (bool paused), (paused), 0) \
    X(23, VRDeviceResultPair, BeginStereoCamera, (Camera * camera, bool flag), (camera, flag), VRDeviceResultPair()) \
    X(24, double, SetupStereoEye, (Camera * camera, int32_t eye, int32_t argument), (camera, eye, argument), 0.0) \
    X(25, VRDeviceResultPair, EndStereoEye, (Camera * camera, int32_t eye), (camera, eye), VRDeviceResultPair()) \
    X(26, int32_t, OnCameraRenderTarget, (Camera * camera), (camera), 0) \
    X(27, bool, HasExtraRenderPasses, (), (), false) \
    X(28, bool, IsSinglePassDisallowed, (), (), false) \
    X(29, bool, AreEyeTexturesLive, (), (), false) \
    X(30, Matrix4x4f, GetStereoViewMatrix, (Camera * camera, int32_t eye), (camera, eye), Matrix4x4f::identity) \
    X(31, Matrix4x4f, GetStereoProjectionMatrix, (Camera * camera, int32_t eye), (camera, eye), Matrix4x4f::identity) \
    X(32, VRDeviceResultPair, GetStereoCullingParameters, \
        (Camera * camera, Matrix4x4f * cullingMatrix, float* distance), (camera, cullingMatrix, distance), \
        VRDeviceResultPair()) \
    X(33, bool, SkipsRenderThreadWait, (), (), false) \
    X(34, bool, SkipsMainScreenPresent, (), (), false) \
    X(35, bool, AdjustViewportForEye, (int32_t eye, int32_t stereoMode, const Rectf& in, Rectf* out), \
        (eye, stereoMode, in, out), false) \
    X(36, bool, RendersSkyboxPerEye, (), (), false) \
    X(37, bool, OverridesCameraFieldOfView, (), (), false) \
    X(38, float, GetFieldOfView, (), (), 0.0f) \
    X(39, float, GetEyeAspect, (Camera * camera, int32_t eye, void* pointer), (camera, eye, pointer), 0.0f) \
    X(40, bool, OverridesStereoSeparation, (), (), false) \
    X(41, float, GetStereoSeparation, (), (), 0.0f) \
    X(42, float, GetRenderViewportScale, (), (), 0.0f) \
    X(43, void, SetRenderViewportScale, (float scale), (scale), void()) \
    X(44, float, GetEffectiveRenderViewportScale, (), (), 0.0f) \
    X(45, float, GetOcclusionMeshScale, (), (), 1.0f) \
    X(46, int32_t, SetOcclusionMeshScale, (float scale), (scale), 0) \
    X(47, void, SetRenderViewportScaleSupported, (bool supported), (supported), void()) \
    X(48, bool, IsRenderViewportScaleSupported, (), (), false) \
    X(49, int32_t, GetEyeTextureWidth, (), (), 0) \
    X(50, int32_t, GetEyeTextureHeight, (), (), 0) \
    X(51, bool, IsSinglePassStereo, (), (), false) \
    X(52, VRDeviceResultPair, AttachCameraToNode, (Camera * camera), (camera), VRDeviceResultPair()) \
    X(53, int32_t, DetachCameraFromNode, (Camera * camera), (camera), 0) \
    X(54, Rectf, GetEyeViewportRect, (int32_t eye), (eye), Rectf(0.0f, 0.0f, 1.0f, 1.0f)) \
    X(55, bool, GetUseOcclusionMesh, (), (), false) \
    X(56, void, SetUseOcclusionMesh, (bool use), (use), void()) \
    X(57, Vector3f, GetNodePosition, (int32_t node), (node), Vector3f::zero) \
    X(58, Quaternionf, GetNodeRotation, (int32_t node), (node), Quaternionf::identity) \
    X(59, VRDeviceResultPair, OnRenderThreadEvent, (int32_t eventId, int32_t argument), (eventId, argument), \
        VRDeviceResultPair()) \
    X(60, bool, ShouldShowSplashScreen, (), (), false) \
    X(61, void, CreateSplashScreen, (), (), void()) \
    X(62, int32_t, UpdateSplashScreen, (), (), 0) \
    X(63, bool, CanChangePauseState, (int32_t current, int32_t next), (current, next), true) \
    X(64, bool, DevicePausesPlayer, (), (), false) \
    X(65, VRDeviceResultPair, IsPauseRequested, (), (), VRDeviceResultPair()) \
    X(66, VRDeviceResultPair, SubmitSplashImage, (const void* parameters), (parameters), VRDeviceResultPair()) \
    X(67, int32_t, OnSplashScreenFinished, (), (), 0) \
    X(68, int32_t, CallProviderHook1, (), (), 0) \
    X(69, core::string, GetDeviceName, (), (), core::string()) \
    X(70, core::string, GetDeviceModel, (), (), core::string()) \
    X(71, int32_t, GetStereoRenderingMode, (), (), 0) \
    X(72, float, GetRefreshRate, (), (), 0.0f) \
    X(73, float, GetAspectRatio, (), (), 0.0f) \
    X(74, VREyeTextureDesc, GetEyeTextureDesc, (), (), VREyeTextureDesc()) \
    X(75, Texture*, GetEyeTexture, (int32_t index), (index), nullptr) \
    X(76, Texture*, GetAlternateEyeTexture, (int32_t index), (index), nullptr) \
    X(77, int32_t, BlitMirrorView, (), (), 0) \
    X(79, int32_t, GetEyeTextureDimension, (), (), -1) \
    X(78, int32_t, GetActiveEyeTextureDimension, (), (), -1) \
    X(80, void, CheckEyeTextureAntiAliasing, (), (), void()) \
    X(81, void, SetProjectionZoom, (float zoom), (zoom), void()) \
    X(82, float, GetProjectionZoom, (), (), 0.0f) \
    X(83, VRDeviceResultPair, CallProviderHook2, (int32_t argument), (argument), VRDeviceResultPair()) \
    X(84, Vector3f, GetPlayAreaDimensions, (), (), Vector3f::zero) \
    X(85, Vector3f, GetTrackedAreaDimensions, (), (), Vector3f::zero) \
    X(86, void, GetPlayAreaGeometry, (dynamic_array<Vector3f> & points), (points), void()) \
    X(87, void, GetTrackedAreaGeometry, (dynamic_array<Vector3f> & points), (points), void()) \
    X(88, float, GetRenderScale, (), (), 0.0f) \
    X(89, void, SetRenderScale, (float scale), (scale), void()) \
    X(90, bool, HasInput, (), (), false) \
    X(91, bool, HasActiveEye, (), (), false) \
    X(92, bool, IsFullEyeViewport, (), (), false) \
    X(93, float, GetUserIPD, (), (), 0.0f) \
    X(94, int32_t, GetMirrorMode, (), (), 0) \
    X(95, void, SetMirrorMode, (int32_t mode), (mode), void()) \
    X(96, void, SetMirrorTarget, (RenderTexture * target), (target), void()) \
    X(97, bool, GetEyeTextureCreationFlag, (), (), false) \
    X(98, VRDeviceResultPair, PrepareEyeTexturesForBlit, (StereoRenderTexture * target, bool resolve), \
        (target, resolve), VRDeviceResultPair()) \
    X(99, void, GetCompositorLayerInfo, (int32_t * info), (info), void()) \
    X(100, bool, WasUpdatedThisFrame, (), (), false) \
    X(101, int32_t, RegisterCompositorLayers, (const void* requests, int32_t count), (requests, count), 0) \
    X(102, void, UpdateCompositorLayer, (int32_t index, const void* update), (index, update), void()) \
    X(103, RenderTexture*, GetCompositorLayerTexture, (int32_t index), (index), nullptr) \
    X(104, bool, HasNoCapability8, (), (), false) \
    X(105, void, SetupEyeCapture, (int32_t a, int32_t b, int32_t c), (a, b, c), void()) \
    X(106, void*, CaptureEyeImage, (), (), nullptr) \
    X(107, void*, GetProviderContext, (), (), nullptr) \
    X(108, void*, GetProviderTable, (), (), nullptr) \
    X(109, bool, HasFeatureBits, (int32_t mask), (mask), false) \
    X(110, bool, GetEnabled, (), (), false) \
    X(111, VRDeviceResultPair, SetEnabled, (bool enabled), (enabled), VRDeviceResultPair()) \
    X(112, bool, CannotBeUnloaded, (), (), false) \
    X(113, int32_t, GetMirrorBlitMode, (), (), 0) \
    X(114, bool, SetMirrorBlitMode, (int32_t mode), (mode), false) \
    X(115, bool, IsDeviceConnected, (), (), false) \
    X(116, int32_t, GetUserPresence, (), (), -1) \
    X(118, VRDeviceResultPair, CallProviderHook3, (), (), VRDeviceResultPair()) \
    X(117, VRDeviceResultPair, CallProviderHook4, (int32_t argument), (argument), VRDeviceResultPair()) \
    X(119, void, SetObjectTracked, (Object * object, bool tracked), (object, tracked), void()) \
    X(120, bool, TryGetGPUTimeLastFrame, (float* seconds), (seconds), false) \
    X(121, bool, TryGetDroppedFrameCount, (int32_t * count), (count), false) \
    X(122, bool, TryGetFramePresentCount, (int32_t * count), (count), false) \
    X(123, int32_t, GetBoundaryDimensions, (Vector3f * dimensions, int32_t kind), (dimensions, kind), 0) \
    X(124, int32_t, GetBoundaryGeometry, (dynamic_array<Vector3f> * points, int32_t kind), (points, kind), 0) \
    X(125, int32_t, CallBoundaryHook1, (), (), 0) \
    X(126, void, CallBoundaryHook2, (int32_t argument), (argument), void()) \
    X(127, int32_t, CallBoundaryHook3, (), (), 0) \
    X(128, int32_t, CallProviderHook5, (), (), 2) \
    X(129, int32_t, GetStereoRenderingPathSetting, (), (), 0) \
    X(130, bool, AreEyeTexturesFlipped, (), (), false) \
    X(131, void, SetStackNotDeferred, (bool notDeferred), (notDeferred), void()) \
    X(132, bool, AsksForStereoPoolMode3, (), (), false) \
    X(133, bool, ForcesDepthFormat16, (int32_t dimension), (dimension), false)

// Equals the number of rows in the list, whose entry indices run from 0 to 133 with each used
// once. It is written by hand and not derived from the list, so adding or removing a row means
// changing it too. As an array size it leaves 133 as the last valid index.
constexpr int kVRDeviceOperationCount = 134;

// Not an abstract class: each listed operation has a body in VRDevice.cpp, so a device overrides
// just what it supports and inherits the neutral answer for the rest. A misspelt or mismatched
// override would silently leave that neutral answer in force, so mark overrides with `override` to
// have the compiler check them. Neutral does not always mean zero or false: CanChangePauseState
// answers true, GetOcclusionMeshScale 1.0, CallProviderHook5 2, and GetEyeViewportRect the
// rectangle from 0, 0 with size 1 by 1.
class IVRDevice
{
public:
    // Has to remain the first virtual member. Under the Itanium C++ ABI a virtual destructor takes
    // two table slots, 0 and 1, which is why the operations start at slot 2. Being virtual, it
    // also lets a device be deleted through an IVRDevice pointer.
    virtual ~IVRDevice() {}
// Only the result, name and parameters matter for a declaration; the neutral answer is used where
// the bodies are generated. `Parameters` brings its own parentheses, so row 19 turns into `virtual
// int32_t DrawOcclusionMesh (int32_t eye);`.
#define LUDEX_VR_DEVICE_DECLARE(entry, Result, Name, Parameters, Arguments, Neutral) virtual Result Name Parameters;
    // The order of the rows, not their entry number, decides the slot. Row 0 takes slot 2 and row
    // 133 slot 135. In the swapped pairs the entry written first gets the lower slot: 79 is in
    // slot 80 and 78 in slot 81, and likewise 118 is in slot 119 and 117 in slot 120. Sorting the
    // rows by entry would exchange those slots. The virtual functions declared below follow from
    // slot 136, so a new one placed above this line would move the whole table.
    LUDEX_VR_DEVICE_OPERATIONS(LUDEX_VR_DEVICE_DECLARE)
#undef LUDEX_VR_DEVICE_DECLARE
    // The display's multisample count or v-sync changed: the device refreshes its display.
    virtual void DisplaySettingsChanged() {}
    // Not an entry of the table: whether presents go on the display's separate presentation
    // command queue (the Metal device then records the frame there).
    virtual bool WantsSeparatePresentQueue()
    {
        // The same answer the graphics layer gets while no device is installed, so a device
        // without this override changes nothing about how presents are queued.
        return false;
    }
    // False only for the do-nothing device GetVRDevice answers while none is installed.
    virtual bool IsRegistered() const
    {
        // True by default, so a real device need not override it. Since GetVRDevice returns a
        // reference and cannot signal absence by null, this is how a caller tells a missing device
        // from one that merely answers false or zero; IsActive alone answers false in both cases.
        return true;
    }
};

// The installed VR device; the do-nothing device, which answers every operation neutrally, while
// none is installed. Never null.
IVRDevice& GetVRDevice();
// Installs the device; null puts the do-nothing device back.
void SetVRDevice(IVRDevice* device);

// What loads legacy VR devices: one hook at a time, null when none is published.
class IVRDeviceInitialization
{
public:
    // Allows deletion through the interface, but SetVRDeviceInitialization neither takes ownership
    // nor deletes the hook it replaces. The publisher has to keep the hook alive while it is
    // published and clear it before destroying it.
    virtual ~IVRDeviceInitialization() {}
    // Pure, unlike the operations of IVRDevice: there is no neutral body to inherit, so an
    // implementation must supply all three functions. Nothing is returned, so a caller cannot
    // learn from this call whether loading succeeded.
    virtual void LoadDeviceByName(const char* name) = 0;
    // Appends the names of the devices that can be loaded.
    virtual void GetSupportedDevices(dynamic_array<core::string>& names) = 0;
    // Separate from IVRDevice::SetEnabled, which addresses the current device and returns a result
    // pair. This one goes to the loading hook, so it can be called while no device is installed.
    virtual void SetEnabled(bool enabled) = 0;
};

// May return null, in contrast to GetVRDevice: there is no do-nothing hook behind it, so test the
// result before each use.
IVRDeviceInitialization* GetVRDeviceInitialization();
// Replaces the published hook; null withdraws it. The pointer is a plain variable, not an atomic
// one as for the device, so publishing must not overlap with a read on another thread.
void SetVRDeviceInitialization(IVRDeviceInitialization* hook);
