// The managed logic of the 2D physics scripting API over fake natives: the query defaults and the
// filter they build, the filter's consistency rules, the layer checks, the collision record's
// contact array, the hit's truth test and the kinematic switch.
#include <cfloat>
#include <cmath>

#include "Managed/LudexEngine.CoreModule/Tests/FakeEngineNatives.h"
#include "Managed/LudexEngine.Physics2DModule/Physics2DModule.h"
#include "Modules/Physics2D/Collision2DObjects.h"
#include "Runtime/ScriptingBackend/Ostrel/ScriptingHandles_Ostrel.h"

using namespace CoreModuleTests;
using namespace LudexEngine;

namespace
{
    // What the fake 2D natives saw last.
    struct FakePhysics2D
    {
        // The answer FakeQueriesHitTriggers gives. A test changes it between casts to see whether
        // the API asks again.
        bool queriesHitTriggers = false;
        // Starts at -1 because the tests expect handle 0; a zero start would pass even if no
        // native had been called.
        int32_t sceneHandle = -1;
        float distance = 0.0f;
        // A copy of the filter, because the native receives a pointer that need not outlive the
        // call.
        ContactFilter2D filter{};
        // One entry for each recording fake call, in order of arrival, so tests can check order
        // and absence as well as arguments.
        std::vector<std::string> calls;
        int32_t bodyType = 0;
        Vector3 rayOrigin{}, rayDirection{};
    };
    // The fakes are plain functions registered by address and cannot reach the fixture, so they
    // share this pointer. It is set only between SetUp and TearDown; a fake that uses the record
    // outside that span dereferences null.
    FakePhysics2D* s_Physics2D = nullptr;

    bool FakeQueriesHitTriggers()
    {
        return s_Physics2D->queriesHitTriggers;
    }
    // Leaves the two vectors unnamed and unrecorded; the raycast test is about distance and
    // filter. The answer goes back through the hit pointer, not a return value.
    void FakeRaycastInternal(PhysicsScene2D* scene, Vector2*, Vector2*, float distance, ContactFilter2D* filter,
        RaycastHit2D* hit)
    {
        s_Physics2D->calls.push_back("Raycast_Internal");
        s_Physics2D->sceneHandle = scene->m_Handle;
        s_Physics2D->distance = distance;
        s_Physics2D->filter = *filter;
        // A recognisable value: the raycast test expects 1 back, which proves the hit travelled
        // from the native to the caller.
        hit->distance = 1.0f;
    }
    // Shared by both ray intersection fakes, so the log entry has one shape: the call's tag, the
    // distance, then the mask. Distance 7 with mask 0x30 under the tag "All" gives "All 7 48".
    void RecordRay(const char* call, PhysicsScene2D* scene, Vector3* origin, Vector3* direction, float distance,
        int32_t layerMask)
    {
        // Infinity is tested first because converting an infinite float to int is undefined in
        // C++.
        s_Physics2D->calls.push_back(std::string(call) + " " +
            (std::isinf(distance) ? std::string("inf") : std::to_string(int(distance))) + " " +
            std::to_string(layerMask));
        s_Physics2D->sceneHandle = scene->m_Handle;
        s_Physics2D->rayOrigin = *origin;
        s_Physics2D->rayDirection = *direction;
    }
    // Answers with two default hits. The length 2 sets this path apart from the array fake, which
    // answers 1.
    ostrel::Array<RaycastHit2D>* FakeRayIntersectionAll(PhysicsScene2D* scene, Vector3* origin, Vector3* direction,
        float distance, int32_t layerMask)
    {
        RecordRay("All", scene, origin, direction, distance, layerMask);
        return ostrel::Array<RaycastHit2D>::New(2);
    }
    // Writes into the caller's own array, so the test can see that the same array was passed
    // through. It needs room for at least one hit.
    int32_t FakeRayIntersectionArray(PhysicsScene2D* scene, Vector3* origin, Vector3* direction, float distance,
        int32_t layerMask, ostrel::Array<RaycastHit2D>* results)
    {
        RecordRay("Array", scene, origin, direction, distance, layerMask);
        (*results)[0].distance = 4.0f;
        return 1;
    }
    // The flag arrives as a byte; std::to_string promotes it to int, so true is logged as 1.
    void FakeIgnoreLayerCollision(int32_t a, int32_t b, uint8_t ignore)
    {
        s_Physics2D->calls.push_back("IgnoreLayerCollision_Internal(" + std::to_string(a) + "," + std::to_string(b) +
            "," + std::to_string(ignore) + ")");
    }
    // Ignores which body is asked: all bodies share the one recorded type.
    int32_t FakeGetBodyType(Rigidbody2D*)
    {
        return s_Physics2D->bodyType;
    }
    // Logs the call and stores the value, so a later get_bodyType sees what was set.
    void FakeSetBodyType(Rigidbody2D*, int32_t value)
    {
        s_Physics2D->calls.push_back("set_bodyType(" + std::to_string(value) + ")");
        s_Physics2D->bodyType = value;
    }
    // The wrapper of a fake native object by instance ID, when it still lives.
    LudexEngine::Object* FakeFindObjectFromInstanceID(int32_t instanceID)
    {
        // An entry counts only while its wrapper still points back at it. A wrapper cut off from
        // its native is therefore not found, although the ID held by a hit is unchanged.
        for (FakeNative& native : Engine().natives)
            if (native.instanceID == instanceID && native.wrapper->m_CachedPtr.value == &native)
                return native.wrapper;
        return nullptr;
    }

