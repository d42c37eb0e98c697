// What the commands do to nodes, ports, connections, parameters and providers (processing side), and
// the control side's handling of the events that come back.
#include <cstring>
#include <limits>

#include "Modules/Audio/AudioSampleProvider.h"
#include "Modules/Audio/DSPGraph/DSPGraph.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
    // The record arrays grow by these steps when no free slot is found. Growth can move the
    // records, so a pointer or reference into one of the arrays must not be held across a call
    // that may resize it.
    constexpr size_t kNodeGrowth = 64;
    constexpr size_t kConnectionGrowth = 128;
    constexpr size_t kKeyGrowth = 128;
    // ConsumeKeys frees keys whose clock is less than or equal to its argument, so passing the
    // largest clock empties the list.
    constexpr uint64_t kAllClocks = std::numeric_limits<uint64_t>::max();

    DSPParameterValue Splat(float value)
    {
        return DSPParameterValue{{value, value, value, value}};
    }

    // The compare is exact, with no tolerance: a difference in a single lane makes the values
    // differ.
    bool SameValue(const DSPParameterValue& a, const DSPParameterValue& b)
    {
        return a.value[0] == b.value[0] && a.value[1] == b.value[1] && a.value[2] == b.value[2] &&
            a.value[3] == b.value[3];
    }

    // The mode travels in a pointer-sized argument and is not an address, so it must not be
    // dereferenced.
    void RunJob(const ManagedJobData* jobs, int count, void* extra, int32_t mode)
    {
        ExecuteManagedJob(jobs, count, 0, extra, reinterpret_cast<void*>(intptr_t(mode)));
    }

    // Calls "Invoke" of a delegate; an exception is logged.
    void InvokeDelegate(const ScriptingGCHandle& handle, void* first, void* second)
    {
        // A request created without a callback ends here: the handle resolves to null and nothing
        // is called.
        ScriptingObjectPtr target = handle.Resolve();
        if (target == nullptr)
            return;
        ScriptingInvocation invocation(target, "Invoke");
        invocation.AddIntPtr(first);
        // A null second pointer shortens the argument list. Update callbacks are therefore invoked
        // with one argument and node event handlers with two.
        if (second != nullptr)
            invocation.AddIntPtr(second);
        // The exception comes back through the out parameter and is logged below, so the
        // invocation's own logging is turned off.
        invocation.logException = false;
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
        if (exception != nullptr)
            Scripting::LogException(exception, 0);
    }
}

// ---- nodes --------------------------------------------------------------------------------------

DSPNode* DSPGraph::NodeOf(DSPHandle handle)
{
    // Besides the range check, the record must still hold the same handle node. DestroyNode puts
    // the placeholder there, so a handle to a destroyed node yields null even though its slot
    // number is still in range.
    if (!handle.HasSlot() || size_t(handle.Index()) >= m_Nodes.size())
        return nullptr;
    DSPNode& node = m_Nodes[handle.Index()];
    return node.handleNode == handle.node ? &node : nullptr;
}

// Takes the first free slot, fills it from the command and takes over the command's allocation
// list and owned block. Ports are not set here; they arrive through AddPort.
void DSPGraph::CreateNode(const DSPCreateNodeCommand& command)
{
    // Slot 0 is not handed out, and DestroyAllNodes skips it as well. The array must already
    // contain it, because the growth test below compares the slot with the size.
    size_t slot = 1;
    while (slot < m_Nodes.size() && m_Nodes[slot].handleNode != GetDSPPlaceholderHandleNode())
        ++slot;
    // If the array has 64 records and slots 1 to 63 are taken, the search stops at 64, the array
    // grows to 128 and slot 64 is used.
    if (slot == m_Nodes.size())
        m_Nodes.resize(m_Nodes.size() + kNodeGrowth);
    // Later commands carry the handle alone and reach the record through its index, so the slot
    // has to be stored in it.
    if (command.node.IsValid())
        command.node.SetIndex(int32_t(slot));
    DSPNode& node = m_Nodes[slot];
    // The placeholder marks a free slot. Without a handle node in the command, the record goes on
    // reading as free and a later CreateNode may take it.
    node.handleNode = command.node.node != nullptr ? command.node.node : GetDSPPlaceholderHandleNode();
    node.graph = this;
    node.jobReflection = command.jobReflection;
    node.jobData = command.jobData;
    // The pointer is kept and the descriptions are not copied, so their memory must stay valid as
    // long as the node does.
    node.parameterDescriptions = command.parameters;
    node.parameterCount = command.parameterCount;
    node.allocations = command.allocations;
    node.ownedBlock = command.ownedBlock;
    node.parameters.resize(command.parameterCount > 0 ? size_t(command.parameterCount) : 0);
    // A parameter starts at its default value in all four lanes, with -1 for an empty key list.
    for (int32_t i = 0; i < command.parameterCount; ++i)
        node.parameters[i] = DSPParameter{Splat(command.parameters[i].defaultValue), -1};
    node.providers.clear();
    for (int32_t i = 0; i < command.providerCount; ++i)
    {
        const DSPProviderDescription& description = command.providers[i];
        // A provider that is not an array is stored as an array of one empty slot, so the provider
        // commands treat both kinds alike. An array of size 0 starts empty and can be filled by
        // inserting.
        const int32_t size = description.isArray ? description.size : 1;
        node.providers.emplace_back(kMemAudio);
        node.providers.back().resize(size > 0 ? size_t(size) : 0, nullptr);
    }
}

