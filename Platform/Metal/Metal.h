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

namespace mtl
{
    class Object
    {
    public:
        Object() = default;
        Object(const Object&) = delete;
        Object& operator=(const Object&) = delete;
        virtual ~Object() = default;

        void retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
        void release()
        {
            if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
                delete this;
        }
        int retainCount() const { return m_RefCount.load(std::memory_order_acquire); }
        const std::string& label() const { return m_Label; }
        void setLabel(const std::string& label)
        {
            if (!m_IsNil)
                m_Label = label;
        }
        // The object stands for nil: it ignores every message.
        bool isNil() const { return m_IsNil; }
        // Used once by each class's Nil().
        void MarkAsNil() { m_IsNil = true; }

    private:
        bool m_IsNil = false;

    private:
        std::atomic<int> m_RefCount{1};
        std::string m_Label;
    };

    // A strong reference. Calls through a null one reach T's nil object, which does nothing.
    template<typename T>
    class Ref
    {
    public:
        Ref() = default;
        Ref(std::nullptr_t) {}
        // Takes over the reference of a newly made object.
        static Ref Adopt(T* object)
        {
            Ref ref;
            ref.m_Object = object;
            return ref;
        }
        Ref(const Ref& other) : m_Object(other.m_Object)
        {
            if (m_Object)
                m_Object->retain();
        }
        Ref(Ref&& other) noexcept : m_Object(other.m_Object) { other.m_Object = nullptr; }
        // A reference to a derived class's object.
        template<typename U>
        Ref(const Ref<U>& other) : m_Object(other.get())
        {
            if (m_Object)
                m_Object->retain();
        }
        Ref& operator=(Ref other) noexcept
        {
            T* old = m_Object;
            m_Object = other.m_Object;
            other.m_Object = old;
            return *this;
        }
        ~Ref()
        {
            if (m_Object)
                m_Object->release();
        }
        T* get() const { return m_Object; }
        T* operator->() const { return m_Object ? m_Object : &T::Nil(); }
        explicit operator bool() const { return m_Object != nullptr; }
        bool operator==(const Ref& other) const { return m_Object == other.m_Object; }
        bool operator!=(const Ref& other) const { return m_Object != other.m_Object; }

    private:
        T* m_Object = nullptr;
    };

    template<typename T, typename... Args>
    Ref<T> Make(Args&&... args)
    {
        return Ref<T>::Adopt(new T(static_cast<Args&&>(args)...));
    }

    // The same object seen as the class it is known to be.
    template<typename T, typename U>
    Ref<T> RefCast(const Ref<U>& ref)
    {
        if (ref)
            ref.get()->retain();
        return Ref<T>::Adopt(static_cast<T*>(ref.get()));
    }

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
        // stand-in takes ranges from 0 only, and blits into the view land in the texture it views.
        Ref<Texture> newTextureViewWithPixelFormat(uint64_t pixelFormat, uint64_t textureType, const Range& levels,
            const Range& slices) const;
        const Texture* parentTexture() const { return m_Parent; }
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

    class CommandBuffer;

    // What every encoder can be told; each message becomes a line of its command buffer's log.
    class CommandEncoder : public Object
    {
    public:
        void endEncoding();
        void pushDebugGroup(const std::string& name);
        void popDebugGroup();
        void waitForFence(const Ref<Fence>& fence);
        void updateFence(const Ref<Fence>& fence);
        void waitForFenceBeforeStages(const Ref<Fence>& fence, uint64_t stages);
        void updateFenceAfterStages(const Ref<Fence>& fence, uint64_t stages);
        // Conformance to the three encoder protocols.
        int kind() const { return m_Kind; }
        bool ended() const { return m_Ended; }

    protected:
        void Log(const std::string& text);
        CommandBuffer* m_Buffer = nullptr;  // strong, by hand
        int m_Kind = 0;
        bool m_Ended = false;
        friend class CommandBuffer;

