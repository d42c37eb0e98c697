// The guarded JNI layer over a fake Java side that can leave an exception pending: the check turns
// it into a JavaException with Java's texts, releases what it looked up, and replaces or keeps the
// operation's own exception as it should.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/LudexEngine.AndroidJNIModule/AndroidJNI.h"
#include "Managed/LudexEngine.SharedInternalsModule/BindingAttributes.h"

using namespace LudexEngine::AndroidJNIApi;
using LudexEngine::AndroidJNIModule::AndroidJNIGuarded;

namespace
{
    // The state of the pretended Java side. SetUp makes a new one for a test, so flags and
    // recorded calls do not carry over.
    struct FakeJava
    {
        bool pending = false;
        // Makes FindClass throw a managed exception, but just for "game/Missing", so the class
        // lookups done while handling a Java exception still succeed.
        bool findClassRaises = false;
        std::string message = "java.lang.IllegalStateException: boom";
        std::string trace = "java.lang.IllegalStateException: boom\n\tat Game.start(Game.java:12)\n";
        // The recorded calls in order, with the argument where a test needs it. Asking for a
        // pending exception and looking up method IDs are not recorded.
        std::vector<std::string> calls;
    };
    FakeJava* s_Java = nullptr;

    // Narrows UTF-16 units one by one, which is exact for the ASCII texts used here; null gives an
    // empty string.
    std::string Utf8(System::String* text)
    {
        std::string out;
        for (int32_t i = 0; text != nullptr && i < text->length; ++i)
            out.push_back(char(text->chars[i]));
        return out;
    }
    void* Handle(intptr_t value)
    {
        return reinterpret_cast<void*>(value);
    }

    // 0x70 stands for the pending throwable. The string fakes compare against it, so a call on a
    // wrong object yields an empty text and fails the test.
    void* FakeExceptionOccurred()
    {
        return s_Java->pending ? Handle(0x70) : nullptr;
    }
    void FakeExceptionClear()
    {
        s_Java->calls.push_back("ExceptionClear");
        s_Java->pending = false;
    }
    void* FakeFindClass(System::String* name)
    {
        s_Java->calls.push_back("FindClass " + Utf8(name));
        if (s_Java->findClassRaises && Utf8(name) == "game/Missing")
            ostrel::ThrowNew("System", "InvalidOperationException", "raised by the operation");
        return Handle(name->length);  // a class handle that is never zero
    }
    // Serves both instance and static lookups. Adding the name's length to 0x100 keeps the ID
    // nonzero, so a lookup counts as found.
    void* FakeGetMethodID(void*, System::String* name, System::String*)
    {
        return Handle(0x100 + name->length);
    }
    System::String* FakeCallString(void* object, void*, ostrel::Array<jvalue>*)
    {
        s_Java->calls.push_back("CallStringMethod");
        return object == Handle(0x70) ? ostrel::NewString(s_Java->message.c_str()) : ostrel::NewString("");
    }
    // Stands in for the static call that turns a throwable into trace text: it must get exactly
    // one argument, the pending throwable.
    System::String* FakeCallStaticString(void*, void*, ostrel::Array<jvalue>* arguments)
    {
        s_Java->calls.push_back("CallStaticStringMethod");
        return arguments->Length() == 1 && (*arguments)[0].l.value == Handle(0x70)
            ? ostrel::NewString(s_Java->trace.c_str())
            : ostrel::NewString("");
    }
    // Records the handle in decimal, so the throwable 0x70 shows up as 112.
    void FakeDeleteLocalRef(void* reference)
    {
        s_Java->calls.push_back("DeleteLocalRef " + std::to_string(reinterpret_cast<intptr_t>(reference)));
    }
    int32_t FakeGetArrayLength(void*)
    {
        // Raises nothing itself; the error shows just as a pending exception, which is the case
        // the guarded layer has to detect after the call.
        s_Java->pending = true;  // the array was not one: Java complains
        return 0;
    }

