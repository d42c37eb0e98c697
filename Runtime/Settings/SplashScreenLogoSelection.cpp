/*
 * Keeps one process-wide record of the logo on show and answers for its sprite, duration and tint.
 * Selecting by index fills the record from the settings' list and takes the engine-logo path when
 * the entry's sprite is the engine's own. The engine logo therefore has to be set before the first
 * selection, or its entry gets the plain white tint.
 */
#include "Runtime/Settings/SplashScreenLogoSelection.h"

#include <cmath>

#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Settings/SplashScreenSettings.h"

namespace
{
    const ColorRGBAf kSplashLogoLight(1.0f, 1.0f, 1.0f, 1.0f);
    const ColorRGBAf kSplashLogoDark(0.0f, 0.0f, 0.0f, 1.0f);
    const double kSplashLogoMinimumSeconds = 2.0;

    // Sprites are kept by reference: one destroyed meanwhile reads as none.
    struct SplashLogoState
    {
        PPtr<Sprite> engineLogo;
        PPtr<Sprite> current;
        double duration = 0.0;
        ColorRGBAf tint = kSplashLogoLight;
    };
    SplashLogoState s_SplashLogo;

    // The larger of the duration and 2 s; NaN gives 2 s.
    double AtLeastMinimum(float seconds)
    {
        // 1.0 gives 2.0 and 2.5 stays 2.5. NaN compares false with everything, so without its own
        // test it would pass through.
        return std::isnan(seconds) || double(seconds) < kSplashLogoMinimumSeconds
            ? kSplashLogoMinimumSeconds
            : double(seconds);
    }
}

void SetEngineSplashLogo(Sprite* logo)
{
    s_SplashLogo.engineLogo = PPtr<Sprite>(logo);
}

Sprite* GetEngineSplashLogo()
{
    return s_SplashLogo.engineLogo;
}

bool SelectSplashLogo(const SplashScreenSettings& settings, uint64_t index)
{
    if (index >= settings.m_SplashScreenLogos.size())
    {
        s_SplashLogo.current = PPtr<Sprite>();
        return false;
    }
    const SplashScreenLogo& entry = settings.m_SplashScreenLogos[size_t(index)];
    Sprite* logo = entry.logo;
    // Null equals null here: while no engine logo is set, an entry without a sprite takes this
    // path too.
    if (logo == static_cast<Sprite*>(s_SplashLogo.engineLogo))
    {
        UseEngineSplashLogo(settings, &entry);
        return true;
    }
    s_SplashLogo.current = PPtr<Sprite>(logo);
    // An entry without a sprite keeps the earlier tint but still sets its own duration.
    if (logo != nullptr)
        s_SplashLogo.tint = kSplashLogoLight;
    s_SplashLogo.duration = AtLeastMinimum(entry.duration);
    return true;
}

void UseEngineSplashLogo(const SplashScreenSettings& settings, const SplashScreenLogo* entry)
{
    s_SplashLogo.duration = entry != nullptr ? AtLeastMinimum(entry->duration) : kSplashLogoMinimumSeconds;
    s_SplashLogo.current = s_SplashLogo.engineLogo;
    s_SplashLogo.tint = settings.m_SplashScreenLogoStyle == 0 ? kSplashLogoDark : kSplashLogoLight;
}

Sprite* GetCurrentSplashLogo()
{
    return s_SplashLogo.current;
}

double GetCurrentSplashLogoDuration()
{
    return s_SplashLogo.duration;
}

const ColorRGBAf& GetCurrentSplashLogoTint()
{
    return s_SplashLogo.tint;
}

void ResetSplashLogoSelection()
{
    s_SplashLogo = SplashLogoState();
}
