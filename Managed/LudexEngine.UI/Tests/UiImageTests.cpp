// Images over the real engine: the vertex lists of simple, sliced, tiled and filled sprites against
// hand-computed tables, property rules, layout sizes and the alpha hit test; mesh effects on an
// image's geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Managed/LudexEngine.CoreModule/Mesh.h"
#include "Managed/LudexEngine.UI/Tests/UiEventTestSupport.h"
#include "Managed/LudexEngine.UI/UiImage.h"
#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Transform/RectTransform.h"
#include "Testing/RecordingGfxDevice.h"

namespace UiEventTests
{
    // Counts the dirty callbacks of a graphic.
    struct ImageDirtyCounter : System::Object
    {
        int32_t layout;
        int32_t vertices;
        int32_t material;

        void Layout() { ++layout; }
        void Vertices() { ++vertices; }
        void Material() { ++material; }
        std::string Counts() const
        {
            return std::to_string(layout) + " " + std::to_string(vertices) + " " + std::to_string(material);
        }
    };
}

OSTREL_CLASS(UiEventTests::ImageDirtyCounter, System::Object)
{
    OSTREL_FIELDS(layout, vertices, material)
    OSTREL_METHODS(Layout, Vertices, Material)
}

using namespace UiEventTests;
using LudexEngine::Color;
using LudexEngine::Color32;
using LudexEngine::Rect;
using LudexEngine::Sprite;
using LudexEngine::SpriteMeshType;
using LudexEngine::Texture2D;
using LudexEngine::Vector3;
using LudexEngine::Vector4;
using LudexEngine::UI::FillMethod;
using LudexEngine::UI::Image;
using LudexEngine::UI::ImageType;
using LudexEngine::UI::Outline;
using LudexEngine::UI::PositionAsUV1;
using LudexEngine::UI::Shadow;
using LudexEngine::UI::VertexHelper;

namespace
{
    // One vertex of a generated list: position x, y and texture coordinate u, v.
    struct ImageVertex
    {
        float x, y, u, v;
    };

    class UiImageTest : public UiEventTest
    {
    protected:
        void SetUp() override
        {
            UiEventTest::SetUp();
            if (IsSkipped())
                return;
            m_SavedCaps = AllowSampledRGBA32();
            GetGraphicsCaps().maxTextureSize = 4096;
        }
        void TearDown() override
        {
            // Sprites and textures go before the device does.
            for (LudexEngine::Object* asset : s_Assets)
                LudexEngine::Object::DestroyImmediate(asset);
            s_Assets.clear();
            UiEventTest::TearDown();
            GetGraphicsCaps() = m_SavedCaps;
        }
        static Texture2D* NewTexture(int32_t width, int32_t height)
        {
            auto* texture = ostrel::New<Texture2D>(width, height);
            s_Assets.push_back(texture);
            return texture;
        }
        static Sprite* Keep(Sprite* sprite)
        {
            s_Assets.push_back(sprite);
            return sprite;
        }
        GameObject* ImageRectObject(const char* name, GameObject* parent, Vector2f size)
        {
            GameObject& go = CreateGameObject(name, "RectTransform", nullptr);
            m_Objects.push_back(go.GetInstanceID());
            if (parent != nullptr)
                go.QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>(), false);
            go.QueryComponent<UI::RectTransform>()->SetSizeDelta(size);
            return &go;
        }
        // An image of the size under a 400 x 300 canvas (reference pixels per unit 100).
        Image* NewImage(Vector2f size, const char* name = "Image")
        {
            if (m_Canvas == nullptr)
            {
                m_Canvas = ImageRectObject("Canvas", nullptr, Vector2f(400.0f, 300.0f));
                AddComponent(*m_Canvas, TypeOf<UI::Canvas>());
            }
            m_ImageObject = ImageRectObject(name, m_Canvas, size);
            AddComponent(*m_ImageObject, TypeOf<UI::CanvasRenderer>());
            return Add<Image>(m_ImageObject, "LudexEngine.UI.dll", "LudexEngine.UI", "Image");
        }
        template<typename T>
        T* AddEffect(const char* name)
        {
            return Add<T>(m_ImageObject, "LudexEngine.UI.dll", "LudexEngine.UI", name);
        }
        // A sprite on a size x size texture (pixels per unit 100 unless given).
        static Sprite* NewSprite(int32_t size, Rect rect, Vector4 border, float pixelsPerUnit = 100.0f)
        {
            return Keep(Sprite::Create(NewTexture(size, size), rect, LudexEngine::Vector2{0.5f, 0.5f}, pixelsPerUnit, 0,
                SpriteMeshType::FullRect, border));
        }
        static std::vector<ImageVertex> Generate(Image* image)
        {
            auto* vh = ostrel::New<VertexHelper>();
            image->OnPopulateMesh(vh);
            std::vector<ImageVertex> out = VerticesOf(vh);
            vh->Dispose();
            return out;
        }
        static std::vector<ImageVertex> VerticesOf(VertexHelper* vh)
        {
            std::vector<ImageVertex> out;
            for (int32_t i = 0; i < vh->GetCurrentVertCount(); ++i)
            {
                const Vector3 p = vh->m_Positions->get_Item(i);
                const LudexEngine::Vector2 uv = vh->m_Uv0S->get_Item(i);
                out.push_back(ImageVertex{p.x, p.y, uv.x, uv.y});
            }
            return out;
        }
        static void ExpectVertices(const std::vector<ImageVertex>& expected, const std::vector<ImageVertex>& actual,
            const std::string& what)
        {
            ASSERT_EQ(expected.size(), actual.size()) << what;
            for (size_t i = 0; i < expected.size(); ++i)
            {
                EXPECT_NEAR(expected[i].x, actual[i].x, 1e-3) << what << " vertex " << i;
                EXPECT_NEAR(expected[i].y, actual[i].y, 1e-3) << what << " vertex " << i;
                EXPECT_NEAR(expected[i].u, actual[i].u, 1e-5) << what << " vertex " << i;
                EXPECT_NEAR(expected[i].v, actual[i].v, 1e-5) << what << " vertex " << i;
            }
        }
        // The four vertices AddQuad writes for the rectangle.
        static void PushQuad(std::vector<ImageVertex>& out, ImageVertex min, ImageVertex max)
        {
            out.push_back({min.x, min.y, min.u, min.v});
            out.push_back({min.x, max.y, min.u, max.v});
            out.push_back({max.x, max.y, max.u, max.v});
            out.push_back({max.x, min.y, max.u, min.v});
        }
        bool Logged(const std::string& part) const
        {
            for (const std::string& message : m_Log.Messages())
                if (message.find(part) != std::string::npos)
                    return true;
            return false;
        }
        static void WillRender() { LudexEngine::UIModule::Canvas::SendWillRenderCanvases(); }
        UI::CanvasRenderer& Renderer() { return *m_ImageObject->QueryComponent<UI::CanvasRenderer>(); }