    public:
        ~CommandEncoder() override;
    };

    enum EncoderKind
    {
        kRenderEncoder = 1,
        kComputeEncoder = 2,
        kBlitEncoder = 3,
    };

    // Load actions, and store actions (unknown: decided before the encoder ends).
    enum : uint64_t
    {
        kLoadActionDontCare = 0,
        kLoadActionLoad = 1,
        kLoadActionClear = 2,
        kStoreActionDontCare = 0,
        kStoreActionStore = 1,
        kStoreActionMultisampleResolve = 2,
        kStoreActionStoreAndMultisampleResolve = 3,
        kStoreActionUnknown = 4,
    };

    class RenderPassAttachmentDescriptor : public Object
    {
    public:
        static RenderPassAttachmentDescriptor& Nil();
        Ref<Texture> texture;
        uint64_t level = 0, slice = 0, depthPlane = 0;
        uint64_t loadAction = kLoadActionDontCare;
        uint64_t storeAction = kStoreActionDontCare;
        Ref<Texture> resolveTexture;
        void setTexture(const Ref<Texture>& value) { texture = value; }
        void setLevel(uint64_t value) { level = value; }
        void setSlice(uint64_t value) { slice = value; }
        void setDepthPlane(uint64_t value) { depthPlane = value; }
        void setLoadAction(uint64_t value) { loadAction = value; }
        void setStoreAction(uint64_t value) { storeAction = value; }
        void setResolveTexture(const Ref<Texture>& value) { resolveTexture = value; }
    };

    class RenderPassColorAttachmentDescriptor : public RenderPassAttachmentDescriptor
    {
    public:
        static RenderPassColorAttachmentDescriptor& Nil();
        double clearColor[4] = {0.0, 0.0, 0.0, 1.0};
        void setClearColor(double r, double g, double b, double a)
        {
            clearColor[0] = r;
            clearColor[1] = g;
            clearColor[2] = b;
            clearColor[3] = a;
        }
    };

    class RenderPassDepthAttachmentDescriptor : public RenderPassAttachmentDescriptor
    {
    public:
        static RenderPassDepthAttachmentDescriptor& Nil();
        double clearDepth = 1.0;
        void setClearDepth(double value) { clearDepth = value; }
    };

    class RenderPassStencilAttachmentDescriptor : public RenderPassAttachmentDescriptor
    {
    public:
        static RenderPassStencilAttachmentDescriptor& Nil();
        uint32_t clearStencil = 0;
        void setClearStencil(uint32_t value) { clearStencil = value; }
    };

    // Eight colour attachments, a depth and a stencil attachment; nil where none is set.
    class RenderPassDescriptor : public Object
    {
    public:
        static RenderPassDescriptor& Nil();
        static const uint64_t kColorAttachmentCount = 8;
        Ref<RenderPassColorAttachmentDescriptor> colorAttachments[kColorAttachmentCount];
        Ref<RenderPassDepthAttachmentDescriptor> depthAttachment;
        Ref<RenderPassStencilAttachmentDescriptor> stencilAttachment;
        void setColorAttachment(uint64_t index, const Ref<RenderPassColorAttachmentDescriptor>& attachment)
        {
            if (index < kColorAttachmentCount)
                colorAttachments[index] = attachment;
        }
        void setDepthAttachment(const Ref<RenderPassDepthAttachmentDescriptor>& value) { depthAttachment = value; }
        void setStencilAttachment(const Ref<RenderPassStencilAttachmentDescriptor>& value)
        {
            stencilAttachment = value;
        }
        // A new descriptor with copies of the attachments.
        Ref<RenderPassDescriptor> copy() const;
    };

    enum : uint64_t
    {
        kCompareFunctionNever = 0,
        kCompareFunctionLess = 1,
        kCompareFunctionEqual = 2,
        kCompareFunctionLessEqual = 3,
        kCompareFunctionGreater = 4,
        kCompareFunctionNotEqual = 5,
        kCompareFunctionGreaterEqual = 6,
        kCompareFunctionAlways = 7,
    };

