// Events: persistent calls first, then runtime listeners, each in order; listeners added during an
// invocation wait for the next one; destroyed targets are skipped; stored arguments reach their
// methods by mode.
#include <algorithm>

#include "Managed/LudexEngine.CoreModule/Events.h"
#include "Managed/LudexEngine.CoreModule/Quaternion.h"
#include "Managed/LudexEngine.CoreModule/Tests/FakeEngineNatives.h"

using namespace CoreModuleTests;
using namespace LudexEngine::Events;
using ostrel::NewDelegate;

// An engine object class of a module assembly other than the core one.
namespace CoreModuleTests::EventModule
{
    // Carries no members because the tests need nothing but its class identity: TakeModuleThing
    // accepts it, and a stored type name has to lead to it.
    struct ModuleThing : LudexEngine::Object
    {
    };
}
// The C++ namespace is registered under a different assembly and managed namespace. A stored call
// therefore names the class "LudexEngine.ModuleThing, LudexEngine.EventTestModule", and that text
// must change together with these two strings.
OSTREL_NAMESPACE(CoreModuleTests::EventModule, "LudexEngine.EventTestModule.dll", "LudexEngine")
OSTREL_CLASS(CoreModuleTests::EventModule::ModuleThing, LudexEngine::Object)
{}

namespace CoreModuleTests
{
    // Shared log of the whole test program. Listener methods append to it through NoteEvent, and
    // Trace reads and empties it, so an expected string shows both which methods ran and in what
    // order.
    std::string g_EventTrace;

    void NoteEvent(const std::string& text)
    {
        // The separator goes in front of the second and later entries: A then B gives "A,B", and a
        // run that calls nothing leaves an empty string, which the tests for skipped calls compare
        // against.
        if (!g_EventTrace.empty())
            g_EventTrace += ",";
        g_EventTrace += text;
    }

    // A component whose methods persistent calls name.
    struct EventTarget : LudexEngine::Behaviour
    {
        void A() { NoteEvent("A"); }
        void B() { NoteEvent("B"); }
        void TakeInt(int32_t value) { NoteEvent("int " + std::to_string(value)); }
        // std::to_string writes six decimals, so 2.5 becomes "2.500000" and the first four
        // characters leave "2.50". Two decimals survive only for values of one digit before the
        // point.
        void TakeFloat(float value) { NoteEvent("float " + std::to_string(value).substr(0, 4)); }
        // Records whether a string arrived, not its text, so the tests can tell a null argument
        // from a real one but not one string from another.
        void TakeString(System::String* value) { NoteEvent(value == nullptr ? "string null" : "string"); }
        void TakeBool(bool value) { NoteEvent(value ? "bool true" : "bool false"); }
        void TakeDouble(double value) { NoteEvent("double " + std::to_string(value).substr(0, 4)); }
        void TakeMatrix(LudexEngine::Matrix4x4 value)
        {
            // Reads the matrix as sixteen consecutive floats starting at m00, which relies on the
            // struct holding its elements back to back with m00 first.
            const float* m = &value.m00;
            NoteEvent(std::all_of(m, m + 16, [](float f) { return f == 0.0f; }) ? "matrix zero" : "matrix set");
        }
        void TakeGameObject(LudexEngine::GameObject* value) { NoteEvent(value == nullptr ? "go null" : "go"); }
        void TakeModuleThing(EventModule::ModuleThing* value) { NoteEvent(value == nullptr ? "thing null" : "thing"); }
        // Overloads declared less specific first.
        void Pick(LudexEngine::Object*) { NoteEvent("pick object"); }
        // Both overloads accept a game object, and this more specific one is declared and
        // registered second. A lookup that took the first fit would trace "pick object" instead.
        void Pick(LudexEngine::GameObject*) { NoteEvent("pick go"); }
        // The base class holds the more specific Choose and the child the less specific one, so a
        // lookup that stopped at the first class with a fitting method would miss this one.
        void Choose(LudexEngine::GameObject*) { NoteEvent("choose go"); }
        void Keep(LudexEngine::GameObject*) { NoteEvent("keep base"); }
        // Registered like the instance methods, so a stored call naming it fails because it is
        // static and not because the name is unknown.
        static void Static() { NoteEvent("static"); }
        void TakePair(int32_t a, System::String* b)
        {
            NoteEvent("pair " + std::to_string(a) + (b ? " text" : " null"));
        }
        void TakeFour(int32_t a, float b, bool c, int32_t d)
        {
            // The conversion to int drops the fraction, so 2.0f prints as "2". The parentheses
            // around the conditional are needed because + binds more tightly than ?:.
            NoteEvent("four " + std::to_string(a) + " " + std::to_string(int(b)) + " " + (c ? "yes " : "no ") +
                std::to_string(d));
        }
    };

