/*
 * Turns the shell's reports and the scripts' requests into the sizes, orientation and rectangles
 * the engine reads. A screen-size report stores the system size and orientation, then derives the
 * rendering size from the requested resolution. Safe area and cutouts are kept in the system
 * size's units and scaled to the rendering size at each read. An orientation request waits until
 * ClearOrientationRequest, and while it waits it decides the shape of the requested resolution.
 * File-level variables hold the one instance, the idle-timer flag and the brightness.
 */
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "Platform/UIKit/Output.h"
#include "Platform/UIKit/View.h"
#include "PlatformDependent/iPhonePlayer/DeviceSettings.h"
#include "PlatformDependent/iPhonePlayer/LibEntryPoint.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/RenderManager.h"

namespace
{
    ScreenManagerIPhone* s_ScreenManagerIPhone = nullptr;
    bool s_IdleTimerEnabled = true;
    float s_ScreenBrightness = 0.5f;

    int32_t ScreenMaximumFramesPerSecond()
    {
        return plat::MainScreen().maximumFramesPerSecond;
    }
}

ScreenManagerIPhone::ScreenManagerIPhone()
    : m_Cutouts(kMemBootstrap)
    , m_SystemWidth(0)
    , m_SystemHeight(0)
    , m_RenderingWidth(0)
    , m_RenderingHeight(0)
    , m_SafeArea(0, 0, 0, 0)
    , m_Orientation(0)
    , m_IOSRequestedWidth(-1)
    , m_IOSRequestedHeight(-1)
    , m_PendingOrientation(0)
    , m_OrientationRequestPending(false)
    , m_AutoRotationRequested(false)
    , m_AutorotationSettingsChanged(false)
{
}

void ScreenManagerIPhone::CorrectRequestedResolution(int32_t orientation)
{
    // The constructor's -1 and other non-positive sizes stand for no request and must stay as they
    // are.
    if (m_IOSRequestedWidth <= 0 || m_IOSRequestedHeight <= 0)
        return;
    const bool portrait = orientation == 1 || orientation == 2;
    const bool landscape = orientation == 3 || orientation == 4;
    // A request of 1920 x 1080 becomes 1080 x 1920 in orientation 1 or 2. Values such as 0 and 5
    // count as neither portrait nor landscape and leave the shape alone.
    if ((portrait && m_IOSRequestedHeight < m_IOSRequestedWidth) ||
        (landscape && m_IOSRequestedWidth < m_IOSRequestedHeight))
        std::swap(m_IOSRequestedWidth, m_IOSRequestedHeight);
}

void ScreenManagerIPhone::RequestResolution(int32_t width, int32_t height, int32_t fullScreenMode, int32_t refreshRate)
{
    ScreenManager::RequestResolution(width, height, fullScreenMode, refreshRate);
    m_IOSRequestedWidth = width;
    m_IOSRequestedHeight = height;
    // The rendering size does not change here; a later ReportScreenSize with a nonzero orientation
    // takes the request up.
    CorrectRequestedResolution(GetEffectiveOrientation());
}

Resolution ScreenManagerIPhone::GetDisplayResolution()
{
    return Resolution{int32_t(m_SystemWidth), int32_t(m_SystemHeight), ScreenMaximumFramesPerSecond()};
}

Resolution ScreenManagerIPhone::GetCurrentResolution()
{
    return Resolution{m_RenderingWidth, m_RenderingHeight, ScreenMaximumFramesPerSecond()};
}

float ScreenManagerIPhone::GetBrightness()
{
    return LudexGetBrightness();
}

void ScreenManagerIPhone::SetBrightness(float brightness)
{
    LudexSetBrightness(brightness);
}

int32_t ScreenManagerIPhone::GetSleepTimeout()
{
    // The timeout itself is not kept, only whether it was -1: after SetSleepTimeout(60) this still
    // gives 15.
    return IsIdleTimerEnabled() ? 15 : -1;
}

void ScreenManagerIPhone::SetSleepTimeout(int32_t timeout)
{
    SetIdleTimerEnabled(timeout != -1);
}

