// The 3D physics kit's actors and shapes, and the simulation's filtering and event reports. Part of
// the kit's interface (PxKit.h).
#pragma once

#include "Platform/PhysicsKit/PxKitGeometry.h"

namespace physx
{
    // Forward declarations are enough here because the header uses these types by pointer and
    // reference. PxScene is defined in PxKit.h, which itself draws on this header, and PxShape and
    // PxRigidActor name each other, so neither could come first without them.
    class PxScene;
    class PxShape;
    class PxRigidActor;

    namespace PxActorType
    {
        enum Enum
        {
            eRIGID_STATIC = 0,
            eRIGID_DYNAMIC = 1
        };
    }

    namespace PxActorTypeFlag
    {
        // Masks rather than ordinals: each value is 1 << the matching PxActorType, so static is 1
        // << 0 = 1, dynamic is 1 << 1 = 2, and 3 selects both. Passing a PxActorType where a mask
        // is wanted would make static select nothing.
        enum Enum
        {
            eRIGID_STATIC = 1,
            eRIGID_DYNAMIC = 2
        };
    }

    namespace PxActorFlag
    {
        enum Enum
        {
            eVISUALIZATION = 1,
            eDISABLE_GRAVITY = 2,
            eSEND_SLEEP_NOTIFIES = 4,
            eDISABLE_SIMULATION = 8
        };
    }

    class PxActor
    {
    public:
        virtual void release() = 0;
        virtual PxActorType::Enum getType() const = 0;
        virtual PxScene* getScene() const = 0;
        virtual void setActorFlag(PxActorFlag::Enum flag, bool value) = 0;
        virtual PxU32 getActorFlags() const = 0;
        void* userData = nullptr;

    protected:
        // Protected, so host code cannot delete an actor through this interface and has to end its
        // use with release().
        virtual ~PxActor() {}
    };

    class PxRigidActor : public PxActor
    {
    public:
        virtual PxTransform getGlobalPose() const = 0;
        virtual void setGlobalPose(const PxTransform& pose, bool autowake = true) = 0;
        // False (with a kit report) when the shape is already attached elsewhere.
        virtual bool attachShape(PxShape& shape) = 0;
        virtual void detachShape(PxShape& shape, bool wakeOnLostTouch = true) = 0;
        virtual PxU32 getNbShapes() const = 0;
        // Can be read in pages: for 5 shapes and a buffer of 2, ask with startIndex 0, 2 and 4.
        // getNbShapes gives the size for reading them in one go.
        virtual PxU32 getShapes(PxShape** buffer, PxU32 bufferSize, PxU32 startIndex = 0) const = 0;
    };

    // Adds no members, but keeps statics out of calls that take a PxRigidBody, so mass, velocity
    // and forces cannot be set on one.
    class PxRigidStatic : public PxRigidActor
    {
    };

    namespace PxForceMode
    {
        // Ordinals, not bits, so modes cannot be combined. By the PhysX convention, a value of 10
        // on a mass of 2 over a 0.02 step changes velocity by 0.1 as a force, 5 as an impulse, 10
        // as a velocity change and 0.2 as an acceleration.
        enum Enum
        {
            eFORCE = 0,
            eIMPULSE = 1,
            eVELOCITY_CHANGE = 2,
            eACCELERATION = 3
        };
    }

    namespace PxRigidBodyFlag
    {
        enum Enum
        {
            // Also decides how speculative reach is measured: BtScene::MeasureReach takes a
            // kinematic body's speed from the move to its target, and gives it no reach without
            // one. Other bodies use their velocity, forces and gravity.
            eKINEMATIC = 1,
            eUSE_KINEMATIC_TARGET_FOR_SCENE_QUERIES = 2,
            eENABLE_CCD = 4,
            eENABLE_CCD_FRICTION = 8,
            // Contacts are looked for as far out as the body moves in the step, and the solver lets
            // the body close the gap but no more.
            eENABLE_SPECULATIVE_CCD = 16
        };
    }

    namespace PxRigidDynamicLockFlag
    {
        // The angular locks are the linear ones shifted left by 3. Motion kept to the XY plane
        // locks Z travel and turning about X and Y: 4 | 8 | 16 = 28.
        enum Enum
        {
            eLOCK_LINEAR_X = 1,
            eLOCK_LINEAR_Y = 2,
            eLOCK_LINEAR_Z = 4,
            eLOCK_ANGULAR_X = 8,
            eLOCK_ANGULAR_Y = 16,
            eLOCK_ANGULAR_Z = 32
        };
    }

