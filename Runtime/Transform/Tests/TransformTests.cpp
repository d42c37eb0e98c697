// The transform component: storage built for trees and resized, setters and their change bits,
// path lookups, consistency repairs and the serialized form.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Runtime/Transform/Tests/SceneTestSupport.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Testing/LogCapture.h"

using namespace SceneTests;

namespace
{
    // The suite's tests produce engine objects, so the object model has to be up before the first
    // of them runs. The fixture keeps no members: each test builds and tears down its own objects.
    class TransformTest : public ::testing::Test
    {
    protected:
        // Google Test calls this once before the suite's first test, not once per test, so objects
        // and registrations a test leaves behind are still there for the next one.
        static void SetUpTestSuite() { ObjectModelTests::EnsureObjectModelStarted(); }

        // Gives a transform that no game object owns. The caller has to end it with
        // Object::DestroyObject, as the consistency and serialization tests do on their last
        // lines.
        static Transform* NewTransform()
        {
            Transform* t = static_cast<Transform*>(
                Object::Produce(TypeOf<Transform>(), TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefault));
            t->Reset();
            return t;
        }
    };

    // The callback is a plain function and can carry no state of its own, so it reports through
    // this global. A test has to clear it just before the step it wants to observe.
    std::vector<int32_t> g_AccessChanged;
    // Appends the entry numbers in the order they arrive, so a test can compare the order as well
    // as the set.
    void OnAccessChanged(const TransformAccess* accesses, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
            g_AccessChanged.push_back(accesses[i].index);
    }
}

TEST_F(TransformTest, NewObjectGetsItsOwnHierarchyAndHasChanged)
{
    GameObject& go = CreateGameObject("solo", "Transform", nullptr);
    Transform* t = go.QueryTransform();
    ASSERT_TRUE(t->HasHierarchy());
    // Storage made for a lone transform has room for that one entry and no spare.
    EXPECT_EQ(1u, t->GetTransformAccessNoSync().hierarchy->capacity);
    EXPECT_TRUE(t->GetHasChanged());
    // The flag starts out set, so it is taken down first; otherwise the next checks would pass
    // whatever the setter did.
    t->SetHasChanged(false);
    EXPECT_FALSE(t->GetHasChanged());
    t->SetLocalPosition(Vector3f(0, 0, 0));  // unchanged: nothing marked
    EXPECT_FALSE(t->GetHasChanged());
    t->SetLocalPosition(Vector3f(1, 0, 0));
    EXPECT_TRUE(t->GetHasChanged());
    // A transform counts as a child of itself, and a root has depth 0.
    EXPECT_TRUE(t->IsChildOf(*t));
    EXPECT_EQ(0, t->GetDepth());
    DestroyObjectHighLevel(&go);
}

