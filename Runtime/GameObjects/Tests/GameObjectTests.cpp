// Game objects and components: queries, activation, the active lists, messages, consistency
// repairs and the serialized form.
#include <gtest/gtest.h>

#include <utility>

#include <string>
#include <vector>

#include "Platform/Ostrel/OstrelApi.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/ScriptingBackend/Ostrel/ScriptingHandles_Ostrel.h"
#include "Runtime/ScriptingBackend/ScriptingObjectNativePtr.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Tests/SceneTestSupport.h"
#include "Testing/LogCapture.h"

using namespace SceneTests;

namespace GameObjectTests
{
    // The order log shared by the tests below. Recorders append one string for each awake,
    // deactivation and handled message, and the tests compare the vector as a whole, so both the
    // order and the number of entries count. Tests clear it again right before the step they
    // examine, so that building the objects leaves nothing in it.
    std::vector<std::string> g_Events;

    // Records awakening and messages; can destroy its game object from a message handler.
    class TestRecorder : public Component
    {
        LUDEX_DECLARE_OBJECT(TestRecorder, Component)
    public:
        TestRecorder(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
        // Logs "awake", the mode and the name, such as "awake 8 a1" for an activation that reaches
        // the object a1.
        void AwakeFromLoad(int32_t mode) override
        {
            // An attached component answers GetName with the name of its game object, so two
            // recorders on one object log identical strings. An entry tells which object was
            // reached, not which recorder.
            std::string e = "awake " + std::to_string(mode) + " " + GetName();
            // A nonzero activation state means that the walk over the tree is still running. The
            // expected strings carry no such suffix, so an awake made too early fails the
            // comparison.
            if (m_GameObject && m_GameObject->GetActivationState() != 0)
                e += " during walk";
            // Logged before the destruction below, so the "deactivate" entry the destruction
            // causes comes after this one.
            g_Events.push_back(e);
            // The exchange empties the field before the destruction starts, so another awake of
            // this recorder cannot destroy the same pointer again.
            if (destroyOnAwake != nullptr)
                DestroyObjectHighLevel(std::exchange(destroyOnAwake, nullptr));
        }
        // Destroyed at the next awake, once; null means that the awake only logs. The recorder
        // does not own it.
        Component* destroyOnAwake = nullptr;
        // Also reached by destruction: the tests expect this entry from recorders whose game
        // object was destroyed without an earlier Deactivate call.
        void Deactivate(int32_t) override { g_Events.push_back(std::string("deactivate ") + GetName()); }
        // Set on the first of two recorders, so that the second one shows whether the send went on
        // after the destruction.
        bool destroyOnMessage = false;

        // The receiver comes in untyped. The cast holds because InitializeClass registers this
        // callback for TestRecorder and no other class.
        static void OnLayersChanged(void* receiver, int32_t, MessageArgument&)
        {
            TestRecorder* self = static_cast<TestRecorder*>(receiver);
            g_Events.push_back(std::string("layers ") + self->GetName());
            // This has to stay the last step: the recorder goes down with its game object, so self
            // must not be used after the call.
            if (self->destroyOnMessage)
                DestroyObjectHighLevel(self->m_GameObject);
        }
        // Runs as the class hook named in the macro below, so the callback belongs to the class
        // and not to an instance. That is why WillHandleMessage is true for kOnLayersChanged on an
        // object with a recorder, and false for kOnTransformParentChanged.
        static void InitializeClass()
        {
            GetMessageHandler().RegisterMessageCallback(TypeOf<TestRecorder>(), kOnLayersChanged, &OnLayersChanged,
                nullptr);
        }
    };

    // The class ID 900201 is written out again in the old pair data of the serialization test, so
    // the two have to change together.
    LUDEX_IMPLEMENT_CLASS_FULL(TestRecorder, Component, 900201, "", &ProduceObjectOfType<TestRecorder>, false, false,
        &TestRecorder::InitializeClass, nullptr, nullptr)

