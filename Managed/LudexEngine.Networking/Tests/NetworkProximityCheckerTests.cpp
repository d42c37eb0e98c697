// Which connections observe an object near their players: distance checks, overlap queries, the
// rebuild interval and the renderers hidden on a host.
#include <string>
#include <vector>

#include "Managed/LudexEngine.CoreModule/Renderer.h"
#include "Managed/LudexEngine.Networking/NetworkProximityChecker.h"
#include "Managed/LudexEngine.Networking/Tests/NetworkFakeHierarchy.h"
#include "Managed/LudexEngine.Networking/Tests/NetworkServerTestSupport.h"
#include "Managed/LudexEngine.Physics2DModule/Physics2DModule.h"
#include "Managed/LudexEngine.PhysicsModule/PhysicsModule.h"

using namespace LudexEngine;
using namespace LudexEngine::Networking;
using CoreModuleTests::Engine;

namespace NetworkTests
{
    namespace
    {
        // The overlap queries answer these colliders and record what they were asked.
        struct FakeOverlaps
        {
            // What both overlap fakes hand back is chosen by the test alone: position and radius
            // are recorded but never used to filter, so an entry counts as overlapping wherever
            // its object stands.
            ostrel::Ref<ostrel::Array<ostrel::Ref<PhysicsModule::Collider>>> colliders3D;
            ostrel::Ref<ostrel::Array<ostrel::Ref<Physics2DModule::Collider2D>>> colliders2D;
            // One entry per query in call order, so its size also shows whether a call under test
            // queried at all.
            std::vector<std::string> queries;
            std::vector<std::string> renderers;  // "instance id=enabled" per set_enabled
            // Each row is a parent followed by its children in order, so a row must hold at least
            // the parent. An object without a row has no children.
            std::vector<std::vector<GameObject*>> children;
        };
        // The fakes are plain functions registered once for the suite and carry no state, so they
        // reach the running test's data through this pointer. It is null outside SetUp to
        // TearDown.
        FakeOverlaps* s_Overlaps = nullptr;

        // Leaves the scene as the caller passed it, which is enough because FakeOverlapSphere
        // ignores its scene.
        void FakeDefaultScene(PhysicsModule::PhysicsScene*) {}
        uint8_t FakeQueriesHitTriggers()
        {
            return 1;
        }
        Transform* FakeGameObjectTransform(GameObject* self)
        {
            return FakeHierarchy::s_Current->TransformOf(self);
        }
        // Logs x, radius and layers with the fractions cut off: a centre at (3, 4, 0) with radius
        // 10 and layers -1 gives "sphere 3 10 -1". Tests on the logged text should use whole
        // numbers.
        ostrel::Array<ostrel::Ref<PhysicsModule::Collider>>* FakeOverlapSphere(PhysicsModule::PhysicsScene*,
            Vector3* position, float radius, int32_t layers, int32_t)
        {
            s_Overlaps->queries.push_back("sphere " + std::to_string(int(position->x)) + " " +
                std::to_string(int(radius)) + " " + std::to_string(layers));
            return s_Overlaps->colliders3D;
        }
        // The filter is not logged, so an entry has one number fewer than the sphere's, as in
        // "circle 3 10".
        ostrel::Array<ostrel::Ref<Physics2DModule::Collider2D>>* FakeOverlapCircle(Physics2DModule::PhysicsScene2D*,
            Vector2* point, float radius, Physics2DModule::ContactFilter2D*)
        {
            s_Overlaps->queries.push_back(
                "circle " + std::to_string(int(point->x)) + " " + std::to_string(int(radius)));
            return s_Overlaps->colliders2D;
        }
        // Only records the call, the renderer itself stays as it was. The order of entries is the
        // order in which the renderers were visited.
        void FakeRendererEnabled(Renderer* renderer, uint8_t value)
        {
            s_Overlaps->renderers.push_back(
                std::to_string(renderer->GetInstanceID()) + "=" + std::to_string(int(value)));
        }
        // Children by the index the test gave the parent's transform in its "children" table: the
        // transforms are the hierarchy's, so a child is found by its game object.
        int32_t FakeChildCount(Transform* transform)
        {
            GameObject* owner = FakeHierarchy::s_Current->nodes[transform].owner;
            // The parent in front is not counted: {root, arm, leg} gives 2. Falling through to 0
            // is what ends a walk at a leaf.
            for (const std::vector<GameObject*>& row : s_Overlaps->children)
                if (row.front() == owner)
                    return int32_t(row.size() - 1);
            return 0;
        }
        Transform* FakeGetChild(Transform* transform, int32_t index)
        {
            GameObject* owner = FakeHierarchy::s_Current->nodes[transform].owner;
            // The index is shifted by one to step over the parent: index 1 in {root, arm, leg} is
            // leg. It must be below FakeChildCount's answer, as only a missing row gives null.
            for (const std::vector<GameObject*>& row : s_Overlaps->children)
                if (row.front() == owner)
                    return FakeHierarchy::s_Current->TransformOf(row[size_t(index) + 1]);
            return nullptr;
        }
    }

