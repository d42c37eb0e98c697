/*
 * Builds a complete archive in memory in one of several layouts and can then save it to disk.
 * WriteArchive picks a writer by options.form. The two block-based writers cut the stream from
 * ArchiveUncompressedStream with MakeBlocks, while the legacy writer keeps that stream in one run,
 * plain or LZMA compressed. Sizes and offsets that are known only later are first written as zero
 * and then overwritten through PatchBig. Each writer finishes compressing before it appends
 * anything, so a failure leaves the output vector as it was.
 */
#include "Tools/ArchiveWriter/ArchiveWriter.h"

#include <cstdio>
#include <cstring>

#include "Tools/Compression/CompressionWriter.h"

namespace
{
    typedef std::vector<uint8_t> Bytes;

    // A text of n characters takes n + 1 bytes because of the closing zero; the header and
    // directory lengths computed below count on that.
    void PutText(Bytes& out, const std::string& text)
    {
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
    }

    // Most significant byte first whatever the host's order: a uint32_t 6 becomes 00 00 00 06. The
    // field's width is that of T, so callers name the type where the argument's own type differs
    // from it.
    template<typename T>
    void PutBig(Bytes& out, T value)
    {
        for (int i = int(sizeof(T)) - 1; i >= 0; --i)
            out.push_back(uint8_t(uint64_t(value) >> (8 * i)));
    }

    // Overwrites bytes in place and never grows the vector, so a placeholder of the same width
    // must already have been put at that position.
    template<typename T>
    void PatchBig(Bytes& out, size_t at, T value)
    {
        for (size_t i = 0; i < sizeof(T); ++i)
            out[at + i] = uint8_t(uint64_t(value) >> (8 * (sizeof(T) - 1 - i)));
    }

    void PutBytes(Bytes& out, const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        out.insert(out.end(), bytes, bytes + size);
    }

    bool IsLegacy(ArchiveForm form)
    {
        return form == ArchiveForm::kLudexWeb || form == ArchiveForm::kLudexRaw;
    }

    // Replaces out instead of appending to it. Types 2 and 3 take the same path, with
    // highCompression choosing the LZ4 encoder, and types outside 1 to 3 copy the input. Empty
    // input succeeds whatever the codec reported.
    bool Compress(int type, const uint8_t* data, size_t size, bool highCompression, Bytes& out)
    {
        dynamic_array<uint8_t> compressed(kMemTempAlloc);
        bool ok = true;
        if (type == 1)
            ok = CompressLzma(data, size, compressed);
        else if (type == 2 || type == 3)
            ok = highCompression ? CompressLz4HC(data, size, compressed) : CompressLz4(data, size, compressed);
        else
            compressed.assign(data, data + size);
        out.assign(compressed.begin(), compressed.end());
        return ok || size == 0;
    }

    // One entry of the block tables. The low six bits of flags hold the compression type and 0x40
    // marks a streamed block, so streamed LZMA is 0x41.
    struct Block
    {
        uint32_t uncompressedSize;
        uint32_t compressedSize;
        uint16_t flags;
    };

    // Cuts the stream into blocks and appends their stored bytes to data.
    bool MakeBlocks(const std::string& stream, const ArchiveWriterOptions& options, std::vector<Block>& blocks,
        Bytes& data)
    {
        // Size 0 asks for a single block; the added 1 keeps the loop's step above zero even for an
        // empty stream, which yields no blocks. With 131072, a stream of 300000 bytes gives blocks
        // of 131072, 131072 and 37856.
        const size_t blockSize = options.blockSize ? options.blockSize : stream.size() + 1;
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(stream.data());
        for (size_t start = 0, i = 0; start < stream.size(); start += blockSize, ++i)
        {
            const size_t size = std::min(blockSize, stream.size() - start);
            const int type = options.blockTypes.empty() ? 0 : options.blockTypes[i % options.blockTypes.size()];
            const bool streamed = type == 1 && options.streamLzma;
            Bytes stored;
            if (!Compress(type, bytes + start, size, options.lz4HighCompression, stored))
                return false;
            // A block that does not shrink is kept as it is: equal sizes read as stored bytes.
            if (!streamed && type != 0 && stored.size() >= size)
                stored.assign(bytes + start, bytes + start + size);
            // A block that fell back to its raw bytes still carries its original type here; only
            // the two equal sizes tell it apart.
            blocks.push_back(Block{uint32_t(size), uint32_t(stored.size()), uint16_t(type | (streamed ? 0x40 : 0))});
            data.insert(data.end(), stored.begin(), stored.end());
        }
        return true;
    }

