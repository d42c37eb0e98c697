// Hashes, constant strings, string vectors, reference arrays and name-to-reference pairs in the
// streamed, type tree and converting transfers.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/Tests/SerializeTestObjects.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Testing/LogCapture.h"

using namespace SerializeTests;

namespace
{
    // The int behind the hash shows whether a read consumed exactly the 16 hash bytes; with any
    // other number m_After would be taken from the wrong place.
    struct HashHolder
    {
        LUDEX_DECLARE_SERIALIZE(HashHolder)
        Hash128 m_Hash;
        int32_t m_After = 0;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_Hash, "m_Hash");
            transfer.Transfer(m_After, "m_After");
        }
    };

    // One field for each container form, with an int at the end that only reads back correctly if
    // the counts, elements and padding before it were all stepped over exactly.
    struct ContainerHolder
    {
        LUDEX_DECLARE_SERIALIZE(ContainerHolder)
        ConstantString m_Label;
        std::vector<ConstantString> m_Strings;
        dynamic_array<PPtr<Object>> m_Refs{kMemTempAlloc};
        std::vector<std::pair<core::string, PPtr<Object>>> m_Named;
        int32_t m_After = 0;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_Label, "m_Label");
            transfer.Transfer(m_Strings, "m_Strings");
            transfer.Transfer(m_Refs, "m_Refs");
            transfer.Transfer(m_Named, "m_Named");
            transfer.Transfer(m_After, "m_After");
        }
    };

    // Copies the text into std::string so that a whole vector can be compared by content in one
    // expectation.
    std::vector<std::string> Strings(const std::vector<ConstantString>& v)
    {
        std::vector<std::string> out;
        for (const ConstantString& s : v)
            out.push_back(s.c_str());
        return out;
    }

    // Appends the bytes as they lie in memory, in the machine's own byte order and without
    // padding; callers add any alignment themselves.
    void Append(dynamic_array<uint8_t>& bytes, const void* data, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            bytes.push_back(static_cast<const uint8_t*>(data)[i]);
    }

    class ContainerTransferTest : public testing::Test
    {
    protected:
        // Real objects give the references distinct instance IDs to store. Each test gets its own
        // three, and TearDown destroys them.
        void SetUp() override
        {
            for (Object*& o : targets)
                o = NewObject<NoFieldsObject>();
        }
        void TearDown() override
        {
            for (Object* o : targets)
                Object::DestroyObject(o);
        }
        int32_t ID(int i) const { return targets[i]->GetInstanceID(); }

        Object* targets[3] = {};
    };
}

TEST(Hash128Transfer, RoundTripsByteForByteAsSixteenUnalignedBytes)
{
    HashHolder source;
    // Every byte differs, from 0xA0 up to 0xA0 + 45 = 0xCD, so a swapped or shifted byte shows up.
    for (int i = 0; i < 16; ++i)
        source.m_Hash.bytes[i] = uint8_t(0xA0 + i * 3);
    source.m_After = 0x01020304;

    const dynamic_array<uint8_t> bytes = TransferTests::WriteStreamed(source);
    ASSERT_EQ(bytes.size(), 20u);  // no padding after the hash
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(bytes[i], source.m_Hash.bytes[i]) << i;

    HashHolder streamed;
    TransferTests::ReadStreamed(streamed, bytes);
    EXPECT_EQ(streamed.m_Hash, source.m_Hash);
    EXPECT_EQ(streamed.m_After, source.m_After);

    TypeTree tree(kMemTempAlloc);
    TransferTests::BuildTree(source, tree);
    const TypeTreeIterator hash = TransferTests::TreeChild(tree.Root(), "m_Hash");
    ASSERT_TRUE(hash);
    EXPECT_STREQ(hash.Type(), "Hash128");
    EXPECT_EQ(hash.GetNode().byteSize, 16);
    // Neither the node nor its children may ask for alignment, which agrees with the 20-byte
    // stream: m_After starts right at 16.
    EXPECT_EQ(hash.GetNode().metaFlags & (TransferMetaFlags::AlignAfter | TransferMetaFlags::ChildAligns), 0u);
    ASSERT_EQ(hash.ChildCount(), 16u);
    int i = 0;
    for (TypeTreeIterator c = hash.Children(); c; c = c.Next(), ++i)
    {
        EXPECT_EQ(std::string(c.Name()), "bytes[" + std::to_string(i) + "]");
        EXPECT_STREQ(c.Type(), "UInt8");
        EXPECT_EQ(c.GetNode().byteSize, 1);
        EXPECT_EQ(c.GetNode().metaFlags & TransferMetaFlags::AlignAfter, 0u);
    }

    // The tree was built from the same type, so this covers the tree-driven read when nothing
    // needs converting.
    HashHolder converted;
    ASSERT_EQ(1, TransferTests::ReadThroughTree(converted, tree, bytes));
    EXPECT_EQ(converted.m_Hash, source.m_Hash);
    EXPECT_EQ(converted.m_After, source.m_After);
}

