/*
 * Keeps the lookups between native class descriptors and managed classes in both directions, and
 * the registry of script caches. RebuildNativeTypeToClassTable fills both maps: the forward one is
 * indexed by runtimeTypeIndex, the reverse one is sorted by class pointer for the binary search in
 * GetNativeTypeForClass. The rebuild also reads the common classes, so these must be filled in
 * before it runs.
 */
#include "Runtime/Scripting/ScriptingManager.h"

#include <algorithm>
#include <cstdio>

#include "Runtime/BaseClasses/MessageParameterTypes.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/Scripting.h"

namespace
{
    // The order matters: a class name found in two of these namespaces resolves to the earlier
    // one.
    const char* const kModuleNamespaces[] = {"LudexEngine", "LudexEngine.Audio", "LudexEngine.Playables",
        "LudexEngine.Playables.Audio", "LudexEngine.U2D", "LudexEngine.AI", "LudexEngine.Profiling", "LudexEngine.XR",
        "LudexEngine.Rendering", "LudexEngine.Animations", "LudexEngine.Tilemaps", "LudexEngine.Experimental.U2D",
        "LudexEngine.Video", "LudexEngine.Experimental.VFX"};

    // The descriptor's own managed class: its name in its module's assembly, accepted only when it
    // is LudexEngine.Object or derives from it.
    ScriptingClassPtr OwnManagedClass(const ClassDescriptor* type, ScriptingClassPtr engineObject)
    {
        if (engineObject == nullptr)
            return nullptr;
        ScriptingClassPtr klass = ScriptingManager::FindModuleClass(type->className, type->moduleName);
        return klass != nullptr && ScriptingApi::ClassIsSubclassOf(klass, engineObject) ? klass : nullptr;
    }

    // Handed out while no manager is registered; static storage keeps the returned reference
    // valid.
    const CommonScriptingClasses kNoCommonClasses{};
}

ScriptingManager::ScriptingManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
    , m_Scripts(kMemScriptManager)
    , m_CommonScriptingClasses()
    , m_ScriptingClassByNativeType(label)
    , m_MemLabel(label)
    , m_ScriptCaches(label)
    , m_NativeTypeByClass(label)
    , m_AssemblyNames(label)
    , m_AssemblyTypes(label)
    , m_AssemblyImages(label)
{
    SetManagerInContext(kMonoManager, this);
}

ScriptingManager::~ScriptingManager() = default;

MonoScriptCache* ScriptingManager::FindScriptCache(uint64_t key) const
{
    auto it = m_ScriptCaches.find(key);
    return it != m_ScriptCaches.end() ? it->second : nullptr;
}

void ScriptingManager::RegisterScriptCache(MonoScriptCache* cache)
{
    // Indexing inserts a null slot for a new key, so a new key and a null entry are treated alike.
    // No reference is added here: the one that ReleaseScriptCache later drops must already be
    // counted.
    MonoScriptCache*& slot = m_ScriptCaches[cache->registryKey];
    if (slot == nullptr)
        slot = cache;
}

void ScriptingManager::ReleaseScriptCache(uint64_t key)
{
    auto it = m_ScriptCaches.find(key);
    if (it == m_ScriptCaches.end() || it->second == nullptr)
        return;
    MonoScriptCache* cache = it->second;
    // A count of 1 means that only the registry still holds the cache. At 2 someone else uses it,
    // and the entry stays so that it can be found again.
    if (cache->GetRefCount() > 1)
        return;
    // Erased before the release, which may free the cache, so the map never points to freed
    // memory.
    m_ScriptCaches.erase(key);
    cache->Release();
}

ScriptingClassPtr ScriptingManager::FindModuleClass(const char* className, const char* moduleName)
{
    char assembly[256];
    // Module "Physics" gives "LudexEngine.PhysicsModule.dll"; the text is cut at 255 characters.
    std::snprintf(assembly, sizeof(assembly), "LudexEngine.%sModule.dll", moduleName);
    for (const char* namespaze : kModuleNamespaces)
        if (ScriptingClassPtr klass = Scripting::FindClassInAssembly(assembly, namespaze, className))
            return klass;
    return nullptr;
}

