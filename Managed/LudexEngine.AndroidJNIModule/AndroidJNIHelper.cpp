/*
 * Translates between managed values and the handles that JNI calls take. BuildArgumentArray turns
 * call arguments into jvalue slots, using ToJavaArray for arrays and CreateJavaProxy for
 * callbacks, and ReleaseArgumentArray must later be given the same arguments and slots to drop the
 * references made on the way. The ID lookups go to _AndroidJNIHelper, deriving a signature first
 * when they are given arguments instead of one. Most JNI work goes through AndroidJNIGuarded, so a
 * Java exception stops a conversion part way.
 */
#include "Managed/LudexEngine.AndroidJNIModule/JavaObjects.h"

namespace LudexEngine::AndroidJNIApi
{
    using AndroidJNIModule::_AndroidJNIHelper;  // NOLINT(bugprone-reserved-identifier): the managed class's name
    using AndroidJNIModule::AndroidJNIGuarded;
    using AndroidJNIModule::JavaObject;
    using AndroidJNIModule::JavaProxy;
    using AndroidJNIModule::JavaRunnable;
    using System::IntPtr;
    using G = AndroidJNIGuarded;

    IntPtr AndroidJNIHelper::GetConstructorID(IntPtr jclass, System::String* signature)
    {
        return _AndroidJNIHelper::GetConstructorID(jclass, signature);
    }

    // Builds the signature from the argument objects, then makes the same lookup as the overload
    // that takes a signature.
    IntPtr AndroidJNIHelper::GetConstructorID(IntPtr jclass, ObjectArray* args)
    {
        return _AndroidJNIHelper::GetConstructorID(jclass, _AndroidJNIHelper::MethodSignature(args, nullptr));
    }

    IntPtr AndroidJNIHelper::GetMethodID(IntPtr jclass, System::String* methodName, System::String* signature,
        bool isStatic)
    {
        return _AndroidJNIHelper::GetMethodID(jclass, methodName, signature, isStatic);
    }

    IntPtr AndroidJNIHelper::GetMethodID(IntPtr jclass, System::String* methodName, ObjectArray* args, bool isStatic)
    {
        return _AndroidJNIHelper::GetMethodID(jclass, methodName, _AndroidJNIHelper::MethodSignature(args, nullptr),
            isStatic);
    }

    IntPtr AndroidJNIHelper::GetFieldID(IntPtr jclass, System::String* fieldName, System::String* signature,
        bool isStatic)
    {
        return _AndroidJNIHelper::GetFieldID(jclass, fieldName, signature, isStatic);
    }

    // Gives one slot for each argument, in order. For {7, "hi", null}, slot 0 gets i = 7, slot 1
    // gets l = a new Java string reference, and slot 2 is left as allocated.
    ostrel::Array<jvalue>* AndroidJNIHelper::BuildArgumentArray(ObjectArray* args)
    {
        // A null argument array counts as empty and gives a slot array of length 0, not null.
        const int64_t count = args != nullptr ? args->Length() : 0;
        ostrel::Array<jvalue>* slots = ostrel::Array<jvalue>::New(count);
        for (int64_t i = 0; i < count; ++i)
        {
            System::Object* argument = (*args)[i];
            jvalue& slot = (*slots)[i];
            if (argument == nullptr)
                continue;
            ostrel::Class* t = argument->klass;
            // Boxed numbers are matched by exact class, and the class picks the union member
            // written. Primitives without a branch of their own, and IntPtr, leave their slot
            // untouched. JavaClass is tested ahead of JavaObject because its instances can also be
            // cast to JavaObject, and they must pass their class handle, not their object handle.
            // A class that matches nothing raises an error naming it.
            if (t == ostrel::ClassOf<int32_t>())
                slot.i = ostrel::Unbox<int32_t>(argument);
            else if (t == ostrel::ClassOf<bool>())
                slot.z = ostrel::Unbox<bool>(argument);
            else if (t == ostrel::ClassOf<uint8_t>())
            {
                AndroidJNIModule::WarnByteDeprecated();
                // Java bytes are signed, so the bits are kept and the value may change: 200 is
                // passed as -56.
                slot.b = int8_t(ostrel::Unbox<uint8_t>(argument));
            }
            else if (t == ostrel::ClassOf<int8_t>())
                slot.b = ostrel::Unbox<int8_t>(argument);
            else if (t == ostrel::ClassOf<int16_t>())
                slot.s = ostrel::Unbox<int16_t>(argument);
            else if (t == ostrel::ClassOf<int64_t>())
                slot.j = ostrel::Unbox<int64_t>(argument);
            else if (t == ostrel::ClassOf<float>())
                slot.f = ostrel::Unbox<float>(argument);
            else if (t == ostrel::ClassOf<double>())
                slot.d = ostrel::Unbox<double>(argument);
            else if (t == ostrel::ClassOf<char16_t>())
                slot.c = ostrel::Unbox<char16_t>(argument);
            else if ((t->kind & ostrel::CK_Primitive) != 0 || t == ostrel::ClassOf<System::IntPtr>())
                continue;
            else if (t == ostrel::ClassOf<System::String>())
                slot.l = G::NewStringFromStr(static_cast<System::String*>(argument));
            else if (ostrel_api_class_has_ancestor(t, ostrel::ClassOf<AndroidJNIModule::JavaClass>()))
                slot.l = static_cast<JavaObject*>(argument)->GetRawClass();
            else if (ostrel_api_class_has_ancestor(t, ostrel::ClassOf<JavaObject>()))
                slot.l = static_cast<JavaObject*>(argument)->GetRawObject();
            else if (t->IsArray())
                slot.l = ToJavaArray(static_cast<System::Array*>(argument));
            else if (ostrel_api_class_has_ancestor(t, ostrel::ClassOf<JavaProxy>()))
                slot.l = static_cast<JavaProxy*>(argument)->GetRawProxy();
            else if (t == ostrel::ClassOf<JavaRunnable>())
                slot.l = CreateJavaRunnable(static_cast<JavaRunnable*>(argument));
            else
                AndroidJNIModule::RaiseJniError(
                    std::string("JNI: Unknown argument type '") + ostrel_api_class_name(t) + "'");
        }
        return slots;
    }

