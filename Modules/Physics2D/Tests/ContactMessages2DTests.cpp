// Contact bookkeeping and its messages on headless worlds: who is told of an enter, stay and exit
// and in which order, sleeping pairs, a touch that begins and ends before processing, pairs kept
// over a collider rebuild, the per-pair contact cap, trigger pairs, and the world's contact filter.
#include "Modules/Physics2D/Tests/ContactMessages2DTestSupport.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <box2d/b2_body.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>

#include "Modules/Physics2D/WorldContactListener2D.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"

using namespace Physics2DTests;

namespace
{
    // A collider of many small circles in a row along x, in its own space.
    class CircleRowCollider2D : public Collider2D
    {
        LUDEX_DECLARE_OBJECT(CircleRowCollider2D, Collider2D)
    public:
        static int s_Count;

        CircleRowCollider2D(MemLabelId label, ObjectCreationMode mode) : Collider2D(label, mode) {}
        int CompositeCapable() const override { return 0; }
        bool GenerateShapes(Collider2DShapeList& shapes, const Matrix4x4f& colliderToBody) override
        {
            for (int i = 0; i < s_Count; ++i)
            {
                const Vector3f centre = colliderToBody.MultiplyPoint3(Vector3f(0.2f * float(i), 0.0f, 0.0f));
                Collider2DShape& shape = shapes.emplace_back();
                shape.type = b2Shape::e_circle;
                shape.circle.m_p.Set(centre.x, centre.y);
                shape.circle.m_radius = 0.1f;
            }
            return true;
        }
    };
    int CircleRowCollider2D::s_Count = 40;
    LUDEX_IMPLEMENT_CLASS(CircleRowCollider2D, Collider2D, 955021, "")

    class ContactMessages2DTest : public ContactMessagesTest
    {
    };

    bool AsleepOrAbsent(const Rigidbody2D& body)
    {
        return body.GetBody() && !body.GetBody()->IsAwake();
    }
}

TEST_F(ContactMessages2DTest, EnterStayAndOneExitReachEachSideInOrderAndStaysPauseWhileAsleep)
{
    BoxOnGround scene = MakeBoxOnGround();
    const bool shapeFirst = scene.shape->GetInstanceID() < scene.groundCollider->GetInstanceID();
    ASSERT_TRUE(Step());
    // The first collider's object, its body's object (another one here), then the second side.
    const std::vector<std::string> enter = shapeFirst
        ? std::vector<std::string>{"shape OnCollisionEnter2D", "body OnCollisionEnter2D", "ground OnCollisionEnter2D"}
        : std::vector<std::string>{"ground OnCollisionEnter2D", "shape OnCollisionEnter2D", "body OnCollisionEnter2D"};
    EXPECT_EQ(enter, Names());
    for (const ContactRecord2D& r : Log())
    {
        EXPECT_EQ(1u, r.restrictions & 1u) << "immediate destruction is refused while messages go out";
        EXPECT_EQ(r.self == "ground" ? scene.shape->GetInstanceID() : scene.groundCollider->GetInstanceID(), r.other)
            << r.self << " is told of the other collider";
        EXPECT_EQ(1, r.entryCount);
        EXPECT_EQ(2, r.pointCount);
    }
    EXPECT_EQ(0u, GetExecutionRestrictions() & 1u);

    Clear();
    ASSERT_TRUE(Step());
    EXPECT_EQ(3u, Count("OnCollisionStay2D"));
    EXPECT_EQ(3u, Log().size());

    // The box comes to rest and falls asleep; the ground has no body, so the pair stays quiet.
    for (int i = 0; i < 100 && !AsleepOrAbsent(*scene.body); ++i)
        ASSERT_TRUE(Step());
    ASSERT_TRUE(AsleepOrAbsent(*scene.body));
    Clear();
    StepFor(5);
    EXPECT_TRUE(Log().empty()) << Names().size();
    ASSERT_EQ(1u, Contacts().GetPairs().size());
    EXPECT_TRUE(Contacts().GetPairs()[0]->IsTouching());

    scene.body->SetSleeping(false);
    ASSERT_TRUE(Step());
    EXPECT_EQ(3u, Count("OnCollisionStay2D")) << "a woken body's pair reports again";

    // Lifted clear of the ground: one exit to each side, then nothing.
    Clear();
    scene.body->GetGameObjectPtr()->QueryTransform()->SetPosition(Vector3f(0, 5, 0));
    ASSERT_TRUE(Step());
    EXPECT_EQ(3u, Count("OnCollisionExit2D"));
    EXPECT_EQ(3u, Log().size());
    for (const ContactRecord2D& r : Log())
        EXPECT_EQ(0, r.entryCount);
    Clear();
    StepFor(3);
    EXPECT_TRUE(Log().empty());
    EXPECT_TRUE(Contacts().GetPairs().empty());
}

