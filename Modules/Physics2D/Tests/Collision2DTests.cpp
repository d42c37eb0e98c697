// Collision data for script callbacks: a contact pair seen from either side (the receiver is always
// the other collider), and the managed objects made of it through stand-in classes with the
// managed layouts: fresh objects and exact arrays, or in reuse mode one object and one array that
// are filled again without allocating.
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"

#include <gc/gc.h>

#include "Managed/Corlib/Corlib.h"
#include "Modules/Physics2D/Collision2DObjects.h"
#include "Modules/Physics2D/PhysicsContacts2D.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/ScriptingBackend/Ostrel/ScriptingHandles_Ostrel.h"
#include "Runtime/Utilities/LogMessageOnce.h"
#include "Testing/LogCapture.h"

// Stand-ins for the managed 2D API's classes, with their field layouts.
namespace Physics2DCollisionTests
{
    struct Vector2
    {
        float x, y;
    };

    // Colliders and bodies are held as 32-bit instance ids, not as references, so an array of
    // these contains no managed pointers.
    struct ContactPoint2D
    {
        Vector2 point, normal, relativeVelocity;
        float separation, normalImpulse, tangentImpulse;
        int32_t collider, otherCollider, rigidbody, otherRigidbody, enabled;
    };

    // Contacts go to one of two arrays: m_LegacyContacts without reuse, of the exact length, or
    // m_ReusedContacts in reuse mode, which may be longer than the contacts in it. The other one
    // stays null. In reuse mode m_ContactCount, not the array's length, says how many elements are
    // valid.
    struct Collision2D : System::Object
    {
        int32_t m_Collider, m_OtherCollider, m_Rigidbody, m_OtherRigidbody;
        Vector2 m_RelativeVelocity;
        int32_t m_Enabled, m_ContactCount;
        ostrel::Ref<ostrel::Array<ContactPoint2D>> m_ReusedContacts;
        ostrel::Ref<ostrel::Array<ContactPoint2D>> m_LegacyContacts;
    };

    // The fields in another order.
    struct ShuffledCollision2D : System::Object
    {
        // m_Enabled stands before m_RelativeVelocity, which moves the velocity 4 bytes on. Names,
        // types and total size are those of Collision2D, so a check has to look at where each
        // field lies to tell the two apart.
        int32_t m_Collider, m_OtherCollider, m_Rigidbody, m_OtherRigidbody, m_Enabled;
        Vector2 m_RelativeVelocity;
        int32_t m_ContactCount;
        ostrel::Ref<ostrel::Array<ContactPoint2D>> m_ReusedContacts;
        ostrel::Ref<ostrel::Array<ContactPoint2D>> m_LegacyContacts;
    };
}

OSTREL_NAMESPACE(Physics2DCollisionTests, "Physics2DCollisionTests.dll")

OSTREL_STRUCT(Physics2DCollisionTests::Vector2)
{
    OSTREL_FIELDS(x, y)
}

OSTREL_STRUCT(Physics2DCollisionTests::ContactPoint2D)
{
    OSTREL_FIELDS(point, normal, relativeVelocity, separation, normalImpulse, tangentImpulse, collider, otherCollider,
        rigidbody, otherRigidbody, enabled)
}

OSTREL_CLASS(Physics2DCollisionTests::Collision2D, System::Object)
{
    OSTREL_FIELDS(m_Collider, m_OtherCollider, m_Rigidbody, m_OtherRigidbody, m_RelativeVelocity, m_Enabled,
        m_ContactCount, m_ReusedContacts, m_LegacyContacts)
}

OSTREL_CLASS(Physics2DCollisionTests::ShuffledCollision2D, System::Object)
{
    // Follows the struct above, with m_Enabled ahead of m_RelativeVelocity, so the registered
    // order is the shuffled one too.
    OSTREL_FIELDS(m_Collider, m_OtherCollider, m_Rigidbody, m_OtherRigidbody, m_Enabled, m_RelativeVelocity,
        m_ContactCount, m_ReusedContacts, m_LegacyContacts)
}

using namespace Physics2DTests;
using ManagedCollision = Physics2DCollisionTests::Collision2D;
using ManagedContact = Physics2DCollisionTests::ContactPoint2D;

