// The JNI object wrappers, signatures, argument arrays and proxies over the engine's inert natives
// (the wrappers have finalizers, so the collector starts its finalizer thread).
#include <gtest/gtest.h>

#include <string>

#include "Managed/LudexEngine.AndroidJNIModule/JavaObjects.h"
#include "Runtime/Export/RegistrationLists/RegistrationLists.h"
#include "Testing/LogCapture.h"

using namespace LudexEngine::AndroidJNIModule;
using LudexEngine::AndroidJNIApi::AndroidJNIHelper;
using LudexEngine::AndroidJNIApi::jvalue;

namespace JavaObjectsTests
{
    // A managed implementation of a Java interface.
    struct Counter : JavaProxy
    {
        // Both parameters are 32-bit, which the proxy test relies on: boxed 2 and 3 match, while 2
        // with a 64-bit 3 does not.
        int32_t Add(int32_t a, int32_t b) { return a + b; }
        System::String* Describe(JavaObject* value) { return ostrel::NewString(value == nullptr ? "none" : "some"); }
        // Registered as private below, yet the proxy test reaches it by name, so dispatch is not
        // limited to public methods.
        void Fail() { ostrel::ThrowNew("System", "InvalidOperationException", "counter broke"); }
    };
}

OSTREL_NAMESPACE(JavaObjectsTests, "JavaObjectsTests.dll")

OSTREL_CLASS(JavaObjectsTests::Counter, LudexEngine::AndroidJNIModule::JavaProxy)
{
    OSTREL_METHODS(Add, Describe)
    OSTREL_METHOD(Fail, Private)
}

namespace
{
    // Narrows each UTF-16 unit to one char, so the result is right for ASCII text only. A null
    // string becomes "(null)", which keeps it apart from an empty one in comparisons.
    std::string Utf8(System::String* text)
    {
        if (text == nullptr)
            return "(null)";
        std::string out;
        for (int32_t i = 0; i < text->length; ++i)
            out.push_back(char(text->chars[i]));
        return out;
    }
    System::String* Str(const char* text)
    {
        return ostrel::NewString(text);
    }
    // Builds a managed argument array in the given order and keeps null entries. Args({}) is an
    // empty array, not null; the tests use both because the wrappers accept either.
    ObjectArray* Args(std::initializer_list<System::Object*> values)
    {
        ObjectArray* args = ObjectArray::New(int64_t(values.size()));
        int64_t i = 0;
        for (System::Object* value : values)
            (*args)[i++] = value;
        return args;
    }

    // Starts the runtime and registers the natives once for the suite, and offers Raised to turn a
    // managed exception into text that can be compared.
    class JavaObjectsConcurrent : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            ASSERT_TRUE(ostrel_api_init("JavaObjectsTests"));
            RegisterAllInternalCalls();
        }
        // The class name and message of what the action raised, or "(none)".
        template<typename Action>
        static std::string Raised(Action&& action)
        {
            // Only managed exceptions are caught; another C++ exception passes through and fails
            // the test.
            try
            {
                action();
            }
            catch (const ostrel::ManagedException& exception)
            {
                auto* raised = static_cast<System::Exception*>(exception.Get());
                // The class name comes without its namespace and in front, so a test can check the
                // start of the text and leave the message open.
                return std::string(raised->klass->name) + ": " + Utf8(raised->get_Message());
            }
            return "(none)";
        }
    };
}

