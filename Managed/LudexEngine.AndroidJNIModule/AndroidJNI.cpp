#include "Managed/LudexEngine.AndroidJNIModule/AndroidJNI.h"

#include <type_traits>

#include "Managed/LudexEngine.SharedInternalsModule/BindingAttributes.h"

namespace LudexEngine::AndroidJNIApi
{
    namespace
    {
        OSTREL_ICALL(s_FindClass, "LudexEngine.AndroidJNI::FindClass(System.String)", System::IntPtr(System::String*))
        OSTREL_ICALL(s_FromReflectedMethod, "LudexEngine.AndroidJNI::FromReflectedMethod(System.IntPtr)",
            System::IntPtr(System::IntPtr))
        OSTREL_ICALL(s_GetObjectClass, "LudexEngine.AndroidJNI::GetObjectClass(System.IntPtr)",
            System::IntPtr(System::IntPtr))
        OSTREL_ICALL(s_GetMethodID, "LudexEngine.AndroidJNI::GetMethodID(System.IntPtr,System.String,System.String)",
            System::IntPtr(System::IntPtr, System::String*, System::String*))
        OSTREL_ICALL(s_GetStaticMethodID,
            "LudexEngine.AndroidJNI::GetStaticMethodID(System.IntPtr,System.String,System.String)",
            System::IntPtr(System::IntPtr, System::String*, System::String*))
        OSTREL_ICALL(s_GetFieldID, "LudexEngine.AndroidJNI::GetFieldID(System.IntPtr,System.String,System.String)",
            System::IntPtr(System::IntPtr, System::String*, System::String*))
        OSTREL_ICALL(s_GetStaticFieldID,
            "LudexEngine.AndroidJNI::GetStaticFieldID(System.IntPtr,System.String,System.String)",
            System::IntPtr(System::IntPtr, System::String*, System::String*))
        OSTREL_ICALL(s_ExceptionOccurred, "LudexEngine.AndroidJNI::ExceptionOccurred()", System::IntPtr())
        OSTREL_ICALL(s_ExceptionClear, "LudexEngine.AndroidJNI::ExceptionClear()", void())
        OSTREL_ICALL(s_PushLocalFrame, "LudexEngine.AndroidJNI::PushLocalFrame(System.Int32)", int32_t(int32_t))
        OSTREL_ICALL(s_PopLocalFrame, "LudexEngine.AndroidJNI::PopLocalFrame(System.IntPtr)",
            System::IntPtr(System::IntPtr))
        OSTREL_ICALL(s_NewGlobalRef, "LudexEngine.AndroidJNI::NewGlobalRef(System.IntPtr)",
            System::IntPtr(System::IntPtr))
        OSTREL_ICALL(s_NewWeakGlobalRef, "LudexEngine.AndroidJNI::NewWeakGlobalRef(System.IntPtr)",
            System::IntPtr(System::IntPtr))
        OSTREL_ICALL(s_NewLocalRef, "LudexEngine.AndroidJNI::NewLocalRef(System.IntPtr)",
            System::IntPtr(System::IntPtr))
        OSTREL_ICALL(s_DeleteGlobalRef, "LudexEngine.AndroidJNI::DeleteGlobalRef(System.IntPtr)", void(System::IntPtr))
        OSTREL_ICALL(s_DeleteWeakGlobalRef, "LudexEngine.AndroidJNI::DeleteWeakGlobalRef(System.IntPtr)",
            void(System::IntPtr))
        OSTREL_ICALL(s_DeleteLocalRef, "LudexEngine.AndroidJNI::DeleteLocalRef(System.IntPtr)", void(System::IntPtr))
        OSTREL_ICALL(s_NewObject, "LudexEngine.AndroidJNI::NewObject(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])",
            System::IntPtr(System::IntPtr, System::IntPtr, ostrel::Array<jvalue>*))
        OSTREL_ICALL(s_NewStringFromStr, "LudexEngine.AndroidJNI::NewStringFromStr(System.String)",
            System::IntPtr(System::String*))
        OSTREL_ICALL(s_GetStringChars, "LudexEngine.AndroidJNI::GetStringChars(System.IntPtr)",
            System::String*(System::IntPtr))
        OSTREL_ICALL(s_CallStringMethod,
            "LudexEngine.AndroidJNI::CallStringMethod(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])",
            System::String*(System::IntPtr, System::IntPtr, ostrel::Array<jvalue>*))
        OSTREL_ICALL(s_CallObjectMethod,
            "LudexEngine.AndroidJNI::CallObjectMethod(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])",
            System::IntPtr(System::IntPtr, System::IntPtr, ostrel::Array<jvalue>*))
        OSTREL_ICALL(s_CallIntMethod,
            "LudexEngine.AndroidJNI::CallIntMethod(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])",
            int32_t(System::IntPtr, System::IntPtr, ostrel::Array<jvalue>*))
        OSTREL_ICALL(s_CallBooleanMethod,
            "LudexEngine.AndroidJNI::CallBooleanMethod(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])",
            bool(System::IntPtr, System::IntPtr, ostrel::Array<jvalue>*))
        OSTREL_ICALL(s_CallShortMethod,
            "LudexEngine.AndroidJNI::CallShortMethod(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])",
            int16_t(System::IntPtr, System::IntPtr, ostrel::Array<jvalue>*))
        OSTREL_ICALL(s_CallSByteMethod,
            "LudexEngine.AndroidJNI::CallSByteMethod(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])",
            int8_t(System::IntPtr, System::IntPtr, ostrel::Array<jvalue>*))
        OSTREL_ICALL(s_CallCharMethod,
            "LudexEngine.AndroidJNI::CallCharMethod(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])",
            char16_t(System::IntPtr, System::IntPtr, ostrel::Array<jvalue>*))
        OSTREL_ICALL(s_CallFloatMethod,
            "LudexEngine.AndroidJNI::CallFloatMethod(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])",
            float(System::IntPtr, System::IntPtr, ostrel::Array<jvalue>*))
        OSTREL_ICALL(s_CallDoubleMethod,
            "LudexEngine.AndroidJNI::CallDoubleMethod(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])",
            double(System::IntPtr, System::IntPtr, ostrel::Array<jvalue>*))
        OSTREL_ICALL(s_CallLongMethod,
            "LudexEngine.AndroidJNI::CallLongMethod(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])",
            int64_t(System::IntPtr, System::IntPtr, ostrel::Array<jvalue>*))
        OSTREL_ICALL(s_CallVoidMethod,
            "LudexEngine.AndroidJNI::CallVoidMethod(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])",
            void(System::IntPtr, System::IntPtr, ostrel::Array<jvalue>*))
        OSTREL_ICALL(s_CallStaticStringMethod,
            "LudexEngine.AndroidJNI::CallStaticStringMethod(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])",
            System::String*(System::IntPtr, System::IntPtr, ostrel::Array<jvalue>*))
        OSTREL_ICALL(s_CallStaticObjectMethod,
            "LudexEngine.AndroidJNI::CallStaticObjectMethod(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])",
            System::IntPtr(System::IntPtr, System::IntPtr, ostrel::Array<jvalue>*))
        OSTREL_ICALL(s_CallStaticIntMethod,
            "LudexEngine.AndroidJNI::CallStaticIntMethod(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])",
            int32_t(System::IntPtr, System::IntPtr, ostrel::Array<jvalue>*))
        OSTREL_ICALL(s_CallStaticBooleanMethod,
            "LudexEngine.AndroidJNI::CallStaticBooleanMethod(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])",
            bool(System::IntPtr, System::IntPtr, ostrel::Array<jvalue>*))
        OSTREL_ICALL(s_CallStaticShortMethod,
            "LudexEngine.AndroidJNI::CallStaticShortMethod(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])",
            int16_t(System::IntPtr, System::IntPtr, ostrel::Array<jvalue>*))
        OSTREL_ICALL(s_CallStaticSByteMethod,
            "LudexEngine.AndroidJNI::CallStaticSByteMethod(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])",
            int8_t(System::IntPtr, System::IntPtr, ostrel::Array<jvalue>*))
        OSTREL_ICALL(s_CallStaticCharMethod,
            "LudexEngine.AndroidJNI::CallStaticCharMethod(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])",
            char16_t(System::IntPtr, System::IntPtr, ostrel::Array<jvalue>*))
        OSTREL_ICALL(s_CallStaticFloatMethod,
            "LudexEngine.AndroidJNI::CallStaticFloatMethod(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])",
            float(System::IntPtr, System::IntPtr, ostrel::Array<jvalue>*))
        OSTREL_ICALL(s_CallStaticDoubleMethod,
            "LudexEngine.AndroidJNI::CallStaticDoubleMethod(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])",
            double(System::IntPtr, System::IntPtr, ostrel::Array<jvalue>*))
        OSTREL_ICALL(s_CallStaticLongMethod,
            "LudexEngine.AndroidJNI::CallStaticLongMethod(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])",
            int64_t(System::IntPtr, System::IntPtr, ostrel::Array<jvalue>*))
        OSTREL_ICALL(s_CallStaticVoidMethod,
            "LudexEngine.AndroidJNI::CallStaticVoidMethod(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])",
            void(System::IntPtr, System::IntPtr, ostrel::Array<jvalue>*))
        OSTREL_ICALL(s_SetStringField,
            "LudexEngine.AndroidJNI::SetStringField(System.IntPtr,System.IntPtr,System.String)",
            void(System::IntPtr, System::IntPtr, System::String*))
        OSTREL_ICALL(s_SetObjectField,
            "LudexEngine.AndroidJNI::SetObjectField(System.IntPtr,System.IntPtr,System.IntPtr)",
            void(System::IntPtr, System::IntPtr, System::IntPtr))
        OSTREL_ICALL(s_SetBooleanField,
            "LudexEngine.AndroidJNI::SetBooleanField(System.IntPtr,System.IntPtr,System.Boolean)",
            void(System::IntPtr, System::IntPtr, bool))
        OSTREL_ICALL(s_SetSByteField, "LudexEngine.AndroidJNI::SetSByteField(System.IntPtr,System.IntPtr,System.SByte)",
            void(System::IntPtr, System::IntPtr, int8_t))
        OSTREL_ICALL(s_SetCharField, "LudexEngine.AndroidJNI::SetCharField(System.IntPtr,System.IntPtr,System.Char)",
            void(System::IntPtr, System::IntPtr, char16_t))
        OSTREL_ICALL(s_SetShortField, "LudexEngine.AndroidJNI::SetShortField(System.IntPtr,System.IntPtr,System.Int16)",
            void(System::IntPtr, System::IntPtr, int16_t))
        OSTREL_ICALL(s_SetIntField, "LudexEngine.AndroidJNI::SetIntField(System.IntPtr,System.IntPtr,System.Int32)",
            void(System::IntPtr, System::IntPtr, int32_t))
        OSTREL_ICALL(s_SetLongField, "LudexEngine.AndroidJNI::SetLongField(System.IntPtr,System.IntPtr,System.Int64)",
            void(System::IntPtr, System::IntPtr, int64_t))
        OSTREL_ICALL(s_SetFloatField,
            "LudexEngine.AndroidJNI::SetFloatField(System.IntPtr,System.IntPtr,System.Single)",
            void(System::IntPtr, System::IntPtr, float))
        OSTREL_ICALL(s_SetDoubleField,
            "LudexEngine.AndroidJNI::SetDoubleField(System.IntPtr,System.IntPtr,System.Double)",
            void(System::IntPtr, System::IntPtr, double))
        OSTREL_ICALL(s_GetStaticStringField,
            "LudexEngine.AndroidJNI::GetStaticStringField(System.IntPtr,System.IntPtr)",
            System::String*(System::IntPtr, System::IntPtr))
        OSTREL_ICALL(s_GetStaticObjectField,
            "LudexEngine.AndroidJNI::GetStaticObjectField(System.IntPtr,System.IntPtr)",
            System::IntPtr(System::IntPtr, System::IntPtr))
        OSTREL_ICALL(s_GetStaticBooleanField,
            "LudexEngine.AndroidJNI::GetStaticBooleanField(System.IntPtr,System.IntPtr)",
            bool(System::IntPtr, System::IntPtr))
        OSTREL_ICALL(s_GetStaticSByteField, "LudexEngine.AndroidJNI::GetStaticSByteField(System.IntPtr,System.IntPtr)",
            int8_t(System::IntPtr, System::IntPtr))
        OSTREL_ICALL(s_GetStaticCharField, "LudexEngine.AndroidJNI::GetStaticCharField(System.IntPtr,System.IntPtr)",
            char16_t(System::IntPtr, System::IntPtr))
        OSTREL_ICALL(s_GetStaticShortField, "LudexEngine.AndroidJNI::GetStaticShortField(System.IntPtr,System.IntPtr)",
            int16_t(System::IntPtr, System::IntPtr))
        OSTREL_ICALL(s_GetStaticIntField, "LudexEngine.AndroidJNI::GetStaticIntField(System.IntPtr,System.IntPtr)",
            int32_t(System::IntPtr, System::IntPtr))
        OSTREL_ICALL(s_GetStaticLongField, "LudexEngine.AndroidJNI::GetStaticLongField(System.IntPtr,System.IntPtr)",
            int64_t(System::IntPtr, System::IntPtr))
        OSTREL_ICALL(s_GetStaticFloatField, "LudexEngine.AndroidJNI::GetStaticFloatField(System.IntPtr,System.IntPtr)",
            float(System::IntPtr, System::IntPtr))
        OSTREL_ICALL(s_GetStaticDoubleField,
            "LudexEngine.AndroidJNI::GetStaticDoubleField(System.IntPtr,System.IntPtr)",
            double(System::IntPtr, System::IntPtr))
        OSTREL_ICALL(s_ToBooleanArray, "LudexEngine.AndroidJNI::ToBooleanArray(System.Boolean[])",
            System::IntPtr(ostrel::Array<bool>*))
        OSTREL_ICALL(s_ToByteArray, "LudexEngine.AndroidJNI::ToByteArray(System.Byte[])",
            System::IntPtr(ostrel::Array<uint8_t>*))
        OSTREL_ICALL(s_ToSByteArray, "LudexEngine.AndroidJNI::ToSByteArray(System.SByte[])",
            System::IntPtr(ostrel::Array<int8_t>*))
        OSTREL_ICALL(s_ToCharArray, "LudexEngine.AndroidJNI::ToCharArray(System.Char[])",
            System::IntPtr(ostrel::Array<char16_t>*))
        OSTREL_ICALL(s_ToShortArray, "LudexEngine.AndroidJNI::ToShortArray(System.Int16[])",
            System::IntPtr(ostrel::Array<int16_t>*))
        OSTREL_ICALL(s_ToIntArray, "LudexEngine.AndroidJNI::ToIntArray(System.Int32[])",
            System::IntPtr(ostrel::Array<int32_t>*))
        OSTREL_ICALL(s_ToLongArray, "LudexEngine.AndroidJNI::ToLongArray(System.Int64[])",
            System::IntPtr(ostrel::Array<int64_t>*))
        OSTREL_ICALL(s_ToFloatArray, "LudexEngine.AndroidJNI::ToFloatArray(System.Single[])",
            System::IntPtr(ostrel::Array<float>*))
        OSTREL_ICALL(s_ToDoubleArray, "LudexEngine.AndroidJNI::ToDoubleArray(System.Double[])",
            System::IntPtr(ostrel::Array<double>*))
        OSTREL_ICALL(s_ToObjectArray, "LudexEngine.AndroidJNI::ToObjectArray(System.IntPtr[],System.IntPtr)",
            System::IntPtr(ostrel::Array<System::IntPtr>*, System::IntPtr))
        OSTREL_ICALL(s_FromBooleanArray, "LudexEngine.AndroidJNI::FromBooleanArray(System.IntPtr)",
            ostrel::Array<bool>*(System::IntPtr))
        OSTREL_ICALL(s_FromByteArray, "LudexEngine.AndroidJNI::FromByteArray(System.IntPtr)",
            ostrel::Array<uint8_t>*(System::IntPtr))
        OSTREL_ICALL(s_FromSByteArray, "LudexEngine.AndroidJNI::FromSByteArray(System.IntPtr)",
            ostrel::Array<int8_t>*(System::IntPtr))
        OSTREL_ICALL(s_FromCharArray, "LudexEngine.AndroidJNI::FromCharArray(System.IntPtr)",
            ostrel::Array<char16_t>*(System::IntPtr))
        OSTREL_ICALL(s_FromShortArray, "LudexEngine.AndroidJNI::FromShortArray(System.IntPtr)",
            ostrel::Array<int16_t>*(System::IntPtr))
        OSTREL_ICALL(s_FromIntArray, "LudexEngine.AndroidJNI::FromIntArray(System.IntPtr)",
            ostrel::Array<int32_t>*(System::IntPtr))
        OSTREL_ICALL(s_FromLongArray, "LudexEngine.AndroidJNI::FromLongArray(System.IntPtr)",
            ostrel::Array<int64_t>*(System::IntPtr))
        OSTREL_ICALL(s_FromFloatArray, "LudexEngine.AndroidJNI::FromFloatArray(System.IntPtr)",
            ostrel::Array<float>*(System::IntPtr))
        OSTREL_ICALL(s_FromDoubleArray, "LudexEngine.AndroidJNI::FromDoubleArray(System.IntPtr)",
            ostrel::Array<double>*(System::IntPtr))
        OSTREL_ICALL(s_GetArrayLength, "LudexEngine.AndroidJNI::GetArrayLength(System.IntPtr)", int32_t(System::IntPtr))
        OSTREL_ICALL(s_NewObjectArray,
            "LudexEngine.AndroidJNI::NewObjectArray(System.Int32,System.IntPtr,System.IntPtr)",
            System::IntPtr(int32_t, System::IntPtr, System::IntPtr))
        OSTREL_ICALL(s_GetObjectArrayElement,
            "LudexEngine.AndroidJNI::GetObjectArrayElement(System.IntPtr,System.Int32)",
            System::IntPtr(System::IntPtr, int32_t))
        OSTREL_ICALL(s_SetObjectArrayElement,
            "LudexEngine.AndroidJNI::SetObjectArrayElement(System.IntPtr,System.Int32,System.IntPtr)",
            void(System::IntPtr, int32_t, System::IntPtr))
        OSTREL_ICALL(s_NewString, "LudexEngine.AndroidJNI::NewStringFromStr(System.String)",
            System::IntPtr(System::String*))
    }

