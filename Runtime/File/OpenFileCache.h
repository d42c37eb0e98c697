// A small cache of open files: up to ten files stay open between reads and the least recently
// used one is closed when an eleventh is needed.
#pragma once

#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/File/FileVFS.h"

struct AsyncReadCommand;

class OpenFileCache
{
public:
    static constexpr int kSlotCount = 10;

    explicit OpenFileCache(MemLabelId label = kMemFile);
    ~OpenFileCache();
    OpenFileCache(const OpenFileCache&) = delete;
    OpenFileCache& operator=(const OpenFileCache&) = delete;

    // The open file of the command's path, opening it (and evicting the least recently used slot)
    // when it is not cached. Null, with an error logged, when the file cannot be opened.
    File* OpenFile(const AsyncReadCommand& command);
    File* OpenFile(const char* path);
    void CloseFile(const char* path);
    void CloseAll();

    // The slot holding the path, or -1.
    int FindSlot(const char* path) const;
    const core::string& GetSlotPath(int slot) const { return m_Slots[slot].path; }

private:
    struct Slot
    {
        File file;
        core::string path;
        uint32_t stamp = 0;
    };

    MemLabelId m_Label;
    Slot m_Slots[kSlotCount];
    uint32_t m_UseCounter;
};
