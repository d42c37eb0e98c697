// The scripting backend API over a small test assembly declared in C++: lookups, reflection,
// invocation, exceptions, strings, arrays, GC handles, threads and internal calls.
#include <gtest/gtest.h>

#include "Runtime/ScriptingBackend/Tests/ScriptingApiTestSupport.h"

using ostrel::Ref;

namespace ScriptingTests
{
    // Exercises the scripting API from the outside, against a small assembly whose classes are C++
    // types described by the OSTREL macro blocks. Those blocks fix what the tests look up
    // afterwards: names, member order, attributes and overrides. Most tests get a class through
    // Find or Corlib, take a method or field handle from it, and compare the API's answer with the
    // C++ declaration. The exception test also registers a native function before managed code
    // calls it, and the tests that start threads attach each one before it uses the runtime.
    OSTREL_ICALL(s_Raise, "ScriptingTests.Native::Raise(System.Int32)", int32_t(int32_t))

    int32_t Base::CallNative(int32_t value)
    {
        // Ends up in whatever function is registered under the internal call's name, so
        // RegisterInternalCall has to come before the first call.
        return s_Raise(value);
    }

    bool g_CleanupRan = false;
    struct Cleanup
    {
        ~Cleanup() { g_CleanupRan = true; }
    };

    // Native half of an internal call: raises after setting up RAII state, which must unwind.
    int32_t NativeRaise(int32_t value)
    {
        // Constructed before the raise, so its destructor runs only if the stack is really
        // unwound; a jump past this frame would leave g_CleanupRan false.
        Cleanup cleanup;
        // Negative values leave through RaiseException, which does not return; others come back
        // plus one, so 1 gives 2.
        if (value < 0)
            ScriptingApi::RaiseException(FromOstrel(ostrel_api_new_argument_null("value")));
        return value + 1;
    }
}

using namespace ScriptingTests;
using namespace ostrel;

OSTREL_NAMESPACE(ScriptingTests, TESTS_DLL)

OSTREL_STRUCT(ScriptingTests::Vector2, Serializable)
{
    // The size and offset checks depend on this order: x first, y 4 bytes later, 8 bytes in all.
    OSTREL_FIELDS(x, y)
}

OSTREL_ENUM(ScriptingTests::Mode)
{
    OSTREL_ENUM_VALUES(Off, On)
}

OSTREL_CLASS(ScriptingTests::MarkerAttribute, System::Attribute)
{}

OSTREL_CLASS(ScriptingTests::RequiresAttribute, System::Attribute)
{
    OSTREL_FIELDS(required, order)
}

OSTREL_INTERFACE(ScriptingTests::IRunner)
{
    OSTREL_ABSTRACT(Run)
}

OSTREL_CLASS(ScriptingTests::Base, System::Object)
{
    // baseValue comes first, and the field test expects it at offset 16, right behind the object
    // header, also when it is looked up through Derived.
    OSTREL_FIELDS(baseValue, other)
    OSTREL_CTOR()
    OSTREL_METHODS(Add, Pick)
    OSTREL_METHOD_AS("Pick", PickInstance)
    OSTREL_VIRTUAL(Describe)
    OSTREL_METHODS(FailWith, OtherValue, Scale, Fill, Produce, Echo, Flip, Swap)
    OSTREL_METHOD(CallNative)
    OSTREL_ATTRIBUTE_INIT(ScriptingTests::RequiresAttribute,
        attribute->required = TypeObjectOf<ScriptingTests::Vector2>(), attribute->order = -100)
}

OSTREL_CLASS(ScriptingTests::Derived, ScriptingTests::Base, Serializable)
{
    // This marks the class itself, while the same line after the field marks derivedValue. The
    // tests check both places, and check that Base carries no such mark.
    OSTREL_ATTRIBUTE(ScriptingTests::MarkerAttribute)
    OSTREL_IMPLEMENTS(ScriptingTests::IRunner)
    OSTREL_FIELD(derivedValue, Private)
    OSTREL_ATTRIBUTE(ScriptingTests::MarkerAttribute)
    OSTREL_OVERRIDE(Describe)
    OSTREL_METHOD(Run)
}

OSTREL_CLASS(ScriptingTests::Outer, System::Object)
{}

OSTREL_CLASS(ScriptingTests::Outer::Inner, System::Object)
{
    OSTREL_FIELDS(depth)
}

OSTREL_CLASS(ScriptingTests::AllFields, System::Object)
{
    // The field test compares its table with this list index by index, so a field that is added or
    // moved here needs the same change at the same position there.
    OSTREL_FIELDS(b, c, i1, u1, i2, u2, i4, u4, i8, u8, r4, r8, s, ptr, v, mode, obj, cls, arr, list)
}

OSTREL_CLASS(ScriptingTests::Ticker, System::Object, Sealed)
{
    OSTREL_FIELDS(count)
    OSTREL_METHODS(Tick)
}

TEST_F(ScriptingApiTest, ClassesAreFoundByAssemblyNamespaceAndName)
{
    ScriptingClassPtr derived = Find("Derived");
    ASSERT_NE(nullptr, derived);
    EXPECT_STREQ("Derived", ScriptingApi::ClassName(derived));
    EXPECT_STREQ("ScriptingTests", ScriptingApi::ClassNamespace(derived));
    EXPECT_STREQ("ScriptingTests", ScriptingApi::ClassAssemblyName(derived));
    EXPECT_EQ(s_Image, ScriptingApi::ClassImage(derived));
    EXPECT_EQ(nullptr, Find("derived"));  // case-sensitive
    // The namespace has to match as well: the right name under another namespace gives null.
    EXPECT_EQ(nullptr, ScriptingApi::FindClassInImage(s_Image, "Other", "Derived"));
    EXPECT_NE(nullptr, Corlib("System", "String"));
    // A generic definition is found under its metadata name, with a backtick and the number of
    // type parameters, so List<T> is List`1.
    EXPECT_NE(nullptr, Corlib("System.Collections.Generic", "List`1"));
    EXPECT_EQ(nullptr, Corlib("System", "Derived"));

    // Accepts the class at any index, so the test does not depend on the order in which the image
    // lists its classes.
    bool listed = false;
    for (int32_t i = 0; i < ScriptingApi::ImageClassCount(s_Image); ++i)
        listed = listed || ScriptingApi::ImageClassAt(s_Image, i) == derived;
    EXPECT_TRUE(listed);

    // A nested class is reached through its declaring class and keeps its simple name.
    ScriptingClassPtr outer = Find("Outer");
    dynamic_array<ScriptingClassPtr> nested;
    ScriptingApi::ClassGetNestedTypes(outer, nested);
    ASSERT_EQ(1u, nested.size());
    EXPECT_STREQ("Inner", ScriptingApi::ClassName(nested[0]));
    EXPECT_EQ(outer, ScriptingApi::ClassDeclaringClass(nested[0]));
    EXPECT_EQ(nullptr, ScriptingApi::ClassDeclaringClass(outer));
    // A nested class cannot be found as a top-level one, even by its simple name and without a
    // namespace.
    EXPECT_EQ(nullptr, ScriptingApi::FindClassInImage(s_Image, "", "Inner"));
}

