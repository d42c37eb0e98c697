// The executor table of a kind that transfers every field as a typed native value (JSON write and
// read, the remote configuration's read): the native type each entry class is transferred as, in
// the entries' order, with the kind's executors plugged in. Executors offers
//   template<class T> Single, Array, FixedBuffer    primitives and value types (T the native twin)
//   StringSingle, StringArray
//   template<class Native> WrappedSingle, WrappedArray    AnimationCurve, Gradient, RectOffset, GUIStyle
//   NestedSingle, NestedArray, ManagedReferenceSingle, ManagedReferenceArray,
//   ObjectReferenceSingle, ObjectReferenceArray, Callback, ArrayField
#pragma once

#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ScriptingTraitsTable.h"
#include "Runtime/Serialize/JSON/JSONTypeNames.h"

namespace typed_scripting_traits
{
    template<class Executors, class T>
    constexpr ScriptingTraitsRow Primitive()
    {
        return ScriptingTraitsRow{Executors::template Single<T>, Executors::template Array<T>,
            Executors::template FixedBuffer<T>};
    }
    template<class Executors, class T>
    constexpr ScriptingTraitsRow Value()
    {
        return ScriptingTraitsRow{Executors::template Single<T>, Executors::template Array<T>, nullptr};
    }
    template<class Executors, class Native>
    constexpr ScriptingTraitsRow Wrapped()
    {
        return ScriptingTraitsRow{Executors::template WrappedSingle<Native>, Executors::template WrappedArray<Native>,
            nullptr};
    }
}

// Empties the entries, then fills the table (the GUI style's entry only with the GUI module).
template<class Executors>
void FillTypedScriptingTraits(TransferFunctionScriptingTraits& traits, const SerializationScriptingClasses& classes)
{
    using namespace typed_scripting_traits;
    ScriptingTraitsRows rows = {};
    rows.int32 = Primitive<Executors, int32_t>();
    rows.boolean = Primitive<Executors, uint8_t>();
    rows.single = Primitive<Executors, float>();
    rows.string = ScriptingTraitsRow{Executors::StringSingle, Executors::StringArray, nullptr};
    rows.vector3 = Value<Executors, Vector3f>();
    rows.vector3Int = Value<Executors, JSONInt3>();
    rows.vector2 = Value<Executors, Vector2f>();
    rows.vector2Int = Value<Executors, JSONInt2>();
    rows.quaternion = Value<Executors, Quaternionf>();
    rows.color = Value<Executors, ColorRGBAf>();
    rows.bounds = Value<Executors, AABB>();
    rows.boundsInt = Value<Executors, JSONBoundsInt>();
    rows.int16 = Primitive<Executors, int16_t>();
    rows.int64 = Primitive<Executors, int64_t>();
    rows.char_ = Primitive<Executors, uint16_t>();
    rows.vector4 = Value<Executors, Vector4f>();
    rows.rect = Value<Executors, Rectf>();
    rows.rectInt = Value<Executors, RectInt>();
    rows.matrix4x4 = Value<Executors, Matrix4x4f>();
    rows.color32 = Value<Executors, ColorRGBA32>();
    rows.layerMask = Value<Executors, JSONBitField>();
    rows.propertyName = Value<Executors, JSONPropertyName>();
    rows.sphericalHarmonicsL2 = Value<Executors, SphericalHarmonicsL2>();
    rows.animationCurve = Wrapped<Executors, AnimationCurve>();
    rows.gradient = Wrapped<Executors, Gradient>();
    rows.rectOffset = Wrapped<Executors, RectOffset>();
    rows.sByte = Primitive<Executors, int8_t>();
    rows.uInt32 = Primitive<Executors, uint32_t>();
    rows.uInt64 = Primitive<Executors, uint64_t>();
    rows.double_ = Primitive<Executors, double>();
    rows.guiStyle = Wrapped<Executors, GUIStyle>();
    traits.entries.clear();
    FillScriptingTraitsEntries(traits, classes, rows);

    traits.callbackExecutor = Executors::Callback;
    traits.arrayFieldExecutor = Executors::ArrayField;
    traits.nestedClass = ScriptingTraitsEntry{nullptr, Executors::NestedSingle, Executors::NestedArray, nullptr, 0,
        false};
    traits.managedReference = ScriptingTraitsEntry{nullptr, Executors::ManagedReferenceSingle,
        Executors::ManagedReferenceArray, nullptr, 0, false};
    traits.objectReference = ScriptingTraitsEntry{classes.object, Executors::ObjectReferenceSingle,
        Executors::ObjectReferenceArray, nullptr, 0, true};
}
