/*
 * Simulates on the CPU how a GPU takes in and finishes work, and makes the objects that work
 * needs. A queue hands out numbered command buffers, commit moves a buffer's lines into one
 * process-wide log and passes it to the Timeline, and the Timeline later runs its handlers and
 * marks it completed. Completion happens on a background thread, or on the caller's thread in
 * manual mode, so the log, the queue of pending buffers and the status are shared between threads.
 * The device checks each request before it makes an object and answers a bad one with a null Ref.
 * The layer lends its pooled textures out in turn.
 */
#include "Platform/Metal/Metal.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Metal/MetalInternal.h"

namespace mtl
{
    namespace
    {
        // Allocated once and not freed, so the detached timeline thread can still lock it while
        // the process shuts down and static objects are destroyed.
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

        // Locks for one entry at a time, so a "completed" line from the timeline thread can land
        // between two lines of a buffer being committed.
        void AppendToCommandLog(uint64_t serial, const std::string& text)
        {
            std::lock_guard<std::mutex> lock(CommandLogMutex());
            CommandLogEntries().push_back({serial, text});
        }

        // Counts from the first call, which sets the zero point. The steady clock does not run
        // backwards, so a later call never gives a smaller value.
        double TimelineSeconds()
        {
            using Clock = std::chrono::steady_clock;
            static const Clock::time_point start = Clock::now();
            return std::chrono::duration<double>(Clock::now() - start).count();
        }
    }

    std::vector<LogEntry> GetCommandLog()
    {
        std::lock_guard<std::mutex> lock(CommandLogMutex());
        return CommandLogEntries();
    }

    // The length is read under the same lock as the copy, so a caller can pass it as the next
    // first and neither miss nor repeat an entry, unless the log was cleared in between. total
    // must not be null.
    std::vector<LogEntry> GetCommandLogFrom(size_t first, size_t* total)
    {
        std::lock_guard<std::mutex> lock(CommandLogMutex());
        const std::vector<LogEntry>& entries = CommandLogEntries();
        *total = entries.size();
        // Clamping keeps the start iterator inside the vector: with 4 entries and first = 10 it
        // becomes end() and the result is empty.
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

        // The thread starts with the first buffer submitted in automatic mode, so a run that stays
        // manual never has one. The new thread blocks on m_Mutex until this method lets go of it.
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
            // Buffers submitted in manual mode may have found no thread to start, so leaving that
            // mode with work queued has to start it here.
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
            // The predicate runs with m_Mutex held, so it must not call a Timeline method that
            // locks. It may read m_Manual directly, as Run does.
            while (!m_Pending.empty() && more(*m_Pending.front().get(), count))
            {
                // This copy keeps the buffer alive after the pop, when the queue no longer refers
                // to it.
                Ref<CommandBuffer> buffer = m_Pending.front();
                m_Pending.pop_front();
                // Counts a buffer that has left the queue but is not finished. Without it,
                // PendingCount and WaitForIdle would take the timeline for idle while handlers
                // still run.
                ++m_Completing;
                // Handlers may commit another buffer, which locks m_Mutex in Submit. The mutex is
                // not recursive, so holding it here would deadlock.
                lock.unlock();
                buffer->Complete();
                lock.lock();
                --m_Completing;
                ++count;
                m_Done.notify_all();
            }
            return count;
        }

