// Maps small resource ids (texture ids) to the device's native objects: a two-level table of
// 1,024 lazily allocated pages of 1,024 pointer slots, covering ids 0 to 0xFFFFF. Lookups take no
// lock and never allocate; only page creation is serialised.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/GfxDevice/utilities/GfxSemaphoreLock.h"

class GfxResourceIDMap
{
public:
    static constexpr uint32_t kPageBits = 10;
    static constexpr uint32_t kSlotsPerPage = 1u << kPageBits;
    static constexpr uint32_t kPageCount = 1024;
    static constexpr uint32_t kMaxID = kPageCount * kSlotsPerPage - 1;  // 1048575

    // With keepPagesOnDestroy the destructor leaves the pages alone (process-exit instances).
    explicit GfxResourceIDMap(bool keepPagesOnDestroy = false);
    ~GfxResourceIDMap();
    GfxResourceIDMap(const GfxResourceIDMap&) = delete;
    GfxResourceIDMap& operator=(const GfxResourceIDMap&) = delete;

    // Null for an id that was never set; an id above kMaxID logs an error and reads as null.
    void* GetResource(uint32_t id) const;
    // Storing null unregisters the id (its page stays). An id above kMaxID logs and stores nothing.
    void SetResource(uint32_t id, void* value);
    // Exchanges the values stored under the two ids.
    void SwapResources(uint32_t idA, uint32_t idB);
    // Frees every page. Only while no other thread uses the map.
    void FreeAllPages();

    bool HasPage(uint32_t pageIndex) const
    {
        return pageIndex < kPageCount && m_Pages[pageIndex].load(std::memory_order_acquire) != nullptr;
    }

private:
    void** AllocatePage(uint32_t pageIndex);
    static void LogOutOfRange(const char* operation, uint32_t id);

    std::atomic<void**> m_Pages[kPageCount];
    bool m_KeepPagesOnDestroy;
    GfxSemaphoreLock m_PageLock;
};

// The process-wide texture-id map that the devices read and write directly.
GfxResourceIDMap& GetTextureIdMap();
// A second map of the same kind, created and cleared with the first.
GfxResourceIDMap& GetAuxiliaryResourceIdMap();
