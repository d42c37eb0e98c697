// The object level of the JNI scripting API: JavaObject and JavaClass own global references and call
// Java by method name; AndroidJNIHelper builds signatures, argument arrays and array conversions and
// looks IDs up (through the engine's Java reflection helper, JavaReflection); JavaProxy lets managed
// code implement a Java interface, with values boxed to Java and back. On this platform every native
// is inert, so handles are zero, typed results neutral and field lookups fail.
#pragma once

#include <type_traits>

#include "Managed/LudexEngine.AndroidJNIModule/AndroidJNI.h"

namespace LudexEngine::AndroidJNIModule
{
    using AndroidJNIApi::AndroidJNI;
    using ObjectArray = ostrel::Array<ostrel::Ref<System::Object>>;

    struct JavaClass;
    struct JavaProxy;

    // Owns one JNI global reference (zero for a zero reference); released once.
    struct JavaGlobalRef : System::Object
    {
        bool m_disposed;
        System::IntPtr m_jobject;

        void _ctor(System::IntPtr jobject);
        // NullReferenceException for a null reference.
        static System::IntPtr op_Implicit(JavaGlobalRef* reference);
        void Dispose();
        void Finalize() { Dispose(); }
    };

    // Raises the base managed error with a message.
    [[noreturn]] void RaiseJniError(const std::string& message);
    // The deprecation warning of System.Byte values, through the engine's log.
    void WarnByteDeprecated();

    struct JavaObject : System::Object
    {
        ostrel::Ref<JavaGlobalRef> m_jobject;
        ostrel::Ref<JavaGlobalRef> m_jclass;

        // A new Java object of the class (dots or slashes) made with the arguments; a null argument
        // array counts as one null argument.
        void _ctor(System::String* className, ObjectArray* args);
        // Wraps an existing object reference; zero raises.
        void _ctor(System::IntPtr jobject);

        void Call(System::String* methodName, ObjectArray* args);
        void CallStatic(System::String* methodName, ObjectArray* args);
        template<typename T>
        T Call(System::String* methodName, ObjectArray* args);
        template<typename T>
        T CallStatic(System::String* methodName, ObjectArray* args);
        template<typename T>
        T GetStatic(System::String* fieldName);
        template<typename T>
        void Set(System::String* fieldName, T value);

        // NullReferenceException once disposed.
        System::IntPtr GetRawObject();
        System::IntPtr GetRawClass();

        // Releases both references at once, then suppresses the finalizer.
        void Dispose();
        void Finalize();
        OSTREL_DISPATCH(DisposeStep) void DisposeStepImpl(bool disposing);

        // Wraps the local reference, then deletes it (also when wrapping raises).
        static JavaObject* WrapLocalObject(System::IntPtr local);

        // The method or static call with a result of type T, on the handle of the right side.
        template<typename T>
        T CallTyped(bool isStatic, System::String* methodName, ObjectArray* args);
        template<typename T>
        T ReadStatic(System::IntPtr fieldId);
    };

    struct JavaClass : JavaObject
    {
        void _ctor(System::String* className);
        // Wraps an existing class reference; zero raises.
        void _ctor(System::IntPtr jclass);
        static JavaClass* WrapLocalClass(System::IntPtr local);
    };

    // A delegate carried to Java as a runnable.
    struct JavaRunnable : System::MulticastDelegate
    {
        void Invoke() { ostrel::InvokeDelegate<void>(this); }
        OSTREL_DELEGATE_ASYNC
    };

    // A managed implementation of a Java interface: Java calls of the interface's methods reach the
    // proxy's methods of the same name.
    struct JavaProxy : System::Object
    {
        ostrel::Ref<JavaClass> javaInterface;
        System::IntPtr proxyObject;  // weak global reference, zero until needed

        void _ctor(System::String* javaInterfaceName);
        void _ctor(JavaClass* javaInterfaceClass);
        // A Java call: each argument unboxed, then the managed form.
        OSTREL_DISPATCH(Invoke)
        JavaObject* InvokeImpl(System::String* methodName, ostrel::Array<ostrel::Ref<JavaObject>>* javaArgs);
        // The proxy's method of that name whose parameter types match the arguments' exactly, its
        // result boxed for Java; a missing method is reported to Java and answers null.
        OSTREL_DISPATCH(InvokeWithArguments)
        JavaObject* InvokeWithArgumentsImpl(System::String* methodName, ObjectArray* args);
        // A local reference to the Java object; made again when Java has collected it.
        System::IntPtr GetRawProxy();
        JavaObject* GetProxyObject();
        void Finalize();
    };

