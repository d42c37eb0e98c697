// The animation module's start-up and shut-down: the generic binding cache, the animation
// interface other areas reach the module through, the skin-matrix hook, the marking of state
// machine behaviour scripts and the module's own property bindings.
#pragma once

struct MonoScriptCache;

namespace AnimationModule
{
    // Runs once until Cleanup; a second call does nothing.
    void Initialize();
    // Does nothing before Initialize.
    void Cleanup();
    bool IsInitialized();
    // Marks a script class derived from StateMachineBehaviour, and one carrying
    // SharedBetweenAnimatorsAttribute, in its new cache.
    void OnScriptCacheCreated(MonoScriptCache* cache);
}
