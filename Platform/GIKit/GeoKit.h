// The realtime GI kit's base layer as the engine calls it: the global allocator hook, releasable
// objects, 128-bit ids and the stream interfaces the kit reads its data objects through.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Geo
{
    struct GeoGuid
    {
        uint64_t a = 0;
        uint64_t b = 0;
        friend bool operator==(const GeoGuid& x, const GeoGuid& y) { return x.a == y.a && x.b == y.b; }
        friend bool operator!=(const GeoGuid& x, const GeoGuid& y) { return !(x == y); }
        friend bool operator<(const GeoGuid& x, const GeoGuid& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; }
    };
    static_assert(sizeof(GeoGuid) == 16, "a kit id is 16 bytes");

    // Every kit allocation goes through the installed allocator; the description names the caller.
    class IGeoMemoryAllocator
    {
    public:
        virtual ~IGeoMemoryAllocator() = default;
        virtual void* AllocateAligned(size_t size, size_t alignment, const char* file, int line,
            const char* description) = 0;
        virtual void FreeAligned(void* memory, const char* file, int line, const char* description) = 0;
    };

    // The kit's standard allocator over the C library; counts the blocks it has out.
    class AnsiAllocator : public IGeoMemoryAllocator
    {
    public:
        void* AllocateAligned(size_t size, size_t alignment, const char* file, int line,
            const char* description) override;
        void FreeAligned(void* memory, const char* file, int line, const char* description) override;
        int64_t GetLiveAllocations() const { return m_Live.load(std::memory_order_relaxed); }

    private:
        std::atomic<int64_t> m_Live{0};
    };

    void SetMemoryAllocator(IGeoMemoryAllocator* allocator);
    IGeoMemoryAllocator* GetMemoryAllocator();
    // Null without an installed allocator or when it fails.
    void* AlignedMalloc(size_t size, size_t alignment, const char* file, int line, const char* description);
    // Null is ignored.
    void AlignedFree(void* memory, const char* file, int line, const char* description);

    // The kit's messages go to the engine's log: severities from 16 up are errors.
    void GeoReport(int32_t severity, const char* text);

    class IGeoReleasable
    {
    public:
        virtual void Release() = 0;

    protected:
        virtual ~IGeoReleasable() = default;
    };

    class IGeoInputStream
    {
    public:
        virtual ~IGeoInputStream() = default;
        // Elements read; a short count means the stream failed.
        virtual size_t Read(void* destination, size_t elementSize, size_t elementCount) = 0;
        // Reads 1,024-byte chunks until the stream reports its end, a failure or a short read.
        virtual bool ReadAll(std::vector<uint8_t>& out);
        virtual uint64_t GetPosition() = 0;
        virtual bool SetPosition(uint64_t position) = 0;
        virtual bool IsEof() = 0;
        virtual bool IsOk() = 0;
    };

    class IGeoStream : public IGeoInputStream
    {
    public:
        virtual size_t Write(const void* source, size_t elementSize, size_t elementCount) = 0;
    };

    // A CPU texture of 32-bit RGBX texels, released through its own operation.
    class GeoRGBXTexture
    {
    public:
        static GeoRGBXTexture* Create(int32_t width, int32_t height);
        void Release();
        int32_t GetWidth() const { return m_Width; }
        int32_t GetHeight() const { return m_Height; }
        uint32_t* GetTexels() { return m_Texels; }
        const uint32_t* GetTexels() const { return m_Texels; }

    private:
        int32_t m_Width = 0;
        int32_t m_Height = 0;
        uint32_t* m_Texels = nullptr;
    };
}
