/*
 * Builds, evaluates and tears down playable graphs, and carries script notifications out of their
 * outputs. One Evaluate runs a fixed sequence: each output walks the playables below its source to
 * prepare the frame, changed sources are reported, process callbacks run in stage order,
 * notifications are delivered, and marked playables are deleted. Structural edits reach later
 * steps through dirty marks and graph flags that those steps consume. Play, stop and destruction
 * go to the director manager as queued commands, and a playable is first marked and disconnected,
 * then deleted in a flush.
 */
#include "Runtime/Director/Core/PlayableGraph.h"

#include <algorithm>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

// ---- Outputs

PlayableOutput::PlayableOutput(PlayableGraph* graph, int32_t dataType) : m_DataType(dataType), m_Graph(graph) {}

// The strong garbage collector handles must be released by hand, otherwise the managed objects
// they hold would stay alive after the output.
PlayableOutput::~PlayableOutput()
{
    RetireHandleNode(kDirectorOutputNode, m_HandleNode);
    if (m_ReferenceObject.HasTarget())
        m_ReferenceObject.Release();
    ClearNotifications();
    ReleaseReceivers();
}

void PlayableOutput::SetReferenceObject(ScriptingObjectPtr object)
{
    if (m_ReferenceObject.HasTarget())
        m_ReferenceObject.Release();
    if (object != nullptr)
        m_ReferenceObject.AcquireStrong(object);
}

// A notification pushed with a null object or context never acquired that handle, hence the two
// separate HasTarget tests. Clearing the array without releasing first would leak the strong
// handles.
void PlayableOutput::ClearNotifications()
{
    for (PendingNotification& pending : m_Notifications)
    {
        if (pending.notification.HasTarget())
            pending.notification.Release();
        if (pending.context.HasTarget())
            pending.context.Release();
    }
    m_Notifications.clear();
}

// The receivers and their methods are parallel arrays: index i in one belongs to index i in the
// other, so they are cleared, extended and erased together.
void PlayableOutput::ReleaseReceivers()
{
    for (ScriptingGCHandle& receiver : m_Receivers)
        if (receiver.HasTarget())
            receiver.Release();
    m_Receivers.clear();
    m_ReceiverMethods.clear();
}

// Keeps both objects alive with strong handles until ClearNotifications. The graph flag matters as
// much as the entry, because PlayableGraph::DeliverNotifications returns at once when it is not
// set.
void PlayableOutput::PushNotification(HPlayable origin, ScriptingObjectPtr notification, ScriptingObjectPtr context)
{
    PendingNotification& pending = m_Notifications.emplace_back();
    pending.origin = origin;
    if (notification != nullptr)
        pending.notification.AcquireStrong(notification);
    if (context != nullptr)
        pending.context.AcquireStrong(context);
    if (m_Graph != nullptr)
        m_Graph->SetGraphFlag(kGraphNotificationsPending, true);
}

// There is no check for duplicates: a receiver added twice is called twice for a notification, and
// RemoveNotificationReceiver takes off one registration per call, the earliest first.
void PlayableOutput::AddNotificationReceiver(ScriptingObjectPtr receiver, ScriptingMethodPtr method)
{
    if (receiver == nullptr || method == nullptr)
        return;
    // Held weakly: a receiver the scripts dropped is removed at the next delivery.
    ScriptingGCHandle& handle = m_Receivers.emplace_back();
    handle.AcquireWeak(receiver);
    m_ReceiverMethods.push_back(method);
}

void PlayableOutput::RemoveNotificationReceiver(ScriptingObjectPtr receiver)
{
    for (size_t i = 0; i < m_Receivers.size(); ++i)
    {
        if (m_Receivers[i].Resolve() != receiver)
            continue;
        m_Receivers[i].Release();
        m_Receivers.erase(m_Receivers.begin() + i);
        m_ReceiverMethods.erase(m_ReceiverMethods.begin() + i);
        return;
    }
}

namespace
{
    // Gone removes the registration, skipped keeps it but makes no call this time, ready gets the
    // calls.
    enum ReceiverState
    {
        kReceiverGone,
        kReceiverSkipped,
        kReceiverReady,
    };

