/*
 * Tracks which contacts touch an effector's colliders and decides whether two colliders may touch
 * at all. A contact callback goes from fixture to collider to the effector on its game object,
 * then adds or drops a record in m_Contacts. RefreshColliders uses these records to find the
 * bodies to wake. The records hold raw Box2D pointers, so they must go when their contact ends or
 * the world is torn down. The list node follows the scene: joined in AddToManager, left on removal
 * or destruction.
 */
#include "Modules/Physics2D/Effector2D.h"

#include <box2d/b2_body.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>

#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Physics2DSerialize.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/PhysicsScene2D.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

LUDEX_IMPLEMENT_MODULE_ABSTRACT_CLASS(Effector2D, Behaviour, 248, "", "Physics2D")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(Effector2D)

namespace
{
    // The record of one side of a contact, seen from the collider at index side.
    EffectorContact2D MakeEffectorContact2D(b2Contact* contact, int side)
    {
        // Side 0 sees fixture A as its own and side 1 sees fixture B, so one contact gives two
        // mirrored records.
        b2Fixture* own = side == 0 ? contact->GetFixtureA() : contact->GetFixtureB();
        b2Fixture* other = side == 0 ? contact->GetFixtureB() : contact->GetFixtureA();
        EffectorContact2D record;
        record.ownBody = own->GetBody();
        record.ownCollider = GetCollider2DOfFixture(own);
        record.ownFixture = own;
        record.ownChildIndex = side == 0 ? contact->GetChildIndexA() : contact->GetChildIndexB();
        record.otherBody = other->GetBody();
        record.otherCollider = GetCollider2DOfFixture(other);
        record.otherFixture = other;
        record.otherChildIndex = side == 0 ? contact->GetChildIndexB() : contact->GetChildIndexA();
        record.contact = contact;
        record.ownIsFixtureA = side == 0;
        return record;
    }

    // Whether the collider on one side lets the other touch it.
    bool EffectorSideAccepts(const Collider2D& own, const Collider2D& other)
    {
        if (!own.GetUsedByEffector())
            return true;
        const Effector2D* effector = Effector2D::GetEffectorOf(own);
        // A collider marked as used by an effector, but with none on its game object, refuses
        // every contact.
        if (!effector)
            return false;
        // With the mask off, ExcludesCollider is not asked either.
        if (!effector->GetUseColliderMask())
            return true;
        if (effector->ExcludesCollider(other))
            return false;
        const GameObject* go = other.GetGameObjectPtr();
        // The modulo keeps the shift below 32, and a collider without a game object counts as
        // layer 0. With mask 0x20, layer 5 gives 0x20 >> 5 = 1 and is accepted, while layer 4
        // gives 2, whose low bit is 0, and is refused.
        const uint32_t layer = go ? uint32_t(go->GetLayer()) % 32u : 0u;
        return (effector->GetColliderMask() >> layer) & 1u;
    }

    void WakeEffectorContactBody(b2Body* body)
    {
        if (!body)
            return;
        if (body->GetType() == b2_staticBody)
        {
            body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
            body->SetAngularVelocity(0.0f);
            body->SetAwake(false);
        }
        else
            body->SetAwake(true);
    }
}

Effector2D::Effector2D(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_UseColliderMask(true), m_Contacts(kMemPhysics2D), m_Scene(nullptr)
{
    // The node is a member of the effector, so owner leads from a list entry back to it.
    m_SceneNode.owner = this;
}

Effector2D::~Effector2D()
{
    // A node left linked would leave the list pointing into freed memory. WillDestroy may have
    // unlinked it already, so RemoveFromList has to accept a free node.
    m_SceneNode.RemoveFromList();
}

void Effector2D::Reset()
{
    Super::Reset();
    m_UseColliderMask = true;
    m_ColliderMask.m_Bits = 0xFFFFFFFFu;
}

template<class TransferFunction>
void Effector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferBool(transfer, m_UseColliderMask, "m_UseColliderMask");
    transfer.Align();
    transfer.Transfer(m_ColliderMask, "m_ColliderMask");
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(Effector2D)

void Effector2D::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    // Mode 0, bit 4 or bit 0x10 brings the fixtures in line with the values just read; mode 1, for
    // instance, leaves them alone.
    if (awakeMode == 0 || (awakeMode & 4) || (awakeMode & 0x10))
        RefreshColliders();
}