    // Declares a less specific overload than its base, and hides one of the base's.
    struct EventTargetChild : EventTarget
    {
        // By C++ rules this name hides the base's Choose for direct calls on a child. The lookup
        // by name goes through the registered classes instead, where both stay reachable.
        void Choose(LudexEngine::Object*) { NoteEvent("choose object"); }
        // Same parameters as the base's Keep, so the two differ only in the text they trace, which
        // shows which of them a stored call reached.
        void Keep(LudexEngine::GameObject*) { NoteEvent("keep child"); }
    };

    // Runtime listeners; one adds another listener the first time it runs.
    struct EventListener : System::Object
    {
        // The event this listener is attached to. AddE and Nest use it without a null check, so a
        // test sets it before the first Invoke.
        ostrel::Ref<LudexEvent> owner;
        // Makes the extra listener a one-time addition. No test sets it, so the tests count on a
        // new object starting with false.
        bool added;

        void C() { NoteEvent("C"); }
        void D() { NoteEvent("D"); }
        void E() { NoteEvent("E"); }
        void AddE()
        {
            // Traces the same letter as C, so the trace of a run that adds a listener reads like
            // that of a plain one.
            NoteEvent("C");
            if (!added)
                owner->AddListener(NewDelegate<LudexEventCallback, &EventListener::E>(this));
            added = true;
        }
        // The first time: adds E, then invokes the event again from inside this listener.
        void Nest()
        {
            // Traced before the check below, so the nested run leaves an N of its own next to the
            // outer one.
            NoteEvent("N");
            if (added)
                return;
            // Must be set before the Invoke below. The nested run enters this method again, and
            // without the flag it would add and invoke without end.
            added = true;
            owner->AddListener(NewDelegate<LudexEventCallback, &EventListener::E>(this));
            owner->Invoke();
        }
        void Typed(int32_t value) { NoteEvent("typed " + std::to_string(value)); }
        void TypedPair(int32_t a, System::String* b)
        {
            // A null string adds nothing here, unlike TakePair, which writes " null" for it.
            NoteEvent("typed pair " + std::to_string(a) + (b ? " text" : ""));
        }
    };
}

OSTREL_CLASS(CoreModuleTests::EventTarget, LudexEngine::Behaviour)
{
    // Stored calls name their methods as strings, so the methods they can reach are registered
    // here. Pick has two signatures, and a bare name could not tell them apart, so each one is
    // registered with its function type.
    OSTREL_METHODS(A, B, TakeInt, TakeFloat, TakeString, TakeBool, TakeGameObject, Static, TakePair, TakeFour,
        TakeModuleThing, TakeDouble, TakeMatrix, Choose, Keep)
    OSTREL_OVERLOAD(Pick, void(LudexEngine::Object*))
    OSTREL_OVERLOAD(Pick, void(LudexEngine::GameObject*))
}
OSTREL_CLASS(CoreModuleTests::EventTargetChild, CoreModuleTests::EventTarget)
{
    // Only the child's own methods are listed. Pick and the base's Choose come from the
    // registration of EventTarget, which is named as the parent class.
    OSTREL_OVERLOAD(Choose, void(LudexEngine::Object*))
    OSTREL_OVERLOAD(Keep, void(LudexEngine::GameObject*))
}
OSTREL_CLASS(CoreModuleTests::EventListener, System::Object)
{
    OSTREL_FIELDS(owner, added)
    OSTREL_METHODS(C, D, E, AddE, Nest, Typed, TypedPair)
}

