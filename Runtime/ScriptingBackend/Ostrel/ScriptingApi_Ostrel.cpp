// The scripting backend API over the Ostrel runtime.
#include "Runtime/ScriptingBackend/ScriptingApi.h"

#include <cstddef>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/ScriptingBackend/Ostrel/ScriptingHandles_Ostrel.h"
#include "Runtime/ScriptingBackend/ScriptingArguments.h"
#include "Runtime/ScriptingBackend/ScriptingStringConversion.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Runtime/Utilities/TextUtil.h"
#include "Runtime/Utilities/UTF8.h"

// Engine code that steps over an object's header uses its own constant, so a runtime with another
// header layout must fail the build here and not read wrong fields later.
static_assert(kScriptingObjectHeaderSize == sizeof(ostrel::Object), "object header size differs from the runtime's");
// PrepareMethodWithoutArguments, InvokePrepared and GetPreparedCallRunner cast the engine's raw
// storage to OstrelPreparedCall, which works only while that type fits in size and alignment.
static_assert(sizeof(OstrelPreparedCall) <= sizeof(ScriptingPreparedCall::storage) &&
        alignof(OstrelPreparedCall) <= alignof(ScriptingPreparedCall),
    "prepared call storage too small for the runtime's");
static_assert(kScriptingArrayElementsOffset == sizeof(ostrel::ArrayHeader),
    "array element offset differs from the runtime's");

// A liveness walk: the runtime's walk, whose reports are passed on to the engine's report.
struct ScriptingLivenessState
{
    // Created by LivenessBegin and ended by LivenessEnd; the functions in between pass it to the
    // runtime.
    OstrelLivenessState* walk;
    ScriptingLivenessReport report;
    // The caller's own pointer, handed back with each report. The runtime's walk carries the
    // address of this struct as its user data instead.
    void* userData;
};

// Starts at -1, which is no usable offset; the runtime's value is available from
// ClassUserDataOffset.
int32_t g_ScriptingClassUserDataOffset = -1;

ScriptingDomainPtr GetScriptingDomain()
{
    return FromOstrel(ostrel_api_domain());
}

namespace
{
    // The list is made on first use, so static initializers in other translation units can add
    // hooks whatever order they run in. It is never deleted, so no destructor runs at exit while
    // someone may still use it.
    InternalCallHookList& HookList()
    {
        static InternalCallHookList* list = new InternalCallHookList(kMemDynamicArray);
        return *list;
    }

    // Engine shutdown empties the list and frees its storage; hooks are added again at the next start.
    void ClearInternalCallHooks(void*)
    {
        // Only the elements and their storage go. The list object stays, so references from
        // GetInternalCallHookList remain valid and a later push_back works.
        HookList().clear_dealloc();
    }
    // There is no initialize function to register, hence the null; the list creates itself in
    // HookList.
    RegisterRuntimeInitializeAndCleanup s_InternalCallHookListCleanup(nullptr, &ClearInternalCallHooks, 1);

    // The runtime calls this with the state that LivenessBegin gave it. The object array is passed
    // on in place, without a copy, so OstrelObject* and ScriptingObjectPtr must keep the same
    // representation.
    void ReportLiveObjects(OstrelObject** objects, int count, void* userData)
    {
        ScriptingLivenessState* state = static_cast<ScriptingLivenessState*>(userData);
        state->report(reinterpret_cast<ScriptingObjectPtr*>(objects), count, state->userData);
    }
}

// ---- GC handle holder ---------------------------------------------------------------------------------

void ScriptingGCHandle::Acquire(ScriptingObjectPtr object, ScriptingGCHandleWeakness weakness)
{
    // A null object leaves both locals empty, yet the weakness is still recorded below. Whatever
    // handle the holder had is overwritten without being freed, so a holder in use needs Release
    // first.
    uint64_t handle = kNoHandle;
    ScriptingObjectPtr kept = nullptr;
    if (object != nullptr)
    {
        handle = weakness == GCHANDLE_WEAK
            ? ostrel_api_gchandle_new_weak(ToOstrel(object), false)
            : ostrel_api_gchandle_new(ToOstrel(object), true);
        // A weak holder keeps m_Object null, so its target can only be found through
        // ResolveHandle. A strong one stores the object as well, which spares readers the handle
        // lookup.
        ostrel_api_store_reference(&kept, weakness == GCHANDLE_WEAK ? nullptr : ToOstrel(object));
    }
    // The runtime's reference store is a plain write; the holder's slot takes an atomic one so that
    // lock-free readers see either the old or the new state.
    __atomic_store_n(&m_Handle, handle, __ATOMIC_RELAXED);
    __atomic_store_n(&m_Object, kept, __ATOMIC_RELAXED);
    // Stored last and with release order: a reader that loads this weakness with acquire order
    // also sees the handle and object written before it.
    __atomic_store_n(&m_Weakness, int32_t(weakness), __ATOMIC_RELEASE);
}

