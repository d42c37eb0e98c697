// Effectors: components that act on the bodies touching the colliders of their own game object
// that are marked as used by an effector. Effector2D keeps those contacts, takes part in the
// contact filter through its collider mask, and joins its scene's effector list so that the scene
// step lets it act after each world step. AreaEffector2D pushes and damps the touching bodies.
#pragma once

#include "Modules/Physics2D/IntrusiveList2D.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Utilities/dynamic_array.h"

class b2Body;
class b2Contact;
class b2Fixture;
class Collider2D;
class Effector2D;
class PhysicsScene2D;

typedef IntrusiveNode2D<Effector2D> Effector2DListNode;

// The layers that may touch an effector's colliders, stored as a "BitField".
struct EffectorColliderMask2D
{
    uint32_t m_Bits = 0xFFFFFFFFu;

    static const char* GetTypeString() { return "BitField"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Bits, "m_Bits");
    }
};

// One side of a touching contact as the effector on that side sees it.
struct EffectorContact2D
{
    b2Body* ownBody = nullptr;
    Collider2D* ownCollider = nullptr;
    b2Fixture* ownFixture = nullptr;
    int32_t ownChildIndex = 0;
    b2Body* otherBody = nullptr;
    Collider2D* otherCollider = nullptr;
    b2Fixture* otherFixture = nullptr;
    int32_t otherChildIndex = 0;
    b2Contact* contact = nullptr;
    bool ownIsFixtureA = false;
};

class Effector2D : public Behaviour
{
    LUDEX_DECLARE_OBJECT(Effector2D, Behaviour)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    Effector2D(MemLabelId label, ObjectCreationMode mode);
    ~Effector2D() override;

    void Reset() override;
    void AwakeFromLoad(int32_t awakeMode) override;
    void WillDestroy() override;
    void AttachToManagers() override { AddToManager(); }
    void DetachFromManagers() override { RemoveFromManager(); }

    virtual void AddToManager();
    virtual void RemoveFromManager();
    virtual void OnContactAdded(const EffectorContact2D&) {}
    virtual void ApplyForces(float dt) = 0;
    virtual bool CollectsContacts() const = 0;
    virtual bool ExcludesCollider(const Collider2D&) const { return false; }
    // Refilters the effector's colliders and wakes the bodies touching them.
    virtual void RefreshColliders();

    bool GetUseColliderMask() const { return m_UseColliderMask; }
    uint32_t GetColliderMask() const { return m_ColliderMask.m_Bits; }
    const dynamic_array<EffectorContact2D>& GetContacts() const { return m_Contacts; }
    PhysicsScene2D* GetScene() const { return m_Scene; }
    Effector2DListNode& GetSceneNode() { return m_SceneNode; }
    // Drops the contacts of a world being torn down and leaves its list.
    void DetachFromDestroyedWorld();

    // Called by the world's contact listener before the contact bookkeeping.
    static void OnEffectorContactBegin(b2Contact* contact);
    static void OnEffectorContactEnd(b2Contact* contact);
    // The contact filter's effector rule: both colliders enabled and each side accepting the other.
    static bool EffectorsAllowContact(const Collider2D& a, const Collider2D& b);
    // True when the collider is used by an effector that filters by its collider mask.
    static bool UsesColliderMask(const Collider2D& collider);
    // The effector of a collider used by one: the Effector2D on its game object, else null.
    static Effector2D* GetEffectorOf(const Collider2D& collider);

protected:
    bool m_UseColliderMask;
    EffectorColliderMask2D m_ColliderMask;
    dynamic_array<EffectorContact2D> m_Contacts;

private:
    Effector2DListNode m_SceneNode;
    PhysicsScene2D* m_Scene;
};
