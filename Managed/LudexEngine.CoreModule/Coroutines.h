// The wait instructions a script coroutine yields, the handle of a running coroutine, the
// asynchronous operation handle, and SetupCoroutine, through which the engine steps coroutines and
// calls script methods by name.
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"

namespace LudexEngine
{
    // Base of the instructions the engine recognises by class.
    struct YieldInstruction : System::Object
    {
        void _ctor() {}
    };

    // A running coroutine. The engine makes these itself (no constructor runs) and stores the
    // address of its native record in the first field.
    struct Coroutine : YieldInstruction
    {
        System::IntPtr nativeCoroutine;

        // Gives the native record up (on the runtime's finaliser thread).
        void Finalize();
    };

    // Resumes after `seconds` of scaled game time; the engine reads the first field directly.
    struct WaitForSeconds : YieldInstruction
    {
        float seconds;

        void _ctor(float value) { seconds = value; }
    };

    struct WaitForEndOfFrame : YieldInstruction
    {
        void _ctor() {}
    };

    struct WaitForFixedUpdate : YieldInstruction
    {
        void _ctor() {}
    };

    // An engine operation a coroutine may wait for. The engine makes these itself and stores the
    // native operation's address in the first field.
    struct AsyncOperation : YieldInstruction
    {
        System::IntPtr operationPtr;
        ostrel::Ref<System::MulticastDelegate> completed;

        void add_completed(System::MulticastDelegate* handler);
        void remove_completed(System::MulticastDelegate* handler);
        // Called by the engine once the operation ended: raises completed with this operation.
        void InvokeCompletionEvent();
    };

    // Called by the engine only.
    struct SetupCoroutine : System::Object
    {
        // Steps the enumerator and stores its answer (1 or 0) in the byte at the address.
        static void InvokeMoveNext(System::Collections::IEnumerator* enumerator, System::IntPtr returnValueAddress);
        // Calls the behaviour's instance method of that name (public or not, its class or a base)
        // with the argument, or with none when it is null; answers the method's result.
        static System::Object* InvokeMember(System::Object* behaviour, System::String* name, System::Object* variable);
    };
}
