// The Metal stand-in's command encoders, render passes, depth-stencil and sampler states (see Metal.h).
#pragma once

#include <cstdint>
#include <string>

#include "Platform/Metal/MetalObject.h"
#include "Platform/Metal/MetalResources.h"

namespace mtl
{
    // Describes render passes and fixed-function state as plain descriptor objects, and declares
    // the encoders that write commands into a command buffer's log. A caller fills in a pass
    // descriptor and its attachments, and a render encoder keeps a pass descriptor for as long as
    // it is open. Depth-stencil and sampler descriptors are turned into state objects, which are
    // then bound on an encoder. Store actions must be settled before endEncoding, because that is
    // when resolves happen. Blit copies, by contrast, take effect while they are being encoded.
    class CommandBuffer;

    // What every encoder can be told; each message becomes a line of its command buffer's log.
    class CommandEncoder : public Object
    {
    public:
        // Not declared virtual, though ending a render pass also has to resolve its attachments;
        // that is why RenderCommandEncoder makes this class a friend. Any store action left
        // unknown must be set before this call.
        void endEncoding();
        // Groups nest, so each push needs its own popDebugGroup on the same encoder.
        void pushDebugGroup(const std::string& name);
        void popDebugGroup();
        void waitForFence(const Ref<Fence>& fence);
        void updateFence(const Ref<Fence>& fence);
        // The stage forms narrow a fence to part of a render pass. They sit in the shared base, so
        // compute and blit encoders expose them too, although in Metal itself they belong to
        // render encoders.
        void waitForFenceBeforeStages(const Ref<Fence>& fence, uint64_t stages);
        void updateFenceAfterStages(const Ref<Fence>& fence, uint64_t stages);
        // Conformance to the three encoder protocols.
        int kind() const { return m_Kind; }
        bool ended() const { return m_Ended; }

    protected:
        // Lines land in the order of the calls, so moving a Log call inside a method changes the
        // visible command sequence.
        void Log(const std::string& text);
        // A raw pointer, so no Ref adjusts the count: whoever assigns it must retain the buffer,
        // and that retain must be matched by exactly one release.
        CommandBuffer* m_Buffer = nullptr;  // strong, by hand
        // Zero matches no EncoderKind, so an encoder whose kind was not assigned cannot be
        // mistaken for a render, compute or blit encoder.
        int m_Kind = 0;
        bool m_Ended = false;
        // Gives the command buffer access to the protected buffer pointer, kind and ended flag,
        // which have no public setters.
        friend class CommandBuffer;

    public:
        ~CommandEncoder() override;
    };

