// A graph of audio nodes whose kernels are script jobs, connected port to port, with parameters on the
// graph's sample clock. The control side (main thread) never touches the graph's data: it submits
// command batches and consumes the events that come back. The processing side (a job started by Mix,
// whose fence guards the whole graph) applies the queued commands at the start of each block, runs the nodes
// that feed the root and posts events.
#pragma once

#include <cstdint>
#include <map>

#include "Modules/Audio/DSPGraph/DSPGraphHandles.h"
#include "Runtime/Core/Containers/hash_set.h"
#include "Runtime/Export/Jobs/ManagedJobs.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Utilities/dynamic_array.h"

class AudioSampleProvider;
class DSPGraph;

enum DSPCommandType : int32_t
{
    kDSPCreateNode = 0,
    kDSPSetFloat = 1,
    kDSPAddFloatKey = 2,
    kDSPUpdateJob = 3,
    kDSPConnect = 4,
    kDSPDisconnectByHandle = 5,
    kDSPDisconnectNodes = 6,
    kDSPSetAttenuation = 7,
    kDSPAddAttenuationKey = 8,
    kDSPDestroyNode = 9,
    kDSPAddPort = 10,
    kDSPSetSampleProvider = 11,
    kDSPRemoveSampleProvider = 13,
    kDSPDestroyAllNodes = 14,
    kDSPRequestClear = 15,
};

enum DSPEventType : int32_t
{
    kDSPDisposeNodeJob = 0,
    kDSPClearAcknowledged = 1,
    kDSPNodeEvent = 2,
    kDSPUpdateRequestDone = 3,
};

// Modes of the script job runs (the last argument of the job's entry).
enum DSPJobMode : int32_t
{
    kDSPJobModeUpdate = 0,
    kDSPJobModeExecute = 1,
    kDSPJobModeDispose = 2,
};

struct DSPParameterDescription
{
    float min;
    float max;
    float defaultValue;
};

struct DSPProviderDescription
{
    bool isArray;
    int32_t size;
};

struct DSPPort
{
    int32_t channels;
    int32_t format;
};

struct DSPParameterValue
{
    float value[4];
};

// A value and the index of its first key in the graph's key pool (-1: none).
struct DSPParameter
{
    DSPParameterValue value;
    int32_t firstKey;
};

struct DSPParameterKey
{
    int32_t next;
    bool inUse;
    uint64_t dspClock;
    DSPParameterValue value;
};

struct DSPNode
{
    DSPHandleNode* handleNode;
    dynamic_array<int32_t> outputPortWords;
    DSPGraph* graph;
    JobReflectionRecord* jobReflection;
    void* jobData;
    dynamic_array<DSPPort> inputPorts;
    dynamic_array<DSPPort> outputPorts;
    int32_t firstIncoming;
    int32_t firstOutgoing;
    const DSPParameterDescription* parameterDescriptions;
    int32_t parameterCount;
    dynamic_array<DSPParameter> parameters;
    dynamic_array<dynamic_array<AudioSampleProvider*>> providers;
    DSPAllocationRecord* allocations;
    void* ownedBlock;
    JobFence jobFence;

    DSPNode();
};

struct DSPConnection
{
    DSPHandleNode* handleNode;
    DSPParameter attenuation;
    int32_t outputNode;
    int32_t outputPort;
    int32_t nextOutgoing;
    int32_t inputNode;
    int32_t inputPort;
    int32_t nextIncoming;

    DSPConnection();
};

// ---- command payloads (each lives in one 128-byte pooled record) --------------------------------

