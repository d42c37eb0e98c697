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
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    Camera* StackCamera(int32_t instanceID)
    {
        return dynamic_cast<Camera*>(static_cast<Object*>(PPtr<Object>::FromInstanceID(instanceID)));
    }

    bool TierHDR()
    {
        const GraphicsSettings* settings = GetGraphicsSettingsPtr();
        return settings != nullptr && settings->GetTierSettings(0).useHDR;
    }

    bool IsDeferredPath(Camera& camera)
    {
        const int32_t path = camera.GetEffectiveRenderingPath();
        return path == 2 || path == 3;
    }

    // Flags 0x86: mips off, automatic mips and vertical flip allowed, sRGB as the format says.
    constexpr uint32_t kIntermediateFlags = kRTFlagAutoGenerateMips | kRTFlagSRGB | kRTFlagAllowVerticalFlip;
}

bool CameraTargetInfo::SameTarget(const CameraTargetInfo& other) const
{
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
    return std::min(std::max(samples, 1), 8);
}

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
        if (previous == nullptr || !info.SameTarget(stacks.back().info))
            stacks.emplace_back();
        previous = &info;
        CameraStack& stack = stacks.back();
        stack.cameras.push_back(camera->GetInstanceID());
        stack.forceIntermediate |= camera->GetImageFilters().HasImageFilters() || camera->GetForceIntoRT();
        stack.commandBufferFilters |= camera->GetImageFilters().HasCommandBufferFilters();
        stack.hdr |= camera->GetHDR();
        stack.deferred |= IsDeferredPath(*camera);
        stack.msaa |= camera->GetAllowMSAA();
        // No device here scales its targets dynamically.
        stack.hasCommandBuffers |= camera->GetCommandBufferCount() > 0;
        stack.info = info;
    }
    for (CameraStack& stack : stacks)
    {
        if (stack.deferred || GetMSAASampleCount() <= 1)
            stack.msaa = false;
        stack.hdr = stack.hdr && TierHDR();
    }
}

void CameraStackState::Init()
{
    std::fill(m_Temporaries, m_Temporaries + kBuiltinTargetCount, nullptr);
    m_Intermediate = nullptr;
    m_TargetType = kCameraStackBackBuffer;
    m_CurrentCamera = m_FirstCamera = m_LastCamera = nullptr;
    m_Info = CameraTargetInfo();
    m_ForceIntermediate = m_CommandBufferFilters = m_HDR = m_Deferred = m_MSAA = false;
    m_DynamicResolution = m_HasCommandBuffers = false;
    m_IsFirstStack = false;
}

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
    m_TargetType = DecideTargetType();
}

void CameraStackState::SetupForSingleCamera(Camera& camera)
{
    m_IsFirstStack = true;
    m_ForceIntermediate = camera.GetImageFilters().HasImageFilters() || camera.GetForceIntoRT();
    m_CommandBufferFilters = camera.GetImageFilters().HasCommandBufferFilters();
    m_HDR = camera.GetHDR() && TierHDR();
    m_Deferred = IsDeferredPath(camera);
    m_MSAA = !m_Deferred && camera.GetAllowMSAA() && GetMSAASampleCount() > 1;
    m_DynamicResolution = false;
    m_HasCommandBuffers = camera.GetCommandBufferCount() > 0;
    m_Info = GetCameraTargetInfo(camera);
    m_FirstCamera = m_LastCamera = m_CurrentCamera = &camera;
    m_TargetType = DecideTargetType();
}

