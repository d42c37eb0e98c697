// A script drives a character controller through the module's scripting API and receives its hits
// as managed "ControllerColliderHit" objects; collision messages reach scripts as managed
// "Collision" objects with their contacts.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.PhysicsModule/PhysicsModule.h"
#include "Modules/Physics/CharacterController.h"
#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/Tests/PhysicsSceneFileFixture.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/Ostrel/ScriptingHandles_Ostrel.h"

namespace PhysicsScripts
{
    // The colliders the script's hits named, in order, and the flags of its moves.
    struct WalkLog
    {
        // Managed wrappers, compared by address. A run of hits on one collider makes a single
        // entry, but a collider hit again after another one gets a new entry.
        std::vector<LudexEngine::Object*> colliders;
        // The collision flags returned by the moves, joined with OR, so a side touched in just one
        // move still shows at the end of the walk.
        int32_t flags = 0;
    };
    // The log lives in a function-local static because the script and the test share no other
    // object. It outlives a test, so WalkerScriptRuntime::Start puts an empty one in its place.
    WalkLog& Log()
    {
        static WalkLog log;
        return log;
    }

    // The script that moves the controller and listens for its hits. The test calls Walk directly;
    // the hits come back through OnControllerColliderHit and end up in Log(), where
    // ExpectFloorThenBox reads them.
    struct Walker : LudexEngine::MonoBehaviour
    {
        // Needs a CharacterController on the same object, as the pointer is used unchecked. A move
        // asks for 0.05 along x and 0.05 down, so 80 moves ask for 4 units sideways. The downward
        // part keeps pressing the controller onto the floor, which is what brings up the "below"
        // flag.
        void Walk(int32_t moves)
        {
            LudexEngine::PhysicsModule::CharacterController* controller =
                GetComponent<LudexEngine::PhysicsModule::CharacterController>();
            for (int32_t i = 0; i < moves; ++i)
                Log().flags |= int32_t(controller->Move(LudexEngine::Vector3{0.05f, -0.05f, 0}));
        }
        void OnControllerColliderHit(LudexEngine::PhysicsModule::ControllerColliderHit* hit)
        {
            LudexEngine::Object* collider = hit->get_collider();
            std::vector<LudexEngine::Object*>& seen = Log().colliders;
            // Compares with the last entry alone: hits on floor, floor, box, floor are logged as
            // floor, box, floor. The check for an empty log has to come first, since back() on an
            // empty vector is undefined.
            if (seen.empty() || seen.back() != collider)
                seen.push_back(collider);
        }
    };

    // One collision message as the listener read it when it arrived.
    struct HeardCollision
    {
        // Kept for comparing addresses between messages. With reuse on, the next message arrives
        // in the same object, so what a test wants to know of this message is copied into the
        // other fields while it is being heard.
        LudexEngine::PhysicsModule::Collision* object = nullptr;
        LudexEngine::Object* collider = nullptr;
        LudexEngine::Object* body = nullptr;
        LudexEngine::Vector3 relativeVelocity;
        LudexEngine::Vector3 impulse;
        int32_t count = 0;
        // The length of the array that holds the contacts, and whether it is the reused one.
        intptr_t arrayLength = -1;
        bool reused = false;
        LudexEngine::PhysicsModule::ContactPoint last;
        // The length of the array that get_contacts returns, to be held against count. It can
        // differ from arrayLength: 3 contacts in a reused array of 64 give 3 here.
        intptr_t copiedLength = -1;
    };
    // Messages pile up here in order of arrival, across steps, until someone clears the list.
    // Start and Stop of the runtime clear it, and a test that runs several rounds must clear it
    // between them.
    std::vector<HeardCollision>& Heard()
    {
        static std::vector<HeardCollision> heard;
        return heard;
    }

