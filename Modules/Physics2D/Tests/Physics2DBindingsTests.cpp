// The 2D physics internal calls as compiled scripts reach them: resolved by name after the
// registration list ran, called with managed wrappers and values by address.
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"

#include <cmath>
#include <string>

#include <box2d/b2_body.h>

#include "Managed/Corlib/Corlib.h"
#include "Modules/Physics2D/Collision2DObjects.h"
#include "Modules/Physics2D/Public/Physics2DQueryTypes.h"
#include "Modules/Physics2D/WheelJoint2D.h"
#include "Platform/Ostrel/Ostrel.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Export/RegistrationLists/RegistrationLists.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/GetComponent.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/Ostrel/ScriptingHandles_Ostrel.h"

using namespace Physics2DTests;

namespace
{
    // Looks up internal calls by their full managed name, casts them to a function type and calls
    // them with wrappers of real components, then checks the outcome on the native objects and
    // Box2D bodies. The fixture starts the managed runtime once and gives each test a manager with
    // the physics module's assembly loaded, which the wrappers need for their classes. Managed
    // exceptions are caught and turned into text, so a test can compare class and message
    // together. The cases run from name lookup and class identity through bad receivers, array
    // queries and member access to the camera's ray.
    typedef void (*SetVector2)(ScriptingObjectPtr, const Vector2f*);
    typedef void (*GetVector2)(ScriptingObjectPtr, Vector2f*);

    // Each entry is the managed class with its namespace, two colons and the method name. The
    // lookup goes by this exact text, so renaming a managed method or its registration without the
    // other makes it return null.
    const char* const kPhysics2DCalls[] = {"LudexEngine.PhysicsScene2D::Linecast_Internal_Injected",
        "LudexEngine.PhysicsScene2D::Raycast_Internal_Injected",
        "LudexEngine.PhysicsScene2D::RaycastArray_Internal_Injected",
        "LudexEngine.PhysicsScene2D::RaycastList_Internal_Injected",
        "LudexEngine.PhysicsScene2D::GetRayIntersectionArray_Internal_Injected",
        "LudexEngine.PhysicsScene2D::OverlapPoint_Internal_Injected", "LudexEngine.Physics2D::get_queriesHitTriggers",
        "LudexEngine.Physics2D::IgnoreLayerCollision_Internal",
        "LudexEngine.Physics2D::GetRayIntersectionAll_Internal_Injected",
        "LudexEngine.Physics2D::OverlapPointAll_Internal_Injected",
        "LudexEngine.Physics2D::OverlapCircleAll_Internal_Injected", "LudexEngine.Rigidbody2D::get_position_Injected",
        "LudexEngine.Rigidbody2D::set_position_Injected", "LudexEngine.Rigidbody2D::get_rotation",
        "LudexEngine.Rigidbody2D::set_rotation", "LudexEngine.Rigidbody2D::MovePosition_Injected",
        "LudexEngine.Rigidbody2D::MoveRotation_Angle", "LudexEngine.Rigidbody2D::get_velocity_Injected",
        "LudexEngine.Rigidbody2D::set_velocity_Injected", "LudexEngine.Rigidbody2D::get_angularVelocity",
        "LudexEngine.Rigidbody2D::set_angularVelocity", "LudexEngine.Rigidbody2D::set_inertia",
        "LudexEngine.Rigidbody2D::get_bodyType", "LudexEngine.Rigidbody2D::set_bodyType",
        "LudexEngine.Rigidbody2D::IsTouchingLayers", "LudexEngine.Rigidbody2D::AddForce_Injected",
        "LudexEngine.Rigidbody2D::AddForceAtPosition_Injected", "LudexEngine.Collider2D::set_isTrigger",
        "LudexEngine.Collider2D::set_offset_Injected", "LudexEngine.CircleCollider2D::get_radius",
        "LudexEngine.CircleCollider2D::set_radius", "LudexEngine.BoxCollider2D::set_size_Injected",
        "LudexEngine.Joint2D::set_connectedBody", "LudexEngine.Joint2D::set_breakForce",
        "LudexEngine.Joint2D::get_reactionForce_Injected", "LudexEngine.AnchoredJoint2D::set_anchor_Injected",
        "LudexEngine.HingeJoint2D::set_limits_Injected", "LudexEngine.HingeJoint2D::get_jointAngle",
        "LudexEngine.WheelJoint2D::set_useMotor", "LudexEngine.WheelJoint2D::set_motor_Injected",
        "LudexEngine.WheelJoint2D::get_jointSpeed"};

