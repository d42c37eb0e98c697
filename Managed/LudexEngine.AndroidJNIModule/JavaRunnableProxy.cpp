/*
 * Presents a managed JavaRunnable delegate as a proxy for Java's runnable interface.
 */
#include "Managed/LudexEngine.AndroidJNIModule/JavaObjects.h"

#include "Managed/LudexEngine.AndroidJNIModule/JavaObjectsInternal.h"

namespace LudexEngine::AndroidJNIModule
{
    void JavaRunnableProxy::_ctor(JavaRunnable* runnable)
    {
        // The base constructor must run first: it sets javaInterface, which signature building
        // reads when this proxy is passed as an argument.
        JavaProxy::_ctor(Str(kJavaRunnableInterface));
        mRunnable = runnable;
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::AndroidJNIModule::JavaRunnable, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(LudexEngine::AndroidJNIModule::JavaRunnableProxy, LudexEngine::AndroidJNIModule::JavaProxy)
{
    OSTREL_FIELD(mRunnable, Private)
    OSTREL_CTOR(void(LudexEngine::AndroidJNIModule::JavaRunnable*))
}
// clang-format on
