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
#include "Runtime/Animation/RootMotionData.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Transform/Transform.h"

struct AnimatorUpdateAccess
{
    struct Source
    {
        float weight;
        HPlayable playable;
        int32_t port;
    };

    struct Job
    {
        Animator* animator = nullptr;
        int32_t animatorID = 0;
        // The index of the animator's first output: jobs stay in output order.
        int32_t order = 0;
        const void* hierarchy = nullptr;
        Source sources[4];
        int32_t sourceCount = 0;
        float delta = 0.0f;
        // The state pass collects the trees' event windows here when the animator fires events.
        dynamic_array<AnimationClipEventInfo>* events = nullptr;
        // State pass: the animator's behaviours want messages, as it was when the job was made.
        bool sendBehaviourMessages = false;
        // State pass: the animator applies root motion, or a script answers "OnAnimatorMove".
        bool rootMotionApplied = false;
        // State pass: the animator fires animation events.
        bool hasEvents = false;
        // The main-thread step after the jobs may call out: root motion or behaviour messages in
        // the state pass, generic values set through properties in the pose pass.
        bool callsOut = false;
        // No step before this one calls out, so the job runs its main-thread step itself; the
        // pass's jobs set it from the pass's step limit.
        bool stepInJob = false;
        // State pass: the animator's own jobs must finish first.
        bool syncFence = false;
        // Transform-change systems to mark beside the written transforms' own.
        uint64_t changeMask = 0;
        // State pass, with root motion applied: the animator's transform, whose world pose the job
        // reads; nothing writes transforms earlier in the pass.
        Transform* root = nullptr;
        Vector3f rootPosition = Vector3f(0, 0, 0);
        Quaternionf rootRotation = Quaternionf::identity;
        Vector3f rootScale = Vector3f(1, 1, 1);
    };

    // Room for a job: the collect jobs make theirs in place, so the main thread neither builds nor
    // copies a blank job per output.
    struct JobStorage
    {
        alignas(Job) unsigned char bytes[sizeof(Job)];
    };
    static_assert(std::is_trivially_destructible_v<Job>, "jobs are dropped without destruction");

    // The animator still exists and is bound: scripts called between phases may release it.
    static bool IsBound(const Animator& animator)
    {
        return animator.m_Initialised && animator.m_Bindings != nullptr && animator.m_EvaluationOutput != nullptr;
    }
    static bool IsLive(const Job& job)
    {
        Object* object = Object::FindInstanceIDInMemory(job.animatorID, false);
        return object == job.animator && object != nullptr && IsBound(*job.animator);
    }
    // Only code called out of the update (scripts, message handlers, animated property setters) can
    // destroy an animator; until some ran, a collected animator is known to exist.
    static bool IsLive(const Job& job, bool calledOut) { return calledOut ? IsLive(job) : IsBound(*job.animator); }

    static AnimationPlayable* SourceTree(const Source& source)
    {
        Playable* playable = source.playable.Resolve();
        return playable != nullptr && playable->GetDataType() == kPlayableDataAnimation
            ? static_cast<AnimationPlayable*>(playable)
            : nullptr;
    }

    // The job of an animator's first output; `rootMotionApplied` is for the state pass.
    static Job MakeJob(Animator* animator, const Source& source, bool statePass, bool rootMotionApplied, float delta,
        float unscaledDelta, Transform* transform)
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

    static bool Culled(const Animator& animator, bool statePass)
    {
        if (statePass)
            return !animator.IsVisible() && animator.m_CullingMode == kCullAll && !animator.m_ForceStatePass;
        return !animator.IsVisible();
    }

