#include <gtest/gtest.h>

#include <string>

#include "Modules/IMGUI/Public/IMGUIModule.h"
#include "Runtime/GameObjects/BehaviourManager.h"
#include "Testing/LogCapture.h"

namespace
{
    class RecordingIMGUI : public IIMGUI
    {
    public:
        bool DoGUI(int32_t, ObjectGUIState&, int32_t, int32_t, ScriptingMethodPtr, ScriptingObjectPtr, int32_t) override
        {
            return true;
        }
        void AddGUIBehaviour(BehaviourListNode&) override { ++added; }
        // Differs from the 1 of the stripped module, so the result shows which object answered.
        int32_t GetGUITargetDisplays(ScriptingClassPtr) override { return 6; }
        ObjectGUIState* CreateGUIState() override { return nullptr; }
        void DestroyGUIState(ObjectGUIState*) override {}
        int added = 0;
    };
}

// Without the module OnGUI never runs, and a behaviour that has one is told so once per join.
TEST(IMGUIModuleTest, StrippedModuleAnswersNothingAndSaysSo)
{
    IIMGUI& installed = GetIMGUIModule();
    SetIMGUIModule(nullptr);
    IIMGUI& stripped = GetIMGUIModule();
    BehaviourListNode node;
    LogCapture log;
    stripped.AddGUIBehaviour(node);
    const std::string told =
        "OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is stripped.\n";
    EXPECT_EQ(told, log.ConsoleText());
    EXPECT_EQ(1, stripped.GetGUITargetDisplays(nullptr));
    EXPECT_EQ(nullptr, stripped.CreateGUIState());
    EXPECT_EQ(nullptr, stripped.GetGUIStyleClass());
    stripped.DestroyGUIState(nullptr);

    RecordingIMGUI module;
    // The module lives on this stack frame, so it has to be uninstalled before the test returns.
    SetIMGUIModule(&module);
    GetIMGUIModule().AddGUIBehaviour(node);
    EXPECT_EQ(1, module.added);
    EXPECT_EQ(6, GetIMGUIModule().GetGUITargetDisplays(nullptr));
    SetIMGUIModule(nullptr);
    EXPECT_EQ(&stripped, &GetIMGUIModule());
    EXPECT_EQ(told, log.ConsoleText()) << "an installed module says nothing";
    SetIMGUIModule(&installed);
}
