// The particle system component: its runtime state, playback (play, stop, clear), queries,
// culling, stop actions, its stored form, and the per-frame update of all systems on worker jobs.
#pragma once

#include <cmath>
#include <cstdint>
#include <mutex>

#include "Modules/ParticleSystem/Modules/ModuleUpdateContext.h"
#include "Modules/ParticleSystem/Modules/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleSystemEmitParams.h"
#include "Modules/ParticleSystem/ParticleSystemModuleSet.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemReadOnlyState.h"
#include "Modules/Physics2D/Public/Physics2DParticleTypes.h"
#include "Runtime/Camera/IRaycast.h"
#include "Runtime/GameObjects/Component.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Random/rand.h"

class BaseRenderer;
class Transform;
class ParticleSystem;
class ParticleSystemRenderer;
struct RenderNodePrepareContext;

enum ParticleSystemUpdateFlags : int32_t
{
    kParticleUpdateFixedStep = 1,
    kParticleUpdateProcedural = 2,
    kParticleUpdateNoStepEnlargement = 4,
};

enum ParticleSystemSimulateFlags : int32_t
{
    kParticleSimulateFixedStep = 1,
    kParticleSimulateRestart = 2,
    kParticleSimulateExtraSpan = 4,
};

enum ParticleSystemPlayState : uint32_t
{
    kParticleSystemStopped = 0,
    kParticleSystemPlaying = 1,
    kParticleSystemPaused = 2,
};

// Runtime state of one system; never stored.
struct ParticleSystemState
{
    float accumulatedTime = 0.0f;
    float startDelayRemaining = 0.0f;
    uint32_t playState = kParticleSystemStopped;
    bool needRestart = true;
    bool emissionStopped = false;
    uint64_t collisionQueryBudget = 0;
    uint64_t collisionQueryStart = 0;
    bool isSubEmitter = false;
    bool proceduralCapable = true;
    bool scriptEmitted = false;
    bool needsRendererRefresh = false;
    bool emitted3DRotation = false;
    bool emitted3DSize = false;
    bool culled = false;
    bool resetEmitterPosition = true;
    double cullTime = 0.0;
    double stopTime = 0.0;
    int32_t loopCount = 0;
    Matrix4x4f localToWorld;
    Matrix4x4f emitterToWorld;
    Matrix4x4f worldToLocal;
    // The transform's own local rotation.
    Matrix3x3f emitterRotation;
    Vector3f previousEmitterPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f emitterVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    // The body the emitter rides on, when its velocity replaces the transform's difference.
    bool hasRigidbodyVelocity = false;
    Vector3f rigidbodyPreviousPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f rigidbodyPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f rigidbodyVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f emitterScale = Vector3f(1.0f, 1.0f, 1.0f);
    Vector3f simulationScale = Vector3f(1.0f, 1.0f, 1.0f);
    float maxScriptEmittedSize = 0.0f;
    float playbackTime = 0.0f;
    uint32_t ringBufferIndex = 0;
    ParticleSystemEmissionState emissionState;
    // This frame's time step, taken when the update was scheduled.
    float deltaTime = 0.0f;
    double frameTime = 0.0;
    // The update's flags (ParticleSystemUpdateFlags): a fixed step while the world is not playing;
    // the running update's flags while it runs.
    int32_t updateFlags = 0;

    // Procedural runs: the particles owed, regenerated after the sub-steps.
    dynamic_array<PendingEmission> pendingEmissions{kMemParticles};
    Vector3f boundsMin = Vector3f(INFINITY, INFINITY, INFINITY);
    Vector3f boundsMax = Vector3f(-INFINITY, -INFINITY, -INFINITY);
    // Forces of world collisions on bodies, gathered by the step and applied on the main thread after it.
    dynamic_array<ParticleForce> collisionForces{kMemParticles};
    dynamic_array<ParticleForce2D> collisionForces2D{kMemParticles};
    // The update's gathered module inputs: filled before the update is scheduled, released once it is done.
    ModuleUpdateContext moduleContext;
    // Held while the system's particles change in an update job: its own update, or a parent's
    // sub-emitter event emitting into it.
    std::mutex updateMutex;