    // Adds the 2D natives and their record to the core fixture. Registration happens once for the
    // suite, while the record is made anew for each test.
    class Physics2DApiTest : public CoreModuleTest
    {
    protected:
        static void SetUpTestSuite()
        {
            // This static method hides the base one, so the base setup must be called by hand, and
            // it runs before the 2D natives are added.
            CoreModuleTest::SetUpTestSuite();
            // The key is the full managed signature. Structs passed by reference carry an
            // ampersand and the enum goes by its type name, so a changed parameter list needs a
            // changed string here.
            Register("LudexEngine.Physics2D::get_queriesHitTriggers()", &FakeQueriesHitTriggers);
            Register("LudexEngine.PhysicsScene2D::Raycast_Internal_Injected(LudexEngine.PhysicsScene2D&,"
                     "LudexEngine.Vector2&,LudexEngine.Vector2&,System.Single,LudexEngine.ContactFilter2D&,"
                     "LudexEngine.RaycastHit2D&)",
                &FakeRaycastInternal);
            Register("LudexEngine.Physics2D::GetRayIntersectionAll_Internal_Injected(LudexEngine.PhysicsScene2D&,"
                     "LudexEngine.Vector3&,LudexEngine.Vector3&,System.Single,System.Int32)",
                &FakeRayIntersectionAll);
            Register(
                "LudexEngine.PhysicsScene2D::GetRayIntersectionArray_Internal_Injected(LudexEngine.PhysicsScene2D&,"
                "LudexEngine.Vector3&,LudexEngine.Vector3&,System.Single,System.Int32,LudexEngine.RaycastHit2D[])",
                &FakeRayIntersectionArray);
            Register("LudexEngine.Physics2D::IgnoreLayerCollision_Internal(System.Int32,System.Int32,System.Boolean)",
                &FakeIgnoreLayerCollision);
            Register("LudexEngine.Rigidbody2D::get_bodyType()", &FakeGetBodyType);
            Register("LudexEngine.Rigidbody2D::set_bodyType(LudexEngine.RigidbodyType2D)", &FakeSetBodyType);
            Register("LudexEngine.Object::FindObjectFromInstanceID(System.Int32)", &FakeFindObjectFromInstanceID);
        }

