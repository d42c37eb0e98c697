/*
 * Ties a behaviour to the managed class of its script and holds the method array that message
 * calls index by slot. SetScript is the main path: the host leaves its managers, the old instance
 * is released, the new script ID and cache are stored, an instance is created, and the host
 * rejoins. BindStoredScript and BindExistingInstance follow the same order of ID, cache and
 * instance without touching the managers. Managed code can run in several of these steps and may
 * destroy the host, so the code after such a call either tests the binding or leaves the host
 * alone.
 */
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

namespace
{
    const char* const kManagedRefSource = "Runtime/Mono/ManagedMonoBehaviourRef";

    bool IsScriptAssetType(int32_t scriptType)
    {
        return scriptType == 1 || scriptType == 2;
    }

    // Reports nothing back, not even an exception. Callers learn the outcome by asking IsBoundTo
    // afterwards, because the script may have destroyed the host during the call.
    void CallManagedRefSlot(ScriptingObjectPtr instance, ScriptingMethodPtr method, int32_t instanceID)
    {
        if (instance == nullptr || method == nullptr)
            return;
        ScriptingInvocation invocation(instance, method);
        invocation.logContextInstanceID = instanceID;
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }

    // Reads the native pointer kept in the managed object and compares addresses without
    // dereferencing the host, so it can be asked after the host is gone.
    bool IsBoundTo(ScriptingObjectPtr instance, const Object* host)
    {
        return instance != nullptr && ScriptingObjectGetNativePtr(instance) == host;
    }
}

ManagedMonoBehaviourRef::~ManagedMonoBehaviourRef()
{
    // Virtual dispatch inside a destructor stops at this class, so this override runs and drops
    // the method array together with the cache.
    SetScriptCache(nullptr);
}

core::string ManagedMonoBehaviourRef::GetHostName(const Object* host)
{
    const char* name = host != nullptr ? host->GetName() : nullptr;
    return core::string(name != nullptr && *name != '\0' ? name : "(null)", kMemString);
}

void ManagedMonoBehaviourRef::SetScriptCache(MonoScriptCache* cache)
{
    SerializableManagedRef::SetScriptCache(cache);
    // The pointer goes straight into the cache's own storage. The cache has to outlive this
    // binding, and its method list must not be resized while bound. With a null cache the count is
    // 0 and GetMethod yields null for every slot.
    m_Methods = cache != nullptr ? cache->methods.data() : nullptr;
    m_MethodCount = cache != nullptr ? cache->methods.size() : 0;
}

bool ManagedMonoBehaviourRef::CanAssignScript(const MonoBehaviour& host, int32_t scriptInstanceID) const
{
    MonoScript* script = PPtr<MonoScript>::FromInstanceID(scriptInstanceID);
    // A script that cannot be found is let through, so SetScript keeps its ID and can report it as
    // missing.
    if (script == nullptr)
        return true;
    const int32_t type = script->GetScriptType();
    // On a game object types 1 and 2 are refused. Type 0 passes, and so does a negative type such
    // as -4, which lets SetScript log why the class is unusable.
    if (host.GetGameObjectPtr() != nullptr)
        return !IsScriptAssetType(type);
    // A script object whose script has no cache yet (read before the assemblies were open) takes
    // any script: refusing a scriptable-object script here would drop the object's "m_Script".
    if (m_ScriptInstanceID == 0 || m_ScriptCache == nullptr)
        return true;
    // An object bound to type 1 may change to type 2 or to an unusable type such as -3, but not to
    // the component type 0.
    if (IsScriptAssetType(m_ScriptCache->scriptType))
        return type != 0;
    return !IsScriptAssetType(type);
}

void ManagedMonoBehaviourRef::SetScript(MonoBehaviour& host, int32_t scriptInstanceID)
{
    // A refused script turns into ID 0, so the host ends up without a script instead of keeping
    // its previous one.
    if (!CanAssignScript(host, scriptInstanceID))
        scriptInstanceID = 0;
    // Leaving the managers sends OnDisable through the current method array, so it has to come
    // before the instance and cache are replaced. The flag is taken first because removal changes
    // the answer.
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
        // While playing, a failed creation logs this message and not the exception. Outside play
        // the first test fails, so an exception is still logged by the second.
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
        // The class is known here but its type is unusable: type -4, for instance, yields the
        // abstract-class text. An empty text means there is nothing to explain.
        const core::string message = GetInstantiationError();
        if (!message.empty())
            LogFormattedWithMode(kLogModeScriptingWarning, kManagedRefSource, __LINE__, host.GetInstanceID(), "%s",
                message.c_str());
    }

    // Rejoining can run Awake and OnEnable of the new script, which may destroy the host, so
    // nothing touches it afterwards.
    if (added)
        host.AddToManager();
}

