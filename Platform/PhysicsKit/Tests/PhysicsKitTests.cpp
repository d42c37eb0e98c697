// The kit stand-in on its own: touch reports derived from Bullet's manifolds, triggers, the host's
// filter shader and dispatcher, queries, the capsule controller and refused input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <time.h>
#include <vector>

#include "Platform/PhysicsKit/PxKit.h"

using namespace physx;

namespace
{
    // Counts the blocks it has out; refuses every request once told to.
    class KitTestAllocator : public PxAllocatorCallback
    {
    public:
        void* allocate(size_t size, const char*, const char*, int) override
        {
            // A refused request returns before the count goes up, so live stands for blocks handed
            // out.
            if (refuse)
                return nullptr;
            ++live;
            // The size is rounded up to a multiple of the alignment, as aligned_alloc asks: 20
            // becomes 32, while 32 stays 32.
            return std::aligned_alloc(16, (size + 15) & ~size_t(15));
        }
        void deallocate(void* ptr) override
        {
            // Freeing null does nothing, so it must not lower the count either, or TearDown's
            // check for zero would fail.
            if (ptr)
                --live;
            std::free(ptr);
        }
        bool refuse = false;
        // A plain number is enough here, because KitTestDispatcher runs tasks on the submitting
        // thread and the tests step the scene from one thread.
        long live = 0;
    };

    class KitTestErrors : public PxErrorCallback
    {
    public:
        void reportError(PxErrorCode::Enum code, const char* message, const char*, int) override
        {
            // The code comes first as a number, then a space and the message. An out-of-memory
            // report therefore begins with "16 ", which the death test matches.
            reports.push_back(std::to_string(int(code)) + " " + message);
            if (echo)
                std::fprintf(stderr, "%s\n", reports.back().c_str());
        }
        std::vector<std::string> reports;
        bool echo = false;  // also to the standard error, for a report just before the process ends
    };

    // Runs every task at once on the submitting thread.
    class KitTestDispatcher : public PxCpuDispatcher
    {
    public:
        // Runs the task inside the call, so a chain of tasks unwinds before submitTask returns.
        // Release has to follow run: it drops the reference on the continuation, which may submit
        // that one in turn.
        void submitTask(PxBaseTask& task) override
        {
            ++submitted;
            task.run();
            task.release();
        }
        PxU32 getWorkerCount() const override { return 1; }
        int submitted = 0;
    };

    // The last task of a step. Its flag tells Step that the kit let go of the reference it held on
    // its continuation.
    class KitTestCompletion : public PxLightCpuTask
    {
    public:
        void run() override { done = true; }
        const char* getName() const override { return "done"; }
        bool done = false;
    };

    // One record for both kinds of callback. For a contact, events holds the pair's events and
    // points its contact count; for a trigger, events holds the status, points is 0 and shapes[0]
    // is the trigger shape.
    struct KitEvent
    {
        std::string kind;
        PxShape* shapes[2];
        PxU32 events;
        PxU32 flags;
        PxU32 points;
    };

    class KitTestEvents : public PxSimulationEventCallback
    {
    public:
        void onConstraintBreak(PxConstraintInfo*, PxU32) override {}
        void onWake(PxActor**, PxU32) override {}
        void onSleep(PxActor**, PxU32) override {}
        void onContact(const PxContactPairHeader&, const PxContactPair* pairs, PxU32 count) override
        {
            // One entry per shape pair, so a single callback for two actors with several touching
            // shapes logs several. The values are copied out, while the shape pointers stay
            // borrowed.
            for (PxU32 i = 0; i < count; ++i)
                log.push_back(KitEvent{"contact", {pairs[i].shapes[0], pairs[i].shapes[1]}, pairs[i].events,
                    pairs[i].flags, pairs[i].contactCount});
        }
        void onTrigger(PxTriggerPair* pairs, PxU32 count) override
        {
            for (PxU32 i = 0; i < count; ++i)
                log.push_back(KitEvent{"trigger", {pairs[i].triggerShape, pairs[i].otherShape}, PxU32(pairs[i].status),
                    pairs[i].flags, 0});
        }
        void onAdvance(const PxRigidBody* const*, const PxTransform*, const PxU32) override {}
        std::vector<KitEvent> log;
    };

    // Everything collides and reports; word2 bit 1 suppresses a pair.
    PxFilterFlags KitTestShader(PxFilterObjectAttributes a0, PxFilterData d0, PxFilterObjectAttributes a1,
        PxFilterData d1, PxPairFlags& flags, const void*, PxU32)
    {
        // The words are or-ed, so the bit on either shape is enough to suppress the pair. The
        // flags are left as they came in.
        if ((d0.word2 | d1.word2) & 1)
            return PxFilterFlag::eSUPPRESS;
        // The attributes are or-ed too: one trigger shape makes the pair a trigger pair with a
        // flag set of its own, and other pairs get the contact set.
        const bool trigger = ((a0 | a1) & PxFilterObjectFlag::eTRIGGER) != 0;
        flags = trigger ? 0x414u : (0x401u | 0x21Cu);
        return PxFilterFlag::eDEFAULT;
    }

    // Gives each test a kit of its own with one scene, standard gravity and the shader above.
    // Actors listed in the actors member are released by TearDown; anything else a test creates,
    // apart from the shared material, it has to release itself, or the count of live blocks ends
    // above zero.
    class PhysicsKitTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            foundation = PxCreateFoundation(PX_FOUNDATION_VERSION, allocator, errors);
            ASSERT_NE(nullptr, foundation);
            physics = PxCreateBasePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale(), false, nullptr);
            ASSERT_NE(nullptr, physics);
            material = physics->createMaterial(0.6f, 0.6f, 0.0f);
            PxSceneDesc desc(physics->getTolerancesScale());
            desc.gravity = PxVec3(0, -9.81f, 0);
            desc.filterShader = &KitTestShader;
            // The scene gets pointers to members of the fixture. They outlive it, because TearDown
            // releases the scene before the fixture is destroyed.
            desc.cpuDispatcher = &dispatcher;
            desc.simulationEventCallback = &events;
            scene = physics->createScene(desc);
            ASSERT_NE(nullptr, scene);
        }
        void TearDown() override
        {
            // Released in the reverse order of creation: actors, scene, physics, foundation. No
            // test releases the shared material, so it too must go back with these calls for the
            // count below to reach zero.
            for (PxActor* actor : actors)
                actor->release();
            scene->release();
            physics->release();
            foundation->release();
            // Every block the kit and Bullet took from the host went back to it.
            EXPECT_EQ(0, allocator.live);
        }
        PxRigidStatic& StaticBox(const PxVec3& at, const PxVec3& half, bool trigger = false)
        {
            PxRigidStatic* actor = physics->createRigidStatic(PxTransform(at));
            PxShape* shape = physics->createShape(PxBoxGeometry(half), *material, true,
                trigger ? (PxShapeFlag::eTRIGGER_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE) : 0x0Bu);
            actor->attachShape(*shape);
            // Drops the reference from createShape. The actor holds its own since attachShape, so
            // the shape lives as long as it stays attached and ShapeOf can still find it.
            shape->release();
            scene->addActor(*actor);
            actors.push_back(actor);
            return *actor;
        }
        // A ball of radius 0.5 and mass 1, so at rest its centre is 0.5 above the ground.
        PxRigidDynamic& Ball(const PxVec3& at)
        {
            PxRigidDynamic* actor = physics->createRigidDynamic(PxTransform(at));
            PxShape* shape = physics->createShape(PxSphereGeometry(0.5f), *material, true);
            actor->attachShape(*shape);
            shape->release();
            actor->setMass(1.0f);
            scene->addActor(*actor);
            actors.push_back(actor);
            return *actor;
        }
        PxShape* ShapeOf(PxRigidActor& actor)
        {
            // Takes the first shape and no more; for an actor without shapes the answer stays
            // null.
            PxShape* shape = nullptr;
            actor.getShapes(&shape, 1, 0);
            return shape;
        }
        // Runs one whole step. A failed ASSERT in here leaves this function but not the calling
        // test, which carries on with its next line.
        void Step(float dt = 0.02f)
        {
            KitTestCompletion completion;
            // Gives the completion one reference, held by this function. It keeps the task from
            // running before simulate has taken its own.
            completion.setContinuation(*scene->getTaskManager(), nullptr);
            ASSERT_TRUE(scene->simulate(dt, &completion));
            // Drops this function's reference. With KitTestDispatcher the step's tasks have run by
            // now, so this is the last one and the completion runs inside the call. It lives on
            // the stack, so it has to be finished before the function returns.
            completion.removeReference();
            ASSERT_TRUE(completion.done);
            ASSERT_TRUE(scene->fetchResults(true));
        }
        std::vector<PxU32> EventsOf(const char* kind)
        {
            std::vector<PxU32> out;
            for (const KitEvent& e : events.log)
                if (e.kind == kind)
                    out.push_back(e.events);
            return out;
        }

        KitTestAllocator allocator;
        KitTestErrors errors;
        KitTestDispatcher dispatcher;
        KitTestEvents events;
        PxFoundation* foundation = nullptr;
        PxPhysics* physics = nullptr;
        PxMaterial* material = nullptr;
        PxScene* scene = nullptr;
        std::vector<PxActor*> actors;
    };
}

