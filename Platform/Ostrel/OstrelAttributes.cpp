// Custom attributes of classes, methods and fields.
#include <vector>

#include "Platform/Ostrel/OstrelInternal.h"

using namespace ostrel;

// ---- custom attributes ------------------------------------------------------------------------------

OstrelCustomAttrInfo* ostrel_api_custom_attrs_of_class(OstrelClass* klass)
{
    // The handle is the address of the class's own attribute list, not a copy, so there is nothing
    // to release afterwards. An empty list gives null, which the functions taking a handle treat
    // as no attributes.
    return klass->attributes.empty() ? nullptr : reinterpret_cast<OstrelCustomAttrInfo*>(&klass->attributes);
}

OstrelCustomAttrInfo* ostrel_api_custom_attrs_of_method(OstrelMethod* method)
{
    return method->attributes.empty() ? nullptr : reinterpret_cast<OstrelCustomAttrInfo*>(&method->attributes);
}

OstrelCustomAttrInfo* ostrel_api_custom_attrs_of_field(OstrelField* field)
{
    return field->attributes.empty() ? nullptr : reinterpret_cast<OstrelCustomAttrInfo*>(&field->attributes);
}

bool ostrel_api_custom_attrs_has(OstrelCustomAttrInfo* info, OstrelClass* attribute)
{
    return info != nullptr && HasAttribute(*reinterpret_cast<std::vector<Attribute>*>(info), attribute);
}

// Builds a new instance on each call. The initialiser runs after the constructor, so the values it
// sets replace the constructor's defaults.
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
    // Matches by ancestry, so asking for a base attribute class also finds one derived from it.
    // The first match in declaration order is returned and later ones are ignored.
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
        // Elements are typed as object because one list can mix unrelated attribute classes.
        ArrayHeader* array = NewArray(g_Corlib.object, list.size());
        Object** elements = reinterpret_cast<Object**>(reinterpret_cast<char*>(array) + sizeof(ArrayHeader));
        for (size_t i = 0; i < list.size(); ++i)
            elements[i] = NewAttribute(list[i]);
        return array;
    });
}

// Empty because a handle points into metadata that the class, method or field owns.
void ostrel_api_custom_attrs_free(OstrelCustomAttrInfo*) {}
