/*
 * Carries commands to DSP graphs and events back from them, and owns the graphs through a factory.
 * The control side gathers commands in a batch and submits it as a single queue node, so the
 * processing side applies its commands together and in order. Events return the other way, and
 * handling one may submit a further batch. Payloads travel in pooled records of one fixed size and
 * queue entries in pooled nodes, which the consumer hands back after use. The factory finds a
 * graph by the slot in its handle and disposes it before deleting it.
 */
#include "Modules/Audio/DSPGraph/DSPGraph.h"

#include <cstring>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    constexpr int kGraphHandlePrefill = 128;

    // The list of a submitted batch: its commands and the label of their storage.
    struct DSPCommandList
    {
        DSPGraph::CommandArray commands;
        MemLabelId label;
    };
    static_assert(sizeof(DSPCommandList) <= DSPGraph::kRecordPayloadSize, "a list fits in one record");

    // A record is a node whose data[0] owns a payload block. The two stay together while the
    // record cycles through the pool, and the graph's destructor frees both.
    AtomicNode* NewRecord()
    {
        AtomicNode* node = static_cast<AtomicNode*>(LUDEX_MALLOC_ALIGNED(kMemAudio, sizeof(AtomicNode), 16));
        node->_next = nullptr;
        node->data[0] = LUDEX_MALLOC_ALIGNED(kMemAudio, DSPGraph::kRecordPayloadSize, 16);
        node->data[1] = node->data[2] = nullptr;
        return node;
    }
}

// The handle starts at the shared placeholder, which the graph's destructor compares against to
// tell whether a real handle is held. The connection links start at -1 because 0 is a valid slot.
DSPNode::DSPNode()
    : handleNode(GetDSPPlaceholderHandleNode())
    , outputPortWords(kMemAudio)
    , graph(nullptr)
    , jobReflection(nullptr)
    , jobData(nullptr)
    , inputPorts(kMemAudio)
    , outputPorts(kMemAudio)
    , firstIncoming(-1)
    , firstOutgoing(-1)
    , parameterDescriptions(nullptr)
    , parameterCount(0)
    , parameters(kMemAudio)
    , providers(kMemAudio)
    , allocations(nullptr)
    , ownedBlock(nullptr)
    , jobFence()
{
}

DSPConnection::DSPConnection()
    : handleNode(GetDSPPlaceholderHandleNode())
    , attenuation{{{1.0f, 1.0f, 1.0f, 1.0f}}, -1}
    , outputNode(0)
    , outputPort(0)
    , nextOutgoing(-1)
    , inputNode(0)
    , inputPort(0)
    , nextIncoming(-1)
{
}

// Appends an entry, doubling the storage when it is full. A batch starts with kInlineCommands
// entries inside its holder record, so the first overflow moves it to a heap block of twice that
// size and the next to four times.
void DSPGraph::CommandArray::PushBack(const CommandEntry& entry)
{
    if (size == capacity)
    {
        const uint32_t grown = capacity == 0 ? kInlineCommands : capacity * 2;
        CommandEntry* block = static_cast<CommandEntry*>(
            LUDEX_MALLOC_ALIGNED(kMemAudio, grown * sizeof(CommandEntry), 16));
        if (size != 0)
            std::memcpy(block, data, size * sizeof(CommandEntry));
        // Inline storage belongs to the holder record and must not be freed here; only a block
        // from an earlier growth is.
        if (owned)
            LUDEX_FREE(kMemAudio, data);
        data = block;
        capacity = grown;
        owned = true;
    }
    data[size++] = entry;
}

// Leaves the array empty and reusable, and a second call frees nothing because owned is cleared.
void DSPGraph::CommandArray::Destroy()
{
    if (owned)
        LUDEX_FREE(kMemAudio, data);
    data = nullptr;
    size = capacity = 0;
    owned = false;
}