    // The animation output when it has an animator and a resolved source, and the animator is
    // enabled or updated by hand; else null.
    static AnimationPlayableOutput* UpdatedOutput(PlayableOutput* outputPointer, bool manual)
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
    static bool CollectOutput(PlayableOutput* outputPointer, bool statePass, bool manual, float delta,
        float unscaledDelta, Job* jobs, size_t jobCount, Job& job)
    {
        AnimationPlayableOutput* output = UpdatedOutput(outputPointer, manual);
        if (output == nullptr)
            return false;
        Animator* animator = output->GetTarget();
        AnimationPlayable* resolved = output->GetResolvedSource();
        if (!animator->EnsureInitialized())
            return false;
        if (statePass)
            animator->GetStreamHandles().ReadSceneProperties();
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
            if (existing->sourceCount < 4)
            {
                if (animator->m_ControllerPlayable.IsValid() && resolved->GetHandle() == animator->m_ControllerPlayable)
                {
                    std::copy_backward(existing->sources, existing->sources + existing->sourceCount,
                        existing->sources + existing->sourceCount + 1);
                    existing->sources[0] = source;
                }
                else
                    existing->sources[existing->sourceCount] = Source{source.weight, source.playable,
                        std::max(output->GetSourceOutputPort(), 0)};
                ++existing->sourceCount;
            }
            return false;
        }
        Transform* transform = animator->GetGameObject().QueryComponent<Transform>();
        bool rootMotionApplied = false;
        if (statePass)
        {
            GameObject* go = animator->GetGameObjectPtr();
            rootMotionApplied = animator->m_ApplyRootMotion ||
                (go != nullptr && go->WillHandleMessage(kOnAnimatorMove));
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

    // What the pass's main thread needs to know of its jobs.
    struct Summary
    {
        bool syncFence = false;
        bool events = false;
        bool messages = false;
        // The order of the first job whose main-thread step calls out.
        int32_t firstCallsOut = INT32_MAX;

        void Add(const Job& job)
        {
            syncFence |= job.syncFence;
            events |= job.hasEvents;
            messages |= job.sendBehaviourMessages;
            if (job.callsOut)
                firstCallsOut = std::min(firstCallsOut, job.order);
        }
    };

    // The state pass first initialises the animators of outputs that have no source yet.
    static bool NeedsInitialization(PlayableOutput* outputPointer)
    {
        auto* output = static_cast<AnimationPlayableOutput*>(outputPointer);
        return output != nullptr && output->GetDataType() == kPlayableDataAnimation &&
            output->GetSourcePlayableUnchecked() == nullptr && output->GetTarget() != nullptr;
    }

    static void InitializeAnimators(PlayableOutput* const* outputs, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            if (NeedsInitialization(outputs[i]))
                static_cast<AnimationPlayableOutput*>(outputs[i])->GetTarget()->EnsureInitialized();
    }

    static void CollectSerially(PlayableOutput* const* outputs, size_t count, bool statePass, bool manual, float delta,
        float unscaledDelta, dynamic_array<Job>& jobs, Summary& summary)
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

    // Fewer outputs are checked on the main thread alone.
    static constexpr size_t kParallelCollectMinimum = 32;

    enum CollectResult : uint8_t
    {
        kCollectNone,
        kCollectJob,
        kCollectOnMainThread,
        // The state pass initialises animators before it collects any output.
        kCollectNeedsInitialization,
    };

    // Some component of the game object has a handler for the message (a script's may still
    // decline it).
    static bool MayHandleMessage(const GameObject& go, const MessageIdentifier& message)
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
    static CollectResult TryCollectOutput(PlayableOutput* outputPointer, bool statePass, bool manual, float delta,
        float unscaledDelta, Job& job)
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
    static void CollectJobs(PlayableOutput* const* outputs, size_t count, bool statePass, bool manual, float delta,
        float unscaledDelta, dynamic_array<Job>& jobs, dynamic_array<JobStorage>& storage, Summary& summary)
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

    // The pass's jobs claim its chunks in turn, so a worker that wakes late or runs slow does not
    // leave a whole range to the end.
    static constexpr int kChunksPerJob = 4;
    static constexpr int kMaxChunks = kMaxJobRanges * kChunksPerJob;

    struct Pass
    {
        Job* jobs = nullptr;
        JobRange* chunks = nullptr;
        int32_t chunkCount = 0;
        std::atomic<int32_t> nextChunk{0};
        const int32_t* groupStarts = nullptr;
        const int32_t* order = nullptr;
        void (*work)(Job& job) = nullptr;
        // When set, run over a whole hierarchy group before and after `work` does.
        void (*first)(Job& job) = nullptr;
        void (*last)(Job& job) = nullptr;
        // Jobs ordered before this run their main-thread steps themselves.
        int32_t stepLimit = 0;

        void Mark(Job& job) const { job.stepInJob = job.order < stepLimit; }

        // Cuts n items into chunks of at least `minimum` for the jobs of the split rule; returns
        // the number of jobs to schedule.
        int Split(JobRange* storage, int n, int minimum)
        {
            chunks = storage;
            const int jobCount = CalculateJobCount(n, minimum);
            chunkCount = ConfigureJobRanges(chunks, n,
                std::min(jobCount * kChunksPerJob, std::max(1, n / std::max(1, minimum / kChunksPerJob))));
            return std::min(jobCount, chunkCount);
        }
        const JobRange* Claim()
        {
            const int32_t chunk = nextChunk.fetch_add(1, std::memory_order_relaxed);
            return chunk < chunkCount ? &chunks[chunk] : nullptr;
        }
    };

    struct CollectPass
    {
        Pass pass;
        PlayableOutput* const* outputs = nullptr;
        Job* found = nullptr;
        CollectResult* results = nullptr;
        bool statePass = false;
        bool manual = false;
        float delta = 0.0f;
        float unscaledDelta = 0.0f;
        // The Summary of the jobs found, and whether an output needs initialising.
        std::atomic<bool> syncFence{false};
        std::atomic<bool> events{false};
        std::atomic<bool> messages{false};
        std::atomic<int32_t> firstCallsOut{INT32_MAX};
        std::atomic<bool> needsInitialization{false};
    };

    static void CollectRange(void* userData, unsigned)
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

    static Quaternionf NormalizedOrIdentity(const Quaternionf& q)
    {
        const float lengthSquared = Dot(q, q);
        return lengthSquared > 1e-30f ? q / std::sqrt(lengthSquared) : Quaternionf::identity;
    }

    static Vector3f Scaled(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z); }

