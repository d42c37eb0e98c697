// The GameObject and Object internal calls, and the Behaviour calls, called as scripts call them.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Export/Tests/BindingsTestSupport.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Testing/LogCapture.h"

using namespace BindingsTests;

namespace
{
    // Calls the natives behind GameObject, Object and Behaviour by name on small hierarchies, and
    // compares the managed objects, exceptions and log text that come back. Wrap leads from a
    // native object to its managed one and ScriptingObjectGetNativePtr leads back; comparing
    // wrappers works because an object keeps the same one. Bad arguments show up either as an
    // exception, caught by Raised and turned into text by Describe, or as a log message with a
    // null result or unchanged state. The fixture supplies tag and delayed-call managers where
    // none are installed, and objects made outside the scene builder are destroyed by the tests
    // themselves.
    typedef ScriptingObjectPtr (*Query1)(ScriptingObjectPtr, ScriptingObjectPtr);

    class GameObjectBindingsTest : public BindingsTest
    {
    protected:
        void SetUp() override
        {
            BindingsTest::SetUp();
            // A manager is made only when the context has none. The member pointer then stays
            // non-null, which is how TearDown knows that this fixture owns it.
            if (GetTagManagerPtr() == nullptr)
            {
                m_Tags = static_cast<TagManager*>(Object::Produce(TypeOf<TagManager>(), TypeOf<TagManager>(), 0,
                    kMemBaseObject, kCreateObjectDefault));
                // No test adds a tag by hand, so names such as "Untagged" and "Player" have to be
                // known to the manager already.
                m_Tags->Reset();
                SetManagerInContext(kTagManager, m_Tags);
            }
            if (GetDelayedCallManagerPtr() == nullptr)
            {
                m_Calls = static_cast<DelayedCallManager*>(Object::Produce(TypeOf<DelayedCallManager>(),
                    TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault));
                SetManagerInContext(kDelayedCallManager, m_Calls);
            }
        }
        void TearDown() override
        {
            // The scene goes first, while both managers are still installed, so that anything its
            // objects ask of them during destruction is still there.
            m_Scene.DestroyAll();
            if (m_Tags != nullptr)
            {
                // The slot is emptied before the manager is destroyed, so the context never points
                // at a dead object and the next SetUp sees null and makes a new one.
                SetManagerInContext(kTagManager, nullptr);
                Object::DestroyObject(m_Tags);
            }
            if (m_Calls != nullptr)
            {
                SetManagerInContext(kDelayedCallManager, nullptr);
                Object::DestroyObject(m_Calls);
            }
            BindingsTest::TearDown();
        }

        // Adds the probe natively, without creating a managed wrapper for it; the fast-path test
        // depends on that.
        BindingsProbe& AddProbe(GameObject& go)
        {
            return *static_cast<BindingsProbe*>(::AddComponent(go, TypeOf<BindingsProbe>()));
        }
        static ScriptingObjectPtr Str(const char* text) { return ScriptingApi::NewString(text); }
        // An unqualified Str would pick the member above, which makes a managed string from C
        // text; the qualified one converts the other way.
        static std::string Text(ScriptingObjectPtr string) { return BridgeTests::ScriptingBridgeTest::Str(string); }

        // Non-null only when this fixture created the manager; the same holds for the pointer
        // below.
        TagManager* m_Tags = nullptr;
        DelayedCallManager* m_Calls = nullptr;
        SceneTests::SceneBuilder m_Scene;
    };
}