TEST_F(ContactMessages2DTest, ATouchEndedBeforeProcessingSendsEnterWithPointsThenExit)
{
    Configure<StoredPhysics2DSettings>(Settings(), [](StoredPhysics2DSettings& s) { s.callbacksOnDisable = false; });
    BoxOnGround scene = MakeBoxOnGround();
    // The Box2D step alone begins the contact; disabling the collider ends it before any processing.
    Scene().Step(0.02f);
    ASSERT_EQ(1u, Contacts().GetPairs().size());
    scene.shape->SetEnabled(false);
    ASSERT_EQ(1u, Contacts().GetPairs().size()) << "left to the next processing";
    EXPECT_EQ(kContactPairEnterExit, Contacts().GetPairs()[0]->state);
    EXPECT_TRUE(Log().empty());

    Contacts().ProcessContacts(nullptr, true);
    ASSERT_EQ(6u, Log().size());
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ("OnCollisionEnter2D", Log()[i].message);
        EXPECT_EQ(kContactPairEnter, Log()[i].state);
        EXPECT_EQ(2, Log()[i].pointCount) << "the enter keeps the contact points";
        EXPECT_EQ("OnCollisionExit2D", Log()[i + 3].message);
        EXPECT_EQ(0, Log()[i + 3].entryCount);
    }
    EXPECT_TRUE(Contacts().GetPairs().empty());
}

TEST_F(ContactMessages2DTest, DisablingACollidersSendsItsExitsAtOnceWhenCallbacksOnDisableAreOn)
{
    BoxOnGround scene = MakeBoxOnGround();
    StepFor(2);
    Clear();
    scene.shape->SetEnabled(false);
    EXPECT_EQ(3u, Count("OnCollisionExit2D"));
    EXPECT_EQ(3u, Log().size());
    EXPECT_TRUE(Contacts().GetPairs().empty());
}

TEST_F(ContactMessages2DTest, ARebuildThatStillTouchesKeepsThePairAndOneThatNoLongerDoesExits)
{
    BoxOnGround scene = MakeBoxOnGround();
    StepFor(3);
    Clear();
    scene.shape->SetOffset(Vector2f(0.001f, 0.0f));
    ASSERT_EQ(1u, Contacts().GetPairs().size());
    EXPECT_TRUE(Contacts().GetPairs()[0]->recheck);
    ASSERT_TRUE(Step());
    EXPECT_EQ(0u, Count("OnCollisionEnter2D"));
    EXPECT_EQ(0u, Count("OnCollisionExit2D"));
    EXPECT_EQ(3u, Count("OnCollisionStay2D"));
    ASSERT_EQ(1u, Contacts().GetPairs().size());
    EXPECT_EQ(1, Contacts().GetPairs()[0]->entryCount);
    EXPECT_EQ(1, Contacts().GetPairs()[0]->liveContactCount);

    Clear();
    scene.shape->SetOffset(Vector2f(0.0f, 4.0f));
    ASSERT_TRUE(Step());
    EXPECT_EQ(3u, Count("OnCollisionExit2D"));
    EXPECT_EQ(3u, Log().size());
    EXPECT_TRUE(Contacts().GetPairs().empty());
}

