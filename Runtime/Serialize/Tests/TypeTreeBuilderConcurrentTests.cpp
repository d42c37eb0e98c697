/*
 * Checks how the fields of an object become a type tree and how finished trees are cached and
 * shared. The fixture makes one AllFieldsObject per test and empties the cache that the tests
 * share, so counts of cached trees start at zero. Some tests call GenerateTypeTree and compare
 * nodes, payload pointers and reference counts; others drive TypeTreeBuilder by hand between
 * BeginTransfer and EndTransfer to pin down single rules.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "Platform/Ostrel/OstrelApi.h"
#include "Runtime/Core/Callbacks/EndOfFrameCallback.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Serialize/Tests/SerializeTestObjects.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTreeCache.h"

using namespace SerializeTests;

namespace
{
    struct ExpectedNode
    {
        int level;
        const char* type;
        const char* name;
        // -1 where the size isn't fixed, as for strings and vectors and whatever contains them.
        // m_Target shows a struct of fixed fields, whose size is their sum: 4 + 8 = 12.
        int32_t byteSize;
        // In this table 0x8000 stands on the nodes that have a 0x4000 node somewhere below them,
        // so a change to one node can alter the rows above it. 0x4000 isn't handed down but 0x1
        // is: a string's Array has 0x4001 and its children 0x1.
        uint32_t metaFlags;
        uint8_t typeFlags;
    };

    // Every node of AllFieldsObject's tree, in order; the index of each is its position.
    const ExpectedNode kAllFieldsTree[] = {
        {0, "AllFieldsObject", "Base", -1, 0x8000, 0},
        {1, "bool", "m_Flag", 1, 0x4000, 0},
        {1, "SInt8", "m_Small", 1, 0, 0},
        {1, "UInt8", "m_Byte", 1, 0, 0},
        {1, "SInt16", "m_Short", 2, 0, 0},
        {1, "UInt16", "m_Ushort", 2, 0x4000, 0},
        {1, "int", "m_Int", 4, 0, 0},
        {1, "unsigned int", "m_UInt", 4, 0, 0},
        {1, "SInt64", "m_Long", 8, 0, 0},
        {1, "UInt64", "m_ULong", 8, 0, 0},
        {1, "float", "m_Float", 4, 0, 0},
        {1, "double", "m_Double", 8, 0, 0},
        {1, "string", "m_Name", -1, 0x8000, 0},
        {2, "Array", "Array", -1, 0x4001, 1},
        {3, "int", "size", 4, 0x1, 0},
        {3, "char", "data", 1, 0x1, 0},
        {1, "vector", "m_Values", -1, 0, 0},
        {2, "Array", "Array", -1, 0, 1},
        {3, "int", "size", 4, 0, 0},
        {3, "int", "data", 4, 0, 0},
        {1, "vector", "m_Bytes", -1, 0x4000, 0},
        {2, "Array", "Array", -1, 0, 1},
        {3, "int", "size", 4, 0, 0},
        {3, "UInt8", "data", 1, 0, 0},
        {1, "map", "m_Map", -1, 0x8000, 0},
        {2, "Array", "Array", -1, 0x8000, 1},
        {3, "int", "size", 4, 0, 0},
        {3, "pair", "data", -1, 0x8000, 0},
        {4, "string", "first", -1, 0x8000, 0},
        {5, "Array", "Array", -1, 0x4001, 1},
        {6, "int", "size", 4, 0x1, 0},
        {6, "char", "data", 1, 0x1, 0},
        {4, "int", "second", 4, 0, 0},
        {1, "PPtr<Object>", "m_Target", 12, 0, 0},
        {2, "int", "m_FileID", 4, 0x800001, 0},
        {2, "SInt64", "m_PathID", 8, 0x800001, 0},
        {1, "TypelessData", "m_Blob", -1, 0x4000, 1},
        {2, "int", "size", 4, 0, 0},
        {2, "UInt8", "data", 1, 0, 0},
        {1, "StreamingInfo", "m_Stream", -1, 0x8000, 0},
        {2, "unsigned int", "offset", 4, 0, 0},
        {2, "unsigned int", "size", 4, 0, 0},
        {2, "string", "path", -1, 0x8000, 0},
        {3, "Array", "Array", -1, 0x4001, 1},
        {4, "int", "size", 4, 0x1, 0},
        {4, "char", "data", 1, 0x1, 0},
        {1, "Type*", "m_Class", 4, 0, 0},
        {1, "Type*", "m_NoClass", 4, 0, 0},
    };

    class TypeTreeBuilderTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            object = SerializeTests::NewObject<AllFieldsObject>();
            TypeTreeCache::Clear();
        }
        void TearDown() override
        {
            Object::DestroyObject(object);
            DrainAllEndOfFrameCallbacks();
        }
        AllFieldsObject* object = nullptr;
    };

    struct Pair
    {
        LUDEX_DECLARE_SERIALIZE(IntFloat)
        int32_t i = 0;
        float f = 0;
        template<class T>
        void Transfer(T& t)
        {
            t.Transfer(i, "i", TransferMetaFlags::IndexOptional);
            t.Transfer(f, "f", 0x10);
        }
    };

    // Byte distance from the start of a live object to one of its fields, so the expected value
    // follows the compiler's layout. The field must lie inside that object.
    int32_t OffsetOf(const Object* o, const void* field)
    {
        return int32_t(static_cast<const char*>(field) - reinterpret_cast<const char*>(o));
    }
}

TEST_F(TypeTreeBuilderTest, GeneratedTreeHasEveryNodeFlagSizeAndIndex)
{
    TypeTree tree;
    EXPECT_TRUE(GenerateTypeTree(object, 0, tree));
    const size_t count = sizeof(kAllFieldsTree) / sizeof(kAllFieldsTree[0]);
    // The loop below indexes nodes up to count, so a tree of another size has to end the test
    // here.
    ASSERT_EQ(tree.data->nodes.size(), count);
    for (size_t i = 0; i < count; ++i)
    {
        const ExpectedNode& e = kAllFieldsTree[i];
        TypeTreeIterator it(&tree, tree.data, i);
        SCOPED_TRACE(testing::Message() << i << " " << e.name);
        EXPECT_EQ(it.GetNode().level, e.level);
        EXPECT_STREQ(it.Type(), e.type);
        EXPECT_STREQ(it.Name(), e.name);
        EXPECT_EQ(it.GetNode().byteSize, e.byteSize);
        EXPECT_EQ(it.GetNode().metaFlags, e.metaFlags);
        EXPECT_EQ(it.GetNode().typeFlags, e.typeFlags);
        EXPECT_EQ(it.GetNode().index, int32_t(i));
        EXPECT_EQ(it.GetNode().version, i == 0 ? 2 : 1);
    }
    EXPECT_EQ(tree.data->transferFlags, 0u);
    // Common names are stored by their common offsets; only class and field names are own.
    EXPECT_EQ(tree.Root().GetNode().nameStrOffset, TypeTreeNode::kCommonStringBit | 55u);

    TypeTreeIterator root = tree.Root();
    EXPECT_EQ(root.ByteOffset(), 0);
    EXPECT_EQ(FindNodeByPath(root, "m_Int").ByteOffset(), OffsetOf(object, &object->m_Int));
    EXPECT_EQ(FindNodeByPath(root, "m_Target").ByteOffset(), OffsetOf(object, &object->m_Target));
    // A vector's elements live outside the object's own memory, so their node has no offset to
    // report.
    EXPECT_EQ(FindNodeByPath(root, "m_Values.Array.data").ByteOffset(), -1);
}

TEST_F(TypeTreeBuilderTest, CacheSharesTreesPerFlags)
{
    TypeTree first, second, otherFlags;
    ASSERT_TRUE(GenerateTypeTree(object, 0, first));
    ASSERT_TRUE(GenerateTypeTree(object, 0, second));
    EXPECT_EQ(first.data, second.data);
    EXPECT_FALSE(first.UsesPrivatePayload());
    EXPECT_EQ(first.data->refCount.load(), 3);  // two trees and the cache

    ASSERT_TRUE(GenerateTypeTree(object, TransferInstructionFlags::SkipOptionalIndex, otherFlags));
    EXPECT_NE(otherFlags.data, first.data);
    EXPECT_EQ(otherFlags.data->transferFlags, uint32_t(TransferInstructionFlags::SkipOptionalIndex));
    EXPECT_EQ(TypeTreeCache::GetCount(), 2u);

    // A tree outlives a clear of the cache, which unloading the managed domain triggers.
    GlobalCallbacks::Get().beforeDomainUnload.Invoke();
    EXPECT_EQ(TypeTreeCache::GetCount(), 0u);
    // The cache gave up its reference, so 3 falls to 2 and the payload lives on through first and
    // second.
    EXPECT_EQ(first.data->refCount.load(), 2);
    EXPECT_STREQ(first.Root().Type(), "AllFieldsObject");

    // Without an object the call returns false, and the tree still has its single root node.
    TypeTree none;
    EXPECT_FALSE(GenerateTypeTree(nullptr, 0, none));
    EXPECT_EQ(none.data->nodes.size(), 1u);

    // A class without fields still gets its root, with byte size 0.
    NoFieldsObject* empty = SerializeTests::NewObject<NoFieldsObject>();
    TypeTree emptyTree;
    EXPECT_TRUE(GenerateTypeTree(empty, 0, emptyTree));
    EXPECT_STREQ(emptyTree.Root().Type(), "NoFieldsObject");
    EXPECT_STREQ(emptyTree.Root().Name(), "Base");
    EXPECT_EQ(emptyTree.Root().GetNode().byteSize, 0);
    Object::DestroyObject(empty);
}

TEST_F(TypeTreeBuilderTest, BuilderRulesForSizesFlagsAndIndices)
{
    TypeTree tree;
    TypeTreeBuilder builder(tree, TransferInstructionFlags::SkipOptionalIndex);
    Pair p;
    builder.BeginTransfer("Base", "Holder", &p, 0x100);
    builder.Transfer(p, "m_Pair");
    builder.EndTransfer();

    TypeTreeIterator pair = tree.Root().Children();
    // Two four-byte fields give 4 + 4 = 8, and the root has the same sum because m_Pair is its
    // only child.
    EXPECT_EQ(pair.GetNode().byteSize, 8);
    EXPECT_EQ(tree.Root().GetNode().byteSize, 8);
    TypeTreeIterator i = pair.Children();
    EXPECT_EQ(i.GetNode().metaFlags,
        uint32_t(TransferMetaFlags::IndexOptional | 0x100));  // inherits the parent's flags
    // SkipOptionalIndex gives an IndexOptional field -1 and uses up no number: f is the node at
    // position 3 yet takes index 2.
    EXPECT_EQ(i.GetNode().index, -1);
    EXPECT_EQ(i.Next().GetNode().index, 2);
    EXPECT_EQ(i.Next().GetNode().metaFlags, 0x110u);

    // Trees differing only in flag 0x10 are equal; in 0x4000 they are not.
    TypeTree a, b;
    ASSERT_TRUE(GenerateTypeTree(object, 0, a));
    b.SharePayload(a);
    TypeTree c;
    c.Reset();
    // The payload of a is also held by the cache, so the edits go to a copy. nodes[6] is m_Int.
    c.data->CopyFrom(*a.data);
    c.data->nodes[6].metaFlags |= 0x10;
    EXPECT_TRUE(TypeTreeEqual(a.Root(), c.Root()));
    c.data->nodes[6].metaFlags |= TransferMetaFlags::AlignAfter;
    EXPECT_FALSE(TypeTreeEqual(a.Root(), c.Root()));
    // A fresh copy drops both flag edits, so the missing last node is the only difference left: 47
    // nodes against 48.
    c.data->CopyFrom(*a.data);
    c.data->nodes.pop_back();
    EXPECT_FALSE(TypeTreeEqual(a.Root(), c.Root()));
}

namespace
{
    // A class whose stored form changed: version 1 kept a half size, version 2 keeps the size.
    struct Reshaped
    {
        float size = 1.0f;

        // SetVersion states the current version first; IsVersion(1) then selects the old layout
        // for data stored as version 1. That data is converted on the spot: stored extents of 3
        // give a size of 6.
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(2);
            if (transfer.IsVersion(1))
            {
                // Starting from the current size means that a transfer which leaves extents alone
                // changes nothing: 1.0 becomes 0.5 and then 1.0 again.
                float extents = size * 0.5f;
                transfer.Transfer(extents, "m_Extents");
                size = extents * 2.0f;
            }
            else
                transfer.Transfer(size, "m_Size");
        }
    };
}

TEST_F(TypeTreeBuilderTest, ATypeTreeNamesTheCurrentLayoutOfAVersionedClass)
{
    TypeTree tree;
    TypeTreeBuilder builder(tree, 0);
    Reshaped value;
    builder.BeginTransfer("Base", "Reshaped", &value, 0);
    // Called directly and not through builder.Transfer, so the field hangs straight under the root
    // and SetVersion(2) applies to the root node.
    value.Transfer(builder);
    builder.EndTransfer();
    EXPECT_EQ(2, tree.Root().GetNode().version);
    TypeTreeIterator field = tree.Root().Children();
    ASSERT_FALSE(field.IsNull());
    EXPECT_STREQ("m_Size", field.Name());
}

TEST_F(TypeTreeBuilderTest, FindNodeByPathMatchesWholeSegments)
{
    TypeTree tree;
    ASSERT_TRUE(GenerateTypeTree(object, 0, tree));
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(FindNodeByPath(root, "m_Stream.path.Array.data").Type(), "char");
    EXPECT_STREQ(FindNodeByPath(root, "m_Map.Array.data.second").Type(), "int");
    // m_Str is the start of m_Stream, and pat the start of path, so comparing only the given
    // characters would find both by mistake.
    EXPECT_TRUE(FindNodeByPath(root, "m_Str").IsNull());
    EXPECT_TRUE(FindNodeByPath(root, "m_Stream.pat").IsNull());
    EXPECT_TRUE(FindNodeByPath(root, "m_Stream.path.nothing").IsNull());
}

TEST_F(TypeTreeBuilderTest, ConcurrentGenerationSharesOneCachedTree)
{
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    // Sized before the threads start, and each thread writes only its own slot, so no lock is
    // needed.
    std::vector<TypeTreeShareableData*> seen(4, nullptr);
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&, t] {
            for (int n = 0; n < 50; ++n)
            {
                TypeTree tree;
                // n % 5 gives flags 0 to 4, so four threads keep asking for the same five trees.
                // Each tree must have the 48 nodes of kAllFieldsTree, whichever of these flags is
                // used.
                if (!GenerateTypeTree(object, uint32_t(n % 5), tree) || tree.data->nodes.size() != 48)
                    failures.fetch_add(1);
                // 49 % 5 is 4, so each thread records the tree for flags 4, which it has already
                // asked for nine times. The pointer stays valid after tree is gone because the
                // cache holds its own reference.
                if (n == 49)
                    seen[size_t(t)] = tree.data;
            }
        });
    }
    // The checks below read what the threads wrote, so all of them must have ended first.
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(TypeTreeCache::GetCount(), 5u);
    TypeTree last;
    GenerateTypeTree(object, 4, last);
    for (TypeTreeShareableData* d : seen)
        EXPECT_EQ(d, last.data);
}

TEST_F(TypeTreeBuilderTest, ManagedReferenceTreesAreKeptOncePerClassAndFlags)
{
    ASSERT_TRUE(ostrel_api_init("OSTREL Root Domain"));
    ScriptingClassPtr objectClass = ScriptingApi::FindClassInImage(ScriptingApi::CorlibImage(), "System", "Object");
    ScriptingClassPtr stringClass = ScriptingApi::FindClassInImage(ScriptingApi::CorlibImage(), "System", "String");
    ASSERT_NE(objectClass, nullptr);
    ASSERT_NE(stringClass, nullptr);

    const uint64_t h = TypeTreeCache::GetScriptClassHash(objectClass);
    EXPECT_EQ(h, TypeTreeCache::GetScriptClassHash(objectClass));
    EXPECT_NE(h, TypeTreeCache::GetScriptClassHash(stringClass));

    // inlineTree keeps its payload inside itself, while the true passed to sharedTree gives it a
    // counted one. The cache has to take both kinds.
    TypeTree inlineTree;
    inlineTree.Root().SetType("Managed");
    TypeTree sharedTree(kMemTypeTree, true);
    // Class and flags together form the key, so a second tree for the same pair is refused even
    // with another payload, while flags 1 opens a new entry. With the null class refused too, two
    // of the four calls add a tree, hence the count of 2.
    EXPECT_FALSE(TypeTreeCache::AddManagedReferenceTree(nullptr, 0, inlineTree));
    EXPECT_TRUE(TypeTreeCache::AddManagedReferenceTree(objectClass, 0, inlineTree));
    EXPECT_FALSE(TypeTreeCache::AddManagedReferenceTree(objectClass, 0, sharedTree));
    EXPECT_TRUE(TypeTreeCache::AddManagedReferenceTree(objectClass, 1, sharedTree));
    EXPECT_EQ(sharedTree.data->refCount.load(), 2);  // the cache holds the shared payload
    EXPECT_EQ(TypeTreeCache::GetCount(), 2u);
    TypeTreeCache::Clear();
    EXPECT_EQ(sharedTree.data->refCount.load(), 1);
}