TEST_F(GameObjectBindingsTest, ComponentQueriesHonourTheirOptions)
{
    // Root (probe) / Off (inactive, probe) / Deep (probe); Root / On (probe)
    GameObject& root = m_Scene.Add("Root");
    GameObject& off = m_Scene.Add("Off", &root);
    GameObject& deep = m_Scene.Add("Deep", &off);
    GameObject& on = m_Scene.Add("On", &root);
    m_Scene.ActivateRoots();
    BindingsProbe& rootProbe = AddProbe(root);
    BindingsProbe& offProbe = AddProbe(off);
    AddProbe(deep);
    BindingsProbe& onProbe = AddProbe(on);
    // Switched off after the probes are in place. Deep keeps its own active flag but is now
    // inactive in the hierarchy because its parent is.
    off.SetActive(false);
    ScriptingObjectPtr probeType = TypeObject("BindingsProbe");

    auto getComponent = ICall<Query1>("LudexEngine.GameObject::GetComponent");
    EXPECT_EQ(Wrap(&rootProbe), getComponent(Wrap(&root), probeType));
    // A base type matches the first component that derives from it, here the transform.
    EXPECT_EQ(Wrap(off.QueryTransform()), getComponent(Wrap(&off), TypeObject("Component")));  // entry 0
    // Deep holds a transform and a probe, and neither counts as a MonoBehaviour. A type without a
    // match gives null, while a null type raises.
    EXPECT_EQ(nullptr, getComponent(Wrap(&deep), TypeObject("MonoBehaviour")));
    EXPECT_EQ("ArgumentException: Type cannot be null.", Describe(Raised([&] { getComponent(Wrap(&root), nullptr); })));

    auto inChildren = ICall<ScriptingObjectPtr (*)(ScriptingObjectPtr, ScriptingObjectPtr, uint8_t)>(
        "LudexEngine.GameObject::GetComponentInChildren");
    // The starting object is searched even when inactive; an inactive child is skipped with its subtree.
    EXPECT_EQ(Wrap(&offProbe), inChildren(Wrap(&off), probeType, 0));
    // With its own probe gone, Root no longer answers for itself and the search has to go down.
    // The component is detached by index first and then destroyed.
    root.RemoveComponentAtIndex(root.GetComponentIndex(&rootProbe));
    Object::DestroyObject(&rootProbe);
    // Off comes before On among the children. With the last argument 0 it is passed over and On
    // answers; with 1 Off is found first.
    EXPECT_EQ(Wrap(&onProbe), inChildren(Wrap(&root), probeType, 0));
    EXPECT_EQ(Wrap(&offProbe), inChildren(Wrap(&root), probeType, 1));
    // rootProbe now refers to a destroyed object, so the lines below look the new probe up through
    // QueryComponent.
    AddProbe(root);

    // Upward: only game objects active in the hierarchy, the start included.
    auto inParent = ICall<Query1>("LudexEngine.GameObject::GetComponentInParent");
    // Deep and Off both have probes but are inactive, so the walk upward passes them and ends at
    // Root.
    EXPECT_EQ(Wrap(root.QueryComponent<BindingsProbe>()), inParent(Wrap(&deep), probeType));
    EXPECT_EQ(Wrap(&onProbe), inParent(Wrap(&on), probeType));

    // All matches: a new array, or a list whose small backing array is replaced.
    auto getAll = ICall<ScriptingObjectPtr (*)(ScriptingObjectPtr, ScriptingObjectPtr, uint8_t, uint8_t, uint8_t,
        uint8_t, ScriptingObjectPtr)>("LudexEngine.GameObject::GetComponentsInternal");
    // The four flags, as the calls in this file show: give the array the searched type instead of
    // Component, search beyond the object itself, include inactive objects, and search upward
    // instead of downward.
    ScriptingArrayPtr array = static_cast<ScriptingArrayPtr>(getAll(Wrap(&root), probeType, 0, 1, 1, 0, nullptr));
    ASSERT_NE(nullptr, array);
    // Root, Off, Deep and On: inactive objects are included.
    EXPECT_EQ(4, ScriptingApi::ArrayLength(array));
    EXPECT_EQ(CoreClass("Component"), ScriptingApi::ClassElementClass(ScriptingApi::ObjectClass(array)));
    auto* list = ostrel::New<System::Collections::Generic::List<System::Object*>>();
    // One slot is too small for the two active matches, Root and On, so the backing array has to
    // be replaced, and the new one has exactly two slots.
    list->_items = ostrel::Array<System::Object*>::New(1);
    const int32_t version = list->_version;
    // With a list given, the matches go into it and the return value is null.
    EXPECT_EQ(nullptr, getAll(Wrap(&root), probeType, 1, 1, 0, 0, FromOstrel(list)));
    EXPECT_EQ(2, list->_size);
    // The version goes up by one for the whole fill, not once per element. A List enumerator
    // compares this number to notice that the list changed under it.
    EXPECT_EQ(version + 1, list->_version);
    EXPECT_EQ(2, list->_items->Length());
    // Deep, Off and Root make three. On is a sibling branch and is not on the way up.
    ScriptingArrayPtr upward = static_cast<ScriptingArrayPtr>(getAll(Wrap(&deep), probeType, 1, 1, 1, 1, nullptr));
    EXPECT_EQ(3, ScriptingApi::ArrayLength(upward));
    EXPECT_EQ(CoreClass("BindingsProbe"), ScriptingApi::ClassElementClass(ScriptingApi::ObjectClass(upward)));
}

