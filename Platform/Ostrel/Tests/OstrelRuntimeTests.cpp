// The Ostrel runtime's C++ face: declarations, virtual and interface dispatch, coroutines, null
// and bounds checks, class initialisers, internal calls, threads and object-graph walks.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>

#include "Managed/Corlib/Corlib.h"

using ostrel::Ref;

namespace OstrelTests
{
    // Base of the classes that most dispatch tests use. DeclarationsGiveLayoutsAndStaticFields
    // asserts its field offsets (sides at 16, label at 24, then Square's side at 32), so adding or
    // reordering instance fields here means updating those numbers.
    struct Shape : System::Object
    {
        int32_t sides;
        Ref<System::String> label;
        // Written directly in C++ and read back through the field lookup, which must find it from
        // Square as well, although Shape declares it.
        static int32_t s_Created;

        int32_t Sides() const { return sides; }
        // The macro supplies the dispatcher Area(), which callers use; classes implement AreaImpl.
        // Shape gives no body and lists Area as abstract below, so calling it on a plain Shape
        // raises MissingMethodException.
        OSTREL_DISPATCH(Area) int32_t AreaImpl();
        OSTREL_DISPATCH(Describe) System::String* DescribeImpl() { return ostrel::NewString("shape"); }
    };
    int32_t Shape::s_Created = 0;

    // Overrides both of Shape's dispatched methods and opens a new one, Check, which Grow reaches
    // through its own dispatcher.
    struct Square : Shape
    {
        int32_t side;
        int32_t AreaImpl() { return side * side; }
        System::String* DescribeImpl() { return ostrel::NewString("square"); }
        void Grow();
        OSTREL_DISPATCH(Check) void CheckImpl();
    };

    // Overrides an override: calls through Square* must reach it too.
    struct Cube : Square
    {
        // The qualified call bypasses dispatch: with side 2 it gives 6 * 4 = 24. Calling Area()
        // here instead would dispatch back to this override and never end.
        int32_t AreaImpl() { return 6 * Square::AreaImpl(); }
    };

    // Unrelated to Shape; its virtual method takes the slot that Area has in Shape's classes.
    struct Gadget : System::Object
    {
        // Must stay Gadget's first and sole virtual method, because a test relies on it sharing a
        // slot number with Shape's Area. The result -1 differs from the areas the tests expect.
        OSTREL_DISPATCH(Spin) int32_t SpinImpl() { return -1; }
    };

    struct Countdown : System::Object
    {
        int32_t from;
        // Counts in a local copy, so the field keeps its value. A start of 3 yields 3, 2, 1; a
        // start of zero or less yields nothing.
        ostrel::Coroutine Run()
        {
            for (int32_t i = from; i > 0; --i)
                co_yield i;
        }
    };

    struct Counter : System::Object
    {
        static int32_t s_Value;
        static int32_t s_InitRuns;
        // Counts its own runs, so a test can tell one initialisation from a repeated one that
        // would store the same 42.
        static void _cctor()
        {
            ++s_InitRuns;
            s_Value = 42;
        }
        static int32_t Get()
        {
            // Must come before the read: until the initialiser has run, s_Value still holds the 0
            // of its C++ definition.
            ostrel::ClassInit<Counter>();
            return s_Value;
        }
    };
    int32_t Counter::s_Value = 0;
    int32_t Counter::s_InitRuns = 0;

    struct Broken : System::Object
    {
        // Fails whenever it runs. Callers don't see this InvalidOperationException as the raised
        // class; they get a TypeInitializationException.
        static void _cctor() { ostrel::ThrowNew("System", "InvalidOperationException", "no"); }
        // Empty, so whatever an invocation of it raises comes from the class initialiser and not
        // from the method.
        static void Touch() {}
    };

    // A fault of C++ code that the method calls, not a managed throw.
    struct Faulty : System::Object
    {
        // Throws a plain C++ exception. The prepared-call runner must turn it into a managed
        // object whose class is named Exception.
        void Fail() { throw std::runtime_error("native fault"); }
    };

    // Building block for graphs: next makes chains and cycles, and children adds a path through a
    // reference array.
    struct Node : System::Object
    {
        Ref<Node> next;
        Ref<ostrel::Array<Ref<Node>>> children;
        // Not listed in the class's OSTREL_FIELDS below, yet it must keep what it refers to alive;
        // StaticReferenceFieldsAreRoots depends on that.
        static Ref<Node> s_Root;
    };
    Ref<Node> Node::s_Root;

    // Constructors run by New<T>: the overload follows the arguments.
    struct Account : System::Object
    {
        int32_t balance;
        Ref<System::String> owner;
        // Stores -1 and not 0, since 0 is also what a field holds when no constructor has written
        // it.
        void _ctor() { balance = -1; }
        void _ctor(int32_t opening)
        {
            // Checked before the assignment, so a refused opening leaves balance untouched.
            if (opening < 0)
                ostrel::ThrowNew("System", "ArgumentOutOfRangeException", "negative");
            balance = opening;
        }
        void _ctor(System::String* name)
        {
            if (name->length == 0)
                ostrel::ThrowNew("System", "ArgumentException", "empty");
            owner = name;
        }
        void _ctor(System::String* name, int32_t opening)
        {
            // A direct C++ call, which adds no managed frame: when opening is negative, the trace
            // starts with this two-parameter constructor and not with the one that throws. The
            // exception also leaves before owner is set.
            _ctor(opening);
            owner = name;
        }
    };

    // The declared name carries the parameter list, while a binding may be registered with or
    // without it. The variable is then called like a function.
    OSTREL_ICALL(s_NativeAdd, "OstrelTests.Native::Add(System.Int32,System.Int32)", int32_t(int32_t, int32_t))
    OSTREL_ICALL(s_Missing, "OstrelTests.Native::Missing()", void())

    int32_t NativeAdd(int32_t a, int32_t b)
    {
        return a + b;
    }
    // Same signature as NativeAdd but a different answer for the same arguments: for 2 and 3 it
    // gives -1 where NativeAdd gives 5, which shows which function a call reached.
    int32_t NativeSubtract(int32_t a, int32_t b)
    {
        return a - b;
    }
}

using namespace OstrelTests;
using namespace ostrel;

// Grow calls Check through its dispatcher; Check fails.
static int g_CheckLine;

// The increment comes before the check and isn't undone, so a throwing Grow still leaves side one
// higher. From 1 the first call gives 2 and passes; the second gives 3 and throws.
void Square::Grow()
{
    ++side;
    Check();
}