    // A receiver that is not a component is ready as long as it is alive. A component must also
    // have its native object, and be enabled and active.
    ReceiverState CheckReceiver(ScriptingObjectPtr receiver)
    {
        if (receiver == nullptr)
            return kReceiverGone;
        ScriptingClassPtr component = Scripting::FindClassInAssembly("LudexEngine.CoreModule.dll", "LudexEngine",
            "Component");
        ScriptingClassPtr klass = ScriptingApi::ObjectClass(receiver);
        // When the Component class cannot be found, no receiver can be tested as a component, so a
        // live one counts as ready.
        if (component == nullptr || (klass != component && !ScriptingApi::ClassIsSubclassOf(klass, component)))
            return kReceiverReady;
        Component* native = dynamic_ludex_cast<Component>(
            static_cast<Object*>(PPtr<Object>::FromInstanceID(Scripting::GetInstanceIDFromScriptingWrapper(receiver))));
        // The managed wrapper can outlive the native component, so a live receiver may still end
        // up here and lose its registration.
        if (native == nullptr)
            return kReceiverGone;
        Behaviour* behaviour = dynamic_ludex_cast<Behaviour>(native);
        GameObject* gameObject = native->GetGameObjectPtr();
        if ((behaviour != nullptr && !behaviour->GetEnabled()) || gameObject == nullptr || !gameObject->IsActive())
            return kReceiverSkipped;
        return kReceiverReady;
    }
}

// Goes receiver by receiver, handing each one the pending notifications in push order. The list is
// cleared once at the end, so a receiver that was skipped does not get these notifications later.
void PlayableOutput::DeliverNotifications()
{
    for (size_t i = 0; i < m_Receivers.size();)
    {
        ScriptingObjectPtr receiver = m_Receivers[i].Resolve();
        const ReceiverState state = CheckReceiver(receiver);
        if (state == kReceiverGone)
        {
            m_Receivers[i].Release();
            m_Receivers.erase(m_Receivers.begin() + i);
            m_ReceiverMethods.erase(m_ReceiverMethods.begin() + i);
            // The next receiver has moved down into slot i, so i must not advance here.
            continue;
        }
        // The flag stops a delivery started from inside a receiver from calling receivers again;
        // such a nested call still prunes dead receivers and clears the list.
        if (state == kReceiverReady && !m_DeliveringNotifications)
        {
            m_DeliveringNotifications = true;
            // Receivers may push more notifications: walk the ones present now, by index.
            const size_t count = m_Notifications.size();
            // The second condition covers a nested delivery, which empties the list: with count 3
            // and a clear during n = 0, the loop ends at n = 1 instead of reading past the end.
            for (size_t n = 0; n < count && n < m_Notifications.size(); ++n)
            {
                // Copied to a local because the invocation takes its address, and a push from the
                // receiver can move the array's storage.
                HPlayable origin = m_Notifications[n].origin;
                ScriptingInvocation invocation(receiver, m_ReceiverMethods[i]);
                invocation.AddPointer(&origin);
                invocation.AddObject(m_Notifications[n].notification.Resolve());
                invocation.AddObject(m_Notifications[n].context.Resolve());
                ScriptingExceptionPtr exception = nullptr;
                invocation.Invoke(&exception);
            }
            m_DeliveringNotifications = false;
        }
        ++i;
    }
    ClearNotifications();
}

ScriptingClassPtr PlayableOutput::GetScriptClass() const
{
    return Scripting::FindClassInAssembly("LudexEngine.CoreModule.dll", "LudexEngine.Playables", "PlayableOutput");
}

// The node is acquired on first use and then kept, so repeated calls return equal handles as long
// as its version stands still.
HPlayableOutput PlayableOutput::GetHandle()
{
    if (m_HandleNode == nullptr)
        m_HandleNode = AcquireHandleNode(kDirectorOutputNode);
    m_HandleNode->target = this;
    return HPlayableOutput{m_HandleNode, m_HandleNode->version};
}

// A source marked for destruction counts as absent from the moment it is marked, even though the
// object lives on until the flush.
Playable* PlayableOutput::GetSourcePlayable() const
{
    Playable* source = m_Source.Resolve();
    return source != nullptr && !source->HasFlag(kPlayableDestroyRequested) ? source : nullptr;
}