        static inline std::vector<LudexEngine::Object*> s_Assets;
        ScopedRecordingGfxDevice m_Device;
        GraphicsCaps m_SavedCaps;
        GameObject* m_Canvas = nullptr;
        GameObject* m_ImageObject = nullptr;
    };
}

TEST_F(UiImageTest, SimpleImagesStretchTheOuterUVsOrKeepTheSpriteAspect)
{
    // The sprite is the middle half of a 64-pixel texture, 32 x 64 pixels.
    Image* image = NewImage(Vector2f(100.0f, 50.0f));
    image->SetSprite(NewSprite(64, Rect{16, 0, 32, 64}, Vector4{0, 0, 0, 0}));
    ExpectVertices({{-50, -25, 0.25f, 0}, {-50, 25, 0.25f, 1}, {50, 25, 0.75f, 1}, {50, -25, 0.75f, 0}},
        Generate(image), "stretched");

    // Half as wide as high inside a 100 x 50 rect: 25 wide, centred on the pivot.
    image->SetPreserveAspect(true);
    ExpectVertices({{-12.5f, -25, 0.25f, 0}, {-12.5f, 25, 0.25f, 1}, {12.5f, 25, 0.75f, 1}, {12.5f, -25, 0.75f, 0}},
        Generate(image), "aspect");

    // The sprite's own mesh, its pivot a quarter from the left: the quad still spans the rect.
    image->SetPreserveAspect(false);
    image->SetUseSpriteMesh(true);
    image->SetSprite(Keep(Sprite::Create(NewTexture(64, 64), Rect{0, 0, 64, 64}, LudexEngine::Vector2{0.25f, 0.5f},
        100.0f, 0, SpriteMeshType::FullRect, Vector4{0, 0, 0, 0})));
    const std::vector<ImageVertex> own = Generate(image);
    ASSERT_EQ(4u, own.size());
    for (const ImageVertex& v : own)
    {
        EXPECT_NEAR(50.0f, std::abs(v.x), 1e-3);
        EXPECT_NEAR(25.0f, std::abs(v.y), 1e-3);
        EXPECT_EQ(v.x > 0.0f ? 1.0f : 0.0f, v.u);
    }
    image->SetUseSpriteMesh(false);

    // A sprite under half a pixel wide rounds to no width: drawn without padding, not divided by zero.
    image->SetSprite(NewSprite(64, Rect{0, 0, 0.25f, 64}, Vector4{0, 0, 0, 0}));
    const std::vector<ImageVertex> thin = Generate(image);
    ASSERT_EQ(4u, thin.size());
    EXPECT_EQ(-50.0f, thin[0].x);
    EXPECT_EQ(50.0f, thin[2].x);

    // Without a sprite: the graphic's default quad over the whole rect.
    image->SetSprite(nullptr);
    ExpectVertices({{-50, -25, 0, 0}, {-50, 25, 0, 1}, {50, 25, 1, 1}, {50, -25, 1, 0}}, Generate(image), "no sprite");
}

