/*
 * Owns a particle system's settings, run state, modules and particle buffer, and moves the
 * component between playing, stopped and culled. Play, Stop, Clear, Cull and Uncull meet in the
 * shared run state: needRestart chooses between restart and resume, emissionStopped lets Clear end
 * playback, and cullTime and stopTime feed IsAlive. Systems to be stepped are listed in one global
 * manager, which InitializeClass must create first. Before an update, PrepareModuleContext gathers
 * renderer, collision and sub-emitter data. The recursive calls walk a transform tree and sync a
 * system's jobs before they change it.
 */
#include "Modules/ParticleSystem/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Modules/ParticleSystem/ParticleSystemGeometryJob.h"
#include "Modules/ParticleSystem/ParticleSystemInternal.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Modules/Physics/Public/PhysicsModule.h"
#include "Modules/Physics2D/Public/Physics2DModule.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TransferNameConversions.h"
#include "Runtime/Transform/Transform.h"

LUDEX_IMPLEMENT_CLASS_FULL_IN_MODULE(ParticleSystem, Component, 198, "", "ParticleSystem",
    &ProduceObjectOfType<ParticleSystem>, false, true, &ParticleSystem::InitializeClass, nullptr,
    &ParticleSystem::CleanupClass)
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(ParticleSystem)

namespace
{
    constexpr const char* kParticleSystemSource = "Modules/ParticleSystem/ParticleSystem";

    // Null before InitializeClass and after CleanupClass, so GetParticleSystemManager can return
    // null, and the code that lists or seeds systems tests it first.
    ParticleSystemManager* g_Manager = nullptr;
    // The end-of-update step's word: a system is listed.
    bool s_AnySystemListed = false;

    // Starts a new generator from the seed at each call and takes its first number, so one seed
    // gives one value and no module's random stream moves on.
    float FirstRandom(uint32_t seed)
    {
        Rand r(seed);
        return r.GetFloat();
    }

    // Allocates raw memory and constructs the object in place. Such an object must go back through
    // DeleteWithLabel with the same label, since plain delete would hand the memory to another
    // allocator.
    template<class T, class... Args>
    T* NewWithLabel(MemLabelId label, size_t alignment, Args&&... args)
    {
        void* memory = MallocInternal(sizeof(T), alignment, label, kAllocateOptionNone, kParticleSystemSource,
            __LINE__);
        return new (memory) T(std::forward<Args>(args)...);
    }

    // Destroys, then frees; null is accepted. T must be the type that was built, as its destructor
    // is called directly.
    template<class T>
    void DeleteWithLabel(T* object, MemLabelId label)
    {
        if (!object)
            return;
        object->~T();
        FreeWithLabel(object, label);
    }
}

// The matrices start as identity because UpdateTransform returns early when there is no transform,
// and they would then be read unset.
ParticleSystemState::ParticleSystemState()
{
    localToWorld.SetIdentity();
    emitterToWorld.SetIdentity();
    worldToLocal.SetIdentity();
    emitterRotation.SetIdentity();
}

ParticleSystemManager::ParticleSystemManager() : systems(kMemManager), random(0)
{
    // RemoveFromManager does not shrink a list whose capacity is 32 or less, so a small scene
    // keeps this block.
    systems.reserve(32);
    GenerateRandomSeed128(&random);
    GlobalCallbacks::Get().prepareRenderers[kRendererParticleSystem].Register(&ParticleSystem::BeforeRenderCallback);
}

ParticleSystemManager* GetParticleSystemManager()
{
    return g_Manager;
}

// The manager is made only if there is none. Its constructor also registers the render callback,
// so a second manager would register it twice.
void ParticleSystem::InitializeClass()
{
    AddFieldRenameConversion("ParticleSystem", "speed", "simulationSpeed");
    if (!g_Manager)
        g_Manager = NewWithLabel<ParticleSystemManager>(kMemManager, 64);
    RegisterTransformInterest();
}

// The callback is unregistered first, so rendering cannot call in once the manager is gone.
// Clearing the pointer keeps RemoveFromManager off the deleted list and lets InitializeClass build
// a new manager.
void ParticleSystem::CleanupClass()
{
    GlobalCallbacks::Get().prepareRenderers[kRendererParticleSystem].Unregister(&ParticleSystem::BeforeRenderCallback);
    UnregisterTransformInterest();
    DeleteWithLabel(g_Manager, kMemManager);
    g_Manager = nullptr;
    s_AnySystemListed = false;
}

// Hands out the address and not the value, so a caller can keep it and read the current state
// later. AddToManager and RemoveFromManager keep the word in step with the list.
const bool* ParticleSystem::GetAnySystemListedWord()
{
    return &s_AnySystemListed;
}

// Builds the four owned blocks with the component's memory label, which the destructor uses again
// to free them. An m_ManagerIndex of -1 means the system is not in the manager's list.
ParticleSystem::ParticleSystem(MemLabelId label, ObjectCreationMode mode)
    : Component(label, mode)
    , m_Particles(nullptr)
    , m_ReadOnlyState(nullptr)
    , m_State(nullptr)
    , m_Modules(nullptr)
    , m_ManagerIndex(-1)
    , m_JobPending(false)
{
    m_State = NewWithLabel<ParticleSystemState>(label, 8);
    m_ReadOnlyState = NewWithLabel<ParticleSystemReadOnlyState>(label, 16, label);
    m_Modules = NewWithLabel<ParticleSystemModuleSet>(label, 16, label);
    m_Particles = NewWithLabel<ParticleSystemParticles>(label, 16, label);
}

