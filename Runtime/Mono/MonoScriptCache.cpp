/*
 * Builds the table of script methods for a class and answers lookups of methods by name.
 * GetOrCreateScriptCache asks the scripting manager for a registered cache and falls back to
 * Build, which classifies the class, gathers instance methods up its hierarchy, fills the fixed
 * slots and then the message slots, and runs the created callbacks. The slot names and checkers
 * sit in one table that RegisterScriptMethodSlot changes, so registration has to come before the
 * builds it should affect. AddRef and Release tie the lifetime to the manager's registry.
 * LazyScriptCache is separate: it remembers answers for names given at run time and shares no
 * state with the slot tables.
 */
#include "Runtime/Mono/MonoScriptCache.h"

#include <xxhash.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <string>
#include <string_view>
#include <unordered_map>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/MessageParameterTypes.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ManagedAttributeManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "artifacts/iOS/codegenerator/CoreScriptingClasses.h"

namespace
{
    const char* const kScriptCacheSource = "Runtime/Mono/MonoScriptCache";
    constexpr int32_t kScriptCacheErrorMode = 2052;
    constexpr uint32_t kLazyScriptCacheSeed = 0x8f37154bu;

    // Declared ahead because the constructor of the slot table below takes their addresses.
    ScriptingMethodPtr CheckOnRenderImageSlot(ScriptingMethodPtr, ScriptingClassPtr, const Object*);
    ScriptingMethodPtr CheckOnAudioFilterReadSlot(ScriptingMethodPtr, ScriptingClassPtr, const Object*);

    struct ScriptSlotNames
    {
        // The position is the ScriptMethodSlot value, so the order must follow that enum. "Start"
        // and "Main" stand twice, at 5 and 6 and again at 12 and 13, so that coroutine versions
        // have slots of their own. Slots 21 to 27 have empty names and are skipped until a name is
        // registered for them.
        const char* names[kScriptMethodSlotCount] = {"Update", "LateUpdate", "FixedUpdate", "Awake", "__internalAwake",
            "Start", "Main", "OnRenderObject", "OnEnable", "OnEnableINTERNAL", "OnDisable", "OnDisableINTERNAL",
            "Start", "Main", "OnRenderImage", "OnDrawGizmos", "OnGUI", "OnValidate", "OnDestroy", "OnAudioFilterRead",
            "OnDidApplyAnimationProperties", "", "", "", "", "", "", ""};
        // A null checker means the ordinary rule in Build: no parameters, and no enumerator result
        // outside the coroutine slots.
        ScriptMethodChecker checkers[kScriptMethodSlotCount] = {};
        ScriptSlotNames()
        {
            checkers[kScriptSlotOnRenderImage] = &CheckOnRenderImageSlot;
            checkers[kScriptSlotOnAudioFilterRead] = &CheckOnAudioFilterReadSlot;
        }
    };
    ScriptSlotNames g_ScriptSlotNames;

    int32_t ScriptingManagerInstanceID()
    {
        return GetScriptingManager().GetManagerID();
    }

    void LogScriptCacheEntry(const std::string& message, int32_t mode, const Object* owner, int64_t identifier)
    {
        LogEntry entry;
        // The entry borrows the text of the caller's string, so the pointer holds only for the
        // duration of this call.
        entry.message = message.c_str();
        entry.exceptionType = "";
        entry.strippedStackTrace = "";
        entry.stackTrace = "";
        entry.file = kScriptCacheSource;
        entry.line = 0;
        entry.column = -1;
        entry.mode = mode;
        entry.instanceID = owner != nullptr ? owner->GetInstanceID() : 0;
        entry.reserved = 0;
        entry.identifier = identifier;
        entry.forwardToCallbacks = true;
        DebugLogEntry(entry);
    }

    void LogScriptCacheError(const std::string& message, const Object* owner)
    {
        // Errors carry the scripting manager's ID as identifier, while the instance ID in the
        // entry is that of the owner, or 0 without one.
        LogScriptCacheEntry(message, kScriptCacheErrorMode, owner, ScriptingManagerInstanceID());
    }

