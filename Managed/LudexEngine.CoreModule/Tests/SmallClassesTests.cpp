// The core module's small classes and decoration attributes: constructor defaults, the
// type-redirection helpers over a type's own attributes, the default-value attribute's equality,
// the key frame and resolution members and the object stack.
#include <string>

#include "Managed/LudexEngine.CoreModule/Camera.h"
#include "Managed/LudexEngine.CoreModule/CoreSmallClasses.h"
#include "Managed/LudexEngine.CoreModule/DecorationAttributes.h"
#include "Managed/LudexEngine.CoreModule/NativeArray.h"
#include "Managed/LudexEngine.CoreModule/Screen.h"
#include "Managed/LudexEngine.CoreModule/ScriptAttributes.h"
#include "Managed/LudexEngine.CoreModule/Sprite.h"
#include "Managed/LudexEngine.CoreModule/Tests/FakeEngineNatives.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"

using namespace CoreModuleTests;
using namespace LudexEngine;
using LudexEngine::HiddenScripting::APIUpdating::APIUpdaterRuntimeHelpers;
using LudexEngine::Scripting::APIUpdating::MovedFromAttribute;

namespace SmallClassesTests
{
    // Carries a single moved-from attribute and no obsolete one, so it is the positive case for
    // the moved-from lookup and the "no attribute" case for the obsolete redirection.
    struct Moved : System::Object
    {
    };
    // Two moved-from attributes on one type make the lookup ambiguous, and it then has to report
    // nothing rather than pick the first.
    struct MovedTwice : System::Object
    {
    };
    struct ObsoleteWithAssembly : System::Object
    {
    };
    // Its message names only a class, so the redirection has to take the assembly and namespace
    // from this type itself; moving or renaming the enclosing namespace changes the expected
    // values.
    struct ObsoleteBareName : System::Object
    {
    };
    struct ObsoleteUnclosedBracket : System::Object
    {
    };
    struct ObsoleteWithoutMarker : System::Object
    {
    };
}

namespace
{
    // Turns a managed string into a std::string for comparison and for readable failure output.
    // Each UTF-16 unit is narrowed to one char, so only ASCII text comes through unchanged.
    std::string SmallText(System::String* text)
    {
        if (text == nullptr)
            return "(null)";
        std::string out;
        for (int32_t i = 0; i < text->length; ++i)
            out += char(text->chars[i]);
        return out;
    }

    // Adds nothing to the base fixture; it gives these tests a suite name of their own.
    class SmallClassesTest : public CoreModuleTest
    {
    };
}

TEST_F(SmallClassesTest, AttributeConstructorsStoreTheirArgumentsAndDefaults)
{
    auto* menu = ostrel::New<ContextMenu>(Str("Reset"));
    EXPECT_EQ("Reset", SmallText(menu->menuItem));
    EXPECT_FALSE(menu->validate);
    // The priority has the same default whether one or two arguments are given; only the
    // three-argument form sets it.
    EXPECT_EQ(1000000, menu->priority);
    EXPECT_EQ(1000000, ostrel::New<ContextMenu>(Str("Check"), true)->priority);
    EXPECT_EQ(5, ostrel::New<ContextMenu>(Str("Check"), true, 5)->priority);

    // The cast gives the null a string type for the constructor call. A null namespace counts as
    // unchanged, while "Old.Space" below sets the flag.
    auto* moved = ostrel::New<MovedFromAttribute>(static_cast<System::String*>(nullptr));
    EXPECT_FALSE(moved->nameSpaceHasChanged);
    EXPECT_TRUE(moved->autoUpdateAPI);
    EXPECT_TRUE(ostrel::New<MovedFromAttribute>(Str("Old.Space"))->nameSpaceHasChanged);

    EXPECT_EQ(8.0f, ostrel::New<SpaceAttribute>()->height);
    EXPECT_EQ(3.0f, ostrel::New<SpaceAttribute>(3.0f)->height);
    EXPECT_EQ("Title", SmallText(ostrel::New<HeaderAttribute>(Str("Title"))->header));

    auto* rule = ostrel::New<LudexEngineInternal::InferenceRuleAttribute>(
        LudexEngineInternal::InferenceRule::TextureToCubemap);
    EXPECT_EQ("TextureToCubemap", SmallText(rule->ToString())) << "an enumeration value is kept as its name";

    // The class initializer is run explicitly so that the static field is set before the next line
    // reads it directly.
    ostrel::ClassInit<iOS::LocalNotification>();
    EXPECT_EQ(631139040000000000LL, iOS::LocalNotification::referenceDateTicks);
    EXPECT_TRUE(ScriptingUtility::IsManagedCodeWorking());
}

