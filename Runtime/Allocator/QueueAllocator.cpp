/*
 * Serves blocks of varying size from one ring buffer, each led by a header. The blocks form a
 * chain from m_Head, the oldest, to m_Tail, the newest. Free only marks a block; Alloc and IsEmpty
 * first run Reclaim, which moves m_Head past marked blocks and stops at the oldest one still in
 * use.
 */
#include "Runtime/Allocator/QueueAllocator.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"

QueueAllocator::QueueAllocator(size_t size, MemLabelId label)
    : m_Tail(nullptr)
    , m_Head(nullptr)
    , m_Buffer(nullptr)
    , m_BufferSize(static_cast<uint32_t>((size + 3) & ~size_t(3)))
    , m_Label(label)
{
    m_Buffer = static_cast<char*>(MallocInternal(m_BufferSize, 16, label, kAllocateOptionNone, __FILE__, __LINE__));
    // A size of 0 makes Alloc return null for every request, even one of 0 bytes, which needs 8
    // for its header.
    if (m_Buffer == nullptr)
        m_BufferSize = 0;
}

QueueAllocator::~QueueAllocator()
{
    Reclaim(true);
    FreeWithLabel(m_Buffer, m_Label);
}

void QueueAllocator::Reclaim(bool force)
{
    while (m_Head != nullptr && (m_Head->freed || force))
    {
        // The newest block has no successor to step to, so passing it empties the queue and the
        // next Alloc starts at offset 0.
        if (m_Head == m_Tail)
        {
            m_Head = nullptr;
            m_Tail = nullptr;
            return;
        }
        m_Head = m_Head->wraps
            ? reinterpret_cast<Header*>(m_Buffer)
            : reinterpret_cast<Header*>(reinterpret_cast<char*>(m_Head) + m_Head->totalSize);
    }
    if (m_Head == nullptr)
        m_Tail = nullptr;
}

void* QueueAllocator::Alloc(size_t size)
{
    Reclaim(false);
    if (size > m_BufferSize)
        return nullptr;
    // The 8-byte header plus the size rounded up to 4: a size of 10 gives 21 & ~3 = 20, which is 8
    // + 12.
    const size_t need = (size + 11) & ~size_t(3);

    size_t offset;
    if (m_Head == nullptr)
    {
        if (m_BufferSize < need)
            return nullptr;
        offset = 0;
    }
    else
    {
        const size_t tailEnd = OffsetOf(m_Tail) + m_Tail->totalSize;
        const size_t headOffset = OffsetOf(m_Head);
        // The tail lies before the head once the ring has wrapped; the gap between them is then
        // the only free space.
        if (OffsetOf(m_Tail) < headOffset)
        {
            if (headOffset - tailEnd < need)
                return nullptr;
            offset = tailEnd;
        }
        else if (m_BufferSize - tailEnd >= need)
        {
            offset = tailEnd;
        }
        else if (need <= headOffset)
        {
            // A block is never split, so the buffer's end stays unused: with 100 bytes, the head
            // at 40 and tailEnd at 88, a need of 20 goes to the start.
            offset = 0;
        }
        else
        {
            return nullptr;
        }
    }

    Header* h = reinterpret_cast<Header*>(m_Buffer + offset);
    h->tag = kTag;
    h->freed = 0;
    h->wraps = 0;
    h->totalSize = static_cast<uint32_t>(need);
    // While blocks are live, offset 0 can only come from wrapping.
    if (m_Head != nullptr)
        m_Tail->wraps = offset == 0 ? 1 : 0;
    else
        m_Head = h;
    m_Tail = h;
    return reinterpret_cast<char*>(h) + sizeof(Header);
}

void QueueAllocator::Free(void* ptr)
{
    if (ptr == nullptr)
        return;
    Header* h = reinterpret_cast<Header*>(static_cast<char*>(ptr) - sizeof(Header));
    if (h->tag != kTag)
    {
        LUDEX_LOG_ERROR("QueueAllocator::Free: the pointer was not allocated by this queue");
        return;
    }
    h->freed = 1;
}

bool QueueAllocator::IsEmpty()
{
    Reclaim(false);
    return m_Head == nullptr;
}
