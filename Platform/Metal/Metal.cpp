#include "Platform/Metal/Metal.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <type_traits>

namespace mtl
{
    namespace
    {
        template<typename T>
        T& NilObjectOf()
        {
            static T* nil = [] {
                T* object = new T();
                object->MarkAsNil();
                return object;
            }();
            return *nil;
        }

        std::mutex& CommandLogMutex()
        {
            static std::mutex* mutex = new std::mutex();
            return *mutex;
        }

        std::vector<LogEntry>& CommandLogEntries()
        {
            static std::vector<LogEntry>* entries = new std::vector<LogEntry>();
            return *entries;
        }

        void AppendToCommandLog(uint64_t serial, const std::string& text)
        {
            std::lock_guard<std::mutex> lock(CommandLogMutex());
            CommandLogEntries().push_back({serial, text});
        }

        double TimelineSeconds()
        {
            using Clock = std::chrono::steady_clock;
            static const Clock::time_point start = Clock::now();
            return std::chrono::duration<double>(Clock::now() - start).count();
        }

        uint64_t RoundUpTo(uint64_t value, uint64_t alignment)
        {
            return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment;
        }
    }

    std::vector<LogEntry> GetCommandLog()
    {
        std::lock_guard<std::mutex> lock(CommandLogMutex());
        return CommandLogEntries();
    }

    std::vector<LogEntry> GetCommandLogFrom(size_t first, size_t* total)
    {
        std::lock_guard<std::mutex> lock(CommandLogMutex());
        const std::vector<LogEntry>& entries = CommandLogEntries();
        *total = entries.size();
        return std::vector<LogEntry>(entries.begin() + std::min(first, entries.size()), entries.end());
    }

    void ClearCommandLog()
    {
        std::lock_guard<std::mutex> lock(CommandLogMutex());
        CommandLogEntries().clear();
    }

    // -- The GPU timeline: committed buffers in order, completed by its thread or by tests.
    class Timeline
    {
    public:
        static Timeline& Get()
        {
            static Timeline* timeline = new Timeline();  // lives to the end of the process
            return *timeline;
        }

        void Submit(const Ref<CommandBuffer>& buffer)
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Pending.push_back(buffer);
            if (!m_Manual && !m_ThreadStarted)
            {
                m_ThreadStarted = true;
                std::thread([this] { Run(); }).detach();
            }
            m_Wake.notify_all();
        }