    // Offsets run over the uncompressed stream, so they do not depend on how it was cut into
    // blocks: files of 10 and 5 bytes get offsets 0 and 10. This fits only streams without a
    // directory in front.
    void PutNodes(Bytes& out, const std::vector<ArchiveWriterFile>& files)
    {
        PutBig<uint32_t>(out, uint32_t(files.size()));
        uint64_t offset = 0;
        for (const ArchiveWriterFile& file : files)
        {
            PutBig<uint64_t>(out, offset);
            PutBig<uint64_t>(out, file.data.size());
            PutBig<uint32_t>(out, file.flags);
            PutText(out, file.path);
            offset += file.data.size();
        }
    }

    bool WriteLudexFS(const std::vector<ArchiveWriterFile>& files, const ArchiveWriterOptions& options, Bytes& out)
    {
        std::vector<Block> blocks;
        Bytes data;
        if (!MakeBlocks(ArchiveUncompressedStream(files, options), options, blocks, data))
            return false;

        Bytes info(16, 0);
        for (size_t i = 0; i < 16; ++i)
            info[i] = uint8_t(0xA0 + i);
        PutBig<uint32_t>(info, uint32_t(blocks.size()));
        // Each record takes 10 bytes, two 32-bit sizes and 16 bits of flags. PutBig deduces these
        // widths from the members of Block, so changing a member's type changes the format.
        for (const Block& block : blocks)
        {
            PutBig(info, block.uncompressedSize);
            PutBig(info, block.compressedSize);
            PutBig(info, block.flags);
        }
        if (options.withDirectory)
            PutNodes(info, files);

        int infoType = options.infoCompression;
        Bytes storedInfo;
        if (!Compress(infoType, info.data(), info.size(), options.lz4HighCompression, storedInfo))
            return false;
        if (storedInfo.size() > info.size())
        {
            infoType = 0;
            storedInfo = info;
        }

        const bool web = options.form == ArchiveForm::kLudexWebV6;
        const std::string signature = web ? "LudexWeb" : "LudexFS";
        uint32_t flags = uint32_t(infoType) & 0x3F;
        if (options.withDirectory)
            flags |= 0x40;
        if (options.infoAtEnd)
            flags |= 0x80;
        if (options.oldHeaderLength)
            flags |= 0x100;

        // The vector may already hold other data, so the header length and the total size are
        // measured from here.
        const size_t begin = out.size();
        PutText(out, signature);
        PutBig<uint32_t>(out, web ? 6 : options.version);
        PutText(out, options.playerVersion);
        PutText(out, options.engineRevision);
        const size_t sizeAt = out.size();
        PutBig<uint64_t>(out, 0);
        PutBig<uint32_t>(out, uint32_t(storedInfo.size()));
        PutBig<uint32_t>(out, uint32_t(info.size()));
        PutBig<uint32_t>(out, flags);
        // The old rule counts the two version texts plus 36: the header is padded up to that.
        const size_t versions = options.playerVersion.size() + options.engineRevision.size();
        // The 27 covers three closing zeros, the 4-byte version, the 8-byte total and three 4-byte
        // fields. With the default version texts (5 + 11 characters) "LudexFS" gets 7 + 16 + 27 =
        // 50 bytes, exactly what was written, so the resize adds nothing; the old rule gives 52,
        // hence two zero bytes of padding.
        const size_t headerLength = options.oldHeaderLength ? versions + 36 : signature.size() + versions + 27;
        out.resize(begin + headerLength, 0);

        if (options.infoAtEnd)
        {
            PutBytes(out, data.data(), data.size());
            PutBytes(out, storedInfo.data(), storedInfo.size());
        }
        else
        {
            PutBytes(out, storedInfo.data(), storedInfo.size());
            PutBytes(out, data.data(), data.size());
        }
        // The total counts header, information and blocks, so it is known only after both have
        // been appended.
        PatchBig<uint64_t>(out, sizeAt, out.size() - begin);
        return true;
    }

