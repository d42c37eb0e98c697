// LudexEngine.GameObject, Component and Behaviour as scripts use them: constructors, the generic
// component getters and their fast-path cell, the component shortcuts and the overload defaults,
// over the fake engine.
#include "Managed/LudexEngine.CoreModule/Tests/FakeEngineNatives.h"

using namespace CoreModuleTests;
using LudexEngine::Behaviour;
using LudexEngine::Component;
using LudexEngine::GameObject;
using LudexEngine::Object;
using LudexEngine::SendMessageOptions;
using ostrel::Array;
using ostrel::Ref;

namespace
{
    // Fixture for the scripting API tests. Its helpers create managed objects through the
    // runtime's own allocation, since the code under test asks these objects for their class.
    class GameObjectApiTest : public CoreModuleTest
    {
    protected:
        // A bound component on a bound game object.
        static TestComponent* NewComponentOn(GameObject* gameObject)
        {
            auto* component = static_cast<TestComponent*>(ostrel_api_new_object(ostrel::ClassOf<TestComponent>()));
            // Writes the link from component to game object and nothing else. Unlike Attach, it
            // does not put the component on the game object, so a lookup there finds it when a
            // test sets it as the answer.
            Engine().Bind(component).gameObject = gameObject;
            return component;
        }
        static Array<Ref<System::Type>>* Types(std::initializer_list<System::Type*> types)
        {
            // An empty list gives an array of length zero, not null. The constructor test needs
            // the two apart: one adds nothing, the other raises.
            auto* array = Array<Ref<System::Type>>::New(intptr_t(types.size()));
            int64_t i = 0;
            for (System::Type* type : types)
                (*array)[i++] = type;
            return array;
        }
    };
}

TEST_F(GameObjectApiTest, ConstructorsBindTheNativeObjectThenAddComponentsInOrder)
{
    GameObject* unnamed = ostrel::New<GameObject>();
    GameObject* named = ostrel::New<GameObject>(Str("Hero"));
    GameObject* withTypes = ostrel::New<GameObject>(Str("Rig"),
        Types({ostrel::TypeObjectOf<TestComponent>(), ostrel::TypeObjectOf<Behaviour>()}));
    GameObject* empty = ostrel::New<GameObject>(Str("Empty"), Types({}));
    for (GameObject* gameObject : {unnamed, named, withTypes, empty})
        EXPECT_TRUE(Object::op_Implicit(gameObject));
    // One log covers all four constructors, so it also fixes their order: each creation comes
    // before its own component additions, and "Empty" is followed by none. A constructor without a
    // name passes null, not an empty string.
    EXPECT_EQ(
        "Internal_CreateGameObject(null) Internal_CreateGameObject(\"Hero\") "
        "Internal_CreateGameObject(\"Rig\") Internal_AddComponentWithType(TestComponent) "
        "Internal_AddComponentWithType(Behaviour) Internal_CreateGameObject(\"Empty\")",
        Engine().Joined());

    // A null array: the game object exists, then the null reference is raised.
    Engine().calls.clear();
    // Counted before the failing constructor so that the check after it can show one more native
    // object: the raise does not undo the creation.
    const size_t nativesBefore = Engine().natives.size();
    EXPECT_EQ("NullReferenceException: Object reference not set to an instance of an object", Raised([] {
        ostrel::New<GameObject>(Str("Half"), static_cast<Array<Ref<System::Type>>*>(nullptr));
    }));
    EXPECT_EQ("Internal_CreateGameObject(\"Half\")", Engine().Joined());
    EXPECT_EQ(nativesBefore + 1, Engine().natives.size());

    // A game object is its own game object, destroyed or not.
    FakeEngine::DestroyNative(named);
    // The wrapper returns itself without consulting its native object, so the zeroed m_CachedPtr
    // does not matter here.
    EXPECT_EQ(named, named->get_gameObject());
}

