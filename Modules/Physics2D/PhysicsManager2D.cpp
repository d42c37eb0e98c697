/*
 * Owns the 2D physics scenes, each wrapping a Box2D world, and keeps them in step with the
 * transforms. Two player loop hooks drive the default scene: the fixed one syncs changed
 * transforms into the bodies and steps, the per-frame one writes interpolated poses back to the
 * transforms. A shared flag tells the loop whether the hooks have work; waking bodies and new
 * content raise it, and each hook recomputes it when done. Other scenes are made and found by
 * handle and move only through the simulate calls. InitializeCallbacks must run before transform
 * changes are watched or a default scene exists, and CleanupCallbacks undoes it.
 */
#include "Modules/Physics2D/PhysicsManager2D.h"

#include <algorithm>
#include <cmath>

#include <box2d/b2_body.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_contact_manager.h>
#include <box2d/b2_world.h>

#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Collision2DObjects.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsQuery2D.h"
#include "Modules/Physics2D/PhysicsScene2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageParameterTypes.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameObjects/ComponentRequirement.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Mono/MessageArgumentConverters.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

namespace
{
    const char* const kManagerSource = "Modules/Physics2D/PhysicsManager2D";
    const float kDefaultFixedDeltaTime = 0.02f;

    // The time manager's fixed step once it exists.
    float DefaultFixedStepClock()
    {
        return GetTimeSource().GetFixedDeltaTime();
    }

    // Turns a change system's handle into its bit in the dispatch masks: handle 3 gives 8. An
    // unregistered handle of -1 gives 0, so it adds nothing to a combined mask and matches no
    // change. Handles must stay below 64 for the shift to be defined.
    uint64_t SystemBit(int32_t handle)
    {
        return handle >= 0 ? uint64_t(1) << handle : 0;
    }

    // Visitor that does nothing, for ClearTransformChanges, where visiting the changes is the
    // whole point.
    void IgnoreChanges(void*, uint32_t, const TransformAccess*, const uint64_t*, uint32_t) {}

    // Null when the access has no hierarchy or its slot has no owner, so callers test the result
    // before using it.
    GameObject* GameObjectOfAccess(const TransformAccess& access)
    {
        Transform* transform = access.hierarchy ? access.hierarchy->owners[access.index] : nullptr;
        return transform ? transform->GetGameObjectPtr() : nullptr;
    }

    // The step time is the divisor of the interpolation fraction; below this length no
    // interpolation is done, which keeps a zero step from dividing by zero.
    const float kMinInterpolatedStep = 1.1920929e-7f;

    // The global callback lists take plain function pointers, so the manager is looked up at call
    // time and a call made while there is none does nothing.
    void RecreateEmptyWorldsCallback()
    {
        if (PhysicsManager2D* manager = GetPhysicsManager2D())
            manager->RecreateEmptyWorlds();
    }

    void ReleaseCachedCollisionObjectsCallback()
    {
        if (PhysicsManager2D* manager = GetPhysicsManager2D())
            manager->ReleaseCachedCollisionObjects();
    }
}

void Physics2DFixedUpdateHook()
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    if (!manager)
        return;
    // While the world is not playing, bodies still follow edited transforms, but no time passes
    // for them.
    if (IsWorldPlayingThisFrame())
        manager->FixedUpdate();
    else
        manager->SyncTransforms();
    // Done last, so the flag reflects what the step and sync left behind.
    manager->RefreshStepsWork();
}

void Physics2DUpdateHook()
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    if (!manager)
        return;
    if (IsWorldPlayingThisFrame())
        manager->Update();
    manager->RefreshStepsWork();
}

namespace
{
    PhysicsManager2D* g_PhysicsManager2D = nullptr;
    // The player loop holds this flag's address, so it has static lifetime and is written in
    // place. It starts true so that the first pass runs and works out the real value.
    bool s_StepsWork = true;
    // A plain balance of woken minus gone; each wake has to be matched by one
    // NoteBodyOrColliderGone, or the flag stays up or drops too soon.
    int32_t s_WokenBodiesAndColliders = 0;
}

const bool* PhysicsManager2D::GetStepsWorkWord()
{
    return &s_StepsWork;
}

// Raises the flag at once instead of waiting for RefreshStepsWork: the hooks call that themselves,
// so with the flag down it could not be relied on to raise it again.
void PhysicsManager2D::NoteBodyOrColliderWoke()
{
    ++s_WokenBodiesAndColliders;
    s_StepsWork = true;
}

// Leaves the flag alone, since the default scene may still hold content or transforms may still
// have changes; the next refresh decides.
void PhysicsManager2D::NoteBodyOrColliderGone()
{
    --s_WokenBodiesAndColliders;
}

// Raises the flag without touching the count, so the next refresh lowers it again unless one of
// its own tests holds.
void PhysicsManager2D::NoteWorldContentMade()
{
    s_StepsWork = true;
}

