// The Ostrel runtime: builds classes from their declarations, allocates on the bdwgc collector,
// and answers the ostrel_api_* and ostrel_aot_* operations.
#define GC_THREADS 1
#define GC_NO_THREAD_REDIRECTS 1
#include <gc/gc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "Platform/Ostrel/OstrelDeclare.h"
#include "Platform/Ostrel/OstrelInternal.h"

struct OstrelDomain
{
    const char* name;
};

namespace ostrel
{
    namespace
    {
        const ClassDecl* g_ClassDecls = nullptr;
        const AssemblyDecl* g_AssemblyDecls = nullptr;
        const ICallSite* g_ICallSites = nullptr;

        struct Runtime
        {
            std::recursive_mutex lock;
            bool initialized = false;
            OstrelDomain domain{"OSTREL Root Domain"};
            std::string domainName;
            std::vector<Image*> images;
            std::vector<Class*> allClasses;
            std::unordered_map<std::string, const void*> internalCalls;
            std::unordered_map<const Type*, std::string> typeNames;
            int64_t timeSliceNs = 0;
        };

        Runtime& R()
        {
            static Runtime* runtime = new Runtime();  // never destroyed: threads may outlive statics
            return *runtime;
        }

        [[noreturn]] void Fatal(const char* format, const char* a = "", const char* b = "")
        {
            std::fprintf(stderr, "ostrel: ");
            std::fprintf(stderr, format, a, b);
            std::fprintf(stderr, "\n");
            std::abort();
        }

        const char* Intern(const std::string& text)
        {
            static std::unordered_set<std::string>* strings = new std::unordered_set<std::string>();
            return strings->insert(text).first->c_str();
        }
    }

    WellKnown g_Corlib;

    // Engine-facing operations never let a managed exception or allocation failure escape: they
    // answer null instead. The ostrel_aot_* forms, used by managed code, raise.
    template<typename F>
    static auto NoThrow(F&& call) -> decltype(call())
    {
        try
        {
            return call();
        }
        catch (const ManagedException&)
        {
        }
        catch (const std::exception&)
        {
        }
        return nullptr;
    }

    // ---- declarations ---------------------------------------------------------------------------

    void ClassDecl::Register(ClassDecl* decl)
    {
        decl->next = g_ClassDecls;
        g_ClassDecls = decl;
    }

    AssemblyDecl::AssemblyDecl(const char* name_) : name(name_), next(g_AssemblyDecls)
    {
        g_AssemblyDecls = this;
    }

    ICallSite::ICallSite(const char* name) : m_Name(name), m_Next(g_ICallSites)
    {
        g_ICallSites = this;
    }

    const ICallSite* ICallSite::First() { return g_ICallSites; }

    void UndeclaredMethod(const char* cppClassName)
    {
        Fatal("a virtual method of the C++ type %s is called but not declared to the runtime (or the runtime is not started)",
            cppClassName);
    }

    void UndeclaredType(const char* cppName)
    {
        Fatal("a managed declaration uses the C++ type %s, which is not declared to the runtime", cppName);
    }

    // ---- metadata helpers -----------------------------------------------------------------------

    static std::string FullName(const Class* klass)
    {
        if (klass->declaringClass != nullptr)
            return FullName(klass->declaringClass) + "/" + klass->name;
        if (klass->namespaze == nullptr || klass->namespaze[0] == 0)
            return klass->name;
        return std::string(klass->namespaze) + "." + klass->name;
    }

    static Image* FindOrAddImage(const char* name)
    {
        Runtime& r = R();
        for (Image* image : r.images)
            if (std::strcmp(image->name, name) == 0)
                return image;
        Image* image = new Image();
        image->name = name;
        const char* dot = std::strrchr(name, '.');
        size_t length = dot != nullptr && std::strcmp(dot, ".dll") == 0 ? size_t(dot - name) : std::strlen(name);
        image->assemblyName.assign(name, name + length);
        image->assemblyName.push_back(0);
        r.images.push_back(image);
        return image;
    }

    static bool SameType(const Type& a, const Type& b)
    {
        return a.kind == b.kind && a.klass == b.klass && a.byref == b.byref;
    }

    static bool SameSignature(const Method* a, const Method* b)
    {
        if (std::strcmp(a->name, b->name) != 0 || a->params.size() != b->params.size()
            || !SameType(a->returnType, b->returnType))
            return false;
        for (size_t i = 0; i < a->params.size(); ++i)
            if (!SameType(a->params[i], b->params[i]))
                return false;
        return true;
    }

    static bool IsReferenceKind(uint8_t kind)
    {
        return kind == kTypeString || kind == kTypeClass || kind == kTypeObject || kind == kTypeSZArray
            || kind == kTypeGenericInst;
    }

    static void Finalize(Class* klass);

    static void Describe(Class* klass)
    {
        if (klass->state >= 1)
            return;
        klass->state = 1;
        if (klass->decl != nullptr && klass->decl->describe != nullptr)
        {
            ClassBuilder builder(klass);
            klass->decl->describe(builder);
        }
    }

    static const Method* FindImplementation(Class* klass, const Method* ifaceMethod)
    {
        for (Class* c = klass; c != nullptr; c = c->parent)
            for (const Method* m : c->methods)
                if (!m->IsStatic() && SameSignature(m, ifaceMethod))
                    return m->slot >= 0 ? klass->vtable[m->slot] : m;
        return nullptr;
    }

    static void AddInterfaceClosure(std::vector<Class*>& out, Class* iface)
    {
        if (std::find(out.begin(), out.end(), iface) != out.end())
            return;
        out.push_back(iface);
        Finalize(iface);
        for (Class* inherited : iface->interfaces)
            AddInterfaceClosure(out, inherited);
    }

    static void Finalize(Class* klass)
    {
        if (klass->state >= 2)
            return;
        Describe(klass);
        klass->state = 2;
        Class* parent = klass->parent;
        if (parent != nullptr)
            Finalize(parent);

        // Layout checks: every instance field lies inside the object, after the header.
        bool references = parent != nullptr ? parent->hasReferences && !klass->IsValueType() : false;
        for (Field& field : klass->fields)
        {
            if (field.flags & (FA_Static | FA_Literal))
                continue;
            Class* fieldClass = field.type.klass;
            int32_t size = fieldClass != nullptr ? fieldClass->valueSize : 8;
            if (IsReferenceKind(field.type.kind))
            {
                size = 8;
                references = true;
            }
            else if (field.type.kind == kTypeValueType && fieldClass != nullptr)
            {
                Finalize(fieldClass);
                references = references || fieldClass->hasReferences;
            }
            else if (field.type.kind == kTypeI || field.type.kind == kTypeU)
                references = true;  // may hold a managed address
            if (field.offset < int32_t(sizeof(Object)) || field.offset + size > klass->instanceSize)
                Fatal("field %s of %s lies outside its object", field.name, FullName(klass).c_str());
        }
        if (klass == g_Corlib.string || klass->IsEnum() || (klass->kind & CK_Primitive))
            references = false;
        klass->hasReferences = references;

        // Virtual methods: inherit the parent's table; an override replaces the slot of the
        // method with the same name and signature, anything else takes a new slot.
        if (parent != nullptr)
            klass->vtable = parent->vtable;
        for (Method* method : klass->methods)
        {
            if (!method->IsVirtual())
                continue;
            if (!(method->flags & MA_NewSlot))
            {
                for (size_t i = 0; i < klass->vtable.size(); ++i)
                    if (SameSignature(klass->vtable[i], method))
                    {
                        method->slot = int32_t(i);
                        break;
                    }
            }
            if (method->slot < 0)
            {
                method->slot = int32_t(klass->vtable.size());
                klass->vtable.push_back(method);
            }
            else
                klass->vtable[method->slot] = method;
        }

        // Interfaces: the parent's, the declared ones and what they inherit, each method mapped
        // by name and signature to the most derived implementation.
        std::vector<Class*> interfaces;
        if (parent != nullptr)
            for (Class* iface : parent->interfaces)
                AddInterfaceClosure(interfaces, iface);
        for (Class* iface : klass->declaredInterfaces)
            AddInterfaceClosure(interfaces, iface);
        klass->interfaces = interfaces;
        if (!klass->IsInterface())
        {
            for (Class* iface : interfaces)
                for (const Method* ifaceMethod : iface->methods)
                {
                    const Method* impl = FindImplementation(klass, ifaceMethod);
                    if (impl == nullptr && !(klass->typeFlags & TA_Abstract))
                        Fatal("%s does not implement %s", FullName(klass).c_str(), ifaceMethod->name);
                    if (impl != nullptr)
                        klass->interfaceImpls.emplace_back(ifaceMethod, impl);
                }
        }
    }

