// A scene the content builder can add to the first scene: a second camera renders a sprite of its own,
// far to the side, into a 64 x 64 render texture, and a sprite in front of the main camera shows that
// texture through its material. The player's pixel test renders it at 256 x 256.
#pragma once

class MonoManager;
class PlayerDataBuilder;

struct RenderTextureScene
{
    static constexpr int kScreenSize = 256;
    static constexpr int kTargetSize = 64;
    // The render texture camera's clear colour and the sprite it sees in its upper right quarter.
    static constexpr unsigned char kTargetClear[3] = {25, 150, 50};
    static constexpr unsigned char kTargetSprite[3] = {230, 40, 40};
    // The sprite showing the texture, in world units around the origin (the main camera sees ten).
    static constexpr float kShownSize = 4.0f;

    static void Add(PlayerDataBuilder& builder, MonoManager& scripts);
};