// Stored trees written by hand: byte 3 absent, or stored as an "int".
TEST(Hash128Transfer, ConvertingReadKeepsAbsentBytesAndConvertsRetypedOnes)
{
    struct Case
    {
        const char* name;
        const char* byte3Type;  // null: not stored
        uint8_t expected3;
    };
    // 0x77 is what the holder contains before the read, and 0xFE is the low byte of the stored int
    // 0x1FE.
    const Case cases[] = {{"absent", nullptr, 0x77}, {"stored as int", "int", 0xFE}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TypeTree tree(kMemTempAlloc);
        tree.Root().SetName("Base");
        tree.Root().SetType("HashHolder");
        // The node's size is the sum of its children: 15 single bytes plus a 4-byte int make 19,
        // or 15 when byte 3 is not stored.
        const TypeTreeIterator hash = TransferTests::AddTreeNode(tree, tree.Root(), "m_Hash", "Hash128",
            c.byte3Type ? 19 : 15);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        // Nodes and data are added in step, because the tree describes the bytes in order. Byte i
        // is stored as i + 1, so none of them is 0 and a byte that was never read stands out.
        for (int i = 0; i < 16; ++i)
        {
            if (i != 3)
            {
                TransferTests::AddTreeNode(tree, hash, kHash128ByteNames[i], "UInt8", 1);
                bytes.push_back(uint8_t(i + 1));
            }
            else if (c.byte3Type)
            {
                TransferTests::AddTreeNode(tree, hash, kHash128ByteNames[i], c.byte3Type, 4);
                const int32_t stored = 0x1FE;  // truncated to one byte
                // This int starts at offset 3, behind bytes 0 to 2, so the conversion also has to
                // read from an unaligned position.
                Append(bytes, &stored, 4);
            }
        }
        // Starts at 15 or 19, right behind the hash and with no padding, in line with the size
        // given to the hash node.
        TransferTests::AddTreeNode(tree, tree.Root(), "m_After", "int", 4);
        const int32_t after = 99;
        Append(bytes, &after, 4);

        HashHolder holder;
        // Set beforehand so that a byte left alone can be told from one reset to 0.
        holder.m_Hash.bytes[3] = 0x77;
        LogCapture log;
        ASSERT_EQ(1, TransferTests::ReadThroughTree(holder, tree, bytes));
        // A missing or retyped byte is an ordinary difference between stored and current layout,
        // so nothing may be logged for it.
        EXPECT_EQ(log.Count(), 0u);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(holder.m_Hash.bytes[i], i == 3 ? c.expected3 : uint8_t(i + 1)) << i;
        EXPECT_EQ(holder.m_After, 99);
    }
}

