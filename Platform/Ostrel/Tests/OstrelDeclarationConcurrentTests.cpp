// Class declarations: names, assemblies and namespaces from C++ names, modifiers and their
// defaults, nesting, and the declarations that start-up refuses. Holder is the collector probe:
// a class whose declaration left out its reference field used to be allocated in memory the
// collector does not scan, so the strings its objects held were freed while in use.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Managed/Corlib/Corlib.h"

using ostrel::Ref;

namespace OstrelTests
{
    // The outer class of the nesting cases: Inner is declared without modifiers and Secret as
    // Private, which gives the two nested visibilities.
    struct Plain : System::Object
    {
        int32_t value;

        struct Inner : System::Object
        {
            int32_t depth;
        };
        struct Secret : System::Object
        {
        };
    };

    namespace Deep::Inside
    {
        struct Leaf : System::Object
        {
        };
    }

    namespace
    {
        // The unnamed C++ namespace leaves no part in the managed name: the class is expected as
        // OstrelTests.Hidden.
        struct Hidden : System::Object
        {
        };
    }

    namespace Elsewhere
    {
        struct Thing : System::Object
        {
        };
        namespace More
        {
            // Lies two levels below OstrelTests. The mapping for Elsewhere applies, not the one
            // for OstrelTests, and the remaining part is appended: Game.Other plus More gives
            // Game.Other.More.
            struct Other : System::Object
            {
            };
        }
    }

    // Has one field for each modifier under test. The four instance fields are 4 bytes each and
    // follow a 16-byte object header, so they sit at 16, 20, 24 and 28.
    struct Modded : System::Object
    {
        int32_t open;
        int32_t secret;
        int32_t fixed;
        int32_t transient;
        static int32_t s_Shared;

        // The get_ prefix matters: the method is expected to carry MA_SpecialName, which Twice and
        // Hook do not have.
        int32_t get_Value() { return open; }
        static int32_t Twice(int32_t value) { return value * 2; }
        void Hook() {}
        // Callers use OnHit, which picks the implementation by the class of the object; OnHitImpl
        // is only the body that this class supplies.
        OSTREL_DISPATCH(OnHit) void OnHitImpl() { ++open; }
    };
    int32_t Modded::s_Shared = 0;

    struct ModdedChild : Modded
    {
        // Not a C++ override: it merely hides the parent's function of the same name. The
        // OSTREL_OVERRIDE line in the declaration is what makes OnHit reach it.
        void OnHitImpl() { open += 10; }
    };

    // A string kept through a declared reference field.
    struct Holder : System::Object
    {
        int32_t id;
        Ref<System::String> text;
    };
}

OSTREL_NAMESPACE(OstrelTests, "OstrelTests.dll")
OSTREL_NAMESPACE(OstrelTests::Elsewhere, "Other.dll", "Game.Other")

OSTREL_CLASS(OstrelTests::Plain, System::Object)
{
    OSTREL_FIELDS(value)
}
OSTREL_CLASS(OstrelTests::Plain::Inner, System::Object)
{
    OSTREL_FIELDS(depth)
}
// The same modifiers map to different flags by position: Private on a nested class gives
// TA_NestedPrivate, and Internal on the top-level Leaf gives TA_NotPublic.
OSTREL_CLASS(OstrelTests::Plain::Secret, System::Object, Private)
{}
OSTREL_CLASS(OstrelTests::Deep::Inside::Leaf, System::Object, Internal)
{}
OSTREL_CLASS(OstrelTests::Hidden, System::Object)
{}
OSTREL_CLASS(OstrelTests::Elsewhere::Thing, System::Object)
{}
OSTREL_CLASS(OstrelTests::Elsewhere::More::Other, System::Object)
{}

// Modifiers combine with |. No access is named, so the class is public.
OSTREL_CLASS(OstrelTests::Modded, System::Object, Abstract | Serializable)
{
    OSTREL_FIELDS(open)
    OSTREL_FIELD(secret, Private)
    OSTREL_FIELD(fixed, ReadOnly)
    OSTREL_FIELD(transient, Internal | NotSerialized)
    OSTREL_FIELDS(s_Shared)
    OSTREL_METHODS(get_Value, Twice)
    OSTREL_METHOD(Hook, Protected)
    OSTREL_VIRTUAL(OnHit, Protected)
}

