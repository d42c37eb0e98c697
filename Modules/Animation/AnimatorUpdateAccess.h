// The animator update's jobs and passes: a friend of the animator, its steps defined in
// AnimatorUpdate.cpp (collecting and running the passes) and AnimatorUpdateSteps.cpp (each
// animator's steps).
#pragma once

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "Modules/Animation/Animator.h"
#include "Runtime/Jobs/JobBatch.h"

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
        // The first sources inline; an animator with more outputs keeps the rest in `moreSources`
        // (temporary memory the pass frees with `ReleaseSources`).
        static constexpr int32_t kInlineSources = 4;
        Source sources[kInlineSources];
        int32_t sourceCount = 0;
        Source* moreSources = nullptr;
        int32_t moreCapacity = 0;

        Source& SourceAt(int32_t i) { return i < kInlineSources ? sources[i] : moreSources[i - kInlineSources]; }
        const Source& SourceAt(int32_t i) const
        {
            return i < kInlineSources ? sources[i] : moreSources[i - kInlineSources];
        }
        // Appends `source`, or puts it first with the others moved up.
        void AddSource(const Source& source, bool first);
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
        // Pose pass: the animator poses a humanoid, whose IK passes call scripts.
        bool human = false;
        // State pass: the animator's own jobs must finish first.
        bool syncFence = false;
        // State pass: the root-motion pass evaluated the trees (the root's values are there).
        bool rootEvaluated = false;
        uint32_t rootBindingsBuild = 0;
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
    static void ReleaseSources(dynamic_array<Job>& jobs);
    static bool IsBound(const Animator& animator);
    static bool IsLive(const Job& job);
    // Only code called out of the update (scripts, message handlers, animated property setters) can
    // destroy an animator; until some ran, a collected animator is known to exist.
    static bool IsLive(const Job& job, bool calledOut) { return calledOut ? IsLive(job) : IsBound(*job.animator); }

    static AnimationPlayable* SourceTree(const Source& source);
    static Job MakeJob(Animator* animator, const Source& source, bool statePass, bool rootMotionApplied, float delta,
        float unscaledDelta, Transform* transform);
    static bool Culled(const Animator& animator, bool statePass);
    static AnimationPlayableOutput* UpdatedOutput(PlayableOutput* outputPointer, bool manual);
    static bool CollectOutput(PlayableOutput* outputPointer, bool statePass, bool manual, float delta,
        float unscaledDelta, Job* jobs, size_t jobCount, Job& job);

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

    static bool NeedsInitialization(PlayableOutput* outputPointer);
    static void InitializeAnimators(PlayableOutput* const* outputs, size_t count);
    static void CollectSerially(PlayableOutput* const* outputs, size_t count, bool statePass, bool manual, float delta,
        float unscaledDelta, dynamic_array<Job>& jobs, Summary& summary);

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

    static bool MayHandleMessage(const GameObject& go, const MessageIdentifier& message);
    static CollectResult TryCollectOutput(PlayableOutput* outputPointer, bool statePass, bool manual, float delta,
        float unscaledDelta, Job& job);
    static void CollectJobs(PlayableOutput* const* outputs, size_t count, bool statePass, bool manual, float delta,
        float unscaledDelta, dynamic_array<Job>& jobs, dynamic_array<JobStorage>& storage, Summary& summary);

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

    static void CollectRange(void* userData, unsigned);
    static Quaternionf NormalizedOrIdentity(const Quaternionf& q);
    static Vector3f Scaled(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z); }

    static void StoreRootMotion(Job& job, float humanScale);
    // The stored step corrected so that the matched target reaches its pose at the target time.
    static void CorrectRootTowardTarget(Job& job, float humanScale);
    static void CorrectHumanPivot(Job& job, float humanScale);
    // What the walk over the sources adds up: the per-value weights of the accumulated values, the
    // sources' total weight and the weight of those that wrote a human pose.
    struct BlendSums
    {
        kinetra::ValueArrayWeight* weights = nullptr;
        float total = 0.0f;
        float poseTotal = 0.0f;
    };
    // What one pass does around each source's playable pass: `reset` readies the animator's result,
    // `prepare` clears the output a source is evaluated into (unless its port keeps it), `finish`
    // gives the requested values the source did not write their defaults, and `begin`, `blend` and
    // `end` add outputs up by weight into a sum.
    struct PassSteps
    {
        void (*reset)(AnimationPlayableEvaluationOutput& result);
        void (*prepare)(const AnimationPlayableEvaluationConstant& constant,
            const AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output);
        void (AnimationPlayable::*pass)(const AnimationPlayableEvaluationConstant& constant,
            const AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output);
        void (*finish)(const AnimationPlayableEvaluationConstant& constant,
            const AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output);
        void (*begin)(const AnimationPlayableEvaluationConstant& constant,
            const AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& sum);
        void (*blend)(const AnimationPlayableEvaluationConstant& constant,
            const AnimationPlayableEvaluationInput& input, const AnimationPlayableEvaluationOutput& source,
            AnimationPlayableEvaluationOutput& sum, BlendSums& sums, float weight);
        void (*end)(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
            AnimationPlayableEvaluationOutput& sum, const BlendSums& sums);
    };
    static const PassSteps kRootMotionSteps;
    static const PassSteps kAnimationSteps;
    // Every live source of the job into `result`, in list order; false when none was live.
    static bool EvaluateAnimatorOutputs(Job& job, AnimationPlayableEvaluationInput& input,
        AnimationPlayableEvaluationOutput& result, const PassSteps& steps);
    static void EvaluateSource(Job& job, const Source& source, AnimationPlayable& tree,
        AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output, const PassSteps& steps);
    static void RootMotionWork(Job& job);
    static void FinishStatePass(Job& job);
    static void AdvanceControllerCounters(Animator& a);
    static void FireAnimationEvents(Job& job);
    static void AnimationWork(Job& job);
    static kinetra::xform GlobalXform(const Transform& transform);
    static void WriteTransformsWork(Job& job);
    static void WriteExposedTransforms(Job& job);
    static void ApplyInJob(Job& job);
    static void RunRange(void* userData, unsigned);
    static void RunGroup(const Pass& pass, int64_t group);
    static void RunGroupRange(void* userData, unsigned);
    static int MinimumRange(int n) { return int(std::sqrt(float(n)) + 0.99999994f); }

    static void RunParallel(dynamic_array<Job>& jobs, void (*work)(Job&), int32_t stepLimit);

    // Jobs sorted by the address of their root hierarchy and cut into runs sharing one.
    struct HierarchyGroups
    {
        dynamic_array<int32_t> order{kMemTempAlloc};
        dynamic_array<int32_t> starts{kMemTempAlloc};
        int32_t largest = 0;
        int count() const { return int(starts.size()) - 1; }
    };

    static void GroupByHierarchy(const dynamic_array<Job>& jobs, HierarchyGroups& groups);
    static void RunPerHierarchy(dynamic_array<Job>& jobs, const HierarchyGroups& groups, void (*first)(Job&),
        void (*work)(Job&), void (*last)(Job&), int32_t stepLimit);
    static void BindStaleTrees(Job& job);
    static void Update(PlayableOutput* const* outputs, size_t count, bool statePass, bool posePass, bool manual);
    static bool RootMotionStep(Job& job, bool& calledOut);
    static void WriteRootValues(Job& job);
    static void ApplyBuiltinRootMotion(Job& job);
    static bool SendBehaviourMessages(Job& job, int32_t mask, int32_t layerFilter);
    static void ApplyEvaluatedValues(Job& job, bool& calledOut);

    // Humanoids (AnimatorHumanoidSteps.cpp): the evaluated human pose retargeted onto the avatar's
    // skeleton, the IK solve, the skeleton written to the transforms, and the IK passes that let
    // scripts and behaviours set goals.
    static void RetargetHuman(Job& job);
    static void SolveHumanIK(Job& job);
    static void WriteHumanSkeleton(Job& job);
    static bool LayerNeedsIK(const Animator& a, int32_t layer);
    static void IKStep(Job& job, int32_t layer);
    static void RunIKPasses(dynamic_array<Job>& jobs, bool& calledOut);
};
