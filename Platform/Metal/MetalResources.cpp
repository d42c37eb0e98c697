/*
 * Keeps GPU-style buffers and textures in plain CPU vectors and tracks which ranges of a heap they
 * occupy. A heap holds no bytes itself: Place records an offset and size for a new resource and
 * takes a reference on the heap, and the resource gives both back through makeAliasable or its
 * destructor. Texture copies go through LocateRegion, which checks the region and computes the
 * byte layout that replaceRegion and getBytes then walk. That layout must agree with the level
 * sizes the Texture constructor allocates, and both take their texel and block sizes from
 * PixelFormatBytes.
 */
#include "Platform/Metal/MetalResources.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "Platform/Metal/MetalInternal.h"

namespace mtl
{
    // -- Resources and heaps

    Resource& Resource::Nil()
    {
        return NilObjectOf<Resource>();
    }

    Ref<Heap> Resource::heap() const
    {
        if (m_Heap == nullptr)
            return Ref<Heap>();
        // The extra reference belongs to the returned Ref. The one behind m_Heap stays with the
        // resource until its destructor releases it.
        m_Heap->retain();
        return Ref<Heap>::Adopt(m_Heap);
    }

    bool Resource::isAliasable() const
    {
        return m_Aliasable;
    }

    // Gives the range back early while the resource lives on. Its bytes are its own vectors, so a
    // later resource placed over the range does not disturb them; only the heap's accounting
    // changes. A second call, or one on a resource outside a heap, does nothing.
    void Resource::makeAliasable()
    {
        if (isNil() || m_Heap == nullptr || m_Aliasable)
            return;
        // The flag keeps the destructor from giving the range back again. By then a newer resource
        // may hold the same offset and size, and a second GiveBack would erase its entry. m_Heap
        // stays set, so the heap is still kept alive.
        m_Aliasable = true;
        m_Heap->GiveBack(m_HeapOffset, m_HeapSize);
    }

    Resource::~Resource()
    {
        if (m_Heap == nullptr)
            return;
        // The range goes back before the release, because that release may drop the last reference
        // and destroy the heap.
        if (!m_Aliasable)
            m_Heap->GiveBack(m_HeapOffset, m_HeapSize);
        m_Heap->release();
    }

    // The bytes start zeroed. A length of 0 leaves the vector empty, and bytes() then returns
    // null.
    Buffer::Buffer(uint64_t length, uint64_t options) : m_Bytes(length, 0)
    {
        m_Options = options;
    }

    Buffer& Buffer::Nil()
    {
        return NilObjectOf<Buffer>();
    }

    TextureDescriptor& TextureDescriptor::Nil()
    {
        return NilObjectOf<TextureDescriptor>();
    }

    // Returns 0 bytes and a block width of 1 for a format outside the ranges below. The order of
    // the tests matters where ranges overlap: 174 to 179 must come before 160 to 183, or those
    // formats would be taken for 8-byte blocks. blockWidth may be null when only the size is
    // wanted.
    uint32_t PixelFormatBytes(uint64_t format, uint32_t* blockWidth)
    {
        uint32_t block = 1, bytes = 0;
        if (format == 1 || (format >= 10 && format <= 14) || format == 253)
            bytes = 1;
        else if ((format >= 20 && format <= 25) || (format >= 30 && format <= 34) || (format >= 40 && format <= 43))
            bytes = 2;
        else if ((format >= 53 && format <= 94) || format == 252 || format == 554 || format == 555)
            bytes = 4;
        else if ((format >= 103 && format <= 115) || format == 260 || format == 552 || format == 553)
            bytes = 8;
        else if (format >= 123 && format <= 125)
            bytes = 16;
        else if (format >= 186 && format <= 218)
        {
            // ASTC, sRGB from 186 and LDR from 204: 4x4, 5x4, 5x5, 6x5, 6x6, -, 8x5, 8x6, 8x8, 10x5,
            // 10x6, 10x8, 10x10, 12x10, 12x12 (the block width; the engine uses the square ones).
            static const uint32_t kAstcBlockWidths[15] = {4, 5, 5, 6, 6, 0, 8, 8, 8, 10, 10, 10, 10, 12, 12};
            // Both runs share one table, so 188 and 206 both give index 2, a width of 5. 201 to
            // 203 give 15 to 17, past the table, and 191 and 209 hit the 0 entry; these count as
            // formats that cannot be stored.
            const uint64_t index = format - (format >= 204 ? 204 : 186);
            block = index < 15 ? kAstcBlockWidths[index] : 0;
            bytes = block == 0 ? 0 : 16;
            // Callers divide by the block width, so it must not stay 0 even when the format has no
            // size.
            if (block == 0)
                block = 1;
        }
        else if (format >= 174 && format <= 179)  // EAC RG11 and EAC RGBA8: two 8-byte halves
        {
            bytes = 16;
            block = 4;
        }
        else if (format >= 160 && format <= 183)
        {
            bytes = 8;
            block = 4;
        }
        if (blockWidth != nullptr)
            *blockWidth = block;
        return bytes;
    }