TEST_F(JavaObjectsConcurrent, WrappersWorkWithZeroHandlesAndNeutralResults)
{
    ostrel::Ref<JavaObject> object = ostrel::New<JavaObject>(Str("com.example.Thing"), Args({ostrel::Box(3)}));
    EXPECT_EQ(nullptr, object->GetRawObject().value);
    EXPECT_EQ(nullptr, object->GetRawClass().value);
    // A string result is empty while object and array results are null, so callers of the two
    // kinds see different neutral values.
    EXPECT_EQ("", Utf8(object->Call<System::String*>(Str("getName"), nullptr)));
    EXPECT_EQ(nullptr, object->Call<JavaObject*>(Str("getParent"), nullptr));
    EXPECT_EQ(0, object->Call<int32_t>(Str("size"), Args({})));
    EXPECT_EQ(nullptr, object->Call<System::IntPtr>(Str("peer"), Args({})).value);
    EXPECT_EQ(nullptr, object->CallStatic<ostrel::Array<int32_t>*>(Str("values"), nullptr));
    object->Call(Str("run"), nullptr);
    // Field lookups fail: the helper answers an empty signature and no field id.
    EXPECT_EQ("Exception: Field count or type signature  not found", Raised([&] {
        // The two spaces in the expected message are the places on either side of the empty
        // signature, so they must stay.
        object->GetStatic<int32_t>(Str("count"));
    }));
    EXPECT_EQ("Exception: Field data or type signature  not found", Raised([&] {
        object->Set<ostrel::Array<int32_t>*>(Str("data"), ostrel::Array<int32_t>::New(2));
    }));

    // Zero handles are refused by both constructors. Only the fact that something is raised is
    // checked, not which exception.
    EXPECT_NE("(none)", Raised([] { ostrel::New<JavaObject>(System::IntPtr{nullptr}); }));
    EXPECT_NE("(none)", Raised([] { ostrel::New<JavaClass>(System::IntPtr{nullptr}); }));
    // The cast selects the string constructor over the handle one. "NullReferenceException: " is
    // 22 + 2 = 24 characters, so substr leaves the message itself out of the comparison.
    EXPECT_EQ("NullReferenceException: ", Raised([] {
        ostrel::New<JavaClass>(static_cast<System::String*>(nullptr));
    }).substr(0, 24));
    // Disposing twice must not raise. Afterwards the object can no longer be used: each of the two
    // calls below raises.
    object->Dispose();
    object->Dispose();
    // A find result of 0 means that the text starts with the class name; "(none)" would give npos
    // and fail.
    EXPECT_EQ(0u, Raised([&] { object->GetRawObject(); }).find("NullReferenceException"));
    EXPECT_EQ(0u, Raised([&] { object->Call<int32_t>(Str("size"), nullptr); }).find("NullReferenceException"));
}

TEST_F(JavaObjectsConcurrent, SignaturesFollowTheValuesAndTypes)
{
    // Opened before the first signature is built, so that the counts below cover all the warnings
    // of this test.
    LogCapture log;
    const struct
    {
        // A null is signed as a plain Object. An unsigned int has no Java counterpart here and
        // gives an empty signature without raising. A type object gives the signature of the type
        // it names, while a JavaClass instance is signed as a Class.
        System::Object* value;
        const char* signature;
    } cases[] = {{nullptr, "Ljava/lang/Object;"}, {ostrel::Box(int32_t(1)), "I"}, {ostrel::Box(true), "Z"},
        {ostrel::Box(int8_t(1)), "B"}, {ostrel::Box(int16_t(1)), "S"}, {ostrel::Box(int64_t(1)), "J"},
        {ostrel::Box(1.0f), "F"}, {ostrel::Box(1.0), "D"}, {ostrel::Box(u'x'), "C"}, {ostrel::Box(uint32_t(1)), ""},
        {Str("text"), "Ljava/lang/String;"}, {ostrel::Array<int32_t>::New(1), "[I"},
        {ostrel::Array<ostrel::Ref<System::String>>::New(1), "[Ljava/lang/String;"},
        {ostrel::TypeObjectOf<JavaObject>(), "Ljava/lang/Object;"},
        {ostrel::TypeObjectOf<JavaClass>(), "Ljava/lang/Class;"},
        {ostrel::TypeObjectOf<JavaRunnable>(), "Ljava/lang/Runnable;"},
        {ostrel::New<JavaClass>(Str("java.lang.String")), "Ljava/lang/Class;"}};
    // The expected signature is streamed into the failure message to identify the row that failed.
    for (const auto& c : cases)
        EXPECT_EQ(c.signature, Utf8(_AndroidJNIHelper::BuildSignature(c.value))) << c.signature;
    EXPECT_EQ(0u, log.CountOfType(LogType_Warning));
    // A byte travels as a Java byte after the deprecation warning.
    EXPECT_EQ("B", Utf8(_AndroidJNIHelper::BuildSignature(ostrel::Box(uint8_t(200)))));
    // Still the same capture: none after the table, one after the byte, so the byte alone caused
    // it.
    EXPECT_EQ(1u, log.CountOfType(LogType_Warning));

    EXPECT_EQ("(ILjava/lang/String;Ljava/lang/Object;)Z",
        Utf8(_AndroidJNIHelper::MethodSignature(Args({ostrel::Box(1), Str("a"), nullptr}), ostrel::ClassOf<bool>())));
    // A null return class means void.
    EXPECT_EQ("()V", Utf8(_AndroidJNIHelper::MethodSignature(Args({}), nullptr)));
    // An object of a class without a Java mapping raises, unlike the unsigned int above.
    EXPECT_NE("(none)", Raised([] { _AndroidJNIHelper::BuildSignature(ostrel::New<System::Collections::Stack>()); }));
}

