// The wind service's answers for directional and spherical zones, pulsing and the global service.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Modules/Wind/WindManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // A zone as a wind-zone component would give it, on a game object's transform.
    class TestWindZone final : public IWindZone
    {
    public:
        Transform* transform = nullptr;
        int32_t mode = kWindZoneDirectional;
        float radius = 1.0f, main = 1.0f, turbulence = 0.0f, pulseMagnitude = 0.0f, pulseFrequency = 0.0f;
        WindZoneListNode node;

        TestWindZone() { node.payload = this; }
        // Unlinking here keeps the manager's list free of dangling nodes; if the manager died
        // first and cleared the links, it does nothing.
        ~TestWindZone() { node.RemoveFromList(); }
        Transform* GetWindZoneTransform() const override { return transform; }
        int32_t GetMode() const override { return mode; }
        float GetRadius() const override { return radius; }
        float GetWindMain() const override { return main; }
        float GetWindTurbulence() const override { return turbulence; }
        float GetWindPulseMagnitude() const override { return pulseMagnitude; }
        float GetWindPulseFrequency() const override { return pulseFrequency; }
    };

    class WindManagerTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureManagedRuntimeStarted(); }

        void SetUp() override
        {
            // Saved before the new manager is built, because its constructor replaces the global
            // service.
            m_EngineService = &GetWindModule();
            m_Manager = new WindManager();
        }

        void TearDown() override
        {
            // Zones go while their manager still lives, so each destructor unlinks from a valid
            // list.
            m_Zones.clear();
            delete m_Manager;
            // Deleting the manager left the do-nothing service installed, so the engine's own is
            // put back for later tests.
            SetWindModule(m_EngineService);
            for (GameObject* go : m_Objects)
                DestroyObjectHighLevel(go);
        }

        // Builds a zone on a fresh game object and links it at the end of the test manager's list.
        // The zone is not a component of that object, so its node is what leads the manager to it.
        // Strength, radius and pulse keep their defaults until the test sets them through the
        // returned reference.
        TestWindZone& AddZone(int32_t mode, const Vector3f& position, const Quaternionf& rotation = Quaternionf())
        {
            GameObject& go = CreateGameObject("WindZone", "Transform", nullptr);
            m_Objects.push_back(&go);
            go.QueryTransform()->SetPosition(position);
            go.QueryTransform()->SetRotation(rotation);
            m_Zones.emplace_back(new TestWindZone());
            TestWindZone& zone = *m_Zones.back();
            zone.transform = go.QueryTransform();
            zone.mode = mode;
            zone.node.InsertBefore(m_Manager->GetWindZones());
            return zone;
        }

        IWind* m_EngineService = nullptr;
        WindManager* m_Manager = nullptr;
        // Held by pointer so that growth of the vector moves neither the zones nor their embedded
        // nodes, which the list and the tests' references point to.
        std::vector<std::unique_ptr<TestWindZone>> m_Zones;
        std::vector<GameObject*> m_Objects;
    };

    void ExpectNearVector(const Vector3f& expected, const Vector3f& actual, float tolerance = 1e-5f)
    {
        EXPECT_NEAR(expected.x, actual.x, tolerance);
        EXPECT_NEAR(expected.y, actual.y, tolerance);
        EXPECT_NEAR(expected.z, actual.z, tolerance);
    }
}

TEST_F(WindManagerTest, InstallsItselfAndAnswersZeroWithoutZones)
{
    // The engine's own manager was installed at start-up; a second one takes over the service.
    ASSERT_NE(m_EngineService, nullptr);
    EXPECT_EQ(static_cast<IWind*>(WindManager::GetInstance()), m_EngineService);
    EXPECT_EQ(&GetWindModule(), m_Manager);
    const AABB box(Vector3f(1, 2, 3), Vector3f(1, 1, 1));
    EXPECT_EQ(m_Manager->ComputeTotalWindForce(box), Vector4f::zero);
    EXPECT_EQ(m_Manager->ComputeWindVector(box, kWindZoneDirectional), Vector3f::zero);
    // An empty list closes on its head, so a walk from next stops at once.
    EXPECT_EQ(m_Manager->GetWindZones().next, &m_Manager->GetWindZones());
    GameObject& plain = CreateGameObject("NoZone", "Transform", nullptr);
    m_Objects.push_back(&plain);
    EXPECT_EQ(m_Manager->GetWindZoneInterface(plain), nullptr);
}

