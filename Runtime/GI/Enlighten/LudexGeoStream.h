// The GI kit's stream over an engine file: reads are served from one 4,096-byte page window filled
// from page-aligned offsets; requests that do not fit a page go straight to the file, in transfers
// of at most 512 MiB. The first failed transfer clears the ok flag for good.
#pragma once

#include <cstdint>

#include "Platform/GIKit/GeoKit.h"

class FileAccessor;

class LudexGeoStream : public Geo::IGeoStream
{
public:
    static constexpr uint64_t kWindowSize = 4096;
    static constexpr uint64_t kMaxTransfer = 536870912;

    // The file stays open, and owned by the caller, for the stream's lifetime.
    explicit LudexGeoStream(FileAccessor& file) : m_File(&file) {}
    ~LudexGeoStream() override {}

    size_t Read(void* destination, size_t elementSize, size_t elementCount) override;
    uint64_t GetPosition() override { return m_Position; }
    bool SetPosition(uint64_t position) override
    {
        m_Position = position;
        return true;
    }
    bool IsEof() override { return m_End; }
    bool IsOk() override { return m_Ok; }
    // Bytes that fit the window stay there until a later write does not continue them.
    size_t Write(const void* source, size_t elementSize, size_t elementCount) override;
    bool FlushWindow();

private:
    FileAccessor* m_File;
    bool m_Ok = true;
    bool m_End = false;
    uint64_t m_Position = 0;
    uint64_t m_WindowStart = 0;
    uint64_t m_WindowFill = 0;
    uint8_t m_Window[kWindowSize];
};