TEST_F(SmallClassesTest, TheEngineFindsTheClassesByTheirManagedNames)
{
    OstrelImage* core = ostrel_api_assembly_image(ostrel_api_find_assembly("LudexEngine.CoreModule.dll"));
    const char* names[][2] = {{"LudexEngine._Scripting.APIUpdating", "APIUpdaterRuntimeHelpers"},
        {"LudexEngine.iOS", "LocalNotification"}, {"LudexEngine.iOS", "RemoteNotification"},
        {"LudexEngine", "ScriptingUtility"}, {"LudexEngine", "RequireComponent"}, {"LudexEngine", "HideInInspector"},
        {"LudexEngine", "HelpURLAttribute"}, {"LudexEngine", "ExtensionOfNativeClassAttribute"},
        {"LudexEngine", "PreloadData"}, {"LudexEngineInternal", "FloatLimits"}};
    // A missing class is recorded without stopping the loop, so one run lists every name that
    // fails to resolve.
    for (const auto& name : names)
        EXPECT_NE(nullptr, ostrel_api_find_class(core, name[0], name[1])) << name[0] << "." << name[1];

    // The empty members the engine looks up by name to keep their classes in the module.
    const char* kept[][2] = {{"PreloadData", "PreloadDataDontStripMe"}, {"MeshFilter", "DontStripMeshFilter"},
        {"MeshRenderer", "DontStripMeshRenderer"}, {"LowerResBlitTexture", "LowerResBlitTextureDontStripMe"}};
    for (const auto& member : kept)
    {
        OstrelClass* klass = ostrel_api_find_class(core, "LudexEngine", member[0]);
        // Stops the test here, because the method walk below needs a real class.
        ASSERT_NE(nullptr, klass) << member[0];
        bool found = false;
        // The walk keeps its position in this pointer. It has to start as null for each class, or
        // the next walk would not begin at the first method.
        void* iterator = nullptr;
        // A match needs the name, a static method and no parameters, all on the same method. Once
        // found is true it stays true while the walk runs to its end.
        while (OstrelMethod* method = ostrel_api_class_next_method(klass, &iterator))
            found = found ||
                (std::string(ostrel_api_method_name(method)) == member[1] && !ostrel_api_method_is_instance(method) &&
                    ostrel_api_method_param_count(method) == 0);
        EXPECT_TRUE(found) << member[0] << "::" << member[1];
    }
    // The required-component attribute is made with one or two component types.
    OstrelClass* require = ostrel_api_find_class(core, "LudexEngine", "RequireComponent");
    ASSERT_NE(nullptr, require);
    // Collects the constructors' parameter counts as bits: one parameter sets 0b010 and two set
    // 0b100, together 0b110. A parameterless constructor would add 0b001 and fail the comparison.
    int ctorParams = 0;
    void* ctorIterator = nullptr;
    while (OstrelMethod* method = ostrel_api_class_next_method(require, &ctorIterator))
        if (std::string(ostrel_api_method_name(method)) == ".ctor")
            ctorParams |= 1 << ostrel_api_method_param_count(method);
    EXPECT_EQ(0b110, ctorParams);
    // The second argument lands in m_Type1; with the one-argument constructor that field stays
    // null.
    auto* pair = ostrel::New<RequireComponent>(ostrel::TypeObjectOf<Transform>(), ostrel::TypeObjectOf<Camera>());
    EXPECT_EQ(ostrel::TypeObjectOf<Camera>(), pair->m_Type1.Get());
    EXPECT_EQ(nullptr, ostrel::New<RequireComponent>(ostrel::TypeObjectOf<Transform>())->m_Type1.Get());

    // The parent is checked by its class name, so this also needs the base class to be registered
    // and linked, not just the class itself.
    OstrelClass* blit = ostrel_api_find_class(core, "LudexEngine", "LowerResBlitTexture");
    ASSERT_NE(nullptr, blit);
    EXPECT_STREQ("Texture", ostrel_api_class_name(ostrel_api_class_parent(blit)));
}