    static Class* NewClass()
    {
        Class* klass = new Class();
        klass->byval.klass = klass;
        R().allClasses.push_back(klass);
        return klass;
    }

    static void SetFullName(Class* klass)
    {
        std::string name = FullName(klass);
        klass->fullName.assign(name.begin(), name.end());
        klass->fullName.push_back(0);
    }

    Class* MakeGenericInstance(Class** cache, Class** definitionSlot, Class* const* arguments, int argumentCount,
        int32_t size, void (*describe)(ClassBuilder&))
    {
        std::lock_guard<std::recursive_mutex> guard(R().lock);
        Class* existing = __atomic_load_n(cache, __ATOMIC_ACQUIRE);
        if (existing != nullptr)
            return existing;
        Class* definition = *definitionSlot;
        if (definition == nullptr)
            Fatal("generic instance of an undeclared definition%s%s");
        Class* klass = NewClass();
        klass->name = definition->name;
        klass->namespaze = definition->namespaze;
        klass->image = definition->image;
        klass->parent = definition->parent;
        klass->declaringClass = definition->declaringClass;
        klass->typeFlags = definition->typeFlags;
        klass->kind = CK_GenericInstance;
        klass->instanceSize = size;
        klass->byval.kind = kTypeGenericInst;
        klass->genericDefinition = definition;
        klass->genericArguments.assign(arguments, arguments + argumentCount);
        SetFullName(klass);
        __atomic_store_n(cache, klass, __ATOMIC_RELEASE);
        klass->state = 1;
        ClassBuilder builder(klass);
        describe(builder);
        klass->state = 1;
        Finalize(klass);
        return klass;
    }

    // ---- ClassBuilder -----------------------------------------------------------------------------

    void ClassBuilder::AddField(const char* name, int32_t offset, const Type& type, uint32_t flags)
    {
        Field& field = m_Class->fields.emplace_back();
        field.name = name;
        field.parent = m_Class;
        field.type = type;
        field.flags = flags;
        field.offset = offset;
        m_LastAttributes = nullptr;
    }

    void ClassBuilder::AddStaticField(const char* name, void* address, const Type& type, uint32_t flags)
    {
        Field& field = m_Class->fields.emplace_back();
        field.name = name;
        field.parent = m_Class;
        field.type = type;
        field.flags = flags;
        field.staticAddress = address;
        m_LastAttributes = nullptr;
    }

    void ClassBuilder::AddLiteral(const char* name, int64_t value, uint32_t flags)
    {
        Field& field = m_Class->fields.emplace_back();
        field.name = name;
        field.parent = m_Class;
        field.type = m_Class->byval;
        field.flags = flags;
        field.constant = value;
        m_LastAttributes = nullptr;
    }

    Method* ClassBuilder::AddMethod(const char* name, uint32_t flags, const Type& returnType, const Type* params,
        int count, InvokerFn invoker, void* thunk)
    {
        Method* method = new Method();
        method->name = name;
        method->klass = m_Class;
        method->flags = flags;
        method->returnType = returnType;
        method->params.assign(params, params + count);
        method->invoker = invoker;
        method->thunk = thunk;
        m_Class->methods.push_back(method);
        m_LastAttributes = &method->attributes;
        return method;
    }

    void ClassBuilder::AddInterface(Class* iface) { m_Class->declaredInterfaces.push_back(iface); }

    void ClassBuilder::AddAttribute(Class* attribute, void (*init)(Object*))
    {
        std::vector<Attribute>* list = m_LastAttributes;
        if (list == nullptr)
            list = m_Class->fields.empty() ? &m_Class->attributes : &m_Class->fields.back().attributes;
        list->push_back(Attribute{attribute, init});
    }

    void ClassBuilder::SetDeclaringClass(Class* outer)
    {
        m_Class->declaringClass = outer;
        outer->nested.push_back(m_Class);
        SetFullName(m_Class);
    }

    void ClassBuilder::SetClassInit(void (*cctor)()) { m_Class->cctor = cctor; }

    void ClassBuilder::SetElementClass(Class* element)
    {
        m_Class->elementClass = element;
        if (m_Class->IsEnum())
            m_Class->valueSize = element->valueSize;
    }

    // ---- allocation -------------------------------------------------------------------------------

    static Object* Allocate(Class* klass, size_t size, bool references)
    {
        void* memory;
        if (references)
            memory = GC_MALLOC(size);
        else
        {
            memory = GC_MALLOC_ATOMIC(size);
            if (memory != nullptr)
                std::memset(memory, 0, size);
        }
        if (memory == nullptr)
        {
            if (g_Corlib.outOfMemory != nullptr)
                Throw(static_cast<Object*>(ostrel_api_gchandle_target(g_Corlib.outOfMemoryHandle)));
            throw std::bad_alloc();
        }
        Object* object = static_cast<Object*>(memory);
        object->klass = klass;
        return object;
    }

    Object* NewException(Class* klass, const char* message)
    {
        Object* exception = NewObject(klass);
        Exception* fields = static_cast<Exception*>(exception);
        fields->_message = message != nullptr ? NewString(message) : nullptr;
        return exception;
    }

    void Throw(Object* exception)
    {
        if (exception == nullptr)
            exception = NewException(g_Corlib.nullReference, "Object reference not set to an instance of an object");
        Exception* fields = static_cast<Exception*>(exception);
        if (fields->_stackTrace == nullptr)
            fields->_stackTrace = CaptureStackTrace();
        throw ManagedException(exception);
    }

    void ThrowNew(const char* namespaze, const char* name, const char* message)
    {
        Class* klass = ostrel_api_find_class(ostrel_api_corlib_image(), namespaze, name);
        if (klass == nullptr)
            klass = g_Corlib.exception;
        Throw(NewException(klass, message));
    }

    ManagedException::ManagedException(Object* exception) : m_Handle(ostrel_api_gchandle_new(exception, true)) {}
    ManagedException::ManagedException(const ManagedException& other)
        : m_Handle(ostrel_api_gchandle_new(other.Get(), true)) {}
    ManagedException::~ManagedException() { ostrel_api_gchandle_free(m_Handle); }
    Object* ManagedException::Get() const { return ostrel_api_gchandle_target(m_Handle); }

    // ---- stack frames -------------------------------------------------------------------------------

    namespace
    {
        thread_local std::vector<Frame> t_Frames;
    }

    FrameScope::FrameScope(const Method* method) { t_Frames.push_back(Frame{method, nullptr, 0}); }

    FrameScope::FrameScope(const Method* method, const char* file, int32_t line)
    {
        if (!t_Frames.empty() && t_Frames.back().method == method && t_Frames.back().file == nullptr)
        {
            t_Frames.back().file = file;
            t_Frames.back().line = line;
            m_Annotated = true;
        }
        else
            t_Frames.push_back(Frame{method, file, line});
    }

