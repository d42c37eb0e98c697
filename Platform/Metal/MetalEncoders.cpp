/*
 * Records what encoders are told as text lines in their command buffer, and carries out on the CPU
 * the few commands that change memory. A command buffer opens an encoder, which keeps the buffer
 * alive and passes its lines to it; they reach the shared log when the buffer is committed. Clears
 * are done while a render pass is being opened, resolves when it ends, and blit copies during the
 * call itself, so memory changes in encoding order and not when the timeline completes the buffer.
 * Draws, dispatches and bindings are logged without being run. State objects copy their
 * descriptor's values when they are made.
 */
#include "Platform/Metal/MetalEncoders.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Platform/Metal/Metal.h"
#include "Platform/Metal/MetalInternal.h"

namespace mtl
{
    // -- Encoders

    CommandEncoder::~CommandEncoder()
    {
        // Gives back the reference OpenEncoder took. The pointer is null in an encoder that no
        // buffer opened, such as a nil one.
        if (m_Buffer != nullptr)
            m_Buffer->release();
    }

    void CommandEncoder::Log(const std::string& text)
    {
        if (m_Buffer != nullptr)
            m_Buffer->Log(text);
    }

    // Takes effect once; a second call neither resolves nor logs again. The destructor above does
    // not do this work, so a render pass dropped without this call leaves its resolve textures
    // unwritten.
    void CommandEncoder::endEncoding()
    {
        if (m_Buffer == nullptr || m_Ended)
            return;
        m_Ended = true;
        // The cast holds because OpenEncoder sets this kind only on encoders it made as
        // RenderCommandEncoder. The resolve waits until now because the store actions may be
        // changed during the pass.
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

    // A fence leaves only a line in the log. It has nothing to hold back, since copies, clears and
    // resolves are done in the order of the calls.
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

    // The stages are written as the plain number of the mask, so a mask with bits 1 and 2 set
    // reads 3.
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
        // Clamps first, so values outside 0 to 1 cannot wrap round in the cast, then rounds to
        // nearest: 0.5 gives 127.5 and so 128, and 1.5 gives 255.
        uint8_t UnormByte(double value)
        {
            return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
        }

        // The sRGB transfer curve, linear near black and a power above that. An input of 0.5 gives
        // about 0.7354, which UnormByte turns into 188 where the plain value would give 128.
        double LinearToSRGB(double value)
        {
            value = std::clamp(value, 0.0, 1.0);
            return value <= 0.0031308 ? value * 12.92 : 1.055 * std::pow(value, 1.0 / 2.4) - 0.055;
        }

        // One texel of the clear value in the formats the stand-in clears; empty for the others.
        std::vector<uint8_t> ClearTexel(uint64_t format, const double* color, double depth, uint32_t stencil)
        {
            std::vector<uint8_t> texel;
            // These four formats take one byte a channel. 71 and 81 put the colour through the
            // sRGB curve, and 80 and 81 store the first and third channels swapped.
            if (format == 70 || format == 71 || format == 80 || format == 81)
            {
                const bool srgb = format == 71 || format == 81;
                double c[4] = {color[0], color[1], color[2], color[3]};
                // Stops before the fourth channel, because alpha stays linear in sRGB formats.
                for (int i = 0; srgb && i < 3; ++i)
                    c[i] = LinearToSRGB(c[i]);
                // Format 80 with the colour (1, 0.5, 0, 1) becomes the bytes 0, 128, 255, 255.
                if (format >= 80)
                    std::swap(c[0], c[2]);
                for (double channel : c)
                    texel.push_back(UnormByte(channel));
            }
            else if (format == 125)  // RGBA32Float
            {
                // The floats are stored with their own bytes, unclamped, 16 to a texel.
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
                // The combined format takes 8 bytes a texel: the 4 of the depth, one of stencil
                // and three zeros that pad it out.
                if (format == 260)
                    texel.insert(texel.end(), {static_cast<uint8_t>(stencil), 0, 0, 0});
            }
            else if (format == 253)  // Stencil8
                texel.push_back(static_cast<uint8_t>(stencil));
            // Still empty for a format not handled above, which FillAttachment takes as a sign to
            // leave the texture alone.
            return texel;
        }

        // Fills the attachment's level and slice (or depth plane) with the texel.
        void FillAttachment(const RenderPassAttachmentDescriptor& attachment, const std::vector<uint8_t>& texel)
        {
            Texture* texture = attachment.texture.get();
            if (texture == nullptr || texel.empty())
                return;
            Region region;
            // Each level halves the size, rounded down but never below 1: a width of 5 gives 2 at
            // level 1 and 1 at levels 2 and 3.
            region.width = std::max<uint64_t>(texture->width() >> attachment.level, 1);
            region.height = std::max<uint64_t>(texture->height() >> attachment.level, 1);
            // Only a 3D texture picks its layer by depth plane. For the other types z stays 0 and
            // the slice passed to replaceRegion does the choosing.
            region.z = texture->textureType() == kTextureType3D ? attachment.depthPlane : 0;
            // A buffer kept by the thread (a pass clears its targets every frame): one texel, then the filled
            // part copied onto the rest, doubling each time.
            thread_local std::vector<uint8_t> bytes;
            const size_t size = region.width * region.height * texel.size();
            // The buffer only grows, so its size may exceed this pass's need. Use size and not
            // bytes.size() for the extent; what lies beyond is left from earlier clears.
            if (bytes.size() < size)
                bytes.resize(size);
            // Fits in all cases, since the region is at least 1 by 1 and so size is at least one
            // texel.
            std::memcpy(bytes.data(), texel.data(), texel.size());
            // With a 4-byte texel and a size of 20, the copies are 4, 8 and then 4 bytes. The min
            // cuts the last one short so that it does not run past the region.
            for (size_t filled = texel.size(); filled < size; filled *= 2)
                std::memcpy(bytes.data() + filled, bytes.data(), std::min(filled, size - filled));
            texture->replaceRegion(region, attachment.level, attachment.slice, bytes.data(), 0, 0);
        }

        // Gives text such as " color0(load 2, store 1, resolve)". The actions appear as plain
        // numbers, and ", resolve" shows that a resolve texture is set, whether or not the store
        // action uses it.
        std::string DescribeAttachment(const char* name, const RenderPassAttachmentDescriptor& attachment)
        {
            return std::string(" ") + name + "(load " + std::to_string(attachment.loadAction) + ", store " +
                std::to_string(attachment.storeAction) + (attachment.resolveTexture ? ", resolve" : "") + ")";
        }

        // A resolve texture alone is not enough: it is written only under one of these two store
        // actions.
        bool StoresResolve(uint64_t action)
        {
            return action == kStoreActionMultisampleResolve || action == kStoreActionStoreAndMultisampleResolve;
        }

        // Single-sample texels stand for every sample: a resolve copies the rendered level.
        void ResolveAttachment(const RenderPassAttachmentDescriptor& attachment)
        {
            Texture* source = attachment.texture.get();
            Texture* target = attachment.resolveTexture.get();
            // No conversion is done, so textures of different formats are left as they are.
            if (source == nullptr || target == nullptr || !StoresResolve(attachment.storeAction) ||
                source->pixelFormat() != target->pixelFormat())
                return;
            Region region;
            // The source level is cut to the target's size: a source 100 wide gives 50 at level 1,
            // and a target 32 wide takes only the first 32. This keeps both the read and the write
            // in bounds.
            region.width = std::min(std::max<uint64_t>(source->width() >> attachment.level, 1), target->width());
            region.height = std::min(std::max<uint64_t>(source->height() >> attachment.level, 1), target->height());
            uint32_t block = 1;
            std::vector<uint8_t> bytes(region.width * region.height * PixelFormatBytes(source->pixelFormat(), &block));
            source->getBytes(bytes.data(), 0, 0, region, attachment.level, attachment.slice);
            // Goes to level 0, slice 0 of the target, whichever level and slice were rendered.
            target->replaceRegion(region, 0, 0, bytes.data(), 0, 0);
        }
    }

