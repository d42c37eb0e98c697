/*
 * Builds two linked halves of a scene: a side camera that draws a tinted sprite into a render
 * texture, and a sprite at the origin whose material shows that texture. The halves meet only in
 * the instance ID of the target, which is set both as the camera's target and as the material's
 * "_MainTex". Assets go to sharedassets0.assets and game objects to level0. The object IDs are
 * spaced widely because Node also uses the two IDs after the one it is given.
 */
#include "Tools/ContentBuilder/RenderTextureScene.h"

#include <cstring>

#include "Runtime/Camera/Camera.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/ContentBuilder/PlayerDataBuilder.h"

namespace
{
    // Where the render texture camera looks: far outside the main camera's view.
    const float kTargetSceneX = 100.0f;

    // Searches the shaders that exist as live objects, so the wanted one must have been made
    // before Add runs. Gives null when no name matches.
    Shader* FindTargetSceneShader(const char* name)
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

    Texture2D& MakeWhiteTexture(PlayerDataBuilder& b, const char* name, int64_t localID, int size)
    {
        Texture2D& texture = b.Make<Texture2D>("sharedassets0.assets", localID);
        texture.SetName(name);
        texture.InitTexture(size, size, kTexFormatRGBA32, 0);
        texture.SetFilterMode(0);
        SharedTextureData* data = texture.AcquireSharedTextureData();
        // Sets 4 bytes for each pixel to 255, which is opaque white in RGBA32; a tint then shows
        // unchanged.
        std::memset(data->m_Data.data(), 0xFF, size_t(size) * size_t(size) * 4);
        data->Release();
        return texture;
    }

    Sprite& MakeTargetSceneSprite(PlayerDataBuilder& b, const char* name, int64_t localID, Texture2D& texture,
        float pixelsPerUnit)
    {
        Sprite& sprite = b.Make<Sprite>("sharedassets0.assets", localID);
        sprite.SetName(name);
        // The sprite covers the whole texture with its pivot in the middle, so an object's
        // position is the sprite's centre.
        sprite.Initialize(&texture, Rectf(0, 0, float(texture.GetDataWidth()), float(texture.GetDataHeight())),
            Vector2f(0.5f, 0.5f), 0, 0, Vector4f(), false, pixelsPerUnit, -1.0f, nullptr, nullptr, false, nullptr);
        return sprite;
    }

    ColorRGBAf ToTargetSceneColor(const unsigned char (&rgb)[3])
    {
        // Maps 0 to 255 onto 0 to 1 with full alpha: 25, 150, 50 becomes about 0.098, 0.588,
        // 0.196.
        return ColorRGBAf(float(rgb[0]) / 255.0f, float(rgb[1]) / 255.0f, float(rgb[2]) / 255.0f, 1.0f);
    }
}

void RenderTextureScene::Add(PlayerDataBuilder& b, MonoManager&)
{
    // One shader serves both materials; they differ in where their texture comes from.
    Shader* spriteShader = FindTargetSceneShader("Sprites/Default");

    RenderTexture& target = b.Make<RenderTexture>("sharedassets0.assets", 3000);
    target.SetName("CameraTarget");
    // Width and height are equal, so the camera's view is as wide as it is tall.
    target.SetWidth(kTargetSize);
    target.SetHeight(kTargetSize);
    target.SetDepthFormat(0);
    target.SetMipMap(false);
    target.SetFilterMode(0);

    // What the render texture camera sees: a white sprite tinted red over the upper right quarter of its
    // two-unit view, on its clear colour.
    Texture2D& white = MakeWhiteTexture(b, "TargetSceneWhite", 3010, 16);
    // 16 pixels at 16 pixels per unit make a sprite one unit wide, half the width of the camera's
    // view.
    Sprite& quarter = MakeTargetSceneSprite(b, "TargetSceneQuarter", 3011, white, 16.0f);
    Material& plain = b.Make<Material>("sharedassets0.assets", 3020);
    plain.SetName("TargetScene-Sprite");
    plain.SetShader(spriteShader);
    GameObject& seen = b.Node("level0", 3100, "TargetSceneQuarter", nullptr, "SpriteRenderer");
    // Half a unit right of and above the camera's axis: the sprite covers 0 to 1 on both axes of a
    // view that runs from -1 to 1, which is the upper right quarter.
    seen.QueryTransform()->SetLocalPosition(Vector3f(kTargetSceneX + 0.5f, 0.5f, 0.0f));
    SpriteRenderer& seenRenderer = *seen.QueryComponent<SpriteRenderer>();
    seenRenderer.SetMaterialCount(1);
    // The slot must exist before a material can go into it, so the count is set first.
    seenRenderer.SetMaterial(plain.GetInstanceID(), 0);
    seenRenderer.SetSprite(PPtr<Sprite>(&quarter));
    seenRenderer.SetColor(ToTargetSceneColor(kTargetSprite));

    GameObject& cameraObject = b.Node("level0", 3200, "TargetCamera", nullptr, "Camera");
    cameraObject.QueryTransform()->SetLocalPosition(Vector3f(kTargetSceneX, 0.0f, -10.0f));
    Camera& camera = *cameraObject.QueryComponent<Camera>();
    camera.SetOrthographic(true);
    // The orthographic size is half the view's height, so 1 gives the two units.
    camera.SetOrthographicSize(1.0f);
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.SetBackgroundColor(ToTargetSceneColor(kTargetClear));
    camera.SetDepth(-1.0f);
    camera.SetTargetTexture(target.GetInstanceID());

    // The sprite in front of the main camera: its geometry and texture coordinates come from a
    // placeholder texture of the target's size, then its own texture is dropped so the material's
    // "_MainTex" (the target) is drawn.
    Texture2D& placeholder = MakeWhiteTexture(b, "TargetShownPlaceholder", 3030, kTargetSize);
    // 64 pixels over 4 units are 16 pixels per unit, so the sprite is 4 units wide. A change of
    // kTargetSize changes the sharpness and not the size on the screen.
    Sprite& shown = MakeTargetSceneSprite(b, "TargetShown", 3031, placeholder, float(kTargetSize) / kShownSize);
    // This stands before the texture is dropped, while the sprite still has the placeholder to
    // take its coordinates from.
    shown.GetRenderData().GenerateUVs(true, shown.GetPivot(), shown.GetRect());
    shown.GetRenderData().texture = PPtr<Texture2D>();
    shown.GetRenderData().settingsRaw |= SpriteRenderData::kSettingsKeepWithoutTexture;
    Material& showing = b.Make<Material>("sharedassets0.assets", 3040);
    showing.SetName("TargetShown");
    showing.SetShader(spriteShader);
    // Writes straight into the material's saved properties, under the index of the property's
    // name.
    showing.GetSavedProperties().m_TexEnvs[FastPropertyName("_MainTex").index].m_Texture = target.GetInstanceID();
    GameObject& screen = b.Node("level0", 3300, "TargetShown", nullptr, "SpriteRenderer");
    SpriteRenderer& screenRenderer = *screen.QueryComponent<SpriteRenderer>();
    screenRenderer.SetMaterialCount(1);
    screenRenderer.SetMaterial(showing.GetInstanceID(), 0);
    // The object has been given no position, so the sprite is centred on the origin, 2 units to
    // each side.
    screenRenderer.SetSprite(PPtr<Sprite>(&shown));
}
