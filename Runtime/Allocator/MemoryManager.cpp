/*
 * Routes allocation requests, keyed by memory label, to a set of allocators that are built inside
 * a static buffer. GetMemoryManager creates the manager on first use; until InitializeMainThread
 * has run on the main thread, requests go to a fallback allocator that needs no set-up. After
 * that, a label table picks the allocator, temporary memory tries the calling thread's stack first
 * and spills to the TempOverflow label, and blocks released under the wrong label are traced to
 * their owner by address. The entry points at the end try cheap small-block paths before the
 * manager's general ones. ThreadCleanup on the main thread undoes the set-up, which may then be
 * run again.
 */
#include "Runtime/Allocator/MemoryManager.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/Allocator/DebugAllocator.h"
#include "Runtime/Allocator/IphoneNewLabelAllocator.h"
#include "Runtime/Allocator/LudexDefaultAllocator.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/TLSAllocator.h"
#include "Runtime/Allocator/ThreadsafeLinearAllocator.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/SystemInfo.h"

namespace MemoryManagerDetail
{
    // Static storage starts out null, so the inline job paths in the header stay off until
    // InitializeAllocators fills the entries. ThreadCleanup nulls them again.
    std::atomic<ThreadsafeLinearAllocator*> g_JobTempByLabel[kMemTempJobAsyncId + 1];
}

namespace
{
    // The manager and every allocator that set-up creates live here, so making them allocates nothing.
    constexpr size_t kStaticRegionSize = 128 * 1024;
    // Offsets are aligned relative to the start of this array, so its own 64-byte alignment is the
    // largest that AllocateStaticRegion can promise for an address.
    alignas(64) unsigned char s_StaticRegion[kStaticRegionSize];
    size_t s_StaticRegionUsed = 0;
    // Offset just past the manager and its fallback allocator. Teardown rewinds to it, so those
    // two survive while the space behind them is reused.
    size_t s_StaticRegionAfterManager = 0;
    MemoryManager* s_MemoryManager = nullptr;

    // True if size plus worst-case alignment padding plus 65537 bytes of headroom would wrap, so
    // allocators can add their own overhead to an accepted size. With alignment 16 the sum is size
    // + 15 + 65537, which makes SIZE_MAX - 65552 the largest size accepted.
    inline bool SizeOverflows(size_t size, size_t alignment)
    {
        size_t total;
        return __builtin_add_overflow(size, alignment - 1, &total) ||
            __builtin_add_overflow(total, size_t(65537), &total);
    }

    // Raises an alignment to at least 16 and leaves larger powers of two as they are: 4 gives (3 |
    // 15) + 1 = 16, and 64 gives (63 | 15) + 1 = 64.
    inline size_t AdjustAlignment(size_t alignment)
    {
        return ((alignment - 1) | 15) + 1;
    }

    // A caller that accepts failure gets a warning, any other a fatal error. The callers return
    // null afterwards, so they don't depend on the log call ending the program.
    void ReportOverflow(int options, const char* file, int line)
    {
        const int mode = (options & kAllocateOptionMayFail) ? kLogModeScriptingWarning : kLogModeFatalError;
        LogMessageWithMode("Overflow in memory allocator.", mode, file, line);
    }
}

namespace
{
    // Last resort of Reallocate for temporary labels whose own allocator could not resize the
    // block. On failure it returns null and the old block stays valid under its old label.
    void* MoveToTempOverflow(MemoryManager& mm, void* ptr, size_t size, size_t alignment, MemLabelId label, int options,
        const char* file, int line)
    {
        // The block stays with its own allocator, which cannot grow it: a TempOverflow block takes
        // its payload (or null leaves it as it was).
        BaseAllocator* owner = mm.FindAllocatorOfPointer(ptr);
        if (owner == nullptr)
        {
            LUDEX_LOG_ERROR("Cannot reallocate a block that no allocator owns (%p)", ptr);
            return nullptr;
        }
        // Moving the block to TempOverflow would gain nothing when it is there already, so it is
        // resized in place by its owner, and a failure is final and reported here.
        if (owner == mm.GetAllocator(kMemTempOverflow))
        {
            // Already a TempOverflow block (a thread without a stack made it).
            void* grown = owner->Reallocate(ptr, size, alignment);
            if (grown == nullptr && !(options & kAllocateOptionMayFail))
                mm.OutOfMemoryError(size, alignment, kMemTempOverflow, line, file);
            return grown;
        }
        // Allocate reports its own failure according to options, so a null needs no second report.
        void* p = mm.Allocate(size, alignment, kMemTempOverflow, options, file, line);
        if (p == nullptr)
            return nullptr;
        // The size has to be read while the old block is still live; the copy is the smaller of
        // the two sizes. Growing 100 bytes to 300 copies 100, shrinking 300 to 100 also copies
        // 100.
        const size_t oldSize = owner->GetPtrSize(ptr);
        std::memcpy(p, ptr, oldSize < size ? oldSize : size);
        mm.Deallocate(ptr, label);
        return p;
    }
}