    void RenderCommandEncoder::setViewport(const Viewport& viewport)
    {
        char text[128];
        // %g drops trailing zeros, so a width of 1920 is logged as "1920". Six such numbers take
        // at most 13 characters each, which fits the buffer.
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

    // Copies values rather than keeping the descriptor, so changing or reusing the descriptor
    // later does not alter a state already made.
    DepthStencilState::DepthStencilState(const DepthStencilDescriptor& descriptor)
        : depthCompareFunction(descriptor.depthCompareFunction), depthWriteEnabled(descriptor.depthWriteEnabled)
    {
        // A missing face sets its flag to false and leaves the StencilFace at its defaults, so
        // look at the flag before the face's values.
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
        // The label is how setDepthStencilState names the state in the log.
        setLabel(descriptor.label());
    }

    // Logs the state by label, so two states with the same label cannot be told apart there, and
    // one without a label leaves the end of the line empty.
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

    // Changes the attachment inside the descriptor, where Resolve reads it at the end of the pass.
    // The encoder shares that descriptor with whoever opened the pass, so the change is seen there
    // too and outlasts the pass; pass a copy() to avoid this. An index out of range or an unused
    // slot is only logged.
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

    // Resolve looks at colour and depth attachments only, so this action shows up in the
    // descriptor and the log but triggers no copy.
    void RenderCommandEncoder::setStencilStoreAction(uint64_t action)
    {
        if (m_Descriptor && m_Descriptor->stencilAttachment)
            m_Descriptor->stencilAttachment->setStoreAction(action);
        Log("setStencilStoreAction: " + std::to_string(action));
    }

    // Called from endEncoding. Each attachment decides for itself, by its store action and
    // textures, whether there is anything to copy.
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

    // Takes a snapshot of the descriptor, as DepthStencilState does, so the descriptor can be
    // reused for the next sampler.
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

    // Only the slot is logged. The texture is not looked at, so binding nil leaves the same line
    // as binding a real one.
    void RenderCommandEncoder::setVertexTexture(const Ref<Texture>&, uint64_t index)
    {
        Log("setVertexTexture:atIndex: " + std::to_string(index));
    }

    void RenderCommandEncoder::setFragmentTexture(const Ref<Texture>&, uint64_t index)
    {
        Log("setFragmentTexture:atIndex: " + std::to_string(index));
    }

    // The array is not read. The two numbers are the first slot and how many follow, not first and
    // last: slots 2, 3 and 4 are logged as "2 3".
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

    // The offset comes before the index in the line, in the order of the selector's parts: offset
    // 256 at slot 1 reads "256 1".
    void RenderCommandEncoder::setVertexBuffer(const Ref<Buffer>&, uint64_t offset, uint64_t index)
    {
        Log("setVertexBuffer:offset:atIndex: " + std::to_string(offset) + " " + std::to_string(index));
    }

    // Neither the buffers nor their offsets are read, so the offsets do not appear in the log,
    // unlike those of the single-buffer call.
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

    // A nil state is logged as "nil", which looks the same as a state labelled "nil".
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

    // Logs the three group counts first and then the three threads-per-group values. No kernel
    // runs, so buffers and textures bound for the dispatch keep their contents.
    void ComputeCommandEncoder::dispatchThreadgroups(uint64_t groupsX, uint64_t groupsY, uint64_t groupsZ,
        uint64_t threadsX, uint64_t threadsY, uint64_t threadsZ)
    {
        Log("dispatchThreadgroups:threadsPerThreadgroup: " + std::to_string(groupsX) + " " + std::to_string(groupsY) +
            " " + std::to_string(groupsZ) + " " + std::to_string(threadsX) + " " + std::to_string(threadsY) + " " +
            std::to_string(threadsZ));
    }

    // The group counts would come from the buffer, which is not read; the line has only the offset
    // and the threads per group. A nil buffer puts "nil " in front of the offset.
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

    // Copies at once through a temporary array. The line is logged before the checks, so a copy
    // refused for a nil texture, unlike formats or a bad source region still appears in the log.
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
        // Checks the source region and gives the size of its packed rows. The pitches and the
        // start are filled in too but not needed, as getBytes works from the region again.
        if (!source->LocateRegion(sourceRegion, sourceLevel, sourceSlice, &rowBytes, &rows, &rowPitch, &imagePitch,
                &start))
            return;
        // Reading everything before writing allows source and destination to be the same texture,
        // even with overlapping regions. A depth of 0 counts as one image.
        std::vector<uint8_t> texels(rowBytes * rows * std::max<uint64_t>(sourceRegion.depth, 1));
        source->getBytes(texels.data(), 0, 0, sourceRegion, sourceLevel, sourceSlice);
        // Keeps the source's extent and changes only the origin.
        Region target = sourceRegion;
        target.x = destinationX;
        target.y = destinationY;
        target.z = destinationZ;
        Texture* written = destination.get();
        uint64_t level = destinationLevel;
        // A view that writes through has its texels put into the parent, so the level must be
        // counted from the parent's first one: level 1 of a view that starts at level 2 is level 3
        // there.
        if (written->m_WritesThrough && written->m_Parent != nullptr)
        {
            level += written->m_ViewFirstLevel;
            written = const_cast<Texture*>(written->m_Parent);
        }
        written->replaceRegion(target, level, destinationSlice, texels.data(), 0, 0);
    }