ScriptingObjectPtr ScriptingGCHandle::ResolveHandle() const
{
    // Loaded once, so the test and the lookup use the same value even if another thread changes
    // the slot. The comparison with kNoHandle needs all 64 bits and so comes before the cast to
    // 32.
    uint64_t handle = __atomic_load_n(&m_Handle, __ATOMIC_RELAXED);
    if (handle == kNoHandle)
        return nullptr;
    return FromOstrel(ostrel_api_gchandle_target(uint32_t(handle)));
}

void ScriptingGCHandle::Release()
{
    // Taken before the slots are cleared, because the free at the end needs it.
    uint64_t handle = __atomic_load_n(&m_Handle, __ATOMIC_RELAXED);
    __atomic_store_n(&m_Weakness, int32_t(GCHANDLE_INVALID), __ATOMIC_RELEASE);
    __atomic_store_n(&m_Object, static_cast<ScriptingObjectPtr>(nullptr), __ATOMIC_RELAXED);
    __atomic_store_n(&m_Handle, kNoHandle, __ATOMIC_RELAXED);
    // By now the holder no longer names the handle, so it never keeps one that has been freed. A
    // second Release in a row finds kNoHandle and frees nothing.
    if (handle != kNoHandle)
        ostrel_api_gchandle_free(uint32_t(handle));
}

namespace ScriptingApi
{
    // ---- runtime start ------------------------------------------------------------------------------

    void SetRuntimeCommandLine(int argc, const char* const* argv)
    {
        ostrel_api_set_command_line(argc, argv);
    }
    void SetRuntimeDirectories(const char* configDirectory, const char* dataDirectory)
    {
        ostrel_api_set_config_dir(configDirectory);
        ostrel_api_set_data_dir(dataDirectory);
    }
    void SetTlsInterface(const void* table)
    {
        ostrel_api_set_tls_interface(table);
    }
    const void* GetTlsInterface()
    {
        return ostrel_api_get_tls_interface();
    }
    void SetDebuggerOptions(const char* options)
    {
        ostrel_api_set_debugger_options(options);
    }
    bool InitializeRuntime(const char* domainName)
    {
        return ostrel_api_init(domainName);
    }
    void SetRuntimeConfig(const char* name)
    {
        ostrel_api_set_config(name);
    }
    void ShutdownRuntime()
    {
        ostrel_api_shutdown();
    }
    void StopRuntimeThreads()
    {
        ostrel_api_stop_threads();
    }

    // The domain argument is ignored; the name alone decides. An assembly that isn't found gives
    // null, without asking the runtime for its image.
    ScriptingImagePtr FindAssemblyImage(ScriptingDomainPtr, const char* name)
    {
        OstrelAssembly* assembly = ostrel_api_find_assembly(name);
        return assembly != nullptr ? FromOstrel(ostrel_api_assembly_image(assembly)) : nullptr;
    }

    // Both pointers are used without a null check; an empty reference is expressed by *slot being
    // null, not by slot being null.
    void CopyReference(ScriptingObjectPtr* slot, ScriptingObjectPtr* out)
    {
        ostrel_api_store_reference(out, ToOstrel(*slot));
    }
    // slot is the address of the reference and not the reference itself. It is untyped so that the
    // address of any reference field can be passed without a cast.
    void StoreReference(void* slot, ScriptingObjectPtr value)
    {
        ostrel_api_store_reference(slot, ToOstrel(value));
    }

    // ---- classes ------------------------------------------------------------------------------------

