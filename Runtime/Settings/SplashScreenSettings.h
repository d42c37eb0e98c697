// The splash screen block of the player settings: whether a splash screen is shown, its background
// colour and images, the logo sequence and the animation. Stored inline in the player settings'
// record, between "cursorHotspot" and "m_HolographicTrackingLossScreen".
#pragma once

#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Serialize/SettingsFieldTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"

// Declared only, because PlayerSettings.h includes this header and including it back would make a
// circle.
class PlayerSettings;

// One step of the logo sequence. The duration is stored as given; the two-second minimum is
// applied when the logo is selected, so 1.0 stays 1.0 here but shows for 2 seconds.
struct SplashScreenLogo
{
    // May refer to no sprite; the entry then still takes its time in the sequence.
    PPtr<Sprite> logo;
    // Seconds the logo is shown.
    float duration = 0.0f;

    LUDEX_DECLARE_SERIALIZE(SplashScreenLogo)
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(logo, "logo");
        transfer.Transfer(duration, "duration");
        transfer.Align();
    }
};

// The values beside the fields are zeros, and Reset gives the real defaults: both show flags are
// false on construction and true after Reset. Transfer is a template defined below, in the header,
// so that the owner's own Transfer can instantiate it for any transfer type.
class SplashScreenSettings
{
public:
    // Only stores the pointer; the owner is neither used nor taken over here.
    explicit SplashScreenSettings(PlayerSettings* owner);

    void Reset();
    // Nothing to check; kept for the owner's consistency pass.
    void CheckConsistency() {}

    // Transferred as fields of the owner's node. The converting reader replaces the background
    // colour of records of version 12 and lower that hold the old default.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    bool GetShowSplashScreen() const { return m_ShowLudexSplashScreen; }
    bool GetShowLogo() const { return m_ShowLudexSplashLogo; }
    // Never below 0.
    float GetOverlayOpacity() const
    {
        // Only the answer is limited: a stored -0.5 reads as 0 here, while the field keeps -0.5
        // and is written back unchanged. There is no upper limit.
        return m_SplashScreenOverlayOpacity < 0.0f ? 0.0f : m_SplashScreenOverlayOpacity;
    }
    float GetBackgroundLandscapeAspect() const { return m_SplashScreenBackgroundLandscapeAspect; }
    float GetBackgroundPortraitAspect() const { return m_SplashScreenBackgroundPortraitAspect; }
    const Rectf& GetBackgroundLandscapeUvs() const { return m_SplashScreenBackgroundLandscapeUvs; }
    const Rectf& GetBackgroundPortraitUvs() const { return m_SplashScreenBackgroundPortraitUvs; }
    // Gives the instance ID, not the texture; the caller has to look the object up.
    int32_t GetBackgroundLandscape() const { return m_SplashScreenBackgroundLandscape.instanceID; }
    int32_t GetBackgroundPortrait() const { return m_SplashScreenBackgroundPortrait.instanceID; }
    int32_t GetVirtualRealitySplashScreen() const { return m_VirtualRealitySplashScreen.instanceID; }
    PlayerSettings* GetOwner() const { return m_Owner; }

    ColorRGBAf m_SplashScreenBackgroundColor;
    bool m_ShowLudexSplashScreen = false;
    bool m_ShowLudexSplashLogo = false;
    float m_SplashScreenOverlayOpacity = 0.0f;
    int32_t m_SplashScreenAnimation = 0;
    // 0 tints the engine logo black and any other value white. Other sprites are always shown in
    // white.
    int32_t m_SplashScreenLogoStyle = 0;
    int32_t m_SplashScreenDrawMode = 0;
    float m_SplashScreenBackgroundAnimationZoom = 0.0f;
    float m_SplashScreenLogoAnimationZoom = 0.0f;
    float m_SplashScreenBackgroundLandscapeAspect = 0.0f;
    float m_SplashScreenBackgroundPortraitAspect = 0.0f;
    Rectf m_SplashScreenBackgroundLandscapeUvs;
    Rectf m_SplashScreenBackgroundPortraitUvs;
    // Shown in list order; the position is the index SelectSplashLogo takes.
    std::vector<SplashScreenLogo> m_SplashScreenLogos;
    Texture2DRef m_SplashScreenBackgroundLandscape;
    Texture2DRef m_SplashScreenBackgroundPortrait;
    Texture2DRef m_VirtualRealitySplashScreen;

private:
    PlayerSettings* m_Owner;
};