// Ports are numbered in the order they are added, separately for inputs and outputs. Connect
// checks its port numbers against these lists.
void DSPGraph::AddPort(const DSPAddPortCommand& command)
{
    DSPNode* node = NodeOf(command.node);
    if (node == nullptr)
    {
        LUDEX_LOG_ERROR("Invalid DSP node handle trying to add ports");
        return;
    }
    if (command.isInput)
    {
        node->inputPorts.push_back(command.port);
        return;
    }
    node->outputPorts.push_back(command.port);
    // One word per output port: the two arrays must grow together so that a port number is valid
    // in both.
    node->outputPortWords.push_back(0);
}

// Hands the job's data to the control side in an event, then tears down the record. DisposeNodeJob
// runs the job's dispose step and frees the memory.
void DSPGraph::DestroyNodeCommand(const DSPDestroyNodeCommand& command)
{
    DSPNode* node = NodeOf(command.node);
    if (node == nullptr)
    {
        LUDEX_LOG_ERROR("Invalid DSP node handle when trying to destroy it");
        return;
    }
    // The event has to be filled before DestroyNode runs, because that call clears the job data
    // and reflection pointers.
    AtomicNode* record = TakeRecord();
    *static_cast<DSPDisposeNodeJobEvent*>(
        RecordPayload(record)) = DSPDisposeNodeJobEvent{node->jobData, node->jobReflection, node->allocations};
    // The event now owns the list, so the node gives up its pointer and the allocations keep a
    // single owner.
    node->allocations = nullptr;
    PostEvent(kDSPDisposeNodeJob, record);
    DestroyNode(command.node);
    // The order may still refer to the node that has just gone.
    m_ProcessingOrder.clear();
}

// Returns everything the record refers to and marks the slot free. The job data and the allocation
// list are not freed here; DestroyNodeCommand passes them on beforehand. The handle must name a
// live node, since the index is used unchecked.
void DSPGraph::DestroyNode(DSPHandle handle)
{
    const int32_t index = handle.Index();
    // Disconnect moves the list head on, so the loop ends when the list is empty. This must come
    // first, as Disconnect edits the lists of the nodes at both ends and finds them by slot
    // number.
    while (m_Nodes[index].firstOutgoing >= 0)
        Disconnect(m_Nodes[index].firstOutgoing);
    while (m_Nodes[index].firstIncoming >= 0)
        Disconnect(m_Nodes[index].firstIncoming);
    DSPNode& node = m_Nodes[index];
    node.outputPortWords.clear();
    node.inputPorts.clear();
    node.outputPorts.clear();
    // Keys live in a pool shared with other parameters, so they have to be given back before the
    // array holding the list heads is dropped.
    for (DSPParameter& parameter : node.parameters)
        ConsumeKeys(parameter, kAllClocks);
    node.parameters.clear_dealloc();
    // Index -1 empties the whole array, releasing the providers and removing their ids.
    for (int32_t i = 0; i < int32_t(node.providers.size()); ++i)
        RemoveProviders(node, i, -1);
    node.providers.clear_dealloc();
    // Kept in a local because the record switches to the placeholder before the real handle node
    // is released.
    DSPHandleNode* handleNode = node.handleNode;
    node.handleNode = GetDSPPlaceholderHandleNode();
    node.graph = nullptr;
    node.jobReflection = nullptr;
    node.jobData = nullptr;
    node.parameterDescriptions = nullptr;
    node.parameterCount = 0;
    node.firstIncoming = node.firstOutgoing = -1;
    LUDEX_FREE(kMemAudio, node.ownedBlock);
    node.ownedBlock = nullptr;
    // The placeholder is shared by free slots and must not enter the free list.
    if (handleNode != GetDSPPlaceholderHandleNode())
        m_HandleFreeList->Release(handleNode);
}

