/*
 * Checks the tree structure itself and the reading of its stored forms. The first tests build
 * trees by hand and look at strings, iteration, equality and payload sharing. The reading tests
 * pack input with Bytes, either as a flat blob (MakeBlob) or as nested nodes (RecursiveNode), and
 * pass it to TypeTree::Read through ReadAll. A damaged blob must be refused with the cursor
 * unmoved and a single root left in the tree. The last test changes good inputs at random and runs
 * them through the fuzz driver.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Serialize/Fuzz/TypeTreeFuzzDriver.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Testing/LogCapture.h"

namespace
{
    // Set in a string offset that points into the common buffer; without it the offset counts from
    // the start of the tree's own strings. C | 55 is "Base" in whichever tree holds it, while a
    // plain 8 is "m_Value" only together with kStrings.
    const uint32_t C = TypeTreeNode::kCommonStringBit;

    // Packs values in the stored byte order.
    struct Bytes
    {
        std::vector<uint8_t> data;
        bool bigEndian = false;

        void Raw(const void* p, size_t n)
        {
            const uint8_t* b = static_cast<const uint8_t*>(p);
            data.insert(data.end(), b, b + n);
        }
        // Copies the value in host order and reverses it for bigEndian, which gives big-endian
        // output on a little-endian host: the uint32_t 2 becomes 00 00 00 02. bigEndian must be
        // set before the first Put, since bytes already written aren't turned round.
        template<class T>
        void Put(T v)
        {
            uint8_t b[sizeof(T)];
            std::memcpy(b, &v, sizeof(T));
            if (bigEndian)
                for (size_t i = 0; i < sizeof(T) / 2; ++i)
                    std::swap(b[i], b[sizeof(T) - 1 - i]);
            Raw(b, sizeof(T));
        }
        void Text(const char* s) { Raw(s, std::strlen(s) + 1); }
    };

    // The stored fields of a node in the order MakeBlob writes them, 2 + 1 + 1 + 5 * 4 = 24 bytes.
    // They are written one by one, so padding in this struct wouldn't matter.
    struct BlobNode
    {
        int16_t version;
        uint8_t level;
        uint8_t typeFlags;
        uint32_t type;
        uint32_t name;
        int32_t byteSize;
        int32_t index;
        uint32_t metaFlags;
    };

    // Two nodes: root "MyClass Base" with one child "int m_Value" (flags 2), and own strings.
    const char kStrings[] = "MyClass\0m_Value";  // 16 bytes with the final NUL
    // "MyClass" takes 7 characters and a NUL, which puts "m_Value" at offset 8. Type flags of 2
    // let the reading test tell the older formats, which turn them into 1, from the newer ones,
    // which keep them.
    const BlobNode kNodes[] = {
        {1, 0, 0, 0, C | 55, 4, 0, 0x8000},
        {3, 1, 2, C | 222, 8, 4, 1, 0x4000},
    };

    // Writes the node count, the string size, the nodes and then the strings. Nothing is checked,
    // so callers can pass damaged nodes or cut the strings short. kNodes with 16 string bytes give
    // 8 + 2 * 24 + 16 = 72 bytes, or 88 when wide.
    std::vector<uint8_t> MakeBlob(bool wide, bool bigEndian, const BlobNode* nodes, uint32_t count, const char* strings,
        uint32_t stringSize)
    {
        Bytes b;
        b.bigEndian = bigEndian;
        b.Put<uint32_t>(count);
        b.Put<uint32_t>(stringSize);
        for (uint32_t i = 0; i < count; ++i)
        {
            const BlobNode& n = nodes[i];
            b.Put<int16_t>(n.version);
            b.Put<uint8_t>(n.level);
            b.Put<uint8_t>(n.typeFlags);
            b.Put<uint32_t>(n.type);
            b.Put<uint32_t>(n.name);
            b.Put<int32_t>(n.byteSize);
            b.Put<int32_t>(n.index);
            b.Put<uint32_t>(n.metaFlags);
            if (wide)
            {
                // Written raw, so these bytes are the same in either byte order. The reading test
                // expects one and the same number for both orders, so the reader must not swap
                // this field.
                const uint8_t extra[8] = {1, 2, 3, 4, 5, 6, 7, 8};
                b.Raw(extra, 8);
            }
        }
        b.Raw(strings, stringSize);
        return b.data;
    }

    std::vector<uint8_t> GoodBlob(bool wide, bool bigEndian)
    {
        return MakeBlob(wide, bigEndian, kNodes, 2, kStrings, sizeof(kStrings));
    }

    // One node of the recursive form (children appended by the caller).
    void RecursiveNode(Bytes& b, int format, const char* type, const char* name, int32_t byteSize, int32_t index,
        int32_t isArray, int32_t version, uint32_t meta, int32_t childCount)
    {
        // Nodes come depth first: childCount says how many direct children follow, and the caller
        // writes each with its whole subtree before the next. Nothing here checks that the counts
        // match.
        b.Text(type);
        b.Text(name);
        b.Put<int32_t>(byteSize);
        // Format 2 has one more integer before the index. A reader that didn't skip it would take
        // this filler for the index.
        if (format == 2)
            b.Put<int32_t>(0x7777);
        if (format != 3)
            b.Put<int32_t>(index);
        b.Put<int32_t>(isArray);
        b.Put<int32_t>(version);
        if (format != 3)
            b.Put<uint32_t>(meta);
        b.Put<int32_t>(childCount);
    }

    std::vector<uint8_t> ChainOfDepth(int levels)
    {
        Bytes b;
        // Each node but the last announces one child, so levels = 3 writes the counts 1, 1, 0 and
        // the deepest node is at level 2.
        for (int i = 0; i < levels; ++i)
            RecursiveNode(b, 9, "Node", "n", -1, i, 0, 1, 0, i + 1 < levels ? 1 : 0);
        return b.data;
    }

    // Read moves the cursor by reference, so its distance from the start is the number of bytes
    // used. consumed is set on failure too, which lets a test see that the cursor didn't move.
    bool ReadAll(TypeTree& tree, const std::vector<uint8_t>& bytes, int format, bool swap, size_t* consumed = nullptr)
    {
        const uint8_t* cursor = bytes.data();
        const bool ok = tree.Read(cursor, bytes.data() + bytes.size(), format, swap);
        if (consumed)
            *consumed = size_t(cursor - bytes.data());
        return ok;
    }
}

TEST(TypeTree, StringStorageUsesCommonBufferAndSharesOwnStrings)
{
    TypeTree tree;
    // A common string takes no space in the tree. Own strings are packed with their NULs:
    // "MyOwnField" fills 11 bytes from 0 and "Other" 6 from 11, 17 in all. Storing a known string
    // again returns its first offset.
    EXPECT_EQ(tree.StoreString("m_Name"), C | 427u);
    EXPECT_EQ(tree.StoreString("MyOwnField"), 0u);
    EXPECT_EQ(tree.StoreString("Other"), 11u);
    EXPECT_EQ(tree.StoreString("MyOwnField"), 0u);
    EXPECT_EQ(tree.data->stringBuffer.size(), 17u);
    EXPECT_STREQ(tree.GetString(C | 490), "m_Script");
    EXPECT_STREQ(tree.GetString(0), "MyOwnField");
}

TEST(TypeTree, IterationFollowsLevels)
{
    // Root { a { a1 { deep } }, b }: Next of a1 is the end although a deeper node follows.
    TypeTree tree;
    TypeTreeIterator root = tree.Root();
    // Added depth first, so a gets index 1, a1 2, deep 3 and b 4; the subtree of a is complete
    // before its sibling follows.
    const size_t a = tree.AddChildNode(0);
    const size_t a1 = tree.AddChildNode(a);
    const size_t deep = tree.AddChildNode(a1);
    const size_t b = tree.AddChildNode(0);
    TypeTreeIterator(&tree, tree.data, a).SetName("a");
    TypeTreeIterator(&tree, tree.data, b).SetName("b");

    EXPECT_EQ(root.Children().index, a);
    EXPECT_EQ(root.Children().Next().index, b);
    EXPECT_TRUE(root.Children().Next().Next().IsNull());
    EXPECT_TRUE(TypeTreeIterator(&tree, tree.data, a1).Next().IsNull());
    EXPECT_EQ(TypeTreeIterator(&tree, tree.data, deep).Parent().index, a1);
    EXPECT_EQ(root.Children().Last().index, b);
    EXPECT_EQ(root.ChildCount(), 2u);
    EXPECT_TRUE(root.Parent().IsNull());
    EXPECT_EQ(root.Children().ByteOffset(), -1);
    TypeTreeIterator(&tree, tree.data, b).SetByteOffset(12);
    EXPECT_EQ(TypeTreeIterator(&tree, tree.data, b).ByteOffset(), 12);
    EXPECT_EQ(TypeTreeIterator(&tree, tree.data, a).ByteOffset(), -1);
}

namespace
{
    // Root { a { x }, b } or, with xUnderB, root { a, b { x } }: the same node count either way.
    void BuildEqualityTree(TypeTree& tree, bool xUnderB, const char* bType)
    {
        const size_t a = tree.AddChildNode(0);
        TypeTreeIterator(&tree, tree.data, a).SetName("a");
        TypeTreeIterator(&tree, tree.data, a).SetType("int");
        size_t x = 0;
        // x is added straight after the node it belongs to, before any later sibling, which keeps
        // the nodes depth first. The levels come out as 0 1 2 1, or as 0 1 1 2 with xUnderB, so
        // equality can't rest on the node count.
        if (!xUnderB)
            x = tree.AddChildNode(a);
        const size_t b = tree.AddChildNode(0);
        if (xUnderB)
            x = tree.AddChildNode(b);
        TypeTreeIterator(&tree, tree.data, x).SetName("x");
        TypeTreeIterator(&tree, tree.data, b).SetName("b");
        TypeTreeIterator(&tree, tree.data, b).SetType(bType);
    }
}

TEST(TypeTree, EqualityComparesShapeStringsAndSubtrees)
{
    TypeTree base;
    BuildEqualityTree(base, false, "float");
    struct Case
    {
        bool xUnderB;
        const char* bType;
        bool equal;
    } const cases[] = {{false, "float", true}, {true, "float", false}, {false, "Unusual", false}};
    for (const Case& c : cases)
    {
        TypeTree other;
        BuildEqualityTree(other, c.xUnderB, c.bType);
        EXPECT_EQ(c.equal, TypeTreeEqual(base.Root(), other.Root())) << c.xUnderB << " " << c.bType;
    }
    // A subtree is compared with its own nodes only, whatever its depth and what follows it.
    TypeTree single;
    // single is root { a { x } }. Its a ends the tree while the one in base is followed by b, so
    // the first comparison holds only if the walk stops at the end of the subtree.
    const size_t a = single.AddChildNode(0);
    TypeTreeIterator(&single, single.data, a).SetName("a");
    TypeTreeIterator(&single, single.data, a).SetType("int");
    TypeTreeIterator(&single, single.data, single.AddChildNode(a)).SetName("x");
    EXPECT_TRUE(TypeTreeEqual(base.Root().Children(), single.Root().Children()));
    EXPECT_FALSE(TypeTreeEqual(base.Root().Children(), single.Root()));
    EXPECT_FALSE(TypeTreeEqual(base.Root().Children().Next(), single.Root().Children()));
}

TEST(TypeTree, SharedPayloadIsCountedAndInlinePayloadIsCopied)
{
    // The true asks for a counted payload, which SharePayload hands on by pointer: the count is 2
    // while user lives and 1 after its scope.
    TypeTree owner(kMemTypeTree, true);
    owner.Root().SetName("Shared");
    {
        TypeTree user;
        user.SharePayload(owner);
        EXPECT_EQ(user.data, owner.data);
        EXPECT_EQ(owner.data->refCount.load(), 2);
    }
    EXPECT_EQ(owner.data->refCount.load(), 1);

    TypeTree inlineTree;
    inlineTree.Root().SetName("Inline");
    TypeTree copy;
    // An inline payload lives inside its tree, so sharing it copies the content. Callers can't
    // count on equal data pointers after SharePayload.
    copy.SharePayload(inlineTree);
    EXPECT_TRUE(copy.UsesPrivatePayload());
    EXPECT_STREQ(copy.Root().Name(), "Inline");
}

TEST(TypeTree, RootOnlyPayloadIsInlineUntilItGrows)
{
    TypeTree tree;
    EXPECT_FALSE(tree.data->nodes.owns_data()) << "no block for the root alone";
    tree.Root().SetName("Base");
    tree.Root().GetNodeMutable().byteSize = 12;
    // Adding a node can move the array, so a node reference taken earlier must be fetched again.
    // An index stays good, which is why child can be passed on.
    const size_t child = tree.AddChildNode(0);
    tree.AddChildNode(child);
    ASSERT_TRUE(tree.data->nodes.owns_data());
    EXPECT_STREQ(tree.Root().Name(), "Base") << "the root moved into the block";
    EXPECT_EQ(tree.Root().GetNode().byteSize, 12);
    EXPECT_EQ(tree.data->nodes[2].level, 2);

    // A root-only payload copied over a grown one and the other way round.
    TypeTree small;
    small.Root().SetName("Small");
    TypeTree grown;
    // The payload of tree is private, so this is a copy. grown goes from one node to three and
    // back to one, and nothing of the former content may remain.
    grown.SharePayload(tree);
    EXPECT_EQ(grown.data->nodes.size(), 3u);
    grown.SharePayload(small);
    ASSERT_EQ(grown.data->nodes.size(), 1u);
    EXPECT_STREQ(grown.Root().Name(), "Small");
    small.SharePayload(tree);
    ASSERT_EQ(small.data->nodes.size(), 3u);
    EXPECT_STREQ(small.Root().Name(), "Base");

    tree.Reset();
    ASSERT_EQ(tree.data->nodes.size(), 1u);
    EXPECT_EQ(tree.Root().GetNode().byteSize, -1);
}

TEST(TypeTree, BlobFormsReadInBothByteOrders)
{
    struct Case
    {
        int format;
        bool bigEndian;
    };
    const Case cases[] = {{10, false}, {12, false}, {17, true}, {18, false}, {21, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        const bool wide = c.format >= 18;
        std::vector<uint8_t> bytes = GoodBlob(wide, c.bigEndian);
        bytes.push_back(0xAB);  // what follows the tree stays unread
        TypeTree tree;
        size_t consumed = 0;
        ASSERT_TRUE(ReadAll(tree, bytes, c.format, c.bigEndian, &consumed));
        EXPECT_EQ(consumed, bytes.size() - 1);
        ASSERT_EQ(tree.data->nodes.size(), 2u);
        TypeTreeIterator root = tree.Root();
        EXPECT_STREQ(root.Type(), "MyClass");
        EXPECT_STREQ(root.Name(), "Base");
        EXPECT_EQ(root.GetNode().metaFlags, 0x8000u);
        TypeTreeIterator child = root.Children();
        EXPECT_STREQ(child.Type(), "int");
        EXPECT_STREQ(child.Name(), "m_Value");
        EXPECT_EQ(child.GetNode().version, 3);
        EXPECT_EQ(child.GetNode().level, 1);
        EXPECT_EQ(child.GetNode().byteSize, 4);
        EXPECT_EQ(child.GetNode().index, 1);
        EXPECT_EQ(child.GetNode().metaFlags, 0x4000u);
        // Older blobs reduce the type flags to the array bit; newer ones keep them and extra.
        EXPECT_EQ(child.GetNode().typeFlags, wide ? 2 : 1);
        EXPECT_EQ(child.GetNode().extra, wide ? 0x0807060504030201ull : 0u);
    }
}

TEST(TypeTree, EmptyBlobConsumesFourBytesAndKeepsDefaultRoot)
{
    // A node count of 0 ends the tree at once: not even a string size is read, so the two 9s are
    // left over.
    const std::vector<uint8_t> bytes = {0, 0, 0, 0, 9, 9};
    TypeTree tree;
    size_t consumed = 0;
    ASSERT_TRUE(ReadAll(tree, bytes, 17, false, &consumed));
    EXPECT_EQ(consumed, 4u);
    ASSERT_EQ(tree.data->nodes.size(), 1u);
    EXPECT_EQ(tree.Root().GetNode().byteSize, -1);
}

TEST(TypeTree, BlobOffsetsSizesAndLevelsAreChecked)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    {
        BlobNode n[2] = {kNodes[0], kNodes[1]};
        n[1].name = 16;  // one past the own buffer
        cases.push_back({"own offset past buffer", MakeBlob(false, false, n, 2, kStrings, 16)});
    }
    {
        BlobNode n[2] = {kNodes[0], kNodes[1]};
        n[1].type = C | 223;  // inside "int", not at a string start
        cases.push_back({"common offset inside a string", MakeBlob(false, false, n, 2, kStrings, 16)});
    }
    {
        BlobNode n[2] = {kNodes[0], kNodes[1]};
        n[1].type = C | 5000;
        cases.push_back({"common offset past buffer", MakeBlob(false, false, n, 2, kStrings, 16)});
    }
    // The declared size is 15 as well, so no bytes are missing; only the end of the last string
    // is.
    cases.push_back({"buffer without final NUL", MakeBlob(false, false, kNodes, 2, kStrings, 15)});
    {
        BlobNode n[2] = {kNodes[0], kNodes[1]};
        // The level may rise by one at most between neighbours; 2 straight after the root would
        // leave this node without a parent at level 1.
        n[1].level = 2;
        cases.push_back({"level jumps by two", MakeBlob(false, false, n, 2, kStrings, 16)});
    }
    {
        BlobNode n[2] = {kNodes[0], kNodes[1]};
        n[0].level = 1;
        cases.push_back({"root not at level 0", MakeBlob(false, false, n, 2, kStrings, 16)});
    }
    {
        // 0x0AAAAAAB nodes of 24 bytes wrap to 8 in 32 bits.
        Bytes b;
        b.Put<uint32_t>(0x0AAAAAABu);
        b.Put<uint32_t>(0);
        // These 16 bytes cover the wrapped size of 8, so a size worked out in 32 bits would seem
        // to fit.
        for (int i = 0; i < 16; ++i)
            b.Put<uint8_t>(0);
        cases.push_back({"node count wrapping in 32 bits", b.data});
    }
    {
        std::vector<uint8_t> bytes = GoodBlob(false, false);
        bytes.resize(bytes.size() - 1);
        cases.push_back({"truncated strings", bytes});
    }
    cases.push_back({"missing string size", {2, 0, 0, 0}});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TypeTree tree;
        // Starts at a value other than the expected 0, so the check proves that ReadAll set it.
        size_t consumed = 99;
        EXPECT_FALSE(ReadAll(tree, c.bytes, 15, false, &consumed));
        EXPECT_EQ(consumed, 0u);
        EXPECT_EQ(tree.data->nodes.size(), 1u);
    }
}

TEST(TypeTree, RecursiveFormsRead)
{
    for (int format : {2, 3, 5, 9, 11})
    {
        SCOPED_TRACE(format);
        Bytes b;
        // The root's 2 children are m_Count and m_List, and m_List's 1 is Array, so the levels are
        // 0 1 1 2. They aren't stored: the reader derives them from the nesting.
        RecursiveNode(b, format, "MyClass", "Base", -1, 0, 0, 2, 0x8000, 2);
        RecursiveNode(b, format, "SInt32", "m_Count", 4, 1, 0, 1, 0, 0);
        RecursiveNode(b, format, "vector", "m_List", -1, 2, 0, 1, 0x4000, 1);
        RecursiveNode(b, format, "Array", "Array", -1, 3, 1, 1, 0, 0);
        TypeTree tree;
        size_t consumed = 0;
        ASSERT_TRUE(ReadAll(tree, b.data, format, false, &consumed));
        EXPECT_EQ(consumed, b.data.size());
        ASSERT_EQ(tree.data->nodes.size(), 4u);
        TypeTreeIterator root = tree.Root();
        EXPECT_STREQ(root.Type(), "MyClass");
        EXPECT_EQ(root.GetNode().version, 2);
        TypeTreeIterator count = root.Children();
        EXPECT_STREQ(count.Type(), "int");  // stored "SInt32" reads as the common "int"
        EXPECT_EQ(count.GetNode().typeStrOffset, C | 222u);
        EXPECT_STREQ(count.Name(), "m_Count");
        TypeTreeIterator list = count.Next();
        EXPECT_STREQ(list.Name(), "m_List");
        EXPECT_EQ(list.Children().GetNode().typeFlags, 1);
        EXPECT_EQ(list.Children().GetNode().level, 2);
        // Format 3 stores neither index nor meta flags, so the nodes show the defaults.
        if (format == 3)
        {
            EXPECT_EQ(list.GetNode().index, -1);
            EXPECT_EQ(list.GetNode().metaFlags, 0u);
        }
        else
        {
            EXPECT_EQ(list.GetNode().index, 2);
            EXPECT_EQ(list.GetNode().metaFlags, 0x4000u);
        }
    }
    // Big-endian recursive data.
    Bytes b;
    b.bigEndian = true;
    // Index 7 on a lone root shows that the stored index is kept and not replaced by the node's
    // position.
    RecursiveNode(b, 9, "UInt32", "m_Big", 4, 7, 0, 1, 0x10, 0);
    TypeTree tree;
    ASSERT_TRUE(ReadAll(tree, b.data, 9, true));
    EXPECT_STREQ(tree.Root().Type(), "unsigned int");
    EXPECT_EQ(tree.Root().GetNode().index, 7);
    EXPECT_EQ(tree.Root().GetNode().metaFlags, 0x10u);
}

TEST(TypeTree, RecursiveLimitsAndTruncation)
{
    {
        LogCapture log;
        TypeTree tree;
        // 50 levels is the deepest chain accepted. One more refuses the whole tree, logs the error
        // and leaves just the root.
        EXPECT_TRUE(ReadAll(tree, ChainOfDepth(50), 9, false));
        EXPECT_EQ(tree.data->nodes.size(), 50u);
        EXPECT_EQ(log.Count(), 0u);
    }
    {
        LogCapture log;
        TypeTree tree;
        EXPECT_FALSE(ReadAll(tree, ChainOfDepth(51), 9, false));
        EXPECT_TRUE(log.Contains("Fatal error while reading file. Header is invalid!"));
        EXPECT_EQ(tree.data->nodes.size(), 1u);
    }
    // One count is too high and one negative. No child data follows, so the read would fail in any
    // case; the logged message is what shows that the count itself was refused, since a cut-off
    // string logs nothing.
    for (int32_t children : {5001, -1})
    {
        LogCapture log;
        Bytes b;
        RecursiveNode(b, 9, "T", "n", 0, 0, 0, 1, 0, children);
        TypeTree tree;
        EXPECT_FALSE(ReadAll(tree, b.data, 9, false));
        EXPECT_TRUE(log.Contains("Fatal error while reading file. Header is invalid!"));
    }
    {
        // A string without its terminator fails silently.
        LogCapture log;
        const std::vector<uint8_t> bytes = {'a', 'b', 'c'};
        TypeTree tree;
        EXPECT_FALSE(ReadAll(tree, bytes, 9, false));
        EXPECT_EQ(log.Count(), 0u);
    }
}

TEST(TypeTreeMutation, DamagedTreesNeverReadOutOfBounds)
{
    std::vector<std::vector<uint8_t>> seeds;
    for (uint8_t selector = 0; selector < 12; ++selector)
    {
        const int format = type_tree_fuzz::FormatFor(selector);
        for (bool swap : {false, true})
        {
            std::vector<uint8_t> bytes;
            if (format == 10 || format >= 12)
                bytes = GoodBlob(format >= 18, swap);
            else
            {
                Bytes b;
                b.bigEndian = swap;
                RecursiveNode(b, format, "MyClass", "Base", -1, 0, 0, 1, 0, 2);
                RecursiveNode(b, format, "string", "m_Name", -1, 1, 0, 1, 0, 1);
                RecursiveNode(b, format, "Array", "Array", -1, 2, 1, 1, 0x4001, 0);
                RecursiveNode(b, format, "float", "m_Speed", 4, 3, 0, 1, 0, 0);
                bytes = b.data;
            }
            // The driver takes the format and byte order from the first byte: the selector in the
            // low bits, and 0x80 for swapped input.
            bytes.insert(bytes.begin(), uint8_t(selector | (swap ? 0x80 : 0)));
            seeds.push_back(bytes);
        }
    }

    LogCapture quiet;
    // A fixed seed gives the same inputs on each run, so a failure can be repeated.
    std::mt19937 random(1234);
    size_t accepted = 0;
    for (const std::vector<uint8_t>& seed : seeds)
    {
        // An untouched seed has to be accepted, or the rounds below would start from input that is
        // refused anyway.
        ASSERT_GT(type_tree_fuzz::Run(seed.data(), seed.size()), 0u);
        for (int round = 0; round < 300; ++round)
        {
            std::vector<uint8_t> bytes = seed;
            const int flips = 1 + int(random() % 4);
            for (int f = 0; f < flips; ++f)
            {
                // Starts at 1 to spare the selector byte, so each changed input keeps the format
                // and byte order of its seed. The modulus needs at least two bytes, which each
                // seed has.
                const size_t at = 1 + random() % (bytes.size() - 1);
                if (random() % 2)
                    bytes[at] ^= uint8_t(1u << (random() % 8));
                else
                    bytes[at] = uint8_t(random());
            }
            // About one input in three is cut to between 1 byte and its full length, so the
            // selector byte is still there and exact is not empty.
            if (random() % 3 == 0)
                bytes.resize(1 + random() % bytes.size());
            // A copy of exactly the mutated size, so any read past it is caught by the sanitizer.
            std::vector<uint8_t> exact(bytes.begin(), bytes.end());
            if (type_tree_fuzz::Run(exact.data(), exact.size()) > 0)
                ++accepted;
        }
    }
    // Some changed inputs must still be read in full; if all were refused, the rounds would say
    // little about trees that pass the checks.
    EXPECT_GT(accepted, 0u);
}
