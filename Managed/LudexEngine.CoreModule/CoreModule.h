// The first classes of "LudexEngine.CoreModule.dll", the engine's core scripting API: the managed
// halves of engine objects and the classes the scripting bridge calls when the assemblies load and
// when it reports exceptions. Their members are the least the bridge needs so far.
#pragma once

#include "Managed/Corlib/Corlib.h"

namespace LudexEngine
{
    // The managed half of an engine object. m_CachedPtr, the first field after the object header,
    // holds the native object's address; it is null once the native object is destroyed.
    struct Object : System::Object
    {
        System::IntPtr m_CachedPtr;
    };

    struct Component : Object
    {
    };
    struct Behaviour : Component
    {
    };
    struct MonoBehaviour : Behaviour
    {
    };
    struct ScriptableObject : Object
    {
    };
    struct Transform : Component
    {
    };

    struct LudexException : System::Exception
    {
    };

    struct Debug : System::Object
    {
        // Offered each script exception before the engine logs it; true when a replaced log
        // handler took it. The default handler takes none.
        static bool CallOverridenDebugHandler(System::Exception* exception, Object* context);
    };

    struct StackTraceUtility : System::Object
    {
        static inline ostrel::Ref<System::String> projectFolder;

        static void SetProjectFolder(System::String* folder);
        // The managed stack trace of the calling thread.
        static System::String* ExtractStackTrace();
        // The message ("ClassName: message") and stack trace of an exception.
        static void ExtractStringFromExceptionInternal(System::Object* exception,
            ostrel::Out<ostrel::Ref<System::String>> message, ostrel::Out<ostrel::Ref<System::String>> stackTrace);
    };

    struct UnhandledExceptionHandler : System::Object
    {
        static void RegisterUECatcher();
    };

    struct LudexSynchronizationContext : System::Object
    {
        static void InitializeSynchronizationContext();
        // Run the continuations posted to the main thread; there are none yet.
        static void ExecutePendingTasks();
        static void ExecuteTasks();
    };
}
