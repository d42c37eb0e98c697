// Creation of animated property evaluators from a clip's float curves.
#pragma once

#include "Modules/Animation/AnimatedPropertyEvaluator.h"
#include "Modules/Animation/AnimationClip/AnimationClip.h"

namespace AnimatedPropertyBuilder
{
    // An evaluator with a binding for every curve whose path resolves on the object, in list
    // order; null when the list is null. Destroyed with LUDEX_DELETE under kMemAnimation.
    AnimatedPropertyEvaluator* Create(const AnimationClip::FloatCurves* curves, ScriptingObjectPtr object);
}