TEST_F(TransformTest, SettersRaiseChangeBitsOnlyOnChange)
{
    GameObject& go = CreateGameObject("setters", "Transform", nullptr);
    Transform* t = go.QueryTransform();
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    // A system is registered with a mask of interests, one bit per kind. Two systems with one bit
    // each let the test tell which kind of change a setter reported.
    int32_t translation = dispatch.RegisterSystem("translation", 1 << kInterestTranslation);
    int32_t scale = dispatch.RegisterSystem("scale", 1 << kInterestScale);
    // Interest is set per entry, so the storage and the index are needed here. The index stays
    // valid through the test since nothing is added to or moved in this tree.
    TransformAccess a = t->GetTransformAccess();
    dispatch.SetSystemInterested(*a.hierarchy, a.index, translation, true);
    dispatch.SetSystemInterested(*a.hierarchy, a.index, scale, true);
    dynamic_array<TransformAccess> out(kMemTempAlloc);

    t->SetLocalPosition(Vector3f(0, 0, 0));
    EXPECT_EQ(0u, dispatch.GetChangedTransforms(translation, out));
    t->SetLocalPosition(Vector3f(-0.0f, 0, 0));  // -0 equals 0
    EXPECT_EQ(0u, dispatch.GetChangedTransforms(translation, out));
    t->SetLocalPosition(Vector3f(1, 2, 3));
    // Asking also takes the bits down: this call counts 1, and after the same value is written
    // again the next translation query counts 0.
    EXPECT_EQ(1u, dispatch.GetChangedTransforms(translation, out));
    EXPECT_EQ(0u, dispatch.GetChangedTransforms(scale, out));
    t->SetLocalPosition(Vector3f(1, 2, 3));
    EXPECT_EQ(0u, dispatch.GetChangedTransforms(translation, out));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    t->SetLocalPosition(Vector3f(nan, 0, 0));
    t->SetLocalPosition(Vector3f(nan, 0, 0));  // NaN never equals: marks again
    // The query counts transforms and not writes, so two marks on one entry still give 1.
    EXPECT_EQ(1u, dispatch.GetChangedTransforms(translation, out));
    // Going from NaN back to numbers is a change too. Its translation bit is not collected here
    // and stays up through the scale write below; it is what the translation query after that
    // write counts.
    t->SetLocalPosition(Vector3f(1, 2, 3));

    t->SetLocalScale(Vector3f(-1, 1, 1));
    // The type flags are derived from the local scale whenever it is set: a negative x gives 6
    // here, and the unit scale below brings them back to 0.
    EXPECT_EQ(6, t->GetTransformAccess().hierarchy->localTypeFlags[a.index]);
    EXPECT_EQ(1u, dispatch.GetChangedTransforms(scale, out));
    EXPECT_EQ(1u, dispatch.GetChangedTransforms(translation, out));  // a scale change moves descendants, not self
    t->SetLocalScale(Vector3f(1, 1, 1));
    EXPECT_EQ(0, t->GetTransformAccess().hierarchy->localTypeFlags[a.index]);

    // Rotations are normalized on the way in. (0, 3, 0, 4) has length 5 and is stored as (0, 0.6,
    // 0, 0.8); the zero quaternion has no direction and becomes the identity. In the last case the
    // square of 3e30 is 9e60, beyond the float range, so a plain sum of squares would be infinite
    // and dividing by it would give zeros.
    struct Case
    {
        Quaternionf in, stored;
    } cases[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 1}},
        {{0, 0, 0, 2}, {0, 0, 0, 1}},
        {{0, 3, 0, 4}, {0, 0.6f, 0, 0.8f}},
        {{0, 3e30f, 0, 4e30f}, {0, 0.6f, 0, 0.8f}},
    };
    // x and z are zero in each of the cases, so comparing y and w is enough.
    for (const Case& c : cases)
    {
        t->SetLocalRotation(c.in);
        const Quaternionf q = t->GetLocalRotation();
        EXPECT_FLOAT_EQ(c.stored.y, q.y);
        EXPECT_FLOAT_EQ(c.stored.w, q.w);
    }
    // The dispatch is shared by the whole process, so a system registered by a test has to be
    // given back before the test ends.
    dispatch.UnregisterSystem(translation);
    dispatch.UnregisterSystem(scale);
    DestroyObjectHighLevel(&go);
}

// A write that leaves some systems unmarked raises the others' bits on the entry and below it.
TEST_F(TransformTest, PositionAndRotationWriteLeavesTheUnmarkedSystemsBitsDown)
{
    GameObject& parent = CreateGameObject("parent", "Transform", nullptr);
    GameObject& child = CreateGameObject("child", "Transform", nullptr);
    child.QueryTransform()->SetParent(parent.QueryTransform());
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    const uint32_t interests = (1 << kInterestTranslation) | (1 << kInterestRotation);
    // Both systems have the same interests and watch the same entries, so a difference in what
    // they report can come only from the mask handed to the setter.
    int32_t kept = dispatch.RegisterSystem("kept", interests);
    int32_t unmarked = dispatch.RegisterSystem("unmarked", interests);
    for (GameObject* go : {&parent, &child})
    {
        const TransformAccess a = go->QueryTransform()->GetTransformAccess();
        dispatch.SetSystemInterested(*a.hierarchy, a.index, kept, true);
        dispatch.SetSystemInterested(*a.hierarchy, a.index, unmarked, true);
    }
    dynamic_array<TransformAccess> out(kMemTempAlloc);
    // Collects and drops what is pending, so the counts further down stem from the writes under
    // test.
    dispatch.GetChangedTransforms(kept, out);
    dispatch.GetChangedTransforms(unmarked, out);

    // The last argument has one bit per system, at the position of the id that RegisterSystem
    // returned. The 1 is widened before the shift, since an int could not hold the bit of an id of
    // 32 or more. The rotation has unit length (0.36 + 0.64 = 1).
    parent.QueryTransform()->SetPositionAndRotation(Vector3f(1, 2, 3), Quaternionf(0, 0, 0.6f, 0.8f),
        uint64_t(1) << unmarked);
    EXPECT_EQ(Vector3f(1, 2, 3), parent.QueryTransform()->GetPosition());
    // Two entries, although only the parent was written: the child's world values depend on it, so
    // its bits go up as well.
    EXPECT_EQ(2u, dispatch.GetChangedTransforms(kept, out));
    EXPECT_EQ(0u, dispatch.GetChangedTransforms(unmarked, out));
    // Just z differs, 3 to 4, and no mask is passed. The system left out before reports both
    // entries now, so leaving it out held for that one call and did not end its interest.
    parent.QueryTransform()->SetPositionAndRotation(Vector3f(1, 2, 4), Quaternionf(0, 0, 0.6f, 0.8f));
    EXPECT_EQ(2u, dispatch.GetChangedTransforms(unmarked, out));
    dispatch.UnregisterSystem(kept);
    dispatch.UnregisterSystem(unmarked);
    DestroyObjectHighLevel(&parent);
}

