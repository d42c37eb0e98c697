// The attribute queries the engine makes of script classes (required components, the single
// instance rule, edit-mode execution and the execution order), the start-up attribute's load type
// and the tracked reference's null rule.
#include "Managed/LudexEngine.CoreModule/CoreSmallClasses.h"
#include "Managed/LudexEngine.CoreModule/ScriptAttributes.h"
#include "Managed/LudexEngine.CoreModule/Tests/FakeEngineNatives.h"

using namespace CoreModuleTests;
using namespace LudexEngine;

namespace AttributeHelperTests
{
    // The three Part classes are plain objects, not components. They serve just as distinct type
    // objects to put in the slots of RequireComponent.
    struct PartA : System::Object
    {
    };
    struct PartB : System::Object
    {
    };
    struct PartC : System::Object
    {
    };
    struct Plain : MonoBehaviour
    {
    };
    // These script structs look alike because their attributes are not written here but in the
    // class registrations at the end of the file. Change the two together, as the expected values
    // in the tests depend on both.
    struct NeedsOne : MonoBehaviour
    {
    };
    struct NeedsTwo : MonoBehaviour
    {
    };
    // Has a requirement of its own on top of those of NeedsTwo, so a query has to combine two
    // levels of the chain.
    struct NeedsInherited : NeedsTwo
    {
    };
    struct Single : MonoBehaviour
    {
    };
    // Repeats the attribute of its base, so that a search from SingleChild meets it twice and the
    // test can tell which of the two is returned.
    struct SingleAgain : Single
    {
    };
    struct SingleChild : SingleAgain
    {
    };
    struct InEditMode : MonoBehaviour
    {
    };
    // Carries a different edit-mode attribute than its base, while BelowEditMode carries none and
    // depends on what it inherits.
    struct AlwaysBelowEditMode : InEditMode
    {
    };
    struct BelowEditMode : InEditMode
    {
    };
    struct Early : MonoBehaviour
    {
    };
    struct EarlyChild : Early
    {
    };
}

namespace
{
    using namespace AttributeHelperTests;

    class AttributeHelperEngineTest : public CoreModuleTest
    {
    protected:
        template<typename T>
        static System::Type* TypeOf()
        {
            return ostrel::TypeObjectOf<T>();
        }
    };
}

// The result has two forms: three fixed slots with nulls for the unused ones, or a list without
// gaps. Both arrays here have length 3, so the elements, not the length, tell the forms apart.
TEST_F(AttributeHelperEngineTest, RequiredComponentsKeepThreeSlotsOnlyForOneAttributeRightBelowTheScriptBase)
{
    // NeedsOne fills just the first slot, so the other two come back as nulls.
    auto* one = AttributeHelperEngine::GetRequiredComponents(TypeOf<NeedsOne>());
    ASSERT_NE(nullptr, one);
    ASSERT_EQ(3, one->Length());
    EXPECT_EQ(TypeOf<PartA>(), (*one)[0].Get());
    EXPECT_EQ(nullptr, (*one)[1].Get());
    EXPECT_EQ(nullptr, (*one)[2].Get());

    // The class's own types first, then its base's, without empty slots.
    auto* inherited = AttributeHelperEngine::GetRequiredComponents(TypeOf<NeedsInherited>());
    // NeedsInherited supplies PartC from its middle slot. NeedsTwo then supplies PartA and PartB
    // from its first and third slots, and its empty middle slot is skipped: C, A, B.
    ASSERT_NE(nullptr, inherited);
    ASSERT_EQ(3, inherited->Length());
    EXPECT_EQ(TypeOf<PartC>(), (*inherited)[0].Get());
    EXPECT_EQ(TypeOf<PartA>(), (*inherited)[1].Get());
    EXPECT_EQ(TypeOf<PartB>(), (*inherited)[2].Get());

    // A class without requirements gives null rather than an empty array, and so does a null type.
    // Callers have to test for null before they read the length.
    EXPECT_EQ(nullptr, AttributeHelperEngine::GetRequiredComponents(TypeOf<Plain>()));
    EXPECT_EQ(nullptr, AttributeHelperEngine::GetRequiredComponents(nullptr));
}

