// Re-parenting within and across trees and to the root, the kept world pose, the refusals, the
// order of notifications, scene membership, and sibling order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Transform/Tests/TransformMessageRecorder.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"

using namespace TransformTests;
typedef std::vector<std::string> Strings;

namespace
{
    class TransformParentingTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { ObjectModelTests::EnsureObjectModelStarted(); }
        // The log is global, so lines left by an earlier test would otherwise appear in this one.
        void SetUp() override { g_Log.clear(); }
        void TearDown() override
        {
            // Ids are kept instead of pointers because a test may have destroyed some objects
            // itself. Only transforms without a parent are destroyed here, and their children go
            // with them: after R is destroyed, the id of its child c finds nothing and is skipped.
            for (int32_t id : m_Roots)
                if (GameObject* go = PPtr<GameObject>::FromInstanceID(id))
                    if (go->QueryTransform() && !go->QueryTransform()->GetParent())
                        DestroyObjectHighLevel(go);
        }

        // A game object with a recorder, under parent (a root when null).
        Transform* Make(const char* name, Transform* parent = nullptr)
        {
            GameObject& go = CreateGameObject(name, "Transform", nullptr);
            AddRecorder(go);
            Transform* t = go.QueryTransform();
            // Children are listed too, since a test may later turn one into a root, which would
            // then need its own cleanup.
            m_Roots.push_back(go.GetInstanceID());
            if (parent)
            {
                // The recorder is already attached, so building a tree writes to the log as well;
                // this is why tests clear it after their setup.
                EXPECT_TRUE(t->SetParent(parent, false));
            }
            return t;
        }

        // Names of the whole tree in the order of the storage's linked list, parents before their
        // children. Any transform of the tree gives the same result, because the walk starts at
        // entry 0.
        static Strings Order(Transform& root)
        {
            Strings names;
            TransformHierarchy& h = *root.GetTransformAccess().hierarchy;
            for (int32_t e = 0; e != -1; e = h.nextInOrder[e])
                names.push_back(h.owners[e]->GetName());
            return names;
        }

        // Reads the transform's own child list, which is kept apart from the storage order that
        // Order reads. Tests compare both because a move has to update the two together.
        static Strings Children(Transform& t)
        {
            Strings names;
            for (Transform* c : t.GetChildren())
                names.push_back(c->GetName());
            return names;
        }

        std::vector<int32_t> m_Roots;
    };
}

TEST_F(TransformParentingTest, AcrossTreesNotifiesInOrder)
{
    Transform* a = Make("A");
    Transform* a1 = Make("a1", a);
    Make("a2", a1);
    Transform* b = Make("B");
    Transform* b1 = Make("b1", b);
    HierarchyEventProbe probe;
    probe.Watch(*a);
    probe.Watch(*b);
    g_Log.clear();

    EXPECT_TRUE(a1->SetParent(b1, false));
    // The moved transforms are told first, while the move is still to come, then the hierarchy
    // systems, then the moved transforms again, and last the old and new parents. "h-access"
    // appears because a1 and a2 change storage. The "h-children" lines run from the changed parent
    // up to its root, hence "b1 B", whereas the "children" message goes to the parent alone. The
    // inner parentheses keep the commas of the braces from splitting the macro's arguments.
    EXPECT_EQ((Strings{"before a1", "before a2", "h-access a1 a2", "h-parent a1 a2", "h-children A", "h-children b1 B",
                  "parent a1", "parent a2", "children A", "children b1"}),
        g_Log);
    EXPECT_EQ((Strings{"B", "b1", "a1", "a2"}), Order(*b));
    EXPECT_EQ((Strings{"A"}), Order(*a));
    // The size of entry 0 counts the root itself: B, b1, a1 and a2.
    EXPECT_EQ(4, b->GetTransformAccess().hierarchy->subtreeSize[0]);
    EXPECT_EQ(b->GetTransformAccess().hierarchy, a1->GetTransformAccess().hierarchy);

    g_Log.clear();
    EXPECT_TRUE(a1->SetParent(b1, false));  // already there: nothing happens
    EXPECT_TRUE(g_Log.empty());
}