// A generic playable can feed any output; otherwise the data types must match. For example, an
// audio playable (1) on an animation output (0) is refused with false and the old source stays.
// Null removes the source.
bool PlayableOutput::SetSourcePlayable(Playable* playable)
{
    HPlayable source = kNullPlayableHandle;
    if (playable != nullptr)
    {
        if (playable->GetDataType() != kPlayableDataGeneric && playable->GetDataType() != m_DataType)
            return false;
        source = playable->GetHandle();
    }
    // Setting the same source again must not mark the output dirty, or PostProcessOutputs would
    // report a change that did not happen.
    if (source == m_Source)
        return true;
    m_Source = source;
    m_SourceDirty = true;
    if (m_Graph != nullptr)
        m_Graph->MarkTopologyChanged();
    return true;
}

namespace
{
    // Combined play state of a playable below a parent in the given state.
    int32_t CombinePlayState(int32_t state, const Playable& playable)
    {
        // Delay outranks pause, and pause outranks play. A paused parent over a playable with
        // delay 0.5 gives delayed; the same parent over a playing one without delay gives paused.
        if (state == kPlayStateDelayed)
            return kPlayStateDelayed;
        if (playable.GetDelay() > 0.0)
            return kPlayStateDelayed;
        if (state == kPlayStatePaused)
            return kPlayStatePaused;
        return playable.GetPlayState() != kPlayStatePaused ? kPlayStatePlaying : kPlayStatePaused;
    }

    // Shared by the whole walk below one output; once false, the flag stays false until the next
    // root resets it.
    struct PlayableVisitor
    {
        bool allThreadSafe = true;
    };

    // Depth-first walk that prepares a playable before its inputs. The visits share a single
    // FrameData through context.data, so a value needed after a child's visit has to be saved
    // first.
    void Traverse(PlayableVisitor& visitor, PlayableVisitContext& context)
    {
        Playable* node = context.node;
        if (node == nullptr)
            return;
        FrameData& frame = *context.data;
        if (context.parent == nullptr)
        {
            visitor.allThreadSafe = true;
            frame.effectiveWeight = frame.weight = context.weight;
            frame.effectiveParentDelay = 0.0;
            frame.effectiveParentSpeed = 1.0f;
            frame.effectivePlayState = CombinePlayState(frame.effectivePlayState, *node);
            frame.effectiveSpeed = float(node->GetSpeed());
        }
        visitor.allThreadSafe &= node->IsEligibleForJobs();
        // In a job the walk stops at the first ineligible playable, and its siblings return here
        // too because the flag stays false. Outside a job the flag is only recorded and the walk
        // goes on.
        if (!visitor.allThreadSafe && frame.inJob)
            return;
        // A false result cuts off the subtree, except below a passthrough playable, whose chosen
        // input is visited regardless.
        if (!node->PrepareFrameVisit(context) && !node->HasFlag(kPlayablePassthrough))
            return;

        // Read after PrepareFrameVisit and kept in locals, since the first child overwrites these
        // frame fields and the second child must still start from this node's values.
        const int32_t playState = frame.effectivePlayState;
        const float speed = frame.effectiveSpeed;
        const float weight = frame.effectiveWeight;
        // The node's delay is scaled by its effective speed and added to what lies above: 1.0 from
        // the parents, delay 0.5 and speed 2 give 2.0.
        const double parentDelay = frame.effectiveParentDelay + node->GetDelay() * speed;

        // Sets the frame fields afresh for each child, as the previous sibling's subtree has
        // changed them. With this node at effective weight 0.5 and speed 2, an input of weight 0.4
        // and speed 0.5 gets effective weight 0.2, weight 0.4 and effective speed 1.
        auto visitChild = [&](const PlayableInput& input) {
            PlayableVisitContext child = context;
            child.node = input.source;
            child.parent = node;
            child.port = input.sourceOutputPort;
            child.weight = input.weight;
            // Each child starts unchanged and reports only its own subtree; the result is merged
            // into the parent after the visit and so climbs to PlayableOutput::PrepareFrame.
            child.topologyChanged = false;
            frame.effectiveWeight = input.weight * weight;
            frame.weight = input.weight;
            frame.effectiveParentDelay = parentDelay;
            frame.parentPlayState = playState;
            frame.effectiveParentSpeed = speed;
            frame.effectivePlayState = CombinePlayState(playState, *input.source);
            frame.effectiveSpeed = float(input.source->GetSpeed() * speed);
            Traverse(visitor, child);
            context.topologyChanged |= child.topologyChanged;
        };

        if (node->HasFlag(kPlayablePassthrough))
        {
            const int32_t count = node->GetInputCount();
            if (count > 0)
            {
                // A passthrough playable forwards just the input matching the port it was reached
                // through. With three inputs, port 2 takes input 2, while port 5 or -1 falls back
                // to input 0.
                const int32_t i = context.port >= 0 && context.port < count ? context.port : 0;
                if (node->GetInput(i).source != nullptr)
                    visitChild(node->GetInput(i));
            }
        }
        else
        {
            // The count is read again on every step, so inputs removed during a child's visit end
            // the loop in range.
            for (int32_t i = 0; i < node->GetInputCount(); ++i)
                if (node->GetInput(i).source != nullptr)
                    visitChild(node->GetInput(i));
        }
    }