    // Records a collision message in Heard(). Enter and stay go through the same method and leave
    // no mark of which one it was, so tests tell entries apart by their position.
    struct CollisionListener : LudexEngine::MonoBehaviour
    {
        // Takes a snapshot of the message. The contact array held by the collision is measured
        // before get_contacts is called, so the length is that of the array as it was delivered.
        void Hear(LudexEngine::PhysicsModule::Collision* collision)
        {
            HeardCollision heard;
            heard.object = collision;
            heard.collider = collision->get_collider();
            heard.body = collision->get_rigidbody();
            heard.relativeVelocity = collision->get_relativeVelocity();
            heard.impulse = collision->get_impulse();
            heard.count = collision->get_contactCount();
            // The two array fields tell the modes apart: a set m_ReusedContacts means the shared
            // array, otherwise the contacts are looked for in m_LegacyContacts.
            heard.reused = collision->m_ReusedContacts.Get() != nullptr;
            ostrel::Array<LudexEngine::PhysicsModule::ContactPoint>* array = heard.reused
                ? collision->m_ReusedContacts.Get()
                : collision->m_LegacyContacts.Get();
            // Stays at -1 when neither field holds an array, which keeps that case distinct from
            // an array of length 0.
            heard.arrayLength = array ? array->Length() : -1;
            // Without contacts there is no last index, and the field keeps its initial value. With
            // 3 contacts this reads index 2, which shows that the whole list was filled and not
            // just its start.
            if (heard.count > 0)
                heard.last = collision->GetContact(heard.count - 1);
            heard.copiedLength = collision->get_contacts()->Length();
            Heard().push_back(heard);
        }
        void OnCollisionEnter(LudexEngine::PhysicsModule::Collision* collision) { Hear(collision); }
        void OnCollisionStay(LudexEngine::PhysicsModule::Collision* collision) { Hear(collision); }
    };

    // The trigger messages a script heard, with the collider each named.
    std::vector<std::pair<std::string, LudexEngine::Object*>>& HeardTriggers()
    {
        // Start and Stop of the runtime leave this list alone, so the test using it clears it
        // before its first step and again at its end.
        static std::vector<std::pair<std::string, LudexEngine::Object*>> heard;
        return heard;
    }

    // Turns a trigger message into a pair of a short name and the other collider's wrapper, so a
    // test can compare the whole sequence of names at once.
    struct TriggerListener : LudexEngine::MonoBehaviour
    {
        void OnTriggerEnter(LudexEngine::PhysicsModule::Collider* other)
        {
            HeardTriggers().push_back({"Enter", other});
        }
        void OnTriggerStay(LudexEngine::PhysicsModule::Collider* other) { HeardTriggers().push_back({"Stay", other}); }
        void OnTriggerExit(LudexEngine::PhysicsModule::Collider* other) { HeardTriggers().push_back({"Exit", other}); }
    };
}

// The assembly name here must match the one in the list Start loads and the one AddScript passes
// to FindClass, or the scripts are not found.
OSTREL_NAMESPACE(PhysicsScripts, "PhysicsScriptTests.dll")

OSTREL_CLASS(PhysicsScripts::Walker, LudexEngine::MonoBehaviour)
{
    OSTREL_METHODS(Walk, OnControllerColliderHit)
}

OSTREL_CLASS(PhysicsScripts::CollisionListener, LudexEngine::MonoBehaviour)
{
    // Hear is left out of the list: it is a plain helper that the two handlers call.
    OSTREL_METHODS(OnCollisionEnter, OnCollisionStay)
}

OSTREL_CLASS(PhysicsScripts::TriggerListener, LudexEngine::MonoBehaviour)
{
    OSTREL_METHODS(OnTriggerEnter, OnTriggerStay, OnTriggerExit)
}

using namespace PhysicsTests;

