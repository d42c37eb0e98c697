// Render pipeline states: made from a pipe key once per vertex program and key, with the
// attachment formats of the pass, the blend description and the vertex layout of the draw.
#include <algorithm>

#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalFormats.h"
#include "Runtime/GfxDevice/metal/VertexDeclarationMetal.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // Bytes per component, indexed by the channel's format; DescribeStreams multiplies them by the
    // dimension.
    const uint8_t kVertexFormatBytes[12] = {4, 2, 1, 1, 2, 2, 1, 1, 2, 2, 4, 4};

    uint64_t MetalBlendOperation(uint8_t operation)
    {
        // The first five operations have the same numbers in Metal; anything else becomes 0, which
        // is add.
        return operation <= 4 ? operation : 0;
    }

    uint64_t MetalBlendFactor(uint8_t factor)
    {
        // The engine and Metal number the factors differently, for example 2 becomes 6. Values
        // past the table fall back to 0, Metal's zero factor.
        static const uint64_t kFactors[11] = {0, 1, 6, 2, 7, 4, 3, 8, 9, 10, 5};
        return factor < 11 ? kFactors[factor] : 0;
    }

    bool IsDefaultBlend(const GfxRenderTargetBlendState& blend)
    {
        // True when the source replaces the target in all four channels, which is what a new
        // attachment descriptor does by itself. The write mask counts too: One/Zero with a mask of
        // 7 is not the default.
        return blend.writeMask == 15 && blend.srcBlend == kBlendOne && blend.srcBlendAlpha == kBlendOne &&
            blend.dstBlend == kBlendZero && blend.dstBlendAlpha == kBlendZero && blend.blendOp == kBlendOpAdd &&
            blend.blendOpAlpha == kBlendOpAdd;
    }

    void AddColorAttachment(mtl::RenderPipelineDescriptor& descriptor, int index, uint64_t format,
        const GfxBlendState* blend)
    {
        mtl::Ref<mtl::RenderPipelineColorAttachmentDescriptor> attachment =
            NewMetalObject<mtl::RenderPipelineColorAttachmentDescriptor>("MTLRenderPipelineColorAttachmentDescriptor");
        attachment->setPixelFormat(format);
        // Format 0 marks an empty slot. It is still stored in the descriptor, but takes no blend
        // settings.
        if (format != 0 && blend != nullptr)
        {
            // Without separate blending, all attachments share record 0.
            const GfxRenderTargetBlendState& record = blend->renderTarget[blend->separateMRTBlend ? index : 0];
            if (!IsDefaultBlend(record))
            {
                // A format that can't blend is reported and its attachment keeps the descriptor's
                // defaults; the pipeline is still built.
                if (IsMetalBlendableFormat(format))
                {
                    attachment->setBlendingEnabled(true);
                    attachment->setRgbBlendOperation(MetalBlendOperation(record.blendOp));
                    attachment->setAlphaBlendOperation(MetalBlendOperation(record.blendOpAlpha));
                    attachment->setSourceRGBBlendFactor(MetalBlendFactor(record.srcBlend));
                    attachment->setSourceAlphaBlendFactor(MetalBlendFactor(record.srcBlendAlpha));
                    attachment->setDestinationRGBBlendFactor(MetalBlendFactor(record.dstBlend));
                    attachment->setDestinationAlphaBlendFactor(MetalBlendFactor(record.dstBlendAlpha));
                    attachment->setWriteMask(record.writeMask);
                }
                else
                    ConsolePrintf("Metal: Blending not supported for format %d\n", static_cast<int>(format));
            }
        }
        descriptor.colorAttachments[index] = attachment;
    }

    // Branch without vertex data: every attribute reads one constant 16-byte element.
    void DescribeConstantInputs(mtl::VertexDescriptor& vertex, const mtl::Function& function)
    {
        for (const mtl::VertexAttribute& attribute : function.vertexAttributes)
        {
            if (attribute.attributeIndex >= mtl::kMaxVertexAttributes)
                continue;
            mtl::VertexAttributeDescriptor& into = vertex.attributes[attribute.attributeIndex];
            into.format = GetMetalVertexFormatForDataType(attribute.attributeType);
            into.offset = 0;
            // All attributes share offset 0 of buffer 0, so they all read the same element.
            into.bufferIndex = 0;
            vertex.attributeSet[attribute.attributeIndex] = true;
        }
        if (!function.vertexAttributes.empty())
        {
            // Metal requires a step rate of 0 with the constant step function.
            vertex.layouts[0] = {16, mtl::kVertexStepFunctionConstant, 0};
            vertex.layoutSet[0] = true;
        }
    }

    // Works in two passes: the channels give the attributes and the end of each stream's data,
    // then each stream gets its buffer layout. A key stride of 255 means the stream is left out, 0
    // means a constant stream whose stride comes from the declaration, and any other value is a
    // per-vertex stride.
    void DescribeStreams(mtl::VertexDescriptor& vertex, const GpuProgramMetal& program, const metal::PipeKey& key)
    {
        const VertexChannelsInfo& layout = static_cast<const VertexDeclarationMetal*>(key.vertexDecl)->channels;
        uint32_t streamEnds[8] = {};
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            const ChannelInfo& channel = layout.channels[c];
            if (channel.stream < 8 && channel.IsUsed())
            {
                // Formats beyond the table count as 4 bytes per component.
                const uint32_t size = channel.format < 12 ? kVertexFormatBytes[channel.format] : 4;
                // A channel at offset 12 with three 4-byte components ends at 24, and the furthest
                // end wins. This runs before the program's inputs are checked, so channels the
                // shader ignores still count towards the stride.
                streamEnds[channel.stream] = std::max(streamEnds[channel.stream],
                    channel.offset + size * uint32_t(channel.GetDimension()));
            }
            const int32_t attribute = program.GetAttributeIndex(c);
            // The channel needs both its bit in the program's input mask and a valid attribute
            // index, otherwise the shader gets nothing from it.
            if (!(program.GetVertexInputChannelMask() & (1 << c)) || attribute < 0 ||
                attribute >= int32_t(mtl::kMaxVertexAttributes))
                continue;
            mtl::VertexAttributeDescriptor& into = vertex.attributes[attribute];
            into.format = GetMetalVertexFormat(channel);
            into.offset = channel.offset;
            // Streams occupy consecutive buffer slots: with a first index of 8, stream 2 is read
            // from buffer 10. The layout loop below must use the same sum.
            into.bufferIndex = key.firstVertexBufferIndex + channel.stream;
            vertex.attributeSet[attribute] = true;
        }
        for (uint32_t s = 0; s < 8; ++s)
        {
            if (key.streamStrides[s] == 255)
                continue;
            const uint32_t stride = key.streamStrides[s] != 0 ? key.streamStrides[s] : (streamEnds[s] & 0xFF);
            const uint32_t index = key.firstVertexBufferIndex + s;
            // A constant stream in which no used channel lies has no stride, so it gets no layout.
            if (stride == 0 || index >= mtl::kMaxVertexAttributes)
                continue;
            const bool perVertex = key.streamStrides[s] != 0;
            // Per-vertex streams advance by one element per vertex, constant ones use step rate 0.
            vertex.layouts[index] = {stride,
                perVertex ? mtl::kVertexStepFunctionPerVertex : mtl::kVertexStepFunctionConstant, perVertex ? 1u : 0u};
            vertex.layoutSet[index] = true;
        }
    }

    // Control-point data, then per-patch data, packed in order; answers the stride.
    uint32_t DescribePatchInputs(mtl::VertexDescriptor& vertex, const mtl::Function& function, uint32_t bufferIndex,
        bool patchData)
    {
        uint64_t offset = 0, largest = 0;
        for (const mtl::VertexAttribute& attribute : function.stageInputAttributes)
        {
            // Each call takes one group, chosen by patchData, so the caller runs it once per
            // buffer.
            if ((patchData ? attribute.isPatchData : attribute.isPatchControlPointData) == false ||
                attribute.attributeIndex >= mtl::kMaxVertexAttributes)
                continue;
            MTLVertexFormat format = 0;
            // The minimum of 1 keeps the divisions below valid for unknown types, whose size is 0.
            const uint64_t size = std::max<uint64_t>(GetMetalDataTypeLayout(attribute.attributeType, &format), 1);
            // Rounds up to a multiple of the attribute's own size, by division because sizes such
            // as 12 are not powers of two. Sizes 4, 12 and 4 land at offsets 0, 12 and 24. The
            // result depends on the order in which the function lists its attributes.
            offset = (offset + size - 1) / size * size;
            vertex.attributes[attribute.attributeIndex] = {format, offset, bufferIndex};
            vertex.attributeSet[attribute.attributeIndex] = true;
            offset += size;
            largest = std::max(largest, size);
        }
        // The stride is rounded to the largest attribute so that the next element is aligned as
        // well: an end of 28 with a largest size of 12 gives 36. It is 0 when the function has no
        // attribute of this group, and then no layout is set.
        const uint64_t stride = largest == 0 ? 0 : (offset + largest - 1) / largest * largest;
        if (stride != 0 && bufferIndex < mtl::kMaxVertexAttributes)
        {
            vertex.layouts[bufferIndex] = {stride,
                patchData ? mtl::kVertexStepFunctionPerPatch : mtl::kVertexStepFunctionPerPatchControlPoint, 1};
            vertex.layoutSet[bufferIndex] = true;
        }
        return static_cast<uint32_t>(stride);
    }
}