    // The graph is destroyed when its evaluation scope ends with a flag set.
    struct EvaluatingScope
    {
        bool& flag;
        explicit EvaluatingScope(bool& f) : flag(f) { flag = true; }
        // Resets the flag on every way out of the block. Scopes on the same flag must not nest,
        // because the inner one would clear it while the outer one is still running.
        ~EvaluatingScope() { flag = false; }
    };

    // The port is part of the identity because a passthrough playable leads to different inputs
    // through different ports; meeting it again on another port is not yet a cycle.
    struct PathEntry
    {
        const Playable* playable;
        int32_t port;
    };

    // The path holds only the current branch, from the output's source down to here. A playable
    // shared by two consumers is therefore walked twice but not taken for a cycle; only one met
    // again below itself is.
    bool WalkForCycle(dynamic_array<PathEntry>& path, const Playable* playable, int32_t port)
    {
        if (playable == nullptr)
            return false;
        for (const PathEntry& entry : path)
            if (entry.playable == playable && entry.port == port)
                return true;
        path.push_back(PathEntry{playable, port});
        bool cyclic = false;
        const int32_t count = playable->GetInputCount();
        if (playable->HasFlag(kPlayablePassthrough))
        {
            if (count > 0)
            {
                const int32_t i = port >= 0 && port < count ? port : 0;
                const PlayableInput& input = playable->GetInput(i);
                cyclic = WalkForCycle(path, input.source, input.sourceOutputPort);
            }
        }
        else
        {
            for (int32_t i = 0; i < count && !cyclic; ++i)
            {
                const PlayableInput& input = playable->GetInput(i);
                cyclic = WalkForCycle(path, input.source, input.sourceOutputPort);
            }
        }
        // Popped on the cyclic way out as well, so the path is empty again for the caller's next
        // output.
        path.pop_back();
        return cyclic;
    }
}

// The output's own OnPrepareFrame runs even without a source; only the walk needs one.
void PlayableOutput::PrepareFrame(FrameData& frame, int32_t outputIndex)
{
    Playable* source = GetSourcePlayable();
    OnPrepareFrame(frame, outputIndex);
    if (source == nullptr)
        return;
    // The walk rewrites weights, speeds and play states, so it works on a copy and the next output
    // starts from an untouched frame.
    FrameData copy = frame;
    PlayableVisitContext context;
    context.data = &copy;
    context.node = source;
    context.port = outputIndex;
    context.localDeltaTime = frame.deltaTime;
    context.weight = 1.0f;
    PlayableVisitor visitor;
    Traverse(visitor, context);
    if (frame.inJob && !visitor.allThreadSafe)
    {
        // Read before the flag is cleared on the next line; afterwards the test would fail and the
        // command would never be queued.
        const bool wasQueued = m_Graph->IsPlaying() && m_Graph->HasGraphFlag(kGraphJobSafe);
        m_Graph->SetGraphFlag(kGraphJobSafe, false);
        if (wasQueued)
            GetDirectorManager().QueueCommand(kGraphCommandClearJobSafety, m_Graph->GetHandle());
    }
    if (context.topologyChanged)
    {
        // The walk found changed connections below the source, so the output is treated like one
        // with a new source and PostProcessOutputs notifies it.
        m_SourceDirty = true;
        m_Graph->MarkTopologyChanged();
    }
}

