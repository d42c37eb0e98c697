// The runtime declarations of the JSON test classes: included by one file of each program that
// uses them.
#pragma once

#include "Modules/JSONSerialize/Tests/JsonTestClasses.h"

// Describes the test structs to the runtime, so that managed classes can be looked up by name and
// their fields walked by the JSON code. Fields are written in the order listed here, which the
// tests compare against literal text. An attribute belongs to the field declared just before it,
// so the two lines must stay together.
OSTREL_NAMESPACE(JsonTests, "JsonTests.dll")

// clang-format off
OSTREL_CLASS(JsonTests::Item, System::Object, Serializable)
{
    OSTREL_FIELDS(a, b, s)
}
OSTREL_STRUCT(JsonTests::Pair, Serializable)
{
    OSTREL_FIELDS(x, y)
}
// Its holder marks the field with FixedBufferAttribute, and the four integers then appear in JSON
// as one plain array, such as [0,0,0,0].
OSTREL_STRUCT(JsonTests::Int4Buffer)
{
    OSTREL_FIELD(FixedElementField)
    OSTREL_FIELD(e1, Private)
    OSTREL_FIELD(e2, Private)
    OSTREL_FIELD(e3, Private)
}
OSTREL_STRUCT(JsonTests::WithFixed, Serializable)
{
    OSTREL_FIELD(values)
    OSTREL_ATTRIBUTE(System::Runtime::CompilerServices::FixedBufferAttribute)
}
OSTREL_CLASS(JsonTests::Target, LudexEngine::Object)
{}
OSTREL_CLASS(JsonTests::Record, System::Object, Serializable)
{
    OSTREL_FIELDS(i, flag, byte, ch, big, ubig, f, d, text, v, rect, mask, c32, matrix, ints, floats, names, item, items,
        pair, pairs, fixed, target)
    OSTREL_CTOR()
}
// The reference attribute makes link print as an id instead of nested data.
OSTREL_CLASS(JsonTests::Node, System::Object, Serializable)
{
    OSTREL_FIELDS(value)
    OSTREL_FIELD(link)
    OSTREL_ATTRIBUTE(LudexEngine::SerializeReference)
}
OSTREL_CLASS(JsonTests::Link, System::Object, Serializable)
{
    OSTREL_FIELDS(tag)
    OSTREL_FIELD(node)
    OSTREL_ATTRIBUTE(LudexEngine::SerializeReference)
}
OSTREL_CLASS(JsonTests::Graph, System::Object, Serializable)
{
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
// Both counters are left out of the JSON, so reading a text cannot disturb the counts.
OSTREL_CLASS(JsonTests::Callbacks, System::Object, Serializable)
{
    OSTREL_IMPLEMENTS(LudexEngine::ISerializationCallbackReceiver)
    OSTREL_FIELDS(value)
    OSTREL_FIELD(before, NotSerialized)
    OSTREL_FIELD(after, NotSerialized)
    OSTREL_METHODS(OnBeforeSerialize, OnAfterDeserialize)
}
OSTREL_CLASS(JsonTests::Script, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(score)
}
OSTREL_CLASS(JsonTests::Bulk, System::Object, Serializable)
{
    OSTREL_FIELDS(items)
}
// clang-format on