struct DSPCreateNodeCommand
{
    DSPHandle node;
    JobReflectionRecord* jobReflection;
    void* jobData;  // freed with the audio label after the job's disposal
    const DSPParameterDescription* parameters;
    int32_t parameterCount;
    const DSPProviderDescription* providers;
    int32_t providerCount;
    DSPAllocationRecord* allocations;
    void* ownedBlock;  // taken by the node (descriptions usually live in it)
};
struct DSPSetFloatCommand
{
    DSPHandle node;
    JobReflectionRecord* jobReflection;
    uint32_t parameterIndex;
    float value;
    uint32_t interpolationLength;
};
struct DSPAddFloatKeyCommand
{
    DSPHandle node;
    JobReflectionRecord* jobReflection;
    uint32_t parameterIndex;
    uint64_t dspClock;
    float value;
    bool sustain;
};
struct DSPUpdateJobCommand
{
    DSPHandle node;
    DSPHandle request;
    JobFence requestFence;
    void* updateJobData;
    JobReflectionRecord* updateJobReflection;
    JobReflectionRecord* expectedNodeReflection;
};
struct DSPConnectCommand
{
    DSPHandle connection;
    DSPHandle outputNode;
    uint32_t outputPort;
    DSPHandle inputNode;
    uint32_t inputPort;
};
struct DSPDisconnectByHandleCommand
{
    DSPHandle connection;
};
struct DSPDisconnectNodesCommand
{
    DSPHandle outputNode;
    uint32_t outputPort;
    DSPHandle inputNode;
    uint32_t inputPort;
};
struct DSPSetAttenuationCommand
{
    DSPHandle connection;
    DSPParameterValue value;
    uint32_t interpolationLength;
};
struct DSPAddAttenuationKeyCommand
{
    DSPHandle connection;
    uint64_t dspClock;
    DSPParameterValue value;
    bool sustain;
};
struct DSPDestroyNodeCommand
{
    DSPHandle node;
};
struct DSPAddPortCommand
{
    DSPHandle node;
    DSPPort port;
    bool isInput;
};
struct DSPSetSampleProviderCommand
{
    DSPHandle node;
    AudioSampleProvider* provider;  // the command's own reference, dropped after it
    int32_t providerArrayIndex;
    int32_t index;
    bool insert;
    bool registerId;
};
struct DSPRemoveSampleProviderCommand
{
    DSPHandle node;
    int32_t providerArrayIndex;
    int32_t index;
};

// ---- events -------------------------------------------------------------------------------------

struct DSPDisposeNodeJobEvent
{
    void* jobData;
    JobReflectionRecord* jobReflection;
    DSPAllocationRecord* allocations;
};
struct DSPNodeEventPayload
{
    static constexpr uint32_t kDataCapacity = 88;
    DSPHandle node;
    int64_t key;
    uint32_t dataSize;
    alignas(8) unsigned char data[kDataCapacity];
};
struct DSPUpdateRequestDoneEvent
{
    DSPHandle request;
    void* jobData;
    bool failed;
};

// What a node's kernel gets (its extra pointer) when it runs for a block.
struct DSPNodeExecuteContext
{
    struct Buffer
    {
        float* samples;  // frames x channels, interleaved
        int32_t channels;
    };

    DSPGraph* graph;
    int32_t nodeIndex;
    uint64_t dspClock;  // of the block's first frame
    uint32_t frames;
    const Buffer* inputs;
    uint32_t inputCount;
    Buffer* outputs;
    uint32_t outputCount;
    const float* parameterValues;  // parameter p at frame f: [p * frames + f]
    uint32_t parameterCount;

    float GetParameter(uint32_t index, uint32_t frame) const { return parameterValues[index * frames + frame]; }
    // Posts a node event (data of at most 88 bytes) to the control side.
    void PostEvent(int64_t key, const void* data, uint32_t size) const;
    // Reads from the provider in a slot of the node (silence padded by the provider's own setting);
    // answers the frames read, 0 without a provider.
    uint32_t ReadSampleProvider(int32_t arrayIndex, int32_t index, float* out, uint32_t lengthInFloats) const;
};

// Queue nodes from a pool of spares, their links and data cleared; returned ones are cleared again.
AtomicNode* TakeCleanQueueNode(AtomicQueue* pool);
void ReturnCleanQueueNode(AtomicQueue* pool, AtomicNode* node);

class DSPGraph
{
public:
    static constexpr uint32_t kRecordPayloadSize = 128;
    static constexpr uint32_t kInlineCommands = 8;

    struct CommandEntry
    {
        int32_t type;
        AtomicNode* payload;
    };
    // Commands of a batch: first in the holder's payload, on the heap past 8.
    struct CommandArray
    {
        CommandEntry* data = nullptr;
        uint32_t size = 0;
        uint32_t capacity = 0;
        bool owned = false;

        void PushBack(const CommandEntry& entry);
        void Destroy();
    };
    struct CommandBatch
    {
        bool inUse = false;
        CommandArray commands;
        AtomicNode* holder = nullptr;
    };
    struct UpdateRequest
    {
        bool inUse = false;
        void* jobData = nullptr;
        ScriptingGCHandle callback;
        bool failed = false;
    };

    // The root node's input port has `channels` channels; Mix writes what reaches it.
    DSPGraph(DSPHandle ownHandle, int32_t channels);
    ~DSPGraph();
    DSPGraph(const DSPGraph&) = delete;
    DSPGraph& operator=(const DSPGraph&) = delete;

