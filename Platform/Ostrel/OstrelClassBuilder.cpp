// Classes built from their declarations: metadata records, virtual and interface tables, generic
// instances, and the ClassBuilder that declarations describe their members through.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Platform/Ostrel/OstrelDeclare.h"
#include "Platform/Ostrel/OstrelInternal.h"

namespace ostrel
{
    // ---- metadata helpers -----------------------------------------------------------------------

    static std::string FullName(const Class* klass)
    {
        // The namespace comes from the outermost class alone: Inner, declared in Outer of
        // namespace Game, gives "Game.Outer/Inner".
        if (klass->declaringClass != nullptr)
            return FullName(klass->declaringClass) + "/" + klass->name;
        if (klass->namespaze == nullptr || klass->namespaze[0] == 0)
            return klass->name;
        return std::string(klass->namespaze) + "." + klass->name;
    }

    // Asking again for a name returns the image already registered. A new image keeps the pointer
    // it was given, so the text must outlive it. No lock is taken here.
    Image* FindOrAddImage(const char* name)
    {
        Runtime& r = R();
        for (Image* image : r.images)
            if (std::strcmp(image->name, name) == 0)
                return image;
        Image* image = new Image();
        image->name = name;
        const char* dot = std::strrchr(name, '.');
        // Cuts the suffix only when it is exactly ".dll": "Game.Core.dll" becomes "Game.Core",
        // while "Game.Core" stays whole although it contains a dot.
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

    // The return type counts too, so two methods that differ only there do not match. Equal
    // parameter counts are established first, which lets the loop index both lists.
    static bool SameSignature(const Method* a, const Method* b)
    {
        if (std::strcmp(a->name, b->name) != 0 || a->params.size() != b->params.size() ||
            !SameType(a->returnType, b->returnType))
            return false;
        for (size_t i = 0; i < a->params.size(); ++i)
            if (!SameType(a->params[i], b->params[i]))
                return false;
        return true;
    }

    // Refuses a class whose object has an 8-byte aligned word that no declared field touches: a
    // reference kept there would be invisible to the collector (objects without declared
    // references live in memory it does not scan) and to object-graph walks.
    static void CheckDeclaredWords(const Class* klass)
    {
        for (int32_t word = int32_t(sizeof(Object)); word + 8 <= klass->instanceSize; word += 8)
        {
            bool declared = false;
            // Any overlap counts as declared: for the word at 16, a field covering 20 to 24 passes
            // since 20 < 24 and 24 > 16. Padding beside a small field is therefore accepted, and a
            // tail shorter than 8 bytes is not examined.
            for (const auto& extent : klass->declaredExtents)
                declared = declared || (extent.first < word + 8 && extent.second > word);
            if (declared)
                continue;
            // The member is named by the declared field before it, as C++ gives no names to find it by.
            const char* before = nullptr;
            int32_t beforeOffset = -1;
            // Searches the class's own instance fields only, so a gap that follows a parent's last
            // field is reported as before the first field.
            for (const Field& field : klass->fields)
                if (!(field.flags & (FA_Static | FA_Literal)) && field.offset < word && field.offset > beforeOffset)
                {
                    before = field.name;
                    beforeOffset = field.offset;
                }
            // A fault of the program's own declarations: it stops with an error (exit status 1), not an abort.
            std::fprintf(stderr,
                "ostrel: %s: bytes %d-%d of its objects are not declared fields (the member %s%s%s); declare every "
                "member in its OSTREL_FIELDS (a reference kept in undeclared memory is not seen by the collector)\n",
                FullName(klass).c_str(), word, word + 7, before != nullptr ? "after field '" : "before its first field",
                before != nullptr ? before : "", before != nullptr ? "'" : "");
            std::fflush(stderr);
            std::_Exit(1);
        }
    }

    // State 1 means the description is running, 2 that it is complete and 3 that Finalize has
    // taken the class over. Setting 1 before the callback makes a nested request for the same
    // class return at once instead of describing it twice.
    void Describe(Class* klass)
    {
        if (klass->state >= 1)
            return;
        klass->state = 1;
        if (klass->decl != nullptr && klass->decl->describe != nullptr)
        {
            ClassBuilder builder(klass);
            klass->decl->describe(builder);
        }
        klass->state = 2;
    }

    // Walks from the class towards its root. When the match has a slot, the answer is read from
    // klass's own table, so an override wins even if the search matched the parent's declaration.
    // The virtual table must therefore be complete before this is called. Null means no class in
    // the chain implements the method.
    static const Method* FindImplementation(Class* klass, const Method* ifaceMethod)
    {
        for (Class* c = klass; c != nullptr; c = c->parent)
            for (const Method* m : c->methods)
                if (!m->IsStatic() && SameSignature(m, ifaceMethod))
                    return m->slot >= 0 ? klass->vtable[m->slot] : m;
        return nullptr;
    }

    // Appends the interface and then all it inherits, each once, in order of first appearance.
    // Finalising the interface first fills the list that the loop walks.
    static void AddInterfaceClosure(std::vector<Class*>& out, Class* iface)
    {
        if (std::find(out.begin(), out.end(), iface) != out.end())
            return;
        out.push_back(iface);
        Finalize(iface);
        for (Class* inherited : iface->interfaces)
            AddInterfaceClosure(out, inherited);
    }

    void Finalize(Class* klass)
    {
        // A class whose description is under way (its own members name an array of it) is
        // finalised once the description is complete.
        if (klass->state >= 3 || klass->state == 1)
            return;
        Describe(klass);
        // Set before the work starts, so a chain of fields or interfaces that leads back to this
        // class ends here instead of recursing without end.
        klass->state = 3;
        Class* parent = klass->parent;
        // The parent goes first because its finaliser, reference flag, declared extents, virtual
        // table and interfaces are all read below.
        if (parent != nullptr)
            Finalize(parent);
        if (klass->finalizer == nullptr && parent != nullptr)
            klass->finalizer = parent->finalizer;

        // Layout checks: every instance field lies inside the object, after the header, and the
        // declared fields of the class and its parents account for every word of it.
        bool references = parent != nullptr ? parent->hasReferences && !klass->IsValueType() : false;
        std::vector<std::pair<int32_t, int32_t>> extents;
        for (Field& field : klass->fields)
        {
            if (field.flags & (FA_Static | FA_Literal))
                continue;
            Class* fieldClass = field.type.klass;
            // A field type without a class counts as 8 bytes. References are set to 8 as well,
            // whatever the size of the class they point to.
            int32_t size = fieldClass != nullptr ? fieldClass->valueSize : 8;
            if (IsReferenceKind(field.type.kind))
            {
                size = 8;
                references = true;
            }
            else if (field.type.kind == kTypeValueType && fieldClass != nullptr)
            {
                // An embedded struct can carry references of its own, and its flag is not known
                // until it has been finalised.
                Finalize(fieldClass);
                references = references || fieldClass->hasReferences;
            }
            else if (field.type.kind == kTypeI || field.type.kind == kTypeU)
                references = true;  // may hold a managed address
            // Offsets are measured from the start of the object, header included, for value types
            // as well.
            if (field.offset < int32_t(sizeof(Object)) || field.offset + size > klass->instanceSize)
                Fatal("field %s of %s lies outside its object", field.name, FullName(klass).c_str());
            // At least one byte is recorded, so that a field of size zero still marks the word it
            // sits in.
            extents.emplace_back(field.offset, field.offset + std::max(size, 1));
        }
        // Overrides what the fields suggested: a primitive wrapping a native integer, for
        // instance, would otherwise count as holding a managed address.
        if (klass == g_Corlib.string || klass->IsEnum() || (klass->kind & CK_Primitive))
            references = false;
        klass->hasReferences = references;
        klass->declaredExtents = extents;
        // The word check runs from the header to the end of the object, so inherited fields must
        // be included or they would be reported as undeclared.
        if (parent != nullptr && !klass->IsValueType())
            klass->declaredExtents.insert(klass->declaredExtents.end(), parent->declaredExtents.begin(),
                parent->declaredExtents.end());
        // System.Array's header words belong to the array classes the runtime lays out itself.
        if (!(klass->kind & (CK_Primitive | CK_GenericDefinition)) && klass != g_Corlib.array)
            CheckDeclaredWords(klass);

        // Virtual methods: inherit the parent's table; an override replaces the slot of the
        // method with the same name and signature (and takes its access when it names none),
        // anything else takes a new slot. An override that matches nothing is an error.
        if (parent != nullptr)
            klass->vtable = parent->vtable;
        for (Method* method : klass->methods)
        {
            if (!method->IsVirtual() || klass->IsInterface())
                continue;
            // With a parent table of four entries, an override matching entry 2 takes slot 2 and
            // replaces it, while a method marked MA_NewSlot is appended as slot 4 even if its
            // signature matches an entry.
            if (!(method->flags & MA_NewSlot))
            {
                for (size_t i = 0; i < klass->vtable.size(); ++i)
                    if (SameSignature(klass->vtable[i], method))
                    {
                        method->slot = int32_t(i);
                        // The low three bits hold the access level; zero means the override named
                        // none.
                        if ((method->flags & 0x7u) == 0)
                            method->flags |= klass->vtable[i]->flags & 0x7u;
                        break;
                    }
                if (method->slot < 0)
                    Fatal("%s overrides %s, which no parent declares virtual with that signature",
                        FullName(klass).c_str(), method->name);
            }
            if (method->slot < 0)
            {
                method->slot = int32_t(klass->vtable.size());
                method->introducedBy = method;
                klass->vtable.push_back(method);
            }
            else
            {
                // Carries the first declaration along the chain of overrides, and must be read
                // before the slot is overwritten on the next line.
                method->introducedBy = klass->vtable[method->slot]->introducedBy;
                klass->vtable[method->slot] = method;
            }
        }

        // Interfaces: the parent's, the declared ones and what they inherit, each method mapped
        // by name and signature to the most derived implementation.
        std::vector<Class*> interfaces;
        // Parent interfaces are mapped again for this class rather than copying the parent's
        // mapping, so a method overridden here replaces the parent's implementation for interface
        // calls too.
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
                    // Reached only for an abstract class, which may leave the method open; no
                    // entry is recorded for it.
                    if (impl == nullptr)
                        continue;
                    klass->interfaceImpls.emplace_back(ifaceMethod, impl);
                    // A method that implements an interface method is virtual, and final unless declared virtual.
                    if (impl->klass == klass && !impl->IsVirtual())
                        const_cast<Method*>(impl)->flags |= MA_Virtual | MA_Final | MA_NewSlot;
                }
        }
    }

    // Registers the class with the runtime and ties its by-value type to it. The caller sets the
    // kind of that type, the sizes and the names.
    Class* NewClass()
    {
        Class* klass = new Class();
        klass->byval.klass = klass;
        R().allClasses.push_back(klass);
        return klass;
    }

    // Reads the name, namespace and declaring class, so those must be set beforehand. The closing
    // zero lets the buffer be used as a C string.
    void SetFullName(Class* klass)
    {
        std::string name = FullName(klass);
        klass->fullName.assign(name.begin(), name.end());
        klass->fullName.push_back(0);
    }

    Class* MakeGenericInstance(Class** cache, Class** definitionSlot, Class* const* arguments, int argumentCount,
        int32_t size, bool valueType, void (*describe)(ClassBuilder&), Class* parent)
    {
        const auto guard = LockReachably(R().lock);
        // Checked under the lock, so threads asking for the same instance at once end up with one
        // class.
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
        if (parent != nullptr)
        {
            // For Derived<int> the parent passed in must be Base<int>, where Base is the parent of
            // Derived's definition; Base<string> is fatal. Without a parent argument, the
            // definition's own parent is kept.
            if (parent->genericDefinition != definition->parent ||
                parent->genericArguments != std::vector<Class*>(arguments, arguments + argumentCount))
                Fatal("the parent %s of an instance of %s is not its declared parent over the same arguments",
                    FullName(parent).c_str(), FullName(definition).c_str());
            klass->parent = parent;
        }
        klass->declaringClass = definition->declaringClass;
        klass->typeFlags = definition->typeFlags;
        if (valueType)
        {
            klass->kind = CK_GenericInstance | CK_ValueType;
            klass->valueSize = size;
            // The size of a value type excludes the object header, which is added for its boxed
            // form: 12 bytes give 12 + sizeof(Object). For a reference type the size passed in is
            // already that of the whole object.
            klass->instanceSize = size + int32_t(sizeof(Object));
            klass->byval.kind = kTypeValueType;
        }
        else
        {
            klass->kind = CK_GenericInstance;
            klass->instanceSize = size;
            klass->byval.kind = kTypeGenericInst;
        }
        klass->genericDefinition = definition;
        klass->genericArguments.assign(arguments, arguments + argumentCount);
        SetFullName(klass);
        // Stored before the members are described, so a description that names this same instance
        // gets this class from the cache instead of building another.
        __atomic_store_n(cache, klass, __ATOMIC_RELEASE);
        // Does by hand what Describe does for declared classes, as the description comes from the
        // callback passed in. State 1 also keeps Finalize away until the members are complete.
        klass->state = 1;
        ClassBuilder builder(klass);
        describe(builder);
        klass->state = 2;
        Finalize(klass);
        return klass;
    }

    // ---- modifiers ----------------------------------------------------------------------------------

    uint32_t Mods::TypeFlags(bool nested) const
    {
        // Raw flags are returned as given, and the modifier bits are then ignored.
        if (hasRaw)
            return raw;
        uint32_t flags;
        // The first match wins, so private beats protected and internal. These two give nested
        // access values whether or not the class is nested; only internal and the public default
        // look at the argument.
        if (bits & kPrivate)
            flags = TA_NestedPrivate;
        else if (bits & kProtected)
            flags = 0x4;  // NestedFamily
        else if (bits & kInternal)
            flags = nested ? 0x5u : uint32_t(TA_NotPublic);  // NestedAssembly
        else
            flags = nested ? uint32_t(TA_NestedPublic) : uint32_t(TA_Public);
        if (bits & kSealed)
            flags |= TA_Sealed;
        if (bits & kAbstract)
            flags |= TA_Abstract;
        if (bits & kSerializable)
            flags |= TA_Serializable;
        return flags;
    }

    // Same precedence as for types. Without an access bit the result is 0x6, so members are public
    // by default.
    static uint32_t MemberAccess(uint32_t bits)
    {
        if (bits & Mods::kPrivate)
            return 0x1;
        if (bits & Mods::kProtected)
            return 0x4;
        if (bits & Mods::kInternal)
            return 0x3;
        return 0x6;
    }

    uint32_t Mods::FieldFlags() const
    {
        if (hasRaw)
            return raw;
        uint32_t flags = MemberAccess(bits);
        if (bits & kReadOnly)
            flags |= FA_InitOnly;
        if (bits & kNotSerialized)
            flags |= FA_NotSerialized;
        return flags;
    }

    uint32_t Mods::MethodFlags() const
    {
        if (hasRaw)
            return raw;
        uint32_t flags = MemberAccess(bits);
        // Final and abstract each imply virtual: a protected abstract method gives 0x4 |
        // MA_Abstract | MA_Virtual.
        if (bits & kFinal)
            flags |= MA_Final | MA_Virtual;
        if (bits & kAbstract)
            flags |= MA_Abstract | MA_Virtual;
        return flags;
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
        // Null sends the next AddAttribute to the most recently added field.
        m_LastAttributes = nullptr;
    }

    void ClassBuilder::AddStaticField(const char* name, void* address, const Type& type, uint32_t flags)
    {
        Field& field = m_Class->fields.emplace_back();
        field.name = name;
        field.parent = m_Class;
        field.type = type;
        field.flags = flags;
        // A static field is reached through this address, not an offset. The flags passed in must
        // include FA_Static, or Finalize checks the field as part of the instance.
        field.staticAddress = address;
        m_LastAttributes = nullptr;
    }

    void ClassBuilder::AddLiteral(const char* name, int64_t value, uint32_t flags)
    {
        Field& field = m_Class->fields.emplace_back();
        field.name = name;
        field.parent = m_Class;
        // A literal has the type of the class that declares it, as enum members do, and its value
        // lives in the metadata without storage in any object.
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
        // The parameter types are copied, so the caller's array may be temporary; the name is kept
        // as a pointer and must stay valid.
        method->params.assign(params, params + count);
        method->invoker = invoker;
        method->thunk = thunk;
        method->ofInterface = m_Class->IsInterface();
        // Decided by the prefix alone: "get_Count" is marked as a special name, and so is any
        // other method whose name starts that way.
        for (const char* prefix : {"get_", "set_", "add_", "remove_", "op_"})
            if (std::strncmp(name, prefix, std::strlen(prefix)) == 0)
                method->flags |= MA_SpecialName;
        m_Class->methods.push_back(method);
        // Attributes added from now on go to this method, until another member is added.
        m_LastAttributes = &method->attributes;
        return method;
    }

    // Only records the interface; Finalize adds what it inherits and maps its methods, so this
    // must happen before the class is finalised.
    void ClassBuilder::AddInterface(Class* iface)
    {
        m_Class->declaredInterfaces.push_back(iface);
    }

    void ClassBuilder::AddAttribute(Class* attribute, void (*init)(Object*))
    {
        std::vector<Attribute>* list = m_LastAttributes;
        // The target is the latest method, else the latest field, else the class itself.
        // Attributes meant for the class must therefore be added before its first field or method.
        if (list == nullptr)
            list = m_Class->fields.empty() ? &m_Class->attributes : &m_Class->fields.back().attributes;
        list->push_back(Attribute{attribute, init});
    }

    void ClassBuilder::SetClassInit(void (*cctor)())
    {
        m_Class->cctor = cctor;
    }

    // A finaliser set here takes precedence, as Finalize copies the parent's only when this one is
    // null.
    void ClassBuilder::SetFinalizer(void (*finalizer)(Object*))
    {
        m_Class->finalizer = finalizer;
    }

    void ClassBuilder::SetElementClass(Class* element)
    {
        m_Class->elementClass = element;
        // An enum is as large as its underlying type, so that type's size must already be set when
        // this is called.
        if (m_Class->IsEnum())
            m_Class->valueSize = element->valueSize;
    }
}