TEST_F(SmallClassesTest, TheNativeCollectionMarkersAreAttributes)
{
    OstrelImage* core = ostrel_api_assembly_image(ostrel_api_find_assembly("LudexEngine.CoreModule.dll"));
    const char* unsafe = "Ludex.Collections.LowLevel.Unsafe";
    const char* collections = "Ludex.Collections";
    const char* names[][2] = {{unsafe, "NativeContainerAttribute"},
        {unsafe, "NativeContainerIsAtomicWriteOnlyAttribute"}, {unsafe, "NativeContainerIsReadOnlyAttribute"},
        {unsafe, "NativeContainerNeedsThreadIndexAttribute"},
        {unsafe, "NativeContainerSupportsDeallocateOnJobCompletionAttribute"},
        {unsafe, "NativeContainerSupportsDeferredConvertListToArray"},
        {unsafe, "NativeContainerSupportsMinMaxWriteRestrictionAttribute"},
        {unsafe, "NativeDisableContainerSafetyRestrictionAttribute"},
        {unsafe, "NativeDisableUnsafePtrRestrictionAttribute"}, {unsafe, "NativeSetClassTypeToNullOnScheduleAttribute"},
        {unsafe, "NativeSetThreadIndexAttribute"}, {collections, "DeallocateOnJobCompletionAttribute"},
        {collections, "NativeDisableParallelForRestrictionAttribute"}, {collections, "NativeFixedLengthAttribute"},
        {collections, "NativeMatchesParallelForLengthAttribute"}, {collections, "ReadOnlyAttribute"},
        {collections, "WriteOnlyAttribute"}};
    for (const auto& name : names)
    {
        OstrelClass* klass = ostrel_api_find_class(core, name[0], name[1]);
        // Both the parent lookup and the size comparison use this class, so a failed lookup ends
        // the test with the full name in the message.
        ASSERT_NE(nullptr, klass) << name[0] << "." << name[1];
        EXPECT_STREQ("Attribute", ostrel_api_class_name(ostrel_api_class_parent(klass))) << name[1];
        // They store nothing; the one made with an argument takes a type.
        EXPECT_EQ(0,
            ostrel_api_class_instance_size(klass) - ostrel_api_class_instance_size(ostrel_api_class_parent(klass)))
            << name[1];
        void* iterator = nullptr;
        while (OstrelMethod* method = ostrel_api_class_next_method(klass, &iterator))
        {
            // Ordinary methods and parameterless constructors are passed over. Whatever gets past
            // this line is a constructor with arguments, which only one of the listed classes may
            // have.
            if (std::string(ostrel_api_method_name(method)) != ".ctor" || ostrel_api_method_param_count(method) == 0)
                continue;
            EXPECT_STREQ("NativeFixedLengthAttribute", name[1]);
            ASSERT_EQ(1, ostrel_api_method_param_count(method)) << name[1];
            // Compares the class behind the parameter's type, so a parameter of another reference
            // type, such as a string, would fail.
            EXPECT_EQ(ostrel::ClassOf<System::Type>(),
                ostrel_api_class_from_type(ostrel_api_method_param_type(method, 0)));
        }
    }
}

