// Archives made by the archive writer in a fresh folder, and readers opened on them.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"
#include "Runtime/VirtualFileSystem/Tests/VirtualFileSystemFixture.h"
#include "Tools/ArchiveWriter/ArchiveWriter.h"

// Text-like bytes that compress, or noise that does not.
inline std::string ArchiveTestData(size_t size, uint32_t seed, bool compressible = true)
{
    static const char* const kWords[] = {"stunt ", "ragdoll ", "ramp ", "crash ", "boost ", "level ", "score "};
    std::string data;
    data.reserve(size);
    // The same arguments give the same bytes on each run. With seed 0 the state starts at 1 and
    // the first step makes it 1015568748, whose top byte is 60: 60 % 7 = 4 picks "boost ", while
    // noise mode appends the byte 60 itself.
    uint32_t state = seed * 2654435761u + 1;
    while (data.size() < size)
    {
        state = state * 1664525u + 1013904223u;
        if (compressible)
            data += kWords[(state >> 24) % 7];
        else
            data.push_back(char(state >> 24));
    }
    // The last word can run up to 7 bytes past size, so the tail is cut: size 4 with seed 0 gives
    // "boos".
    data.resize(size);
    return data;
}

// Releases a reader when it goes away.
struct ReaderHolder
{
    ArchiveStorageReader* reader = nullptr;
    ReaderHolder() = default;
    // Two holders of one pointer would both call Release on it.
    ReaderHolder(const ReaderHolder&) = delete;
    ~ReaderHolder() { Reset(); }
    void Reset()
    {
        if (reader)
            reader->Release();
        reader = nullptr;
    }
    ArchiveStorageReader* operator->() { return reader; }
};

class ArchiveFixture : public VirtualFileSystemFixture
{
protected:
    std::string MakeArchive(const std::string& name, const std::vector<ArchiveWriterFile>& files,
        const ArchiveWriterOptions& options)
    {
        std::string path = Path(name);
        // EXPECT does not end the function, so the path is returned even when the write failed.
        EXPECT_TRUE(WriteArchiveFile(path, files, options));
        return path;
    }
    std::string WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::string path = Path(name);
        FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f)
        {
            // An empty vector still leaves a file, of zero length.
            if (!bytes.empty())
                std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return path;
    }
    // Initialises a new reader on the path; the holder keeps it.
    int Open(const std::string& path, ReaderHolder& holder, bool logErrors = true)
    {
        holder.Reset();
        // The holder gets the reader before Initialize runs, so one that fails to initialise is
        // still released.
        holder.reader = LUDEX_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
        FileSystemEntry entry(path.c_str());
        return holder.reader->Initialize(entry, 0, true, logErrors);
    }
    static std::string ReadRange(ArchiveStorageReader* reader, uint64_t position, uint64_t length, bool* ok = nullptr)
    {
        std::string bytes(size_t(length), '\0');
        uint64_t count = 0;
        const bool result = reader->Read(position, length, bytes.data(), &count);
        if (ok)
            *ok = result;
        // Cut to the count that Read reported, so a short read gives a shorter string.
        bytes.resize(size_t(count));
        return bytes;
    }
};
