/*
 * Creates or wraps Java objects and calls their void methods by name. The constructors fill
 * m_jobject and m_jclass with global references, which the calls read through GetRawObject and
 * GetRawClass. A call finds the method ID from the arguments, converts them to a jvalue array,
 * calls Java and releases the array in a scope guard. Disposal clears both fields, so the raw
 * getters raise afterwards.
 */
#include "Managed/LudexEngine.AndroidJNIModule/JavaObjects.h"

#include <string>

#include "Managed/LudexEngine.AndroidJNIModule/JavaObjectsInternal.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"

namespace LudexEngine::AndroidJNIModule
{
    void RaiseJniError(const std::string& message)
    {
        ostrel::ThrowNew("System", "Exception", message.c_str());
    }

    void WarnByteDeprecated()
    {
        LudexEngine::Debug::LogWarning(
            Str("Passing System.Byte to or from Java is deprecated and will be removed; use System.SByte"));
    }

    void JavaObject::_ctor(String* className, ObjectArray* args)
    {
        // Null becomes one null argument, so reaching a Java constructor without parameters takes
        // an empty array, not null.
        if (args == nullptr)
            args = OneArgument(nullptr);
        if (className == nullptr)
            ostrel_aot_throw_null_reference();
        m_jclass = ostrel::New<JavaGlobalRef>(G::FindClass(ReplaceDots(className)));
        ostrel::Array<jvalue>* jniArgs = AndroidJNIHelper::BuildArgumentArray(args);
        struct Release
        {
            ObjectArray* args;
            ostrel::Array<jvalue>* jniArgs;
            ~Release() { AndroidJNIHelper::ReleaseArgumentArray(args, jniArgs); }
        } release{args, jniArgs};
        const IntPtr constructor = AndroidJNIHelper::GetConstructorID(m_jclass->m_jobject, args);
        const IntPtr object = G::NewObject(m_jclass->m_jobject, constructor, jniArgs);
        m_jobject = ostrel::New<JavaGlobalRef>(object);
        // m_jobject now has its own global reference, so the local one from NewObject is no longer
        // needed.
        G::DeleteLocalRef(object);
    }

    void JavaObject::_ctor(IntPtr jobject)
    {
        if (IsZero(jobject))
            RaiseJniError("JNI: Init'd AndroidJavaObject with null ptr!");
        // GetObjectClass makes a new local reference, deleted below once m_jclass has its global
        // one. The caller's jobject is left for the caller to delete.
        const IntPtr jclass = G::GetObjectClass(jobject);
        m_jobject = ostrel::New<JavaGlobalRef>(jobject);
        m_jclass = ostrel::New<JavaGlobalRef>(jclass);
        G::DeleteLocalRef(jclass);
    }

    void JavaObject::Call(String* methodName, ObjectArray* args)
    {
        if (args == nullptr)
            args = OneArgument(nullptr);
        // Looked up before the argument array is built, so a lookup that raises leaves nothing to
        // release.
        const IntPtr id = AndroidJNIHelper::GetMethodID(GetRawClass(), methodName, args, false);
        ostrel::Array<jvalue>* jniArgs = AndroidJNIHelper::BuildArgumentArray(args);
        // The destructor runs on return and also when the Java call raises.
        struct Release
        {
            ObjectArray* args;
            ostrel::Array<jvalue>* jniArgs;
            ~Release() { AndroidJNIHelper::ReleaseArgumentArray(args, jniArgs); }
        } release{args, jniArgs};
        G::CallVoidMethod(GetRawObject(), id, jniArgs);
    }

    void JavaObject::CallStatic(String* methodName, ObjectArray* args)
    {
        if (args == nullptr)
            args = OneArgument(nullptr);
        const IntPtr id = AndroidJNIHelper::GetMethodID(GetRawClass(), methodName, args, true);
        ostrel::Array<jvalue>* jniArgs = AndroidJNIHelper::BuildArgumentArray(args);
        struct Release
        {
            ObjectArray* args;
            ostrel::Array<jvalue>* jniArgs;
            ~Release() { AndroidJNIHelper::ReleaseArgumentArray(args, jniArgs); }
        } release{args, jniArgs};
        // Needs only the class handle, so it works on a JavaClass, whose object handle is zero.
        G::CallStaticVoidMethod(GetRawClass(), id, jniArgs);
    }

    IntPtr JavaObject::GetRawObject()
    {
        return JavaGlobalRef::op_Implicit(m_jobject);
    }

    IntPtr JavaObject::GetRawClass()
    {
        return JavaGlobalRef::op_Implicit(m_jclass);
    }

    void JavaObject::Dispose()
    {
        // Dispatched, so a derived class's step runs if it has one. If the step raises,
        // SuppressFinalize is not reached and the finalizer still gets its turn.
        DisposeStep(true);
        System::GC::SuppressFinalize(this);
    }

    void JavaObject::Finalize()
    {
        DisposeStep(false);
    }

    void JavaObject::DisposeStepImpl(bool)
    {
        // Either field can be null here, after an earlier Dispose or when a constructor raised
        // before setting it and the finalizer runs.
        if (JavaGlobalRef* object = m_jobject)
            object->Dispose();
        if (JavaGlobalRef* klass = m_jclass)
            klass->Dispose();
        m_jobject = nullptr;
        m_jclass = nullptr;
    }

    JavaObject* JavaObject::WrapLocalObject(IntPtr local)
    {
        struct Release
        {
            IntPtr local;
            ~Release() { G::DeleteLocalRef(local); }
        } release{local};
        return ostrel::New<JavaObject>(local);
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::AndroidJNIModule::JavaObject, System::Object)
{
    OSTREL_FIELD(m_jobject, Private)
    OSTREL_FIELD(m_jclass, Private)
    OSTREL_CTOR(void(System::String*, LudexEngine::AndroidJNIModule::ObjectArray*))
    OSTREL_CTOR(void(System::IntPtr))
    OSTREL_OVERLOAD(Call, void(System::String*, LudexEngine::AndroidJNIModule::ObjectArray*))
    OSTREL_OVERLOAD(CallStatic, void(System::String*, LudexEngine::AndroidJNIModule::ObjectArray*))
    OSTREL_METHODS(GetRawObject, GetRawClass, Dispose, WrapLocalObject)
    OSTREL_VIRTUAL(DisposeStep, Protected)
    OSTREL_FINALIZER(Finalize)
}
// clang-format on
