/*
 * Implements a node of a playable graph: its links to other nodes, its local time and delay, and
 * the calls into its managed behaviour. A link is stored at both ends, as an input entry in the
 * consumer and an output pointer in the source, and the connect and disconnect methods keep the
 * two in step. On evaluation, PrepareFrameVisit settles the delay, advances time, reports state
 * changes and then prepares the frame, in that order. Callbacks go through InvokeBehaviour, which
 * finds the method in the manager's callback tables. Edits to links set a flag that the next
 * evaluating visit passes on and clears.
 */
#include "Runtime/Director/Core/Playable.h"

#include <cmath>

#include "Modules/Animation/Public/AnimationModule.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

Playable::Playable(int32_t dataType) : m_DataType(dataType)
{
    // The playable starts in the smallest size class with one unconnected output and no inputs.
    m_Connections = GetDirectorManager().AcquireConnections(0);
    m_Connections->outputs.push_back(nullptr);
}

Playable::~Playable()
{
    // Asks for the manager only if it exists, because GetDirectorManager would create a new one
    // during shutdown.
    if (DirectorManager* manager = GetDirectorManagerIfExists())
        manager->ReleaseConnections(m_Connections);
    RetireHandleNode(kDirectorPlayableNode, m_HandleNode);
    if (m_BehaviourObject.HasTarget())
        m_BehaviourObject.Release();
    ReleaseAnimatedPropertyEvaluator();
}

void Playable::ReleaseAnimatedPropertyEvaluator()
{
    if (m_AnimatedPropertyEvaluator == nullptr)
        return;
    // The do-nothing object frees it under the module's label after the module's clean-up.
    GetAnimationModule().DestroyAnimatedPropertyEvaluator(m_AnimatedPropertyEvaluator);
}

void Playable::SetAnimatedPropertyEvaluator(IAnimatedPropertyEvaluator* evaluator)
{
    // Installing the same evaluator again must do nothing, since the release below would destroy
    // the object about to be stored.
    if (evaluator == m_AnimatedPropertyEvaluator)
        return;
    ReleaseAnimatedPropertyEvaluator();
    m_AnimatedPropertyEvaluator = evaluator;
}

void Playable::SetAnimatedProperties(Object* clip)
{
    // Without a live behaviour there is nothing to drive, so a null evaluator is set and the
    // former one is released.
    ScriptingObjectPtr behaviour = m_BehaviourObject.Resolve();
    SetAnimatedPropertyEvaluator(
        behaviour != nullptr ? GetAnimationModule().CreateAnimatedPropertyEvaluator(clip, behaviour) : nullptr);
}

HPlayable Playable::GetHandle()
{
    // The node is taken on the first request, so a playable whose handle nobody asks for uses
    // none. A pooled node arrives without a target, which is why the target is written here.
    if (m_HandleNode == nullptr)
        m_HandleNode = AcquireHandleNode(kDirectorPlayableNode);
    m_HandleNode->target = this;
    return HPlayable{m_HandleNode, m_HandleNode->version};
}

ScriptingClassPtr Playable::GetScriptClass() const
{
    if (ScriptingObjectPtr behaviour = m_BehaviourObject.Resolve())
        return ScriptingApi::ObjectClass(behaviour);
    return Scripting::FindClassInAssembly("LudexEngine.CoreModule.dll", "LudexEngine.Playables", "Playable");
}

void Playable::MarkConnectionsChanged()
{
    // The flag stays until an evaluating visit in PrepareFrameVisit reports it through the
    // context; the graph is told at once.
    m_Flags |= kPlayableConnectionsChanged;
    if (m_Graph != nullptr)
        m_Graph->MarkTopologyChanged();
}

void Playable::SetInputCount(int32_t count)
{
    if (count < 0)
        return;
    // Entries about to be cut are released at the source's end first, while they can still be
    // read. Slots gained by growing start with weight 0, unlike an input appended by ConnectInput,
    // which gets weight 1.
    for (int32_t i = count; i < GetInputCount(); ++i)
        ReleaseInputSource(m_Connections->inputs[i]);
    m_Connections->inputs.resize(size_t(count), PlayableInput{nullptr, 0.0f, 0});
    MarkConnectionsChanged();
}

