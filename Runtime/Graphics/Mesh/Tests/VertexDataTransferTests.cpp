// The stored vertex block: the current form through both readers, older forms converted, and
// stored records or byte counts that cannot describe the block refused.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Graphics/Mesh/VertexDataTransfer.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tools/SerializedFileWriter/VertexDataWriter.h"

namespace
{
    std::vector<uint8_t> VDStoredFloats(const std::vector<float>& values)
    {
        std::vector<uint8_t> bytes(values.size() * sizeof(float));
        std::memcpy(bytes.data(), values.data(), bytes.size());
        return bytes;
    }

    // Walks the channel through its stride, so the values come back in vertex order whatever
    // layout the read produced. The channel must hold Float32 with at least that many components.
    std::vector<float> VDStoredChannel(const VertexData& data, int channel, int components)
    {
        std::vector<float> values;
        for (uint32_t v = 0; v < data.GetVertexCount(); ++v)
        {
            const StridedPointer p = data.GetChannelData(channel, v);
            for (int c = 0; c < components; ++c)
            {
                float value;
                std::memcpy(&value, p.data + c * sizeof(float), sizeof(float));
                values.push_back(value);
            }
        }
        return values;
    }

    bool VDStoredSameChannel(const ChannelInfo& a, const ChannelInfo& b)
    {
        return a.stream == b.stream && a.offset == b.offset && a.format == b.format && a.dimension == b.dimension;
    }
}

TEST(VertexDataStoredForm, CurrentFormRoundTripsThroughBothReaders)
{
    VertexData written;
    written.Resize(3, (1u << kVertexPosition) | (1u << kVertexColor) | (1u << kVertexTexCoord0), 0,
        kVertexStreamsSplitPositionNormalTangent, kDefaultChannelFormats);
    // The odd factor keeps neighbouring bytes distinct, so a shifted or swapped byte shows. The
    // loop also fills the padding between streams, which both readers have to preserve.
    for (uint64_t i = 0; i < written.GetDataSize(); ++i)
        written.GetData()[i] = uint8_t(i * 7 + 1);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        VertexDataField field{written};
        MemoryCacheWriter sink(bytes);
        StreamedWriteTransfer write(0);
        write.GetCachedWriter().InitWrite(sink);
        field.Transfer(write);
        // The write has to be completed before the reader below takes the size of bytes.
        write.GetCachedWriter().CompleteWriting();
    }
    VertexData streamed;
    {
        VertexDataField field{streamed};
        MemoryCacheReader source(bytes);
        StreamedReadTransfer read(0, kMemTempAlloc);
        read.GetCachedReader().InitRead(source, 0, bytes.size());
        field.Transfer(read);
        EXPECT_TRUE(field.valid);
    }
    // The converting reader against a tree of the current version, records and bytes as written.
    std::vector<VertexDataChannelRecord> records;
    // Absent channels are written too, since a record's place in the list is its channel number.
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        const ChannelInfo& info = written.GetChannel(c);
        records.push_back(VertexDataChannelRecord{info.stream, info.offset, info.format, info.dimension});
    }
    TypeTree tree;
    // Reuses bytes, so it must come after the streamed read has finished with them.
    WriteVertexDataRecords(3, 3, records,
        std::vector<uint8_t>(written.GetData(), written.GetData() + written.GetDataSize()), tree, bytes);
    VertexData converted;
    EXPECT_TRUE(ReadVertexDataConverting(converted, tree, bytes.data(), bytes.size()));
    for (const VertexData* read : {&streamed, &converted})
    {
        EXPECT_EQ(3u, read->GetVertexCount());
        EXPECT_EQ(written.GetChannelMask(), read->GetChannelMask());
        for (int c = 0; c < kVertexChannelCount; ++c)
            EXPECT_TRUE(VDStoredSameChannel(written.GetChannel(c), read->GetChannel(c))) << c;
        ASSERT_EQ(written.GetDataSize(), read->GetDataSize());
        EXPECT_EQ(0, std::memcmp(written.GetData(), read->GetData(), size_t(written.GetDataSize())));
    }
}

