/*
 * Offers each curve of the list to AddBinding and ignores its result, so unresolved curves are
 * skipped and the evaluator may end up without bindings.
 */
#include "Modules/Animation/AnimatedPropertyBuilder.h"

#include "Runtime/Allocator/MemoryMacros.h"

namespace AnimatedPropertyBuilder
{
    AnimatedPropertyEvaluator* Create(const AnimationClip::FloatCurves* curves, ScriptingObjectPtr object)
    {
        if (curves == nullptr)
            return nullptr;
        AnimatedPropertyEvaluator* evaluator = LUDEX_NEW(AnimatedPropertyEvaluator, kMemAnimation)();
        for (const FloatCurve& curve : *curves)
            evaluator->AddBinding(curve, object);
        return evaluator;
    }
}
