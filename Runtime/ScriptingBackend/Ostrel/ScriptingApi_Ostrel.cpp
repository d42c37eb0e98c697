// The scripting backend API over the Ostrel runtime.
#include "Runtime/ScriptingBackend/ScriptingApi.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/ScriptingBackend/ScriptingArguments.h"
#include "Runtime/ScriptingBackend/ScriptingStringConversion.h"
#include "Runtime/Utilities/TextUtil.h"

static_assert(kScriptingObjectHeaderSize == sizeof(ostrel::Object), "object header size differs from the runtime's");
static_assert(kScriptingArrayElementsOffset == sizeof(ostrel::ArrayHeader), "array element offset differs from the runtime's");

ScriptingDomainPtr GetScriptingDomain() { return ostrel_api_domain(); }

namespace
{
    InternalCallHookList& HookList()
    {
        static InternalCallHookList* list = new InternalCallHookList(kMemDynamicArray);
        return *list;
    }
}

// ---- GC handle holder ---------------------------------------------------------------------------------

void ScriptingGCHandle::Acquire(ScriptingObjectPtr object, ScriptingGCHandleWeakness weakness)
{
    m_Weakness = weakness;
    if (object == nullptr)
    {
        m_Handle = kNoHandle;
        m_Object = nullptr;
        return;
    }
    uint32_t handle = weakness == GCHANDLE_WEAK ? ostrel_api_gchandle_new_weak(object, false)
                                                : ostrel_api_gchandle_new(object, true);
    m_Handle = handle;
    ostrel_api_store_reference(&m_Object, weakness == GCHANDLE_WEAK ? nullptr : object);
}

ScriptingObjectPtr ScriptingGCHandle::Resolve() const
{
    if (m_Weakness == GCHANDLE_STRONG)
        return m_Object;
    if (m_Handle == kNoHandle)
        return nullptr;
    return ostrel_api_gchandle_target(uint32_t(m_Handle));
}

void ScriptingGCHandle::Release()
{
    if (m_Handle != kNoHandle)
        ostrel_api_gchandle_free(uint32_t(m_Handle));
    m_Weakness = GCHANDLE_INVALID;
    m_Handle = kNoHandle;
    m_Object = nullptr;
}

namespace ScriptingApi
{
    void CopyReference(ScriptingObjectPtr* slot, ScriptingObjectPtr* out) { ostrel_api_store_reference(out, *slot); }
    void StoreReference(void* slot, ScriptingObjectPtr value) { ostrel_api_store_reference(slot, value); }

    // ---- classes ------------------------------------------------------------------------------------