    // Keeps the state that a test changes outside its scene: the module's MonoManager, and whether
    // the collision classes were installed before the test began.
    class Physics2DBindingsTest : public Physics2DTest
    {
    protected:
        static void SetUpTestSuite() { EnsureManagedRuntimeStarted(); }

        void SetUp() override
        {
            Physics2DTest::SetUp();
            // Read before the manager is created, because loading the assembly installs these
            // classes and would make the answer true every time.
            m_HadCollisionClasses = HasCollision2DScriptingClasses();
            m_Mono = NewModuleMonoManager("LudexEngine.Physics2DModule.dll");
        }

        void TearDown() override
        {
            // The base fixture cleans up its objects first, while the manager that supplied their
            // managed classes still exists.
            Physics2DTest::TearDown();
            Object::DestroyObject(m_Mono);
            // Loading the module's assembly installed the collision classes.
            if (!m_HadCollisionClasses)
                SetCollision2DScriptingClasses(nullptr, nullptr);
        }

        template<typename Fn>
        static Fn ICall(const char* name)
        {
            // The cast checks nothing: Fn has to match the native function's parameters and return
            // type exactly, or the call itself is undefined. A name that is not registered gives a
            // null pointer, which must not be called.
            return reinterpret_cast<Fn>(const_cast<void*>(ostrel_aot_resolve_icall(name)));
        }

        // "Class: message" of the managed exception the action raised, or "(none)".
        template<typename Action>
        static std::string Raised(Action&& action)
        {
            // Only managed exceptions are turned into text; any other C++ exception passes through
            // and fails the test. An exception with an empty message still gives the class name, a
            // colon and a space, as in "NullReferenceException: ".
            try
            {
                action();
            }
            catch (const ostrel::ManagedException& exception)
            {
                ScriptingObjectPtr object = FromOstrel(exception.Get());
                // The message is read straight from the exception object's field, so no managed
                // property getter runs here.
                const core::string message = ScriptingApi::StringToUTF8(static_cast<ScriptingStringPtr>(
                    FromOstrel(static_cast<System::Exception*>(exception.Get())->_message.Get())));
                return std::string(ScriptingApi::ClassName(ScriptingApi::ObjectClass(object))) + ": " +
                    std::string(message.c_str(), message.size());
            }
            return "(none)";
        }

        static ScriptingObjectPtr Wrap(Object* object) { return Scripting::GetManagedWrapper(object); }

        // The body and its 1 by 1 box are both added before the object is woken, so the two start
        // up together.
        Rigidbody2D& NewBody(float x, float y)
        {
            GameObject& go = NewObject("body", nullptr, Vector3f(x, y, 0));
            Rigidbody2D& body = Add<Rigidbody2D>(go);
            AddBox(go, Vector2f(1, 1));
            Wake(go);
            return body;
        }

        // Owned by the fixture: made in SetUp and destroyed in TearDown.
        MonoManager* m_Mono = nullptr;
        bool m_HadCollisionClasses = false;
    };
}

TEST_F(Physics2DBindingsTest, EveryCallOfTheModuleResolvesByName)
{
    // Pins the length of the table, so an entry dropped by accident is noticed instead of silently
    // going untested.
    EXPECT_EQ(41u, sizeof(kPhysics2DCalls) / sizeof(kPhysics2DCalls[0]));
    for (const char* name : kPhysics2DCalls)
        EXPECT_NE(nullptr, ostrel_aot_resolve_icall(name)) << name;
}