    class StencilDescriptor : public Object
    {
    public:
        static StencilDescriptor& Nil();
        uint64_t stencilCompareFunction = kCompareFunctionAlways;
        uint64_t stencilFailureOperation = 0, depthFailureOperation = 0, depthStencilPassOperation = 0;
        uint32_t readMask = 0xFFFFFFFF, writeMask = 0xFFFFFFFF;
        void setStencilCompareFunction(uint64_t value) { stencilCompareFunction = value; }
        void setStencilFailureOperation(uint64_t value) { stencilFailureOperation = value; }
        void setDepthFailureOperation(uint64_t value) { depthFailureOperation = value; }
        void setDepthStencilPassOperation(uint64_t value) { depthStencilPassOperation = value; }
        void setReadMask(uint32_t value) { readMask = value; }
        void setWriteMask(uint32_t value) { writeMask = value; }
    };

    class DepthStencilDescriptor : public Object
    {
    public:
        static DepthStencilDescriptor& Nil();
        uint64_t depthCompareFunction = kCompareFunctionAlways;
        bool depthWriteEnabled = false;
        Ref<StencilDescriptor> frontFaceStencil, backFaceStencil;
        void setDepthCompareFunction(uint64_t value) { depthCompareFunction = value; }
        void setDepthWriteEnabled(bool value) { depthWriteEnabled = value; }
        void setFrontFaceStencil(const Ref<StencilDescriptor>& value) { frontFaceStencil = value; }
        void setBackFaceStencil(const Ref<StencilDescriptor>& value) { backFaceStencil = value; }
    };

    // Keeps the descriptor's settings; a face without a stencil descriptor always passes and keeps.
    struct StencilFace
    {
        uint64_t compare = kCompareFunctionAlways;
        uint64_t failure = 0, depthFailure = 0, pass = 0;
        uint32_t readMask = 0xFFFFFFFF, writeMask = 0xFFFFFFFF;
    };
    class DepthStencilState : public Object
    {
    public:
        DepthStencilState() = default;
        explicit DepthStencilState(const DepthStencilDescriptor& descriptor);
        static DepthStencilState& Nil();
        uint64_t depthCompareFunction = kCompareFunctionAlways;
        bool depthWriteEnabled = false;
        bool hasFrontFaceStencil = false, hasBackFaceStencil = false;
        StencilFace front, back;
    };

    struct Viewport
    {
        double originX = 0, originY = 0, width = 0, height = 0, znear = 0, zfar = 1;
    };
    struct ScissorRect
    {
        uint64_t x = 0, y = 0, width = 0, height = 0;
    };

    enum : uint64_t
    {
        kSamplerMinMagFilterNearest = 0,
        kSamplerMinMagFilterLinear = 1,
        kSamplerMipFilterNearest = 1,
        kSamplerMipFilterLinear = 2,
        kSamplerAddressModeClampToEdge = 0,
        kSamplerAddressModeMirrorRepeat = 3,
        kSamplerAddressModeRepeat = 2,
    };

    class SamplerDescriptor : public Object
    {
    public:
        static SamplerDescriptor& Nil();
        uint64_t minFilter = 0, magFilter = 0, mipFilter = 0, maxAnisotropy = 1;
        uint64_t sAddressMode = 0, tAddressMode = 0, rAddressMode = 0;
        void setMinFilter(uint64_t value) { minFilter = value; }
        void setMagFilter(uint64_t value) { magFilter = value; }
        void setMipFilter(uint64_t value) { mipFilter = value; }
        void setMaxAnisotropy(uint64_t value) { maxAnisotropy = value; }
        void setSAddressMode(uint64_t value) { sAddressMode = value; }
        void setTAddressMode(uint64_t value) { tAddressMode = value; }
        void setRAddressMode(uint64_t value) { rAddressMode = value; }
    };

