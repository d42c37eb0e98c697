// Component rules: requirements, conflicts and uniqueness when adding, the removal check, the
// destroy rules, hierarchy deletion order, and the hierarchy path and description texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/ComponentRequirement.h"
#include "Runtime/GameObjects/HierarchyDeletionBatch.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Tests/SceneTestSupport.h"
#include "Testing/LogCapture.h"

namespace GameObjectUtilityTests
{
    // The requirement fixture: A needs B and C, B needs C; NeedsShape needs the abstract Shape;
    // Solid conflicts with nothing but may appear once. NAME is a class name, which takes no parentheses.
    // NOLINTBEGIN(bugprone-macro-parentheses)
#define GOU_TEST_COMPONENT(NAME) \
    class NAME : public Component \
    { \
        LUDEX_DECLARE_OBJECT(NAME, Component) \
    public: \
        NAME(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {} \
    };
    // NOLINTEND(bugprone-macro-parentheses)
    GOU_TEST_COMPONENT(RuleA)
    GOU_TEST_COMPONENT(RuleB)
    GOU_TEST_COMPONENT(RuleC)
    GOU_TEST_COMPONENT(RuleShape)
    GOU_TEST_COMPONENT(NeedsShape)
#undef GOU_TEST_COMPONENT
    class RuleBox : public RuleShape
    {
        LUDEX_DECLARE_OBJECT(RuleBox, RuleShape)
    public:
        RuleBox(MemLabelId label, ObjectCreationMode mode) : RuleShape(label, mode) {}
    };
    // The second concrete class below RuleShape. With two candidates the abstract requirement has
    // no single answer, and the refusal text names both, 'RuleBall' and 'RuleBox'.
    class RuleBall : public RuleShape
    {
        LUDEX_DECLARE_OBJECT(RuleBall, RuleShape)
    public:
        RuleBall(MemLabelId label, ObjectCreationMode mode) : RuleShape(label, mode) {}
    };

    LUDEX_IMPLEMENT_CLASS(RuleA, Component, 936101, "")
    LUDEX_IMPLEMENT_CLASS(RuleB, Component, 936102, "")
    LUDEX_IMPLEMENT_CLASS(RuleC, Component, 936103, "")
    LUDEX_IMPLEMENT_ABSTRACT_CLASS(RuleShape, Component, 936104, "")
    LUDEX_IMPLEMENT_CLASS(NeedsShape, Component, 936105, "")
    LUDEX_IMPLEMENT_CLASS(RuleBox, RuleShape, 936106, "")
    LUDEX_IMPLEMENT_CLASS(RuleBall, RuleShape, 936107, "")

    // Records the steps of its own creation, and the components its game object hears of.
    std::vector<std::string> g_Steps;
    // Each hook appends a step to g_Steps, with "attached" added where a game object is already
    // set. One vector thus shows both the order of the creation steps and the point at which the
    // component is attached.
    class RuleTracer : public Component
    {
        LUDEX_DECLARE_OBJECT(RuleTracer, Component)
    public:
        RuleTracer(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
        // Registers the callback with Component as the type of its argument, which is what DidAdd
        // reads from it.
        static void InitializeClass()
        {
            GetMessageHandler().RegisterMessageCallback(TypeOf<RuleTracer>(), kOnDidAddComponent, &DidAdd,
                TypeOf<Component>());
        }
        // Runs twice while a component is added, first without a game object and then with one.
        // The two texts tell these calls apart.
        void Reset() override { g_Steps.push_back(GetGameObjectPtr() ? "Reset attached" : "Reset"); }
        void ResetOnCreate() override { g_Steps.push_back("PostReset"); }
        void AwakeFromLoad(int32_t mode) override
        {
            g_Steps.push_back("Awake " + std::to_string(mode) + (GetGameObjectPtr() ? " attached" : ""));
        }

    private:
        // The receiver is not looked at, so an entry names the added component and not the one
        // that was told. A tracer also hears of its own addition.
        static void DidAdd(void*, int32_t, MessageArgument& argument)
        {
            g_Steps.push_back(std::string("OnDidAddComponent ") + argument.GetData<Component*>()->GetType()->GetName());
        }
    };
    LUDEX_IMPLEMENT_CLASS_FULL(RuleTracer, Component, 936108, "", &ProduceObjectOfType<RuleTracer>, false, false,
        &RuleTracer::InitializeClass, nullptr, nullptr)

