// Lets animation clips animate a camera's field of view and focal length through its setters.
#pragma once

#include <cstdint>

#include "Runtime/Animation/GenericPropertyBinding.h"

// The animation system's binding type for camera curves.
constexpr int32_t kCameraAnimationBindingType = 37;

// Creates the table once and hands it to the animation module; nothing without the module.
void InitializeCameraAnimationBinding();
void CleanupCameraAnimationBinding();
// Null before Initialize and after Cleanup.
GenericPropertyBindingT<16>* GetCameraAnimationBinding();
