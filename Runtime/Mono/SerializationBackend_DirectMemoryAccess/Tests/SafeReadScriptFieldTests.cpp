// Script fields read through the converting reader, driven by a stored type tree.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Fuzz/ScriptFieldSafeReadFuzzDriver.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ScriptFieldTestClasses.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ScriptFieldTestSupport.h"
#include "Runtime/Scripting/Tests/ScriptingBridgeTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Testing/FuzzSupport.h"
#include "Testing/LogCapture.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

using namespace ScriptFieldTests;

namespace
{
    // The tests write an instance with the streamed writer, describe an instance of the same class
    // as a type tree, and read the bytes back through SafeBinaryRead, which finds the fields by
    // that tree.
    class SafeReadScriptFieldTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { BridgeTests::EnsureRuntimeStarted(); }
        void SetUp() override { m_Manager = NewScriptFieldMonoManager(); }
        void TearDown() override { Object::DestroyObject(m_Manager); }

        static ScriptingObjectPtr O(void* object) { return static_cast<ScriptingObjectPtr>(object); }

        // Describes the class as it is laid out now, taking the live object along. The root's name
        // and type must match those that SafeReadScriptFields opens.
        static void BuildScriptTree(ScriptingObjectPtr object, ScriptingClassPtr klass, TypeTree& tree)
        {
            TypeTreeBuilder builder(tree, 0);
            builder.BeginTransfer("Base", "MonoBehaviour", nullptr, 0);
            TransferScriptFields(builder, object, klass);
            builder.EndTransfer();
        }

        // size may be smaller than bytes.size(), which stands for cut data: only the first size
        // bytes are copied and the reader is told that length. A failed ASSERT leaves this helper,
        // not the test that called it.
        static void SafeReadScriptFields(ScriptingObjectPtr object, ScriptingClassPtr klass, const TypeTree& tree,
            const std::vector<uint8_t>& bytes, size_t size, uint32_t flags = 0)
        {
            dynamic_array<uint8_t> data(kMemTempAlloc);
            data.assign(bytes.begin(), bytes.begin() + size);
            MemoryCacheReader source(data);
            SafeBinaryRead read;
            read.Setup(tree.Root(), 0, int64_t(size), flags, kMemTempAlloc);
            read.InitRead(source);
            ASSERT_EQ(1, read.BeginTransfer("Base", "MonoBehaviour", nullptr, true));
            TransferScriptFields(read, object, klass);
            read.EndTransfer();
        }

        template<class T>
        static T* New(const char* name)
        {
            return reinterpret_cast<T*>(ScriptingApi::NewObject(TestClass(name)));
        }

        static std::string Text(const Ref<System::String>& s)
        {
            return ScriptingApi::StringToUTF8(reinterpret_cast<ScriptingStringPtr>(s.Get())).c_str();
        }

        MonoManager* m_Manager = nullptr;
    };
}

TEST_F(SafeReadScriptFieldTest, FieldsReadBackThroughTheirStoredTree)
{
    Mixed12* source = NewFilledMixed12();
    TypeTree tree(kMemTypeTree);
    BuildScriptTree(O(source), TestClass("Mixed12"), tree);
    const std::vector<uint8_t> bytes = WriteScriptFields(O(source), TestClass("Mixed12"));

    Mixed12* target = reinterpret_cast<Mixed12*>(ScriptingApi::NewObject(TestClass("Mixed12")));
    SafeReadScriptFields(O(target), TestClass("Mixed12"), tree, bytes, bytes.size());
    EXPECT_EQ(7, target->a);
    EXPECT_EQ(1.5f, target->b);
    EXPECT_TRUE(target->c);
    EXPECT_EQ(-9, target->d);
    EXPECT_EQ(3.0f, target->e.z);
    EXPECT_EQ(-2, target->f);
    EXPECT_EQ(2.5, target->g);
    EXPECT_EQ(0.75f, target->h.b);
    EXPECT_EQ(0xFFFFFFF0u, target->i);
    EXPECT_EQ(200, target->j);
    EXPECT_EQ(1.0f, target->k.w);
    EXPECT_EQ(42, target->l);

    // Cut data reads zeros past the end and reports it, never outside the buffer.
    LogCapture log;
    // Steps of three put the end inside four-byte values as well as between them; cut 0 leaves no
    // data at all.
    for (size_t cut = 0; cut < bytes.size(); cut += 3)
        SafeReadScriptFields(O(ScriptingApi::NewObject(TestClass("Mixed12"))), TestClass("Mixed12"), tree, bytes, cut);
}