TEST_F(ScriptingApiTest, ParentsSubclassAndInterfaceTests)
{
    ScriptingClassPtr object = Corlib("System", "Object");
    ScriptingClassPtr base = Find("Base"), derived = Find("Derived"), runner = Find("IRunner");
    ScriptingClassPtr vector2 = Find("Vector2"), mode = Find("Mode");
    EXPECT_EQ(base, ScriptingApi::ClassParent(derived));
    EXPECT_EQ(object, ScriptingApi::ClassParent(base));
    // System.Object ends the chain, so a walk up the parents stops at null.
    EXPECT_EQ(nullptr, ScriptingApi::ClassParent(object));

    // The subclass test is inclusive: a class counts as a subclass of itself, of its base classes
    // and of the interfaces it implements, and even an interface counts as a subclass of
    // System.Object.
    EXPECT_TRUE(ScriptingApi::ClassIsSubclassOf(derived, derived));
    EXPECT_TRUE(ScriptingApi::ClassIsSubclassOf(derived, base));
    EXPECT_TRUE(ScriptingApi::ClassIsSubclassOf(derived, runner));
    EXPECT_TRUE(ScriptingApi::ClassIsSubclassOf(runner, object));
    EXPECT_FALSE(ScriptingApi::ClassIsSubclassOf(base, derived));
    EXPECT_FALSE(ScriptingApi::ClassIsSubclassOf(base, runner));
    // ClassHasAncestor follows base classes only. Derived implements IRunner and passes the
    // subclass test against it, yet has no such ancestor.
    EXPECT_TRUE(ScriptingApi::ClassHasAncestor(derived, base));
    EXPECT_FALSE(ScriptingApi::ClassHasAncestor(derived, runner));

    EXPECT_TRUE(ScriptingApi::ClassIsInterface(runner));
    // The result is an int32_t rather than a bool, and only bit 0 is examined; the test says
    // nothing about the other bits.
    EXPECT_TRUE(ScriptingApi::ClassIsAbstract(runner) & 1);
    EXPECT_FALSE(ScriptingApi::ClassIsAbstract(derived) & 1);
    EXPECT_TRUE(ScriptingApi::ClassIsValueType(vector2));
    EXPECT_FALSE(ScriptingApi::ClassIsEnum(vector2));
    EXPECT_TRUE(ScriptingApi::ClassIsEnum(mode));
    EXPECT_TRUE(ScriptingApi::ClassIsValueType(mode));
    // For an enum, ClassElementType gives the underlying class, here Int32, while
    // ClassElementClass gives null because the enum is no array.
    EXPECT_EQ(Corlib("System", "Int32"), ScriptingApi::ClassElementType(mode));
    EXPECT_EQ(nullptr, ScriptingApi::ClassElementClass(mode));
    EXPECT_EQ(0x2000u, ScriptingApi::ClassAttributeFlags(derived) & 0x2000u);
    EXPECT_TRUE(ScriptingApi::ClassHasAttribute(derived, Find("MarkerAttribute")));
    EXPECT_FALSE(ScriptingApi::ClassHasAttribute(base, Find("MarkerAttribute")));

    ScriptingClassPtr listDefinition = Corlib("System.Collections.Generic", "List`1");
    EXPECT_TRUE(ScriptingApi::ClassIsGeneric(listDefinition));
    // The constructed class List<int> is taken from the type of a field that uses it. It keeps the
    // definition's name, List`1, so the name alone cannot tell the two apart; ClassIsGeneric and
    // ClassIsGenericInstance can.
    ScriptingClassPtr listOfInt = ScriptingApi::TypeClass(
        ScriptingApi::FieldType(ScriptingApi::ClassFindField(Find("AllFields"), "list")));
    EXPECT_TRUE(ScriptingApi::ClassIsGenericInstance(listOfInt));
    EXPECT_FALSE(ScriptingApi::ClassIsGeneric(listOfInt));
    EXPECT_STREQ("List`1", ScriptingApi::ClassName(listOfInt));

    struct SizeCase
    {
        ScriptingClassPtr klass;
        int32_t valueSize;
    };
    // The value size is the room a variable of the class takes, without any object header: 8 for
    // Vector2, 4 for Mode, 1 for Byte. For reference classes such as Base and String it is the 8
    // bytes of a pointer.
    for (const SizeCase& c : {SizeCase{vector2, 8}, SizeCase{mode, 4}, SizeCase{Corlib("System", "Byte"), 1},
             SizeCase{Corlib("System", "Double"), 8}, SizeCase{Corlib("System", "Boolean"), 1}, SizeCase{base, 8},
             SizeCase{Corlib("System", "String"), 8}})
        EXPECT_EQ(c.valueSize, ScriptingApi::ClassValueSize(c.klass)) << ScriptingApi::ClassName(c.klass);
    // The instance size does include the header: 16 + 8 = 24 for a boxed Vector2. For Derived it
    // equals the size of the C++ type.
    EXPECT_EQ(24, ScriptingApi::ClassInstanceSize(vector2));
    EXPECT_EQ(int32_t(sizeof(Derived)), ScriptingApi::ClassInstanceSize(derived));

    // Class and System.Type objects convert both ways; null gives null.
    ScriptingObjectPtr type = ScriptingApi::ClassToTypeObject(derived);
    ASSERT_NE(nullptr, type);
    EXPECT_EQ(derived, ScriptingApi::ClassFromTypeObject(type));
    // A class has one type object: asking again gives the same pointer, so type objects can be
    // compared by address.
    EXPECT_EQ(type, ScriptingApi::ClassToTypeObject(derived));
    EXPECT_EQ(nullptr, ScriptingApi::ClassToTypeObject(nullptr));
    EXPECT_EQ(nullptr, ScriptingApi::ClassFromTypeObject(nullptr));
    EXPECT_EQ(derived, ScriptingApi::ClassFromType(ScriptingApi::ClassGetType(derived)));

    // The user-data slot is read at the offset the runtime reports.
    static int marker;
    ScriptingApi::ClassSetUserData(base, &marker);
    // Reads the slot by hand, the way ScriptingClassGetUserData does with its stored offset, to
    // show that the setter and a direct read meet at the same address.
    EXPECT_EQ(&marker, *reinterpret_cast<void**>(reinterpret_cast<char*>(base) + ScriptingApi::ClassUserDataOffset()));
    // Cleared so that the class record does not keep the address of marker after the test.
    ScriptingApi::ClassSetUserData(base, nullptr);
}

