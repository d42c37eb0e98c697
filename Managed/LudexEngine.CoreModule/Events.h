// LudexEngine.Events: events with persistent calls (stored with their component: a target, a
// method name and a stored argument, resolved by name on first use) and runtime listeners added by
// scripts. An invocation calls the persistent calls first, then the runtime listeners, each in
// order. Reflected methods are passed as the runtime's method records (IntPtr); a listener's
// method is named by its entry address, the value a delegate holds.
#pragma once

#include <string>
#include <utility>

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"

namespace LudexEngine::Events
{
    using TypeArray = ostrel::Array<ostrel::Ref<System::Type>>;
    using ArgumentArray = ostrel::Array<ostrel::Ref<System::Object>>;

    struct LudexEventCallback : System::MulticastDelegate
    {
        void Invoke() { ostrel::InvokeDelegate<void>(this); }
        OSTREL_DELEGATE_ASYNC
    };

    enum class ListenerMode : int32_t
    {
        EventDefined = 0,
        Void = 1,
        Object = 2,
        Int = 3,
        Float = 4,
        String = 5,
        Bool = 6,
    };

    enum class CallState : int32_t
    {
        Off = 0,
        EditorAndRuntime = 1,
        RuntimeOnly = 2,
    };

    struct ArgumentCache : System::Object
    {
        ostrel::Ref<LudexEngine::Object> objectArgument;
        ostrel::Ref<System::String> objectArgumentTypeName;
        int32_t intArgument;
        float floatArgument;
        ostrel::Ref<System::String> stringArgument;
        bool boolArgument;

        LudexEngine::Object* get_objectArgument() { return objectArgument; }
        System::String* get_objectArgumentTypeName() { return objectArgumentTypeName; }
        int32_t get_intArgument() { return intArgument; }
        float get_floatArgument() { return floatArgument; }
        System::String* get_stringArgument() { return stringArgument; }
        bool get_boolArgument() { return boolArgument; }

        // Cuts the version, culture and key parts off the stored type name, and names a module
        // assembly's type by the engine's main assembly.
        void TidyAssemblyTypeName();
        void OnBeforeSerialize() { TidyAssemblyTypeName(); }
        void OnAfterDeserialize() { TidyAssemblyTypeName(); }
    };

    struct InvokableCallBase;
    struct LudexEventBase;
    struct CallList;

    struct PersistentCall : System::Object
    {
        ostrel::Ref<LudexEngine::Object> target;
        ostrel::Ref<System::String> methodName;
        ListenerMode mode;
        ostrel::Ref<ArgumentCache> arguments;
        CallState callState;

        void _ctor();
        LudexEngine::Object* get_target() { return target; }
        System::String* get_methodName() { return methodName; }
        ListenerMode get_mode() { return mode; }
        ArgumentCache* get_arguments() { return arguments; }

        bool IsValid();
        InvokableCallBase* GetRuntimeCall(LudexEventBase* theEvent);
        // Mode 2: a fixed-argument call for the resolved parameter type with the stored object.
        static InvokableCallBase* GetObjectCall(LudexEngine::Object* target, System::IntPtr method,
            ArgumentCache* arguments);
    };

    struct PersistentCallGroup : System::Object
    {
        ostrel::Ref<System::Collections::Generic::List<PersistentCall*>> calls;

        void _ctor();
        int32_t get_Count() { return calls->get_Count(); }
        PersistentCall* GetListener(int32_t index) { return calls->get_Item(index); }
        void AddListener(PersistentCall* call) { calls->Add(call); }
        void Initialize(CallList* invokableList, LudexEventBase* eventBase);
    };

    // The runtime form of one listener.
    struct InvokableCallBase : System::Object
    {
        void _ctor() {}
        // Raises ArgumentNullException for a null target or method.
        void _ctor(System::Object* target, System::IntPtr function);

        OSTREL_DISPATCH(Invoke) void InvokeImpl(ArgumentArray* args);
        OSTREL_DISPATCH(Find) bool FindImpl(System::Object* targetObj, System::IntPtr method);

        // No target, a target that is not an engine object, or a live engine object.
        static bool AllowInvoke(System::Delegate* callback);
        static bool AllowTarget(System::Object* target);
    };