TEST_F(UiImageTest, SlicedImagesKeepTheirBordersAndShrinkThemWhenTheRectIsTooSmall)
{
    // 64-pixel sprite, borders left 16, bottom 8, right 16, top 8; one pixel per unit on the canvas.
    Image* image = NewImage(Vector2f(100.0f, 50.0f));
    image->SetSprite(NewSprite(64, Rect{0, 0, 64, 64}, Vector4{16, 8, 16, 8}));
    image->SetImageType(ImageType::Sliced);

    struct Case
    {
        const char* name;
        Vector2f size;
        bool fillCenter;
        float xs[4];
        float ys[4];
    };
    const Case cases[] = {
        {"fits", Vector2f(100, 50), true, {-50, -34, 34, 50}, {-25, -17, 17, 25}},
        {"no centre", Vector2f(100, 50), false, {-50, -34, 34, 50}, {-25, -17, 17, 25}},
        // 20 wide < 16 + 16: both side borders scale to 10 and the centre column has no width.
        {"narrow", Vector2f(20, 50), true, {-10, 0, 0, 10}, {-25, -17, 17, 25}},
        // 12 high < 8 + 8: 6 each.
        {"low", Vector2f(100, 12), true, {-50, -34, 34, 50}, {-6, 0, 0, 6}},
    };
    const float us[4] = {0, 0.25f, 0.75f, 1};
    const float vs[4] = {0, 0.125f, 0.875f, 1};
    for (const Case& c : cases)
    {
        m_ImageObject->QueryComponent<UI::RectTransform>()->SetSizeDelta(c.size);
        image->SetFillCenter(c.fillCenter);
        std::vector<ImageVertex> expected;
        for (int x = 0; x < 3; ++x)
            for (int y = 0; y < 3; ++y)
                if (c.fillCenter || x != 1 || y != 1)
                    PushQuad(expected, {c.xs[x], c.ys[y], us[x], vs[y]},
                        {c.xs[x + 1], c.ys[y + 1], us[x + 1], vs[y + 1]});
        ExpectVertices(expected, Generate(image), c.name);
    }

    // A sliced image without borders is drawn as a simple one.
    image->SetSprite(NewSprite(64, Rect{0, 0, 64, 64}, Vector4{0, 0, 0, 0}));
    m_ImageObject->QueryComponent<UI::RectTransform>()->SetSizeDelta(Vector2f(100, 50));
    EXPECT_EQ(4u, Generate(image).size());
}

TEST_F(UiImageTest, TiledImagesRepeatOneQuadOrCutTilesAtTheInnerEdge)
{
    // No border, not packed, repeating texture: one quad whose UVs count the tiles (64 units each).
    Image* image = NewImage(Vector2f(192.0f, 32.0f));
    image->SetImageType(ImageType::Tiled);
    image->SetSprite(NewSprite(64, Rect{0, 0, 64, 64}, Vector4{0, 0, 0, 0}));
    ExpectVertices({{-96, -16, 0, 0}, {-96, 16, 0, 0.5f}, {96, 16, 3, 0.5f}, {96, -16, 3, 0}}, Generate(image),
        "repeated");

    // Borders of 16: 32-unit tiles between x 16..84 and y 16..34 of a 100 x 50 rect at (-50, -25).
    m_ImageObject->QueryComponent<UI::RectTransform>()->SetSizeDelta(Vector2f(100.0f, 50.0f));
    image->SetSprite(NewSprite(64, Rect{0, 0, 64, 64}, Vector4{16, 16, 16, 16}));
    std::vector<ImageVertex> expected;
    const float cutU = 0.25f + 0.5f * 4.0f / 32.0f;   // the last column ends 4 units into its tile
    const float cutV = 0.25f + 0.5f * 18.0f / 32.0f;  // the only row ends 18 units into its tile
    // Centre tiles: one row, three columns.
    PushQuad(expected, {-34, -9, 0.25f, 0.25f}, {-2, 9, 0.75f, cutV});
    PushQuad(expected, {-2, -9, 0.25f, 0.25f}, {30, 9, 0.75f, cutV});
    PushQuad(expected, {30, -9, 0.25f, 0.25f}, {34, 9, cutU, cutV});
    // Left and right edges of the row.
    PushQuad(expected, {-50, -9, 0, 0.25f}, {-34, 9, 0.25f, cutV});
    PushQuad(expected, {34, -9, 0.75f, 0.25f}, {50, 9, 1, cutV});
    // Bottom and top edges of each column.
    PushQuad(expected, {-34, -25, 0.25f, 0}, {-2, -9, 0.75f, 0.25f});
    PushQuad(expected, {-34, 9, 0.25f, 0.75f}, {-2, 25, 0.75f, 1});
    PushQuad(expected, {-2, -25, 0.25f, 0}, {30, -9, 0.75f, 0.25f});
    PushQuad(expected, {-2, 9, 0.25f, 0.75f}, {30, 25, 0.75f, 1});
    PushQuad(expected, {30, -25, 0.25f, 0}, {34, -9, cutU, 0.25f});
    PushQuad(expected, {30, 9, 0.25f, 0.75f}, {34, 25, cutU, 1});
    // Corners: bottom-left, bottom-right, top-left, top-right.
    PushQuad(expected, {-50, -25, 0, 0}, {-34, -9, 0.25f, 0.25f});
    PushQuad(expected, {34, -25, 0.75f, 0}, {50, -9, 1, 0.25f});
    PushQuad(expected, {-50, 9, 0, 0.75f}, {-34, 25, 0.25f, 1});
    PushQuad(expected, {34, 9, 0.75f, 0.75f}, {50, 25, 1, 1});
    ExpectVertices(expected, Generate(image), "bordered");

    // Without the centre only the edges and corners remain.
    image->SetFillCenter(false);
    std::vector<ImageVertex> edges(expected.begin() + 12, expected.end());
    ExpectVertices(edges, Generate(image), "bordered, no centre");
}

