// The scripting backend API: the one typed layer through which the engine reaches the managed
// runtime (lookups, reflection, objects, invocation, strings, arrays, GC handles, internal calls).
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/dynamic_array.h"

// Opaque handles to the runtime's records: only the backend knows their layouts. Strings and
// arrays are objects, so their handles convert to object handles.
struct ScriptingClass;
struct ScriptingMethod;
struct ScriptingField;
struct ScriptingType;
struct ScriptingImage;
struct ScriptingCustomAttrs;
struct ScriptingDomain;
struct ScriptingLivenessState;
struct ScriptingObject
{
};
struct ScriptingString : ScriptingObject
{
};
struct ScriptingArray : ScriptingObject
{
};

typedef ScriptingClass* ScriptingClassPtr;
typedef ScriptingMethod* ScriptingMethodPtr;
typedef ScriptingField* ScriptingFieldPtr;
typedef ScriptingType* ScriptingTypePtr;
typedef ScriptingImage* ScriptingImagePtr;
typedef ScriptingCustomAttrs* ScriptingCustomAttrsPtr;
typedef ScriptingDomain* ScriptingDomainPtr;
typedef ScriptingObject* ScriptingObjectPtr;
typedef ScriptingArray* ScriptingArrayPtr;
typedef ScriptingString* ScriptingStringPtr;
typedef ScriptingObject* ScriptingExceptionPtr;  // exceptions and threads are plain objects
typedef ScriptingObject* ScriptingThreadPtr;

// Receives the objects a liveness walk found, in batches.
typedef void (*ScriptingLivenessReport)(ScriptingObjectPtr* objects, int count, void* userData);
typedef void (*ScriptingWorldCallback)();

class ScriptingArguments;
class UTF16String;

// A parameterless call that the backend resolved once, for a call made every frame. Valid while
// the target lives; only the backend reads it, except that its first word is the address the call
// starts reading (in the target; null for a static method), for fetching ahead.
struct ScriptingPreparedCall
{
    alignas(void*) unsigned char storage[3 * sizeof(void*)];
};

enum ScriptingGCHandleWeakness
{
    GCHANDLE_INVALID = 0,
    GCHANDLE_WEAK = 1,
    GCHANDLE_STRONG = 2,
};

// Holder of one GC handle. It owns the handle: Release it before the holder is destroyed or reused.
// Writers are serialised by their owner (an engine object's holder changes under the object lock);
// readers may run on any thread without a lock, so the fields are read and written atomically and
// the kind is published last.
struct ScriptingGCHandle
{
    static constexpr uint64_t kNoHandle = ~uint64_t(0);

    uint64_t m_Handle;
    int32_t m_Weakness;
    ScriptingObjectPtr m_Object;

    // Empty: no other thread sees the holder before its owner is published.
    ScriptingGCHandle() : m_Handle(kNoHandle), m_Weakness(GCHANDLE_INVALID), m_Object(nullptr) {}

    void Acquire(ScriptingObjectPtr object, ScriptingGCHandleWeakness weakness);
    void AcquireStrong(ScriptingObjectPtr object) { Acquire(object, GCHANDLE_STRONG); }
    void AcquireWeak(ScriptingObjectPtr object) { Acquire(object, GCHANDLE_WEAK); }
    // Kind 2: the kept object, read inline; otherwise the handle's target.
    ScriptingObjectPtr Resolve() const
    {
        if (__atomic_load_n(&m_Weakness, __ATOMIC_ACQUIRE) == GCHANDLE_STRONG)
            return __atomic_load_n(&m_Object, __ATOMIC_RELAXED);
        return ResolveHandle();
    }
    void Release();

    bool HasTarget() const { return __atomic_load_n(&m_Handle, __ATOMIC_RELAXED) != kNoHandle; }
    uint32_t GetHandle() const { return uint32_t(__atomic_load_n(&m_Handle, __ATOMIC_RELAXED)); }
    ScriptingGCHandleWeakness GetWeakness() const
    {
        return ScriptingGCHandleWeakness(__atomic_load_n(&m_Weakness, __ATOMIC_ACQUIRE));
    }

private:
    ScriptingObjectPtr ResolveHandle() const;
};

// Layout that hot paths read inline; the backend checks it against the runtime's.
constexpr intptr_t kScriptingObjectHeaderSize = 16;     // every managed object starts with this header
constexpr intptr_t kScriptingArrayElementsOffset = 32;  // first element of a one-dimensional array