// The module's components are seen from scripts as the classes of its own assembly (not as their
// base Component), so a script's GetComponent<Rigidbody2D>() finds them and a stored reference of a
// field of that class keeps them; the collision messages' classes are installed with the assembly.
TEST_F(Physics2DBindingsTest, TheModulesComponentsAreSeenAsTheirOwnManagedClasses)
{
    GameObject& go = NewObject("figure", nullptr, Vector3f(0, 0, 0));
    Rigidbody2D& body = Add<Rigidbody2D>(go);
    BoxCollider2D& box = AddBox(go, Vector2f(1, 1));
    CircleCollider2D& circle = AddCircle(go, 0.5f);
    HingeJoint2D& hinge = Add<HingeJoint2D>(go);
    Wake(go);
    const std::pair<Object*, const char*> components[] = {{&body, "Rigidbody2D"}, {&box, "BoxCollider2D"},
        {&circle, "CircleCollider2D"}, {&hinge, "HingeJoint2D"}};
    for (const auto& [component, name] : components)
    {
        SCOPED_TRACE(name);
        ScriptingClassPtr klass = ScriptingManager::FindModuleClass(name, "Physics2D");
        ASSERT_NE(nullptr, klass);
        // The native type has to lead to the same class as the lookup by name; the wrapper's own
        // class is checked against it below.
        EXPECT_EQ(klass, m_Mono->GetScriptingClassOfNativeType(component->GetType()));
        ScriptingObjectPtr wrapper = Wrap(component);
        ASSERT_NE(nullptr, wrapper);
        EXPECT_EQ(klass, ScriptingApi::ObjectClass(wrapper));
        // The wrapper must be the same object as before and not a second one for the same
        // component, since scripts compare references.
        EXPECT_EQ(wrapper, GetComponentFastPath(go, ScriptingApi::ClassToTypeObject(klass)));
    }
    // A base class of the module finds the first of its kind.
    EXPECT_EQ(Wrap(&box),
        GetComponentFastPath(go,
            ScriptingApi::ClassToTypeObject(ScriptingManager::FindModuleClass("Collider2D", "Physics2D"))));
    EXPECT_TRUE(HasCollision2DScriptingClasses());
}

TEST_F(Physics2DBindingsTest, ANullOrDestroyedReceiverRaisesAnEmptyNullReferenceException)
{
    Rigidbody2D& body = NewBody(0, 0);
    ScriptingObjectPtr wrapper = Wrap(&body);
    ScriptingGCHandle handle;
    // The strong handle keeps the wrapper alive after its native object is gone, which is the
    // state a script is in when it still holds a reference to a destroyed component.
    handle.AcquireStrong(wrapper);
    // Taken now because the body cannot be asked for its game object once it is destroyed.
    GameObject* go = body.GetGameObjectPtr();
    DestroyObjectHighLevel(&body);
    const Vector2f force(10, 0);
    // The wrapper passed here is not null, but it no longer has a native object, and the call has
    // to treat it like a null reference.
    EXPECT_EQ("NullReferenceException: ", Raised([&] {
        ICall<void (*)(ScriptingObjectPtr, const Vector2f*, int32_t)>(
            "LudexEngine.Rigidbody2D::AddForce_Injected")(handle.Resolve(), &force, 1);
    }));
    handle.Release();
    // Only the component was destroyed; the game object lives on and no longer lists it.
    EXPECT_EQ(nullptr, go->QueryComponent<Rigidbody2D>());

    const char* const receivers[] = {"LudexEngine.Rigidbody2D::set_position_Injected",
        "LudexEngine.Collider2D::set_offset_Injected", "LudexEngine.BoxCollider2D::set_size_Injected",
        "LudexEngine.AnchoredJoint2D::set_anchor_Injected"};
    // These calls share one signature, a receiver and a vector by address, so a single function
    // type and argument serve them all.
    for (const char* name : receivers)
        EXPECT_EQ("NullReferenceException: ", Raised([&] { ICall<SetVector2>(name)(nullptr, &force); })) << name;
    // A call that returns a value has to raise as well, and not answer zero for a missing
    // receiver.
    EXPECT_EQ("NullReferenceException: ", Raised([&] {
        ICall<float (*)(ScriptingObjectPtr)>("LudexEngine.WheelJoint2D::get_jointSpeed")(nullptr);
    }));
}

