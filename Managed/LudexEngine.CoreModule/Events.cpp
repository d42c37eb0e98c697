// LudexEngine.Events: persistent calls, runtime listeners and their invocation.
#include "Managed/LudexEngine.CoreModule/Events.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace ostrel;

namespace LudexEngine::Events
{
    namespace
    {
        // Type-name tidying: the parts after the assembly name, and the module assemblies, whose
        // types the main assembly name stands for.
        const char* const kTypeNameCutMarkers[] = {", Version=", ", Culture=", ", PublicKeyToken="};
        constexpr const char* kModuleAssemblyMarker = ", LudexEngine.";
        constexpr const char* kModuleAssemblySuffix = "Module";
        constexpr const char* kModuleAssemblyReplacement = ", LudexEngine";
        constexpr const char* kDefaultTypeAssembly =
            "LudexEngine.CoreModule, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

        std::string EventsUtf8(System::String* text)
        {
            return ostrel::ToUTF8(text);
        }

        std::string TrimmedEventText(const std::string& text)
        {
            size_t begin = text.find_first_not_of(" \t");
            size_t end = text.find_last_not_of(" \t");
            return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
        }

        // "Namespace.Name" in one assembly image, or null.
        Class* FindEventTypeIn(OstrelImage* image, const std::string& fullName)
        {
            if (image == nullptr)
                return nullptr;
            size_t dot = fullName.rfind('.');
            std::string ns = dot == std::string::npos ? std::string() : fullName.substr(0, dot);
            std::string name = dot == std::string::npos ? fullName : fullName.substr(dot + 1);
            return ostrel_api_find_class(image, ns.c_str(), name.c_str());
        }

        OstrelImage* EventAssemblyImage(const std::string& name)
        {
            OstrelAssembly* assembly = ostrel_api_find_assembly(name.c_str());
            if (assembly == nullptr)
                assembly = ostrel_api_find_assembly((name + ".dll").c_str());
            return assembly != nullptr ? ostrel_api_assembly_image(assembly) : nullptr;
        }

        // "LudexEngine.<Name>Module", with or without ".dll".
        bool IsEngineModuleAssembly(OstrelImage* image)
        {
            std::string name = ostrel_api_image_name(image);
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0)
                name.resize(name.size() - 4);
            const std::string prefix = "LudexEngine.";
            const size_t suffix = std::strlen(kModuleAssemblySuffix);
            return name.size() > prefix.size() + suffix && name.compare(0, prefix.size(), prefix) == 0 &&
                name.compare(name.size() - suffix, suffix, kModuleAssemblySuffix) == 0;
        }

        // A type by its assembly-qualified name; a name without assembly is looked up in the corlib.
        // The engine's main assembly name stands for every module assembly.
        Class* FindEventType(const std::string& qualifiedName)
        {
            size_t comma = qualifiedName.find(',');
            std::string fullName = TrimmedEventText(qualifiedName.substr(0, comma));
            if (fullName.empty())
                return nullptr;
            if (comma == std::string::npos)
                return FindEventTypeIn(ostrel_api_corlib_image(), fullName);
            std::string rest = qualifiedName.substr(comma + 1);
            std::string assembly = TrimmedEventText(rest.substr(0, rest.find(',')));
            if (assembly.empty())
                return nullptr;
            Class* found = FindEventTypeIn(EventAssemblyImage(assembly), fullName);
            if (found != nullptr || assembly != "LudexEngine")
                return found;
            // The facade forwards to the module assemblies, whatever module the type lives in.
            for (int32_t i = 0; i < ostrel_api_image_count() && found == nullptr; ++i)
                if (IsEngineModuleAssembly(ostrel_api_image_at(i)))
                    found = FindEventTypeIn(ostrel_api_image_at(i), fullName);
            return found;
        }

        bool IsPrimitiveEventClass(const Class* klass)
        {
            return (klass->kind & CK_Primitive) != 0;
        }

        // An argument of class `argument` can be passed to a parameter of class `parameter`.
        bool EventArgumentConverts(Class* argument, Class* parameter)
        {
            return argument == parameter || ostrel_api_class_is_subclass_of(argument, parameter, true);
        }

