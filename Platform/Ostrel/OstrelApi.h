// The C interface of the Ostrel managed runtime (ostrel_api_*), used by the scripting backend,
// and the operations compiled managed code calls (ostrel_aot_*).
#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/Ostrel/OstrelTypes.h"

typedef ostrel::Object OstrelObject;
typedef ostrel::Object OstrelException;
typedef ostrel::ArrayHeader OstrelArray;
typedef ostrel::String OstrelString;
typedef ostrel::Class OstrelClass;
typedef ostrel::Method OstrelMethod;
typedef ostrel::Field OstrelField;
typedef ostrel::Type OstrelType;
typedef ostrel::Image OstrelImage;
typedef ostrel::Image OstrelAssembly;
typedef ostrel::Object OstrelThread;
struct OstrelDomain;
struct OstrelCustomAttrInfo;
struct OstrelLivenessState;

typedef void (*OstrelLivenessReport)(OstrelObject** objects, int count, void* userData);
typedef void (*OstrelWorldCallback)();

// Start-up settings, handed over before ostrel_api_init.
void ostrel_api_set_command_line(int argc, const char* const* argv);
void ostrel_api_set_config_dir(const char* path);
void ostrel_api_set_data_dir(const char* path);
void ostrel_api_set_debugger_options(const char* options);
// The TLS function table the runtime's secure sockets call by position (null: none).
void ostrel_api_set_tls_interface(const void* table);
const void* ostrel_api_get_tls_interface();
const char* ostrel_api_get_config_dir();
const char* ostrel_api_get_data_dir();
int ostrel_api_get_command_line_count();

// Start and shutdown. ostrel_api_init runs once, on the main thread, before any other operation;
// that thread is attached to the runtime.
bool ostrel_api_init(const char* domainName);
// The name of the application configuration, set after ostrel_api_init.
void ostrel_api_set_config(const char* name);
// Shutdown collects, runs the pending finalisers and joins the runtime's threads, so that none
// is left running into the engine's memory clean-up.
void ostrel_api_shutdown();
// Runs the pending finalisers and joins the runtime's threads without a collection (no thread is
// stopped), for a process that ends without shutting the runtime down.
void ostrel_api_stop_threads();
bool ostrel_api_is_initialized();
OstrelDomain* ostrel_api_domain();

// Assemblies and images.
OstrelAssembly* ostrel_api_find_assembly(const char* name);
OstrelImage* ostrel_api_assembly_image(OstrelAssembly* assembly);
OstrelImage* ostrel_api_corlib_image();
// Every loaded image, the corlib first.
int32_t ostrel_api_image_count();
OstrelImage* ostrel_api_image_at(int32_t index);
const char* ostrel_api_image_name(OstrelImage* image);
int32_t ostrel_api_image_class_count(OstrelImage* image);
OstrelClass* ostrel_api_image_class_at(OstrelImage* image, int32_t index);

// Classes.
OstrelClass* ostrel_api_find_class(OstrelImage* image, const char* namespaze, const char* name);
OstrelImage* ostrel_api_class_image(OstrelClass* klass);
const char* ostrel_api_class_assembly_name(OstrelClass* klass);
const char* ostrel_api_class_name(OstrelClass* klass);
const char* ostrel_api_class_namespace(OstrelClass* klass);
OstrelClass* ostrel_api_class_parent(OstrelClass* klass);
OstrelClass* ostrel_api_class_declaring_class(OstrelClass* klass);
bool ostrel_api_class_is_subclass_of(OstrelClass* klass, OstrelClass* base, bool checkInterfaces);
bool ostrel_api_class_has_ancestor(OstrelClass* klass, OstrelClass* ancestor);
bool ostrel_api_class_is_value_type(OstrelClass* klass);
bool ostrel_api_class_is_enum(OstrelClass* klass);
bool ostrel_api_class_is_interface(OstrelClass* klass);
int32_t ostrel_api_class_is_abstract(OstrelClass* klass);
bool ostrel_api_class_is_generic(OstrelClass* klass);
bool ostrel_api_class_is_generic_instance(OstrelClass* klass);
uint32_t ostrel_api_class_attribute_flags(OstrelClass* klass);
int32_t ostrel_api_class_instance_size(OstrelClass* klass);
int32_t ostrel_api_class_value_size(OstrelClass* klass, uint32_t* align);
OstrelType* ostrel_api_class_type(OstrelClass* klass);
OstrelObject* ostrel_api_type_object(OstrelType* type);
OstrelClass* ostrel_api_class_from_type_object(OstrelObject* typeObject);
OstrelClass* ostrel_api_class_from_type(OstrelType* type);
OstrelClass* ostrel_api_class_element_type(OstrelClass* klass);
OstrelClass* ostrel_api_class_enum_underlying(OstrelClass* klass);
OstrelMethod* ostrel_api_class_next_method(OstrelClass* klass, void** iterator);
OstrelField* ostrel_api_class_next_field(OstrelClass* klass, void** iterator);
OstrelClass* ostrel_api_class_next_nested_type(OstrelClass* klass, void** iterator);
OstrelField* ostrel_api_class_find_field(OstrelClass* klass, const char* name);
bool ostrel_api_class_has_attribute(OstrelClass* klass, OstrelClass* attribute);
void ostrel_api_class_set_user_data(OstrelClass* klass, void* userData);
int32_t ostrel_api_class_user_data_offset();
OstrelClass* ostrel_api_class_generic_argument(OstrelClass* klass, int32_t index);

