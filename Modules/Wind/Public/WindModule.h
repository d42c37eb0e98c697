// The engine's wind service as its readers see it: the particle system's external forces and the
// tree wind. The wind manager installs itself at engine start-up; until then (and after it goes) the
// getter answers a do-nothing service without zones, so callers never check for null.
#pragma once

#include <cstdint>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class GameObject;
class Transform;

enum WindZoneMode : int32_t
{
    kWindZoneDirectional = 0,
    kWindZoneSpherical = 1,  // any value but 0 reads as spherical
};

// What a wind-zone component gives the service and the external-forces module.
class IWindZone
{
public:
    IWindZone() = default;
    IWindZone(const IWindZone&) = delete;
    IWindZone& operator=(const IWindZone&) = delete;

    // The transform of the zone's game object; null when it has none.
    virtual Transform* GetWindZoneTransform() const = 0;
    virtual int32_t GetMode() const = 0;
    virtual float GetRadius() const = 0;
    virtual float GetWindMain() const = 0;
    virtual float GetWindTurbulence() const = 0;
    virtual float GetWindPulseMagnitude() const = 0;
    virtual float GetWindPulseFrequency() const = 0;

protected:
    ~IWindZone() = default;
};

// One link of the service's zone list; every zone embeds one. The list's sentinel head has a null
// payload, and an empty list's head points at itself.
struct WindZoneListNode
{
    WindZoneListNode* previous = nullptr;
    WindZoneListNode* next = nullptr;
    IWindZone* payload = nullptr;

    bool IsInList() const { return next != nullptr; }
    // Links the node before the head (at the list's end); a node already in a list moves.
    void InsertBefore(WindZoneListNode& head);
    void RemoveFromList();
};

class IWind
{
public:
    IWind() = default;
    IWind(const IWind&) = delete;
    IWind& operator=(const IWind&) = delete;
    virtual ~IWind() = default;

    // Summed force (x, y, z) and turbulence (w) of every zone on the box, with pulsing.
    virtual Vector4f ComputeTotalWindForce(const AABB& box) = 0;
    // Summed direction times main strength of the zones of that mode that reach the box.
    virtual Vector3f ComputeWindVector(const AABB& box, int32_t mode) = 0;
    // The list head, for callers that walk the zones themselves.
    virtual WindZoneListNode& GetWindZones() = 0;
    // The zone interface of the game object's first wind-zone component, or null.
    virtual IWindZone* GetWindZoneInterface(GameObject& gameObject) = 0;
};

IWind& GetWindModule();
// Installs the module's service; null puts the do-nothing one back.
void SetWindModule(IWind* module);