        // With two buffers queued and one inside its handlers this gives 3, so a handler that asks
        // still finds its own buffer counted.
        size_t PendingCount()
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            return m_Pending.size() + size_t(m_Completing);
        }

        // Must not be called for a buffer from one of its own handlers: the status turns to
        // completed only after they have returned.
        void WaitUntilCompleted(const CommandBuffer& buffer)
        {
            if (IsManual())
            {
                // Waiting stands for the GPU finishing everything up to this buffer.
                const uint64_t serial = buffer.serial();
                CompleteWhile([serial](const CommandBuffer& next, size_t) { return next.serial() <= serial; });
            }
            // Needed in manual mode too, since another thread may have taken the buffer off the
            // queue and still be running its handlers.
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Done.wait(lock, [&buffer] { return buffer.status() == kStatusCompleted; });
        }

        // Returns at once in manual mode, where no thread drains the queue and the wait could go
        // on for ever.
        void WaitForIdle()
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Done.wait(lock, [this] { return m_Manual || (m_Pending.empty() && m_Completing == 0); });
        }

    private:
        // Loops for the life of the process, which is why its thread is detached and not joined.
        void Run()
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            for (;;)
            {
                m_Wake.wait(lock, [this] { return !m_Manual && !m_Pending.empty(); });
                // CompleteWhile takes the mutex itself. Its predicate looks at m_Manual again
                // before each buffer, so a switch to manual takes hold once the current buffer is
                // done.
                lock.unlock();
                CompleteWhile([this](const CommandBuffer&, size_t) { return !m_Manual; });
                lock.lock();
            }
        }

        // Guards the queue, the counter and both flags, but is not held while handlers run.
        std::mutex m_Mutex;
        std::condition_variable m_Wake;
        // Signalled after each completed buffer, once its status is stored and m_Completing is
        // lowered, so that waiters test up-to-date values.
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

    // With serials 4, 5 and 7 queued in that order, a serial of 5 completes two buffers and stops
    // at 7.
    size_t CompleteCommandBuffersThrough(uint64_t serial)
    {
        return Timeline::Get().CompleteWhile([serial](const CommandBuffer& next, size_t) {
            return next.serial() <= serial;
        });
    }

    size_t CompleteCommandBuffers(size_t count)
    {
        // done is the number completed so far in this call: a count of 2 lets done = 0 and 1 pass
        // and stops at 2, while a count of 0 completes nothing.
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

    Drawable& Drawable::Nil()
    {
        return NilObjectOf<Drawable>();
    }

    CommandBuffer& CommandBuffer::Nil()
    {
        return NilObjectOf<CommandBuffer>();
    }

    // Lines wait in the buffer until commit, so buffers encoded side by side do not mix their
    // lines. A serial of 0 marks the nil buffer, which drops them.
    void CommandBuffer::Log(const std::string& text)
    {
        if (m_Serial != 0)
            m_Log.push_back(text);
    }

    // The exchange succeeds only from the not-enqueued state, so a late call cannot set a
    // committed buffer back. It reserves no place: the timeline's order comes from commit.
    void CommandBuffer::enqueue()
    {
        uint64_t expected = kStatusNotEnqueued;
        if (m_Serial != 0)
            m_Status.compare_exchange_strong(expected, kStatusEnqueued);
    }

    // A second commit is ignored, so a buffer enters the timeline and the log just once.
    void CommandBuffer::commit()
    {
        if (m_Serial == 0 || status() >= kStatusCommitted)
            return;
        for (const std::string& line : m_Log)
            AppendToCommandLog(m_Serial, line);
        AppendToCommandLog(m_Serial, "commit #" + std::to_string(m_Serial));
        m_Log.clear();
        // Must come before Submit. The timeline may complete the buffer at once, and a later store
        // would overwrite the completed status and leave waiters stuck.
        m_Status.store(kStatusScheduled, std::memory_order_release);
        // Adds the reference that Adopt takes over, so the buffer lives on in the timeline even if
        // its maker lets go of it.
        retain();
        Timeline::Get().Submit(Ref<CommandBuffer>::Adopt(this));
    }

    // Handlers that come after commit are dropped. That leaves the list unchanged while the
    // timeline thread walks it, so it needs no lock.
    void CommandBuffer::addCompletedHandler(Handler handler)
    {
        if (m_Serial != 0 && status() < kStatusCommitted)
            m_Handlers.push_back(static_cast<Handler&&>(handler));
    }

    void CommandBuffer::waitUntilScheduled()
    {
        // A committed buffer is scheduled at once.
    }

    // Returns at once for a buffer not yet committed, since nothing would ever complete it.
    void CommandBuffer::waitUntilCompleted()
    {
        if (m_Serial != 0 && status() >= kStatusCommitted)
            Timeline::Get().WaitUntilCompleted(*this);
    }

    // The times are set first so that handlers can read them. The status changes last, so whoever
    // sees it completed knows that the handlers have run and that the "completed" line is in the
    // log.
    void CommandBuffer::Complete()
    {
        m_GPUStartTime = TimelineSeconds();
        m_GPUEndTime = TimelineSeconds();
        for (Handler& handler : m_Handlers)
            handler(*this);
        // Frees whatever the handlers captured, which could otherwise live as long as the buffer.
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

    CommandQueue& CommandQueue::Nil()
    {
        return NilObjectOf<CommandQueue>();
    }

    Ref<CommandBuffer> CommandQueue::commandBuffer()
    {
        // Shared by all queues, so serials are unique in the process. It starts at 1 because 0
        // stands for nil.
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
        // The rows must end inside the buffer: with 1024 bytes, 4 rows of 256 fit at offset 0 but
        // not at offset 1.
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

    // Fails in the same cases as newBufferWithLength. With null bytes the buffer is still
    // returned, just not filled from the caller; otherwise bytes must hold at least length bytes.
    Ref<Buffer> Device::newBufferWithBytes(const void* bytes, uint64_t length, uint64_t options)
    {
        Ref<Buffer> buffer = newBufferWithLength(length, options);
        if (buffer && bytes != nullptr)
            std::memcpy(buffer->bytes(), bytes, length);
        return buffer;
    }

    // Refuses sizes out of range and formats for which PixelFormatBytes gives 0, so no texture is
    // made whose texel size is unknown.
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
        // A temporary texture is built just to measure its texel storage. At least 1 byte is
        // assumed, so even an empty one asks for a full 4096-byte step, and 5000 bytes would take
        // 8192.
        Texture probe(*descriptor.get());
        return SizeAndAlign{RoundUpTo(std::max<uint64_t>(probe.texels().size(), 1), 4096), 4096};
    }

    MetalLayer& MetalLayer::Nil()
    {
        return NilObjectOf<MetalLayer>();
    }

    // Setting the same size again keeps the pool. A new size drops it, while drawables already
    // handed out hold their own reference to their texture.
    void MetalLayer::setDrawableSize(uint64_t width, uint64_t height)
    {
        if (isNil() || (width == m_Width && height == m_Height))
            return;
        m_Width = width;
        m_Height = height;
        m_Pool.clear();
        m_Next = 0;
    }

    // The pool grows by one texture a call up to three, then goes round: calls 1, 2 and 3 use
    // textures 0, 1 and 2, and call 4 uses 3 % 3 = 0 again. It does not wait for an earlier
    // drawable to be presented.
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

    // Each call makes a separate Device, so test knobs set on one do not reach another.
    Ref<Device> CreateSystemDefaultDevice()
    {
        std::lock_guard<std::mutex> lock(SystemDeviceMutex());
        if (!s_SystemDeviceAvailable)
            return Ref<Device>();
        return Make<Device>();
    }

    // Affects later calls of CreateSystemDefaultDevice only; devices already made keep working.
    void SetSystemDeviceAvailable(bool available)
    {
        std::lock_guard<std::mutex> lock(SystemDeviceMutex());
        s_SystemDeviceAvailable = available;
    }
}
