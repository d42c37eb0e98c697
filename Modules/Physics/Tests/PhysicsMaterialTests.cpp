// Materials of 3D colliders: friction and bounciness change what bodies do, combine modes pick
// which side counts, the project's default material is the kit's first one, and stored materials
// read back (also from damaged bytes) with their values in range.
#include <cmath>
#include <random>

#include "Modules/Physics/PhysicMaterial.h"
#include "Modules/Physics/PhysicsModuleImpl.h"
#include "Modules/Physics/Tests/PhysicsTestSupport.h"
#include "Modules/Physics2D/Tests/StoredLayouts2D.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Testing/FuzzSupport.h"
#include "Testing/LogCapture.h"

using namespace PhysicsTests;

namespace
{
    // One friction value serves both the static and the dynamic coefficient. The combine modes are
    // plain integers with PhysX's numbering, where 0 is the average.
    struct MaterialValues
    {
        float friction = PhysicMaterial::kDefaultFriction;
        float bounciness = 0.0f;
        int32_t frictionCombine = 0;
        int32_t bounceCombine = 0;
    };

    // Owns the materials made through Material(): they are recorded in m_Materials and destroyed
    // in TearDown, so a test that destroys one itself has to take it out of the list first.
    class PhysicsMaterialTest : public PhysicsTest
    {
    protected:
        void TearDown() override
        {
            // The order matters: the manager lets go of its default first, then the objects with
            // their colliders go, and only then the materials that both could refer to.
            Manager().SetDefaultMaterial(0);
            DestroyRoots();
            for (PhysicMaterial* material : m_Materials)
                Object::DestroyObject(material);
            m_Materials.clear();
            PhysicsTest::TearDown();
        }
        // A material of the values; null asks for none (the default one).
        PhysicMaterial* Material(const MaterialValues* values)
        {
            if (!values)
                return nullptr;
            // Reset gives the fresh object its defaults before the chosen values are written over
            // them.
            PhysicMaterial* material = Produce<PhysicMaterial>();
            material->Reset();
            material->SetDynamicFriction(values->friction);
            material->SetStaticFriction(values->friction);
            material->SetBounciness(values->bounciness);
            material->SetFrictionCombine(values->frictionCombine);
            material->SetBounceCombine(values->bounceCombine);
            m_Materials.push_back(material);
            return material;
        }
        // Turns "no material" into instance ID 0, the value that SetMaterial and
        // SetDefaultMaterial take to mean the default.
        static int32_t IdOf(const PhysicMaterial* material) { return material ? material->GetInstanceID() : 0; }
        // A wide static floor with its top at y = 0.
        void Floor(const MaterialValues* values)
        {
            // The box is 1 m high and centred at -0.5, which puts its top at 0. Its 60 m width
            // leaves 30 m on each side, far more than the longest slide of 6 m.
            GameObject& floor = NewObject("floor", nullptr, Vector3f(0, -0.5f, 0));
            AddBox(floor, Vector3f(60, 1, 60)).SetMaterial(IdOf(Material(values)));
            Wake(floor);
        }
        Rigidbody& Body(GameObject& go, Collider& collider, const MaterialValues* values)
        {
            // The collider gets its material and the object its body before the object is woken,
            // so the first step already runs with both.
            collider.SetMaterial(IdOf(Material(values)));
            Rigidbody& body = Add<Rigidbody>(go);
            Wake(go);
            return body;
        }

        std::vector<PhysicMaterial*> m_Materials;
    };
}