    // Made from a descriptor, whose settings it keeps (and whose label it takes).
    class SamplerState : public Object
    {
    public:
        SamplerState() = default;
        explicit SamplerState(const SamplerDescriptor& descriptor);
        static SamplerState& Nil();
        uint64_t minFilter = 0, magFilter = 0, mipFilter = 0, maxAnisotropy = 1;
        uint64_t sAddressMode = 0, tAddressMode = 0, rAddressMode = 0;
    };

    // Texture and sampler bindings are logged as "<selector> <index>" or "<selector> <first> <count>".
    // Opening one logs its pass; attachments that load with clear get their clear value in memory
    // at once, and a resolve store copies the rendered texture into the resolve texture when the
    // encoder ends.
    class RenderCommandEncoder : public CommandEncoder
    {
    public:
        static RenderCommandEncoder& Nil();
        void setViewport(const Viewport& viewport);
        void setDepthStencilState(const Ref<DepthStencilState>& state);
        void setRenderPipelineState(const Ref<RenderPipelineState>& state);
        void setCullMode(uint64_t mode);
        void setFrontFacingWinding(uint64_t winding);
        void setDepthBias(float bias, float slopeScale, float clamp);
        void setDepthClipMode(uint64_t mode);
        void setTriangleFillMode(uint64_t mode);
        void drawPrimitives(uint64_t primitiveType, uint64_t vertexStart, uint64_t vertexCount, uint64_t instanceCount);
        void drawIndexedPrimitives(uint64_t primitiveType, uint64_t indexCount, uint64_t indexType,
            const Ref<Buffer>& indexBuffer, uint64_t indexBufferOffset, uint64_t instanceCount);
        void drawPrimitivesIndirect(uint64_t primitiveType, const Ref<Buffer>& indirectBuffer, uint64_t offset);
        // Logged as "<selector> <control points> <start> <count> <instances> <base instance>".
        void drawPatches(uint64_t controlPoints, uint64_t patchStart, uint64_t patchCount,
            const Ref<Buffer>& patchIndexBuffer, uint64_t patchIndexBufferOffset, uint64_t instanceCount,
            uint64_t baseInstance);
        void setTessellationFactorBuffer(const Ref<Buffer>& buffer, uint64_t offset, uint64_t instanceStride);
        void setTessellationFactorScale(float scale);
        void drawIndexedPrimitivesIndirect(uint64_t primitiveType, uint64_t indexType, const Ref<Buffer>& indexBuffer,
            uint64_t indexBufferOffset, const Ref<Buffer>& indirectBuffer, uint64_t indirectBufferOffset);
        void setStencilReferenceValue(uint32_t value);
        void setScissorRect(const ScissorRect& rect);
        // Store actions of attachments whose descriptor said unknown.
        void setColorStoreAction(uint64_t action, uint64_t index);
        void setDepthStoreAction(uint64_t action);
        void setStencilStoreAction(uint64_t action);
        // The pass's descriptor as the encoder was made with it (store actions updated).
        const Ref<RenderPassDescriptor>& descriptor() const { return m_Descriptor; }

    private:
        void Resolve();
        Ref<RenderPassDescriptor> m_Descriptor;
        friend class CommandBuffer;
        friend class CommandEncoder;