// The ball's lower edge starts 0.5 above the floor. The test follows one contact through its life:
// found on landing, persisting while the ball is awake, silent in sleep and lost when the ball is
// moved away.
TEST_F(PhysicsKitTest, ABallOnABoxIsFoundPersistsSleepsAndIsLostWhenLifted)
{
    StaticBox(PxVec3(0, -0.5f, 0), PxVec3(5, 0.5f, 5));
    PxRigidDynamic& ball = Ball(PxVec3(0, 1, 0));
    int steps = 0;
    // The limit of 400 steps, 8 seconds of simulated time, ends the loop should the ball never
    // fall asleep; the assertion after it then fails.
    while (!ball.isSleeping() && steps < 400)
    {
        Step();
        ++steps;
    }
    ASSERT_TRUE(ball.isSleeping());
    EXPECT_NEAR(0.5f, ball.getGlobalPose().p.y, 0.05f);
    std::vector<PxU32> contacts = EventsOf("contact");
    // At least two events are needed for the first and the last to be different ones.
    ASSERT_GE(contacts.size(), 2u);
    EXPECT_EQ(PxU32(PxPairFlag::eNOTIFY_TOUCH_FOUND), contacts.front());
    EXPECT_EQ(PxU32(PxPairFlag::eNOTIFY_TOUCH_PERSISTS), contacts.back());
    EXPECT_GT(events.log.front().points, 0u);
    EXPECT_NE(0u, events.log.front().flags & PxContactPairFlag::eINTERNAL_HAS_IMPULSES);
    // Asleep: no more persists.
    events.log.clear();
    Step();
    EXPECT_TRUE(events.log.empty());
    // Moves the sleeping ball 5 up, clear of the floor. The next step has to notice the broken
    // contact although the ball was asleep, and report it exactly once.
    ball.setGlobalPose(PxTransform(PxVec3(0, 5, 0)));
    Step();
    EXPECT_EQ(std::vector<PxU32>{PxU32(PxPairFlag::eNOTIFY_TOUCH_LOST)}, EventsOf("contact"));
    // Each step went through the host's dispatcher.
    EXPECT_GE(dispatcher.submitted, steps);
}

TEST_F(PhysicsKitTest, SuppressedPairsPassThroughAndTriggersReportFoundAndLost)
{
    PxRigidStatic& ground = StaticBox(PxVec3(0, -0.5f, 0), PxVec3(5, 0.5f, 5));
    // Set on the ground before the ball exists, so the shader sees the bit when it is first asked
    // about the pair.
    ShapeOf(ground)->setSimulationFilterData(PxFilterData(0, 0, 1, 0));
    PxRigidStatic& zone = StaticBox(PxVec3(0, -3, 0), PxVec3(2, 0.5f, 2), true);
    PxRigidDynamic& ball = Ball(PxVec3(0, 1, 0));
    // 120 steps are 2.4 seconds, a free fall of about 28 units. That takes the ball through the
    // ground and the zone, which reaches from -3.5 to -2.5, and far below the limit of -5.
    for (int i = 0; i < 120; ++i)
        Step();
    EXPECT_LT(ball.getGlobalPose().p.y, -5.0f);
    EXPECT_TRUE(EventsOf("contact").empty());
    // Exactly two events: the ball spends several steps inside the zone, and a trigger must not
    // report that it persists.
    ASSERT_EQ(2u, events.log.size());
    // The trigger shape comes first in the pair, whichever of the two actors entered the scene
    // first.
    EXPECT_EQ(ShapeOf(zone), events.log[0].shapes[0]);
    EXPECT_EQ(ShapeOf(ball), events.log[0].shapes[1]);
    EXPECT_EQ((std::vector<PxU32>{PxU32(PxPairFlag::eNOTIFY_TOUCH_FOUND), PxU32(PxPairFlag::eNOTIFY_TOUCH_LOST)}),
        EventsOf("trigger"));
}

TEST_F(PhysicsKitTest, RemovingATouchingActorReportsTheLossWithTheRemovedFlag)
{
    PxRigidStatic& zone = StaticBox(PxVec3(0, 0, 0), PxVec3(2, 2, 2), true);
    PxRigidDynamic& ball = Ball(PxVec3(0, 0, 0));
    // Without gravity the ball stays at the centre of the zone, so the loss below can come from
    // the removal alone.
    ball.setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    Step();
    ASSERT_EQ(std::vector<PxU32>{PxU32(PxPairFlag::eNOTIFY_TOUCH_FOUND)}, EventsOf("trigger"));
    events.log.clear();
    // Leaves the ball alive and listed in actors. The loss is not looked for until the next step,
    // which has to remember a pair whose second actor is gone from the scene.
    scene->removeActor(ball);
    Step();
    ASSERT_EQ(1u, events.log.size());
    EXPECT_EQ(PxU32(PxPairFlag::eNOTIFY_TOUCH_LOST), events.log[0].events);
    // The flag names the side that went away: the ball is the other shape here, not the trigger.
    EXPECT_EQ(PxU32(PxTriggerPairFlag::eREMOVED_SHAPE_OTHER), events.log[0].flags);
    EXPECT_EQ(ShapeOf(zone), events.log[0].shapes[0]);
    scene->addActor(ball);
}