        void SetManual(bool manual)
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Manual = manual;
            if (!m_Manual && !m_ThreadStarted && !m_Pending.empty())
            {
                m_ThreadStarted = true;
                std::thread([this] { Run(); }).detach();
            }
            m_Wake.notify_all();
        }

        bool IsManual()
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            return m_Manual;
        }

        // Completes the oldest buffers while `more` says so; the handlers run on this thread.
        template<typename Predicate>
        size_t CompleteWhile(Predicate more)
        {
            size_t count = 0;
            std::unique_lock<std::mutex> lock(m_Mutex);
            while (!m_Pending.empty() && more(*m_Pending.front().get(), count))
            {
                Ref<CommandBuffer> buffer = m_Pending.front();
                m_Pending.pop_front();
                ++m_Completing;
                lock.unlock();
                buffer->Complete();
                lock.lock();
                --m_Completing;
                ++count;
                m_Done.notify_all();
            }
            return count;
        }

        size_t PendingCount()
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            return m_Pending.size() + size_t(m_Completing);
        }

        void WaitUntilCompleted(const CommandBuffer& buffer)
        {
            if (IsManual())
            {
                // Waiting stands for the GPU finishing everything up to this buffer.
                const uint64_t serial = buffer.serial();
                CompleteWhile([serial](const CommandBuffer& next, size_t) { return next.serial() <= serial; });
            }
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Done.wait(lock, [&buffer] { return buffer.status() == kStatusCompleted; });
        }

        void WaitForIdle()
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Done.wait(lock, [this] { return m_Manual || (m_Pending.empty() && m_Completing == 0); });
        }

    private:
        void Run()
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            for (;;)
            {
                m_Wake.wait(lock, [this] { return !m_Manual && !m_Pending.empty(); });
                lock.unlock();
                CompleteWhile([this](const CommandBuffer&, size_t) { return !m_Manual; });
                lock.lock();
            }
        }

        std::mutex m_Mutex;
        std::condition_variable m_Wake;
        std::condition_variable m_Done;
        std::deque<Ref<CommandBuffer>> m_Pending;
        int m_Completing = 0;
        bool m_Manual = false;
        bool m_ThreadStarted = false;
    };

    void SetManualCompletion(bool manual)
    {
        Timeline::Get().SetManual(manual);
    }

    bool IsManualCompletion()
    {
        return Timeline::Get().IsManual();
    }

    size_t CompleteCommandBuffersThrough(uint64_t serial)
    {
        return Timeline::Get().CompleteWhile([serial](const CommandBuffer& next, size_t) {
            return next.serial() <= serial;
        });
    }

    size_t CompleteCommandBuffers(size_t count)
    {
        return Timeline::Get().CompleteWhile([count](const CommandBuffer&, size_t done) { return done < count; });
    }

    size_t PendingCommandBufferCount()
    {
        return Timeline::Get().PendingCount();
    }

    void WaitForIdleTimeline()
    {
        Timeline::Get().WaitForIdle();
    }

    // -- Resources and heaps

    Resource& Resource::Nil()
    {
        return NilObjectOf<Resource>();
    }

    Ref<Heap> Resource::heap() const
    {
        if (m_Heap == nullptr)
            return Ref<Heap>();
        m_Heap->retain();
        return Ref<Heap>::Adopt(m_Heap);
    }

    bool Resource::isAliasable() const
    {
        return m_Aliasable;
    }

    void Resource::makeAliasable()
    {
        if (isNil() || m_Heap == nullptr || m_Aliasable)
            return;
        m_Aliasable = true;
        m_Heap->GiveBack(m_HeapOffset, m_HeapSize);
    }

    Resource::~Resource()
    {
        if (m_Heap == nullptr)
            return;
        if (!m_Aliasable)
            m_Heap->GiveBack(m_HeapOffset, m_HeapSize);
        m_Heap->release();
    }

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
            const uint64_t index = format - (format >= 204 ? 204 : 186);
            block = index < 15 ? kAstcBlockWidths[index] : 0;
            bytes = block == 0 ? 0 : 16;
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
        const uint64_t slices = sliceCount();
        for (uint64_t level = 0; level < levels; ++level)
        {
            const uint64_t w = std::max<uint64_t>(descriptor.width >> level, 1);
            const uint64_t h = std::max<uint64_t>(descriptor.height >> level, 1);
            const uint64_t d = std::max<uint64_t>(std::max<uint64_t>(descriptor.depth, 1) >> level, 1);
            const uint64_t size = bytes * ((w + block - 1) / block) * ((h + block - 1) / block) * d * slices;
            if (level == 0)
                m_Texels.assign(size, 0);
            else
                m_Mips.emplace_back(size, 0);
        }
    }

    uint64_t Texture::sliceCount() const
    {
        if (m_Descriptor.textureType == kTextureTypeCube)
            return 6;
        if (m_Descriptor.textureType == kTextureType2DArray || m_Descriptor.textureType == 1)
            return std::max<uint64_t>(m_Descriptor.arrayLength, 1);
        return 1;
    }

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

    void Texture::replaceRegion(const Region& region, uint64_t level, uint64_t slice, const void* bytes,
        uint64_t bytesPerRow, uint64_t bytesPerImage)
    {
        uint64_t rowBytes = 0, rows = 0, rowPitch = 0, imagePitch = 0, start = 0;
        if (bytes == nullptr || !LocateRegion(region, level, slice, &rowBytes, &rows, &rowPitch, &imagePitch, &start))
            return;
        const uint64_t sourceRow = bytesPerRow == 0 ? rowBytes : bytesPerRow;
        const uint64_t sourceImage = bytesPerImage == 0 ? sourceRow * rows : bytesPerImage;
        std::vector<uint8_t>& stored = level == 0 ? m_Texels : m_Mips[level - 1];
        const uint8_t* source = static_cast<const uint8_t*>(bytes);
        for (uint64_t z = 0; z < std::max<uint64_t>(region.depth, 1); ++z)
            for (uint64_t row = 0; row < rows; ++row)
                std::memcpy(stored.data() + start + z * imagePitch + row * rowPitch,
                    source + z * sourceImage + row * sourceRow, rowBytes);
    }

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
        if (PixelFormatBytes(pixelFormat, nullptr) == PixelFormatBytes(m_Descriptor.pixelFormat, nullptr))
            getBytes(view->m_Texels.data(), 0, 0, whole, level, slice);
        return view;
    }

    Ref<Texture> Texture::newTextureViewWithPixelFormat(uint64_t pixelFormat, uint64_t textureType, const Range& levels,
        const Range& slices) const
    {
        if (isNil() || levels.location != 0 || slices.location != 0 || levels.length == 0 ||
            levels.length > std::max<uint64_t>(m_Descriptor.mipmapLevelCount, 1) || slices.length > sliceCount() ||
            PixelFormatBytes(pixelFormat, nullptr) != PixelFormatBytes(m_Descriptor.pixelFormat, nullptr))
            return Ref<Texture>();
        TextureDescriptor descriptor;
        descriptor.pixelFormat = pixelFormat;
        descriptor.textureType = textureType;
        descriptor.width = m_Descriptor.width;
        descriptor.height = m_Descriptor.height;
        descriptor.depth = m_Descriptor.depth;
        descriptor.mipmapLevelCount = levels.length;
        descriptor.arrayLength = textureType == kTextureType2DArray ? slices.length : 1;
        descriptor.sampleCount = m_Descriptor.sampleCount;
        descriptor.usage = m_Descriptor.usage;
        descriptor.resourceOptions = m_Descriptor.resourceOptions;
        Ref<Texture> view = Make<Texture>(descriptor);
        view->m_Parent = this;
        view->m_WritesThrough = true;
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

    uint64_t Heap::usedSize() const
    {
        uint64_t used = 0;
        for (const Range& range : m_Used)
            used += range.size;
        return used;
    }

    uint64_t Heap::maxAvailableSizeWithAlignment(uint64_t alignment) const
    {
        uint64_t best = 0, cursor = 0;
        for (const Range& range : m_Used)
        {
            const uint64_t start = RoundUpTo(cursor, alignment);
            if (range.offset > start)
                best = std::max(best, range.offset - start);
            cursor = range.offset + range.size;
        }
        const uint64_t start = RoundUpTo(cursor, alignment);
        if (m_Size > start)
            best = std::max(best, m_Size - start);
        return best;
    }

    bool Heap::Place(Resource& resource, uint64_t size, uint64_t alignment)
    {
        uint64_t cursor = 0;
        size_t index = 0;
        for (; index <= m_Used.size(); ++index)
        {
            const uint64_t start = RoundUpTo(cursor, alignment);
            const uint64_t end = index < m_Used.size() ? m_Used[index].offset : m_Size;
            if (end >= start && end - start >= size)
            {
                m_Used.insert(m_Used.begin() + std::ptrdiff_t(index), Range{start, size});
                resource.m_Heap = this;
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
        const uint64_t size = RoundUpTo(std::max<uint64_t>(texture->texels().size(), 1), 4096);
        if (!Place(*texture.get(), size, 4096))
            return Ref<Texture>();
        return texture;
    }

    Fence& Fence::Nil()
    {
        return NilObjectOf<Fence>();
    }

    // -- Encoders and command buffers

    CommandEncoder::~CommandEncoder()
    {
        if (m_Buffer != nullptr)
            m_Buffer->release();
    }

    void CommandEncoder::Log(const std::string& text)
    {
        if (m_Buffer != nullptr)
            m_Buffer->Log(text);
    }

    void CommandEncoder::endEncoding()
    {
        if (m_Buffer == nullptr || m_Ended)
            return;
        m_Ended = true;
        if (m_Kind == kRenderEncoder)
            static_cast<RenderCommandEncoder*>(this)->Resolve();
        Log("endEncoding");
    }

    void CommandEncoder::pushDebugGroup(const std::string& name)
    {
        Log("pushDebugGroup: " + name);
    }

    void CommandEncoder::popDebugGroup()
    {
        Log("popDebugGroup");
    }

    void CommandEncoder::waitForFence(const Ref<Fence>& fence)
    {
        if (fence)
            Log("waitForFence");
    }

    void CommandEncoder::updateFence(const Ref<Fence>& fence)
    {
        if (fence)
            Log("updateFence");
    }

    void CommandEncoder::waitForFenceBeforeStages(const Ref<Fence>& fence, uint64_t stages)
    {
        if (fence)
            Log("waitForFence:beforeStages: " + std::to_string(stages));
    }

    void CommandEncoder::updateFenceAfterStages(const Ref<Fence>& fence, uint64_t stages)
    {
        if (fence)
            Log("updateFence:afterStages: " + std::to_string(stages));
    }

    RenderPassDescriptor& RenderPassDescriptor::Nil()
    {
        return NilObjectOf<RenderPassDescriptor>();
    }

    RenderPassAttachmentDescriptor& RenderPassAttachmentDescriptor::Nil()
    {
        return NilObjectOf<RenderPassAttachmentDescriptor>();
    }

    RenderPassColorAttachmentDescriptor& RenderPassColorAttachmentDescriptor::Nil()
    {
        return NilObjectOf<RenderPassColorAttachmentDescriptor>();
    }

    RenderPassDepthAttachmentDescriptor& RenderPassDepthAttachmentDescriptor::Nil()
    {
        return NilObjectOf<RenderPassDepthAttachmentDescriptor>();
    }

    RenderPassStencilAttachmentDescriptor& RenderPassStencilAttachmentDescriptor::Nil()
    {
        return NilObjectOf<RenderPassStencilAttachmentDescriptor>();
    }

    namespace
    {
        uint8_t UnormByte(double value)
        {
            return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
        }

        double LinearToSRGB(double value)
        {
            value = std::clamp(value, 0.0, 1.0);
            return value <= 0.0031308 ? value * 12.92 : 1.055 * std::pow(value, 1.0 / 2.4) - 0.055;
        }

        // One texel of the clear value in the formats the stand-in clears; empty for the others.
        std::vector<uint8_t> ClearTexel(uint64_t format, const double* color, double depth, uint32_t stencil)
        {
            std::vector<uint8_t> texel;
            if (format == 70 || format == 71 || format == 80 || format == 81)
            {
                const bool srgb = format == 71 || format == 81;
                double c[4] = {color[0], color[1], color[2], color[3]};
                for (int i = 0; srgb && i < 3; ++i)
                    c[i] = LinearToSRGB(c[i]);
                if (format >= 80)
                    std::swap(c[0], c[2]);
                for (double channel : c)
                    texel.push_back(UnormByte(channel));
            }
            else if (format == 125)  // RGBA32Float
            {
                for (int i = 0; i < 4; ++i)
                {
                    const float value = static_cast<float>(color[i]);
                    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
                    texel.insert(texel.end(), bytes, bytes + 4);
                }
            }
            else if (format == 252 || format == 260)  // Depth32Float, Depth32Float_Stencil8
            {
                const float value = static_cast<float>(depth);
                const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
                texel.assign(bytes, bytes + 4);
                if (format == 260)
                    texel.insert(texel.end(), {static_cast<uint8_t>(stencil), 0, 0, 0});
            }
            else if (format == 253)  // Stencil8
                texel.push_back(static_cast<uint8_t>(stencil));
            return texel;
        }

        // Fills the attachment's level and slice (or depth plane) with the texel.
        void FillAttachment(const RenderPassAttachmentDescriptor& attachment, const std::vector<uint8_t>& texel)
        {
            Texture* texture = attachment.texture.get();
            if (texture == nullptr || texel.empty())
                return;
            Region region;
            region.width = std::max<uint64_t>(texture->width() >> attachment.level, 1);
            region.height = std::max<uint64_t>(texture->height() >> attachment.level, 1);
            region.z = texture->textureType() == kTextureType3D ? attachment.depthPlane : 0;
            // A buffer kept by the thread (a pass clears its targets every frame): one texel, then the filled
            // part copied onto the rest, doubling each time.
            thread_local std::vector<uint8_t> bytes;
            const size_t size = region.width * region.height * texel.size();
            if (bytes.size() < size)
                bytes.resize(size);
            std::memcpy(bytes.data(), texel.data(), texel.size());
            for (size_t filled = texel.size(); filled < size; filled *= 2)
                std::memcpy(bytes.data() + filled, bytes.data(), std::min(filled, size - filled));
            texture->replaceRegion(region, attachment.level, attachment.slice, bytes.data(), 0, 0);
        }

        std::string DescribeAttachment(const char* name, const RenderPassAttachmentDescriptor& attachment)
        {
            return std::string(" ") + name + "(load " + std::to_string(attachment.loadAction) + ", store " +
                std::to_string(attachment.storeAction) + (attachment.resolveTexture ? ", resolve" : "") + ")";
        }

        bool StoresResolve(uint64_t action)
        {
            return action == kStoreActionMultisampleResolve || action == kStoreActionStoreAndMultisampleResolve;
        }

        // Single-sample texels stand for every sample: a resolve copies the rendered level.
        void ResolveAttachment(const RenderPassAttachmentDescriptor& attachment)
        {
            Texture* source = attachment.texture.get();
            Texture* target = attachment.resolveTexture.get();
            if (source == nullptr || target == nullptr || !StoresResolve(attachment.storeAction) ||
                source->pixelFormat() != target->pixelFormat())
                return;
            Region region;
            region.width = std::min(std::max<uint64_t>(source->width() >> attachment.level, 1), target->width());
            region.height = std::min(std::max<uint64_t>(source->height() >> attachment.level, 1), target->height());
            uint32_t block = 1;
            std::vector<uint8_t> bytes(region.width * region.height * PixelFormatBytes(source->pixelFormat(), &block));
            source->getBytes(bytes.data(), 0, 0, region, attachment.level, attachment.slice);
            target->replaceRegion(region, 0, 0, bytes.data(), 0, 0);
        }
    }

    void RenderCommandEncoder::setViewport(const Viewport& viewport)
    {
        char text[128];
        std::snprintf(text, sizeof(text), "setViewport: %g %g %g %g %g %g", viewport.originX, viewport.originY,
            viewport.width, viewport.height, viewport.znear, viewport.zfar);
        Log(text);
    }

    StencilDescriptor& StencilDescriptor::Nil()
    {
        return NilObjectOf<StencilDescriptor>();
    }

    DepthStencilDescriptor& DepthStencilDescriptor::Nil()
    {
        return NilObjectOf<DepthStencilDescriptor>();
    }

    DepthStencilState& DepthStencilState::Nil()
    {
        return NilObjectOf<DepthStencilState>();
    }

    DepthStencilState::DepthStencilState(const DepthStencilDescriptor& descriptor)
        : depthCompareFunction(descriptor.depthCompareFunction), depthWriteEnabled(descriptor.depthWriteEnabled)
    {
        auto face = [](const Ref<StencilDescriptor>& from, bool& has, StencilFace& into) {
            has = bool(from);
            if (!from)
                return;
            into.compare = from->stencilCompareFunction;
            into.failure = from->stencilFailureOperation;
            into.depthFailure = from->depthFailureOperation;
            into.pass = from->depthStencilPassOperation;
            into.readMask = from->readMask;
            into.writeMask = from->writeMask;
        };
        face(descriptor.frontFaceStencil, hasFrontFaceStencil, front);
        face(descriptor.backFaceStencil, hasBackFaceStencil, back);
        setLabel(descriptor.label());
    }

    void RenderCommandEncoder::setDepthStencilState(const Ref<DepthStencilState>& state)
    {
        Log("setDepthStencilState: " + (state ? state->label() : std::string("nil")));
    }

    void RenderCommandEncoder::setStencilReferenceValue(uint32_t value)
    {
        Log("setStencilReferenceValue: " + std::to_string(value));
    }

    void RenderCommandEncoder::setScissorRect(const ScissorRect& rect)
    {
        Log("setScissorRect: " + std::to_string(rect.x) + " " + std::to_string(rect.y) + " " +
            std::to_string(rect.width) + " " + std::to_string(rect.height));
    }

    void RenderCommandEncoder::setColorStoreAction(uint64_t action, uint64_t index)
    {
        if (m_Descriptor && index < RenderPassDescriptor::kColorAttachmentCount &&
            m_Descriptor->colorAttachments[index])
            m_Descriptor->colorAttachments[index]->setStoreAction(action);
        Log("setColorStoreAction:atIndex: " + std::to_string(action) + " " + std::to_string(index));
    }

    void RenderCommandEncoder::setDepthStoreAction(uint64_t action)
    {
        if (m_Descriptor && m_Descriptor->depthAttachment)
            m_Descriptor->depthAttachment->setStoreAction(action);
        Log("setDepthStoreAction: " + std::to_string(action));
    }

    void RenderCommandEncoder::setStencilStoreAction(uint64_t action)
    {
        if (m_Descriptor && m_Descriptor->stencilAttachment)
            m_Descriptor->stencilAttachment->setStoreAction(action);
        Log("setStencilStoreAction: " + std::to_string(action));
    }

    void RenderCommandEncoder::Resolve()
    {
        if (!m_Descriptor)
            return;
        for (const Ref<RenderPassColorAttachmentDescriptor>& color : m_Descriptor->colorAttachments)
            if (color)
                ResolveAttachment(*color.get());
        if (m_Descriptor->depthAttachment)
            ResolveAttachment(*m_Descriptor->depthAttachment.get());
    }

    RenderCommandEncoder& RenderCommandEncoder::Nil()
    {
        return NilObjectOf<RenderCommandEncoder>();
    }

    SamplerDescriptor& SamplerDescriptor::Nil()
    {
        return NilObjectOf<SamplerDescriptor>();
    }

    SamplerState::SamplerState(const SamplerDescriptor& descriptor)
        : minFilter(descriptor.minFilter)
        , magFilter(descriptor.magFilter)
        , mipFilter(descriptor.mipFilter)
        , maxAnisotropy(descriptor.maxAnisotropy)
        , sAddressMode(descriptor.sAddressMode)
        , tAddressMode(descriptor.tAddressMode)
        , rAddressMode(descriptor.rAddressMode)
    {
        setLabel(descriptor.label());
    }

    SamplerState& SamplerState::Nil()
    {
        return NilObjectOf<SamplerState>();
    }

    void RenderCommandEncoder::setVertexTexture(const Ref<Texture>&, uint64_t index)
    {
        Log("setVertexTexture:atIndex: " + std::to_string(index));
    }

    void RenderCommandEncoder::setFragmentTexture(const Ref<Texture>&, uint64_t index)
    {
        Log("setFragmentTexture:atIndex: " + std::to_string(index));
    }

    void RenderCommandEncoder::setVertexTextures(const Ref<Texture>*, uint64_t first, uint64_t count)
    {
        Log("setVertexTextures:withRange: " + std::to_string(first) + " " + std::to_string(count));
    }

    void RenderCommandEncoder::setFragmentTextures(const Ref<Texture>*, uint64_t first, uint64_t count)
    {
        Log("setFragmentTextures:withRange: " + std::to_string(first) + " " + std::to_string(count));
    }

    void RenderCommandEncoder::setVertexSamplerState(const Ref<SamplerState>&, uint64_t index)
    {
        Log("setVertexSamplerState:atIndex: " + std::to_string(index));
    }

    void RenderCommandEncoder::setFragmentSamplerState(const Ref<SamplerState>&, uint64_t index)
    {
        Log("setFragmentSamplerState:atIndex: " + std::to_string(index));
    }

    void RenderCommandEncoder::setVertexSamplerStates(const Ref<SamplerState>*, uint64_t first, uint64_t count)
    {
        Log("setVertexSamplerStates:withRange: " + std::to_string(first) + " " + std::to_string(count));
    }

    void RenderCommandEncoder::setFragmentSamplerStates(const Ref<SamplerState>*, uint64_t first, uint64_t count)
    {
        Log("setFragmentSamplerStates:withRange: " + std::to_string(first) + " " + std::to_string(count));
    }

    void RenderCommandEncoder::setVertexBuffer(const Ref<Buffer>&, uint64_t offset, uint64_t index)
    {
        Log("setVertexBuffer:offset:atIndex: " + std::to_string(offset) + " " + std::to_string(index));
    }

    void RenderCommandEncoder::setVertexBuffers(const Ref<Buffer>*, const uint64_t*, uint64_t first, uint64_t count)
    {
        Log("setVertexBuffers:offsets:withRange: " + std::to_string(first) + " " + std::to_string(count));
    }

    void RenderCommandEncoder::setVertexBufferOffset(uint64_t offset, uint64_t index)
    {
        Log("setVertexBufferOffset:atIndex: " + std::to_string(offset) + " " + std::to_string(index));
    }

    void RenderCommandEncoder::setFragmentBuffer(const Ref<Buffer>&, uint64_t offset, uint64_t index)
    {
        Log("setFragmentBuffer:offset:atIndex: " + std::to_string(offset) + " " + std::to_string(index));
    }

    void RenderCommandEncoder::setFragmentBuffers(const Ref<Buffer>*, const uint64_t*, uint64_t first, uint64_t count)
    {
        Log("setFragmentBuffers:offsets:withRange: " + std::to_string(first) + " " + std::to_string(count));
    }

    void RenderCommandEncoder::setFragmentBufferOffset(uint64_t offset, uint64_t index)
    {
        Log("setFragmentBufferOffset:atIndex: " + std::to_string(offset) + " " + std::to_string(index));
    }

    void ComputeCommandEncoder::setBuffer(const Ref<Buffer>&, uint64_t offset, uint64_t index)
    {
        Log("setBuffer:offset:atIndex: " + std::to_string(offset) + " " + std::to_string(index));
    }

    void ComputeCommandEncoder::setBuffers(const Ref<Buffer>*, const uint64_t*, uint64_t first, uint64_t count)
    {
        Log("setBuffers:offsets:withRange: " + std::to_string(first) + " " + std::to_string(count));
    }

    void ComputeCommandEncoder::setBufferOffset(uint64_t offset, uint64_t index)
    {
        Log("setBufferOffset:atIndex: " + std::to_string(offset) + " " + std::to_string(index));
    }

    void ComputeCommandEncoder::setTexture(const Ref<Texture>&, uint64_t index)
    {
        Log("setTexture:atIndex: " + std::to_string(index));
    }

    void ComputeCommandEncoder::setTextures(const Ref<Texture>*, uint64_t first, uint64_t count)
    {
        Log("setTextures:withRange: " + std::to_string(first) + " " + std::to_string(count));
    }

    void ComputeCommandEncoder::setSamplerState(const Ref<SamplerState>&, uint64_t index)
    {
        Log("setSamplerState:atIndex: " + std::to_string(index));
    }

    void ComputeCommandEncoder::setSamplerStates(const Ref<SamplerState>*, uint64_t first, uint64_t count)
    {
        Log("setSamplerStates:withRange: " + std::to_string(first) + " " + std::to_string(count));
    }

    void ComputeCommandEncoder::setComputePipelineState(const Ref<ComputePipelineState>& state)
    {
        Log("setComputePipelineState: " + (state ? state->label() : std::string("nil")));
    }

    void ComputeCommandEncoder::setStageInRegion(const Region& region)
    {
        Log("setStageInRegion: " + std::to_string(region.x) + " " + std::to_string(region.y) + " " +
            std::to_string(region.z) + " " + std::to_string(region.width) + " " + std::to_string(region.height) + " " +
            std::to_string(region.depth));
    }

    void ComputeCommandEncoder::dispatchThreadgroups(uint64_t groupsX, uint64_t groupsY, uint64_t groupsZ,
        uint64_t threadsX, uint64_t threadsY, uint64_t threadsZ)
    {
        Log("dispatchThreadgroups:threadsPerThreadgroup: " + std::to_string(groupsX) + " " + std::to_string(groupsY) +
            " " + std::to_string(groupsZ) + " " + std::to_string(threadsX) + " " + std::to_string(threadsY) + " " +
            std::to_string(threadsZ));
    }

    void ComputeCommandEncoder::dispatchThreadgroupsWithIndirectBuffer(const Ref<Buffer>& buffer, uint64_t offset,
        uint64_t threadsX, uint64_t threadsY, uint64_t threadsZ)
    {
        Log("dispatchThreadgroupsWithIndirectBuffer:indirectBufferOffset:threadsPerThreadgroup: " +
            std::string(buffer ? "" : "nil ") + std::to_string(offset) + " " + std::to_string(threadsX) + " " +
            std::to_string(threadsY) + " " + std::to_string(threadsZ));
    }

    ComputeCommandEncoder& ComputeCommandEncoder::Nil()
    {
        return NilObjectOf<ComputeCommandEncoder>();
    }

    BlitCommandEncoder& BlitCommandEncoder::Nil()
    {
        return NilObjectOf<BlitCommandEncoder>();
    }

    void BlitCommandEncoder::copyFromTexture(const Ref<Texture>& source, uint64_t sourceSlice, uint64_t sourceLevel,
        const Region& sourceRegion, const Ref<Texture>& destination, uint64_t destinationSlice,
        uint64_t destinationLevel, uint64_t destinationX, uint64_t destinationY, uint64_t destinationZ)
    {
        Log("copyFromTexture:sourceSlice:sourceLevel:sourceOrigin:sourceSize:toTexture:destinationSlice:"
            "destinationLevel:destinationOrigin: " +
            std::to_string(sourceSlice) + " " + std::to_string(sourceLevel) + " " + std::to_string(destinationSlice) +
            " " + std::to_string(destinationLevel));
        if (!source || !destination || source->pixelFormat() != destination->pixelFormat())
            return;
        uint64_t rowBytes = 0, rows = 0, rowPitch = 0, imagePitch = 0, start = 0;
        if (!source->LocateRegion(sourceRegion, sourceLevel, sourceSlice, &rowBytes, &rows, &rowPitch, &imagePitch,
                &start))
            return;
        std::vector<uint8_t> texels(rowBytes * rows * std::max<uint64_t>(sourceRegion.depth, 1));
        source->getBytes(texels.data(), 0, 0, sourceRegion, sourceLevel, sourceSlice);
        Region target = sourceRegion;
        target.x = destinationX;
        target.y = destinationY;
        target.z = destinationZ;
        Texture* written = destination.get();
        if (written->m_WritesThrough && written->m_Parent != nullptr)
            written = const_cast<Texture*>(written->m_Parent);
        written->replaceRegion(target, destinationLevel, destinationSlice, texels.data(), 0, 0);
    }

    void BlitCommandEncoder::copyFromBuffer(const Ref<Buffer>& source, uint64_t sourceOffset,
        const Ref<Buffer>& destination, uint64_t destinationOffset, uint64_t size)
    {
        Log("copyFromBuffer:sourceOffset:toBuffer:destinationOffset:size: " + std::to_string(sourceOffset) + " " +
            std::to_string(destinationOffset) + " " + std::to_string(size));
        if (!source || !destination || sourceOffset + size > source->length() ||
            destinationOffset + size > destination->length() || size == 0)
            return;
        std::memmove(destination->bytes() + destinationOffset, source->bytes() + sourceOffset, size);
    }

    void BlitCommandEncoder::copyFromTextureToBuffer(const Ref<Texture>& source, uint64_t sourceSlice,
        uint64_t sourceLevel, const Region& sourceRegion, const Ref<Buffer>& destination, uint64_t destinationOffset,
        uint64_t destinationBytesPerRow, uint64_t destinationBytesPerImage)
    {
        Log("copyFromTexture:sourceSlice:sourceLevel:sourceOrigin:sourceSize:toBuffer:destinationOffset:"
            "destinationBytesPerRow:destinationBytesPerImage: " +
            std::to_string(sourceSlice) + " " + std::to_string(sourceLevel) + " " + std::to_string(destinationOffset));
        uint64_t rowBytes = 0, rows = 0, rowPitch = 0, imagePitch = 0, start = 0;
        if (!source || !destination || destinationBytesPerRow == 0 ||
            !source->LocateRegion(sourceRegion, sourceLevel, sourceSlice, &rowBytes, &rows, &rowPitch, &imagePitch,
                &start))
            return;
        const uint64_t images = std::max<uint64_t>(sourceRegion.depth, 1);
        const uint64_t image = destinationBytesPerImage == 0 ? destinationBytesPerRow * rows : destinationBytesPerImage;
        if (rowBytes > destinationBytesPerRow ||
            destinationOffset + (images - 1) * image + (rows - 1) * destinationBytesPerRow + rowBytes >
                destination->length())
            return;
        source->getBytes(destination->bytes() + destinationOffset, destinationBytesPerRow, image, sourceRegion,
            sourceLevel, sourceSlice);
    }

    void BlitCommandEncoder::generateMipmapsForTexture(const Ref<Texture>& texture)
    {
        if (texture)
            Log("generateMipmapsForTexture: " + std::to_string(texture->mipmapLevelCount()));
    }

    void BlitCommandEncoder::optimizeContentsForGPUAccess(const Ref<Texture>& texture)
    {
        if (texture)
            Log("optimizeContentsForGPUAccess: " + std::to_string(texture->pixelFormat()));
    }

    // -- Libraries and pipelines

    Function& Function::Nil()
    {
        return NilObjectOf<Function>();
    }

    CompileOptions& CompileOptions::Nil()
    {
        return NilObjectOf<CompileOptions>();
    }

    Library& Library::Nil()
    {
        return NilObjectOf<Library>();
    }

    RenderPipelineColorAttachmentDescriptor& RenderPipelineColorAttachmentDescriptor::Nil()
    {
        return NilObjectOf<RenderPipelineColorAttachmentDescriptor>();
    }

    VertexDescriptor& VertexDescriptor::Nil()
    {
        return NilObjectOf<VertexDescriptor>();
    }

    RenderPipelineDescriptor& RenderPipelineDescriptor::Nil()
    {
        return NilObjectOf<RenderPipelineDescriptor>();
    }

    RenderPipelineState& RenderPipelineState::Nil()
    {
        return NilObjectOf<RenderPipelineState>();
    }

    Ref<Function> Library::newFunctionWithName(const std::string& name) const
    {
        for (const Ref<Function>& function : m_Functions)
            if (function->name == name)
                return function;
        return Ref<Function>();
    }

    namespace
    {
        bool IsIdentifierChar(char c)
        {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
        }

        uint64_t DataTypeOfName(const std::string& type)
        {
            static const std::pair<const char*, uint64_t> kTypes[] = {{"float", kDataTypeFloat},
                {"float2", kDataTypeFloat2}, {"float3", kDataTypeFloat3}, {"float4", kDataTypeFloat4},
                {"half4", kDataTypeHalf4}};
            for (const auto& known : kTypes)
                if (type == known.first)
                    return known.second;
            return kDataTypeFloat4;
        }

        // The text after the directive to the end of its line, when the source has the directive.
        bool FindDirective(const std::string& source, const char* directive, std::string* text)
        {
            const size_t at = source.find(directive);
            if (at == std::string::npos)
                return false;
            const size_t start = at + std::strlen(directive);
            const size_t end = source.find('\n', start);
            *text = source.substr(start, end == std::string::npos ? std::string::npos : end - start);
            while (!text->empty() && text->front() == ' ')
                text->erase(0, 1);
            return true;
        }

        Ref<Function> ParseFunction(const std::string& source, size_t lineStart, uint64_t type, size_t qualifierEnd)
        {
            const size_t paren = source.find('(', qualifierEnd);
            if (paren == std::string::npos)
                return Ref<Function>();
            size_t end = paren;
            while (end > qualifierEnd && source[end - 1] == ' ')
                --end;
            size_t begin = end;
            while (begin > qualifierEnd && IsIdentifierChar(source[begin - 1]))
                --begin;
            if (begin == end)
                return Ref<Function>();
            Ref<Function> function = Make<Function>();
            function->name = source.substr(begin, end - begin);
            function->functionType = type;
            const std::string head = source.substr(lineStart, paren - lineStart);
            const size_t patch = head.find("[[patch(");
            if (patch != std::string::npos)
            {
                function->patchType = head.compare(patch + 8, 4, "quad") == 0 ? kPatchTypeQuad : kPatchTypeTriangle;
                const size_t comma = head.find(',', patch);
                function->patchControlPointCount = comma == std::string::npos
                    ? 0
                    : std::atoll(head.c_str() + comma + 1);
            }
            if (type != 1)
                return function;
            for (size_t at = source.find("[[attribute("); at != std::string::npos;
                 at = source.find("[[attribute(", at + 1))
            {
                VertexAttribute attribute;
                attribute.attributeIndex = static_cast<uint64_t>(std::atoll(source.c_str() + at + 12));
                // The member's type: the word two words before the attribute ("float4 position [[...").
                size_t cursor = at;
                while (cursor > 0 && source[cursor - 1] == ' ')
                    --cursor;
                while (cursor > 0 && IsIdentifierChar(source[cursor - 1]))
                    --cursor;
                size_t typeEnd = cursor;
                while (typeEnd > 0 && source[typeEnd - 1] == ' ')
                    --typeEnd;
                size_t typeBegin = typeEnd;
                while (typeBegin > 0 && IsIdentifierChar(source[typeBegin - 1]))
                    --typeBegin;
                attribute.attributeType = DataTypeOfName(source.substr(typeBegin, typeEnd - typeBegin));
                function->vertexAttributes.push_back(attribute);
            }
            if (function->patchType != kPatchTypeNone)
                for (VertexAttribute attribute : function->vertexAttributes)
                {
                    attribute.isPatchControlPointData = true;
                    function->stageInputAttributes.push_back(attribute);
                }
            return function;
        }
    }

    Ref<Library> Device::newLibraryWithSource(const std::string& source, const Ref<CompileOptions>& options,
        Error* error)
    {
        if (isNil())
            return Ref<Library>();
        std::string text;
        if (FindDirective(source, "#error", &text))
        {
            if (error != nullptr)
                *error = Error{"Compilation failed: " + text, "program_source: error: " + text};
            return Ref<Library>();
        }
        if (FindDirective(source, "#warning", &text) && error != nullptr)
            *error = Error{"Compilation succeeded with warnings: " + text, "program_source: warning: " + text};
        Ref<Library> library = Make<Library>();
        library->m_Source = source;
        library->m_FastMath = !options || options->fastMathEnabled;
        static const std::pair<const char*, uint64_t> kQualifiers[] = {{"vertex ", 1}, {"fragment ", 2},
            {"kernel ", 3}};
        size_t lineStart = 0;
        while (lineStart < source.size())
        {
            size_t first = lineStart;
            while (first < source.size() && (source[first] == ' ' || source[first] == '\t'))
                ++first;
            // Attributes ahead of the qualifier ("[[patch(triangle, 3)]] vertex ...").
            while (source.compare(first, 2, "[[") == 0 && source.find("]]", first) != std::string::npos)
            {
                first = source.find("]]", first) + 2;
                while (first < source.size() && source[first] == ' ')
                    ++first;
            }
            for (const auto& qualifier : kQualifiers)
                if (source.compare(first, std::strlen(qualifier.first), qualifier.first) == 0)
                    if (Ref<Function> function = ParseFunction(source, lineStart, qualifier.second,
                            first + std::strlen(qualifier.first)))
                        library->m_Functions.push_back(function);
            const size_t next = source.find('\n', lineStart);
            lineStart = next == std::string::npos ? source.size() : next + 1;
        }
        return library;
    }

    StageInputOutputDescriptor& StageInputOutputDescriptor::Nil()
    {
        return NilObjectOf<StageInputOutputDescriptor>();
    }

    ComputePipelineDescriptor& ComputePipelineDescriptor::Nil()
    {
        return NilObjectOf<ComputePipelineDescriptor>();
    }

    ComputePipelineState& ComputePipelineState::Nil()
    {
        return NilObjectOf<ComputePipelineState>();
    }

    Ref<ComputePipelineState> Device::newComputePipelineStateWithDescriptor(
        const Ref<ComputePipelineDescriptor>& descriptor, uint64_t, void*, Error* error)
    {
        if (isNil() || !descriptor)
            return Ref<ComputePipelineState>();
        const ComputePipelineDescriptor& from = *descriptor.get();
        if (!from.computeFunction || from.computeFunction->functionType != 3)
        {
            if (error != nullptr)
                *error = Error{"Compute function is not a kernel", "Invalid compute pipeline descriptor"};
            return Ref<ComputePipelineState>();
        }
        Ref<ComputePipelineState> state = Make<ComputePipelineState>();
        state->setLabel(from.label());
        state->computeFunction = from.computeFunction;
        state->maxTotalThreadsPerThreadgroup = m_MaxThreads;
        if (const StageInputOutputDescriptor* input = from.stageInputDescriptor.get())
        {
            state->hasStageInput = true;
            StageInputOutputDescriptor& to = state->stageInput;
            std::copy(std::begin(input->attributes), std::end(input->attributes), std::begin(to.attributes));
            std::copy(std::begin(input->attributeSet), std::end(input->attributeSet), std::begin(to.attributeSet));
            std::copy(std::begin(input->layouts), std::end(input->layouts), std::begin(to.layouts));
            std::copy(std::begin(input->layoutSet), std::end(input->layoutSet), std::begin(to.layoutSet));
            to.indexType = input->indexType;
            to.indexBufferIndex = input->indexBufferIndex;
        }
        return state;
    }

    Ref<RenderPipelineState> Device::newRenderPipelineStateWithDescriptor(
        const Ref<RenderPipelineDescriptor>& descriptor, Error* error)
    {
        if (isNil() || !descriptor)
            return Ref<RenderPipelineState>();
        const RenderPipelineDescriptor& from = *descriptor.get();
        auto fail = [error](const std::string& description) {
            if (error != nullptr)
                *error = Error{description, "Invalid pipeline descriptor"};
            return Ref<RenderPipelineState>();
        };
        if (!from.vertexFunction)
            return fail("Vertex function is not set");
        Ref<RenderPipelineState> state = Make<RenderPipelineState>();
        for (int i = 0; i < 8; ++i)
        {
            const RenderPipelineColorAttachmentDescriptor* color = from.colorAttachments[i].get();
            if (color == nullptr)
                continue;
            uint32_t block = 1;
            if (color->pixelFormat != 0 && PixelFormatBytes(color->pixelFormat, &block) == 0)
                return fail("Color attachment " + std::to_string(i) + " has an invalid pixel format");
            state->colorPixelFormats[i] = color->pixelFormat;
            RenderPipelineColorAttachmentDescriptor& blend = state->blend[i];
            blend.pixelFormat = color->pixelFormat;
            blend.blendingEnabled = color->blendingEnabled;
            blend.rgbBlendOperation = color->rgbBlendOperation;
            blend.alphaBlendOperation = color->alphaBlendOperation;
            blend.sourceRGBBlendFactor = color->sourceRGBBlendFactor;
            blend.sourceAlphaBlendFactor = color->sourceAlphaBlendFactor;
            blend.destinationRGBBlendFactor = color->destinationRGBBlendFactor;
            blend.destinationAlphaBlendFactor = color->destinationAlphaBlendFactor;
            blend.writeMask = color->writeMask;
        }
        state->depthAttachmentPixelFormat = from.depthAttachmentPixelFormat;
        state->stencilAttachmentPixelFormat = from.stencilAttachmentPixelFormat;
        state->sampleCount = from.sampleCount;
        state->alphaToCoverageEnabled = from.alphaToCoverageEnabled;
        state->vertexFunction = from.vertexFunction;
        state->fragmentFunction = from.fragmentFunction;
        if (from.vertexDescriptor)
        {
            std::memcpy(state->vertexDescriptor.attributes, from.vertexDescriptor->attributes,
                sizeof(state->vertexDescriptor.attributes));
            std::memcpy(state->vertexDescriptor.attributeSet, from.vertexDescriptor->attributeSet,
                sizeof(state->vertexDescriptor.attributeSet));
            std::memcpy(state->vertexDescriptor.layouts, from.vertexDescriptor->layouts,
                sizeof(state->vertexDescriptor.layouts));
            std::memcpy(state->vertexDescriptor.layoutSet, from.vertexDescriptor->layoutSet,
                sizeof(state->vertexDescriptor.layoutSet));
        }
        state->maxTessellationFactor = from.maxTessellationFactor;
        state->tessellationFactorStepFunction = from.tessellationFactorStepFunction;
        state->setLabel(from.label());
        return state;
    }

    void RenderCommandEncoder::setRenderPipelineState(const Ref<RenderPipelineState>& state)
    {
        Log("setRenderPipelineState: " + (state ? state->label() : std::string("nil")));
    }

    void RenderCommandEncoder::setCullMode(uint64_t mode)
    {
        Log("setCullMode: " + std::to_string(mode));
    }

    void RenderCommandEncoder::setFrontFacingWinding(uint64_t winding)
    {
        Log("setFrontFacingWinding: " + std::to_string(winding));
    }

    void RenderCommandEncoder::setDepthBias(float bias, float slopeScale, float clamp)
    {
        char text[96];
        std::snprintf(text, sizeof(text), "setDepthBias:slopeScale:clamp: %g %g %g", bias, slopeScale, clamp);
        Log(text);
    }

    void RenderCommandEncoder::setDepthClipMode(uint64_t mode)
    {
        Log("setDepthClipMode: " + std::to_string(mode));
    }

    void RenderCommandEncoder::setTriangleFillMode(uint64_t mode)
    {
        Log("setTriangleFillMode: " + std::to_string(mode));
    }

    void RenderCommandEncoder::drawPrimitives(uint64_t primitiveType, uint64_t vertexStart, uint64_t vertexCount,
        uint64_t instanceCount)
    {
        Log("drawPrimitives:vertexStart:vertexCount:instanceCount: " + std::to_string(primitiveType) + " " +
            std::to_string(vertexStart) + " " + std::to_string(vertexCount) + " " + std::to_string(instanceCount));
    }

    void RenderCommandEncoder::drawPatches(uint64_t controlPoints, uint64_t patchStart, uint64_t patchCount,
        const Ref<Buffer>& patchIndexBuffer, uint64_t, uint64_t instanceCount, uint64_t baseInstance)
    {
        Log("drawPatches:patchStart:patchCount:patchIndexBuffer:patchIndexBufferOffset:instanceCount:baseInstance: " +
            std::to_string(controlPoints) + " " + std::to_string(patchStart) + " " + std::to_string(patchCount) + " " +
            (patchIndexBuffer ? "buffer " : "") + std::to_string(instanceCount) + " " + std::to_string(baseInstance));
    }

    void RenderCommandEncoder::setTessellationFactorBuffer(const Ref<Buffer>& buffer, uint64_t offset,
        uint64_t instanceStride)
    {
        Log("setTessellationFactorBuffer:offset:instanceStride: " + std::string(buffer ? "" : "nil ") +
            std::to_string(offset) + " " + std::to_string(instanceStride));
    }

    void RenderCommandEncoder::setTessellationFactorScale(float scale)
    {
        Log("setTessellationFactorScale: " + std::to_string(scale));
    }

    void RenderCommandEncoder::drawIndexedPrimitives(uint64_t primitiveType, uint64_t indexCount, uint64_t indexType,
        const Ref<Buffer>&, uint64_t indexBufferOffset, uint64_t instanceCount)
    {
        Log("drawIndexedPrimitives:indexCount:indexType:indexBuffer:indexBufferOffset:instanceCount: " +
            std::to_string(primitiveType) + " " + std::to_string(indexCount) + " " + std::to_string(indexType) + " " +
            std::to_string(indexBufferOffset) + " " + std::to_string(instanceCount));
    }

    void RenderCommandEncoder::drawPrimitivesIndirect(uint64_t primitiveType, const Ref<Buffer>&, uint64_t offset)
    {
        Log("drawPrimitives:indirectBuffer:indirectBufferOffset: " + std::to_string(primitiveType) + " " +
            std::to_string(offset));
    }

    void RenderCommandEncoder::drawIndexedPrimitivesIndirect(uint64_t primitiveType, uint64_t indexType,
        const Ref<Buffer>&, uint64_t indexBufferOffset, const Ref<Buffer>&, uint64_t indirectBufferOffset)
    {
        Log("drawIndexedPrimitives:indexType:indexBuffer:indexBufferOffset:indirectBuffer:indirectBufferOffset: " +
            std::to_string(primitiveType) + " " + std::to_string(indexType) + " " + std::to_string(indexBufferOffset) +
            " " + std::to_string(indirectBufferOffset));
    }

    Drawable& Drawable::Nil()
    {
        return NilObjectOf<Drawable>();
    }

    CommandBuffer& CommandBuffer::Nil()
    {
        return NilObjectOf<CommandBuffer>();
    }

    void CommandBuffer::Log(const std::string& text)
    {
        if (m_Serial != 0)
            m_Log.push_back(text);
    }

    void CommandBuffer::enqueue()
    {
        uint64_t expected = kStatusNotEnqueued;
        if (m_Serial != 0)
            m_Status.compare_exchange_strong(expected, kStatusEnqueued);
    }

    void CommandBuffer::commit()
    {
        if (m_Serial == 0 || status() >= kStatusCommitted)
            return;
        for (const std::string& line : m_Log)
            AppendToCommandLog(m_Serial, line);
        AppendToCommandLog(m_Serial, "commit #" + std::to_string(m_Serial));
        m_Log.clear();
        m_Status.store(kStatusScheduled, std::memory_order_release);
        retain();
        Timeline::Get().Submit(Ref<CommandBuffer>::Adopt(this));
    }

    void CommandBuffer::addCompletedHandler(Handler handler)
    {
        if (m_Serial != 0 && status() < kStatusCommitted)
            m_Handlers.push_back(static_cast<Handler&&>(handler));
    }

    void CommandBuffer::waitUntilScheduled()
    {
        // A committed buffer is scheduled at once.
    }

    void CommandBuffer::waitUntilCompleted()
    {
        if (m_Serial != 0 && status() >= kStatusCommitted)
            Timeline::Get().WaitUntilCompleted(*this);
    }

    void CommandBuffer::Complete()
    {
        m_GPUStartTime = TimelineSeconds();
        m_GPUEndTime = TimelineSeconds();
        for (Handler& handler : m_Handlers)
            handler(*this);
        m_Handlers.clear();
        AppendToCommandLog(m_Serial, "completed #" + std::to_string(m_Serial));
        m_Status.store(kStatusCompleted, std::memory_order_release);
    }

    void CommandBuffer::presentDrawable(const Ref<Drawable>& drawable)
    {
        if (drawable)
            Log("presentDrawable");
    }

    void CommandBuffer::presentDrawableAfterMinimumDuration(const Ref<Drawable>& drawable, double seconds)
    {
        if (!drawable)
            return;
        char text[64];
        std::snprintf(text, sizeof(text), "presentDrawable:afterMinimumDuration: %.4f", seconds);
        Log(text);
    }

    template<typename Encoder>
    Ref<Encoder> CommandBuffer::OpenEncoder(int kind, const char* text)
    {
        if (m_Serial == 0 || status() >= kStatusCommitted)
            return Ref<Encoder>();
        Ref<Encoder> encoder = Make<Encoder>();
        encoder->m_Buffer = this;
        encoder->m_Kind = kind;
        retain();
        Log(text);
        return encoder;
    }

    Ref<RenderPassDescriptor> RenderPassDescriptor::copy() const
    {
        if (isNil())
            return Ref<RenderPassDescriptor>();
        Ref<RenderPassDescriptor> result = Make<RenderPassDescriptor>();
        auto copyOf = [](const auto& attachment) {
            using Attachment = std::remove_reference_t<decltype(*attachment.get())>;
            Ref<Attachment> copied;
            if (attachment)
            {
                copied = Make<Attachment>();
                const RenderPassAttachmentDescriptor& from = *attachment.get();
                copied->texture = from.texture;
                copied->level = from.level;
                copied->slice = from.slice;
                copied->depthPlane = from.depthPlane;
                copied->loadAction = from.loadAction;
                copied->storeAction = from.storeAction;
                copied->resolveTexture = from.resolveTexture;
            }
            return copied;
        };
        for (uint64_t i = 0; i < kColorAttachmentCount; ++i)
        {
            result->colorAttachments[i] = copyOf(colorAttachments[i]);
            if (colorAttachments[i])
                std::memcpy(result->colorAttachments[i]->clearColor, colorAttachments[i]->clearColor,
                    sizeof(colorAttachments[i]->clearColor));
        }
        result->depthAttachment = copyOf(depthAttachment);
        if (depthAttachment)
            result->depthAttachment->clearDepth = depthAttachment->clearDepth;
        result->stencilAttachment = copyOf(stencilAttachment);
        if (stencilAttachment)
            result->stencilAttachment->clearStencil = stencilAttachment->clearStencil;
        result->setLabel(label());
        return result;
    }

    Ref<RenderCommandEncoder> CommandBuffer::renderCommandEncoderWithDescriptor(
        const Ref<RenderPassDescriptor>& descriptor)
    {
        if (!descriptor)
            return Ref<RenderCommandEncoder>();
        const RenderPassDescriptor& pass = *descriptor.get();
        std::string text = "renderCommandEncoderWithDescriptor:";
        for (uint64_t i = 0; i < RenderPassDescriptor::kColorAttachmentCount; ++i)
            if (const RenderPassColorAttachmentDescriptor* color = pass.colorAttachments[i].get())
                text += DescribeAttachment(("color" + std::to_string(i)).c_str(), *color);
        if (pass.depthAttachment)
            text += DescribeAttachment("depth", *pass.depthAttachment.get());
        if (pass.stencilAttachment)
            text += DescribeAttachment("stencil", *pass.stencilAttachment.get());
        Ref<RenderCommandEncoder> encoder = OpenEncoder<RenderCommandEncoder>(kRenderEncoder, text.c_str());
        if (!encoder)
            return encoder;
        encoder->m_Descriptor = descriptor;
        for (const Ref<RenderPassColorAttachmentDescriptor>& color : pass.colorAttachments)
            if (color && color->loadAction == kLoadActionClear)
                FillAttachment(*color.get(), ClearTexel(color->texture->pixelFormat(), color->clearColor, 0.0, 0));
        const double none[4] = {0, 0, 0, 0};
        if (pass.depthAttachment && pass.depthAttachment->loadAction == kLoadActionClear)
            FillAttachment(*pass.depthAttachment.get(),
                ClearTexel(pass.depthAttachment->texture->pixelFormat(), none, pass.depthAttachment->clearDepth, 0));
        if (pass.stencilAttachment && pass.stencilAttachment->loadAction == kLoadActionClear &&
            pass.stencilAttachment->texture->pixelFormat() == 253)
            FillAttachment(*pass.stencilAttachment.get(),
                ClearTexel(253, none, 0.0, pass.stencilAttachment->clearStencil));
        return encoder;
    }

    Ref<ComputeCommandEncoder> CommandBuffer::computeCommandEncoder()
    {
        return OpenEncoder<ComputeCommandEncoder>(kComputeEncoder, "computeCommandEncoder");
    }

    Ref<BlitCommandEncoder> CommandBuffer::blitCommandEncoder()
    {
        return OpenEncoder<BlitCommandEncoder>(kBlitEncoder, "blitCommandEncoder");
    }

    CommandQueue& CommandQueue::Nil()
    {
        return NilObjectOf<CommandQueue>();
    }

    Ref<CommandBuffer> CommandQueue::commandBuffer()
    {
        static std::atomic<uint64_t> s_NextSerial{1};
        if (isNil())
            return Ref<CommandBuffer>();
        return Make<CommandBuffer>(s_NextSerial.fetch_add(1));
    }

    // -- Device and layer

    Device::Device(const std::string& name) : m_Name(name), m_FeatureSets{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11} {}

    Device& Device::Nil()
    {
        return NilObjectOf<Device>();
    }

    bool Device::supportsFeatureSet(uint64_t featureSet) const
    {
        return !isNil() && std::find(m_FeatureSets.begin(), m_FeatureSets.end(), featureSet) != m_FeatureSets.end();
    }

    uint64_t Device::minimumLinearTextureAlignmentForPixelFormat(uint64_t) const
    {
        return isNil() ? 0 : 64;
    }

    Ref<Texture> Buffer::newTextureWithDescriptor(const Ref<TextureDescriptor>& descriptor, uint64_t offset,
        uint64_t bytesPerRow)
    {
        if (isNil() || !descriptor || offset + bytesPerRow * descriptor->height > length())
            return Ref<Texture>();
        return Make<Texture>(*descriptor.get());
    }

    bool Device::supportsTextureSampleCount(uint64_t count) const
    {
        return !isNil() && std::find(m_SampleCounts.begin(), m_SampleCounts.end(), count) != m_SampleCounts.end();
    }

    Ref<Buffer> Device::newBufferWithLength(uint64_t length, uint64_t options)
    {
        if (isNil() || m_FailBuffers || length == 0)
            return Ref<Buffer>();
        return Make<Buffer>(length, options);
    }

    Ref<Buffer> Device::newBufferWithBytes(const void* bytes, uint64_t length, uint64_t options)
    {
        Ref<Buffer> buffer = newBufferWithLength(length, options);
        if (buffer && bytes != nullptr)
            std::memcpy(buffer->bytes(), bytes, length);
        return buffer;
    }

    Ref<Texture> Device::newTextureWithDescriptor(const Ref<TextureDescriptor>& descriptor)
    {
        if (isNil() || !descriptor || descriptor->width == 0 || descriptor->height == 0 ||
            descriptor->width > kMaxTextureDimension || descriptor->height > kMaxTextureDimension ||
            descriptor->depth > kMaxTextureDepth || descriptor->arrayLength > kMaxTextureDepth ||
            PixelFormatBytes(descriptor->pixelFormat, nullptr) == 0)
            return Ref<Texture>();
        return Make<Texture>(*descriptor.get());
    }

    Ref<Heap> Device::newHeapWithDescriptor(const Ref<HeapDescriptor>& descriptor)
    {
        if (isNil() || !descriptor || descriptor->size == 0 ||
            (descriptor->storageMode != kStorageModeShared && descriptor->storageMode != kStorageModePrivate))
            return Ref<Heap>();
        return Make<Heap>(*descriptor.get());
    }

    Ref<DepthStencilState> Device::newDepthStencilStateWithDescriptor(const Ref<DepthStencilDescriptor>& descriptor)
    {
        if (isNil() || !descriptor)
            return Ref<DepthStencilState>();
        return Make<DepthStencilState>(*descriptor.get());
    }

    Ref<SamplerState> Device::newSamplerStateWithDescriptor(const Ref<SamplerDescriptor>& descriptor)
    {
        if (isNil() || !descriptor)
            return Ref<SamplerState>();
        return Make<SamplerState>(*descriptor.get());
    }

    Ref<CommandQueue> Device::newCommandQueue()
    {
        return isNil() ? Ref<CommandQueue>() : Make<CommandQueue>();
    }

    Ref<Fence> Device::newFence()
    {
        return isNil() ? Ref<Fence>() : Make<Fence>();
    }

    SizeAndAlign Device::heapBufferSizeAndAlignWithLength(uint64_t length, uint64_t) const
    {
        if (isNil())
            return SizeAndAlign();
        return SizeAndAlign{RoundUpTo(length, 256), 256};
    }

    SizeAndAlign Device::heapTextureSizeAndAlignWithDescriptor(const Ref<TextureDescriptor>& descriptor) const
    {
        if (isNil() || !descriptor)
            return SizeAndAlign();
        Texture probe(*descriptor.get());
        return SizeAndAlign{RoundUpTo(std::max<uint64_t>(probe.texels().size(), 1), 4096), 4096};
    }

    MetalLayer& MetalLayer::Nil()
    {
        return NilObjectOf<MetalLayer>();
    }

    void MetalLayer::setDrawableSize(uint64_t width, uint64_t height)
    {
        if (isNil() || (width == m_Width && height == m_Height))
            return;
        m_Width = width;
        m_Height = height;
        m_Pool.clear();
        m_Next = 0;
    }

    Ref<Drawable> MetalLayer::nextDrawable()
    {
        if (isNil() || !m_Device || m_Width == 0 || m_Height == 0)
            return Ref<Drawable>();
        constexpr size_t kPoolSize = 3;
        if (m_Pool.size() < kPoolSize)
        {
            Ref<TextureDescriptor> descriptor = Make<TextureDescriptor>();
            descriptor->setPixelFormat(m_PixelFormat);
            descriptor->setWidth(m_Width);
            descriptor->setHeight(m_Height);
            descriptor->setUsage(kTextureUsageRenderTarget);
            m_Pool.push_back(m_Device->newTextureWithDescriptor(descriptor));
        }
        Ref<Drawable> drawable = Make<Drawable>();
        drawable->m_Texture = m_Pool[m_Next % m_Pool.size()];
        ++m_Next;
        return drawable;
    }

    namespace
    {
        std::mutex& SystemDeviceMutex()
        {
            static std::mutex* mutex = new std::mutex();
            return *mutex;
        }
        bool s_SystemDeviceAvailable = true;
    }

    Ref<Device> CreateSystemDefaultDevice()
    {
        std::lock_guard<std::mutex> lock(SystemDeviceMutex());
        if (!s_SystemDeviceAvailable)
            return Ref<Device>();
        return Make<Device>();
    }

    void SetSystemDeviceAvailable(bool available)
    {
        std::lock_guard<std::mutex> lock(SystemDeviceMutex());
        s_SystemDeviceAvailable = available;
    }
}
