/*
 * Places buffers and textures in Metal heaps, listed by storage index, size class and kind. Both
 * creation methods ask the device for the placed size and alignment, then go through
 * FindOrCreateHeap, which stamps the heap with the current frame. FrameCleanup drops heaps by that
 * stamp and their used size, while MakeAliasable drains the queue that creation fills. One mutex
 * guards the lists, the texture map and the queue. SetDevice has to come first, since without it
 * no heap is used.
 */
#include "Runtime/GfxDevice/metal/MetalHeapPool.h"

#include "Runtime/GfxDevice/metal/MetalFrameCounters.h"
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"

namespace
{
    const uint64_t kKiB = 1024, kMiB = 1024 * 1024;
    const uint64_t kHeapClassThresholds[7] = {16 * kKiB, 64 * kKiB, 256 * kKiB, 1 * kMiB, 4 * kMiB, 16 * kMiB,
        64 * kMiB};
    // Indexed by size class, each at least twice the class's threshold so that several resources
    // share a heap: a 200 KiB request is class 2 and gets a 2 MiB heap. Class 7 has no entry
    // because its heaps are made to measure.
    const uint64_t kNewHeapSizes[7] = {1 * kMiB, 2 * kMiB, 2 * kMiB, 4 * kMiB, 12 * kMiB, 32 * kMiB, 128 * kMiB};
    // Kind 0 holds plain buffers and textures, kind 1 textures that shaders write or passes render
    // to, kind 2 aliasable resources.
    const int kHeapAliasableKind = 2;

    int HeapStorageIndex(uint64_t options)
    {
        // The low four bits of the options are the CPU cache mode, the next four the storage mode.
        // Private storage (2) with cache mode 1 gives 1 + 2 * 2 = 5; FindOrCreateHeap gets both
        // back with / 2 and % 2.
        return int((options & 0xF) + 2 * ((options >> 4) & 0xF));
    }
}

MetalHeapPool::MetalHeapPool()
{
    Clear();
}

MetalHeapPool::~MetalHeapPool()
{
    Clear();
}

void MetalHeapPool::SetDevice(mtl::Device* device, bool hasHeaps)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_Device = device;
    // Support stays off without a device, which keeps CreateBuffer from reaching a null m_Device.
    m_HasHeaps = hasHeaps && device != nullptr;
}

int MetalHeapPool::SizeClassOf(uint64_t size)
{
    for (int i = 0; i < 7; ++i)
    {
        // Thresholds are inclusive: 16 KiB is class 0, one byte more is class 1, and anything
        // above 64 MiB is class 7.
        if (size <= kHeapClassThresholds[i])
            return i;
    }
    return 7;
}

size_t MetalHeapPool::GetBufferHeapCount(int storageIndex, int sizeClass, int kind) const
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return m_BufferHeaps[storageIndex][sizeClass][kind].size();
}

size_t MetalHeapPool::GetTextureHeapCount(int storageIndex, int sizeClass, int kind) const
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return m_TextureHeaps[storageIndex][sizeClass][kind].size();
}

mtl::Ref<mtl::Heap> MetalHeapPool::FindHeap(HeapList& lists, int storageIndex, int kind, int sizeClass, uint64_t size,
    uint64_t alignment)
{
    // The pointer it returns points into the vector, so it holds only until that list changes.
    // Asking for the largest aligned free range, not the total free space, passes over fragmented
    // heaps.
    const auto firstFit = [&](int sizeClassToSearch) -> HeapEntry* {
        for (HeapEntry& entry : lists[storageIndex][sizeClassToSearch][kind])
        {
            if (entry.heap->maxAvailableSizeWithAlignment(alignment) >= size)
                return &entry;
        }
        return nullptr;
    };
    HeapEntry* found = nullptr;
    // Aliasable resources stay within their own class.
    if (kind == kHeapAliasableKind)
        found = firstFit(sizeClass);
    else if (sizeClass < 7)
    {
        // Room in the next larger class is used up first, then the class's own heaps. Class 6
        // doesn't look upwards, because class 7 heaps are sized for single large requests.
        found = sizeClass <= 5 ? firstFit(sizeClass + 1) : nullptr;
        if (found == nullptr)
            found = firstFit(sizeClass);
    }
    else
    {
        uint64_t bestLeft = 0;
        for (HeapEntry& entry : lists[storageIndex][7][kind])
        {
            const uint64_t heapSize = entry.heap->size(), used = entry.heap->usedSize();
            // The second test also keeps the unsigned subtraction below from wrapping.
            if (entry.heap->maxAvailableSizeWithAlignment(alignment) < size || heapSize < size + used)
                continue;
            const uint64_t left = heapSize - size - used;
            // A heap qualifies when less than half of it would stay free, and the tightest wins.
            // For 100 MiB, an empty 150 MiB heap (50 left) will do, while an empty 250 MiB heap
            // (150 left) is refused.
            if (left < heapSize / 2 && (found == nullptr || left < bestLeft))
            {
                found = &entry;
                bestLeft = left;
            }
        }
    }
    if (found == nullptr)
        return mtl::Ref<mtl::Heap>();
    // The new stamp restarts the 60-frame wait in CleanupList.
    found->lastUseFrame = GetMetalFrameIndex();
    return found->heap;
}