    std::string ScriptCacheFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
    std::string ScriptCacheFormat(const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        va_list copy;
        // The measuring pass uses up an argument list, so it gets a copy and the original stays
        // whole for the pass that writes.
        va_copy(copy, args);
        const int length = std::vsnprintf(nullptr, 0, format, copy);
        va_end(copy);
        // A failed measurement gives a negative length, which becomes an empty string here.
        std::string text(size_t(length > 0 ? length : 0), '\0');
        // The size includes the terminator, which lands on the string's own closing null: a text
        // of 5 characters is written with a limit of 6.
        std::vsnprintf(text.data(), text.size() + 1, format, args);
        va_end(args);
        return text;
    }

    std::string SlotError(const char* className, const char* slotName, const char* what)
    {
        std::string text("Script error (");
        text.append(className).append("): ").append(slotName).append(what);
        return text;
    }

    ScriptingMethodPtr CheckOnRenderImageSlot(ScriptingMethodPtr method, ScriptingClassPtr klass, const Object* owner)
    {
        ScriptingClassPtr renderTexture = GetCoreScriptingClasses().renderTexture;
        // Both parameters are tested against the render texture class; a parameter of one of its
        // base classes also passes.
        return MonoScriptCache::CheckSignature(method, klass, renderTexture, renderTexture, owner) ? method : nullptr;
    }

    ScriptingMethodPtr CheckOnAudioFilterReadSlot(ScriptingMethodPtr method, ScriptingClassPtr klass,
        const Object* owner)
    {
        const CommonScriptingClasses& common = GetCommonScriptingClasses();
        return MonoScriptCache::CheckSignature(method, klass, common.singleArray, common.int32, owner)
            ? method
            : nullptr;
    }

    bool ReturnsEnumerator(ScriptingMethodPtr method)
    {
        ScriptingTypePtr type = ScriptingApi::MethodReturnType(method);
        // Only the exact IEnumerator class counts, not a type that implements it. The null test
        // keeps a return type without a class from matching when IEnumerator itself was not found.
        return type != nullptr && ScriptingApi::TypeClass(type) == GetCommonScriptingClasses().iEnumerator &&
            GetCommonScriptingClasses().iEnumerator != nullptr;
    }

    // The order of the tests decides the answer: an abstract or generic class gets its negative
    // type even when it derives from MonoBehaviour. Build fills methods only for the results that
    // are not negative.
    int32_t ClassifyScriptClass(ScriptingClassPtr klass)
    {
        if (klass == nullptr)
            return kScriptTypeScriptMissing;
        // The flags come shifted by 7: bit 0 is the Abstract flag (a sealed class has bit 1).
        if ((ScriptingApi::ClassIsAbstract(klass) & 1) != 0)
            return kScriptTypeClassIsAbstract;
        if (ScriptingApi::ClassIsGeneric(klass) || ScriptingApi::ClassIsGenericInstance(klass))
            return kScriptTypeClassIsGeneric;
        const CoreScriptingClasses& core = GetCoreScriptingClasses();
        if (core.monoBehaviour != nullptr && ScriptingApi::ClassIsSubclassOf(klass, core.monoBehaviour))
            return kScriptTypeMonoBehaviour;
        if (core.scriptableObject != nullptr && ScriptingApi::ClassIsSubclassOf(klass, core.scriptableObject))
            return kScriptTypeScriptableObject;
        return kScriptTypeClassNotDerived;
    }

