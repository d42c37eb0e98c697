// GUITexture below the pixels: its screen rectangle and grid, the texture scale of padded textures,
// the stored form, DrawGUITexture's quad and refusals, and GUI pixel snapping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/GUITexture.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"

namespace
{
    // The graphics capabilities and the pixel snapping state are global, so the fixture puts them
    // back after each test; otherwise one test's settings would leak into the next.
    class GUITextureTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            // Kept as a copy, because a test may write through the reference GetGraphicsCaps
            // returns.
            m_SavedCaps = GetGraphicsCaps();
        }
        void TearDown() override
        {
            // Game objects go first, since their elements point to textures held in the second
            // list.
            for (GameObject* go : m_Objects)
                DestroyObjectHighLevel(go);
            for (Object* o : m_Made)
                Object::DestroyObject(o);
            GetGUIElementCount();
            GetGraphicsCaps() = m_SavedCaps;
            // A screen size of zero turns snapping off, which the snapping test relies on at its
            // start.
            SetGUIPixelSnapScreenSize(0.0f, 0.0f);
            SetGUIPixelSnapMatrices(Matrix4x4f::identity, Matrix4x4f::identity);
        }
        // The position is the element's centre and the scale its size, both as fractions of the
        // camera's rectangle; TearDown destroys the object.
        GUITexture& MakeElement(const Vector3f& position, const Vector3f& scale)
        {
            GameObject& go = CreateGameObject("GUI Texture", "Transform", nullptr);
            m_Objects.push_back(&go);
            go.QueryTransform()->SetPosition(position);
            go.QueryTransform()->SetLocalScale(scale);
            return *static_cast<GUITexture*>(AddComponent(go, TypeOf<GUITexture>()));
        }
        Texture2D& MakeTexture(int width, int height, uint32_t flags)
        {
            Texture2D* t = static_cast<Texture2D*>(
                Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
            // EXPECT and not ASSERT, because ASSERT returns without a value and this method has
            // one to return.
            EXPECT_TRUE(t->InitTexture(width, height, kTexFormatRGBA32, flags));
            m_Made.push_back(t);
            return *t;
        }

        GraphicsCaps m_SavedCaps;
        std::vector<GameObject*> m_Objects;
        std::vector<Object*> m_Made;
    };

    // Compares exactly, with no tolerance, so the rectangles used with it need values that floats
    // represent exactly.
    bool SameRect(const Rectf& a, const Rectf& b)
    {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    }
}