TEST_F(GameObjectBindingsTest, ListQueriesReuseTheBackingArrayFastPathKeepsTheWrapperLoadingHierarchiesRaise)
{
    GameObject& root = m_Scene.Add("Root");
    GameObject& left = m_Scene.Add("Left", &root);
    GameObject& right = m_Scene.Add("Right", &root);
    m_Scene.ActivateRoots();
    BindingsProbe& rootProbe = AddProbe(root);
    AddProbe(left);
    AddProbe(right);
    ScriptingObjectPtr probeType = TypeObject("BindingsProbe");
    auto getAll = ICall<ScriptingObjectPtr (*)(ScriptingObjectPtr, ScriptingObjectPtr, uint8_t, uint8_t, uint8_t,
        uint8_t, ScriptingObjectPtr)>("LudexEngine.GameObject::GetComponentsInternal");

    // 8 slots, 3 matches: the same backing array, the stale tail cleared.
    auto* list = ostrel::New<System::Collections::Generic::List<System::Object*>>();
    list->_items = ostrel::Array<System::Object*>::New(8);
    // The filler is a game object's wrapper, which can never be a probe match, so a slot that was
    // not rewritten is easy to tell.
    ScriptingObjectPtr stale = Wrap(&root);
    for (int i = 0; i < 8; ++i)
        Scripting::SetArrayElement(FromOstrel(list->_items), i, stale);
    // Kept to show that the array is the same one after the call.
    ostrel::Array<System::Object*>* items = list->_items;
    list->_size = 8;
    const int32_t version = list->_version;
    EXPECT_EQ(nullptr, getAll(Wrap(&root), probeType, 1, 1, 0, 0, FromOstrel(list)));
    EXPECT_EQ(items, list->_items);
    EXPECT_EQ(3, list->_size);
    EXPECT_EQ(version + 1, list->_version);
    // The order is the object itself, then its children in the order they were added.
    EXPECT_EQ(Wrap(&rootProbe), FromOstrel((*items)[0]));
    EXPECT_EQ(Wrap(left.QueryComponent<BindingsProbe>()), FromOstrel((*items)[1]));
    EXPECT_EQ(Wrap(right.QueryComponent<BindingsProbe>()), FromOstrel((*items)[2]));
    // Slots 3 to 7 lie beyond the new size of 3, but a reference left there would still keep its
    // object alive for the garbage collector.
    for (int i = 3; i < 8; ++i)
        EXPECT_EQ(nullptr, (*items)[i]) << i;

    // The fast path answers the wrapper the component already has.
    BindingsProbe& fresh = AddProbe(m_Scene.Add("Fresh"));
    // The precondition for the first call below: no wrapper exists yet, so that call has to create
    // one.
    ASSERT_EQ(nullptr, fresh.GetMonoReference().Resolve());
    auto fastPath = ICall<void (*)(ScriptingObjectPtr, ScriptingObjectPtr, void*)>(
        "LudexEngine.GameObject::GetComponentFastPath");
    // The native gets the address of the second slot and writes its answer one pointer before it,
    // into the first.
    ScriptingObjectPtr slots[2] = {nullptr, nullptr};
    fastPath(Wrap(&fresh.GetGameObject()), probeType, &slots[1]);
    ScriptingObjectPtr first = slots[0];
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, fresh.GetMonoReference().Resolve());
    // Emptied so that the second answer must have been written by the second call; it has to be
    // the same wrapper, not a new one.
    slots[0] = nullptr;
    fastPath(Wrap(&fresh.GetGameObject()), probeType, &slots[1]);
    EXPECT_EQ(first, slots[0]);

    // A child transform whose game object is not loaded yet stops a downward search with an error.
    Transform* loading = static_cast<Transform*>(
        Object::Produce(TypeOf<Transform>(), TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefault));
    Transform& rightTransform = *right.QueryTransform();
    // The child list and the parent pointer are set separately, because the half-loaded transform
    // has no game object to go through.
    rightTransform.GetChildrenInternal().push_back(loading);
    loading->SetParentInternal(&rightTransform);
    const std::string loadError =
        "InvalidOperationException: Accessing game object transform hiearchy before loading of scene has completed. "
        "This is not allowed.";
    auto inChildren = ICall<ScriptingObjectPtr (*)(ScriptingObjectPtr, ScriptingObjectPtr, uint8_t)>(
        "LudexEngine.GameObject::GetComponentInChildren");
    // The collecting search has to visit the whole subtree, so it meets the loading transform
    // under Right even after finding three probes.
    EXPECT_EQ(loadError, Describe(Raised([&] { getAll(Wrap(&root), probeType, 0, 1, 0, 0, nullptr); })));
    // Nothing under Right is a Camera, so this search does not stop early and reaches the loading
    // child too.
    EXPECT_EQ(loadError, Describe(Raised([&] { inChildren(Wrap(&right), TypeObject("Camera"), 1); })));
    // Found before the search reaches it; upward and single-object queries never look down.
    EXPECT_EQ(Wrap(&rootProbe), inChildren(Wrap(&root), probeType, 1));
    // The second flag is 0, so only Right itself is looked at.
    EXPECT_EQ(nullptr, Raised([&] { getAll(Wrap(&right), probeType, 0, 0, 0, 0, nullptr); }));
    // The last flag turns the search upward, away from the loading child.
    EXPECT_EQ(nullptr, Raised([&] { getAll(Wrap(&right), probeType, 0, 1, 0, 1, nullptr); }));
    // The loading transform was appended last, so popping the back removes exactly it. Both links
    // are undone before it is destroyed, or Right would keep a dead child for the scene's teardown
    // to walk into.
    rightTransform.GetChildrenInternal().pop_back();
    loading->SetParentInternal(nullptr);
    Object::DestroyObject(loading);
}