// Without a woken body or collider no transform gains a watched change and nothing adds to the
// default scene; the steps then have nothing to step, sync or interpolate.
void PhysicsManager2D::RefreshStepsWork()
{
    // Any one of three reasons keeps the steps running: something awake, content in the default
    // scene, or a pending change on a watched system. The dispatch is asked only once the
    // callbacks are set up, because before that no system is registered.
    s_StepsWork = s_WokenBodiesAndColliders > 0 || (m_DefaultScene != nullptr && !m_DefaultScene->IsEmpty()) ||
        (m_CallbacksInitialized && (GetTransformChangeDispatch().GetSystemsWithChanges() & m_WatchedSystems) != 0);
}

PhysicsManager2D* GetPhysicsManager2D()
{
    return g_PhysicsManager2D;
}

// Handles start at -1, which SystemBit maps to no bit. Created scenes are numbered from just above
// the default handle, and the default scene itself waits for InitializeCallbacks.
PhysicsManager2D::PhysicsManager2D()
    : m_Scenes(kMemPhysics2D)
    , m_DefaultScene(nullptr)
    , m_NextHandle(kDefaultHandle + 1)
    , m_CallbacksInitialized(false)
    , m_RigidbodyHandleT(-1)
    , m_RigidbodyHandleR(-1)
    , m_RigidbodyHandleS(-1)
    , m_RigidbodyHandleAnim(-1)
    , m_ColliderHandleTRS(-1)
    , m_RigidbodyHierarchyHandle(-1)
    , m_ColliderHierarchyHandle(-1)
    , m_WatchedSystems(0)
    , m_FixedStepClock(&DefaultFixedStepClock)
    , m_ChangedScratch(kMemPhysics2D)
    , m_MaskScratch(kMemPhysics2D)
{
}

PhysicsManager2D::~PhysicsManager2D()
{
    CleanupCallbacks();
    // CleanupCallbacks returns early when the callbacks were not set up, so the cached objects are
    // released here as well.
    ReleaseCachedCollisionObjects();
    // By now the default scene is gone; what remains are scenes made by CreatePhysicsScene whose
    // owners did not destroy them. The loop runs over a copy of the pointers, not over the map.
    dynamic_array<PhysicsScene2D*> scenes(kMemTempAlloc);
    GetAllPhysicsScenes(scenes);
    for (PhysicsScene2D* scene : scenes)
    {
        scene->DestroyWorld();
        LUDEX_DELETE(scene, kMemPhysics2D);
    }
    m_Scenes.clear();
    m_DefaultScene = nullptr;
}

// The world is made before the scene enters the map, so a lookup by handle does not meet a scene
// without one. Handles count upward and are not given out again, so an old handle finds nothing
// instead of a newer scene.
int32_t PhysicsManager2D::CreatePhysicsScene()
{
    const int32_t handle = m_NextHandle++;
    PhysicsScene2D* scene = LUDEX_NEW(PhysicsScene2D, kMemPhysics2D)(kMemPhysics2D, handle);
    scene->CreateWorld();
    m_Scenes[handle] = scene;
    return handle;
}

bool PhysicsManager2D::DestroyPhysicsScene(int32_t handle)
{
    // The default scene goes only with the settings' clean-up: every step reaches it through
    // m_DefaultScene, which would be left pointing at freed memory.
    if (handle == kDefaultHandle)
        return false;
    auto it = m_Scenes.find(handle);
    if (it == m_Scenes.end())
        return false;
    PhysicsScene2D* scene = it->second;
    // Removed from the map before its world is torn down, so a lookup made meanwhile finds no
    // scene rather than a half-destroyed one.
    m_Scenes.erase(it);
    scene->DestroyWorld();
    LUDEX_DELETE(scene, kMemPhysics2D);
    return true;
}

// Leaves out the default scene: with it and two created scenes the result is 2.
int PhysicsManager2D::GetPhysicsSceneCount() const
{
    int count = 0;
    for (const auto& entry : m_Scenes)
        if (entry.first != kDefaultHandle)
            ++count;
    return count;
}

