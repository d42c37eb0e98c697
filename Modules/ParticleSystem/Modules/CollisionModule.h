// Collision settings: planes or the physics world, bounce, dampening, lifetime loss and kill speeds.
#pragma once

#include <memory>

#include "Modules/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Geometry/VoxelCollisionCache.h"
#include "Runtime/Math/Random/rand.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/dynamic_array.h"

class ParticleSystemParticles;
class ParticleSystemReadOnlyState;
struct ParticleSystemState;
struct ModuleUpdateContext;

// A plane as dot(normal, p) + distance = 0, with the instance ID of the transform that gives it.
struct CollisionPlane
{
    Vector3f normal;
    float distance;
    int32_t instanceID;
};

// One colliding particle: the segment it was tested along and the surface it met.
struct CollisionHit
{
    uint32_t particleIndex;
    Vector3f start;
    Vector3f direction;
    Vector3f normal;
    Vector3f point;
    int32_t colliderInstanceID;
    int32_t bodyInstanceID;
};

// A layer mask stored as a "BitField" holding "m_Bits".
struct ParticleLayerMask
{
    LUDEX_DECLARE_SERIALIZE(BitField)
    uint32_t bits;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(bits, "m_Bits");
    }
};

class CollisionModule : public ParticleSystemModule
{
public:
    LUDEX_DECLARE_SERIALIZE(CollisionModule)

    enum
    {
        kMaxPlanes = 6
    };

    explicit CollisionModule(MemLabelId label) : dampen(label), bounce(label), energyLossOnCollision(label)
    {
        InitRandState4(random, 0);
        ResetDefaults();
    }

    // Main thread, before the update: the cache, the live planes and the physics scene to query.
    void Prepare(ModuleUpdateContext& context, GameObject* gameObject);
    void TransformPlanesToSimulationSpace(ModuleUpdateContext& context, const ParticleSystemReadOnlyState& settings,
        const ParticleSystemState& state) const;
    static void ReleasePlanes(ModuleUpdateContext& context);
    // The collision step for particles [first, end) of one step, dt one value per lane.
    void Update(const ParticleSystemReadOnlyState& settings, ParticleSystemState& state, ParticleSystemParticles& ps,
        size_t first, size_t end, const float dt[4]);
    void SeedRandom(const ParticleSystemReadOnlyState& settings);
    // Bounces, slows, ages and kills the hit particles; raises collision sub-emitters and events.
    void ResolveCollisions(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
        ParticleSystemParticles& ps, const dynamic_array<CollisionHit>& hits, const float dt[4]);
    const VoxelCollisionCache* GetCache() const { return cache.get(); }

