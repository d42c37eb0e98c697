// The Ostrel runtime: its state, the registration of class declarations, start and shutdown. The
// ostrel_api_* and ostrel_aot_* operations live in the other Ostrel sources, one area each.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

#include "Platform/Ostrel/OstrelDeclare.h"
#include "Platform/Ostrel/OstrelInternal.h"

namespace ostrel
{
    namespace
    {
        const ClassDecl* g_ClassDecls = nullptr;
        const AssemblyDecl* g_AssemblyDecls = nullptr;
        const ICallSite* g_ICallSites = nullptr;
    }

    Runtime& R()
    {
        static Runtime* runtime = new Runtime();  // never destroyed: threads may outlive statics
        return *runtime;
    }

    [[noreturn]] void Fatal(const char* format, const char* a, const char* b)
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

    WellKnown g_Corlib;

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
}

using namespace ostrel;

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