    // Destroys its game object when it wakes; NeedsDestroyer requires it.
    class RuleDestroyer : public Component
    {
        LUDEX_DECLARE_OBJECT(RuleDestroyer, Component)
    public:
        RuleDestroyer(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
        // Does nothing without a game object. With one, the destruction takes this component
        // along, so no step may follow the call.
        void AwakeFromLoad(int32_t) override
        {
            if (GameObject* go = GetGameObjectPtr())
                DestroyObjectHighLevel(go);
        }
    };
    class NeedsDestroyer : public Component
    {
        LUDEX_DECLARE_OBJECT(NeedsDestroyer, Component)
    public:
        NeedsDestroyer(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
    };
    LUDEX_IMPLEMENT_CLASS(RuleDestroyer, Component, 936109, "")
    LUDEX_IMPLEMENT_CLASS(NeedsDestroyer, Component, 936110, "")

    class Unregistered;

    // In each pair the first class needs the second. Unregistered is only declared and never
    // implemented as a class, so the pair with RuleC tests that such a requirement is skipped.
    const ClassDescriptor* const s_RulePairs[][2] = {
        {TypeOf<RuleA>(), TypeOf<RuleB>()},
        {TypeOf<RuleA>(), TypeOf<RuleC>()},
        {TypeOf<RuleB>(), TypeOf<RuleC>()},
        {TypeOf<NeedsShape>(), TypeOf<RuleShape>()},
        {TypeOf<RuleC>(), TypeOf<Unregistered>()},
        {TypeOf<NeedsDestroyer>(), TypeOf<RuleDestroyer>()},
    };
    // The count comes from the size of the array, 6 pairs here, so a pair added above is included
    // without further change.
    const ComponentRequirementList s_RuleList = {s_RulePairs, sizeof(s_RulePairs) / sizeof(s_RulePairs[0])};

    std::vector<std::string> ComponentNames(const GameObject& go)
    {
        std::vector<std::string> names;
        for (int i = 0; i < go.GetComponentCount(); ++i)
            names.push_back(go.GetComponentAtIndex(i)->GetType()->GetName());
        return names;
    }

    std::vector<std::string> g_Deleted;
    // Called for an object about to be deleted, while its class and name can still be read. A
    // component gives the name of its game object, as in "Transform:leaf".
    void RecordDeletion(Object* object)
    {
        g_Deleted.push_back(std::string(object->GetType()->GetName()) + ":" + object->GetName());
    }

    // Objects made through NewObject belong to the scene builder, which destroys them after each
    // test, so none carries over into the next one.
    class GameObjectUtilityTest : public ::testing::Test
    {
    protected:
        // The order matters: the classes must exist before their requirement list is registered.
        // Cleanup then drops the tables built so far, so that the next question builds them with
        // this list included.
        static void SetUpTestSuite()
        {
            ObjectModelTests::EnsureObjectModelStarted();
            RegisterComponentRequirementList(s_RuleList);
            ComponentRequirement::Cleanup();
        }
        void TearDown() override { m_Scene.DestroyAll(); }

        GameObject& NewObject(const char* name, GameObject* parent = nullptr) { return m_Scene.Add(name, parent); }

        SceneTests::SceneBuilder m_Scene;
    };

    TEST_F(GameObjectUtilityTest, RequirementTablesApplyToDerivedClassesAndSkipUnregisteredClasses)
    {
        // RuleA needs RuleB and RuleC, which makes 2. RuleC has only the unregistered class as its
        // requirement, so its set is empty. NeedsShape keeps the abstract RuleShape as it is; no
        // concrete class is chosen in the table.
        EXPECT_EQ(2u, ComponentRequirement::GetRequiredComponents(TypeOf<RuleA>()).size());
        EXPECT_TRUE(ComponentRequirement::GetRequiredComponents(TypeOf<RuleC>()).empty());
        const ComponentClassSet& needsShape = ComponentRequirement::GetRequiredComponents(TypeOf<NeedsShape>());
        ASSERT_EQ(1u, needsShape.size());
        EXPECT_EQ(TypeOf<RuleShape>(), needsShape[0]);
        EXPECT_FALSE(ComponentRequirement::AllowsMultipleComponents(TypeOf<RuleA>()));
    }