TEST_F(Physics2DBindingsTest, ArrayQueriesRefuseNullResultsAndFillTheCallersArray)
{
    const int32_t scene = Manager().GetDefaultPhysicsScene();
    const Vector2f origin(-5, 0), direction(1, 0);
    ContactFilter2D filter;
    typedef int32_t (*RaycastArray)(const int32_t*, const Vector2f*, const Vector2f*, float, const ContactFilter2D*,
        ScriptingArrayPtr);
    // The array is checked even though the scene is still empty and there would be no hit to
    // write. The text after the line break names the parameter, so it is part of what is compared.
    EXPECT_EQ("ArgumentNullException: Value cannot be null.\nParameter name: results", Raised([&] {
        ICall<RaycastArray>("LudexEngine.PhysicsScene2D::RaycastArray_Internal_Injected")(&scene, &origin, &direction,
            20.0f, &filter, nullptr);
    }));
    EXPECT_EQ("ArgumentNullException: Value cannot be null.\nParameter name: results", Raised([&] {
        ICall<int32_t (*)(const int32_t*, const Vector2f*, const Vector2f*, float, const ContactFilter2D*,
            ScriptingObjectPtr)>("LudexEngine.PhysicsScene2D::RaycastList_Internal_Injected")(&scene, &origin,
            &direction, 20.0f, &filter, nullptr);
    }));

    typedef ScriptingObjectPtr (*OverlapPoint)(const int32_t*, const Vector2f*, const ContactFilter2D*);
    const Vector2f at(0, 0);
    // Asked before the body is created; the same call is repeated below with a box at the point,
    // so the two answers differ only through the scene's content.
    EXPECT_EQ(nullptr,
        ICall<OverlapPoint>("LudexEngine.PhysicsScene2D::OverlapPoint_Internal_Injected")(&scene, &at, &filter))
        << "an empty scene answers nothing";

    Rigidbody2D& body = NewBody(0, 0);
    Collider2D* box = body.GetGameObjectPtr()->QueryComponent<Collider2D>();
    EXPECT_EQ(Wrap(box),
        ICall<OverlapPoint>("LudexEngine.PhysicsScene2D::OverlapPoint_Internal_Injected")(&scene, &at, &filter));
    ScriptingArrayPtr colliders = ICall<ScriptingArrayPtr (*)(const int32_t*, const Vector2f*, const ContactFilter2D*)>(
        "LudexEngine.Physics2D::OverlapPointAll_Internal_Injected")(&scene, &at, &filter);
    ASSERT_EQ(1, ScriptingApi::ArrayLength(colliders));
    // The element is read through its address as an object reference, and must be the very wrapper
    // that Wrap returns.
    EXPECT_EQ(Wrap(box), *static_cast<ScriptingObjectPtr*>(Scripting::GetArrayElementAddress(colliders, 0)));

    // Hits go into the caller's array up to its length.
    ScriptingArrayPtr hits = ScriptingApi::NewArray(GetCommonScriptingClasses().byte, 1, 36 * 2);
    // The result is the number of hits written, not the room in the array.
    EXPECT_EQ(1,
        ICall<RaycastArray>("LudexEngine.PhysicsScene2D::RaycastArray_Internal_Injected")(&scene, &origin, &direction,
            20.0f, &filter, hits));
    const RaycastHit2D* first = static_cast<const RaycastHit2D*>(ScriptingArrayElementPtr(hits, 1, 0));
    EXPECT_EQ(box->GetInstanceID(), first->collider);
    // The ray runs along +x from x = -5 and meets the left side of the 1 wide box at 0 - 0.5 =
    // -0.5.
    EXPECT_NEAR(-0.5f, first->point.x, 1e-4f);

    // A new hit array is made of the module's managed hit class.
    const Vector3f rayOrigin(0, 0, -10), rayDirection(0, 0, 1);
    // The ray starts at z = -10 and runs along z, through the box at the origin. Here the call
    // creates the array itself, so its element class can be checked.
    ScriptingArrayPtr made = ICall<ScriptingArrayPtr (*)(const int32_t*, const Vector3f*, const Vector3f*, float,
        int32_t)>("LudexEngine.Physics2D::GetRayIntersectionAll_Internal_Injected")(&scene, &rayOrigin, &rayDirection,
        100.0f, -1);
    ASSERT_NE(nullptr, made);
    ScriptingClassPtr hitClass = Scripting::FindClassInAssembly("LudexEngine.Physics2DModule.dll", "LudexEngine",
        "RaycastHit2D");
    ASSERT_NE(nullptr, hitClass);
    // The class is taken from the array object and compared with the one found in the module's
    // assembly, so a class of the same name from elsewhere would not pass.
    EXPECT_EQ(hitClass,
        ScriptingApi::ClassElementClass(ScriptingApi::ObjectClass(reinterpret_cast<ScriptingObjectPtr>(made))));
}