    public:
        void setVertexTexture(const Ref<Texture>& texture, uint64_t index);
        void setFragmentTexture(const Ref<Texture>& texture, uint64_t index);
        void setVertexTextures(const Ref<Texture>* textures, uint64_t first, uint64_t count);
        void setFragmentTextures(const Ref<Texture>* textures, uint64_t first, uint64_t count);
        void setVertexSamplerState(const Ref<SamplerState>& sampler, uint64_t index);
        void setFragmentSamplerState(const Ref<SamplerState>& sampler, uint64_t index);
        void setVertexSamplerStates(const Ref<SamplerState>* samplers, uint64_t first, uint64_t count);
        void setFragmentSamplerStates(const Ref<SamplerState>* samplers, uint64_t first, uint64_t count);
        // Buffer bindings are logged as "<selector> <offset> <index>" or "<selector> <first> <count>".
        void setVertexBuffer(const Ref<Buffer>& buffer, uint64_t offset, uint64_t index);
        void setFragmentBuffer(const Ref<Buffer>& buffer, uint64_t offset, uint64_t index);
        void setVertexBuffers(const Ref<Buffer>* buffers, const uint64_t* offsets, uint64_t first, uint64_t count);
        void setFragmentBuffers(const Ref<Buffer>* buffers, const uint64_t* offsets, uint64_t first, uint64_t count);
        void setVertexBufferOffset(uint64_t offset, uint64_t index);
        void setFragmentBufferOffset(uint64_t offset, uint64_t index);
    };
    class ComputeCommandEncoder : public CommandEncoder
    {
    public:
        static ComputeCommandEncoder& Nil();
        void setTexture(const Ref<Texture>& texture, uint64_t index);
        void setTextures(const Ref<Texture>* textures, uint64_t first, uint64_t count);
        void setSamplerState(const Ref<SamplerState>& sampler, uint64_t index);
        void setSamplerStates(const Ref<SamplerState>* samplers, uint64_t first, uint64_t count);
        void setBuffer(const Ref<Buffer>& buffer, uint64_t offset, uint64_t index);
        void setBuffers(const Ref<Buffer>* buffers, const uint64_t* offsets, uint64_t first, uint64_t count);
        void setBufferOffset(uint64_t offset, uint64_t index);
        void setComputePipelineState(const Ref<ComputePipelineState>& state);
        void setStageInRegion(const Region& region);
        // Logged as "<selector> <groups x y z> <threads x y z>" (the indirect form: offset, threads).
        void dispatchThreadgroups(uint64_t groupsX, uint64_t groupsY, uint64_t groupsZ, uint64_t threadsX,
            uint64_t threadsY, uint64_t threadsZ);
        void dispatchThreadgroupsWithIndirectBuffer(const Ref<Buffer>& buffer, uint64_t offset, uint64_t threadsX,
            uint64_t threadsY, uint64_t threadsZ);
    };
    class BlitCommandEncoder : public CommandEncoder
    {
    public:
        static BlitCommandEncoder& Nil();
        // The stand-in copies at once, when the command is encoded. A region outside either
        // level copies nothing.
        void copyFromTexture(const Ref<Texture>& source, uint64_t sourceSlice, uint64_t sourceLevel,
            const Region& sourceRegion, const Ref<Texture>& destination, uint64_t destinationSlice,
            uint64_t destinationLevel, uint64_t destinationX, uint64_t destinationY, uint64_t destinationZ);
        // Copies nothing when a range lies outside either buffer.
        void copyFromBuffer(const Ref<Buffer>& source, uint64_t sourceOffset, const Ref<Buffer>& destination,
            uint64_t destinationOffset, uint64_t size);
        // Rows of the region (images for a depth above 1) into the buffer; nothing when the region
        // lies outside the level or the bytes outside the buffer.
        void copyFromTextureToBuffer(const Ref<Texture>& source, uint64_t sourceSlice, uint64_t sourceLevel,
            const Region& sourceRegion, const Ref<Buffer>& destination, uint64_t destinationOffset,
            uint64_t destinationBytesPerRow, uint64_t destinationBytesPerImage);
        // Logged only: the stand-in does not filter the levels.
        void generateMipmapsForTexture(const Ref<Texture>& texture);
        // Logged only.
        void optimizeContentsForGPUAccess(const Ref<Texture>& texture);
    };

    // -- Shader libraries. The stand-in does not translate shaders: a library keeps its source and
    // answers for the functions it declares ("vertex", "fragment" or "kernel" at the start of a
    // line, the name before the first parenthesis); "#error <text>" fails the compile with the text.
    // A vertex function's "[[attribute(n)]]" members become its attributes (data type from the
    // member's type) and "[[patch(triangle|quad, n)]]" its patch type and control points.
    struct Error
    {
        std::string localizedDescription;
        std::string localizedFailureReason;
    };

