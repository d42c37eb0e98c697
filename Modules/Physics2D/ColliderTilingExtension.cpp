#include "Modules/Physics2D/ColliderTilingExtension.h"

#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Graphics/RendererBounds.h"
#include "Runtime/Graphics/SpriteRenderer.h"

void ColliderTilingExtension::RefreshSpriteTilingProperty(const Component& collider)
{
    const GameObject* go = collider.GetGameObjectPtr();
    const SpriteRenderer* renderer = go ? go->QueryComponent<SpriteRenderer>() : nullptr;
    if (!renderer)
        return;
    SpriteTilingProperty property;
    if (const Sprite* sprite = renderer->GetSprite())
    {
        const float ppu = sprite->GetPixelsToUnits();
        const float scale = ppu != 0.0f ? 1.0f / ppu : 0.0f;
        const Vector4f& border = sprite->GetBorder();
        property.border = Vector4f(border.x * scale, border.y * scale, border.z * scale, border.w * scale);
        property.pivot = sprite->GetPivot();
        property.oldSize = Vector2f(sprite->GetRect().width * scale, sprite->GetRect().height * scale);
    }
    property.newSize = renderer->GetSize();
    property.drawMode = renderer->GetDrawMode();
    property.adaptiveTiling = renderer->GetTileMode() == 1;
    property.adaptiveTilingThreshold = renderer->GetAdaptiveModeThreshold();
    if (property != m_SpriteTilingProperty)
        m_SpriteTilingProperty = property;
}

bool ColliderTilingExtension::GetSpriteBounds(const Component& collider, AABB& bounds) const
{
    const GameObject* go = collider.GetGameObjectPtr();
    if (!go)
        return true;
    if (const SpriteRenderer* renderer = go->QueryComponent<SpriteRenderer>())
    {
        bounds = renderer->GetLocalBounds();
        return true;
    }
    return GetRendererBoundsInLocalSpace(*go, bounds);
}