// Address of element index of a one-dimensional array: array + 32 + size * index; no bounds check.
inline void* ScriptingArrayElementPtr(ScriptingArrayPtr array, int32_t elementSize, intptr_t index)
{
    return reinterpret_cast<char*>(array) + kScriptingArrayElementsOffset + intptr_t(elementSize) * index;
}

// The byte offset of the user-data slot in every class record: stored by the runtime start, -1
// before it.
extern int32_t g_ScriptingClassUserDataOffset;

// The class's user data read at the stored offset, without a call into the runtime.
inline void* ScriptingClassGetUserData(ScriptingClassPtr klass)
{
    return *reinterpret_cast<void* const*>(reinterpret_cast<const char*>(klass) + g_ScriptingClassUserDataOffset);
}

typedef void (*InternalCallHook)(const char* name, const void* function);
typedef dynamic_array<InternalCallHook> InternalCallHookList;

ScriptingDomainPtr GetScriptingDomain();

namespace ScriptingApi
{
    // Runtime start and shutdown: the settings go in before InitializeRuntime, the configuration
    // name after it. The thread that initialises the runtime is attached to it.
    void SetRuntimeCommandLine(int argc, const char* const* argv);
    void SetRuntimeDirectories(const char* configDirectory, const char* dataDirectory);
    void SetDebuggerOptions(const char* options);
    // The TLS function table handed to the runtime's secure sockets.
    void SetTlsInterface(const void* table);
    const void* GetTlsInterface();
    bool InitializeRuntime(const char* domainName);
    void SetRuntimeConfig(const char* name);
    void ShutdownRuntime();
    // Joins the runtime's own threads (finalisers run first) without a collection.
    void StopRuntimeThreads();
    // The image of the domain's assembly of that file name; null when the runtime has none.
    ScriptingImagePtr FindAssemblyImage(ScriptingDomainPtr domain, const char* name);

    // Method search flags of ClassFindMethod.
    enum
    {
        kFindMethodInstanceOnly = 1,
        kFindMethodStaticOnly = 2,
        kFindMethodNoParameters = 4,
        kFindMethodThisClassOnly = 8,
    };

    // References.
    void CopyReference(ScriptingObjectPtr* slot, ScriptingObjectPtr* out);
    // Stores value into slot through the runtime's reference store.
    void StoreReference(void* slot, ScriptingObjectPtr value);