    class NetworkProximityCheckerTest : public NetworkServerTest
    {
    protected:
        static void SetUpTestSuite()
        {
            // Asked before the base suite sets up, so that it tells whether the runtime was
            // already running when this suite began.
            FakeHierarchy::s_SharedProcess = ostrel_api_is_initialized();
            NetworkServerTest::SetUpTestSuite();
            // In a shared process none of the fakes are registered, and SetUp skips each test for
            // the same reason.
            if (FakeHierarchy::s_SharedProcess)
                return;
            FakeHierarchy::RegisterNatives();
            // The text is the key the native method is registered under, and the cast drops the
            // function's type. The compiler therefore can't check a fake's parameters against its
            // text: both have to be changed together.
            ostrel_api_add_internal_call(
                "LudexEngine.Physics::get_defaultPhysicsScene_Injected(LudexEngine.PhysicsScene&)",
                reinterpret_cast<const void*>(&FakeDefaultScene));
            ostrel_api_add_internal_call(
                "LudexEngine.Physics::OverlapSphere_Internal_Injected(LudexEngine.PhysicsScene&,"
                "LudexEngine.Vector3&,System.Single,System.Int32,"
                "LudexEngine.QueryTriggerInteraction)",
                reinterpret_cast<const void*>(&FakeOverlapSphere));
            ostrel_api_add_internal_call(
                "LudexEngine.Physics2D::OverlapCircleAll_Internal_Injected("
                "LudexEngine.PhysicsScene2D&,LudexEngine.Vector2&,System.Single,"
                "LudexEngine.ContactFilter2D&)",
                reinterpret_cast<const void*>(&FakeOverlapCircle));
            ostrel_api_add_internal_call("LudexEngine.Physics2D::get_queriesHitTriggers()",
                reinterpret_cast<const void*>(&FakeQueriesHitTriggers));
            ostrel_api_add_internal_call("LudexEngine.Renderer::set_enabled(System.Boolean)",
                reinterpret_cast<const void*>(&FakeRendererEnabled));
            ostrel_api_add_internal_call("LudexEngine.GameObject::get_transform()",
                reinterpret_cast<const void*>(&FakeGameObjectTransform));
            ostrel_api_add_internal_call("LudexEngine.Transform::get_childCount()",
                reinterpret_cast<const void*>(&FakeChildCount));
            ostrel_api_add_internal_call("LudexEngine.Transform::GetChild(System.Int32)",
                reinterpret_cast<const void*>(&FakeGetChild));
        }
        void SetUp() override
        {
            // GTEST_SKIP returns from here before the base fixture is set up. GoogleTest still
            // calls TearDown after a skip, which is why that method repeats the test.
            if (FakeHierarchy::s_SharedProcess)
                GTEST_SKIP() << "needs a process of its own (run it through CTest or with --gtest_filter)";
            NetworkServerTest::SetUp();
            // Both pointers are set before the first object is made, since calls into the fakes
            // need them from then on.
            FakeHierarchy::s_Current = &m_Hierarchy;
            s_Overlaps = &m_Overlaps;
            Connect({1, 2});
            Receive(1, NetworkMessageType::Ready, {});
            Receive(2, NetworkMessageType::Ready, {});
            m_Object = MakeObject();
            m_Checker = static_cast<NetworkProximityChecker*>(
                ostrel_api_new_object(ostrel::DeclaredClassOf<NetworkProximityChecker>()));
            // The constructor is run by hand and only after the attach, so the checker already
            // belongs to its game object when _ctor executes.
            Engine().Attach(m_Object.gameObject, m_Checker);
            m_Checker->_ctor();
        }
        void TearDown() override
        {
            if (FakeHierarchy::s_SharedProcess)
                return;
            // The base teardown goes first, while the pointers still lead to this fixture's data,
            // so a fake called during it still works.
            NetworkServerTest::TearDown();
            FakeHierarchy::s_Current = nullptr;
            s_Overlaps = nullptr;
        }

