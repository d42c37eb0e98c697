/*
 * Gives managed code access to a Java helper class that does reflection lookups and creates
 * proxies. The static initializer resolves the helper class and its method IDs once and keeps them
 * in static fields. Methods start by calling HelperClass, which runs that initializer, and then
 * pack their arguments into a jvalue array in the order of the Java signature. Results that are
 * object handles are returned as they come from the call, so releasing them is up to the caller.
 */
#include "Managed/LudexEngine.AndroidJNIModule/JavaObjects.h"

#include "Managed/LudexEngine.AndroidJNIModule/JavaObjectsInternal.h"

namespace LudexEngine::AndroidJNIModule
{
    void JavaReflection::StaticInitialize()
    {
        // FindClass yields a local reference, which JNI ends with the native frame; the global
        // reference keeps the class usable for later calls.
        s_ReflectionHelperClass = ostrel::New<JavaGlobalRef>(G::FindClass(Str(kReflectionHelper)));
        const IntPtr helper = s_ReflectionHelperClass->m_jobject;
        // Ties a destination field to a static method's name and JNI signature. The signature
        // fixes the argument arrays built below: lookupMethod takes a class, two strings and a
        // boolean (Z), hence four slots with the last one written through z.
        const struct
        {
            IntPtr* id;
            const char* name;
            const char* signature;
        } statics[] = {{&s_ReflectionHelperGetConstructorID, "lookupConstructor",
                           "(Ljava/lang/Class;Ljava/lang/String;)Ljava/lang/reflect/Constructor;"},
            {&s_ReflectionHelperGetMethodID, "lookupMethod",
                "(Ljava/lang/Class;Ljava/lang/String;Ljava/lang/String;Z)Ljava/lang/reflect/Method;"},
            {&s_ReflectionHelperGetFieldID, "lookupField",
                "(Ljava/lang/Class;Ljava/lang/String;Ljava/lang/String;Z)Ljava/lang/reflect/Field;"},
            {&s_ReflectionHelperGetFieldSignature, "fieldSignature", "(Ljava/lang/reflect/Field;)Ljava/lang/String;"},
            {&s_ReflectionHelperNewProxyInstance, "createProxy", "(JLjava/lang/Class;)Ljava/lang/Object;"},
            {&s_ReflectionHelperSetNativeExceptionOnProxy, "setProxyException", "(Ljava/lang/Object;JZ)V"}};
        for (const auto& method : statics)
            *method.id = G::GetStaticMethodID(helper, Str(method.name), Str(method.signature));
        const IntPtr fieldClass = G::FindClass(Str("java/lang/reflect/Field"));
        s_FieldGetDeclaringClass = G::GetMethodID(fieldClass, Str("getDeclaringClass"), Str("()Ljava/lang/Class;"));
        // Deleting the class reference leaves the method ID usable: an ID is not a reference, and
        // it stays valid while the class is loaded.
        G::DeleteLocalRef(fieldClass);
    }

    namespace
    {
        // Forces the static initializer to run before the handle is read. The method IDs are
        // filled by the same initializer, so they must not be used before this call.
        IntPtr HelperClass()
        {
            ostrel::ClassInit<JavaReflection>();
            return JavaReflection::s_ReflectionHelperClass->m_jobject;
        }
    }

    IntPtr JavaReflection::LookupConstructor(IntPtr jclass, String* signature)
    {
        const IntPtr helper = HelperClass();
        // The strings reach the lambda as Java handles in the order of the list, so strings[0] is
        // the signature here.
        return WithJavaStrings({signature}, [&](IntPtr* strings) {
            ostrel::Array<jvalue>* args = ostrel::Array<jvalue>::New(2);
            (*args)[0].l = jclass;
            (*args)[1].l = strings[0];
            return G::CallStaticObjectMethod(helper, s_ReflectionHelperGetConstructorID, args);
        });
    }

