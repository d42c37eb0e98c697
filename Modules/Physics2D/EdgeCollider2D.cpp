/*
 * Keeps an open line of points and turns it into Box2D edges, one for each pair of neighbours left
 * after welding. Points come from loading, SetPoints, a polygon's first path or a fit to the
 * renderer bounds, and a rebuild goes through Recreate. GenerateShapes moves them to body space
 * and sets m_NoShapes when the line can't be used.
 */
#include "Modules/Physics2D/EdgeCollider2D.h"

#include <cmath>

#include "Modules/Physics2D/Physics2DSerialize.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Geometry/Polygon2D.h"
#include "Runtime/Graphics/RendererBounds.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

LUDEX_IMPLEMENT_MODULE_CLASS(EdgeCollider2D, Collider2D, 68, "", "Physics2D")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(EdgeCollider2D)

namespace
{
    // One bad coordinate sends the whole point to the origin: (NaN, 3) becomes (0, 0). The number
    // of points stays the same.
    Vector2f FiniteEdgePoint(const Vector2f& p)
    {
        return std::isfinite(p.x) && std::isfinite(p.y) ? p : Vector2f(0.0f, 0.0f);
    }

    void SetDefaultEdgePoints(dynamic_array<Vector2f>& points)
    {
        points.clear();
        points.push_back(Vector2f(-0.5f, 0.0f));
        points.push_back(Vector2f(0.5f, 0.0f));
    }
}

EdgeCollider2D::EdgeCollider2D(MemLabelId label, ObjectCreationMode mode)
    : Collider2D(label, mode), m_EdgeRadius(0.0f), m_Points(kMemPhysics2D)
{
}

void EdgeCollider2D::Reset()
{
    Super::Reset();
    m_EdgeRadius = 0.0f;
    SetDefaultEdgePoints(m_Points);
}

void EdgeCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    // NaN would pass both range comparisons, hence the explicit test. Infinity ends as 0, not as
    // the maximum.
    if (!std::isfinite(m_EdgeRadius) || m_EdgeRadius < 0.0f)
        m_EdgeRadius = 0.0f;
    else if (m_EdgeRadius > kMaxEdgeRadius)
        m_EdgeRadius = kMaxEdgeRadius;
    for (Vector2f& p : m_Points)
        p = FiniteEdgePoint(p);
}

template<class TransferFunction>
void EdgeCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_EdgeRadius, "m_EdgeRadius");
    dynamic_array<SerializedVector2f> points(kMemTempAlloc);
    if constexpr (!TransferFunction::kIsReading)
        for (const Vector2f& p : m_Points)
            points.push_back(SerializedVector2f(p));
    transfer.Transfer(points, "m_Points");
    transfer.Align();
    if constexpr (TransferFunction::kIsReading)
    {
        m_Points.clear();
        for (const SerializedVector2f& p : points)
            m_Points.push_back(p.Get());
    }
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(EdgeCollider2D)

bool EdgeCollider2D::SetPoints(const Vector2f* points, int count)
{
    // A refused call leaves the old points and fixtures as they were.
    if (points == nullptr || count < 2)
        return false;
    m_Points.clear();
    for (int i = 0; i < count; ++i)
        m_Points.push_back(FiniteEdgePoint(points[i]));
    Recreate(nullptr);
    return true;
}

void EdgeCollider2D::OnSetPolygon2D(const Polygon2D& polygon)
{
    if (polygon.GetPathCount() == 0)
        return;
    const Polygon2D::TPath& path = polygon.GetPath(0);
    SetPoints(path.data(), int(path.size()));
}

void EdgeCollider2D::FitToRendererBounds()
{
    GameObject* go = GetGameObjectPtr();
    AABB bounds;
    if (!go || !GetRendererBoundsInLocalSpace(*go, bounds))
        return;
    const float halfWidth = bounds.GetExtent().x;
    const Vector3f& centre = bounds.GetCenter();
    // Bounds with next to no width give the default line around the collider's origin. Otherwise a
    // centre of (2, 1) and a half width of 3 give (-1, 1) and (5, 1).
    if (halfWidth < kWeldDistanceSquared)
        SetDefaultEdgePoints(m_Points);
    else
    {
        m_Points.clear();
        m_Points.push_back(Vector2f(centre.x - halfWidth, centre.y));
        m_Points.push_back(Vector2f(centre.x + halfWidth, centre.y));
    }
    if (!GetFixtures().empty())
        Recreate(nullptr);
}

bool EdgeCollider2D::GenerateShapes(Collider2DShapeList& shapes, const Matrix4x4f& colliderToBody)
{
    GameObject* go = GetGameObjectPtr();
    if (!go || !go->IsActive())
        return false;
    if (m_Points.size() < 2)
    {
        m_NoShapes = true;
        return false;
    }
    dynamic_array<b2Vec2> kept(kMemTempAlloc);
    kept.reserve(m_Points.size());
    for (const Vector2f& p : m_Points)
    {
        // The offset is added before the matrix is applied, so it scales and rotates with the
        // collider.
        const Vector3f q = colliderToBody.MultiplyPoint3(Vector3f(p.x + m_Offset.x, p.y + m_Offset.y, 0.0f));
        // Box2D never sees a point outside the engine's range.
        if (!(std::fabs(q.x) <= kMaxEdgeRadius) || !(std::fabs(q.y) <= kMaxEdgeRadius))
        {
            // The negated comparisons catch NaN as well. A single point out of range gives up the
            // whole line, not just its own edges.
            m_NoShapes = true;
            return false;
        }
        const b2Vec2 point(q.x, q.y);
        // Measured from the last kept point, so a run of tiny steps adds up until one is far
        // enough to be kept.
        if (!kept.empty() && b2DistanceSquared(point, kept.back()) <= kWeldDistanceSquared)
            continue;
        kept.push_back(point);
    }
    if (kept.size() < 2)
    {
        m_NoShapes = true;
        return false;
    }
    float radius = m_EdgeRadius + GetDefaultContactOffset();
    if (!(radius >= 0.0f) || !std::isfinite(radius))
        radius = GetDefaultContactOffset();
    // Four kept points make three edges; the last point is not joined to the first.
    for (size_t i = 0; i + 1 < kept.size(); ++i)
    {
        Collider2DShape& shape = shapes.emplace_back();
        shape.type = b2Shape::e_edge;
        shape.edge.SetTwoSided(kept[i], kept[i + 1]);
        shape.edge.m_radius = radius;
    }
    return true;
}
