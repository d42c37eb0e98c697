/*
 * Defines, field by field, how the test-only physics classes are stored, and offers helpers that
 * carry such data into another object. Each Transfer serves the type tree builder as well as the
 * byte writer, so the order of calls, the names and the Align calls are themselves the layout.
 * Where a class has a version or a similar switch, that member is read while the transfer runs and
 * must be set beforehand. BuildTypeTree describes an object in its present state; ReadConverting
 * pairs that tree with the object's bytes, while ReadStreamed passes on the bytes alone.
 */
#include "Modules/Physics2D/Tests/StoredLayouts2D.h"

#include <gtest/gtest.h>

#include "Modules/Physics2D/Effector2D.h"
#include "Modules/Physics2D/HingeJoint2D.h"
#include "Modules/Physics2D/Physics2DSerialize.h"
#include "Modules/Physics2D/WheelJoint2D.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Runtime/Serialize/TransferUtility.h"

namespace Physics2DTests
{
    LUDEX_IMPLEMENT_CLASS(StoredRigidbody2D, Object, 955001, "")
    LUDEX_IMPLEMENT_OBJECT_SERIALIZE(StoredRigidbody2D)
    LUDEX_IMPLEMENT_CLASS(StoredCollider2D, Object, 955002, "")
    LUDEX_IMPLEMENT_OBJECT_SERIALIZE(StoredCollider2D)
    LUDEX_IMPLEMENT_CLASS(StoredPhysics2DSettings, Object, 955003, "")
    LUDEX_IMPLEMENT_OBJECT_SERIALIZE(StoredPhysics2DSettings)
    LUDEX_IMPLEMENT_CLASS(StoredMaterial2D, Object, 955004, "")
    LUDEX_IMPLEMENT_CLASS(StoredHingeJoint2D, Object, 955005, "")
    LUDEX_IMPLEMENT_OBJECT_SERIALIZE(StoredHingeJoint2D)
    LUDEX_IMPLEMENT_OBJECT_SERIALIZE(StoredMaterial2D)
    LUDEX_IMPLEMENT_CLASS(StoredFixedJoint2D, Object, 955006, "")
    LUDEX_IMPLEMENT_OBJECT_SERIALIZE(StoredFixedJoint2D)
    LUDEX_IMPLEMENT_CLASS(StoredWheelJoint2D, Object, 955007, "")
    LUDEX_IMPLEMENT_OBJECT_SERIALIZE(StoredWheelJoint2D)
    LUDEX_IMPLEMENT_CLASS(StoredAreaEffector2D, Object, 955008, "")
    LUDEX_IMPLEMENT_OBJECT_SERIALIZE(StoredAreaEffector2D)

    namespace
    {
        // Shared head of the fixed and wheel joints, to be called before the joint's own fields
        // are transferred. The version is a constant 4 because the field struct holds no version
        // of its own.
        template<class TransferFunction>
        void TransferStoredAnchoredJoint2D(TransferFunction& transfer, StoredAnchoredJointFields2D& j)
        {
            transfer.SetVersion(4);
            transfer.Transfer(j.gameObject, "m_GameObject", 0x41);
            transfer.Transfer(j.enabled, "m_Enabled", 0x101);
            // Align belongs to the layout: it ends a run of one-byte values so that the next field
            // starts on an aligned position. Moving or dropping one shifts the bytes that follow.
            transfer.Align();
            transfer.Transfer(j.enableCollision, "m_EnableCollision");
            transfer.Align();
            transfer.Transfer(j.connectedRigidBody, "m_ConnectedRigidBody");
            transfer.Transfer(j.breakForce, "m_BreakForce");
            transfer.Transfer(j.breakTorque, "m_BreakTorque");
            transfer.Transfer(j.autoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor");
            transfer.Align();
            // The vector goes through a SerializedVector2f copy, so it is assigned back
            // afterwards; without that, a reading transfer would fill the temporary and leave the
            // field unchanged.
            SerializedVector2f storedAnchor(j.anchor);
            transfer.Transfer(storedAnchor, "m_Anchor");
            j.anchor = storedAnchor.Get();
            SerializedVector2f storedConnected(j.connectedAnchor);
            transfer.Transfer(storedConnected, "m_ConnectedAnchor");
            j.connectedAnchor = storedConnected.Get();
        }
    }