OSTREL_CLASS(OstrelTests::ModdedChild, OstrelTests::Modded, Sealed)
{
    // Names no access: the override takes Protected from the parent's OnHit.
    OSTREL_OVERRIDE(OnHit)
}

// Declaring text is what marks the class as having references, so that the collector scans its
// objects.
OSTREL_CLASS(OstrelTests::Holder, System::Object)
{
    OSTREL_FIELDS(id, text)
}

using namespace ostrel;

namespace
{
    class OstrelDeclarations : public ::testing::Test
    {
    protected:
        void SetUp() override { ASSERT_TRUE(ostrel_api_init("OSTREL Root Domain")); }

        static Field* FieldOf(Class* klass, const char* name) { return ostrel_api_class_find_field(klass, name); }
        // Walks the methods with a cursor that starts as null and returns the first match, or
        // null. For ModdedChild the first OnHit has to be its own, since the test expects flags
        // without MA_NewSlot.
        static Method* MethodOf(Class* klass, const char* name)
        {
            void* it = nullptr;
            while (Method* m = ostrel_api_class_next_method(klass, &it))
                if (std::string(m->name) == name)
                    return m;
            return nullptr;
        }
    };
}

TEST_F(OstrelDeclarations, NamesAssembliesAndNamespacesComeFromCppNames)
{
    struct Case
    {
        Class* klass;
        const char* assembly;
        // Empty for a nested class, whose namespace is that of its outer class.
        const char* namespaze;
        const char* name;
        // Null for a top-level class. The lookup by name below also uses it to decide whether the
        // class should be found.
        Class* declaringClass;
        uint32_t visibility;
    };
    const Case cases[] = {
        {ClassOf<OstrelTests::Plain>(), "OstrelTests", "OstrelTests", "Plain", nullptr, TA_Public},
        {ClassOf<OstrelTests::Plain::Inner>(), "OstrelTests", "", "Inner", ClassOf<OstrelTests::Plain>(),
            TA_NestedPublic},
        {ClassOf<OstrelTests::Plain::Secret>(), "OstrelTests", "", "Secret", ClassOf<OstrelTests::Plain>(),
            TA_NestedPrivate},
        {ClassOf<OstrelTests::Deep::Inside::Leaf>(), "OstrelTests", "OstrelTests.Deep.Inside", "Leaf", nullptr,
            TA_NotPublic},
        {ClassOf<OstrelTests::Hidden>(), "OstrelTests", "OstrelTests", "Hidden", nullptr, TA_Public},
        {ClassOf<OstrelTests::Elsewhere::Thing>(), "Other", "Game.Other", "Thing", nullptr, TA_Public},
        {ClassOf<OstrelTests::Elsewhere::More::Other>(), "Other", "Game.Other.More", "Other", nullptr, TA_Public},
        {ClassOf<System::Threading::Thread>(), "mscorlib", "System.Threading", "Thread", nullptr, TA_Public},
        {ClassOf<System::Type>(), "mscorlib", "System", "Type", nullptr, TA_Public},
        {ClassOf<CoroutineIterator>(), "mscorlib", "Ostrel", "CoroutineIterator", nullptr, TA_Public},
        {ClassOf<GenericTag<System::Collections::Generic::List>>(), "mscorlib", "System.Collections.Generic", "List`1",
            nullptr, TA_Public},
    };
    for (const Case& c : cases)
    {
        ASSERT_NE(nullptr, c.klass) << c.name;
        EXPECT_STREQ(c.assembly, ostrel_api_class_assembly_name(c.klass)) << c.name;
        EXPECT_STREQ(c.namespaze, ostrel_api_class_namespace(c.klass)) << c.name;
        EXPECT_STREQ(c.name, ostrel_api_class_name(c.klass)) << c.name;
        EXPECT_EQ(c.declaringClass, ostrel_api_class_declaring_class(c.klass)) << c.name;
        // The low three bits hold the visibility; the mask drops all other flags, so this table
        // does not have to list them.
        EXPECT_EQ(c.visibility, ostrel_api_class_attribute_flags(c.klass) & 0x7u) << c.name;
        // Top-level classes are found by name in their image; nested ones through their outer class.
        Class* found = ostrel_api_find_class(ostrel_api_class_image(c.klass), c.namespaze, c.name);
        EXPECT_EQ(c.declaringClass == nullptr ? c.klass : nullptr, found) << c.name;
    }
    // The full name of a nested type takes the namespace from the outer class and joins the two
    // names with a slash.
    EXPECT_STREQ("OstrelTests.Plain/Inner",
        ostrel_api_type_name(ostrel_api_class_type(ClassOf<OstrelTests::Plain::Inner>())));
    // A null cursor starts the walk, and Inner, declared before Secret, is expected first.
    void* it = nullptr;
    EXPECT_EQ(ClassOf<OstrelTests::Plain::Inner>(),
        ostrel_api_class_next_nested_type(ClassOf<OstrelTests::Plain>(), &it));
}