TEST_F(ContainerTransferTest, StreamedFormTypeTreeAndBothReadsAgree)
{
    ContainerHolder source;
    // The lengths 5, 2, 0 and 4 cover the padding cases: three bytes, two bytes, and none for the
    // empty string and for the one that already fills a word.
    source.m_Label.Assign("label", kMemTempAlloc);
    source.m_Strings.emplace_back("ab", kMemTempAlloc);
    source.m_Strings.emplace_back("", kMemTempAlloc);
    source.m_Strings.emplace_back("wxyz", kMemTempAlloc);
    // Stored in reverse order of creation, so the check on reading proves that the array order is
    // kept.
    for (int i = 0; i < 3; ++i)
        source.m_Refs.push_back(PPtr<Object>(targets[2 - i]));
    source.m_Named.emplace_back(core::string("first"), PPtr<Object>(targets[1]));
    source.m_After = -5;

    // Each string padded to 4; references as instance ID then a zero path ID (no persistent references).
    dynamic_array<uint8_t> golden(kMemTempAlloc);
    auto int32 = [&](int32_t v) { Append(golden, &v, 4); };
    // The length comes first and leaves out the padding, while padded is the text size including
    // it: "label" writes 5, its five characters, then three zeros to reach 8.
    auto text = [&](const char* s, size_t padded) {
        const std::string t(s);
        int32(int32_t(t.size()));
        Append(golden, t.data(), t.size());
        for (size_t i = t.size(); i < padded; ++i)
            golden.push_back(0);
    };
    // Takes 12 bytes, with no gap between the ID and the 8-byte path ID as a plain struct might
    // have.
    auto ref = [&](int32_t id) {
        int32(id);
        const int64_t pathID = 0;
        Append(golden, &pathID, 8);
    };
    // Follows the order of the calls in ContainerHolder::Transfer, with each element count ahead
    // of its elements. The label takes 12 bytes, the strings 24, the references 40, the pair 28
    // and the last int 4, which makes 108.
    text("label", 8);
    int32(3);
    text("ab", 4);
    text("", 0);
    text("wxyz", 4);
    int32(3);
    ref(ID(2));
    ref(ID(1));
    ref(ID(0));
    int32(1);
    text("first", 8);
    ref(ID(1));
    int32(-5);
    const dynamic_array<uint8_t> bytes = TransferTests::WriteStreamed(source);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), std::vector<uint8_t>(golden.begin(), golden.end()));

    TypeTree tree(kMemTempAlloc);
    TransferTests::BuildTree(source, tree);
    const TypeTreeIterator label = TransferTests::TreeChild(tree.Root(), "m_Label");
    EXPECT_STREQ(label.Type(), "string");
    const TypeTreeIterator labelArray = TransferTests::TreeChild(label, "Array");
    EXPECT_EQ(labelArray.GetNode().metaFlags & 0x1, 0x1u);
    // The alignment belongs to the array and not to its one-byte characters, so padding follows
    // only the last character.
    EXPECT_NE(labelArray.GetNode().metaFlags & TransferMetaFlags::AlignAfter, 0u);
    EXPECT_STREQ(TransferTests::TreeChild(labelArray, "data").Type(), "char");
    EXPECT_EQ(TransferTests::TreeChild(labelArray, "data").GetNode().byteSize, 1);
    const TypeTreeIterator strings = TransferTests::TreeChild(tree.Root(), "m_Strings");
    EXPECT_STREQ(strings.Type(), "vector");
    const TypeTreeIterator stringsArray = TransferTests::TreeChild(strings, "Array");
    // The elements here are strings that are already padded, so this alignment adds no bytes in
    // the golden stream.
    EXPECT_NE(stringsArray.GetNode().metaFlags & TransferMetaFlags::AlignAfter, 0u);
    EXPECT_STREQ(TransferTests::TreeChild(stringsArray, "data").Type(), "string");
    EXPECT_STREQ(
        TransferTests::TreeChild(TransferTests::TreeChild(TransferTests::TreeChild(tree.Root(), "m_Refs"), "Array"),
            "data")
            .Type(),
        "PPtr<Object>");
    // The element of the array is the pair itself, whose two members appear as children named
    // "first" and "second".
    const TypeTreeIterator pair = TransferTests::TreeChild(
        TransferTests::TreeChild(TransferTests::TreeChild(tree.Root(), "m_Named"), "Array"), "data");
    EXPECT_STREQ(pair.Type(), "pair");
    EXPECT_STREQ(TransferTests::TreeChild(pair, "first").Type(), "string");
    EXPECT_STREQ(TransferTests::TreeChild(pair, "second").Type(), "PPtr<Object>");

    LogCapture log;
    // Both reads start from the hand-written bytes, not from the writer's output, so each is
    // checked against the expected layout on its own.
    for (int converting = 0; converting < 2; ++converting)
    {
        SCOPED_TRACE(converting ? "converting" : "streamed");
        ContainerHolder read;
        // Shows that a read replaces the content and does not append: three strings must remain,
        // not four.
        read.m_Strings.emplace_back("stale", kMemTempAlloc);
        if (converting)
            ASSERT_EQ(1, TransferTests::ReadThroughTree(read, tree, golden));
        else
            TransferTests::ReadStreamed(read, golden);
        EXPECT_STREQ(read.m_Label.c_str(), "label");
        EXPECT_EQ(Strings(read.m_Strings), (std::vector<std::string>{"ab", "", "wxyz"}));
        ASSERT_EQ(read.m_Refs.size(), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(read.m_Refs[i].GetInstanceID(), ID(2 - i));
        ASSERT_EQ(read.m_Named.size(), 1u);
        EXPECT_STREQ(read.m_Named[0].first.c_str(), "first");
        EXPECT_EQ(read.m_Named[0].second.GetInstanceID(), ID(1));
        EXPECT_EQ(read.m_After, -5);
    }
    // One capture spans both passes, so neither read may log anything.
    EXPECT_EQ(log.Count(), 0u);
}