ParticleSystem::~ParticleSystem()
{
    // A pending update job may still use the blocks freed below, so it has to finish first.
    if (m_JobPending)
    {
        SyncFence(m_UpdateFence);
        m_JobPending = false;
    }
    // The list holds raw pointers: a system left in it would be reached after its memory is gone.
    RemoveFromManager();
    m_Modules->lights.ReleaseAll();
    const MemLabelId label = GetMemoryLabel();
    DeleteWithLabel(m_State, label);
    DeleteWithLabel(m_ReadOnlyState, label);
    // The renderer's geometry jobs may still hold the buffer; the last holder frees it and the modules.
    if (m_Particles->Release())
    {
        DeleteWithLabel(m_Particles, label);
        DeleteWithLabel(m_Modules, label);
    }
}

void ParticleSystem::Reset()
{
    Super::Reset();
    ResetToDefaults();
}

// Adds a renderer when the object lacks one and keeps an existing one. A failed add is only logged
// and the system lives on without a renderer, which is one reason why GetRenderer's callers test
// for null.
void ParticleSystem::ResetOnCreate()
{
    Super::ResetOnCreate();
    // Reset ran before the system joined its game object; now there is one to give a renderer.
    if (m_GameObject == nullptr || m_GameObject->QueryComponent<ParticleSystemRenderer>() != nullptr)
        return;
    core::string error(kMemTempAlloc);
    if (AddComponent(*m_GameObject, TypeOf<ParticleSystemRenderer>(), nullptr, &error) == nullptr && !error.empty())
        LUDEX_LOG("%s", error.c_str());
}

void ParticleSystem::ResetToDefaults()
{
    m_ReadOnlyState->ResetDefaults();
    // Drawn after ResetDefaults, which resets the same block and could overwrite it. Without a
    // manager the seed is 0.
    m_ReadOnlyState->randomSeed = g_Manager ? g_Manager->random.Get() : 0;
    m_Modules->ResetDefaults();
}

// Gathers what the buffer code needs to remove particles. The context points into this system's
// state, and with death sub-emitters at the system itself, so it must not outlive the system.
ParticleBufferContext ParticleSystem::MakeBufferContext()
{
    ParticleBufferContext context;
    context.ringBufferMode = m_ReadOnlyState->ringBufferMode;
    context.maxNumParticles = m_Modules->initial.maxNumParticles;
    context.ringBufferLoopRange = m_ReadOnlyState->ringBufferLoopRange;
    context.ringBufferIndex = &m_State->ringBufferIndex;
    context.lingeringTrails = m_Modules->trail.KeepsDeadParticles();
    if (m_State->moduleContext.SubEmitterCount(kSubEmitterDeath) > 0)
    {
        // The lambda captures nothing; the system travels in user. It is set only when death
        // sub-emitters exist, so other systems do no extra work for a dying particle.
        context.onDeath = [](void* user, size_t index) {
            ParticleSystem& system = *static_cast<ParticleSystem*>(user);
            TriggerDeathSubEmitters(system.m_State->moduleContext, *system.m_Particles, index);
        };
        context.user = this;
    }
    return context;
}

// Readies a loaded system on an active object. The modules are seeded before Play, which may
// simulate at once for a prewarm. A system that does not play on awake is still listed if it holds
// particles or is already playing.
void ParticleSystem::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    if (awakeMode == 0 || awakeMode == 16 || !m_GameObject || !m_GameObject->IsActive())
        return;
    m_State->maxScriptEmittedSize = 0.0f;
    m_State->scriptEmitted = false;
    m_State->emitted3DRotation = false;
    m_State->emitted3DSize = false;
    SeedModuleRandoms();
    m_Modules->noise.AwakeFromLoad();
    if (IsWorldPlaying() && m_ReadOnlyState->playOnAwake)
        Play(true);
    if (GetParticleCount() > 0 || IsPlaying())
        AddToManager();
}

void ParticleSystem::CheckConsistency()
{
    Super::CheckConsistency();
    m_ReadOnlyState->CheckConsistency();
    m_Modules->shape.CheckConsistency();
    // This check takes lengthInSec, so the main settings have to be put in range before it.
    m_Modules->emission.CheckConsistency(m_ReadOnlyState->lengthInSec);
    m_Modules->uv.CheckConsistency();
}

void ParticleSystem::Deactivate(int32_t deactivateMode)
{
    Super::Deactivate(deactivateMode);
    // Jobs must end before Clear empties the buffer they work on. emissionStopped is set before
    // Clear because Clear marks the system stopped only when it sees that flag; needRestart makes
    // the next Play begin from time zero.
    SyncJobs(*this, true);
    m_State->needRestart = true;
    m_State->emissionStopped = true;
    m_State->stopTime = Now();
    Clear();
    RemoveFromManager();
    SetTransformInterest(false);
}

namespace
{
    // Shapes whose arc or radius can follow a time-driven mode: the closed form places new particles
    // with the random mode only.
    bool ShapeHasClosedForm(const ShapeModule& shape)
    {
        if (!shape.enabled)
            return true;
        switch (shape.type)
        {
            case kShapeCone:
            case kShapeConeVolume:
            case kShapeCircle:
            case kShapeDonut: return shape.arc.mode == kMultiModeRandom;
            case kShapeEdge: return shape.radius.mode == kMultiModeRandom;
            default: return true;
        }
    }

    bool VelocityHasClosedForm(const VelocityModule& velocity)
    {
        return !velocity.enabled ||
            (IsMinMaxCurveIntegrable(velocity.x) && IsMinMaxCurveIntegrable(velocity.y) &&
                IsMinMaxCurveIntegrable(velocity.z) && velocity.orbitalX.scalar == 0.0f &&
                velocity.orbitalY.scalar == 0.0f && velocity.orbitalZ.scalar == 0.0f && velocity.radial.scalar == 0.0f);
    }
}