        void SetUp() override
        {
            CoreModuleTest::SetUp();
            // A new record for each test gives an empty call log and a scene handle of -1.
            s_Physics2D = new FakePhysics2D();
        }
        void TearDown() override
        {
            delete s_Physics2D;
            // Cleared after the delete so that a late fake call hits null instead of freed memory.
            s_Physics2D = nullptr;
            CoreModuleTest::TearDown();
        }

        // Deduces the function's type so that any signature can be registered. The cast then drops
        // that type, so the compiler does not check the fake's parameters against the name; keep
        // the two in step by hand.
        template<typename F>
        static void Register(const char* name, F* function)
        {
            ostrel_api_add_internal_call(name, reinterpret_cast<const void*>(function));
        }

        // Takes the contact count and the buffer length separately, since a reused buffer may be
        // longer than the number of contacts in it. The legacy array is left unset.
        static Collision2D* NewCollision(int32_t count, int32_t bufferLength)
        {
            auto* collision = static_cast<Collision2D*>(ostrel_api_new_object(ostrel::DeclaredClassOf<Collision2D>()));
            collision->m_ContactCount = count;
            collision->m_ReusedContacts = ostrel::Array<ContactPoint2D>::New(bufferLength);
            // Each contact gets a point that tells its index: contact 2 is at (2, -2).
            for (int32_t i = 0; i < bufferLength; ++i)
                (*collision->m_ReusedContacts)[i].point = Vector2{float(i), float(-i)};
            return collision;
        }
    };
}

