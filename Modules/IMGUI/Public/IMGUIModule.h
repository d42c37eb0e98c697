// The immediate-mode GUI module as script behaviours see it. Until the module installs its object
// (or when the module is stripped) the getter answers a do-nothing object, so callers never check
// for null.
#pragma once

#include <cstdint>

#include "Runtime/ScriptingBackend/ScriptingApi.h"

struct BehaviourListNode;
// A behaviour's layout and control state, owned by the behaviour once made.
class ObjectGUIState;

class IIMGUI
{
public:
    IIMGUI() = default;
    IIMGUI(const IIMGUI&) = delete;
    IIMGUI& operator=(const IIMGUI&) = delete;
    virtual ~IIMGUI() {}

    // Runs OnGUI for the current event of the display; answers whether the event was used.
    virtual bool DoGUI(int32_t displayIndex, ObjectGUIState& state, int32_t layoutMode, int32_t skinMode,
        ScriptingMethodPtr onGUI, ScriptingObjectPtr instance, int32_t instanceID) = 0;
    // Links the node into the GUI manager's list of GUI behaviours.
    virtual void AddGUIBehaviour(BehaviourListNode& node) = 0;
    // The displays (a bit mask) on which the class's OnGUI runs; 1 when its lookup fails.
    virtual int32_t GetGUITargetDisplays(ScriptingClassPtr klass) = 0;
    // Null without the module.
    virtual ObjectGUIState* CreateGUIState() = 0;
    virtual void DestroyGUIState(ObjectGUIState* state) = 0;
    // The managed GUIStyle class of the module's assembly; null when it was not found. Script
    // fields of that class are serialized only while a module answers it.
    virtual ScriptingClassPtr GetGUIStyleClass() { return nullptr; }
};

IIMGUI& GetIMGUIModule();
// Installs the module's object; null puts the do-nothing one back.
void SetIMGUIModule(IIMGUI* module);
