// Script fields of the engine reference types over a native value (AnimationCurve, Gradient,
// RectOffset): bytes written from and read into the wrappers' native values, and their type tree.
// The wrappers here stand in for the core module's: same names, the native address in the first
// field, a default native value made by the parameterless constructor.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Managed/Corlib/Corlib.h"
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ScriptFieldTestSupport.h"
#include "Runtime/Scripting/Tests/ScriptingBridgeTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Testing/LogCapture.h"

namespace ScriptFieldNativeValueTests
{
    using ostrel::Array;
    using ostrel::Ref;

    // The native values the stand-in wrappers made; freed when each test ends (no finaliser, so
    // that no finaliser thread starts here).
    std::vector<std::function<void()>> s_NativeValueDeleters;

    namespace Engine
    {
        // Keeps one native value's address in m_Ptr.
#define SCRIPT_FIELD_NATIVE_WRAPPER(Name, Label) \
    struct Name : System::Object \
    { \
        System::IntPtr m_Ptr; \
        ::Name* Get() { return static_cast<::Name*>(m_Ptr.value); } \
        void _ctor() \
        { \
            ::Name* native = LUDEX_NEW(::Name, Label)(); \
            m_Ptr.value = native; \
            s_NativeValueDeleters.push_back([native] { LUDEX_DELETE(native, Label); }); \
        } \
    };
        // The struct shares its name with the engine type, so the macro writes ::Name for the
        // native one. The label goes to both LUDEX_NEW and the matching LUDEX_DELETE. The deleter
        // captures the raw address, not the wrapper, so the native value lives until TearDown
        // whatever happens to the managed object.
        SCRIPT_FIELD_NATIVE_WRAPPER(AnimationCurve, kMemAnimation)
        SCRIPT_FIELD_NATIVE_WRAPPER(Gradient, kMemDefault)
        SCRIPT_FIELD_NATIVE_WRAPPER(RectOffset, kMemDefault)
#undef SCRIPT_FIELD_NATIVE_WRAPPER
    }

    // Field order is part of the test: it is the order of the bytes in HolderBytes. Single
    // references come first, then arrays of wrappers, which go through the array path and can hold
    // null elements.
    struct Holder : System::Object
    {
        Ref<Engine::AnimationCurve> curve;
        Ref<Engine::Gradient> gradient;
        Ref<Engine::RectOffset> offset;
        Ref<Array<Ref<Engine::AnimationCurve>>> curves;
        Ref<Array<Ref<Engine::RectOffset>>> offsets;
        // A plain int behind the native values. If one of them wrote or consumed a wrong number of
        // bytes, this would not come out as 0x55.
        int32_t after;
    };
}

using namespace ScriptFieldNativeValueTests;

namespace
{
    // Must equal the assembly name in the OSTREL declarations at the end of the file. SetUp lists
    // it for the engine's search and HolderClass looks it up directly.
    constexpr const char* kNativeValueAssembly = "ScriptFieldNativeValueTests.dll";

    std::string Repeat(const std::string& s, int n)
    {
        std::string out;
        for (int i = 0; i < n; ++i)
            out.append(s);
        return out;
    }