    System::IntPtr AndroidJNI::FindClass(System::String* a0)
    {
        return s_FindClass(a0);
    }

    System::IntPtr AndroidJNI::FromReflectedMethod(System::IntPtr a0)
    {
        return s_FromReflectedMethod(a0);
    }

    System::IntPtr AndroidJNI::GetObjectClass(System::IntPtr a0)
    {
        return s_GetObjectClass(a0);
    }

    System::IntPtr AndroidJNI::GetMethodID(System::IntPtr a0, System::String* a1, System::String* a2)
    {
        return s_GetMethodID(a0, a1, a2);
    }

    System::IntPtr AndroidJNI::GetStaticMethodID(System::IntPtr a0, System::String* a1, System::String* a2)
    {
        return s_GetStaticMethodID(a0, a1, a2);
    }

    System::IntPtr AndroidJNI::GetFieldID(System::IntPtr a0, System::String* a1, System::String* a2)
    {
        return s_GetFieldID(a0, a1, a2);
    }

    System::IntPtr AndroidJNI::GetStaticFieldID(System::IntPtr a0, System::String* a1, System::String* a2)
    {
        return s_GetStaticFieldID(a0, a1, a2);
    }

    System::IntPtr AndroidJNI::ExceptionOccurred()
    {
        return s_ExceptionOccurred();
    }