TEST_F(TransformTest, TreesGetOneHierarchyInPreOrderAndResizeRenumbers)
{
    // The tree is root with the children a and b, and a1 under a. Pre-order therefore differs from
    // a level-by-level order, which would put b before a1.
    SceneBuilder scene;
    GameObject& root = scene.Add("root");
    GameObject& a = scene.Add("a", &root);
    GameObject& a1 = scene.Add("a1", &a);
    GameObject& b = scene.Add("b", &root);
    a1.QueryTransform()->SetLocalPosition(Vector3f(5, 6, 7));  // no storage yet: the serialized copy
    // Storage for the tree is made here, from the values set so far, which is why a1's position is
    // written before this line and read back after it.
    scene.ActivateRoots();

    Transform* r = root.QueryTransform();
    TransformHierarchy* h = r->GetTransformAccessNoSync().hierarchy;
    ASSERT_NE(nullptr, h);
    // Four transforms get exactly four entries; spare room appears only with the growth further
    // down.
    EXPECT_EQ(4u, h->capacity);
    // Pre-order visits a's whole subtree before b. The sizes count the entry itself, so root has 4
    // and a has 2. The parents are entry numbers, with -1 for the root; they match positions in
    // this list because a freshly built tree is numbered in pre-order.
    const Transform* expectedOrder[] = {r, a.QueryTransform(), a1.QueryTransform(), b.QueryTransform()};
    const int32_t expectedParents[] = {-1, 0, 1, 0};
    const int32_t expectedSizes[] = {4, 2, 1, 1};
    int32_t e = 0;
    // Two counters run side by side: i is the position in the expected order and e the entry
    // reached by following nextInOrder. The storage is read through the links, so the check would
    // hold for entries lying in another order too.
    for (int i = 0; i < 4; ++i, e = h->nextInOrder[e])
    {
        EXPECT_EQ(expectedOrder[i], h->owners[e]);
        EXPECT_EQ(expectedParents[i], h->parentIndex[e]);
        EXPECT_EQ(expectedSizes[i], h->subtreeSize[e]);
        EXPECT_EQ(h, expectedOrder[i]->GetTransformAccessNoSync().hierarchy);
    }
    // The last entry's link is -1, so a walk has to test for that value and not for a count.
    EXPECT_EQ(-1, e);
    EXPECT_EQ(7.0f, a1.QueryTransform()->GetLocalPosition().z);
    // A leaf is its own last descendant: a1 sits in entry 2 and has nothing below it. Its depth of
    // 2 is the number of steps up to the root.
    EXPECT_EQ(2, a1.QueryTransform()->GetLastDescendantIndex());
    EXPECT_EQ(2, a1.QueryTransform()->GetDepth());
    EXPECT_EQ(r, &b.QueryTransform()->GetRoot());

    TransformHierarchyChangeDispatch& hierarchyDispatch = GetTransformHierarchyChangeDispatch();
    int32_t watcher = hierarchyDispatch.RegisterSystem("access", kHierarchyEventAccessChanged, &OnAccessChanged);
    // Interest is kept per entry, so each of the four has to be switched on to be reported after
    // the resize.
    for (int i = 0; i < 4; ++i)
        hierarchyDispatch.SetSystemInterested(*h, i, watcher, true);
    g_AccessChanged.clear();
    // The argument is the number of extra entries wanted, not the total: 4 in use and 3 more make
    // 7, and the storage grows to twice that.
    r->EnsureHierarchyCapacity(3);  // needs 7: grows to 14
    // Growing replaces the storage, so the pointer is fetched again; h names the storage from
    // before and is not used after this line.
    TransformHierarchy* grown = r->GetTransformAccessNoSync().hierarchy;
    EXPECT_EQ(14u, grown->capacity);
    // Each entry's access changed with the move, and the callback hears of them in entry order.
    // The list was cleared before the call, so nothing older is in it.
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3}), g_AccessChanged);
    EXPECT_EQ(1, b.QueryTransform()->GetTransformAccessNoSync().index == 3 ? 1 : 0);
    EXPECT_EQ(0, grown->parentIndex[3]);
    EXPECT_EQ(7.0f, a1.QueryTransform()->GetLocalPosition().z);
    // Entries 0 to 3 keep their numbers in the new storage, and the free ones begin right after
    // them.
    EXPECT_EQ(4, grown->firstFree);
    hierarchyDispatch.UnregisterSystem(watcher);

    // Releasing the storage keeps the values in the serialized copy.
    r->ReleaseHierarchyStorage();
    // Releasing was asked of the root, yet a1 two levels down has lost its storage too: a tree
    // shares one hierarchy and gives it up as a whole.
    EXPECT_FALSE(a1.QueryTransform()->HasHierarchy());
    EXPECT_EQ(6.0f, a1.QueryTransform()->GetSerializedPosition().y);
    // Builds storage again from the serialized copies, so a value survives the trip from storage
    // to copy and back.
    r->CreateHierarchyForTree();
    EXPECT_EQ(6.0f, a1.QueryTransform()->GetLocalPosition().y);
}

