// Objects held by reference in script fields: ids, the entries after the instance's fields, shared
// objects and cycles, and refusing objects of the wrong class.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedReferencesRegistry.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ScriptFieldTestClasses.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ScriptFieldTestSupport.h"
#include "Runtime/Scripting/Tests/ScriptingBridgeTestSupport.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Testing/LogCapture.h"

using namespace ScriptFieldTests;

namespace
{
    // Each test runs with its own MonoManager, made in SetUp and destroyed in TearDown. The static
    // helpers build object graphs, describe them as a type tree and read stored bytes back.
    class ManagedReferenceTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { BridgeTests::EnsureRuntimeStarted(); }
        void SetUp() override { m_Manager = NewScriptFieldMonoManager(); }
        void TearDown() override { Object::DestroyObject(m_Manager); }

        // The cast is unchecked: T must be the C++ mirror of the managed class called name, or
        // field writes land at the wrong offsets.
        template<class T>
        static T* New(const char* name)
        {
            return reinterpret_cast<T*>(ScriptingApi::NewObject(TestClass(name)));
        }
        static ScriptingObjectPtr O(void* object) { return static_cast<ScriptingObjectPtr>(object); }

        // first and second share a; a -> l1 -> b -> l2 -> a is a cycle; empty is null; nodes = [b, null, a].
        static Graph* NewGraph()
        {
            Graph* g = New<Graph>("Graph");
            Node* a = New<Node>("Node");
            Node* b = New<Node>("Node");
            Link* l1 = New<Link>("Link");
            Link* l2 = New<Link>("Link");
            a->value = 11;
            b->value = 22;
            l1->tag = 5;
            l2->tag = 6;
            a->link = l1;
            l1->node = b;
            b->link = l2;
            l2->node = a;
            g->first = a;
            g->second = a;
            // Slot 1 is never assigned, so it keeps the null it was created with and is later
            // written with the same id as empty.
            g->nodes = Array<Ref<Node>>::New(3);
            (*g->nodes)[0] = b;
            (*g->nodes)[2] = a;
            g->tail = 9;
            return g;
        }

        // A stored tree of the instance whose "references" node names every entry by its id, as the
        // converting read expects, built from the objects the instance holds.
        static void BuildNamedEntryTree(ScriptingObjectPtr object, ScriptingClassPtr klass, TypeTree& tree)
        {
            // The entries in the order the streamed write gives them ids.
            std::vector<ScriptingObjectPtr> entries;
            {
                // This pass writes the instance for real, but its bytes are thrown away; only the
                // order in which the registry numbers the objects is wanted.
                dynamic_array<uint8_t> scratch(kMemTempAlloc);
                MemoryCacheWriter memory(scratch);
                StreamedWriteTransfer w(0);
                w.GetCachedWriter().InitWrite(memory);
                ManagedReferencesRegistry written(&w);
                RunClassCommands(&w, TransferKindId{kTransferKindStreamedWrite, 0},
                    CommandExecutionContext{true, object, klass, -1, nullptr, &w, nullptr});
                // Entries are written after the fields, and writing an entry can add objects to
                // the list. For NewGraph the fields give ids 0 to 2, and the links 3 and 4 appear
                // only here, so the count must be read after this call.
                written.StreamedWrite(w);
                for (int32_t id = 0; id < written.GetObjectCount(); ++id)
                    entries.push_back(written.GetObject(id));
                w.GetCachedWriter().CompleteWriting();
            }
            TypeTreeBuilder b(tree, 0);
            b.BeginTransfer("Base", "MonoBehaviour", nullptr, 0);
            ManagedReferencesRegistry described(&b);
            RunClassCommands(&b, TransferKindId{kTransferKindTypeTree, 0},
                CommandExecutionContext{true, object, klass, -1, nullptr, &b, nullptr});
            b.BeginTransfer("references", "ManagedReferencesRegistry", nullptr, 1);
            // Adds one entry node: a type node with three strings, then a data node for a non-null
            // object. The null object and the end marker get no data node, which matches the
            // stream, where they consist of the three strings alone.
            auto entry = [&](const char* name, ScriptingObjectPtr entryObject) {
                b.BeginTransfer(name, "ReferencedObject", nullptr, 0);
                b.BeginTransfer("type", "ReferencedManagedType", nullptr, 0);
                core::string text;
                b.Transfer(text, "class");
                b.Transfer(text, "ns");
                b.Transfer(text, "asm");
                b.EndTransfer();
                if (entryObject)
                {
                    b.BeginTransfer("data", "ReferencedObjectData", nullptr, 0);
                    // The layout under data is taken from the entry's own class, so a Node entry
                    // and a Link entry get different children.
                    RunClassCommands(&b, TransferKindId{kTransferKindTypeTree, 0},
                        CommandExecutionContext{true, entryObject, ScriptingApi::ObjectClass(entryObject), -1, nullptr,
                            &b, nullptr});
                    b.EndTransfer();
                }
                b.EndTransfer();
            };
            for (size_t id = 0; id < entries.size(); ++id)
            {
                char name[16];
                // Eight upper-case hex digits with leading zeros, so id 10 becomes 0000000A. With
                // the closing zero that is 9 characters, which fit in the 16.
                std::snprintf(name, sizeof(name), "%08X", unsigned(id));
                entry(name, entries[id]);
            }
            entry("EndOfObjectListMarker", nullptr);
            b.EndTransfer();
            b.EndTransfer();
        }