    // The message's verdict on a method found under its name; null rejects it (after logging).
    ScriptingMethodPtr CheckMessageMethod(const MessageIdentifier& message, ScriptingMethodPtr method,
        const Object* owner)
    {
        // Errors are put together as head, reason and tail, for example "Script error: OnX", then
        // "The message must have 0 or 1 parameters.", then "The message will be ignored.", on
        // three lines.
        std::string head("Script error: ");
        head.append(message.name).append("\n");
        const char* const tail = "The message will be ignored.";
        auto compose = [&head, tail](const char* middle) {
            std::string text(head);
            text.append(middle).append(tail);
            return text;
        };
        const int32_t count = ScriptingApi::MethodParamCount(method);
        if (count > 1)
        {
            LogScriptCacheError(compose("The message must have 0 or 1 parameters.\n"), owner);
            return nullptr;
        }
        // A method may leave out the parameter, whatever type the message carries.
        if (count == 0)
            return method;
        const ClassDescriptor* wanted = message.parameterType;
        // This comes before the System.Object test, so a message without a parameter type rejects
        // even a method that takes a plain object.
        if (wanted == nullptr)
        {
            LogScriptCacheError(compose("The message may not have any parameters.\n"), owner);
            return nullptr;
        }
        ScriptingTypePtr type = ScriptingApi::MethodParamType(method, 0);
        ScriptingClassPtr parameterClass = ScriptingApi::TypeClass(type);
        // Some messages name their managed parameter class directly. A class that is not found or
        // differs is no rejection yet; the tests below still get their turn.
        if (message.scriptParameterTypeName != nullptr)
        {
            ScriptingClassPtr named = Scripting::FindClassInAssembly("LudexEngine.dll", "LudexEngine",
                message.scriptParameterTypeName);
            if (named != nullptr && named == parameterClass)
                return method;
        }
        // A System.Object parameter can take the data of any message that has some.
        if (parameterClass != nullptr && parameterClass == GetCommonScriptingClasses().object)
            return method;
        if (ScriptingApi::TypeIsByRef(type))
        {
            std::string text = head;
            text += ScriptingApi::TypeIsOutParameter(type) ? "out" : "ref";
            text += " keyword is not allowed in ";
            text += wanted->className;
            text += " parameter.\n";
            text += tail;
            LogScriptCacheError(text, owner);
            return nullptr;
        }
        // With a size, the types are compared through their native descriptors, and a parameter
        // whose native type is a base of the message's type passes. Undefined type indices are
        // ruled out before the derivation test. Without a size, the manager's native type for the
        // class has to be the very same descriptor.
        if (wanted->size > 0)
        {
            const ClassDescriptor* native = Scripting::GetNativeTypeFromManagedClass(parameterClass);
            if (native != nullptr && wanted->runtimeTypeIndex != ClassDescriptor::kUndefinedRuntimeTypeIndex &&
                native->runtimeTypeIndex != ClassDescriptor::kUndefinedRuntimeTypeIndex &&
                wanted->IsDerivedFrom(native))
                return method;
        }
        else if (parameterClass != nullptr && GetScriptingManager().GetNativeTypeForClass(parameterClass) == wanted)
            return method;
        if (wanted == TypeOf<ControllerColliderHit>())
            return method;
        std::string text = head;
        text += "This message parameter has to be of type: ";
        text += wanted->className;
        text += "\n";
        text += tail;
        LogScriptCacheError(text, owner);
        return nullptr;
    }

    int32_t ScriptCacheDefaultOrder(ScriptingClassPtr klass)
    {
        return GetOrCreateManagedAttributeManager().GetDefaultExecutionOrder(klass);
    }

    // The by-name map: the key keeps the name too, so two names of one hash never share an entry.
    struct LazyScriptKey
    {
        ScriptingClassPtr klass;
        uint32_t hash;
        std::string name;
        bool operator==(const LazyScriptKey& other) const
        {
            return klass == other.klass && hash == other.hash && name == other.name;
        }
    };
    struct LazyScriptKeyHash
    {
        size_t operator()(const LazyScriptKey& key) const
        {
            // The name is left out because the hash is already computed from it; equal keys still
            // hash equally, and the comparison settles collisions.
            return std::hash<const void*>()(key.klass) * 31u + key.hash;
        }
    };
    typedef std::unordered_map<LazyScriptKey, ScriptingMethodPtr, LazyScriptKeyHash> LazyScriptMap;
    LazyScriptMap& GetLazyScriptMap()
    {
        // Created on first use, so it does not depend on the order in which static objects are
        // initialised.
        static LazyScriptMap map;
        return map;
    }
}

// Build reads this table while it runs, so caches that already exist keep their methods. The name
// is stored as a pointer and must outlive its use in the table, as a string literal does. An index
// outside 0 to 27 is ignored.
void RegisterScriptMethodSlot(int32_t index, ScriptMethodChecker checker, const char* name)
{
    if (index < 0 || index >= kScriptMethodSlotCount)
        return;
    g_ScriptSlotNames.checkers[index] = checker;
    // A null name becomes an empty one, which makes Build skip the slot.
    g_ScriptSlotNames.names[index] = name != nullptr ? name : "";
}

