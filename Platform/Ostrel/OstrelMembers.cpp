// Methods, fields and types: their queries, virtual dispatch and static field values.
#include <algorithm>
#include <cstring>
#include <string>

#include "Platform/Ostrel/OstrelInternal.h"

using namespace ostrel;

// The implementation of a virtual or interface method for a class; null when the class does not
// implement the interface.
const Method* ostrel::FindOverride(Class* klass, const Method* method)
{
    // Interface methods have no slot in the class's own table that could be used here, so the
    // (interface method, implementation) pairs are searched one by one until the key matches.
    if (method->klass->IsInterface())
    {
        for (const auto& entry : klass->interfaceImpls)
            if (entry.first == method)
                return entry.second;
        return nullptr;
    }
    // A slot number only has meaning in the vtable of a class that descends from the method's
    // class. Slot 3 of an unrelated class would name a different method, so ancestry is checked as
    // well as the range.
    if (method->IsVirtual() && method->slot >= 0 && size_t(method->slot) < klass->vtable.size() &&
        ostrel_api_class_has_ancestor(klass, method->klass))
        return klass->vtable[method->slot];
    // Non-virtual methods come back unchanged, and so does a virtual one whose class is not an
    // ancestor of `klass`. A caller that must tell a mismatch apart has to test ancestry itself,
    // as ostrel_aot_find_interface_slot does.
    return method;
}

// ---- methods, fields, types -------------------------------------------------------------------------

const char* ostrel_api_method_name(OstrelMethod* method)
{
    return method->name;
}
OstrelClass* ostrel_api_method_class(OstrelMethod* method)
{
    return method->klass;
}
int32_t ostrel_api_method_param_count(OstrelMethod* method)
{
    return int32_t(method->params.size());
}

OstrelType* ostrel_api_method_param_type(OstrelMethod* method, int32_t index)
{
    if (index < 0 || size_t(index) >= method->params.size())
        return nullptr;
    // The pointer leads into the method's own parameter list, so it is valid only while that list
    // is not resized.
    return &method->params[index];
}

OstrelType* ostrel_api_method_return_type(OstrelMethod* method)
{
    return &method->returnType;
}
bool ostrel_api_method_is_instance(OstrelMethod* method)
{
    return !method->IsStatic();
}
bool ostrel_api_method_is_generic(OstrelMethod*)
{
    return false;
}
bool ostrel_api_method_is_inflated(OstrelMethod*)
{
    return false;
}
uint32_t ostrel_api_method_flags(OstrelMethod* method)
{
    return method->flags;
}
bool ostrel_api_method_has_attribute(OstrelMethod* method, OstrelClass* attribute)
{
    return HasAttribute(method->attributes, attribute);
}

OstrelMethod* ostrel_api_object_virtual_method(OstrelObject* object, OstrelMethod* method)
{
    // Without an object there is nothing to dispatch on, and the method is handed back as it came,
    // null included.
    if (object == nullptr || method == nullptr)
        return method;
    // Can be null: FindOverride finds nothing when the object's class does not implement the
    // method's interface.
    return const_cast<Method*>(FindOverride(object->klass, method));
}

const char* ostrel_api_field_name(OstrelField* field)
{
    return field->name;
}
OstrelClass* ostrel_api_field_parent(OstrelField* field)
{
    return field->parent;
}
OstrelType* ostrel_api_field_type(OstrelField* field)
{
    return &field->type;
}
uint32_t ostrel_api_field_flags(OstrelField* field)
{
    return field->flags;
}
int32_t ostrel_api_field_offset(OstrelField* field)
{
    return field->offset;
}
bool ostrel_api_field_has_attribute(OstrelField* field, OstrelClass* attribute)
{
    return HasAttribute(field->attributes, attribute);
}

void ostrel_api_field_static_get_value(OstrelField* field, void* value)
{
    // A reference field is one pointer wide whatever its class; `type.klass` is only read for the
    // other kinds.
    size_t size = IsReferenceKind(field->type.kind) ? sizeof(void*) : size_t(field->type.klass->valueSize);
    if (field->flags & FA_Literal)
        std::memcpy(value, &field->constant, std::min(size, sizeof(int64_t)));
    else if (field->staticAddress != nullptr)
        std::memcpy(value, field->staticAddress, size);
}

void ostrel_api_field_static_set_value(OstrelField* field, const void* value)
{
    // A field without static storage is left alone silently, so the caller learns nothing of a
    // write that did not happen.
    if (field->staticAddress == nullptr)
        return;
    size_t size = IsReferenceKind(field->type.kind) ? sizeof(void*) : size_t(field->type.klass->valueSize);
    // For a reference field `value` is the address of a reference, not the object itself.
    std::memcpy(field->staticAddress, value, size);
}

int ostrel_api_type_kind(OstrelType* type)
{
    return type->kind;
}
OstrelClass* ostrel_api_type_class(OstrelType* type)
{
    return type->klass;
}

const char* ostrel_api_type_name(OstrelType* type)
{
    Runtime& r = R();
    const auto guard = LockReachably(r.lock);
    // The key is the address of the type, so two equal types at different addresses each get an
    // entry of their own.
    auto it = r.typeNames.find(type);
    if (it == r.typeNames.end())
    {
        std::string name;
        AppendTypeName(name, *type);
        it = r.typeNames.emplace(type, name).first;
    }
    // The text belongs to the map entry and not to the local string, which is why the pointer can
    // outlive this call and the lock.
    return it->second.c_str();
}

bool ostrel_api_type_is_byref(OstrelType* type)
{
    return type->byref;
}
uint32_t ostrel_api_type_attrs(OstrelType* type)
{
    return type->attrs;
}