void ManagedMonoBehaviourRef::BindStoredScript(MonoBehaviour& host, MonoScript& script)
{
    MonoScriptCache* cache = script.GetScriptCache();
    // Applies just to a host without a script ID. An unusable class is skipped silently, leaving
    // the report to the later read.
    if (m_ScriptInstanceID != 0 || cache == nullptr || cache->klass == nullptr ||
        !IsUsableScriptType(cache->scriptType))
        return;
    m_ScriptInstanceID = script.GetInstanceID();
    SetScriptCache(cache);
    ScriptingExceptionPtr exception = nullptr;
    // An exception counts as failure even when an object was returned, so a half-constructed
    // instance is not kept.
    if (ScriptingApi::NewObjectForNativeConstructed(cache->klass, &host, &exception) == nullptr || exception != nullptr)
    {
        if (exception != nullptr)
            Scripting::LogException(exception, host.GetInstanceID());
        // The read binds again and reports.
        ReleaseInstance(host);
        // With the ID back at 0, the read finds it different from the stored script and goes
        // through SetScript.
        m_ScriptInstanceID = 0;
    }
}

void ManagedMonoBehaviourRef::BindExistingInstance(MonoBehaviour& host, int32_t scriptInstanceID,
    ScriptingObjectPtr instance)
{
    // There is no CanAssignScript check and no leaving of the managers on this route, so the
    // caller must pass a script that fits the host.
    ReleaseInstance(host);
    m_ScriptInstanceID = scriptInstanceID;
    MonoScript* script = GetScript();
    SetScriptCache(script != nullptr ? script->GetScriptCache() : nullptr);
    Scripting::ConnectScriptingWrapperToObject(instance, &host);
}

// The class argument is ignored because the stored script ID decides. Without an existing
// instance, SetScript with the same ID fetches the cache anew and constructs again. The owner must
// be a MonoBehaviour for the cast to hold.
void ManagedMonoBehaviourRef::RebuildInstance(Object& owner, ScriptingClassPtr /*klass*/, ScriptingObjectPtr existing)
{
    MonoBehaviour& host = static_cast<MonoBehaviour&>(owner);
    if (existing != nullptr)
        BindExistingInstance(host, m_ScriptInstanceID, existing);
    else
        SetScript(host, m_ScriptInstanceID);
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

core::string ManagedMonoBehaviourRef::GetInstantiationError() const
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
        // Covers the usable types 0 to 2 and any value outside -7 to -1; SetScript logs nothing
        // for the empty result.
        default: return core::string(kMemString);
    }
    // A long class name is cut so that the text fits in 1023 characters plus the terminator.
    char text[1024];
    std::snprintf(text, sizeof(text), format, className.c_str());
    return core::string(text, kMemString);
}

bool ManagedMonoBehaviourRef::CanCreateInstance(const MonoScript* script, ScriptingClassPtr klass)
{
    const char* className = klass != nullptr ? ScriptingApi::ClassName(klass) : "";
    // A missing script counts as type -1, which is unusable, so the request is refused with the
    // second message below.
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

void ManagedMonoBehaviourRef::SetScriptFromClass(MonoBehaviour& host, ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return;
    MonoScript* script = FindScriptForClass(klass);
    const int32_t id = script != nullptr ? script->GetInstanceID() : 0;
    // Without a script for the class, SetScript(0) runs even if the ID is already 0, so that an
    // instance bound earlier is released. The same script found again changes nothing.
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
    // Reached when the other side has no script ID. If it has no class either, the call returns
    // early and this host keeps its script.
    SetScriptFromClass(host, other.GetClass());
}

bool ManagedMonoBehaviourRef::SendDisableToScriptObject(MonoBehaviour& host)
{
    ScriptingObjectPtr instance = GetInstance(host);
    if (instance == nullptr)
        return true;
    if (m_ScriptCache != nullptr)
    {
        const bool stateMachine = m_ScriptCache->isStateMachineBehaviour;
        // A state machine behaviour shared between animators is disabled even when persistent; an
        // unshared one only when it is not persistent. Ordinary components (type 0) are passed
        // over, since they get OnDisable in RemoveFromManager.
        const bool disable = stateMachine
            ? (m_ScriptCache->sharedBetweenAnimators || !host.IsPersistent())
            : IsScriptAssetType(m_ScriptCache->scriptType);
        if (disable)
        {
            // Read up front, because OnDisable may destroy the host before the second call needs
            // the ID.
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