TEST_F(SafeReadScriptFieldTest, EngineValueTypesReadInBothByteOrders)
{
    ValueKinds* source = New<ValueKinds>("ValueKinds");
    float* first = reinterpret_cast<float*>(&source->bounds);
    // Covers everything from the start of bounds to the end of sh. That range is overwritten as
    // raw floats, so it must hold plain values only; a managed reference there would become a wild
    // pointer.
    const size_t valueBytes = size_t(reinterpret_cast<char*>(&source->sh + 1) - reinterpret_cast<char*>(first));
    // Distinct bytes everywhere (as floats or ints, both read back bit for bit).
    for (size_t i = 0; i < valueBytes / 4; ++i)
        first[i] = 1.0f + float(i) * 0.5f;
    source->boundsArray = Array<LudexEngine::Bounds>::New(3);
    source->matrices = Array<LudexEngine::Matrix4x4>::New(2);
    source->colors = Array<LudexEngine::Color32>::New(5);
    // Each element differs, so a wrong stride or order shows: extents.y is 0.25, 1.25 and 2.25,
    // and m12 below is -7 and -6.
    for (int i = 0; i < 3; ++i)
        (*source->boundsArray)[i].extents.y = float(i) + 0.25f;
    for (int i = 0; i < 2; ++i)
        (*source->matrices)[i].m12 = float(i) - 7;
    for (int i = 0; i < 5; ++i)
        (*source->colors)[i] = LudexEngine::Color32{uint8_t(i), 2, 3, uint8_t(250 - i)};
    source->names = Array<Ref<System::String>>::New(2);
    (*source->names)[0] = ostrel::NewString("one");
    (*source->names)[1] = ostrel::NewString("three");
    TypeTree tree(kMemTypeTree);
    BuildScriptTree(O(source), TestClass("ValueKinds"), tree);
    const std::vector<uint8_t> little = WriteScriptFields(O(source), TestClass("ValueKinds"));

    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        // Swapping goes by the tree, which gives the width of each value. The flag passed to the
        // reader below must agree with the bytes, or a count of 3 would be read as 50331648.
        const std::vector<uint8_t> bytes = bigEndian ? SerializedFileWriter::SwapObjectBytes(tree, little) : little;
        ValueKinds* target = New<ValueKinds>("ValueKinds");
        SafeReadScriptFields(O(target), TestClass("ValueKinds"), tree, bytes, bytes.size(),
            bigEndian ? uint32_t(TransferInstructionFlags::SwapByteOrder) : 0u);
        // Compares the whole block bit for bit, so a field that was not stored or was swapped at
        // the wrong width fails here even when it is not named below.
        EXPECT_EQ(0, std::memcmp(&source->bounds, &target->bounds, valueBytes));
        EXPECT_EQ(source->matrix.m12, target->matrix.m12);
        EXPECT_EQ(source->c32.a, target->c32.a);
        ASSERT_NE(nullptr, target->boundsArray.Get());
        ASSERT_EQ(3, target->boundsArray->Length());
        EXPECT_EQ(2.25f, (*target->boundsArray)[2].extents.y);
        ASSERT_EQ(2, target->matrices->Length());
        EXPECT_EQ(-6.0f, (*target->matrices)[1].m12);
        ASSERT_EQ(5, target->colors->Length());
        // Color32 is four single bytes, so these 20 bytes must come out in the same sequence for
        // either byte order.
        EXPECT_EQ(0, std::memcmp(&(*source->colors)[0], &(*target->colors)[0], 5 * sizeof(LudexEngine::Color32)));
        ASSERT_EQ(2, target->names->Length());
        EXPECT_EQ("three", Text((*target->names)[1]));
    }
}

