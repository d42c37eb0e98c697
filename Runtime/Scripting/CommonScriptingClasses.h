// Lookups of managed classes and methods by assembly file, namespace and name, and the record of
// core-library classes and methods that the scripting bridge itself uses.
#pragma once

#include "Runtime/Core/Callbacks/CallbackArray.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"

// Filled each time the managed assemblies are loaded; every member is null before the first
// set-up and after a clean-up.
struct CommonScriptingClasses
{
    ScriptingImagePtr engineImage;  // the image of LudexEngine.Object
    ScriptingClassPtr enum_;
    ScriptingClassPtr iEnumerator;
    ScriptingClassPtr object;
    ScriptingClassPtr type;
    ScriptingClassPtr valueType;
    ScriptingClassPtr attribute;
    ScriptingClassPtr fixedBufferAttribute;
    ScriptingClassPtr intPtr;
    ScriptingClassPtr uInt16;
    ScriptingClassPtr uInt32;
    ScriptingClassPtr uInt64;
    ScriptingClassPtr int16;
    ScriptingClassPtr int32;
    ScriptingClassPtr int64;
    ScriptingClassPtr boolean;
    ScriptingClassPtr multicastDelegate;
    ScriptingClassPtr attributeUsageAttribute;
    ScriptingClassPtr hashtable;
    ScriptingClassPtr arrayList;
    ScriptingClassPtr dateTime;
    ScriptingClassPtr iDictionary;
    ScriptingClassPtr iList;
    ScriptingClassPtr sByte;
    ScriptingClassPtr byte;
    ScriptingClassPtr char_;
    ScriptingClassPtr string;
    ScriptingClassPtr single;
    ScriptingClassPtr singleArray;  // one-dimensional array of Single
    ScriptingClassPtr double_;
    ScriptingMethodPtr iEnumeratorMoveNext;
    ScriptingMethodPtr iEnumeratorGetCurrent;
    ScriptingMethodPtr iDisposableDispose;

    // Rebuilds every registered module record, then looks every member up (logging each one that
    // is missing) and runs the scripting proxies' set-up.
    static void Init(CommonScriptingClasses& record);
    // Runs the proxies' clean-up and every module's record clean-up, then nulls every member.
    static void Clear(CommonScriptingClasses& record);
};
static_assert(sizeof(CommonScriptingClasses) == 33 * sizeof(void*), "33 pointer-sized members");

// The record of the scripting manager; all null while there is none.
const CommonScriptingClasses& GetCommonScriptingClasses();

namespace Scripting
{
    // The class, or null. A class name may be a path of nested types ("Outer/Inner").
    ScriptingClassPtr FindClass(const char* assembly, const char* namespaze, const char* name);
    // As FindClass; a missing class logs "Unable to find type [%s]%s.%s".
    ScriptingClassPtr RequireClass(const char* assembly, const char* namespaze, const char* name);
    // The first method of that name of the class or of its nearest base that has one, or null.
    ScriptingMethodPtr FindMethod(const char* assembly, const char* namespaze, const char* className,
        const char* methodName);
    // As FindMethod; a missing class or method logs "Unable to find method %s in [%s]%s.%s".
    ScriptingMethodPtr RequireMethod(const char* assembly, const char* namespaze, const char* className,
        const char* methodName);
    // Core-library forms; they log "Unable to find corlib type %s.%s" and
    // "Unable to find method %s in corlib %s.%s".
    ScriptingClassPtr RequireCorlibClass(const char* namespaze, const char* name);
    ScriptingMethodPtr RequireCorlibMethod(const char* namespaze, const char* className, const char* methodName);
}

// Build and clean-up functions of the modules' scripting-class records: run by every set-up and
// clean-up of the common classes. Registering a pair again changes nothing.
typedef void (*ScriptingClassesCallback)();
void RegisterScriptingClassesCallbacks(ScriptingClassesCallback build, ScriptingClassesCallback cleanup);
CallbackArray& GetScriptingClassesInitCallbacks();
CallbackArray& GetScriptingClassesCleanupCallbacks();
