/*
 * Makes compute pipeline states on demand and keeps them in a map keyed by the whole request. A
 * lookup that misses builds a descriptor from the kernel, adds a stage-input layout when the
 * request brings a vertex program and a channel table, and asks the device for the state. The
 * result is stored whether or not creation worked, so an equal request later is answered from the
 * map without reaching the device.
 */
#include "Runtime/GfxDevice/metal/MetalComputePipelines.h"

#include <cstring>
#include <string>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalFormats.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    constexpr uint8_t kUnusedStream = 255;

    // Describes vertex data as kernel input in two passes: the channels the vertex program reads
    // become attributes and mark their streams, then the marked streams get a buffer layout. A nil
    // descriptor object is returned as it is.
    mtl::Ref<mtl::StageInputOutputDescriptor> MetalStageInput(const MetalComputePipelineRequest& request)
    {
        mtl::Ref<mtl::StageInputOutputDescriptor> input = NewMetalObject<mtl::StageInputOutputDescriptor>(
            "MTLStageInputOutputDescriptor");
        if (!input)
            return input;
        const int32_t mask = request.vertexProgram->GetVertexInputChannelMask();
        bool streamUsed[8] = {};
        for (int channel = 0; channel < kShaderChannelCount; ++channel)
        {
            if ((mask & (1 << channel)) == 0)
                continue;
            const int32_t attribute = request.vertexProgram->GetAttributeIndex(channel);
            const ChannelInfo& info = request.channels[channel];
            // A skipped channel does not mark its stream, so a stream used by skipped channels
            // alone gets no layout either.
            if (attribute < 0 || attribute >= int32_t(mtl::kMaxVertexAttributes) || info.stream >= 8)
                continue;
            mtl::VertexAttributeDescriptor& descriptor = input->attributes[attribute];
            descriptor.format = GetMetalVertexFormat(info);
            descriptor.offset = info.offset;
            // Stream buffers sit in consecutive slots from firstBufferIndex, and the index buffer
            // takes the slot just below. With firstBufferIndex 20, stream 2 is read from buffer 22
            // and the indices from buffer 19.
            descriptor.bufferIndex = uint64_t(request.firstBufferIndex + info.stream);
            input->attributeSet[attribute] = true;
            streamUsed[info.stream] = true;
        }
        for (int stream = 0; stream < 8; ++stream)
        {
            const uint8_t stride = request.streamStrides[stream];
            const int64_t index = request.firstBufferIndex + stream;
            if (!streamUsed[stream] || stride == kUnusedStream || index < 0 ||
                index >= int64_t(mtl::kMaxVertexAttributes))
                continue;
            mtl::VertexBufferLayoutDescriptor& layout = input->layouts[index];
            // Stride 0 means one value shared by all vertices. It is described as a 16-byte
            // element with the constant step function, for which Metal expects a step rate of 0.
            layout.stride = stride == 0 ? 16 : stride;
            if (stride == 0)
                layout.stepFunction = mtl::kStepFunctionConstant;
            else
                layout.stepFunction = request.indexType != 0
                    ? mtl::kStepFunctionThreadPositionInGridXIndexed
                    : mtl::kStepFunctionThreadPositionInGridX;
            layout.stepRate = stride == 0 ? 0 : 1;
            input->layoutSet[index] = true;
        }
        if (request.indexType != 0)
        {
            // Any non-zero index type other than 4 is treated as 16-bit.
            input->setIndexType(request.indexType == 4 ? mtl::kIndexTypeUInt32 : mtl::kIndexTypeUInt16);
            input->setIndexBufferIndex(uint64_t(request.firstBufferIndex - 1));
        }
        return input;
    }
}

// Gives the map a strict ordering over the raw bytes; the order has no meaning beyond lookup. The
// padding lies in the last word and takes part, so it must keep its zero initial value or equal
// requests would miss each other.
bool MetalComputePipelineRequestLess::operator()(const MetalComputePipelineRequest& a,
    const MetalComputePipelineRequest& b) const
{
    uint64_t left[5], right[5];
    std::memcpy(left, &a, sizeof(left));
    std::memcpy(right, &b, sizeof(right));
    for (int i = 4; i >= 0; --i)
    {
        if (left[i] != right[i])
            return left[i] < right[i];
    }
    return false;
}

mtl::Ref<mtl::ComputePipelineState> GetMetalComputePipelineState(MetalComputePipelineCache& cache, mtl::Device& device,
    const MetalComputePipelineRequest& request, bool functionLabels)
{
    // An entry with a nil state counts as found, so a request that failed once is not tried again
    // while it stays in this cache.
    auto found = cache.find(request);
    if (found != cache.end())
        return found->second.state;
    mtl::Ref<mtl::Function> function;
    // The request carries a raw pointer, so a reference is taken here for the Ref to own. Stored
    // in the entry, it keeps the function's address, which is part of the key, from being reused
    // by another function.
    if (request.function != nullptr)
    {
        request.function->retain();
        function = mtl::Ref<mtl::Function>::Adopt(request.function);
    }
    mtl::Ref<mtl::ComputePipelineDescriptor> descriptor = NewMetalObject<mtl::ComputePipelineDescriptor>(
        "MTLComputePipelineDescriptor");
    descriptor->setComputeFunction(function);
    if (functionLabels && function && !function->label().empty())
        descriptor->setLabel(function->label());
    // The stage input needs both the program's attribute indices and the channel table; a plain
    // kernel passes neither and gets no descriptor.
    if (request.vertexProgram != nullptr && request.channels != nullptr)
        descriptor->setStageInputDescriptor(MetalStageInput(request));
    mtl::Error error;
    mtl::Ref<mtl::ComputePipelineState> state = device.newComputePipelineStateWithDescriptor(descriptor, 0, nullptr,
        &error);
    if (!state)
        ConsolePrintf("%s",
            ("Metal: Error creating compute pipeline state: " + error.localizedDescription + "\n" +
                error.localizedFailureReason + "\n")
                .c_str());
    cache.emplace(request, MetalComputePipelineEntry{state, function});
    return state;
}