TEST_F(UiImageTest, TooManyTilesGrowTheTilesAndLogTheImagesName)
{
    // 4-pixel tiles at 400 pixels per unit are one unit each: 1000 x 100 tiles in a 1000 x 100 rect.
    Image* image = NewImage(Vector2f(1000.0f, 100.0f), "Tiled wall");
    Sprite* sprite = NewSprite(4, Rect{0, 0, 4, 4}, Vector4{0, 0, 0, 0}, 400.0f);
    sprite->get_texture()->set_wrapMode(LudexEngine::TextureWrapMode::Clamp);
    image->SetSprite(sprite);
    image->SetImageType(ImageType::Tiled);
    const std::vector<ImageVertex> vertices = Generate(image);
    EXPECT_TRUE(Logged("Too many sprite tiles on Image \"Tiled wall\""));
    // 400,000 vertices estimated; ratio 10: 40 columns of 25 units, 403 rows of 100/403 units.
    ASSERT_EQ(size_t(40 * 403 * 4), vertices.size());
    EXPECT_NEAR(-475.0f, vertices[2].x, 1e-3);
    EXPECT_NEAR(-50.0f + 100.0f / 403.0f, vertices[2].y, 1e-3);
    EXPECT_LT(vertices.size(), 65000u);
}

TEST_F(UiImageTest, TiledImageWithNoRoomBetweenItsBordersDrawsOnlyTheCorners)
{
    // A sprite that is all border (16 of 32 pixels a side) in a 20 x 20 rect: the borders shrink to
    // 10 each and meet, leaving no inner area and no tile size to count tiles by.
    Image* image = NewImage(Vector2f(20.0f, 20.0f), "Badge");
    Sprite* sprite = NewSprite(32, Rect{0, 0, 32, 32}, Vector4{16, 16, 16, 16});
    image->SetSprite(sprite);
    image->SetImageType(ImageType::Tiled);
    for (bool fillCenter : {true, false})
    {
        image->SetFillCenter(fillCenter);
        std::vector<ImageVertex> expected;
        PushQuad(expected, {-10, -10, 0, 0}, {0, 0, 0.5f, 0.5f});
        PushQuad(expected, {0, -10, 0.5f, 0}, {10, 0, 1, 0.5f});
        PushQuad(expected, {-10, 0, 0, 0.5f}, {0, 10, 0.5f, 1});
        PushQuad(expected, {0, 0, 0.5f, 0.5f}, {10, 10, 1, 1});
        ExpectVertices(expected, Generate(image), fillCenter ? "centre on" : "centre off");
    }
    EXPECT_FALSE(Logged("Too many sprite tiles"));

    // Bottom and top borders that meet under a very long row of edge tiles: the edges are still cut
    // down to one tile a side (the row count's ratio has no height to divide by).
    image->SetFillCenter(false);
    image->SetSprite(NewSprite(32, Rect{0, 0, 32, 32}, Vector4{1, 16, 1, 16}));
    m_ImageObject->QueryComponent<UI::RectTransform>()->SetSizeDelta(Vector2f(300000.0f, 20.0f));
    const std::vector<ImageVertex> vertices = Generate(image);
    EXPECT_TRUE(Logged("Too many sprite tiles on Image \"Badge\""));
    ASSERT_EQ(size_t(8 * 4), vertices.size());
    for (const ImageVertex& vertex : vertices)
        EXPECT_TRUE(std::isfinite(vertex.x) && std::isfinite(vertex.y) && std::isfinite(vertex.u)) << vertex.x;
}

