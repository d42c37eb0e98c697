// The animator update: the state pass (root motion of every animator's trees, then the main-thread
// steps) and the pose pass (every tree evaluated in parallel jobs, transforms written one job per
// hierarchy, generic values applied on the main thread).
#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <functional>
#include <new>
#include <type_traits>

#include "Modules/Animation/AnimationClip/AnimationClip.h"
#include "Modules/Animation/Animator.h"
#include "Modules/Animation/AnimatorUpdateAccess.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Animation/RootMotionData.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Transform/Transform.h"

// The animator still exists and is bound: scripts called between phases may release it.
bool AnimatorUpdateAccess::IsBound(const Animator& animator)
{
    return animator.m_Initialised && animator.m_Bindings != nullptr && animator.m_EvaluationOutput != nullptr;
}

bool AnimatorUpdateAccess::IsLive(const Job& job)
{
    Object* object = Object::FindInstanceIDInMemory(job.animatorID, false);
    return object == job.animator && object != nullptr && IsBound(*job.animator);
}

AnimationPlayable* AnimatorUpdateAccess::SourceTree(const Source& source)
{
    Playable* playable = source.playable.Resolve();
    return playable != nullptr && playable->GetDataType() == kPlayableDataAnimation
        ? static_cast<AnimationPlayable*>(playable)
        : nullptr;
}

void AnimatorUpdateAccess::Job::AddSource(const Source& source, bool first)
{
    if (sourceCount >= kInlineSources + moreCapacity)
    {
        moreCapacity = std::max(moreCapacity * 2, kInlineSources);
        moreSources = static_cast<Source*>(
            LUDEX_REALLOC(kMemTempAlloc, moreSources, sizeof(Source) * size_t(moreCapacity)));
    }
    ++sourceCount;
    if (!first)
    {
        SourceAt(sourceCount - 1) = source;
        return;
    }
    for (int32_t i = sourceCount - 1; i > 0; --i)
        SourceAt(i) = SourceAt(i - 1);
    SourceAt(0) = source;
}

void AnimatorUpdateAccess::ReleaseSources(dynamic_array<Job>& jobs)
{
    for (Job& job : jobs)
        if (job.moreSources != nullptr)
        {
            LUDEX_FREE(kMemTempAlloc, job.moreSources);
            job.moreSources = nullptr;
            job.moreCapacity = 0;
        }
}

// The job of an animator's first output; `rootMotionApplied` is for the state pass.
AnimatorUpdateAccess::Job AnimatorUpdateAccess::MakeJob(Animator* animator, const Source& source, bool statePass,
    bool rootMotionApplied, float delta, float unscaledDelta, Transform* transform)
{
    Job job;
    job.animator = animator;
    job.animatorID = animator->GetInstanceID();
    // Only the pose pass groups its jobs by hierarchy.
    if (!statePass && transform != nullptr)
        job.hierarchy = &transform->GetRoot();
    job.sources[0] = source;
    job.sourceCount = 1;
    job.delta = animator->m_UpdateMode == kUpdateUnscaled && IsWorldPlaying() ? unscaledDelta : delta;
    job.sendBehaviourMessages = statePass && animator->m_NeedsBehaviourMessages;
    job.changeMask = animator->GetTransformChangeMask();
    if (!statePass && IsBound(*animator))
    {
        const animator::AnimatorBindings& bindings = *animator->m_Bindings;
        job.callsOut = bindings.floatCurveCount != 0 || bindings.intCurveCount != 0 ||
            bindings.objectReferenceCurveCount != 0;
        // Its IK passes may call scripts; each animator has one job, so its flags are its own.
        if (animator->IsHuman() && animator->m_HumanWorkspace != nullptr && animator->m_AvatarWorkspace != nullptr)
        {
            job.human = true;
            job.callsOut = true;
            animator->m_HumanWorkspace->m_RecomputeHints = true;
            animator->m_HumanWorkspace->m_EnableIK = true;
        }
    }
    if (statePass)
    {
        job.rootMotionApplied = rootMotionApplied;
        job.hasEvents = animator->m_HasEvents;
        job.callsOut = job.rootMotionApplied || job.sendBehaviourMessages;
        job.syncFence = animator->m_JobFence.HasGroup();
    }
    return job;
}

