// A scene the content builder can add to the first scene: a second camera, looking far to the side,
// renders into a 64 x 64 render texture (its clear colour), and a sprite in front of the main camera
// shows that texture through its material. The player's pixel test renders it at 256 x 256.
#pragma once

class MonoManager;
class PlayerDataBuilder;

struct RenderTextureScene
{
    static constexpr int kScreenSize = 256;
    static constexpr int kTargetSize = 64;
    // The render texture camera's clear colour.
    static constexpr unsigned char kTargetClear[3] = {25, 150, 50};
    // The sprite showing the texture, in world units around the origin (the main camera sees ten).
    static constexpr float kShownSize = 4.0f;

    static void Add(PlayerDataBuilder& builder, MonoManager& scripts);
};