    TEST_F(GameObjectUtilityTest, AddingAddsRequiredComponentsFirstEachOnce)
    {
        GameObject& go = NewObject("go");
        m_Scene.ActivateRoots();
        core::string error;
        Component* a = AddComponent(go, TypeOf<RuleA>(), nullptr, &error);
        ASSERT_NE(nullptr, a);
        EXPECT_EQ(TypeOf<RuleA>(), a->GetType());
        // RuleA needs RuleB and RuleC, and RuleB needs RuleC. RuleC therefore comes first, then
        // RuleB, then RuleA, and the second need for RuleC finds it already present.
        EXPECT_EQ((std::vector<std::string>{"Transform", "RuleC", "RuleB", "RuleA"}), ComponentNames(go));
        EXPECT_EQ("", error);
    }

    TEST_F(GameObjectUtilityTest, ANewComponentAwakesLastWithModeFourOnActiveAndInactiveObjects)
    {
        GameObject& active = NewObject("active");
        GameObject& inactive = NewObject("inactive");
        m_Scene.ActivateRoots();
        // Makes the second round of the loop run on an inactive object; the expected steps are the
        // same for both.
        inactive.SetActive(false);
        for (GameObject* go : {&active, &inactive})
        {
            g_Steps.clear();
            ASSERT_NE(nullptr, AddComponent(*go, TypeOf<RuleTracer>(), nullptr, nullptr));
            // The component is reset once before it is attached and once after. The addition is
            // announced before the awake, so those who hear of it see a component that has not
            // been awakened yet.
            EXPECT_EQ((std::vector<std::string>{"Reset", "Reset attached", "PostReset", "OnDidAddComponent RuleTracer",
                          "Awake 4 attached"}),
                g_Steps)
                << go->GetName();
        }
        // A later component is announced to the one already there.
        g_Steps.clear();
        // RuleC logs nothing itself, so the single entry comes from the tracer on active. The
        // tracer on the other object stays silent, since the message is kept to the game object
        // concerned.
        ASSERT_NE(nullptr, AddComponent(active, TypeOf<RuleC>(), nullptr, nullptr));
        EXPECT_EQ((std::vector<std::string>{"OnDidAddComponent RuleC"}), g_Steps);
    }

    TEST_F(GameObjectUtilityTest, RefusalsLeaveTheirTextsAndAddNothing)
    {
        GameObject& go = NewObject("go");
        m_Scene.ActivateRoots();
        struct Case
        {
            const ClassDescriptor* type;
            const char* text;
        };
        // Puts a RuleC in place, so that the first case below is a duplicate.
        ASSERT_NE(nullptr, AddComponent(go, TypeOf<RuleC>()));
        // Each case stops at a different reason: a duplicate, an abstract requirement with two
        // candidates, an abstract class, a class that is no component, and a Transform on an
        // object that already has one.
        const Case cases[] = {
            {TypeOf<RuleC>(),
                "Can't add component 'RuleC' to go because such a component is already added to the game "
                "object!"},
            {TypeOf<NeedsShape>(),
                "Adding component failed. Add required component of type 'RuleBall' or 'RuleBox' to "
                "the game object 'go' first."},
            {TypeOf<RuleShape>(),
                "Cannot add component of type 'RuleShape' because it is abstract. Add component of "
                "type that is derived from 'RuleShape' instead."},
            {TypeOf<GameObject>(), "Can't add component because 'GameObject' is not derived from Component."},
            {TypeOf<Transform>(),
                "Can't add component 'Transform' to go because such a component is already added "
                "to the game object!"},
        };
        for (const Case& c : cases)
        {
            // A new string for each case, so a text left by an earlier refusal cannot match by
            // chance.
            core::string error;
            EXPECT_EQ(nullptr, AddComponent(go, c.type, nullptr, &error)) << c.text;
            EXPECT_EQ(std::string(c.text), std::string(error.c_str()));
        }
        EXPECT_EQ((std::vector<std::string>{"Transform", "RuleC"}), ComponentNames(go));
        core::string error;
        // The lower-level call, used elsewhere to attach a second RuleC, still refuses a second
        // Transform and gives a text of its own.
        EXPECT_EQ(nullptr, CreateAndAttachComponentForClass(go, TypeOf<Transform>(), nullptr, &error));
        EXPECT_EQ("Can't add a Transform component because one is already added.", std::string(error.c_str()));

        // The add walk sees what it adds: a present requirement is not added again.
        ASSERT_NE(nullptr, AddComponent(go, TypeOf<RuleBox>()));
        // RuleBox derives from RuleShape and so meets the requirement; only NeedsShape itself is
        // added. Before the box was there, the same call was refused.
        ASSERT_NE(nullptr, AddComponent(go, TypeOf<NeedsShape>()));
        EXPECT_EQ((std::vector<std::string>{"Transform", "RuleC", "RuleBox", "NeedsShape"}), ComponentNames(go));
    }

