// The Bullet backend's shapes and actors: a shape's geometry, pose, materials and flags, and the
// static and dynamic actors over one Bullet rigid body each (see PxBulletKit.h).
#include <algorithm>

#include "Platform/PhysicsKit/PxBulletKit.h"

namespace physx
{
    namespace
    {
        // Wakes the body only if it is dynamic, not kinematic and has entered a world. Setters
        // call it after storing their new value. activate(true) also restarts Bullet's
        // deactivation timer, so the body gets its full quiet time again before it may sleep.
        void WakeBody(BtActorCore& core)
        {
            if (core.inWorld && core.dynamic && !core.kinematic)
                core.body->activate(true);
        }

        // A compound of many children. Its tree of the children's bounds is built once they are all in:
        // inserted one by one, children at one spot make a chain that each insertion walks to its end.
        class BtBulkCompound : public btCompoundShape
        {
        public:
            // Passing false keeps the base class from making a tree, so addChildShape only appends
            // the child and widens the local bounds.
            explicit BtBulkCompound(int capacity) : btCompoundShape(false, capacity) {}

            // Call it once, after the last addChildShape: only the children present now get a
            // leaf.
            void BuildTree()
            {
                // btCompoundShape's destructor runs the tree's destructor and then btAlignedFree,
                // so the tree must come from btAlignedAlloc with placement new. A plain new would
                // not match that free.
                m_dynamicAabbTree = new (btAlignedAlloc(sizeof(btDbvt), 16)) btDbvt();
                // The leaves go in at scattered points, so each insertion's path stays short; then each
                // takes its child's bounds and the tree is built again top-down over them.
                uint32_t seed = 1;
                // Steps a 32-bit generator that wraps on overflow and turns its top 24 bits into a
                // value from 0 up to, but not including, 1. The first call makes the seed
                // 1015568748; shifted right by 8 that is 3967065, and divided by 2^24 about 0.236.
                // The fixed start gives every build the same sequence.
                auto scattered = [&seed] {
                    seed = seed * 1664525u + 1013904223u;
                    return btScalar(seed >> 8) / btScalar(1u << 24);
                };
                for (int i = 0; i < m_children.size(); ++i)
                {
                    const btVector3 point(scattered(), scattered(), scattered());
                    // The leaf carries the child's index, by which Bullet finds the child again
                    // during collision. m_node lets the next loop reach the leaf without a search.
                    m_children[i].m_node = m_dynamicAabbTree->insert(btDbvtVolume::FromMM(point, point),
                        reinterpret_cast<void*>(size_t(i)));
                }
                for (int i = 0; i < m_children.size(); ++i)
                {
                    btVector3 low, high;
                    m_children[i].m_childShape->getAabb(m_children[i].m_transform, low, high);
                    m_children[i].m_node->volume = btDbvtVolume::FromMM(low, high);
                }
                // Until here the parent nodes still cover the scattered points, not the children.
                // The rebuild keeps the leaf nodes and makes new parents over them, so every
                // m_node stays valid and the upper bounds become right.
                m_dynamicAabbTree->optimizeTopDown(4);
            }
        };
    }

    // Takes ownership of the Bullet shape and one reference on each material and on each mesh or
    // height field that the geometry names; the destructor gives them back. The materials must not
    // be null, since each one is dereferenced.
    BtShape::BtShape(const PxGeometry& geometry, btCollisionShape* shape, PxMaterial* const* materials, PxU16 count,
        bool exclusive, PxU32 flags)
        : id(NextKitId())
        , bullet(shape)
        , m_Geometry(geometry)
        , m_Materials(materials, materials + count)
        , m_Flags(flags)
        , m_Exclusive(exclusive)
    {
        // ShapeOfPart uses this pointer to get from a compound's child back to the shape.
        bullet->setUserPointer(this);
        for (PxMaterial* material : m_Materials)
            static_cast<BtMaterial*>(material)->Acquire();
        if (m_Geometry.convexMesh)
            m_Geometry.convexMesh->acquireReference();
        if (m_Geometry.triangleMesh)
            m_Geometry.triangleMesh->acquireReference();
        if (m_Geometry.heightField)
            m_Geometry.heightField->acquireReference();
    }

    BtShape::~BtShape()
    {
        // The collision object points at the Bullet shape, so it goes first.
        delete own;
        delete bullet;
        // A physics object that went first took its materials with it.
        if (GetKitPhysics())
            for (PxMaterial* material : m_Materials)
                material->release();
        if (m_Geometry.convexMesh)
            m_Geometry.convexMesh->release();
        if (m_Geometry.triangleMesh)
            m_Geometry.triangleMesh->release();
        if (m_Geometry.heightField)
            m_Geometry.heightField->release();
    }

    void BtShape::release()
    {
        // Attached shapes hold a reference of their actor, so the last one goes after the detach.
        if (--m_References > 0)
            return;
        if (BtPhysics* physics = GetKitPhysics())
            physics->ShapeReleased();
        // Nothing may touch the shape after this call.
        KitDelete(this);
    }