// ---- Graph

PlayableGraph::PlayableGraph(const char* name) : m_Name(name != nullptr ? name : "") {}

PlayableGraph::~PlayableGraph()
{
    RetireHandleNode(kDirectorGraphNode, m_HandleNode);
    if (m_Resolver.HasTarget())
        m_Resolver.Release();
}

void PlayableGraph::SetResolver(ScriptingObjectPtr resolver)
{
    if (m_Resolver.HasTarget())
        m_Resolver.Release();
    if (resolver != nullptr)
        m_Resolver.AcquireStrong(resolver);
}

// The manager links the new graph as idle straight away. Its end comes through the static Destroy,
// which queues a command instead of deleting the graph on the spot.
PlayableGraph* PlayableGraph::Create(const char* name)
{
    PlayableGraph* graph = LUDEX_NEW(PlayableGraph, kMemDirector)(name);
    GetDirectorManager().LinkIdle(graph);
    return graph;
}

HPlayableGraph PlayableGraph::GetHandle()
{
    if (m_HandleNode == nullptr)
        m_HandleNode = AcquireHandleNode(kDirectorGraphNode);
    m_HandleNode->target = this;
    return HPlayableGraph{m_HandleNode, m_HandleNode->version};
}

int32_t PlayableGraph::GetOutputCount() const
{
    int32_t count = 0;
    for (PlayableOutput* o = m_Outputs; o != nullptr; o = o->m_ListNext)
        ++count;
    return count;
}

void PlayableGraph::AdoptPlayable(Playable* playable)
{
    // One ineligible playable is enough to lose job safety. A playing graph gets the change as a
    // queued command, an idle one at once.
    if (!playable->IsEligibleForJobs() && HasGraphFlag(kGraphJobSafe))
    {
        if (IsPlaying())
            GetDirectorManager().QueueCommand(kGraphCommandClearJobSafety, GetHandle());
        else
            SetGraphFlag(kGraphJobSafe, false);
    }
    AddPlayable(playable);
}

// Also moves a playable over from another graph, or to the head of this one. The old neighbours
// must be relinked before the playable's own links are overwritten below.
void PlayableGraph::AddPlayable(Playable* playable)
{
    if (PlayableGraph* previous = playable->m_Graph)
    {
        if (playable->m_ListPrev != nullptr)
            playable->m_ListPrev->m_ListNext = playable->m_ListNext;
        else if (previous->m_Playables == playable)
            previous->m_Playables = playable->m_ListNext;
        if (playable->m_ListNext != nullptr)
            playable->m_ListNext->m_ListPrev = playable->m_ListPrev;
        --previous->m_PlayableCount;
    }
    playable->m_Graph = this;
    playable->m_ListPrev = nullptr;
    playable->m_ListNext = m_Playables;
    if (m_Playables != nullptr)
        m_Playables->m_ListPrev = playable;
    m_Playables = playable;
    ++m_PlayableCount;
    MarkTopologyChanged();
}

// New outputs go to the head of the list, and walks follow that order: after adding A and then B,
// PrepareFramePass gives B index 0 and A index 1.
void PlayableGraph::AddOutput(PlayableOutput* output)
{
    output->m_ListNext = m_Outputs;
    if (m_Outputs != nullptr)
        m_Outputs->m_ListPrev = output;
    m_Outputs = output;
    MarkTopologyChanged();
}

void PlayableGraph::Play()
{
    if (IsPlaying())
        return;
    // Play can take job safety away but never grant it: the playables are checked only when the
    // flag is already set.
    if (HasGraphFlag(kGraphJobSafe))
        SetGraphFlag(kGraphJobSafe, ComputeJobSafe());
    // A manually updated graph is marked as playing without a command to the manager.
    if (m_TimeUpdateMode != kDirectorUpdateManual)
        GetDirectorManager().QueueCommand(kGraphCommandPlay, GetHandle());
    SetGraphFlag(kGraphPlaying, true);
}