    FrameScope::~FrameScope()
    {
        if (m_Annotated)
            t_Frames.back().file = nullptr;
        else
            t_Frames.pop_back();
    }

    static void AppendTypeName(std::string& out, const Type& type);

    static void AppendClassName(std::string& out, const Class* klass)
    {
        if (klass->IsArray())
        {
            AppendTypeName(out, klass->elementClass->byval);
            out += "[]";
            return;
        }
        out += klass->fullName.data();
        if (!klass->genericArguments.empty())
        {
            out += "<";
            for (size_t i = 0; i < klass->genericArguments.size(); ++i)
            {
                if (i != 0)
                    out += ",";
                AppendClassName(out, klass->genericArguments[i]);
            }
            out += ">";
        }
    }

    static void AppendTypeName(std::string& out, const Type& type)
    {
        if (type.klass != nullptr)
            AppendClassName(out, type.klass);
        if (type.byref)
            out += "&";
    }

    static std::string MethodDescription(const Method* method)
    {
        std::string line;
        AppendClassName(line, method->klass);
        line += ":";
        line += method->name;
        line += " (";
        for (size_t i = 0; i < method->params.size(); ++i)
        {
            if (i != 0)
                line += ",";
            AppendTypeName(line, method->params[i]);
        }
        line += ")";
        return line;
    }

    String* CaptureStackTrace()
    {
        std::string text;
        for (size_t i = t_Frames.size(); i-- > 0;)
        {
            const Frame& frame = t_Frames[i];
            if (frame.method == nullptr)
                continue;
            text += MethodDescription(frame.method);
            if (frame.file != nullptr)
            {
                const char* file = frame.file;
                while (std::strncmp(file, "../", 3) == 0 || std::strncmp(file, "./", 2) == 0)
                    file += file[1] == '/' ? 2 : 3;
                text += " (at ";
                text += file;
                text += ":" + std::to_string(frame.line) + ")";
            }
            text += "\n";
        }
        return NoThrow([&] { return NewStringLen(text.data(), text.size()); });
    }

    // ---- GC handles ---------------------------------------------------------------------------------
    // Handle value: (index << 1 | weak) + 1, so that -1 and 0 never name a handle.

    namespace
    {
        constexpr uint32_t kChunkSize = 1024;
        constexpr uint32_t kMaxChunks = 4096;

        struct HandleTable
        {
            std::mutex lock;
            void** chunks[kMaxChunks] = {};
            uint32_t count = 0;          // slots handed out so far
            std::vector<uint32_t> freeSlots;
            std::vector<uint8_t> inUse;  // a weak slot reads null once its object is gone, so track use apart
        };

        HandleTable& Strong()
        {
            static HandleTable* table = new HandleTable();
            return *table;
        }
        HandleTable& Weak()
        {
            static HandleTable* table = new HandleTable();
            return *table;
        }

        void** SlotAt(HandleTable& table, uint32_t index)
        {
            uint32_t chunk = index / kChunkSize;
            if (chunk >= kMaxChunks || table.chunks[chunk] == nullptr)
                return nullptr;
            return &table.chunks[chunk][index % kChunkSize];
        }

        // Caller holds the table lock.
        void** NewSlot(HandleTable& table, bool weak, uint32_t& index)
        {
            if (!table.freeSlots.empty())
            {
                index = table.freeSlots.back();
                table.freeSlots.pop_back();
                table.inUse[index] = 1;
                return SlotAt(table, index);
            }
            index = table.count;
            uint32_t chunk = index / kChunkSize;
            if (chunk >= kMaxChunks)
                return nullptr;
            if (table.chunks[chunk] == nullptr)
            {
                // Strong slots live in scanned memory; weak slots in memory the collector does not see.
                size_t bytes = kChunkSize * sizeof(void*);
                table.chunks[chunk] = static_cast<void**>(weak ? std::calloc(1, bytes) : GC_MALLOC_UNCOLLECTABLE(bytes));
                if (table.chunks[chunk] == nullptr)
                    return nullptr;
                std::memset(table.chunks[chunk], 0, bytes);
            }
            ++table.count;
            table.inUse.push_back(1);
            return SlotAt(table, index);
        }

        void* ReadWeakSlot(void* slot) { return *static_cast<void* volatile*>(slot); }
    }
}

using namespace ostrel;

// The implementation of a virtual or interface method for a class; null when the class does not
// implement the interface.
static const Method* FindOverride(Class* klass, const Method* method)
{
    if (method->klass->IsInterface())
    {
        for (const auto& entry : klass->interfaceImpls)
            if (entry.first == method)
                return entry.second;
        return nullptr;
    }
    if (method->IsVirtual() && method->slot >= 0 && size_t(method->slot) < klass->vtable.size()
        && ostrel_api_class_has_ancestor(klass, method->klass))
        return klass->vtable[method->slot];
    return method;
}

// ---- start and shutdown ----------------------------------------------------------------------------

static Class* CorlibClass(const char* namespaze, const char* name)
{
    Class* klass = ostrel_api_find_class(ostrel_api_corlib_image(), namespaze, name);
    if (klass == nullptr)
        ostrel::Fatal("the core library has no class %s.%s", namespaze, name);
    return klass;
}

bool ostrel_api_init(const char* domainName)
{
    Runtime& r = R();
    std::lock_guard<std::recursive_mutex> guard(r.lock);
    if (r.initialized)
        return true;
    GC_INIT();
    GC_allow_register_threads();
    // Start with a heap large enough that a burst of short-lived objects does not trigger a
    // collection (and a scan of every root) every few hundred kilobytes.
    constexpr size_t kInitialHeap = size_t(32) << 20;
    if (GC_get_heap_size() < kInitialHeap)
        GC_expand_hp(kInitialHeap - GC_get_heap_size());
    r.domainName = domainName != nullptr ? domainName : "";
    r.domain.name = r.domainName.c_str();

    FindOrAddImage("mscorlib.dll");
    for (const AssemblyDecl* a = g_AssemblyDecls; a != nullptr; a = a->next)
        FindOrAddImage(a->name);

    // Records first, so that every declaration can name every class.
    for (const ClassDecl* d = g_ClassDecls; d != nullptr; d = d->next)
    {
        if (*d->slot != nullptr)
            ostrel::Fatal("the C++ type %s is declared twice (%s)", d->cppName, d->name);
        Class* klass = NewClass();
        klass->decl = d;
        klass->name = d->name;
        klass->namespaze = d->namespaze;
        klass->image = FindOrAddImage(d->assembly);
        klass->typeFlags = d->typeFlags;
        klass->kind = d->kind;
        klass->instanceSize = d->instanceSize;
        klass->valueSize = d->valueSize;
        klass->byval.kind = d->elementType;
        klass->genericParameterCount = d->genericParameterCount;
        klass->image->classes.push_back(klass);
        *d->slot = klass;
    }
    for (Class* klass : std::vector<Class*>(r.allClasses))
    {
        const ClassDecl* d = klass->decl;
        if (d->parentSlot != nullptr)
        {
            klass->parent = *d->parentSlot;
            if (klass->parent == nullptr)
                ostrel::Fatal("the parent of %s.%s is not declared", d->namespaze, d->name);
        }
        SetFullName(klass);
    }
    for (Image* image : r.images)
        std::sort(image->classes.begin(), image->classes.end(), [](const Class* a, const Class* b) {
            int c = std::strcmp(a->namespaze, b->namespaze);
            return c != 0 ? c < 0 : std::strcmp(a->name, b->name) < 0;
        });

    g_Corlib.object = CorlibClass("System", "Object");
    g_Corlib.object->byval.kind = kTypeObject;
    g_Corlib.string = CorlibClass("System", "String");
    g_Corlib.string->byval.kind = kTypeString;
    g_Corlib.array = CorlibClass("System", "Array");
    g_Corlib.type = CorlibClass("System", "Type");
    g_Corlib.thread = CorlibClass("System.Threading", "Thread");
    g_Corlib.exception = CorlibClass("System", "Exception");
    g_Corlib.nullReference = CorlibClass("System", "NullReferenceException");
    g_Corlib.indexOutOfRange = CorlibClass("System", "IndexOutOfRangeException");
    g_Corlib.invalidCast = CorlibClass("System", "InvalidCastException");
    g_Corlib.missingMethod = CorlibClass("System", "MissingMethodException");
    g_Corlib.overflow = CorlibClass("System", "OverflowException");
    g_Corlib.argumentNull = CorlibClass("System", "ArgumentNullException");
    g_Corlib.typeInitialization = CorlibClass("System", "TypeInitializationException");

    // Rebuild nested names once declaring classes are known, then describe and finalise all.
    std::vector<Class*> declared(r.allClasses);
    for (Class* klass : declared)
        Describe(klass);
    for (Class* klass : declared)
        SetFullName(klass);
    for (Class* klass : declared)
        Finalize(klass);

    r.initialized = true;
    g_Corlib.outOfMemory = CorlibClass("System", "OutOfMemoryException");
    g_Corlib.outOfMemoryHandle =
        ostrel_api_gchandle_new(NewException(g_Corlib.outOfMemory, "Out of memory."), true);
    return true;
}