    struct InvokableCall : InvokableCallBase
    {
        ostrel::Ref<LudexEventCallback> callback;

        void _ctor(LudexEventCallback* action);
        void _ctor(System::Object* target, System::IntPtr theFunction);
        void InvokeImpl(ArgumentArray*) { InvokeNoArgs(); }
        void InvokeNoArgs();
        bool FindImpl(System::Object* targetObj, System::IntPtr method);
    };

    // A stored object-argument call whose parameter is a value type: no engine object fits it, so
    // the method gets the type's default value, through the runtime's invoke.
    struct DefaultValueCall : InvokableCallBase
    {
        ostrel::Ref<System::Object> target;
        System::IntPtr method;
        ostrel::Ref<System::Object> defaultValue;  // the boxed default

        void _ctor(System::Object* theTarget, System::IntPtr theFunction);
        static DefaultValueCall* Make(System::Object* theTarget, System::IntPtr theFunction, ostrel::Class* parameter);
        void InvokeImpl(ArgumentArray*);
        bool FindImpl(System::Object* targetObj, System::IntPtr theFunction);
    };

    struct CallList : System::Object
    {
        using CallListItems = System::Collections::Generic::List<InvokableCallBase*>;

        ostrel::Ref<CallListItems> persistentCalls;
        ostrel::Ref<CallListItems> runtimeCalls;
        ostrel::Ref<CallListItems> executingCalls;
        bool needsUpdate;

        void _ctor();
        int32_t get_Count() { return persistentCalls->get_Count() + runtimeCalls->get_Count(); }
        void AddPersistentInvokableCall(InvokableCallBase* call);
        void AddListener(InvokableCallBase* call);
        void RemoveListener(System::Object* targetObj, System::IntPtr method);
        void Clear();
        void ClearPersistent();
        CallListItems* PrepareInvoke();
    };

    struct LudexEventBase : System::Object
    {
        ostrel::Ref<CallList> calls;
        ostrel::Ref<PersistentCallGroup> persistentCallGroup;
        bool callsDirty;

        void _ctor();

        // The method of a persistent call in mode 0 (the event's own arguments); IntPtr 0 when none.
        OSTREL_DISPATCH(FindMethod_Impl)
        System::IntPtr FindMethod_ImplImpl(System::String* name, System::Object* targetObj);
        OSTREL_DISPATCH(GetDelegate)
        InvokableCallBase* GetDelegateImpl(System::Object* target, System::IntPtr theFunction);

        int32_t GetPersistentEventCount() { return persistentCallGroup->get_Count(); }
        void RemoveListener(System::Object* targetObj, System::IntPtr method);
        void RemoveAllListeners();
        void AddCall(InvokableCallBase* call);
        CallList::CallListItems* PrepareInvoke();
        System::IntPtr FindMethod(PersistentCall* call);
        void DirtyPersistentCalls();
        void RebuildPersistentCallsIfNeeded();
        void OnBeforeSerialize() {}
        void OnAfterDeserialize() { DirtyPersistentCalls(); }
        System::String* ToStringImpl();

        // An instance method of the object's class or a base (not System.Object) with that name and
        // parameters the argument types convert to, whose parameters are primitive exactly where the
        // arguments are. IntPtr 0 when there is none.
        System::IntPtr FindMethod(System::String* functionName, System::Object* obj, ListenerMode mode,
            System::Type* argumentType);
        static System::IntPtr GetValidMethodInfo(System::Object* obj, System::String* functionName,
            TypeArray* argumentTypes);
        // The parameter class of an object-mode call: the stored type name resolved, else the engine object class.
        static ostrel::Class* ResolveObjectArgumentClass(System::String* assemblyTypeName);
    };

    struct LudexEvent : LudexEventBase
    {
        ostrel::Ref<ArgumentArray> invokeArray;

        void _ctor() { LudexEventBase::_ctor(); }
        void AddListener(LudexEventCallback* call);
        void RemoveListener(LudexEventCallback* call);
        System::IntPtr FindMethod_ImplImpl(System::String* name, System::Object* targetObj);
        InvokableCallBase* GetDelegateImpl(System::Object* target, System::IntPtr theFunction);
        void Invoke();
    };
}