TEST(VertexDataStoredForm, OlderFormsConvertTheirRecordsAndFormats)
{
    // Version 1 with the old mask: position, normal and uv packed back to back in one stream.
    TypeTree tree;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // Each vertex is eight floats, or 32 bytes: position at 0, normal at 12 and uv at 24. The
    // second vertex starts at the value 4.
    const std::vector<float> v1 = {1, 2, 3, 0, 0, 1, 0.25f, 0.5f, 4, 5, 6, 0, 1, 0, 0.75f, 1};
    // Bits 0x1, 0x2 and 0x8 of the old mask come out as position, normal and the first uv set.
    WriteVertexDataOldMask(2, 0x1 | 0x2 | 0x8, VDStoredFloats(v1), tree, bytes);
    VertexData mask;
    ASSERT_TRUE(ReadVertexDataConverting(mask, tree, bytes.data(), bytes.size()));
    EXPECT_TRUE(VDStoredSameChannel(ChannelInfo{0, 0, kVertexFormatFloat32, 3}, mask.GetChannel(kVertexPosition)));
    EXPECT_TRUE(VDStoredSameChannel(ChannelInfo{0, 12, kVertexFormatFloat32, 3}, mask.GetChannel(kVertexNormal)));
    EXPECT_TRUE(VDStoredSameChannel(ChannelInfo{0, 24, kVertexFormatFloat32, 2}, mask.GetChannel(kVertexTexCoord0)));
    EXPECT_EQ(32u, mask.GetStream(0).stride);
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4, 5, 6}), VDStoredChannel(mask, kVertexPosition, 3));
    EXPECT_EQ((std::vector<float>{0.25f, 0.5f, 0.75f, 1}), VDStoredChannel(mask, kVertexTexCoord0, 2));

    // Version 1 records in the old order (tangent last): remapped, the colour widened to four
    // bytes, and the block laid out again by the current rules with its values kept.
    const std::vector<VertexDataChannelRecord> oldOrder = {{0, 0, kVertexFormatFloat32, 3}, {}, {0, 12, 2, 4}, {}, {},
        {0, 16, kVertexFormatFloat32, 4}};
    // The fourth float of each vertex fills the four colour bytes at offset 12, and the last four
    // are the tangent at offset 16.
    const std::vector<float> tangents = {9, 9, 9, 0, 0.5f, 0.5f, 0.5f, 0.5f, 1, 1, 1, 0, 0.1f, 0.2f, 0.3f, -1};
    TypeTree oldOrderTree;
    WriteVertexDataRecords(1, 2, oldOrder, VDStoredFloats(tangents), oldOrderTree, bytes);
    VertexData remapped;
    ASSERT_TRUE(ReadVertexDataConverting(remapped, oldOrderTree, bytes.data(), bytes.size()));
    // Record 2 has to arrive as colour and record 5 as tangent, whatever those channels are
    // numbered now.
    EXPECT_EQ((1u << kVertexPosition) | (1u << kVertexTangent) | (1u << kVertexColor), remapped.GetChannelMask());
    EXPECT_EQ(4, remapped.GetChannel(kVertexColor).GetDimension());
    EXPECT_EQ((std::vector<float>{9, 9, 9, 1, 1, 1}), VDStoredChannel(remapped, kVertexPosition, 3));
    EXPECT_EQ((std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f, 0.1f, 0.2f, 0.3f, -1}),
        VDStoredChannel(remapped, kVertexTangent, 4));

    // Versions 1 and 2 numbered formats one higher above 2; version 3 keeps them.
    const struct
    {
        // In version 2 a stored 3 becomes 2 and a stored 5 becomes 4, while 2 stays, so 2 and 3
        // both mean UNorm8. In version 3 the same 3 is SNorm8, so the shift must depend on the
        // version.
        int32_t version;
        uint8_t storedFormat;
        uint8_t format;
    } formats[] = {{2, 3, kVertexFormatUNorm8}, {2, 5, kVertexFormatUNorm16}, {2, 2, kVertexFormatUNorm8},
        {3, 3, kVertexFormatSNorm8}};
    for (const auto& f : formats)
    {
        // The fifth record is the first uv set. Its four components end at byte 20 at most, well
        // within the 64 supplied, so the byte count cannot cause a refusal.
        const std::vector<VertexDataChannelRecord> records = {{0, 0, kVertexFormatFloat32, 3}, {}, {}, {},
            {0, 12, f.storedFormat, 4}};
        TypeTree formatTree;
        WriteVertexDataRecords(f.version, 1, records, std::vector<uint8_t>(64, 0), formatTree, bytes);
        VertexData read;
        ASSERT_TRUE(ReadVertexDataConverting(read, formatTree, bytes.data(), bytes.size())) << f.version;
        EXPECT_EQ(f.format, read.GetChannel(kVertexTexCoord0).format) << f.version << " " << int(f.storedFormat);
    }
}

