// The base of the 2D colliders: its settings, the body it attaches to (its own or the nearest
// ancestor's Rigidbody2D, else the world's ground body), and the fixtures made from the shapes
// that each subclass generates in body space.
#pragma once

#include <box2d/b2_circle_shape.h>
#include <box2d/b2_edge_shape.h>
#include <box2d/b2_polygon_shape.h>

#include "Modules/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class b2Body;
class b2Fixture;
class PhysicsScene2D;
class Polygon2D;
class Rigidbody2D;

// One shape made by a collider, in body space.
struct Collider2DShape
{
    b2Shape::Type type = b2Shape::e_circle;
    b2CircleShape circle;
    b2PolygonShape polygon;
    b2EdgeShape edge;

    const b2Shape& Get() const
    {
        if (type == b2Shape::e_circle)
            return circle;
        return type == b2Shape::e_edge ? static_cast<const b2Shape&>(edge) : polygon;
    }
};
typedef dynamic_array<Collider2DShape> Collider2DShapeList;

class Collider2D : public Behaviour
{
    LUDEX_DECLARE_OBJECT(Collider2D, Behaviour)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    static constexpr float kMaxDensity = 1000000.0f;
    static constexpr float kMaxOffset = 1000000.0f;

    // How fixtures go: 0 rebuild, 1 destroy, 2 disable, 3 move to another body.
    enum DestroyMode
    {
        kDestroyRebuild = 0,
        kDestroyDestroy = 1,
        kDestroyDisable = 2,
        kDestroyMove = 3
    };

    Collider2D(MemLabelId label, ObjectCreationMode mode);
    ~Collider2D() override;

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(int32_t awakeMode) override;
    void Deactivate(int32_t deactivateMode) override;
    void SetEnabled(bool value) override;
    void WillDestroyComponent() override;
    void WillDestroy() override;
    void AttachToManagers() override { AddToManager(); }
    void DetachFromManagers() override { RemoveFromManager(); }

    virtual void DestroyFixtures(int32_t mode, bool sendCallbacks);
    virtual void Recreate(const Rigidbody2D* excluded);
    virtual void SetOffset(const Vector2f& offset);
    // 1 when a composite collider could use the class.
    virtual int CompositeCapable() const = 0;
    // Appends the collider's shapes in the body space given by the collider-to-body matrix.
    virtual bool GenerateShapes(Collider2DShapeList& shapes, const Matrix4x4f& colliderToBody) = 0;
    virtual void OnSetPolygon2D(const Polygon2D&) {}

    bool CreateFixtures(const Rigidbody2D* excluded);
    void AddToManager();
    void RemoveFromManager();

    // The Rigidbody2D of the fixtures' body; with search and no fixtures, the one on the game
    // object or its nearest ancestor.
    Rigidbody2D* GetAttachedRigidbody(bool searchHierarchy) const;
    // (friction, bounciness) from the collider's material, its body's, the default one, else 0.4, 0.
    void GetMaterialValues(float& friction, float& bounciness) const;
    void ApplyMaterial();
    void RefreshFixtures();
    void ReattachAfterHierarchyChange();
    void AttachToRigidbody(Rigidbody2D& body);
    void WakeContactBodies();
    bool OverlapPoint(const Vector2f& point) const;
    b2Body* GetBody() const;
    // The body the fixtures go on and the collider-to-body matrix; false when there is no world.
    bool ComputeBodyTransform(const Rigidbody2D* excluded, b2Body*& body, Matrix4x4f& colliderToBody) const;
    // After a transform change: rebuilds unless the body scale and the matrix are unchanged.
    void RecreateIfTransformChanged();

    void SetIsTrigger(bool value);
    float GetDensity() const { return m_Density; }
    bool GetIsTrigger() const { return m_IsTrigger; }
    bool GetUsedByEffector() const { return m_UsedByEffector; }
    bool GetUsedByComposite() const { return m_UsedByComposite; }
    const Vector2f& GetOffset() const { return m_Offset; }
    PhysicsMaterial2D* GetMaterial() const;
    bool HasNoShapes() const { return m_NoShapes; }
    const dynamic_array<b2Fixture*>& GetFixtures() const { return m_Fixtures; }
    // The density the fixtures were made with (the collider's under automatic mass, else 1).
    float GetFixtureDensity() const { return m_FixtureDensity; }
    const Matrix4x4f& GetColliderToBody() const { return m_ColliderToBody; }
    const Vector3f& GetBodyScale() const { return m_BodyScale; }
    PhysicsScene2D* GetScene() const { return m_Scene; }

    // Forgets fixtures of a world that is being torn down, without Box2D calls.
    void DetachFromDestroyedWorld();

    static void InitializeClass();

protected:
    // The polygon skin: the settings' default contact offset.
    static float GetDefaultContactOffset();

    float m_Density;
    PPtr<PhysicsMaterial2D> m_Material;
    bool m_IsTrigger;
    bool m_UsedByEffector;
    bool m_UsedByComposite;
    Vector2f m_Offset;

    bool m_NoShapes;

private:
    // Removes the fixtures from their body and recomputes its mass once.
    void DestroyFixturesOnBody();
    // The error for shapes the world has no room for.
    void ReportShapeBound(int shapeCount) const;

    dynamic_array<b2Fixture*> m_Fixtures;
    Matrix4x4f m_ColliderToBody;
    Vector3f m_BodyScale;
    PhysicsScene2D* m_Scene;
    // The scene whose world counts the fixtures (PhysicsScene2D::AddColliderShapes).
    PhysicsScene2D* m_ShapesScene = nullptr;
    float m_FixtureDensity;
    // Counted by the manager's step word since the first awake.
    bool m_Woken = false;
};

// The Collider2D owning a fixture.
Collider2D* GetCollider2DOfFixture(const b2Fixture* fixture);