void PlayableGraph::Stop()
{
    if (!IsPlaying())
        return;
    GetDirectorManager().QueueCommand(kGraphCommandStop, GetHandle());
    SetGraphFlag(kGraphPlaying, false);
}

void PlayableGraph::SetTimeUpdateMode(int32_t mode)
{
    if (mode == kDirectorUpdateManual)
        Stop();
    m_TimeUpdateMode = mode;
}

// The phase is fixed while the graph plays; a request made then, or one outside 0 to kPhaseCount -
// 1, is ignored without a message.
void PlayableGraph::SetUpdatePhase(int32_t phase)
{
    if (IsPlaying() || phase == m_UpdatePhase || phase < 0 || phase >= DirectorManager::kPhaseCount)
        return;
    m_UpdatePhase = phase;
}

// A graph without playables counts as job safe.
bool PlayableGraph::ComputeJobSafe() const
{
    for (Playable* p = m_Playables; p != nullptr; p = p->m_ListNext)
        if (!p->IsEligibleForJobs())
            return false;
    return true;
}

void PlayableGraph::Destroy(HPlayableGraph handle)
{
    PlayableGraph* graph = handle.Resolve();
    if (graph == nullptr)
        return;
    if (graph->m_Resolver.HasTarget())
        graph->m_Resolver.Release();
    // The node moves on by 2 and stays with the graph: only the destroy command holds the new version.
    DirectorHandleNode* node = graph->m_HandleNode;
    // Handles given out earlier go stale with this step, so a second Destroy with the same handle
    // finds no graph and queues nothing.
    node->version += 2;
    GetDirectorManager().QueueCommand(kGraphCommandDestroy, HPlayableGraph{node, node->version});
}

// Disconnecting comes first so that no remaining playable points at one about to be deleted. The
// object itself stays valid until FlushDestructions, which lets callers go on holding raw pointers
// while they mark others.
void PlayableGraph::MarkForDestruction(Playable* playable)
{
    playable->DisconnectAllInputs();
    playable->DisconnectAllOutputs();
    playable->m_Flags |= kPlayableDestroyRequested;
    m_PendingDestroy.push_back(playable->GetHandle());
    MarkTopologyChanged();
}

void PlayableGraph::DestroyPlayable(HPlayable handle)
{
    // Only the step from empty to non-empty queues a flush; later requests join the batch that is
    // already waiting.
    const bool wasEmpty = m_PendingDestroy.empty();
    if (Playable* playable = handle.Resolve())
        MarkForDestruction(playable);
    if (wasEmpty && !m_PendingDestroy.empty())
        GetDirectorManager().QueueCommand(kGraphCommandFlushDestructions, GetHandle());
}

void PlayableGraph::MarkSubtree(Playable* playable, dynamic_array<Playable*>& path)
{
    if (playable == nullptr || playable->HasFlag(kPlayableDestroyRequested))
        return;
    // A playable met again below itself closes a cycle; it is marked when the walk returns to it.
    if (std::find(path.begin(), path.end(), playable) != path.end())
        return;
    // The sources are copied because marking an input disconnects it from this playable, which
    // changes the very connections being read.
    dynamic_array<Playable*> inputs(kMemDirector);
    for (int32_t i = 0; i < playable->GetInputCount(); ++i)
        inputs.push_back(playable->GetInput(i).source);
    path.push_back(playable);
    for (Playable* input : inputs)
        MarkSubtree(input, path);
    path.pop_back();
    // Marked after its inputs, so the pending list, and with it the flush, has inputs ahead of
    // their consumer. An input that also feeds a playable outside the subtree is destroyed all the
    // same.
    MarkForDestruction(playable);
}

void PlayableGraph::DestroySubgraph(HPlayable handle)
{
    const bool wasEmpty = m_PendingDestroy.empty();
    Playable* playable = handle.Resolve();
    if (playable != nullptr && !playable->HasFlag(kPlayableDestroyRequested))
    {
        // Detaches the subtree from its consumers before the walk; a loop leading back to the root
        // is broken here as well.
        playable->DisconnectAllOutputs();
        dynamic_array<Playable*> path(kMemDirector);
        MarkSubtree(playable, path);
    }
    if (wasEmpty && !m_PendingDestroy.empty())
        GetDirectorManager().QueueCommand(kGraphCommandFlushDestructions, GetHandle());
}