TEST_F(UiImageTest, FilledImagesMatchTheirTablesForEveryMethodAndOrigin)
{
    // A full-texture sprite in a 100 x 50 rect at (-50, -25): UVs are the fractions of the rect.
    Image* image = NewImage(Vector2f(100.0f, 50.0f));
    image->SetSprite(NewSprite(64, Rect{0, 0, 64, 64}, Vector4{0, 0, 0, 0}));
    image->SetImageType(ImageType::Filled);

    struct Case
    {
        const char* name;
        FillMethod method;
        int32_t origin;
        bool clockwise;
        float amount;
        std::vector<ImageVertex> vertices;
    };
    const float k = 0.9390626f;   // tan(0.48 quarter turns): the cut of the second quadrant at 0.37
    const float t = 0.41421357f;  // tan(22.5 degrees)
    const std::vector<Case> cases = {
        {"horizontal from the left", FillMethod::Horizontal, 0, true, 0.37f,
            {{-50, -25, 0, 0}, {-50, 25, 0, 1}, {-13, 25, 0.37f, 1}, {-13, -25, 0.37f, 0}}},
        {"horizontal from the right", FillMethod::Horizontal, 1, true, 0.37f,
            {{13, -25, 0.63f, 0}, {13, 25, 0.63f, 1}, {50, 25, 1, 1}, {50, -25, 1, 0}}},
        {"vertical from the bottom", FillMethod::Vertical, 0, true, 0.25f,
            {{-50, -25, 0, 0}, {-50, -12.5f, 0, 0.25f}, {50, -12.5f, 1, 0.25f}, {50, -25, 1, 0}}},
        {"vertical from the top", FillMethod::Vertical, 1, true, 0.25f,
            {{-50, 12.5f, 0, 0.75f}, {-50, 25, 0, 1}, {50, 25, 1, 1}, {50, 12.5f, 1, 0.75f}}},
        // Half a quarter turn about the bottom-left corner: the triangle above the diagonal.
        {"radial 90 clockwise", FillMethod::Radial90, 0, true, 0.5f,
            {{-50, -25, 0, 0}, {-50, 25, 0, 1}, {50, 25, 1, 1}, {50, 25, 1, 1}}},
        {"radial 90 counter-clockwise", FillMethod::Radial90, 0, false, 0.5f,
            {{-50, -25, 0, 0}, {50, 25, 1, 1}, {50, 25, 1, 1}, {50, -25, 1, 0}}},
        {"radial 90 a quarter", FillMethod::Radial90, 0, true, 0.25f,
            {{-50, -25, 0, 0}, {-50, 25, 0, 1}, {-50 + 100 * t, 25, t, 1}, {-50 + 100 * t, 25, t, 1}}},
        // About the bottom edge's midpoint, half: the left half whole, the right one empty.
        {"radial 180 half", FillMethod::Radial180, 0, true, 0.5f,
            {{-50, -25, 0, 0}, {-50, 25, 0, 1}, {0, 25, 0.5f, 1}, {0, -25, 0.5f, 0}}},
        {"radial 180 three quarters", FillMethod::Radial180, 0, true, 0.75f,
            {{-50, -25, 0, 0}, {-50, 25, 0, 1}, {0, 25, 0.5f, 1}, {0, -25, 0.5f, 0}, {0, -25, 0.5f, 0},
                {0, 25, 0.5f, 1}, {50, 25, 1, 1}, {50, 25, 1, 1}}},
        // From the bottom, clockwise 0.37 of a turn: the bottom-left quadrant and part of the top-left.
        {"radial 360 power meter", FillMethod::Radial360, 0, true, 0.37f,
            {{-50, -25, 0, 0}, {-50, 0, 0, 0.5f}, {0, 0, 0.5f, 0.5f}, {0, -25, 0.5f, 0}, {-50, 0, 0, 0.5f},
                {-50, 25 * k, 0, 0.5f + 0.5f * k}, {-50, 25 * k, 0, 0.5f + 0.5f * k}, {0, 0, 0.5f, 0.5f}}},
        {"radial 360 from the top", FillMethod::Radial360, 2, true, 0.25f,
            {{0, 0, 0.5f, 0.5f}, {0, 25, 0.5f, 1}, {50, 25, 1, 1}, {50, 0, 1, 0.5f}}},
        {"radial 360 from the top, counter-clockwise", FillMethod::Radial360, 2, false, 0.25f,
            {{-50, 0, 0, 0.5f}, {-50, 25, 0, 1}, {0, 25, 0.5f, 1}, {0, 0, 0.5f, 0.5f}}},
        {"radial 360 full", FillMethod::Radial360, 3, false, 1.0f,
            {{-50, -25, 0, 0}, {-50, 25, 0, 1}, {50, 25, 1, 1}, {50, -25, 1, 0}}},
        {"radial 360 almost nothing", FillMethod::Radial360, 0, true, 0.0005f, {}},
        {"horizontal almost nothing", FillMethod::Horizontal, 0, true, 0.0005f, {}},
    };
    for (const Case& c : cases)
    {
        image->SetFillMethod(c.method);
        image->SetFillOrigin(c.origin);
        image->SetFillClockwise(c.clockwise);
        image->SetFillAmount(c.amount);
        ExpectVertices(c.vertices, Generate(image), c.name);
    }

    // A negative origin set by a script still picks one of the four corners.
    image->SetFillMethod(FillMethod::Radial90);
    image->SetFillOrigin(-3);
    image->SetFillAmount(0.5f);
    EXPECT_EQ(4u, Generate(image).size());
}