TEST_F(ContainerTransferTest, EmptyStringVectorReadsNothingAfterItsCount)
{
    // Stored: an empty string vector whose element node is of a type no converter reads, then an int.
    TypeTree tree(kMemTempAlloc);
    tree.Root().SetName("Base");
    tree.Root().SetType("ContainerHolder");
    const TypeTreeIterator vec = TransferTests::AddTreeNode(tree, tree.Root(), "m_Strings", "vector", -1);
    const TypeTreeIterator array = TransferTests::AddTreeNode(tree, vec, "Array", "Array", -1,
        TransferMetaFlags::AlignAfter);
    // The array mark is a type flag and not a meta flag, so it is set on the node after it has
    // been added.
    array.GetNodeMutable().typeFlags |= TypeTreeNode::kFlagIsArray;
    TransferTests::AddTreeNode(tree, array, "size", "int", 4);
    // With a count of 0 this node describes no stored bytes. A read that still stepped over one
    // 64-byte element would miss the 42 that follows the count.
    TransferTests::AddTreeNode(tree, array, "data", "Unreadable", 64);
    TransferTests::AddTreeNode(tree, tree.Root(), "m_After", "int", 4);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // The 0 is the element count of m_Strings, and the 42 right behind it is m_After.
    const int32_t stored[2] = {0, 42};
    Append(bytes, stored, sizeof(stored));

    ContainerHolder holder;
    holder.m_Label.Assign("kept", kMemTempAlloc);
    // An element to lose: the stored count of 0 must empty the vector, whereas a field absent from
    // the tree, like the label, is left alone.
    holder.m_Strings.emplace_back("old", kMemTempAlloc);
    LogCapture log;
    ASSERT_EQ(1, TransferTests::ReadThroughTree(holder, tree, bytes));
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_TRUE(holder.m_Strings.empty());
    EXPECT_STREQ(holder.m_Label.c_str(), "kept");  // not stored: unchanged
    EXPECT_EQ(holder.m_After, 42);

    ContainerHolder streamed;
    streamed.m_Strings.emplace_back("old", kMemTempAlloc);
    dynamic_array<uint8_t> streamedBytes(kMemTempAlloc);
    const int32_t counts[] = {0, 0, 0, 0, 7};  // label "", no strings, no refs, no pairs, 7
    Append(streamedBytes, counts, sizeof(counts));
    TransferTests::ReadStreamed(streamed, streamedBytes);
    EXPECT_TRUE(streamed.m_Strings.empty());
    EXPECT_EQ(streamed.m_After, 7);
}

