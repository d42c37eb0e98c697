// The 3D physics internal calls as compiled scripts reach them: resolved by name after the
// registration list ran, called with managed wrappers and values by address.
#include <cstring>
#include <string>

#include "Managed/Corlib/Corlib.h"
#include "Managed/LudexEngine.PhysicsModule/PhysicsModule.h"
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
    // Full names in the form the resolver looks up, "Namespace.Class::method". The first test
    // checks the count of 28 as well as each entry: with a comma left out, two neighbouring
    // literals would join into one string, and the count would show it. A name added here needs
    // that number raised too.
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

    // Calls the natives straight through their resolved addresses, with managed wrappers as
    // receivers. Its assembly list names two assemblies and not the physics module, and the query
    // test counts on that: it expects an array of RaycastHit to be impossible to make.
    class PhysicsBindingsTest : public PhysicsMeshTest
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureManagedRuntimeStarted(); }
        void SetUp() override
        {
            PhysicsMeshTest::SetUp();
            m_Mono = Produce<MonoManager>();
            // The two arrays run in parallel: entry i of types belongs to entry i of names, so a
            // name added here needs its type at the same index.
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
            // The base goes first so that the manager still exists while the test's objects are
            // taken down; it is destroyed last, the reverse of SetUp.
            PhysicsMeshTest::TearDown();
            Object::DestroyObject(m_Mono);
        }
        template<typename Fn>
        static Fn ICall(const char* name)
        {
            // Nothing ties Fn to the function registered under the name: the caller has to spell
            // out the native signature, with structs by address and bools as uint8_t. The
            // const_cast is there because reinterpret_cast may not drop const.
            return reinterpret_cast<Fn>(const_cast<void*>(ostrel_aot_resolve_icall(name)));
        }
        // "Class: message" of the managed exception the action raised, or "(none)".
        template<typename Action>
        static std::string Raised(Action&& action)
        {
            // Catches managed exceptions alone; any other C++ exception passes through and fails
            // the test. The "(none)" answer lets a caller compare strings whether or not something
            // was raised.
            try
            {
                action();
            }
            catch (const ostrel::ManagedException& exception)
            {
                ScriptingObjectPtr object = FromOstrel(exception.Get());
                // Reads the _message field itself, not a property that could make up a default
                // text. An exception without a text ends right after the colon and space, as in
                // "NullReferenceException: ".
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
    // No step runs between the write and the read and no axis is frozen, so the velocity must come
    // back exactly, not merely nearly.
    ICall<void (*)(ScriptingObjectPtr, const Vector3f*)>(
        "LudexEngine.Rigidbody::set_velocity_Injected")(self, &velocity);
    Vector3f read;
    ICall<void (*)(ScriptingObjectPtr, Vector3f*)>("LudexEngine.Rigidbody::get_velocity_Injected")(self, &read);
    EXPECT_EQ(velocity, read);
    // Passes 2 instead of 1: a managed bool arrives as a byte, and a value other than 1 that is
    // not zero has to count as true as well.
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
    // The object stands 1.1 above the floor's y of -5 and is asked to go down 1, so its origin
    // would not get there; the contact comes from the part of the controller below its origin.
    const int32_t flags = ICall<int32_t (*)(ScriptingObjectPtr, const Vector3f*)>(
        "LudexEngine.CharacterController::Move_Injected")(Wrap(&controller), &down);
    EXPECT_EQ(CharacterController::kCollidedBelow, flags);
    EXPECT_EQ(flags,
        ICall<int32_t (*)(ScriptingObjectPtr)>("LudexEngine.CharacterController::get_collisionFlags")(
            Wrap(&controller)));
}

// Both ways to have no native object must end alike: a null reference, and a live wrapper whose
// component is gone. The message part is empty in both.
TEST_F(PhysicsBindingsTest, NullOrDestroyedReceiversRaiseAndChangeNothing)
{
    GameObject& go = NewObject("box");
    BoxCollider& box = AddBox(go, Vector3f(1, 1, 1));
    Wake(go);
    ScriptingObjectPtr wrapper = Wrap(&box);
    // The strong handle keeps the wrapper from being collected once its component is destroyed, so
    // the call receives a real managed object whose native side is gone, not a null.
    ScriptingGCHandle handle;
    handle.AcquireStrong(wrapper);
    DestroyObjectHighLevel(&box);
    EXPECT_EQ("NullReferenceException: ", Raised([&] {
        ICall<void (*)(ScriptingObjectPtr, uint8_t)>("LudexEngine.Collider::set_enabled")(handle.Resolve(), 0);
    }));
    handle.Release();
    // A valid value on purpose, so that the null receiver is what raises.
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
    // Unit boxes centred at 2, 4 and 6 span 1.5 to 2.5, 3.5 to 4.5 and 5.5 to 6.5 along x; the
    // distances and counts below follow from that.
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
    // The last three arguments are the distance limit, the layer mask and the trigger setting. As
    // a signed int, -1 has all 32 bits set, the same mask as the ~0u given to the native query
    // further down.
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
    // The caller supplies this array, so a null one is an argument error naming the parameter, not
    // an answer of zero hits.
    EXPECT_EQ("ArgumentNullException: Value cannot be null.\nParameter name: raycastHits", Raised([&] {
        ICall<RaycastNonAlloc>(
            "LudexEngine.PhysicsScene::Internal_RaycastNonAlloc_Injected")(&scene, &ray, nullptr, 100.0f, -1, 0);
    }));

    typedef ScriptingArrayPtr (*OverlapSphere)(const int32_t*, const Vector3f*, float, int32_t, int32_t);
    // A radius of 1.2 around x = 3 covers 1.8 to 4.2: it reaches into the boxes at 2 and 4 and
    // stops short of the third, which begins at 5.5.
    const Vector3f center(3, 0, 0);
    ScriptingArrayPtr found = ICall<OverlapSphere>(
        "LudexEngine.Physics::OverlapSphere_Internal_Injected")(&scene, &center, 1.2f, -1, 0);
    ASSERT_NE(nullptr, found);
    dynamic_array<Collider*> expected(kMemTempAlloc);
    // The native query with the same arguments supplies the expected order, so the loop checks
    // that the managed array keeps it without fixing what that order is.
    Manager().GetPhysicsQuery().OverlapSphere(scene, center, 1.2f, ~0u, 0, expected);
    ASSERT_EQ(2u, expected.size());
    ASSERT_EQ(2, ScriptingApi::ArrayLength(found));
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(Wrap(expected[i]),
            *static_cast<ScriptingObjectPtr*>(Scripting::GetArrayElementAddress(found, intptr_t(i))))
            << i;
}

namespace
{
    namespace Api = LudexEngine::PhysicsModule;

    // The module's managed API over the real natives, as scripts call it.
    class PhysicsManagedApiTest : public PhysicsMeshTest
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureManagedRuntimeStarted(); }
        void SetUp() override
        {
            PhysicsMeshTest::SetUp();
            // Unlike the fixture above, this one names the physics module, so arrays of its hit
            // records can be made.
            m_Mono = Physics2DTests::NewModuleMonoManager("LudexEngine.PhysicsModule.dll");
        }
        void TearDown() override
        {
            PhysicsMeshTest::TearDown();
            Object::DestroyObject(m_Mono);
        }
        template<class T>
        static T* Script(Object& native)
        {
            // A static_cast with no check at run time: T has to be the wrapper's own class or a
            // base of it, or the pointer is misread.
            return static_cast<T*>(ToOstrel(Scripting::GetManagedWrapper(&native)));
        }
        MonoManager* m_Mono = nullptr;
    };
}