// Bump allocation: the offset is rounded up and moved on, and single blocks are not given back.
// The alignment must be a power of two for the mask to work; with 100 bytes used and alignment 64,
// start is 163 & ~63 = 128.
void* MemoryManager::AllocateStaticRegion(size_t size, size_t alignment)
{
    size_t start = (s_StaticRegionUsed + alignment - 1) & ~(alignment - 1);
    // Running out is a sizing mistake in kStaticRegionSize rather than a run-time condition, and
    // no allocator exists yet to report through, so it stops at once.
    if (start + size > kStaticRegionSize)
        __builtin_trap();
    s_StaticRegionUsed = start + size;
    return s_StaticRegion + start;
}

// The pointer is tested and set without a lock, so the first call has to come before several
// threads allocate.
MemoryManager& GetMemoryManager()
{
    if (__builtin_expect(s_MemoryManager == nullptr, 0))
    {
        void* p = MemoryManager::AllocateStaticRegion(sizeof(MemoryManager), alignof(MemoryManager));
        s_MemoryManager = new (p) MemoryManager();
        // Taken after the constructor has run, because the constructor places the fallback
        // allocator in the region too and that must also survive a rewind.
        s_StaticRegionAfterManager = s_StaticRegionUsed;
    }
    return *s_MemoryManager;
}

// Leaves the manager usable straight away: all labels lead to the fallback allocator and
// m_AllocatorsActive is false, which keeps Allocate off the members that set-up fills in later.
MemoryManager::MemoryManager()
    : m_AllocatorCount(0)
    , m_FrameAllocatorCount(0)
    , m_ThreadTempAllocator(nullptr)
    , m_FallbackAllocator(nullptr)
    , m_DefaultAllocator(nullptr)
    , m_PreSetupTempCount(0)
    , m_MainThreadInitialised(false)
    , m_AllocatorsActive(false)
    , m_DebugAllocatorMode(false)
    , m_CustomAllocatorCount(0)
{
    std::memset(m_Allocators, 0, sizeof(m_Allocators));
    std::memset(m_CustomAllocators, 0, sizeof(m_CustomAllocators));
    // Not registered through AddAllocator, so ThreadCleanup does not destroy it. Code that walks
    // m_Allocators has to handle it separately.
    m_FallbackAllocator = PlaceInStaticRegion<IphoneNewLabelAllocator>("IOS new_delete");
    for (LabelEntry& e : m_Labels)
    {
        e.allocator = m_FallbackAllocator;
        e.heap = nullptr;
        e.correspondingLabel = 0;
    }
}

MemoryManager::~MemoryManager() {}

// Registration order matters: FindAllocatorOfPointer asks in this order and ThreadCleanup destroys
// in the reverse order. The pass must match the allocator's real type, since FrameMaintenance
// casts on the strength of it.
void MemoryManager::AddAllocator(BaseAllocator* allocator, FramePass pass)
{
    if (m_AllocatorCount >= kMaxAllocators)
        __builtin_trap();
    m_Allocators[m_AllocatorCount++] = allocator;
    if (allocator->HasFrameMaintenance())
    {
        // m_FramePasses and m_FrameAllocators run in parallel, so both are written at the same
        // index before the count moves on.
        m_FramePasses[m_FrameAllocatorCount] = pass;
        m_FrameAllocators[m_FrameAllocatorCount++] = allocator;
    }
}

// Clears the heap shortcut together with the allocator. A heap left behind would let
// AllocateSmallDefault serve a label from an allocator it no longer belongs to. The corresponding
// labels are not touched.
void MemoryManager::SetAllLabels(BaseAllocator* allocator)
{
    for (LabelEntry& e : m_Labels)
    {
        e.allocator = allocator;
        e.heap = nullptr;
    }
}

// Records, for labels served by one of the given heaps, the same allocator under its concrete
// type, which lets the small-block paths call it without going through BaseAllocator. It must run
// after the labels are assigned; a label changed later needs its heap updated as well.
void MemoryManager::FindLabelHeaps(LudexDefaultAllocator<LowLevelAllocator>* const* heaps, int count)
{
    for (LabelEntry& e : m_Labels)
    {
        e.heap = nullptr;
        for (int i = 0; i < count; ++i)
            if (e.allocator == heaps[i])
                e.heap = heaps[i];
    }
}