// Calling this twice is harmless, as the second call returns at the flag. After CleanupCallbacks
// it can run again and then makes a fresh default scene.
void PhysicsManager2D::InitializeCallbacks()
{
    if (m_CallbacksInitialized)
        return;
    m_CallbacksInitialized = true;
    PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    loop.slots[PlayerLoopCallbacks::kFixedUpdatePhysics2DFixedUpdate] = &Physics2DFixedUpdateHook;
    loop.slots[PlayerLoopCallbacks::kPreUpdatePhysics2DUpdate] = &Physics2DUpdateHook;
    // The flag may be down from an earlier run, so it is raised before the loop gets its address.
    s_StepsWork = true;
    SetPlayerLoopHasWork(PlayerLoopCallbacks::kFixedUpdatePhysics2DFixedUpdate, &s_StepsWork);
    SetPlayerLoopHasWork(PlayerLoopCallbacks::kPreUpdatePhysics2DUpdate, &s_StepsWork);
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.didUnloadSceneObjects.Register(&RecreateEmptyWorldsCallback);
    callbacks.beforeDomainUnload.Register(&ReleaseCachedCollisionObjectsCallback);
    TransformChangeDispatch& changes = GetTransformChangeDispatch();
    const ClassDescriptor* rigidbody = TypeOf<Rigidbody2D>();
    const ClassDescriptor* collider = TypeOf<Collider2D>();
    // Translation, rotation, scale and animation moves each get their own system, so
    // SyncTransforms can tell a body which parts changed. Colliders share one system for all three
    // parts, because any of them leads to the same recreate check.
    m_RigidbodyHandleT = changes.RegisterSystemForClass("m_RigidbodyTransformChangeSystemHandle_T", rigidbody,
        1u << kInterestTranslation);
    m_RigidbodyHandleR = changes.RegisterSystemForClass("m_RigidbodyTransformChangeSystemHandle_R", rigidbody,
        1u << kInterestRotation);
    m_RigidbodyHandleS = changes.RegisterSystemForClass("m_RigidbodyTransformChangeSystemHandle_S", rigidbody,
        1u << kInterestScale);
    m_RigidbodyHandleAnim = changes.RegisterSystemForClass("m_RigidbodyTransformChangeSystemHandle_Anim", rigidbody,
        1u << kInterestAnimationMove);
    m_ColliderHandleTRS = changes.RegisterSystemForClass("m_ColliderTransformChangeSystemHandle_TRS", collider,
        (1u << kInterestTranslation) | (1u << kInterestRotation) | (1u << kInterestScale));
    // The union of all five systems lets a single AND answer whether there is anything to sync,
    // before any list is gathered.
    m_WatchedSystems = SystemBit(m_RigidbodyHandleT) | SystemBit(m_RigidbodyHandleR) | SystemBit(m_RigidbodyHandleS) |
        SystemBit(m_RigidbodyHandleAnim) | SystemBit(m_ColliderHandleTRS);
    TransformHierarchyChangeDispatch& hierarchy = GetTransformHierarchyChangeDispatch();
    m_RigidbodyHierarchyHandle = hierarchy.RegisterSystemForClass("m_RigidbodyTransformChangeParentHierarchy",
        rigidbody, kHierarchyEventParentChanged, &PhysicsManager2D::OnRigidbodyHierarchyChanged);
    m_ColliderHierarchyHandle = hierarchy.RegisterSystemForClass("m_ColliderTransformChangeParentHierarchy", collider,
        kHierarchyEventParentChanged, &PhysicsManager2D::OnColliderHierarchyChanged);
    if (m_Scenes.find(kDefaultHandle) == m_Scenes.end())
    {
        PhysicsScene2D* scene = LUDEX_NEW(PhysicsScene2D, kMemPhysics2D)(kMemPhysics2D, kDefaultHandle);
        scene->CreateWorld();
        m_Scenes[kDefaultHandle] = scene;
        m_DefaultScene = scene;
    }
}

// Takes down the registrations and the default scene only. Scenes made by CreatePhysicsScene keep
// their worlds until they are destroyed by handle or with the manager.
void PhysicsManager2D::CleanupCallbacks()
{
    if (!m_CallbacksInitialized)
        return;
    // Cleared first, so SyncTransforms and ClearTransformChanges do nothing if reached during the
    // teardown below.
    m_CallbacksInitialized = false;
    ReleaseCachedCollisionObjects();
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.didUnloadSceneObjects.Unregister(&RecreateEmptyWorldsCallback);
    callbacks.beforeDomainUnload.Unregister(&ReleaseCachedCollisionObjectsCallback);
    TransformChangeDispatch& changes = GetTransformChangeDispatch();
    changes.UnregisterSystem(m_RigidbodyHandleT);
    changes.UnregisterSystem(m_RigidbodyHandleR);
    changes.UnregisterSystem(m_RigidbodyHandleS);
    changes.UnregisterSystem(m_RigidbodyHandleAnim);
    changes.UnregisterSystem(m_ColliderHandleTRS);
    m_WatchedSystems = 0;
    TransformHierarchyChangeDispatch& hierarchy = GetTransformHierarchyChangeDispatch();
    hierarchy.UnregisterSystem(m_RigidbodyHierarchyHandle);
    hierarchy.UnregisterSystem(m_ColliderHierarchyHandle);
    auto it = m_Scenes.find(kDefaultHandle);
    if (it != m_Scenes.end())
    {
        PhysicsScene2D* scene = it->second;
        // Both routes to the scene, the map entry and m_DefaultScene, are cut before the world is
        // destroyed and the memory freed.
        m_Scenes.erase(it);
        m_DefaultScene = nullptr;
        scene->DestroyWorld();
        LUDEX_DELETE(scene, kMemPhysics2D);
    }
}

// Null for an unknown or released handle; callers must test for it.
PhysicsScene2D* PhysicsManager2D::GetPhysicsScene(int32_t handle) const
{
    auto it = m_Scenes.find(handle);
    return it != m_Scenes.end() ? it->second : nullptr;
}