    void ResetDefaults() override
    {
        enabled = false;
        type = 0;
        collisionMode = 0;
        colliderForce = 0.0f;
        multiplyColliderForceByCollisionAngle = true;
        multiplyColliderForceByParticleSpeed = false;
        multiplyColliderForceByParticleSize = false;
        dampen.Reset(kMMCScalar, 0.0f);
        bounce.Reset(kMMCScalar, 1.0f);
        energyLossOnCollision.Reset(kMMCScalar, 0.0f);
        minKillSpeed = 0.0f;
        maxKillSpeed = 10000.0f;
        radiusScale = 1.0f;
        collidesWithDynamic = true;
        maxCollisionShapes = 256;
        interiorCollisions = false;
        collidesWith.bits = 0xFFFFFFFFu;
        quality = 0;
        voxelSize = 0.5f;
        collisionMessages = false;
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        using namespace particle_serialize;
        static const char* const kPlaneNames[kMaxPlanes] = {"plane0", "plane1", "plane2", "plane3", "plane4", "plane5"};
        transfer.SetVersion(3);
        TransferModuleBase(transfer);
        transfer.Transfer(type, "type");
        type = ClampInt(type, 0, 1);
        transfer.Transfer(collisionMode, "collisionMode");
        collisionMode = ClampInt(collisionMode, 0, 1);
        transfer.Transfer(colliderForce, "colliderForce");
        colliderForce = AtLeast(colliderForce, 0.0f);
        TransferParticleBool(transfer, multiplyColliderForceByParticleSize, "multiplyColliderForceByParticleSize");
        TransferParticleBool(transfer, multiplyColliderForceByParticleSpeed, "multiplyColliderForceByParticleSpeed");
        TransferParticleBool(transfer, multiplyColliderForceByCollisionAngle, "multiplyColliderForceByCollisionAngle");
        transfer.Align();
        for (int i = 0; i < kMaxPlanes; ++i)
            transfer.Transfer(planes[i], kPlaneNames[i]);
        TransferMinMaxCurveClamped(transfer, dampen, "m_Dampen", 0.0f, 1.0f);
        TransferMinMaxCurveClamped(transfer, bounce, "m_Bounce", 0.0f, 2.0f);
        TransferMinMaxCurveClamped(transfer, energyLossOnCollision, "m_EnergyLossOnCollision", 0.0f, 1.0f);
        transfer.Transfer(minKillSpeed, "minKillSpeed");
        minKillSpeed = AtLeast(minKillSpeed, 0.0f);
        transfer.Transfer(maxKillSpeed, "maxKillSpeed");
        maxKillSpeed = AtLeast(maxKillSpeed, 0.0f);
        transfer.Transfer(radiusScale, "radiusScale");
        radiusScale = AtLeast(radiusScale, 0.0001f);
        transfer.Transfer(collidesWith, "collidesWith");
        transfer.Transfer(maxCollisionShapes, "maxCollisionShapes");
        maxCollisionShapes = std::max(maxCollisionShapes, 0);
        transfer.Transfer(quality, "quality");
        quality = ClampInt(quality, 0, 2);
        transfer.Transfer(voxelSize, "voxelSize");
        voxelSize = AtLeast(voxelSize, 0.0001f);
        TransferParticleBool(transfer, collisionMessages, "collisionMessages");
        TransferParticleBool(transfer, collidesWithDynamic, "collidesWithDynamic");
        TransferParticleBool(transfer, interiorCollisions, "interiorCollisions");
        transfer.Align();
        if constexpr (kIsSafeRead<TransferFunction>)
            ConvertOlderVersions(transfer);
    }

    int32_t type;
    int32_t collisionMode;
    float colliderForce;
    bool multiplyColliderForceByCollisionAngle;
    bool multiplyColliderForceByParticleSpeed;
    bool multiplyColliderForceByParticleSize;
    MinMaxCurve dampen;
    MinMaxCurve bounce;
    MinMaxCurve energyLossOnCollision;
    float minKillSpeed;
    float maxKillSpeed;
    float radiusScale;
    bool collidesWithDynamic;
    int32_t maxCollisionShapes;
    bool interiorCollisions;
    ParticleLayerMask collidesWith;
    int32_t quality;
    float voxelSize;
    bool collisionMessages;
    PPtr<Transform> planes[kMaxPlanes];
    Rand4 random;

private:
    // Version 1 stored the three factors as plain floats; up to version 2 world collisions in 3D
    // took the radius scale as 0.01.
    template<class TransferFunction>
    void ConvertOlderVersions(TransferFunction& transfer)
    {
        if (transfer.IsOldVersion(1))
        {
            MinMaxCurve* const curves[3] = {&dampen, &bounce, &energyLossOnCollision};
            static const char* const kNames[3] = {"dampen", "bounce", "energyLossOnCollision"};
            for (int k = 0; k < 3; ++k)
            {
                float value = curves[k]->scalar;
                transfer.Transfer(value, kNames[k]);
                curves[k]->scalar = value;
                curves[k]->RebuildPolynomial();
            }
        }
        if (transfer.IsOldVersion(2) && type == 1 && collisionMode == 0)
            radiusScale = 0.01f;
    }

    void FindPlaneHits(const ModuleUpdateContext& context, const ParticleSystemParticles& ps, size_t first, size_t end,
        const float dt[4], dynamic_array<CollisionHit>& hits) const;
    void QueryWorld(const ParticleSystemReadOnlyState& settings, ParticleSystemState& state,
        const ParticleSystemParticles& ps, size_t first, size_t end, const float dt[4],
        dynamic_array<CollisionHit>& hits);

    std::unique_ptr<VoxelCollisionCache> cache;
};