namespace
{
    class LudexEventTest : public CoreModuleTest
    {
    protected:
        void SetUp() override
        {
            CoreModuleTest::SetUp();
            // The trace is global, and some tests end without reading it. Clearing it here keeps
            // their entries out of the next test's first expectation.
            g_EventTrace.clear();
        }

        // Builds a stored call by hand and puts it straight into the event's group, as loaded data
        // would. The call is returned so that a test can still set its arguments or state. This
        // works because the event builds its runnable calls no earlier than its first Invoke, so
        // changes made before that count.
        static PersistentCall* AddPersistent(LudexEventBase* event, LudexEngine::Object* target, const char* method,
            ListenerMode mode = ListenerMode::Void)
        {
            auto* call = ostrel::New<PersistentCall>();
            call->target = target;
            call->methodName = ostrel::NewString(method);
            call->mode = mode;
            event->persistentCallGroup->AddListener(call);
            event->OnAfterDeserialize();
            return call;
        }
        // Empties the log as it reads it, so each expectation covers just the calls since the
        // previous one. The second check in the first test is "A,B,C", without the earlier
        // "A,B,C,D" in front.
        static std::string Trace()
        {
            std::string text = g_EventTrace;
            g_EventTrace.clear();
            return text;
        }
    };
}

TEST_F(LudexEventTest, PersistentCallsRunFirstThenRuntimeListenersEachInOrder)
{
    auto* target = NewBound<EventTarget>();
    auto* listener = ostrel::New<EventListener>();
    auto* event = ostrel::New<LudexEvent>();
    AddPersistent(event, target, "A");
    AddPersistent(event, target, "B");
    event->AddListener(NewDelegate<LudexEventCallback, &EventListener::C>(listener));
    event->AddListener(NewDelegate<LudexEventCallback, &EventListener::D>(listener));
    // Four listeners are attached by now, but the count covers the two stored ones and leaves out
    // the runtime C and D.
    EXPECT_EQ(2, event->GetPersistentEventCount());
    event->Invoke();
    EXPECT_EQ("A,B,C,D", Trace());

    // Runtime listeners go; persistent calls stay. A listener added twice is removed twice.
    auto* d = NewDelegate<LudexEventCallback, &EventListener::D>(listener);
    // The event already holds D through a different delegate object. After the single removal
    // below no D is traced, so RemoveListener matches by target and method rather than by delegate
    // identity, and takes out every match.
    event->AddListener(d);
    event->RemoveListener(d);
    event->Invoke();
    EXPECT_EQ("A,B,C", Trace());
    event->RemoveAllListeners();
    event->Invoke();
    EXPECT_EQ("A,B", Trace());
}

TEST_F(LudexEventTest, ListenersAddedDuringAnInvocationWaitForTheNextOneUnlessItNests)
{
    auto* listener = ostrel::New<EventListener>();
    auto* event = ostrel::New<LudexEvent>();
    listener->owner = event;
    event->AddListener(NewDelegate<LudexEventCallback, &EventListener::AddE>(listener));
    event->AddListener(NewDelegate<LudexEventCallback, &EventListener::D>(listener));
    // E joins the event while this run is under way, so it is missing from the first trace and
    // appears in the second. The added flag keeps the second run from adding another.
    event->Invoke();
    EXPECT_EQ("C,D", Trace());
    event->Invoke();
    EXPECT_EQ("C,D,E", Trace());

    // A nested invocation after a change rebuilds the list the outer one walks; the outer walk goes
    // on by index over the rebuilt list.
    auto* nesting = ostrel::New<EventListener>();
    auto* nested = ostrel::New<LudexEvent>();
    nesting->owner = nested;
    nested->AddListener(NewDelegate<LudexEventCallback, &EventListener::Nest>(nesting));
    nested->AddListener(NewDelegate<LudexEventCallback, &EventListener::D>(nesting));
    // The outer walk runs Nest at index 0, which traces N, adds E and invokes again. The nested
    // run walks the rebuilt list Nest, D, E and traces N,D,E. The outer walk then goes on at index
    // 1 of that same list and traces D,E, which gives N,N,D,E,D,E in all.
    nested->Invoke();
    EXPECT_EQ("N,N,D,E,D,E", Trace());
}