// An object without a transform or outside any engine scene falls back to the default scene. The
// result can still be null when the engine scene's handle is no longer in the map.
PhysicsScene2D* PhysicsManager2D::GetPhysicsScene(const GameObject& gameObject) const
{
    Transform* transform = gameObject.QueryTransform();
    LudexScene* scene = transform ? transform->GetScene() : nullptr;
    return GetPhysicsScene(scene ? scene->GetPhysicsScene2DHandle() : kDefaultHandle);
}

// Appends to the list without clearing it. The pointers stay owned by the manager and are good
// only until their scene is destroyed.
void PhysicsManager2D::GetAllPhysicsScenes(dynamic_array<PhysicsScene2D*>& out) const
{
    for (const auto& entry : m_Scenes)
        out.push_back(entry.second);
}

void PhysicsManager2D::SetGravity(const Vector2f& gravity)
{
    // Box2D does not integrate sleeping bodies, so a new pull would leave them hanging in place
    // until something woke them. Zero gravity sets nothing in motion, so sleepers are then left
    // asleep.
    const bool wakes = gravity.x != 0.0f || gravity.y != 0.0f;
    for (const auto& entry : m_Scenes)
    {
        b2World* world = entry.second->GetWorld();
        if (!world)
            continue;
        world->SetGravity(b2Vec2(gravity.x, gravity.y));
        if (!wakes)
            continue;
        // Only dynamic bodies with a gravity scale other than zero respond to gravity; waking the
        // others would cost solver time for no movement.
        for (b2Body* body = world->GetBodyList(); body; body = body->GetNext())
            if (body->GetType() == b2_dynamicBody && body->GetGravityScale() != 0.0f)
                body->SetAwake(true);
    }
}

namespace
{
    // Shared by all jobs of one run and only read by them. It borrows the caller's array, so it
    // must outlive the fence.
    struct SceneStepJobs
    {
        PhysicsScene2D* const* scenes;
        float dt;
    };

    void StepSceneJob(void* data, unsigned index)
    {
        const SceneStepJobs& jobs = *static_cast<const SceneStepJobs*>(data);
        jobs.scenes[index]->Step(jobs.dt);
    }
}

// Steps several scenes by the same time, all or none: every scene is checked before the first one
// moves. Given A, B, A it logs a warning and returns false with neither A nor B advanced. Null and
// empty scenes are skipped and do not count as a failure.
bool PhysicsManager2D::SimulateScenes(PhysicsScene2D* const* scenes, int count, float dt)
{
    SyncTransforms();
    dynamic_array<PhysicsScene2D*> stepped(kMemTempAlloc);
    for (int i = 0; i < count; ++i)
    {
        PhysicsScene2D* scene = scenes[i];
        if (!scene || scene->IsEmpty())
            continue;
        if (!CanSimulate(*scene, dt))
            return false;
        // A scene listed twice could be stepped by two jobs at the same time, so a repeat refuses
        // the whole call.
        if (std::find(stepped.begin(), stepped.end(), scene) != stepped.end())
        {
            LogFormattedWithMode(kLogModeScriptingWarning, kManagerSource, __LINE__, 0,
                "2D Physics Simulate(...) was given the same physics scene twice.  This is not supported therefore the simulation was not run.");
            return false;
        }
        stepped.push_back(scene);
    }
    // Begin and end run on the calling thread, one scene after another; only the Step between them
    // may go to workers. All begins come before any step and all ends after the last one.
    for (PhysicsScene2D* scene : stepped)
        scene->BeginSimulate(dt);
    // With a single scene or no worker threads, jobs would add overhead without any overlap, so
    // the plain loop is used.
    const bool parallel = GetPhysics2DSolverTuning().jobOptions.useMultithreading && stepped.size() > 1 &&
        GetJobQueueWorkerThreadCount() > 0;
    if (parallel)
    {
        SceneStepJobs jobs{stepped.data(), dt};
        JobFence fence;
        ScheduleJobForEach(fence, &StepSceneJob, &jobs, int(stepped.size()));
        // The job data and the scene list are locals, so the wait has to finish before this block
        // is left.
        SyncFence(fence);
    }
    else
    {
        for (PhysicsScene2D* scene : stepped)
            scene->Step(dt);
    }
    for (PhysicsScene2D* scene : stepped)
        scene->EndSimulate(dt);
    return true;
}

// Syncs transforms even when there is no scene to step. A null or empty scene counts as success
// and returns before the time is checked, so a bad dt is reported only when there is something to
// simulate.
bool PhysicsManager2D::Simulate(PhysicsScene2D* scene, float dt)
{
    SyncTransforms();
    if (!scene || scene->IsEmpty())
        return true;
    if (!CanSimulate(*scene, dt))
        return false;
    scene->Simulate(dt);
    return true;
}

