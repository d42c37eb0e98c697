/*
 * An exception that keeps a Java stack trace beside the managed one and reports both as one text.
 */
#include "Managed/LudexEngine.AndroidJNIModule/AndroidJNI.h"

namespace LudexEngine::AndroidJNIApi
{
    void JavaException::_ctor(System::String* message, System::String* javaStackTrace)
    {
        _message = message;
        mJavaStackTrace = javaStackTrace;
    }

    System::String* JavaException::get_StackTrace()
    {
        // The Java trace comes first; Concat treats null as empty, so either part may be missing.
        return System::String::Concat(mJavaStackTrace, _stackTrace);
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::AndroidJNIApi::JavaException, System::Exception, Sealed)
{
    OSTREL_FIELD(mJavaStackTrace, Private)
    OSTREL_CTOR(void(System::String*, System::String*))
    OSTREL_METHOD(get_StackTrace)
}
// clang-format on
