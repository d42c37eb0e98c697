// Objects and invocation: creation, boxing, method invocation with an exception slot, raising, and
// the operations compiled managed code calls (class initialisers, allocation, throws, casts,
// interface dispatch).
#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "Platform/Ostrel/OstrelDeclare.h"
#include "Platform/Ostrel/OstrelInternal.h"

using namespace ostrel;

// ---- objects, invocation, exceptions ------------------------------------------------------------------

OstrelClass* ostrel_api_object_class(OstrelObject* object)
{
    return object->klass;
}
void* ostrel_api_object_unbox(OstrelObject* object)
{
    // The value lies directly behind the object header. Nothing checks that the object is a box,
    // so the caller has to know it.
    return reinterpret_cast<char*>(object) + sizeof(Object);
}

Object* ostrel::NewObject(Class* klass)
{
    // The initialiser check inline: most classes have none or ran it.
    if (klass->cctor != nullptr && klass->initState.load(std::memory_order_acquire) != 2)
        ostrel_aot_run_class_init(klass);
    // Only memory is provided and no constructor has run; ostrel_api_object_construct or an
    // invoked ".ctor" does that afterwards.
    return Allocate(klass, size_t(klass->instanceSize), klass->hasReferences);
}

const Method* ostrel::FindConstructor(Class* klass, Class* const* argumentClasses, int argumentCount)
{
    // Remembers the first constructor with the right number of parameters, for the case that none
    // fits by type.
    const Method* first = nullptr;
    for (const Method* method : klass->methods)
    {
        if (method->IsStatic() || int(method->params.size()) != argumentCount ||
            std::strcmp(method->name, ".ctor") != 0)
            continue;
        bool matches = true;
        for (int i = 0; i < argumentCount && matches; ++i)
        {
            Class* argument = argumentClasses[i];
            Class* param = method->params[size_t(i)].klass;
            // A null argument class fits every parameter. A value type parameter needs exactly its
            // own class, so a boxed 32-bit integer does not fit a 64-bit one, while a reference
            // parameter also takes subclasses.
            matches = argument == nullptr || argument == param ||
                (!param->IsValueType() && ostrel_api_class_is_subclass_of(argument, param, true));
        }
        // The search ends at the first fit in declaration order, even if a later constructor has
        // closer parameter types.
        if (matches)
            return method;
        if (first == nullptr)
            first = method;
    }
    // A result does not prove that the argument types fit; null means that no instance constructor
    // takes this many arguments.
    return first;
}

Object* ostrel::InvokeAbstract(const Method* method, void*, void**)
{
    // The parameters are those of a method's invoker. ThrowNew does not come back, so there is no
    // value to return.
    ThrowNew("System", "MissingMethodException",
        (std::string("Abstract method called: ") + MethodDescription(method)).c_str(), nullptr, 0);
}

OstrelObject* ostrel_api_new_object(OstrelClass* klass)
{
    // Creation can run a class initialiser and so raise a managed exception. NoThrow stands
    // between that and native callers, while ostrel_aot_new_object calls NewObject without it.
    return NoThrow([&] { return NewObject(klass); });
}

OstrelObject* ostrel_api_value_box(OstrelClass* klass, const void* value)
{
    return NoThrow([&] { return ostrel_aot_box(klass, value); });
}

static Object* ExceptionFromCpp(const std::exception& e)
{
    // Building a new exception would need memory just when there is none, so the object made
    // during ostrel_api_init and held by a handle is used.
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr)
        return ostrel_api_gchandle_target(g_Corlib.outOfMemoryHandle);
    return NewException(g_Corlib.exception, e.what());
}

// Runs `call` and returns the exception it raised (a C++ one converted), or null; `leave` runs
// first on every way out.
template<typename F, typename L>
[[gnu::always_inline]] inline static Object* CaughtBy(F&& call, L&& leave)
{
    try
    {
        call();
    }
    catch (const ManagedException& e)
    {
        // `leave` comes before the exception is read or converted, so that the conversion already
        // runs in the caller's state.
        leave();
        return e.Get();
    }
    catch (const std::exception& e)
    {
        leave();
        return ExceptionFromCpp(e);
    }
    catch (...)
    {
        leave();
        // Something that is neither a managed nor a standard exception cannot be turned into an
        // object. It travels on, but only after `leave` has restored the state.
        throw;
    }
    leave();
    return nullptr;
}

