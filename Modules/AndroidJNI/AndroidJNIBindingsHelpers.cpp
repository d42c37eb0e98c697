/*
 * Gives the scripting class LudexEngine_AndroidJNI a full set of natives that do nothing, so
 * scripts that call them still link and run. Each body ignores its parameters and returns a
 * constant or a fresh empty string; no state is kept between calls, so they may come in any order
 * and a value set or created by one is never seen by another. A static object at the end announces
 * the module, and a macro list then ties each function to the scripting member of the same name. A
 * new native needs a declaration in the header, a body here and a line in that list.
 */
#include "Modules/AndroidJNI/AndroidJNIBindingsHelpers.h"

#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Modules/ModuleRegistry.h"

namespace AndroidJNIBindingsHelpers
{
    // The null handle is the only sign of failure. In real JNI a failed lookup also leaves an
    // exception pending, but ExceptionOccurred below reports none, so callers have to test the
    // handle itself.
    void* FindClass(ScriptingStringPtr)
    {
        return nullptr;
    }
    void* FromReflectedMethod(void*)
    {
        return nullptr;
    }
    void* GetObjectClass(void*)
    {
        return nullptr;
    }
    // Callers often chain lookups, passing on the null class that FindClass gave them. That works
    // here because the handle is never dereferenced, and the ID comes back null too.
    void* GetMethodID(void*, ScriptingStringPtr, ScriptingStringPtr)
    {
        return nullptr;
    }
    void* GetStaticMethodID(void*, ScriptingStringPtr, ScriptingStringPtr)
    {
        return nullptr;
    }
    void* GetFieldID(void*, ScriptingStringPtr, ScriptingStringPtr)
    {
        return nullptr;
    }
    void* GetStaticFieldID(void*, ScriptingStringPtr, ScriptingStringPtr)
    {
        return nullptr;
    }
    // In JNI null means that no exception is pending, so a check made after any call here passes,
    // even when that call returned a null handle.
    void* ExceptionOccurred()
    {
        return nullptr;
    }
    void ExceptionClear() {}
    // JNI reports success here as 0 and failure as a negative number, so callers go on as if the
    // frame had been made, whatever capacity they asked for.
    int32_t PushLocalFrame(int32_t)
    {
        return 0;
    }
    // JNI hands back the given object as a reference valid in the outer frame. Here the result is
    // null even for a non-null argument, so callers must not count on it surviving.
    void* PopLocalFrame(void*)
    {
        return nullptr;
    }
    // Returns null rather than echoing its argument, so no caller ever holds a reference that
    // would need deleting.
    void* NewGlobalRef(void*)
    {
        return nullptr;
    }
    void* NewWeakGlobalRef(void*)
    {
        return nullptr;
    }
    void* NewLocalRef(void*)
    {
        return nullptr;
    }
    // The three deletes have nothing to free, since the New*Ref functions give out only null.
    // Null, repeated or unknown handles are all accepted.
    void DeleteGlobalRef(void*) {}
    void DeleteWeakGlobalRef(void*) {}
    void DeleteLocalRef(void*) {}
    void* NewObject(void*, void*, ScriptingArrayPtr)
    {
        return nullptr;
    }
    // The text is lost at this point: "abc" becomes a null handle, and GetStringChars on that
    // handle gives "", not "abc".
    void* NewStringFromStr(ScriptingStringPtr)
    {
        return nullptr;
    }
    // Returns a managed string rather than null, so a script can read its length or join it
    // without a null check. Unlike the handle functions, it calls into the scripting API to do so.
    ScriptingStringPtr GetStringChars(void*)
    {
        return ScriptingApi::NewString("");
    }
    ScriptingStringPtr CallStringMethod(void*, void*, ScriptingArrayPtr)
    {
        return ScriptingApi::NewString("");
    }
    void* CallObjectMethod(void*, void*, ScriptingArrayPtr)
    {
        return nullptr;
    }
    // A caller can't tell this 0 from a Java method that really returned 0; the same holds for the
    // other numeric calls.
    int32_t CallIntMethod(void*, void*, ScriptingArrayPtr)
    {
        return 0;
    }
    // Scripts that ask a yes or no question through Java take their "no" branch.
    bool CallBooleanMethod(void*, void*, ScriptingArrayPtr)
    {
        return false;
    }
    int16_t CallShortMethod(void*, void*, ScriptingArrayPtr)
    {
        return 0;
    }
    int8_t CallSByteMethod(void*, void*, ScriptingArrayPtr)
    {
        return 0;
    }
    uint16_t CallCharMethod(void*, void*, ScriptingArrayPtr)
    {
        return 0;
    }
    float CallFloatMethod(void*, void*, ScriptingArrayPtr)
    {
        return 0;
    }
    double CallDoubleMethod(void*, void*, ScriptingArrayPtr)
    {
        return 0;
    }
    int64_t CallLongMethod(void*, void*, ScriptingArrayPtr)
    {
        return 0;
    }
    void CallVoidMethod(void*, void*, ScriptingArrayPtr) {}
    // The static calls mirror the instance calls above, type by type, and should keep giving the
    // same answers.
    ScriptingStringPtr CallStaticStringMethod(void*, void*, ScriptingArrayPtr)
    {
        return ScriptingApi::NewString("");
    }
    void* CallStaticObjectMethod(void*, void*, ScriptingArrayPtr)
    {
        return nullptr;
    }
    int32_t CallStaticIntMethod(void*, void*, ScriptingArrayPtr)
    {
        return 0;
    }
    bool CallStaticBooleanMethod(void*, void*, ScriptingArrayPtr)
    {
        return false;
    }
    int16_t CallStaticShortMethod(void*, void*, ScriptingArrayPtr)
    {
        return 0;
    }
    int8_t CallStaticSByteMethod(void*, void*, ScriptingArrayPtr)
    {
        return 0;
    }
    uint16_t CallStaticCharMethod(void*, void*, ScriptingArrayPtr)
    {
        return 0;
    }
    float CallStaticFloatMethod(void*, void*, ScriptingArrayPtr)
    {
        return 0;
    }
    double CallStaticDoubleMethod(void*, void*, ScriptingArrayPtr)
    {
        return 0;
    }
    int64_t CallStaticLongMethod(void*, void*, ScriptingArrayPtr)
    {
        return 0;
    }
    void CallStaticVoidMethod(void*, void*, ScriptingArrayPtr) {}
    // The setters drop the value, as there is no field behind the handles. The getters below
    // return constants, whatever was set.
    void SetStringField(void*, void*, ScriptingStringPtr) {}
    void SetObjectField(void*, void*, void*) {}
    void SetBooleanField(void*, void*, bool) {}
    void SetSByteField(void*, void*, int8_t) {}
    void SetCharField(void*, void*, uint16_t) {}
    void SetShortField(void*, void*, int16_t) {}
    void SetIntField(void*, void*, int32_t) {}
    void SetLongField(void*, void*, int64_t) {}
    void SetFloatField(void*, void*, float) {}
    void SetDoubleField(void*, void*, double) {}
    ScriptingStringPtr GetStaticStringField(void*, void*)
    {
        return ScriptingApi::NewString("");
    }
    void* GetStaticObjectField(void*, void*)
    {
        return nullptr;
    }
    bool GetStaticBooleanField(void*, void*)
    {
        return false;
    }
    int8_t GetStaticSByteField(void*, void*)
    {
        return 0;
    }
    uint16_t GetStaticCharField(void*, void*)
    {
        return 0;
    }
    int16_t GetStaticShortField(void*, void*)
    {
        return 0;
    }
    int32_t GetStaticIntField(void*, void*)
    {
        return 0;
    }
    int64_t GetStaticLongField(void*, void*)
    {
        return 0;
    }
    float GetStaticFloatField(void*, void*)
    {
        return 0;
    }
    double GetStaticDoubleField(void*, void*)
    {
        return 0;
    }
    // The managed array is not read, not even for its length, so null and empty arrays are fine.
    // The null result counts as length 0 in GetArrayLength.
    void* ToBooleanArray(ScriptingArrayPtr)
    {
        return nullptr;
    }
    void* ToByteArray(ScriptingArrayPtr)
    {
        return nullptr;
    }
    void* ToSByteArray(ScriptingArrayPtr)
    {
        return nullptr;
    }
    void* ToCharArray(ScriptingArrayPtr)
    {
        return nullptr;
    }
    void* ToShortArray(ScriptingArrayPtr)
    {
        return nullptr;
    }
    void* ToIntArray(ScriptingArrayPtr)
    {
        return nullptr;
    }
    void* ToLongArray(ScriptingArrayPtr)
    {
        return nullptr;
    }
    void* ToFloatArray(ScriptingArrayPtr)
    {
        return nullptr;
    }
    void* ToDoubleArray(ScriptingArrayPtr)
    {
        return nullptr;
    }
    void* ToObjectArray(ScriptingArrayPtr, void*)
    {
        return nullptr;
    }
    // The From functions return a null managed array, not an empty one, so a script must check for
    // null before it reads the length or loops. Strings differ: those come back empty but never
    // null.
    ScriptingArrayPtr FromBooleanArray(void*)
    {
        return nullptr;
    }
    ScriptingArrayPtr FromByteArray(void*)
    {
        return nullptr;
    }
    ScriptingArrayPtr FromSByteArray(void*)
    {
        return nullptr;
    }
    ScriptingArrayPtr FromCharArray(void*)
    {
        return nullptr;
    }
    ScriptingArrayPtr FromShortArray(void*)
    {
        return nullptr;
    }
    ScriptingArrayPtr FromIntArray(void*)
    {
        return nullptr;
    }
    ScriptingArrayPtr FromLongArray(void*)
    {
        return nullptr;
    }
    ScriptingArrayPtr FromFloatArray(void*)
    {
        return nullptr;
    }
    ScriptingArrayPtr FromDoubleArray(void*)
    {
        return nullptr;
    }
    // With a length of 0, a loop that copies elements one by one runs no times and never reaches
    // GetObjectArrayElement.
    int32_t GetArrayLength(void*)
    {
        return 0;
    }
    // The requested size is not remembered: after asking for 3 elements, GetArrayLength still
    // answers 0.
    void* NewObjectArray(int32_t, void*, void*)
    {
        return nullptr;
    }
    // The index isn't checked, so a negative or too large one gives null like any other and raises
    // nothing.
    void* GetObjectArrayElement(void*, int32_t)
    {
        return nullptr;
    }
    void SetObjectArrayElement(void*, int32_t, void*) {}
}

