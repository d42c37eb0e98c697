// Processing of one block: the queued commands first, then every node that feeds the root in an order
// where a node runs after all of its inputs. A node's input port is the sum of the output ports
// connected to it, each scaled by its connection's attenuation (channel c by component c, channels past
// the fourth by the first). Parameters move towards their next key one sample at a time and reach it
// on the key's clock.
#include <cstring>

#include "Modules/Audio/DSPGraph/DSPGraph.h"
#include "Runtime/Jobs/Jobs.h"

void DSPGraph::Mix(float* output, uint32_t frames)
{
    MixArguments arguments{this, output, frames};
    if (!JobQueueExists())
    {
        MixJob(&arguments);
        return;
    }
    ScheduleJob(m_RootFence, &DSPGraph::MixJob, &arguments);
    SyncFence(m_RootFence);
}

void DSPGraph::MixJob(void* userData)
{
    MixArguments& arguments = *static_cast<MixArguments*>(userData);
    arguments.graph->ProcessBlock(arguments.output, arguments.frames);
}

float* DSPGraph::Scratch(size_t floats)
{
    if (m_Scratch.size() < floats)
        m_Scratch.resize_uninitialized(floats);
    return m_Scratch.data();
}

void DSPGraph::BuildProcessingOrder()
{
    m_ProcessingOrder.clear();
    // Depth first from the root along incoming connections; a node goes in after its inputs.
    dynamic_array<uint8_t> state(m_Nodes.size(), uint8_t(0), kMemAudio);  // 0 new, 1 open, 2 placed
    dynamic_array<int32_t> stack(kMemAudio);
    stack.push_back(0);
    while (!stack.empty())
    {
        const int32_t node = stack.back();
        if (state[node] == 0)
        {
            state[node] = 1;
            for (int32_t slot = m_Nodes[node].firstIncoming; slot >= 0; slot = m_Connections[slot].nextIncoming)
            {
                if (state[m_Connections[slot].outputNode] == 0)
                    stack.push_back(m_Connections[slot].outputNode);
            }
            continue;
        }
        stack.pop_back();
        if (state[node] == 1)
        {
            state[node] = 2;
            m_ProcessingOrder.push_back(node);
        }
    }
    // Output regions of every node's ports.
    m_PortOffsets.resize_initialized(m_Nodes.size() + 1, size_t(0));
}

void DSPGraph::RenderParameter(DSPParameter& parameter, float* out, uint32_t frames, uint32_t components)
{
    DSPParameterValue value = parameter.value;
    for (uint32_t f = 0; f < frames; ++f)
    {
        const uint64_t clock = m_DSPClock + f;
        bool reached = false;
        while (parameter.firstKey >= 0 && m_Keys[parameter.firstKey].dspClock <= clock)
        {
            value = m_Keys[parameter.firstKey].value;
            ConsumeKeys(parameter, m_Keys[parameter.firstKey].dspClock);
            reached = true;
        }
        if (!reached && parameter.firstKey >= 0)
        {
            const DSPParameterKey& key = m_Keys[parameter.firstKey];
            const float remaining = float(key.dspClock - clock + 1);
            for (int c = 0; c < 4; ++c)
                value.value[c] += (key.value.value[c] - value.value[c]) / remaining;
        }
        for (uint32_t c = 0; c < components; ++c)
            out[c * frames + f] = value.value[c];
    }
    parameter.value = value;
}

void DSPGraph::ProcessBlock(float* output, uint32_t frames)
{
    ApplyCommands();
    if (m_ProcessingOrder.empty())
        BuildProcessingOrder();

    // One region of frames x channels per output port of each node in the order.
    size_t total = 0;
    for (int32_t node : m_ProcessingOrder)
    {
        m_PortOffsets[node] = total;
        for (const DSPPort& port : m_Nodes[node].outputPorts)
            total += size_t(frames) * size_t(port.channels > 0 ? port.channels : 0);
    }
    if (m_PortSamples.size() < total)
        m_PortSamples.resize_uninitialized(total);
    if (total != 0)
        std::memset(m_PortSamples.data(), 0, total * sizeof(float));

    for (int32_t node : m_ProcessingOrder)
    {
        if (node != 0)
            RunNode(node, frames, nullptr);
    }
    // The root's input port is the output.
    const size_t outputFloats = size_t(frames) * size_t(m_Channels);
    std::memset(output, 0, outputFloats * sizeof(float));
    if (!m_Nodes[0].inputPorts.empty())
        RunNode(0, frames, output);
    m_DSPClock += frames;
}