namespace LudexEngine::Events::Generic
{
    // A value as an object: references as they are, values boxed.
    template<typename T>
    System::Object* EventArgumentObject(const T& value)
    {
        if constexpr (ostrel::IsRef<T>::value)
            return reinterpret_cast<System::Object*>(value.Get());
        else if constexpr (std::is_pointer_v<T>)
            return reinterpret_cast<System::Object*>(value);
        else
            return ostrel::Box<T>(value);
    }

    // An object as T: references cast, values unboxed (null for a value raises NullReferenceException).
    template<typename T>
    T EventArgumentValue(System::Object* value)
    {
        if constexpr (std::is_pointer_v<T>)
            return static_cast<T>(static_cast<void*>(value));
        else
            return ostrel::Unbox<T>(value);
    }

    // The generic forms take one to four arguments; each arity is a managed definition of its own.
    template<typename... T>
    struct LudexEventCallback : System::MulticastDelegate
    {
        OSTREL_GENERIC_PACK(LudexEventCallback, T)
        void Invoke(T... args) { ostrel::InvokeDelegate<void>(this, args...); }
        OSTREL_DELEGATE_ASYNC
    };

    template<typename... T>
    struct InvokableCall : InvokableCallBase
    {
        ostrel::Ref<LudexEventCallback<T...>> callback;

        OSTREL_GENERIC_PACK(InvokableCall, T)

        void _ctor(LudexEventCallback<T...>* action) { ostrel::AddHandler(callback, action); }
        void _ctor(System::Object* target, System::IntPtr theFunction)
        {
            InvokableCallBase::_ctor(target, theFunction);
            auto* bound = static_cast<LudexEventCallback<T...>*>(
                ostrel::NewObject(ostrel::ClassOf<LudexEventCallback<T...>>()));
            bound->_target = target;
            bound->_method.value = static_cast<ostrel::Method*>(theFunction.value)->thunk;
            ostrel::AddHandler(callback, bound);
        }
        // The array must hold one argument per parameter, each null or of its parameter's class.
        void InvokeImpl(ArgumentArray* args)
        {
            constexpr int32_t count = int32_t(sizeof...(T));
            if (args == nullptr || args->Length() != count)
                ostrel::ThrowNew("System", "ArgumentException",
                    ("Passed argument 'args' is invalid size. Expected size is " + std::to_string(count)).c_str());
            CheckArgumentClasses(args, std::index_sequence_for<T...>{});
            if (AllowInvoke(callback))
                InvokeFromArray(args, std::index_sequence_for<T...>{});
        }
        // Virtual: a stored-argument call ignores the arguments it is given.
        OSTREL_DISPATCH(InvokeTyped)
        void InvokeTypedImpl(T... args)
        {
            if (AllowInvoke(callback))
                callback->Invoke(args...);
        }
        bool FindImpl(System::Object* targetObj, System::IntPtr method)
        {
            System::Delegate* d = callback.Get();
            return d != nullptr && d->_target.Get() == targetObj && d->_method.value == method.value;
        }

    private:
        template<typename A>
        static void CheckArgumentClass(ArgumentArray* args, size_t index)
        {
            System::Object* arg = (*args)[int32_t(index)];
            if (arg != nullptr && ostrel_aot_isinst(arg, ostrel::ArgClassOf<A>()) == nullptr)
                ostrel::ThrowNew("System", "ArgumentException",
                    ("Passed argument 'args[" + std::to_string(index) + "]' is of the wrong type").c_str());
        }
        template<size_t... I>
        static void CheckArgumentClasses(ArgumentArray* args, std::index_sequence<I...>)
        {
            (CheckArgumentClass<T>(args, I), ...);
        }
        template<size_t... I>
        void InvokeFromArray(ArgumentArray* args, std::index_sequence<I...>)
        {
            callback->Invoke(EventArgumentValue<T>((*args)[int32_t(I)])...);
        }
    };

    // Calls its method with the stored argument, whatever it is invoked with.
    template<typename T1>
    struct FixedArgumentCall : InvokableCall<T1>
    {
        T1 m_Arg1;

        OSTREL_GENERIC(FixedArgumentCall, T1)
        OSTREL_GENERIC_PARENT(InvokableCall<T1>)