    void BlitCommandEncoder::copyFromBuffer(const Ref<Buffer>& source, uint64_t sourceOffset,
        const Ref<Buffer>& destination, uint64_t destinationOffset, uint64_t size)
    {
        Log("copyFromBuffer:sourceOffset:toBuffer:destinationOffset:size: " + std::to_string(sourceOffset) + " " +
            std::to_string(destinationOffset) + " " + std::to_string(size));
        // A range may end exactly at the buffer's length: 32 bytes at offset 96 fit into 128. A
        // refused or empty copy has already been logged.
        if (!source || !destination || sourceOffset + size > source->length() ||
            destinationOffset + size > destination->length() || size == 0)
            return;
        // memmove and not memcpy, because both ranges may overlap within one buffer.
        std::memmove(destination->bytes() + destinationOffset, source->bytes() + sourceOffset, size);
    }

    // Writes straight into the destination's memory with the caller's pitches. The pitches are not
    // in the log line, although the selector names them.
    void BlitCommandEncoder::copyFromTextureToBuffer(const Ref<Texture>& source, uint64_t sourceSlice,
        uint64_t sourceLevel, const Region& sourceRegion, const Ref<Buffer>& destination, uint64_t destinationOffset,
        uint64_t destinationBytesPerRow, uint64_t destinationBytesPerImage)
    {
        Log("copyFromTexture:sourceSlice:sourceLevel:sourceOrigin:sourceSize:toBuffer:destinationOffset:"
            "destinationBytesPerRow:destinationBytesPerImage: " +
            std::to_string(sourceSlice) + " " + std::to_string(sourceLevel) + " " + std::to_string(destinationOffset));
        uint64_t rowBytes = 0, rows = 0, rowPitch = 0, imagePitch = 0, start = 0;
        // A row pitch of 0 is refused here, whereas an image pitch of 0 is accepted and worked out
        // below.
        if (!source || !destination || destinationBytesPerRow == 0 ||
            !source->LocateRegion(sourceRegion, sourceLevel, sourceSlice, &rowBytes, &rows, &rowPitch, &imagePitch,
                &start))
            return;
        const uint64_t images = std::max<uint64_t>(sourceRegion.depth, 1);
        // Zero means that images follow each other without a gap: 16 rows at a pitch of 256 make
        // 4096 bytes an image.
        const uint64_t image = destinationBytesPerImage == 0 ? destinationBytesPerRow * rows : destinationBytesPerImage;
        // The last row needs only its own bytes, not a full pitch. With 64-byte rows, a pitch of
        // 256, 4 rows and one image at offset 0, the end is 3 * 256 + 64 = 832, so a buffer of 832
        // bytes is enough.
        if (rowBytes > destinationBytesPerRow ||
            destinationOffset + (images - 1) * image + (rows - 1) * destinationBytesPerRow + rowBytes >
                destination->length())
            return;
        source->getBytes(destination->bytes() + destinationOffset, destinationBytesPerRow, image, sourceRegion,
            sourceLevel, sourceSlice);
    }