void Effector2D::WillDestroy()
{
    m_SceneNode.RemoveFromList();
    m_Contacts.clear();
    Super::WillDestroy();
}

void Effector2D::AddToManager()
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    m_Scene = manager && m_GameObject ? manager->GetPhysicsScene(*m_GameObject) : nullptr;
    if (m_Scene && CollectsContacts())
    {
        // Unlinking first keeps a second call without a removal in between from linking the node
        // twice.
        m_SceneNode.RemoveFromList();
        m_Scene->AddEffector(*this);
    }
}

void Effector2D::RemoveFromManager()
{
    // CollectsContacts must answer as it did in AddToManager, or the node stays in the list of a
    // scene the effector has left. The records are kept here.
    if (CollectsContacts())
        m_SceneNode.RemoveFromList();
    m_Scene = nullptr;
}

void Effector2D::DetachFromDestroyedWorld()
{
    // Unlike RemoveFromManager, this unlinks without asking CollectsContacts.
    m_SceneNode.RemoveFromList();
    m_Contacts.clear();
    m_Scene = nullptr;
}

void Effector2D::RefreshColliders()
{
    if (!m_GameObject || !GetEnabled())
        return;
    bool any = false;
    for (int i = 0; i < m_GameObject->GetComponentCount(); ++i)
    {
        Collider2D* collider = dynamic_ludex_cast<Collider2D>(m_GameObject->GetComponentAtIndex(i));
        if (!collider || !collider->GetUsedByEffector() || !collider->GetEnabled() || collider->GetFixtures().empty())
            continue;
        collider->RefreshFixtures();
        any = true;
    }
    if (!any)
        return;
    // Runs after the refresh, so it sees the records as the refresh left them. A body with several
    // records is simply woken again.
    for (const EffectorContact2D& record : m_Contacts)
        WakeEffectorContactBody(record.otherBody);
}

// Does not check that the effector is enabled, so its mask still filters while it is disabled.
Effector2D* Effector2D::GetEffectorOf(const Collider2D& collider)
{
    if (!collider.GetUsedByEffector())
        return nullptr;
    const GameObject* go = collider.GetGameObjectPtr();
    return go ? go->QueryComponent<Effector2D>() : nullptr;
}

bool Effector2D::UsesColliderMask(const Collider2D& collider)
{
    const Effector2D* effector = GetEffectorOf(collider);
    return effector && effector->GetUseColliderMask();
}

bool Effector2D::EffectorsAllowContact(const Collider2D& a, const Collider2D& b)
{
    if (!a.GetEnabled() || !b.GetEnabled())
        return false;
    // One refusal is enough: if a's effector masks out b's layer, b's consent does not help.
    return EffectorSideAccepts(a, b) && EffectorSideAccepts(b, a);
}

void Effector2D::OnEffectorContactBegin(b2Contact* contact)
{
    if (!contact)
        return;
    for (int side = 0; side < 2; ++side)
    {
        const b2Fixture* fixture = side == 0 ? contact->GetFixtureA() : contact->GetFixtureB();
        const Collider2D* collider = GetCollider2DOfFixture(fixture);
        Effector2D* effector = collider ? GetEffectorOf(*collider) : nullptr;
        if (!effector)
            continue;
        const EffectorContact2D record = MakeEffectorContact2D(contact, side);
        // Stored even while the effector is disabled, so that it knows its touching bodies once
        // enabled; only the callback below waits for that.
        if (effector->CollectsContacts())
            effector->m_Contacts.push_back(record);
        if (effector->GetEnabled())
            effector->OnContactAdded(record);
    }
}

void Effector2D::OnEffectorContactEnd(b2Contact* contact)
{
    if (!contact)
        return;
    for (int side = 0; side < 2; ++side)
    {
        const b2Fixture* fixture = side == 0 ? contact->GetFixtureA() : contact->GetFixtureB();
        const Collider2D* collider = GetCollider2DOfFixture(fixture);
        Effector2D* effector = collider ? GetEffectorOf(*collider) : nullptr;
        if (!effector)
            continue;
        dynamic_array<EffectorContact2D>& records = effector->m_Contacts;
        for (size_t i = 0; i < records.size();)
        {
            // The last record fills the gap and i stays put, because the moved record needs
            // checking too. Ending X in [X, Y, X] gives [X, Y], then [Y]. The order of the records
            // is not kept.
            if (records[i].contact == contact)
            {
                records[i] = records.back();
                records.pop_back();
            }
            else
                ++i;
        }
    }
}
