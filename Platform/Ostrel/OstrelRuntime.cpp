// The Ostrel runtime: its state, the registration of class declarations, start and shutdown. The
// ostrel_api_* and ostrel_aot_* operations live in the other Ostrel sources, one area each.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Platform/Ostrel/OstrelDeclare.h"
#include "Platform/Ostrel/OstrelInternal.h"

namespace ostrel
{
    namespace
    {
        // The heads of four linked lists that constructors of declaration objects fill during
        // static initialisation. They start as constant nulls, set before any constructor runs, so
        // the order in which source files are initialised does not matter.
        const ClassDecl* g_ClassDecls = nullptr;
        const AssemblyDecl* g_AssemblyDecls = nullptr;
        const NamespaceDecl* g_NamespaceDecls = nullptr;
        const ICallSite* g_ICallSites = nullptr;

        // The qualified C++ name in a compiler's function signature ("... [with T = A::B]" or
        // "... [T = A::B]"), without anonymous namespaces.
        std::string CppNameOf(const char* pretty)
        {
            std::string text = pretty;
            // The last bracket opens the list of template arguments. Text without "[" and "= "
            // behind it is returned whole, so an error message still shows something.
            size_t open = text.rfind('[');
            size_t begin = open == std::string::npos ? std::string::npos : text.find("= ", open);
            if (begin == std::string::npos)
                return text;
            begin += 2;
            // A semicolon ends the first argument when several are listed: "[with T = A::B; U =
            // int]" gives "A::B".
            size_t end = text.find_first_of(";]", begin);
            std::string name = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
            // Compilers spell the anonymous namespace in two ways. Each spelling is removed as
            // often as it occurs, since such namespaces can be nested.
            for (const char* anonymous : {"{anonymous}::", "(anonymous namespace)::"})
                for (size_t at; (at = name.find(anonymous)) != std::string::npos;)
                    name.erase(at, std::strlen(anonymous));
            return name;
        }

        // "A::B<C::D>::E" -> {"A", "B<C::D>", "E"}.
        std::vector<std::string> SplitCppName(const std::string& name)
        {
            // Begins with one empty part, so `back()` is valid from the first character on.
            std::vector<std::string> parts(1);
            int depth = 0;
            for (size_t i = 0; i < name.size(); ++i)
            {
                char c = name[i];
                // Counts open angle brackets, so that "::" inside template arguments does not
                // split the name.
                depth += c == '<' ? 1 : c == '>' ? -1 : 0;
                if (depth == 0 && c == ':' && i + 1 < name.size() && name[i + 1] == ':')
                {
                    parts.emplace_back();
                    ++i;
                }
                else if (c != ' ' || depth > 0)
                    parts.back() += c;
            }
            // A leading "::" leaves an empty first part. The same step turns an empty name into an
            // empty list, which FindNamespace treats as a prefix of everything.
            if (!parts.empty() && parts.front().empty())
                parts.erase(parts.begin());
            return parts;
        }

        // Joins the parts from `begin` up to but not including `end`: parts A, B, C with 0, 2 and
        // "::" give "A::B", and an empty range gives an empty text.
        std::string Join(const std::vector<std::string>& parts, size_t begin, size_t end, const char* separator)
        {
            std::string text;
            for (size_t i = begin; i < end; ++i)
                text += (i != begin ? separator : "") + parts[i];
            return text;
        }

        // The namespace declaration that covers the most leading components of a C++ namespace.
        const NamespaceDecl* FindNamespace(const std::vector<std::string>& namespaceParts, size_t& matched)
        {
            const NamespaceDecl* best = nullptr;
            matched = 0;
            for (const NamespaceDecl* n = g_NamespaceDecls; n != nullptr; n = n->next)
            {
                std::vector<std::string> parts = SplitCppName(n->cppNamespace);
                // A declaration longer than the name cannot be its prefix, and ruling it out keeps
                // std::equal inside the shorter list. With A and A::B declared, A::B::C takes A::B
                // and `matched` is 2.
                if (parts.size() > namespaceParts.size() || (best != nullptr && parts.size() < matched))
                    continue;
                if (!std::equal(parts.begin(), parts.end(), namespaceParts.begin()))
                    continue;
                // Two matching prefixes of equal length are the same namespace. Repeating a
                // declaration is allowed as long as assembly and managed name agree, with a
                // missing name equal only to a missing one.
                if (best != nullptr && parts.size() == matched &&
                    (std::strcmp(best->assembly, n->assembly) != 0 ||
                        (best->managedNamespace == nullptr) != (n->managedNamespace == nullptr) ||
                        (best->managedNamespace != nullptr &&
                            std::strcmp(best->managedNamespace, n->managedNamespace) != 0)))
                    Fatal("the C++ namespace %s is declared twice with different assemblies or names", n->cppNamespace);
                best = n;
                matched = parts.size();
            }
            return best;
        }
    }