namespace
{
    // The managed assemblies the walker script needs, loaded for one test, and its script.
    class WalkerScriptRuntime
    {
    public:
        // Has to run before AddScript, which looks its classes up in the assemblies set here. The
        // fixtures call it after their base class has been set up.
        void Start()
        {
            m_Mono = Produce<MonoManager>();
            dynamic_array<core::string> names(kMemTempAlloc);
            for (const char* name : {"LudexEngine.dll", "LudexEngine.CoreModule.dll", "LudexEngine.PhysicsModule.dll",
                     "PhysicsScriptTests.dll"})
                names.push_back(core::string(name));
            // Runs parallel to the names, one entry for each assembly in the same order. A new
            // assembly needs an entry in both lists.
            dynamic_array<int32_t> types(kMemTempAlloc);
            for (int32_t type : {0, 2, 2, 0})
                types.push_back(type);
            m_Mono->SetAssemblyList(names, types);
            m_Mono->AwakeFromLoad(0);
            // The logs are statics and may still hold what an earlier test in the process heard.
            PhysicsScripts::Log() = PhysicsScripts::WalkLog();
            PhysicsScripts::Heard().clear();
        }
        // Destroys the scripts made by AddScript first and the manager last. The fixtures call it
        // after the base class's TearDown.
        void Stop()
        {
            for (MonoScript* script : m_Scripts)
                Object::DestroyObject(script);
            // The pointers were destroyed just above, so the list is emptied before anything can
            // use them again.
            m_Scripts.clear();
            PhysicsScripts::Heard().clear();
            Object::DestroyObject(m_Mono);
        }
        // Adds a behaviour running the walker to the object, still asleep.
        MonoBehaviour* AddWalker(GameObject& go) { return AddScript(go, "Walker"); }
        // Adds a behaviour running the test script of that class to the object, still asleep.
        MonoBehaviour* AddScript(GameObject& go, const char* className)
        {
            // The class is found by name at run time, so a misspelt name shows up as a null result
            // that the tests must check, not as a build error.
            MonoScript* script = CreateMonoScriptForClass(
                Scripting::FindClass("PhysicsScriptTests.dll", "PhysicsScripts", className));
            if (!script)
                return nullptr;
            // Noted before the component is added, so Stop destroys the script even when
            // AddComponent gives nothing back.
            m_Scripts.push_back(script);
            MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(AddComponent(go, TypeOf<MonoBehaviour>()));
            if (behaviour)
                behaviour->SetScript(script);
            return behaviour;
        }
        // Walks the behaviour's controller by the moves; false when the behaviour has no instance.
        static bool Walk(MonoBehaviour& behaviour, int32_t moves)
        {
            // The walk runs on the managed instance and not on the component, so there is nothing
            // to call without one. The tests wake the object first and assert on the result.
            if (behaviour.GetInstance() == nullptr)
                return false;
            // The cast is not checked: the behaviour must come from AddWalker. With an instance of
            // another script class the call would be undefined behaviour.
            static_cast<PhysicsScripts::Walker*>(ToOstrel(behaviour.GetInstance()))->Walk(moves);
            return true;
        }

    private:
        MonoManager* m_Mono = nullptr;
        // One entry for each successful script creation, so two listeners of the same class make
        // two entries. Stop destroys them.
        std::vector<MonoScript*> m_Scripts;
    };

    // The managed wrappers of the colliders, in order.
    std::vector<LudexEngine::Object*> Wrappers(std::initializer_list<Object*> colliders)
    {
        // Keeps the order of the arguments, because callers pick the wrappers out by index. The
        // scripts log wrapper addresses, so native pointers have to be turned into wrappers before
        // they can be compared.
        std::vector<LudexEngine::Object*> wrappers;
        for (Object* collider : colliders)
            wrappers.push_back(static_cast<LudexEngine::Object*>(ToOstrel(Scripting::GetManagedWrapper(collider))));
        return wrappers;
    }

    // Whether the script heard the floor first and the box later.
    void ExpectFloorThenBox(const std::vector<LudexEngine::Object*>& expected)
    {
        const std::vector<LudexEngine::Object*>& heard = PhysicsScripts::Log().colliders;
        EXPECT_TRUE(PhysicsScripts::Log().flags & CharacterController::kCollidedBelow);
        EXPECT_TRUE(PhysicsScripts::Log().flags & CharacterController::kCollidedSides);
        // Guards the call to front() below. A failed ASSERT leaves this helper but not the test
        // that called it.
        ASSERT_GE(heard.size(), 2u);
        EXPECT_EQ(expected[0], heard.front());
        // The box is searched for instead of expected at index 1 or at the end, since floor and
        // box can take turns in the log while the controller pushes against both.
        EXPECT_NE(std::find(heard.begin(), heard.end(), expected[1]), heard.end());
    }

    // For scripts that hear what the kit itself finds: here the tests place real shapes and move
    // or step them, and no contact is queued by hand.
    class PhysicsScriptTest : public PhysicsMeshTest
    {
    protected:
        // Runs once before the first test of the suite, ahead of any SetUp, so the managed runtime
        // is up when Start loads the assemblies.
        static void SetUpTestSuite() { Physics2DTests::EnsureManagedRuntimeStarted(); }
        void SetUp() override
        {
            PhysicsMeshTest::SetUp();
            m_Runtime.Start();
        }
        // Not the mirror image of SetUp: the base class is taken down first, and the scripts and
        // the manager go after it.
        void TearDown() override
        {
            PhysicsMeshTest::TearDown();
            m_Runtime.Stop();
        }
        WalkerScriptRuntime m_Runtime;
    };