TEST_F(ContactMessages2DTest, ARebuildWakesTheBodiesTouchingItsBodyExceptThroughAContactHeldDisabled)
{
    // Two floating boxes each overlap a static box; a third static box far away shares their
    // ground body and is rebuilt while both floating bodies sleep.
    Rigidbody2D* floating[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        const float x = i == 0 ? -5.0f : 5.0f;
        GameObject& wall = NewObject(i == 0 ? "wallA" : "wallB", nullptr, Vector3f(x, 0, 0));
        AddBox(wall, Vector2f(1, 1));
        Wake(wall);
        GameObject& box = NewObject(i == 0 ? "boxA" : "boxB", nullptr, Vector3f(x, 0.5f, 0));
        floating[i] = &Add<Rigidbody2D>(box);
        floating[i]->SetGravityScale(0.0f);
        AddBox(box, Vector2f(1, 1));
        Wake(box);
    }
    GameObject& far = NewObject("far", nullptr, Vector3f(0, 50, 0));
    BoxCollider2D& rebuilt = AddBox(far, Vector2f(1, 1));
    Wake(far);
    ASSERT_TRUE(Step());

    // The first box's contact begins again while its pair is disabled: it is held disabled.
    b2Body& held = *floating[0]->GetBody();
    ASSERT_NE(nullptr, held.GetContactList());
    b2Contact* contact = held.GetContactList()->contact;
    int32_t entry = 0;
    PhysicsContactPair2D* pair = nullptr;
    ASSERT_TRUE(Contacts().GetContactLink(contact, entry, pair));
    ASSERT_NE(nullptr, pair);
    pair->recheck = true;
    pair->enabled = false;
    Contacts().BeginContact(contact);
    ASSERT_TRUE(Contacts().IsContactKeptDisabled(contact));
    ASSERT_NE(nullptr, floating[1]->GetBody()->GetContactList());
    EXPECT_FALSE(Contacts().IsContactKeptDisabled(floating[1]->GetBody()->GetContactList()->contact));

    held.SetAwake(false);
    floating[1]->GetBody()->SetAwake(false);
    rebuilt.SetOffset(Vector2f(0.001f, 0.0f));
    EXPECT_FALSE(held.IsAwake());
    EXPECT_TRUE(floating[1]->GetBody()->IsAwake());
}

TEST_F(ContactMessages2DTest, ThePairHoldsThirtyTwoContactsAndIgnoresTheRest)
{
    GameObject& ground = MakeProbedGround();
    GameObject& row = NewObject("row", nullptr, Vector3f(-4, 0.1f, 0));
    Add<Rigidbody2D>(row);
    Add<CircleRowCollider2D>(row);
    AddProbe(row);
    Wake(row);
    ASSERT_TRUE(Step());
    ASSERT_EQ(1u, Contacts().GetPairs().size());
    const PhysicsContactPair2D& pair = *Contacts().GetPairs()[0];
    EXPECT_EQ(PhysicsContactPair2D::kMaxEntries, pair.entryCount);
    EXPECT_EQ(PhysicsContactPair2D::kMaxEntries, pair.liveContactCount);
    EXPECT_EQ(40, Scene().GetWorld()->GetContactCount());
    int ignored = 0;
    for (b2Contact* c = Scene().GetWorld()->GetContactList(); c; c = c->GetNext())
    {
        int32_t entry = 0;
        PhysicsContactPair2D* owner = nullptr;
        ASSERT_TRUE(Contacts().GetContactLink(c, entry, owner));
        ignored += entry == PhysicsContacts2D::kPairFull ? 1 : 0;
    }
    EXPECT_EQ(8, ignored);
    EXPECT_EQ(2u, Count("OnCollisionEnter2D")) << "one message a side, as with any pair";

    // Lifted away: every contact ends, the ignored ones included, and the pair exits once.
    Clear();
    row.QueryTransform()->SetPosition(Vector3f(-4, 5, 0));
    ASSERT_TRUE(Step());
    EXPECT_EQ(2u, Count("OnCollisionExit2D"));
    EXPECT_TRUE(Contacts().GetPairs().empty());
    (void)ground;
}

TEST_F(ContactMessages2DTest, TriggerPairsCarryTheOtherColliderAndNoEntries)
{
    GameObject& volume = NewObject("volume", nullptr, Vector3f(0, 0, 0));
    BoxCollider2D& trigger = AddBox(volume, Vector2f(4, 4));
    trigger.SetIsTrigger(true);
    AddProbe(volume);
    Wake(volume);
    GameObject& body = NewObject("body", nullptr, Vector3f(0, 1, 0));
    Add<Rigidbody2D>(body);
    BoxCollider2D& box = AddBox(body, Vector2f(1, 1));
    AddProbe(body);
    Wake(body);

    ASSERT_TRUE(Step());
    ASSERT_EQ(2u, Count("OnTriggerEnter2D"));
    for (const ContactRecord2D& r : Log())
        EXPECT_EQ(r.self == "volume" ? box.GetInstanceID() : trigger.GetInstanceID(), r.other);
    ASSERT_EQ(1u, Contacts().GetPairs().size());
    EXPECT_TRUE(Contacts().GetPairs()[0]->triggerPair);
    EXPECT_EQ(0, Contacts().GetPairs()[0]->entryCount);

    Clear();
    ASSERT_TRUE(Step());
    EXPECT_EQ(2u, Count("OnTriggerStay2D"));
    Clear();
    body.QueryTransform()->SetPosition(Vector3f(0, 10, 0));
    ASSERT_TRUE(Step());
    EXPECT_EQ(2u, Count("OnTriggerExit2D"));
    EXPECT_EQ(2u, Log().size());
}

