/*
 * Drives a CharacterController through small physics scenes and checks where it ends up, which
 * contacts it reports and how it treats bad settings or old stored data. Objects are configured
 * first and woken afterwards, because waking is when the settings are validated and the kit
 * controller is built. Moves shift the object's transform and send hit messages to a probe
 * component, which keeps what it saw in static fields that the tests read later. Loops that build
 * a whole scene per case destroy its objects between passes, so one pass cannot collide with
 * leftovers of another.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Modules/Physics/CharacterController.h"
#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/Tests/PhysicsMeshFixtures.h"
#include "Modules/Physics2D/Tests/StoredLayouts2D.h"
#include "Runtime/Animation/RootMotionData.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Testing/LogCapture.h"

using namespace PhysicsTests;

namespace
{
    // Records the colliders "OnControllerColliderHit" names, and can turn the controller off.
    class ControllerHitProbe : public Component
    {
        LUDEX_DECLARE_OBJECT(ControllerHitProbe, Component)
    public:
        ControllerHitProbe(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
        static void InitializeClass()
        {
            // The handler is static and ignores its target pointer, so what it records goes into
            // the static fields, whichever object was hit.
            GetMessageHandler().RegisterMessageCallback(TypeOf<ControllerHitProbe>(), kOnControllerColliderHit, &OnHit,
                kOnControllerColliderHit.parameterType);
        }
        static std::vector<std::string> s_Hits;
        // Execution restrictions in force during the latest hit, kept so a test can compare them
        // with those after the move.
        static uint32_t s_Restrictions;
        static bool s_DisableOnHit;

    private:
        static void OnHit(void*, int32_t, MessageArgument& argument)
        {
            const ControllerColliderHit* hit = argument.GetData<ControllerColliderHit*>();
            // A hit without a collider is stored as an empty name, so the list still has one entry
            // per message.
            s_Hits.push_back(hit->collider ? hit->collider->GetGameObject().GetName() : "");
            s_Restrictions = GetExecutionRestrictions();
            // This runs while the controller's Move is still in progress, so it exercises losing
            // the kit controller halfway through a move.
            if (s_DisableOnHit)
                hit->controller->SetEnabled(false);
        }
    };
    std::vector<std::string> ControllerHitProbe::s_Hits;
    uint32_t ControllerHitProbe::s_Restrictions = 0;
    bool ControllerHitProbe::s_DisableOnHit = false;

    LUDEX_IMPLEMENT_CLASS_FULL(ControllerHitProbe, Component, 955303, "", &ProduceObjectOfType<ControllerHitProbe>,
        false, false, &ControllerHitProbe::InitializeClass, nullptr, nullptr)

    class CharacterControllerTest : public PhysicsMeshTest
    {
    protected:
        void SetUp() override
        {
            PhysicsMeshTest::SetUp();
            ControllerHitProbe::s_Hits.clear();
            // Statics outlive a test: if the switch stayed on, the first floor contact of the next
            // test would turn its controller off.
            ControllerHitProbe::s_DisableOnHit = false;
            Time();
        }
        // Builds a player that is ready to move. Size and probe are in place before Wake, so the
        // kit capsule starts with the requested dimensions and no hit goes unrecorded. With the
        // default height of 2 the object's origin is 1 above the capsule's lowest point, so it
        // stands on the floor at about y = 1.
        CharacterController& Controller(Vector3f position, float height = 2.0f, float radius = 0.5f)
        {
            GameObject& go = NewObject("player", nullptr, position);
            CharacterController& controller = Add<CharacterController>(go);
            controller.SetHeight(height);
            controller.SetRadius(radius);
            Add<ControllerHitProbe>(go);
            Wake(go);
            return controller;
        }
        // The mesh floor at y = 0 and two boxes on it: a low step at x 2..3 and a wall at x 6.
        void Level()
        {
            GameObject& floor = NewObject("floor");
            Add<MeshCollider>(floor).SetSharedMesh(&FloorMesh(50.0f));
            Wake(floor);
            // Centre 0.1 and height 0.2 put the step's top at y = 0.2. Both boxes cover z -2..2,
            // so a player walking along z at x = 0 passes clear of them.
            GameObject& step = NewObject("step", nullptr, Vector3f(2.5f, 0.1f, 0));
            AddBox(step, Vector3f(1.0f, 0.2f, 4.0f));
            Wake(step);
            GameObject& wall = NewObject("wall", nullptr, Vector3f(6.5f, 1.5f, 0));
            AddBox(wall, Vector3f(1.0f, 3.0f, 4.0f));
            Wake(wall);
        }
        // Reads the transform rather than the kit controller, so the tests also prove that Move
        // writes its result back to the object.
        static float Y(const CharacterController& c) { return c.GetGameObject().QueryTransform()->GetPosition().y; }
        static float X(const CharacterController& c) { return c.GetGameObject().QueryTransform()->GetPosition().x; }
        // Walks along +x in small moves with a little gravity; the flags of every move or-ed.
        static int32_t Walk(CharacterController& c, float distance, int moves = 60)
        {
            // Contacts can come and go between moves, so one move's flags could miss a wall
            // touched earlier or later. The 0.05 downward part of each move keeps the capsule
            // pressed to the ground, which lets it follow steps and ramps.
            int32_t flags = 0;
            for (int i = 0; i < moves; ++i)
                flags |= c.Move(Vector3f(distance / float(moves), -0.05f, 0));
            return flags;
        }
    };

    // One row of settings and the kit capsule expected from them. The kit height is the straight
    // part between the two end spheres, while the controller's height includes the caps.
    struct ScaledCase
    {
        Vector3f scale;
        float height, radius;
        float kitRadius, kitHeight;
    };
}

TEST_F(CharacterControllerTest, TheKitCapsuleFollowsTheScaleAndBadSettingsMakeNoController)
{
    // The radius scales by the larger of x and z, the height by y, and the kit height is what
    // remains after two radii. In the second row the radius is 0.5 * 3 = 1.5, so 2 - 3 = -1 is
    // raised to the tiny positive 1e-5. In the third row 2 * 2 - 2 * 0.25 = 3.5.
    const ScaledCase cases[] = {
        {Vector3f(1, 1, 1), 2.0f, 0.5f, 0.5f, 1.0f},
        {Vector3f(2, 1, 3), 2.0f, 0.5f, 1.5f, 1e-5f},
        {Vector3f(1, 2, 1), 2.0f, 0.25f, 0.25f, 3.5f},
    };
    for (const ScaledCase& c : cases)
    {
        GameObject& go = NewObject("scaled");
        go.QueryTransform()->SetLocalScale(c.scale);
        CharacterController& controller = Add<CharacterController>(go);
        controller.SetHeight(c.height);
        controller.SetRadius(c.radius);
        Wake(go);
        ASSERT_NE(nullptr, controller.GetKitController());
        EXPECT_FLOAT_EQ(c.kitRadius, controller.GetKitController()->getRadius());
        EXPECT_FLOAT_EQ(c.kitHeight, controller.GetKitController()->getHeight());
        EXPECT_EQ(controller.GetShape(), controller.GetKitController()->getActor() ? controller.GetShape() : nullptr);
        DestroyRoots();
    }

    // A step offset above the capsule is refused with its message; a slope limit past 90 degrees
    // is a zero cosine to the kit, which takes it without a word.
    {
        GameObject& go = NewObject("tall step");
        CharacterController& controller = Add<CharacterController>(go);
        controller.SetHeight(1.0f);
        controller.SetRadius(0.25f);
        // The limit uses the kit height without caps: (1.0 - 2 * 0.25) + 2 * 0.25 = 1.0, so 1.5 is
        // too much. Measured with the full height of 1.0 the limit would be 1.5 and this value
        // would pass.
        controller.SetStepOffset(1.5f);
        // The capture starts after the setters, so the count covers messages from waking alone.
        LogCapture log;
        Wake(go);
        EXPECT_EQ(nullptr, controller.GetKitController());
        ASSERT_EQ(1u, log.Count()) << "validated once per awake";
        EXPECT_TRUE(log.Contains("Step Offset must be less or equal to <scaled Height> + <scaled Radius> * 2"));
        // Without a kit controller Move does nothing and returns no flags.
        EXPECT_EQ(0, controller.Move(Vector3f(1, 0, 0)));
    }
    // A disabled controller's settings are checked when it wakes as well; it keeps no kit controller.
    for (const float stepOffset : {1.5f, 0.3f})
    {
        GameObject& go = NewObject("disabled");
        CharacterController& controller = Add<CharacterController>(go);
        controller.SetHeight(1.0f);
        controller.SetRadius(0.25f);
        controller.SetStepOffset(stepOffset);
        controller.SetEnabled(false);
        LogCapture log;
        Wake(go);
        EXPECT_EQ(nullptr, controller.GetKitController());
        EXPECT_EQ(nullptr, controller.GetShape());
        EXPECT_EQ(stepOffset > 1.0f ? 1u : 0u, log.Count());
        if (stepOffset > 1.0f)
        {
            EXPECT_TRUE(log.Contains("Step Offset must be less or equal to <scaled Height> + <scaled Radius> * 2"));
        }
    }
    {
        GameObject& go = NewObject("steep");
        CharacterController& controller = Add<CharacterController>(go);
        controller.SetSlopeLimit(100.0f);
        LogCapture log;
        Wake(go);
        EXPECT_NE(nullptr, controller.GetKitController());
        // Checked before SetIsTrigger, whose refusal writes to the same capture.
        EXPECT_EQ(0u, log.Count());
        controller.SetIsTrigger(true);
        EXPECT_TRUE(log.Contains("A Character Controller cannot be a trigger."));
        EXPECT_FALSE(controller.GetIsTrigger());
    }
}

TEST_F(CharacterControllerTest, WalksOverTheMeshFloorClimbsTheStepAndStopsAtTheWall)
{
    Level();
    CharacterController& player = Controller(Vector3f(0, 1.2f, 0));
    // Falls onto the floor.
    int32_t flags = 0;
    // The capsule starts 0.2 above its resting height and drops 0.1 per move, so a few moves are
    // enough. The cap of 10 ends the loop if the floor is never hit.
    for (int i = 0; i < 10 && !(flags & CharacterController::kCollidedBelow); ++i)
        flags = player.Move(Vector3f(0, -0.1f, 0));
    EXPECT_TRUE(flags & CharacterController::kCollidedBelow);
    EXPECT_TRUE(player.IsGrounded());
    EXPECT_NEAR(1.0f, Y(player), 0.1f);
    const float floorY = Y(player);

    // Onto the step (0.2 high, under the step offset 0.3).
    Walk(player, 2.5f);
    EXPECT_NEAR(2.5f, X(player), 0.05f);
    EXPECT_NEAR(floorY + 0.2f, Y(player), 0.05f);

    // The wall stops it and is a side hit.
    flags = Walk(player, 3.0f);
    // From x = 2.5 a walk of 3.0 ends at 5.5, which is where a radius of 0.5 meets the wall's face
    // at x = 6. The contact therefore comes at the end of the walk.
    EXPECT_TRUE(flags & CharacterController::kCollidedSides);
    EXPECT_LT(X(player), 6.0f - 0.5f + 0.01f);
    EXPECT_GT(X(player), 5.0f);

    // Every shape touched was reported, inside the callbacks' restriction.
    std::vector<std::string> seen;
    for (const std::string& name : ControllerHitProbe::s_Hits)
        if (std::find(seen.begin(), seen.end(), name) == seen.end())
            seen.push_back(name);
    EXPECT_EQ((std::vector<std::string>{"floor", "step", "wall"}), seen);
    EXPECT_EQ(1u, ControllerHitProbe::s_Restrictions & 1u);
    // The restriction bit seen inside the handler must be gone once Move has returned.
    EXPECT_EQ(0u, GetExecutionRestrictions() & 1u);
}

TEST_F(CharacterControllerTest, SlopesAboveTheLimitAreNotClimbed)
{
    // Ramps rising along +x from x = 1, at 30 and at 60 degrees (the limit is 45).
    for (float degrees : {30.0f, 60.0f})
    {
        GameObject& floor = NewObject("floor");
        Add<MeshCollider>(floor).SetSharedMesh(&FloorMesh(50.0f));
        Wake(floor);
        const float radians = degrees * 3.1415927f / 180.0f;
        // Half the ramp's length is 5, so this centre puts its lower end at x = 1, y = 0 for
        // either angle. At 30 degrees the centre is about (5.33, 2.5).
        GameObject& ramp = NewObject("ramp", nullptr,
            Vector3f(1.0f + 5.0f * std::cos(radians), 5.0f * std::sin(radians), 0));
        // A rotation about z, written as a quaternion from the half angle.
        ramp.QueryTransform()->SetLocalRotation(Quaternionf(0, 0, std::sin(radians * 0.5f), std::cos(radians * 0.5f)));
        AddBox(ramp, Vector3f(10.0f, 0.01f, 4.0f));
        Wake(ramp);
        CharacterController& player = Controller(Vector3f(-1.0f, 1.05f, 0));
        const int32_t flags = Walk(player, 4.0f, 80);
        // The walk aims for x = 3, two units past the foot of the ramp. At 30 degrees the surface
        // there is about 1.15 high, which lifts the player from about 1 to above 2. At 60 degrees
        // it would be about 3.46, so staying under 1.5 means it was not climbed.
        if (degrees < 45.0f)
        {
            EXPECT_GT(Y(player), 2.0f) << degrees;
        }
        else
        {
            EXPECT_LT(Y(player), 1.5f) << degrees;
            EXPECT_TRUE(flags & CharacterController::kCollidedSides);
        }
        DestroyRoots();
    }
}

TEST_F(CharacterControllerTest, ChildCollidersAreIgnoredAndADisabledControllerEndsTheMove)
{
    Level();
    CharacterController& player = Controller(Vector3f(0, 1.05f, 0));
    // A box of the player's own, in front of it.
    GameObject& shield = NewObject("shield", &player.GetGameObject(), Vector3f(1.0f, 0, 0));
    AddBox(shield, Vector3f(0.2f, 2.0f, 2.0f));
    Wake(shield);
    Walk(player, 1.5f, 20);
    EXPECT_NEAR(1.5f, X(player), 0.05f);
    EXPECT_EQ(ControllerHitProbe::s_Hits.end(),
        std::find(ControllerHitProbe::s_Hits.begin(), ControllerHitProbe::s_Hits.end(), "shield"));

    // A handler that turns the controller off ends the move: no flags stored, the object stays.
    ControllerHitProbe::s_DisableOnHit = true;
    const float before = X(player);
    const int32_t storedFlags = player.GetCollisionFlags();
    // The downward part makes the capsule touch the floor, which fires the handler. Since the
    // controller is gone by then, neither the flags nor the transform are updated.
    player.Move(Vector3f(0.5f, -0.1f, 0));
    EXPECT_EQ(nullptr, player.GetKitController());
    EXPECT_EQ(storedFlags, player.GetCollisionFlags());
    EXPECT_FLOAT_EQ(before, X(player));
    EXPECT_EQ(0, player.Move(Vector3f(1, 0, 0)));
}

TEST_F(CharacterControllerTest, TeleportsFollowTheTransformAndRootMotionFallsWithGravity)
{
    Level();
    CharacterController& player = Controller(Vector3f(0, 1.05f, 0));
    player.Move(Vector3f(0, -0.1f, 0));
    // The transform is set directly, not through Move, so the kit controller learns of the jump
    // when transforms are synced. At y = 3 the capsule is clear of the floor and has room to fall
    // later.
    player.GetGameObject().QueryTransform()->SetPosition(Vector3f(-10, 3, 0));
    PhysicsManager::SyncTransforms();
    const physx::PxExtendedVec3 kit = player.GetKitController()->getPosition();
    EXPECT_NEAR(-10.0, kit.x, 1e-4);
    EXPECT_NEAR(3.0, kit.y, 1e-4);

    Time().SetFixedDeltaTime(0.1f);
    Time().SetTimeActive(true);
    // A zero time step would give gravity nothing to act over, and the fall checked below could
    // not happen.
    ASSERT_GT(Time().GetDeltaTime(), 0.0f);
    RootMotionData motion;
    motion.deltaPosition = Vector3f(0.1f, 0, 0);
    // A turn of 45 degrees about y: sin(22.5) = 0.3827 and cos(22.5) = 0.9239.
    motion.targetRotation = Quaternionf(0, 0.38268343f, 0, 0.9238795f);
    motion.gravityWeight = 1.0f;
    // The argument carries a pointer, so the receiver marks didApply in this very struct.
    MessageArgument argument(&motion, kOnAnimatorMoveBuiltin.parameterType);
    player.GetGameObject().SendMessageAny(kOnAnimatorMoveBuiltin, argument);
    EXPECT_TRUE(motion.didApply);
    EXPECT_NEAR(-9.9f, X(player), 1e-3f);
    EXPECT_LT(Y(player), 3.0f);
    EXPECT_NEAR(0.38268343f, player.GetGameObject().QueryTransform()->GetRotation().y, 1e-4f);
}

TEST_F(CharacterControllerTest, OldStoredControllersHaveTheirSlopeLimitCappedAt45)
{
    for (int16_t version : {1, 2})
    {
        CharacterController& stored = *Produce<CharacterController>();
        stored.Reset();
        stored.SetSlopeLimit(60.0f);
        stored.SetStepOffset(0.4f);
        TypeTree tree(kMemTypeTree);
        Physics2DTests::BuildTypeTree(stored, 0, tree);
        // The bytes are written in the current layout, and just the version in the type tree is
        // changed. The reader takes the version from the tree, so version 1 data gets its slope
        // limit lowered from 60 to 45 and version 2 data keeps 60.
        tree.data->nodes[0].version = version;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToVector(stored, bytes);
        CharacterController& read = *Produce<CharacterController>();
        MemoryCacheReader source(bytes);
        SafeBinaryRead reader;
        reader.Setup(tree.Root(), 0, int64_t(bytes.size()), 0, kMemBaseObject);
        reader.InitRead(source);
        read.VirtualTransfer(reader);
        EXPECT_FLOAT_EQ(version == 1 ? 45.0f : 60.0f, read.GetSlopeLimit()) << version;
        // A neighbouring field must come through unchanged for both versions.
        EXPECT_FLOAT_EQ(0.4f, read.GetStepOffset()) << version;
        // These two belong to no GameObject, so they are destroyed by hand.
        Object::DestroyObject(&stored);
        Object::DestroyObject(&read);
    }
}

TEST_F(CharacterControllerTest, ControllersBlockEachOtherUnlessTheirLayersOrColliderPairAreIgnored)
{
    enum class Rule
    {
        None,
        Layers,
        Pair
    };
    struct Case
    {
        Rule rule;
        bool blocked;
    };
    for (const Case c : {Case{Rule::None, true}, Case{Rule::Layers, false}, Case{Rule::Pair, false}})
    {
        SCOPED_TRACE(int(c.rule));
        DestroyRoots();
        // A name left from the blocked case would make the later cases look as if they had been
        // hit too.
        ControllerHitProbe::s_Hits.clear();
        dynamic_array<uint32_t> matrix(kMemTempAlloc);
        // One row per layer and one bit per other layer, with a set bit meaning the two collide.
        // Starting each pass from full rows keeps the bits cleared for Layers out of the Pair
        // case.
        matrix.resize_initialized(32, 0xFFFFFFFFu);
        if (c.rule == Rule::Layers)
        {
            // The pair is cleared in both rows, so the matrix stays symmetric.
            matrix[3] &= ~(1u << 5);
            matrix[5] &= ~(1u << 3);
        }
        const_cast<dynamic_array<uint32_t>&>(Manager().GetLayerCollisionMatrix()) = matrix;
        Level();
        CharacterController& player = Controller(Vector3f(0, 1.05f, 0));
        GameObject& standing = NewObject("other", nullptr, Vector3f(0.0f, 1.05f, 1.5f));
        CharacterController& other = Add<CharacterController>(standing);
        // The player is already awake here, so its new layer has to reach a live controller, while
        // the other one gets its layer before waking.
        player.GetGameObject().SetLayer(3);
        standing.SetLayer(5);
        Wake(standing);
        if (c.rule == Rule::Pair)
            player.IgnoreCollision(other, true);
        // 40 moves of 0.05 cover 2.0 along z, which leads through the other controller at z = 1.5
        // and out to 2.0 if nothing blocks.
        for (int i = 0; i < 40; ++i)
            player.Move(Vector3f(0, -0.05f, 0.05f));
        const bool heard = std::find(ControllerHitProbe::s_Hits.begin(), ControllerHitProbe::s_Hits.end(), "other") !=
            ControllerHitProbe::s_Hits.end();
        const float z = player.GetGameObject().QueryTransform()->GetPosition().z;
        EXPECT_EQ(c.blocked, heard);
        if (c.blocked)
        {
            // Stopped short of the other capsule (radius 0.5 and 0.3 plus the skin).
            EXPECT_LT(z, 1.5f - 0.75f);
        }
        else
        {
            EXPECT_NEAR(2.0f, z, 0.01f);
        }
    }
}

TEST_F(CharacterControllerTest, AScaleChangeKeepsTheKitCapsuleOnTheScaledCentre)
{
    // Nothing below: the capsule floats, so a move of zero length leaves the kit where it is.
    CharacterController& player = Controller(Vector3f(0, 5, 0));
    // The kit position is the object's position plus the scaled centre: 5 + 1 = 6 now, and 5 + 1 *
    // 2 = 7 once the y scale is 2. The kit height then becomes 2 * 2 - 2 * 0.5 = 3.
    player.SetCenter(Vector3f(0, 1, 0));
    PhysicsManager::SyncTransforms();
    ASSERT_NE(nullptr, player.GetKitController());
    EXPECT_NEAR(6.0, player.GetKitController()->getPosition().y, 1e-4);

    player.GetGameObject().QueryTransform()->SetLocalScale(Vector3f(1, 2, 1));
    PhysicsManager::SyncTransforms();
    EXPECT_FLOAT_EQ(3.0f, player.GetKitController()->getHeight());
    EXPECT_NEAR(7.0, player.GetKitController()->getPosition().y, 1e-4) << "the centre's world point";
    // Move derives the object's position from the kit's by taking off the scaled centre, 7 - 2 =
    // 5. Had the kit stayed at 6 after the scale change, the object would drop to 4.
    player.Move(Vector3f(0, 0, 0));
    EXPECT_NEAR(5.0f, Y(player), 1e-4f) << "the object does not jump by the centre offset";
}