TEST_F(PhysicsMaterialTest, FrictionAndItsCombineModeDecideHowFarABoxSlides)
{
    const MaterialValues ice{0.0f, 0.0f, 0, 0};
    const MaterialValues rubber{1.0f, 0.0f, 0, 0};
    // Only the floor asks for the minimum. PhysX lets the higher mode of a pair win (average,
    // minimum, multiply, maximum in rising order), so the result is min(0, 0.6) = 0 although the
    // box asks for the average.
    const MaterialValues iceMin{0.0f, 0.0f, int32_t(physx::PxCombineMode::eMIN), 0};
    struct Case
    {
        const char* name;
        const MaterialValues* floor;
        const MaterialValues* box;
        float low, high;
    };
    // 5 m/s for 1.2 s: 6 m without friction; friction mu stops the box after 5 / (9.81 mu) s.
    const Case cases[] = {
        {"ice on ice", &ice, &ice, 5.8f, 6.1f},
        {"rubber on rubber", &rubber, &rubber, 0.9f, 1.7f},
        {"ice under the default averages to 0.3", &ice, nullptr, 3.3f, 4.5f},
        {"ice taking the smaller", &iceMin, nullptr, 5.8f, 6.1f},
        {"the default on both", nullptr, nullptr, 1.6f, 2.9f},
    };
    // With deceleration mu x 9.81, rubber stops after 25 / 19.62 = 1.27 m and the default 0.6
    // after 2.12 m. At the averaged 0.3 the box would need 1.7 s to stop, so it is still moving at
    // 1.2 s, after 6 - 2.12 = 3.88 m.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DestroyRoots();
        Floor(c.floor);
        GameObject& go = NewObject("box", nullptr, Vector3f(0, 0.5f, 0));
        Rigidbody& body = Body(go, AddBox(go, Vector3f(1, 1, 1)), c.box);
        // A few steps let the box come to rest on the floor before it is pushed, so friction acts
        // from the start of the slide.
        for (int i = 0; i < 5; ++i)
            Step();
        body.SetVelocity(Vector3f(5, 0, 0));
        for (int i = 0; i < 60; ++i)
            Step();
        // The box started at x = 0, so its position is the distance it slid.
        const float x = body.GetPosition().x;
        EXPECT_GT(x, c.low);
        EXPECT_LT(x, c.high);
    }
}

TEST_F(PhysicsMaterialTest, BouncinessAndItsCombineModeDecideHowHighABallRebounds)
{
    // All four share the default friction of 0.6; bounciness and its combine mode are what differ.
    const MaterialValues dead{0.6f, 0.0f, 0, 0};
    const MaterialValues half{0.6f, 0.5f, 0, 0};
    const MaterialValues full{0.6f, 1.0f, 0, 0};
    const MaterialValues fullMax{0.6f, 1.0f, 0, int32_t(physx::PxCombineMode::eMAX)};
    struct Case
    {
        const char* name;
        const MaterialValues* floor;
        const MaterialValues* ball;
        // When set, neither collider names a material and the full one is made the manager's
        // default instead.
        bool asDefault;
        float low, high;
    };
    // Dropped 2.5 m onto the floor: a rebound of about bounciness^2 x 2.5.
    const Case cases[] = {
        {"dead", &dead, &dead, false, -1.0f, 0.1f},
        {"half", &half, &half, false, 0.35f, 1.0f},
        {"full", &full, &full, false, 2.1f, 2.7f},
        {"full under a dead ball averages to half", &full, &dead, false, 0.35f, 1.0f},
        {"full taking the larger", &fullMax, &dead, false, 2.1f, 2.7f},
        {"full as the project's default", nullptr, nullptr, true, 2.1f, 2.7f},
    };
    // Half on half gives 0.25 x 2.5 = 0.63 m. Full and dead average to 0.5 and so rebound as high
    // as half on half, while the maximum of the two keeps the whole 2.5 m.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DestroyRoots();
        // Set in each case, with 0 where it is not under test, so that no case inherits the
        // default of the one before.
        Manager().SetDefaultMaterial(c.asDefault ? IdOf(Material(&full)) : 0);
        Floor(c.floor);
        GameObject& go = NewObject("ball", nullptr, Vector3f(0, 3.0f, 0));
        Rigidbody& body = Body(go, AddSphere(go, 0.5f), c.ball);
        // Heights count only once the ball has moved upwards; otherwise the 2.5 m it was dropped
        // from would be taken for the rebound. The flag stays set afterwards, so the top of the
        // arc is included.
        bool rising = false;
        float highest = -1.0f;
        // The fall takes about 0.7 s and a full rebound as long again, so 150 steps of 0.02 s
        // reach well past the highest point.
        for (int i = 0; i < 150; ++i)
        {
            Step();
            rising = rising || body.GetVelocity().y > 0.05f;
            if (rising)
                highest = std::max(highest, body.GetPosition().y - 0.5f);
        }
        EXPECT_GT(highest, c.low);
        EXPECT_LT(highest, c.high);
    }
}