        constexpr uint32_t kEventMemberAccessMask = 0x7;

        // Every parameter of `a` passes to the same parameter of `b`.
        bool EventParametersAsSpecific(const Method& a, const Method& b)
        {
            for (size_t i = 0; i < a.params.size(); ++i)
                if (!EventArgumentConverts(a.params[i].klass, b.params[i].klass))
                    return false;
            return true;
        }

        bool EventMethodTakes(const Method& method, const std::string& name, TypeArray* argumentTypes)
        {
            if (method.IsStatic() || name != method.name || int64_t(method.params.size()) != argumentTypes->Length())
                return false;
            for (int64_t i = 0; i < argumentTypes->Length(); ++i)
            {
                const Type& parameter = method.params[size_t(i)];
                System::Type* argument = (*argumentTypes)[i];
                if (argument == nullptr || parameter.byref || parameter.klass == nullptr ||
                    !EventArgumentConverts(argument->GetClass(), parameter.klass))
                    return false;
            }
            return true;
        }

        // The reflection lookup of an instance method by name and argument types on `klass`: its own
        // methods and the non-private ones it inherits (a base method with the parameters of a more
        // derived one is hidden by it), the most specific overload taking the arguments winning.
        // Overloads neither of which is more specific keep the first found.
        const Method* FindEventMethodIn(Class* klass, const std::string& name, TypeArray* argumentTypes)
        {
            std::vector<const Method*> candidates;
            for (Class* owner = klass; owner != nullptr; owner = owner->parent)
                for (const Method* method : owner->methods)
                {
                    if ((owner != klass && (method->flags & kEventMemberAccessMask) == MA_Private) ||
                        !EventMethodTakes(*method, name, argumentTypes))
                        continue;
                    const bool hidden = std::any_of(candidates.begin(), candidates.end(), [method](const Method* c) {
                        return EventParametersAsSpecific(*c, *method) && EventParametersAsSpecific(*method, *c);
                    });
                    if (!hidden)
                        candidates.push_back(method);
                }
            const Method* best = nullptr;
            for (const Method* method : candidates)
                if (best == nullptr ||
                    (EventParametersAsSpecific(*method, *best) && !EventParametersAsSpecific(*best, *method)))
                    best = method;
            return best;
        }

        System::Type* EventTypeObject(Class* klass)
        {
            return static_cast<System::Type*>(ostrel_api_type_object(ostrel_api_class_type(klass)));
        }

