/*
 * Resolves managed classes and methods by name and fills the record of core-library entries that
 * the scripting bridge uses. The Find functions return null quietly, while the Require ones wrap a
 * lookup and log an error before passing the null on. Modules register build and clean-up
 * functions in two file-level lists, which outlive any one load of the assemblies. Init runs the
 * build list, then fills the record, then sets up the proxies; Clear undoes this starting from the
 * proxies and nulls the record last.
 */
#include "Runtime/Scripting/CommonScriptingClasses.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManagedProxySupport.h"
#include "Runtime/Scripting/ScriptingManager.h"

namespace
{
    // Passed to the log calls in place of __FILE__, so the reported path does not depend on where
    // the source tree is built.
    const char* const kSourceFile = "Runtime/Scripting/CommonScriptingClasses";

    // Zeroed by static initialisation; never emptied.
    CallbackArray s_InitCallbacks;
    CallbackArray s_CleanupCallbacks;

    // An entry for the same function that carries user data does not count as a match, since it is
    // a different registration.
    bool HoldsWithoutUserData(const CallbackArray& list, ScriptingClassesCallback function)
    {
        for (uint32_t i = 0; i < list.GetCount(); ++i)
        {
            const CallbackArray::Entry& e = list.GetEntry(i);
            if (e.function == reinterpret_cast<void*>(function) && !e.hasUserData)
                return true;
        }
        return false;
    }
}

namespace Scripting
{
    // A plain name goes straight to the assembly lookup. For "Outer/Inner/Leaf", Outer is looked
    // up in the assembly, Inner among the nested types of Outer, and Leaf among those of Inner.
    // The namespace applies to the outermost class only.
    ScriptingClassPtr FindClass(const char* assembly, const char* namespaze, const char* name)
    {
        if (std::strchr(name, '/') == nullptr)
            return FindClassInAssembly(assembly, namespaze, name);

        // A path of nested types: the outermost class, then each component among the nested
        // types of the class before it.
        const size_t length = std::strlen(name);
        // A writable copy is needed because each slash is overwritten with a terminator to cut out
        // one component; the extra byte holds the final terminator.
        char* path = static_cast<char*>(LUDEX_MALLOC(kMemTempAlloc, length + 1));
        std::memcpy(path, name, length + 1);
        dynamic_array<ScriptingClassPtr> nested(kMemTempAlloc);
        char* component = path;
        char* slash = std::strchr(component, '/');
        *slash = 0;
        ScriptingClassPtr current = FindClassInAssembly(assembly, namespaze, component);
        // A null slash means the component just resolved was the last one. If the outermost class
        // was not found, the loop is skipped and null is returned after the copy is freed.
        while (current != nullptr && slash != nullptr)
        {
            component = slash + 1;
            slash = std::strchr(component, '/');
            if (slash != nullptr)
                *slash = 0;
            // For "Outer/" the component is empty and no slash follows, so Outer itself is the
            // result. An empty component in the middle, as in "Outer//Inner", does not stop here
            // and is searched for like any other name.
            if (*component == 0 && slash == nullptr)
                break;  // a trailing "/" names the class before it
            // The array is reused for each level, so the types of the level before are dropped
            // first.
            nested.clear();
            ScriptingApi::ClassGetNestedTypes(current, nested);
            ScriptingClassPtr match = nullptr;
            for (ScriptingClassPtr candidate : nested)
                if (std::strcmp(ScriptingApi::ClassName(candidate), component) == 0)
                {
                    match = candidate;
                    break;
                }
            // With no match this becomes null, which ends the loop and is the result; a partly
            // resolved path never returns the class reached so far.
            current = match;
        }
        // Every way out of the loop comes through here; component and slash point into this block
        // and are dead afterwards.
        LUDEX_FREE(kMemTempAlloc, path);
        return current;
    }

    // The null is still returned after logging, so callers must check the result.
    ScriptingClassPtr RequireClass(const char* assembly, const char* namespaze, const char* name)
    {
        ScriptingClassPtr klass = FindClass(assembly, namespaze, name);
        if (klass == nullptr)
            LUDEX_LOG_AT(kLogModeError, kSourceFile, __LINE__, "Unable to find type [%s]%s.%s", assembly, namespaze,
                name);
        return klass;
    }

    ScriptingMethodPtr FindMethod(const char* assembly, const char* namespaze, const char* className,
        const char* methodName)
    {
        return FindMethodByName(FindClass(assembly, namespaze, className), methodName);
    }

    ScriptingMethodPtr RequireMethod(const char* assembly, const char* namespaze, const char* className,
        const char* methodName)
    {
        // A missing class and a missing method both end up as a null method here, so the message
        // alone does not tell which of the two was absent.
        ScriptingMethodPtr method = FindMethod(assembly, namespaze, className, methodName);
        if (method == nullptr)
            LUDEX_LOG_AT(kLogModeError, kSourceFile, __LINE__, "Unable to find method %s in [%s]%s.%s", methodName,
                assembly, namespaze, className);
        return method;
    }

    ScriptingClassPtr RequireCorlibClass(const char* namespaze, const char* name)
    {
        ScriptingClassPtr klass = ScriptingApi::FindClassInImage(ScriptingApi::CorlibImage(), namespaze, name);
        if (klass == nullptr)
            LUDEX_LOG_AT(kLogModeError, kSourceFile, __LINE__, "Unable to find corlib type %s.%s", namespaze, name);
        return klass;
    }