    struct JavaRunnableProxy : JavaProxy
    {
        ostrel::Ref<JavaRunnable> mRunnable;

        void _ctor(JavaRunnable* runnable);
    };

    // The engine's Java reflection helper: set up once by its class initializer.
    struct JavaReflection : System::Object
    {
        static inline ostrel::Ref<JavaGlobalRef> s_ReflectionHelperClass;
        static inline System::IntPtr s_ReflectionHelperGetConstructorID;
        static inline System::IntPtr s_ReflectionHelperGetMethodID;
        static inline System::IntPtr s_ReflectionHelperGetFieldID;
        static inline System::IntPtr s_ReflectionHelperGetFieldSignature;
        static inline System::IntPtr s_ReflectionHelperNewProxyInstance;
        static inline System::IntPtr s_ReflectionHelperSetNativeExceptionOnProxy;
        static inline System::IntPtr s_FieldGetDeclaringClass;

        static void StaticInitialize();
        static System::IntPtr LookupConstructor(System::IntPtr jclass, System::String* signature);
        static System::IntPtr LookupMethod(System::IntPtr jclass, System::String* methodName, System::String* signature,
            bool isStatic);
        static System::IntPtr LookupField(System::IntPtr jclass, System::String* fieldName, System::String* signature,
            bool isStatic);
        static System::String* FieldSignature(System::IntPtr field);
        static System::IntPtr FieldDeclaringClass(System::IntPtr field);
        static System::IntPtr CreateProxyInstance(int64_t delegateHandle, System::IntPtr interfaze);
        static void SetProxyException(System::IntPtr proxy, System::Exception* exception, bool methodNotFound);
    };

    // NOLINTNEXTLINE(bugprone-reserved-identifier): the managed class's name
    struct _AndroidJNIHelper : System::Object
    {
        // The JNI signature of a value, or of a type (a System.Type value, or the class itself).
        static System::String* BuildSignature(System::Object* value);
        static System::String* SignatureOfClass(ostrel::Class* type);
        // "(" + the arguments' signatures + ")" + the result's ("V" for none).
        static System::String* MethodSignature(ObjectArray* args, ostrel::Class* result);
        static System::IntPtr GetConstructorID(System::IntPtr jclass, System::String* signature);
        static System::IntPtr GetMethodID(System::IntPtr jclass, System::String* methodName, System::String* signature,
            bool isStatic);
        // The guarded ID lookup by the flag; any exception gives zero.
        static System::IntPtr TryGetMethodID(System::IntPtr jclass, System::String* methodName,
            System::String* signature, bool isStatic);
        static System::IntPtr GetFieldID(System::IntPtr jclass, System::String* fieldName, System::String* signature,
            bool isStatic);
        static System::Object* UnboxFromJava(JavaObject* object);
        static System::Array* UnboxJavaArray(JavaObject* array);
        static JavaObject* BoxToJava(System::Object* value);
        static System::IntPtr DispatchProxyCall(JavaProxy* proxy, System::IntPtr methodName, System::IntPtr args);
    };
}

namespace LudexEngine::AndroidJNIApi
{
    using AndroidJNIModule::ObjectArray;

    struct AndroidJNIHelper : System::Object
    {
        static System::IntPtr GetConstructorID(System::IntPtr jclass, System::String* signature);
        static System::IntPtr GetConstructorID(System::IntPtr jclass, ObjectArray* args);
        static System::IntPtr GetMethodID(System::IntPtr jclass, System::String* methodName, System::String* signature,
            bool isStatic);
        static System::IntPtr GetMethodID(System::IntPtr jclass, System::String* methodName, ObjectArray* args,
            bool isStatic);
        static System::IntPtr GetFieldID(System::IntPtr jclass, System::String* fieldName, System::String* signature,
            bool isStatic);
        // A local reference to a Java array of the managed array's elements.
        static System::IntPtr ToJavaArray(System::Array* array);
        // The managed array (of type T, an ostrel::Array) of the Java array's elements.
        template<typename T>
        static T FromJavaArray(System::IntPtr array);
        static ostrel::Array<jvalue>* BuildArgumentArray(ObjectArray* args);
        static void ReleaseArgumentArray(ObjectArray* args, ostrel::Array<jvalue>* jniArgs);
        static System::IntPtr CreateJavaProxy(AndroidJNIModule::JavaProxy* proxy);
        static System::IntPtr CreateJavaRunnable(AndroidJNIModule::JavaRunnable* runnable);
    };
}

#include "Managed/LudexEngine.AndroidJNIModule/JavaObjectsTemplates.h"
