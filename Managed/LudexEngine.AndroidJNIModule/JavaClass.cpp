/*
 * Builds a JavaObject that stands for a class: the class handle is set, from a name or an existing
 * handle, and the object handle is a zero reference.
 */
#include "Managed/LudexEngine.AndroidJNIModule/JavaObjects.h"

#include "Managed/LudexEngine.AndroidJNIModule/JavaObjectsInternal.h"

namespace LudexEngine::AndroidJNIModule
{
    void JavaClass::_ctor(String* className)
    {
        if (className == nullptr)
            ostrel_aot_throw_null_reference();
        // A reference holding zero rather than a null field, so GetRawObject answers zero instead
        // of raising until disposal.
        m_jobject = ostrel::New<JavaGlobalRef>(kNone);
        m_jclass = ostrel::New<JavaGlobalRef>(G::FindClass(ReplaceDots(className)));
    }

    void JavaClass::_ctor(IntPtr jclass)
    {
        if (IsZero(jclass))
            RaiseJniError("JNI: Init'd AndroidJavaClass with null ptr!");
        m_jobject = ostrel::New<JavaGlobalRef>(kNone);
        m_jclass = ostrel::New<JavaGlobalRef>(jclass);
    }

    JavaClass* JavaClass::WrapLocalClass(IntPtr local)
    {
        struct Release
        {
            IntPtr local;
            ~Release() { G::DeleteLocalRef(local); }
        } release{local};
        // The guard deletes the local only after the constructor has taken its own global
        // reference.
        return ostrel::New<JavaClass>(local);
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::AndroidJNIModule::JavaClass, LudexEngine::AndroidJNIModule::JavaObject)
{
    OSTREL_CTOR(void(System::String*))
    OSTREL_CTOR(void(System::IntPtr))
    OSTREL_METHODS(WrapLocalClass)
}
// clang-format on