TEST_F(PhysicsManagedApiTest, AScriptWalksTheControllerOverTheMeshFloorIntoTheBox)
{
    GameObject& floor = NewObject("floor");
    Add<MeshCollider>(floor).SetSharedMesh(&FloorMesh(20.0f));
    Wake(floor);
    GameObject& wall = NewObject("box", nullptr, Vector3f(3, 1, 0));
    BoxCollider& box = AddBox(wall, Vector3f(1, 1, 1));
    Wake(wall);
    GameObject& player = NewObject("player", nullptr, Vector3f(0, 1.05f, 0));
    CharacterController& native = Add<CharacterController>(player);
    Wake(player);

    Api::BoxCollider* scriptBox = Script<Api::BoxCollider>(box);
    ASSERT_NE(nullptr, scriptBox);
    EXPECT_STREQ("BoxCollider", ScriptingApi::ClassName(ScriptingApi::ObjectClass(Scripting::GetManagedWrapper(&box))));
    // Makes the box reach from the floor to y = 2 and from -2 to 2 in z, a wall across the
    // controller's path. Its x size stays 1, which leaves the near face at 2.5.
    scriptBox->set_size(LudexEngine::Vector3{1, 2, 4});
    EXPECT_EQ(Vector3f(1, 2, 4), box.GetSize());

    Api::CharacterController* controller = Script<Api::CharacterController>(native);
    int32_t flags = 0;
    // 80 moves of 0.05 ask for 4 units in x, past the face at 2.5, so the box has to stop the
    // walk. The downward part presses the controller to the floor, and the flags are gathered
    // because a single move may report fewer contacts.
    for (int i = 0; i < 80; ++i)
        flags |= int32_t(controller->Move(LudexEngine::Vector3{0.05f, -0.05f, 0}));
    EXPECT_TRUE(controller->get_isGrounded());
    EXPECT_TRUE(flags & int32_t(Api::CollisionFlags::Sides));
    // The box's face, less the default radius 0.3 and skin 0.08.
    EXPECT_NEAR(3.0f - 0.5f - 0.3f - 0.08f, player.QueryTransform()->GetPosition().x, 0.02f);

    // The queries: hits as records naming their colliders, an empty array for no hit.
    Api::PhysicsScene scene = Api::Physics::get_defaultPhysicsScene();
    EXPECT_EQ(Manager().GetDefaultPhysicsSceneHandle(), scene.m_Handle);
    Api::RaycastHit hit{};
    ASSERT_TRUE(scene.Raycast(LudexEngine::Vector3{10, 1, 0}, LudexEngine::Vector3{-1, 0, 0}, hit, 100.0f, -1,
        Api::QueryTriggerInteraction::UseGlobal));
    EXPECT_EQ(static_cast<LudexEngine::Object*>(scriptBox), hit.get_collider());
    ostrel::Array<Api::RaycastHit>* all = Api::Physics::RaycastAll(LudexEngine::Vector3{10, 1, 0},
        LudexEngine::Vector3{-1, 0, 0}, 100.0f);
    ASSERT_NE(nullptr, all);
    // The second hit is the controller, standing behind the box at about x = 2.12 on the ray's
    // line; the floor lies parallel to the ray and is not hit.
    EXPECT_EQ(2, all->Length());
    ostrel::Array<Api::RaycastHit>* none = Api::Physics::RaycastAll(LudexEngine::Vector3{0, 50, 0},
        LudexEngine::Vector3{0, 1, 0}, 10.0f);
    ASSERT_NE(nullptr, none);
    EXPECT_EQ(0, none->Length());
    ostrel::Array<ostrel::Ref<Api::Collider>>* near = Api::Physics::OverlapSphere(LudexEngine::Vector3{3, 0, 0}, 0.5f);
    ASSERT_NE(nullptr, near);
    // The box and the floor mesh. The controller just misses: its side ends near 2.12 + 0.3 =
    // 2.42, while the sphere begins at 2.5.
    EXPECT_EQ(2, near->Length());
}

