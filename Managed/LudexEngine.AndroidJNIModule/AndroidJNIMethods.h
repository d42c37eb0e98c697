// The operations of AndroidJNI in the runtime's order, as X(kind, Return, Name, (Parameters),
// (Arguments)[, Replacement]); each calls the internal call of its name in the registration table.
// Kinds: Checked, also in AndroidJNIGuarded, where a Java exception left pending raises; Release, also
// there, where a null reference is not passed on; Obsolete, as Checked, and obsolete in AndroidJNI for
// Replacement; Plain, AndroidJNI only; Same, as Plain, over the internal call named last.
#pragma once

// clang-format off
// Its argument for the kinds AndroidJNIGuarded has, nothing for the others.
#define LUDEX_ANDROIDJNI_IF_GUARDED_Checked(...) __VA_ARGS__
// Gives the guarded class the reference deletions. Their body tests a0.value and returns nothing,
// so a row of this kind must return void and have an IntPtr named a0 as its first parameter. As no
// pending exception is looked for, ThrowPendingJavaException can use DeleteLocalRef in its own
// cleanup without calling itself again.
#define LUDEX_ANDROIDJNI_IF_GUARDED_Release(...) __VA_ARGS__
// Keeps ToByteArray and FromByteArray in the guarded class, where their body is the Checked one.
// The replacement name at the end of such a row matters only to the registration of AndroidJNI,
// which puts it in the obsolete message; the guarded macros take it in their variadic part and
// drop it. ToJavaArray still relies on the guarded ToByteArray for uint8_t arrays. These macros
// are variadic so that wrapped text with a comma outside parentheses arrives whole.
#define LUDEX_ANDROIDJNI_IF_GUARDED_Obsolete(...) __VA_ARGS__
// Drops the text it is given. The guarded declaration, definition and registration all pass
// through these macros, so changing a row's kind adds or removes all three together.
// ExceptionOccurred and ExceptionClear have to stay Plain: the pending check is built on them, and
// a guarded form would run that check from inside itself. Callers of the other Plain rows, such as
// ToJavaArray with NewObjectArray, use AndroidJNI directly and get no check afterwards.
#define LUDEX_ANDROIDJNI_IF_GUARDED_Plain(...)
// Used by the NewString row, so guarded code calls NewStringFromStr instead. The kind is pasted
// onto the end of macro names, so a new kind needs its own macro here and its own stub and
// attribute macros in AndroidJNI.cpp. If its text is kept here, it also needs a body macro in
// AndroidJNIGuarded.cpp.
#define LUDEX_ANDROIDJNI_IF_GUARDED_Same(...)

