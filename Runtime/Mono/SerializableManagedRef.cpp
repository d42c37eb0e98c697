/*
 * Keeps an engine object and its managed script instance together. Changes of script lead to
 * RebuildInstance, which drops the old instance and cache, takes a new cache and then binds a
 * given instance or constructs one. SetScript and SetScriptFromClass decide which script or class
 * that is, and a reading Transfer enters through SetScript. The instance ID names the wanted
 * script while the counted cache supplies its class and type code, so an ID can be set while there
 * is no cache. Looking up or calling methods needs both an instance and a class.
 */
#include "Runtime/Mono/SerializableManagedRef.h"

#include <type_traits>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCache.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
    const char* const kSerializableManagedRefSource = "Runtime/Mono/SerializableManagedRef";

    // The format must hold exactly one %s, which takes the argument.
    void LogManagedRefError(int32_t instanceID, const char* format, const char* argument)
    {
        LogFormattedWithMode(kLogModeError, kSerializableManagedRefSource, __LINE__, instanceID, format, argument);
    }
}

MonoScript* SerializableManagedRef::GetScript() const
{
    return PPtr<MonoScript>::FromInstanceID(m_ScriptInstanceID);
}

// The new count is taken before the old one is dropped. If the same cache is set again while its
// count is 1, the count goes to 2 and back to 1; the other order would let it reach 0 in between.
void SerializableManagedRef::SetScriptCache(MonoScriptCache* cache)
{
    if (cache != nullptr)
        cache->AddRef();
    if (m_ScriptCache != nullptr)
        m_ScriptCache->Release();
    m_ScriptCache = cache;
}

void SerializableManagedRef::ReleaseInstance(Object& owner)
{
    if (HasInstance(owner))
        SetInstance(owner, nullptr);
    // From here until a new cache is taken, GetClass answers null and GetScriptType -1.
    SetScriptCache(nullptr);
}

bool SerializableManagedRef::CheckClassInstantiable(const MonoScript* script, ScriptingClassPtr klass) const
{
    // A null script counts as type -1 and is therefore refused with the general message.
    const int32_t type = script != nullptr ? script->GetScriptType() : -1;
    if (type == -2 || type >= 0)
        return true;
    const char* className = klass != nullptr ? ScriptingApi::ClassName(klass) : "";
    if (type == kScriptTypeClassIsAbstract)
        LogManagedRefError(0, "Can not create instance of abstract class '%s'.", className);
    else
        LogManagedRefError(0, "Incompatible class %s : can't be instantiated.", className);
    return false;
}

MonoScript* SerializableManagedRef::FindScriptForClass(ScriptingClassPtr klass) const
{
    if (klass == nullptr)
    {
        LogFormattedWithMode(kLogModeError, kSerializableManagedRefSource, __LINE__, 0,
            "Instance couldn't be created because type was null.");
        return nullptr;
    }
    MonoScript* script = GetScriptingManager().FindLoadedScript(klass);
    if (script == nullptr || !CheckClassInstantiable(script, klass))
        return nullptr;
    // A passing type code does not prove that the script has a class, so this is tested
    // separately.
    if (script->GetClass() == nullptr)
    {
        LogManagedRefError(0, "Instance of %s couldn't be created. All script needs to successfully compile first!",
            ScriptingApi::ClassName(klass));
        return nullptr;
    }
    return script;
}

void SerializableManagedRef::SetScriptFromClass(Object& owner, ScriptingClassPtr klass, ScriptingObjectPtr existing)
{
    // A null class is no request to clear the script: the current script and instance stay.
    if (klass == nullptr)
    {
        ScriptUnchanged(owner);
        return;
    }
    if (MonoScript* script = FindScriptForClass(klass))
        SetScript(owner, script->GetInstanceID(), existing);
    else
        RebuildInstance(owner, klass, existing);
}

// The ID is stored before the rebuild because the script is looked up from it. When the ID is the
// same, the method returns before it looks at the existing instance, which is then not bound.
void SerializableManagedRef::SetScript(Object& owner, int32_t scriptInstanceID, ScriptingObjectPtr existing)
{
    if (scriptInstanceID == m_ScriptInstanceID)
    {
        ScriptUnchanged(owner);
        return;
    }
    // A refused change clears the reference instead of keeping the old script. With ID 12 stored
    // and 40 refused, the ID becomes 0, no script or class is found, and the rebuild drops the old
    // instance.
    m_ScriptInstanceID = CanChangeScript(owner) ? scriptInstanceID : 0;
    MonoScript* script = GetScript();
    RebuildInstance(owner, script != nullptr ? script->GetClass() : nullptr, existing);
}

