/*
 * Keeps a Java object reachable by taking a global reference of its own, so a caller may drop its
 * local one afterwards.
 */
#include "Managed/LudexEngine.AndroidJNIModule/JavaObjects.h"

#include "Managed/LudexEngine.AndroidJNIModule/JavaObjectsInternal.h"

namespace LudexEngine::AndroidJNIModule
{
    void JavaGlobalRef::_ctor(IntPtr jobject)
    {
        m_jobject = IsZero(jobject) ? kNone : AndroidJNI::NewGlobalRef(jobject);
    }

    IntPtr JavaGlobalRef::op_Implicit(JavaGlobalRef* reference)
    {
        if (reference == nullptr)
            ostrel_aot_throw_null_reference();
        return reference->m_jobject;
    }

    void JavaGlobalRef::Dispose()
    {
        if (m_disposed)
            return;
        // Set before the delete, so the finalizer's later Dispose returns early. m_jobject keeps
        // its value, so op_Implicit still answers the old handle after disposal.
        m_disposed = true;
        if (!IsZero(m_jobject))
            G::DeleteGlobalRef(m_jobject);
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::AndroidJNIModule::JavaGlobalRef, System::Object, Sealed)
{
    OSTREL_FIELD(m_disposed, Private)
    OSTREL_FIELD(m_jobject, Private)
    OSTREL_CTOR(void(System::IntPtr))
    OSTREL_METHODS(op_Implicit, Dispose)
    OSTREL_FINALIZER(Finalize)
}
// clang-format on