TEST_F(LudexEventTest, DestroyedTargetsAreSkipped)
{
    auto* early = NewBound<EventTarget>();
    auto* late = NewBound<EventTarget>();
    auto* event = ostrel::New<LudexEvent>();
    AddPersistent(event, early, "A");
    AddPersistent(event, late, "B");
    PersistentCall* off = AddPersistent(event, late, "A");
    // Set after the call was added but before the first Invoke, so it still takes effect. Without
    // it the trace would hold a second A.
    off->callState = CallState::Off;
    AddPersistent(event, late, "NoSuchMethod");
    AddPersistent(event, late, "Static");  // instance methods only
    auto* runtimeTarget = NewBound<EventTarget>();
    // The target is an engine object here, unlike the plain EventListener, so it has a native side
    // that can be destroyed while the delegate still refers to it.
    event->AddListener(NewDelegate<LudexEventCallback, &EventTarget::A>(runtimeTarget));

    FakeEngine::DestroyNative(early);  // before the first invocation: never built
    event->Invoke();
    // B comes from the stored call on late and A from the runtime listener. The destroyed target,
    // the switched-off call, the unknown name and the static method add nothing and do not stop
    // the calls after them.
    EXPECT_EQ("B,A", Trace());
    FakeEngine::DestroyNative(late);  // after it: skipped at each call
    FakeEngine::DestroyNative(runtimeTarget);
    event->Invoke();
    EXPECT_EQ("", Trace());
}

TEST_F(LudexEventTest, StoredArgumentsReachTheirMethodsByMode)
{
    auto* target = NewBound<EventTarget>();
    auto* gameObject = NewBound<LudexEngine::GameObject>();
    auto* event = ostrel::New<LudexEvent>();
    AddPersistent(event, target, "TakeInt", ListenerMode::Int)->arguments->intArgument = 7;
    AddPersistent(event, target, "TakeFloat", ListenerMode::Float)->arguments->floatArgument = 2.5f;
    AddPersistent(event, target, "TakeString", ListenerMode::String)->arguments->stringArgument = Str("s");
    AddPersistent(event, target, "TakeBool", ListenerMode::Bool)->arguments->boolArgument = true;
    PersistentCall* fits = AddPersistent(event, target, "TakeGameObject", ListenerMode::Object);
    fits->arguments->objectArgument = gameObject;
    fits->arguments->objectArgumentTypeName = Str(
        "LudexEngine.GameObject, LudexEngine.CoreModule, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null");
    fits->arguments->OnAfterDeserialize();
    // The callback shortens the stored name: version, culture and key token are cut off, and the
    // module assembly LudexEngine.CoreModule becomes plain LudexEngine. A name in this short form
    // must still find the class, as the "go" in the trace below shows.
    EXPECT_EQ("LudexEngine.GameObject, LudexEngine",
        std::string(fits->arguments->objectArgumentTypeName->chars,
            fits->arguments->objectArgumentTypeName->chars + fits->arguments->objectArgumentTypeName->length));
    PersistentCall* wrongType = AddPersistent(event, target, "TakeGameObject", ListenerMode::Object);
    wrongType->arguments->objectArgument = target;  // not a game object: arrives as null
    wrongType->arguments->objectArgumentTypeName = Str("LudexEngine.GameObject");
    // The method exists and the target is alive, so the mode is the one reason for leaving this
    // call out. Had it run, the trace would end with another "int" entry.
    AddPersistent(event, target, "TakeInt", ListenerMode(9));  // unknown mode: no call
    event->Invoke();
    EXPECT_EQ("int 7,float 2.50,string,bool true,go,go null", Trace());
}

