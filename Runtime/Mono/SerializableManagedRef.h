// The link between an engine object and the managed script that gives it behaviour: which script
// asset it uses (its instance ID), the shared script cache of the script's class (one count held),
// making the managed instance when the script is loaded or changes, and the transfer of the script
// reference and of the script's fields. Where the instance is kept is up to derived references; the
// owner passes itself to every operation.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Mono/MonoScriptCache.h"

class MonoScript;

class SerializableManagedRef
{
public:
    SerializableManagedRef() = default;
    // Releases nothing: the owner calls ReleaseInstance when it goes.
    virtual ~SerializableManagedRef() = default;
    SerializableManagedRef(const SerializableManagedRef&) = delete;
    SerializableManagedRef& operator=(const SerializableManagedRef&) = delete;

    virtual bool IsInstanceNull(const Object& owner) const = 0;
    virtual bool HasInstance(const Object& owner) const = 0;
    virtual ScriptingObjectPtr GetInstance(const Object& owner) const = 0;
    virtual void SetInstance(Object& owner, ScriptingObjectPtr instance) = 0;
    // The script's full class name, else the cache's namespace and class, else empty. The script is
    // looked up under the object lock, so other threads may ask.
    virtual core::string GetScriptFullClassName() const;
    virtual bool ExtraQueryA() const { return true; }
    // Drops the instance and lets go of the cache.
    virtual void ReleaseInstance(Object& owner);
    // RebuildInstance below with the script of the reference.
    virtual void RebuildInstance(Object& owner, ScriptingClassPtr klass, ScriptingObjectPtr existing);
    // Called when a script is set that the reference already has.
    virtual void ScriptUnchanged(Object& /*owner*/) {}
    // The error text for a script type the owner cannot use.
    virtual core::string GetInstantiationError() const = 0;
    virtual bool CanChangeScript(const Object& /*owner*/) const { return true; }
    virtual bool ExtraQueryB() const { return false; }
    // By the script's type code: -2 and codes from 0 pass; abstract and other codes are logged.
    virtual bool CheckClassInstantiable(const MonoScript* script, ScriptingClassPtr klass) const;
    virtual bool IsUsableScriptType(const Object& /*owner*/, int32_t scriptType) const
    {
        return scriptType == -2 || scriptType >= 0;
    }
    virtual void ExtraNotification() {}
    // Takes a count on the cache (which enters the scripting manager's registry) and drops the old one.
    virtual void SetScriptCache(MonoScriptCache* cache);

    // The first loaded script of the scripting manager's list with that class, when its class may
    // be instantiated; null (with an error for a null class or an unusable script) otherwise.
    MonoScript* FindScriptForClass(ScriptingClassPtr klass) const;
    // Takes the loaded script of that class; without one the instance is rebuilt for the class.
    void SetScriptFromClass(Object& owner, ScriptingClassPtr klass, ScriptingObjectPtr existing);
    // Takes the script of that instance ID (0 for none) and rebuilds the instance; the script the
    // reference already has changes nothing.
    void SetScript(Object& owner, int32_t scriptInstanceID, ScriptingObjectPtr existing);
    // Takes the other reference's script: by its instance ID, else by its cache's class.
    void SetScriptFrom(Object& owner, const SerializableManagedRef& other);
    // Releases the instance, takes the cache of the script (or of the class) and binds the existing
    // instance or makes a new one; unusable types and failed constructions are logged while the
    // world plays.
    void RebuildInstance(Object& owner, ScriptingClassPtr klass, ScriptingObjectPtr existing, MonoScript* script);
    // As GetScriptFullClassName without the namespace.
    core::string GetScriptClassName() const;
    // An instance method of the script class or its bases; null without an instance.
    ScriptingMethodPtr FindMethod(const Object& owner, const char* name) const;
    // Calls a parameterless instance method of that name on the instance; false when there is none.
    // Exceptions are logged against the owner.
    bool CallMethod(const Object& owner, const char* name) const;
    // Invokes the method on the owner's instance; false when it threw (logged) or could not run.
    bool InvokeMethod(const Object& owner, ScriptingMethodPtr method) const;

    // The owner's transfer calls this twice: with scriptPass true after its own fields (the
    // "m_Script" reference), with false at its end (the script's fields, while there is an instance).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer, Object& owner, bool scriptPass);

    int32_t GetScriptInstanceID() const { return m_ScriptInstanceID; }
    MonoScript* GetScript() const;
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    ScriptingClassPtr GetClass() const { return m_ScriptCache != nullptr ? m_ScriptCache->klass : nullptr; }
    int32_t GetScriptType() const { return m_ScriptCache != nullptr ? m_ScriptCache->scriptType : -1; }
    // The cache's second code (the execution order it was built with), 0 without a cache.
    int32_t GetScriptFlags() const { return m_ScriptCache != nullptr ? m_ScriptCache->executionOrder : 0; }

protected:
    core::string GetScriptNameLocked(bool withNamespace) const;

    int32_t m_ScriptInstanceID = 0;
    MonoScriptCache* m_ScriptCache = nullptr;
};

// A reference whose managed instance is the owner's cached scripting object.
class ObjectStoredSerializableManagedRef : public SerializableManagedRef
{
public:
    bool IsInstanceNull(const Object& owner) const override { return GetInstance(owner) == nullptr; }
    // The owner holds a handle to an instance.
    bool HasInstance(const Object& owner) const override { return owner.GetMonoReference().HasTarget(); }
    ScriptingObjectPtr GetInstance(const Object& owner) const override { return owner.GetCachedScriptingObject(); }
    void SetInstance(Object& owner, ScriptingObjectPtr instance) override { owner.SetCachedScriptingObject(instance); }
};