TEST_F(UiImageTest, PropertiesClampAndResetAsStoredDataExpects)
{
    Image* image = NewImage(Vector2f(100.0f, 50.0f));
    image->SetFillAmount(1.5f);
    EXPECT_EQ(1.0f, image->GetFillAmount());
    image->SetFillAmount(-2.0f);
    EXPECT_EQ(0.0f, image->GetFillAmount());
    image->SetFillMethod(FillMethod::Radial90);
    image->SetFillOrigin(3);
    image->SetFillMethod(FillMethod::Vertical);
    EXPECT_EQ(0, image->GetFillOrigin());
    image->SetPixelsPerUnitMultiplier(0.0f);
    EXPECT_EQ(0.01f, image->GetPixelsPerUnitMultiplier());
    image->set_eventAlphaThreshold(0.25f);
    EXPECT_EQ(0.75f, image->get_alphaHitTestMinimumThreshold());

    struct Stored
    {
        FillMethod method;
        int32_t origin;
        float amount;
        int32_t loadedOrigin;
        float loadedAmount;
    };
    const Stored stored[] = {
        {FillMethod::Horizontal, 3, 0.5f, 0, 0.5f},
        {FillMethod::Vertical, 1, 2.0f, 1, 1.0f},
        {FillMethod::Radial90, 1, -1.0f, 1, 0.0f},
        {FillMethod::Radial360, 4, 0.3f, 0, 0.3f},
        {FillMethod::Radial180, -1, 0.3f, 0, 0.3f},
    };
    for (const Stored& s : stored)
    {
        image->m_FillMethod = s.method;
        image->m_FillOrigin = s.origin;
        image->m_FillAmount = s.amount;
        image->OnAfterDeserialize();
        EXPECT_EQ(s.loadedOrigin, image->m_FillOrigin) << int32_t(s.method) << " " << s.origin;
        EXPECT_EQ(s.loadedAmount, image->m_FillAmount) << int32_t(s.method) << " " << s.origin;
    }
}

TEST_F(UiImageTest, SpritesReportLayoutSizesNativeSizeAndSkipRefreshesWhenOnlyTheSpriteChanges)
{
    Image* image = NewImage(Vector2f(100.0f, 50.0f));
    EXPECT_EQ(0.0f, image->GetPreferredWidth());
    EXPECT_EQ(-1.0f, image->GetFlexibleWidth());
    auto* texture = NewTexture(64, 64);
    Sprite* first = Keep(Sprite::Create(texture, Rect{0, 0, 48, 32}, LudexEngine::Vector2{0.5f, 0.5f}, 100.0f, 0,
        SpriteMeshType::FullRect, Vector4{10, 4, 14, 6}));
    Sprite* twin = Keep(Sprite::Create(texture, Rect{16, 32, 48, 32}, LudexEngine::Vector2{0.5f, 0.5f}, 100.0f, 0,
        SpriteMeshType::FullRect, Vector4{0, 0, 0, 0}));
    image->SetSprite(first);
    EXPECT_EQ(48.0f, image->GetPreferredWidth());
    EXPECT_EQ(32.0f, image->GetPreferredHeight());
    image->SetImageType(ImageType::Sliced);
    EXPECT_EQ(24.0f, image->GetPreferredWidth());
    EXPECT_EQ(10.0f, image->GetPreferredHeight());

    image->SetNativeSize();
    auto* rect = reinterpret_cast<LudexEngine::RectTransform*>(
        Scripting::GetManagedWrapper(m_ImageObject->QueryComponent<UI::RectTransform>()));
    EXPECT_EQ(48.0f, rect->get_sizeDelta().x);
    EXPECT_EQ(32.0f, rect->get_sizeDelta().y);
    EXPECT_EQ(rect->get_anchorMin().x, rect->get_anchorMax().x);

    // Same size on the same texture: only the vertices are refreshed; the same sprite again changes
    // nothing; another size on another texture refreshes all three.
    auto* counter = ostrel::New<ImageDirtyCounter>();
    using LudexEngine::UI::DirtyCallback;
    image->RegisterDirtyLayoutCallback(ostrel::NewDelegate<DirtyCallback, &ImageDirtyCounter::Layout>(counter));
    image->RegisterDirtyVerticesCallback(ostrel::NewDelegate<DirtyCallback, &ImageDirtyCounter::Vertices>(counter));
    image->RegisterDirtyMaterialCallback(ostrel::NewDelegate<DirtyCallback, &ImageDirtyCounter::Material>(counter));
    image->SetSprite(twin);
    EXPECT_EQ("0 1 0", counter->Counts());
    image->SetSprite(twin);
    EXPECT_EQ("0 1 0", counter->Counts());
    Sprite* other = NewSprite(64, Rect{0, 0, 64, 64}, Vector4{0, 0, 0, 0});
    image->SetSprite(other);
    EXPECT_EQ("1 2 1", counter->Counts());
    // The override sprite takes the place of the image's own for drawing and sizes.
    image->SetImageType(ImageType::Simple);
    image->SetOverrideSprite(first);
    EXPECT_EQ(first, image->GetOverrideSprite());
    EXPECT_EQ(48.0f, image->GetPreferredWidth());
    image->SetOverrideSprite(nullptr);
    EXPECT_EQ(other, image->GetOverrideSprite());

    // The sprite's texture is the one drawn; without a sprite, the white texture.
    EXPECT_EQ(static_cast<LudexEngine::Texture*>(other->get_texture()), image->GetMainTexture());
    image->SetSprite(nullptr);
    EXPECT_EQ(static_cast<LudexEngine::Texture*>(Texture2D::get_whiteTexture()), image->GetMainTexture());

    // A sprite whose texture is gone waits on the list of textureless images until the image is
    // disabled; tiling it draws tile by tile instead of reading the missing texture's wrap mode.
    Texture2D* gone = NewTexture(8, 8);
    Sprite* waiting = Keep(Sprite::Create(gone, Rect{0, 0, 8, 8}, LudexEngine::Vector2{0.5f, 0.5f}, 100.0f, 0,
        SpriteMeshType::FullRect, Vector4{0, 0, 0, 0}));
    LudexEngine::Object::DestroyImmediate(gone);
    image->SetSprite(waiting);
    EXPECT_TRUE(image->m_Tracked);
    EXPECT_EQ(1, Image::s_TrackedTexturelessImages->get_Count());
    image->SetImageType(ImageType::Tiled);
    EXPECT_EQ(size_t(6 * 4 * 4), Generate(image).size());  // 8-unit tiles over the native 48 x 32
    image->set_enabled(false);
    EXPECT_EQ(0, Image::s_TrackedTexturelessImages->get_Count());
}

