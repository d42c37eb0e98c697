// Fields of a managed object (float, double or bool, possibly inside value-type fields) driven
// straight from an animation clip's float curves: each curve's attribute is a field path, bound
// once to a byte offset from the object's start.
#pragma once

#include <cstdint>

#include "Modules/Animation/AnimationClip/ClipCurves.h"
#include "Modules/Animation/Public/AnimationModule.h"
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Utilities/dynamic_array.h"

// Element-type codes of the fields an evaluator writes.
enum AnimatedScriptFieldType : int32_t
{
    kAnimatedFieldBool = 2,
    kAnimatedFieldSingle = 12,
    kAnimatedFieldDouble = 13,
};

struct AnimatedScriptFieldBinding
{
    int32_t typeCode = 0;
    // From the start of the managed object, its header included.
    int32_t offset = 0;
    int32_t reserved = 0;
};

struct AnimatedPropertyBinding
{
    AnimatedScriptFieldBinding field;
    AnimationCurve curve{kMemAnimation};
};

class AnimatedPropertyEvaluator : public IAnimatedPropertyEvaluator
{
public:
    AnimatedPropertyEvaluator() = default;
    ~AnimatedPropertyEvaluator() override;

    // Binds the curve's attribute on the object's class; false (nothing kept) when the path does
    // not resolve to a writable field or the object is null.
    bool AddBinding(const FloatCurve& curve, ScriptingObjectPtr object);
    void Evaluate(void* base, float time) override;

    size_t GetBindingCount() const { return m_Bindings.size(); }
    const AnimatedPropertyBinding& GetBinding(size_t i) const { return *m_Bindings[i]; }

private:
    dynamic_array<AnimatedPropertyBinding*> m_Bindings{kMemAnimation};
};

// Walks the '.'-separated names from the object's class down through value-type fields, never
// into the fields of PlayableBehaviour, ScriptableObject or their bases. True only for a bool,
// float or double field at the end.
bool ResolveScriptFieldPath(const core::string& path, ScriptingObjectPtr object, AnimatedScriptFieldBinding& out);
// Floats and doubles store the value, a bool 1 outside [-0.001, 0.001]; other types nothing.
void WriteAnimatedScriptValue(const AnimatedScriptFieldBinding& binding, void* base, float value);