namespace
{
    // Empty because the module has nothing to set up; it exists so that there is a callback to
    // register.
    void AndroidJNIModuleStatic() {}

    void RegisterAndroidJNIModule(ModuleRegistry& registry)
    {
        registry.staticCallbacks.Register(&AndroidJNIModuleStatic);
    }
    // Its constructor runs during static initialisation, so the module is announced without any
    // explicit call. The order against static objects in other source files is not fixed by the
    // language.
    StaticModuleRegistration s_AndroidJNIModuleRegistration("AndroidJNI", &RegisterAndroidJNIModule);
}

// One name serves as both the scripting member and the C++ function, so the two spellings can't
// drift apart. Taking the address also means that a function here can't be overloaded without a
// cast to choose one.
#define LUDEX_ANDROID_JNI_CALL(member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_AndroidJNI, member, &AndroidJNIBindingsHelpers::member)
// A line naming a function that doesn't exist fails to compile, but a function left out of this
// list builds without complaint and stays unbound.
LUDEX_ANDROID_JNI_CALL(FindClass)
LUDEX_ANDROID_JNI_CALL(FromReflectedMethod)
LUDEX_ANDROID_JNI_CALL(GetObjectClass)
LUDEX_ANDROID_JNI_CALL(GetMethodID)
LUDEX_ANDROID_JNI_CALL(GetStaticMethodID)
LUDEX_ANDROID_JNI_CALL(GetFieldID)
LUDEX_ANDROID_JNI_CALL(GetStaticFieldID)
LUDEX_ANDROID_JNI_CALL(ExceptionOccurred)
LUDEX_ANDROID_JNI_CALL(ExceptionClear)
LUDEX_ANDROID_JNI_CALL(PushLocalFrame)
LUDEX_ANDROID_JNI_CALL(PopLocalFrame)
LUDEX_ANDROID_JNI_CALL(NewGlobalRef)
LUDEX_ANDROID_JNI_CALL(NewWeakGlobalRef)
LUDEX_ANDROID_JNI_CALL(NewLocalRef)
LUDEX_ANDROID_JNI_CALL(DeleteGlobalRef)
LUDEX_ANDROID_JNI_CALL(DeleteWeakGlobalRef)
LUDEX_ANDROID_JNI_CALL(DeleteLocalRef)
LUDEX_ANDROID_JNI_CALL(NewObject)
LUDEX_ANDROID_JNI_CALL(NewStringFromStr)
LUDEX_ANDROID_JNI_CALL(GetStringChars)
LUDEX_ANDROID_JNI_CALL(CallStringMethod)
LUDEX_ANDROID_JNI_CALL(CallObjectMethod)
LUDEX_ANDROID_JNI_CALL(CallIntMethod)
LUDEX_ANDROID_JNI_CALL(CallBooleanMethod)
LUDEX_ANDROID_JNI_CALL(CallShortMethod)
LUDEX_ANDROID_JNI_CALL(CallSByteMethod)
LUDEX_ANDROID_JNI_CALL(CallCharMethod)
LUDEX_ANDROID_JNI_CALL(CallFloatMethod)
LUDEX_ANDROID_JNI_CALL(CallDoubleMethod)
LUDEX_ANDROID_JNI_CALL(CallLongMethod)
LUDEX_ANDROID_JNI_CALL(CallVoidMethod)
LUDEX_ANDROID_JNI_CALL(CallStaticStringMethod)
LUDEX_ANDROID_JNI_CALL(CallStaticObjectMethod)
LUDEX_ANDROID_JNI_CALL(CallStaticIntMethod)
LUDEX_ANDROID_JNI_CALL(CallStaticBooleanMethod)
LUDEX_ANDROID_JNI_CALL(CallStaticShortMethod)
LUDEX_ANDROID_JNI_CALL(CallStaticSByteMethod)
LUDEX_ANDROID_JNI_CALL(CallStaticCharMethod)
LUDEX_ANDROID_JNI_CALL(CallStaticFloatMethod)
LUDEX_ANDROID_JNI_CALL(CallStaticDoubleMethod)
LUDEX_ANDROID_JNI_CALL(CallStaticLongMethod)
LUDEX_ANDROID_JNI_CALL(CallStaticVoidMethod)
LUDEX_ANDROID_JNI_CALL(SetStringField)
LUDEX_ANDROID_JNI_CALL(SetObjectField)
LUDEX_ANDROID_JNI_CALL(SetBooleanField)
LUDEX_ANDROID_JNI_CALL(SetSByteField)
LUDEX_ANDROID_JNI_CALL(SetCharField)
LUDEX_ANDROID_JNI_CALL(SetShortField)
LUDEX_ANDROID_JNI_CALL(SetIntField)
LUDEX_ANDROID_JNI_CALL(SetLongField)
LUDEX_ANDROID_JNI_CALL(SetFloatField)
LUDEX_ANDROID_JNI_CALL(SetDoubleField)
LUDEX_ANDROID_JNI_CALL(GetStaticStringField)
LUDEX_ANDROID_JNI_CALL(GetStaticObjectField)
LUDEX_ANDROID_JNI_CALL(GetStaticBooleanField)
LUDEX_ANDROID_JNI_CALL(GetStaticSByteField)
LUDEX_ANDROID_JNI_CALL(GetStaticCharField)
LUDEX_ANDROID_JNI_CALL(GetStaticShortField)
LUDEX_ANDROID_JNI_CALL(GetStaticIntField)
LUDEX_ANDROID_JNI_CALL(GetStaticLongField)
LUDEX_ANDROID_JNI_CALL(GetStaticFloatField)
LUDEX_ANDROID_JNI_CALL(GetStaticDoubleField)
LUDEX_ANDROID_JNI_CALL(ToBooleanArray)
LUDEX_ANDROID_JNI_CALL(ToByteArray)
LUDEX_ANDROID_JNI_CALL(ToSByteArray)
LUDEX_ANDROID_JNI_CALL(ToCharArray)
LUDEX_ANDROID_JNI_CALL(ToShortArray)
LUDEX_ANDROID_JNI_CALL(ToIntArray)
LUDEX_ANDROID_JNI_CALL(ToLongArray)
LUDEX_ANDROID_JNI_CALL(ToFloatArray)
LUDEX_ANDROID_JNI_CALL(ToDoubleArray)
LUDEX_ANDROID_JNI_CALL(ToObjectArray)
LUDEX_ANDROID_JNI_CALL(FromBooleanArray)
LUDEX_ANDROID_JNI_CALL(FromByteArray)
LUDEX_ANDROID_JNI_CALL(FromSByteArray)
LUDEX_ANDROID_JNI_CALL(FromCharArray)
LUDEX_ANDROID_JNI_CALL(FromShortArray)
LUDEX_ANDROID_JNI_CALL(FromIntArray)
LUDEX_ANDROID_JNI_CALL(FromLongArray)
LUDEX_ANDROID_JNI_CALL(FromFloatArray)
LUDEX_ANDROID_JNI_CALL(FromDoubleArray)
LUDEX_ANDROID_JNI_CALL(GetArrayLength)
LUDEX_ANDROID_JNI_CALL(NewObjectArray)
LUDEX_ANDROID_JNI_CALL(GetObjectArrayElement)
LUDEX_ANDROID_JNI_CALL(SetObjectArrayElement)
#undef LUDEX_ANDROID_JNI_CALL
