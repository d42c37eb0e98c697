#include "Modules/ParticleSystem/ParticleSystem.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "Modules/ParticleSystem/ParticleSystemInternal.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Modules/Physics2D/Public/Physics2DModule.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"

void ParticleSystem::SyncJobs(ParticleSystem& system, bool all)
{
    // A sub-emitter's job waits for one parent only; parents under other roots may still emit into
    // it, so every job ends before its update is folded in.
    if (all || (system.m_JobPending && system.m_State->isSubEmitter))
        SyncAllJobs();
    if (system.m_JobPending)
    {
        system.m_JobPending = false;
        SyncFence(system.m_UpdateFence);
        system.ReleaseModuleContext();
        if (system.m_State->deltaTime != 0.0f)
            system.FinishUpdate();
    }
    if (all)
    {
        // A geometry job still reading these particles ends before the caller changes them.
        if (system.m_Particles != nullptr && system.m_Particles->refCount.load(std::memory_order_acquire) > 1)
            SyncParticleGeometryJobs();
    }
}

void ParticleSystem::SyncAllJobs()
{
    if (!GetParticleSystemManager())
        return;
    for (ParticleSystem* system : GetParticleSystemManager()->systems)
        if (system->m_JobPending)
            SyncFence(system->m_UpdateFence);
}

void ParticleSystem::SyncAllSystems()
{
    if (!GetParticleSystemManager())
        return;
    dynamic_array<ParticleSystem*>& systems = GetParticleSystemManager()->systems;
    for (size_t i = 0; i < systems.size();)
    {
        ParticleSystem* system = systems[i];
        SyncJobs(*system, false);
        // A system culled by its step left the list: the last entry moved into this slot is next.
        if (i < systems.size() && systems[i] == system)
            ++i;
    }
}

void ParticleSystem::ApplyCollisionForces()
{
    ParticleSystemState& state = *m_State;
    if (!state.collisionForces.empty())
        GetRaycastInterface().ApplyForcesAtPositions(state.collisionForces);
    if (!state.collisionForces2D.empty())
        GetPhysics2DModule().ApplyParticleForces(state.collisionForces2D.data(), int(state.collisionForces2D.size()));
    state.collisionForces.clear();
    state.collisionForces2D.clear();
}

void ParticleSystem::SendCollisionMessages()
{
    ParticleSystemParticles& ps = *m_Particles;
    const CollisionModule& collision = m_Modules->collision;
    if (!m_GameObject || !collision.enabled || !collision.collisionMessages || ps.collisionEvents.empty())
    {
        ps.collisionEvents.clear();
        return;
    }
    const uint32_t restrictions = SetExecutionRestrictions(GetExecutionRestrictions() | 1u);
    // Events come sorted by the body hit: one message each way per body.
    const dynamic_array<ParticleCollisionEvent> events(ps.collisionEvents);
    ps.collisionEvents.clear();
    for (size_t k = 0; k < events.size();)
    {
        const int32_t id = events[k].bodyInstanceID;
        while (k < events.size() && events[k].bodyInstanceID == id)
            ++k;
        Object* object = PPtr<Object>::FromInstanceID(id);
        GameObject* other = nullptr;
        if (object && object->Is<GameObject>())
            other = static_cast<GameObject*>(object);
        else if (object && object->Is<Component>())
            other = static_cast<Component*>(object)->GetGameObjectPtr();
        if (!other || !m_GameObject)
            continue;
        MessageArgument toSelf(other, TypeOf<GameObject>());
        m_GameObject->SendMessageAny(kOnParticleCollision, toSelf);
        if (!m_GameObject)
            break;
        MessageArgument toOther(m_GameObject, TypeOf<GameObject>());
        other->SendMessageAny(kOnParticleCollision, toOther);
    }
    SetExecutionRestrictions(restrictions);
}

void ParticleSystem::SendTriggerMessage()
{
    ParticleSystemParticles& ps = *m_Particles;
    if (m_Modules->trigger.enabled && m_GameObject)
    {
        const uint32_t restrictions = SetExecutionRestrictions(GetExecutionRestrictions() | 1u);
        MessageArgument none;
        m_GameObject->SendMessageAny(kOnParticleTrigger, none);
        SetExecutionRestrictions(restrictions);
    }
    for (dynamic_array<int32_t>& list : ps.triggerLists)
        list.clear();
}

