// GUIText and the GUI layer: screen rectangles from viewport positions (pixel-correct and not), the
// layer's queued registry and hit test, the font fallbacks and the stored form.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Modules/TextRendering/GUIText.h"
#include "Modules/TextRendering/Tests/TextRenderingTestSupport.h"
#include "Modules/TextRendering/TextMeshGenerator.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"

using TextRenderingPrivate::GUIText;

namespace
{
    // A fixed 1024 by 768 screen makes the expected pixels independent of the real display:
    // viewport position 0.5, 0.5 is pixel 512, 384.
    class FixedScreen : public ScreenManager
    {
    public:
        int32_t GetWidth() override { return 1024; }
        int32_t GetHeight() override { return 768; }
    };

    // Installs the fixed screen, a static font and a material, and takes them down in dependency
    // order: the GameObjects first, then the font and material their elements refer to, then the
    // screen. Tests get their elements from MakeText, which records the owning GameObject for that
    // cleanup.
    class GUITextTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            TextRenderingTests::EnsureStarted();
            ClearTextMeshGenerators();
            // Saved before the override, because m_Screen dies with the fixture and the global
            // pointer must not outlive it.
            m_PreviousScreen = InstalledScreenManager();
            SetScreenManager(&m_Screen);
            font = TextRenderingTests::MakeStaticFont();
            material = Physics2DTests::Produce<Material>();
            // The link is by instance id. It gives the font a material to hand to a text that has
            // none of its own.
            font->m_DefaultMaterial.instanceID = material->GetInstanceID();
        }
        void TearDown() override
        {
            for (GameObject* go : objects)
                DestroyObjectHighLevel(go);
            // Called for its effect, not its result: counting applies the queued removals of the
            // elements just destroyed, so the next test can start from a count of 0.
            GetGUIElementCount();
            ClearTextMeshGenerators();
            TextRenderingTests::DestroyFont(font);
            Object::DestroyObject(material);
            SetScreenManager(m_PreviousScreen);
        }
        // The x and y of the position are viewport fractions, while z orders overlapping elements.
        // The returned element belongs to its GameObject, so a test must not destroy it itself.
        GUIText& MakeText(const char* text, const Vector3f& position, uint32_t layer = 0)
        {
            GameObject& go = CreateGameObject("GUI Text", "Transform", nullptr);
            objects.push_back(&go);
            go.SetLayer(layer);
            go.QueryTransform()->SetPosition(position);
            auto* element = static_cast<GUIText*>(AddComponent(go, TypeOf<GUIText>()));
            element->SetFont(font);
            element->SetText(core::string(text));
            return *element;
        }

        FixedScreen m_Screen;
        ScreenManager* m_PreviousScreen = nullptr;
        TextRendering::Font* font = nullptr;
        Material* material = nullptr;
        std::vector<GameObject*> objects;
    };
}