// Restarting, clearing and reading settings store the answer in proceduralCapable. The automatic
// culling mode and the bounds made in Play go by that stored value, so a setting changed in
// between may not count until one of these runs.
bool ParticleSystem::IsProceduralCapable() const
{
    // The closed form moves particles under constant gravity and the integrable velocity, force and
    // rotation settings only; any module that reacts to the world, to other particles or to the step
    // (and a time-driven shape arc) needs the system stepped.
    const ParticleSystemModuleSet& modules = *m_Modules;
    if (m_ReadOnlyState->moveWithTransform != 0 || m_ReadOnlyState->stopAction != 0)
        return false;
    if (modules.emission.data.rateOverDistance.scalar != 0.0f || modules.externalForces.enabled ||
        modules.clampVelocity.enabled || modules.rotationBySpeed.enabled || modules.collision.enabled ||
        modules.trigger.enabled || modules.sub.enabled || modules.noise.enabled)
        return false;
    if (modules.trail.enabled && modules.trail.mode == kTrailModeParticles)
        return false;
    const InitialModule& initial = modules.initial;
    // Gravity has to be one constant, not a curve or a random range, and a particle's life has to
    // end.
    if (initial.gravityModifier.minMaxState != kMMCScalar || initial.startLifetime.scalar == INFINITY)
        return false;
    return ShapeHasClosedForm(modules.shape) && VelocityHasClosedForm(modules.velocity) &&
        (!modules.force.enabled || modules.force.HasClosedForm()) &&
        (!modules.rotation.enabled || modules.rotation.HasClosedForm());
}

// With autoRandomSeed a restart draws a new seed; without it the seed stays and the restart
// repeats the same random sequence. Sub-emitters are reseeded here too, since Play on a
// sub-emitter does not do it. Only those this system lists are reached, not their own
// sub-emitters.
void ParticleSystem::ResetRandomSeeds()
{
    if (m_ReadOnlyState->autoRandomSeed && g_Manager)
        m_ReadOnlyState->randomSeed = g_Manager->random.Get();
    m_State->emissionState.random.SetSeed(m_ReadOnlyState->randomSeed);
    SeedModuleRandoms();
    m_Modules->noise.ResetSeed();
    if (m_Modules->sub.enabled)
    {
        dynamic_array<ParticleSystem*> children(kMemTempAlloc);
        CollectSubEmitters(children);
        // A system that lists itself is skipped: it was seeded above, and a second draw would give
        // it another seed.
        for (ParticleSystem* child : children)
            if (child != this)
            {
                if (child->m_ReadOnlyState->autoRandomSeed && g_Manager)
                    child->m_ReadOnlyState->randomSeed = g_Manager->random.Get();
                child->m_State->emissionState.random.SetSeed(child->m_ReadOnlyState->randomSeed);
                child->SeedModuleRandoms();
                child->m_Modules->noise.ResetSeed();
            }
    }
}

// Restarts the modules' random streams from the stored seed, so randomSeed must be final before
// this call. Noise is left to the callers, which follow up with AwakeFromLoad or ResetSeed.
void ParticleSystem::SeedModuleRandoms()
{
    const uint32_t seed = m_ReadOnlyState->randomSeed;
    m_Modules->initial.ResetSeed(*m_ReadOnlyState);
    m_Modules->shape.ResetSeed(seed);
    m_Modules->collision.SeedRandom(*m_ReadOnlyState);
    m_Modules->lights.SeedRandom(*m_ReadOnlyState);
    m_Modules->force.ReseedRandom(seed);
}

// Evaluates the delay at curve time 0 with the seed's first random number, so a random delay stays
// the same as long as the seed and the setting do.
void ParticleSystem::ResetStartDelay()
{
    m_State->startDelayRemaining = m_ReadOnlyState->startDelay.Evaluate(0.0f, FirstRandom(m_ReadOnlyState->randomSeed));
}

bool ParticleSystem::GetLooping() const
{
    return m_ReadOnlyState->looping;
}

void ParticleSystem::SetLooping(bool looping)
{
    m_ReadOnlyState->looping = looping;
}

float ParticleSystem::GetSimulationSpeed() const
{
    return m_ReadOnlyState->simulationSpeed;
}

// Speeds outside 0 to 100 are pulled to the nearer end: -1 becomes 0 and 250 becomes 100.
void ParticleSystem::SetSimulationSpeed(float speed)
{
    m_ReadOnlyState->simulationSpeed = particle_serialize::ClampFloat(speed, 0.0f, 100.0f);
}

// Gives the setting, not the time left: a delay with a random range may have drawn another value,
// kept in startDelayRemaining.
float ParticleSystem::GetStartDelay() const
{
    return m_ReadOnlyState->startDelay.scalar;
}

void ParticleSystem::SetStartDelay(float delay)
{
    m_ReadOnlyState->startDelay.scalar = delay;
    // The polynomial has to match the new scalar before ResetStartDelay evaluates the curve. That
    // call then replaces whatever was left of the old delay.
    m_ReadOnlyState->startDelay.RebuildPolynomial();
    ResetStartDelay();
}