Rectf ScreenManagerIPhone::GetSafeArea()
{
    // Until a size is reported the scale below would divide by zero, so the whole rendering area
    // is the answer.
    if (m_SystemWidth == 0 || m_SystemHeight == 0)
        return Rectf(0, 0, float(m_RenderingWidth), float(m_RenderingHeight));
    const float sx = float(m_RenderingWidth) / float(m_SystemWidth);
    const float sy = float(m_RenderingHeight) / float(m_SystemHeight);
    // With a system height of 2000 and a rendering height of 1000, sy is 0.5 and an edge at 141
    // becomes 70.5, rounded to 71.
    return Rectf(std::round(m_SafeArea.x * sx), std::round(m_SafeArea.y * sy), std::round(m_SafeArea.width * sx),
        std::round(m_SafeArea.height * sy));
}

void ScreenManagerIPhone::GetCutouts(dynamic_array<Rectf>& cutouts)
{
    cutouts.clear();
    if (m_SystemWidth == 0 || m_SystemHeight == 0)
        return;
    const float sx = float(m_RenderingWidth) / float(m_SystemWidth);
    const float sy = float(m_RenderingHeight) / float(m_SystemHeight);
    // Cutouts are truncated where the safe area is rounded, so the same 70.5 gives 70 here.
    for (const Rectf& c : m_Cutouts)
        cutouts.push_back(
            Rectf(std::trunc(c.x * sx), std::trunc(c.y * sy), std::trunc(c.width * sx), std::trunc(c.height * sy)));
}

float ScreenManagerIPhone::GetDPI()
{
    return LudexGetScreenDPI();
}

bool ScreenManagerIPhone::GetDisplaySize(int32_t index, int32_t& width, int32_t& height)
{
    const DisplayRecord* record = GetDisplayByIndex(index);
    if (record == nullptr)
        return false;
    width = record->width;
    height = record->height;
    return true;
}

int32_t ScreenManagerIPhone::RequestOrientation(int32_t orientation)
{
    ScreenManager::RequestOrientation(orientation);
    // 5 asks for auto-rotation; it is stored without a look at the supported mask.
    if (orientation == 5)
    {
        m_PendingOrientation = 5;
        m_AutoRotationRequested = true;
        m_OrientationRequestPending = true;
    }
    else
    {
        if (orientation == 2 && !LudexDeviceSupportsUpsideDown())
        {
            plat::Printf("This device does not support UpsideDown orientation, so we use Portrait instead.\n");
            orientation = 1;
        }
        // The range check comes first because the shift is only defined for small non-negative
        // counts. A refused value leaves an earlier pending request untouched, and the caller gets
        // the orientation in effect instead.
        if (orientation >= 0 && orientation < 31 && (LudexGetSupportedOrientationMask() & (1 << orientation)) != 0)
        {
            m_PendingOrientation = orientation;
            m_AutoRotationRequested = false;
            m_OrientationRequestPending = true;
        }
        else
            orientation = GetEffectiveOrientation();
    }
    CorrectRequestedResolution(orientation);
    return orientation;
}

void ScreenManagerIPhone::SetScreenOrientation(int32_t)
{
    plat::Printf("DO NOT CALL ScreenManagerIPhone::SetScreenOrientation\n");
}

void ScreenManagerIPhone::SetAllowedAutorotation(int32_t bits, bool enabled)
{
    ScreenManager::SetAllowedAutorotation(bits, enabled);
    // Raised even when the call changes nothing, and kept until ClearOrientationRequest.
    m_AutorotationSettingsChanged = true;
}

void ScreenManagerIPhone::SetCutouts(const dynamic_array<Rectf>& cutouts)
{
    m_Cutouts = cutouts;
}

int32_t ScreenManagerIPhone::ReportScreenSize(uint32_t width, uint32_t height, int32_t orientation)
{
    m_SystemWidth = width;
    m_SystemHeight = height;
    m_Orientation = orientation;
    // Orientation 0 is stored, but the rendering size and the requested resolution keep their
    // earlier values.
    if (orientation == 0)
        return 0;
    // The reported size wins over the reported orientation: 2000 x 1000 with orientation 1 is
    // taken as 3, and with 2 as 4.
    if (height < width && (orientation == 1 || orientation == 2))
        orientation = orientation == 1 ? 3 : 4;
    else if (width < height && (orientation == 3 || orientation == 4))
        orientation = orientation == 3 ? 2 : 1;
    m_Orientation = orientation;
    CorrectRequestedResolution(orientation);
    // Must follow the correction above, which may have swapped the requested sides. Each side
    // falls back to the system size on its own.
    m_RenderingWidth = m_IOSRequestedWidth > 0 ? m_IOSRequestedWidth : int32_t(width);
    m_RenderingHeight = m_IOSRequestedHeight > 0 ? m_IOSRequestedHeight : int32_t(height);
    return orientation;
}