TEST_F(ContactMessages2DTest, ABodyThatMovesIntoATriggerEntersInThatStep)
{
    GameObject& volume = NewObject("volume", nullptr, Vector3f(0, 0, 0));
    AddBox(volume, Vector2f(1, 1)).SetIsTrigger(true);
    AddProbe(volume);
    Wake(volume);
    GameObject& go = NewObject("body", nullptr, Vector3f(0, 1.2f, 0));
    Rigidbody2D& body = Add<Rigidbody2D>(go);
    AddBox(go, Vector2f(1, 1));
    AddProbe(go);
    Wake(go);
    body.SetVelocity(Vector2f(0, -20));

    // The step takes the box 0.4 down, into the trigger: the overlap is seen after the step's moves.
    ASSERT_TRUE(Step());
    EXPECT_EQ(2u, Count("OnTriggerEnter2D"));
    Clear();
    ASSERT_TRUE(Step());
    EXPECT_EQ(2u, Count("OnTriggerStay2D"));
    EXPECT_EQ(0u, Count("OnTriggerEnter2D"));
    // Leaving by the step's own motion exits in that step too.
    body.SetVelocity(Vector2f(0, 60));
    Clear();
    ASSERT_TRUE(Step());
    EXPECT_EQ(2u, Count("OnTriggerExit2D"));
}

TEST_F(ContactMessages2DTest, DestroyingAColliderDropsItsPairsSilently)
{
    BoxOnGround scene = MakeBoxOnGround();
    StepFor(2);
    Clear();
    Destroy(*scene.body->GetGameObjectPtr());
    EXPECT_TRUE(Contacts().GetPairs().empty());
    StepFor(2);
    EXPECT_TRUE(Log().empty());
}

TEST_F(ContactMessages2DTest, PairKeyHashMixesBothInstanceIDs)
{
    // Worked by hand from the mixing steps (32-bit wrapping arithmetic).
    EXPECT_EQ(0xe012390du, HashContactPairKey2D(0, 0));
    EXPECT_NE(HashContactPairKey2D(-12, -14), HashContactPairKey2D(-14, -12));
    EXPECT_NE(HashContactPairKey2D(-12, -14), HashContactPairKey2D(-12, -16));
}

TEST_F(ContactMessages2DTest, FilterFollowsEnabledStateBodyTypesLayersAndIgnoredPairs)
{
    GameObject& a = NewObject("a", nullptr, Vector3f(0, 0, 0));
    BoxCollider2D& boxA = AddBox(a, Vector2f(1, 1));
    Wake(a);
    GameObject& b = NewObject("b", nullptr, Vector3f(0.5f, 0, 0));
    BoxCollider2D& boxB = AddBox(b, Vector2f(1, 1));
    Wake(b);
    GameObject& c = NewObject("c", nullptr, Vector3f(0, 0.5f, 0));
    Rigidbody2D& bodyC = Add<Rigidbody2D>(c);
    BoxCollider2D& boxC = AddBox(c, Vector2f(1, 1));
    Wake(c);
    WorldContactFilter2D filter(Scene());
    b2Fixture* fa = boxA.GetFixtures()[0];
    b2Fixture* fb = boxB.GetFixtures()[0];
    b2Fixture* fc = boxC.GetFixtures()[0];

    EXPECT_FALSE(filter.ShouldCollide(fa, fb)) << "two static colliders";
    EXPECT_TRUE(filter.ShouldCollide(fa, fc));
    boxB.SetIsTrigger(true);
    fb = boxB.GetFixtures()[0];
    EXPECT_TRUE(filter.ShouldCollide(fa, fb)) << "a static trigger over a static collider";
    // Stock Box2D drops pairs without a dynamic body before asking the filter: no pair reports.
    StepFor(2);
    EXPECT_EQ(nullptr, Contacts().FindPair(&boxA, &boxB));

    bodyC.SetBodyType(kRigidbodyType2DKinematic);
    fc = boxC.GetFixtures()[0];
    EXPECT_FALSE(filter.ShouldCollide(fa, fc)) << "kinematic against static";
    Configure<StoredRigidbody2D>(bodyC, [](StoredRigidbody2D& s) { s.useFullKinematicContacts = true; });
    EXPECT_TRUE(filter.ShouldCollide(fa, fc)) << "full kinematic contacts";
    bodyC.SetBodyType(kRigidbodyType2DDynamic);
    fc = boxC.GetFixtures()[0];

    a.SetLayer(8);
    c.SetLayer(9);
    Settings().IgnoreLayerCollision(8, 9, true);
    EXPECT_FALSE(filter.ShouldCollide(fa, fc));
    Settings().IgnoreLayerCollision(9, 8, false);
    EXPECT_TRUE(filter.ShouldCollide(fa, fc));

    boxA.SetEnabled(false);
    EXPECT_FALSE(filter.ShouldCollide(fa, fc)) << "a disabled collider";
}

