#include "Managed/LudexEngine.AndroidJNIModule/AndroidJNI.h"

#include <type_traits>

#include "Managed/InternalCall.h"
#include "Managed/LudexEngine.SharedInternalsModule/BindingAttributes.h"

namespace LudexEngine::AndroidJNIApi
{
    namespace
    {
        LUDEX_ICALL_STUB(s_FindClass, LudexEngine_AndroidJNI, FindClass)
        LUDEX_ICALL_STUB(s_FromReflectedMethod, LudexEngine_AndroidJNI, FromReflectedMethod)
        LUDEX_ICALL_STUB(s_GetObjectClass, LudexEngine_AndroidJNI, GetObjectClass)
        LUDEX_ICALL_STUB(s_GetMethodID, LudexEngine_AndroidJNI, GetMethodID)
        LUDEX_ICALL_STUB(s_GetStaticMethodID, LudexEngine_AndroidJNI, GetStaticMethodID)
        LUDEX_ICALL_STUB(s_GetFieldID, LudexEngine_AndroidJNI, GetFieldID)
        LUDEX_ICALL_STUB(s_GetStaticFieldID, LudexEngine_AndroidJNI, GetStaticFieldID)
        LUDEX_ICALL_STUB(s_ExceptionOccurred, LudexEngine_AndroidJNI, ExceptionOccurred)
        LUDEX_ICALL_STUB(s_ExceptionClear, LudexEngine_AndroidJNI, ExceptionClear)
        LUDEX_ICALL_STUB(s_PushLocalFrame, LudexEngine_AndroidJNI, PushLocalFrame)
        LUDEX_ICALL_STUB(s_PopLocalFrame, LudexEngine_AndroidJNI, PopLocalFrame)
        LUDEX_ICALL_STUB(s_NewGlobalRef, LudexEngine_AndroidJNI, NewGlobalRef)
        LUDEX_ICALL_STUB(s_NewWeakGlobalRef, LudexEngine_AndroidJNI, NewWeakGlobalRef)
        LUDEX_ICALL_STUB(s_NewLocalRef, LudexEngine_AndroidJNI, NewLocalRef)
        LUDEX_ICALL_STUB(s_DeleteGlobalRef, LudexEngine_AndroidJNI, DeleteGlobalRef)
        LUDEX_ICALL_STUB(s_DeleteWeakGlobalRef, LudexEngine_AndroidJNI, DeleteWeakGlobalRef)
        LUDEX_ICALL_STUB(s_DeleteLocalRef, LudexEngine_AndroidJNI, DeleteLocalRef)
        LUDEX_ICALL_STUB(s_NewObject, LudexEngine_AndroidJNI, NewObject)
        LUDEX_ICALL_STUB(s_NewStringFromStr, LudexEngine_AndroidJNI, NewStringFromStr)
        LUDEX_ICALL_STUB(s_GetStringChars, LudexEngine_AndroidJNI, GetStringChars)
        LUDEX_ICALL_STUB(s_CallStringMethod, LudexEngine_AndroidJNI, CallStringMethod)
        LUDEX_ICALL_STUB(s_CallObjectMethod, LudexEngine_AndroidJNI, CallObjectMethod)
        LUDEX_ICALL_STUB(s_CallIntMethod, LudexEngine_AndroidJNI, CallIntMethod)
        LUDEX_ICALL_STUB(s_CallBooleanMethod, LudexEngine_AndroidJNI, CallBooleanMethod)
        LUDEX_ICALL_STUB(s_CallShortMethod, LudexEngine_AndroidJNI, CallShortMethod)
        LUDEX_ICALL_STUB(s_CallSByteMethod, LudexEngine_AndroidJNI, CallSByteMethod)
        LUDEX_ICALL_STUB(s_CallCharMethod, LudexEngine_AndroidJNI, CallCharMethod)
        LUDEX_ICALL_STUB(s_CallFloatMethod, LudexEngine_AndroidJNI, CallFloatMethod)
        LUDEX_ICALL_STUB(s_CallDoubleMethod, LudexEngine_AndroidJNI, CallDoubleMethod)
        LUDEX_ICALL_STUB(s_CallLongMethod, LudexEngine_AndroidJNI, CallLongMethod)
        LUDEX_ICALL_STUB(s_CallVoidMethod, LudexEngine_AndroidJNI, CallVoidMethod)
        LUDEX_ICALL_STUB(s_CallStaticStringMethod, LudexEngine_AndroidJNI, CallStaticStringMethod)
        LUDEX_ICALL_STUB(s_CallStaticObjectMethod, LudexEngine_AndroidJNI, CallStaticObjectMethod)
        LUDEX_ICALL_STUB(s_CallStaticIntMethod, LudexEngine_AndroidJNI, CallStaticIntMethod)
        LUDEX_ICALL_STUB(s_CallStaticBooleanMethod, LudexEngine_AndroidJNI, CallStaticBooleanMethod)
        LUDEX_ICALL_STUB(s_CallStaticShortMethod, LudexEngine_AndroidJNI, CallStaticShortMethod)
        LUDEX_ICALL_STUB(s_CallStaticSByteMethod, LudexEngine_AndroidJNI, CallStaticSByteMethod)
        LUDEX_ICALL_STUB(s_CallStaticCharMethod, LudexEngine_AndroidJNI, CallStaticCharMethod)
        LUDEX_ICALL_STUB(s_CallStaticFloatMethod, LudexEngine_AndroidJNI, CallStaticFloatMethod)
        LUDEX_ICALL_STUB(s_CallStaticDoubleMethod, LudexEngine_AndroidJNI, CallStaticDoubleMethod)
        LUDEX_ICALL_STUB(s_CallStaticLongMethod, LudexEngine_AndroidJNI, CallStaticLongMethod)
        LUDEX_ICALL_STUB(s_CallStaticVoidMethod, LudexEngine_AndroidJNI, CallStaticVoidMethod)
        LUDEX_ICALL_STUB(s_SetStringField, LudexEngine_AndroidJNI, SetStringField)
        LUDEX_ICALL_STUB(s_SetObjectField, LudexEngine_AndroidJNI, SetObjectField)
        LUDEX_ICALL_STUB(s_SetBooleanField, LudexEngine_AndroidJNI, SetBooleanField)
        LUDEX_ICALL_STUB(s_SetSByteField, LudexEngine_AndroidJNI, SetSByteField)
        LUDEX_ICALL_STUB(s_SetCharField, LudexEngine_AndroidJNI, SetCharField)
        LUDEX_ICALL_STUB(s_SetShortField, LudexEngine_AndroidJNI, SetShortField)
        LUDEX_ICALL_STUB(s_SetIntField, LudexEngine_AndroidJNI, SetIntField)
        LUDEX_ICALL_STUB(s_SetLongField, LudexEngine_AndroidJNI, SetLongField)
        LUDEX_ICALL_STUB(s_SetFloatField, LudexEngine_AndroidJNI, SetFloatField)
        LUDEX_ICALL_STUB(s_SetDoubleField, LudexEngine_AndroidJNI, SetDoubleField)
        LUDEX_ICALL_STUB(s_GetStaticStringField, LudexEngine_AndroidJNI, GetStaticStringField)
        LUDEX_ICALL_STUB(s_GetStaticObjectField, LudexEngine_AndroidJNI, GetStaticObjectField)
        LUDEX_ICALL_STUB(s_GetStaticBooleanField, LudexEngine_AndroidJNI, GetStaticBooleanField)
        LUDEX_ICALL_STUB(s_GetStaticSByteField, LudexEngine_AndroidJNI, GetStaticSByteField)
        LUDEX_ICALL_STUB(s_GetStaticCharField, LudexEngine_AndroidJNI, GetStaticCharField)
        LUDEX_ICALL_STUB(s_GetStaticShortField, LudexEngine_AndroidJNI, GetStaticShortField)
        LUDEX_ICALL_STUB(s_GetStaticIntField, LudexEngine_AndroidJNI, GetStaticIntField)
        LUDEX_ICALL_STUB(s_GetStaticLongField, LudexEngine_AndroidJNI, GetStaticLongField)
        LUDEX_ICALL_STUB(s_GetStaticFloatField, LudexEngine_AndroidJNI, GetStaticFloatField)
        LUDEX_ICALL_STUB(s_GetStaticDoubleField, LudexEngine_AndroidJNI, GetStaticDoubleField)
        LUDEX_ICALL_STUB(s_ToBooleanArray, LudexEngine_AndroidJNI, ToBooleanArray)
        LUDEX_ICALL_STUB(s_ToByteArray, LudexEngine_AndroidJNI, ToByteArray)
        LUDEX_ICALL_STUB(s_ToSByteArray, LudexEngine_AndroidJNI, ToSByteArray)
        LUDEX_ICALL_STUB(s_ToCharArray, LudexEngine_AndroidJNI, ToCharArray)
        LUDEX_ICALL_STUB(s_ToShortArray, LudexEngine_AndroidJNI, ToShortArray)
        LUDEX_ICALL_STUB(s_ToIntArray, LudexEngine_AndroidJNI, ToIntArray)
        LUDEX_ICALL_STUB(s_ToLongArray, LudexEngine_AndroidJNI, ToLongArray)
        LUDEX_ICALL_STUB(s_ToFloatArray, LudexEngine_AndroidJNI, ToFloatArray)
        LUDEX_ICALL_STUB(s_ToDoubleArray, LudexEngine_AndroidJNI, ToDoubleArray)
        LUDEX_ICALL_STUB(s_ToObjectArray, LudexEngine_AndroidJNI, ToObjectArray)
        LUDEX_ICALL_STUB(s_FromBooleanArray, LudexEngine_AndroidJNI, FromBooleanArray)
        LUDEX_ICALL_STUB(s_FromByteArray, LudexEngine_AndroidJNI, FromByteArray)
        LUDEX_ICALL_STUB(s_FromSByteArray, LudexEngine_AndroidJNI, FromSByteArray)
        LUDEX_ICALL_STUB(s_FromCharArray, LudexEngine_AndroidJNI, FromCharArray)
        LUDEX_ICALL_STUB(s_FromShortArray, LudexEngine_AndroidJNI, FromShortArray)
        LUDEX_ICALL_STUB(s_FromIntArray, LudexEngine_AndroidJNI, FromIntArray)
        LUDEX_ICALL_STUB(s_FromLongArray, LudexEngine_AndroidJNI, FromLongArray)
        LUDEX_ICALL_STUB(s_FromFloatArray, LudexEngine_AndroidJNI, FromFloatArray)
        LUDEX_ICALL_STUB(s_FromDoubleArray, LudexEngine_AndroidJNI, FromDoubleArray)
        LUDEX_ICALL_STUB(s_GetArrayLength, LudexEngine_AndroidJNI, GetArrayLength)
        LUDEX_ICALL_STUB(s_NewObjectArray, LudexEngine_AndroidJNI, NewObjectArray)
        LUDEX_ICALL_STUB(s_GetObjectArrayElement, LudexEngine_AndroidJNI, GetObjectArrayElement)
        LUDEX_ICALL_STUB(s_SetObjectArrayElement, LudexEngine_AndroidJNI, SetObjectArrayElement)
        LUDEX_ICALL_STUB(s_NewString, LudexEngine_AndroidJNI, NewStringFromStr)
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