void ScreenManagerIPhone::ReportSafeArea(float x, float y, float width, float height)
{
    m_SafeArea = Rectf(x, y, width, height);
}

void ScreenManagerIPhone::ReportCutouts(const float* xs, const float* ys, const float* widths, const float* heights,
    int count)
{
    dynamic_array<Rectf> cutouts(kMemTempAlloc);
    // Size and orientation come from the last ReportScreenSize, so that report has to be made
    // before this one.
    const float w = float(m_SystemWidth), h = float(m_SystemHeight);
    // A null array or a count of 0 yields an empty list, which still replaces the stored cutouts.
    for (int i = 0; i < count && xs && ys && widths && heights; ++i)
    {
        const float x = xs[i], y = ys[i], cw = widths[i], ch = heights[i];
        switch (m_Orientation)
        {
            case 2: cutouts.push_back(Rectf(w - x - cw, h - y - ch, cw, ch)); break;
            // Rectangles arrive in the frame of orientation 1 and are turned into the current one.
            // On a 2000 x 1000 screen, x 400, y 0, size 200 x 60 becomes x 1940, y 400, size 60 x
            // 200; in orientation 4 it becomes x 0, y 400 with the same size.
            case 3: cutouts.push_back(Rectf(w - y - ch, x, ch, cw)); break;
            case 4: cutouts.push_back(Rectf(y, h - x - cw, ch, cw)); break;
            default: cutouts.push_back(Rectf(x, y, cw, ch)); break;
        }
    }
    SetCutouts(cutouts);
}

void ScreenManagerIPhone::SetRenderingSize(int32_t width, int32_t height)
{
    m_RenderingWidth = width;
    m_RenderingHeight = height;
    // Cameras whose aspect follows the screen take the new shape.
    GetRenderManager().ResetAspectOfOnScreenCameras();
}

int32_t ScreenManagerIPhone::GetEffectiveOrientation() const
{
    // While a request for auto-rotation is pending this returns 5, which is not a real
    // orientation.
    return m_OrientationRequestPending ? m_PendingOrientation : m_Orientation;
}

void ScreenManagerIPhone::ClearOrientationRequest()
{
    // m_AutoRotationRequested is left alone, so the choice between auto-rotation and a fixed
    // orientation outlasts the request.
    m_AutorotationSettingsChanged = false;
    m_OrientationRequestPending = false;
    m_PendingOrientation = 0;
}

ScreenManagerIPhone& GetScreenManagerIPhone()
{
    if (s_ScreenManagerIPhone == nullptr)
    {
        s_ScreenManagerIPhone = LUDEX_NEW(ScreenManagerIPhone, kMemBootstrap)();
        SetScreenManager(s_ScreenManagerIPhone);
    }
    return *s_ScreenManagerIPhone;
}

void DestroyScreenManagerIPhone()
{
    if (s_ScreenManagerIPhone == nullptr)
        return;
    // The engine's pointer is cleared before the delete so that it does not dangle, and only if it
    // still names this instance.
    if (&GetScreenManager() == s_ScreenManagerIPhone)
        SetScreenManager(nullptr);
    LUDEX_DELETE(s_ScreenManagerIPhone, kMemBootstrap);
    s_ScreenManagerIPhone = nullptr;
}

bool IsIdleTimerEnabled()
{
    return s_IdleTimerEnabled;
}

void SetIdleTimerEnabled(bool enabled)
{
    s_IdleTimerEnabled = enabled;
}

float LudexGetBrightness()
{
    return s_ScreenBrightness;
}

void LudexSetBrightness(float brightness)
{
    // Clamps to 0..1, so 1.7 is stored as 1.
    s_ScreenBrightness = brightness < 0 ? 0 : brightness > 1 ? 1 : brightness;
}