TEST_F(SafeReadScriptFieldTest, OlderLayoutIsMatchedByNameAndConverted)
{
    struct Case
    {
        const char* name;
        std::vector<int32_t> buffer;
        std::vector<int16_t> values;
        // The target buffer has four elements: extra stored ones are dropped, and places without
        // stored data keep the -1 they had.
        std::vector<int32_t> expectedBuffer;
        // Whether the read fills the target's existing three-element array; this is expected just
        // when the stored count is also 3.
        bool sameArray;
    };
    const Case cases[] = {
        {"longer buffer, same array length", {10, 11, 12, 13, 14, 15}, {1, 2, 3}, {10, 11, 12, 13}, true},
        {"shorter buffer, empty array", {20, 21}, {}, {20, 21, -1, -1}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LayoutOld* old = New<LayoutOld>("LayoutOld");
        old->count = 7;
        old->ratio = 0.5f;
        old->oldName = 3;
        old->position = {1, 2, 3};
        // In this layout label is a pair of numbers, while LayoutNew has a string under the same
        // name.
        old->label = {4, 5};
        old->fixed.values = Array<int32_t>::New(int64_t(c.buffer.size()));
        for (size_t i = 0; i < c.buffer.size(); ++i)
            (*old->fixed.values)[int64_t(i)] = c.buffer[i];
        old->values = Array<int16_t>::New(int64_t(c.values.size()));
        for (size_t i = 0; i < c.values.size(); ++i)
            (*old->values)[int64_t(i)] = c.values[i];
        TypeTree tree(kMemTypeTree);
        BuildScriptTree(O(old), TestClass("LayoutOld"), tree);
        const std::vector<uint8_t> bytes = WriteScriptFields(O(old), TestClass("LayoutOld"));

        LayoutNew* now = New<LayoutNew>("LayoutNew");
        // These values are set so that a field the read skips can be told from one it resets:
        // newName, added and the unfilled -1 places must survive, while position and label must be
        // replaced.
        now->newName = 99;
        now->added = 5;
        now->fixed.values = {-1, -1, -1, -1};
        now->position = {8, 9};
        now->label = ostrel::NewString("kept?");
        now->values = Array<int16_t>::New(3);
        Array<int16_t>* before = now->values.Get();
        SafeReadScriptFields(O(now), TestClass("LayoutNew"), tree, bytes, bytes.size());

        EXPECT_EQ(7.0f, now->count) << "int converted to float";
        // oldName was stored as 3, but fields are matched by name, so newName does not pick it up.
        EXPECT_EQ(99, now->newName) << "a renamed field is not found";
        EXPECT_EQ(5, now->added) << "an added field keeps its value";
        EXPECT_EQ(1.0f, now->position.x);
        EXPECT_EQ(2.0f, now->position.y);
        EXPECT_EQ("", Text(now->label)) << "a string stored as another type becomes empty";
        EXPECT_EQ(c.expectedBuffer,
            (std::vector<int32_t>{now->fixed.values.FixedElementField, now->fixed.values.e1, now->fixed.values.e2,
                now->fixed.values.e3}));
        ASSERT_NE(nullptr, now->values.Get());
        ASSERT_EQ(int64_t(c.values.size()), now->values->Length());
        // With three stored values the length already fits and the same array is filled; with
        // none, a new array of length 0 takes its place.
        EXPECT_EQ(c.sameArray, now->values.Get() == before);
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_EQ(c.values[i], (*now->values)[int64_t(i)]);
    }
}

TEST_F(SafeReadScriptFieldTest, ArraysOfElementsWithoutStoredFieldsKeepTheirCount)
{
    WithMarkers* source = New<WithMarkers>("WithMarkers");
    // The elements are left null, yet reading gives three real objects, because the stream has no
    // place to mark a null element here.
    source->markers = Array<Ref<Marker>>::New(3);
    const std::vector<uint8_t> bytes = WriteScriptFields(O(source), TestClass("WithMarkers"));
    // Just the count 3, low byte first; a Marker adds no bytes of its own.
    ASSERT_EQ(HexBytes("03000000"), bytes);
    TypeTree tree(kMemTypeTree);
    BuildScriptTree(O(source), TestClass("WithMarkers"), tree);

    // The count is all the data holds: both readers take it; a count past any sensible size is
    // corrupt rather than an allocation of that many objects.
    for (const uint32_t count : {3u, 0x7FFFFFFFu})
    {
        SCOPED_TRACE(count);
        std::vector<uint8_t> data = bytes;
        std::memcpy(data.data(), &count, 4);
        // The elements take no bytes, so a count of 2147483647 cannot be found wrong by running
        // out of element data; the readers need a limit of their own. The result is an empty
        // array, not null.
        const int32_t expected = count == 3 ? 3 : 0;
        LogCapture log;
        WithMarkers* streamed = New<WithMarkers>("WithMarkers");
        const ReadResult r = ReadScriptFields(O(streamed), TestClass("WithMarkers"), data.data(), data.size());
        EXPECT_EQ(count != 3, r.outOfBounds);
        ASSERT_NE(nullptr, streamed->markers.Get());
        EXPECT_EQ(expected, streamed->markers->Length());
        WithMarkers* converted = New<WithMarkers>("WithMarkers");
        SafeReadScriptFields(O(converted), TestClass("WithMarkers"), tree, data, data.size());
        ASSERT_NE(nullptr, converted->markers.Get());
        ASSERT_EQ(expected, converted->markers->Length());
        for (int32_t i = 0; i < expected; ++i)
            EXPECT_NE(nullptr, (*converted->markers)[i].Get()) << i;
        // One log covers both reads, so the bad count yields two errors in total.
        EXPECT_EQ(count == 3 ? 0u : 2u, log.CountOfType(LogType_Error)) << (log.Count() ? log.Messages()[0] : "");
    }
}

TEST_F(SafeReadScriptFieldTest, MutatedTreesAndBytesNeverCrash)
{
    // Instances with arrays, shared references and strings, so that the mutations meet every path.
    auto populate = [](const char* name, ScriptingObjectPtr object) {
        // Only Graph and ValueKinds get extra content; objects of other classes go in as created.
        // a is referenced three times and nodes[0] stays null, so ids repeat and the null entry
        // occurs.
        if (std::strcmp(name, "Graph") == 0)
        {
            Graph* g = reinterpret_cast<Graph*>(object);
            Node* a = reinterpret_cast<Node*>(ScriptingApi::NewObject(TestClass("Node")));
            a->value = 3;
            g->first = a;
            g->second = a;
            g->nodes = Array<Ref<Node>>::New(2);
            (*g->nodes)[1] = a;
        }
        else if (std::strcmp(name, "ValueKinds") == 0)
        {
            ValueKinds* v = reinterpret_cast<ValueKinds*>(object);
            v->boundsArray = Array<LudexEngine::Bounds>::New(2);
            v->matrices = Array<LudexEngine::Matrix4x4>::New(1);
            v->colors = Array<LudexEngine::Color32>::New(3);
            v->names = Array<Ref<System::String>>::New(1);
            (*v->names)[0] = ostrel::NewString("n");
        }
    };
    LogCapture log;
    // The fixed seed gives the same sequence of random numbers in each run. The generator is not
    // restarted per class, so a change to the loops or to the count of 400 also changes the inputs
    // that come later.
    std::mt19937 random(20261217);
    for (uint8_t selector = 0; selector < 5; ++selector)
        for (uint8_t order : {uint8_t(0), uint8_t(0x80)})
        {
            // selector fills the low bits and order the top bit, so 3 and 0x80 give 0x83. Both
            // ClassFor and MakeInput take the combined byte.
            const uint8_t s = uint8_t(selector | order);
            const char* name = script_field_safe_read_fuzz::ClassFor(s);
            ScriptingObjectPtr object = ScriptingApi::NewObject(TestClass(name));
            populate(name, object);
            const std::vector<uint8_t> seed = script_field_safe_read_fuzz::MakeInput(s, object, TestClass(name));
            script_field_safe_read_fuzz::Run(seed.data(), seed.size());
            for (int i = 0; i < 400; ++i)
            {
                // Each round starts from the seed again, so damage does not pile up. In all, 5
                // selectors, 2 orders and 400 rounds make 4000 mutated inputs, and reaching the
                // end is the outcome tested.
                std::vector<uint8_t> mutated = seed;
                fuzz_support::Mutate(mutated, random);
                script_field_safe_read_fuzz::Run(mutated.data(), mutated.size());
            }
        }
}