TEST_F(PhysicsKitTest, QueriesHitTheClosestShapeAndHonourTheFilter)
{
    PxRigidStatic& ground = StaticBox(PxVec3(0, -0.5f, 0), PxVec3(5, 0.5f, 5));
    PxRigidDynamic& ball = Ball(PxVec3(0, 2, 0));
    PxRaycastBuffer hit;
    // No step has run, so the queries have to see actors as soon as they are added, and the ball
    // is still at 2. Its top is at 2.5, which is 7.5 below the ray's start at 10.
    ASSERT_TRUE(scene->raycast(PxVec3(0, 10, 0), PxVec3(0, -1, 0), 100.0f, hit));
    EXPECT_EQ(&ball, hit.block.actor);
    EXPECT_NEAR(7.5f, hit.block.distance, 1e-3f);
    EXPECT_NEAR(1.0f, hit.block.normal.y, 1e-3f);
    // With static actors alone the ray passes through the ball and meets the floor's top at 0, a
    // distance of 10.
    PxQueryFilterData statics(PxFilterData(), PxQueryFlag::eSTATIC);
    ASSERT_TRUE(scene->raycast(PxVec3(0, 10, 0), PxVec3(0, -1, 0), 100.0f, hit, PxHitFlag::eDEFAULT, statics));
    EXPECT_EQ(&ground, hit.block.actor);
    EXPECT_NEAR(10.0f, hit.block.distance, 1e-3f);
    EXPECT_FALSE(scene->raycast(PxVec3(0, 10, 0), PxVec3(0, 1, 0), 100.0f, hit));
    PxSweepBuffer swept;
    // Two spheres of radius 0.5 touch when their centres are 1 apart. The swept one stops at
    // height 3, having gone 7 from its start at 10.
    ASSERT_TRUE(scene->sweep(PxSphereGeometry(0.5f), PxTransform(PxVec3(0, 10, 0)), PxVec3(0, -1, 0), 100.0f, swept));
    EXPECT_EQ(&ball, swept.block.actor);
    EXPECT_NEAR(7.0f, swept.block.distance, 0.05f);
    PxOverlapBuffer overlap;
    // The box covers heights from -1 to 1 and the ball begins at 1.5, so the ground is the one
    // overlap. It is answered in block, as this buffer has no room for touches.
    EXPECT_TRUE(scene->overlap(PxBoxGeometry(1, 1, 1), PxTransform(PxVec3(0, 0, 0)), overlap));
    EXPECT_EQ(&ground, overlap.block.actor);
    EXPECT_FALSE(scene->overlap(PxSphereGeometry(0.2f), PxTransform(PxVec3(0, 20, 0)), overlap));
}

TEST_F(PhysicsKitTest, TheCapsuleControllerWalksStepsUpAndStopsAtWalls)
{
    StaticBox(PxVec3(0, -0.5f, 0), PxVec3(20, 0.5f, 20));
    // A step 0.3 high between x = 2 and x = 4, below the controller's stepOffset of 0.4. The next
    // box is a wall whose near face is at z = 5.5.
    StaticBox(PxVec3(3, 0.15f, 0), PxVec3(1, 0.15f, 5));
    StaticBox(PxVec3(0, 2, 6), PxVec3(10, 2, 0.5f));
    PxControllerManager* manager = PxCreateControllerManager(*scene);
    PxCapsuleControllerDesc desc;
    desc.material = material;
    desc.position = PxExtendedVec3(0, 1.2, 0);
    desc.stepOffset = 0.4f;
    PxController* controller = manager->createController(desc);
    ASSERT_NE(nullptr, controller);
    PxControllerFilters filters;
    // The downward move brings the controller onto the floor, so the height read next is its
    // standing height.
    PxU32 flags = controller->move(PxVec3(0, -1, 0), 0.0f, 0.02f, filters);
    EXPECT_NE(0u, flags & PxControllerCollisionFlag::eCOLLISION_DOWN);
    const double standing = controller->getPosition().y;
    // Onto the 0.3 high step.
    for (int i = 0; i < 30; ++i)
        controller->move(PxVec3(0.1f, -0.1f, 0), 0.0f, 0.02f, filters);
    // Thirty moves of 0.1 would cover 3.0 unhindered. More than 2.5 shows that the step's edge at
    // 2 did not stop the controller.
    EXPECT_GT(controller->getPosition().x, 2.5);
    EXPECT_NEAR(standing + 0.3, controller->getPosition().y, 0.05);
    // Into the wall.
    for (int i = 0; i < 80; ++i)
        flags = controller->move(PxVec3(0, -0.05f, 0.1f), 0.0f, 0.02f, filters);
    // The flags are those of the last move. The 80 moves ask for 8 units in all, more than the way
    // to the wall, so the last ones press against it.
    EXPECT_NE(0u, flags & PxControllerCollisionFlag::eCOLLISION_SIDES);
    // The capsule's centre stays its radius short of the wall's face at 5.5, with 0.01 to spare.
    EXPECT_LT(controller->getPosition().z, 5.5 - desc.radius + 0.01);
    EXPECT_EQ(1u, manager->getNbControllers());
    // Has to give back the controller too, which the test does not release, and comes before
    // TearDown releases the scene.
    manager->release();
}

namespace
{
    // Counts the hits of each kind; refuses every controller pair when asked.
    class KitTestControllerReport : public PxUserControllerHitReport, public PxControllerFilterCallback
    {
    public:
        void onShapeHit(const PxControllerShapeHit&) override { ++shapeHits; }
        void onControllerHit(const PxControllersHit& hit) override
        {
            ++controllerHits;
            lastOther = hit.other;
        }
        // Answers whether the two controllers collide. The count shows that the kit asked, also in
        // the round where the answer is no.
        bool filter(const PxController&, const PxController&) override
        {
            ++asked;
            return collide;
        }
        int shapeHits = 0;
        int controllerHits = 0;
        int asked = 0;
        bool collide = true;
        PxController* lastOther = nullptr;
    };
}

TEST_F(PhysicsKitTest, ControllersMeetOtherControllersThroughTheControllerFilter)
{
    // The same walk twice, with the filter first allowing and then refusing the pair.
    for (bool collide : {true, false})
    {
        SCOPED_TRACE(collide);
        PxControllerManager* manager = PxCreateControllerManager(*scene);
        KitTestControllerReport report;
        report.collide = collide;
        PxCapsuleControllerDesc desc;
        desc.material = material;
        desc.reportCallback = &report;
        desc.position = PxExtendedVec3(0, 1.2, 0);
        PxController* mover = manager->createController(desc);
        desc.position = PxExtendedVec3(0, 1.2, 2.0);
        PxController* standing = manager->createController(desc);
        ASSERT_NE(nullptr, mover);
        ASSERT_NE(nullptr, standing);
        PxControllerFilters filters;
        filters.mCCTFilterCallback = &report;
        // Twenty moves of 0.1 add up to 2.0, just the distance to the standing controller.
        // Unhindered, the mover ends on the same spot.
        for (int i = 0; i < 20; ++i)
            mover->move(PxVec3(0, 0, 0.1f), 0.0f, 0.02f, filters);
        EXPECT_GT(report.asked, 0);
        // The scene holds no other actors, so a shape hit could come from nothing but the other
        // controller, and that must be reported as a controller hit.
        EXPECT_EQ(0, report.shapeHits);
        if (collide)
        {
            EXPECT_GT(report.controllerHits, 0);
            EXPECT_EQ(standing, report.lastOther);
            // Two capsules of equal radius touch when their axes are two radii apart.
            EXPECT_LT(mover->getPosition().z, 2.0 - 2 * desc.radius + 0.01);
        }
        else
        {
            EXPECT_EQ(0, report.controllerHits);
            EXPECT_NEAR(2.0, mover->getPosition().z, 1e-4);
        }
        // Releases this round's controllers, so those of the next round do not start inside them.
        manager->release();
    }
}

