// Hands out pages for linear filling and frees them all at once.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"

class PageAllocator
{
public:
    static constexpr int kMaxPages = 8192;
    static constexpr int kFirstPageSize = 32 * 1024;

    PageAllocator(const char* name, MemLabelId label);
    ~PageAllocator();
    PageAllocator(const PageAllocator&) = delete;
    PageAllocator& operator=(const PageAllocator&) = delete;

    // Safe from several threads at once.
    void* AllocatePage(size_t size);
    // Frees every page; no filler may be active.
    void ReleaseAll();
    int GetPageCount() const;

    // One per filling user: bump `used` and call NewPage when the next item does not fit.
    struct Cursor
    {
        char* page = nullptr;
        int32_t used = 0;
        int32_t capacity = 0;
        PageAllocator* owner = nullptr;

        void Attach(PageAllocator& allocator);
        bool NewPage(size_t size);
    };

private:
    MemLabelId m_Label;
    const char* m_Name;
    void* m_Pages[kMaxPages];
    std::atomic<int32_t> m_PageCount;
};