TEST(VertexDataStoredForm, UnusableRecordsOrTooFewBytesLeaveNoVertices)
{
    const struct
    {
        const char* name;
        VertexDataChannelRecord position;
        // Two vertices of three floats need 24 bytes. The first four cases supply 64, so only the
        // record can be at fault, and the last supplies 20.
        size_t bytes;
    } cases[] = {
        {"unknown format", {0, 0, kVertexFormatCount, 3}, 64},
        {"five components", {0, 0, kVertexFormatFloat32, 5}, 64},
        {"fifth stream", {4, 0, kVertexFormatFloat32, 3}, 64},
        {"offset past the vertex", {0, 10, kVertexFormatFloat32, 3}, 64},
        {"fewer bytes than the vertices", {0, 0, kVertexFormatFloat32, 3}, 20},
    };
    // The bad values sit just past the valid ones, such as five components where four is the
    // maximum. Offset 10 plus 12 bytes ends at 22, beyond a 12-byte vertex.
    for (const auto& c : cases)
    {
        TypeTree tree;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteVertexDataRecords(3, 2, {c.position}, std::vector<uint8_t>(c.bytes, 0xAB), tree, bytes);
        VertexData read;
        // Starts from a block with vertices and a channel, so the zero counts prove that a refused
        // read clears earlier content.
        read.Resize(4, 1u << kVertexPosition, 0, kVertexStreamsAllInStream0, kDefaultChannelFormats);
        EXPECT_FALSE(ReadVertexDataConverting(read, tree, bytes.data(), bytes.size())) << c.name;
        EXPECT_EQ(0u, read.GetVertexCount()) << c.name;
        EXPECT_EQ(0u, read.GetChannelMask()) << c.name;
    }
}

// Every byte of every stored form flipped (and some reads cut short): a read either refuses or
// leaves a block whose channels lie within its bytes.
TEST(VertexDataStoredForm, MutatedFormsNeverDescribeBytesTheyLack)
{
    // The three forms take different conversions: the old mask, the old record order, and version
    // 2 with a second stream. The trees stay intact and only the data is damaged.
    TypeTree trees[3];
    dynamic_array<uint8_t> forms[3] = {dynamic_array<uint8_t>(kMemTempAlloc), dynamic_array<uint8_t>(kMemTempAlloc),
        dynamic_array<uint8_t>(kMemTempAlloc)};
    const std::vector<uint8_t> bytes(96, 0x3F);
    WriteVertexDataOldMask(3, 0x1 | 0x4 | 0x8, bytes, trees[0], forms[0]);
    WriteVertexDataRecords(1, 2,
        {{0, 0, kVertexFormatFloat32, 3}, {}, {0, 12, 2, 4}, {}, {}, {0, 16, kVertexFormatFloat32, 4}}, bytes, trees[1],
        forms[1]);
    WriteVertexDataRecords(2, 4, {{0, 0, kVertexFormatFloat32, 3}, {}, {}, {}, {1, 0, 3, 2}}, bytes, trees[2],
        forms[2]);
    // One object serves all the reads, so each starts from whatever the one before left.
    VertexData read;
    for (int f = 0; f < 3; ++f)
        for (size_t i = 0; i < forms[f].size(); ++i)
        {
            dynamic_array<uint8_t> mutated(forms[f]);
            mutated[i] ^= uint8_t(0xA5 + i);
            // Every seventh index also passes a shorter length; at 14 the last 7 bytes are held
            // back. The return value is ignored, because the layout left behind is checked either
            // way.
            ReadVertexDataConverting(read, trees[f], mutated.data(), mutated.size() - (i % 7 == 0 ? i / 2 : 0));
            if (read.GetData() == nullptr)
                continue;
            for (int c = 0; c < kVertexChannelCount; ++c)
            {
                // A vertex count of zero would wrap in the subtraction below.
                if (!read.HasChannel(c) || read.GetVertexCount() == 0)
                    continue;
                const ChannelInfo& channel = read.GetChannel(c);
                // The mask keeps the lookup within four streams even when the channel's stream
                // number is damaged.
                const StreamInfo& stream = read.GetStream(channel.stream & 3);
                // The channel's last byte in the last vertex must lie within the block. The sum is
                // done in 64 bits, so a large stride and count cannot wrap to a small number and
                // pass.
                EXPECT_LE(uint64_t(stream.offset) + uint64_t(stream.stride) * (read.GetVertexCount() - 1) +
                        channel.offset + GetChannelByteSize(channel),
                    read.GetDataSize())
                    << f << " " << i << " channel " << c;
            }
        }
}