    ParticleSystemState();
};

// The emission state one sub-emitter event counts with: a spacing (0 on entry), the carried
// fraction of a particle, and the words of the event's generator.
struct SubEmitterEmissionRecord
{
    float spacing = 0.0f;
    float accumulator = 0.0f;
    uint32_t x = 0, y = 0, z = 0, w = 0;

    // Generator words from one seed, as Rand seeds them.
    void Seed(uint32_t seed);
};

// What one sub-emitter event hands to the sub-emitter system.
struct SubEmitterRequest
{
    ParticleSystemEmissionState* emission = nullptr;
    // The parent particle in world space.
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f velocity = Vector3f(0.0f, 0.0f, 0.0f);
    EmissionOverrides overrides;
    int total = 0;
    int rateCount = 0;
    float span = 0.0f;
    float startTime = 0.0f;
    float endTime = 0.0f;
    // The parent's simulation time of this update not yet stepped.
    float remainingTime = 0.0f;
    // The parent update's flags.
    int32_t updateFlags = 0;
};

// What one update of one system works with.
struct ParticleSystemUpdateData
{
    ParticleSystem* system = nullptr;
    ParticleSystemReadOnlyState* readOnlyState = nullptr;
    ParticleSystemState* state = nullptr;
    // The frame's time in seconds before the simulation speed (0 when not playing).
    float deltaTime = 0.0f;
    int32_t updateFlags = 0;
};

class ParticleSystem : public Component
{
    LUDEX_DECLARE_OBJECT(ParticleSystem, Component)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    ParticleSystem(MemLabelId label, ObjectCreationMode mode);
    ~ParticleSystem() override;

    static void InitializeClass();
    // The particle renderers' prepare callback (registered by the manager): the transform pass, then
    // the geometry jobs of the renderers for the camera.
    static void BeforeRenderCallback(BaseRenderer** renderers, int32_t count, const RenderNodePrepareContext& context);
    // Refreshes the transform caches of the listed systems that follow another transform or were asked
    // to (a reset emitter position, a renderer refresh), skipping those whose step is running; with
    // notifyRenderers a system's renderer also refreshes its bounds when it was asked to.
    static void UpdateAllTransforms(bool notifyRenderers);
    // A system whose bounds changed while it was not stepped has its renderer refresh them.
    void RefreshRendererIfAsked();
    static void CleanupClass();

    void AwakeFromLoad(int32_t awakeMode) override;
    void CheckConsistency() override;
    void Reset() override;
    // The second reset of a component being added: a game object without a particle renderer gets one.
    void ResetOnCreate() override;
    void Deactivate(int32_t deactivateMode) override;

    // Reset to defaults: main settings, a fresh random seed, then every module.
    void ResetToDefaults();

    void Play(bool allowPrewarm);
    // 0: stop emitting and clear; 1: stop emitting, particles live on.
    void Stop(int stopBehavior);
    void Clear();
    bool IsPlaying() const;
    bool IsStopped() const;
    bool IsAlive(double time) const;
    int GetEffectiveCullingMode() const;
    void Cull();
    // The renderer became visible: resume, catching up the culled span in culling mode 1, or end a
    // system that died while culled.
    void Uncull();
    // Culls the system when its renderer is in the renderer scene but not visible, unless it is
    // culled already or always simulates (effective culling mode 3).
    void CheckCulling();
    // The renderer's visibility notices.
    void BecameVisible();
    void BecameInvisible();

    static void PlayRecursive(Transform& transform, bool withChildren);
    static void StopRecursive(Transform& transform, bool withChildren, int stopBehavior);
    static void ClearRecursive(Transform& transform, bool withChildren);

    // Waits for this system's update job and folds its results in; with all, also every particle job.
    static void SyncJobs(ParticleSystem& system, bool all);
    static void SyncAllJobs();
    // Player-loop steps.
    static void BeginUpdateAll();
    // One update job per listed system for a frame of these time steps; sub-emitters wait for their parent.
    static void ScheduleAllUpdates(float deltaTime, float unscaledDeltaTime);
    static void EndUpdateAll();
    // The end-of-update step's "has work" word: true while a system is listed (the step visits
    // only the listed systems).
    static const bool* GetAnySystemListedWord();
    // Finishes every pending update (called before culling reads particle data).
    static void SyncAllSystems();

