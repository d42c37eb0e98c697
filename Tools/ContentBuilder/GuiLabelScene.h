// The immediate-mode GUI scene the content builder can add to the placeholder scene: the game's frame
// rate counter drawing its label over the camera's picture (or, hidden, drawing nothing). The player's
// pixel test renders it at 256 x 256.
#pragma once

class MonoManager;
class PlayerDataBuilder;

struct GuiLabelScene
{
    static constexpr int kScreenSize = 256;

    // Whether the counter is shown; set before Add.
    static inline bool shown = true;

    // The counter's script and object at local IDs 1000 and up, the built-in default font; the game's
    // assembly is listed.
    static void Add(PlayerDataBuilder& builder, MonoManager& scripts);
    // The engine's built-in default font ("Arial.ttf" of the default resources, its material and glyph
    // texture), which GUI styles without a font draw with: DejaVu Sans as a dynamic font.
    static void AddDefaultFont(PlayerDataBuilder& builder);
};