namespace
{
    template<class T>
    ScriptingClassPtr ManagedClass()
    {
        // Turns the runtime's class for T into the engine's pointer type, the form
        // SetCollision2DScriptingClasses takes.
        return FromOstrel(ostrel::ClassOf<T>());
    }

    class Collision2DTest : public Physics2DTest
    {
    protected:
        // Runs once, before the suite's first test, so the runtime is up by the time a test asks
        // for a managed class.
        static void SetUpTestSuite() { ASSERT_TRUE(ostrel_api_init("OSTREL Root Domain")); }

        void SetUp() override
        {
            Physics2DTest::SetUp();
            // A module assembly loaded by an earlier test installs its classes; each test here sets its own.
            SetCollision2DScriptingClasses(nullptr, nullptr);
            GameObject& a = NewObject("a");
            GameObject& b = NewObject("b", nullptr, Vector3f(0, 1, 0));
            // The second collider sits on a child of the object that has the body, so side B has
            // its collider and its body on different objects.
            GameObject& bChild = NewObject("bChild", &b);
            m_BodyA = &Add<Rigidbody2D>(a);
            m_ColliderA = &AddBox(a, Vector2f(1, 1));
            m_BodyB = &Add<Rigidbody2D>(b);
            m_ColliderB = &AddBox(bChild, Vector2f(1, 1));
            // Side 0 is A and side 1 is B throughout. No receiver is set here; each test sets one
            // before it builds anything from the pair.
            m_Pair.colliders[0] = m_ColliderA;
            m_Pair.colliders[1] = m_ColliderB;
            m_Pair.rigidbodies[0] = m_BodyA;
            m_Pair.rigidbodies[1] = m_BodyB;
            m_Pair.enabled = true;
            m_Pair.state = kContactPairEnter;
        }

        void TearDown() override
        {
            Manager().ReleaseCachedCollisionObjects();
            SetCollision2DScriptingClasses(nullptr, nullptr);
            Physics2DTest::TearDown();
        }

        // entries of two points each (the last one of one point), distinct values per point.
        void FillEntries(int entries)
        {
            // Makes 2 * entries - 1 points in all: 2 entries give 3. The caller must keep entries
            // within PhysicsContactPair2D::kMaxEntries, as the loop does not check it.
            m_Pair.entryCount = entries;
            for (int e = 0; e < entries; ++e)
            {
                PhysicsContactEntry2D& entry = m_Pair.entries[e];
                entry.pointCount = e == entries - 1 ? 1 : 2;
                // The length of the normal (1, 2, 3 and so on) marks the entry it came from; it is
                // not meant as a unit vector.
                entry.normal = Vector2f(0.0f, 1.0f + float(e));
                // Both points are written even where pointCount is 1, so code that ignored
                // pointCount would deliver an extra point with values of its own and not just
                // zeros.
                for (int i = 0; i < 2; ++i)
                {
                    // Entry 1, point 0 gives v = 10: point (10, -10), relative velocity (10.5, 2),
                    // separation -0.1 and impulses 10.25 and 10.75.
                    const float v = float(10 * e + i);
                    entry.points[i] = Vector2f(v, -v);
                    entry.relativeVelocities[i] = Vector2f(v + 0.5f, 2.0f);
                    entry.separations[i] = -0.01f * v;
                    entry.normalImpulses[i] = v + 0.25f;
                    entry.tangentImpulses[i] = v + 0.75f;
                }
            }
        }

        void SetReuse(bool reuse)
        {
            Configure<StoredPhysics2DSettings>(Settings(), [reuse](StoredPhysics2DSettings& s) {
                s.reuseCollisionCallbacks = reuse;
            });
        }

        static int64_t LiveNativeAllocations()
        {
            MemoryManager& mm = GetMemoryManager();
            // Summed over all allocators, so an allocation shows whichever of them serves it.
            int64_t n = 0;
            for (int i = 0; i < mm.GetAllocatorCount(); ++i)
                n += mm.GetAllocatorAtIndex(i)->GetAllocationCount();
            return n;
        }