void ScriptingManager::RebuildNativeTypeToClassTable()
{
    dynamic_array<const ClassDescriptor*> types(kMemTempAlloc);
    FindAllDerivedTypes(TypeOf<Object>(), types, false);

    m_ScriptingClassByNativeType.clear();
    // Sized for the whole runtime type array, not just the types visited below; the slots of the
    // others stay null.
    m_ScriptingClassByNativeType.resize_initialized(GetRuntimeTypeArray().count, nullptr);
    m_NativeTypeByClass.clear();

    ScriptingClassPtr engineObject = Scripting::FindClassInAssembly("LudexEngine.dll", "LudexEngine", "Object");
    for (const ClassDescriptor* type : types)
    {
        ScriptingClassPtr own = OwnManagedClass(type, engineObject);
        ScriptingClassPtr found = own;
        // Climbs to the nearest base with a managed class of its own: if C has none but its base B
        // does, C gets B's class. The climb ends after Object, whether or not that has a class.
        for (const ClassDescriptor* base = type->base; found == nullptr && base != nullptr; base = base->base)
        {
            found = OwnManagedClass(base, engineObject);
            if (base == TypeOf<Object>())
                break;
        }
        if (type->runtimeTypeIndex < m_ScriptingClassByNativeType.size())
            m_ScriptingClassByNativeType[type->runtimeTypeIndex] = found;
        // Only a type's own class enters the reverse map. Recording an inherited one would enter
        // B's class for C as well, and make the way back ambiguous.
        if (own != nullptr)
        {
            m_NativeTypeByClass.push_back(ClassAndNativeType(own, type));
            ScriptingApi::ClassSetUserData(own, const_cast<ClassDescriptor*>(type));
        }
    }

    const CommonScriptingClasses& common = m_CommonScriptingClasses;
    // These come after the engine types, so an engine type already paired with the same class
    // keeps it. Classes that were not found are null and are skipped.
    const ClassAndNativeType pseudoTypes[] = {
        {FindModuleClass("Collision", "Physics"), TypeOf<Collision>()},
        {FindModuleClass("Collision2D", "Physics2D"), TypeOf<Collision2D>()},
        {common.boolean, TypeOf<bool>()},
        {common.int32, TypeOf<int>()},
        {common.single, TypeOf<float>()},
    };
    for (const ClassAndNativeType& pair : pseudoTypes)
        if (pair.first != nullptr)
            m_NativeTypeByClass.push_back(pair);

    // By class pointer; the first pair appended for a class wins.
    std::stable_sort(m_NativeTypeByClass.begin(), m_NativeTypeByClass.end(),
        [](const ClassAndNativeType& a, const ClassAndNativeType& b) { return a.first < b.first; });
    // Removes only neighbouring duplicates, hence the sort before it: (A,x), (B,y), (A,z) becomes
    // (A,x), (A,z), (B,y) and ends as (A,x), (B,y).
    auto last = std::unique(m_NativeTypeByClass.begin(), m_NativeTypeByClass.end(),
        [](const ClassAndNativeType& a, const ClassAndNativeType& b) { return a.first == b.first; });
    m_NativeTypeByClass.erase(last, m_NativeTypeByClass.end());
}

const ClassDescriptor* ScriptingManager::GetNativeTypeForClass(ScriptingClassPtr klass) const
{
    // Finds the first pair not below klass, which may belong to another class, so equality is
    // tested afterwards. A null or unknown class gives null.
    auto it = std::lower_bound(m_NativeTypeByClass.begin(), m_NativeTypeByClass.end(), klass,
        [](const ClassAndNativeType& pair, ScriptingClassPtr key) { return pair.first < key; });
    return it != m_NativeTypeByClass.end() && it->first == klass ? it->second : nullptr;
}

ScriptingObjectPtr ScriptingManager::CreateInstance(ScriptingClassPtr klass)
{
    return klass != nullptr ? ScriptingApi::NewObject(klass) : nullptr;
}

core::string ScriptingManager::GetAssemblyName(int32_t index) const
{
    // The sign is tested before the casts, since -1 would turn into a huge size_t. Names and
    // images are separate arrays, so the index is checked against both lengths.
    if (index >= 0 && size_t(index) < m_AssemblyImages.size() && m_AssemblyImages[size_t(index)] != nullptr &&
        size_t(index) < m_AssemblyNames.size())
        return m_AssemblyNames[size_t(index)];
    return core::string(kMemString);
}

const CommonScriptingClasses& GetCommonScriptingClasses()
{
    // The registration test must come first, so that the manager is not fetched before it exists.
    return GetScriptingManager().IsRegistered() ? GetMonoManager().GetCommonClasses() : kNoCommonClasses;
}

core::string GetDebuggerAgentOptions()
{
    return core::string(kMemString);
}