    // Allocates zeroed storage for the levels up front. The descriptor's values are copied in, so
    // later changes to the caller's descriptor do not reach the texture. A format of 0 bytes
    // leaves the level vectors empty, and sampleCount does not enter the size.
    Texture::Texture(const TextureDescriptor& descriptor)
    {
        m_Descriptor.pixelFormat = descriptor.pixelFormat;
        m_Descriptor.textureType = descriptor.textureType;
        m_Descriptor.width = descriptor.width;
        m_Descriptor.height = descriptor.height;
        m_Descriptor.depth = descriptor.depth;
        m_Descriptor.mipmapLevelCount = descriptor.mipmapLevelCount;
        m_Descriptor.sampleCount = descriptor.sampleCount;
        m_Descriptor.arrayLength = descriptor.arrayLength;
        m_Descriptor.usage = descriptor.usage;
        m_Descriptor.resourceOptions = descriptor.resourceOptions;
        m_Options = descriptor.resourceOptions;
        uint32_t block = 1;
        const uint64_t bytes = PixelFormatBytes(descriptor.pixelFormat, &block);
        const uint64_t levels = std::max<uint64_t>(descriptor.mipmapLevelCount, 1);
        // sliceCount reads m_Descriptor, so the fields must be copied before this call.
        const uint64_t slices = sliceCount();
        for (uint64_t level = 0; level < levels; ++level)
        {
            const uint64_t w = std::max<uint64_t>(descriptor.width >> level, 1);
            const uint64_t h = std::max<uint64_t>(descriptor.height >> level, 1);
            const uint64_t d = std::max<uint64_t>(std::max<uint64_t>(descriptor.depth, 1) >> level, 1);
            // Sizes round up to whole blocks. A 10x10 texture with 8-byte 4x4 blocks takes 3 * 3 *
            // 8 = 72 bytes at level 0, 2 * 2 * 8 = 32 at level 1 (5x5) and 8 at level 2 (2x2).
            // Depth halves with the level, while the slice count stays the same.
            const uint64_t size = bytes * ((w + block - 1) / block) * ((h + block - 1) / block) * d * slices;
            if (level == 0)
                m_Texels.assign(size, 0);
            else
                m_Mips.emplace_back(size, 0);
        }
    }

    // A cube has 6 slices whatever its arrayLength, and an arrayLength of 0 counts as 1. The
    // constructor sizes storage by this number and LocateRegion bounds the slice by it, so the two
    // stay in step.
    uint64_t Texture::sliceCount() const
    {
        if (m_Descriptor.textureType == kTextureTypeCube)
            return 6;
        if (m_Descriptor.textureType == kTextureType2DArray || m_Descriptor.textureType == 1)
            return std::max<uint64_t>(m_Descriptor.arrayLength, 1);
        return 1;
    }

