// Managed classes whose fields the script-field tests, the fuzz target and the benchmark serialize
// (assembly "ScriptFieldTests.dll", namespace ScriptFieldTests).
#pragma once

#include "Managed/Corlib/Corlib.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"

namespace ScriptFieldTests
{
    using ostrel::Array;
    using ostrel::Ref;
    using System::Collections::Generic::List;

    enum class Small8 : int8_t
    {
        One = 1,
    };
    enum class Small16 : uint16_t
    {
        Big = 0x1234,
    };
    enum class Wide64 : int64_t
    {
        Huge = 1,
    };
    enum class UWide64 : uint64_t
    {
        Huge = 1,
    };

    struct Inner : System::Object
    {
        int32_t a;
        Ref<System::String> s;
    };

    struct Point
    {
        int32_t x;
        int16_t y;
    };

    // Compiler-made buffer of "fixed int values[4]".
    struct Int4Buffer
    {
        int32_t FixedElementField, e1, e2, e3;
    };
    struct Byte5Buffer
    {
        uint8_t FixedElementField, e1, e2, e3, e4;
    };
    struct WithFixed
    {
        int32_t count;
        Int4Buffer values;
        Byte5Buffer bytes;
    };

    struct Target : LudexEngine::Object
    {
    };

    struct BaseScript : LudexEngine::MonoBehaviour
    {
        int32_t baseValue;
    };

    // One field of most kinds the serializer supports, for the golden bytes.
    struct Rich : BaseScript
    {
        bool b1, b2, b3;
        int16_t s16;
        int32_t i32;
        int64_t i64;
        float f;
        Ref<System::String> text;
        LudexEngine::Vector3 v3;
        LudexEngine::Matrix4x4 matrix;
        LudexEngine::Color32 c32;
        Ref<Array<int32_t>> ints;
        Ref<List<float>> floats;
        char16_t ch;
        double d;
        Ref<Inner> inner;
        Small8 e8;
        Small16 e16;
        Point point;
        Ref<Array<Point>> points;
        Ref<Target> target;
        WithFixed fixed;
    };

    // Selection rules.
    struct Selection : System::Object
    {
        int32_t open;
        int32_t hidden;
        int32_t marked;
        static inline int32_t shared = 0;
        int32_t readOnly;
        int32_t notSerialized;
        int32_t dotted;
        Ref<Selection> self;
        Ref<System::MulticastDelegate> callback;
        Ref<Inner> byReference;
        Wide64 wide;
        UWide64 uwide;
        Ref<Target> target;
    };

    struct PrivateByDefault : System::Object
    {
        int32_t hidden;
    };

    struct Abstract : System::Object
    {
        int32_t value;
    };

    struct WithAbstract : System::Object
    {
        Ref<Abstract> single;
        Ref<Array<Ref<Abstract>>> byReference;
    };

    // A composition chain one level deeper than the depth limit.
    struct Chain9 : System::Object
    {
        int32_t value;
    };
#define SCRIPT_FIELD_CHAIN(N, Next) \
    struct Chain##N : System::Object \
    { \
        Ref<Next> next; \
        int32_t value; \
    };
    SCRIPT_FIELD_CHAIN(8, Chain9)
    SCRIPT_FIELD_CHAIN(7, Chain8)
    SCRIPT_FIELD_CHAIN(6, Chain7)
    SCRIPT_FIELD_CHAIN(5, Chain6)
    SCRIPT_FIELD_CHAIN(4, Chain5)
    SCRIPT_FIELD_CHAIN(3, Chain4)
    SCRIPT_FIELD_CHAIN(2, Chain3)
    SCRIPT_FIELD_CHAIN(1, Chain2)
    SCRIPT_FIELD_CHAIN(0, Chain1)
#undef SCRIPT_FIELD_CHAIN

    struct Callbacks : System::Object
    {
        int32_t value;
        int32_t before;
        int32_t after;
        int32_t valueSeenAfter;