// Tears down the nodes that are still alive, straight from the records and without posting dispose
// events.
void DSPGraph::DestroyAllNodes()
{
    int destroyed = 0;
    for (size_t i = 1; i < m_Nodes.size(); ++i)
    {
        if (m_Nodes[i].handleNode == GetDSPPlaceholderHandleNode())
            continue;
        // No command supplies a handle here, so one is rebuilt from the record's handle node and
        // its current version.
        DSPHandle handle;
        handle.node = m_Nodes[i].handleNode;
        handle.version = handle.node->version.load(std::memory_order_acquire);
        // These jobs are never disposed.
        DestroyNode(handle);
        ++destroyed;
    }
    if (destroyed > 0)
    {
        LUDEX_LOG_WARNING("Destroyed %d DSPNodes that were not cleaned up. Memory leak may result.", destroyed);
        m_ProcessingOrder.clear();
    }
}

// ---- connections --------------------------------------------------------------------------------

DSPConnection* DSPGraph::ConnectionOf(DSPHandle handle)
{
    // Same test as in NodeOf: the slot must be in range and still belong to this handle node, so a
    // handle to a removed connection yields null.
    if (!handle.HasSlot() || size_t(handle.Index()) >= m_Connections.size())
        return nullptr;
    DSPConnection& connection = m_Connections[handle.Index()];
    return connection.handleNode == handle.node ? &connection : nullptr;
}

// Returns the slot of the connection that matches on all four values, or -1. Walking the output
// node's list is enough, because a connection is linked into the lists of both its ends.
int32_t DSPGraph::FindConnection(int32_t outputNode, uint32_t outputPort, int32_t inputNode, uint32_t inputPort) const
{
    for (int32_t slot = m_Nodes[outputNode].firstOutgoing; slot >= 0; slot = m_Connections[slot].nextOutgoing)
    {
        const DSPConnection& connection = m_Connections[slot];
        if (connection.outputPort == int32_t(outputPort) && connection.inputNode == inputNode &&
            connection.inputPort == int32_t(inputPort))
            return slot;
    }
    return -1;
}

// Depth-first search along outgoing connections. It ends because Connect refuses cycles; no
// visited set is kept, so a node reachable by several paths is searched once per path.
bool DSPGraph::Reaches(int32_t from, int32_t target) const
{
    // This also makes Connect refuse to join a node to itself.
    if (from == target)
        return true;
    for (int32_t slot = m_Nodes[from].firstOutgoing; slot >= 0; slot = m_Connections[slot].nextOutgoing)
    {
        if (Reaches(m_Connections[slot].inputNode, target))
            return true;
    }
    return false;
}

// Checks the ports and the shape of the graph, then links a new record into both nodes' lists.
// Returns its slot, or -1 if refused; a refused connection's handle is not released here, so that
// is left to the caller.
int32_t DSPGraph::Connect(DSPHandle outputHandle, uint32_t outputPort, DSPHandle inputHandle, uint32_t inputPort,
    DSPHandle connectionHandle)
{
    DSPNode* output = NodeOf(outputHandle);
    DSPNode* input = NodeOf(inputHandle);
    // A record without a handle node would read as a free slot.
    if (output == nullptr || input == nullptr || connectionHandle.node == nullptr)
        return -1;
    // Emptied before the remaining checks, so a connection that is refused further down clears the
    // order too.
    m_ProcessingOrder.clear();
    const int32_t outputIndex = outputHandle.Index();
    const int32_t inputIndex = inputHandle.Index();
    if (outputPort >= output->outputPorts.size())
    {
        LUDEX_LOG_ERROR("Invalid output port %u on node %u", outputPort, uint32_t(outputIndex));
        return -1;
    }
    if (inputPort >= input->inputPorts.size())
    {
        LUDEX_LOG_ERROR("Invalid input port %u on node %u", inputPort, uint32_t(inputIndex));
        return -1;
    }
    const DSPPort& out = output->outputPorts[outputPort];
    const DSPPort& in = input->inputPorts[inputPort];
    // Nothing is converted between ports, so channel count and format must be equal.
    if (out.channels != in.channels || out.format != in.format)
    {
        LUDEX_LOG_ERROR(
            "Trying to connect incompatible DSP ports together, aborting!\n\nInput: %d channel%s, "
            "format=%d.\nOutput: %d channel%s, format=%d.\n",
            in.channels, in.channels == 1 ? "" : "s", in.format, out.channels, out.channels == 1 ? "" : "s",
            out.format);
        return -1;
    }
    if (FindConnection(outputIndex, outputPort, inputIndex, inputPort) >= 0)
    {
        LUDEX_LOG_ERROR("Trying to make DSPNode connection that already exists, aborting!");
        return -1;
    }
    // The new link runs from output to input, so it closes a loop if the input already leads to
    // the output. With 1 to 2 to 3 in place, joining 3 to 1 asks whether 1 reaches 3; it does, and
    // the call is refused.
    if (Reaches(inputIndex, outputIndex))
    {
        LUDEX_LOG_ERROR("Trying to connect two nodes that would result in a DSP cycle, aborting!");
        return -1;
    }
    // Connections use slot 0 as well, unlike nodes; the lists end with -1, not 0.
    size_t slot = 0;
    while (slot < m_Connections.size() && m_Connections[slot].handleNode != GetDSPPlaceholderHandleNode())
        ++slot;
    if (slot == m_Connections.size())
        m_Connections.resize(m_Connections.size() + kConnectionGrowth);
    if (connectionHandle.IsValid())
        connectionHandle.SetIndex(int32_t(slot));
    DSPConnection& connection = m_Connections[slot];
    // Starts from a default record so that no attenuation or link of an earlier user of the slot
    // survives.
    connection = DSPConnection();
    connection.handleNode = connectionHandle.node;
    connection.outputNode = outputIndex;
    connection.outputPort = int32_t(outputPort);
    connection.inputNode = inputIndex;
    connection.inputPort = int32_t(inputPort);
    // The connection goes to the head of both lists, so a walk meets the newest connection first.
    connection.nextOutgoing = m_Nodes[outputIndex].firstOutgoing;
    m_Nodes[outputIndex].firstOutgoing = int32_t(slot);
    connection.nextIncoming = m_Nodes[inputIndex].firstIncoming;
    m_Nodes[inputIndex].firstIncoming = int32_t(slot);
    return int32_t(slot);
}