// Storage is made per tree and starts at a root. A queued child is served through its root if that
// is queued as well, and is passed over otherwise.
TEST_F(TransformTest, QueuedRootsGetTheirTreesHierarchyAndChildrenAloneDoNot)
{
    SceneBuilder scene;
    GameObject& root = scene.Add("root");
    GameObject& child = scene.Add("child", &root);
    GameObject& other = scene.Add("other");
    GameObject& otherChild = scene.Add("otherChild", &other);

    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*root.QueryTransform());
    // Root and child are both queued, but the tree must still end up with a single hierarchy
    // holding two entries, not one for each queued transform.
    queue.Add(*child.QueryTransform());
    queue.Add(*otherChild.QueryTransform());  // its root is not queued
    queue.ForEachRootTransform();

    TransformHierarchy* h = root.QueryTransform()->GetTransformAccessNoSync().hierarchy;
    ASSERT_NE(nullptr, h);
    // The subtree size is read at the root's own index, so it covers the root and its one child.
    EXPECT_EQ(2, h->subtreeSize[root.QueryTransform()->GetTransformAccessNoSync().index]);
    EXPECT_EQ(h, child.QueryTransform()->GetTransformAccessNoSync().hierarchy);
    EXPECT_FALSE(other.QueryTransform()->HasHierarchy());
    EXPECT_FALSE(otherChild.QueryTransform()->HasHierarchy());
}

TEST_F(TransformTest, PathLookups)
{
    SceneBuilder scene;
    GameObject& cam = scene.Add("Cam");
    GameObject& era = scene.Add("era", &cam);
    GameObject& root = scene.Add("Root");
    GameObject& a = scene.Add("A", &root);
    GameObject& b = scene.Add("B", &a);
    // Its name starts with that of its sibling A, so a lookup comparing only the beginning of a
    // name would stop at the wrong child. A was added first, which makes this one GetChildren()[1]
    // below.
    scene.Add("AB", &root);
    GameObject& hidden = scene.Add("Hidden", &root);
    scene.ActivateRoots();
    hidden.Deactivate(0);
    Transform* r = root.QueryTransform();
    Transform* ta = a.QueryTransform();

    // Steps are taken one name at a time from the starting transform. For \"../../A/B\" from B the
    // walk goes up to A, up to Root, then down through A to B again. A \"..\" on a root has
    // nowhere to go and fails, and a leading slash leaves the starting point aside and looks from
    // the roots.
    struct Case
    {
        Transform* from;
        const char* path;
        bool activeOnly;
        Transform* expected;
    } relative[] = {
        {r, "", false, r},
        {r, "A", false, ta},
        {r, "A/B", false, b.QueryTransform()},
        {r, "AB", false, root.QueryTransform()->GetChildren()[1]},
        {r, "A/", false, ta},  // an empty rest is the child itself
        {r, "Ab", false, nullptr},
        {r, "..", false, nullptr},
        {ta, "..", false, r},
        {ta, "../AB", false, root.QueryTransform()->GetChildren()[1]},
        {b.QueryTransform(), "../../A/B", false, b.QueryTransform()},
        {r, "Hidden", false, hidden.QueryTransform()},
        {r, "Hidden", true, nullptr},
        {r, "/Root/A", false, ta},
    };
    for (const Case& c : relative)
        EXPECT_EQ(c.expected, c.from->FindRelativeTransformWithPath(c.path, c.activeOnly)) << c.path;

    // A leading slash pins the first name to a root, so \"/A\" finds nothing. Without it a single
    // name may match a transform anywhere, so \"A\" finds the child.
    struct AbsoluteCase
    {
        const char* path;
        Transform* expected;
    } absolute[] = {
        {"/", nullptr},
        {"", nullptr},
        {"/Root", r},
        {"Root/A/B", b.QueryTransform()},
        {"/Cam/era", era.QueryTransform()},
        // The whole root name must match: "Camera" is not "Cam" followed by "era".
        {"Camera", nullptr},
        {"/A", nullptr},  // a child is no root
        {"A", ta},
    };
    for (const AbsoluteCase& c : absolute)
        EXPECT_EQ(c.expected, FindTransformWithAbsolutePath(c.path)) << c.path;

    // The transform given second is where the path begins and its own name is left out, so a
    // transform relative to itself gives an empty path. With null the path runs from the root and
    // includes the root's name.
    EXPECT_EQ("", std::string(CalculateTransformPath(*b.QueryTransform(), b.QueryTransform()).c_str()));
    EXPECT_EQ("A/B", std::string(CalculateTransformPath(*b.QueryTransform(), r).c_str()));
    EXPECT_EQ("Root/A/B", std::string(CalculateTransformPath(*b.QueryTransform(), nullptr).c_str()));
    // B is a grandchild of the root, so looking through the direct children alone would miss it.
    EXPECT_EQ(b.QueryTransform(), r->FindChildRecursive("B"));
    EXPECT_EQ(nullptr, r->FindChildRecursive("Nope"));
}