// Points all labels at the default heap first and then overrides the special ones, so a label
// without a rule of its own still has an allocator. Runs only outside debug allocator mode.
void MemoryManager::InitializeAllocators()
{
    typedef LudexDefaultAllocator<LowLevelAllocator> DefaultAllocator;
    DefaultAllocator* heap = PlaceInStaticRegion<DefaultAllocator>("ALLOC_DEFAULT");
    m_DefaultAllocator = heap;
    AddAllocator(m_DefaultAllocator);
    SetAllLabels(m_DefaultAllocator);

    // Job temp allocators: smaller blocks on devices with little memory.
    const int blockSize = SystemInfo::GetPhysicalMemoryMB() < 2048 ? 256 * 1024 : 1024 * 1024;
    struct JobTempSetup
    {
        const char* name;
        int lifetime;
        bool checkAge;
        // A negative id marks an unused slot.
        int labels[2];
    };
    const JobTempSetup jobTemp[] = {
        {"ALLOC_TEMP_JOB_1_FRAME", 1, true, {kMemTempJob1FrameId, -1}},
        {"ALLOC_TEMP_JOB_2_FRAMES", 2, true, {kMemTempJob2FrameId, -1}},
        {"ALLOC_TEMP_JOB_4_FRAMES", 4, true, {kMemTempJob4FrameId, kMemTempJobAllocId}},
        {"ALLOC_TEMP_JOB_ASYNC", 15, false, {kMemTempJobAsyncId, kMemTempBackgroundJobAllocId}},
    };
    for (const JobTempSetup& j : jobTemp)
    {
        BaseAllocator* a = PlaceInStaticRegion<ThreadsafeLinearAllocator>(blockSize, kJobTempMaxBlocks, j.lifetime,
            j.checkAge, j.name);
        AddAllocator(a, kFramePassJobTemp);
        for (int id : j.labels)
        {
            if (id >= 0)
            {
                m_Labels[id].allocator = a;
                // Switches on the inline job paths for this label. The table has
                // kMemTempJobAsyncId + 1 entries, so an id listed above must not be larger than
                // that.
                MemoryManagerDetail::g_JobTempByLabel[id].store(static_cast<ThreadsafeLinearAllocator*>(a),
                    std::memory_order_relaxed);
            }
        }
    }

    // A separate instance from the fallback of the same name: this one is registered, so it is
    // searched, counted and destroyed with the others.
    BaseAllocator* newDelete = PlaceInStaticRegion<IphoneNewLabelAllocator>("IOS new_delete");
    AddAllocator(newDelete);
    m_Labels[kMemNewDeleteId].allocator = newDelete;

    DefaultAllocator* gameObject = PlaceInStaticRegion<DefaultAllocator>("ALLOC_GAMEOBJECT");
    AddAllocator(gameObject);
    m_Labels[kMemBaseObjectId].allocator = gameObject;

    DefaultAllocator* gfx = PlaceInStaticRegion<DefaultAllocator>("ALLOC_GFX");
    AddAllocator(gfx);
    for (int id : {kMemDynamicGeometryId, kMemVertexDataId, kMemImmediateGeometryId, kMemGeometryId,
             kMemBatchedGeometryId, kMemTextureId})
        m_Labels[id].allocator = gfx;

    // Bootstrap memory stays with the fallback allocator, which outlives the teardown in
    // ThreadCleanup.
    m_Labels[kMemBootstrapId].allocator = m_FallbackAllocator;
    DefaultAllocator* const heaps[] = {heap, gameObject, gfx};
    FindLabelHeaps(heaps, 3);
}

// Returns -1 when the argument is absent, otherwise a protection mode. Only the first character
// counts: "0" gives no protection, "1" and "10" give read-only, and an empty or any other value
// gives no access.
int GetDebugAllocatorSetting()
{
    if (!HasCommandLineArgument("debugallocator"))
        return -1;
    const core::string value = GetCommandLineValue("debugallocator");
    if (!value.empty() && value[0] == '0')
        return DebugAllocator::kProtectionNone;
    if (!value.empty() && value[0] == '1')
        return DebugAllocator::kProtectionReadOnly;
    return DebugAllocator::kProtectionNoAccess;
}

// Builds either the debug allocator alone for all labels or the normal set, then the thread temp
// allocator in both cases. In debug mode the job table and the label heaps stay null, so the fast
// paths find nothing and requests reach the debug allocator through Allocate.
void MemoryManager::InitializeMainThreadAllocators()
{
    const int debugMode = GetDebugAllocatorSetting();
    if (debugMode >= 0)
    {
        BaseAllocator* debug = PlaceInStaticRegion<DebugAllocator>("ALLOC_DEBUG", debugMode);
        AddAllocator(debug);
        SetAllLabels(debug);
        m_DefaultAllocator = debug;
        m_DebugAllocatorMode = true;
    }
    if (!m_DebugAllocatorMode)
        InitializeAllocators();

    typedef TLSAllocator<StackAllocator> ThreadTempAllocator;
    m_ThreadTempAllocator = PlaceInStaticRegion<ThreadTempAllocator>("ALLOC_TEMP_THREAD");
    AddAllocator(m_ThreadTempAllocator, kFramePassThreadTemp);
    // In debug allocator mode the debug allocator keeps label 1 too.
    if (!m_DebugAllocatorMode)
    {
        m_Labels[kMemTempAllocId].allocator = m_ThreadTempAllocator;
        // FindLabelHeaps ran while this label still pointed at the default heap and stored that
        // heap here; it has to go now that the label has changed hands.
        m_Labels[kMemTempAllocId].heap = nullptr;
    }
    // Label 1 memory that must outlive a thread's temporary stack goes to label 3.
    m_Labels[kMemTempAllocId].correspondingLabel = kMemTempJobAllocId;
    // The flags are set last because m_AllocatorsActive makes Allocate leave the fallback and use
    // the tables filled in above.
    m_MainThreadInitialised = true;
    m_AllocatorsActive = true;
}