// Unlinks the connection from both nodes, releases its handle node and frees its keys. A negative
// slot is ignored, so a failed lookup's -1 may be passed straight in.
void DSPGraph::Disconnect(int32_t slot)
{
    if (slot < 0)
        return;
    DSPConnection& connection = m_Connections[slot];
    // The link points at the number that leads to a slot, either the node's list head or the
    // previous connection's next field, so removing the first needs no special case. In the list
    // 5, 9, 2, removing 9 writes 2 into the next field of 5.
    for (int32_t* link = &m_Nodes[connection.inputNode].firstIncoming; *link >= 0;
         link = &m_Connections[*link].nextIncoming)
    {
        if (*link == slot)
        {
            *link = connection.nextIncoming;
            break;
        }
    }
    for (int32_t* link = &m_Nodes[connection.outputNode].firstOutgoing; *link >= 0;
         link = &m_Connections[*link].nextOutgoing)
    {
        if (*link == slot)
        {
            *link = connection.nextOutgoing;
            break;
        }
    }
    if (connection.handleNode != GetDSPPlaceholderHandleNode())
        m_HandleFreeList->Release(connection.handleNode);
    // Must precede the reset below, which would lose the head of the key list and leave its keys
    // marked as used.
    ConsumeKeys(connection.attenuation, kAllClocks);
    connection = DSPConnection();
}

// ---- parameters ---------------------------------------------------------------------------------

int32_t DSPGraph::AddKey(DSPParameter& parameter, int32_t previousKey, uint64_t clock, const DSPParameterValue& value)
{
    // The key pool serves node parameters and connection attenuations alike; a flag marks the
    // slots in use.
    size_t slot = 0;
    while (slot < m_Keys.size() && m_Keys[slot].inUse)
        ++slot;
    if (slot == m_Keys.size())
        m_Keys.resize(m_Keys.size() + kKeyGrowth, DSPParameterKey{-1, false, 0, Splat(0.0f)});
    // The new key ends its list. The previous key must therefore be the last one, or -1 for an
    // empty list, or the keys after it would be cut off.
    m_Keys[slot] = DSPParameterKey{-1, true, clock, value};
    if (previousKey >= 0)
        m_Keys[previousKey].next = int32_t(slot);
    else
        parameter.firstKey = int32_t(slot);
    return int32_t(slot);
}

// Returns the first key at or after the clock, else the last key, else -1 for an empty list. With
// keys at 100 and 200, clock 150 gives the key at 200 and so does 300; the caller must compare
// clocks to tell these apart.
int32_t DSPGraph::FindKey(const DSPParameter& parameter, uint64_t clock) const
{
    int32_t key = parameter.firstKey;
    while (key >= 0)
    {
        if (m_Keys[key].dspClock >= clock || m_Keys[key].next < 0)
            return key;
        key = m_Keys[key].next;
    }
    return -1;
}

// Frees keys from the front up to and including the clock. Keys are in ascending order, so the
// first later one ends the loop. Their values are dropped, not written to the parameter.
void DSPGraph::ConsumeKeys(DSPParameter& parameter, uint64_t clock)
{
    while (parameter.firstKey >= 0 && m_Keys[parameter.firstKey].dspClock <= clock)
    {
        DSPParameterKey& key = m_Keys[parameter.firstKey];
        // The list head must move on before the key is reset, since the reset wipes its next
        // field.
        parameter.firstKey = key.next;
        key = DSPParameterKey{-1, false, 0, Splat(0.0f)};
    }
}