    void AddToManager();
    void RemoveFromManager();
    int32_t GetManagerIndex() const { return m_ManagerIndex; }

    // 1 for a shape that follows another renderer, 2 for a custom simulation space, else 0.
    int GetSimulationSpaceKind() const;
    // Refreshes the simulation matrices from the transforms by the scaling mode and simulation space.
    void UpdateTransform();
    // The transform interests, on while the system plays: its position, rotation and scale changes (the
    // renderer's update refreshes the system's transforms first), and its hierarchy (systems added below it
    // take its play-on-awake).
    static void RegisterTransformInterest();
    static void UnregisterTransformInterest();
    void SetTransformInterest(bool on);
    // The change bit of the position, rotation and scale interest; 0 before the class registers it.
    static uint64_t GetTRSInterestMask();
    // Fills the module context of the next update (external-force sources); main thread.
    void PrepareModuleContext();
    // The renderer's settings the bounds read (an empty view without a renderer).
    void FillBoundsRendererView(ParticleBoundsRendererView& view) const;
    // UpdateBounds for a caller on the main thread outside an update.
    void UpdateBoundsOnMainThread();
    void ReleaseModuleContext();

    // The live sub-emitters of the sub-emitter module, by event type and instance ID, without repeats.
    void CollectSubEmitters(dynamic_array<ParticleSystem*>& out) const;
    // Performs one sub-emitter event's request on this system: start values from the request,
    // placed at the parent particle facing along its motion, then caught up to the parent's time.
    void EmitFromParticle(const SubEmitterRequest& request);

    size_t GetParticleCount() const { return m_Particles->array_size(); }
    ParticleSystemParticles& GetParticles() { return *m_Particles; }
    ParticleSystemReadOnlyState& GetReadOnlyState() { return *m_ReadOnlyState; }
    // Main settings as animation writes them: speed clamped to [0, 100]; a new start delay is drawn
    // again from the curve.
    bool GetLooping() const;
    void SetLooping(bool looping);
    float GetSimulationSpeed() const;
    void SetSimulationSpeed(float speed);
    float GetStartDelay() const;
    void SetStartDelay(float delay);
    ParticleSystemModuleSet& GetModules() { return *m_Modules; }
    ParticleSystemState& GetState() { return *m_State; }
    const ParticleSystemState& GetState() const { return *m_State; }
    bool IsJobPending() const { return m_JobPending; }
    // Shares the quality level's particle sweep budget among the systems that collide with the world.
    static void AssignCollisionBudgets(const dynamic_array<ParticleSystem*>& systems, int32_t total);
    int32_t GetCollisionQueryBudget() const { return m_CollisionQueryBudget; }
    ParticleBufferContext MakeBufferContext();

    // The update job of one system: one simulation step over this frame's time.
    static void UpdateJob(void* system);

    template<class TransferFunction>
    void TransferModules(TransferFunction& transfer);