    // The outputs are written only on success. For a 16x16 level of 8-byte 4x4 blocks, a 4x4
    // region at (4, 4) in slice 0 gives a row pitch of 32, an image pitch of 128, one row of 8
    // bytes and a start of 32 + 8 = 40.
    bool Texture::LocateRegion(const Region& region, uint64_t level, uint64_t slice, uint64_t* rowBytes, uint64_t* rows,
        uint64_t* levelRowPitch, uint64_t* levelImagePitch, uint64_t* start) const
    {
        if (isNil() || level >= std::max<uint64_t>(m_Descriptor.mipmapLevelCount, 1) || slice >= sliceCount())
            return false;
        uint32_t block = 1;
        const uint64_t bytes = PixelFormatBytes(m_Descriptor.pixelFormat, &block);
        const uint64_t w = std::max<uint64_t>(m_Descriptor.width >> level, 1);
        const uint64_t h = std::max<uint64_t>(m_Descriptor.height >> level, 1);
        const uint64_t d = std::max<uint64_t>(std::max<uint64_t>(m_Descriptor.depth, 1) >> level, 1);
        // A level smaller than a block still holds one whole block.
        const uint64_t blockedW = (w + block - 1) / block * block, blockedH = (h + block - 1) / block * block;
        // Bounds are checked against the size rounded up to blocks, so a 2x2 level accepts a full
        // 4x4 region. The origin must lie on a block corner, since part of a block cannot be
        // addressed. A region depth of 0 counts as 1, as it does in the copy loops.
        if (region.width == 0 || region.height == 0 || region.x + region.width > blockedW ||
            region.y + region.height > blockedH || region.z + std::max<uint64_t>(region.depth, 1) > d ||
            region.x % block != 0 || region.y % block != 0)
            return false;
        *levelRowPitch = bytes * ((w + block - 1) / block);
        *levelImagePitch = *levelRowPitch * ((h + block - 1) / block);
        *rowBytes = bytes * ((region.width + block - 1) / block);
        *rows = (region.height + block - 1) / block;
        *start = (slice * d + region.z) * *levelImagePitch + (region.y / block) * *levelRowPitch +
            (region.x / block) * bytes;
        return true;
    }

    // Writes into this texture's own storage, also when it is a view. The source must cover the
    // rows and images that the pitches span, as its size is not known here.
    void Texture::replaceRegion(const Region& region, uint64_t level, uint64_t slice, const void* bytes,
        uint64_t bytesPerRow, uint64_t bytesPerImage)
    {
        uint64_t rowBytes = 0, rows = 0, rowPitch = 0, imagePitch = 0, start = 0;
        if (bytes == nullptr || !LocateRegion(region, level, slice, &rowBytes, &rows, &rowPitch, &imagePitch, &start))
            return;
        const uint64_t sourceRow = bytesPerRow == 0 ? rowBytes : bytesPerRow;
        // The default image pitch builds on the source's row pitch, so padded rows work without an
        // explicit image pitch. An 8x8 region of 8-byte 4x4 blocks has 2 rows of 16 bytes; with
        // bytesPerRow 256, images lie 512 bytes apart.
        const uint64_t sourceImage = bytesPerImage == 0 ? sourceRow * rows : bytesPerImage;
        std::vector<uint8_t>& stored = level == 0 ? m_Texels : m_Mips[level - 1];
        const uint8_t* source = static_cast<const uint8_t*>(bytes);
        for (uint64_t z = 0; z < std::max<uint64_t>(region.depth, 1); ++z)
            for (uint64_t row = 0; row < rows; ++row)
                std::memcpy(stored.data() + start + z * imagePitch + row * rowPitch,
                    source + z * sourceImage + row * sourceRow, rowBytes);
    }

    // The mirror of replaceRegion, with the same defaults for a pitch of 0. When the region is
    // refused, the destination is left untouched, so the caller cannot tell a failed read from its
    // old contents.
    void Texture::getBytes(void* bytes, uint64_t bytesPerRow, uint64_t bytesPerImage, const Region& region,
        uint64_t level, uint64_t slice) const
    {
        uint64_t rowBytes = 0, rows = 0, rowPitch = 0, imagePitch = 0, start = 0;
        if (bytes == nullptr || !LocateRegion(region, level, slice, &rowBytes, &rows, &rowPitch, &imagePitch, &start))
            return;
        const uint64_t destinationRow = bytesPerRow == 0 ? rowBytes : bytesPerRow;
        const uint64_t destinationImage = bytesPerImage == 0 ? destinationRow * rows : bytesPerImage;
        const std::vector<uint8_t>& stored = LevelBytes(level);
        uint8_t* destination = static_cast<uint8_t*>(bytes);
        for (uint64_t z = 0; z < std::max<uint64_t>(region.depth, 1); ++z)
            for (uint64_t row = 0; row < rows; ++row)
                std::memcpy(destination + z * destinationImage + row * destinationRow,
                    stored.data() + start + z * imagePitch + row * rowPitch, rowBytes);
    }

