// The text mesh generator cache: lookups by every key field, expiry by frames, the editing queries,
// link rectangles, the quad indices a mesh gets and the device's texture reload. On the static test font: advance 10, line spacing 12.
#include <gtest/gtest.h>

#include <string>

#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Modules/TextRendering/GUIText.h"
#include "Modules/TextRendering/Tests/TextRenderingTestSupport.h"
#include "Modules/TextRendering/TextMesh.h"
#include "Modules/TextRendering/TextMeshGenerator.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Testing/LogCapture.h"

namespace
{
    // The cache behind GetTextMeshGenerator outlives a single test, and the tests compare its
    // exact size, so it is emptied before and after each one. Expiry counts the frames of the time
    // manager in context, so the fixture installs one of its own.
    class TextMeshGeneratorTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            TextRenderingTests::EnsureStarted();
            ClearTextMeshGenerators();
            time = Physics2DTests::Produce<TimeManager>();
            time->Reset();
            // Frame 10 is the creation frame that the expiry test counts from.
            time->SetFrameCount(10);
            SetManagerInContext(kTimeManager, time);
            font = TextRenderingTests::MakeStaticFont();
            settings.font = font;
        }
        void TearDown() override
        {
            // The layouts go before the font they were made with, and the manager leaves the
            // context before it is destroyed.
            ClearTextMeshGenerators();
            SetManagerInContext(kTimeManager, nullptr);
            Object::DestroyObject(time);
            TextRenderingTests::DestroyFont(font);
        }
        TextMeshGenerator* Get(const std::string& text, const TextMeshGeneratorSettings& s)
        {
            const std::vector<uint16_t> units = TextRenderingTests::UTF16(text);
            return GetTextMeshGenerator(units.data(), int32_t(units.size()), s);
        }
        TextMeshGenerator* Get(const std::string& text) { return Get(text, settings); }

        TimeManager* time = nullptr;
        TextRendering::Font* font = nullptr;
        TextMeshGeneratorSettings settings;
    };
}

// A hit shows as the same pointer and a miss as a different one; the running count also catches a
// lookup that added an entry unnoticed.
TEST_F(TextMeshGeneratorTest, AGeneratorIsFoundByEveryKeyFieldButItsLifetime)
{
    TextMeshGenerator* first = Get("hello");
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, Get("hello"));
    EXPECT_EQ(5, first->GetGlyphCount());
    TextMeshGeneratorSettings longer = settings;
    longer.lifetime = 50;
    EXPECT_EQ(first, Get("hello", longer));

    TextMeshGeneratorSettings changes[5] = {settings, settings, settings, settings, settings};
    // Each copy departs from the cached key in a single field, and even a slight change of
    // pixelUnit has to miss.
    changes[0].color.b = 254;
    changes[1].pixelUnit = 1.0001f;
    changes[2].anchor = 4;
    changes[3].richText = false;
    changes[4].flags = TextMeshGenerator::kPixelCorrect;
    for (const TextMeshGeneratorSettings& changed : changes)
        EXPECT_NE(first, Get("hello", changed));
    EXPECT_NE(first, Get("hellO"));
    // One entry for the first lookup, five for the changed settings and one for the other text;
    // the longer lifetime added none.
    EXPECT_EQ(7u, GetTextMeshGeneratorCount());

    // Anchor 9 takes whatever anchor and alignment are cached; alignment 3 follows the anchor.
    TextMeshGeneratorSettings any = settings;
    any.anchor = 9;
    any.alignment = 2;
    EXPECT_EQ(first, Get("hello", any));
    TextMeshGeneratorSettings fromAnchor = settings;
    fromAnchor.anchor = 4;
    fromAnchor.alignment = 3;
    TextMeshGenerator* centred = Get("hello", fromAnchor);
    // Anchors run in rows of three, so anchor 4 lies in column 4 % 3 = 1, the centre.
    EXPECT_EQ(1, centred->GetAlignment());
    // The lookup with anchor 9 added nothing. The last one did, because its alignment differs from
    // that of the anchor 4 entry made above.
    EXPECT_EQ(8u, GetTextMeshGeneratorCount());
}

// The override is reduced to size 0 in the stored generator, so requests that differ in nothing
// but the size share one entry.
TEST_F(TextMeshGeneratorTest, SizeAndStyleOfAStaticFontWarnOnEveryMissAndAreNotKept)
{
    LogCapture log;
    TextMeshGeneratorSettings sized = settings;
    sized.fontSize = 12;
    TextMeshGenerator* generator = Get("abc", sized);
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ("Font size and style overrides are only supported for dynamic fonts.", log.Entries()[0].message);
    EXPECT_EQ(0, generator->GetFontSize());
    sized.fontSize = 14;
    // Size 14 finds the entry made for size 12, and a hit logs nothing. The new text below is a
    // miss, which brings the second warning.
    EXPECT_EQ(generator, Get("abc", sized));
    EXPECT_EQ(1u, log.Count());
    Get("abd", sized);
    EXPECT_EQ(2u, log.Count());
}

