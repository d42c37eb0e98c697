#include "Runtime/Mono/MonoManager.h"

#include <cstring>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingProfiler.h"
#include "Runtime/Scripting/ScriptingStackTrace.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "artifacts/iOS/codegenerator/CoreScriptingProxies.h"

class MonoScript;

LUDEX_IMPLEMENT_CLASS(MonoManager, GlobalGameManager, 116, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(MonoManager)

namespace
{
    // One element of "m_Scripts": an instance ID stored as a handle to a MonoScript.
    struct ScriptHandle
    {
        int32_t instanceID = 0;

        static const char* GetTypeString() { return "PPtr<MonoScript>"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.TransferPPtr(instanceID, TypeOf<MonoScript>());
        }
    };

    // "m_Scripts": a "set" holding an "Array" of script handles, over the sorted instance IDs.
    struct ScriptSet
    {
        // A reference to the manager's own list, so a read through this temporary object lands in
        // m_Scripts.
        dynamic_array<int32_t>& scripts;

        static const char* GetTypeString() { return "set"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // The list holds bare integers while the stored form is an array of typed handles, so
            // the IDs pass through a temporary array.
            dynamic_array<ScriptHandle> handles(kMemTempAlloc);
            handles.resize_initialized(scripts.size());
            for (size_t i = 0; i < scripts.size(); ++i)
                handles[i].instanceID = scripts[i];
            transfer.TransferSTLStyleArray(handles);
            // Writing and building the type tree leave the handles as they were. Other transfers
            // may change their values or number, so the list is resized to match and copied back.
            if constexpr (!std::is_same_v<TransferFunction, StreamedWriteTransfer> &&
                !std::is_same_v<TransferFunction, TypeTreeBuilder>)
            {
                scripts.resize_initialized(handles.size());
                for (size_t i = 0; i < handles.size(); ++i)
                    scripts[i] = handles[i].instanceID;
            }
        }
    };
}

// Reading, writing and type-tree building share this function, so the order of the fields, the
// version and the alignment steps together define the stored layout. Moving one of them changes
// the format for all.
template<class TransferFunction>
void MonoManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    ScriptSet scripts{m_Scripts};
    transfer.Transfer(scripts, "m_Scripts");
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
    transfer.Align();
    transfer.Transfer(m_AssemblyTypes, "m_AssemblyTypes");
    transfer.Align();
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(MonoManager)

MonoManager::MonoManager(MemLabelId label, ObjectCreationMode mode)
    : ScriptingManager(label, mode), m_AssemblyIndexMap(label), m_IsBeingDestroyed(false)
{
}

MonoManager::~MonoManager()
{
    m_IsBeingDestroyed = true;
    // The log's callback into the scripting runtime goes before the class table and the index map
    // are cleared, the reverse of AwakeFromLoad, which installs it after both are filled.
    SetStackTraceProvider(nullptr);
    CommonScriptingClasses::Clear(m_CommonScriptingClasses);
    m_AssemblyIndexMap.clear();
}

// Only stores the lists; the assemblies are opened by AwakeFromLoad, so this has to come before
// it. types[i] belongs to names[i], and a name without an entry in types counts as unflagged in
// FindClass.
void MonoManager::SetAssemblyList(const dynamic_array<core::string>& names, const dynamic_array<int32_t>& types)
{
    m_AssemblyNames = names;
    m_AssemblyTypes = types;
}

// The order matters: each step after LoadAssemblies looks up managed classes or methods and needs
// the images. The assembliesLoaded callback comes last so that its listeners find the classes,
// tables and scripts in place.
void MonoManager::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    LoadAssemblies();
    ScriptingProfiler::SelectGCEvents();
    SetupCommonClassesAndProjectFolder();
    RebuildNativeTypeToClassTable();
    RebuildListedScriptsWithoutClass();
    SetStackTraceProvider(&ScriptingApi::ExtractStackTrace);
    GlobalCallbacks::Get().assembliesLoaded.Invoke();
}

