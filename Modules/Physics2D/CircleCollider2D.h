// A circle collider: one circle of the serialized radius around the offset, scaled by the larger
// of the transform's world x and y scales.
#pragma once

#include "Modules/Physics2D/Collider2D.h"

class CircleCollider2D : public Collider2D
{
    LUDEX_DECLARE_OBJECT(CircleCollider2D, Collider2D)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    static constexpr float kMinRadius = 0.0001f;
    static constexpr float kMaxRadius = 1000000.0f;

    CircleCollider2D(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void ResetOnCreate() override { FitToRendererBounds(); }
    void CheckConsistency() override;
    int CompositeCapable() const override { return 0; }
    bool GenerateShapes(Collider2DShapeList& shapes, const Matrix4x4f& colliderToBody) override;

    void SetRadius(float radius);
    float GetRadius() const { return m_Radius; }
    // Takes the radius and offset from the renderer's bounds in local space, when there are some.
    void FitToRendererBounds();

private:
    float m_Radius;
};