TEST_F(PhysicsKitTest, BallsDroppedOnAHeightFieldRestAtItsHeights)
{
    // 9 rows along x (1 apart) and 7 columns along z (2 apart): a plateau 3 higher from row 5 on
    // and one 1 higher from column 4 on, heights in quarters. The actor stands at (10, 1, -5).
    const PxU32 rows = 9, columns = 7;
    // Samples are stored row by row: row r, column c is at r * columns + c. Row 4 is halfway up,
    // with 6 quarters against 12 from row 5 on, so the ground slopes between the two levels.
    std::vector<PxHeightFieldSample> samples(rows * columns);
    for (PxU32 r = 0; r < rows; ++r)
        for (PxU32 c = 0; c < columns; ++c)
            samples[r * columns + c].height = PxI16((r >= 5 ? 12 : (r == 4 ? 6 : 0)) + (c >= 4 ? 4 : 0));
    PxCooking* cooking = PxCreateCooking(PX_PHYSICS_VERSION, *foundation, PxCookingParams(PxTolerancesScale()));
    ASSERT_NE(nullptr, cooking);
    PxHeightFieldDesc desc;
    desc.nbRows = rows;
    desc.nbColumns = columns;
    desc.samples.data = samples.data();
    desc.samples.stride = sizeof(PxHeightFieldSample);
    PxHeightField* field = cooking->createHeightField(desc, physics->getPhysicsInsertionCallback());
    ASSERT_NE(nullptr, field);
    // getHeight answers the stored number before any scaling: 12 + 4 = 16 at row 8, column 6. The
    // geometry's height scale of 0.25 makes that 4 units.
    EXPECT_EQ(16.0f, field->getHeight(8, 6));
    EXPECT_EQ(4.0f, field->getHeight(0, 4));
    PxRigidStatic* ground = physics->createRigidStatic(PxTransform(PxVec3(10, 1, -5)));
    PxShape* shape = physics->createShape(PxHeightFieldGeometry(field, 0, 0.25f, 1.0f, 2.0f), *material, true);
    ASSERT_NE(nullptr, shape);
    // The shape holds the field by a reference of its own, so the field outlives this release.
    field->release();
    ASSERT_TRUE(ground->attachShape(*shape));
    shape->release();
    scene->addActor(*ground);
    actors.push_back(ground);

    struct Drop
    {
        PxReal x, z, ground;
    };
    // Each x and z leads back to a row and column. For x = 16.5 and z = 6 the row is 16.5 - 10 =
    // 6.5 and the column (6 + 5) / 2 = 5.5. Both plateaus count there: 3 + 1, plus the actor's
    // height of 1, gives 5.
    const Drop drops[] = {{11.5f, -3.0f, 1.0f}, {11.5f, 6.0f, 2.0f}, {16.5f, -3.0f, 4.0f}, {16.5f, 6.0f, 5.0f}};
    std::vector<PxRigidDynamic*> balls;
    for (const Drop& drop : drops)
    {
        PxRaycastBuffer hit;
        // Cast before this drop's ball is added, so the ray meets the field and not the ball.
        ASSERT_TRUE(scene->raycast(PxVec3(drop.x, 20, drop.z), PxVec3(0, -1, 0), 40.0f, hit));
        EXPECT_NEAR(drop.ground, hit.block.position.y, 1e-3f) << drop.x << " " << drop.z;
        EXPECT_NEAR(1.0f, hit.block.normal.y, 1e-3f);
        EXPECT_EQ(shape, hit.block.shape);
        balls.push_back(&Ball(PxVec3(drop.x, drop.ground + 2.0f, drop.z)));
    }
    for (int i = 0; i < 200; ++i)
        Step();
    for (size_t i = 0; i < balls.size(); ++i)
    {
        const PxVec3 at = balls[i]->getGlobalPose().p;
        // After 4 seconds each ball lies its radius above the ground. The spots are on level parts
        // of the field, so x and z must not have drifted either.
        EXPECT_NEAR(drops[i].ground + 0.5f, at.y, 0.05f) << i;
        EXPECT_NEAR(drops[i].x, at.x, 0.05f) << i;
        EXPECT_NEAR(drops[i].z, at.z, 0.05f) << i;
    }

    // Refused: too few rows, a stride shorter than a sample, and a field on a moving body.
    PxHeightFieldDesc bad = desc;
    bad.nbRows = 1;
    EXPECT_EQ(nullptr, cooking->createHeightField(bad, physics->getPhysicsInsertionCallback()));
    bad = desc;
    bad.samples.stride = 2;
    EXPECT_EQ(nullptr, cooking->createHeightField(bad, physics->getPhysicsInsertionCallback()));
    EXPECT_EQ(nullptr, physics->createShape(PxHeightFieldGeometry(nullptr, 0, 1, 1, 1), *material, true));
    PxHeightField* other = cooking->createHeightField(desc, physics->getPhysicsInsertionCallback());
    ASSERT_NE(nullptr, other);
    PxShape* moving = physics->createShape(PxHeightFieldGeometry(other, 0, 1, 1, 1), *material, true);
    other->release();
    PxRigidDynamic* body = physics->createRigidDynamic(PxTransform(PxVec3(0, 0, 0)));
    EXPECT_FALSE(body->attachShape(*moving));
    moving->release();
    body->release();
    // One report for each refusal: the row count, the stride, the null field and the attachment to
    // a moving body.
    EXPECT_EQ(4u, errors.reports.size());
    cooking->release();
}

TEST_F(PhysicsKitTest, BadInputIsRefusedWithAReport)
{
    errors.reports.clear();
    EXPECT_EQ(nullptr, physics->createShape(PxBoxGeometry(0, 1, 1), *material));
    EXPECT_EQ(nullptr, physics->createShape(PxSphereGeometry(NAN), *material));
    // The quaternion's squared length is 4, so the pose is not a rotation and isValid is false.
    EXPECT_EQ(nullptr, physics->createRigidStatic(PxTransform(PxVec3(0, 0, 0), PxQuat(0, 0, 0, 2))));
    PxRigidDynamic& ball = Ball(PxVec3(0, 0, 0));
    // These three calls are refused with the old state kept, which is why velocity and position
    // are still 0 below. A value that is not finite would otherwise spread through the simulation.
    ball.setLinearVelocity(PxVec3(INFINITY, 0, 0));
    ball.setGlobalPose(PxTransform(PxVec3(NAN, 0, 0)));
    ball.setMass(-1.0f);
    EXPECT_EQ(0.0f, ball.getLinearVelocity().x);
    EXPECT_EQ(0.0f, ball.getGlobalPose().p.x);
    EXPECT_FALSE(scene->simulate(0.0f));
    EXPECT_FALSE(scene->simulate(NAN));
    PxCooking* cooking = PxCreateCooking(PX_PHYSICS_VERSION, *foundation, PxCookingParams(PxTolerancesScale()));
    // Four points in one plane enclose no volume, so no convex mesh can be made of them.
    PxVec3 flat[4] = {PxVec3(0, 0, 0), PxVec3(1, 0, 0), PxVec3(0, 0, 1), PxVec3(1, 0, 1)};
    PxConvexMeshDesc convex;
    convex.points.data = flat;
    convex.points.count = 4;
    EXPECT_EQ(nullptr, cooking->createConvexMesh(convex, physics->getPhysicsInsertionCallback()));
    // Index 7 lies past the four points. It is changed to 2 further down, and the same description
    // then cooks.
    PxU32 triangle[3] = {0, 1, 7};
    PxTriangleMeshDesc mesh;
    mesh.points = convex.points;
    mesh.triangles.data = triangle;
    mesh.triangles.count = 1;
    EXPECT_EQ(nullptr, cooking->createTriangleMesh(mesh, physics->getPhysicsInsertionCallback()));
    triangle[2] = 2;
    PxTriangleMesh* cooked = cooking->createTriangleMesh(mesh, physics->getPhysicsInsertionCallback());
    ASSERT_NE(nullptr, cooked);
    // A dynamic body takes no triangle mesh.
    PxShape* meshShape = physics->createShape(PxTriangleMeshGeometry(cooked), *material, true);
    ASSERT_NE(nullptr, meshShape);
    EXPECT_FALSE(ball.attachShape(*meshShape));
    meshShape->release();
    cooked->release();
    cooking->release();
    // One report for each refused call: two shapes, the static actor, velocity, pose, mass, two
    // steps, two meshes and the attachment. The valid calls between them must add none.
    EXPECT_EQ(11u, errors.reports.size());
    // The refused input must have left the scene able to step.
    Step();
}

