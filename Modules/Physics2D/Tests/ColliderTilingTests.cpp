// The collider tiling extension: the change hook fires once per new description and only with
// automatic tiling, the description taken from the sprite renderer, the box fitted to the sprite,
// and a tiled box built as one polygon per tile.
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>

#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/Texture2D.h"

using namespace Physics2DTests;

namespace
{
    // Stands in for a collider by counting the hook. SetAutoTiling writes m_AutoTiling directly,
    // so switching the flag adds nothing to changes by itself.
    struct CountingTiling2D : ColliderTilingExtension
    {
        int changes = 0;
        void SetAutoTiling(bool value) { m_AutoTiling = value; }

    protected:
        void OnTilingChanged() override { ++changes; }
    };

    // The switch is protected; a pointer to it taken from a derived class reaches it on any user.
    struct AutoTilingSwitch : ColliderTilingExtension
    {
        // Naming the member through AutoTilingSwitch is what passes the access check;
        // &ColliderTilingExtension::m_AutoTiling would be refused even here. The result still has
        // the base's type, since the member is declared there.
        static bool ColliderTilingExtension::*Member() { return &AutoTilingSwitch::m_AutoTiling; }
    };

    // Adds a suite name of its own and nothing else. The first test uses plain TEST, as it needs
    // no game objects.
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
    // The size must differ from the stored (3, 1), or the first call would count as no change. The
    // second call passes an equal description, so the count stays at 1.
    sliced.newSize = Vector2f(4, 1);
    tiling.SetSpriteTilingProperty(sliced);
    tiling.SetSpriteTilingProperty(sliced);
    EXPECT_EQ(1, tiling.changes);

    tiling.ResetTiling();
    EXPECT_FALSE(tiling.GetAutoTiling());
    EXPECT_EQ(sliced, tiling.GetSpriteTilingProperty()) << "a reset keeps the description";

    // Tiling is active only when the flag is set and the draw mode is not 0; one of the two, as in
    // {true, 0} or {false, 2}, is not enough.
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
        // Stored while the flag is still off, so the hook has not run when IsTilingActive is
        // asked.
        t.SetSpriteTilingProperty(p);
        t.SetAutoTiling(c.autoTiling);
        EXPECT_EQ(c.active, t.IsTilingActive()) << c.autoTiling << " " << c.drawMode;
    }
}

TEST_F(ColliderTilingTest, TheDescriptionComesFromTheSpriteRendererAndTheBoxFitsTheSprite)
{
    Texture2D* texture = Produce<Texture2D>();
    texture->InitTexture(300, 100, kTexFormatRGBA32);
    Sprite* sprite = Produce<Sprite>();
    // At 100 pixels per unit the 300 by 100 rectangle is 3 by 1 units, and the borders 10 to 40
    // become 0.1 to 0.4. The uneven pivot makes swapped axes show.
    sprite->Initialize(texture, Rectf(0, 0, 300, 100), Vector2f(0.5f, 0.25f), 0, Sprite::kSpriteMeshTypeFullRect,
        Vector4f(10, 20, 30, 40), false, 100.0f, -1.0f, nullptr, nullptr, false, nullptr);
    // Standing at x = 50 tells local bounds from world bounds: a box fitted to the latter would
    // get an offset near 50 instead of 0.
    GameObject& go = NewObject("sprite", nullptr, Vector3f(50, 0, 0));
    SpriteRenderer& renderer = Add<SpriteRenderer>(go);
    renderer.SetSprite(sprite);
    renderer.SetDrawMode(SpriteRenderer::kDrawModeTiled);
    renderer.SetSize(Vector2f(6, 2));
    renderer.SetTileMode(1);
    renderer.SetAdaptiveModeThreshold(0.75f);
    Wake(go);
    // Added when the renderer is fully set up and awake, so the collider has to read its state on
    // being added; no later change of the renderer comes before the checks.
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
    // The centre lies (0.5 - pivot) * size from the object: (0.5 - 0.5) * 6 = 0 across and (0.5 -
    // 0.25) * 2 = 0.5 up.
    EXPECT_EQ(Vector2f(0, 0.5f), box.GetOffset());

    // Later changes of the renderer reach the collider by message.
    renderer.SetSize(Vector2f(9, 2));
    EXPECT_EQ(Vector2f(9, 2), box.GetSpriteTilingProperty().newSize);
    renderer.SetDrawMode(SpriteRenderer::kDrawModeSliced);
    EXPECT_EQ(1, box.GetSpriteTilingProperty().drawMode);
    // Without a sprite a collider keeps the draw mode alone.
    GameObject& bare = NewObject("no sprite", nullptr, Vector3f(0, 0, 0));
    SpriteRenderer& empty = Add<SpriteRenderer>(bare);
    empty.SetDrawMode(SpriteRenderer::kDrawModeTiled);
    empty.SetSize(Vector2f(6, 2));
    empty.SetTileMode(1);
    empty.SetAdaptiveModeThreshold(0.75f);
    Wake(bare);
    // Compared as a whole with a default description, so the size, tile mode and threshold given
    // to the renderer must not have been copied.
    SpriteTilingProperty drawModeOnly;
    drawModeOnly.drawMode = 2;
    EXPECT_EQ(drawModeOnly, Add<BoxCollider2D>(bare).GetSpriteTilingProperty());
    Object::DestroyObject(sprite);
    Object::DestroyObject(texture);
}