// No existing instance is passed on, so the other owner's managed object is not taken over. If the
// other reference has neither an ID nor a cache, the class is null and this reference keeps what
// it has.
void SerializableManagedRef::SetScriptFrom(Object& owner, const SerializableManagedRef& other)
{
    if (other.m_ScriptInstanceID != 0)
        SetScript(owner, other.m_ScriptInstanceID, nullptr);
    else
        SetScriptFromClass(owner, other.GetClass(), nullptr);
}

void SerializableManagedRef::RebuildInstance(Object& owner, ScriptingClassPtr klass, ScriptingObjectPtr existing)
{
    // The script comes from the stored ID, so a caller that switches scripts must set
    // m_ScriptInstanceID first.
    RebuildInstance(owner, klass, existing, GetScript());
}

void SerializableManagedRef::RebuildInstance(Object& owner, ScriptingClassPtr klass, ScriptingObjectPtr existing,
    MonoScript* script)
{
    ReleaseInstance(owner);
    // The base ReleaseInstance leaves no cache, but it is virtual; an override that keeps the
    // cache has it reused here.
    if (m_ScriptCache == nullptr)
    {
        // The script's cache, else the class's (a script not resolved yet has neither).
        MonoScriptCache* cache = script != nullptr ? script->GetScriptCache() : nullptr;
        // Without a script the owner itself is passed along, with execution order 0.
        if (cache == nullptr && klass != nullptr)
            cache = script != nullptr
                ? GetOrCreateScriptCache(klass, script, script->GetExecutionOrder())
                : GetOrCreateScriptCache(klass, &owner, 0);
        if (cache != nullptr)
            SetScriptCache(cache);
    }
    // Neither a script nor a class (a missing script) gives no cache and the type of none.
    if (!IsUsableScriptType(owner, GetScriptType()))
    {
        if (IsWorldPlaying())
        {
            const core::string error = GetInstantiationError();
            if (!error.empty())
                LogManagedRefError(owner.GetInstanceID(), "%s", error.c_str());
        }
        // A cache taken above is still held on this exit, so GetScriptType goes on reporting the
        // unusable code.
        return;
    }
    // A usable type does not guarantee a class, and an override of IsUsableScriptType may even
    // accept the -1 that stands for no cache.
    if (m_ScriptCache == nullptr || m_ScriptCache->klass == nullptr)
        return;
    // Binding returns early, so no second instance is constructed.
    if (existing != nullptr)
    {
        Scripting::ConnectScriptingWrapperToObject(existing, &owner);
        return;
    }
    ScriptingExceptionPtr exception = nullptr;
    // An object can come back together with an exception. It is then not dropped, and the
    // exception is only logged against the owner.
    ScriptingObjectPtr made = ScriptingApi::NewObjectForNativeConstructed(m_ScriptCache->klass, &owner, &exception);
    if (made == nullptr)
    {
        if (IsWorldPlaying())
            LogManagedRefError(owner.GetInstanceID(), "The script '%s' could not be instantiated!",
                GetScriptFullClassName().c_str());
    }
    else if (exception != nullptr)
        Scripting::LogException(exception, owner.GetInstanceID());
}

core::string SerializableManagedRef::GetScriptNameLocked(bool withNamespace) const
{
    {
        // Only objects already in memory: this may run off the main thread, where loading is not allowed.
        Mutex::AutoLock lock(Object::GetObjectLock());
        // Held through the search, the type test and the making of the returned string, so the
        // script can't leave the map while its name is read. It is released before the class
        // fallback below.
        InstanceIDToObjectMap* objects = Object::GetInstanceIDToObjectMap();
        if (m_ScriptInstanceID != 0 && objects != nullptr)
        {
            auto it = objects->find(m_ScriptInstanceID);
            // The ID may be absent from the map or belong to an object that is no script; both
            // fall through to the class name.
            if (it != objects->end() && it->second != nullptr && it->second->Is<MonoScript>())
            {
                const MonoScript* script = static_cast<const MonoScript*>(it->second);
                return withNamespace ? script->GetScriptFullClassName() : script->GetScriptClassName();
            }
        }
    }
    core::string name(kMemString);
    ScriptingClassPtr klass = GetClass();
    if (klass == nullptr)
        return name;
    const char* ns = ScriptingApi::ClassNamespace(klass);
    // Class Door in namespace Game gives "Game.Door"; a null or empty namespace gives "Door" with
    // no leading dot.
    if (withNamespace && ns != nullptr && *ns != '\0')
    {
        name.append(ns);
        name.append(".");
    }
    name.append(ScriptingApi::ClassName(klass));
    return name;
}

core::string SerializableManagedRef::GetScriptFullClassName() const
{
    return GetScriptNameLocked(true);
}