TEST_F(UiImageTest, TheAlphaHitTestReadsTheSpritesPixelsUnderThePoint)
{
    // Left half transparent, right half opaque.
    auto* texture = NewTexture(4, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            texture->SetPixel(x, y, Color{1, 1, 1, x < 2 ? 0.0f : 1.0f});
    texture->Apply();
    texture->set_filterMode(LudexEngine::FilterMode::Point);
    Image* image = NewImage(Vector2f(100.0f, 100.0f));
    image->SetSprite(Keep(Sprite::Create(texture, Rect{0, 0, 4, 4}, LudexEngine::Vector2{0.5f, 0.5f}, 100.0f, 0,
        SpriteMeshType::FullRect, Vector4{0, 0, 0, 0})));
    const LudexEngine::Vector2 left{-30.0f, 0.0f};
    const LudexEngine::Vector2 right{30.0f, 0.0f};
    EXPECT_TRUE(image->AcceptsRaycastAt(left, nullptr));
    image->set_alphaHitTestMinimumThreshold(0.5f);
    EXPECT_FALSE(image->AcceptsRaycastAt(left, nullptr));
    EXPECT_TRUE(image->AcceptsRaycastAt(right, nullptr));
    image->set_alphaHitTestMinimumThreshold(1.5f);
    EXPECT_FALSE(image->AcceptsRaycastAt(right, nullptr));

    // Tiled with a sprite that is all border: the centre repeats the inner edge line (x = 2, opaque),
    // as it is drawn, instead of reading a NaN coordinate.
    image->set_alphaHitTestMinimumThreshold(0.5f);
    image->SetImageType(ImageType::Tiled);
    image->SetSprite(Keep(Sprite::Create(texture, Rect{0, 0, 4, 4}, LudexEngine::Vector2{0.5f, 0.5f}, 100.0f, 0,
        SpriteMeshType::FullRect, Vector4{2, 2, 2, 2})));
    EXPECT_TRUE(image->AcceptsRaycastAt(LudexEngine::Vector2{0.0f, 0.0f}, nullptr));
    EXPECT_TRUE(image->AcceptsRaycastAt(LudexEngine::Vector2{-20.0f, 10.0f}, nullptr));
    EXPECT_FALSE(image->AcceptsRaycastAt(LudexEngine::Vector2{-49.0f, 0.0f}, nullptr));  // the left border
    image->SetImageType(ImageType::Simple);

    // A texture without readable pixels: logged, and the raycast is accepted.
    image->set_alphaHitTestMinimumThreshold(0.5f);
    texture->Apply(false, true);
    EXPECT_TRUE(image->AcceptsRaycastAt(left, nullptr));
    EXPECT_TRUE(
        Logged("Using alphaHitTestMinimumThreshold greater than 0 on Image whose sprite texture cannot be read."));
}

TEST_F(UiImageTest, ShadowAndOutlineAddOffsetCopiesUnderTheGeometry)
{
    Image* image = NewImage(Vector2f(100.0f, 50.0f));
    image->SetColor(Color{1, 1, 1, 100.0f / 255.0f});
    Shadow* shadow = AddEffect<Shadow>("Shadow");
    auto* vh = ostrel::New<VertexHelper>();

    // A quad is six triangle-list vertices; the shadow doubles them, the copies first.
    image->OnPopulateMesh(vh);
    shadow->ModifyMeshHelper(vh);
    std::vector<ImageVertex> v = VerticesOf(vh);
    ASSERT_EQ(12u, v.size());
    EXPECT_EQ(12, vh->GetCurrentIndexCount());
    const float triangleX[6] = {-50, -50, 50, 50, 50, -50};
    const float triangleY[6] = {-25, 25, 25, 25, -25, -25};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(triangleX[i] + 1.0f, v[size_t(i)].x) << i;
        EXPECT_EQ(triangleY[i] - 1.0f, v[size_t(i)].y) << i;
        EXPECT_EQ(triangleX[i], v[size_t(i) + 6].x) << i;
        EXPECT_EQ(triangleY[i], v[size_t(i) + 6].y) << i;
    }
    // Alpha 0.5 is 127; times the vertex's 100 / 255 is 49. Without graphic alpha: 127.
    EXPECT_EQ(49, vh->m_Colors->get_Item(0).a);
    EXPECT_EQ(0, vh->m_Colors->get_Item(0).r);
    EXPECT_EQ(100, vh->m_Colors->get_Item(6).a);
    shadow->SetUseGraphicAlpha(false);
    image->OnPopulateMesh(vh);
    shadow->ModifyMeshHelper(vh);
    EXPECT_EQ(127, vh->m_Colors->get_Item(0).a);

    shadow->SetEffectDistance(LudexEngine::Vector2{1000.0f, -2000.0f});
    EXPECT_EQ(600.0f, shadow->GetEffectDistance().x);
    EXPECT_EQ(-600.0f, shadow->GetEffectDistance().y);
    shadow->SetEffectDistance(LudexEngine::Vector2{2.0f, 3.0f});

    // Outline: four copies, (dx, dy), (dx, -dy), (-dx, dy), (-dx, -dy), then the quad itself.
    shadow->set_enabled(false);
    Outline* outline = AddEffect<Outline>("Outline");
    outline->SetEffectDistance(LudexEngine::Vector2{2.0f, 3.0f});
    image->OnPopulateMesh(vh);
    shadow->ModifyMeshHelper(vh);
    EXPECT_EQ(4, vh->GetCurrentVertCount());  // a disabled effect changes nothing
    outline->ModifyMeshHelper(vh);
    v = VerticesOf(vh);
    ASSERT_EQ(30u, v.size());
    const float offsets[5][2] = {{2, 3}, {2, -3}, {-2, 3}, {-2, -3}, {0, 0}};
    for (int copy = 0; copy < 5; ++copy)
        for (int i = 0; i < 6; ++i)
        {
            EXPECT_EQ(triangleX[i] + offsets[copy][0], v[size_t(copy * 6 + i)].x) << copy << " " << i;
            EXPECT_EQ(triangleY[i] + offsets[copy][1], v[size_t(copy * 6 + i)].y) << copy << " " << i;
        }

    // PositionAsUV1 writes positions into the second texture coordinate, enabled or not.
    PositionAsUV1* position = AddEffect<PositionAsUV1>("PositionAsUV1");
    position->set_enabled(false);
    image->OnPopulateMesh(vh);
    position->ModifyMeshHelper(vh);
    EXPECT_EQ(-50.0f, vh->m_Uv1S->get_Item(1).x);
    EXPECT_EQ(25.0f, vh->m_Uv1S->get_Item(1).y);

    // The legacy mesh form reads the mesh into a helper, runs the effect and writes the result back.
    image->OnPopulateMesh(vh);
    auto* mesh = ostrel::New<LudexEngine::Mesh>();
    vh->FillMesh(mesh);
    outline->ModifyMesh(mesh);
    ostrel::Array<LudexEngine::Vector3>* written = mesh->get_vertices();
    ASSERT_EQ(30, written->Length());
    EXPECT_EQ(30, mesh->GetIndices(0)->Length());
    for (int copy = 0; copy < 5; ++copy)
    {
        EXPECT_EQ(triangleX[0] + offsets[copy][0], (*written)[copy * 6].x) << copy;
        EXPECT_EQ(triangleY[0] + offsets[copy][1], (*written)[copy * 6].y) << copy;
    }
    vh->Dispose();

    // Through the canvas update: the enabled outline's 30 vertices reach the renderer, and
    // disabling it brings back the plain quad.
    WillRender();
    ASSERT_NE(nullptr, Renderer().GetMesh());
    EXPECT_EQ(30u, Renderer().GetMesh()->vertexData.GetVertexCount());
    outline->set_enabled(false);
    WillRender();
    EXPECT_EQ(4u, Renderer().GetMesh()->vertexData.GetVertexCount());
}