const char* GetScriptMethodSlotName(int32_t index)
{
    return index >= 0 && index < kScriptMethodSlotCount ? g_ScriptSlotNames.names[index] : "";
}

CallbackArrayN<MonoScriptCache*>& GetScriptCacheCreatedCallbacks()
{
    static CallbackArrayN<MonoScriptCache*> callbacks;
    return callbacks;
}

// The result is not in the registry yet; the holder's AddRef puts it there. A null or unusable
// class still gives a cache, whose scriptType tells the reason.
MonoScriptCache* MonoScriptCache::Build(ScriptingClassPtr klass, const Object* owner, int32_t executionOrder)
{
    // Taken from the script manager's label and constructed in place, so it must be given back
    // through Destroy and not with a plain delete.
    void* memory = MallocInternal(sizeof(MonoScriptCache), alignof(MonoScriptCache), kMemScriptManager,
        kAllocateOptionNone, __FILE__, __LINE__);
    MonoScriptCache* cache = new (memory) MonoScriptCache();
    cache->refCount.store(1, std::memory_order_relaxed);
    cache->klass = klass;
    cache->methods = dynamic_array<ScriptingMethodPtr>(kMemScriptManager);
    cache->scriptType = kScriptTypeNotInitialized;
    // The key is the inverted class pointer: a class at 0x1000 gets 0xFFFFFFFFFFFFEFFF.
    // GetOrCreateScriptCache computes it the same way, so the two have to change together.
    cache->registryKey = ~uint64_t(reinterpret_cast<uintptr_t>(klass));
    cache->isStateMachineBehaviour = false;
    cache->sharedBetweenAnimators = false;
    cache->executionOrder = executionOrder;
    cache->commandSets = nullptr;

    cache->scriptType = ClassifyScriptClass(klass);
    // An unusable class keeps an empty method array, so GetMethod answers null for any slot. Its
    // execution order stays as given and the created callbacks are not run.
    if (cache->scriptType < 0)
        return cache;

    const MessageIdentifierArray& messages = MessageIdentifier::GetRegisteredMessages();
    // Message j lives at 28 + j, so message 3 is at index 31. Everything starts as null, and a
    // slot that is skipped or rejected below simply stays that way.
    cache->methods.resize_initialized(kScriptMethodSlotCount + messages.size(), ScriptingMethodPtr(nullptr));

    // The class's methods, then its bases' up to LudexEngine.Object; the first instance method of a
    // name, most-derived class first, wins.
    ScriptingClassPtr engineObject = GetCoreScriptingClasses().object;
    dynamic_array<ScriptingMethodPtr> collected(kMemTempAlloc);
    for (ScriptingClassPtr c = klass; c != nullptr; c = ScriptingApi::ClassParent(c))
    {
        ScriptingApi::ClassGetMethods(c, collected);
        // Checked after collecting, so the engine's Object still contributes its own methods while
        // the classes above it do not.
        if (c == engineObject)
            break;
    }
    // The keys are views of the names and not copies, which is enough because the map lives only
    // during this build.
    std::unordered_map<std::string_view, ScriptingMethodPtr> byName;
    byName.reserve(collected.size());
    for (ScriptingMethodPtr method : collected)
        if (ScriptingApi::MethodIsInstance(method))
            byName.emplace(ScriptingApi::MethodName(method), method);
    auto find = [&byName](const char* name) -> ScriptingMethodPtr {
        auto it = byName.find(name);
        return it != byName.end() ? it->second : nullptr;
    };

    const char* className = ScriptingApi::ClassName(klass);
    for (int32_t slot = 0; slot < kScriptMethodSlotCount; ++slot)
    {
        const char* slotName = g_ScriptSlotNames.names[slot];
        if (slotName == nullptr || *slotName == '\0')
            continue;
        ScriptingMethodPtr method = find(slotName);
        if (method == nullptr)
            continue;
        // A checker decides alone, including by answering null; the parameter and coroutine rules
        // below are not applied to its slot.
        if (ScriptMethodChecker checker = g_ScriptSlotNames.checkers[slot])
        {
            cache->methods[size_t(slot)] = checker(method, klass, owner);
            continue;
        }
        if (ScriptingApi::MethodParamCount(method) != 0)
        {
            LogScriptCacheError(SlotError(className, slotName, "() can not take parameters."), owner);
            continue;
        }
        if (ReturnsEnumerator(method))
        {
            // A Start that returns an enumerator is seen at slot 5 and again at slot 12. Slot 5
            // stays null without an error because slot 12 takes the method. In other slots, such
            // as Awake, a coroutine is logged and dropped.
            if (slot == kScriptSlotCoroutineStart || slot == kScriptSlotCoroutineMain)
                cache->methods[size_t(slot)] = method;
            else if (slot != kScriptSlotStart && slot != kScriptSlotMain)
                LogScriptCacheError(SlotError(className, slotName, "() can not be a coroutine."), owner);
            continue;
        }
        // A Start or Main that returns no enumerator reaches this line for both of its slots,
        // since both look up the same name.
        cache->methods[size_t(slot)] = method;
    }

    for (size_t j = 0; j < messages.size(); ++j)
    {
        const MessageIdentifier& message = *messages[j];
        // The skipped message keeps its null slot, so the indices of those after it do not shift.
        if (!message.HasOption(MessageIdentifier::kMessageToScripts))
            continue;
        ScriptingMethodPtr method = find(message.name);
        if (method == nullptr)
            continue;
        // Only a warning: the method is still checked and stored below like that of any other
        // message.
        if (std::string_view(message.name) == "OnLevelWasLoaded")
            LogScriptCacheEntry(
                ScriptCacheFormat("%s was found on %s\n%s", message.name, className,
                    "This message has been deprecated and will be removed in a later version of "
                    "Ludex.\nAdd a delegate to SceneManager.sceneLoaded instead to get notifications "
                    "after scene loading has completed"),
                kLogModeScriptingWarning, owner, 0);
        cache->methods[kScriptMethodSlotCount + j] = CheckMessageMethod(message, method, owner);
    }

    // Zero stands for no order given, so the default order of the class is asked for; a non-zero
    // order from the caller is kept.
    if (cache->executionOrder == 0)
        cache->executionOrder = ScriptCacheDefaultOrder(klass);
    // Runs last, so the callbacks see the methods and the execution order already filled in.
    GetScriptCacheCreatedCallbacks().Invoke(cache);
    return cache;
}

