#include "Modules/Physics2D/WorldContactListener2D.h"

#include <box2d/b2_body.h>
#include <box2d/b2_contact.h>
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

    bool ContactExists(const b2Fixture* fixtureA, const b2Fixture* fixtureB)
    {
        for (const b2ContactEdge* edge = fixtureB->GetBody()->GetContactList(); edge; edge = edge->next)
        {
            const b2Fixture* a = edge->contact->GetFixtureA();
            const b2Fixture* b = edge->contact->GetFixtureB();
            if ((a == fixtureA && b == fixtureB) || (a == fixtureB && b == fixtureA))
                return true;
        }
        return false;
    }

    // Box2D makes no contact between two edge or chain shapes.
    bool ShapesMakeContact(const b2Fixture* fixtureA, const b2Fixture* fixtureB)
    {
        const auto solid = [](b2Shape::Type type) { return type == b2Shape::e_circle || type == b2Shape::e_polygon; };
        return solid(fixtureA->GetType()) || solid(fixtureB->GetType());
    }

    // Box2D makes a new contact without waking its bodies; a contact that may push or report wakes
    // both, except a body created asleep that has not been solved yet.
    void WakeBodiesOfNewContact(b2Fixture* fixtureA, b2Fixture* fixtureB)
    {
        const auto sensorOnStatic = [](const b2Fixture* f) {
            return f->IsSensor() && f->GetBody()->GetType() == b2_staticBody;
        };
        if ((fixtureA->IsSensor() || fixtureB->IsSensor()) && !sensorOnStatic(fixtureA) && !sensorOnStatic(fixtureB))
            return;
        for (b2Body* body : {fixtureA->GetBody(), fixtureB->GetBody()})
        {
            const Rigidbody2D* rigidbody = GetRigidbody2DOfBody(body);
            if (!rigidbody || !rigidbody->KeepsSleepOnNewContact())
                body->SetAwake(true);
        }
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
    if (m_Scene.IsCollisionIgnored(a, b))
        return false;
    // Box2D also asks again for a contact it already has; only a pair about to get its contact wakes.
    if (ShapesMakeContact(fixtureA, fixtureB) && !ContactExists(fixtureA, fixtureB))
        WakeBodiesOfNewContact(fixtureA, fixtureB);
    return true;
}
