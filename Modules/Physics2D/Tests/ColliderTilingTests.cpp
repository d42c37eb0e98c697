// The collider tiling extension: the change hook fires once per new description and only with
// automatic tiling, the description taken from the sprite renderer, and the box fitted to the
// sprite.
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"

#include "Runtime/Graphics/SpriteRenderer.h"

using namespace Physics2DTests;

namespace
{
    struct CountingTiling2D : ColliderTilingExtension
    {
        int changes = 0;
        void SetAutoTiling(bool value) { m_AutoTiling = value; }

    protected:
        void OnTilingChanged() override { ++changes; }
    };

    class ColliderTilingTest : public Physics2DTest
    {
    };
}

TEST(ColliderTiling, TheChangeHookFiresOncePerNewDescriptionAndOnlyWithAutomaticTiling)
{
    CountingTiling2D tiling;
    SpriteTilingProperty sliced;
    sliced.drawMode = 1;
    sliced.newSize = Vector2f(3, 1);
    tiling.SetSpriteTilingProperty(sliced);
    EXPECT_EQ(0, tiling.changes) << "stored silently without automatic tiling";
    EXPECT_EQ(sliced, tiling.GetSpriteTilingProperty());

    tiling.SetAutoTiling(true);
    sliced.newSize = Vector2f(4, 1);
    tiling.SetSpriteTilingProperty(sliced);
    tiling.SetSpriteTilingProperty(sliced);
    EXPECT_EQ(1, tiling.changes);

    tiling.ResetTiling();
    EXPECT_FALSE(tiling.GetAutoTiling());
    EXPECT_EQ(sliced, tiling.GetSpriteTilingProperty()) << "a reset keeps the description";

    const struct
    {
        bool autoTiling;
        int32_t drawMode;
        bool active;
    } cases[] = {{true, 0, false}, {true, 1, true}, {true, 2, true}, {false, 1, false}, {false, 2, false}};
    for (const auto& c : cases)
    {
        CountingTiling2D t;
        SpriteTilingProperty p;
        p.drawMode = c.drawMode;
        t.SetSpriteTilingProperty(p);
        t.SetAutoTiling(c.autoTiling);
        EXPECT_EQ(c.active, t.IsTilingActive()) << c.autoTiling << " " << c.drawMode;
    }
}

TEST_F(ColliderTilingTest, TheDescriptionComesFromTheSpriteRendererAndTheBoxFitsTheSprite)
{
    Sprite* sprite = Produce<Sprite>();
    sprite->Initialize(Rectf(0, 0, 300, 100), Vector2f(0.5f, 0.25f), 100.0f);
    sprite->SetBorder(Vector4f(10, 20, 30, 40));
    GameObject& go = NewObject("sprite", nullptr, Vector3f(50, 0, 0));
    SpriteRenderer& renderer = Add<SpriteRenderer>(go);
    renderer.SetSprite(sprite);
    renderer.SetDrawMode(SpriteRenderer::kDrawModeTiled);
    renderer.SetSize(Vector2f(6, 2));
    renderer.SetTileMode(1);
    renderer.SetAdaptiveModeThreshold(0.75f);
    Wake(go);
    BoxCollider2D& box = Add<BoxCollider2D>(go);

    const SpriteTilingProperty& property = box.GetSpriteTilingProperty();
    EXPECT_FLOAT_EQ(0.1f, property.border.x);
    EXPECT_FLOAT_EQ(0.4f, property.border.w);
    EXPECT_EQ(Vector2f(0.5f, 0.25f), property.pivot);
    EXPECT_EQ(Vector2f(3, 1), property.oldSize);
    EXPECT_EQ(Vector2f(6, 2), property.newSize);
    EXPECT_EQ(2, property.drawMode);
    EXPECT_TRUE(property.adaptiveTiling);
    EXPECT_EQ(0.75f, property.adaptiveTilingThreshold);
    // Sized from the renderer's local bounds (the drawing size round the pivot when tiled), wherever
    // the object stands.
    EXPECT_EQ(Vector2f(6, 2), box.GetSize());
    EXPECT_EQ(Vector2f(0, 0.5f), box.GetOffset());
    Object::DestroyObject(sprite);
}