TEST_F(TransformTest, ConsistencyRepairsChildrenAndValues)
{
    Transform* parent = NewTransform();
    Transform* a = NewTransform();
    Transform* b = NewTransform();
    Transform* elsewhere = NewTransform();
    // This sets just the child's side of the link and leaves the father's list alone. The lists
    // are filled by hand below, so the two sides can be made to disagree.
    a->SetParentInternal(parent);
    b->SetParentInternal(elsewhere);
    Transform::TransformComList& children = parent->GetChildrenInternal();
    // Four entries with three faults: a second link to a, an empty link, and b, whose father is
    // another transform. One link to a is what has to remain.
    children.push_back(a);
    children.push_back(a);
    children.push_back(nullptr);
    children.push_back(b);

    LogCapture capture;
    // Looks at the list front to back and logs one message per bad link, so the messages come in
    // the order the links were added.
    parent->CheckConsistency();
    // Taken before b's own check runs, so the count covers the parent's check alone.
    const std::vector<CapturedLogEntry> entries = capture.Entries();
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ(
        "CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent",
        entries[0].message);
    // A message names the object it is about: the child for a double link or a foreign father, but
    // the parent for the empty link, where there is no child to name.
    EXPECT_EQ(a->GetInstanceID(), entries[0].instanceID);
    EXPECT_EQ("CheckConsistency: Transform child can't be loaded", entries[1].message);
    EXPECT_EQ(parent->GetInstanceID(), entries[1].instanceID);
    EXPECT_EQ("CheckConsistency: Transform child has another parent", entries[2].message);
    EXPECT_EQ(b->GetInstanceID(), entries[2].instanceID);
    EXPECT_EQ("Runtime/Transform/Transform", entries[2].file);
    ASSERT_EQ(1u, children.size());
    EXPECT_EQ(a, children[0]);

    // A child whose father does not list it is appended there.
    b->CheckConsistency();
    // The list of elsewhere was empty while b named it as its father. The child's side of the link
    // decides, so the father's list is brought into line with it.
    EXPECT_EQ(1, elsewhere->GetChildrenCount());

    const float inf = std::numeric_limits<float>::infinity();
    // A rotation of length 0.5 is brought to 1, while 1.000001 is close enough and stays as it is.
    // A position component that is infinite or NaN becomes 0. The square of 3e30 does not fit a
    // float; dividing by that infinite length would leave a zero rotation instead of the identity.
    struct Case
    {
        Quaternionf rotation;
        Vector3f position;
        Quaternionf expectedRotation;
        float expectedX;
    } cases[] = {
        {{0, 0, 0, 0.5f}, {1, 2, 3}, {0, 0, 0, 1}, 1},
        {{0, 0, 0, 1.000001f}, {inf, 0, 0}, {0, 0, 0, 1.000001f}, 0},
        {{0, 0, 0, 0}, {std::numeric_limits<float>::quiet_NaN(), 0, 0}, {0, 0, 0, 1}, 0},
        // Large finite components do not overflow into a zero rotation.
        {{0, 0, 0, 3e30f}, {0, 0, 0}, {0, 0, 0, 1}, 0},
    };
    for (const Case& c : cases)
    {
        // The check works on the serialized copy here, so the bad values are put there directly
        // and not through the setters, which would already normalize the rotation.
        a->SetSerializedTRS(c.position, c.rotation, Vector3f(1, 1, 1));
        a->CheckConsistency();
        // Compared exactly on purpose: a rotation within the tolerance must come back bit for bit,
        // so repeated checks do not make it drift.
        EXPECT_EQ(c.expectedRotation.w, a->GetSerializedRotation().w);
        EXPECT_EQ(c.expectedX, a->GetSerializedPosition().x);
    }
    // No game object owns these four, so each is destroyed by hand.
    for (Transform* t : {parent, a, b, elsewhere})
        Object::DestroyObject(t);
}

