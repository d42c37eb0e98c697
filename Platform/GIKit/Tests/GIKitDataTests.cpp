// The stored layout of the kit's data objects, pinned by bytes written by hand: blocks, skipped
// sections, the readers' refusals and messages, and the solver platform names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/GIKit/EnlightenKit.h"
#include "Testing/LogCapture.h"

namespace
{
    // Installs a counting allocator for the length of one test and puts the previous one back.
    // Tests declare it first and delete their kit objects before it goes out of scope, because a
    // free is sent to the allocator installed at that time.
    struct DataKitAllocator
    {
        DataKitAllocator() : saved(Geo::GetMemoryAllocator()) { Geo::SetMemoryAllocator(&allocator); }
        ~DataKitAllocator() { Geo::SetMemoryAllocator(saved); }
        Geo::AnsiAllocator allocator;
        Geo::IGeoMemoryAllocator* saved;
    };

    // A stream over bytes; reads past the end fail and clear the ok flag.
    struct ByteStream : Geo::IGeoStream
    {
        std::vector<uint8_t> bytes;
        uint64_t position = 0;
        bool ok = true;

        // All or nothing: with 2 bytes left, a request for 4 copies none, leaves the position
        // alone and returns 0. The ok flag then stays false, as SetPosition does not restore it.
        size_t Read(void* destination, size_t size, size_t count) override
        {
            const uint64_t total = uint64_t(size) * count;
            if (position + total > bytes.size())
            {
                ok = false;
                return 0;
            }
            std::memcpy(destination, bytes.data() + position, size_t(total));
            position += total;
            return count;
        }
        // Appends at the end whatever the position is, and does not move it. A stream that has
        // just been written can therefore be read from 0 without a rewind.
        size_t Write(const void* source, size_t size, size_t count) override
        {
            const uint8_t* in = static_cast<const uint8_t*>(source);
            bytes.insert(bytes.end(), in, in + size * count);
            return count;
        }
        uint64_t GetPosition() override { return position; }
        bool SetPosition(uint64_t value) override
        {
            position = value;
            return true;
        }
        bool IsEof() override { return position >= bytes.size(); }
        bool IsOk() override { return ok; }
    };