TEST_F(PhysicsKitTest, AMaterialTheHostReleasedLivesOnWithItsShapesAndNullMaterialsAreRefused)
{
    StaticBox(PxVec3(0, -0.5f, 0), PxVec3(5, 0.5f, 5));
    const PxU32 before = physics->getNbMaterials();
    PxMaterial* bouncy = physics->createMaterial(0.5f, 0.5f, 1.0f);
    ASSERT_NE(nullptr, bouncy);
    // The floor's restitution is 0 and the ball's is 1. Their mean of 0.5 would return a quarter
    // of the 2.5 drop, while the maximum of 1 returns nearly all of it.
    bouncy->setRestitutionCombineMode(PxCombineMode::eMAX);
    PxRigidDynamic* ball = physics->createRigidDynamic(PxTransform(PxVec3(0, 3, 0)));
    PxShape* shape = physics->createShape(PxSphereGeometry(0.5f), *bouncy, true);
    ASSERT_NE(nullptr, shape);
    ASSERT_TRUE(ball->attachShape(*shape));
    shape->release();
    bouncy->release();
    // The host's own reference is gone, but the ball holds the shape and the shape holds the
    // material, so it still counts.
    EXPECT_EQ(before + 1, physics->getNbMaterials());
    scene->addActor(*ball);
    actors.push_back(ball);
    // Still bouncing on the released material (the larger restitution, 1, wins).
    float highest = 0.0f;
    bool rising = false;
    for (int i = 0; i < 120; ++i)
    {
        Step();
        // Heights count once the ball has moved upwards. Without this the starting height of 3
        // would pass the check below with no bounce at all.
        rising = rising || ball->getLinearVelocity().y > 0.05f;
        if (rising)
            highest = std::max(highest, ball->getGlobalPose().p.y);
    }
    EXPECT_GT(highest, 2.5f);
    // The ball was the last actor added. It leaves the list so that TearDown does not release it a
    // second time.
    actors.pop_back();
    ball->release();
    EXPECT_EQ(before, physics->getNbMaterials());

    errors.reports.clear();
    // One null entry makes the whole list invalid. Both calls below refuse it with a report each,
    // and setMaterials keeps the material the shape had.
    PxMaterial* none[2] = {material, nullptr};
    EXPECT_EQ(nullptr, physics->createShape(PxSphereGeometry(0.5f), none, 2, true));
    PxShape* plain = physics->createShape(PxSphereGeometry(0.5f), *material, true);
    plain->setMaterials(none, 2);
    PxMaterial* kept = nullptr;
    EXPECT_EQ(1u, plain->getMaterials(&kept, 1, 0));
    EXPECT_EQ(material, kept);
    plain->release();
    EXPECT_EQ(2u, errors.reports.size());
}

// A body of two boxes on two materials slides on a frictionless floor as the box that touches it says,
// whichever box was attached first: the slippery one glides on, the rough one stops.
TEST_F(PhysicsKitTest, ACompoundBodySlidesAsTheMaterialOfTheShapeThatTouchesSays)
{
    PxMaterial* ice = physics->createMaterial(0.0f, 0.0f, 0.0f);
    PxMaterial* rubber = physics->createMaterial(1.0f, 1.0f, 0.0f);
    PxRigidStatic* floor = physics->createRigidStatic(PxTransform(PxVec3(0, -0.5f, 0)));
    PxShape* floorShape = physics->createShape(PxBoxGeometry(PxVec3(50, 0.5f, 50)), *ice, true);
    floor->attachShape(*floorShape);
    floorShape->release();
    scene->addActor(*floor);
    actors.push_back(floor);

    // The lower box touches the floor; the upper one sits on top of it, attached first.
    auto sled = [&](PxMaterial* lower, PxMaterial* upper, float z) {
        PxRigidDynamic* body = physics->createRigidDynamic(PxTransform(PxVec3(0, 0.5f, z)));
        PxShape* top = physics->createShape(PxBoxGeometry(PxVec3(0.5f, 0.5f, 0.5f)), *upper, true);
        // One up from the body's origin: the lower box covers heights 0 to 1 and the upper one 1
        // to 2, so the upper box stays off the floor.
        top->setLocalPose(PxTransform(PxVec3(0, 1, 0)));
        PxShape* bottom = physics->createShape(PxBoxGeometry(PxVec3(0.5f, 0.5f, 0.5f)), *lower, true);
        // The upper box goes first, so a body that took the material of its first shape would
        // slide the wrong way round in both cases.
        body->attachShape(*top);
        body->attachShape(*bottom);
        top->release();
        bottom->release();
        body->setMass(1.0f);
        scene->addActor(*body);
        actors.push_back(body);
        body->setLinearVelocity(PxVec3(2, 0, 0));
        return body;
    };
    PxRigidDynamic* gliding = sled(ice, rubber, -5.0f);
    PxRigidDynamic* braking = sled(rubber, ice, 5.0f);
    for (int i = 0; i < 50; ++i)
        Step();
    // With no friction the speed stays at 2, which over 50 steps, one second, covers about 2
    // units.
    EXPECT_GT(gliding->getLinearVelocity().x, 1.8f);
    EXPECT_GT(gliding->getGlobalPose().p.x, 1.8f);
    EXPECT_LT(braking->getLinearVelocity().x, 0.05f);
    // At a friction of 0.5, the mean of floor and rubber, the body slows by about 4.9 a second and
    // stops within some 0.4 units.
    EXPECT_LT(braking->getGlobalPose().p.x, 0.6f);
    // The shapes still hold both materials; they go when TearDown releases the bodies.
    ice->release();
    rubber->release();
}

// A box of one simulation shape slides on a floor whose friction multiplies its own, so it glides on ice
// and stops on rubber. Each change below puts the box on ice once it is in the scene, and its contacts
// follow the change.
// Bodies of one box at their origin collide through one Bullet box for all boxes of their size; a
// compound's child filter still meets each body's own shape, and a box made larger grows alone.
TEST_F(PhysicsKitTest, EqualBoxesMeetACompoundsChildFilterAndGrowEachOnItsOwn)
{
    PxRigidStatic* ground = physics->createRigidStatic(PxTransform(PxVec3(0, -0.5f, 0)));
    // Two parts under one static actor, from -5 to -1 and from 1 to 5 along x. The left one has
    // the bit that the shader suppresses, so the two parts must be filtered apart.
    for (float x : {-3.0f, 3.0f})
    {
        PxShape* part = physics->createShape(PxBoxGeometry(2, 0.5f, 2), *material, true);
        part->setLocalPose(PxTransform(PxVec3(x, 0, 0)));
        if (x < 0)
            part->setSimulationFilterData(PxFilterData(0, 0, 1, 0));
        ground->attachShape(*part);
        part->release();
    }
    scene->addActor(*ground);
    actors.push_back(ground);
    auto box = [&](const PxVec3& at) -> PxRigidDynamic& {
        PxRigidDynamic* actor = physics->createRigidDynamic(PxTransform(at));
        PxShape* shape = physics->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *material, true);
        actor->attachShape(*shape);
        shape->release();
        scene->addActor(*actor);
        actors.push_back(actor);
        return *actor;
    };
    PxRigidDynamic& overSuppressed = box(PxVec3(-3, 1, 0));
    PxRigidDynamic& grown = box(PxVec3(2, 1, 0));
    PxRigidDynamic& kept = box(PxVec3(4, 1, 0));
    for (int i = 0; i < 60; ++i)
        Step();
    // The box over the suppressed part falls for 1.2 seconds, about 7 units, while the other two
    // rest on the part beside it.
    EXPECT_LT(overSuppressed.getGlobalPose().p.y, -1.0f);
    EXPECT_NEAR(0.5f, grown.getGlobalPose().p.y, 0.02f);
    EXPECT_NEAR(0.5f, kept.getGlobalPose().p.y, 0.02f);

    // The grown box now reaches from 1 to 3 along x and the kept one begins at 3.5, so they stay
    // apart.
    ShapeOf(grown)->setGeometry(PxBoxGeometry(1, 1, 1));
    // Both may be asleep by now. Awake, the grown box can rise to its new resting height, and the
    // kept one would move as well if its size had changed with it.
    grown.wakeUp();
    kept.wakeUp();
    for (int i = 0; i < 60; ++i)
        Step();
    EXPECT_NEAR(1.0f, grown.getGlobalPose().p.y, 0.02f);
    EXPECT_NEAR(0.5f, kept.getGlobalPose().p.y, 0.02f);
    PxRaycastBuffer hit;
    ASSERT_TRUE(scene->raycast(PxVec3(4, 10, 0), PxVec3(0, -1, 0), 100.0f, hit));
    EXPECT_EQ(&kept, hit.block.actor);
    // The kept box's top is at 1, which is 9 below the ray. Had it grown too, the ray would meet
    // it sooner.
    EXPECT_NEAR(9.0f, hit.block.distance, 0.02f);
}

