// Sprites and the sprite renderer as far as the object model needs them: a sprite's rectangle in
// pixels, its pivot and pixels-per-unit, its local bounds, and the renderer that shows one.
#pragma once

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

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
    // Left, bottom, right, top borders of a sliced sprite, in pixels.
    const Vector4f& GetBorder() const { return m_Border; }
    void SetBorder(const Vector4f& border) { m_Border = border; }

private:
    Vector4f m_Border;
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

    static void InitializeClass();

    // How the sprite is drawn: 0 simple, 1 sliced, 2 tiled; the tile mode 1 tiles adaptively.
    enum DrawMode
    {
        kDrawModeSimple = 0,
        kDrawModeSliced = 1,
        kDrawModeTiled = 2
    };

    Sprite* GetSprite() const { return m_Sprite; }
    void SetSprite(Sprite* sprite);
    int32_t GetDrawMode() const { return m_DrawMode; }
    void SetDrawMode(int32_t mode)
    {
        m_DrawMode = mode;
        SetTransformDirty();
    }
    // The drawing size of sliced and tiled sprites, in units.
    const Vector2f& GetSize() const { return m_Size; }
    void SetSize(const Vector2f& size)
    {
        m_Size = size;
        SetTransformDirty();
    }
    int32_t GetTileMode() const { return m_TileMode; }
    void SetTileMode(int32_t mode) { m_TileMode = mode; }
    float GetAdaptiveModeThreshold() const { return m_AdaptiveModeThreshold; }
    void SetAdaptiveModeThreshold(float threshold) { m_AdaptiveModeThreshold = threshold; }
    // Local bounds, the same as the renderer's.
    AABB GetLocalBounds() const { return ComputeLocalAABB(); }

protected:
    AABB ComputeLocalAABB() const override;

private:
    PPtr<Sprite> m_Sprite;
    int32_t m_DrawMode = kDrawModeSimple;
    Vector2f m_Size = Vector2f(1.0f, 1.0f);
    int32_t m_TileMode = 0;
    float m_AdaptiveModeThreshold = 0.5f;
};