void Square::CheckImpl()
{
    if (side > 2)
    {
        // Records the line of the throw for the stack-trace test. The throw must stay on the very
        // next line; anything inserted between the two makes the recorded number wrong.
        g_CheckLine = __LINE__ + 1;
        ThrowNew("System", "InvalidOperationException", "too big");
    }
}

OSTREL_NAMESPACE(OstrelTests, "OstrelTests.dll")

OSTREL_CLASS(OstrelTests::Shape, System::Object, Abstract)
{
    OSTREL_FIELDS(sides, label)
    OSTREL_FIELD(s_Created, Private)
    OSTREL_METHOD(Sides)
    OSTREL_ABSTRACT(Area)
    OSTREL_VIRTUAL(Describe)
}

// Area and Describe replace entries inherited from Shape, whereas Check is listed as virtual
// because it is introduced here.
OSTREL_CLASS(OstrelTests::Square, OstrelTests::Shape)
{
    OSTREL_FIELDS(side)
    OSTREL_OVERRIDES(Area, Describe)
    OSTREL_METHOD(Grow)
    OSTREL_VIRTUAL(Check)
}

OSTREL_CLASS(OstrelTests::Cube, OstrelTests::Square, Sealed)
{
    // Describe isn't overridden, so a Cube answers with Square's "square".
    OSTREL_OVERRIDE(Area)
}

OSTREL_CLASS(OstrelTests::Gadget, System::Object)
{
    OSTREL_VIRTUAL(Spin)
}

OSTREL_CLASS(OstrelTests::Countdown, System::Object, Sealed)
{
    OSTREL_FIELDS(from)
    OSTREL_METHODS(Run)
}

OSTREL_CLASS(OstrelTests::Counter, System::Object)
{
    OSTREL_CCTOR(_cctor)
    OSTREL_FIELDS(s_Value)
    OSTREL_METHODS(Get)
}

OSTREL_CLASS(OstrelTests::Broken, System::Object)
{
    OSTREL_CCTOR(_cctor)
    OSTREL_METHODS(Touch)
}

OSTREL_CLASS(OstrelTests::Faulty, System::Object)
{
    OSTREL_METHODS(Fail)
}

OSTREL_CLASS(OstrelTests::Node, System::Object)
{
    OSTREL_FIELDS(next, children)
}

// Overloads share the name .ctor, so each is listed by its signature. The parameter types also
// appear in the trace frames that the constructor test compares.
OSTREL_CLASS(OstrelTests::Account, System::Object)
{
    OSTREL_FIELDS(balance, owner)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(int32_t))
    OSTREL_CTOR(void(System::String*))
    OSTREL_CTOR(void(System::String*, int32_t))
}

namespace
{
    // Initialises the runtime before each test and never shuts it down, so initialisation must
    // also succeed when repeated. Class initialisation, static fields and internal-call bindings
    // carry over between tests in one process. If the assertion in SetUp fails, the test body is
    // skipped.
    class OstrelRuntime : public ::testing::Test
    {
    protected:
        void SetUp() override { ASSERT_TRUE(ostrel_api_init("OSTREL Root Domain")); }

        // Inside the tests an unqualified New<T> finds this member before ostrel::New. It takes no
        // constructor arguments, so tests that care about constructors write ostrel::New in full.
        template<typename T>
        static T* New()
        {
            return static_cast<T*>(ostrel_aot_new_object(ClassOf<T>()));
        }

        // Narrows each UTF-16 unit to one char, which is exact for ASCII messages only. A null
        // message gives an empty string.
        static std::string MessageOf(const ManagedException& e)
        {
            Exception* ex = static_cast<Exception*>(e.Get());
            std::string text;
            for (int32_t i = 0; ex->_message && i < ex->_message->length; ++i)
                text += char(ex->_message->chars[i]);
            return text;
        }
        // Gives the short class name without its namespace, so expectations say
        // "InvalidCastException" and not "System.InvalidCastException".
        static std::string ClassNameOf(const ManagedException& e) { return e.Get()->klass->name; }

        // Account's one-parameter method and Shape's abstract Area: calls the parameterless
        // invoke must refuse.
        static Method* AccountMethodWithOneParameter()
        {
            // Returns the first match. Account has two one-parameter constructors, and either will
            // do, because the callers only need a method that requires an argument.
            for (Method* method : ClassOf<Account>()->methods)
                if (method->params.size() == 1)
                    return method;
            return nullptr;
        }
        static Method* AbstractShapeArea()
        {
            // Compares text, because the name is a C string and comparing pointers would not
            // compare the characters.
            for (Method* method : ClassOf<Shape>()->methods)
                if (std::string(method->name) == "Area")
                    return method;
            return nullptr;
        }
        // Square.Grow threw into the slot: its frame is in the trace, and the frames are gone.
        static void ExpectGrowThrewWithItsFrame(OstrelException* exception)
        {
            // A fatal assertion in a helper returns from the helper alone; the calling test
            // carries on.
            ASSERT_NE(nullptr, exception);
            EXPECT_STREQ("InvalidOperationException", exception->klass->name);
            String* trace = static_cast<Exception*>(exception)->_stackTrace;
            std::string text(trace->chars, trace->chars + trace->length);
            // The newline on both sides requires that another frame precedes Grow, namely Check,
            // and that Grow's own line ends without a source position.
            EXPECT_NE(std::string::npos, text.find("\nOstrelTests.Square:Grow ()\n")) << text;
            EXPECT_EQ(0, CaptureStackTrace()->length);
        }
    };
}