// Both classes are declared, defined and registered from these rows, and AndroidJNI's stubs are
// made from them too, so an operation is added or changed here alone. The parentheses around
// Parameters and Arguments keep their commas from splitting a row, and the names in both must
// agree. The GetArrayLength row, for example, declares "static int32_t GetArrayLength
// (System::IntPtr a0);" in both classes; its guarded body runs AndroidJNI::GetArrayLength (a0) and
// then the pending check. The unqualified jvalue works in both namespaces because AndroidJNIModule
// imports it with a using declaration.
#define LUDEX_ANDROIDJNI_METHODS(X) \
    X(Checked, System::IntPtr, FindClass, (System::String* a0), (a0)) \
    X(Checked, System::IntPtr, FromReflectedMethod, (System::IntPtr a0), (a0)) \
    X(Checked, System::IntPtr, GetObjectClass, (System::IntPtr a0), (a0)) \
    X(Checked, System::IntPtr, GetMethodID, (System::IntPtr a0, System::String* a1, System::String* a2), \
        (a0, a1, a2)) \
    X(Checked, System::IntPtr, GetStaticMethodID, (System::IntPtr a0, System::String* a1, System::String* a2), \
        (a0, a1, a2)) \
    X(Checked, System::IntPtr, GetFieldID, (System::IntPtr a0, System::String* a1, System::String* a2), (a0, a1, a2)) \
    X(Checked, System::IntPtr, GetStaticFieldID, (System::IntPtr a0, System::String* a1, System::String* a2), \
        (a0, a1, a2)) \
    X(Plain, System::IntPtr, ExceptionOccurred, (), ()) \
    X(Plain, void, ExceptionClear, (), ()) \
    X(Plain, int32_t, PushLocalFrame, (int32_t a0), (a0)) \
    X(Plain, System::IntPtr, PopLocalFrame, (System::IntPtr a0), (a0)) \
    X(Plain, System::IntPtr, NewGlobalRef, (System::IntPtr a0), (a0)) \
    X(Plain, System::IntPtr, NewWeakGlobalRef, (System::IntPtr a0), (a0)) \
    X(Plain, System::IntPtr, NewLocalRef, (System::IntPtr a0), (a0)) \
    X(Release, void, DeleteGlobalRef, (System::IntPtr a0), (a0)) \
    X(Release, void, DeleteWeakGlobalRef, (System::IntPtr a0), (a0)) \
    X(Release, void, DeleteLocalRef, (System::IntPtr a0), (a0)) \
    X(Checked, System::IntPtr, NewObject, (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), \
        (a0, a1, a2)) \
    X(Checked, System::IntPtr, NewStringFromStr, (System::String* a0), (a0)) \
    X(Checked, System::String*, GetStringChars, (System::IntPtr a0), (a0)) \
    X(Checked, System::String*, CallStringMethod, (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), \
        (a0, a1, a2)) \
    X(Checked, System::IntPtr, CallObjectMethod, (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), \
        (a0, a1, a2)) \
    X(Checked, int32_t, CallIntMethod, (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), \
        (a0, a1, a2)) \
    X(Checked, bool, CallBooleanMethod, (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), \
        (a0, a1, a2)) \
    X(Checked, int16_t, CallShortMethod, (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), \
        (a0, a1, a2)) \
    X(Checked, int8_t, CallSByteMethod, (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), \
        (a0, a1, a2)) \
    X(Checked, char16_t, CallCharMethod, (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), \
        (a0, a1, a2)) \
    X(Checked, float, CallFloatMethod, (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), \
        (a0, a1, a2)) \
    X(Checked, double, CallDoubleMethod, (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), \
        (a0, a1, a2)) \
    X(Checked, int64_t, CallLongMethod, (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), \
        (a0, a1, a2)) \
    X(Checked, void, CallVoidMethod, (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), (a0, a1, a2)) \
    X(Checked, System::String*, CallStaticStringMethod, \
        (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), (a0, a1, a2)) \
    X(Checked, System::IntPtr, CallStaticObjectMethod, \
        (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), (a0, a1, a2)) \
    X(Checked, int32_t, CallStaticIntMethod, (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), \
        (a0, a1, a2)) \
    X(Checked, bool, CallStaticBooleanMethod, (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), \
        (a0, a1, a2)) \
    X(Checked, int16_t, CallStaticShortMethod, (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), \
        (a0, a1, a2)) \
    X(Checked, int8_t, CallStaticSByteMethod, (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), \
        (a0, a1, a2)) \
    X(Checked, char16_t, CallStaticCharMethod, (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), \
        (a0, a1, a2)) \
    X(Checked, float, CallStaticFloatMethod, (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), \
        (a0, a1, a2)) \
    X(Checked, double, CallStaticDoubleMethod, (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), \
        (a0, a1, a2)) \
    X(Checked, int64_t, CallStaticLongMethod, (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), \
        (a0, a1, a2)) \
    X(Checked, void, CallStaticVoidMethod, (System::IntPtr a0, System::IntPtr a1, ostrel::Array<jvalue>* a2), \
        (a0, a1, a2)) \
    X(Checked, void, SetStringField, (System::IntPtr a0, System::IntPtr a1, System::String* a2), (a0, a1, a2)) \
    X(Checked, void, SetObjectField, (System::IntPtr a0, System::IntPtr a1, System::IntPtr a2), (a0, a1, a2)) \
    X(Checked, void, SetBooleanField, (System::IntPtr a0, System::IntPtr a1, bool a2), (a0, a1, a2)) \
    X(Checked, void, SetSByteField, (System::IntPtr a0, System::IntPtr a1, int8_t a2), (a0, a1, a2)) \
    X(Checked, void, SetCharField, (System::IntPtr a0, System::IntPtr a1, char16_t a2), (a0, a1, a2)) \
    X(Checked, void, SetShortField, (System::IntPtr a0, System::IntPtr a1, int16_t a2), (a0, a1, a2)) \
    X(Checked, void, SetIntField, (System::IntPtr a0, System::IntPtr a1, int32_t a2), (a0, a1, a2)) \
    X(Checked, void, SetLongField, (System::IntPtr a0, System::IntPtr a1, int64_t a2), (a0, a1, a2)) \
    X(Checked, void, SetFloatField, (System::IntPtr a0, System::IntPtr a1, float a2), (a0, a1, a2)) \
    X(Checked, void, SetDoubleField, (System::IntPtr a0, System::IntPtr a1, double a2), (a0, a1, a2)) \
    X(Checked, System::String*, GetStaticStringField, (System::IntPtr a0, System::IntPtr a1), (a0, a1)) \
    X(Checked, System::IntPtr, GetStaticObjectField, (System::IntPtr a0, System::IntPtr a1), (a0, a1)) \
    X(Checked, bool, GetStaticBooleanField, (System::IntPtr a0, System::IntPtr a1), (a0, a1)) \
    X(Checked, int8_t, GetStaticSByteField, (System::IntPtr a0, System::IntPtr a1), (a0, a1)) \
    X(Checked, char16_t, GetStaticCharField, (System::IntPtr a0, System::IntPtr a1), (a0, a1)) \
    X(Checked, int16_t, GetStaticShortField, (System::IntPtr a0, System::IntPtr a1), (a0, a1)) \
    X(Checked, int32_t, GetStaticIntField, (System::IntPtr a0, System::IntPtr a1), (a0, a1)) \
    X(Checked, int64_t, GetStaticLongField, (System::IntPtr a0, System::IntPtr a1), (a0, a1)) \
    X(Checked, float, GetStaticFloatField, (System::IntPtr a0, System::IntPtr a1), (a0, a1)) \
    X(Checked, double, GetStaticDoubleField, (System::IntPtr a0, System::IntPtr a1), (a0, a1)) \
    X(Checked, System::IntPtr, ToBooleanArray, (ostrel::Array<bool>* a0), (a0)) \
    X(Obsolete, System::IntPtr, ToByteArray, (ostrel::Array<uint8_t>* a0), (a0), ToSByteArray) \
    X(Checked, System::IntPtr, ToSByteArray, (ostrel::Array<int8_t>* a0), (a0)) \
    X(Checked, System::IntPtr, ToCharArray, (ostrel::Array<char16_t>* a0), (a0)) \
    X(Checked, System::IntPtr, ToShortArray, (ostrel::Array<int16_t>* a0), (a0)) \
    X(Checked, System::IntPtr, ToIntArray, (ostrel::Array<int32_t>* a0), (a0)) \
    X(Checked, System::IntPtr, ToLongArray, (ostrel::Array<int64_t>* a0), (a0)) \
    X(Checked, System::IntPtr, ToFloatArray, (ostrel::Array<float>* a0), (a0)) \
    X(Checked, System::IntPtr, ToDoubleArray, (ostrel::Array<double>* a0), (a0)) \
    X(Checked, System::IntPtr, ToObjectArray, (ostrel::Array<System::IntPtr>* a0, System::IntPtr a1), (a0, a1)) \
    X(Checked, ostrel::Array<bool>*, FromBooleanArray, (System::IntPtr a0), (a0)) \
    X(Obsolete, ostrel::Array<uint8_t>*, FromByteArray, (System::IntPtr a0), (a0), FromSByteArray) \
    X(Checked, ostrel::Array<int8_t>*, FromSByteArray, (System::IntPtr a0), (a0)) \
    X(Checked, ostrel::Array<char16_t>*, FromCharArray, (System::IntPtr a0), (a0)) \
    X(Checked, ostrel::Array<int16_t>*, FromShortArray, (System::IntPtr a0), (a0)) \
    X(Checked, ostrel::Array<int32_t>*, FromIntArray, (System::IntPtr a0), (a0)) \
    X(Checked, ostrel::Array<int64_t>*, FromLongArray, (System::IntPtr a0), (a0)) \
    X(Checked, ostrel::Array<float>*, FromFloatArray, (System::IntPtr a0), (a0)) \
    X(Checked, ostrel::Array<double>*, FromDoubleArray, (System::IntPtr a0), (a0)) \
    X(Checked, int32_t, GetArrayLength, (System::IntPtr a0), (a0)) \
    X(Plain, System::IntPtr, NewObjectArray, (int32_t a0, System::IntPtr a1, System::IntPtr a2), (a0, a1, a2)) \
    X(Checked, System::IntPtr, GetObjectArrayElement, (System::IntPtr a0, int32_t a1), (a0, a1)) \
    X(Plain, void, SetObjectArrayElement, (System::IntPtr a0, int32_t a1, System::IntPtr a2), (a0, a1, a2)) \
    X(Same, System::IntPtr, NewString, (System::String* a0), (a0), NewStringFromStr)
// clang-format on