// The result of `call`, or null with the exception it raised in the slot (cleared first).
template<typename F>
[[gnu::always_inline]] inline static Object* Guarded(OstrelException** exception, F&& call)
{
    // Cleared up front, so after a successful call the slot never shows an exception from an
    // earlier one.
    if (exception != nullptr)
        *exception = nullptr;
    Object* result = nullptr;
    // If the call throws, `result` is never assigned and stays null. With a null slot the
    // exception is dropped, and the caller cannot tell that from a call that returned null.
    Object* thrown = CaughtBy([&] { result = call(); }, [] {});
    if (thrown != nullptr && exception != nullptr)
        ostrel_api_store_reference(exception, thrown);
    return result;
}

[[gnu::always_inline]] inline static Object* InvokeUnguarded(Method* method, void* target, void** args)
{
    // Taken before dispatch: the initialiser that runs is that of the class declaring the method,
    // not of the target's class. State 2 means it has finished.
    Class* owner = method->klass;
    if (owner->cctor != nullptr && owner->initState.load(std::memory_order_acquire) != 2)
        ostrel_aot_run_class_init(owner);
    void* self = nullptr;
    if (!method->IsStatic())
    {
        // Has to precede the dispatch below, which reads the object's class.
        if (target == nullptr)
            ostrel_aot_throw_null_reference();
        Object* object = static_cast<Object*>(target);
        // Only abstract methods are dispatched here. A virtual method with a body runs exactly as
        // passed in, so a caller that wants the override asks ostrel_api_object_virtual_method
        // first.
        if (method->IsAbstract())
            method = const_cast<Method*>(ostrel_aot_find_interface_slot(object, method));
        // Uses the class of the method found by dispatch, so it must follow it: an interface
        // method can end up in a value type, whose code expects the address of the data and not of
        // the box.
        self = method->klass->IsValueType() ? ostrel_api_object_unbox(object) : target;
    }
    return method->invoker(method, self, args);
}

OstrelObject* ostrel_api_invoke(OstrelMethod* method, void* target, void** args, OstrelException** exception)
{
    return Guarded(exception, [&] { return InvokeUnguarded(method, target, args); });
}

void ostrel_api_invoke_parameterless(OstrelMethod* method, OstrelObject* target, OstrelException** exception)
{
    Guarded(exception, [&]() -> Object* {
        // The arguments are passed on as null, so a method that expects some must be refused
        // before it reads them.
        if (!method->params.empty())
            ThrowNew("System", "ArgumentException", "Parameter count mismatch.", nullptr, 0);
        return InvokeUnguarded(method, target, nullptr);
    });
}

bool ostrel_api_prepare_parameterless(OstrelMethod* method, OstrelObject* target, OstrelPreparedCall* call)
{
    // False means the call cannot be prepared and ostrel_api_invoke_parameterless has to be used,
    // which reports the exact error. `*call` is written only on success.
    if (!method->params.empty())
        return false;
    Class* owner = method->klass;
    // The initialiser is not run here, as it may raise an exception; the method can be prepared
    // once an ordinary call has run it.
    if (owner->cctor != nullptr && owner->initState.load(std::memory_order_acquire) != 2)
        return false;
    void* self = nullptr;
    if (!method->IsStatic())
    {
        if (target == nullptr)
            return false;
        if (method->IsAbstract())
        {
            // The lookup raises an exception when the object does not implement the interface or
            // the implementation is itself abstract, while this function only answers true or
            // false.
            method = NoThrow([&] { return const_cast<Method*>(ostrel_aot_find_interface_slot(target, method)); });
            if (method == nullptr)
                return false;
        }
        // The prepared call keeps a bare pointer and takes no handle, so whoever stores it must
        // keep the target alive for as long as it is used.
        self = method->klass->IsValueType() ? ostrel_api_object_unbox(target) : target;
    }
    *call = OstrelPreparedCall{self, method->invoker, method};
    return true;
}

void ostrel_api_invoke_prepared(const OstrelPreparedCall* call, OstrelException** exception)
{
    // None of the checks are repeated. Null arguments are fine because
    // ostrel_api_prepare_parameterless accepts only methods without parameters.
    Guarded(exception, [&] { return call->invoker(call->method, call->self, nullptr); });
}

void* ostrel_api_run_prepared(const void* call)
{
    const OstrelPreparedCall* prepared = static_cast<const OstrelPreparedCall*>(call);
    // The exception is the return value here, null when there was none, and the method's own
    // result is discarded.
    return CaughtBy([&] { prepared->invoker(prepared->method, prepared->self, nullptr); }, [] {});
}