TEST_F(SmallClassesTest, DefaultValuesCompareByTheirValues)
{
    using LudexEngine::Internal::DefaultValueAttribute;
    // Two separate attribute objects with the same text: equality between them has to come from
    // the stored value, not from object identity.
    auto* a = ostrel::New<DefaultValueAttribute>(Str("1"));
    auto* b = ostrel::New<DefaultValueAttribute>(Str("1"));
    auto* none = ostrel::New<DefaultValueAttribute>(static_cast<System::String*>(nullptr));
    auto* alsoNone = ostrel::New<DefaultValueAttribute>(static_cast<System::String*>(nullptr));
    EXPECT_TRUE(a->Equals(b));
    // Equal objects must hash alike, or hashed collections would fail to find one by the other.
    EXPECT_EQ(a->GetHashCode(), b->GetHashCode());
    EXPECT_FALSE(a->Equals(none));
    // The null value is now on the receiving side, so Equals must cope with its own value being
    // null as well as the other's.
    EXPECT_FALSE(none->Equals(a));
    EXPECT_TRUE(none->Equals(alsoNone));
    EXPECT_FALSE(a->Equals(Str("1"))) << "only another default-value attribute";
}

TEST_F(SmallClassesTest, KeyframeResolutionListAndStackMembers)
{
    Keyframe key{};
    // Leaves a stale weight behind so that the constructor has to clear it itself; if it set only
    // time and value, the sum checked below would be 9 instead of 0.
    key.m_InWeight = 9.0f;
    key._ctor(1.0f, 2.0f);
    EXPECT_EQ(1.0f, key.get_time());
    EXPECT_EQ(2.0f, key.m_Value);
    EXPECT_EQ(0.0f, key.m_InTangent + key.m_OutTangent + key.m_InWeight + key.m_OutWeight);
    EXPECT_EQ(0, key.m_WeightedMode);

    const Resolution resolution{750, 1334, 60};
    EXPECT_EQ("750 x 1334 @ 60Hz", SmallText(resolution.ToString()));

    // A null array counts as length zero instead of raising a null reference.
    EXPECT_EQ(0, NoAllocHelpers::LengthOrZero(nullptr));
    EXPECT_EQ(6, NoAllocHelpers::LengthOrZero(ostrel::Array<int32_t>::New(6)));

    auto* stack = ostrel::New<LudexEngineInternal::ObjectStack>();
    // The stack starts with room for ten entries, so the eleventh push below has to grow the array
    // while keeping the earlier entries in order.
    EXPECT_EQ(10, stack->_array->Length());
    for (int32_t i = 0; i < 11; ++i)
        stack->Push(Str(std::to_string(i).c_str()));
    EXPECT_EQ(11, stack->get_Count());
    // Pushes ran from "0" to "10", so Pop returns "10" and removes it; Peek then sees "9" and
    // leaves it in place.
    EXPECT_EQ("10", SmallText(static_cast<System::String*>(stack->Pop())));
    EXPECT_EQ("9", SmallText(static_cast<System::String*>(stack->Peek())));
    stack->Clear();
    // Nine or more entries were still held before Clear, so the exception shows that Clear really
    // emptied the stack.
    EXPECT_EQ("InvalidOperationException: Stack empty.", Raised([&] { stack->Pop(); }));
}

