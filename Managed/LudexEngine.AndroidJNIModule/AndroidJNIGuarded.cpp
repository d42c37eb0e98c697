/*
 * Wraps the AndroidJNI operations so that a Java exception surfaces as a managed one. Checked and
 * obsolete rows run their operation through Guarded, which then calls ThrowPendingJavaException;
 * release rows only skip a null reference. ThrowPendingJavaException itself works with the
 * unguarded AndroidJNI calls, because a guarded one would come back into it.
 */
#include "Managed/LudexEngine.AndroidJNIModule/AndroidJNI.h"

#include <type_traits>

// clang-format off
#define LUDEX_ANDROIDJNI_DEFINE_GUARDED(kind, Return, Name, Parameters, Arguments, ...) \
    LUDEX_ANDROIDJNI_IF_GUARDED_##kind(Return AndroidJNIGuarded::Name Parameters \
    { \
        LUDEX_ANDROIDJNI_GUARDED_BODY_##kind(Name, Arguments) \
    })
#define LUDEX_ANDROIDJNI_GUARDED_BODY_Checked(Name, Arguments) \
    return Guarded([&] { return AndroidJNI::Name Arguments; });
#define LUDEX_ANDROIDJNI_GUARDED_BODY_Obsolete(Name, Arguments) LUDEX_ANDROIDJNI_GUARDED_BODY_Checked(Name, Arguments)
// A null reference is not passed on; no pending exception is looked for.
#define LUDEX_ANDROIDJNI_GUARDED_BODY_Release(Name, Arguments) \
    if (a0.value != nullptr) \
        AndroidJNI::Name Arguments;
#define LUDEX_ANDROIDJNI_REGISTER_GUARDED(kind, Return, Name, ...) \
    LUDEX_ANDROIDJNI_IF_GUARDED_##kind(OSTREL_METHOD(Name))
// clang-format on

namespace LudexEngine::AndroidJNIModule
{
    using AndroidJNIApi::AndroidJNI;
    using AndroidJNIApi::JavaException;

    namespace
    {
        // The operation, then the pending-exception check whether it returned or raised: the check's
        // exception replaces the operation's, else the operation's propagates.
        template<typename Operation>
        auto Guarded(Operation&& operation) -> decltype(operation())
        {
            using Result = decltype(operation());
            // A void result cannot be held in a variable while the check runs, so that case has
            // its own branch.
            if constexpr (std::is_void_v<Result>)
            {
                try
                {
                    operation();
                }
                catch (...)
                {
                    AndroidJNIGuarded::ThrowPendingJavaException();
                    // Reached only when no Java exception was pending; otherwise the check above
                    // has already raised its own.
                    throw;
                }
                AndroidJNIGuarded::ThrowPendingJavaException();
            }
            else
            {
                Result result{};
                try
                {
                    result = operation();
                }
                catch (...)
                {
                    AndroidJNIGuarded::ThrowPendingJavaException();
                    throw;
                }
                // The result is returned only after this check, so a value produced alongside a
                // Java exception is discarded.
                AndroidJNIGuarded::ThrowPendingJavaException();
                return result;
            }
        }
    }

    void AndroidJNIGuarded::ThrowPendingJavaException()
    {
        // A null handle means nothing is pending, and the usual guarded call ends here.
        const System::IntPtr throwable = AndroidJNI::ExceptionOccurred();
        if (throwable.value == nullptr)
            return;
        // JNI allows few calls while an exception is pending, so it is cleared before the lookups
        // below. The local throwable still refers to the Java object.
        AndroidJNI::ExceptionClear();
        const System::IntPtr throwableClass = AndroidJNI::FindClass(ostrel::NewString("java/lang/Throwable"));
        const System::IntPtr logClass = AndroidJNI::FindClass(ostrel::NewString("android/util/Log"));
        // These are the guarded deletions of this class: they skip a null class handle and make no
        // pending check, so cleanup cannot re-enter this method.
        auto release = [&] {
            DeleteLocalRef(throwable);
            DeleteLocalRef(throwableClass);
            DeleteLocalRef(logClass);
        };
        try
        {
            const System::IntPtr toText = AndroidJNI::GetMethodID(throwableClass, ostrel::NewString("toString"),
                ostrel::NewString("()Ljava/lang/String;"));
            const System::IntPtr traceText = AndroidJNI::GetStaticMethodID(logClass,
                ostrel::NewString("getStackTraceString"),
                ostrel::NewString("(Ljava/lang/Throwable;)Ljava/lang/String;"));
            // toString takes no parameters, hence the empty array; the static getStackTraceString
            // below takes the throwable as its one argument.
            System::String* message = AndroidJNI::CallStringMethod(throwable, toText, ostrel::Array<jvalue>::New(0));
            ostrel::Array<jvalue>* arguments = ostrel::Array<jvalue>::New(1);
            (*arguments)[0].l = throwable;
            System::String* trace = AndroidJNI::CallStaticStringMethod(logClass, traceText, arguments);
            ostrel::Throw(ostrel::New<JavaException>(message, trace));
        }
        catch (...)
        {
            // The JavaException thrown above also passes through here, so this one call releases
            // the references both on the normal path and when a lookup raises.
            release();
            throw;
        }
    }

    LUDEX_ANDROIDJNI_METHODS(LUDEX_ANDROIDJNI_DEFINE_GUARDED)
}

// clang-format off
OSTREL_CLASS(LudexEngine::AndroidJNIModule::AndroidJNIGuarded, System::Object, Sealed)
{
    LUDEX_ANDROIDJNI_METHODS(LUDEX_ANDROIDJNI_REGISTER_GUARDED)
    OSTREL_METHOD(ThrowPendingJavaException)
}
// clang-format on