// Starts or resumes; does nothing on an inactive object. With needRestart set, time, loop count
// and seeds begin afresh. Without it emission is turned back on while playback time and living
// particles stay. The flag is read here but not lowered, so a caller that wants a plain resume, as
// Uncull does, lowers it first.
void ParticleSystem::Play(bool allowPrewarm)
{
    if (!m_GameObject || !m_GameObject->IsActive())
        return;
    ParticleSystemState& state = *m_State;
    // A sub-emitter is driven by its parent, so it is only marked and listed, with no seeding,
    // delay or prewarm here. A second Play while it runs changes nothing.
    if (state.isSubEmitter)
    {
        if (state.playState == kParticleSystemPlaying)
            return;
        state.playState = kParticleSystemPlaying;
        state.needRestart = true;
        state.needsRendererRefresh = true;
        AddToManager();
        return;
    }
    if (state.needRestart)
    {
        state.playState = kParticleSystemPlaying;
        state.playbackTime = 0.0f;
        state.loopCount = 0;
        state.scriptEmitted = false;
        state.emitted3DRotation = false;
        state.emitted3DSize = false;
        state.proceduralCapable = IsProceduralCapable();
        state.accumulatedTime = 0.0f;
        // The seeds come before the start delay, which is drawn from the seed.
        ResetRandomSeeds();
        ReserveParticles();
        // A prewarmed system starts without a delay.
        if (!m_ReadOnlyState->prewarm)
            ResetStartDelay();
        if (allowPrewarm && m_ReadOnlyState->prewarm && m_ReadOnlyState->looping)
        {
            Simulate(kParticleSimulateFixedStep | kParticleSimulateRestart, 0.0f);
            // Set after Simulate, so the system is playing and emitting whatever state the
            // simulation ended in.
            state.playState = kParticleSystemPlaying;
            state.emissionStopped = false;
            state.resetEmitterPosition = true;
            EnlistAfterPlay();
            return;
        }
    }
    state.playState = kParticleSystemPlaying;
    state.emissionStopped = false;
    // UpdateRigidbodyVelocity then takes the body's present place as its previous one too, so a
    // move made while stopped does not count as travel.
    state.resetEmitterPosition = true;
    UpdateTransform();
    SetTransformInterest(true);
    // A restarted system bounded by its settings is bounded before its first step (also while culled).
    if (state.needRestart && state.proceduralCapable && !state.scriptEmitted)
        UpdateBoundsOnMainThread();
    EnlistAfterPlay();
}

void ParticleSystem::EnlistAfterPlay()
{
    if (!m_State->culled)
        AddToManager();
    else
    {
        // A culled system stays out of the steps: its renderer hears it plays and the cull time renews.
        if (ParticleSystemRenderer* renderer = GetRenderer())
            renderer->SetSystemActive(true, this);
        Cull();
    }
}

// Ends emission. With behaviour 1 and particles alive it returns early: playState stays playing
// and the particles live out their time. Otherwise Clear runs at once and, as emissionStopped is
// set, marks the system stopped.
void ParticleSystem::Stop(int stopBehavior)
{
    ParticleSystemState& state = *m_State;
    state.needRestart = true;
    state.emissionStopped = true;
    state.stopTime = Now();
    if (stopBehavior == 1 && GetParticleCount() > 0)
        return;
    Clear();
}

// Empties the buffer but stops the system only if emission had already been stopped, so a playing
// system goes on emitting afterwards. The bounds come last, when the buffer is empty and the
// procedural test is fresh.
void ParticleSystem::Clear()
{
    ParticleBufferContext context = MakeBufferContext();
    ClearParticles(context, *m_Particles);
    m_Modules->lights.RecycleLights();
    m_State->cullTime = 0.0;
    m_State->stopTime = 0.0;
    if (m_State->emissionStopped)
        m_State->playState = kParticleSystemStopped;
    m_State->proceduralCapable = IsProceduralCapable();
    UpdateBoundsOnMainThread();
}

// Tells from the clock whether particles can be left, so it also serves a culled system that is
// not stepped. Take a one-shot of length 5 and lifetime 2, culled at playback time 4: after 3
// seconds 3 + 4 = 7 is not over 5 + 2, so it is alive, and after that it is dead. A looping system
// dies only by stopping, once a lifetime has passed since stopTime.
bool ParticleSystem::IsAlive(double time) const
{
    const ParticleSystemState& state = *m_State;
    const float maxLifetime = m_Modules->initial.startLifetime.scalar;
    if (!m_ReadOnlyState->looping &&
        (time - state.cullTime) + double(state.playbackTime) > double(m_ReadOnlyState->lengthInSec + maxLifetime))
        return false;
    if (state.emissionStopped && time - state.stopTime > double(maxLifetime))
        return false;
    return true;
}

// A culled system is not stepped, so its playState can be out of date, and the clock decides
// whether it has run out meanwhile. IsStopped makes the same test, so the two agree.
bool ParticleSystem::IsPlaying() const
{
    if (m_State->culled && !IsAlive(Now()))
        return false;
    return m_State->playState == kParticleSystemPlaying;
}

bool ParticleSystem::IsStopped() const
{
    if (m_State->culled && !IsAlive(Now()))
        return true;
    return m_State->playState == kParticleSystemStopped;
}

// Mode 0 is resolved here. A one-shot gets 3, which CheckCulling never culls. A looping system
// gets 2 if it is procedural and no script emitted into it, and otherwise 3. Uncull simulates the
// hidden time in mode 1 only; in mode 2 it just resumes.
int ParticleSystem::GetEffectiveCullingMode() const
{
    if (m_ReadOnlyState->cullingMode != 0)
        return m_ReadOnlyState->cullingMode;
    if (!m_ReadOnlyState->looping)
        return 3;
    if (m_State->proceduralCapable && !m_State->scriptEmitted)
        return 2;
    return 3;
}

// Takes the system off the stepped list and notes the moment from which IsAlive and Uncull measure
// the hidden time. Outside a playing world nothing is culled.
void ParticleSystem::Cull()
{
    if (!IsWorldPlaying())
        return;
    m_State->culled = true;
    m_State->cullTime = Now();
    RemoveFromManager();
}