TEST_F(GameObjectApiTest, GenericGettersAnswerThroughTheFastPathCell)
{
    GameObject* gameObject = NewBound<GameObject>();
    TestComponent* component = NewComponentOn(gameObject);

    // Null although the component names this game object: NewComponentOn did not attach it, and no
    // fast-path answer is set yet.
    EXPECT_EQ(nullptr, gameObject->GetComponent<TestComponent>());
    Engine().fastPathResult = component;
    EXPECT_EQ(component, gameObject->GetComponent<TestComponent>());
    EXPECT_EQ(component, component->GetComponent<TestComponent>());
    // The cell's answer is not cast: the engine answers for the type.
    EXPECT_EQ(static_cast<void*>(component), static_cast<void*>(gameObject->GetComponent<GameObject>()));
    // Four getter calls give four entries. The component's generic getter logs its own Component
    // entry with no Component.get_gameObject before it, so it does not go through the game object.
    EXPECT_EQ("GameObject.GetComponentFastPath(TestComponent) GameObject.GetComponentFastPath(TestComponent) "
              "Component.GetComponentFastPath(TestComponent) GameObject.GetComponentFastPath(GameObject)",
        Engine().Joined());

    // A null receiver raises before the engine is called; a destroyed one is the engine's to raise.
    Engine().calls.clear();
    // A default Ref holds null and stands in for a null script reference. The empty log afterwards
    // shows that the raise happened on the managed side.
    Ref<GameObject> none;
    EXPECT_EQ("NullReferenceException: Object reference not set to an instance of an object", Raised([&] {
        none->GetComponent<TestComponent>();
    }));
    EXPECT_TRUE(Engine().calls.empty());
    FakeEngine::DestroyNative(gameObject);
    EXPECT_EQ("NullReferenceException: Object reference not set to an instance of an object", Raised([&] {
        gameObject->GetComponent<TestComponent>();
    }));
}

TEST_F(GameObjectApiTest, ComponentShortcutsForwardToTheGameObject)
{
    GameObject* gameObject = NewBound<GameObject>();
    TestComponent* component = NewComponentOn(gameObject);
    Engine().fastPathResult = component;
    System::Type* type = ostrel::TypeObjectOf<TestComponent>();

    // Unlike the generic getter, the form taking a type first fetches the game object and then
    // calls that object's native, hence two log entries per shortcut.
    EXPECT_EQ(component, component->GetComponent(type));
    EXPECT_EQ(component, component->GetComponentInChildren<TestComponent>());
    // The string holds 16-bit units, and copying them one by one into a std::string is exact for
    // an ASCII tag such as this one.
    EXPECT_EQ("Player", [&] {
        System::String* tag = component->get_tag();
        return std::string(tag->chars, tag->chars + tag->length);
    }());
    EXPECT_EQ("Component.get_gameObject GameObject.GetComponent(TestComponent) Component.get_gameObject "
              "GameObject.GetComponentInChildren(TestComponent,false) Component.get_gameObject GameObject.get_tag",
        Engine().Joined());

    // No game object: raised here, before the game object's call. A destroyed component: the
    // engine raises on the first call.
    Engine().calls.clear();
    // The component is bound, so fetching its game object succeeds and yields null. The raise
    // follows before GameObject.GetComponent is logged.
    TestComponent* loose = NewComponentOn(nullptr);
    EXPECT_EQ("NullReferenceException: Object reference not set to an instance of an object", Raised([&] {
        loose->GetComponent(type);
    }));
    FakeEngine::DestroyNative(component);
    EXPECT_EQ("NullReferenceException: Object reference not set to an instance of an object", Raised([&] {
        component->get_tag();
    }));
    // One entry from each failing call: the loose component's lookup that returned null, and the
    // destroyed component's lookup, which was logged before it raised.
    EXPECT_EQ("Component.get_gameObject Component.get_gameObject", Engine().Joined());
}

