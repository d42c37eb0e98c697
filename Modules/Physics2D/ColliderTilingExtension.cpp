/*
 * Reads a collider's sibling sprite renderer on demand: its tiling description is kept in the
 * shared m_SpriteTilingProperty, while its bounds go straight to the caller.
 */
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
    renderer->FillTilingProperty(property);
    if (property != m_SpriteTilingProperty)
        m_SpriteTilingProperty = property;
}

bool ColliderTilingExtension::GetSpriteBounds(const Component& collider, AABB& bounds) const
{
    const GameObject* go = collider.GetGameObjectPtr();
    // True is returned here as well, so the result alone does not prove that the bounds were
    // written.
    if (!go)
        return true;
    if (const SpriteRenderer* renderer = go->QueryComponent<SpriteRenderer>())
    {
        bounds = renderer->GetLocalBounds();
        return true;
    }
    return GetRendererBoundsInLocalSpace(*go, bounds);
}