TEST_F(OstrelRuntime, VirtualCallsReachTheObjectsOverrideThroughAnyPointer)
{
    Square* square = ostrel::New<Square>();
    square->side = 3;
    Cube* cube = ostrel::New<Cube>();
    cube->side = 2;

    struct Case
    {
        Shape* object;
        int32_t area;
        const char* description;
    };
    // The two rows separate the cases: Area is overridden again in Cube (6 * 2 * 2 = 24), but
    // Describe is inherited from Square, so both objects describe themselves as "square".
    for (const Case& c : {Case{square, 9, "square"}, Case{cube, 24, "square"}})
    {
        EXPECT_EQ(c.area, c.object->Area()) << c.description;  // through the base pointer
        String* description = c.object->Describe();
        EXPECT_EQ(std::u16string(u"square"), std::u16string(description->chars, size_t(description->length)));
    }
    EXPECT_EQ(24, static_cast<Square*>(cube)->Area());  // through an intermediate class
    EXPECT_EQ(24, cube->Area());                        // directly on the derived object
    EXPECT_EQ(4, cube->Square::AreaImpl());             // a base implementation, called non-virtually

    // System.Object's virtual methods dispatch too: String's Equals and ToString.
    Object* text = NewString("same");
    EXPECT_TRUE(text->Equals(NewString("same")));
    EXPECT_FALSE(static_cast<Object*>(square)->Equals(NewString("same")));
    // Compares pointers: a string's ToString returns the object itself, not a copy.
    EXPECT_EQ(text, text->ToString());
    // Cube has no ToString of its own, so System.Object's answers with the full class name.
    String* name = static_cast<Object*>(cube)->ToString();
    EXPECT_EQ(std::u16string(u"OstrelTests.Cube"), std::u16string(name->chars, size_t(name->length)));

    Method* area = nullptr;
    // The iterator starts as null and the call advances it, until a null method ends the loop.
    void* it = nullptr;
    while (Method* m = ostrel_api_class_next_method(ClassOf<Shape>(), &it))
        if (std::string(m->name) == "Area")
            area = m;
    ASSERT_NE(nullptr, area);
    EXPECT_EQ(std::string("Area"), ostrel_api_object_virtual_method(square, area)->name);
    // The returned method belongs to the class that implements it, so klass shows which override
    // was chosen.
    EXPECT_EQ(ClassOf<Square>(), ostrel_api_object_virtual_method(square, area)->klass);
    EXPECT_EQ(ClassOf<Cube>(), ostrel_api_object_virtual_method(cube, area)->klass);

    // Engine-facing lookups answer null rather than raise: an interface the class lacks.
    Method* moveNext = const_cast<Method*>(
        MethodSlot<&System::Collections::IEnumerator::OstrelDispatches_MoveNext>::value);
    ASSERT_NE(nullptr, moveNext);
    EXPECT_EQ(nullptr, ostrel_api_object_virtual_method(square, moveNext));

    // An object of the abstract class itself has no implementation to call, through the
    // dispatcher or through invocation.
    Shape* shape = static_cast<Shape*>(ostrel_api_new_object(ClassOf<Shape>()));
    try
    {
        shape->Area();
        FAIL() << "expected an exception";
    }
    catch (const ManagedException& e)
    {
        EXPECT_EQ("MissingMethodException", ClassNameOf(e));
        EXPECT_EQ("Abstract method called: OstrelTests.Shape:Area ()", MessageOf(e));
    }
    OstrelException* exception = nullptr;
    // Invocation stores the exception in the slot and returns, so this path needs no try block,
    // unlike the dispatcher call above.
    ostrel_api_invoke(area, shape, nullptr, &exception);
    ASSERT_NE(nullptr, exception);
    EXPECT_STREQ("MissingMethodException", exception->klass->name);
    // An object cast to a class it is not of raises InvalidCastException instead of running
    // whatever its own table holds in that slot.
    EXPECT_EQ(ClassOf<Gadget>()->vtable.size(), size_t(MethodSlot<&Shape::OstrelDispatches_Area>::value->slot + 1));
    // Square has its own Area in the slot that Spin uses, while Node adds no virtual methods. The
    // dispatcher must refuse both, whether or not a method sits there.
    for (Object* stranger : {static_cast<Object*>(square), static_cast<Object*>(New<Node>())})
    {
        try
        {
            // The cast checks nothing, so the class check has to happen in the dispatcher.
            reinterpret_cast<Gadget*>(stranger)->Spin();
            FAIL();
        }
        catch (const ManagedException& e)
        {
            EXPECT_EQ("InvalidCastException", ClassNameOf(e));
        }
    }
    // A null target raises NullReferenceException instead of crashing.
    try
    {
        // Calls the dispatch helper directly so that null travels as an ordinary argument; a
        // member call through a null pointer would be undefined in C++ before any check could run.
        CallVirt<&Shape::OstrelDispatches_Area, decltype(&Shape::AreaImpl)>(static_cast<Shape*>(nullptr));
        FAIL();
    }
    catch (const ManagedException& e)
    {
        EXPECT_EQ("NullReferenceException", ClassNameOf(e));
    }
}

// Strings from UTF-8 and back: a pair is one four-byte character, an unpaired surrogate and a bad
// sequence become U+FFFD.
TEST_F(OstrelRuntime, StringsConvertToAndFromUTF8)
{
    // A null string converts to empty text and doesn't raise.
    EXPECT_EQ("", ToUTF8(nullptr));
    // D83D DE00 is a valid pair: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, or F0 9F 98 80 in
    // UTF-8. D800 is followed by 'b' and DC00 ends the string, so both are unpaired and become EF
    // BF BD.
    const char16_t units[] = {u'a', 0xE9, 0xD83D, 0xDE00, 0xD800, u'b', 0xDC00};
    // The literal is split before the 'b' because a hex escape takes every hex digit that follows,
    // and 'b' is one.
    EXPECT_EQ("a\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBD"
              "b\xEF\xBF\xBD",
        ToUTF8(NewStringUTF16(units, 7)));
    // E2 82 begins a three-byte sequence that 'z' cuts short. The two bytes together give a single
    // U+FFFD, and 'z' is kept.
    String* decoded = NewString("\xF0\x9F\x98\x80\xE2\x82z");
    EXPECT_EQ(std::u16string(u"\U0001F600\uFFFDz"), std::u16string(decoded->chars, size_t(decoded->length)));
}

TEST_F(OstrelRuntime, NewRunsTheConstructorTheArgumentsSelect)
{
    EXPECT_EQ(-1, ostrel::New<Account>()->balance);
    EXPECT_EQ(50, ostrel::New<Account>(50)->balance);
    Account* named = ostrel::New<Account>(NewString("ada"), 7);
    EXPECT_EQ(7, named->balance);
    EXPECT_EQ(3, named->owner->length);
    EXPECT_EQ(ClassOf<Account>(), named->klass);
    // A class without a constructor of its own runs its parent's.
    Square* square = ostrel::New<Square>();
    EXPECT_EQ(ClassOf<Square>(), square->klass);
    // Nothing in Square assigns side, so this is the zero of a fresh object.
    EXPECT_EQ(0, square->side);
    EXPECT_EQ(ClassOf<System::String>(), ostrel::New<Account>(NewString("eve"))->owner->klass);
    // The frame of the constructor that ran is in the trace of what it throws.
    struct Case
    {
        std::function<void()> create;
        const char* frame;
    };
    // The first row fails inside the int32_t constructor that the two-parameter one calls
    // directly, yet its expected frame is the outer constructor, the one New entered.
    const Case cases[] = {
        {[] { ostrel::New<Account>(NewString("bob"), -5); },
            "OstrelTests.Account:.ctor (System.String,System.Int32) (at "},
        {[] { ostrel::New<Account>(-5); }, "OstrelTests.Account:.ctor (System.Int32) (at "},
        {[] { ostrel::New<Account>(NewString("")); }, "OstrelTests.Account:.ctor (System.String) (at "},
    };
    for (const Case& c : cases)
    {
        try
        {
            c.create();
            // Doesn't end the test, unlike FAIL, so the remaining constructors are still tried.
            ADD_FAILURE() << c.frame;
        }
        catch (const ManagedException& e)
        {
            String* trace = static_cast<Exception*>(e.Get())->_stackTrace;
            std::string text(trace->chars, trace->chars + trace->length);
            // Position 0 means the constructor is the innermost frame, not merely somewhere in the
            // trace.
            EXPECT_EQ(0u, text.find(c.frame)) << text;
        }
    }
}

