/*
 * Stores native object pointers under small ids in a two-level table. The upper bits of an id pick
 * a page and the lower ten bits pick a slot in it. Reads go straight through the atomic page
 * pointers, and a write to a missing page creates it under the lock. Two process-wide maps are
 * built at runtime initialisation and emptied at cleanup.
 */
#include "Runtime/GfxDevice/GfxResourceIDMap.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    constexpr size_t kPageBytes = GfxResourceIDMap::kSlotsPerPage * sizeof(void*);

    // Keeps the low ten bits as the slot number: id 2049 is page 2 (2049 >> 10), slot 1.
    void** SlotsOf(void** page, uint32_t id)
    {
        return page + (id & (GfxResourceIDMap::kSlotsPerPage - 1));
    }
}

GfxResourceIDMap::GfxResourceIDMap(bool keepPagesOnDestroy) : m_KeepPagesOnDestroy(keepPagesOnDestroy)
{
    for (uint32_t i = 0; i < kPageCount; ++i)
        m_Pages[i].store(nullptr, std::memory_order_relaxed);
}

GfxResourceIDMap::~GfxResourceIDMap()
{
    if (!m_KeepPagesOnDestroy)
        FreeAllPages();
}

void GfxResourceIDMap::LogOutOfRange(const char* operation, uint32_t id)
{
    constexpr int kOutOfRangeLogLine = 109;
    LUDEX_LOG_AT(kLogModeError, "Runtime/GfxDevice/GfxResourceIDMap", kOutOfRangeLogLine,
        "Resource ID out of range in %s: %u (max is %u)", operation, id, kMaxID);
}

void* GfxResourceIDMap::GetResource(uint32_t id) const
{
    if (id > kMaxID)
    {
        LogOutOfRange("GetResource", id);
        return nullptr;
    }
    // This acquire pairs with the release store in AllocatePage, so a reader that sees the page
    // also sees its zeroed slots.
    void** page = m_Pages[id >> kPageBits].load(std::memory_order_acquire);
    if (page == nullptr)
        return nullptr;
    return __atomic_load_n(SlotsOf(page, id), __ATOMIC_RELAXED);
}

void GfxResourceIDMap::SetResource(uint32_t id, void* value)
{
    if (id > kMaxID)
    {
        LogOutOfRange("SetResource", id);
        return;
    }
    void** page = m_Pages[id >> kPageBits].load(std::memory_order_acquire);
    // Even storing null creates a missing page.
    if (page == nullptr)
        page = AllocatePage(id >> kPageBits);
    // The relaxed store keeps the pointer whole but does not order writes to the object behind it.
    __atomic_store_n(SlotsOf(page, id), value, __ATOMIC_RELAXED);
}

void** GfxResourceIDMap::AllocatePage(uint32_t pageIndex)
{
    GfxSemaphoreLock::AutoLock lock(m_PageLock);
    // Looks again under the lock, since another thread may have created the page after the caller
    // found none; a second page would lose the ids stored in the first.
    void** page = m_Pages[pageIndex].load(std::memory_order_acquire);
    if (page == nullptr)
    {
        page = static_cast<void**>(LUDEX_MALLOC_ALIGNED(kMemGfxDevice, kPageBytes, 64));
        std::memset(static_cast<void*>(page), 0, kPageBytes);
        // Published only after the memset, or lock-free readers could pick up garbage pointers.
        m_Pages[pageIndex].store(page, std::memory_order_release);
    }
    return page;
}

void GfxResourceIDMap::SwapResources(uint32_t idA, uint32_t idB)
{
    void* a = GetResource(idA);
    void* b = GetResource(idB);
    SetResource(idA, b);
    SetResource(idB, a);
}

void GfxResourceIDMap::FreeAllPages()
{
    for (uint32_t i = 0; i < kPageCount; ++i)
    {
        LUDEX_FREE(kMemGfxDevice, m_Pages[i].load(std::memory_order_relaxed));
        // Nulling the entry prevents a second free and lets a later SetResource build the page
        // anew.
        m_Pages[i].store(nullptr, std::memory_order_relaxed);
    }
}

GfxResourceIDMap& GetTextureIdMap()
{
    static GfxResourceIDMap s_Map(true);
    return s_Map;
}

GfxResourceIDMap& GetAuxiliaryResourceIdMap()
{
    static GfxResourceIDMap s_Map(true);
    return s_Map;
}

namespace
{
    // Graphics shutdown frees the pages of both maps; at process exit they are left alone.
    void FreeResourceIdMapPages(void*)
    {
        GetTextureIdMap().FreeAllPages();
        GetAuxiliaryResourceIdMap().FreeAllPages();
    }

    void CreateResourceIdMaps(void*)
    {
        // Called only to construct the static maps early.
        GetTextureIdMap();
        GetAuxiliaryResourceIdMap();
    }

    RegisterRuntimeInitializeAndCleanup s_ResourceIdMapRegistration(CreateResourceIdMaps, FreeResourceIdMapPages);
}