    enum : uint64_t
    {
        kDataTypeFloat = 3,
        kDataTypeFloat2 = 4,
        kDataTypeFloat3 = 5,
        kDataTypeFloat4 = 6,
        kDataTypeHalf4 = 19,
        kPatchTypeNone = 0,
        kPatchTypeTriangle = 1,
        kPatchTypeQuad = 2,
    };

    struct VertexAttribute
    {
        uint64_t attributeIndex = 0;
        uint64_t attributeType = 0;
        bool isPatchData = false;
        bool isPatchControlPointData = false;
    };

    class Function : public Object
    {
    public:
        static Function& Nil();
        std::string name;
        uint64_t functionType = 0;  // 1 vertex, 2 fragment, 3 kernel
        uint64_t patchType = kPatchTypeNone;
        int64_t patchControlPointCount = 0;
        std::vector<VertexAttribute> vertexAttributes;
        // Of a post-tessellation vertex function: its attributes, read per control point.
        std::vector<VertexAttribute> stageInputAttributes;
    };

    class CompileOptions : public Object
    {
    public:
        static CompileOptions& Nil();
        bool fastMathEnabled = true;
        void setFastMathEnabled(bool value) { fastMathEnabled = value; }
    };

    class Library : public Object
    {
    public:
        static Library& Nil();
        Ref<Function> newFunctionWithName(const std::string& name) const;
        const std::string& source() const { return m_Source; }
        bool fastMathEnabled() const { return m_FastMath; }

    private:
        std::string m_Source;
        bool m_FastMath = true;
        std::vector<Ref<Function>> m_Functions;
        friend class Device;
    };

    // -- Render pipelines
    class RenderPipelineColorAttachmentDescriptor : public Object
    {
    public:
        static RenderPipelineColorAttachmentDescriptor& Nil();
        uint64_t pixelFormat = 0;
        bool blendingEnabled = false;
        uint64_t rgbBlendOperation = 0, alphaBlendOperation = 0;
        uint64_t sourceRGBBlendFactor = 1, sourceAlphaBlendFactor = 1;
        uint64_t destinationRGBBlendFactor = 0, destinationAlphaBlendFactor = 0;
        uint64_t writeMask = 15;
        void setPixelFormat(uint64_t value) { pixelFormat = value; }
        void setBlendingEnabled(bool value) { blendingEnabled = value; }
        void setRgbBlendOperation(uint64_t value) { rgbBlendOperation = value; }
        void setAlphaBlendOperation(uint64_t value) { alphaBlendOperation = value; }
        void setSourceRGBBlendFactor(uint64_t value) { sourceRGBBlendFactor = value; }
        void setSourceAlphaBlendFactor(uint64_t value) { sourceAlphaBlendFactor = value; }
        void setDestinationRGBBlendFactor(uint64_t value) { destinationRGBBlendFactor = value; }
        void setDestinationAlphaBlendFactor(uint64_t value) { destinationAlphaBlendFactor = value; }
        void setWriteMask(uint64_t value) { writeMask = value; }
    };

    struct VertexAttributeDescriptor
    {
        uint64_t format = 0, offset = 0, bufferIndex = 0;
    };
    struct VertexBufferLayoutDescriptor
    {
        uint64_t stride = 0, stepFunction = 1, stepRate = 1;
    };
    enum : uint64_t
    {
        kVertexStepFunctionConstant = 0,
        kVertexStepFunctionPerVertex = 1,
        kVertexStepFunctionPerPatch = 3,
        kVertexStepFunctionPerPatchControlPoint = 4,
        kMaxVertexAttributes = 31,
    };
    class VertexDescriptor : public Object
    {
    public:
        static VertexDescriptor& Nil();
        VertexAttributeDescriptor attributes[kMaxVertexAttributes];
        bool attributeSet[kMaxVertexAttributes] = {};
        VertexBufferLayoutDescriptor layouts[kMaxVertexAttributes];
        bool layoutSet[kMaxVertexAttributes] = {};
    };