mtl::Ref<mtl::Heap> MetalHeapPool::FindOrCreateHeap(HeapList& lists, uint64_t options, int kind, int sizeClass,
    uint64_t size, uint64_t alignment)
{
    const int storageIndex = HeapStorageIndex(options);
    const uint64_t storageMode = uint64_t(storageIndex / 2);
    // An index of 6 or more would run past the lists' first dimension. Managed storage (indices 2
    // and 3) gets no heap either.
    if (storageIndex >= 6 || (storageMode != mtl::kStorageModeShared && storageMode != mtl::kStorageModePrivate))
        return mtl::Ref<mtl::Heap>();
    mtl::Ref<mtl::Heap> heap = FindHeap(lists, storageIndex, kind, sizeClass, size, alignment);
    if (heap)
        return heap;
    const mtl::Class* heapClass = mtl::classNamed("MTLHeapDescriptor");
    mtl::Ref<mtl::HeapDescriptor> descriptor = heapClass
        ? mtl::RefCast<mtl::HeapDescriptor>(heapClass->alloc_init())
        : mtl::Ref<mtl::HeapDescriptor>();
    descriptor->setSize(sizeClass < 7 ? kNewHeapSizes[sizeClass] : size);
    descriptor->setStorageMode(storageMode);
    descriptor->setCpuCacheMode(uint64_t(storageIndex % 2));
    heap = m_Device->newHeapWithDescriptor(descriptor);
    // The heap is filed under the class of the request that made it, where requests one class
    // smaller also find it.
    if (heap)
        lists[storageIndex][sizeClass][kind].push_back(HeapEntry{heap, GetMetalFrameIndex()});
    return heap;
}

mtl::Ref<mtl::Buffer> MetalHeapPool::CreateBuffer(uint64_t length, uint64_t options, MetalScratchAllocation* record,
    bool aliasable)
{
    if (!m_HasHeaps)
        return mtl::Ref<mtl::Buffer>();
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    const mtl::SizeAndAlign sizeAndAlign = m_Device->heapBufferSizeAndAlignWithLength(length, options);
    const int kind = aliasable ? kHeapAliasableKind : 0;
    // The size class follows the requested length; the heap must hold the reported size.
    mtl::Ref<mtl::Heap> heap = FindOrCreateHeap(m_BufferHeaps, options, kind, SizeClassOf(length), sizeAndAlign.size,
        sizeAndAlign.align);
    mtl::Ref<mtl::Buffer> buffer = heap->newBufferWithLength(length, options);
    if (buffer && aliasable)
        m_AliasableQueue.push_back(buffer);
    if (buffer && record != nullptr)
    {
        record->buffer = buffer;
        record->storageMode = buffer->storageMode();
        record->contents = buffer->contents();
        record->offset = 0;
        record->size = uint32_t(length);
        record->frame = uint32_t(GetMetalFrameIndex());
    }
    return buffer;
}

