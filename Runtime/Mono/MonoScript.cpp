/*
 * Ties a script asset, stored as class name, namespace and assembly file name, to the managed
 * class of that name. The class is resolved on awake, or later by the manager once its assemblies
 * are open, and the result is a reference-counted script cache that the script holds one reference
 * to. Scripts can also be made at run time from a class, in which case the names are derived from
 * it and then resolved the same way. The manager's searches over its sorted list of script IDs are
 * here as well.
 */
#include "Runtime/Mono/MonoScript.h"

#include <algorithm>
#include <cstring>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ManagedAttributeManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

LUDEX_IMPLEMENT_CLASS(MonoScript, TextAsset, 115, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(MonoScript)

MonoScript::MonoScript(MemLabelId label, ObjectCreationMode mode)
    : TextAsset(label, mode)
    , m_ExecutionOrder(0)
    , m_PropertiesHash()
    , m_ScriptCache(nullptr)
    , m_ClassName(kMemString)
    , m_Namespace(kMemString)
    , m_AssemblyName(kMemString)
{
}

// Covers a script destroyed without WillDestroy. That method nulls the pointer after releasing it,
// so the reference is not dropped twice.
MonoScript::~MonoScript()
{
    if (m_ScriptCache != nullptr)
        m_ScriptCache->Release();
}

void MonoScript::WillDestroy()
{
    if (m_ScriptCache != nullptr)
    {
        m_ScriptCache->Release();
        m_ScriptCache = nullptr;
    }
    Super::WillDestroy();
}

void MonoScript::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    // Bit value 2 leaves the rebuild out. CreateMonoScriptForClass passes 4, and 4 & 2 is 0, so
    // its scripts do rebuild.
    if ((awakeMode & 2) == 0)
        Rebuild();
}

void MonoScript::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    Rebuild();
}

// With no assemblies listed, which includes the time before a manager is loaded, the script keeps
// the cache it has. MonoManager::AwakeFromLoad calls this again for listed scripts still without a
// class.
void MonoScript::Rebuild()
{
    if (GetScriptingManager().GetAssemblyCount() == 0)
        return;
    Renew(Scripting::FindClass(m_AssemblyName.c_str(), m_Namespace.c_str(), m_ClassName.c_str()));
}

// klass is null when the names match no class. The cache is used without a null check, so
// GetOrCreateScriptCache has to return one in that case too.
void MonoScript::Renew(ScriptingClassPtr klass)
{
    if (m_ScriptCache != nullptr)
    {
        m_ScriptCache->Release();
        m_ScriptCache = nullptr;
    }
    MonoScriptCache* cache = GetOrCreateScriptCache(klass, this, m_ExecutionOrder);
    // The script's own reference, dropped by the next Renew, by WillDestroy or by the destructor.
    cache->AddRef();
    // A freshly built cache carries the first reference for the registry; without a registry
    // (no scripting manager) it would never be dropped.
    m_ScriptCache = cache;
}

// Sets the fields only. The cache still belongs to the earlier names until Rebuild runs.
void MonoScript::Init(const core::string& scriptText, const core::string& className, const core::string& namespaze,
    const core::string& assemblyName)
{
    m_Script = scriptText;
    m_ClassName = className;
    m_Namespace = namespaze;
    m_AssemblyName = assemblyName;
    m_PropertiesHash = Hash128();
}

void MonoScript::InitFromClass(ScriptingClassPtr klass)
{
    core::string path(kMemString);
    ScriptingClassPtr outermost = klass;
    // Walks from the class out to its outermost declaring class, putting each name in front. For
    // Inner nested in Outer the path is "Inner" and then "Outer/Inner". The namespace is taken
    // from the outermost class.
    for (ScriptingClassPtr c = klass; c != nullptr; c = ScriptingApi::ClassDeclaringClass(c))
    {
        outermost = c;
        core::string part(ScriptingApi::ClassName(c), kMemString);
        if (!path.empty())
            part.append("/");
        part.append(path);
        path = part;
    }
    // The runtime names assemblies by their stem; scripts keep the file name.
    const char* assemblyName = klass != nullptr ? ScriptingApi::ClassAssemblyName(klass) : nullptr;
    core::string assembly(assemblyName != nullptr ? assemblyName : "", kMemString);
    // "Game" becomes "Game.dll", and "Game.dll" stays. The length test comes first because for a
    // name under 4 characters the suffix pointer would lie before the string.
    if (!assembly.empty() && (assembly.size() < 4 || std::strcmp(assembly.c_str() + assembly.size() - 4, ".dll") != 0))
        assembly.append(".dll");
    // A null class ends up with empty names throughout.
    Init(core::string(kMemString), path,
        core::string(outermost != nullptr ? ScriptingApi::ClassNamespace(outermost) : "", kMemString), assembly);
}