    // The evaluated step in world space: the animator's rotation applied to the step scaled by the
    // human scale and the animator's own scale.
    static void StoreRootMotion(Job& job, float humanScale)
    {
        Animator& a = *job.animator;
        const kinetra::clip::MotionOutput& motion = a.m_EvaluationOutput->motion;
        const Vector3f t(motion.deltaPosition.x, motion.deltaPosition.y, motion.deltaPosition.z);
        const Quaternionf q(motion.deltaRotation.x, motion.deltaRotation.y, motion.deltaRotation.z,
            motion.deltaRotation.w);
        const Quaternionf& R = job.rootRotation;
        const Vector3f& S = job.rootScale;
        Animator::RootMotion& out = a.m_RootMotion;
        out.deltaPosition = RotateVectorByQuat(R, Scaled(t * humanScale, S));
        out.deltaRotation = NormalizedOrIdentity(q);
        if (job.delta != 0.0f)
        {
            out.velocity = RotateVectorByQuat(R, Scaled(t * (humanScale / job.delta), S));
            // Axis times angle of the step's rotation, per second.
            const Quaternionf r = out.deltaRotation.w < 0.0f ? -out.deltaRotation : out.deltaRotation;
            const float sine = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
            const float angle = 2.0f * std::atan2(sine, r.w);
            const Vector3f axis = sine > 1e-9f ? Vector3f(r.x, r.y, r.z) / sine : Vector3f(0, 0, 0);
            out.angularVelocity = RotateVectorByQuat(R, axis * (angle / job.delta));
        }
        // The pivot and the body are the animator's own pose for a rig without a human body.
        out.pivotPosition = job.rootPosition;
        out.bodyPosition = job.rootPosition;
        out.bodyRotation = NormalizedOrIdentity(R);
        a.m_RootMotionTargetPosition = job.rootPosition + out.deltaPosition;
        a.m_RootMotionTargetRotation = NormalizedOrIdentity(R * out.deltaRotation);
        a.m_RootMotionGravityWeight = motion.positionYWeight;
    }