void MemoryManager::InitializeMainThread()
{
    if (m_MainThreadInitialised)
        return;
    // ThreadInitialize builds the allocators only if it finds itself on the main thread, so the
    // main thread must be known first.
    if (!Thread::HasMainThread())
        SetMainThreadID();
    ThreadInitialize(kMainThreadTempAllocatorSize);
}

// Called on the thread that is to get the stack. On the main thread the first call also builds the
// allocators; a worker that comes before that finds no thread temp allocator and goes without a
// stack.
void MemoryManager::ThreadInitialize(size_t tempAllocatorSize)
{
    if (Thread::IsMainThread() && !m_MainThreadInitialised)
        InitializeMainThreadAllocators();
    if (m_DebugAllocatorMode || m_ThreadTempAllocator == nullptr)
        return;  // no temporary stack: label 1 requests fall through to label 2
    if (TLSAllocator<StackAllocator>::GetCurrentStack() != nullptr)
        return;  // the thread has its stack already
    // The label given to the stack as its fallback: the job temp label on the main thread,
    // TempOverflow on other threads.
    const MemLabelId fallback = Thread::IsMainThread() ? kMemTempJobAlloc : kMemTempOverflow;
    void* memory = Allocate(sizeof(StackAllocator), 64, kMemManager, kAllocateOptionNone, __FILE__, __LINE__);
    // The thread can run without a stack; its temporary requests then go to TempOverflow.
    if (memory == nullptr)
        return;
    StackAllocator* stack = new (memory) StackAllocator(tempAllocatorSize, fallback, "ALLOC_TEMP_THREAD");
    m_ThreadTempAllocator->ThreadInitialize(stack);
}

// Each thread lets the allocators drop what they hold for it. On the main thread the whole set is
// then destroyed and the manager returns to its state before set-up, so other threads should have
// finished with their memory by then.
void MemoryManager::ThreadCleanup()
{
    for (int i = 0; i < m_AllocatorCount; ++i)
        m_Allocators[i]->ThreadCleanup();

    if (!Thread::IsMainThread() || !m_AllocatorsActive)
        return;

    // Cleared before the destructors run, so an allocation made while they run goes to the
    // fallback and not to an allocator being destroyed. The job table is emptied for the same
    // reason.
    m_ThreadTempAllocator = nullptr;
    m_AllocatorsActive = false;
    for (auto& a : MemoryManagerDetail::g_JobTempByLabel)
        a.store(nullptr, std::memory_order_relaxed);
    // Reverse order of registration, so the allocator registered first, the default heap or the
    // debug allocator, goes last.
    for (int i = m_AllocatorCount - 1; i >= 0; --i)
        m_Allocators[i]->~BaseAllocator();
    std::memset(m_Allocators, 0, sizeof(m_Allocators));
    m_AllocatorCount = 0;
    m_FrameAllocatorCount = 0;
    m_DefaultAllocator = nullptr;
    m_DebugAllocatorMode = false;
    // The label table still names destroyed allocators at this point; the fallback is the one left
    // to serve requests.
    SetAllLabels(m_FallbackAllocator);
    for (LabelEntry& e : m_Labels)
        e.correspondingLabel = 0;
    m_MainThreadInitialised = false;
    // The allocators' storage is the static region; it can be reused by a later set-up.
    s_StaticRegionUsed = s_StaticRegionAfterManager;
}

void MemoryManager::FrameMaintenance(bool cleanup)
{
    // The allocators made here are called directly: one indirect call site taking turns between
    // their targets would miss its prediction.
    typedef TLSAllocator<StackAllocator> ThreadTempAllocator;
    for (int i = 0; i < m_FrameAllocatorCount; ++i)
    {
        BaseAllocator* allocator = m_FrameAllocators[i];
        switch (m_FramePasses[i])
        {
            case kFramePassJobTemp:
                // The qualified name turns off virtual dispatch. The cast holds because
                // AddAllocator was given this pass for ThreadsafeLinearAllocator objects alone.
                static_cast<ThreadsafeLinearAllocator*>(allocator)->ThreadsafeLinearAllocator::FrameMaintenance(
                    cleanup);
                break;
            case kFramePassThreadTemp:
                static_cast<ThreadTempAllocator*>(allocator)->ThreadTempAllocator::FrameMaintenance(cleanup);
                break;
            default: allocator->FrameMaintenance(cleanup); break;
        }
    }
}

