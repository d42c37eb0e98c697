// An edge collider: an open line of segments through its points, with a rounding radius. Each
// segment becomes a two-sided Box2D edge of its own (stock Box2D's chains collide on one side only).
#pragma once

#include "Modules/Physics2D/Collider2D.h"

class EdgeCollider2D : public Collider2D
{
    LUDEX_DECLARE_OBJECT(EdgeCollider2D, Collider2D)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    static constexpr float kMaxEdgeRadius = 1000000.0f;
    // Points closer than this (squared) to the last kept point are welded to it.
    static constexpr float kWeldDistanceSquared = 0.000050249997f;

    EdgeCollider2D(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void ResetOnCreate() override { FitToRendererBounds(); }
    void CheckConsistency() override;
    int CompositeCapable() const override { return 0; }
    bool GenerateShapes(Collider2DShapeList& shapes, const Matrix4x4f& colliderToBody) override;
    void OnSetPolygon2D(const Polygon2D& polygon) override;

    // False, changing nothing, without at least two points; non-finite points are stored as (0, 0).
    bool SetPoints(const Vector2f* points, int count);
    const dynamic_array<Vector2f>& GetPoints() const { return m_Points; }
    float GetEdgeRadius() const { return m_EdgeRadius; }
    // A horizontal line across the renderer's bounds in local space, when there are some.
    void FitToRendererBounds();

private:
    float m_EdgeRadius;
    dynamic_array<Vector2f> m_Points;
};