// Replaces whatever was scheduled: pending keys go first, even when the value turns out to be
// unchanged. A length of 0 takes effect at once; otherwise one key marks the end of the change.
void DSPGraph::SetFloat(DSPParameter& parameter, const DSPParameterValue& value, uint32_t length, uint64_t now)
{
    ConsumeKeys(parameter, kAllClocks);
    if (SameValue(value, parameter.value))
        return;
    if (length == 0)
    {
        parameter.value = value;
        return;
    }
    // The key sits on the last sample of the span: with now 1000 and length 256 it lands on 1255.
    // If the sum wraps to exactly 0, the key's clock is 0 and not the largest clock.
    const uint64_t end = now + length;
    AddKey(parameter, -1, end == 0 ? 0 : end - 1, value);
}

// Appends one key. Clocks in a list must rise strictly, which FindKey and ConsumeKeys rely on; a
// key at the current clock itself is accepted.
void DSPGraph::AddFloatKey(DSPParameter& parameter, uint64_t clock, const DSPParameterValue& value, bool sustain,
    uint64_t now)
{
    if (clock < now)
    {
        LUDEX_LOG_ERROR("Scheduling float key for DSP clock in the past");
        return;
    }
    const int32_t previous = FindKey(parameter, clock);
    // FindKey falls back to the last key, so an earlier clock here means the new key can be
    // appended. With keys at 100 and 200, adding 150 or 200 is refused, while 300 goes after the
    // key at 200.
    if (previous >= 0 && m_Keys[previous].dspClock >= clock)
    {
        LUDEX_LOG_ERROR("Adding non-consecutive change key to parameter, aborting.");
        return;
    }
    // Sustain repeats the last scheduled value, or the current one if no key exists, and ignores
    // the value passed in. It is copied because AddKey may resize the pool it comes from.
    const DSPParameterValue held = previous >= 0 ? m_Keys[previous].value : parameter.value;
    AddKey(parameter, previous, clock, sustain ? held : value);
}

void DSPGraph::NodeSetFloat(const DSPSetFloatCommand& command)
{
    DSPNode* node = NodeOf(command.node);
    if (node == nullptr)
    {
        LUDEX_LOG_ERROR("Invalid DSP node handle when updating DSPNode parameter keys");
        return;
    }
    // A parameter index has meaning just for the job type it was made for, so the types are
    // compared before it is used.
    if (command.jobReflection != node->jobReflection)
    {
        LUDEX_LOG_ERROR("Using incorrect DSPNode for given IAudioJob implementation.");
        return;
    }
    // The index is used unchecked and must be below the node's parameter count. The one float
    // fills all four lanes.
    SetFloat(node->parameters[command.parameterIndex], Splat(command.value), command.interpolationLength, m_DSPClock);
}

void DSPGraph::NodeAddFloatKey(const DSPAddFloatKeyCommand& command)
{
    DSPNode* node = NodeOf(command.node);
    if (node == nullptr)
    {
        LUDEX_LOG_ERROR("Invalid DSP node handle when updating DSPNode parameter keys");
        return;
    }
    if (command.jobReflection != node->jobReflection)
    {
        LUDEX_LOG_ERROR("Using incorrect DSPNode for given IAudioJob implementation.");
        return;
    }
    AddFloatKey(node->parameters[command.parameterIndex], command.dspClock, Splat(command.value), command.sustain,
        m_DSPClock);
}

// True means the type was recognized, not that it took effect: a stale handle is logged and still
// returns true. False leaves the payload untouched for the caller.
bool DSPGraph::ApplyParameterCommand(int32_t type, void* payload)
{
    switch (type)
    {
        case kDSPSetFloat: NodeSetFloat(*static_cast<DSPSetFloatCommand*>(payload)); return true;
        case kDSPAddFloatKey: NodeAddFloatKey(*static_cast<DSPAddFloatKeyCommand*>(payload)); return true;
        case kDSPSetAttenuation:
        {
            // Attenuation commands carry a value with four lanes, so it is passed on without
            // Splat.
            const DSPSetAttenuationCommand& command = *static_cast<DSPSetAttenuationCommand*>(payload);
            if (DSPConnection* connection = ConnectionOf(command.connection))
                SetFloat(connection->attenuation, command.value, command.interpolationLength, m_DSPClock);
            else
                LUDEX_LOG_ERROR("Invalid DSP connection handle when updating attenuation");
            return true;
        }
        case kDSPAddAttenuationKey:
        {
            const DSPAddAttenuationKeyCommand& command = *static_cast<DSPAddAttenuationKeyCommand*>(payload);
            if (DSPConnection* connection = ConnectionOf(command.connection))
                AddFloatKey(connection->attenuation, command.dspClock, command.value, command.sustain, m_DSPClock);
            else
                LUDEX_LOG_ERROR("Invalid DSP connection handle when updating attenuation keys");
            return true;
        }
        default: return false;
    }
}