    // Collision messages from contacts the scripted kit reports, heard by listener scripts.
    class PhysicsCollisionScriptTest : public ScriptedPhysicsTest
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureManagedRuntimeStarted(); }
        void SetUp() override
        {
            ScriptedPhysicsTest::SetUp();
            m_Runtime.Start();
        }
        void TearDown() override
        {
            ScriptedPhysicsTest::TearDown();
            m_Runtime.Stop();
        }
        // A static box "zone" and a body "ball" above it, each with a listener.
        void MakePair()
        {
            // Shapes are set before the objects wake. The box reaches up to y = 1 and the ball,
            // centred at 5, down to 4.5, so they do not touch by themselves and the messages come
            // from queued contacts.
            GameObject& zone = NewObject("zone");
            m_Zone = &AddBox(zone, Vector3f(2, 2, 2));
            ASSERT_NE(nullptr, m_Runtime.AddScript(zone, "CollisionListener"));
            Wake(zone);
            GameObject& ball = NewObject("ball", nullptr, Vector3f(0, 5, 0));
            m_Ball = &AddSphere(ball, 0.5f);
            m_Body = &Add<Rigidbody>(ball);
            ASSERT_NE(nullptr, m_Runtime.AddScript(ball, "CollisionListener"));
            Wake(ball);
            // QueueContact dereferences both shapes, so a missing one is caught here.
            ASSERT_NE(nullptr, m_Zone->GetShape());
            ASSERT_NE(nullptr, m_Ball->GetShape());
        }
        // Reports a contact of the zone (first) and the ball with that many points, the ball moving
        // down; point i lies at x = i.
        void QueueContact(physx::PxPairFlags events, int points)
        {
            // Needs MakePair first, and a Step afterwards to deliver the contact. For 3 points, x
            // is 0, 1, 2, the separations are 0, -0.01, -0.02, and the impulses of 0.5 add up to
            // 1.5. The differing values let a test recognise the last point.
            std::vector<physx::PxContactPairPoint> contacts(static_cast<size_t>(points));
            for (int i = 0; i < points; ++i)
            {
                contacts[size_t(i)].position = physx::PxVec3(float(i), 1, 0);
                contacts[size_t(i)].normal = physx::PxVec3(0, 1, 0);
                contacts[size_t(i)].separation = -0.01f * float(i);
                contacts[size_t(i)].impulse = physx::PxVec3(0, 0.5f, 0);
            }
            // The velocity given with the pose is what the relative velocity is worked out from:
            // the zone stands still, so the zone sees -2 in y and the ball sees 2.
            m_Script.QueuePose(*m_Body->GetActor(), physx::PxTransform(physx::PxVec3(0, 1.5f, 0)),
                physx::PxVec3(0, -2, 0));
            // The zone's shape goes first, which makes the zone side 0 and lets the normal (0, 1,
            // 0) reach it unturned. The flag marks the points as carrying impulses.
            m_Script.QueueContact(*m_Zone->GetShape(), *m_Ball->GetShape(), events, contacts,
                physx::PxContactPairFlag::eINTERNAL_HAS_IMPULSES);
        }

        WalkerScriptRuntime m_Runtime;
        // This and the next two are set by MakePair and stay null in a test that builds its own
        // objects.
        Collider* m_Zone = nullptr;
        Collider* m_Ball = nullptr;
        Rigidbody* m_Body = nullptr;
    };

    // The same walk for a player that has been written to a scene file and loaded back, so the
    // script is attached while the scene is being put together.
    class PhysicsSceneScriptTest : public PhysicsSceneFileTest
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureManagedRuntimeStarted(); }
        void SetUp() override
        {
            PhysicsSceneFileTest::SetUp();
            m_Runtime.Start();
        }
        void TearDown() override
        {
            PhysicsSceneFileTest::TearDown();
            m_Runtime.Stop();
        }
        WalkerScriptRuntime m_Runtime;
    };
}