TEST_F(PhysicsManagedApiTest, AHitReachesScriptsAsAControllerColliderHit)
{
    GameObject& wall = NewObject("box", nullptr, Vector3f(3, 0, 0));
    BoxCollider& box = AddBox(wall, Vector3f(1, 1, 1));
    Wake(wall);
    GameObject& player = NewObject("player");
    CharacterController& controller = Add<CharacterController>(player);
    Wake(player);

    // Filled by hand, so the conversion is tested apart from a real move.
    ControllerColliderHit hit;
    hit.controller = &controller;
    hit.collider = &box;
    hit.point = Vector3f(2.5f, 0, 0);
    hit.normal = Vector3f(-1, 0, 0);
    hit.moveDirection = Vector3f(1, 0, 0);
    hit.moveLength = 0.25f;
    ScriptingObjectPtr object = CreateScriptControllerColliderHit(hit);
    ASSERT_NE(nullptr, object);
    Api::ControllerColliderHit* script = static_cast<Api::ControllerColliderHit*>(ToOstrel(object));
    // References are compared as wrapper addresses: the script must get the very objects it
    // already holds, not copies.
    EXPECT_EQ(ToOstrel(Scripting::GetManagedWrapper(&controller)), script->get_controller());
    EXPECT_EQ(ToOstrel(Scripting::GetManagedWrapper(&box)), script->get_collider());
    EXPECT_FLOAT_EQ(2.5f, script->get_point().x);
    EXPECT_FLOAT_EQ(-1.0f, script->get_normal().x);
    EXPECT_FLOAT_EQ(0.25f, script->get_moveLength());
}

