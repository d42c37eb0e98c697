// The runtime declarations of the script-field test classes: included by one file of each program
// that uses them.
#pragma once

#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ScriptFieldTestClasses.h"

// Describes the test classes to the runtime: each block names a type, its base and flags, then the
// fields that reflection can find, with their access and attributes. Attribute lines depend on
// position: one written after a field belongs to that field, and one written ahead of the first
// field belongs to the class. The flags and attributes carry the selection cases, while the field
// lists follow the member order of the C++ structs. Helpers such as TestClass look these types up
// by assembly, namespace and name, so a renamed type must be renamed in those strings too.
OSTREL_NAMESPACE(ScriptFieldTests, "ScriptFieldTests.dll")

OSTREL_ENUM(ScriptFieldTests::Small8)
{
    OSTREL_ENUM_VALUES(One)
}
OSTREL_ENUM(ScriptFieldTests::Small16)
{
    OSTREL_ENUM_VALUES(Big)
}
// Wide64 and UWide64 have 64-bit underlying types, unlike the 8-bit and 16-bit enums above;
// Selection holds a field of each.
OSTREL_ENUM(ScriptFieldTests::Wide64)
{
    OSTREL_ENUM_VALUES(Huge)
}
OSTREL_ENUM(ScriptFieldTests::UWide64)
{
    OSTREL_ENUM_VALUES(Huge)
}

OSTREL_CLASS(ScriptFieldTests::Inner, System::Object, Serializable)
{
    OSTREL_FIELDS(a, s)
}
OSTREL_STRUCT(ScriptFieldTests::Point, Serializable)
{
    OSTREL_FIELDS(x, y)
}
OSTREL_STRUCT(ScriptFieldTests::Int4Buffer)
{
    // The first element carries the name FixedElementField and is the only public one; the others
    // give the struct its length, here 4 * 4 = 16 bytes.
    OSTREL_FIELD(FixedElementField)
    OSTREL_FIELD(e1, Private)
    OSTREL_FIELD(e2, Private)
    OSTREL_FIELD(e3, Private)
}
OSTREL_STRUCT(ScriptFieldTests::Byte5Buffer)
{
    OSTREL_FIELD(FixedElementField)
    OSTREL_FIELD(e1, Private)
    OSTREL_FIELD(e2, Private)
    OSTREL_FIELD(e3, Private)
    OSTREL_FIELD(e4, Private)
}
OSTREL_STRUCT(ScriptFieldTests::WithFixed, Serializable)
{
    // Each buffer field needs its own attribute line directly after it. In memory count is at 0,
    // values at 4 and bytes at 20, ending at 25 and padded to 28.
    OSTREL_FIELDS(count)
    OSTREL_FIELD(values)
    OSTREL_ATTRIBUTE(System::Runtime::CompilerServices::FixedBufferAttribute)
    OSTREL_FIELD(bytes)
    OSTREL_ATTRIBUTE(System::Runtime::CompilerServices::FixedBufferAttribute)
}
OSTREL_CLASS(ScriptFieldTests::Target, LudexEngine::Object)
{}
OSTREL_CLASS(ScriptFieldTests::BaseScript, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(baseValue)
}
OSTREL_CLASS(ScriptFieldTests::Rich, ScriptFieldTests::BaseScript)
{
    // The list stops at ints so that both old names attach to it; a field added after ints in this
    // list would take them over. baseValue is declared by BaseScript and is not repeated here.
    OSTREL_FIELDS(b1, b2, b3, s16, i32, i64, f, text, v3, matrix, c32, ints)
    OSTREL_ATTRIBUTE_INIT(LudexEngine::Serialization::FormerlySerializedAsAttribute,
        attribute->m_oldName = ostrel::NewString("oldInts"))
    OSTREL_ATTRIBUTE_INIT(LudexEngine::Serialization::FormerlySerializedAsAttribute,
        attribute->m_oldName = ostrel::NewString("olderInts"))
    OSTREL_FIELDS(floats, ch, d, inner, e8, e16, point, points, target, fixed)
}