void PlayableGraph::FlushDestructions()
{
    // Outputs let go of doomed sources before anything is deleted, and SetSourcePlayable leaves
    // them dirty for the next PostProcessOutputs.
    for (PlayableOutput* o = m_Outputs; o != nullptr; o = o->m_ListNext)
    {
        const Playable* source = o->m_Source.Resolve();
        if (!o->m_Source.IsNullHandle() && (source == nullptr || source->HasFlag(kPlayableDestroyRequested)))
            o->SetSourcePlayable(nullptr);
    }
    dynamic_array<HPlayable> pending(kMemDirector);
    // Swapped out so that destruction requests made by OnDestroy callbacks go into a fresh list
    // instead of growing the one being walked; they wait for a later flush.
    pending.swap(m_PendingDestroy);
    for (const HPlayable& handle : pending)
    {
        Playable* playable = handle.Resolve();
        // A playable marked twice is listed twice. OnDestroy retires its handle the first time, so
        // the second entry resolves to null and is passed over.
        if (playable == nullptr)
            continue;
        playable->OnDestroy();
        if (playable->m_ListPrev != nullptr)
            playable->m_ListPrev->m_ListNext = playable->m_ListNext;
        else
            m_Playables = playable->m_ListNext;
        if (playable->m_ListNext != nullptr)
            playable->m_ListNext->m_ListPrev = playable->m_ListPrev;
        --m_PlayableCount;
        LUDEX_DELETE(playable, kMemDirector);
    }
}

// Playables go before outputs, since the flush still has to reset the outputs' sources. Those
// already marked are in the pending list and must not be added again. Marking leaves the graph
// list links alone, so the first loop can continue.
void PlayableGraph::DestroyContents()
{
    for (Playable* p = m_Playables; p != nullptr; p = p->m_ListNext)
        if (!p->HasFlag(kPlayableDestroyRequested))
            MarkForDestruction(p);
    FlushDestructions();
    while (PlayableOutput* output = m_Outputs)
    {
        output->OnDestroy();
        m_Outputs = output->m_ListNext;
        LUDEX_DELETE(output, kMemDirector);
    }
}

// The answer is cached in a graph flag and worked out again only after a cycle check was
// requested, so the warning appears once per check and not on every frame. Playables that no
// output reaches are not examined.
bool PlayableGraph::CheckCycles()
{
    if (HasGraphFlag(kGraphNeedsCycleCheck))
    {
        bool cyclic = false;
        dynamic_array<PathEntry> path(kMemDirector);
        for (PlayableOutput* o = m_Outputs; o != nullptr && !cyclic; o = o->m_ListNext)
            if (Playable* source = o->GetSourcePlayable())
                cyclic = WalkForCycle(path, source, o->m_SourceOutputPort);
        SetGraphFlag(kGraphCyclic, cyclic);
        SetGraphFlag(kGraphNeedsCycleCheck, false);
        if (cyclic)
            LUDEX_LOG_WARNING("A cycle has been detected in an unnamed PlayableGraph; cycles are not supported.");
    }
    return HasGraphFlag(kGraphCyclic);
}

bool PlayableGraph::IsCyclic()
{
    return CheckCycles();
}

void PlayableGraph::PrepareFramePass(int32_t evaluationType, double deltaTime, uint64_t dspClock, int32_t sampleRate,
    bool inJob)
{
    // Catches a callback that evaluates its own graph during the pass.
    if (m_Evaluating)
    {
        LUDEX_LOG_ERROR("A PlayableGraph is being directly or indirectly evaluated recursively.");
        return;
    }
    EvaluatingScope scope(m_Evaluating);
    FrameData frame;
    frame.frameId = m_FrameId;
    frame.deltaTime = deltaTime;
    frame.dspClock = dspClock;
    frame.sampleRate = sampleRate;
    frame.evaluationType = evaluationType;
    frame.inJob = inJob ? 1 : 0;
    m_LastDeltaTime = deltaTime;
    if (m_Outputs == nullptr)
        LUDEX_LOG_WARNING("PlayableGraph being evaluated with no outputs. Playables will not be updated");
    int32_t index = 0;
    for (PlayableOutput* o = m_Outputs; o != nullptr; o = o->m_ListNext, ++index)
    {
        frame.output = o;
        o->PrepareFrame(frame, index);
    }
}