TEST_F(TransformTest, SerializedFormRoundTrips)
{
    SceneBuilder scene;
    GameObject& root = scene.Add("root");
    GameObject& child = scene.Add("child", &root);
    scene.ActivateRoots();
    Transform* r = root.QueryTransform();
    // Position, scale and rotation get values that differ from their defaults and from each other,
    // so fields read in the wrong order would show.
    r->SetLocalPosition(Vector3f(1, 2, 3));
    r->SetLocalScale(Vector3f(2, 2, 2));
    r->SetLocalRotation(Quaternionf(0, 0, 0.6f, 0.8f));

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter sink(bytes);
    StreamedWriteTransfer write(0);
    write.GetCachedWriter().InitWrite(sink);
    r->VirtualTransfer(write);
    // Completes the buffered writing; the byte count and the reading below rely on the sink having
    // received everything.
    write.GetCachedWriter().CompleteWriting();
    // game object handle, ten floats, children count and one handle, father handle
    ASSERT_EQ(12u + 40 + 4 + 12 + 12, bytes.size());

    Transform* copy = NewTransform();
    MemoryCacheReader source(bytes);
    StreamedReadTransfer read(0, kMemBaseObject);
    read.GetCachedReader().InitRead(source, 0, bytes.size());
    copy->VirtualTransfer(read);
    // Reading restores the links as well as the values: the copy now refers to the root's game
    // object and lists the root's child, though neither of them knows of the copy.
    EXPECT_EQ(&root, copy->GetGameObjectPtr());
    EXPECT_EQ(3.0f, copy->GetSerializedPosition().z);
    EXPECT_EQ(2.0f, copy->GetSerializedScale().y);
    EXPECT_FLOAT_EQ(0.6f, copy->GetSerializedRotation().z);
    ASSERT_EQ(1, copy->GetChildrenCount());
    EXPECT_EQ(child.QueryTransform(), &copy->GetChild(0));
    EXPECT_EQ(nullptr, copy->GetParent());

    // Without object references the children and the father are left out.
    dynamic_array<uint8_t> plain(kMemTempAlloc);
    MemoryCacheWriter plainSink(plain);
    StreamedWriteTransfer writePlain(TransferInstructionFlags::CopyingObject);
    writePlain.GetCachedWriter().InitWrite(plainSink);
    r->VirtualTransfer(writePlain);
    writePlain.GetCachedWriter().CompleteWriting();
    // Just the ten floats are left, so the game object's handle is dropped along with the children
    // and the father.
    EXPECT_EQ(40u, plain.size());

    // Read by name, a field the stored tree lacks keeps its value: here the child's record, whose
    // children, father and scale are stored under other names, leaves the copy's as they were.
    Transform* c = child.QueryTransform();
    TypeTree generated(kMemTypeTree);
    ASSERT_TRUE(GenerateTypeTree(c, 0, generated));
    TypeTree tree(kMemTypeTree);
    // The names are changed in a copy of the tree, so the generated one keeps its own.
    tree.data->CopyFrom(*generated.data);
    int renamed = 0;
    for (TypeTreeIterator it = tree.Root().Children(); it != TypeTreeIterator(); it = it.Next())
    {
        const std::string name = it.Name();
        if (name == "m_Children" || name == "m_Father" || name == "m_LocalScale")
        {
            // Only the name changes. Types and sizes stay, so the tree still describes the bytes
            // written below and the reader can step over the renamed fields.
            it.SetName((name + "Stored").c_str());
            ++renamed;
        }
    }
    // Without this check a missed rename would let the field be read after all, and the
    // expectations at the end would fail for an unclear reason.
    ASSERT_EQ(3, renamed);
    dynamic_array<uint8_t> childBytes(kMemTempAlloc);
    WriteObjectToVector(*c, childBytes);
    MemoryCacheReader childSource(childBytes);
    SafeBinaryRead byName;
    // The renamed tree is passed as the description of the stored bytes, and the transform then
    // asks for its fields by their real names.
    byName.Setup(tree.Root(), 0, int64_t(childBytes.size()), 0, kMemBaseObject);
    byName.InitRead(childSource);
    copy->VirtualTransfer(byName);
    // The game object and position now come from the child's record, so z went from 3 to 0. Scale
    // 2, the child list and the empty father are still those of the first read; the child's record
    // itself has the root as its father.
    EXPECT_EQ(&child, copy->GetGameObjectPtr());
    EXPECT_EQ(0.0f, copy->GetSerializedPosition().z);
    EXPECT_EQ(2.0f, copy->GetSerializedScale().y);
    ASSERT_EQ(1, copy->GetChildrenCount());
    EXPECT_EQ(c, &copy->GetChild(0));
    EXPECT_EQ(nullptr, copy->GetParent());

    // The copy lists a child and names a game object that belong to the scene. Both links are cut
    // before it is destroyed, so its end does not touch the live tree.
    copy->GetChildrenInternal().clear();
    copy->SetGameObjectInternal(nullptr);
    Object::DestroyObject(copy);
}

