/*
 * Reads, writes and lists animator parameters addressed by a 32-bit id. Getters and setters share
 * one path: ResolveParameter checks the playable, looks the id up in the constant's m_Values and,
 * for writes, refuses curve-driven parameters; the accessor then checks type and slot before
 * touching the live values in controllerMemory. Failures come back as result codes. GetParameters
 * stands apart: it reports types and defaults from the constant, not the live values.
 */
#include "Modules/Animation/Director/AnimatorControllerPlayable.h"

#include "Modules/Animation/AnimationClip/AnimationClip.h"
#include "Modules/Animation/AnimatorController/AnimatorController.h"
#include "Modules/Animation/RuntimeAnimatorController.h"

using namespace kinetra;
using namespace kinetra::controller;

// The result points into the constant's own array, so it must not be kept beyond the constant.
// Null covers both a missing constant and an unknown id.
const ValueConstant* AnimatorControllerPlayable::FindParameter(uint32_t id) const
{
    if (memory.constant == nullptr)
        return nullptr;
    const ValueArrayConstant* parameters = memory.constant->m_Values.Get();
    const int32_t index = FindValueIndex(parameters, id);
    return index < 0 ? nullptr : &parameters->m_ValueArray[size_t(index)];
}

// Gives the position in m_ValueArray, which is also how parameterCurveMap is indexed. It is not
// m_Index, the slot inside a per-type value array. Returns -1 when there is no constant or no
// match.
int32_t AnimatorControllerPlayable::ParameterIndex(uint32_t id) const
{
    return memory.constant != nullptr ? FindValueIndex(memory.constant->m_Values.Get(), id) : -1;
}

// The order of checks decides which code wins: invalid playable, then unknown id, then
// curve-driven. The parameter argument is left untouched when the playable is invalid, so callers
// may use it only after kParameterDone.
int32_t AnimatorControllerPlayable::ResolveParameter(uint32_t id, bool forWrite, const ValueConstant*& parameter) const
{
    if (!IsValid())
        return kParameterControllerInvalid;
    parameter = FindParameter(id);
    if (parameter == nullptr)
        return kParameterNotFound;
    if (forWrite)
    {
        const int32_t index = ParameterIndex(id);
        // The cast turns an index of -1 into 4294967295, which fails the count test. An entry of
        // -1 means no curve drives the parameter: with a map of {-1, 4}, writing parameter 0
        // passes and writing parameter 1 is refused.
        if (parameterCurveMap != nullptr && uint32_t(index) < parameterCount && parameterCurveMap[index] != -1)
            return kParameterDrivenByCurve;
    }
    return kParameterDone;
}

namespace
{
    // Triggers are stored in m_BoolValues beside the bools, so the bool accessors accept both
    // kinds.
    bool IsBoolKind(uint32_t type)
    {
        return type == kBoolType || type == kTriggerType;
    }
}

int32_t AnimatorControllerPlayable::GetFloat(uint32_t id, float& out) const
{
    // Cleared before the checks, so a failed call still leaves the caller with a defined value.
    out = 0.0f;
    const ValueConstant* parameter = nullptr;
    if (const int32_t code = ResolveParameter(id, false, parameter); code != kParameterDone)
        return code;
    const ValueArray& values = *memory.controllerMemory->m_Values;
    // There is no conversion between types: an int parameter read as float is a wrong type. A slot
    // outside the live array gives the same code, for example m_Index 2 with two float values.
    if (parameter->m_Type != kFloatType || parameter->m_Index >= values.m_FloatValues.count)
        return kParameterWrongType;
    out = values.m_FloatValues[parameter->m_Index];
    return kParameterDone;
}

int32_t AnimatorControllerPlayable::SetFloat(uint32_t id, float value)
{
    const ValueConstant* parameter = nullptr;
    // Passing true makes a curve-driven parameter refuse the write, though GetFloat can still read
    // it.
    if (const int32_t code = ResolveParameter(id, true, parameter); code != kParameterDone)
        return code;
    // Dereferenced only after ResolveParameter has succeeded, which includes the IsValid check.
    ValueArray& values = *memory.controllerMemory->m_Values;
    if (parameter->m_Type != kFloatType || parameter->m_Index >= values.m_FloatValues.count)
        return kParameterWrongType;
    values.m_FloatValues[parameter->m_Index] = value;
    return kParameterDone;
}