        // A player object of the connection at x.
        GameObject* PlayerAt(int32_t connectionId, float x, int16_t playerControllerId = 0)
        {
            GameObject* player = CoreModuleTests::NewBound<GameObject>();
            m_Hierarchy.NodeOf(player).localPosition = Vector3{x, 0, 0};
            // Puts the controller straight on the connection instead of going through
            // NetworkServer::AddPlayer as PlayerCollider does. The distance check needs just a
            // player with a position.
            ConnectionOf(connectionId)->SetPlayerController(ostrel::New<PlayerController>(player, playerControllerId));
            return player;
        }
        // A player object of the connection, and a collider on it (or, with onChild, on a child object
        // without identity).
        PhysicsModule::Collider* PlayerCollider(int32_t connectionId, int16_t playerControllerId, bool onChild = false)
        {
            ServerObject owned = MakeObject();
            // AddPlayer ties the object's identity to the connection, and that link is what a
            // rebuild follows from a collider back to its owner.
            EXPECT_TRUE(NetworkServer::AddPlayer(ConnectionOf(connectionId), owned.gameObject, playerControllerId));
            GameObject* holder = owned.gameObject;
            if (onChild)
            {
                holder = CoreModuleTests::NewBound<GameObject>();
                m_Hierarchy.SetParent(holder, owned.gameObject);
            }
            auto* collider = CoreModuleTests::NewBound<PhysicsModule::Collider>();
            Engine().Attach(holder, collider);
            return collider;
        }

        FakeHierarchy m_Hierarchy;
        FakeOverlaps m_Overlaps;
        ServerObject m_Object{};
        NetworkProximityChecker* m_Checker = nullptr;
    };

    TEST_F(NetworkProximityCheckerTest, APlayerObservesOnlyInsideTheRange)
    {
        // With the object at x 5 and the default range of 10, a player at 15 is exactly 10 away
        // and stays out, while one at 14.5 is 9.5 away and observes.
        m_Hierarchy.NodeOf(m_Object.gameObject).localPosition = Vector3{5, 0, 0};
        EXPECT_FALSE(m_Checker->CheckObserver(ConnectionOf(1))) << "a connection without a player";
        PlayerAt(1, 15);
        EXPECT_FALSE(m_Checker->CheckObserver(ConnectionOf(1))) << "exactly the range away";
        GameObject* near = PlayerAt(2, 14.5f);
        EXPECT_TRUE(m_Checker->CheckObserver(ConnectionOf(2)));
        // Only the first player that still exists counts.
        PlayerAt(2, 100, 1);
        // Only the native side goes, the controller stays in its slot. The check has to pass over
        // it to the player at x 100, which is 95 away: outside 10, but inside the range of 200 set
        // next.
        CoreModuleTests::FakeEngine::DestroyNative(near);
        EXPECT_FALSE(m_Checker->CheckObserver(ConnectionOf(2)));
        m_Checker->set_VisibleRange(200);
        EXPECT_TRUE(m_Checker->CheckObserver(ConnectionOf(2)));
        m_Checker->set_AlwaysHidden(true);
        EXPECT_FALSE(m_Checker->CheckObserver(ConnectionOf(2)));
    }

