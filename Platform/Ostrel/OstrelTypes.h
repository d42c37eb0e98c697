// Core records of the Ostrel managed runtime: object, array and string layouts, and the metadata
// records (images, classes, fields, methods, types) that the runtime builds from the class
// declarations of managed code.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace ostrel
{
    struct Class;
    struct Method;
    struct Field;
    struct Image;

    // Calls the implementation that the object's class uses for the virtual or interface method
    // whose dispatcher is Key; Fn is the type of its implementation. Defined in Ostrel.h.
    template<auto Key, typename Fn, typename S, typename... A>
    decltype(auto) CallVirt(S* self, A&&... args);
}

// Inside the struct of the class that introduces a virtual or abstract method Name: the member
// Name(...) calls, through the runtime's virtual table, the NameImpl of the object's class.
// Each class writes its implementation as NameImpl (a base implementation is reached with
// Base::NameImpl(...)); an abstract one is only declared.
//   OSTREL_DISPATCH(Area) int32_t AreaImpl();
#define OSTREL_DISPATCH(Name) \
    template<typename... OstrelArgs> \
    decltype(auto) Name(OstrelArgs&&... args) \
    { \
        using OstrelOwner = std::remove_cvref_t<decltype(*this)>; \
        return ::ostrel::CallVirt<&OstrelOwner::OstrelDispatches_##Name, decltype(&OstrelOwner::Name##Impl)>(this, \
            static_cast<OstrelArgs&&>(args)...); \
    } \
    void OstrelDispatches_##Name() {}

// The corlib layouts the runtime itself reads and writes live in namespace System, so that their
// managed names are their C++ names; namespace ostrel gives them its own names too.
namespace System
{
    struct Type;
    struct String;

    // Every managed object starts with this 16-byte header. Managed classes are C++ structs that
    // derive from it and have no C++ virtual functions.
    struct Object
    {
        ::ostrel::Class* klass;
        void* monitor;

        // System.Object's methods.
        void _ctor() {}
        OSTREL_DISPATCH(Equals) bool EqualsImpl(Object* other);
        OSTREL_DISPATCH(GetHashCode) int32_t GetHashCodeImpl();
        OSTREL_DISPATCH(ToString) String* ToStringImpl();
        Type* GetType();
    };
    static_assert(sizeof(Object) == 16, "managed object header must be 16 bytes");

    // One-dimensional array: header, bounds (null), 64-bit length at 24, elements from 32.
    struct Array : Object
    {
        void* bounds;
        int64_t length;
    };
    static_assert(sizeof(Array) == 32, "array elements start at 32");

    // System.String: UTF-16 units after a 32-bit length, zero-terminated.
    struct String : Object
    {
        int32_t length;
        char16_t chars[1];

        // System.String's methods.
        int32_t get_Length() const { return length; }
        char16_t get_Chars(int32_t index);
        bool EqualsImpl(Object* other);
        int32_t GetHashCodeImpl();
        String* ToStringImpl() { return this; }
        static String* Concat(String* a, String* b);
        static bool IsNullOrEmpty(String* value) { return value == nullptr || value->length == 0; }
        static bool op_Equality(String* a, String* b);
    };

    // Pointer-sized integer field or argument (System.IntPtr).
    struct IntPtr
    {
        void* value;
    };
}

namespace ostrel
{
    using Object = System::Object;
    using ArrayHeader = System::Array;
    using String = System::String;
    using IntPtr = System::IntPtr;

    // ECMA-335 element type codes.
    enum ElementType : uint8_t
    {
        kTypeEnd = 0x00,
        kTypeVoid = 0x01,
        kTypeBoolean = 0x02,
        kTypeChar = 0x03,
        kTypeI1 = 0x04,
        kTypeU1 = 0x05,
        kTypeI2 = 0x06,
        kTypeU2 = 0x07,
        kTypeI4 = 0x08,
        kTypeU4 = 0x09,
        kTypeI8 = 0x0a,
        kTypeU8 = 0x0b,
        kTypeR4 = 0x0c,
        kTypeR8 = 0x0d,
        kTypeString = 0x0e,
        kTypePtr = 0x0f,
        kTypeValueType = 0x11,
        kTypeClass = 0x12,
        kTypeGenericInst = 0x15,
        kTypeI = 0x18,
        kTypeU = 0x19,
        kTypeObject = 0x1c,
        kTypeSZArray = 0x1d,
    };

    // ECMA-335 TypeAttributes.
    enum TypeAttributes : uint32_t
    {
        TA_NotPublic = 0x0,
        TA_Public = 0x1,
        TA_NestedPublic = 0x2,
        TA_NestedPrivate = 0x3,
        TA_Interface = 0x20,
        TA_Abstract = 0x80,
        TA_Sealed = 0x100,
        TA_Serializable = 0x2000,
        TA_BeforeFieldInit = 0x100000,
    };

    // ECMA-335 FieldAttributes.
    enum FieldAttributes : uint32_t
    {
        FA_Private = 0x1,
        FA_Family = 0x4,
        FA_Public = 0x6,
        FA_Static = 0x10,
        FA_InitOnly = 0x20,
        FA_Literal = 0x40,
        FA_NotSerialized = 0x80,
    };