TEST_F(ContactMessages2DTest, LayersTheMatrixSeparatesPassThroughEachOther)
{
    GameObject& ground = MakeProbedGround();
    ground.SetLayer(9);
    Settings().IgnoreLayerCollision(8, 9, true);
    GameObject& body = NewObject("body", nullptr, Vector3f(0, 1, 0));
    body.SetLayer(8);
    Add<Rigidbody2D>(body);
    AddBox(body, Vector2f(1, 1));
    Wake(body);
    StepFor(50);
    EXPECT_LT(body.QueryTransform()->GetPosition().y, -1.0f) << "fell through the ground";
    EXPECT_TRUE(Log().empty());
    EXPECT_TRUE(Contacts().GetPairs().empty());
}

// In a world nobody listens to, a pair queues nothing and pre-solving records nothing. A listener
// that comes while the pair touches is told at the next processing, with the points and impulses
// Box2D holds, as a step would tell it; once it leaves, nothing is sent again.
TEST_F(ContactMessages2DTest, APairNobodyListensToSendsNothingUntilAListenerComes)
{
    GameObject& box = MakeQuietBoxOnGround();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Step());
    ASSERT_EQ(1u, Contacts().GetPairs().size());
    const PhysicsContactPair2D& pair = *Contacts().GetPairs()[0];
    ASSERT_EQ(1, pair.entryCount);
    EXPECT_TRUE(Log().empty());

    AddProbe(box);
    Contacts().ProcessContacts(nullptr, true);
    ASSERT_EQ(std::vector<std::string>{"box OnCollisionStay2D"}, Names());
    const ContactRecord2D between = Log()[0];
    EXPECT_EQ(2, between.pointCount);
    EXPECT_GT(between.normalImpulse, 0.0f);
    EXPECT_NEAR(1.0f, std::abs(between.normal.y), 1e-3f);

    Clear();
    ASSERT_TRUE(Step());
    ASSERT_EQ(std::vector<std::string>{"box OnCollisionStay2D"}, Names());
    EXPECT_EQ(2, Log()[0].pointCount);
    EXPECT_NEAR(between.normalImpulse, Log()[0].normalImpulse, 0.1f * between.normalImpulse);
    EXPECT_NEAR(between.normal.y, Log()[0].normal.y, 1e-3f);

    DestroyObjectHighLevel(box.QueryComponent<ContactProbe2D>());
    Clear();
    ASSERT_TRUE(Step());
    EXPECT_TRUE(Log().empty());
}

// In a world nobody listens to, pairs still begin, settle and end: a box lifted off the ground
// loses its pair, and one dropped back gets a new one.
TEST_F(ContactMessages2DTest, AQuietWorldStillBeginsAndEndsItsPairs)
{
    GameObject& box = MakeQuietBoxOnGround();
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(Step());
    ASSERT_EQ(1u, Contacts().GetPairs().size());
    EXPECT_EQ(kContactPairStay, Contacts().GetPairs()[0]->state);

    box.QueryTransform()->SetPosition(Vector3f(0, 10, 0));
    ASSERT_TRUE(Step());
    EXPECT_TRUE(Contacts().GetPairs().empty()) << "the lifted box's pair ended";

    box.QueryTransform()->SetPosition(Vector3f(0, 0.5f, 0));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Step());
    ASSERT_EQ(1u, Contacts().GetPairs().size());
    EXPECT_EQ(kContactPairStay, Contacts().GetPairs()[0]->state);
    EXPECT_TRUE(Log().empty());
}

