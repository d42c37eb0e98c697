// LudexEngine.Object as scripts use it: the null rules, equality, instance IDs, Instantiate's
// checks and the defaults of Destroy and FindObjectOfType, over the fake engine.
#include "Managed/LudexEngine.CoreModule/Tests/FakeEngineNatives.h"

using namespace CoreModuleTests;
using LudexEngine::Component;
using LudexEngine::GameObject;
using LudexEngine::Object;
using ostrel::Ref;

namespace
{
    // RegisterFakeNatives has no entry for this name, so resolving the call fails. The test of
    // unregistered calls depends on that.
    OSTREL_ICALL(s_UnregisteredCall, "CoreModuleTests.Native::Missing(System.Int32)", int32_t(int32_t))

    class EngineObjectTest : public CoreModuleTest
    {
    };
}

TEST_F(EngineObjectTest, NullRulesReadOnlyTheNativeAddress)
{
    // The offset is static and survives from test to test. Without this reset the count of offset
    // requests below would depend on which tests ran before.
    Object::instanceIdOffset = -1;  // as after the class initialiser
    Object* live = NewBound<Component>();
    Object* destroyed = NewBound<Component>();
    FakeEngine::DestroyNative(destroyed);
    // Created without NewBound, so it is a wrapper that never had a native record, as opposed to
    // one that has lost it.
    Object* neverBound = static_cast<Object*>(ostrel_api_new_object(ostrel::ClassOf<TestComponent>()));
    // Read straight from the fake's record, so that GetInstanceID, which finds the ID through the
    // offset, is checked against an independent value.
    const int32_t liveID = static_cast<FakeNative*>(live->m_CachedPtr.value)->instanceID;

    struct Case
    {
        const char* name;
        Object* x;
        bool equalsNull;
        int32_t instanceID;
    } cases[] = {
        {"null reference", nullptr, true, 0},
        {"bound", live, false, liveID},
        {"destroyed", destroyed, true, 0},
        {"never bound", neverBound, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Null is tried on both sides, because the operator has to apply the same rule to either
        // operand.
        EXPECT_EQ(c.equalsNull, Object::op_Equality(c.x, nullptr));
        EXPECT_EQ(c.equalsNull, Object::op_Equality(nullptr, c.x));
        EXPECT_EQ(!c.equalsNull, Object::op_Inequality(c.x, nullptr));
        EXPECT_EQ(!c.equalsNull, Object::op_Implicit(c.x));
        // A script's references compare the same way.
        Ref<Component> ref = static_cast<Component*>(c.x);
        EXPECT_EQ(c.equalsNull, ref == nullptr);
        EXPECT_EQ(!c.equalsNull, ref != nullptr);
        EXPECT_EQ(!c.equalsNull, static_cast<bool>(ref));
        // The null case is covered by the static operators above; the member calls below need an
        // object to be called on.
        if (c.x != nullptr)
        {
            EXPECT_EQ(c.equalsNull, c.x->Equals(nullptr));
            // A destroyed or never bound wrapper equals null and still equals itself.
            EXPECT_TRUE(c.x->Equals(c.x));
            EXPECT_TRUE(Object::op_Equality(c.x, c.x));
            EXPECT_EQ(c.instanceID, c.x->GetInstanceID());
        }
    }
    // Unbound objects asked nothing; the offset is asked once, then read from the class.
    EXPECT_EQ(1, Engine().offsetRequests);
    GameObject* another = NewBound<GameObject>();
    EXPECT_EQ(static_cast<FakeNative*>(another->m_CachedPtr.value)->instanceID, another->GetInstanceID());
    EXPECT_EQ(1, Engine().offsetRequests);
    // The value asked from the engine has replaced the -1 in the static field, where later calls
    // find it.
    EXPECT_EQ(kFakeInstanceIDOffset, Object::instanceIdOffset);
}

TEST_F(EngineObjectTest, DistinctWrappersNeverEqualAndOtherObjectsAreNotEngineObjects)
{
    Object* first = NewBound<Component>();
    Object* second = NewBound<Component>();
    // Taken while the object is live and compared after its destruction: the hash must not change,
    // or a destroyed object could no longer be found in a hash table.
    const int32_t hash = first->GetHashCode();
    FakeEngine::DestroyNative(first);
    FakeEngine::DestroyNative(second);
    EXPECT_EQ(hash, first->GetHashCode());

    // Both wrappers are destroyed and so each equals null, yet they do not equal each other. This
    // equality is therefore not transitive, and code must not reason from "both are null" to "both
    // are equal".
    EXPECT_FALSE(Object::op_Equality(first, second));
    EXPECT_FALSE(first->Equals(second));
    EXPECT_TRUE(Object::op_Inequality(first, second));
    EXPECT_FALSE(Ref<Component>(static_cast<Component*>(first)) == Ref<Component>(static_cast<Component*>(second)));
    // Not an engine object: false even for a destroyed receiver, which equals null.
    EXPECT_FALSE(first->Equals(Str("text")));
    // Through a plain object reference a destroyed wrapper is still a reference.
    EXPECT_FALSE(Ref<System::Object>(first) == nullptr);
    EXPECT_TRUE(static_cast<bool>(Ref<System::Object>(first)));
    // The fakes that log add a line per call, so an empty log shows that comparing and hashing
    // reached none of them.
    EXPECT_TRUE(Engine().calls.empty());
}

TEST_F(EngineObjectTest, InstantiateChecksItsArgumentsBeforeAnyNativeCall)
{
    const LudexEngine::Vector3 position{1, 2, 3};
    const LudexEngine::Quaternion rotation{0, 0, 0, 1};
    // TestData is a ScriptableObject, the kind that Instantiate refuses together with a position
    // and rotation.
    TestData* data = NewBound<TestData>();

    EXPECT_EQ("ArgumentException: The Object you want to instantiate is null.", Raised([] {
        Object::Instantiate(nullptr);
    }));
    EXPECT_EQ("ArgumentException: The Object you want to instantiate is null.", Raised([&] {
        Object::Instantiate(nullptr, position, rotation);
    }));
    EXPECT_EQ("ArgumentException: Cannot instantiate a ScriptableObject with a position and rotation", Raised([&] {
        Object::Instantiate(data, position, rotation);
    }));
    EXPECT_EQ("ArgumentException: The Object you want to instantiate is null.", Raised([] {
        Object::Instantiate<TestComponent>(nullptr);
    }));
    // The refusals above must all happen in managed code; a check made after the engine call would
    // leave a line in the log.
    EXPECT_EQ("", Engine().Joined());

    // A data object without a pose is copied; a destroyed source is the engine's to judge.
    Engine().cloneResult = NewBound<TestData>();
    // The fake returns the prepared cloneResult itself, so comparing pointers is enough to show
    // that the engine's answer is passed on.
    EXPECT_EQ(Engine().cloneResult, Object::Instantiate(data));
    FakeEngine::DestroyNative(data);
    EXPECT_EQ(Engine().cloneResult, Object::Instantiate<TestData>(data));
    GameObject* source = NewBound<GameObject>();
    Engine().cloneResult = NewBound<GameObject>();
    // With a pose the call takes the other native entry, whose logged line carries the vector and
    // the quaternion: (1,2,3),(0,0,0,1).
    EXPECT_EQ(Engine().cloneResult, Object::Instantiate<GameObject>(source, position, rotation));
    EXPECT_EQ("Internal_CloneSingle(TestData) Internal_CloneSingle(TestData) "
              "Internal_InstantiateSingle_Injected(GameObject,(1,2,3),(0,0,0,1))",
        Engine().Joined());

    // A clone already gone, or of another class than asked.
    FakeEngine::DestroyNative(Engine().cloneResult);
    const std::string gone =
        "LudexException: Instantiate failed because the clone was destroyed during creation. "
        "This can happen if DestroyImmediate is called in MonoBehaviour.Awake.";
    EXPECT_EQ(gone, Raised([&] { Object::Instantiate(source); }));
    EXPECT_EQ(gone, Raised([&] { Object::Instantiate(source, position, rotation); }));
    EXPECT_EQ(gone, Raised([&] { Object::Instantiate<GameObject>(source); }));
    // The clone is live again but is a GameObject, while the typed overload was asked for a
    // TestComponent: now the cast fails instead of the null check.
    Engine().cloneResult = NewBound<GameObject>();
    TestComponent* component = NewBound<TestComponent>();
    EXPECT_EQ("InvalidCastException: Specified cast is not valid.", Raised([&] {
        Object::Instantiate<TestComponent>(component);
    }));
    EXPECT_EQ("InvalidCastException: Specified cast is not valid.", Raised([&] {
        Object::Instantiate<TestComponent>(component, position, rotation);
    }));
    // A null clone gives the same message as a destroyed one. This relies on cloneMakesObjects
    // being off, as the fake would otherwise create a clone.
    Engine().cloneResult = nullptr;
    EXPECT_EQ(gone, Raised([&] { Object::Instantiate<TestComponent>(component); }));
}

TEST_F(EngineObjectTest, DestroyAndFindPassTheirDefaults)
{
    GameObject* target = NewBound<GameObject>();
    // The short forms must pass a delay of 0 and, for DestroyImmediate, false. A null target is
    // passed on to the engine and not refused, as the "null" entries in the expected log show.
    Object::Destroy(target);
    Object::Destroy(nullptr, 1.5f);
    Object::DestroyImmediate(nullptr);
    EXPECT_TRUE(Object::op_Implicit(target));  // destruction is the engine's, later
    Object::DestroyImmediate(target);
    EXPECT_FALSE(Object::op_Implicit(target));
    EXPECT_EQ("Destroy(GameObject,0) Destroy(null,1.5) DestroyImmediate(null,false) DestroyImmediate(GameObject,false)",
        Engine().Joined());

    System::Type* type = ostrel::TypeObjectOf<Component>();
    // No answer has been set yet, so the fake returns no array and reading it raises. An empty
    // array, set next, gives null instead.
    EXPECT_EQ("NullReferenceException: Object reference not set to an instance of an object", Raised([&] {
        Object::FindObjectOfType(type);
    }));
    Engine().foundObjects = ostrel::Array<Ref<Object>>::New(0);
    EXPECT_EQ(nullptr, Object::FindObjectOfType(type));
    Engine().foundObjects = ostrel::Array<Ref<Object>>::New(2);
    Component* first = NewBound<Component>();
    (*Engine().foundObjects)[0] = first;
    (*Engine().foundObjects)[1] = NewBound<Component>();
    // Two objects were found and the first is returned, by the untyped and the typed form alike.
    EXPECT_EQ(first, Object::FindObjectOfType(type));
    EXPECT_EQ(first, Object::FindObjectOfType<Component>());
    // The fake returns its prepared array whatever type is asked for, so the first element is a
    // Component and the cast to GameObject fails.
    EXPECT_EQ("InvalidCastException: Specified cast is not valid.", Raised([] {
        Object::FindObjectOfType<GameObject>();
    }));
    EXPECT_EQ("FindObjectsOfType(GameObject)", Engine().calls.back());
}

TEST_F(EngineObjectTest, UnregisteredInternalCallRaisesOnEveryCall)
{
    // The second round shows that a failed lookup leaves nothing callable behind: the next call
    // raises the same exception again.
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ("MissingMethodException: CoreModuleTests.Native::Missing(System.Int32)", Raised([] {
            s_UnregisteredCall(1);
        }));
    // The engine registers names without parameter lists; the wrappers call them by full name.
    EXPECT_EQ("\"fake\"", [] {
        System::String* name = NewBound<Component>()->get_name();
        std::string quoted = "\"";
        quoted.append(name->chars, name->chars + name->length).append("\"");
        return quoted;
    }());
}
