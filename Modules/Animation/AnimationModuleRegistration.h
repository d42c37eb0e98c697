// The animation module's start-up and shut-down: the generic binding cache, the animation
// interface other areas register their animatable properties through, and the module's own
// property bindings.
#pragma once

namespace AnimationModule
{
    // Runs once until Cleanup; a second call does nothing.
    void Initialize();
    // Does nothing before Initialize.
    void Cleanup();
    bool IsInitialized();
}
