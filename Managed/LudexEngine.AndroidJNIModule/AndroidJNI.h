// "LudexEngine.AndroidJNIModule.dll", its lowest layers: AndroidJNI gives scripts the Java Native
// Interface one internal call an operation; AndroidJNIGuarded runs the same operations and turns a
// Java exception left pending into a JavaException. There is no Java virtual machine on this
// platform: the natives are inert (zero handles and numbers, empty texts, null arrays).
#pragma once

#include "Managed/Corlib/Corlib.h"

// Managed namespace "LudexEngine".
namespace LudexEngine::AndroidJNIApi
{
    // The JNI argument union: every member at offset 0.
    struct jvalue
    {
        union
        {
            bool z;
            int8_t b;
            char16_t c;
            int16_t s;
            int32_t i;
            int64_t j;
            float f;
            double d;
            System::IntPtr l;
        };
    };
    static_assert(sizeof(jvalue) == 8, "a jvalue is 8 bytes");

    struct AndroidJNI : System::Object
    {
        static System::IntPtr FindClass(System::String* a0);
        static System::IntPtr FromReflectedMethod(System::IntPtr a0);
        static System::IntPtr GetObjectClass(System::IntPtr a0);
        static System::IntPtr GetMethodID(System::IntPtr a0, System::String* a1, System::String* a2);
        static System::IntPtr GetStaticMethodID(System::IntPtr a0, System::String* a1, System::String* a2);
        static System::IntPtr GetFieldID(System::IntPtr a0, System::String* a1, System::String* a2);
        static System::IntPtr GetStaticFieldID(System::IntPtr a0, System::String* a1, System::String* a2);
        static System::IntPtr ExceptionOccurred();
        static void ExceptionClear();
        static int32_t PushLocalFrame(int32_t a0);
        static System::IntPtr PopLocalFrame(System::IntPtr a0);
        static System::IntPtr NewGlobalRef(System::IntPtr a0);
        static System::IntPtr NewWeakGlobalRef(System::IntPtr a0);
        static System::IntPtr NewLocalRef(System::IntPtr a0);
        static void DeleteGlobalRef(System::IntPtr a0);
        static void DeleteWeakGlobalRef(System::IntPtr a0);
        static void DeleteLocalRef(System::IntPtr a0);
        static System::IntPtr NewObject(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static System::IntPtr NewStringFromStr(System::String* a0);
        static System::String* GetStringChars(System::IntPtr a0);
        static System::String* CallStringMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static System::IntPtr CallObjectMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static int32_t CallIntMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static bool CallBooleanMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static int16_t CallShortMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static int8_t CallSByteMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static char16_t CallCharMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static float CallFloatMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static double CallDoubleMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static int64_t CallLongMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static void CallVoidMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static System::String* CallStaticStringMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static System::IntPtr CallStaticObjectMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static int32_t CallStaticIntMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static bool CallStaticBooleanMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static int16_t CallStaticShortMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static int8_t CallStaticSByteMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static char16_t CallStaticCharMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static float CallStaticFloatMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static double CallStaticDoubleMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static int64_t CallStaticLongMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static void CallStaticVoidMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static void SetStringField(System::IntPtr a0, System::IntPtr a1, System::String* a2);
        static void SetObjectField(System::IntPtr a0, System::IntPtr a1, System::IntPtr a2);
        static void SetBooleanField(System::IntPtr a0, System::IntPtr a1, bool a2);
        static void SetSByteField(System::IntPtr a0, System::IntPtr a1, int8_t a2);
        static void SetCharField(System::IntPtr a0, System::IntPtr a1, char16_t a2);
        static void SetShortField(System::IntPtr a0, System::IntPtr a1, int16_t a2);
        static void SetIntField(System::IntPtr a0, System::IntPtr a1, int32_t a2);
        static void SetLongField(System::IntPtr a0, System::IntPtr a1, int64_t a2);
        static void SetFloatField(System::IntPtr a0, System::IntPtr a1, float a2);
        static void SetDoubleField(System::IntPtr a0, System::IntPtr a1, double a2);
        static System::String* GetStaticStringField(System::IntPtr a0, System::IntPtr a1);
        static System::IntPtr GetStaticObjectField(System::IntPtr a0, System::IntPtr a1);
        static bool GetStaticBooleanField(System::IntPtr a0, System::IntPtr a1);
        static int8_t GetStaticSByteField(System::IntPtr a0, System::IntPtr a1);
        static char16_t GetStaticCharField(System::IntPtr a0, System::IntPtr a1);
        static int16_t GetStaticShortField(System::IntPtr a0, System::IntPtr a1);
        static int32_t GetStaticIntField(System::IntPtr a0, System::IntPtr a1);
        static int64_t GetStaticLongField(System::IntPtr a0, System::IntPtr a1);
        static float GetStaticFloatField(System::IntPtr a0, System::IntPtr a1);
        static double GetStaticDoubleField(System::IntPtr a0, System::IntPtr a1);
        static System::IntPtr ToBooleanArray(ostrel::Array<bool>* a0);
        static System::IntPtr ToByteArray(ostrel::Array<uint8_t>* a0);
        static System::IntPtr ToSByteArray(ostrel::Array<int8_t>* a0);
        static System::IntPtr ToCharArray(ostrel::Array<char16_t>* a0);
        static System::IntPtr ToShortArray(ostrel::Array<int16_t>* a0);
        static System::IntPtr ToIntArray(ostrel::Array<int32_t>* a0);
        static System::IntPtr ToLongArray(ostrel::Array<int64_t>* a0);
        static System::IntPtr ToFloatArray(ostrel::Array<float>* a0);
        static System::IntPtr ToDoubleArray(ostrel::Array<double>* a0);
        static System::IntPtr ToObjectArray(ostrel::Array<System::IntPtr>* a0, System::IntPtr a1);
        static ostrel::Array<bool>* FromBooleanArray(System::IntPtr a0);
        static ostrel::Array<uint8_t>* FromByteArray(System::IntPtr a0);
        static ostrel::Array<int8_t>* FromSByteArray(System::IntPtr a0);
        static ostrel::Array<char16_t>* FromCharArray(System::IntPtr a0);
        static ostrel::Array<int16_t>* FromShortArray(System::IntPtr a0);
        static ostrel::Array<int32_t>* FromIntArray(System::IntPtr a0);
        static ostrel::Array<int64_t>* FromLongArray(System::IntPtr a0);
        static ostrel::Array<float>* FromFloatArray(System::IntPtr a0);
        static ostrel::Array<double>* FromDoubleArray(System::IntPtr a0);
        static int32_t GetArrayLength(System::IntPtr a0);
        static System::IntPtr NewObjectArray(int32_t a0, System::IntPtr a1, System::IntPtr a2);
        static System::IntPtr GetObjectArrayElement(System::IntPtr a0, int32_t a1);
        static void SetObjectArrayElement(System::IntPtr a0, int32_t a1, System::IntPtr a2);
        // The same internal call as NewStringFromStr.
        static System::IntPtr NewString(System::String* a0);
    };

