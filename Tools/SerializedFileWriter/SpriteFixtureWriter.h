// Writes sprite fixtures: a Sprite made with the engine from a description (texture, rectangle,
// pivot, borders, scale, mesh type, atlas tags), stored with the engine's streamed writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

class Sprite;
class Texture2D;

struct SpriteFixtureDescription
{
    std::string name = "Sprite";
    Texture2D* texture = nullptr;
    Rectf rect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    Vector2f pivot = Vector2f(0.5f, 0.5f);
    Vector4f border;
    float pixelsToUnits = 100.0f;
    uint32_t extrude = 0;
    int meshType = 0;  // 0 full rectangle, 1 tight
    std::vector<std::string> atlasTags;
    // Outlines of the physics shape (none: the sprite makes none); the bones of a skinned sprite.
    std::vector<std::vector<Vector2f>> physicsShape;
    struct Bone
    {
        std::string name;
        Vector3f position;
        float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        float length = 0.0f;
        int32_t parentId = -1;
    };
    std::vector<Bone> bones;
};

// A new Sprite object built from the description; the caller destroys it.
Sprite* CreateSpriteFixture(const SpriteFixtureDescription& description);
// The stored bytes of such a sprite.
void WriteSpriteFixture(const SpriteFixtureDescription& description, dynamic_array<uint8_t>& out);
