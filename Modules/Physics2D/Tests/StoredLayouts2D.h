// Stored layouts of the 2D physics classes, current and older, as test-only classes: their type
// trees and streamed bytes stand for data written by earlier versions.
#pragma once

#include "Modules/Physics2D/ColliderTilingExtension.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Serialize/TypeTree.h"

namespace Physics2DTests
{
    class StoredRigidbody2D : public Object
    {
        LUDEX_DECLARE_OBJECT(StoredRigidbody2D, Object)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        StoredRigidbody2D(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
        bool HasPerInstanceLayout() const override { return true; }

        // 4: current; 2 and 3: "m_IsKinematic" instead of "m_BodyType"; 1: also "m_FixedAngle"
        // instead of "m_Constraints".
        int32_t version = 4;
        PPtr<GameObject> gameObject;
        int32_t bodyType = 0;
        bool isKinematic = false;
        bool fixedAngle = false;
        bool simulated = true;
        bool useFullKinematicContacts = false;
        bool useAutoMass = false;
        float mass = 1.0f;
        float linearDrag = 0.0f;
        float angularDrag = 0.05f;
        float gravityScale = 1.0f;
        PPtr<PhysicsMaterial2D> material;
        int32_t interpolate = 0;
        int32_t sleepingMode = 1;
        int32_t collisionDetection = 0;
        int32_t constraints = 0;
    };

    // The fields every collider stores, then a circle's radius or a box's tiling, size and edge.
    class StoredCollider2D : public Object
    {
        LUDEX_DECLARE_OBJECT(StoredCollider2D, Object)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        StoredCollider2D(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
        bool HasPerInstanceLayout() const override { return true; }

        bool box = false;
        // 2: current; 1: the offset stored as "m_Center", a box without tiling and edge radius.
        int32_t version = 2;
        PPtr<GameObject> gameObject;
        uint8_t enabled = 1;
        float density = 1.0f;
        PPtr<PhysicsMaterial2D> material;
        bool isTrigger = false;
        bool usedByEffector = false;
        bool usedByComposite = false;
        Vector2f offset;
        float radius = 0.5f;
        SpriteTilingProperty tiling;
        bool autoTiling = false;
        Vector2f size = Vector2f(1.0f, 1.0f);
        float edgeRadius = 0.0f;
    };

    class StoredPhysics2DSettings : public Object
    {
        LUDEX_DECLARE_OBJECT(StoredPhysics2DSettings, Object)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        StoredPhysics2DSettings(MemLabelId label, ObjectCreationMode mode);
        bool HasPerInstanceLayout() const override { return true; }

        int32_t version = 4;
        bool storesAutoSync = true;
        // The names the query flags and the contact offset had before they were renamed.
        bool formerNames = false;
        Vector2f gravity = Vector2f(0.0f, -9.81f);
        PPtr<PhysicsMaterial2D> defaultMaterial;
        int32_t velocityIterations = 8;
        int32_t positionIterations = 3;
        float solver[10] = {1.0f, 0.2f, 8.0f, 100.0f, 360.0f, 0.2f, 0.75f, 0.5f, 0.01f, 2.0f};
        float defaultContactOffset = 0.01f;
        PhysicsJobOptions2D jobOptions;
        bool autoSimulation = true;
        bool queriesHitTriggers = true;
        bool queriesStartInColliders = true;
        bool callbacksOnDisable = true;
        bool reuseCollisionCallbacks = false;
        bool autoSyncTransforms = false;
        dynamic_array<uint32_t> layerCollisionMatrix{kMemTempAlloc};
    };

    // A hinge joint's fields with its joint and anchor bases.
    class StoredHingeJoint2D : public Object
    {
        LUDEX_DECLARE_OBJECT(StoredHingeJoint2D, Object)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        StoredHingeJoint2D(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
        bool HasPerInstanceLayout() const override { return true; }

        // 4: current; 3 and older: the collision flag stored as "m_CollideConnected".
        int32_t version = 4;
        PPtr<GameObject> gameObject;
        uint8_t enabled = 1;
        bool enableCollision = false;
        PPtr<Object> connectedRigidBody;
        float breakForce = 0.0f;
        float breakTorque = 0.0f;
        bool autoConfigureConnectedAnchor = true;
        Vector2f anchor;
        Vector2f connectedAnchor;
        bool useMotor = false;
        float motorSpeed = 0.0f;
        float maximumMotorForce = 10000.0f;
        bool useLimits = false;
        float lowerAngle = 0.0f;
        float upperAngle = 359.0f;
    };

    // The fields every anchored joint stores first (current layout).
    struct StoredAnchoredJointFields2D
    {
        PPtr<GameObject> gameObject;
        uint8_t enabled = 1;
        bool enableCollision = false;
        PPtr<Object> connectedRigidBody;
        float breakForce = 0.0f;
        float breakTorque = 0.0f;
        bool autoConfigureConnectedAnchor = true;
        Vector2f anchor;
        Vector2f connectedAnchor;
    };

    class StoredFixedJoint2D : public Object
    {
        LUDEX_DECLARE_OBJECT(StoredFixedJoint2D, Object)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        StoredFixedJoint2D(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
        bool HasPerInstanceLayout() const override { return true; }

        StoredAnchoredJointFields2D joint;
        float dampingRatio = 0.0f;
        float frequency = 0.0f;
    };

    class StoredWheelJoint2D : public Object
    {
        LUDEX_DECLARE_OBJECT(StoredWheelJoint2D, Object)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        StoredWheelJoint2D(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
        bool HasPerInstanceLayout() const override { return true; }

        StoredAnchoredJointFields2D joint;
        float suspensionDampingRatio = 0.7f;
        float suspensionFrequency = 2.0f;
        float suspensionAngle = 90.0f;
        bool useMotor = false;
        float motorSpeed = 0.0f;
        float maximumMotorForce = 10000.0f;
    };

    // An area effector's fields with the behaviour and effector bases.
    class StoredAreaEffector2D : public Object
    {
        LUDEX_DECLARE_OBJECT(StoredAreaEffector2D, Object)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        StoredAreaEffector2D(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
        bool HasPerInstanceLayout() const override { return true; }

        // 2: current; 1: the angle stored as "m_ForceDirection" and no global-angle flag.
        int32_t version = 2;
        PPtr<GameObject> gameObject;
        uint8_t enabled = 1;
        bool useColliderMask = true;
        uint32_t colliderMask = 0xFFFFFFFFu;
        bool useGlobalAngle = false;
        float forceAngle = 0.0f;
        float forceMagnitude = 10.0f;
        float forceVariation = 0.0f;
        int32_t forceTarget = 0;
        float drag = 0.0f;
        float angularDrag = 0.0f;
    };

    class StoredMaterial2D : public Object
    {
        LUDEX_DECLARE_OBJECT(StoredMaterial2D, Object)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        StoredMaterial2D(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
        core::string name{"material"};
        float friction = 0.4f;
        float bounciness = 0.0f;
    };

    // The type tree of an object's current layout, built afresh (the tree cache keeps one per class).
    void BuildTypeTree(Object& object, uint32_t flags, TypeTree& tree);
    // The stored layout's tree and bytes read into target through the converting reader.
    void ReadConverting(Object& stored, Object& target);
    // The stored layout's bytes read into target through the streamed reader (same layout only).
    void ReadStreamed(Object& stored, Object& target);
}
