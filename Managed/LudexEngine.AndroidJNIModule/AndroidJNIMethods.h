// The operations of AndroidJNI in the runtime's order, as X(kind, Return, Name, (Parameters),
// (Arguments), "internal call's managed name"[, Replacement]). Kinds: Checked, also in
// AndroidJNIGuarded, where a Java exception left pending raises; Release, also there, where a null
// reference is not passed on; Obsolete, as Checked, and obsolete in AndroidJNI for Replacement;
// Plain, AndroidJNI only.
#pragma once

// clang-format off
// Its argument for the kinds AndroidJNIGuarded has, nothing for the others.
#define LUDEX_ANDROIDJNI_IF_GUARDED_Checked(...) __VA_ARGS__
#define LUDEX_ANDROIDJNI_IF_GUARDED_Release(...) __VA_ARGS__
#define LUDEX_ANDROIDJNI_IF_GUARDED_Obsolete(...) __VA_ARGS__
#define LUDEX_ANDROIDJNI_IF_GUARDED_Plain(...)

#define LUDEX_ANDROIDJNI_METHODS(X) \
    X(Checked, System::IntPtr, FindClass, (System::String* a0), (a0), "FindClass(System.String)") \
    X(Checked, System::IntPtr, FromReflectedMethod, (System::IntPtr a0), (a0), "FromReflectedMethod(System.IntPtr)") \
    X(Checked, System::IntPtr, GetObjectClass, (System::IntPtr a0), (a0), "GetObjectClass(System.IntPtr)") \
    X(Checked, System::IntPtr, GetMethodID, (System::IntPtr a0, System::String* a1, System::String* a2), \
        (a0, a1, a2), "GetMethodID(System.IntPtr,System.String,System.String)") \
    X(Checked, System::IntPtr, GetStaticMethodID, (System::IntPtr a0, System::String* a1, System::String* a2), \
        (a0, a1, a2), "GetStaticMethodID(System.IntPtr,System.String,System.String)") \
    X(Checked, System::IntPtr, GetFieldID, (System::IntPtr a0, System::String* a1, System::String* a2), (a0, a1, a2), \
        "GetFieldID(System.IntPtr,System.String,System.String)") \
    X(Checked, System::IntPtr, GetStaticFieldID, (System::IntPtr a0, System::String* a1, System::String* a2), \
        (a0, a1, a2), "GetStaticFieldID(System.IntPtr,System.String,System.String)") \
    X(Plain, System::IntPtr, ExceptionOccurred, (), (), "ExceptionOccurred()") \
    X(Plain, void, ExceptionClear, (), (), "ExceptionClear()") \
    X(Plain, int32_t, PushLocalFrame, (int32_t a0), (a0), "PushLocalFrame(System.Int32)") \
    X(Plain, System::IntPtr, PopLocalFrame, (System::IntPtr a0), (a0), "PopLocalFrame(System.IntPtr)") \
    X(Plain, System::IntPtr, NewGlobalRef, (System::IntPtr a0), (a0), "NewGlobalRef(System.IntPtr)") \
    X(Plain, System::IntPtr, NewWeakGlobalRef, (System::IntPtr a0), (a0), "NewWeakGlobalRef(System.IntPtr)") \
    X(Plain, System::IntPtr, NewLocalRef, (System::IntPtr a0), (a0), "NewLocalRef(System.IntPtr)") \
    X(Release, void, DeleteGlobalRef, (System::IntPtr a0), (a0), "DeleteGlobalRef(System.IntPtr)") \
    X(Release, void, DeleteWeakGlobalRef, (System::IntPtr a0), (a0), "DeleteWeakGlobalRef(System.IntPtr)") \
    X(Release, void, DeleteLocalRef, (System::IntPtr a0), (a0), "DeleteLocalRef(System.IntPtr)") \
    X(Checked, System::IntPtr, NewObject, (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), \
        (a0, a1, a2), "NewObject(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])") \
    X(Checked, System::IntPtr, NewStringFromStr, (System::String* a0), (a0), "NewStringFromStr(System.String)") \
    X(Checked, System::String*, GetStringChars, (System::IntPtr a0), (a0), "GetStringChars(System.IntPtr)") \
    X(Checked, System::String*, CallStringMethod, (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), \
        (a0, a1, a2), "CallStringMethod(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])") \
    X(Checked, System::IntPtr, CallObjectMethod, (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), \
        (a0, a1, a2), "CallObjectMethod(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])") \
    X(Checked, int32_t, CallIntMethod, (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), \
        (a0, a1, a2), "CallIntMethod(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])") \
    X(Checked, bool, CallBooleanMethod, (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), \
        (a0, a1, a2), "CallBooleanMethod(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])") \
    X(Checked, int16_t, CallShortMethod, (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), \
        (a0, a1, a2), "CallShortMethod(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])") \
    X(Checked, int8_t, CallSByteMethod, (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), \
        (a0, a1, a2), "CallSByteMethod(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])") \
    X(Checked, char16_t, CallCharMethod, (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), \
        (a0, a1, a2), "CallCharMethod(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])") \
    X(Checked, float, CallFloatMethod, (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), \
        (a0, a1, a2), "CallFloatMethod(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])") \
    X(Checked, double, CallDoubleMethod, (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), \
        (a0, a1, a2), "CallDoubleMethod(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])") \
    X(Checked, int64_t, CallLongMethod, (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), \
        (a0, a1, a2), "CallLongMethod(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])") \
    X(Checked, void, CallVoidMethod, (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), (a0, a1, a2), \
        "CallVoidMethod(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])") \
    X(Checked, System::String*, CallStaticStringMethod, \
        (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), (a0, a1, a2), \
        "CallStaticStringMethod(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])") \
    X(Checked, System::IntPtr, CallStaticObjectMethod, \
        (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), (a0, a1, a2), \
        "CallStaticObjectMethod(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])") \
    X(Checked, int32_t, CallStaticIntMethod, (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), \
        (a0, a1, a2), "CallStaticIntMethod(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])") \
    X(Checked, bool, CallStaticBooleanMethod, (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), \
        (a0, a1, a2), "CallStaticBooleanMethod(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])") \
    X(Checked, int16_t, CallStaticShortMethod, (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), \
        (a0, a1, a2), "CallStaticShortMethod(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])") \
    X(Checked, int8_t, CallStaticSByteMethod, (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), \
        (a0, a1, a2), "CallStaticSByteMethod(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])") \
    X(Checked, char16_t, CallStaticCharMethod, (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), \
        (a0, a1, a2), "CallStaticCharMethod(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])") \
    X(Checked, float, CallStaticFloatMethod, (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), \
        (a0, a1, a2), "CallStaticFloatMethod(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])") \
    X(Checked, double, CallStaticDoubleMethod, (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), \
        (a0, a1, a2), "CallStaticDoubleMethod(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])") \
    X(Checked, int64_t, CallStaticLongMethod, (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), \
        (a0, a1, a2), "CallStaticLongMethod(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])") \
    X(Checked, void, CallStaticVoidMethod, (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), \
        (a0, a1, a2), "CallStaticVoidMethod(System.IntPtr,System.IntPtr,LudexEngine.jvalue[])") \
    X(Checked, void, SetStringField, (System::IntPtr a0, System::IntPtr a1, System::String* a2), (a0, a1, a2), \
        "SetStringField(System.IntPtr,System.IntPtr,System.String)") \
    X(Checked, void, SetObjectField, (System::IntPtr a0, System::IntPtr a1, System::IntPtr a2), (a0, a1, a2), \
        "SetObjectField(System.IntPtr,System.IntPtr,System.IntPtr)") \
    X(Checked, void, SetBooleanField, (System::IntPtr a0, System::IntPtr a1, bool a2), (a0, a1, a2), \
        "SetBooleanField(System.IntPtr,System.IntPtr,System.Boolean)") \
    X(Checked, void, SetSByteField, (System::IntPtr a0, System::IntPtr a1, int8_t a2), (a0, a1, a2), \
        "SetSByteField(System.IntPtr,System.IntPtr,System.SByte)") \
    X(Checked, void, SetCharField, (System::IntPtr a0, System::IntPtr a1, char16_t a2), (a0, a1, a2), \
        "SetCharField(System.IntPtr,System.IntPtr,System.Char)") \
    X(Checked, void, SetShortField, (System::IntPtr a0, System::IntPtr a1, int16_t a2), (a0, a1, a2), \
        "SetShortField(System.IntPtr,System.IntPtr,System.Int16)") \
    X(Checked, void, SetIntField, (System::IntPtr a0, System::IntPtr a1, int32_t a2), (a0, a1, a2), \
        "SetIntField(System.IntPtr,System.IntPtr,System.Int32)") \
    X(Checked, void, SetLongField, (System::IntPtr a0, System::IntPtr a1, int64_t a2), (a0, a1, a2), \
        "SetLongField(System.IntPtr,System.IntPtr,System.Int64)") \
    X(Checked, void, SetFloatField, (System::IntPtr a0, System::IntPtr a1, float a2), (a0, a1, a2), \
        "SetFloatField(System.IntPtr,System.IntPtr,System.Single)") \
    X(Checked, void, SetDoubleField, (System::IntPtr a0, System::IntPtr a1, double a2), (a0, a1, a2), \
        "SetDoubleField(System.IntPtr,System.IntPtr,System.Double)") \
    X(Checked, System::String*, GetStaticStringField, (System::IntPtr a0, System::IntPtr a1), (a0, a1), \
        "GetStaticStringField(System.IntPtr,System.IntPtr)") \
    X(Checked, System::IntPtr, GetStaticObjectField, (System::IntPtr a0, System::IntPtr a1), (a0, a1), \
        "GetStaticObjectField(System.IntPtr,System.IntPtr)") \
    X(Checked, bool, GetStaticBooleanField, (System::IntPtr a0, System::IntPtr a1), (a0, a1), \
        "GetStaticBooleanField(System.IntPtr,System.IntPtr)") \
    X(Checked, int8_t, GetStaticSByteField, (System::IntPtr a0, System::IntPtr a1), (a0, a1), \
        "GetStaticSByteField(System.IntPtr,System.IntPtr)") \
    X(Checked, char16_t, GetStaticCharField, (System::IntPtr a0, System::IntPtr a1), (a0, a1), \
        "GetStaticCharField(System.IntPtr,System.IntPtr)") \
    X(Checked, int16_t, GetStaticShortField, (System::IntPtr a0, System::IntPtr a1), (a0, a1), \
        "GetStaticShortField(System.IntPtr,System.IntPtr)") \
    X(Checked, int32_t, GetStaticIntField, (System::IntPtr a0, System::IntPtr a1), (a0, a1), \
        "GetStaticIntField(System.IntPtr,System.IntPtr)") \
    X(Checked, int64_t, GetStaticLongField, (System::IntPtr a0, System::IntPtr a1), (a0, a1), \
        "GetStaticLongField(System.IntPtr,System.IntPtr)") \
    X(Checked, float, GetStaticFloatField, (System::IntPtr a0, System::IntPtr a1), (a0, a1), \
        "GetStaticFloatField(System.IntPtr,System.IntPtr)") \
    X(Checked, double, GetStaticDoubleField, (System::IntPtr a0, System::IntPtr a1), (a0, a1), \
        "GetStaticDoubleField(System.IntPtr,System.IntPtr)") \
    X(Checked, System::IntPtr, ToBooleanArray, (ostrel::Array<bool>* a0), (a0), "ToBooleanArray(System.Boolean[])") \
    X(Obsolete, System::IntPtr, ToByteArray, (ostrel::Array<uint8_t>* a0), (a0), "ToByteArray(System.Byte[])", \
        ToSByteArray) \
    X(Checked, System::IntPtr, ToSByteArray, (ostrel::Array<int8_t>* a0), (a0), "ToSByteArray(System.SByte[])") \
    X(Checked, System::IntPtr, ToCharArray, (ostrel::Array<char16_t>* a0), (a0), "ToCharArray(System.Char[])") \
    X(Checked, System::IntPtr, ToShortArray, (ostrel::Array<int16_t>* a0), (a0), "ToShortArray(System.Int16[])") \
    X(Checked, System::IntPtr, ToIntArray, (ostrel::Array<int32_t>* a0), (a0), "ToIntArray(System.Int32[])") \
    X(Checked, System::IntPtr, ToLongArray, (ostrel::Array<int64_t>* a0), (a0), "ToLongArray(System.Int64[])") \
    X(Checked, System::IntPtr, ToFloatArray, (ostrel::Array<float>* a0), (a0), "ToFloatArray(System.Single[])") \
    X(Checked, System::IntPtr, ToDoubleArray, (ostrel::Array<double>* a0), (a0), "ToDoubleArray(System.Double[])") \
    X(Checked, System::IntPtr, ToObjectArray, (ostrel::Array<System::IntPtr>* a0, System::IntPtr a1), (a0, a1), \
        "ToObjectArray(System.IntPtr[],System.IntPtr)") \
    X(Checked, ostrel::Array<bool>*, FromBooleanArray, (System::IntPtr a0), (a0), "FromBooleanArray(System.IntPtr)") \
    X(Obsolete, ostrel::Array<uint8_t>*, FromByteArray, (System::IntPtr a0), (a0), "FromByteArray(System.IntPtr)", \
        FromSByteArray) \
    X(Checked, ostrel::Array<int8_t>*, FromSByteArray, (System::IntPtr a0), (a0), "FromSByteArray(System.IntPtr)") \
    X(Checked, ostrel::Array<char16_t>*, FromCharArray, (System::IntPtr a0), (a0), "FromCharArray(System.IntPtr)") \
    X(Checked, ostrel::Array<int16_t>*, FromShortArray, (System::IntPtr a0), (a0), "FromShortArray(System.IntPtr)") \
    X(Checked, ostrel::Array<int32_t>*, FromIntArray, (System::IntPtr a0), (a0), "FromIntArray(System.IntPtr)") \
    X(Checked, ostrel::Array<int64_t>*, FromLongArray, (System::IntPtr a0), (a0), "FromLongArray(System.IntPtr)") \
    X(Checked, ostrel::Array<float>*, FromFloatArray, (System::IntPtr a0), (a0), "FromFloatArray(System.IntPtr)") \
    X(Checked, ostrel::Array<double>*, FromDoubleArray, (System::IntPtr a0), (a0), "FromDoubleArray(System.IntPtr)") \
    X(Checked, int32_t, GetArrayLength, (System::IntPtr a0), (a0), "GetArrayLength(System.IntPtr)") \
    X(Plain, System::IntPtr, NewObjectArray, (int32_t a0, System::IntPtr a1, System::IntPtr a2), (a0, a1, a2), \
        "NewObjectArray(System.Int32,System.IntPtr,System.IntPtr)") \
    X(Checked, System::IntPtr, GetObjectArrayElement, (System::IntPtr a0, int32_t a1), (a0, a1), \
        "GetObjectArrayElement(System.IntPtr,System.Int32)") \
    X(Plain, void, SetObjectArrayElement, (System::IntPtr a0, int32_t a1, System::IntPtr a2), (a0, a1, a2), \
        "SetObjectArrayElement(System.IntPtr,System.Int32,System.IntPtr)") \
    X(Plain, System::IntPtr, NewString, (System::String* a0), (a0), "NewStringFromStr(System.String)")
// clang-format on