bool AnimatorUpdateAccess::Culled(const Animator& animator, bool statePass)
{
    if (statePass)
        return !animator.IsVisible() && animator.m_CullingMode == kCullAll && !animator.m_ForceStatePass;
    return !animator.IsVisible();
}

// The animation output when it has an animator and a resolved source, and the animator is
// enabled or updated by hand; else null.
AnimationPlayableOutput* AnimatorUpdateAccess::UpdatedOutput(PlayableOutput* outputPointer, bool manual)
{
    auto* output = static_cast<AnimationPlayableOutput*>(outputPointer);
    if (output == nullptr || output->GetDataType() != kPlayableDataAnimation)
        return nullptr;
    Animator* animator = output->GetTarget();
    if (animator == nullptr || output->GetResolvedSource() == nullptr)
        return nullptr;
    if (!manual && !animator->GetEnabled())
        return nullptr;
    return output;
}

// Fills `job` and returns true for an output whose animator has no job among the `jobCount`
// collected before; an animator's further outputs add their sources to its job.
bool AnimatorUpdateAccess::CollectOutput(PlayableOutput* outputPointer, bool statePass, bool manual, float delta,
    float unscaledDelta, Job* jobs, size_t jobCount, Job& job)
{
    AnimationPlayableOutput* output = UpdatedOutput(outputPointer, manual);
    if (output == nullptr)
        return false;
    Animator* animator = output->GetTarget();
    AnimationPlayable* resolved = output->GetResolvedSource();
    if (!animator->EnsureInitialized())
        return false;
    if (Culled(*animator, statePass))
        return false;

    const Source source{output->GetWeight(), resolved->GetHandle(), 0};
    // Only an animator with several outputs can have a job already; the search is skipped
    // otherwise, so collecting stays linear in the number of outputs.
    Job* const end = jobs + jobCount;
    Job* existing = end;
    if (animator->GetOutputs().size() > 1)
        existing = std::find_if(jobs, end, [animator](const Job& j) { return j.animator == animator; });
    if (existing != end)
    {
        if (animator->m_ControllerPlayable.IsValid() && resolved->GetHandle() == animator->m_ControllerPlayable)
            existing->AddSource(source, true);
        else
            existing->AddSource(Source{source.weight, source.playable, std::max(output->GetSourceOutputPort(), 0)},
                false);
        return false;
    }
    Transform* transform = animator->GetGameObject().QueryComponent<Transform>();
    bool rootMotionApplied = false;
    if (statePass)
    {
        // The scene values the animator's jobs read: only animators that get a job.
        animator->GetStreamHandles().ReadSceneProperties();
        GameObject* go = animator->GetGameObjectPtr();
        rootMotionApplied = animator->m_ApplyRootMotion || (go != nullptr && go->WillHandleMessage(kOnAnimatorMove));
    }
    job = MakeJob(animator, source, statePass, rootMotionApplied, delta, unscaledDelta, transform);
    // Waits here for jobs still writing the hierarchy, so the job's reads wait for nothing.
    if (transform != nullptr && job.rootMotionApplied)
    {
        transform->GetTransformAccess();
        job.root = transform;
    }
    return true;
}

// The state pass first initialises the animators of outputs that have no source yet.
bool AnimatorUpdateAccess::NeedsInitialization(PlayableOutput* outputPointer)
{
    auto* output = static_cast<AnimationPlayableOutput*>(outputPointer);
    return output != nullptr && output->GetDataType() == kPlayableDataAnimation &&
        output->GetSourcePlayableUnchecked() == nullptr && output->GetTarget() != nullptr;
}

void AnimatorUpdateAccess::InitializeAnimators(PlayableOutput* const* outputs, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (NeedsInitialization(outputs[i]))
            static_cast<AnimationPlayableOutput*>(outputs[i])->GetTarget()->EnsureInitialized();
}

void AnimatorUpdateAccess::CollectSerially(PlayableOutput* const* outputs, size_t count, bool statePass, bool manual,
    float delta, float unscaledDelta, dynamic_array<Job>& jobs, Summary& summary)
{
    if (statePass)
        InitializeAnimators(outputs, count);
    Job job;
    for (size_t i = 0; i < count; ++i)
        if (CollectOutput(outputs[i], statePass, manual, delta, unscaledDelta, jobs.data(), jobs.size(), job))
        {
            job.order = int32_t(i);
            jobs.push_back(job);
        }
    for (const Job& collected : jobs)
        summary.Add(collected);
}