    // Looks the class up directly, not through RequireCorlibClass, so a missing class logs one
    // line here instead of two.
    ScriptingMethodPtr RequireCorlibMethod(const char* namespaze, const char* className, const char* methodName)
    {
        ScriptingClassPtr klass = ScriptingApi::FindClassInImage(ScriptingApi::CorlibImage(), namespaze, className);
        ScriptingMethodPtr method = FindMethodByName(klass, methodName);
        if (method == nullptr)
            LUDEX_LOG_AT(kLogModeError, kSourceFile, __LINE__, "Unable to find method %s in corlib %s.%s", methodName,
                namespaze, className);
        return method;
    }
}

void RegisterScriptingClassesCallbacks(ScriptingClassesCallback build, ScriptingClassesCallback cleanup)
{
    // The two halves of a pair are checked separately. Registering (A, C) and then (B, C) leaves A
    // and B in the build list but C only once in the clean-up list.
    if (!HoldsWithoutUserData(s_InitCallbacks, build))
        s_InitCallbacks.Register(build);
    if (!HoldsWithoutUserData(s_CleanupCallbacks, cleanup))
        s_CleanupCallbacks.Register(cleanup);
}

// Returns the live list, not a copy, so changes made through the reference affect the next Init.
CallbackArray& GetScriptingClassesInitCallbacks()
{
    return s_InitCallbacks;
}
CallbackArray& GetScriptingClassesCleanupCallbacks()
{
    return s_CleanupCallbacks;
}

// The build functions run before this call fills any member, so they must not rely on the record
// being set up.
void CommonScriptingClasses::Init(CommonScriptingClasses& record)
{
    s_InitCallbacks.Invoke();

    // Unlike the lookups below, a failure here logs nothing in this function and leaves the member
    // as it was, which is null after Clear.
    if (ScriptingClassPtr engineObject = Scripting::FindClass("LudexEngine.CoreModule.dll", "LudexEngine", "Object"))
        record.engineImage = ScriptingApi::ClassImage(engineObject);

    // In this order; each failure logs its own line and leaves its member null.
    record.iEnumerator = Scripting::RequireCorlibClass("System.Collections", "IEnumerator");
    record.object = Scripting::RequireCorlibClass("System", "Object");
    record.type = Scripting::RequireCorlibClass("System", "Type");
    record.valueType = Scripting::RequireCorlibClass("System", "ValueType");
    record.attribute = Scripting::RequireCorlibClass("System", "Attribute");
    record.string = Scripting::RequireCorlibClass("System", "String");
    record.int32 = Scripting::RequireCorlibClass("System", "Int32");
    record.single = Scripting::RequireCorlibClass("System", "Single");
    record.double_ = Scripting::RequireCorlibClass("System", "Double");
    record.sByte = Scripting::RequireCorlibClass("System", "SByte");
    record.byte = Scripting::RequireCorlibClass("System", "Byte");
    record.char_ = Scripting::RequireCorlibClass("System", "Char");
    record.intPtr = Scripting::RequireCorlibClass("System", "IntPtr");
    record.uInt16 = Scripting::RequireCorlibClass("System", "UInt16");
    record.uInt32 = Scripting::RequireCorlibClass("System", "UInt32");
    record.uInt64 = Scripting::RequireCorlibClass("System", "UInt64");
    record.int16 = Scripting::RequireCorlibClass("System", "Int16");
    record.int64 = Scripting::RequireCorlibClass("System", "Int64");
    record.uInt64 = Scripting::RequireCorlibClass("System", "UInt64");
    record.boolean = Scripting::RequireCorlibClass("System", "Boolean");
    record.multicastDelegate = Scripting::RequireCorlibClass("System", "MulticastDelegate");
    record.attributeUsageAttribute = Scripting::RequireCorlibClass("System", "AttributeUsageAttribute");
    record.hashtable = Scripting::RequireCorlibClass("System.Collections", "Hashtable");
    record.arrayList = Scripting::RequireCorlibClass("System.Collections", "ArrayList");
    record.iList = Scripting::RequireCorlibClass("System.Collections", "IList");
    record.iDictionary = Scripting::RequireCorlibClass("System.Collections", "IDictionary");
    record.dateTime = Scripting::RequireCorlibClass("System", "DateTime");
    record.fixedBufferAttribute = Scripting::RequireCorlibClass("System.Runtime.CompilerServices",
        "FixedBufferAttribute");
    record.iEnumeratorMoveNext = Scripting::RequireCorlibMethod("System.Collections", "IEnumerator", "MoveNext");
    record.iEnumeratorGetCurrent = Scripting::RequireCorlibMethod("System.Collections", "IEnumerator", "get_Current");
    record.iDisposableDispose = Scripting::RequireCorlibMethod("System", "IDisposable", "Dispose");
    record.enum_ = Scripting::RequireCorlibClass("System", "Enum");
    // Derived from the Single class found above, so it must come after that lookup; if Single is
    // missing, this stays null without a further message.
    record.singleArray = record.single != nullptr ? ScriptingApi::ArrayClassOf(record.single) : nullptr;

    // Runs last, when every lookup above has been made.
    ScriptingProxyRegistry::InitAll(ScriptingProxyRegistry::Get());
}

// The record is reset only after both clean-up steps, so its members still hold their values while
// those run. The callback lists keep their entries, which lets a later Init rebuild the module
// records without new registrations.
void CommonScriptingClasses::Clear(CommonScriptingClasses& record)
{
    ScriptingProxyRegistry::CleanupAll(ScriptingProxyRegistry::Get());
    s_CleanupCallbacks.Invoke();
    record = CommonScriptingClasses{};
}