// Translates the key into a Metal descriptor and compiles it. The result is nil if a program or
// the device is absent, if the format set index is out of range, or if Metal refuses the
// descriptor, so callers must check it.
mtl::Ref<mtl::RenderPipelineState> GpuProgramMetal::CreateRenderPipelineState(const metal::PipeKey& key)
{
    GfxDeviceMetal* device = GetMetalGfxDevice();
    if (key.vertexProgram == nullptr || key.fragmentProgram == nullptr || device == nullptr ||
        key.formatSetIndex >= device->GetRenderPassFormats().size())
        return mtl::Ref<mtl::RenderPipelineState>();
    const GfxDeviceMetalBase::MetalPassFormatKey& formats = device->GetRenderPassFormats()[key.formatSetIndex];
    // Formats are stored as two bytes, low byte first: 4 and 1 give 4 + 256 = 260, the combined
    // depth and stencil format. Colour formats start at byte 0, depth is at 16, the sample count
    // at 20 and the colour count at 21.
    auto format16 = [&formats](size_t offset) { return uint64_t(formats[offset] | formats[offset + 1] << 8); };
    const GfxBlendState* blend = key.blendState
        ? &static_cast<const DeviceBlendState*>(key.blendState)->sourceState
        : nullptr;
    mtl::Ref<mtl::RenderPipelineDescriptor> descriptor = NewMetalObject<mtl::RenderPipelineDescriptor>(
        "MTLRenderPipelineDescriptor");
    const uint64_t depthFormat = format16(16);
    descriptor->depthAttachmentPixelFormat = depthFormat;
    // A combined format has to be named for both attachments; a depth format without stencil
    // leaves the stencil attachment invalid (0).
    descriptor->stencilAttachmentPixelFormat = HasMetalStencil(depthFormat) ? depthFormat : 0;
    descriptor->sampleCount = formats[20];
    // Alpha to coverage spreads alpha over the samples, so it stays off for single-sampled passes
    // whatever the blend state asks for.
    descriptor->alphaToCoverageEnabled = formats[20] >= 2 && blend != nullptr && blend->alphaToMask != 0;
    for (int i = 0; i < formats[21] && i < 8; ++i)
        AddColorAttachment(*descriptor.get(), i, format16(2 * size_t(i)), blend);
    // The key holds const pointers, but the tessellation branch writes the strides back into the
    // vertex program.
    GpuProgramMetal& vertexProgram = *const_cast<GpuProgramMetal*>(key.vertexProgram);
    GpuProgramMetal& fragmentProgram = *const_cast<GpuProgramMetal*>(key.fragmentProgram);
    descriptor->vertexFunction = vertexProgram.GetFunction(metal::kNoRemap);
    descriptor->fragmentFunction = fragmentProgram.GetFunction(key.fragmentRemap);
    if (!fragmentProgram.GetName().empty())
        descriptor->setLabel(fragmentProgram.GetName().c_str());
    mtl::Ref<mtl::VertexDescriptor> vertex = NewMetalObject<mtl::VertexDescriptor>("MTLVertexDescriptor");
    // Bit 0 of the flags selects tessellation, where the vertex function reads control points and
    // patch data instead of the declaration's streams.
    const bool tessellated = (key.flags & 1) != 0;
    if (tessellated)
    {
        // Control points take the first vertex buffer slot and patch data the one after it. The
        // strides are kept on the program as a side effect of building the pipeline.
        vertexProgram.controlPointStride = DescribePatchInputs(*vertex.get(), *descriptor->vertexFunction.operator->(),
            key.firstVertexBufferIndex, false);
        vertexProgram.patchDataStride = DescribePatchInputs(*vertex.get(), *descriptor->vertexFunction.operator->(),
            key.firstVertexBufferIndex + 1u, true);
    }
    else if (key.vertexDecl == nullptr)
        DescribeConstantInputs(*vertex.get(), *descriptor->vertexFunction.operator->());
    else
        DescribeStreams(*vertex.get(), vertexProgram, key);
    descriptor->vertexDescriptor = vertex;
    if (tessellated)
    {
        const MetalProgramHeader& header = vertexProgram.GetHeader();
        descriptor->tessellationPartitionMode = header.tessPartitionMode;
        // A header value of 64 is cut to 16.
        descriptor->maxTessellationFactor = std::min<uint64_t>(header.maxTessFactor, 16);
        descriptor->tessellationFactorScaleEnabled = false;
        // Zero stands for half-precision factors here, and on the next line for patches without a
        // control-point index buffer.
        descriptor->tessellationFactorFormat = 0;
        descriptor->tessellationControlPointIndexType = 0;
        descriptor->tessellationFactorStepFunction = vertexProgram.GetTessFactorStepFunction();
        descriptor->tessellationOutputWindingOrder = header.tessWindingOrder;
    }
    mtl::Error error;
    mtl::Ref<mtl::RenderPipelineState> state = device->GetMetalDevice().newRenderPipelineStateWithDescriptor(descriptor,
        &error);
    // A message is logged under the vertex program's name, and the state is returned as Metal gave
    // it.
    if (!error.localizedDescription.empty())
        ConsolePrintf("%s",
            (std::string("Metal: Error creating pipeline state (") + vertexProgram.GetName().c_str() +
                "): " + error.localizedDescription + "\n" + error.localizedFailureReason)
                .c_str());
    return state;
}
