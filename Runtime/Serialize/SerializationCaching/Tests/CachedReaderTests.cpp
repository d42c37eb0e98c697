/*
 * Runs cached readers and writers over block sources and sinks and compares bytes, cursor
 * positions and logged errors. A reader is bound to a source and a byte range by InitRead and
 * closed by End, which returns the final position; a writer is bound by InitWrite and finished by
 * CompleteWriting, which fixes the sink's length. The recording source notes each lock and direct
 * read, so a test can tell bytes served from the current window from bytes that needed a new
 * request. Several tests write through a sink and read the same memory back through a source.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Serialize/SerializationCaching/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/SerializationCaching/CachedReader.h"
#include "Runtime/Serialize/SerializationCaching/CachedWriter.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacherReadBlocks.h"
#include "Testing/LogCapture.h"

namespace
{
    // A block source over a byte vector that records how it is used.
    class RecordingCacher : public CacheReaderBase
    {
    public:
        // Since 7 is odd, the pattern goes through 256 different byte values before it repeats, so
        // a read shifted by less than 256 bytes gives different data.
        RecordingCacher(size_t size, size_t blockSize) : m_Bytes(size), m_BlockSize(blockSize)
        {
            for (size_t i = 0; i < size; ++i)
                m_Bytes[i] = static_cast<uint8_t>(i * 7 + 3);
        }

        bool DirectRead(void* destination, size_t position, size_t size) override
        {
            // The range is recorded as asked for and not checked, so it must lie inside the
            // vector.
            directReads.push_back({position, size});
            std::memcpy(destination, m_Bytes.data() + position, size);
            return true;
        }
        bool LockCacheBlock(size_t block, uint8_t** begin, uint8_t** end) override
        {
            locks.push_back(block);
            // Both ends are clamped to the data. With 100 bytes in blocks of 64, block 1 is the 36
            // bytes from 64 to 100, and block 2 is an empty window at 100.
            const size_t start = std::min(block * m_BlockSize, m_Bytes.size());
            *begin = m_Bytes.data() + start;
            *end = m_Bytes.data() + std::min(start + m_BlockSize, m_Bytes.size());
            return true;
        }
        void UnlockCacheBlock(size_t) override {}
        size_t GetCacheSize() const override { return m_BlockSize; }
        core::string GetPathName() const override { return core::string("recorded.bin"); }
        size_t GetFileLength() const override { return m_Bytes.size(); }

        const std::vector<uint8_t>& Bytes() const { return m_Bytes; }
        std::vector<std::pair<size_t, size_t>> directReads;
        std::vector<size_t> locks;

    private:
        std::vector<uint8_t> m_Bytes;
        size_t m_BlockSize;
    };

    // Contains the name that RecordingCacher::GetPathName returns, so the two must change
    // together.
    const char* kCorrupt =
        "The file 'recorded.bin' is corrupted! Remove it and launch ludex again!\n[Position out of bounds!]";
}

TEST(CachedReaderTests, FastPathsAndValuesStraddlingBlocks)
{
    RecordingCacher cacher(256, 64);
    CachedReader reader;
    // Position 56 lies in block 0, and InitRead locks that block at once, before any value is
    // read.
    reader.InitRead(cacher, 56, 200);
    ASSERT_EQ(cacher.locks.size(), 1u);

    // Ends exactly at the end of the window: served without locking anything.
    uint32_t value = 0;
    // Bytes 56 to 59 lie inside the window of block 0, which runs to 64, so the count of locks
    // stays at one.
    reader.Read(value);
    EXPECT_EQ(reader.GetPosition(), 60u);
    EXPECT_EQ(cacher.locks.size(), 1u);
    uint32_t expected;
    std::memcpy(&expected, cacher.Bytes().data() + 56, 4);
    EXPECT_EQ(value, expected);

    // Straddles blocks 0 and 1.
    uint64_t wide = 0;
    // The eight bytes from 60 to 67 come half from block 0 and half from block 1, which becomes
    // the last block locked.
    reader.Read(wide);
    uint64_t expectedWide;
    std::memcpy(&expectedWide, cacher.Bytes().data() + 60, 8);
    EXPECT_EQ(wide, expectedWide);
    EXPECT_EQ(reader.GetPosition(), 68u);
    EXPECT_EQ(cacher.locks.back(), 1u);

    // Align from 6 bytes into a block to 8; skip across a block; read at absolute positions.
    reader.SetPosition(70);
    reader.Align();
    EXPECT_EQ(reader.GetPosition(), 72u);
    reader.Skip(100);
    EXPECT_EQ(reader.GetPosition(), 172u);
    uint16_t at = 0;
    reader.ReadAt(at, 190);
    EXPECT_EQ(at, static_cast<uint16_t>(cacher.Bytes()[190] | cacher.Bytes()[191] << 8));
    // Bytes 127 and 128 are the last of block 1 and the first of block 2, so an absolute read must
    // join two windows as well.
    reader.ReadAt(at, 127);
    EXPECT_EQ(at, static_cast<uint16_t>(cacher.Bytes()[127] | cacher.Bytes()[128] << 8));
    // ReadAt moves the cursor to just behind the value it read: 127 + 2.
    EXPECT_EQ(reader.GetPosition(), 129u);
    EXPECT_FALSE(reader.IsOutOfBounds());
    EXPECT_EQ(reader.End(), 129u);
}

TEST(CachedReaderTests, ReadingPastTheRangeLogsOnceAndYieldsZeros)
{
    RecordingCacher cacher(256, 64);
    LogCapture capture;
    CachedReader reader;
    // The readable range is 100 to 110, well inside the 256 bytes of the source, so the range
    // alone causes the refusal below.
    reader.InitRead(cacher, 100, 10);
    uint64_t first = 0;
    reader.Read(first);
    EXPECT_EQ(reader.GetPosition(), 108u);

    uint32_t value = 0xFFFFFFFF;
    // Two bytes are left after the first value, and four would end at 112. The value is zeroed as
    // a whole, not filled with the two bytes that exist.
    reader.Read(value);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(reader.GetPosition(), 108u) << "the cursor stays where it was";
    ASSERT_EQ(capture.Messages().size(), 1u);
    EXPECT_EQ(capture.Messages()[0], kCorrupt);
    EXPECT_EQ(capture.CountOfType(LogType_Error), 1u);

    uint8_t bulk[300];
    std::memset(bulk, 0xAB, sizeof(bulk));
    // Once the range was broken, a bulk read also fills its whole destination with zeros; the 0xAB
    // fill proves that they are written.
    reader.ReadBytes(bulk, sizeof(bulk));
    EXPECT_EQ(std::vector<uint8_t>(bulk, bulk + 300), std::vector<uint8_t>(300, 0));
    // 250 is outside the range too, but the reader has already reported and stays silent.
    reader.SetPosition(250);
    EXPECT_EQ(capture.Messages().size(), 1u) << "nothing more is logged for the same reader";
    EXPECT_TRUE(reader.IsOutOfBounds());
    reader.End();
}

TEST(CachedReaderTests, OneCheckCanReportSeveralViolations)
{
    RecordingCacher cacher(100, 64);
    LogCapture capture;
    CachedReader reader;
    reader.InitRead(cacher, 10, 50);
    // Past the file's length and past the range's end in one read.
    reader.SetPosition(50);
    uint8_t bytes[64];
    // 64 bytes from 50 end at 114, which is past the range's end at 60 and past the file's length
    // of 100; each violation gets its own error.
    reader.ReadBytes(bytes, sizeof(bytes));
    EXPECT_EQ(capture.CountOfType(LogType_Error), 2u);
    reader.End();
}

TEST(CachedReaderTests, BulkReadCopiesTheBlockRestThenWholeBlocksDirectlyThenTheTail)
{
    RecordingCacher cacher(1024, 64);
    CachedReader reader;
    reader.InitRead(cacher, 0, 1024);
    reader.SetPosition(96);  // the middle of block 1
    // Forgets the locks made by InitRead and SetPosition, so that only those of the bulk read are
    // counted.
    cacher.locks.clear();

    // The read covers 96 to 304: 32 bytes to the end of block 1, then 128 bytes for blocks 2 and
    // 3, then 48 bytes of block 4.
    std::vector<uint8_t> out(208);  // 3.25 blocks
    reader.ReadBytes(out.data(), out.size());
    EXPECT_EQ(0, std::memcmp(out.data(), cacher.Bytes().data() + 96, out.size()));
    // Half a block from the window, two whole blocks in one direct read, the last three quarters
    // of a block through the cache.
    ASSERT_EQ(cacher.directReads.size(), 1u);
    EXPECT_EQ(cacher.directReads[0], std::make_pair(size_t(128), size_t(128)));
    // Blocks 2 and 3 are never locked, because the direct read writes them straight into the
    // destination.
    EXPECT_EQ(cacher.locks, std::vector<size_t>({4}));
    EXPECT_EQ(reader.GetPosition(), 304u);

    uint8_t next = 0;
    // Byte 304 follows the tail in block 4, so the cursor and the window must still agree after
    // the bulk read.
    reader.Read(next);
    EXPECT_EQ(next, cacher.Bytes()[304]);
    reader.End();
}

TEST(CachedReaderTests, MemoryBlocksGiveAShortLastWindow)
{
    std::vector<uint8_t> storage(768);
    for (size_t i = 0; i < storage.size(); ++i)
        storage[i] = static_cast<uint8_t>(i);
    uint8_t* blocks[3] = {storage.data(), storage.data() + 256, storage.data() + 512};
    // The length of 600 is less than the 768 bytes of storage, so the last block must end at the
    // stream's length: 600 - 512 = 88.
    MemoryCacherReadBlocks cacher(blocks, 600, 256);
    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    ASSERT_TRUE(cacher.LockCacheBlock(2, &begin, &end));
    EXPECT_EQ(end - begin, 88);
    EXPECT_EQ(cacher.GetAddressOfMemory(), storage.data());
    EXPECT_EQ(std::string(cacher.GetPathName().c_str()), "none");

    std::vector<uint8_t> copy(300);
    // Bytes 200 to 499 take 56 from block 0 and 244 from block 1.
    EXPECT_TRUE(ReadFromCacher(&cacher, copy.data(), 200, 300));
    EXPECT_EQ(0, std::memcmp(copy.data(), storage.data() + 200, 300));
}

TEST(CachedWriterTests, WritesThroughBlocksAndReadsBack)
{
    BlockMemoryCacheWriter sink(kMemTest);
    CachedWriter writer;
    writer.InitWrite(sink);

    // Six bytes, then Align4 writes two zero bytes.
    writer.WriteBytes("abcdef", 6);
    writer.Align4();
    EXPECT_EQ(writer.GetPosition(), 8u);

    // A 4-byte write that ends exactly at the end of the block moves on to the next block.
    writer.SetPosition(252);
    uint32_t marker = 0x11223344;
    writer.Write(marker);
    // The sink already has block 1 although nothing has been written to it yet.
    EXPECT_EQ(writer.GetPosition(), 256u);
    EXPECT_EQ(sink.GetBlockCount(), 2u);

    std::vector<uint8_t> payload(1000);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>(i * 13);
    writer.WriteBytes(payload.data(), payload.size());
    EXPECT_EQ(writer.GetPosition(), 1256u);
    ASSERT_TRUE(writer.CompleteWriting());
    EXPECT_EQ(sink.GetFileLength(), 1256u);
    // 1256 >> 8 is 4, so five blocks remain, the last one holding 232 bytes of the stream.
    EXPECT_EQ(sink.GetBlockCount(), (1256u >> 8) + 1);
    // Completing must also give back the block that the writer held.
    EXPECT_EQ(sink.GetLockCount(), 0);

    // The source borrows the sink's block pointers and copies nothing, so the sink must stay alive
    // and unchanged while the reader works. The block size must equal the sink's 256 bytes.
    MemoryCacherReadBlocks source(sink.GetCacheBlocks(), static_cast<int32_t>(sink.GetFileLength()), 256);
    CachedReader reader;
    reader.InitRead(source, 0, sink.GetFileLength());
    char head[8];
    reader.ReadBytes(head, 8);
    // The last two bytes are the zeros that Align4 wrote.
    EXPECT_EQ(0, std::memcmp(head, "abcdef\0\0", 8));
    reader.SetPosition(252);
    uint32_t readMarker = 0;
    reader.Read(readMarker);
    EXPECT_EQ(readMarker, marker);
    std::vector<uint8_t> back(1000);
    reader.ReadBytes(back.data(), back.size());
    EXPECT_EQ(back, payload);
    EXPECT_FALSE(reader.IsOutOfBounds());
    EXPECT_EQ(reader.End(), 1256u);

    // A second write starts again at block 0; completing keeps exactly (size >> 8) + 1 blocks.
    CachedWriter again;
    again.InitWrite(sink);
    again.WriteBytes(payload.data(), 512);
    ASSERT_TRUE(again.CompleteWriting());
    EXPECT_EQ(sink.GetFileLength(), 512u);
    // 512 bytes fill blocks 0 and 1 exactly, and the rule still keeps a third block; the others
    // from the longer first write are gone.
    EXPECT_EQ(sink.GetBlockCount(), 3u);
    EXPECT_EQ(0, std::memcmp(sink.GetCacheBlocks()[1], payload.data() + 256, 256));
    EXPECT_TRUE(sink.CompleteWriting(0));
    EXPECT_EQ(sink.GetBlockCount(), 1u);
}

TEST(CachedWriterTests, SinksWithoutContiguousMemoryRefuseItsAddress)
{
    LogCapture capture;
    BlockMemoryCacheWriter sink(kMemTest);
    // The refusal is a null result plus one logged error, so a caller has to check the pointer.
    EXPECT_EQ(sink.GetAddressOfMemory(), nullptr);
    const std::vector<CapturedLogEntry> entries = capture.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("GetAddressOfMemory called on CacheWriterBase which does not support it", entries[0].message);
    // The source name and line number in the entry are compared as well as the text, so they are
    // fixed parts of what is logged.
    EXPECT_EQ("Runtime/Serialize/SerializationCaching/CacheWriterBase", entries[0].file);
    EXPECT_EQ(16, entries[0].line);
    EXPECT_EQ(LogType_Error, entries[0].type);
    EXPECT_EQ(std::string(sink.GetPathName().c_str()), "MemoryStream");
}

TEST(CachedWriterTests, MemoryArrayWriterAndReaderShareTheArray)
{
    dynamic_array<uint8_t> bytes(kMemTest);
    std::vector<uint8_t> payload(1000);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>(i * 5 + 1);
    {
        // The sink only points at the array, so the bytes outlive this scope and can be checked
        // after writer and sink are gone.
        MemoryCacheWriter sink(bytes);
        CachedWriter writer;
        writer.InitWrite(sink);
        writer.WriteBytes(payload.data(), payload.size());
        // Going back to patch an earlier block keeps what was written after it.
        writer.SetPosition(10);
        const uint32_t patch = 0xA1B2C3D4;
        writer.Write(patch);
        // The expected bytes get the same patch, so one comparison covers both the patch and the
        // data around it.
        std::memcpy(payload.data() + 10, &patch, 4);
        // The cursor returns to the end of the data before completing, and the array must then
        // hold all 1000 bytes.
        writer.SetPosition(1000);
        ASSERT_TRUE(writer.CompleteWriting());
    }
    ASSERT_EQ(bytes.size(), 1000u);
    EXPECT_EQ(bytes.capacity(), 1000u) << "completing shrinks the array to the written length";
    EXPECT_EQ(0, std::memcmp(bytes.data(), payload.data(), payload.size()));

    MemoryCacheReader source(bytes);
    // The source gives out the array's own memory, so the array must not be resized while it is
    // being read.
    EXPECT_EQ(source.GetAddressOfMemory(), bytes.data());
    CachedReader reader;
    reader.InitRead(source, 0, bytes.size());
    std::vector<uint8_t> back(1000);
    reader.ReadBytes(back.data(), 600);
    EXPECT_EQ(reader.GetRemaining(), 400u);
    reader.ReadBytes(back.data() + 600, 400);
    EXPECT_EQ(back, payload);
    EXPECT_EQ(reader.End(), 1000u);

    // Data known to be corrupt: one message, and every later read yields zeros.
    LogCapture capture;
    CachedReader corrupt;
    corrupt.InitRead(source, 0, bytes.size());
    // A caller can mark the data as corrupt itself, without any read having gone out of range.
    corrupt.ReportOutOfBounds();
    uint32_t value = 1;
    corrupt.Read(value);
    EXPECT_EQ(value, 0u);
    // The second report adds no message, as the single entry expected below shows.
    corrupt.ReportOutOfBounds();
    EXPECT_EQ(capture.Messages(),
        std::vector<std::string>(
            {"The file 'MemoryStream' is corrupted! Remove it and launch ludex again!\n[Position out of bounds!]"}));
    corrupt.End();
}

// An array source is read as one window; values, positions, alignment and the refusals past the
// read's range must match a reader that goes through 256-byte blocks of the same bytes.
TEST(CachedReaderTests, AnArraySourceReadsAsItsBlocksWould)
{
    RecordingCacher blocks(1000, MemoryCacheReader::kBlockSize);
    dynamic_array<uint8_t> bytes(kMemTest);
    bytes.assign(blocks.Bytes().begin(), blocks.Bytes().end());
    MemoryCacheReader source(bytes);
    // The ranges cover the whole array, an unaligned start, a short range across the boundary at
    // 256, a start on the last byte of a block, a single byte, and an empty range at the end.
    const struct
    {
        size_t position, size;
    } cases[] = {{0, 1000}, {3, 600}, {250, 13}, {511, 489}, {999, 1}, {1000, 0}};
    for (const auto& c : cases)
    {
        LogCapture capture;
        CachedReader a;
        CachedReader b;
        // Both readers log into the same capture; the path name in each message tells them apart
        // later.
        a.InitRead(source, c.position, c.size);
        b.InitRead(blocks, c.position, c.size);
        // A step of successful reads moves 13 to 16 bytes, so 400 steps run far past the end of
        // the largest range, and the refusals are compared as well.
        for (int step = 0; step < 400; ++step)
        {
            // Starting from 1 makes a refused read visible: if just one reader zeroed its value,
            // the two would differ.
            uint8_t small[2] = {1, 1};
            uint32_t word[2] = {1, 1};
            uint64_t wide[2] = {1, 1};
            a.Read(small[0]);
            b.Read(small[1]);
            a.Align();
            b.Align();
            a.Read(word[0]);
            b.Read(word[1]);
            a.Read(wide[0]);
            b.Read(wide[1]);
            ASSERT_EQ(small[0], small[1]) << c.position << " " << step;
            ASSERT_EQ(word[0], word[1]) << c.position << " " << step;
            ASSERT_EQ(wide[0], wide[1]) << c.position << " " << step;
            ASSERT_EQ(a.GetPosition(), b.GetPosition()) << c.position << " " << step;
            ASSERT_EQ(a.IsOutOfBounds(), b.IsOutOfBounds()) << c.position << " " << step;
        }
        EXPECT_TRUE(a.IsOutOfBounds());
        a.SetPosition(c.position);
        b.SetPosition(c.position);
        EXPECT_EQ(a.End(), b.End());
        int memoryMessages = 0;
        int blockMessages = 0;
        for (const std::string& m : capture.Messages())
        {
            // Finding the text at offset 0 with a search limited to offset 0 is a prefix test; the
            // detail after it is left out of the comparison.
            memoryMessages += m.rfind("The file 'MemoryStream' is corrupted!", 0) == 0 ? 1 : 0;
            blockMessages += m.rfind("The file 'recorded.bin' is corrupted!", 0) == 0 ? 1 : 0;
        }
        // The exact number is left open because one check may report several violations; what
        // matters is that both readers report equally often.
        EXPECT_GE(memoryMessages, 1) << c.position;
        EXPECT_EQ(memoryMessages, blockMessages) << c.position;
    }
}