TEST_F(ScriptingApiTest, FieldsReportOffsetsThatIncludeTheHeader)
{
    ScriptingClassPtr all = Find("AllFields");
    struct FieldCase
    {
        const char* name;
        // The code TypeKind returns. Vector2 and Mode share 0x11, so a struct and an enum can only
        // be told apart by their class or, as here, by the type name.
        int kind;
        const char* typeName;
    };
    const FieldCase cases[] = {
        {"b", 0x02, "System.Boolean"},
        {"c", 0x03, "System.Char"},
        {"i1", 0x04, "System.SByte"},
        {"u1", 0x05, "System.Byte"},
        {"i2", 0x06, "System.Int16"},
        {"u2", 0x07, "System.UInt16"},
        {"i4", 0x08, "System.Int32"},
        {"u4", 0x09, "System.UInt32"},
        {"i8", 0x0a, "System.Int64"},
        {"u8", 0x0b, "System.UInt64"},
        {"r4", 0x0c, "System.Single"},
        {"r8", 0x0d, "System.Double"},
        {"s", 0x0e, "System.String"},
        {"ptr", 0x18, "System.IntPtr"},
        {"v", 0x11, "ScriptingTests.Vector2"},
        {"mode", 0x11, "ScriptingTests.Mode"},
        {"obj", 0x1c, "System.Object"},
        {"cls", 0x12, "ScriptingTests.Base"},
        {"arr", 0x1d, "System.Int32[]"},
        {"list", 0x15, "System.Collections.Generic.List`1<System.Int32>"},
    };
    dynamic_array<ScriptingFieldPtr> fields;
    ScriptingApi::ClassGetFields(all, fields);
    // Has to stop the test on a mismatch, because the loop indexes fields by the size of the
    // table.
    ASSERT_EQ(std::size(cases), fields.size());
    // One less than the 16-byte header, so the first field passes at 16. After that every offset
    // has to be larger than the one before it.
    int32_t previous = 15;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const FieldCase& c = cases[i];
        ScriptingFieldPtr field = ScriptingApi::ClassFindField(all, c.name);
        ASSERT_EQ(fields[i], field) << c.name;  // declaration order is runtime order
        EXPECT_EQ(c.kind, ScriptingApi::TypeKind(ScriptingApi::FieldType(field))) << c.name;
        EXPECT_STREQ(c.typeName, ScriptingApi::TypeName(ScriptingApi::FieldType(field))) << c.name;
        EXPECT_STREQ(c.name, ScriptingApi::FieldName(field));
        EXPECT_EQ(all, ScriptingApi::FieldParent(field));
        EXPECT_GT(ScriptingApi::FieldOffset(field), previous) << c.name;
        previous = ScriptingApi::FieldOffset(field);
    }
    // The loop only sets a lower bound; this pins the first field to the byte right after the
    // header.
    EXPECT_EQ(16, ScriptingApi::FieldOffset(fields[0]));

    // Offsets agree with the C++ layout the engine reads directly.
    AllFields* object = AsManaged<AllFields>(ScriptingApi::NewObject(all));
    // Written through the C++ member and read back at object + offset. The reported offset already
    // counts the header, so nothing is added to it.
    object->i8 = -5;
    object->v = Vector2{1.5f, 2.5f};
    EXPECT_EQ(-5,
        *reinterpret_cast<int64_t*>(
            reinterpret_cast<char*>(object) + ScriptingApi::FieldOffset(ScriptingApi::ClassFindField(all, "i8"))));
    // The struct lies inline at the field's offset, and its y comes 4 bytes in, after x, so this
    // reads 2.5.
    EXPECT_EQ(2.5f,
        *reinterpret_cast<float*>(
            reinterpret_cast<char*>(object) + ScriptingApi::FieldOffset(ScriptingApi::ClassFindField(all, "v")) + 4));

    // Value type fields count from the boxed form; lookups search base classes.
    ScriptingClassPtr vector2 = Find("Vector2");
    // x is at 0 in a bare Vector2 but is reported as 16, and y as 16 + 4 = 20. Code that holds an
    // unboxed value has to subtract the header size from these offsets.
    EXPECT_EQ(16, ScriptingApi::FieldOffset(ScriptingApi::ClassFindField(vector2, "x")));
    EXPECT_EQ(20, ScriptingApi::FieldOffset(ScriptingApi::ClassFindField(vector2, "y")));
    // value__ is the instance field in which every enum keeps its number.
    EXPECT_EQ(16, ScriptingApi::FieldOffset(ScriptingApi::ClassFindField(Find("Mode"), "value__")));
    EXPECT_EQ(16, ScriptingApi::FieldOffset(ScriptingApi::ClassFindField(Find("Derived"), "baseValue")));
    EXPECT_EQ(nullptr, ScriptingApi::ClassFindField(Find("Derived"), "missing"));
    // derivedValue is declared Private. The mask drops the flag bits above the lowest three, which
    // this check leaves open.
    EXPECT_EQ(0x1u, ScriptingApi::FieldFlags(ScriptingApi::ClassFindField(Find("Derived"), "derivedValue")) & 0x7u);
    EXPECT_TRUE(ScriptingApi::FieldHasAttribute(ScriptingApi::ClassFindField(Find("Derived"), "derivedValue"),
        Find("MarkerAttribute")));
}