void ostrel_api_shutdown()
{
    ostrel_api_gc_collect(0);
}

bool ostrel_api_is_initialized() { return R().initialized; }

OstrelDomain* ostrel_api_domain() { return &R().domain; }

// ---- images and classes ------------------------------------------------------------------------------

OstrelAssembly* ostrel_api_find_assembly(const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (Image* image : R().images)
        if (std::strcmp(image->name, name) == 0 || std::strcmp(image->assemblyName.data(), name) == 0)
            return image;
    return nullptr;
}

OstrelImage* ostrel_api_assembly_image(OstrelAssembly* assembly) { return assembly; }
OstrelImage* ostrel_api_corlib_image() { return R().images.empty() ? nullptr : R().images[0]; }
const char* ostrel_api_image_name(OstrelImage* image) { return image->name; }
int32_t ostrel_api_image_class_count(OstrelImage* image) { return int32_t(image->classes.size()); }

OstrelClass* ostrel_api_image_class_at(OstrelImage* image, int32_t index)
{
    if (index < 0 || size_t(index) >= image->classes.size())
        return nullptr;
    return image->classes[index];
}

OstrelClass* ostrel_api_find_class(OstrelImage* image, const char* namespaze, const char* name)
{
    if (image == nullptr || namespaze == nullptr || name == nullptr)
        return nullptr;
    auto it = std::lower_bound(image->classes.begin(), image->classes.end(), std::make_pair(namespaze, name),
        [](const Class* c, const std::pair<const char*, const char*>& key) {
            int d = std::strcmp(c->namespaze, key.first);
            return d != 0 ? d < 0 : std::strcmp(c->name, key.second) < 0;
        });
    for (; it != image->classes.end(); ++it)
    {
        Class* c = *it;
        if (std::strcmp(c->namespaze, namespaze) != 0 || std::strcmp(c->name, name) != 0)
            break;
        if (c->declaringClass == nullptr)
            return c;
    }
    return nullptr;
}

OstrelImage* ostrel_api_class_image(OstrelClass* klass) { return klass->image; }
const char* ostrel_api_class_assembly_name(OstrelClass* klass) { return klass->image->assemblyName.data(); }
const char* ostrel_api_class_name(OstrelClass* klass) { return klass->name; }
const char* ostrel_api_class_namespace(OstrelClass* klass) { return klass->namespaze; }
OstrelClass* ostrel_api_class_parent(OstrelClass* klass) { return klass->parent; }
OstrelClass* ostrel_api_class_declaring_class(OstrelClass* klass) { return klass->declaringClass; }

bool ostrel_api_class_has_ancestor(OstrelClass* klass, OstrelClass* ancestor)
{
    for (Class* c = klass; c != nullptr; c = c->parent)
        if (c == ancestor)
            return true;
    return false;
}

bool ostrel_api_class_is_subclass_of(OstrelClass* klass, OstrelClass* base, bool checkInterfaces)
{
    if (klass == nullptr || base == nullptr)
        return false;
    if (base == g_Corlib.object || ostrel_api_class_has_ancestor(klass, base))
        return true;
    if (checkInterfaces && base->IsInterface())
        return std::find(klass->interfaces.begin(), klass->interfaces.end(), base) != klass->interfaces.end();
    return false;
}

bool ostrel_api_class_is_value_type(OstrelClass* klass) { return klass->IsValueType(); }
bool ostrel_api_class_is_enum(OstrelClass* klass) { return klass->IsEnum(); }
bool ostrel_api_class_is_interface(OstrelClass* klass) { return klass->IsInterface(); }
int32_t ostrel_api_class_is_abstract(OstrelClass* klass) { return int32_t(klass->typeFlags >> 7); }
bool ostrel_api_class_is_generic(OstrelClass* klass) { return (klass->kind & CK_GenericDefinition) != 0; }
bool ostrel_api_class_is_generic_instance(OstrelClass* klass) { return (klass->kind & CK_GenericInstance) != 0; }
uint32_t ostrel_api_class_attribute_flags(OstrelClass* klass) { return klass->typeFlags; }
int32_t ostrel_api_class_instance_size(OstrelClass* klass) { return klass->instanceSize; }

int32_t ostrel_api_class_value_size(OstrelClass* klass, uint32_t* align)
{
    int32_t size = klass->IsValueType() ? klass->valueSize : int32_t(sizeof(void*));
    if (align != nullptr)
        *align = uint32_t(std::min<int32_t>(std::max<int32_t>(size, 1), 8));
    return size;
}

OstrelType* ostrel_api_class_type(OstrelClass* klass) { return klass != nullptr ? &klass->byval : nullptr; }

OstrelObject* ostrel_api_type_object(OstrelType* type)
{
    if (type == nullptr || type->klass == nullptr)
        return nullptr;
    Class* klass = type->klass;
    std::lock_guard<std::recursive_mutex> guard(R().lock);
    if (klass->typeObject == nullptr)
    {
        // Type objects are kept for the runtime's life, in memory the collector scans.
        void* memory = GC_MALLOC_UNCOLLECTABLE(size_t(g_Corlib.type->instanceSize));
        if (memory == nullptr)
            return nullptr;
        std::memset(memory, 0, size_t(g_Corlib.type->instanceSize));
        Object* object = static_cast<Object*>(memory);
        object->klass = g_Corlib.type;
        static_cast<TypeObject*>(object)->_impl.value = klass;
        klass->typeObject = object;
    }
    return klass->typeObject;
}

OstrelClass* ostrel_api_class_from_type_object(OstrelObject* typeObject)
{
    if (typeObject == nullptr || typeObject->klass != g_Corlib.type)
        return nullptr;
    return static_cast<Class*>(static_cast<TypeObject*>(typeObject)->_impl.value);
}

OstrelClass* ostrel_api_class_from_type(OstrelType* type) { return type != nullptr ? type->klass : nullptr; }
OstrelClass* ostrel_api_class_element_type(OstrelClass* klass) { return klass->IsArray() ? klass->elementClass : nullptr; }
OstrelClass* ostrel_api_class_enum_underlying(OstrelClass* klass) { return klass->IsEnum() ? klass->elementClass : nullptr; }