// Some component of the game object has a handler for the message (a script's may still
// decline it).
bool AnimatorUpdateAccess::MayHandleMessage(const GameObject& go, const MessageIdentifier& message)
{
    const MessageHandler& handler = GetMessageHandler();
    for (int i = 0; i < go.GetComponentCount(); ++i)
        if (go.GetComponentAtIndex(i) != nullptr &&
            handler.WillHandleMessage(uint32_t(go.GetComponentTypeIndexAtIndex(i)), message.messageID))
            return true;
    return false;
}

// CollectOutput for a worker: it only reads, so an output needing more (initialising its
// animator, reading scene properties, several outputs on one animator, asking a script about a
// message, waiting for transform jobs) is left to the main thread.
AnimatorUpdateAccess::CollectResult AnimatorUpdateAccess::TryCollectOutput(PlayableOutput* outputPointer,
    bool statePass, bool manual, float delta, float unscaledDelta, Job& job)
{
    if (statePass && NeedsInitialization(outputPointer))
        return kCollectNeedsInitialization;
    AnimationPlayableOutput* output = UpdatedOutput(outputPointer, manual);
    if (output == nullptr)
        return kCollectNone;
    Animator* animator = output->GetTarget();
    AnimationPlayable* resolved = output->GetResolvedSource();
    if (!animator->m_Initialised || animator->GetOutputs().size() > 1 ||
        (statePass && !animator->GetStreamHandles().GetSceneProperties().empty()))
        return kCollectOnMainThread;
    if (Culled(*animator, statePass))
        return kCollectNone;
    GameObject* go = animator->GetGameObjectPtr();
    if (statePass && (animator->m_ApplyRootMotion || (go != nullptr && MayHandleMessage(*go, kOnAnimatorMove))))
        return kCollectOnMainThread;
    Transform* transform = animator->GetGameObject().QueryComponent<Transform>();
    job = MakeJob(animator, Source{output->GetWeight(), resolved->GetHandle(), 0}, statePass, false, delta,
        unscaledDelta, transform);
    return kCollectJob;
}

// Outputs in order; with workers, they check the outputs first and the main thread only
// finishes the ones they left, compacting the jobs in place.
// `jobs` may end up looking at `storage`, which must outlive it.
void AnimatorUpdateAccess::CollectJobs(PlayableOutput* const* outputs, size_t count, bool statePass, bool manual,
    float delta, float unscaledDelta, dynamic_array<Job>& jobs, dynamic_array<JobStorage>& storage, Summary& summary)
{
    if (!JobQueueExists() || count < kParallelCollectMinimum)
    {
        jobs.reserve(count);
        CollectSerially(outputs, count, statePass, manual, delta, unscaledDelta, jobs, summary);
        return;
    }
    storage.resize_uninitialized(count);
    Job* const found = reinterpret_cast<Job*>(storage.data());
    dynamic_array<CollectResult> results(kMemTempAlloc);
    results.resize_uninitialized(count);
    CollectPass collect;
    collect.outputs = outputs;
    collect.found = found;
    collect.results = results.data();
    collect.statePass = statePass;
    collect.manual = manual;
    collect.delta = delta;
    collect.unscaledDelta = unscaledDelta;
    JobRange chunks[kMaxChunks];
    const int n = int(count);
    const int jobCount = collect.pass.Split(chunks, n, MinimumRange(n));
    JobFence fence;
    ScheduleJobForEach(fence, &CollectRange, &collect, jobCount);
    SyncFence(fence);
    if (collect.needsInitialization.load(std::memory_order_relaxed))
    {
        jobs.reserve(count);
        CollectSerially(outputs, count, statePass, manual, delta, unscaledDelta, jobs, summary);
        return;
    }
    summary.syncFence = collect.syncFence.load(std::memory_order_relaxed);
    summary.events = collect.events.load(std::memory_order_relaxed);
    summary.messages = collect.messages.load(std::memory_order_relaxed);
    summary.firstCallsOut = collect.firstCallsOut.load(std::memory_order_relaxed);
    // The slots before `i` are all taken or given up, so the jobs move down in place.
    size_t w = 0;
    Job job;
    for (size_t i = 0; i < count; ++i)
    {
        if (results[i] == kCollectJob)
        {
            if (w != i)
                new (found + w) Job(found[i]);
            ++w;
        }
        else if (results[i] == kCollectOnMainThread &&
            CollectOutput(outputs[i], statePass, manual, delta, unscaledDelta, found, w, job))
        {
            job.order = int32_t(i);
            summary.Add(job);
            new (found + w++) Job(job);
        }
    }
    jobs.assign_external(found, found + w);
}