    void AndroidJNI::ExceptionClear()
    {
        s_ExceptionClear();
    }

    int32_t AndroidJNI::PushLocalFrame(int32_t a0)
    {
        return s_PushLocalFrame(a0);
    }

    System::IntPtr AndroidJNI::PopLocalFrame(System::IntPtr a0)
    {
        return s_PopLocalFrame(a0);
    }

    System::IntPtr AndroidJNI::NewGlobalRef(System::IntPtr a0)
    {
        return s_NewGlobalRef(a0);
    }

    System::IntPtr AndroidJNI::NewWeakGlobalRef(System::IntPtr a0)
    {
        return s_NewWeakGlobalRef(a0);
    }

    System::IntPtr AndroidJNI::NewLocalRef(System::IntPtr a0)
    {
        return s_NewLocalRef(a0);
    }

    void AndroidJNI::DeleteGlobalRef(System::IntPtr a0)
    {
        s_DeleteGlobalRef(a0);
    }

    void AndroidJNI::DeleteWeakGlobalRef(System::IntPtr a0)
    {
        s_DeleteWeakGlobalRef(a0);
    }

    void AndroidJNI::DeleteLocalRef(System::IntPtr a0)
    {
        s_DeleteLocalRef(a0);
    }

    System::IntPtr AndroidJNI::NewObject(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2)
    {
        return s_NewObject(a0, a1, a2);
    }

