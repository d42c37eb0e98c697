// Sprites and the sprite renderer as far as the object model needs them: a sprite's rectangle in
// pixels, its pivot and pixels-per-unit, its local bounds, and the renderer that shows one.
#pragma once

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

class Sprite : public NamedObject
{
    LUDEX_DECLARE_OBJECT(Sprite, NamedObject)
public:
    Sprite(MemLabelId label, ObjectCreationMode mode);
    ~Sprite() override;

    // rect in pixels; pivot as a fraction of the rectangle.
    void Initialize(const Rectf& rect, const Vector2f& pivot, float pixelsToUnits);
    const Rectf& GetRect() const { return m_Rect; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    float GetPixelsToUnits() const { return m_PixelsToUnits; }
    // Local bounds in units, the pivot at the origin.
    AABB GetBounds() const;

private:
    Rectf m_Rect;
    Vector2f m_Pivot;
    float m_PixelsToUnits;
};

class SpriteRenderer : public Renderer
{
    LUDEX_DECLARE_OBJECT(SpriteRenderer, Renderer)
public:
    SpriteRenderer(MemLabelId label, ObjectCreationMode mode);
    ~SpriteRenderer() override;

    Sprite* GetSprite() const { return m_Sprite; }
    void SetSprite(Sprite* sprite) { m_Sprite = PPtr<Sprite>(sprite); }

protected:
    AABB ComputeLocalAABB() const override;

private:
    PPtr<Sprite> m_Sprite;
};