    class AndroidJNIGuardedTest : public ::testing::Test
    {
    protected:
        // Runs once for the whole suite: the runtime has to be up before the fakes are registered
        // as internal calls under the native methods' full names.
        static void SetUpTestSuite()
        {
            ASSERT_TRUE(ostrel_api_init("AndroidJNIGuardedTests"));
            const struct
            {
                const char* name;
                const void* function;
            } natives[] = {{"LudexEngine.AndroidJNI::ExceptionOccurred", (const void*)&FakeExceptionOccurred},
                {"LudexEngine.AndroidJNI::ExceptionClear", (const void*)&FakeExceptionClear},
                {"LudexEngine.AndroidJNI::FindClass", (const void*)&FakeFindClass},
                {"LudexEngine.AndroidJNI::GetMethodID", (const void*)&FakeGetMethodID},
                {"LudexEngine.AndroidJNI::GetStaticMethodID", (const void*)&FakeGetMethodID},
                {"LudexEngine.AndroidJNI::CallStringMethod", (const void*)&FakeCallString},
                {"LudexEngine.AndroidJNI::CallStaticStringMethod", (const void*)&FakeCallStaticString},
                {"LudexEngine.AndroidJNI::DeleteLocalRef", (const void*)&FakeDeleteLocalRef},
                {"LudexEngine.AndroidJNI::GetArrayLength", (const void*)&FakeGetArrayLength}};
            for (const auto& native : natives)
                ostrel_api_add_internal_call(native.name, native.function);
        }
        void SetUp() override { s_Java = new FakeJava(); }
        void TearDown() override
        {
            delete s_Java;
            s_Java = nullptr;
        }

        // The exception the action raised, or null.
        template<typename Action>
        static System::Exception* Raised(Action&& action)
        {
            // Other C++ exceptions are not caught, so they still reach the test framework.
            try
            {
                action();
            }
            catch (const ostrel::ManagedException& exception)
            {
                return static_cast<System::Exception*>(exception.Get());
            }
            return nullptr;
        }
    };
}

TEST_F(AndroidJNIGuardedTest, APendingJavaExceptionIsClearedAndRaisedWithJavasTexts)
{
    // Nothing pending: the result comes back and nothing else is called.
    EXPECT_EQ(Handle(4), AndroidJNIGuarded::FindClass(ostrel::NewString("game")).value);
    // The fake's class handle is the length of the name, so "game" gives 4.
    EXPECT_EQ((std::vector<std::string>{"FindClass game"}), s_Java->calls);

    s_Java->calls.clear();
    System::Exception* raised = Raised([] { AndroidJNIGuarded::GetArrayLength(System::IntPtr{Handle(9)}); });
    ASSERT_NE(nullptr, raised);
    ASSERT_EQ(ostrel::ClassOf<JavaException>(), raised->klass);
    auto* java = static_cast<JavaException*>(raised);
    EXPECT_EQ(s_Java->message, Utf8(java->get_Message()));
    EXPECT_EQ(s_Java->trace, Utf8(java->mJavaStackTrace));
    // The stack trace is Java's followed directly by the managed one.
    const std::string whole = Utf8(java->get_StackTrace());
    // Position 0 means that Java's trace comes first; the next check shows that nothing stands
    // between it and the managed trace.
    EXPECT_EQ(0u, whole.find(s_Java->trace));
    EXPECT_EQ(s_Java->trace + Utf8(java->_stackTrace), whole);
    EXPECT_FALSE(s_Java->pending);
    // The exception is cleared first because JNI permits few calls while one is pending. The
    // deleted handles can be read from the fakes: 112 is the throwable 0x70, 19 the length of
    // "java/lang/Throwable" and 16 that of "android/util/Log".
    const std::vector<std::string> expected = {"ExceptionClear", "FindClass java/lang/Throwable",
        "FindClass android/util/Log", "CallStringMethod", "CallStaticStringMethod", "DeleteLocalRef 112",
        "DeleteLocalRef 19", "DeleteLocalRef 16"};
    EXPECT_EQ(expected, s_Java->calls);
}

