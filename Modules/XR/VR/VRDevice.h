// The legacy VR device over a registered device definition: the one object the engine asks about
// VR while a device is loaded. The provider reaches it through the definition's callbacks and the
// data block it fills in Initialize; the device drives the provider through numbered events from
// five of the XR frame callback lists.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "Modules/XR/VR/VRDeviceData.h"
#include "Modules/XR/VR/VREyeTextureManager.h"
#include "Modules/XR/VR/VRInput.h"
#include "Modules/XR/VR/VRSplashScreen.h"
#include "Modules/XR/VR/XRCompositorLayerManager.h"
#include "Runtime/VR/VRDevice.h"
// Answers the engine's VR questions from three sources: the registered definition, the data block
// held by value in m_Data, and state the device caches for itself. The block-based answers mean
// something only once the provider has filled the block in Initialize. Some of them, such as the
// refresh rate and the skybox flag, also need m_Active, while others, such as the field of view
// and the provider pointers, return the stored value in any state. Optional callbacks called
// inline are tested for null and have a fallback number. Input, eye textures and splash screen are
// owned here and lent out as raw pointers that may be null.
class Material;

class VRDevice final : public IVRDevice
{
public:
    // The device works through this pointer for its whole life and the capability getters
    // dereference it without a null test, so the definition must be non-null and outlive the
    // device.
    explicit VRDevice(const VRDeviceDefinition* definition);
    ~VRDevice() override;
    // The object solely owns its input, eye textures and splash screen through unique_ptr, so a
    // copy could not share them.
    VRDevice(const VRDevice&) = delete;
    VRDevice& operator=(const VRDevice&) = delete;

    // False: the caller shuts the device down and destroys it.
    bool Initialize(bool enable);
    void Update();
    bool ShouldQuit();
    void UpdatePauseState();
    void ResetTrackedNodes();
    void Recenter();
    void StartRendering();
    // Makes the definition's audio output driver and input device the active ones.
    void ApplyAudioDevices();
    bool HaveAudioDevicesChanged() const;
    // The flag is stored in the positive sense and inverted here and in the setter, so the initial
    // true of m_PositionalTrackingEnabled reads as "not disabled".
    bool IsPositionalTrackingDisabled() const { return !m_PositionalTrackingEnabled; }
    void SetPositionalTrackingDisabled(bool disabled) { m_PositionalTrackingEnabled = !disabled; }

    // Borrowed pointer, null while no input exists; HasInput makes the same test. Don't delete it
    // or keep it beyond the device.
    VRInput* GetInput() const { return m_Input.get(); }
    // Hands out the live block, not a copy: a write through this reference changes what the
    // getters below answer from the next call on.
    VRDeviceData& GetData() { return m_Data; }
    const VRDeviceDefinition* GetDefinition() const { return m_Definition; }

    // IVRDevice
    void Shutdown() override;
    bool IsActive() override { return m_Active; }
    void StopRendering() override;
    bool GetEnabled() override { return m_Enabled; }
    VRDeviceResultPair SetEnabled(bool enable) override;
    // Returns the cached flag without calling the definition's IsDeviceConnected, so the answer is
    // as fresh as the last write to m_DeviceConnected.
    bool IsDeviceConnected() override { return m_DeviceConnected; }
    int32_t GetUserPresence() override { return m_UserPresence; }
    bool CannotBeUnloaded() override { return m_Data.cannotBeUnloaded != 0; }
    // True only when every bit of mask is present. With m_FeatureBits 5, mask 4 leaves 4 & ~5 = 0
    // and passes, while mask 6 leaves 2 and fails. A mask of 0 asks for nothing and passes.
    bool HasFeatureBits(int32_t mask) override { return (uint32_t(mask) & ~m_FeatureBits) == 0; }
    // The provider's own pointer, passed on untouched and without the m_Active test, so callers
    // must be ready for null.
    void* GetProviderContext() override { return m_Data.providerContext; }
    void* GetProviderTable() override { return m_Data.providerTable; }
    core::string GetDeviceName() override;
    core::string GetDeviceModel() override;
    // Reads 0 while the device is inactive, so a caller that turns the rate into a frame time has
    // to test for 0 before dividing.
    float GetRefreshRate() override { return m_Active ? m_Data.refreshRate : 0.0f; }
    float GetFieldOfView() override { return m_Data.fieldOfView; }
    float GetAspectRatio() override { return m_Data.aspectRatio; }

