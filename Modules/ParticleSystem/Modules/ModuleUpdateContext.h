// What one update's module passes share, prepared before the update on the thread that schedules it
// and released once the update is done.
#pragma once

#include "Modules/ParticleSystem/Modules/CollisionModule.h"
#include "Modules/ParticleSystem/Modules/ExternalForcesModule.h"
#include "Modules/ParticleSystem/Modules/SubModule.h"
#include "Modules/ParticleSystem/Modules/TriggerModule.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

// What the bounds take from the system's renderer.
struct ParticleBoundsRendererView
{
    bool present = false;
    int32_t renderMode = 0;
    float velocityScale = 0.0f;
    float lengthScale = 0.0f;
    // The largest absolute component of the pivot.
    float pivotReach = 0.0f;
    // Mesh mode: twice the largest absolute coordinate of the meshes' bounds, per axis.
    Vector3f meshExtent = Vector3f(0.0f, 0.0f, 0.0f);
};

struct ModuleUpdateContext
{
    ModuleUpdateContext() = default;
    ModuleUpdateContext(const ModuleUpdateContext&) = delete;
    ModuleUpdateContext& operator=(const ModuleUpdateContext&) = delete;
    ~ModuleUpdateContext() { Release(); }

    void Release()
    {
        ExternalForcesModule::ReleaseForceSources(*this);
        subEmitterEntries.clear_dealloc();
        CollisionModule::ReleasePlanes(*this);
        collisionSceneHandle = -1;
        for (int32_t& count : subEmitterCounts)
            count = 0;
        windTime = 0.0f;
        triggerColliderCount = 0;
        triggerCollider2DCount = 0;
        rendererUsesNoiseSum = rendererUsesNoiseValue = false;
        bounds = ParticleBoundsRendererView();
    }

    // The sub-emitters of one event type, contiguous, in the order of SubModule::GetSubEmitters.
    const SubEmitterContextEntry* SubEmitters(int type) const
    {
        size_t offset = 0;
        for (int t = 0; t < type; ++t)
            offset += size_t(subEmitterCounts[t]);
        return subEmitterEntries.data() + offset;
    }
    int32_t SubEmitterCount(int type) const { return subEmitterCounts[type]; }

    // The system whose update this is.
    ParticleSystem* owner = nullptr;
    dynamic_array<ExternalForceSource> forceSources{kMemTempJobAlloc};
    float windTime = 0.0f;
    dynamic_array<SubEmitterContextEntry> subEmitterEntries{kMemTempJobAlloc};
    int32_t subEmitterCounts[kSubEmitterTypeCount] = {0, 0, 0, 0, 0};
    // The collision planes of this update, in simulation space.
    dynamic_array<CollisionPlane> collisionPlanes{kMemTempJobAlloc};
    // The physics scene world collisions query; -1 without a physics service.
    int32_t collisionSceneHandle = -1;
    // The trigger module's colliders of this update, 3D and 2D, each in slot order.
    Object* triggerColliders[TriggerModule::kMaxColliders] = {};
    Object* triggerColliders2D[TriggerModule::kMaxColliders] = {};
    int32_t triggerColliderCount = 0;
    int32_t triggerCollider2DCount = 0;
    // The renderer's vertex streams ask for the accumulated and the latest noise.
    bool rendererUsesNoiseSum = false;
    bool rendererUsesNoiseValue = false;
    ParticleBoundsRendererView bounds;
};