void Playable::SetOutputCount(int32_t count)
{
    if (count < 0)
        return;
    // The consumers must be detached before the resize, because DisconnectConsumer reads the
    // port's entry.
    for (int32_t port = count; port < GetOutputCount(); ++port)
        DisconnectConsumer(port);
    m_Connections->outputs.resize(size_t(count), nullptr);
    MarkConnectionsChanged();
}

void Playable::SetInputWeight(int32_t index, float weight)
{
    if (weight < 0.0f || index < 0 || index >= GetInputCount())
        return;
    m_Connections->inputs[index].weight = weight;
}

float Playable::GetInputWeight(int32_t index) const
{
    // SetInputWeight refuses negative weights, so -1 can be told apart from a weight set through
    // it.
    if (index < 0 || index >= GetInputCount())
        return -1.0f;
    return m_Connections->inputs[index].weight;
}

void Playable::SetTime(double time)
{
    // Only the first set since the last advance saves the previous time. From time 2, SetTime(5)
    // followed by SetTime(7) leaves 2 as the previous time and 7 as the current one.
    if (!HasFlag(kPlayableTimeSet))
        m_PreviousTime = m_Time;
    m_Time = time;
    m_Flags |= kPlayableTimeSet;
    if (!HasFlag(kPlayablePropagateSetTime))
        return;
    // An input passes the time further down only if it carries the propagate flag itself.
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (Playable* input = m_Connections->inputs[i].source)
            input->SetTime(time);
}

void Playable::Play()
{
    m_PlayState = kPlayStatePlaying;
    m_Delay = 0.0;
}

void Playable::Pause()
{
    m_PlayState = kPlayStatePaused;
    m_Delay = 0.0;
}

void Playable::SetThreadSafe(bool threadSafe)
{
    // Eligibility is read before the flag changes, then compared with the requested value. Only a
    // playing graph needs the command, which is queued rather than carried out here.
    const bool wasEligible = IsEligibleForJobs();
    SetFlag(kPlayableThreadSafe, threadSafe);
    if (wasEligible != threadSafe && m_Graph != nullptr && m_Graph->IsPlaying())
        GetDirectorManager().QueueCommand(kGraphCommandRecomputeJobSafety, m_Graph->GetHandle());
}

void Playable::AdvanceTime(double delta)
{
    // Looped and held describe a single advance, so they are cleared each time. Done is left alone
    // and stays set until NotifyGraphStart clears it.
    m_Flags &= ~uint32_t(kPlayableTimeLooped | kPlayableTimeHeld);
    if (!HasFlag(kPlayableTimeSet))
    {
        m_PreviousTime = m_Time;
        const double t = m_Time + delta;
        const double d = m_Duration;
        if (m_WrapMode == kPlayableWrapNone)
        {
            // Time stops at the duration: with duration 5, time 4.9 and delta 0.2 give 5 and set
            // Done.
            m_Time = t < d ? t : d;
            if (std::fabs(m_Time - d) <= 1e-30)
                m_Flags |= kPlayableDone;
        }
        else if (m_WrapMode == kPlayableWrapLoop)
        {
            if (t >= d)
            {
                m_Flags |= kPlayableTimeLooped;
                // The overshoot carries into the next round: with duration 5, time 4.9 and delta
                // 0.2 give about 0.1. A duration of nearly zero goes to 0 directly, as fmod by
                // zero would yield NaN.
                m_Time = std::fabs(d) <= 1e-6 ? 0.0 : std::fmod(t, d);
            }
            else
                m_Time = t;
        }
        else if (m_WrapMode == kPlayableWrapHold)
        {
            // Stops at the duration as the first mode does, but reports it as held, and does so
            // again on each later advance that ends there.
            m_Time = t > d ? d : t;
            if (m_Time == d)
                m_Flags |= kPlayableTimeHeld;
        }
        else
            m_Time = t;
    }
    // Must run before the set flag is cleared on the next line. After SetTime(7) this advance
    // leaves the time at 7 and records no advance, which BuildFrameFlags reports as a seek; the
    // following call adds its delta again.
    SetFlag(kPlayableTimeAdvanced, !HasFlag(kPlayableTimeSet));
    m_Flags &= ~uint32_t(kPlayableTimeSet);
}