namespace
{
    // Lets the test prove how often the converter ran; it is reset just before the read being
    // counted.
    int g_LegacyConversions = 0;

    // Stored "PPtr<LegacyAsset>": 4-byte instance ID then an 8-byte path ID, like any reference.
    bool ConvertLegacyReference(void* data, SafeBinaryRead& read)
    {
        int32_t id = 0;
        // Reads the ID alone and leaves the 8-byte path ID behind it unread. The next element must
        // still be found at its own start, which the test checks by comparing all three IDs.
        read.ReadValueAt(read.CurrentPosition(), id);
        // The cast relies on the registration below, which names "PPtr<Object>" as the type being
        // filled.
        static_cast<PPtr<Object>*>(data)->SetInstanceID(id);
        ++g_LegacyConversions;
        return true;
    }
}

TEST_F(ContainerTransferTest, ReferenceArrayOfAnotherStoredTypeGoesThroughTheConverterPerElement)
{
    ContainerHolder source;
    for (int i = 0; i < 3; ++i)
        source.m_Refs.push_back(PPtr<Object>(targets[i]));
    source.m_After = 8;
    const dynamic_array<uint8_t> bytes = TransferTests::WriteStreamed(source);
    TypeTree tree(kMemTempAlloc);
    TransferTests::BuildTree(source, tree);
    TypeTreeIterator element = TransferTests::TreeChild(
        TransferTests::TreeChild(TransferTests::TreeChild(tree.Root(), "m_Refs"), "Array"), "data");
    // Only the type name in the tree changes. The bytes stay as they were written, so the two
    // reads below differ just in whether a converter is known.
    element.SetType("PPtr<LegacyAsset>");

    // Without a converter the elements keep the values they had (new ones zero).
    ContainerHolder unconverted;
    // One element before the read, three stored: the array grows to 3, the first keeps ID(2) and
    // the new ones hold 0. The stored first element is ID(0), so a value taken from the stream
    // would be noticed.
    unconverted.m_Refs.push_back(PPtr<Object>(targets[2]));
    ASSERT_EQ(1, TransferTests::ReadThroughTree(unconverted, tree, bytes));
    ASSERT_EQ(unconverted.m_Refs.size(), 3u);
    EXPECT_EQ(unconverted.m_Refs[0].GetInstanceID(), ID(2));
    EXPECT_EQ(unconverted.m_Refs[1].GetInstanceID(), 0);
    EXPECT_EQ(unconverted.m_Refs[2].GetInstanceID(), 0);
    // Elements without a converter are still stepped over, 3 * 12 = 36 bytes here; otherwise this
    // int would be read from inside the references.
    EXPECT_EQ(unconverted.m_After, 8);

    // Comes after the first read, which depends on no converter being known for this pair. The
    // stored type is named first, then the type in memory.
    RegisterConversion("PPtr<LegacyAsset>", "PPtr<Object>", &ConvertLegacyReference);
    g_LegacyConversions = 0;
    ContainerHolder converted;
    ASSERT_EQ(1, TransferTests::ReadThroughTree(converted, tree, bytes));
    UnregisterConversion("PPtr<LegacyAsset>", "PPtr<Object>");
    // One call for each stored reference, not one for the whole array.
    EXPECT_EQ(g_LegacyConversions, 3);
    ASSERT_EQ(converted.m_Refs.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(converted.m_Refs[i].GetInstanceID(), ID(i));
    EXPECT_EQ(converted.m_After, 8);
}
