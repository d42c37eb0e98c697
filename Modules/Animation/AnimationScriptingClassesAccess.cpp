/*
 * Checks that the animation assembly is loaded before fetching the class record, so callers must
 * be ready for null.
 */
#include "Modules/Animation/AnimationScriptingClassesAccess.h"

#include "Runtime/Mono/MonoManager.h"
#include "artifacts/iOS/codegenerator/AnimationScriptingClasses.h"

const AnimationScriptingClasses* GetLoadedAnimationScriptingClasses()
{
    return GetScriptingManager().IsAssemblyLoaded("LudexEngine.AnimationModule.dll")
        ? &GetAnimationScriptingClasses()
        : nullptr;
}