void PlayableGraph::DeliverNotifications()
{
    if (!HasGraphFlag(kGraphNotificationsPending))
        return;
    for (PlayableOutput* o = m_Outputs; o != nullptr; o = o->m_ListNext)
        o->DeliverNotifications();
    SetGraphFlag(kGraphNotificationsPending, false);
}

// Consumes the dirty marks left by SetSourcePlayable and by the frame walk; running after the
// prepare pass lets a change found there be reported within the same Evaluate.
void PlayableGraph::PostProcessOutputs()
{
    for (PlayableOutput* o = m_Outputs; o != nullptr; o = o->m_ListNext)
    {
        if (!o->m_SourceDirty)
            continue;
        o->OnSourceChanged();
        o->m_SourceDirty = false;
    }
    SetGraphFlag(kGraphOutputsChanged, false);
}

// Collects the callbacks into one bucket per stage, then calls each distinct function once per
// stage with all its outputs. A bucket holding f for A, g for B and f for C becomes f with A and
// C, then g with B.
void PlayableGraph::RunProcessStages()
{
    struct Entry
    {
        PlayableOutputProcessFunction function;
        PlayableOutput* output;
    };
    dynamic_array<Entry> buckets[DirectorManager::kPhaseCount];
    dynamic_array<PlayableProcessCallback> callbacks(kMemDirector);
    for (PlayableOutput* o = m_Outputs; o != nullptr; o = o->m_ListNext)
    {
        callbacks.clear();
        o->CollectProcessCallbacks(callbacks);
        // Null functions must be kept out here, because the batching below uses null to mark an
        // entry as taken.
        for (const PlayableProcessCallback& c : callbacks)
            if (c.stage >= 0 && c.stage < DirectorManager::kPhaseCount && c.function != nullptr)
                buckets[c.stage].push_back(Entry{c.function, o});
    }
    dynamic_array<PlayableOutput*> batch(kMemDirector);
    for (dynamic_array<Entry>& bucket : buckets)
    {
        for (size_t i = 0; i < bucket.size(); ++i)
        {
            const PlayableOutputProcessFunction function = bucket[i].function;
            if (function == nullptr)
                continue;
            batch.clear();
            for (size_t j = i; j < bucket.size(); ++j)
            {
                if (bucket[j].function != function)
                    continue;
                batch.push_back(bucket[j].output);
                // Marks the entry as done, so the outer loop skips it when it gets there.
                bucket[j].function = nullptr;
            }
            function(batch.data(), batch.size());
        }
    }
}

void PlayableGraph::Evaluate(double deltaTime, uint64_t dspClock, int32_t sampleRate)
{
    // Tested before the frame number moves, so a refused call leaves m_FrameId as it was.
    if (m_Evaluating)
    {
        LUDEX_LOG_ERROR("A PlayableGraph is being directly or indirectly evaluated recursively.");
        return;
    }
    // The number moves on before and after the work: starting from 10, the pass runs as frame 11
    // and the graph is left at 12.
    ++m_FrameId;
    PrepareFramePass(kManualEvaluate, deltaTime, dspClock, sampleRate, false);
    // A cyclic graph is still prepared but not processed, and its outputs keep their dirty marks
    // until the cycle is gone.
    if (!CheckCycles())
    {
        PostProcessOutputs();
        // Opened only now because PrepareFramePass has its own scope, and closed before
        // notifications go out, so a receiver that calls Evaluate is not refused as recursive.
        EvaluatingScope scope(m_Evaluating);
        RunProcessStages();
    }
    DeliverNotifications();
    SetGraphFlag(kGraphEvaluateRequested, false);
    // Comes after the callbacks and receivers, so playables they asked to destroy stay in memory
    // until this point. A flush command queued for the same batch then has nothing left to do.
    FlushDestructions();
    ++m_FrameId;
}
