/*
 * Writes curve values directly into fields of a managed object. AddBinding resolves a curve's path
 * once through ResolveScriptFieldPath, which turns the names into a type code and a byte offset,
 * and keeps a copy of the curve beside them. Evaluate then needs no lookup: it computes each curve
 * at the given time and hands the value to WriteAnimatedScriptValue. The offsets hold only for
 * objects of the class used when binding, so the base passed to Evaluate must be the start of such
 * an object.
 */
#include "Modules/Animation/AnimatedPropertyEvaluator.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Scripting/Scripting.h"

namespace
{
    constexpr uint32_t kAnimatedPropertyStaticField = 0x10;
    // Size in bytes of the header that is counted in the reported field offsets.
    constexpr int32_t kAnimatedPropertyObjectHeader = 16;

    // The instance field of that name declared by the class or a base below the stop classes.
    ScriptingFieldPtr FindAnimatedPropertyField(ScriptingClassPtr klass, const char* name, size_t length,
        ScriptingClassPtr playableBehaviour, ScriptingClassPtr scriptableObject)
    {
        dynamic_array<ScriptingFieldPtr> fields(kMemTempAlloc);
        // Goes from the most derived class towards the root, so a field hides one of the same name
        // in a base.
        for (ScriptingClassPtr c = klass; c != nullptr && c != playableBehaviour && c != scriptableObject;
             c = ScriptingApi::ClassParent(c))
        {
            fields.clear();
            ScriptingApi::ClassGetFields(c, fields);
            for (ScriptingFieldPtr field : fields)
            {
                // A static field does not live inside the object, so it has no usable offset from
                // the object's start.
                if ((ScriptingApi::FieldFlags(field) & kAnimatedPropertyStaticField) != 0)
                    continue;
                const char* fieldName = ScriptingApi::FieldName(field);
                // The name is a slice of the whole path and not null-terminated at its end, so the
                // lengths are compared first and then just that many bytes.
                if (fieldName != nullptr && std::strlen(fieldName) == length &&
                    std::memcmp(fieldName, name, length) == 0)
                    return field;
            }
        }
        return nullptr;
    }
}

// The output is filled in as soon as the last name is found, even if its type is then rejected;
// use it only after a true result.
bool ResolveScriptFieldPath(const core::string& path, ScriptingObjectPtr object, AnimatedScriptFieldBinding& out)
{
    if (object == nullptr)
        return false;
    ScriptingClassPtr klass = ScriptingApi::ObjectClass(object);
    ScriptingClassPtr playableBehaviour = Scripting::FindClassInAssembly("LudexEngine.CoreModule.dll",
        "LudexEngine.Playables", "PlayableBehaviour");
    ScriptingClassPtr scriptableObject = Scripting::FindClassInAssembly("LudexEngine.CoreModule.dll", "LudexEngine",
        "ScriptableObject");
    const char* name = path.c_str();
    const char* const end = name + path.size();
    // Sum of the offsets along the path. For "a.b" with a reported at 24 and b at 20 inside its
    // value type, it is 24 + (20 - 16) = 28.
    int32_t offset = 0;
    bool first = true;
    while (klass != nullptr)
    {
        // For an empty path or one that ends in a dot the remaining length is zero, so the search
        // finds no dot and the empty name matches no named field.
        const char* dot = static_cast<const char*>(std::memchr(name, '.', size_t(end - name)));
        const char* nameEnd = dot != nullptr ? dot : end;
        ScriptingFieldPtr field = FindAnimatedPropertyField(klass, name, size_t(nameEnd - name), playableBehaviour,
            scriptableObject);
        if (field == nullptr)
            return false;
        const int32_t fieldOffset = ScriptingApi::FieldOffset(field);
        if (fieldOffset < 0)
            return false;
        // A value-type field's own fields are reported with the header counted again.
        offset += first ? fieldOffset : fieldOffset - kAnimatedPropertyObjectHeader;
        first = false;
        ScriptingTypePtr type = ScriptingApi::FieldType(field);
        if (type == nullptr)
            return false;
        if (dot == nullptr)
        {
            const int32_t code = ScriptingApi::TypeKind(type);
            out.typeCode = code;
            out.offset = offset;
            out.reserved = 0;
            return code == kAnimatedFieldBool || code == kAnimatedFieldSingle || code == kAnimatedFieldDouble;
        }
        klass = ScriptingApi::TypeClass(type);
        // Only the fields of a value stored in place can be reached through an offset.
        if (klass == nullptr || !ScriptingApi::ClassIsValueType(klass))
            return false;
        name = dot + 1;
    }
    return false;
}

// The base must not be null; Evaluate checks that before it calls. Copying bytes avoids any demand
// on the alignment of the target.
void WriteAnimatedScriptValue(const AnimatedScriptFieldBinding& binding, void* base, float value)
{
    uint8_t* target = static_cast<uint8_t*>(base) + binding.offset;
    switch (binding.typeCode)
    {
        case kAnimatedFieldSingle: std::memcpy(target, &value, sizeof(value)); break;
        case kAnimatedFieldDouble:
        {
            const double wide = value;
            std::memcpy(target, &wide, sizeof(wide));
            break;
        }
        // For example 0.0005 stores 0 and -0.5 stores 1. A NaN fails both comparisons and stores
        // 0.
        case kAnimatedFieldBool: *target = value > 0.001f || value < -0.001f ? 1 : 0; break;
        default: break;
    }
}

AnimatedPropertyEvaluator::~AnimatedPropertyEvaluator()
{
    // The evaluator owns its bindings. The label has to match the one used in AddBinding.
    for (AnimatedPropertyBinding* binding : m_Bindings)
        LUDEX_DELETE(binding, kMemAnimation);
}

bool AnimatedPropertyEvaluator::AddBinding(const FloatCurve& curve, ScriptingObjectPtr object)
{
    if (object == nullptr)
        return false;
    // Resolved into a local first, so a failing path allocates nothing and leaves the list as it
    // was.
    AnimatedScriptFieldBinding field;
    if (!ResolveScriptFieldPath(curve.attribute, object, field))
        return false;
    AnimatedPropertyBinding* binding = LUDEX_NEW(AnimatedPropertyBinding, kMemAnimation)();
    binding->field = field;
    binding->curve = curve.curve;
    // The copy must not evaluate from cached data that came along with the source curve.
    binding->curve.InvalidateCache();
    m_Bindings.push_back(binding);
    return true;
}

void AnimatedPropertyEvaluator::Evaluate(void* base, float time)
{
    if (base == nullptr)
        return;
    // In binding order: when two curves name the same field, the later one is what remains.
    for (AnimatedPropertyBinding* binding : m_Bindings)
    {
        // A single key is a constant, so its value is taken whatever the time is.
        const float value = binding->curve.GetKeyCount() == 1
            ? binding->curve.GetKey(0).value
            : binding->curve.Evaluate(time);
        WriteAnimatedScriptValue(binding->field, base, value);
    }
}