// Actors (static and dynamic, each with its Bullet body) come from slabs: actors released in any order
// go back, their slots are used again, and a slab whose actors are all gone goes back to the host.
TEST_F(PhysicsKitTest, ActorsMadeAndReleasedInAnyOrderGiveTheirMemoryBack)
{
    const long before = allocator.live;
    auto make = [&](size_t i, const PxVec3& at) -> PxRigidActor* {
        // Every fifth actor is static: 30 of the 150, the rest dynamic.
        if (i % 5 == 0)
            return physics->createRigidStatic(PxTransform(at));
        return physics->createRigidDynamic(PxTransform(at));
    };
    std::vector<PxRigidActor*> made;
    for (size_t i = 0; i < 150; ++i)
        made.push_back(make(i, PxVec3(float(i), 0, 0)));
    for (size_t i = 1; i < made.size(); i += 2)
        made[i]->release();
    // Fills the gaps with actors of the same kinds as before, at places along y and not x. A slot
    // that kept its old pose, or a neighbour that was overwritten, shows up in the positions
    // checked next.
    for (size_t i = 1; i < made.size(); i += 2)
        made[i] = make(i, PxVec3(0, float(i), 0));
    for (size_t i = 0; i < made.size(); ++i)
    {
        const PxVec3 at = made[i]->getGlobalPose().p;
        EXPECT_EQ(i % 2 ? 0.0f : float(i), at.x);
        EXPECT_EQ(i % 2 ? float(i) : 0.0f, at.y);
    }
    // Every third actor goes first and the others after, so each is released once, in an order
    // unlike that of creation.
    for (size_t i = 0; i < made.size(); i += 3)
        made[i]->release();
    for (size_t i = 0; i < made.size(); ++i)
        if (i % 3)
            made[i]->release();
    // None of these actors entered the scene or the actors list. An exact match means that no
    // emptied block is kept back.
    EXPECT_EQ(before, allocator.live);
}

TEST_F(PhysicsKitTest, ABodySlidesAsItsSimulationShapesMaterialSaysAfterTheShapesChange)
{
    PxMaterial* ice = physics->createMaterial(0.0f, 0.0f, 0.0f);
    PxMaterial* rubber = physics->createMaterial(1.0f, 1.0f, 0.0f);
    PxMaterial* floorMaterial = physics->createMaterial(1.0f, 1.0f, 0.0f);
    // The product of the frictions: 1 times 0 on ice lets the body glide, 1 times 1 on rubber
    // stops it.
    floorMaterial->setFrictionCombineMode(PxCombineMode::eMULTIPLY);
    PxRigidStatic* floor = physics->createRigidStatic(PxTransform(PxVec3(0, -0.5f, 0)));
    PxShape* floorShape = physics->createShape(PxBoxGeometry(PxVec3(50, 0.5f, 50)), *floorMaterial, true);
    floor->attachShape(*floorShape);
    floorShape->release();
    scene->addActor(*floor);
    actors.push_back(floor);
    const PxBoxGeometry cube(PxVec3(0.5f, 0.5f, 0.5f));
    const PxU32 queryOnly = PxShapeFlag::eSCENE_QUERY_SHAPE;

    struct Case
    {
        const char* change;
        // A plain function pointer, so the lambdas below capture nothing and get the body, the
        // shapes and the ice material as arguments.
        void (*apply)(PxRigidDynamic& body, PxShape& rubberShape, PxShape& iceShape, PxMaterial* ice);
        bool glides;
    };
    const Case cases[] = {
        {"none", [](PxRigidDynamic&, PxShape&, PxShape&, PxMaterial*) {}, false},
        {"the shape's material replaced",
            [](PxRigidDynamic&, PxShape& rubberShape, PxShape&, PxMaterial* iceMaterial) {
                rubberShape.setMaterials(&iceMaterial, 1);
            },
            true},
        {"the other shape made the simulation shape",
            [](PxRigidDynamic&, PxShape& rubberShape, PxShape& iceShape, PxMaterial*) {
                rubberShape.setFlags(PxShapeFlag::eSCENE_QUERY_SHAPE);
                iceShape.setFlags(PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
            },
            true},
        {"the simulation shape detached, the other made one",
            [](PxRigidDynamic& body, PxShape& rubberShape, PxShape& iceShape, PxMaterial*) {
                body.detachShape(rubberShape);
                iceShape.setFlags(PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
            },
            true},
    };
    float z = -20.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.change);
        PxRigidDynamic* body = physics->createRigidDynamic(PxTransform(PxVec3(0, 0.5f, z)));
        z += 4.0f;
        PxShape* rubberShape = physics->createShape(cube, *rubber, true);
        // Sits in the same place as the rubber shape but takes part in queries alone, so at first
        // the rubber decides how the body slides.
        PxShape* iceShape = physics->createShape(cube, *ice, true, queryOnly);
        body->attachShape(*rubberShape);
        body->attachShape(*iceShape);
        body->setMass(1.0f);
        scene->addActor(*body);
        actors.push_back(body);
        // Lets the contact with the floor form on rubber first. The change then has to reach a
        // contact that already exists, not just a new one.
        for (int i = 0; i < 5; ++i)
            Step();
        c.apply(*body, *rubberShape, *iceShape, ice);
        // The creator's references are held until the change is made: one case detaches the rubber
        // shape, which drops the body's hold on it.
        rubberShape->release();
        iceShape->release();
        body->setLinearVelocity(PxVec3(2, 0, 0));
        const float start = body->getGlobalPose().p.x;
        for (int i = 0; i < 50; ++i)
            Step();
        // Gliding at 2 for one second covers about 2 units. On rubber, with a friction of 1, the
        // body stops after about 0.2.
        if (c.glides)
            EXPECT_GT(body->getGlobalPose().p.x - start, 1.8f);
        else
            EXPECT_LT(body->getGlobalPose().p.x - start, 0.6f);
    }
    ice->release();
    rubber->release();
    floorMaterial->release();
}

namespace
{
    PxVec3 Rotated(const PxQuat& q, const PxVec3& v)
    {
        // Rotates v by a unit quaternion without building a matrix, using t = 2 (axis x v) and v +
        // w t + axis x t. A quarter turn about y, (0, 0.707, 0, 0.707), takes (1, 0, 0) to (0, 0,
        // -1).
        const PxVec3 axis(q.x, q.y, q.z);
        const PxVec3 t = axis.cross(v) * 2.0f;
        return v + t * q.w + axis.cross(t);
    }