DSPGraph::DSPGraph(DSPHandle ownHandle, int32_t channels)
    : m_Handle(ownHandle)
    , m_HandleFreeList(LUDEX_NEW(DSPHandleFreeList, kMemAudio)(kGraphHandlePrefill, kMemAudio))
    , m_RecordPool(CreateAtomicStack())
    , m_CommandQueue(CreateAtomicQueue(kMemAudio))
    , m_EventQueue(CreateAtomicQueue(kMemAudio))
    , m_QueueNodePool(CreateAtomicQueue(kMemAudio))
    , m_Nodes(kMemAudio)
    , m_Connections(kMemAudio)
    , m_Keys(kMemAudio)
    , m_UpdateRequests(kMemAudio)
    , m_CommandBatches(kMemAudio)
    , m_ProcessingOrder(kMemAudio)
    , m_DSPClock(0)
    , m_OwnedBlock(nullptr)
    , m_Channels(channels)
    , m_PortSamples(kMemAudio)
    , m_PortOffsets(kMemAudio)
    , m_Scratch(kMemAudio)
    , m_Buffers(kMemAudio)
{
    // The root: slot 0, one input port that Mix reads.
    DSPHandle root = m_HandleFreeList->PopHandle();
    // Binds the root's handle to slot 0. GetRootNode, the destructor and the node table all rely
    // on the root being there.
    root.SetIndex(0);
    m_Nodes.resize(1);
    m_Nodes[0].handleNode = root.node;
    m_Nodes[0].graph = this;
    m_Nodes[0].inputPorts.push_back(DSPPort{channels, 0});
}

DSPHandle DSPGraph::GetRootNode() const
{
    DSPHandle handle;
    handle.node = m_Nodes[0].handleNode;
    // Takes the version the node has now, so the returned handle matches it at the time of the
    // call.
    handle.version = handle.node->version.load(std::memory_order_acquire);
    return handle;
}

// ---- pools --------------------------------------------------------------------------------------

AtomicNode* DSPGraph::TakeRecord()
{
    AtomicNode* record = m_RecordPool->Pop();
    if (record == nullptr)
        record = NewRecord();
    // Cleared on taking as well as on return, since a record fresh from NewRecord has an
    // uninitialised payload.
    std::memset(record->data[0], 0, kRecordPayloadSize);
    record->data[1] = record->data[2] = nullptr;
    return record;
}

void DSPGraph::ReturnRecord(AtomicNode* record)
{
    // Null is accepted, so a caller can return a payload without testing whether there was one.
    if (record == nullptr)
        return;
    std::memset(record->data[0], 0, kRecordPayloadSize);
    record->data[1] = record->data[2] = nullptr;
    m_RecordPool->Push(record);
}

AtomicNode* TakeCleanQueueNode(AtomicQueue* pool)
{
    AtomicNode* node = pool->Dequeue();
    if (node == nullptr)
        node = static_cast<AtomicNode*>(LUDEX_MALLOC_ALIGNED(kMemAudio, sizeof(AtomicNode), 16));
    // A stale dequeue of the pool may still read the node: atomic stores.
    StoreNodeNext(node, nullptr);
    for (int i = 0; i < 3; ++i)
        StoreNodeData(node, i, nullptr);
    return node;
}

// The fields are cleared before the enqueue, because from then on another thread may take the node
// and fill it.
void ReturnCleanQueueNode(AtomicQueue* pool, AtomicNode* node)
{
    for (int i = 0; i < 3; ++i)
        StoreNodeData(node, i, nullptr);
    pool->Enqueue(node);
}

AtomicNode* DSPGraph::TakeQueueNode()
{
    return TakeCleanQueueNode(m_QueueNodePool);
}

void DSPGraph::ReturnQueueNode(AtomicNode* node)
{
    ReturnCleanQueueNode(m_QueueNodePool, node);
}

// ---- command batches (control side) -------------------------------------------------------------