TEST_F(PhysicsMaterialTest, TheDefaultMaterialIsTheKitsFirstAndAChangedMaterialReachesItsShapes)
{
    // The same pointer is checked throughout: choosing a default writes its values into this one
    // kit material and does not replace it, so shapes that already use it follow along.
    physx::PxMaterial* kit = PhysicsManager::GetKitDefaultMaterial();
    ASSERT_NE(nullptr, kit);
    const MaterialValues bouncy{2.0f, 0.75f, int32_t(physx::PxCombineMode::eMULTIPLY),
        int32_t(physx::PxCombineMode::eMAX)};
    PhysicMaterial* material = Material(&bouncy);
    Manager().SetDefaultMaterial(material->GetInstanceID());
    EXPECT_EQ(material, Manager().GetResolvedDefaultMaterial());
    EXPECT_FLOAT_EQ(2.0f, kit->getDynamicFriction());
    EXPECT_FLOAT_EQ(0.75f, kit->getRestitution());
    EXPECT_EQ(physx::PxCombineMode::eMULTIPLY, kit->getFrictionCombineMode());
    // The default follows its material's changes.
    material->SetBounciness(0.25f);
    EXPECT_FLOAT_EQ(0.25f, kit->getRestitution());
    Manager().SetDefaultMaterial(0);
    EXPECT_EQ(nullptr, Manager().GetResolvedDefaultMaterial());
    // Without a material the kit's default returns to friction 0.6, no bounce and averaging, with
    // nothing left of the values copied before.
    EXPECT_FLOAT_EQ(0.6f, kit->getDynamicFriction());
    EXPECT_FLOAT_EQ(0.6f, kit->getStaticFriction());
    EXPECT_FLOAT_EQ(0.0f, kit->getRestitution());
    EXPECT_EQ(physx::PxCombineMode::eAVERAGE, kit->getRestitutionCombineMode());
    // A stored reference naming an object of another class resolves to no material.
    Manager().SetDefaultMaterial(material->GetInstanceID());
    GameObject& foreign = NewObject("not a material");
    Manager().SetDefaultMaterial(foreign.GetInstanceID());
    EXPECT_EQ(nullptr, Manager().GetResolvedDefaultMaterial());
    EXPECT_FLOAT_EQ(0.6f, kit->getDynamicFriction());
    EXPECT_FLOAT_EQ(0.0f, kit->getRestitution());
    Manager().SetDefaultMaterial(0);

    // A collider's own material goes on its shape; clearing it puts the default back; the module
    // answers the reference.
    GameObject& go = NewObject("box");
    BoxCollider& box = AddBox(go, Vector3f(1, 1, 1));
    Wake(go);
    box.SetMaterial(material->GetInstanceID());
    physx::PxMaterial* onShape = nullptr;
    // getMaterials returns how many pointers it wrote; a box shape has a single material.
    ASSERT_EQ(1u, box.GetShape()->getMaterials(&onShape, 1, 0));
    EXPECT_EQ(material->GetKitMaterial(), onShape);
    EXPECT_EQ(material->GetInstanceID(), GetPhysicsModule().GetColliderMaterial(box));
    material->SetDynamicFriction(1.5f);
    // onShape is not fetched again: the shape refers to the material's own kit object, which
    // changes in place.
    EXPECT_FLOAT_EQ(1.5f, onShape->getDynamicFriction());
    box.SetMaterial(0);
    ASSERT_EQ(1u, box.GetShape()->getMaterials(&onShape, 1, 0));
    EXPECT_EQ(kit, onShape);
    // A material gone before its shapes leaves them working.
    box.SetMaterial(material->GetInstanceID());
    // Emptied before the destruction, or TearDown would destroy the same material a second time.
    m_Materials.clear();
    Object::DestroyObject(material);
    for (int i = 0; i < 3; ++i)
        Step();
    // The collider still names the destroyed material; on rebuilding, that reference resolves to
    // nothing and the shape gets the kit's default.
    box.Recreate();
    ASSERT_EQ(1u, box.GetShape()->getMaterials(&onShape, 1, 0));
    EXPECT_EQ(kit, onShape);
}