TEST_F(OstrelRuntime, StackTracesListInvokedAndDispatchedFramesInnermostFirst)
{
    Square* square = ostrel::New<Square>();
    // One below the failing value: the single Grow makes it 3 and Check throws.
    square->side = 2;
    OstrelException* exception = nullptr;
    ostrel_api_invoke(const_cast<Method*>(MethodSlot<&Square::Grow>::value), square, nullptr, &exception);
    ASSERT_NE(nullptr, exception);
    String* trace = static_cast<Exception*>(exception)->_stackTrace;
    std::string text(trace->chars, trace->chars + trace->length);
    size_t split = text.find('\n');
    ASSERT_NE(std::string::npos, split);
    std::string inner = text.substr(0, split), outer = text.substr(split + 1);
    // The innermost frame is where the exception was thrown; the outer one is the invoked method.
    EXPECT_EQ(0u, inner.find("OstrelTests.Square:Check () (at ")) << inner;
    // g_CheckLine was set by CheckImpl just before the throw, so the expected position follows the
    // source when lines move.
    EXPECT_NE(std::string::npos, inner.find("Tests/OstrelRuntimeTests.cpp:" + std::to_string(g_CheckLine) + ")"))
        << inner;
    // Compares the whole remainder, which proves there are exactly two frames and that the outer
    // one has no position.
    EXPECT_EQ("OstrelTests.Square:Grow ()\n", outer);
    EXPECT_EQ(std::string::npos, text.find("../"));
    // The frames are gone once the call has unwound.
    EXPECT_EQ(0, CaptureStackTrace()->length);
}

TEST_F(OstrelRuntime, ParameterlessInvokeRunsTheMethodAndCatchesWhatItThrows)
{
    Method* grow = const_cast<Method*>(MethodSlot<&Square::Grow>::value);
    Square* square = ostrel::New<Square>();
    // Chosen so that the same method succeeds once (1 to 2) and throws on the next call (2 to 3).
    square->side = 1;
    OstrelException* exception = square;  // a stale value is cleared
    ostrel_api_invoke_parameterless(grow, square, &exception);
    EXPECT_EQ(nullptr, exception);
    EXPECT_EQ(2, square->side);

    // A throw lands in the slot with the invoked frame, and the frames are gone afterwards.
    ostrel_api_invoke_parameterless(grow, square, &exception);
    ExpectGrowThrewWithItsFrame(exception);

    // Misuse is reported in the slot, never run.
    Method* withParameter = AccountMethodWithOneParameter();
    Method* area = AbstractShapeArea();
    // Checked before the table is built, because a null method in a row would be passed straight
    // to the invoke.
    ASSERT_TRUE(withParameter != nullptr && area != nullptr);
    struct
    {
        Method* method;
        Object* target;
        const char* thrown;
    } cases[] = {
        {grow, nullptr, "NullReferenceException"},
        {withParameter, ostrel_api_new_object(ClassOf<Account>()), "ArgumentException"},
        {area, ostrel_api_new_object(ClassOf<Shape>()), "MissingMethodException"},
    };
    for (const auto& c : cases)
    {
        // Cleared for each row, so an exception left from the row before can't pass for this
        // one's.
        exception = nullptr;
        ostrel_api_invoke_parameterless(c.method, c.target, &exception);
        ASSERT_NE(nullptr, exception) << c.thrown;
        EXPECT_STREQ(c.thrown, exception->klass->name);
    }
}

TEST_F(OstrelRuntime, PreparedCallRunsLikeTheParameterlessInvokeAndRefusesWhatItCannotResolve)
{
    Method* grow = const_cast<Method*>(MethodSlot<&Square::Grow>::value);
    Square* square = ostrel::New<Square>();
    square->side = 1;
    // Filled by the prepare call and then used for several invocations; what changes between them
    // is the object's side, not the call.
    OstrelPreparedCall call;
    ASSERT_TRUE(ostrel_api_prepare_parameterless(grow, square, &call));
    OstrelException* exception = square;  // a stale value is cleared
    ostrel_api_invoke_prepared(&call, &exception);
    EXPECT_EQ(nullptr, exception);
    EXPECT_EQ(2, square->side);

    ostrel_api_invoke_prepared(&call, &exception);
    ExpectGrowThrewWithItsFrame(exception);

    // Refused calls are left to the checked invoke, which reports them.
    Method* withParameter = AccountMethodWithOneParameter();
    Method* area = AbstractShapeArea();
    // Touch is static, so its null target is no obstacle. It is refused because Broken's class
    // initialiser fails.
    Method* touch = const_cast<Method*>(MethodSlot<&Broken::Touch>::value);
    ASSERT_TRUE(withParameter != nullptr && area != nullptr && touch != nullptr);
    struct
    {
        Method* method;
        Object* target;
        const char* thrown;
    } cases[] = {
        {grow, nullptr, "NullReferenceException"},
        {withParameter, ostrel_api_new_object(ClassOf<Account>()), "ArgumentException"},
        {area, ostrel_api_new_object(ClassOf<Shape>()), "MissingMethodException"},
        {touch, nullptr, "TypeInitializationException"},
    };
    for (const auto& c : cases)
    {
        // Refusal is a plain false with nothing raised. The checked invoke after it shows which
        // exception the caller would get.
        EXPECT_FALSE(ostrel_api_prepare_parameterless(c.method, c.target, &call)) << c.thrown;
        exception = nullptr;
        ostrel_api_invoke_parameterless(c.method, c.target, &exception);
        ASSERT_NE(nullptr, exception) << c.thrown;
        EXPECT_STREQ(c.thrown, exception->klass->name);
    }
}