TEST_F(JavaObjectsConcurrent, ArgumentArraysTakeEachValueInItsSlot)
{
    LogCapture log;
    // One value for each slot kind, with a null and an unsupported primitive among them, to show
    // that neither shifts the values after it.
    ObjectArray* args = Args({ostrel::Box(int32_t(-7)), ostrel::Box(true), ostrel::Box(uint8_t(200)), ostrel::Box(u'q'),
        ostrel::Box(1.5f), ostrel::Box(int64_t(1) << 40), nullptr, ostrel::Box(uint16_t(9)), Str("text")});
    ostrel::Array<jvalue>* slots = AndroidJNIHelper::BuildArgumentArray(args);
    // ASSERT, because the lines below index up to slot 8.
    ASSERT_EQ(9, slots->Length());
    EXPECT_EQ(-7, (*slots)[0].i);
    EXPECT_TRUE((*slots)[1].z);
    // As a signed byte, 200 reads as 200 - 256 = -56.
    EXPECT_EQ(int8_t(200), (*slots)[2].b);  // the same bits
    EXPECT_EQ(u'q', (*slots)[3].c);
    EXPECT_EQ(1.5f, (*slots)[4].f);
    // 2 to the power of 40 does not fit in 32 bits, so the check fails if the value is stored
    // through the int member.
    EXPECT_EQ(int64_t(1) << 40, (*slots)[5].j);
    // Read through the 64-bit member, so the check covers eight bytes of the slot and not just a
    // narrow part.
    EXPECT_EQ(0, (*slots)[6].j);
    EXPECT_EQ(0, (*slots)[7].j);              // other primitives stay zero
    EXPECT_EQ(nullptr, (*slots)[8].l.value);  // the inert string conversion
    // Only the byte warns; the dropped uint16_t in slot 7 does so silently.
    EXPECT_EQ(1u, log.CountOfType(LogType_Warning));
    AndroidJNIHelper::ReleaseArgumentArray(args, slots);
    EXPECT_NE("(none)", Raised([] {
        AndroidJNIHelper::BuildArgumentArray(Args({ostrel::New<System::Collections::Stack>()}));
    }));
}

TEST_F(JavaObjectsConcurrent, ProxiesDispatchByNameAndExactParameterTypes)
{
    ostrel::Ref<JavaObjectsTests::Counter> counter = ostrel::New<JavaObjectsTests::Counter>(Str("com.example.Counter"));
    // The result is boxed for Java (a Java Integer; inert here).
    JavaObject* sum = counter->InvokeWithArguments(Str("Add"), Args({ostrel::Box(2), ostrel::Box(3)}));
    ASSERT_NE(nullptr, sum);
    // The sum 5 cannot be read back through inert natives, so the test checks only that a wrapper
    // of exactly this class came back.
    EXPECT_EQ(ostrel::ClassOf<JavaObject>(), sum->klass);
    // A null argument matches a JavaObject parameter; no argument array reaches a method without any.
    EXPECT_NE(nullptr, counter->InvokeWithArguments(Str("Describe"), Args({nullptr})));
    // No exact match: reported to Java, and the answer is null without raising.
    EXPECT_EQ(nullptr, counter->InvokeWithArguments(Str("Add"), Args({ostrel::Box(2), ostrel::Box(int64_t(3))})));
    // An unknown name with a null argument array takes the same path as a mismatch: a null answer
    // and no exception.
    EXPECT_EQ(nullptr, counter->InvokeWithArguments(Str("Missing"), nullptr));
    // A method that raises: a reflection invocation error with the raised one inside.
    try
    {
        counter->InvokeWithArguments(Str("Fail"), Args({}));
        // Without this line the test would pass if nothing were raised, since the checks sit in
        // the catch block.
        ADD_FAILURE() << "nothing raised";
    }
    catch (const ostrel::ManagedException& exception)
    {
        auto* raised = static_cast<System::Exception*>(exception.Get());
        EXPECT_STREQ("TargetInvocationException", raised->klass->name);
        // ASSERT, because the next line reads the inner exception's message.
        ASSERT_NE(nullptr, raised->get_InnerException());
        EXPECT_EQ("counter broke", Utf8(raised->get_InnerException()->get_Message()));
        // The outer message names the class without its namespace; the parentheses are empty
        // because no arguments were passed.
        EXPECT_EQ("Invocation of Counter.Fail() failed", Utf8(raised->get_Message()));
    }
    // On this platform the proxy's Java object is never made.
    EXPECT_EQ(nullptr, counter->GetRawProxy().value);
    // With zero handles for both the method name and the arguments, the entry used for calls from
    // Java answers a zero handle and does not raise.
    EXPECT_EQ(nullptr,
        _AndroidJNIHelper::DispatchProxyCall(counter, System::IntPtr{nullptr}, System::IntPtr{nullptr}).value);
}