// The box is 1 wide around x = 3, so its near face is at 2.5. The 80 moves ask for 4 units from x
// = 0, enough to reach it and go on pushing, and the floor is met before the box.
TEST_F(PhysicsScriptTest, AScriptWalksTheControllerOverTheMeshFloorIntoTheBoxAndHearsBoth)
{
    GameObject& floor = NewObject("floor");
    MeshCollider& floorCollider = Add<MeshCollider>(floor);
    floorCollider.SetSharedMesh(&FloorMesh(20.0f));
    Wake(floor);
    GameObject& wall = NewObject("box", nullptr, Vector3f(3, 1, 0));
    BoxCollider& box = AddBox(wall, Vector3f(1, 2, 4));
    Wake(wall);
    GameObject& player = NewObject("player", nullptr, Vector3f(0, 1.05f, 0));
    Add<CharacterController>(player);
    MonoBehaviour* behaviour = m_Runtime.AddWalker(player);
    ASSERT_NE(nullptr, behaviour);
    Wake(player);
    ASSERT_TRUE(WalkerScriptRuntime::Walk(*behaviour, 80));
    ExpectFloorThenBox(Wrappers({&floorCollider, &box}));
}

TEST_F(PhysicsSceneScriptTest, AScriptWalksTheControllerOfAWrittenSceneOverItsMeshFloorIntoItsBox)
{
    MonoBehaviour* behaviour = nullptr;
    // The callback hands out the player, and the behaviour is carried out of it through the
    // captured reference. If the callback were not run, the pointer would stay null and the
    // assertion below would stop the test.
    const LoadedPhysicsScene scene = WriteAndLoadScene([&](GameObject& player) {
        behaviour = m_Runtime.AddWalker(player);
    });
    ASSERT_NE(nullptr, scene.floor);
    ASSERT_NE(nullptr, scene.box);
    ASSERT_NE(nullptr, behaviour);
    // Wrappers does not check its arguments, so the components are checked here.
    ASSERT_NE(nullptr, scene.floor->QueryComponent<MeshCollider>());
    ASSERT_NE(nullptr, scene.box->QueryComponent<BoxCollider>());

    ASSERT_TRUE(WalkerScriptRuntime::Walk(*behaviour, 100));
    ExpectFloorThenBox(
        Wrappers({scene.floor->QueryComponent<MeshCollider>(), scene.box->QueryComponent<BoxCollider>()}));
    // The 100 moves ask for 5 units along x, yet the player is expected near 3.1: it was stopped
    // by the box instead of passing through.
    EXPECT_NEAR(4.0f - 0.5f - 0.4f, scene.player->QueryTransform()->GetPosition().x, 0.1f);
}

TEST_F(PhysicsCollisionScriptTest, EachSideHearsTheOtherInBothReuseModes)
{
    MakePair();
    // Index 0 is the zone's collider, 1 the ball's collider and 2 the ball's body.
    const std::vector<LudexEngine::Object*> wrappers = Wrappers({m_Zone, m_Ball, m_Body});
    for (bool reuse : {false, true})
    {
        SCOPED_TRACE(reuse ? "reused" : "fresh");
        Manager().SetReuseCollisionCallbacks(reuse);
        // The second round would otherwise find the first round's two messages still in the list
        // and count four.
        PhysicsScripts::Heard().clear();
        QueueContact(physx::PxPairFlag::eNOTIFY_TOUCH_FOUND, 3);
        Step();
        const std::vector<PhysicsScripts::HeardCollision>& heard = PhysicsScripts::Heard();
        // One contact gives one message to each side. The assertion protects the indexing below.
        ASSERT_EQ(2u, heard.size());
        // The zone (side 0) hears the ball and its body; the ball (side 1) the static zone.
        EXPECT_EQ(wrappers[1], heard[0].collider);
        EXPECT_EQ(wrappers[2], heard[0].body);
        EXPECT_EQ(wrappers[0], heard[1].collider);
        EXPECT_EQ(nullptr, heard[1].body);
        // The other's velocity minus the receiver's; the impulse as reported, on both sides.
        EXPECT_FLOAT_EQ(-2.0f, heard[0].relativeVelocity.y);
        EXPECT_FLOAT_EQ(2.0f, heard[1].relativeVelocity.y);
        // Three points of 0.5 each. The sum is not negated for the second side, unlike the
        // velocity and the normal.
        EXPECT_FLOAT_EQ(1.5f, heard[0].impulse.y);
        EXPECT_FLOAT_EQ(1.5f, heard[1].impulse.y);
        for (size_t i = 0; i < 2; ++i)
        {
            EXPECT_EQ(3, heard[i].count);
            EXPECT_EQ(3, heard[i].copiedLength);
            EXPECT_EQ(reuse, heard[i].reused);
            // A fresh array is cut to the 3 contacts, while the reused one keeps its 64 places, so
            // its length says nothing about how many are valid; count does.
            EXPECT_EQ(reuse ? 64 : 3, heard[i].arrayLength);
            EXPECT_FLOAT_EQ(2.0f, heard[i].last.m_Point.x);
            EXPECT_FLOAT_EQ(-0.02f, heard[i].last.m_Separation);
        }
        // Contacts are written from the receiver's side: its own collider first, the normal turned
        // round for the second side.
        EXPECT_EQ(m_Zone->GetInstanceID(), heard[0].last.m_ThisColliderInstanceID);
        EXPECT_EQ(m_Ball->GetInstanceID(), heard[0].last.m_OtherColliderInstanceID);
        EXPECT_FLOAT_EQ(1.0f, heard[0].last.m_Normal.y);
        EXPECT_EQ(m_Ball->GetInstanceID(), heard[1].last.m_ThisColliderInstanceID);
        EXPECT_EQ(m_Zone->GetInstanceID(), heard[1].last.m_OtherColliderInstanceID);
        EXPECT_FLOAT_EQ(-1.0f, heard[1].last.m_Normal.y);
        // Reuse hands every message the same object; otherwise each gets its own.
        EXPECT_EQ(reuse, heard[0].object == heard[1].object);
    }
}

