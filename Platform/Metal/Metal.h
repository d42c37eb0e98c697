// A small stand-in for the Metal interfaces the Metal device uses, for a machine that has none.
// Objects are reference counted (Ref<T>); a null Ref is nil: a message to it does nothing and
// answers zero. Buffers and textures hold real CPU memory. Command buffers are completed, in
// commit order, by a GPU-timeline thread, or only when a test says so (manual completion). Encoders
// append what they are told to a command log; nothing is rasterised and no shader is translated.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Metal/MetalEncoders.h"
#include "Platform/Metal/MetalObject.h"
#include "Platform/Metal/MetalPipelines.h"
#include "Platform/Metal/MetalResources.h"

namespace mtl
{
    // One line of the command log: which object sent what.
    struct LogEntry
    {
        uint64_t commandBuffer;  // serial of the command buffer, 0 outside one
        std::string text;
    };
    // The log of every command buffer committed so far, in commit order, and of what the
    // timeline did with them ("completed #n").
    std::vector<LogEntry> GetCommandLog();
    // The entries from index first on (none when the log is shorter), and the log's length.
    std::vector<LogEntry> GetCommandLogFrom(size_t first, size_t* total);
    void ClearCommandLog();

    class Drawable : public Object
    {
    public:
        static Drawable& Nil();
        Ref<Texture> texture() const { return m_Texture; }
        Ref<Texture> m_Texture;
    };

    enum CommandBufferStatus : uint64_t
    {
        kStatusNotEnqueued = 0,
        kStatusEnqueued = 1,
        kStatusCommitted = 2,
        kStatusScheduled = 3,
        kStatusCompleted = 4,
    };

    class CommandQueue;

    class CommandBuffer : public Object
    {
    public:
        using Handler = std::function<void(CommandBuffer&)>;
        CommandBuffer() = default;
        explicit CommandBuffer(uint64_t serial) : m_Serial(serial) {}
        static CommandBuffer& Nil();

        void enqueue();
        // Hands the buffer to the GPU timeline; its log joins the command log.
        void commit();
        void addCompletedHandler(Handler handler);
        void waitUntilScheduled();
        void waitUntilCompleted();
        uint64_t status() const { return m_Status.load(std::memory_order_acquire); }
        double GPUStartTime() const { return m_GPUStartTime; }
        double GPUEndTime() const { return m_GPUEndTime; }
        void presentDrawable(const Ref<Drawable>& drawable);
        void presentDrawableAfterMinimumDuration(const Ref<Drawable>& drawable, double seconds);
        Ref<RenderCommandEncoder> renderCommandEncoderWithDescriptor(const Ref<RenderPassDescriptor>& descriptor);
        Ref<ComputeCommandEncoder> computeCommandEncoder();
        Ref<BlitCommandEncoder> blitCommandEncoder();
        // 1, 2, ... in the order the buffers were made; 0 for nil.
        uint64_t serial() const { return m_Serial; }
        size_t handlerCount() const { return m_Handlers.size(); }

    private:
        void Log(const std::string& text);
        template<typename Encoder>
        Ref<Encoder> OpenEncoder(int kind, const char* text);
        void Complete();
        friend class CommandEncoder;
        friend class Timeline;

        uint64_t m_Serial = 0;
        std::atomic<uint64_t> m_Status{kStatusNotEnqueued};
        std::vector<Handler> m_Handlers;
        std::vector<std::string> m_Log;
        double m_GPUStartTime = 0.0, m_GPUEndTime = 0.0;
    };

    class CommandQueue : public Object
    {
    public:
        static CommandQueue& Nil();
        Ref<CommandBuffer> commandBuffer();
    };

    class Device : public Object
    {
    public:
        explicit Device(const std::string& name = "Stand-in GPU");
        static Device& Nil();
        const std::string& name() const { return m_Name; }
        // Feature sets the device answers yes for (test knob); all by default.
        void SetFeatureSets(std::vector<uint64_t> sets) { m_FeatureSets = static_cast<std::vector<uint64_t>&&>(sets); }
        void SetSampleCounts(std::vector<uint64_t> counts)
        {
            m_SampleCounts = static_cast<std::vector<uint64_t>&&>(counts);
        }
        bool supportsFeatureSet(uint64_t featureSet) const;
        bool supportsTextureSampleCount(uint64_t count) const;
        // The row alignment linear textures of the format need (the stand-in: 64 bytes).
        uint64_t minimumLinearTextureAlignmentForPixelFormat(uint64_t pixelFormat) const;
        Ref<Buffer> newBufferWithLength(uint64_t length, uint64_t options);
        Ref<Buffer> newBufferWithBytes(const void* bytes, uint64_t length, uint64_t options);
        Ref<Texture> newTextureWithDescriptor(const Ref<TextureDescriptor>& descriptor);
        Ref<Heap> newHeapWithDescriptor(const Ref<HeapDescriptor>& descriptor);
        Ref<SamplerState> newSamplerStateWithDescriptor(const Ref<SamplerDescriptor>& descriptor);
        Ref<DepthStencilState> newDepthStencilStateWithDescriptor(const Ref<DepthStencilDescriptor>& descriptor);
        // An error comes back also with a library, for warnings ("#warning <text>").
        Ref<Library> newLibraryWithSource(const std::string& source, const Ref<CompileOptions>& options, Error* error);
        // Fails without a vertex function, or when an attachment's format cannot be rendered.
        Ref<RenderPipelineState> newRenderPipelineStateWithDescriptor(const Ref<RenderPipelineDescriptor>& descriptor,
            Error* error);
        // Fails without a compute function or when the function is not a kernel. Options and
        // reflection are not used.
        Ref<ComputePipelineState> newComputePipelineStateWithDescriptor(
            const Ref<ComputePipelineDescriptor>& descriptor, uint64_t options, void* reflection, Error* error);
        // Test knob: the thread limit of the compute pipeline states made next (default 1024).
        void SetMaxTotalThreadsPerThreadgroup(uint64_t limit) { m_MaxThreads = limit; }
        Ref<CommandQueue> newCommandQueue();
        Ref<Fence> newFence();
        SizeAndAlign heapBufferSizeAndAlignWithLength(uint64_t length, uint64_t options) const;
        SizeAndAlign heapTextureSizeAndAlignWithDescriptor(const Ref<TextureDescriptor>& descriptor) const;
        // Test knob: the next buffer requests fail (nil) while set.
        void SetFailBufferCreation(bool fail) { m_FailBuffers = fail; }