bool Playable::ConnectInput(Playable* source, int32_t inputIndex, int32_t sourceOutputPort)
{
    const int32_t port = sourceOutputPort == -1 ? 0 : sourceOutputPort;
    if (inputIndex >= 0)
    {
        if (inputIndex >= GetInputCount())
            return false;
        const PlayableInput& former = m_Connections->inputs[inputIndex];
        // An unchanged link is not released, since that would clear the output which Connect has
        // just set on the source. The slot's weight survives the change of source.
        if (former.source != source || former.sourceOutputPort != port)
            ReleaseInputSource(former);
        m_Connections->inputs[inputIndex].source = source;
        m_Connections->inputs[inputIndex].sourceOutputPort = port;
    }
    else if (inputIndex == -1)
    {
        // The largest class doubles in place, so its capacity is the array's own.
        const int32_t sizeClass = m_Connections->sizeClass;
        const size_t capacity = sizeClass < DirectorManager::kSizeClassCount - 1
            ? size_t(4) << sizeClass
            : m_Connections->inputs.capacity();
        // Grows one entry early: class 0 has room for 4, so the record is replaced when a fourth
        // input is added to three. The member must take the returned record before the push.
        if (m_Connections->inputs.size() + 1 >= capacity)
            m_Connections = GetDirectorManager().GrowConnections(m_Connections);
        m_Connections->inputs.push_back(PlayableInput{source, 1.0f, port});
    }
    else
        return false;
    MarkConnectionsChanged();
    return true;
}

bool Playable::SetOutputConnection(Playable* consumer, int32_t port)
{
    if (port == -1)
        port = 0;
    if (port < 0 || port >= GetOutputCount())
    {
        LUDEX_LOG_ERROR("attempting to explicitly set an output connection to a non-existing port");
        return false;
    }
    // A port feeds one consumer at most, so an occupied one is refused rather than redirected.
    // This sets the source's end alone; Connect adds the matching input.
    if (m_Connections->outputs[port] != nullptr)
    {
        LUDEX_LOG_ERROR(
            "Cannot connect output %d, it is already connected, the tree topology will be invalid. Disconnect it first",
            port);
        return false;
    }
    m_Connections->outputs[port] = consumer;
    MarkConnectionsChanged();
    return true;
}

void Playable::ClearInputSlot(int32_t index)
{
    // The unsigned comparison also rejects negative indices, as -1 becomes the largest 32-bit
    // value.
    if (uint32_t(index) >= uint32_t(GetInputCount()))
    {
        LUDEX_LOG_ERROR("Attempt to disconnect invalid input (%d)", index);
        return;
    }
    // Clears this end only and keeps the slot, so the other inputs hold their indices. The port of
    // -1 tells DisconnectInput that no output has to be cleared.
    m_Connections->inputs[index] = PlayableInput{nullptr, 1.0f, -1};
    MarkConnectionsChanged();
}

void Playable::DisconnectOutput(int32_t port)
{
    if (uint32_t(port) >= uint32_t(GetOutputCount()))
    {
        LUDEX_LOG_ERROR("Attempt to disconnect invalid output (%d)", port);
        return;
    }
    m_Connections->outputs[port] = nullptr;
    MarkConnectionsChanged();
}

void Playable::DisconnectInput(int32_t index)
{
    if (uint32_t(index) >= uint32_t(GetInputCount()))
    {
        LUDEX_LOG_ERROR("Attempt to disconnect invalid input (%d)", index);
        return;
    }
    // Copied because ClearInputSlot overwrites the entry, whose source and port are needed
    // afterwards.
    const PlayableInput entry = m_Connections->inputs[index];
    ClearInputSlot(index);
    if (entry.source != nullptr && entry.sourceOutputPort != -1)
        entry.source->DisconnectOutput(entry.sourceOutputPort);
}

void Playable::DisconnectAllInputs()
{
    // Disconnecting empties slots without removing them, so the count and indices stay stable
    // during the loop.
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (m_Connections->inputs[i].source != nullptr)
            DisconnectInput(i);
}

void Playable::ReleaseInputSource(const PlayableInput& input)
{
    // The source's port would otherwise still name this playable as its consumer.
    Playable* source = input.source;
    const int32_t port = input.sourceOutputPort;
    // The port is cleared only while it still names this playable; it may have been given to
    // another consumer since.
    if (source != nullptr && port >= 0 && port < source->GetOutputCount() && source->GetOutput(port) == this)
        source->DisconnectOutput(port);
}