    TEST_F(GameObjectUtilityTest, AGameObjectBeingDestroyedTakesNoComponent)
    {
        GameObject& go = NewObject("doomed");
        m_Scene.ActivateRoots();
        // From here on the object counts as being destroyed. The add is refused before its
        // requirements are handled, so RuleC and RuleB do not appear either.
        go.WillDestroyGameObject();
        core::string error;
        EXPECT_EQ(nullptr, AddComponent(go, TypeOf<RuleA>(), nullptr, &error));
        EXPECT_EQ("Can't add component to object that is being destroyed.", std::string(error.c_str()));
        EXPECT_EQ((std::vector<std::string>{"Transform"}), ComponentNames(go));
    }

    TEST_F(GameObjectUtilityTest, AnAddStopsWhenARequiredComponentDestroysTheGameObject)
    {
        GameObject& go = NewObject("fleeting");
        m_Scene.ActivateRoots();
        // Kept because the reference go must not be used after the add: the object is gone by
        // then.
        const int32_t id = go.GetInstanceID();
        core::string error;
        // The required RuleDestroyer is added first, and its awake destroys the game object. The
        // add has to notice this and return null instead of going on with the destroyed object.
        EXPECT_EQ(nullptr, AddComponent(go, TypeOf<NeedsDestroyer>(), nullptr, &error));
        EXPECT_EQ(nullptr, Object::IDToPointer(id));
        dynamic_array<Object*> left(kMemTempAlloc);
        // Searches all objects by class, so a NeedsDestroyer that was produced but never attached
        // would show up as well.
        Object::FindObjectsOfType(TypeOf<NeedsDestroyer>(), left);
        EXPECT_TRUE(left.empty());
    }

    TEST_F(GameObjectUtilityTest, ARectTransformReplacesTheTransformAndKeepsTheChildren)
    {
        GameObject& root = NewObject("root");
        GameObject& child = NewObject("child", &root);
        m_Scene.ActivateRoots();
        // The new transform takes index 0 from the old one, and the child's parent link is moved
        // over to it, so the tree stays connected.
        Component* rect = AddComponent(root, TypeOf<UI::RectTransform>());
        ASSERT_NE(nullptr, rect);
        EXPECT_EQ(rect, root.GetComponentAtIndex(0));
        EXPECT_EQ(rect, child.QueryTransform()->GetParent());
    }

    TEST_F(GameObjectUtilityTest, RemovingARequiredComponentNeedsASecondOneOfItsType)
    {
        GameObject& go = NewObject("go");
        m_Scene.ActivateRoots();
        ASSERT_NE(nullptr, AddComponent(go, TypeOf<RuleA>()));
        // The add of RuleA gave [Transform, RuleC, RuleB, RuleA], so index 1 is RuleC, which the
        // other two need.
        Component* c = go.GetComponentAtIndex(1);
        // Starts with some text to show that each call replaces it: a refusal writes its reason,
        // and a success leaves it empty.
        core::string error("stale");
        EXPECT_FALSE(CanRemoveComponent(*c, nullptr, &error));
        EXPECT_EQ("Can't remove RuleC because RuleB, RuleA depends on it", std::string(error.c_str()));
        EXPECT_FALSE(CanRemoveComponent(*go.GetComponentAtIndex(0), nullptr, &error));
        EXPECT_EQ("Can't destroy Transform component of 'go'. If you want to destroy the game object, please call "
                  "'Destroy' on the game object instead. Destroying the transform component is not allowed.",
            std::string(error.c_str()));

        // Attached through the lower-level call, because AddComponent refuses a duplicate. With a
        // second RuleC the requirement is still met after the first one goes.
        Component* second = CreateAndAttachComponentForClass(go, TypeOf<RuleC>(), nullptr, nullptr);
        ASSERT_NE(nullptr, second);
        EXPECT_TRUE(CanRemoveComponent(*c, nullptr, &error));
        EXPECT_EQ("", std::string(error.c_str()));

        LogCapture log;
        // The list is now [Transform, RuleC, RuleB, RuleA, RuleC]. The destruction is refused with
        // a logged message, so all 5 stay and index 2 is still RuleB for the next call.
        DestroyObjectHighLevel(go.GetComponentAtIndex(2));  // RuleB: RuleA needs it
        EXPECT_TRUE(log.Contains("Can't remove RuleB because RuleA depends on it"));
        EXPECT_EQ(5, go.GetComponentCount());
        DestroyObjectHighLevel(go.GetComponentAtIndex(2), true);  // the broken-joint path skips the check
        EXPECT_EQ(4, go.GetComponentCount());
    }