    private:
        std::string m_Name;
        std::vector<uint64_t> m_FeatureSets;
        std::vector<uint64_t> m_SampleCounts{1, 2, 4, 8};
        bool m_FailBuffers = false;
        uint64_t m_MaxThreads = 1024;
    };

    // The display layer: hands out drawables from a pool of textures of its size.
    class MetalLayer : public Object
    {
    public:
        static MetalLayer& Nil();
        void setDevice(const Ref<Device>& device) { m_Device = device; }
        void setDrawableSize(uint64_t width, uint64_t height);
        uint64_t drawableWidth() const { return m_Width; }
        uint64_t drawableHeight() const { return m_Height; }
        void setPixelFormat(uint64_t format) { m_PixelFormat = format; }
        uint64_t pixelFormat() const { return m_PixelFormat; }
        const Ref<Device>& device() const { return m_Device; }
        Ref<Drawable> nextDrawable();
        // Compositing and presentation settings, kept as set.
        void setOpaque(bool opaque) { m_Opaque = opaque; }
        bool isOpaque() const { return m_Opaque; }
        void setBackgroundColor(float r, float g, float b, float a)
        {
            m_BackgroundColor[0] = r;
            m_BackgroundColor[1] = g;
            m_BackgroundColor[2] = b;
            m_BackgroundColor[3] = a;
        }
        const float* backgroundColor() const { return m_BackgroundColor; }
        void setPresentsWithTransaction(bool value) { m_PresentsWithTransaction = value; }
        bool presentsWithTransaction() const { return m_PresentsWithTransaction; }
        void setDrawsAsynchronously(bool value) { m_DrawsAsynchronously = value; }
        bool drawsAsynchronously() const { return m_DrawsAsynchronously; }
        void setFramebufferOnly(bool value) { m_FramebufferOnly = value; }
        bool framebufferOnly() const { return m_FramebufferOnly; }

    private:
        Ref<Device> m_Device;
        bool m_Opaque = true;
        float m_BackgroundColor[4] = {0, 0, 0, 0};
        bool m_PresentsWithTransaction = false;
        bool m_DrawsAsynchronously = false;
        bool m_FramebufferOnly = true;
        uint64_t m_Width = 0, m_Height = 0, m_PixelFormat = 80;
        std::vector<Ref<Texture>> m_Pool;
        size_t m_Next = 0;
    };

    // The system's default device: made on first call, nil after DisableSystemDevice.
    Ref<Device> CreateSystemDefaultDevice();
    // Test knob: whether a device exists at all.
    void SetSystemDeviceAvailable(bool available);

    // -- The GPU timeline
    // Automatic (default): a thread completes committed buffers in order. Manual: they wait until
    // CompleteCommandBuffers is called.
    void SetManualCompletion(bool manual);
    bool IsManualCompletion();
    // Completes committed buffers, oldest first, up to and including the serial; returns how many.
    size_t CompleteCommandBuffersThrough(uint64_t serial);
    // Completes the oldest `count` committed buffers; returns how many there were.
    size_t CompleteCommandBuffers(size_t count);
    // Committed buffers the timeline has not completed yet.
    size_t PendingCommandBufferCount();
    // Waits until the automatic timeline has completed everything committed.
    void WaitForIdleTimeline();

    // -- Runtime shims
    // A class object found by name: makes a new instance of its kind.
    class Class
    {
    public:
        const char* name;
        Ref<Object> (*make)();
        Ref<Object> alloc_init() const { return make ? make() : Ref<Object>(); }
    };
    // The registered descriptor classes by name (the Metal framework's classes), or null.
    const Class* classNamed(const char* name);
    // Whether the protocol declares the selector (required instance methods only).
    bool protocolDeclaresRequiredInstanceMethod(const char* protocol, const char* selector);
    // Test knob: removes or restores a protocol method.
    void SetProtocolMethod(const char* protocol, const char* selector, bool declared);
    // Whether the class declares the property (the heap descriptor's "size" and "storageMode").
    bool classHasProperty(const Class* metalClass, const char* property);
    // Adds an instance method with its type encoding; false when the class already has one of that name.
    bool classAddMethod(const Class* metalClass, const char* selector, const char* types);
    // The type encoding of a method added at run time; null when none was added.
    const char* classAddedMethodTypes(const Class* metalClass, const char* selector);
    // Test knobs: removes or restores a declared property (an older OS); forgets the added methods.
    void SetClassProperty(const char* className, const char* property, bool declared);
    void RemoveAddedMethods();

    // The running OS version (test knob); default 12.0.0.
    void SetOSVersion(int major, int minor, int patch);
    bool IsOSVersionAtLeast(int major, int minor);
    int GetOSVersionNumber();  // major * 10000 + minor * 100 + patch
}
