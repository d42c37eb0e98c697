// Classes built from their declarations: metadata records, virtual and interface tables, generic
// instances, and the ClassBuilder that declarations describe their members through.
#include <algorithm>
#include <cstring>
#include <string>

#include "Platform/Ostrel/OstrelDeclare.h"
#include "Platform/Ostrel/OstrelInternal.h"

namespace ostrel
{
    // ---- metadata helpers -----------------------------------------------------------------------

    static std::string FullName(const Class* klass)
    {
        if (klass->declaringClass != nullptr)
            return FullName(klass->declaringClass) + "/" + klass->name;
        if (klass->namespaze == nullptr || klass->namespaze[0] == 0)
            return klass->name;
        return std::string(klass->namespaze) + "." + klass->name;
    }

    Image* FindOrAddImage(const char* name)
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

    void Finalize(Class* klass)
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

    Class* NewClass()
    {
        Class* klass = new Class();
        klass->byval.klass = klass;
        R().allClasses.push_back(klass);
        return klass;
    }

    void SetFullName(Class* klass)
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
}