    // Undoes the references that BuildArgumentArray created. It decides from the managed
    // arguments, since a slot does not record which union member was written.
    void AndroidJNIHelper::ReleaseArgumentArray(ObjectArray* args, ostrel::Array<jvalue>* jniArgs)
    {
        const int64_t count = args != nullptr ? args->Length() : 0;
        // Stops at the shorter of the two arrays, and does nothing when either is null.
        for (int64_t i = 0; i < count && jniArgs != nullptr && i < jniArgs->Length(); ++i)
        {
            System::Object* argument = (*args)[i];
            if (argument == nullptr)
                continue;
            ostrel::Class* t = argument->klass;
            // For these classes the slot holds a reference made for the call. Handles taken from
            // JavaObject, JavaClass and JavaProxy arguments came from the wrappers themselves and
            // are left alone. A new branch in BuildArgumentArray that creates a reference needs
            // its class added here.
            if (t == ostrel::ClassOf<System::String>() || t == ostrel::ClassOf<JavaRunnable>() || t->IsArray())
                G::DeleteLocalRef((*jniArgs)[i].l);
        }
    }

    IntPtr AndroidJNIHelper::ToJavaArray(System::Array* array)
    {
        if (array == nullptr)
            ostrel_aot_throw_null_reference();
        // The declared element class decides the conversion, not the elements themselves, so an
        // empty array converts as well. An array of arrays matches no branch and ends in the error
        // at the bottom.
        ostrel::Class* e = array->klass->elementClass;
        if (e == ostrel::ClassOf<int32_t>())
            return G::ToIntArray(static_cast<ostrel::Array<int32_t>*>(array));
        if (e == ostrel::ClassOf<bool>())
            return G::ToBooleanArray(static_cast<ostrel::Array<bool>*>(array));
        if (e == ostrel::ClassOf<uint8_t>())
        {
            AndroidJNIModule::WarnByteDeprecated();
            return G::ToByteArray(static_cast<ostrel::Array<uint8_t>*>(array));
        }
        if (e == ostrel::ClassOf<int8_t>())
            return G::ToSByteArray(static_cast<ostrel::Array<int8_t>*>(array));
        if (e == ostrel::ClassOf<int16_t>())
            return G::ToShortArray(static_cast<ostrel::Array<int16_t>*>(array));
        if (e == ostrel::ClassOf<int64_t>())
            return G::ToLongArray(static_cast<ostrel::Array<int64_t>*>(array));
        if (e == ostrel::ClassOf<float>())
            return G::ToFloatArray(static_cast<ostrel::Array<float>*>(array));
        if (e == ostrel::ClassOf<double>())
            return G::ToDoubleArray(static_cast<ostrel::Array<double>*>(array));
        if (e == ostrel::ClassOf<char16_t>())
            return G::ToCharArray(static_cast<ostrel::Array<char16_t>*>(array));
        // Primitive element types without a branch above give a null handle instead of an error,
        // as they leave an untouched slot in BuildArgumentArray.
        if ((e->kind & ostrel::CK_Primitive) != 0 || e == ostrel::ClassOf<System::IntPtr>())
            return IntPtr{nullptr};
        if (e == ostrel::ClassOf<System::String>())
        {
            auto* strings = static_cast<ostrel::Array<ostrel::Ref<System::String>>*>(array);
            const IntPtr stringClass = G::FindClass(ostrel::NewString("java/lang/String"));
            // NewObjectArray and SetObjectArrayElement have no guarded form, so they are called on
            // AndroidJNI directly.
            const IntPtr result = AndroidJNI::NewObjectArray(int32_t(strings->Length()), stringClass, IntPtr{nullptr});
            for (int64_t i = 0; i < strings->Length(); ++i)
            {
                const IntPtr text = G::NewStringFromStr((*strings)[i]);
                AndroidJNI::SetObjectArrayElement(result, int32_t(i), text);
                // The Java array now refers to the string itself. Dropping the local reference on
                // each pass keeps a long array from filling the local reference table.
                G::DeleteLocalRef(text);
            }
            G::DeleteLocalRef(stringClass);
            return result;
        }
        // Matches arrays declared with JavaObject itself; an array declared with a derived element
        // type goes on to the error below.
        if (e == ostrel::ClassOf<JavaObject>())
        {
            auto* objects = static_cast<ostrel::Array<ostrel::Ref<JavaObject>>*>(array);
            const IntPtr objectClass = G::FindClass(ostrel::NewString("java/lang/Object"));
            auto* slots = ostrel::Array<IntPtr>::New(objects->Length());
            // The class of the first element, or Java's Object class once another class handle shows
            // (handles compare as values: two wrappers of one class count as different).
            IntPtr elementClass{nullptr};
            // Null elements are skipped without clearing this, so the first non-null one sets the
            // class. Handles A, null, A give A; A, B, A give Object, and the last A cannot change
            // it back, since it is compared with Object's handle.
            bool first = true;
            for (int64_t i = 0; i < objects->Length(); ++i)
            {
                JavaObject* element = (*objects)[i];
                if (element == nullptr)
                    continue;
                (*slots)[i] = element->GetRawObject();
                const IntPtr klass = element->GetRawClass();
                if (first)
                    elementClass = klass;
                else if (klass.value != elementClass.value)
                    elementClass = objectClass;
                first = false;
            }
            const IntPtr result = G::ToObjectArray(slots, elementClass);
            // Must wait until the array is built, because elementClass may be this same handle.
            G::DeleteLocalRef(objectClass);
            return result;
        }
        AndroidJNIModule::RaiseJniError(std::string("JNI; Unknown array type '") + ostrel_api_class_name(e) + "'");
    }