// Zero passes. NaN compares false with everything, so it gets past the negative test and is caught
// by the finite one; minus infinity is reported as negative. The last test keeps a callback raised
// during a step from starting another step on the same scene.
bool PhysicsManager2D::CanSimulate(const PhysicsScene2D& scene, float dt)
{
    if (dt < 0.0f)
    {
        LogFormattedWithMode(kLogModeScriptingWarning, kManagerSource, __LINE__, 0,
            "2D Physics Simulate(...) was called with a negative time.  This is not supported therefore the simulation was not run.");
        return false;
    }
    // A NaN or infinite step would carry into every body's pose and velocity and wreck the world.
    if (!std::isfinite(dt))
    {
        LogFormattedWithMode(kLogModeScriptingWarning, kManagerSource, __LINE__, 0,
            "2D Physics Simulate(...) was called with a time that is not finite.  This is not supported therefore the simulation was not run.");
        return false;
    }
    if (scene.IsSimulating())
    {
        LogFormattedWithMode(kLogModeScriptingWarning, kManagerSource, __LINE__, 0,
            "2D Physics Simulate(...) was called from a physics callback.  This is not supported as it can cause many side effects therefore the simulation was not run.");
        return false;
    }
    return true;
}

// Carries transform changes into the physics objects, bodies first and then colliders. It returns
// early when no watched system has changes, so calling it often is cheap.
void PhysicsManager2D::SyncTransforms()
{
    if (!m_CallbacksInitialized)
        return;
    TransformChangeDispatch& changes = GetTransformChangeDispatch();
    if ((changes.GetSystemsWithChanges() & m_WatchedSystems) == 0)
        return;
    const uint64_t bitT = SystemBit(m_RigidbodyHandleT);
    const uint64_t bitR = SystemBit(m_RigidbodyHandleR);
    const uint64_t bitS = SystemBit(m_RigidbodyHandleS);
    const uint64_t bitAnim = SystemBit(m_RigidbodyHandleAnim);
    // The four body systems are gathered in one call, so a transform that both moved and turned
    // appears once, with both bits in its mask, and its body is synced once.
    const uint32_t bodyCount = changes.GetChangedTransformsAndMasks(bitT | bitR | bitS | bitAnim, m_ChangedScratch,
        m_MaskScratch);
    for (uint32_t i = 0; i < bodyCount; ++i)
    {
        GameObject* go = GameObjectOfAccess(m_ChangedScratch[i]);
        Rigidbody2D* body = go ? go->QueryComponent<Rigidbody2D>() : nullptr;
        // Cleared even when the component has no Box2D body yet: the transform has changed since,
        // so a pose written earlier no longer describes it.
        if (body)
            body->GetMotionState().poseWritten = 0;
        if (!body || !body->GetBody())
            continue;
        const uint64_t mask = m_MaskScratch[i];
        body->SyncFromTransform((mask & bitT) != 0, (mask & bitR) != 0, (mask & bitS) != 0, (mask & bitAnim) != 0);
    }

    // Refills the same scratch list, which is fine because the body loop is done with it.
    const uint32_t colliderCount = changes.GetChangedTransforms(m_ColliderHandleTRS, m_ChangedScratch);
    for (uint32_t i = 0; i < colliderCount; ++i)
    {
        GameObject* go = GameObjectOfAccess(m_ChangedScratch[i]);
        if (!go)
            continue;
        // An object can carry several colliders, so every component is looked at; disabled
        // colliders are passed over.
        for (int c = 0; c < go->GetComponentCount(); ++c)
        {
            Collider2D* collider = dynamic_ludex_cast<Collider2D>(go->GetComponentAtIndex(c));
            if (collider && collider->GetEnabled())
                collider->RecreateIfTransformChanged();
        }
    }
}

// Without a settings object automatic syncing counts as off, the same answer GetAutoSyncTransforms
// gives.
void PhysicsManager2D::AutoSyncTransforms()
{
    Physics2DSettings* settings = GetPhysics2DSettings();
    if (settings && settings->GetAutoSyncTransforms())
        SyncTransforms();
}

void PhysicsManager2D::SetAutoSyncTransforms(bool value)
{
    if (Physics2DSettings* settings = GetPhysics2DSettings())
        settings->SetAutoSyncTransforms(value);
}

bool PhysicsManager2D::GetAutoSyncTransforms()
{
    Physics2DSettings* settings = GetPhysics2DSettings();
    return settings && settings->GetAutoSyncTransforms();
}

void PhysicsManager2D::Update()
{
    if (PhysicsScene2D* scene = GetDefaultScene())
        InterpolatePoses(*scene);
}

