// What the Java object classes' sources share: the Java classes they name and small helpers.
#pragma once

#include <initializer_list>
#include <string>

#include "Managed/LudexEngine.AndroidJNIModule/JavaObjects.h"

namespace LudexEngine::AndroidJNIModule
{
    using AndroidJNIApi::AndroidJNIHelper;
    using G = AndroidJNIGuarded;
    using System::IntPtr;
    using System::String;

    constexpr IntPtr kNone{nullptr};

    // The Java classes the conversions name.
    constexpr const char* kJavaObjectClass = "java/lang/Object";
    constexpr const char* kJavaStringClass = "java/lang/String";
    constexpr const char* kJavaRunnableInterface = "java/lang/Runnable";
    constexpr const char* kReflectionHelper = "com/ludex3d/player/JniReflection";
    // The boxing classes, in the order of the primitive kinds below.
    struct BoxingClass
    {
        const char* javaName;  // dotted, as the class's name query answers
        const char* valueMethod;
        const char* valueSignature;
    };
    constexpr BoxingClass kIntegerBox{"java.lang.Integer", "intValue", "()I"};
    constexpr BoxingClass kBooleanBox{"java.lang.Boolean", "booleanValue", "()Z"};
    constexpr BoxingClass kByteBox{"java.lang.Byte", "byteValue", "()B"};
    constexpr BoxingClass kShortBox{"java.lang.Short", "shortValue", "()S"};
    constexpr BoxingClass kLongBox{"java.lang.Long", "longValue", "()J"};
    constexpr BoxingClass kFloatBox{"java.lang.Float", "floatValue", "()F"};
    constexpr BoxingClass kDoubleBox{"java.lang.Double", "doubleValue", "()D"};
    constexpr BoxingClass kCharacterBox{"java.lang.Character", "charValue", "()C"};

    inline String* Str(const char* text)
    {
        return ostrel::NewString(text);
    }
    inline std::string Utf8(String* text)
    {
        std::string out;
        for (int32_t i = 0; text != nullptr && i < text->length; ++i)
        {
            const char16_t unit = text->chars[i];
            out.push_back(unit < 0x80 ? char(unit) : '?');  // class names and signatures are ASCII
        }
        return out;
    }
    inline bool IsZero(IntPtr handle)
    {
        return handle.value == nullptr;
    }
    template<typename T>
    bool IsExactly(ostrel::Class* klass)
    {
        return klass == ostrel::ClassOf<T>();
    }
    template<typename T>
    bool Derives(ostrel::Class* klass)
    {
        return klass != nullptr && ostrel_api_class_has_ancestor(klass, ostrel::ClassOf<T>());
    }
    inline bool IsArrayClass(ostrel::Class* klass)
    {
        return klass != nullptr && klass->IsArray();
    }
    inline ObjectArray* OneArgument(System::Object* value)
    {
        ObjectArray* args = ObjectArray::New(1);
        (*args)[0] = value;
        return args;
    }
    inline ObjectArray* NoArguments()
    {
        return ObjectArray::New(0);
    }
    inline String* ReplaceDots(String* name)
    {
        std::string text = Utf8(name);
        for (char& c : text)
            if (c == '.')
                c = '/';
        return Str(text.c_str());
    }
    // A static helper call whose Java strings are released when it ends, also when it raises.
    template<typename Call>
    auto WithJavaStrings(std::initializer_list<String*> texts, Call&& call)
    {
        IntPtr strings[4] = {};
        size_t count = 0;
        for (String* text : texts)
            strings[count++] = G::NewStringFromStr(text);
        struct Release
        {
            IntPtr* strings;
            size_t count;
            ~Release()
            {
                for (size_t i = 0; i < count; ++i)
                    G::DeleteLocalRef(strings[i]);
            }
        } release{strings, count};
        return call(strings);
    }
    // The class name of a Java object, through its class query and the class's name query.
    inline String* JavaClassNameOf(JavaObject* object)
    {
        ostrel::Ref<JavaObject> javaClass = object->Call<JavaObject*>(Str("getClass"), NoArguments());
        struct Dispose
        {
            JavaObject* javaClass;
            ~Dispose()
            {
                if (javaClass != nullptr)
                    javaClass->Dispose();
            }
        } dispose{javaClass.Get()};
        if (javaClass.Get() == nullptr)
            return Str("");
        return javaClass->Call<String*>(Str("getName"), NoArguments());
    }
}