// What the invoker of an instance method of a class without a result does, here without its call:
// the method's frame, then its body through the direct-call thunk.
static void* RunPreparedDirectly(const void* call)
{
    const OstrelPreparedCall* prepared = static_cast<const OstrelPreparedCall*>(call);
    Object* self = static_cast<Object*>(prepared->self);
    const Method* method = prepared->method;
    // FrameScope, with the caller kept in a register over the call instead of read back; the
    // frame is left before an exception is converted, as the invoker's unwinding leaves it.
    Frame* caller = t_InnermostFrame;
    // The frame lives on this function's stack and is linked to the caller's, so it has to be
    // taken off the chain before the function is left.
    Frame frame{method, caller, nullptr, 0};
    t_InnermostFrame = &frame;
    // The cast is right only for a method that takes just its object and returns nothing;
    // ostrel_api_prepared_call_runner selects this function for no other. The second lambda
    // restores the caller's frame on every exit, or t_InnermostFrame would point into a dead stack
    // frame.
    return CaughtBy([&] { reinterpret_cast<void (*)(Object*)>(method->thunk)(self); },
        [caller] { t_InnermostFrame = caller; });
}

OstrelPreparedCallRunner ostrel_api_prepared_call_runner(const OstrelPreparedCall* call)
{
    const Method* method = call->method;
    // Each condition protects the direct call: a static method has no `self`, a value type's
    // method wants the data and not an object, and a result, or a reference to one, would not fit
    // the thunk's void signature. That there are no parameters is already settled by the
    // preparation.
    const bool direct = method->thunk != nullptr && !method->IsStatic() && !method->klass->IsValueType() &&
        method->returnType.kind == kTypeVoid && !method->returnType.byref;
    return direct ? &RunPreparedDirectly : &ostrel_api_run_prepared;
}

OstrelObject* ostrel_api_invoke_convert_args(OstrelMethod* method, void* target, OstrelObject** args, int count,
    OstrelException** exception)
{
    return Guarded(exception, [&]() -> Object* {
        // A negative count turns into a huge unsigned number and fails this test too, before it
        // can size the vector.
        if (size_t(count) != method->params.size())
            ThrowNew("System", "ArgumentException", "Parameter count mismatch.", nullptr, 0);
        // The spare entry keeps the vector from being empty when there are no arguments.
        std::vector<void*> converted(size_t(count) + 1);
        for (int i = 0; i < count; ++i)
        {
            const Type& param = method->params[size_t(i)];
            Object* value = args[i];
            // A reference is passed as itself, a value as the address of the data in its box. A
            // by-reference value parameter therefore writes straight into the box the caller
            // supplied.
            if (IsReferenceKind(param.kind) && !param.byref)
                converted[size_t(i)] = value;
            else if (value == nullptr)
                ThrowNew("System", "ArgumentException", "A value type argument is null.", nullptr, 0);
            else
                converted[size_t(i)] = ostrel_api_object_unbox(value);
        }
        return InvokeUnguarded(method, target, converted.data());
    });
}

void ostrel_api_object_construct(OstrelObject* object, OstrelException** exception)
{
    // Done here as well as in ostrel_api_invoke, because a null object or a class without a
    // constructor never gets that far.
    if (exception != nullptr)
        *exception = nullptr;
    if (object == nullptr)
        return;
    // The nearest parameterless constructor: a class that declares none runs its base's. A class's
    // methods are complete before it makes objects, so the first answer is kept.
    Class* objectClass = object->klass;
    // The field has three meanings: 0 is not searched yet, 1 is searched without finding one, and
    // anything else is the address of the method. A Method is aligned to more than one byte, so 1
    // cannot be an address.
    uintptr_t found = objectClass->constructorFound.load(std::memory_order_acquire);
    if (found == 0)
    {
        found = 1;
        // `break` leaves only the loop over the methods; the `found == 1` condition then keeps the
        // search from going on to the base class.
        for (Class* klass = objectClass; klass != nullptr && found == 1; klass = klass->parent)
            for (Method* method : klass->methods)
                if (!method->IsStatic() && method->params.empty() && std::strcmp(method->name, ".ctor") == 0)
                {
                    found = reinterpret_cast<uintptr_t>(method);
                    break;
                }
        // Two threads may search at the same time, but both reach the same answer, so it does not
        // matter whose store comes last.
        objectClass->constructorFound.store(found, std::memory_order_release);
    }
    // A class without any such constructor is no error: the object stays as allocated and the slot
    // stays null.
    if (found != 1)
        ostrel_api_invoke(reinterpret_cast<Method*>(found), object, nullptr, exception);
}

void ostrel_api_raise_exception(OstrelException* exception)
{
    Throw(exception, nullptr, 0);
}