void Playable::DisconnectConsumer(int32_t port)
{
    Playable* consumer = m_Connections->outputs[port];
    if (consumer == nullptr)
        return;
    // The input fed by this port; a consumer fed through several ports would otherwise keep one.
    int32_t fed = -1;
    // The exact port is looked for first. Only when no input records it does the second loop
    // settle for the first input fed by this playable.
    for (int32_t j = 0; j < consumer->GetInputCount() && fed == -1; ++j)
        if (consumer->GetInput(j).source == this && consumer->GetInput(j).sourceOutputPort == port)
            fed = j;
    for (int32_t j = 0; j < consumer->GetInputCount() && fed == -1; ++j)
        if (consumer->GetInput(j).source == this)
            fed = j;
    if (fed != -1)
        consumer->DisconnectInput(fed);
}

void Playable::DisconnectAllOutputs()
{
    for (int32_t port = 0; port < GetOutputCount(); ++port)
        DisconnectConsumer(port);
}

bool Playable::Connect(Playable* source, Playable* destination, int32_t sourceOutputPort, int32_t destinationInputPort)
{
    if (destination == nullptr)
        return true;
    if (source != nullptr)
    {
        // The source's port is claimed first, so an occupied one fails before the destination is
        // touched. If the destination then rejects its index, an explicitly given port is emptied
        // again, though the source stays marked as changed.
        if (!source->SetOutputConnection(destination, sourceOutputPort))
            return false;
        if (sourceOutputPort == -1)
            sourceOutputPort = source->GetOutputCount() - 1;
    }
    if (destination->ConnectInput(source, destinationInputPort, sourceOutputPort))
        return true;
    if (source != nullptr)
        source->m_Connections->outputs[sourceOutputPort] = nullptr;
    return false;
}

void Playable::PrepareFrame(const PlayableVisitContext& context)
{
    // The evaluator runs at the time just advanced and ahead of the behaviour's own callback.
    if (m_AnimatedPropertyEvaluator != nullptr)
        if (ScriptingObjectPtr behaviour = m_BehaviourObject.Resolve())
            m_AnimatedPropertyEvaluator->Evaluate(behaviour, float(m_Time));
    if (!m_BehaviourObject.HasTarget())
        return;
    // The behaviour sees its own delta: what is left of the frame after its delay.
    FrameData local = *context.data;
    local.deltaTime = context.localDeltaTime;
    InvokeBehaviour(kCallbackPrepareFrame, &local);
}

void Playable::ProcessFrame(const FrameData& frame)
{
    InvokeBehaviour(kCallbackProcessFrame, &frame);
}

int32_t Playable::BuildFrameFlags(const FrameData& frame) const
{
    int32_t flags = 0;
    if (frame.evaluationType == kManualEvaluate)
        flags |= kFrameFlagEvaluate;
    if (frame.effectivePlayState == kPlayStateDelayed)
        flags |= kFrameFlagEffectivePlayStateDelayed;
    else if (frame.effectivePlayState == kPlayStatePlaying)
        flags |= kFrameFlagEffectivePlayStatePlaying;
    // Time flags come from the latest AdvanceTime, which runs only in a playing visit, so a paused
    // or delayed playable goes on reporting those of its last advance.
    if (!HasFlag(kPlayableTimeAdvanced))
        flags |= kFrameFlagSeekOccurred;
    if (HasFlag(kPlayableTimeLooped))
        flags |= kFrameFlagTimeLooped;
    if (HasFlag(kPlayableTimeHeld))
        flags |= kFrameFlagTimeHeld;
    return flags;
}

void Playable::NotifyGraphStart()
{
    // Start is reported once until a stop intervenes, however many play or manual evaluations
    // arrive. It also clears Done, so a restarted graph can finish again.
    if (HasFlag(kPlayableGraphStarted))
        return;
    InvokeBehaviour(kCallbackOnGraphStart, nullptr);
    m_Flags |= kPlayableGraphStarted;
    m_Flags &= ~uint32_t(kPlayableGraphStopped | kPlayableDone);
}

void Playable::NotifyGraphStop()
{
    // Stop is sent only after a start, and once, which makes it harmless for NotifyDestroy to call
    // this on a graph already stopped.
    if (!HasFlag(kPlayableGraphStarted) || HasFlag(kPlayableGraphStopped))
        return;
    InvokeBehaviour(kCallbackOnGraphStop, nullptr);
    m_Flags |= kPlayableGraphStopped;
    m_Flags &= ~uint32_t(kPlayableGraphStarted);
}