ParticleSystemRenderer* ParticleSystem::GetRenderer() const
{
    return m_GameObject ? m_GameObject->QueryComponent<ParticleSystemRenderer>() : nullptr;
}

// An already culled system is left alone, since culling it again would renew cullTime and lose the
// hidden time passed so far.
void ParticleSystem::CheckCulling()
{
    const ParticleSystemRenderer* renderer = GetRenderer();
    if (renderer == nullptr || !renderer->IsInScene() || renderer->IsVisibleInScene() || m_State->culled ||
        GetEffectiveCullingMode() == 3)
        return;
    Cull();
}

void ParticleSystem::BecameVisible()
{
    if (!m_State->culled)
        return;
    // Catching up changes the particles: no job may still read or write them.
    SyncJobs(*this, true);
    Uncull();
}

void ParticleSystem::BecameInvisible()
{
    CheckCulling();
}

// Ends a system that would have died unseen; otherwise catches up if the mode asks for it, and
// resumes. culled is lowered first, so that IsPlaying goes by playState alone and Play lists the
// system instead of culling it again.
void ParticleSystem::Uncull()
{
    ParticleSystemState& state = *m_State;
    if (!state.culled)
        return;
    state.culled = false;
    if (!IsPlaying())
        return;
    const double now = Now();
    if (!IsAlive(now))
    {
        state.needRestart = true;
        state.emissionStopped = true;
        state.stopTime = now;
        Clear();
        return;
    }
    const bool emissionStopped = state.emissionStopped;
    const double stopTime = state.stopTime;
    if (GetEffectiveCullingMode() == 1)
    {
        const float length = m_ReadOnlyState->lengthInSec;
        const bool looping = m_ReadOnlyState->looping;
        // For a looping system only the remainder of the last loop is simulated: with length 5, 12
        // hidden seconds cost 2, since fmod(12, 5) = 2. A one-shot gets the full time, which the
        // IsAlive test has limited to its length plus lifetime. The length test keeps fmod from a
        // zero divisor.
        auto span = [length, looping](double t) {
            t = std::max(t, 0.0);
            return static_cast<float>(looping && length > 0.0f ? std::fmod(t, double(length)) : t);
        };
        const double elapsed = now - state.cullTime;
        // A one-shot culled at 10, stopped at 13 and seen again at 15 gets 3 seconds with emission
        // and 2 without.
        if (state.stopTime > state.cullTime)
        {
            // Emission stopped while culled: emit up to the stop, then only age.
            const double emitting = state.stopTime - state.cullTime;
            state.emissionStopped = false;
            Simulate(kParticleSimulateFixedStep, span(emitting));
            state.emissionStopped = true;
            Simulate(kParticleSimulateFixedStep, span(elapsed - emitting));
        }
        else if (elapsed > 0.0)
            Simulate(kParticleSimulateFixedStep, span(elapsed));
    }
    // Play restarts when needRestart is set and turns emission on, and either would undo the state
    // just rebuilt. The flag is lowered for the call and the three values are put back after it,
    // so a system stopped while hidden does not emit again and its next Play still restarts.
    const bool needRestart = state.needRestart;
    state.needRestart = false;
    Play(true);
    state.needRestart = needRestart;
    state.emissionStopped = emissionStopped;
    state.stopTime = stopTime;
}

// m_ManagerIndex doubles as the mark of being listed, so adding twice does nothing and removal
// needs no search.
void ParticleSystem::AddToManager()
{
    if (!g_Manager || m_ManagerIndex >= 0)
        return;
    m_ManagerIndex = static_cast<int32_t>(g_Manager->systems.size());
    g_Manager->systems.push_back(this);
    s_AnySystemListed = true;
}

void ParticleSystem::RemoveFromManager()
{
    if (!g_Manager || m_ManagerIndex < 0)
        return;
    dynamic_array<ParticleSystem*>& systems = g_Manager->systems;
    const size_t index = static_cast<size_t>(m_ManagerIndex);
    // The last entry fills the hole, so order is not kept: removing A from A, B, C leaves C, B
    // with C at index 0. If this system is itself the last, the same lines write its own slot and
    // index, which is why m_ManagerIndex becomes -1 only afterwards.
    ParticleSystem* last = systems.back();
    systems[index] = last;
    last->m_ManagerIndex = static_cast<int32_t>(index);
    systems.pop_back();
    s_AnySystemListed = !systems.empty();
    m_ManagerIndex = -1;
    // Gives memory back after a peak: at capacity 64 the list shrinks with 31 entries left, but
    // not with 32.
    if (systems.capacity() > 32 && systems.size() < systems.capacity() / 2)
        systems.shrink_to_fit();
}

// 1 is a shape that emits from another renderer, and it wins over the space setting; 2 is a custom
// transform; 0 is the rest.
int ParticleSystem::GetSimulationSpaceKind() const
{
    const ShapeModule& shape = m_Modules->shape;
    if (shape.enabled &&
        (shape.type == kShapeMeshRenderer || shape.type == kShapeSkinnedMeshRenderer ||
            shape.type == kShapeSpriteRenderer))
        return 1;
    return m_ReadOnlyState->moveWithTransform == 2 ? 2 : 0;
}