    TEST_F(GameObjectUtilityTest, DestroyRulesLogTheirTexts)
    {
        GameObject& root = NewObject("root");
        NewObject("child", &root);
        m_Scene.ActivateRoots();
        // Replaces the plain Transform, so the text checked below must name the class actually
        // present and not 'Transform'.
        Component* rect = AddComponent(root, TypeOf<UI::RectTransform>());
        ASSERT_NE(nullptr, rect);
        LogCapture log;
        EXPECT_FALSE(CheckDestroyAllowed(rect, true));
        EXPECT_TRUE(log.Contains(
            "Can't destroy RectTransform component of 'root'. If you want to destroy the game "
            "object, please call 'Destroy' on the game object instead. Destroying the "
            "RectTransform component is not allowed."));

        // The restriction is global state, so it lasts only for the one check and is put back at
        // once. Left in place, it would also apply to the destruction in TearDown.
        const uint32_t saved = SetExecutionRestrictions(1);
        EXPECT_FALSE(CheckDestroyAllowed(&root, false));
        SetExecutionRestrictions(saved);
        EXPECT_TRUE(log.Contains(
            "Destroying GameObjects immediately is not permitted during physics trigger/contact, "
            "animation event callbacks or OnValidate. You must use Destroy instead."));

        // With this flag the object may not be destroyed. It is taken off again below, so that the
        // scene builder can remove the object after the test.
        root.SetHideFlags(64);
        EXPECT_FALSE(CheckObjectMayBeDestroyed(&root));
        EXPECT_TRUE(log.Contains("Destroying object \"root\" is not allowed at this time."));
        root.SetHideFlags(0);
        // Null is allowed: there is nothing to refuse.
        EXPECT_TRUE(CheckObjectMayBeDestroyed(nullptr));
    }

    TEST_F(GameObjectUtilityTest, AHierarchyIsDeletedChildrenFirstThroughOneBatch)
    {
        GameObject& root = NewObject("root");
        GameObject& child = NewObject("child", &root);
        NewObject("leaf", &child);
        m_Scene.ActivateRoots();
        ASSERT_NE(nullptr, AddComponent(root, TypeOf<RuleC>()));
        const int32_t rootID = root.GetInstanceID();

        g_Deleted.clear();
        // Set just around the one destruction, so that objects removed elsewhere, as in TearDown,
        // are not recorded.
        HierarchyDeletionBatch::s_WillDeleteHook = &RecordDeletion;
        DestroyObjectHighLevel(&root);
        HierarchyDeletionBatch::s_WillDeleteHook = nullptr;
        // The deepest object goes first. For each object the components are listed in their order
        // and the game object follows them, so the names run leaf, child, root.
        EXPECT_EQ((std::vector<std::string>{"Transform:leaf", "GameObject:leaf", "Transform:child", "GameObject:child",
                      "Transform:root", "RuleC:root", "GameObject:root"}),
            g_Deleted);
        EXPECT_FALSE(Object::IsObjectAvailable(rootID));
    }

    // More objects than one batch holds: the batch flushes in the middle of a child's component list, and every
    // component still goes with its game object.
    TEST_F(GameObjectUtilityTest, AHierarchyLargerThanOneBatchLeavesNoComponentBehind)
    {
        GameObject& root = NewObject("root");
        std::vector<int32_t> ids;
        for (int i = 0; i < 60; ++i)
        {
            GameObject& child = NewObject("child", &root);
            // Gives each child four components, Transform, RuleC, RuleB and RuleA. With the game
            // object that makes 5 objects a child, or 300 for the 60 children.
            ASSERT_NE(nullptr, AddComponent(child, TypeOf<RuleA>()));
            for (int c = 0; c < child.GetComponentCount(); ++c)
                ids.push_back(child.GetComponentAtIndex(c)->GetInstanceID());
            ids.push_back(child.GetInstanceID());
        }
        m_Scene.ActivateRoots();
        // Guards the purpose of the test: if the batch held all these objects, no flush would fall
        // inside a component list.
        ASSERT_GT(ids.size(), HierarchyDeletionBatch::kMaxBatchSize);

        DestroyObjectHighLevel(&root);
        // The objects are looked up by the IDs collected earlier, since no pointer into the
        // hierarchy is valid any more.
        for (int32_t id : ids)
            EXPECT_FALSE(Object::IsObjectAvailable(id))
                << "a component or game object of the hierarchy is still in memory";
    }