TEST_F(GameObjectBindingsTest, TagsLayersActivityAndAddedComponents)
{
    GameObject& go = m_Scene.Add("Tagged");
    m_Scene.ActivateRoots();
    ScriptingObjectPtr self = Wrap(&go);
    LogCapture log;

    auto setLayer = ICall<void (*)(ScriptingObjectPtr, int32_t)>("LudexEngine.GameObject::set_layer");
    auto getLayer = ICall<int32_t (*)(ScriptingObjectPtr)>("LudexEngine.GameObject::get_layer");
    // The values just outside both ends of 0 to 31.
    for (int32_t bad : {32, -1})
    {
        // Each round starts from layer 5 with an empty log, so the unchanged 5 and the message
        // both belong to this bad value.
        setLayer(self, 5);
        log.Clear();
        setLayer(self, bad);
        EXPECT_EQ(5, getLayer(self));
        EXPECT_TRUE(
            log.Contains("A game object can only be in one layer. The layer needs to be in the range [0...31]"));
    }
    // The highest layer that is still accepted.
    setLayer(self, 31);
    EXPECT_EQ(31, getLayer(self));

    auto getTag = ICall<ScriptingObjectPtr (*)(ScriptingObjectPtr)>("LudexEngine.GameObject::get_tag");
    auto setTag = ICall<void (*)(ScriptingObjectPtr, ScriptingObjectPtr)>("LudexEngine.GameObject::set_tag");
    auto compareTag = ICall<bool (*)(ScriptingObjectPtr, ScriptingObjectPtr)>("LudexEngine.GameObject::CompareTag");
    EXPECT_EQ("Untagged", Text(getTag(self)));
    setTag(self, Str("Player"));
    EXPECT_EQ("Player", Text(getTag(self)));
    EXPECT_TRUE(compareTag(self, Str("Player")));
    // An unknown name is quoted in its message; an empty and a null name share one message.
    struct Case
    {
        const char* name;
        const char* message;
    } cases[] = {{"Nope", "Tag: Nope is not defined."}, {"", "Tag: tag name is null or empty."},
        {nullptr, "Tag: tag name is null or empty."}};
    for (const Case& c : cases)
    {
        // Without this the empty and null cases could pass on a message left by the round before.
        log.Clear();
        EXPECT_FALSE(compareTag(self, c.name ? Str(c.name) : nullptr));
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
        // Setting a bad tag is refused as well, and the object stays "Player".
        setTag(self, c.name ? Str(c.name) : nullptr);
        EXPECT_EQ("Player", Text(getTag(self)));
    }
    // The native setter takes a number and does not refuse an unknown one. Reading it back through
    // the script call finds no name for 12345 and raises instead of logging.
    go.SetTag(12345);
    EXPECT_EQ("LudexException: GameObject has undefined tag!", Describe(Raised([&] { getTag(self); })));

    auto setActive = ICall<void (*)(ScriptingObjectPtr, uint8_t)>("LudexEngine.GameObject::SetActive");
    auto activeSelf = ICall<bool (*)(ScriptingObjectPtr)>("LudexEngine.GameObject::get_activeSelf");
    auto activeInHierarchy = ICall<bool (*)(ScriptingObjectPtr)>("LudexEngine.GameObject::get_activeInHierarchy");
    setActive(self, 0);
    EXPECT_FALSE(activeSelf(self));
    // The flag arrives as a byte, and a nonzero value other than 1 still means true.
    setActive(self, 7);
    EXPECT_TRUE(activeSelf(self));
    // The object has no parent, so its own flag alone decides its state in the hierarchy.
    EXPECT_TRUE(activeInHierarchy(self));

    // Added components; bad types log and give null.
    auto add = ICall<Query1>("LudexEngine.GameObject::Internal_AddComponentWithType");
    ScriptingObjectPtr added = add(self, TypeObject("BindingsProbe"));
    ASSERT_NE(nullptr, added);
    // The returned wrapper must belong to the component that is now on the object, not to a
    // separate copy.
    EXPECT_EQ(go.QueryComponent<BindingsProbe>(), ScriptingObjectGetNativePtr(added));
    struct AddCase
    {
        ScriptingObjectPtr type;
        const char* message;
        // The source line expected in the log entry; it tells the three refusals apart by where
        // the native reports them.
        int line;
    } addCases[] = {
        {nullptr, "AddComponent asking for invalid type", 55},
        {TypeObject("MonoBehaviour"),
            "AddComponent with MonoBehaviour is not allowed. Create a class that derives from MonoBehaviour and add it "
            "instead.",
            62},
        {ScriptingApi::ClassToTypeObject(TestClass("Calculator")),
            "AddComponent asking for \"Calculator\" which is not a Ludex engine type.", 72},
    };
    for (const AddCase& c : addCases)
    {
        // Each refusal must log its own message, so earlier ones are dropped first.
        log.Clear();
        EXPECT_EQ(nullptr, add(self, c.type));
        ASSERT_TRUE(log.Contains(c.message)) << c.message;
        // Other entries may have been logged as well, so file and line are compared only on the
        // entry whose message matches.
        for (const CapturedLogEntry& entry : log.Entries())
            if (entry.message == c.message)
            {
                EXPECT_EQ("Runtime/Export/Scripting/GameObjectExport", entry.file);
                EXPECT_EQ(c.line, entry.line) << c.message;
            }
    }

    // Behaviour switches, through the virtual enabled flag; isActiveAndEnabled follows the managers.
    auto getEnabled = ICall<bool (*)(ScriptingObjectPtr)>("LudexEngine.Behaviour::get_enabled");
    auto setEnabled = ICall<void (*)(ScriptingObjectPtr, uint8_t)>("LudexEngine.Behaviour::set_enabled");
    auto activeAndEnabled = ICall<bool (*)(ScriptingObjectPtr)>("LudexEngine.Behaviour::get_isActiveAndEnabled");
    EXPECT_TRUE(getEnabled(added));
    EXPECT_TRUE(activeAndEnabled(added));
    // Turning the component off clears both answers, although its game object is still active.
    setEnabled(added, 0);
    EXPECT_FALSE(getEnabled(added));
    EXPECT_FALSE(activeAndEnabled(added));
    setEnabled(added, 1);
    // The opposite case: the component's own flag is on again, but its game object is inactive.
    // get_enabled reports only the flag, so the two answers differ.
    go.SetActive(false);
    EXPECT_TRUE(getEnabled(added));
    EXPECT_FALSE(activeAndEnabled(added));
}

