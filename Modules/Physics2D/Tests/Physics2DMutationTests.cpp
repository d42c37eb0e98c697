// Malformed stored data: mutated and truncated bytes of every 2D physics class, read by both
// readers, woken in a small world and stepped. Out-of-range values are refused or reset before
// Box2D (whose checks would end the process), and nothing stays behind in the world.
#include "Modules/Physics2D/EdgeCollider2D.h"
#include "Modules/Physics2D/PhysicsContacts2D.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"

#include <cmath>
#include <random>

#include <box2d/b2_body.h>
#include <box2d/b2_world.h>

#include "Modules/Physics2D/Fuzz/Physics2DFuzzDriver.h"
#include "Testing/LogCapture.h"

using namespace Physics2DTests;

namespace
{
    // The stored data of one object of each kind, without a component's game object reference.
    std::vector<uint8_t> Seed(int target)
    {
        Object* object = nullptr;
        // Bytes dropped from the front of the written object. A component's data opens with its
        // game object reference, a 4-byte m_FileID and an 8-byte m_PathID, so 4 + 8 = 12; settings
        // and material have no such reference and keep 0.
        size_t skip = 0;
        if (target == physics2d_fuzz::kSettings)
        {
            StoredPhysics2DSettings* s = Produce<StoredPhysics2DSettings>();
            s->gravity = Vector2f(0.5f, -12.0f);
            s->layerCollisionMatrix[3] = 0xF0F0F0F0u;
            object = s;
        }
        else if (target == physics2d_fuzz::kMaterial)
            object = Produce<StoredMaterial2D>();
        else if (target == physics2d_fuzz::kBody)
        {
            StoredRigidbody2D* s = Produce<StoredRigidbody2D>();
            s->useAutoMass = true;
            s->interpolate = 1;
            s->constraints = kFreezePositionX;
            object = s;
            skip = 12;
        }
        else if (target == physics2d_fuzz::kEdge)
        {
            EdgeCollider2D* e = Produce<EdgeCollider2D>();
            e->Reset();
            const Vector2f points[] = {Vector2f(-2, 0), Vector2f(0, -0.5f), Vector2f(2, 0)};
            e->SetPoints(points, 3);
            object = e;
            skip = 12;
        }
        else if (target == physics2d_fuzz::kHinge)
        {
            StoredHingeJoint2D* s = Produce<StoredHingeJoint2D>();
            s->breakForce = 50.0f;
            s->breakTorque = 20.0f;
            s->anchor = Vector2f(-0.5f, 0.0f);
            s->useLimits = true;
            s->lowerAngle = -30.0f;
            s->upperAngle = 45.0f;
            s->useMotor = true;
            s->motorSpeed = 90.0f;
            object = s;
            skip = 12;
        }
        else if (target == physics2d_fuzz::kFixed)
        {
            StoredFixedJoint2D* s = Produce<StoredFixedJoint2D>();
            s->frequency = 4.0f;
            s->dampingRatio = 0.5f;
            s->joint.anchor = Vector2f(0.5f, 0.0f);
            object = s;
            skip = 12;
        }
        else if (target == physics2d_fuzz::kWheel)
        {
            StoredWheelJoint2D* s = Produce<StoredWheelJoint2D>();
            s->suspensionAngle = 60.0f;
            s->useMotor = true;
            s->motorSpeed = -180.0f;
            s->maximumMotorForce = 500.0f;
            object = s;
            skip = 12;
        }
        else if (target == physics2d_fuzz::kArea)
        {
            StoredAreaEffector2D* s = Produce<StoredAreaEffector2D>();
            s->forceVariation = 3.0f;
            s->drag = 0.5f;
            s->forceTarget = 1;
            object = s;
            skip = 12;
        }
        else
        {
            StoredCollider2D* s = Produce<StoredCollider2D>();
            // The last branch takes each target not named above, and the flag picks the box layout
            // for kBox alone.
            s->box = target == physics2d_fuzz::kBox;
            s->offset = Vector2f(0.25f, 0.5f);
            s->density = 3.0f;
            object = s;
            skip = 12;
        }
        const dynamic_array<uint8_t> bytes = WriteObject(*object);
        Object::DestroyObject(object);
        return std::vector<uint8_t>(bytes.begin() + skip, bytes.end());
    }

