// The native halves of the particle system's internal calls: play, stop and clear a system with
// its children, the two playback queries and the three emission calls. Each checks its receiver
// first (a null or destroyed one raises a NullReferenceException), then finishes the system's
// pending update (all particle jobs before anything that changes particles). The renderer's call
// hands out its mesh references.
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    void ParticleSystem_Play(ScriptingObjectPtr self, uint8_t withChildren)
    {
        ParticleSystem& system = ManagedSelf<ParticleSystem>(self).GetReference();
        ParticleSystem::SyncJobs(system, true);
        if (Transform* transform = system.GetGameObject().QueryComponent<Transform>())
            ParticleSystem::PlayRecursive(*transform, withChildren != 0);
    }
    void ParticleSystem_Stop(ScriptingObjectPtr self, uint8_t withChildren, int32_t stopBehavior)
    {
        ParticleSystem& system = ManagedSelf<ParticleSystem>(self).GetReference();
        ParticleSystem::SyncJobs(system, true);
        // Behaviours other than the two known ones stop emitting only.
        if (stopBehavior != 0)
            stopBehavior = 1;
        if (Transform* transform = system.GetGameObject().QueryComponent<Transform>())
            ParticleSystem::StopRecursive(*transform, withChildren != 0, stopBehavior);
    }
    void ParticleSystem_Clear(ScriptingObjectPtr self, uint8_t withChildren)
    {
        ParticleSystem& system = ManagedSelf<ParticleSystem>(self).GetReference();
        ParticleSystem::SyncJobs(system, true);
        if (Transform* transform = system.GetGameObject().QueryComponent<Transform>())
            ParticleSystem::ClearRecursive(*transform, withChildren != 0);
    }
    bool ParticleSystem_get_isPlaying(ScriptingObjectPtr self)
    {
        ParticleSystem& system = ManagedSelf<ParticleSystem>(self).GetReference();
        ParticleSystem::SyncJobs(system, false);
        return system.IsPlaying();
    }
    bool ParticleSystem_get_isStopped(ScriptingObjectPtr self)
    {
        ParticleSystem& system = ManagedSelf<ParticleSystem>(self).GetReference();
        ParticleSystem::SyncJobs(system, false);
        return system.IsStopped();
    }
    void ParticleSystem_Emit_Internal(ScriptingObjectPtr self, int32_t count)
    {
        ParticleSystem& system = ManagedSelf<ParticleSystem>(self).GetReference();
        ParticleSystem::SyncJobs(system, true);
        system.Emit(count);
    }
    void ParticleSystem_Emit_Injected(ScriptingObjectPtr self, const EmitParams* params, int32_t count)
    {
        ParticleSystem& system = ManagedSelf<ParticleSystem>(self).GetReference();
        ParticleSystem::SyncJobs(system, true);
        if (params)
            system.EmitWithParams(*params, count);
    }
    void ParticleSystem_EmitOld_Internal(ScriptingObjectPtr self, Particle* record)
    {
        ParticleSystem& system = ManagedSelf<ParticleSystem>(self).GetReference();
        ParticleSystem::SyncJobs(system, true);
        if (record)
            system.EmitOld(*record);
    }

    // Fills the array with the renderer's meshes in reference order, as many as fit and at most the
    // number of set references, and answers how many it wrote. Unset references and references to
    // missing meshes are skipped, as the drawn mesh list skips them. The array goes through instance
    // IDs, so the elements after the written ones keep their meshes, or become null for destroyed ones.
    int32_t ParticleSystemRenderer_GetMeshes(ScriptingObjectPtr self, ScriptingArrayPtr meshes)
    {
        const ParticleSystemRenderer& renderer = ManagedSelf<ParticleSystemRenderer>(self).GetReference();
        if (meshes == nullptr)
            Scripting::RaiseArgumentNullException("meshes");
        ObjectIDArrayMarshaller<Mesh> ids(meshes);
        dynamic_array<int32_t>& native = ids.GetNative();
        const int32_t count = renderer.GetMeshCount();
        int32_t written = 0;
        for (int i = 0; i < 4 && written < count && size_t(written) < native.size(); ++i)
        {
            if (Mesh* mesh = renderer.GetMesh(i))
                native[size_t(written++)] = mesh->GetInstanceID();
        }
        ids.WriteBack();
        return written;
    }
}

#define LUDEX_PARTICLES_BINDING(member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_ParticleSystem, member, &ParticleSystem_##member)

LUDEX_PARTICLES_BINDING(Play)
LUDEX_PARTICLES_BINDING(Stop)
LUDEX_PARTICLES_BINDING(Clear)
LUDEX_PARTICLES_BINDING(get_isPlaying)
LUDEX_PARTICLES_BINDING(get_isStopped)
LUDEX_PARTICLES_BINDING(Emit_Internal)
LUDEX_PARTICLES_BINDING(Emit_Injected)
LUDEX_PARTICLES_BINDING(EmitOld_Internal)

LUDEX_BINDING_REGISTRATION(LudexEngine_ParticleSystemRenderer, GetMeshes, &ParticleSystemRenderer_GetMeshes)