// Places transforms between physics steps. The jobs compute a pose into each motion state, and the
// loop afterwards writes those poses to the transforms on the calling thread.
void PhysicsManager2D::InterpolatePoses(PhysicsScene2D& scene)
{
    const dynamic_array<Rigidbody2DMotionState*>& list = scene.GetInterpolationList();
    if (scene.IsEmpty() || scene.GetStepTime() < kMinInterpolatedStep || list.empty())
        return;
    // Changes made by game code must reach the bodies now, because the poses written below
    // overwrite the transforms and the final clear drops whatever changes are still pending.
    SyncTransforms();
    const double elapsed = GetTimeSource().GetCurTime() - scene.GetSimulationTime();
    // With a step of 0.02, a simulation time of 10.0 and a current time of 10.005, elapsed is
    // 0.005 and the fraction 0.25. The clamp holds it within 0 and 1 when a frame runs late or
    // time lies before the step, while elapsed is passed on unclamped.
    double fraction = elapsed / double(scene.GetStepTime());
    fraction = fraction < 0.0 ? 0.0 : (fraction > 1.0 ? 1.0 : fraction);
    m_InterpolationJobs.elapsed = elapsed;
    m_InterpolationJobs.fraction = float(fraction);
    m_InterpolationJobs.Run(&InterpolatePosesJob, list.data(), int(list.size()),
        GetPhysics2DSolverTuning().jobOptions.m_InterpolationPosesPerJob);
    // The loop below reads transformPose, which the jobs write, so they must all have finished.
    m_InterpolationJobs.Wait();
    for (Rigidbody2DMotionState* state : list)
    {
        // Without a previous pose there is nothing to blend from, as after a change of parent.
        if (!state || !state->hasPreviousPose)
            continue;
        Rigidbody2D& rigidbody = *state->owner;
        const b2Body* body = rigidbody.GetBody();
        // Sleeping, unsimulated or non-interpolated bodies keep the transform they have.
        if (!rigidbody.GetSimulated() || rigidbody.GetInterpolation() == kInterpolateNone || !body || !body->IsAwake())
            continue;
        GameObject* go = rigidbody.GetGameObjectPtr();
        if (Transform* transform = go ? go->QueryTransform() : nullptr)
        {
            transform->SetPositionAndRotation(state->transformPose.position, state->transformPose.rotation);
            state->poseWritten = 0;
        }
    }
    // The writes above count as transform changes themselves. Left pending, the next
    // SyncTransforms would push the interpolated poses back into the bodies and drag them behind
    // their simulated positions.
    ClearTransformChanges();
}

// Passes the shared cache along with the reuse setting; without a settings object reuse is off.
ScriptingObject* PhysicsManager2D::CreateCollision2D(const PhysicsContactPair2D& pair)
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    return CreateCollision2DObject(pair, m_CollisionCache, settings && settings->GetReuseCollisionCallbacks());
}

void PhysicsManager2D::ReleaseCachedCollisionObjects()
{
    m_CollisionCache.Release();
}

int PhysicsManager2D::GetRayIntersection(int32_t handle, const Vector3f& origin, const Vector3f& direction,
    float distance, int32_t layerMask, RaycastHit2D* results, int capacity)
{
    return PhysicsQuery2D::GetRayIntersection(handle, origin, direction, distance, layerMask, results, capacity);
}

GameObject* PhysicsManager2D::RaycastGameObject(GameObject& inSceneOf, const Vector3f& origin,
    const Vector3f& direction, float distance, int32_t layerMask)
{
    RaycastHit2D hit;
    // There is room for one hit only, and a count of zero or less means nothing was struck.
    if (GetRayIntersection(GetPhysicsSceneHandle(inSceneOf), origin, direction, distance, layerMask, &hit, 1) <= 0)
        return nullptr;
    return GetHitGameObject(hit.collider);
}

// Prefers the object of the attached rigidbody over the collider's own, so a hit on a child
// collider reports the body it belongs to. Null when the id matches no collider in memory.
GameObject* PhysicsManager2D::GetHitGameObject(int32_t colliderInstanceID)
{
    Collider2D* collider = dynamic_ludex_cast<Collider2D>(Object::FindInstanceIDInMemory(colliderInstanceID, false));
    if (!collider)
        return nullptr;
    if (Rigidbody2D* rigidbody = collider->GetAttachedRigidbody(false))
        if (GameObject* go = rigidbody->GetGameObjectPtr())
            return go;
    return collider->GetGameObjectPtr();
}

int32_t PhysicsManager2D::GetBodyType(const Rigidbody2D& rigidbody)
{
    return rigidbody.GetBodyType();
}

Vector2f PhysicsManager2D::GetRigidbodyVelocity(const Rigidbody2D& rigidbody)
{
    return rigidbody.GetVelocity();
}

bool PhysicsManager2D::IsRigidbodyKinematic(const Rigidbody2D& rigidbody)
{
    return rigidbody.GetBodyType() == kRigidbodyType2DKinematic;
}

int32_t PhysicsManager2D::GetPhysicsSceneHandle(GameObject& gameObject)
{
    // The handle the engine scene stores, registered or not: callers find no scene for a released one.
    Transform* transform = gameObject.QueryTransform();
    LudexScene* scene = transform ? transform->GetScene() : nullptr;
    return scene ? scene->GetPhysicsScene2DHandle() : kDefaultHandle;
}