TEST_F(ColliderTilingTest, AnAutomaticallyTiledBoxBecomesOnePolygonPerTile)
{
    GameObject& go = NewObject("tiled");
    Add<Rigidbody2D>(go);
    BoxCollider2D& box = Add<BoxCollider2D>(go);
    // A box from (-0.1, -0.5) to (0.5, 0.5) over a 1 by 1 sprite with borders of 0.25.
    box.SetSize(Vector2f(0.6f, 1.0f));
    box.SetOffset(Vector2f(0.2f, 0.0f));
    Wake(go);
    ASSERT_EQ(1u, box.GetFixtures().size());

    SpriteTilingProperty tiled;
    tiled.border = Vector4f(0.25f, 0.25f, 0.25f, 0.25f);
    tiled.pivot = Vector2f(0.5f, 0.5f);
    tiled.oldSize = Vector2f(1, 1);
    tiled.newSize = Vector2f(2, 1);
    tiled.drawMode = 2;
    tiled.adaptiveTilingThreshold = 0.5f;
    box.SetSpriteTilingProperty(tiled);
    EXPECT_EQ(1u, box.GetFixtures().size()) << "without automatic tiling the box stays a box";

    // Drawn 2 wide, the middle cell repeats three times and the box's left side with it.
    static_cast<ColliderTilingExtension&>(box).*AutoTilingSwitch::Member() = true;
    // Setting the flag through the member pointer rebuilds nothing. The threshold goes from 0.5 to
    // 0.6 just to make the description differ from the stored one, as an equal one would not reach
    // the hook.
    tiled.adaptiveTilingThreshold = 0.6f;
    box.SetSpriteTilingProperty(tiled);
    std::vector<std::pair<float, float>> spans;
    for (b2Fixture* fixture : box.GetFixtures())
    {
        const b2PolygonShape& quad = *static_cast<const b2PolygonShape*>(fixture->GetShape());
        ASSERT_EQ(4, quad.m_count);
        float low = 1e9f, high = -1e9f;
        for (int i = 0; i < quad.m_count; ++i)
        {
            low = std::min(low, quad.m_vertices[i].x);
            high = std::max(high, quad.m_vertices[i].x);
        }
        spans.emplace_back(low, high);
    }
    // Sorted by left edge, so the order in which the fixtures were made does not matter.
    std::sort(spans.begin(), spans.end());
    // Drawn from -1 to 1 with borders of 0.25, the middle is 1.5 wide and holds three cells of
    // 0.5, shifted by -0.5, 0 and 0.5. The box covers -0.1 to 0.25 of the middle cell, which gives
    // -0.6 to -0.25, -0.1 to 0.25 and 0.4 to 0.75. The right border, 0.75 to 1, joins the last
    // one.
    const std::pair<float, float> expected[] = {{-0.6f, -0.25f}, {-0.1f, 0.25f}, {0.4f, 1.0f}};
    ASSERT_EQ(3u, spans.size());
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(expected[i].first, spans[i].first, 1e-4f) << i;
        EXPECT_NEAR(expected[i].second, spans[i].second, 1e-4f) << i;
    }

    // The flag stays on; draw mode 0 is enough to make tiling inactive, and as a new description
    // it still causes the rebuild.
    tiled.drawMode = 0;
    box.SetSpriteTilingProperty(tiled);
    EXPECT_EQ(1u, box.GetFixtures().size()) << "simple drawing takes the plain box again";
}