        Rigidbody2D* m_BodyA = nullptr;
        Rigidbody2D* m_BodyB = nullptr;
        Collider2D* m_ColliderA = nullptr;
        Collider2D* m_ColliderB = nullptr;
        // Tests change it in place: after FillEntries they may still overwrite entryCount or a
        // pointCount to reach the edge cases.
        PhysicsContactPair2D m_Pair;
    };
}

TEST_F(Collision2DTest, TheReceiverIsAlwaysTheOtherColliderAndItsSideGetsNegatedVectors)
{
    FillEntries(2);
    const int32_t a = m_ColliderA->GetInstanceID(), b = m_ColliderB->GetInstanceID();
    const int32_t ra = m_BodyA->GetInstanceID(), rb = m_BodyB->GetInstanceID();
    struct Case
    {
        Collider2D* receiver;
        int32_t collider, otherCollider, rigidbody, otherRigidbody;
        // 1 for the collider in slot 0, -1 for the one in slot 1. The pair stores normals and
        // relative velocities once, as side 0 sees them, and they are turned round for side 1.
        float sign;
    };
    const Case cases[] = {
        {m_ColliderA, b, a, rb, ra, 1.0f},
        {m_ColliderB, a, b, ra, rb, -1.0f},
    };
    for (const Case& c : cases)
    {
        m_Pair.receiver = c.receiver;
        Collision2DData data;
        // One slot more than the three points, and zeroed, so that a write past the contact count
        // shows in points[3].
        ContactPoint2DData points[4] = {};
        ASSERT_EQ(3, BuildCollision2DData(m_Pair, data, points, 4));
        EXPECT_EQ(c.collider, data.collider);
        EXPECT_EQ(c.otherCollider, data.otherCollider);
        EXPECT_EQ(c.rigidbody, data.rigidbody);
        EXPECT_EQ(c.otherRigidbody, data.otherRigidbody);
        EXPECT_EQ(1, data.enabled);
        EXPECT_EQ(3, data.contactCount);
        EXPECT_EQ(Vector2f(0.5f, 2.0f) * c.sign, data.relativeVelocity) << "the first point's";
        // Points in entry order; the last entry has one.
        const Vector2f expectedPoints[3] = {Vector2f(0, 0), Vector2f(1, -1), Vector2f(10, -10)};
        for (int i = 0; i < 3; ++i)
        {
            const ContactPoint2DData& p = points[i];
            // Positions, separations and impulses are the same from both sides; the normal and the
            // relative velocity alone take the sign.
            EXPECT_EQ(expectedPoints[i], p.point) << i;
            // Points 0 and 1 belong to entry 0 with a normal of length 1, point 2 to entry 1 with
            // length 2.
            EXPECT_EQ(Vector2f(0.0f, i < 2 ? 1.0f : 2.0f) * c.sign, p.normal) << i;
            EXPECT_EQ(Vector2f(expectedPoints[i].x + 0.5f, 2.0f) * c.sign, p.relativeVelocity) << i;
            // Values such as 10.25 are exact in a float, and the separation below repeats the
            // product FillEntries made, so no tolerance is needed.
            EXPECT_EQ(expectedPoints[i].x + 0.25f, p.normalImpulse) << i;
            EXPECT_EQ(expectedPoints[i].x + 0.75f, p.tangentImpulse) << i;
            EXPECT_EQ(-0.01f * expectedPoints[i].x, p.separation) << i;
            EXPECT_EQ(c.collider, p.collider);
            EXPECT_EQ(c.otherCollider, p.otherCollider);
            EXPECT_EQ(c.rigidbody, p.rigidbody);
            EXPECT_EQ(c.otherRigidbody, p.otherRigidbody);
            EXPECT_EQ(1, p.enabled);
        }
        EXPECT_EQ(0, points[3].collider) << "nothing past the contact count";
    }

    // Without entries: no contacts and no relative velocity; counts out of range are held in.
    m_Pair.receiver = m_ColliderA;
    m_Pair.entryCount = 0;
    Collision2DData data;
    // A null buffer with capacity 0 is accepted: the contacts are counted and not written.
    EXPECT_EQ(0, BuildCollision2DData(m_Pair, data, nullptr, 0));
    EXPECT_EQ(Vector2f(0, 0), data.relativeVelocity);
    m_Pair.entryCount = -3;
    EXPECT_EQ(0, BuildCollision2DData(m_Pair, data, nullptr, 0));
    FillEntries(PhysicsContactPair2D::kMaxEntries);
    m_Pair.entryCount = 99;
    // 99 entries are held to kMaxEntries and 7 points to 2, so the total is what FillEntries made:
    // 2 for each entry but the last, which has 1. The full count comes back even though there is
    // no room to write.
    m_Pair.entries[0].pointCount = 7;
    EXPECT_EQ(2 * PhysicsContactPair2D::kMaxEntries - 1, BuildCollision2DData(m_Pair, data, nullptr, 0));
}