void DSPGraph::RunNode(int32_t nodeIndex, uint32_t frames, float* rootOutput)
{
    DSPNode& node = m_Nodes[nodeIndex];
    const uint32_t inputCount = uint32_t(node.inputPorts.size());
    const uint32_t outputCount = uint32_t(node.outputPorts.size());
    const uint32_t parameterCount = uint32_t(node.parameters.size());

    // Scratch: inputs, then parameter values, then one attenuation row.
    size_t inputFloats = 0;
    for (const DSPPort& port : node.inputPorts)
        inputFloats += size_t(frames) * size_t(port.channels > 0 ? port.channels : 0);
    const size_t parameterFloats = size_t(frames) * parameterCount;
    float* scratch = Scratch(inputFloats + parameterFloats + 4 * size_t(frames));
    float* attenuation = scratch + inputFloats + parameterFloats;
    m_Buffers.resize_uninitialized(inputCount + outputCount);
    DSPNodeExecuteContext::Buffer* buffers = m_Buffers.data();

    // The root's first input is the output itself (cleared by the caller).
    float* cursor = nodeIndex == 0 ? rootOutput : scratch;
    for (uint32_t i = 0; i < inputCount; ++i)
    {
        const int32_t channels = node.inputPorts[i].channels > 0 ? node.inputPorts[i].channels : 0;
        buffers[i] = DSPNodeExecuteContext::Buffer{cursor, channels};
        if (nodeIndex != 0 || i != 0)
            std::memset(cursor, 0, size_t(frames) * channels * sizeof(float));
        cursor += size_t(frames) * channels;
        if (nodeIndex == 0)
            cursor = scratch;  // further root inputs are not heard
    }
    for (int32_t slot = node.firstIncoming; slot >= 0; slot = m_Connections[slot].nextIncoming)
    {
        DSPConnection& connection = m_Connections[slot];
        const DSPNode& source = m_Nodes[connection.outputNode];
        size_t offset = m_PortOffsets[connection.outputNode];
        for (int32_t p = 0; p < connection.outputPort; ++p)
            offset += size_t(frames) * size_t(source.outputPorts[p].channels);
        const float* from = m_PortSamples.data() + offset;
        DSPNodeExecuteContext::Buffer& to = buffers[connection.inputPort];
        RenderParameter(connection.attenuation, attenuation, frames, 4);
        for (uint32_t f = 0; f < frames; ++f)
            for (int32_t c = 0; c < to.channels; ++c)
                to.samples[f * to.channels + c] += from[f * to.channels + c] *
                    attenuation[(c < 4 ? c : 0) * frames + f];
    }
    if (nodeIndex == 0 || node.jobReflection == nullptr)
        return;

    float* parameters = scratch + inputFloats;
    for (uint32_t p = 0; p < parameterCount; ++p)
        RenderParameter(node.parameters[p], parameters + p * frames, frames, 1);
    size_t outputOffset = m_PortOffsets[nodeIndex];
    for (uint32_t o = 0; o < outputCount; ++o)
    {
        const int32_t channels = node.outputPorts[o].channels > 0 ? node.outputPorts[o].channels : 0;
        buffers[inputCount + o] = DSPNodeExecuteContext::Buffer{m_PortSamples.data() + outputOffset, channels};
        outputOffset += size_t(frames) * channels;
    }
    DSPNodeExecuteContext context = {this, nodeIndex, m_DSPClock, frames, buffers, inputCount, buffers + inputCount,
        outputCount, parameters, parameterCount};
    DSPJobAllocationScope allocations(&node.allocations);
    const ManagedJobData job = {node.jobData, node.jobReflection};
    ExecuteManagedJob(&job, 1, 0, &context, reinterpret_cast<void*>(intptr_t(kDSPJobModeExecute)));
}