    bool WriteLudexArchive(const std::vector<ArchiveWriterFile>& files, const ArchiveWriterOptions& options, Bytes& out)
    {
        std::vector<Block> blocks;
        Bytes data;
        if (!MakeBlocks(ArchiveUncompressedStream(files, options), options, blocks, data))
            return false;

        const size_t begin = out.size();
        PutText(out, "LudexArchive");
        const size_t partAt = out.size();
        PutBig<uint64_t>(out, 0);
        const size_t part = out.size();
        // The part's distance from the archive's start: 13 bytes of signature with its zero plus
        // these 8 bytes make 21.
        PatchBig<uint64_t>(out, partAt, part - begin);
        PutBig<uint32_t>(out, 5);
        PutText(out, options.playerVersion);
        PutText(out, options.engineRevision);
        out.resize(out.size() + 16 + 4 + 4, 0);
        const size_t directoryAt = out.size();
        PutBig<uint32_t>(out, 0);
        // Counted from part and taken after its own field, so it points at the data offset that
        // follows. The default version texts give 4 + 6 + 12 + 24 + 4 = 50.
        PatchBig<uint32_t>(out, directoryAt, uint32_t(out.size() - part));

        const size_t dataOffsetAt = out.size();
        PutBig<uint32_t>(out, 0);
        PutNodes(out, files);
        PutBig<uint32_t>(out, uint32_t(blocks.size()));
        if (!blocks.empty())
        {
            uint64_t boundary = 0;
            PutBig<uint64_t>(out, 0);
            // Together with the leading 0 this is one entry more than there are blocks: sizes 100
            // and 50 give 0, 100, 150.
            for (const Block& block : blocks)
                PutBig<uint64_t>(out, boundary += block.uncompressedSize);
            boundary = 0;
            // The extra last round writes the end of the compressed data with zero type and flag,
            // so the stored size of each block is the difference between two neighbouring entries.
            for (size_t i = 0; i <= blocks.size(); ++i)
            {
                PutBig<uint64_t>(out, boundary);
                const uint16_t blockFlags = i < blocks.size() ? blocks[i].flags : 0;
                PutBig<uint32_t>(out, blockFlags & 0x3F);
                PutBig<uint32_t>(out, (blockFlags & 0x40) ? 1 : 0);
                if (i < blocks.size())
                    boundary += blocks[i].compressedSize;
            }
        }
        PatchBig<uint32_t>(out, dataOffsetAt, uint32_t(out.size() - begin));
        PutBytes(out, data.data(), data.size());
        return true;
    }