    ScriptingClassPtr FindClassInImage(ScriptingImagePtr image, const char* namespaze, const char* name)
    {
        return FromOstrel(ostrel_api_find_class(ToOstrel(image), namespaze, name));
    }
    ScriptingImagePtr CorlibImage()
    {
        return FromOstrel(ostrel_api_corlib_image());
    }
    int32_t ImageClassCount(ScriptingImagePtr image)
    {
        return ostrel_api_image_class_count(ToOstrel(image));
    }
    // The index is not checked here; callers take the upper bound from ImageClassCount.
    ScriptingClassPtr ImageClassAt(ScriptingImagePtr image, int32_t index)
    {
        return FromOstrel(ostrel_api_image_class_at(ToOstrel(image), index));
    }
    ScriptingImagePtr ClassImage(ScriptingClassPtr klass)
    {
        return FromOstrel(ostrel_api_class_image(ToOstrel(klass)));
    }
    const char* ClassAssemblyName(ScriptingClassPtr klass)
    {
        return ostrel_api_class_assembly_name(ToOstrel(klass));
    }
    const char* ClassName(ScriptingClassPtr klass)
    {
        return ostrel_api_class_name(ToOstrel(klass));
    }
    const char* ClassNamespace(ScriptingClassPtr klass)
    {
        return ostrel_api_class_namespace(ToOstrel(klass));
    }
    ScriptingClassPtr ClassParent(ScriptingClassPtr klass)
    {
        return FromOstrel(ostrel_api_class_parent(ToOstrel(klass)));
    }
    ScriptingClassPtr ClassDeclaringClass(ScriptingClassPtr klass)
    {
        return FromOstrel(ostrel_api_class_declaring_class(ToOstrel(klass)));
    }
    bool ClassIsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr base)
    {
        return ostrel_api_class_is_subclass_of(ToOstrel(klass), ToOstrel(base), true);
    }
    bool ClassHasAncestor(ScriptingClassPtr klass, ScriptingClassPtr ancestor)
    {
        return ostrel_api_class_has_ancestor(ToOstrel(klass), ToOstrel(ancestor));
    }
    bool ClassIsValueType(ScriptingClassPtr klass)
    {
        return ostrel_api_class_is_value_type(ToOstrel(klass));
    }
    bool ClassIsEnum(ScriptingClassPtr klass)
    {
        return ostrel_api_class_is_enum(ToOstrel(klass));
    }
    bool ClassIsInterface(ScriptingClassPtr klass)
    {
        return ostrel_api_class_is_interface(ToOstrel(klass));
    }
    int32_t ClassIsAbstract(ScriptingClassPtr klass)
    {
        return ostrel_api_class_is_abstract(ToOstrel(klass));
    }
    bool ClassIsGeneric(ScriptingClassPtr klass)
    {
        return ostrel_api_class_is_generic(ToOstrel(klass));
    }
    bool ClassIsGenericInstance(ScriptingClassPtr klass)
    {
        return ostrel_api_class_is_generic_instance(ToOstrel(klass));
    }
    uint32_t ClassAttributeFlags(ScriptingClassPtr klass)
    {
        return ostrel_api_class_attribute_flags(ToOstrel(klass));
    }
    int32_t ClassInstanceSize(ScriptingClassPtr klass)
    {
        return ostrel_api_class_instance_size(ToOstrel(klass));
    }
    int32_t ClassValueSize(ScriptingClassPtr klass)
    {
        return ostrel_api_class_value_size(ToOstrel(klass), nullptr);
    }
    ScriptingTypePtr ClassGetType(ScriptingClassPtr klass)
    {
        return FromOstrel(ostrel_api_class_type(ToOstrel(klass)));
    }

    // Null comes back both for a null class and for a class that has no type, so callers need one
    // check only.
    ScriptingObjectPtr ClassToTypeObject(ScriptingClassPtr klass)
    {
        if (klass == nullptr)
            return nullptr;
        OstrelType* type = ostrel_api_class_type(ToOstrel(klass));
        if (type == nullptr)
            return nullptr;
        // References that the runtime returns are written to a local slot through its store
        // function and then returned; the functions below that create objects, arrays and
        // exceptions do the same.
        ScriptingObjectPtr result = nullptr;
        ostrel_api_store_reference(&result, ostrel_api_type_object(type));
        return result;
    }

    // Null is answered here and doesn't reach the runtime, whereas ClassFromType passes its
    // argument on unchecked.
    ScriptingClassPtr ClassFromTypeObject(ScriptingObjectPtr typeObject)
    {
        return typeObject != nullptr ? FromOstrel(ostrel_api_class_from_type_object(ToOstrel(typeObject))) : nullptr;
    }

    ScriptingClassPtr ClassFromType(ScriptingTypePtr type)
    {
        return FromOstrel(ostrel_api_class_from_type(ToOstrel(type)));
    }
    ScriptingClassPtr ClassElementClass(ScriptingClassPtr klass)
    {
        return FromOstrel(ostrel_api_class_element_type(ToOstrel(klass)));
    }

    // Differs from ClassElementClass for enums: an enum stored as a 32-bit integer gives that
    // integer's class. Other classes take the same path in both functions.
    ScriptingClassPtr ClassElementType(ScriptingClassPtr klass)
    {
        if (ostrel_api_class_is_enum(ToOstrel(klass)))
            return FromOstrel(ostrel_api_class_enum_underlying(ToOstrel(klass)));
        return FromOstrel(ostrel_api_class_element_type(ToOstrel(klass)));
    }

    // Start with *iterator set to null and pass the same variable on each call until null is
    // returned. An iterator belongs to one class and can't be carried over to another.
    ScriptingMethodPtr ClassNextMethod(ScriptingClassPtr klass, void** iterator)
    {
        return FromOstrel(ostrel_api_class_next_method(ToOstrel(klass), iterator));
    }

    // Methods are appended and out is not cleared first, so a caller can collect from several
    // classes into one array or must empty it before reuse.
    void ClassGetMethods(ScriptingClassPtr klass, dynamic_array<ScriptingMethodPtr>& out)
    {
        void* iterator = nullptr;
        while (OstrelMethod* method = ostrel_api_class_next_method(ToOstrel(klass), &iterator))
            out.push_back(FromOstrel(method));
    }

    // Appends in the runtime's order, like ClassGetMethods, and leaves what out already holds.
    void ClassGetFields(ScriptingClassPtr klass, dynamic_array<ScriptingFieldPtr>& out)
    {
        void* iterator = nullptr;
        while (OstrelField* field = ostrel_api_class_next_field(ToOstrel(klass), &iterator))
            out.push_back(FromOstrel(field));
    }

    // Also appends without clearing. Types nested inside the nested ones are not followed here;
    // call again with each result to go deeper.
    void ClassGetNestedTypes(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out)
    {
        void* iterator = nullptr;
        while (OstrelClass* nested = ostrel_api_class_next_nested_type(ToOstrel(klass), &iterator))
            out.push_back(FromOstrel(nested));
    }

    ScriptingFieldPtr ClassFindField(ScriptingClassPtr klass, const char* name)
    {
        return FromOstrel(ostrel_api_class_find_field(ToOstrel(klass), name));
    }

    // Searches klass first and then its parents, and the first method to pass every test wins, so
    // a derived class's match hides its base's. If a class has Hit with one parameter and its
    // parent has Hit with none, a parameterCount of 0 skips the first and returns the parent's. A
    // null klass, or no match, gives null.
    ScriptingMethodPtr ClassFindMethod(ScriptingClassPtr klass, const char* name, int32_t parameterCount,
        int32_t searchFlags)
    {
        for (OstrelClass* current = ToOstrel(klass); current != nullptr; current = ostrel_api_class_parent(current))
        {
            // Reset for each class, because the previous class's iterator is used up and doesn't
            // apply to its parent.
            void* iterator = nullptr;
            while (OstrelMethod* method = ostrel_api_class_next_method(current, &iterator))
            {
                if (std::strcmp(ostrel_api_method_name(method), name) != 0)
                    continue;
                int32_t count = ostrel_api_method_param_count(method);
                // -1 accepts any number of parameters; the first method of that name in the
                // runtime's order is then taken, whichever overload it is.
                if (parameterCount != -1 && count != parameterCount)
                    continue;
                // An open generic definition has no concrete type arguments and can't be invoked,
                // so only its inflated forms are accepted.
                if (ostrel_api_method_is_generic(method) && !ostrel_api_method_is_inflated(method))
                    continue;
                bool instance = ostrel_api_method_is_instance(method);
                if ((searchFlags & kFindMethodInstanceOnly) && !instance)
                    continue;
                // Setting both the instance and the static flag rules out every method, and the
                // search returns null.
                if ((searchFlags & kFindMethodStaticOnly) && instance)
                    continue;
                // Narrows a parameterCount of -1 to methods without parameters. Combined with a
                // count such as 2, nothing can match.
                if ((searchFlags & kFindMethodNoParameters) && count != 0)
                    continue;
                return FromOstrel(method);
            }
            // Tested only after all of klass's own methods have been seen, so the flag limits the
            // climb and not the search within the class.
            if (searchFlags & kFindMethodThisClassOnly)
                return nullptr;
        }
        return nullptr;
    }

    bool ClassHasAttribute(ScriptingClassPtr klass, ScriptingClassPtr attribute)
    {
        return ostrel_api_class_has_attribute(ToOstrel(klass), ToOstrel(attribute));
    }
    void ClassSetUserData(ScriptingClassPtr klass, void* userData)
    {
        ostrel_api_class_set_user_data(ToOstrel(klass), userData);
    }
    int32_t ClassUserDataOffset()
    {
        return ostrel_api_class_user_data_offset();
    }

    // ---- methods, fields, types ---------------------------------------------------------------------

    const char* MethodName(ScriptingMethodPtr method)
    {
        return ostrel_api_method_name(ToOstrel(method));
    }
    ScriptingClassPtr MethodClass(ScriptingMethodPtr method)
    {
        return FromOstrel(ostrel_api_method_class(ToOstrel(method)));
    }
    int32_t MethodParamCount(ScriptingMethodPtr method)
    {
        return ostrel_api_method_param_count(ToOstrel(method));
    }
    ScriptingTypePtr MethodParamType(ScriptingMethodPtr method, int32_t index)
    {
        return FromOstrel(ostrel_api_method_param_type(ToOstrel(method), index));
    }
    ScriptingTypePtr MethodReturnType(ScriptingMethodPtr method)
    {
        return FromOstrel(ostrel_api_method_return_type(ToOstrel(method)));
    }
    bool MethodIsInstance(ScriptingMethodPtr method)
    {
        return ostrel_api_method_is_instance(ToOstrel(method));
    }
    bool MethodHasAttribute(ScriptingMethodPtr method, ScriptingClassPtr attribute)
    {
        return ostrel_api_method_has_attribute(ToOstrel(method), ToOstrel(attribute));
    }
    ScriptingMethodPtr ObjectVirtualMethod(ScriptingObjectPtr object, ScriptingMethodPtr method)
    {
        return FromOstrel(ostrel_api_object_virtual_method(ToOstrel(object), ToOstrel(method)));
    }
    const char* FieldName(ScriptingFieldPtr field)
    {
        return ostrel_api_field_name(ToOstrel(field));
    }
    ScriptingClassPtr FieldParent(ScriptingFieldPtr field)
    {
        return FromOstrel(ostrel_api_field_parent(ToOstrel(field)));
    }
    ScriptingTypePtr FieldType(ScriptingFieldPtr field)
    {
        return FromOstrel(ostrel_api_field_type(ToOstrel(field)));
    }
    uint32_t FieldFlags(ScriptingFieldPtr field)
    {
        return ostrel_api_field_flags(ToOstrel(field));
    }
    int32_t FieldOffset(ScriptingFieldPtr field)
    {
        return ostrel_api_field_offset(ToOstrel(field));
    }
    bool FieldHasAttribute(ScriptingFieldPtr field, ScriptingClassPtr attribute)
    {
        return ostrel_api_field_has_attribute(ToOstrel(field), ToOstrel(attribute));
    }
    int TypeKind(ScriptingTypePtr type)
    {
        return ostrel_api_type_kind(ToOstrel(type));
    }
    ScriptingClassPtr TypeClass(ScriptingTypePtr type)
    {
        return FromOstrel(ostrel_api_type_class(ToOstrel(type)));
    }
    const char* TypeName(ScriptingTypePtr type)
    {
        return ostrel_api_type_name(ToOstrel(type));
    }
    bool TypeIsByRef(ScriptingTypePtr type)
    {
        return ostrel_api_type_is_byref(ToOstrel(type));
    }

    // Both conditions are needed: a by-reference type without the attribute bit is an ordinary
    // reference parameter and gives false, and the bit on a by-value type is ignored.
    bool TypeIsOutParameter(ScriptingTypePtr type)
    {
        return ostrel_api_type_is_byref(ToOstrel(type)) && (ostrel_api_type_attrs(ToOstrel(type)) & 0x2) != 0;
    }

    // ---- objects, invocation, exceptions ------------------------------------------------------------

    ScriptingClassPtr ObjectClass(ScriptingObjectPtr object)
    {
        return FromOstrel(ostrel_api_object_class(ToOstrel(object)));
    }
    void* ObjectUnbox(ScriptingObjectPtr object)
    {
        return ostrel_api_object_unbox(ToOstrel(object));
    }

    // Only asks for the object; running its constructor is a separate step, through
    // ConstructObject or NewObjectConstructed.
    ScriptingObjectPtr NewObject(ScriptingClassPtr klass)
    {
        ScriptingObjectPtr result = nullptr;
        ostrel_api_store_reference(&result, ostrel_api_new_object(ToOstrel(klass)));
        return result;
    }

    // The object is returned even when its constructor threw, so success must be judged by the
    // exception slot and not by a non-null result. If the allocation gives null, no constructor
    // runs and the slot isn't written here.
    ScriptingObjectPtr NewObjectConstructed(ScriptingClassPtr klass, ScriptingExceptionPtr* exception)
    {
        ScriptingObjectPtr object = NewObject(klass);
        if (object != nullptr)
            ostrel_api_object_construct(ToOstrel(object), ToOstrel(exception));
        return object;
    }

    // For objects from NewObject. Unlike NewObjectConstructed, it has no null check on the object.
    void ConstructObject(ScriptingObjectPtr object, ScriptingExceptionPtr* exception)
    {
        ostrel_api_object_construct(ToOstrel(object), ToOstrel(exception));
    }

    // Only the lowest bit of convertArguments counts: 1 and 3 take the converting path, 0 and 2
    // the direct one. The converting path reads the argument memory as object pointers and passes
    // their count. The direct path passes no count, so the caller must supply exactly the
    // arguments the method declares, in the form the runtime expects.
    ScriptingObjectPtr InvokeMethod(ScriptingMethodPtr method, ScriptingObjectPtr target, ScriptingArguments& arguments,
        ScriptingExceptionPtr* exception, int convertArguments)
    {
        ScriptingObjectPtr result = nullptr;
        if (convertArguments & 1)
            ostrel_api_store_reference(&result,
                ostrel_api_invoke_convert_args(ToOstrel(method), ToOstrel(target),
                    reinterpret_cast<OstrelObject**>(arguments.InMemoryArguments()), arguments.GetCount(),
                    ToOstrel(exception)));
        else
            ostrel_api_store_reference(&result,
                ostrel_api_invoke(ToOstrel(method), ToOstrel(target), arguments.InMemoryArguments(),
                    ToOstrel(exception)));
        return result;
    }

    // Any return value is dropped; use InvokeMethod when it is needed.
    void InvokeMethodWithoutArguments(ScriptingMethodPtr method, ScriptingObjectPtr target,
        ScriptingExceptionPtr* exception)
    {
        ostrel_api_invoke_parameterless(ToOstrel(method), ToOstrel(target), ToOstrel(exception));
    }

    // Fills the caller's storage, which InvokePrepared and GetPreparedCallRunner then read, so it
    // has to come first. Check the result before running the call.
    bool PrepareMethodWithoutArguments(ScriptingMethodPtr method, ScriptingObjectPtr target,
        ScriptingPreparedCall* call)
    {
        return ostrel_api_prepare_parameterless(ToOstrel(method), ToOstrel(target),
            reinterpret_cast<OstrelPreparedCall*>(call->storage));
    }

    // The call is taken as const, so one preparation can serve repeated runs without being filled
    // again.
    void InvokePrepared(const ScriptingPreparedCall& call, ScriptingExceptionPtr* exception)
    {
        ostrel_api_invoke_prepared(reinterpret_cast<const OstrelPreparedCall*>(call.storage), ToOstrel(exception));
    }

    PreparedCallRunner GetPreparedCallRunner(const ScriptingPreparedCall& call)
    {
        // With storage at offset 0, the address of a ScriptingPreparedCall is also the address of
        // the runtime's prepared call, so the runner can be given either.
        static_assert(offsetof(ScriptingPreparedCall, storage) == 0, "the runner reads the storage");
        return ostrel_api_prepared_call_runner(reinterpret_cast<const OstrelPreparedCall*>(call.storage));
    }

    void RaiseException(ScriptingExceptionPtr exception)
    {
        ScriptingExceptionPtr stored = nullptr;
        ostrel_api_store_reference(&stored, ToOstrel(exception));
        ostrel_api_raise_exception(ToOstrel(stored));
    }

    // Builds the exception and returns it without raising it; pass it to RaiseException for that.
    ScriptingExceptionPtr ExceptionFromNameMessage(ScriptingImagePtr image, const char* namespaze, const char* name,
        const char* message)
    {
        ScriptingExceptionPtr result = nullptr;
        ostrel_api_store_reference(&result,
            ostrel_api_exception_from_name_msg(ToOstrel(image), namespaze, name, message));
        return result;
    }

    ScriptingExceptionPtr NewArgumentNullException(const char* parameterName)
    {
        ScriptingExceptionPtr result = nullptr;
        ostrel_api_store_reference(&result, ostrel_api_new_argument_null(parameterName));
        return result;
    }

    // ---- strings ------------------------------------------------------------------------------------

    ScriptingStringPtr NewString(const char* utf8)
    {
        return FromOstrel(ostrel_api_new_string_wrapper(utf8));
    }
    ScriptingStringPtr NewStringWithLength(const char* utf8, int32_t length)
    {
        // A negative length becomes 0. Cast directly, -1 would ask for 4294967295 bytes.
        return FromOstrel(ostrel_api_new_string_len(utf8, length > 0 ? uint32_t(length) : 0u));
    }
    // The characters are UTF-16 units and their count comes from StringLength. Neither function
    // checks for a null string, so callers must.
    const char16_t* StringChars(ScriptingStringPtr string)
    {
        return ostrel_api_string_chars(ToOstrel(string));
    }
    int32_t StringLength(ScriptingStringPtr string)
    {
        return ostrel_api_string_length(ToOstrel(string));
    }

    // A null string and an empty one both give an empty result, so callers that must tell them
    // apart have to test the pointer themselves.
    core::string StringToUTF8(ScriptingStringPtr string)
    {
        if (string == nullptr)
            return core::string(kMemString);
        int32_t length = ostrel_api_string_length(ToOstrel(string));
        const char16_t* chars = ostrel_api_string_chars(ToOstrel(string));
        if (length <= 0)
            return core::string(kMemString);
        // Up to 499 units convert on the stack; longer strings through a temporary block.
        size_t capacity = 4 * size_t(length);
        // ConvertUTF16ToUTF8 gets no buffer size, so the capacity has to cover the worst case
        // beforehand. UTF-8 needs at most 3 bytes per UTF-16 unit, and 4 are reserved: 499 units
        // ask for 1996 bytes and still fit on the stack.
        char stackBuffer[kStringToUTF8StackBytes];
        char* buffer = capacity <= sizeof(stackBuffer)
            ? stackBuffer
            : static_cast<char*>(MallocWithLabel(capacity, kMemTempAlloc, 1, __FILE__, __LINE__));
        const size_t written = ConvertUTF16ToUTF8(chars, size_t(length), buffer);
        // Built from the written byte count and not up to a terminator, so zero characters inside
        // the string survive. It must exist before the buffer is freed below.
        core::string result(buffer, written, kMemString);
        // Comparing the pointers tells which buffer was used. The label must be the one the block
        // was allocated with.
        if (buffer != stackBuffer)
            FreeWithLabel(buffer, kMemTempAlloc);
        return result;
    }

    // Accepts a null slot as well as a slot that holds null; both end as an empty string.
    core::string StringRefToUTF8(ScriptingStringPtr* string)
    {
        ScriptingStringPtr value = string != nullptr ? *string : nullptr;
        return StringToUTF8(value);
    }

    // Hands over the managed string's own character pointer and copies nothing here, so keep the
    // string alive while out is in use. Null is passed on as a null pointer with length 0.
    void BorrowStringChars(ScriptingStringPtr string, UTF16String& out)
    {
        if (string == nullptr)
            out.BorrowString(nullptr, 0);
        else
            out.BorrowString(reinterpret_cast<const uint16_t*>(ostrel_api_string_chars(ToOstrel(string))),
                ostrel_api_string_length(ToOstrel(string)));
    }

    // ---- arrays -------------------------------------------------------------------------------------

    ScriptingArrayPtr NewArray(ScriptingClassPtr elementClass, int32_t, intptr_t length)
    {
        // The unnamed 32-bit argument is ignored, as the runtime takes the element size from the
        // class. The length must not be negative, because the unsigned cast would turn -1 into the
        // largest possible length.
        ScriptingArrayPtr result = nullptr;
        ostrel_api_store_reference(&result, ostrel_api_new_array(ToOstrel(elementClass), uintptr_t(length)));
        return result;
    }
    ScriptingClassPtr ArrayClassOf(ScriptingClassPtr elementClass)
    {
        return FromOstrel(ostrel_api_array_class_of(ToOstrel(elementClass)));
    }
    // Expects the array's class and not the element's; ArrayClassOf leads from the second to the
    // first.
    int32_t ArrayElementSize(ScriptingClassPtr arrayClass)
    {
        return ostrel_api_array_element_size(ToOstrel(arrayClass));
    }
    intptr_t ArrayLength(ScriptingArrayPtr array)
    {
        return array != nullptr ? intptr_t(ostrel_api_array_length(ToOstrel(array))) : 0;
    }
    // Null counts as an empty array, as in ArrayLength. The result keeps the low 32 bits only, so
    // use ArrayLength where an array may have more than 4294967295 elements.
    uint32_t ArrayLength32(ScriptingArrayPtr array)
    {
        return array != nullptr ? uint32_t(ostrel_api_array_length(ToOstrel(array))) : 0u;
    }
    // For callers that have already tested the array: it skips the null check and passes the
    // pointer straight on.
    uint32_t ArrayLength32NotNull(ScriptingArrayPtr array)
    {
        return uint32_t(ostrel_api_array_length(ToOstrel(array)));
    }

    // ---- GC handles and collector -------------------------------------------------------------------

    ScriptingObjectPtr GCHandleTarget(uint32_t handle)
    {
        return FromOstrel(ostrel_api_gchandle_target(handle));
    }

    // A null pointer and the value 0xFFFFFFFF both mean that there is nothing to free. *handle
    // keeps its old value, so the caller must overwrite it before the variable can be passed here
    // again.
    void GCHandleFree(uint32_t* handle)
    {
        if (handle != nullptr && *handle != 0xFFFFFFFFu)
            ostrel_api_gchandle_free(*handle);
    }

    void GCCollect()
    {
        // Nothing to collect before the runtime starts (and the collector is not set up yet).
        if (ostrel_api_is_initialized())
            ostrel_api_gc_collect(0);
    }
    // This backend does no work ahead of a full collection and reports 0.
    int GCBeforeFullCollect()
    {
        return 0;
    }
    int64_t GCUsedSize()
    {
        return ostrel_api_gc_used_size();
    }
    int64_t GCHeapSize()
    {
        return ostrel_api_gc_heap_size();
    }
    bool GCIsIncremental()
    {
        return ostrel_api_gc_is_incremental();
    }
    void GCSetTimeSlice(int64_t nanoseconds)
    {
        ostrel_api_gc_set_time_slice(nanoseconds);
    }
    int64_t GCGetTimeSlice()
    {
        return ostrel_api_gc_get_time_slice();
    }
    bool GCCollectStep()
    {
        return ostrel_api_gc_collect_step();
    }

    // ---- custom attributes --------------------------------------------------------------------------

    ScriptingCustomAttrsPtr CustomAttrsOfClass(ScriptingClassPtr klass)
    {
        // The info pointers from this function and its method and field counterparts are queried
        // with CustomAttrsHas, CustomAttrsGetAttribute and CustomAttrsToArray, and given back with
        // CustomAttrsFree.
        return FromOstrel(ostrel_api_custom_attrs_of_class(ToOstrel(klass)));
    }
    ScriptingCustomAttrsPtr CustomAttrsOfMethod(ScriptingMethodPtr method)
    {
        return FromOstrel(ostrel_api_custom_attrs_of_method(ToOstrel(method)));
    }
    ScriptingCustomAttrsPtr CustomAttrsOfField(ScriptingFieldPtr field)
    {
        return FromOstrel(ostrel_api_custom_attrs_of_field(ToOstrel(field)));
    }
    bool CustomAttrsHas(ScriptingCustomAttrsPtr info, ScriptingClassPtr attribute)
    {
        return ostrel_api_custom_attrs_has(ToOstrel(info), ToOstrel(attribute));
    }
    ScriptingObjectPtr CustomAttrsGetAttribute(ScriptingCustomAttrsPtr info, ScriptingClassPtr attribute)
    {
        return FromOstrel(ostrel_api_custom_attrs_get(ToOstrel(info), ToOstrel(attribute)));
    }
    ScriptingArrayPtr CustomAttrsToArray(ScriptingCustomAttrsPtr info)
    {
        return FromOstrel(ostrel_api_custom_attrs_array(ToOstrel(info)));
    }
    // The last call for an info pointer; fetch what is needed from it before this.
    void CustomAttrsFree(ScriptingCustomAttrsPtr info)
    {
        ostrel_api_custom_attrs_free(ToOstrel(info));
    }

    // ---- threads and walks --------------------------------------------------------------------------

    ScriptingThreadPtr ThreadAttach(ScriptingDomainPtr domain)
    {
        return FromOstrel(ostrel_api_thread_attach(ToOstrel(domain)));
    }
    bool IsCurrentThreadAttached()
    {
        // Asks about the calling thread only; a thread without a runtime thread object counts as
        // not attached.
        return ostrel_api_current_thread() != nullptr;
    }

    // Opens a walk: the caller then names starting points with LivenessFromRoot and
    // LivenessFromStatics, and closes it with LivenessEnd. Found objects arrive through report,
    // together with userData. The two world callbacks go to the runtime unchanged.
    ScriptingLivenessState* LivenessBegin(ScriptingClassPtr filter, int maxCount, ScriptingLivenessReport report,
        void* userData, ScriptingWorldCallback stopWorld, ScriptingWorldCallback startWorld)
    {
        ScriptingLivenessState* state = LUDEX_NEW(ScriptingLivenessState, kMemScriptingNativeRuntime)();
        // The callback and its data are filled in before the runtime learns of the state, so a
        // report can't meet unset fields.
        state->report = report;
        state->userData = userData;
        state->walk = ostrel_api_liveness_begin(ToOstrel(filter), maxCount, ReportLiveObjects, state, stopWorld,
            startWorld);
        return state;
    }
    void LivenessFromRoot(ScriptingObjectPtr root, ScriptingLivenessState* state)
    {
        ostrel_api_liveness_from_root(ToOstrel(root), state->walk);
    }
    void LivenessFromStatics(ScriptingLivenessState* state)
    {
        ostrel_api_liveness_from_statics(state->walk);
    }

    // Null is accepted and ignored. The runtime's walk ends first because it still holds the
    // state's address as its user data; only then is the state deleted, under the label it was
    // allocated with.
    void LivenessEnd(ScriptingLivenessState* state)
    {
        if (state == nullptr)
            return;
        ostrel_api_liveness_end(state->walk);
        LUDEX_DELETE(state, kMemScriptingNativeRuntime);
    }

    // ---- internal calls -----------------------------------------------------------------------------

    void RegisterInternalCall(const char* name, const void* function)
    {
        // Hooks run before the runtime learns of the call, in the order they were added. They get
        // copies of the name and function pointers, so they can observe a registration but not
        // replace what is registered. Indexing stays valid when a hook adds another and the list's
        // storage moves.
        InternalCallHookList& hooks = HookList();
        for (size_t i = 0; i < hooks.size(); ++i)  // size re-read: a hook added meanwhile runs too
            hooks[i](name, function);
        ostrel_api_add_internal_call(name, function);
    }

    // Duplicates aren't filtered: a hook added twice runs twice for each registration. Calls
    // registered earlier are not replayed for a new hook.
    void AddInternalCallHook(InternalCallHook hook)
    {
        HookList().push_back(hook);
    }
    // Returns the live list, so changes made through it affect the next RegisterInternalCall.
    InternalCallHookList& GetInternalCallHookList()
    {
        return HookList();
    }

    // The profiler entry points are empty in this backend: callbacks passed to them are not kept,
    // and so are never called.
    void ProfilerInstall(void*, void (*)(void*)) {}
    void ProfilerInstallGC(void (*)(void*, int, int), void (*)(void*, int64_t)) {}
    void ProfilerSetEvents(int) {}
}
