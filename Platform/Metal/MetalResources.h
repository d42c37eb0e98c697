// The Metal stand-in's resources: buffers, textures, heaps and fences (see Metal.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Metal/MetalObject.h"

namespace mtl
{
    // Resource options: CPU cache mode in bits 0-3, storage mode in bits 4-7.
    enum : uint64_t
    {
        kResourceCPUCacheModeWriteCombined = 1,
        kResourceStorageModeShared = 0,
        kResourceStorageModeManaged = 16,
        kResourceStorageModePrivate = 32,
        kResourceStorageModeMemoryless = 48,
    };
    enum : uint64_t
    {
        kStorageModeShared = 0,
        kStorageModeManaged = 1,
        kStorageModePrivate = 2,
        kStorageModeMemoryless = 3,
    };
    enum : uint64_t
    {
        kTextureUsageShaderRead = 1,
        kTextureUsageShaderWrite = 2,
        kTextureUsageRenderTarget = 4,
    };

    class Heap;
    class RenderPipelineState;
    class ComputePipelineState;

    class Resource : public Object
    {
    public:
        static Resource& Nil();
        uint64_t resourceOptions() const { return m_Options; }
        uint64_t storageMode() const { return (m_Options >> 4) & 0xF; }
        uint64_t cpuCacheMode() const { return m_Options & 0xF; }
        Ref<Heap> heap() const;
        bool isAliasable() const;
        // The heap may place later resources over this one's memory.
        void makeAliasable();
        ~Resource() override;

    protected:
        uint64_t m_Options = 0;
        Heap* m_Heap = nullptr;  // strong, by hand
        uint64_t m_HeapOffset = 0;
        uint64_t m_HeapSize = 0;
        bool m_Aliasable = false;
        friend class Heap;
    };

    class Texture;
    class TextureDescriptor;

    class Buffer : public Resource
    {
    public:
        Buffer() = default;
        Buffer(uint64_t length, uint64_t options);
        static Buffer& Nil();
        // A linear texture over the buffer's bytes from the offset, rows the pitch apart; nil when
        // they do not fit. The stand-in's texture keeps texels of its own.
        Ref<Texture> newTextureWithDescriptor(const Ref<TextureDescriptor>& descriptor, uint64_t offset,
            uint64_t bytesPerRow);
        uint64_t length() const { return m_Bytes.size(); }
        // Null for private storage (the memory still exists, for blits and readback).
        void* contents() { return storageMode() == kStorageModePrivate ? nullptr : bytes(); }
        uint8_t* bytes() { return m_Bytes.empty() ? nullptr : m_Bytes.data(); }

    private:
        std::vector<uint8_t> m_Bytes;
    };

    class TextureDescriptor : public Object
    {
    public:
        static TextureDescriptor& Nil();
        uint64_t textureType = 2;   // 2D
        uint64_t pixelFormat = 70;  // RGBA8Unorm
        uint64_t width = 1, height = 1, depth = 1;
        uint64_t mipmapLevelCount = 1, sampleCount = 1, arrayLength = 1;
        uint64_t usage = kTextureUsageShaderRead;
        uint64_t resourceOptions = 0;
        void setPixelFormat(uint64_t format) { pixelFormat = format; }
        void setWidth(uint64_t value) { width = value; }
        void setHeight(uint64_t value) { height = value; }
        void setUsage(uint64_t value) { usage = value; }
        void setResourceOptions(uint64_t value) { resourceOptions = value; }
        void setMipmapLevelCount(uint64_t value) { mipmapLevelCount = value; }
        void setTextureType(uint64_t value) { textureType = value; }
        void setDepth(uint64_t value) { depth = value; }
        void setArrayLength(uint64_t value) { arrayLength = value; }
        void setSampleCount(uint64_t value) { sampleCount = value; }
    };

    enum : uint64_t
    {
        kTextureType2D = 2,
        kTextureType2DArray = 3,
        kTextureType2DMultisample = 4,
        kTextureTypeCube = 5,
        kTextureType3D = 7,
    };
    // The largest width or height, and depth or array length, a texture may have.
    const uint64_t kMaxTextureDimension = 16384;
    const uint64_t kMaxTextureDepth = 2048;

    struct Range
    {
        uint64_t location = 0, length = 0;
    };

    struct Region
    {
        uint64_t x = 0, y = 0, z = 0;
        uint64_t width = 0, height = 0, depth = 1;
    };

    // Bytes per pixel (per block for compressed formats) and block width of the formats the
    // stand-in stores; 0 for formats it cannot store.
    uint32_t PixelFormatBytes(uint64_t pixelFormat, uint32_t* blockWidth);