// Methods, fields and types.
const char* ostrel_api_method_name(OstrelMethod* method);
OstrelClass* ostrel_api_method_class(OstrelMethod* method);
int32_t ostrel_api_method_param_count(OstrelMethod* method);
OstrelType* ostrel_api_method_param_type(OstrelMethod* method, int32_t index);
OstrelType* ostrel_api_method_return_type(OstrelMethod* method);
bool ostrel_api_method_is_instance(OstrelMethod* method);
bool ostrel_api_method_is_generic(OstrelMethod* method);
bool ostrel_api_method_is_inflated(OstrelMethod* method);
uint32_t ostrel_api_method_flags(OstrelMethod* method);
bool ostrel_api_method_has_attribute(OstrelMethod* method, OstrelClass* attribute);
OstrelMethod* ostrel_api_object_virtual_method(OstrelObject* object, OstrelMethod* method);
const char* ostrel_api_field_name(OstrelField* field);
OstrelClass* ostrel_api_field_parent(OstrelField* field);
OstrelType* ostrel_api_field_type(OstrelField* field);
uint32_t ostrel_api_field_flags(OstrelField* field);
int32_t ostrel_api_field_offset(OstrelField* field);
bool ostrel_api_field_has_attribute(OstrelField* field, OstrelClass* attribute);
void ostrel_api_field_static_get_value(OstrelField* field, void* value);
void ostrel_api_field_static_set_value(OstrelField* field, const void* value);
int ostrel_api_type_kind(OstrelType* type);
OstrelClass* ostrel_api_type_class(OstrelType* type);
// Formatted name of a type; the text lives as long as the runtime.
const char* ostrel_api_type_name(OstrelType* type);
bool ostrel_api_type_is_byref(OstrelType* type);
uint32_t ostrel_api_type_attrs(OstrelType* type);

// Objects, invocation and exceptions.
OstrelClass* ostrel_api_object_class(OstrelObject* object);
void* ostrel_api_object_unbox(OstrelObject* object);
OstrelObject* ostrel_api_new_object(OstrelClass* klass);
void ostrel_api_object_construct(OstrelObject* object, OstrelException** exception);
OstrelObject* ostrel_api_value_box(OstrelClass* klass, const void* value);
OstrelObject* ostrel_api_invoke(OstrelMethod* method, void* target, void** args, OstrelException** exception);
// ostrel_api_invoke for a method without parameters, its result dropped: the per-frame call path.
void ostrel_api_invoke_parameterless(OstrelMethod* method, OstrelObject* target, OstrelException** exception);
// A parameterless call resolved ahead (class initialiser run, target checked, interface slot and
// value-type self found), for a caller that makes the same call every frame. The self comes first:
// callers fetch it ahead.
struct OstrelPreparedCall
{
    void* self;
    ostrel::InvokerFn invoker;
    OstrelMethod* method;
};
// Fills `call`; false when the call cannot be resolved ahead (parameters, a missing target, an
// unfinished class initialiser, no implementation of an interface method): such a call goes
// through ostrel_api_invoke_parameterless, which reports the fault.
bool ostrel_api_prepare_parameterless(OstrelMethod* method, OstrelObject* target, OstrelPreparedCall* call);
// Runs a prepared call; exceptions go to the slot as with ostrel_api_invoke.
void ostrel_api_invoke_prepared(const OstrelPreparedCall* call, OstrelException** exception);
// Runs the prepared call at `call` (read before it runs); returns the exception it raised, or null.
void* ostrel_api_run_prepared(const void* call);
// ostrel_api_run_prepared or, for a call it can make with one call less (an instance method of a
// class, without a result), a runner that enters the method's frame itself.
typedef void* (*OstrelPreparedCallRunner)(const void* call);
OstrelPreparedCallRunner ostrel_api_prepared_call_runner(const OstrelPreparedCall* call);
OstrelObject* ostrel_api_invoke_convert_args(OstrelMethod* method, void* target, OstrelObject** args, int count,
    OstrelException** exception);
[[noreturn]] void ostrel_api_raise_exception(OstrelException* exception);
OstrelException* ostrel_api_exception_from_name_msg(OstrelImage* image, const char* namespaze, const char* name,
    const char* message);
OstrelException* ostrel_api_new_argument_null(const char* argumentName);
void ostrel_api_store_reference(void* slot, OstrelObject* value);

// Strings.
OstrelString* ostrel_api_new_string_wrapper(const char* utf8);
OstrelString* ostrel_api_new_string_len(const char* utf8, uint32_t length);
OstrelString* ostrel_api_new_string_utf16(const char16_t* chars, int32_t length);
char16_t* ostrel_api_string_chars(OstrelString* string);
int32_t ostrel_api_string_length(OstrelString* string);

