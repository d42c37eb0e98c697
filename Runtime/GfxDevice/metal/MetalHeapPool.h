// Metal heaps for resources placed by the device: kept by storage mode, size class and kind,
// found first fit (best fit for the largest class) or made on demand, and released once empty and
// unused for a while. Aliasable resources are marked so at the end of their frame.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "Platform/Metal/Metal.h"

struct MetalScratchAllocation;

class MetalHeapPool
{
public:
    MetalHeapPool();
    ~MetalHeapPool();
    MetalHeapPool(const MetalHeapPool&) = delete;
    MetalHeapPool& operator=(const MetalHeapPool&) = delete;

    // Heaps are used only when set (the device has heaps and the OS is new enough).
    void SetDevice(mtl::Device* device, bool hasHeaps);

    // A buffer placed in a heap, or nil (no heap support, no heap): callers fall back.
    mtl::Ref<mtl::Buffer> CreateBuffer(uint64_t length, uint64_t options, MetalScratchAllocation* record,
        bool aliasable);
    // A texture placed in a heap, else made by the device.
    mtl::Ref<mtl::Texture> CreateTexture(const mtl::Ref<mtl::TextureDescriptor>& descriptor, bool aliasable);
    void ReleaseTexture(const mtl::Ref<mtl::Texture>& texture);
    // Once per frame submission: releases heaps empty and unused for more than 60 frames.
    void FrameCleanup();
    // Marks this frame's aliasable resources so.
    void MakeAliasable();
    void Clear();

    // The size class (0 to 7) of a size.
    static int SizeClassOf(uint64_t size);
    size_t GetBufferHeapCount(int storageIndex, int sizeClass, int kind) const;
    size_t GetTextureHeapCount(int storageIndex, int sizeClass, int kind) const;

private:
    struct HeapEntry
    {
        mtl::Ref<mtl::Heap> heap;
        int32_t lastUseFrame;
    };
    typedef std::vector<HeapEntry> HeapList[6][8][3];

    mtl::Ref<mtl::Heap> FindHeap(HeapList& lists, int storageIndex, int kind, int sizeClass, uint64_t size,
        uint64_t alignment);
    mtl::Ref<mtl::Heap> FindOrCreateHeap(HeapList& lists, uint64_t options, int kind, int sizeClass, uint64_t size,
        uint64_t alignment);
    void CleanupList(HeapList& lists, bool textures);

    mtl::Device* m_Device = nullptr;
    bool m_HasHeaps = false;
    mutable std::recursive_mutex m_Lock;
    HeapList m_BufferHeaps;
    HeapList m_TextureHeaps;
    // The live textures of each texture heap.
    struct HeapTextures
    {
        mtl::Ref<mtl::Heap> heap;
        std::map<mtl::Texture*, mtl::Ref<mtl::Texture>> textures;
    };
    std::map<mtl::Heap*, HeapTextures> m_HeapTextures;
    std::deque<mtl::Ref<mtl::Resource>> m_AliasableQueue;
};
