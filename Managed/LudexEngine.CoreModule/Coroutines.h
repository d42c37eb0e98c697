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

    // A wait decided by script code. The engine drives it like a nested coroutine: it yields
    // nothing and is asked again every frame while stillWaiting answers true.
    struct CustomYieldInstruction : System::Object
    {
        void _ctor() {}
        OSTREL_DISPATCH(get_stillWaiting) bool get_stillWaitingImpl();

        System::Object* get_Current() { return nullptr; }
        bool MoveNext() { return get_stillWaiting(); }
        void Reset() {}
    };

    // Waits realSeconds of unscaled real time; idle (resumeTime -1) again once the wait is over, so
    // the same instruction can be yielded again.
    struct WaitForSecondsRealtime : CustomYieldInstruction
    {
        float realSeconds;
        float resumeTime;

        void _ctor(float time)
        {
            resumeTime = -1.0f;
            CustomYieldInstruction::_ctor();
            realSeconds = time;
        }
        float get_realSeconds() { return realSeconds; }
        void set_realSeconds(float value) { realSeconds = value; }
        bool get_stillWaitingImpl();
    };

    // Waits while the predicate answers true.
    struct WaitWhileTrue : CustomYieldInstruction
    {
        struct Predicate : System::MulticastDelegate
        {
            bool Invoke() { return ostrel::InvokeDelegate<bool>(this); }
            OSTREL_DELEGATE_ASYNC
        };

        ostrel::Ref<Predicate> m_Predicate;

        void _ctor(Predicate* predicate)
        {
            CustomYieldInstruction::_ctor();
            m_Predicate = predicate;
        }
        bool get_stillWaitingImpl() { return m_Predicate->Invoke(); }
    };

    // An engine operation a coroutine may wait for. The engine makes these itself and stores the
    // native operation's address in the first field.
    struct AsyncOperation : YieldInstruction
    {
        System::IntPtr operationPtr;
        ostrel::Ref<System::MulticastDelegate> completed;

        bool get_isDone();
        float get_progress();
        void set_allowSceneActivation(bool value);
        // Gives the engine's operation up (on the runtime's finaliser thread).
        void Finalize();

        void add_completed(System::MulticastDelegate* handler);
        void remove_completed(System::MulticastDelegate* handler);
        // Called by the engine once the operation ended: raises completed with this operation, once.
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