// Pairs that end together in a world nobody listens to leave the others in the order the pass over
// the whole list gives (each removed slot takes the last pair, which is looked at next): the order
// later messages are sent in.
TEST_F(ContactMessages2DTest, PairsEndingTogetherInAQuietWorldLeaveTheWholeListOrder)
{
    GameObject& ground = NewObject("ground", nullptr, Vector3f(0, -0.5f, 0));
    const Collider2D* groundBox = &AddBox(ground, Vector2f(40, 1));
    Wake(ground);
    std::vector<GameObject*> boxes;
    for (int i = 0; i < 6; ++i)
    {
        GameObject& box = NewObject("box", nullptr, Vector3f(-15.0f + 6.0f * float(i), 0.5f, 0));
        Add<Rigidbody2D>(box);
        AddBox(box, Vector2f(1, 1));
        Wake(box);
        boxes.push_back(&box);
    }
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(Step());
    auto order = [&] {
        std::vector<const Collider2D*> colliders;
        for (const PhysicsContactPair2D* pair : Contacts().GetPairs())
            colliders.push_back(pair->colliders[0] == groundBox ? pair->colliders[1] : pair->colliders[0]);
        return colliders;
    };
    const std::vector<const Collider2D*> before = order();
    ASSERT_EQ(6u, before.size());

    for (const std::vector<size_t>& slots : {std::vector<size_t>{0, 1, 5}, std::vector<size_t>{1, 2}})
    {
        const std::vector<const Collider2D*> current = order();
        std::vector<const Collider2D*> expected = current;
        std::vector<const Collider2D*> lifted;
        for (size_t slot : slots)
            lifted.push_back(current[slot]);
        for (size_t i = 0; i < expected.size();)
        {
            if (std::find(lifted.begin(), lifted.end(), expected[i]) == lifted.end())
            {
                ++i;
                continue;
            }
            expected[i] = expected.back();
            expected.pop_back();
        }
        for (const Collider2D* collider : lifted)
        {
            Transform& transform = *collider->GetGameObjectPtr()->QueryTransform();
            transform.SetPosition(transform.GetPosition() + Vector3f(0, 50, 0));
        }
        ASSERT_TRUE(Step());
        EXPECT_EQ(expected, order());
    }
    EXPECT_TRUE(Log().empty());
}

// A world whose pairs nobody listens to skips pre-solving; a listener's pair that begins there is
// still pre-solved in its first step, so its entry holds the bodies' velocities before the solve
// (the impact), not the ones left after it.
TEST_F(ContactMessages2DTest, AListenedPairBeginningInAQuietWorldRecordsTheImpact)
{
    GameObject& ground = NewObject("ground", nullptr, Vector3f(0, -0.5f, 0));
    BoxCollider2D& groundBox = AddBox(ground, Vector2f(20, 1));
    Wake(ground);
    GameObject& resting = NewObject("resting", nullptr, Vector3f(-5, 0.5f, 0));
    Add<Rigidbody2D>(resting);
    AddBox(resting, Vector2f(1, 1));
    Wake(resting);
    GameObject& falling = NewObject("falling", nullptr, Vector3f(5, 3.5f, 0));
    Add<Rigidbody2D>(falling);
    BoxCollider2D& fallingBox = AddBox(falling, Vector2f(1, 1));
    AddProbe(falling);
    Wake(falling);

    const PhysicsContactPair2D* pair = nullptr;
    for (int i = 0; i < 100 && !pair; ++i)
    {
        ASSERT_TRUE(Step());
        pair = Contacts().FindPair(&fallingBox, &groundBox);
    }
    ASSERT_NE(nullptr, pair) << "the box never landed";
    ASSERT_EQ(std::vector<std::string>{"falling OnCollisionEnter2D"}, Names());
    ASSERT_GE(pair->entryCount, 1);
    ASSERT_GE(pair->entries[0].pointCount, 1);
    EXPECT_GT(std::abs(pair->entries[0].relativeVelocities[0].y), 3.0f);
    EXPECT_GT(pair->entries[0].normalImpulses[0], 0.0f);
}