template<typename T>
static T* NextIn(std::vector<T*>& items, void** iterator)
{
    uintptr_t index = reinterpret_cast<uintptr_t>(*iterator);
    if (index >= items.size())
        return nullptr;
    *iterator = reinterpret_cast<void*>(index + 1);
    return items[index];
}

OstrelMethod* ostrel_api_class_next_method(OstrelClass* klass, void** iterator) { return NextIn(klass->methods, iterator); }
OstrelClass* ostrel_api_class_next_nested_type(OstrelClass* klass, void** iterator) { return NextIn(klass->nested, iterator); }

OstrelField* ostrel_api_class_next_field(OstrelClass* klass, void** iterator)
{
    uintptr_t index = reinterpret_cast<uintptr_t>(*iterator);
    if (index >= klass->fields.size())
        return nullptr;
    *iterator = reinterpret_cast<void*>(index + 1);
    return &klass->fields[index];
}

OstrelField* ostrel_api_class_find_field(OstrelClass* klass, const char* name)
{
    for (Class* c = klass; c != nullptr; c = c->parent)
        for (Field& field : c->fields)
            if (std::strcmp(field.name, name) == 0)
                return &field;
    return nullptr;
}

static bool HasAttribute(const std::vector<Attribute>& attributes, Class* attribute)
{
    for (const Attribute& a : attributes)
        if (ostrel_api_class_has_ancestor(a.klass, attribute))
            return true;
    return false;
}

bool ostrel_api_class_has_attribute(OstrelClass* klass, OstrelClass* attribute) { return HasAttribute(klass->attributes, attribute); }
void ostrel_api_class_set_user_data(OstrelClass* klass, void* userData) { klass->userData = userData; }
int32_t ostrel_api_class_user_data_offset() { return int32_t(offsetof(Class, userData)); }

OstrelClass* ostrel_api_class_generic_argument(OstrelClass* klass, int32_t index)
{
    if (index < 0 || size_t(index) >= klass->genericArguments.size())
        return nullptr;
    return klass->genericArguments[index];
}

// ---- methods, fields, types -------------------------------------------------------------------------

const char* ostrel_api_method_name(OstrelMethod* method) { return method->name; }
OstrelClass* ostrel_api_method_class(OstrelMethod* method) { return method->klass; }
int32_t ostrel_api_method_param_count(OstrelMethod* method) { return int32_t(method->params.size()); }

OstrelType* ostrel_api_method_param_type(OstrelMethod* method, int32_t index)
{
    if (index < 0 || size_t(index) >= method->params.size())
        return nullptr;
    return &method->params[index];
}

OstrelType* ostrel_api_method_return_type(OstrelMethod* method) { return &method->returnType; }
bool ostrel_api_method_is_instance(OstrelMethod* method) { return !method->IsStatic(); }
bool ostrel_api_method_is_generic(OstrelMethod*) { return false; }
bool ostrel_api_method_is_inflated(OstrelMethod*) { return false; }
uint32_t ostrel_api_method_flags(OstrelMethod* method) { return method->flags; }
bool ostrel_api_method_has_attribute(OstrelMethod* method, OstrelClass* attribute) { return HasAttribute(method->attributes, attribute); }

OstrelMethod* ostrel_api_object_virtual_method(OstrelObject* object, OstrelMethod* method)
{
    if (object == nullptr || method == nullptr)
        return method;
    return const_cast<Method*>(FindOverride(object->klass, method));
}

const char* ostrel_api_field_name(OstrelField* field) { return field->name; }
OstrelClass* ostrel_api_field_parent(OstrelField* field) { return field->parent; }
OstrelType* ostrel_api_field_type(OstrelField* field) { return &field->type; }
uint32_t ostrel_api_field_flags(OstrelField* field) { return field->flags; }
int32_t ostrel_api_field_offset(OstrelField* field) { return field->offset; }
bool ostrel_api_field_has_attribute(OstrelField* field, OstrelClass* attribute) { return HasAttribute(field->attributes, attribute); }

void ostrel_api_field_static_get_value(OstrelField* field, void* value)
{
    size_t size = IsReferenceKind(field->type.kind) ? sizeof(void*) : size_t(field->type.klass->valueSize);
    if (field->flags & FA_Literal)
        std::memcpy(value, &field->constant, std::min(size, sizeof(int64_t)));
    else if (field->staticAddress != nullptr)
        std::memcpy(value, field->staticAddress, size);
}

void ostrel_api_field_static_set_value(OstrelField* field, const void* value)
{
    if (field->staticAddress == nullptr)
        return;
    size_t size = IsReferenceKind(field->type.kind) ? sizeof(void*) : size_t(field->type.klass->valueSize);
    std::memcpy(field->staticAddress, value, size);
}

int ostrel_api_type_kind(OstrelType* type) { return type->kind; }
OstrelClass* ostrel_api_type_class(OstrelType* type) { return type->klass; }

const char* ostrel_api_type_name(OstrelType* type)
{
    Runtime& r = R();
    std::lock_guard<std::recursive_mutex> guard(r.lock);
    auto it = r.typeNames.find(type);
    if (it == r.typeNames.end())
    {
        std::string name;
        AppendTypeName(name, *type);
        it = r.typeNames.emplace(type, name).first;
    }
    return it->second.c_str();
}

bool ostrel_api_type_is_byref(OstrelType* type) { return type->byref; }
uint32_t ostrel_api_type_attrs(OstrelType* type) { return type->attrs; }

// ---- objects, invocation, exceptions ------------------------------------------------------------------

OstrelClass* ostrel_api_object_class(OstrelObject* object) { return object->klass; }
void* ostrel_api_object_unbox(OstrelObject* object) { return reinterpret_cast<char*>(object) + sizeof(Object); }

Object* ostrel::NewObject(Class* klass)
{
    ostrel_aot_run_class_init(klass);
    return Allocate(klass, size_t(klass->instanceSize), klass->hasReferences);
}

OstrelObject* ostrel_api_new_object(OstrelClass* klass) { return NoThrow([&] { return NewObject(klass); }); }

OstrelObject* ostrel_api_value_box(OstrelClass* klass, const void* value)
{
    return NoThrow([&] { return ostrel_aot_box(klass, value); });
}

static Object* ExceptionFromCpp(const std::exception& e)
{
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr)
        return ostrel_api_gchandle_target(g_Corlib.outOfMemoryHandle);
    return NewException(g_Corlib.exception, e.what());
}

template<typename F>
static Object* Guarded(OstrelException** exception, F&& call)
{
    if (exception != nullptr)
        *exception = nullptr;
    try
    {
        return call();
    }
    catch (const ManagedException& e)
    {
        if (exception != nullptr)
            ostrel_api_store_reference(exception, e.Get());
    }
    catch (const std::exception& e)
    {
        Object* converted = ExceptionFromCpp(e);
        if (exception != nullptr)
            ostrel_api_store_reference(exception, converted);
    }
    return nullptr;
}

static Object* InvokeUnguarded(Method* method, void* target, void** args)
{
    ostrel_aot_run_class_init(method->klass);
    void* self = nullptr;
    if (!method->IsStatic())
    {
        if (target == nullptr)
            ostrel_aot_throw_null_reference();
        Object* object = static_cast<Object*>(target);
        if (method->IsAbstract())
            method = const_cast<Method*>(ostrel_aot_find_interface_slot(object, method));
        self = method->klass->IsValueType() ? ostrel_api_object_unbox(object) : target;
    }
    return method->invoker(method, self, args);
}

OstrelObject* ostrel_api_invoke(OstrelMethod* method, void* target, void** args, OstrelException** exception)
{
    return Guarded(exception, [&] { return InvokeUnguarded(method, target, args); });
}

