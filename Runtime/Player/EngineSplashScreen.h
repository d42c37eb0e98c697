// The engine's splash screen, shown while the first scene loads: a background (colour or image), the
// player settings' logo sequence, optionally with the engine's own logo, then a half-second fade. The
// frame step draws it every frame until it is done. One set of state for the process; main thread only.
#pragma once

#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"

class Sprite;
class SplashScreenSettings;
class Texture2D;

enum EngineSplashState : int32_t
{
    kSplashNotStarted = 0,
    kSplashShowingLogos = 1,
    kSplashFadingOut = 2,
    kSplashDone = 3,
};

namespace EngineSplashScreen
{
    // The seconds of the fade at the end.
    constexpr double kFadeSeconds = 0.5;

    // "m_ShowLudexSplashScreen"; false without player settings.
    bool IsEnabled();
    bool IsFadingOrDone();
    // Advances the splash; a disabled splash that has not started is done at once.
    bool IsDone();
    // While paused the clock stands: resuming moves the phase start later by the paused time.
    void SetPaused(bool paused);
    // Finish once done, else one frame of the splash.
    void DrawFrame();
    // The splash over a frame the player rendered (as it fades out over the first scene's frames):
    // DrawFrame once the splash has started, nothing before that or once it is finished.
    void DrawOverFrame();
    void Render(bool clear);
    // Runs the splash-state callbacks when the state changes.
    void SetState(int32_t state);
    // Unloads the built-in engine logo and forgets it (once).
    void Finish();
    void Update(double elapsed);

    int32_t GetState();
    double GetTotalDuration();
    double GetPhaseDuration();
    double GetPhaseStart();
    uint64_t GetLogoIndex();
    bool IsEngineLogoBelow();

    // The background colour before the colour-space conversion: white with a background image.
    ColorRGBAf GetBackgroundColor(const SplashScreenSettings& settings, bool hasBackgroundImage);
    // The portrait image on a screen narrower than tall when it resolves, else the landscape one.
    Texture2D* ChooseBackgroundTexture(const SplashScreenSettings& settings, float width, float height);
    // The chosen image's UV rectangle cropped, about its centre, to the screen's aspect.
    Rectf GetBackgroundUVs(const SplashScreenSettings& settings, float width, float height);
    // The background UV rectangle shrunk about its centre by the background zoom's progress.
    Rectf ZoomBackgroundUVs(const Rectf& uvs, float backgroundZoom, double total, double sinceSplashStart);
    // The rectangle (screen pixels, y up) and scale of a logo; `engineLogo` for the engine's own.
    struct LogoPlacement
    {
        Rectf rect;
        float scale;
        bool edgeAligned;
    };
    LogoPlacement PlaceLogo(float width, float height, bool engineLogoBelow, bool engineLogo);
    // The logo's alpha at `now` for a showing from `start` to `end`: 0.8 s fades in and out.
    float LogoAlpha(double now, double start, double end);
    // The sprite's bounds (size `boundsSize`) fitted, keeping their aspect, into the rectangle scaled by
    // `factor` about its centre: centred, or, edge-aligned, centred across and standing on its lower edge.
    Rectf FitLogo(const Rectf& rect, float factor, bool edgeAligned, float boundsWidth, float boundsHeight);

    // Where the splash reads its time, its engine logo and its settings: the clock in seconds since
    // start-up (null: the engine's time since start-up), the logo in place of the built-in resource
    // (null: the built-in one), the settings in place of the player settings' (null: the player
    // settings').
    void SetClock(double (*clock)());
    void SetEngineLogoSource(Sprite* (*source)());
    void SetSettings(const SplashScreenSettings* settings);
    // Destroys the splash's materials and forgets its progress and logo selection, so that the next
    // start shows it from the beginning. The engine's shutdown calls it before the objects go.
    void Shutdown();
}

// Gamma to linear for one channel: the sRGB curve to 1, a 2.2 power above.
float SplashGammaToLinear(float c);
