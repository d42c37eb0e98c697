#include "Managed/LudexEngine.AndroidJNIModule/AndroidJNI.h"

#include <type_traits>

namespace LudexEngine::AndroidJNIModule
{
    using AndroidJNIApi::AndroidJNI;
    using AndroidJNIApi::JavaException;

    namespace
    {
        // The operation, then the pending-exception check whether it returned or raised: the check's
        // exception replaces the operation's, else the operation's propagates.
        template<typename Operation>
        auto Guarded(Operation&& operation) -> decltype(operation())
        {
            using Result = decltype(operation());
            if constexpr (std::is_void_v<Result>)
            {
                try
                {
                    operation();
                }
                catch (...)
                {
                    AndroidJNIGuarded::ThrowPendingJavaException();
                    throw;
                }
                AndroidJNIGuarded::ThrowPendingJavaException();
            }
            else
            {
                Result result{};
                try
                {
                    result = operation();
                }
                catch (...)
                {
                    AndroidJNIGuarded::ThrowPendingJavaException();
                    throw;
                }
                AndroidJNIGuarded::ThrowPendingJavaException();
                return result;
            }
        }
    }

    void AndroidJNIGuarded::ThrowPendingJavaException()
    {
        const System::IntPtr throwable = AndroidJNI::ExceptionOccurred();
        if (throwable.value == nullptr)
            return;
        AndroidJNI::ExceptionClear();
        const System::IntPtr throwableClass = AndroidJNI::FindClass(ostrel::NewString("java/lang/Throwable"));
        const System::IntPtr logClass = AndroidJNI::FindClass(ostrel::NewString("android/util/Log"));
        auto release = [&] {
            DeleteLocalRef(throwable);
            DeleteLocalRef(throwableClass);
            DeleteLocalRef(logClass);
        };
        try
        {
            const System::IntPtr toText = AndroidJNI::GetMethodID(throwableClass, ostrel::NewString("toString"),
                ostrel::NewString("()Ljava/lang/String;"));
            const System::IntPtr traceText = AndroidJNI::GetStaticMethodID(logClass,
                ostrel::NewString("getStackTraceString"),
                ostrel::NewString("(Ljava/lang/Throwable;)Ljava/lang/String;"));
            System::String* message = AndroidJNI::CallStringMethod(throwable, toText, ostrel::Array<jvalue>::New(0));
            ostrel::Array<jvalue>* arguments = ostrel::Array<jvalue>::New(1);
            (*arguments)[0].l = throwable;
            System::String* trace = AndroidJNI::CallStaticStringMethod(logClass, traceText, arguments);
            ostrel::Throw(ostrel::New<JavaException>(message, trace));
        }
        catch (...)
        {
            release();
            throw;
        }
    }

    System::IntPtr AndroidJNIGuarded::FindClass(System::String* a0)
    {
        return Guarded([&] { return AndroidJNI::FindClass(a0); });
    }

    System::IntPtr AndroidJNIGuarded::FromReflectedMethod(System::IntPtr a0)
    {
        return Guarded([&] { return AndroidJNI::FromReflectedMethod(a0); });
    }

    System::IntPtr AndroidJNIGuarded::GetObjectClass(System::IntPtr a0)
    {
        return Guarded([&] { return AndroidJNI::GetObjectClass(a0); });
    }

    System::IntPtr AndroidJNIGuarded::GetMethodID(System::IntPtr a0, System::String* a1, System::String* a2)
    {
        return Guarded([&] { return AndroidJNI::GetMethodID(a0, a1, a2); });
    }

    System::IntPtr AndroidJNIGuarded::GetStaticMethodID(System::IntPtr a0, System::String* a1, System::String* a2)
    {
        return Guarded([&] { return AndroidJNI::GetStaticMethodID(a0, a1, a2); });
    }

    System::IntPtr AndroidJNIGuarded::GetFieldID(System::IntPtr a0, System::String* a1, System::String* a2)
    {
        return Guarded([&] { return AndroidJNI::GetFieldID(a0, a1, a2); });
    }

    System::IntPtr AndroidJNIGuarded::GetStaticFieldID(System::IntPtr a0, System::String* a1, System::String* a2)
    {
        return Guarded([&] { return AndroidJNI::GetStaticFieldID(a0, a1, a2); });
    }

    void AndroidJNIGuarded::DeleteGlobalRef(System::IntPtr a0)
    {
        if (a0.value != nullptr)
            AndroidJNI::DeleteGlobalRef(a0);
    }

    void AndroidJNIGuarded::DeleteWeakGlobalRef(System::IntPtr a0)
    {
        if (a0.value != nullptr)
            AndroidJNI::DeleteWeakGlobalRef(a0);
    }