OstrelObject* ostrel_api_invoke_convert_args(OstrelMethod* method, void* target, OstrelObject** args, int count,
    OstrelException** exception)
{
    return Guarded(exception, [&]() -> Object* {
        if (size_t(count) != method->params.size())
            ThrowNew("System", "ArgumentException", "Parameter count mismatch.");
        std::vector<void*> converted(size_t(count) + 1);
        for (int i = 0; i < count; ++i)
        {
            const Type& param = method->params[size_t(i)];
            Object* value = args[i];
            if (IsReferenceKind(param.kind) && !param.byref)
                converted[size_t(i)] = value;
            else if (value == nullptr)
                ThrowNew("System", "ArgumentException", "A value type argument is null.");
            else
                converted[size_t(i)] = ostrel_api_object_unbox(value);
        }
        return InvokeUnguarded(method, target, converted.data());
    });
}

void ostrel_api_object_construct(OstrelObject* object, OstrelException** exception)
{
    if (exception != nullptr)
        *exception = nullptr;
    if (object == nullptr)
        return;
    // The nearest parameterless constructor: a class that declares none runs its base's.
    for (Class* klass = object->klass; klass != nullptr; klass = klass->parent)
        for (Method* method : klass->methods)
            if (!method->IsStatic() && method->params.empty() && std::strcmp(method->name, ".ctor") == 0)
            {
                ostrel_api_invoke(method, object, nullptr, exception);
                return;
            }
}

void ostrel_api_raise_exception(OstrelException* exception) { Throw(exception); }

OstrelException* ostrel_api_exception_from_name_msg(OstrelImage* image, const char* namespaze, const char* name,
    const char* message)
{
    Class* klass = ostrel_api_find_class(image, namespaze, name);
    if (klass == nullptr)
        klass = g_Corlib.exception;
    return NoThrow([&] { return NewException(klass, message); });
}

OstrelException* ostrel_api_new_argument_null(const char* argumentName)
{
    std::string message = "Value cannot be null.";
    if (argumentName != nullptr && argumentName[0] != 0)
        message += std::string("\nParameter name: ") + argumentName;
    return NoThrow([&] { return NewException(g_Corlib.argumentNull, message.c_str()); });
}

void ostrel_api_store_reference(void* slot, OstrelObject* value) { *static_cast<Object**>(slot) = value; }

// ---- strings ----------------------------------------------------------------------------------------

static String* AllocateString(int32_t length)
{
    size_t size = sizeof(Object) + sizeof(int32_t) + sizeof(char16_t) * (size_t(length) + 1);
    String* string = static_cast<String*>(Allocate(g_Corlib.string, size, false));
    string->length = length;
    return string;
}

String* ostrel::NewStringUTF16(const char16_t* chars, int32_t length)
{
    if (length < 0)
        ostrel_aot_throw_index_out_of_range();
    String* string = AllocateString(length);
    if (length > 0)
        std::memcpy(string->chars, chars, sizeof(char16_t) * size_t(length));
    return string;
}