// The method lookup picks the most specific overload taking the stored argument, inherited ones
// included, and a derived class's method hides the base's of the same parameters.
TEST_F(LudexEventTest, StoredCallsReachTheMostSpecificOverload)
{
    auto* target = NewBound<EventTargetChild>();
    auto* gameObject = NewBound<LudexEngine::GameObject>();
    auto* event = ostrel::New<LudexEvent>();
    // The two Pick rows, like the two Choose rows, store the same game object and differ only in
    // the type name. The name therefore decides the overload, not the class of the object itself.
    const struct
    {
        const char* method;
        const char* typeName;
    } cases[] = {{"Pick", "LudexEngine.GameObject"}, {"Pick", ""}, {"Choose", "LudexEngine.GameObject"}, {"Choose", ""},
        {"Keep", "LudexEngine.GameObject"}};
    for (const auto& c : cases)
    {
        PersistentCall* call = AddPersistent(event, target, c.method, ListenerMode::Object);
        call->arguments->objectArgument = gameObject;
        call->arguments->objectArgumentTypeName = Str(c.typeName);
    }
    event->Invoke();
    // One entry per row, in table order, since the five calls sit on one event. Keep traces just
    // the child's version although the base has a method of the same parameters.
    EXPECT_EQ("pick go,pick object,choose go,choose object,keep child", Trace());
}

// A stored object argument naming a value type: no engine object fits, so the method gets the
// type's default value.
TEST_F(LudexEventTest, AStoredObjectArgumentOfAValueTypeArrivesAsItsDefault)
{
    auto* target = NewBound<EventTarget>();
    auto* event = ostrel::New<LudexEvent>();
    const struct
    {
        const char* method;
        const char* typeName;
    } cases[] = {{"TakeFloat", "System.Single"}, {"TakeInt", "System.Int32, mscorlib"}, {"TakeBool", "System.Boolean"},
        {"TakeDouble", "System.Double"}, {"TakeMatrix", "LudexEngine.Matrix4x4"}};
    for (const auto& c : cases)
    {
        PersistentCall* call = AddPersistent(event, target, c.method, ListenerMode::Object);
        // A live object is stored on purpose: the zeros in the trace then come from the type named
        // below and not from an absent argument.
        call->arguments->objectArgument = target;
        call->arguments->objectArgumentTypeName = Str(c.typeName);
    }
    event->Invoke();
    EXPECT_EQ("float 0.00,int 0,bool false,double 0.00,matrix zero", Trace());
    // Calls on a destroyed target are skipped.
    FakeEngine::DestroyNative(target);
    event->Invoke();
    EXPECT_EQ("", Trace());
}

TEST_F(LudexEventTest, AStoredObjectArgumentOfAnyModuleAssemblyFindsItsMethod)
{
    auto* target = NewBound<EventTarget>();
    auto* event = ostrel::New<LudexEvent>();
    PersistentCall* call = AddPersistent(event, target, "TakeModuleThing", ListenerMode::Object);
    call->arguments->objectArgument = NewBound<EventModule::ModuleThing>();
    call->arguments->objectArgumentTypeName = Str(
        "LudexEngine.ModuleThing, LudexEngine.EventTestModule, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null");
    // Runs after the name is set because it rewrites that name. The result must still identify the
    // test assembly, or TakeModuleThing would not receive its object.
    call->arguments->OnAfterDeserialize();
    event->Invoke();
    EXPECT_EQ("thing", Trace());
}

