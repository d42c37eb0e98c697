// The game's event bus (Messenger) with its registry of handlers by key, and the progress
// notifier with its model.
#pragma once

#include "Game/Scripts/GameCommon.h"
#include "Managed/Corlib/CorlibCollections.h"

namespace Game
{
    // Event key -> handler (a combined delegate, or none). All calls come from the main thread.
    struct MessengerRegistry : System::Object
    {
        using HandlerTable = System::Collections::Generic::Dictionary<System::String*, System::Delegate*>;

        Ref<HandlerTable> table;

        void _ctor();

        bool Contains(System::String* key) { return table->ContainsKey(key); }
        void Clear() { table->Clear(); }
        // Each key with an entry and its handler (none once the last one is removed).
        HandlerTable* Table() { return table; }

        // ListenerException when the key's handler is of another type than the offered one.
        void CheckAdding(System::String* key, System::Delegate* handler);
        bool CheckRemoving(System::String* key, System::Delegate* handler);

        void AddListener(System::String* key, System::Delegate* handler);
        void RemoveListener(System::String* key, System::Delegate* handler);
        System::Delegate* HandlerOf(System::String* key);
    };

    struct Messenger : System::Object
    {
        Ref<MessengerRegistry> registry;

        static inline Ref<Messenger> s_Shared;

        static Messenger* get_Shared();
        MessengerRegistry* get_Registry();

        static void AddListener(System::String* key, Callback* handler);
        static void RemoveListener(System::String* key, Callback* handler);
        // Calls the key's handlers in order. A handler of another type raises BroadcastException
        // (the ones after it are not called); a handler that raises is logged and the next runs.
        static void Broadcast(System::String* key);

        template<typename T>
        static void AddListener(System::String* key, typename CallbackOf<T>::Type* handler)
        {
            get_Shared()->get_Registry()->AddListener(key, handler);
        }
        template<typename T>
        static void RemoveListener(System::String* key, typename CallbackOf<T>::Type* handler)
        {
            get_Shared()->get_Registry()->RemoveListener(key, handler);
        }
        template<typename T>
        static void Broadcast(System::String* key, T argument)
        {
            using Handler = typename CallbackOf<T>::Type;
            System::Delegate* combined = get_Shared()->get_Registry()->HandlerOf(key);
            if (combined == nullptr)
                return;
            ostrel::Array<Ref<System::Delegate>>* members = combined->_invocationList.Get();
            const int64_t count = members == nullptr ? 1 : members->Length();
            for (int64_t i = 0; i < count; ++i)
            {
                System::Delegate* member = members == nullptr ? combined : (*members)[i].Get();
                Handler* handler = ostrel::As<Handler>(member);
                if (handler == nullptr)
                    RaiseWrongSignature(key);
                try
                {
                    handler->Invoke(argument);
                }
                catch (const ostrel::ManagedException& failure)
                {
                    LogHandlerFailure(failure);
                }
            }
        }

        [[noreturn]] static void RaiseWrongSignature(System::String* key);
        static void LogHandlerFailure(const ostrel::ManagedException& failure);
    };

    // An entry the progress model keeps by its identifier.
    struct ProgressEntry : System::Object
    {
        Ref<System::String> id;

        void _ctor(System::String* id_) { id = id_; }
    };

    struct ProgressModel : System::Object
    {
        using EntryTable = System::Collections::Generic::Dictionary<System::String*, ProgressEntry*>;

        Ref<System::String> code;
        int32_t firstNumber;
        int32_t secondNumber;
        Ref<System::String> secondText;
        bool flag;
        bool secondFlag;
        Ref<EntryTable> entries;

        static inline Ref<ProgressModel> s_Instance;

        void _ctor();
        static ProgressModel* get_Instance();

        System::String* MapCode();
        int32_t ItemValue(int32_t number);
        int32_t CountItems(int32_t count);
        void Register(ProgressEntry* entry);
        // Each registered entry by its identifier.
        EntryTable* Entries() { return entries; }
    };

    struct ProgressNotifier : LudexEngine::MonoBehaviour
    {
        int32_t state;
        bool value;

        static inline Ref<ProgressNotifier> Instance;

        void Awake() { Instance = this; }
        void OnDestroy();
        void OnEnable();
        void OnDisable();
        void OnProgress();

        static void CountOccasion();
        static void CountOccasionIf(bool flag);

        int32_t get_State() { return state; }
        void set_State(int32_t newState);
        ostrel::Coroutine DelayedAction(Callback* action, float seconds);
    };
}