    class GameObjectTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { ObjectModelTests::EnsureObjectModelStarted(); }
        void SetUp() override { g_Events.clear(); }

        // One component without the add checks: the tests hold several recorders.
        static TestRecorder* AddRecorder(GameObject& go)
        {
            // The cast relies on the class asked for in the same call. Null passes through it
            // unchanged, so a test can check the result for failure.
            return static_cast<TestRecorder*>(
                CreateAndAttachComponentForClass(go, TypeOf<TestRecorder>(), nullptr, nullptr));
        }

        // Gives the stored bytes of an object. InitWrite has to come before the transfer, which
        // writes through the cached writer, and CompleteWriting before the return, since the array
        // counts as complete only then.
        static dynamic_array<uint8_t> Write(Object& object)
        {
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            MemoryCacheWriter sink(bytes);
            StreamedWriteTransfer write(0);
            write.GetCachedWriter().InitWrite(sink);
            object.VirtualTransfer(write);
            write.GetCachedWriter().CompleteWriting();
            return bytes;
        }

        // A streamed read of a byte array and the block source it reads through.
        struct MemoryRead
        {
            // Declared before the transfer, so it is built first and destroyed last: the transfer
            // reads through it.
            MemoryCacheReader source;
            StreamedReadTransfer transfer;
            explicit MemoryRead(const dynamic_array<uint8_t>& bytes) : source(bytes), transfer(0, kMemBaseObject)
            {
                // The readable range is exactly the array, from 0 to its size, which lets a test
                // ask afterwards whether a read ran past the data.
                transfer.GetCachedReader().InitRead(source, 0, bytes.size());
            }
        };