TEST_F(OstrelDeclarations, ModifiersHaveShortNamesAndPublicDefaults)
{
    Class* modded = ClassOf<OstrelTests::Modded>();
    Class* child = ClassOf<OstrelTests::ModdedChild>();
    // Compares the whole flag word, so a flag that nobody asked for fails as well as a missing
    // one.
    EXPECT_EQ(uint32_t(TA_Public | TA_Abstract | TA_Serializable), ostrel_api_class_attribute_flags(modded));
    EXPECT_EQ(uint32_t(TA_Public | TA_Sealed), ostrel_api_class_attribute_flags(child));

    struct FieldCase
    {
        const char* name;
        uint32_t flags;
    };
    // Access is a number in the low bits, not one bit per kind: Internal is 0x3 and is combined
    // here with the separate NotSerialized bit.
    for (const FieldCase& c :
        {FieldCase{"open", FA_Public}, FieldCase{"secret", FA_Private}, FieldCase{"fixed", FA_Public | FA_InitOnly},
            FieldCase{"transient", 0x3u | FA_NotSerialized}, FieldCase{"s_Shared", FA_Public | FA_Static}})
    {
        Field* field = FieldOf(modded, c.name);
        ASSERT_NE(nullptr, field) << c.name;
        EXPECT_EQ(c.flags, ostrel_api_field_flags(field)) << c.name;
    }
    // A static field has no place in the object, so its offset is -1.
    EXPECT_EQ(-1, ostrel_api_field_offset(FieldOf(modded, "s_Shared")));
    // The 16-byte header plus open, secret and fixed at 4 bytes each gives 16 + 12 = 28.
    EXPECT_EQ(28, ostrel_api_field_offset(FieldOf(modded, "transient")));

    struct MethodCase
    {
        Class* klass;
        const char* name;
        uint32_t flags;
    };
    // MA_NewSlot belongs only to the method that introduces OnHit. The override reuses that slot
    // and so has MA_Virtual alone.
    const MethodCase methods[] = {
        {modded, "get_Value", MA_Public | MA_HideBySig | MA_SpecialName},
        {modded, "Twice", MA_Public | MA_HideBySig | MA_Static}, {modded, "Hook", MA_Family | MA_HideBySig},
        {modded, "OnHit", MA_Family | MA_HideBySig | MA_Virtual | MA_NewSlot},
        {child, "OnHit", MA_Family | MA_HideBySig | MA_Virtual},  // the access of the method it overrides
    };
    for (const MethodCase& c : methods)
    {
        Method* method = MethodOf(c.klass, c.name);
        ASSERT_NE(nullptr, method) << c.name;
        EXPECT_EQ(c.flags, ostrel_api_method_flags(method)) << c.klass->name << "." << c.name;
    }
    auto* object = static_cast<OstrelTests::ModdedChild*>(ostrel_api_new_object(child));
    // The call goes through a Modded pointer. open starts at 0, so 10 means that only the child's
    // body ran; the parent's would give 1, and both together 11.
    static_cast<OstrelTests::Modded*>(object)->OnHit();
    EXPECT_EQ(10, object->open);

    // The rules every declaration keeps are checked when it compiles.
    struct WithCppVirtual : System::Object
    {
        // With the Itanium C++ ABI a virtual member puts a vtable pointer in front of the
        // System::Object part, which would shift the header that the runtime expects at the start.
        // This class exists only to be rejected by the check below.
        virtual ~WithCppVirtual() = default;
    };
    static_assert(!kHasNoCppVirtuals<WithCppVirtual>);
    static_assert(kHasNoCppVirtuals<OstrelTests::Modded>);
    // Both are valid classes, but Plain does not derive from Modded, so naming Modded as its
    // parent would be a false declaration.
    static_assert(!kDerivesFromParent<OstrelTests::Plain, OstrelTests::Modded>);
    static_assert(kDerivesFromParent<OstrelTests::ModdedChild, OstrelTests::Modded>);
}