    DSPHandle GetHandle() const { return m_Handle; }
    DSPHandle GetRootNode() const;

    // ---- control side ----
    // A handle for a new node, connection or request of this graph.
    DSPHandle AllocateHandle() { return m_HandleFreeList->PopHandle(); }
    DSPHandle CreateCommandBatch();
    // A pooled record with its payload buffer (128 bytes, cleared) for a command.
    AtomicNode* TakeRecord();
    static void* RecordPayload(AtomicNode* record) { return record->data[0]; }
    void AddCommand(DSPHandle batch, int32_t type, AtomicNode* payload);
    template<typename T>
    void AddCommand(DSPHandle batch, int32_t type, const T& payload);
    void SubmitCommandBatch(DSPHandle batch);
    // Runs the events the processing side posted.
    void ProcessEvents(bool clearing);
    // Empties the graph but for its root; it stays usable.
    void Dispose();

    // Node event handlers (delegates called with {node handle, graph handle} and the event data).
    void AddEventHandler(int64_t key, ScriptingObjectPtr handler);
    size_t GetEventHandlerCount() const { return m_EventHandlers.size(); }
    // A request whose completion calls `callback` ("Invoke" with the request handle), or none.
    DSPHandle CreateUpdateRequest(ScriptingObjectPtr callback);
    void DisposeUpdateRequest(DSPHandle request);
    // The finished update job data of a completed request (owned by the request), or null.
    const UpdateRequest* GetUpdateRequest(DSPHandle request) const;

    // ---- processing side ----
    void ApplyCommands();
    // Processes one block: applies the queued commands, runs every node that feeds the root and
    // writes the root's input (frames x channels interleaved) into `output`; then advances the clock.
    // As a job fenced by the root node; returns once the job is done.
    void Mix(float* output, uint32_t frames);
    uint64_t GetDSPClock() const { return m_DSPClock; }

    // Processing-side views for tests.
    const dynamic_array<DSPNode>& GetNodes() const { return m_Nodes; }
    const dynamic_array<DSPConnection>& GetConnections() const { return m_Connections; }
    const dynamic_array<DSPParameterKey>& GetKeys() const { return m_Keys; }
    const core::hash_set<uint32_t>& GetProviderIds() const { return m_ProviderIds; }
    size_t GetProcessingOrderSize() const { return m_ProcessingOrder.size(); }

    // Posts an event (a pooled record already filled) to the control side.
    void PostEvent(int32_t type, AtomicNode* record);

private:
    friend struct DSPNodeExecuteContext;
    struct MixArguments
    {
        DSPGraph* graph;
        float* output;
        uint32_t frames;
    };

    AtomicNode* TakeQueueNode();
    void ReturnQueueNode(AtomicNode* node);
    void ReturnRecord(AtomicNode* record);
    CommandBatch* BatchOf(DSPHandle handle);
    void ApplyCommandList(AtomicNode* list);
    void ApplyCommand(int32_t type, void* payload);
    void HandleEvent(int32_t type, AtomicNode* record, bool clearing);
    bool ApplyTopologyCommand(int32_t type, void* payload);
    bool ApplyParameterCommand(int32_t type, void* payload);

