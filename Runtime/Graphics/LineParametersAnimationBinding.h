// Lets animation clips animate the width multiplier of line and trail renderers
// ("m_Parameters.widthMultiplier"); a write first makes the renderer's parameters its own.
#pragma once

#include "Runtime/Animation/GenericPropertyBinding.h"

namespace LineParametersAnimationBinding
{
    // The animation system's binding type for line renderer curves.
    constexpr int32_t kBindingType = 29;

    // Creates the binding once and hands it to the animation module; nothing without the module.
    void Initialize();
    void Cleanup();
    // Null before Initialize and after Cleanup.
    GenericPropertyBindingT<16>* Get();
}

namespace TrailRendererParametersAnimationBinding
{
    // The animation system's binding type for trail renderer curves.
    constexpr int32_t kBindingType = 30;

    void Initialize();
    void Cleanup();
    GenericPropertyBindingT<16>* Get();
}
