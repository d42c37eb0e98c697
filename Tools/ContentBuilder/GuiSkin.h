// The engine's default GUI skin among the built-in resources: "GameSkin/GameSkin.guiskin", a GUISkin
// whose box, button, label, text field and text area styles draw with the built-in "GameSkin/" textures,
// and the built-in default font. Every "GameSkin/" texture of the player's table is written, those no style
// of the skin draws (toggles, windows, sliders, scrollbars) too. Needs the IMGUI module's assembly loaded.
#pragma once

class PlayerDataBuilder;
class MonoManager;

namespace GuiSkin
{
    constexpr const char* kSkinName = "GameSkin/GameSkin.guiskin";

    // Style fields are stored only while the IMGUI module names the style class: without the engine's
    // modules a stand-in does. Before the script assemblies load.
    void PrepareStyleFields();
    void Add(PlayerDataBuilder& b, MonoManager& scripts);
}
