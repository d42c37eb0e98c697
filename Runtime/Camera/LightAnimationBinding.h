// Lets animation clips animate a light's colour channels, cookie size, halo switch, intensity,
// range, shadow settings, spot angle and colour temperature through the light's own setters.
#pragma once

#include <cstdint>

#include "Runtime/Animation/GenericPropertyBinding.h"

// The animation system's binding type for light curves.
constexpr int32_t kLightAnimationBindingType = 25;

// Creates the table once and hands it to the animation module; nothing without the module.
void InitializeLightAnimationBinding();
void CleanupLightAnimationBinding();
// Null before Initialize and after Cleanup.
GenericPropertyBindingT<16>* GetLightAnimationBinding();