TEST_F(ContactMessages2DTest, ANewContactWakesASleepingBodyUnlessItWasCreatedAsleepAndNotYetSolved)
{
    struct Case
    {
        const char* name;
        bool createdAsleep;
        bool steppedFirst;
        bool trigger;
        bool dynamicCover;
        bool wakes;
    };
    const Case cases[] = {
        {"a static collider over a sleeping body", false, true, false, false, true},
        {"a static trigger over a sleeping body", false, true, true, false, true},
        {"a body put to sleep and not stepped yet", false, false, false, false, true},
        {"a body created asleep and not solved yet", true, false, false, false, false},
        {"a body created asleep and solved once", true, true, false, false, true},
        {"a trigger on a dynamic body", false, true, true, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject& sleeper = NewObject("sleeper");
        Rigidbody2D& body = Add<Rigidbody2D>(sleeper);
        if (c.createdAsleep)
            body.SetSleepMode(kStartAsleep);
        AddBox(sleeper, Vector2f(1, 1));
        Wake(sleeper);
        body.SetSleeping(true);
        if (c.steppedFirst)
        {
            ASSERT_TRUE(Step());
        }
        ASSERT_TRUE(AsleepOrAbsent(body));

        GameObject& cover = NewObject("cover", nullptr, Vector3f(0.25f, 0, 0));
        if (c.dynamicCover)
            Add<Rigidbody2D>(cover).SetGravityScale(0.0f);
        BoxCollider2D& box = AddBox(cover, Vector2f(1, 1));
        box.SetIsTrigger(c.trigger);
        Wake(cover);
        ASSERT_TRUE(Step());
        EXPECT_EQ(c.wakes, body.GetBody()->IsAwake());
        DestroyRoots();
    }
}

// A receiver that a handler adds while the messages are sent takes the messages of the pairs told
// after that handler in the same processing, not of those told before it: a trigger's enter handler
// probes the box of a collision pair nobody listened to (collisions are told after triggers); a
// collision stay handler probes the boxes of the pairs before and after its own in the pair list,
// one of which is lifted off in that step (its pair is gone when the exit is told).
TEST_F(ContactMessages2DTest, AReceiverAddedByAHandlerTakesTheLaterPairsMessagesOfThatProcessing)
{
    for (int parallel = 0; parallel < 2; ++parallel)
    {
        SCOPED_TRACE(parallel ? "ranges" : "serial");
        Contacts().SetParallelOverride(parallel);
        GameObject& box = MakeQuietBoxOnGround();
        GameObject& volume = NewObject("volume", nullptr, Vector3f(30, 0, 0));
        AddBox(volume, Vector2f(4, 4)).SetIsTrigger(true);
        Add<ProbeAdder2D>(volume);
        Wake(volume);
        GameObject& ball = NewObject("ball", nullptr, Vector3f(30, 0, 0));
        Add<Rigidbody2D>(ball).SetGravityScale(0.0f);
        AddBox(ball, Vector2f(1, 1));
        Wake(ball);
        ProbeAdder2D::s_On = &kOnTriggerEnter2D;
        ProbeAdder2D::s_Targets = {&box};
        ASSERT_TRUE(Step());
        ASSERT_EQ(std::vector<std::string>{"box OnCollisionEnter2D"}, Names());
        EXPECT_EQ(2, Log()[0].pointCount) << "the entries come from Box2D";

        // One new resting box a step, so the pair list holds them in this order.
        GameObject* boxes[4] = {};
        const char* names[4] = {"before", "adder", "after", "leaving"};
        const float xs[4] = {-9.0f, -6.0f, -3.0f, 4.0f};
        for (int i = 0; i < 4; ++i)
        {
            boxes[i] = &NewObject(names[i], nullptr, Vector3f(xs[i], 0.5f, 0));
            Add<Rigidbody2D>(*boxes[i]);
            AddBox(*boxes[i], Vector2f(1, 1));
            if (i == 1)
                Add<ProbeAdder2D>(*boxes[i]);
            Wake(*boxes[i]);
            ASSERT_TRUE(Step());
        }
        Clear();
        ProbeAdder2D::s_On = &kOnCollisionStay2D;
        ProbeAdder2D::s_Targets = {boxes[0], boxes[2], boxes[3]};
        boxes[3]->QueryTransform()->SetPosition(Vector3f(4, 10, 0));
        ASSERT_TRUE(Step());
        ASSERT_EQ(
            std::vector<std::string>({"box OnCollisionStay2D", "after OnCollisionStay2D", "leaving OnCollisionExit2D"}),
            Names());
        EXPECT_EQ(0, Log()[2].pointCount);
        DestroyRoots();
        Clear();
    }
    Contacts().SetParallelOverride(-1);
}

// A receiver that a handler adds while a processing's messages are sent is told of a landing nobody
// listened to in that step with what the step's solver saw: the impact velocity, not the one left
// after the solve.
TEST_F(ContactMessages2DTest, AReceiverAddedByAHandlerIsToldTheImpactOfALandingInThatStep)
{
    MakeQuietBoxOnGround();
    GameObject& volume = NewObject("volume", nullptr, Vector3f(30, 0, 0));
    AddBox(volume, Vector2f(4, 4)).SetIsTrigger(true);
    Add<ProbeAdder2D>(volume);
    Wake(volume);
    GameObject& ball = NewObject("ball", nullptr, Vector3f(30, 0, 0));
    Rigidbody2D& ballBody = Add<Rigidbody2D>(ball);
    ballBody.SetGravityScale(0.0f);
    AddBox(ball, Vector2f(1, 1));
    Wake(ball);
    // Drifting slowly, so the ball stays awake inside the volume and its stay goes on.
    ballBody.SetVelocity(Vector2f(0.05f, 0.0f));
    ProbeAdder2D::s_On = &kOnTriggerStay2D;
    ProbeAdder2D::s_Targets.clear();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Step());

    GameObject& falling = NewObject("falling", nullptr, Vector3f(-5, 0.55f, 0));
    Rigidbody2D& fallingBody = Add<Rigidbody2D>(falling);
    AddBox(falling, Vector2f(1, 1));
    Wake(falling);
    fallingBody.SetVelocity(Vector2f(0.0f, -5.0f));
    ProbeAdder2D::s_Targets = {&falling};
    Clear();
    ASSERT_TRUE(Step());
    ASSERT_EQ(std::vector<std::string>{"falling OnCollisionEnter2D"}, Names());
    ASSERT_GE(Log()[0].pointCount, 1);
    EXPECT_GT(std::abs(Log()[0].relativeVelocity.y), 3.0f) << "the velocity left after the solve";
}

