// The sprite showcase the content builder can add to the first scene: three textures drawn by code,
// sprites cut from them, and sprite renderers on three sorting layers with orders, flips and tints,
// seen by the scene's orthographic main camera. The player's pixel test renders it at 256 x 256.
#pragma once

class MonoManager;
class PlayerDataBuilder;

struct SpriteScene
{
    static constexpr int kScreenSize = 256;
    static constexpr unsigned kBackgroundLayerID = 1001;
    static constexpr unsigned kForegroundLayerID = 1002;

    // The content's objects at local IDs 1000 and up; the texts, shaders and camera come from the bundle.
    static void Add(PlayerDataBuilder& builder, MonoManager& scripts);
};