// ---- update requests ----------------------------------------------------------------------------

void DSPGraph::UpdateJob(const DSPUpdateJobCommand& command)
{
    bool ran = false;
    if (DSPNode* node = NodeOf(command.node))
        ran = RunUpdateJob(*node, command);
    else
        LUDEX_LOG_ERROR("Invalid DSP node handle when updating DSPNode job");
    // With no request there is nobody to hand the update job's data to, so it is freed here.
    // Otherwise it travels with the event and CompleteUpdateRequest takes it over.
    if (!command.request.IsValid())
    {
        LUDEX_FREE(kMemAudio, command.updateJobData);
        return;
    }
    // Posted even if the node was missing or of the wrong type, with the failed flag set, so the
    // request still gets completed.
    AtomicNode* record = TakeRecord();
    *static_cast<DSPUpdateRequestDoneEvent*>(
        RecordPayload(record)) = DSPUpdateRequestDoneEvent{command.request, command.updateJobData, !ran};
    PostEvent(kDSPUpdateRequestDone, record);
}

// Runs the update job against the node's job and returns false, without running it, when the
// update was made for another job type.
bool DSPGraph::RunUpdateJob(DSPNode& node, const DSPUpdateJobCommand& command)
{
    if (command.expectedNodeReflection != node.jobReflection)
    {
        LUDEX_LOG_ERROR("DSPNode passed to UpdateAudioJob does not match generic signature of method");
        return false;
    }
    // The scope gets the node's own list, the one that later goes out with the dispose event.
    DSPJobAllocationScope allocations(&node.allocations);
    // The order matters to the receiver: the update job comes first and the node's job second.
    const ManagedJobData jobs[2] = {{command.updateJobData, command.updateJobReflection},
        {node.jobData, node.jobReflection}};
    RunJob(jobs, 2, &node, kDSPJobModeUpdate);
    // The fence is completed after the job has run, so a waiter is not let go early. It is copied
    // because the command is const.
    JobFence fence = command.requestFence;
    if (fence.HasGroup())
        CompleteManualJobFence(fence);
    return true;
}

// Reserves a record and returns its handle, which stays taken until DisposeUpdateRequest gives it
// back.
DSPHandle DSPGraph::CreateUpdateRequest(ScriptingObjectPtr callback)
{
    DSPHandle handle = m_HandleFreeList->PopHandle();
    size_t slot = 0;
    while (slot < m_UpdateRequests.size() && m_UpdateRequests[slot].inUse)
        ++slot;
    if (slot == m_UpdateRequests.size())
        m_UpdateRequests.resize(m_UpdateRequests.size() + 1);
    UpdateRequest& request = m_UpdateRequests[slot];
    request.inUse = true;
    request.failed = false;
    request.jobData = nullptr;
    // The strong handle keeps the delegate from being collected while the request is pending.
    if (callback != nullptr)
        request.callback.AcquireStrong(callback);
    handle.SetIndex(int32_t(slot));
    return handle;
}

// Returns null for a free or out-of-range slot. The pointer goes stale when CreateUpdateRequest
// grows the array.
const DSPGraph::UpdateRequest* DSPGraph::GetUpdateRequest(DSPHandle request) const
{
    if (!request.HasSlot() || size_t(request.Index()) >= m_UpdateRequests.size())
        return nullptr;
    const UpdateRequest& record = m_UpdateRequests[request.Index()];
    return record.inUse ? &record : nullptr;
}

// Frees the job data and the callback but leaves the handle node alone; DisposeUpdateRequest
// returns that as well.
void DSPGraph::ReleaseUpdateRequest(DSPHandle request)
{
    if (!request.HasSlot() || size_t(request.Index()) >= m_UpdateRequests.size())
        return;
    UpdateRequest& record = m_UpdateRequests[request.Index()];
    LUDEX_FREE(kMemAudio, record.jobData);
    record.jobData = nullptr;
    record.callback.Release();
    record.failed = false;
    record.inUse = false;
}

void DSPGraph::DisposeUpdateRequest(DSPHandle request)
{
    if (!request.HasSlot())
        return;
    // The record is found through the handle's index, so it is released before the handle node
    // goes back to the free list.
    ReleaseUpdateRequest(request);
    m_HandleFreeList->Release(request.node);
}