    VRDeviceResultPair EarlyUpdate() override;
    int32_t FixedUpdate() override;
    void BeginFrame() override;
    VRDeviceResultPair FrameComplete() override;
    int32_t PostPresent() override;
    VRDeviceResultPair OnRenderThreadEvent(int32_t eventId, int32_t argument) override;
    int32_t OnPauseChanged(bool paused) override;
    bool CanChangePauseState(int32_t current, int32_t next) override;
    bool DevicePausesPlayer() override { return m_Active && m_Data.devicePausesPlayer != 0; }
    VRDeviceResultPair IsPauseRequested() override;

    int32_t QueryDefinition(int32_t query) override;
    // The number is the direct index into the definition's capabilities array, not a one-based
    // position: this reads capabilities[1], and entry 0 has no getter here.
    bool GetCapability1() override { return Capability(1); }
    bool GetCapability2() override { return Capability(2); }
    bool GetCapability3() override { return Capability(3); }
    bool GetCapability4() override { return Capability(4); }
    bool GetCapability5() override { return Capability(5); }
    bool GetCapability6() override { return Capability(6); }
    // Inverted and gated: true needs an active device whose entry 8 is zero. False therefore
    // doesn't prove the capability is there, since an inactive device also answers false.
    bool HasNoCapability8() override { return m_Active && !Capability(8); }
    VRDeviceResultPair CallDefinitionExtra1(int32_t a, int32_t b) override;
    VRDeviceResultPair CallDefinitionExtra2(int32_t a, int32_t b) override;

    bool SkipsRenderThreadWait() override;
    bool SkipsMainScreenPresent() override { return m_Active && m_Data.skipsMainScreenPresent != 0; }
    // The provider's byte is a negative, so a block that leaves it 0 gets the skybox drawn per eye
    // once the device is active.
    bool RendersSkyboxPerEye() override { return m_Active && m_Data.noSkyboxPerEye == 0; }
    bool OverridesCameraFieldOfView() override { return m_Active && m_Data.overridesCameraFieldOfView != 0; }
    bool OverridesStereoSeparation() override { return m_Active && m_Data.overridesStereoSeparation != 0; }

    VRDeviceResultPair CallProviderHook3() override;
    // Without a callback the answer is 2, not 0, and m_Active plays no part. CallProviderHook1
    // differs on both points: it needs an active device and falls back to 0.
    int32_t CallProviderHook5() override { return m_Data.providerHook5 ? m_Data.providerHook5() : 2; }
    VRDeviceResultPair CallProviderHook4(int32_t argument) override;
    VRDeviceResultPair CallProviderHook2(int32_t argument) override;
    int32_t CallProviderHook1() override { return m_Active && m_Data.providerHook1 ? m_Data.providerHook1() : 0; }

    // Kind 0 selects the play area and kind 1 the tracked area, here and in the three wrappers
    // that follow. The provider receives the same numbers, so they can't be renumbered on this
    // side alone.
    Vector3f GetPlayAreaDimensions() override { return BoundaryDimensions(0); }
    Vector3f GetTrackedAreaDimensions() override { return BoundaryDimensions(1); }
    // The result code of GetBoundaryGeometry is dropped here; a caller that needs it must call
    // that method directly with the kind.
    void GetPlayAreaGeometry(dynamic_array<Vector3f>& points) override { GetBoundaryGeometry(&points, 0); }
    void GetTrackedAreaGeometry(dynamic_array<Vector3f>& points) override { GetBoundaryGeometry(&points, 1); }
    int32_t GetBoundaryDimensions(Vector3f* dimensions, int32_t kind) override;
    int32_t GetBoundaryGeometry(dynamic_array<Vector3f>* points, int32_t kind) override;
    int32_t CallBoundaryHook1() override { return m_Data.boundaryHook1 ? m_Data.boundaryHook1() : 0; }
    void CallBoundaryHook2(int32_t argument) override;
    int32_t CallBoundaryHook3() override { return m_Data.boundaryHook3 ? m_Data.boundaryHook3() : 0; }

    Vector3f GetNodePosition(int32_t node) override;
    Quaternionf GetNodeRotation(int32_t node) override;
    bool HasInput() override { return m_Input != nullptr; }
    // The camera's transform becomes a tracked object of the input, or is given back its saved pose.
    VRDeviceResultPair AttachCameraToNode(Camera* camera) override;
    int32_t DetachCameraFromNode(Camera* camera) override;
    void SetObjectTracked(Object* object, bool tracked) override;
    float GetUserIPD() override;
    float GetRenderScale() override { return m_RenderScale; }
    void SetRenderScale(float scale) override;
    float GetRenderViewportScale() override { return m_RenderViewportScale; }
    void SetRenderViewportScale(float scale) override;