TEST_F(SmallClassesTest, NativeArrayEnumeratorWalksACopyFromBeforeTheFirstElement)
{
    using Ludex::Collections::Allocator;
    using Ludex::Collections::NativeArray;
    int32_t values[3] = {7, 8, 9};
    // The native array is wrapped around the local buffer, which must therefore outlive both the
    // array and its enumerators.
    NativeArray<int32_t> array = NativeArray<int32_t>::Wrap(values, 3, Allocator::None);
    NativeArray<int32_t>::Enumerator e = array.GetEnumerator();
    // The position starts one before the first element, so MoveNext has to be called before the
    // first get_Current.
    EXPECT_EQ(-1, e.m_Index);
    // The enumerator holds its own copy: the array given up meanwhile is still walked whole.
    array.length = 0;
    std::string seen;
    while (e.MoveNext())
        seen += std::to_string(e.get_Current()) + " ";
    EXPECT_EQ("7 8 9 ", seen);
    // Moving on past the end keeps returning false; only Reset puts the position back before the
    // first element, so the next move reads 7 again.
    EXPECT_FALSE(e.MoveNext());
    e.Reset();
    ASSERT_TRUE(e.MoveNext());
    EXPECT_EQ(7, e.get_Current());

    // With a null buffer and length zero the first move already returns false, so no element is
    // read.
    NativeArray<int32_t>::Enumerator none = NativeArray<int32_t>::Wrap(nullptr, 0, Allocator::None).GetEnumerator();
    EXPECT_FALSE(none.MoveNext());
}

TEST_F(SmallClassesTest, MovedFromDataComesFromTheTypesSingleOwnAttribute)
{
    // The outputs start with a dummy text, so the null results below prove that the call
    // overwrites them.
    System::String *assembly = Str("x"), *space = Str("x"), *name = Str("x");
    EXPECT_TRUE(APIUpdaterRuntimeHelpers::GetMovedFromAttributeDataForType(
        ostrel::TypeObjectOf<SmallClassesTests::Moved>(), &assembly, &space, &name));
    // Only the namespace was given to the attribute; the null assembly and name mean that those
    // parts did not change.
    EXPECT_EQ("Old.Place", SmallText(space));
    EXPECT_EQ("(null)", SmallText(assembly));
    EXPECT_EQ("(null)", SmallText(name));

    EXPECT_FALSE(APIUpdaterRuntimeHelpers::GetMovedFromAttributeDataForType(
        ostrel::TypeObjectOf<SmallClassesTests::MovedTwice>(), &assembly, &space, &name))
        << "two attributes redirect nothing";
    EXPECT_FALSE(APIUpdaterRuntimeHelpers::GetMovedFromAttributeDataForType(ostrel::TypeObjectOf<ContextMenu>(),
        &assembly, &space, &name));
    // The namespace held "Old.Place" after the first call, so null here shows that unsuccessful
    // lookups clear the output rather than leave an old result.
    EXPECT_EQ("(null)", SmallText(space));
    // The first 22 characters are exactly the exception's type name, so the message after it is
    // not compared.
    EXPECT_EQ("NullReferenceException", Raised([&] {
        APIUpdaterRuntimeHelpers::GetMovedFromAttributeDataForType(nullptr, &assembly, &space, &name);
    }).substr(0, 22));
}

TEST_F(SmallClassesTest, ObsoleteRedirectionsReadTheMarkedMessage)
{
    // One row per message form. The expected texts are compared through SmallText, so "(null)" in
    // a row stands for an output left null.
    struct Case
    {
        const char* name;
        System::Type* type;
        bool redirected;
        const char* assembly;
        const char* space;
        const char* className;
    } cases[] = {
        {"assembly and dotted name", ostrel::TypeObjectOf<SmallClassesTests::ObsoleteWithAssembly>(), true, "Other",
            "N1.N2", "C"},
        {"bare name", ostrel::TypeObjectOf<SmallClassesTests::ObsoleteBareName>(), true, "CoreModuleTests",
            "SmallClassesTests", "C"},
        {"unclosed bracket", ostrel::TypeObjectOf<SmallClassesTests::ObsoleteUnclosedBracket>(), false, "(null)",
            "(null)", "(null)"},
        {"no marker", ostrel::TypeObjectOf<SmallClassesTests::ObsoleteWithoutMarker>(), false, "(null)", "(null)",
            "(null)"},
        {"no attribute", ostrel::TypeObjectOf<SmallClassesTests::Moved>(), false, "(null)", "(null)", "(null)"},
    };
    for (const Case& c : cases)
    {
        // Adds the row's name to any failure inside the loop, since the checks are the same for
        // all rows.
        SCOPED_TRACE(c.name);
        // Fresh nulls for each row keep the result of a successful redirection from showing up in
        // the next one.
        System::String *assembly = nullptr, *space = nullptr, *name = nullptr;
        EXPECT_EQ(c.redirected, APIUpdaterRuntimeHelpers::GetObsoleteTypeRedirection(c.type, &assembly, &space, &name));
        EXPECT_EQ(c.assembly, SmallText(assembly));
        EXPECT_EQ(c.space, SmallText(space));
        EXPECT_EQ(c.className, SmallText(name));
    }
}