TEST_F(LudexEventTest, TypedEventsPassTheirArgument)
{
    using IntEvent = Generic::LudexEvent<int32_t>;
    using IntCallback = Generic::LudexEventCallback<int32_t>;
    auto* target = NewBound<EventTarget>();
    auto* listener = ostrel::New<EventListener>();
    auto* event = ostrel::New<IntEvent>();
    AddPersistent(event, target, "TakeInt", ListenerMode::EventDefined);                     // the event's own argument
    AddPersistent(event, target, "TakeInt", ListenerMode::Int)->arguments->intArgument = 3;  // its stored one
    AddPersistent(event, target, "A", ListenerMode::Void);
    AddPersistent(event, target, "TakeFloat", ListenerMode::EventDefined);  // no method of the event's type
    auto* typed = NewDelegate<IntCallback, &EventListener::Typed>(listener);
    event->AddListener(typed);
    // The 42 reaches the EventDefined call and the runtime listener. The call in Int mode keeps
    // its stored 3, A takes no argument, and the TakeFloat call is dropped because the event
    // passes an int.
    event->Invoke(42);
    EXPECT_EQ("int 42,int 3,A,typed 42", Trace());
    // The stored int call is of the event's own typed kind: nothing was boxed into an argument array.
    EXPECT_EQ(nullptr, event->invokeArray.Get());
    event->RemoveListener(typed);
    event->Invoke(5);
    EXPECT_EQ("int 5,int 3,A", Trace());

    // A typed call invoked with an argument array checks the array.
    auto* call = ostrel::New<Generic::InvokableCall<int32_t>>(typed);
    // One argument is expected, so the first array fails on its length. The second has the right
    // length but holds a string where a boxed int belongs.
    ArgumentArray* wrongLength = ArgumentArray::New(2);
    ArgumentArray* wrongType = ArgumentArray::New(1);
    (*wrongType)[0] = Str("x");
    // Raised gives the exception's class name followed by its message. The first 17 characters are
    // exactly "ArgumentException", so the wording of the message is not checked here.
    EXPECT_EQ("ArgumentException", Raised([&] { call->Invoke(wrongLength); }).substr(0, 17));
    EXPECT_EQ("ArgumentException", Raised([&] { call->Invoke(wrongType); }).substr(0, 17));
    ArgumentArray* good = ArgumentArray::New(1);
    (*good)[0] = ostrel::Box(9);
    call->Invoke(good);
    EXPECT_EQ("typed 9", Trace());
    EXPECT_EQ("ArgumentNullException", Raised([&] {
        ostrel::New<InvokableCall>(static_cast<System::Object*>(nullptr), System::IntPtr{nullptr});
    }).substr(0, 21));
}