TEST_F(GameObjectApiTest, ComponentListAndArrayFormsPassTheirSearchFlags)
{
    GameObject* gameObject = NewBound<GameObject>();
    auto* list = ostrel::New<System::Collections::Generic::List<TestComponent*>>();
    // The answer for the array forms. Its element class must be TestComponent, because the getters
    // cast the array they receive.
    Engine().componentsResult = Array<Ref<TestComponent>>::New(1);

    gameObject->GetComponents<TestComponent>(list);
    gameObject->GetComponentsInChildren<TestComponent>(true, list);
    gameObject->GetComponentsInParent<TestComponent>(false, list);
    EXPECT_EQ(Engine().componentsResult, gameObject->GetComponents<TestComponent>());
    gameObject->GetComponentsInChildren<TestComponent>(false);
    gameObject->GetComponentsInParent<TestComponent>(true);
    // Of the four digits, the second is 1 for child and parent searches, the third follows the
    // bool argument (1 for plain GetComponents), and the fourth is 1 for parent searches. The
    // first is 0 just for GetComponents with a list.
    const char* expected[] = {
        "GetComponentsInternal(TestComponent,0010,List`1)",
        "GetComponentsInternal(TestComponent,1110,List`1)",
        "GetComponentsInternal(TestComponent,1101,List`1)",
        "GetComponentsInternal(TestComponent,1010,null)",
        "GetComponentsInternal(TestComponent,1100,null)",
        "GetComponentsInternal(TestComponent,1111,null)",
    };
    // Stops the test on a count mismatch, since the loop below indexes the log by the expected
    // length.
    ASSERT_EQ(std::size(expected), Engine().calls.size());
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(expected[i], Engine().calls[i]);

    // The array is cast to T[]: an array of a base class is refused.
    Engine().componentsResult = Array<Ref<Component>>::New(1);
    EXPECT_EQ("InvalidCastException: Specified cast is not valid.", Raised([&] {
        gameObject->GetComponents<TestComponent>();
    }));
}

TEST_F(GameObjectApiTest, AddComponentOfAnotherClassGivesNull)
{
    GameObject* gameObject = NewBound<GameObject>();
    TestComponent* added = gameObject->AddComponent<TestComponent>();
    ASSERT_NE(nullptr, added);
    EXPECT_EQ(gameObject, static_cast<FakeNative*>(added->m_CachedPtr.value)->gameObject);
    // Behaviour is the base of TestComponent, so this answer is not a TestComponent. AddComponent
    // then gives null, where the array getters raise InvalidCastException, and the same object is
    // returned when Behaviour is asked for.
    Engine().addedComponent = NewBound<Behaviour>();
    EXPECT_EQ(nullptr, gameObject->AddComponent<TestComponent>());
    EXPECT_EQ(Engine().addedComponent, gameObject->AddComponent<Behaviour>());
}

TEST_F(GameObjectApiTest, MessageOverloadsPassTheirDefaults)
{
    GameObject* gameObject = NewBound<GameObject>();
    TestComponent* component = NewComponentOn(gameObject);
    // The last number in each entry is the option: 1 for DontRequireReceiver, 0 for
    // RequireReceiver. This overload fills the argument with null.
    gameObject->SendMessage(Str("OnHit"), SendMessageOptions::DontRequireReceiver);
    gameObject->SendMessage(Str("OnHit"), gameObject, SendMessageOptions::RequireReceiver);
    // With neither argument nor option, the call passes null and 0, so a receiver is required by
    // default. The component calls its own native here and does not fetch the game object first.
    component->BroadcastMessage(Str("Reset"));
    component->BroadcastMessage(Str("Reset"), SendMessageOptions::DontRequireReceiver);
    EXPECT_EQ("GameObject.SendMessage(\"OnHit\",null,1) GameObject.SendMessage(\"OnHit\",GameObject,0) "
              "BroadcastMessage(\"Reset\",null,0) BroadcastMessage(\"Reset\",null,1)",
        Engine().Joined());
}