    System::IntPtr AndroidJNI::NewStringFromStr(System::String* a0)
    {
        return s_NewStringFromStr(a0);
    }

    System::String* AndroidJNI::GetStringChars(System::IntPtr a0)
    {
        return s_GetStringChars(a0);
    }

    System::String* AndroidJNI::CallStringMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2)
    {
        return s_CallStringMethod(a0, a1, a2);
    }

    System::IntPtr AndroidJNI::CallObjectMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2)
    {
        return s_CallObjectMethod(a0, a1, a2);
    }

    int32_t AndroidJNI::CallIntMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2)
    {
        return s_CallIntMethod(a0, a1, a2);
    }

    bool AndroidJNI::CallBooleanMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2)
    {
        return s_CallBooleanMethod(a0, a1, a2);
    }

    int16_t AndroidJNI::CallShortMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2)
    {
        return s_CallShortMethod(a0, a1, a2);
    }

    int8_t AndroidJNI::CallSByteMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2)
    {
        return s_CallSByteMethod(a0, a1, a2);
    }

    char16_t AndroidJNI::CallCharMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2)
    {
        return s_CallCharMethod(a0, a1, a2);
    }

    float AndroidJNI::CallFloatMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2)
    {
        return s_CallFloatMethod(a0, a1, a2);
    }

    double AndroidJNI::CallDoubleMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2)
    {
        return s_CallDoubleMethod(a0, a1, a2);
    }

    int64_t AndroidJNI::CallLongMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2)
    {
        return s_CallLongMethod(a0, a1, a2);
    }

    void AndroidJNI::CallVoidMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2)
    {
        s_CallVoidMethod(a0, a1, a2);
    }

    System::String* AndroidJNI::CallStaticStringMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2)
    {
        return s_CallStaticStringMethod(a0, a1, a2);
    }

    System::IntPtr AndroidJNI::CallStaticObjectMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2)
    {
        return s_CallStaticObjectMethod(a0, a1, a2);
    }

    int32_t AndroidJNI::CallStaticIntMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2)
    {
        return s_CallStaticIntMethod(a0, a1, a2);
    }

    bool AndroidJNI::CallStaticBooleanMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2)
    {
        return s_CallStaticBooleanMethod(a0, a1, a2);
    }

    int16_t AndroidJNI::CallStaticShortMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2)
    {
        return s_CallStaticShortMethod(a0, a1, a2);
    }

    int8_t AndroidJNI::CallStaticSByteMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2)
    {
        return s_CallStaticSByteMethod(a0, a1, a2);
    }

    char16_t AndroidJNI::CallStaticCharMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2)
    {
        return s_CallStaticCharMethod(a0, a1, a2);
    }

    float AndroidJNI::CallStaticFloatMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2)
    {
        return s_CallStaticFloatMethod(a0, a1, a2);
    }

    double AndroidJNI::CallStaticDoubleMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2)
    {
        return s_CallStaticDoubleMethod(a0, a1, a2);
    }

    int64_t AndroidJNI::CallStaticLongMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2)
    {
        return s_CallStaticLongMethod(a0, a1, a2);
    }

    void AndroidJNI::CallStaticVoidMethod(System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2)
    {
        s_CallStaticVoidMethod(a0, a1, a2);
    }

    void AndroidJNI::SetStringField(System::IntPtr a0, System::IntPtr a1, System::String* a2)
    {
        s_SetStringField(a0, a1, a2);
    }

    void AndroidJNI::SetObjectField(System::IntPtr a0, System::IntPtr a1, System::IntPtr a2)
    {
        s_SetObjectField(a0, a1, a2);
    }

    void AndroidJNI::SetBooleanField(System::IntPtr a0, System::IntPtr a1, bool a2)
    {
        s_SetBooleanField(a0, a1, a2);
    }

    void AndroidJNI::SetSByteField(System::IntPtr a0, System::IntPtr a1, int8_t a2)
    {
        s_SetSByteField(a0, a1, a2);
    }

    void AndroidJNI::SetCharField(System::IntPtr a0, System::IntPtr a1, char16_t a2)
    {
        s_SetCharField(a0, a1, a2);
    }

    void AndroidJNI::SetShortField(System::IntPtr a0, System::IntPtr a1, int16_t a2)
    {
        s_SetShortField(a0, a1, a2);
    }

    void AndroidJNI::SetIntField(System::IntPtr a0, System::IntPtr a1, int32_t a2)
    {
        s_SetIntField(a0, a1, a2);
    }

    void AndroidJNI::SetLongField(System::IntPtr a0, System::IntPtr a1, int64_t a2)
    {
        s_SetLongField(a0, a1, a2);
    }

    void AndroidJNI::SetFloatField(System::IntPtr a0, System::IntPtr a1, float a2)
    {
        s_SetFloatField(a0, a1, a2);
    }

    void AndroidJNI::SetDoubleField(System::IntPtr a0, System::IntPtr a1, double a2)
    {
        s_SetDoubleField(a0, a1, a2);
    }

    System::String* AndroidJNI::GetStaticStringField(System::IntPtr a0, System::IntPtr a1)
    {
        return s_GetStaticStringField(a0, a1);
    }

    System::IntPtr AndroidJNI::GetStaticObjectField(System::IntPtr a0, System::IntPtr a1)
    {
        return s_GetStaticObjectField(a0, a1);
    }

    bool AndroidJNI::GetStaticBooleanField(System::IntPtr a0, System::IntPtr a1)
    {
        return s_GetStaticBooleanField(a0, a1);
    }

    int8_t AndroidJNI::GetStaticSByteField(System::IntPtr a0, System::IntPtr a1)
    {
        return s_GetStaticSByteField(a0, a1);
    }

    char16_t AndroidJNI::GetStaticCharField(System::IntPtr a0, System::IntPtr a1)
    {
        return s_GetStaticCharField(a0, a1);
    }

    int16_t AndroidJNI::GetStaticShortField(System::IntPtr a0, System::IntPtr a1)
    {
        return s_GetStaticShortField(a0, a1);
    }

    int32_t AndroidJNI::GetStaticIntField(System::IntPtr a0, System::IntPtr a1)
    {
        return s_GetStaticIntField(a0, a1);
    }

    int64_t AndroidJNI::GetStaticLongField(System::IntPtr a0, System::IntPtr a1)
    {
        return s_GetStaticLongField(a0, a1);
    }

    float AndroidJNI::GetStaticFloatField(System::IntPtr a0, System::IntPtr a1)
    {
        return s_GetStaticFloatField(a0, a1);
    }

    double AndroidJNI::GetStaticDoubleField(System::IntPtr a0, System::IntPtr a1)
    {
        return s_GetStaticDoubleField(a0, a1);
    }

    System::IntPtr AndroidJNI::ToBooleanArray(ostrel::Array<bool>* a0)
    {
        return s_ToBooleanArray(a0);
    }

    System::IntPtr AndroidJNI::ToByteArray(ostrel::Array<uint8_t>* a0)
    {
        return s_ToByteArray(a0);
    }

    System::IntPtr AndroidJNI::ToSByteArray(ostrel::Array<int8_t>* a0)
    {
        return s_ToSByteArray(a0);
    }

    System::IntPtr AndroidJNI::ToCharArray(ostrel::Array<char16_t>* a0)
    {
        return s_ToCharArray(a0);
    }

    System::IntPtr AndroidJNI::ToShortArray(ostrel::Array<int16_t>* a0)
    {
        return s_ToShortArray(a0);
    }

    System::IntPtr AndroidJNI::ToIntArray(ostrel::Array<int32_t>* a0)
    {
        return s_ToIntArray(a0);
    }

    System::IntPtr AndroidJNI::ToLongArray(ostrel::Array<int64_t>* a0)
    {
        return s_ToLongArray(a0);
    }

    System::IntPtr AndroidJNI::ToFloatArray(ostrel::Array<float>* a0)
    {
        return s_ToFloatArray(a0);
    }

    System::IntPtr AndroidJNI::ToDoubleArray(ostrel::Array<double>* a0)
    {
        return s_ToDoubleArray(a0);
    }

    System::IntPtr AndroidJNI::ToObjectArray(ostrel::Array<System::IntPtr>* a0, System::IntPtr a1)
    {
        return s_ToObjectArray(a0, a1);
    }

    ostrel::Array<bool>* AndroidJNI::FromBooleanArray(System::IntPtr a0)
    {
        return s_FromBooleanArray(a0);
    }

    ostrel::Array<uint8_t>* AndroidJNI::FromByteArray(System::IntPtr a0)
    {
        return s_FromByteArray(a0);
    }

    ostrel::Array<int8_t>* AndroidJNI::FromSByteArray(System::IntPtr a0)
    {
        return s_FromSByteArray(a0);
    }

    ostrel::Array<char16_t>* AndroidJNI::FromCharArray(System::IntPtr a0)
    {
        return s_FromCharArray(a0);
    }

    ostrel::Array<int16_t>* AndroidJNI::FromShortArray(System::IntPtr a0)
    {
        return s_FromShortArray(a0);
    }

    ostrel::Array<int32_t>* AndroidJNI::FromIntArray(System::IntPtr a0)
    {
        return s_FromIntArray(a0);
    }

    ostrel::Array<int64_t>* AndroidJNI::FromLongArray(System::IntPtr a0)
    {
        return s_FromLongArray(a0);
    }

    ostrel::Array<float>* AndroidJNI::FromFloatArray(System::IntPtr a0)
    {
        return s_FromFloatArray(a0);
    }

    ostrel::Array<double>* AndroidJNI::FromDoubleArray(System::IntPtr a0)
    {
        return s_FromDoubleArray(a0);
    }

    int32_t AndroidJNI::GetArrayLength(System::IntPtr a0)
    {
        return s_GetArrayLength(a0);
    }

    System::IntPtr AndroidJNI::NewObjectArray(int32_t a0, System::IntPtr a1, System::IntPtr a2)
    {
        return s_NewObjectArray(a0, a1, a2);
    }

    System::IntPtr AndroidJNI::GetObjectArrayElement(System::IntPtr a0, int32_t a1)
    {
        return s_GetObjectArrayElement(a0, a1);
    }

    void AndroidJNI::SetObjectArrayElement(System::IntPtr a0, int32_t a1, System::IntPtr a2)
    {
        s_SetObjectArrayElement(a0, a1, a2);
    }

    System::IntPtr AndroidJNI::NewString(System::String* a0)
    {
        return s_NewString(a0);
    }
}