TEST_F(AttributeHelperEngineTest, ClassRulesAreReadFromTheChainBelowTheScriptBase)
{
    // SingleChild has no attribute, while SingleAgain and Single both have it. The answer is the
    // one nearest the script base, Single, not the first one met on the way up.
    EXPECT_EQ(TypeOf<Single>(),
        AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(TypeOf<SingleChild>()));
    EXPECT_EQ(nullptr, AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(TypeOf<Plain>()));
    EXPECT_EQ(nullptr, AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(nullptr));

    struct Case
    {
        System::Type* type;
        int32_t mode;
    };
    // The first case gives 2 although its base alone gives 1, so the attribute on the class itself
    // decides. BelowEditMode has no attribute and gets the 1 of its base; no attribute in the
    // chain, or a null type, gives 0.
    for (const Case& c : {Case{TypeOf<AlwaysBelowEditMode>(), 2}, Case{TypeOf<BelowEditMode>(), 1},
             Case{TypeOf<InEditMode>(), 1}, Case{TypeOf<Plain>(), 0}, Case{nullptr, 0}})
    {
        EXPECT_EQ(c.mode, AttributeHelperEngine::CheckIsEditorScript(c.type));
    }
    // The two queries differ on null: CheckIsEditorScript above answers 0, while GetExecuteMode
    // raises.
    EXPECT_EQ("NullReferenceException: Object reference not set to an instance of an object", Raised([] {
        AttributeHelperEngine::GetExecuteMode(nullptr);
    }));

    // EarlyChild has no order of its own, so the -50 comes from its base Early. Without the
    // attribute anywhere in the chain the order is 0.
    EXPECT_EQ(-50, AttributeHelperEngine::GetDefaultExecutionOrderFor(TypeOf<EarlyChild>()));
    EXPECT_EQ(0, AttributeHelperEngine::GetDefaultExecutionOrderFor(TypeOf<Plain>()));
}

TEST_F(AttributeHelperEngineTest, StartUpMethodsLoadAfterTheSceneUnlessToldOtherwise)
{
    auto* plain = ostrel::New<RuntimeInitializeOnLoadMethodAttribute>();
    EXPECT_EQ(0, plain->get_loadType());
    // The argument 1 replaces the default load type 0. The setter then puts 0 back, which shows
    // that the value can still change after construction.
    auto* early = ostrel::New<RuntimeInitializeOnLoadMethodAttribute>(1);
    EXPECT_EQ(1, early->get_loadType());
    early->set_loadType(0);
    EXPECT_EQ(0, early->get_loadType());
}

TEST_F(AttributeHelperEngineTest, TheExecutionOrderAttributeKeepsItsOrder)
{
    EXPECT_EQ(-100, ostrel::New<DefaultExecutionOrder>(-100)->get_order());
}

TEST_F(AttributeHelperEngineTest, ATrackedReferenceWhoseRecordIsGoneEqualsNull)
{
    auto* gone = ostrel::New<TrackedReference>();
    auto* live = ostrel::New<TrackedReference>();
    // No record lies at this address. The comparisons and the hash below must work on the
    // pointer's value and never read through it.
    live->trackedPtr.value = reinterpret_cast<void*>(0x1234);
    auto* same = ostrel::New<TrackedReference>();
    same->trackedPtr.value = live->trackedPtr.value;
    EXPECT_TRUE(TrackedReference::op_Equality(nullptr, nullptr));
    // The pointer of gone was never set, so it equals null on either side of the operator,
    // although the wrapper itself exists.
    EXPECT_TRUE(TrackedReference::op_Equality(gone, nullptr));
    EXPECT_TRUE(TrackedReference::op_Equality(nullptr, gone));
    EXPECT_FALSE(TrackedReference::op_Equality(live, nullptr));
    // Two different wrappers are equal because they hold the same address; the identity of the
    // wrapper does not matter.
    EXPECT_TRUE(TrackedReference::op_Equality(live, same));
    EXPECT_TRUE(TrackedReference::op_Inequality(live, gone));
    EXPECT_TRUE(live->Equals(same));
    // An argument of another class makes Equals false and raises no cast error.
    EXPECT_FALSE(live->Equals(Str("text")));
    // The hash is the address itself, so wrappers that are equal also have equal hashes.
    EXPECT_EQ(0x1234, live->GetHashCode());
}