    static void RootMotionWork(Job& job)
    {
        BindStaleTrees(job);
        Animator& a = *job.animator;
        a.m_RootMotion = Animator::RootMotion();
        AnimationPlayableEvaluationInput input;
        input.rootMotionApplied = job.rootMotionApplied;
        input.requestedMask = a.m_RootMotionMask;
        input.valuesRequested = a.m_RootMotionMask != nullptr && a.m_EvaluationConstant.gravityWeightIndex >= 0;
        if (AnimationPlayable* tree = SourceTree(job.sources[0]))
        {
            a.m_EvaluationOutput->motion = kinetra::clip::MotionOutput();
            tree->ProcessRootMotion(a.m_EvaluationConstant, input, *a.m_EvaluationOutput);
            if (job.rootMotionApplied)
            {
                if (job.root != nullptr)
                {
                    job.rootPosition = job.root->GetPosition();
                    job.rootRotation = job.root->GetRotation();
                    job.rootScale = job.root->GetLossyScale();
                }
                const kinetra::animation::AvatarConstant* avatar = a.m_AvatarConstant;
                const kinetra::human::HumanConstant* human = avatar != nullptr && avatar->IsHuman()
                    ? avatar->m_AvatarHuman.Get()
                    : nullptr;
                StoreRootMotion(job, human != nullptr ? human->m_HumanScale : 1.0f);
            }
        }
        if (job.stepInJob)
            FinishStatePass(job);
        if (job.events == nullptr)
            return;
        for (int32_t i = 0; i < job.sourceCount; ++i)
            if (AnimationPlayable* tree = SourceTree(job.sources[i]))
                tree->CollectClipEventInfos(*job.events, 1.0f);
    }

    // The state pass's main-thread step of an animator that calls nothing out, with no step
    // before it that does: its controllers' counters, no root motion taken by a script.
    static void FinishStatePass(Job& job)
    {
        Animator& a = *job.animator;
        if (!IsBound(a))
            return;
        AdvanceControllerCounters(a);
        a.m_BusyFlags &= ~kAnimatorBusyRootMotion;
        a.m_RootTakenByScript = false;
        if (!a.IsVisible() && job.delta != 0.0f)
            a.m_ForceStatePass = false;
    }

    static void AdvanceControllerCounters(Animator& a)
    {
        for (const HPlayable& handle : a.m_ControllerPlayables)
            if (auto* playable = static_cast<AnimatorControllerPlayable*>(handle.Resolve()))
                playable->AdvanceUpdateCounter();
    }

    // Main thread: the events of every collected window, unless the animator is firing already.
    static void FireAnimationEvents(Job& job)
    {
        Animator& a = *job.animator;
        if ((a.m_BusyFlags & kAnimatorBusyEvents) != 0 || job.events == nullptr)
            return;
        a.m_BusyFlags |= kAnimatorBusyEvents;
        for (const AnimationClipEventInfo& info : *job.events)
        {
            // A handler may destroy the animator or the clip.
            if (!IsLive(job))
                break;
            AnimationEventWindow window;
            window.currentTime = info.time;
            window.previousTime = info.previousTime;
            window.stateContext = const_cast<AnimatorStateInfo*>(&info.stateInfo);
            window.clipContext = const_cast<AnimatorClipInfo*>(&info.clipInfo);
            window.direction = info.speed;
            window.fireZeroTimeOnLastCycle = info.includeEnd;
            if (info.clip != nullptr &&
                Object::FindInstanceIDInMemory(info.clipInfo.clipInstanceID, false) == info.clip)
                info.clip->FireAnimationEvents(window, &a);
        }
        job.events->clear();
        if (Object::FindInstanceIDInMemory(job.animatorID, false) == &a)
            a.m_BusyFlags &= ~kAnimatorBusyEvents;
    }

    static void AnimationWork(Job& job)
    {
        BindStaleTrees(job);
        Animator& a = *job.animator;
        AnimationPlayableEvaluationInput input;
        AnimationPlayable* tree = SourceTree(job.sources[0]);
        if (tree == nullptr)
            return;
        tree->ProcessAnimation(a.m_EvaluationConstant, input, *a.m_EvaluationOutput);
        a.m_Evaluated = true;
    }