TEST_F(OstrelRuntime, PreparedCallRunnerEntersTheFrameAndReturnsWhatTheCallThrew)
{
    // Grow (no result) gets the runner that enters the frame itself; Area (a result) the invoker's.
    Method* grow = const_cast<Method*>(MethodSlot<&Square::Grow>::value);
    Square* square = ostrel::New<Square>();
    square->side = 1;
    OstrelPreparedCall call;
    ASSERT_TRUE(ostrel_api_prepare_parameterless(grow, square, &call));
    // The runner depends on the prepared method, so it is asked for again after each prepare
    // below.
    OstrelPreparedCallRunner runner = ostrel_api_prepared_call_runner(&call);
    EXPECT_NE(&ostrel_api_run_prepared, runner);
    // A runner returns the exception object, or null when the call completed.
    EXPECT_EQ(nullptr, runner(&call));
    EXPECT_EQ(2, square->side);
    ExpectGrowThrewWithItsFrame(static_cast<OstrelException*>(runner(&call)));

    Method* area = nullptr;
    for (Method* method : ClassOf<Square>()->methods)
        if (std::string(method->name) == "Area")
            area = method;
    ASSERT_NE(nullptr, area);
    ASSERT_TRUE(ostrel_api_prepare_parameterless(area, square, &call));
    EXPECT_EQ(&ostrel_api_run_prepared, ostrel_api_prepared_call_runner(&call));
    // Area computes 9 here, since side is now 3, but the runner returns null: the method's result
    // is dropped and null means that nothing was thrown.
    EXPECT_EQ(nullptr, ostrel_api_prepared_call_runner(&call)(&call));

    // A C++ fault comes back as a managed exception, with the frame left before it is made.
    Faulty* faulty = ostrel::New<Faulty>();
    Method* fail = const_cast<Method*>(MethodSlot<&Faulty::Fail>::value);
    ASSERT_NE(nullptr, fail);
    ASSERT_TRUE(ostrel_api_prepare_parameterless(fail, faulty, &call));
    runner = ostrel_api_prepared_call_runner(&call);
    EXPECT_NE(&ostrel_api_run_prepared, runner);
    OstrelException* exception = static_cast<OstrelException*>(runner(&call));
    ASSERT_NE(nullptr, exception);
    EXPECT_STREQ("Exception", exception->klass->name);
    EXPECT_EQ(0, CaptureStackTrace()->length);
}

TEST_F(OstrelRuntime, CoroutineStepsThroughItsEnumeratorInterface)
{
    Countdown* countdown = ostrel::New<Countdown>();
    countdown->from = 3;
    System::Collections::IEnumerator* e = countdown->Run();
    ASSERT_EQ(e, As<System::Collections::IEnumerator>(e));
    std::vector<int32_t> seen;
    // MoveNext comes first, because the enumerator stands before its first element until it is
    // called.
    while (e->MoveNext())
        seen.push_back(Unbox<int32_t>(e->get_Current()));
    EXPECT_EQ((std::vector<int32_t>{3, 2, 1}), seen);
    // A finished enumerator stays finished: further calls return false and the current value is
    // null.
    EXPECT_FALSE(e->MoveNext());
    EXPECT_EQ(nullptr, e->get_Current());
    EXPECT_NE(nullptr, As<System::IDisposable>(e));
    EXPECT_EQ(nullptr, As<System::IDisposable>(ostrel::New<Square>()));
}

TEST_F(OstrelRuntime, NullAndBoundsChecksRaiseManagedExceptions)
{
    Node* node = New<Node>();
    try
    {
        (void)node->next->next;
        FAIL();
    }
    catch (const ManagedException& e)
    {
        EXPECT_EQ("NullReferenceException", ClassNameOf(e));
    }
    node->children = Array<Ref<Node>>::New(2);
    (*node->children)[1] = node;
    EXPECT_EQ(node, (*node->children)[1].Get());
    // For length 2, index 2 is the first one past the end and -1 the first below the start, so
    // both bounds are covered. The index is 64-bit.
    for (int64_t bad : {int64_t(2), int64_t(-1)})
    {
        try
        {
            (void)(*node->children)[bad];
            FAIL();
        }
        catch (const ManagedException& e)
        {
            EXPECT_EQ("IndexOutOfRangeException", ClassNameOf(e));
        }
    }
    try
    {
        Array<int32_t>::New(-1);
        FAIL();
    }
    catch (const ManagedException& e)
    {
        EXPECT_EQ("OverflowException", ClassNameOf(e));
    }
    try
    {
        // Unboxing needs the exact type and doesn't convert, so an int32 box isn't readable as a
        // float.
        Unbox<float>(Box<int32_t>(1));
        FAIL();
    }
    catch (const ManagedException& e)
    {
        EXPECT_EQ("InvalidCastException", ClassNameOf(e));
    }
}

// An array made for a derived class and used through its base's array type takes only objects of
// the class it was made for: anything else raises and leaves the element as it was.
TEST_F(OstrelRuntime, ReferenceStoreIntoAnArrayOfADerivedClassIsTypeChecked)
{
    // Views a Square array through its base's array type, as managed array covariance allows. The
    // object still knows that it was made for Square, and the stores are checked against that.
    Array<Ref<Shape>>& shapes = *reinterpret_cast<Array<Ref<Shape>>*>(Array<Ref<Square>>::New(3));
    Square* square = ostrel::New<Square>();
    Cube* cube = ostrel::New<Cube>();
    // These three lines cover the ways to store: a raw pointer, a Ref, and another element. The
    // Cube is accepted because it derives from Square.
    shapes[0] = square;
    shapes[1] = Ref<Shape>(cube);
    shapes[2] = shapes[1];
    EXPECT_EQ(square, shapes[0].Get());
    EXPECT_EQ(cube, shapes[2].Get());
    // The same three kinds of store, each with a plain Shape, which is a base of Square and so
    // doesn't fit.
    const std::function<void()> wrongStores[] = {
        [&] { shapes[0] = ostrel::New<Shape>(); },
        [&] { shapes[0] = Ref<Shape>(ostrel::New<Shape>()); },
        [&] {
            // This array is made for Shape, so storing a Shape in it succeeds; the exception must
            // come from copying the element into shapes.
            Array<Ref<Shape>>& plain = *Array<Ref<Shape>>::New(1);
            plain[0] = ostrel::New<Shape>();
            shapes[0] = plain[0];
        },
    };
    for (const std::function<void()>& store : wrongStores)
    {
        try
        {
            store();
            FAIL();
        }
        catch (const ManagedException& e)
        {
            EXPECT_EQ("ArrayTypeMismatchException", ClassNameOf(e));
        }
        EXPECT_EQ(square, shapes[0].Get());
    }
    // Null belongs to no class and is accepted whatever the array was made for.
    shapes[0] = nullptr;
    EXPECT_TRUE(shapes[0] == nullptr);
}