TEST_F(ColliderTilingTest, ATiledBoxStaysWithinTheRangeOfAnUntiledOne)
{
    GameObject& ground = NewObject("ground");
    Add<BoxCollider2D>(ground).SetSize(Vector2f(20.0f, 1.0f));
    Wake(ground);
    GameObject& go = NewObject("tiled");
    Add<Rigidbody2D>(go);
    BoxCollider2D& box = Add<BoxCollider2D>(go);
    box.SetSize(Vector2f(BoxCollider2D::kMaxSize, 4.0f));
    Wake(go);
    static_cast<ColliderTilingExtension&>(box).*AutoTilingSwitch::Member() = true;

    // Stored descriptions may stretch the box without bound; such tiles are left out, as Box2D's time
    // of impact fails its own checks with shapes that far out.
    const struct
    {
        // The first row shows that tiles in range are kept; the next two reach too far across and
        // up. In the last, 3e27 / 1e-25 = 3e52 does not fit a float, whose largest value is about
        // 3.4e38.
        Vector2f oldSize, newSize;
        int32_t drawMode;
        size_t fixtures;
    } cases[] = {
        {Vector2f(1, 1), Vector2f(2, 1), 1, 1},
        {Vector2f(1, 1), Vector2f(1e9f, 1), 1, 0},
        {Vector2f(1, 1), Vector2f(1, 1e20f), 2, 0},
        {Vector2f(1e-25f, 1e-25f), Vector2f(1, 3e27f), 1, 0},
    };
    // One box serves all rows. Each row differs from the one before it, so each call rebuilds,
    // also from a state without fixtures.
    for (const auto& c : cases)
    {
        SpriteTilingProperty tiled;
        tiled.pivot = Vector2f(0.5f, 0.5f);
        tiled.oldSize = c.oldSize;
        tiled.newSize = c.newSize;
        tiled.drawMode = c.drawMode;
        box.SetSpriteTilingProperty(tiled);
        EXPECT_EQ(c.fixtures, box.GetFixtures().size()) << c.newSize.x << " " << c.newSize.y;
        for (b2Fixture* fixture : box.GetFixtures())
        {
            const b2PolygonShape& quad = *static_cast<const b2PolygonShape*>(fixture->GetShape());
            for (int i = 0; i < quad.m_count; ++i)
            {
                // A NaN vertex fails here too, since a comparison with NaN is false.
                EXPECT_LE(std::fabs(quad.m_vertices[i].x), 1.5e6f);
                EXPECT_LE(std::fabs(quad.m_vertices[i].y), 1.5e6f);
            }
        }
        // No expectation follows the steps: getting through them with the fixtures just built is
        // the check.
        for (int i = 0; i < 2; ++i)
            GetPhysicsManager2D()->Simulate(GetPhysicsManager2D()->GetDefaultScene(), 0.02f);
    }
}