TEST_F(GameObjectBindingsTest, CreatingFindingAndNamingObjects)
{
    auto create = ICall<void (*)(ScriptingObjectPtr, ScriptingObjectPtr)>(
        "LudexEngine.GameObject::Internal_CreateGameObject");
    // A managed object without a native one; the create call makes the native game object and ties
    // the two together.
    ScriptingObjectPtr managed = ScriptingApi::NewObject(CoreClass("Object"));
    // A null name is allowed and gives the default name checked below. The new object gets a
    // transform as well.
    create(managed, nullptr);
    GameObject* made = static_cast<GameObject*>(static_cast<Object*>(ScriptingObjectGetNativePtr(managed)));
    ASSERT_NE(nullptr, made);
    EXPECT_STREQ("New Game Object", made->GetName());
    EXPECT_NE(nullptr, made->QueryTransform());
    // The link holds in both directions: wrapping the native object gives back the very object
    // passed in.
    EXPECT_EQ(managed, Wrap(made));

    GameObject& root = m_Scene.Add("Cart");
    GameObject& wheel = m_Scene.Add("Wheel", &root);
    GameObject& hidden = m_Scene.Add("Hidden", &root);
    // A second object named "Wheel", one level deeper, so a path has to use the parent's name to
    // pick the right one.
    GameObject& nested = m_Scene.Add("Wheel", &m_Scene.Add("Axle", &root));
    m_Scene.ActivateRoots();
    hidden.SetActive(false);
    auto find = ICall<ScriptingObjectPtr (*)(ScriptingObjectPtr)>("LudexEngine.GameObject::Find");
    // A leading slash ties the path to a root object. "/Wheel" therefore finds nothing, although
    // two objects have that name.
    EXPECT_EQ(Wrap(&root), find(Str("/Cart")));
    EXPECT_EQ(nullptr, find(Str("/Wheel")));
    EXPECT_EQ(Wrap(&wheel), find(Str("Cart/Wheel")));
    // Without the slash the path may start at any depth: Axle is itself a child of Cart.
    EXPECT_EQ(Wrap(&nested), find(Str("Axle/Wheel")));
    // Hidden exists under Cart but is inactive, and Find passes over inactive objects.
    EXPECT_EQ(nullptr, find(Str("Cart/Hidden")));
    EXPECT_EQ(nullptr, find(nullptr));

    auto toString = ICall<ScriptingObjectPtr (*)(ScriptingObjectPtr)>("LudexEngine.Object::ToString");
    auto getName = ICall<ScriptingObjectPtr (*)(ScriptingObjectPtr)>("LudexEngine.Object::GetName");
    auto setName = ICall<void (*)(ScriptingObjectPtr, ScriptingObjectPtr)>("LudexEngine.Object::SetName");
    EXPECT_EQ("Cart (LudexEngine.GameObject)", Text(toString(Wrap(&root))));
    EXPECT_EQ("Cart (LudexEngine.Transform)", Text(toString(Wrap(root.QueryTransform()))));
    // ToString accepts null and answers with text, while GetName below raises for it.
    EXPECT_EQ("null", Text(toString(nullptr)));
    setName(Wrap(&wheel), Str("Front"));
    EXPECT_EQ("Front", Text(getName(Wrap(&wheel))));
    // A null name is stored as an empty one instead of being refused.
    setName(Wrap(&wheel), nullptr);
    EXPECT_EQ("", Text(getName(Wrap(&wheel))));
    EXPECT_EQ("NullReferenceException: ", Describe(Raised([&] { getName(nullptr); })));

    auto fromID = ICall<ScriptingObjectPtr (*)(int32_t)>("LudexEngine.Object::FindObjectFromInstanceID");
    EXPECT_EQ(Wrap(&wheel), fromID(wheel.GetInstanceID()));
    EXPECT_EQ(nullptr, fromID(123456789));  // only on disk, if anywhere: never loaded
    EXPECT_EQ(8, ICall<int32_t (*)()>("LudexEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject")());

    auto getHide = ICall<int32_t (*)(ScriptingObjectPtr)>("LudexEngine.Object::get_hideFlags");
    auto setHide = ICall<void (*)(ScriptingObjectPtr, int32_t)>("LudexEngine.Object::set_hideFlags");
    // Nine bits go in and only the lower seven come back: 0x1FF is cut to 0x7F.
    setHide(Wrap(&wheel), 0x1FF);
    EXPECT_EQ(0x7F, getHide(Wrap(&wheel)));
    // 0x7F includes the value 64, with which DestroyImmediate refuses an object, so the flags are
    // cleared before the scene is torn down.
    setHide(Wrap(&wheel), 0);
    // The scene builder did not make this object, so its teardown would leave it behind.
    Object::DestroyObject(made);
}

