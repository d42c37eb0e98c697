// The phone's screen manager: it stores what the shell reports (screen size, interface orientation,
// safe area, cutouts) and what scripts request (resolution, orientation, allowed auto-rotation),
// reconciles the two, and keeps the requests the shell polls once per frame. Main thread only.
#pragma once

#include "Runtime/Graphics/ScreenManager.h"

class ScreenManagerIPhone : public ScreenManager
{
public:
    ScreenManagerIPhone();

    void RequestResolution(int32_t width, int32_t height, int32_t fullScreenMode, int32_t refreshRate) override;
    bool SetResolutionImmediate(int32_t, int32_t, int32_t, int32_t) override { return true; }
    Resolution GetDisplayResolution() override;
    Resolution GetCurrentResolution() override;
    float GetBrightness() override;
    void SetBrightness(float brightness) override;
    int32_t GetSleepTimeout() override;
    void SetSleepTimeout(int32_t timeout) override;
    int32_t GetWidth() override { return m_RenderingWidth; }
    int32_t GetHeight() override { return m_RenderingHeight; }
    Rectf GetSafeArea() override;
    void GetCutouts(dynamic_array<Rectf>& cutouts) override;
    float GetDPI() override;
    // The rendering size of a connected display's record.
    bool GetDisplaySize(int32_t index, int32_t& width, int32_t& height) override;
    int32_t RequestOrientation(int32_t orientation) override;
    int32_t GetScreenOrientation() override { return m_Orientation; }
    void SetScreenOrientation(int32_t orientation) override;
    void SetAllowedAutorotation(int32_t bits, bool enabled) override;
    virtual void SetCutouts(const dynamic_array<Rectf>& cutouts);

    // The shell's reports.
    int32_t ReportScreenSize(uint32_t width, uint32_t height, int32_t orientation);
    void ReportSafeArea(float x, float y, float width, float height);
    void ReportCutouts(const float* xs, const float* ys, const float* widths, const float* heights, int count);
    void SetRenderingSize(int32_t width, int32_t height);
    uint32_t GetSystemWidth() const { return m_SystemWidth; }
    uint32_t GetSystemHeight() const { return m_SystemHeight; }
    // The scripts' requested resolution, in the current orientation's shape; 0 or less is none.
    int32_t GetRequestedWidth() const { return m_IOSRequestedWidth; }
    int32_t GetRequestedHeight() const { return m_IOSRequestedHeight; }

    // The request state the shell polls.
    int32_t GetEffectiveOrientation() const;
    bool IsOrientationRequestPending() const { return m_OrientationRequestPending; }
    bool IsAutoRotationRequested() const { return m_AutoRotationRequested; }
    bool AutorotationSettingsChanged() const { return m_AutorotationSettingsChanged; }
    void ClearOrientationRequest();

private:
    void CorrectRequestedResolution(int32_t orientation);

    dynamic_array<Rectf> m_Cutouts;
    uint32_t m_SystemWidth;
    uint32_t m_SystemHeight;
    int32_t m_RenderingWidth;
    int32_t m_RenderingHeight;
    Rectf m_SafeArea;
    int32_t m_Orientation;
    int32_t m_IOSRequestedWidth;
    int32_t m_IOSRequestedHeight;
    int32_t m_PendingOrientation;
    bool m_OrientationRequestPending;
    bool m_AutoRotationRequested;
    bool m_AutorotationSettingsChanged;
};

// The process's screen manager, made on first use and installed as the engine's.
ScreenManagerIPhone& GetScreenManagerIPhone();
void DestroyScreenManagerIPhone();

// The system idle timer (the screen sleeps while it is enabled).
bool IsIdleTimerEnabled();
void SetIdleTimerEnabled(bool enabled);
// The main screen's brightness, 0..1.
float LudexGetBrightness();
void LudexSetBrightness(float brightness);
