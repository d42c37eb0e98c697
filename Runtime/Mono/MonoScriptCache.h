// The methods the engine calls on instances of one script class, looked up once by name and
// checked against their required signatures: 28 fixed slots, then one slot per registered message.
// One counted cache per class, shared by the script asset and every behaviour that uses it.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Callbacks/CallbackArray.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Utilities/dynamic_array.h"

class Object;
struct ClassCommandSets;

enum ScriptMethodSlot
{
    kScriptSlotUpdate = 0,
    kScriptSlotLateUpdate = 1,
    kScriptSlotFixedUpdate = 2,
    kScriptSlotAwake = 3,
    kScriptSlotInternalAwake = 4,
    kScriptSlotStart = 5,
    kScriptSlotMain = 6,
    kScriptSlotOnRenderObject = 7,
    kScriptSlotOnEnable = 8,
    kScriptSlotOnEnableInternal = 9,
    kScriptSlotOnDisable = 10,
    kScriptSlotOnDisableInternal = 11,
    kScriptSlotCoroutineStart = 12,
    kScriptSlotCoroutineMain = 13,
    kScriptSlotOnRenderImage = 14,
    kScriptSlotOnDrawGizmos = 15,
    kScriptSlotOnGUI = 16,
    kScriptSlotOnValidate = 17,
    kScriptSlotOnDestroy = 18,
    kScriptSlotOnAudioFilterRead = 19,
    kScriptSlotOnDidApplyAnimationProperties = 20,
    kScriptMethodSlotCount = 28,
};

enum ScriptType
{
    kScriptTypeMonoBehaviour = 0,
    kScriptTypeScriptableObject = 1,
    kScriptTypeEditorScriptableObject = 2,
    kScriptTypeNotInitialized = -1,
    kScriptTypeClassNotDerived = -2,
    kScriptTypeClassMissing = -3,
    kScriptTypeClassIsAbstract = -4,
    kScriptTypeClassIsInterface = -5,
    kScriptTypeClassIsGeneric = -6,
    kScriptTypeScriptMissing = -7,
};

struct MonoScriptCache
{
    std::atomic<int32_t> refCount;
    ScriptingClassPtr klass;
    dynamic_array<ScriptingMethodPtr> methods;
    int32_t scriptType;
    uint64_t registryKey;
    bool isStateMachineBehaviour;
    bool sharedBetweenAnimators;
    int32_t executionOrder;
    // The class's script-field command lists, filled on first transfer.
    ClassCommandSets* commandSets;

    // A new cache with the count 1; owner (a script or null) is only the context of log entries.
    static MonoScriptCache* Build(ScriptingClassPtr klass, const Object* owner, int32_t executionOrder);
    // Takes a reference and enters the cache in the scripting manager's registry.
    void AddRef();
    // Drops a reference; the registry lets go of its own once no other holder remains.
    void Release();
    int32_t GetRefCount() const { return refCount.load(std::memory_order_acquire); }

    ScriptingMethodPtr GetMethod(int32_t slot) const
    {
        return size_t(slot) < methods.size() ? methods[size_t(slot)] : nullptr;
    }

    // The signature test of the checkers: the parameter count, then each parameter's class must be
    // System.Object or a base of the expected class. Logs and answers false on the first mismatch.
    static bool CheckSignature(ScriptingMethodPtr method, ScriptingClassPtr klass, const ScriptingClassPtr* expected,
        int32_t count, const Object* owner);
    static bool CheckSignature(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a,
        ScriptingClassPtr b, const Object* owner);
    static bool CheckSignature(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a,
        ScriptingClassPtr b, ScriptingClassPtr c, const Object* owner);
    static bool CheckSignature(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a,
        ScriptingClassPtr b, ScriptingClassPtr c, ScriptingClassPtr d, const Object* owner);

private:
    MonoScriptCache() = default;
    ~MonoScriptCache() = default;
    static void Destroy(MonoScriptCache* cache);
};

// The cache of the class: the registered one when there is one (its order replaced by a non-zero
// given order), else a new one with the count 1. Holders take their reference with AddRef.
MonoScriptCache* GetOrCreateScriptCache(ScriptingClassPtr klass, const Object* owner, int32_t executionOrder);

// A slot checker answers the method when its signature is right, else null (after logging).
typedef ScriptingMethodPtr (
    *ScriptMethodChecker)(ScriptingMethodPtr method, ScriptingClassPtr klass, const Object* owner);
// Installs a slot's name and checker; modules call it while registering, before any cache is built.
void RegisterScriptMethodSlot(int32_t index, ScriptMethodChecker checker, const char* name);
const char* GetScriptMethodSlotName(int32_t index);

// Called with every cache that was built for a usable class.
CallbackArrayN<MonoScriptCache*>& GetScriptCacheCreatedCallbacks();

// Methods found by a name given at run time (messages sent by name, delayed invokes), per class.
// Null answers are kept too.
namespace LazyScriptCache
{
    ScriptingMethodPtr FindMethod(ScriptingClassPtr klass, const char* name);
    size_t GetEntryCount();
    // Empties the map (the clearing callback).
    void Clear();
}