OstrelException* ostrel_api_exception_from_name_msg(OstrelImage* image, const char* namespaze, const char* name,
    const char* message)
{
    // An unknown name still gives an exception with the message, only of the general class.
    Class* klass = ostrel_api_find_class(image, namespaze, name);
    if (klass == nullptr)
        klass = g_Corlib.exception;
    return NoThrow([&] { return NewException(klass, message); });
}

OstrelException* ostrel_api_new_argument_null(const char* argumentName)
{
    // For the argument "path" the text is "Value cannot be null.", a line break and "Parameter
    // name: path"; a null or empty name leaves the first sentence alone.
    std::string message = "Value cannot be null.";
    if (argumentName != nullptr && argumentName[0] != 0)
        message += std::string("\nParameter name: ") + argumentName;
    return NoThrow([&] { return NewException(g_Corlib.argumentNull, message.c_str()); });
}

void ostrel_api_store_reference(void* slot, OstrelObject* value)
{
    *static_cast<Object**>(slot) = value;
}

// ---- compiled code ------------------------------------------------------------------------------------

void ostrel_aot_run_class_init(OstrelClass* klass)
{
    // The usual case leaves here without touching the lock.
    if (klass->cctor == nullptr || klass->initState.load(std::memory_order_acquire) == 2)
        return;
    // Holds the classes this very thread is initialising. Their state is not yet 2, and without
    // the list an initialiser that uses its own class would start itself again.
    static thread_local std::vector<Class*> running;
    if (std::find(running.begin(), running.end(), klass) != running.end())
        return;  // the initialiser itself touches its class
    // One lock serves all classes, so two threads whose initialisers need each other's classes
    // cannot block one another. It is recursive because an initialiser may trigger that of another
    // class on the same thread.
    static std::recursive_mutex initLock;
    const auto guard = LockReachably(initLock);
    // Read again under the lock: another thread may have finished or failed while this one waited.
    int state = klass->initState.load(std::memory_order_acquire);
    if (state == 2)
        return;
    // State 3 is final. An initialiser that failed is not tried again, and each later use raises a
    // new exception, this time without the original inside.
    if (state == 3)
        ThrowNew("System", "TypeInitializationException",
            (std::string("The type initializer for '") + klass->fullName.data() + "' threw an exception.").c_str(),
            nullptr, 0);
    running.push_back(klass);
    try
    {
        klass->cctor();
    }
    catch (const ManagedException& e)
    {
        // The class is taken off the list and marked as failed before the wrapper is made, so that
        // whatever the creation runs already finds the final state.
        running.pop_back();
        klass->initState.store(3, std::memory_order_release);
        Object* wrapper = NewException(g_Corlib.typeInitialization,
            (std::string("The type initializer for '") + klass->fullName.data() + "' threw an exception.").c_str());
        // The original exception stays reachable through the wrapper, on the first failure only.
        static_cast<Exception*>(wrapper)->_innerException = static_cast<Exception*>(e.Get());
        Throw(wrapper, nullptr, 0);
    }
    running.pop_back();
    // Published only after the initialiser has returned. The release pairs with the acquire loads
    // in the quick checks, so a thread that reads 2 also sees the static fields written by the
    // initialiser.
    klass->initState.store(2, std::memory_order_release);
}

OstrelObject* ostrel_aot_new_object(OstrelClass* klass)
{
    return NewObject(klass);
}

OstrelArray* ostrel_aot_new_array(OstrelClass* elementClass, intptr_t length)
{
    // Must come before the conversion to unsigned, where -1 would become the largest possible
    // length.
    if (length < 0)
        Throw(NewException(g_Corlib.overflow, "Arithmetic operation resulted in an overflow."), nullptr, 0);
    return NewArray(elementClass, uintptr_t(length));
}

void ostrel_aot_throw(OstrelException* exception)
{
    Throw(exception, nullptr, 0);
}

void ostrel_aot_throw_null_reference()
{
    Throw(NewException(g_Corlib.nullReference, "Object reference not set to an instance of an object"), nullptr, 0);
}

void ostrel_aot_throw_index_out_of_range()
{
    Throw(NewException(g_Corlib.indexOutOfRange, "Index was outside the bounds of the array."), nullptr, 0);
}

void ostrel_aot_throw_invalid_cast()
{
    Throw(NewException(g_Corlib.invalidCast, "Specified cast is not valid."), nullptr, 0);
}

OstrelObject* ostrel_aot_isinst(OstrelObject* object, OstrelClass* klass)
{
    if (object == nullptr || klass == nullptr)
        return nullptr;
    // The object itself is the positive answer, so a caller can test and cast in one step; null is
    // an instance of nothing.
    return ostrel_api_class_is_subclass_of(object->klass, klass, true) ? object : nullptr;
}