        // Reads bytes into object by way of the stored tree rather than the class's current
        // layout. A failed ASSERT in here leaves only this helper, so the caller goes on with its
        // own checks.
        static void SafeRead(ScriptingObjectPtr object, ScriptingClassPtr klass, const TypeTree& tree,
            const std::vector<uint8_t>& bytes)
        {
            dynamic_array<uint8_t> data(kMemTempAlloc);
            data.assign(bytes.begin(), bytes.end());
            MemoryCacheReader source(data);
            SafeBinaryRead read;
            read.Setup(tree.Root(), 0, int64_t(bytes.size()), 0, kMemTempAlloc);
            read.InitRead(source);
            ASSERT_NE(0, read.BeginTransfer("Base", "MonoBehaviour", nullptr, true));
            TransferScriptFields(read, object, klass);
            read.EndTransfer();
        }

        // first and second share nodes[3]; empty is null; the twelve nodes give ids up to 12.
        static Graph* NewWideGraph()
        {
            Graph* g = New<Graph>("Graph");
            g->nodes = Array<Ref<Node>>::New(12);
            for (int32_t i = 0; i < 12; ++i)
            {
                Node* node = New<Node>("Node");
                node->value = 100 + i;
                (*g->nodes)[i] = node;
            }
            // These two fields are written before the array, so nodes[3] takes id 0 and the null
            // in empty takes id 1. The other nodes follow in array order: nodes[0] is 2, nodes[2]
            // is 4, nodes[4] is 5 and nodes[11] is 12, so the entry names need the digits A to C.
            g->first = (*g->nodes)[3].Get();
            g->second = (*g->nodes)[3].Get();
            g->tail = 4;
            return g;
        }

        MonoManager* m_Manager = nullptr;
    };

    void AppendInt(std::vector<uint8_t>& out, int32_t v)
    {
        out.insert(out.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4);
    }
    // Length, then the bytes, then zeros up to a multiple of four: a five-character text takes 4 +
    // 5 + 3 = 12 bytes. Padding is worked out from the size of the whole buffer, so the string
    // must start at a multiple of four, which holds while everything added before it is padded
    // too.
    void AppendString(std::vector<uint8_t>& out, const std::string& s)
    {
        AppendInt(out, int32_t(s.size()));
        out.insert(out.end(), s.begin(), s.end());
        while (out.size() % 4)
            out.push_back(0);
    }

    // Overwrites in place without moving anything, so from and to must have the same length; the
    // length in front of a stored name then stays right. It matches raw bytes, not only class
    // names, and goes on after each replaced text.
    void ReplaceAll(std::vector<uint8_t>& bytes, const std::string& from, const std::string& to)
    {
        for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), from.begin(), from.end())) != bytes.end();
             at += from.size())
            std::copy(to.begin(), to.end(), at);
    }
}