        TypeArray* EventTypes(std::initializer_list<Class*> classes)
        {
            TypeArray* types = TypeArray::New(intptr_t(classes.size()));
            int64_t i = 0;
            for (Class* klass : classes)
                (*types)[i++] = EventTypeObject(klass);
            return types;
        }
    }

    // ---- ArgumentCache -------------------------------------------------------------------------

    void ArgumentCache::TidyAssemblyTypeName()
    {
        if (System::String::IsNullOrEmpty(objectArgumentTypeName))
            return;
        std::string name = EventsUtf8(objectArgumentTypeName);
        size_t cut = std::string::npos;
        for (const char* marker : kTypeNameCutMarkers)
            cut = std::min(cut, name.find(marker));
        if (cut != std::string::npos)
            name.resize(cut);
        size_t module = name.find(kModuleAssemblyMarker);
        const size_t suffixLength = std::strlen(kModuleAssemblySuffix);
        if (module != std::string::npos && name.size() >= suffixLength &&
            name.compare(name.size() - suffixLength, suffixLength, kModuleAssemblySuffix) == 0)
            name = name.substr(0, module) + kModuleAssemblyReplacement;
        objectArgumentTypeName = NewStringLen(name.data(), name.size());
    }

    // ---- PersistentCall ------------------------------------------------------------------------

    void PersistentCall::_ctor()
    {
        mode = ListenerMode::EventDefined;
        arguments = New<ArgumentCache>();
        callState = CallState::RuntimeOnly;
    }

    bool PersistentCall::IsValid()
    {
        return LudexEngine::Object::op_Implicit(target) && !System::String::IsNullOrEmpty(methodName);
    }

    InvokableCallBase* PersistentCall::GetRuntimeCall(LudexEventBase* theEvent)
    {
        if (callState == CallState::Off || theEvent == nullptr)
            return nullptr;
        System::IntPtr method = theEvent->FindMethod(this);
        if (method.value == nullptr)
            return nullptr;
        LudexEngine::Object* callTarget = target;
        switch (mode)
        {
            case ListenerMode::EventDefined:
                return theEvent->GetDelegate(static_cast<System::Object*>(callTarget), method);
            case ListenerMode::Void: return New<InvokableCall>(static_cast<System::Object*>(callTarget), method);
            case ListenerMode::Object: return GetObjectCall(callTarget, method, arguments);
            case ListenerMode::Int:
                return New<Generic::FixedArgumentCall<int32_t>>(static_cast<System::Object*>(callTarget), method,
                    arguments->intArgument);
            case ListenerMode::Float:
                return New<Generic::FixedArgumentCall<float>>(static_cast<System::Object*>(callTarget), method,
                    arguments->floatArgument);
            case ListenerMode::String:
                return New<Generic::FixedArgumentCall<System::String*>>(static_cast<System::Object*>(callTarget),
                    method, arguments->stringArgument.Get());
            case ListenerMode::Bool:
                return New<Generic::FixedArgumentCall<bool>>(static_cast<System::Object*>(callTarget), method,
                    arguments->boolArgument);
        }
        return nullptr;
    }

    InvokableCallBase* PersistentCall::GetObjectCall(LudexEngine::Object* target, System::IntPtr method,
        ArgumentCache* arguments)
    {
        // Engine objects are passed by reference whatever their class, so one instance of the
        // generic call serves every parameter class; the argument must fit the parameter.
        Class* parameter = LudexEventBase::ResolveObjectArgumentClass(arguments->objectArgumentTypeName);
        // A value parameter takes no engine object: the call passes its default value. The generic
        // call cannot carry it (it would hand a reference where the method reads a value).
        if (parameter->IsValueType())
            return DefaultValueCall::Make(static_cast<System::Object*>(target), method, parameter);
        LudexEngine::Object* argument = arguments->objectArgument;
        if (argument != nullptr && !EventArgumentConverts(argument->klass, parameter))
            argument = nullptr;
        return New<Generic::FixedArgumentCall<LudexEngine::Object*>>(static_cast<System::Object*>(target), method,
            argument);
    }

    // ---- PersistentCallGroup -------------------------------------------------------------------

    void PersistentCallGroup::_ctor()
    {
        calls = New<System::Collections::Generic::List<PersistentCall*>>();
    }

    void PersistentCallGroup::Initialize(CallList* invokableList, LudexEventBase* eventBase)
    {
        for (int32_t i = 0; i < calls->get_Count(); ++i)
        {
            PersistentCall* call = calls->get_Item(i);
            if (call == nullptr || !call->IsValid())
                continue;
            if (InvokableCallBase* runtime = call->GetRuntimeCall(eventBase))
                invokableList->AddPersistentInvokableCall(runtime);
        }
    }

    // ---- invokable calls -----------------------------------------------------------------------

    void InvokableCallBase::_ctor(System::Object* target, System::IntPtr function)
    {
        if (target == nullptr)
            Throw(ostrel_api_new_argument_null("target"));
        if (function.value == nullptr)
            Throw(ostrel_api_new_argument_null("function"));
    }

    bool InvokableCallBase::AllowInvoke(System::Delegate* callback)
    {
        return AllowTarget(callback != nullptr ? callback->_target.Get() : nullptr);
    }

    bool InvokableCallBase::AllowTarget(System::Object* target)
    {
        if (target == nullptr)
            return true;
        LudexEngine::Object* engineObject = As<LudexEngine::Object>(target);
        return engineObject == nullptr || LudexEngine::Object::op_Implicit(engineObject);
    }

    void InvokableCall::_ctor(LudexEventCallback* action)
    {
        AddHandler(callback, action);
    }

    void InvokableCall::_ctor(System::Object* target, System::IntPtr theFunction)
    {
        InvokableCallBase::_ctor(target, theFunction);
        auto* bound = static_cast<LudexEventCallback*>(NewObject(DeclaredClassOf<LudexEventCallback>()));
        bound->_target = target;
        bound->_method.value = static_cast<Method*>(theFunction.value)->thunk;
        AddHandler(callback, bound);
    }

    void InvokableCall::InvokeNoArgs()
    {
        if (AllowInvoke(callback))
            callback->Invoke();
    }

    bool InvokableCall::FindImpl(System::Object* targetObj, System::IntPtr method)
    {
        System::Delegate* d = callback.Get();
        return d != nullptr && d->_target.Get() == targetObj && d->_method.value == method.value;
    }

    void DefaultValueCall::_ctor(System::Object* theTarget, System::IntPtr theFunction)
    {
        InvokableCallBase::_ctor(theTarget, theFunction);
        target = theTarget;
        method = theFunction;
    }

    DefaultValueCall* DefaultValueCall::Make(System::Object* theTarget, System::IntPtr theFunction, Class* parameter)
    {
        DefaultValueCall* call = New<DefaultValueCall>(theTarget, theFunction);
        const std::vector<uint64_t> zero((size_t(parameter->valueSize) + 7) / 8 + 1, 0);
        call->defaultValue = reinterpret_cast<System::Object*>(ostrel_api_value_box(parameter, zero.data()));
        return call;
    }

    void DefaultValueCall::InvokeImpl(ArgumentArray*)
    {
        if (!AllowTarget(target))
            return;
        OstrelObject* argument = reinterpret_cast<OstrelObject*>(defaultValue.Get());
        OstrelException* exception = nullptr;
        ostrel_api_invoke_convert_args(static_cast<Method*>(method.value), target.Get(), &argument, 1, &exception);
        if (exception != nullptr)
            Throw(reinterpret_cast<System::Object*>(exception));
    }

    bool DefaultValueCall::FindImpl(System::Object* targetObj, System::IntPtr theFunction)
    {
        return target.Get() == targetObj && method.value == theFunction.value;
    }

    // ---- CallList ------------------------------------------------------------------------------

    void CallList::_ctor()
    {
        persistentCalls = New<CallListItems>();
        runtimeCalls = New<CallListItems>();
        executingCalls = New<CallListItems>();
        needsUpdate = true;
    }

    void CallList::AddPersistentInvokableCall(InvokableCallBase* call)
    {
        persistentCalls->Add(call);
        needsUpdate = true;
    }

    void CallList::AddListener(InvokableCallBase* call)
    {
        runtimeCalls->Add(call);
        needsUpdate = true;
    }

    void CallList::RemoveListener(System::Object* targetObj, System::IntPtr method)
    {
        CallListItems* toRemove = New<CallListItems>();
        for (int32_t i = 0; i < runtimeCalls->get_Count(); ++i)
            if (runtimeCalls->get_Item(i)->Find(targetObj, method))
                toRemove->Add(runtimeCalls->get_Item(i));
        for (int32_t i = runtimeCalls->get_Count() - 1; i >= 0; --i)
        {
            InvokableCallBase* call = runtimeCalls->get_Item(i);
            for (int32_t j = 0; j < toRemove->get_Count(); ++j)
                if (toRemove->get_Item(j) == call)
                {
                    runtimeCalls->RemoveAt(i);
                    break;
                }
        }
        needsUpdate = true;
    }

    void CallList::Clear()
    {
        runtimeCalls->Clear();
        needsUpdate = true;
    }

    void CallList::ClearPersistent()
    {
        persistentCalls->Clear();
        needsUpdate = true;
    }

    CallList::CallListItems* CallList::PrepareInvoke()
    {
        if (needsUpdate)
        {
            executingCalls->Clear();
            for (int32_t i = 0; i < persistentCalls->get_Count(); ++i)
                executingCalls->Add(persistentCalls->get_Item(i));
            for (int32_t i = 0; i < runtimeCalls->get_Count(); ++i)
                executingCalls->Add(runtimeCalls->get_Item(i));
            needsUpdate = false;
        }
        return executingCalls;
    }

    // ---- LudexEventBase ------------------------------------------------------------------------

    void LudexEventBase::_ctor()
    {
        calls = New<CallList>();
        persistentCallGroup = New<PersistentCallGroup>();
        callsDirty = true;
    }

    void LudexEventBase::RemoveListener(System::Object* targetObj, System::IntPtr method)
    {
        calls->RemoveListener(targetObj, method);
    }

    void LudexEventBase::RemoveAllListeners()
    {
        calls->Clear();
    }

    void LudexEventBase::AddCall(InvokableCallBase* call)
    {
        calls->AddListener(call);
    }

    void LudexEventBase::RebuildPersistentCallsIfNeeded()
    {
        if (callsDirty)
        {
            persistentCallGroup->Initialize(calls, this);
            callsDirty = false;
        }
    }

    CallList::CallListItems* LudexEventBase::PrepareInvoke()
    {
        RebuildPersistentCallsIfNeeded();
        return calls->PrepareInvoke();
    }

    void LudexEventBase::DirtyPersistentCalls()
    {
        calls->ClearPersistent();
        callsDirty = true;
    }

    System::String* LudexEventBase::ToStringImpl()
    {
        System::String* own = System::Object::ToStringImpl();
        System::String* text = System::String::Concat(own, NewString(" "));
        return System::String::Concat(text, NewString(ostrel_api_type_name(ostrel_api_class_type(klass))));
    }

    Class* LudexEventBase::ResolveObjectArgumentClass(System::String* assemblyTypeName)
    {
        Class* engineObject = DeclaredClassOf<LudexEngine::Object>();
        if (System::String::IsNullOrEmpty(assemblyTypeName))
            return engineObject;
        std::string name = EventsUtf8(assemblyTypeName);
        Class* found = nullptr;
        if (name.find(',') == std::string::npos)
            found = FindEventType(name + ", " + kDefaultTypeAssembly);
        if (found == nullptr)
            found = FindEventType(name);
        return found != nullptr ? found : engineObject;
    }

    System::IntPtr LudexEventBase::FindMethod(PersistentCall* call)
    {
        Class* objectArgument = ResolveObjectArgumentClass(call->arguments->objectArgumentTypeName);
        return FindMethod(call->methodName, call->target.Get(), call->mode, EventTypeObject(objectArgument));
    }

    System::IntPtr LudexEventBase::FindMethod(System::String* functionName, System::Object* obj, ListenerMode mode,
        System::Type* argumentType)
    {
        switch (mode)
        {
            case ListenerMode::EventDefined: return FindMethod_Impl(functionName, obj);
            case ListenerMode::Void: return GetValidMethodInfo(obj, functionName, TypeArray::New(0));
            case ListenerMode::Object:
                return GetValidMethodInfo(obj, functionName,
                    EventTypes(
                        {argumentType != nullptr ? argumentType->GetClass() : DeclaredClassOf<LudexEngine::Object>()}));
            case ListenerMode::Int: return GetValidMethodInfo(obj, functionName, EventTypes({ClassOf<int32_t>()}));
            case ListenerMode::Float: return GetValidMethodInfo(obj, functionName, EventTypes({ClassOf<float>()}));
            case ListenerMode::String:
                return GetValidMethodInfo(obj, functionName, EventTypes({DeclaredClassOf<System::String>()}));
            case ListenerMode::Bool: return GetValidMethodInfo(obj, functionName, EventTypes({ClassOf<bool>()}));
        }
        return System::IntPtr{nullptr};
    }

    System::IntPtr LudexEventBase::GetValidMethodInfo(System::Object* obj, System::String* functionName,
        TypeArray* argumentTypes)
    {
        if (obj == nullptr)
            ostrel_aot_throw_null_reference();
        if (argumentTypes == nullptr)
            Throw(ostrel_api_new_argument_null("types"));
        const std::string name = EventsUtf8(functionName);
        Class* root = DeclaredClassOf<System::Object>();
        for (Class* klass = obj->klass; klass != nullptr && klass != root; klass = klass->parent)
        {
            const Method* method = FindEventMethodIn(klass, name, argumentTypes);
            if (method == nullptr)
                continue;
            bool primitivesMatch = true;
            for (int64_t i = 0; i < argumentTypes->Length(); ++i)
                primitivesMatch = primitivesMatch &&
                    IsPrimitiveEventClass((*argumentTypes)[i]->GetClass()) ==
                        IsPrimitiveEventClass(method->params[size_t(i)].klass);
            if (primitivesMatch)
                return System::IntPtr{const_cast<Method*>(method)};
        }
        return System::IntPtr{nullptr};
    }

    // ---- LudexEvent ----------------------------------------------------------------------------

    void LudexEvent::AddListener(LudexEventCallback* call)
    {
        AddCall(New<InvokableCall>(call));
    }

    void LudexEvent::RemoveListener(LudexEventCallback* call)
    {
        if (call == nullptr)
            ostrel_aot_throw_null_reference();
        LudexEventBase::RemoveListener(call->_target.Get(), call->_method);
    }

    System::IntPtr LudexEvent::FindMethod_ImplImpl(System::String* name, System::Object* targetObj)
    {
        return GetValidMethodInfo(targetObj, name, TypeArray::New(0));
    }

    InvokableCallBase* LudexEvent::GetDelegateImpl(System::Object* target, System::IntPtr theFunction)
    {
        return New<InvokableCall>(target, theFunction);
    }

    void LudexEvent::Invoke()
    {
        CallList::CallListItems* calls = PrepareInvoke();
        if (calls == nullptr)
            ostrel_aot_throw_null_reference();
        // The count is read again before each step: a nested invocation may rebuild the list.
        for (int32_t i = 0; i < calls->get_Count(); ++i)
        {
            InvokableCallBase* entry = calls->get_Item(i);
            if (auto* plain = As<InvokableCall>(entry))
                plain->InvokeNoArgs();
            else
            {
                if (invokeArray.Get() == nullptr)
                    invokeArray = ArgumentArray::New(0);
                entry->Invoke(invokeArray.Get());
            }
        }
    }
}