// Runs just the thread temp part of FrameMaintenance, without cleanup. Does nothing before set-up
// and after teardown.
void MemoryManager::ThreadTempFrameMaintenance()
{
    if (m_ThreadTempAllocator)
        m_ThreadTempAllocator->FrameMaintenance(false);
}

// Returns null for a custom label that is not registered and for ids between the built-in and
// custom ranges. Allocate and Reallocate replace that null with the default allocator.
BaseAllocator* MemoryManager::GetAllocator(MemLabelId label)
{
    // One lookup: in debug allocator mode every entry names the debug allocator.
    if (IsBuiltinLabel(label))
        return m_Labels[label.identifier].allocator;
    if (label.identifier < kMemFirstCustomLabelId)
        return nullptr;
    // Built-in labels are answered above without a lock; the custom table is read under one
    // because its count and entries must agree.
    Mutex::AutoLock lock(m_CustomLabelMutex);
    const int slot = label.identifier - kMemFirstCustomLabelId;
    return slot < m_CustomAllocatorCount ? m_CustomAllocators[slot] : nullptr;
}

// A stored 0 means the label has no counterpart and is returned unchanged. After set-up label 1
// answers with the job temp label.
MemLabelId MemoryManager::GetCorrespondingLabel(MemLabelId label) const
{
    if (IsBuiltinLabel(label) && m_Labels[label.identifier].correspondingLabel != 0)
        return MemLabelId::FromIdentifier(m_Labels[label.identifier].correspondingLabel);
    return label;
}

// Numbers the registered allocators first and the custom ones after them, with null past the end,
// which OutOfMemoryError uses to stop its loop. With 3 registered and 2 custom, index 4 is custom
// slot 1 and index 5 is null. The fallback allocator has no index.
BaseAllocator* MemoryManager::GetAllocatorAtIndex(int index)
{
    if (index < 0)
        return nullptr;
    if (index < m_AllocatorCount)
        return m_Allocators[index];
    index -= m_AllocatorCount;
    Mutex::AutoLock lock(m_CustomLabelMutex);
    return index < m_CustomAllocatorCount ? m_CustomAllocators[index] : nullptr;
}

size_t MemoryManager::GetTotalAllocatedMemory()
{
    // The fallback is not in m_Allocators, so it is added by hand.
    size_t total = m_FallbackAllocator->GetAllocatedBytes();
    for (int i = 0; i < m_AllocatorCount; ++i)
        total += m_Allocators[i]->GetAllocatedBytes();
    Mutex::AutoLock lock(m_CustomLabelMutex);
    for (int i = 0; i < m_CustomAllocatorCount; ++i)
        total += m_CustomAllocators[i]->GetAllocatedBytes();
    return total;
}

size_t MemoryManager::GetTotalReservedMemory()
{
    size_t total = m_FallbackAllocator->GetReservedBytes();
    for (int i = 0; i < m_AllocatorCount; ++i)
        total += m_Allocators[i]->GetReservedBytes();
    Mutex::AutoLock lock(m_CustomLabelMutex);
    for (int i = 0; i < m_CustomAllocatorCount; ++i)
        total += m_CustomAllocators[i]->GetReservedBytes();
    return total;
}

// Normalises the request, then picks the allocator. A null return has already been reported unless
// options allow failure or the allocators are not set up yet.
void* MemoryManager::Allocate(size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line)
{
    if (size == 0)
        size = 1;
    // Must come before the overflow check, which counts the padding of the final alignment.
    alignment = AdjustAlignment(alignment);
    if (__builtin_expect(SizeOverflows(size, alignment), 0))
    {
        ReportOverflow(options, file, line);
        return nullptr;
    }

    if (__builtin_expect(!m_AllocatorsActive, 0))
    {
        // Deallocate takes this back, so the count is the number of temporary blocks made before
        // set-up and not yet freed.
        if (IsTempLabel(label))
            ++m_PreSetupTempCount;
        return m_FallbackAllocator->Allocate(size, alignment);
    }

    if (label.identifier == kMemTempAllocId)
    {
        if (m_ThreadTempAllocator)
        {
            if (void* p = m_ThreadTempAllocator->Allocate(size, alignment))
                return p;
        }
        // The stack gave nothing, because the thread has none or the request did not fit. The
        // second call uses another label, so it cannot come back to this branch, and it reports
        // its own failure.
        return Allocate(size, alignment, kMemTempOverflow, options, file, line);
    }

    BaseAllocator* allocator = GetAllocator(label);
    if (allocator == nullptr)
        allocator = m_DefaultAllocator;  // a custom label nobody registered
    void* p = allocator->Allocate(size, alignment);
    if (__builtin_expect(p == nullptr, 0) && !(options & kAllocateOptionMayFail))
        OutOfMemoryError(size, alignment, label, line, file);
    return p;
}