    class RenderPipelineDescriptor : public Object
    {
    public:
        static RenderPipelineDescriptor& Nil();
        Ref<RenderPipelineColorAttachmentDescriptor> colorAttachments[8];
        uint64_t depthAttachmentPixelFormat = 0, stencilAttachmentPixelFormat = 0;
        uint64_t sampleCount = 1;
        bool alphaToCoverageEnabled = false;
        Ref<Function> vertexFunction, fragmentFunction;
        Ref<VertexDescriptor> vertexDescriptor;
        uint64_t tessellationPartitionMode = 0, maxTessellationFactor = 16, tessellationFactorFormat = 0;
        uint64_t tessellationControlPointIndexType = 0, tessellationFactorStepFunction = 0;
        uint64_t tessellationOutputWindingOrder = 0;
        bool tessellationFactorScaleEnabled = false;
    };

    // Keeps a copy of what it was made from.
    class RenderPipelineState : public Object
    {
    public:
        static RenderPipelineState& Nil();
        uint64_t colorPixelFormats[8] = {};
        RenderPipelineColorAttachmentDescriptor blend[8];
        uint64_t depthAttachmentPixelFormat = 0, stencilAttachmentPixelFormat = 0, sampleCount = 1;
        bool alphaToCoverageEnabled = false;
        Ref<Function> vertexFunction, fragmentFunction;
        VertexDescriptor vertexDescriptor;
        uint64_t maxTessellationFactor = 0, tessellationFactorStepFunction = 0;
    };

    // -- Compute pipelines. Stage-input layouts step per thread position in the grid.
    enum : uint64_t
    {
        kStepFunctionConstant = 0,
        kStepFunctionThreadPositionInGridX = 5,
        kStepFunctionThreadPositionInGridXIndexed = 7,
        kIndexTypeUInt16 = 0,
        kIndexTypeUInt32 = 1,
    };
    class StageInputOutputDescriptor : public Object
    {
    public:
        static StageInputOutputDescriptor& Nil();
        VertexAttributeDescriptor attributes[kMaxVertexAttributes];
        bool attributeSet[kMaxVertexAttributes] = {};
        VertexBufferLayoutDescriptor layouts[kMaxVertexAttributes];
        bool layoutSet[kMaxVertexAttributes] = {};
        uint64_t indexType = kIndexTypeUInt16;
        uint64_t indexBufferIndex = 0;
        void setIndexType(uint64_t value) { indexType = value; }
        void setIndexBufferIndex(uint64_t value) { indexBufferIndex = value; }
    };

    class ComputePipelineDescriptor : public Object
    {
    public:
        static ComputePipelineDescriptor& Nil();
        Ref<Function> computeFunction;
        Ref<StageInputOutputDescriptor> stageInputDescriptor;
        void setComputeFunction(const Ref<Function>& function) { computeFunction = function; }
        void setStageInputDescriptor(const Ref<StageInputOutputDescriptor>& descriptor)
        {
            stageInputDescriptor = descriptor;
        }
    };

    // Keeps a copy of what it was made from.
    class ComputePipelineState : public Object
    {
    public:
        static ComputePipelineState& Nil();
        Ref<Function> computeFunction;
        bool hasStageInput = false;
        StageInputOutputDescriptor stageInput;
        uint64_t maxTotalThreadsPerThreadgroup = 0;
    };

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
        Ref<Drawable> nextDrawable();

    private:
        Ref<Device> m_Device;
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

    // The running OS version (test knob); default 12.0.0.
    void SetOSVersion(int major, int minor, int patch);
    bool IsOSVersionAtLeast(int major, int minor);
    int GetOSVersionNumber();  // major * 10000 + minor * 100 + patch
}