DSPHandle DSPGraph::CreateCommandBatch()
{
    DSPHandle handle = m_HandleFreeList->PopHandle();
    // Reuses the first free slot and otherwise grows the table by 16: with 16 batches open, the
    // next gets slot 16 in a table of 32. Growing can move the batches, so a pointer from BatchOf
    // must not be kept across this call.
    size_t slot = 0;
    while (slot < m_CommandBatches.size() && m_CommandBatches[slot].inUse)
        ++slot;
    if (slot == m_CommandBatches.size())
        m_CommandBatches.resize(m_CommandBatches.size() + 16);
    CommandBatch& batch = m_CommandBatches[slot];
    batch.inUse = true;
    // The holder record's payload is the batch's first command storage, which spares small batches
    // a separate allocation.
    batch.holder = TakeRecord();
    batch.commands.data = static_cast<CommandEntry*>(RecordPayload(batch.holder));
    batch.commands.size = 0;
    batch.commands.capacity = kInlineCommands;
    batch.commands.owned = false;
    handle.SetIndex(int32_t(slot));
    return handle;
}

// Turns a handle into its open batch, or null when the handle has no slot, the slot is out of
// range or the batch was already submitted.
DSPGraph::CommandBatch* DSPGraph::BatchOf(DSPHandle handle)
{
    if (!handle.HasSlot() || size_t(handle.Index()) >= m_CommandBatches.size())
        return nullptr;
    CommandBatch& batch = m_CommandBatches[handle.Index()];
    return batch.inUse ? &batch : nullptr;
}

void DSPGraph::AddCommand(DSPHandle handle, int32_t type, AtomicNode* payload)
{
    CommandBatch* batch = BatchOf(handle);
    if (batch == nullptr)
    {
        LUDEX_LOG_ERROR("Invalid DSP command batch handle");
        // The payload was handed over with the call, so it goes back to the pool even when the
        // command is refused.
        ReturnRecord(payload);
        return;
    }
    batch->commands.PushBack(CommandEntry{type, payload});
}

void DSPGraph::SubmitCommandBatch(DSPHandle handle)
{
    CommandBatch* batch = BatchOf(handle);
    if (batch == nullptr)
    {
        LUDEX_LOG_ERROR("Invalid DSP command batch handle");
        return;
    }
    AtomicNode* listRecord = TakeRecord();
    // Copies the array's pointer, not its entries. Those may still lie in the holder record, so
    // the holder travels along in data[1] and stays out of the pool until the list has been
    // applied.
    DSPCommandList* list = new (RecordPayload(listRecord)) DSPCommandList{batch->commands, kMemAudio};
    (void)list;
    listRecord->data[1] = batch->holder;
    AtomicNode* node = TakeQueueNode();
    StoreNodeData(node, 1, listRecord);
    m_CommandQueue->Enqueue(node);
    // Ownership of the storage has passed to the list; the emptied array keeps the next user of
    // this slot from writing to or freeing it.
    batch->commands = CommandArray();
    batch->inUse = false;
    batch->holder = nullptr;
    m_HandleFreeList->Release(handle.node);
}

// ---- applying commands (processing side) --------------------------------------------------------

void DSPGraph::ApplyCommands()
{
    while (AtomicNode* node = m_CommandQueue->Dequeue())
    {
        // The list record is read out before the node is returned, which clears the node's fields.
        AtomicNode* listRecord = static_cast<AtomicNode*>(node->data[1]);
        ReturnQueueNode(node);
        ApplyCommandList(listRecord);
    }
}

void DSPGraph::ApplyCommandList(AtomicNode* listRecord)
{
    DSPCommandList* list = static_cast<DSPCommandList*>(RecordPayload(listRecord));
    for (uint32_t i = 0; i < list->commands.size; ++i)
    {
        // Entries run in the order they were added, and each payload goes back to the pool as soon
        // as its command has been applied.
        const CommandEntry entry = list->commands.data[i];
        ApplyCommand(entry.type, RecordPayload(entry.payload));
        ReturnRecord(entry.payload);
    }
    // The order matters here: returning listRecord clears both data[1] and the list in its
    // payload. So the holder is fetched and the command storage destroyed first, and the holder
    // goes back once nothing reads its inline entries.
    AtomicNode* holder = static_cast<AtomicNode*>(listRecord->data[1]);
    list->commands.Destroy();
    ReturnRecord(holder);
    ReturnRecord(listRecord);
}

