// Bullet's own memory (its arrays, pools, pair caches, shapes and worlds): every block comes from the
// foundation's allocator while there is one, else from the C library. Bullet has no way to go on
// without a block it asks for (it writes through what it gets), so a request that cannot be met is
// reported through the foundation's error callback and ends the process instead of answering null.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <LinearMath/btAlignedAllocator.h>

#include "Platform/PhysicsKit/PxBulletKit.h"

namespace physx
{
    namespace
    {
        // Just before each block: the allocator it came from (null: the C library) and the block it
        // was carved from, so a block goes back where it came from whichever foundation is current.
        struct BlockHeader
        {
            PxAllocatorCallback* owner;
            void* raw;
        };
        constexpr size_t kMinimumAlignment = 16;

        std::atomic<PxAllocatorCallback*> g_Allocator{nullptr};
        std::atomic<PxErrorCallback*> g_Errors{nullptr};

        [[noreturn]] void OutOfMemory(size_t size)
        {
            char message[200];
            std::snprintf(message, sizeof(message),
                "Out of memory: the physics kit could not get %zu bytes for the simulation, which cannot go on "
                "without them.",
                size);
            if (PxErrorCallback* errors = g_Errors.load(std::memory_order_acquire))
                errors->reportError(PxErrorCode::eOUT_OF_MEMORY, message, __FILE__, __LINE__);
            else
                std::fprintf(stderr, "%s\n", message);
            std::fflush(nullptr);
            std::abort();
        }

        void* AllocateAligned(size_t size, int alignment)
        {
            size_t align = alignment > int(kMinimumAlignment) ? size_t(alignment) : kMinimumAlignment;
            if ((align & (align - 1)) != 0)
                align = kMinimumAlignment;
            // Room for the header and for aligning whatever the allocator hands out.
            const size_t extra = sizeof(BlockHeader) + align - 1;
            if (size > SIZE_MAX - extra)
                OutOfMemory(size);
            PxAllocatorCallback* owner = g_Allocator.load(std::memory_order_acquire);
            void* raw = owner
                ? owner->allocate(size + extra, "Bullet block", __FILE__, __LINE__)
                : std::malloc(size + extra);
            if (!raw)
                OutOfMemory(size + extra);
            const uintptr_t user = (uintptr_t(raw) + sizeof(BlockHeader) + align - 1) & ~uintptr_t(align - 1);
            BlockHeader* header = reinterpret_cast<BlockHeader*>(user) - 1;
            header->owner = owner;
            header->raw = raw;
            return reinterpret_cast<void*>(user);
        }

        void* Allocate(size_t size)
        {
            return AllocateAligned(size, int(kMinimumAlignment));
        }

        void Free(void* block)
        {
            if (!block)
                return;
            const BlockHeader* header = static_cast<const BlockHeader*>(block) - 1;
            if (header->owner)
                header->owner->deallocate(header->raw);
            else
                std::free(header->raw);
        }

        // Installed before anything can ask Bullet for memory, and never taken out: a block made by
        // Bullet's own allocator would not have the header.
        struct BulletMemoryHooks
        {
            BulletMemoryHooks()
            {
                btAlignedAllocSetCustom(&Allocate, &Free);
                btAlignedAllocSetCustomAligned(&AllocateAligned, &Free);
            }
        };
        const BulletMemoryHooks g_Hooks;
    }

    namespace
    {
        // A slab of actor slots, each an actor (with its Bullet body inside) followed by the slab it
        // belongs to. Slots are handed out in address order, then reused as they are freed; a slab goes
        // back once none of its actors is live.
        constexpr size_t kActorSize = sizeof(BtRigidDynamic) > sizeof(BtRigidStatic)
            ? sizeof(BtRigidDynamic)
            : sizeof(BtRigidStatic);
        constexpr size_t kActorSlot = (kActorSize + sizeof(void*) + 63) & ~size_t(63);
        constexpr int kActorsPerSlab = 64;

        struct ActorSlab
        {
            alignas(64) unsigned char slots[kActorsPerSlab][kActorSlot];
            void* block;  // what the allocator gave, the slab aligned inside it
            ActorSlab* previous;
            ActorSlab* next;
            void* freeSlots;  // freed slots, each holding the next
            int used;         // slots handed out from the start at least once
            int live;
        };

        std::mutex g_ActorLock;
        ActorSlab* g_RoomyActorSlabs = nullptr;  // the slabs with a slot to give

        ActorSlab*& SlabOfSlot(void* slot)
        {
            return *reinterpret_cast<ActorSlab**>(static_cast<unsigned char*>(slot) + kActorSize);
        }

        void LinkRoomy(ActorSlab* slab)
        {
            slab->previous = nullptr;
            slab->next = g_RoomyActorSlabs;
            if (g_RoomyActorSlabs)
                g_RoomyActorSlabs->previous = slab;
            g_RoomyActorSlabs = slab;
        }

        void UnlinkRoomy(ActorSlab* slab)
        {
            (slab->previous ? slab->previous->next : g_RoomyActorSlabs) = slab->next;
            if (slab->next)
                slab->next->previous = slab->previous;
        }
    }

    void* TakeActorSlot()
    {
        std::lock_guard<std::mutex> lock(g_ActorLock);
        ActorSlab* slab = g_RoomyActorSlabs;
        if (!slab)
        {
            void* block = KitAllocate(sizeof(ActorSlab) + alignof(ActorSlab) - 1, "kit actors");
            if (!block)
                return nullptr;
            const uintptr_t aligned = (uintptr_t(block) + alignof(ActorSlab) - 1) & ~uintptr_t(alignof(ActorSlab) - 1);
            slab = reinterpret_cast<ActorSlab*>(aligned);
            slab->block = block;
            slab->freeSlots = nullptr;
            slab->used = 0;
            slab->live = 0;
            LinkRoomy(slab);
        }
        void* slot;
        if (slab->freeSlots)
        {
            slot = slab->freeSlots;
            slab->freeSlots = *static_cast<void**>(slot);
        }
        else
            slot = slab->slots[slab->used++];
        SlabOfSlot(slot) = slab;
        if (++slab->live == kActorsPerSlab)
            UnlinkRoomy(slab);
        return slot;
    }

    void GiveActorSlot(void* slot)
    {
        std::lock_guard<std::mutex> lock(g_ActorLock);
        ActorSlab* slab = SlabOfSlot(slot);
        if (slab->live-- == kActorsPerSlab)
            LinkRoomy(slab);
        if (slab->live == 0)
        {
            UnlinkRoomy(slab);
            KitFree(slab->block);
            return;
        }
        *static_cast<void**>(slot) = slab->freeSlots;
        slab->freeSlots = slot;
    }

    void SetBulletMemoryHost(PxAllocatorCallback* allocator, PxErrorCallback* errors)
    {
        g_Allocator.store(allocator, std::memory_order_release);
        g_Errors.store(errors, std::memory_order_release);
    }
}
