// A small 3D scene written with the serialized-file writer and loaded back: a mesh floor, a box and
// a character controller, which then walks over the floor into the box and reports both.
#include <algorithm>
#include <string>
#include <vector>

#include "Modules/Physics/Tests/PhysicsSceneFileFixture.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeManager.h"

using namespace PhysicsTests;

namespace
{
    // Names the colliders of "OnControllerColliderHit".
    class SceneHitProbe : public Component
    {
        LUDEX_DECLARE_OBJECT(SceneHitProbe, Component)
    public:
        SceneHitProbe(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
        static void InitializeClass()
        {
            // Routes the message to OnHit for this type. The class registration below passes this
            // function as its initialization hook.
            GetMessageHandler().RegisterMessageCallback(TypeOf<SceneHitProbe>(), kOnControllerColliderHit, &OnHit,
                kOnControllerColliderHit.parameterType);
        }
        // Static because the callback ignores which component received the message. It outlives
        // each test, so the fixture clears it in SetUp.
        static std::vector<std::string> s_Hits;

    private:
        static void OnHit(void*, int32_t, MessageArgument& argument)
        {
            const ControllerColliderHit* hit = argument.GetData<ControllerColliderHit*>();
            // A hit without a collider is recorded as an empty name, which would make the final
            // comparison fail instead of passing unnoticed.
            const std::string name = hit->collider ? hit->collider->GetGameObject().GetName() : "";
            // Repeated contacts are dropped, so the list holds each name once, in order of first
            // contact, however many moves are made.
            if (std::find(s_Hits.begin(), s_Hits.end(), name) == s_Hits.end())
                s_Hits.push_back(name);
        }
    };
    std::vector<std::string> SceneHitProbe::s_Hits;

    LUDEX_IMPLEMENT_CLASS_FULL(SceneHitProbe, Component, 955304, "", &ProduceObjectOfType<SceneHitProbe>, false, false,
        &SceneHitProbe::InitializeClass, nullptr, nullptr)

    class PhysicsSceneFileWalkTest : public PhysicsSceneFileTest
    {
    protected:
        void SetUp() override
        {
            PhysicsSceneFileTest::SetUp();
            SceneHitProbe::s_Hits.clear();
        }
    };
}

TEST_F(PhysicsSceneFileWalkTest, AWrittenSceneLoadsAndTheControllerWalksIntoTheBox)
{
    const LoadedPhysicsScene scene = WriteAndLoadScene();
    GameObject* loadedFloor = scene.floor;
    GameObject* loadedPlayer = scene.player;
    // Pointers are checked with ASSERT because the lines after them dereference them; plain values
    // use EXPECT so that one mismatch doesn't hide the others.
    ASSERT_NE(nullptr, loadedFloor);
    ASSERT_NE(nullptr, loadedPlayer);
    MeshCollider* mesh = loadedFloor->QueryComponent<MeshCollider>();
    ASSERT_NE(nullptr, mesh);
    ASSERT_NE(nullptr, mesh->GetSharedMesh());
    EXPECT_STREQ("floor mesh", mesh->GetSharedMesh()->GetName());
    ASSERT_NE(nullptr, mesh->GetShape());
    CharacterController* walker = loadedPlayer->QueryComponent<CharacterController>();
    ASSERT_NE(nullptr, walker);
    EXPECT_FLOAT_EQ(0.4f, walker->GetRadius());
    EXPECT_FLOAT_EQ(0.25f, walker->GetStepOffset());
    EXPECT_FLOAT_EQ(50.0f, walker->GetSlopeLimit());
    EXPECT_EQ(Vector3f(0, 0.1f, 0), walker->GetCenter());
    ASSERT_NE(nullptr, walker->GetKitController());
    // The box's material came with the file: the box's reference resolves to it and its shape has
    // the material's kit material.
    ASSERT_NE(nullptr, scene.material);
    EXPECT_STREQ("box material", scene.material->GetName());
    EXPECT_FLOAT_EQ(0.2f, scene.material->GetDynamicFriction());
    EXPECT_FLOAT_EQ(0.5f, scene.material->GetBounciness());
    EXPECT_EQ(int32_t(physx::PxCombineMode::eMAX), scene.material->GetBounceCombine());
    BoxCollider* box = scene.box ? scene.box->QueryComponent<BoxCollider>() : nullptr;
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(scene.material->GetInstanceID(), box->GetMaterial());
    physx::PxMaterial* onShape = nullptr;
    // getMaterials returns how many pointers it wrote, so 1 shows that onShape was filled.
    ASSERT_EQ(1u, box->GetShape()->getMaterials(&onShape, 1, 0));
    // Comparing pointers proves the shape uses the loaded material itself, not another one with
    // equal values.
    EXPECT_EQ(scene.material->GetKitMaterial(), onShape);
    EXPECT_FLOAT_EQ(0.5f, onShape->getRestitution());

    // Added only after loading, so the probe is not part of the file or of the object count
    // checked there, but before the first move, so no contact is missed.
    AddComponent(*loadedPlayer, TypeOf<SceneHitProbe>());
    int32_t flags = 0;
    // 100 steps of 0.05 would carry the player 5 units, well past the 3.1 to the box, which it
    // reaches after about 62. The downward part keeps it pressed to the floor. Flags are combined
    // over all steps because each Move reports only its own contacts.
    for (int i = 0; i < 100; ++i)
        flags |= walker->Move(Vector3f(0.05f, -0.05f, 0));
    EXPECT_TRUE(flags & CharacterController::kCollidedBelow);
    EXPECT_TRUE(flags & CharacterController::kCollidedSides);
    const Vector3f at = loadedPlayer->QueryTransform()->GetPosition();
    // Box centre minus its half width minus the controller's radius gives 3.1. An unobstructed
    // walk would end near 5, far outside the tolerance.
    EXPECT_NEAR(4.0f - 0.5f - 0.4f, at.x, 0.1f);
    // The order matters: the player touches the floor on its way before it reaches the box. Any
    // further collider, or an empty name, would fail here.
    EXPECT_EQ((std::vector<std::string>{"floor", "box"}), SceneHitProbe::s_Hits);
}