    class ScriptFieldNativeValueTest : public ::testing::Test
    {
    protected:
        // SetUp and the tests look up classes and create managed objects, so the runtime has to be
        // running before the first of them.
        static void SetUpTestSuite() { BridgeTests::EnsureRuntimeStarted(); }
        void SetUp() override
        {
            // The stand-in wrappers' assembly is searched from the engine assembly before the core
            // module, whose classes have finalisers (they would start the runtime's finaliser thread).
            m_Manager = static_cast<MonoManager*>(
                Object::Produce(TypeOf<MonoManager>(), TypeOf<MonoManager>(), 0, kMemBaseObject, kCreateObjectDefault));
            // The two arrays run in parallel: types[i] belongs to names[i], so an assembly added
            // to one needs an entry at the same index in the other.
            dynamic_array<core::string> names(kMemTempAlloc);
            names.push_back(core::string("LudexEngine.dll"));
            names.push_back(core::string(kNativeValueAssembly));
            names.push_back(core::string("LudexEngine.CoreModule.dll"));
            dynamic_array<int32_t> types(kMemTempAlloc);
            types.push_back(0);
            types.push_back(2);
            types.push_back(2);
            // The list is set before AwakeFromLoad so that the manager wakes with these three
            // assemblies in this order.
            m_Manager->SetAssemblyList(names, types);
            m_Manager->AwakeFromLoad(0);
        }
        void TearDown() override
        {
            Object::DestroyObject(m_Manager);
            // The wrappers' m_Ptr values dangle once the deleters have run, so no wrapper may be
            // used after this.
            for (const std::function<void()>& deleter : s_NativeValueDeleters)
                deleter();
            // The vector is shared by the tests of this file. Left filled, it would make the next
            // TearDown delete the same native values a second time.
            s_NativeValueDeleters.clear();
        }

        static ScriptingClassPtr HolderClass()
        {
            // Holder is found by its own assembly and namespace, unlike the wrappers, which are
            // looked up under the engine's names.
            return ScriptingApi::FindClassInImage(
                ScriptingApi::FindAssemblyImage(GetScriptingDomain(), kNativeValueAssembly),
                "ScriptFieldNativeValueTests", "Holder");
        }
        // The references of a new holder are null. Tests fill the ones they need and rely on the
        // others staying null.
        static Holder* NewHolder() { return reinterpret_cast<Holder*>(ScriptingApi::NewObject(HolderClass())); }
        template<class Wrapper>
        static Wrapper* NewWrapper()
        {
            ScriptingClassPtr klass = Scripting::FindClass("LudexEngine.dll", "LudexEngine",
                std::is_same_v<Wrapper, Engine::AnimationCurve> ? "AnimationCurve"
                    : std::is_same_v<Wrapper, Engine::Gradient>
                    ? "Gradient"
                    : "RectOffset");
            // The constructor has to run here, since it makes the native value that Get() returns.
            return reinterpret_cast<Wrapper*>(Scripting::NewObjectConstructedLogged(klass));
        }
        static ScriptingObjectPtr O(void* object) { return static_cast<ScriptingObjectPtr>(object); }

        MonoManager* m_Manager = nullptr;
    };

    // From the tables of the streamed form: a curve with one key (time 1, value 2, weights 1/3),
    // pre-infinity 0, post-infinity 1, rotation order 4; the default gradient for the null field;
    // the offset 1, 2, 3, 4; an array of two curves (one default, one null: both written as the
    // default curve, modes 2 and order 4); a null array as count 0; then the int.
    std::string HolderBytes()
    {
        // 1.0f is 0x3F800000, stored low byte first.
        const std::string one = "0000803F";
        std::string s;
        // Eleven 4-byte words, 44 bytes: the key count, seven words for the key, then
        // pre-infinity, post-infinity and rotation order. ABAAAA3E is 0x3EAAAAAB, the float
        // nearest to 1/3.
        s.append("01000000 0000803F 00000040 00000000 00000000 00000000 ABAAAA3E ABAAAA3E 00000000 01000000 04000000 ");
        // Eight colours of four floats, 128 bytes; the first eight ones are the two white keys.
        s.append(Repeat(one, 8)).append(Repeat("00000000", 24));  // key0 and key1 white, key2..7 zero
        s.append("0000 FFFF").append(Repeat("0000", 6));          // ctime0..7
        s.append("0000 FFFF").append(Repeat("0000", 6));          // atime0..7
        // The two 1-byte counts leave the stream 2 bytes past a multiple of 4, so two zero bytes
        // follow. The gradient takes 128 + 32 + 8 = 168 bytes and the offset starts at 44 + 168 =
        // 212.
        s.append("00000000 02 02 0000 ");                         // mode, counts, align
        s.append("01000000 02000000 03000000 04000000 ");         // offset
        // The array count is at 212 + 16 = 228, a position that
        // DamagedKeyCountsAreCorruptNotAllocations writes to. Anything that changes the length of
        // the bytes before it has to change that number too. A default curve takes 16 bytes: no
        // keys, then three ints.
        s.append("02000000").append(Repeat("00000000 02000000 02000000 04000000", 2));
        s.append("00000000 55000000");
        return s;
    }
}