    TEST_F(NetworkProximityCheckerTest, RebuildsTakeTheOwnersOfOverlappingColliders)
    {
        m_Hierarchy.NodeOf(m_Object.gameObject).localPosition = Vector3{3, 4, 0};
        m_Overlaps.colliders3D = ostrel::Array<ostrel::Ref<PhysicsModule::Collider>>::New(3);
        (*m_Overlaps.colliders3D)[0] = PlayerCollider(2, 0);
        (*m_Overlaps.colliders3D)[1] = PlayerCollider(1, 0, true);  // its identity sits on the parent
        (*m_Overlaps.colliders3D)[2] = PlayerCollider(2, 1);
        ConnectionList* set = ostrel::New<ConnectionList>();
        EXPECT_TRUE(m_Checker->RebuildObserverSet(set, false));
        // Three colliders yield one connection: two belong to players of connection 2, which is
        // added once, and the one on a child adds nothing because the identity is looked for on
        // the collider's own object.
        ASSERT_EQ(1, set->get_Count());
        EXPECT_EQ(ConnectionOf(2), set->get_Item(0));

        m_Checker->set_ProximityMethod(ProximityMethodKind::Physics2D);
        auto* collider2D = CoreModuleTests::NewBound<Physics2DModule::Collider2D>();
        // The 2D collider goes on the same child object without identity, so the circle query
        // finds a collider but the set stays empty. The call still returns true.
        Engine().Attach((*m_Overlaps.colliders3D)[1]->get_gameObject(), collider2D);
        m_Overlaps.colliders2D = ostrel::Array<ostrel::Ref<Physics2DModule::Collider2D>>::New(1);
        (*m_Overlaps.colliders2D)[0] = collider2D;
        set = ostrel::New<ConnectionList>();
        EXPECT_TRUE(m_Checker->RebuildObserverSet(set, true));
        EXPECT_EQ(0, set->get_Count());

        // A value that is neither method makes the rebuild return false without a query, so the
        // log below ends with the circle.
        m_Checker->set_ProximityMethod(2);
        EXPECT_FALSE(m_Checker->RebuildObserverSet(set, false));
        EXPECT_EQ((std::vector<std::string>{"sphere 3 10 -1", "circle 3 10"}), m_Overlaps.queries);

        // Hidden: the owner alone, without a query.
        EXPECT_TRUE(NetworkServer::AddPlayer(ConnectionOf(1), m_Object.gameObject, 1));
        m_Checker->set_AlwaysHidden(true);
        EXPECT_TRUE(m_Checker->RebuildObserverSet(set, false));
        ASSERT_EQ(1, set->get_Count());
        EXPECT_EQ(ConnectionOf(1), set->get_Item(0));
        EXPECT_EQ(2u, m_Overlaps.queries.size());
    }

    // The times fit an interval of 1 counted from 0: 0.5 and 1.0 are not past it, 1.6 is and
    // becomes the new start, and 2.6 is again no more than 1 later.
    TEST_F(NetworkProximityCheckerTest, RebuildsOnlyAfterMoreThanTheIntervalWhileServing)
    {
        NetworkServer::SpawnOnNetwork(m_Object.gameObject);
        for (float now : {0.5f, 1.0f, 1.6f, 2.6f})
        {
            s_Now = now;
            m_Checker->Update();
        }
        EXPECT_EQ(1.6f, m_Checker->get_LastRefreshTime());
        EXPECT_EQ(2u, m_Overlaps.queries.size()) << "the spawn's build and one rebuild";
        NetworkServer::StopServer();
        // 8.4 after the last refresh, far past the interval, so only the stopped server can be
        // what holds Update back.
        s_Now = 10;
        m_Checker->Update();
        EXPECT_EQ(1.6f, m_Checker->get_LastRefreshTime());
    }

    TEST_F(NetworkProximityCheckerTest, AnObserverViewSeesLaterRebuilds)
    {
        NetworkServer::SpawnOnNetwork(m_Object.gameObject);
        // Taken once, before the rebuild, and not fetched again: the later count of 1 shows that
        // the view follows the identity's observers instead of copying them.
        ConnectionSlotView* observers = m_Object.identity->get_Observers();
        EXPECT_EQ(0, observers->get_Count());
        m_Overlaps.colliders3D = ostrel::Array<ostrel::Ref<PhysicsModule::Collider>>::New(1);
        (*m_Overlaps.colliders3D)[0] = PlayerCollider(2, 0);
        m_Object.identity->RebuildObservers(false);
        ASSERT_EQ(1, observers->get_Count());
        EXPECT_EQ(ConnectionOf(2), observers->get_Item(0));
    }

    TEST_F(NetworkProximityCheckerTest, VisibilityReachesEveryRendererDepthFirst)
    {
        GameObject* root = m_Object.gameObject;
        GameObject* arm = CoreModuleTests::NewBound<GameObject>();
        GameObject* hand = CoreModuleTests::NewBound<GameObject>();
        GameObject* leg = CoreModuleTests::NewBound<GameObject>();
        m_Overlaps.children = {{root, arm, leg}, {arm, hand}};
        std::vector<std::string> expected;
        // Built in the order the walk must take: hand comes before leg because arm's children are
        // visited before arm's sibling. A walk level by level would give leg before hand and fail.
        for (GameObject* gameObject : {root, arm, hand, leg})
        {
            auto* renderer = CoreModuleTests::NewBound<Renderer>();
            Engine().Attach(gameObject, renderer);
            expected.push_back(std::to_string(renderer->GetInstanceID()) + "=0");
        }
        m_Checker->OnLocalVisibility(false);
        EXPECT_EQ(expected, m_Overlaps.renderers);
    }
}