// A zero direction casts no ray: the queries answer no hit at once, and the hit-record form leaves
// the caller's record all zero.
TEST_F(PhysicsManagedApiTest, AZeroDirectionAnswersNoHitAndClearsTheRecord)
{
    // The box surrounds the ray's origin, so there is something to find if a zero direction were
    // cast after all.
    GameObject& wall = NewObject("box", nullptr, Vector3f(0, 0, 0));
    AddBox(wall, Vector3f(1, 1, 1));
    Wake(wall);
    Api::PhysicsScene scene = Api::Physics::get_defaultPhysicsScene();
    const LudexEngine::Vector3 origin{0, 0, 0}, zero{0, 0, 0};
    Api::RaycastHit hit;
    // Fills the record with a non-zero byte pattern, so a field the call failed to clear would
    // show up in the checks below.
    std::memset(&hit, 0x5A, sizeof(hit));
    EXPECT_FALSE(scene.Raycast(origin, zero, hit, 100.0f, -1, Api::QueryTriggerInteraction::UseGlobal));
    for (float v : {hit.m_Point.x, hit.m_Point.y, hit.m_Point.z, hit.m_Normal.x, hit.m_Normal.y, hit.m_Normal.z,
             hit.m_Distance, hit.m_UV.x, hit.m_UV.y})
        EXPECT_EQ(0.0f, v);
    EXPECT_EQ(0, hit.m_FaceID);
    EXPECT_EQ(0, hit.m_Collider);
    EXPECT_EQ(nullptr, hit.get_collider());
    EXPECT_FALSE(scene.Raycast(origin, zero, 100.0f, -1, Api::QueryTriggerInteraction::UseGlobal));
    ostrel::Array<Api::RaycastHit>* all = Api::Physics::RaycastAll(origin, zero, 100.0f);
    ASSERT_NE(nullptr, all);
    EXPECT_EQ(0, all->Length());
}