// The listener sits on the zone alone, so the messages all name the sphere. Three steps bring four
// messages, so some step delivers two, and the stays come without an event of their own being
// queued.
TEST_F(PhysicsCollisionScriptTest, TriggerListenersHearEnterStayAndExitWithTheOtherCollider)
{
    GameObject& zone = NewObject("zone");
    BoxCollider& trigger = AddBox(zone, Vector3f(2, 2, 2));
    trigger.SetIsTrigger(true);
    ASSERT_NE(nullptr, m_Runtime.AddScript(zone, "TriggerListener"));
    Wake(zone);
    GameObject& ball = NewObject("ball", nullptr, Vector3f(0, 5, 0));
    SphereCollider& sphere = AddSphere(ball, 0.5f);
    Add<Rigidbody>(ball);
    Wake(ball);
    PhysicsScripts::HeardTriggers().clear();
    m_Script.QueueTrigger(*trigger.GetShape(), *sphere.GetShape(), physx::PxPairFlag::eNOTIFY_TOUCH_FOUND);
    Step();
    Step();
    m_Script.QueueTrigger(*trigger.GetShape(), *sphere.GetShape(), physx::PxPairFlag::eNOTIFY_TOUCH_LOST);
    Step();
    const LudexEngine::Object* other = Wrappers({&sphere})[0];
    std::vector<std::string> names;
    for (const auto& heard : PhysicsScripts::HeardTriggers())
    {
        names.push_back(heard.first);
        EXPECT_EQ(other, heard.second) << heard.first;
    }
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // commas inside the braces.
    EXPECT_EQ((std::vector<std::string>{"Enter", "Stay", "Stay", "Exit"}), names);
    PhysicsScripts::HeardTriggers().clear();
}

// Ten contacts fit in the array of 64, a hundred do not and bring an array of exactly 100, and ten
// more afterwards stay in that one: the array grows but does not shrink back.
TEST_F(PhysicsCollisionScriptTest, AReusedArrayTooShortForTheContactsIsReplacedByOneToMeasure)
{
    MakePair();
    Manager().SetReuseCollisionCallbacks(true);
    QueueContact(physx::PxPairFlag::eNOTIFY_TOUCH_FOUND, 10);
    Step();
    QueueContact(physx::PxPairFlag::eNOTIFY_TOUCH_PERSISTS, 100);
    Step();
    QueueContact(physx::PxPairFlag::eNOTIFY_TOUCH_PERSISTS, 10);
    Step();
    const std::vector<PhysicsScripts::HeardCollision>& heard = PhysicsScripts::Heard();
    ASSERT_EQ(6u, heard.size());
    // Two entries for each of the three steps, one per side. A step that needs a longer array gets
    // it before its first message, so both sides see 100.
    const intptr_t lengths[] = {64, 64, 100, 100, 100, 100};
    const int32_t counts[] = {10, 10, 100, 100, 10, 10};
    for (size_t i = 0; i < heard.size(); ++i)
    {
        EXPECT_EQ(lengths[i], heard[i].arrayLength) << i;
        EXPECT_EQ(counts[i], heard[i].count) << i;
        EXPECT_EQ(counts[i], heard[i].copiedLength) << i;
        EXPECT_FLOAT_EQ(float(counts[i] - 1), heard[i].last.m_Point.x) << i;
        // Replacing the array leaves the collision object itself in place.
        EXPECT_EQ(heard[0].object, heard[i].object) << i;
    }
    // Released at clean-up, the next message makes a new object.
    PhysicsManager::ReleaseCachedCollisionObjects();
    EXPECT_FALSE(GetPhysicsSceneRegistry().cachedCollision.HasTarget());
    EXPECT_FALSE(GetPhysicsSceneRegistry().cachedContacts.HasTarget());
}