    IntPtr AndroidJNIHelper::CreateJavaProxy(JavaProxy* proxy)
    {
        // Java gets the proxy as a number, so a garbage collector handle is made to keep the
        // managed object reachable while Java holds that number.
        const uint32_t handle = ostrel_api_gchandle_new(proxy, false);
        try
        {
            return AndroidJNIModule::JavaReflection::CreateProxyInstance(int64_t(handle),
                proxy->javaInterface->GetRawClass());
        }
        catch (...)
        {
            // Creation failed, so no Java object took the handle over and it is freed here. After
            // a success it stays allocated when this method returns.
            ostrel_api_gchandle_free(handle);
            throw;
        }
    }

    // Wraps the runnable in a proxy object first, so it follows the same handle rules as any other
    // proxy.
    IntPtr AndroidJNIHelper::CreateJavaRunnable(JavaRunnable* runnable)
    {
        return CreateJavaProxy(ostrel::New<AndroidJNIModule::JavaRunnableProxy>(runnable));
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::AndroidJNIApi::AndroidJNIHelper, System::Object, Sealed)
{
    // Overloaded names are registered with their full signature, as the name alone would not tell
    // which function is meant.
    OSTREL_STATIC_OVERLOAD(GetConstructorID, System::IntPtr(System::IntPtr, System::String*))
    OSTREL_STATIC_OVERLOAD(GetConstructorID, System::IntPtr(System::IntPtr, LudexEngine::AndroidJNIModule::ObjectArray*))
    OSTREL_STATIC_OVERLOAD(GetMethodID, System::IntPtr(System::IntPtr, System::String*, System::String*, bool))
    OSTREL_STATIC_OVERLOAD(GetMethodID,
        System::IntPtr(System::IntPtr, System::String*, LudexEngine::AndroidJNIModule::ObjectArray*, bool))
    OSTREL_METHODS(GetFieldID, ToJavaArray, BuildArgumentArray, ReleaseArgumentArray, CreateJavaProxy,
        CreateJavaRunnable)
}
// clang-format on
