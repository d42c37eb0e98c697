// Cloning: whole subtrees as new roots, the "(Clone)" name, reference remapping, placement,
// awakening, and objects that awake code replaces or destroys.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Tests/SceneTestSupport.h"

using namespace SceneTests;
using ObjectModelTests::TestNamedAsset;

namespace CloneObjectTests
{
    // A component with a value and a reference; it records awakening and can act on its game object.
    class TestLink : public Component
    {
        LUDEX_DECLARE_OBJECT(TestLink, Component)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        // What a link does to its game object on awakening. The value is copied with the other
        // state, so setting it on a source that is already awake makes only the copy act.
        enum Action
        {
            kNone,
            kReplaceTransform,
            kDestroyGameObject
        };

        TestLink(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
        void AwakeFromLoad(int32_t mode) override
        {
            lastAwakeMode = mode;
            ++awakeCalls;
            // True only when the game object is already in the active list at this moment, which
            // shows the order of awakening.
            gameObjectAwakeFirst = m_GameObject && m_GameObject->IsInActiveList();
            if (action == kReplaceTransform && m_GameObject)
            {
                // Adding a rect transform to a game object that has a plain transform replaces
                // that transform, while the clone is still being awoken.
                AddComponent(*m_GameObject, TypeOf<UI::RectTransform>());
            }
            else if (action == kDestroyGameObject && m_GameObject)
                DestroyObjectHighLevel(m_GameObject);
        }

        // This and the next three fields are transferred, so a copy receives them.
        int32_t value = 0;
        int32_t action = kNone;
        PPtr<Object> target;
        core::string text;
        // Not transferred, like the two fields below: a copy starts from these defaults and
        // records only its own awakening.
        int32_t lastAwakeMode = -1;
        int awakeCalls = 0;
        bool gameObjectAwakeFirst = false;
    };
    LUDEX_IMPLEMENT_CLASS(TestLink, Component, 900502, "")
    LUDEX_IMPLEMENT_OBJECT_SERIALIZE(TestLink)

    template<class TransferFunction>
    void TestLink::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(value, "value");
        transfer.Transfer(action, "action");
        transfer.Transfer(target, "target");
        transfer.Transfer(text, "text");
    }

    class CloneObjectTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { ObjectModelTests::EnsureObjectModelStarted(); }

        void TearDown() override
        {
            // Looks objects up by ID because a test, or awake code, may have destroyed them
            // already.
            for (int32_t id : m_Made)
                if (Object* o = Object::FindInstanceIDInMemory(id, false))
                    DestroyObjectHighLevel(o);
        }

        // Keeps a clone (its root game object or the object itself) for clean-up.
        Object* Track(Object* clone)
        {
            // For a component the game object's ID is kept, so that clean-up removes the whole
            // copy and not just the one component.
            if (Component* c = dynamic_ludex_cast<Component>(clone))
                m_Made.push_back(c->GetGameObjectInstanceID());
            else if (clone)
                m_Made.push_back(clone->GetInstanceID());
            // Returned unchanged, null included, so calls to CloneObject can be wrapped directly.
            return clone;
        }

        // The value and any action are set after the component has been attached, so they do not
        // affect the source's own creation.
        static TestLink* AddLink(GameObject& go, int32_t value)
        {
            TestLink* link = static_cast<TestLink*>(
                CreateAndAttachComponentForClass(go, TypeOf<TestLink>(), nullptr, nullptr));
            link->value = value;
            return link;
        }

        // Gives a printable text for null, so a failed comparison can report it.
        static std::string Name(Object* o) { return o ? o->GetName() : "<null>"; }