void DSPGraph::CompleteUpdateRequest(const DSPUpdateRequestDoneEvent& event)
{
    // The request may have been disposed while the job was on its way. No record can take the data
    // then, so it is freed here and no callback runs.
    if (!event.request.HasSlot() || size_t(event.request.Index()) >= m_UpdateRequests.size() ||
        !m_UpdateRequests[event.request.Index()].inUse)
    {
        LUDEX_FREE(kMemAudio, event.jobData);
        return;
    }
    UpdateRequest& record = m_UpdateRequests[event.request.Index()];
    LUDEX_FREE(kMemAudio, record.jobData);
    // The result is stored before the callback runs, so the callback can already look it up with
    // the handle it receives.
    record.jobData = event.jobData;
    record.failed = event.failed;
    DSPHandle handle = event.request;
    InvokeDelegate(record.callback, &handle, nullptr);
}

// ---- sample providers ---------------------------------------------------------------------------

void DSPGraph::ClearProviderSlot(AudioSampleProvider*& slot)
{
    if (slot == nullptr)
        return;
    // Detaching comes before the release, which may drop the last reference. The slot is taken by
    // reference so that the caller's entry becomes null.
    slot->SetConsumerAttached(false);
    slot->Release();
    slot = nullptr;
}

// The command brings its own reference to the provider, dropped at the end on success and failure
// alike. A provider that is placed gets a second reference, which belongs to the array.
void DSPGraph::SetSampleProvider(const DSPSetSampleProviderCommand& command)
{
    DSPNode* node = NodeOf(command.node);
    if (node == nullptr)
        LUDEX_LOG_ERROR("Invalid DSP node handle when adding sample provider");
    else if (command.providerArrayIndex < 0 || size_t(command.providerArrayIndex) >= node->providers.size())
        LUDEX_LOG_ERROR("Invalid sample provider array index %d", command.providerArrayIndex);
    else
    {
        dynamic_array<AudioSampleProvider*>& array = node->providers[command.providerArrayIndex];
        const int32_t size = int32_t(array.size());
        bool placed = false;
        // Setting needs an existing index. Inserting takes an existing index, or a negative one to
        // append: with size 3, index 2 goes before the last entry, -1 goes to the end and 3 is
        // refused.
        if (!command.insert && (command.index < 0 || command.index >= size))
            LUDEX_LOG_ERROR("Trying to set provider at index %d in array of size %d", command.index, size);
        else if (command.insert && command.index >= size)
            LUDEX_LOG_ERROR("Trying to insert provider at index %d in array of size %d", command.index, size);
        else
            placed = true;
        if (placed && command.provider != nullptr)
        {
            // Retained before the old entry is released below, so setting a slot to the provider
            // it already holds cannot drop the count to zero in between.
            command.provider->Retain();
            command.provider->SetConsumerAttached(true);
        }
        if (placed && !command.insert)
        {
            if (array[command.index] != nullptr)
                array[command.index]->Release();
            array[command.index] = command.provider;
        }
        else if (placed && command.index < 0)
            array.push_back(command.provider);
        else if (placed)
            array.insert(array.begin() + command.index, command.provider);
        if (placed && command.registerId && command.provider != nullptr)
            m_ProviderIds.insert(command.provider->GetId());
    }
    if (command.provider != nullptr)
        command.provider->Release();
}

// A negative index empties the array but keeps its place in the node, so the numbers of the other
// arrays do not change.
void DSPGraph::RemoveProviders(DSPNode& node, int32_t arrayIndex, int32_t index)
{
    dynamic_array<AudioSampleProvider*>& array = node.providers[arrayIndex];
    if (index < 0)
    {
        for (AudioSampleProvider*& slot : array)
        {
            // The id has to be read before the slot is cleared, as the release may destroy the
            // provider.
            if (slot != nullptr)
                m_ProviderIds.erase(slot->GetId());
            ClearProviderSlot(slot);
        }
        array.clear_dealloc();
        return;
    }
    if (size_t(index) >= array.size())
    {
        LUDEX_LOG_ERROR("Trying to remove provider at index %d in array of size %d", index, int32_t(array.size()));
        return;
    }
    if (array[index] != nullptr)
        m_ProviderIds.erase(array[index]->GetId());
    ClearProviderSlot(array[index]);
    // Later entries move down by one: after removing index 1 of 3, the former index 2 is index 1.
    array.erase(array.begin() + index);
}

void DSPGraph::RemoveSampleProvider(const DSPRemoveSampleProviderCommand& command)
{
    DSPNode* node = NodeOf(command.node);
    if (node == nullptr)
    {
        LUDEX_LOG_ERROR("Invalid DSP sample provider handle when trying to destroy it");
        return;
    }
    if (command.providerArrayIndex < 0 || size_t(command.providerArrayIndex) >= node->providers.size())
    {
        LUDEX_LOG_ERROR("Invalid sample provider array index %d", command.providerArrayIndex);
        return;
    }
    RemoveProviders(*node, command.providerArrayIndex, command.index);
}