// The default background colour, and the one records of version 12 and lower stored instead.
inline ColorRGBAf SplashScreenDefaultBackgroundColor()
{
    // The 8-bit colour (35, 31, 32), opaque.
    return ColorRGBAf(35.0f / 255.0f, 31.0f / 255.0f, 32.0f / 255.0f, 1.0f);
}
inline ColorRGBAf SplashScreenOldBackgroundColor()
{
    // The 8-bit colour (34, 44, 54), opaque. Transfer compares with it exactly, so a rounded
    // decimal in place of a division could stop old records from matching.
    return ColorRGBAf(34.0f / 255.0f, 44.0f / 255.0f, 54.0f / 255.0f, 1.0f);
}

template<class TransferFunction>
void SplashScreenSettings::Transfer(TransferFunction& transfer)
{
    // The wrapper refers to the member, so a read lands in m_SplashScreenBackgroundColor and the
    // check below already sees the new value.
    ColorRGBAField color{m_SplashScreenBackgroundColor};
    transfer.Transfer(color, "m_SplashScreenBackgroundColor");
    // Decided at compile time: only a transfer type that has DidReadLastProperty gets this block.
    // Writing and streamed reading pass the colour through untouched.
    if constexpr (requires { transfer.DidReadLastProperty(); })
    {
        const ColorRGBAf old = SplashScreenOldBackgroundColor();
        const ColorRGBAf& c = m_SplashScreenBackgroundColor;
        // All four channels must match exactly. A version 12 record with (34, 44, 54) gets (35,
        // 31, 32); the same colour in version 13, or a green one float step away, is kept.
        if (transfer.IsOldVersion(12) && c.r == old.r && c.g == old.g && c.b == old.b && c.a == old.a)
            m_SplashScreenBackgroundColor = SplashScreenDefaultBackgroundColor();
    }
    transfer.Transfer(m_ShowLudexSplashScreen, "m_ShowLudexSplashScreen");
    transfer.Transfer(m_ShowLudexSplashLogo, "m_ShowLudexSplashLogo");
    // The two bools above need padding before the float that follows.
    transfer.Align();
    transfer.Transfer(m_SplashScreenOverlayOpacity, "m_SplashScreenOverlayOpacity");
    transfer.Transfer(m_SplashScreenAnimation, "m_SplashScreenAnimation");
    transfer.Transfer(m_SplashScreenLogoStyle, "m_SplashScreenLogoStyle");
    transfer.Transfer(m_SplashScreenDrawMode, "m_SplashScreenDrawMode");
    transfer.Align();
    transfer.Transfer(m_SplashScreenBackgroundAnimationZoom, "m_SplashScreenBackgroundAnimationZoom");
    transfer.Transfer(m_SplashScreenLogoAnimationZoom, "m_SplashScreenLogoAnimationZoom");
    transfer.Transfer(m_SplashScreenBackgroundLandscapeAspect, "m_SplashScreenBackgroundLandscapeAspect");
    transfer.Transfer(m_SplashScreenBackgroundPortraitAspect, "m_SplashScreenBackgroundPortraitAspect");
    RectfField landscapeUvs{m_SplashScreenBackgroundLandscapeUvs};
    transfer.Transfer(landscapeUvs, "m_SplashScreenBackgroundLandscapeUvs");
    RectfField portraitUvs{m_SplashScreenBackgroundPortraitUvs};
    transfer.Transfer(portraitUvs, "m_SplashScreenBackgroundPortraitUvs");
    transfer.Transfer(m_SplashScreenLogos, "m_SplashScreenLogos");
    // Keeps the image references on the boundary whatever the logo list ended with.
    transfer.Align();
    transfer.Transfer(m_SplashScreenBackgroundLandscape, "m_SplashScreenBackgroundLandscape");
    transfer.Transfer(m_SplashScreenBackgroundPortrait, "m_SplashScreenBackgroundPortrait");
    transfer.Transfer(m_VirtualRealitySplashScreen, "m_VirtualRealitySplashScreen");
}