// A direction far shorter than a unit still casts its ray, in every query form.
TEST_F(PhysicsManagedApiTest, AShortDirectionCastsTheSameRayAsAUnitOne)
{
    GameObject& wall = NewObject("box", nullptr, Vector3f(5, 0, 0));
    AddBox(wall, Vector3f(1, 1, 1));
    Wake(wall);
    Api::PhysicsScene scene = Api::Physics::get_defaultPhysicsScene();
    // Whatever test sorts out zero directions has to let a length of 1e-7 through; its square is
    // about 1e-14, far under a usual tolerance.
    const LudexEngine::Vector3 origin{0, 0, 0}, tiny{1e-7f, 0, 0};
    const auto useGlobal = Api::QueryTriggerInteraction::UseGlobal;
    EXPECT_TRUE(scene.Raycast(origin, tiny, 100.0f, -1, useGlobal));
    Api::RaycastHit hit{};
    ASSERT_TRUE(scene.Raycast(origin, tiny, hit, 100.0f, -1, useGlobal));
    // 5 - 0.5 = 4.5 in world units, not in multiples of the given direction's length.
    EXPECT_NEAR(4.5f, hit.get_distance(), 0.01f);
    EXPECT_EQ(1, Api::Physics::RaycastAll(origin, tiny, 100.0f)->Length());
    EXPECT_EQ(1, Api::Physics::RaycastNonAlloc(origin, tiny, ostrel::Array<Api::RaycastHit>::New(4), 100.0f));
}

// The shorter query forms fill in the defaults: no distance limit, the default layers, triggers as the
// settings say; the ray forms use the ray's origin and direction.
TEST_F(PhysicsManagedApiTest, ShortQueryFormsUseTheDefaults)
{
    // Far enough out that a modest built-in limit would miss it; its near face is at 499.5.
    GameObject& wall = NewObject("box", nullptr, Vector3f(500, 0, 0));
    AddBox(wall, Vector3f(1, 1, 1));
    Wake(wall);
    const LudexEngine::Vector3 origin{0, 0, 0}, right{1, 0, 0};
    EXPECT_TRUE(Api::Physics::Raycast(origin, right)) << "no distance limit";
    EXPECT_FALSE(Api::Physics::Raycast(origin, right, 10.0f));
    LudexEngine::Ray ray;
    ray._ctor(origin, right);
    Api::RaycastHit hit{};
    ASSERT_TRUE(Api::Physics::Raycast(ray, hit));
    EXPECT_NEAR(499.5f, hit.get_distance(), 0.01f);
    EXPECT_EQ(1, Api::Physics::RaycastAll(ray)->Length());
    ostrel::Array<Api::RaycastHit>* results = ostrel::Array<Api::RaycastHit>::New(4);
    EXPECT_EQ(1, Api::Physics::RaycastNonAlloc(origin, right, results));
    // The distance is passed explicitly so that the mask of 0 is what differs from the first,
    // successful cast.
    EXPECT_FALSE(Api::Physics::Raycast(origin, right, Api::Physics::kNoLimit, 0)) << "no layer";
}

// A scene value equals a scene of the same handle, and only a boxed scene; its hash is the handle.
TEST_F(PhysicsManagedApiTest, SceneValuesCompareByHandle)
{
    const Api::PhysicsScene scene = Api::Physics::get_defaultPhysicsScene();
    const Api::PhysicsScene other{scene.m_Handle + 1};
    EXPECT_TRUE(scene.Equals(Api::PhysicsScene{scene.m_Handle}));
    EXPECT_FALSE(scene.Equals(other));
    // The boxed form has to look at the object's type before its handle: the boxed integer below
    // holds the same number and still must not match.
    EXPECT_TRUE(scene.EqualsImpl(ostrel::Box(scene)));
    EXPECT_FALSE(scene.EqualsImpl(ostrel::Box(scene.m_Handle))) << "a boxed integer is no scene";
    EXPECT_FALSE(scene.EqualsImpl(nullptr));
    EXPECT_EQ(scene.m_Handle, scene.GetHashCodeImpl());
    EXPECT_EQ("(" + std::to_string(scene.m_Handle) + ")", ostrel::ToUTF8(scene.ToStringImpl()));
}