// Namespace "Game" and class "Outer/Inner" give "Game.Outer/Inner"; without a namespace there is
// no leading dot.
core::string MonoScript::GetScriptFullClassName() const
{
    if (m_Namespace.empty())
        return m_ClassName;
    core::string name(m_Namespace);
    name.append(".");
    name.append(m_ClassName);
    return name;
}

template<class TransferFunction>
void MonoScript::Transfer(TransferFunction& transfer)
{
    // The text of a script stays empty: the named part only, then the script's own fields.
    NamedObject::Transfer(transfer);
    transfer.SetVersion(kTransferVersion);
    // The script's own fields are numbers, a hash and strings and hold no object references, so a
    // remap has nothing to visit in them.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        return;
    else
    {
        transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder", 16);
        transfer.Transfer(m_PropertiesHash, "m_PropertiesHash", 16);
        transfer.Transfer(m_ClassName, "m_ClassName", 16);
        // Strings can end at any byte, so each one is followed by an alignment step that readers
        // and writers both take.
        transfer.Align();
        transfer.Transfer(m_Namespace, "m_Namespace", 16);
        transfer.Align();
        // Written and declared too, so that a script read back keeps its assembly.
        transfer.Transfer(m_AssemblyName, "m_AssemblyName", 16);
        transfer.Align();
    }
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(MonoScript)

MonoScript* CreateMonoScriptForClass(ScriptingClassPtr klass)
{
    MonoScript* script = static_cast<MonoScript*>(
        Object::Produce(TypeOf<MonoScript>(), TypeOf<MonoScript>(), 0, kMemBaseObject, kCreateObjectDefault));
    script->Reset();
    script->InitFromClass(klass);
    // Named as a loaded script is, after its class, for the messages that name it.
    if (klass != nullptr)
        script->SetName(ScriptingApi::ClassName(klass));
    // GetMonoManager dereferences the loaded manager without a check, so this test has to come
    // first. Without a manager the script is made but not listed.
    if (GetScriptingManager().IsRegistered())
        MonoManager::AddRuntimeScript(GetMonoManager().GetScriptsForWrite(), script);
    // Comes after InitFromClass, because the rebuild it triggers finds the class by the names set
    // there.
    script->AwakeFromLoad(4);
    return script;
}

void GetRequiredComponentsOfClass(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out)
{
    GetOrCreateManagedAttributeManager().GetRequiredComponents(klass, out);
}

MonoScript* MonoManager::FindScriptForClass(const dynamic_array<int32_t>& scripts, ScriptingClassPtr klass)
{
    for (int32_t id : scripts)
        if (MonoScript* script = dynamic_ludex_cast<MonoScript>(Object::FindInstanceIDInMemory(id, false)))
            if (script->GetClass() == klass)
                return script;
    return nullptr;
}

MonoScript* MonoManager::FindScriptByFullName(const dynamic_array<int32_t>& scripts, const char* name)
{
    if (name == nullptr)
        return nullptr;
    // Splits at the last dot: in "A.B.Class" it is at offset 3, so the class is "Class" and the
    // namespace must be 3 characters long. Comparing the lengths first rejects "A.BC" and keeps
    // memcmp within both strings.
    const char* dot = std::strrchr(name, '.');
    for (int32_t id : scripts)
    {
        MonoScript* script = dynamic_ludex_cast<MonoScript>(Object::FindInstanceIDInMemory(id, false));
        if (script == nullptr)
            continue;
        const core::string& className = script->GetScriptClassName();
        if (dot == nullptr)
        {
            // Without a dot the namespace is ignored, so of several classes with this name the
            // first in the list wins.
            if (std::strcmp(className.c_str(), name) == 0)
                return script;
            continue;
        }
        const core::string& namespaze = script->GetNameSpace();
        if (std::strcmp(className.c_str(), dot + 1) == 0 && namespaze.size() == size_t(dot - name) &&
            std::memcmp(namespaze.c_str(), name, namespaze.size()) == 0)
            return script;
    }
    return nullptr;
}

void MonoManager::AddRuntimeScript(dynamic_array<int32_t>& scripts, MonoScript* script)
{
    if (script == nullptr)
        return;
    const int32_t id = script->GetInstanceID();
    // The binary search relies on the list being sorted. In 3, 7, 9 the ID 8 stops at 9 and is
    // inserted before it, while 7 finds itself and nothing is added.
    auto it = std::lower_bound(scripts.begin(), scripts.end(), id);
    if (it == scripts.end() || *it != id)
        scripts.insert(it, id);
}