// Arrays.
OstrelArray* ostrel_api_new_array(OstrelClass* elementClass, uintptr_t length);
OstrelClass* ostrel_api_array_class_of(OstrelClass* elementClass);
int32_t ostrel_api_array_element_size(OstrelClass* arrayClass);
uintptr_t ostrel_api_array_length(OstrelArray* array);

// GC handles: 32-bit values; a weak handle's target is null once its object was collected.
uint32_t ostrel_api_gchandle_new(OstrelObject* object, bool pinned);
uint32_t ostrel_api_gchandle_new_weak(OstrelObject* object, bool trackResurrection);
OstrelObject* ostrel_api_gchandle_target(uint32_t handle);
void ostrel_api_gchandle_free(uint32_t handle);

// Collector.
void ostrel_api_gc_collect(int generation);
int64_t ostrel_api_gc_used_size();
int64_t ostrel_api_gc_heap_size();
bool ostrel_api_gc_is_incremental();
void ostrel_api_gc_set_time_slice(int64_t nanoseconds);
int64_t ostrel_api_gc_get_time_slice();
bool ostrel_api_gc_collect_step();
// Returns once the finalisers of the objects found unreachable so far have run on the finaliser
// thread. Not to be called from a finaliser.
void ostrel_api_gc_wait_for_pending_finalizers();
// The object's finaliser will not run (its owner released what it held).
void ostrel_api_gc_suppress_finalize(OstrelObject* object);
// Whether the calling thread is the runtime's finaliser thread.
bool ostrel_api_is_finalizer_thread();
// Memory that is scanned and never collected: for managed references kept in native structures.
void* ostrel_api_alloc_fixed(size_t size);
void ostrel_api_free_fixed(void* block);

// Custom attributes.
OstrelCustomAttrInfo* ostrel_api_custom_attrs_of_class(OstrelClass* klass);
OstrelCustomAttrInfo* ostrel_api_custom_attrs_of_method(OstrelMethod* method);
OstrelCustomAttrInfo* ostrel_api_custom_attrs_of_field(OstrelField* field);
bool ostrel_api_custom_attrs_has(OstrelCustomAttrInfo* info, OstrelClass* attribute);
OstrelObject* ostrel_api_custom_attrs_get(OstrelCustomAttrInfo* info, OstrelClass* attribute);
OstrelArray* ostrel_api_custom_attrs_array(OstrelCustomAttrInfo* info);
void ostrel_api_custom_attrs_free(OstrelCustomAttrInfo* info);

// Threads.
OstrelThread* ostrel_api_thread_attach(OstrelDomain* domain);
OstrelThread* ostrel_api_current_thread();
bool ostrel_api_thread_is_registered_with_collector();
// Runs entry(argument) on a new thread of the runtime's, which the runtime's shutdown joins, so that
// no such call is left running into a runtime that is gone. False when no thread could be started.
bool ostrel_api_worker_start(void (*entry)(void*), void* argument);

// Object-graph walks.
OstrelLivenessState* ostrel_api_liveness_begin(OstrelClass* filter, int maxCount, OstrelLivenessReport report,
    void* userData, OstrelWorldCallback stopWorld, OstrelWorldCallback startWorld);
void ostrel_api_liveness_from_root(OstrelObject* root, OstrelLivenessState* state);
void ostrel_api_liveness_from_statics(OstrelLivenessState* state);
void ostrel_api_liveness_end(OstrelLivenessState* state);

// Internal calls. Binding a name again replaces its function, also at call sites that used the old
// one; binding it to null unbinds it.
void ostrel_api_add_internal_call(const char* name, const void* function);

// Compiled managed code.
const void* ostrel_aot_resolve_icall(const char* name);
void ostrel_aot_run_class_init(OstrelClass* klass);
OstrelObject* ostrel_aot_new_object(OstrelClass* klass);
OstrelArray* ostrel_aot_new_array(OstrelClass* elementClass, intptr_t length);
[[noreturn]] void ostrel_aot_throw(OstrelException* exception);
[[noreturn]] void ostrel_aot_throw_null_reference();
[[noreturn]] void ostrel_aot_throw_index_out_of_range();
[[noreturn]] void ostrel_aot_throw_invalid_cast();
// A new ArrayTypeMismatchException, for a reference that an array's element class does not take.
OstrelException* ostrel_aot_new_array_type_mismatch();
// Raises ArrayTypeMismatchException unless value is null or an instance of the array's element class.
void ostrel_aot_check_array_store(OstrelArray* array, OstrelObject* value);
OstrelObject* ostrel_aot_isinst(OstrelObject* object, OstrelClass* klass);
OstrelObject* ostrel_aot_box(OstrelClass* klass, const void* value);
void* ostrel_aot_unbox_data(OstrelObject* object);
const OstrelMethod* ostrel_aot_find_interface_slot(OstrelObject* object, const OstrelMethod* interfaceMethod);
// Stores value into the reference slot when it still holds comparand; returns what the slot held.
OstrelObject* ostrel_aot_interlocked_compare_exchange_ref(OstrelObject** slot, OstrelObject* value,
    OstrelObject* comparand);