// The probe: 1,000 objects kept only through strong handles, each holding the only reference to
// a string in a declared field; collections leave every string in place.
TEST_F(OstrelDeclarations, StringsHeldThroughDeclaredFieldsOfHandledObjectsSurviveCollections)
{
    constexpr int kObjects = 1000;
    // Checks the cause directly; the rest of the test checks the effect on real strings.
    EXPECT_TRUE(ClassOf<OstrelTests::Holder>()->hasReferences);
    std::vector<uint32_t> holders(kObjects), strings(kObjects);
    // The objects are made on a thread that ends before any collection, so pointers left on its
    // stack cannot keep a string alive in place of the field.
    std::thread maker([&] {
        ostrel_api_thread_attach(ostrel_api_domain());
        for (int i = 0; i < kObjects; ++i)
        {
            auto* holder = ostrel::New<OstrelTests::Holder>();
            holder->id = i;
            holder->text = NewString(("text " + std::to_string(i)).c_str());
            holders[size_t(i)] = ostrel_api_gchandle_new(holder, false);
            // Weak, so it does not keep the string alive; the holder's field stays the only strong
            // reference.
            strings[size_t(i)] = ostrel_api_gchandle_new_weak(holder->text, false);
        }
    });
    maker.join();
    for (int round = 0; round < 3; ++round)
    {
        for (int i = 0; i < 20000; ++i)
            NewString("churn");
        ostrel_api_gc_collect(0);
    }
    int lost = 0, wrong = 0;
    for (int i = 0; i < kObjects; ++i)
    {
        auto* holder = static_cast<OstrelTests::Holder*>(ostrel_api_gchandle_target(holders[size_t(i)]));
        String* text = holder->text;
        // The weak handle loses its target when the string is collected while the field keeps its
        // old pointer, so a difference between the two means a string freed in use.
        lost += ostrel_api_gchandle_target(strings[size_t(i)]) != text ? 1 : 0;
        std::string expected = "text " + std::to_string(i);
        // Compares the contents too, which catches memory that was reused under an unchanged
        // pointer. Null is tested first, so it counts as wrong and is not read.
        wrong += text == nullptr || std::string(text->chars, text->chars + text->length) != expected ? 1 : 0;
        ostrel_api_gchandle_free(holders[size_t(i)]);
        ostrel_api_gchandle_free(strings[size_t(i)]);
    }
    EXPECT_EQ(0, lost);
    EXPECT_EQ(0, wrong);
}

namespace OstrelTests
{
    // Refused declarations: each is declared only inside the death test that expects the refusal.
    struct Leaky : System::Object
    {
        // id takes bytes 16-19 and 4 bytes of padding follow, because the 8-byte reference has to
        // start at a multiple of 8. That puts text at bytes 24-31, the range the refusal names.
        int32_t id;
        Ref<System::String> text;  // left out of the declaration
    };
    struct Middle : System::Object
    {
        Ref<System::Object> hidden;  // a C++ base the declarations skip
    };
    // Declared late with System::Object as its parent, so Middle's field at bytes 16-23 belongs to
    // no declaration. value comes after it, at 24, hence "before its first field" in the message.
    struct SkipsItsBase : Middle
    {
        int32_t value;
    };
    // Has no header of its own: in C++ x is at 0 and name at 8. The refusal counts bytes in the
    // boxed object, after the 16-byte header, so name is at 24-31.
    struct LeakyValue
    {
        float x;
        Ref<System::String> name;  // left out of the declaration
    };
    struct WrongOverride : System::Object
    {
        int32_t AreaImpl() { return 0; }
    };
    // Declares IDisposable as an interface without having any Dispose.
    struct NoImplementation : System::Object
    {
    };
}

namespace OstrelUnmapped
{
    // No OSTREL_NAMESPACE covers this namespace, so there is no assembly to put the class in.
    struct Stray : System::Object
    {
    };
}

