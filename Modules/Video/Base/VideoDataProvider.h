// Data sources of movies: a byte range of a local file read through the engine's file layer.
// Positions and sizes are relative to the start of the range.
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/String.h"

class File;

class VideoDataProvider
{
public:
    virtual ~VideoDataProvider() {}
    virtual bool Init(const char* path, uint64_t offset, uint64_t size) = 0;
    virtual uint64_t Read(uint64_t count, void* buffer) = 0;
    virtual uint64_t ReadAt(uint64_t position, uint64_t count, void* buffer) = 0;
    virtual bool Seek(uint64_t position) = 0;
    virtual uint64_t GetSize() = 0;
    virtual uint64_t GetPosition() = 0;
};

class VideoDataFileProvider : public VideoDataProvider
{
public:
    VideoDataFileProvider();
    ~VideoDataFileProvider() override;
    VideoDataFileProvider(const VideoDataFileProvider&) = delete;
    VideoDataFileProvider& operator=(const VideoDataFileProvider&) = delete;

    // A size of 0, or one past the end of the file, runs to the end; an offset past the end is cut
    // to the end (an empty range).
    bool Init(const char* path, uint64_t offset, uint64_t size) override;
    uint64_t Read(uint64_t count, void* buffer) override;
    uint64_t ReadAt(uint64_t position, uint64_t count, void* buffer) override;
    bool Seek(uint64_t position) override;
    uint64_t GetSize() override { return m_Size; }
    uint64_t GetPosition() override;
    uint64_t GetOffset() const { return m_Offset; }
    const core::string& GetPath() const { return m_Path; }

private:
    void CloseFile();

    File* m_File;
    core::string m_Path;
    uint64_t m_Size;
    uint64_t m_Offset;
};