// The floor's top is at y = 0 and the ball's underside at 1.5. With steps of 0.02 s the fall takes
// about 0.55 s, some 28 steps, so 60 leave room to spare.
TEST_F(PhysicsScriptTest, ABallDroppedOnTheFloorIsHeardByItsScriptWithTheKitsContacts)
{
    GameObject& floor = NewObject("floor", nullptr, Vector3f(0, -0.5f, 0));
    BoxCollider& ground = AddBox(floor, Vector3f(10, 1, 10));
    Wake(floor);
    GameObject& ball = NewObject("ball", nullptr, Vector3f(0, 2, 0));
    SphereCollider& sphere = AddSphere(ball, 0.5f);
    Add<Rigidbody>(ball);
    ASSERT_NE(nullptr, m_Runtime.AddScript(ball, "CollisionListener"));
    Wake(ball);
    for (int i = 0; i < 60 && PhysicsScripts::Heard().empty(); ++i)
        Step();
    const std::vector<PhysicsScripts::HeardCollision>& heard = PhysicsScripts::Heard();
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(Wrappers({&ground})[0], heard[0].collider);
    EXPECT_EQ(nullptr, heard[0].body);
    EXPECT_GT(heard[0].count, 0);
    // Reuse is not switched on here, so the array is made to fit the contacts.
    EXPECT_EQ(heard[0].count, heard[0].arrayLength);
    // Seen from the falling ball the floor comes up towards it.
    EXPECT_GT(heard[0].relativeVelocity.y, 0.1f);
    EXPECT_EQ(sphere.GetInstanceID(), heard[0].last.m_ThisColliderInstanceID);
    EXPECT_EQ(ground.GetInstanceID(), heard[0].last.m_OtherColliderInstanceID);
    // The ball is the receiver, so the normal points from the floor up towards it.
    EXPECT_GT(heard[0].last.m_Normal.y, 0.9f);
    EXPECT_NEAR(0.0f, heard[0].last.m_Point.y, 0.1f);
}

TEST_F(PhysicsScriptTest, ABallLandingIsHeardAtItsImpactSpeed)
{
    // The ball falls 4.75 m onto the floor: it lands at sqrt(2 g h), and the step's solve then stops it,
    // before the report is made.
    const float drop = 4.75f;
    GameObject& floor = NewObject("floor", nullptr, Vector3f(0, -0.5f, 0));
    AddBox(floor, Vector3f(10, 1, 10));
    Wake(floor);
    GameObject& ball = NewObject("ball", nullptr, Vector3f(0, 0.5f + drop, 0));
    AddSphere(ball, 0.5f);
    Add<Rigidbody>(ball);
    ASSERT_NE(nullptr, m_Runtime.AddScript(ball, "CollisionListener"));
    Wake(ball);
    // The fall lasts just under a second, about 50 steps. The loop ends at the first message, so
    // heard[0] belongs to the landing and not to a later contact at rest.
    for (int i = 0; i < 100 && PhysicsScripts::Heard().empty(); ++i)
        Step();
    const std::vector<PhysicsScripts::HeardCollision>& heard = PhysicsScripts::Heard();
    ASSERT_FALSE(heard.empty());
    // About 9.65 m/s for 4.75 m. A velocity read after the solve would be near zero, so this fails
    // if the report does not use the speed from before it.
    const float impact = std::sqrt(2.0f * 9.81f * drop);
    // Within one step's gain of speed (g times 0.02 s).
    EXPECT_NEAR(impact, heard[0].relativeVelocity.y, 0.25f);
    EXPECT_NEAR(0.0f, heard[0].relativeVelocity.x, 1e-3f);
    EXPECT_NEAR(0.0f, heard[0].relativeVelocity.z, 1e-3f);
}