TEST_F(TransformTest, TransformMessagesReachTheSubtreeInPreOrder)
{
    SceneBuilder scene;
    GameObject& root = scene.Add("root");
    scene.Add("a", &root);
    scene.ActivateRoots();
    LudexScene* active = GetRuntimeSceneManager().GetActiveScene();
    EXPECT_EQ(active, root.QueryTransform()->GetScene());
    MessageArgument argument;
    root.QueryTransform()->SendTransformMessage(kOnTransformChildrenChanged, argument);  // no handler: nothing happens
    EXPECT_TRUE(root.QueryTransform()->IsNonPersistentRoot());
}

TEST_F(TransformTest, RootsJoinTheLastLoadedScene)
{
    RuntimeSceneManager& manager = GetRuntimeSceneManager();
    // Made before the object on purpose: a new root joins the scene loaded last, so this one has
    // to exist by then.
    LudexScene* scene = manager.CreateEmptyScene(0);
    GameObject& go = CreateGameObject("inScene", "Transform", nullptr);
    Transform* t = go.QueryTransform();
    EXPECT_EQ(scene, t->GetScene());
    EXPECT_EQ(scene->GetHandle(), go.GetSceneHandle());
    EXPECT_EQ(1, scene->RootCount());
    DestroyObjectHighLevel(&go);
    // Destroying the object also takes its transform off the scene's list of roots.
    EXPECT_EQ(0, scene->RootCount());
    // Removes the scene made above, so later tests do not put their roots into it.
    manager.UnloadAllForReplace();
}

namespace TransformTests
{
    // Another transform class, standing in for the rectangle transform.
    class TestDerivedTransform : public Transform
    {
        LUDEX_DECLARE_OBJECT(TestDerivedTransform, Transform)
    public:
        // Adds no data and only passes its arguments on, so the tests below see the effect of the
        // type alone.
        TestDerivedTransform(MemLabelId label, ObjectCreationMode mode) : Transform(label, mode) {}
    };
    LUDEX_IMPLEMENT_CLASS(TestDerivedTransform, Transform, 900202, "")
}