TEST_F(TransformParentingTest, WithinOneTreeKeepsEntryNumbers)
{
    Transform* r = Make("R");
    Transform* c1 = Make("c1", r);
    Transform* c2 = Make("c2", r);
    Transform* g = Make("g", c2);
    // An access is a storage and an entry number, so comparing it later shows whether either
    // changed.
    const TransformAccess before = g->GetTransformAccess();
    HierarchyEventProbe probe;
    probe.Watch(*r);
    g_Log.clear();

    EXPECT_TRUE(g->SetParent(c1, false));
    EXPECT_EQ(before, g->GetTransformAccess());
    // Only the links between entries change: g now follows c1 in the order while its entry number
    // stays as it was.
    EXPECT_EQ((Strings{"R", "c1", "g", "c2"}), Order(*r));
    // There is no "h-access" line here, unlike in a move across trees, since g keeps its storage
    // and entry.
    EXPECT_EQ((Strings{"before g", "h-parent g", "h-children c2 R", "h-children c1 R", "parent g", "children c2",
                  "children c1"}),
        g_Log);
    // A subtree size includes the transform itself, so c1 with g counts 2 and c2 without it drops
    // to 1.
    EXPECT_EQ(2, before.hierarchy->subtreeSize[c1->GetTransformAccess().index]);
    EXPECT_EQ(1, before.hierarchy->subtreeSize[c2->GetTransformAccess().index]);
}

TEST_F(TransformParentingTest, RootsAndScenes)
{
    RuntimeSceneManager& manager = GetRuntimeSceneManager();
    LudexScene* first = manager.CreateEmptyScene(0);
    Transform* x = Make("X");
    Transform* x1 = Make("x1", x);
    Make("x2", x1);
    // New objects go to the scene created last, so X belongs to the first scene and Y to this one.
    LudexScene* second = manager.CreateEmptyScene(0);
    Transform* y = Make("Y");
    EXPECT_EQ(first, x->GetScene());
    EXPECT_EQ(second, y->GetScene());
    // Taken as a baseline, so the checks below depend only on the change in the number of roots.
    const int firstRoots = first->RootCount();

    // A child made a root gets storage of exactly its size and joins its scene's roots.
    EXPECT_TRUE(x1->SetParent(nullptr, false));
    // The two entries are x1 and its child x2, which moves along with it.
    EXPECT_EQ(2u, x1->GetTransformAccess().hierarchy->capacity);
    EXPECT_EQ(0, x1->GetTransformAccess().index);
    EXPECT_EQ(firstRoots + 1, first->RootCount());
    EXPECT_EQ(first, x1->GetScene());

    // A root moved under a parent in another scene leaves its scene.
    EXPECT_TRUE(x1->SetParent(y, false));
    EXPECT_EQ(firstRoots, first->RootCount());
    EXPECT_EQ(second, x1->GetScene());
    EXPECT_EQ(second->GetHandle(), x1->GetGameObject().GetSceneHandle());
    EXPECT_EQ((Strings{"Y", "x1", "x2"}), Order(*y));

    // Destroying y also takes x1 and x2, which are under it by now. The ids are then dropped,
    // which leaves TearDown nothing to do after the scenes are unloaded.
    for (Transform* t : {x, y})
        DestroyObjectHighLevel(&t->GetGameObject());
    m_Roots.clear();
    manager.UnloadAllForReplace();
}