TEST_F(ScriptingApiTest, MethodSearchFollowsNameCountAndFlags)
{
    ScriptingClassPtr base = Find("Base"), derived = Find("Derived");
    ScriptingMethodPtr add = ScriptingApi::ClassFindMethod(derived, "Add", -1, 0);
    ASSERT_NE(nullptr, add);
    // Add is declared in Base, so a search that starts at Derived climbs to the base class, and
    // the method reports Base as its class.
    EXPECT_EQ(base, ScriptingApi::MethodClass(add));
    // With this flag the climb does not happen, so the inherited method is not found.
    EXPECT_EQ(nullptr, ScriptingApi::ClassFindMethod(derived, "Add", -1, ScriptingApi::kFindMethodThisClassOnly));
    // The default of -1 accepts any number of parameters. An exact 2 gives the same handle, and 1
    // matches no Add at all.
    EXPECT_EQ(add, ScriptingApi::ClassFindMethod(derived, "Add", 2, 0));
    EXPECT_EQ(nullptr, ScriptingApi::ClassFindMethod(derived, "Add", 1, 0));

    // Two methods named "Pick": the static one comes first in runtime order.
    ScriptingMethodPtr first = ScriptingApi::ClassFindMethod(base, "Pick");
    ScriptingMethodPtr instance = ScriptingApi::ClassFindMethod(base, "Pick", -1,
        ScriptingApi::kFindMethodInstanceOnly);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, instance);
    EXPECT_FALSE(ScriptingApi::MethodIsInstance(first));
    EXPECT_TRUE(ScriptingApi::MethodIsInstance(instance));
    EXPECT_EQ(first, ScriptingApi::ClassFindMethod(base, "Pick", -1, ScriptingApi::kFindMethodStaticOnly));
    // The static Pick comes first but takes a parameter, so this flag passes over it and reaches
    // the instance one.
    EXPECT_EQ(instance, ScriptingApi::ClassFindMethod(base, "Pick", -1, ScriptingApi::kFindMethodNoParameters));

    EXPECT_EQ(2, ScriptingApi::MethodParamCount(add));
    EXPECT_EQ(0x08, ScriptingApi::TypeKind(ScriptingApi::MethodParamType(add, 1)));
    // Valid indices are 0 and 1 for two parameters; one past the end gives null instead of a type.
    EXPECT_EQ(nullptr, ScriptingApi::MethodParamType(add, 2));
    EXPECT_EQ(0x08, ScriptingApi::TypeKind(ScriptingApi::MethodReturnType(add)));
    // Fill returns nothing, yet its return type is a real type with its own code, 0x01, not null.
    EXPECT_EQ(0x01,
        ScriptingApi::TypeKind(ScriptingApi::MethodReturnType(ScriptingApi::ClassFindMethod(base, "Fill"))));

    ScriptingTypePtr fillParam = ScriptingApi::MethodParamType(ScriptingApi::ClassFindMethod(base, "Fill"), 0);
    ScriptingTypePtr produceParam = ScriptingApi::MethodParamType(ScriptingApi::ClassFindMethod(base, "Produce"), 0);
    // By-reference and out are separate answers: Fill's parameter is by reference but not out,
    // Produce's is out, and the plain integer of Add is not out.
    EXPECT_TRUE(ScriptingApi::TypeIsByRef(fillParam));
    EXPECT_FALSE(ScriptingApi::TypeIsOutParameter(fillParam));
    EXPECT_TRUE(ScriptingApi::TypeIsOutParameter(produceParam));
    EXPECT_FALSE(ScriptingApi::TypeIsOutParameter(ScriptingApi::MethodParamType(add, 0)));

    dynamic_array<ScriptingMethodPtr> methods;
    ScriptingApi::ClassGetMethods(derived, methods);
    // Lists only what Derived itself declares, in the order of its macro block. Inherited methods
    // such as Add are absent here, although ClassFindMethod finds them.
    ASSERT_EQ(2u, methods.size());
    EXPECT_STREQ("Describe", ScriptingApi::MethodName(methods[0]));
    EXPECT_STREQ("Run", ScriptingApi::MethodName(methods[1]));
}

