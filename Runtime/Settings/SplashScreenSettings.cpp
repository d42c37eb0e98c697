/*
 * Ties the block to its owner and puts the defaults into the stored fields, dropping the logo list
 * and the image references; the owner stays as it was.
 */
#include "Runtime/Settings/SplashScreenSettings.h"

SplashScreenSettings::SplashScreenSettings(PlayerSettings* owner) : m_Owner(owner) {}

void SplashScreenSettings::Reset()
{
    m_ShowLudexSplashScreen = true;
    m_ShowLudexSplashLogo = true;
    m_SplashScreenOverlayOpacity = 1.0f;
    m_SplashScreenAnimation = 1;
    m_SplashScreenLogoStyle = 1;
    m_SplashScreenDrawMode = 0;
    m_SplashScreenBackgroundAnimationZoom = 1.0f;
    m_SplashScreenLogoAnimationZoom = 1.0f;
    m_SplashScreenBackgroundLandscapeAspect = 1.0f;
    m_SplashScreenBackgroundPortraitAspect = 1.0f;
    m_SplashScreenBackgroundLandscapeUvs = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_SplashScreenBackgroundPortraitUvs = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_SplashScreenBackgroundColor = SplashScreenDefaultBackgroundColor();
    m_SplashScreenBackgroundLandscape = Texture2DRef();
    m_SplashScreenBackgroundPortrait = Texture2DRef();
    m_VirtualRealitySplashScreen = Texture2DRef();
    // Swapping with an empty temporary also gives the list's memory back, which clear() would not
    // do.
    std::vector<SplashScreenLogo>().swap(m_SplashScreenLogos);
}
