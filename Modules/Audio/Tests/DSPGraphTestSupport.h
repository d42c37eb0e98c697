// Small node kernels written as compiled script jobs (a ramp source, a gain, a two-input mix, a
// sample-provider reader) and a
// helper that builds and submits the commands a script would.
#pragma once

#include <cstring>
#include <vector>

#include "Modules/Audio/DSPGraph/DSPGraph.h"
#include "Runtime/Allocator/MemoryMacros.h"

namespace DSPGraphTests
{
    // Per-kernel records of what ran.
    struct KernelJob
    {
        int32_t kind;  // 0 ramp source, 1 gain, 2 mix, 3 reads the provider in its first slot
        int32_t executions;
        int32_t updates;
        int32_t disposals;
        int32_t leaveAllocations;  // allocations an execution leaves behind
        int32_t freeOnDispose;     // whether disposal frees what executions left
        void* allocations[4];
        int32_t allocationCount;
        int64_t eventKey;  // posted once per block when not 0
        float updateValue;
        int32_t* disposed;  // counts disposals past the job's life (the graph frees the job)
    };

    // The ramp source: channel c at clock t is (t % 16) / 16 + c / 2.
    inline float RampSample(uint64_t clock, int32_t channel)
    {
        return float(clock % 16) / 16.0f + float(channel) * 0.5f;
    }

    inline void RunKernel(KernelJob& job, const DSPNodeExecuteContext& context)
    {
        ++job.executions;
        for (int32_t i = 0; i < job.leaveAllocations && job.allocationCount < 4; ++i)
            job.allocations[job.allocationCount++] = DSPJobMalloc(16, 16);
        if (job.eventKey != 0)
        {
            const uint64_t clock = context.dspClock;
            context.PostEvent(job.eventKey, &clock, sizeof(clock));
        }
        if (context.outputCount == 0)
            return;
        const DSPNodeExecuteContext::Buffer& out = context.outputs[0];
        if (job.kind == 3)
        {
            context.ReadSampleProvider(0, 0, out.samples, context.frames * uint32_t(out.channels));
            return;
        }
        for (uint32_t f = 0; f < context.frames; ++f)
        {
            for (int32_t c = 0; c < out.channels; ++c)
            {
                float& sample = out.samples[f * out.channels + c];
                if (job.kind == 0)
                    sample = RampSample(context.dspClock + f, c);
                else if (job.kind == 1)
                    sample = context.inputs[0].samples[f * out.channels + c] * context.GetParameter(0, f);
                else
                    sample = context.inputs[0].samples[f * out.channels + c] +
                        context.inputs[1].samples[f * out.channels + c];
            }
        }
    }

    inline void KernelEntry(void* data, void* extra, void* mode, void*, int32_t)
    {
        KernelJob& job = *static_cast<KernelJob*>(data);
        switch (int32_t(reinterpret_cast<intptr_t>(mode)))
        {
            case kDSPJobModeExecute: RunKernel(job, *static_cast<DSPNodeExecuteContext*>(extra)); break;
            case kDSPJobModeDispose:
                ++job.disposals;
                if (job.disposed != nullptr)
                    ++*job.disposed;
                for (int32_t i = 0; job.freeOnDispose && i < job.allocationCount; ++i)
                    DSPJobFree(job.allocations[i]);
                break;
            default: break;
        }
    }

    // An update job: sets the node job's updateValue and leaves one allocation on the node.
    struct UpdateJob
    {
        float value;
        int32_t runs;
        int32_t mode;
    };
    inline void UpdateEntry(void* update, void* node, void*, void* mode, void*, int32_t)
    {
        UpdateJob& job = *static_cast<UpdateJob*>(update);
        ++job.runs;
        job.mode = int32_t(reinterpret_cast<intptr_t>(mode));
        static_cast<KernelJob*>(node)->updateValue = job.value;
        ++static_cast<KernelJob*>(node)->updates;
    }

    inline JobReflectionRecord* KernelReflection()
    {
        static JobReflectionRecord* record = nullptr;
        if (record == nullptr)
        {
            record = LUDEX_NEW(JobReflectionRecord, kMemAudio)();
            record->kinds[0].compiledEntry = reinterpret_cast<void*>(&KernelEntry);
        }
        return record;
    }
    inline JobReflectionRecord* UpdateReflection()
    {
        static JobReflectionRecord* record = nullptr;
        if (record == nullptr)
        {
            record = LUDEX_NEW(JobReflectionRecord, kMemAudio)();
            record->kinds[0].compiledEntry = reinterpret_cast<void*>(&UpdateEntry);
        }
        return record;
    }

