// The legacy input API as the runtime sees it: the touch record's phase and type are the module's
// enumerations, and the key queries take the engine's key codes.
#include <string>

#include "Managed/LudexEngine.CoreModule/Tests/FakeEngineNatives.h"
#include "Managed/LudexEngine.InputLegacyModule/Input.h"

using namespace CoreModuleTests;

namespace
{
    class InputDeclarationsTest : public CoreModuleTest
    {
    };
}

TEST_F(InputDeclarationsTest, PhaseAndTypeAreTheModulesEnumerations)
{
    OstrelClass* touch = ostrel::ClassOf<LudexEngine::Touch>();
    const struct
    {
        const char* field;
        const char* enumeration;
    } cases[] = {{"phase", "TouchPhase"}, {"type", "TouchType"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.field);
        OstrelField* field = ostrel_api_class_find_field(touch, c.field);
        ASSERT_NE(nullptr, field);
        OstrelClass* type = ostrel_api_class_from_type(ostrel_api_field_type(field));
        ASSERT_NE(nullptr, type);
        EXPECT_TRUE(ostrel_api_class_is_enum(type));
        EXPECT_EQ(std::string(c.enumeration), ostrel_api_class_name(type));
        EXPECT_EQ(std::string("LudexEngine"), ostrel_api_class_namespace(type));
        EXPECT_EQ(std::string("LudexEngine.InputLegacyModule"), ostrel_api_class_assembly_name(type));
    }
}

TEST_F(InputDeclarationsTest, KeyQueriesTakeKeyCodes)
{
    OstrelClass* input = ostrel::ClassOf<LudexEngine::Input>();
    int found = 0;
    void* iterator = nullptr;
    while (OstrelMethod* method = ostrel_api_class_next_method(input, &iterator))
    {
        const std::string name = ostrel_api_method_name(method);
        if (name != "GetKey" && name != "GetKeyDown" && name != "GetKeyUp")
            continue;
        ++found;
        SCOPED_TRACE(name);
        ASSERT_EQ(1, ostrel_api_method_param_count(method));
        OstrelClass* parameter = ostrel_api_class_from_type(ostrel_api_method_param_type(method, 0));
        EXPECT_EQ(ostrel::ClassOf<LudexEngine::KeyCode>(), parameter);
    }
    EXPECT_EQ(3, found);
}
