#include "Runtime/Graphics/Sprite.h"

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Graphics/RendererUpdateUtility.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"

LUDEX_IMPLEMENT_CLASS(Sprite, NamedObject, 213, "")
LUDEX_IMPLEMENT_CLASS_FULL(SpriteRenderer, Renderer, 212, "", &ProduceObjectOfType<SpriteRenderer>, false, false,
    &SpriteRenderer::InitializeClass, nullptr, nullptr)

namespace
{
    // A rect transform made on a sprite renderer's object takes the sprite's size and pivot (1x1
    // without a sprite).
    void SizeRectTransformToSprite(UI::RectTransform& rect)
    {
        GameObject* go = rect.GetGameObjectPtr();
        SpriteRenderer* renderer = go ? go->QueryComponent<SpriteRenderer>() : nullptr;
        if (!renderer)
            return;
        const Sprite* sprite = renderer->GetSprite();
        if (!sprite)
        {
            rect.SetSizeDelta(Vector2f(1.0f, 1.0f));
            return;
        }
        const float ppu = sprite->GetPixelsToUnits();
        const Vector2f size(sprite->GetRect().width / ppu, sprite->GetRect().height / ppu);
        rect.SetSizeDelta(size);
        if (size.x != 0.0f && size.y != 0.0f)
        {
            const AABB bounds = sprite->GetBounds();
            const Vector3f minimum = bounds.GetCenter() - bounds.GetExtent();
            rect.SetPivot(Vector2f(-minimum.x / size.x, -minimum.y / size.y));
        }
    }
    const bool s_NativeSizeCallbackSet = (UI::RectTransform::SetNativeSizeCallback(&SizeRectTransformToSprite), true);
}

Sprite::Sprite(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Rect(0.0f, 0.0f, 0.0f, 0.0f), m_Pivot(0.5f, 0.5f), m_PixelsToUnits(100.0f)
{
}

Sprite::~Sprite() {}

void Sprite::Initialize(const Rectf& rect, const Vector2f& pivot, float pixelsToUnits)
{
    m_Rect = rect;
    m_Pivot = pivot;
    m_PixelsToUnits = pixelsToUnits;
}

AABB Sprite::GetBounds() const
{
    const float scale = m_PixelsToUnits != 0.0f ? 1.0f / m_PixelsToUnits : 0.0f;
    const Vector2f size(m_Rect.width * scale, m_Rect.height * scale);
    return AABB(Vector3f(size.x * (0.5f - m_Pivot.x), size.y * (0.5f - m_Pivot.y), 0.0f), Vector3f(size.x * 0.5f, size.y * 0.5f, 0.0f));
}

SpriteRenderer::SpriteRenderer(MemLabelId label, ObjectCreationMode mode) : Renderer(kRendererSprite, label, mode) {}

void SpriteRenderer::InitializeClass()
{
    GetRendererUpdateManager().RegisterRendererType(kRendererSprite, 0,
        &RendererUpdateUtility::UpdateTransformsJob<kRendererSprite>, &RendererUpdateUtility::PrepareAll,
        &RendererUpdateUtility::PrepareOne, &RendererUpdateUtility::Finish);
}

void SpriteRenderer::SetSprite(Sprite* sprite)
{
    m_Sprite = PPtr<Sprite>(sprite);
    SetTransformDirty();
}

SpriteRenderer::~SpriteRenderer() {}

AABB SpriteRenderer::ComputeLocalAABB() const
{
    const Sprite* sprite = GetSprite();
    return sprite ? sprite->GetBounds() : AABB();
}