void Playable::NotifyDestroy()
{
    NotifyGraphStop();
    InvokeBehaviour(kCallbackOnPlayableDestroy, nullptr);
}

void Playable::OnDestroy()
{
    // The callbacks come first because they need the behaviour and the handle. Retired earlier,
    // the node would be replaced by a fresh one when InvokeBehaviour calls GetHandle.
    NotifyDestroy();
    if (m_BehaviourObject.HasTarget())
        m_BehaviourObject.Release();
    ReleaseAnimatedPropertyEvaluator();
    m_ScriptMethodsIndex = 0;
    RetireHandleNode(kDirectorPlayableNode, m_HandleNode);
    // Cleared so that the destructor does not retire the node a second time, which would put it in
    // the free list twice.
    m_HandleNode = nullptr;
}

void Playable::UpdatePlayState(PlayableVisitContext& context)
{
    const FrameData& frame = *context.data;
    if (frame.evaluationType == kPlayNotify || frame.evaluationType == kManualEvaluate)
        NotifyGraphStart();
    const int32_t state = frame.effectivePlayState;
    // A stop or destroy is announced as a pause even if the effective state still says playing.
    // Both values are therefore remembered: on stopping, state stays 1 while notified goes from 1
    // to 0, so the pause callback fires, and the next play goes from 0 to 1 and fires the play
    // callback.
    const int32_t notified = (frame.evaluationType == kStopNotify || frame.evaluationType == kDestroyNotify)
        ? kPlayStatePaused
        : state;
    if (state != m_LastPlayState || notified != m_LastNotifiedState)
    {
        m_LastPlayState = int8_t(state);
        m_LastNotifiedState = int8_t(notified);
        OnPlayStateChanged(notified);
        // Ordered by PlayState value: paused 0, playing 1, delayed 2.
        static const PlayableCallback kByState[] = {kCallbackOnBehaviourPause, kCallbackOnBehaviourPlay,
            kCallbackOnBehaviourDelay};
        if (notified >= 0 && notified <= 2)
        {
            FrameData local = frame;
            local.deltaTime = context.localDeltaTime;
            InvokeBehaviour(kByState[notified], &local);
        }
    }
    // Graph stop follows the pause callback, just as graph start precedes the play callback above.
    if (frame.evaluationType == kStopNotify)
        NotifyGraphStop();
}

bool Playable::PrepareFrameVisit(PlayableVisitContext& context)
{
    FrameData& frame = *context.data;
    // A playable reached through several parents is prepared once per frame id; a repeated visit
    // returns false, leaving time and delay untouched.
    if (frame.frameId == m_LastPreparedFrame)
        return false;
    m_LastPreparedFrame = frame.frameId;
    // Notifications change state but not time, and leave the connections flag for the next
    // evaluating visit.
    if (frame.evaluationType == kPlayNotify || frame.evaluationType == kStopNotify ||
        frame.evaluationType == kDestroyNotify)
    {
        UpdatePlayState(context);
        return true;
    }
    if (frame.parentPlayState == kPlayStatePlaying && m_Delay > 0.0)
    {
        // The delay runs down in the parent's time, and only while the parent plays. Delay 0.5
        // with delta 0.2 at speed 1 leaves 0.3, and the playable gets a delta of 0.
        const double remaining = m_Delay - context.localDeltaTime * frame.effectiveParentSpeed;
        if (remaining > 0.0)
        {
            m_Delay = remaining;
            context.localDeltaTime = 0.0;
        }
        else
        {
            m_PlayState = kPlayStatePlaying;
            m_Delay = 0.0;
            // Hands on the part of the frame left after the delay, converted back to unscaled
            // time. Delay 0.1 with delta 0.25 at speed 2 gives -0.4 remaining and a local delta of
            // 0.2. A parent speed of 0 cannot reach this division, as the delay would then remain
            // above zero.
            context.localDeltaTime = -remaining / frame.effectiveParentSpeed;
        }
        // The state passed in predates the end of the delay; taking the parent's lets the playable
        // start within this same frame.
        if (m_Delay == 0.0)
            frame.effectivePlayState = frame.parentPlayState;
    }
    if (frame.parentPlayState == kPlayStateDelayed || m_Delay > 0.0)
    {
        UpdatePlayState(context);
        // PrepareData repeats on each delayed visit within the lead time. With lead 0.25 and delay
        // 0.5 falling by 0.1 a frame, it starts on the third visit, at 0.2.
        if (m_Delay <= double(m_LeadTime))
        {
            FrameData local = frame;
            local.deltaTime = context.localDeltaTime;
            InvokeBehaviour(kCallbackPrepareData, &local);
        }
    }
    else if (frame.effectivePlayState == kPlayStatePlaying)
    {
        // Time moves first so that the state and frame callbacks below see the new time and its
        // looped or held flags.
        AdvanceTime(context.localDeltaTime * frame.effectiveSpeed);
        UpdatePlayState(context);
        PrepareFrame(context);
    }
    else
        UpdatePlayState(context);
    if (HasFlag(kPlayableConnectionsChanged))
    {
        context.topologyChanged = true;
        m_Flags &= ~uint32_t(kPlayableConnectionsChanged);
    }
    return true;
}

