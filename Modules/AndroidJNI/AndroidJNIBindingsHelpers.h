// The natives behind the scripting API's Java Native Interface. There is no Java virtual machine on
// this platform, so each one is inert: it looks at none of its arguments, raises nothing, and answers
// zero for handles and numbers, a new empty string for texts and null for arrays.
#pragma once

#include <cstdint>

#include "Runtime/ScriptingBackend/ScriptingApi.h"

namespace AndroidJNIBindingsHelpers
{
    // Classes, objects, method IDs and references all travel as void*, so the compiler won't
    // notice swapped arguments. Follow JNI's order: the class or object first, then the ID.
    void* FindClass(ScriptingStringPtr);
    void* FromReflectedMethod(void*);
    void* GetObjectClass(void*);
    // As in JNI, the two strings are the name and then the type signature; "(I)V", for example, is
    // a method that takes an int and returns nothing.
    void* GetMethodID(void*, ScriptingStringPtr, ScriptingStringPtr);
    void* GetStaticMethodID(void*, ScriptingStringPtr, ScriptingStringPtr);
    void* GetFieldID(void*, ScriptingStringPtr, ScriptingStringPtr);
    void* GetStaticFieldID(void*, ScriptingStringPtr, ScriptingStringPtr);
    void* ExceptionOccurred();
    void ExceptionClear();
    int32_t PushLocalFrame(int32_t);
    void* PopLocalFrame(void*);
    // JNI has three kinds of reference, global, weak global and local, and each is paired with its
    // own delete function below.
    void* NewGlobalRef(void*);
    void* NewWeakGlobalRef(void*);
    void* NewLocalRef(void*);
    void DeleteGlobalRef(void*);
    void DeleteWeakGlobalRef(void*);
    void DeleteLocalRef(void*);
    void* NewObject(void*, void*, ScriptingArrayPtr);
    void* NewStringFromStr(ScriptingStringPtr);
    // Java strings are void* handles while managed strings are ScriptingStringPtr; this function
    // and NewStringFromStr convert between the two.
    ScriptingStringPtr GetStringChars(void*);
    // The call family has one function for each return type, since a C++ return type can't depend
    // on the method ID. The caller must pick the one that matches the Java method.
    ScriptingStringPtr CallStringMethod(void*, void*, ScriptingArrayPtr);
    void* CallObjectMethod(void*, void*, ScriptingArrayPtr);
    int32_t CallIntMethod(void*, void*, ScriptingArrayPtr);
    bool CallBooleanMethod(void*, void*, ScriptingArrayPtr);
    int16_t CallShortMethod(void*, void*, ScriptingArrayPtr);
    // Java's byte is signed, hence int8_t and the managed name SByte.
    int8_t CallSByteMethod(void*, void*, ScriptingArrayPtr);
    // A Java char is an unsigned 16-bit UTF-16 unit, so it needs uint16_t and not the C++ char.
    uint16_t CallCharMethod(void*, void*, ScriptingArrayPtr);
    float CallFloatMethod(void*, void*, ScriptingArrayPtr);
    double CallDoubleMethod(void*, void*, ScriptingArrayPtr);
    int64_t CallLongMethod(void*, void*, ScriptingArrayPtr);
    void CallVoidMethod(void*, void*, ScriptingArrayPtr);
    // For the static family the first handle is the class, where the instance calls take an
    // object.
    ScriptingStringPtr CallStaticStringMethod(void*, void*, ScriptingArrayPtr);
    void* CallStaticObjectMethod(void*, void*, ScriptingArrayPtr);
    int32_t CallStaticIntMethod(void*, void*, ScriptingArrayPtr);
    bool CallStaticBooleanMethod(void*, void*, ScriptingArrayPtr);
    int16_t CallStaticShortMethod(void*, void*, ScriptingArrayPtr);
    int8_t CallStaticSByteMethod(void*, void*, ScriptingArrayPtr);
    uint16_t CallStaticCharMethod(void*, void*, ScriptingArrayPtr);
    float CallStaticFloatMethod(void*, void*, ScriptingArrayPtr);
    double CallStaticDoubleMethod(void*, void*, ScriptingArrayPtr);
    int64_t CallStaticLongMethod(void*, void*, ScriptingArrayPtr);
    void CallStaticVoidMethod(void*, void*, ScriptingArrayPtr);
    // The last parameter carries the new value and its type follows the name, so a wrong choice of
    // setter may convert a number silently.
    void SetStringField(void*, void*, ScriptingStringPtr);
    void SetObjectField(void*, void*, void*);
    void SetBooleanField(void*, void*, bool);
    void SetSByteField(void*, void*, int8_t);
    void SetCharField(void*, void*, uint16_t);
    void SetShortField(void*, void*, int16_t);
    void SetIntField(void*, void*, int32_t);
    void SetLongField(void*, void*, int64_t);
    void SetFloatField(void*, void*, float);
    void SetDoubleField(void*, void*, double);
    ScriptingStringPtr GetStaticStringField(void*, void*);
    void* GetStaticObjectField(void*, void*);
    bool GetStaticBooleanField(void*, void*);
    int8_t GetStaticSByteField(void*, void*);
    uint16_t GetStaticCharField(void*, void*);
    int16_t GetStaticShortField(void*, void*);
    int32_t GetStaticIntField(void*, void*);
    int64_t GetStaticLongField(void*, void*);
    float GetStaticFloatField(void*, void*);
    double GetStaticDoubleField(void*, void*);
    // The To functions take a managed array and give a Java handle; the From functions go the
    // other way, with one pair for each element type.
    void* ToBooleanArray(ScriptingArrayPtr);
    void* ToByteArray(ScriptingArrayPtr);
    void* ToSByteArray(ScriptingArrayPtr);
    void* ToCharArray(ScriptingArrayPtr);
    void* ToShortArray(ScriptingArrayPtr);
    void* ToIntArray(ScriptingArrayPtr);
    void* ToLongArray(ScriptingArrayPtr);
    void* ToFloatArray(ScriptingArrayPtr);
    void* ToDoubleArray(ScriptingArrayPtr);
    void* ToObjectArray(ScriptingArrayPtr, void*);
    ScriptingArrayPtr FromBooleanArray(void*);
    ScriptingArrayPtr FromByteArray(void*);
    ScriptingArrayPtr FromSByteArray(void*);
    ScriptingArrayPtr FromCharArray(void*);
    ScriptingArrayPtr FromShortArray(void*);
    ScriptingArrayPtr FromIntArray(void*);
    ScriptingArrayPtr FromLongArray(void*);
    ScriptingArrayPtr FromFloatArray(void*);
    ScriptingArrayPtr FromDoubleArray(void*);
    int32_t GetArrayLength(void*);
    // In JNI's order these are the length, the element class and the initial element. The last two
    // are both void*, so take care not to swap them.
    void* NewObjectArray(int32_t, void*, void*);
    void* GetObjectArrayElement(void*, int32_t);
    void SetObjectArrayElement(void*, int32_t, void*);
}
