/*
 * Sums the wind that the linked zones put on a box. Zones join the manager's circular list through
 * its head; both sums walk that list and hand zones to static functions that work out direction,
 * reach and strength from the zone's transform. The total applies pulse and falloff, while the
 * wind vector uses only reach and main strength. Building a manager makes it the global service,
 * and destroying it detaches its zones.
 */
#include "Modules/Wind/WindManager.h"

#include <cmath>

#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    // Made at start-up (order 0) and destroyed at shutdown, under the Wind label.
    RuntimeStatic<WindManager, true> s_WindManager(kMemWind, 16, "", "");

    // A spherical zone's falloff on the box; not above 0 when it does not reach the box.
    float WindZoneFalloff(const IWindZone& zone, const Vector3f& zonePosition, const AABB& box)
    {
        const float radius = zone.GetRadius();
        // The distance is 0 inside the box, so a zone of radius 4 that is 2 away from the box
        // gives 1 - 4 / 16 = 0.75.
        return 1.0f - SqrDistancePointAABB(zonePosition, box) / (radius * radius);
    }

    // From the zone to a quarter of the box's height above its centre; zero when the zone sits
    // on that point.
    Vector3f WindZoneDirectionToBox(const Vector3f& zonePosition, const AABB& box)
    {
        const Vector3f& c = box.GetCenter();
        const float top = c.y + box.GetExtent().y, bottom = c.y - box.GetExtent().y;
        const Vector3f delta = Vector3f(c.x, c.y + (top - bottom) * 0.25f, c.z) - zonePosition;
        const float length = Magnitude(delta);
        return length > 0.0f ? delta / length : Vector3f::zero;
    }

    Vector3f WindZoneForward(const Transform& transform)
    {
        const Vector3f forward = transform.TransformDirection(Vector3f(0.0f, 0.0f, 1.0f));
        const float length = Magnitude(forward);
        return length > 0.0f ? forward / length : Vector3f::zero;
    }
}

WindManager::WindManager(MemLabelId)
{
    m_Zones.previous = m_Zones.next = &m_Zones;
    SetWindModule(this);
}

WindManager::~WindManager()
{
    // Clears every node's links, so that a zone destroyed later finds itself in no list and does
    // not write to this dead head. The next pointer is read before it is cleared.
    for (WindZoneListNode* node = m_Zones.next; node != &m_Zones;)
    {
        WindZoneListNode* next = node->next;
        node->previous = node->next = nullptr;
        node = next;
    }
    m_Zones.previous = m_Zones.next = &m_Zones;
    // A newer manager may have replaced this one, and its service must stay.
    if (&GetWindModule() == this)
        SetWindModule(nullptr);
}

WindManager* WindManager::GetInstance()
{
    return s_WindManager.IsInitialized() ? s_WindManager.Get() : nullptr;
}

bool WindManager::ComputeWindForce(const IWindZone& zone, const AABB& box, Vector4f& out)
{
    const Transform* transform = zone.GetWindZoneTransform();
    if (!transform)
        return false;
    if (zone.GetMode() == kWindZoneDirectional)
    {
        out = Vector4f(WindZoneForward(*transform), zone.GetWindMain());
        return true;
    }
    const Vector3f position = transform->GetPosition();
    // The negated test also rejects a NaN falloff, such as 0 / 0 from radius 0 with the zone
    // inside the box.
    if (!(WindZoneFalloff(zone, position, box) > 0.0f))
        return false;
    out = Vector4f(WindZoneDirectionToBox(position, box), zone.GetWindMain());
    return true;
}

Vector4f WindManager::ComputePulsedWindForce(const IWindZone& zone, const AABB& box, float time)
{
    const Transform* transform = zone.GetWindZoneTransform();
    if (!transform)
        return Vector4f::zero;
    const Vector3f& c = box.GetCenter();
    // At frequency 0.5 the fastest cosine repeats every 4 seconds; 10 units along x or z shift it
    // by 1 radian.
    const float phase = (0.1f * c.x + time * 3.1415927f * zone.GetWindPulseFrequency()) + 0.1f * c.z;
    // The three cosines sum to at most 3, so the pulse stays within 0.999 x magnitude of 1.
    const float pulse = 1.0f +
        zone.GetWindPulseMagnitude() * ((std::cos(phase) + std::cos(0.375f * phase)) + std::cos(0.05f * phase)) *
            0.333f;
    if (zone.GetMode() == kWindZoneDirectional)
        return Vector4f(WindZoneForward(*transform) * zone.GetWindMain() * pulse, zone.GetWindTurbulence() * pulse);

    const Vector3f position = transform->GetPosition();
    const float falloff = WindZoneFalloff(zone, position, box);
    if (!(falloff > 0.0f))
        return Vector4f::zero;
    const float f = pulse * falloff;
    // Main strength is applied before f; multiplying the two together first could change the last
    // bits.
    return Vector4f(WindZoneDirectionToBox(position, box) * zone.GetWindMain() * f, zone.GetWindTurbulence() * f);
}

Vector4f WindManager::ComputeTotalWindForce(const AABB& box)
{
    const float seconds = float(GetTimeSource().GetTimeSinceLevelLoad());
    Vector4f total = Vector4f::zero;
    for (WindZoneListNode* node = m_Zones.next; node != &m_Zones; node = node->next)
        total = total + ComputePulsedWindForce(*node->payload, box, seconds);
    return total;
}

Vector3f WindManager::ComputeWindVector(const AABB& box, int32_t mode)
{
    Vector3f total = Vector3f::zero;
    for (WindZoneListNode* node = m_Zones.next; node != &m_Zones; node = node->next)
    {
        const IWindZone& zone = *node->payload;
        Vector4f force;
        if (zone.GetMode() == mode && ComputeWindForce(zone, box, force))
            total = total + force.xyz() * force.w;
    }
    return total;
}

IWindZone* WindManager::GetWindZoneInterface(GameObject& gameObject)
{
    // Components are tried in index order, and the cast finds the first that also implements the
    // zone interface.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        if (IWindZone* zone = dynamic_cast<IWindZone*>(gameObject.GetComponentAtIndex(i)))
            return zone;
    return nullptr;
}
