// Array conversions of Java object wrappers over a fake Java side that hands out distinct global
// references, as Java does: the element class is the first element's class handle, or Java's
// Object class once another handle shows (the wrappers' finalizers start the collector's thread).
#include <gtest/gtest.h>

#include <vector>

#include "Managed/LudexEngine.AndroidJNIModule/JavaObjects.h"

using namespace LudexEngine::AndroidJNIModule;
using LudexEngine::AndroidJNIApi::AndroidJNIHelper;

namespace
{
    // Rises with each new global reference, so two references to the same Java object get
    // different values and cannot be matched by comparing handles.
    intptr_t s_NextGlobal = 0x1000;
    // Set together with s_LastSlots by the latest array conversion, so the checks must follow the
    // conversion they are about.
    void* s_LastElementClass = nullptr;
    std::vector<void*> s_LastSlots;

    // A null local reference gives null and uses up no number, as in JNI.
    void* FakeNewGlobalRef(void* local)
    {
        return local == nullptr ? nullptr : reinterpret_cast<void*>(s_NextGlobal++);
    }
    void FakeDeleteRef(void*) {}
    void* FakeGetObjectClass(void*)
    {
        return reinterpret_cast<void*>(intptr_t(0x500));  // every object of one Java class
    }
    // The length of the name identifies the class: "java/lang/Object" has 16 characters and gives
    // 0x910, apart from the 0x500 used for object classes.
    void* FakeFindClass(System::String* name)
    {
        return reinterpret_cast<void*>(intptr_t(0x900 + name->length));
    }
    void* FakeExceptionOccurred()
    {
        return nullptr;
    }
    void* FakeToObjectArray(ostrel::Array<System::IntPtr>* slots, void* elementClass)
    {
        s_LastElementClass = elementClass;
        s_LastSlots.clear();
        for (int64_t i = 0; i < slots->Length(); ++i)
            s_LastSlots.push_back((*slots)[i].value);
        // A fixed handle that the test expects back from ToJavaArray, showing that the native
        // result is passed through.
        return reinterpret_cast<void*>(intptr_t(0x77));
    }

    class JavaArraysConcurrent : public ::testing::Test
    {
    protected:
        // The fakes must be registered before the first wrapper is built, since making one already
        // asks for global references.
        static void SetUpTestSuite()
        {
            ASSERT_TRUE(ostrel_api_init("JavaArraysTests"));
            const struct
            {
                const char* name;
                const void* function;
            } natives[] = {{"LudexEngine.AndroidJNI::NewGlobalRef", (const void*)&FakeNewGlobalRef},
                {"LudexEngine.AndroidJNI::DeleteGlobalRef", (const void*)&FakeDeleteRef},
                {"LudexEngine.AndroidJNI::DeleteLocalRef", (const void*)&FakeDeleteRef},
                {"LudexEngine.AndroidJNI::GetObjectClass", (const void*)&FakeGetObjectClass},
                {"LudexEngine.AndroidJNI::FindClass", (const void*)&FakeFindClass},
                {"LudexEngine.AndroidJNI::ExceptionOccurred", (const void*)&FakeExceptionOccurred},
                {"LudexEngine.AndroidJNI::ToObjectArray", (const void*)&FakeToObjectArray}};
            for (const auto& native : natives)
                ostrel_api_add_internal_call(native.name, native.function);
        }
        static System::IntPtr Handle(intptr_t value) { return System::IntPtr{reinterpret_cast<void*>(value)}; }
    };
}

TEST_F(JavaArraysConcurrent, TheElementClassIsTheFirstClassHandleUntilAnotherShows)
{
    void* const objectClass = reinterpret_cast<void*>(intptr_t(0x900 + 16));  // "java/lang/Object"
    JavaObject* first = ostrel::New<JavaObject>(Handle(0x10));
    JavaObject* second = ostrel::New<JavaObject>(Handle(0x20));  // the same Java class, another global reference

    // Slot 0 keeps its initial null, so the element class has to come from the first element that
    // is present, here in slot 1.
    auto* one = ostrel::Array<ostrel::Ref<JavaObject>>::New(2);
    (*one)[1] = first;  // a null element leaves its slot zero
    EXPECT_EQ(reinterpret_cast<void*>(intptr_t(0x77)), AndroidJNIHelper::ToJavaArray(one).value);
    EXPECT_EQ(first->GetRawClass().value, s_LastElementClass);
    EXPECT_EQ((std::vector<void*>{nullptr, first->GetRawObject().value}), s_LastSlots);

    auto* two = ostrel::Array<ostrel::Ref<JavaObject>>::New(2);
    (*two)[0] = first;
    (*two)[1] = second;
    AndroidJNIHelper::ToJavaArray(two);
    // Both objects report the Java class 0x500, yet their wrappers hold separate global references
    // to it. The handles differ, so the conversion falls back to Java's Object class.
    EXPECT_NE(first->GetRawClass().value, second->GetRawClass().value);
    EXPECT_EQ(objectClass, s_LastElementClass);

    // The same wrapper twice gives the same class handle twice, so the specific element class is
    // kept and no fallback happens.
    auto* same = ostrel::Array<ostrel::Ref<JavaObject>>::New(2);
    (*same)[0] = first;
    (*same)[1] = first;
    AndroidJNIHelper::ToJavaArray(same);
    EXPECT_EQ(first->GetRawClass().value, s_LastElementClass);
}