core::string SerializableManagedRef::GetScriptClassName() const
{
    return GetScriptNameLocked(false);
}

ScriptingMethodPtr SerializableManagedRef::FindMethod(const Object& owner, const char* name) const
{
    ScriptingClassPtr klass = GetClass();
    if (IsInstanceNull(owner) || klass == nullptr)
        return nullptr;
    // Unlike CallMethod this does not ask for a parameterless method, so the one found may take
    // parameters.
    return Scripting::FindMethodInClassHierarchy(klass, name, ScriptingApi::kFindMethodInstanceOnly);
}

bool SerializableManagedRef::CallMethod(const Object& owner, const char* name) const
{
    ScriptingClassPtr klass = GetClass();
    ScriptingObjectPtr instance = GetInstance(owner);
    if (instance == nullptr || klass == nullptr)
        return false;
    ScriptingMethodPtr method = Scripting::FindMethodInClassHierarchy(klass, name,
        ScriptingApi::kFindMethodInstanceOnly | ScriptingApi::kFindMethodNoParameters);
    if (method == nullptr)
        return false;
    ScriptingInvocation invocation(instance, method);
    // Has to be set before Invoke so that a logged exception points to the owner.
    invocation.logContextInstanceID = owner.GetInstanceID();
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    // True means that the method was found and invoked, even if it threw; InvokeMethod reports an
    // exception as false.
    return true;
}

// Nothing here compares the method with the instance's class, so the caller must pass one that
// fits, such as a result of FindMethod. No arguments are supplied.
bool SerializableManagedRef::InvokeMethod(const Object& owner, ScriptingMethodPtr method) const
{
    ScriptingObjectPtr instance = GetInstance(owner);
    if (instance == nullptr || method == nullptr)
        return false;
    ScriptingInvocation invocation(instance, method);
    invocation.logContextInstanceID = owner.GetInstanceID();
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    return exception == nullptr;
}

template<class TransferFunction>
void SerializableManagedRef::Transfer(TransferFunction& transfer, Object& owner, bool scriptPass)
{
    // When reading, this pass must come before the field pass: SetScript makes the instance that
    // the fields are read into, and without one the field pass returns at once.
    if (scriptPass)
    {
        // A converting read that finds no "m_Script" leaves the ID as it is, so nothing changes.
        PPtr<MonoScript> script = PPtr<MonoScript>::FromInstanceID(m_ScriptInstanceID);
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        {
            // Any stored type name is taken as the script reference.
            ConversionFunction converter = nullptr;
            const int found = transfer.BeginTransfer("m_Script", "PPtr<MonoScript>", &converter, true);
            if (found > 0)
                SerializeTraits<PPtr<MonoScript>>::Transfer(script, transfer);
            else if (found < 0 && converter)
                converter(&script, transfer);
            // Each begun field has to be closed, even when no converter was available; only a
            // field that was not found has nothing to close.
            if (found != SafeBinaryRead::kNotFound)
                transfer.EndTransfer();
        }
        else
            transfer.Transfer(script, "m_Script");
        if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        {
            // Without write-back only the functor sees the script.
            if (transfer.IsReadingPPtr())
                SetScript(owner, script.GetInstanceID(), nullptr);
        }
        else if constexpr (TransferFunction::kIsReading)
            SetScript(owner, script.GetInstanceID(), nullptr);
        return;
    }
    ScriptingObjectPtr instance = HasInstance(owner) ? GetInstance(owner) : nullptr;
    if (instance == nullptr || m_ScriptCache == nullptr)
        return;
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Renamed fields are looked up under the script class.
        if (m_ScriptCache->klass != nullptr)
            transfer.SetCurrentTypeName(ScriptingApi::ClassName(m_ScriptCache->klass));
    }
    // Looked up each time: a script cache can outlive the command lists (they are destroyed when
    // the scripting classes are cleared), so a pointer kept in it may dangle.
    TransferScriptFields(transfer, instance, m_ScriptCache->klass);
}

// The template body is visible only in this source file, so a further transfer type needs its own
// line here to link.
template void SerializableManagedRef::Transfer<StreamedWriteTransfer>(StreamedWriteTransfer&, Object&, bool);
template void SerializableManagedRef::Transfer<StreamedReadTransfer>(StreamedReadTransfer&, Object&, bool);
template void SerializableManagedRef::Transfer<PPtrRemapTransfer>(PPtrRemapTransfer&, Object&, bool);
template void SerializableManagedRef::Transfer<TypeTreeBuilder>(TypeTreeBuilder&, Object&, bool);
template void SerializableManagedRef::Transfer<SafeBinaryRead>(SafeBinaryRead&, Object&, bool);
