// The two callback objects a 2D world installs in Box2D: the listener that hands every contact
// event to the world's contact bookkeeping, and the filter that decides whether two colliders may
// touch (enabled colliders, body types, the layer collision matrix, ignored pairs).
#pragma once

#include <box2d/b2_world_callbacks.h>

class PhysicsContacts2D;
class PhysicsScene2D;

class WorldContactListener2D : public b2ContactListener
{
public:
    explicit WorldContactListener2D(PhysicsContacts2D& contacts) : m_Contacts(contacts) {}

    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

private:
    PhysicsContacts2D& m_Contacts;
};

class WorldContactFilter2D : public b2ContactFilter
{
public:
    explicit WorldContactFilter2D(PhysicsScene2D& scene) : m_Scene(scene) {}

    bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override;

private:
    PhysicsScene2D& m_Scene;
};