    class Texture : public Resource
    {
    public:
        Texture() = default;
        explicit Texture(const TextureDescriptor& descriptor);
        static Texture& Nil();
        uint64_t pixelFormat() const { return m_Descriptor.pixelFormat; }
        uint64_t width() const { return m_Descriptor.width; }
        uint64_t height() const { return m_Descriptor.height; }
        uint64_t usage() const { return m_Descriptor.usage; }
        uint64_t mipmapLevelCount() const { return m_Descriptor.mipmapLevelCount; }
        uint64_t textureType() const { return m_Descriptor.textureType; }
        uint64_t depth() const { return m_Descriptor.depth; }
        uint64_t arrayLength() const { return m_Descriptor.arrayLength; }
        uint64_t sampleCount() const { return m_Descriptor.sampleCount; }
        uint64_t resourceOptions() const { return m_Descriptor.resourceOptions; }
        uint64_t storageMode() const { return (m_Descriptor.resourceOptions >> 4) & 0xF; }
        // Array length for array types, 6 for cubes, else 1.
        uint64_t sliceCount() const;
        // The texels of mip 0, tightly packed (slice after slice, depth image after depth image).
        std::vector<uint8_t>& texels() { return m_Texels; }
        // Writes a region of one level and slice; rows of blocks for block formats. A row or image
        // pitch of 0 means tightly packed. A region outside the level writes nothing.
        void replaceRegion(const Region& region, uint64_t level, uint64_t slice, const void* bytes,
            uint64_t bytesPerRow, uint64_t bytesPerImage);
        void replaceRegion(const Region& region, uint64_t level, const void* bytes, uint64_t bytesPerRow)
        {
            replaceRegion(region, level, 0, bytes, bytesPerRow, 0);
        }
        // Reads a region of one level and slice back, laid out as replaceRegion takes it.
        void getBytes(void* bytes, uint64_t bytesPerRow, uint64_t bytesPerImage, const Region& region, uint64_t level,
            uint64_t slice) const;
        // A texture of one level and slice of this one in the format and type; the stand-in's view
        // holds a copy of those texels when made, and the texture it views (parent).
        Ref<Texture> newTextureViewWithPixelFormat(uint64_t pixelFormat, uint64_t textureType, uint64_t level,
            uint64_t slice) const;
        // A view of a range of levels and slices in another pixel format of the same texel size; the
        // stand-in takes slices from 0 only, and blits into the view land in the texture it views.
        Ref<Texture> newTextureViewWithPixelFormat(uint64_t pixelFormat, uint64_t textureType, const Range& levels,
            const Range& slices) const;
        const Texture* parentTexture() const { return m_Parent; }
        uint64_t viewFirstLevel() const { return m_ViewFirstLevel; }
        // Drawable textures may be render-only: the CPU cannot read them.
        bool isFramebufferOnly() const { return m_FramebufferOnly; }
        void setFramebufferOnly(bool value) { m_FramebufferOnly = value; }

    private:
        // Where a region's rows lie in the level's storage; false when it lies outside.
        bool LocateRegion(const Region& region, uint64_t level, uint64_t slice, uint64_t* rowBytes, uint64_t* rows,
            uint64_t* levelRowPitch, uint64_t* levelImagePitch, uint64_t* start) const;
        const std::vector<uint8_t>& LevelBytes(uint64_t level) const
        {
            return level == 0 ? m_Texels : m_Mips[level - 1];
        }

        TextureDescriptor m_Descriptor;
        std::vector<uint8_t> m_Texels;
        std::vector<std::vector<uint8_t>> m_Mips;  // levels 1 and up
        const Texture* m_Parent = nullptr;
        bool m_WritesThrough = false;
        uint64_t m_ViewFirstLevel = 0;  // level 0 of a view is this level of the texture it views
        bool m_FramebufferOnly = false;
        friend class BlitCommandEncoder;
    };

    class HeapDescriptor : public Object
    {
    public:
        static HeapDescriptor& Nil();
        uint64_t size = 0;
        uint64_t storageMode = kStorageModePrivate;
        uint64_t cpuCacheMode = 0;
        void setSize(uint64_t value) { size = value; }
        void setStorageMode(uint64_t value) { storageMode = value; }
        void setCpuCacheMode(uint64_t value) { cpuCacheMode = value; }
    };

    struct SizeAndAlign
    {
        uint64_t size = 0;
        uint64_t align = 0;
    };

    // Space is handed out first fit; a released resource or one made aliasable gives its range back.
    class Heap : public Object
    {
    public:
        Heap() = default;
        explicit Heap(const HeapDescriptor& descriptor);
        static Heap& Nil();
        uint64_t size() const { return m_Size; }
        uint64_t storageMode() const { return m_StorageMode; }
        uint64_t cpuCacheMode() const { return m_CpuCacheMode; }
        uint64_t usedSize() const;
        uint64_t maxAvailableSizeWithAlignment(uint64_t alignment) const;
        Ref<Buffer> newBufferWithLength(uint64_t length, uint64_t options);
        Ref<Texture> newTextureWithDescriptor(const Ref<TextureDescriptor>& descriptor);

    private:
        struct Range
        {
            uint64_t offset, size;
        };
        bool Place(Resource& resource, uint64_t size, uint64_t alignment);
        void GiveBack(uint64_t offset, uint64_t size);
        friend class Resource;

        uint64_t m_Size = 0;
        uint64_t m_StorageMode = 0;
        uint64_t m_CpuCacheMode = 0;
        std::vector<Range> m_Used;
    };

    class Fence : public Object
    {
    public:
        static Fence& Nil();
    };
}