    // Eye textures, scales and the stereo camera operations.
    bool CreateEyeTextures();
    void DestroyEyeTextures();
    VREyeTextureManager* GetEyeTextureManager() const { return m_EyeTextures.get(); }
    int32_t GetEyeTextureLayout() const { return m_EyeTextureLayout; }
    bool AreEyeTexturesDirty() const { return m_EyeTexturesDirty; }
    float GetEffectiveRenderViewportScale() override;
    void SetRenderViewportScaleSupported(bool supported) override;
    bool IsRenderViewportScaleSupported() override { return m_ViewportScaleSupported; }
    // Only raises a flag. The current textures stay as they are until code that checks
    // AreEyeTexturesDirty acts on it, and repeated requests before then merge into one.
    void RequestEyeTextureRebuild() override { m_EyeTexturesDirty = true; }
    void CheckEyeTextureAntiAliasing() override;
    int32_t OnCameraRenderTarget(Camera* camera) override;
    int32_t GetEyeTextureWidth() override;
    int32_t GetEyeTextureHeight() override;
    VREyeTextureDesc GetEyeTextureDesc() override;
    Texture* GetEyeTexture(int32_t index) override;
    Texture* GetAlternateEyeTexture(int32_t eye) override;
    int32_t GetEyeTextureDimension() override;
    int32_t GetActiveEyeTextureDimension() override;
    int32_t GetEyeTextureDepthFormat() override;
    bool IsSinglePassStereo() override;
    int32_t GetStereoRenderingMode() override { return m_StereoRenderingMode; }
    int32_t GetStereoRenderingPathSetting() override;
    bool CreateEyeTextureResources(int32_t textureId, const void* surfaceDesc, bool* created,
        void** nativeTexture) override;
    bool DestroyEyeTextureResources(void* pointer, const void* surfaceDesc) override;
    VRDeviceResultPair BeginStereoCamera(Camera* camera, bool flag) override;
    double SetupStereoEye(Camera* camera, int32_t eye, int32_t targetKind) override;
    VRDeviceResultPair EndStereoEye(Camera* camera, int32_t eye) override;
    // originOnly: x and y forced to 0.
    Rectf GetEyeViewportRect(int32_t originOnly) override;
    Rectf GetEyeViewportInTarget(const Rectf& rect, int32_t eye, int32_t targetKind, int32_t layout);
    bool AdjustViewportForEye(int32_t eye, int32_t stereoMode, const Rectf& in, Rectf* out) override;
    float GetEyeAspect(Camera* camera, int32_t eye, void* targetKind) override;
    float EyeAspect(const Rectf& rect, int32_t eye, int32_t targetKind);
    Matrix4x4f GetStereoViewMatrix(Camera* camera, int32_t eye) override;
    Matrix4x4f GetStereoProjectionMatrix(Camera* camera, int32_t eye) override;
    VRDeviceResultPair GetStereoCullingParameters(Camera* camera, Matrix4x4f* matrices, float* separation) override;
    // Fixed at 0.064 and independent of the provider's data and of GetUserIPD, so it answers the
    // same with no device active.
    float GetStereoSeparation() override { return 0.064f; }
    // Keeps the zoom at 1 or above: 0.5 is stored as 1, 2 as 2. NaN also becomes 1 because the
    // comparison fails, so readers of m_ProjectionZoom never see a value below 1.
    void SetProjectionZoom(float zoom) override { m_ProjectionZoom = zoom > 1.0f ? zoom : 1.0f; }
    float GetProjectionZoom() override { return m_ProjectionZoom; }
    // Eye 0 is a real eye, so the test is for a non-negative index; -1 stands for no eye being
    // rendered.
    bool HasActiveEye() override { return m_CurrentEye >= 0; }
    int32_t GetCurrentEye() const { return m_CurrentEye; }
    bool IsFullEyeViewport() override;
    int32_t DrawOcclusionMesh(int32_t eye) override;
    bool GetUseOcclusionMesh() override { return m_UseOcclusionMesh; }
    void SetUseOcclusionMesh(bool use) override { m_UseOcclusionMesh = use; }
    float GetOcclusionMeshScale() override { return m_OcclusionMeshScale; }
    int32_t SetOcclusionMeshScale(float scale) override;
    bool HasExtraRenderPasses() override { return false; }
    bool IsSinglePassDisallowed() override { return false; }
    bool IsEyeRenderingIdle() const { return m_EyeRenderingIdle; }