OSTREL_CLASS(ScriptFieldTests::Selection, System::Object, Serializable)
{
    // The cases differ in one property at a time: hidden and marked are both private, but only
    // marked has SerializeField. shared is static and readOnly is read-only, each with that same
    // attribute, and dotted is known to reflection as "my.dotted".
    OSTREL_FIELDS(open)
    OSTREL_FIELD(hidden, Private)
    OSTREL_FIELD(marked, Private)
    OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(shared)
    OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(readOnly, ReadOnly)
    OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(notSerialized, NotSerialized)
    OSTREL_FIELD_AS("my.dotted", dotted)
    OSTREL_FIELDS(self, callback)
    OSTREL_FIELD(byReference, Private)
    OSTREL_ATTRIBUTE(LudexEngine::SerializeReference)
    OSTREL_FIELDS(wide, uwide, target)
}
OSTREL_CLASS(ScriptFieldTests::PrivateByDefault, System::Object)
{
    // Comes before any field, so it applies to the class; hidden itself is private and has no
    // attribute.
    OSTREL_ATTRIBUTE(LudexEngine::SerializePrivateVariables)
    OSTREL_FIELD(hidden, Private)
}
OSTREL_CLASS(ScriptFieldTests::Abstract, System::Object, Abstract | Serializable)
{
    OSTREL_FIELDS(value)
}
OSTREL_CLASS(ScriptFieldTests::WithAbstract, System::Object)
{
    // Both fields lead to the abstract class, but only the array is held by reference.
    OSTREL_FIELDS(single)
    OSTREL_FIELD(byReference)
    OSTREL_ATTRIBUTE(LudexEngine::SerializeReference)
}

OSTREL_CLASS(ScriptFieldTests::Chain9, System::Object, Serializable)
{
    OSTREL_FIELDS(value)
}
OSTREL_CLASS(ScriptFieldTests::Chain8, System::Object, Serializable)
{
    OSTREL_FIELDS(next, value)
}
OSTREL_CLASS(ScriptFieldTests::Chain7, System::Object, Serializable)
{
    OSTREL_FIELDS(next, value)
}
OSTREL_CLASS(ScriptFieldTests::Chain6, System::Object, Serializable)
{
    OSTREL_FIELDS(next, value)
}
OSTREL_CLASS(ScriptFieldTests::Chain5, System::Object, Serializable)
{
    OSTREL_FIELDS(next, value)
}
OSTREL_CLASS(ScriptFieldTests::Chain4, System::Object, Serializable)
{
    OSTREL_FIELDS(next, value)
}
OSTREL_CLASS(ScriptFieldTests::Chain3, System::Object, Serializable)
{
    OSTREL_FIELDS(next, value)
}
OSTREL_CLASS(ScriptFieldTests::Chain2, System::Object, Serializable)
{
    OSTREL_FIELDS(next, value)
}
OSTREL_CLASS(ScriptFieldTests::Chain1, System::Object, Serializable)
{
    OSTREL_FIELDS(next, value)
}
// Top of the chain: Chain0 reaches Chain9 through nine next fields, Chain1 being the first.
OSTREL_CLASS(ScriptFieldTests::Chain0, System::Object, Serializable)
{
    OSTREL_FIELDS(next, value)
}

OSTREL_CLASS(ScriptFieldTests::Callbacks, System::Object, Serializable)
{
    // The three counters are NotSerialized, so value is the only stored field and the callbacks
    // cannot alter the data through them. valueSeenAfter copies value inside OnAfterDeserialize:
    // if 5 is read before the call it holds 5, otherwise it shows the earlier value.
    OSTREL_IMPLEMENTS(LudexEngine::ISerializationCallbackReceiver)
    OSTREL_FIELDS(value)
    OSTREL_FIELD(before, NotSerialized)
    OSTREL_FIELD(after, NotSerialized)
    OSTREL_FIELD(valueSeenAfter, NotSerialized)
    OSTREL_METHODS(OnBeforeSerialize, OnAfterDeserialize)
}

OSTREL_CLASS(ScriptFieldTests::Mixed12, System::Object, Serializable)
{
    OSTREL_FIELDS(a, b, c, d, e, f, g, h, i, j, k, l)
}

