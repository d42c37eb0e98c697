/*
 * Damages valid archives at random and feeds them to the reader, to show that malformed input is
 * survived. Forty mutants are made from one valid archive of each form, with a fixed seed, so a
 * failing mutant comes back on the next run. InformationSize and HasVastDictionary drop mutants
 * that would ask for very much memory. The rest are written to a file that Exercise opens and
 * reads, ignoring what the reads return.
 */
#include <gtest/gtest.h>

#include "Runtime/VirtualFileSystem/ArchiveFileSystem/Tests/ArchiveTestSupport.h"
#include "Testing/LogCapture.h"

namespace
{
    // Sizes above this are legal but make the sanitizer builds crawl: such mutants are only opened.
    const uint64_t kLargestAllocation = 1 << 20;

    // Bytes past the end are left out, not read as zero: {1, 2} with size 4 gives 0x0102.
    uint64_t BigEndian(const std::vector<uint8_t>& bytes, size_t at, size_t size)
    {
        uint64_t value = 0;
        for (size_t i = 0; i < size && at + i < bytes.size(); ++i)
            value = (value << 8) | bytes[at + i];
        return value;
    }

    // The decompressed information size of a "LudexFS" header, or 0.
    uint64_t InformationSize(const std::vector<uint8_t>& bytes)
    {
        // Walks over three texts ended by zeros. The version number behind the first has zero
        // bytes of its own, so its 4 bytes are skipped. With "LudexFS", "5.x.x" and "2019.2.18f1",
        // at ends at 30 and the size is read at 42.
        size_t at = 0;
        int texts = 0;
        for (; at < bytes.size() && texts < 3; ++at)
            if (bytes[at] == 0)
                at += (++texts == 1) ? 4 : 0;
        return texts == 3 ? BigEndian(bytes, at + 12, 4) : 0;
    }

    // LZMA property bytes name the dictionary size; keep the ones in the archive's blocks sane.
    bool HasVastDictionary(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& valid)
    {
        // The valid archive tells where the properties lie, since the mutant's may be changed. The
        // dictionary size is little-endian: 00 00 01 00 is 64 KB, and a mutant passes while it
        // stays below 128 KB.
        for (size_t i = 0; i + 5 <= valid.size() && i + 5 <= bytes.size(); ++i)
            if (valid[i] == 0x5D && valid[i + 1] == 0 && valid[i + 2] == 0 && valid[i + 3] == 1 && valid[i + 4] == 0 &&
                (bytes[i + 3] > 1 || bytes[i + 4] != 0))
                return true;
        return false;
    }

    // Opens the bytes as an archive and reads every node and a few ranges; only the absence of
    // crashes, hangs and stray accesses is checked.
    void Exercise(ArchiveFixture& fixture, const std::string& path)
    {
        ArchiveStorageReader* reader = LUDEX_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
        FileSystemEntry entry(path.c_str());
        if (reader->Initialize(entry, 0, true, true) == 0)
        {
            uint64_t total = 0;
            bool small = true;
            for (const StorageBlock& block : reader->GetBlocks())
            {
                total += block.uncompressedSize;
                small = small && block.uncompressedSize <= kLargestAllocation;
            }
            // One oversized block turns off both loops below: total 0 ends the second at once, and
            // the first gets an empty node array.
            if (!small)
                total = 0;
            std::vector<char> buffer(1 << 16);
            uint64_t count = 0;
            for (const ArchiveNode& node : small ? reader->GetNodes() : dynamic_array<ArchiveNode>())
                reader->Read(node.offset, std::min<uint64_t>(node.size, buffer.size()), buffer.data(), &count);
            for (uint64_t position = 0; position < total && position < (1u << 20); position += 9000)
                reader->Read(position, std::min<uint64_t>(12000, buffer.size()), buffer.data(), &count);
            reader->ReleaseFile();
        }
        reader->Release();
        (void)fixture;
    }
}

class ArchiveMutationTests : public ArchiveFixture
{
};

TEST_F(ArchiveMutationTests, MalformedArchivesNeverCrash)
{
    const std::vector<ArchiveWriterFile> files = {
        {"globalgamemanagers", ArchiveTestData(6000, 1), kArchiveNodeSerializedFile},
        {"level0.resS", ArchiveTestData(3000, 2, false), 0}};
    struct Form
    {
        ArchiveForm form;
        uint32_t version;
        int infoCompression;
        bool streamLzma;
    } forms[] = {{ArchiveForm::kLudexFS, 6, 0, false}, {ArchiveForm::kLudexFS, 6, 2, true},
        {ArchiveForm::kLudexFS, 6, 1, false}, {ArchiveForm::kLudexWebV6, 6, 0, true},
        {ArchiveForm::kLudexArchive, 5, 0, true}, {ArchiveForm::kLudexRaw, 3, 0, false},
        {ArchiveForm::kLudexWeb, 5, 0, false}};
    LogCapture capture;
    uint32_t state = 12345;
    // The low bits of such a generator repeat after a few steps, so the lowest 8 are dropped. The
    // state runs on across the forms: a change to one form or its draws changes the mutants of the
    // later ones.
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (const Form& f : forms)
    {
        ArchiveWriterOptions options;
        options.form = f.form;
        options.version = f.version;
        options.infoCompression = f.infoCompression;
        options.streamLzma = f.streamLzma;
        options.blockSize = 2500;
        options.blockTypes = {0, 2, 1};
        std::vector<uint8_t> valid;
        ASSERT_TRUE(WriteArchive(files, options, valid));
        for (int i = 0; i < 40; ++i)
        {
            std::vector<uint8_t> bytes = valid;
            const int kind = int(next() % 4);
            // The remainder is below the size, so at least one byte goes and the file can become
            // empty.
            if (kind == 0)
                bytes.resize(next() % bytes.size());
            else
            {
                // Mostly the header and tables, where one byte changes the most.
                const size_t span = (next() % 2) ? std::min<size_t>(bytes.size(), 200) : bytes.size();
                const int edits = 1 + int(next() % 4);
                for (int e = 0; e < edits; ++e)
                {
                    const size_t at = next() % span;
                    bytes[at] = kind == 1 ? uint8_t(next())
                        : kind == 2
                        ? uint8_t(bytes[at] ^ (1u << (next() % 8)))
                        : uint8_t(0xFF);
                }
            }
            if (InformationSize(bytes) > kLargestAllocation || HasVastDictionary(bytes, valid))
                continue;
            Exercise(*this, WriteBytes("mutated.ludex3d", bytes));
        }
    }
}
