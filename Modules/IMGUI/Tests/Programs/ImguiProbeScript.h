// The scripts of the IMGUI test player (assembly "ImguiProbes.dll"). GuiEventProbe logs every GUI
// event its OnGUI receives but Repaint ("gui probe <id> got <type> at (<x>, <y>) display <d>");
// GuiSkinProbe draws a box, a button (plain and hovered) and a label with the default skin's styles.
#pragma once

#include "Managed/LudexEngine.IMGUIModule/IMGUIModule.h"

namespace ImguiProbes
{
    struct GuiEventProbe : LudexEngine::MonoBehaviour
    {
        int32_t id;
        void OnGUI();
    };

    struct GuiSkinProbe : LudexEngine::MonoBehaviour
    {
        void OnGUI();
    };
}
