/*
 * Keeps the one pointer through which the rest of the program reaches the GUI module, with a
 * do-nothing object as its first value. The pointer is not owned here: whoever installs a module
 * object must keep it alive until it is replaced.
 */
#include "Modules/IMGUI/Public/IMGUIModule.h"

#include "Runtime/Logging/LogAssert.h"

namespace
{
    // Stands for a stripped module: OnGUI never runs, and a behaviour that has one is told so.
    class NullIMGUIModule : public IIMGUI
    {
    public:
        bool DoGUI(int32_t, ObjectGUIState&, int32_t, int32_t, ScriptingMethodPtr, ScriptingObjectPtr, int32_t) override
        {
            return false;
        }
        void AddGUIBehaviour(BehaviourListNode&) override
        {
            ConsolePrintf(
                "OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is stripped.\n");
        }
        int32_t GetGUITargetDisplays(ScriptingClassPtr) override { return 1; }
        ObjectGUIState* CreateGUIState() override { return nullptr; }
        void DestroyGUIState(ObjectGUIState*) override {}
    };

    NullIMGUIModule s_NullIMGUIModule;
    // Never null: SetIMGUIModule turns null into the do-nothing object, so the getter can
    // dereference without a check.
    IIMGUI* g_IMGUIModule = &s_NullIMGUIModule;
}

IIMGUI& GetIMGUIModule()
{
    return *g_IMGUIModule;
}

void SetIMGUIModule(IIMGUI* module)
{
    g_IMGUIModule = module != nullptr ? module : &s_NullIMGUIModule;
}