// Null means that this shortcut does not apply, not that memory ran out; the caller goes on to the
// full path.
inline void* MemoryManager::AllocateSmallDefault(size_t size, size_t alignment, MemLabelId label)
{
    // The same choice as Allocate's: a set-up manager, a label its table maps to one of its heaps.
    if (!IsBuiltinLabel(label) || !m_AllocatorsActive)
        return nullptr;
    LudexDefaultAllocator<LowLevelAllocator>* heap = m_Labels[label.identifier].heap;
    return heap != nullptr ? heap->AllocateSmall(size, alignment) : nullptr;
}

// Narrower than AllocateSmallDefault: it takes a small block that was freed earlier or gives null,
// which keeps the first attempt in MallocInternalOutOfLine short.
inline void* MemoryManager::AllocateSmallFreed(size_t size, size_t alignment, MemLabelId label)
{
    if (!IsBuiltinLabel(label) || !m_AllocatorsActive)
        return nullptr;
    LudexDefaultAllocator<LowLevelAllocator>* heap = m_Labels[label.identifier].heap;
    return heap != nullptr ? heap->AllocateSmallFreed(size, alignment) : nullptr;
}

// Mirrors Allocate's choices. For ordinary labels the label is a hint that is tried first; for
// temporary labels other than label 1 it must be right, since the block goes to that allocator
// without a search.
void MemoryManager::Deallocate(void* ptr, MemLabelId label)
{
    if (ptr == nullptr)
        return;
    if (__builtin_expect(!m_AllocatorsActive, 0))
    {
        if (IsTempLabel(label))
            --m_PreSetupTempCount;
        DeallocateUnknown(ptr);
        return;
    }
    if (!IsTempLabel(label))
    {
        BaseAllocator* allocator = GetAllocator(label);
        // TryDeallocate refuses blocks it does not own. A null allocator is an unregistered custom
        // label, whose blocks Allocate took from the default allocator, so the owner search finds
        // them.
        if (allocator == nullptr || !allocator->TryDeallocate(ptr))
            DeallocateUnknown(ptr);
        return;
    }
    if (label.identifier == kMemTempAllocId)
    {
        if (m_ThreadTempAllocator && m_ThreadTempAllocator->TryDeallocate(ptr))
            return;
        // A label 1 block that the stack does not claim came from the spill in Allocate, so it is
        // freed where that went.
        label = kMemTempOverflow;
    }
    GetAllocator(label)->Deallocate(ptr);
}

void MemoryManager::DeallocateUnknown(void* ptr)
{
    if (ptr == nullptr)
        return;
    if (BaseAllocator* owner = FindAllocatorOfPointer(ptr))
    {
        owner->Deallocate(ptr);
        return;
    }
    // While the allocators are down, a block without an owner is left alone: it may lie in memory
    // of an allocator already destroyed, which std::free cannot take.
    if (m_AllocatorsActive)
        std::free(ptr);
}

// Linear search by address, so it is kept for blocks whose label did not lead to their owner.
// Returns null if nobody claims the pointer.
BaseAllocator* MemoryManager::FindAllocatorOfPointer(const void* ptr)
{
    if (ptr == nullptr)
        return nullptr;
    for (int i = 0; i < m_AllocatorCount; ++i)
        if (m_Allocators[i]->CheckIntegrity() && m_Allocators[i]->Contains(ptr))
            return m_Allocators[i];
    if (m_FallbackAllocator->Contains(ptr))
        return m_FallbackAllocator;
    {
        Mutex::AutoLock lock(m_CustomLabelMutex);
        for (int i = 0; i < m_CustomAllocatorCount; ++i)
            if (m_CustomAllocators[i]->Contains(ptr))
                return m_CustomAllocators[i];
    }
    // This allocator is registered as well, but the loop above skips it if CheckIntegrity fails;
    // here it is asked without that condition.
    if (m_ThreadTempAllocator && m_ThreadTempAllocator->Contains(ptr))
        return m_ThreadTempAllocator;
    return nullptr;
}