TEST_F(GUITextureTest, ScreenRectsAreViewportFractionsOfTheCameraPlusThePixelInset)
{
    const Rectf camera(0.0f, 0.0f, 320.0f, 200.0f);
    GUITexture& full = MakeElement(Vector3f(0.5f, 0.5f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_TRUE(SameRect(Rectf(0, 0, 320, 200), full.GetScreenRect(camera)));

    GUITexture& square = MakeElement(Vector3f(0.5f, 0.5f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f));
    // With a scale of 0 the inset gives the whole size, measured from the anchor: 0.5 x 320 - 32 =
    // 128 and 0.5 x 200 - 32 = 68.
    square.m_PixelInset = Rectf(-32.0f, -32.0f, 64.0f, 64.0f);
    EXPECT_TRUE(SameRect(Rectf(128, 68, 64, 64), square.GetScreenRect(camera)));
    // The camera rectangle's offset is not added: the element draws in the camera's own pixels.
    EXPECT_TRUE(SameRect(Rectf(128, 68, 64, 64), square.GetScreenRect(Rectf(50.0f, 20.0f, 320.0f, 200.0f))));

    GUITexture& quarter = MakeElement(Vector3f(0.25f, 0.75f, 0.0f), Vector3f(0.5f, 0.5f, 1.0f));
    // The inset is added to the scaled rectangle, and a negative height shrinks it. Across: centre
    // 80, width 160 + 4 = 164, left edge 80 - 80 + 2 = 2. Upwards: centre 150, height 100 - 6 =
    // 94, lower edge 150 - 50 + 3 = 103.
    quarter.m_PixelInset = Rectf(2.0f, 3.0f, 4.0f, -6.0f);
    EXPECT_TRUE(SameRect(Rectf(2, 103, 164, 94), quarter.GetScreenRect(camera)));
}

TEST_F(GUITextureTest, TheGridIsSnappedToWholePixelsWithBordersInTexels)
{
    GUITextureGeometry g;
    const ColorRGBA32 color(10, 20, 30, 40);
    // Borders of 0 still make 16 vertices; the edges round half up.
    BuildGUITextureGeometry(Rectf(10.5f, 4.4f, 20.0f, 9.7f), 8, 8, 0, 0, 0, 0, color, g);
    // Four columns by four rows of vertices; the nine cells between them take two triangles each,
    // 9 x 6 = 54 indices.
    ASSERT_EQ(16, g.vertexCount);
    ASSERT_EQ(54, g.indexCount);
    EXPECT_EQ(11.0f, g.vertices[0].x);
    EXPECT_EQ(4.0f, g.vertices[0].y);
    EXPECT_EQ(11.0f, g.vertices[1].x) << "a zero border is a degenerate column";
    // The edges are rounded, not the size: 10.5 + 20 = 30.5 becomes 31, and 4.4 + 9.7 = 14.1
    // becomes 14.
    EXPECT_EQ(31.0f, g.vertices[15].x);
    EXPECT_EQ(14.0f, g.vertices[15].y);
    EXPECT_EQ(0.0f, g.vertices[15].z);
    EXPECT_TRUE(g.vertices[7].color == color);

    // Columns x0, x0 + L, x1 - R, x1; rows from the bottom: y0, y0 + B, y1 - T, y1.
    BuildGUITextureGeometry(Rectf(0.0f, 0.0f, 40.0f, 30.0f), 16, 8, 2, 3, 1, 4, color, g);
    // The borders are passed as left 2, right 3, top 1, bottom 4. On screen they keep that many
    // pixels, while u and v divide them by the texture's 16 x 8 texels: the right column is at x
    // 40 - 3 = 37 and u 1 - 3/16.
    const float xs[4] = {0, 2, 37, 40}, us[4] = {0, 2.0f / 16, 1 - 3.0f / 16, 1};
    const float ys[4] = {0, 4, 29, 30}, vs[4] = {0, 4.0f / 8, 1 - 1.0f / 8, 1};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            const GUITextureVertex& v = g.vertices[row * 4 + column];
            EXPECT_EQ(xs[column], v.x);
            EXPECT_EQ(ys[row], v.y);
            EXPECT_FLOAT_EQ(us[column], v.u);
            EXPECT_FLOAT_EQ(vs[row], v.v);
        }
    // Each cell is cut along the diagonal from its upper left to its lower right vertex: the cell
    // at the origin has corners 0, 1, 4 and 5 and becomes 0 4 1 and 1 4 5. Cells run along a row
    // first.
    const uint16_t firstCells[12] = {0, 4, 1, 1, 4, 5, 1, 5, 2, 2, 5, 6};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(firstCells[i], g.indices[i]);
    // The ninth cell starts at index 8 x 6 = 48, and its lower left vertex is 2 x 4 + 2 = 10.
    const uint16_t lastCell[6] = {10, 14, 11, 11, 14, 15};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(lastCell[i], g.indices[48 + i]);
}

TEST_F(GUITextureTest, PaddedNonPowerOfTwoTexturesScaleTheirCoordinatesToTheirData)
{
    GetGraphicsCaps().hasNPOT = 1;  // only without mip maps
    // With mip maps, 100 x 50 is padded to the next powers of two, 128 x 64. The data then fills
    // 100/128 = 50/64 = 0.78125 of either axis, and the coordinates have to shrink by that much.
    Texture2D& padded = MakeTexture(100, 50, Texture2D::kMipmapMask);
    ASSERT_EQ(128, padded.GetGLWidth());
    ASSERT_EQ(64, padded.GetGLHeight());
    const Vector2f scaled = GetGUITextureScale(padded, 100, 50, 0);
    EXPECT_FLOAT_EQ(0.78125f, scaled.x);
    EXPECT_FLOAT_EQ(0.78125f, scaled.y);
    // The last argument is a mip level. Data and padded size are both halved, so the ratio stays
    // at 0.78125.
    const Vector2f shifted = GetGUITextureScale(padded, 100, 50, 1);
    EXPECT_FLOAT_EQ(50.0f / 64.0f, shifted.x);
    EXPECT_FLOAT_EQ(25.0f / 32.0f, shifted.y);

    Texture2D& plain = MakeTexture(100, 50, 0);
    Texture2D& powerOfTwo = MakeTexture(64, 32, Texture2D::kMipmapMask);
    struct Case
    {
        const char* what;
        const Texture2D& texture;
        int width, height;
    };
    for (const Case& c :
        {Case{"no mip maps: no scaling needed", plain, 100, 50}, Case{"power-of-two data", powerOfTwo, 64, 32}})
    {
        const Vector2f s = GetGUITextureScale(c.texture, c.width, c.height, 0);
        EXPECT_TRUE(s.x == 1.0f && s.y == 1.0f) << c.what;
    }
    // This usage mode gives a scale of 1 even though the texture is still padded. It is set back
    // to 0 below, before the element takes the texture.
    padded.SetUsageMode(6);
    const Vector2f usage = GetGUITextureScale(padded, 100, 50, 0);
    EXPECT_TRUE(usage.x == 1.0f && usage.y == 1.0f) << "usage mode 6";

    // The element's sheet carries the same scale in "_MainTex_ST".
    padded.SetUsageMode(0);
    GUITexture& element = MakeElement(Vector3f(0.5f, 0.5f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    // An element without a texture has no property sheet; SetTexture brings it into being.
    EXPECT_EQ(nullptr, element.GetPropertySheet());
    element.SetTexture(&padded);
    const ShaderPropertySheet* sheet = element.GetPropertySheet();
    ASSERT_NE(nullptr, sheet);
    const int st = sheet->Find(kShaderPropVector, PropertyIdFromName("_MainTex_ST"));
    ASSERT_GE(st, 0);
    const Vector4f value = sheet->GetVectorAt(st);
    EXPECT_FLOAT_EQ(0.78125f, value.x);
    EXPECT_FLOAT_EQ(0.78125f, value.y);
    // x and y hold the scale, and the offset in z stays 0.
    EXPECT_EQ(0.0f, value.z);
    EXPECT_EQ(&padded, element.GetTexture());
}

TEST_F(GUITextureTest, TheStoredFormKeepsEveryFieldInOrderAndResetKeepsTheTexture)
{
    GUITexture& element = MakeElement(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    Texture2D& texture = MakeTexture(4, 4, 0);
    element.SetTexture(&texture);
    element.m_Color = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    element.m_PixelInset = Rectf(1, 2, 3, 4);
    element.m_LeftBorder = 5;
    element.m_RightBorder = 6;
    element.m_TopBorder = 7;
    element.m_BottomBorder = 8;

    TypeTree tree;
    ASSERT_TRUE(GenerateTypeTree(&element, 0, tree));
    std::vector<std::string> fields;
    // Level 1 holds the component's direct fields; deeper nodes, such as the channels of the
    // colour, are passed over.
    for (const TypeTreeNode& node : tree.data->nodes)
        if (node.level == 1)
            fields.push_back(
                std::string(tree.GetString(node.nameStrOffset)) + ":" + tree.GetString(node.typeStrOffset));
    const std::vector<std::string> expected = {"m_GameObject:PPtr<GameObject>", "m_Enabled:UInt8",
        "m_Texture:PPtr<Texture>", "m_Color:ColorRGBA", "m_PixelInset:Rectf", "m_LeftBorder:int", "m_RightBorder:int",
        "m_TopBorder:int", "m_BottomBorder:int"};
    // The bytes follow one another in this order, so a moved, renamed or retyped field changes the
    // stored form and fails here.
    EXPECT_EQ(expected, fields);

    // The block ends the writer and its sink before the bytes are read back.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter sink(bytes);
        StreamedWriteTransfer write(0);
        write.GetCachedWriter().InitWrite(sink);
        element.VirtualTransfer(write);
        write.GetCachedWriter().CompleteWriting();
    }
    // Belongs to no game object, so it goes on the list of plain objects to be destroyed.
    GUITexture* copy = ObjectModelTests::NewTestObject<GUITexture>();
    m_Made.push_back(copy);
    MemoryCacheReader source(bytes);
    SafeBinaryRead read;
    // The reader is guided by the tree generated from the element, the same layout the bytes were
    // written in.
    read.Setup(tree.Root(), 0, int64_t(bytes.size()), 0, kMemBaseObject);
    read.InitRead(source);
    copy->VirtualTransfer(read);
    // The texture is stored as a reference and not as pixels, so the copy resolves it to the very
    // same object.
    EXPECT_EQ(&texture, copy->GetTexture());
    EXPECT_FLOAT_EQ(0.3f, copy->m_Color.b);
    EXPECT_TRUE(SameRect(Rectf(1, 2, 3, 4), copy->m_PixelInset));
    EXPECT_EQ(5, copy->m_LeftBorder);
    EXPECT_EQ(8, copy->m_BottomBorder);

    // Reset returns the colour, inset and borders to their defaults but leaves the texture. The
    // alpha of 0.5 differs from the stored 0.4, so the check can't pass on a leftover value.
    copy->Reset();
    EXPECT_EQ(&texture, copy->GetTexture());
    EXPECT_EQ(0.5f, copy->m_Color.a);
    EXPECT_EQ(0, copy->m_LeftBorder);
    EXPECT_TRUE(SameRect(Rectf(0, 0, 0, 0), copy->m_PixelInset));
}

TEST_F(GUITextureTest, DrawGUITextureSendsAQuadWithoutBordersAndAGridWithThem)
{
    Texture2D& texture = MakeTexture(16, 8, 0);
    const ColorRGBA32 white(255, 255, 255, 255);
    GUITextureGeometry g;
    // GUI space runs downwards: the rectangle's lower edge (y + h) takes the source's bottom.
    BuildDrawGUITextureGeometry(Rectf(10, 20, 30, 40), texture, Rectf(0.25f, 0.5f, 0.5f, 0.5f), 0, 0, 0, 0, white, g);
    ASSERT_EQ(4, g.vertexCount);
    ASSERT_EQ(6, g.indexCount);
    // The order is lower left, lower right, upper left, upper right. The lower edge is y 20 + 40 =
    // 60 with the source's v of 0.5, the upper edge y 20 with v 0.5 + 0.5 = 1.
    const GUITextureVertex expected[4] = {{10, 60, 0, white, 0.25f, 0.5f}, {40, 60, 0, white, 0.75f, 0.5f},
        {10, 20, 0, white, 0.25f, 1.0f}, {40, 20, 0, white, 0.75f, 1.0f}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(expected[i].x, g.vertices[i].x) << i;
        EXPECT_EQ(expected[i].y, g.vertices[i].y) << i;
        EXPECT_FLOAT_EQ(expected[i].u, g.vertices[i].u) << i;
        EXPECT_FLOAT_EQ(expected[i].v, g.vertices[i].v) << i;
    }
    const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(indices[i], g.indices[i]);

    // The borders are again left 2, right 4, top 1, bottom 3, and a single border that isn't zero
    // is not tested apart from the rest.
    BuildDrawGUITextureGeometry(Rectf(0, 0, 32, 16), texture, Rectf(0, 0, 1, 1), 2, 4, 1, 3, white, g);
    ASSERT_EQ(16, g.vertexCount);
    ASSERT_EQ(54, g.indexCount);
    // Rows from the rectangle's bottom (y + h) up; borders in texels of the texture.
    EXPECT_EQ(2.0f, g.vertices[1].x);
    EXPECT_EQ(28.0f, g.vertices[2].x);
    EXPECT_EQ(16.0f, g.vertices[0].y);
    // Vertex 4 starts the second row, above the bottom border: 16 - 3 = 13. Vertex 8 starts the
    // third, at the top border's 1.
    EXPECT_EQ(13.0f, g.vertices[4].y);
    EXPECT_EQ(1.0f, g.vertices[8].y);
    EXPECT_FLOAT_EQ(2.0f / 16.0f, g.vertices[1].u);
    EXPECT_FLOAT_EQ(1.0f - 4.0f / 16.0f, g.vertices[2].u);
    EXPECT_FLOAT_EQ(3.0f / 8.0f, g.vertices[4].v);
    EXPECT_FLOAT_EQ(1.0f - 1.0f / 8.0f, g.vertices[8].v);
}

TEST_F(GUITextureTest, DrawGUITextureRefusesAMissingTextureOrMaterial)
{
    Texture2D& texture = MakeTexture(4, 4, 0);
    LogCapture log;
    // The material is missing here as well, yet only the texture is reported: the total of two
    // entries below shows that a refusal ends the call.
    DrawGUITexture(Rectf(0, 0, 4, 4), nullptr, ColorRGBA32(255, 255, 255, 255), nullptr, -1);
    EXPECT_TRUE(log.Contains("DrawGUITexture: texture is null")) << log.ConsoleText();
    // No "Hidden/Internal-GUITexture" is loaded here, so there is no built-in material either.
    ASSERT_EQ(nullptr, GetGUITextureMaterial());
    DrawGUITexture(Rectf(0, 0, 4, 4), &texture, 1, 1, 1, 1, ColorRGBA32(255, 255, 255, 255), nullptr, 0);
    EXPECT_TRUE(log.Contains("DrawGUITexture: material is null")) << log.ConsoleText();
    EXPECT_EQ(2u, log.Entries().size());
}

TEST_F(GUITextureTest, SnappingRoundsThroughTheGUIMatrixToScreenPixels)
{
    EXPECT_TRUE(SnapPointToGUIPixels(Vector2f(3.3f, 7.7f)) == Vector2f(3.3f, 7.7f)) << "no screen size";

    // GUI space over a 100 x 50 screen, y downwards.
    Matrix4x4f toClip, toGUI;
    toClip.SetOrtho(0.0f, 100.0f, 50.0f, 0.0f, -1.0f, 1.0f);
    // Snapping goes from GUI space to clip space and on to pixels, rounds there, and returns
    // through the inverse, so the two matrices have to belong together.
    ASSERT_TRUE(InvertMatrix4x4Full(toClip, toGUI));
    SetGUIPixelSnapMatrices(toClip, toGUI);
    SetGUIPixelSnapScreenSize(100.0f, 50.0f);
    struct Case
    {
        Vector2f point, snapped;
    };
    // Half a pixel is not enough: the rounding offset is 0.48.
    for (const Case& c : {Case{{10.3f, 20.0f}, {10.0f, 20.0f}}, Case{{10.51f, 20.0f}, {10.0f, 20.0f}},
             Case{{10.53f, 20.0f}, {11.0f, 20.0f}}, Case{{0.0f, 49.4f}, {0.0f, 49.0f}}})
    {
        Vector2f pixel;
        // Pixels are found by adding 0.48 and rounding down: 10.51 + 0.48 = 10.99 gives 10, while
        // 10.53 + 0.48 = 11.01 gives 11. y is rounded in upward-running pixels: 49.4 is 0.6 from
        // the bottom, 1.08 with the offset, so pixel 1, which is 49 in GUI space.
        const Vector2f snapped = SnapPointToGUIPixels(c.point, &pixel);
        EXPECT_NEAR(c.snapped.x, snapped.x, 1e-4f) << c.point.x;
        EXPECT_NEAR(c.snapped.y, snapped.y, 1e-4f) << c.point.y;
    }
    Rectf pixels;
    // Opposite corners are snapped and the size is their difference: x 1.2 and 11.2 become 1 and
    // 11, y 2.6 and 7.6 become 3 and 8. In pixels these y values are 47 and 42, hence the height
    // of -5.
    const Rectf r = SnapRectToGUIPixels(Rectf(1.2f, 2.6f, 10.0f, 5.0f), &pixels);
    EXPECT_NEAR(1.0f, r.x, 1e-4f);
    EXPECT_NEAR(3.0f, r.y, 1e-4f);
    EXPECT_NEAR(10.0f, r.width, 1e-4f);
    EXPECT_NEAR(5.0f, r.height, 1e-4f);
    EXPECT_NEAR(10.0f, pixels.width, 1e-4f);
    EXPECT_NEAR(-5.0f, pixels.height, 1e-4f) << "clip y runs up, GUI y down";
}
