// The emitter's velocity on a moving body: the body's own velocity when the system asks for it, the
// transform's difference otherwise.
#include <gtest/gtest.h>

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Modules/Physics/Public/PhysicsModule.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // Reports one velocity and kinematic flag for every body.
    struct BodyVelocityPhysics : IPhysics
    {
        // It differs on purpose from the 5 a second that RideBody gives the transform, so the
        // measured x alone tells which source the system used.
        Vector3f velocity = Vector3f(3.0f, 0.0f, 0.0f);
        bool kinematic = false;
        int32_t GetDefaultPhysicsSceneHandle() override { return 0; }
        int32_t CreatePhysicsScene() override { return 0; }
        bool DestroyPhysicsScene(int32_t) override { return false; }
        Vector3f GetBodyVelocity(Rigidbody&) override { return velocity; }
        bool IsBodyKinematic(Rigidbody&) override { return kinematic; }
    };

    // Puts the stub in place of the global physics module for the length of each test, so 3D body
    // queries get fixed answers without a simulation.
    class ParticleRigidbodyVelocityTest : public ParticleTests::SceneTest
    {
    protected:
        void SetUp() override
        {
            SceneTest::SetUp();
            m_Installed = &GetPhysicsModule();
            SetPhysicsModule(&m_Physics);
        }
        void TearDown() override
        {
            // The roots go while the stub is still installed, so no body outlives the module it
            // was created under.
            DestroyRoots();
            SetPhysicsModule(m_Installed);
        }

        // Three frames of 0.1 s with the body moving 0.5 along x in each; the emitter velocity after each.
        std::vector<Vector3f> RideBody(bool useBody, bool onGrandparent, bool body2D = false)
        {
            GameObject& body = NewRoot("body", body2D ? "Rigidbody2D" : "Rigidbody");
            // The stub answers only for 3D bodies. A 2D body carries its own velocity and type, so
            // both are copied from m_Physics here, which must therefore be set before the call.
            if (body2D)
            {
                Rigidbody2D& rigidbody = *body.QueryComponent<Rigidbody2D>();
                rigidbody.SetBodyType(m_Physics.kinematic ? kRigidbodyType2DKinematic : kRigidbodyType2DDynamic);
                rigidbody.SetVelocity(Vector2f(m_Physics.velocity.x, m_Physics.velocity.y));
            }
            ParticleSystem& system = NewSeededSystem("fx", 5);
            system.GetReadOnlyState().useRigidbodyForVelocity = useBody;
            system.GetReadOnlyState().moveWithTransform = 1;
            Transform* parent = body.QueryComponent<Transform>();
            // The middle object has no body, so the search has to go past the direct parent to
            // find one.
            if (onGrandparent)
            {
                GameObject& middle = CreateGameObject("middle", "Transform", nullptr);
                middle.QueryComponent<Transform>()->SetParent(parent);
                parent = middle.QueryComponent<Transform>();
            }
            Transform& emitter = *system.GetGameObject().QueryComponent<Transform>();
            emitter.SetParent(parent);
            // The body only translates, so this offset adds nothing to the velocity and y stays 0.
            emitter.SetLocalPosition(Vector3f(0.0f, 1.0f, 0.0f));
            system.Play(false);
            std::vector<Vector3f> out;
            for (int frame = 1; frame <= 3; ++frame)
            {
                // The move comes before the update, so each update sees a fresh step of 0.5: 0.5 /
                // 0.1 s = 5 a second.
                body.QueryComponent<Transform>()->SetPosition(Vector3f(0.5f * float(frame), 0.0f, 0.0f));
                ParticleSystem::UpdateImmediate(system, 0, 0, 0.1f);
                out.push_back(system.GetState().emitterVelocity);
            }
            return out;
        }

        // The global module pointer refers to this member, so TearDown must restore the old module
        // before the fixture dies.
        BodyVelocityPhysics m_Physics;
        IPhysics* m_Installed = nullptr;
    };
}

TEST_F(ParticleRigidbodyVelocityTest, EmitterTakesTheBodysVelocityOnlyWhenAsked)
{
    struct Case
    {
        bool useBody, onGrandparent, kinematic, body2D;
        float expected;
    };
    // The body reports 3 along x while its transform moves 5 a second; a 2D body through the 2D module.
    const Case cases[] = {
        {true, false, false, false, 3.0f},
        {true, true, false, false, 3.0f},
        {false, false, false, false, 5.0f},
        {true, false, true, false, 5.0f},
        {true, false, false, true, 3.0f},
        {true, true, false, true, 3.0f},
        {false, false, false, true, 5.0f},
        {true, false, true, true, 5.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.useBody << c.onGrandparent << c.kinematic << c.body2D);
        m_Physics.kinematic = c.kinematic;
        const std::vector<Vector3f> v = RideBody(c.useBody, c.onGrandparent, c.body2D);
        // Starts at the second frame: from there on, both the previous and the current position
        // come from the loop in RideBody.
        for (size_t frame = 1; frame < v.size(); ++frame)
        {
            EXPECT_NEAR(c.expected, v[frame].x, 1e-3f) << frame;
            EXPECT_NEAR(0.0f, v[frame].y, 1e-4f) << frame;
        }
        // Each case builds its own body and system, so the next one starts without leftovers.
        // TearDown calls this again with no roots left.
        DestroyRoots();
    }
}