void MonoScriptCache::Destroy(MonoScriptCache* cache)
{
    cache->~MonoScriptCache();
    FreeWithLabel(cache, kMemScriptManager);
}

void MonoScriptCache::AddRef()
{
    refCount.fetch_add(1, std::memory_order_seq_cst);
    IScriptingManager& manager = GetScriptingManager();
    // If another cache already holds this class's key, this one stays unregistered, and Release
    // has to end its life without the registry.
    if (manager.FindScriptCache(registryKey) == nullptr)
        manager.RegisterScriptCache(this);
}

void MonoScriptCache::Release()
{
    const int32_t count = refCount.fetch_sub(1, std::memory_order_seq_cst) - 1;
    // Returns at once, because the fields read further down are gone after Destroy.
    if (count == 0)
    {
        Destroy(this);
        return;
    }
    IScriptingManager& manager = GetScriptingManager();
    // Comparing with this, and not just with null, keeps an unregistered cache from releasing
    // another cache registered under the same key. No field is read after the manager's call,
    // which may end the cache.
    if (manager.FindScriptCache(registryKey) == this)
        manager.ReleaseScriptCache(registryKey);
    else if (count == 1 && refCount.fetch_sub(1, std::memory_order_seq_cst) == 1)
        Destroy(this);  // no registry holds the first reference: it goes with the last holder
}