// Decodes UTF-8; malformed sequences become U+FFFD.
static void DecodeUTF8(const unsigned char* s, size_t n, std::u16string& out)
{
    size_t i = 0;
    while (i < n)
    {
        unsigned c = s[i];
        uint32_t cp;
        size_t extra;
        uint32_t min;
        if (c < 0x80)
        {
            out.push_back(char16_t(c));
            ++i;
            continue;
        }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; extra = 1; min = 0x80; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; extra = 2; min = 0x800; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; extra = 3; min = 0x10000; }
        else
        {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        size_t j = 1;
        for (; j <= extra && i + j < n && (s[i + j] & 0xC0) == 0x80; ++j)
            cp = (cp << 6) | (s[i + j] & 0x3F);
        if (j <= extra || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        {
            out.push_back(u'\uFFFD');
            i += j;
            continue;
        }
        i += j;
        if (cp >= 0x10000)
        {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        }
        else
            out.push_back(char16_t(cp));
    }
}

String* ostrel::NewStringLen(const char* utf8, size_t length)
{
    std::u16string units;
    if (utf8 != nullptr)
        DecodeUTF8(reinterpret_cast<const unsigned char*>(utf8), length, units);
    return NewStringUTF16(units.data(), int32_t(units.size()));
}

String* ostrel::NewString(const char* utf8)
{
    return utf8 != nullptr ? NewStringLen(utf8, std::strlen(utf8)) : nullptr;
}

OstrelString* ostrel_api_new_string_utf16(const char16_t* chars, int32_t length)
{
    if (length < 0)
        return nullptr;
    return NoThrow([&] { return NewStringUTF16(chars, length); });
}

OstrelString* ostrel_api_new_string_len(const char* utf8, uint32_t length)
{
    return NoThrow([&] { return NewStringLen(utf8, length); });
}

OstrelString* ostrel_api_new_string_wrapper(const char* utf8)
{
    return NoThrow([&] { return NewString(utf8); });
}

char16_t* ostrel_api_string_chars(OstrelString* string) { return string->chars; }
int32_t ostrel_api_string_length(OstrelString* string) { return string->length; }

// ---- arrays -----------------------------------------------------------------------------------------

OstrelClass* ostrel_api_array_class_of(OstrelClass* elementClass)
{
    Class* cached = __atomic_load_n(&elementClass->arrayClass, __ATOMIC_ACQUIRE);
    if (cached != nullptr)
        return cached;
    Runtime& r = R();
    std::lock_guard<std::recursive_mutex> guard(r.lock);
    if (elementClass->arrayClass != nullptr)
        return elementClass->arrayClass;
    Finalize(elementClass);
    Class* klass = NewClass();
    klass->name = Intern(std::string(elementClass->name) + "[]");
    klass->namespaze = elementClass->namespaze;
    klass->image = elementClass->image;
    klass->parent = g_Corlib.array;
    klass->typeFlags = TA_Public | TA_Sealed | TA_Serializable;
    klass->kind = CK_Array;
    klass->instanceSize = int32_t(sizeof(ArrayHeader));
    klass->byval.kind = kTypeSZArray;
    klass->elementClass = elementClass;
    klass->hasReferences = !elementClass->IsValueType() || elementClass->hasReferences;
    klass->vtable = g_Corlib.array->vtable;
    klass->interfaces = g_Corlib.array->interfaces;
    klass->interfaceImpls = g_Corlib.array->interfaceImpls;
    klass->state = 2;
    std::string name;
    AppendClassName(name, elementClass);
    name += "[]";
    klass->fullName.assign(name.begin(), name.end());
    klass->fullName.push_back(0);
    __atomic_store_n(&elementClass->arrayClass, klass, __ATOMIC_RELEASE);
    return klass;
}

int32_t ostrel_api_array_element_size(OstrelClass* arrayClass)
{
    return ostrel_api_class_value_size(arrayClass->elementClass, nullptr);
}

uintptr_t ostrel_api_array_length(OstrelArray* array) { return uintptr_t(array->length); }

ArrayHeader* ostrel::NewArray(Class* elementClass, uintptr_t length)
{
    Class* klass = ostrel_api_array_class_of(elementClass);
    size_t elementSize = size_t(ostrel_api_class_value_size(elementClass, nullptr));
    if (length > (uintptr_t(1) << 40) / std::max<size_t>(elementSize, 1))
        ThrowNew("System", "OutOfMemoryException", "Array dimensions exceeded supported range.");
    ArrayHeader* array = static_cast<ArrayHeader*>(
        Allocate(klass, sizeof(ArrayHeader) + elementSize * size_t(length), klass->hasReferences));
    array->length = int64_t(length);
    return array;
}

OstrelArray* ostrel_api_new_array(OstrelClass* elementClass, uintptr_t length)
{
    return NoThrow([&] { return NewArray(elementClass, length); });
}

// ---- GC handles --------------------------------------------------------------------------------------

uint32_t ostrel_api_gchandle_new(OstrelObject* object, bool)
{
    if (object == nullptr)
        return 0xFFFFFFFFu;
    HandleTable& table = Strong();
    std::lock_guard<std::mutex> guard(table.lock);
    uint32_t index;
    void** slot = NewSlot(table, false, index);
    if (slot == nullptr)
        return 0xFFFFFFFFu;
    *slot = object;
    return (index << 1) + 1;
}

uint32_t ostrel_api_gchandle_new_weak(OstrelObject* object, bool)
{
    if (object == nullptr)
        return 0xFFFFFFFFu;
    HandleTable& table = Weak();
    std::lock_guard<std::mutex> guard(table.lock);
    uint32_t index;
    void** slot = NewSlot(table, true, index);
    if (slot == nullptr)
        return 0xFFFFFFFFu;
    *slot = object;
    GC_general_register_disappearing_link(slot, object);
    return ((index << 1) | 1) + 1;
}

OstrelObject* ostrel_api_gchandle_target(uint32_t handle)
{
    if (handle == 0 || handle == 0xFFFFFFFFu)
        return nullptr;
    uint32_t value = handle - 1;
    bool weak = (value & 1) != 0;
    HandleTable& table = weak ? Weak() : Strong();
    void** slot;
    {
        std::lock_guard<std::mutex> guard(table.lock);
        slot = SlotAt(table, value >> 1);
    }
    if (slot == nullptr)
        return nullptr;
    if (!weak)
        return static_cast<Object*>(*slot);
    // Read under the collector's lock so that the link cannot be cleared halfway.
    return static_cast<Object*>(GC_call_with_alloc_lock(ReadWeakSlot, slot));
}

void ostrel_api_gchandle_free(uint32_t handle)
{
    if (handle == 0 || handle == 0xFFFFFFFFu)
        return;
    uint32_t value = handle - 1;
    bool weak = (value & 1) != 0;
    HandleTable& table = weak ? Weak() : Strong();
    std::lock_guard<std::mutex> guard(table.lock);
    uint32_t index = value >> 1;
    void** slot = SlotAt(table, index);
    if (slot == nullptr || index >= table.inUse.size() || !table.inUse[index])
        return;  // never handed out, or already freed
    if (weak)
        GC_unregister_disappearing_link(slot);
    *slot = nullptr;
    table.inUse[index] = 0;
    table.freeSlots.push_back(index);
}

// ---- collector -------------------------------------------------------------------------------------

void ostrel_api_gc_collect(int) { GC_gcollect(); }
int64_t ostrel_api_gc_used_size() { return int64_t(GC_get_heap_size() - GC_get_free_bytes()); }
int64_t ostrel_api_gc_heap_size() { return int64_t(GC_get_heap_size()); }
bool ostrel_api_gc_is_incremental() { return GC_is_incremental_mode() != 0; }

void ostrel_api_gc_set_time_slice(int64_t nanoseconds)
{
    R().timeSliceNs = nanoseconds;
    struct GC_timeval_s tv;
    tv.tv_ms = static_cast<unsigned long>(nanoseconds / 1000000);
    tv.tv_nsec = static_cast<unsigned long>(nanoseconds % 1000000);
    GC_set_time_limit_tv(tv);
}

int64_t ostrel_api_gc_get_time_slice() { return R().timeSliceNs; }
bool ostrel_api_gc_collect_step() { return GC_collect_a_little() != 0; }

void* ostrel_api_alloc_fixed(size_t size)
{
    void* block = GC_MALLOC_UNCOLLECTABLE(size);
    if (block != nullptr)
        std::memset(block, 0, size);
    return block;
}

void ostrel_api_free_fixed(void* block) { GC_FREE(block); }

// ---- custom attributes ------------------------------------------------------------------------------

OstrelCustomAttrInfo* ostrel_api_custom_attrs_of_class(OstrelClass* klass)
{
    return klass->attributes.empty() ? nullptr : reinterpret_cast<OstrelCustomAttrInfo*>(&klass->attributes);
}

OstrelCustomAttrInfo* ostrel_api_custom_attrs_of_method(OstrelMethod* method)
{
    return method->attributes.empty() ? nullptr : reinterpret_cast<OstrelCustomAttrInfo*>(&method->attributes);
}

bool ostrel_api_custom_attrs_has(OstrelCustomAttrInfo* info, OstrelClass* attribute)
{
    return info != nullptr && HasAttribute(*reinterpret_cast<std::vector<Attribute>*>(info), attribute);
}

static Object* NewAttribute(const Attribute& attribute)
{
    Object* object = NewObject(attribute.klass);
    OstrelException* exception = nullptr;
    ostrel_api_object_construct(object, &exception);
    if (attribute.init != nullptr)
        attribute.init(object);
    return object;
}

OstrelObject* ostrel_api_custom_attrs_get(OstrelCustomAttrInfo* info, OstrelClass* attribute)
{
    if (info == nullptr)
        return nullptr;
    for (const Attribute& a : *reinterpret_cast<std::vector<Attribute>*>(info))
        if (ostrel_api_class_has_ancestor(a.klass, attribute))
            return NoThrow([&] { return NewAttribute(a); });
    return nullptr;
}

OstrelArray* ostrel_api_custom_attrs_array(OstrelCustomAttrInfo* info)
{
    return NoThrow([&] {
        std::vector<Attribute> empty;
        const std::vector<Attribute>& list = info != nullptr ? *reinterpret_cast<std::vector<Attribute>*>(info) : empty;
        ArrayHeader* array = NewArray(g_Corlib.object, list.size());
        Object** elements = reinterpret_cast<Object**>(reinterpret_cast<char*>(array) + sizeof(ArrayHeader));
        for (size_t i = 0; i < list.size(); ++i)
            elements[i] = NewAttribute(list[i]);
        return array;
    });
}

void ostrel_api_custom_attrs_free(OstrelCustomAttrInfo*) {}

// ---- threads -----------------------------------------------------------------------------------------

namespace
{
    // Unregisters a helper thread from the collector when it exits.
    struct ThreadRegistration
    {
        bool registered = false;
        uint32_t threadObject = 0xFFFFFFFFu;
        ~ThreadRegistration()
        {
            ostrel_api_gchandle_free(threadObject);
            if (registered)
                GC_unregister_my_thread();
        }
    };
    thread_local ThreadRegistration t_Thread;
}

OstrelThread* ostrel_api_thread_attach(OstrelDomain*)
{
    if (t_Thread.threadObject != 0xFFFFFFFFu)
        return ostrel_api_gchandle_target(t_Thread.threadObject);
    if (!GC_thread_is_registered())
    {
        struct GC_stack_base base;
        if (GC_get_stack_base(&base) != GC_SUCCESS)
            return nullptr;
        GC_register_my_thread(&base);
        t_Thread.registered = true;
    }
    Object* thread = ostrel_api_new_object(g_Corlib.thread);
    if (thread == nullptr)
        return nullptr;
    t_Thread.threadObject = ostrel_api_gchandle_new(thread, true);
    return thread;
}

OstrelThread* ostrel_api_current_thread()
{
    return t_Thread.threadObject != 0xFFFFFFFFu ? ostrel_api_gchandle_target(t_Thread.threadObject) : nullptr;
}

bool ostrel_api_thread_is_registered_with_collector() { return GC_thread_is_registered() != 0; }

// ---- object-graph walks ------------------------------------------------------------------------------

struct OstrelLivenessState
{
    Class* filter;
    int maxCount;
    OstrelLivenessReport report;
    void* userData;
    OstrelWorldCallback startWorld;
    std::unordered_set<Object*> visited;
    std::vector<Object*> pending;
    std::vector<Object*> found;
};

static void FlushLiveness(OstrelLivenessState* state)
{
    if (!state->found.empty())
        state->report(state->found.data(), int(state->found.size()), state->userData);
    state->found.clear();
}

static void VisitObject(OstrelLivenessState* state, Object* object);

static void VisitValue(OstrelLivenessState* state, const Type& type, const char* address)
{
    if (IsReferenceKind(type.kind))
        VisitObject(state, *reinterpret_cast<Object* const*>(address));
    else if (type.kind == kTypeValueType && type.klass != nullptr && type.klass->hasReferences)
        for (Class* c = type.klass; c != nullptr && c->IsValueType(); c = c->parent)
            for (const Field& field : c->fields)
                if (!(field.flags & (FA_Static | FA_Literal)))
                    VisitValue(state, field.type, address + field.offset - sizeof(Object));
}

static void VisitObject(OstrelLivenessState* state, Object* object)
{
    if (object != nullptr && state->visited.insert(object).second)
        state->pending.push_back(object);
}

static void DrainLiveness(OstrelLivenessState* state)
{
    while (!state->pending.empty())
    {
        Object* object = state->pending.back();
        state->pending.pop_back();
        Class* klass = object->klass;
        if (state->filter == nullptr || ostrel_api_class_is_subclass_of(klass, state->filter, true))
        {
            state->found.push_back(object);
            if (state->maxCount > 0 && int(state->found.size()) >= state->maxCount)
                FlushLiveness(state);
        }
        const char* base = reinterpret_cast<const char*>(object);
        if (klass->IsArray())
        {
            ArrayHeader* array = static_cast<ArrayHeader*>(object);
            Class* element = klass->elementClass;
            size_t size = size_t(ostrel_api_class_value_size(element, nullptr));
            for (int64_t i = 0; i < array->length; ++i)
                VisitValue(state, element->byval, base + sizeof(ArrayHeader) + size * size_t(i));
            continue;
        }
        for (Class* c = klass; c != nullptr; c = c->parent)
            for (const Field& field : c->fields)
                if (!(field.flags & (FA_Static | FA_Literal)))
                    VisitValue(state, field.type, base + field.offset);
    }
}

OstrelLivenessState* ostrel_api_liveness_begin(OstrelClass* filter, int maxCount, OstrelLivenessReport report,
    void* userData, OstrelWorldCallback stopWorld, OstrelWorldCallback startWorld)
{
    if (stopWorld != nullptr)
        stopWorld();
    OstrelLivenessState* state = new OstrelLivenessState();
    state->filter = filter;
    state->maxCount = maxCount;
    state->report = report;
    state->userData = userData;
    state->startWorld = startWorld;
    return state;
}

void ostrel_api_liveness_from_root(OstrelObject* root, OstrelLivenessState* state)
{
    VisitObject(state, root);
    DrainLiveness(state);
    FlushLiveness(state);
}

void ostrel_api_liveness_from_statics(OstrelLivenessState* state)
{
    for (Class* klass : std::vector<Class*>(R().allClasses))
        for (const Field& field : klass->fields)
            if (field.staticAddress != nullptr)
                VisitValue(state, field.type, static_cast<const char*>(field.staticAddress));
    DrainLiveness(state);
    FlushLiveness(state);
}

void ostrel_api_liveness_end(OstrelLivenessState* state)
{
    if (state == nullptr)
        return;
    OstrelWorldCallback startWorld = state->startWorld;
    delete state;
    if (startWorld != nullptr)
        startWorld();
}

// ---- internal calls -----------------------------------------------------------------------------------

void ostrel_api_add_internal_call(const char* name, const void* function)
{
    Runtime& r = R();
    std::lock_guard<std::recursive_mutex> guard(r.lock);
    r.internalCalls[name] = function;
}

const void* ostrel_aot_resolve_icall(const char* name)
{
    Runtime& r = R();
    {
        std::lock_guard<std::recursive_mutex> guard(r.lock);
        auto it = r.internalCalls.find(name);
        if (it == r.internalCalls.end())
        {
            const char* paren = std::strchr(name, '(');
            if (paren != nullptr)
                it = r.internalCalls.find(std::string(name, paren));
        }
        if (it != r.internalCalls.end())
            return it->second;
    }
    Throw(NewException(g_Corlib.missingMethod, name));
}

// ---- compiled code ------------------------------------------------------------------------------------

void ostrel_aot_run_class_init(OstrelClass* klass)
{
    if (klass->cctor == nullptr || klass->initState.load(std::memory_order_acquire) == 2)
        return;
    static thread_local std::vector<Class*> running;
    if (std::find(running.begin(), running.end(), klass) != running.end())
        return;  // the initialiser itself touches its class
    static std::recursive_mutex initLock;
    std::lock_guard<std::recursive_mutex> guard(initLock);
    int state = klass->initState.load(std::memory_order_acquire);
    if (state == 2)
        return;
    if (state == 3)
        ThrowNew("System", "TypeInitializationException",
            (std::string("The type initializer for '") + klass->fullName.data() + "' threw an exception.").c_str());
    running.push_back(klass);
    try
    {
        klass->cctor();
    }
    catch (const ManagedException& e)
    {
        running.pop_back();
        klass->initState.store(3, std::memory_order_release);
        Object* wrapper = NewException(g_Corlib.typeInitialization,
            (std::string("The type initializer for '") + klass->fullName.data() + "' threw an exception.").c_str());
        static_cast<Exception*>(wrapper)->_innerException = static_cast<Exception*>(e.Get());
        Throw(wrapper);
    }
    running.pop_back();
    klass->initState.store(2, std::memory_order_release);
}

OstrelObject* ostrel_aot_new_object(OstrelClass* klass) { return NewObject(klass); }

OstrelArray* ostrel_aot_new_array(OstrelClass* elementClass, intptr_t length)
{
    if (length < 0)
        Throw(NewException(g_Corlib.overflow, "Arithmetic operation resulted in an overflow."));
    return NewArray(elementClass, uintptr_t(length));
}

void ostrel_aot_throw(OstrelException* exception) { Throw(exception); }

void ostrel_aot_throw_null_reference()
{
    Throw(NewException(g_Corlib.nullReference, "Object reference not set to an instance of an object"));
}

void ostrel_aot_throw_index_out_of_range()
{
    Throw(NewException(g_Corlib.indexOutOfRange, "Index was outside the bounds of the array."));
}

void ostrel_aot_throw_invalid_cast()
{
    Throw(NewException(g_Corlib.invalidCast, "Specified cast is not valid."));
}

OstrelObject* ostrel_aot_isinst(OstrelObject* object, OstrelClass* klass)
{
    if (object == nullptr || klass == nullptr)
        return nullptr;
    return ostrel_api_class_is_subclass_of(object->klass, klass, true) ? object : nullptr;
}

OstrelObject* ostrel_aot_box(OstrelClass* klass, const void* value)
{
    if (!klass->IsValueType())
        return *static_cast<Object* const*>(value);
    Object* object = Allocate(klass, size_t(klass->instanceSize), klass->hasReferences);
    std::memcpy(reinterpret_cast<char*>(object) + sizeof(Object), value, size_t(klass->valueSize));
    return object;
}

void* ostrel_aot_unbox_data(OstrelObject* object) { return ostrel_api_object_unbox(object); }

const OstrelMethod* ostrel_aot_find_interface_slot(OstrelObject* object, const OstrelMethod* method)
{
    const Method* target = FindOverride(object->klass, method);
    if (target == nullptr)
        ostrel_aot_throw_invalid_cast();
    if (target->IsAbstract())
        ThrowNew("System", "MissingMethodException",
            (std::string("Abstract method called: ") + MethodDescription(method)).c_str());
    return target;
}
