/*
 * Builds a small scene of sprites that exercises tint, flips, sorting layers and sorting order.
 * Textures, the sprites over them and one shared material go to "sharedassets0.assets"; the nodes
 * that draw them go to "level0". The table of setups drives the last step, one node a row. While
 * the renderers are set up, the tag manager holding the two added layers stands in the manager
 * context, and the previous one is put back at the end.
 */
#include "Tools/ContentBuilder/SpriteScene.h"

#include <cmath>
#include <cstring>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/ContentBuilder/PixelTexture.h"
#include "Tools/ContentBuilder/PlayerDataBuilder.h"

namespace
{
    // At this scale a 32-pixel texture is 2 units wide, so the backdrop with scale 5 covers 10 by
    // 10 units and an unscaled arrow 2 by 1.
    const float kSpritePixelsPerUnit = 16.0f;

    struct SpriteScenePixel
    {
        uint8_t r, g, b, a;
    };

    // A texture of the size whose pixels the function gives (x right, y up from the bottom row).
    template<class PixelFunction>
    Texture2D& MakeSceneTexture(PlayerDataBuilder& b, const char* name, int64_t localID, int width, int height,
        PixelFunction pixel)
    {
        return MakePixelTexture(b, "sharedassets0.assets", localID, name, width, height, 0, pixel);
    }

    Sprite& MakeSceneSprite(PlayerDataBuilder& b, const char* name, int64_t localID, Texture2D& texture)
    {
        Sprite& sprite = b.Make<Sprite>("sharedassets0.assets", localID);
        sprite.SetName(name);
        // The sprite covers the whole texture and has its pivot in the middle, so a node's
        // position is the sprite's centre and flips turn it in place.
        sprite.Initialize(&texture, Rectf(0, 0, float(texture.GetDataWidth()), float(texture.GetDataHeight())),
            Vector2f(0.5f, 0.5f), 0, 0, Vector4f(), false, kSpritePixelsPerUnit, -1.0f, nullptr, nullptr, false,
            nullptr);
        return sprite;
    }

    struct SceneSpriteSetup
    {
        const char* name;
        Sprite* sprite;
        float x, y, z, scale;
        ColorRGBAf color;
        bool flipX, flipY;
        uint32_t layerID;
        int16_t order;
    };

    // Searches the shader objects that exist at the time of the call, so the shader has to be
    // loaded before the scene is added. Null when no name matches exactly.
    Shader* FindSceneShader(const char* name)
    {
        dynamic_array<Object*> shaders(kMemTempAlloc);
        Object::FindObjectsOfType(TypeOf<Shader>(), shaders);
        for (Object* object : shaders)
        {
            Shader* shader = static_cast<Shader*>(object);
            if (std::strcmp(shader->GetShaderName(), name) == 0)
                return shader;
        }
        return nullptr;
    }
}