    template<class TransferFunction>
    void StoredFixedJoint2D::Transfer(TransferFunction& transfer)
    {
        TransferStoredAnchoredJoint2D(transfer, joint);
        transfer.Transfer(dampingRatio, "m_DampingRatio");
        transfer.Transfer(frequency, "m_Frequency");
    }
    // The Transfer templates are defined in this source file, so they are instantiated here for
    // use from elsewhere.
    LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(StoredFixedJoint2D)

    template<class TransferFunction>
    void StoredWheelJoint2D::Transfer(TransferFunction& transfer)
    {
        TransferStoredAnchoredJoint2D(transfer, joint);
        // The three flat fields are gathered into the struct WheelJoint2D itself stores, which
        // gives the tree the same nested "m_Suspension" node. The initializer follows the struct's
        // declaration order: damping ratio, frequency, angle.
        JointSuspension2D suspension{suspensionDampingRatio, suspensionFrequency, suspensionAngle};
        transfer.Transfer(suspension, "m_Suspension");
        suspensionDampingRatio = suspension.m_DampingRatio;
        suspensionFrequency = suspension.m_Frequency;
        suspensionAngle = suspension.m_Angle;
        transfer.Transfer(useMotor, "m_UseMotor");
        transfer.Align();
        // The speed comes first and the force second, as in the hinge joint below, and both are
        // copied back for reading transfers.
        JointMotor2D motor{motorSpeed, maximumMotorForce};
        transfer.Transfer(motor, "m_Motor");
        motorSpeed = motor.m_MotorSpeed;
        maximumMotorForce = motor.m_MaximumMotorForce;
    }
    LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(StoredWheelJoint2D)

    template<class TransferFunction>
    void StoredAreaEffector2D::Transfer(TransferFunction& transfer)
    {
        // The branches below test this member, not anything the transfer reports, so the number
        // announced here and the fields that follow cannot disagree.
        transfer.SetVersion(version);
        transfer.Transfer(gameObject, "m_GameObject", 0x41);
        transfer.Transfer(enabled, "m_Enabled", 0x101);
        transfer.Align();
        transfer.Transfer(useColliderMask, "m_UseColliderMask");
        transfer.Align();
        // The plain integer is wrapped in the effector's mask type so that the stored node has
        // that type's shape rather than a bare number's.
        EffectorColliderMask2D mask;
        mask.m_Bits = colliderMask;
        transfer.Transfer(mask, "m_ColliderMask");
        colliderMask = mask.m_Bits;
        // In version 1 the flag takes no bytes at all, and its Align goes with it; the angle then
        // directly follows the mask.
        if (version >= 2)
        {
            transfer.Transfer(useGlobalAngle, "m_UseGlobalAngle");
            transfer.Align();
        }
        transfer.Transfer(forceAngle, version >= 2 ? "m_ForceAngle" : "m_ForceDirection");
        transfer.Transfer(forceMagnitude, "m_ForceMagnitude");
        transfer.Transfer(forceVariation, "m_ForceVariation");
        transfer.Transfer(forceTarget, "m_ForceTarget");
        transfer.Transfer(drag, "m_Drag");
        transfer.Transfer(angularDrag, "m_AngularDrag");
    }
    LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(StoredAreaEffector2D)

    template<class TransferFunction>
    void StoredRigidbody2D::Transfer(TransferFunction& transfer)
    {
        // Versions 2 and 3 transfer the same fields and differ just in this number. Version 4
        // moves the body kind from a flag late in the list to an integer placed before
        // "m_Simulated".
        transfer.SetVersion(version);
        transfer.Transfer(gameObject, "m_GameObject", 0x41);
        if (version >= 4)
            transfer.Transfer(bodyType, "m_BodyType", 0x800000);
        transfer.Transfer(simulated, "m_Simulated");
        transfer.Transfer(useFullKinematicContacts, "m_UseFullKinematicContacts");
        transfer.Transfer(useAutoMass, "m_UseAutoMass");
        // The old flag joins the run of flags before the shared Align: versions up to 3 have four
        // flags there, version 4 has three.
        if (version <= 3)
            transfer.Transfer(isKinematic, "m_IsKinematic");
        transfer.Align();
        transfer.Transfer(mass, "m_Mass");
        transfer.Transfer(linearDrag, "m_LinearDrag");
        transfer.Transfer(angularDrag, "m_AngularDrag");
        transfer.Transfer(gravityScale, "m_GravityScale");
        transfer.Transfer(material, "m_Material");
        transfer.Transfer(interpolate, "m_Interpolate");
        transfer.Transfer(sleepingMode, "m_SleepingMode");
        transfer.Transfer(collisionDetection, "m_CollisionDetection");
        // The version 1 flag needs its own Align because it comes after the integers; the
        // constraints integer that replaces it needs none.
        if (version <= 1)
        {
            transfer.Transfer(fixedAngle, "m_FixedAngle");
            transfer.Align();
        }
        else
            transfer.Transfer(constraints, "m_Constraints", 0xc00000);
    }
    LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(StoredRigidbody2D)

