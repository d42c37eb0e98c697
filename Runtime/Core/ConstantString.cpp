/*
 * Points a string at a shared constant when one matches and otherwise at the text part of a
 * counted heap block. The block starts with a header holding the count and the allocation label,
 * so the text pointer alone is enough to find both. Copies add to the count, and the release that
 * takes it to zero frees the block.
 */
#include "Runtime/Core/ConstantString.h"

#include <atomic>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/CommonString.h"

namespace
{
    const char kEmptyText[1] = {0};

    struct HeapHeader
    {
        std::atomic<int32_t> refCount;
        int32_t label;
    };
    static_assert(sizeof(HeapHeader) == 8, "constant string header is 8 bytes");

    HeapHeader* HeaderOf(const char* text)
    {
        return reinterpret_cast<HeapHeader*>(const_cast<char*>(text) - sizeof(HeapHeader));
    }
}

const char* ConstantString::EmptyText()
{
    return kEmptyText;
}

bool ConstantString::IsOwned() const
{
    return m_Text && m_Text != kEmptyText && !IsCommonString(m_Text);
}

int ConstantString::GetRefCount() const
{
    return IsOwned() ? HeaderOf(m_Text)->refCount.load() : 0;
}

void ConstantString::Assign(const char* text, size_t length, MemLabelId label)
{
    // The text may be this string's own: copy before releasing.
    ConstantString previous;
    // The old reference moves here without a count change, and the destructor of previous drops it
    // on either return path.
    previous.m_Text = m_Text;
    m_Text = nullptr;
    if (const char* common = CommonStringTable::Find(text, length))
    {
        m_Text = common;
        return;
    }
    // Eight header bytes, the text and its NUL: Hello needs 5 + 9 = 14 bytes.
    char* block = static_cast<char*>(MallocInternal(length + 9, 16, label, kAllocateOptionNone, __FILE__, __LINE__));
    HeapHeader* header = new (block) HeapHeader;
    header->refCount.store(1, std::memory_order_relaxed);
    header->label = label.identifier;
    char* copy = block + sizeof(HeapHeader);
    if (length)
        std::memcpy(copy, text, length);
    copy[length] = 0;
    m_Text = copy;
}

void ConstantString::Assign(const char* text, MemLabelId label)
{
    if (!text)
        text = "";
    Assign(text, std::strlen(text), label);
}

void ConstantString::Assign(const ConstantString& other)
{
    if (&other == this)
        return;
    const char* text = other.m_Text;
    // Counted before the release, so a block both strings already share cannot reach zero in
    // between.
    if (other.IsOwned())
        HeaderOf(text)->refCount.fetch_add(1, std::memory_order_relaxed);
    Release();
    m_Text = text;
}

void ConstantString::Release()
{
    if (IsOwned())
    {
        HeapHeader* header = HeaderOf(m_Text);
        if (header->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        {
            // The label sits inside the block, so it is read before the block goes away.
            const MemLabelId label = MemLabelId::FromIdentifier(header->label);
            header->~HeapHeader();
            FreeWithLabel(header, label);
        }
    }
    m_Text = nullptr;
}