    static kinetra::xform GlobalXform(const Transform& transform)
    {
        const Vector3f t = transform.GetPosition();
        const Quaternionf q = transform.GetRotation();
        const Vector3f s = transform.GetLossyScale();
        return kinetra::xform{kinetra::Float3(t.x, t.y, t.z), kinetra::Float4(q.x, q.y, q.z, q.w),
            kinetra::Float3(s.x, s.y, s.z)};
    }

    static void WriteTransformsWork(Job& job)
    {
        Animator& a = *job.animator;
        if (!a.m_Evaluated)
            return;
        Transform* root = a.GetGameObject().QueryComponent<Transform>();
        if (a.m_HasTransformHierarchy)
            animator::WriteTransformValues(*a.m_Bindings, *a.m_EvaluationOutput->values, root, job.changeMask);
        else if (root != nullptr && a.m_ExposedTransforms != nullptr && a.m_ExposedGlobalPose != nullptr)
        {
            animator::WriteExposedTransformValues(*a.m_ExposedTransforms, *a.m_Bindings, *a.m_AvatarConstant,
                *a.m_EvaluationOutput->values, GlobalXform(*root), *a.m_ExposedGlobalPose, job.changeMask);
            a.m_SkeletonPoseWritten = true;
        }
    }

    // The pose pass's main-thread step of an animator with no generic values to set: the root's
    // values, the root being in the job's hierarchy.
    static void ApplyInJob(Job& job)
    {
        if (!job.stepInJob || !IsBound(*job.animator))
            return;
        bool calledOut = false;
        ApplyEvaluatedValues(job, calledOut);
    }

    static void RunRange(void* userData, unsigned)
    {
        Pass& pass = *static_cast<Pass*>(userData);
        while (const JobRange* range = pass.Claim())
            for (int64_t i = range->start; i < range->start + range->count; ++i)
            {
                pass.Mark(pass.jobs[i]);
                pass.work(pass.jobs[i]);
            }
    }

    static void RunGroup(const Pass& pass, int64_t group)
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
    static void RunGroupRange(void* userData, unsigned)
    {
        Pass& pass = *static_cast<Pass*>(userData);
        while (const JobRange* range = pass.Claim())
            for (int64_t g = range->start; g < range->start + range->count; ++g)
                RunGroup(pass, g);
    }

    static int MinimumRange(int n) { return int(std::sqrt(float(n)) + 0.99999994f); }

    // Every job through `work`, in ranges of about sqrt(n) jobs on the workers.
    static void RunParallel(dynamic_array<Job>& jobs, void (*work)(Job&), int32_t stepLimit)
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

    // Jobs sorted by the address of their root hierarchy and cut into runs sharing one.
    struct HierarchyGroups
    {
        dynamic_array<int32_t> order{kMemTempAlloc};
        dynamic_array<int32_t> starts{kMemTempAlloc};
        int32_t largest = 0;
        int count() const { return int(starts.size()) - 1; }
    };