TEST_F(ScriptFieldNativeValueTest, WrittenBytesMatchTheStreamedForm)
{
    Holder* holder = NewHolder();
    holder->curve = NewWrapper<Engine::AnimationCurve>();
    Keyframe key(1.0f, 2.0f);
    // Set explicitly, so that the expected zero slopes do not depend on what the Keyframe
    // constructor chooses.
    key.inSlope = key.outSlope = 0.0f;
    holder->curve->Get()->SetKeys(&key, 1);
    // 0 and 1 differ from each other and from the default mode 2, so swapped or unwritten modes
    // would show in the bytes.
    holder->curve->Get()->SetPreInfinityInternal(0);
    holder->curve->Get()->SetPostInfinityInternal(1);
    holder->offset = NewWrapper<Engine::RectOffset>();
    *holder->offset->Get() = RectOffset{1, 2, 3, 4};
    // Only element 0 is filled below. Element 1 stays null and must still give the same 16 bytes
    // as a default curve.
    holder->curves = Array<Ref<Engine::AnimationCurve>>::New(2);
    (*holder->curves)[0] = NewWrapper<Engine::AnimationCurve>();
    holder->after = 0x55;

    EXPECT_EQ(ScriptFieldTests::HexBytes(HolderBytes()), ScriptFieldTests::WriteScriptFields(O(holder), HolderClass()));
    // A null field is written as the default value and stays null.
    EXPECT_EQ(nullptr, holder->gradient.Get());
}

TEST_F(ScriptFieldNativeValueTest, ReadFillsTheWrappersAndReusesThem)
{
    const std::vector<uint8_t> bytes = ScriptFieldTests::HexBytes(HolderBytes());
    Holder* holder = NewHolder();
    ScriptFieldTests::ReadResult r = ScriptFieldTests::ReadScriptFields(O(holder), HolderClass(), bytes.data(),
        bytes.size());
    EXPECT_FALSE(r.outOfBounds);
    // The read has to stop exactly at the end: a smaller value would mean that bytes were left
    // over.
    EXPECT_EQ(bytes.size(), r.end);
    // The holder started with null references, so a wrapper here was made by the read.
    ASSERT_NE(nullptr, holder->curve.Get());
    const ::AnimationCurve& curve = *holder->curve->Get();
    ASSERT_EQ(1, curve.GetKeyCount());
    EXPECT_EQ(2.0f, curve.GetKey(0).value);
    EXPECT_EQ(1, curve.GetPostInfinityInternal());
    ASSERT_NE(nullptr, holder->gradient.Get());
    // The bytes came from a null field written as the default gradient, so the value read must
    // equal a newly constructed one.
    EXPECT_EQ(::Gradient(), *holder->gradient->Get());
    EXPECT_EQ(4, holder->offset->Get()->bottom);
    ASSERT_NE(nullptr, holder->curves.Get());
    ASSERT_EQ(2, holder->curves->Length());
    // This element was null when written. After reading it is a real wrapper whose native curve
    // has the default rotation order 4.
    EXPECT_EQ(4, (*holder->curves)[1]->Get()->GetRotationOrder());
    EXPECT_EQ(0x55, holder->after);

    // Read again: the same wrappers and the same array hold the new values.
    Engine::RectOffset* offset = holder->offset.Get();
    // The addresses are kept from before the second read, so that the comparisons below can tell
    // reuse from replacement.
    auto* curves = holder->curves.Get();
    Engine::AnimationCurve* element = (*holder->curves)[1].Get();
    // Changed to 9 so that finding 1 again proves that the second read wrote into this same native
    // value.
    offset->Get()->left = 9;
    ScriptFieldTests::ReadScriptFields(O(holder), HolderClass(), bytes.data(), bytes.size());
    EXPECT_EQ(offset, holder->offset.Get());
    EXPECT_EQ(1, offset->Get()->left);
    EXPECT_EQ(curves, holder->curves.Get());
    EXPECT_EQ(element, (*holder->curves)[1].Get());
}

