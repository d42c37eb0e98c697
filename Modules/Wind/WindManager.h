// The wind service: the scene's wind zones in one intrusive list, and the wind they give a box.
// One manager exists from engine start-up to shutdown and installs itself as the global service.
// Zones link and unlink on the main thread only, outside the particle update; the queries write
// nothing, so they may run on a worker while the main thread waits.
#pragma once

#include "Modules/Wind/Public/WindModule.h"
#include "Runtime/Allocator/MemoryLabels.h"

class WindManager : public IWind
{
public:
    explicit WindManager(MemLabelId label = kMemWind);
    ~WindManager() override;

    Vector4f ComputeTotalWindForce(const AABB& box) override;
    Vector3f ComputeWindVector(const AABB& box, int32_t mode) override;
    WindZoneListNode& GetWindZones() override { return m_Zones; }
    IWindZone* GetWindZoneInterface(GameObject& gameObject) override;

    // Whether the zone acts on the box; if so the out-record becomes (direction, main strength).
    static bool ComputeWindForce(const IWindZone& zone, const AABB& box, Vector4f& out);
    // The zone's force on the box at the time (seconds since the scene loaded), with its pulse
    // and, for a spherical zone, its falloff: (force, turbulence).
    static Vector4f ComputePulsedWindForce(const IWindZone& zone, const AABB& box, float time);

    // The engine's manager; null before start-up and after shutdown.
    static WindManager* GetInstance();

private:
    WindZoneListNode m_Zones;
};
