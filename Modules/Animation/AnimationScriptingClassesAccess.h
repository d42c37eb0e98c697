// The Animation module's scripting-class record, for code that may run without the module's assembly.
#pragma once

struct AnimationScriptingClasses;

// The record while the module's assembly is loaded, else null (nothing is looked up then).
const AnimationScriptingClasses* GetLoadedAnimationScriptingClasses();