namespace
{
    // Declares T after start-up would have; only a fresh process (a death test's) ever does.
    template<typename T>
    struct LateMembers
    {
        // One pointer for each T. Describe is handed over as a plain function that can carry no
        // data, so it finds the field list through this static.
        static inline void (*members)(ostrel::Builder<T>&) = nullptr;
        static void Describe(ostrel::ClassBuilder& builder)
        {
            ostrel::Builder<T> b(builder);
            members(b);
        }
    };

    // The pointer is set before the declaration is made, because Describe calls it without a null
    // check.
    template<typename T, typename Parent>
    void DeclareLate(void (*members)(ostrel::Builder<T>&), uint32_t fixedTypeFlags = 0)
    {
        LateMembers<T>::members = members;
        // A static local, so it is constructed at the first call for this T and Parent and remains
        // alive after the function returns, when start-up reads it.
        [[maybe_unused]] static ostrel::ClassDecl decl(ostrel::Tag<T>(), ostrel::Tag<Parent>(), ostrel::Mods(),
            fixedTypeFlags, nullptr, nullptr, nullptr, ostrel::kTypeClass, &LateMembers<T>::Describe);
    }

    // declare is a plain function pointer, so the lambdas in the tables cannot capture anything.
    // message is a regular expression, which is why literal parentheses are escaped in it.
    struct Refusal
    {
        void (*declare)();
        const char* message;
    };

    // The declaration must come first: start-up is what examines the declarations and refuses the
    // bad one.
    void StartWith(void (*declare)())
    {
        declare();
        ostrel_api_init("OSTREL Root Domain");
    }
}

TEST(OstrelDeclarationsDeathTest, StartUpRefusesADeclarationThatLeavesMemoryUndeclaredAndNamesTheClass)
{
    // The threadsafe style runs the test program again for each death test, so the child starts
    // with a runtime that is not yet initialised. A plain fork could inherit one that is already
    // running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    using namespace OstrelTests;
    const Refusal refusals[] = {
        {[] { DeclareLate<Leaky, System::Object>([](ostrel::Builder<Leaky>& b) { b.Field<&Leaky::id>("id"); }); },
            "OstrelTests.Leaky: bytes 24-31 of its objects are not declared fields \\(the member after field 'id'\\)"},
        {[] {
             DeclareLate<SkipsItsBase, System::Object>([](ostrel::Builder<SkipsItsBase>& b) {
                 b.Field<&SkipsItsBase::value>("value");
             });
         },
            "OstrelTests.SkipsItsBase: bytes 16-23 of its objects are not declared fields \\(the member before its "
            "first field\\)"},
        {[] {
             // Declared with System::ValueType as parent and with TA_Sealed passed as a fixed
             // flag.
             DeclareLate<LeakyValue, System::ValueType>(
                 [](ostrel::Builder<LeakyValue>& b) { b.Field<&LeakyValue::x>("x"); }, TA_Sealed);
         },
            "OstrelTests.LeakyValue: bytes 24-31 of its objects are not declared fields"},
    };
    // An error of the program, not a crash: exit status 1.
    for (const Refusal& r : refusals)
        EXPECT_EXIT(StartWith(r.declare), testing::ExitedWithCode(1), r.message);
}

TEST(OstrelDeclarationsDeathTest, StartUpRefusesInconsistentDeclarationsWithTheirNames)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    using namespace OstrelTests;
    const Refusal refusals[] = {
        {[] {
             // AreaImpl itself exists; the refusal is about the name "Area", which System::Object
             // does not declare as virtual.
             DeclareLate<WrongOverride, System::Object>([](ostrel::Builder<WrongOverride>& b) {
                 b.Override<&WrongOverride::AreaImpl>("Area");
             });
         },
            "OstrelTests.WrongOverride overrides Area, which no parent declares virtual"},
        {[] {
             DeclareLate<NoImplementation, System::Object>([](ostrel::Builder<NoImplementation>& b) {
                 b.Implements<System::IDisposable>();
             });
         },
            "OstrelTests.NoImplementation does not implement Dispose"},
        {[] { DeclareLate<OstrelUnmapped::Stray, System::Object>([](ostrel::Builder<OstrelUnmapped::Stray>&) {}); },
            "no OSTREL_NAMESPACE gives the assembly of OstrelUnmapped::Stray"},
    };
    // EXPECT_DEATH accepts any non-zero exit or a signal, so unlike the test above this one checks
    // the message but not the exact exit status.
    for (const Refusal& r : refusals)
        EXPECT_DEATH(StartWith(r.declare), r.message);
}