        SceneBuilder m_Scene;
        std::vector<int32_t> m_Made;
    };

    TEST_F(CloneObjectTest, GameObjectWithChildrenBecomesNewRootNamedCloneAtRootOnly)
    {
        GameObject& root = m_Scene.Add("root");
        GameObject& a = m_Scene.Add("a", &root);
        GameObject& b = m_Scene.Add("b", &root);
        GameObject& c = m_Scene.Add("c", &b);
        m_Scene.ActivateRoots();
        a.QueryTransform()->SetLocalPosition(Vector3f(1, 2, 3));
        c.QueryTransform()->SetLocalScale(Vector3f(2, 2, 2));
        c.SetLayer(5);

        GameObject* clone = dynamic_ludex_cast<GameObject>(Track(CloneObject(root)));
        ASSERT_NE(clone, nullptr);
        EXPECT_NE(clone, &root);
        EXPECT_EQ(Name(clone), "root(Clone)");
        EXPECT_EQ(Name(&root), "root");
        Transform* t = clone->QueryTransform();
        ASSERT_NE(t, nullptr);
        // The suffix and the missing parent apply to the top of the copy alone; the checks below
        // find the children's names unchanged and their order kept.
        EXPECT_EQ(t->GetParent(), nullptr);
        ASSERT_EQ(t->GetChildrenCount(), 2);
        Transform& ca = t->GetChild(0);
        Transform& cb = t->GetChild(1);
        EXPECT_EQ(Name(&ca), "a");
        EXPECT_EQ(Name(&cb), "b");
        EXPECT_NE(&ca, a.QueryTransform());
        ASSERT_EQ(cb.GetChildrenCount(), 1);
        Transform& cc = cb.GetChild(0);
        EXPECT_EQ(Name(&cc), "c");
        EXPECT_EQ(cc.GetParent(), &cb);
        EXPECT_EQ(cc.GetGameObject().GetLayer(), 5u);
        EXPECT_EQ(ca.GetLocalPosition(), Vector3f(1, 2, 3));
        EXPECT_EQ(cc.GetLocalScale(), Vector3f(2, 2, 2));
        // The copy has storage of its own, sized to the subtree.
        TransformHierarchy* h = t->GetTransformAccess().hierarchy;
        ASSERT_NE(h, nullptr);
        EXPECT_NE(h, root.QueryTransform()->GetTransformAccess().hierarchy);
        // Four transforms: the root, a, b and c. A larger number would mean that room for more
        // than the subtree was taken.
        EXPECT_EQ(h->subtreeSize[0], 4);
        EXPECT_EQ(cc.GetTransformAccess().hierarchy, h);
        EXPECT_TRUE(clone->IsActive());
        EXPECT_TRUE(cc.GetGameObject().IsActive());

        // Moving the copy leaves the source alone.
        ca.SetLocalPosition(Vector3f(9, 9, 9));
        // Would fail if the two trees still shared pose storage.
        EXPECT_EQ(a.QueryTransform()->GetLocalPosition(), Vector3f(1, 2, 3));
    }

    TEST_F(CloneObjectTest, ComponentClonesItsGameObjectSubtreeAndReturnsItsCopy)
    {
        GameObject& root = m_Scene.Add("root");
        GameObject& mid = m_Scene.Add("mid", &root);
        m_Scene.Add("leaf", &mid);
        m_Scene.ActivateRoots();
        // Sits on the middle object, so the test can tell the cloned subtree from the whole tree
        // above it.
        TestLink* link = AddLink(mid, 42);

        TestLink* copy = dynamic_ludex_cast<TestLink>(Track(CloneObject(*link)));
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, link);
        EXPECT_EQ(copy->value, 42);
        GameObject& go = copy->GetGameObject();
        // The suffix goes to the object at the top of the copy, here the component's own game
        // object and not the source's root.
        EXPECT_EQ(Name(&go), "mid(Clone)");
        EXPECT_EQ(go.QueryTransform()->GetParent(), nullptr) << "the copy is a new root";
        ASSERT_EQ(go.QueryTransform()->GetChildrenCount(), 1);
        EXPECT_EQ(Name(&go.QueryTransform()->GetChild(0)), "leaf");
        // The transform and the link, which puts the link's copy at index 1.
        EXPECT_EQ(go.GetComponentCount(), 2);
        EXPECT_EQ(go.GetComponentAtIndex(1), copy);
        // The source subtree stays where it was in its own tree.
        EXPECT_EQ(mid.QueryTransform()->GetParent(), root.QueryTransform());
    }

    TEST_F(CloneObjectTest, ReferencesIntoTheCopiedSetAreRemappedOthersKept)
    {
        TestNamedAsset* asset = ObjectModelTests::NewTestObject<TestNamedAsset>();
        const int32_t assetID = asset->GetInstanceID();
        GameObject& root = m_Scene.Add("root");
        GameObject& child = m_Scene.Add("child", &root);
        GameObject& other = m_Scene.Add("other");
        m_Scene.ActivateRoots();
        // Five links, each with a different kind of target: a component of the same object, a
        // child game object, an asset, a transform of another tree, and the transform beside the
        // link.
        TestLink* toSibling = AddLink(root, 1);
        TestLink* toChildGO = AddLink(root, 2);
        TestLink* toAsset = AddLink(child, 3);
        TestLink* toOther = AddLink(child, 4);
        TestLink* toSelfTransform = AddLink(child, 5);
        toSibling->target = toChildGO;
        toChildGO->target = &child;
        toAsset->target = asset;
        toOther->target = other.QueryTransform();
        toSelfTransform->target = child.QueryTransform();
        // State that spans several blocks of the copy stream, between two copies that do not.
        std::string longText;
        for (int i = 0; i < 700; ++i)
            longText += char('a' + i % 26);
        // Its neighbours in the copy order keep an empty text, so a read that runs past or stops
        // short of the long state would damage them.
        toAsset->text = longText.c_str();

        GameObject* clone = dynamic_ludex_cast<GameObject>(Track(CloneObject(root)));
        ASSERT_NE(clone, nullptr);
        // Component indices follow the order of the AddLink calls, after the transform at 0.
        TestLink* cSibling = static_cast<TestLink*>(clone->GetComponentAtIndex(1));
        TestLink* cChildGO = static_cast<TestLink*>(clone->GetComponentAtIndex(2));
        GameObject& cChild = clone->QueryTransform()->GetChild(0).GetGameObject();
        TestLink* cAsset = static_cast<TestLink*>(cChild.GetComponentAtIndex(1));
        TestLink* cOther = static_cast<TestLink*>(cChild.GetComponentAtIndex(2));
        TestLink* cSelfTransform = static_cast<TestLink*>(cChild.GetComponentAtIndex(3));

        EXPECT_EQ(cSibling->value, 1);
        // The target is the other copied link, not the source's one: both ends lie in the cloned
        // set.
        EXPECT_EQ(cSibling->target.GetInstanceID(), cChildGO->GetInstanceID());
        EXPECT_EQ(cChildGO->target.GetInstanceID(), cChild.GetInstanceID());
        // The asset is outside the cloned set, so the copy refers to the very same object.
        EXPECT_EQ(cAsset->target.GetInstanceID(), assetID);
        EXPECT_EQ(std::string(cAsset->text.c_str()), longText);
        // The link copied right after the long text must get its own empty text, and its value 4
        // below shows that the reading stayed in step.
        EXPECT_TRUE(cOther->text.empty());
        EXPECT_EQ(cOther->value, 4);
        // A scene object is kept as it is too when it belongs to a tree that was not cloned.
        EXPECT_EQ(cOther->target.GetInstanceID(), other.QueryTransform()->GetInstanceID());
        EXPECT_EQ(cSelfTransform->target.GetInstanceID(), cChild.QueryTransform()->GetInstanceID());
        // The sources are untouched.
        EXPECT_EQ(toSibling->target.GetInstanceID(), toChildGO->GetInstanceID());
        EXPECT_EQ(&cSibling->GetGameObject(), clone);
        // The asset is neither part of the scene builder nor tracked, so the test removes it
        // itself.
        DestroyObjectHighLevel(asset);
    }

    TEST_F(CloneObjectTest, AssetIsCopiedAloneWithCloneName)
    {
        TestNamedAsset* asset = ObjectModelTests::NewTestObject<TestNamedAsset>();
        asset->SetName("material");
        asset->value = 17;
        ObjectModelTests::TestShape* shape = ObjectModelTests::NewTestObject<ObjectModelTests::TestShape>();
        // A reference to a second asset, there to show that cloning does not follow references and
        // copy what they lead to.
        asset->shape = shape;

        TestNamedAsset* copy = dynamic_ludex_cast<TestNamedAsset>(Track(CloneObject(*asset)));
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, asset);
        EXPECT_EQ(Name(copy), "material(Clone)");
        EXPECT_EQ(Name(asset), "material");
        EXPECT_EQ(copy->value, 17);
        // The same shape is shared by both assets; only the one passed in was duplicated.
        EXPECT_EQ(copy->shape.GetInstanceID(), shape->GetInstanceID());
        DestroyObjectHighLevel(asset);
        DestroyObjectHighLevel(shape);
    }

    TEST_F(CloneObjectTest, ClonesAwakeWithCloneModeAndClearedHideFlags)
    {
        GameObject& root = m_Scene.Add("root");
        m_Scene.ActivateRoots();
        TestLink* link = AddLink(root, 1);
        // Set on both sources, so that the zeros checked below come from the cloning and not from
        // flags that were never set.
        root.SetHideFlags(2);
        link->SetHideFlags(2);

        TestLink* copy = dynamic_ludex_cast<TestLink>(Track(CloneObject(*link)));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->lastAwakeMode, 4);
        // Exactly one awakening: neither skipped nor repeated when the copy is placed or
        // activated.
        EXPECT_EQ(copy->awakeCalls, 1);
        // Copies wake by class group, as loaded objects: the game object before its components.
        EXPECT_TRUE(copy->gameObjectAwakeFirst);
        EXPECT_EQ(copy->GetHideFlags(), 0u);
        EXPECT_EQ(copy->GetGameObject().GetHideFlags(), 0u);
        EXPECT_TRUE(copy->GetGameObject().IsInActiveList());
    }

    // A tree of game objects and plain transforms alone (no copy gets state): each copy's active
    // state is its own flag under its copied parents', and its hide flags are clear.
    TEST_F(CloneObjectTest, PlainTreeCopiesTakeActiveStatesDownTheirTree)
    {
        struct Case
        {
            // The flags of the individual objects. Whether an object is active in effect also
            // depends on its parents.
            bool rootActive, midActive, leafActive, sideActive;
        };
        const Case cases[] = {
            {true, true, true, true},
            {true, false, true, true},
            {true, true, false, false},
            {false, true, true, true},
        };
        // Each round builds a new source tree under the same names.
        for (const Case& c : cases)
        {
            GameObject& root = m_Scene.Add("root");
            GameObject& mid = m_Scene.Add("mid", &root);
            GameObject& leaf = m_Scene.Add("leaf", &mid);
            GameObject& side = m_Scene.Add("side", &root);
            root.Activate();  // the roots of earlier cases are destroyed
            mid.SetActive(c.midActive);
            leaf.SetActive(c.leafActive);
            side.SetActive(c.sideActive);
            // Set last, so the flags below the root are given while it is still active. In the
            // fourth case this turns off the whole tree, although the other three flags stay true.
            root.SetActive(c.rootActive);
            mid.SetHideFlags(2);
            leaf.QueryTransform()->SetHideFlags(2);

            GameObject* copy = dynamic_ludex_cast<GameObject>(Track(CloneObject(root)));
            ASSERT_NE(copy, nullptr);
            Transform& t = *copy->QueryTransform();
            ASSERT_EQ(t.GetChildrenCount(), 2);
            GameObject& copyMid = t.GetChild(0).GetGameObject();
            GameObject& copySide = t.GetChild(1).GetGameObject();
            GameObject& copyLeaf = t.GetChild(0).GetChild(0).GetGameObject();
            // Pairs each source with its copy by position in the tree, so one loop can compare all
            // four.
            const std::pair<GameObject*, GameObject*> pairs[] = {{&root, copy}, {&mid, &copyMid}, {&leaf, &copyLeaf},
                {&side, &copySide}};
            for (const auto& [source, made] : pairs)
            {
                SCOPED_TRACE(Name(source));
                // In the second case the leaf's own flag is true, but mid is off, so both leaves
                // must report inactive.
                EXPECT_EQ(made->IsActive(), source->IsActive());
                // The list membership has to agree with the effective state, not with the object's
                // own flag.
                EXPECT_EQ(made->IsInActiveList(), source->IsActive());
                EXPECT_EQ(made->GetHideFlags(), 0u);
                EXPECT_EQ(made->QueryTransform()->GetHideFlags(), 0u);
            }
            // The kept states follow later changes as worked-out ones do.
            copyMid.SetActive(!copyMid.IsSelfActive());
            // In the second case this turns the copied mid on, and its leaf becomes active: true,
            // true and true. In the fourth case the leaf stays inactive because the root's flag is
            // false.
            EXPECT_EQ(copyLeaf.IsActive(), copy->IsSelfActive() && copyMid.IsSelfActive() && copyLeaf.IsSelfActive());
            // Removes only the source; the copy was tracked and goes in TearDown.
            DestroyObjectHighLevel(&root);
        }
    }

    TEST_F(CloneObjectTest, TransformReplacedDuringAwakeIsTheOneReturned)
    {
        GameObject& root = m_Scene.Add("root");
        m_Scene.Add("child", &root);
        m_Scene.ActivateRoots();
        TestLink* link = AddLink(root, 1);
        link->action = TestLink::kReplaceTransform;  // acts on the copy's awake only
        Transform* sourceTransform = root.QueryTransform();

        Object* result = Track(CloneObject(*sourceTransform));
        ASSERT_NE(result, nullptr);
        // The caller passed a plain transform and gets the rect transform that took its place,
        // since the first copy no longer exists by the time the call returns.
        EXPECT_EQ(result->GetType(), TypeOf<UI::RectTransform>());
        Transform* t = static_cast<Transform*>(result);
        EXPECT_EQ(Name(t), "root(Clone)");
        // The returned transform must be the one in use by the game object, not just some
        // component of the new type.
        EXPECT_EQ(t->GetGameObject().QueryTransform(), t);
        ASSERT_EQ(t->GetChildrenCount(), 1);
        // The replacement takes over the children, and their parent links lead to it.
        EXPECT_EQ(t->GetChild(0).GetParent(), t);
        // The source keeps its own transform: its link was already attached when the action was
        // set.
        EXPECT_EQ(root.QueryTransform(), sourceTransform);
    }

    TEST_F(CloneObjectTest, ResultDestroyedDuringAwakeGivesNull)
    {
        GameObject& root = m_Scene.Add("root");
        m_Scene.ActivateRoots();
        TestLink* link = AddLink(root, 1);
        link->action = TestLink::kDestroyGameObject;
        // Taken after the sources exist, so any growth by the end comes from the clones.
        const size_t before = Object::GetInstanceIDToObjectMap()->size();

        // The copy's root is destroyed by its own component during awakening, so there is nothing
        // valid to return.
        EXPECT_EQ(CloneObject(root), nullptr);
        // The same ending by way of a component and with placement.
        EXPECT_EQ(InstantiateObject(*link, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1)), nullptr);
        EXPECT_EQ(Object::GetInstanceIDToObjectMap()->size(), before) << "nothing of the copies is left";
    }

    TEST_F(CloneObjectTest, InstantiatePlacesTheCopyAndKeepsTheScene)
    {
        RuntimeSceneManager& manager = GetRuntimeSceneManager();
        // Created before the objects, so that the root added next lands in this scene.
        LudexScene* scene = manager.CreateEmptyScene(0);
        GameObject& root = m_Scene.Add("root");
        m_Scene.Add("child", &root);
        m_Scene.ActivateRoots();
        // An offset inside the tree, to show that placement moves only the top of the copy.
        root.QueryTransform()->GetChild(0).SetLocalPosition(Vector3f(0, 1, 0));
        ASSERT_EQ(root.QueryTransform()->GetScene(), scene);

        // A quarter turn about z: the half angle is 45 degrees, whose sine and cosine are both
        // about 0.7071.
        const Quaternionf rotation(0, 0, 0.70710677f, 0.70710677f);
        GameObject* clone = dynamic_ludex_cast<GameObject>(Track(InstantiateObject(root, Vector3f(5, 6, 7), rotation)));
        ASSERT_NE(clone, nullptr);
        Transform* t = clone->QueryTransform();
        EXPECT_EQ(t->GetLocalPosition(), Vector3f(5, 6, 7));
        EXPECT_NEAR(t->GetLocalRotation().z, rotation.z, 1e-6f);
        EXPECT_NEAR(t->GetLocalRotation().w, rotation.w, 1e-6f);
        // The child keeps its local offset, so in the world it moves and turns with the root.
        EXPECT_EQ(t->GetChild(0).GetLocalPosition(), Vector3f(0, 1, 0));
        EXPECT_EQ(t->GetScene(), scene);
        // The source root and its copy; the children do not count.
        EXPECT_EQ(scene->RootCount(), 2);
        EXPECT_EQ(root.QueryTransform()->GetLocalPosition(), Vector3f(0, 0, 0));

        // The scene objects and the copies are removed here, ahead of the unload, rather than in
        // TearDown.
        m_Scene.DestroyAll();
        for (int32_t id : m_Made)
            if (Object* o = Object::FindInstanceIDInMemory(id, false))
                DestroyObjectHighLevel(o);
        // The tracked objects are gone, so TearDown has no IDs left to look up.
        m_Made.clear();
        manager.UnloadAllForReplace();
    }

    TEST_F(CloneObjectTest, InstantiatedRectTransformRootIsPlacedAndLaidOut)
    {
        GameObject& root = m_Scene.Add("panel");
        m_Scene.ActivateRoots();
        AddComponent(root, TypeOf<UI::RectTransform>());
        // Fetched after AddComponent, because that call replaced the plain transform the object
        // started with.
        UI::RectTransform* rect = static_cast<UI::RectTransform*>(root.QueryTransform());
        rect->SetSizeDelta(Vector2f(40, 30));

        GameObject* clone = dynamic_ludex_cast<GameObject>(
            Track(InstantiateObject(root, Vector3f(5, 6, 7), Quaternionf(0, 0, 0, 1))));
        ASSERT_NE(clone, nullptr);
        UI::RectTransform* copy = dynamic_ludex_cast<UI::RectTransform>(clone->QueryTransform());
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, rect);
        EXPECT_EQ(copy->GetSizeDelta(), Vector2f(40, 30));
        EXPECT_EQ(copy->GetPosition(), Vector3f(5, 6, 7));
        // The x and y of the requested position: the layout values must follow the placement, not
        // keep the source's (0, 0).
        EXPECT_EQ(copy->GetAnchoredPosition(), Vector2f(5, 6));
        EXPECT_EQ(rect->GetAnchoredPosition(), Vector2f(0, 0));
    }

    TEST_F(CloneObjectTest, CopiesTakeConsecutiveIDsInTreeOrderAndAreRegistered)
    {
        GameObject& root = m_Scene.Add("root");
        GameObject& a = m_Scene.Add("a", &root);
        AddLink(a, 1);
        m_Scene.Add("b", &root);
        m_Scene.ActivateRoots();
        // Uses up one ID to learn the position of the counter. IDs go down in steps of 2, so if
        // the call gives -100, the first copy gets -102. Nothing may allocate an ID between here
        // and the clone.
        const int32_t next = Object::AllocateNextInstanceID() - 2;

        GameObject* clone = dynamic_ludex_cast<GameObject>(Track(CloneObject(root)));
        ASSERT_NE(clone, nullptr);
        // Depth first; a game object, then its components in order.
        std::vector<Object*> expected;
        // The root first, then its two children, which matches depth first because neither child
        // has children of its own.
        for (Transform* t :
            {clone->QueryTransform(), &clone->QueryTransform()->GetChild(0), &clone->QueryTransform()->GetChild(1)})
        {
            GameObject& go = t->GetGameObject();
            expected.push_back(&go);
            for (int i = 0; i < go.GetComponentCount(); ++i)
                expected.push_back(go.GetComponentAtIndex(i));
        }
        // Two for the root, three for a with its link, two for b.
        ASSERT_EQ(expected.size(), 7u);
        dynamic_array<Object*> links(kMemTempAlloc);
        Object::FindObjectsOfType(TypeOf<TestLink>(), links);
        for (size_t i = 0; i < expected.size(); ++i)
        {
            // With the first copy at -102, the seventh is at -102 - 12 = -114. A gap or a
            // different order breaks the sequence.
            EXPECT_EQ(expected[i]->GetInstanceID(), next - 2 * int32_t(i)) << i;
            EXPECT_EQ(Object::FindInstanceIDInMemory(expected[i]->GetInstanceID(), true), expected[i]) << i;
        }
        // Position 4 is the link: the root and its transform take 0 and 1, a and its transform 2
        // and 3. The search by type must find copies as well as lookups by ID do.
        EXPECT_NE(std::find(links.begin(), links.end(), expected[4]), links.end());
        EXPECT_EQ(Name(expected[2]), "a");
        EXPECT_EQ(Name(expected[5]), "b");
    }

    // A copy's plain transforms hold their side data (pose, children, scene links) in their own
    // block; a derived transform keeps a block of its own. Either kind is given back whole.
    TEST_F(CloneObjectTest, DestroyedCopiesGiveBackEveryBlock)
    {
        RuntimeSceneManager& manager = GetRuntimeSceneManager();
        manager.CreateEmptyScene(0);
        GameObject& root = m_Scene.Add("root");
        GameObject& a = m_Scene.Add("a", &root);
        m_Scene.Add("a1", &a);
        GameObject& panel = m_Scene.Add("panel", &root);
        m_Scene.ActivateRoots();
        // Turns one child into a derived transform, so the copy holds both kinds.
        AddComponent(panel, TypeOf<UI::RectTransform>());
        a.QueryTransform()->GetChild(0).SetLocalPosition(Vector3f(1, 2, 3));

        BaseAllocator* allocator = GetMemoryManager().GetAllocator(kMemBaseObject);
        // The ASSERT macros return from the enclosing function, here the lambda, so it must return
        // void, and a failure ends only that round.
        auto cloneAndDestroy = [&] {
            GameObject* clone = dynamic_ludex_cast<GameObject>(CloneObject(root));
            ASSERT_NE(clone, nullptr);
            Transform& copyA = clone->QueryTransform()->GetChild(0);
            ASSERT_EQ(copyA.GetChildrenCount(), 1);
            // Writes the current pose back into the transform's serialized fields, which the next
            // check reads.
            copyA.GetChild(0).WriteBackTRS();
            EXPECT_EQ(copyA.GetChild(0).GetSerializedPosition(), Vector3f(1, 2, 3));
            EXPECT_NE(dynamic_ludex_cast<UI::RectTransform>(&clone->QueryTransform()->GetChild(1)), nullptr);
            EXPECT_EQ(clone->QueryTransform()->GetScene(), root.QueryTransform()->GetScene());
            copyA.SetParent(nullptr);  // a root of its own: the scene's root list and both children lists change
            // The detached part is no longer below the clone, so it has to be destroyed
            // separately.
            DestroyObjectHighLevel(&copyA.GetGameObject());
            DestroyObjectHighLevel(clone);
        };
        cloneAndDestroy();  // the first copy may grow lists and maps that stay
        // Counted after the first round, so lists and maps that grew once and stay are part of the
        // baseline.
        const int32_t before = allocator->GetAllocationCount();
        // Three rounds make a steady leak visible: one lost block per clone would raise the count
        // by 3.
        for (int i = 0; i < 3; ++i)
            cloneAndDestroy();
        EXPECT_EQ(before, allocator->GetAllocationCount());

        m_Scene.DestroyAll();
        manager.UnloadAllForReplace();
    }

    TEST_F(CloneObjectTest, LargeHierarchyUsesHeapTemporaries)
    {
        // More transforms than the stack arrays hold.
        std::vector<Transform*> chain = m_Scene.AddChain("deep", 300);
        GameObject& wide = m_Scene.Add("wide");
        for (int i = 0; i < 600; ++i)
            m_Scene.Add("leaf", &wide);
        m_Scene.ActivateRoots();
        // Marks the deepest transform, so that the end of the copied chain can be recognised.
        chain.back()->SetLocalPosition(Vector3f(0, 0, 1));

        GameObject* deep = dynamic_ludex_cast<GameObject>(Track(CloneObject(chain[0]->GetGameObject())));
        ASSERT_NE(deep, nullptr);
        Transform* t = deep->QueryTransform();
        int depth = 1;
        // Follows single children down to the leaf, which has none. Counting starts at 1 for the
        // root, so a complete chain gives 300.
        while (t->GetChildrenCount() == 1)
        {
            t = &t->GetChild(0);
            ++depth;
        }
        EXPECT_EQ(depth, 300);
        EXPECT_EQ(t->GetLocalPosition(), Vector3f(0, 0, 1));

        // The second shape is flat instead of deep: one parent with 600 direct children.
        GameObject* wideCopy = dynamic_ludex_cast<GameObject>(Track(CloneObject(wide)));
        ASSERT_NE(wideCopy, nullptr);
        EXPECT_EQ(wideCopy->QueryTransform()->GetChildrenCount(), 600);
        // Checks the last child, where a cut-off or badly indexed temporary array would show
        // first.
        EXPECT_EQ(wideCopy->QueryTransform()->GetChild(599).GetParent(), wideCopy->QueryTransform());
    }
}