    // ECMA-335 MethodAttributes.
    enum MethodAttributes : uint32_t
    {
        MA_Private = 0x1,
        MA_Family = 0x4,
        MA_Public = 0x6,
        MA_Static = 0x10,
        MA_Final = 0x20,
        MA_Virtual = 0x40,
        MA_HideBySig = 0x80,
        MA_NewSlot = 0x100,
        MA_Abstract = 0x400,
        MA_SpecialName = 0x800,
        MA_RTSpecialName = 0x1000,
    };

    // ECMA-335 ParamAttributes bit for out parameters.
    constexpr uint16_t kParamOut = 0x2;

    // Type of a field, parameter or return value.
    struct Type
    {
        uint8_t kind = kTypeEnd;
        bool byref = false;
        uint16_t attrs = 0;
        Class* klass = nullptr;
    };

    using InvokerFn = Object* (*)(const Method* method, void* self, void** args);

    // An attribute on a class, field or method: its class and, for attributes with arguments, a
    // function that fills the fields of each new attribute object.
    struct Attribute
    {
        Class* klass;
        void (*init)(Object* attribute);
    };

    struct Method
    {
        const char* name = nullptr;
        Class* klass = nullptr;
        uint32_t flags = 0;
        Type returnType;
        std::vector<Type> params;
        InvokerFn invoker = nullptr;
        void* thunk = nullptr;                 // direct call: R (*)(Object* self, Args...) or R (*)(Args...)
        int32_t slot = -1;                     // vtable slot of a virtual method
        const Method* introducedBy = nullptr;  // the method that took the slot (itself unless an override)
        bool ofInterface = false;              // declared by an interface: dispatched through the interface map
        std::vector<Attribute> attributes;

        bool IsStatic() const { return (flags & MA_Static) != 0; }
        bool IsVirtual() const { return (flags & MA_Virtual) != 0; }
        bool IsAbstract() const { return (flags & MA_Abstract) != 0; }
    };

    struct Field
    {
        const char* name = nullptr;
        Class* parent = nullptr;
        Type type;
        uint32_t flags = 0;
        int32_t offset = -1;  // from the object start, header included; -1 for statics
        void* staticAddress = nullptr;
        int64_t constant = 0;  // value of a literal (enum member)
        std::vector<Attribute> attributes;
    };

    // Class kinds beyond TypeAttributes.
    enum ClassKind : uint32_t
    {
        CK_ValueType = 1 << 0,
        CK_Enum = 1 << 1,
        CK_Array = 1 << 2,
        CK_GenericDefinition = 1 << 3,
        CK_GenericInstance = 1 << 4,
        CK_Primitive = 1 << 5,
    };

    struct ClassDecl;

    struct Class
    {
        void* userData = nullptr;  // slot reserved for the engine (see ostrel_api_class_user_data_offset)
        const char* name = nullptr;
        const char* namespaze = nullptr;
        Image* image = nullptr;
        Class* parent = nullptr;
        Class* declaringClass = nullptr;
        uint32_t typeFlags = 0;
        uint32_t kind = 0;
        int32_t instanceSize = 0;  // header included
        int32_t valueSize = 8;     // size as a field or array element
        Type byval;
        std::vector<Field> fields;
        std::vector<Method*> methods;
        std::vector<Class*> nested;
        std::vector<Class*> declaredInterfaces;
        std::vector<Class*> interfaces;  // every implemented interface, inherited ones included
        std::vector<const Method*> vtable;
        std::vector<std::pair<const Method*, const Method*>> interfaceImpls;  // interface method -> implementation
        std::vector<Attribute> attributes;
        Class* elementClass = nullptr;  // arrays: element class; enums: underlying class
        Class* arrayClass = nullptr;    // the one-dimensional array class of this element class
        Class* genericDefinition = nullptr;
        std::vector<Class*> genericArguments;
        int32_t genericParameterCount = 0;
        Object* typeObject = nullptr;  // System.Type, in uncollectable memory
        bool hasReferences = true;
        std::vector<std::pair<int32_t, int32_t>> declaredExtents;  // [begin, end) of every declared instance field
        void (*cctor)() = nullptr;
        void (*finalizer)(Object*) = nullptr;        // its own or its parent's; run on the finaliser thread
        std::atomic<int> initState{0};               // class initialiser: 0 not run, 1 running, 2 done
        std::atomic<uintptr_t> constructorFound{0};  // parameterless constructor: 0 not looked up, 1 none
        const ClassDecl* decl = nullptr;
        int state = 0;  // build state: 0 created, 1 being described, 2 described, 3 finalised
        std::vector<char> fullName;

        bool IsValueType() const { return (kind & CK_ValueType) != 0; }
        bool IsEnum() const { return (kind & CK_Enum) != 0; }
        bool IsInterface() const { return (typeFlags & TA_Interface) != 0; }
        bool IsArray() const { return (kind & CK_Array) != 0; }
    };

    struct Image
    {
        const char* name = nullptr;      // assembly file name, "mscorlib.dll"
        std::vector<char> assemblyName;  // without the extension
        std::vector<Class*> classes;     // sorted by namespace and name
    };
}