// The listed scripts are read together with the manager, before its assemblies are open, so their
// own rebuild found no class.
void MonoManager::RebuildListedScriptsWithoutClass()
{
    for (int32_t instanceID : m_Scripts)
    {
        MonoScript* script = dynamic_cast<MonoScript*>(Object::FindInstanceIDInMemory(instanceID, true));
        // A script that already has a class keeps its cache; one that is not in memory is skipped.
        if (script != nullptr && script->GetClass() == nullptr)
            script->Rebuild();
    }
}

// A name that is empty or not found keeps its slot with a null image, so the later indices still
// line up with the names and flags.
void MonoManager::LoadAssemblies()
{
    m_AssemblyImages.resize_initialized(m_AssemblyNames.size(), nullptr);
    ScriptingDomainPtr domain = GetScriptingDomain();
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
    {
        const core::string& name = m_AssemblyNames[i];
        // Clears what an earlier load may have left here, so a name that is not found this time
        // reads as null.
        m_AssemblyImages[i] = nullptr;
        if (name.empty())
            continue;
        ScriptingImagePtr image = ScriptingApi::FindAssemblyImage(domain, name.c_str());
        m_AssemblyImages[i] = image;
        // Skipping the map as well makes a first lookup of this name end as it would for an
        // assembly that was not listed.
        if (image == nullptr)
            continue;
        // Under the name as listed and under its file name without extension; an earlier index stays.
        m_AssemblyIndexMap.insert(name, int32_t(i));
        // With "Game.dll" at index 3, both "Game.dll" and "Game" lead to 3.
        m_AssemblyIndexMap.insert(StripPathExtension(GetLastPathComponent(name.c_str()).c_str()), int32_t(i));
    }

    // Console output goes to the device console from here on.
    ScriptingExceptionPtr exception = nullptr;
    ScriptingInvocation classLibrary("LudexEngine.CoreModule.dll", "LudexEngine", "ClassLibraryInitializer", "Init");
    // A missing method skips the step, and an exception from it does not stop the load.
    if (classLibrary.method != nullptr)
        classLibrary.Invoke(&exception);

    // Through the Core record's wrapper, which builds the record right after the load.
    Scripting::LudexEngine::LudexSynchronizationContextProxy::InitializeSynchronizationContext();

    ScriptingInvocation catcher("LudexEngine.dll", "LudexEngine", "UnhandledExceptionHandler", "RegisterUECatcher");
    if (catcher.method != nullptr)
        catcher.Invoke(&exception);
}

