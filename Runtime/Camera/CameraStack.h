// Camera stacks: consecutive cameras that draw into the same place share one stack, whose state
// decides where they render (their target texture, the back buffer or one shared intermediate),
// hands out the per-stack built-in temporaries by type, and gives the image filters their source
// and destination. A stereo stack draws into the VR device's eye textures or a stereo intermediate
// made from their description. Main thread only.
#pragma once

#include <cstdint>

#include "Runtime/Graphics/StereoRenderTexture.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Utilities/dynamic_array.h"

class Camera;
struct RenderSurfaceBase;
class RenderTexture;

enum CameraStackTargetType
{
    kCameraStackIntermediate = 0,
    kCameraStackCameraTarget = 1,
    kCameraStackBackBuffer = 2,
    kCameraStackStereoIntermediate = 3,
    kCameraStackEyeTexture = 4,
    kCameraStackStereoIntermediateMSAA = 5,
};

enum
{
    kBuiltinTargetActive = 1,
    kBuiltinTargetCount = 20,
};

// Where a camera draws; equal records (but for the unmarked fields) stack together.
struct CameraTargetInfo
{
    Rectf viewport;
    RenderTexture* targetTexture = nullptr;
    RenderSurfaceBase* colorBuffers[8] = {};
    RenderSurfaceBase* depthBuffer = nullptr;
    int32_t reserved = 0;
    // Not compared: set colour buffers that are not the back buffer's.
    int32_t extraColorBufferCount = 0;
    bool stereo = false;
    // Not compared.
    int32_t vrValue = 0;

    bool SameTarget(const CameraTargetInfo& other) const;
};

CameraTargetInfo GetCameraTargetInfo(Camera& camera);

struct CameraStack
{
    dynamic_array<int32_t> cameras;
    CameraTargetInfo info;
    bool forceIntermediate = false;
    bool commandBufferFilters = false;
    bool hdr = false;
    bool deferred = false;
    bool msaa = false;
    bool dynamicResolution = false;
    bool hasCommandBuffers = false;
};

// Groups the enabled cameras, in the given order, into stacks.
void BuildCameraStacks(const dynamic_array<Camera*>& cameras, dynamic_array<CameraStack>& stacks);

// 1 without multisampled render targets, else the quality level's anti-aliasing within [1, 8].
int GetMSAASampleCount();

// A VR eye-texture size times a viewport size, rounded: the size of a stereo camera's screen-sized
// targets.
int EyeScaled(int size, float viewportSize);

class CameraStackState
{
public:
    CameraStackState() { Init(); }
    ~CameraStackState() { ReleaseTemporaries(); }
    CameraStackState(const CameraStackState&) = delete;
    CameraStackState& operator=(const CameraStackState&) = delete;

    void Init();
    void SetupFromStack(const CameraStack& stack, bool isFirstStack);
    void SetupForSingleCamera(Camera& camera);
    void SetCurrentCamera(Camera* camera) { m_CurrentCamera = camera; }
    Camera* GetCurrentCamera() const { return m_CurrentCamera; }
    // The eye being drawn (0 left, 1 right; 2 on: the VR device's further views, each drawn straight
    // into its own texture); a stereo camera sets it for each eye.
    void SetEyeIndex(int eye) { m_EyeIndex = eye; }
    int GetEyeIndex() const { return m_EyeIndex; }
    Camera* GetLeftEyeCamera() const { return m_LeftEyeCamera; }
    Camera* GetRightEyeCamera() const { return m_RightEyeCamera; }
    // After the stack's cameras: a stereo stack hands its intermediate to the VR device.
    void SubmitStereoFrame();
    // Returns every temporary and the intermediate to the pool.
    void ReleaseTemporaries();

    int GetTargetType() const { return m_TargetType; }
    bool IsLastCamera() const { return m_CurrentCamera == m_LastCamera; }
    bool IsFirstCamera() const { return m_CurrentCamera == m_FirstCamera; }
    bool NeedsIntermediateFill() const;
    void SetTargetTexture(RenderTexture* texture) { m_Info.targetTexture = texture; }
    RenderTexture* GetTargetTexture() const { return m_Info.targetTexture; }

    // Where cameras render now; the intermediate is made on first use.
    RenderTexture* GetCurrentColorTarget();
    // The image filters' source and destination, and the target after the last filters (null: the
    // back buffer).
    RenderTexture* GetSourceTarget();
    RenderTexture* GetDestinationTarget();
    RenderTexture* GetFinalTarget() const;

    // One texture per type and stack; type 1 is whatever is active on the device.
    RenderTexture* GetTemporaryBuiltinTarget(int type, int width, int height, int depthFormat, int colorFormat,
        uint32_t flags, int samples);
    RenderTexture* FindTemporaryBuiltinTarget(int type) const;

    bool GetHDR() const { return m_HDR; }
    bool GetMSAA() const { return m_MSAA; }
    bool GetForceIntermediate() const { return m_ForceIntermediate; }

private:
    int DecideTargetType() const;
    int DecideStereoTargetType() const;
    void FindEyeCameras(const CameraStack& stack);
    bool IsDynamicallyScaled() const;
    bool DrawsFurtherView() const;
    RenderTexture* GetIntermediate();
    RenderTexture* GetCameraOwnTarget(bool source);
    RenderTexture* GetStereoOwnTarget(bool source);

    RenderTexture* m_Temporaries[kBuiltinTargetCount];
    StereoRenderTexture m_Intermediate;
    int m_TargetType;
    int m_EyeIndex;
    Camera* m_CurrentCamera;
    Camera* m_FirstCamera;
    Camera* m_LastCamera;
    Camera* m_LeftEyeCamera;
    Camera* m_RightEyeCamera;
    CameraTargetInfo m_Info;
    bool m_ForceIntermediate;
    bool m_CommandBufferFilters;
    bool m_HDR;
    bool m_Deferred;
    bool m_MSAA;
    bool m_DynamicResolution;
    bool m_IsFirstStack;
    bool m_HasCommandBuffers;
    // A camera of the stack has a command buffer that resolves multisampled targets.
    bool m_ResolveSensitiveCommandBuffers;
};

// A one-camera stack for a render outside the frame's camera loop; the previous camera (when it
// still lives: the render's callbacks may destroy it) and stack state come back at the end.
class SingleCameraStackScope
{
public:
    explicit SingleCameraStackScope(Camera& camera);
    ~SingleCameraStackScope();
    SingleCameraStackScope(const SingleCameraStackScope&) = delete;
    SingleCameraStackScope& operator=(const SingleCameraStackScope&) = delete;

private:
    CameraStackState m_State;
    int32_t m_PreviousCameraID;
    CameraStackState* m_PreviousState;
};
