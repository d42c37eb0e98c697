// The scripts of the IMGUI test player (assembly "ImguiProbes.dll"). GuiEventProbe logs every GUI
// event its OnGUI receives but Repaint ("gui probe <id> got <type> at (<x>, <y>) display <d>");
// GuiSkinProbe draws a box, a button (plain and hovered) and a label with the default skin's styles.
// GuiTextureProbe draws a two-colour texture with GUI.DrawTexture in each scale mode.
// GuiLayoutProbe lays out a label, a row of two buttons, a space and a third button with GUILayout,
// logs each event type once ("gui layout saw <type>"), the placed rectangles in the first event after a layout pass
// ("gui layout <name> at (<x>, <y>, <w>, <h>)") and every click ("gui layout clicked <name>").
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

    // Draws a texture, red on its left half and blue on its right, stretched, fitted, cropped and
    // tinted with GUI.DrawTexture, and once a null texture ("gui texture probe drew null").
    struct GuiTextureProbe : LudexEngine::MonoBehaviour
    {
        static inline ostrel::Ref<LudexEngine::Texture2D> s_Texture;
        bool nullDrawn;
        void OnGUI();
    };

    struct GuiLayoutProbe : LudexEngine::MonoBehaviour
    {
        int32_t seenTypes;
        bool placedLogged;
        void OnGUI();
    };
}