    // The view is a snapshot: later writes to this texture do not show in it. It has one level and
    // a depth of 1, and from a 3D texture it takes the first depth image of the level. A level or
    // slice out of range gives an empty Ref.
    Ref<Texture> Texture::newTextureViewWithPixelFormat(uint64_t pixelFormat, uint64_t textureType, uint64_t level,
        uint64_t slice) const
    {
        if (isNil() || level >= std::max<uint64_t>(m_Descriptor.mipmapLevelCount, 1) || slice >= sliceCount())
            return Ref<Texture>();
        TextureDescriptor descriptor;
        descriptor.pixelFormat = pixelFormat;
        descriptor.textureType = textureType;
        descriptor.width = std::max<uint64_t>(m_Descriptor.width >> level, 1);
        descriptor.height = std::max<uint64_t>(m_Descriptor.height >> level, 1);
        descriptor.usage = m_Descriptor.usage;
        descriptor.resourceOptions = m_Descriptor.resourceOptions;
        Ref<Texture> view = Make<Texture>(descriptor);
        view->m_Parent = this;
        Region whole;
        whole.width = descriptor.width;
        whole.height = descriptor.height;
        // getBytes packs rows by this texture's format straight into the view's storage, so the
        // copy is made only when the sizes per texel or block agree. Otherwise the view keeps its
        // zeros.
        if (PixelFormatBytes(pixelFormat, nullptr) == PixelFormatBytes(m_Descriptor.pixelFormat, nullptr))
            getBytes(view->m_Texels.data(), 0, 0, whole, level, slice);
        return view;
    }

    // Copies no texels: the view's own storage starts zeroed, and m_Parent with m_ViewFirstLevel
    // records where its levels lie in this texture. Levels {2, 3} of a 256x256 texture with 9
    // levels give a 64x64 view of 3 levels, whose level 1 is level 3 here.
    Ref<Texture> Texture::newTextureViewWithPixelFormat(uint64_t pixelFormat, uint64_t textureType, const Range& levels,
        const Range& slices) const
    {
        if (isNil() || slices.location != 0 || levels.length == 0 ||
            levels.location + levels.length > std::max<uint64_t>(m_Descriptor.mipmapLevelCount, 1) ||
            slices.length > sliceCount() ||
            PixelFormatBytes(pixelFormat, nullptr) != PixelFormatBytes(m_Descriptor.pixelFormat, nullptr))
            return Ref<Texture>();
        TextureDescriptor descriptor;
        descriptor.pixelFormat = pixelFormat;
        descriptor.textureType = textureType;
        descriptor.width = std::max<uint64_t>(m_Descriptor.width >> levels.location, 1);
        descriptor.height = std::max<uint64_t>(m_Descriptor.height >> levels.location, 1);
        descriptor.depth = std::max<uint64_t>(m_Descriptor.depth >> levels.location, 1);
        descriptor.mipmapLevelCount = levels.length;
        // The slice range matters only to a 2D array view; a cube view gets its 6 slices from its
        // type.
        descriptor.arrayLength = textureType == kTextureType2DArray ? slices.length : 1;
        descriptor.sampleCount = m_Descriptor.sampleCount;
        descriptor.usage = m_Descriptor.usage;
        descriptor.resourceOptions = m_Descriptor.resourceOptions;
        Ref<Texture> view = Make<Texture>(descriptor);
        view->m_Parent = this;
        // Sets this view apart from the single-level kind, which leaves the flag false and holds a
        // copy.
        view->m_WritesThrough = true;
        view->m_ViewFirstLevel = levels.location;
        return view;
    }

    Texture& Texture::Nil()
    {
        return NilObjectOf<Texture>();
    }

    HeapDescriptor& HeapDescriptor::Nil()
    {
        return NilObjectOf<HeapDescriptor>();
    }

    Heap::Heap(const HeapDescriptor& descriptor)
        : m_Size(descriptor.size), m_StorageMode(descriptor.storageMode), m_CpuCacheMode(descriptor.cpuCacheMode)
    {
    }

    Heap& Heap::Nil()
    {
        return NilObjectOf<Heap>();
    }

    // Sums the rounded sizes that Place recorded, so a 300-byte buffer counts as 512. Gaps lost to
    // alignment are not included.
    uint64_t Heap::usedSize() const
    {
        uint64_t used = 0;
        for (const Range& range : m_Used)
            used += range.size;
        return used;
    }