int16_t Playable::GetScriptMethodsIndex()
{
    // 0 means not looked up yet. A result of -1, for a class without callbacks, is kept as well,
    // so the lookup is not repeated.
    if (m_ScriptMethodsIndex != 0)
        return m_ScriptMethodsIndex;
    ScriptingObjectPtr behaviour = m_BehaviourObject.Resolve();
    if (behaviour == nullptr)
        return 0;
    m_ScriptMethodsIndex = GetDirectorManager().GetCallbackTableIndex(ScriptingApi::ObjectClass(behaviour));
    return m_ScriptMethodsIndex;
}

void Playable::SetBehaviourObject(ScriptingObjectPtr behaviour)
{
    if (m_BehaviourObject.HasTarget())
        m_BehaviourObject.Release();
    // The cached index belongs to the former behaviour's class and must not outlive it.
    m_ScriptMethodsIndex = 0;
    if (behaviour == nullptr)
        return;
    m_BehaviourObject.AcquireStrong(behaviour);
    GetScriptMethodsIndex();
    // Managed callbacks run on the main thread only.
    if (!IsEligibleForJobs() && m_Graph != nullptr && m_Graph->HasGraphFlag(kGraphJobSafe))
    {
        if (m_Graph->IsPlaying())
            GetDirectorManager().QueueCommand(kGraphCommandClearJobSafety, m_Graph->GetHandle());
        else
            m_Graph->SetGraphFlag(kGraphJobSafe, false);
    }
}

void Playable::InvokeBehaviour(PlayableCallback callback, const FrameData* frame)
{
    ScriptingObjectPtr behaviour = m_BehaviourObject.Resolve();
    if (behaviour == nullptr || callback < 0 || callback >= kCallbackCount)
        return;
    const int16_t index = GetScriptMethodsIndex();
    DirectorManager* manager = GetDirectorManagerIfExists();
    // Covers both a class without callbacks (-1) and an index not yet known (0).
    if (index <= 0 || manager == nullptr)
        return;
    ScriptingMethodPtr method = manager->GetCallbackTable(index).methods[callback];
    if (method == nullptr)
        return;
    HPlayable handle = GetHandle();
    // Zeroed so that a frame without an output passes a null output handle. It is declared outside
    // the branch because the invocation receives its address and runs after the branch has ended.
    ManagedFrameData managed = {};
    ScriptingInvocation invocation(behaviour, method);
    invocation.AddPointer(&handle);
    // Graph start, graph stop and destroy come with no frame, so their methods receive the handle
    // alone; ProcessFrame gets the player data as a third argument.
    if (frame != nullptr)
    {
        managed.frameId = frame->frameId;
        managed.deltaTime = frame->deltaTime;
        managed.weight = frame->weight;
        managed.effectiveWeight = frame->effectiveWeight;
        managed.effectiveParentDelay = frame->effectiveParentDelay;
        managed.effectiveParentSpeed = frame->effectiveParentSpeed;
        managed.effectiveSpeed = frame->effectiveSpeed;
        managed.flags = BuildFrameFlags(*frame);
        if (frame->output != nullptr)
        {
            const HPlayableOutput output = frame->output->GetHandle();
            managed.outputNode = output.node;
            managed.outputVersion = output.version;
        }
        invocation.AddPointer(&managed);
        if (callback == kCallbackProcessFrame)
            invocation.AddObject(static_cast<ScriptingObjectPtr>(frame->playerData));
    }
    // An exception is logged by the invocation; the evaluation goes on.
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}