// Runs each shorter overload and compares what the native received with the expected distance,
// mask and depths. With no mask given, -5 must arrive; with no depths given, the full finite float
// range.
TEST_F(Physics2DApiTest, RaycastOverloadsSupplyTheirDefaultsThroughTheLayerDepthFilter)
{
    const Vector2 origin{1, 2}, direction{0, -1};
    struct Case
    {
        const char* name;
        // The lambdas capture nothing, so they convert to this plain function pointer.
        RaycastHit2D (*cast)(Vector2, Vector2);
        float distance;
        int32_t mask;
        // The expected depths after ordering: the last case passes 3 and -2 and expects -2 as
        // minimum and 3 as maximum.
        float minDepth, maxDepth;
    } cases[] = {
        {"origin, direction", [](Vector2 o, Vector2 d) { return Physics2D::Raycast(o, d); }, INFINITY, -5, -FLT_MAX,
            FLT_MAX},
        {"distance", [](Vector2 o, Vector2 d) { return Physics2D::Raycast(o, d, 7.0f); }, 7.0f, -5, -FLT_MAX, FLT_MAX},
        {"mask", [](Vector2 o, Vector2 d) { return Physics2D::Raycast(o, d, 7.0f, 9); }, 7.0f, 9, -FLT_MAX, FLT_MAX},
        {"min depth", [](Vector2 o, Vector2 d) { return Physics2D::Raycast(o, d, 7.0f, 9, -2.0f); }, 7.0f, 9, -2.0f,
            FLT_MAX},
        {"depth range", [](Vector2 o, Vector2 d) { return Physics2D::Raycast(o, d, 7.0f, 9, 3.0f, -2.0f); }, 7.0f, 9,
            -2.0f, 3.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Resets the recorded filter so a value left by the previous case cannot satisfy this one.
        s_Physics2D->filter = ContactFilter2D{};
        EXPECT_EQ(1.0f, c.cast(origin, direction).distance);
        EXPECT_EQ(0, s_Physics2D->sceneHandle) << "the default scene";
        EXPECT_EQ(c.distance, s_Physics2D->distance);
        const ContactFilter2D& f = s_Physics2D->filter;
        EXPECT_EQ(c.mask, f.m_LayerMask.m_Mask);
        EXPECT_TRUE(f.m_UseLayerMask);
        // Depth filtering is on even when the caller gives no depths; the wide default range then
        // does the work.
        EXPECT_TRUE(f.m_UseDepth);
        EXPECT_EQ(c.minDepth, f.m_MinDepth);
        EXPECT_EQ(c.maxDepth, f.m_MaxDepth);
        EXPECT_FALSE(f.m_UseTriggers || f.m_UseOutsideDepth || f.m_UseNormalAngle || f.m_UseOutsideNormalAngle);
        EXPECT_EQ(0.0f, f.m_MinNormalAngle);
        EXPECT_EQ(0.0f, f.m_MaxNormalAngle);
    }
    // The settings are read at every call.
    s_Physics2D->queriesHitTriggers = true;
    // The same cast is made with the setting on and then off, so a cached setting would fail one
    // of the two checks.
    Physics2D::Raycast(origin, direction);
    EXPECT_TRUE(s_Physics2D->filter.m_UseTriggers);
    s_Physics2D->queriesHitTriggers = false;
    Physics2D::Raycast(origin, direction);
    EXPECT_FALSE(s_Physics2D->filter.m_UseTriggers);
}

TEST_F(Physics2DApiTest, RayIntersectionsPassTheRayAsItIsWithTheirDefaults)
{
    Ray ray{};
    // The direction has length 2 on purpose: the ray's constructor makes it (0, 0, 1), which the
    // end of the test checks.
    ray._ctor(Vector3{1, 2, -10}, Vector3{0, 0, 2});
    // Three slots against an answer of 1 show that the returned count comes from the native and
    // not from the array's length.
    auto* results = ostrel::Array<RaycastHit2D>::New(3);
    const struct Case
    {
        const char* what;
        const char* call;  // the native, the distance and the layer mask it was given
        int32_t answered;
    } kCases[] = {
        {"all (ray)", "All inf -5", 2},
        {"all (ray, distance)", "All 7 -5", 2},
        {"all (ray, distance, mask)", "All 7 48", 2},
        {"array (ray, results)", "Array inf -5", 1},
        {"array (ray, results, distance)", "Array 7 -5", 1},
        {"array (ray, results, distance, mask)", "Array 7 48", 1},
        {"scene (ray, distance, results, mask)", "Array 7 48", 1},
    };
    // A braced list is evaluated left to right, so entry i here lines up with kCases[i] and with
    // the i-th logged call. Keep the orders equal when adding a case.
    const int32_t answers[] = {
        int32_t(Physics2D::GetRayIntersectionAll(ray)->length),
        int32_t(Physics2D::GetRayIntersectionAll(ray, 7.0f)->length),
        int32_t(Physics2D::GetRayIntersectionAll(ray, 7.0f, 0x30)->length),
        Physics2D::GetRayIntersectionArray(ray, results),
        Physics2D::GetRayIntersectionArray(ray, results, 7.0f),
        Physics2D::GetRayIntersectionArray(ray, results, 7.0f, 0x30),
        PhysicsScene2D{0}.GetRayIntersection(ray, 7.0f, results, 0x30),
    };
    // Fatal on purpose: the loop below indexes the log.
    ASSERT_EQ(7u, s_Physics2D->calls.size());
    for (size_t i = 0; i < 7; ++i)
    {
        const Case& c = kCases[i];
        EXPECT_EQ(c.call, s_Physics2D->calls[i]) << c.what;
        EXPECT_EQ(c.answered, answers[i]) << c.what;
    }
    // The last call's arguments: the ray's origin and unit direction, on the default world.
    EXPECT_EQ(0, s_Physics2D->sceneHandle);
    EXPECT_TRUE(s_Physics2D->rayOrigin.Equals(Vector3{1, 2, -10}));
    EXPECT_TRUE(s_Physics2D->rayDirection.Equals(Vector3{0, 0, 1}));
    EXPECT_EQ(4.0f, (*results)[0].distance);
}

TEST_F(Physics2DApiTest, ConsistencyCheckOrdersAndBoundsTheRanges)
{
    // Inputs and the values wanted after the check. Angle 400 is cut to 359.9999, which exceeds
    // the maximum 10, so the two swap to 10 and 359.9999. A non-finite minimum depth becomes
    // -FLT_MAX whatever its sign, and a non-finite maximum becomes FLT_MAX.
    struct Case
    {
        const char* name;
        float minDepth, maxDepth, minAngle, maxAngle;
        float wantMinDepth, wantMaxDepth, wantMinAngle, wantMaxAngle;
    } cases[] = {
        {"depths swapped", 5, 1, 0, 90, 1, 5, 0, 90},
        {"non-finite depths", NAN, -INFINITY, 0, 90, -FLT_MAX, FLT_MAX, 0, 90},
        {"infinite minimum", INFINITY, NAN, 0, 90, -FLT_MAX, FLT_MAX, 0, 90},
        {"angle above range swaps", 0, 0, 400, 10, 0, 0, 10, 359.9999f},
        {"negative angle", 0, 0, -30, 45, 0, 0, 0, 45},
        {"NaN angles", 0, 0, NAN, NAN, 0, 0, 0, 359.9999f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ContactFilter2D filter{};
        filter.m_MinDepth = c.minDepth;
        filter.m_MaxDepth = c.maxDepth;
        filter.m_MinNormalAngle = c.minAngle;
        filter.m_MaxNormalAngle = c.maxAngle;
        filter.CheckConsistency();
        EXPECT_EQ(c.wantMinDepth, filter.m_MinDepth);
        EXPECT_EQ(c.wantMaxDepth, filter.m_MaxDepth);
        EXPECT_EQ(c.wantMinAngle, filter.m_MinNormalAngle);
        EXPECT_EQ(c.wantMaxAngle, filter.m_MaxNormalAngle);
    }
}

// Valid layers run from 0 to 31. With 32 and 40 both are wrong and layer1 is named, so the first
// argument is checked first.
TEST_F(Physics2DApiTest, IgnoreLayerCollisionRaisesForLayersOutsideTheMatrix)
{
    const struct
    {
        int32_t a, b;
        bool raises;
        const char* parameter;
    } cases[] = {{-1, 3, true, "layer1"}, {3, 32, true, "layer2"}, {32, 40, true, "layer1"}, {0, 31, false, ""},
        {31, 0, false, ""}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.a) + "," + std::to_string(c.b));
        // All cases share one record, so the log is emptied before each.
        s_Physics2D->calls.clear();
        const std::string raised = Raised([&] { Physics2D::IgnoreLayerCollision(c.a, c.b, true); });
        if (c.raises)
        {
            EXPECT_EQ(std::string("ArgumentOutOfRangeException: Specified argument was out of the range of valid "
                                  "values.\nParameter name: ") +
                    c.parameter,
                raised);
            // The range check must raise before the native is reached.
            EXPECT_TRUE(s_Physics2D->calls.empty());
        }
        else
        {
            EXPECT_EQ("(none)", raised);
            ASSERT_EQ(1u, s_Physics2D->calls.size());
            EXPECT_EQ("IgnoreLayerCollision_Internal(" + std::to_string(c.a) + "," + std::to_string(c.b) + ",1)",
                s_Physics2D->calls[0]);
        }
    }
}