TEST_F(GUITextTest, ScreenRectanglesFollowTheViewportPositionAnchorAndPixelOffset)
{
    GUIText& text = MakeText("abcd", Vector3f(0.5f, 0.5f, 0.0f));
    text.m_Anchor = 4;  // middle centre
    const Rectf centred = text.GetScreenRect(Rectf(0, 0, 1024, 768));
    ASSERT_GT(centred.width, 0.0f);
    ASSERT_GT(centred.height, 0.0f);
    // The tolerance of one pixel leaves room for rounding in the pixel-correct mode; the scaled
    // rectangle further down is held to 0.01.
    EXPECT_NEAR(512.0f, centred.x + centred.width / 2.0f, 1.0f);
    EXPECT_NEAR(384.0f, centred.y + centred.height / 2.0f, 1.0f);

    text.m_PixelOffset = Vector2f(10.0f, -5.0f);
    const Rectf moved = text.GetScreenRect(Rectf(0, 0, 1024, 768));
    // The offset is in screen pixels and moves the rectangle without resizing it, so the
    // comparison can be exact.
    EXPECT_EQ(centred.x + 10.0f, moved.x);
    EXPECT_EQ(centred.y - 5.0f, moved.y);
    EXPECT_EQ(centred.width, moved.width);

    // Not pixel-correct: each layout unit is 0.05 of the viewport at pixel scale 1 and scale 1.
    text.m_PixelCorrect = false;
    // Fixing the pixel scale at 1 keeps the font from adding a factor of its own to the expected
    // sizes.
    font->GetImpl()->m_PixelScale = 1.0f;
    const Rectf scaled = text.GetScreenRect(Rectf(0, 0, 1024, 768));
    // The axes scale separately: a layout 40 wide and 10 high would become 40 * 0.05 * 1024 = 2048
    // by 10 * 0.05 * 768 = 384 pixels.
    EXPECT_NEAR(centred.width * 0.05f * 1024.0f, scaled.width, 1e-2f);
    EXPECT_NEAR(centred.height * 0.05f * 768.0f, scaled.height, 1e-2f);
    EXPECT_NEAR(512.0f, scaled.x + scaled.width / 2.0f, 1e-2f);

    text.SetText(core::string());
    const Rectf empty = text.GetScreenRect(Rectf(0, 0, 1024, 768));
    // All four fields must be zero: an empty text does not give a zero-sized rectangle at its
    // viewport position.
    EXPECT_TRUE(empty.x == 0 && empty.y == 0 && empty.width == 0 && empty.height == 0);
}

TEST_F(GUITextTest, TheLayerHitsTheTopmostElementOnItsLayersAndAppliesChangesAtItsNextUse)
{
    GameObject& cameraObject = CreateGameObject("Camera", "Transform", "Camera", "GUILayer", nullptr);
    objects.push_back(&cameraObject);
    GUILayer* layer = cameraObject.QueryComponent<GUILayer>();
    ASSERT_NE(nullptr, layer);
    EXPECT_EQ(0u, GetGUIElementCount());

    GUIText& low = MakeText("abcd", Vector3f(0.5f, 0.5f, 0.0f));
    GUIText& same = MakeText("abcd", Vector3f(0.5f, 0.5f, 0.0f));
    // At z 5 this element would win by depth, so a hit on another one shows that the layer is
    // filtered before depth is compared.
    GUIText& ignored = MakeText("abcd", Vector3f(0.5f, 0.5f, 5.0f), 2);
    for (GUIText* element : {&low, &same, &ignored})
        element->m_Anchor = 4;
    // Counting also moves the three queued elements into the registry that HitTest reads. Without
    // this call the hits below would not find them.
    EXPECT_EQ(3u, GetGUIElementCount());
    const Vector2f centre(512.0f, 384.0f);
    // Ids are not assumed to rise in creation order, so the expected winner is worked out from the
    // ids themselves.
    GUIText* lower = low.GetInstanceID() < same.GetInstanceID() ? &low : &same;
    EXPECT_EQ(lower, layer->HitTest(centre)) << "equal z: the lower instance id; layer 2 is never hit";
    // This point is inside the camera's area but far from the text in the middle, unlike the next
    // one, whose x is negative.
    EXPECT_EQ(nullptr, layer->HitTest(Vector2f(5.0f, 5.0f)));
    EXPECT_EQ(nullptr, layer->HitTest(Vector2f(-5.0f, 384.0f))) << "outside the camera";

    GUIText& front = MakeText("abcd", Vector3f(0.5f, 0.5f, 1.0f));
    front.m_Anchor = 4;
    EXPECT_EQ(lower, layer->HitTest(centre)) << "a new element waits for the next layer draw";
    // The count applies the queue, 3 + 1 = 4, and from here on z 1 beats z 0.
    EXPECT_EQ(4u, GetGUIElementCount());
    EXPECT_EQ(&front, layer->HitTest(centre)) << "the greatest local z";
    front.SetEnabled(false);
    // Disabling goes through the same queue, so the count comes before the hit test again: 4 - 1 =
    // 3.
    EXPECT_EQ(3u, GetGUIElementCount());
    EXPECT_EQ(lower, layer->HitTest(centre)) << "a disabled element leaves the registry";
}

