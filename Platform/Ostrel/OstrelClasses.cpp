// Images and classes: lookups, class queries, type objects, member iteration and attributes.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#include "Platform/Ostrel/OstrelInternal.h"

using namespace ostrel;

// ---- images and classes ------------------------------------------------------------------------------

OstrelAssembly* ostrel_api_find_assembly(const char* name)
{
    // Null gives null, so a caller can pass on an unchecked name.
    if (name == nullptr)
        return nullptr;
    // A path names the assembly by its file name.
    if (const char* slash = std::strrchr(name, '/'))
        name = slash + 1;
    // The first match in load order wins, and either of an image's two names is accepted. For
    // "/data/Managed/Game.dll" the comparison sees only "Game.dll"; only a forward slash counts as
    // a separator.
    for (Image* image : R().images)
        if (std::strcmp(image->name, name) == 0 || std::strcmp(image->assemblyName.data(), name) == 0)
            return image;
    return nullptr;
}

// An assembly and its image are the same object here: the lookup above returns an Image as the
// assembly, so this is an identity conversion.
OstrelImage* ostrel_api_assembly_image(OstrelAssembly* assembly)
{
    return assembly;
}
OstrelImage* ostrel_api_corlib_image()
{
    // Relies on corlib being the first image in the list; reordering the images would break this.
    return R().images.empty() ? nullptr : R().images[0];
}
int32_t ostrel_api_image_count()
{
    return int32_t(R().images.size());
}
OstrelImage* ostrel_api_image_at(int32_t index)
{
    return index < 0 || size_t(index) >= R().images.size() ? nullptr : R().images[size_t(index)];
}
const char* ostrel_api_image_name(OstrelImage* image)
{
    return image->name;
}
int32_t ostrel_api_image_class_count(OstrelImage* image)
{
    return int32_t(image->classes.size());
}

OstrelClass* ostrel_api_image_class_at(OstrelImage* image, int32_t index)
{
    if (index < 0 || size_t(index) >= image->classes.size())
        return nullptr;
    return image->classes[index];
}

// Finds a top-level class by binary search, so image->classes must stay sorted by namespace and
// then name, both in strcmp order.
OstrelClass* ostrel_api_find_class(OstrelImage* image, const char* namespaze, const char* name)
{
    if (image == nullptr || namespaze == nullptr || name == nullptr)
        return nullptr;
    auto it = std::lower_bound(image->classes.begin(), image->classes.end(), std::make_pair(namespaze, name),
        [](const Class* c, const std::pair<const char*, const char*>& key) {
            // The name decides only when the namespaces are equal. This must be the same order the
            // class list is sorted in, or the search lands in the wrong place.
            int d = std::strcmp(c->namespaze, key.first);
            return d != 0 ? d < 0 : std::strcmp(c->name, key.second) < 0;
        });
    // Nested classes can share namespace and name with a top-level one, so the search walks the
    // whole run of equal keys, skips entries that have a declaring class and stops at the first
    // different key.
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

OstrelImage* ostrel_api_class_image(OstrelClass* klass)
{
    return klass->image;
}
const char* ostrel_api_class_assembly_name(OstrelClass* klass)
{
    return klass->image->assemblyName.data();
}
const char* ostrel_api_class_name(OstrelClass* klass)
{
    return klass->name;
}
const char* ostrel_api_class_namespace(OstrelClass* klass)
{
    return klass->namespaze;
}
OstrelClass* ostrel_api_class_parent(OstrelClass* klass)
{
    return klass->parent;
}
OstrelClass* ostrel_api_class_declaring_class(OstrelClass* klass)
{
    return klass->declaringClass;
}

// A class counts as its own ancestor. A null klass or a null ancestor gives false, because the
// walk ends before null is ever compared.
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
    // Object is answered before the walk because interfaces are declared without a parent, so
    // their chain need not reach it.
    if (base == g_Corlib.object || ostrel_api_class_has_ancestor(klass, base))
        return true;
    // Matches by pointer in klass's own interface list; the lists of its parents are not walked
    // here.
    if (checkInterfaces && base->IsInterface())
        return std::find(klass->interfaces.begin(), klass->interfaces.end(), base) != klass->interfaces.end();
    return false;
}

bool ostrel_api_class_is_value_type(OstrelClass* klass)
{
    return klass->IsValueType();
}
bool ostrel_api_class_is_enum(OstrelClass* klass)
{
    return klass->IsEnum();
}
bool ostrel_api_class_is_interface(OstrelClass* klass)
{
    return klass->IsInterface();
}
int32_t ostrel_api_class_is_abstract(OstrelClass* klass)
{
    return int32_t(klass->typeFlags >> 7);
}
bool ostrel_api_class_is_generic(OstrelClass* klass)
{
    return (klass->kind & CK_GenericDefinition) != 0;
}
bool ostrel_api_class_is_generic_instance(OstrelClass* klass)
{
    return (klass->kind & CK_GenericInstance) != 0;
}
uint32_t ostrel_api_class_attribute_flags(OstrelClass* klass)
{
    return klass->typeFlags;
}
int32_t ostrel_api_class_instance_size(OstrelClass* klass)
{
    return klass->instanceSize;
}

