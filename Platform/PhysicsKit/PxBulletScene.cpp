/*
 * Runs a PhysX-style scene on a Bullet world. simulate settles shapes, places kinematic targets
 * and hands a step task to the dispatcher. The task steps Bullet, gathers the touching shape pairs
 * from its manifolds and compares them with those of the step before to queue reports.
 * fetchResults waits for the task and passes the queued reports to the host's callback. Filtering
 * runs beside this: Bullet's broadphase and compound callbacks ask PairCollides, which runs the
 * filter shader once per shape pair and keeps the answer until ForgetShape drops it.
 */
#include <algorithm>
#include <thread>

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>

#include "Platform/PhysicsKit/PxBulletKit.h"

namespace physx
{
    // The user index tells which type the user pointer holds, so it must be tested before either
    // cast. A body's object points to the actor itself, while a shape with its own object leads to
    // the actor through the shape. Objects with another tag give null.
    BtActorCore* ActorOfObject(const btCollisionObject* object)
    {
        if (object->getUserIndex() == kBtObjectActor)
            return static_cast<BtActorCore*>(object->getUserPointer());
        if (object->getUserIndex() == kBtObjectShape)
            return static_cast<BtShape*>(object->getUserPointer())->actor;
        return nullptr;
    }

    namespace
    {
        // The part number matters only for an actor's object, where it selects one of several
        // shapes. An object that belongs to one shape ignores it, so callers may pass the index of
        // a contact point unchanged.
        BtShape* ShapeOfObject(const btCollisionObject* object, int part)
        {
            if (!object)
                return nullptr;
            if (object->getUserIndex() == kBtObjectShape)
                return static_cast<BtShape*>(object->getUserPointer());
            if (object->getUserIndex() == kBtObjectActor)
                return static_cast<BtActorCore*>(object->getUserPointer())->ShapeOfPart(part);
            return nullptr;
        }

        // The shapes of an object that take part in pairs.
        void ReportingShapesOf(const btCollisionObject* object, BtShape** out, size_t capacity, size_t& count,
            std::vector<BtShape*>& overflow)
        {
            count = 0;
            overflow.clear();
            // The first shapes go to the caller's fixed array and only the rest to the vector, so
            // small actors cost no allocation. With a capacity of 8, an actor with 10 reporting
            // shapes puts 8 in the array and 2 in the overflow.
            auto add = [&](BtShape* shape) {
                if (!shape || !shape->Reports())
                    return;
                if (count < capacity)
                    out[count++] = shape;
                else
                    overflow.push_back(shape);
            };
            // An object made for one shape yields just that shape. An actor's object yields its
            // simulation shapes only, so that its other shapes don't let the body's pair through.
            if (object->getUserIndex() == kBtObjectShape)
                add(static_cast<BtShape*>(object->getUserPointer()));
            else if (object->getUserIndex() == kBtObjectActor)
                for (BtShape* shape : static_cast<BtActorCore*>(object->getUserPointer())->shapes)
                    if (shape->IsSimulation())
                        add(shape);
        }

        // Pairs of objects go on only when the scene's shader lets one of their shape pairs collide.
        class BtPairFilter : public btOverlapFilterCallback
        {
        public:
            explicit BtPairFilter(BtScene& scene) : m_Scene(scene) {}
            // Bullet calls this before it creates an overlapping pair. Refusing here drops the
            // whole object pair, so the answer must be true as soon as a single shape pair may
            // collide; ChildShapesCollide then sorts out the children of compounds.
            bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override
            {
                const btCollisionObject* a = static_cast<const btCollisionObject*>(proxy0->m_clientObject);
                const btCollisionObject* b = static_cast<const btCollisionObject*>(proxy1->m_clientObject);
                BtActorCore* actorA = ActorOfObject(a);
                BtActorCore* actorB = ActorOfObject(b);
                // Both tests come before any shape is looked at: shapes of one actor don't pair
                // with each other, and pairs ruled out by actor kind never reach the shader.
                if (!actorA || !actorB || actorA == actorB || !m_Scene.ActorsMayPair(*actorA, *actorB))
                    return false;
                // Two bodies of one shape each: the one pair.
                if (a->getUserIndex() == kBtObjectActor && b->getUserIndex() == kBtObjectActor && !actorA->compound &&
                    !actorB->compound)
                {
                    BtShape* x = actorA->ShapeOfPart(0);
                    BtShape* y = actorB->ShapeOfPart(0);
                    return x && y && x->Reports() && y->Reports() && m_Scene.PairCollides(*x, *y);
                }
                BtShape* first[8];
                BtShape* second[8];
                size_t firstCount = 0, secondCount = 0;
                std::vector<BtShape*> firstMore, secondMore;
                ReportingShapesOf(a, first, 8, firstCount, firstMore);
                ReportingShapesOf(b, second, 8, secondCount, secondMore);
                bool collides = false;
                auto visit = [&](BtShape* x) {
                    // PairCollides stands left of the or, so it runs for each pair even after one
                    // has collided. With the operands turned round, the later pairs would be
                    // skipped here and get no entry in m_Pairs at this point.
                    auto against = [&](BtShape* y) { collides = m_Scene.PairCollides(*x, *y) || collides; };
                    for (size_t j = 0; j < secondCount; ++j)
                        against(second[j]);
                    for (BtShape* y : secondMore)
                        against(y);
                };
                for (size_t i = 0; i < firstCount; ++i)
                    visit(first[i]);
                for (BtShape* x : firstMore)
                    visit(x);
                return collides;
            }

        private:
            BtScene& m_Scene;
        };