// Boxed primitives compare and hash by value; other objects keep identity.
TEST_F(OstrelRuntime, BoxedPrimitivesEqualAndHashByValue)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(Box(1.5f)->Equals(Box(1.5f)));
    // Differs from the == operator, under which NaN is unequal to itself.
    EXPECT_TRUE(Box(nan)->Equals(Box(nan)));
    EXPECT_TRUE(Box(0.0f)->Equals(Box(-0.0f)));
    EXPECT_FALSE(Box(1.5f)->Equals(Box(2.5f)));
    // Equal numbers in different types are unequal: the box's type must match before the values
    // count.
    EXPECT_FALSE(Box(1.0f)->Equals(Box(1.0)));
    EXPECT_FALSE(Box(1.0f)->Equals(nullptr));
    EXPECT_EQ(0, Box(0.0f)->GetHashCode());
    // Zero and negative zero compare equal and so must hash alike, although the bits of -0.0f are
    // 0x80000000.
    EXPECT_EQ(0, Box(-0.0f)->GetHashCode());
    // Other floats hash to their bit pattern: 1.5f is 0x3FC00000, and -1.5f adds the sign bit,
    // giving 0xBFC00000.
    EXPECT_EQ(0x3FC00000, Box(1.5f)->GetHashCode());
    EXPECT_EQ(int32_t(0xBFC00000), Box(-1.5f)->GetHashCode());
    EXPECT_TRUE(Box(int32_t(7))->Equals(Box(int32_t(7))));
    EXPECT_EQ(7, Box(int32_t(7))->GetHashCode());
    EXPECT_FALSE(Box(int32_t(7))->Equals(Box(int64_t(7))));
    EXPECT_TRUE(Box(true)->Equals(Box(true)));
    EXPECT_EQ(1, Box(true)->GetHashCode());
    Node* node = New<Node>();
    EXPECT_TRUE(node->Equals(node));
    EXPECT_FALSE(node->Equals(New<Node>()));
    EXPECT_EQ(node->GetHashCode(), node->GetHashCode());
}

TEST_F(OstrelRuntime, ClassInitialiserRunsOnceAndAFailureIsReportedEachTime)
{
    EXPECT_EQ(42, Counter::Get());
    EXPECT_EQ(42, Counter::Get());
    // Stays 1 even if other code used Counter earlier in the process, because the initialiser runs
    // once per process and not per test.
    EXPECT_EQ(1, Counter::s_InitRuns);
    // Engine-facing creation answers null; managed creation raises.
    EXPECT_EQ(nullptr, ostrel_api_new_object(ClassOf<Broken>()));
    // Tries both managed routes, explicit initialisation and then allocation. The second shows
    // that an earlier failure is reported again and not taken for success.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        try
        {
            if (attempt == 0)
                ClassInit<Broken>();
            else
                ostrel_aot_new_object(ClassOf<Broken>());
            FAIL();
        }
        catch (const ManagedException& e)
        {
            EXPECT_EQ("TypeInitializationException", ClassNameOf(e));
        }
    }
}

TEST_F(OstrelRuntime, InternalCallsResolveByFullNameThenByNameCutAtParenthesis)
{
    // Bound without a parameter list although the call site declares one, so resolving it must
    // fall back to the name before the parenthesis.
    ostrel_api_add_internal_call("OstrelTests.Native::Add", reinterpret_cast<const void*>(&NativeAdd));
    EXPECT_EQ(5, s_NativeAdd(2, 3));
    EXPECT_EQ(reinterpret_cast<const void*>(&NativeAdd),
        ostrel_aot_resolve_icall("OstrelTests.Native::Add(System.Int32,System.Int32)"));
    try
    {
        // Resolution happens when the function is called, so a name with no binding raises here
        // and not at program start. The message is the full declared name.
        s_Missing();
        FAIL();
    }
    catch (const ManagedException& e)
    {
        EXPECT_EQ("MissingMethodException", ClassNameOf(e));
        EXPECT_EQ("OstrelTests.Native::Missing()", MessageOf(e));
    }
}

TEST_F(OstrelRuntime, ARebindingReachesSitesThatAlreadyCalledTheOldFunction)
{
    const auto bind = [](const char* name, int32_t (*function)(int32_t, int32_t)) {
        ostrel_api_add_internal_call(name, reinterpret_cast<const void*>(function));
    };
    bind("OstrelTests.Native::Add", &NativeAdd);
    EXPECT_EQ(5, s_NativeAdd(2, 3));
    // The name without its parameter list, then the full name, which wins over it.
    bind("OstrelTests.Native::Add", &NativeSubtract);
    // The site has already called NativeAdd, so the answer -1 shows that it doesn't go on using
    // the function it found first.
    EXPECT_EQ(-1, s_NativeAdd(2, 3));
    bind("OstrelTests.Native::Add(System.Int32,System.Int32)", &NativeAdd);
    EXPECT_EQ(5, s_NativeAdd(2, 3));
    bind("OstrelTests.Native::Add(System.Int32,System.Int32)", &NativeSubtract);
    EXPECT_EQ(-1, s_NativeAdd(2, 3));
    // Unbound, the full name falls back to the name without its parameter list.
    bind("OstrelTests.Native::Add", &NativeAdd);
    // Binding null removes the entry. It also leaves no full-name binding behind, which would
    // otherwise override the short name in any test run later in this process.
    bind("OstrelTests.Native::Add(System.Int32,System.Int32)", nullptr);
    EXPECT_EQ(5, s_NativeAdd(2, 3));
}

TEST_F(OstrelRuntime, HelperThreadRegistersWithTheCollectorWhenAttached)
{
    // Each flag starts as the opposite of what is expected, so a value the worker never wrote
    // fails the test.
    bool before = true, after = false, attached = false;
    std::thread worker([&] {
        before = ostrel_api_thread_is_registered_with_collector();
        attached = ostrel_api_thread_attach(ostrel_api_domain()) != nullptr;
        after = ostrel_api_thread_is_registered_with_collector();
        // Managed allocation and a collection while this thread is registered.
        Node* node = static_cast<Node*>(ostrel_aot_new_object(ClassOf<Node>()));
        ostrel_api_gc_collect(0);
        // Using node after the collection requires that this thread's reference kept it alive.
        node->next = node;
    });
    worker.join();
    EXPECT_FALSE(before);
    EXPECT_TRUE(attached);
    EXPECT_TRUE(after);
    EXPECT_TRUE(ostrel_api_thread_is_registered_with_collector());  // the main thread
}