// Rebuilds the cached matrices and scales; without a transform the earlier ones stay. localToWorld
// is the simulation space and emitterToWorld places the emitter in it; they differ only with a
// custom transform. worldToLocal is inverted last because a custom transform replaces
// localToWorld.
void ParticleSystem::UpdateTransform()
{
    Transform* transform = m_GameObject ? m_GameObject->QueryComponent<Transform>() : nullptr;
    // A shape that emits from another renderer simulates in that renderer's full world space.
    const bool followsRenderer = GetSimulationSpaceKind() == 1;
    if (Transform* followed = followsRenderer ? m_Modules->shape.GetFollowedRendererTransform() : nullptr)
        transform = followed;
    if (!transform)
        return;
    ParticleSystemState& state = *m_State;
    switch (followsRenderer ? 0 : m_ReadOnlyState->scalingMode)
    {
        case 0:
            // Hierarchy: the full world matrix.
            state.localToWorld = transform->GetLocalToWorldMatrix();
            state.emitterScale = Vector3f(1.0f, 1.0f, 1.0f);
            state.simulationScale = transform->GetLossyScale();
            break;
        case 1:
            // Local: world position and rotation, scaled by the transform's own scale.
            state.simulationScale = transform->GetLocalScale();
            state.emitterScale = Vector3f(1.0f, 1.0f, 1.0f);
            state.localToWorld = transform->GetLocalToWorldMatrixNoScale();
            state.localToWorld.Scale(state.simulationScale);
            break;
        default:
            // Shape: the scale reaches only the emission shapes.
            state.simulationScale = Vector3f(1.0f, 1.0f, 1.0f);
            state.localToWorld = transform->GetLocalToWorldMatrixNoScale();
            state.emitterScale = transform->GetLossyScale();
            break;
    }
    state.emitterToWorld = state.localToWorld;
    QuaternionToMatrix(NormalizeSafe(transform->GetLocalRotation()), state.emitterRotation);
    if (!followsRenderer && m_ReadOnlyState->moveWithTransform == 2)
    {
        if (Transform* custom = m_ReadOnlyState->moveWithCustomTransform)
        {
            const Matrix4x4f customToWorld = custom->GetLocalToWorldMatrix();
            Matrix4x4f worldToCustom;
            // A custom transform scaled to zero has no inverse. Identity then leaves
            // emitterToWorld equal to the emitter's world matrix instead of collapsing it.
            if (!InvertMatrix3x4(customToWorld, worldToCustom))
                worldToCustom.SetIdentity();
            // The product needs the emitter's own matrix, so it is taken before localToWorld is
            // replaced. Without rotation or scale, an emitter at x = 5 and a custom transform at x
            // = 2 give emitterToWorld x = 3 and localToWorld x = 2.
            MultiplyMatrices3x4(worldToCustom, state.localToWorld, state.emitterToWorld);
            state.localToWorld = customToWorld;
        }
    }
    // A near-singular matrix gives all zeros.
    InvertMatrix3x4(state.localToWorld, state.worldToLocal);
}

namespace
{
    // The first rigid body on the object or its ancestors, 3D before 2D, with its velocity; null without
    // one and for a kinematic body. The bodies are components: their addresses are the components'.
    Component* FindMovingBody(GameObject& gameObject, Vector3f& velocity)
    {
        // Looked up by name once and kept. A null type skips the 3D search and goes on to 2D.
        static const ClassDescriptor* const type3D = TypeManager::Get().ClassNameToType("Rigidbody", false);
        if (Component* body = type3D ? FindAncestorComponent(gameObject, type3D) : nullptr)
        {
            Rigidbody& rigidbody = *reinterpret_cast<Rigidbody*>(body);
            IPhysics& physics = GetPhysicsModule();
            // A kinematic 3D body ends the search: a 2D body is not tried after it.
            if (physics.IsBodyKinematic(rigidbody))
                return nullptr;
            velocity = physics.GetBodyVelocity(rigidbody);
            return body;
        }
        static const ClassDescriptor* const type2D = TypeManager::Get().ClassNameToType("Rigidbody2D", false);
        Component* body = type2D ? FindAncestorComponent(gameObject, type2D) : nullptr;
        if (body == nullptr)
            return nullptr;
        const Rigidbody2D& rigidbody = *reinterpret_cast<const Rigidbody2D*>(body);
        IPhysics2D& physics = GetPhysics2DModule();
        const int32_t bodyType = physics.GetBodyType(rigidbody);
        if (bodyType < 0 || bodyType == 1)
            return nullptr;
        const Vector2f v = physics.GetRigidbodyVelocity(rigidbody);
        velocity = Vector3f(v.x, v.y, 0.0f);
        return body;
    }
}

void ParticleSystem::UpdateRigidbodyVelocity()
{
    ParticleSystemState& state = *m_State;
    const bool had = state.hasRigidbodyVelocity;
    // Lowered first, so that an early return leaves the system without a body velocity.
    state.hasRigidbodyVelocity = false;
    if (!IsWorldPlaying() || !m_ReadOnlyState->useRigidbodyForVelocity || !m_GameObject)
        return;
    Vector3f velocity;
    Component* body = FindMovingBody(*m_GameObject, velocity);
    if (body == nullptr)
        return;
    state.rigidbodyVelocity = velocity;
    const Transform* transform = body->GetGameObject().QueryComponent<Transform>();
    const Vector3f p = transform ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    // Last update's place counts only if there was a body then and no reset is due. A body going
    // from 1 to 4 gives previous 1 and position 4; after a reset both are 4, so no distance is
    // covered. This line must precede the next, which overwrites the old position.
    state.rigidbodyPreviousPosition = state.resetEmitterPosition || !had ? p : state.rigidbodyPosition;
    state.rigidbodyPosition = p;
    state.hasRigidbodyVelocity = true;
}