TEST_F(Collision2DTest, ManagedClassesAreCheckedBeforeTheyAreUsed)
{
    // The error for missing classes is logged once until this clears it. Without the call an
    // earlier test could have used it up, and the count of 1 below would fail.
    ClearLogMessagesOnce();
    LogCapture log;
    m_Pair.receiver = m_ColliderA;
    EXPECT_EQ(nullptr, Manager().CreateCollision2D(m_Pair)) << "no classes yet";
    EXPECT_EQ(nullptr, Manager().CreateCollision2D(m_Pair));
    EXPECT_EQ(1u, log.CountOfType(LogType_Error));
    // First a wrong collision class with a right contact class, then the other way round. Each
    // refusal logs one error, which with the one above makes 3.
    EXPECT_FALSE(SetCollision2DScriptingClasses(ManagedClass<Physics2DCollisionTests::ShuffledCollision2D>(),
        ManagedClass<ManagedContact>()));
    EXPECT_FALSE(SetCollision2DScriptingClasses(ManagedClass<ManagedCollision>(),
        ManagedClass<Physics2DCollisionTests::Vector2>()));
    EXPECT_EQ(3u, log.CountOfType(LogType_Error));
    // The class that did fit in each refused pair is not kept either: the two are installed
    // together or not at all.
    EXPECT_FALSE(HasCollision2DScriptingClasses());
    EXPECT_TRUE(SetCollision2DScriptingClasses(ManagedClass<ManagedCollision>(), ManagedClass<ManagedContact>()));
    EXPECT_TRUE(HasCollision2DScriptingClasses());
}

TEST_F(Collision2DTest, WithoutReuseEveryMessageGetsANewObjectAndAnExactArray)
{
    ASSERT_TRUE(SetCollision2DScriptingClasses(ManagedClass<ManagedCollision>(), ManagedClass<ManagedContact>()));
    SetReuse(false);
    FillEntries(2);
    // Seen from side 1, so the first point's relative velocity of 0.5 arrives as -0.5.
    m_Pair.receiver = m_ColliderB;
    auto* first = reinterpret_cast<ManagedCollision*>(Manager().CreateCollision2D(m_Pair));
    auto* second = reinterpret_cast<ManagedCollision*>(Manager().CreateCollision2D(m_Pair));
    ASSERT_NE(nullptr, first);
    ASSERT_NE(first, second);
    EXPECT_EQ(m_ColliderB->GetInstanceID(), first->m_OtherCollider);
    EXPECT_EQ(m_ColliderA->GetInstanceID(), first->m_Collider);
    EXPECT_EQ(3, first->m_ContactCount);
    EXPECT_EQ(-0.5f, first->m_RelativeVelocity.x);
    EXPECT_EQ(nullptr, first->m_ReusedContacts.Get());
    ASSERT_NE(nullptr, first->m_LegacyContacts.Get());
    ASSERT_EQ(3, first->m_LegacyContacts->Length());
    EXPECT_NE(first->m_LegacyContacts.Get(), second->m_LegacyContacts.Get());
    // Index 2 is the single point of entry 1, with v = 10 and a normal of (0, 2). The position
    // keeps its sign while the normal turns to -2.
    EXPECT_EQ(10.0f, (*first->m_LegacyContacts)[2].point.x);
    EXPECT_EQ(-2.0f, (*first->m_LegacyContacts)[2].normal.y);
    EXPECT_EQ(m_ColliderB->GetInstanceID(), (*first->m_LegacyContacts)[2].otherCollider);

    // A pair without contacts still gets an array, of length 0, so a script can loop over it
    // without a null check.
    m_Pair.entryCount = 0;
    auto* empty = reinterpret_cast<ManagedCollision*>(Manager().CreateCollision2D(m_Pair));
    ASSERT_NE(nullptr, empty->m_LegacyContacts.Get());
    EXPECT_EQ(0, empty->m_LegacyContacts->Length());
}