TEST_F(GameObjectBindingsTest, CloneInstantiateFindAndDestroy)
{
    GameObject& root = m_Scene.Add("Crate");
    m_Scene.Add("Lid", &root);
    m_Scene.ActivateRoots();
    AddProbe(root);

    // The whole subtree is copied: the clone has its own Lid, and only the name of the top object
    // gains "(Clone)".
    ScriptingObjectPtr clone = ICall<ScriptingObjectPtr (*)(ScriptingObjectPtr)>(
        "LudexEngine.Object::Internal_CloneSingle")(Wrap(&root));
    GameObject* copy = static_cast<GameObject*>(static_cast<Object*>(ScriptingObjectGetNativePtr(clone)));
    ASSERT_NE(nullptr, copy);
    EXPECT_STREQ("Crate(Clone)", copy->GetName());
    EXPECT_EQ(1, copy->QueryTransform()->GetChildrenCount());

    const Vector3f position(1, 2, 3);
    const Quaternionf rotation = Quaternionf::identity;
    ScriptingObjectPtr placed = ICall<ScriptingObjectPtr (*)(ScriptingObjectPtr, const Vector3f*, const Quaternionf*)>(
        "LudexEngine.Object::Internal_InstantiateSingle_Injected")(Wrap(&root), &position, &rotation);
    GameObject* second = static_cast<GameObject*>(static_cast<Object*>(ScriptingObjectGetNativePtr(placed)));
    ASSERT_NE(nullptr, second);
    // The position passed in is (1, 2, 3), so y must be 2; the original was never moved there.
    EXPECT_FLOAT_EQ(2, second->QueryTransform()->GetPosition().y);
    EXPECT_EQ("NullReferenceException: ", Describe(Raised([&] {
        ICall<ScriptingObjectPtr (*)(ScriptingObjectPtr)>("LudexEngine.Object::Internal_CloneSingle")(nullptr);
    })));

    // Scene objects of the type, by ascending instance ID; inactive ones left out.
    second->SetActive(false);
    auto findOfType = ICall<ScriptingObjectPtr (*)(ScriptingObjectPtr)>("LudexEngine.Object::FindObjectsOfType");
    ScriptingArrayPtr found = static_cast<ScriptingArrayPtr>(findOfType(TypeObject("BindingsProbe")));
    ASSERT_NE(nullptr, found);
    // Crate and both copies each have a probe, but the second copy is inactive, which leaves two.
    ASSERT_EQ(2, ScriptingApi::ArrayLength(found));
    // Ascending instance IDs: the copy, made later, has the lower run-time ID.
    EXPECT_EQ(Wrap(copy->QueryComponent<BindingsProbe>()),
        *static_cast<ScriptingObjectPtr*>(Scripting::GetArrayElementAddress(found, 0)));
    EXPECT_EQ(Wrap(root.QueryComponent<BindingsProbe>()),
        *static_cast<ScriptingObjectPtr*>(Scripting::GetArrayElementAddress(found, 1)));
    LogCapture log;
    // A null type and a type outside the engine's object classes both log and return null; neither
    // raises.
    EXPECT_EQ(nullptr, findOfType(nullptr));
    EXPECT_TRUE(log.Contains("FindAllObjectsOfType: Invalid Type"));
    EXPECT_EQ(nullptr, findOfType(ScriptingApi::ClassToTypeObject(TestClass("Calculator"))));
    EXPECT_TRUE(
        log.Contains("FindAllObjectsOfType: The type has to be derived from LudexEngine.Object. Type is Calculator."));

    // Destroy: behaviours off at once, the objects later; null and destroyed objects do nothing.
    auto destroy = ICall<void (*)(ScriptingObjectPtr, float)>("LudexEngine.Object::Destroy");
    auto destroyNow = ICall<void (*)(ScriptingObjectPtr, uint8_t)>("LudexEngine.Object::DestroyImmediate");
    // Taken while the copy is alive: once the delayed call has run, its pointer may no longer be
    // used and only the ID can be asked.
    const int32_t copyID = copy->GetInstanceID();
    BindingsProbe* copyProbe = copy->QueryComponent<BindingsProbe>();
    // A delay of 0 still goes through the delayed-call manager, so right after this call the probe
    // is disabled but the game object can still be found by its ID.
    destroy(clone, 0);
    EXPECT_FALSE(copyProbe->GetEnabled());
    EXPECT_NE(nullptr, PPtr<GameObject>::FromInstanceID(copyID).operator GameObject*());
    // Runs the queued destruction by hand, since no player loop does it in this test.
    GetDelayedCallManager().Update(0xFFFF);
    EXPECT_EQ(nullptr, PPtr<GameObject>::FromInstanceID(copyID).operator GameObject*());
    // The managed wrapper outlives its native object, so a script can still pass it in; a second
    // Destroy raises nothing.
    EXPECT_EQ(nullptr, Raised([&] { destroy(clone, 0); }));
    EXPECT_EQ(nullptr, Raised([&] { destroy(nullptr, 0); }));
    EXPECT_EQ(nullptr, Raised([&] { destroyNow(nullptr, 1); }));
    // The immediate form needs no manager update: the wrapper has lost its native object by the
    // next line.
    destroyNow(placed, 0);
    EXPECT_EQ(nullptr, ScriptingObjectGetNativePtr(placed));

    // Not destroyable now: hide-flag value 64.
    root.SetHideFlags(64);
    // Cleared so that the refusal below is the only message that can match.
    log.Clear();
    destroyNow(Wrap(&root), 0);
    EXPECT_TRUE(log.Contains("Destroying object \"Crate\" is not allowed at this time."));
    // The flag is taken off again so that Crate can be destroyed normally when the scene is torn
    // down.
    root.SetHideFlags(0);

    // Kept across loads only as a root; a null object is refused.
    auto keep = ICall<void (*)(ScriptingObjectPtr)>("LudexEngine.Object::DontDestroyOnLoad");
    EXPECT_EQ("NullReferenceException: ", Describe(Raised([&] { keep(nullptr); })));
    log.Clear();
    // The child is Lid, which sits below Crate and so is not a root. The request is turned down
    // with a log message, unlike the null object above, which raises.
    keep(Wrap(root.QueryTransform()->GetChild(0).GetGameObjectPtr()));
    EXPECT_TRUE(log.Contains("DontDestroyOnLoad only works for root GameObjects or components on root GameObjects."));
}
