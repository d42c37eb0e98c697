/*
 * Takes pages from the labelled heap and records them in m_Pages, so that ReleaseAll can free them
 * together. A Cursor fills one page at a time and asks for another through NewPage. ReleaseAll
 * does not touch cursors, so each needs a new page before it is filled again.
 */
#include "Runtime/Allocator/PageAllocator.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

PageAllocator::PageAllocator(const char* name, MemLabelId label)
    : m_Label(label), m_Name(name), m_Pages(), m_PageCount(0)
{
}

PageAllocator::~PageAllocator()
{
    ReleaseAll();
}

void* PageAllocator::AllocatePage(size_t size)
{
    // The atomic increment gives each caller a slot of its own, so writing m_Pages needs no lock.
    const int32_t index = m_PageCount.fetch_add(1);
    if (index >= kMaxPages)
    {
        // The counter stays within reach of ReleaseAll.
        m_PageCount.fetch_sub(1);
        LUDEX_LOG_FATAL("%s Page Allocator out of memory. Maximum allowed memory: %s", m_Name,
            FormatBytes(int64_t(256) * 1024 * 1024).c_str());
        return nullptr;
    }
    void* page = MallocInternal(size, 64, m_Label, kAllocateOptionNone, __FILE__, __LINE__);
    m_Pages[index] = page;
    return page;
}

void PageAllocator::ReleaseAll()
{
    const int32_t count = GetPageCount();
    for (int32_t i = 0; i < count; ++i)
    {
        FreeWithLabel(m_Pages[i], m_Label);
        m_Pages[i] = nullptr;
    }
    m_PageCount.store(0);
}

int PageAllocator::GetPageCount() const
{
    const int32_t count = m_PageCount.load();
    // AllocatePage can hold the counter above kMaxPages briefly, until it takes its increment
    // back.
    return count < kMaxPages ? count : kMaxPages;
}

void PageAllocator::Cursor::Attach(PageAllocator& allocator)
{
    owner = &allocator;
    NewPage(kFirstPageSize);
}

bool PageAllocator::Cursor::NewPage(size_t size)
{
    page = static_cast<char*>(owner->AllocatePage(size));
    used = 0;
    capacity = page ? static_cast<int32_t>(size) : 0;
    return page != nullptr;
}