TEST_F(ScriptingApiTest, InvokedMethodsTakeArgumentsAndReturnResultsAsSpecified)
{
    ScriptingClassPtr base = Find("Base"), derived = Find("Derived");
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr target = ScriptingApi::NewObjectConstructed(derived, &exception);
    ASSERT_EQ(nullptr, exception);
    // The two values show in the results which fields a method used: Add gives 10 + 2 + 3 = 15,
    // and Run gives 100 + 5 = 105.
    AsManaged<Derived>(target)->baseValue = 10;
    AsManaged<Derived>(target)->derivedValue = 100;

    {  // values in, boxed value out
        ScriptingArguments args;
        args.AddInt(2);
        args.AddInt(3);
        ScriptingObjectPtr result = ScriptingApi::InvokeMethod(ScriptingApi::ClassFindMethod(base, "Add"), target, args,
            &exception);
        ASSERT_EQ(nullptr, exception);
        EXPECT_EQ(15, UnboxAs<int32_t>(result));
        EXPECT_STREQ("Int32", ScriptingApi::ClassName(ScriptingApi::ObjectClass(result)));
    }
    {  // a static method takes no target
        ScriptingArguments args;
        args.AddInt(21);
        // The count of 1 selects the static Pick; the instance method of that name takes no
        // parameters.
        EXPECT_EQ(42,
            UnboxAs<int32_t>(
                ScriptingApi::InvokeMethod(ScriptingApi::ClassFindMethod(base, "Pick", 1), nullptr, args, &exception)));
    }
    {  // references in and out
        ScriptingArguments args;
        // The bytes C3 A9 are a single UTF-16 unit, so a mix-up of byte count and string length
        // would show in the round trip.
        args.AddString("h\xC3\xA9llo");
        EXPECT_EQ("h\xC3\xA9llo",
            Str(ScriptingApi::InvokeMethod(ScriptingApi::ClassFindMethod(base, "Echo"), target, args, &exception)));
    }
    {  // a struct passed through a pointer, a float and a struct result
        Vector2 v{1.0f, 2.0f};
        ScriptingArguments args;
        // The list stores the address of v, not a copy, so v has to outlive both calls in this
        // block.
        args.AddPointer(&v);
        args.AddFloat(2.0f);
        EXPECT_EQ(6.0f,
            UnboxAs<float>(
                ScriptingApi::InvokeMethod(ScriptingApi::ClassFindMethod(base, "Scale"), target, args, &exception)));
        ScriptingArguments swapArgs;
        swapArgs.AddPointer(&v);
        ScriptingObjectPtr swapped = ScriptingApi::InvokeMethod(ScriptingApi::ClassFindMethod(base, "Swap"), target,
            swapArgs, &exception);
        // A struct result comes back boxed like any other value, so it has a class to check. Its x
        // is now the former y, 2.
        EXPECT_EQ(Find("Vector2"), ScriptingApi::ObjectClass(swapped));
        EXPECT_EQ(2.0f, UnboxAs<Vector2>(swapped).x);
    }
    {  // by-reference and out parameters write back; void gives null
        int32_t filled = 0;
        ScriptingArguments args;
        // Fill writes through this address, so filled has its new value as soon as the call
        // returns.
        args.AddPointer(&filled);
        EXPECT_EQ(nullptr,
            ScriptingApi::InvokeMethod(ScriptingApi::ClassFindMethod(base, "Fill"), target, args, &exception));
        EXPECT_EQ(77, filled);
        ScriptingObjectPtr produced = nullptr;
        ScriptingArguments outArgs;
        // Passes the address of produced itself, so the string made by the method arrives in this
        // local variable.
        outArgs.AddOutReference(&produced);
        ScriptingApi::InvokeMethod(ScriptingApi::ClassFindMethod(base, "Produce"), target, outArgs, &exception);
        EXPECT_EQ("made", Str(produced));
    }
    {  // enums travel as their underlying value
        ScriptingArguments args;
        args.AddEnum(3);
        ScriptingObjectPtr flipped = ScriptingApi::InvokeMethod(ScriptingApi::ClassFindMethod(base, "Flip"), target,
            args, &exception);
        EXPECT_EQ(Find("Mode"), ScriptingApi::ObjectClass(flipped));
        EXPECT_EQ(Mode::Off, UnboxAs<Mode>(flipped));
    }
    {  // virtual and interface methods resolve to the object's override
        ScriptingArguments none;
        ScriptingMethodPtr describe = ScriptingApi::ClassFindMethod(base, "Describe");
        // Invoking Base's handle runs Base's body even though the target is a Derived:
        // InvokeMethod does not dispatch a class's virtual method. A caller that wants the
        // override asks ObjectVirtualMethod first, as below.
        EXPECT_EQ("base", Str(ScriptingApi::InvokeMethod(describe, target, none, &exception)));
        ScriptingMethodPtr resolved = ScriptingApi::ObjectVirtualMethod(target, describe);
        EXPECT_EQ(derived, ScriptingApi::MethodClass(resolved));
        EXPECT_EQ("derived", Str(ScriptingApi::InvokeMethod(resolved, target, none, &exception)));

        ScriptingMethodPtr run = ScriptingApi::ClassFindMethod(Find("IRunner"), "Run");
        ScriptingArguments args;
        args.AddInt(5);
        EXPECT_EQ(derived, ScriptingApi::MethodClass(ScriptingApi::ObjectVirtualMethod(target, run)));
        // An interface method has no body of its own, so here the unresolved handle does reach the
        // implementation in Derived: 100 + 5 = 105.
        EXPECT_EQ(105, UnboxAs<int32_t>(ScriptingApi::InvokeMethod(run, target, args, &exception)));
    }
    {  // boxed arguments converted to the parameter types
        ScriptingArguments args;
        args.AddObject(FromOstrel(ostrel::Box<int32_t>(4)));
        args.AddObject(FromOstrel(ostrel::Box<int32_t>(6)));
        // The final 1 switches on argument conversion, so the boxed integers are accepted for
        // plain integer parameters: 10 + 4 + 6 = 20.
        EXPECT_EQ(20,
            UnboxAs<int32_t>(
                ScriptingApi::InvokeMethod(ScriptingApi::ClassFindMethod(base, "Add"), target, args, &exception, 1)));
    }
}

TEST_F(ScriptingApiTest, ManagedExceptionsComeBackInTheSlotWithMessageAndStackTrace)
{
    ScriptingClassPtr base = Find("Base");
    ScriptingObjectPtr target = ScriptingApi::NewObject(base);
    ScriptingExceptionPtr exception = nullptr;

    ScriptingArguments args;
    args.AddString("it broke");
    ScriptingObjectPtr result = ScriptingApi::InvokeMethod(ScriptingApi::ClassFindMethod(base, "FailWith"), target,
        args, &exception);
    // Null is also what a void method gives, so a caller has to look at the exception slot, not at
    // the result, to notice a failure.
    EXPECT_EQ(nullptr, result);
    ASSERT_NE(nullptr, exception);
    EXPECT_STREQ("InvalidOperationException", ScriptingApi::ClassName(ScriptingApi::ObjectClass(exception)));
    EXPECT_EQ("it broke", FieldString(exception, "_message"));
    // The frame of the invoked method, located where it threw.
    EXPECT_EQ(
        "ScriptingTests.Base:FailWith (System.String) (at Runtime/ScriptingBackend/Tests/ScriptingApiTestSupport.h:" +
            std::to_string(Base::s_FailLine) + ")\n",
        FieldString(exception, "_stackTrace"));

    // A null dereference in managed code raises NullReferenceException instead of crashing.
    ScriptingArguments none;
    // The slot still holds the InvalidOperationException at this point, so the class name checked
    // below also shows that the call replaced it.
    EXPECT_EQ(nullptr,
        ScriptingApi::InvokeMethod(ScriptingApi::ClassFindMethod(base, "OtherValue"), target, none, &exception));
    ASSERT_NE(nullptr, exception);
    EXPECT_STREQ("NullReferenceException", ScriptingApi::ClassName(ScriptingApi::ObjectClass(exception)));

    // So does an instance method invoked without a target; the slot is cleared by a good call.
    ScriptingApi::InvokeMethod(ScriptingApi::ClassFindMethod(base, "Pick", 0), nullptr, none, &exception);
    ASSERT_NE(nullptr, exception);
    EXPECT_STREQ("NullReferenceException", ScriptingApi::ClassName(ScriptingApi::ObjectClass(exception)));
    ScriptingApi::InvokeMethod(ScriptingApi::ClassFindMethod(base, "Pick", 0), target, none, &exception);
    EXPECT_EQ(nullptr, exception);
}