        // The two sides of the pair a compound algorithm of this thread is processing (null outside one).
        thread_local const btCollisionObjectWrapper* t_CompoundSides[2] = {nullptr, nullptr};

        // Bullet's compound algorithm, noting the pair's sides while it runs: the child filter below gets
        // only shapes, and a shared box is found through the side whose shape it is.
        class BtCompoundAlgorithm : public btCompoundCollisionAlgorithm
        {
        public:
            using btCompoundCollisionAlgorithm::btCompoundCollisionAlgorithm;
            void processCollision(const btCollisionObjectWrapper* body0Wrap, const btCollisionObjectWrapper* body1Wrap,
                const btDispatcherInfo& dispatchInfo, btManifoldResult* resultOut) override
            {
                // The previous sides are saved and put back because one compound algorithm can run
                // inside another on the same thread. Clearing them to null instead would leave the
                // outer run without its sides for its remaining children.
                const btCollisionObjectWrapper* const outer[2] = {t_CompoundSides[0], t_CompoundSides[1]};
                t_CompoundSides[0] = body0Wrap;
                t_CompoundSides[1] = body1Wrap;
                btCompoundCollisionAlgorithm::processCollision(body0Wrap, body1Wrap, dispatchInfo, resultOut);
                t_CompoundSides[0] = outer[0];
                t_CompoundSides[1] = outer[1];
            }

            // The parameter tells the base class which body is the compound: false means the
            // first, true the second.
            template<bool swapped>
            struct CreateFunc : public btCollisionAlgorithmCreateFunc
            {
                btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& info,
                    const btCollisionObjectWrapper* body0Wrap, const btCollisionObjectWrapper* body1Wrap) override
                {
                    // The algorithm is built in memory from the dispatcher, because Bullet returns
                    // an algorithm's block to the dispatcher when it destroys it. Plain new would
                    // not match that release.
                    void* block = info.m_dispatcher1->allocateCollisionAlgorithm(sizeof(BtCompoundAlgorithm));
                    return new (block) BtCompoundAlgorithm(info, body0Wrap, body1Wrap, swapped);
                }
            };
        };
        // The dispatchers keep bare pointers to these two, so they have static lifetime and serve
        // every scene. They hold no scene state.
        BtCompoundAlgorithm::CreateFunc<false> g_CompoundCreate;
        BtCompoundAlgorithm::CreateFunc<true> g_SwappedCompoundCreate;

        // The kit's shape of a Bullet shape a compound pair's child filter gets, or null.
        BtShape* ShapeOfPairShape(const btCollisionShape* shape)
        {
            // Only a shape without the shared tag carries its own BtShape pointer. A shared one
            // can stand for many kit shapes, so its user pointer must not be cast here.
            if (shape->getUserIndex() != kBtSharedShape)
                return static_cast<BtShape*>(shape->getUserPointer());
            // The side whose collision shape is this very pointer names the object, and the object
            // names the kit shape. Part 0 is enough, since such an object has the shared shape as
            // its whole geometry. Outside a compound run both sides are null and the result is
            // null.
            for (const btCollisionObjectWrapper* side : t_CompoundSides)
                if (side && side->getCollisionShape() == shape)
                    return ShapeOfObject(side->getCollisionObject(), 0);
            return nullptr;
        }

        // Bullet's callback has no context argument, so the scene is found through the shapes'
        // actors. If a shape can't be resolved, or the two aren't in one scene, the answer is true
        // and Bullet carries on without the filter.
        bool ChildShapesCollide(const btCollisionShape* shape0, const btCollisionShape* shape1)
        {
            BtShape* a = ShapeOfPairShape(shape0);
            BtShape* b = ShapeOfPairShape(shape1);
            if (!a || !b || !a->actor || !b->actor || !a->actor->scene || a->actor->scene != b->actor->scene)
                return true;
            return a->actor->scene->PairCollides(*a, *b);
        }