    // Walks the gaps between used ranges and then the tail, which works only because m_Used is
    // sorted by offset. In a heap of 4096 with 256 bytes used at 0 and at 1024, an alignment of
    // 512 gives a gap of 1024 - 512 = 512 and a tail of 4096 - 1536 = 2560, so the result is 2560.
    uint64_t Heap::maxAvailableSizeWithAlignment(uint64_t alignment) const
    {
        uint64_t best = 0, cursor = 0;
        for (const Range& range : m_Used)
        {
            const uint64_t start = RoundUpTo(cursor, alignment);
            // Rounding up can carry the start past the next range; the test keeps the unsigned
            // subtraction from wrapping.
            if (range.offset > start)
                best = std::max(best, range.offset - start);
            cursor = range.offset + range.size;
        }
        const uint64_t start = RoundUpTo(cursor, alignment);
        if (m_Size > start)
            best = std::max(best, m_Size - start);
        return best;
    }

    // Takes the lowest gap that fits. In a heap of 4096 with 256 bytes used at 0 and at 1024, a
    // request for 512 aligned to 256 finds no room before the first range, then fits at 256, since
    // 1024 - 256 = 768. On failure the resource is untouched, so its destructor has nothing to
    // give back.
    bool Heap::Place(Resource& resource, uint64_t size, uint64_t alignment)
    {
        uint64_t cursor = 0;
        size_t index = 0;
        // The index runs one past the last range, so that the final pass tries the tail up to
        // m_Size.
        for (; index <= m_Used.size(); ++index)
        {
            const uint64_t start = RoundUpTo(cursor, alignment);
            const uint64_t end = index < m_Used.size() ? m_Used[index].offset : m_Size;
            if (end >= start && end - start >= size)
            {
                // Inserting at the index of the gap keeps m_Used sorted, which this search and
                // maxAvailableSizeWithAlignment rely on.
                m_Used.insert(m_Used.begin() + std::ptrdiff_t(index), Range{start, size});
                resource.m_Heap = this;
                // The reference that the resource's destructor releases. It keeps the heap alive
                // for as long as a resource points to it.
                retain();
                resource.m_HeapOffset = start;
                resource.m_HeapSize = size;
                return true;
            }
            if (index < m_Used.size())
                cursor = m_Used[index].offset + m_Used[index].size;
        }
        return false;
    }

    // Matches on the exact offset and size that Place stored in the resource. Free space is simply
    // what lies between entries, so neighbouring gaps need no merging. A pair that is not found
    // changes nothing.
    void Heap::GiveBack(uint64_t offset, uint64_t size)
    {
        for (size_t i = 0; i < m_Used.size(); ++i)
        {
            if (m_Used[i].offset == offset && m_Used[i].size == size)
            {
                m_Used.erase(m_Used.begin() + std::ptrdiff_t(i));
                return;
            }
        }
    }

    Ref<Buffer> Heap::newBufferWithLength(uint64_t length, uint64_t options)
    {
        if (isNil() || length == 0)
            return Ref<Buffer>();
        // The buffer must exist before Place, which writes the heap and range into it. If no gap
        // fits, dropping the Ref destroys it again. The buffer keeps the length asked for; only
        // its range in the heap is rounded, so 300 bytes take up 512.
        Ref<Buffer> buffer = Make<Buffer>(length, options);
        if (!Place(*buffer.get(), RoundUpTo(length, 256), 256))
            return Ref<Buffer>();
        return buffer;
    }

    Ref<Texture> Heap::newTextureWithDescriptor(const Ref<TextureDescriptor>& descriptor)
    {
        if (isNil() || !descriptor)
            return Ref<Texture>();
        Ref<Texture> texture = Make<Texture>(*descriptor.get());
        // The range is measured from mip 0 alone. A 64x64 texture at 4 bytes per texel takes 16384
        // bytes, and a 16x16 one rounds up from 1024 to 4096. The minimum of 1 makes a texture
        // without texels still take 4096, so its entry is never empty.
        const uint64_t size = RoundUpTo(std::max<uint64_t>(texture->texels().size(), 1), 4096);
        if (!Place(*texture.get(), size, 4096))
            return Ref<Texture>();
        return texture;
    }

    Fence& Fence::Nil()
    {
        return NilObjectOf<Fence>();
    }
}