mtl::Ref<mtl::Texture> MetalHeapPool::CreateTexture(const mtl::Ref<mtl::TextureDescriptor>& descriptor, bool aliasable)
{
    if (!m_HasHeaps)
        return m_Device ? m_Device->newTextureWithDescriptor(descriptor) : mtl::Ref<mtl::Texture>();
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    const uint64_t usage = descriptor->usage;
    // Aliasable wins over usage, so an aliasable render target goes to kind 2, not kind 1.
    const int kind = aliasable
        ? kHeapAliasableKind
        : ((usage & (mtl::kTextureUsageShaderWrite | mtl::kTextureUsageRenderTarget)) ? 1 : 0);
    const mtl::SizeAndAlign sizeAndAlign = m_Device->heapTextureSizeAndAlignWithDescriptor(descriptor);
    // Unlike for buffers, the class follows the size the device reports.
    mtl::Ref<mtl::Heap> heap = FindOrCreateHeap(m_TextureHeaps, descriptor->resourceOptions, kind,
        SizeClassOf(sizeAndAlign.size), sizeAndAlign.size, sizeAndAlign.align);
    if (!heap)
        return m_Device->newTextureWithDescriptor(descriptor);
    mtl::Ref<mtl::Texture> texture = heap->newTextureWithDescriptor(descriptor);
    if (texture)
    {
        // The map holds references to the heap and the texture. The texture's memory therefore
        // stays in use until ReleaseTexture, even if the caller lets go of it earlier.
        HeapTextures& entry = m_HeapTextures[heap.get()];
        entry.heap = heap;
        entry.textures[texture.get()] = texture;
        if (aliasable)
            m_AliasableQueue.push_back(texture);
    }
    return texture;
}

void MetalHeapPool::ReleaseTexture(const mtl::Ref<mtl::Texture>& texture)
{
    if (!m_HasHeaps || !texture)
        return;
    mtl::Ref<mtl::Heap> heap = texture->heap();
    // A texture made directly by the device has no heap and was not recorded.
    if (!heap)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    auto found = m_HeapTextures.find(heap.get());
    if (found != m_HeapTextures.end())
        found->second.textures.erase(texture.get());
}

void MetalHeapPool::CleanupList(HeapList& lists, bool textures)
{
    const int32_t frame = GetMetalFrameIndex();
    for (auto& byStorage : lists)
    {
        for (int sizeClass = 0; sizeClass < 8; ++sizeClass)
        {
            for (std::vector<HeapEntry>& list : byStorage[sizeClass])
            {
                for (auto it = list.begin(); it != list.end();)
                {
                    // Class 7 heaps may go as soon as they are empty. For the others, at frame 100
                    // a heap last used in frame 39 is stale and one used in frame 40 is kept.
                    const bool stale = sizeClass == 7 || it->lastUseFrame < frame - 60;
                    auto placed = m_HeapTextures.find(it->heap.get());
                    const bool holdsTextures = placed != m_HeapTextures.end() && !placed->second.textures.empty();
                    if (stale && it->heap->usedSize() == 0 && !(textures && holdsTextures))
                    {
                        // The map entry holds its own reference to the heap, so erasing the list
                        // entry alone would not free it.
                        if (placed != m_HeapTextures.end())
                            m_HeapTextures.erase(placed);
                        it = list.erase(it);
                    }
                    else
                        ++it;
                }
            }
        }
    }
}

void MetalHeapPool::FrameCleanup()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    CleanupList(m_BufferHeaps, false);
    CleanupList(m_TextureHeaps, true);
}

void MetalHeapPool::MakeAliasable()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    while (!m_AliasableQueue.empty())
    {
        // From here on the heap may place new resources over this one's memory, so its contents
        // must no longer be needed. The queue's reference keeps the resource alive until this
        // point.
        m_AliasableQueue.front()->makeAliasable();
        m_AliasableQueue.pop_front();
    }
}

void MetalHeapPool::Clear()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // Resources still waiting here are let go without being marked aliasable.
    m_AliasableQueue.clear();
    for (HeapList* lists : {&m_BufferHeaps, &m_TextureHeaps})
    {
        for (auto& byStorage : *lists)
            for (auto& byClass : byStorage)
                for (std::vector<HeapEntry>& list : byClass)
                    for (HeapEntry& entry : list)
                        m_HeapTextures.erase(entry.heap.get());
    }
}