    bool WriteLegacy(const std::vector<ArchiveWriterFile>& files, const ArchiveWriterOptions& options, Bytes& out)
    {
        const bool web = options.form == ArchiveForm::kLudexWeb;
        const std::string stream = ArchiveUncompressedStream(files, options);
        Bytes data;
        if (web)
        {
            // Five property bytes, eight bytes the reader skips (the stream's length), then the raw stream.
            Bytes compressed;
            if (!Compress(1, reinterpret_cast<const uint8_t*>(stream.data()), stream.size(), false, compressed) ||
                compressed.size() < 5)
                return false;
            data.assign(compressed.begin(), compressed.begin() + 5);
            // Least significant byte first, unlike the numbers PutBig writes into the header.
            for (int i = 0; i < 8; ++i)
                data.push_back(uint8_t(uint64_t(stream.size()) >> (8 * i)));
            data.insert(data.end(), compressed.begin() + 5, compressed.end());
        }
        else
            data.assign(stream.begin(), stream.end());

        const size_t begin = out.size();
        PutText(out, web ? "LudexWeb" : "LudexRaw");
        PutBig<uint32_t>(out, options.version);
        PutText(out, options.playerVersion);
        PutText(out, options.engineRevision);
        if (options.version >= 4)
            out.resize(out.size() + 16 + 4, 0x11);
        PutBig<uint32_t>(out, 0);
        const size_t headerSizeAt = out.size();
        PutBig<uint32_t>(out, 0);
        PutBig<uint32_t>(out, 1);  // count A
        PutBig<uint32_t>(out, 1);  // count B
        PutBig<uint32_t>(out, uint32_t(data.size()));
        PutBig<uint32_t>(out, uint32_t(stream.size()));
        const size_t totalAt = out.size();
        if (options.version >= 2)
            PutBig<uint32_t>(out, 0);
        if (options.version >= 3)
            PutBig<uint32_t>(out, 0);
        // Patched before the data is appended, so it equals the offset at which the data starts.
        PatchBig<uint32_t>(out, headerSizeAt, uint32_t(out.size() - begin));
        PutBytes(out, data.data(), data.size());
        if (options.version >= 2)
            PatchBig<uint32_t>(out, totalAt, uint32_t(out.size() - begin));
        return true;
    }
}

std::string ArchiveUncompressedStream(const std::vector<ArchiveWriterFile>& files, const ArchiveWriterOptions& options)
{
    std::string stream;
    if (IsLegacy(options.form))
    {
        Bytes directory;
        PutBig<uint32_t>(directory, uint32_t(files.size()));
        // Offsets count from the start of the stream, directory included, so the directory's full
        // length is needed before its first entry is written. Files "a" of 3 bytes and "b" give 4
        // + 10 + 10 = 24, hence offsets 24 and 27.
        size_t directorySize = 4;
        for (const ArchiveWriterFile& file : files)
            directorySize += file.path.size() + 1 + 8;
        uint32_t offset = uint32_t(directorySize);
        for (const ArchiveWriterFile& file : files)
        {
            PutText(directory, file.path);
            PutBig<uint32_t>(directory, offset);
            PutBig<uint32_t>(directory, uint32_t(file.data.size()));
            offset += uint32_t(file.data.size());
        }
        stream.assign(directory.begin(), directory.end());
    }
    for (const ArchiveWriterFile& file : files)
        stream += file.data;
    return stream;
}

bool WriteArchive(const std::vector<ArchiveWriterFile>& files, const ArchiveWriterOptions& options,
    std::vector<uint8_t>& output)
{
    switch (options.form)
    {
        case ArchiveForm::kLudexFS:
        case ArchiveForm::kLudexWebV6: return WriteLudexFS(files, options, output);
        case ArchiveForm::kLudexArchive: return WriteLudexArchive(files, options, output);
        case ArchiveForm::kLudexWeb:
        case ArchiveForm::kLudexRaw: return WriteLegacy(files, options, output);
    }
    return false;
}

bool WriteArchiveFile(const std::string& path, const std::vector<ArchiveWriterFile>& files,
    const ArchiveWriterOptions& options)
{
    // The archive is built before the file is opened, because "wb" would empty an existing file
    // even if compression then failed.
    std::vector<uint8_t> bytes;
    if (!WriteArchive(files, options, bytes))
        return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the expression so that the file is closed even after a short write.
    // Its result counts too, since buffered bytes may fail only when they are flushed.
    return std::fclose(file) == 0 && ok;
}
