// The engine's view of the screen: size and resolution requests, full-screen mode, brightness, DPI,
// safe area and cutouts, the orientation with the set that auto-rotation may choose, and the cursor
// state. One instance exists, made by the platform layer as its own subclass and reached through
// GetScreenManager. Main thread.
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

class LowerResBlitTexture;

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
    // Called for each connected display before it is presented.
    virtual void SelectDisplay(int32_t) {}
    virtual void GetResolutions(dynamic_array<Resolution>& resolutions) { resolutions.clear(); }
    virtual Resolution GetDisplayResolution() { return GetCurrentResolution(); }
    virtual Resolution GetCurrentResolution() { return Resolution{GetWidth(), GetHeight(), 0}; }
    virtual float GetBrightness() { return 1.0f; }
    virtual void SetBrightness(float) {}
    // The base shows the cursor; a platform that keeps the setting answers it.
    virtual bool GetShowCursor() { return true; }
    virtual void SetShowCursor(bool) {}
    // True when the platform keeps the cursor locked by itself.
    virtual bool IsCursorLockHandledByPlatform() { return false; }
    // Seconds before the screen sleeps; -1 never.
    virtual int32_t GetSleepTimeout() { return -1; }
    virtual void SetSleepTimeout(int32_t) {}
    virtual bool GetIsCursorInsideWindow() { return m_CursorInsideWindow; }
    // Stores the flag and shows the cursor only while it is not locked, keeping the visibility setting.
    virtual void SetIsCursorInsideWindow(bool inside);
    virtual int32_t GetWidth() = 0;
    virtual int32_t GetHeight() = 0;
    virtual Rectf GetSafeArea() { return Rectf(0, 0, float(GetWidth()), float(GetHeight())); }
    virtual void GetCutouts(dynamic_array<Rectf>& cutouts) { cutouts.clear(); }
    // Requests the current values (or the pending ones), refresh rate 0.
    virtual void RequestCurrentResolution();
    virtual float GetDPI() { return 0.0f; }
    // Whether the display shows a stereo pair; no screen here does.
    virtual bool IsStereoscopic() { return false; }
    // False only for the do-nothing manager GetScreenManager answers before the platform layer
    // installs its own.
    virtual bool IsRegistered() const { return true; }
    // Modes -1, 0, 1 and 2 are full-screen; 3 is windowed.
    virtual bool GetIsFullscreen();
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
    virtual void ApplyCursorLock(int32_t) {}
    // The size of display `index` (not the main one) from the platform; false when there is none.
    virtual bool GetDisplaySize(int32_t, int32_t&, int32_t&) { return false; }

    // The script API's switch: windowed screens request the player settings' full-screen mode (1
    // unless it is 0, 1 or 2); full-screen ones switched off request mode 3.
    void SetIsFullscreen(bool fullscreen);
    // The player settings' full-screen mode, set by the settings when they load (whichever screen
    // manager is installed then or later).
    static void SetPlayerFullscreenMode(int32_t mode);
    // The lower-resolution blit texture, made on first use (hide flags 61) and kept.
    LowerResBlitTexture* GetLowerResBlitTexture();
    // A per-frame step: whether the mouse is inside the screen. Skipped in batch mode.
    void UpdateCursorInsideWindow();
    void UpdateCursorInsideWindow(float mouseX, float mouseY);
    void SetCursorLockMode(int32_t mode);
    int32_t GetCursorLockMode() const { return m_RequestedCursorLockMode; }
    void SetCursorLockAllowed(bool allowed, int32_t suppressionBit);
    void UpdateCursorLock();
    int32_t GetAppliedCursorLockMode() const { return m_AppliedCursorLockMode; }
    void SetCursorVisible(bool visible) { m_CursorVisible = visible; }
    Rectf GetDisplayRect(int32_t index);
    // Launch-time set-up from the player settings.
    void SetAllowedAutorotationsFromPlayerSettings(bool portrait, bool portraitUpsideDown, bool landscapeRight,
        bool landscapeLeft);
    void RequestDefaultOrientation(int32_t index);

    int32_t GetAllowedAutorotationMask() const { return m_AllowedAutorotationMask; }
    int32_t GetRequestedOrientation() const { return m_RequestedOrientation; }
    int32_t GetRequestedWidth() const { return m_RequestedWidth; }
    int32_t GetRequestedHeight() const { return m_RequestedHeight; }
    int32_t GetRequestedFullscreenMode() const { return m_RequestedFullScreenMode; }

protected:
    int32_t m_RequestedWidth = -1;
    int32_t m_RequestedHeight = -1;
    int32_t m_RequestedFullScreenMode = -1;
    int32_t m_RequestedRefreshRate = -1;
    int32_t m_RequestedCursorLockMode = 0;
    int32_t m_AppliedCursorLockMode = 0;
    int32_t m_CursorLockSuppression = 0;
    bool m_CursorVisible = true;
    bool m_CursorInsideWindow = false;
    int32_t m_FullScreenMode = -1;
    int32_t m_AllowedAutorotationMask = 0;
    // Its instance ID, so that a texture destroyed meanwhile is made again.
    int32_t m_LowerResBlitTexture = 0;
    int32_t m_ScreenOrientation = 1;
    int32_t m_RequestedOrientation = 0;
};

// The screen manager the platform layer installed; until then a do-nothing manager: a 0 by 0
// screen whose requests nobody makes (callers that change the screen ask IsRegistered). Never null.
ScreenManager& GetScreenManager();
// The platform layer installs its screen manager (null puts the do-nothing one back; the caller
// owns it).
void SetScreenManager(ScreenManager* manager);