int32_t AnimatorControllerPlayable::GetInteger(uint32_t id, int32_t& out) const
{
    out = 0;
    const ValueConstant* parameter = nullptr;
    if (const int32_t code = ResolveParameter(id, false, parameter); code != kParameterDone)
        return code;
    const ValueArray& values = *memory.controllerMemory->m_Values;
    if (parameter->m_Type != kIntType || parameter->m_Index >= values.m_IntValues.count)
        return kParameterWrongType;
    out = values.m_IntValues[parameter->m_Index];
    return kParameterDone;
}

int32_t AnimatorControllerPlayable::SetInteger(uint32_t id, int32_t value)
{
    const ValueConstant* parameter = nullptr;
    if (const int32_t code = ResolveParameter(id, true, parameter); code != kParameterDone)
        return code;
    ValueArray& values = *memory.controllerMemory->m_Values;
    if (parameter->m_Type != kIntType || parameter->m_Index >= values.m_IntValues.count)
        return kParameterWrongType;
    values.m_IntValues[parameter->m_Index] = value;
    return kParameterDone;
}

int32_t AnimatorControllerPlayable::GetBool(uint32_t id, bool& out) const
{
    out = false;
    const ValueConstant* parameter = nullptr;
    if (const int32_t code = ResolveParameter(id, false, parameter); code != kParameterDone)
        return code;
    const ValueArray& values = *memory.controllerMemory->m_Values;
    if (!IsBoolKind(parameter->m_Type) || parameter->m_Index >= values.m_BoolValues.count)
        return kParameterWrongType;
    out = values.m_BoolValues[parameter->m_Index];
    return kParameterDone;
}

// Setting a trigger is a plain store of the given value; nothing here resets it afterwards.
int32_t AnimatorControllerPlayable::SetBool(uint32_t id, bool value)
{
    const ValueConstant* parameter = nullptr;
    if (const int32_t code = ResolveParameter(id, true, parameter); code != kParameterDone)
        return code;
    ValueArray& values = *memory.controllerMemory->m_Values;
    if (!IsBoolKind(parameter->m_Type) || parameter->m_Index >= values.m_BoolValues.count)
        return kParameterWrongType;
    values.m_BoolValues[parameter->m_Index] = value;
    return kParameterDone;
}

dynamic_array<AnimatorControllerParameter> AnimatorControllerPlayable::GetParameters() const
{
    dynamic_array<AnimatorControllerParameter> list(kMemAnimation);
    const ValueArrayConstant* parameters = memory.constant != nullptr ? memory.constant->m_Values.Get() : nullptr;
    const ValueArray* defaults = memory.constant != nullptr ? memory.constant->m_DefaultValues.Get() : nullptr;
    if (!IsValid() || parameters == nullptr)
        return list;
    for (const ValueConstant& parameter : parameters->m_ValueArray)
    {
        AnimatorControllerParameter record;
        // Without a controller there is no id-to-name lookup, so the name keeps its initial value
        // while the type and default are still filled in.
        if (controller != nullptr)
            record.name = controller->StringFromID(parameter.m_ID);
        record.type = int32_t(parameter.m_Type);
        if (defaults != nullptr)
        {
            // At most one default is copied, chosen by type. Triggers match no branch, and neither
            // does a slot beyond the default array; both leave the record's initial defaults.
            if (parameter.m_Type == kFloatType && parameter.m_Index < defaults->m_FloatValues.count)
                record.defaultFloat = defaults->m_FloatValues[parameter.m_Index];
            else if (parameter.m_Type == kIntType && parameter.m_Index < defaults->m_IntValues.count)
                record.defaultInt = defaults->m_IntValues[parameter.m_Index];
            else if (parameter.m_Type == kBoolType && parameter.m_Index < defaults->m_BoolValues.count)
                record.defaultBool = defaults->m_BoolValues[parameter.m_Index];
        }
        list.push_back(record);
    }
    return list;
}
