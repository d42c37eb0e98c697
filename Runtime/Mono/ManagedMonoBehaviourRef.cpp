#include "Runtime/Mono/ManagedMonoBehaviourRef.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
    const char* const kManagedRefSource = "Runtime/Mono/ManagedMonoBehaviourRef";

    bool IsScriptAssetType(int32_t scriptType)
    {
        return scriptType == 1 || scriptType == 2;
    }

    void CallManagedRefSlot(ScriptingObjectPtr instance, ScriptingMethodPtr method, int32_t instanceID)
    {
        if (instance == nullptr || method == nullptr)
            return;
        ScriptingInvocation invocation(instance, method);
        invocation.logContextInstanceID = instanceID;
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }

    bool IsBoundTo(ScriptingObjectPtr instance, const Object* host)
    {
        return instance != nullptr && ScriptingObjectGetNativePtr(instance) == host;
    }
}

ManagedMonoBehaviourRef::~ManagedMonoBehaviourRef()
{
    SetScriptCache(nullptr);
}

bool ManagedMonoBehaviourRef::IsInstanceMissing(const Object& host)
{
    return GetInstance(host) == nullptr;
}

ScriptingObjectPtr ManagedMonoBehaviourRef::GetInstance(const Object& host)
{
    return host.GetCachedScriptingObject();
}

void ManagedMonoBehaviourRef::SetInstance(Object& host, ScriptingObjectPtr instance)
{
    host.SetCachedScriptingObject(instance);
}

core::string ManagedMonoBehaviourRef::GetHostName(const Object* host)
{
    const char* name = host != nullptr ? host->GetName() : nullptr;
    return core::string(name != nullptr && *name != '\0' ? name : "(null)", kMemString);
}

MonoScript* ManagedMonoBehaviourRef::GetScript() const
{
    return PPtr<MonoScript>::FromInstanceID(m_ScriptInstanceID);
}

void ManagedMonoBehaviourRef::SetScriptCache(MonoScriptCache* cache)
{
    if (cache != nullptr)
        cache->AddRef();
    if (m_ScriptCache != nullptr)
        m_ScriptCache->Release();
    m_ScriptCache = cache;
    m_Methods = cache != nullptr ? cache->methods.data() : nullptr;
    m_MethodCount = cache != nullptr ? cache->methods.size() : 0;
}

void ManagedMonoBehaviourRef::ReleaseInstance(Object& host)
{
    if (host.GetMonoReference().HasTarget())
        SetInstance(host, nullptr);
    SetScriptCache(nullptr);
}

bool ManagedMonoBehaviourRef::CanAssignScript(const MonoBehaviour& host, int32_t scriptInstanceID) const
{
    MonoScript* script = PPtr<MonoScript>::FromInstanceID(scriptInstanceID);
    if (script == nullptr)
        return true;
    const int32_t type = script->GetScriptType();
    if (host.GetGameObjectPtr() != nullptr)
        return !IsScriptAssetType(type);
    if (m_ScriptInstanceID == 0 || m_ScriptCache == nullptr)
        return true;
    if (IsScriptAssetType(m_ScriptCache->scriptType))
        return type != 0;
    return !IsScriptAssetType(type);
}

void ManagedMonoBehaviourRef::SetScript(MonoBehaviour& host, int32_t scriptInstanceID)
{
    if (!CanAssignScript(host, scriptInstanceID))
        scriptInstanceID = 0;
    const bool added = host.IsAddedToManagers();
    if (added)
        host.RemoveFromManager();

    ReleaseInstance(host);
    m_ScriptInstanceID = scriptInstanceID;
    MonoScript* script = GetScript();
    SetScriptCache(script != nullptr ? script->GetScriptCache() : nullptr);

    if (m_ScriptCache != nullptr && m_ScriptCache->klass != nullptr && IsUsableScriptType(m_ScriptCache->scriptType))
    {
        ScriptingExceptionPtr exception = nullptr;
        ScriptingObjectPtr made = ScriptingApi::NewObjectForNativeConstructed(m_ScriptCache->klass, &host, &exception);
        if (made == nullptr && IsWorldPlaying())
            LogFormattedWithMode(kLogModeError, kManagedRefSource, __LINE__, host.GetInstanceID(),
                "The script '%s' could not be instantiated!", GetScriptFullClassName().c_str());
        else if (exception != nullptr)
            Scripting::LogException(exception, host.GetInstanceID());
    }
    else if (GetClass() == nullptr)
        ReportMissingScript(host);
    else if (IsWorldPlaying())
    {
        const core::string message = GetErrorMessage();
        if (!message.empty())
            LogFormattedWithMode(kLogModeScriptingWarning, kManagedRefSource, __LINE__, host.GetInstanceID(), "%s",
                message.c_str());
    }

    if (added)
        host.AddToManager();
}