    // Mirror view, eye capture and the splash screen.
    int32_t GetMirrorMode() override { return m_MirrorMode; }
    void SetMirrorMode(int32_t mode) override;
    void SetMirrorTarget(RenderTexture* target) override;
    void SetMirrorTargetAllowed(bool allowed) { m_MirrorTargetAllowed = allowed; }
    bool IsClearBackBufferPending() const { return m_ClearBackBufferPending; }
    int32_t GetCaptureTextureID() const { return m_CaptureTexture; }
    bool GetEyeTextureCreationFlag() override;
    // With no device connected the answer is 1 whatever the block holds; the provider's mode
    // counts only while connected.
    int32_t GetMirrorBlitMode() override { return IsDeviceConnected() ? m_Data.mirrorBlitMode : 1; }
    bool SetMirrorBlitMode(int32_t mode) override;
    int32_t BlitMirrorView() override;
    // The mirror view into the mirror target (when one may be used and is set) or the screen.
    void DrawMirrorView(bool mirrorTargetAllowed);
    VRDeviceResultPair PrepareEyeTexturesForBlit(StereoRenderTexture* target, bool resolve) override;
    // False when the provider's rectangles are not valid (or mode 4 asks for the eye viewports).
    bool ComputeMirrorSourceRects(Rectf& left, Rectf& right);
    void SetupEyeCapture(int32_t width, int32_t height, int32_t eye) override;
    // An Image the caller owns (VR memory label), or null.
    void* CaptureEyeImage() override;
    bool ShouldShowSplashScreen() override;
    void CreateSplashScreen() override;
    int32_t UpdateSplashScreen() override;
    // The SubmitSplashImage parameters: texture, position, size.
    VRDeviceResultPair SubmitSplashImage(const void* parameters) override;
    bool SubmitSplashImageOf(Texture* texture, const Vector3f& position, const Vector3f& size);
    int32_t OnSplashScreenFinished() override;
    // Compositor layers: requests is an XRCompositorLayerRequests, update an XRCompositorLayerUpdate.
    void GetCompositorLayerInfo(int32_t* info) override { m_Layers.GetInfo(info); }
    // Answers whether the layer manager's registration is open, so it follows the manager's state
    // rather than any frame counter kept here.
    bool WasUpdatedThisFrame() override { return m_Layers.IsRegistrationOpen(); }
    int32_t RegisterCompositorLayers(const void* requests, int32_t count) override;
    void UpdateCompositorLayer(int32_t index, const void* update) override;
    RenderTexture* GetCompositorLayerTexture(int32_t index) override { return m_Layers.GetLayerTexture(index); }
    XRCompositorLayerManager& GetCompositorLayers() { return m_Layers; }

    // A plain function pointer, so a lambda with captures can't be passed; whatever the factory
    // needs must be reachable without captured state.
    typedef VRSplashScreen* (*SplashScreenFactory)();
    void SetSplashScreenFactory(SplashScreenFactory factory) { m_SplashScreenFactory = factory; }
    void SetSplashPoseCallback(VRSplashPoseCallback callback) { m_SplashPoseCallback = callback; }
    VRSplashScreen* GetSplashScreen() const { return m_SplashScreen.get(); }

    bool TryGetGPUTimeLastFrame(float* seconds) override;
    bool TryGetDroppedFrameCount(int32_t* count) override;
    bool TryGetFramePresentCount(int32_t* count) override;

    int32_t GetAppPauseRequest() const { return m_AppPauseRequest; }
    int32_t GetDevicePauseRequest() const { return m_DevicePauseRequest; }
    bool AreEyeTexturesLive() override { return m_EyeTexturesLive; }

private:
    // The index is not checked: the array has 9 entries, so 0 to 8 are valid. Any nonzero byte
    // counts as true.
    bool Capability(int index) const { return m_Definition->capabilities[index] != 0; }
    // Takes VRDeviceEvent numbers for the provider's onEvent callback; the argument's meaning
    // depends on the event.
    void SendEvent(int32_t event, intptr_t argument = 0);
    // Takes VRDeviceRenderThreadEvent numbers, which differ from the main-thread ones: shutdown is
    // 9 here but 16 in SendEvent. Both parameters are int32_t, so the compiler accepts a constant
    // from the wrong enum without complaint.
    void SendRenderThreadEvent(int32_t event, intptr_t argument = 0);
    void SyncWithRenderThread();
    void StopRenderingSteps();
    // The frame's eye images: the intermediate set into the provider's, then the mirror view.
    void SubmitEyeTextures();
    void UpdateUserPresence();
    void RegisterHooks();
    void UnregisterHooks();
    Vector3f BoundaryDimensions(int32_t kind);
    void UpdateCameraPoses();
    void UpdateCameraFromNode(Camera& camera);
    Matrix4x4f EyeFrustum(Camera& camera, int32_t eye, float nearOffset, float farOffset);
    // Asks the eye texture manager while one exists and reads 0 otherwise. This is separate from
    // m_EyeTextureLayout, which GetEyeTextureLayout returns, so the two need not agree.
    int32_t ManagerLayout() const { return m_EyeTextures ? m_EyeTextures->GetCurrentLayout() : 0; }
    bool CanDrawOcclusionMesh();
    void DrawOcclusionMeshOfEye(int32_t eye);
    // The built-in occlusion material, made on first use; null without its shader.
    Material* GetOcclusionMaterial();