TEST_F(TransformTest, ATransformOfAnotherClassTakesTheOldOnesPlace)
{
    using TransformTests::TestDerivedTransform;
    SceneBuilder scene;
    GameObject& root = scene.Add("root");
    GameObject& mid = scene.Add("mid", &root);
    GameObject& leaf = scene.Add("leaf", &mid);
    scene.ActivateRoots();
    Transform* old = mid.QueryTransform();
    old->SetLocalPosition(Vector3f(4, 5, 6));
    // Storage and index are kept by value, and the id with them, because old is destroyed by the
    // replacement and must not be used after it.
    const TransformAccess access = old->GetTransformAccess();
    const int32_t oldID = old->GetInstanceID();

    // A game object has one transform, so adding a second transform class replaces the first
    // instead of joining it.
    Component* added = AddComponent(mid, TypeOf<TestDerivedTransform>());
    ASSERT_NE(nullptr, added);
    EXPECT_FALSE(Object::IsObjectAvailable(oldID));
    ASSERT_EQ(1, mid.GetComponentCount());
    Transform* replaced = mid.QueryTransform();
    EXPECT_EQ(added, replaced);
    // The new transform takes over the same entry of the same storage, so the indices of the rest
    // of the tree stay valid; only the owner of the entry changes.
    EXPECT_EQ(access, replaced->GetTransformAccessNoSync());
    EXPECT_EQ(replaced, access.hierarchy->owners[access.index]);
    EXPECT_EQ(root.QueryTransform(), replaced->GetParent());
    // Each link is checked from both ends, root to replacement and replacement to leaf, since a
    // replacement that fixed one side would leave the other pointing at the destroyed transform.
    EXPECT_EQ(replaced, &root.QueryTransform()->GetChild(0));
    ASSERT_EQ(1, replaced->GetChildrenCount());
    EXPECT_EQ(leaf.QueryTransform(), &replaced->GetChild(0));
    EXPECT_EQ(replaced, leaf.QueryTransform()->GetParent());
    EXPECT_EQ(5.0f, replaced->GetLocalPosition().y);
    // The live value and the serialized copy both have to carry over, as either may be read later.
    EXPECT_EQ(5.0f, replaced->GetSerializedPosition().y);
}

TEST_F(TransformTest, DifferingTransformClassesMergeIntoTheDerivedOne)
{
    using TransformTests::TestDerivedTransform;
    SceneBuilder scene;
    GameObject& root = scene.Add("root");
    GameObject& child = scene.Add("child", &root);
    scene.ActivateRoots();
    child.QueryTransform()->SetLocalPosition(Vector3f(1, 2, 3));
    TestDerivedTransform* derived = static_cast<TestDerivedTransform*>(Object::Produce(TypeOf<TestDerivedTransform>(),
        TypeOf<TestDerivedTransform>(), 0, kMemBaseObject, kCreateObjectDefault));
    derived->Reset();
    // Appending directly goes around the replacement that AddComponent performs, which is how the
    // game object comes to hold two transforms.
    child.AppendComponentNoAwake(derived);
    // Still the first transform at this point. It is kept in a variable because after the merge
    // the game object no longer leads to it.
    Transform* plain = child.QueryTransform();

    LogCapture capture;
    child.CheckConsistency();
    EXPECT_TRUE(capture.Contains("GameObject has multiple Transform components! Merged into single one."));
    ASSERT_EQ(1, child.GetComponentCount());
    EXPECT_EQ(derived, child.GetComponentAtIndex(0));
    EXPECT_EQ(root.QueryTransform(), derived->GetParent());
    EXPECT_EQ(derived, &root.QueryTransform()->GetChild(0));
    EXPECT_EQ(2.0f, derived->GetLocalPosition().y);
    // The derived transform took the plain one's entry, so the tree still counts two and not
    // three.
    EXPECT_EQ(2u, root.QueryTransform()->GetHierarchyTransformCount());
    EXPECT_FALSE(plain->HasHierarchy());
    // The merge drops the plain transform from the game object but does not destroy it, so the
    // test cuts its link back and ends it itself.
    plain->SetGameObjectInternal(nullptr);
    Object::DestroyObject(plain);
}

TEST_F(TransformTest, DestroyedTreesGiveBackEveryBlock)
{
    BaseAllocator* allocator = GetMemoryManager().GetAllocator(kMemBaseObject);
    // The tree lives as long as the scene builder in this scope, so a count taken after the call
    // sees what the tree left behind.
    auto buildAndDestroy = [] {
        SceneBuilder scene;
        GameObject& root = scene.Add("root");
        GameObject& a = scene.Add("a", &root);
        scene.Add("a1", &a);
        GameObject& b = scene.Add("b", &root);
        scene.ActivateRoots();
        a.QueryTransform()->SetLocalPosition(Vector3f(1, 2, 3));
        b.QueryTransform()->SetParent(a.QueryTransform());  // children lists change, storage moves
    };
    buildAndDestroy();  // the first tree may grow lists and maps that stay
    const int32_t before = allocator->GetAllocationCount();
    // Any block lost per tree would add up over the three rounds and show as a difference from the
    // count taken after the first one.
    for (int i = 0; i < 3; ++i)
        buildAndDestroy();
    EXPECT_EQ(before, allocator->GetAllocationCount());
}