    // Changes the dimensions or the mesh but not the type: a box can get new extents, yet cannot
    // become a sphere. Both checks and the creation of the new Bullet shape come before any state
    // changes, so a refused call leaves the shape as it was.
    bool BtShape::setGeometry(const PxGeometry& geometry)
    {
        if (geometry.type != m_Geometry.type || !IsValidGeometry(geometry))
        {
            PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER,
                "PxShape::setGeometry: the geometry is not valid for this shape.");
            return false;
        }
        btCollisionShape* replacement = CreateBulletShape(geometry);
        if (!replacement)
            return false;
        // The new references are taken before the old ones are dropped. If the same mesh is set
        // again, its count therefore cannot reach zero in between.
        if (geometry.convexMesh)
            geometry.convexMesh->acquireReference();
        if (geometry.triangleMesh)
            geometry.triangleMesh->acquireReference();
        if (geometry.heightField)
            geometry.heightField->acquireReference();
        if (m_Geometry.convexMesh)
            m_Geometry.convexMesh->release();
        if (m_Geometry.triangleMesh)
            m_Geometry.triangleMesh->release();
        if (m_Geometry.heightField)
            m_Geometry.heightField->release();
        // Must be stored before ShapeChanged, because BuildShape reads the geometry to choose a
        // shared box.
        m_Geometry = geometry;
        replacement->setUserPointer(this);
        btCollisionShape* old = bullet;
        bullet = replacement;
        if (own)
            own->setCollisionShape(bullet);
        ShapeChanged();
        // The body or its compound may point at the old shape until ShapeChanged has rebuilt it or
        // put the empty shape in its place, so the delete comes last.
        delete old;
        return true;
    }

    void BtShape::setLocalPose(const PxTransform& pose)
    {
        if (!pose.isValid())
        {
            PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxShape::setLocalPose: the pose is not valid.");
            return;
        }
        m_LocalPose = pose;
        ShapeChanged();
    }

    void BtShape::setMaterials(PxMaterial* const* materials, PxU16 count)
    {
        // One null entry refuses the whole list, and the present materials stay.
        if (!materials || count == 0 || std::find(materials, materials + count, nullptr) != materials + count)
        {
            PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxShape::setMaterials: no materials.");
            return;
        }
        // Acquired before the old list is released, so a material found in both lists keeps at
        // least one reference throughout.
        for (PxU16 i = 0; i < count; ++i)
            static_cast<BtMaterial*>(materials[i])->Acquire();
        for (PxMaterial* material : m_Materials)
            material->release();
        m_Materials.assign(materials, materials + count);
        if (actor)
        {
            // The collision shape stays the same, so no rebuild is needed. Friction and
            // restitution reach the body through ApplyMassProperties.
            actor->FindMaterial();
            actor->ApplyMassProperties();
        }
    }

    // Copies at most bufferSize pointers from startIndex on and takes no references for the
    // caller. With 5 materials, a start of 4 and room for 2, it writes 1; a start past the end
    // writes 0.
    PxU32 BtShape::getMaterials(PxMaterial** buffer, PxU32 bufferSize, PxU32 startIndex) const
    {
        PxU32 written = 0;
        for (PxU32 i = startIndex; i < m_Materials.size() && written < bufferSize; ++i)
            buffer[written++] = m_Materials[i];
        return written;
    }

    // Turning a simulation shape into a trigger takes two calls in this order: clear the
    // simulation flag, then set the trigger flag. The other way round, setFlags refuses the moment
    // when both would be set.
    void BtShape::setFlag(PxShapeFlag::Enum flag, bool value)
    {
        setFlags(value ? (m_Flags | PxU32(flag)) : (m_Flags & ~PxU32(flag)));
    }

    void BtShape::setFlags(PxU32 flags)
    {
        if ((flags & PxShapeFlag::eSIMULATION_SHAPE) && (flags & PxShapeFlag::eTRIGGER_SHAPE))
        {
            PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER,
                "PxShape::setFlag: a shape cannot be a simulation shape and a trigger.");
            return;
        }
        // Without this, setting the same flags again would rebuild the actor's shape for nothing.
        if (flags == m_Flags)
            return;
        BtActorCore* owner = actor;
        // The scene is told before the flags change, while the shape still answers as the kind it
        // was.
        if (owner && owner->scene)
            owner->scene->ForgetShape(*this, false);
        m_Flags = flags;
        ShapeChanged();
    }

    void BtShape::setContactOffset(PxReal offset)
    {
        // The contact offset stays strictly above the rest offset. To raise both, set the contact
        // offset first; to lower both, set the rest offset first. With a rest offset of 0.01, a
        // contact offset of 0.01 is refused and 0.02 is taken.
        if (!std::isfinite(offset) || offset < 0.0f || offset <= m_RestOffset)
        {
            PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxShape::setContactOffset: the offset is not valid.");
            return;
        }
        m_ContactOffset = offset;
    }

    void BtShape::setRestOffset(PxReal offset)
    {
        // Negative values are allowed here, unlike for the contact offset.
        if (!std::isfinite(offset) || offset >= m_ContactOffset)
        {
            PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxShape::setRestOffset: the offset is not valid.");
            return;
        }
        m_RestOffset = offset;
    }

    PxRigidActor* BtShape::getActor() const
    {
        return actor ? actor->self : nullptr;
    }

    // Every change to geometry, pose or flags ends here. A shape without an actor needs nothing
    // more, since attaching it builds the actor's shape from the values it has then.
    void BtShape::ShapeChanged()
    {
        if (!actor)
            return;
        actor->massSums.valid = false;
        actor->RebuildShape();
    }

    // Starts with the empty shape and outside any world; shapes and a scene come later. A static
    // actor gets zero mass, which is how Bullet marks a body that does not move.
    BtActorCore::BtActorCore(PxRigidActor& owner, bool isDynamic, const PxTransform& pose)
        : self(&owner), dynamic(isDynamic), id(NextKitId())
    {
        btRigidBody::btRigidBodyConstructionInfo info(isDynamic ? mass : 0.0f, nullptr, &empty,
            isDynamic ? ToBt(inertia) : btVector3(0, 0, 0));
        // The body is built inside the core's own storage, so it is never deleted; the destructor
        // has to be called by hand.
        body = new (bodyStorage) btRigidBody(info);
        body->setUserPointer(this);
        body->setUserIndex(kBtObjectActor);
        body->setWorldTransform(ToBt(pose));
        body->setInterpolationWorldTransform(body->getWorldTransform());
        body->setDamping(linearDamping, angularDamping);
        // The threshold is kinetic energy per unit of mass, v * v / 2, while Bullet compares
        // speeds, hence v = sqrt(2 * threshold). A threshold of 0.005 gives a speed of 0.1.
        const float sleepSpeed = std::sqrt(2.0f * sleepThreshold);
        body->setSleepingThresholds(sleepSpeed, sleepSpeed);
    }

    BtActorCore::~BtActorCore()
    {
        // The body goes before the compound and the shared box that it may point at.
        body->~btRigidBody();
        delete compound;
        ReleaseSharedBox(sharedBox);
    }

    // Bullet keeps the pose of the centre of mass, so the actor's pose is found by taking cmass
    // off again. With cmass at (0, 1, 0) and no rotation, a body at (5, 1, 0) belongs to an actor
    // at (5, 0, 0).
    PxTransform BtActorCore::GetPose() const
    {
        if (!cmassSet)
            return ToPx(body->getWorldTransform());
        return Multiply(ToPx(body->getWorldTransform()), Inverse(cmass));
    }

    void BtActorCore::SetPose(const PxTransform& pose, bool teleport)
    {
        const btTransform world = ToBt(Multiply(pose, cmass));
        body->setWorldTransform(world);
        // Without a teleport the interpolation transform keeps the former pose, and from the
        // difference Bullet works out a kinematic body's velocity. A teleport sets both, so the
        // jump does not count as motion.
        if (teleport)
            body->setInterpolationWorldTransform(world);
        PlaceOwnObjects();
        // A body of only trigger or query shapes is not in the world itself; its own objects are.
        if (inWorld && scene && body->getBroadphaseHandle() != nullptr)
            scene->World().updateSingleAabb(body);
    }

    // Moves the collision objects of trigger and query shapes along with the actor. They follow
    // the actor's pose, not the centre of mass, so the local pose is applied to GetPose.
    void BtActorCore::PlaceOwnObjects()
    {
        if (ownObjects == 0)
            return;
        const PxTransform pose = GetPose();
        for (BtShape* shape : shapes)
            if (shape->own)
            {
                shape->own->setWorldTransform(ToBt(Multiply(pose, shape->getLocalPose())));
                shape->own->setInterpolationWorldTransform(shape->own->getWorldTransform());
                if (scene)
                    scene->World().updateSingleAabb(shape->own);
            }
    }

    // Maps the child index that Bullet reports to the shape. A body with one direct shape ignores
    // the index, because its Bullet shape may be a box shared with other bodies and cannot lead
    // back to one BtShape.
    BtShape* BtActorCore::ShapeOfPart(int part) const
    {
        if (compound)
        {
            if (part < 0 || part >= compound->getNumChildShapes())
                return nullptr;
            return static_cast<BtShape*>(compound->getChildShape(part)->getUserPointer());
        }
        return single;
    }

    // Builds at once for up to kBulkShapeCount shapes. Above that it only marks the actor as
    // pending, so attaching many shapes one after another costs one build in Settle instead of one
    // per shape.
    void BtActorCore::RebuildShape()
    {
        FindMaterial();
        if (!shapePending && shapes.size() <= kBulkShapeCount)
            return BuildShape();
        // Settle reads the list of shapes as it stands then, so later changes need no further
        // mark. The actor stays pending even if detaching brings the count below the limit.
        if (shapePending)
            return;
        // Out of the world its contacts end now, as at a rebuild; it enters again once built.
        if (inWorld)
            RemoveFromWorld();
        delete compound;
        compound = nullptr;
        single = nullptr;
        // The body must not keep a pointer to the compound just deleted or to the box about to be
        // released, so it holds the empty shape while it waits.
        body->setCollisionShape(&empty);
        ReleaseSharedBox(sharedBox);
        sharedBox = nullptr;
        shapePending = true;
        if (scene)
            scene->ShapePending(*this);
    }

    void BtActorCore::Settle()
    {
        if (!shapePending)
            return;
        // Cleared before the build, since ApplyMassProperties and EnterWorld both hold back while
        // the shape is pending.
        shapePending = false;
        if (scene)
            scene->ShapeSettled(*this);
        BuildShape();
    }

    void BtActorCore::BuildShape()
    {
        // The body leaves the world before its shape is swapped and enters again afterwards, so
        // Bullet makes its broadphase entry and contacts anew from the new shape.
        const bool wasInWorld = inWorld;
        if (wasInWorld)
            LeaveWorld();
        delete compound;
        compound = nullptr;
        single = nullptr;
        // Let go once the body holds its new shape: the box goes when no body uses it.
        btCollisionShape* const oldShared = sharedBox;
        sharedBox = nullptr;
        std::vector<BtShape*> solid;
        for (BtShape* shape : shapes)
            if (shape->IsSimulation())
                solid.push_back(shape);
        // Local poses are relative to the actor, but the body sits at the centre of mass. With
        // cmass at (0, 1, 0), a shape at (0, 1, 0) lands on the body's origin and can be used
        // directly, while one at (0, 0, 0) needs a compound.
        const PxTransform toBody = Inverse(cmass);
        const PxTransform firstLocal = solid.empty() ? PxTransform() : Multiply(toBody, solid[0]->getLocalPose());
        const bool direct = solid.size() == 1 && firstLocal.p.magnitude() == 0.0f && firstLocal.q.x == 0.0f &&
            firstLocal.q.y == 0.0f && firstLocal.q.z == 0.0f;
        if (direct)
        {
            // A lone shape with no offset or rotation needs no compound around it. Boxes use a
            // shared Bullet shape where one is given, and single still names the BtShape it stands
            // for.
            single = solid[0];
            if (single->getGeometryType() == PxGeometryType::eBOX)
                sharedBox = AcquireSharedBox(single->getGeometry());
            body->setCollisionShape(sharedBox ? sharedBox : single->bullet);
        }
        else if (solid.size() > kBulkShapeCount)
        {
            BtBulkCompound* bulk = new BtBulkCompound(int(solid.size()));
            for (BtShape* shape : solid)
                bulk->addChildShape(ToBt(Multiply(toBody, shape->getLocalPose())), shape->bullet);
            bulk->BuildTree();
            compound = bulk;
            body->setCollisionShape(compound);
        }
        else if (!solid.empty())
        {
            // Up to four children are tested one by one; from the fifth on Bullet keeps a tree of
            // their bounds.
            compound = new btCompoundShape(solid.size() > 4);
            for (BtShape* shape : solid)
                compound->addChildShape(ToBt(Multiply(toBody, shape->getLocalPose())), shape->bullet);
            body->setCollisionShape(compound);
        }
        else
            body->setCollisionShape(&empty);
        ReleaseSharedBox(oldShared);
        // A compound's contacts take the touching child's material.
        const int materialFlag = btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
        body->setCollisionFlags(
            compound ? body->getCollisionFlags() | materialFlag : body->getCollisionFlags() & ~materialFlag);
        // Comes after the new collision shape is set, since the inertia may be computed from it.
        ApplyMassProperties();
        if (wasInWorld)
            EnterWorld();
    }

    // Keeps the first material of the first simulation shape that has one, or null if there is
    // none. Trigger and query shapes do not count.
    void BtActorCore::FindMaterial()
    {
        material = nullptr;
        for (const BtShape* shape : shapes)
            if (shape->IsSimulation() && shape->FirstMaterial())
            {
                material = shape->FirstMaterial();
                return;
            }
    }

    void BtActorCore::ApplyMassProperties()
    {
        // A pending shape applies them when it is built.
        if (shapePending)
            return;
        // These values hold for an actor without a simulation shape that has a material. Otherwise
        // the first such shape decides for the whole body, with its dynamic friction.
        PxReal friction = 0.5f;
        PxReal restitution = 0.0f;
        for (BtShape* shape : shapes)
        {
            PxMaterial* material = nullptr;
            if (shape->IsSimulation() && shape->getMaterials(&material, 1, 0) == 1 && material)
            {
                friction = material->getDynamicFriction();
                restitution = material->getRestitution();
                break;
            }
        }
        body->setFriction(friction);
        body->setRestitution(restitution);
        // Zero mass makes Bullet treat the body as immovable, so a kinematic body is not pushed by
        // contacts. core.mass keeps its value for the return to dynamic.
        if (!dynamic || kinematic)
        {
            body->setMassProps(0.0f, btVector3(0, 0, 0));
            return;
        }
        btVector3 localInertia = ToBt(inertia);
        // An inertia set by the caller wins over the one computed from the shape. With the empty
        // shape there is nothing to compute from, so the stored inertia is used.
        if (!inertiaSet && body->getCollisionShape() != &empty)
            body->getCollisionShape()->calculateLocalInertia(mass, localInertia);
        body->setMassProps(mass, localInertia);
        body->updateInertiaTensor();
        // A zero inertia component means the body never turns about that axis; Bullet's gyroscopic
        // term would still move its angular velocity onto it.
        const bool axisLocked = localInertia.x() == 0 || localInertia.y() == 0 || localInertia.z() == 0;
        const int gyroscopic = BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY;
        body->setFlags(axisLocked ? body->getFlags() & ~gyroscopic : body->getFlags() | gyroscopic);
    }

    // Brings Bullet's flags, activation state and mass in line with dynamic and kinematic.
    // setRigidBodyFlag calls it while the body is out of the world.
    void BtActorCore::ApplyBodyKind()
    {
        int flags = body->getCollisionFlags() &
            ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
        if (!dynamic)
            flags |= btCollisionObject::CF_STATIC_OBJECT;
        else if (kinematic)
            flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        body->setCollisionFlags(flags);
        if (kinematic)
        {
            body->setLinearVelocity(btVector3(0, 0, 0));
            body->setAngularVelocity(btVector3(0, 0, 0));
            // A kinematic body must not fall asleep. setActivationState cannot leave this state
            // again, which is why the way back to dynamic uses forceActivationState.
            body->setActivationState(DISABLE_DEACTIVATION);
        }
        else if (dynamic && body->getActivationState() == DISABLE_DEACTIVATION)
            body->forceActivationState(ACTIVE_TAG);
        ApplyMassProperties();
        for (BtShape* shape : shapes)
            if (shape->own)
                shape->own->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE |
                    (dynamic ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT));
    }

    // inWorld says that the actor belongs in the world, not that Bullet has its body. While the
    // shape is pending nothing is added, and Settle's build adds it later.
    void BtActorCore::EnterWorld()
    {
        if (!scene || inWorld)
            return;
        inWorld = true;
        if (!shapePending)
            AddToWorld();
    }

    void BtActorCore::AddToWorld()
    {
        btDiscreteDynamicsWorld& world = scene->World();
        scene->DeferNewPairs();
        // A body without simulation shapes stays out of Bullet's world, and its trigger and query
        // shapes go in below as objects of their own.
        if (body->getCollisionShape() != &empty)
        {
            // addRigidBody gives the body the world's gravity, so the flag that disables gravity
            // has to be applied after it.
            world.addRigidBody(body);
            if (dynamic && !kinematic && (actorFlags & PxActorFlag::eDISABLE_GRAVITY))
                body->setGravity(btVector3(0, 0, 0));
        }
        for (BtShape* shape : shapes)
        {
            // A simulation shape is already part of the body, so only pure trigger or query shapes
            // get their own object. Shapes with none of the three flags are left out.
            if (shape->IsSimulation() || !(shape->IsTrigger() || shape->IsQuery()))
                continue;
            shape->own = new btCollisionObject();
            shape->own->setCollisionShape(shape->bullet);
            shape->own->setUserPointer(shape);
            shape->own->setUserIndex(kBtObjectShape);
            shape->own->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE |
                (dynamic ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT));
            shape->own->setActivationState(DISABLE_DEACTIVATION);
            world.addCollisionObject(shape->own, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
            ++ownObjects;
        }
        // The objects were added at the default transform. This moves them to the actor and
        // refreshes their bounds, which needs the count and the broadphase entries made above.
        PlaceOwnObjects();
    }

    void BtActorCore::LeaveWorld()
    {
        if (!scene || !inWorld)
            return;
        RemoveFromWorld();
        inWorld = false;
    }

    // Takes the objects out but leaves inWorld alone: RebuildShape uses it to wait for a pending
    // shape while the actor still counts as entered. The handle is checked because an empty or
    // pending body was never added.
    void BtActorCore::RemoveFromWorld()
    {
        btDiscreteDynamicsWorld& world = scene->World();
        if (body->getBroadphaseHandle())
            world.removeRigidBody(body);
        for (BtShape* shape : shapes)
            if (shape->own)
            {
                world.removeCollisionObject(shape->own);
                delete shape->own;
                shape->own = nullptr;
            }
        ownObjects = 0;
    }

    // Every type other than eRIGID_STATIC is cast to BtRigidDynamic, so no other kind of actor may
    // be passed. Null gives null.
    BtActorCore* CoreOf(const PxActor* actor)
    {
        if (!actor)
            return nullptr;
        if (actor->getType() == PxActorType::eRIGID_STATIC)
            return &const_cast<BtRigidStatic*>(static_cast<const BtRigidStatic*>(actor))->core;
        return &const_cast<BtRigidDynamic*>(static_cast<const BtRigidDynamic*>(actor))->core;
    }

    namespace
    {
        void ReleaseActor(BtActorCore& core)
        {
            // Leaving the scene comes first, while the core still has its list of shapes for
            // removing their objects.
            if (core.scene)
                core.scene->removeActor(*core.self, true);
            std::vector<BtShape*> shapes;
            shapes.swap(core.shapes);
            core.material = nullptr;
            for (BtShape* shape : shapes)
            {
                // A shape that the caller still holds outlives the actor. Without this it would
                // reach into a dead core at its next change, and it could not be attached again.
                shape->actor = nullptr;
                shape->release();
            }
        }

        bool AttachShapeTo(BtActorCore& core, PxShape& px)
        {
            BtShape& shape = static_cast<BtShape&>(px);
            // A shape belongs to one actor at a time, since it has a single actor pointer and a
            // single collision object.
            if (shape.actor)
            {
                PX_KIT_REPORT(PxErrorCode::eINVALID_OPERATION,
                    "PxRigidActor::attachShape: the shape is attached already.");
                return false;
            }
            if (core.dynamic && !core.kinematic && shape.getGeometryType() == PxGeometryType::eHEIGHTFIELD &&
                shape.IsSimulation())
            {
                PX_KIT_REPORT(PxErrorCode::eINVALID_OPERATION,
                    "PxRigidActor::attachShape: height field geometry is not supported for non-kinematic PxRigidDynamic instances.");
                return false;
            }
            if (core.dynamic && !core.kinematic && shape.getGeometryType() == PxGeometryType::eTRIANGLEMESH &&
                shape.IsSimulation())
            {
                PX_KIT_REPORT(PxErrorCode::eINVALID_OPERATION,
                    "PxRigidActor::attachShape: triangle mesh geometry is not supported for non-kinematic PxRigidDynamic instances.");
                return false;
            }
            // The actor's reference keeps the shape alive even if the caller releases its own
            // right after attaching.
            shape.acquireReference();
            shape.actor = &core;
            core.shapes.push_back(&shape);
            core.RebuildShape();
            return true;
        }

        void DetachShapeFrom(BtActorCore& core, PxShape& px)
        {
            BtShape& shape = static_cast<BtShape&>(px);
            auto it = std::find(core.shapes.begin(), core.shapes.end(), &shape);
            if (it == core.shapes.end())
                return;
            // The scene lets go of the shape while it is still attached and knows its actor.
            if (core.scene)
                core.scene->ForgetShape(shape, false);
            const bool wasInWorld = core.inWorld;
            // Has to happen before the erase: leaving the world walks core.shapes, and a shape no
            // longer in the list would keep its collision object in Bullet's world.
            if (wasInWorld)
                core.LeaveWorld();
            core.shapes.erase(it);
            core.massSums.valid = false;
            shape.actor = nullptr;
            // Frees the body from the shape's Bullet geometry before the release below, which may
            // destroy it.
            core.RebuildShape();
            if (wasInWorld)
                core.EnterWorld();
            shape.release();
        }

        PxU32 CopyShapes(const BtActorCore& core, PxShape** buffer, PxU32 bufferSize, PxU32 startIndex)
        {
            PxU32 written = 0;
            for (PxU32 i = startIndex; i < core.shapes.size() && written < bufferSize; ++i)
                buffer[written++] = core.shapes[i];
            return written;
        }
    }

    void BtRigidStatic::release()
    {
        // Runs the destructor by hand and gives the memory back as a slot instead of deleting it;
        // the actor must not be used afterwards.
        ReleaseActor(core);
        this->~BtRigidStatic();
        GiveActorSlot(this);
    }
    PxScene* BtRigidStatic::getScene() const
    {
        return core.scene;
    }
    void BtRigidStatic::setActorFlag(PxActorFlag::Enum flag, bool value)
    {
        core.actorFlags = value ? (core.actorFlags | PxU32(flag)) : (core.actorFlags & ~PxU32(flag));
    }
    void BtRigidStatic::setGlobalPose(const PxTransform& pose, bool)
    {
        if (!pose.isValid())
        {
            PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxRigidActor::setGlobalPose: pose is not valid.");
            return;
        }
        core.SetPose(pose, true);
    }
    bool BtRigidStatic::attachShape(PxShape& shape)
    {
        return AttachShapeTo(core, shape);
    }
    void BtRigidStatic::detachShape(PxShape& shape, bool)
    {
        DetachShapeFrom(core, shape);
    }
    PxU32 BtRigidStatic::getShapes(PxShape** buffer, PxU32 bufferSize, PxU32 startIndex) const
    {
        return CopyShapes(core, buffer, bufferSize, startIndex);
    }

    void BtRigidDynamic::release()
    {
        ReleaseActor(core);
        this->~BtRigidDynamic();
        GiveActorSlot(this);
    }
    PxScene* BtRigidDynamic::getScene() const
    {
        return core.scene;
    }
    void BtRigidDynamic::setActorFlag(PxActorFlag::Enum flag, bool value)
    {
        core.actorFlags = value ? (core.actorFlags | PxU32(flag)) : (core.actorFlags & ~PxU32(flag));
        // In the world the change takes effect at once; otherwise AddToWorld applies it on entry.
        // Returning gravity also wakes the body, as a sleeping one would stay hanging where it is.
        if (flag == PxActorFlag::eDISABLE_GRAVITY && core.inWorld && core.scene)
        {
            core.body->setGravity(value ? btVector3(0, 0, 0) : ToBt(core.scene->getGravity()));
            if (!value)
                WakeBody(core);
        }
    }
    void BtRigidDynamic::setGlobalPose(const PxTransform& pose, bool autowake)
    {
        if (!pose.isValid())
        {
            PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxRigidActor::setGlobalPose: pose is not valid.");
            return;
        }
        core.SetPose(pose, true);
        if (autowake)
            WakeBody(core);
    }
    bool BtRigidDynamic::attachShape(PxShape& shape)
    {
        return AttachShapeTo(core, shape);
    }
    void BtRigidDynamic::detachShape(PxShape& shape, bool)
    {
        DetachShapeFrom(core, shape);
    }
    PxU32 BtRigidDynamic::getShapes(PxShape** buffer, PxU32 bufferSize, PxU32 startIndex) const
    {
        return CopyShapes(core, buffer, bufferSize, startIndex);
    }

    void BtRigidDynamic::setCMassLocalPose(const PxTransform& pose)
    {
        if (!pose.isValid())
        {
            PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxRigidBody::setCMassLocalPose: pose is not valid.");
            return;
        }
        // The actor's pose must be read with the old centre of mass and written back with the new
        // one, so the actor stays in place while its body moves. The rebuild then shifts the
        // shapes relative to the body.
        const PxTransform actorPose = core.GetPose();
        core.cmass = pose;
        core.cmassSet = pose.p.x != 0 || pose.p.y != 0 || pose.p.z != 0 || pose.q.x != 0 || pose.q.y != 0 ||
            pose.q.z != 0 || pose.q.w != 1;
        core.SetPose(actorPose, true);
        core.RebuildShape();
    }
    void BtRigidDynamic::setMass(PxReal mass)
    {
        if (!std::isfinite(mass) || mass < 0.0f)
        {
            PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxRigidBody::setMass: invalid float.");
            return;
        }
        // Bullet takes zero mass for a static body, so a dynamic one gets a tiny mass instead.
        core.mass = mass > 0.0f ? mass : 1e-7f;
        core.ApplyMassProperties();
    }
    void BtRigidDynamic::setMassSpaceInertiaTensor(const PxVec3& m)
    {
        if (!m.isFinite() || m.x < 0 || m.y < 0 || m.z < 0)
        {
            PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxRigidBody::setMassSpaceInertiaTensor: invalid inertia.");
            return;
        }
        core.inertia = m;
        // From now on ApplyMassProperties no longer computes the inertia from the shape, not even
        // after a rebuild.
        core.inertiaSet = true;
        core.ApplyMassProperties();
    }
    void BtRigidDynamic::setLinearDamping(PxReal value)
    {
        if (!std::isfinite(value) || value < 0)
            return PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxRigidBody::setLinearDamping: invalid float.");
        core.linearDamping = value;
        // The stored value may be above 1, but Bullet takes damping as a fraction from 0 to 1: 3
        // is kept in the core and 1 goes to the body.
        core.body->setDamping(std::min(value, 1.0f), std::min(core.angularDamping, 1.0f));
    }
    void BtRigidDynamic::setAngularDamping(PxReal value)
    {
        if (!std::isfinite(value) || value < 0)
            return PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxRigidBody::setAngularDamping: invalid float.");
        core.angularDamping = value;
        core.body->setDamping(std::min(core.linearDamping, 1.0f), std::min(value, 1.0f));
    }
    void BtRigidDynamic::setMaxAngularVelocity(PxReal value)
    {
        if (!std::isfinite(value) || value < 0)
            return PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxRigidBody::setMaxAngularVelocity: invalid float.");
        core.maxAngularVelocity = value;
    }
    PxVec3 BtRigidDynamic::getLinearVelocity() const
    {
        return ToPx(core.body->getLinearVelocity());
    }
    void BtRigidDynamic::setLinearVelocity(const PxVec3& velocity, bool autowake)
    {
        if (!velocity.isFinite())
            return PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER,
                "PxRigidBody::setLinearVelocity: velocity is not valid.");
        if (core.kinematic)
            return;
        core.body->setLinearVelocity(ToBt(velocity));
        if (autowake)
            WakeBody(core);
    }
    PxVec3 BtRigidDynamic::getAngularVelocity() const
    {
        return ToPx(core.body->getAngularVelocity());
    }
    void BtRigidDynamic::setAngularVelocity(const PxVec3& velocity, bool autowake)
    {
        if (!velocity.isFinite())
            return PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER,
                "PxRigidBody::setAngularVelocity: velocity is not valid.");
        if (core.kinematic)
            return;
        core.body->setAngularVelocity(ToBt(velocity));
        if (autowake)
            WakeBody(core);
    }
    void BtRigidDynamic::addForce(const PxVec3& force, PxForceMode::Enum mode, bool autowake)
    {
        if (!force.isFinite())
            return PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxRigidBody::addForce: force is not valid.");
        // Forces on a kinematic body, or on one that has not entered a world, are dropped and not
        // kept for later.
        if (core.kinematic || !core.inWorld)
            return;
        btRigidBody& body = *core.body;
        const btVector3 f = ToBt(force);
        switch (mode)
        {
            case PxForceMode::eFORCE: body.applyCentralForce(f); break;
            case PxForceMode::eIMPULSE: body.applyCentralImpulse(f); break;
            case PxForceMode::eVELOCITY_CHANGE:
                // setLinearVelocity does not apply the linear factor by itself, so it is
                // multiplied in here; a locked axis would otherwise start to move.
                body.setLinearVelocity(body.getLinearVelocity() + f * body.getLinearFactor());
                break;
            // Bullet divides a force by the mass, so multiplying first gives the wanted
            // acceleration: 3 on a body of mass 2 becomes a force of 6.
            case PxForceMode::eACCELERATION: body.applyCentralForce(f * core.mass); break;
        }
        if (autowake)
            WakeBody(core);
    }
    void BtRigidDynamic::addTorque(const PxVec3& torque, PxForceMode::Enum mode, bool autowake)
    {
        if (!torque.isFinite())
            return PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxRigidBody::addTorque: torque is not valid.");
        if (core.kinematic || !core.inWorld)
            return;
        btRigidBody& body = *core.body;
        const btVector3 t = ToBt(torque);
        switch (mode)
        {
            case PxForceMode::eFORCE: body.applyTorque(t); break;
            case PxForceMode::eIMPULSE: body.applyTorqueImpulse(t); break;
            case PxForceMode::eVELOCITY_CHANGE:
                body.setAngularVelocity(body.getAngularVelocity() + t * body.getAngularFactor());
                break;
            case PxForceMode::eACCELERATION: body.applyTorque(body.getInvInertiaTensorWorld().inverse() * t); break;
        }
        if (autowake)
            WakeBody(core);
    }
    void BtRigidDynamic::clearForce()
    {
        core.body->clearForces();
    }
    void BtRigidDynamic::setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value)
    {
        core.bodyFlags = value ? (core.bodyFlags | PxU32(flag)) : (core.bodyFlags & ~PxU32(flag));
        if (flag == PxRigidBodyFlag::eKINEMATIC && core.kinematic != value)
        {
            // Bullet chooses the collision filter when a body is added, from its static and
            // kinematic flags, so the kind changes outside the world. Any target set before is
            // dropped.
            const bool wasInWorld = core.inWorld;
            if (wasInWorld)
                core.LeaveWorld();
            core.kinematic = value;
            core.hasTarget = false;
            core.ApplyBodyKind();
            if (wasInWorld)
                core.EnterWorld();
        }
        if (flag == PxRigidBodyFlag::eENABLE_CCD)
        {
            // A pending body still has the empty shape, whose bounds would give the wrong radius,
            // so the real shape is built first.
            core.Settle();
            btVector3 centre;
            btScalar radius = 0;
            core.body->getCollisionShape()->getBoundingSphere(centre, radius);
            // With a bounding radius of 2, Bullet sweeps a sphere of 0.4 once the body moves more
            // than 1 in a step. Zero turns the sweep off.
            core.body->setCcdMotionThreshold(value ? radius * 0.5f : 0.0f);
            core.body->setCcdSweptSphereRadius(value ? radius * 0.2f : 0.0f);
        }
        if (flag == PxRigidBodyFlag::eENABLE_SPECULATIVE_CCD && core.speculative != value)
        {
            core.speculative = value;
            core.reach = 0.0f;
            // While the scene is stepping, only the core's values change and the scene is not
            // notified.
            if (core.scene && !core.scene->IsStepping())
                core.scene->ContinuousDetectionChanged(core);
        }
    }
    void BtRigidDynamic::setKinematicTarget(const PxTransform& destination)
    {
        if (!core.kinematic)
            return PX_KIT_REPORT(PxErrorCode::eINVALID_OPERATION,
                "PxRigidDynamic::setKinematicTarget: Body must be kinematic!");
        if (!destination.isValid())
            return PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER,
                "PxRigidDynamic::setKinematicTarget: pose is not valid.");
        // Only records the pose; the body does not move here. A later call before it is used
        // replaces it, and changing the kinematic flag discards it.
        core.hasTarget = true;
        core.target = destination;
    }
    bool BtRigidDynamic::getKinematicTarget(PxTransform& target) const
    {
        // The caller's transform is left untouched when there is no target.
        if (!core.hasTarget)
            return false;
        target = core.target;
        return true;
    }
    bool BtRigidDynamic::isSleeping() const
    {
        // In the world a body that only wants to sleep counts as asleep too, although Bullet may
        // wait for the rest of its island. Outside it only the full sleeping state counts.
        if (!core.inWorld)
            return core.body->getActivationState() == ISLAND_SLEEPING;
        return core.body->getActivationState() == ISLAND_SLEEPING ||
            core.body->getActivationState() == WANTS_DEACTIVATION;
    }
    void BtRigidDynamic::setSleepThreshold(PxReal threshold)
    {
        if (!std::isfinite(threshold) || threshold < 0)
            return PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxRigidDynamic::setSleepThreshold: invalid float.");
        core.sleepThreshold = threshold;
        // The same conversion from energy to speed as in the constructor.
        const float speed = std::sqrt(2.0f * threshold);
        core.body->setSleepingThresholds(speed, speed);
    }
    void BtRigidDynamic::wakeUp()
    {
        if (core.kinematic)
            return;
        core.body->activate(true);
    }
    void BtRigidDynamic::putToSleep()
    {
        if (core.kinematic)
            return;
        // Velocities and gathered forces are cleared so that the body does not resume its old
        // motion when woken. The state is then forced, without waiting for the deactivation timer.
        core.body->setLinearVelocity(btVector3(0, 0, 0));
        core.body->setAngularVelocity(btVector3(0, 0, 0));
        core.body->clearForces();
        core.body->forceActivationState(ISLAND_SLEEPING);
    }
    void BtRigidDynamic::setSolverIterationCounts(PxU32 positionIterations, PxU32 velocityIterations)
    {
        // Values are clamped to 1 through 255 without a report: 0 becomes 1 and 300 becomes 255.
        core.positionIterations = std::max<PxU32>(1, std::min<PxU32>(255, positionIterations));
        core.velocityIterations = std::max<PxU32>(1, std::min<PxU32>(255, velocityIterations));
    }
    void BtRigidDynamic::getSolverIterationCounts(PxU32& positionIterations, PxU32& velocityIterations) const
    {
        positionIterations = core.positionIterations;
        velocityIterations = core.velocityIterations;
    }
    void BtRigidDynamic::setRigidDynamicLockFlags(PxU32 flags)
    {
        core.lockFlags = flags & 63;
        // A factor of 0 cancels forces and impulses on a locked axis and 1 lets them through. It
        // does not stop a velocity that is set directly.
        core.body->setLinearFactor(btVector3((flags & PxRigidDynamicLockFlag::eLOCK_LINEAR_X) ? 0 : 1,
            (flags & PxRigidDynamicLockFlag::eLOCK_LINEAR_Y) ? 0 : 1,
            (flags & PxRigidDynamicLockFlag::eLOCK_LINEAR_Z) ? 0 : 1));
        core.body->setAngularFactor(btVector3((flags & PxRigidDynamicLockFlag::eLOCK_ANGULAR_X) ? 0 : 1,
            (flags & PxRigidDynamicLockFlag::eLOCK_ANGULAR_Y) ? 0 : 1,
            (flags & PxRigidDynamicLockFlag::eLOCK_ANGULAR_Z) ? 0 : 1));
    }
}