    // Logs the number of levels but computes none, so the smaller levels keep whatever they held.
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

    // The line gives type, start, vertex count and instance count in that order. Nothing is drawn,
    // so the targets keep their cleared or earlier contents.
    void RenderCommandEncoder::drawPrimitives(uint64_t primitiveType, uint64_t vertexStart, uint64_t vertexCount,
        uint64_t instanceCount)
    {
        Log("drawPrimitives:vertexStart:vertexCount:instanceCount: " + std::to_string(primitiveType) + " " +
            std::to_string(vertexStart) + " " + std::to_string(vertexCount) + " " + std::to_string(instanceCount));
    }

    // "buffer " appears only when a patch index buffer is given, as in "3 0 8 buffer 1 0". Its
    // offset is the unnamed parameter and is left out, although the selector in the line names it.
    void RenderCommandEncoder::drawPatches(uint64_t controlPoints, uint64_t patchStart, uint64_t patchCount,
        const Ref<Buffer>& patchIndexBuffer, uint64_t, uint64_t instanceCount, uint64_t baseInstance)
    {
        Log("drawPatches:patchStart:patchCount:patchIndexBuffer:patchIndexBufferOffset:instanceCount:baseInstance: " +
            std::to_string(controlPoints) + " " + std::to_string(patchStart) + " " + std::to_string(patchCount) + " " +
            (patchIndexBuffer ? "buffer " : "") + std::to_string(instanceCount) + " " + std::to_string(baseInstance));
    }