void MonoManager::SetupCommonClassesAndProjectFolder()
{
    // Cleared before being filled again, so no class pointer from an earlier load stays behind.
    CommonScriptingClasses::Clear(m_CommonScriptingClasses);
    CommonScriptingClasses::Init(m_CommonScriptingClasses);

    ScriptingMethodPtr setProjectFolder = Scripting::FindMethod("LudexEngine.CoreModule.dll", "LudexEngine",
        "StackTraceUtility", "SetProjectFolder");
    if (setProjectFolder == nullptr)
        return;
    core::string folder = GetCurrentDirectory();
    // "/data/app" becomes "/data/app/". An empty folder stays empty, since a lone "/" would name
    // the root.
    if (!folder.empty())
        folder.append("/");
    ScriptingInvocation invocation(setProjectFolder);
    invocation.AddString(folder.c_str());
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

// Gives null for an unknown assembly, an assembly without an image and a class that is not found.
// The assembly name has to match one of the two spellings that LoadAssemblies put in the map.
ScriptingClassPtr MonoManager::FindClass(const char* assembly, const char* namespaze, const char* name) const
{
    if (std::strcmp(assembly, "mscorlib.dll") == 0)
        return ScriptingApi::FindClassInImage(ScriptingApi::CorlibImage(), namespaze, name);
    auto it = m_AssemblyIndexMap.find(core::string(assembly, kMemTempAlloc));
    if (it == m_AssemblyIndexMap.end())
        return nullptr;
    const int32_t index = it->second;
    if (size_t(index) >= m_AssemblyImages.size() || m_AssemblyImages[size_t(index)] == nullptr)
        return nullptr;
    if (ScriptingClassPtr klass = ScriptingApi::FindClassInImage(m_AssemblyImages[size_t(index)], namespaze, name))
        return klass;
    // Only a miss in the first assembly goes on to others; a miss at index 2, say, ends here.
    if (index != 0)
        return nullptr;
    // Starts at 1 because index 0 has just been searched, and the first hit in list order wins.
    // The mask is 2 | 4 = 6, so flags of 2, 4 or 6 let an assembly in, while 1 or 8 leave it out.
    for (size_t i = 1; i < m_AssemblyImages.size(); ++i)
    {
        if (m_AssemblyImages[i] == nullptr || i >= m_AssemblyTypes.size() ||
            (m_AssemblyTypes[i] & kAssemblySearchedFromFirst) == 0)
            continue;
        if (ScriptingClassPtr klass = ScriptingApi::FindClassInImage(m_AssemblyImages[i], namespaze, name))
            return klass;
    }
    return nullptr;
}

// A map entry alone is not enough: the map is not emptied by a repeated load, so the image at the
// index is checked too.
bool MonoManager::IsAssemblyLoaded(const char* assembly) const
{
    if (std::strcmp(assembly, "mscorlib.dll") == 0)
        return true;
    auto it = m_AssemblyIndexMap.find(core::string(assembly, kMemTempAlloc));
    return it != m_AssemblyIndexMap.end() && size_t(it->second) < m_AssemblyImages.size() &&
        m_AssemblyImages[size_t(it->second)] != nullptr;
}

int32_t MonoManager::FindAssemblyIndex(ScriptingImagePtr image) const
{
    for (size_t i = 0; i < m_AssemblyImages.size(); ++i)
        if (m_AssemblyImages[i] == image)
            return int32_t(i);
    return -1;
}

namespace
{
    MonoManager* LoadedMonoManager()
    {
        Object* manager = GetManagerFromContext(kMonoManager);
        // The type is checked before the static cast, so a different kind of manager in this slot
        // counts as none.
        return manager != nullptr && manager->Is<MonoManager>() ? static_cast<MonoManager*>(manager) : nullptr;
    }

    // The scripting manager before a MonoManager is loaded.
    class NullScriptingManager final : public IScriptingManager
    {
    public:
        bool IsRegistered() const override { return false; }
        int32_t GetManagerID() const override { return 0; }
        bool IsBeingDestroyed() const override { return false; }
        ScriptingClassPtr FindClass(const char*, const char*, const char*) const override { return nullptr; }
        bool IsAssemblyLoaded(const char*) const override { return false; }
        int32_t FindAssemblyIndex(ScriptingImagePtr) const override { return -1; }
        int32_t GetAssemblyCount() const override { return 0; }
        core::string GetAssemblyName(int32_t) const override { return core::string(); }
        ScriptingImagePtr GetAssemblyImage(int32_t) const override { return nullptr; }
        const ClassDescriptor* GetNativeTypeForClass(ScriptingClassPtr) const override { return nullptr; }
        ScriptingClassPtr GetScriptingClassOfNativeType(const ClassDescriptor*) const override { return nullptr; }
        MonoScript* FindLoadedScript(ScriptingClassPtr) const override { return nullptr; }
        MonoScript* FindLoadedScriptByName(const char*) const override { return nullptr; }
        MonoScriptCache* FindScriptCache(uint64_t) const override { return nullptr; }
        void RegisterScriptCache(MonoScriptCache*) override {}
        void ReleaseScriptCache(uint64_t) override {}
    };

    // It has no state, so one static instance serves all callers.
    NullScriptingManager s_NullScriptingManager;
}

MonoManager& GetMonoManager()
{
    return *LoadedMonoManager();
}

IScriptingManager& GetScriptingManager()
{
    // Looked up on each call, so the answer changes as soon as a MonoManager enters or leaves the
    // context. A reference kept across such a change would still point to the earlier manager.
    MonoManager* manager = LoadedMonoManager();
    // The cast gives both branches of the conditional the same type, the interface.
    return manager != nullptr ? static_cast<IScriptingManager&>(*manager) : s_NullScriptingManager;
}