void ParticleSystem::FinishUpdate()
{
    ApplyCollisionForces();
    // An object on its way out of the scene hears no more particle messages.
    const uint32_t deactivating = GameObject::kDeactivatingChildren | GameObject::kDeactivatingComponents;
    if (m_GameObject && (m_GameObject->GetActivationState() & deactivating) != 0)
    {
        m_Particles->collisionEvents.clear();
        for (dynamic_array<int32_t>& list : m_Particles->triggerLists)
            list.clear();
    }
    else
    {
        SendCollisionMessages();
        SendTriggerMessage();
    }
    if (ParticleSystemRenderer* renderer = GetRenderer())
    {
        if (!m_State->culled)
            CheckCulling();
        renderer->SetSystemActive(true, this);
    }
    if (IsStopped())
        SetTransformInterest(false);
    m_State->previousEmitterPosition = m_State->emitterToWorld.GetPosition();
}

void ParticleSystem::UpdateJob(void* userData)
{
    ParticleSystem& system = *static_cast<ParticleSystem*>(userData);
    ParticleSystemUpdateData data;
    data.system = &system;
    data.readOnlyState = system.m_ReadOnlyState;
    data.state = system.m_State;
    data.deltaTime = system.m_State->playState == kParticleSystemPlaying ? system.m_State->deltaTime : 0.0f;
    data.updateFlags = system.m_State->updateFlags;
    // A parent listed under another root may still be emitting into this system.
    std::lock_guard<std::mutex> lock(system.m_State->updateMutex);
    Update(data, system.m_CollisionQueryBudget);
}

void ParticleSystem::AssignCollisionBudgets(const dynamic_array<ParticleSystem*>& systems, int32_t total)
{
    dynamic_array<ParticleSystem*> limited(kMemTempAlloc);
    for (ParticleSystem* system : systems)
    {
        const CollisionModule& collision = system->m_Modules->collision;
        const int32_t q = collision.quality;
        if (q != system->m_CollisionQualitySeen)
        {
            system->m_CollisionRefreshInterval = system->m_CollisionRefreshCountdown = q == 2 ? 4 : 0;
            system->m_CollisionQualitySeen = q;
        }
        system->m_CollisionQueryBudget = 0;
        const bool queries = collision.enabled && collision.type == 1 && system->m_CollisionRefreshCountdown == 0 &&
            system->m_GameObject && system->m_GameObject->IsActive();
        if (queries && q < 1)
            system->m_CollisionQueryBudget = int32_t(system->m_Particles->array_size());
        else if (queries)
            limited.push_back(system);
        if (system->m_CollisionRefreshCountdown != 0)
            --system->m_CollisionRefreshCountdown;
        else
            system->m_CollisionRefreshCountdown = system->m_CollisionRefreshInterval;
    }
    if (limited.empty())
        return;
    const int32_t share = std::max(total / int32_t(limited.size()), 0);
    for (ParticleSystem* system : limited)
    {
        system->m_CollisionQueryBudget = std::min(share, int32_t(system->m_Particles->array_size()));
        total = std::max(total - system->m_CollisionQueryBudget, 0);
    }
    for (ParticleSystem* system : limited)
    {
        const int32_t extra = std::min(int32_t(system->m_Particles->array_size()) - system->m_CollisionQueryBudget,
            total);
        system->m_CollisionQueryBudget += extra;
        total -= extra;
    }
}

void ParticleSystem::BeforeRenderCallback(BaseRenderer** renderers, int32_t count,
    const RenderNodePrepareContext& context)
{
    UpdateAllTransforms(false);
    ScheduleParticleGeometryJobs(renderers, count, context);
}

void ParticleSystem::UpdateAllTransforms(bool notifyRenderers)
{
    if (!GetParticleSystemManager())
        return;
    for (ParticleSystem* system : GetParticleSystemManager()->systems)
    {
        ParticleSystemState& state = *system->m_State;
        if ((system->GetSimulationSpaceKind() == 0 && !state.resetEmitterPosition && !state.needsRendererRefresh) ||
            system->m_JobPending)
            continue;
        system->UpdateTransform();
        if (notifyRenderers)
            system->RefreshRendererIfAsked();
    }
}

void ParticleSystem::RefreshRendererIfAsked()
{
    if (!m_State->needsRendererRefresh)
        return;
    if (ParticleSystemRenderer* renderer =
            m_GameObject ? m_GameObject->QueryComponent<ParticleSystemRenderer>() : nullptr)
        renderer->SetTransformDirty();
    m_State->needsRendererRefresh = false;
}

void ParticleSystem::BeginUpdateAll()
{
    // Last frame's geometry jobs read the particles: they finish before the particles change.
    SyncParticleGeometryJobs();
    ParticleGeometryBufferPool::OnDeviceFrame(GetGfxDevice());
    const ITimeSource& time = GetTimeSource();
    ScheduleAllUpdates(time.GetDeltaTime(), time.GetUnscaledDeltaTime());
}