TEST_F(ScriptFieldNativeValueTest, DamagedKeyCountsAreCorruptNotAllocations)
{
    const std::vector<uint8_t> good = ScriptFieldTests::HexBytes(HolderBytes());
    // As signed 32-bit counts the first two are negative. 0x10000000 is positive, but at 28 bytes
    // a key it would need about 7.5 GB, far more than the 272 bytes given.
    for (uint32_t count : {0xFFFFFFFFu, 0x80000000u, 0x10000000u})
    {
        for (size_t at : {size_t(0), size_t(228)})  // the curve's key count, the curve array's count
        {
            std::vector<uint8_t> bad = good;
            // Overwrites only the count; the bytes after it remain those of a good stream.
            std::memcpy(bad.data() + at, &count, 4);
            LogCapture log;
            Holder* holder = NewHolder();
            const ScriptFieldTests::ReadResult r = ScriptFieldTests::ReadScriptFields(O(holder), HolderClass(),
                bad.data(), bad.size());
            EXPECT_TRUE(r.outOfBounds) << count << " at " << at;
            EXPECT_GE(log.Count(), 1u);
            // The damaged field must be left empty but not null: a curve without keys in one case,
            // an array of length 0 in the other.
            if (at == 0)
                EXPECT_EQ(0, holder->curve->Get()->GetKeyCount());
            else
                EXPECT_EQ(0, holder->curves->Length());
        }
    }
    LogCapture log;
    // Cuts the stream at 0, 5, 10 and so on up to 270, which ends the data inside different
    // fields. Nothing is compared; the loop passes when the reads return.
    for (size_t cut = 0; cut < good.size(); cut += 5)
        ScriptFieldTests::ReadScriptFields(O(NewHolder()), HolderClass(), good.data(), cut);
}

namespace
{
    // Gives "type name" and, for a node with children, their shapes in brackets, by recursion. An
    // offset node becomes "RectOffset offset [int m_Left, ...]", so one string comparison covers
    // names, types and order.
    std::string NativeValueShape(TypeTreeIterator node)
    {
        std::string s = std::string(node.Type()) + " " + node.Name();
        if (!node.Children().IsNull())
        {
            s.append(" [");
            for (TypeTreeIterator c = node.Children(); !c.IsNull(); c = c.Next())
                s.append(c == node.Children() ? "" : ", ").append(NativeValueShape(c));
            s.append("]");
        }
        return s;
    }

    // Searches direct children only and returns a null iterator when no name matches. Deeper nodes
    // are reached by nesting calls, as for m_Curve and then Array.
    TypeTreeIterator NativeValueChild(TypeTreeIterator parent, const char* name)
    {
        for (TypeTreeIterator c = parent.Children(); !c.IsNull(); c = c.Next())
            if (std::strcmp(c.Name(), name) == 0)
                return c;
        return TypeTreeIterator();
    }
}