    const VRDeviceDefinition* m_Definition;
    // Callers test its callbacks for null, which works only if unset entries really are zero; the
    // record has no default initialisers of its own.
    VRDeviceData m_Data;
    std::unique_ptr<VRInput> m_Input;
    int32_t m_SavedOrientation = 0;
    bool m_Enabled = false;
    bool m_DeviceConnected = false;
    // Starts at -1, so a reading of 0 can be told apart from no reading yet.
    int32_t m_UserPresence = -1;
    bool m_ReloadOnReconnect = false;
    bool m_Active = false;
    bool m_EyeTexturesLive = true;
    float m_RenderScale = 1.0f;
    // The value as requested through the setter's side; GetEffectiveRenderViewportScale is the
    // separate query for the scale in effect.
    float m_RenderViewportScale = 1.0f;
    uint32_t m_PendingFence = 0;
    bool m_PauseHandlingActive = false;
    int32_t m_DevicePauseRequest = 0;
    int32_t m_AppPauseRequest = 0;
    bool m_DefinitionQueryUnanswered = false;
    bool m_EyeRenderingIdle = true;
    bool m_PositionalTrackingEnabled = true;
    bool m_HooksRegistered = false;
    std::unordered_map<int32_t, int32_t> m_TrackedIds;
    uint32_t m_FeatureBits = 0;
    uint8_t m_AppliedAudioOutputId[16] = {};
    uint8_t m_AppliedAudioInputId[16] = {};
    std::unique_ptr<VREyeTextureManager> m_EyeTextures;
    bool m_EyeTexturesDirty = false;
    int32_t m_EyeTextureLayout = 0;
    int32_t m_StereoRenderingMode = 0;
    bool m_ViewportScaleSupported = true;
    // -1 outside eye rendering. Code that uses it as an index must check HasActiveEye first.
    int32_t m_CurrentEye = -1;
    int32_t m_EyeCamera = 0;
    Rectf m_EyeCameraRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    float m_ProjectionZoom = 1.0f;
    bool m_UseOcclusionMesh = true;
    float m_OcclusionMeshScale = 1.0f;
    int32_t m_OcclusionMaterial = 0;
    // One byte wide although the getter and setter use int32_t, so a mode outside 0 to 255 would
    // not survive being stored.
    uint8_t m_MirrorMode = 1;
    bool m_ClearBackBufferPending = false;
    int32_t m_MirrorTarget = 0;
    bool m_MirrorTargetAllowed = true;
    // Kept as a texture ID rather than a pointer, so it does not keep the texture alive.
    int32_t m_CaptureTexture = 0;
    int32_t m_CaptureEye = 0;
    std::unique_ptr<VRSplashScreen> m_SplashScreen;
    SplashScreenFactory m_SplashScreenFactory = nullptr;
    VRSplashPoseCallback m_SplashPoseCallback = nullptr;
    // Members are destroyed in reverse order of declaration, so the layers go first, then the
    // splash screen, the eye textures and the input, while m_Data is still there for their
    // destructors. Moving a member changes that order.
    XRCompositorLayerManager m_Layers;
};

// What SubmitSplashImage hands on.
struct VRSplashImageParameters
{
    // Borrowed for the call. The record travels to SubmitSplashImage as a const void pointer, so
    // the compiler can't catch a caller that passes some other type.
    Texture* texture;
    Vector3f position;
    Vector3f size;
};

// Fits the source region (of a texture of sourceSize) to the target region (of a target of
// targetSize) keeping both centres: letterbox 1 shrinks the target region, else the source region.
// Regions and results are normalised; the results are minimum and maximum corners.
void ComputeAspectFitRects(const Vector2f& sourceSize, const Rectf& sourceRect, const Vector2f& targetSize,
    const Rectf& targetRect, int32_t letterbox, Vector2f& sourceMin, Vector2f& sourceMax, Vector2f& targetMin,
    Vector2f& targetMax);