void DSPGraph::ApplyCommand(int32_t type, void* payload)
{
    // Each group reports whether it knew the type, so the switch below sees only what topology and
    // parameter commands left over.
    if (ApplyTopologyCommand(type, payload) || ApplyParameterCommand(type, payload))
        return;
    switch (type)
    {
        case kDSPCreateNode: CreateNode(*static_cast<DSPCreateNodeCommand*>(payload)); break;
        case kDSPUpdateJob: UpdateJob(*static_cast<DSPUpdateJobCommand*>(payload)); break;
        case kDSPAddPort: AddPort(*static_cast<DSPAddPortCommand*>(payload)); break;
        case kDSPSetSampleProvider: SetSampleProvider(*static_cast<DSPSetSampleProviderCommand*>(payload)); break;
        case kDSPRemoveSampleProvider:
            RemoveSampleProvider(*static_cast<DSPRemoveSampleProviderCommand*>(payload));
            break;
        case kDSPDestroyAllNodes: DestroyAllNodes(); break;
        // Destroys nothing yet. The request goes back as an event, whose handler drops the event
        // handlers and submits the batch that destroys the nodes.
        case kDSPRequestClear: PostEvent(kDSPClearAcknowledged, TakeRecord()); break;
        default: break;  // 12 and unknown types do nothing
    }
}

bool DSPGraph::ApplyTopologyCommand(int32_t type, void* payload)
{
    switch (type)
    {
        case kDSPConnect:
        {
            const DSPConnectCommand& command = *static_cast<DSPConnectCommand*>(payload);
            Connect(command.outputNode, command.outputPort, command.inputNode, command.inputPort, command.connection);
            return true;
        }
        case kDSPDisconnectByHandle:
        {
            const DSPDisconnectByHandleCommand& command = *static_cast<DSPDisconnectByHandleCommand*>(payload);
            if (command.connection.HasSlot())
                Disconnect(command.connection.Index());
            // The stored processing order may name nodes through the connection just cut, so it is
            // emptied rather than patched.
            m_ProcessingOrder.clear();
            return true;
        }
        case kDSPDisconnectNodes:
        {
            const DSPDisconnectNodesCommand& command = *static_cast<DSPDisconnectNodesCommand*>(payload);
            int32_t slot = -1;
            if (command.outputNode.HasSlot() && command.inputNode.HasSlot())
                slot = FindConnection(command.outputNode.Index(), command.outputPort, command.inputNode.Index(),
                    command.inputPort);
            if (slot < 0)
                LUDEX_LOG_ERROR("DisconnectNodes failed to do disconnection");
            Disconnect(slot);
            m_ProcessingOrder.clear();
            return true;
        }
        case kDSPDestroyNode: DestroyNodeCommand(*static_cast<DSPDestroyNodeCommand*>(payload)); return true;
        default: return false;
    }
}

// ---- events -------------------------------------------------------------------------------------

void DSPGraph::PostEvent(int32_t type, AtomicNode* record)
{
    // Mirrors the command queue, but with the type in data[0]. The record passes to the event, and
    // ProcessEvents returns it to the pool after handling.
    AtomicNode* node = TakeQueueNode();
    StoreNodeData(node, 0, reinterpret_cast<void*>(intptr_t(type)));
    StoreNodeData(node, 1, record);
    m_EventQueue->Enqueue(node);
}