        // Null and static actors count as asleep, which lets AddReports test both sides of a pair
        // alike: a sleeping box on static ground is asleep on both sides. A kinematic actor counts
        // as awake at all times. A body that merely wants to deactivate is still awake.
        bool IsAsleep(const BtActorCore* actor)
        {
            if (!actor || !actor->dynamic)
                return true;
            if (actor->kinematic)
                return false;
            const int state = actor->body->getActivationState();
            return state == ISLAND_SLEEPING;
        }
    }

    // Runs one step on the dispatcher, then releases the continuation (the host's completion task).
    class BtScene::StepTask : public PxLightCpuTask
    {
    public:
        explicit StepTask(BtScene& scene) : m_Scene(scene) {}
        void run() override { m_Scene.RunStep(); }
        const char* getName() const override { return "BtScene.step"; }

    private:
        BtScene& m_Scene;
    };

    BtScene::BtScene(PxPhysics& physics, const PxSceneDesc& desc)
        : m_Physics(physics)
        , m_Dispatcher(&m_Configuration)
        , m_Broadphase(&m_PairCache)
        , m_World(nullptr)
        , m_OverlapFilter(nullptr)
        , m_Callback(desc.simulationEventCallback)
        , m_Shader(desc.filterShader)
        , m_TaskManager(desc.cpuDispatcher)
        , m_Gravity(desc.gravity)
        , m_BounceThreshold(desc.bounceThresholdVelocity)
        , m_Flags(desc.flags)
        , m_BroadPhaseType(desc.broadPhaseType)
        , m_StepTask(nullptr)
    {
        if (desc.filterShaderData && desc.filterShaderDataSize)
        {
            // The shader's data is copied, so the caller's block need not outlive the
            // construction; RunShader hands out the copy.
            const char* bytes = static_cast<const char*>(desc.filterShaderData);
            m_ShaderData.assign(bytes, bytes + desc.filterShaderDataSize);
        }
        m_World = new BtWorld(&m_Dispatcher, &m_Broadphase, &m_Solver, &m_Configuration);
        m_World->setGravity(ToBt(m_Gravity));
        m_OverlapFilter = new BtPairFilter(*this);
        // The filter must be in place before any actor enters the world, since a pair the
        // broadphase has already made is not asked about again.
        m_World->getPairCache()->setOverlapFilterCallback(m_OverlapFilter);
        m_World->getSolverInfo().m_numIterations = 6;
        // The last argument makes this a pre-tick callback, run before the solver changes the
        // velocities. The pointer passed here is stored as the world's user info, from which
        // KeepPreSolverVelocities gets its scene back.
        m_World->setInternalTickCallback(&BtScene::KeepPreSolverVelocities, this, true);
        // This is one global of Bullet for all scenes. Each constructor sets the same function,
        // which works because ChildShapesCollide finds the scene from the shapes.
        gCompoundChildShapePairCallback = &ChildShapesCollide;
        // A compound against anything but a compound (whose children are never shared boxes).
        for (int type = 0; type < MAX_BROADPHASE_COLLISION_TYPES; ++type)
            if (type != COMPOUND_SHAPE_PROXYTYPE)
            {
                // Both orders are registered because Bullet looks the creator up by the types of
                // the first and second body, and the compound may be either. The closest-point
                // table needs the same entries, or those queries would run the stock algorithm
                // without noting the sides.
                m_Dispatcher.registerCollisionCreateFunc(COMPOUND_SHAPE_PROXYTYPE, type, &g_CompoundCreate);
                m_Dispatcher.registerCollisionCreateFunc(type, COMPOUND_SHAPE_PROXYTYPE, &g_SwappedCompoundCreate);
                m_Dispatcher.registerClosestPointsCreateFunc(COMPOUND_SHAPE_PROXYTYPE, type, &g_CompoundCreate);
                m_Dispatcher.registerClosestPointsCreateFunc(type, COMPOUND_SHAPE_PROXYTYPE, &g_SwappedCompoundCreate);
            }
        m_StepTask = new StepTask(*this);
    }

    BtScene::~BtScene()
    {
        // The loop walks a copy because removeActor empties slots of the real list. Actors leave
        // first, while the world still exists; the world goes before the filter, to which its pair
        // cache holds a pointer.
        for (BtActorCore* actor : std::vector<BtActorCore*>(Actors()))
            removeActor(*actor->self, false);
        delete m_World;
        delete m_OverlapFilter;
        delete m_StepTask;
    }

    void BtScene::release()
    {
        // A running step uses this scene from another thread, so it must finish before the memory
        // goes. The blocking fetch also delivers that step's reports.
        if (m_Stepping)
            fetchResults(true);
        static_cast<BtPhysics&>(m_Physics).SceneReleased();
        // This must stay last, as no member may be touched once the object is deleted.
        KitDelete(this);
    }

    void BtScene::addActor(PxActor& actor)
    {
        BtActorCore* core = CoreOf(&actor);
        if (core->scene)
        {
            PX_KIT_REPORT(PxErrorCode::eINVALID_OPERATION, "PxScene::addActor: Actor already assigned to a scene.");
            return;
        }
        // The world and the actor list are in use by the step task until fetchResults, so an actor
        // can't enter in between. The call reports an error and changes nothing.
        if (m_Stepping)
        {
            PX_KIT_REPORT(PxErrorCode::eINVALID_OPERATION,
                "PxScene::addActor: not allowed while simulation is running.");
            return;
        }
        core->scene = this;
        // Asking Actors() for the size packs the list first, so the index is the one push_back
        // then fills. With 5 slots of which 2 are empty, the list shrinks to 3 and the new actor
        // gets slot 3.
        core->sceneSlot = Actors().size();
        m_ActorSlots.push_back(core);
        core->Settle();
        core->ApplyBodyKind();
        core->EnterWorld();
    }

    void BtScene::removeActor(PxActor& actor, bool)
    {
        BtActorCore* core = CoreOf(&actor);
        if (core->scene != this)
            return;
        // The pairs are dropped while the actor still has its scene, and touches that were being
        // reported are queued as lost with the removed-actor flag. An actor of another scene, or
        // of none, was ignored above.
        for (BtShape* shape : core->shapes)
            ForgetShape(*shape, true);
        core->LeaveWorld();
        // The actor must leave the waiting list too, or the next SettleShapes would follow a
        // pointer to an actor that is no longer in the scene.
        if (core->shapePending)
            ShapeSettled(*core);
        core->scene = nullptr;
        // The slot is emptied instead of erased, so removal moves nothing and the slot numbers of
        // the other actors stay right until Actors() packs the list.
        m_ActorSlots[core->sceneSlot] = nullptr;
        ++m_RemovedActors;
    }

    // Packs out emptied slots on demand and returns the live list, so callers see no null in it on
    // return. Order is kept and each sceneSlot is renumbered: A, null, C, null, E becomes A, C, E
    // with slots 0, 1, 2. A removal during a loop over the result puts null into it, so such a
    // loop needs a copy, as in the destructor.
    std::vector<BtActorCore*>& BtScene::Actors() const
    {
        if (m_RemovedActors == 0)
            return m_ActorSlots;
        size_t kept = 0;
        for (BtActorCore* actor : m_ActorSlots)
            if (actor)
            {
                actor->sceneSlot = kept;
                m_ActorSlots[kept++] = actor;
            }
        m_ActorSlots.resize(kept);
        m_RemovedActors = 0;
        return m_ActorSlots;
    }

    void BtScene::ShapePending(BtActorCore& actor)
    {
        m_PendingShapes.push_back(&actor);
    }

    void BtScene::ShapeSettled(BtActorCore& actor)
    {
        // At most one entry is erased, and an actor that isn't listed leaves the list as it was.
        auto it = std::find(m_PendingShapes.begin(), m_PendingShapes.end(), &actor);
        if (it != m_PendingShapes.end())
            m_PendingShapes.erase(it);
    }

    void BtScene::SettleShapes() const
    {
        if (m_PendingShapes.empty())
            return;
        std::vector<BtActorCore*> pending;
        // The list is taken over before the loop, so whatever Settle does to the member list can't
        // disturb the vector being walked.
        pending.swap(m_PendingShapes);
        for (BtActorCore* actor : pending)
            actor->Settle();
    }

    PxU32 BtScene::getNbActors(PxU32 types) const
    {
        // Every actor is one or the other.
        if ((types & PxActorTypeFlag::eRIGID_STATIC) && (types & PxActorTypeFlag::eRIGID_DYNAMIC))
            return PxU32(Actors().size());
        // With only one of the two flags the actors are counted one by one; with neither, the
        // result is 0.
        PxU32 count = 0;
        for (const BtActorCore* actor : Actors())
            if ((types & (actor->dynamic ? PxActorTypeFlag::eRIGID_DYNAMIC : PxActorTypeFlag::eRIGID_STATIC)) != 0)
                ++count;
        return count;
    }

    void BtScene::setGravity(const PxVec3& gravity)
    {
        if (!gravity.isFinite())
            return PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxScene::setGravity: gravity is not valid.");
        m_Gravity = gravity;
        m_World->setGravity(ToBt(gravity));
        // Bullet's own world call passes new gravity on to active bodies only, so this loop also
        // reaches sleeping ones. Actors with gravity disabled are left out to keep their own
        // setting.
        for (BtActorCore* actor : Actors())
            if (actor->inWorld && actor->dynamic && !actor->kinematic &&
                !(actor->actorFlags & PxActorFlag::eDISABLE_GRAVITY))
                actor->body->setGravity(ToBt(gravity));
    }

    void BtScene::setBounceThresholdVelocity(PxReal velocity)
    {
        if (!std::isfinite(velocity) || velocity < 0)
            return PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER,
                "PxScene::setBounceThresholdVelocity: the velocity is not valid.");
        m_BounceThreshold = velocity;
    }

    PxU32 BtScene::addBroadPhaseRegion(const PxBroadPhaseRegion& region, bool)
    {
        // Regions are accepted only with the MBP broadphase type, finite bounds and fewer than 256
        // stored. Valid handles are therefore 0 to 255, and 0xFFFFFFFF means refusal.
        if (m_BroadPhaseType != PxBroadPhaseType::eMBP || m_Regions.size() >= 256 ||
            !region.bounds.minimum.isFinite() || !region.bounds.maximum.isFinite())
            return 0xFFFFFFFF;
        m_Regions.push_back(region);
        return PxU32(m_Regions.size() - 1);
    }

    void BtScene::getSimulationStatistics(PxSimulationStatistics& stats) const
    {
        stats = PxSimulationStatistics();
        for (const BtActorCore* actor : Actors())
        {
            // Kinematic bodies are dynamic actors: they count among the dynamic bodies too.
            if (!actor->dynamic)
                ++stats.nbStaticBodies;
            else
                ++stats.nbDynamicBodies;
            if (actor->dynamic && actor->kinematic)
            {
                // A kinematic actor is counted as active without a sleep test. One static, one
                // sleeping dynamic and one kinematic actor give 1 static, 2 dynamic, 0 active
                // dynamic, 1 kinematic and 1 active kinematic.
                ++stats.nbKinematicBodies;
                ++stats.nbActiveKinematicBodies;
            }
            else if (actor->dynamic && !IsAsleep(actor))
                ++stats.nbActiveDynamicBodies;
            stats.nbShapes += PxU32(actor->shapes.size());
        }
    }

    // Decides by actor kind alone. A pair with at least one freely moving dynamic actor may always
    // go on; pairs with a kinematic actor and no such partner depend on the scene flags, and two
    // static actors never pair.
    bool BtScene::ActorsMayPair(const BtActorCore& a, const BtActorCore& b) const
    {
        const bool movingA = a.dynamic && !a.kinematic;
        const bool movingB = b.dynamic && !b.kinematic;
        if (movingA || movingB)
            return true;
        if (a.kinematic && b.kinematic)
            return (m_Flags & PxSceneFlag::eENABLE_KINEMATIC_PAIRS) != 0;
        if (a.kinematic || b.kinematic)
            return (m_Flags & PxSceneFlag::eENABLE_KINEMATIC_STATIC_PAIRS) != 0;
        return false;
    }

    PxFilterObjectAttributes BtScene::AttributesOf(const BtShape& shape)
    {
        // The object type is assigned first and the flags are added to it, so the order matters. A
        // shape without an actor passes as static.
        PxFilterObjectAttributes attributes = PxFilterObjectType::eRIGID_STATIC;
        if (shape.actor && shape.actor->dynamic)
            attributes = PxFilterObjectType::eRIGID_DYNAMIC;
        if (shape.actor && shape.actor->kinematic)
            attributes |= PxFilterObjectFlag::eKINEMATIC;
        if (shape.IsTrigger())
            attributes |= PxFilterObjectFlag::eTRIGGER;
        return attributes;
    }

    // The shape with the lower id always comes first, so both argument orders share one entry and
    // the shader sees the same order each time: ids 7 and 3 give key (3, 7). The cached answer
    // holds until ForgetShape erases it, so a change of filter data has no effect before that.
    bool BtScene::PairCollides(const BtShape& a, const BtShape& b)
    {
        const bool swap = b.id < a.id;
        const BtShape& first = swap ? b : a;
        const BtShape& second = swap ? a : b;
        const BtPairKey key(first.id, second.id);
        if (const PairState* known = m_Pairs.Find(key))
            return !known->suppressed;
        PairState state;
        // Two triggers are put to the shader only if the scene flag asks for such reports.
        // Otherwise the entry keeps the defaults of PairState, and is stored all the same so the
        // question isn't repeated.
        const bool bothTriggers = first.IsTrigger() && second.IsTrigger();
        if (!bothTriggers || (m_Flags & PxSceneFlag::eDEPRECATED_TRIGGER_TRIGGER_REPORTS))
        {
            PxPairFlags flags = 0;
            const PxFilterFlags result = RunShader(first, second, flags);
            state.flags = flags;
            // Kill and suppress are treated alike: either one stops the pair until its entry is
            // forgotten.
            state.suppressed = (result & (PxFilterFlag::eKILL | PxFilterFlag::eSUPPRESS)) != 0;
        }
        m_Pairs.Set(key, state);
        // This count lets CollectTouches leave early. ForgetShape takes the pair off by the same
        // test, so the flags of a stored state must not change in between or the count would
        // drift.
        if (FollowsTouches(state))
            ++m_FollowedPairs;
        // The partner is noted in both directions, so that ForgetShape finds the pair from either
        // shape without searching the whole pair table.
        m_PartnersOf[first.id].insert(second.id);
        m_PartnersOf[second.id].insert(first.id);
        return !state.suppressed;
    }

    PxFilterFlags BtScene::RunShader(const BtShape& first, const BtShape& second, PxPairFlags& pairFlags) const
    {
        pairFlags = 0;
        // A scene without a shader suppresses its pairs instead of letting them collide.
        if (!m_Shader)
            return PxFilterFlag::eSUPPRESS;
        return m_Shader(AttributesOf(first), first.getSimulationFilterData(), AttributesOf(second),
            second.getSimulationFilterData(), pairFlags, m_ShaderData.empty() ? nullptr : m_ShaderData.data(),
            PxU32(m_ShaderData.size()));
    }

    void BtScene::resetFiltering(PxActor& actor)
    {
        BtActorCore* core = CoreOf(&actor);
        if (core->scene != this)
            return;
        // The old answers must go before the actor enters again, as PairCollides would otherwise
        // return them unchanged. Leaving and re-entering the world makes the broadphase build the
        // pairs anew and ask the filter. Touches lost here carry the removed-shape flag but not
        // the removed-actor flag.
        for (BtShape* shape : core->shapes)
            ForgetShape(*shape, false);
        if (core->inWorld)
        {
            core->LeaveWorld();
            core->EnterWorld();
        }
    }

    void BtScene::ForgetShape(BtShape& shape, bool actorRemoved)
    {
        auto partners = m_PartnersOf.find(shape.id);
        if (partners == m_PartnersOf.end())
            return;
        // The shape's own pairs, in the touching map's order so the lost reports keep theirs.
        std::vector<BtPairKey> keys;
        keys.reserve(partners->second.size());
        // The keys are rebuilt with the lower id first, as PairCollides stored them: shape 5 with
        // partners 2 and 9 gives (2, 5) and (5, 9).
        for (PxU64 other : partners->second)
            keys.push_back(other < shape.id ? BtPairKey(other, shape.id) : BtPairKey(shape.id, other));
        // The ids have been copied into the keys, so the set can go now; the iterator is not used
        // after this.
        m_PartnersOf.erase(partners);
        std::sort(keys.begin(), keys.end());
        for (const BtPairKey& key : keys)
        {
            auto touching = m_Touching.find(key);
            if (touching != m_Touching.end())
            {
                const PairState* pair = m_Pairs.Find(key);
                // The lost report needs the pair's flags, so it is made before the pair is erased
                // below. Erasing the touch as well keeps AddReports from reporting the same loss
                // again after the next step.
                ReportLostTouch(touching->second, pair != nullptr ? pair->flags : PxPairFlags(0), shape, actorRemoved);
                m_Touching.erase(touching);
            }
            if (const PairState* pair = m_Pairs.Find(key); pair != nullptr && FollowsTouches(*pair))
                --m_FollowedPairs;
            m_Pairs.Erase(key);
            const PxU64 other = key.first == shape.id ? key.second : key.first;
            auto theirs = m_PartnersOf.find(other);
            if (theirs == m_PartnersOf.end())
                continue;
            // The partner's note of this shape goes too, and its set once empty, so no id of a
            // forgotten pair remains in the map.
            theirs->second.erase(shape.id);
            if (theirs->second.empty())
                m_PartnersOf.erase(theirs);
        }
    }

    // Queues the end of a touch caused by a shape going away, where no later step could notice it.
    // Nothing is queued unless the pair's flags ask for lost touches.
    void BtScene::ReportLostTouch(const Touch& touch, PxPairFlags flags, const BtShape& shape, bool actorRemoved)
    {
        const int side = touch.shapes[0] == &shape ? 0 : 1;
        if (!(flags & PxPairFlag::eNOTIFY_TOUCH_LOST))
            return;
        if (touch.trigger)
        {
            PxTriggerPair report;
            // If both shapes are triggers, the first is reported as the trigger and the second as
            // the other one.
            const int triggerSide = touch.shapes[0]->IsTrigger() ? 0 : 1;
            report.triggerShape = touch.shapes[triggerSide];
            report.otherShape = touch.shapes[1 - triggerSide];
            report.triggerActor = report.triggerShape->getActor();
            report.otherActor = report.otherShape->getActor();
            report.status = PxPairFlag::eNOTIFY_TOUCH_LOST;
            report.flags = side == triggerSide
                ? PxTriggerPairFlag::eREMOVED_SHAPE_TRIGGER
                : PxTriggerPairFlag::eREMOVED_SHAPE_OTHER;
            m_Triggers.push_back(report);
            return;
        }
        Touch lost = touch;
        // The saved points belong to an earlier step, so the report goes out without them.
        lost.points.clear();
        AddContactReport(lost, PxPairFlag::eNOTIFY_TOUCH_LOST,
            side == 0 ? PxContactPairFlag::eREMOVED_SHAPE_0 : PxContactPairFlag::eREMOVED_SHAPE_1,
            actorRemoved
                ? (side == 0 ? PxContactPairHeaderFlag::eREMOVED_ACTOR_0 : PxContactPairHeaderFlag::eREMOVED_ACTOR_1)
                : 0);
    }

    bool BtScene::simulate(PxReal elapsedTime, PxBaseTask* completionTask, void*, PxU32, bool)
    {
        if (m_Stepping)
        {
            PX_KIT_REPORT(PxErrorCode::eINVALID_OPERATION,
                "PxScene::simulate: Simulation is still processing last simulate call, you should call fetchResults()!");
            return false;
        }
        if (!std::isfinite(elapsedTime) || elapsedTime <= 0.0f)
        {
            PX_KIT_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxScene::simulate: The elapsed time must be positive!");
            return false;
        }
        // From here until fetchResults, further simulate and addActor calls are refused.
        m_Stepping = true;
        // The flag is cleared before the task is submitted. Cleared afterwards, it could wipe out
        // the mark of a step that had already finished, and a blocking fetchResults would wait
        // forever. Relaxed order is enough, as submitting the task orders the two threads.
        m_StepDone.store(false, std::memory_order_relaxed);
        m_StepLength = elapsedTime;
        // Settling shapes and placing bodies happen on the calling thread and must be done before
        // the task is handed over.
        SettleShapes();
        BeginStep();
        // Setting the continuation gives the task one reference and holds back the completion
        // task. Dropping that reference on the next line is what submits the step, so nothing
        // after it may touch state the step uses.
        m_StepTask->setContinuation(m_TaskManager, completionTask);
        m_StepTask->removeReference();
        return true;
    }

    void BtScene::BeginStep()
    {
        bool speculative = false;
        for (BtActorCore* actor : Actors())
        {
            if (actor->dynamic)
            {
                MeasureReach(*actor);
                // Read after MeasureReach has run for the actor. One speculative actor is enough
                // to switch the whole step.
                speculative = speculative || actor->speculative;
            }
            if (actor->kinematic && actor->hasTarget)
            {
                // The target is the actor's pose, while a Bullet body's transform sits at its
                // centre of mass, hence the product with cmass. The target is used once; without a
                // new one the body stays where it is in later steps.
                actor->body->setWorldTransform(ToBt(Multiply(actor->target, actor->cmass)));
                actor->hasTarget = false;
            }
            // This follows the kinematic move, so the actor's own objects are placed from the
            // body's new pose.
            if (actor->dynamic)
                actor->PlaceOwnObjects();
        }
        m_Dispatcher.SetSpeculativeStep(speculative);
    }

    void BtScene::RunStep()
    {
        StepWorld();
        // The release store pairs with the acquire load in fetchResults, which makes all results
        // of the step visible to the fetching thread. It must come last.
        m_StepDone.store(true, std::memory_order_release);
    }

    void BtScene::StepWorld()
    {
        // With zero sub-steps Bullet advances by the given time in one piece instead of cutting it
        // into fixed ticks: 0.02 seconds is one tick of 0.02.
        m_World->stepSimulation(m_StepLength, 0, m_StepLength);
        m_World->reaching.clear();
        // The pass has paired the objects that entered since the last step; moved ones pair as they move.
        m_Broadphase.m_deferedcollide = false;
        ClampBodies();
        // The new touches are gathered beside the old ones, because AddReports needs both sets to
        // tell found, persisting and lost. Only then does the swap make them the base for the next
        // step.
        std::map<BtPairKey, Touch> touches;
        CollectTouches(touches);
        AddReports(touches);
        m_Touching.swap(touches);
    }

    void BtScene::KeepPreSolverVelocities(btDynamicsWorld* world, btScalar)
    {
        BtScene& scene = *static_cast<BtScene*>(world->getWorldUserInfo());
        for (BtActorCore* actor : scene.Actors())
            if (actor->dynamic && actor->inWorld)
            {
                // Copied on every tick for each dynamic actor in the world; AddContactReport reads
                // them later, when the body already has its solved velocity.
                actor->preSolverLinear = ToPx(actor->body->getLinearVelocity());
                actor->preSolverAngular = ToPx(actor->body->getAngularVelocity());
            }
    }

    void BtScene::ClampBodies()
    {
        for (BtActorCore* actor : Actors())
        {
            if (!actor->dynamic || actor->kinematic || !actor->inWorld)
                continue;
            btRigidBody& body = *actor->body;
            const btScalar speed = body.getAngularVelocity().length();
            // Scaling the vector keeps the axis and cuts only the speed: at 14 with a limit of 7
            // the factor is 0.5. The test for a positive speed keeps zero out of the division.
            if (speed > actor->maxAngularVelocity && speed > 0)
                body.setAngularVelocity(body.getAngularVelocity() * (actor->maxAngularVelocity / speed));
            // The step has moved the body, so its own objects are brought along. Kinematic actors
            // were placed in BeginStep and are skipped above.
            actor->PlaceOwnObjects();
        }
    }

    void BtScene::CollectTouches(std::map<BtPairKey, Touch>& touches)
    {
        const int manifolds = m_Dispatcher.getNumManifolds();
        // Pairs whose filter asked for no touch reports are not followed; the answer is kept for
        // the points of the same pair that follow.
        const BtShape* lastShapes[2] = {nullptr, nullptr};
        bool lastWanted = false;
        // No pair asks for them: no point would be followed.
        if (m_FollowedPairs == 0)
            return;
        for (int i = 0; i < manifolds; ++i)
        {
            const btPersistentManifold* manifold = m_Dispatcher.getManifoldByIndexInternal(i);
            for (int j = 0; j < manifold->getNumContacts(); ++j)
            {
                const btManifoldPoint& point = manifold->getContactPoint(j);
                // The point's index on each side selects the part of a compound, so one manifold
                // can yield touches for several shape pairs.
                BtShape* s0 = ShapeOfObject(manifold->getBody0(), point.m_index0);
                BtShape* s1 = ShapeOfObject(manifold->getBody1(), point.m_index1);
                if (!s0 || !s1 || s0 == s1 || !s0->Reports() || !s1->Reports())
                    continue;
                if (s0 != lastShapes[0] || s1 != lastShapes[1])
                {
                    lastShapes[0] = s0;
                    lastShapes[1] = s1;
                    const PairState* pair = m_Pairs.Find(
                        s0->id < s1->id ? BtPairKey(s0->id, s1->id) : BtPairKey(s1->id, s0->id));
                    lastWanted = pair != nullptr && FollowsTouches(*pair);
                }
                if (!lastWanted)
                    continue;
                const bool trigger = s0->IsTrigger() || s1->IsTrigger();
                // Solid shapes touch as soon as the gap is within the sum of their contact
                // offsets, triggers only when they meet or overlap. With offsets of 0.02 each, a
                // gap of 0.03 counts for two solids but not for a trigger.
                const float reach = trigger ? 0.0f : s0->getContactOffset() + s1->getContactOffset();
                if (point.getDistance() > reach)
                    continue;
                const bool swap = s1->id < s0->id;
                // Points of one pair collect in a single entry, even when they come from different
                // manifolds.
                Touch& touch = touches[BtPairKey(swap ? s1->id : s0->id, swap ? s0->id : s1->id)];
                touch.shapes[0] = swap ? s1 : s0;
                touch.shapes[1] = swap ? s0 : s1;
                touch.trigger = trigger;
                if (trigger)
                    continue;
                PxContactPairPoint contact;
                // Bullet's normal points from the second body toward the first. When the shapes
                // are swapped into id order it is turned round, so it always points toward
                // shapes[0], and the position is always taken on shapes[1].
                const btVector3 normal = swap ? -point.m_normalWorldOnB : point.m_normalWorldOnB;
                contact.position = ToPx(swap ? point.getPositionWorldOnA() : point.getPositionWorldOnB());
                contact.normal = ToPx(normal);
                contact.separation = point.getDistance();
                // Bullet stores the impulse as a length along the normal; the product makes it a
                // vector with the direction chosen above.
                contact.impulse = ToPx(normal * point.getAppliedImpulse());
                touch.points.push_back(contact);
            }
        }
    }

    void BtScene::AddReports(const std::map<BtPairKey, Touch>& touches)
    {
        auto report = [&](const Touch& touch, bool before, bool now) {
            // The shapes in a Touch are already in id order, so they form the key directly. A pair
            // that has been forgotten has no state and is passed over.
            const PairState* pair = m_Pairs.Find(BtPairKey(touch.shapes[0]->id, touch.shapes[1]->id));
            if (pair == nullptr || pair->suppressed)
                return;
            const PxPairFlags flags = pair->flags;
            if (touch.trigger)
            {
                const PxPairFlag::Enum status = now ? PxPairFlag::eNOTIFY_TOUCH_FOUND : PxPairFlag::eNOTIFY_TOUCH_LOST;
                // Triggers report only a change. A trigger touch that goes on gives nothing,
                // whatever the pair's flags ask.
                if (before == now || !(flags & PxU32(status)))
                    return;
                PxTriggerPair trigger;
                const int triggerSide = touch.shapes[0]->IsTrigger() ? 0 : 1;
                trigger.triggerShape = touch.shapes[triggerSide];
                trigger.otherShape = touch.shapes[1 - triggerSide];
                trigger.triggerActor = trigger.triggerShape->getActor();
                trigger.otherActor = trigger.otherShape->getActor();
                trigger.status = status;
                m_Triggers.push_back(trigger);
                return;
            }
            PxPairFlags events = 0;
            if (now && !before)
                events = PxPairFlag::eNOTIFY_TOUCH_FOUND;
            else if (now && before && !(IsAsleep(touch.shapes[0]->actor) && IsAsleep(touch.shapes[1]->actor)))
                events = PxPairFlag::eNOTIFY_TOUCH_PERSISTS;
            else if (!now && before)
                events = PxPairFlag::eNOTIFY_TOUCH_LOST;
            // The pair gets just the events its filter flags asked for, so a found touch without
            // the matching flag queues nothing.
            events &= flags;
            if (events)
                AddContactReport(touch, events, (flags & PxPairFlag::eNOTIFY_CONTACT_POINTS) ? 16 : 0, 0,
                    (flags & PxPairFlag::ePRE_SOLVER_VELOCITY) != 0);
        };
        // Current touches are reported first as found or persisting, then those of the previous
        // step that are gone, each group in key order.
        for (const auto& entry : touches)
            report(entry.second, m_Touching.count(entry.first) != 0, true);
        for (const auto& entry : m_Touching)
            if (!touches.count(entry.first))
                report(entry.second, true, false);
    }

    void BtScene::AddContactReport(const Touch& touch, PxPairFlags events, PxU16 pairFlags, PxU16 headerFlags,
        bool withVelocities)
    {
        ContactReport report;
        report.header.actors[0] = touch.shapes[0]->getActor();
        report.header.actors[1] = touch.shapes[1]->getActor();
        report.header.flags = headerFlags;
        report.withVelocities = withVelocities;
        report.velocities.type = PxContactPairExtraDataType::ePRE_SOLVER_VELOCITY;
        for (int side = 0; withVelocities && side < 2; ++side)
        {
            const BtActorCore* actor = touch.shapes[side]->actor;
            // A static side keeps the initial velocities of the report, since only dynamic actors
            // have any noted.
            if (actor && actor->dynamic)
            {
                report.velocities.linearVelocity[side] = actor->preSolverLinear;
                report.velocities.angularVelocity[side] = actor->preSolverAngular;
            }
        }
        report.pair.shapes[0] = touch.shapes[0];
        report.pair.shapes[1] = touch.shapes[1];
        report.pair.events = events;
        // Flag 16 here asks for the points and their impulses.
        const bool withPoints = (pairFlags & 16) != 0 && (events & PxPairFlag::eNOTIFY_TOUCH_LOST) == 0;
        // The bit is a private signal between AddReports and this method and is stripped before
        // the host sees the flags.
        report.pair.flags = PxU16(pairFlags & ~16);
        if (withPoints)
        {
            report.points = touch.points;
            // The count is stored in one byte below. Without this cut, 300 points would be
            // announced as 44.
            if (report.points.size() > 255)
                report.points.resize(255);
            report.pair.flags |= PxContactPairFlag::eINTERNAL_HAS_IMPULSES;
        }
        if (events & PxPairFlag::eNOTIFY_TOUCH_FOUND)
            report.pair.flags |= PxContactPairFlag::eACTOR_PAIR_HAS_FIRST_TOUCH;
        if (events & PxPairFlag::eNOTIFY_TOUCH_LOST)
            report.pair.flags |= PxContactPairFlag::eACTOR_PAIR_LOST_TOUCH;
        report.pair.contactCount = PxU8(report.points.size());
        m_Contacts.push_back(std::move(report));
    }

    void BtScene::QueueContactReport(const PxContactPairHeader& header, const PxContactPair& pair,
        const std::vector<PxContactPairPoint>& points)
    {
        ContactReport report;
        report.header = header;
        report.pair = pair;
        report.points = points;
        // The count is capped at what a byte can hold. The points pointer is left to
        // DeliverReports, which sets it to the report's own copy.
        report.pair.contactCount = PxU8(std::min<size_t>(report.points.size(), 255));
        m_Contacts.push_back(std::move(report));
    }

    void BtScene::QueueBrokenConstraint(void* externalReference)
    {
        PxConstraintInfo info;
        info.externalReference = externalReference;
        m_Broken.push_back(info);
    }

    bool BtScene::fetchResults(bool block)
    {
        // Without a running step there is nothing to fetch, so a second call after a successful
        // one returns false.
        if (!m_Stepping)
            return false;
        std::atomic<bool>& done = m_StepDone;
        if (!done.load(std::memory_order_acquire))
        {
            // A caller that doesn't wait gets false and the scene stays in its step, so it has to
            // ask again.
            if (!block)
                return false;
            while (!done.load(std::memory_order_acquire))
                std::this_thread::yield();
        }
        // Cleared before the reports go out, so a callback may add actors or start the next step.
        m_Stepping = false;
        DeliverReports();
        return true;
    }

    void BtScene::DeliverReports()
    {
        std::vector<ContactReport> contacts;
        std::vector<PxTriggerPair> triggers;
        std::vector<PxConstraintInfo> broken;
        // The queues are taken over before any callback runs. Reports queued from within a
        // callback thus land in the members for the next fetch and don't disturb these loops.
        // Without a callback the reports are dropped, so the queues don't grow from step to step.
        contacts.swap(m_Contacts);
        triggers.swap(m_Triggers);
        broken.swap(m_Broken);
        if (!m_Callback)
            return;
        if (!broken.empty())
            m_Callback->onConstraintBreak(broken.data(), PxU32(broken.size()));
        for (ContactReport& report : contacts)
        {
            // The pointers into a report are set only now, when it no longer moves; the velocities
            // lie inside the report and change address whenever the queue grows.
            report.pair.points = report.points.empty() ? nullptr : report.points.data();
            if (report.withVelocities)
            {
                report.header.extraDataStream = reinterpret_cast<const PxU8*>(&report.velocities);
                report.header.extraDataStreamSize = PxU16(sizeof(report.velocities));
            }
            // Each shape pair goes out as a call of its own with its own header. Points and
            // velocities belong to local vectors, so the host must copy what it wants to keep
            // after the callback.
            m_Callback->onContact(report.header, &report.pair, 1);
        }
        if (!triggers.empty())
            m_Callback->onTrigger(triggers.data(), PxU32(triggers.size()));
    }
}