TEST_F(TransformParentingTest, KeepingTheWorldPose)
{
    Transform* scaled = Make("scaled");
    scaled->SetLocalScale(Vector3f(2, 2, 2));
    Transform* plain = Make("plain");
    plain->SetLocalPosition(Vector3f(10, 0, 0));
    Transform* child = Make("child", scaled);
    child->SetLocalPosition(Vector3f(1, 0, 0));
    EXPECT_EQ(1u, plain->GetTransformAccess().hierarchy->capacity);

    // With the world pose kept, the local values absorb the old parent's scale. The child was at 2
    // * 1 = 2 with a world scale of 2, and plain has scale 1, so the local scale becomes 2 and the
    // world position stays 2, although plain itself is at 10.
    EXPECT_TRUE(child->SetParent(plain, true));
    EXPECT_EQ(Vector3f(2, 2, 2), child->GetLocalScale());
    EXPECT_NEAR(2.0f, child->GetPosition().x, 1e-5f);
    EXPECT_EQ(4u, plain->GetTransformAccess().hierarchy->capacity);  // grown to twice the need

    EXPECT_TRUE(child->SetParent(scaled, false));
    // Without keeping the pose the local scale stays 2, and the parent's scale of 2 now multiplies
    // it to 4.
    EXPECT_EQ(Vector3f(2, 2, 2), child->GetLocalScale());
    EXPECT_NEAR(4.0f, child->GetLossyScale().x, 1e-5f);

    // A rotated and mirrored parent: position, rotation and lossy scale survive the move.
    scaled->SetLocalRotation(AxisAngleToQuaternion(Vector3f(0, 0, 1), 1.0f));
    scaled->SetLocalScale(Vector3f(-1, 2, 1));
    child->SetLocalRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.5f));
    // The pose is read before the move, because afterwards the old parent no longer contributes to
    // it.
    const Vector3f position = child->GetPosition();
    const Quaternionf rotation = child->GetRotation();
    const Vector3f lossy = child->GetLossyScale();
    EXPECT_TRUE(child->SetParent(nullptr, true));
    EXPECT_NEAR(position.x, child->GetPosition().x, 1e-4f);
    EXPECT_NEAR(position.y, child->GetPosition().y, 1e-4f);
    // A quaternion and its negative are the same rotation, so the dot product may be 1 or -1 and
    // its absolute value is compared.
    EXPECT_NEAR(1.0f, std::fabs(Dot(rotation, child->GetRotation())), 1e-4f);
    EXPECT_NEAR(lossy.x, child->GetLossyScale().x, 1e-4f);
    EXPECT_NEAR(lossy.y, child->GetLossyScale().y, 1e-4f);
}

TEST_F(TransformParentingTest, Refusals)
{
    Transform* r = Make("R");
    Transform* c = Make("c", r);
    Transform* grandchild = Make("g", c);
    Transform* other = Make("other");
    g_Log.clear();
    {
        LogCapture capture;
        // The three cases are a direct child, a deeper descendant and the transform itself. The
        // refusal does not depend on the world pose flag, which differs between the calls.
        EXPECT_FALSE(r->SetParent(c, true));
        EXPECT_FALSE(r->SetParent(grandchild, false));
        EXPECT_FALSE(r->SetParent(r, true));
        EXPECT_EQ(
            (Strings{"Cannot set the parent of the GameObject 'R' to its own descendant 'c'.",
                "Cannot set the parent of the GameObject 'R' to its own descendant 'g'.",
                "Cannot set the parent of the GameObject 'R' to itself."}),
            capture.Messages());
    }
    EXPECT_TRUE(g_Log.empty()) << "no message was sent";
    EXPECT_EQ(nullptr, r->GetParent());
    EXPECT_EQ(c, grandchild->GetParent());

    // Deactivating the parent deactivates the child's components: the parent is busy.
    bool result = true;
    // The hook runs in the middle of SetActive on R. As result starts as true, finding it false
    // afterwards proves both that the hook ran and that the move was refused.
    c->GetGameObject().QueryComponent<TransformMessageRecorder>()->onDeactivate = [&] {
        result = c->SetParent(nullptr, true);
    };
    {
        LogCapture capture;
        r->GetGameObject().SetActive(false);
        EXPECT_FALSE(result);
        EXPECT_EQ(
            (Strings{
                "Cannot set the parent of the GameObject 'c' while activating or deactivating the parent GameObject 'R'."}),
            capture.Messages());
    }
    // The hook refers to local variables of this test, which are gone by the time TearDown
    // destroys c.
    c->GetGameObject().QueryComponent<TransformMessageRecorder>()->onDeactivate = nullptr;
    EXPECT_EQ(r, c->GetParent());

    // Being destroyed, as the moved object and as the new parent.
    Transform* doomed = Make("doomed");
    // Two attempts share one result: the second is made only if the first was refused, so false at
    // the end means that both were.
    doomed->GetGameObject().QueryComponent<TransformMessageRecorder>()->onDestroy = [&] {
        result = doomed->SetParent(other, true);
        if (result)
            return;
        result = other->SetParent(doomed, true);
    };
    {
        LogCapture capture;
        DestroyObjectHighLevel(&doomed->GetGameObject());
        EXPECT_FALSE(result);
        EXPECT_EQ(
            (Strings{"Cannot set the parent of the GameObject 'doomed' while it is being destroyed.",
                "Cannot set the parent of the GameObject 'other' while its new parent 'doomed' is being destroyed"}),
            capture.Messages());
    }
    // The refused attempt has not left other attached to a transform that no longer exists.
    EXPECT_EQ(nullptr, other->GetParent());
}