void DSPGraph::ProcessEvents(bool clearing)
{
    int ignored = 0;
    while (AtomicNode* node = m_EventQueue->Dequeue())
    {
        const int32_t type = int32_t(reinterpret_cast<intptr_t>(node->data[0]));
        AtomicNode* record = static_cast<AtomicNode*>(node->data[1]);
        // Type and record are already in locals, so the node can go back early and be reused if
        // handling this event submits a batch.
        ReturnQueueNode(node);
        if (type == kDSPNodeEvent || type == kDSPUpdateRequestDone)
            ++ignored;
        HandleEvent(type, record, clearing);
        ReturnRecord(record);
    }
    if (clearing && ignored > 0)
        LUDEX_LOG_WARNING("DSPGraph ignored %d node events while clearing.", ignored);
}

void DSPGraph::HandleEvent(int32_t type, AtomicNode* record, bool clearing)
{
    void* payload = RecordPayload(record);
    switch (type)
    {
        case kDSPDisposeNodeJob: DisposeNodeJob(*static_cast<DSPDisposeNodeJobEvent*>(payload)); break;
        case kDSPClearAcknowledged:
            // Second half of a clear request. When the graph is already being disposed this is
            // skipped, since Dispose has dropped the handlers and submitted the same batch.
            if (!clearing)
            {
                ClearEventHandlers();
                DSPHandle batch = CreateCommandBatch();
                // The command has no data of its own, but ApplyCommandList asks for the payload of
                // each entry, so a blank record goes with it.
                AddCommand(batch, kDSPDestroyAllNodes, TakeRecord());
                SubmitCommandBatch(batch);
            }
            break;
        case kDSPNodeEvent:
            if (!clearing)
                DispatchNodeEvent(*static_cast<DSPNodeEventPayload*>(payload));
            break;
        case kDSPUpdateRequestDone:
        {
            DSPUpdateRequestDoneEvent& event = *static_cast<DSPUpdateRequestDoneEvent*>(payload);
            if (clearing)
                ReleaseUpdateRequest(event.request);
            CompleteUpdateRequest(event);
            break;
        }
        default: break;
    }
}

void DSPGraph::ClearEventHandlers()
{
    // Clearing the map does not stand in for this: each callback handle is released explicitly
    // first.
    for (auto& entry : m_EventHandlers)
        entry.second.handle.Release();
    m_EventHandlers.clear();
}

// ---- lifecycle ----------------------------------------------------------------------------------

void DSPGraph::Dispose()
{
    // Handlers go first, so no callback is reached by the events drained below. The destroy batch
    // is only queued here; it takes effect when ApplyCommands next runs, at the latest in the
    // destructor.
    ClearEventHandlers();
    DSPHandle batch = CreateCommandBatch();
    AddCommand(batch, kDSPDestroyAllNodes, TakeRecord());
    SubmitCommandBatch(batch);
    SyncFence(m_RootFence);
    ProcessEvents(true);
}

DSPGraph::~DSPGraph()
{
    // Waits for the work behind m_RootFence, because from here this thread does the processing
    // side's job and applies commands itself.
    SyncFence(m_RootFence);
    ApplyCommands();
    // Disposes the jobs of nodes destroyed by the commands above. A clear acknowledgement among
    // the events submits another batch, hence the second ApplyCommands.
    ProcessEvents(false);
    ApplyCommands();
    ClearEventHandlers();

    DestroyAtomicQueue(m_CommandQueue, kMemAudio);
    DestroyAtomicQueue(m_EventQueue, kMemAudio);
    while (AtomicNode* node = m_QueueNodePool->Dequeue())
        LUDEX_FREE(kMemAudio, node);
    DestroyAtomicQueue(m_QueueNodePool, kMemAudio);
    // Each pooled record is two allocations; the payload goes first, as its only pointer is in the
    // record.
    while (AtomicNode* record = m_RecordPool->Pop())
    {
        LUDEX_FREE(kMemAudio, record->data[0]);
        LUDEX_FREE(kMemAudio, record);
    }
    DestroyAtomicStack(m_RecordPool);
    LUDEX_FREE(kMemAudio, m_OwnedBlock);

    // Requests still in use own their job data and callback, so both are given up here.
    for (UpdateRequest& request : m_UpdateRequests)
    {
        if (request.inUse)
        {
            LUDEX_FREE(kMemAudio, request.jobData);
            request.callback.Release();
        }
    }
    // The root's handle node goes back with the list (unless a command destroyed the root).
    if (m_Nodes[0].handleNode != GetDSPPlaceholderHandleNode())
        m_HandleFreeList->Release(m_Nodes[0].handleNode);
    // Deleted last, after the root's handle has had the chance to go back to it.
    LUDEX_DELETE(m_HandleFreeList, kMemAudio);
}

