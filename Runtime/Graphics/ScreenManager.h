// The engine's view of the screen: size and resolution requests, brightness, DPI, safe area and
// cutouts, and the orientation with the set that auto-rotation may choose. One instance exists,
// made by the platform layer as its own subclass and reached through GetScreenManager. Main thread.
#pragma once

#include <cstdint>

#include "Runtime/Math/Rect.h"
#include "Runtime/Utilities/dynamic_array.h"

struct Resolution
{
    int32_t width;
    int32_t height;
    int32_t refreshRate;
};

class ScreenManager
{
public:
    ScreenManager() {}
    virtual ~ScreenManager() {}
    ScreenManager(const ScreenManager&) = delete;
    ScreenManager& operator=(const ScreenManager&) = delete;

    // Stores the pending request; -1 leaves a value as it is.
    virtual void RequestResolution(int32_t width, int32_t height, int32_t fullScreenMode, int32_t refreshRate);
    // Hands the pending request to SetResolutionImmediate once; false when nothing was pending.
    virtual bool ApplyRequestedResolution();
    virtual bool CanApplyResolution() { return true; }
    virtual bool SetResolutionImmediate(int32_t, int32_t, int32_t, int32_t) { return false; }
    virtual Resolution GetDisplayResolution() { return GetCurrentResolution(); }
    virtual Resolution GetCurrentResolution() { return Resolution{GetWidth(), GetHeight(), 0}; }
    virtual float GetBrightness() { return 1.0f; }
    virtual void SetBrightness(float) {}
    // Seconds before the screen sleeps; -1 never.
    virtual int32_t GetSleepTimeout() { return -1; }
    virtual void SetSleepTimeout(int32_t) {}
    virtual int32_t GetWidth() = 0;
    virtual int32_t GetHeight() = 0;
    virtual Rectf GetSafeArea() { return Rectf(0, 0, float(GetWidth()), float(GetHeight())); }
    virtual void GetCutouts(dynamic_array<Rectf>& cutouts) { cutouts.clear(); }
    virtual float GetDPI() { return 0.0f; }
    virtual int32_t GetFullscreenMode() { return m_FullScreenMode; }
    // Orientations: 1 portrait, 2 portrait upside down, 3 landscape left, 4 landscape right,
    // 5 auto-rotation.
    virtual int32_t RequestOrientation(int32_t orientation)
    {
        m_RequestedOrientation = orientation;
        return orientation;
    }
    virtual int32_t GetScreenOrientation() { return m_ScreenOrientation; }
    virtual void SetScreenOrientation(int32_t orientation) { m_ScreenOrientation = orientation; }
    // Mask bits: 1 portrait, 2 portrait upside down, 4 landscape left, 8 landscape right.
    virtual void SetAllowedAutorotation(int32_t bits, bool enabled);

    int32_t GetAllowedAutorotationMask() const { return m_AllowedAutorotationMask; }
    int32_t GetRequestedOrientation() const { return m_RequestedOrientation; }
    int32_t GetRequestedWidth() const { return m_RequestedWidth; }
    int32_t GetRequestedHeight() const { return m_RequestedHeight; }

protected:
    int32_t m_RequestedWidth = -1;
    int32_t m_RequestedHeight = -1;
    int32_t m_RequestedFullScreenMode = -1;
    int32_t m_RequestedRefreshRate = -1;
    int32_t m_FullScreenMode = -1;
    int32_t m_AllowedAutorotationMask = 0;
    int32_t m_ScreenOrientation = 1;
    int32_t m_RequestedOrientation = 0;
};

// The screen manager; null before the platform layer made it.
ScreenManager* GetScreenManagerPtr();
ScreenManager& GetScreenManager();
// The platform layer installs its screen manager (null removes it; the caller owns it).
void SetScreenManager(ScreenManager* manager);