OstrelException* ostrel_aot_new_array_type_mismatch()
{
    // This class has no entry in g_Corlib and is looked up by name each time, with the general
    // exception class as the fallback.
    Class* klass = ostrel_api_find_class(ostrel_api_corlib_image(), "System", "ArrayTypeMismatchException");
    return static_cast<OstrelException*>(NewException(klass != nullptr ? klass : g_Corlib.exception,
        "Attempted to access an element as a type incompatible with the array."));
}

void ostrel_aot_check_array_store(OstrelArray* array, OstrelObject* value)
{
    // Null may be stored in an array of any reference type.
    if (value == nullptr || array == nullptr)
        return;
    Class* element = array->klass->elementClass;
    // An array can be seen through a base type: a string array passed as an object array must
    // still refuse a boxed integer, so the check uses the array's real element class.
    if (element != nullptr && ostrel_aot_isinst(value, element) == nullptr)
        Throw(ostrel_aot_new_array_type_mismatch(), nullptr, 0);
}

// A box of a value without references or finalizer: the value is written in place of clearing
// the object first, and the common sizes are copied inline.
static Object* BoxPlainValue(Class* klass, const void* value)
{
    const size_t size = size_t(klass->instanceSize);
    const size_t valueSize = size_t(klass->valueSize);
    void* memory;
    {
        const CollectorCall call;
        // The atomic variant promises the collector that the block holds no pointers to follow,
        // and it returns memory that is not cleared. Each byte, header and padding included, must
        // therefore be written below.
        memory = GC_MALLOC_ATOMIC(size);
    }
    if (memory == nullptr)
        return Allocate(klass, size, false);
    Object* object = static_cast<Object*>(memory);
    object->klass = klass;
    object->monitor = nullptr;
    char* data = reinterpret_cast<char*>(object) + sizeof(Object);
    switch (valueSize)
    {
        case 1: std::memcpy(data, value, 1); break;
        case 2: std::memcpy(data, value, 2); break;
        case 4: std::memcpy(data, value, 4); break;
        case 8: std::memcpy(data, value, 8); break;
        default: std::memcpy(data, value, valueSize); break;
    }
    // Clears the padding behind the value. With a 16-byte header, a 1-byte value and an instance
    // size of 24, that is 24 - 16 - 1 = 7 bytes.
    if (size > sizeof(Object) + valueSize)
        std::memset(data + valueSize, 0, size - sizeof(Object) - valueSize);
    return object;
}

OstrelObject* ostrel_aot_box(OstrelClass* klass, const void* value)
{
    // For a reference type `value` is the address of a reference, and boxing just returns the
    // object it names without allocating.
    if (!klass->IsValueType())
        return *static_cast<Object* const*>(value);
    // The quick path is limited to plain values: a block the collector does not scan must not hold
    // references, and a finalizer is left to Allocate.
    if (!klass->hasReferences && klass->finalizer == nullptr)
        return BoxPlainValue(klass, value);
    Object* object = Allocate(klass, size_t(klass->instanceSize), klass->hasReferences);
    std::memcpy(reinterpret_cast<char*>(object) + sizeof(Object), value, size_t(klass->valueSize));
    return object;
}

void* ostrel_aot_unbox_data(OstrelObject* object)
{
    return ostrel_api_object_unbox(object);
}

const OstrelMethod* ostrel_aot_find_interface_slot(OstrelObject* object, const OstrelMethod* method)
{
    const Method* target = FindOverride(object->klass, method);
    // Two kinds of mismatch are caught: FindOverride returns null for an interface that is not
    // implemented, but returns the method itself for an unrelated class, so ancestry is tested
    // separately.
    if (target == nullptr ||
        (!method->klass->IsInterface() && !ostrel_api_class_has_ancestor(object->klass, method->klass)))
        ostrel_aot_throw_invalid_cast();
    // The entry found may still have no body. The message names the method that was asked for.
    if (target->IsAbstract())
        ThrowNew("System", "MissingMethodException",
            (std::string("Abstract method called: ") + MethodDescription(method)).c_str(), nullptr, 0);
    return target;
}

OstrelObject* ostrel_aot_interlocked_compare_exchange_ref(OstrelObject** slot, OstrelObject* value,
    OstrelObject* comparand)
{
    // When the exchange fails, the builtin writes the slot's current value into `comparand`; when
    // it succeeds, `comparand` already equals the old value. Either way it is what the slot held
    // before.
    __atomic_compare_exchange_n(slot, &comparand, value, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}
