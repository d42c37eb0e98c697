// The engine's default GUI skin among the built-in resources: "GameSkin/GameSkin.guiskin", a GUISkin
// whose box, button and label styles draw with the built-in textures "GameSkin/box.png" and the
// button's three states, and the built-in default font. Needs the IMGUI module's assembly loaded.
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