// Null acts as an allocation and size 0 as a free that returns null, unlike Allocate, where size 0
// gives a block. When resizing fails, the paths that copy leave the old block untouched, so a
// caller must keep its old pointer until it has a new one.
void* MemoryManager::Reallocate(void* ptr, size_t size, size_t alignment, MemLabelId label, int options,
    const char* file, int line)
{
    if (ptr == nullptr)
        return Allocate(size, alignment, label, options, file, line);
    if (size == 0)
    {
        Deallocate(ptr, label);
        return nullptr;
    }
    alignment = AdjustAlignment(alignment);
    if (__builtin_expect(SizeOverflows(size, alignment), 0))
    {
        ReportOverflow(options, file, line);
        return nullptr;
    }

    if (__builtin_expect(!m_AllocatorsActive, 0))
    {
        // Labels mean little before set-up, so the owner is found by address. A failure in this
        // branch is returned without a report.
        BaseAllocator* owner = FindAllocatorOfPointer(ptr);
        if (owner == nullptr)
        {
            LUDEX_LOG_ERROR("Cannot reallocate a block that no allocator owns (%p)", ptr);
            return nullptr;
        }
        return owner->Reallocate(ptr, size, alignment);
    }

    if (!IsTempLabel(label))
    {
        BaseAllocator* allocator = GetAllocator(label);
        if (allocator == nullptr)
            allocator = m_DefaultAllocator;
        bool owned;
        // owned separates the two meanings of null: with it set the allocator has the block but
        // could not resize it, without it the block belongs elsewhere.
        void* p = allocator->TryReallocate(ptr, size, alignment, owned);
        if (owned)
        {
            if (p == nullptr && !(options & kAllocateOptionMayFail))
                OutOfMemoryError(size, alignment, label, line, file);
            return p;
        }
        // The block was made elsewhere: move it to this label's allocator. Only a size known from
        // its owner is copied; a block that no allocator owns has no known size and stays put.
        BaseAllocator* owner = FindAllocatorOfPointer(ptr);
        if (owner == nullptr)
        {
            LUDEX_LOG_ERROR("Cannot reallocate a block that no allocator owns (%p)", ptr);
            return nullptr;
        }
        const size_t oldSize = owner->GetPtrSize(ptr);
        p = Allocate(size, alignment, label, options, file, line);
        if (p == nullptr)
            return nullptr;
        std::memcpy(p, ptr, oldSize < size ? oldSize : size);
        // Freed through the owner directly, because the label's allocator has just said that the
        // block is not its own.
        owner->Deallocate(ptr);
        return p;
    }

    if (label.identifier != kMemTempOverflowId)
    {
        // Label 1 names the stack allocator explicitly, since in debug allocator mode the table
        // gives the debug allocator for it.
        BaseAllocator* allocator = label.identifier == kMemTempAllocId ? m_ThreadTempAllocator : GetAllocator(label);
        if (allocator != nullptr)
        {
            // Null is not yet an error here, as the block can still move to TempOverflow.
            if (void* p = allocator->Reallocate(ptr, size, alignment))
                return p;
        }
        return MoveToTempOverflow(*this, ptr, size, alignment, label, options, file, line);
    }
    void* p = GetAllocator(label)->Reallocate(ptr, size, alignment);
    if (p == nullptr && !(options & kAllocateOptionMayFail))
        OutOfMemoryError(size, alignment, label, line, file);
    return p;
}

// Writes a report of the failed request with a usage line for each allocator, and logs it as
// fatal. It has to work with almost no memory left, so a small stack buffer stands in if the large
// one cannot be had, and the allocator list is then left out.
void MemoryManager::OutOfMemoryError(size_t size, size_t alignment, MemLabelId label, int line, const char* file)
{
    constexpr size_t kBigBufferSize = 32 * 1024;
    char smallBuffer[512];
    // The may-fail option is essential: without it a failure of this 32 KB request would call
    // OutOfMemoryError again without end.
    char* bigBuffer = static_cast<char*>(
        Allocate(kBigBufferSize, 16, kMemTempAlloc, kAllocateOptionMayFail, file, line));
    char* buffer = bigBuffer ? bigBuffer : smallBuffer;
    const size_t bufferSize = bigBuffer ? kBigBufferSize : sizeof(smallBuffer);

    static const char kShortText[] = "Could not allocate memory: System out of memory!\n";
    int n = std::snprintf(buffer, bufferSize,
        "Could not allocate memory: System out of memory!\nTrying to allocate: %zuB with %zu alignment. MemoryLabel: %s\nAllocation happened at: Line:%d in %s\n",
        size, alignment, GetMemLabelName(label), line, file ? file : "");
    // snprintf returns the length it wanted, so a value of bufferSize or more means the text was
    // cut, for example by a long file path; the fixed short text replaces it.
    if (n < 0 || static_cast<size_t>(n) >= bufferSize)
    {
        std::memcpy(buffer, kShortText, sizeof(kShortText));
        n = static_cast<int>(sizeof(kShortText) - 1);
    }

    size_t used = static_cast<size_t>(n);
    if (bigBuffer && bufferSize - used >= 18)
    {
        // The heading is 17 characters plus the terminator. used grows by 17, so the next line
        // overwrites the terminator and the text stays one string.
        std::memcpy(buffer + used, "Memory overview\n\n", 18);
        used += 17;
        for (int i = 0;; ++i)
        {
            BaseAllocator* a = GetAllocatorAtIndex(i);
            if (a == nullptr)
                break;
            char lineText[256];
            int len = std::snprintf(lineText, sizeof(lineText), "[ %s ] used: %zuB | peak: %zuB | reserved: %zuB \n",
                a->GetName(), a->GetAllocatedBytes(), a->GetPeakBytes(), a->GetReservedBytes());
            if (len < 0 || len >= static_cast<int>(sizeof(lineText)))
                continue;
            // Leaves room for the terminator: with used at 32700 of 32768, a line of 67 characters
            // fits exactly and one of 68 ends the list.
            if (used + static_cast<size_t>(len) >= bufferSize)
                break;
            std::memcpy(buffer + used, lineText, static_cast<size_t>(len) + 1);
            used += static_cast<size_t>(len);
        }
    }

    // Printed before the fatal log call, so the report is out even if that call does not return.
    ConsolePrintf("%s", buffer);
    LogMessageWithMode(buffer, kLogModeError | kLogModeFatal | kLogModeOutOfMemory, file, line);

    if (bigBuffer)
        Deallocate(bigBuffer, kMemTempAlloc);
}