void ManagedMonoBehaviourRef::BindStoredScript(MonoBehaviour& host, MonoScript& script)
{
    MonoScriptCache* cache = script.GetScriptCache();
    if (m_ScriptInstanceID != 0 || cache == nullptr || cache->klass == nullptr ||
        !IsUsableScriptType(cache->scriptType))
        return;
    m_ScriptInstanceID = script.GetInstanceID();
    SetScriptCache(cache);
    ScriptingExceptionPtr exception = nullptr;
    if (ScriptingApi::NewObjectForNativeConstructed(cache->klass, &host, &exception) == nullptr || exception != nullptr)
    {
        if (exception != nullptr)
            Scripting::LogException(exception, host.GetInstanceID());
        // The read binds again and reports.
        ReleaseInstance(host);
        m_ScriptInstanceID = 0;
    }
}

void ManagedMonoBehaviourRef::BindExistingInstance(MonoBehaviour& host, int32_t scriptInstanceID,
    ScriptingObjectPtr instance)
{
    ReleaseInstance(host);
    m_ScriptInstanceID = scriptInstanceID;
    MonoScript* script = GetScript();
    SetScriptCache(script != nullptr ? script->GetScriptCache() : nullptr);
    Scripting::ConnectScriptingWrapperToObject(instance, &host);
}

void ManagedMonoBehaviourRef::ReportMissingScript(const MonoBehaviour& host) const
{
    if (!IsWorldPlaying() || GetClass() != nullptr)
        return;
    const GameObject* go = host.GetGameObjectPtr();
    const char* name = go != nullptr ? go->GetName() : nullptr;
    LogFormattedWithMode(kLogModeScriptingWarning, kManagedRefSource, __LINE__, host.GetInstanceID(),
        "The referenced script on this Behaviour (Game Object '%s') is missing!",
        name != nullptr && *name != '\0' ? name : "<null>");
}

core::string ManagedMonoBehaviourRef::GetErrorMessage() const
{
    MonoScript* script = GetScript();
    core::string className = script != nullptr ? script->GetScriptFullClassName() : core::string(kMemString);
    if (className.empty())
        className = "Unknown";
    const char* format = nullptr;
    switch (GetScriptType())
    {
        case -7: format = "The referenced script (%s) on this Behaviour is missing!"; break;
        case -6: format = "The class named '%s' is generic. Generic MonoBehaviours are not supported!"; break;
        case -5: format = "The class named '%s' is an interface. The script can't be an interface!"; break;
        case -4: format = "The class named '%s' is abstract. The script class can't be abstract!"; break;
        case -3: format = "The class named '%s' does not exist!"; break;
        case -2: format = "The class named '%s' is not derived from MonoBehaviour or ScriptableObject!"; break;
        case -1: format = "The class named '%s' is not yet initialized!"; break;
        default: return core::string(kMemString);
    }
    char text[1024];
    std::snprintf(text, sizeof(text), format, className.c_str());
    return core::string(text, kMemString);
}

bool ManagedMonoBehaviourRef::CanCreateInstance(const MonoScript* script, ScriptingClassPtr klass)
{
    const char* className = klass != nullptr ? ScriptingApi::ClassName(klass) : "";
    const int32_t type = script != nullptr ? script->GetScriptType() : -1;
    if (type == kScriptTypeClassIsAbstract)
    {
        LogFormattedWithMode(kLogModeError, kManagedRefSource, __LINE__, 0,
            "Can not create instance of abstract class '%s'.", className);
        return false;
    }
    if (IsUsableScriptType(type))
        return true;
    LogFormattedWithMode(kLogModeError, kManagedRefSource, __LINE__, 0,
        "Instance of %s couldn't be created. The the script class needs to derive from ScriptableObject.", className);
    return false;
}

MonoScript* ManagedMonoBehaviourRef::FindScriptForClass(ScriptingClassPtr klass)
{
    if (klass == nullptr)
    {
        LogFormattedWithMode(kLogModeError, kManagedRefSource, __LINE__, 0,
            "Instance couldn't be created because type was null.");
        return nullptr;
    }
    MonoManager* manager = GetMonoManagerPtr();
    MonoScript* script = manager != nullptr ? MonoManager::FindScriptForClass(manager->GetScripts(), klass) : nullptr;
    if (script == nullptr || !CheckClassInstantiable(script, klass))
        return nullptr;
    if (script->GetClass() == nullptr)
    {
        LogFormattedWithMode(kLogModeError, kManagedRefSource, __LINE__, 0,
            "Instance of %s couldn't be created. All script needs to successfully compile first!",
            ScriptingApi::ClassName(klass));
        return nullptr;
    }
    return script;
}