void AnimatorUpdateAccess::CollectRange(void* userData, unsigned)
{
    CollectPass& c = *static_cast<CollectPass*>(userData);
    Summary summary;
    bool needsInitialization = false;
    Job job;
    while (const JobRange* range = c.pass.Claim())
        for (int64_t i = range->start; i < range->start + range->count; ++i)
        {
            c.results[i] = TryCollectOutput(c.outputs[i], c.statePass, c.manual, c.delta, c.unscaledDelta, job);
            if (c.results[i] == kCollectJob)
            {
                job.order = int32_t(i);
                summary.Add(job);
                new (c.found + i) Job(job);
            }
            needsInitialization |= c.results[i] == kCollectNeedsInitialization;
        }
    if (summary.syncFence)
        c.syncFence.store(true, std::memory_order_relaxed);
    if (summary.events)
        c.events.store(true, std::memory_order_relaxed);
    if (summary.messages)
        c.messages.store(true, std::memory_order_relaxed);
    if (needsInitialization)
        c.needsInitialization.store(true, std::memory_order_relaxed);
    int32_t first = c.firstCallsOut.load(std::memory_order_relaxed);
    while (summary.firstCallsOut < first &&
        !c.firstCallsOut.compare_exchange_weak(first, summary.firstCallsOut, std::memory_order_relaxed))
    {
    }
}

void AnimatorUpdateAccess::RunRange(void* userData, unsigned)
{
    Pass& pass = *static_cast<Pass*>(userData);
    while (const JobRange* range = pass.Claim())
        for (int64_t i = range->start; i < range->start + range->count; ++i)
        {
            pass.Mark(pass.jobs[i]);
            pass.work(pass.jobs[i]);
        }
}

void AnimatorUpdateAccess::RunGroup(const Pass& pass, int64_t group)
{
    for (int32_t i = pass.groupStarts[group]; i < pass.groupStarts[group + 1]; ++i)
        pass.Mark(pass.jobs[pass.order[i]]);
    if (pass.first != nullptr)
        for (int32_t i = pass.groupStarts[group]; i < pass.groupStarts[group + 1]; ++i)
            pass.first(pass.jobs[pass.order[i]]);
    for (int32_t i = pass.groupStarts[group]; i < pass.groupStarts[group + 1]; ++i)
        pass.work(pass.jobs[pass.order[i]]);
    if (pass.last != nullptr)
        for (int32_t i = pass.groupStarts[group]; i < pass.groupStarts[group + 1]; ++i)
            pass.last(pass.jobs[pass.order[i]]);
}

// One range of whole hierarchy groups.
void AnimatorUpdateAccess::RunGroupRange(void* userData, unsigned)
{
    Pass& pass = *static_cast<Pass*>(userData);
    while (const JobRange* range = pass.Claim())
        for (int64_t g = range->start; g < range->start + range->count; ++g)
            RunGroup(pass, g);
}

// Every job through `work`, in ranges of about sqrt(n) jobs on the workers.
void AnimatorUpdateAccess::RunParallel(dynamic_array<Job>& jobs, void (*work)(Job&), int32_t stepLimit)
{
    if (jobs.empty())
        return;
    Pass pass;
    pass.jobs = jobs.data();
    pass.work = work;
    pass.stepLimit = stepLimit;
    if (!JobQueueExists())
    {
        for (Job& job : jobs)
        {
            pass.Mark(job);
            work(job);
        }
        return;
    }
    const int n = int(jobs.size());
    JobRange chunks[kMaxChunks];
    const int jobCount = pass.Split(chunks, n, MinimumRange(n));
    JobFence fence;
    ScheduleJobForEach(fence, &RunRange, &pass, jobCount);
    SyncFence(fence);
}

