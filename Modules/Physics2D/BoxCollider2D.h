// A box collider: one rectangle of the serialized size around the offset, with a rounding edge
// radius; it can follow a sliced or tiled sprite's tiling.
#pragma once

#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/ColliderTilingExtension.h"

class BoxCollider2D : public Collider2D, public ColliderTilingExtension
{
    LUDEX_DECLARE_OBJECT(BoxCollider2D, Collider2D)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    static constexpr float kMinSize = 0.0001f;
    static constexpr float kMaxSize = 1000000.0f;
    static constexpr float kMaxEdgeRadius = 1000000.0f;

    BoxCollider2D(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void ResetOnCreate() override { FitToRendererBounds(); }
    void CheckConsistency() override;
    int CompositeCapable() const override { return 1; }
    bool GenerateShapes(Collider2DShapeList& shapes, const Matrix4x4f& colliderToBody) override;
    void OnSetPolygon2D(const Polygon2D& polygon) override;

    void SetSize(const Vector2f& size);
    const Vector2f& GetSize() const { return m_Size; }
    float GetEdgeRadius() const { return m_EdgeRadius; }
    // Takes the size and offset from the renderer's bounds in local space, when there are some.
    void FitToRendererBounds();

    static void InitializeClass();

protected:
    void OnTilingChanged() override { Recreate(nullptr); }

private:
    Vector2f m_Size;
    float m_EdgeRadius;
};