TEST_F(ManagedReferenceTest, GraphWithSharingCycleAndNullsRoundTrips)
{
    const std::vector<uint8_t> bytes = WriteScriptFields(O(NewGraph()), TestClass("Graph"));

    // Ids in the order met: a 0, null 1, b 2, then the links 3 and 4 met while writing the entries.
    std::vector<uint8_t> expected;
    // Read in order: first 0, second 0, empty 1, the array length 3, its elements 2, 1 and 0, and
    // tail 9.
    for (int32_t v : {0, 0, 1, 3, 2, 1, 0, 9})
        AppendInt(expected, v);
    const std::string assembly = ScriptingApi::ClassAssemblyName(TestClass("Node"));
    struct Entry
    {
        const char* klass;
        int32_t value, id;
    };
    // One element per id. a holds 11 and link id 3, b holds 22 and link id 4, l1 holds 5 and
    // points to b as 2, and l2 holds 6 and points back to a as 0. The cycle ends there because a
    // already has an id.
    for (const Entry& entry :
        {Entry{"Node", 11, 3}, Entry{"", 0, 0}, Entry{"Node", 22, 4}, Entry{"Link", 5, 2}, Entry{"Link", 6, 0}})
    {
        AppendString(expected, entry.klass);
        AppendString(expected, *entry.klass ? "ScriptFieldTests" : "");
        AppendString(expected, *entry.klass ? assembly : "");
        if (!*entry.klass)
            continue;
        AppendInt(expected, entry.value);
        AppendInt(expected, entry.id);
    }
    // The list carries no count, so this type marks its end. No field data follows it.
    AppendString(expected, "Terminus");
    AppendString(expected, "LudexEngine.DMAT");
    AppendString(expected, "FAKE_ASM");
    EXPECT_EQ(expected, bytes);

    Graph* g = New<Graph>("Graph");
    const ReadResult r = ReadScriptFields(O(g), TestClass("Graph"), bytes.data(), bytes.size());
    EXPECT_FALSE(r.outOfBounds);
    EXPECT_EQ(bytes.size(), r.end);
    ASSERT_NE(nullptr, g->first.Get());
    // Pointer equality matters here: two equal copies would hold the right values but lose the
    // sharing.
    EXPECT_EQ(g->first.Get(), g->second.Get());
    EXPECT_EQ(nullptr, g->empty.Get());
    EXPECT_EQ(11, g->first->value);
    ASSERT_NE(nullptr, g->first->link.Get());
    EXPECT_EQ(5, g->first->link->tag);
    Node* b = g->first->link->node.Get();
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(22, b->value);
    ASSERT_NE(nullptr, b->link.Get());
    EXPECT_EQ(6, b->link->tag);
    EXPECT_EQ(g->first.Get(), b->link->node.Get());
    ASSERT_NE(nullptr, g->nodes.Get());
    ASSERT_EQ(3, g->nodes->Length());
    EXPECT_EQ(b, (*g->nodes)[0].Get());
    EXPECT_EQ(nullptr, (*g->nodes)[1].Get());
    EXPECT_EQ(g->first.Get(), (*g->nodes)[2].Get());
    EXPECT_EQ(9, g->tail);
}

TEST_F(ManagedReferenceTest, ObjectsOfTheWrongClassAreNotStored)
{
    std::vector<uint8_t> bytes = WriteScriptFields(O(NewGraph()), TestClass("Graph"));
    // The same stored layout under another class name: the objects are made, but never stored into
    // fields of type Node (first, second, nodes[0], nodes[2] and the two links' node fields).
    ReplaceAll(bytes, "Node", "Leaf");
    LogCapture log;
    Graph* g = New<Graph>("Graph");
    const ReadResult r = ReadScriptFields(O(g), TestClass("Graph"), bytes.data(), bytes.size());
    EXPECT_FALSE(r.outOfBounds);
    EXPECT_EQ(nullptr, g->first.Get());
    EXPECT_EQ(nullptr, g->second.Get());
    ASSERT_NE(nullptr, g->nodes.Get());
    EXPECT_EQ(nullptr, (*g->nodes)[0].Get());
    EXPECT_EQ(nullptr, (*g->nodes)[2].Get());
    EXPECT_EQ(9, g->tail);
    // One error for each refused store, not for each object: a accounts for first, second,
    // nodes[2] and l2's node field, b for the other two.
    EXPECT_EQ(6u, log.CountOfType(LogType_Error));

    // A class that is not serializable by reference is never instantiated from data.
    std::vector<uint8_t> named = WriteScriptFields(O(NewGraph()), TestClass("Graph"));
    ReplaceAll(named, "Node", "Rich");
    Graph* h = New<Graph>("Graph");
    ReadScriptFields(O(h), TestClass("Graph"), named.data(), named.size());
    EXPECT_EQ(nullptr, h->first.Get());
}

