/*
 * Keeps screen changes as pending requests and passes them to the platform's overrides at a later
 * call. Request fields use -1 for untouched; ApplyRequestedResolution fills such gaps from the
 * current screen, hands the result on and clears the request. Cursor locking keeps a requested and
 * an applied mode, and UpdateCursorLock settles one from the other under the suppression bits. A
 * file-level pointer picks the installed manager or a static fallback.
 */
#include "Runtime/Graphics/ScreenManager.h"

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/LowerResBlitTexture.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Utilities/Argv.h"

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
    // A refusal here keeps the request pending, so a later call can still apply it.
    if (!CanApplyResolution())
        return false;
    if (m_RequestedWidth == -1 && m_RequestedHeight == -1 && m_RequestedFullScreenMode == -1 &&
        m_RequestedRefreshRate == -1)
        return false;
    const int32_t width = m_RequestedWidth != -1 ? m_RequestedWidth : GetWidth();
    const int32_t height = m_RequestedHeight != -1 ? m_RequestedHeight : GetHeight();
    const int32_t mode = m_RequestedFullScreenMode != -1 ? m_RequestedFullScreenMode : GetFullscreenMode();
    // An unset refresh rate goes out as 0, not as the current rate. With only width 1280 pending
    // on a 1920 by 1080 screen in mode 3, the call gets 1280, 1080, 3, 0.
    const int32_t refresh = m_RequestedRefreshRate != -1 ? m_RequestedRefreshRate : 0;
    SetResolutionImmediate(width, height, mode, refresh);
    m_RequestedWidth = m_RequestedHeight = m_RequestedFullScreenMode = m_RequestedRefreshRate = -1;
    return true;
}

// Puts real sizes in place of unset ones, so ApplyRequestedResolution has something to apply even
// when nothing was pending.
void ScreenManager::RequestCurrentResolution()
{
    const int32_t width = m_RequestedWidth != -1 ? m_RequestedWidth : GetWidth();
    const int32_t height = m_RequestedHeight != -1 ? m_RequestedHeight : GetHeight();
    const int32_t mode = m_RequestedFullScreenMode != -1 ? m_RequestedFullScreenMode : GetFullscreenMode();
    const int32_t refresh = m_RequestedRefreshRate != -1 ? m_RequestedRefreshRate : 0;
    RequestResolution(width, height, mode, refresh);
}

namespace
{
    bool IsFullscreenMode(int32_t mode)
    {
        // -1 is also what m_FullScreenMode starts with, so the base class reports full-screen
        // until another mode is stored.
        return mode >= -1 && mode <= 2;
    }
}

bool ScreenManager::GetIsFullscreen()
{
    return IsFullscreenMode(GetFullscreenMode());
}

namespace
{
    int32_t s_PlayerFullscreenMode = 1;
}

void ScreenManager::SetPlayerFullscreenMode(int32_t mode)
{
    s_PlayerFullscreenMode = mode;
}

void ScreenManager::SetIsFullscreen(bool fullscreen)
{
    // The pending mode outranks the current one, so calls made before it is applied build on each
    // other: on a mode 3 screen, true requests 1 by default and a following false requests 3.
    const int32_t mode = m_RequestedFullScreenMode != -1 ? m_RequestedFullScreenMode : GetFullscreenMode();
    if (!IsFullscreenMode(mode))
    {
        if (fullscreen)
            m_RequestedFullScreenMode = s_PlayerFullscreenMode >= 0 && s_PlayerFullscreenMode <= 2
                ? s_PlayerFullscreenMode
                : 1;
    }
    else if (!fullscreen)
        m_RequestedFullScreenMode = 3;
}

void ScreenManager::SetIsCursorInsideWindow(bool inside)
{
    m_CursorInsideWindow = inside;
    // An override of SetShowCursor may write m_CursorVisible, so the setting is saved and put
    // back; hiding the cursor for lock mode 1 must not change it.
    const bool visible = m_CursorVisible;
    SetShowCursor(GetShowCursor() && m_RequestedCursorLockMode != 1);
    m_CursorVisible = visible;
}

void ScreenManager::UpdateCursorInsideWindow()
{
    if (IsBatchmode())
        return;
    if (const IInputState& input = GetInputState(); input.IsRegistered())
        UpdateCursorInsideWindow(input.GetMousePosition().x, input.GetMousePosition().y);
}