    // Low byte first whatever the host's byte order, so 17 is stored as 11 00 in hex.
    void U16(std::vector<uint8_t>& out, uint16_t value)
    {
        out.push_back(uint8_t(value));
        out.push_back(uint8_t(value >> 8));
    }
    void U32(std::vector<uint8_t>& out, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(value >> (8 * i)));
    }
    // Writes an 8-byte block header, then the data. The length is stored as given and not taken
    // from the data, which lets a test declare -5 (stored as FB FF FF FF) with no bytes behind it.
    void Block(std::vector<uint8_t>& out, uint16_t tag, uint16_t platform, int32_t length,
        const std::vector<uint8_t>& data)
    {
        U16(out, tag);
        U16(out, platform);
        U32(out, uint32_t(length));
        out.insert(out.end(), data.begin(), data.end());
    }
    // Writes the magic and type, then a zero-filled header whose first 16 bytes are the id. The
    // words follow from byte 16, so headerBytes must be at least 16 + 4 * words.size() or the
    // writes leave the vector.
    void Header(std::vector<uint8_t>& out, uint32_t type, size_t headerBytes, std::vector<uint32_t> words)
    {
        U32(out, 0xAD105174);
        U32(out, type);
        std::vector<uint8_t> header(headerBytes, 0);
        header[0] = 0x11;  // the id's first byte
        for (size_t i = 0; i < words.size(); ++i)
            for (int b = 0; b < 4; ++b)
                header[16 + 4 * i + size_t(b)] = uint8_t(words[i] >> (8 * b));
        out.insert(out.end(), header.begin(), header.end());
    }

    // An input workspace of 3 points and 1 cluster: sections 2 (4 bytes), 8 (length 0), 16
    // (length -5, stored empty), then a trailing marker byte.
    std::vector<uint8_t> InputWorkspaceBytes()
    {
        std::vector<uint8_t> out;
        Header(out, 17, 16, {});
        // The main block starts with the point count 3 and the cluster count 1 as little-endian
        // words. Platform tag 5 is the one reported as "neo".
        Block(out, 1, 5, 16, {3, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        Block(out, 2, 5, 4, {9, 8, 7, 6});
        Block(out, 8, 5, 0, {});
        Block(out, 16, 5, -5, {});
        // Lies outside the object, so a reader that takes one byte too many is noticed. The object
        // itself is 24 + 24 + 12 + 8 + 8 = 76 bytes.
        out.push_back(0xEE);
        return out;
    }
}

TEST(GIKitData, BlocksAndSkippedSectionsFollowTheStoredLayout)
{
    DataKitAllocator kit;
    // Section tags double as mask bits: -1 selects every section, while 8 | 16 leaves out section
    // 2, the only one here with data.
    for (int32_t mask : {-1, 8 | 16})
    {
        ByteStream stream;
        stream.bytes = InputWorkspaceBytes();
        Enlighten::InputWorkspace* value = Enlighten::ReadInputWorkspace(stream, mask);
        ASSERT_NE(nullptr, value) << mask;
        EXPECT_EQ(0x11u, value->id.a & 0xFF);
        EXPECT_EQ(3, value->pointCount);
        EXPECT_EQ(1, value->clusterCount);
        EXPECT_STREQ("neo", Enlighten::GetInputWorkspacePlatformName(value));
        const Enlighten::DataBlock& first = value->sections[0];
        if (mask == -1)
        {
            ASSERT_NE(nullptr, first.m_Data);
            EXPECT_EQ(4, first.m_Length);
            EXPECT_EQ(0, std::memcmp(first.m_Data, "\x09\x08\x07\x06", 4));
        }
        else
        {
            EXPECT_EQ(nullptr, first.m_Data) << "a section outside the mask stays empty";
            EXPECT_EQ(0, first.m_Length);
        }
        // Tags 8 and 16 are in both masks, so these sections are empty because of their stored
        // lengths, 0 and -5, and not because they were skipped.
        for (const Enlighten::DataBlock& empty : {value->sections[1], value->sections[2]})
        {
            EXPECT_EQ(nullptr, empty.m_Data);
            EXPECT_LE(empty.m_Length, 0);
        }
        // Must hold for both masks: the 4 data bytes of a skipped section still have to be passed
        // over, or the sections after it would be read from the wrong place.
        EXPECT_EQ(stream.bytes.size() - 1, stream.position) << "the reader stops after the object";
        Enlighten::DeleteInputWorkspace(value, __FILE__, __LINE__, "test");
    }
    EXPECT_EQ(0, kit.allocator.GetLiveAllocations());
}

TEST(GIKitData, ProbeSetCoreSectionOutsideTheMaskKeepsNoTags)
{
    DataKitAllocator kit;
    Enlighten::RadProbeSetCore* written = Enlighten::CreateRadProbeSetCore(Geo::GeoGuid{7, 8}, 2);
    ByteStream stream;
    ASSERT_TRUE(Enlighten::WriteRadProbeSetCore(*written, stream));
    struct Case
    {
        int32_t mask;
        const char* platform;
        uint16_t firstTag;
    };
    // The second mask is 30 and lacks bit 1, the tag of the first section. That section then keeps
    // tag 0, and the platform name falls back to "ref" although the object was written as "neo".
    for (const Case& c : {Case{-1, "neo", 1}, Case{8 | 2 | 4 | 16, "ref", 0}})
    {
        // Both cases share one stream and each read leaves it at the end, so it is rewound before
        // the next.
        stream.position = 0;
        Enlighten::RadProbeSetCore* read = Enlighten::ReadRadProbeSetCore(stream, c.mask);
        ASSERT_NE(nullptr, read) << c.mask;
        EXPECT_STREQ(c.platform, Enlighten::GetRadProbeSetCorePlatformName(read)) << c.mask;
        EXPECT_EQ(c.firstTag, read->sections[0].m_BlockTag) << c.mask;
        EXPECT_EQ(8, read->sections[1].m_BlockTag) << "later sections still read from the right place";
        EXPECT_EQ(stream.bytes.size(), stream.position);
        Enlighten::DeleteRadProbeSetCore(read, __FILE__, __LINE__, "test");
    }
    Enlighten::DeleteRadProbeSetCore(written, __FILE__, __LINE__, "test");
    EXPECT_EQ(0, kit.allocator.GetLiveAllocations());
}

// Writes a 3 x 2 core and reads back its middle section alone. The expected size adds up to 156
// bytes, where 4 * 8 stands for the block headers of the main block and the three sections.
TEST(GIKitData, SystemCoreReadWithMaskFourHoldsOnlySectionFour)
{
    DataKitAllocator kit;
    Enlighten::RadSystemCore* written = Enlighten::CreateRadSystemCore(Geo::GeoGuid{5, 6}, 3, 2);
    ByteStream stream;
    ASSERT_TRUE(Enlighten::WriteRadSystemCore(*written, stream));
    // magic, type, 48-byte header, main block of 16, sections of 24, 12 and 16 bytes.
    EXPECT_EQ(8u + 48 + 4 * 8 + 16 + 24 + 12 + 16, stream.bytes.size());
    Enlighten::RadSystemCore* read = Enlighten::ReadRadSystemCore(stream, 4);
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(6u, read->id.b);
    EXPECT_EQ(3, read->outputWidth);
    EXPECT_EQ(2, read->outputHeight);
    EXPECT_EQ(nullptr, read->sections[0].m_Data);
    EXPECT_EQ(12, read->sections[1].m_Length);
    EXPECT_NE(nullptr, read->sections[1].m_Data);
    EXPECT_EQ(nullptr, read->sections[2].m_Data);
    // The 24 and 16 bytes of the unselected sections are consumed even though no data is kept for
    // them.
    EXPECT_EQ(stream.bytes.size(), stream.position);
    Enlighten::DeleteRadSystemCore(read, __FILE__, __LINE__, "test");
    Enlighten::DeleteRadSystemCore(written, __FILE__, __LINE__, "test");
    EXPECT_EQ(0, kit.allocator.GetLiveAllocations());
}

// Damages one valid workspace in a different place for each case. A refusal has to return null,
// log at most one message and give back whatever was allocated before the damage was found.
TEST(GIKitData, ReadersRefuseForeignAndDamagedObjects)
{
    DataKitAllocator kit;
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;  // null: refused silently
    };
    std::vector<uint8_t> wrongMagic = InputWorkspaceBytes();
    wrongMagic[0] ^= 1;
    std::vector<uint8_t> otherType = InputWorkspaceBytes();
    // Byte 4 is the low byte of the type, which turns 17 into 37. The magic still matches, so this
    // is a sound object of another kind and is refused without a message.
    otherType[4] = 37;
    std::vector<uint8_t> truncated = InputWorkspaceBytes();
    // Keeps the magic and type, the id, the whole main block, the header of section 2 and 2 of its
    // 4 data bytes: 58 bytes in all.
    truncated.resize(8 + 16 + 8 + 16 + 8 + 2);
    std::vector<uint8_t> hugeCount = InputWorkspaceBytes();
    // Index 35 is the top byte of the point count, so 3 becomes 0x7F000003. The value stays
    // positive, which means a test for negative counts would not catch it.
    hugeCount[8 + 16 + 8 + 3] = 0x7F;  // a point count beyond what a stored object may declare
    std::vector<uint8_t> hugeBlock = InputWorkspaceBytes();
    // Index 55 is the top byte of section 2's length, turning 4 into 0x7F000004, far more than the
    // stream holds.
    hugeBlock[8 + 16 + 8 + 16 + 7] = 0x7F;
    const Case cases[] = {
        {"wrong magic", wrongMagic, "ReadInputWorkspace failed : invalid data format"},
        {"empty", {}, "ReadInputWorkspace failed : invalid data format"},
        {"another object type", otherType, nullptr},
        {"truncated", truncated, "ReadInputWorkspace failed : corrupt data"},
        {"count out of range", hugeCount, "ReadInputWorkspace failed : corrupt data"},
        {"block over the limit", hugeBlock, "ReadInputWorkspace failed : corrupt data"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        ByteStream stream;
        stream.bytes = c.bytes;
        EXPECT_EQ(nullptr, Enlighten::ReadInputWorkspace(stream, -1)) << c.name;
        if (c.message != nullptr)
        {
            EXPECT_EQ(std::vector<std::string>{c.message}, log.Messages()) << c.name;
            EXPECT_EQ(1u, log.CountOfType(LogType_Error)) << c.name;
        }
        else
        {
            EXPECT_EQ(0u, log.Count()) << c.name;
        }
        // Checked inside the loop so that a leak is pinned to the case that caused it.
        EXPECT_EQ(0, kit.allocator.GetLiveAllocations()) << c.name;
    }

    // Each reader names itself; a cut albedo material file is refused too.
    Enlighten::ClusterAlbedoWorkspaceMaterialData* material = Enlighten::CreateClusterAlbedoWorkspaceMaterialData(
        Geo::GeoGuid{1, 1}, 4);
    Enlighten::RadProbeSetCore* probes = Enlighten::CreateRadProbeSetCore(Geo::GeoGuid{2, 2}, 4);
    ByteStream materialBytes, probeBytes;
    ASSERT_TRUE(Enlighten::WriteClusterAlbedoWorkspaceMaterialData(*material, materialBytes));
    ASSERT_TRUE(Enlighten::WriteRadProbeSetCore(*probes, probeBytes));
    Enlighten::DeleteClusterAlbedoWorkspaceMaterialData(material, __FILE__, __LINE__, "test");
    Enlighten::DeleteRadProbeSetCore(probes, __FILE__, __LINE__, "test");
    // The objects are already deleted, as the streams hold their own bytes. Losing one byte cuts
    // the last block short, so the start of the object still reads well and the failure comes
    // late.
    materialBytes.bytes.pop_back();
    probeBytes.bytes.pop_back();
    LogCapture log;
    EXPECT_EQ(nullptr, Enlighten::ReadClusterAlbedoWorkspaceMaterialData(materialBytes));
    EXPECT_EQ(nullptr, Enlighten::ReadRadProbeSetCore(probeBytes, -1));
    // Eight zero bytes are enough for a magic and a type but the magic is wrong, hence "invalid
    // data format" and not "corrupt data".
    ByteStream noSystem;
    noSystem.bytes.assign(8, 0);
    EXPECT_EQ(nullptr, Enlighten::ReadRadSystemCore(noSystem, 4));
    EXPECT_EQ((std::vector<std::string>{"ReadClusterAlbedoWorkspaceMaterialData failed : corrupt data",
                  "ReadRadProbeSetCore failed : corrupt data", "ReadRadSystemCore failed : invalid data format"}),
        log.Messages());
    EXPECT_EQ(0, kit.allocator.GetLiveAllocations());
}

TEST(GIKitData, SolverPlatformNames)
{
    // Tag -1 shares the name of 5, and values without a name of their own, such as 300, give
    // "nil". A null object, checked below, is named like tag 0.
    const struct
    {
        int32_t tag;
        const char* name;
    } cases[] = {{0, "ref"}, {1, "sse"}, {2, "nil"}, {3, "nil"}, {4, "nil"}, {5, "neo"}, {6, "nil"}, {300, "nil"},
        {-1, "neo"}};
    for (const auto& c : cases)
        EXPECT_STREQ(c.name, Enlighten::GetSolverPlatformName(c.tag)) << c.tag;
    EXPECT_STREQ("ref", Enlighten::GetInputWorkspacePlatformName(nullptr));
    EXPECT_STREQ("ref", Enlighten::GetRadSystemCorePlatformName(nullptr));
    EXPECT_STREQ("ref", Enlighten::GetRadProbeSetCorePlatformName(nullptr));
}