// A stored-argument call is a typed call of its argument type: its class's parent is that typed call
// closed over the same argument, and the typed Invoke it inherits ignores what it is given.
TEST_F(LudexEventTest, StoredArgumentCallsAreTypedCallsOfTheirArgument)
{
    auto* target = NewBound<EventTarget>();
    auto* event = ostrel::New<LudexEvent>();
    // FindMethod resolves a stored call to a method handle without invoking the event. The handles
    // are then used to construct the stored-argument calls directly.
    System::IntPtr takeInt = event->FindMethod(AddPersistent(event, target, "TakeInt", ListenerMode::Int));
    System::IntPtr takeString = event->FindMethod(AddPersistent(event, target, "TakeString", ListenerMode::String));
    ASSERT_NE(nullptr, takeInt.value);
    auto* fixedInt = ostrel::New<Generic::FixedArgumentCall<int32_t>>(target, takeInt, 3);
    // The null string is enough because this object serves the class checks below and is not
    // invoked.
    auto* fixedString = ostrel::New<Generic::FixedArgumentCall<System::String*>>(target, takeString, nullptr);

    ostrel::Class* typedInt = ostrel::ClassOf<Generic::InvokableCall<int32_t>>();
    ostrel::Class* typedString = ostrel::ClassOf<Generic::InvokableCall<System::String*>>();
    EXPECT_EQ(typedInt, ostrel_api_class_parent(ostrel_api_object_class(fixedInt)));
    EXPECT_EQ(typedString, ostrel_api_class_parent(ostrel_api_object_class(fixedString)));
    EXPECT_EQ(ostrel::ClassOf<InvokableCallBase>(), ostrel_api_class_parent(typedInt));
    ASSERT_NE(nullptr, ostrel_aot_isinst(fixedInt, typedInt));
    EXPECT_EQ(nullptr, ostrel_aot_isinst(fixedInt, typedString));
    EXPECT_TRUE(fixedString->GetType()->IsSubclassOf(
        static_cast<System::Type*>(ostrel_api_type_object(ostrel_api_class_type(typedString)))));

    // The typed call's Invoke(Int32), found on the parent and called on the stored-argument call.
    ostrel::Method* invoke = nullptr;
    void* it = nullptr;
    // Walks the methods the typed class declares, with a null iterator to start from. Name and
    // parameter count are not enough, since the Invoke that takes an argument array also has one
    // parameter, so the parameter's class must be Int32 as well.
    while (ostrel::Method* m = ostrel_api_class_next_method(typedInt, &it))
        if (std::string(ostrel_api_method_name(m)) == "Invoke" && ostrel_api_method_param_count(m) == 1 &&
            ostrel_api_method_param_type(m, 0)->klass == ostrel::ClassOf<int32_t>())
            invoke = m;
    ASSERT_NE(nullptr, invoke);
    int32_t given = 42;
    // The runtime's invoke takes a pointer to a value-type argument, not the value itself or a
    // boxed object.
    void* args[] = {&given};
    OstrelException* exception = nullptr;
    // The method was found on the parent class, so it is first resolved against the object's own
    // class, and an override there would be the one that runs.
    ostrel_api_invoke(ostrel_api_object_virtual_method(fixedInt, invoke), fixedInt, args, &exception);
    EXPECT_EQ(nullptr, exception);
    ostrel::As<Generic::InvokableCall<int32_t>>(fixedInt)->InvokeTyped(7);
    // Both routes, the reflective one given 42 and the direct one given 7, deliver the stored 3.
    EXPECT_EQ("int 3,int 3", Trace());
}