TEST_F(Collision2DTest, ReuseModeFillsOneObjectAndOneArrayAgainWithoutAllocating)
{
    ASSERT_TRUE(SetCollision2DScriptingClasses(ManagedClass<ManagedCollision>(), ManagedClass<ManagedContact>()));
    SetReuse(true);
    m_Pair.receiver = m_ColliderA;
    // Starting with an empty pair shows that the array gets its minimum length at once, whatever
    // the number of contacts.
    m_Pair.entryCount = 0;
    auto* object = reinterpret_cast<ManagedCollision*>(Manager().CreateCollision2D(m_Pair));
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(0, object->m_ContactCount);
    ASSERT_NE(nullptr, object->m_ReusedContacts.Get());
    EXPECT_EQ(Collision2DCache::kMinimumReusedContacts, object->m_ReusedContacts->Length());
    EXPECT_EQ(nullptr, object->m_LegacyContacts.Get());
    // Kept to compare addresses, not to read through.
    const void* array = object->m_ReusedContacts.Get();

    // Thirty points, then the other side of the pair: the same object and array, no allocation. The
    // counts are the process's: threads other tests left behind may allocate or free meanwhile, so
    // some window of the two messages must show no change (one that allocates changes every window).
    FillEntries(16);
    // FillEntries(16) makes 31 points; emptying the last entry takes away its only one and leaves
    // 30, so index 29 is the last one filled.
    m_Pair.entries[15].pointCount = 0;
    bool quiet = false;
    for (int window = 0; window < 8 && !quiet; ++window)
    {
        ScriptingApi::GCCollect();
        // This total counts the bytes allocated so far and does not go down when memory is freed,
        // so a collection within the window cannot hide an allocation.
        const size_t managedBefore = GC_get_total_bytes();
        const int64_t nativeBefore = LiveNativeAllocations();
        // Both sides run in one window, so the second message has to overwrite the ids that the
        // first left in the shared object and array.
        for (Collider2D* receiver : {m_ColliderA, m_ColliderB})
        {
            m_Pair.receiver = receiver;
            ASSERT_EQ(reinterpret_cast<ScriptingObject*>(object), Manager().CreateCollision2D(m_Pair));
            EXPECT_EQ(receiver->GetInstanceID(), object->m_OtherCollider);
            EXPECT_EQ(30, object->m_ContactCount);
            EXPECT_EQ(array, object->m_ReusedContacts.Get());
            EXPECT_EQ(receiver->GetInstanceID(), (*object->m_ReusedContacts)[29].otherCollider);
        }
        quiet = managedBefore == GC_get_total_bytes() && nativeBefore == LiveNativeAllocations();
    }
    EXPECT_TRUE(quiet) << "no managed or native allocation";

    // The cache holds both through a collection; dropping it makes the next message allocate anew.
    ScriptingApi::GCCollect();
    EXPECT_EQ(reinterpret_cast<ScriptingObject*>(object), Manager().CreateCollision2D(m_Pair));
    EXPECT_EQ(30, object->m_ContactCount);
    // Runs the callbacks by hand without unloading a domain. They drop the cached object and array
    // but leave the classes set, so the next message can still be built.
    GlobalCallbacks::Get().beforeDomainUnload.Invoke();
    auto* fresh = reinterpret_cast<ManagedCollision*>(Manager().CreateCollision2D(m_Pair));
    ASSERT_NE(nullptr, fresh);
    EXPECT_NE(array, fresh->m_ReusedContacts.Get());
    // The 30 points fit into the minimum, so the new array is as long as the first one was for an
    // empty pair.
    EXPECT_EQ(Collision2DCache::kMinimumReusedContacts, fresh->m_ReusedContacts->Length());
}