void AnimatorUpdateAccess::GroupByHierarchy(const dynamic_array<Job>& jobs, HierarchyGroups& groups)
{
    // Sorted as (hierarchy, index) pairs: the index keeps a group's jobs in output order, and
    // the sort reads no job.
    struct Key
    {
        const void* hierarchy;
        int32_t index;
        bool operator<(const Key& other) const
        {
            return hierarchy != other.hierarchy
                ? std::less<const void*>()(hierarchy, other.hierarchy)
                : index < other.index;
        }
    };
    dynamic_array<Key> keys(kMemTempAlloc);
    keys.resize_uninitialized(jobs.size());
    for (size_t i = 0; i < jobs.size(); ++i)
        keys[i] = Key{jobs[i].hierarchy, int32_t(i)};
    std::sort(keys.begin(), keys.end());
    groups.order.resize_uninitialized(jobs.size());
    groups.starts.reserve(jobs.size() + 1);
    for (size_t i = 0; i < keys.size(); ++i)
    {
        groups.order[i] = keys[i].index;
        if (i == 0 || keys[i].hierarchy != keys[i - 1].hierarchy)
            groups.starts.push_back(int32_t(i));
    }
    groups.starts.push_back(int32_t(keys.size()));
    for (int g = 0; g < groups.count(); ++g)
        groups.largest = std::max(groups.largest, groups.starts[size_t(g) + 1] - groups.starts[size_t(g)]);
}

// Each hierarchy is written by one worker job, so no two jobs write into one hierarchy; the
// groups are cut into ranges as the other passes are, so a crowd of one-animator hierarchies
// makes a few jobs instead of one per animator. A group's jobs run `first` (when set) before
// `work`, and `last` after it.
void AnimatorUpdateAccess::RunPerHierarchy(dynamic_array<Job>& jobs, const HierarchyGroups& groups, void (*first)(Job&),
    void (*work)(Job&), void (*last)(Job&), int32_t stepLimit)
{
    if (jobs.empty())
        return;
    Pass pass;
    pass.stepLimit = stepLimit;
    pass.jobs = jobs.data();
    pass.groupStarts = groups.starts.data();
    pass.order = groups.order.data();
    pass.work = work;
    pass.first = first;
    pass.last = last;
    if (!JobQueueExists())
    {
        for (int g = 0; g < groups.count(); ++g)
            RunGroup(pass, g);
        return;
    }
    JobRange chunks[kMaxChunks];
    const int jobCount = pass.Split(chunks, groups.count(), MinimumRange(groups.count()));
    JobFence fence;
    ScheduleJobForEach(fence, &RunGroupRange, &pass, jobCount);
    SyncFence(fence);
}