bool MonoScriptCache::CheckSignature(ScriptingMethodPtr method, ScriptingClassPtr klass,
    const ScriptingClassPtr* expected, int32_t count, const Object* owner)
{
    const char* className = ScriptingApi::ClassName(klass);
    const char* methodName = ScriptingApi::MethodName(method);
    if (ScriptingApi::MethodParamCount(method) != count)
    {
        const std::string prefix = ScriptCacheFormat("Script error (%s): %s.\n", className, methodName);
        LogScriptCacheError(
            ScriptCacheFormat("%sThe function must have exactly %i parameters.\n%s", prefix.c_str(), count,
                "The function will be ignored."),
            owner);
        return false;
    }
    ScriptingClassPtr systemObject = GetCommonScriptingClasses().object;
    for (int32_t i = 0; i < count; ++i)
    {
        ScriptingClassPtr parameter = ScriptingApi::TypeClass(ScriptingApi::MethodParamType(method, i));
        // The engine passes an object of the expected class, so a parameter of that class or of a
        // base can hold it, while a more derived parameter fails. When the expected class is null,
        // only System.Object is accepted.
        const bool accepted = parameter != nullptr &&
            (parameter == systemObject ||
                (expected[i] != nullptr &&
                    (expected[i] == parameter || ScriptingApi::ClassIsSubclassOf(expected[i], parameter))));
        if (accepted)
            continue;
        std::string text = ScriptCacheFormat("Script error(%s): %s.\n", className, methodName);
        text += "The function parameters have to be of type: ";
        // Names all expected classes, not just the one that failed, joined as in "X and Y".
        for (int32_t k = 0; k < count; ++k)
        {
            if (k > 0)
                text += " and ";
            text += expected[k] != nullptr ? ScriptingApi::ClassName(expected[k]) : "(null)";
        }
        text += ".\nThe function will be ignored.";
        LogScriptCacheError(text, owner);
        return false;
    }
    return true;
}

// The forms with separate classes put them into an array in parameter order and leave the work to
// the general test above.
bool MonoScriptCache::CheckSignature(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a,
    ScriptingClassPtr b, const Object* owner)
{
    const ScriptingClassPtr expected[] = {a, b};
    return CheckSignature(method, klass, expected, 2, owner);
}

bool MonoScriptCache::CheckSignature(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a,
    ScriptingClassPtr b, ScriptingClassPtr c, const Object* owner)
{
    const ScriptingClassPtr expected[] = {a, b, c};
    return CheckSignature(method, klass, expected, 3, owner);
}

bool MonoScriptCache::CheckSignature(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a,
    ScriptingClassPtr b, ScriptingClassPtr c, ScriptingClassPtr d, const Object* owner)
{
    const ScriptingClassPtr expected[] = {a, b, c, d};
    return CheckSignature(method, klass, expected, 4, owner);
}

// No reference is taken for the caller, whether the cache was found or built. A new one can be
// found by later calls only after it is registered, which AddRef does. A null class has a key too,
// with all bits set.
MonoScriptCache* GetOrCreateScriptCache(ScriptingClassPtr klass, const Object* owner, int32_t executionOrder)
{
    // An existing cache is shared, never built twice; only a non-zero order replaces its order.
    if (MonoScriptCache* existing = GetScriptingManager().FindScriptCache(
            ~uint64_t(reinterpret_cast<uintptr_t>(klass))))
    {
        if (executionOrder != 0)
            existing->executionOrder = executionOrder;
        return existing;
    }
    return MonoScriptCache::Build(klass, owner, executionOrder);
}

namespace LazyScriptCache
{
    ScriptingMethodPtr FindMethod(ScriptingClassPtr klass, const char* name)
    {
        // Answered without leaving an entry in the map.
        if (name == nullptr)
            return nullptr;
        const size_t length = std::strlen(name);
        // The key owns a copy of the name, so the caller's text may go away after the call.
        LazyScriptKey key{klass, XXH32(name, length, kLazyScriptCacheSeed), std::string(name, length)};
        LazyScriptMap& map = GetLazyScriptMap();
        auto it = map.find(key);
        if (it != map.end())
            return it->second;
        ScriptingMethodPtr method = klass != nullptr
            ? Scripting::FindMethodInClassHierarchy(klass, name, ScriptingApi::kFindMethodInstanceOnly)
            : nullptr;
        // Misses are stored as null as well, so a name the class lacks is searched for once and
        // then answered from the map until Clear. The key is moved here and must not be used
        // afterwards.
        map.emplace(std::move(key), method);
        return method;
    }

    size_t GetEntryCount()
    {
        // Counts the remembered misses too.
        return GetLazyScriptMap().size();
    }

    void Clear()
    {
        // Keys and values are bare class and method pointers, which mean nothing once those
        // classes are unloaded. After clearing, the next FindMethod searches the hierarchy again.
        GetLazyScriptMap().clear();
    }
}