        void _ctor(System::Object* target, System::IntPtr theFunction, T1 argument)
        {
            InvokableCall<T1>::_ctor(target, theFunction);
            if constexpr (std::is_pointer_v<T1>)
                ostrel_api_store_reference(&m_Arg1, reinterpret_cast<System::Object*>(argument));
            else
                m_Arg1 = argument;
        }
        void InvokeImpl(ArgumentArray*) { InvokeFixed(); }
        void InvokeTypedImpl(T1) { InvokeFixed(); }

    private:
        void InvokeFixed()
        {
            if (InvokableCallBase::AllowInvoke(this->callback))
                this->callback->Invoke(m_Arg1);
        }
    };

    template<typename... T>
    struct LudexEvent : LudexEventBase
    {
        ostrel::Ref<ArgumentArray> invokeArray;

        OSTREL_GENERIC_PACK(LudexEvent, T)

        void _ctor() { LudexEventBase::_ctor(); }
        void AddListener(LudexEventCallback<T...>* call) { AddCall(ostrel::New<InvokableCall<T...>>(call)); }
        void RemoveListener(LudexEventCallback<T...>* call)
        {
            if (call == nullptr)
                ostrel_aot_throw_null_reference();
            LudexEventBase::RemoveListener(call->_target.Get(), call->_method);
        }
        System::IntPtr FindMethod_ImplImpl(System::String* name, System::Object* targetObj)
        {
            TypeArray* types = TypeArray::New(int32_t(sizeof...(T)));
            int32_t i = 0;
            ((void)((*types)[i++] = static_cast<System::Type*>(
                        ostrel_api_type_object(ostrel_api_class_type(ostrel::ArgClassOf<T>())))),
                ...);
            return GetValidMethodInfo(targetObj, name, types);
        }
        InvokableCallBase* GetDelegateImpl(System::Object* target, System::IntPtr theFunction)
        {
            return ostrel::New<InvokableCall<T...>>(target, theFunction);
        }
        void Invoke(T... args)
        {
            CallList::CallListItems* calls = PrepareInvoke();
            if (calls == nullptr)
                ostrel_aot_throw_null_reference();
            for (int32_t i = 0; i < calls->get_Count(); ++i)
            {
                InvokableCallBase* entry = calls->get_Item(i);
                if (auto* typed = ostrel::As<InvokableCall<T...>>(entry))
                    typed->InvokeTyped(args...);
                else if (auto* plain = ostrel::As<Events::InvokableCall>(entry))
                    plain->InvokeNoArgs();
                else
                {
                    if (invokeArray.Get() == nullptr)
                        invokeArray = ArgumentArray::New(int32_t(sizeof...(T)));
                    int32_t slot = 0;
                    ((void)((*invokeArray)[slot++] = EventArgumentObject(args)), ...);
                    entry->Invoke(invokeArray.Get());
                }
            }
        }
    };
}

OSTREL_GENERIC_MEMBERS_PACK(LudexEngine::Events::Generic::LudexEventCallback)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_GENERIC_MEMBERS_PACK(LudexEngine::Events::Generic::InvokableCall)
{
    OSTREL_FIELD(callback, Private)
    OSTREL_CTOR(void(LudexEngine::Events::Generic::LudexEventCallback<OstrelT...>*))
    OSTREL_CTOR(void(System::Object*, System::IntPtr))
    OSTREL_OVERRIDES(Invoke, Find)
    ostrel_b.template Virtual<&Self::OstrelDispatches_InvokeTyped, &Self::InvokeTypedImpl>("Invoke");
}

OSTREL_GENERIC_MEMBERS(LudexEngine::Events::Generic::FixedArgumentCall)
{
    OSTREL_FIELD(m_Arg1, Private)
    OSTREL_CTOR(void(System::Object*, System::IntPtr, OstrelT0))
    OSTREL_OVERRIDE(Invoke)
    ostrel_b.template Override<&Self::InvokeTypedImpl>("Invoke");
}

OSTREL_GENERIC_MEMBERS_PACK(LudexEngine::Events::Generic::LudexEvent)
{
    OSTREL_FIELD(invokeArray, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(AddListener, RemoveListener)
    OSTREL_OVERRIDES(FindMethod_Impl, GetDelegate)
    OSTREL_METHOD(Invoke)
}
