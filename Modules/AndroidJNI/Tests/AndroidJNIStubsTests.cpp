// Without a Java virtual machine every JNI native is inert; through both managed layers each answers
// its neutral value and nothing raises.
#include <gtest/gtest.h>

#include <string>

#include "Managed/LudexEngine.AndroidJNIModule/AndroidJNI.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"

using namespace LudexEngine::AndroidJNIApi;
using LudexEngine::AndroidJNIModule::AndroidJNIGuarded;

namespace
{
    // Shared setup for the suite: the runtime is started once and the JNI natives are registered
    // before a test calls them. The helpers supply managed strings, a zero handle and a made-up
    // non-zero handle.
    class AndroidJNIStubsTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            // A failed ASSERT returns from this function, so nothing is registered when the
            // runtime did not start.
            ASSERT_TRUE(ostrel_api_init("AndroidJNIStubsTests"));
            size_t registered = 0;
            // The registrations form a linked list shared with other modules. rfind with position
            // 0 can match only at the start, so this is a prefix test and entries with other names
            // are not run.
            for (const BindingRegistration* entry = GetBindingRegistrations(); entry != nullptr; entry = entry->next)
                if (std::string(entry->name).rfind("LudexEngine_AndroidJNI_", 0) == 0)
                {
                    entry->function();
                    ++registered;
                }
            // The count is exact: adding or removing a native with this prefix means changing it
            // here.
            EXPECT_EQ(85u, registered);
        }
        static System::String* Str(const char* text) { return ostrel::NewString(text); }
        static constexpr System::IntPtr kZero{nullptr};
        // A non-zero handle that points at no object. With it, a null answer cannot come from a
        // mere check for zero handles or from handing the argument back.
        static System::IntPtr Some() { return System::IntPtr{reinterpret_cast<void*>(intptr_t(0x1234))}; }
    };
}

TEST_F(AndroidJNIStubsTest, EveryOperationAnswersItsNeutralValueAndNothingRaises)
{
    // An empty array, as opposed to the null passed in some calls below; both forms of "no
    // arguments" are covered.
    ostrel::Array<jvalue>* noArguments = ostrel::Array<jvalue>::New(0);
    // Handles.
    EXPECT_EQ(nullptr, AndroidJNIGuarded::FindClass(Str("java/lang/String")).value);
    EXPECT_EQ(nullptr, AndroidJNIGuarded::GetMethodID(Some(), Str("length"), Str("()I")).value);
    EXPECT_EQ(nullptr, AndroidJNIGuarded::NewObject(Some(), Some(), noArguments).value);
    EXPECT_EQ(nullptr, AndroidJNIGuarded::NewStringFromStr(Str("text")).value);
    EXPECT_EQ(nullptr, AndroidJNI::NewString(Str("text")).value);
    EXPECT_EQ(nullptr, AndroidJNI::ExceptionOccurred().value);
    EXPECT_EQ(nullptr, AndroidJNI::NewGlobalRef(Some()).value);
    EXPECT_EQ(nullptr, AndroidJNI::PopLocalFrame(Some()).value);
    EXPECT_EQ(nullptr, AndroidJNI::NewObjectArray(3, Some(), kZero).value);
    EXPECT_EQ(nullptr, AndroidJNIGuarded::ToIntArray(ostrel::Array<int32_t>::New(4)).value);
    EXPECT_EQ(nullptr, AndroidJNIGuarded::CallStaticObjectMethod(Some(), Some(), nullptr).value);
    // Numbers and booleans.
    EXPECT_EQ(0, AndroidJNI::PushLocalFrame(10));
    EXPECT_EQ(0, AndroidJNIGuarded::GetArrayLength(Some()));
    EXPECT_EQ(0, AndroidJNIGuarded::CallIntMethod(Some(), Some(), noArguments));
    EXPECT_FALSE(AndroidJNIGuarded::CallStaticBooleanMethod(Some(), Some(), noArguments));
    EXPECT_EQ(0.0, AndroidJNIGuarded::GetStaticDoubleField(Some(), Some()));
    // Zero handles and a null argument array together still give the neutral value.
    EXPECT_EQ(u'\0', AndroidJNIGuarded::CallCharMethod(kZero, kZero, nullptr));
    EXPECT_EQ(0, AndroidJNIGuarded::GetStaticLongField(kZero, kZero));
    // Texts are new empty strings, never null; arrays in are null.
    System::String* chars = AndroidJNIGuarded::GetStringChars(kZero);
    // ASSERT rather than EXPECT, because the next line reads through the pointer.
    ASSERT_NE(nullptr, chars);
    EXPECT_EQ(0, chars->length);
    ASSERT_NE(nullptr, AndroidJNIGuarded::CallStaticStringMethod(kZero, kZero, noArguments));
    ASSERT_NE(nullptr, AndroidJNIGuarded::GetStaticStringField(kZero, kZero));
    // A zero handle here and non-zero ones in the next two lines: the answer is null for both.
    EXPECT_EQ(nullptr, AndroidJNIGuarded::FromIntArray(kZero));
    EXPECT_EQ(nullptr, AndroidJNIGuarded::FromByteArray(Some()));
    EXPECT_EQ(nullptr, AndroidJNIGuarded::FromDoubleArray(Some()));
    // Operations without a result do nothing.
    AndroidJNI::ExceptionClear();
    // These calls have no result to compare; an exception that escaped would fail the test.
    AndroidJNIGuarded::DeleteGlobalRef(Some());
    AndroidJNIGuarded::SetIntField(Some(), Some(), 3);
    AndroidJNIGuarded::SetStringField(Some(), Some(), Str("x"));
    AndroidJNIGuarded::CallVoidMethod(Some(), Some(), noArguments);
    AndroidJNIGuarded::CallStaticVoidMethod(kZero, kZero, nullptr);
    AndroidJNI::SetObjectArrayElement(Some(), 0, kZero);
}