    // Unscoped, so the values compare directly with the int returned by kind().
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
        // Load and store actions share one enum and overlapping numbers, so the compiler will not
        // catch a load action passed as a store action: 1 means load in one field and store in the
        // other. Among the store actions, 3 is 1 + 2, storing and resolving together.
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
        // Select the single image of the texture that the pass renders into. Nothing here checks
        // them against the texture's real size.
        uint64_t level = 0, slice = 0, depthPlane = 0;
        uint64_t loadAction = kLoadActionDontCare;
        // By default the pass promises nothing about the contents afterwards, so a caller who
        // needs the result must ask for a store.
        uint64_t storeAction = kStoreActionDontCare;
        // Matters for the two resolve store actions; it is the destination, while texture holds
        // the rendered samples.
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
        // Hides the base class's Nil, so the reference returned has the colour type and its
        // clearColor can be reached. The depth and stencil attachments do the same for their own
        // clear values.
        static RenderPassColorAttachmentDescriptor& Nil();
        // Red, green, blue, alpha: opaque black unless set. It takes effect when loadAction is
        // clear; setting a colour does not change the load action.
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
        // The far end of the default viewport range of 0 to 1, so with a less comparison a
        // fragment at 0.4 passes against a freshly cleared value.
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
        // Held by reference, so an attachment set here is shared with the caller, and later edits
        // through either side show in both. Use copy() where the pass must stay as it was.
        Ref<RenderPassColorAttachmentDescriptor> colorAttachments[kColorAttachmentCount];
        Ref<RenderPassDepthAttachmentDescriptor> depthAttachment;
        Ref<RenderPassStencilAttachmentDescriptor> stencilAttachment;
        void setColorAttachment(uint64_t index, const Ref<RenderPassColorAttachmentDescriptor>& attachment)
        {
            // An index past the end is dropped silently: 7 fills the last slot, 8 changes nothing.
            // The check keeps the write inside the array.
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
        // The numbers combine as bits: less is 1, equal is 2 and greater is 4. Less-or-equal is
        // therefore 1 + 2 = 3, not-equal 1 + 4 = 5, greater-or-equal 2 + 4 = 6, and always has all
        // three, 7.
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
        // Exactly one applies per sample: the first when the stencil test fails, the second when
        // it passes but depth fails, the third when both pass. Zero keeps the stored value.
        uint64_t stencilFailureOperation = 0, depthFailureOperation = 0, depthStencilPassOperation = 0;
        // All bits take part by default. The read mask limits the bits compared, the write mask
        // the bits an operation may change.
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
        // The defaults leave depth out of play: every fragment passes and nothing is written.
        // Testing and writing are separate choices, so enabling writes alone still lets every
        // fragment through.
        uint64_t depthCompareFunction = kCompareFunctionAlways;
        bool depthWriteEnabled = false;
        // The faces are independent, so setting the front leaves the back without a stencil test.
        // One descriptor may be given to both, and is then shared.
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
    // Holds plain values and no reference to the descriptor, so changing the descriptor afterwards
    // cannot alter a state already made from it.
    class DepthStencilState : public Object
    {
    public:
        DepthStencilState() = default;
        explicit DepthStencilState(const DepthStencilDescriptor& descriptor);
        static DepthStencilState& Nil();
        uint64_t depthCompareFunction = kCompareFunctionAlways;
        bool depthWriteEnabled = false;
        // Needed because a face without a descriptor and one with an untouched descriptor hold the
        // same values; the flags tell them apart.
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
        // Mip filters are numbered one higher than min and mag filters, since 0 means no
        // mipmapping. Passing the min/mag linear value, 1, as a mip filter therefore selects
        // nearest.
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
        // Untouched, a sampler filters by nearest, ignores mip levels and clamps to the edge on
        // all three axes.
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
        // Copied values, as in DepthStencilState, so the state does not follow later edits to the
        // descriptor.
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
        // The index buffer is an argument of the draw and not a binding made beforehand, so it
        // takes no slot in the vertex buffer table.
        void drawIndexedPrimitives(uint64_t primitiveType, uint64_t indexCount, uint64_t indexType,
            const Ref<Buffer>& indexBuffer, uint64_t indexBufferOffset, uint64_t instanceCount);
        // The counts come from the indirect buffer at the given offset, which is why none are
        // passed here.
        void drawPrimitivesIndirect(uint64_t primitiveType, const Ref<Buffer>& indirectBuffer, uint64_t offset);
        // Logged as "<selector> <control points> <start> <count> <instances> <base instance>".
        void drawPatches(uint64_t controlPoints, uint64_t patchStart, uint64_t patchCount,
            const Ref<Buffer>& patchIndexBuffer, uint64_t patchIndexBufferOffset, uint64_t instanceCount,
            uint64_t baseInstance);
        // Supplies the factors for drawPatches, so it has to be set before the patches are drawn.
        void setTessellationFactorBuffer(const Ref<Buffer>& buffer, uint64_t offset, uint64_t instanceStride);
        void setTessellationFactorScale(float scale);
        void drawIndexedPrimitivesIndirect(uint64_t primitiveType, uint64_t indexType, const Ref<Buffer>& indexBuffer,
            uint64_t indexBufferOffset, const Ref<Buffer>& indirectBuffer, uint64_t indirectBufferOffset);
        // Set on the encoder and absent from DepthStencilState, so one state object can serve
        // draws with different reference values.
        void setStencilReferenceValue(uint32_t value);
        void setScissorRect(const ScissorRect& rect);
        // Store actions of attachments whose descriptor said unknown.
        void setColorStoreAction(uint64_t action, uint64_t index);
        // Must come before endEncoding: the resolve at the end depends on the final store action.
        void setDepthStoreAction(uint64_t action);
        void setStencilStoreAction(uint64_t action);
        // The pass's descriptor as the encoder was made with it (store actions updated).
        const Ref<RenderPassDescriptor>& descriptor() const { return m_Descriptor; }

    private:
        // Private, and reached from the base class when the encoder ends. It needs the store
        // actions in their final form and the attachment textures still held by m_Descriptor.
        void Resolve();
        Ref<RenderPassDescriptor> m_Descriptor;
        // Friendship is not inherited, so the grant in CommandEncoder does not cover this class's
        // private members and has to be repeated.
        friend class CommandBuffer;
        friend class CommandEncoder;

    public:
        void setVertexTexture(const Ref<Texture>& texture, uint64_t index);
        void setFragmentTexture(const Ref<Texture>& texture, uint64_t index);
        // The array must hold count entries, and entry i belongs to slot first + i: first 2 with
        // count 3 covers slots 2, 3 and 4. The other range setters follow the same pattern.
        void setVertexTextures(const Ref<Texture>* textures, uint64_t first, uint64_t count);
        void setFragmentTextures(const Ref<Texture>* textures, uint64_t first, uint64_t count);
        void setVertexSamplerState(const Ref<SamplerState>& sampler, uint64_t index);
        void setFragmentSamplerState(const Ref<SamplerState>& sampler, uint64_t index);
        void setVertexSamplerStates(const Ref<SamplerState>* samplers, uint64_t first, uint64_t count);
        void setFragmentSamplerStates(const Ref<SamplerState>* samplers, uint64_t first, uint64_t count);
        // Buffer bindings are logged as "<selector> <offset> <index>" or "<selector> <first> <count>".
        void setVertexBuffer(const Ref<Buffer>& buffer, uint64_t offset, uint64_t index);
        void setFragmentBuffer(const Ref<Buffer>& buffer, uint64_t offset, uint64_t index);
        // Two parallel arrays of count entries each: offsets[i] goes with buffers[i].
        void setVertexBuffers(const Ref<Buffer>* buffers, const uint64_t* offsets, uint64_t first, uint64_t count);
        void setFragmentBuffers(const Ref<Buffer>* buffers, const uint64_t* offsets, uint64_t first, uint64_t count);
        // Moves the offset of the buffer already bound at this index, so a buffer has to be bound
        // there first.
        void setVertexBufferOffset(uint64_t offset, uint64_t index);
        void setFragmentBufferOffset(uint64_t offset, uint64_t index);
    };
    // Has a single set of binding slots, where the render encoder keeps vertex and fragment
    // bindings apart. Ending, fences and debug groups come from the base.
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
        // The group counts are read from the buffer, while the threads per group are still given
        // by the caller.
        void dispatchThreadgroupsWithIndirectBuffer(const Ref<Buffer>& buffer, uint64_t offset, uint64_t threadsX,
            uint64_t threadsY, uint64_t threadsZ);
    };
    // Since copies run during encoding, the source must already hold its data when the copy is
    // called. Later writes to the source do not reach the destination, and the order of calls
    // decides which overlapping copy wins.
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
}