    // A body's inertia tensor in the actor's axes, from its mass frame and principal moments.
    std::vector<float> TensorOf(const PxRigidDynamic& body)
    {
        const PxQuat q = body.getCMassLocalPose().q;
        const PxVec3 moments = body.getMassSpaceInertiaTensor();
        const PxVec3 axes[3] = {Rotated(q, PxVec3(1, 0, 0)), Rotated(q, PxVec3(0, 1, 0)), Rotated(q, PxVec3(0, 0, 1))};
        const float m[3] = {moments.x, moments.y, moments.z};
        std::vector<float> tensor(9, 0.0f);
        // Adds each moment times its axis multiplied by itself. The sum is the same when two axes
        // trade places with their moments or an axis points the other way, so two bodies can be
        // compared even if their mass frames were chosen differently.
        for (int k = 0; k < 3; ++k)
        {
            const float a[3] = {axes[k].x, axes[k].y, axes[k].z};
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    tensor[size_t(r) * 3 + size_t(c)] += m[k] * a[r] * a[c];
        }
        return tensor;
    }

    double ThreadSeconds()
    {
        // Processor time of the calling thread, so waiting and other processes do not count.
        // KitTestDispatcher runs the step's tasks on this thread, which puts them in the measure.
        timespec now = {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    }
}

// A body of many shapes waits to build its compound until a step or query needs it, and sums its mass parts as
// they come. Two bodies of the same 64 boxes, the second with 40 query shapes attached first, which weigh nothing:
// the first is built at each change and the second waits, and both weigh alike, are hit alike before any step, lose
// a detached box at once and come to rest alike.
TEST_F(PhysicsKitTest, ABodyOfManyShapesIsBuiltWhenNextNeededAndWeighsAsItsShapesSay)
{
    StaticBox(PxVec3(0, -0.5f, 0), PxVec3(40, 0.5f, 40));
    std::vector<PxShape*> boxes[2];
    auto body = [&](int which, int queryShapes) {
        PxRigidDynamic* actor = physics->createRigidDynamic(PxTransform(PxVec3(20.0f * float(which), 2, 0)));
        // In the scene before it has any shape, so each attachment below changes a body the scene
        // already knows.
        scene->addActor(*actor);
        actors.push_back(actor);
        for (int i = 0; i < queryShapes; ++i)
        {
            PxShape* shape = physics->createShape(PxSphereGeometry(0.4f), *material, true,
                PxShapeFlag::eSCENE_QUERY_SHAPE);
            shape->setLocalPose(PxTransform(PxVec3(0, 5, 0)));
            actor->attachShape(*shape);
            shape->release();
        }
        // An 8 by 8 grid, one unit apart, with x from -3 to 4 and z from -4 to 3. Sizes, heights
        // and turns repeat with different periods, so a box mixed up with another would change the
        // mass or the ray hits.
        for (int cell = 0; cell < 64; ++cell)
        {
            const PxVec3 half(0.2f + 0.05f * float(cell % 3), 0.3f, 0.25f + 0.02f * float(cell % 7));
            PxShape* shape = physics->createShape(PxBoxGeometry(half), *material, true);
            // Half the angle, as a quaternion takes it: 0.1 turns the box by 0.2 radians about y.
            const float turn = 0.1f * float(cell % 4);
            const int row = cell / 8;
            shape->setLocalPose(PxTransform(PxVec3(float(cell % 8) - 3.0f, 0.1f * float(cell % 3), float(row) - 4.0f),
                PxQuat(0, std::sin(turn), 0, std::cos(turn))));
            actor->attachShape(*shape);
            shape->release();
            boxes[which].push_back(shape);
            // As the engine does after each collider it adds.
            EXPECT_TRUE(PxRigidBodyExt::setMassAndUpdateInertia(*actor, 10.0f));
        }
        return actor;
    };
    PxRigidDynamic* each = body(0, 0);
    PxRigidDynamic* many = body(1, 40);
    ASSERT_EQ(104u, many->getNbShapes());

    const PxVec3 centres[2] = {each->getCMassLocalPose().p, many->getCMassLocalPose().p};
    EXPECT_NEAR(centres[0].x, centres[1].x, 1e-4f);
    EXPECT_NEAR(centres[0].y, centres[1].y, 1e-4f);
    EXPECT_NEAR(centres[0].z, centres[1].z, 1e-4f);
    auto sameTensors = [&] {
        const std::vector<float> tensors[2] = {TensorOf(*each), TensorOf(*many)};
        // The tolerance is a thousandth of the first diagonal element, since the two bodies add up
        // their parts in different ways.
        for (size_t i = 0; i < 9; ++i)
            EXPECT_NEAR(tensors[0][i], tensors[1][i], 1e-3f * std::fabs(tensors[0][0])) << "element " << i;
    };
    sameTensors();
    // A centre given by the host: the tensor about it.
    const PxVec3 centre(1.5f, -0.5f, 2.0f);
    for (PxRigidDynamic* actor : {each, many})
        ASSERT_TRUE(PxRigidBodyExt::setMassAndUpdateInertia(*actor, 10.0f, &centre));
    EXPECT_NEAR(1.5f, many->getCMassLocalPose().p.x, 1e-6f);
    sameTensors();

    // A ray down through a box's cell meets that box's top, or no body once the box is detached.
    auto hitFromAbove = [&](int which, int cell, float& distance) -> PxShape* {
        const int row = cell / 8;
        const PxVec3 at(20.0f * float(which) + float(cell % 8) - 3.0f, 20, float(row) - 4.0f);
        PxRaycastBuffer hit;
        // Dynamic bodies alone, so a ray through the gap of a detached box finds nothing instead
        // of the floor.
        const PxQueryFilterData bodies(PxFilterData(), PxQueryFlag::eDYNAMIC);
        scene->raycast(at, PxVec3(0, -1, 0), 40.0f, hit, PxHitFlag::eDEFAULT, bodies);
        distance = hit.block.distance;
        return hit.hasBlock ? hit.block.shape : nullptr;
    };
    // No step has run since the shapes were attached, so these rays are what makes a waiting
    // compound get built. The cells tried leave out 35, above which the second body's query
    // spheres hang.
    for (int which : {0, 1})
        for (int cell : {0, 21, 47, 63})
        {
            float distance = 0;
            EXPECT_EQ(boxes[which][size_t(cell)], hitFromAbove(which, cell, distance)) << which << " " << cell;
            // The box's top is at the body's 2, plus its own offset, plus its half height of 0.3.
            // Cell 21 has no offset, so its top is at 2.3 and the ray runs 17.7.
            EXPECT_NEAR(20.0f - (2.0f + 0.1f * float(cell % 3) + 0.3f), distance, 0.01f) << which << " " << cell;
        }
    // Taken off both bodies with no step in between. The next rays must miss the box at once,
    // while its neighbour, cell 22, is still hit.
    each->detachShape(*boxes[0][21]);
    many->detachShape(*boxes[1][21]);
    for (int which : {0, 1})
    {
        float distance = 0;
        EXPECT_EQ(nullptr, hitFromAbove(which, 21, distance)) << which;
        EXPECT_EQ(boxes[which][22], hitFromAbove(which, 22, distance)) << which;
    }

    for (int i = 0; i < 150; ++i)
        Step();
    const float heights[2] = {each->getGlobalPose().p.y, many->getGlobalPose().p.y};
    // The lowest boxes are centred on the body's origin and reach 0.3 below it, so the body rests
    // at 0.3.
    EXPECT_NEAR(0.3f, heights[0], 0.05f);
    EXPECT_NEAR(heights[0], heights[1], 0.01f);
    EXPECT_TRUE(errors.reports.empty());
}

// Attaching shapes to a body one at a time, each followed by its mass update, then a step: ten times the shapes at
// one spot cost about ten times as much, not a hundred (in the player, 1,000 took 6 s and 2,000 45 s when each attach
// and each mass update rebuilt the compound, and each rebuild walked the chain its children at one spot make).
TEST_F(PhysicsKitTest, AttachingShapesOneByOneToABodyCostsEachTheSameAtAnyCount)
{
#if defined(LUDEX_SANITIZED)
    GTEST_SKIP() << "timed in the release build";
#endif
    auto seconds = [&](int count) {
        const double start = ThreadSeconds();
        // Each body on a spot of its own.
        PxRigidDynamic* actor = physics->createRigidDynamic(PxTransform(PxVec3(float(count), 1, 0)));
        scene->addActor(*actor);
        actors.push_back(actor);
        for (int i = 0; i < count; ++i)
        {
            PxShape* shape = physics->createShape(PxBoxGeometry(PxVec3(0.5f, 0.5f, 0.5f)), *material, true);
            actor->attachShape(*shape);
            shape->release();
            PxRigidBodyExt::setMassAndUpdateInertia(*actor, 1.0f);
        }
        // Inside the measure, because the building of the compound that was put off while
        // attaching happens here at the latest.
        Step();
        return ThreadSeconds() - start;
    };
    // The smaller count runs first and its body stays in the scene, so the second step carries
    // that body too.
    const double few = seconds(1000), many = seconds(10000);
    // Ten times the shapes cost ten times as much when each costs the same, and a hundred times
    // when each attachment walks those before it. A limit of 30 tells the two apart and leaves
    // room for noise.
    EXPECT_LT(many, 30 * few) << "seconds for 1,000 and 10,000 shapes: " << few << ", " << many;
}

// Two units a step at 0.02 s: a small ball fired at a thin wall, and a kinematic box driven at a ball
// three units ahead, each with and without speculative detection. Without it the ball passes the
// wall and the box jumps past the ball; with it the ball stops at the wall and the box pushes the
// ball ahead of it. A sphere meets a sphere and a box a box through the general convex algorithm.
TEST_F(PhysicsKitTest, SpeculativeDetectionStopsAFastBodyAndLetsAFastKinematicBodyPush)
{
    auto body = [&](const PxGeometry& geometry, const PxVec3& at, bool speculative) {
        PxRigidDynamic* actor = physics->createRigidDynamic(PxTransform(at));
        PxShape* shape = physics->createShape(geometry, *material, true);
        actor->attachShape(*shape);
        shape->release();
        actor->setMass(1.0f);
        actor->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
        actor->setRigidBodyFlag(PxRigidBodyFlag::eENABLE_SPECULATIVE_CCD, speculative);
        scene->addActor(*actor);
        actors.push_back(actor);
        return actor;
    };
    for (bool speculative : {false, true})
    {
        SCOPED_TRACE(speculative ? "speculative" : "discrete");
        // The two rounds lie 20 apart along z, and the three set-ups of a round 4 apart, so none
        // of them meets another.
        const float z = speculative ? 10.0f : -10.0f;
        // The wall covers x from 0.95 to 1.05. At 2 units a step the ball goes from 0 to 2 and
        // overlaps it at neither end.
        StaticBox(PxVec3(1, 0, z), PxVec3(0.05f, 2, 2));
        PxRigidDynamic* ball = body(PxSphereGeometry(0.1f), PxVec3(0, 0, z), speculative);
        ball->setLinearVelocity(PxVec3(100, 0, 0));
        // A sphere wall: the sphere pair's own algorithm finds no contact apart.
        body(PxSphereGeometry(0.2f), PxVec3(0, 0, z + 4), false)->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
        // Without speculation its steps end at -3, -1 and 1. The spheres touch within 0.3 of the
        // wall's centre at 0, so no step ends in contact.
        PxRigidDynamic* shot = body(PxSphereGeometry(0.1f), PxVec3(-3, 0, z + 4), speculative);
        shot->setLinearVelocity(PxVec3(100, 0, 0));

        PxRigidDynamic* pusher = body(PxBoxGeometry(PxVec3(0.5f, 0.5f, 0.5f)), PxVec3(0, 0, z - 4), speculative);
        pusher->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
        // Not speculative in either round, so the pusher's own flag has to be enough for the pair.
        PxRigidDynamic* crate = body(PxBoxGeometry(PxVec3(0.1f, 0.1f, 0.1f)), PxVec3(3, 0, z - 4), false);
        for (int i = 1; i <= 5; ++i)
        {
            // The box covers 1.5 to 2.5 after the first step and 3.5 to 4.5 after the second. The
            // crate, from 2.9 to 3.1, lies between the two.
            pusher->setKinematicTarget(PxTransform(PxVec3(2.0f * float(i), 0, z - 4)));
            Step();
        }
        const float ballX = ball->getGlobalPose().p.x;
        const float shotX = shot->getGlobalPose().p.x;
        const float crateX = crate->getGlobalPose().p.x;
        if (speculative)
        {
            // Touching the wall puts the ball's centre near 0.85. The lower limit rules out a ball
            // that was stopped well short of the wall.
            EXPECT_LT(ballX, 0.96f);
            EXPECT_GT(ballX, 0.7f);
            EXPECT_LT(shotX, -0.25f);
            // The box ends at 10 with its front at 10.5, so a crate that was pushed has its centre
            // beyond that.
            EXPECT_GT(crateX, 10.5f);
        }
        else
        {
            EXPECT_GT(ballX, 5.0f);
            EXPECT_GT(shotX, 3.0f);
            EXPECT_NEAR(3.0f, crateX, 0.01f);
        }
    }
    EXPECT_TRUE(errors.reports.empty());
}

using PhysicsKitDeathTest = PhysicsKitTest;

TEST_F(PhysicsKitDeathTest, MemoryTheHostCannotGiveBulletEndsTheStepWithAReport)
{
    // In this style the child process starts the test program afresh and runs this test up to the
    // statement that dies, instead of carrying on from a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto pileAndStep = [&] {
        // Balls on one spot: the step's first pass finds their pairs, and Bullet's pair cache grows.
        for (int i = 0; i < 30; ++i)
            Ball(PxVec3(0, 1 + 0.01f * float(i), 0));
        // The child's list of reports ends with it, so the message has to go to the standard
        // error, where EXPECT_EXIT reads it.
        errors.echo = true;
        // Set after the balls are made, so their own memory is granted. The first refusal then
        // falls within the step, where 30 balls that all overlap make 435 pairs to store.
        allocator.refuse = true;
        Step();
    };
    // The statement runs in the child alone. Here in the parent no memory was refused, and
    // TearDown still finds the count at zero.
    EXPECT_EXIT(pileAndStep(), testing::KilledBySignal(SIGABRT),
        "16 Out of memory: the physics kit could not get [0-9]+ bytes for the simulation");
}