int CameraStackState::DecideTargetType() const
{
    if (RenderTexture* target = m_Info.targetTexture)
    {
        const GraphicsFormat format = GraphicsFormat(target->GetColorFormat());
        if (m_CommandBufferFilters)
            return kCameraStackIntermediate;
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
    if (m_MSAA || GetMSAASampleCount() == 1)
        return kCameraStackBackBuffer;
    // The back buffer is multisampled but the stack does not want multisampling.
    return kCameraStackIntermediate;
}

bool CameraStackState::NeedsIntermediateFill() const
{
    if (m_TargetType == kCameraStackCameraTarget || m_TargetType == kCameraStackBackBuffer || !IsFirstCamera() ||
        m_CurrentCamera == nullptr)
        return false;
    const uint32_t clear = m_CurrentCamera->GetClearFlags();
    return clear == kCameraClearDepthOnly || clear == kCameraClearNothing;
}

bool CameraStackState::IsDynamicallyScaled() const
{
    if (m_Info.targetTexture != nullptr)
        return m_Info.targetTexture->IsDynamicallyScaled();
    return m_DynamicResolution;
}

RenderTexture* CameraStackState::GetIntermediate()
{
    if (m_Intermediate != nullptr)
        return m_Intermediate;
    RenderTextureDesc desc;
    desc.width = desc.height = -1;
    desc.volumeDepth = 1;
    desc.mipCount = -1;
    desc.colorFormat = Camera::GetDefaultColorFormat(m_HDR, m_Deferred, true);
    desc.depthFormat = 2;
    desc.dimension = kTexDim2D;
    desc.antiAliasing = m_MSAA ? GetMSAASampleCount() : 1;
    desc.flags = kIntermediateFlags | (IsDynamicallyScaled() ? kRTFlagUseDynamicScale : 0u);
    m_Intermediate = GetRenderBufferManager().GetTempBufferFromDesc(desc);
    if (m_Intermediate != nullptr)
        m_Intermediate->SetName("Camera Target");
    return m_Intermediate;
}

RenderTexture* CameraStackState::GetCurrentColorTarget()
{
    switch (m_TargetType)
    {
        case kCameraStackCameraTarget: return m_Info.targetTexture;
        case kCameraStackBackBuffer:
        case kCameraStackEyeTexture: return nullptr;
        default: return GetIntermediate();
    }
}

RenderTexture* CameraStackState::GetCameraOwnTarget(bool source)
{
    if (m_TargetType == kCameraStackBackBuffer)
        return nullptr;
    if (m_TargetType == kCameraStackCameraTarget)
        return m_Info.targetTexture;
    if (m_TargetType == kCameraStackIntermediate)
    {
        if (!source && IsLastCamera())
            return GetFinalTarget();
        return GetIntermediate();
    }
    LUDEX_LOG_ERROR("Unknown camera stack stereo target type: %d.", m_TargetType);
    return nullptr;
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
    if (m_TargetType == kCameraStackBackBuffer || m_CurrentCamera == nullptr)
        return nullptr;
    return dynamic_cast<RenderTexture*>(m_CurrentCamera->GetTargetTexture());
}

RenderTexture* CameraStackState::GetTemporaryBuiltinTarget(int type, int width, int height, int depthFormat,
    int colorFormat, uint32_t flags, int samples)
{
    if (type == kBuiltinTargetActive)
        return RenderTexture::GetActiveFromDevice(0);
    if (type < 0 || type >= kBuiltinTargetCount)
        return nullptr;
    if (m_Temporaries[type] != nullptr)
        return m_Temporaries[type];
    if (IsDynamicallyScaled())
        flags |= kTempBufferDynamicScale;
    RenderTexture* texture = GetRenderBufferManager().GetTempBufferWithVolumeDepth(width, height, 1, depthFormat,
        colorFormat, flags, samples);
    if (texture == nullptr)
    {
        LUDEX_LOG_ERROR(
            "Failed to create temporary builtin render texture (type %i size %ix%i color format %i depth format %i)",
            type, width, height, colorFormat, depthFormat);
    }
    m_Temporaries[type] = texture;
    return texture;
}

RenderTexture* CameraStackState::FindTemporaryBuiltinTarget(int type) const
{
    if (type == kBuiltinTargetActive)
        return RenderTexture::GetActiveFromDevice(0);
    return type >= 0 && type < kBuiltinTargetCount ? m_Temporaries[type] : nullptr;
}

void CameraStackState::ReleaseTemporaries()
{
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    for (RenderTexture*& texture : m_Temporaries)
    {
        if (texture != nullptr && pool != nullptr)
            pool->ReleaseTempBuffer(texture);
        texture = nullptr;
    }
    if (m_Intermediate != nullptr && pool != nullptr)
        pool->ReleaseTempBuffer(m_Intermediate);
    m_Intermediate = nullptr;
}

SingleCameraStackScope::SingleCameraStackScope(Camera& camera)
{
    RenderManager& manager = GetRenderManager();
    m_PreviousCamera = manager.GetCurrentCamera();
    m_PreviousState = manager.GetCurrentStackState();
    manager.SetCurrentStackState(&m_State);
    manager.SetCurrentCamera(&camera);
    m_State.SetupForSingleCamera(camera);
}

SingleCameraStackScope::~SingleCameraStackScope()
{
    m_State.ReleaseTemporaries();
    RenderManager& manager = GetRenderManager();
    manager.SetCurrentCamera(m_PreviousCamera);
    manager.SetCurrentStackState(m_PreviousState);
}
