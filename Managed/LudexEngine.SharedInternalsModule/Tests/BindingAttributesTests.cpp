// The binding annotations: constructors that check their texts, defaults, and derived kinds.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Managed/LudexEngine.SharedInternalsModule/BindingAttributes.h"

using namespace LudexEngine::Bindings;

namespace
{
    class BindingAttributesTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { ASSERT_TRUE(ostrel_api_init("BindingAttributesTests")); }

        template<typename Action>
        static std::string Raised(Action&& action)
        {
            try
            {
                action();
            }
            catch (const ostrel::ManagedException& exception)
            {
                return static_cast<System::Exception*>(exception.Get())->klass->name;
            }
            return "(none)";
        }
        static System::String* Str(const char* text) { return ostrel::NewString(text); }
        static bool Same(System::String* a, const char* b) { return System::String::op_Equality(a, Str(b)); }
    };
}

TEST_F(BindingAttributesTest, TextsAreCheckedByTheConstructorsThatTakeThem)
{
    const struct
    {
        const char* what;
        std::function<void(System::String*)> make;
    } checked[] = {{"header", [](System::String* t) { ostrel::New<BindingHeaderAttribute>(t); }},
        {"name", [](System::String* t) { ostrel::New<BindingNameAttribute>(t); }},
        {"method", [](System::String* t) { ostrel::New<BindingMethodAttribute>(t); }},
        {"method, free", [](System::String* t) { ostrel::New<BindingMethodAttribute>(t, true); }},
        {"free function", [](System::String* t) { ostrel::New<BindingFreeFunctionAttribute>(t); }},
        {"property", [](System::String* t) { ostrel::New<BindingPropertyAttribute>(t); }},
        {"type header", [](System::String* t) { ostrel::New<BindingTypeAttribute>(t); }}};
    for (const auto& c : checked)
    {
        EXPECT_EQ("ArgumentNullException", Raised([&] { c.make(nullptr); })) << c.what;
        EXPECT_EQ("ArgumentException", Raised([&] { c.make(Str("")); })) << c.what;
        EXPECT_EQ("(none)", Raised([&] { c.make(Str("Modules/XR/XRPrefix")); })) << c.what;
    }
    // The parameter is named in the message.
    try
    {
        ostrel::New<BindingNameAttribute>(Str(""));
    }
    catch (const ostrel::ManagedException& exception)
    {
        auto* raised = static_cast<System::Exception*>(exception.Get());
        EXPECT_TRUE(System::String::op_Equality(raised->get_Message(),
            Str("The native name must not be empty.\nParameter name: name")));
    }
}

TEST_F(BindingAttributesTest, DefaultsAndDerivedKinds)
{
    EXPECT_TRUE(ostrel::New<BindingConditionAttribute>(Str("PLATFORM_IOS"))->get_Enabled());
    EXPECT_FALSE(ostrel::New<BindingConditionAttribute>(Str("ENABLE_XR"), false)->get_Enabled());
    EXPECT_EQ(0, ostrel::New<BindingAccessorAttribute>(Str("GetPhysicsManager().GetPhysicsQuery()"))->get_Kind());
    EXPECT_EQ(2, ostrel::New<BindingAccessorAttribute>(Str("AndroidJNIBindingsHelpers"), 2)->get_Kind());

    BindingFreeFunctionAttribute* free = ostrel::New<BindingFreeFunctionAttribute>(Str("ToJsonInternal"), true);
    EXPECT_TRUE(free->get_IsFreeFunction());
    EXPECT_TRUE(free->get_IsThreadSafe());
    EXPECT_TRUE(ostrel::New<BindingFreeFunctionAttribute>()->get_IsFreeFunction());
    EXPECT_TRUE(ostrel::New<BindingThreadSafeAttribute>()->get_IsThreadSafe());
    BindingPropertyAttribute* property = ostrel::New<BindingPropertyAttribute>(Str("m_Data[0]"), 1);
    EXPECT_EQ(1, property->get_TargetType());
    EXPECT_FALSE(property->get_IsFreeFunction());

    BindingTypeAttribute* type = ostrel::New<BindingTypeAttribute>(1, Str("ScriptingJvalue"));
    EXPECT_EQ(1, type->get_CodegenOptions());
    EXPECT_TRUE(Same(type->get_IntermediateScriptingStructName(), "ScriptingJvalue"));
    EXPECT_EQ(nullptr, type->get_Header());

    EXPECT_TRUE(Same(ostrel::New<BindingClassAttribute>(Str("Vector3f"))->get_Declaration(), "class Vector3f"));
    EXPECT_TRUE(Same(
        ostrel::New<BindingClassAttribute>(Str("ContactFilter"), Str("struct ContactFilter;"))->get_Declaration(),
        "struct ContactFilter;"));
    EXPECT_TRUE(ostrel::New<NativeOptionalAttribute>()->get_Enabled());
    EXPECT_TRUE(ostrel::New<NativeValueAttribute>()->get_Value());
    EXPECT_FALSE(ostrel::New<NativeStaticMemberAttribute>()->get_IsStatic());
}
