/*
 * Holds the one raycast service callers query and the fallback that stands in, finding nothing,
 * while no other is installed.
 */
#include "Runtime/Camera/IRaycast.h"

namespace
{
    struct NoRaycastService final : IRaycast
    {
        bool Raycast(int32_t, const Ray&, uint32_t, int32_t, RaycastHit&, float) override { return false; }
        void RaycastAll(int32_t, const Ray&, uint32_t, int32_t, dynamic_array<RaycastHit>&, float) override {}
        GameObject* GetHitGameObject(const RaycastHit&) override { return nullptr; }
        void ParticleWorldCollision(int32_t, const float[4], const ParticleQueryBlock*, size_t,
            const ParticleCollisionSettings&, int32_t, dynamic_array<ParticleCollision>&,
            dynamic_array<ParticleForce>&) override
        {
        }
        void ParticleSegmentsHitAny(ParticleSegmentBlock* blocks, size_t blockCount, Object* const*, size_t) override
        {
            // The answers are outputs, so each is written as a miss instead of keeping whatever
            // the caller's memory held.
            for (size_t b = 0; blocks && b < blockCount; ++b)
                for (int32_t& hit : blocks[b].hit)
                    hit = 0;
        }
        void ApplyForcesAtPositions(const dynamic_array<ParticleForce>&) override {}
    };

    NoRaycastService s_NoRaycastService;
    // Not owned: an installed service has to stay alive until another, or null for the fallback,
    // replaces it.
    IRaycast* s_RaycastService = &s_NoRaycastService;
}

IRaycast& GetRaycastInterface()
{
    return *s_RaycastService;
}

void SetRaycastInterface(IRaycast* service)
{
    s_RaycastService = service ? service : &s_NoRaycastService;
}