    template<class TransferFunction>
    void StoredCollider2D::Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(gameObject, "m_GameObject", 0x41);
        transfer.Transfer(enabled, "m_Enabled", 0x101);
        transfer.Align();
        transfer.Transfer(density, "m_Density");
        transfer.Transfer(material, "m_Material");
        transfer.Transfer(isTrigger, "m_IsTrigger");
        transfer.Transfer(usedByEffector, "m_UsedByEffector");
        transfer.Transfer(usedByComposite, "m_UsedByComposite");
        transfer.Align();
        SerializedVector2f storedOffset(offset);
        // Just the name depends on the version; the place and the type of the offset stay the
        // same.
        transfer.Transfer(storedOffset, version >= 2 ? "m_Offset" : "m_Center");
        offset = storedOffset.Get();
        // A circle ends with its radius. The box switch is not transferred, so the stored data
        // does not say which shape it holds and the caller must choose a matching target.
        if (!box)
        {
            transfer.Transfer(radius, "m_Radius");
            return;
        }
        // A version 1 box stores its size right after the offset. Version 2 puts the tiling data
        // before the size and the edge radius after it, hence two separate checks.
        if (version >= 2)
        {
            transfer.Transfer(tiling, "m_SpriteTilingProperty");
            transfer.Transfer(autoTiling, "m_AutoTiling");
            transfer.Align();
        }
        SerializedVector2f storedSize(size);
        transfer.Transfer(storedSize, "m_Size");
        size = storedSize.Get();
        if (version >= 2)
            transfer.Transfer(edgeRadius, "m_EdgeRadius");
    }
    LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(StoredCollider2D)

    StoredPhysics2DSettings::StoredPhysics2DSettings(MemLabelId label, ObjectCreationMode mode) : Object(label, mode)
    {
        // Gives a new object 32 rows with all 32 bits set, so the stored matrix is full instead of
        // an empty array.
        layerCollisionMatrix.resize_initialized(32, 0xFFFFFFFFu);
    }

    template<class TransferFunction>
    void StoredPhysics2DSettings::Transfer(TransferFunction& transfer)
    {
        // Names pair with the solver array by index, so both must keep the same order: with the
        // defaults, solver[0] = 1.0 is stored as "m_VelocityThreshold" and solver[7] = 0.5 as
        // "m_TimeToSleep".
        static const char* const kSolverNames[10] = {"m_VelocityThreshold", "m_MaxLinearCorrection",
            "m_MaxAngularCorrection", "m_MaxTranslationSpeed", "m_MaxRotationSpeed", "m_BaumgarteScale",
            "m_BaumgarteTimeOfImpactScale", "m_TimeToSleep", "m_LinearSleepTolerance", "m_AngularSleepTolerance"};
        transfer.SetVersion(version);
        SerializedVector2f storedGravity(gravity);
        transfer.Transfer(storedGravity, "m_Gravity");
        gravity = storedGravity.Get();
        transfer.Transfer(defaultMaterial, "m_DefaultMaterial");
        transfer.Transfer(velocityIterations, "m_VelocityIterations");
        transfer.Transfer(positionIterations, "m_PositionIterations");
        for (int i = 0; i < 10; ++i)
            transfer.Transfer(solver[i], kSolverNames[i]);
        // The former names are switched separately from the version, so a test can combine either
        // set of names with any version number. Order and types do not change with them.
        transfer.Transfer(defaultContactOffset, formerNames ? "m_MinPenetrationForPenalty" : "m_DefaultContactOffset");
        transfer.Transfer(jobOptions, "m_JobOptions");
        transfer.Align();
        transfer.Transfer(autoSimulation, "m_AutoSimulation");
        transfer.Transfer(queriesHitTriggers, formerNames ? "m_RaycastsHitTriggers" : "m_QueriesHitTriggers");
        transfer.Transfer(queriesStartInColliders,
            formerNames ? "m_RaycastsStartInColliders" : "m_QueriesStartInColliders");
        transfer.Transfer(callbacksOnDisable, "m_CallbacksOnDisable");
        transfer.Transfer(reuseCollisionCallbacks, "m_ReuseCollisionCallbacks");
        // Leaving this flag out shortens the run of flags before the Align from six to five.
        if (storesAutoSync)
            transfer.Transfer(autoSyncTransforms, "m_AutoSyncTransforms");
        transfer.Align();
        transfer.Transfer(layerCollisionMatrix, "m_LayerCollisionMatrix");
    }
    LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(StoredPhysics2DSettings)