// ---- control-side events ------------------------------------------------------------------------

void DSPGraph::DisposeNodeJob(const DSPDisposeNodeJobEvent& event)
{
    // The event is const, so the list head is copied; the scope takes its address and may change
    // it while the job disposes.
    DSPAllocationRecord* list = event.allocations;
    if (event.jobData != nullptr && event.jobReflection != nullptr)
    {
        DSPJobAllocationScope allocations(&list);
        const ManagedJobData job = {event.jobData, event.jobReflection};
        RunJob(&job, 1, nullptr, kDSPJobModeDispose);
    }
    // The job data must outlive the dispose run above.
    LUDEX_FREE(kMemAudio, event.jobData);
    // Counted after the dispose step, so what is left was not freed by the job. The count has to
    // come before the list is freed.
    const uint32_t leaked = CountDSPAllocations(list);
    if (leaked > 0)
        LUDEX_LOG_WARNING("%u leaked DSP node allocations", leaked);
    FreeDSPAllocationList(list);
}

// Several handlers may share a key. The rising id tells them apart, which DispatchNodeEvent uses
// to recognize a handler after the map has changed.
void DSPGraph::AddEventHandler(int64_t key, ScriptingObjectPtr handler)
{
    ScriptingGCHandle handle;
    handle.AcquireStrong(handler);
    m_EventHandlers.emplace(key, EventHandler{m_NextEventHandlerId++, handle});
}

void DSPGraph::DispatchNodeEvent(const DSPNodeEventPayload& event)
{
    if (!event.node.HasSlot())
        return;
    // Handlers receive the address of this struct, so the order and size of its members are part
    // of the contract with them. It lives on the stack and is valid just for the duration of the
    // call.
    struct
    {
        DSPHandle node;
        DSPHandle graph;
    } context = {event.node, m_Handle};
    static_assert(sizeof(context) == 32, "the event context is 32 bytes");
    // A handler may add or clear handlers: the walk runs over the handlers registered when it began,
    // skipping any that went away meanwhile.
    dynamic_array<uint64_t> ids(kMemTempAlloc);
    auto range = m_EventHandlers.equal_range(event.key);
    for (auto it = range.first; it != range.second; ++it)
        ids.push_back(it->second.id);
    // Looked up again by id for each call, because an iterator kept across a handler could be
    // invalid by then.
    for (uint64_t id : ids)
    {
        ScriptingGCHandle handle;
        bool registered = false;
        auto current = m_EventHandlers.equal_range(event.key);
        for (auto it = current.first; it != current.second && !registered; ++it)
        {
            if (it->second.id == id)
            {
                handle = it->second.handle;
                registered = true;
            }
        }
        if (registered)
            InvokeDelegate(handle, &context, const_cast<unsigned char*>(event.data));
    }
}

// ---- what a kernel can reach --------------------------------------------------------------------

void DSPNodeExecuteContext::PostEvent(int64_t key, const void* data, uint32_t size) const
{
    // Checked before a record is taken, so a refused event leaves no record behind.
    if (size > DSPNodeEventPayload::kDataCapacity)
    {
        LUDEX_LOG_ERROR("DSP node event data of %u bytes is larger than %u bytes", size,
            DSPNodeEventPayload::kDataCapacity);
        return;
    }
    AtomicNode* record = graph->TakeRecord();
    DSPNodeEventPayload* payload = static_cast<DSPNodeEventPayload*>(DSPGraph::RecordPayload(record));
    payload->node.node = graph->m_Nodes[nodeIndex].handleNode;
    // The handle is built with the version current at posting time, since the event is handled
    // later on the control side.
    payload->node.version = payload->node.node->version.load(std::memory_order_acquire);
    payload->key = key;
    payload->dataSize = size;
    // An event without data may pass a null pointer, which must not reach memcpy.
    if (size != 0)
        std::memcpy(payload->data, data, size);
    graph->PostEvent(kDSPNodeEvent, record);
}

uint32_t DSPNodeExecuteContext::ReadSampleProvider(int32_t arrayIndex, int32_t index, float* out,
    uint32_t lengthInFloats) const
{
    const DSPNode& node = graph->m_Nodes[nodeIndex];
    // A bad index or an empty slot gives 0 without logging, and the output buffer is left
    // untouched.
    if (arrayIndex < 0 || size_t(arrayIndex) >= node.providers.size() || index < 0 ||
        size_t(index) >= node.providers[arrayIndex].size() || node.providers[arrayIndex][index] == nullptr)
        return 0;
    return node.providers[arrayIndex][index]->ConsumeSampleFrames(out, lengthInFloats);
}
