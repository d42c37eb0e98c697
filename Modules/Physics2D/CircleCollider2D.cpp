/*
 * Builds one Box2D circle from a serialized radius and the inherited offset. A changed radius is
 * clamped and, if fixtures exist, leads to Recreate, through which the base calls GenerateShapes.
 * There the matrix places the centre, while the radius is scaled separately, since a circle can't
 * follow uneven scale.
 */
#include "Modules/Physics2D/CircleCollider2D.h"

#include <cmath>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Graphics/RendererBounds.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

LUDEX_IMPLEMENT_MODULE_CLASS(CircleCollider2D, Collider2D, 58, "", "Physics2D")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(CircleCollider2D)

namespace
{
    // NaN gives the fallback because it would pass through both comparisons unchanged; infinities
    // clamp to the limits.
    float ClampRadius(float radius, float fallback)
    {
        if (std::isnan(radius))
            return fallback;
        return radius < CircleCollider2D::kMinRadius
            ? CircleCollider2D::kMinRadius
            : (radius > CircleCollider2D::kMaxRadius ? CircleCollider2D::kMaxRadius : radius);
    }
}

CircleCollider2D::CircleCollider2D(MemLabelId label, ObjectCreationMode mode) : Collider2D(label, mode), m_Radius(0.5f)
{
}

void CircleCollider2D::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
}

void CircleCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Radius = ClampRadius(m_Radius, 0.5f);
}

template<class TransferFunction>
void CircleCollider2D::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    Super::Transfer(transfer);
    transfer.Transfer(m_Radius, "m_Radius");
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(CircleCollider2D)

void CircleCollider2D::SetRadius(float radius)
{
    if (std::fabs(radius - m_Radius) <= 0.000001f)
        return;
    // The current radius is the fallback, so setting NaN keeps it.
    m_Radius = ClampRadius(radius, m_Radius);
    if (!GetFixtures().empty())
        Recreate(nullptr);
}

bool CircleCollider2D::GenerateShapes(Collider2DShapeList& shapes, const Matrix4x4f& colliderToBody)
{
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go ? go->QueryTransform() : nullptr;
    if (!transform || !go->IsActive())
        return false;
    const Vector3f center = colliderToBody.MultiplyPoint3(Vector3f(m_Offset.x, m_Offset.y, 0.0f));
    const Vector3f scale = transform->GetLossyScale();
    // A radius of 0.5 under scale (-3, 2) becomes 0.5 * 3 = 1.5; the absolute values keep mirrored
    // objects positive.
    const float largest = std::fabs(scale.x) > std::fabs(scale.y) ? std::fabs(scale.x) : std::fabs(scale.y);
    float radius = m_Radius * largest;
    // Clamped again after scaling: a zero scale would otherwise give a zero radius. NaN passes
    // both lines and is caught below.
    radius = radius < kMinRadius ? kMinRadius : radius;
    radius = radius > kMaxRadius ? kMaxRadius : radius;
    // Box2D cannot take a circle it cannot place.
    if (!std::isfinite(center.x) || !std::isfinite(center.y) || !std::isfinite(radius))
        return false;
    Collider2DShape& shape = shapes.emplace_back();
    shape.type = b2Shape::e_circle;
    shape.circle.m_p.Set(center.x, center.y);
    shape.circle.m_radius = radius;
    return true;
}

void CircleCollider2D::FitToRendererBounds()
{
    GameObject* go = GetGameObjectPtr();
    AABB bounds;
    if (!go || !GetRendererBoundsInLocalSpace(*go, bounds))
        return;
    const Vector3f& extent = bounds.GetExtent();
    // The larger half extent becomes the radius, so bounds of 4 by 2 give 2.
    m_Radius = ClampRadius(extent.x > extent.y ? extent.x : extent.y, m_Radius);
    m_Offset = Vector2f(bounds.GetCenter().x, bounds.GetCenter().y);
    if (!GetFixtures().empty())
        Recreate(nullptr);
}
