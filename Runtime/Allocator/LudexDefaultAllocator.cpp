#include "Runtime/Allocator/LudexDefaultAllocator.h"

#include <cstring>

#include "Runtime/Logging/LogAssert.h"

template<class LL>
LudexDefaultAllocator<LL>::LudexDefaultAllocator(const char* name)
    : BaseAllocator(name, false)
    , m_LastNodeBytes(0)
{
}

template<class LL>
LudexDefaultAllocator<LL>::~LudexDefaultAllocator()
{
}

template<class LL>
size_t LudexDefaultAllocator<LL>::GetPadding(const void* user)
{
    const char* header = static_cast<const char*>(user) - 8;
    uint64_t h;
    std::memcpy(&h, header, 8);
    if (!(h & 1))
        return 0;
    uint32_t padWord;
    std::memcpy(&padWord, header - 4, 4);
    return padWord >> 1;
}

template<class LL>
size_t LudexDefaultAllocator<LL>::GetPtrSize(const void* ptr) const
{
    uint64_t h;
    std::memcpy(&h, static_cast<const char*>(ptr) - 8, 8);
    return static_cast<size_t>(h >> 1);
}

template<class LL>
void* LudexDefaultAllocator<LL>::WriteHeader(void* raw, size_t size, size_t alignment)
{
    const uintptr_t r = reinterpret_cast<uintptr_t>(raw);
    const size_t pad = (alignment - 1) & static_cast<size_t>(-(r + 8));
    char* header = static_cast<char*>(raw) + pad;
    const uint64_t h = (static_cast<uint64_t>(size) << 1) | (pad != 0 ? 1 : 0);
    std::memcpy(header, &h, 8);
    if (pad != 0)
    {
        const uint32_t padWord = static_cast<uint32_t>(pad << 1) | 1;
        std::memcpy(header - 4, &padWord, 4);
        if (pad >= 5)
            std::memset(static_cast<char*>(raw), 0xAB, pad - 4);
    }
    return header + 8;
}

template<class LL>
bool LudexDefaultAllocator<LL>::Register(void* user, size_t size)
{
    Mutex::AutoLock lock(m_Mutex);
    if (!m_Table.Insert(user))
        return false;
    RegisterAllocationStats(size, kBlockOverhead);
    const size_t nodeBytes = m_Table.GetNodeBytes();
    if (nodeBytes != m_LastNodeBytes)
    {
        AddOverhead(static_cast<ptrdiff_t>(nodeBytes) - static_cast<ptrdiff_t>(m_LastNodeBytes));
        m_LastNodeBytes = nodeBytes;
    }
    return true;
}

template<class LL>
void LudexDefaultAllocator<LL>::Unregister(void* user, size_t size)
{
    Mutex::AutoLock lock(m_Mutex);
    if (!m_Table.Remove(user))
    {
        LUDEX_LOG_ERROR("Freeing a block that the allocator '%s' never recorded", m_Name);
        return;
    }
    RegisterDeallocationStats(size, kBlockOverhead);
    const size_t nodeBytes = m_Table.GetNodeBytes();
    if (nodeBytes != m_LastNodeBytes)
    {
        AddOverhead(static_cast<ptrdiff_t>(nodeBytes) - static_cast<ptrdiff_t>(m_LastNodeBytes));
        m_LastNodeBytes = nodeBytes;
    }
}

template<class LL>
void* LudexDefaultAllocator<LL>::Allocate(size_t size, size_t alignment)
{
    void* raw = LL::Malloc(size + alignment + 7);
    if (!raw)
        return nullptr;
    void* user = WriteHeader(raw, size, alignment);
    if (!Register(user, size))
    {
        // Never hand out a block that could not be found again.
        LL::Free(raw);
        return nullptr;
    }
    return user;
}

template<class LL>
void LudexDefaultAllocator<LL>::Deallocate(void* ptr)
{
    if (!ptr)
        return;
    Unregister(ptr, GetPtrSize(ptr));
    LL::Free(GetRawPointer(ptr));
}

template<class LL>
bool LudexDefaultAllocator<LL>::TryDeallocate(void* ptr)
{
    {
        Mutex::AutoLock lock(m_Mutex);
        if (!m_Table.Contains(ptr))
            return false;
    }
    Deallocate(ptr);
    return true;
}

template<class LL>
bool LudexDefaultAllocator<LL>::Contains(const void* ptr) const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Table.Contains(ptr);
}

template<class LL>
void* LudexDefaultAllocator<LL>::Reallocate(void* ptr, size_t size, size_t alignment)
{
    if (!ptr)
        return Allocate(size, alignment);
    const size_t oldSize = GetPtrSize(ptr);
    const size_t oldPad = GetPadding(ptr);
    if (oldPad > alignment - 1)
    {
        // The block was made with a larger alignment than asked now: realloc could cut off
        // payload that sits behind the old padding, so move it to a fresh block instead.
        void* fresh = Allocate(size, alignment);
        if (!fresh)
            return nullptr;
        std::memcpy(fresh, ptr, size < oldSize ? size : oldSize);
        Deallocate(ptr);
        return fresh;
    }
    void* oldRaw = static_cast<char*>(ptr) - 8 - oldPad;
    Unregister(ptr, oldSize);

    void* raw = LL::Realloc(oldRaw, size + alignment + 7);
    if (!raw)
    {
        Register(ptr, oldSize);
        return nullptr;
    }
    const uintptr_t r = reinterpret_cast<uintptr_t>(raw);
    const size_t newPad = (alignment - 1) & static_cast<size_t>(-(r + 8));
    if (newPad != oldPad)
    {
        const size_t keep = size < oldSize ? size : oldSize;
        std::memmove(static_cast<char*>(raw) + 8 + newPad, static_cast<char*>(raw) + 8 + oldPad, keep);
    }
    void* user = WriteHeader(raw, size, alignment);
    if (!Register(user, size))
    {
        LL::Free(raw);
        return nullptr;
    }
    return user;
}

template class LudexDefaultAllocator<LowLevelAllocator>;