TEST_F(GUITextTest, FontAndMaterialFallBackToTheFontsAndTheStoredFormKeepsEveryField)
{
    GUIText& text = MakeText("stored", Vector3f(0.25f, 0.75f, 0.0f));
    EXPECT_EQ(font, text.GetFontAndMaterial().first);
    EXPECT_EQ(material, text.GetFontAndMaterial().second) << "the font's material";
    Material* own = Physics2DTests::Produce<Material>();
    text.SetMaterial(own);
    EXPECT_EQ(own, text.GetFontAndMaterial().second);

    // Several values differ on purpose from the defaults checked at the end of this test, such as
    // tab size 8 against 4, so a field lost in storage cannot pass unnoticed.
    text.m_Anchor = 5;
    text.SetAlignment(2);
    text.m_PixelOffset = Vector2f(3.0f, -4.0f);
    text.m_LineSpacing = 1.5f;
    text.m_TabSize = 8.0f;
    text.m_FontSize = 14;
    text.m_FontStyle = 2;
    text.m_Color = ColorRGBA32(1, 2, 3, 4);
    text.m_PixelCorrect = false;
    text.m_RichText = false;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToVector(text, bytes);
    GUIText* copy = Physics2DTests::Produce<GUIText>();
    ReadObjectFromVector(copy, bytes);
    EXPECT_STREQ("stored", copy->GetText().c_str());
    EXPECT_EQ(5, copy->m_Anchor);
    EXPECT_EQ(2, copy->GetAlignment());
    EXPECT_EQ(3.0f, copy->m_PixelOffset.x);
    EXPECT_EQ(-4.0f, copy->m_PixelOffset.y);
    EXPECT_EQ(1.5f, copy->m_LineSpacing);
    EXPECT_EQ(8.0f, copy->m_TabSize);
    EXPECT_EQ(14, copy->m_FontSize);
    EXPECT_EQ(2, copy->m_FontStyle);
    EXPECT_TRUE(copy->m_Color == ColorRGBA32(1, 2, 3, 4));
    EXPECT_FALSE(copy->m_PixelCorrect);
    EXPECT_FALSE(copy->m_RichText);
    // The font is stored as a reference, not as contents, so the copy must resolve to the same
    // instance id.
    EXPECT_EQ(font->GetInstanceID(), copy->GetFontInstanceID());
    EXPECT_EQ(own, copy->GetFontAndMaterial().second);
    // The fixture cleans up its listed GameObjects, font and material. Objects produced loose in a
    // test, without a GameObject, have to be destroyed here.
    Object::DestroyObject(copy);
    Object::DestroyObject(own);

    GUIText* fresh = Physics2DTests::Produce<GUIText>();
    fresh->Reset();
    EXPECT_TRUE(fresh->m_PixelCorrect);
    EXPECT_TRUE(fresh->m_RichText);
    EXPECT_EQ(4.0f, fresh->m_TabSize);
    EXPECT_TRUE(fresh->m_Color == ColorRGBA32(255, 255, 255, 255));
    Object::DestroyObject(fresh);
}

TEST_F(GUITextTest, WithoutAnyFontTheScreenRectIsEmptyAndOnlyATextAsksForTheDefaultFont)
{
    GUIText& text = MakeText("", Vector3f(0.5f, 0.5f, 0.0f));
    text.SetFont(nullptr);
    // A precondition: if a built-in font were available, the fallback would succeed and the
    // message expected below would not appear.
    ASSERT_EQ(nullptr, TextRendering::GetBuiltinDefaultFont());
    LogCapture log;
    const Rectf empty = text.GetScreenRect(Rectf(0.0f, 0.0f, 1024.0f, 768.0f));
    EXPECT_EQ(0.0f, empty.width);
    EXPECT_EQ(0u, log.Count()) << "an empty text looks for no font";

    text.SetText(core::string("shown"));
    const Rectf none = text.GetScreenRect(Rectf(0.0f, 0.0f, 1024.0f, 768.0f));
    EXPECT_EQ(0.0f, none.width);
    EXPECT_EQ(0.0f, none.height);
    // The capture spans both measurements, so a count of 1 shows that the single message came from
    // the non-empty text.
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ("Couldn't load default font!", log.Messages()[0]);
}