// In a world nobody listens to, a landing is kept without finding its pair; a listener that comes
// before the next processing is told the impact the step's solver saw, also when the touch has
// ended by then.
TEST_F(ContactMessages2DTest, AListenerComingToAQuietWorldIsToldTheImpactOfItsLastStep)
{
    Configure<StoredPhysics2DSettings>(Settings(), [](StoredPhysics2DSettings& s) { s.callbacksOnDisable = false; });
    for (bool ended : {false, true})
    {
        SCOPED_TRACE(ended ? "ended" : "touching");
        GameObject& ground = NewObject("ground", nullptr, Vector3f(0, -0.5f, 0));
        BoxCollider2D& groundBox = AddBox(ground, Vector2f(20, 1));
        Wake(ground);
        GameObject& resting = NewObject("resting", nullptr, Vector3f(-5, 0.5f, 0));
        Add<Rigidbody2D>(resting);
        AddBox(resting, Vector2f(1, 1));
        Wake(resting);
        GameObject& falling = NewObject("falling", nullptr, Vector3f(5, 0.9f, 0));
        Rigidbody2D& fallingBody = Add<Rigidbody2D>(falling);
        BoxCollider2D& fallingBox = AddBox(falling, Vector2f(1, 1));
        Wake(falling);
        fallingBody.SetVelocity(Vector2f(0.0f, -5.0f));
        // A processing that finds nobody listening makes the world quiet.
        ASSERT_TRUE(Step());
        ASSERT_EQ(nullptr, Contacts().FindPair(&fallingBox, &groundBox));
        for (int i = 0; i < 10 && !Contacts().FindPair(&fallingBox, &groundBox); ++i)
            Scene().Step(0.02f);
        ASSERT_NE(nullptr, Contacts().FindPair(&fallingBox, &groundBox)) << "the box never landed";
        if (ended)
            fallingBox.SetEnabled(false);

        AddProbe(falling);
        Contacts().ProcessContacts(nullptr, true);
        const std::vector<std::string> told = ended
            ? std::vector<std::string>{"falling OnCollisionEnter2D", "falling OnCollisionExit2D"}
            : std::vector<std::string>{"falling OnCollisionEnter2D"};
        ASSERT_EQ(told, Names());
        ASSERT_GE(Log()[0].pointCount, 1);
        EXPECT_GT(std::abs(Log()[0].relativeVelocity.y), 3.0f) << "the velocity left after the solve";
        EXPECT_GT(Log()[0].normalImpulse, 0.0f);
        DestroyRoots();
        Clear();
    }
}