void ScreenManager::UpdateCursorInsideWindow(float mouseX, float mouseY)
{
    // The far edges are outside: on a 1920 wide screen x = 1919.5 is inside and 1920 is not.
    SetIsCursorInsideWindow(
        mouseX >= 0.0f && mouseY >= 0.0f && mouseX < float(GetWidth()) && mouseY < float(GetHeight()));
}

void ScreenManager::SetCursorLockMode(int32_t mode)
{
    m_RequestedCursorLockMode = IsBatchmode() ? 0 : mode;
    UpdateCursorLock();
}

void ScreenManager::SetCursorLockAllowed(bool allowed, int32_t suppressionBit)
{
    // Each source of suppression needs its own bit. With bits 1 and 2 set the mask is 3; allowing
    // bit 1 leaves 2, and the lock stays suppressed.
    if (allowed)
        m_CursorLockSuppression &= ~suppressionBit;
    else
        m_CursorLockSuppression |= suppressionBit;
    UpdateCursorLock();
}

void ScreenManager::UpdateCursorLock()
{
    const int32_t effective = m_CursorLockSuppression != 0 ? 0 : m_RequestedCursorLockMode;
    if (IsCursorLockHandledByPlatform() && m_CursorLockSuppression == 0 && m_RequestedCursorLockMode != 0)
        return;
    if (effective == m_AppliedCursorLockMode)
        return;
    // Recorded before the call, so an UpdateCursorLock made from inside ApplyCursorLock finds
    // nothing to change and returns.
    m_AppliedCursorLockMode = effective;
    ApplyCursorLock(effective);
}

Rectf ScreenManager::GetDisplayRect(int32_t index)
{
    if (index == 0)
        return Rectf(0, 0, float(GetWidth()), float(GetHeight()));
    int32_t width = 0, height = 0;
    GetDisplaySize(index, width, height);
    return Rectf(0, 0, float(width), float(height));
}

void ScreenManager::SetAllowedAutorotationsFromPlayerSettings(bool portrait, bool portraitUpsideDown,
    bool landscapeRight, bool landscapeLeft)
{
    SetAllowedAutorotation(1, portrait);
    SetAllowedAutorotation(2, portraitUpsideDown);
    SetAllowedAutorotation(8, landscapeRight);
    SetAllowedAutorotation(4, landscapeLeft);
}

void ScreenManager::RequestDefaultOrientation(int32_t index)
{
    // Index 2 gives orientation 4 and index 3 gives 3, so the order differs from the orientation
    // numbers. Other indices leave the request untouched.
    static const int32_t kOrientations[4] = {1, 2, 4, 3};
    if (index >= 0 && index <= 3)
        RequestOrientation(kOrientations[index]);
}

LowerResBlitTexture* ScreenManager::GetLowerResBlitTexture()
{
    Object* existing = m_LowerResBlitTexture != 0
        ? Object::IDToPointerThreadSafe(m_LowerResBlitTexture, false)
        : nullptr;
    // An ID that no longer leads to a texture of this type falls through to making a new one.
    if (LowerResBlitTexture* texture = dynamic_ludex_cast<LowerResBlitTexture>(existing))
        return texture;
    LowerResBlitTexture* texture = static_cast<LowerResBlitTexture*>(Object::Produce(TypeOf<LowerResBlitTexture>(),
        TypeOf<LowerResBlitTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->AwakeFromLoad(4);
    texture->SetHideFlags(61);
    m_LowerResBlitTexture = texture->GetInstanceID();
    return texture;
}

void ScreenManager::SetAllowedAutorotation(int32_t bits, bool enabled)
{
    if (enabled)
        m_AllowedAutorotationMask |= bits;
    else
        m_AllowedAutorotationMask &= ~bits;
}

namespace
{
    class NullScreenManager final : public ScreenManager
    {
    public:
        int32_t GetWidth() override { return 0; }
        int32_t GetHeight() override { return 0; }
        bool IsRegistered() const override { return false; }
    };
}

ScreenManager& GetScreenManager()
{
    static NullScreenManager s_NullScreenManager;
    // The choice is made per call, so a reference kept across SetScreenManager still leads to the
    // earlier manager.
    return s_ScreenManager != nullptr ? *s_ScreenManager : s_NullScreenManager;
}

void SetScreenManager(ScreenManager* manager)
{
    s_ScreenManager = manager;
}