    static void GroupByHierarchy(const dynamic_array<Job>& jobs, HierarchyGroups& groups)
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
    static void RunPerHierarchy(dynamic_array<Job>& jobs, const HierarchyGroups& groups, void (*first)(Job&),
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

    // Trees whose bindings went stale (a state machine attached new clips) are bound again by the
    // job before it reads them; each tree belongs to one job.
    static void BindStaleTrees(Job& job)
    {
        Animator& a = *job.animator;
        for (int32_t s = 0; s < job.sourceCount; ++s)
            if (AnimationPlayable* tree = SourceTree(job.sources[s]))
            {
                BindAnimationPlayableTree(tree, a.m_EvaluationConstant, false);
                if (tree->needsPreProcess)
                    tree->PreProcessAnimation(a.m_EvaluationConstant, nullptr);
            }
    }

    static void Update(PlayableOutput* const* outputs, size_t count, bool statePass, bool posePass, bool manual)
    {
        float delta = 0.0f;
        if (count > 0 && outputs[0] != nullptr && outputs[0]->GetGraph() != nullptr)
            delta = float(outputs[0]->GetGraph()->GetLastDeltaTime());
        const TimeManager* time = GetTimeManagerIfExists();
        const float unscaledDelta = time != nullptr ? time->GetUnscaledDeltaTime() : delta;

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
            if (anyEvents || anyMessages)
            {
                // Handlers may not destroy objects immediately meanwhile.
                const uint32_t restrictions = SetExecutionRestrictions(GetExecutionRestrictions() | 1u);
                for (Job& job : jobs)
                {
                    if (job.events != nullptr && IsLive(job))
                        FireAnimationEvents(job);
                    if (job.sendBehaviourMessages && IsLive(job))
                        SendBehaviourMessages(job, kBehaviourStateEnter | kBehaviourStateExit | kBehaviourStateUpdate,
                            -1);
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
            // With every step run in the jobs, they are not read again.
            const size_t mainSteps = stepLimit == INT32_MAX ? 0 : jobs.size();
            for (size_t j = 0; j < mainSteps; ++j)
            {
                Job& job = jobs[j];
                if (job.stepInJob || !IsLive(job, calledOut))
                    continue;
                ApplyEvaluatedValues(job, calledOut);
            }
        }
    }

    // A script answering "OnAnimatorMove", or a behaviour's "OnStateMove", takes the root's position
    // and rotation over from the animator. Returns whether the animator is still live; `calledOut`
    // is set once a script or message handler ran.
    static bool RootMotionStep(Job& job, bool& calledOut)
    {
        Animator& a = *job.animator;
        a.m_BusyFlags |= kAnimatorBusyRootMotion;
        bool taken = false;
        // Only scripts can release or destroy the animator; without a call it is still live.
        bool called = false;
        GameObject* go = a.GetGameObjectPtr();
        if (go != nullptr && go->WillHandleMessage(kOnAnimatorMove))
        {
            MessageArgument none;
            go->SendMessageAny(kOnAnimatorMove, none);
            taken = true;
            called = true;
        }
        if ((!called || IsLive(job)) && a.m_NeedsBehaviourMessages)
        {
            const uint32_t restrictions = SetExecutionRestrictions(GetExecutionRestrictions() | 1u);
            taken |= SendBehaviourMessages(job, kBehaviourStateMove, -1);
            SetExecutionRestrictions(restrictions);
            called = true;
        }
        calledOut |= called;
        if (called && Object::FindInstanceIDInMemory(job.animatorID, false) != &a)
            return false;
        if (!taken && a.m_ApplyRootMotion && IsBound(a))
        {
            calledOut = true;
            ApplyBuiltinRootMotion(job);
            if (Object::FindInstanceIDInMemory(job.animatorID, false) != &a)
                return false;
        }
        a.m_BusyFlags &= ~kAnimatorBusyRootMotion;
        a.m_RootTakenByScript = taken;
        return IsBound(a);
    }

    // The game object's physics may move itself by the step; otherwise the animator's transform
    // takes the root pose root motion reached.
    static void ApplyBuiltinRootMotion(Job& job)
    {
        Animator& a = *job.animator;
        GameObject* go = a.GetGameObjectPtr();
        if ((a.m_BusyFlags & kAnimatorBusyRootMotion) == 0 || go == nullptr)
            return;
        RootMotionData data;
        data.deltaPosition = a.m_RootMotion.deltaPosition;
        data.targetRotation = NormalizedOrIdentity(a.m_RootMotionTargetRotation);
        data.gravityWeight = a.m_RootMotionGravityWeight;
        data.didApply = false;
        MessageArgument argument(&data, kOnAnimatorMoveBuiltin.parameterType);
        go->SendMessageAny(kOnAnimatorMoveBuiltin, argument);
        if (data.didApply || Object::FindInstanceIDInMemory(job.animatorID, false) != &a)
            return;
        Transform* transform = go->QueryComponent<Transform>();
        if (transform == nullptr)
            return;
        const Vector3f position = a.m_RootMotionTargetPosition;
        const Quaternionf rotation = data.targetRotation;
        if (transform->GetPosition() != position || transform->GetRotation() != rotation)
            transform->SetPositionAndRotation(position, rotation);
    }

    // Sends the masked messages of each state machine's last evaluation to the behaviours of the
    // states on every layer (or the one given) that runs it; true when a behaviour method ran.
    static bool SendBehaviourMessages(Job& job, int32_t mask, int32_t layerFilter)
    {
        if (!job.animator->m_NeedsBehaviourMessages)
            return false;
        bool called = false;
        const dynamic_array<HPlayable> playables(job.animator->m_ControllerPlayables, kMemTempAlloc);
        for (const HPlayable& handle : playables)
        {
            auto* playable = static_cast<AnimatorControllerPlayable*>(handle.Resolve());
            const kinetra::controller::ControllerConstant* constant = playable != nullptr
                ? playable->GetControllerConstant()
                : nullptr;
            if (constant == nullptr || !playable->IsValid() || !playable->GetBehaviourPlayer().HasBehaviours())
                continue;
            for (uint32_t machine = 0; machine < constant->m_StateMachineArray.count; ++machine)
                for (uint32_t layer = 0; layer < constant->m_LayerArray.count; ++layer)
                {
                    if (layerFilter != -1 && int32_t(layer) != layerFilter)
                        continue;
                    const kinetra::controller::LayerConstant* layerConstant = constant->m_LayerArray[layer].Get();
                    if (layerConstant == nullptr || layerConstant->m_StateMachineIndex != machine)
                        continue;
                    // Scripts may destroy the animator, its graph or the controller's memory.
                    if (!IsLive(job) || handle.Resolve() != playable || !playable->IsValid())
                        return called;
                    StateMachineMessageRecord record;
                    if (!playable->GetStateMachineMessages(machine, record))
                        continue;
                    const struct
                    {
                        int32_t messages;
                        int32_t selector;
                    } sends[] = {
                        {record.current, record.stateChanged ? kStateInfoPrevious : kStateInfoCurrent},
                        {record.interrupted, kStateInfoSavedNext},
                        {record.next, record.stateChanged ? kStateInfoCurrent : kStateInfoNext},
                    };
                    for (const auto& send : sends)
                    {
                        const int32_t bits = send.messages & mask;
                        if (bits == 0)
                            continue;
                        if (!IsLive(job) || handle.Resolve() != playable || !playable->IsValid())
                            return called;
                        AnimatorStateInfo info;
                        if (!playable->GetAnimatorStateInfo(int32_t(layer), send.selector, info))
                            continue;
                        called |= playable->GetBehaviourPlayer().FireStateBehaviour(info, int32_t(layer), bits);
                    }
                }
        }
        return called;
    }

    // Generic values are set through their targets' properties, which may call out.
    static void ApplyEvaluatedValues(Job& job, bool& calledOut)
    {
        Animator& a = *job.animator;
        GameObject* go = a.GetGameObjectPtr();
        if (go == nullptr || !go->IsActive() || !a.m_Initialised || !a.m_Evaluated)
            return;
        a.m_BusyFlags |= kAnimatorBusyApplying;
        const kinetra::ValueArray& values = *a.m_EvaluationOutput->values;
        const animator::AnimatorBindings& bindings = *a.m_Bindings;
        calledOut |= bindings.floatCurveCount != 0 || bindings.intCurveCount != 0 ||
            bindings.objectReferenceCurveCount != 0;
        animator::WriteFloatValues(*a.m_Bindings, values);
        if (IsLive(job, calledOut))
        {
            animator::WriteObjectReferenceValues(*a.m_Bindings, values);
            animator::WriteIntValues(*a.m_Bindings, values);
            if (Transform* root = go->QueryComponent<Transform>())
                animator::WriteRootTransformValues(*a.m_Bindings, values, *root,
                    a.m_ApplyRootMotion || a.m_RootTakenByScript, job.changeMask);
            if (job.delta != 0.0f)
                a.m_ForceStatePass = false;
        }
        if (!calledOut || Object::FindInstanceIDInMemory(job.animatorID, false) == &a)
            a.m_BusyFlags &= ~kAnimatorBusyApplying;
    }
};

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