TEST_F(TextMeshGeneratorTest, GeneratorsExpireAfterTheirLifetimeInFrames)
{
    TextMeshGenerator* kept = Get("kept");
    Get("dropped");
    // The lookup in each round renews "kept". "dropped" was last asked for at frame 10 and is
    // still there at frame 15, five frames later.
    for (int32_t frame = 11; frame <= 15; ++frame)
    {
        time->SetFrameCount(frame);
        Get("kept");
        PurgeTextMeshGenerators();
        EXPECT_EQ(frame <= 15 ? 2u : 1u, GetTextMeshGeneratorCount()) << "frame " << frame;
    }
    // Now "dropped" is six frames old and goes, while "kept" is one frame old.
    time->SetFrameCount(16);
    PurgeTextMeshGenerators();
    ASSERT_EQ(1u, GetTextMeshGeneratorCount());
    // The same pointer shows that the entry survived the purge and was not made anew.
    EXPECT_EQ(kept, Get("kept"));
    ClearTextMeshGenerators();
    EXPECT_EQ(0u, GetTextMeshGeneratorCount());
}

TEST_F(TextMeshGeneratorTest, OffsetsAndCursorsFollowTheAnchorAndTheCharacters)
{
    struct Case
    {
        int32_t anchor;
        float x, y;
    };
    // Rectangle (10, 20, 100, 50); the text's quads are 10 high.
    const Case cases[] = {{0, 10, 20}, {1, 60, 20}, {2, 110, 20}, {4, 60, 40}, {8, 110, 60}};
    // Anchor 4 gives x = 10 + 100 / 2 = 60 and y = 20 + (50 - 10) / 2 = 40. The text's own width
    // does not enter into x.
    for (const Case& c : cases)
    {
        TextMeshGeneratorSettings s = settings;
        s.anchor = c.anchor;
        TextMeshGenerator* g = Get("abc", s);
        // The expected y values hold for this height alone: ascent 8 plus 2 below the baseline.
        ASSERT_EQ(10.0f, g->GetBounds().height);
        const Vector2f offset = g->GetTextOffset(Rectf(10, 20, 100, 50));
        EXPECT_EQ(c.x, offset.x) << "anchor " << c.anchor;
        EXPECT_EQ(c.y, offset.y) << "anchor " << c.anchor;
    }
    TextMeshGenerator* g = Get("abc");
    const Rectf rect(0, 0, 100, 100);
    // Indices outside the text are clamped: -5 gives the start, and 99 gives the end after three
    // advances of 10.
    EXPECT_EQ(0.0f, g->GetCursorPosition(rect, -5).x);
    EXPECT_EQ(30.0f, g->GetCursorPosition(rect, 99).x);
    // The nearest gap between characters wins: x 12 is closer to 10 and gives 1, x 16 is closer to
    // 20 and gives 2.
    EXPECT_EQ(0, g->GetCursorIndexAtPosition(rect, Vector2f(2, 5)));
    EXPECT_EQ(1, g->GetCursorIndexAtPosition(rect, Vector2f(12, 5)));
    EXPECT_EQ(2, g->GetCursorIndexAtPosition(rect, Vector2f(16, 5)));
    EXPECT_EQ(3, g->GetCursorIndexAtPosition(rect, Vector2f(90, 5)));
    EXPECT_EQ(0, Get("")->GetCursorIndexAtPosition(rect, Vector2f(50, 50)));
}

TEST_F(TextMeshGeneratorTest, SelectionsSkipMarkupAndLinksGetARectanglePerLine)
{
    TextMeshGenerator* g = Get("a<b>bc</b>d");
    // The ends may come in either order. Indices count the raw text with its tags, which is 11
    // units long.
    EXPECT_STREQ("abcd", g->GetSelectedText(11, 0).c_str());
    // Units 1 to 7 hold the opening tag, "bc" and the start of the closing tag; the tag units are
    // left out.
    EXPECT_STREQ("bc", g->GetSelectedText(1, 8).c_str());

    TextMeshGeneratorSettings wrapped = settings;
    // "x yy" is 40 wide and fits into 45, but "zz" would end at 70 and wraps, so the link covers
    // two lines.
    wrapped.wrapWidth = 45.0f;
    TextMeshGenerator* linked = Get("x <a>yy zz</a>", wrapped);
    const std::vector<Rectf> rects = linked->GetLinkRects(Rectf(100, 200, 0, 0));
    ASSERT_EQ(2u, rects.size());
    // A link rectangle is as high as the line spacing, not as the 10 high quads.
    EXPECT_EQ(rects[0].height, 12.0f);
    EXPECT_LT(rects[0].y, rects[1].y);
    EXPECT_GE(rects[0].x, 100.0f);
    EXPECT_GT(rects[0].width, 0.0f);
    EXPECT_GT(rects[1].width, 0.0f);
}

