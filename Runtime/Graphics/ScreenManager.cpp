#include "Runtime/Graphics/ScreenManager.h"

namespace
{
    ScreenManager* s_ScreenManager = nullptr;
}

void ScreenManager::RequestResolution(int32_t width, int32_t height, int32_t fullScreenMode, int32_t refreshRate)
{
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    m_RequestedFullScreenMode = fullScreenMode;
    m_RequestedRefreshRate = refreshRate;
}

bool ScreenManager::ApplyRequestedResolution()
{
    if (!CanApplyResolution())
        return false;
    if (m_RequestedWidth == -1 && m_RequestedHeight == -1 && m_RequestedFullScreenMode == -1 &&
        m_RequestedRefreshRate == -1)
        return false;
    const int32_t width = m_RequestedWidth != -1 ? m_RequestedWidth : GetWidth();
    const int32_t height = m_RequestedHeight != -1 ? m_RequestedHeight : GetHeight();
    const int32_t mode = m_RequestedFullScreenMode != -1 ? m_RequestedFullScreenMode : GetFullscreenMode();
    const int32_t refresh = m_RequestedRefreshRate != -1 ? m_RequestedRefreshRate : 0;
    SetResolutionImmediate(width, height, mode, refresh);
    m_RequestedWidth = m_RequestedHeight = m_RequestedFullScreenMode = m_RequestedRefreshRate = -1;
    return true;
}

void ScreenManager::SetAllowedAutorotation(int32_t bits, bool enabled)
{
    if (enabled)
        m_AllowedAutorotationMask |= bits;
    else
        m_AllowedAutorotationMask &= ~bits;
}

ScreenManager* GetScreenManagerPtr()
{
    return s_ScreenManager;
}

ScreenManager& GetScreenManager()
{
    return *s_ScreenManager;
}

void SetScreenManager(ScreenManager* manager)
{
    s_ScreenManager = manager;
}