    // Classes.
    ScriptingClassPtr FindClassInImage(ScriptingImagePtr image, const char* namespaze, const char* name);
    ScriptingImagePtr CorlibImage();
    int32_t ImageClassCount(ScriptingImagePtr image);
    ScriptingClassPtr ImageClassAt(ScriptingImagePtr image, int32_t index);
    ScriptingImagePtr ClassImage(ScriptingClassPtr klass);
    const char* ClassAssemblyName(ScriptingClassPtr klass);
    const char* ClassName(ScriptingClassPtr klass);
    const char* ClassNamespace(ScriptingClassPtr klass);
    ScriptingClassPtr ClassParent(ScriptingClassPtr klass);
    ScriptingClassPtr ClassDeclaringClass(ScriptingClassPtr klass);
    bool ClassIsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr base);
    bool ClassHasAncestor(ScriptingClassPtr klass, ScriptingClassPtr ancestor);
    bool ClassIsValueType(ScriptingClassPtr klass);
    bool ClassIsEnum(ScriptingClassPtr klass);
    bool ClassIsInterface(ScriptingClassPtr klass);
    int32_t ClassIsAbstract(ScriptingClassPtr klass);
    bool ClassIsGeneric(ScriptingClassPtr klass);
    bool ClassIsGenericInstance(ScriptingClassPtr klass);
    uint32_t ClassAttributeFlags(ScriptingClassPtr klass);
    int32_t ClassInstanceSize(ScriptingClassPtr klass);
    int32_t ClassValueSize(ScriptingClassPtr klass);
    ScriptingTypePtr ClassGetType(ScriptingClassPtr klass);
    ScriptingObjectPtr ClassToTypeObject(ScriptingClassPtr klass);
    ScriptingClassPtr ClassFromTypeObject(ScriptingObjectPtr typeObject);
    ScriptingClassPtr ClassFromType(ScriptingTypePtr type);
    ScriptingClassPtr ClassElementClass(ScriptingClassPtr klass);
    // Element class of an array class, or the underlying class of an enum.
    ScriptingClassPtr ClassElementType(ScriptingClassPtr klass);
    void ClassGetMethods(ScriptingClassPtr klass, dynamic_array<ScriptingMethodPtr>& out);
    ScriptingMethodPtr ClassNextMethod(ScriptingClassPtr klass, void** iterator);
    void ClassGetFields(ScriptingClassPtr klass, dynamic_array<ScriptingFieldPtr>& out);
    void ClassGetNestedTypes(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out);
    ScriptingFieldPtr ClassFindField(ScriptingClassPtr klass, const char* name);
    ScriptingMethodPtr ClassFindMethod(ScriptingClassPtr klass, const char* name, int32_t parameterCount = -1,
        int32_t searchFlags = 0);
    bool ClassHasAttribute(ScriptingClassPtr klass, ScriptingClassPtr attribute);
    void ClassSetUserData(ScriptingClassPtr klass, void* userData);
    // Byte offset of the user-data slot in every class record.
    int32_t ClassUserDataOffset();

    // Methods, fields and types.
    const char* MethodName(ScriptingMethodPtr method);
    ScriptingClassPtr MethodClass(ScriptingMethodPtr method);
    int32_t MethodParamCount(ScriptingMethodPtr method);
    ScriptingTypePtr MethodParamType(ScriptingMethodPtr method, int32_t index);
    ScriptingTypePtr MethodReturnType(ScriptingMethodPtr method);
    bool MethodIsInstance(ScriptingMethodPtr method);
    bool MethodHasAttribute(ScriptingMethodPtr method, ScriptingClassPtr attribute);
    ScriptingMethodPtr ObjectVirtualMethod(ScriptingObjectPtr object, ScriptingMethodPtr method);
    const char* FieldName(ScriptingFieldPtr field);
    ScriptingClassPtr FieldParent(ScriptingFieldPtr field);
    ScriptingTypePtr FieldType(ScriptingFieldPtr field);
    uint32_t FieldFlags(ScriptingFieldPtr field);
    int32_t FieldOffset(ScriptingFieldPtr field);
    bool FieldHasAttribute(ScriptingFieldPtr field, ScriptingClassPtr attribute);
    int TypeKind(ScriptingTypePtr type);
    ScriptingClassPtr TypeClass(ScriptingTypePtr type);
    const char* TypeName(ScriptingTypePtr type);
    bool TypeIsByRef(ScriptingTypePtr type);
    bool TypeIsOutParameter(ScriptingTypePtr type);

    // Objects, invocation and exceptions.
    ScriptingClassPtr ObjectClass(ScriptingObjectPtr object);
    void* ObjectUnbox(ScriptingObjectPtr object);
    ScriptingObjectPtr NewObject(ScriptingClassPtr klass);
    ScriptingObjectPtr NewObjectConstructed(ScriptingClassPtr klass, ScriptingExceptionPtr* exception);
    // Runs the nearest parameterless constructor of the object's class; null does nothing.
    void ConstructObject(ScriptingObjectPtr object, ScriptingExceptionPtr* exception);
    // A managed exception thrown by the method comes back in the slot (which must not be null)
    // and the result is null.
    ScriptingObjectPtr InvokeMethod(ScriptingMethodPtr method, ScriptingObjectPtr target, ScriptingArguments& arguments,
        ScriptingExceptionPtr* exception, int convertArguments = 0);
    // InvokeMethod for a method without parameters, its result dropped (the per-frame calls).
    void InvokeMethodWithoutArguments(ScriptingMethodPtr method, ScriptingObjectPtr target,
        ScriptingExceptionPtr* exception);
    // Resolves InvokeMethodWithoutArguments ahead; false when the call must take that checked way
    // (parameters, no target, an unfinished class initialiser).
    bool PrepareMethodWithoutArguments(ScriptingMethodPtr method, ScriptingObjectPtr target,
        ScriptingPreparedCall* call);
    // Reads `call` before it runs it: what holds the call may change while it runs.
    void InvokePrepared(const ScriptingPreparedCall& call, ScriptingExceptionPtr* exception);
    // InvokePrepared as a plain function for callers that keep a function pointer: takes the
    // address of a ScriptingPreparedCall and returns the exception (a ScriptingExceptionPtr), or null.
    // The runner suits `call` (and every call prepared for the same method).
    typedef void* (*PreparedCallRunner)(const void* call);
    PreparedCallRunner GetPreparedCallRunner(const ScriptingPreparedCall& call);
    [[noreturn]] void RaiseException(ScriptingExceptionPtr exception);
    // An exception of the class of that name in the image (System.Exception when there is none)
    // with the message; not raised.
    ScriptingExceptionPtr ExceptionFromNameMessage(ScriptingImagePtr image, const char* namespaze, const char* name,
        const char* message);
    // System.ArgumentNullException naming the parameter; not raised.
    ScriptingExceptionPtr NewArgumentNullException(const char* parameterName);

    // Strings.
    ScriptingStringPtr NewString(const char* utf8);
    ScriptingStringPtr NewStringWithLength(const char* utf8, int32_t length);
    const char16_t* StringChars(ScriptingStringPtr string);
    int32_t StringLength(ScriptingStringPtr string);
    core::string StringToUTF8(ScriptingStringPtr string);
    core::string StringRefToUTF8(ScriptingStringPtr* string);
    // Points out at the string's characters without copying; null or empty gives {null, 0}.
    void BorrowStringChars(ScriptingStringPtr string, UTF16String& out);

    // Arrays.
    ScriptingArrayPtr NewArray(ScriptingClassPtr elementClass, int32_t elementSize, intptr_t length);
    ScriptingClassPtr ArrayClassOf(ScriptingClassPtr elementClass);
    int32_t ArrayElementSize(ScriptingClassPtr arrayClass);
    intptr_t ArrayLength(ScriptingArrayPtr array);
    uint32_t ArrayLength32(ScriptingArrayPtr array);
    uint32_t ArrayLength32NotNull(ScriptingArrayPtr array);

    // Raw GC handles.
    ScriptingObjectPtr GCHandleTarget(uint32_t handle);
    void GCHandleFree(uint32_t* handle);

    // Collector. GCCollect is a full collection; nothing before the runtime starts.
    void GCCollect();
    int GCBeforeFullCollect();
    int64_t GCUsedSize();
    int64_t GCHeapSize();
    bool GCIsIncremental();
    void GCSetTimeSlice(int64_t nanoseconds);
    int64_t GCGetTimeSlice();
    bool GCCollectStep();

    // Custom attributes.
    ScriptingCustomAttrsPtr CustomAttrsOfClass(ScriptingClassPtr klass);
    ScriptingCustomAttrsPtr CustomAttrsOfMethod(ScriptingMethodPtr method);
    ScriptingCustomAttrsPtr CustomAttrsOfField(ScriptingFieldPtr field);
    bool CustomAttrsHas(ScriptingCustomAttrsPtr info, ScriptingClassPtr attribute);
    ScriptingObjectPtr CustomAttrsGetAttribute(ScriptingCustomAttrsPtr info, ScriptingClassPtr attribute);
    ScriptingArrayPtr CustomAttrsToArray(ScriptingCustomAttrsPtr info);
    void CustomAttrsFree(ScriptingCustomAttrsPtr info);

    // Threads and object-graph walks.
    ScriptingThreadPtr ThreadAttach(ScriptingDomainPtr domain);
    bool IsCurrentThreadAttached();
    ScriptingLivenessState* LivenessBegin(ScriptingClassPtr filter, int maxCount, ScriptingLivenessReport report,
        void* userData, ScriptingWorldCallback stopWorld, ScriptingWorldCallback startWorld);
    void LivenessFromRoot(ScriptingObjectPtr root, ScriptingLivenessState* state);
    void LivenessFromStatics(ScriptingLivenessState* state);
    void LivenessEnd(ScriptingLivenessState* state);

    // Internal calls: every registration passes through the hooks first, in the order added.
    void RegisterInternalCall(const char* name, const void* function);
    void AddInternalCallHook(InternalCallHook hook);
    InternalCallHookList& GetInternalCallHookList();

    // Profiler hooks: nothing to attach on this runtime.
    void ProfilerInstall(void* profiler, void (*shutdown)(void*));
    void ProfilerInstallGC(void (*gcEvent)(void*, int, int), void (*heapResize)(void*, int64_t));
    void ProfilerSetEvents(int events);
}