bool ManagedMonoBehaviourRef::CheckClassInstantiable(const MonoScript* script, ScriptingClassPtr klass)
{
    const int32_t type = script != nullptr ? script->GetScriptType() : -1;
    if (type == -2 || type >= 0)
        return true;
    const char* className = klass != nullptr ? ScriptingApi::ClassName(klass) : "";
    if (type == kScriptTypeClassIsAbstract)
        LogFormattedWithMode(kLogModeError, kManagedRefSource, __LINE__, 0,
            "Can not create instance of abstract class '%s'.", className);
    else
        LogFormattedWithMode(kLogModeError, kManagedRefSource, __LINE__, 0,
            "Incompatible class %s : can't be instantiated.", className);
    return false;
}

void ManagedMonoBehaviourRef::SetScriptFromClass(MonoBehaviour& host, ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return;
    MonoScript* script = FindScriptForClass(klass);
    const int32_t id = script != nullptr ? script->GetInstanceID() : 0;
    if (id != m_ScriptInstanceID || script == nullptr)
        SetScript(host, id);
}

void ManagedMonoBehaviourRef::SetScriptFrom(MonoBehaviour& host, const ManagedMonoBehaviourRef& other)
{
    if (other.m_ScriptInstanceID != 0)
    {
        if (other.m_ScriptInstanceID != m_ScriptInstanceID)
            SetScript(host, other.m_ScriptInstanceID);
        return;
    }
    SetScriptFromClass(host, other.GetClass());
}

core::string ManagedMonoBehaviourRef::GetScriptNameLocked(bool withNamespace) const
{
    {
        // Only objects already in memory: this may run off the main thread, where loading is not allowed.
        Mutex::AutoLock lock(Object::GetObjectLock());
        InstanceIDToObjectMap* objects = Object::GetInstanceIDToObjectMap();
        if (m_ScriptInstanceID != 0 && objects != nullptr)
        {
            auto it = objects->find(m_ScriptInstanceID);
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
    if (withNamespace && ns != nullptr && *ns != '\0')
    {
        name.append(ns);
        name.append(".");
    }
    name.append(ScriptingApi::ClassName(klass));
    return name;
}

core::string ManagedMonoBehaviourRef::GetScriptFullClassName() const
{
    return GetScriptNameLocked(true);
}

core::string ManagedMonoBehaviourRef::GetScriptClassName() const
{
    return GetScriptNameLocked(false);
}

ScriptingMethodPtr ManagedMonoBehaviourRef::FindMethod(const Object& host, const char* name) const
{
    ScriptingClassPtr klass = GetClass();
    if (IsInstanceMissing(host) || klass == nullptr)
        return nullptr;
    return Scripting::FindMethodInClassHierarchy(klass, name, ScriptingApi::kFindMethodInstanceOnly);
}

bool ManagedMonoBehaviourRef::CallMethod(const Object& host, const char* name) const
{
    ScriptingClassPtr klass = GetClass();
    ScriptingObjectPtr instance = GetInstance(host);
    if (instance == nullptr || klass == nullptr)
        return false;
    ScriptingMethodPtr method = Scripting::FindMethodInClassHierarchy(klass, name,
        ScriptingApi::kFindMethodNoParameters);
    if (method == nullptr)
        return false;
    ScriptingInvocation invocation(instance, method);
    invocation.logContextInstanceID = host.GetInstanceID();
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    return true;
}

bool ManagedMonoBehaviourRef::InvokeMethod(const Object& host, ScriptingMethodPtr method)
{
    ScriptingObjectPtr instance = GetInstance(host);
    if (instance == nullptr || method == nullptr)
        return false;
    ScriptingInvocation invocation(instance, method);
    invocation.logContextInstanceID = host.GetInstanceID();
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    return exception == nullptr;
}

bool ManagedMonoBehaviourRef::SendDisableToScriptObject(MonoBehaviour& host)
{
    ScriptingObjectPtr instance = GetInstance(host);
    if (instance == nullptr)
        return true;
    if (m_ScriptCache != nullptr)
    {
        const bool stateMachine = m_ScriptCache->isStateMachineBehaviour;
        const bool disable = stateMachine
            ? (m_ScriptCache->sharedBetweenAnimators || !host.IsPersistent())
            : IsScriptAssetType(m_ScriptCache->scriptType);
        if (disable)
        {
            const int32_t id = host.GetInstanceID();
            CallManagedRefSlot(instance, GetMethod(kScriptSlotOnDisable), id);
            if (IsBoundTo(instance, &host))
                CallManagedRefSlot(instance, GetMethod(kScriptSlotOnDisableInternal), id);
        }
    }
    return IsBoundTo(instance, &host);
}

bool IsScriptableObjectType(const MonoBehaviour& behaviour)
{
    return IsScriptAssetType(behaviour.GetManagedReference().GetScriptType()) &&
        behaviour.GetManagedReference().GetScriptCache() != nullptr;
}