    // Job data lives under the audio label: the graph frees it after disposal. Tests read it through
    // a copy kept alive by a disposal counter only while the node lives.
    inline KernelJob* NewKernelJob(int32_t kind)
    {
        KernelJob* job = static_cast<KernelJob*>(LUDEX_MALLOC(kMemAudio, sizeof(KernelJob)));
        std::memset(job, 0, sizeof(KernelJob));
        job->kind = kind;
        return job;
    }

    // Builds one batch of commands, submitted on Submit (or destruction).
    class Batch
    {
    public:
        explicit Batch(DSPGraph& graph) : m_Graph(graph), m_Handle(graph.CreateCommandBatch()) {}
        ~Batch() { Submit(); }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

        void Submit()
        {
            if (m_Submitted)
                return;
            m_Graph.SubmitCommandBatch(m_Handle);
            m_Submitted = true;
        }
        template<typename T>
        void Add(int32_t type, const T& payload)
        {
            m_Graph.AddCommand(m_Handle, type, payload);
        }
        // A node with `parameters` parameters (default value each), its ports and provider arrays.
        DSPHandle CreateNode(KernelJob* job, const std::vector<float>& defaults, const std::vector<DSPPort>& inputs,
            const std::vector<DSPPort>& outputs, const std::vector<DSPProviderDescription>& providers = {})
        {
            DSPHandle node = m_Graph.AllocateHandle();
            const size_t parameterBytes = defaults.size() * sizeof(DSPParameterDescription);
            const size_t bytes = parameterBytes + providers.size() * sizeof(DSPProviderDescription) + 16;
            char* block = static_cast<char*>(LUDEX_MALLOC(kMemAudio, bytes));
            DSPParameterDescription* descriptions = reinterpret_cast<DSPParameterDescription*>(block);
            for (size_t i = 0; i < defaults.size(); ++i)
                descriptions[i] = DSPParameterDescription{0.0f, 1.0f, defaults[i]};
            DSPProviderDescription* providerDescriptions = reinterpret_cast<DSPProviderDescription*>(
                block + ((parameterBytes + 7) & ~size_t(7)));
            for (size_t i = 0; i < providers.size(); ++i)
                providerDescriptions[i] = providers[i];
            Add(kDSPCreateNode,
                DSPCreateNodeCommand{node, job != nullptr ? KernelReflection() : nullptr, job, descriptions,
                    int32_t(defaults.size()), providerDescriptions, int32_t(providers.size()), nullptr, block});
            for (const DSPPort& port : inputs)
                Add(kDSPAddPort, DSPAddPortCommand{node, port, true});
            for (const DSPPort& port : outputs)
                Add(kDSPAddPort, DSPAddPortCommand{node, port, false});
            return node;
        }
        DSPHandle Connect(DSPHandle output, uint32_t outputPort, DSPHandle input, uint32_t inputPort)
        {
            DSPHandle connection = m_Graph.AllocateHandle();
            Add(kDSPConnect, DSPConnectCommand{connection, output, outputPort, input, inputPort});
            return connection;
        }
        void SetFloat(DSPHandle node, uint32_t parameter, float value, uint32_t length)
        {
            Add(kDSPSetFloat, DSPSetFloatCommand{node, KernelReflection(), parameter, value, length});
        }
        void AddFloatKey(DSPHandle node, uint32_t parameter, uint64_t clock, float value, bool sustain = false)
        {
            Add(kDSPAddFloatKey, DSPAddFloatKeyCommand{node, KernelReflection(), parameter, clock, value, sustain});
        }
        void Destroy(DSPHandle node) { Add(kDSPDestroyNode, DSPDestroyNodeCommand{node}); }

    private:
        DSPGraph& m_Graph;
        DSPHandle m_Handle;
        bool m_Submitted = false;
    };

    // Applies what is queued (as the start of a block would) and runs the events.
    inline void Settle(DSPGraph& graph)
    {
        graph.ApplyCommands();
        graph.ProcessEvents(false);
    }
}