    // A Java exception that was pending after a guarded operation, with Java's text of it.
    struct JavaException : System::Exception
    {
        ostrel::Ref<System::String> mJavaStackTrace;

        void _ctor(System::String* message, System::String* javaStackTrace);
        // The Java stack trace followed directly by the managed one.
        System::String* get_StackTrace();
    };
}

// Managed namespace "LudexEngine.AndroidJNIModule".
namespace LudexEngine::AndroidJNIModule
{
    using AndroidJNIApi::jvalue;

    struct AndroidJNIGuarded : System::Object
    {
        static System::IntPtr FindClass(System::String* a0);
        static System::IntPtr FromReflectedMethod(System::IntPtr a0);
        static System::IntPtr GetObjectClass(System::IntPtr a0);
        static System::IntPtr GetMethodID(System::IntPtr a0, System::String* a1, System::String* a2);
        static System::IntPtr GetStaticMethodID(System::IntPtr a0, System::String* a1, System::String* a2);
        static System::IntPtr GetFieldID(System::IntPtr a0, System::String* a1, System::String* a2);
        static System::IntPtr GetStaticFieldID(System::IntPtr a0, System::String* a1, System::String* a2);
        static void DeleteGlobalRef(System::IntPtr a0);
        static void DeleteWeakGlobalRef(System::IntPtr a0);
        static void DeleteLocalRef(System::IntPtr a0);
        static System::IntPtr NewObject(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static System::IntPtr NewStringFromStr(System::String* a0);
        static System::String* GetStringChars(System::IntPtr a0);
        static System::String* CallStringMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static System::IntPtr CallObjectMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static int32_t CallIntMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static bool CallBooleanMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static int16_t CallShortMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static int8_t CallSByteMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static char16_t CallCharMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static float CallFloatMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static double CallDoubleMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static int64_t CallLongMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static void CallVoidMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static System::String* CallStaticStringMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static System::IntPtr CallStaticObjectMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static int32_t CallStaticIntMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static bool CallStaticBooleanMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static int16_t CallStaticShortMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static int8_t CallStaticSByteMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static char16_t CallStaticCharMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static float CallStaticFloatMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static double CallStaticDoubleMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static int64_t CallStaticLongMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static void CallStaticVoidMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2);
        static void SetStringField(System::IntPtr a0, System::IntPtr a1, System::String* a2);
        static void SetObjectField(System::IntPtr a0, System::IntPtr a1, System::IntPtr a2);
        static void SetBooleanField(System::IntPtr a0, System::IntPtr a1, bool a2);
        static void SetSByteField(System::IntPtr a0, System::IntPtr a1, int8_t a2);
        static void SetCharField(System::IntPtr a0, System::IntPtr a1, char16_t a2);
        static void SetShortField(System::IntPtr a0, System::IntPtr a1, int16_t a2);
        static void SetIntField(System::IntPtr a0, System::IntPtr a1, int32_t a2);
        static void SetLongField(System::IntPtr a0, System::IntPtr a1, int64_t a2);
        static void SetFloatField(System::IntPtr a0, System::IntPtr a1, float a2);
        static void SetDoubleField(System::IntPtr a0, System::IntPtr a1, double a2);
        static System::String* GetStaticStringField(System::IntPtr a0, System::IntPtr a1);
        static System::IntPtr GetStaticObjectField(System::IntPtr a0, System::IntPtr a1);
        static bool GetStaticBooleanField(System::IntPtr a0, System::IntPtr a1);
        static int8_t GetStaticSByteField(System::IntPtr a0, System::IntPtr a1);
        static char16_t GetStaticCharField(System::IntPtr a0, System::IntPtr a1);
        static int16_t GetStaticShortField(System::IntPtr a0, System::IntPtr a1);
        static int32_t GetStaticIntField(System::IntPtr a0, System::IntPtr a1);
        static int64_t GetStaticLongField(System::IntPtr a0, System::IntPtr a1);
        static float GetStaticFloatField(System::IntPtr a0, System::IntPtr a1);
        static double GetStaticDoubleField(System::IntPtr a0, System::IntPtr a1);
        static System::IntPtr ToBooleanArray(ostrel::Array<bool>* a0);
        static System::IntPtr ToByteArray(ostrel::Array<uint8_t>* a0);
        static System::IntPtr ToSByteArray(ostrel::Array<int8_t>* a0);
        static System::IntPtr ToCharArray(ostrel::Array<char16_t>* a0);
        static System::IntPtr ToShortArray(ostrel::Array<int16_t>* a0);
        static System::IntPtr ToIntArray(ostrel::Array<int32_t>* a0);
        static System::IntPtr ToLongArray(ostrel::Array<int64_t>* a0);
        static System::IntPtr ToFloatArray(ostrel::Array<float>* a0);
        static System::IntPtr ToDoubleArray(ostrel::Array<double>* a0);
        static System::IntPtr ToObjectArray(ostrel::Array<System::IntPtr>* a0, System::IntPtr a1);
        static ostrel::Array<bool>* FromBooleanArray(System::IntPtr a0);
        static ostrel::Array<uint8_t>* FromByteArray(System::IntPtr a0);
        static ostrel::Array<int8_t>* FromSByteArray(System::IntPtr a0);
        static ostrel::Array<char16_t>* FromCharArray(System::IntPtr a0);
        static ostrel::Array<int16_t>* FromShortArray(System::IntPtr a0);
        static ostrel::Array<int32_t>* FromIntArray(System::IntPtr a0);
        static ostrel::Array<int64_t>* FromLongArray(System::IntPtr a0);
        static ostrel::Array<float>* FromFloatArray(System::IntPtr a0);
        static ostrel::Array<double>* FromDoubleArray(System::IntPtr a0);
        static int32_t GetArrayLength(System::IntPtr a0);
        static System::IntPtr GetObjectArrayElement(System::IntPtr a0, int32_t a1);

        // Clears a pending Java exception and raises it as a JavaException; nothing when none is pending.
        static void ThrowPendingJavaException();
    };
}