TEST_F(Physics2DBindingsTest, MembersReachTheirNativeOperations)
{
    Rigidbody2D& body = NewBody(1, 2);
    ScriptingObjectPtr self = Wrap(&body);
    Vector2f position;
    // The vector comes back through the pointer, not as a return value, so the variable must
    // outlive the call.
    ICall<GetVector2>("LudexEngine.Rigidbody2D::get_position_Injected")(self, &position);
    EXPECT_EQ(Vector2f(1, 2), position);
    const Vector2f velocity(3, 0);
    ICall<SetVector2>("LudexEngine.Rigidbody2D::set_velocity_Injected")(self, &velocity);
    // Read from the Box2D body and not through the matching getter, which could agree with the
    // setter even if neither reached the simulation.
    EXPECT_EQ(b2Vec2(3, 0), body.GetBody()->GetLinearVelocity());
    // The value crosses as a plain integer; 1 must come back from the getter and make the Box2D
    // body kinematic.
    ICall<void (*)(ScriptingObjectPtr, int32_t)>("LudexEngine.Rigidbody2D::set_bodyType")(self, 1);
    EXPECT_EQ(1, ICall<int32_t (*)(ScriptingObjectPtr)>("LudexEngine.Rigidbody2D::get_bodyType")(self));
    EXPECT_EQ(b2_kinematicBody, body.GetBody()->GetType());

    GameObject& go = NewObject("hinge", nullptr, Vector3f(0, 5, 0));
    Add<Rigidbody2D>(go);
    AddBox(go, Vector2f(1, 1));
    HingeJoint2D& hinge = Add<HingeJoint2D>(go);
    Wake(go);
    // A negative force is clamped: -5 is stored as 0. The joint must then also be in the scene's
    // list of breakable joints, which the step below relies on to break it.
    ICall<void (*)(ScriptingObjectPtr, float)>("LudexEngine.Joint2D::set_breakForce")(Wrap(&hinge), -5.0f);
    EXPECT_EQ(0.0f, hinge.GetBreakForce());
    EXPECT_FALSE(Scene().GetBreakableJoints().IsEmptyList());
    // The ID is saved before the step because the joint is destroyed in it, after which the
    // reference must not be used. Looking the ID up afterwards shows that the object is gone.
    const int32_t id = hinge.GetInstanceID();
    ASSERT_TRUE(Step());
    EXPECT_EQ(nullptr, Object::FindInstanceIDInMemory(id, false)) << "any reaction force breaks it";

    GameObject& wheelObject = NewObject("wheel", nullptr, Vector3f(5, 5, 0));
    Add<Rigidbody2D>(wheelObject);
    AddBox(wheelObject, Vector2f(1, 1));
    WheelJoint2D& wheel = Add<WheelJoint2D>(wheelObject);
    Wake(wheelObject);
    Rigidbody2D& tyre = NewBody(5, 5);
    // The connection is given by instance ID, not by pointer. It is made after both bodies have
    // been woken.
    wheel.SetConnectedBody(tyre.GetInstanceID());
    JointMotor2D motor;
    motor.m_MotorSpeed = 90.0f;
    motor.m_MaximumMotorForce = 1000.0f;
    ICall<void (*)(ScriptingObjectPtr, const JointMotor2D*)>(
        "LudexEngine.WheelJoint2D::set_motor_Injected")(Wrap(&wheel), &motor);
    // The test never turns the motor on itself; setting its values has to do that.
    EXPECT_TRUE(wheel.GetUseMotor());
    StepFor(10);
    // The speed is read back through the internal call after stepping, with a tolerance of 1
    // around the target, since the motor drives the joint towards 90 and does not set the speed
    // outright.
    EXPECT_NEAR(90.0f, ICall<float (*)(ScriptingObjectPtr)>("LudexEngine.WheelJoint2D::get_jointSpeed")(Wrap(&wheel)),
        1.0f);
}