TEST_F(OstrelRuntime, LivenessWalkReportsReachableObjectsOfTheFilterClass)
{
    Node* root = New<Node>();
    root->next = New<Node>();
    root->next->next = root;  // a cycle
    root->children = Array<Ref<Node>>::New(3);
    (*root->children)[0] = New<Node>();
    Square* unrelated = New<Square>();
    (void)unrelated;

    std::vector<Object*> reported;
    // The callback may get objects in batches, so it appends to the vector passed as user data.
    OstrelLivenessState* state = ostrel_api_liveness_begin(
        ClassOf<Node>(), 0,
        [](OstrelObject** objects, int count, void* user) {
            auto* out = static_cast<std::vector<Object*>*>(user);
            out->insert(out->end(), objects, objects + count);
        },
        &reported, nullptr, nullptr);
    ostrel_api_liveness_from_root(root, state);
    ostrel_api_liveness_end(state);
    // The three are root, root->next and children[0]. The cycle doesn't count root twice, the
    // array isn't a Node, its two empty elements add nothing, and the Square is neither reachable
    // nor of the filter class.
    EXPECT_EQ(3u, reported.size());
}

TEST_F(OstrelRuntime, FreeingAHandleTwiceNeverHandsOutItsSlotTwice)
{
    for (bool weak : {false, true})
    {
        Node* node = New<Node>();
        uint32_t handle = weak ? ostrel_api_gchandle_new_weak(node, false) : ostrel_api_gchandle_new(node, false);
        ostrel_api_gchandle_free(handle);
        // The second free must do nothing. If it released the slot again, the two handles made
        // below could be given the same one.
        ostrel_api_gchandle_free(handle);
        ostrel_api_gchandle_free(0xFFFFFFFFu);
        ostrel_api_gchandle_free(0x7FFFFFF0u);  // never handed out
        Node* a = New<Node>();
        Node* b = New<Node>();
        uint32_t ha = weak ? ostrel_api_gchandle_new_weak(a, false) : ostrel_api_gchandle_new(a, false);
        uint32_t hb = weak ? ostrel_api_gchandle_new_weak(b, false) : ostrel_api_gchandle_new(b, false);
        EXPECT_NE(ha, hb);
        EXPECT_EQ(a, ostrel_api_gchandle_target(ha));
        EXPECT_EQ(b, ostrel_api_gchandle_target(hb));
        EXPECT_EQ(nullptr, ostrel_api_gchandle_target(0x7FFFFFF0u));
        ostrel_api_gchandle_free(ha);
        ostrel_api_gchandle_free(hb);
    }
}

TEST_F(OstrelRuntime, StaticReferenceFieldsAreRoots)
{
    uint32_t weak = 0xFFFFFFFFu;
    // Allocates on a thread that then ends, so its stack can't keep the nodes alive by chance and
    // the static field is what holds them.
    std::thread maker([&] {
        ostrel_api_thread_attach(ostrel_api_domain());
        Node::s_Root = New<Node>();
        Node::s_Root->next = New<Node>();
        // The weak handle watches the second node, which is reachable only through s_Root->next,
        // so the collector must follow references from the static field and not just keep its
        // direct target.
        weak = ostrel_api_gchandle_new_weak(Node::s_Root->next, false);
    });
    maker.join();
    ostrel_api_gc_collect(0);
    ostrel_api_gc_collect(0);
    EXPECT_NE(nullptr, ostrel_api_gchandle_target(weak));
    EXPECT_EQ(Node::s_Root->next.Get(), ostrel_api_gchandle_target(weak));
    ostrel_api_gchandle_free(weak);
    // Static fields outlive the test, so the nodes would stay reachable for the rest of the
    // process.
    Node::s_Root = nullptr;
}

TEST_F(OstrelRuntime, TypeObjectsAnswerNamesAndRelations)
{
    TypeObject* square = TypeObjectOf<Square>();
    TypeObject* shape = TypeObjectOf<Shape>();
    auto utf8 = [](String* s) { return std::string(s->chars, s->chars + s->length); };
    EXPECT_EQ("Square", utf8(square->get_Name()));
    EXPECT_EQ("OstrelTests", utf8(square->get_Namespace()));
    EXPECT_EQ("OstrelTests.Square", utf8(square->get_FullName()));
    EXPECT_TRUE(square->IsSubclassOf(shape));
    // A class is not its own subclass, whereas IsAssignableFrom asks the question from the base's
    // side.
    EXPECT_FALSE(square->IsSubclassOf(square));
    EXPECT_TRUE(shape->IsAssignableFrom(square));
    EXPECT_FALSE(square->IsAssignableFrom(shape));
    EXPECT_TRUE(TypeObjectOf<System::Collections::IEnumerator>()->IsAssignableFrom(TypeObjectOf<CoroutineIterator>()));
    // Countdown isn't an enumerator itself; the object that Run returns is.
    EXPECT_FALSE(TypeObjectOf<System::Collections::IEnumerator>()->IsAssignableFrom(TypeObjectOf<Countdown>()));
    EXPECT_TRUE(TypeObjectOf<int32_t>()->get_IsValueType());
    // Both routes give the same type object, so types can be compared by pointer.
    EXPECT_EQ(square, New<Square>()->GetType());
    EXPECT_EQ("System.Int32[]", utf8(TypeObjectOf<Array<int32_t>>()->get_FullName()));
}