    Runtime& R()
    {
        static Runtime* runtime = new Runtime();  // never destroyed: threads may outlive statics
        return *runtime;
    }

    [[noreturn]] void Fatal(const char* format, const char* a, const char* b)
    {
        std::fprintf(stderr, "ostrel: ");
        // Both texts are always passed; printf ignores the ones the format does not use.
        std::fprintf(stderr, format, a, b);
        std::fprintf(stderr, "\n");
        std::abort();
    }

    const char* Intern(const std::string& text)
    {
        // The set's strings do not move when it grows and are never freed, so the returned pointer
        // lasts as long as the process, and equal texts share one.
        static std::unordered_set<std::string>* strings = new std::unordered_set<std::string>();
        return strings->insert(text).first->c_str();
    }

    WellKnown g_Corlib;

    // ---- declarations ---------------------------------------------------------------------------

    void ClassDecl::Register(ClassDecl* decl)
    {
        // Each declaration is put at the front, so the list runs from the newest to the oldest.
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

    NamespaceDecl::NamespaceDecl(const char* cppNamespace_, const char* assembly_, const char* managedNamespace_)
        : cppNamespace(cppNamespace_), assembly(assembly_), managedNamespace(managedNamespace_), next(g_NamespaceDecls)
    {
        g_NamespaceDecls = this;
    }

    const ICallSite* ICallSite::First()
    {
        return g_ICallSites;
    }

    void UndeclaredMethod(const char* prettyName)
    {
        Fatal(
            "a virtual method of the C++ type %s is called but not declared to the runtime (or the runtime is not started)",
            CppNameOf(prettyName).c_str());
    }

    void UndeclaredType(const char* prettyName)
    {
        Fatal("a managed declaration uses the C++ type %s, which is not declared to the runtime",
            CppNameOf(prettyName).c_str());
    }

    Class* EnumeratorClass()
    {
        return g_Corlib.enumerator;
    }
}

using namespace ostrel;

// ---- start and shutdown ----------------------------------------------------------------------------

static Class* CorlibClass(const char* namespaze, const char* name)
{
    Class* klass = ostrel_api_find_class(ostrel_api_corlib_image(), namespaze, name);
    // The missing class ends the program, so callers use the result without a null check.
    if (klass == nullptr)
        ostrel::Fatal("the core library has no class %s.%s", namespaze, name);
    return klass;
}

namespace
{
    // A declared class and its C++ name split at "::".
    struct OstrelNamedClass
    {
        Class* klass;
        std::vector<std::string> parts;
    };
    typedef std::unordered_map<std::string, Class*> OstrelClassesByCppName;
}

// Records first, so that every declaration can name every class.
static void CreateDeclaredClasses(std::vector<OstrelNamedClass>& named, OstrelClassesByCppName& byCppName)
{
    std::vector<const ClassDecl*> decls;  // in the order they were made
    for (const ClassDecl* d = g_ClassDecls; d != nullptr; d = d->next)
        decls.push_back(d);
    // Brings the list back into the order of registration, which then decides the order in which
    // classes are created.
    std::reverse(decls.begin(), decls.end());
    for (const ClassDecl* d : decls)
    {
        const std::string declaredName = CppNameOf(d->prettyName);
        std::string cppName = declaredName;
        // A template with a parameter pack declares one definition per arity under one C++ name.
        auto same = byCppName.find(cppName);
        // The first definition keeps the plain name and later ones get their parameter count: Func
        // with one parameter stays "Func", the one with two becomes "Func`2". The same count twice
        // is left to the check below and ends the program.
        if (same != byCppName.end() && d->kind == CK_GenericDefinition && same->second->kind == CK_GenericDefinition &&
            same->second->genericParameterCount != d->genericParameterCount)
            cppName += "`" + std::to_string(d->genericParameterCount);
        // The slot is the variable through which other declarations reach the class, so a filled
        // one means that the type has already been created.
        if (*d->slot != nullptr || byCppName.count(cppName) != 0)
            ostrel::Fatal("the C++ type %s is declared twice%s", cppName.c_str());
        Class* klass = NewClass();
        klass->decl = d;
        klass->kind = d->kind;
        klass->instanceSize = d->instanceSize;
        klass->valueSize = d->valueSize;
        klass->byval.kind = d->elementType;
        klass->genericParameterCount = d->genericParameterCount;
        *d->slot = klass;
        byCppName[cppName] = klass;
        // Split from the name without the added count, because NameDeclaredClass appends its own.
        named.push_back(OstrelNamedClass{klass, SplitCppName(declaredName)});
    }
}

// Names: given, or the C++ name. A class whose C++ scope is a declared class is nested in it;
// any other takes its assembly and namespace from the declaration of its C++ namespace.
static void NameDeclaredClass(const OstrelNamedClass& n, const OstrelClassesByCppName& byCppName)
{
    Class* klass = n.klass;
    const ClassDecl* d = klass->decl;
    bool nested = false;
    // An explicit name brings its namespace and assembly with it, and the C++ scope is then not
    // searched for an enclosing class.
    if (d->name != nullptr)
    {
        klass->name = d->name;
        klass->namespaze = d->namespaze;
        klass->image = FindOrAddImage(d->assembly);
    }
    else
    {
        std::string name = n.parts.back();
        // A generic definition with one parameter declared as List is named "List`1".
        if (klass->genericParameterCount > 0)
            name += "`" + std::to_string(klass->genericParameterCount);
        klass->name = Intern(name);
        Class* outer = nullptr;
        // Goes from the longest scope to the shortest, so the innermost enclosing class is found:
        // for A::B::C first "A::B", then "A".
        for (size_t k = n.parts.size() - 1; k > 0 && outer == nullptr; --k)
        {
            auto it = byCppName.find(Join(n.parts, 0, k, "::"));
            if (it != byCppName.end())
                outer = it->second;
        }
        if (outer != nullptr)
        {
            nested = true;
            klass->declaringClass = outer;
            outer->nested.push_back(klass);
            klass->namespaze = "";
            // The outer class must have been named already, or its image would not be set.
            // ostrel_api_init ensures this by sorting the classes by the number of their name
            // parts.
            klass->image = outer->image;
        }
        else
        {
            std::vector<std::string> namespaceParts(n.parts.begin(), n.parts.end() - 1);
            size_t matched = 0;
            const NamespaceDecl* ns = FindNamespace(namespaceParts, matched);
            if (ns == nullptr)
                ostrel::Fatal("no OSTREL_NAMESPACE gives the assembly of %s (C++ namespace %s)",
                    Join(n.parts, 0, n.parts.size(), "::").c_str(),
                    Join(namespaceParts, 0, namespaceParts.size(), "::").c_str());
            // The managed name replaces the matched part of the C++ namespace, and the rest is
            // appended. With A::B declared as "X", a class in A::B::C lands in "X.C"; without a
            // managed name it lands in "A.B.C".
            std::string managed = ns->managedNamespace != nullptr
                ? ns->managedNamespace
                : Join(namespaceParts, 0, matched, ".");
            std::string inner = Join(namespaceParts, matched, namespaceParts.size(), ".");
            // The dot is added only when there is text on both sides, so an empty managed name
            // gives "C" and not ".C".
            klass->namespaze = Intern(managed.empty() || inner.empty() ? managed + inner : managed + "." + inner);
            klass->image = FindOrAddImage(ns->assembly);
        }
    }
    klass->typeFlags = d->mods.TypeFlags(nested) | d->fixedTypeFlags;
    klass->image->classes.push_back(klass);
}

// Parents and full names, and each image's classes in name order.
static void LinkDeclaredClasses(Runtime& r)
{
    // Runs over a copy of the list, as do the later passes. Each class must have a declaration
    // here, since `d` is used unchecked; this pass therefore precedes the creation of generic
    // instances.
    for (Class* klass : std::vector<Class*>(r.allClasses))
    {
        const ClassDecl* d = klass->decl;
        if (d->parentSlot != nullptr)
        {
            // The slot can be read only now, after CreateDeclaredClasses has filled the slots of
            // all declarations, because a parent may be registered after its child.
            klass->parent = *d->parentSlot;
            if (klass->parent == nullptr)
                ostrel::Fatal("the parent of %s.%s is not declared", klass->namespaze, klass->name);
        }
        SetFullName(klass);
    }
    for (Image* image : r.images)
        std::sort(image->classes.begin(), image->classes.end(), [](const Class* a, const Class* b) {
            // Ordered by namespace first and by name within it.
            int c = std::strcmp(a->namespaze, b->namespaze);
            return c != 0 ? c < 0 : std::strcmp(a->name, b->name) < 0;
        });
}

// Parents that are instances of a generic class, once every declared class is linked.
static void LinkGenericParents(Runtime& r)
{
    // Calling `genericParent` may add classes to the list, which would upset a loop over the list
    // itself. Classes without a declaration are passed over.
    for (Class* klass : std::vector<Class*>(r.allClasses))
        if (klass->decl != nullptr && klass->decl->genericParent != nullptr)
            klass->parent = klass->decl->genericParent();
}

static void FindCorlibClasses()
{
    // Needs the names and images set by the earlier passes. Object and String also get their own
    // type kinds here, before Describe looks at the classes.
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
    g_Corlib.enumerator = CorlibClass("System.Collections", "IEnumerator");
}

// Managed references live in the collector's heap, on thread stacks and in the program's own data
// (static fields, handle tables), never in the data of the shared libraries it links: tens of
// megabytes of codec and driver tables that every collection would otherwise scan as roots.
static int GC_CALLBACK ProgramDataOnly(const char* library, void*, size_t)
{
    // The dynamic loader reports the main program with an empty name. True keeps the region as a
    // root; a shared library's data is left out, so a managed reference stored only there does not
    // keep its object alive.
    return library == nullptr || library[0] == '\0';
}

bool ostrel_api_init(const char* domainName)
{
    Runtime& r = R();
    const auto guard = LockReachably(r.lock);
    // A second call succeeds without doing anything, and its domain name is ignored. The lock is
    // held to the end, so a concurrent caller waits for a complete runtime.
    if (r.initialized)
        return true;
    {
        const CollectorCall call;
        // Registered before GC_INIT, so that the filter already applies when the collector first
        // gathers its roots.
        GC_register_has_static_roots_callback(&ProgramDataOnly);
        GC_INIT();
#if defined(LUDEX_TSAN)
        KeepSignalMasksAcrossCollections();
#endif
        InitializeAllocation();
        // Needs an initialised collector and has to come before any other thread registers itself
        // with it.
        GC_allow_register_threads();
        InitializeFinalization();
        // Start with a heap large enough that a burst of short-lived objects does not trigger a
        // collection (and a scan of every root) every few hundred kilobytes.
        constexpr size_t kInitialHeap = size_t(32) << 20;
        // Only the difference is added: a heap that starts at 8 MiB grows by 24 MiB.
        if (GC_get_heap_size() < kInitialHeap)
            GC_expand_hp(kInitialHeap - GC_get_heap_size());
    }
    r.domainName = domainName != nullptr ? domainName : "";
    // Points into the string assigned just above, so `domainName` must not be changed afterwards
    // without setting this again.
    r.domain.name = r.domainName.c_str();

    // Adds the core library's image even if no declaration names it. A declaration that does name
    // it finds this one instead of adding a second.
    FindOrAddImage("mscorlib.dll");
    for (const AssemblyDecl* a = g_AssemblyDecls; a != nullptr; a = a->next)
        FindOrAddImage(a->name);

    std::vector<OstrelNamedClass> named;
    OstrelClassesByCppName byCppName;
    CreateDeclaredClasses(named, byCppName);
    // Fewer name parts first puts every enclosing class before the classes nested in it, as
    // NameDeclaredClass requires. The stable sort keeps the order of registration among equals.
    std::stable_sort(named.begin(), named.end(), [](const OstrelNamedClass& a, const OstrelNamedClass& b) {
        return a.parts.size() < b.parts.size();
    });
    for (const OstrelNamedClass& n : named)
        NameDeclaredClass(n, byCppName);
    LinkDeclaredClasses(r);
    FindCorlibClasses();
    // Comes after the linking, so that the arguments and definitions a generic parent refers to
    // already have their names.
    LinkGenericParents(r);

    // The list is fixed here, so classes that the two passes add to the runtime are not visited by
    // these loops.
    std::vector<Class*> declared(r.allClasses);
    for (Class* klass : declared)
        Describe(klass);
    // A separate loop, because every declared class has to be described before the first one is
    // finalized.
    for (Class* klass : declared)
        Finalize(klass);

    r.initialized = true;
    g_Corlib.outOfMemory = CorlibClass("System", "OutOfMemoryException");
    // Made now, while there is memory, and kept reachable by the handle; ExceptionFromCpp returns
    // it when an allocation fails.
    g_Corlib.outOfMemoryHandle = ostrel_api_gchandle_new(NewException(g_Corlib.outOfMemory, "Out of memory."), true);
    // Attaches the calling thread, which therefore need not do so itself.
    ostrel_api_thread_attach(&r.domain);
    return true;
}

void ostrel_api_set_command_line(int argc, const char* const* argv)
{
    Runtime& r = R();
    const auto guard = LockReachably(r.lock);
    // A new command line replaces the earlier one. A null `argv` leaves it empty, and a null entry
    // becomes an empty string so that the later arguments keep their positions.
    r.commandLine.clear();
    for (int i = 0; i < argc && argv != nullptr; ++i)
        r.commandLine.push_back(argv[i] != nullptr ? argv[i] : "");
}

// The pointer to member chooses which of the runtime's strings is set. The text is copied, so the
// caller may free its own, and null clears the setting.
static void SetSetting(std::string Runtime::*setting, const char* value)
{
    Runtime& r = R();
    const auto guard = LockReachably(r.lock);
    r.*setting = value != nullptr ? value : "";
}

void ostrel_api_set_config_dir(const char* path)
{
    SetSetting(&Runtime::configDir, path);
}
void ostrel_api_set_data_dir(const char* path)
{
    SetSetting(&Runtime::dataDir, path);
}
void ostrel_api_set_debugger_options(const char* options)
{
    SetSetting(&Runtime::debuggerOptions, options);
}
namespace
{
    // Only the address of the table is kept, so the table has to stay valid for as long as anyone
    // may ask for it.
    std::atomic<const void*> s_OstrelTlsInterface{nullptr};
}
void ostrel_api_set_tls_interface(const void* table)
{
    // The release pairs with the acquire in the getter: a thread that sees the pointer also sees
    // what was written to the table before this call.
    s_OstrelTlsInterface.store(table, std::memory_order_release);
}
const void* ostrel_api_get_tls_interface()
{
    return s_OstrelTlsInterface.load(std::memory_order_acquire);
}
void ostrel_api_set_config(const char* name)
{
    SetSetting(&Runtime::configName, name);
}
const char* ostrel_api_get_config_dir()
{
    // The pointer leads into the stored string and is no longer valid once the directory is set
    // again; the same goes for the data directory.
    return R().configDir.c_str();
}
const char* ostrel_api_get_data_dir()
{
    return R().dataDir.c_str();
}
int ostrel_api_get_command_line_count()
{
    return int(R().commandLine.size());
}

void ostrel_api_shutdown()
{
    if (!R().initialized)
        return;
    // The order matters: with the workers gone, their stacks no longer hold objects when the
    // collection runs, and the finalizer thread is stopped last so that it is still there for what
    // the collection finds.
    JoinWorkerThreads();
    ostrel_api_gc_collect(0);
    StopFinalizerThread();
}

void ostrel_api_stop_threads()
{
    if (!R().initialized)
        return;
    // The same ending as ostrel_api_shutdown but without the collection, so objects that have
    // become unreachable are not looked for again.
    JoinWorkerThreads();
    StopFinalizerThread();
}

bool ostrel_api_is_initialized()
{
    return R().initialized;
}

OstrelDomain* ostrel_api_domain()
{
    // The domain is part of the runtime, which is never destroyed, so its address is the same
    // before and after initialisation.
    return &R().domain;
}