TEST_F(Physics2DApiTest, CollisionContactsAreMadeOnceAndKeepTheCallersChanges)
{
    // Three contacts in a buffer of 128: the array handed out must have length 3.
    Collision2D* collision = NewCollision(3, 128);
    ostrel::Array<ContactPoint2D>* contacts = collision->get_contacts();
    ASSERT_EQ(3, contacts->Length());
    EXPECT_EQ(2.0f, (*contacts)[2].get_point().x);
    (*contacts)[0].point.x = 42.0f;
    // The same pointer must come back, which is what keeps the changed x of 42.
    EXPECT_EQ(contacts, collision->get_contacts());
    EXPECT_EQ(42.0f, (*collision->get_contacts())[0].point.x);

    Collision2D* empty = NewCollision(0, 0);
    // With a count of zero a null buffer is allowed, and the answer is an empty array, not null.
    empty->m_ReusedContacts = nullptr;
    ASSERT_NE(nullptr, empty->get_contacts());
    EXPECT_EQ(0, empty->get_contacts()->Length());

    // A record made without reuse already carries its exact array.
    Collision2D* fresh = NewCollision(1, 0);
    fresh->m_LegacyContacts = ostrel::Array<ContactPoint2D>::New(1);
    EXPECT_EQ(fresh->m_LegacyContacts.Get(), fresh->get_contacts());
}

