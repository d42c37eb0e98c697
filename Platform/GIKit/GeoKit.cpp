/*
 * Keeps one process-wide allocator pointer and sends the kit's aligned allocations and frees
 * through it. SetMemoryAllocator has to run first, since AlignedMalloc returns null until then. A
 * block goes back to whichever allocator is installed when it is freed, so the pointer must not
 * change while blocks are out. GeoRGBXTexture builds on this pair of calls, while ReadAll fills a
 * std::vector and bypasses them.
 */
#include "Platform/GIKit/GeoKit.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "Runtime/Logging/LogAssert.h"

namespace Geo
{
    namespace
    {
        std::atomic<IGeoMemoryAllocator*> g_Allocator{nullptr};
    }

    void* AnsiAllocator::AllocateAligned(size_t size, size_t alignment, const char*, int, const char*)
    {
        // posix_memalign rejects alignments below the pointer size, so a request for 4 becomes 8
        // on a 64-bit platform. A size of 0 becomes 1 because the C library may answer 0 with
        // null, which callers here take as failure.
        if (alignment < sizeof(void*))
            alignment = sizeof(void*);
        void* memory = nullptr;
        if (posix_memalign(&memory, alignment, size == 0 ? 1 : size) != 0)
            return nullptr;
        m_Live.fetch_add(1, std::memory_order_relaxed);
        return memory;
    }

    void AnsiAllocator::FreeAligned(void* memory, const char*, int, const char*)
    {
        if (memory == nullptr)
            return;
        m_Live.fetch_sub(1, std::memory_order_relaxed);
        std::free(memory);
    }

    void GeoReport(int32_t severity, const char* text)
    {
        LogMessageWithMode(text, severity >= 16 ? kLogModeError : kLogModeLog, "Platform/GIKit", 0);
    }

    void SetMemoryAllocator(IGeoMemoryAllocator* allocator)
    {
        // Pairs with the acquire load in GetMemoryAllocator: a thread that sees the pointer also
        // sees the allocator's construction. Ownership stays with the caller.
        g_Allocator.store(allocator, std::memory_order_release);
    }

    IGeoMemoryAllocator* GetMemoryAllocator()
    {
        return g_Allocator.load(std::memory_order_acquire);
    }

    void* AlignedMalloc(size_t size, size_t alignment, const char* file, int line, const char* description)
    {
        IGeoMemoryAllocator* allocator = GetMemoryAllocator();
        return allocator != nullptr ? allocator->AllocateAligned(size, alignment, file, line, description) : nullptr;
    }

    void AlignedFree(void* memory, const char* file, int line, const char* description)
    {
        if (memory == nullptr)
            return;
        if (IGeoMemoryAllocator* allocator = GetMemoryAllocator())
            allocator->FreeAligned(memory, file, line, description);
    }

    bool IGeoInputStream::ReadAll(std::vector<uint8_t>& out)
    {
        uint8_t chunk[1024];
        while (!IsEof())
        {
            const size_t read = Read(chunk, 1, sizeof(chunk));
            if (read == 0 || !IsOk())
                break;
            out.insert(out.end(), chunk, chunk + read);
        }
        return IsOk();
    }

    GeoRGBXTexture* GeoRGBXTexture::Create(int32_t width, int32_t height)
    {
        if (width < 0 || height < 0)
            return nullptr;
        void* memory = AlignedMalloc(sizeof(GeoRGBXTexture), alignof(GeoRGBXTexture), __FILE__, __LINE__,
            "GeoRGBXTexture");
        if (memory == nullptr)
            return nullptr;
        GeoRGBXTexture* texture = new (memory) GeoRGBXTexture();
        // Negative sizes are gone by now, so the casts cannot wrap; 2 x 2 gives 16 bytes. A zero
        // width or height yields a valid texture with null texels.
        const size_t bytes = size_t(width) * size_t(height) * 4;
        if (bytes > 0)
        {
            texture->m_Texels = static_cast<uint32_t*>(
                AlignedMalloc(bytes, 16, __FILE__, __LINE__, "GeoRGBXTexture texels"));
            if (texture->m_Texels == nullptr)
            {
                texture->Release();
                return nullptr;
            }
            std::memset(texture->m_Texels, 0, bytes);
        }
        texture->m_Width = width;
        texture->m_Height = height;
        return texture;
    }

    void GeoRGBXTexture::Release()
    {
        AlignedFree(m_Texels, __FILE__, __LINE__, "GeoRGBXTexture texels");
        // Ends the object made by placement new before its storage goes back; nothing may touch
        // the texture afterwards.
        this->~GeoRGBXTexture();
        AlignedFree(this, __FILE__, __LINE__, "GeoRGBXTexture");
    }
}