TEST_F(TransformParentingTest, SiblingIndex)
{
    Transform* r = Make("R");
    Make("A", r);
    Transform* b = Make("B", r);
    Make("b1", b);
    Make("C", r);
    HierarchyEventProbe probe;
    probe.Watch(*r);
    g_Log.clear();

    b->SetSiblingIndex(0);
    EXPECT_EQ((Strings{"B", "A", "C"}), Children(*r));
    // B moves with its whole subtree, so b1 still follows it directly in the storage order.
    EXPECT_EQ((Strings{"R", "B", "b1", "A", "C"}), Order(*r));
    // The parent stays the same, so B gets no "before" or "parent" message and only R hears of the
    // new order.
    EXPECT_EQ((Strings{"h-children R", "children R"}), g_Log);

    g_Log.clear();
    b->SetSiblingIndex(0);  // already there
    EXPECT_TRUE(g_Log.empty());
    // A negative index means the last place.
    b->SetSiblingIndex(-1);
    EXPECT_EQ((Strings{"A", "C", "B"}), Children(*r));
    EXPECT_EQ((Strings{"R", "A", "C", "B", "b1"}), Order(*r));
    b->SetSiblingIndex(1);
    EXPECT_EQ((Strings{"A", "B", "C"}), Children(*r));
    EXPECT_EQ((Strings{"R", "A", "B", "b1", "C"}), Order(*r));
    // An index past the end is limited to the last place, so 99 acts as 2 among three children.
    b->SetSiblingIndex(99);
    EXPECT_EQ((Strings{"A", "C", "B"}), Children(*r));

    g_Log.clear();
    r->SetSiblingIndex(3);  // a root: nothing
    EXPECT_TRUE(g_Log.empty());
}

TEST_F(TransformParentingTest, DestroyingASubtreeTellsItsParent)
{
    Transform* r = Make("R");
    Transform* a = Make("A", r);
    Make("a1", a);
    Make("B", r);
    HierarchyEventProbe probe;
    probe.Watch(*r);
    g_Log.clear();

    DestroyObjectHighLevel(&a->GetGameObject());
    // Only the surviving parent is told. The recorders on A and a1 log nothing, although both
    // objects are destroyed.
    EXPECT_EQ((Strings{"h-children R", "children R"}), g_Log);
    EXPECT_EQ((Strings{"B"}), Children(*r));
    EXPECT_EQ((Strings{"R", "B"}), Order(*r));
    // The size falls from 4 to 2, since a1 leaves together with A.
    EXPECT_EQ(2, r->GetTransformAccess().hierarchy->subtreeSize[0]);
}