TEST_F(WindManagerTest, DirectionalZonesActEverywhereAlongTheirForwardAxis)
{
    // Turned 90 degrees about y: forward is +x.
    TestWindZone& zone = AddZone(kWindZoneDirectional, Vector3f(0, 0, 0), Quaternionf(0, 0.70710677f, 0, 0.70710677f));
    zone.main = 2.0f;
    zone.turbulence = 0.5f;
    zone.radius = 0.001f;  // ignored
    const AABB far(Vector3f(0, 0, 1000), Vector3f(1, 1, 1));
    Vector4f force;
    ASSERT_TRUE(WindManager::ComputeWindForce(zone, far, force));
    ExpectNearVector(Vector3f(1, 0, 0), force.xyz());
    // Here w is the main strength; in the pulsed result below it is the turbulence, 0.5.
    EXPECT_EQ(force.w, 2.0f);
    ExpectNearVector(Vector3f(2, 0, 0), m_Manager->ComputeWindVector(far, kWindZoneDirectional));
    EXPECT_EQ(m_Manager->ComputeWindVector(far, kWindZoneSpherical), Vector3f::zero);

    // Pulse magnitude 0: exactly 1.
    const Vector4f pulsed = WindManager::ComputePulsedWindForce(zone, far, 12.5f);
    ExpectNearVector(Vector3f(2, 0, 0), pulsed.xyz());
    EXPECT_EQ(pulsed.w, 0.5f);
}

TEST_F(WindManagerTest, PulseFollowsTimeAndTheBoxPositionAlongXAndZ)
{
    TestWindZone& zone = AddZone(kWindZoneDirectional, Vector3f::zero);
    zone.pulseMagnitude = 1.0f;
    zone.pulseFrequency = 0.5f;
    // With turbulence 1 and a directional zone, w is the bare pulse, since no falloff scales it.
    zone.turbulence = 1.0f;
    // Phase 0: 1 + 3 * 0.333.
    EXPECT_FLOAT_EQ(WindManager::ComputePulsedWindForce(zone, AABB(), 0.0f).w, 1.999f);

    auto pulseAt = [](float phase) {
        return 1.0f + (std::cos(phase) + std::cos(0.375f * phase) + std::cos(0.05f * phase)) * 0.333f;
    };
    const AABB shifted(Vector3f(10, 0, 0), Vector3f(1, 1, 1));
    // Centre x 10 gives phase 0.1 x 10 = 1 and a pulse near 1.822.
    EXPECT_NEAR(WindManager::ComputePulsedWindForce(zone, shifted, 0.0f).w, pulseAt(1.0f), 1e-5f);
    const AABB shiftedZ(Vector3f(0, 0, 10), Vector3f(1, 1, 1));
    // Centre z 10 adds 1 and time adds 2 x pi x 0.5 = pi, so the phase is about 4.14 and the pulse
    // near 1.152.
    EXPECT_NEAR(WindManager::ComputePulsedWindForce(zone, shiftedZ, 2.0f).w, pulseAt(1.0f + 3.1415927f), 1e-5f);
}

TEST_F(WindManagerTest, SphericalZonesFallOffToTheirRadiusAndPointAtTheBoxUpperQuarter)
{
    TestWindZone& zone = AddZone(kWindZoneSpherical, Vector3f(0, 0, 0));
    zone.radius = 4.0f;
    zone.main = 3.0f;
    zone.turbulence = 2.0f;

    // Squared distance equal to the radius squared: falloff 0, no effect.
    const AABB edge(Vector3f(5, 0, 0), Vector3f(1, 1, 1));
    // Marker values show that a false return leaves the out-record as it was.
    Vector4f untouched(9, 9, 9, 9);
    EXPECT_FALSE(WindManager::ComputeWindForce(zone, edge, untouched));
    EXPECT_EQ(untouched, Vector4f(9, 9, 9, 9));
    EXPECT_EQ(WindManager::ComputePulsedWindForce(zone, edge, 0.0f), Vector4f::zero);

    // Half the radius away: falloff 0.75 scales the pulsed force but not the wind vector.
    const AABB near(Vector3f(3, -2, 0), Vector3f(1, 4, 1));  // target point (3, 0, 0)
    Vector4f force;
    // The box spans x 2 to 4, so its nearest point is 2 away: 1 - 4 / 16 = 0.75.
    ASSERT_TRUE(WindManager::ComputeWindForce(zone, near, force));
    ExpectNearVector(Vector3f(1, 0, 0), force.xyz());
    const Vector4f pulsed = WindManager::ComputePulsedWindForce(zone, near, 0.0f);
    ExpectNearVector(Vector3f(3 * 0.75f, 0, 0), pulsed.xyz());
    EXPECT_FLOAT_EQ(pulsed.w, 2.0f * 0.75f);
    // ComputeWindVector uses the zone's reach only as a yes or no, so the full strength 3 comes
    // back.
    ExpectNearVector(Vector3f(3, 0, 0), m_Manager->ComputeWindVector(near, kWindZoneSpherical));
    EXPECT_EQ(m_Manager->ComputeWindVector(near, kWindZoneDirectional), Vector3f::zero);

    // A box around the zone: falloff 1. A zone exactly at the target point gives no direction.
    const AABB around(Vector3f(0, 0, 0), Vector3f(2, 2, 2));
    EXPECT_FLOAT_EQ(WindManager::ComputePulsedWindForce(zone, around, 0.0f).w, 2.0f);
    // Top 1 and bottom -3 give a height of 4, and a quarter of it lifts the target from the
    // centre's -1 to 0.
    const AABB onTarget(Vector3f(0, -1, 0), Vector3f(1, 2, 1));  // target (0, 0, 0)
    const Vector4f still = WindManager::ComputePulsedWindForce(zone, onTarget, 0.0f);
    EXPECT_EQ(still.xyz(), Vector3f::zero);
    EXPECT_FLOAT_EQ(still.w, 2.0f);
}