TEST_F(AndroidJNIGuardedTest, TheOperationsOwnExceptionPropagatesUnlessJavaHasOne)
{
    // First case: the operation throws while Java has nothing pending, so its own exception must
    // come through unchanged.
    s_Java->findClassRaises = true;
    System::Exception* raised = Raised([] { AndroidJNIGuarded::FindClass(ostrel::NewString("game/Missing")); });
    ASSERT_NE(nullptr, raised);
    EXPECT_STREQ("InvalidOperationException", raised->klass->name);

    // Second case: the operation throws again, but Java now has an exception too, and the
    // JavaException takes its place.
    s_Java->pending = true;
    raised = Raised([] { AndroidJNIGuarded::FindClass(ostrel::NewString("game/Missing")); });
    ASSERT_NE(nullptr, raised);
    EXPECT_EQ(ostrel::ClassOf<JavaException>(), raised->klass);

    // A guarded delete of no reference calls nothing; of one, the raw delete without a check.
    s_Java->calls.clear();
    // A null reference must not reach the native side, so cleanup code may pass a handle that was
    // never set.
    AndroidJNIGuarded::DeleteLocalRef(System::IntPtr{nullptr});
    AndroidJNIGuarded::DeleteGlobalRef(System::IntPtr{nullptr});
    EXPECT_TRUE(s_Java->calls.empty());
    AndroidJNIGuarded::DeleteLocalRef(System::IntPtr{Handle(5)});
    EXPECT_EQ((std::vector<std::string>{"DeleteLocalRef 5"}), s_Java->calls);
}

TEST_F(AndroidJNIGuardedTest, AnEmptyJavaTraceLeavesTheManagedTraceAlone)
{
    // Here FindClass itself succeeds; the exception that was already pending is what makes the
    // guarded call raise.
    s_Java->pending = true;
    s_Java->trace.clear();
    System::Exception* raised = Raised([] { AndroidJNIGuarded::FindClass(ostrel::NewString("game")); });
    ASSERT_NE(nullptr, raised);
    auto* java = static_cast<JavaException*>(raised);
    // Java's part is empty, so the combined trace must equal the managed one with nothing put in
    // front.
    EXPECT_EQ(Utf8(java->_stackTrace), Utf8(java->get_StackTrace()));
}

// What reflection shows scripts: every member of the argument union at its start, and the header the
// natives' binding annotation names.
TEST_F(AndroidJNIGuardedTest, ReflectionShowsTheWholeArgumentUnionAndTheNativesHeader)
{
    // Names and offsets are gathered in declaration order, so the name check below also pins the
    // order of the members.
    std::vector<std::string> names;
    std::vector<int32_t> offsets;
    void* iterator = nullptr;
    while (OstrelField* field = ostrel_api_class_next_field(ostrel::ClassOf<jvalue>(), &iterator))
    {
        names.push_back(ostrel_api_field_name(field));
        offsets.push_back(ostrel_api_field_offset(field));
    }
    EXPECT_EQ((std::vector<std::string>{"z", "b", "c", "s", "i", "j", "f", "d", "l"}), names);
    // Guards offsets[0], which the next line reads.
    ASSERT_FALSE(offsets.empty());
    // A vector filled with the first offset equals the real one just when the members all share a
    // single start, which is what makes the struct a union.
    EXPECT_EQ(std::vector<int32_t>(offsets.size(), offsets[0]), offsets);

    OstrelCustomAttrInfo* info = ostrel_api_custom_attrs_of_class(ostrel::ClassOf<AndroidJNI>());
    ASSERT_NE(nullptr, info);
    auto* header = reinterpret_cast<LudexEngine::Bindings::BindingHeaderAttribute*>(
        ostrel_api_custom_attrs_get(info, ostrel::ClassOf<LudexEngine::Bindings::BindingHeaderAttribute>()));
    // The attribute is fetched before the info block is freed, and its header is read from the
    // attribute object afterwards.
    ostrel_api_custom_attrs_free(info);
    ASSERT_NE(nullptr, header);
    EXPECT_EQ("Modules/AndroidJNI/Public/AndroidJNIBindingsHelpers", Utf8(header->get_Header()));
}