TEST_F(OstrelRuntime, DeclarationsGiveLayoutsAndStaticFields)
{
    Class* square = ClassOf<Square>();
    EXPECT_EQ(int32_t(sizeof(Square)), ostrel_api_class_instance_size(square));
    // The first field starts at 16. sides takes 4 bytes up to 20, the reference label is aligned
    // to 24, and Square's own side follows it at 32.
    EXPECT_EQ(16, ostrel_api_field_offset(ostrel_api_class_find_field(square, "sides")));
    EXPECT_EQ(24, ostrel_api_field_offset(ostrel_api_class_find_field(square, "label")));
    EXPECT_EQ(32, ostrel_api_field_offset(ostrel_api_class_find_field(square, "side")));
    Field* created = ostrel_api_class_find_field(square, "s_Created");
    ASSERT_NE(nullptr, created);
    Shape::s_Created = 7;
    int32_t value = 0;
    // Copies the value into the caller's variable, which must have the field's type; here that is
    // an int32_t.
    ostrel_api_field_static_get_value(created, &value);
    EXPECT_EQ(7, value);
    // Tests the low bit only, so other bits in the returned value don't matter.
    EXPECT_TRUE(ostrel_api_class_is_abstract(ClassOf<Shape>()) & 1);
    // A const member function is declared and invoked like any other.
    Square* four = New<Square>();
    four->sides = 4;
    OstrelException* exception = nullptr;
    Method* sides = const_cast<Method*>(MethodSlot<&Shape::Sides>::value);
    ASSERT_NE(nullptr, sides);
    // An invoked method's int32_t result comes back boxed.
    EXPECT_EQ(4, Unbox<int32_t>(ostrel_api_invoke(sides, four, nullptr, &exception)));
    // Generic instance fields follow the fixed List`1 layout.
    Class* list = ClassOf<System::Collections::Generic::List<int32_t>>();
    EXPECT_EQ(16, ostrel_api_field_offset(ostrel_api_class_find_field(list, "_items")));
    EXPECT_EQ(24, ostrel_api_field_offset(ostrel_api_class_find_field(list, "_size")));
    EXPECT_EQ(28, ostrel_api_field_offset(ostrel_api_class_find_field(list, "_version")));
}

// Several attached threads allocate, link and hold objects through handles while collections run.
TEST(OstrelRuntimeConcurrent, ThreadsAllocateAndUseHandlesDuringCollections)
{
    ASSERT_TRUE(ostrel_api_init("OSTREL Root Domain"));
    constexpr int kThreads = 3;
    constexpr int kRounds = 400;
    // Workers count failures here and the main thread asserts once after joining them.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &failures] {
            ostrel_api_thread_attach(ostrel_api_domain());
            // The last eight lists stay alive through these handles. The starting value 0xFFFFFFFF
            // is one that free ignores, so the first pass over the slots has nothing to release.
            uint32_t kept[8];
            for (uint32_t& h : kept)
                h = 0xFFFFFFFFu;
            for (int round = 0; round < kRounds; ++round)
            {
                Node* head = static_cast<Node*>(ostrel_aot_new_object(ClassOf<Node>()));
                // Adds 16 nodes in front of the first, so each list is 17 long, the length checked
                // at the end.
                for (int i = 0; i < 16; ++i)
                {
                    Node* node = static_cast<Node*>(ostrel_aot_new_object(ClassOf<Node>()));
                    node->next = head;
                    head = node;
                }
                head->children = Array<Ref<Node>>::New(4);
                uint32_t& slot = kept[round % 8];
                // The old handle goes before its slot is overwritten; otherwise its list would
                // stay rooted with no way to free it.
                ostrel_api_gchandle_free(slot);
                slot = ostrel_api_gchandle_new(head, false);
                uint32_t weak = ostrel_api_gchandle_new_weak(head, false);
                // head is held by a strong handle at this point, so a collection running on
                // another thread must not clear the weak one.
                if (ostrel_api_gchandle_target(weak) != head)
                    ++failures;
                ostrel_api_gchandle_free(weak);
                // Only the first thread collects, at rounds 0, 100, 200 and 300, while the others
                // keep allocating.
                if (t == 0 && round % 100 == 0)
                    ostrel_api_gc_collect(0);
            }
            // After 400 rounds these are the lists of rounds 392 to 399. A node reclaimed too
            // early would show as a wrong length or a broken chain.
            for (uint32_t h : kept)
            {
                Node* node = static_cast<Node*>(ostrel_api_gchandle_target(h));
                int length = 0;
                for (; node != nullptr; node = node->next.Get())
                    ++length;
                if (length != 17)
                    ++failures;
                ostrel_api_gchandle_free(h);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, failures.load());
}

// The collector's signals (its header declares them for threaded builds only).
extern "C" int GC_get_suspend_signal(void);
extern "C" int GC_get_thr_restart_signal(void);

// A thread that a collection stops while it spins (where ThreadSanitizer holds the stop signal back
// to the thread's next atomic operation) keeps its signal mask: with the stop signal blocked it would
// keep the next collection waiting. The restart signal is taken only inside the stop handler's wait.
TEST(OstrelRuntimeConcurrent, AThreadStoppedWhileItSpinsKeepsItsSignalMask)
{
    ASSERT_TRUE(ostrel_api_init("OSTREL Root Domain"));
    // 0 means starting, 1 spinning and 2 released. Each side waits for the other's step, so the
    // collection happens while the worker is in its loop.
    std::atomic<int> stage{0};
    sigset_t before;
    sigset_t after;
    std::thread spinner([&] {
        ostrel_api_thread_attach(ostrel_api_domain());
        // With a null new set the call changes nothing and just reads the current mask.
        pthread_sigmask(SIG_SETMASK, nullptr, &before);
        stage.store(1);
        while (stage.load() == 1)
        {
        }
        pthread_sigmask(SIG_SETMASK, nullptr, &after);
    });
    while (stage.load() == 0)
        std::this_thread::yield();
    ostrel_api_gc_collect(0);
    stage.store(2);
    // Must precede the checks below, because the worker writes after just before it ends.
    spinner.join();
    EXPECT_FALSE(sigismember(&after, GC_get_suspend_signal()));
    for (int signal = 1; signal < NSIG; ++signal)
    {
        if (signal == GC_get_thr_restart_signal())
            continue;
        // Compares the masks signal by signal, so a mask that was unusual from the start still
        // passes as long as the stop left it unchanged.
        EXPECT_EQ(sigismember(&before, signal), sigismember(&after, signal)) << "signal " << signal;
    }
}

namespace OstrelTests
{
    // Never declared: calling its virtual method is a programming error that stops loudly.
    struct Orphan : System::Object
    {
        OSTREL_DISPATCH(Value) int32_t ValueImpl() { return 1; }
    };
}

TEST(OstrelRuntimeDeathTest, CallingAnUndeclaredVirtualMethodStopsWithItsClassName)
{
    // This style runs the test again from its start in a new process, which suits a process that
    // already has threads; the child therefore initialises the runtime itself.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_TRUE(ostrel_api_init("OSTREL Root Domain"));
    // A real object of a declared class, so the call isn't stopped by a null target and reaches
    // the check for Orphan's missing declaration.
    Object* orphan = ostrel_aot_new_object(ClassOf<Node>());
    // The process ends with this text on its error output. No managed exception is raised that a
    // caller could catch.
    EXPECT_DEATH(static_cast<Orphan*>(orphan)->Value(), "OstrelTests::Orphan is called but not declared");
}