TEST_F(ScriptingApiTest, RaiseExceptionUnwindsAnInternalCallBackToTheManagedCaller)
{
    // The name is registered without the parameter list that the declaration of s_Raise carries,
    // and the call still has to find it.
    ScriptingApi::RegisterInternalCall("ScriptingTests.Native::Raise", reinterpret_cast<const void*>(&NativeRaise));
    ScriptingClassPtr base = Find("Base");
    ScriptingObjectPtr target = ScriptingApi::NewObject(base);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingMethodPtr callNative = ScriptingApi::ClassFindMethod(base, "CallNative");

    ScriptingArguments ok;
    ok.AddInt(1);
    EXPECT_EQ(2, UnboxAs<int32_t>(ScriptingApi::InvokeMethod(callNative, target, ok, &exception)));

    // The successful call above ran NativeRaise to its end and so set the flag already; without
    // this reset the later check would prove nothing.
    g_CleanupRan = false;
    ScriptingArguments bad;
    bad.AddInt(-1);
    EXPECT_EQ(nullptr, ScriptingApi::InvokeMethod(callNative, target, bad, &exception));
    ASSERT_NE(nullptr, exception);
    EXPECT_TRUE(g_CleanupRan);
    EXPECT_STREQ("ArgumentNullException", ScriptingApi::ClassName(ScriptingApi::ObjectClass(exception)));
    EXPECT_EQ("Value cannot be null.\nParameter name: value", FieldString(exception, "_message"));
    // Only the managed caller is listed: NativeRaise does not appear and, unlike in the trace of
    // FailWith, no file and line follow.
    EXPECT_EQ("ScriptingTests.Base:CallNative (System.Int32)\n", FieldString(exception, "_stackTrace"));
}

TEST_F(ScriptingApiTest, StringsConvertToAndFromUTF8)
{
    struct Case
    {
        std::string utf8;
        // Counted in UTF-16 units, neither bytes nor characters: the last case has 1 + 4 + 1 = 6
        // bytes, three characters and 1 + 2 + 1 = 4 units.
        int32_t units;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"\xC3\xA9", 1},          // U+00E9
        {"\xE2\x82\xAC", 1},      // U+20AC
        {"\xF0\x9D\x84\x9E", 2},  // U+1D11E, a surrogate pair
        {"a\xF0\x9F\x98\x80z", 4},
    };
    for (const Case& c : cases)
    {
        // The length passed in counts UTF-8 bytes, while StringLength answers in UTF-16 units.
        ScriptingStringPtr string = ScriptingApi::NewStringWithLength(c.utf8.data(), int32_t(c.utf8.size()));
        EXPECT_EQ(c.units, ScriptingApi::StringLength(string)) << c.utf8;
        EXPECT_EQ(c.utf8, Str(string));
        EXPECT_EQ(c.utf8, Str(ScriptingApi::NewString(c.utf8.c_str())));
        core::string viaRef = ScriptingApi::StringRefToUTF8(&string);
        EXPECT_EQ(c.utf8, std::string(viaRef.c_str(), viaRef.size()));
    }
    // The high surrogate: 0x1D11E - 0x10000 = 0xD11E, whose upper ten bits are 0x34, and 0xD800 +
    // 0x34 = 0xD834.
    EXPECT_EQ(0xD834, ScriptingApi::StringChars(ScriptingApi::NewString("\xF0\x9D\x84\x9E"))[0]);

    // A borrowed string points at the managed characters; null and empty borrow nothing.
    ScriptingStringPtr managed = ScriptingApi::NewString("h\xC3\xA9");
    // Starts with text of its own, so the borrow is tested on an object already in use and has to
    // turn owns off.
    UTF16String borrowed("owned");
    ScriptingApi::BorrowStringChars(managed, borrowed);
    // The addresses are equal, so nothing was copied, and the borrowed text is good only as long
    // as the managed string lives.
    EXPECT_EQ(static_cast<const void*>(ScriptingApi::StringChars(managed)), borrowed.text);
    EXPECT_EQ(2, borrowed.length);
    EXPECT_FALSE(borrowed.owns);
    // The same object is used again, so both null and the empty string have to reset what the
    // earlier borrow left in it.
    for (ScriptingStringPtr none : {ScriptingStringPtr(nullptr), ScriptingApi::NewString("")})
    {
        ScriptingApi::BorrowStringChars(none, borrowed);
        EXPECT_EQ(nullptr, borrowed.text);
        EXPECT_EQ(0, borrowed.length);
    }
    // Null is treated differently in each direction: a null managed string reads as empty text,
    // but a null C string gives a null managed string, not an empty one.
    EXPECT_EQ("", Str(nullptr));
    EXPECT_EQ(nullptr, ScriptingApi::NewString(nullptr));

    // 499 units convert on the stack, 500 through a heap block: same text either way.
    for (int units : {499, 500, 2000})
    {
        // The stack limit goes by the worst case of 4 bytes per unit, not by the real length: 499
        // * 4 = 1996 fits into 1999 bytes, 500 * 4 = 2000 does not, although each of these units
        // needs only 3 bytes.
        std::string text;
        for (int i = 0; i < units; ++i)
            text += "\xE2\x82\xAC";
        EXPECT_EQ(text, Str(ScriptingApi::NewString(text.c_str()))) << units;
    }

    // Unpaired surrogates become U+FFFD and never swallow the next unit or read past the end.
    struct Lone
    {
        std::u16string units;
        std::string utf8;
    };
    // Some literals are split after an escape because a hexadecimal escape takes in every hex
    // digit that follows: the A after D800 would become part of the number.
    const Lone lone[] = {
        {u"\xD800", "\xEF\xBF\xBD"},
        {u"\xD800"
         u"A",
            "\xEF\xBF\xBD"
            "A"},
        {u"A\xDC00", "A\xEF\xBF\xBD"},
        {u"\xDC00\xD800", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Lone& c : lone)
        EXPECT_EQ(c.utf8, Str(FromOstrel(ostrel_api_new_string_utf16(c.units.data(), int32_t(c.units.size())))));
    // The final high surrogate is the last unit of a longer buffer: the unit after it is not read.
    std::u16string padded = u"x\xD83D\xDE00";
    // The length of 2 cuts the pair in half. Reading one unit too far would find DE00 and produce
    // a whole character in place of U+FFFD.
    EXPECT_EQ("x\xEF\xBF\xBD", Str(FromOstrel(ostrel_api_new_string_utf16(padded.data(), 2))));
    // Strings compare by value through the virtual Equals.
    ScriptingStringPtr one = ScriptingApi::NewString("same"), two = ScriptingApi::NewString("same");
    // Equals is found on System.Object and then resolved for this object; invoking the handle as
    // found would run Object's version rather than the one in String.
    ScriptingMethodPtr equals = ScriptingApi::ObjectVirtualMethod(one,
        ScriptingApi::ClassFindMethod(Corlib("System", "Object"), "Equals"));
    EXPECT_EQ(Corlib("System", "String"), ScriptingApi::MethodClass(equals));
    ScriptingArguments args;
    args.AddManagedString(two);
    ScriptingExceptionPtr exception = nullptr;
    EXPECT_TRUE(UnboxAs<bool>(ScriptingApi::InvokeMethod(equals, one, args, &exception)));
    // Malformed UTF-8 in becomes U+FFFD too.
    EXPECT_EQ("\xEF\xBF\xBD"
              "b",
        Str(ScriptingApi::NewStringWithLength(
            "\xFF"
            "b",
            2)));
}