    // "nil " in front of the offset tells an unbinding apart from a real buffer at the same
    // offset.
    void RenderCommandEncoder::setTessellationFactorBuffer(const Ref<Buffer>& buffer, uint64_t offset,
        uint64_t instanceStride)
    {
        Log("setTessellationFactorBuffer:offset:instanceStride: " + std::string(buffer ? "" : "nil ") +
            std::to_string(offset) + " " + std::to_string(instanceStride));
    }

    void RenderCommandEncoder::setTessellationFactorScale(float scale)
    {
        // std::to_string writes six decimals, so 1.5 is logged as "1.500000", unlike the %g form
        // used for the viewport and the depth bias.
        Log("setTessellationFactorScale: " + std::to_string(scale));
    }

    // The index buffer's contents are not read or checked against the count; only its offset is
    // logged.
    void RenderCommandEncoder::drawIndexedPrimitives(uint64_t primitiveType, uint64_t indexCount, uint64_t indexType,
        const Ref<Buffer>&, uint64_t indexBufferOffset, uint64_t instanceCount)
    {
        Log("drawIndexedPrimitives:indexCount:indexType:indexBuffer:indexBufferOffset:instanceCount: " +
            std::to_string(primitiveType) + " " + std::to_string(indexCount) + " " + std::to_string(indexType) + " " +
            std::to_string(indexBufferOffset) + " " + std::to_string(instanceCount));
    }

    // The line begins with "drawPrimitives:" like that of the direct draw, so a search of the log
    // must go on to "indirectBuffer:" to tell the two apart.
    void RenderCommandEncoder::drawPrimitivesIndirect(uint64_t primitiveType, const Ref<Buffer>&, uint64_t offset)
    {
        Log("drawPrimitives:indirectBuffer:indirectBufferOffset: " + std::to_string(primitiveType) + " " +
            std::to_string(offset));
    }