// clang-format off
OSTREL_NAMESPACE(AttributeHelperTests, "CoreModuleTests.dll")

OSTREL_CLASS(AttributeHelperTests::PartA, System::Object) {}
OSTREL_CLASS(AttributeHelperTests::PartB, System::Object) {}
OSTREL_CLASS(AttributeHelperTests::PartC, System::Object) {}
OSTREL_CLASS(AttributeHelperTests::Plain, LudexEngine::MonoBehaviour) {}
OSTREL_CLASS(AttributeHelperTests::NeedsOne, LudexEngine::MonoBehaviour)
{
    OSTREL_ATTRIBUTE_INIT(LudexEngine::RequireComponent,
        attribute->m_Type0 = ostrel::TypeObjectOf<AttributeHelperTests::PartA>())
}
OSTREL_CLASS(AttributeHelperTests::NeedsTwo, LudexEngine::MonoBehaviour)
{
    // The first and third slots are set and the second stays null, which gives the query a gap to
    // skip.
    OSTREL_ATTRIBUTE_INIT(LudexEngine::RequireComponent,
        attribute->m_Type0 = ostrel::TypeObjectOf<AttributeHelperTests::PartA>();
        attribute->m_Type2 = ostrel::TypeObjectOf<AttributeHelperTests::PartB>())
}
OSTREL_CLASS(AttributeHelperTests::NeedsInherited, AttributeHelperTests::NeedsTwo)
{
    // Uses the middle slot, so the query must look past an empty first slot.
    OSTREL_ATTRIBUTE_INIT(LudexEngine::RequireComponent,
        attribute->m_Type1 = ostrel::TypeObjectOf<AttributeHelperTests::PartC>())
}
OSTREL_CLASS(AttributeHelperTests::Single, LudexEngine::MonoBehaviour)
{
    OSTREL_ATTRIBUTE(LudexEngine::DisallowMultipleComponent)
}
OSTREL_CLASS(AttributeHelperTests::SingleAgain, AttributeHelperTests::Single)
{
    OSTREL_ATTRIBUTE(LudexEngine::DisallowMultipleComponent)
}
OSTREL_CLASS(AttributeHelperTests::SingleChild, AttributeHelperTests::SingleAgain) {}
OSTREL_CLASS(AttributeHelperTests::InEditMode, LudexEngine::MonoBehaviour)
{
    OSTREL_ATTRIBUTE(LudexEngine::ExecuteInEditMode)
}
OSTREL_CLASS(AttributeHelperTests::AlwaysBelowEditMode, AttributeHelperTests::InEditMode)
{
    OSTREL_ATTRIBUTE(LudexEngine::ExecuteAlways)
}
OSTREL_CLASS(AttributeHelperTests::BelowEditMode, AttributeHelperTests::InEditMode) {}
OSTREL_CLASS(AttributeHelperTests::Early, LudexEngine::MonoBehaviour)
{
    // Set on the base alone; EarlyChild is registered without the attribute and has to inherit the
    // -50.
    OSTREL_ATTRIBUTE_INIT(LudexEngine::DefaultExecutionOrder, attribute->m_Order = -50)
}
OSTREL_CLASS(AttributeHelperTests::EarlyChild, AttributeHelperTests::Early) {}
// clang-format on
