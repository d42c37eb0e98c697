/*
 * Checks that the archive reader opens the forms WriteArchive writes, returns their exact bytes
 * and refuses damaged input with the expected code and messages. Most tests build an archive from
 * generated data, open it into a ReaderHolder and compare ReadRange with the uncompressed data.
 * Load and decode counters show how a read was served, so where they are checked the order of the
 * reads is part of the case. Damaged archives are made by overwriting fixed offsets of valid ones,
 * which ties those tests to the lengths of the header texts.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Utilities/Tests/FifoOpenWatch.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/Tests/ArchiveTestSupport.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFileSystem.h"
#include "Testing/LogCapture.h"

namespace
{
    // The 205000 bytes do not divide evenly into blocks of 32768, so files begin and end inside
    // blocks: the first one ends at 70000, 4464 bytes into the third block.
    std::vector<ArchiveWriterFile> SampleFiles()
    {
        return {
            {"globalgamemanagers", ArchiveTestData(70000, 1), kArchiveNodeSerializedFile},
            {"level0", ArchiveTestData(5000, 2), kArchiveNodeSerializedFile},
            {"noise.resS", ArchiveTestData(40000, 3, false), 0},
            {"sharedassets0.assets", ArchiveTestData(90000, 4), kArchiveNodeSerializedFile},
        };
    }

    // One archive form with the writer options for it. The signature is listed separately because
    // it does not follow from the form's name: a kLudexWebV6 archive is reported as "LudexFS".
    struct FormCase
    {
        const char* name;
        ArchiveForm form;
        uint32_t version;
        std::vector<int> blockTypes;
        bool streamLzma;
        int infoCompression;
        bool infoAtEnd;
        bool oldHeaderLength;
        const char* signature;  // as read
    };

    // The flags a legacy directory gives a path.
    uint32_t LegacyFlags(const std::string& path)
    {
        return path == "noise.resS" ? 0u : uint32_t(kArchiveNodeSerializedFile);
    }

    const uint32_t kBlockSize = 32 * 1024;
}

class ArchiveStorageReaderTests : public ArchiveFixture
{
};

TEST_F(ArchiveStorageReaderTests, EveryFormOpensAndReadsItsNodes)
{
    const FormCase cases[] = {
        {"fs6-stored-info", ArchiveForm::kLudexFS, 6, {0, 2, 1}, false, 0, false, false, "LudexFS"},
        {"fs6-lz4-info", ArchiveForm::kLudexFS, 6, {2, 3}, false, 2, false, false, "LudexFS"},
        {"fs6-lzma-info-at-end", ArchiveForm::kLudexFS, 6, {1}, true, 1, true, false, "LudexFS"},
        {"fs6-old-header-length", ArchiveForm::kLudexFS, 6, {2, 0}, false, 2, false, true, "LudexFS"},
        {"fs3", ArchiveForm::kLudexFS, 3, {1, 2}, false, 0, false, false, "LudexFS"},
        {"fs0", ArchiveForm::kLudexFS, 0, {0}, false, 0, false, false, "LudexFS"},
        {"web6", ArchiveForm::kLudexWebV6, 6, {2, 1}, true, 0, false, false, "LudexFS"},
        {"web6-lzma-info", ArchiveForm::kLudexWebV6, 6, {1}, false, 1, false, false, "LudexFS"},
        {"web6-old-header-length", ArchiveForm::kLudexWebV6, 6, {2}, false, 0, true, true, "LudexFS"},
        {"archive5", ArchiveForm::kLudexArchive, 5, {0, 2, 1, 3}, false, 0, false, false, "LudexArchive"},
        {"archive5-streamed", ArchiveForm::kLudexArchive, 5, {1}, true, 0, false, false, "LudexArchive"},
        {"raw1", ArchiveForm::kLudexRaw, 1, {0}, false, 0, false, false, "LudexRaw"},
        {"raw5", ArchiveForm::kLudexRaw, 5, {0}, false, 0, false, false, "LudexRaw"},
        {"web3", ArchiveForm::kLudexWeb, 3, {1}, false, 0, false, false, "LudexWeb"},
        {"web5", ArchiveForm::kLudexWeb, 5, {1}, false, 0, false, false, "LudexWeb"},
    };
    const std::vector<ArchiveWriterFile> files = SampleFiles();
    for (const FormCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ArchiveWriterOptions options;
        options.form = c.form;
        options.version = c.version;
        options.blockTypes = c.blockTypes;
        options.streamLzma = c.streamLzma;
        options.infoCompression = c.infoCompression;
        options.infoAtEnd = c.infoAtEnd;
        options.oldHeaderLength = c.oldHeaderLength;
        options.blockSize = kBlockSize;
        const std::string path = MakeArchive(std::string(c.name) + ".ludex3d", files, options);

        LogCapture capture;
        ReaderHolder reader;
        ASSERT_EQ(Open(path, reader), 0);
        EXPECT_EQ(capture.Count(), 0u);
        EXPECT_EQ(reader->GetHeader().signature, c.signature);
        const bool legacy = c.form == ArchiveForm::kLudexWeb || c.form == ArchiveForm::kLudexRaw;
        const std::string stream = ArchiveUncompressedStream(files, options);
        // The directory of this form is part of the compressed stream, so opening cannot list the
        // nodes yet. Ten bytes are too few to hold it; the next 300 complete it, and the reader
        // takes it in as a side effect of that read. The node checks below depend on these reads
        // having come first.
        if (c.form == ArchiveForm::kLudexWeb)
        {
            // The directory is found in the first decompressed bytes.
            EXPECT_FALSE(reader->IsDirectoryLoaded());
            EXPECT_EQ(ReadRange(reader.reader, 0, 10), stream.substr(0, 10));
            EXPECT_FALSE(reader->IsDirectoryLoaded());
            EXPECT_EQ(ReadRange(reader.reader, 10, 300), stream.substr(10, 300));
            EXPECT_TRUE(reader->IsDirectoryLoaded());
        }
        ASSERT_TRUE(reader->IsDirectoryLoaded());
        ASSERT_EQ(reader->GetNodes().size(), files.size());
        for (size_t i = 0; i < files.size(); ++i)
        {
            const ArchiveNode& node = reader->GetNodes()[i];
            EXPECT_EQ(node.path, files[i].path.c_str());
            EXPECT_EQ(node.size, files[i].data.size());
            EXPECT_EQ(node.flags, legacy ? LegacyFlags(files[i].path) : files[i].flags);
            // Compared with == inside EXPECT_TRUE, so a mismatch reports the path and does not
            // print up to 90000 bytes.
            EXPECT_TRUE(ReadRange(reader.reader, node.offset, node.size) == files[i].data) << files[i].path;
        }
        // Small pieces cross every block edge and go through the cache.
        std::string pieces;
        // No multiple of 7777 within the stream is also one of 32768, so a block edge falls inside
        // a read: the first is crossed by the read from 31108 to 38885. A last read that asks for
        // more than is left is cut.
        for (uint64_t position = 0; position < stream.size(); position += 7777)
            pieces += ReadRange(reader.reader, position, 7777);
        EXPECT_TRUE(pieces == stream);
    }
}

TEST_F(ArchiveStorageReaderTests, HandWrittenHeaderWithOldLengthRulePinsTheLayout)
{
    // Signature, version 6, the two version texts, total size 110, information 56 bytes stored,
    // flags 0x140, two padding bytes: the information starts at 52.
    std::vector<uint8_t> golden = {'L', 'u', 'd', 'e', 'x', 'F', 'S', 0, 0, 0, 0, 6, '5', '.', 'x', '.', 'x', 0, '2',
        '0', '1', '9', '.', '2', '.', '1', '8', 'f', '1', 0, 0, 0, 0, 0, 0, 0, 0, 110, 0, 0, 0, 56, 0, 0, 0, 56, 0, 0,
        1, 0x40, 0, 0};
    // Texts and version take 30 bytes, the total size 8, the two information sizes 4 each and the
    // flags 4, which makes 50; the padding brings it to 52.
    ASSERT_EQ(golden.size(), 52u);
    // These 16 bytes open the information and count in its 56: 16 here, 14 for the block count and
    // record, 26 for the node count and node. The data follow at 52 + 56 = 108, and their 2 bytes
    // make the total of 110.
    for (int i = 0; i < 16; ++i)
        golden.push_back(uint8_t(0xA0 + i));
    const uint8_t info[] = {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0,                    // one stored block of 2
        0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 4, 'a', 0,  // node "a"
        'h', 'i'};
    golden.insert(golden.end(), info, info + sizeof(info));

    // The default options already give a stored LudexFS version 6 archive, so the header rule is
    // the one thing to set. Holding both writer and reader to fixed bytes catches a layout mistake
    // they share, which a round trip would not show.
    ArchiveWriterOptions options;
    options.oldHeaderLength = true;
    std::vector<uint8_t> written;
    ASSERT_TRUE(WriteArchive({{"a", "hi", kArchiveNodeSerializedFile}}, options, written));
    EXPECT_EQ(written, golden);

    ReaderHolder reader;
    ASSERT_EQ(Open(WriteBytes("golden.ludex3d", golden), reader), 0);
    EXPECT_EQ(reader->GetBlockDataOffset(), 108u);
    EXPECT_EQ(ReadRange(reader.reader, 0, 2), "hi");
    EXPECT_EQ(reader->GetHeader().size, 110u);
}

TEST_F(ArchiveStorageReaderTests, FailureCodesAndMessages)
{
    ArchiveWriterOptions fs;
    fs.blockTypes = {2};
    std::vector<uint8_t> valid;
    ASSERT_TRUE(WriteArchive(SampleFiles(), fs, valid));
    // "LudexFS\0" v "5.x.x\0" "2019.2.18f1\0": size at 30, information sizes at 38 and 42, flags at 46.
    auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
        // Works on a copy, so the cases do not add up. The bytes overwrite as many from that
        // offset on and the vector does not grow, so they must fit within it.
        std::vector<uint8_t> copy = valid;
        std::copy(bytes.begin(), bytes.end(), copy.begin() + at);
        return copy;
    };
    ArchiveWriterOptions archiveOptions;
    archiveOptions.form = ArchiveForm::kLudexArchive;
    std::vector<uint8_t> archive;
    ASSERT_TRUE(WriteArchive(SampleFiles(), archiveOptions, archive));
    archive[24] = 4;  // version at 21
    ArchiveWriterOptions rawOptions;
    rawOptions.form = ArchiveForm::kLudexRaw;
    rawOptions.version = 1;
    std::vector<uint8_t> raw;
    ASSERT_TRUE(WriteArchive(SampleFiles(), rawOptions, raw));
    raw[42] = 2;  // count A above count B
    // Small archives whose compressed information claims to decompress to almost 4 GB.
    auto hugeInformation = [](int infoCompression) {
        ArchiveWriterOptions options;
        options.infoCompression = infoCompression;
        std::vector<uint8_t> bytes;
        // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile
        // in a lambda that returns the bytes.
        EXPECT_TRUE(WriteArchive({{"a", "hi", kArchiveNodeSerializedFile}}, options, bytes));
        // Big-endian 0xFFFFFF00, or 4294967040 bytes. The header texts are the same as above, so
        // the decompressed size is at 42 here too.
        const uint8_t size[] = {0xFF, 0xFF, 0xFF, 0x00};
        std::copy(size, size + 4, bytes.begin() + 42);
        return bytes;
    };

    const std::string headerMessage = "Unable to read header from archive file: ";
    // In this table -1 goes with a header that is refused, 1 with data that end early or do not
    // add up. The 40-byte cut ends inside the stored size at 38, the 60-byte cut inside the
    // information, which starts at 50. In the flags 0x44 the low bits ask for type 4. With total
    // size 0, 58 bytes (0x3A) of information at the end would have to start 58 bytes before the
    // file.
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        int result;
        const char* extraMessage;
    } cases[] = {
        {"unknown signature", patched(0, {'X'}), -1, nullptr},
        {"version 7", patched(8, {0, 0, 0, 7}), -1, nullptr},
        {"information type 4", patched(46, {0, 0, 0, 0x44}), -1,
            "Decompressing this format (4) is not supported on this platform."},
        {"information larger stored than decompressed", patched(38, {0, 0, 0x10, 0}), -1, nullptr},
        {"archive version 4", archive, -1, nullptr},
        {"cut header", std::vector<uint8_t>(valid.begin(), valid.begin() + 40), 1, nullptr},
        {"cut information", std::vector<uint8_t>(valid.begin(), valid.begin() + 60), 1, nullptr},
        {"information at the end with total size 0",
            patched(30, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x3A, 0, 0, 0, 0x3A, 0, 0, 0, 0xC0}), 1, nullptr},
        {"legacy count A above count B", raw, 1, nullptr},
        {"LZMA information claiming 4 GB", hugeInformation(1), 1, nullptr},
        {"LZ4 information claiming 4 GB", hugeInformation(2), 1, nullptr},
        {"empty file", {}, -1, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = WriteBytes("case.ludex3d", c.bytes);
        LogCapture capture;
        ScopedFatalActionCounter fatal;
        ReaderHolder reader;
        EXPECT_EQ(Open(path, reader), c.result);
        EXPECT_EQ(fatal.Count(), 0);
        // The order counts: the message about the format comes before the one that names the file.
        // Result 1 leaves the log empty.
        std::vector<std::string> expected;
        if (c.extraMessage)
            expected.push_back(c.extraMessage);
        if (c.result == -1)
            expected.push_back(headerMessage + path);
        EXPECT_EQ(capture.Messages(), expected);
        EXPECT_EQ(reader->GetOpenCount(), 0);
    }

    LogCapture capture;
    ReaderHolder reader;
    EXPECT_EQ(Open(Path("missing.ludex3d"), reader), -1);
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"Unable to open archive file: " + Path("missing.ludex3d")});
    {
        // A FIFO is refused, not waited on.
        FifoOpenWatch watch(Path("data.ludex3d"));
        ASSERT_TRUE(watch.Made());
        capture.Clear();
        EXPECT_EQ(Open(Path("data.ludex3d"), reader), -1);
        // A blocking open of a FIFO for reading waits until a writer comes, so a reader that
        // opened first and looked at the kind of file later would get stuck here.
        EXPECT_FALSE(watch.Released());
        EXPECT_EQ(capture.Messages(),
            (std::vector<std::string>{"'" + Path("data.ludex3d") + "' is not a regular file; it is not read",
                "Unable to open archive file: " + Path("data.ludex3d")}));
    }
    capture.Clear();
    // The last argument turns the messages off while the result stays -1, so a file can be probed
    // without filling the log.
    EXPECT_EQ(Open(WriteBytes("bad.ludex3d", {'B', 'a', 'd', 0}), reader, false), -1);
    EXPECT_EQ(capture.Count(), 0u);
}

TEST_F(ArchiveStorageReaderTests, ReadsSpanBlocksAndAWholeMiddleBlockSkipsTheCache)
{
    // Type 2 is LZ4 and 1 is LZMA. Neither is streamed here, so both must give the same cache
    // counts.
    for (int type : {2, 1})
    {
        SCOPED_TRACE(type);
        ArchiveWriterOptions options;
        // 35000 bytes make three full blocks and a last one of 5000, which still counts as a whole
        // block when it is read from 30000 to its end.
        options.blockSize = 10000;
        options.blockTypes = {type};
        const std::string data = ArchiveTestData(35000, 9);
        const std::string path = MakeArchive("span.ludex3d", {{"a", data, 0}}, options);
        ReaderHolder reader;
        ASSERT_EQ(Open(path, reader), 0);
        ASSERT_EQ(reader->GetBlocks().size(), 4u);

        // 5000..25000: the end of block 0, all of block 1, the start of block 2.
        EXPECT_TRUE(ReadRange(reader.reader, 5000, 20000) == data.substr(5000, 20000));
        EXPECT_EQ(reader->GetCacheLoadCount(), 2u);
        // A whole block alone never touches the cache; an idle entry is reused.
        EXPECT_TRUE(ReadRange(reader.reader, 30000, 5000) == data.substr(30000));
        EXPECT_TRUE(ReadRange(reader.reader, 10000, 10000) == data.substr(10000, 10000));
        EXPECT_EQ(reader->GetCacheLoadCount(), 2u);
        // Block 0 has to be loaded again although the first read had loaded it: block 2 then took
        // over the one idle entry that is kept, as the cached count of 1 below confirms.
        EXPECT_TRUE(ReadRange(reader.reader, 100, 10) == data.substr(100, 10));
        EXPECT_EQ(reader->GetCacheLoadCount(), 3u);
        EXPECT_EQ(reader->GetCachedBlockCount(), 1u);

        // The end of the stream: a read there fails, one reaching past it is cut.
        bool ok = true;
        EXPECT_EQ(ReadRange(reader.reader, 35000, 1, &ok), "");
        EXPECT_FALSE(ok);
        EXPECT_TRUE(ReadRange(reader.reader, 34990, 100, &ok) == data.substr(34990));
        EXPECT_TRUE(ok);
    }
}

TEST_F(ArchiveStorageReaderTests, IncompressibleLz4BlockIsStoredWithEqualSizes)
{
    ArchiveWriterOptions options;
    options.blockTypes = {2};
    // LZ4 cannot shrink noise, so the writer keeps the 3000 bytes as they are. The flags still say
    // type 2, and the equal sizes are the sign that there is nothing to decompress.
    const std::string noise = ArchiveTestData(3000, 5, false);
    ReaderHolder reader;
    ASSERT_EQ(Open(MakeArchive("noise.ludex3d", {{"n", noise, 0}}, options), reader), 0);
    ASSERT_EQ(reader->GetBlocks().size(), 1u);
    EXPECT_EQ(reader->GetBlocks()[0].flags, 2);
    EXPECT_EQ(reader->GetBlocks()[0].compressedSize, reader->GetBlocks()[0].uncompressedSize);
    // The first read takes the whole block and the second a part of it, so both the direct way and
    // the one through the cache must notice the equal sizes.
    EXPECT_TRUE(ReadRange(reader.reader, 0, 3000) == noise);
    EXPECT_TRUE(ReadRange(reader.reader, 1000, 10) == noise.substr(1000, 10));
}

TEST_F(ArchiveStorageReaderTests, StreamedBlockDecompressesWindowsInOrderAndRestartsBackwards)
{
    ArchiveWriterOptions options;
    options.blockSize = 300000;
    options.blockTypes = {1};
    options.streamLzma = true;
    const std::string data = ArchiveTestData(300000, 11);
    ReaderHolder reader;
    ASSERT_EQ(Open(MakeArchive("streamed.ludex3d", {{"s", data, 0}}, options), reader), 0);
    // Type 1 in the low bits plus 0x40, the bit that marks a streamed block.
    ASSERT_EQ(reader->GetBlocks()[0].flags, 0x41);

    std::string pieces;
    // Reads forward stop at 200000, so the cached window has moved well past 70000 when the next
    // read goes back there.
    for (uint64_t position = 0; position < 200000; position += 1000)
        pieces += ReadRange(reader.reader, position, 1000);
    EXPECT_TRUE(pieces == data.substr(0, 200000));
    EXPECT_EQ(reader->GetCacheLoadCount(), 1u);  // one entry, moved on window by window
    EXPECT_TRUE(ReadRange(reader.reader, 70000, 50) == data.substr(70000, 50));
    EXPECT_EQ(reader->GetCacheLoadCount(), 2u);                // earlier offset: decompressed again from the start
    EXPECT_TRUE(ReadRange(reader.reader, 0, 300000) == data);  // whole block, straight into the buffer
    EXPECT_EQ(reader->GetCacheLoadCount(), 2u);
}

// A run of reads inside one compressed block decodes it once: partial reads share the cached
// block, a whole-block read copies it from there, reads further on in a streamed block move its
// decoding on instead of restarting it, and a block that does not decode is not tried again.
TEST_F(ArchiveStorageReaderTests, ReadsInsideOneBlockDecodeItOnce)
{
    struct Range
    {
        uint32_t position;
        uint32_t length;
    };
    // The first read of each case is partial, so a later whole-block read finds the block in the
    // cache. Going back costs a second decode in a 300000-byte streamed block (from 200000 to
    // 100), but not in the 50000-byte one, whose output fits in one window.
    struct Case
    {
        const char* name;
        int type;
        bool streamed;
        uint32_t size;
        bool corrupt;  // invalid LZMA properties: every read fails
        std::vector<Range> reads;
        // The decode count expected after all reads of the case. Restarting a streamed block from
        // its beginning counts as another decode.
        uint32_t decodes;
    } cases[] = {
        {"LZMA", 1, false, 100000, false, {{10, 100}, {50000, 3000}, {99000, 1000}, {0, 100000}, {20, 5}}, 1},
        {"LZ4", 2, false, 100000, false, {{99999, 1}, {0, 100000}, {5, 5}}, 1},
        {"streamed LZMA, reads further on", 1, true, 300000, false,
            {{0, 3000}, {70001, 3000}, {140002, 3000}, {210003, 3000}, {280004, 3000}, {299990, 10}}, 1},
        {"streamed LZMA, back to the start", 1, true, 300000, false, {{200000, 10}, {100, 10}}, 2},
        {"streamed LZMA in one window", 1, true, 50000, false, {{10, 100}, {0, 50000}, {40000, 100}}, 1},
        {"LZMA that does not decode", 1, false, 100000, true, {{10, 100}, {50000, 3000}, {0, 100000}}, 1},
        {"streamed LZMA that does not decode", 1, true, 300000, true, {{10, 100}, {70001, 3000}, {0, 300000}}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ArchiveWriterOptions options;
        // A block as large as the data gives a single block, so the decode count speaks of that
        // block alone.
        options.blockSize = c.size;
        options.blockTypes = {c.type};
        options.streamLzma = c.streamed;
        const std::string data = ArchiveTestData(c.size, 21);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(WriteArchive({{"a", data, 0}}, options, bytes));
        if (c.corrupt)
        {
            // The undamaged archive is opened first to learn where the block data start. The first
            // byte there packs three LZMA properties and must be below 225, so 0xFF is refused
            // before anything is decoded.
            ReaderHolder valid;
            ASSERT_EQ(Open(WriteBytes("valid.ludex3d", bytes), valid), 0);
            bytes[size_t(valid->GetBlockDataOffset())] = 0xFF;
        }
        ReaderHolder reader;
        ASSERT_EQ(Open(WriteBytes("block.ludex3d", bytes), reader), 0);
        ASSERT_EQ(reader->GetBlocks().size(), 1u);
        for (const Range& r : c.reads)
        {
            bool ok = false;
            const std::string got = ReadRange(reader.reader, r.position, r.length, &ok);
            EXPECT_NE(ok, c.corrupt) << r.position;
            if (!c.corrupt)
            {
                EXPECT_TRUE(got == data.substr(r.position, r.length)) << r.position;
            }
        }
        EXPECT_EQ(reader->GetBlockDecodeCount(), c.decodes);
    }
}

TEST_F(ArchiveStorageReaderTests, BadBlocksFailWithoutHarmingOtherReads)
{
    // Stored information of "LudexFS" v6: block records from 70 (sizes, then flags at 78).
    ArchiveWriterOptions options;
    // Block 0 is stored, so a case can relabel its 1000 bytes by rewriting its record alone. The
    // blocks behind it stay sound and show whether a failure spreads.
    options.blockSize = 1000;
    options.blockTypes = {0, 2};
    const std::string data = ArchiveTestData(3000, 13);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(WriteArchive({{"a", data, 0}}, options, bytes));
    ASSERT_EQ(bytes[79], 0);

    // A size of 600 differs from the 1000 stored bytes. The last case needs this: an LZ4 block
    // with equal sizes counts as stored and would be read without an error. The first case keeps
    // equal sizes and must fail because of the streaming bit.
    struct Case
    {
        const char* name;
        uint16_t flags;
        uint32_t uncompressedSize;  // 0 keeps it
        const char* message;
    } cases[] = {
        {"LZ4 cannot stream", 0x42, 0, nullptr},
        // Stored bytes larger than the block's output and no decompressor: nothing is read.
        {"type 4, stored bytes above the size", 4, 600,
            "Decompressing this format (4) is not supported on this platform."},
        {"type 9", 9, 600, "Decompressing this format (9) is not supported on this platform."},
        {"LZ4 over plain bytes", 2, 600, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> copy = bytes;
        copy[78] = uint8_t(c.flags >> 8);
        copy[79] = uint8_t(c.flags);
        // Both possible sizes are below 65536, so the two upper bytes are 0: 600 is 0x0258,
        // written as 0x02 and 0x58.
        const uint32_t size = c.uncompressedSize ? c.uncompressedSize : 1000;
        copy[70] = 0, copy[71] = 0, copy[72] = uint8_t(size >> 8), copy[73] = uint8_t(size);
        ReaderHolder reader;
        ASSERT_EQ(Open(WriteBytes("bad.ludex3d", copy), reader), 0);
        // One read takes the whole block and one a part of it, and the second attempt repeats
        // both. Where a message is expected, each of the reads has to log it, also when the block
        // has failed before.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            LogCapture capture;
            bool ok = true;
            EXPECT_EQ(ReadRange(reader.reader, 0, size, &ok), "");
            EXPECT_FALSE(ok);
            EXPECT_EQ(ReadRange(reader.reader, 10, 20, &ok), "");
            EXPECT_FALSE(ok);
            if (c.message)
                EXPECT_EQ(capture.Messages(), (std::vector<std::string>{c.message, c.message}));
            else
                EXPECT_EQ(capture.Count(), 0u);
        }
        // The next block reads; the failed cache entry is reused.
        EXPECT_TRUE(ReadRange(reader.reader, size + 10, 20) == data.substr(1010, 20));
        EXPECT_TRUE(ReadRange(reader.reader, size, 1000) == data.substr(1000, 1000));
    }
}

TEST_F(ArchiveStorageReaderTests, EmptyArchiveOpensButCannotBeRead)
{
    ReaderHolder reader;
    ASSERT_EQ(Open(MakeArchive("empty.ludex3d", {}, ArchiveWriterOptions()), reader), 0);
    EXPECT_TRUE(reader->GetBlocks().empty());
    // Without blocks, position 0 is already the end of the stream. The read has to fail there, not
    // succeed with zero bytes.
    bool ok = true;
    ReadRange(reader.reader, 0, 1, &ok);
    EXPECT_FALSE(ok);
}

TEST_F(ArchiveStorageReaderTests, NodeFileLocationOnlyForStoredBytes)
{
    ArchiveWriterOptions options;
    options.blockSize = 1000;
    // File "a" covers 0 to 1500 in the stored blocks 0 and 1, which lie next to each other on
    // disk, so one offset and size describe it. File "b" runs from 1500 to 3000 and ends in the
    // LZ4 block.
    options.blockTypes = {0, 0, 2};
    const std::vector<ArchiveWriterFile> files = {{"a", ArchiveTestData(1500, 1), 0},
        {"b", ArchiveTestData(1500, 2), 0}};
    const std::string path = MakeArchive("location.ludex3d", files, options);
    ReaderHolder reader;
    ASSERT_EQ(Open(path, reader), 0);
    core::string filePath;
    uint64_t offset = 0, size = 0;
    ASSERT_TRUE(reader->GetNodeFileLocation(reader->GetNodes()[0], filePath, offset, size));
    EXPECT_EQ(filePath, path.c_str());
    EXPECT_EQ(size, 1500u);
    // Reads the range with plain stdio, without the archive reader, to prove that the offset
    // counts from the start of the archive file.
    std::string onDisk(1500, '\0');
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::fseek(f, long(offset), SEEK_SET);
    EXPECT_EQ(std::fread(onDisk.data(), 1, onDisk.size(), f), onDisk.size());
    std::fclose(f);
    EXPECT_TRUE(onDisk == files[0].data);
    EXPECT_FALSE(reader->GetNodeFileLocation(reader->GetNodes()[1], filePath, offset, size));  // reaches block 2
}

namespace
{
    // The local file system for the paths under one folder, refusing to map them.
    class UnmappedLocalFiles : public LocalFileSystemPosix
    {
    public:
        // The slash keeps a neighbour such as "unmapped2" from matching, because IsPathOwned tests
        // for this text as a prefix.
        explicit UnmappedLocalFiles(const std::string& folder) : m_Folder(folder + "/") {}
        bool IsPathOwned(const char* path) override { return path && std::string(path).rfind(m_Folder, 0) == 0; }
        const char* Name() override { return "Unmapped"; }
        // With null for the mapping the reader falls back to its buffer, while opening and reading
        // stay those of LocalFileSystemPosix.
        const void* MapReadOnly(FileSystemEntry&, uint64_t) override { return nullptr; }

    private:
        std::string m_Folder;
    };
}

// An archive on the local disk decodes from a mapping of its file. With the mapping refused (or
// on the memory file system) it is read into a buffer, and both answer every read alike, sound or
// damaged: the mapping changes where the stored bytes come from, not what is checked, and a block
// running past the file's end is refused.
TEST_F(ArchiveStorageReaderTests, MappedAndReadArchivesAnswerAlike)
{
    struct Case
    {
        const char* name;
        ArchiveForm form;
        std::vector<int> blockTypes;
        bool streamed;
        size_t cut;        // bytes taken off the file's end
        uint32_t claimed;  // block 0's stored size written into the table (not 0)
    } cases[] = {
        {"stored, LZ4 and LZMA blocks", ArchiveForm::kLudexFS, {0, 2, 1}, false, 0, 0},
        {"LZ4 blocks, the last cut", ArchiveForm::kLudexFS, {2}, false, 10, 0},
        {"LZMA blocks, the last cut", ArchiveForm::kLudexFS, {1}, false, 10, 0},
        {"streamed LZMA blocks, the last cut", ArchiveForm::kLudexFS, {1}, true, 10, 0},
        {"stored blocks, the last cut", ArchiveForm::kLudexFS, {0}, false, 10, 0},
        {"LZ4 block claiming more than the file", ArchiveForm::kLudexFS, {2}, false, 0, 0x7FFFFFF0},
        {"legacy web stream", ArchiveForm::kLudexWeb, {1}, false, 0, 0},
        {"legacy web stream, cut", ArchiveForm::kLudexWeb, {1}, false, 4, 0},
    };
    UnmappedLocalFiles unmapped(Path("unmapped"));
    ASSERT_TRUE(FileSystemEntry(Path("unmapped").c_str()).CreateDirectory());
    ASSERT_TRUE(Vfs().Mount(&unmapped));
    MemoryFileSystem* memoryFileSystem = Vfs().GetMemoryFileSystem();
    ASSERT_TRUE(Vfs().Mount(memoryFileSystem));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ArchiveWriterOptions options;
        options.form = c.form;
        options.version = c.form == ArchiveForm::kLudexWeb ? 3 : 6;
        options.blockSize = 1000;
        options.blockTypes = c.blockTypes;
        options.streamLzma = c.streamed;
        const std::vector<ArchiveWriterFile> files = {{"a", ArchiveTestData(3000, 17), 0}};
        const std::string stream = ArchiveUncompressedStream(files, options);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(WriteArchive(files, options, bytes));
        // The tables lie in front of the blocks, so a cut at the end damages the last block and
        // the archive still opens.
        bytes.resize(bytes.size() - c.cut);
        // Written highest byte first: 0x7FFFFFF0 goes in as 7F FF FF F0. The offset belongs to a
        // LudexFS header, the form of the one case that sets a claimed size.
        if (c.claimed)
            for (int i = 0; i < 4; ++i)
                bytes[74 + i] = uint8_t(c.claimed >> (24 - 8 * i));  // block records from 70: sizes, then flags
        const bool sound = c.cut == 0 && c.claimed == 0;
        {
            FileAccessor memory;
            uint64_t written = 0;
            ASSERT_TRUE(memory.OpenPath("mem:/a.ludex3d", kWritePermission));
            ASSERT_TRUE(memory.Write(bytes.size(), bytes.data(), &written));
            memory.Close();
        }
        ReaderHolder mapped, read, memory;
        ASSERT_EQ(Open(WriteBytes("a.ludex3d", bytes), mapped), 0);
        ASSERT_EQ(Open(WriteBytes("unmapped/a.ludex3d", bytes), read), 0);
        ASSERT_EQ(Open("mem:/a.ludex3d", memory), 0);
        EXPECT_TRUE(mapped->IsFileMapped());
        EXPECT_FALSE(read->IsFileMapped());
        EXPECT_FALSE(memory->IsFileMapped());

        // With blocks of 1000 bytes, 990 to 2010 takes the end of block 0, all of block 1 and the
        // start of block 2. In a stream of 3000 bytes, 2500 to 3100 runs past the end. The last
        // range takes the full stream, which for LudexWeb holds the directory as well.
        const uint64_t ranges[][2] = {{0, 3000}, {10, 20}, {990, 1020}, {1000, 1000}, {2000, 1000}, {2500, 600},
            {2990, 10}, {0, stream.size()}};
        for (const auto& range : ranges)
        {
            bool mappedOk = false, readOk = false;
            const std::string fromMapping = ReadRange(mapped.reader, range[0], range[1], &mappedOk);
            EXPECT_EQ(ReadRange(read.reader, range[0], range[1], &readOk), fromMapping) << range[0];
            EXPECT_EQ(mappedOk, readOk) << range[0];
            // A read that fails or is cut returns fewer bytes, so the same length of the stream is
            // compared: a damaged archive may give less, but no wrong byte.
            EXPECT_TRUE(fromMapping == stream.substr(size_t(range[0]), fromMapping.size())) << range[0];
            if (sound)
            {
                EXPECT_EQ(ReadRange(memory.reader, range[0], range[1]), fromMapping) << range[0];
            }
        }
        bool ok = false;
        const std::string whole = ReadRange(mapped.reader, 0, stream.size(), &ok);
        // The whole stream must come back exactly when the archive is sound. Without this, the
        // comparisons above would also pass if both readers returned nothing.
        EXPECT_EQ(ok && whole.size() == stream.size(), sound);

        // The mapping goes with the file: after the last release nothing is read, as without it.
        mapped->ReleaseFile();
        read->ReleaseFile();
        EXPECT_FALSE(mapped->IsFileMapped());
        bool mappedOk = true, readOk = true;
        // Bytes 10 to 30 were read before the release, so an answer from a leftover cache entry
        // would show here.
        EXPECT_EQ(ReadRange(mapped.reader, 10, 20, &mappedOk), "");
        EXPECT_EQ(ReadRange(read.reader, 10, 20, &readOk), "");
        EXPECT_EQ(mappedOk, readOk);
    }
    // Both mounts end with the test; unmapped is a local object, so it must be unmounted before it
    // goes out of scope.
    EXPECT_TRUE(Vfs().Unmount(memoryFileSystem));
    EXPECT_TRUE(Vfs().Unmount(&unmapped));
}