// ---- factory ------------------------------------------------------------------------------------

namespace
{
    RuntimeStatic<DSPGraphFactory> s_DSPGraphFactory(kMemAudio, 16, "Audio", "DSPGraphFactory");
}

DSPGraphFactory::DSPGraphFactory()
    : m_Graphs(kMemAudio), m_HandleFreeList(LUDEX_NEW(DSPHandleFreeList, kMemAudio)(kGraphHandlePrefill, kMemAudio))
{
}

DSPGraphFactory::~DSPGraphFactory()
{
    bool any = false;
    // DestroyGraph only nulls the slot and never shrinks m_Graphs, so the index loop stays valid
    // while graphs go away.
    for (size_t i = 0; i < m_Graphs.size(); ++i)
    {
        DSPGraph* graph = m_Graphs[i];
        if (graph == nullptr)
            continue;
        any = true;
        DestroyGraph(graph->GetHandle());
    }
    if (any)
        LUDEX_LOG_ERROR("One or more DSPGraph's still exists on shutdown, destroy all graphs before program shutdown");
    LUDEX_DELETE(m_HandleFreeList, kMemAudio);
}

DSPGraphFactory& DSPGraphFactory::Get()
{
    return *s_DSPGraphFactory.Get();
}

bool DSPGraphFactory::Exists()
{
    return s_DSPGraphFactory.IsInitialized();
}

void DSPGraphFactory::Shutdown()
{
    s_DSPGraphFactory.Destroy();
}

DSPHandle DSPGraphFactory::CreateGraph(int32_t channels)
{
    DSPHandle handle = m_HandleFreeList->PopHandle();
    // Takes the first empty slot before growing: with graphs in slots 0 and 2, the new one gets
    // slot 1. Slots do not move, so the index in a live handle keeps pointing at its graph.
    size_t slot = 0;
    while (slot < m_Graphs.size() && m_Graphs[slot] != nullptr)
        ++slot;
    if (slot == m_Graphs.size())
        m_Graphs.push_back(nullptr);
    handle.SetIndex(int32_t(slot));
    m_Graphs[slot] = LUDEX_NEW(DSPGraph, kMemAudio)(handle, channels);
    return handle;
}

// Gives null for a handle without a slot, an index beyond the table or a slot whose graph is gone,
// so callers test the result rather than the handle.
DSPGraph* DSPGraphFactory::GetGraph(DSPHandle handle)
{
    if (!handle.HasSlot() || size_t(handle.Index()) >= m_Graphs.size())
        return nullptr;
    return m_Graphs[handle.Index()];
}

void DSPGraphFactory::DestroyGraph(DSPHandle handle)
{
    DSPGraph* graph = GetGraph(handle);
    if (graph == nullptr)
    {
        LUDEX_LOG_ERROR("Invalid DSPGraph handle");
        return;
    }
    const int32_t slot = handle.Index();
    // Dispose queues the destruction of the nodes and the destructor carries it out, so both steps
    // are needed in this order. The slot is emptied before its handle returns to the free list,
    // where the next CreateGraph may pick it up.
    graph->Dispose();
    LUDEX_DELETE(graph, kMemAudio);
    m_Graphs[slot] = nullptr;
    m_HandleFreeList->Release(handle.node);
}

// Disposes without deleting: the graphs keep their slots and handles, and DestroyGraph still has
// to be called for each.
void DSPGraphFactory::DisposeAllGraphs()
{
    for (DSPGraph* graph : m_Graphs)
    {
        if (graph != nullptr)
            graph->Dispose();
    }
}