void ParticleSystem::ScheduleAllUpdates(float delta, float unscaled)
{
    // No system: nothing to step, and the batch would kick no job.
    if (!GetParticleSystemManager() || GetParticleSystemManager()->systems.empty())
        return;
    dynamic_array<ParticleSystem*>& systems = GetParticleSystemManager()->systems;
    const double now = Now();
    for (size_t i = 0; i < systems.size(); ++i)
    {
        // A system culled by the step folded in here leaves the list: visit the entry moved in.
        for (ParticleSystem* synced = nullptr; i < systems.size() && systems[i] != synced;)
        {
            synced = systems[i];
            SyncJobs(*synced, false);
        }
        if (i == systems.size())
            break;
        systems[i]->m_State->isSubEmitter = false;
        systems[i]->UpdateTransform();
        systems[i]->RefreshRendererIfAsked();
        // Shape textures and sprites are looked up here: update jobs touch no other object.
        if (systems[i]->m_Modules->shape.enabled)
            systems[i]->m_Modules->shape.ResolveObjects(systems[i]->m_State->worldToLocal);
        systems[i]->PrepareModuleContext();
    }

    const QualitySettings* quality = GetQualitySettingsPtr();
    AssignCollisionBudgets(systems, quality ? quality->GetCurrent().particleRaycastBudget : 0);
    // Sub-emitters are stepped after their parents: mark them, then schedule from the roots.
    MarkSubEmitters(systems);
    const int32_t flags = IsWorldPlaying() ? 0 : kParticleUpdateFixedStep;
    JobBatch batch(0, JobBatch::kKickOnRequest);
    dynamic_array<UpdateEntry> entries(kMemTempAlloc);
    dynamic_array<SharedSubEmitter> shared(kMemTempAlloc);
    dynamic_array<ParticleSystem*> scheduled(kMemTempAlloc);
    for (size_t i = 0; i < systems.size(); ++i)
    {
        ParticleSystem* root = systems[i];
        if (root->m_State->isSubEmitter || Contains(scheduled, root))
            continue;
        CollectUpdateEntries(*root, scheduled, entries, shared);
        for (const UpdateEntry& entry : entries)
        {
            if (!entry.system)
                continue;
            ParticleSystem& system = *entry.system;
            if (entry.depth > 0)
                system.PrepareAsSubEmitter(now);
            ParticleSystemState& state = *system.m_State;
            state.deltaTime = state.playState == kParticleSystemPlaying
                ? (system.m_ReadOnlyState->useUnscaledTime ? unscaled : delta)
                : 0.0f;
            state.frameTime = now;
            state.updateFlags = flags;
        }
        for (const UpdateEntry& entry : entries)
        {
            if (!entry.system)
                continue;
            ParticleSystem& system = *entry.system;
            SettleSharedSubEmitters(system, shared);
            system.m_JobPending = true;
            scheduled.push_back(&system);
            // Without worker threads the step runs here, in the same order.
            if (!JobQueueExists())
                UpdateJob(&system);
            else
                batch.ScheduleJob(system.m_UpdateFence, &ParticleSystem::UpdateJob, &system,
                    entry.dependency ? *entry.dependency : JobFence());
        }
        batch.KickJobs();
    }
    batch.KickJobs();
}

void ParticleSystem::MarkSubEmitters(const dynamic_array<ParticleSystem*>& systems)
{
    // A sub-emitter that is not listed has its own sub-emitters marked too.
    dynamic_array<ParticleSystem*> pending(kMemTempAlloc);
    dynamic_array<ParticleSystem*> visited(kMemTempAlloc);
    dynamic_array<ParticleSystem*> children(kMemTempAlloc);
    for (ParticleSystem* system : systems)
        pending.push_back(system);
    while (!pending.empty())
    {
        ParticleSystem* system = pending.back();
        pending.pop_back();
        if (!system->m_Modules->sub.enabled || Contains(visited, system))
            continue;
        visited.push_back(system);
        children.clear();
        system->CollectSubEmitters(children);
        for (ParticleSystem* child : children)
        {
            if (child == system)
                continue;
            child->m_State->emissionStopped = true;
            child->m_State->scriptEmitted = true;
            child->m_State->isSubEmitter = true;
            if (child->m_ManagerIndex < 0)
                pending.push_back(child);
        }
    }
}