    TEST_F(GameObjectUtilityTest, HierarchyPathsAndDescriptions)
    {
        GameObject& root = NewObject("Root");
        GameObject& child = NewObject("Child", &root);
        GameObject& leaf = NewObject("Leaf", &child);
        m_Scene.ActivateRoots();
        Component* c = AddComponent(child, TypeOf<RuleC>());
        EXPECT_EQ("Root/Child/Leaf", std::string(GetHierarchyPath(&leaf).c_str()));
        EXPECT_EQ("Root", std::string(GetHierarchyPath(&root).c_str()));
        // A component has the path of its game object; its own class does not appear in it.
        EXPECT_EQ("Root/Child", std::string(GetHierarchyPath(c).c_str()));
        EXPECT_EQ("Scene hierarchy path \"Root/Child\"", std::string(GetHierarchyPathForLog(c).c_str()));
        GameObject* none = nullptr;
        // Null gives an empty text, not the fixed words with an empty path between the quotes.
        EXPECT_EQ("", std::string(GetHierarchyPathForLog(none).c_str()));
        EXPECT_EQ("Child (LudexEngine.RuleC)", std::string(GetObjectDescription(c).c_str()));
        EXPECT_EQ("null", std::string(GetObjectDescription(nullptr).c_str()));
        // The search goes up towards the root: from leaf it finds the RuleC on child. From root it
        // finds nothing, because child lies below it.
        EXPECT_EQ(c, FindAncestorComponent(leaf, TypeOf<RuleC>()));
        EXPECT_EQ(nullptr, FindAncestorComponent(root, TypeOf<RuleC>()));
    }

    TEST_F(GameObjectUtilityTest, CreatingByNameLogsFailuresAndGoesOn)
    {
        LogCapture log;
        // Names are accepted with the namespace, as in "LudexEngine.Transform", or without it, as
        // in "RuleA". The unknown name logs a message and is passed over, and RuleA still brings
        // RuleC and RuleB along.
        GameObject& go = CreateGameObject("made", "LudexEngine.Transform", "NoSuchClass", "RuleA", nullptr);
        EXPECT_TRUE(log.Contains("Can't add component because class 'NoSuchClass' doesn't exist!"));
        EXPECT_EQ((std::vector<std::string>{"Transform", "RuleC", "RuleB", "RuleA"}), ComponentNames(go));
        EXPECT_TRUE(go.IsActive());
        // This object was not made through the scene builder, so the test destroys it itself.
        DestroyObjectHighLevel(&go);
    }
    TEST_F(GameObjectUtilityTest, SceneGameObjectsLeaveOutAssetsAndObjectsKeptOutOfTheScene)
    {
        GameObject& plain = NewObject("plain");
        GameObject& asset = NewObject("asset");
        GameObject& hidden = NewObject("hidden");
        GameObject& notSaved = NewObject("notSaved");
        Object::SetIsPersistent(&asset, true);
        // An object with the flag value 4 is left out of the list, while one with the value 2 is
        // still collected.
        hidden.SetHideFlags(4);
        notSaved.SetHideFlags(2);

        dynamic_array<int32_t> ids(kMemTempAlloc);
        // An entry placed beforehand shows that collecting appends to the array and does not empty
        // it first.
        ids.push_back(-5);
        CollectSceneGameObjectIDs(ids);
        ASSERT_FALSE(ids.empty());
        EXPECT_EQ(-5, ids[0]);
        const auto has = [&](const GameObject& go) {
            return std::find(ids.begin(), ids.end(), go.GetInstanceID()) != ids.end();
        };
        EXPECT_TRUE(has(plain));
        EXPECT_TRUE(has(notSaved));
        EXPECT_FALSE(has(asset));
        EXPECT_FALSE(has(hidden));
        // Undone before the test ends, so that TearDown destroys the object as an ordinary scene
        // object.
        Object::SetIsPersistent(&asset, false);
    }
}
