/*
 * Checks how a tag manager answers tag, layer and sorting-layer queries when fresh, after loading
 * stored data, and after damaged data. The fixture makes a new TagManager for each test.
 * StoredTags turns plain lists into bytes, which Read passes through the streamed reader and
 * ReadConverting passes through the type-tree reader; both end in the manager's own
 * VirtualTransfer. The tests then query the manager or write it out again and compare bytes.
 * Several tests load the same manager more than once, so they also rely on a read replacing what
 * an earlier one left.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Testing/LogCapture.h"

namespace TagManagerTests
{
    // The stored form of a tag manager, written with the streamed writer.
    struct StoredTags
    {
        std::vector<std::string> tags;
        std::vector<std::string> layers;
        // Name and unique ID, in stored order. The order matters, because a layer's sorting value
        // depends on its position relative to the layer with ID 0.
        std::vector<std::pair<std::string, uint32_t>> sortingLayers;

        // Writes the three fields in the order the manager uses: tags, layers, sorting layers. The
        // write-back test compares these bytes with the manager's own output, so a changed order
        // or an extra field here breaks that comparison.
        dynamic_array<uint8_t> Write() const
        {
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            MemoryCacheWriter sink(bytes);
            StreamedWriteTransfer write(0);
            write.GetCachedWriter().InitWrite(sink);
            // The std::string lists are copied into the engine's containers first, so that the
            // transfer sees the same element types as the type tree shows for the manager.
            dynamic_array<core::string> t(kMemTempAlloc), l(kMemTempAlloc);
            for (const std::string& s : tags)
                t.push_back(core::string(s.c_str()));
            for (const std::string& s : layers)
                l.push_back(core::string(s.c_str()));
            dynamic_array<SortingLayerEntry> sorting(kMemTempAlloc);
            for (const auto& e : sortingLayers)
            {
                SortingLayerEntry entry;
                entry.name = e.first.c_str();
                entry.uniqueID = e.second;
                sorting.push_back(entry);
            }
            write.Transfer(t, "tags");
            write.Transfer(l, "layers");
            write.Transfer(sorting, "m_SortingLayers");
            // Must come before the return: the writer is finished while the sink and the array
            // behind it are still in scope.
            write.GetCachedWriter().CompleteWriting();
            return bytes;
        }
    };

    // The first stored layout: one string field per layer slot instead of the "layers" array.
    class TagManagerVersion1 : public Object
    {
        // A separate class, so that its own Transfer can generate both the old type tree and bytes
        // that match it. ConvertingReaderLoadsBothStoredVersions uses the two together.
        LUDEX_DECLARE_OBJECT(TagManagerVersion1, Object)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        TagManagerVersion1(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
        dynamic_array<core::string> tags{kMemDynamicArray};
        core::string layers[32];
        dynamic_array<SortingLayerEntry> sortingLayers{kMemDynamicArray};
    };

    template<class TransferFunction>
    void TagManagerVersion1::Transfer(TransferFunction& transfer)
    {
        // Ends up as the version of the type tree's root node, where the current layout has 2. The
        // node carries it to the converting reader along with the field names.
        transfer.SetVersion(1);
        transfer.Transfer(tags, "tags");
        for (int i = 0; i < 32; ++i)
        {
            char name[64];
            // The slot number runs on across both prefixes: slot 7 is "Builtin Layer 7" and slot 8
            // is "User Layer 8", not "User Layer 0". These names are part of the stored layout, as
            // the converting reader works from the type tree.
            std::snprintf(name, sizeof(name), i < 8 ? "Builtin Layer %d" : "User Layer %d", i);
            transfer.Transfer(layers[i], name);
        }
        transfer.Transfer(sortingLayers, "m_SortingLayers");
    }

    LUDEX_IMPLEMENT_CLASS(TagManagerVersion1, Object, 930601, "")
    LUDEX_IMPLEMENT_OBJECT_SERIALIZE(TagManagerVersion1)
    LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(TagManagerVersion1)

    class TagManagerTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { ObjectModelTests::EnsureObjectModelStarted(); }
        // A new manager per test keeps loaded tags and layers from leaking into the next one. It
        // is made through Object::Produce, so TearDown has to destroy it explicitly.
        void SetUp() override
        {
            m_Manager = static_cast<TagManager*>(
                Object::Produce(TypeOf<TagManager>(), TypeOf<TagManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        }
        void TearDown() override { Object::DestroyObject(m_Manager); }

        // Reads the bytes as the current layout, with no description to go by. The reader is given
        // the exact byte count, which is what bounds it when the mutation test passes shortened
        // data.
        void Read(const dynamic_array<uint8_t>& bytes)
        {
            MemoryCacheReader source(bytes);
            StreamedReadTransfer read(0, kMemBaseObject);
            read.GetCachedReader().InitRead(source, 0, bytes.size());
            m_Manager->VirtualTransfer(read);
        }
        // Reads bytes laid out as `tree` describes through the converting reader.
        void ReadConverting(const TypeTree& tree, const dynamic_array<uint8_t>& bytes)
        {
            MemoryCacheReader source(bytes);
            SafeBinaryRead read;
            read.Setup(tree.Root(), 0, int64_t(bytes.size()), 0, kMemBaseObject);
            read.InitRead(source);
            m_Manager->VirtualTransfer(read);
        }
        // The flags go straight to the write transfer, so a test can select write options; 0 gives
        // the plain form that StoredTags::Write also produces.
        dynamic_array<uint8_t> Write(uint32_t flags = 0)
        {
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            MemoryCacheWriter sink(bytes);
            StreamedWriteTransfer write(flags);
            write.GetCachedWriter().InitWrite(sink);
            m_Manager->VirtualTransfer(write);
            write.GetCachedWriter().CompleteWriting();
            return bytes;
        }
        // Collects the names through the public getter, one per slot with empty slots included, so
        // the result can be compared whole with BuiltinLayers.
        std::vector<std::string> LayerNames() const
        {
            std::vector<std::string> names;
            for (uint32_t i = 0; i < TagManager::kLayerCount; ++i)
                names.push_back(m_Manager->GetLayerName(i).c_str());
            return names;
        }

        TagManager* m_Manager = nullptr;
    };

    // Slots 3, 6 and 7 are built-in slots without a name, and 8 to 31 are the user slots. Both
    // kinds stay empty strings here, so the list keeps all 32 positions.
    std::vector<std::string> BuiltinLayers()
    {
        std::vector<std::string> names(32);
        names[0] = "Default";
        names[1] = "TransparentFX";
        names[2] = "Ignore Raycast";
        names[4] = "Water";
        names[5] = "UI";
        return names;
    }
}

using namespace TagManagerTests;

TEST_F(TagManagerTest, FreshManagerAnswersTheBuiltInVocabulary)
{
    // The IDs are not contiguous: 4 is skipped between EditorOnly and MainCamera. An unknown name
    // is answered with 0xFFFFFFFF rather than 0, since 0 is the valid ID of "Untagged".
    const struct
    {
        const char* name;
        uint32_t id;
    } kTags[] = {{"Untagged", 0}, {"Respawn", 1}, {"Finish", 2}, {"EditorOnly", 3}, {"MainCamera", 5}, {"Player", 6},
        {"GameController", 7}, {"NoSuchTag", 0xFFFFFFFFu}};
    for (const auto& t : kTags)
        EXPECT_EQ(t.id, m_Manager->FindTagID(t.name)) << t.name;
    EXPECT_STREQ("", m_Manager->GetTagName(4).c_str());
    EXPECT_STREQ("Player", m_Manager->GetTagName(6).c_str());
    EXPECT_EQ(BuiltinLayers(), LayerNames());
    EXPECT_EQ(4u, m_Manager->FindLayerIndex("Water"));
    EXPECT_EQ(0xFFFFFFFFu, m_Manager->FindLayerIndex("Nothing"));
    // A fresh manager already has one sorting layer, the default one with unique ID 0, so the
    // default index is valid before anything is loaded.
    ASSERT_EQ(1u, m_Manager->GetSortingLayers().size());
    EXPECT_EQ(0, m_Manager->GetDefaultSortingLayerIndex());
    EXPECT_TRUE(m_Manager->HasSortingLayerUniqueID(0));
    EXPECT_FALSE(m_Manager->HasSortingLayerUniqueID(3));
    EXPECT_TRUE(m_Manager->ShouldIgnoreInGarbageDependencyTracking());

    // Slot 32 is one past the end and logs the error; slot 31 is the last valid one, merely
    // unnamed, and logs nothing. That is why two calls must leave exactly one error.
    LogCapture capture;
    EXPECT_STREQ("", m_Manager->GetLayerName(32).c_str());
    EXPECT_STREQ("", m_Manager->GetLayerName(31).c_str());
    ASSERT_EQ(1u, capture.CountOfType(LogType_Error));
    EXPECT_EQ("Layer index out of bounds", capture.Messages()[0]);
    // The reported line is compared along with the text, so changing the number that the error
    // carries makes this fail.
    EXPECT_EQ(354, capture.Entries()[0].line);
}

TEST_F(TagManagerTest, LoadedTagsLayersAndSortingLayersAndTheirWriteBack)
{
    StoredTags stored;
    stored.tags = {"A", "B"};
    // Forty names are more than the 32 slots, and the first eight fall on built-in slots, so this
    // covers both ways in which a stored name is ignored.
    for (int i = 0; i < 40; ++i)
        stored.layers.push_back("L" + std::to_string(i));
    stored.sortingLayers = {{"Back", 5}, {"Default", 0}, {"Front", 9}};
    Read(stored.Write());

    // User tags are numbered from 20000 in stored order, well away from the built-in IDs, which
    // stay valid after the load.
    EXPECT_EQ(20000u, m_Manager->FindTagID("A"));
    EXPECT_EQ(20001u, m_Manager->FindTagID("B"));
    EXPECT_EQ(6u, m_Manager->FindTagID("Player"));
    std::vector<std::string> expectedLayers = BuiltinLayers();
    for (int i = 8; i < 32; ++i)
        expectedLayers[size_t(i)] = "L" + std::to_string(i);
    EXPECT_EQ(expectedLayers, LayerNames());  // slots 0-7 keep the built-in names, 32-39 are dropped
    // Dropped names must not be findable either: L3 fell on a built-in slot and L35 lay past the
    // end. L31 is the last one kept.
    EXPECT_EQ(0xFFFFFFFFu, m_Manager->FindLayerIndex("L3"));
    EXPECT_EQ(0xFFFFFFFFu, m_Manager->FindLayerIndex("L35"));
    EXPECT_EQ(31u, m_Manager->FindLayerIndex("L31"));

    // A layer's value is its position minus the position of the default layer, which is 1 here.
    // Back at position 0 gets 0 - 1 = -1, and Front at position 2 gets 2 - 1 = 1. An unknown ID
    // such as 77 falls back to 0, the default layer's value.
    EXPECT_EQ(1, m_Manager->GetDefaultSortingLayerIndex());
    EXPECT_EQ(-1, m_Manager->GetSortingLayerIndexFromUniqueID(5));
    EXPECT_EQ(1, m_Manager->GetSortingLayerIndexFromUniqueID(9));
    EXPECT_EQ(0, m_Manager->GetSortingLayerIndexFromUniqueID(77));
    // The reverse direction adds the default position back: value 1 means position 2, which is ID
    // 9. Valid values are -1 to 1; 5 and -2 lie outside and give the default layer's ID 0.
    EXPECT_EQ(9u, m_Manager->SortingLayerValueToUniqueID(1));
    EXPECT_EQ(5u, m_Manager->SortingLayerValueToUniqueID(-1));
    EXPECT_EQ(0u, m_Manager->SortingLayerValueToUniqueID(5));
    EXPECT_EQ(0u, m_Manager->SortingLayerValueToUniqueID(-2));
    EXPECT_EQ(9u, m_Manager->SortingLayerNameToUniqueID("Front"));
    EXPECT_EQ(0u, m_Manager->SortingLayerNameToUniqueID(""));
    EXPECT_EQ(0u, m_Manager->SortingLayerNameToUniqueID("Missing"));

    // Written back: the user tags in ID order, all 32 slots, the sorting layers as stored.
    StoredTags expected;
    // Built-in tags are not written, only the user tags. Layers do include the built-in names, and
    // L32 to L39 are gone for good.
    expected.tags = {"A", "B"};
    expected.layers = expectedLayers;
    expected.sortingLayers = stored.sortingLayers;
    const dynamic_array<uint8_t> written = Write();
    const dynamic_array<uint8_t> wanted = expected.Write();
    // Comparing raw bytes also covers field order, counts and padding, which separate checks of
    // the values would miss.
    EXPECT_EQ(std::vector<uint8_t>(wanted.begin(), wanted.end()), std::vector<uint8_t>(written.begin(), written.end()));

    // A second read starts again from the built-in vocabulary.
    StoredTags small;
    // Layers and sorting layers are left out on purpose, so the loaded L8 to L31, Back and Front
    // must vanish instead of surviving the second read.
    small.tags = {"C"};
    Read(small.Write());
    EXPECT_EQ(0xFFFFFFFFu, m_Manager->FindTagID("A"));
    EXPECT_EQ(20000u, m_Manager->FindTagID("C"));
    EXPECT_EQ(BuiltinLayers(), LayerNames());
    ASSERT_EQ(1u, m_Manager->GetSortingLayers().size());
}

TEST_F(TagManagerTest, DuplicatesKeepTheFirstAndMissingDefaultIsInserted)
{
    StoredTags stored;
    // The duplicate still uses up an ID: the tags get 20000, 20001 and 20002. Looking up "A" finds
    // the first, while 20001 still names "A", so IDs stay tied to stored positions.
    stored.tags = {"A", "A", ""};
    // Neither entry has ID 0, which forces the manager to supply the default layer itself.
    stored.sortingLayers = {{"One", 7}, {"Two", 8}};
    LogCapture capture;
    Read(stored.Write());
    EXPECT_EQ(20000u, m_Manager->FindTagID("A"));
    EXPECT_STREQ("A", m_Manager->GetTagName(20001).c_str());
    // One message in total and no errors: the duplicate is reported below error level, with the
    // manager's instance ID attached.
    ASSERT_EQ(1u, capture.Count());
    EXPECT_EQ("Default GameObject Tag: A already registered", capture.Messages()[0]);
    EXPECT_EQ(m_Manager->GetInstanceID(), capture.Entries()[0].instanceID);
    EXPECT_EQ(0u, capture.CountOfType(LogType_Error));

    // The default layer goes to the front: the loaded layers get the values 1 and 2.
    ASSERT_EQ(3u, m_Manager->GetSortingLayers().size());
    EXPECT_STREQ("Default", m_Manager->GetSortingLayers()[0].name.c_str());
    EXPECT_EQ(0, m_Manager->GetDefaultSortingLayerIndex());
    EXPECT_EQ(1, m_Manager->GetSortingLayerIndexFromUniqueID(7));
    EXPECT_EQ(2, m_Manager->GetSortingLayerIndexFromUniqueID(8));

    // Option bit 0 leaves empty tag names out of the write.
    auto tagCount = [](const dynamic_array<uint8_t>& bytes) { return *reinterpret_cast<const int32_t*>(bytes.data()); };
    EXPECT_EQ(3, tagCount(Write(0)));
    EXPECT_EQ(2, tagCount(Write(1)));

    // Layer names already taken keep their first owner.
    capture.Clear();
    // Two different conflicts. Slot 4 already has a name, so "Lava" is refused outright. Slot 9 is
    // free and does take "Water", but the lookup by name goes on answering 4.
    m_Manager->AddLayerName(4, core::string("Lava"));
    m_Manager->AddLayerName(9, core::string("Water"));
    EXPECT_STREQ("Water", m_Manager->GetLayerName(4).c_str());
    EXPECT_STREQ("Water", m_Manager->GetLayerName(9).c_str());
    EXPECT_EQ(4u, m_Manager->FindLayerIndex("Water"));
    EXPECT_EQ((std::vector<std::string>{"Default GameObject BitMask for name: Lava already registered",
                  "Default GameObject BitMask: Water already registered"}),
        capture.Messages());
}

TEST_F(TagManagerTest, TypeTreeDescribesTheStoredFields)
{
    TypeTree tree;
    ASSERT_TRUE(GenerateTypeTree(m_Manager, 0, tree));
    std::vector<std::string> lines;
    // Nodes are stored parent before children, so the level, type and name of each one, in order,
    // describe the whole tree as flat text.
    for (const TypeTreeNode& node : tree.data->nodes)
        lines.push_back(std::to_string(node.level) + " " + tree.GetString(node.typeStrOffset) + " " +
            tree.GetString(node.nameStrOffset));
    // A string is itself an array of char, hence the nested Array node two levels deeper inside
    // each array of strings. Renaming or reordering a transferred field shows up here first.
    const std::vector<std::string> expected = {"0 TagManager Base", "1 vector tags", "2 Array Array", "3 int size",
        "3 string data", "4 Array Array", "5 int size", "5 char data", "1 vector layers", "2 Array Array", "3 int size",
        "3 string data", "4 Array Array", "5 int size", "5 char data", "1 vector m_SortingLayers", "2 Array Array",
        "3 int size", "3 SortingLayerEntry data", "4 string name", "5 Array Array", "6 int size", "6 char data",
        "4 unsigned int uniqueID"};
    EXPECT_EQ(expected, lines);
    EXPECT_EQ(2, tree.data->nodes[0].version);
}

TEST_F(TagManagerTest, MutationTruncatedAndCorruptDataNeverBreaksTheManager)
{
    StoredTags stored;
    stored.tags = {"Alpha", "Beta"};
    stored.layers = std::vector<std::string>(32, "x");
    stored.sortingLayers = {{"S", 3}, {"Default", 0}};
    const dynamic_array<uint8_t> good = stored.Write();
    LogCapture capture;
    // The fixed seed makes each run use the same damaged inputs, so a failure can be reproduced.
    uint32_t seed = 12345;
    for (int round = 0; round < 300; ++round)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        // Every third round keeps only a prefix: round 0 is empty, round 3 has 3 bytes if the data
        // is longer than that. The other rounds keep the full length, so damage is also tried
        // without truncation.
        bytes.assign(good.begin(), good.begin() + (round % 3 == 0 ? size_t(round) % good.size() : good.size()));
        for (int flips = 0; flips < 3 && !bytes.empty(); ++flips)
        {
            // Unsigned arithmetic wraps, which the generator relies on. The position comes from
            // the bits above the lowest eight and the new value from the top eight.
            seed = seed * 1664525u + 1013904223u;
            bytes[(seed >> 8) % bytes.size()] = uint8_t(seed >> 24);
        }
        Read(bytes);
        // Whatever was read, three rules must hold: the default sorting layer exists, the default
        // index points at it, and the built-in tags keep their IDs. The same manager is reused, so
        // each round also starts from what the previous one left.
        EXPECT_TRUE(m_Manager->HasSortingLayerUniqueID(0));
        EXPECT_EQ(0u, m_Manager->GetSortingLayers()[size_t(m_Manager->GetDefaultSortingLayerIndex())].uniqueID);
        EXPECT_EQ(6u, m_Manager->FindTagID("Player"));
    }
}

TEST_F(TagManagerTest, ConvertingReaderLoadsBothStoredVersions)
{
    // Version 2: the current layout, described by the manager's own type tree.
    StoredTags stored;
    stored.tags = {"A", "B"};
    // L32 and L33 go past the last slot, so the converting path must drop them as the streamed one
    // does.
    for (int i = 0; i < 34; ++i)
        stored.layers.push_back("L" + std::to_string(i));
    stored.sortingLayers = {{"Back", 5}, {"Default", 0}, {"Front", 9}};
    TypeTree current;
    ASSERT_TRUE(GenerateTypeTree(m_Manager, 0, current));
    ReadConverting(current, stored.Write());
    EXPECT_EQ(20001u, m_Manager->FindTagID("B"));
    EXPECT_STREQ("Ignore Raycast", m_Manager->GetLayerName(2).c_str());
    EXPECT_STREQ("L8", m_Manager->GetLayerName(8).c_str());
    EXPECT_STREQ("L31", m_Manager->GetLayerName(31).c_str());
    EXPECT_EQ(1, m_Manager->GetDefaultSortingLayerIndex());
    EXPECT_EQ(9u, m_Manager->SortingLayerValueToUniqueID(1));

    // Version 1: one field per slot; the built-in slots keep their defaults, empty user slots stay empty.
    TagManagerVersion1* old = ObjectModelTests::NewTestObject<TagManagerVersion1>();
    old->tags.push_back(core::string("Old"));
    // Slot 2 is built in, so this name must be ignored; the expected list below still has "Ignore
    // Raycast" there.
    old->layers[2] = "Not a raycast layer";
    old->layers[9] = "Nine";
    old->layers[31] = "ThirtyOne";
    SortingLayerEntry entry;
    entry.name = "Only";
    entry.uniqueID = 4;
    old->sortingLayers.push_back(entry);
    TypeTree oldTree;
    ASSERT_TRUE(GenerateTypeTree(old, 0, oldTree));
    EXPECT_EQ(1, oldTree.data->nodes[0].version);
    dynamic_array<uint8_t> oldBytes(kMemTempAlloc);
    {
        MemoryCacheWriter sink(oldBytes);
        StreamedWriteTransfer write(0);
        write.GetCachedWriter().InitWrite(sink);
        old->VirtualTransfer(write);
        write.GetCachedWriter().CompleteWriting();
    }
    // The tree and the bytes are complete by now, so the old object is no longer needed for the
    // read below.
    Object::DestroyObject(old);

    LogCapture capture;
    ReadConverting(oldTree, oldBytes);
    EXPECT_EQ(20000u, m_Manager->FindTagID("Old"));
    // "A" came from the version 2 read above. Its absence shows that the converting reader also
    // starts over, and the layer comparison below checks the same for L8 to L31.
    EXPECT_EQ(0xFFFFFFFFu, m_Manager->FindTagID("A"));
    std::vector<std::string> expected = BuiltinLayers();
    expected[9] = "Nine";
    expected[31] = "ThirtyOne";
    EXPECT_EQ(expected, LayerNames());
    EXPECT_EQ(9u, m_Manager->FindLayerIndex("Nine"));
    // The missing default layer goes in front of the stored one.
    ASSERT_EQ(2u, m_Manager->GetSortingLayers().size());
    EXPECT_EQ(1, m_Manager->GetSortingLayerIndexFromUniqueID(4));
    EXPECT_EQ(0u, capture.CountOfType(LogType_Error));
}
