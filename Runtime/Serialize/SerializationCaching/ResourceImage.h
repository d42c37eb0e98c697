// A side file of a serialized file held whole in memory, and the group of side files a reader
// hands to its transfer.
#pragma once

#include <cstdint>

class ResourceImage
{
public:
    explicit ResourceImage(const char* path);
    ~ResourceImage();
    ResourceImage(const ResourceImage&) = delete;
    ResourceImage& operator=(const ResourceImage&) = delete;

    const uint8_t* GetData() const { return m_Data; }
    uint32_t GetSize() const { return m_Size; }

private:
    uint8_t* m_Data;
    uint32_t m_Size;
};

enum ResourceImageKind
{
    kResourceImageKindCount = 3,
};

struct ResourceImageGroup
{
    ResourceImage* resourceImages[kResourceImageKindCount] = {nullptr, nullptr, nullptr};
};