    class Physics2DMutationTest : public ::testing::Test
    {
    protected:
        void SetUp() override { EnsureEngineStarted(); }
    };
}

TEST_F(Physics2DMutationTest, MalformedDataOfEveryClassNeverReachesBox2D)
{
    LogCapture log;
    // The fixed seed gives the same inputs on each run, so a failing round can be repeated.
    // Changing the order or number of draws below changes the inputs that follow.
    std::mt19937 random(7177);
    int rounds = 0;
    for (int target = 0; target < physics2d_fuzz::kTargetCount; ++target)
    {
        const std::vector<uint8_t> good = Seed(target);
        for (int converting = 0; converting < 2; ++converting)
        {
            SCOPED_TRACE(testing::Message() << "target " << target << (converting ? " converting" : " streamed"));
            for (int round = 0; round < 160; ++round)
            {
                std::vector<uint8_t> input;
                // A header byte goes ahead of the stored data: the target in the low bits, the
                // reader choice in the top bit. Target 3 with the converting reader gives 3 | 0x80
                // = 0x83.
                input.push_back(uint8_t(target | (converting << 7)));
                size_t length = good.size();
                // Rounds 3, 7, 11 and so on, 40 of the 160, cut the data at a random length. The +
                // 1 lets the length reach the full size as well as 0.
                if (round % 4 == 3)
                    length = random() % (good.size() + 1);
                input.insert(input.end(), good.begin(), good.begin() + length);
                const int flips = 1 + int(random() % 4);
                // Data cut to length 0 leaves the header byte alone; the size test then skips the
                // loop, where the modulo would divide by zero.
                for (int f = 0; f < flips && input.size() > 1; ++f)
                {
                    // Starts at 1 so that the header byte stays intact and the round keeps its
                    // target and reader.
                    const size_t at = 1 + random() % (input.size() - 1);
                    // Whole floats and ints at times, to reach NaN, infinity and extremes.
                    if (random() % 3 == 0 && at + 4 <= input.size())
                    {
                        // The same word can land in a float or an integer field: 0x80000000 is
                        // minus zero as a float and the lowest 32-bit signed int, 0xFFFFFFFF is a
                        // NaN or -1.
                        static const uint32_t kWords[] = {0x7FC00000u, 0x7F800000u, 0xFF800000u, 0x7F7FFFFFu,
                            0x80000000u, 0xFFFFFFFFu, 0x00000001u, 0x4E6E6B28u};
                        const uint32_t word = kWords[random() % 8];
                        // Steps back to a 4-byte boundary counted from index 1, where the stored
                        // data begins, so that the word lines up with 4-byte fields. For at = 7
                        // the step is 6 % 4 = 2 and the word covers 5 to 8. It fits, because at +
                        // 4 was checked and the start is never past at.
                        std::memcpy(&input[at - (at - 1) % 4], &word, 4);
                    }
                    else
                        input[at] = uint8_t(random());
                }
                const float end = physics2d_fuzz::Run(input.data(), input.size());
                ASSERT_TRUE(std::isfinite(end));
                // All rounds share the default scene, so each must leave it empty, or its
                // leftovers would show up in the next round. The one body that remains is the
                // ground body.
                ASSERT_TRUE(GetPhysicsManager2D()->GetDefaultScene()->IsEmpty());
                ASSERT_EQ(1, GetPhysicsManager2D()->GetDefaultScene()->GetWorld()->GetBodyCount());
                ASSERT_TRUE(GetPhysicsManager2D()->GetDefaultScene()->GetContacts()->GetPairs().empty());
                const b2Body* ground = GetPhysicsManager2D()->GetDefaultScene()->GetGroundBody();
                ASSERT_EQ(b2Vec2(0.0f, 0.0f), ground->GetPosition()) << "the ground body never moves";
                ASSERT_EQ(0.0f, ground->GetAngle());
                ASSERT_EQ(b2Vec2(0.0f, 0.0f), ground->GetLinearVelocity());
                ++rounds;
            }
        }
    }
    // Two readers times 160 rounds makes 320 for each target.
    EXPECT_EQ(320 * physics2d_fuzz::kTargetCount, rounds);
}