// clang-format off
OSTREL_NAMESPACE(LudexEngine::Events::Generic, "LudexEngine.CoreModule.dll", "LudexEngine.Events")

OSTREL_CLASS(LudexEngine::Events::LudexEventCallback, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_ENUM(LudexEngine::Events::ListenerMode)
{
    OSTREL_ENUM_VALUES(EventDefined, Void, Object, Int, Float, String, Bool)
}

OSTREL_ENUM(LudexEngine::Events::CallState)
{
    OSTREL_ENUM_VALUES(Off, EditorAndRuntime, RuntimeOnly)
}

OSTREL_CLASS(LudexEngine::Events::ArgumentCache, System::Object, Serializable)
{
    OSTREL_IMPLEMENTS(LudexEngine::ISerializationCallbackReceiver)
    OSTREL_FIELD_AS("m_ObjectArgument", objectArgument, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD_AS("m_ObjectArgumentAssemblyTypeName", objectArgumentTypeName, Private)
    OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD_AS("m_IntArgument", intArgument, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD_AS("m_FloatArgument", floatArgument, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD_AS("m_StringArgument", stringArgument, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD_AS("m_BoolArgument", boolArgument, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_METHODS(get_objectArgument, get_objectArgumentTypeName, get_intArgument,
        get_floatArgument, get_stringArgument, get_boolArgument)
    OSTREL_METHOD(TidyAssemblyTypeName, Private)
    OSTREL_METHODS(OnBeforeSerialize, OnAfterDeserialize)
}

OSTREL_CLASS(LudexEngine::Events::PersistentCall, System::Object, Serializable)
{
    OSTREL_FIELD_AS("m_Target", target, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD_AS("m_MethodName", methodName, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD_AS("m_Mode", mode, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD_AS("m_Arguments", arguments, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD_AS("m_CallState", callState, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_CTOR()
    OSTREL_METHODS(get_target, get_methodName, get_mode, get_arguments, IsValid, GetRuntimeCall)
    OSTREL_METHOD(GetObjectCall, Private)
}

OSTREL_CLASS(LudexEngine::Events::PersistentCallGroup, System::Object, Serializable)
{
    OSTREL_FIELD_AS("m_Calls", calls, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_CTOR()
    OSTREL_METHODS(get_Count, GetListener, AddListener, Initialize)
}

OSTREL_CLASS(LudexEngine::Events::InvokableCallBase, System::Object, Abstract)
{
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(System::Object*, System::IntPtr))
    OSTREL_ABSTRACTS(Invoke, Find)
    OSTREL_METHOD(AllowInvoke, Protected)
}

OSTREL_CLASS(LudexEngine::Events::InvokableCall, LudexEngine::Events::InvokableCallBase)
{
    OSTREL_FIELD(callback, Private)
    OSTREL_CTOR(void(LudexEngine::Events::LudexEventCallback*))
    OSTREL_CTOR(void(System::Object*, System::IntPtr))
    OSTREL_OVERRIDES(Invoke, Find)
    OSTREL_METHOD_AS("Invoke", InvokeNoArgs)
}

OSTREL_CLASS(LudexEngine::Events::DefaultValueCall, LudexEngine::Events::InvokableCallBase)
{
    OSTREL_FIELDS(target, method, defaultValue)
    OSTREL_CTOR(void(System::Object*, System::IntPtr))
    OSTREL_OVERRIDES(Invoke, Find)
}

OSTREL_CLASS(LudexEngine::Events::CallList, System::Object)
{
    OSTREL_FIELD(persistentCalls, Private)
    OSTREL_FIELD(runtimeCalls, Private)
    OSTREL_FIELD(executingCalls, Private)
    OSTREL_FIELD(needsUpdate, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(get_Count, AddPersistentInvokableCall, AddListener, RemoveListener, Clear, ClearPersistent,
        PrepareInvoke)
}

OSTREL_CLASS(LudexEngine::Events::LudexEventBase, System::Object, Abstract | Serializable)
{
    OSTREL_IMPLEMENTS(LudexEngine::ISerializationCallbackReceiver)
    OSTREL_FIELD(calls, Private | NotSerialized)
    OSTREL_FIELD_AS("m_PersistentCalls", persistentCallGroup, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(callsDirty, Private | NotSerialized)
    OSTREL_CTOR()
    OSTREL_ABSTRACTS(FindMethod_Impl, GetDelegate)
    OSTREL_METHODS(GetPersistentEventCount, RemoveListener, RemoveAllListeners, AddCall, PrepareInvoke)
    OSTREL_OVERLOAD(FindMethod, System::IntPtr(LudexEngine::Events::PersistentCall*))
    OSTREL_OVERLOAD(FindMethod,
        System::IntPtr(System::String*, System::Object*, LudexEngine::Events::ListenerMode, System::Type*))
    OSTREL_METHODS(DirtyPersistentCalls, RebuildPersistentCallsIfNeeded, OnBeforeSerialize, OnAfterDeserialize)
    OSTREL_OVERRIDE(ToString)
    OSTREL_METHODS(GetValidMethodInfo)
}

OSTREL_CLASS(LudexEngine::Events::LudexEvent, LudexEngine::Events::LudexEventBase, Serializable)
{
    OSTREL_FIELD(invokeArray, Private | NotSerialized)
    OSTREL_CTOR()
    OSTREL_METHODS(AddListener, RemoveListener)
    OSTREL_OVERRIDES(FindMethod_Impl, GetDelegate)
    OSTREL_METHOD(Invoke)
}

// The forms of one to four arguments.
#define LUDEX_EVENT_FORMS(arity) \
    OSTREL_GENERIC_CLASS_ARITY(LudexEngine::Events::Generic::LudexEventCallback, arity, System::MulticastDelegate, \
        Sealed) \
    OSTREL_GENERIC_CLASS_ARITY(LudexEngine::Events::Generic::InvokableCall, arity, \
        LudexEngine::Events::InvokableCallBase) \
    OSTREL_GENERIC_CLASS_ARITY(LudexEngine::Events::Generic::LudexEvent, arity, LudexEngine::Events::LudexEventBase, \
        Abstract | Serializable)
LUDEX_EVENT_FORMS(1)
LUDEX_EVENT_FORMS(2)
LUDEX_EVENT_FORMS(3)
LUDEX_EVENT_FORMS(4)
#undef LUDEX_EVENT_FORMS
namespace
{
    using InvokableCallOfOne = ::ostrel::GenericArityTag<LudexEngine::Events::Generic::InvokableCall, 1>;
}
OSTREL_GENERIC_CLASS(LudexEngine::Events::Generic::FixedArgumentCall, InvokableCallOfOne)