    // The last two numbers are the offset into the index buffer and then the one into the indirect
    // buffer.
    void RenderCommandEncoder::drawIndexedPrimitivesIndirect(uint64_t primitiveType, uint64_t indexType,
        const Ref<Buffer>&, uint64_t indexBufferOffset, const Ref<Buffer>&, uint64_t indirectBufferOffset)
    {
        Log("drawIndexedPrimitives:indexType:indexBuffer:indexBufferOffset:indirectBuffer:indirectBufferOffset: " +
            std::to_string(primitiveType) + " " + std::to_string(indexType) + " " + std::to_string(indexBufferOffset) +
            " " + std::to_string(indirectBufferOffset));
    }

    // The shared way to open any kind of encoder. Nil and committed buffers give a null Ref and
    // log nothing, so callers must check the result before they touch the encoder. As a template
    // defined here, it can be used only by the methods further down.
    template<typename Encoder>
    Ref<Encoder> CommandBuffer::OpenEncoder(int kind, const char* text)
    {
        if (m_Serial == 0 || status() >= kStatusCommitted)
            return Ref<Encoder>();
        Ref<Encoder> encoder = Make<Encoder>();
        // A plain pointer, so the reference is counted by hand: the retain below pairs with the
        // release in the encoder's destructor. An encoder may thus outlive the caller's own Ref to
        // the buffer.
        encoder->m_Buffer = this;
        encoder->m_Kind = kind;
        retain();
        Log(text);
        return encoder;
    }

    // Gives each attachment its own copy but shares the textures. Store actions set through an
    // encoder opened with the copy therefore leave the original unchanged, while clears and
    // resolves still reach the same texels.
    Ref<RenderPassDescriptor> RenderPassDescriptor::copy() const
    {
        if (isNil())
            return Ref<RenderPassDescriptor>();
        Ref<RenderPassDescriptor> result = Make<RenderPassDescriptor>();
        // Takes the attachment type from its argument and copies the fields that all three kinds
        // have in common. The clear value differs by kind, so the caller adds it afterwards; a new
        // common field has to be added here by hand.
        auto copyOf = [](const auto& attachment) {
            using Attachment = std::remove_reference_t<decltype(*attachment.get())>;
            // Stays null for an unused slot, so the copy has the same gaps as the original.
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
            // The copied slot is non-null exactly when the original is, so testing the original is
            // enough before writing to the copy.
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

    // Builds the opening line first, because OpenEncoder logs it, then opens the encoder and
    // clears. A nil descriptor gives a null encoder and no line.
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
        // Comes before the clears, so that a buffer already committed returns here and no texture
        // is touched.
        Ref<RenderCommandEncoder> encoder = OpenEncoder<RenderCommandEncoder>(kRenderEncoder, text.c_str());
        if (!encoder)
            return encoder;
        // Shares the caller's descriptor. endEncoding later takes the store and resolve settings
        // from it, so changes made to it during the pass count.
        encoder->m_Descriptor = descriptor;
        // Clears right away, so texels read back after this call already show the clear colour,
        // even before commit.
        for (const Ref<RenderPassColorAttachmentDescriptor>& color : pass.colorAttachments)
            if (color && color->loadAction == kLoadActionClear)
                FillAttachment(*color.get(), ClearTexel(color->texture->pixelFormat(), color->clearColor, 0.0, 0));
        // Fills the colour argument, which ClearTexel does not read for depth or stencil formats.
        const double none[4] = {0, 0, 0, 0};
        if (pass.depthAttachment && pass.depthAttachment->loadAction == kLoadActionClear)
            FillAttachment(*pass.depthAttachment.get(),
                ClearTexel(pass.depthAttachment->texture->pixelFormat(), none, pass.depthAttachment->clearDepth, 0));
        // Limited to the stencil-only format: a texel of the combined format also has depth bytes,
        // and filling it from here would set the depth to 0.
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
}
