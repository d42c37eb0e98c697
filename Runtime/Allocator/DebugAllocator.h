// Serves every label when the command line holds "debugallocator": each block gets its own
// mapping that ends in a guard page, and freed address space is never handed out again, so
// overruns and uses after free fault at once.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"

class DebugAllocator : public BaseAllocator
{
public:
    enum ProtectionMode
    {
        kProtectionNone = 0,
        kProtectionReadOnly = 1,
        kProtectionNoAccess = 2,
    };
    static constexpr uint32_t kLiveTag = 0x0D09F00D;
    // Contains reads a header only inside the address range this allocator maps from, so a
    // foreign pointer is never probed.
    // The header's 16-bit distance and slack fields bound the alignment.
    static constexpr size_t kMaxAlignment = 16384;

    explicit DebugAllocator(const char* name, int protectionMode = kProtectionNoAccess);
    ~DebugAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    void Deallocate(void* ptr) override;
    bool Contains(const void* ptr) const override;
    size_t GetPtrSize(const void* ptr) const override;

    int GetProtectionMode() const { return m_ProtectionMode; }
    size_t GetPageSize() const { return m_PageSize; }

private:
    void* Map(size_t mapSize);

    size_t m_PageSize;
    size_t m_GuardSize;
    int32_t m_ProtectionMode;
    Mutex m_Mutex;
    // Every mapping lies in [m_FirstAddress, m_NextAddress): the hint only grows.
    uintptr_t m_FirstAddress;
    std::atomic<uintptr_t> m_NextAddress;
};