TEST_F(ManagedReferenceTest, TypeIdentityRoundTripsAndTheEndMarkerNamesNoClass)
{
    const ReferencedManagedType node = ReferencedManagedType::FromClass(TestClass("Node"));
    EXPECT_EQ("Node", std::string(node.className.c_str()));
    EXPECT_EQ("ScriptFieldTests", std::string(node.nameSpace.c_str()));
    EXPECT_EQ(TestClass("Node"), node.ToClass());
    EXPECT_TRUE(ReferencedManagedType::FromClass(nullptr).IsTerminus());
    // The marker is a full set of names, yet looking it up yields null, so it gives a reader no
    // class to make an object from.
    EXPECT_EQ(nullptr, ReferencedManagedType::Terminus().ToClass());
    ReferencedManagedType missing = node;
    // Only the assembly differs, so a null result shows that the class and namespace alone do not
    // decide the lookup.
    missing.assemblyName = "Missing.dll";
    EXPECT_EQ(nullptr, missing.ToClass());
}

// The reads have no checks on their results, except the last: running to the end is the outcome
// tested.
TEST_F(ManagedReferenceTest, DamagedRegistryBytesNeverCrashOrOverAllocate)
{
    const std::vector<uint8_t> good = WriteScriptFields(O(NewGraph()), TestClass("Graph"));
    LogCapture log;
    // Puts each of four values at each position in turn, one damaged byte per read, which hits
    // ids, lengths, names and field values.
    for (size_t i = 0; i < good.size(); ++i)
        for (uint8_t value : {uint8_t(0x80), uint8_t(0xFF), uint8_t(0x7F), uint8_t(0x01)})
        {
            std::vector<uint8_t> mutated = good;
            mutated[i] = value;
            ReadScriptFields(O(New<Graph>("Graph")), TestClass("Graph"), mutated.data(), mutated.size());
        }
    for (size_t cut = 0; cut < good.size(); cut += 2)
        ReadScriptFields(O(New<Graph>("Graph")), TestClass("Graph"), good.data(), cut);

    // A huge id adds one null entry, not a list of that length.
    std::vector<uint8_t> big = good;
    const int32_t huge = 0x7FFFFFF0;
    // The first four bytes are the id stored for first, as the expected stream in the round-trip
    // test shows.
    std::memcpy(big.data(), &huge, 4);
    Graph* g = New<Graph>("Graph");
    ReadScriptFields(O(g), TestClass("Graph"), big.data(), big.size());
    EXPECT_EQ(nullptr, g->first.Get());
}

TEST_F(ManagedReferenceTest, GeneratedTreeHasTheReferencesNodeAndEachEntryClassItsOwnTree)
{
    // Trees left by earlier tests would make the AddManagedReferenceTree checks below depend on
    // test order, so the cache starts empty.
    TypeTreeCache::Clear();
    TypeTree tree(kMemTypeTree);
    {
        TypeTreeBuilder builder(tree, 0);
        builder.BeginTransfer("Base", "MonoBehaviour", nullptr, 0);
        TransferScriptFields(builder, O(NewGraph()), TestClass("Graph"));
        builder.EndTransfer();
    }
    const TypeTreeIterator references = FindNodeByPath(tree.Root(), "references");
    ASSERT_FALSE(references.IsNull());
    EXPECT_STREQ("ManagedReferencesRegistry", references.Type());
    EXPECT_EQ(1u, references.GetNode().metaFlags & 1u);
    EXPECT_EQ(TypeTreeNode::kFlagIsManagedReferenceRegistry, references.GetNode().typeFlags);
    // The generated tree has one placeholder child in place of a child per object, unlike
    // BuildNamedEntryTree, which names each entry by its id.
    ASSERT_EQ(1u, references.ChildCount());
    const TypeTreeIterator placeholder = references.Children();
    EXPECT_STREQ("xxxxxxxx", placeholder.Name());
    EXPECT_STREQ("ReferencedObject", placeholder.Type());
    const TypeTreeIterator type = FindNodeByPath(placeholder, "type");
    EXPECT_EQ(0x200000u, type.GetNode().metaFlags & 0x200000u);
    for (const char* member : {"class", "ns", "asm"})
        EXPECT_STREQ("string", FindNodeByPath(type, member).Type()) << member;
    const TypeTreeIterator data = FindNodeByPath(placeholder, "data");
    EXPECT_STREQ("ReferencedObjectData", data.Type());
    // No children here, since the fields differ by class; they are in the separate trees checked
    // below.
    EXPECT_EQ(0u, data.ChildCount());

    // Node and Link (met while Node's tree was built) were given trees of their own.
    TypeTree other(kMemTypeTree);
    // Here false means the class already had a tree. Leaf does not occur in the graph, so its tree
    // is added only now and gives true.
    EXPECT_FALSE(TypeTreeCache::AddManagedReferenceTree(TestClass("Node"), 0, other));
    EXPECT_FALSE(TypeTreeCache::AddManagedReferenceTree(TestClass("Link"), 0, other));
    EXPECT_TRUE(TypeTreeCache::AddManagedReferenceTree(TestClass("Leaf"), 0, other));
    TypeTreeCache::Clear();

    // An instance without by-reference fields has no "references" node.
    TypeTree plain(kMemTypeTree);
    TypeTreeBuilder builder(plain, 0);
    builder.BeginTransfer("Base", "MonoBehaviour", nullptr, 0);
    TransferScriptFields(builder, ScriptingApi::NewObject(TestClass("Mixed12")), TestClass("Mixed12"));
    builder.EndTransfer();
    EXPECT_TRUE(FindNodeByPath(plain.Root(), "references").IsNull());
}