void ParticleSystem::CollectUpdateEntries(ParticleSystem& root, const dynamic_array<ParticleSystem*>& scheduled,
    dynamic_array<UpdateEntry>& entries, dynamic_array<SharedSubEmitter>& shared)
{
    entries.clear();
    shared.clear();
    entries.push_back({&root, nullptr, 0});
    dynamic_array<ParticleSystem*> children(kMemTempAlloc);
    // Every sub-emitter level after the level that drives it, each waiting on its parent's fence; a
    // system reached again deeper down waits for the deeper parent instead.
    for (size_t e = 0; e < entries.size(); ++e)
    {
        ParticleSystem* parent = entries[e].system;
        const int depth = entries[e].depth + 1;
        if (!parent || !parent->m_Modules->sub.enabled || depth > kMaxSubEmitterDepth)
            continue;
        children.clear();
        parent->CollectSubEmitters(children);
        for (ParticleSystem* child : children)
        {
            if (child == parent || child == &root)
                continue;
            if (Contains(scheduled, child))
            {
                shared.push_back({parent, child});
                continue;
            }
            auto found = std::find_if(entries.begin(), entries.end(), [child](const UpdateEntry& x) {
                return x.system == child;
            });
            if (found != entries.end())
            {
                if (found->depth >= depth || IsAncestorEntry(entries, e, child))
                    continue;
                found->system = nullptr;
            }
            entries.push_back({child, &parent->m_UpdateFence, depth});
        }
    }
}

void ParticleSystem::SettleSharedSubEmitters(const ParticleSystem& parent,
    const dynamic_array<SharedSubEmitter>& shared)
{
    for (const SharedSubEmitter& record : shared)
    {
        if (record.parent != &parent)
            continue;
        LUDEX_LOG_ERROR_OBJECT(parent.GetInstanceID(), "Sub-emitters must be children of the system that spawns them");
        // Its job ran after the other parent's; the update stays pending until it is folded in.
        if (record.subEmitter->m_JobPending)
            SyncFence(record.subEmitter->m_UpdateFence);
    }
}

bool ParticleSystem::IsAncestorEntry(const dynamic_array<UpdateEntry>& entries, size_t e, const ParticleSystem* system)
{
    // Walk up the dependency chain of entry e.
    for (const JobFence* fence = entries[e].dependency; fence;)
    {
        auto parent = std::find_if(entries.begin(), entries.end(), [fence](const UpdateEntry& x) {
            return x.system && &x.system->m_UpdateFence == fence;
        });
        if (parent == entries.end())
            return false;
        if (parent->system == system)
            return true;
        fence = parent->dependency;
    }
    return false;
}

void ParticleSystem::PrepareAsSubEmitter(double now)
{
    // A sub-emitter plays while its parent does and emits only what the parent's events ask for.
    const bool listed = m_ManagerIndex >= 0;
    StartForEmit();
    // Listed, so that the end of the frame folds its update in (a culled one left the list).
    AddToManager();
    m_State->emissionStopped = true;
    m_State->stopTime = now;
    if (listed)
        return;
    UpdateTransform();
    if (m_Modules->shape.enabled)
        m_Modules->shape.ResolveObjects(m_State->worldToLocal);
    PrepareModuleContext();
}

void ParticleSystem::EndUpdateAll()
{
    if (!GetParticleSystemManager())
        return;
    dynamic_array<ParticleSystem*>& systems = GetParticleSystemManager()->systems;
    // Every job first: a sub-emitter waits for one parent only, and the others may still emit into
    // it while its contexts are released.
    for (ParticleSystem* system : systems)
        if (system->m_JobPending)
            SyncFence(system->m_UpdateFence);
    for (size_t i = 0; i < systems.size();)
    {
        ParticleSystem& system = *systems[i];
        SyncJobs(system, false);
        // Culled by its step: it left the list, and the last entry moved into this slot is next.
        if (i >= systems.size() || systems[i] != &system)
            continue;
        ParticleSystemState& state = *system.m_State;
        // The renderer's bounds follow the particles.
        ParticleSystemRenderer* renderer = system.GetRenderer();
        if (renderer)
            renderer->SetTransformDirty();
        if (system.GetParticleCount() == 0 && state.emissionStopped)
        {
            state.playState = kParticleSystemStopped;
            // The list is walked by index: the last entry moved into this slot is visited next.
            system.RemoveFromManager();
            if (renderer)
                renderer->SetSystemActive(false, &system);
            system.RunStopAction();
            continue;
        }
        ++i;
    }
}

void ParticleSystem::RunStopAction()
{
    const int action = m_ReadOnlyState->stopAction;
    if (action == kParticleSystemStopActionNone || m_State->isSubEmitter || !IsWorldPlaying() || !m_GameObject)
        return;
    switch (action)
    {
        case kParticleSystemStopActionDisable: m_GameObject->Deactivate(0); break;
        case kParticleSystemStopActionDestroy: DestroyObjectDelayed(m_GameObject, -100.0f); break;
        case kParticleSystemStopActionCallback:
        {
            MessageArgument argument;
            m_GameObject->SendMessageAny(kOnParticleSystemStopped, argument);
            break;
        }
        default: LUDEX_LOG_ERROR("Unexpected ParticleSystemStopAction"); break;
    }
}