// clang-format off
OSTREL_NAMESPACE(SmallClassesTests, "CoreModuleTests.dll")

OSTREL_CLASS(SmallClassesTests::Moved, System::Object)
{
    OSTREL_ATTRIBUTE_INIT(MovedFromAttribute, attribute->_ctor(ostrel::NewString("Old.Place")))
}
OSTREL_CLASS(SmallClassesTests::MovedTwice, System::Object)
{
    OSTREL_ATTRIBUTE_INIT(MovedFromAttribute, attribute->_ctor(ostrel::NewString("A")))
    OSTREL_ATTRIBUTE_INIT(MovedFromAttribute, attribute->_ctor(ostrel::NewString("B")))
}
OSTREL_CLASS(SmallClassesTests::ObsoleteWithAssembly, System::Object)
{
    // Text before the marker is ignored. After the arrow, "[Other]" gives the assembly; the rest
    // is trimmed of its spaces and split at the last dot into "N1.N2" and "C".
    OSTREL_ATTRIBUTE_INIT(System::ObsoleteAttribute,
        attribute->_ctor(ostrel::NewString("Renamed (LudexUpgradable) -> [Other]  N1.N2.C ")))
}
OSTREL_CLASS(SmallClassesTests::ObsoleteBareName, System::Object)
{
    // With no bracket and no dot, "C" is only the class name. The expected assembly is
    // "CoreModuleTests", the registered module name without its ".dll".
    OSTREL_ATTRIBUTE_INIT(System::ObsoleteAttribute, attribute->_ctor(ostrel::NewString("(LudexUpgradable) -> C")))
}
OSTREL_CLASS(SmallClassesTests::ObsoleteUnclosedBracket, System::Object)
{
    // The bracket opens but never closes, so the assembly name has no end and the whole
    // redirection is refused, although the marker is present.
    OSTREL_ATTRIBUTE_INIT(System::ObsoleteAttribute,
        attribute->_ctor(ostrel::NewString("(LudexUpgradable) -> [Other N1.C")))
}
OSTREL_CLASS(SmallClassesTests::ObsoleteWithoutMarker, System::Object)
{
    // Without the marker the message is plain advice to a reader, and the class name in it must
    // not be taken as a redirection.
    OSTREL_ATTRIBUTE_INIT(System::ObsoleteAttribute, attribute->_ctor(ostrel::NewString("Use C instead")))
}

TEST_F(SmallClassesTest, SpriteDataUtilitiesRaiseTheStandardNullReferenceForNoSprite)
{
    using LudexEngine::Sprites::DataUtility;
    // Here the whole text is compared, type and message, so all four accessors must raise the same
    // standard exception for a null sprite.
    const std::string expected = "NullReferenceException: Object reference not set to an instance of an object";
    EXPECT_EQ(expected, Raised([] { DataUtility::GetInnerUV(nullptr); }));
    EXPECT_EQ(expected, Raised([] { DataUtility::GetOuterUV(nullptr); }));
    EXPECT_EQ(expected, Raised([] { DataUtility::GetPadding(nullptr); }));
    EXPECT_EQ(expected, Raised([] { DataUtility::GetMinSize(nullptr); }));
}