TEST_F(ManagedReferenceTest, ConvertingReadFindsEntriesByTheirEightDigitNames)
{
    Graph* source = NewWideGraph();
    TypeTree tree(kMemTypeTree);
    BuildNamedEntryTree(O(source), TestClass("Graph"), tree);
    const TypeTreeIterator references = FindNodeByPath(tree.Root(), "references");
    ASSERT_FALSE(references.IsNull());
    EXPECT_FALSE(FindNodeByPath(references, "0000000A").IsNull());
    // The bytes must come from the same source as the tree, because the entry names follow the ids
    // that this write gives out.
    const std::vector<uint8_t> bytes = WriteScriptFields(O(source), TestClass("Graph"));

    Graph* g = New<Graph>("Graph");
    SafeRead(O(g), TestClass("Graph"), tree, bytes);
    ASSERT_NE(nullptr, g->first.Get());
    EXPECT_EQ(g->first.Get(), g->second.Get());
    EXPECT_EQ(nullptr, g->empty.Get());
    ASSERT_NE(nullptr, g->nodes.Get());
    ASSERT_EQ(12, g->nodes->Length());
    for (int32_t i = 0; i < 12; ++i)
    {
        ASSERT_NE(nullptr, (*g->nodes)[i].Get()) << i;
        EXPECT_EQ(100 + i, (*g->nodes)[i]->value) << i;
        EXPECT_EQ(nullptr, (*g->nodes)[i]->link.Get()) << i;
    }
    EXPECT_EQ(g->first.Get(), (*g->nodes)[3].Get());
    EXPECT_EQ(4, g->tail);

    // A missing entry leaves its fields null: id 10 is nodes[9] (ids: 3 -> 0, null -> 1, then in order).
    FindNodeByPath(references, "0000000A").SetName("0000000a");
    // The rename changes only the case of one letter, and that is enough for the lookup to miss
    // the entry.
    Graph* h = New<Graph>("Graph");
    SafeRead(O(h), TestClass("Graph"), tree, bytes);
    ASSERT_NE(nullptr, h->nodes.Get());
    EXPECT_EQ(nullptr, (*h->nodes)[9].Get());
    // nodes[10] has id 11, the entry after the renamed one, so one gap does not stop the reader.
    ASSERT_NE(nullptr, (*h->nodes)[10].Get());
    EXPECT_EQ(110, (*h->nodes)[10]->value);

    // Without the "references" node every by-reference field reads null.
    FindNodeByPath(tree.Root(), "references").SetName("gone");
    // The target starts out filled, so null afterwards proves that the read cleared the fields and
    // did not just leave them alone.
    Graph* k = NewWideGraph();
    SafeRead(O(k), TestClass("Graph"), tree, bytes);
    EXPECT_EQ(nullptr, k->first.Get());
    ASSERT_NE(nullptr, k->nodes.Get());
    EXPECT_EQ(nullptr, (*k->nodes)[0].Get());
    EXPECT_EQ(4, k->tail);
}