// Drops all contacts of a scene's world outside play mode. Missing settings count as automatic
// simulation being on, so only an explicit off prevents the flush.
void PhysicsManager2D::FlushWorldContacts(int32_t handle)
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    if (IsWorldPlaying() || (settings && !settings->GetAutoSimulation()))
        return;
    PhysicsScene2D* scene = GetPhysicsScene(handle);
    b2World* world = scene ? scene->GetWorld() : nullptr;
    // Box2D locks its world during a step and its callbacks, when contacts must not be destroyed.
    if (!world || world->IsLocked())
        return;
    // Box2D's contact manager is the world's own: the world itself is not const.
    b2ContactManager& contacts = const_cast<b2ContactManager&>(world->GetContactManager());
    // Destroy unlinks the contact from the list, so the head moves on by itself and the loop ends
    // when the list is empty. Contacts that were touching are reported as ended to the world's
    // listener.
    while (b2Contact* contact = contacts.m_contactList)
        contacts.Destroy(contact);
}

// Makes contacts for proxies that have moved or been added since the last pair search, without
// advancing time. Whether the shapes really touch is settled when the contacts are next updated.
void PhysicsManager2D::RefreshContactPairs(PhysicsScene2D& scene)
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    if (settings && !settings->GetAutoSimulation())
        return;
    b2World* world = scene.GetWorld();
    if (!world || world->IsLocked() || scene.IsSimulating())
        return;
    // Box2D's contact manager is the world's own: the world itself is not const.
    const_cast<b2ContactManager&>(world->GetContactManager()).FindNewContacts();
}

// Replaces the worlds of scenes left empty after scene objects unload. The scene objects and their
// handles stay as they are, but b2World pointers taken earlier are no longer valid. A scene in
// mid-step is skipped because its world is in use.
void PhysicsManager2D::RecreateEmptyWorlds()
{
    for (const auto& entry : m_Scenes)
    {
        PhysicsScene2D* scene = entry.second;
        // One still as made is kept: remaking it took a few percent of a scene load.
        if (!scene->IsEmpty() || scene->IsSimulating() || scene->HoldsUnusedWorld())
            continue;
        scene->DestroyWorld();
        scene->CreateWorld();
    }
}

// Throws away pending changes on all watched systems, so call it only after they have been synced
// or when they were caused by physics itself.
void PhysicsManager2D::ClearTransformChanges()
{
    if (!m_CallbacksInitialized)
        return;
    TransformChangeDispatch& changes = GetTransformChangeDispatch();
    if ((changes.GetSystemsWithChanges() & m_WatchedSystems) != 0)
        changes.VisitChangedTransforms(m_WatchedSystems, &IgnoreChanges, nullptr);
}

// Without a clock the step is 0.02 seconds, or 50 steps per second.
float PhysicsManager2D::GetFixedDeltaTime() const
{
    return m_FixedStepClock ? m_FixedStepClock() : kDefaultFixedDeltaTime;
}

void PhysicsManager2D::FixedUpdate()
{
    // An empty default scene with no transform change to sync has nothing to step.
    if ((m_DefaultScene == nullptr || m_DefaultScene->IsEmpty()) &&
        (!m_CallbacksInitialized || (GetTransformChangeDispatch().GetSystemsWithChanges() & m_WatchedSystems) == 0))
        return;
    Physics2DSettings* settings = GetPhysics2DSettings();
    // With automatic simulation off the return comes before Simulate, so transforms are not synced
    // here either. Missing settings leave it on.
    if (settings && !settings->GetAutoSimulation())
        return;
    Simulate(GetDefaultScene(), GetFixedDeltaTime());
}

// After a change of parent, a body looks up its parent body again and updates its depth. Bodies
// without a Box2D body are skipped.
void PhysicsManager2D::OnRigidbodyHierarchyChanged(const TransformAccess* accesses, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        GameObject* go = GameObjectOfAccess(accesses[i]);
        Component* component = go ? go->QueryComponentExactType(TypeOf<Rigidbody2D>()) : nullptr;
        // The lookup matched the exact type, so the static cast is sound, and a null stays null.
        Rigidbody2D* body = static_cast<Rigidbody2D*>(component);
        if (!body || !body->GetBody())
            continue;
        body->FindParentBody();
        body->UpdateHierarchyDepth();
        // The old pose was taken under the previous parent; clearing the flag makes
        // InterpolatePoses skip this body until it has a new one.
        body->GetMotionState().hasPreviousPose = 0;
    }
}

void PhysicsManager2D::OnColliderHierarchyChanged(const TransformAccess* accesses, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        GameObject* go = GameObjectOfAccess(accesses[i]);
        if (!go || !go->IsActive())
            continue;
        for (int c = 0; c < go->GetComponentCount(); ++c)
        {
            Collider2D* collider = dynamic_ludex_cast<Collider2D>(go->GetComponentAtIndex(c));
            // Only live colliders are attached again; one that is disabled or not yet added to the
            // managers is left alone.
            if (collider && collider->GetEnabled() && collider->IsAddedToManagers())
                collider->ReattachAfterHierarchyChange();
        }
    }
}