TEST_F(PhysicsMaterialTest, StoredMaterialsReadBackAndDamagedOnesStayInRange)
{
    const MaterialValues values{0.25f, 0.5f, 1, 3};
    PhysicMaterial& stored = *Material(&values);
    // Static friction is set apart from dynamic, so a mix-up of the two fields would show on
    // reading.
    stored.SetStaticFriction(0.75f);
    TypeTree tree(kMemTypeTree);
    Physics2DTests::BuildTypeTree(stored, 0, tree);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToVector(stored, bytes);
    const std::vector<uint8_t> seed(bytes.begin(), bytes.end());
    auto read = [&](const std::vector<uint8_t>& data) {
        PhysicMaterial* material = Produce<PhysicMaterial>();
        m_Materials.push_back(material);
        // Fields that the reader cannot fill from short data keep the values set here.
        material->Reset();
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        buffer.assign(data.begin(), data.end());
        MemoryCacheReader source(buffer);
        SafeBinaryRead reader;
        reader.Setup(tree.Root(), 0, int64_t(buffer.size()), 0, kMemBaseObject);
        reader.InitRead(source);
        material->VirtualTransfer(reader);
        material->CheckConsistency();
        material->AwakeFromLoad(0);
        return material;
    };
    const PhysicMaterial& back = *read(seed);
    EXPECT_FLOAT_EQ(0.25f, back.GetDynamicFriction());
    EXPECT_FLOAT_EQ(0.75f, back.GetStaticFriction());
    EXPECT_FLOAT_EQ(0.5f, back.GetBounciness());
    EXPECT_EQ(1, back.GetFrictionCombine());
    EXPECT_EQ(3, back.GetBounceCombine());

    // Truncated bytes are reported by the reader; the values keep their defaults or what was read.
    LogCapture log;
    // A fixed seed repeats the same 300 inputs, so the run number in a failure message is enough
    // to find its bytes again.
    std::mt19937 random(134);
    for (int run = 0; run < 300; ++run)
    {
        std::vector<uint8_t> data = seed;
        // Every fifth run cuts the data to between 0 and size - 1 bytes, so at least one byte is
        // missing; the others keep their turn for mutation.
        if (run % 5 == 4)
            data.resize(size_t(random() % seed.size()));
        else
            fuzz_support::Mutate(data, random);
        PhysicMaterial& material = *read(data);
        // Comparisons with NaN are false, so these range checks reject NaN as well. Infinity would
        // pass the friction check and is caught by isfinite on the kit's value below.
        EXPECT_TRUE(material.GetDynamicFriction() >= 0.0f && material.GetStaticFriction() >= 0.0f) << run;
        EXPECT_TRUE(material.GetBounciness() >= 0.0f && material.GetBounciness() <= 1.0f) << run;
        EXPECT_TRUE(material.GetFrictionCombine() >= 0 && material.GetFrictionCombine() <= 3) << run;
        EXPECT_TRUE(material.GetBounceCombine() >= 0 && material.GetBounceCombine() <= 3) << run;
        physx::PxMaterial* kit = material.GetKitMaterial();
        ASSERT_NE(nullptr, kit) << run;
        EXPECT_TRUE(std::isfinite(kit->getDynamicFriction())) << run;
    }
}