    // ---- Simulation ----
    // One update: emitter velocity, sub-steps with emission and the module passes, then the bounds.
    static void Update(ParticleSystemUpdateData& data, int32_t collisionBudget);
    // A synchronous update of `time` seconds while playing (0 otherwise).
    static void UpdateImmediate(ParticleSystem& system, int32_t updateFlags, int32_t collisionBudget, float time);
    void UpdateSimulation(ParticleSystemUpdateData& data, float maximumStep);
    // One sub-step of h seconds over [first, end).
    void UpdateParticles(ParticleSystemUpdateData& data, size_t first, size_t end, float h);
    void UpdateModulesBeforeIntegration(ParticleSystemUpdateData& data, size_t first, size_t end, const float dt[4],
        bool firstCall);
    void UpdateModulesAfterIntegration(ParticleSystemUpdateData& data, size_t first, size_t end, float h);
    void UpdateSizes(size_t first, size_t end);
    // Whether a module reads sizes during the sub-steps, so sizes are evaluated in each of them.
    bool SizesInSubSteps() const;
    // Synchronous simulation of `time` seconds (flags: ParticleSystemSimulateFlags); leaves the system paused.
    void Simulate(int32_t flags, float time);
    // The span to simulate for a restart at time x; false when nothing would be alive or the
    // fixed step no longer moves the times (logged).
    bool ComputeSimulationSpan(float x, float& span);
    // Sub-emitter levels below a root that are stepped (and counted) at most.
    static constexpr int kMaxSubEmitterDepth = 16;
    // total plus the longest start lifetimes down the chains of sub-emitters below this system.
    float SubEmitterLifetimeChain(float total, int depth) const;
    void RefreshSubEmitterBounds();
    void UpdateBounds();
    // The largest size over the axes: start size times the size modules' largest factors (times the
    // mesh extent in mesh mode).
    float LargestParticleSize(const ParticleBoundsRendererView& view) const;
    void ReserveParticles();
    void AdvancePlaybackTime(float dt);
    // Procedural mode: records the particles of a sub-step instead of emitting them, then
    // regenerates them all in closed form after the sub-steps.
    void RecordProceduralEmission(int total, int rateCount, float endTime, float emittingTime);
    void ProceduralUpdate();
    // Render-time colours: the start colours times the colour modules (over lifetime, then by speed),
    // one per particle (rounded up to four), converted from sRGB to linear when asked.
    static void UpdateRenderModules(const ParticleSystemModuleSet& modules, const ParticleSystemParticles& ps,
        ColorRGBA32* colors, bool linear);

    // ---- Emission ----
    // Gives the buffer the optional arrays the enabled modules need.
    void UpdateParticleArrays();
    // The same before a script emission, with the renderer's needs read on the main thread.
    void UpdateParticleArraysForScript();
    // Creates `total` particles due in the step of dt ending at playback time endTime; the first
    // rateCount are spread over the step, the rest are emitted at its end.
    void SpawnParticles(ParticleSystemUpdateData& data, int rateCount, int total, float endTime, float dt,
        float extraTime);
    // Where and when new particles start: the emission state spreading them, the emission transform
    // and velocity, the normalised times of the step's start and end, the step and the time after it.
    struct SpawnSource
    {
        const ParticleSystemEmissionState* emission;
        Matrix4x4f transform;
        Vector3f velocity;
        float startTime, endTime;
        float dt, extraTime;
        bool inherit;
        bool computeAxis;
    };
    // Start values, shape placement and the catch-up of the added particles [a, a + added).
    void InitializeNewParticles(ParticleSystemUpdateData& data, const SpawnSource& source, size_t a, size_t added,
        int rateCount);
    // Removes the new particles [a, end) whose life ended in their catch-up; returns how many.
    size_t KillExpiredNewParticles(size_t a, size_t end);
    void ApplyStartSpeedAndInheritVelocity(size_t first, size_t end, const Vector3f& emitterVelocity,
        const float times[4], bool applyStartSpeed, bool inherit);
    void SetParticlesFromScript(const Particle* records, size_t count, size_t first);
    // Particles [first, first + count) as script records, defaults for the arrays the buffer lacks;
    // the range is cut to the live particles. Answers how many were written.
    size_t CopyToScriptParticles(size_t first, size_t count, Particle* out) const;
    // Script emission: a count, a count with parameters, one record (changed in place).
    void Emit(int count);
    void EmitWithParams(const EmitParams& params, int count);
    void EmitOld(Particle& record);
    // Makes a stopped system play without emission of its own.
    void StartForEmit();

private:
    // The last step of Play: joins the manager, or stays culled.
    void EnlistAfterPlay();
    // One system's update and the fence it waits for (none for a root); depth counts sub-emitter levels.
    struct UpdateEntry
    {
        ParticleSystem* system;
        const JobFence* dependency;
        int depth;
    };
    // A sub-emitter of `parent` already stepped under another root this frame: it cannot be the child
    // of both parents.
    struct SharedSubEmitter
    {
        ParticleSystem* parent;
        ParticleSystem* subEmitter;
    };
    static void MarkSubEmitters(const dynamic_array<ParticleSystem*>& systems);
    // The root and every sub-emitter level below it, each after the deepest parent that drives it;
    // sub-emitters scheduled under an earlier root go to `shared` instead.
    static void CollectUpdateEntries(ParticleSystem& root, const dynamic_array<ParticleSystem*>& scheduled,
        dynamic_array<UpdateEntry>& entries, dynamic_array<SharedSubEmitter>& shared);
    // Before `parent`'s job: each such sub-emitter is logged and its own job waited for, so the parent
    // does not emit into it while it steps.
    static void SettleSharedSubEmitters(const ParticleSystem& parent, const dynamic_array<SharedSubEmitter>& shared);
    static bool IsAncestorEntry(const dynamic_array<UpdateEntry>& entries, size_t e, const ParticleSystem* system);
    void PrepareAsSubEmitter(double now);
    void ResetRandomSeeds();
    // Reads the velocity of the non-kinematic body on the object or its ancestors, when the system
    // asks for it and the world plays.
    void UpdateRigidbodyVelocity();
    // The seeded generators of the modules, from the system's seed.
    void SeedModuleRandoms();
    void ResetStartDelay();
    void FinishUpdate();
    void ApplyCollisionForces();

