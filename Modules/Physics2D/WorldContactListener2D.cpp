#include "Modules/Physics2D/WorldContactListener2D.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>

#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Effector2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsContacts2D.h"
#include "Modules/Physics2D/PhysicsScene2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/GameObjects/GameObject.h"

namespace
{
    // A kinematic body that asks for contacts with every other body type.
    bool HasFullKinematicContacts(const b2Body* body)
    {
        if (body->GetType() != b2_kinematicBody)
            return false;
        const Rigidbody2D* rigidbody = GetRigidbody2DOfBody(body);
        return rigidbody && rigidbody->GetUseFullKinematicContacts();
    }

    int LayerOfCollider(const Collider2D& collider)
    {
        const GameObject* go = collider.GetGameObjectPtr();
        return go ? int(go->GetLayer()) : 0;
    }
}

void WorldContactListener2D::BeginContact(b2Contact* contact)
{
    Effector2D::OnEffectorContactBegin(contact);
    m_Contacts.BeginContact(contact);
}

void WorldContactListener2D::EndContact(b2Contact* contact)
{
    Effector2D::OnEffectorContactEnd(contact);
    m_Contacts.EndContact(contact);
}

void WorldContactListener2D::PreSolve(b2Contact* contact, const b2Manifold*)
{
    if (!m_Contacts.PreSolveRecordsNothing())
        m_Contacts.PreSolve(contact);
}

void WorldContactListener2D::PostSolve(b2Contact* contact, const b2ContactImpulse* impulse)
{
    if (!m_Contacts.PostSolveRecordsNothing())
        m_Contacts.PostSolve(contact, impulse);
}

bool WorldContactFilter2D::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    const Collider2D* a = GetCollider2DOfFixture(fixtureA);
    const Collider2D* b = GetCollider2DOfFixture(fixtureB);
    if (!a || !b || !a->GetEnabled() || !b->GetEnabled())
        return false;
    const b2Body* bodyA = fixtureA->GetBody();
    const b2Body* bodyB = fixtureB->GetBody();
    if (bodyA->GetType() != b2_dynamicBody && bodyB->GetType() != b2_dynamicBody)
    {
        if (!HasFullKinematicContacts(bodyA) && !HasFullKinematicContacts(bodyB) && !fixtureA->IsSensor() &&
            !fixtureB->IsSensor())
            return false;
    }
    // Without an effector's collider mask on either side the layer matrix decides; with one, the
    // effectors' masks do.
    if (Effector2D::UsesColliderMask(*a) || Effector2D::UsesColliderMask(*b))
    {
        if (!Effector2D::EffectorsAllowContact(*a, *b))
            return false;
    }
    else
    {
        const Physics2DSettings* settings = GetPhysics2DSettings();
        if (settings && settings->GetIgnoreLayerCollision(LayerOfCollider(*a), LayerOfCollider(*b)))
            return false;
    }
    return !m_Scene.IsCollisionIgnored(a, b);
}