// Size of a variable of this class: the unboxed value for a value type, one pointer for a
// reference. The optional alignment is that size clamped to 1 through 8, so size 0 gives 1, 4
// gives 4 and 16 gives 8.
int32_t ostrel_api_class_value_size(OstrelClass* klass, uint32_t* align)
{
    int32_t size = klass->IsValueType() ? klass->valueSize : int32_t(sizeof(void*));
    if (align != nullptr)
        *align = uint32_t(std::min<int32_t>(std::max<int32_t>(size, 1), 8));
    return size;
}

OstrelType* ostrel_api_class_type(OstrelClass* klass)
{
    return klass != nullptr ? &klass->byval : nullptr;
}

// Creates the type object on first request and caches it in the class. Only type->klass matters,
// so a by-reference type and its plain form share one object.
OstrelObject* ostrel_api_type_object(OstrelType* type)
{
    if (type == nullptr || type->klass == nullptr)
        return nullptr;
    Class* klass = type->klass;
    // Held across the check and the store, so that two threads asking at once cannot create two
    // objects for one class.
    const auto guard = LockReachably(R().lock);
    if (klass->typeObject == nullptr)
    {
        // Type objects are kept for the runtime's life, in memory the collector scans.
        void* memory;
        {
            const CollectorCall call;
            memory = GC_MALLOC_UNCOLLECTABLE(size_t(g_Corlib.type->instanceSize));
        }
        // Nothing is cached on failure, so a later call tries again.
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

// Reverses ostrel_api_type_object by reading back the class stored in _impl. The exact class check
// must come before the cast, since another object has no such field.
OstrelClass* ostrel_api_class_from_type_object(OstrelObject* typeObject)
{
    if (typeObject == nullptr || typeObject->klass != g_Corlib.type)
        return nullptr;
    return static_cast<Class*>(static_cast<TypeObject*>(typeObject)->_impl.value);
}

OstrelClass* ostrel_api_class_from_type(OstrelType* type)
{
    return type != nullptr ? type->klass : nullptr;
}
OstrelClass* ostrel_api_class_element_type(OstrelClass* klass)
{
    // Arrays and enums both use elementClass, for the element type and the underlying type, so the
    // kind is checked before it is returned.
    return klass->IsArray() ? klass->elementClass : nullptr;
}
OstrelClass* ostrel_api_class_enum_underlying(OstrelClass* klass)
{
    return klass->IsEnum() ? klass->elementClass : nullptr;
}

// The caller's iterator holds the next index itself, not an address, so it must start as null and
// needs no cleanup. With two items it goes 0, 1, 2; at the end it stays put and further calls keep
// returning null.
template<typename T>
static T* NextIn(std::vector<T*>& items, void** iterator)
{
    uintptr_t index = reinterpret_cast<uintptr_t>(*iterator);
    if (index >= items.size())
        return nullptr;
    *iterator = reinterpret_cast<void*>(index + 1);
    return items[index];
}

OstrelMethod* ostrel_api_class_next_method(OstrelClass* klass, void** iterator)
{
    return NextIn(klass->methods, iterator);
}
OstrelClass* ostrel_api_class_next_nested_type(OstrelClass* klass, void** iterator)
{
    return NextIn(klass->nested, iterator);
}

// Fields are stored by value, unlike methods and nested types, so this returns an address inside
// the vector, which resizing that vector would invalidate. Inherited fields are not visited.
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
    // Searches from the class up to its parents, so a field hides an inherited one of the same
    // name.
    for (Class* c = klass; c != nullptr; c = c->parent)
        for (Field& field : c->fields)
            if (std::strcmp(field.name, name) == 0)
                return &field;
    return nullptr;
}

bool ostrel::HasAttribute(const std::vector<Attribute>& attributes, Class* attribute)
{
    // An attribute derived from the requested class also counts as a match.
    for (const Attribute& a : attributes)
        if (ostrel_api_class_has_ancestor(a.klass, attribute))
            return true;
    return false;
}

bool ostrel_api_class_has_attribute(OstrelClass* klass, OstrelClass* attribute)
{
    return HasAttribute(klass->attributes, attribute);
}
void ostrel_api_class_set_user_data(OstrelClass* klass, void* userData)
{
    klass->userData = userData;
}
// Lets a caller that holds a class pointer read userData directly at this byte offset.
int32_t ostrel_api_class_user_data_offset()
{
    return int32_t(offsetof(Class, userData));
}

OstrelClass* ostrel_api_class_generic_argument(OstrelClass* klass, int32_t index)
{
    if (index < 0 || size_t(index) >= klass->genericArguments.size())
        return nullptr;
    return klass->genericArguments[index];
}