TEST_F(TextMeshGeneratorTest, MeshIndicesStopAt64KVertices)
{
    TextMeshGenerator* small = Get("ab");
    Mesh* mesh = Physics2DTests::Produce<Mesh>();
    std::vector<Vector3f> positions(8);
    mesh->SetVertices(positions.data(), 8);
    ASSERT_TRUE(small->BuildMeshIndices(*mesh, 0));
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    mesh->GetIndices(0, indices, false);
    // Each quad gives the triangles 1, 2, 0 and 2, 3, 0; the second quad adds 4 to each index.
    const std::vector<uint32_t> expected = {1, 2, 0, 2, 3, 0, 5, 6, 4, 6, 7, 4};
    EXPECT_EQ(expected, std::vector<uint32_t>(indices.begin(), indices.end()));

    LogCapture log;
    // 16384 quads use 65536 vertices, so the last index is 65535, the largest that 16 bits hold.
    // One more quad is refused.
    positions.resize(65536);
    mesh->SetVertices(positions.data(), 65536);
    TextMeshGenerator* full = Get(std::string(16384, 'a'));
    EXPECT_TRUE(full->BuildMeshIndices(*mesh, 0)) << log.ConsoleText();
    TextMeshGenerator* over = Get(std::string(16385, 'a'));
    // Cleared so that the message looked for below can come from nothing but the refused call.
    log.Clear();
    EXPECT_FALSE(over->BuildMeshIndices(*mesh, 0));
    EXPECT_TRUE(log.Contains("Text mesh generation is limited to 64K vertices!"));
    Object::DestroyObject(mesh);
}

// The module announces its classes and callbacks. The installed module joins the device's reload of every texture: the cached layouts go before the textures
// leave the device, and dynamic fonts pack their glyphs again once the textures are back. Its clean-up
// leaves both lists.
TEST_F(TextMeshGeneratorTest, TheModuleDropsLayoutsAndRepacksFontsAroundADeviceTextureReload)
{
    const StaticModuleRegistration* module = FindStaticModuleRegistration("TextRendering");
    ASSERT_NE(nullptr, module);
    ModuleRegistry registry;
    module->function(registry);
    // Checked first because the list is indexed below. That list ends with a null entry after its
    // three classes.
    ASSERT_EQ(1u, registry.classLists.size());
    const ClassDescriptor* const* classes = static_cast<const ClassDescriptor* const*>(registry.classLists[0]);
    EXPECT_EQ(TypeOf<TextRendering::Font>(), classes[0]);
    EXPECT_EQ(TypeOf<TextRenderingPrivate::GUIText>(), classes[1]);
    EXPECT_EQ(TypeOf<TextRenderingPrivate::TextMesh>(), classes[2]);
    EXPECT_EQ(nullptr, classes[3]);
    EXPECT_EQ(1u, registry.staticCallbacks.GetCount());
    TextRendering::Font* dynamicFont = TextRenderingTests::MakeDynamicFont(TextRenderingTests::kDejaVuSans, 16);
    const uint16_t text[] = {'a', 'b'};
    // The second round runs after the clean-up callbacks, so it shows that the reload no longer
    // touches layouts or glyphs.
    for (bool installed : {true, false})
    {
        if (installed)
            registry.initializeCallbacks.Invoke();
        Get("laid out");
        // Puts glyphs into the table, since an empty one would make the checks after the reload
        // meaningless.
        ASSERT_TRUE(dynamicFont->GetImpl()->CacheFontForText(text, 2, 0, 0, nullptr, 1.0f));
        Texture::ReloadAll(true, false, false);
        EXPECT_EQ(installed ? 0u : 1u, GetTextMeshGeneratorCount()) << "installed " << installed;
        EXPECT_FALSE(dynamicFont->GetImpl()->m_CharacterRects.empty()) << "only unloaded";
        Texture::ReloadAll(false, true, false);
        // Once reloaded, the installed module has emptied the glyph table, so glyphs are packed
        // again on the next request.
        EXPECT_EQ(installed, dynamicFont->GetImpl()->m_CharacterRects.empty()) << "installed " << installed;
        if (installed)
            registry.cleanupCallbacks.Invoke();
    }
    TextRenderingTests::DestroyFont(dynamicFont);
}