TEST_F(Physics2DApiTest, TheEngineAcceptsTheManagedCollisionClasses)
{
    EXPECT_TRUE(SetCollision2DScriptingClasses(FromOstrel(ostrel::ClassOf<Collision2D>()),
        FromOstrel(ostrel::ClassOf<ContactPoint2D>())));
    // Takes the classes back out so that the registration does not outlast this test.
    SetCollision2DScriptingClasses(nullptr, nullptr);
}

TEST_F(Physics2DApiTest, AHitOnADestroyedColliderIsNoHit)
{
    CircleCollider2D* collider = NewBound<CircleCollider2D>();
    RaycastHit2D hit{};
    // A hit stores its collider as an instance ID, so the test takes the number from the fake
    // native behind the wrapper.
    hit.collider = static_cast<FakeNative*>(collider->m_CachedPtr.value)->instanceID;
    EXPECT_EQ(collider, hit.get_collider());
    EXPECT_TRUE(RaycastHit2D::op_Implicit(hit));

    // Not a collider: no hit either.
    Rigidbody2D* body = NewBound<Rigidbody2D>();
    RaycastHit2D other{};
    other.collider = static_cast<FakeNative*>(body->m_CachedPtr.value)->instanceID;
    EXPECT_EQ(nullptr, other.get_collider());

    // The hit still holds the same ID; only the lookup now fails, which turns the truth test
    // false.
    FakeEngine::DestroyNative(collider);
    EXPECT_EQ(nullptr, hit.get_collider());
    EXPECT_FALSE(RaycastHit2D::op_Implicit(hit));
    EXPECT_FALSE(RaycastHit2D::op_Implicit(RaycastHit2D{}));
}

TEST_F(Physics2DApiTest, TurningKinematicOffMakesAnyBodyDynamic)
{
    ostrel::Ref<Rigidbody2D> body = NewBound<Rigidbody2D>();
    // Static is neither kinematic nor dynamic, so it shows that switching kinematic off does not
    // restore or keep the earlier type.
    s_Physics2D->bodyType = int32_t(RigidbodyType2D::Static);
    EXPECT_FALSE(body->get_isKinematic());
    body->set_isKinematic(false);
    EXPECT_EQ(RigidbodyType2D::Dynamic, body->get_bodyType());
    body->set_isKinematic(true);
    EXPECT_TRUE(body->get_isKinematic());
    // Dynamic is sent as 0 and kinematic as 1, in the order of the two setter calls.
    EXPECT_EQ("set_bodyType(0) set_bodyType(1)", s_Physics2D->calls[0] + " " + s_Physics2D->calls[1]);

    ostrel::Ref<Rigidbody2D> none;
    // The first 24 characters are the exception's name with its colon and space; the message after
    // them is not compared.
    EXPECT_EQ("NullReferenceException: ", Raised([&] { none->set_isKinematic(false); }).substr(0, 24));
}

TEST_F(Physics2DApiTest, ABoxedSceneEqualsAndPrintsThroughTheRuntime)
{
    System::Object* boxed = ostrel::Box(PhysicsScene2D{3});
    EXPECT_TRUE(boxed->Equals(ostrel::Box(PhysicsScene2D{3})));
    EXPECT_FALSE(boxed->Equals(ostrel::Box(PhysicsScene2D{4})));
    // The boxed integer holds the same number as the scene's handle, so only the class comparison
    // can tell them apart.
    EXPECT_FALSE(boxed->Equals(ostrel::Box(int32_t(3)))) << "only a scene equals a scene";
    EXPECT_FALSE(boxed->Equals(nullptr));
    EXPECT_EQ("(3)", ostrel::ToUTF8(boxed->ToString()));
}