TEST_F(ScriptFieldNativeValueTest, TypeTreeNodesDescribeTheWrittenBytes)
{
    TypeTree tree(kMemTypeTree);
    TypeTreeBuilder builder(tree, 0);
    builder.BeginTransfer("Base", "Holder", nullptr, 0);
    // A new holder has null fields, so the expected nodes must come from the field types and not
    // from stored values.
    TransferScriptFields(builder, O(NewHolder()), HolderClass());
    builder.EndTransfer();
    TypeTreeIterator root = tree.Root();

    const char* const kCurve =
        "AnimationCurve curve [vector m_Curve [Array Array [int size, Keyframe data [float time, float value, "
        "float inSlope, float outSlope, int weightedMode, float inWeight, float outWeight]]], int m_PreInfinity, "
        "int m_PostInfinity, int m_RotationOrder]";
    EXPECT_EQ(kCurve, NativeValueShape(NativeValueChild(root, "curve")));
    EXPECT_EQ("RectOffset offset [int m_Left, int m_Right, int m_Top, int m_Bottom]",
        NativeValueShape(NativeValueChild(root, "offset")));
    // The array is null here, yet its element type has to be described in full.
    EXPECT_EQ("vector offsets [Array Array [int size, RectOffset data [int m_Left, int m_Right, int m_Top, "
              "int m_Bottom]]]",
        NativeValueShape(NativeValueChild(root, "offsets")));

    TypeTreeIterator curve = NativeValueChild(root, "curve");
    EXPECT_EQ(2, curve.GetNode().version);
    TypeTreeIterator curveArray = NativeValueChild(NativeValueChild(curve, "m_Curve"), "Array");
    // Flag 0x4000 marks a node that is followed by alignment to 4 bytes.
    EXPECT_NE(0u, curveArray.GetNode().metaFlags & 0x4000);
    EXPECT_EQ(3, NativeValueChild(curveArray, "data").GetNode().version);
    EXPECT_EQ(1u, NativeValueChild(curve, "m_RotationOrder").GetNode().metaFlags & 1);

    TypeTreeIterator gradient = NativeValueChild(root, "gradient");
    EXPECT_STREQ("Gradient", gradient.Type());
    EXPECT_EQ(2, gradient.GetNode().version);
    // Eight colours, eight colour times, eight alpha times, the mode and the two counts: 8 + 8 + 8
    // + 1 + 2 = 27.
    EXPECT_EQ(27u, gradient.ChildCount());
    EXPECT_EQ("ColorRGBA key7 [float r, float g, float b, float a]",
        NativeValueShape(NativeValueChild(gradient, "key7")));
    EXPECT_NE(0u, NativeValueChild(gradient, "key0").GetNode().metaFlags & 0x200000);
    EXPECT_STREQ("UInt16", NativeValueChild(gradient, "atime7").Type());
    TypeTreeIterator alphaKeys = NativeValueChild(gradient, "m_NumAlphaKeys");
    EXPECT_STREQ("UInt8", alphaKeys.Type());
    // This is the last of the two 1-byte counts, so it carries the alignment that HolderBytes
    // shows as two zero bytes.
    EXPECT_NE(0u, alphaKeys.GetNode().metaFlags & 0x4000);
    // A size of -1 stands for a variable length: an array's bytes depend on its count.
    EXPECT_EQ(-1, NativeValueChild(root, "curves").GetNode().byteSize);
}

// The stand-in wrappers and the holder, declared to the runtime.
// clang-format off
OSTREL_NAMESPACE(ScriptFieldNativeValueTests, "ScriptFieldNativeValueTests.dll")

OSTREL_CLASS(ScriptFieldNativeValueTests::Engine::AnimationCurve, "ScriptFieldNativeValueTests.dll", "LudexEngine", "AnimationCurve",
    System::Object, ostrel::TA_Public | ostrel::TA_Sealed)
    OSTREL_FIELD(m_Ptr, Private)
    OSTREL_CTOR()
OSTREL_END_CLASS()
OSTREL_CLASS(ScriptFieldNativeValueTests::Engine::Gradient, "ScriptFieldNativeValueTests.dll", "LudexEngine", "Gradient",
    System::Object, ostrel::TA_Public | ostrel::TA_Sealed)
    OSTREL_FIELD(m_Ptr, Private)
    OSTREL_CTOR()
OSTREL_END_CLASS()
OSTREL_CLASS(ScriptFieldNativeValueTests::Engine::RectOffset, "ScriptFieldNativeValueTests.dll", "LudexEngine", "RectOffset",
    System::Object, ostrel::TA_Public | ostrel::TA_Sealed)
    OSTREL_FIELD(m_Ptr, Private)
    OSTREL_CTOR()
OSTREL_END_CLASS()
OSTREL_CLASS(ScriptFieldNativeValueTests::Holder, System::Object, Serializable)
{
    // Listed in the order of the struct, which is also the order HolderBytes expects.
    OSTREL_FIELDS(curve, gradient, offset, curves, offsets, after)
}
