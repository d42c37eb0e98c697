// The touch record as the runtime sees it: its phase and type are the module's enumerations, with
// the platform's numbering.
#include <string>

#include "Managed/LudexEngine.CoreModule/Tests/FakeEngineNatives.h"
#include "Managed/LudexEngine.InputLegacyModule/Input.h"

using namespace CoreModuleTests;

namespace
{
    class TouchRecordTest : public CoreModuleTest
    {
    };
}

TEST_F(TouchRecordTest, PhaseAndTypeAreTheModulesEnumerations)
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