    class PxRigidBody : public PxRigidActor
    {
    public:
        // Bullet places a body's transform at its centre of mass, so the kit composes the actor's
        // pose with this one, as MeasureReach does for a kinematic target. With no rotation, an
        // actor at (0, 0, 0) and a centre at (0, 1, 0) puts the Bullet body at (0, 1, 0).
        virtual void setCMassLocalPose(const PxTransform& pose) = 0;
        virtual PxTransform getCMassLocalPose() const = 0;
        virtual void setMass(PxReal mass) = 0;
        virtual PxReal getMass() const = 0;
        // Three values suffice because the tensor is diagonal in the frame of the centre of mass
        // pose; turning that pose turns the axes they refer to.
        virtual void setMassSpaceInertiaTensor(const PxVec3& m) = 0;
        virtual PxVec3 getMassSpaceInertiaTensor() const = 0;
        virtual void setLinearDamping(PxReal value) = 0;
        virtual PxReal getLinearDamping() const = 0;
        virtual void setAngularDamping(PxReal value) = 0;
        virtual PxReal getAngularDamping() const = 0;
        virtual void setMaxAngularVelocity(PxReal value) = 0;
        virtual PxReal getMaxAngularVelocity() const = 0;
        virtual PxVec3 getLinearVelocity() const = 0;
        // Speed feeds the speculative reach: 50 units per second over a 0.02 step adds about 1
        // unit. MeasureReach skips a non-kinematic body that is not active, so a velocity left on
        // a sleeping body gives no reach.
        virtual void setLinearVelocity(const PxVec3& velocity, bool autowake = true) = 0;
        virtual PxVec3 getAngularVelocity() const = 0;
        virtual void setAngularVelocity(const PxVec3& velocity, bool autowake = true) = 0;
        virtual void addForce(const PxVec3& force, PxForceMode::Enum mode = PxForceMode::eFORCE,
            bool autowake = true) = 0;
        virtual void addTorque(const PxVec3& torque, PxForceMode::Enum mode = PxForceMode::eFORCE,
            bool autowake = true) = 0;
        virtual void clearForce() = 0;
        virtual void setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value) = 0;
        virtual PxU32 getRigidBodyFlags() const = 0;
    };

    class PxRigidDynamic : public PxRigidBody
    {
    public:
        // Kinematic bodies only: the pose the body moves to within the next step.
        virtual void setKinematicTarget(const PxTransform& destination) = 0;
        // The answer tells whether a target is set; read the output pose only when it is true.
        virtual bool getKinematicTarget(PxTransform& target) const = 0;
        virtual bool isSleeping() const = 0;
        virtual void setSleepThreshold(PxReal threshold) = 0;
        virtual PxReal getSleepThreshold() const = 0;
        virtual void wakeUp() = 0;
        virtual void putToSleep() = 0;
        // Leaving out the second argument passes 1, so a call meant to change the position count
        // alone also asks for one velocity iteration.
        virtual void setSolverIterationCounts(PxU32 positionIterations, PxU32 velocityIterations = 1) = 0;
        virtual void getSolverIterationCounts(PxU32& positionIterations, PxU32& velocityIterations) const = 0;
        // Takes the whole mask, unlike setRigidBodyFlag, which changes one flag. To add a lock,
        // combine it with getRigidDynamicLockFlags first.
        virtual void setRigidDynamicLockFlags(PxU32 flags) = 0;
        virtual PxU32 getRigidDynamicLockFlags() const = 0;
    };

    namespace PxShapeFlag
    {
        // PxPhysics::createShape defaults to 8 | 2 | 1 = 11, which leaves the trigger bit out; a
        // trigger has to be asked for.
        enum Enum
        {
            eSIMULATION_SHAPE = 1,
            eSCENE_QUERY_SHAPE = 2,
            eTRIGGER_SHAPE = 4,
            eVISUALIZATION = 8
        };
    }

    class PxShape
    {
    public:
        virtual void release() = 0;
        virtual PxU32 getReferenceCount() const = 0;
        // Balances a later release(): a holder that takes a reference here gives it back there,
        // and the shape lives until the last one is gone.
        virtual void acquireReference() = 0;
        virtual const PxGeometry& getGeometry() const = 0;
        virtual PxGeometryType::Enum getGeometryType() const = 0;
        // False (with a kit report) for a geometry of another kind or with invalid values.
        virtual bool setGeometry(const PxGeometry& geometry) = 0;
        virtual void setLocalPose(const PxTransform& pose) = 0;
        virtual PxTransform getLocalPose() const = 0;
        // The filter shader receives this data for both shapes of a pair. For pairs it has already
        // judged, PxScene::resetFiltering makes the next step ask it again.
        virtual void setSimulationFilterData(const PxFilterData& data) = 0;
        virtual PxFilterData getSimulationFilterData() const = 0;
        virtual void setQueryFilterData(const PxFilterData& data) = 0;
        virtual PxFilterData getQueryFilterData() const = 0;
        virtual void setMaterials(PxMaterial* const* materials, PxU16 count) = 0;
        virtual PxU16 getNbMaterials() const = 0;
        virtual PxU32 getMaterials(PxMaterial** buffer, PxU32 bufferSize, PxU32 startIndex = 0) const = 0;
        virtual void setFlag(PxShapeFlag::Enum flag, bool value) = 0;
        virtual void setFlags(PxU32 flags) = 0;
        virtual PxU32 getFlags() const = 0;
        virtual void setContactOffset(PxReal offset) = 0;
        virtual PxReal getContactOffset() const = 0;
        virtual void setRestOffset(PxReal offset) = 0;
        virtual PxReal getRestOffset() const = 0;
        virtual PxRigidActor* getActor() const = 0;
        virtual bool isExclusive() const = 0;
        void* userData = nullptr;

    protected:
        virtual ~PxShape() {}
    };

    // Simulation filtering and events.
    typedef PxU32 PxFilterObjectAttributes;

    namespace PxFilterObjectType
    {
        enum Enum
        {
            eRIGID_STATIC = 0,
            eRIGID_DYNAMIC = 1
        };
    }

    namespace PxFilterObjectFlag
    {
        // The flags start at bit 4, which leaves the low bits for PxFilterObjectType, so one
        // attributes word can hold both: a kinematic dynamic actor is 1 | 16 = 17.
        enum Enum
        {
            eKINEMATIC = 1 << 4,
            eTRIGGER = 1 << 5
        };
    }

    namespace PxFilterFlag
    {
        // eNOTIFY is 8 | 4 and so contains eCALLBACK. Testing for it needs (flags & eNOTIFY) ==
        // eNOTIFY, since a nonzero test is also true for eCALLBACK alone.
        enum Enum
        {
            eDEFAULT = 0,
            eKILL = 1,
            eSUPPRESS = 2,
            eCALLBACK = 4,
            eNOTIFY = 12
        };
    }

    namespace PxPairFlag
    {
        enum Enum
        {
            eSOLVE_CONTACT = 1,
            eMODIFY_CONTACTS = 2,
            eNOTIFY_TOUCH_FOUND = 4,
            eNOTIFY_TOUCH_PERSISTS = 8,
            eNOTIFY_TOUCH_LOST = 16,
            eNOTIFY_TOUCH_CCD = 32,
            eNOTIFY_CONTACT_POINTS = 512,
            eDETECT_DISCRETE_CONTACT = 1024,
            eDETECT_CCD_CONTACT = 2048,
            // The contact report's header carries the actors' velocities from before the step's solve.
            ePRE_SOLVER_VELOCITY = 4096
        };
    }

    typedef PxU32 PxFilterFlags;
    typedef PxU32 PxPairFlags;
    // A plain function pointer carries no state, so settings arrive through the constant block,
    // which the scene descriptor supplies as filterShaderData and its size. There are two outputs:
    // the returned filter flags and pairFlags. PxSceneDesc::isValid refuses a null shader.
    typedef PxFilterFlags (*PxSimulationFilterShader)(PxFilterObjectAttributes attributes0, PxFilterData filterData0,
        PxFilterObjectAttributes attributes1, PxFilterData filterData1, PxPairFlags& pairFlags,
        const void* constantBlock, PxU32 constantBlockSize);

    namespace PxContactPairHeaderFlag
    {
        // Bit 1 speaks for actors[0] and bit 2 for actors[1]. Check them before using the
        // pointers, as a removed actor may no longer be usable.
        enum Enum
        {
            eREMOVED_ACTOR_0 = 1,
            eREMOVED_ACTOR_1 = 2
        };
    }

    namespace PxContactPairFlag
    {
        enum Enum
        {
            eREMOVED_SHAPE_0 = 1,
            eREMOVED_SHAPE_1 = 2,
            eACTOR_PAIR_HAS_FIRST_TOUCH = 4,
            eACTOR_PAIR_LOST_TOUCH = 8,
            eINTERNAL_HAS_IMPULSES = 16
        };
    }

    struct PxContactPairHeader
    {
        PxRigidActor* actors[2] = {nullptr, nullptr};
        // Items asked for by the pairs' flags (PxContactPairExtraDataIterator reads them), or null.
        const PxU8* extraDataStream = nullptr;
        PxU16 extraDataStreamSize = 0;
        PxU16 flags = 0;
    };

    namespace PxContactPairExtraDataType
    {
        enum Enum
        {
            ePRE_SOLVER_VELOCITY = 0
        };
    }

    // The leading type byte tells a reader which derived item it is looking at. Its default of 0
    // equals ePRE_SOLVER_VELOCITY, so a newly made PxContactPairVelocity is already tagged
    // correctly.
    struct PxContactPairExtraDataItem
    {
        PxU8 type = 0;
    };

    // The two actors' velocities (zero for a static actor), in the header's actor order.
    struct PxContactPairVelocity : PxContactPairExtraDataItem
    {
        PxVec3 linearVelocity[2];
        PxVec3 angularVelocity[2];
    };

    // Walks a header's extra data one item set at a time; the items a set lacks stay null.
    struct PxContactPairExtraDataIterator
    {
        // Keeps two pointers into the stream and copies nothing, so the stream must outlive the
        // iterator. The size is in bytes; a null stream of size 0 gives an empty range.
        PxContactPairExtraDataIterator(const PxU8* stream, PxU32 size) : m_Current(stream), m_End(stream + size) {}
        // Call this before reading preSolverVelocity, which is null until a set has been read.
        bool nextItemSet();
        const PxContactPairVelocity* preSolverVelocity = nullptr;

    private:
        const PxU8* m_Current;
        const PxU8* m_End;
    };

    struct PxContactPairPoint
    {
        PxVec3 position;
        // Negative when the shapes overlap and positive when a gap remains, the sign Bullet uses
        // for contact distance.
        PxReal separation = 0;
        PxVec3 normal;
        PxU32 internalFaceIndex0 = 0;
        PxVec3 impulse;
        PxU32 internalFaceIndex1 = 0;
    };

    struct PxContactPair
    {
        PxShape* shapes[2] = {nullptr, nullptr};
        PxU8 contactCount = 0;
        PxU16 flags = 0;
        // A mask of PxPairFlag bits, since one pair can report several events together; test it
        // with &, not ==.
        PxPairFlags events = 0;
        // The kit's points of this pair (normal from shape 1 towards shape 0).
        const PxContactPairPoint* points = nullptr;
        // bufferSize counts points, not bytes, so contactCount is the size that holds them all.
        PxU32 extractContacts(PxContactPairPoint* buffer, PxU32 bufferSize) const;
    };

    namespace PxTriggerPairFlag
    {
        enum Enum
        {
            eREMOVED_SHAPE_TRIGGER = 1,
            eREMOVED_SHAPE_OTHER = 2
        };
    }

    struct PxTriggerPair
    {
        PxShape* triggerShape = nullptr;
        PxRigidActor* triggerActor = nullptr;
        PxShape* otherShape = nullptr;
        PxRigidActor* otherActor = nullptr;
        // Holds a single event, unlike PxContactPair::events, so it can be compared directly with
        // the found or lost value.
        PxPairFlag::Enum status = PxPairFlag::eNOTIFY_TOUCH_FOUND;
        PxU8 flags = 0;
    };

    class PxConstraint;

    struct PxConstraintInfo
    {
        PxConstraint* constraint = nullptr;
        void* externalReference = nullptr;
        PxU32 type = 0;
    };

    // The host implements this and hands it to the scene through the descriptor or
    // setSimulationEventCallback. Reports arrive during PxScene::fetchResults, on the thread that
    // calls it.
    class PxSimulationEventCallback
    {
    public:
        virtual void onConstraintBreak(PxConstraintInfo* constraints, PxU32 count) = 0;
        virtual void onWake(PxActor** actors, PxU32 count) = 0;
        virtual void onSleep(PxActor** actors, PxU32 count) = 0;
        // The pairs all belong to the two actors in the header, one entry per pair of shapes, so a
        // single call can cover several shape contacts.
        virtual void onContact(const PxContactPairHeader& pairHeader, const PxContactPair* pairs, PxU32 nbPairs) = 0;
        virtual void onTrigger(PxTriggerPair* pairs, PxU32 count) = 0;
        // The two buffers run in parallel: poseBuffer[i] is the pose of bodyBuffer[i], for i below
        // count.
        virtual void onAdvance(const PxRigidBody* const* bodyBuffer, const PxTransform* poseBuffer,
            const PxU32 count) = 0;
        // Public, unlike the destructor of PxActor, because the host creates and destroys its own
        // callback object.
        virtual ~PxSimulationEventCallback() {}
    };
}