// clang-format off
OSTREL_CLASS(ScriptFieldTests::Node, System::Object, Serializable)
{
    OSTREL_FIELDS(value)
    OSTREL_FIELD(link)
    OSTREL_ATTRIBUTE(LudexEngine::SerializeReference)
}
OSTREL_CLASS(ScriptFieldTests::Link, System::Object, Serializable)
{
    OSTREL_FIELDS(tag)
    OSTREL_FIELD(node)
    OSTREL_ATTRIBUTE(LudexEngine::SerializeReference)
}
OSTREL_CLASS(ScriptFieldTests::Leaf, System::Object, Serializable)
{
    // Same field names, order and attribute as Node, so the class is what tells the two apart.
    OSTREL_FIELDS(value)
    OSTREL_FIELD(link)
    OSTREL_ATTRIBUTE(LudexEngine::SerializeReference)
}
OSTREL_CLASS(ScriptFieldTests::Graph, System::Object, Serializable)
{
    // first, second and elements of nodes may name one Node. tail comes after them, so a reader
    // that takes too many or too few bytes for the references also gets tail wrong.
    OSTREL_FIELD(first)
    OSTREL_ATTRIBUTE(LudexEngine::SerializeReference)
    OSTREL_FIELD(second)
    OSTREL_ATTRIBUTE(LudexEngine::SerializeReference)
    OSTREL_FIELD(empty)
    OSTREL_ATTRIBUTE(LudexEngine::SerializeReference)
    OSTREL_FIELD(nodes)
    OSTREL_ATTRIBUTE(LudexEngine::SerializeReference)
    OSTREL_FIELDS(tail)
}
OSTREL_CLASS(ScriptFieldTests::Marker, System::Object, Serializable)
{
    // With its only field excluded, an array of three markers differs from an empty one by its
    // element count alone.
    OSTREL_FIELD(scratch, NotSerialized)
}
OSTREL_CLASS(ScriptFieldTests::WithMarkers, System::Object, Serializable)
{
    OSTREL_FIELDS(markers)
}
OSTREL_STRUCT(ScriptFieldTests::WithArrays, Serializable)
{
    OSTREL_FIELDS(count, values)
}
OSTREL_CLASS(ScriptFieldTests::LayoutOld, System::Object, Serializable)
{
    OSTREL_FIELDS(count, ratio, oldName, position, label, fixed, values)
}
OSTREL_CLASS(ScriptFieldTests::LayoutNew, System::Object, Serializable)
{
    // Fields are matched to LayoutOld across a different order: count is first there and second
    // here. newName carries no former-name attribute, so nothing in this declaration ties it to
    // oldName.
    OSTREL_FIELDS(newName, count, position, label, fixed, added, values)
}
OSTREL_CLASS(ScriptFieldTests::ValueKinds, System::Object, Serializable)
{
    OSTREL_FIELDS(bounds, boundsInt, v2i, v3i, rect, rectInt, matrix, c32, mask, property, sh, boundsArray, matrices,
        colors, names)
}
OSTREL_CLASS(ScriptFieldTests::TargetBox, System::Object, Serializable)
{
    OSTREL_FIELDS(target)
}
OSTREL_CLASS(ScriptFieldTests::RemapHolder, System::Object, Serializable)
{
    // box is held by value, while shared and again are held by reference and can point to one
    // TargetBox, whose target is then reachable by two paths. numbers holds no object references.
    OSTREL_FIELDS(target, targets, numbers, box)
    OSTREL_FIELD(shared)
    OSTREL_ATTRIBUTE(LudexEngine::SerializeReference)
    OSTREL_FIELD(again)
    OSTREL_ATTRIBUTE(LudexEngine::SerializeReference)
}
OSTREL_CLASS(ScriptFieldTests::VectorFirst, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(position, count, label, ratio, holder, partner)
}
OSTREL_CLASS(ScriptFieldTests::CountFirst, LudexEngine::MonoBehaviour)
{
    // The order differs from VectorFirst from the first field on: a 4-byte integer here, a
    // three-float vector there.
    OSTREL_FIELDS(amount, scale, title, offset, link)
}
// clang-format on