    // Nodes and ports.
    DSPNode* NodeOf(DSPHandle handle);
    void CreateNode(const DSPCreateNodeCommand& command);
    void AddPort(const DSPAddPortCommand& command);
    void DestroyNodeCommand(const DSPDestroyNodeCommand& command);
    void DestroyNode(DSPHandle handle);
    void DestroyAllNodes();
    // Connections.
    int32_t Connect(DSPHandle outputNode, uint32_t outputPort, DSPHandle inputNode, uint32_t inputPort,
        DSPHandle connection);
    void Disconnect(int32_t slot);
    int32_t FindConnection(int32_t outputNode, uint32_t outputPort, int32_t inputNode, uint32_t inputPort) const;
    bool Reaches(int32_t from, int32_t target) const;
    DSPConnection* ConnectionOf(DSPHandle handle);
    // Parameters and keys.
    int32_t AddKey(DSPParameter& parameter, int32_t previousKey, uint64_t clock, const DSPParameterValue& value);
    int32_t FindKey(const DSPParameter& parameter, uint64_t clock) const;
    void ConsumeKeys(DSPParameter& parameter, uint64_t clock);
    void SetFloat(DSPParameter& parameter, const DSPParameterValue& value, uint32_t length, uint64_t now);
    void AddFloatKey(DSPParameter& parameter, uint64_t clock, const DSPParameterValue& value, bool sustain,
        uint64_t now);
    void NodeSetFloat(const DSPSetFloatCommand& command);
    void NodeAddFloatKey(const DSPAddFloatKeyCommand& command);
    // Update jobs.
    void UpdateJob(const DSPUpdateJobCommand& command);
    bool RunUpdateJob(DSPNode& node, const DSPUpdateJobCommand& command);
    void CompleteUpdateRequest(const DSPUpdateRequestDoneEvent& event);
    void ReleaseUpdateRequest(DSPHandle request);
    // Sample providers.
    void SetSampleProvider(const DSPSetSampleProviderCommand& command);
    void RemoveSampleProvider(const DSPRemoveSampleProviderCommand& command);
    void ClearProviderSlot(AudioSampleProvider*& slot);
    void RemoveProviders(DSPNode& node, int32_t arrayIndex, int32_t index);
    // Control-side event handling.
    void DisposeNodeJob(const DSPDisposeNodeJobEvent& event);
    void DispatchNodeEvent(const DSPNodeEventPayload& event);
    void ClearEventHandlers();
    // Processing of a block.
    static void MixJob(void* userData);
    void ProcessBlock(float* output, uint32_t frames);
    void BuildProcessingOrder();
    void RenderParameter(DSPParameter& parameter, float* out, uint32_t frames, uint32_t components);
    void RunNode(int32_t nodeIndex, uint32_t frames, float* rootOutput);
    float* Scratch(size_t floats);

    DSPHandle m_Handle;
    DSPHandleFreeList* m_HandleFreeList;
    AtomicStack* m_RecordPool;
    AtomicQueue* m_CommandQueue;
    AtomicQueue* m_EventQueue;
    AtomicQueue* m_QueueNodePool;
    dynamic_array<DSPNode> m_Nodes;
    dynamic_array<DSPConnection> m_Connections;
    dynamic_array<DSPParameterKey> m_Keys;
    dynamic_array<UpdateRequest> m_UpdateRequests;
    dynamic_array<CommandBatch> m_CommandBatches;
    dynamic_array<int32_t> m_ProcessingOrder;
    // Each handler carries a registration number so a dispatch can tell which of the handlers it
    // started with are still registered after a handler ran.
    struct EventHandler
    {
        uint64_t id;
        ScriptingGCHandle handle;
    };
    std::multimap<int64_t, EventHandler> m_EventHandlers;
    uint64_t m_NextEventHandlerId = 1;
    core::hash_set<uint32_t> m_ProviderIds;
    uint64_t m_DSPClock;
    void* m_OwnedBlock;
    int32_t m_Channels;
    // The fence of the processing job. Not in the root's record: the job may grow the node array
    // while the fence is being set.
    JobFence m_RootFence;
    // Processing-side buffers: one region per port, reused from block to block.
    dynamic_array<float> m_PortSamples;
    dynamic_array<size_t> m_PortOffsets;  // per node: where its output ports start in m_PortSamples
    dynamic_array<float> m_Scratch;
    dynamic_array<DSPNodeExecuteContext::Buffer> m_Buffers;
};

template<typename T>
void DSPGraph::AddCommand(DSPHandle batch, int32_t type, const T& payload)
{
    static_assert(sizeof(T) <= kRecordPayloadSize, "a command fits in one record");
    AtomicNode* record = TakeRecord();
    *static_cast<T*>(RecordPayload(record)) = payload;
    AddCommand(batch, type, record);
}

// Owns every graph of the process; created on first use, destroyed at shutdown.
class DSPGraphFactory
{
public:
    DSPGraphFactory();
    ~DSPGraphFactory();
    DSPGraphFactory(const DSPGraphFactory&) = delete;
    DSPGraphFactory& operator=(const DSPGraphFactory&) = delete;

    static DSPGraphFactory& Get();
    static bool Exists();
    // Destroys the factory with the graphs still alive (one error says so); the next Get makes a new
    // one. The audio module's clean-up calls it.
    static void Shutdown();

    // A new graph entered under its handle (the script-facing side's job).
    DSPHandle CreateGraph(int32_t channels);
    // The graph of a valid handle, else null.
    DSPGraph* GetGraph(DSPHandle handle);
    void DestroyGraph(DSPHandle handle);
    void DisposeAllGraphs();

private:
    dynamic_array<DSPGraph*> m_Graphs;
    DSPHandleFreeList* m_HandleFreeList;
};