        // Produces the object directly instead of through CreateGameObject, so it has no
        // components and has not been awakened. Tests then fill it with a transfer or with
        // AppendComponentNoAwake.
        static GameObject* NewBareGameObject()
        {
            return static_cast<GameObject*>(
                Object::Produce(TypeOf<GameObject>(), TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
        }
    };
}

using namespace GameObjectTests;

TEST_F(GameObjectTest, ComponentQueriesCompareStoredClasses)
{
    GameObject& go = CreateGameObject("Sled", "Transform", nullptr);
    TestRecorder* recorder = AddRecorder(go);
    ASSERT_NE(nullptr, recorder);
    ASSERT_EQ(2, go.GetComponentCount());

    // The query by type accepts derived classes and returns the first match in list order, here
    // the Transform at index 0. The exact query for Component finds nothing, since no stored
    // object has just that class.
    EXPECT_EQ(go.GetComponentAtIndex(0), go.QueryComponentByType(TypeOf<Component>()));
    EXPECT_EQ(nullptr, go.QueryComponentExactType(TypeOf<Component>()));
    EXPECT_EQ(recorder, go.QueryComponentExactType(TypeOf<TestRecorder>()));
    EXPECT_EQ(go.QueryTransform(), go.QueryComponent<Transform>());
    EXPECT_EQ(1, go.GetComponentIndex(recorder));
    EXPECT_STREQ("Sled", recorder->GetName());
    // An attached component has no name of its own: setting it renames the game object.
    recorder->SetName("Board");
    EXPECT_STREQ("Board", go.GetName());

    // Removal only detaches. The recorder stays valid without a game object, and the test has to
    // destroy it separately, because destroying go no longer reaches it.
    go.RemoveComponentAtIndex(1);
    EXPECT_EQ(-1, go.GetComponentIndex(recorder));
    EXPECT_EQ(nullptr, recorder->GetGameObjectPtr());
    EXPECT_STREQ("TestRecorder", recorder->GetName());  // unattached: the class name
    recorder->SetName("ignored");
    EXPECT_STREQ("Board", go.GetName());
    // A pair made from null has just the top bit set in its type index, which differs from the 0
    // that a missing entry gets when it is loaded.
    EXPECT_EQ(int32_t(0x80000000), MakeComponentPair(nullptr).typeIndex);
    Object::DestroyObject(recorder);
    DestroyObjectHighLevel(&go);
}

// The tree is root with the children a and b, and a1 below a. Activation reaches children before
// their parent and siblings in order, which gives a1, a, b, root.
TEST_F(GameObjectTest, ActivatingATreeQueuesChildrenFirstAndAwakesAfterTheWalk)
{
    SceneBuilder scene;
    GameObject& root = scene.Add("root");
    GameObject& a = scene.Add("a", &root);
    GameObject& a1 = scene.Add("a1", &a);
    GameObject& b = scene.Add("b", &root);
    for (GameObject* go : {&root, &a, &a1, &b})
        AddRecorder(*go);
    g_Events.clear();

    // The parent is inactive: the child's own flag is set but no component is reached.
    a1.Deactivate(0);
    // The Deactivate before it clears a1's own flag, so this call has something to change.
    // IsActive also depends on the parents, so it stays false while IsSelfActive turns true.
    a1.Activate();
    EXPECT_TRUE(g_Events.empty());
    EXPECT_TRUE(a1.IsSelfActive());
    EXPECT_FALSE(a1.IsActive());

    // Reaches a1 as well, because its own flag was set above.
    scene.ActivateRoots();
    EXPECT_EQ((std::vector<std::string>{"awake 8 a1", "awake 8 a", "awake 8 b", "awake 8 root"}), g_Events);
    EXPECT_TRUE(a1.IsActive());
    // All transforms of the tree share one hierarchy, so the deepest one and the root must name
    // the same storage.
    EXPECT_TRUE(root.QueryTransform()->HasHierarchy());
    EXPECT_EQ(a1.QueryTransform()->GetTransformAccessNoSync().hierarchy,
        root.QueryTransform()->GetTransformAccessNoSync().hierarchy);

    g_Events.clear();
    // Only the subtree of a is taken out, again children first. The sibling b stays in its active
    // list.
    a.Deactivate(0);
    EXPECT_EQ((std::vector<std::string>{"deactivate a1", "deactivate a"}), g_Events);
    EXPECT_FALSE(a1.IsActive());
    EXPECT_FALSE(a1.IsInActiveList());
    EXPECT_TRUE(b.IsInActiveList());
}

TEST_F(GameObjectTest, ActiveListsFollowTagAndActivity)
{
    GameObject& go = CreateGameObject("Tagged", "Transform", nullptr);
    AddRecorder(go);
    ActiveGameObjectLists& lists = GetActiveGameObjectLists();
    // The list is a ring: the walk starts behind the sentinel and ends on coming back to it. The
    // sentinel is never compared, and a ring holding nothing else gives false at once.
    auto inList = [](GameObjectListNode& sentinel, GameObject* target) {
        for (GameObjectListNode* n = sentinel.next; n != &sentinel; n = n->next)
            if (n->object == target)
                return true;
        return false;
    };
    EXPECT_TRUE(inList(lists.untagged, &go));
    g_Events.clear();
    // A nonzero tag moves the object from the untagged list to the front of the tagged one. The
    // change is announced with the same message as a layer change, hence the "layers Tagged"
    // entry.
    go.SetTag(5);
    EXPECT_TRUE(inList(lists.tagged, &go));
    EXPECT_FALSE(inList(lists.untagged, &go));
    EXPECT_EQ(lists.tagged.next->object, &go);
    EXPECT_EQ((std::vector<std::string>{"layers Tagged"}), g_Events);

    LogCapture capture;
    // 32 is the first value past the range 0 to 31. The call is refused with a message and the
    // layer keeps its old value, 0.
    go.SetLayer(32);
    EXPECT_EQ(0u, go.GetLayer());
    EXPECT_TRUE(
        capture.Contains("A game object can only be in one layer. The layer needs to be in the range [0...31]"));
    go.SetLayer(9);
    EXPECT_EQ(9u, go.GetLayer());

    // Going inactive takes the object out of its list. The tag 5 is kept, so becoming active again
    // puts it back into the tagged list.
    go.SetActive(false);
    EXPECT_FALSE(inList(lists.tagged, &go));
    go.SetActive(true);
    EXPECT_TRUE(inList(lists.tagged, &go));

    // Objects inside asset files are never active.
    Object::SetIsPersistent(&go, true);
    // The object was active before it became persistent, so it is switched off and on again: the
    // activation then sets the own flag but leaves the object inactive.
    go.Deactivate(0);
    go.Activate();
    EXPECT_TRUE(go.IsSelfActive());
    EXPECT_FALSE(go.IsActive());
    Object::SetIsPersistent(&go, false);
    DestroyObjectHighLevel(&go);
}

TEST_F(GameObjectTest, SendMessageStopsOnceTheObjectIsDestroyed)
{
    // Without a wrapper every component gets the message.
    GameObject& plain = CreateGameObject("plain", "Transform", nullptr);
    AddRecorder(plain);
    AddRecorder(plain);
    g_Events.clear();
    MessageArgument argument;
    // Both recorders handle the message, so exactly two entries are expected.
    plain.SendMessageAny(kOnLayersChanged, argument);
    EXPECT_EQ(2u, g_Events.size());
    EXPECT_TRUE(plain.WillHandleMessage(kOnLayersChanged));
    EXPECT_FALSE(plain.WillHandleMessage(kOnTransformParentChanged));
    DestroyObjectHighLevel(&plain);

    // Nor does a handler's destruction of an object without one leave the send walking it.
    GameObject& bare = CreateGameObject("bare", "Transform", nullptr);
    // Only the first recorder destroys the object. A send that stops gives one "layers" entry,
    // then a "deactivate" from each of the two recorders; a send that went on would log "layers"
    // twice.
    AddRecorder(bare)->destroyOnMessage = true;
    AddRecorder(bare);
    // Taken before the send, because the reference bare must not be used once the handler has
    // destroyed the object.
    const int32_t bareID = bare.GetInstanceID();
    g_Events.clear();
    bare.SendMessageAny(kOnLayersChanged, argument);
    EXPECT_EQ((std::vector<std::string>{"layers bare", "deactivate bare", "deactivate bare"}), g_Events);
    EXPECT_FALSE(Object::IsObjectAvailable(bareID));

    ASSERT_TRUE(ostrel_api_init("OSTREL Root Domain"));
    ScriptingImagePtr image = FromOstrel(ostrel_api_assembly_image(ostrel_api_find_assembly("ObjectModelTests.dll")));
    ScriptingClassPtr klass = ScriptingApi::FindClassInImage(image, "ObjectModelTests", "ManagedWrapper");
    ASSERT_NE(nullptr, klass);
    GameObject& go = CreateGameObject("wrapped", "Transform", nullptr);
    AddRecorder(go)->destroyOnMessage = true;
    AddRecorder(go);
    ScriptingObjectPtr wrapper = ScriptingApi::NewObject(klass);
    // The link is set on both sides: the wrapper gets the native pointer, and the game object gets
    // the wrapper. The destruction then has to reset the wrapper's pointer to null, since the
    // managed object outlives the native one.
    ScriptingObjectSetNativePtr(wrapper, &go);
    go.SetCachedScriptingObject(wrapper);
    const int32_t id = go.GetInstanceID();
    g_Events.clear();
    go.SendMessageAny(kOnLayersChanged, argument);
    // The destruction deactivates the game object (both recorders) and stops the send.
    EXPECT_EQ((std::vector<std::string>{"layers wrapped", "deactivate wrapped", "deactivate wrapped"}), g_Events);
    EXPECT_FALSE(Object::IsObjectAvailable(id));
    EXPECT_EQ(nullptr, ScriptingObjectGetNativePtr(wrapper));
}

// Loads a list of five entries with four kinds of damage and expects the repair to leave
// [transform, orphan]. The foreign recorder stays with its own game object, while the orphan,
// which has none, is adopted.
TEST_F(GameObjectTest, ConsistencyChecksRepairLoadedComponentLists)
{
    GameObject& other = CreateGameObject("other", "Transform", nullptr);
    TestRecorder* foreign = AddRecorder(other);
    Transform* transform = static_cast<Transform*>(
        Object::Produce(TypeOf<Transform>(), TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefault));
    TestRecorder* orphan = static_cast<TestRecorder*>(
        Object::Produce(TypeOf<TestRecorder>(), TypeOf<TestRecorder>(), 0, kMemBaseObject, kCreateObjectDefault));

    // Stored data: [transform, transform, missing, foreign, orphan].
    GameObject* go = NewBareGameObject();
    // The transform already names go as its owner, so the only thing to repair about it is its
    // second listing.
    transform->SetGameObjectInternal(go);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter sink(bytes);
        StreamedWriteTransfer write(0);
        write.GetCachedWriter().InitWrite(sink);
        CachedWriter& w = write.GetCachedWriter();
        // No object here has the ID 987654, so the third entry loads as null.
        const int32_t ids[] = {transform->GetInstanceID(), transform->GetInstanceID(), 987654, foreign->GetInstanceID(),
            orphan->GetInstanceID()};
        // Written by hand in the order the game object reads: the count, then 12 bytes for each
        // handle, then layer, name, tag and active flag. The bytes carry no field names, so a
        // change in order would shift all that follows.
        w.Write(int32_t(5));
        for (int32_t componentID : ids)
        {
            w.Write(componentID);
            w.Write(int64_t(0));
        }
        w.Write(uint32_t(3));
        core::string name("loaded");
        write.TransferString(name);
        w.Write(uint16_t(0));
        w.Write(uint8_t(1));
        w.CompleteWriting();
    }
    MemoryRead reading(bytes);
    StreamedReadTransfer& read = reading.transfer;
    // Loading repairs nothing: all five entries are still there until CheckConsistency runs.
    go->VirtualTransfer(read);
    ASSERT_EQ(5, go->GetComponentCount());
    EXPECT_EQ(0, go->GetComponentTypeIndexAtIndex(2));  // missing: null with class index 0