TEST_F(ScriptingApiTest, ArraysFollowTheFixedLayout)
{
    ScriptingClassPtr int32 = Corlib("System", "Int32");
    // The element size is passed beside the class and has to agree with it: 4 for Int32, and 8 for
    // the string references further down.
    ScriptingArrayPtr array = ScriptingApi::NewArray(int32, 4, 5);
    ASSERT_NE(nullptr, array);
    EXPECT_EQ(5, ScriptingApi::ArrayLength(array));
    EXPECT_EQ(5u, ScriptingApi::ArrayLength32(array));
    EXPECT_EQ(5u, ScriptingApi::ArrayLength32NotNull(array));
    // Checks the raw words that inline code relies on: the header fills bytes 0 to 15, the word at
    // 16 is null in this one-dimensional array, the 64-bit length is at 24 and the elements start
    // at 32.
    EXPECT_EQ(5, *reinterpret_cast<int64_t*>(reinterpret_cast<char*>(array) + 24));
    EXPECT_EQ(nullptr, *reinterpret_cast<void**>(reinterpret_cast<char*>(array) + 16));
    for (int i = 0; i < 5; ++i)
        *static_cast<int32_t*>(ScriptingArrayElementPtr(array, 4, i)) = i * 10;
    // Element 4 lies at 32 + 4 * 4 = 48 and holds 4 * 10 = 40.
    EXPECT_EQ(40, reinterpret_cast<int32_t*>(reinterpret_cast<char*>(array) + 32)[4]);

    ScriptingClassPtr arrayClass = ScriptingApi::ArrayClassOf(int32);
    EXPECT_EQ(arrayClass, ScriptingApi::ObjectClass(array));
    // The array class is the same record on every request, so array classes can be compared by
    // pointer.
    EXPECT_EQ(arrayClass, ScriptingApi::ArrayClassOf(int32));
    EXPECT_EQ(int32, ScriptingApi::ClassElementClass(arrayClass));
    EXPECT_EQ(4, ScriptingApi::ArrayElementSize(arrayClass));
    EXPECT_TRUE(ScriptingApi::ClassIsSubclassOf(arrayClass, Corlib("System", "Array")));
    // Null counts as an array of length 0 for these two calls. ArrayLength32NotNull is left out
    // here because its argument must not be null.
    EXPECT_EQ(0, ScriptingApi::ArrayLength(nullptr));
    EXPECT_EQ(0u, ScriptingApi::ArrayLength32(nullptr));

    EXPECT_EQ(8, ScriptingApi::ArrayElementSize(ScriptingApi::ArrayClassOf(Find("Vector2"))));
    EXPECT_EQ(1, ScriptingApi::ArrayElementSize(ScriptingApi::ArrayClassOf(Corlib("System", "Byte"))));
    ScriptingArrayPtr strings = ScriptingApi::NewArray(Corlib("System", "String"), 8, 2);
    EXPECT_EQ(8, ScriptingApi::ArrayElementSize(ScriptingApi::ObjectClass(strings)));
    *static_cast<ScriptingStringPtr*>(ScriptingArrayElementPtr(strings, 8, 1)) = ScriptingApi::NewString("kept");
    // Apart from element 1, no variable refers to the string, so the collector has to trace the
    // array's elements to keep it.
    ScriptingApi::GCCollect();
    EXPECT_EQ("kept", Str(*static_cast<ScriptingObjectPtr*>(ScriptingArrayElementPtr(strings, 8, 1))));
    // Nothing was stored in element 0: a new array starts out with null references.
    EXPECT_EQ(nullptr, *static_cast<ScriptingObjectPtr*>(ScriptingArrayElementPtr(strings, 8, 0)));
}

