// The splash screen's current logo: which sprite shows, for how long and in which tint. The splash
// screen makes entry 0 of the player settings' logo list current when it starts, the engine's own
// logo when the list has none, and the next entry each time the current one's time has run out. One
// set of state for the process; main thread only.
#pragma once

#include <cstdint>

#include "Runtime/Math/Color.h"

class Sprite;
struct SplashScreenLogo;
class SplashScreenSettings;

// The engine's built-in splash logo (loaded by the splash screen when it starts; null until then).
void SetEngineSplashLogo(Sprite* logo);
Sprite* GetEngineSplashLogo();

// Makes entry index of the settings' logo list current; false past its end (the current logo is
// then none; duration and tint keep their values).
bool SelectSplashLogo(const SplashScreenSettings& settings, uint64_t index);
// Makes the engine logo current, for the entry's duration when one is given (at least 2 s).
void UseEngineSplashLogo(const SplashScreenSettings& settings, const SplashScreenLogo* entry);

Sprite* GetCurrentSplashLogo();
double GetCurrentSplashLogoDuration();
const ColorRGBAf& GetCurrentSplashLogoTint();
// Forgets the current logo, its duration and tint and the engine logo.
void ResetSplashLogoSelection();