void ParticleSystem::FillBoundsRendererView(ParticleBoundsRendererView& view) const
{
    view = ParticleBoundsRendererView();
    const ParticleSystemRenderer* renderer = GetRenderer();
    if (renderer == nullptr)
        return;
    const ParticleRendererSettings& settings = renderer->GetSettings();
    view.present = true;
    view.renderMode = settings.renderMode;
    view.velocityScale = settings.velocityScale;
    view.lengthScale = settings.lengthScale;
    // The largest pivot part regardless of sign: (0.5, -2, 1) gives 2.
    view.pivotReach = std::max({std::fabs(settings.pivot.x), std::fabs(settings.pivot.y), std::fabs(settings.pivot.z)});
    if (settings.renderMode != kParticleRenderMesh)
        return;
    for (int m = 0; m < renderer->GetListedMeshCount(); ++m)
        if (Mesh* mesh = renderer->GetListedMesh(m))
        {
            // Takes twice the farther side on each axis, since a mesh need not be centred on its
            // origin: from -1 to 3 gives 2 * 3 = 6, not 4. The largest value over the listed
            // meshes is kept, so one extent covers them all.
            const Vector3f lo = mesh->GetBounds().GetMin(), hi = mesh->GetBounds().GetMax();
            for (int c = 0; c < 3; ++c)
                (&view.meshExtent.x)[c] = std::max((&view.meshExtent.x)[c],
                    2.0f * std::max(std::fabs((&lo.x)[c]), std::fabs((&hi.x)[c])));
        }
}

void ParticleSystem::UpdateBoundsOnMainThread()
{
    // Outside an update the renderer is read here; an update's context keeps what it was prepared with.
    if (!m_JobPending)
        FillBoundsRendererView(m_State->moduleContext.bounds);
    UpdateBounds();
}

// Fills the context ahead of an update, so the modules find there what they need from other
// objects. The last context is released first, or its entries would mix with the new ones.
// Collision planes can be moved into simulation space only after Prepare.
void ParticleSystem::PrepareModuleContext()
{
    UpdateRigidbodyVelocity();
    ModuleUpdateContext& context = m_State->moduleContext;
    context.Release();
    context.owner = this;
    if (m_Modules->externalForces.enabled)
        m_Modules->externalForces.GatherForceSources(context);
    if (m_Modules->collision.enabled)
    {
        m_Modules->collision.Prepare(context, m_GameObject);
        m_Modules->collision.TransformPlanesToSimulationSpace(context, *m_ReadOnlyState, *m_State);
    }
    if (m_Modules->trigger.enabled)
        m_Modules->trigger.GatherColliders(context);
    if (const ParticleSystemRenderer* renderer = GetRenderer())
    {
        const ParticleRendererSettings& settings = renderer->GetSettings();
        context.rendererUsesNoiseSum = m_Modules->noise.enabled && settings.usesNoiseSum;
        context.rendererUsesNoiseValue = m_Modules->noise.enabled && settings.usesNoiseImpulse;
    }
    FillBoundsRendererView(context.bounds);
    if (m_Modules->lights.enabled)
    {
        const ParticleSystemRenderer* renderer = GetRenderer();
        m_Modules->lights.PrepareUpdate(
            renderer != nullptr && renderer->GetSettings().renderMode == kParticleRenderMesh);
    }
    const SubModule& sub = m_Modules->sub;
    const int capacity = sub.enabled ? sub.GetSubEmittersCount() : 0;
    if (capacity == 0)
        return;
    dynamic_array<ParticleSystem*> systems(kMemTempAlloc);
    dynamic_array<int32_t> properties(kMemTempAlloc);
    dynamic_array<float> probabilities(kMemTempAlloc);
    systems.resize_initialized(size_t(capacity));
    properties.resize_initialized(size_t(capacity));
    probabilities.resize_initialized(size_t(capacity));
    // The arrays have room for the full count, but only the first n entries are copied. The counts
    // by type go straight into the context.
    const int n = sub.GetSubEmitters(systems.data(), properties.data(), probabilities.data(), context.subEmitterCounts);
    context.subEmitterEntries.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        context.subEmitterEntries.push_back({properties[i], probabilities[i], systems[i]});
}

void ParticleSystem::ReleaseModuleContext()
{
    m_State->moduleContext.Release();
}

// Appends and does not clear: the recursive calls pass one list through the whole walk to know
// which systems a parent drives. Duplicates are dropped, so a list holding A that is given A and B
// grows by B alone.
void ParticleSystem::CollectSubEmitters(dynamic_array<ParticleSystem*>& out) const
{
    const SubModule& sub = m_Modules->sub;
    const int capacity = sub.GetSubEmittersCount();
    if (capacity == 0)
        return;
    dynamic_array<ParticleSystem*> listed(kMemTempAlloc);
    listed.resize_initialized(size_t(capacity));
    int32_t counts[kSubEmitterTypeCount];
    const int n = sub.GetSubEmitters(listed.data(), nullptr, nullptr, counts);
    for (int i = 0; i < n; ++i)
        if (!Contains(out, listed[i]))
            out.push_back(listed[i]);
}

// Visits a parent before its children, so a system's sub-emitters below it are in the list before
// the walk reaches them. A system on an inactive object is passed over, but the walk still goes on
// to its children.
void ParticleSystem::PlayRecursive(Transform& transform, bool withChildren)
{
    dynamic_array<ParticleSystem*> visited(kMemTempAlloc);
    visited.reserve(32);
    // A local struct because the walk calls itself, which a plain lambda cannot do by name. Being
    // local to a member function, it may still use the class's private members.
    struct Walk
    {
        static void Run(Transform& t, bool children, dynamic_array<ParticleSystem*>& seen)
        {
            GameObject* go = t.GetGameObjectPtr();
            ParticleSystem* system = go ? go->QueryComponent<ParticleSystem>() : nullptr;
            if (system && go->IsActive())
            {
                SyncJobs(*system, true);
                if (system->m_Modules->sub.enabled)
                    system->CollectSubEmitters(seen);
                // A sub-emitter of a system already played is driven by its parent: only its transform
                // cache and interest are refreshed.
                if (!Contains(seen, system))
                    system->Play(true);
                else
                {
                    system->UpdateTransform();
                    system->SetTransformInterest(true);
                }
            }
            if (children)
                for (int i = 0; i < t.GetChildrenCount(); ++i)
                    Run(t.GetChild(i), children, seen);
        }
    };
    Walk::Run(transform, withChildren, visited);
}

