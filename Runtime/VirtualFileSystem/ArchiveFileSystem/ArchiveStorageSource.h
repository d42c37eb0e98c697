// Big-endian reads with a position, over the archive file or over bytes in memory: shared by the
// archive reader's header parsing and its block reading.
#pragma once

#include <algorithm>
#include <cstring>

#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"

// Results of the header reads besides 0.
const int kShortRead = 1;
const int kInvalid = -1;

// The read position lives in this base class, while ReadAt takes an explicit position and leaves
// the member alone. ReadAt reports the bytes it delivered, which may be fewer than asked; the
// helpers below turn a short count into false.
class ArchiveStorageReader::Source
{
public:
    virtual ~Source() = default;
    virtual uint64_t ReadAt(uint64_t position, uint64_t size, void* buffer) = 0;
    virtual uint64_t Length() = 0;

    // A position at or past the end gives 0, so the unsigned subtraction cannot wrap to a huge
    // count.
    uint64_t Remaining()
    {
        const uint64_t length = Length();
        return position < length ? length - position : 0;
    }
    // A short read returns false but still moves position past the bytes that did arrive.
    bool Read(void* buffer, uint64_t size)
    {
        const uint64_t read = ReadAt(position, size, buffer);
        position += read;
        return read == size;
    }
    // Unlike Read, a refused skip leaves position where it was.
    bool Skip(uint64_t size)
    {
        if (Remaining() < size)
            return false;
        position += size;
        return true;
    }
    // Builds the value from the first byte down, whatever the byte order of the host: 00 00 01 02
    // read as uint32_t gives 0x0102, 258. On a short read value keeps its old content, though
    // position may have moved.
    template<typename T>
    bool ReadBig(T& value)
    {
        uint8_t bytes[sizeof(T)];
        if (!Read(bytes, sizeof(T)))
            return false;
        T result = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            result = static_cast<T>((result << 8) | bytes[i]);
        value = result;
        return true;
    }
    // Reads up to the NUL in pieces of 64 bytes; a text cut by the end of the data ends there.
    void ReadText(core::string& text)
    {
        text.clear();
        char piece[64];
        for (;;)
        {
            const uint64_t read = ReadAt(position, sizeof(piece), piece);
            // The search stops at the bytes read, because the rest of piece holds nothing from
            // this pass.
            const void* nul = std::memchr(piece, 0, size_t(read));
            if (nul)
            {
                const size_t length = size_t(static_cast<const char*>(nul) - piece);
                text.append(piece, length);
                // The piece usually reaches beyond the text, so position is set from the NUL and
                // not from the bytes read: a text of 5 characters moves it by 6, even when 64
                // bytes were fetched.
                position += length + 1;
                return;
            }
            text.append(piece, size_t(read));
            position += read;
            if (read < sizeof(piece))
                return;
        }
    }

    uint64_t position = 0;
};

class ArchiveStorageReader::FileSource : public ArchiveStorageReader::Source
{
public:
    // The length is taken once, here, and bounds later reads. The accessor is held by reference
    // and must outlive this object.
    explicit FileSource(FileAccessor& accessor) : m_Accessor(accessor), m_Length(accessor.Size()) {}
    uint64_t ReadAt(uint64_t position, uint64_t size, void* buffer) override
    {
        uint64_t read = 0;
        if (size == 0 || position >= m_Length || !m_Accessor.ReadAt(position, size, buffer, &read))
            return 0;
        return read;
    }
    uint64_t Length() override { return m_Length; }

private:
    FileAccessor& m_Accessor;
    uint64_t m_Length;
};

class ArchiveStorageReader::MemorySource : public ArchiveStorageReader::Source
{
public:
    // The bytes are borrowed, so the caller must keep them alive and unmoved while the source is
    // in use.
    MemorySource(const uint8_t* bytes, uint64_t size) : m_Bytes(bytes), m_Size(size) {}
    uint64_t ReadAt(uint64_t position, uint64_t size, void* buffer) override
    {
        if (position >= m_Size)
            return 0;
        // The check above makes the subtraction safe from wrapping, which adding position and size
        // would not be for very large sizes.
        const uint64_t count = std::min(size, m_Size - position);
        std::memcpy(buffer, m_Bytes + position, size_t(count));
        return count;
    }
    uint64_t Length() override { return m_Size; }

private:
    const uint8_t* m_Bytes;
    uint64_t m_Size;
};
