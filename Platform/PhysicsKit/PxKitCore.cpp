/*
 * Holds the kit's process-wide state, one foundation and one physics object, and builds scenes,
 * actors, shapes and materials from them on top of Bullet. PxCreateFoundation has to come first:
 * it supplies the allocator and error callback and installs the functions through which Bullet
 * asks for combined friction and restitution. PxCreateBasePhysics accepts only that foundation,
 * and the factories answer null when they cannot build. The foundation should go last, because
 * KitFree gives memory back through it. Beside this lifecycle stand the pose conversions between
 * the two libraries, the task reference counts, the contact readers and the broad-phase region
 * grid.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include <BulletCollision/CollisionDispatch/btManifoldResult.h>

#include "Platform/PhysicsKit/PxBulletKit.h"

namespace physx
{
    namespace
    {
        // Keeps references to the host's allocator and error callback, not copies, so both must
        // outlive the foundation.
        class BtFoundation : public PxFoundation
        {
        public:
            BtFoundation(PxAllocatorCallback& allocator, PxErrorCallback& errors)
                : m_Allocator(allocator), m_Errors(errors)
            {
            }
            void release() override;
            void setErrorLevel(PxU32 mask) override { m_ErrorLevel = mask; }
            PxU32 getErrorLevel() const override { return m_ErrorLevel; }
            PxErrorCallback& getErrorCallback() override { return m_Errors; }
            PxAllocatorCallback& getAllocatorCallback() override { return m_Allocator; }

        private:
            PxAllocatorCallback& m_Allocator;
            PxErrorCallback& m_Errors;
            // Starts with the full mask; KitReport drops a code that shares no bit with it, so a
            // mask of 0 silences everything sent that way.
            PxU32 m_ErrorLevel = PxU32(PxErrorCode::eMASK_ALL);
        };

        // Set by PxCreateFoundation and cleared by its release. While it is null, KitAllocate
        // answers null, KitFree does nothing and KitReport stays silent.
        BtFoundation* g_KitFoundation = nullptr;
        BtPhysics* g_KitPhysics = nullptr;
        // Not owned. When set, it can refuse the create and init calls that ask it, and can supply
        // scenes in place of BtScene.
        BtKitStandIn* g_KitStandIn = nullptr;
        std::atomic<PxU64> g_KitIds{1};
        bool g_KitExtensions = false;

        void BtFoundation::release()
        {
            // Only the registered foundation tears itself down; for another object the call has no
            // effect.
            if (g_KitFoundation != this)
                return;
            g_KitFoundation = nullptr;
            SetBulletMemoryHost(nullptr, nullptr);
            // The allocator reference is taken out before the destructor runs, because m_Allocator
            // may not be read from a destroyed object. The block came from this same allocator by
            // placement new, so it is destroyed and deallocated by hand, not with delete.
            PxAllocatorCallback& allocator = m_Allocator;
            this->~BtFoundation();
            allocator.deallocate(this);
        }

        // A shape's first material, read without the virtual call.
        const PxMaterial* MaterialOfShape(const BtShape* shape)
        {
            return shape ? shape->FirstMaterial() : nullptr;
        }

        // The material of an object's first simulation shape, or null.
        const PxMaterial* MaterialOf(const btCollisionObject* object)
        {
            // The user index tells what the untyped user pointer points at, a BtShape or a
            // BtActorCore, so it must be tested before either cast. Objects with another index
            // have no kit material and give null.
            if (object->getUserIndex() == kBtObjectShape)
                return MaterialOfShape(static_cast<const BtShape*>(object->getUserPointer()));
            if (object->getUserIndex() != kBtObjectActor || !object->getUserPointer())
                return nullptr;
            return static_cast<const BtActorCore*>(object->getUserPointer())->material;
        }

        // The material of the shape a contact's side touches: on a compound body, the child the side's wrapper
        // chain starts from (the wrapper just below the body's own), else the object's.
        const PxMaterial* MaterialOfSide(const btCollisionObjectWrapper* side)
        {
            const btCollisionObject* object = side->getCollisionObject();
            if (object->getUserIndex() != kBtObjectActor || !object->getUserPointer())
                return MaterialOf(object);
            const BtActorCore* actor = static_cast<const BtActorCore*>(object->getUserPointer());
            if (!actor->compound)
                return MaterialOf(object);
            // Climbs until the parent is the topmost wrapper. For a chain body <- child <-
            // triangle, side is the triangle; its parent has a parent, so the loop steps to the
            // child and stops there, and the child's m_index selects the shape.
            const btCollisionObjectWrapper* child = side;
            while (child->m_parent && child->m_parent->m_parent)
                child = child->m_parent;
            // Without a parent, side is the body's own wrapper and names no child, so the result
            // falls back to the object's material.
            const PxMaterial* material = child->m_parent
                ? MaterialOfShape(actor->ShapeOfPart(child->m_index))
                : nullptr;
            return material ? material : MaterialOf(object);
        }

        // Two materials combine by the larger of their modes (average < min < multiply < max).
        btScalar CombineValues(PxCombineMode::Enum mode0, PxCombineMode::Enum mode1, btScalar a, btScalar b)
        {
            // Relies on the numeric order of PxCombineMode. With values 0.2 and 0.8, average
            // against average gives 0.5, min against average 0.2, and min against max 0.8, since
            // eMAX (3) beats eMIN (1).
            switch (mode0 > mode1 ? mode0 : mode1)
            {
                case PxCombineMode::eMIN: return a < b ? a : b;
                case PxCombineMode::eMULTIPLY: return a * b;
                case PxCombineMode::eMAX: return a > b ? a : b;
                default: return (a + b) * btScalar(0.5);
            }
        }

        // Read from the materials at each new contact, so changed materials count at once; a side without
        // a material gives its body's own value.
        btScalar CombineFrictionOf(const PxMaterial* m0, const PxMaterial* m1, const btCollisionObject* body0,
            const btCollisionObject* body1)
        {
            // A side without a material counts as eAVERAGE, the lowest mode, so the other side's
            // mode decides. The dynamic coefficient is the one used; static friction plays no part
            // in this result.
            return CombineValues(m0 ? m0->getFrictionCombineMode() : PxCombineMode::eAVERAGE,
                m1 ? m1->getFrictionCombineMode() : PxCombineMode::eAVERAGE,
                m0 ? m0->getDynamicFriction() : body0->getFriction(),
                m1 ? m1->getDynamicFriction() : body1->getFriction());
        }

        btScalar CombineRestitutionOf(const PxMaterial* m0, const PxMaterial* m1, const btCollisionObject* body0,
            const btCollisionObject* body1)
        {
            return CombineValues(m0 ? m0->getRestitutionCombineMode() : PxCombineMode::eAVERAGE,
                m1 ? m1->getRestitutionCombineMode() : PxCombineMode::eAVERAGE,
                m0 ? m0->getRestitution() : body0->getRestitution(),
                m1 ? m1->getRestitution() : body1->getRestitution());
        }

        // Bullet calls this with whole objects, so it can only know an object's own material, not
        // which child of a compound was touched.
        btScalar CombineFriction(const btCollisionObject* body0, const btCollisionObject* body1)
        {
            return CombineFrictionOf(MaterialOf(body0), MaterialOf(body1), body0, body1);
        }

        btScalar CombineRestitution(const btCollisionObject* body0, const btCollisionObject* body1)
        {
            return CombineRestitutionOf(MaterialOf(body0), MaterialOf(body1), body0, body1);
        }

        // Compound bodies ask for this at each new contact: the touching child's material replaces the
        // first shape's one that the combined values above read.
        bool CombineMaterialsOfShapes(btManifoldPoint& point, const btCollisionObjectWrapper* side0, int, int,
            const btCollisionObjectWrapper* side1, int, int)
        {
            // Both sides are resolved again, so a compound touching a simple body still gets the
            // simple body's usual material. The results overwrite the values already stored in the
            // contact point.
            const PxMaterial* m0 = MaterialOfSide(side0);
            const PxMaterial* m1 = MaterialOfSide(side1);
            const btCollisionObject* body0 = side0->getCollisionObject();
            const btCollisionObject* body1 = side1->getCollisionObject();
            point.m_combinedFriction = CombineFrictionOf(m0, m1, body0, body1);
            point.m_combinedRestitution = CombineRestitutionOf(m0, m1, body0, body1);
            return true;
        }
    }

    void* KitAllocate(size_t size, const char* typeName)
    {
        // Memory comes from the foundation's allocator, so nothing can be allocated before it
        // exists or after its release; callers must expect null.
        if (!g_KitFoundation)
            return nullptr;
        return g_KitFoundation->getAllocatorCallback().allocate(size, typeName, __FILE__, __LINE__);
    }

    void KitFree(void* block)
    {
        // A null block is ignored. A block freed after the foundation's release stays unreturned,
        // so kit objects have to be released before it.
        if (block && g_KitFoundation)
            g_KitFoundation->getAllocatorCallback().deallocate(block);
    }

    void KitReport(PxErrorCode::Enum code, const char* message, const char* file, int line)
    {
        // Code and mask are compared bit by bit, so a report passes when at least one of its bits
        // is enabled.
        if (g_KitFoundation && (g_KitFoundation->getErrorLevel() & PxU32(code)) != 0)
            g_KitFoundation->getErrorCallback().reportError(code, message, file, line);
    }

    PxU64 NextKitId()
    {
        // fetch_add answers the old value, so the first id is 1 and the next 2. Relaxed order is
        // enough because callers on several threads need distinct numbers, not ordering of other
        // memory.
        return g_KitIds.fetch_add(1, std::memory_order_relaxed);
    }

    BtPhysics* GetKitPhysics()
    {
        return g_KitPhysics;
    }

    btVector3 ToBt(const PxVec3& v)
    {
        return btVector3(v.x, v.y, v.z);
    }
    btQuaternion ToBt(const PxQuat& q)
    {
        return btQuaternion(q.x, q.y, q.z, q.w);
    }
    btTransform ToBt(const PxTransform& t)
    {
        // Bullet's constructor takes the rotation first and the position second, while PxTransform
        // is built position first; swapping the order here would not match the types.
        return btTransform(ToBt(t.q), ToBt(t.p));
    }
    PxVec3 ToPx(const btVector3& v)
    {
        return PxVec3(v.x(), v.y(), v.z());
    }
    PxQuat ToPx(const btQuaternion& q)
    {
        return PxQuat(q.x(), q.y(), q.z(), q.w());
    }
    // Bullet stores the rotation as a matrix, so the quaternion is computed anew and may come back
    // with all signs flipped. Both forms mean the same rotation; do not compare them member by
    // member.
    PxTransform ToPx(const btTransform& t)
    {
        return PxTransform(ToPx(t.getOrigin()), ToPx(t.getRotation()));
    }
    PxTransform Multiply(const PxTransform& a, const PxTransform& b)
    {
        // Applies b first, then a, so b is read in a's frame. With no rotation, a at (1,0,0) and b
        // at (0,2,0) give (1,2,0).
        return ToPx(ToBt(a) * ToBt(b));
    }
    PxTransform Inverse(const PxTransform& t)
    {
        return ToPx(ToBt(t).inverse());
    }

    // Starts the task with one reference, held by the caller, who drops it with removeReference to
    // let the task run. The store overwrites the count, so references added before this call are
    // lost.
    void PxLightCpuTask::setContinuation(PxTaskManager& tm, PxBaseTask* continuation)
    {
        mTm = &tm;
        mRefCount.store(1, std::memory_order_release);
        mCont = continuation;
        // The continuation gains a reference on behalf of this task, so its count cannot reach
        // zero until that reference is removed.
        if (mCont)
            mCont->addReference();
    }

    void PxLightCpuTask::addReference()
    {
        if (mTm)
            mTm->addReference(*this);
        else
            mRefCount.fetch_add(1, std::memory_order_acq_rel);
    }

    void PxLightCpuTask::removeReference()
    {
        // Without a manager the count goes down but nothing is submitted, as only the manager
        // knows the dispatcher.
        if (mTm)
            mTm->decrReference(*this);
        else
            mRefCount.fetch_sub(1, std::memory_order_acq_rel);
    }

    void PxTaskManager::decrReference(PxLightCpuTask& task)
    {
        // fetch_sub answers the value before the subtraction, so 1 means the count has just
        // reached zero. From 3, the calls see 3, 2 and 1, and exactly one thread submits the task.
        // The acquire-release order lets that task see what the other threads wrote before
        // dropping their references.
        if (task.mRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1 && m_Dispatcher)
            m_Dispatcher->submitTask(task);
    }

    PxU32 PxContactPair::extractContacts(PxContactPairPoint* buffer, PxU32 bufferSize) const
    {
        // Six contacts and room for four copy four and answer 4; the rest are left out. A null
        // buffer still answers the capped count, while missing points answer 0.
        const PxU32 count = std::min<PxU32>(contactCount, bufferSize);
        if (points && buffer)
            std::copy(points, points + count, buffer);
        return points ? count : 0;
    }

    // Gathers one set per call and leaves m_Current at the start of the next. With two velocity
    // items, the first call takes one and stops at the second because its slot is filled; the
    // second call takes that one, and the third answers false.
    bool PxContactPairExtraDataIterator::nextItemSet()
    {
        preSolverVelocity = nullptr;
        while (m_Current && m_Current < m_End)
        {
            const PxU8 type = reinterpret_cast<const PxContactPairExtraDataItem*>(m_Current)->type;
            // An item of another type, a repeated one, or one too short for the bytes left ends
            // the set. The result points into the stream itself, so it is valid only as long as
            // that memory.
            if (type != PxContactPairExtraDataType::ePRE_SOLVER_VELOCITY || preSolverVelocity ||
                size_t(m_End - m_Current) < sizeof(PxContactPairVelocity))
                break;
            preSolverVelocity = reinterpret_cast<const PxContactPairVelocity*>(m_Current);
            m_Current += sizeof(PxContactPairVelocity);
        }
        // A call that finds nothing moves to the end, so an item that cannot be read does not stop
        // every later call at the same place.
        if (!preSolverVelocity)
            m_Current = m_End;
        return preSolverVelocity != nullptr;
    }

    // Cuts the bounds into an nbSubdiv by nbSubdiv grid across the two axes that are not up; each
    // region keeps the full height. Answers the number written, 0 for unusable arguments.
    PxU32 PxBroadPhaseExt::createRegionsFromWorldBounds(PxBounds3* regions, const PxBounds3& globalBounds,
        PxU32 nbSubdiv, PxU32 upAxis, PxU32 maxNbRegions)
    {
        if (!regions || nbSubdiv == 0 || upAxis > 2)
            return 0;
        // Picks the two ground axes: up 0 gives 1 and 2, up 1 gives 0 and 2, up 2 gives 0 and 1.
        const PxU32 axis0 = upAxis == 0 ? 1 : 0;
        const PxU32 axis1 = upAxis == 2 ? 1 : 2;
        const float* lo = &globalBounds.minimum.x;
        const float* hi = &globalBounds.maximum.x;
        const float size0 = (hi[axis0] - lo[axis0]) / float(nbSubdiv);
        const float size1 = (hi[axis1] - lo[axis1]) / float(nbSubdiv);
        PxU32 written = 0;
        for (PxU32 j = 0; j < nbSubdiv; ++j)
            for (PxU32 i = 0; i < nbSubdiv; ++i)
            {
                // The caller's limit may cut the grid short: with 4 subdivisions and room for 10,
                // two rows of four and two regions of the third are written.
                if (written == maxNbRegions)
                    return written;
                PxBounds3 region = globalBounds;
                float* rlo = &region.minimum.x;
                float* rhi = &region.maximum.x;
                rlo[axis0] = lo[axis0] + size0 * float(i);
                // The upper edge uses the same formula as the next region's lower edge, so
                // neighbours meet exactly. For bounds 0 to 8 and 4 subdivisions, i = 1 covers 2 to
                // 4.
                rhi[axis0] = lo[axis0] + size0 * float(i + 1);
                rlo[axis1] = lo[axis1] + size1 * float(j);
                rhi[axis1] = lo[axis1] + size1 * float(j + 1);
                regions[written++] = region;
            }
        return written;
    }

    BtMaterial::BtMaterial(PxReal staticFriction, PxReal dynamicFriction, PxReal restitution)
        : m_Static(staticFriction), m_Dynamic(dynamicFriction), m_Restitution(restitution)
    {
    }

    void BtMaterial::release()
    {
        // Each call gives up one reference, and only the last one destroys the material.
        if (--m_References > 0)
            return;
        // The material leaves the physics object's list before it is deleted; otherwise
        // BtPhysics::release would delete it a second time.
        if (g_KitPhysics)
            g_KitPhysics->MaterialReleased(this);
        KitDelete(this);
    }

    BtPhysics::BtPhysics(PxFoundation& foundation, const PxTolerancesScale& scale)
        : m_Foundation(foundation), m_Scale(scale)
    {
    }

    void BtPhysics::release()
    {
        if (g_KitPhysics == this)
            g_KitPhysics = nullptr;
        // Materials the host did not release go with the physics object.
        std::vector<PxMaterial*> materials;
        // The list is emptied before the deletes, which ignore the reference counts. No pointer to
        // a listed material may be used after this call.
        materials.swap(m_Materials);
        for (PxMaterial* material : materials)
            KitDelete(static_cast<BtMaterial*>(material));
        KitDelete(this);
    }

    PxScene* BtPhysics::createScene(const PxSceneDesc& desc)
    {
        if (!desc.isValid())
        {
            PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxPhysics::createScene: the scene descriptor is invalid.");
            return nullptr;
        }
        BtScene* scene = g_KitStandIn ? g_KitStandIn->CreateScene(*this, desc) : nullptr;
        if (!scene)
            scene = KitNew<BtScene>(*this, desc);
        if (scene)
            ++m_SceneCount;
        return scene;
    }

    PxRigidStatic* BtPhysics::createRigidStatic(const PxTransform& pose)
    {
        if (!pose.isValid())
        {
            PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxPhysics::createRigidStatic: the pose is not valid.");
            return nullptr;
        }
        // Both kinds of actor are built by placement new in storage from TakeActorSlot, so a slot
        // must be large and aligned enough for either.
        void* slot = TakeActorSlot();
        return slot ? new (slot) BtRigidStatic(pose) : nullptr;
    }

    PxRigidDynamic* BtPhysics::createRigidDynamic(const PxTransform& pose)
    {
        if (!pose.isValid())
        {
            PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxPhysics::createRigidDynamic: the pose is not valid.");
            return nullptr;
        }
        void* slot = TakeActorSlot();
        return slot ? new (slot) BtRigidDynamic(pose) : nullptr;
    }

    PxShape* BtPhysics::createShape(const PxGeometry& geometry, PxMaterial* const* materials, PxU16 materialCount,
        bool isExclusive, PxU32 shapeFlags)
    {
        // The null and zero-count tests must come before the search, which reads the array. A
        // single null entry among the materials rejects the whole shape.
        if (!IsValidGeometry(geometry) || materials == nullptr || materialCount == 0 ||
            std::find(materials, materials + materialCount, nullptr) != materials + materialCount)
        {
            PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxPhysics::createShape: the geometry is not valid.");
            return nullptr;
        }
        if ((shapeFlags & PxShapeFlag::eSIMULATION_SHAPE) && (shapeFlags & PxShapeFlag::eTRIGGER_SHAPE))
        {
            PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER,
                "PxPhysics::createShape: a shape cannot be a simulation shape and a trigger.");
            return nullptr;
        }
        btCollisionShape* bullet = CreateBulletShape(geometry);
        if (!bullet)
            return nullptr;
        BtShape* shape = KitNew<BtShape>(geometry, bullet, materials, materialCount, isExclusive, shapeFlags);
        if (!shape)
        {
            // The Bullet shape belongs to this function until a BtShape has been built around it,
            // so it must be deleted here when that fails.
            delete bullet;
            return nullptr;
        }
        ++m_ShapeCount;
        return shape;
    }

    PxMaterial* BtPhysics::createMaterial(PxReal staticFriction, PxReal dynamicFriction, PxReal restitution)
    {
        // The finite tests are needed because NaN passes every comparison below. Friction may
        // exceed 1, but restitution must lie between 0 and 1.
        if (!std::isfinite(staticFriction) || !std::isfinite(dynamicFriction) || !std::isfinite(restitution) ||
            staticFriction < 0 || dynamicFriction < 0 || restitution < 0 || restitution > 1)
        {
            PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxPhysics::createMaterial: values out of range.");
            return nullptr;
        }
        BtMaterial* material = KitNew<BtMaterial>(staticFriction, dynamicFriction, restitution);
        if (material)
            m_Materials.push_back(material);
        return material;
    }

    PxU32 BtPhysics::getMaterials(PxMaterial** buffer, PxU32 bufferSize, PxU32 startIndex) const
    {
        PxU32 written = 0;
        // Reads the list in pages: with five materials, startIndex 4 and room for two, one is
        // written. A start past the end answers 0.
        for (PxU32 i = startIndex; i < m_Materials.size() && written < bufferSize; ++i)
            buffer[written++] = m_Materials[i];
        return written;
    }

    void BtPhysics::MaterialReleased(PxMaterial* material)
    {
        // Only takes the pointer off the list and keeps the order of the others; deleting the
        // material is left to the caller. An unlisted pointer changes nothing.
        m_Materials.erase(std::remove(m_Materials.begin(), m_Materials.end(), material), m_Materials.end());
    }

    PxFoundation* PxCreateFoundation(PxU32 version, PxAllocatorCallback& allocator, PxErrorCallback& errorCallback)
    {
        if (g_KitStandIn && g_KitStandIn->Refuses(BtKitStandIn::kCreateFoundation))
            return nullptr;
        if (version != PX_FOUNDATION_VERSION)
        {
            // Reported straight to the caller's callback, since KitReport needs an existing
            // foundation. The error mask therefore does not apply to these two reports.
            errorCallback.reportError(PxErrorCode::eINVALID_PARAMETER,
                "Wrong version: foundation version does not match the kit's.", __FILE__, __LINE__);
            return nullptr;
        }
        if (g_KitFoundation)
        {
            errorCallback.reportError(PxErrorCode::eINVALID_OPERATION,
                "Foundation object exists already. Only one instance per process can be created.", __FILE__, __LINE__);
            return nullptr;
        }
        void* block = allocator.allocate(sizeof(BtFoundation), "PxFoundation", __FILE__, __LINE__);
        if (!block)
            return nullptr;
        g_KitFoundation = new (block) BtFoundation(allocator, errorCallback);
        // Bullet gets the host's allocator before the kit creates Bullet objects through this
        // foundation; release detaches it again.
        SetBulletMemoryHost(&allocator, &errorCallback);
        // The kit's sleep rule: a body falls asleep after 0.4 s below its threshold.
        gDeactivationTime = btScalar(0.4);
        // These are Bullet globals, so they act on every Bullet world in the process, and on
        // objects without kit tags through the fallback to the body's own values.
        gCalculateCombinedFrictionCallback = &CombineFriction;
        gCalculateCombinedRestitutionCallback = &CombineRestitution;
        gContactAddedCallback = &CombineMaterialsOfShapes;
        return g_KitFoundation;
    }

    PxPvd* PxCreatePvd(PxFoundation&)
    {
        // There is never a debugger connection, so hosts must accept null; the functions here that
        // take a PxPvd ignore it.
        return nullptr;
    }

    PxPhysics* PxCreateBasePhysics(PxU32 version, PxFoundation& foundation, const PxTolerancesScale& scale, bool,
        PxPvd*)
    {
        if (g_KitStandIn && g_KitStandIn->Refuses(BtKitStandIn::kCreatePhysics))
            return nullptr;
        if (version != PX_PHYSICS_VERSION || &foundation != g_KitFoundation)
        {
            PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxCreateBasePhysics: wrong version or foundation.");
            return nullptr;
        }
        if (g_KitPhysics)
        {
            PX_KIT_REPORT(PxErrorCode::eINVALID_OPERATION, "PxCreateBasePhysics: the physics object exists already.");
            return nullptr;
        }
        // Written as a negated "greater than" so that NaN is rejected along with zero and negative
        // values.
        if (!(scale.length > 0) || !(scale.speed > 0) || !(scale.mass > 0))
        {
            PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxCreateBasePhysics: the tolerance scale is not valid.");
            return nullptr;
        }
        g_KitPhysics = KitNew<BtPhysics>(foundation, scale);
        return g_KitPhysics;
    }

    bool PxInitExtensions(PxPhysics& physics, PxPvd*)
    {
        if (g_KitStandIn && g_KitStandIn->Refuses(BtKitStandIn::kInitExtensions))
            return false;
        g_KitExtensions = &physics == g_KitPhysics;
        return g_KitExtensions;
    }

    void PxCloseExtensions()
    {
        g_KitExtensions = false;
    }

    PxCooking* PxCreateCooking(PxU32 version, PxFoundation& foundation, const PxCookingParams& params)
    {
        // Cooking needs the current foundation but no physics object. A mismatch answers null
        // without a report.
        if (version != PX_PHYSICS_VERSION || &foundation != g_KitFoundation)
            return nullptr;
        return KitNew<BtCooking>(params);
    }

    void PxRegisterUnifiedHeightFields(PxPhysics& physics)
    {
        physics.registerHeightFields(true);
    }

    void PxRegisterHeightFields(PxPhysics& physics)
    {
        physics.registerHeightFields(false);
    }

    void SetKitStandIn(BtKitStandIn* standIn)
    {
        g_KitStandIn = standIn;
    }
}