TEST_F(LudexEventTest, EventsOfTwoToFourArgumentsPassThemAllToStoredAndRuntimeListeners)
{
    using PairEvent = Generic::LudexEvent<int32_t, System::String*>;
    using PairCallback = Generic::LudexEventCallback<int32_t, System::String*>;
    using FourEvent = Generic::LudexEvent<int32_t, float, bool, int32_t>;
    using TripleEvent = Generic::LudexEvent<int32_t, int32_t, int32_t>;
    // The number after the backtick is the count of type arguments, so the event classes of
    // different arity share one base name and stay distinct.
    EXPECT_STREQ("LudexEvent`2", ostrel::ClassOf<PairEvent>()->name);
    EXPECT_STREQ("LudexEvent`3", ostrel::ClassOf<TripleEvent>()->name);
    EXPECT_STREQ("LudexEvent`4", ostrel::ClassOf<FourEvent>()->name);

    auto* target = NewBound<EventTarget>();
    auto* listener = ostrel::New<EventListener>();
    auto* pair = ostrel::New<PairEvent>();
    AddPersistent(pair, target, "TakePair", ListenerMode::EventDefined);
    AddPersistent(pair, target, "TakeInt", ListenerMode::Int)->arguments->intArgument = 3;
    AddPersistent(pair, target, "TakeInt", ListenerMode::EventDefined);  // no method of the event's types
    auto* typed = NewDelegate<PairCallback, &EventListener::TypedPair>(listener);
    pair->AddListener(typed);
    pair->Invoke(7, Str("x"));
    EXPECT_EQ("pair 7 text,int 3,typed pair 7 text", Trace());
    pair->RemoveListener(typed);
    // A null string is a valid event argument: TakePair still runs and traces " null". The stored
    // int call gives 3 again whatever the event is invoked with.
    pair->Invoke(8, nullptr);
    EXPECT_EQ("pair 8 null,int 3", Trace());

    auto* four = ostrel::New<FourEvent>();
    AddPersistent(four, target, "TakeFour", ListenerMode::EventDefined);
    four->Invoke(1, 2.0f, true, 4);
    EXPECT_EQ("four 1 2 yes 4", Trace());

    // Invoked with an argument array, a typed call checks its length and each element's class.
    auto* call = ostrel::New<Generic::InvokableCall<int32_t, System::String*>>(typed);
    // Two boxed ints: the first fits and the second stands where a string belongs, so the message
    // must name index 1, counted from zero.
    ArgumentArray* args = ArgumentArray::New(2);
    (*args)[0] = ostrel::Box(5);
    (*args)[1] = ostrel::Box(6);
    EXPECT_EQ("ArgumentException: Passed argument 'args[1]' is of the wrong type", Raised([&] { call->Invoke(args); }));
    EXPECT_EQ("ArgumentException: Passed argument 'args' is invalid size. Expected size is 2", Raised([&] {
        call->Invoke(ArgumentArray::New(4));
    }));
    (*args)[1] = Str("y");
    // The same array works once its second element is a string, so the failed attempt above leaves
    // neither the call nor the array unusable.
    call->Invoke(args);
    EXPECT_EQ("typed pair 5 text", Trace());
}

// Stored calls come from scene data: any method name, mode, call state or type name builds what
// it can and drops the rest without raising.
TEST_F(LudexEventTest, ArbitraryStoredCallsNeverRaise)
{
    auto* target = NewBound<EventTarget>();
    // Mixes methods that fit some modes with a static one, unknown names and names not declared on
    // EventTarget, so the lookup meets both hits and misses.
    const char* names[] = {"A", "TakeInt", "TakeFloat", "TakeString", "TakeBool", "TakeGameObject", "", "Nope",
        "Static", "GetHashCode", "Equals", "GetInstanceID"};
    const char* typeNames[] = {"", "LudexEngine.GameObject", "System.String", "No.Such, Nowhere",
        "LudexEngine.Object, LudexEngine.CoreModule, Version=1.2.3.4", ",", ", , ,",
        "LudexEngine.GameObject, LudexEngine"};
    uint32_t seed = 12345;
    // A linear congruential generator with a fixed seed, so a failure can be repeated. The
    // multiplication wraps modulo 2^32, which is well defined for unsigned integers.
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 200; ++round)
    {
        auto* event = ostrel::New<LudexEvent>();
        for (int i = 0; i < 4; ++i)
        {
            // About one call in five has no target. The mode runs from -1 to 7, since next() % 9
            // gives 0 to 8 before the subtraction, so values below the valid range come up too.
            PersistentCall* call = AddPersistent(event, (next() % 5 == 0) ? nullptr : target,
                names[next() % (sizeof(names) / sizeof(names[0]))], ListenerMode(int32_t(next() % 9) - 1));
            call->callState = CallState(int32_t(next() % 4));
            call->arguments->objectArgumentTypeName = Str(
                typeNames[next() % (sizeof(typeNames) / sizeof(typeNames[0]))]);
            call->arguments->objectArgument = (next() % 2) != 0 ? static_cast<LudexEngine::Object*>(target) : nullptr;
            // Runs once the random type name is in place, so that the shortening of odd names such
            // as "," is exercised along with the lookup.
            call->arguments->OnAfterDeserialize();
        }
        // Raised returns "(none)" when nothing was thrown. What the calls traced does not matter
        // here, and the round number in the failure message tells which event to look at.
        EXPECT_EQ("(none)", Raised([&] { event->Invoke(); })) << round;
    }
}