TEST(PhysicsKitRegions, WorldBoundsSplitIntoSubdivisionsSquared)
{
    PxBounds3 regions[256];
    PxBounds3 world;
    world.minimum = PxVec3(-250, -250, -250);
    world.maximum = PxVec3(250, 250, 250);
    // Eight parts along each of the two axes other than y make 64 regions, within the limit of
    // 256.
    ASSERT_EQ(64u, PxBroadPhaseExt::createRegionsFromWorldBounds(regions, world, 8, 1, 256));
    EXPECT_EQ(-250.0f, regions[0].minimum.x);
    // The world is 500 wide, so a region is 500 / 8 = 62.5, and the first ends at -250 + 62.5 =
    // -187.5.
    EXPECT_EQ(-187.5f, regions[0].maximum.x);
    EXPECT_EQ(-250.0f, regions[0].minimum.y);
    // The up axis, 1 for y, is not split: a region keeps the world's whole height.
    EXPECT_EQ(250.0f, regions[0].maximum.y);
    EXPECT_EQ(250.0f, regions[63].maximum.z);
    // The count stops at the limit given, so an array smaller than the full set of regions is not
    // overrun.
    EXPECT_EQ(10u, PxBroadPhaseExt::createRegionsFromWorldBounds(regions, world, 8, 1, 10));
}