    void SendCollisionMessages();
    // "OnParticleTrigger" while the trigger module is enabled; the trigger lists are emptied after it.
    void SendTriggerMessage();
    void RunStopAction();
    bool IsProceduralCapable() const;
    ParticleSystemRenderer* GetRenderer() const;

    ParticleSystemParticles* m_Particles;
    ParticleSystemReadOnlyState* m_ReadOnlyState;
    ParticleSystemState* m_State;
    ParticleSystemModuleSet* m_Modules;
    int32_t m_ManagerIndex;
    bool m_JobPending;
    JobFence m_UpdateFence;
    // World collision queries: the quality last seen, the frames between queries at the lowest
    // quality and the count down to the next, and this frame's budget of swept particles.
    int32_t m_CollisionQualitySeen = 0;
    int32_t m_CollisionRefreshInterval = 0;
    int32_t m_CollisionRefreshCountdown = 0;
    int32_t m_CollisionQueryBudget = 0;
};

// The systems stepped every frame, their fences and the generator of automatic seeds.
struct ParticleSystemManager
{
    ParticleSystemManager();

    dynamic_array<ParticleSystem*> systems;
    Rand random;
};

// The longest sub-step for a frame of dt: the fixed step in fixed-step mode (0.02 while the world
// is not playing), else dt split evenly into steps no longer than the maximum particle time step.
float GetMaximumParticleStep(int32_t updateFlags, float dt, float fixedDeltaTime, float maximumParticleTimestep,
    bool worldPlaying);
// The time manager's fixed step, its real-time span for a system on unscaled time.
float FixedParticleStep(const ParticleSystemReadOnlyState& settings);
// A long backlog (remaining time) steps faster: over 10 s by 1 s, over 5 s by 0.2 s, both at most the
// system's length, unless the previous step was longer already; else the step stays.
float EnlargedParticleStep(float remaining, float previous, float step, float length);

// One sRGB channel in linear space, in [0, 1] (fast power approximations).
float SrgbByteToLinear(uint8_t value);

// Null before class initialisation and after clean-up.
ParticleSystemManager* GetParticleSystemManager();

// One event of the parent particle `parent` for entry `entry` of the context's list of `type`: the
// probability test, the counts from the target's emission module (rates over the elapsed window for
// births, the first burst for the other events), the inherited values, and the emission into the
// target. Times: elapsed seconds of the window, normalised times, and the target's longest elapsed time.
void EmitSubEmitterParticles(SubEmitterEmissionRecord& record, const ModuleUpdateContext& context,
    ParticleSystemParticles& ps, int type, int entry, size_t parent, float previousElapsed, float currentElapsed,
    float previousNormalized, float currentNormalized, float maximumElapsed);
// The death event of particle `index` for every death sub-emitter of the context.
void TriggerDeathSubEmitters(const ModuleUpdateContext& context, ParticleSystemParticles& ps, size_t index);
// Particle i of the buffer as a script record (see ParticleSystem::CopyToScriptParticles).
void ReadScriptParticle(const ParticleSystemParticles& ps, size_t i, Particle& out);