// The camera ray of mouse events finds the 2D collider under it on the camera's event layers.
TEST_F(Physics2DBindingsTest, CameraRayFindsTheGameObjectOnTheCamerasEventLayers)
{
    typedef ScriptingObjectPtr (*RaycastTry)(ScriptingObjectPtr, const Ray*, float, int32_t);
    // The 2D and 3D helpers share one signature, so the same ray can be put to both, and their
    // lookups are checked before either is called.
    const RaycastTry raycast2D = ICall<RaycastTry>("LudexEngine.CameraRaycastHelper::RaycastTry2D_Injected");
    const RaycastTry raycast3D = ICall<RaycastTry>("LudexEngine.CameraRaycastHelper::RaycastTry_Injected");
    ASSERT_NE(nullptr, raycast2D);
    ASSERT_NE(nullptr, raycast3D);
    GameObject& target = NewObject("target", nullptr, Vector3f(0, 0, 5));
    AddBox(target, Vector2f(2, 2));
    Wake(target);
    GameObject& ignored = NewObject("ignored", nullptr, Vector3f(3, 0, 5));
    // The object lies at x = 3 and is 2 wide, so a ray at x = 3 meets it and not the target, which
    // ends at x = 1.
    ignored.SetLayer(2);
    AddBox(ignored, Vector2f(2, 2));
    Wake(ignored);
    GameObject& cameraObject = NewObject("camera");
    Camera& camera = Add<Camera>(cameraObject);
    ScriptingObjectPtr cam = Wrap(&camera);

    // The direction has length 3 and the target is 5 away along z, so the ray must be treated by
    // its direction alone and the length must not spoil the distance.
    const Ray down(Vector3f(0, 0, 0), Vector3f(0, 0, 3));  // not unit length
    // The last argument is 0 here and the target is still found, while the masked calls at the end
    // pass -1 and find nothing: the camera's own masks decide.
    EXPECT_EQ(Wrap(&target), raycast2D(cam, &down, 100.0f, 0));
    // Each row is a call that must answer null and not raise. At a distance of 1 the ray ends well
    // short of the target at z = 5, and a NaN distance has to count as none, although ordinary
    // comparisons with NaN are false.
    struct
    {
        Ray ray;
        float distance;
        const char* why;
    } misses[] = {
        {Ray(Vector3f(3, 0, 0), Vector3f(0, 0, 1)), 100.0f, "layer 2 is never cast against"},
        {down, 1.0f, "too short"},
        {down, 0.0f, "no distance"},
        {down, NAN, "no distance"},
        {Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), 100.0f, "no direction"},
    };
    for (const auto& miss : misses)
        EXPECT_EQ(nullptr, raycast2D(cam, &miss.ray, miss.distance, -1)) << miss.why;
    // Unlike the component calls above, a null camera is answered with null and raises no
    // exception.
    EXPECT_EQ(nullptr, raycast2D(nullptr, &down, 100.0f, -1));
    EXPECT_EQ(nullptr, raycast3D(cam, &down, 100.0f, -1));  // no 3D colliders here

    // ~1u clears bit 0 and keeps the other layers, so only objects on the target's layer drop out.
    camera.SetEventMask(~1u);  // the target's layer 0 is left out
    EXPECT_EQ(nullptr, raycast2D(cam, &down, 100.0f, -1));
    // The event mask is restored first, so that the last miss can come only from the culling mask.
    // A layer has to be in both masks to be hit.
    camera.SetEventMask(~0u);
    camera.SetCullingMask(~1u);
    EXPECT_EQ(nullptr, raycast2D(cam, &down, 100.0f, -1));
}