    ScriptingClassPtr FindClassInImage(ScriptingImagePtr image, const char* namespaze, const char* name)
    {
        return ostrel_api_find_class(image, namespaze, name);
    }
    ScriptingImagePtr CorlibImage() { return ostrel_api_corlib_image(); }
    int32_t ImageClassCount(ScriptingImagePtr image) { return ostrel_api_image_class_count(image); }
    ScriptingClassPtr ImageClassAt(ScriptingImagePtr image, int32_t index) { return ostrel_api_image_class_at(image, index); }
    ScriptingImagePtr ClassImage(ScriptingClassPtr klass) { return ostrel_api_class_image(klass); }
    const char* ClassAssemblyName(ScriptingClassPtr klass) { return ostrel_api_class_assembly_name(klass); }
    const char* ClassName(ScriptingClassPtr klass) { return ostrel_api_class_name(klass); }
    const char* ClassNamespace(ScriptingClassPtr klass) { return ostrel_api_class_namespace(klass); }
    ScriptingClassPtr ClassParent(ScriptingClassPtr klass) { return ostrel_api_class_parent(klass); }
    ScriptingClassPtr ClassDeclaringClass(ScriptingClassPtr klass) { return ostrel_api_class_declaring_class(klass); }
    bool ClassIsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr base) { return ostrel_api_class_is_subclass_of(klass, base, true); }
    bool ClassHasAncestor(ScriptingClassPtr klass, ScriptingClassPtr ancestor) { return ostrel_api_class_has_ancestor(klass, ancestor); }
    bool ClassIsValueType(ScriptingClassPtr klass) { return ostrel_api_class_is_value_type(klass); }
    bool ClassIsEnum(ScriptingClassPtr klass) { return ostrel_api_class_is_enum(klass); }
    bool ClassIsInterface(ScriptingClassPtr klass) { return ostrel_api_class_is_interface(klass); }
    int32_t ClassIsAbstract(ScriptingClassPtr klass) { return ostrel_api_class_is_abstract(klass); }
    bool ClassIsGeneric(ScriptingClassPtr klass) { return ostrel_api_class_is_generic(klass); }
    bool ClassIsGenericInstance(ScriptingClassPtr klass) { return ostrel_api_class_is_generic_instance(klass); }
    uint32_t ClassAttributeFlags(ScriptingClassPtr klass) { return ostrel_api_class_attribute_flags(klass); }
    int32_t ClassInstanceSize(ScriptingClassPtr klass) { return ostrel_api_class_instance_size(klass); }
    int32_t ClassValueSize(ScriptingClassPtr klass) { return ostrel_api_class_value_size(klass, nullptr); }
    ScriptingTypePtr ClassGetType(ScriptingClassPtr klass) { return ostrel_api_class_type(klass); }

    ScriptingObjectPtr ClassToTypeObject(ScriptingClassPtr klass)
    {
        if (klass == nullptr)
            return nullptr;
        ScriptingTypePtr type = ostrel_api_class_type(klass);
        if (type == nullptr)
            return nullptr;
        ScriptingObjectPtr result = nullptr;
        ostrel_api_store_reference(&result, ostrel_api_type_object(type));
        return result;
    }

    ScriptingClassPtr ClassFromTypeObject(ScriptingObjectPtr typeObject)
    {
        return typeObject != nullptr ? ostrel_api_class_from_type_object(typeObject) : nullptr;
    }

    ScriptingClassPtr ClassFromType(ScriptingTypePtr type) { return ostrel_api_class_from_type(type); }
    ScriptingClassPtr ClassElementClass(ScriptingClassPtr klass) { return ostrel_api_class_element_type(klass); }

    ScriptingClassPtr ClassElementType(ScriptingClassPtr klass)
    {
        if (ostrel_api_class_is_enum(klass))
            return ostrel_api_class_enum_underlying(klass);
        return ostrel_api_class_element_type(klass);
    }

    ScriptingMethodPtr ClassNextMethod(ScriptingClassPtr klass, void** iterator) { return ostrel_api_class_next_method(klass, iterator); }

    void ClassGetMethods(ScriptingClassPtr klass, dynamic_array<ScriptingMethodPtr>& out)
    {
        void* iterator = nullptr;
        while (ScriptingMethodPtr method = ostrel_api_class_next_method(klass, &iterator))
            out.push_back(method);
    }

    void ClassGetFields(ScriptingClassPtr klass, dynamic_array<ScriptingFieldPtr>& out)
    {
        void* iterator = nullptr;
        while (ScriptingFieldPtr field = ostrel_api_class_next_field(klass, &iterator))
            out.push_back(field);
    }

    void ClassGetNestedTypes(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out)
    {
        void* iterator = nullptr;
        while (ScriptingClassPtr nested = ostrel_api_class_next_nested_type(klass, &iterator))
            out.push_back(nested);
    }

    ScriptingFieldPtr ClassFindField(ScriptingClassPtr klass, const char* name) { return ostrel_api_class_find_field(klass, name); }

    ScriptingMethodPtr ClassFindMethod(ScriptingClassPtr klass, const char* name, int32_t parameterCount, int32_t searchFlags)
    {
        for (ScriptingClassPtr current = klass; current != nullptr; current = ostrel_api_class_parent(current))
        {
            void* iterator = nullptr;
            while (ScriptingMethodPtr method = ostrel_api_class_next_method(current, &iterator))
            {
                if (std::strcmp(ostrel_api_method_name(method), name) != 0)
                    continue;
                int32_t count = ostrel_api_method_param_count(method);
                if (parameterCount != -1 && count != parameterCount)
                    continue;
                if (ostrel_api_method_is_generic(method) && !ostrel_api_method_is_inflated(method))
                    continue;
                bool instance = ostrel_api_method_is_instance(method);
                if ((searchFlags & kFindMethodInstanceOnly) && !instance)
                    continue;
                if ((searchFlags & kFindMethodStaticOnly) && instance)
                    continue;
                if ((searchFlags & kFindMethodNoParameters) && count != 0)
                    continue;
                return method;
            }
            if (searchFlags & kFindMethodThisClassOnly)
                return nullptr;
        }
        return nullptr;
    }

    bool ClassHasAttribute(ScriptingClassPtr klass, ScriptingClassPtr attribute) { return ostrel_api_class_has_attribute(klass, attribute); }
    void ClassSetUserData(ScriptingClassPtr klass, void* userData) { ostrel_api_class_set_user_data(klass, userData); }
    int32_t ClassUserDataOffset() { return ostrel_api_class_user_data_offset(); }

    // ---- methods, fields, types ---------------------------------------------------------------------

    const char* MethodName(ScriptingMethodPtr method) { return ostrel_api_method_name(method); }
    ScriptingClassPtr MethodClass(ScriptingMethodPtr method) { return ostrel_api_method_class(method); }
    int32_t MethodParamCount(ScriptingMethodPtr method) { return ostrel_api_method_param_count(method); }
    ScriptingTypePtr MethodParamType(ScriptingMethodPtr method, int32_t index) { return ostrel_api_method_param_type(method, index); }
    ScriptingTypePtr MethodReturnType(ScriptingMethodPtr method) { return ostrel_api_method_return_type(method); }
    bool MethodIsInstance(ScriptingMethodPtr method) { return ostrel_api_method_is_instance(method); }
    bool MethodHasAttribute(ScriptingMethodPtr method, ScriptingClassPtr attribute) { return ostrel_api_method_has_attribute(method, attribute); }
    ScriptingMethodPtr ObjectVirtualMethod(ScriptingObjectPtr object, ScriptingMethodPtr method) { return ostrel_api_object_virtual_method(object, method); }
    const char* FieldName(ScriptingFieldPtr field) { return ostrel_api_field_name(field); }
    ScriptingClassPtr FieldParent(ScriptingFieldPtr field) { return ostrel_api_field_parent(field); }
    ScriptingTypePtr FieldType(ScriptingFieldPtr field) { return ostrel_api_field_type(field); }
    uint32_t FieldFlags(ScriptingFieldPtr field) { return ostrel_api_field_flags(field); }
    int32_t FieldOffset(ScriptingFieldPtr field) { return ostrel_api_field_offset(field); }
    bool FieldHasAttribute(ScriptingFieldPtr field, ScriptingClassPtr attribute) { return ostrel_api_field_has_attribute(field, attribute); }
    int TypeKind(ScriptingTypePtr type) { return ostrel_api_type_kind(type); }
    ScriptingClassPtr TypeClass(ScriptingTypePtr type) { return ostrel_api_type_class(type); }
    const char* TypeName(ScriptingTypePtr type) { return ostrel_api_type_name(type); }
    bool TypeIsByRef(ScriptingTypePtr type) { return ostrel_api_type_is_byref(type); }

    bool TypeIsOutParameter(ScriptingTypePtr type)
    {
        return ostrel_api_type_is_byref(type) && (ostrel_api_type_attrs(type) & 0x2) != 0;
    }

    // ---- objects, invocation, exceptions ------------------------------------------------------------

    ScriptingClassPtr ObjectClass(ScriptingObjectPtr object) { return ostrel_api_object_class(object); }
    void* ObjectUnbox(ScriptingObjectPtr object) { return ostrel_api_object_unbox(object); }

    ScriptingObjectPtr NewObject(ScriptingClassPtr klass)
    {
        ScriptingObjectPtr result = nullptr;
        ostrel_api_store_reference(&result, ostrel_api_new_object(klass));
        return result;
    }

    ScriptingObjectPtr NewObjectConstructed(ScriptingClassPtr klass, ScriptingExceptionPtr* exception)
    {
        ScriptingObjectPtr object = NewObject(klass);
        if (object != nullptr)
            ostrel_api_object_construct(object, exception);
        return object;
    }

    ScriptingObjectPtr InvokeMethod(ScriptingMethodPtr method, ScriptingObjectPtr target, ScriptingArguments& arguments,
        ScriptingExceptionPtr* exception, int convertArguments)
    {
        ScriptingObjectPtr result = nullptr;
        if (convertArguments & 1)
            ostrel_api_store_reference(&result,
                ostrel_api_invoke_convert_args(method, target,
                    reinterpret_cast<OstrelObject**>(arguments.InMemoryArguments()), arguments.GetCount(), exception));
        else
            ostrel_api_store_reference(&result, ostrel_api_invoke(method, target, arguments.InMemoryArguments(), exception));
        return result;
    }

    void RaiseException(ScriptingExceptionPtr exception)
    {
        ScriptingExceptionPtr stored = nullptr;
        ostrel_api_store_reference(&stored, exception);
        ostrel_api_raise_exception(stored);
    }

    // ---- strings ------------------------------------------------------------------------------------

    ScriptingStringPtr NewString(const char* utf8) { return ostrel_api_new_string_wrapper(utf8); }
    ScriptingStringPtr NewStringWithLength(const char* utf8, int32_t length)
    {
        return ostrel_api_new_string_len(utf8, length > 0 ? uint32_t(length) : 0u);
    }
    const char16_t* StringChars(ScriptingStringPtr string) { return ostrel_api_string_chars(string); }
    int32_t StringLength(ScriptingStringPtr string) { return ostrel_api_string_length(string); }

    core::string StringToUTF8(ScriptingStringPtr string)
    {
        if (string == nullptr)
            return core::string(kMemString);
        int32_t length = ostrel_api_string_length(string);
        const char16_t* chars = ostrel_api_string_chars(string);
        if (length <= 0)
            return core::string(kMemString);
        // Up to 499 units convert on the stack; longer strings through a temporary block.
        size_t capacity = 4 * size_t(length);
        char stackBuffer[kStringToUTF8StackBytes];
        char* buffer = capacity <= sizeof(stackBuffer) ? stackBuffer
                                                       : static_cast<char*>(MallocWithLabel(capacity, kMemTempAlloc, 1, __FILE__, __LINE__));
        size_t written = 0;
        ConvertUTF16toUTF8(chars, size_t(length), buffer, &written);
        core::string result(buffer, written, kMemString);
        if (buffer != stackBuffer)
            FreeWithLabel(buffer, kMemTempAlloc);
        return result;
    }

    core::string StringRefToUTF8(ScriptingStringPtr* string)
    {
        ScriptingStringPtr value = string != nullptr ? *string : nullptr;
        return StringToUTF8(value);
    }

    void BorrowStringChars(ScriptingStringPtr string, UTF16String& out)
    {
        if (string == nullptr)
            out.BorrowString(nullptr, 0);
        else
            out.BorrowString(reinterpret_cast<const uint16_t*>(ostrel_api_string_chars(string)), ostrel_api_string_length(string));
    }

    // ---- arrays -------------------------------------------------------------------------------------

    ScriptingArrayPtr NewArray(ScriptingClassPtr elementClass, int32_t, intptr_t length)
    {
        ScriptingArrayPtr result = nullptr;
        ostrel_api_store_reference(&result, ostrel_api_new_array(elementClass, uintptr_t(length)));
        return result;
    }
    ScriptingClassPtr ArrayClassOf(ScriptingClassPtr elementClass) { return ostrel_api_array_class_of(elementClass); }
    int32_t ArrayElementSize(ScriptingClassPtr arrayClass) { return ostrel_api_array_element_size(arrayClass); }
    intptr_t ArrayLength(ScriptingArrayPtr array) { return array != nullptr ? intptr_t(ostrel_api_array_length(array)) : 0; }
    uint32_t ArrayLength32(ScriptingArrayPtr array) { return array != nullptr ? uint32_t(ostrel_api_array_length(array)) : 0u; }
    uint32_t ArrayLength32NotNull(ScriptingArrayPtr array) { return uint32_t(ostrel_api_array_length(array)); }

    // ---- GC handles and collector -------------------------------------------------------------------

    ScriptingObjectPtr GCHandleTarget(uint32_t handle) { return ostrel_api_gchandle_target(handle); }

    void GCHandleFree(uint32_t* handle)
    {
        if (handle != nullptr && *handle != 0xFFFFFFFFu)
            ostrel_api_gchandle_free(*handle);
    }

    void GCCollect() { ostrel_api_gc_collect(0); }
    int GCBeforeFullCollect() { return 0; }
    int64_t GCUsedSize() { return ostrel_api_gc_used_size(); }
    int64_t GCHeapSize() { return ostrel_api_gc_heap_size(); }
    bool GCIsIncremental() { return ostrel_api_gc_is_incremental(); }
    void GCSetTimeSlice(int64_t nanoseconds) { ostrel_api_gc_set_time_slice(nanoseconds); }
    int64_t GCGetTimeSlice() { return ostrel_api_gc_get_time_slice(); }
    bool GCCollectStep() { return ostrel_api_gc_collect_step(); }

    // ---- custom attributes --------------------------------------------------------------------------

    ScriptingCustomAttrsPtr CustomAttrsOfClass(ScriptingClassPtr klass) { return ostrel_api_custom_attrs_of_class(klass); }
    ScriptingCustomAttrsPtr CustomAttrsOfMethod(ScriptingMethodPtr method) { return ostrel_api_custom_attrs_of_method(method); }
    bool CustomAttrsHas(ScriptingCustomAttrsPtr info, ScriptingClassPtr attribute) { return ostrel_api_custom_attrs_has(info, attribute); }
    ScriptingObjectPtr CustomAttrsGetAttribute(ScriptingCustomAttrsPtr info, ScriptingClassPtr attribute) { return ostrel_api_custom_attrs_get(info, attribute); }
    ScriptingArrayPtr CustomAttrsToArray(ScriptingCustomAttrsPtr info) { return ostrel_api_custom_attrs_array(info); }
    void CustomAttrsFree(ScriptingCustomAttrsPtr info) { ostrel_api_custom_attrs_free(info); }

    // ---- threads and walks --------------------------------------------------------------------------

    ScriptingThreadPtr ThreadAttach(ScriptingDomainPtr domain) { return ostrel_api_thread_attach(domain); }
    bool IsCurrentThreadAttached() { return ostrel_api_current_thread() != nullptr; }

    OstrelLivenessState* LivenessBegin(ScriptingClassPtr filter, int maxCount, OstrelLivenessReport report, void* userData,
        OstrelWorldCallback stopWorld, OstrelWorldCallback startWorld)
    {
        return ostrel_api_liveness_begin(filter, maxCount, report, userData, stopWorld, startWorld);
    }
    void LivenessFromRoot(ScriptingObjectPtr root, OstrelLivenessState* state) { ostrel_api_liveness_from_root(root, state); }
    void LivenessFromStatics(OstrelLivenessState* state) { ostrel_api_liveness_from_statics(state); }
    void LivenessEnd(OstrelLivenessState* state) { ostrel_api_liveness_end(state); }

    // ---- internal calls -----------------------------------------------------------------------------

    void RegisterInternalCall(const char* name, const void* function)
    {
        InternalCallHookList& hooks = HookList();
        for (size_t i = 0; i < hooks.size(); ++i)  // size re-read: a hook added meanwhile runs too
            hooks[i](name, function);
        ostrel_api_add_internal_call(name, function);
    }

    void AddInternalCallHook(InternalCallHook hook) { HookList().push_back(hook); }
    InternalCallHookList& GetInternalCallHookList() { return HookList(); }

    void ProfilerInstall(void*, void (*)(void*)) {}
    void ProfilerInstallGC(void (*)(void*, int, int), void (*)(void*, int64_t)) {}
    void ProfilerSetEvents(int) {}
}