void SpriteScene::Add(PlayerDataBuilder& b, MonoManager&)
{
    // The bundle's tag manager gets the layers; renderers resolve them through it while they are set up.
    dynamic_array<Object*> managers(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<TagManager>(), managers);
    TagManager* tags = managers.empty() ? nullptr : static_cast<TagManager*>(managers.back());
    // Kept so the context can be restored after the renderers are done.
    Object* previousTags = GetManagerContext()[kTagManager];
    if (tags)
    {
        // Index 0 puts Background ahead of the existing layers. The size for Foreground is read
        // after that insertion, so it lands at the end: with one layer before, the indices become
        // 0, 1 and 2.
        tags->InsertSortingLayer(0, "Background", kBackgroundLayerID);
        tags->InsertSortingLayer(tags->GetSortingLayers().size(), "Foreground", kForegroundLayerID);
        SetManagerInContext(kTagManager, tags);
    }

    // A checker of two blues, 4-pixel cells.
    Texture2D& checker = MakeSceneTexture(b, "Checker", 1000, 32, 32, [](int x, int y) {
        // Integer division numbers the cells: pixel (4, 0) is in cell (1, 0), an odd sum and
        // light, while (4, 4) is in (1, 1), an even sum and dark.
        const bool dark = ((x / 4) + (y / 4)) % 2 == 0;
        return dark ? SpriteScenePixel{40, 60, 110, 255} : SpriteScenePixel{70, 100, 160, 255};
    });
    // A white disc with a soft edge, transparent outside.
    Texture2D& disc = MakeSceneTexture(b, "Disc", 1001, 32, 32, [](int x, int y) {
        const float dx = float(x) + 0.5f - 16.0f, dy = float(y) + 0.5f - 16.0f;
        // Distance is measured from the pixel's centre to the texture's, and alpha falls from 1 to
        // 0 between radius 14 and 15. At 14.5 the edge is 0.5, stored as 128.
        const float edge = 15.0f - std::sqrt(dx * dx + dy * dy);
        const float alpha = edge >= 1.0f ? 1.0f : (edge <= 0.0f ? 0.0f : edge);
        return SpriteScenePixel{255, 255, 255, uint8_t(std::lround(alpha * 255.0f))};
    });
    // An arrow pointing right and up-heavy (a notch at the top), so both flips show.
    Texture2D& arrow = MakeSceneTexture(b, "Arrow", 1002, 32, 16, [](int x, int y) {
        const bool shaft = x < 20 && y >= 5 && y < 11;
        // The head narrows to the right: at x = 20 the limit is 11 / 1.5 = 7.3, giving rows 1 to
        // 15, and at x = 31 it is 0, leaving row 8 alone.
        const bool head = x >= 20 && std::abs(y - 8) <= (31 - x) / 1.5f;
        const bool notch = x < 6 && y >= 11 && y < 15;
        if (shaft || head || notch)
            return SpriteScenePixel{250, 240, 230, 255};
        return SpriteScenePixel{0, 0, 0, 0};
    });
    Sprite& checkerSprite = MakeSceneSprite(b, "Checker", 1010, checker);
    Sprite& discSprite = MakeSceneSprite(b, "Disc", 1011, disc);
    Sprite& arrowSprite = MakeSceneSprite(b, "Arrow", 1012, arrow);

    Material& material = b.Make<Material>("sharedassets0.assets", 1020);
    material.SetName("Sprites-Default");
    material.SetShader(FindSceneShader("Sprites/Default"));

    // The three discs overlap on one layer, and their orders 0, 2 and 1 differ from the row order,
    // so Green belongs on top of Blue and Blue on top of Red.
    const SceneSpriteSetup setups[] = {
        {"Backdrop", &checkerSprite, 0, 0, 0, 5, ColorRGBAf(1, 1, 1, 1), false, false, kBackgroundLayerID, 0},
        {"Red", &discSprite, -1.0f, 0.4f, 0, 1.5f, ColorRGBAf(1, 0.2f, 0.2f, 1), false, false, 0, 0},
        {"Green", &discSprite, 0, 0.4f, 0, 1.5f, ColorRGBAf(0.2f, 1, 0.3f, 1), false, false, 0, 2},
        {"Blue", &discSprite, 1.0f, 0.4f, 0, 1.5f, ColorRGBAf(0.3f, 0.4f, 1, 1), false, false, 0, 1},
        {"Arrow", &arrowSprite, -2.5f, 3.2f, 0, 1, ColorRGBAf(1, 1, 1, 1), false, false, 0, 0},
        {"ArrowFlipX", &arrowSprite, 2.5f, 3.2f, 0, 1, ColorRGBAf(1, 0.9f, 0.3f, 1), true, false, 0, 0},
        {"ArrowFlipY", &arrowSprite, 0, -3.0f, 0, 1, ColorRGBAf(0.4f, 1, 1, 1), false, true, 0, 0},
        {"ArrowFlipXY", &arrowSprite, -2.5f, -3.0f, 0, 1, ColorRGBAf(1, 0.5f, 1, 1), true, true, 0, 0},
        // Farther from the camera than the discs, yet on the front layer.
        {"Glass", &discSprite, 0.5f, -0.6f, 2.0f, 2.0f, ColorRGBAf(1, 1, 1, 0.5f), false, false, kForegroundLayerID, 0},
    };
    // Steps of 10 keep the nodes' IDs apart, from 1100 for the first row to 1180 for the ninth.
    int64_t localID = 1100;
    for (const SceneSpriteSetup& setup : setups)
    {
        GameObject& go = b.Node("level0", localID, setup.name, nullptr, "SpriteRenderer");
        localID += 10;
        Transform& transform = *go.QueryTransform();
        transform.SetLocalPosition(Vector3f(setup.x, setup.y, setup.z));
        transform.SetLocalScale(Vector3f(setup.scale, setup.scale, 1.0f));
        SpriteRenderer& renderer = *go.QueryComponent<SpriteRenderer>();
        // The slot is made before the material is put into index 0.
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(material.GetInstanceID(), 0);
        renderer.SetSprite(PPtr<Sprite>(setup.sprite));
        renderer.SetColor(setup.color);
        renderer.SetFlipX(setup.flipX);
        renderer.SetFlipY(setup.flipY);
        renderer.SetSortingLayerID(int32_t(setup.layerID));
        renderer.SetSortingOrder(setup.order);
    }
    // Has to follow the loop, as the renderers look up their layers through the context. The added
    // layers stay in the tag manager; only the context goes back.
    if (tags)
        SetManagerInContext(kTagManager, previousTags);
}