    LogCapture capture;
    go->CheckConsistency();
    EXPECT_EQ(
        (std::vector<std::string>{
            "Object GameObject (named 'loaded') has multiple entries of the same Transform component. Removing it!",
            "Component could not be loaded when loading game object. Cleaning up!",
            "Component (TestRecorder) added to multiple GameObjects! Removing it!",
            "Component (TestRecorder) has a broken GameObject reference. Fixing!",
        }),
        capture.Messages());
    ASSERT_EQ(2, go->GetComponentCount());
    EXPECT_EQ(transform, go->GetComponentAtIndex(0));
    EXPECT_EQ(orphan, go->GetComponentAtIndex(1));
    EXPECT_EQ(go, orphan->GetGameObjectPtr());
    EXPECT_EQ(&other, foreign->GetGameObjectPtr());
    // The stored active flag was 1, so the object becomes active once it is awakened from the
    // load.
    go->AwakeFromLoad(3);
    transform->AwakeFromLoad(3);
    EXPECT_TRUE(go->IsActive());
    DestroyObjectHighLevel(go);
    DestroyObjectHighLevel(&other);
}

TEST_F(GameObjectTest, MissingTransformIsAddedAtTheFront)
{
    GameObject* go = NewBareGameObject();
    go->SetName("bare");
    TestRecorder* recorder = static_cast<TestRecorder*>(
        Object::Produce(TypeOf<TestRecorder>(), TypeOf<TestRecorder>(), 0, kMemBaseObject, kCreateObjectDefault));
    // Attaches without awakening or checking, so the object stays without a Transform until
    // CheckConsistency is called.
    go->AppendComponentNoAwake(recorder);
    LogCapture capture;
    go->CheckConsistency();
    EXPECT_EQ((std::vector<std::string>{"Transform component could not be found on game object. Adding one!"}),
        capture.Messages());
    ASSERT_EQ(2, go->GetComponentCount());
    EXPECT_TRUE(go->GetComponentAtIndex(0)->Is<Transform>());
    EXPECT_EQ(recorder, go->GetComponentAtIndex(1));

    // A component its game object does not list is appended by its own check.
    TestRecorder* stray = static_cast<TestRecorder*>(
        Object::Produce(TypeOf<TestRecorder>(), TypeOf<TestRecorder>(), 0, kMemBaseObject, kCreateObjectDefault));
    // Sets only the component's side of the link. The list of go still holds two entries, so the
    // check appends the stray one at index 2.
    stray->SetGameObjectInternal(go);
    capture.Clear();
    stray->CheckConsistency();
    EXPECT_TRUE(capture.Contains("CheckConsistency: GameObject does not reference component TestRecorder. Fixing."));
    EXPECT_EQ(2, go->GetComponentIndex(stray));

    // Components without an enabled flag refuse SetEnabled with a warning.
    capture.Clear();
    stray->SetEnabled(false);
    EXPECT_TRUE(stray->GetEnabled());
    EXPECT_TRUE(capture.Contains(
        "Component of class 'TestRecorder' does not support SetEnabled calls. Do not call SetEnabled on this class."));
    DestroyObjectHighLevel(go);
}

TEST_F(GameObjectTest, TwoTransformsMergeIntoOne)
{
    SceneBuilder scene;
    GameObject& root = scene.Add("root");
    GameObject& child = scene.Add("child", &root);
    scene.ActivateRoots();
    Transform* extra = static_cast<Transform*>(
        Object::Produce(TypeOf<Transform>(), TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefault));
    // The transforms are produced directly, so the test calls Reset itself, a step that adding a
    // component includes.
    extra->Reset();
    Transform* grandchild = static_cast<Transform*>(
        Object::Produce(TypeOf<Transform>(), TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefault));
    grandchild->Reset();
    // Gives the extra transform a child, which the merge has to hand over to the transform that is
    // kept. The count of 3 below is root, child and grandchild; the extra one is not part of it.
    extra->AppendChildWithoutStorage(grandchild);
    child.AppendComponentNoAwake(extra);

    LogCapture capture;
    child.CheckConsistency();
    EXPECT_TRUE(capture.Contains("GameObject has multiple Transform components! Merged into single one."));
    ASSERT_EQ(1, child.GetComponentCount());
    Transform* kept = child.QueryTransform();
    ASSERT_EQ(1, kept->GetChildrenCount());
    EXPECT_EQ(grandchild, &kept->GetChild(0));
    EXPECT_EQ(kept, grandchild->GetParent());
    EXPECT_EQ(3u, root.QueryTransform()->GetHierarchyTransformCount());
    EXPECT_EQ(nullptr, extra->GetGameObjectPtr());
    // Neither object is in a component list any more, so destroying the scene would not reach
    // them.
    Object::DestroyObject(extra);
    Object::DestroyObject(grandchild);
    // The kept transform must not go on listing the destroyed grandchild. The list is emptied
    // before the hierarchy is built again from the tree.
    kept->GetChildrenInternal().clear();
    kept->CreateHierarchyForTree();
}

// The transform merged away, the extra one or the plain one a rectangle transform replaces, leaves
// the list and no longer names the game object: it is destroyed on its own after the game object.
TEST_F(GameObjectTest, ATransformMergedAwayOutlivesItsGameObjectWithoutPointingToIt)
{
    for (const ClassDescriptor* extraType : {TypeOf<Transform>(), TypeOf<UI::RectTransform>()})
    {
        GameObject& go = CreateGameObject("go", "Transform", nullptr);
        Transform* first = go.QueryTransform();
        Transform* extra = static_cast<Transform*>(
            Object::Produce(extraType, extraType, 0, kMemBaseObject, kCreateObjectDefault));
        extra->Reset();
        go.AppendComponentNoAwake(extra);
        LogCapture capture;
        go.CheckConsistency();
        ASSERT_EQ(1, go.GetComponentCount());
        // The dropped transform is the one the game object no longer returns. A second plain
        // Transform is dropped itself, while a RectTransform takes the place of the first one.
        Transform* dropped = go.QueryTransform() == first ? extra : first;
        EXPECT_EQ(extraType == TypeOf<Transform>() ? extra : first, dropped) << extraType->className;
        EXPECT_EQ(nullptr, dropped->GetGameObjectPtr()) << extraType->className;
        DestroyObjectHighLevel(&go);
        DestroyObjectHighLevel(dropped);
    }
}

TEST_F(GameObjectTest, SerializedFormRoundTripsAndOldPairDataLoads)
{
    GameObject& go = CreateGameObject("Rider", "Transform", nullptr);
    TestRecorder* recorder = AddRecorder(go);
    go.SetLayer(7);
    go.SetTag(3);
    // The expected size adds up to 47 bytes: 4 for the count, 24 for two handles, 4 for the layer,
    // 4 for the name length, 8 for the five letters of "Rider" padded, 2 for the tag and 1 for the
    // active flag.
    dynamic_array<uint8_t> bytes = Write(go);
    // count, two handles, layer, name "Rider" padded, tag, active
    EXPECT_EQ(4u + 2 * 12 + 4 + 4 + 8 + 2 + 1, bytes.size());

    GameObject* copy = NewBareGameObject();
    MemoryRead reading(bytes);
    StreamedReadTransfer& read = reading.transfer;
    copy->VirtualTransfer(read);
    EXPECT_STREQ("Rider", copy->GetName());
    EXPECT_EQ(7u, copy->GetLayer());
    EXPECT_EQ(3, copy->GetTag());
    EXPECT_TRUE(copy->IsSelfActive());
    ASSERT_EQ(2, copy->GetComponentCount());
    // The handles store instance IDs, so the copy lists the very same components as go and not
    // copies of them.
    EXPECT_EQ(go.GetComponentAtIndex(0), copy->GetComponentAtIndex(0));
    EXPECT_EQ(recorder, copy->GetComponentAtIndex(1));
    // The type index is not among the stored bytes; it is found from the component when loading.
    EXPECT_EQ(int32_t(TypeOf<TestRecorder>()->runtimeTypeIndex), copy->GetComponentTypeIndexAtIndex(1));
    // Destroys only the copy itself. DestroyObjectHighLevel would take along the components, which
    // still belong to go.
    Object::DestroyObject(copy);

    // Version 4 and older: "pair" elements {class ID, handle}; null components are dropped.
    dynamic_array<uint8_t> legacy(kMemTempAlloc);
    {
        MemoryCacheWriter sink(legacy);
        StreamedWriteTransfer write(0);
        write.GetCachedWriter().InitWrite(sink);
        CachedWriter& w = write.GetCachedWriter();
        // The count includes the null element, although only two components remain after loading.
        w.Write(int32_t(3));
        const int32_t pairs[][2] = {{4, go.GetComponentAtIndex(0)->GetInstanceID()}, {114, 0},
            {900201, recorder->GetInstanceID()}};
        for (const auto& pair : pairs)
        {
            // An old element takes 16 bytes, 4 for the class ID and 12 for the handle, against 12
            // in the current form.
            w.Write(pair[0]);
            w.Write(pair[1]);
            w.Write(int64_t(0));
        }
        w.Write(uint32_t(2));
        core::string name("Old");
        write.TransferString(name);
        w.Write(uint16_t(0));
        w.Write(uint8_t(0));
        w.CompleteWriting();
    }
    GameObject* old = NewBareGameObject();
    MemoryRead legacyReading(legacy);
    StreamedReadTransfer& legacyRead = legacyReading.transfer;
    old->ReadLegacyData(legacyRead);
    // Reading elements of the wrong size would shift the later fields or run past the end, so the
    // bounds, the name and the layer are checked together.
    EXPECT_FALSE(legacyRead.GetCachedReader().IsOutOfBounds());
    EXPECT_STREQ("Old", old->GetName());
    EXPECT_EQ(2u, old->GetLayer());
    EXPECT_FALSE(old->IsSelfActive());
    // The null element {114, 0} is left out, so the recorder moves from position 2 in the data to
    // index 1.
    ASSERT_EQ(2, old->GetComponentCount());
    EXPECT_EQ(recorder, old->GetComponentAtIndex(1));
    EXPECT_EQ(int32_t(TypeOf<Transform>()->runtimeTypeIndex), old->GetComponentTypeIndexAtIndex(0));
    Object::DestroyObject(old);
    DestroyObjectHighLevel(&go);
}

TEST_F(GameObjectTest, DestroyingRefusesDuringActivationAndFreesTheTree)
{
    SceneBuilder scene;
    GameObject& root = scene.Add("root");
    GameObject& child = scene.Add("child", &root);
    GameObject& leaf = scene.Add("leaf", &child);
    scene.ActivateRoots();
    const int32_t childID = child.GetInstanceID();
    const int32_t leafTransformID = leaf.QueryTransform()->GetInstanceID();
    TransformHierarchy* h = root.QueryTransform()->GetTransformAccessNoSync().hierarchy;
    // The size at the root's index counts the root itself: root, child and leaf make 3. After
    // child is destroyed with its leaf, 1 is left and the root has no next entry, shown as -1.
    EXPECT_EQ(3, h->subtreeSize[0]);

    DestroyObjectHighLevel(&child);
    EXPECT_FALSE(Object::IsObjectAvailable(childID));
    EXPECT_FALSE(Object::IsObjectAvailable(leafTransformID));
    EXPECT_EQ(0, root.QueryTransform()->GetChildrenCount());
    EXPECT_EQ(1, h->subtreeSize[0]);
    EXPECT_EQ(-1, h->nextInOrder[0]);

    LogCapture capture;
    GameObject& go = CreateGameObject("busy", "Transform", nullptr);
    go.Deactivate(0);
    // Marks the object as being destroyed. The Activate after it is refused with a message, and
    // the own flag stays as the Deactivate left it.
    go.WillDestroyGameObject();
    go.Activate();
    EXPECT_TRUE(capture.Contains("GameObjects can not be made active when they are being destroyed."));
    EXPECT_FALSE(go.IsSelfActive());
    EXPECT_EQ(0u, go.GetSupportedMessages());
    DestroyObjectHighLevel(&go);
}

// An awake call of the activation may destroy a component queued after it: that one is not woken.
TEST_F(GameObjectTest, AComponentDestroyedByAnEarlierAwakeOfTheActivationIsNotWoken)
{
    GameObject& go = CreateGameObject("Cart", "Transform", nullptr);
    go.Deactivate(0);
    TestRecorder* first = AddRecorder(go);
    TestRecorder* second = AddRecorder(go);
    first->SetName("Cart");
    // Set once both recorders are attached, so that the awake made by the activation is the one
    // that uses it.
    first->destroyOnAwake = second;
    // Afterwards the second recorder can be looked up only by its ID, because the pointer is no
    // longer valid.
    const int32_t secondID = second->GetInstanceID();
    g_Events.clear();
    go.Activate();
    EXPECT_EQ(nullptr, Object::IDToPointerThreadSafe(secondID, false));
    // The second recorder leaves (deactivated by its destruction) without an awake of its own.
    EXPECT_EQ((std::vector<std::string>{"awake 8 Cart", "deactivate Cart"}), g_Events);
    DestroyObjectHighLevel(&go);
}