    template<class TransferFunction>
    void StoredHingeJoint2D::Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(gameObject, "m_GameObject", 0x41);
        transfer.Transfer(enabled, "m_Enabled", 0x101);
        transfer.Align();
        // The shared joint head fixes both the version and this name, whereas here both vary, so
        // the hinge spells out the common fields itself.
        transfer.Transfer(enableCollision, version >= 4 ? "m_EnableCollision" : "m_CollideConnected");
        transfer.Align();
        transfer.Transfer(connectedRigidBody, "m_ConnectedRigidBody");
        transfer.Transfer(breakForce, "m_BreakForce");
        transfer.Transfer(breakTorque, "m_BreakTorque");
        transfer.Transfer(autoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor");
        transfer.Align();
        SerializedVector2f storedAnchor(anchor);
        transfer.Transfer(storedAnchor, "m_Anchor");
        anchor = storedAnchor.Get();
        SerializedVector2f storedConnected(connectedAnchor);
        transfer.Transfer(storedConnected, "m_ConnectedAnchor");
        connectedAnchor = storedConnected.Get();
        transfer.Transfer(useMotor, "m_UseMotor");
        transfer.Align();
        JointMotor2D motor{motorSpeed, maximumMotorForce};
        transfer.Transfer(motor, "m_Motor");
        motorSpeed = motor.m_MotorSpeed;
        maximumMotorForce = motor.m_MaximumMotorForce;
        transfer.Transfer(useLimits, "m_UseLimits");
        transfer.Align();
        // Limits are stored as one nested node, lower angle first, and unpacked again after the
        // transfer.
        JointAngleLimits2D limits{lowerAngle, upperAngle};
        transfer.Transfer(limits, "m_AngleLimits");
        lowerAngle = limits.m_LowerAngle;
        upperAngle = limits.m_UpperAngle;
    }
    LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(StoredHingeJoint2D)

    template<class TransferFunction>
    void StoredMaterial2D::Transfer(TransferFunction& transfer)
    {
        // This layout has no version and no switches, so it is the same for each instance. The
        // name has a variable length, so the Align after it is what puts friction on an aligned
        // position.
        transfer.Transfer(name, "m_Name");
        transfer.Align();
        transfer.Transfer(friction, "friction");
        transfer.Transfer(bounciness, "bounciness");
    }
    LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(StoredMaterial2D)

    void BuildTypeTree(Object& object, uint32_t flags, TypeTree& tree)
    {
        // Clears whatever an earlier call left, so a reused tree describes this object alone.
        tree.Reset();
        TypeTreeBuilder builder(tree, flags);
        // The size comes from the object's runtime type, so the range covers the derived class's
        // fields and not just the Object part.
        builder.SetObjectRange(&object, uint32_t(object.GetType()->GetSize()));
        object.VirtualTransfer(builder);
    }

    void ReadConverting(Object& stored, Object& target)
    {
        TypeTree tree(kMemTypeTree);
        // Tree and bytes must describe the same state of the stored object, so nothing may change
        // its version or switches between this call and the write below.
        BuildTypeTree(stored, 0, tree);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToVector(stored, bytes);
        MemoryCacheReader source(bytes);
        SafeBinaryRead read;
        // The reader is set up with the tree and the byte count, then given its source, and only
        // then handed to the target. The tree and the bytes are locals that outlive the read.
        read.Setup(tree.Root(), 0, int64_t(bytes.size()), 0, kMemBaseObject);
        read.InitRead(source);
        // The target just receives the transfer; this helper does not itself call CheckConsistency
        // or AwakeFromLoad on it.
        target.VirtualTransfer(read);
    }

    void ReadStreamed(Object& stored, Object& target)
    {
        // No tree is built here, so the target's own Transfer order decides how the bytes are
        // understood.
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToVector(stored, bytes);
        ReadObjectFromVector(&target, bytes);
    }
}