// Also reaches systems on inactive objects, which PlayRecursive passes over.
void ParticleSystem::StopRecursive(Transform& transform, bool withChildren, int stopBehavior)
{
    dynamic_array<ParticleSystem*> visited(kMemTempAlloc);
    visited.reserve(32);
    struct Walk
    {
        static void Run(Transform& t, bool children, int behavior, dynamic_array<ParticleSystem*>& seen)
        {
            GameObject* go = t.GetGameObjectPtr();
            ParticleSystem* system = go ? go->QueryComponent<ParticleSystem>() : nullptr;
            if (system)
            {
                SyncJobs(*system, true);
                if (system->m_Modules->sub.enabled)
                {
                    const size_t before = seen.size();
                    system->CollectSubEmitters(seen);
                    // Behaviour 0 stops the sub-emitters with their parent, even those outside the
                    // walked tree. With another behaviour they are left as they are: being in the
                    // list, they are skipped when the walk meets them later.
                    if (behavior == 0)
                        for (size_t i = before; i < seen.size(); ++i)
                            seen[i]->Stop(0);
                }
                if (!Contains(seen, system))
                    system->Stop(behavior);
            }
            if (children)
                for (int i = 0; i < t.GetChildrenCount(); ++i)
                    Run(t.GetChild(i), children, behavior, seen);
        }
    };
    Walk::Run(transform, withChildren, stopBehavior, visited);
}

void ParticleSystem::ClearRecursive(Transform& transform, bool withChildren)
{
    dynamic_array<ParticleSystem*> visited(kMemTempAlloc);
    visited.reserve(32);
    struct Walk
    {
        static void Run(Transform& t, bool children, dynamic_array<ParticleSystem*>& seen)
        {
            GameObject* go = t.GetGameObjectPtr();
            ParticleSystem* system = go ? go->QueryComponent<ParticleSystem>() : nullptr;
            if (system)
            {
                SyncJobs(*system, true);
                if (system->m_Modules->sub.enabled)
                {
                    // Entries from here on are those this system added, so a sub-emitter shared by
                    // two systems is cleared once through the list.
                    const size_t before = seen.size();
                    system->CollectSubEmitters(seen);
                    for (size_t i = before; i < seen.size(); ++i)
                        seen[i]->Clear();
                }
                if (!Contains(seen, system))
                    system->Clear();
            }
            if (children)
                for (int i = 0; i < t.GetChildrenCount(); ++i)
                    Run(t.GetChild(i), children, seen);
        }
    };
    Walk::Run(transform, withChildren, visited);
}

template<class TransferFunction>
void ParticleSystem::TransferModules(TransferFunction& transfer)
{
    // Saved before the read overwrites them, because only a change calls for a renderer refresh or
    // an Uncull.
    const int32_t cullingBefore = m_ReadOnlyState->cullingMode;
    const int32_t spaceBefore = m_ReadOnlyState->moveWithTransform;
    const int32_t scalingBefore = m_ReadOnlyState->scalingMode;
    m_ReadOnlyState->Transfer(transfer);
    m_Modules->Transfer(transfer);
    if constexpr (TransferFunction::kIsReading)
    {
        ParticleSystemState& state = *m_State;
        state.proceduralCapable = IsProceduralCapable();
        // Living particles may not match the settings just read. With this flag automatic culling
        // picks 3 and not 2, and Play does not bound the system by its settings, until
        // AwakeFromLoad or a restart lowers it.
        state.scriptEmitted = true;
        if (m_ReadOnlyState->scalingMode != scalingBefore || m_ReadOnlyState->moveWithTransform != spaceBefore)
            state.needsRendererRefresh = true;
        if constexpr (particle_serialize::kIsSafeRead<TransferFunction>)
        {
            // Older data left the culling mode to the procedural test.
            if (transfer.IsOldVersion(5))
                m_ReadOnlyState->cullingMode = state.proceduralCapable ? 1 : 3;
            // Version 1 kept the inherited velocity in the main module.
            if (transfer.IsOldVersion(1) && m_Modules->initial.inheritVelocity > 0.0f)
            {
                m_Modules->inheritVelocity.enabled = true;
                m_Modules->inheritVelocity.curve.Reset(kMMCScalar, m_Modules->initial.inheritVelocity);
            }
        }
        // Always simulating from now on: a culled system resumes.
        if (m_ReadOnlyState->cullingMode == 3 && cullingBefore != 3)
            Uncull();
    }
}

template<class TransferFunction>
void ParticleSystem::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Declared before the modules are transferred, since TransferModules asks IsOldVersion whether
    // to convert older data.
    transfer.SetVersion(6);
    TransferModules(transfer);
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(ParticleSystem)
template void ParticleSystem::TransferModules<StreamedWriteTransfer>(StreamedWriteTransfer&);
// The template body is in this .cpp, so callers elsewhere can link only against the transfer types
// instantiated here; a new one needs its own line.
template void ParticleSystem::TransferModules<StreamedReadTransfer>(StreamedReadTransfer&);
template void ParticleSystem::TransferModules<PPtrRemapTransfer>(PPtrRemapTransfer&);
template void ParticleSystem::TransferModules<TypeTreeBuilder>(TypeTreeBuilder&);
template void ParticleSystem::TransferModules<SafeBinaryRead>(SafeBinaryRead&);
