// The memory manager: routes every labelled allocation to the allocator serving its label,
// routes frees and reallocations back to a pointer's owner, and reports running out of memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/Mutex.h"

struct LowLevelAllocator;
template<class LLAlloc>
class LudexDefaultAllocator;

class MemoryManager
{
public:
    static constexpr int kMaxAllocators = 16;
    static constexpr int kMaxCustomLabels = 512;
    static constexpr size_t kMainThreadTempAllocatorSize = 1024 * 1024;
    static constexpr int kJobTempMaxBlocks = 64;

    MemoryManager();
    ~MemoryManager();
    MemoryManager(const MemoryManager&) = delete;
    MemoryManager& operator=(const MemoryManager&) = delete;

    void* Allocate(size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line);
    // Allocate's path for a small block of a label the default allocator serves, without the
    // calls in between; null when it does not apply (Allocate takes the request then).
    void* AllocateSmallDefault(size_t size, size_t alignment, MemLabelId label);
    // Its common case alone: a freed block of the thread's cache, null otherwise.
    void* AllocateSmallFreed(size_t size, size_t alignment, MemLabelId label);
    void* Reallocate(void* ptr, size_t size, size_t alignment, MemLabelId label, int options, const char* file,
        int line);
    void Deallocate(void* ptr, MemLabelId label);
    void DeallocateUnknown(void* ptr);

    BaseAllocator* GetAllocator(MemLabelId label);
    BaseAllocator* FindAllocatorOfPointer(const void* ptr);
    MemLabelId GetCorrespondingLabel(MemLabelId label) const;
    BaseAllocator* GetAllocatorAtIndex(int index);
    BaseAllocator* GetFallbackAllocator() { return m_FallbackAllocator; }
    int GetAllocatorCount() const { return m_AllocatorCount; }

    size_t GetTotalAllocatedMemory();
    size_t GetTotalReservedMemory();

    void InitializeMainThread();
    void ThreadInitialize(size_t tempAllocatorSize);
    void ThreadCleanup();
    void FrameMaintenance(bool cleanup);
    void ThreadTempFrameMaintenance();

    void OutOfMemoryError(size_t size, size_t alignment, MemLabelId label, int line, const char* file);

    bool IsSetUp() const { return m_AllocatorsActive; }
    bool IsDebugAllocatorMode() const { return m_DebugAllocatorMode; }
    int GetPreSetupTempCount() const { return m_PreSetupTempCount; }

    // Places an object of type T in the manager's static region (no allocation).
    template<typename T, typename... Args>
    T* PlaceInStaticRegion(Args&&... args)
    {
        void* p = AllocateStaticRegion(sizeof(T), alignof(T));
        return new (p) T(static_cast<Args&&>(args)...);
    }

    // Bump allocation in the static region; running past its end is a fatal trap.
    static void* AllocateStaticRegion(size_t size, size_t alignment);

private:
    struct LabelEntry
    {
        BaseAllocator* allocator;
        // The allocator again when it is one of the manager's default heaps, else null.
        LudexDefaultAllocator<LowLevelAllocator>* heap;
        int32_t correspondingLabel;
    };

    void InitializeMainThreadAllocators();
    void InitializeAllocators();
    // How the frame pass calls an allocator: through its virtual method, or directly for the job
    // temp and thread temp allocators the manager makes itself.
    enum FramePass : uint8_t
    {
        kFramePassVirtual,
        kFramePassJobTemp,
        kFramePassThreadTemp,
    };
    void AddAllocator(BaseAllocator* allocator, FramePass pass = kFramePassVirtual);
    void SetAllLabels(BaseAllocator* allocator);
    // Fills each label's heap entry from the heaps the manager made (the last step of set-up).
    void FindLabelHeaps(LudexDefaultAllocator<LowLevelAllocator>* const* heaps, int count);
    void* AllocateWithOverflowCheck(size_t size, size_t alignment, MemLabelId label, int options, const char* file,
        int line, bool& overflow);

    LabelEntry m_Labels[kMemLabelCount];
    BaseAllocator* m_Allocators[kMaxAllocators];
    int32_t m_AllocatorCount;
    BaseAllocator* m_FrameAllocators[kMaxAllocators];  // the ones with frame maintenance
    FramePass m_FramePasses[kMaxAllocators];
    int32_t m_FrameAllocatorCount;
    BaseAllocator* m_ThreadTempAllocator;
    BaseAllocator* m_FallbackAllocator;
    BaseAllocator* m_DefaultAllocator;
    int32_t m_PreSetupTempCount;
    bool m_MainThreadInitialised;
    bool m_AllocatorsActive;
    bool m_DebugAllocatorMode;
    Mutex m_CustomLabelMutex;
    BaseAllocator* m_CustomAllocators[kMaxCustomLabels];
    int32_t m_CustomAllocatorCount;
};

// The protection mode that the "debugallocator" switch asks for, -1 when it is absent.
int GetDebugAllocatorSetting();

// The process's memory manager; the first call constructs it in static storage.
MemoryManager& GetMemoryManager();

// The allocator adaptor of the engine's standard containers.
template<typename T, MemLabelIdentifier Label = kMemSTLId, int Alignment = 16>
class stl_allocator
{
public:
    typedef T value_type;
    template<typename U>
    struct rebind
    {
        typedef stl_allocator<U, Label, Alignment> other;
    };

    stl_allocator() = default;
    template<typename U>
    stl_allocator(const stl_allocator<U, Label, Alignment>&)
    {
    }

    T* allocate(size_t n)
    {
        return static_cast<T*>(
            MallocInternal(n * sizeof(T), Alignment, MemLabelId(Label), 0, "Runtime/Allocator/STLAllocator", __LINE__));
    }
    void deallocate(T* p, size_t) { FreeWithLabel(p, MemLabelId(Label)); }

    template<typename U>
    bool operator==(const stl_allocator<U, Label, Alignment>&) const
    {
        return true;
    }
    template<typename U>
    bool operator!=(const stl_allocator<U, Label, Alignment>&) const
    {
        return false;
    }
};