        void OnBeforeSerialize() { ++before; }
        void OnAfterDeserialize()
        {
            ++after;
            valueSeenAfter = value;
        }
    };

    // Twelve fields of mixed kinds, for the benchmark.
    struct Mixed12 : System::Object
    {
        int32_t a;
        float b;
        bool c;
        int64_t d;
        LudexEngine::Vector3 e;
        int16_t f;
        double g;
        LudexEngine::Color h;
        uint32_t i;
        uint8_t j;
        LudexEngine::Quaternion k;
        int32_t l;
    };

    // Objects held by reference: sharing, a cycle through two classes and nulls. Leaf has Node's
    // stored layout.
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
    struct Leaf : System::Object
    {
        int32_t value;
        Ref<Link> link;
    };
    struct Graph : System::Object
    {
        Ref<Node> first;
        Ref<Node> second;
        Ref<Node> empty;
        Ref<Array<Ref<Node>>> nodes;
        int32_t tail;
    };

    // A serializable class none of whose fields is stored, and an array of them: its elements
    // take no bytes.
    struct Marker : System::Object
    {
        int32_t scratch;
    };
    struct WithMarkers : System::Object
    {
        Ref<Array<Ref<Marker>>> markers;
    };

    // WithFixed's older form: arrays where there are fixed buffers now.
    struct WithArrays
    {
        int32_t count;
        Ref<Array<int32_t>> values;
    };

    // One script in two versions, for data of the older layout: count retyped from int to float,
    // ratio removed, oldName renamed newName, position narrowed from Vector3 to Vector2, label once
    // a vector, fixed once holding arrays, added new.
    struct LayoutOld : System::Object
    {
        int32_t count;
        float ratio;
        int32_t oldName;
        LudexEngine::Vector3 position;
        LudexEngine::Vector2 label;
        WithArrays fixed;
        Ref<Array<int16_t>> values;
    };
    struct LayoutNew : System::Object
    {
        int32_t newName;
        float count;
        LudexEngine::Vector2 position;
        Ref<System::String> label;
        WithFixed fixed;
        int32_t added;
        Ref<Array<int16_t>> values;
    };

    // The engine value types, single and in arrays.
    struct ValueKinds : System::Object
    {
        LudexEngine::Bounds bounds;
        LudexEngine::BoundsInt boundsInt;
        LudexEngine::Vector2Int v2i;
        LudexEngine::Vector3Int v3i;
        LudexEngine::Rect rect;
        LudexEngine::RectInt rectInt;
        LudexEngine::Matrix4x4 matrix;
        LudexEngine::Color32 c32;
        LudexEngine::LayerMask mask;
        LudexEngine::PropertyName property;
        LudexEngine::Rendering::SphericalHarmonicsL2 sh;
        Ref<Array<LudexEngine::Bounds>> boundsArray;
        Ref<Array<LudexEngine::Matrix4x4>> matrices;
        Ref<Array<LudexEngine::Color32>> colors;
        Ref<Array<Ref<System::String>>> names;
    };

    // Object references in every place a remapping pass visits.
    struct TargetBox : System::Object
    {
        Ref<Target> target;
    };
    struct RemapHolder : System::Object
    {
        Ref<Target> target;
        Ref<Array<Ref<Target>>> targets;
        Ref<Array<int32_t>> numbers;
        Ref<TargetBox> box;
        Ref<TargetBox> shared;
        Ref<TargetBox> again;
    };

    // Two scripts whose fields differ in names, order and kind, stored in one file.
    struct VectorFirst : LudexEngine::MonoBehaviour
    {
        LudexEngine::Vector3 position;
        int32_t count;
        Ref<System::String> label;
        float ratio;
        Ref<LudexEngine::GameObject> holder;
        Ref<LudexEngine::MonoBehaviour> partner;
    };
    struct CountFirst : LudexEngine::MonoBehaviour
    {
        int32_t amount;
        float scale;
        Ref<System::String> title;
        LudexEngine::Vector3 offset;
        Ref<LudexEngine::MonoBehaviour> link;
    };
}
