// The scripting backend tests' assembly declared in C++ (structs, enums, attributes, an interface, classes with
// fields and natives) and the fixture that starts the runtime once and finds their classes.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Managed/Corlib/Corlib.h"
#include "Runtime/Export/RegistrationLists/RegistrationLists.h"
#include "Runtime/ScriptingBackend/Ostrel/ScriptingHandles_Ostrel.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/ScriptingBackend/ScriptingArguments.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/TextUtil.h"

// Declares the types that tests look up by name and the fixture helpers that turn the results back
// into C++ values. The suite set-up starts the runtime and stores the test assembly's image in
// s_Image, which Find searches, so Find is of use only after set-up has succeeded. Corlib takes
// its image from ScriptingApi instead and does not read s_Image. The remaining helpers cast
// without checking, so the caller must name the right type or field.
#define TESTS_DLL "ScriptingTests.dll"

namespace ScriptingTests
{
    using ostrel::Ref;

    // Native half of the test assembly's raising internal call.
    int32_t NativeRaise(int32_t value);

    struct Vector2
    {
        float x;
        float y;
    };

    enum class Mode : int32_t
    {
        Off = 0,
        // The values leave a gap: On is the second enumerator but its value is 3, so position and
        // value cannot be swapped unnoticed.
        On = 3,
    };

    struct MarkerAttribute : System::Attribute
    {
    };

    struct RequiresAttribute : System::Attribute
    {
        Ref<System::Type> required;
        int32_t order;
    };

    struct IRunner : System::Object
    {
        OSTREL_DISPATCH(Run) int32_t RunImpl(int32_t steps);
    };

    struct Base : System::Object
    {
        int32_t baseValue;
        Ref<Base> other;

        void _ctor() {}
        // The result depends on the instance: with baseValue 10, Add(1, 2) gives 13.
        int32_t Add(int32_t a, int32_t b) { return a + b + baseValue; }
        static int32_t Pick(int32_t value) { return value * 2; }
        int32_t PickInstance() { return baseValue; }
        OSTREL_DISPATCH(Describe) System::String* DescribeImpl() { return ostrel::NewString("base"); }
        void FailWith(System::String* message)
        {
            System::Exception* ex = ostrel::New<System::InvalidOperationException>(message);
            s_FailLine = __LINE__ + 1;
            ostrel::Throw(ex);
        }
        static inline int s_FailLine = 0;
        int32_t OtherValue() { return other->baseValue; }
        // For v = {1, 2} and factor 3 the result is (1 + 2) * 3 = 9.
        float Scale(Vector2 v, float factor) { return (v.x + v.y) * factor; }
        void Fill(int32_t& out) { out = 77; }
        void Produce(ostrel::Out<Ref<System::String>> text) { *text = ostrel::NewString("made"); }
        System::String* Echo(System::String* text) { return text; }
        // Any value other than On gives On, so an undeclared value such as 7 also becomes 3.
        Mode Flip(Mode mode) { return mode == Mode::On ? Mode::Off : Mode::On; }
        Vector2 Swap(Vector2 v) { return Vector2{v.y, v.x}; }
        int32_t CallNative(int32_t value);
    };

    struct Derived : Base
    {
        int32_t derivedValue;
        // The text differs from Base's, so the returned string shows which implementation ran.
        System::String* DescribeImpl() { return ostrel::NewString("derived"); }
        int32_t Run(int32_t steps) { return steps + derivedValue; }
    };

    struct Outer : System::Object
    {
        struct Inner : System::Object
        {
            int32_t depth;
        };
    };

    // Every element type a field can have.
    struct AllFields : System::Object
    {
        bool b;
        char16_t c;
        int8_t i1;
        uint8_t u1;
        int16_t i2;
        uint16_t u2;
        int32_t i4;
        uint32_t u4;
        int64_t i8;
        uint64_t u8;
        float r4;
        double r8;
        Ref<System::String> s;
        ostrel::IntPtr ptr;
        Vector2 v;
        Mode mode;
        Ref<System::Object> obj;
        Ref<Base> cls;
        Ref<ostrel::Array<int32_t>> arr;
        Ref<System::Collections::Generic::List<int32_t>> list;
    };

    struct Ticker : System::Object
    {
        int32_t count;
        // The count rises before each yield and is tested again on resume. From 0 it yields three
        // times, with count at 1, 2 and 3, and the next resume ends it; a count that starts at 3
        // or more yields nothing.
        ostrel::Coroutine Tick()
        {
            while (count < 3)
            {
                ++count;
                co_yield nullptr;
            }
        }
    };

    class ScriptingApiTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            // A failed ASSERT returns from this function, so the image is not looked up when the
            // runtime did not start.
            ASSERT_TRUE(ostrel_api_init("OSTREL Root Domain"));
            s_Image = FromOstrel(ostrel_api_assembly_image(ostrel_api_find_assembly(TESTS_DLL)));
            ASSERT_NE(nullptr, s_Image);
        }

        static ScriptingClassPtr Find(const char* name)
        {
            return ScriptingApi::FindClassInImage(s_Image, "ScriptingTests", name);
        }
        static ScriptingClassPtr Corlib(const char* ns, const char* name)
        {
            return ScriptingApi::FindClassInImage(ScriptingApi::CorlibImage(), ns, name);
        }
        static std::string Str(ScriptingObjectPtr string)
        {
            core::string text = ScriptingApi::StringToUTF8(static_cast<ScriptingStringPtr>(string));
            // The size is passed along so that text with a zero character inside is not cut short
            // there.
            return std::string(text.c_str(), text.size());
        }
        static std::string FieldString(ScriptingObjectPtr object, const char* field)
        {
            // The field is looked up on the object's own class, and the result is not tested here,
            // so the name must exist.
            ScriptingFieldPtr f = ScriptingApi::ClassFindField(ScriptingApi::ObjectClass(object), field);
            // The offset is added to the object's address in bytes, and the slot found there is
            // read as a reference, so the field must hold a string and not a value type.
            return Str(
                *reinterpret_cast<ScriptingObjectPtr*>(reinterpret_cast<char*>(object) + ScriptingApi::FieldOffset(f)));
        }
        // Returns a copy of the boxed value; T must match its type and size.
        template<typename T>
        static T UnboxAs(ScriptingObjectPtr boxed)
        {
            return *static_cast<T*>(ScriptingApi::ObjectUnbox(boxed));
        }
        template<typename T>
        static T* AsManaged(ScriptingObjectPtr object)
        {
            return static_cast<T*>(ToOstrel(object));
        }

        // Being inline, this is one variable shared by every source file that includes the header.
        static inline ScriptingImagePtr s_Image = nullptr;
    };
}