// clang-format off
OSTREL_NAMESPACE(LudexEngine::AndroidJNIApi, "LudexEngine.AndroidJNIModule.dll", "LudexEngine")
OSTREL_NAMESPACE(LudexEngine::AndroidJNIModule, "LudexEngine.AndroidJNIModule.dll", "LudexEngine.AndroidJNIModule")

OSTREL_STRUCT(LudexEngine::AndroidJNIApi::jvalue)
{
    OSTREL_ATTRIBUTE_INIT(LudexEngine::Bindings::BindingTypeAttribute,
        attribute->_ctor(1, ostrel::NewString("ScriptingJvalue")))
    OSTREL_FIELDS(j)
}

OSTREL_CLASS(LudexEngine::AndroidJNIApi::AndroidJNI, System::Object, Sealed)
{
    OSTREL_ATTRIBUTE_INIT(LudexEngine::Bindings::BindingHeaderAttribute,
        attribute->_ctor(ostrel::NewString("Modules/AndroidJNI/AndroidJNIBindingsHelpers")))
    OSTREL_ATTRIBUTE_INIT(LudexEngine::Bindings::BindingAccessorAttribute,
        attribute->_ctor(ostrel::NewString("AndroidJNIBindingsHelpers"), 2))
    OSTREL_ATTRIBUTE_INIT(LudexEngine::Bindings::BindingConditionAttribute,
        attribute->_ctor(ostrel::NewString("PLATFORM_ANDROID")))
    OSTREL_METHOD(FindClass)
    OSTREL_METHOD(FromReflectedMethod)
    OSTREL_METHOD(GetObjectClass)
    OSTREL_METHOD(GetMethodID)
    OSTREL_METHOD(GetStaticMethodID)
    OSTREL_METHOD(GetFieldID)
    OSTREL_METHOD(GetStaticFieldID)
    OSTREL_METHOD(ExceptionOccurred)
    OSTREL_METHOD(ExceptionClear)
    OSTREL_METHOD(PushLocalFrame)
    OSTREL_METHOD(PopLocalFrame)
    OSTREL_METHOD(NewGlobalRef)
    OSTREL_METHOD(NewWeakGlobalRef)
    OSTREL_METHOD(NewLocalRef)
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
    OSTREL_ATTRIBUTE_INIT(System::ObsoleteAttribute, attribute->_ctor(ostrel::NewString("AndroidJNI.ToByteArray is obsolete. Use AndroidJNI.ToSByteArray method instead")))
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
    OSTREL_ATTRIBUTE_INIT(System::ObsoleteAttribute, attribute->_ctor(ostrel::NewString("AndroidJNI.FromByteArray is obsolete. Use AndroidJNI.FromSByteArray method instead")))
    OSTREL_METHOD(FromSByteArray)
    OSTREL_METHOD(FromCharArray)
    OSTREL_METHOD(FromShortArray)
    OSTREL_METHOD(FromIntArray)
    OSTREL_METHOD(FromLongArray)
    OSTREL_METHOD(FromFloatArray)
    OSTREL_METHOD(FromDoubleArray)
    OSTREL_METHOD(GetArrayLength)
    OSTREL_METHOD(NewObjectArray)
    OSTREL_METHOD(GetObjectArrayElement)
    OSTREL_METHOD(SetObjectArrayElement)
    OSTREL_METHOD(NewString)
}
// clang-format on