TEST_F(WindManagerTest, TotalsSumEveryZoneAndDestructionUnlinksThem)
{
    TestWindZone& a = AddZone(kWindZoneDirectional, Vector3f::zero);
    TestWindZone& b = AddZone(kWindZoneSpherical, Vector3f(0, 0, -1));
    a.main = 1.0f;
    b.main = 1.0f;
    b.radius = 10.0f;
    const AABB box(Vector3f(0, -0.5f, 1), Vector3f(0, 2, 0));  // b's target point (0, 0.5, 1)
    // Both zones have pulse magnitude 0, so the level time read inside does not matter and the
    // expected sum can use time 0.
    const Vector4f total = m_Manager->ComputeTotalWindForce(box);
    const Vector4f expected = WindManager::ComputePulsedWindForce(a, box, 0.0f) +
        WindManager::ComputePulsedWindForce(b, box, 0.0f);
    ExpectNearVector(expected.xyz(), total.xyz());
    // Zone a gives z 1. Zone b is 2 from the box, so its falloff is 1 - 4 / 100 = 0.96, and its
    // direction has z 2 / 2.06, which adds about 0.93.
    EXPECT_GT(total.z, 1.0f);

    const IWind* gone = m_Manager;
    delete m_Manager;
    m_Manager = nullptr;
    // The do-nothing service is back: no zones, no wind.
    EXPECT_NE(&GetWindModule(), gone);
    // The do-nothing service's head is unlinked, so next is null, whereas an empty manager's head
    // points at itself.
    EXPECT_EQ(GetWindModule().GetWindZones().next, nullptr);
    EXPECT_EQ(GetWindModule().ComputeTotalWindForce(box).z, 0.0f);
    // The manager's destructor cleared both nodes' links, so the zones can later be destroyed
    // without touching the dead list.
    EXPECT_FALSE(a.node.IsInList());
    EXPECT_FALSE(b.node.IsInList());
    m_Manager = new WindManager();
}

TEST_F(WindManagerTest, PulsedForceScalesTheDirectionByMainThenByPulseAndFalloff)
{
    // Values where (direction x main) x factor and direction x (main x factor) round apart.
    struct Case
    {
        int32_t mode;
        Quaternionf rotation;
    };
    // The second rotation is about 36.87 degrees about y, which turns forward to (0.6, 0, 0.8),
    // the same direction the spherical zone has towards (3, 0, 4).
    const Case cases[] = {{kWindZoneSpherical, Quaternionf()},
        {kWindZoneDirectional, Quaternionf(0, 0.31622777f, 0, 0.9486833f)}};
    const AABB box(Vector3f(3, 0, 4), Vector3f(0, 0, 0));  // the spherical zone's target, 5 away
    for (const Case& c : cases)
    {
        TestWindZone& zone = AddZone(c.mode, Vector3f::zero, c.rotation);
        zone.radius = 10.0f;
        zone.main = 1.75f;
        zone.pulseMagnitude = 0.5f;
        // Grouped as in ComputePulsedWindForce, because the comparison below is exact and another
        // order could round differently. The phase is 0.7 and the pulse about 1.4545.
        const float phase = (0.1f * 3.0f + 0.0f) + 0.1f * 4.0f;
        const float pulse = 1.0f +
            0.5f * ((std::cos(phase) + std::cos(0.375f * phase)) + std::cos(0.05f * phase)) * 0.333f;
        Vector3f direction;
        float factor = pulse;
        if (c.mode == kWindZoneSpherical)
        {
            direction = box.GetCenter() / Magnitude(box.GetCenter());
            factor = pulse * 0.75f;
        }
        else
        {
            const Vector3f forward = zone.transform->TransformDirection(Vector3f(0, 0, 1));
            direction = forward / Magnitude(forward);
        }
        const Vector3f expected = direction * zone.main * factor;
        // Without a difference between the two orders, the exact check below would prove nothing
        // about the order.
        ASSERT_NE(expected, direction * (zone.main * factor)) << "mode " << c.mode;
        const Vector4f force = WindManager::ComputePulsedWindForce(zone, box, 0.0f);
        EXPECT_EQ(force.xyz(), expected) << "mode " << c.mode;
        EXPECT_EQ(force.w, 0.0f);
    }
}