    void AndroidJNIGuarded::DeleteLocalRef(System::IntPtr a0)
    {
        if (a0.value != nullptr)
            AndroidJNI::DeleteLocalRef(a0);
    }

    System::IntPtr AndroidJNIGuarded::NewObject(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2)
    {
        return Guarded([&] { return AndroidJNI::NewObject(a0, a1, a2); });
    }

    System::IntPtr AndroidJNIGuarded::NewStringFromStr(System::String* a0)
    {
        return Guarded([&] { return AndroidJNI::NewStringFromStr(a0); });
    }

    System::String* AndroidJNIGuarded::GetStringChars(System::IntPtr a0)
    {
        return Guarded([&] { return AndroidJNI::GetStringChars(a0); });
    }

    System::String* AndroidJNIGuarded::CallStringMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2)
    {
        return Guarded([&] { return AndroidJNI::CallStringMethod(a0, a1, a2); });
    }

    System::IntPtr AndroidJNIGuarded::CallObjectMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2)
    {
        return Guarded([&] { return AndroidJNI::CallObjectMethod(a0, a1, a2); });
    }

    int32_t AndroidJNIGuarded::CallIntMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2)
    {
        return Guarded([&] { return AndroidJNI::CallIntMethod(a0, a1, a2); });
    }

    bool AndroidJNIGuarded::CallBooleanMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2)
    {
        return Guarded([&] { return AndroidJNI::CallBooleanMethod(a0, a1, a2); });
    }

    int16_t AndroidJNIGuarded::CallShortMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2)
    {
        return Guarded([&] { return AndroidJNI::CallShortMethod(a0, a1, a2); });
    }

    int8_t AndroidJNIGuarded::CallSByteMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2)
    {
        return Guarded([&] { return AndroidJNI::CallSByteMethod(a0, a1, a2); });
    }

    char16_t AndroidJNIGuarded::CallCharMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2)
    {
        return Guarded([&] { return AndroidJNI::CallCharMethod(a0, a1, a2); });
    }

    float AndroidJNIGuarded::CallFloatMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2)
    {
        return Guarded([&] { return AndroidJNI::CallFloatMethod(a0, a1, a2); });
    }

    double AndroidJNIGuarded::CallDoubleMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2)
    {
        return Guarded([&] { return AndroidJNI::CallDoubleMethod(a0, a1, a2); });
    }

    int64_t AndroidJNIGuarded::CallLongMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2)
    {
        return Guarded([&] { return AndroidJNI::CallLongMethod(a0, a1, a2); });
    }

    void AndroidJNIGuarded::CallVoidMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2)
    {
        Guarded([&] { return AndroidJNI::CallVoidMethod(a0, a1, a2); });
    }

    System::String* AndroidJNIGuarded::CallStaticStringMethod(System::IntPtr a0, System::IntPtr a1,
        ostrel::Array<jvalue>* a2)
    {
        return Guarded([&] { return AndroidJNI::CallStaticStringMethod(a0, a1, a2); });
    }

    System::IntPtr AndroidJNIGuarded::CallStaticObjectMethod(System::IntPtr a0, System::IntPtr a1,
        ostrel::Array<jvalue>* a2)
    {
        return Guarded([&] { return AndroidJNI::CallStaticObjectMethod(a0, a1, a2); });
    }

    int32_t AndroidJNIGuarded::CallStaticIntMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2)
    {
        return Guarded([&] { return AndroidJNI::CallStaticIntMethod(a0, a1, a2); });
    }

    bool AndroidJNIGuarded::CallStaticBooleanMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2)
    {
        return Guarded([&] { return AndroidJNI::CallStaticBooleanMethod(a0, a1, a2); });
    }

    int16_t AndroidJNIGuarded::CallStaticShortMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2)
    {
        return Guarded([&] { return AndroidJNI::CallStaticShortMethod(a0, a1, a2); });
    }

    int8_t AndroidJNIGuarded::CallStaticSByteMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2)
    {
        return Guarded([&] { return AndroidJNI::CallStaticSByteMethod(a0, a1, a2); });
    }

    char16_t AndroidJNIGuarded::CallStaticCharMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2)
    {
        return Guarded([&] { return AndroidJNI::CallStaticCharMethod(a0, a1, a2); });
    }

    float AndroidJNIGuarded::CallStaticFloatMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2)
    {
        return Guarded([&] { return AndroidJNI::CallStaticFloatMethod(a0, a1, a2); });
    }

    double AndroidJNIGuarded::CallStaticDoubleMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2)
    {
        return Guarded([&] { return AndroidJNI::CallStaticDoubleMethod(a0, a1, a2); });
    }

    int64_t AndroidJNIGuarded::CallStaticLongMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2)
    {
        return Guarded([&] { return AndroidJNI::CallStaticLongMethod(a0, a1, a2); });
    }

    void AndroidJNIGuarded::CallStaticVoidMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2)
    {
        Guarded([&] { return AndroidJNI::CallStaticVoidMethod(a0, a1, a2); });
    }

    void AndroidJNIGuarded::SetStringField(System::IntPtr a0, System::IntPtr a1, System::String* a2)
    {
        Guarded([&] { return AndroidJNI::SetStringField(a0, a1, a2); });
    }

    void AndroidJNIGuarded::SetObjectField(System::IntPtr a0, System::IntPtr a1, System::IntPtr a2)
    {
        Guarded([&] { return AndroidJNI::SetObjectField(a0, a1, a2); });
    }

    void AndroidJNIGuarded::SetBooleanField(System::IntPtr a0, System::IntPtr a1, bool a2)
    {
        Guarded([&] { return AndroidJNI::SetBooleanField(a0, a1, a2); });
    }

    void AndroidJNIGuarded::SetSByteField(System::IntPtr a0, System::IntPtr a1, int8_t a2)
    {
        Guarded([&] { return AndroidJNI::SetSByteField(a0, a1, a2); });
    }

    void AndroidJNIGuarded::SetCharField(System::IntPtr a0, System::IntPtr a1, char16_t a2)
    {
        Guarded([&] { return AndroidJNI::SetCharField(a0, a1, a2); });
    }

    void AndroidJNIGuarded::SetShortField(System::IntPtr a0, System::IntPtr a1, int16_t a2)
    {
        Guarded([&] { return AndroidJNI::SetShortField(a0, a1, a2); });
    }

    void AndroidJNIGuarded::SetIntField(System::IntPtr a0, System::IntPtr a1, int32_t a2)
    {
        Guarded([&] { return AndroidJNI::SetIntField(a0, a1, a2); });
    }

    void AndroidJNIGuarded::SetLongField(System::IntPtr a0, System::IntPtr a1, int64_t a2)
    {
        Guarded([&] { return AndroidJNI::SetLongField(a0, a1, a2); });
    }

    void AndroidJNIGuarded::SetFloatField(System::IntPtr a0, System::IntPtr a1, float a2)
    {
        Guarded([&] { return AndroidJNI::SetFloatField(a0, a1, a2); });
    }

    void AndroidJNIGuarded::SetDoubleField(System::IntPtr a0, System::IntPtr a1, double a2)
    {
        Guarded([&] { return AndroidJNI::SetDoubleField(a0, a1, a2); });
    }

    System::String* AndroidJNIGuarded::GetStaticStringField(System::IntPtr a0, System::IntPtr a1)
    {
        return Guarded([&] { return AndroidJNI::GetStaticStringField(a0, a1); });
    }

    System::IntPtr AndroidJNIGuarded::GetStaticObjectField(System::IntPtr a0, System::IntPtr a1)
    {
        return Guarded([&] { return AndroidJNI::GetStaticObjectField(a0, a1); });
    }

    bool AndroidJNIGuarded::GetStaticBooleanField(System::IntPtr a0, System::IntPtr a1)
    {
        return Guarded([&] { return AndroidJNI::GetStaticBooleanField(a0, a1); });
    }

    int8_t AndroidJNIGuarded::GetStaticSByteField(System::IntPtr a0, System::IntPtr a1)
    {
        return Guarded([&] { return AndroidJNI::GetStaticSByteField(a0, a1); });
    }

    char16_t AndroidJNIGuarded::GetStaticCharField(System::IntPtr a0, System::IntPtr a1)
    {
        return Guarded([&] { return AndroidJNI::GetStaticCharField(a0, a1); });
    }

    int16_t AndroidJNIGuarded::GetStaticShortField(System::IntPtr a0, System::IntPtr a1)
    {
        return Guarded([&] { return AndroidJNI::GetStaticShortField(a0, a1); });
    }

    int32_t AndroidJNIGuarded::GetStaticIntField(System::IntPtr a0, System::IntPtr a1)
    {
        return Guarded([&] { return AndroidJNI::GetStaticIntField(a0, a1); });
    }

    int64_t AndroidJNIGuarded::GetStaticLongField(System::IntPtr a0, System::IntPtr a1)
    {
        return Guarded([&] { return AndroidJNI::GetStaticLongField(a0, a1); });
    }

    float AndroidJNIGuarded::GetStaticFloatField(System::IntPtr a0, System::IntPtr a1)
    {
        return Guarded([&] { return AndroidJNI::GetStaticFloatField(a0, a1); });
    }

    double AndroidJNIGuarded::GetStaticDoubleField(System::IntPtr a0, System::IntPtr a1)
    {
        return Guarded([&] { return AndroidJNI::GetStaticDoubleField(a0, a1); });
    }

    System::IntPtr AndroidJNIGuarded::ToBooleanArray(ostrel::Array<bool>* a0)
    {
        return Guarded([&] { return AndroidJNI::ToBooleanArray(a0); });
    }

    System::IntPtr AndroidJNIGuarded::ToByteArray(ostrel::Array<uint8_t>* a0)
    {
        return Guarded([&] { return AndroidJNI::ToByteArray(a0); });
    }

    System::IntPtr AndroidJNIGuarded::ToSByteArray(ostrel::Array<int8_t>* a0)
    {
        return Guarded([&] { return AndroidJNI::ToSByteArray(a0); });
    }

    System::IntPtr AndroidJNIGuarded::ToCharArray(ostrel::Array<char16_t>* a0)
    {
        return Guarded([&] { return AndroidJNI::ToCharArray(a0); });
    }

    System::IntPtr AndroidJNIGuarded::ToShortArray(ostrel::Array<int16_t>* a0)
    {
        return Guarded([&] { return AndroidJNI::ToShortArray(a0); });
    }

    System::IntPtr AndroidJNIGuarded::ToIntArray(ostrel::Array<int32_t>* a0)
    {
        return Guarded([&] { return AndroidJNI::ToIntArray(a0); });
    }

    System::IntPtr AndroidJNIGuarded::ToLongArray(ostrel::Array<int64_t>* a0)
    {
        return Guarded([&] { return AndroidJNI::ToLongArray(a0); });
    }

    System::IntPtr AndroidJNIGuarded::ToFloatArray(ostrel::Array<float>* a0)
    {
        return Guarded([&] { return AndroidJNI::ToFloatArray(a0); });
    }

    System::IntPtr AndroidJNIGuarded::ToDoubleArray(ostrel::Array<double>* a0)
    {
        return Guarded([&] { return AndroidJNI::ToDoubleArray(a0); });
    }

    System::IntPtr AndroidJNIGuarded::ToObjectArray(ostrel::Array<System::IntPtr>* a0, System::IntPtr a1)
    {
        return Guarded([&] { return AndroidJNI::ToObjectArray(a0, a1); });
    }

    ostrel::Array<bool>* AndroidJNIGuarded::FromBooleanArray(System::IntPtr a0)
    {
        return Guarded([&] { return AndroidJNI::FromBooleanArray(a0); });
    }

    ostrel::Array<uint8_t>* AndroidJNIGuarded::FromByteArray(System::IntPtr a0)
    {
        return Guarded([&] { return AndroidJNI::FromByteArray(a0); });
    }

    ostrel::Array<int8_t>* AndroidJNIGuarded::FromSByteArray(System::IntPtr a0)
    {
        return Guarded([&] { return AndroidJNI::FromSByteArray(a0); });
    }

    ostrel::Array<char16_t>* AndroidJNIGuarded::FromCharArray(System::IntPtr a0)
    {
        return Guarded([&] { return AndroidJNI::FromCharArray(a0); });
    }

    ostrel::Array<int16_t>* AndroidJNIGuarded::FromShortArray(System::IntPtr a0)
    {
        return Guarded([&] { return AndroidJNI::FromShortArray(a0); });
    }

    ostrel::Array<int32_t>* AndroidJNIGuarded::FromIntArray(System::IntPtr a0)
    {
        return Guarded([&] { return AndroidJNI::FromIntArray(a0); });
    }

    ostrel::Array<int64_t>* AndroidJNIGuarded::FromLongArray(System::IntPtr a0)
    {
        return Guarded([&] { return AndroidJNI::FromLongArray(a0); });
    }

    ostrel::Array<float>* AndroidJNIGuarded::FromFloatArray(System::IntPtr a0)
    {
        return Guarded([&] { return AndroidJNI::FromFloatArray(a0); });
    }

    ostrel::Array<double>* AndroidJNIGuarded::FromDoubleArray(System::IntPtr a0)
    {
        return Guarded([&] { return AndroidJNI::FromDoubleArray(a0); });
    }

    int32_t AndroidJNIGuarded::GetArrayLength(System::IntPtr a0)
    {
        return Guarded([&] { return AndroidJNI::GetArrayLength(a0); });
    }

    System::IntPtr AndroidJNIGuarded::GetObjectArrayElement(System::IntPtr a0, int32_t a1)
    {
        return Guarded([&] { return AndroidJNI::GetObjectArrayElement(a0, a1); });
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::AndroidJNIModule::AndroidJNIGuarded, System::Object, Sealed)
{
    OSTREL_METHOD(FindClass)
    OSTREL_METHOD(FromReflectedMethod)
    OSTREL_METHOD(GetObjectClass)
    OSTREL_METHOD(GetMethodID)
    OSTREL_METHOD(GetStaticMethodID)
    OSTREL_METHOD(GetFieldID)
    OSTREL_METHOD(GetStaticFieldID)
    OSTREL_METHOD(DeleteGlobalRef)
    OSTREL_METHOD(DeleteWeakGlobalRef)
    OSTREL_METHOD(DeleteLocalRef)
    OSTREL_METHOD(NewObject)
    OSTREL_METHOD(NewStringFromStr)
    OSTREL_METHOD(GetStringChars)
    OSTREL_METHOD(CallStringMethod)
    OSTREL_METHOD(CallObjectMethod)
    OSTREL_METHOD(CallIntMethod)
    OSTREL_METHOD(CallBooleanMethod)
    OSTREL_METHOD(CallShortMethod)
    OSTREL_METHOD(CallSByteMethod)
    OSTREL_METHOD(CallCharMethod)
    OSTREL_METHOD(CallFloatMethod)
    OSTREL_METHOD(CallDoubleMethod)
    OSTREL_METHOD(CallLongMethod)
    OSTREL_METHOD(CallVoidMethod)
    OSTREL_METHOD(CallStaticStringMethod)
    OSTREL_METHOD(CallStaticObjectMethod)
    OSTREL_METHOD(CallStaticIntMethod)
    OSTREL_METHOD(CallStaticBooleanMethod)
    OSTREL_METHOD(CallStaticShortMethod)
    OSTREL_METHOD(CallStaticSByteMethod)
    OSTREL_METHOD(CallStaticCharMethod)
    OSTREL_METHOD(CallStaticFloatMethod)
    OSTREL_METHOD(CallStaticDoubleMethod)
    OSTREL_METHOD(CallStaticLongMethod)
    OSTREL_METHOD(CallStaticVoidMethod)
    OSTREL_METHOD(SetStringField)
    OSTREL_METHOD(SetObjectField)
    OSTREL_METHOD(SetBooleanField)
    OSTREL_METHOD(SetSByteField)
    OSTREL_METHOD(SetCharField)
    OSTREL_METHOD(SetShortField)
    OSTREL_METHOD(SetIntField)
    OSTREL_METHOD(SetLongField)
    OSTREL_METHOD(SetFloatField)
    OSTREL_METHOD(SetDoubleField)
    OSTREL_METHOD(GetStaticStringField)
    OSTREL_METHOD(GetStaticObjectField)
    OSTREL_METHOD(GetStaticBooleanField)
    OSTREL_METHOD(GetStaticSByteField)
    OSTREL_METHOD(GetStaticCharField)
    OSTREL_METHOD(GetStaticShortField)
    OSTREL_METHOD(GetStaticIntField)
    OSTREL_METHOD(GetStaticLongField)
    OSTREL_METHOD(GetStaticFloatField)
    OSTREL_METHOD(GetStaticDoubleField)
    OSTREL_METHOD(ToBooleanArray)
    OSTREL_METHOD(ToByteArray)
    OSTREL_METHOD(ToSByteArray)
    OSTREL_METHOD(ToCharArray)
    OSTREL_METHOD(ToShortArray)
    OSTREL_METHOD(ToIntArray)
    OSTREL_METHOD(ToLongArray)
    OSTREL_METHOD(ToFloatArray)
    OSTREL_METHOD(ToDoubleArray)
    OSTREL_METHOD(ToObjectArray)
    OSTREL_METHOD(FromBooleanArray)
    OSTREL_METHOD(FromByteArray)
    OSTREL_METHOD(FromSByteArray)
    OSTREL_METHOD(FromCharArray)
    OSTREL_METHOD(FromShortArray)
    OSTREL_METHOD(FromIntArray)
    OSTREL_METHOD(FromLongArray)
    OSTREL_METHOD(FromFloatArray)
    OSTREL_METHOD(FromDoubleArray)
    OSTREL_METHOD(GetArrayLength)
    OSTREL_METHOD(GetObjectArrayElement)
    OSTREL_METHOD(ThrowPendingJavaException)
}
// clang-format on