void AnimatorUpdateAccess::Update(PlayableOutput* const* outputs, size_t count, bool statePass, bool posePass,
    bool manual)
{
    float delta = 0.0f;
    if (count > 0 && outputs[0] != nullptr && outputs[0]->GetGraph() != nullptr)
        delta = float(outputs[0]->GetGraph()->GetLastDeltaTime());
    const ITimeSource& time = GetTimeSource();
    const float unscaledDelta = time.IsRegistered() ? time.GetUnscaledDeltaTime() : delta;

    // Jobs ordered before the first whose main-thread step calls out run their steps in the
    // pass's jobs; nothing before them can change what the steps see.
    if (statePass)
    {
        dynamic_array<JobStorage> storage(kMemTempAlloc);
        dynamic_array<Job> jobs(kMemTempAlloc);
        Summary summary;
        CollectJobs(outputs, count, true, manual, delta, unscaledDelta, jobs, storage, summary);
        if (summary.syncFence)
            for (Job& job : jobs)
                if (job.syncFence)
                    SyncFence(job.animator->m_JobFence);
        // Event lists only for the animators that fire events.
        const bool anyEvents = summary.events;
        const bool anyMessages = summary.messages;
        // Event handlers and behaviour messages run before every step.
        const int32_t stepLimit = !anyEvents && !anyMessages ? summary.firstCallsOut : -1;
        dynamic_array<dynamic_array<AnimationClipEventInfo>> events(kMemTempAlloc);
        if (anyEvents)
        {
            events.resize_initialized(jobs.size(), dynamic_array<AnimationClipEventInfo>(kMemAnimation));
            for (size_t i = 0; i < jobs.size(); ++i)
                if (jobs[i].hasEvents && (jobs[i].animator->m_BusyFlags & kAnimatorBusyEvents) == 0)
                    jobs[i].events = &events[i];
        }
        RunParallel(jobs, &RootMotionWork, stepLimit);
        // Jobs that finished their step on a worker write their roots here: the state pass's jobs
        // are not grouped by hierarchy.
        for (Job& job : jobs)
            if (job.stepInJob)
                WriteRootValues(job);
        if (anyEvents || anyMessages)
        {
            // Handlers may not destroy objects immediately meanwhile.
            const uint32_t restrictions = SetExecutionRestrictions(GetExecutionRestrictions() | 1u);
            for (Job& job : jobs)
            {
                if (job.events != nullptr && IsLive(job))
                    FireAnimationEvents(job);
                if (job.sendBehaviourMessages && IsLive(job))
                    SendBehaviourMessages(job, kBehaviourStateEnter | kBehaviourStateExit | kBehaviourStateUpdate, -1);
            }
            SetExecutionRestrictions(restrictions);
        }
        bool calledOut = anyEvents || anyMessages;
        // With every step run in the jobs, they are not read again.
        const size_t mainSteps = stepLimit == INT32_MAX ? 0 : jobs.size();
        for (size_t j = 0; j < mainSteps; ++j)
        {
            Job& job = jobs[j];
            if (job.stepInJob || !IsLive(job, calledOut))
                continue;
            Animator& a = *job.animator;
            AdvanceControllerCounters(a);
            if (!RootMotionStep(job, calledOut))
                continue;
            if (!a.IsVisible() && job.delta != 0.0f)
                a.m_ForceStatePass = false;
        }
        ReleaseSources(jobs);
    }

    if (posePass)
    {
        dynamic_array<JobStorage> storage(kMemTempAlloc);
        dynamic_array<Job> jobs(kMemTempAlloc);
        Summary summary;
        CollectJobs(outputs, count, false, manual, delta, unscaledDelta, jobs, storage, summary);
        const int32_t stepLimit = summary.firstCallsOut;
        HierarchyGroups groups;
        GroupByHierarchy(jobs, groups);
        // Evaluating reads no transforms, so when no hierarchy holds more animators than a
        // range, each group job evaluates its animators and then writes them: one parallel
        // phase instead of two. Large shared hierarchies keep evaluation spread over ranges.
        if (JobQueueExists() && groups.largest <= MinimumRange(int(jobs.size())))
            RunPerHierarchy(jobs, groups, &AnimationWork, &WriteTransformsWork, &ApplyInJob, stepLimit);
        else
        {
            RunParallel(jobs, &AnimationWork, stepLimit);
            RunPerHierarchy(jobs, groups, nullptr, &WriteTransformsWork, &ApplyInJob, stepLimit);
        }
        bool calledOut = false;
        RunIKPasses(jobs, calledOut);
        // With every step run in the jobs, they are not read again.
        const size_t mainSteps = stepLimit == INT32_MAX ? 0 : jobs.size();
        // Setters may wake scripts (an activated game object), which may not destroy objects immediately.
        const uint32_t restrictions = mainSteps != 0
            ? SetExecutionRestrictions(GetExecutionRestrictions() | 1u)
            : GetExecutionRestrictions();
        for (size_t j = 0; j < mainSteps; ++j)
        {
            Job& job = jobs[j];
            if (job.stepInJob || !IsLive(job, calledOut))
                continue;
            ApplyEvaluatedValues(job, calledOut);
        }
        SetExecutionRestrictions(restrictions);
        ReleaseSources(jobs);
    }
}

void UpdateAnimators(PlayableOutput* const* outputs, size_t count, bool statePass, bool posePass, bool manual)
{
    AnimatorUpdateAccess::Update(outputs, count, statePass, posePass, manual);
}

void Animator::Update(float deltaTime)
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return;
    EnsureInitialized();
    PlayableGraph* graph = m_Graph.Resolve();
    AnimatorControllerPlayable* playable = GetControllerPlayable();
    PlayableOutput* own = m_OwnOutput.Resolve();
    if (graph == nullptr || playable == nullptr || own == nullptr)
        return;
    graph->AdvanceFrameId();
    graph->PrepareFramePass(kFrameUpdate, deltaTime, 0, 0, false);
    playable->AdvanceUpdateCounter();
    UpdateAnimators(&own, 1, true, true, true);
}
