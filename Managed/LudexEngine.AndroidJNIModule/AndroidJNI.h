// "LudexEngine.AndroidJNIModule.dll", its lowest layers: AndroidJNI gives scripts the Java Native
// Interface one internal call an operation; AndroidJNIGuarded runs the same operations and turns a
// Java exception left pending into a JavaException. There is no Java virtual machine on this
// platform: the natives are inert (zero handles and numbers, empty texts, null arrays).
#pragma once

#include "Managed/Corlib/Corlib.h"
#include "Managed/LudexEngine.AndroidJNIModule/AndroidJNIMethods.h"

// clang-format off
#define LUDEX_ANDROIDJNI_DECLARE(kind, Return, Name, Parameters, ...) static Return Name Parameters;
#define LUDEX_ANDROIDJNI_DECLARE_GUARDED(kind, Return, Name, Parameters, ...) \
    LUDEX_ANDROIDJNI_IF_GUARDED_##kind(static Return Name Parameters;)
// clang-format on

// Managed namespace "LudexEngine".
namespace LudexEngine::AndroidJNIApi
{
    // The JNI argument union: every member at offset 0.
    struct jvalue
    {
        union
        {
            bool z;
            int8_t b;
            char16_t c;
            int16_t s;
            int32_t i;
            int64_t j;
            float f;
            double d;
            System::IntPtr l;
        };
    };
    static_assert(sizeof(jvalue) == 8, "a jvalue is 8 bytes");

    struct AndroidJNI : System::Object
    {
        // NewString is the same internal call as NewStringFromStr.
        LUDEX_ANDROIDJNI_METHODS(LUDEX_ANDROIDJNI_DECLARE)
    };

    // A Java exception that was pending after a guarded operation, with Java's text of it.
    struct JavaException : System::Exception
    {
        ostrel::Ref<System::String> mJavaStackTrace;

        void _ctor(System::String* message, System::String* javaStackTrace);
        // The Java stack trace followed directly by the managed one.
        System::String* get_StackTrace();
    };
}

// Managed namespace "LudexEngine.AndroidJNIModule".
namespace LudexEngine::AndroidJNIModule
{
    using AndroidJNIApi::jvalue;

    struct AndroidJNIGuarded : System::Object
    {
        LUDEX_ANDROIDJNI_METHODS(LUDEX_ANDROIDJNI_DECLARE_GUARDED)

        // Clears a pending Java exception and raises it as a JavaException; nothing when none is pending.
        static void ThrowPendingJavaException();
    };
}