TEST_F(ScriptingApiTest, GCHandleHolders)
{
    ScriptingGCHandle empty;
    EXPECT_EQ(ScriptingGCHandle::kNoHandle, empty.m_Handle);
    EXPECT_EQ(GCHANDLE_INVALID, empty.m_Weakness);
    // Acquiring null takes no handle, so the holder stays empty and resolves to null.
    empty.AcquireStrong(nullptr);
    EXPECT_EQ(ScriptingGCHandle::kNoHandle, empty.m_Handle);
    EXPECT_EQ(nullptr, empty.Resolve());
    // Releasing an empty holder does nothing, however often it is done. The second release of
    // strong at the end relies on the same rule.
    empty.Release();
    empty.Release();
    // This is kNoHandle cut to 32 bits, the value GetHandle gives for an empty holder. Freeing it
    // leaves it unchanged, and its target is null.
    uint32_t none = 0xFFFFFFFFu;
    ScriptingApi::GCHandleFree(&none);
    EXPECT_EQ(0xFFFFFFFFu, none);
    EXPECT_EQ(nullptr, ScriptingApi::GCHandleTarget(0xFFFFFFFFu));

    // Objects made on a registered helper thread that has exited leave no stray references on
    // the main stack, so collection results are exact.
    ScriptingGCHandle weak, strong, weakOfStrong;
    std::thread maker([&] {
        ScriptingApi::ThreadAttach(GetScriptingDomain());
        ScriptingObjectPtr gone = ScriptingApi::NewObject(Find("Base"));
        ScriptingObjectPtr kept = ScriptingApi::NewObject(Find("Base"));
        AsManaged<Base>(kept)->baseValue = 1234;
        // The second object is reachable only through the first, so its survival shows that a
        // strong handle keeps everything its object refers to.
        AsManaged<Base>(kept)->other = AsManaged<Base>(ScriptingApi::NewObject(Find("Base")));
        AsManaged<Base>(kept)->other->baseValue = 99;
        weak.AcquireWeak(gone);
        strong.AcquireStrong(kept);
        // A weak handle on an object that a strong one keeps has to go on resolving: it is the
        // object's death that clears it, not a collection as such.
        weakOfStrong.AcquireWeak(kept);
        EXPECT_EQ(gone, weak.Resolve());
        // Only a strong holder keeps the object in m_Object, where Resolve reads it inline. In a
        // weak holder the field stays null, and Resolve goes through the handle.
        EXPECT_EQ(nullptr, weak.m_Object);
        EXPECT_EQ(kept, strong.m_Object);
    });
    maker.join();
    for (int i = 0; i < 2; ++i)
        ScriptingApi::GCCollect();
    // Ends as soon as the object is gone; after 200 further rounds the check below fails instead
    // of the test hanging.
    for (int i = 0; i < 200 && weak.Resolve() != nullptr; ++i)  // conservative scanning can lag a cycle
    {
        // Zeroes 64 pointer-sized words of stack, so that an old copy of the pointer lying there
        // is overwritten before the next scan.
        void* scrub[64] = {};
        (void)scrub;
        ScriptingApi::GCCollect();
    }
    EXPECT_EQ(nullptr, weak.Resolve());
    // The holder still has its handle; only the target is gone. That is why weak is released below
    // like the others.
    EXPECT_EQ(nullptr, ScriptingApi::GCHandleTarget(weak.GetHandle()));
    ScriptingObjectPtr kept = strong.Resolve();
    ASSERT_NE(nullptr, kept);
    EXPECT_EQ(1234, AsManaged<Base>(kept)->baseValue);
    EXPECT_EQ(99, AsManaged<Base>(kept)->other->baseValue);
    EXPECT_EQ(kept, weakOfStrong.Resolve());
    EXPECT_EQ(kept, ScriptingApi::GCHandleTarget(strong.GetHandle()));
    weak.Release();
    strong.Release();
    weakOfStrong.Release();
    strong.Release();
    EXPECT_EQ(nullptr, strong.Resolve());
    EXPECT_EQ(GCHANDLE_INVALID, strong.m_Weakness);
}

TEST_F(ScriptingApiTest, ThreadThatRunsManagedCodeIsRegisteredWithTheCollector)
{
    // Attaches the main thread only if it is not attached yet: the second half is skipped when the
    // first is true.
    EXPECT_TRUE(ScriptingApi::IsCurrentThreadAttached() || ScriptingApi::ThreadAttach(GetScriptingDomain()) != nullptr);
    // Each flag starts as the opposite of the expected value, so a worker that never assigned it
    // fails the test.
    bool attachedBefore = true, attachedAfter = false, registered = false;
    int32_t result = 0;
    std::thread worker([&] {
        attachedBefore = ScriptingApi::IsCurrentThreadAttached();
        ScriptingApi::ThreadAttach(GetScriptingDomain());
        attachedAfter = ScriptingApi::IsCurrentThreadAttached();
        registered = ostrel_api_thread_is_registered_with_collector();
        ScriptingClassPtr base = Find("Base");
        ScriptingObjectPtr target = ScriptingApi::NewObject(base);
        // At this point only the worker's own stack refers to target. The collector has to scan
        // that stack, or the call below would run on a collected object.
        ScriptingApi::GCCollect();
        ScriptingArguments args;
        args.AddInt(20);
        args.AddInt(22);
        ScriptingExceptionPtr exception = nullptr;
        // The new object's baseValue is 0, so Add gives 0 + 20 + 22 = 42.
        result = UnboxAs<int32_t>(
            ScriptingApi::InvokeMethod(ScriptingApi::ClassFindMethod(base, "Add"), target, args, &exception));
    });
    // The worker's results are read only after this join, which makes its plain writes visible
    // here without atomics.
    worker.join();
    EXPECT_FALSE(attachedBefore);
    EXPECT_TRUE(attachedAfter);
    EXPECT_TRUE(registered);
    EXPECT_EQ(42, result);
}

// The collector stops threads with signals. A registered thread that spins (a worker waiting for
// a job group, a spin lock) must still take them, also where a sanitizer holds signals back until
// the thread calls into the C library.
TEST_F(ScriptingApiTest, TheCollectorStopsAThreadThatSpins)
{
    // 0 until the worker has attached, 1 when it is about to spin, 2 when it may stop.
    std::atomic<int> state{0};
    std::thread spinner([&] {
        ScriptingApi::ThreadAttach(GetScriptingDomain());
        state.store(1);
        // Relaxed order is enough, since the value guards no other data; the loop only has to see
        // the 2 at some point.
        while (state.load(std::memory_order_relaxed) != 2)
            Thread::YieldProcessor();
    });
    // Collecting before the spinner is attached would test nothing, because the collector would
    // have no such thread to stop.
    while (state.load() != 1)
        Thread::Yield();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i)
        ScriptingApi::GCCollect();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Stops the spinner before the time is checked; join would otherwise wait forever.
    state.store(2);
    spinner.join();
    // The limit covers the three collections together, not each one.
    EXPECT_LT(seconds, 5.0);
}
