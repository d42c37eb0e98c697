// The 3D physics internal calls as compiled scripts reach them: resolved by name after the
// registration list ran, called with managed wrappers and values by address.
#include <string>

#include "Managed/Corlib/Corlib.h"
#include "Modules/Physics/CharacterController.h"
#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/Tests/PhysicsMeshFixtures.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Platform/Ostrel/Ostrel.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/Ostrel/ScriptingHandles_Ostrel.h"

using namespace PhysicsTests;

namespace
{
    const char* const kPhysicsCalls[] = {"LudexEngine.Rigidbody::get_velocity_Injected",
        "LudexEngine.Rigidbody::set_velocity_Injected", "LudexEngine.Rigidbody::get_angularVelocity_Injected",
        "LudexEngine.Rigidbody::set_angularVelocity_Injected", "LudexEngine.Rigidbody::set_useGravity",
        "LudexEngine.Rigidbody::set_isKinematic", "LudexEngine.Rigidbody::get_position_Injected",
        "LudexEngine.Rigidbody::set_position_Injected", "LudexEngine.Rigidbody::get_rotation_Injected",
        "LudexEngine.Rigidbody::set_rotation_Injected", "LudexEngine.Rigidbody::MovePosition_Injected",
        "LudexEngine.Rigidbody::MoveRotation_Injected", "LudexEngine.Rigidbody::AddForce_Injected",
        "LudexEngine.Collider::get_enabled", "LudexEngine.Collider::set_enabled", "LudexEngine.Collider::set_isTrigger",
        "LudexEngine.CharacterController::Move_Injected", "LudexEngine.CharacterController::get_velocity_Injected",
        "LudexEngine.CharacterController::get_collisionFlags", "LudexEngine.BoxCollider::get_center_Injected",
        "LudexEngine.BoxCollider::set_center_Injected", "LudexEngine.BoxCollider::set_size_Injected",
        "LudexEngine.PhysicsScene::Internal_RaycastTest_Injected",
        "LudexEngine.PhysicsScene::Internal_Raycast_Injected",
        "LudexEngine.PhysicsScene::Internal_RaycastNonAlloc_Injected",
        "LudexEngine.Physics::get_defaultPhysicsScene_Injected", "LudexEngine.Physics::Internal_RaycastAll_Injected",
        "LudexEngine.Physics::OverlapSphere_Internal_Injected"};

    class PhysicsBindingsTest : public PhysicsMeshTest
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureManagedRuntimeStarted(); }
        void SetUp() override
        {
            PhysicsMeshTest::SetUp();
            m_Mono = Produce<MonoManager>();
            dynamic_array<core::string> names(kMemTempAlloc);
            names.push_back(core::string("LudexEngine.dll"));
            names.push_back(core::string("LudexEngine.CoreModule.dll"));
            dynamic_array<int32_t> types(kMemTempAlloc);
            types.push_back(0);
            types.push_back(2);
            m_Mono->SetAssemblyList(names, types);
            m_Mono->AwakeFromLoad(0);
        }
        void TearDown() override
        {
            PhysicsMeshTest::TearDown();
            Object::DestroyObject(m_Mono);
        }
        template<typename Fn>
        static Fn ICall(const char* name)
        {
            return reinterpret_cast<Fn>(const_cast<void*>(ostrel_aot_resolve_icall(name)));
        }
        // "Class: message" of the managed exception the action raised, or "(none)".
        template<typename Action>
        static std::string Raised(Action&& action)
        {
            try
            {
                action();
            }
            catch (const ostrel::ManagedException& exception)
            {
                ScriptingObjectPtr object = FromOstrel(exception.Get());
                const core::string message = ScriptingApi::StringToUTF8(static_cast<ScriptingStringPtr>(
                    FromOstrel(static_cast<System::Exception*>(exception.Get())->_message.Get())));
                return std::string(ScriptingApi::ClassName(ScriptingApi::ObjectClass(object))) + ": " +
                    std::string(message.c_str(), message.size());
            }
            return "(none)";
        }
        static ScriptingObjectPtr Wrap(Object* object) { return Scripting::GetManagedWrapper(object); }

        MonoManager* m_Mono = nullptr;
    };
}

TEST_F(PhysicsBindingsTest, EveryCallResolvesByNameAndReachesItsComponent)
{
    EXPECT_EQ(28u, sizeof(kPhysicsCalls) / sizeof(kPhysicsCalls[0]));
    for (const char* name : kPhysicsCalls)
        EXPECT_NE(nullptr, ostrel_aot_resolve_icall(name)) << name;

    Manager().SetGravity(Vector3f(0, 0, 0));
    GameObject& go = NewObject("ball");
    AddBox(go, Vector3f(1, 1, 1));
    Rigidbody& body = Add<Rigidbody>(go);
    Wake(go);
    ScriptingObjectPtr self = Wrap(&body);
    const Vector3f velocity(1, 2, 3);
    ICall<void (*)(ScriptingObjectPtr, const Vector3f*)>(
        "LudexEngine.Rigidbody::set_velocity_Injected")(self, &velocity);
    Vector3f read;
    ICall<void (*)(ScriptingObjectPtr, Vector3f*)>("LudexEngine.Rigidbody::get_velocity_Injected")(self, &read);
    EXPECT_EQ(velocity, read);
    ICall<void (*)(ScriptingObjectPtr, uint8_t)>("LudexEngine.Rigidbody::set_isKinematic")(self, 2);
    EXPECT_TRUE(body.GetIsKinematic());

    // The trigger switch reaches the mesh collider's own rule.
    GameObject& floor = NewObject("floor", nullptr, Vector3f(0, -5, 0));
    MeshCollider& mesh = Add<MeshCollider>(floor);
    mesh.SetSharedMesh(&FloorMesh(10.0f));
    Wake(floor);
    LogCapture log;
    ICall<void (*)(ScriptingObjectPtr, uint8_t)>("LudexEngine.Collider::set_isTrigger")(Wrap(&mesh), 1);
    EXPECT_TRUE(log.Contains("Triggers on concave MeshColliders are not supported"));
    EXPECT_FALSE(mesh.GetIsTrigger());

    // The controller moves and reports.
    GameObject& player = NewObject("player", nullptr, Vector3f(0, -3.9f, 0));
    CharacterController& controller = Add<CharacterController>(player);
    Wake(player);
    const Vector3f down(0, -1, 0);
    const int32_t flags = ICall<int32_t (*)(ScriptingObjectPtr, const Vector3f*)>(
        "LudexEngine.CharacterController::Move_Injected")(Wrap(&controller), &down);
    EXPECT_EQ(CharacterController::kCollidedBelow, flags);
    EXPECT_EQ(flags,
        ICall<int32_t (*)(ScriptingObjectPtr)>("LudexEngine.CharacterController::get_collisionFlags")(
            Wrap(&controller)));
}