    IntPtr JavaReflection::LookupMethod(IntPtr jclass, String* methodName, String* signature, bool isStatic)
    {
        const IntPtr helper = HelperClass();
        // With two strings, strings[0] is the method name and strings[1] the signature; slot 0 is
        // taken by the class, so they land in slots 1 and 2.
        return WithJavaStrings({methodName, signature}, [&](IntPtr* strings) {
            ostrel::Array<jvalue>* args = ostrel::Array<jvalue>::New(4);
            (*args)[0].l = jclass;
            (*args)[1].l = strings[0];
            (*args)[2].l = strings[1];
            (*args)[3].z = isStatic;
            return G::CallStaticObjectMethod(helper, s_ReflectionHelperGetMethodID, args);
        });
    }

    IntPtr JavaReflection::LookupField(IntPtr jclass, String* fieldName, String* signature, bool isStatic)
    {
        const IntPtr helper = HelperClass();
        return WithJavaStrings({fieldName, signature}, [&](IntPtr* strings) {
            ostrel::Array<jvalue>* args = ostrel::Array<jvalue>::New(4);
            (*args)[0].l = jclass;
            (*args)[1].l = strings[0];
            (*args)[2].l = strings[1];
            (*args)[3].z = isStatic;
            return G::CallStaticObjectMethod(helper, s_ReflectionHelperGetFieldID, args);
        });
    }

    // Asks Java for the signature of a field that was already found, which lets GetFieldID replace
    // the caller's signature with the field's own.
    String* JavaReflection::FieldSignature(IntPtr field)
    {
        const IntPtr helper = HelperClass();
        ostrel::Array<jvalue>* args = ostrel::Array<jvalue>::New(1);
        (*args)[0].l = field;
        return G::CallStaticStringMethod(helper, s_ReflectionHelperGetFieldSignature, args);
    }

    IntPtr JavaReflection::FieldDeclaringClass(IntPtr field)
    {
        // Called for its side effect alone: it makes sure that s_FieldGetDeclaringClass is set.
        HelperClass();
        // getDeclaringClass takes no parameters, so no argument array is built.
        return G::CallObjectMethod(field, s_FieldGetDeclaringClass, nullptr);
    }

    // The handle goes through the j member because the Java signature declares a 64-bit long (J)
    // for it, followed by the interface class.
    IntPtr JavaReflection::CreateProxyInstance(int64_t delegateHandle, IntPtr interfaze)
    {
        const IntPtr helper = HelperClass();
        ostrel::Array<jvalue>* args = ostrel::Array<jvalue>::New(2);
        (*args)[0].j = delegateHandle;
        (*args)[1].l = interfaze;
        return G::CallStaticObjectMethod(helper, s_ReflectionHelperNewProxyInstance, args);
    }

    // Hands the exception over as a number, since Java cannot hold a managed reference. The GC
    // handle made here stands for the object and fits the J in the signature
    // "(Ljava/lang/Object;JZ)V"; methodNotFound fills the final Z.
    void JavaReflection::SetProxyException(IntPtr proxy, System::Exception* exception, bool methodNotFound)
    {
        const IntPtr helper = HelperClass();
        ostrel::Array<jvalue>* args = ostrel::Array<jvalue>::New(3);
        (*args)[0].l = proxy;
        (*args)[1].j = int64_t(ostrel_api_gchandle_new(exception, false));
        (*args)[2].z = methodNotFound;
        G::CallStaticVoidMethod(helper, s_ReflectionHelperSetNativeExceptionOnProxy, args);
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::AndroidJNIModule::JavaReflection, System::Object, Sealed)
{
    OSTREL_FIELD(s_ReflectionHelperClass, Private)
    OSTREL_FIELD(s_ReflectionHelperGetConstructorID, Private)
    OSTREL_FIELD(s_ReflectionHelperGetMethodID, Private)
    OSTREL_FIELD(s_ReflectionHelperGetFieldID, Private)
    OSTREL_FIELD(s_ReflectionHelperGetFieldSignature, Private)
    OSTREL_FIELD(s_ReflectionHelperNewProxyInstance, Private)
    OSTREL_FIELD(s_ReflectionHelperSetNativeExceptionOnProxy, Private)
    OSTREL_FIELD(s_FieldGetDeclaringClass, Private)
    OSTREL_CCTOR(StaticInitialize)
    OSTREL_METHODS(LookupConstructor, LookupMethod, LookupField, FieldSignature, FieldDeclaringClass,
        CreateProxyInstance, SetProxyException)
}
// clang-format on