namespace
{
    // The collision messages' managed classes, once the module's assembly is loaded.
    void InstallCollision2DClasses()
    {
        TakeCollision2DScriptingClassesFromRecord();
    }

    // A 2D collision message carries its contact pair, seen from the receiver.
    ScriptingObjectPtr ConvertCollision2DArgument(const MessageArgument& argument)
    {
        const PhysicsContactPair2D* pair = argument.GetData<const PhysicsContactPair2D*>();
        // Without a contact pair or a manager the message's argument is null.
        return pair != nullptr && g_PhysicsManager2D ? g_PhysicsManager2D->CreateCollision2D(*pair) : nullptr;
    }
}

void CreatePhysicsManager2D()
{
    // A second call keeps the existing manager.
    if (g_PhysicsManager2D)
        return;
    PhysicsManager2D* manager = LUDEX_NEW(PhysicsManager2D, kMemPhysics2D)();
    // The global is set before any further setup, so code reached from InitializeCallbacks can
    // already find the manager.
    g_PhysicsManager2D = manager;
    SetPhysics2DModule(manager);
    if (IsPhysics2DClassInitialized())
        manager->InitializeCallbacks();
    GlobalCallbacks::Get().assembliesLoaded.Register(&InstallCollision2DClasses);
    // Called directly as well as registered, so classes already available are picked up now and
    // later assembly loads are still handled.
    InstallCollision2DClasses();
    SetMessageArgumentConverter(TypeOf<Collision2D>(), &ConvertCollision2DArgument);
}

void DestroyPhysicsManager2D()
{
    PhysicsManager2D* manager = g_PhysicsManager2D;
    SetMessageArgumentConverter(TypeOf<Collision2D>(), nullptr);
    GlobalCallbacks::Get().assembliesLoaded.Unregister(&InstallCollision2DClasses);
    SetPhysics2DModule(nullptr);
    // Cleared before the delete, so hooks and callbacks reached while the destructor runs find no
    // manager instead of a dying one.
    g_PhysicsManager2D = nullptr;
    LUDEX_DELETE(manager, kMemPhysics2D);
}

// Declarations are enough here, since these types are used only to name their class descriptors.
class Joint2D;
class CircleCollider2D;
class EdgeCollider2D;
class BoxCollider2D;
class AnchoredJoint2D;
class HingeJoint2D;
class FixedJoint2D;
class WheelJoint2D;

const ComponentRequirementList& GetPhysics2DComponentRequirementList()
{
    // Each row pairs a component with one it requires, so a type with two needs takes two rows.
    // Joints need a rigidbody as well as a transform, while colliders need only a transform and
    // may stand without a body. The table is static because the list keeps a pointer to it.
    static const ClassDescriptor* const pairs[][2] = {
        {TypeOf<Rigidbody2D>(), TypeOf<Transform>()},
        {TypeOf<Collider2D>(), TypeOf<Transform>()},
        {TypeOf<CircleCollider2D>(), TypeOf<Transform>()},
        {TypeOf<EdgeCollider2D>(), TypeOf<Transform>()},
        {TypeOf<BoxCollider2D>(), TypeOf<Transform>()},
        {TypeOf<Joint2D>(), TypeOf<Transform>()},
        {TypeOf<Joint2D>(), TypeOf<Rigidbody2D>()},
        {TypeOf<AnchoredJoint2D>(), TypeOf<Transform>()},
        {TypeOf<AnchoredJoint2D>(), TypeOf<Rigidbody2D>()},
        {TypeOf<HingeJoint2D>(), TypeOf<Transform>()},
        {TypeOf<HingeJoint2D>(), TypeOf<Rigidbody2D>()},
        {TypeOf<FixedJoint2D>(), TypeOf<Transform>()},
        {TypeOf<FixedJoint2D>(), TypeOf<Rigidbody2D>()},
        {TypeOf<WheelJoint2D>(), TypeOf<Transform>()},
        {TypeOf<WheelJoint2D>(), TypeOf<Rigidbody2D>()},
    };
    // The row count comes from the array itself, now 15, so adding a row needs no second edit.
    static const ComponentRequirementList list = {pairs, sizeof(pairs) / sizeof(pairs[0])};
    return list;
}

namespace
{
    // Only signs up the requirements and the two callbacks; the manager is built when the registry
    // runs its initialize callbacks.
    void RegisterPhysics2DModule(ModuleRegistry& registry)
    {
        RegisterComponentRequirementList(GetPhysics2DComponentRequirementList());
        registry.initializeCallbacks.Register(&CreatePhysicsManager2D);
        registry.cleanupCallbacks.Register(&DestroyPhysicsManager2D);
    }
    // Constructed during static initialization, which hooks the module in without an explicit call
    // from this code.
    StaticModuleRegistration s_Physics2DModule("Physics2D", &RegisterPhysics2DModule);
}