TEST_F(PhysicsBindingsTest, NullOrDestroyedReceiversRaiseAndChangeNothing)
{
    GameObject& go = NewObject("box");
    BoxCollider& box = AddBox(go, Vector3f(1, 1, 1));
    Wake(go);
    ScriptingObjectPtr wrapper = Wrap(&box);
    ScriptingGCHandle handle;
    handle.AcquireStrong(wrapper);
    DestroyObjectHighLevel(&box);
    EXPECT_EQ("NullReferenceException: ", Raised([&] {
        ICall<void (*)(ScriptingObjectPtr, uint8_t)>("LudexEngine.Collider::set_enabled")(handle.Resolve(), 0);
    }));
    handle.Release();
    const Vector3f value(1, 1, 1);
    for (const char* name : {"LudexEngine.Rigidbody::AddForce_Injected", "LudexEngine.BoxCollider::set_size_Injected",
             "LudexEngine.CharacterController::Move_Injected"})
    {
        EXPECT_EQ("NullReferenceException: ", Raised([&] {
            ICall<void (*)(ScriptingObjectPtr, const Vector3f*, int32_t)>(name)(nullptr, &value, 0);
        })) << name;
    }
}

TEST_F(PhysicsBindingsTest, QueriesFillTheCallersHitsAndListCollidersInOrder)
{
    for (float x : {2.0f, 4.0f, 6.0f})
    {
        GameObject& go = NewObject("target", nullptr, Vector3f(x, 0, 0));
        AddBox(go, Vector3f(1, 1, 1));
        Wake(go);
    }
    int32_t scene = -1;
    ICall<void (*)(int32_t*)>("LudexEngine.Physics::get_defaultPhysicsScene_Injected")(&scene);
    EXPECT_EQ(Manager().GetDefaultPhysicsSceneHandle(), scene);
    const Ray ray(Vector3f(0, 0, 0), Vector3f(1, 0, 0));
    typedef uint8_t (*RaycastTest)(const int32_t*, const Ray*, float, int32_t, int32_t);
    EXPECT_EQ(1,
        ICall<RaycastTest>("LudexEngine.PhysicsScene::Internal_RaycastTest_Injected")(&scene, &ray, 100.0f, -1, 0));
    RaycastHit hit;
    typedef uint8_t (*Raycast)(const int32_t*, const Ray*, float, RaycastHit*, int32_t, int32_t);
    ASSERT_EQ(1,
        ICall<Raycast>("LudexEngine.PhysicsScene::Internal_Raycast_Injected")(&scene, &ray, 100.0f, &hit, -1, 0));
    EXPECT_NEAR(1.5f, hit.distance, 1e-4f);

    // Without the module's RaycastHit class the array cannot be made.
    typedef ScriptingArrayPtr (*RaycastAll)(const int32_t*, const Ray*, float, int32_t, int32_t);
    EXPECT_EQ("ArgumentException: Cannot unmarshal. No scripting class type for element!", Raised([&] {
        ICall<RaycastAll>("LudexEngine.Physics::Internal_RaycastAll_Injected")(&scene, &ray, 100.0f, -1, 0);
    }));
    typedef int32_t (*RaycastNonAlloc)(const int32_t*, const Ray*, ScriptingArrayPtr, float, int32_t, int32_t);
    EXPECT_EQ("ArgumentNullException: Value cannot be null.\nParameter name: raycastHits", Raised([&] {
        ICall<RaycastNonAlloc>(
            "LudexEngine.PhysicsScene::Internal_RaycastNonAlloc_Injected")(&scene, &ray, nullptr, 100.0f, -1, 0);
    }));

    typedef ScriptingArrayPtr (*OverlapSphere)(const int32_t*, const Vector3f*, float, int32_t, int32_t);
    const Vector3f center(3, 0, 0);
    ScriptingArrayPtr found = ICall<OverlapSphere>(
        "LudexEngine.Physics::OverlapSphere_Internal_Injected")(&scene, &center, 1.2f, -1, 0);
    ASSERT_NE(nullptr, found);
    dynamic_array<Collider*> expected(kMemTempAlloc);
    Manager().GetPhysicsQuery().OverlapSphere(scene, center, 1.2f, ~0u, 0, expected);
    ASSERT_EQ(2u, expected.size());
    ASSERT_EQ(2, ScriptingApi::ArrayLength(found));
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(Wrap(expected[i]),
            *static_cast<ScriptingObjectPtr*>(Scripting::GetArrayElementAddress(found, intptr_t(i))))
            << i;
}
