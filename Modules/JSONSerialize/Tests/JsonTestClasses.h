// Managed classes the JSON tests, the fuzz target and the benchmark read and write (assembly
// "JsonTests.dll", namespace JsonTests).
#pragma once

#include "Managed/Corlib/Corlib.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"

namespace JsonTests
{
    using ostrel::Array;
    using ostrel::Ref;
    using System::Collections::Generic::List;

    struct Item : System::Object
    {
        int32_t a;
        float b;
        Ref<System::String> s;
    };

    struct Pair
    {
        int32_t x;
        int16_t y;
    };

    struct Int4Buffer
    {
        int32_t FixedElementField, e1, e2, e3;
    };
    struct WithFixed
    {
        Int4Buffer values;
    };

    struct Target : LudexEngine::Object
    {
    };

    // One field of most kinds; the constructor sets i and text.
    struct Record : System::Object
    {
        int32_t i;
        bool flag;
        uint8_t byte;
        char16_t ch;
        int64_t big;
        uint64_t ubig;
        float f;
        double d;
        Ref<System::String> text;
        LudexEngine::Vector3 v;
        LudexEngine::Rect rect;
        LudexEngine::LayerMask mask;
        LudexEngine::Color32 c32;
        LudexEngine::Matrix4x4 matrix;
        Ref<Array<int32_t>> ints;
        Ref<List<float>> floats;
        Ref<Array<Ref<System::String>>> names;
        Ref<Item> item;
        Ref<Array<Ref<Item>>> items;
        Pair pair;
        Ref<Array<Pair>> pairs;
        WithFixed fixed;
        Ref<Target> target;

        void _ctor()
        {
            i = 5;
            text = ostrel::NewString("made");
        }
    };

    // Objects held by reference: sharing, nulls, a chain through two classes.
    struct Link;
    struct Node : System::Object
    {
        int32_t value;
        Ref<Link> link;
    };
    struct Link : System::Object
    {
        int32_t tag;
        Ref<Node> node;
    };
    struct Graph : System::Object
    {
        Ref<Node> first;
        Ref<Node> second;
        Ref<Node> empty;
        Ref<Array<Ref<Node>>> nodes;
        int32_t tail;
    };

    struct Callbacks : System::Object
    {
        int32_t value;
        int32_t before;
        int32_t after;

        void OnBeforeSerialize() { ++before; }
        void OnAfterDeserialize() { ++after; }
    };

    struct Script : LudexEngine::MonoBehaviour
    {
        int32_t score;
    };

    // The benchmark's record: many small items.
    struct Bulk : System::Object
    {
        Ref<Array<Ref<Item>>> items;
    };
}