// Entry points ---------------------------------------------------------------------------------

namespace
{
    // Kept out of line so that the check for and creation of the manager add nothing to the
    // callers' fast paths.
    __attribute__((noinline)) void* AllocateSlow(size_t size, size_t alignment, MemLabelId label, int options,
        const char* file, int line)
    {
        return GetMemoryManager().Allocate(size, alignment, label, options, file, line);
    }
    __attribute__((noinline)) void DeallocateSlow(void* ptr, MemLabelId label)
    {
        GetMemoryManager().Deallocate(ptr, label);
    }
    // MallocInternalOutOfLine past its common case.
    __attribute__((noinline)) void* MallocOutOfLineRest(size_t size, size_t alignment, MemLabelId label, int options,
        const char* file, int line)
    {
        // The call site has tried the thread's stack for alignments up to 16 and the thread's job block
        // for every alignment; scratch memory with a larger alignment that fits the stack takes no other step.
        if (label.identifier == kMemTempAllocId && alignment > StackAllocator::kHeaderSize)
        {
            if (StackAllocator* stack = TLSAllocator<StackAllocator>::GetCurrentStack())
            {
                // The call site passes on the raw size and alignment, so both are normalised here
                // as Allocate would do.
                if (void* p = stack->AllocateInBlock(size ? size : 1, AdjustAlignment(alignment)))
                    return p;
            }
        }
        else if (label.identifier != kMemTempAllocId)
        {
            // Skipped for label 1, whose requests belong to the stack or TempOverflow and not to a
            // label heap.
            if (void* p = GetMemoryManager().AllocateSmallDefault(size, alignment, label))
                return p;
        }
        return AllocateSlow(size, alignment, label, options, file, line);
    }
}

void* MallocInternalOutOfLine(size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line)
{
    // The common case first, with no call on its way (so it saves no registers): a freed small block of
    // the thread's cache. The manager exists once anything was allocated; the rest makes it otherwise.
    if (label.identifier != kMemTempAllocId && s_MemoryManager != nullptr)
    {
        if (void* p = s_MemoryManager->AllocateSmallFreed(size, alignment, label))
            return p;
    }
    return MallocOutOfLineRest(size, alignment, label, options, file, line);
}

// Goes straight to the manager without the inline shortcuts. Options are 0, so the may-fail flag
// is off and a failure is reported as an error. Note that the label comes before the alignment
// here.
void* MallocWithLabel(size_t size, MemLabelId label, size_t alignment, const char* file, int line)
{
    return GetMemoryManager().Allocate(size, alignment, label, 0, file, line);
}

void* CallocInternal(size_t count, size_t size, size_t alignment, MemLabelId label, int options, const char* file,
    int line)
{
    size_t total;
    // Allocate sees only the product, so a wrap must be caught here: with 64-bit sizes, 2^32
    // elements of 2^32 bytes would wrap to 0 and yield a tiny block.
    if (__builtin_mul_overflow(count, size, &total))
    {
        ReportOverflow(options, file, line);
        return nullptr;
    }
    void* p = GetMemoryManager().Allocate(total, alignment, label, options, file, line);
    // Clears the requested bytes and no more; for a total of 0 the block is valid but nothing in
    // it is set.
    if (p)
        std::memset(p, 0, total);
    return p;
}

void* ReallocInternal(void* ptr, size_t size, size_t alignment, MemLabelId label, int options, const char* file,
    int line)
{
    return GetMemoryManager().Reallocate(ptr, size, alignment, label, options, file, line);
}

// The call site has already offered the block to the thread's stack and job block.
void FreeWithLabelOutOfLine(void* ptr, MemLabelId label)
{
    DeallocateSlow(ptr, label);
}

// Bypasses the manager, so allocators can call it while they are serving a request themselves. The
// block must go back through std::free, not through a label.
void* CallocChecked(size_t count, size_t size)
{
    size_t total;
    if (count != 0 && __builtin_mul_overflow(count, size, &total))
    {
        LogMessageWithMode("Overflow in memory allocator.", kLogModeFatalError, __FILE__, __LINE__);
        return nullptr;
    }
    return std::calloc(count, size);
}
